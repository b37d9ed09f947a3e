#pragma once

#include <cstddef>
#include <cstdint>

namespace kerfmark {

// The one record through which the crash handler finds what else it should read of this process.
// It is the only content of the image section "KRFMinfo", where the handler looks for it, and the
// handler follows its addresses with reads from outside the process, at any time and without
// telling us. Each address is set once, by its first user, and then keeps its value.
struct KerfmarkInfo {
  static constexpr uint32_t kSignature = 0x4B52666D;  // "KRfm", the first character highest.
  static constexpr uint32_t kVersion = 1;

  uint32_t signature;
  uint32_t size;
  uint32_t version;
  uint8_t reserved[12];
  uint64_t memory_ranges;       // 64 entries of {u64 base, u64 size}; {0, 0} is free.
  uint64_t simple_annotations;  // 64 entries of {char key[256], char value[256]}.
  uint64_t reserved_address;
  uint64_t annotation_list;  // An `AnnotationChain`.
};

static_assert(sizeof(KerfmarkInfo) == 56);
static_assert(offsetof(KerfmarkInfo, size) == 4);
static_assert(offsetof(KerfmarkInfo, version) == 8);
static_assert(offsetof(KerfmarkInfo, reserved) == 12);
static_assert(offsetof(KerfmarkInfo, memory_ranges) == 24);
static_assert(offsetof(KerfmarkInfo, simple_annotations) == 32);
static_assert(offsetof(KerfmarkInfo, reserved_address) == 40);
static_assert(offsetof(KerfmarkInfo, annotation_list) == 48);

// This process's record; never null. Any thread may call it.
KerfmarkInfo* GetKerfmarkInfo();

}  // namespace kerfmark
