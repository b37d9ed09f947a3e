#include <string>

#include "gtest/gtest.h"
#include "support/child_process.h"
#include "support/loaded_dll.h"
#include "unicode/udata.h"
#include "unicode/utypes.h"

namespace {

using ::test_support::BuiltFile;
using ::test_support::LoadedDll;

// The export is how ICU finds the data that the library builds in: it must be a package that ICU
// accepts, and hold the UTS 46 mapping data with no file to fall back on.
TEST(DllIcuDataTest, ExportsAPackageWithTheUts46Data) {
  const LoadedDll tallyhold(BuiltFile("tallyhold.dll"));
  const void* package = tallyhold.Export<const void*()>("uprv_getICUData_uts46")();
  ASSERT_NE(package, nullptr);

  UErrorCode error = U_ZERO_ERROR;
  udata_setFileAccess(UDATA_NO_FILES, &error);
  udata_setCommonData(package, &error);
  ASSERT_TRUE(U_SUCCESS(error)) << u_errorName(error);

  UDataMemory* item = udata_open(nullptr, "nrm", "uts46", &error);
  ASSERT_TRUE(U_SUCCESS(error)) << u_errorName(error);
  UDataInfo info;
  info.size = sizeof(info);
  udata_getInfo(item, &info);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.dataFormat), 4), "Nrm2");
  udata_close(item);

  error = U_ZERO_ERROR;
  udata_close(udata_open(nullptr, "nrm", "nfkc", &error));
  EXPECT_EQ(error, U_FILE_ACCESS_ERROR) << "only the UTS 46 data is built in";
}

}  // namespace
