/*
 * Defines the one table of setting keys that drives ini reading and writing, legacy import and the
 * console reply, plus the formatter used for decimal settings. Each row binds a section and key to
 * a Settings member through a pointer-to-member and adds its storage, load group, fallback,
 * condition, legacy mode and reply attribute; omitted fields take SettingKey's defaults. Row order
 * matters: saving and the chained legacy read follow it, and a row must come after the Version row
 * or the condition member it depends on. Reply positions run from 1 to 21, each used once; the
 * console shows them in ascending order, not in table order.
 */
#include "service/host/settingstable.h"

#include <array>
#include <cstdio>

namespace zentrana {

namespace {

// Most rows live in [Main]. Its first four rows are the only Chained legacy keys. The next four
// with a legacy mode are Guarded, ConfigLocation among them although it is MemoryOnly and so never
// in the ini file. The trailing memory-only rows have no section, which the ini code never sees
// because it skips MemoryOnly keys.
constexpr const char* kMain = "Main";
// No [SIP] row has a legacy mode, so a first start from legacy values leaves these at their
// defaults. Their groups are 8, 7 and 13: group numbers need not ascend, only adjacent rows are
// read together.
constexpr const char* kSip = "SIP";
// Holds only SIPDelay. It uses the Current fallback, so a missing key keeps the default from
// start-up.
constexpr const char* kSipDest = "SIPDest";

using enum SettingStorage;
using enum IniFallback;
using enum LegacyRead;

// Each row names only what differs from the defaults of SettingKey.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const std::array kSettingKeys{
    // [Main]
    SettingKey{.section = kMain,
               .key = "Version",
               .member = &Settings::version,
               .storage = SavedAsDefault,
               .loadGroup = 1,
               .legacy = Chained,
               .reply = {"REGVERSION", 1}},
    SettingKey{.section = kMain,
               .key = "AutoStart",
               .member = &Settings::autoStart,
               .loadGroup = 1,
               .legacy = Chained,
               .reply = {"AUTOSTART", 2}},
    SettingKey{.section = kMain,
               .key = "SoundDeviceType",
               .member = UnusedInt{},
               .storage = ReadOnly,
               .loadGroup = 1,
               .legacy = Chained},
    SettingKey{.section = kMain,
               .key = "ServerPort",
               .member = &Settings::serverPort,
               .storage = ReadOnly,
               .loadGroup = 1,
               .legacy = Chained,
               .legacyFromVersion = 2.0},
    SettingKey{.section = kMain,
               .key = "EnableLogging",
               .member = &Settings::enableLogging,
               .loadGroup = 2,
               .legacy = Guarded,
               .reply = {"ENABLELOGGING", 3}},
    SettingKey{.section = kMain,
               .key = "ExtendedLogging",
               .member = &Settings::extendedLogging,
               .loadGroup = 2,
               .onlyWhen = &Settings::enableLogging,
               .legacy = Guarded,
               .reply = {"EXTENDEDLOGGING", 4}},
    SettingKey{.section = kMain,
               .key = "ConfigLocation",
               .member = &Settings::configLocation,
               .storage = MemoryOnly,
               .legacy = Guarded,
               .reply = {"CONFIGLOCATION", 5}},
    SettingKey{.section = kMain,
               .key = "AppServerPort",
               .member = &Settings::appServerPort,
               .loadGroup = 3,
               .legacy = Guarded},
    SettingKey{.section = kMain,
               .key = "WebAppServerEnabled",
               .member = &Settings::webAppServerEnabled,
               .loadGroup = 4},
    SettingKey{.section = kMain,
               .key = "WebAppServerPort",
               .member = &Settings::webAppServerPort,
               .loadGroup = 4},
    SettingKey{.section = kMain,
               .key = "WebAppServerLocal",
               .member = &Settings::webAppServerLocal,
               .loadGroup = 4},
    SettingKey{.section = kMain,
               .key = "EnableSIP",
               .member = &Settings::enableSip,
               .loadGroup = 5,
               .reply = {"ENABLESIP", 6, BooleanText::Number}},
    SettingKey{.section = kMain,
               .key = "SIPServerIP",
               .member = &Settings::sipServerIp,
               .loadGroup = 5,
               .fallback = Current,
               .reply = {"SIPSERVERIP", 7}},
    SettingKey{.section = kMain,
               .key = "SIPServerPort",
               .member = &Settings::sipServerPort,
               .loadGroup = 5,
               .fallback = Current,
               .reply = {"SIPSERVERPORT", 8}},
    SettingKey{.section = kMain,
               .key = "AuthenticationMode",
               .member = &Settings::authenticationMode,
               .loadGroup = 9,
               .fallback = Current,
               .reply = {"AUTHENTICATIONMODE", 13}},
    SettingKey{.section = kMain,
               .key = "AuthenticationPort",
               .member = &Settings::authenticationPort,
               .loadGroup = 9,
               .fallback = Current,
               .reply = {"AUTHENTICATIONPORT", 14}},
    SettingKey{.section = kMain,
               .key = "CiscoAXLIP",
               .member = &Settings::ciscoAxlIp,
               .loadGroup = 10,
               .fallback = Current,
               .reply = {"CISCOAXLIP", 15}},
    SettingKey{.section = kMain,
               .key = "CiscoAXLPort",
               .member = &Settings::ciscoAxlPort,
               .loadGroup = 10,
               .fallback = Current,
               .reply = {"CISCOAXLPORT", 16}},
    SettingKey{.section = kMain,
               .key = "CiscoAXLUser",
               .member = &Settings::ciscoAxlUser,
               .loadGroup = 10,
               .fallback = Current,
               .reply = {"CISCOAXLUSER", 17}},
    SettingKey{.section = kMain,
               .key = "CiscoAXLPassword",
               .member = &Settings::ciscoAxlPassword,
               .loadGroup = 10,
               .fallback = Current,
               .reply = {"CISCOAXLPASSWORD", 18}},
    SettingKey{.section = kMain,
               .key = "CiscoPhoneUser",
               .member = &Settings::ciscoPhoneUser,
               .loadGroup = 11},
    SettingKey{.section = kMain,
               .key = "CiscoPhonePassword",
               .member = &Settings::ciscoPhonePassword,
               .loadGroup = 11},
    SettingKey{.section = kMain,
               .key = "CiscoAXLCAFile",
               .member = &Settings::ciscoAxlCaFile,
               .loadGroup = 12},
    SettingKey{.section = kMain,
               .key = "CiscoAXLVerifyCert",
               .member = &Settings::ciscoAxlVerifyCert,
               .loadGroup = 12},
    // Not in any reply: the consoles' settings dialog has no place for it.
    SettingKey{.section = kMain,
               .key = "ConsoleGroup",
               .member = &Settings::consoleGroup,
               .loadGroup = 14},

