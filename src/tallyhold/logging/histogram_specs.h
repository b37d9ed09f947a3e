#pragma once

#include <cstdint>

#include "absl/container/flat_hash_map.h"
#include "metricsrecorder/histogram.h"

namespace tesselwick::logging {

using HistogramSpecs = absl::flat_hash_map<int64_t, zorv::games::metricsrecorder::Histogram>;

// The bucket layouts of the event codes whose values are kept as histograms, all empty. Built on
// the first call, from any thread, and never destroyed; each queue takes a copy.
const HistogramSpecs& BuiltInHistogramSpecs();

}  // namespace tesselwick::logging
