#pragma once

#include <optional>
#include <string_view>

#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "metricsrecorder/metric_key.h"

namespace tesselwick::logging::delegate {

// The version of a package, when the host names one.
struct PackageVersion {
  std::string_view version_string;
  int version_code;
};

// Details that carry only PackageDetails, with every named field present.
wireless_kelvane_zorv_tesselwick::RecordDetails PackageDetails(
    std::string_view package_name, std::optional<PackageVersion> version);

// The deterministic serialization of those same details, written into `buffer` without building
// them; none when it would not fit.
std::optional<std::string_view> SerializePackageDetails(
    std::string_view package_name, std::optional<PackageVersion> version,
    char (&buffer)[zorv::games::metricsrecorder::kLookupBytes]);

}  // namespace tesselwick::logging::delegate
