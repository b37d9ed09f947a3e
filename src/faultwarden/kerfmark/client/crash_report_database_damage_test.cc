// Damaged "metadata" and "settings.dat" files, as a crash or a faulty peer might leave them, must
// never crash the database, make it allocate what the files claim rather than what they hold, or
// make it touch anything outside its folder.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kerfmark/client/crash_report_database.h"
#include "kerfmark/client/database_test_support.h"
#include "kerfmark/client/metadata_image.h"
#include "kerfmark/client/settings.h"
#include "mini_ostrivel/base/log_capture.h"

namespace {

// The largest single allocation since the last reset, for this whole program.
std::atomic<size_t> g_largest_allocation = 0;
// Larger allocations fail, as they would once memory runs out.
std::atomic<size_t> g_allocation_limit = SIZE_MAX;

}  // namespace

// The compiler cannot see that these replace the pair it checks.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  size_t largest = g_largest_allocation.load(std::memory_order_relaxed);
  while (size > largest && !g_largest_allocation.compare_exchange_weak(largest, size)) {
  }
  if (size > g_allocation_limit.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* memory = malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { free(memory); }
void operator delete[](void* memory) noexcept { free(memory); }
void operator delete(void* memory, size_t) noexcept { free(memory); }
void operator delete[](void* memory, size_t) noexcept { free(memory); }

#pragma GCC diagnostic pop

namespace kerfmark {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Database = CrashReportDatabase;

constexpr int kSeeds = 3000;
constexpr size_t kAllocationLimit = size_t{64} * 1024;  // The files are below 1 KiB.

// One seeded change: a cut, some flipped bytes, a 32-bit field set to an extreme, or more bytes.
std::string Damage(std::string image, std::mt19937& random) {
  const auto pick = [&random](size_t bound) {
    return std::uniform_int_distribution<size_t>(0, bound)(random);
  };
  switch (pick(3)) {
    case 0:
      image.resize(pick(image.size() - 1));
      break;
    case 1:
      for (size_t flips = pick(7) + 1; flips > 0; --flips) {
        char& byte = image[pick(image.size() - 1)];
        byte = static_cast<char>(byte ^ (1 << pick(7)));
      }
      break;
    case 2: {
      constexpr uint32_t kExtremes[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 76'695'844, 56};
      const uint32_t value = kExtremes[pick(std::size(kExtremes) - 1)];
      const size_t offset = pick(image.size() / 4 - 1) * 4;
      image.replace(offset, 4, reinterpret_cast<const char*>(&value), 4);
      break;
    }
    default:
      image.append(pick(64), static_cast<char>(pick(255)));
      break;
  }
  return image;
}

std::set<std::filesystem::path> Tree(const std::filesystem::path& folder) {
  std::set<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    paths.insert(entry.path());
  }
  return paths;
}

std::set<std::filesystem::path> OutsideTheReports(std::set<std::filesystem::path> paths) {
  std::erase_if(paths, [](const std::filesystem::path& path) {
    return path.parent_path().filename() == "reports";
  });
  return paths;
}

class CrashReportDatabaseDamageTest : public DatabaseTest {};

TEST_F(CrashReportDatabaseDamageTest, SurvivesSeededDamageToBothFiles) {
  std::vector<UUID> uuids;
  uuids.reserve(4);
  for (int i = 0; i < 4; ++i) uuids.push_back(Commit("dump " + std::to_string(i)));
  ASSERT_EQ(database_->MarkUploadSkipped(uuids[1], 0), Database::kOk);
  ASSERT_TRUE(database_->GetSettings()->SetUploadsEnabled(true));
  const std::string metadata = ReadWholeFile(root() / "metadata");
  const std::string settings = ReadWholeFile(root() / "settings.dat");
  std::vector<std::string> dumps;
  dumps.reserve(uuids.size());
  for (const UUID& uuid : uuids) dumps.push_back(ReadWholeFile(DumpPath(uuid)));
  WriteWholeFile(folder_.path() / "outside", "untouched");
  const std::set<std::filesystem::path> outside_before = Tree(folder_.path());

  for (int seed = 0; seed < kSeeds; ++seed) {
    std::mt19937 random(seed);
    WriteWholeFile(root() / "metadata", seed % 3 == 2 ? metadata : Damage(metadata, random));
    WriteWholeFile(root() / "settings.dat", seed % 3 == 1 ? settings : Damage(settings, random));
    for (size_t i = 0; i < uuids.size(); ++i) WriteWholeFile(DumpPath(uuids[i]), dumps[i]);
    g_largest_allocation = 0;

    std::vector<Database::Report> reports;
    database_->GetPendingReports(&reports);
    database_->GetCompletedReports(&reports);
    for (const Database::Report& report : reports) {
      EXPECT_EQ(std::filesystem::path(report.file_path.value()).parent_path(), root() / "reports")
          << seed;
    }
    UUID client_id;
    database_->GetSettings()->GetClientID(&client_id);
    database_->GetSettings()->SetUploadsEnabled(seed % 2 == 0);
    database_->MarkUploadRequested(uuids[seed % uuids.size()]);
    database_->DeleteReport(uuids[(seed + 1) % uuids.size()]);
    database_->PruneReports(0);
    ASSERT_LT(g_largest_allocation, kAllocationLimit) << seed;
  }

  // Only dumps can have gone, and nothing else has changed.
  EXPECT_EQ(OutsideTheReports(Tree(folder_.path())), OutsideTheReports(outside_before));
  EXPECT_EQ(ReadWholeFile(folder_.path() / "outside"), "untouched");
}

TEST_F(CrashReportDatabaseDamageTest, ALargeDamagedMetadataFileCostsNoMoreThanItValidlyHolds) {
  constexpr size_t kLarge = size_t{1} << 20;
  const auto header = [](uint32_t num_records) {
    const MetadataHeader header = {MetadataHeader::kMagic, MetadataHeader::kVersion, num_records,
                                   0};
    return std::string(reinterpret_cast<const char*>(&header), sizeof(header));
  };
  const struct {
    std::string image;
    const char* logged;
  } kCases[] = {
      {std::string(kLarge, 'x'), "] unexpected header\n"},
      {header(76'695'844) + std::string(kLarge, '\0'), "] failed to read records\n"},
      // One record, and a string table that is no table: it has no NUL at its end.
      {header(1) + std::string(kLarge, 'x'), "] bad string table\n"},
  };
  for (const auto& [image, logged] : kCases) {
    WriteWholeFile(root() / "metadata", image);
    logging::LogCapture log;
    g_largest_allocation = 0;
    EXPECT_THAT(Pending(), IsEmpty()) << logged;
    EXPECT_LT(g_largest_allocation, kAllocationLimit) << logged;
    EXPECT_THAT(log.Take(), HasSubstr(logged));
  }
}

TEST_F(CrashReportDatabaseDamageTest, RecordsThatMemoryCannotHoldAreNotListed) {
  std::vector<MetadataEntry> entries(2000);
  for (size_t i = 0; i < entries.size(); ++i) entries[i].file_name = std::to_string(i) + ".dmp";
  WriteWholeFile(root() / "metadata", BuildMetadataImage(entries));
  logging::LogCapture log;
  std::vector<Database::Report> reports;
  g_allocation_limit = size_t{64} * 1024;  // Below the 112,000 bytes of the records.
  const Database::OperationStatus status = database_->GetPendingReports(&reports);
  g_allocation_limit = SIZE_MAX;
  EXPECT_EQ(status, Database::kOk);
  EXPECT_THAT(reports, IsEmpty());
  EXPECT_THAT(log.Take(), HasSubstr("] not enough memory to read records\n"));
}

}  // namespace
}  // namespace kerfmark
