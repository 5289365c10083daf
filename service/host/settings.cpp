// Settings: defaults, zentrana.ini, the legacy registry stand-in and the save.

#include "service/host/settings.h"

#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

#include "service/host/globals.h"
#include "service/host/inifile.h"

namespace zentrana {

namespace {

constexpr const char* kMain = "Main";
constexpr const char* kSip = "SIP";
constexpr const char* kSipDest = "SIPDest";
constexpr const char* kLegacyKey = "SOFTWARE\\Zentrana";
constexpr const char* kDefaultPhoneCredential = "wexlortu";

std::mutex& SaveMutex() {
    static std::mutex m;
    return m;
}

std::string DefaultWavFile() {
    return (ProgramDir() / "sounds" / "pagetone.wav").string();
}

// Runs one guarded step of a load: an exception ends the step (the rest of its group) only.
template <typename Step>
void Guarded(Step&& step) {
    try {
        step();
    } catch (...) {
    }
}

}  // namespace

std::filesystem::path SettingsFile() {
    return ProgramDir() / "zentrana.ini";
}

std::filesystem::path LegacyRegistryFile() {
    return ProgramDir() / "legacy-registry.ini";
}

void LoadDefaultSettings() {
    SettingsVersion = 1;
    AutoStart = true;
    ServerPort = 17344;
    EnableLogging = true;
    ExtendedLogging = true;
    ConfigLocation = 0;
    AppServerPort = 18350;
    WebAppServerEnabled = false;
    WebAppServerPort = 17351;
    WebAppServerLocal = true;
    EnableSIP = false;
    SIPServerIP = std::string();
    SIPServerPort = 5060;
    AuthenticationMode = 0;
    AuthenticationPort = 0;
    CiscoAXLIP = std::string();
    CiscoAXLPort = 8443;
    CiscoAXLUser = std::string();
    CiscoAXLPassword = std::string();
    CiscoPhoneUser = std::string(kDefaultPhoneCredential);
    CiscoPhonePassword = std::string(kDefaultPhoneCredential);
    CiscoAXLCAFile = std::string();
    CiscoAXLVerifyCert = true;
    SIPDomain = std::string();
    SIPDelay = 3;
    SIPPREDELAY = 2000;
    SIPPOSTDELAY = 1000;
    SIPPACKETSIZE = 20;
    SIPAllowAllExt = false;
    ADPlayExtensionWav = true;
    ADPlayPagingWav = true;
    ADExtensionWavFile = DefaultWavFile();
    ADPagingWavFile = DefaultWavFile();
}

bool LoadIniSettings() {
    IniFile ini;
    try {
        const std::filesystem::path file = SettingsFile();
        std::error_code ec;
        if (!std::filesystem::exists(file, ec))
            return false;
        if (!ini.Load(file))
            return false;
    } catch (...) {
        return false;
    }

    // 1.
    Guarded([&] {
        SettingsVersion = ini.GetDouble(kMain, "Version", 1);
        AutoStart = ini.GetBool(kMain, "AutoStart", true);
        (void)ini.GetInt(kMain, "SoundDeviceType", 0);
        ServerPort = ini.GetInt(kMain, "ServerPort", 17344);
    });
    // 2.
    Guarded([&] {
        EnableLogging = ini.GetBool(kMain, "EnableLogging", true);
        if (EnableLogging) {
            ExtendedLogging = ini.GetBool(kMain, "ExtendedLogging", true);
        } else {
            ExtendedLogging = false;
        }
    });
    // 3.
    Guarded([&] { AppServerPort = ini.GetInt(kMain, "AppServerPort", 18350); });
    // 4.
    Guarded([&] {
        WebAppServerEnabled = ini.GetBool(kMain, "WebAppServerEnabled", false);
        WebAppServerPort = ini.GetInt(kMain, "WebAppServerPort", 17351);
        WebAppServerLocal = ini.GetBool(kMain, "WebAppServerLocal", true);
    });
    // 5.
    Guarded([&] {
        EnableSIP = ini.GetBool(kMain, "EnableSIP", false);
        SIPServerIP = ini.GetString(kMain, "SIPServerIP", SIPServerIP.get());
        SIPServerPort = ini.GetInt(kMain, "SIPServerPort", SIPServerPort.load());
    });
    // 6.
    Guarded([&] { SIPDelay = ini.GetInt(kSipDest, "SIPDelay", SIPDelay.load()); });
    // 7.
    Guarded([&] {
        SIPPREDELAY = ini.GetInt(kSip, "SIPPREDELAY", SIPPREDELAY.load());
        SIPPOSTDELAY = ini.GetInt(kSip, "SIPPOSTDELAY", SIPPOSTDELAY.load());
        SIPPACKETSIZE = ini.GetInt(kSip, "SIPPACKETSIZE", SIPPACKETSIZE.load());
    });
    // 8.
    Guarded([&] { SIPDomain = ini.GetString(kSip, "SIPDomain", std::string()); });
    // 9.
    Guarded([&] {
        AuthenticationMode = ini.GetInt(kMain, "AuthenticationMode", AuthenticationMode.load());
        AuthenticationPort = ini.GetInt(kMain, "AuthenticationPort", AuthenticationPort.load());
    });
    // 10.
    Guarded([&] {
        CiscoAXLIP = ini.GetString(kMain, "CiscoAXLIP", CiscoAXLIP.get());
        CiscoAXLPort = ini.GetInt(kMain, "CiscoAXLPort", CiscoAXLPort.load());
        CiscoAXLUser = ini.GetString(kMain, "CiscoAXLUser", CiscoAXLUser.get());
        CiscoAXLPassword = ini.GetString(kMain, "CiscoAXLPassword", CiscoAXLPassword.get());
    });
    // The credential for phones without one of their own, and how far the CUCM certificate is
    // trusted.
    Guarded([&] {
        CiscoPhoneUser = ini.GetString(kMain, "CiscoPhoneUser", kDefaultPhoneCredential);
        CiscoPhonePassword = ini.GetString(kMain, "CiscoPhonePassword", kDefaultPhoneCredential);
    });
    Guarded([&] {
        CiscoAXLCAFile = ini.GetString(kMain, "CiscoAXLCAFile", std::string());
        CiscoAXLVerifyCert = ini.GetBool(kMain, "CiscoAXLVerifyCert", true);
    });
    return true;
}

void LoadRegistrySettings() {
    IniFile registry;
    if (!registry.Load(LegacyRegistryFile())) {
        throw std::runtime_error("The legacy settings cannot be read: " +
                                 LegacyRegistryFile().string());
    }
    std::string section = kLegacyKey;
    if (!registry.HasSection(section) && registry.HasSection(std::string("\\") + kLegacyKey)) {
        section = std::string("\\") + kLegacyKey;
    }
    // As with registry values: a missing value, or one of the wrong kind, raises.
    auto text = [&](const char* name) {
        auto value = registry.Get(section, name);
        if (!value)
            throw std::runtime_error(std::string("Missing legacy value ") + name);
        return *value;
    };
    auto readInt = [&](const char* name) {
        auto value = IniFile::ToInt(text(name));
        if (!value)
            throw std::runtime_error(std::string("Invalid legacy value ") + name);
        return *value;
    };
    auto readBool = [&](const char* name) { return readInt(name) != 0; };
    auto readDouble = [&](const char* name) {
        auto value = IniFile::ToDouble(text(name));
        if (!value)
            throw std::runtime_error(std::string("Invalid legacy value ") + name);
        return *value;
    };

    // Step 2: the first error ends the reading of the key.
    SettingsVersion = readDouble("Version");
    AutoStart = readBool("AutoStart");
    (void)readInt("SoundDeviceType");
    if (!(SettingsVersion.load() < 0.91))
        AutoStart = readBool("AutoStart");
    if (SettingsVersion.load() >= 2.0)
        ServerPort = readInt("ServerPort");

    // Step 3: each step on its own.
    Guarded([&] { EnableLogging = readBool("EnableLogging"); });
    Guarded([&] {
        if (EnableLogging) {
            ExtendedLogging = readBool("ExtendedLogging");
        } else {
            ExtendedLogging = false;
        }
    });
    Guarded([&] { ConfigLocation = readInt("ConfigLocation"); });
    Guarded([&] { AppServerPort = readInt("AppServerPort"); });
}

void SaveSettings() {
    std::lock_guard lock(SaveMutex());
    const std::filesystem::path file = SettingsFile();
    IniFile ini;
    std::error_code ec;
    if (std::filesystem::exists(file, ec) && !ini.Load(file)) {
        // Writing now would lose the keys the service does not own.
        throw std::runtime_error("Cannot read " + file.string());
    }

    ini.Set(kMain, "Version", "1");
    ini.SetBool(kMain, "AutoStart", AutoStart);
    ini.SetBool(kMain, "EnableLogging", EnableLogging);
    ini.SetBool(kMain, "ExtendedLogging", ExtendedLogging);
    ini.SetInt(kMain, "AppServerPort", AppServerPort);
    ini.SetBool(kMain, "WebAppServerEnabled", WebAppServerEnabled);
    ini.SetInt(kMain, "WebAppServerPort", WebAppServerPort);
    ini.SetBool(kMain, "WebAppServerLocal", WebAppServerLocal);
    ini.SetBool(kMain, "EnableSIP", EnableSIP);
    ini.Set(kMain, "SIPServerIP", SIPServerIP.get());
    ini.SetInt(kMain, "SIPServerPort", SIPServerPort);
    ini.Set(kSip, "SIPDomain", SIPDomain.get());
    ini.SetInt(kSipDest, "SIPDelay", SIPDelay);
    ini.SetInt(kSip, "SIPPREDELAY", SIPPREDELAY);
    ini.SetInt(kSip, "SIPPOSTDELAY", SIPPOSTDELAY);
    ini.SetInt(kSip, "SIPPACKETSIZE", SIPPACKETSIZE);
    ini.SetInt(kMain, "AuthenticationMode", AuthenticationMode);
    ini.SetInt(kMain, "AuthenticationPort", AuthenticationPort);
    ini.Set(kMain, "CiscoAXLIP", CiscoAXLIP.get());
    ini.SetInt(kMain, "CiscoAXLPort", CiscoAXLPort);
    ini.Set(kMain, "CiscoAXLUser", CiscoAXLUser.get());
    ini.Set(kMain, "CiscoAXLPassword", CiscoAXLPassword.get());
    ini.Set(kMain, "CiscoPhoneUser", CiscoPhoneUser.get());
    ini.Set(kMain, "CiscoPhonePassword", CiscoPhonePassword.get());
    ini.Set(kMain, "CiscoAXLCAFile", CiscoAXLCAFile.get());
    ini.SetBool(kMain, "CiscoAXLVerifyCert", CiscoAXLVerifyCert);

    ini.Save(file, 0600);
}

void LoadStartupSettings() {
    LoadDefaultSettings();
    if (!LoadIniSettings()) {
        try {
            LoadRegistrySettings();
        } catch (...) {
        }
        SaveSettings();
    }
}

}  // namespace zentrana
