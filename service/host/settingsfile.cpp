// The settings in zentrana.ini and in the legacy registry stand-in, driven by the key table.

#include "service/host/settingsfile.h"

#include <stdexcept>
#include <string>
#include <system_error>

#include "service/host/globals.h"
#include "service/host/inifile.h"
#include "service/host/overloaded.h"
#include "service/host/settingstable.h"

namespace zentrana {

namespace {

// Name of the section the legacy values are looked up in. The LegacyValues constructor switches to
// the same name with a leading backslash when only that form exists in the file.
constexpr const char* kLegacySection = "SOFTWARE\\Zentrana";

// Runs one guarded step of a load: an exception ends the step only.
template <typename Step>
void Guarded(Step&& step) {
    // Any exception from step is swallowed. What step assigned before it threw stays assigned, and
    // the caller goes on to its next step.
    try {
        step();
    } catch (...) {
    }
}

// A function-local static built on first use: one default-constructed Settings. It supplies
// BuiltIn fallbacks and every value of a SavedAsDefault key.
const Settings& BuiltInDefaults() {
    static const Settings defaults;
    return defaults;
}

bool IsInIniFile(const SettingKey& key) {
    // Every storage except MemoryOnly is read from the ini file, ReadOnly included.
    return key.storage != SettingStorage::MemoryOnly;
}

bool IsWrittenToIniFile(const SettingKey& key) {
    // Only Saved and SavedAsDefault are written, so a ReadOnly key keeps whatever text the file
    // already has.
    return key.storage == SettingStorage::Saved || key.storage == SettingStorage::SavedAsDefault;
}

// A key that only counts while another setting is on: false, and not read, while it is off.
bool ClearedByItsCondition(const SettingKey& key, Settings& settings) {
    // With no condition, or with its condition member true, the key is read normally. Otherwise
    // the key must hold a bool member, which is forced false without reading. For example,
    // ExtendedLogging becomes false while enableLogging is false. The condition member must
    // already be loaded, so its row has to come earlier in the table.
    if (key.onlyWhen == nullptr || settings.*key.onlyWhen) {
        return false;
    }
    settings.*std::get<bool Settings::*>(key.member) = false;
    return true;
}

template <typename T>
T IniFallbackOf(const SettingKey& key, const Settings& settings, T Settings::*member) {
    // Current keeps what settings already holds, from the start-up defaults or an earlier read.
    // BuiltIn takes the default-constructed value. For example, a missing SIPServerPort keeps the
    // port already in settings.
    return key.fallback == IniFallback::Current ? settings.*member : BuiltInDefaults().*member;
}

void ReadIniKey(const IniFile& ini, const SettingKey& key, Settings& settings) {
    if (ClearedByItsCondition(key, settings)) {
        return;
    }
    // Dispatches on the member's type and hands the ini getter the fallback, which stays in place
    // when the key is missing or does not convert. An UnusedInt key is still parsed but its value
    // is dropped.
    std::visit(Overloaded{
                   [&](bool Settings::*member) {
                       settings.*member =
                           ini.GetBool(key.section, key.key, IniFallbackOf(key, settings, member));
                   },
                   [&](int Settings::*member) {
                       settings.*member =
                           ini.GetInt(key.section, key.key, IniFallbackOf(key, settings, member));
                   },
                   [&](double Settings::*member) {
                       settings.*member = ini.GetDouble(key.section, key.key,
                                                        IniFallbackOf(key, settings, member));
                   },
                   [&](std::string Settings::*member) {
                       settings.*member = ini.GetString(key.section, key.key,
                                                        IniFallbackOf(key, settings, member));
                   },
                   [&](UnusedInt) { (void)ini.GetInt(key.section, key.key, 0); },
               },
               key.member);
}

void WriteIniKey(IniFile& ini, const SettingKey& key, const Settings& settings) {
    // For a SavedAsDefault key such as Version, the written value is always the built-in default,
    // whatever was loaded or changed.
    const Settings& source =
        key.storage == SettingStorage::SavedAsDefault ? BuiltInDefaults() : settings;
    std::visit(
        Overloaded{
            [&](bool Settings::*member) { ini.SetBool(key.section, key.key, source.*member); },
            [&](int Settings::*member) { ini.SetInt(key.section, key.key, source.*member); },
            [&](double Settings::*member) {
                // Doubles go through DecimalText, so 2.0 is written as "2" and 2.5 as "2.5".
                ini.Set(key.section, key.key, DecimalText(source.*member));
            },
            [&](std::string Settings::*member) { ini.Set(key.section, key.key, source.*member); },
            [](UnusedInt) {},
        },
        key.member);
}

// The older location behaves as registry values do: a missing value, or one of the wrong kind,
// raises.
class LegacyValues {
  public:
    explicit LegacyValues(const std::filesystem::path& file) {
        // A file that cannot be loaded makes construction throw; LoadStartupSettings catches this
        // and keeps the defaults.
        if (!registry_.Load(file)) {
            throw std::runtime_error("The legacy settings cannot be read: " + file.string());
        }
        const std::string rooted = std::string("\\") + kLegacySection;
        // The plain section name wins; the rooted form is used only when the plain one is absent
        // and the rooted one is present.
        if (!registry_.HasSection(section_) && registry_.HasSection(rooted)) {
            section_ = rooted;
        }
    }

