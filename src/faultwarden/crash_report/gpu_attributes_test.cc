/*
 * Checks the steps that turn a graphics adapter into crash annotations: finding its name in the
 * host's text, writing its driver version, and adding its fields to an attribute map.
 * GetGpuAttributes runs the matching and the adding over the adapters that DXGI lists. Here the
 * inputs are literals, so the tests need no graphics hardware.
 */
#include "crash_report/gpu_attributes.h"

#include <optional>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// The adapter's name has to occur whole in the text, with the same case. The reverse does not
// count: "ACME Graphics 77" is a prefix of the name, yet no match.
TEST(GpuAttributesTest, AnAdapterMatchesWhereTheTextNamesItExactly) {
  const struct {
    const char* adapter;
    const char* text;
    bool matches;
  } kCases[] = {
      {"ACME Graphics 770", "Renderer: ACME Graphics 770 (Direct3D 11)", true},
      {"acme graphics 770", "Renderer: ACME Graphics 770 (Direct3D 11)", false},
      {"ACME Graphics 770", "ACME Graphics 77", false},
      {"", "anything", true},
      {"", "", true},
      {"ACME", "", false},
  };
  for (const auto& [adapter, text, matches] : kCases) {
    EXPECT_EQ(AdapterMatches(adapter, text), matches) << adapter << " in " << text;
  }
}

TEST(GpuAttributesTest, WritesTheDriverVersionMostSignificantPartFirst) {
  // Each 16 bits are one part: 0x001F is 31, 0x0000 is 0, 0x000F is 15 and 0x0E27 is 3623.
  EXPECT_EQ(DriverVersionText(0x001F0000'000F0E27), "31.0.15.3623");
  EXPECT_EQ(DriverVersionText(0), "0.0.0.0");
  EXPECT_EQ(DriverVersionText(~uint64_t{0}), "65535.65535.65535.65535");
}

TEST(GpuAttributesTest, DescribesTheMatchedAdapterInDecimal) {
  const AdapterDescription adapter = {
      .description = L"ACME Graphics 770 \u00AE",
      .vendor_id = 0x10DE,
      .device_id = 0x2504,
      .dedicated_video_memory = 8'589'934'592,
      .dedicated_system_memory = 0,
      .shared_system_memory = 17'179'869'184,
  };
  // The entry set beforehand has to survive, since GetGpuAttributes stores the text before it adds
  // the adapter.
  GpuAttributes attributes = {{"gpu_framewell_desc", "text"}};
  AddAdapterAttributes(adapter, 0x001F0000'000F0E27, &attributes);
  EXPECT_THAT(
      attributes,
      UnorderedElementsAre(
          Pair("gpu_framewell_desc", "text"), Pair("gpu_desc", "ACME Graphics 770 \xC2\xAE"),
          Pair("gpu_vendor_id", "4318"), Pair("gpu_device_id", "9476"),
          Pair("gpu_vram", "8589934592"), Pair("gpu_sys_ram_dedicated", "0"),
          Pair("gpu_sys_ram_shared", "17179869184"), Pair("gpu_driver_version", "31.0.15.3623")));
}

TEST(GpuAttributesTest, LeavesOutAnUnknownDriverVersionAndNamesAnUnreadableDescription) {
  // A lone high surrogate is not valid UTF-16, so it has no UTF-8 form.
  const AdapterDescription adapter = {.description = {static_cast<wchar_t>(0xD800)}};
  GpuAttributes attributes;
  AddAdapterAttributes(adapter, std::nullopt, &attributes);
  EXPECT_EQ(attributes.at("gpu_desc"), "[failed]");
  EXPECT_FALSE(attributes.contains("gpu_driver_version"));
  EXPECT_EQ(attributes.size(), 6u);
}

}  // namespace
}  // namespace crash_reporter
