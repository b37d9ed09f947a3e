#pragma once

#include "metricsrecorder/histogram.h"

namespace tesselwick::logging {

using ::zorv::games::metricsrecorder::HistogramLayouts;

// The bucket layouts of the event codes whose values are kept as histograms, all empty. Built on
// the first call, from any thread, and never destroyed; each queue takes a copy.
const HistogramLayouts& BuiltInHistogramLayouts();

}  // namespace tesselwick::logging
