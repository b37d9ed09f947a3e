#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kerfmark {

// A typed value that the crash handler reads out of this process by following the annotation list
// of the information record. Its storage must last as long as the process: once listed, an
// annotation is never removed. The value buffer may change while the handler reads it.
//
// The layout is read by the handler: every field is part of it.
struct Annotation {
  enum class Type : uint16_t {
    kString = 1,
  };

  // Stores the number of valid value bytes, then lists the annotation in the process's list if it
  // is not listed yet. Callers serialize their first call against other first uses of the list.
  void SetSize(uint32_t new_size);

  std::atomic<Annotation*> link;  // The next annotation; null while in no list.
  const char* name;               // NUL-terminated.
  void* value;
  std::atomic<uint32_t> size;
  Type type;
  uint16_t unused;
};

static_assert(sizeof(Annotation) == 32);
static_assert(offsetof(Annotation, name) == 8);
static_assert(offsetof(Annotation, value) == 16);
static_assert(offsetof(Annotation, size) == 24);
static_assert(offsetof(Annotation, type) == 28);
static_assert(offsetof(Annotation, unused) == 30);

// The process's list of annotations, newest first, between a head and a tail sentinel. A reader in
// another process that walks from the head always finds a well-formed chain that ends at the tail.
struct AnnotationChain {
  // The process's list, allocated on first use and never freed. Creating it is not guarded against
  // two threads doing so at once: its callers serialize their first call.
  static AnnotationChain* Get();

  // Puts `annotation` first, lock-free. An annotation already in a list stays where it is.
  void Add(Annotation* annotation);

  Annotation* tail;  // Points to `tail_sentinel`.
  Annotation head_sentinel;
  Annotation tail_sentinel;
};

static_assert(sizeof(AnnotationChain) == 72);
static_assert(offsetof(AnnotationChain, head_sentinel) == 8);
static_assert(offsetof(AnnotationChain, tail_sentinel) == 40);

// The stack-trace text of the crash report: a string annotation named "exception_info" with a
// value buffer of `kExceptionInfoCapacity` bytes, empty at load.
inline constexpr uint32_t kExceptionInfoCapacity = 16384;
Annotation* ExceptionInfoAnnotation();

}  // namespace kerfmark
