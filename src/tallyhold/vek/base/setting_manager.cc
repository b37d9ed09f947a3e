/*
 * Indexes settings by name and by the groups above each name, and passes a setting's change on to
 * the listeners of its groups. Registering enters the setting in the maps under the mutex, then
 * hangs one listener on the setting itself; a later change runs through that listener to
 * NotifyGroups(). The maps live in a reference-counted SettingData that the manager, the settings
 * and those listeners share, so a setting can unregister without reaching the manager.
 */
#include "vek/base/setting_manager.h"

#include <atomic>

#include "absl/strings/str_cat.h"
#include "vek/base/logger.h"
#include "vek/base/split_string.h"
#include "vek/base/static_deleter.h"

namespace vek::base {
namespace {

// The key of the listener through which a setting tells its groups.
constexpr char kManagerListenerKey[] = "SettingManager";

std::atomic<SettingManager*> g_setting_manager = nullptr;

}  // namespace

std::vector<std::string> SettingData::GroupNames(const std::string& setting_name) {
  std::vector<std::string> components = SplitString(setting_name, "/");
  // The last component is the leaf, not a group, but a lone component stays as its own group. A
  // name without components, such as "/", has no groups.
  if (components.size() > 1) components.pop_back();
  std::vector<std::string> groups;
  groups.reserve(components.size());
  std::string group;
  for (const std::string& component : components) {
    // Each group extends the one before: "/a/b/c" gives "a", then "a/b". The leading slash is
    // lost, so groups are looked up without it.
    group = group.empty() ? component : absl::StrCat(group, "/", component);
    groups.push_back(group);
  }
  return groups;
}

SettingBase* SettingData::Find(const std::string& name) {
  const absl::MutexLock lock(&mutex_);
  const auto found = settings_by_name_.find(name);
  return found == settings_by_name_.end() ? nullptr : found->second;
}

std::vector<std::string> SettingData::SettingsInGroup(const std::string& group) {
  const absl::MutexLock lock(&mutex_);
  std::vector<std::string> names;
  // Uses find() rather than operator[], so that asking for an unknown group does not create it.
  if (const auto found = groups_.find(group); found != groups_.end()) {
    for (const SettingBase* setting : found->second.settings) names.push_back(setting->name());
  }
  return names;
}

void SettingData::AddGroupListener(const std::string& group, const std::string& key,
                                   SettingBase::Listener listener) {
  const absl::MutexLock lock(&mutex_);
  // Creates the group if need be, so a listener may come before the first setting of its group.
  groups_[group].listeners[key] = std::move(listener);
}

void SettingData::NotifyGroups(SettingBase* setting) {
  // Listeners run unlocked, so that they may look settings up.
  std::vector<SettingBase::Listener> listeners;
  {
    const absl::MutexLock lock(&mutex_);
    const auto names = groups_by_name_.find(setting->name());
    if (names == groups_by_name_.end()) return;
    for (const std::string& group : names->second) {
      for (const auto& [key, listener] : groups_[group].listeners) listeners.push_back(listener);
    }
  }
  for (const auto& listener : listeners) listener(setting);
}

SettingManager* SettingManager::GetInstance() {
  return GetOrMakeSingleton(&g_setting_manager, "SettingManager*",
                            [] { return new SettingManager; });
}

SettingManager::SettingManager() : data_(new SettingData) {}

void SettingManager::RegisterSetting(SettingBase* setting) {
  SettingData& data = *data_;
  const std::vector<std::string> groups = SettingData::GroupNames(setting->name());
  {
    const absl::MutexLock lock(&data.mutex_);
    auto& registered = data.settings_by_name_[setting->name()];
    // Null means operator[] has just made the entry. Equal names have equal groups, so `groups`
    // serves for the older setting too.
    if (registered != nullptr) {
      VEK_LOG(WARNING) << "Duplicate setting named '" << setting->name()
                       << "' registered in SettingManager";
      // The older setting leaves its groups, so that no group points at a setting that is not
      // under its name.
      for (const std::string& group : groups) data.groups_[group].settings.erase(registered);
    }
    registered = setting;
    for (const std::string& group : groups) data.groups_[group].settings.insert(setting);
    data.groups_by_name_[setting->name()] = groups;
  }
  // The lambda holds its own reference to the data, not a pointer to the manager, so it still
  // works once the manager is gone.
  setting->RegisterListener(kManagerListenerKey,
                            [data = data_](SettingBase* changed) { data->NotifyGroups(changed); });
  setting->registry_ = data_;
}

void SettingManager::UnregisterSetting(SettingBase* setting) {
  setting->RemoveListener(kManagerListenerKey);
  // Moving empties registry_, so a second call stops at the next line. Declared before the lock,
  // so that the mutex outlives the lock even if this is the last reference.
  const ReferentPtr<SettingData> data = std::move(setting->registry_);
  if (!data) return;
  const absl::MutexLock lock(&data->mutex_);
  const auto registered = data->settings_by_name_.find(setting->name());
  // A setting that lost its name to a newer one stops here; it left its groups when it was
  // replaced.
  if (registered == data->settings_by_name_.end() || registered->second != setting) return;
  for (const std::string& group : data->groups_by_name_[setting->name()]) {
    // The group itself stays even when empty, and keeps its listeners for settings registered
    // later.
    data->groups_[group].settings.erase(setting);
  }
  data->groups_by_name_.erase(setting->name());
  data->settings_by_name_.erase(registered);
}

}  // namespace vek::base
