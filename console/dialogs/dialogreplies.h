#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/client/replyreader.h"
#include "console/dialogs/dialogcommands.h"

// What the dialogs take from the service's replies, read by position as the service writes them.
// Each reader expects a reply that is the command's own and carries no error.

namespace zentrana::console {

struct PhoneRecord {
    std::string extension;
    std::string address;
    std::string user;
    std::string password;
    std::string volume;
};

struct ZoneRecord {
    std::string address;
    std::string port;
    std::string interfaceAddress;
    std::string ttl;
    std::string volume;
};

struct CallManagerRecord {
    std::string id;
    std::string port;
    std::string user;
    std::string password;
};

struct CallManagerRow {
    std::string address;
    std::string port;
    std::string user;
    bool operator==(const CallManagerRow&) const = default;
};

struct LocalSipRecord {
    std::string extension;
    std::string status;
    std::string password;
    std::string server;
    std::string serverPort;
    std::string localPort;
    std::string zoneName;
    std::string playSound;
    std::string soundFile;
};

struct GroupRow {
    std::string id;
    std::string name;
    bool operator==(const GroupRow&) const = default;
};

// A GET reply holds the record in its payload, or only a STATUS element when nothing is stored.
std::optional<PhoneRecord> ReadPhoneRecord(const Reply& reply);
std::optional<ZoneRecord> ReadZoneRecord(const Reply& reply);
std::optional<CallManagerRecord> ReadCallManagerRecord(const Reply& reply);
std::optional<LocalSipRecord> ReadLocalSipRecord(const Reply& reply);
std::optional<std::string> ReadNextLocalPort(const Reply& reply);

// List replies: nothing when the count is not a whole number.
std::optional<std::vector<AxlPhone>> ReadAxlPhones(const Reply& reply);
std::optional<std::vector<CallManagerRow>> ReadCallManagers(const Reply& reply);
std::optional<std::vector<GroupRow>> ReadCiscoGroups(const Reply& reply);

// LISTAVAILABLEPHONES: the group's phones, then the others, each list after its own count.
struct DeviceLists {
    std::optional<std::vector<std::string>> assigned;
    std::optional<std::vector<std::string>> available;
};
DeviceLists ReadDeviceLists(const Reply& reply);

}  // namespace zentrana::console
