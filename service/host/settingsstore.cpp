/*
 * Keeps the service's settings behind one mutex. Current copies them out. Update edits a copy and
 * saves it, and only then installs it, so a failed save leaves current_ unchanged.
 */
#include "service/host/settingsstore.h"

#include "service/host/settingsfile.h"

namespace zentrana {

SettingsStore::SettingsStore(Settings initial, std::filesystem::path file)
    : current_(std::move(initial)), file_(std::move(file)) {}

Settings SettingsStore::Current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

Settings SettingsStore::Update(const std::function<void(Settings&)>& change) {
    std::lock_guard lock(mutex_);
    Settings changed = current_;
    change(changed);
    SaveSettings(file_, changed);
    current_ = changed;
    return changed;
}

}  // namespace zentrana
