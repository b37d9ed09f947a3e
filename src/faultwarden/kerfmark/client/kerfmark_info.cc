#include "kerfmark/client/kerfmark_info.h"

namespace kerfmark {
namespace {

// Initialized data, so that the section is readable and writable and holds the values at load.
// Aligned to its widest field alone: the compiler would align a global this large further, and the
// section would then outgrow the record.
[[gnu::section("KRFMinfo"), gnu::used]] alignas(8) KerfmarkInfo g_kerfmark_info = {
    .signature = KerfmarkInfo::kSignature,
    .size = sizeof(KerfmarkInfo),
    .version = KerfmarkInfo::kVersion,
    .reserved = {},
    .memory_ranges = 0,
    .simple_annotations = 0,
    .reserved_address = 0,
    .annotation_list = 0,
};

}  // namespace

KerfmarkInfo* GetKerfmarkInfo() { return &g_kerfmark_info; }

}  // namespace kerfmark
