#include "url/uts46_data.h"

#include <cstddef>
#include <cstdint>

#include "unicode/udata.h"
#include "unicode/utypes.h"

// The bytes of ICU's uts46.nrm, as the build compiles them in.
extern "C" const unsigned char icu_uts46_nrm[];

namespace {

// ICU's layout of a common-data package whose table of contents points at its items.
struct PointerTocPackage {
  uint16_t header_size;
  uint8_t magic1;
  uint8_t magic2;
  UDataInfo info;
  char padding[8];
  uint32_t count;
  uint32_t reserved;
  const char* name;
  const void* data;
};

constexpr uint16_t kHeaderSize = 32;
static_assert(offsetof(PointerTocPackage, count) == kHeaderSize);
static_assert(sizeof(UDataInfo) == 20);

alignas(16) const PointerTocPackage kPackage = {
    kHeaderSize,
    0xda,
    0x27,
    {
        sizeof(UDataInfo),
        0,
        U_IS_BIG_ENDIAN,
        U_CHARSET_FAMILY,
        U_SIZEOF_UCHAR,
        0,
        {'T', 'o', 'C', 'P'},
        {1, 0, 0, 0},
        {0, 0, 0, 0},
    },
    {},
    1,
    0,
    U_ICUDATA_NAME "/uts46.nrm",
    icu_uts46_nrm,
};

}  // namespace

extern "C" const void* uprv_getICUData_uts46() { return &kPackage; }
