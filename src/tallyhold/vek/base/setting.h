#pragma once

#include <functional>
#include <map>
#include <string>

#include "vek/base/shareable.h"

namespace vek::base {

class SettingData;

// A named value that an object owns and the process-wide SettingManager indexes, so that it can be
// read and changed as text while the program runs. The name is a path ("/vek/net/Owner/leaf").
//
// Registration is thread-safe. FromString() is not: a setting is changed from one thread at a time.
class SettingBase {
 public:
  using Listener = std::function<void(SettingBase*)>;

  SettingBase(const SettingBase&) = delete;
  SettingBase& operator=(const SettingBase&) = delete;

  // The virtual slots come in this order: ToString, FromString, the destructor.
  virtual std::string ToString() const = 0;
  // Takes the value from `text` and tells the listeners; false, changing nothing, when it does not
  // parse.
  virtual bool FromString(const std::string& text) = 0;
  // Unregisters the setting.
  virtual ~SettingBase();

  const std::string& name() const { return name_; }
  const std::string& documentation() const { return documentation_; }
  const std::string& type_descriptor() const { return type_descriptor_; }

  // Replaces a listener of the same key.
  void RegisterListener(const std::string& key, Listener listener);
  void RemoveListener(const std::string& key);
  // Calls the enabled listeners in key order.
  void NotifyListeners();

 protected:
  // Registers the setting with the SettingManager.
  SettingBase(std::string name, std::string documentation, std::string type_descriptor);

 private:
  friend class SettingManager;

  struct ListenerEntry {
    Listener listener;
    bool enabled = true;
  };

  const std::string name_;
  const std::string documentation_;
  const std::string type_descriptor_;
  std::map<std::string, ListenerEntry> listeners_;
  // The registry that this setting is in; it outlives the SettingManager for as long as we do.
  ReferentPtr<SettingData> registry_;
};

// A setting of bool or double.
template <typename T>
class Setting final : public SettingBase {
 public:
  Setting(std::string name, T default_value, std::string documentation = "");

  T value() const { return value_; }

  // bool: "true" or "false". double: 12 significant digits.
  std::string ToString() const override;
  // bool: the first word must be exactly "true" or "false". double: a number, with leading blanks
  // skipped and trailing text ignored.
  bool FromString(const std::string& text) override;
  ~Setting() override = default;

 private:
  T value_;
};

template <>
Setting<bool>::Setting(std::string name, bool default_value, std::string documentation);
template <>
Setting<double>::Setting(std::string name, double default_value, std::string documentation);
template <>
std::string Setting<bool>::ToString() const;
template <>
std::string Setting<double>::ToString() const;
template <>
bool Setting<bool>::FromString(const std::string& text);
template <>
bool Setting<double>::FromString(const std::string& text);

}  // namespace vek::base
