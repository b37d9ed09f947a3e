#include "vek/base/setting.h"

#include <iomanip>
#include <sstream>

#include "vek/base/setting_manager.h"

namespace vek::base {
namespace {

// ToString of a double shows this many significant digits.
constexpr int kDoublePrecision = 12;

}  // namespace

SettingBase::SettingBase(std::string name, std::string documentation, std::string type_descriptor)
    : name_(std::move(name)),
      documentation_(std::move(documentation)),
      type_descriptor_(std::move(type_descriptor)) {
  SettingManager::GetInstance()->RegisterSetting(this);
}

SettingBase::~SettingBase() { SettingManager::UnregisterSetting(this); }

void SettingBase::RegisterListener(const std::string& key, Listener listener) {
  listeners_[key] = {std::move(listener), /*enabled=*/true};
}

void SettingBase::RemoveListener(const std::string& key) { listeners_.erase(key); }

void SettingBase::NotifyListeners() {
  for (const auto& [key, entry] : listeners_) {
    if (entry.enabled) entry.listener(this);
  }
}

template <>
Setting<bool>::Setting(std::string name, bool default_value, std::string documentation)
    : SettingBase(std::move(name), std::move(documentation), "bool"), value_(default_value) {}

template <>
Setting<double>::Setting(std::string name, double default_value, std::string documentation)
    : SettingBase(std::move(name), std::move(documentation), ""), value_(default_value) {}

template <>
std::string Setting<bool>::ToString() const {
  return value_ ? "true" : "false";
}

template <>
bool Setting<bool>::FromString(const std::string& text) {
  std::istringstream stream(text);
  std::string word;
  stream >> word;
  if (word != "true" && word != "false") return false;
  value_ = word == "true";
  NotifyListeners();
  return true;
}

template <>
std::string Setting<double>::ToString() const {
  std::ostringstream stream;
  stream << std::setprecision(kDoublePrecision) << value_;
  return stream.str();
}

template <>
bool Setting<double>::FromString(const std::string& text) {
  std::istringstream stream(text);
  double value;
  if (!(stream >> value)) return false;
  value_ = value;
  NotifyListeners();
  return true;
}

}  // namespace vek::base
