#include "logging/histogram_layouts.h"

#include <cstdint>
#include <vector>

#include "metricsrecorder/histogram.h"
#include "zorv/games/tesselwick/logging/event_codes.pb.h"

namespace tesselwick::logging {
namespace {

using ::zorv::games::metricsrecorder::Exponential;
using ::zorv::games::metricsrecorder::Histogram;

// Frame times in milliseconds: fine where frames are smooth, coarse where they stall. Everything
// from two seconds on counts in the last bucket.
Histogram FrameTimeLayout() {
  std::vector<int64_t> boundaries;
  for (int64_t b = 0; b <= 34; ++b) boundaries.push_back(b);
  for (int64_t b = 36; b <= 50; b += 2) boundaries.push_back(b);
  for (int64_t b = 54; b <= 150; b += 4) boundaries.push_back(b);
  for (int64_t b = 200; b <= 1000; b += 50) boundaries.push_back(b);
  boundaries.push_back(2000);
  return Histogram(std::move(boundaries));
}

}  // namespace

const HistogramLayouts& BuiltInHistogramLayouts() {
  static const HistogramLayouts* const kLayouts = new HistogramLayouts{
      {EMULATOR_MAIN_PROCESS_CPU_USAGE, Exponential(49, 2, 2, 100)},    // Percent.
      {EMULATOR_NETWORK_TX_RATE, Exponential(50, 1000, 1000, 150000)},  // Bytes per second.
      {EMULATOR_NETWORK_RX_RATE, Exponential(50, 1000, 1000, 150000)},
      {EMULATOR_FRAME_TIME, FrameTimeLayout()},
  };
  return *kLayouts;
}

}  // namespace tesselwick::logging
