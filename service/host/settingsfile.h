#pragma once

#include <filesystem>

#include "service/host/settings.h"

namespace zentrana {

// ProgramDir()/"zentrana.ini".
std::filesystem::path SettingsFile();
// ProgramDir()/"legacy-registry.ini": stands in for the older registry location.
std::filesystem::path LegacyRegistryFile();

// Reads the ini file's keys into settings. False, with settings untouched, when the file does
// not exist or cannot be opened.
bool LoadIniSettings(const std::filesystem::path& file, Settings& settings);
// Reads the older location's keys into settings, stopping at the first failure of the keys
// that are read in a chain. Throws when the file cannot be read at all or such a key fails
// (what was read before stays in settings).
void LoadRegistrySettings(const std::filesystem::path& file, Settings& settings);
// Rewrites the ini file from settings, keeping keys and sections it does not own. Throws
// std::runtime_error when the file cannot be read back or written.
void SaveSettings(const std::filesystem::path& file, const Settings& settings);

// The start-up sequence: defaults, then the ini file, or else the legacy values followed by a
// save so that the ini file exists from then on.
Settings LoadStartupSettings();

}  // namespace zentrana
