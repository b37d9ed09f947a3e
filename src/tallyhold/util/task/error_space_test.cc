/*
 * Tests the built-in spaces through a table of codes, and the registry through both the
 * process-wide instance and local ones. A local registry starts unbuilt, which lets a test choose
 * whether a space is added before or after the first lookup. Spaces are compared by address, since
 * two of the test spaces share a name.
 */
#include "util/task/error_space.h"

#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "util/task/error_space_registry.h"

namespace util {
namespace {

TEST(ErrorSpaceTest, RendersAndMapsTheCodesOfEachSpace) {
  const struct {
    const ErrorSpace* space;
    int code;
    // The C runtime's own texts differ between runtimes beyond the common ones.
    std::optional<std::string> text;
    int canonical;
  } kCases[] = {
      {CanonicalErrorSpace(), 0, "OK", 0},
      {CanonicalErrorSpace(), 3, "INVALID_ARGUMENT", 3},
      {CanonicalErrorSpace(), 16, "UNAUTHENTICATED", 16},
      {CanonicalErrorSpace(), 20, "UNKNOWN", 2},
      {CanonicalErrorSpace(), 17, "17", 2},
      {CanonicalErrorSpace(), -1, "-1", 2},
      {UnknownErrorSpace(), 0, "OK", 0},
      {UnknownErrorSpace(), 5, "UNKNOWN (code=5)", 2},
      {PosixErrorSpace(), 0, std::nullopt, 0},
      {PosixErrorSpace(), 2, std::strerror(2), 5},
      {PosixErrorSpace(), 105, std::nullopt, 1},
      {PosixErrorSpace(), 138, std::nullopt, 4},
      {PosixErrorSpace(), 139, std::nullopt, 9},
      {PosixErrorSpace(), 43, std::nullopt, 2},
      {PosixErrorSpace(), 140, std::nullopt, 2},
      {PosixErrorSpace(), -1, std::nullopt, 2},
  };
  // For the POSIX space, 105, 138 and 139 are listed numbers, 43 lies in the table but is
  // unlisted, and 140 is the first number past its end.
  for (const auto& [space, code, text, canonical] : kCases) {
    if (text.has_value()) {
      EXPECT_EQ(space->CodeToString(code), *text) << space->SpaceName() << code;
    }
    EXPECT_EQ(space->ToCanonicalCode(code), canonical) << space->SpaceName() << " " << code;
  }
}

// Builds a space for which only the name and the address matter; its other two operations are
// fillers. The lambdas passed in capture nothing, so they convert to plain function pointers.
constexpr ErrorSpace MakeSpace(absl::string_view (*name)()) {
  return {name, [](int) { return std::string(); }, [](int) { return 0; }};
}
constexpr ErrorSpace kFirst = MakeSpace([]() -> absl::string_view { return "test::Space"; });
constexpr ErrorSpace kSecond = MakeSpace([]() -> absl::string_view { return "test::Space"; });
constexpr ErrorSpace kGeneric = MakeSpace([]() -> absl::string_view { return "generic"; });
constexpr ErrorSpace kLate = MakeSpace([]() -> absl::string_view { return "test::Late"; });

// Nothing here registers these spaces: the load-time initializers in status.cc do, so that file
// has to be linked in.
TEST(ErrorSpaceRegistryTest, FindsTheSpacesRegisteredAtLoad) {
  EXPECT_EQ(ErrorSpaceRegistry::Find("generic"), CanonicalErrorSpace());
  EXPECT_EQ(ErrorSpaceRegistry::Find("UnknownErrorSpace"), UnknownErrorSpace());
  EXPECT_EQ(ErrorSpaceRegistry::Find("util::PosixErrorSpace"), PosixErrorSpace());
  EXPECT_EQ(ErrorSpaceRegistry::Find("util::Posix"), nullptr);
}

TEST(ErrorSpaceRegistryTest, LetsTheLastOfOneNameWinAndNeverStoresGeneric) {
  ErrorSpaceRegistry registry;
  EXPECT_TRUE(registry.Add([] { return &kFirst; }));
  EXPECT_TRUE(registry.Add([] { return &kSecond; }));
  EXPECT_TRUE(registry.Add([] { return &kGeneric; }));
  EXPECT_EQ(registry.Lookup("generic"), CanonicalErrorSpace());
  // Looking up "generic" is answered before the map is touched, so the factories are still
  // waiting.
  EXPECT_FALSE(registry.built());

  // This lookup builds the map. The factories run in the order they were added, and kSecond
  // overwrites kFirst under their common name.
  EXPECT_EQ(registry.Lookup("test::Space"), &kSecond);
  EXPECT_TRUE(registry.built());
  EXPECT_EQ(registry.Lookup("generic"), CanonicalErrorSpace());
}

TEST(ErrorSpaceRegistryTest, FindsSpacesRegisteredAfterTheFirstLookup) {
  ErrorSpaceRegistry registry;
  // The miss still builds the main map, an empty one, so both spaces added below take the late
  // path.
  EXPECT_EQ(registry.Lookup("test::Late"), nullptr);
  registry.Add([] { return &kLate; });
  registry.Add([] { return &kGeneric; });
  EXPECT_EQ(registry.Lookup("test::Late"), &kLate);
  EXPECT_EQ(registry.Lookup("generic"), CanonicalErrorSpace());
}

// Four threads race to build the map while a fifth adds a space, which may land before or after
// the build.
TEST(ErrorSpaceRegistryTest, BuildsOnceWhileThreadsLookUpAndRegister) {
  ErrorSpaceRegistry registry;
  registry.Add([] { return &kFirst; });
  std::vector<std::jthread> threads;
  threads.reserve(5);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&registry] {
      for (int round = 0; round < 100; ++round) {
        EXPECT_EQ(registry.Lookup("test::Space"), &kFirst);
        // The result is not checked, as it is null or kLate depending on when the fifth thread
        // runs.
        registry.Lookup("test::Late");
      }
    });
  }
  threads.emplace_back([&registry] { registry.Add([] { return &kLate; }); });
  // Destroying a jthread joins it, so the registration has finished before the lookup below.
  threads.clear();
  EXPECT_EQ(registry.Lookup("test::Late"), &kLate);
}

}  // namespace
}  // namespace util
