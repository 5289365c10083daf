/*
 * Tests loading, defaulting and saving of the service settings: the built-in defaults, the ini
 * file in the program folder, the legacy registry export that is read only when that file is
 * missing, and the store that saves a change and publishes it together. The fixture points the
 * global program folder at a temporary directory, so SettingsFile, LegacyRegistryFile and
 * LoadStartupSettings all work there, and it starts settings_ from the built-in defaults. Start
 * replaces settings_ with what a service start would load, writing the ini when it was missing.
 * Save, LoadIni and LoadLegacy work on settings_ in place. kDefaultIni is the exact text that a
 * first start writes.
 */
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
#include "service/host/settingsfile.h"
#include "service/host/settingsstore.h"
#include "tests/support/tempdir.h"

namespace zentrana {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;
using test::TempDir;
using test::WriteWholeFile;
using ::testing::HasSubstr;
using ::testing::Not;

// Three sections in a fixed order. ServerPort, ConfigLocation, the sound device and the wave-file
// settings are absent because they are never saved.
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
    "ConsoleGroup=zentrana\n"
    "[SIP]\n"
    "SIPDomain=\n"
    "SIPPREDELAY=2000\n"
    "SIPPOSTDELAY=1000\n"
    "SIPPACKETSIZE=20\n"
    "SIPTrustedPeers=\n"
    "SIPMediaTimeout=30\n"
    "[SIPDest]\n"
    "SIPDelay=3\n";

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // ProgramDir is global; TearDown puts the old value back.
        oldProgramDir_ = ProgramDir();
        SetProgramDir(dir_.path());
        settings_ = DefaultSettings(dir_.path());
    }
    void TearDown() override { SetProgramDir(oldProgramDir_); }

    void Save() const { SaveSettings(Ini(), settings_); }
    bool LoadIni() { return LoadIniSettings(Ini(), settings_); }
    void LoadLegacy() { LoadRegistrySettings(Legacy(), settings_); }
    // Replaces the whole object, so values set on settings_ beforehand are lost unless they are
    // loaded again.
    void Start() { settings_ = LoadStartupSettings(); }

    fs::path Ini() const { return dir_.path() / "zentrana.ini"; }
    fs::path Legacy() const { return dir_.path() / "legacy-registry.ini"; }

    // A failed load is reported but still returns an empty file, so the test can go on.
    IniFile ReadIni() const {
        IniFile ini;
        EXPECT_TRUE(ini.Load(Ini()));
        return ini;
    }

    TempDir dir_;
    fs::path oldProgramDir_;
    Settings settings_;
};

TEST_F(SettingsTest, FilePaths) {
    EXPECT_EQ(SettingsFile(), dir_.path() / "zentrana.ini");
    EXPECT_EQ(LegacyRegistryFile(), dir_.path() / "legacy-registry.ini");
}

TEST_F(SettingsTest, DefaultsOfEverySetting) {
    settings_ = DefaultSettings(dir_.path());

    // serverPort has a default, but as the first-start test shows, it is not written.
    EXPECT_EQ(settings_.version, 1.0);
    EXPECT_TRUE(settings_.autoStart);
    EXPECT_EQ(settings_.serverPort, 17344);
    EXPECT_TRUE(settings_.enableLogging);
    EXPECT_TRUE(settings_.extendedLogging);
    EXPECT_EQ(settings_.configLocation, 0);
    EXPECT_EQ(settings_.appServerPort, 18350);
    EXPECT_FALSE(settings_.webAppServerEnabled);
    EXPECT_EQ(settings_.webAppServerPort, 17351);
    EXPECT_TRUE(settings_.webAppServerLocal);
    EXPECT_FALSE(settings_.enableSip);
    EXPECT_EQ(settings_.sipServerIp, "");
    EXPECT_EQ(settings_.sipServerPort, 5060);
    EXPECT_EQ(settings_.authenticationMode, 0);
    EXPECT_EQ(settings_.authenticationPort, 0);
    EXPECT_EQ(settings_.ciscoAxlIp, "");
    EXPECT_EQ(settings_.ciscoAxlPort, 8443);
    EXPECT_EQ(settings_.ciscoAxlUser, "");
    EXPECT_EQ(settings_.ciscoAxlPassword, "");
    EXPECT_EQ(settings_.ciscoPhoneUser, "wexlortu");
    EXPECT_EQ(settings_.ciscoPhonePassword, "wexlortu");
    EXPECT_EQ(settings_.sipDomain, "");
    EXPECT_EQ(settings_.sipDelay, 3);
    EXPECT_EQ(settings_.sipPreDelay, 2000);
    EXPECT_EQ(settings_.sipPostDelay, 1000);
    EXPECT_EQ(settings_.sipPacketSize, 20);
    EXPECT_EQ(settings_.sipTrustedPeers, "");
    EXPECT_EQ(settings_.sipMediaTimeout, 30);
    EXPECT_FALSE(settings_.sipAllowAllExt);
    EXPECT_TRUE(settings_.adPlayExtensionWav);
    EXPECT_TRUE(settings_.adPlayPagingWav);
    // Both wave paths default to the same file under sounds in the folder given to
    // DefaultSettings.
    const std::string wav = (dir_.path() / "sounds" / "pagetone.wav").string();
    EXPECT_EQ(settings_.adExtensionWavFile, wav);
    EXPECT_EQ(settings_.adPagingWavFile, wav);
}

