#include "url/url_idna_icu.h"

#include <cstdint>

#include "absl/log/log.h"
#include "unicode/udata.h"
#include "unicode/uidna.h"
#include "unicode/utypes.h"
#include "url/canon_output.h"
#include "url/uts46_data.h"

namespace url {
namespace {

const UIDNA* OpenUts46() {
  // Only the UTS 46 mapping data is built in, and ICU must never look for data files on the host.
  // Should the data be refused, opening fails below with the same error.
  UErrorCode error = U_ZERO_ERROR;
  udata_setFileAccess(UDATA_NO_FILES, &error);
  udata_setCommonData(uprv_getICUData_uts46(), &error);
  // Without the STD3, CONTEXTJ and non-transitional options: the transitional mapping applies.
  UIDNA* uts46 = uidna_openUTS46(UIDNA_CHECK_BIDI, &error);
  if (U_FAILURE(error)) {
    LOG(ERROR) << "failed to open UTS46 data with error: " << error;
    return nullptr;
  }
  return uts46;
}

// Opened once and kept for the process; ICU allows concurrent conversions with one converter.
const UIDNA* Uts46() {
  static const UIDNA* const uts46 = OpenUts46();
  return uts46;
}

}  // namespace

bool IDNToASCII(const char16_t* host, int32_t length, CanonOutputW* output) {
  const UIDNA* uts46 = Uts46();
  if (uts46 == nullptr) return false;
  // A result longer than the buffer is retried once with a buffer of the size that ICU asked for.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode error = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t written =
        uidna_nameToASCII(uts46, host, length, output->data(), output->capacity(), &info, &error);
    if (info.errors != 0) return false;
    if (U_SUCCESS(error)) {
      output->set_length(written);
      return true;
    }
    if (error != U_BUFFER_OVERFLOW_ERROR) return false;
    output->Resize(written);
  }
  return false;
}

}  // namespace url