    // Unlike ReadIniKey there is no fallback: a missing or unparsable value throws and leaves the
    // member unchanged. Booleans are stored as integers, and any nonzero value, such as -1, reads
    // as true.
    void Read(const SettingKey& key, Settings& settings) const {
        if (ClearedByItsCondition(key, settings)) {
            return;
        }
        std::visit(Overloaded{
                       [&](bool Settings::*member) { settings.*member = Int(key.key) != 0; },
                       [&](int Settings::*member) { settings.*member = Int(key.key); },
                       [&](double Settings::*member) { settings.*member = Double(key.key); },
                       [&](std::string Settings::*member) { settings.*member = Text(key.key); },
                       [&](UnusedInt) { (void)Int(key.key); },
                   },
                   key.member);
    }

  private:
    std::string Text(const char* name) const {
        auto value = registry_.Get(section_, name);
        if (!value) {
            throw std::runtime_error(std::string("Missing legacy value ") + name);
        }
        return *value;
    }
    int Int(const char* name) const {
        // A missing value throws the "Missing" error from Text before any parsing; an unparsable
        // one throws "Invalid".
        auto value = IniFile::ToInt(Text(name));
        if (!value) {
            throw std::runtime_error(std::string("Invalid legacy value ") + name);
        }
        return *value;
    }
    double Double(const char* name) const {
        auto value = IniFile::ToDouble(Text(name));
        if (!value) {
            throw std::runtime_error(std::string("Invalid legacy value ") + name);
        }
        return *value;
    }

    IniFile registry_;
    std::string section_ = kLegacySection;
};

bool LegacyVersionAllows(const SettingKey& key, const Settings& settings) {
    // Keys without a minimum always pass. ServerPort, with 2.0, is read only when the version read
    // earlier in the chain is at least 2.0; a version of 1.5 leaves serverPort at its prior value.
    return !key.legacyFromVersion || settings.version >= *key.legacyFromVersion;
}

}  // namespace

std::filesystem::path SettingsFile() {
    return ProgramDir() / "zentrana.ini";
}

std::filesystem::path LegacyRegistryFile() {
    return ProgramDir() / "legacy-registry.ini";
}

bool LoadIniSettings(const std::filesystem::path& file, Settings& settings) {
    IniFile ini;
    try {
        std::error_code ec;
        // The error_code overload keeps exists from throwing, and the catch covers a Load that
        // throws. Either way, settings is left untouched.
        if (!std::filesystem::exists(file, ec) || !ini.Load(file)) {
            return false;
        }
    } catch (...) {
        return false;
    }
    const auto keys = SettingKeys();
    // Splits the table into runs of consecutive rows with the same loadGroup; each run is read
    // under one guard. For example, the first four rows form run [0,4): a throw at AutoStart skips
    // SoundDeviceType and ServerPort, but group 2 is still read. Groups are matched only by
    // adjacency, not by number.
    for (std::size_t first = 0; first < keys.size();) {
        std::size_t end = first + 1;
        while (end < keys.size() && keys[end].loadGroup == keys[first].loadGroup) {
            ++end;
        }
        Guarded([&] {
            for (std::size_t i = first; i < end; ++i) {
                if (IsInIniFile(keys[i])) {
                    ReadIniKey(ini, keys[i], settings);
                }
            }
        });
        first = end;
    }
    // True once the file loaded, even if some groups failed part-way.
    return true;
}

void LoadRegistrySettings(const std::filesystem::path& file, Settings& settings) {
    const LegacyValues legacy(file);
    // Chained keys are read first, in table order and unguarded, so the first failure throws out
    // with earlier values kept. Version leads the chain, so the version checks of later keys see
    // the legacy value.
    for (const SettingKey& key : SettingKeys()) {
        if (key.legacy == LegacyRead::Chained && LegacyVersionAllows(key, settings)) {
            legacy.Read(key, settings);
        }
    }
    // Guarded keys are each read on their own; a failure skips only that key.
    for (const SettingKey& key : SettingKeys()) {
        if (key.legacy == LegacyRead::Guarded && LegacyVersionAllows(key, settings)) {
            Guarded([&] { legacy.Read(key, settings); });
        }
    }
}

void SaveSettings(const std::filesystem::path& file, const Settings& settings) {
    IniFile ini;
    std::error_code ec;
    // A missing file starts from an empty IniFile. An existing one is loaded first so that
    // sections and keys not in the table survive the rewrite.
    if (std::filesystem::exists(file, ec) && !ini.Load(file)) {
        // Writing now would lose the keys the service does not own.
        throw std::runtime_error("Cannot read " + file.string());
    }
    for (const SettingKey& key : SettingKeys()) {
        if (IsWrittenToIniFile(key)) {
            WriteIniKey(ini, key, settings);
        }
    }
    // Keys are written in table order, and the file is given mode 0600.
    ini.Save(file, 0600);
}

Settings LoadStartupSettings() {
    Settings settings = DefaultSettings(ProgramDir());
    // If there is no usable ini file, any failure of the legacy read is swallowed and whatever it
    // read is kept. The save then creates the ini file so later starts take the ini path; a failed
    // save throws out of this function.
    if (!LoadIniSettings(SettingsFile(), settings)) {
        try {
            LoadRegistrySettings(LegacyRegistryFile(), settings);
        } catch (...) {
        }
        SaveSettings(SettingsFile(), settings);
    }
    return settings;
}

}  // namespace zentrana
