#pragma once

#include <atomic>
#include <filesystem>

#include "service/host/sharedstring.h"

namespace zentrana {

// Setting globals, named after their ini keys. Written by console command threads, read by
// every thread; each is replaced as a whole.

// [Main]
inline std::atomic<double> SettingsVersion{1};
inline std::atomic<bool> AutoStart{true};
inline std::atomic<bool> EnableLogging{true};
inline std::atomic<bool> ExtendedLogging{true};
inline std::atomic<int> AppServerPort{18350};
inline std::atomic<bool> WebAppServerEnabled{false};
inline std::atomic<int> WebAppServerPort{17351};
inline std::atomic<bool> WebAppServerLocal{true};
inline std::atomic<bool> EnableSIP{false};
inline SharedString SIPServerIP;
inline std::atomic<int> SIPServerPort{5060};
inline std::atomic<int> AuthenticationMode{0};
inline std::atomic<int> AuthenticationPort{0};
inline SharedString CiscoAXLIP;
inline std::atomic<int> CiscoAXLPort{8443};
inline SharedString CiscoAXLUser;
inline SharedString CiscoAXLPassword;
// PEM file of certificates to trust for AXL and RisPort (a CUCM with its own certificate); empty
// means the system's trusted certificates.
inline SharedString CiscoAXLCAFile;
// 0 turns the verification of the CUCM certificate off.
inline std::atomic<bool> CiscoAXLVerifyCert{true};
// Credential sent to phones that have no user name or password of their own.
inline SharedString CiscoPhoneUser{"wexlortu"};
inline SharedString CiscoPhonePassword{"wexlortu"};

// [SIP]
inline SharedString SIPDomain;
inline std::atomic<int> SIPPREDELAY{2000};
inline std::atomic<int> SIPPOSTDELAY{1000};
inline std::atomic<int> SIPPACKETSIZE{20};

// [SIPDest]
inline std::atomic<int> SIPDelay{3};

// Read from the ini file but never written back.
inline std::atomic<int> ServerPort{17344};

// Memory only: back to their defaults at every start.
inline std::atomic<bool> SIPAllowAllExt{false};
inline std::atomic<bool> ADPlayExtensionWav{true};
inline std::atomic<bool> ADPlayPagingWav{true};
inline SharedString ADExtensionWavFile;
inline SharedString ADPagingWavFile;
inline std::atomic<int> ConfigLocation{0};

// ProgramDir()/"zentrana.ini".
std::filesystem::path SettingsFile();
// ProgramDir()/"legacy-registry.ini": stands in for the older registry location.
std::filesystem::path LegacyRegistryFile();

void LoadDefaultSettings();
// False when the ini file does not exist or cannot be opened.
bool LoadIniSettings();
// Reads the older location; throws when it cannot be read at all.
void LoadRegistrySettings();
// Rewrites the ini file from the globals, keeping keys it does not own. Serialised between
// threads. Throws std::runtime_error when the file cannot be written.
void SaveSettings();

// The start-up sequence: defaults, then the ini file, or else the legacy values followed by a
// save so that the ini file exists from then on.
void LoadStartupSettings();

}  // namespace zentrana
