#pragma once

#include <filesystem>
#include <functional>
#include <mutex>

#include "service/host/settings.h"

namespace zentrana {

// The service's current settings, shared by the console's command threads: each reads a copy,
// and a change is saved to the ini file as one step with taking effect.
class SettingsStore {
  public:
    SettingsStore(Settings initial, std::filesystem::path file);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    Settings Current() const;
    // Applies change to the current settings and rewrites the ini file with the result, one
    // update at a time. When the file cannot be written the change does not take effect either
    // and the error is thrown. Returns the settings now in effect.
    Settings Update(const std::function<void(Settings&)>& change);

  private:
    mutable std::mutex mutex_;
    Settings current_;
    const std::filesystem::path file_;
};

}  // namespace zentrana
