#pragma once

#include <filesystem>
#include <string>

namespace zentrana {

// The service's settings as one value. Each member carries its built-in default; the ini keys,
// sections and which members are saved are described once, in settingstable.h.
struct Settings {
    // [Main]
    double version = 1;
    bool autoStart = true;
    bool enableLogging = true;
    // Off whenever logging is off once loaded from a file.
    bool extendedLogging = true;
    int appServerPort = 18350;
    bool webAppServerEnabled = false;
    int webAppServerPort = 17351;
    bool webAppServerLocal = true;
    bool enableSip = false;
    std::string sipServerIp;
    int sipServerPort = 5060;
    int authenticationMode = 0;
    int authenticationPort = 0;
    std::string ciscoAxlIp;
    int ciscoAxlPort = 8443;
    std::string ciscoAxlUser;
    std::string ciscoAxlPassword;
    // Credential sent to phones that have no user name or password of their own.
    std::string ciscoPhoneUser = "wexlortu";
    std::string ciscoPhonePassword = "wexlortu";
    // PEM file of certificates to trust for AXL and RisPort (a CUCM with its own certificate);
    // empty means the system's trusted certificates.
    std::string ciscoAxlCaFile;
    // False turns the verification of the CUCM certificate off.
    bool ciscoAxlVerifyCert = true;
    // Accounts in this group may use the console port, besides root and the service's account.
    std::string consoleGroup = "zentrana";

    // [SIP]
    std::string sipDomain;
    int sipPreDelay = 2000;
    int sipPostDelay = 1000;
    int sipPacketSize = 20;
    // Addresses or host names, comma-separated, besides the SIP server, whose requests outside
    // a call are honoured.
    std::string sipTrustedPeers;
    // Seconds without the caller's RTP after which a live page ends; 0: never.
    int sipMediaTimeout = 30;

    // [SIPDest]
    int sipDelay = 3;

    // Read from the ini file but never written back.
    int serverPort = 17344;

    // Memory only: back to their defaults at every start.
    bool sipAllowAllExt = false;
    bool adPlayExtensionWav = true;
    bool adPlayPagingWav = true;
    std::string adExtensionWavFile;
    std::string adPagingWavFile;
    int configLocation = 0;
};

// The built-in defaults, with the page tone of the program folder as both WAV files.
Settings DefaultSettings(const std::filesystem::path& programDir);

}  // namespace zentrana