    // [SIP]
    SettingKey{.section = kSip,
               .key = "SIPDomain",
               .member = &Settings::sipDomain,
               .loadGroup = 8,
               .reply = {"SIPDOMAIN", 12}},
    SettingKey{.section = kSip,
               .key = "SIPPREDELAY",
               .member = &Settings::sipPreDelay,
               .loadGroup = 7,
               .fallback = Current},
    SettingKey{.section = kSip,
               .key = "SIPPOSTDELAY",
               .member = &Settings::sipPostDelay,
               .loadGroup = 7,
               .fallback = Current,
               .reply = {"SIPPOSTDELAY", 10}},
    SettingKey{.section = kSip,
               .key = "SIPPACKETSIZE",
               .member = &Settings::sipPacketSize,
               .loadGroup = 7,
               .fallback = Current,
               .reply = {"SIPPACKETSIZE", 11}},
    SettingKey{.section = kSip,
               .key = "SIPTrustedPeers",
               .member = &Settings::sipTrustedPeers,
               .loadGroup = 13,
               .reply = {"SIPTRUSTEDPEERS", 20}},
    SettingKey{.section = kSip,
               .key = "SIPMediaTimeout",
               .member = &Settings::sipMediaTimeout,
               .loadGroup = 13,
               .reply = {"SIPMEDIATIMEOUT", 21}},

    // [SIPDest]
    SettingKey{.section = kSipDest,
               .key = "SIPDelay",
               .member = &Settings::sipDelay,
               .loadGroup = 6,
               .fallback = Current,
               .reply = {"SIPDELAY", 9}},

    // Memory only.
    SettingKey{.key = "SIPAllowAllExt",
               .member = &Settings::sipAllowAllExt,
               .storage = MemoryOnly,
               .reply = {"SIPALLOWALLEXT", 19, BooleanText::Number}},
    SettingKey{.key = "ADPlayExtensionWav",
               .member = &Settings::adPlayExtensionWav,
               .storage = MemoryOnly},
    SettingKey{
        .key = "ADPlayPagingWav", .member = &Settings::adPlayPagingWav, .storage = MemoryOnly},
    SettingKey{.key = "ADExtensionWavFile",
               .member = &Settings::adExtensionWavFile,
               .storage = MemoryOnly},
    SettingKey{
        .key = "ADPagingWavFile", .member = &Settings::adPagingWavFile, .storage = MemoryOnly},
};
#pragma GCC diagnostic pop

}  // namespace

std::span<const SettingKey> SettingKeys() {
    // The span views a static array and stays valid for the life of the program.
    return kSettingKeys;
}

std::string DecimalText(double value) {
    char text[64];
    // %.15g gives at most 15 significant digits and drops trailing zeros, so 0.1 prints as "0.1"
    // rather than a 17-digit form, and 3.0 prints as "3". The longest result is far below the
    // 64-byte buffer.
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

}  // namespace zentrana
