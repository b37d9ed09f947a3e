#include "kerfmark/client/kerfmark_info.h"

namespace kerfmark {
namespace {

// Initialized data, so that the section is readable and writable and holds the values at load.
[[gnu::section("KRFMinfo"), gnu::used]] KerfmarkInfo g_kerfmark_info = {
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
