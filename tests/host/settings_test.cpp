#include "service/host/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "service/host/globals.h"
#include "service/host/inifile.h"
#include "tests/support/tempdir.h"

namespace zentrana {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;
using test::TempDir;
using test::WriteWholeFile;
using ::testing::HasSubstr;
using ::testing::Not;

const char* const kDefaultIni =
    "[Main]\n"
    "Version=1\n"
    "AutoStart=1\n"
    "EnableLogging=1\n"
    "ExtendedLogging=1\n"
    "AppServerPort=18350\n"
    "WebAppServerEnabled=0\n"
    "WebAppServerPort=17351\n"
    "WebAppServerLocal=1\n"
    "EnableSIP=0\n"
    "SIPServerIP=\n"
    "SIPServerPort=5060\n"
    "AuthenticationMode=0\n"
    "AuthenticationPort=0\n"
    "CiscoAXLIP=\n"
    "CiscoAXLPort=8443\n"
    "CiscoAXLUser=\n"
    "CiscoAXLPassword=\n"
    "CiscoPhoneUser=wexlortu\n"
    "CiscoPhonePassword=wexlortu\n"
    "CiscoAXLCAFile=\n"
    "CiscoAXLVerifyCert=1\n"
    "[SIP]\n"
    "SIPDomain=\n"
    "SIPPREDELAY=2000\n"
    "SIPPOSTDELAY=1000\n"
    "SIPPACKETSIZE=20\n"
    "[SIPDest]\n"
    "SIPDelay=3\n";

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        oldProgramDir_ = ProgramDir();
        SetProgramDir(dir_.path());
        LoadDefaultSettings();
    }
    void TearDown() override {
        SetProgramDir(oldProgramDir_);
        LoadDefaultSettings();
    }

    fs::path Ini() const { return dir_.path() / "zentrana.ini"; }
    fs::path Legacy() const { return dir_.path() / "legacy-registry.ini"; }

    IniFile ReadIni() const {
        IniFile ini;
        EXPECT_TRUE(ini.Load(Ini()));
        return ini;
    }

    TempDir dir_;
    fs::path oldProgramDir_;
};

TEST_F(SettingsTest, FilePaths) {
    EXPECT_EQ(SettingsFile(), dir_.path() / "zentrana.ini");
    EXPECT_EQ(LegacyRegistryFile(), dir_.path() / "legacy-registry.ini");
}

TEST_F(SettingsTest, DefaultsOfEveryGlobal) {
    // Scramble, then reload the defaults.
    AutoStart = false;
    EnableLogging = false;
    ServerPort = 1;
    SIPServerIP = "1.2.3.4";
    CiscoAXLIP = "x";
    CiscoAXLUser = "u";
    CiscoAXLPassword = "p";
    CiscoPhoneUser = "pu";
    CiscoPhonePassword = "pp";
    AuthenticationMode = 3;
    AuthenticationPort = 9;
    SIPAllowAllExt = true;
    ADPlayExtensionWav = false;
    ADPlayPagingWav = false;
    ADExtensionWavFile = "a";
    ADPagingWavFile = "b";
    ConfigLocation = 5;
    SIPDomain = "d";
    LoadDefaultSettings();

    EXPECT_EQ(SettingsVersion.load(), 1.0);
    EXPECT_TRUE(AutoStart);
    EXPECT_EQ(ServerPort, 17344);
    EXPECT_TRUE(EnableLogging);
    EXPECT_TRUE(ExtendedLogging);
    EXPECT_EQ(ConfigLocation, 0);
    EXPECT_EQ(AppServerPort, 18350);
    EXPECT_FALSE(WebAppServerEnabled);
    EXPECT_EQ(WebAppServerPort, 17351);
    EXPECT_TRUE(WebAppServerLocal);
    EXPECT_FALSE(EnableSIP);
    EXPECT_EQ(SIPServerIP.get(), "");
    EXPECT_EQ(SIPServerPort, 5060);
    EXPECT_EQ(AuthenticationMode, 0);
    EXPECT_EQ(AuthenticationPort, 0);
    EXPECT_EQ(CiscoAXLIP.get(), "");
    EXPECT_EQ(CiscoAXLPort, 8443);
    EXPECT_EQ(CiscoAXLUser.get(), "");
    EXPECT_EQ(CiscoAXLPassword.get(), "");
    EXPECT_EQ(CiscoPhoneUser.get(), "wexlortu");
    EXPECT_EQ(CiscoPhonePassword.get(), "wexlortu");
    EXPECT_EQ(SIPDomain.get(), "");
    EXPECT_EQ(SIPDelay, 3);
    EXPECT_EQ(SIPPREDELAY, 2000);
    EXPECT_EQ(SIPPOSTDELAY, 1000);
    EXPECT_EQ(SIPPACKETSIZE, 20);
    EXPECT_FALSE(SIPAllowAllExt);
    EXPECT_TRUE(ADPlayExtensionWav);
    EXPECT_TRUE(ADPlayPagingWav);
    const std::string wav = (dir_.path() / "sounds" / "pagetone.wav").string();
    EXPECT_EQ(ADExtensionWavFile.get(), wav);
    EXPECT_EQ(ADPagingWavFile.get(), wav);
}

