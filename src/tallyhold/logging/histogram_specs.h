#pragma once

#include "metricsrecorder/histogram.h"

namespace tesselwick::logging {

using ::zorv::games::metricsrecorder::HistogramSpecs;

// The bucket layouts of the event codes whose values are kept as histograms, all empty. Built on
// the first call, from any thread, and never destroyed; each queue takes a copy.
const HistogramSpecs& BuiltInHistogramSpecs();

}  // namespace tesselwick::logging
