/*
 * Checks which source answers for a zone name, how the in-memory source reads and skips, and that
 * a loaded zone converts times correctly. The lookup tests pass their own fallback to
 * MakeZoneInfoSource, so zone files on the machine cannot change the outcome. The last test goes
 * through absl::LoadTimeZone instead, which also exercises the installed factory.
 */
#include "base/zone_info_source.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/time/civil_time.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using ::absl::time_internal::cctz::ZoneInfoSource;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Stands in for the time-zone library's own loader on a machine without zone files.
class NoZoneFiles {
 public:
  // The returned function holds a pointer to this object, so the object must outlive it.
  ZoneInfoSourceFallback fallback() {
    return [this](const std::string& name) -> std::unique_ptr<ZoneInfoSource> {
      asked_.push_back(name);
      return nullptr;
    };
  }
  const std::vector<std::string>& asked() const { return asked_; }

 private:
  std::vector<std::string> asked_;
};

std::string ReadAll(ZoneInfoSource& source) {
  std::string data;
  char chunk[100];
  while (const size_t count = source.Read(chunk, sizeof(chunk))) data.append(chunk, count);
  return data;
}

TEST(ZoneInfoSourceTest, FallsBackToTheBuiltInZoneWithAWarning) {
  for (const std::string name : {"America/Los_Angeles", "crit:America/Los_Angeles"}) {
    NoZoneFiles files;
    // The capture ends before the first ASSERT, which may return early and would otherwise leave
    // stderr redirected.
    testing::internal::CaptureStderr();
    const std::unique_ptr<ZoneInfoSource> source = MakeZoneInfoSource(name, files.fallback());
    const std::string written = testing::internal::GetCapturedStderr();
    ASSERT_NE(source, nullptr) << name;
    EXPECT_THAT(files.asked(), ElementsAre(name));
    EXPECT_THAT(written, HasSubstr("Falling back to critical " + name + " zoneinfo data"));
    EXPECT_EQ(ReadAll(*source).substr(0, 4), "TZif");
    EXPECT_EQ(source->Version(), "");
  }
}

TEST(ZoneInfoSourceTest, PrefersTheLibrarysOwnSource) {
  ZoneInfoSource* found = nullptr;
  const auto fallback = [&found](const std::string&) -> std::unique_ptr<ZoneInfoSource> {
    // Static, because the source keeps pointers into these bytes rather than a copy.
    static const char kData[] = "x";
    auto source = std::make_unique<MemZoneInfoSource>(kData, 1);
    found = source.get();
    return source;
  };
  EXPECT_EQ(MakeZoneInfoSource("America/Los_Angeles", fallback).get(), found);
}

TEST(ZoneInfoSourceTest, AnswersUnknownAsGmtAndOtherZonesWithNothing) {
  NoZoneFiles files;
  // The null result shows that Etc/GMT has no built-in zone; the names recorded below show that
  // the alias is applied before the fallback is asked, while "crit:" is passed on unstripped.
  EXPECT_EQ(MakeZoneInfoSource("Etc/Unknown", files.fallback()), nullptr);
  EXPECT_EQ(MakeZoneInfoSource("Europe/Paris", files.fallback()), nullptr);
  EXPECT_EQ(MakeZoneInfoSource("crit:Europe/Paris", files.fallback()), nullptr);
  EXPECT_THAT(files.asked(), ElementsAre("Etc/GMT", "Europe/Paris", "crit:Europe/Paris"));
}

TEST(ZoneInfoSourceTest, SkipsNoFurtherThanTheEnd) {
  const char kData[] = "abcdef";
  MemZoneInfoSource source(kData, 6);
  // Skipping 2 of 6 bytes leaves "cdef"; reading 3 leaves "f", so Skip(100) passes one byte and
  // still returns 0.
  EXPECT_EQ(source.Skip(2), 0);
  char read[4];
  EXPECT_EQ(source.Read(read, 3), 3);
  EXPECT_EQ(std::string(read, 3), "cde");
  EXPECT_EQ(source.Skip(100), 0);
  EXPECT_EQ(source.Read(read, 1), 0);
}

TEST(ZoneInfoSourceTest, GivesTheTimeZoneLibraryAWorkingZone) {
  // "crit:" keeps the library's own loader from finding a zone file.
  absl::TimeZone zone;
  ASSERT_TRUE(absl::LoadTimeZone("crit:America/Los_Angeles", &zone));
  const absl::TimeZone utc = absl::UTCTimeZone();
  // Noon is 19:00 UTC in July (UTC-7) but 20:00 in January (UTC-8), so both offsets must come from
  // the zone data.
  EXPECT_EQ(absl::FromCivil(absl::CivilHour(2024, 7, 1, 12), zone),
            absl::FromCivil(absl::CivilHour(2024, 7, 1, 19), utc));
  EXPECT_EQ(absl::FromCivil(absl::CivilHour(2024, 1, 15, 12), zone),
            absl::FromCivil(absl::CivilHour(2024, 1, 15, 20), utc));
}

}  // namespace
}  // namespace base