TEST_F(SettingsTest, FirstStartWritesEveryDefault) {
    ASSERT_FALSE(fs::exists(Ini()));
    LoadStartupSettings();
    ASSERT_TRUE(fs::exists(Ini()));
    EXPECT_EQ(ReadWholeFile(Ini()), kDefaultIni);
    // Not written back.
    const std::string text = ReadWholeFile(Ini());
    EXPECT_THAT(text, Not(HasSubstr("ServerPort=17344")));
    EXPECT_THAT(text, Not(HasSubstr("SoundDeviceType")));
    EXPECT_THAT(text, Not(HasSubstr("ConfigLocation")));
}

TEST_F(SettingsTest, IniFileHasMode0600) {
    LoadStartupSettings();
    struct stat st {};
    ASSERT_EQ(::stat(Ini().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ::chmod(Ini().c_str(), 0644);
    SaveSettings();
    ASSERT_EQ(::stat(Ini().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsTest, LoadIniSettingsIsFalseWithoutAFile) {
    EXPECT_FALSE(LoadIniSettings());
    EXPECT_FALSE(fs::exists(Ini()));
}

TEST_F(SettingsTest, LoadsEveryValueOfTheFile) {
    WriteWholeFile(Ini(),
                   "[main]\n"
                   "version=1.5\nautostart=0\nSoundDeviceType=4\nServerPort=999\n"
                   "EnableLogging=1\nExtendedLogging=0\nAppServerPort=1000\n"
                   "WebAppServerEnabled=1\nWebAppServerPort=1001\nWebAppServerLocal=0\n"
                   "EnableSIP=1\nSIPServerIP= 10.0.0.1 \nSIPServerPort=5070\n"
                   "AuthenticationMode=1\nAuthenticationPort=8105\n"
                   "CiscoAXLIP=10.0.0.2\nCiscoAXLPort=443\nCiscoAXLUser=admin\n"
                   "CiscoAXLPassword=secret word\n"
                   "CiscoPhoneUser=phoneuser\nCiscoPhonePassword=phonepass\n"
                   "[SIP]\nSIPDomain=example.com\nSIPPREDELAY=500\nSIPPOSTDELAY=600\n"
                   "SIPPACKETSIZE=40\n"
                   "[SIPDEST]\nSIPDelay=7\n");
    EXPECT_TRUE(LoadIniSettings());
    EXPECT_EQ(SettingsVersion.load(), 1.5);
    EXPECT_FALSE(AutoStart);
    EXPECT_EQ(ServerPort, 999);
    EXPECT_TRUE(EnableLogging);
    EXPECT_FALSE(ExtendedLogging);
    EXPECT_EQ(AppServerPort, 1000);
    EXPECT_TRUE(WebAppServerEnabled);
    EXPECT_EQ(WebAppServerPort, 1001);
    EXPECT_FALSE(WebAppServerLocal);
    EXPECT_TRUE(EnableSIP);
    EXPECT_EQ(SIPServerIP.get(), "10.0.0.1");
    EXPECT_EQ(SIPServerPort, 5070);
    EXPECT_EQ(AuthenticationMode, 1);
    EXPECT_EQ(AuthenticationPort, 8105);
    EXPECT_EQ(CiscoAXLIP.get(), "10.0.0.2");
    EXPECT_EQ(CiscoAXLPort, 443);
    EXPECT_EQ(CiscoAXLUser.get(), "admin");
    EXPECT_EQ(CiscoAXLPassword.get(), "secret word");
    EXPECT_EQ(CiscoPhoneUser.get(), "phoneuser");
    EXPECT_EQ(CiscoPhonePassword.get(), "phonepass");
    EXPECT_EQ(SIPDomain.get(), "example.com");
    EXPECT_EQ(SIPPREDELAY, 500);
    EXPECT_EQ(SIPPOSTDELAY, 600);
    EXPECT_EQ(SIPPACKETSIZE, 40);
    EXPECT_EQ(SIPDelay, 7);
}

TEST_F(SettingsTest, DisabledLoggingForcesExtendedLoggingOff) {
    WriteWholeFile(Ini(), "[Main]\nEnableLogging=0\nExtendedLogging=1\n");
    LoadStartupSettings();
    EXPECT_FALSE(EnableLogging);
    EXPECT_FALSE(ExtendedLogging);
    SaveSettings();
    const IniFile ini = ReadIni();
    EXPECT_EQ(ini.Get("Main", "EnableLogging"), "0");
    EXPECT_EQ(ini.Get("Main", "ExtendedLogging"), "0");
}

TEST_F(SettingsTest, UnconvertibleValuesReadAsTheirDefaults) {
    // "Current" defaults differ from the built-in ones here, to tell them apart.
    SIPServerPort = 5999;
    SIPDelay = 9;
    SIPPACKETSIZE = 30;
    AuthenticationMode = 2;
    CiscoAXLPort = 9443;
    SIPDomain = "left over";
    WriteWholeFile(Ini(),
                   "[Main]\nVersion=abc\nAutoStart=yes\nServerPort=\nEnableLogging=on\n"
                   "ExtendedLogging=off\nAppServerPort=12x\nWebAppServerEnabled=true\n"
                   "WebAppServerPort=1.5\nEnableSIP=maybe\nSIPServerPort=port\n"
                   "AuthenticationMode=\nCiscoAXLPort=99999999999\n"
                   "[SIP]\nSIPPACKETSIZE=big\n[SIPDest]\nSIPDelay=-\n");
    EXPECT_TRUE(LoadIniSettings());
    EXPECT_EQ(SettingsVersion.load(), 1.0);
    EXPECT_TRUE(AutoStart);
    EXPECT_EQ(ServerPort, 17344);
    EXPECT_TRUE(EnableLogging);
    EXPECT_TRUE(ExtendedLogging);
    EXPECT_EQ(AppServerPort, 18350);
    EXPECT_FALSE(WebAppServerEnabled);
    EXPECT_EQ(WebAppServerPort, 17351);
    EXPECT_FALSE(EnableSIP);
    EXPECT_EQ(SIPServerPort, 5999);
    EXPECT_EQ(AuthenticationMode, 2);
    EXPECT_EQ(CiscoAXLPort, 9443);
    EXPECT_EQ(SIPPACKETSIZE, 30);
    EXPECT_EQ(SIPDelay, 9);
    EXPECT_EQ(SIPDomain.get(), "") << "SIPDomain defaults to empty, not to the current value";
}

TEST_F(SettingsTest, MissingSipDomainIsEmpty) {
    WriteWholeFile(Legacy(), "[SOFTWARE\\Zentrana]\nSIPDomain=legacy.example\n");
    SIPDomain = "previous";
    WriteWholeFile(Ini(), "[SIP]\nSIPPREDELAY=100\n");
    LoadStartupSettings();
    EXPECT_EQ(SIPDomain.get(), "");
    EXPECT_EQ(SIPPREDELAY, 100);
}

TEST_F(SettingsTest, SaveKeepsForeignKeysSectionsAndComments) {
    WriteWholeFile(Ini(),
                   "; Zentrana settings\n"
                   "[Main]\n"
                   "AppServerPort=1234\n"
                   "Custom=keep me\n"
                   "; a comment in Main\n"
                   "Version=1\n"
                   "ServerPort=999\n"
                   "\n"
                   "[Extra]\n"
                   "Foo = bar\n"
                   "\n"
                   "[SIP]\n"
                   "SIPPACKETSIZE=40\n");
    LoadStartupSettings();
    EXPECT_EQ(AppServerPort, 1234);
    AppServerPort = 4321;
    SaveSettings();
    EXPECT_EQ(ReadWholeFile(Ini()),
              "; Zentrana settings\n"
              "[Main]\n"
              "AppServerPort=4321\n"
              "Custom=keep me\n"
              "; a comment in Main\n"
              "Version=1\n"
              "ServerPort=999\n"
              "AutoStart=1\n"
              "EnableLogging=1\n"
              "ExtendedLogging=1\n"
              "WebAppServerEnabled=0\n"
              "WebAppServerPort=17351\n"
              "WebAppServerLocal=1\n"
              "EnableSIP=0\n"
              "SIPServerIP=\n"
              "SIPServerPort=5060\n"
              "AuthenticationMode=0\n"
              "AuthenticationPort=0\n"
              "CiscoAXLIP=\n"
              "CiscoAXLPort=8443\n"
              "CiscoAXLUser=\n"
              "CiscoAXLPassword=\n"
              "CiscoPhoneUser=wexlortu\n"
              "CiscoPhonePassword=wexlortu\n"
              "CiscoAXLCAFile=\n"
              "CiscoAXLVerifyCert=1\n"
              "\n"
              "[Extra]\n"
              "Foo = bar\n"
              "\n"
              "[SIP]\n"
              "SIPPACKETSIZE=40\n"
              "SIPDomain=\n"
              "SIPPREDELAY=2000\n"
              "SIPPOSTDELAY=1000\n"
              "[SIPDest]\n"
              "SIPDelay=3\n");
}

TEST_F(SettingsTest, VersionIsAlwaysSavedAsOne) {
    WriteWholeFile(Ini(), "[Main]\nVersion=2.5\n");
    LoadStartupSettings();
    EXPECT_EQ(SettingsVersion.load(), 2.5);
    SaveSettings();
    EXPECT_EQ(ReadIni().Get("Main", "Version"), "1");
}

TEST_F(SettingsTest, SavedValuesLoadBack) {
    LoadStartupSettings();
    EnableSIP = true;
    SIPServerIP = "192.168.1.5";
    CiscoAXLPassword = "p=ss; word";
    CiscoPhoneUser = "someone";
    SIPPACKETSIZE = 60;
    AuthenticationMode = 1;
    SaveSettings();
    LoadDefaultSettings();
    ASSERT_TRUE(LoadIniSettings());
    EXPECT_TRUE(EnableSIP);
    EXPECT_EQ(SIPServerIP.get(), "192.168.1.5");
    EXPECT_EQ(CiscoAXLPassword.get(), "p=ss; word");
    EXPECT_EQ(CiscoPhoneUser.get(), "someone");
    EXPECT_EQ(CiscoPhonePassword.get(), "wexlortu");
    EXPECT_EQ(SIPPACKETSIZE, 60);
    EXPECT_EQ(AuthenticationMode, 1);
}

TEST_F(SettingsTest, MemoryOnlySettingsAreNotSavedAndResetAtStart) {
    LoadStartupSettings();
    SIPAllowAllExt = true;
    ADPlayExtensionWav = false;
    ADPlayPagingWav = false;
    ADExtensionWavFile = "/x.wav";
    ADPagingWavFile = "/y.wav";
    SaveSettings();
    const std::string text = ReadWholeFile(Ini());
    EXPECT_THAT(text, Not(HasSubstr("SIPAllowAllExt")));
    EXPECT_THAT(text, Not(HasSubstr("AD")));
    // A restart of the service.
    LoadStartupSettings();
    EXPECT_FALSE(SIPAllowAllExt);
    EXPECT_TRUE(ADPlayExtensionWav);
    EXPECT_TRUE(ADPlayPagingWav);
    EXPECT_EQ(ADExtensionWavFile.get(), (dir_.path() / "sounds" / "pagetone.wav").string());
}

TEST_F(SettingsTest, ExistingIniMeansTheLegacyFileIsNotRead) {
    WriteWholeFile(Ini(), "[Main]\n");
    WriteWholeFile(Legacy(),
                   "[SOFTWARE\\Zentrana]\nVersion=2\nAutoStart=0\nSoundDeviceType=0\n"
                   "ServerPort=1\nEnableLogging=0\nConfigLocation=4\nAppServerPort=2\n");
    LoadStartupSettings();
    EXPECT_TRUE(AutoStart);
    EXPECT_TRUE(EnableLogging);
    EXPECT_EQ(ConfigLocation, 0);
    EXPECT_EQ(AppServerPort, 18350);
    EXPECT_EQ(ReadWholeFile(Ini()), "[Main]\n") << "no save when the ini file exists";
}

TEST_F(SettingsTest, LegacyValuesAreReadAndSavedWhenTheIniIsMissing) {
    WriteWholeFile(Legacy(),
                   "[software\\zentrana]\nVersion=2\nAutoStart=0\nSoundDeviceType=1\n"
                   "ServerPort=17000\nEnableLogging=1\nExtendedLogging=0\nConfigLocation=2\n"
                   "AppServerPort=19000\n");
    LoadStartupSettings();
    EXPECT_EQ(SettingsVersion.load(), 2.0);
    EXPECT_FALSE(AutoStart);
    EXPECT_EQ(ServerPort, 17000);
    EXPECT_TRUE(EnableLogging);
    EXPECT_FALSE(ExtendedLogging);
    EXPECT_EQ(ConfigLocation, 2);
    EXPECT_EQ(AppServerPort, 19000);
    const IniFile ini = ReadIni();
    EXPECT_EQ(ini.Get("Main", "Version"), "1");
    EXPECT_EQ(ini.Get("Main", "AutoStart"), "0");
    EXPECT_EQ(ini.Get("Main", "ExtendedLogging"), "0");
    EXPECT_EQ(ini.Get("Main", "AppServerPort"), "19000");
    EXPECT_EQ(ini.Get("Main", "ServerPort"), std::nullopt);
    EXPECT_EQ(ini.Get("Main", "ConfigLocation"), std::nullopt);
}

TEST_F(SettingsTest, LegacyServerPortOnlyFromVersionTwo) {
    WriteWholeFile(Legacy(),
                   "[SOFTWARE\\Zentrana]\nVersion=1.99\nAutoStart=1\nSoundDeviceType=0\n"
                   "ServerPort=17000\nAppServerPort=19000\n");
    LoadStartupSettings();
    EXPECT_EQ(ServerPort, 17344);
    EXPECT_EQ(AppServerPort, 19000);
}

TEST_F(SettingsTest, LegacyWithoutVersionYieldsNothingButTheIniIsWritten) {
    WriteWholeFile(Legacy(),
                   "[SOFTWARE\\Zentrana]\nAutoStart=0\nSoundDeviceType=0\nServerPort=1\n"
                   "EnableLogging=0\nExtendedLogging=0\nConfigLocation=4\nAppServerPort=2\n");
    SettingsVersion = 7;  // untouched by the failed read, back to 1 through the defaults
    LoadStartupSettings();
    EXPECT_EQ(SettingsVersion.load(), 1.0);
    EXPECT_TRUE(AutoStart);
    EXPECT_EQ(ServerPort, 17344);
    EXPECT_TRUE(EnableLogging);
    EXPECT_TRUE(ExtendedLogging);
    EXPECT_EQ(ConfigLocation, 0);
    EXPECT_EQ(AppServerPort, 18350);
    EXPECT_EQ(ReadWholeFile(Ini()), kDefaultIni);
}

TEST_F(SettingsTest, LegacyReadStopsAtTheFirstMissingValueOfTheFirstGroup) {
    // SoundDeviceType is missing: AutoStart was already read, nothing after it is.
    WriteWholeFile(Legacy(),
                   "[SOFTWARE\\Zentrana]\nVersion=2\nAutoStart=0\nServerPort=1\n"
                   "EnableLogging=0\nConfigLocation=4\nAppServerPort=2\n");
    EXPECT_THROW(LoadRegistrySettings(), std::exception);
    EXPECT_FALSE(AutoStart);
    EXPECT_EQ(ServerPort, 17344);
    EXPECT_TRUE(EnableLogging);
    EXPECT_EQ(ConfigLocation, 0);
    EXPECT_EQ(AppServerPort, 18350);
}

TEST_F(SettingsTest, LegacySecondGroupStepsAreGuardedOneByOne) {
    // EnableLogging is missing (skipped, stays true), so ExtendedLogging is read; ConfigLocation
    // does not convert (skipped); AppServerPort is still read.
    WriteWholeFile(Legacy(),
                   "[SOFTWARE\\Zentrana]\nVersion=1\nAutoStart=1\nSoundDeviceType=0\n"
                   "ExtendedLogging=0\nConfigLocation=x\nAppServerPort=2\n");
    EXPECT_NO_THROW(LoadRegistrySettings());
    EXPECT_TRUE(EnableLogging);
    EXPECT_FALSE(ExtendedLogging);
    EXPECT_EQ(ConfigLocation, 0);
    EXPECT_EQ(AppServerPort, 2);
}

TEST_F(SettingsTest, LegacyDisabledLoggingClearsExtendedLogging) {
    WriteWholeFile(Legacy(),
                   "[SOFTWARE\\Zentrana]\nVersion=1\nAutoStart=1\nSoundDeviceType=0\n"
                   "EnableLogging=0\nExtendedLogging=1\n");
    LoadRegistrySettings();
    EXPECT_FALSE(EnableLogging);
    EXPECT_FALSE(ExtendedLogging);
}

TEST_F(SettingsTest, MissingLegacyFileThrowsAndStartUpStillWritesDefaults) {
    EXPECT_THROW(LoadRegistrySettings(), std::exception);
    EXPECT_NO_THROW(LoadStartupSettings());
    EXPECT_EQ(ReadWholeFile(Ini()), kDefaultIni);
}

TEST_F(SettingsTest, SaveThrowsWhenTheFileCannotBeWritten) {
    SetProgramDir(dir_.path() / "missing-folder");
    EXPECT_THROW(SaveSettings(), std::runtime_error);
}

TEST_F(SettingsTest, ConcurrentSavesLeaveAWellFormedFile) {
    WriteWholeFile(Ini(), "[Main]\nForeign=1\n[Custom]\nx=y\n");
    LoadStartupSettings();
    constexpr int kThreads = 8;
    constexpr int kSaves = 12;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kSaves; ++i) {
                AppServerPort = 20000 + t * 100 + i;
                SIPServerIP = "10.0." + std::to_string(t) + "." + std::to_string(i);
                try {
                    SaveSettings();
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);

    // Each key exactly once, in the expected sections; foreign keys kept; no temporary files.
    const std::string text = ReadWholeFile(Ini());
    std::map<std::string, int> seen;
    std::istringstream in(text);
    std::string section;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[') {
            section = line;
            ++seen[line];
            continue;
        }
        const auto eq = line.find('=');
        ASSERT_NE(eq, std::string::npos) << line;
        ++seen[section + line.substr(0, eq)];
    }
    for (const auto& [name, count] : seen)
        EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(seen.size(), 4u + 28u);  // 4 sections; 26 owned keys, Foreign and x
    const IniFile ini = ReadIni();
    EXPECT_EQ(ini.Get("Main", "Foreign"), "1");
    EXPECT_EQ(ini.Get("Custom", "x"), "y");
    const auto port = IniFile::ToInt(ini.Get("Main", "AppServerPort").value_or(""));
    ASSERT_TRUE(port.has_value());
    EXPECT_GE(*port, 20000);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace zentrana
