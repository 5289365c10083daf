#pragma once

#include <optional>
#include <string>
#include <variant>

// The checks that the dialogs run on what the user typed before anything is sent. Each returns
// either the warning to show (the first failing check, word for word) or the values to send.

namespace zentrana::console {

// A warning to show instead of sending.
struct Warning {
    std::string text;
    bool operator==(const Warning&) const = default;
};

template <typename Values>
using Checked = std::variant<Warning, Values>;

// --- phone dialog ---

inline constexpr int kZoneVolume = -1;  // the phone takes its group's volume

struct PhoneFields {
    std::string name;
    std::string extension;
    std::string address;
    std::string user;
    std::string password;
    bool useZoneVolume = true;
    std::string volume;
};

// The volume to send: kZoneVolume, or 0 to 100.
Checked<int> CheckPhoneFields(const PhoneFields& fields, int authenticationMode);

// --- group dialog ---

struct ZoneFields {
    std::string name;
    std::string address;
    std::string port;
    std::string interfaceAddress;
    std::string volume;
};

// The volume to send (0 to 100); the port travels as typed once it passed.
Checked<int> CheckZoneFields(const ZoneFields& fields);

// The TTL list's entries, in order, and the TTL each stands for.
inline constexpr int kTtlChoices[] = {1, 32, 64, 128, 255};
// 0 when no entry (index -1) or an unknown one is selected.
int TtlOfEntry(int index);
// The entry of a TTL; nothing for a TTL the list does not offer.
std::optional<int> EntryOfTtl(int ttl);

// --- local SIP extension dialog ---

struct LocalSipFields {
    bool playSound = false;
    std::string soundFile;
    std::string extension;
    bool useDefaultServer = true;
    std::string server;
    std::string serverPort;
    std::string localPort;
};

struct LocalSipPorts {
    int serverPort = 0;  // 0 with the default server
    int localPort = 0;
    bool operator==(const LocalSipPorts&) const = default;
};

Checked<LocalSipPorts> CheckLocalSipFields(const LocalSipFields& fields);

// The local port offered for a new extension: the service's next port, except that "1" (the
// service has no extension yet) becomes "5091".
std::string OfferedLocalPort(const std::string& nextPort);

// --- allowed-extension dialog ---

std::optional<Warning> CheckAllowedExtension(const std::string& extension);

// --- call-manager dialog ---

// The AXL port as a number.
Checked<int> CheckCallManagerPort(const std::string& port);

}  // namespace zentrana::console
