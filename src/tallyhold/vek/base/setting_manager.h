#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "vek/base/setting.h"
#include "vek/base/shareable.h"

namespace vek::base {

// What the SettingManager knows. Each setting holds a reference to it, so a setting destroyed after
// the manager (while the library unloads) still unregisters safely.
class SettingData final : public Shareable {
 public:
  // "vek", "vek/net" and "vek/net/Owner" for "/vek/net/Owner/leaf"; "x" for "x".
  static std::vector<std::string> GroupNames(const std::string& setting_name);

  // The registered setting of that name, or null.
  SettingBase* Find(const std::string& name) ABSL_LOCKS_EXCLUDED(mutex_);
  // The names of the settings in a group, in no particular order.
  std::vector<std::string> SettingsInGroup(const std::string& group) ABSL_LOCKS_EXCLUDED(mutex_);
  // Calls `listener` with every setting of `group` that changes. Replaces one of the same key.
  void AddGroupListener(const std::string& group, const std::string& key,
                        SettingBase::Listener listener) ABSL_LOCKS_EXCLUDED(mutex_);

 private:
  friend class SettingManager;

  struct Group {
    std::set<SettingBase*> settings;
    std::map<std::string, SettingBase::Listener> listeners;
  };

  // Tells the groups of `setting` that it changed, in group order and then key order.
  void NotifyGroups(SettingBase* setting) ABSL_LOCKS_EXCLUDED(mutex_);

  absl::Mutex mutex_;
  std::map<std::string, SettingBase*> settings_by_name_ ABSL_GUARDED_BY(mutex_);
  std::map<std::string, std::vector<std::string>> groups_by_name_ ABSL_GUARDED_BY(mutex_);
  std::map<std::string, Group> groups_ ABSL_GUARDED_BY(mutex_);
};

// The process-wide index of settings by name and by group. Thread-safe.
class SettingManager {
 public:
  // Made on first use, and deleted when the library unloads.
  static SettingManager* GetInstance();

  SettingManager();
  SettingManager(const SettingManager&) = delete;
  SettingManager& operator=(const SettingManager&) = delete;

  // A second setting of a name already taken is logged and takes the name over.
  void RegisterSetting(SettingBase* setting);
  // Leaves the name alone when a newer setting has taken it over.
  static void UnregisterSetting(SettingBase* setting);

  SettingData& data() const { return *data_; }

 private:
  const ReferentPtr<SettingData> data_;
};

}  // namespace vek::base