TEST_F(SettingsTest, FirstStartWritesEveryDefault) {
    ASSERT_FALSE(fs::exists(Ini()));
    Start();
    ASSERT_TRUE(fs::exists(Ini()));
    EXPECT_EQ(ReadWholeFile(Ini()), kDefaultIni);
    // Not written back.
    const std::string text = ReadWholeFile(Ini());
    EXPECT_THAT(text, Not(HasSubstr("ServerPort=17344")));
    EXPECT_THAT(text, Not(HasSubstr("SoundDeviceType")));
    EXPECT_THAT(text, Not(HasSubstr("ConfigLocation")));
}

TEST_F(SettingsTest, IniFileHasMode0600) {
    Start();
    struct stat st {};
    ASSERT_EQ(::stat(Ini().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ::chmod(Ini().c_str(), 0644);
    Save();
    ASSERT_EQ(::stat(Ini().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsTest, LoadIniSettingsIsFalseWithoutAFile) {
    // Loading alone never creates the file.
    EXPECT_FALSE(LoadIni());
    EXPECT_FALSE(fs::exists(Ini()));
}

TEST_F(SettingsTest, LoadsEveryValueOfTheFile) {
    // Section and key names in mixed case, a value with surrounding spaces, one with an inner
    // space, and ServerPort, which is read even though it is never written.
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
                   "SIPTrustedPeers=10.0.0.3, sub.example\nSIPMediaTimeout=0\n"
                   "[SIPDEST]\nSIPDelay=7\n");
    EXPECT_TRUE(LoadIni());
    EXPECT_EQ(settings_.version, 1.5);
    EXPECT_FALSE(settings_.autoStart);
    EXPECT_EQ(settings_.serverPort, 999);
    EXPECT_TRUE(settings_.enableLogging);
    EXPECT_FALSE(settings_.extendedLogging);
    EXPECT_EQ(settings_.appServerPort, 1000);
    EXPECT_TRUE(settings_.webAppServerEnabled);
    EXPECT_EQ(settings_.webAppServerPort, 1001);
    EXPECT_FALSE(settings_.webAppServerLocal);
    EXPECT_TRUE(settings_.enableSip);
    // Surrounding spaces are trimmed; the inner space in the password is kept.
    EXPECT_EQ(settings_.sipServerIp, "10.0.0.1");
    EXPECT_EQ(settings_.sipServerPort, 5070);
    EXPECT_EQ(settings_.authenticationMode, 1);
    EXPECT_EQ(settings_.authenticationPort, 8105);
    EXPECT_EQ(settings_.ciscoAxlIp, "10.0.0.2");
    EXPECT_EQ(settings_.ciscoAxlPort, 443);
    EXPECT_EQ(settings_.ciscoAxlUser, "admin");
    EXPECT_EQ(settings_.ciscoAxlPassword, "secret word");
    EXPECT_EQ(settings_.ciscoPhoneUser, "phoneuser");
    EXPECT_EQ(settings_.ciscoPhonePassword, "phonepass");
    EXPECT_EQ(settings_.sipDomain, "example.com");
    EXPECT_EQ(settings_.sipPreDelay, 500);
    EXPECT_EQ(settings_.sipPostDelay, 600);
    EXPECT_EQ(settings_.sipPacketSize, 40);
    EXPECT_EQ(settings_.sipTrustedPeers, "10.0.0.3, sub.example");
    EXPECT_EQ(settings_.sipMediaTimeout, 0);
    EXPECT_EQ(settings_.sipDelay, 7);
}

TEST_F(SettingsTest, DisabledLoggingForcesExtendedLoggingOff) {
    WriteWholeFile(Ini(), "[Main]\nEnableLogging=0\nExtendedLogging=1\n");
    Start();
    EXPECT_FALSE(settings_.enableLogging);
    // EnableLogging=0 wins over ExtendedLogging=1, both after loading and in the saved file.
    EXPECT_FALSE(settings_.extendedLogging);
    Save();
    const IniFile ini = ReadIni();
    EXPECT_EQ(ini.Get("Main", "EnableLogging"), "0");
    EXPECT_EQ(ini.Get("Main", "ExtendedLogging"), "0");
}

TEST_F(SettingsTest, UnconvertibleValuesReadAsTheirDefaults) {
    // "Current" defaults differ from the built-in ones here, to tell them apart.
    settings_.sipServerPort = 5999;
    settings_.sipDelay = 9;
    settings_.sipPacketSize = 30;
    settings_.authenticationMode = 2;
    settings_.ciscoAxlPort = 9443;
    settings_.sipDomain = "left over";
    settings_.sipMediaTimeout = 45;
    // Booleans written as words (yes, on, off, true, maybe), empty numbers, trailing letters, a
    // fraction where an integer is needed and an out-of-range port all fail to convert.
    WriteWholeFile(Ini(),
                   "[Main]\nVersion=abc\nAutoStart=yes\nServerPort=\nEnableLogging=on\n"
                   "ExtendedLogging=off\nAppServerPort=12x\nWebAppServerEnabled=true\n"
                   "WebAppServerPort=1.5\nEnableSIP=maybe\nSIPServerPort=port\n"
                   "AuthenticationMode=\nCiscoAXLPort=99999999999\n"
                   "[SIP]\nSIPPACKETSIZE=big\nSIPMediaTimeout=soon\n[SIPDest]\nSIPDelay=-\n");
    EXPECT_TRUE(LoadIni());
    // Most keys fall back to the built-in default: AutoStart=yes gives true, ExtendedLogging=off
    // gives true, and WebAppServerEnabled=true gives false.
    EXPECT_EQ(settings_.version, 1.0);
    EXPECT_TRUE(settings_.autoStart);
    EXPECT_EQ(settings_.serverPort, 17344);
    EXPECT_TRUE(settings_.enableLogging);
    EXPECT_TRUE(settings_.extendedLogging);
    EXPECT_EQ(settings_.appServerPort, 18350);
    EXPECT_FALSE(settings_.webAppServerEnabled);
    EXPECT_EQ(settings_.webAppServerPort, 17351);
    EXPECT_FALSE(settings_.enableSip);
    // SIPServerPort, AuthenticationMode, CiscoAXLPort, SIPPACKETSIZE and SIPDelay instead keep the
    // value they had before the load.
    EXPECT_EQ(settings_.sipServerPort, 5999);
    EXPECT_EQ(settings_.authenticationMode, 2);
    EXPECT_EQ(settings_.ciscoAxlPort, 9443);
    EXPECT_EQ(settings_.sipPacketSize, 30);
    EXPECT_EQ(settings_.sipDelay, 9);
    // SIPMediaTimeout goes back to the built-in 30, not to the 45 set before the load.
    EXPECT_EQ(settings_.sipMediaTimeout, 30);
    EXPECT_EQ(settings_.sipDomain, "") << "SIPDomain defaults to empty, not to the current value";
}

TEST_F(SettingsTest, MissingSipDomainIsEmpty) {
    // The legacy file names a domain, but the ini exists, so the legacy file is never read.
    WriteWholeFile(Legacy(), "[SOFTWARE\\Zentrana]\nSIPDomain=legacy.example\n");
    settings_.sipDomain = "previous";
    WriteWholeFile(Ini(), "[SIP]\nSIPPREDELAY=100\n");
    Start();
    // A SIPDomain missing from the ini reads as empty, replacing the earlier value.
    EXPECT_EQ(settings_.sipDomain, "");
    EXPECT_EQ(settings_.sipPreDelay, 100);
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
    Start();
    EXPECT_EQ(settings_.appServerPort, 1234);
    settings_.appServerPort = 4321;
    Save();
    // Expected result: the changed key is rewritten in place; comments, blank lines, Custom,
    // ServerPort and [Extra] are left alone; missing owned keys are appended after the last key of
    // their section, ahead of its blank line; and the missing [SIPDest] section is added at the
    // end.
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
              "ConsoleGroup=zentrana\n"
              "\n"
              "[Extra]\n"
              "Foo = bar\n"
              "\n"
              "[SIP]\n"
              "SIPPACKETSIZE=40\n"
              "SIPDomain=\n"
              "SIPPREDELAY=2000\n"
              "SIPPOSTDELAY=1000\n"
              "SIPTrustedPeers=\n"
              "SIPMediaTimeout=30\n"
              "[SIPDest]\n"
              "SIPDelay=3\n");
}

TEST_F(SettingsTest, VersionIsAlwaysSavedAsOne) {
    WriteWholeFile(Ini(), "[Main]\nVersion=2.5\n");
    Start();
    // Read as the number 2.5, yet Save writes 1.
    EXPECT_EQ(settings_.version, 2.5);
    Save();
    EXPECT_EQ(ReadIni().Get("Main", "Version"), "1");
}

TEST_F(SettingsTest, SavedValuesLoadBack) {
    Start();
    settings_.enableSip = true;
    settings_.sipServerIp = "192.168.1.5";
    // A value holding = and ; must survive a save and a load.
    settings_.ciscoAxlPassword = "p=ss; word";
    settings_.ciscoPhoneUser = "someone";
    settings_.sipPacketSize = 60;
    settings_.authenticationMode = 1;
    Save();
    // Fresh defaults before loading, so each checked value can only come from the file.
    settings_ = DefaultSettings(dir_.path());
    ASSERT_TRUE(LoadIni());
    EXPECT_TRUE(settings_.enableSip);
    EXPECT_EQ(settings_.sipServerIp, "192.168.1.5");
    EXPECT_EQ(settings_.ciscoAxlPassword, "p=ss; word");
    EXPECT_EQ(settings_.ciscoPhoneUser, "someone");
    // Never changed, so it keeps its default through the round trip.
    EXPECT_EQ(settings_.ciscoPhonePassword, "wexlortu");
    EXPECT_EQ(settings_.sipPacketSize, 60);
    EXPECT_EQ(settings_.authenticationMode, 1);
}

TEST_F(SettingsTest, MemoryOnlySettingsAreNotSavedAndResetAtStart) {
    Start();
    settings_.sipAllowAllExt = true;
    settings_.adPlayExtensionWav = false;
    settings_.adPlayPagingWav = false;
    settings_.adExtensionWavFile = "/x.wav";
    settings_.adPagingWavFile = "/y.wav";
    Save();
    const std::string text = ReadWholeFile(Ini());
    EXPECT_THAT(text, Not(HasSubstr("SIPAllowAllExt")));
    // No key containing AD is written.
    EXPECT_THAT(text, Not(HasSubstr("AD")));
    // A restart of the service.
    Start();
    // Start resets them to their defaults, because nothing in the file restores them.
    EXPECT_FALSE(settings_.sipAllowAllExt);
    EXPECT_TRUE(settings_.adPlayExtensionWav);
    EXPECT_TRUE(settings_.adPlayPagingWav);
    EXPECT_EQ(settings_.adExtensionWavFile, (dir_.path() / "sounds" / "pagetone.wav").string());
}

TEST_F(SettingsTest, ExistingIniMeansTheLegacyFileIsNotRead) {
    WriteWholeFile(Ini(), "[Main]\n");
    WriteWholeFile(Legacy(),
                   "[SOFTWARE\\Zentrana]\nVersion=2\nAutoStart=0\nSoundDeviceType=0\n"
                   "ServerPort=1\nEnableLogging=0\nConfigLocation=4\nAppServerPort=2\n");
    // The legacy values would change all four checked settings, so seeing the defaults proves the
    // file went unread.
    Start();
    EXPECT_TRUE(settings_.autoStart);
    EXPECT_TRUE(settings_.enableLogging);
    EXPECT_EQ(settings_.configLocation, 0);
    EXPECT_EQ(settings_.appServerPort, 18350);
    EXPECT_EQ(ReadWholeFile(Ini()), "[Main]\n") << "no save when the ini file exists";
}

TEST_F(SettingsTest, LegacyValuesAreReadAndSavedWhenTheIniIsMissing) {
    // A section name in lower case still matches.
    WriteWholeFile(Legacy(),
                   "[software\\zentrana]\nVersion=2\nAutoStart=0\nSoundDeviceType=1\n"
                   "ServerPort=17000\nEnableLogging=1\nExtendedLogging=0\nConfigLocation=2\n"
                   "AppServerPort=19000\n");
    Start();
    EXPECT_EQ(settings_.version, 2.0);
    EXPECT_FALSE(settings_.autoStart);
    EXPECT_EQ(settings_.serverPort, 17000);
    EXPECT_TRUE(settings_.enableLogging);
    EXPECT_FALSE(settings_.extendedLogging);
    EXPECT_EQ(settings_.configLocation, 2);
    EXPECT_EQ(settings_.appServerPort, 19000);
    // The ini written after a legacy import takes the imported values, but writes Version as 1 and
    // leaves out ServerPort and ConfigLocation.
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
    Start();
    // Version 1.99 is below 2, so ServerPort is skipped while AppServerPort is still taken.
    EXPECT_EQ(settings_.serverPort, 17344);
    EXPECT_EQ(settings_.appServerPort, 19000);
}

TEST_F(SettingsTest, LegacyWithoutVersionYieldsNothingButTheIniIsWritten) {
    WriteWholeFile(Legacy(),
                   "[SOFTWARE\\Zentrana]\nAutoStart=0\nSoundDeviceType=0\nServerPort=1\n"
                   "EnableLogging=0\nExtendedLogging=0\nConfigLocation=4\nAppServerPort=2\n");
    settings_.version = 7;  // untouched by the failed read, back to 1 through the defaults
    Start();
    // With Version missing, nothing is taken from the legacy file, yet the ini is still written
    // with the defaults.
    EXPECT_EQ(settings_.version, 1.0);
    EXPECT_TRUE(settings_.autoStart);
    EXPECT_EQ(settings_.serverPort, 17344);
    EXPECT_TRUE(settings_.enableLogging);
    EXPECT_TRUE(settings_.extendedLogging);
    EXPECT_EQ(settings_.configLocation, 0);
    EXPECT_EQ(settings_.appServerPort, 18350);
    EXPECT_EQ(ReadWholeFile(Ini()), kDefaultIni);
}

TEST_F(SettingsTest, LegacyReadStopsAtTheFirstMissingValueOfTheFirstGroup) {
    // SoundDeviceType is missing: settings_.autoStart was already read, nothing after it is.
    WriteWholeFile(Legacy(),
                   "[SOFTWARE\\Zentrana]\nVersion=2\nAutoStart=0\nServerPort=1\n"
                   "EnableLogging=0\nConfigLocation=4\nAppServerPort=2\n");
    // The missing key throws out of LoadRegistrySettings. AutoStart was read before it and keeps
    // the file's 0.
    EXPECT_THROW(LoadLegacy(), std::exception);
    EXPECT_FALSE(settings_.autoStart);
    // ServerPort=1 and the later keys are present but never reached.
    EXPECT_EQ(settings_.serverPort, 17344);
    EXPECT_TRUE(settings_.enableLogging);
    EXPECT_EQ(settings_.configLocation, 0);
    EXPECT_EQ(settings_.appServerPort, 18350);
}

TEST_F(SettingsTest, LegacySecondGroupStepsAreGuardedOneByOne) {
    // settings_.enableLogging is missing (skipped, stays true), so settings_.extendedLogging is
    // read; settings_.configLocation does not convert (skipped); settings_.appServerPort is still
    // read.
    WriteWholeFile(Legacy(),
                   "[SOFTWARE\\Zentrana]\nVersion=1\nAutoStart=1\nSoundDeviceType=0\n"
                   "ExtendedLogging=0\nConfigLocation=x\nAppServerPort=2\n");
    // A failure in the second group is skipped, not thrown.
    EXPECT_NO_THROW(LoadLegacy());
    EXPECT_TRUE(settings_.enableLogging);
    EXPECT_FALSE(settings_.extendedLogging);
    EXPECT_EQ(settings_.configLocation, 0);
    EXPECT_EQ(settings_.appServerPort, 2);
}

TEST_F(SettingsTest, LegacyDisabledLoggingClearsExtendedLogging) {
    WriteWholeFile(Legacy(),
                   "[SOFTWARE\\Zentrana]\nVersion=1\nAutoStart=1\nSoundDeviceType=0\n"
                   "EnableLogging=0\nExtendedLogging=1\n");
    // Same rule as in the ini: EnableLogging=0 clears ExtendedLogging even though the file sets it
    // to 1.
    LoadLegacy();
    EXPECT_FALSE(settings_.enableLogging);
    EXPECT_FALSE(settings_.extendedLogging);
}

TEST_F(SettingsTest, MissingLegacyFileThrowsAndStartUpStillWritesDefaults) {
    // LoadRegistrySettings throws when there is no file; LoadStartupSettings catches that and
    // writes the defaults.
    EXPECT_THROW(LoadLegacy(), std::exception);
    EXPECT_NO_THROW(LoadStartupSettings());
    EXPECT_EQ(ReadWholeFile(Ini()), kDefaultIni);
}

TEST_F(SettingsTest, SaveThrowsWhenTheFileCannotBeWritten) {
    // A missing parent folder is not created, and the save throws runtime_error.
    EXPECT_THROW(SaveSettings(dir_.path() / "missing-folder" / "zentrana.ini", settings_),
                 std::runtime_error);
}

TEST_F(SettingsTest, StoreUpdateSavesAndTakesEffectTogether) {
    Start();
    SettingsStore store(settings_, Ini());
    // Update applies the change, saves it and publishes it, then returns the new settings.
    const Settings now = store.Update([](Settings& settings) { settings.ciscoAxlIp = "cucm"; });
    EXPECT_EQ(now.ciscoAxlIp, "cucm");
    EXPECT_EQ(store.Current().ciscoAxlIp, "cucm");
    EXPECT_EQ(ReadIni().Get("Main", "CiscoAXLIP"), "cucm");
}

TEST_F(SettingsTest, StoreUpdateThatCannotBeSavedChangesNothing) {
    SettingsStore store(settings_, dir_.path() / "missing-folder" / "zentrana.ini");
    // The save fails, so the change must not reach Current.
    EXPECT_THROW(store.Update([](Settings& settings) { settings.authenticationMode = 1; }),
                 std::runtime_error);
    EXPECT_EQ(store.Current().authenticationMode, 0);
}

TEST_F(SettingsTest, ConcurrentSavesLeaveAWellFormedFile) {
    // A foreign key in Main and a foreign section, with no blank or comment lines, so every line
    // that is not a header must contain =.
    WriteWholeFile(Ini(), "[Main]\nForeign=1\n[Custom]\nx=y\n");
    Start();
    SettingsStore store(settings_, Ini());
    constexpr int kThreads = 8;
    constexpr int kSaves = 12;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kSaves; ++i) {
                try {
                    store.Update([&](Settings& settings) {
                        // Each update writes its own port from 20000 up; for example, thread 3 on
                        // save 5 writes 20305.
                        settings.appServerPort = 20000 + t * 100 + i;
                        settings.sipServerIp =
                            "10.0." + std::to_string(t) + "." + std::to_string(i);
                    });
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // 8 threads times 12 saves makes 96 updates, and every one must succeed.
    EXPECT_EQ(failures.load(), 0);

    // Each key exactly once, in the expected sections; foreign keys kept; no temporary files.
    const std::string text = ReadWholeFile(Ini());
    // Each section header and each key are counted under their section, so a key written twice in
    // one section, or a section repeated, shows a count above one.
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
    // The 29 owned keys are 22 in Main, 6 in SIP and 1 in SIPDest, as in kDefaultIni.
    EXPECT_EQ(seen.size(), 4u + 31u);  // 4 sections; 29 owned keys, Foreign and x
    const IniFile ini = ReadIni();
    EXPECT_EQ(ini.Get("Main", "Foreign"), "1");
    EXPECT_EQ(ini.Get("Custom", "x"), "y");
    const auto port = IniFile::ToInt(ini.Get("Main", "AppServerPort").value_or(""));
    ASSERT_TRUE(port.has_value());
    // The file began without AppServerPort and Start did not save, so a port of 20000 or more can
    // only have come from an update.
    EXPECT_GE(*port, 20000);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace zentrana
