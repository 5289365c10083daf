/*
 * Declares the value bundles the dialogs fill in and the builders that turn them into command
 * texts for the service. Each builder returns one finished command string from either a single key
 * (a name, extension, address or id) or a bundle. Edit builders take the record's old key together
 * with the new values, so that a rename and a change of fields travel in one command. The list and
 * lookup builders that take no values carry at most the key of what they ask about.
 */
#pragma once

#include <string>
#include <vector>

// The command texts that the dialogs send. Parameters travel as attributes of PARAMETERS and
// the service reads them by position, so each builder writes them in the service's order.

namespace zentrana::console {

struct PhoneValues {
    std::string name;
    std::string extension;
    std::string address;
    std::string user;
    std::string password;
    // Starts at -1 until the dialog sets a volume.
    int volume = -1;
};

struct ZoneValues {
    std::string name;
    std::string address;
    // Kept as text so whatever was typed reaches the service unchanged.
    std::string port;  // sent as typed
    std::string interfaceAddress;
    int ttl = 1;
    int volume = 0;
};

struct CallManagerValues {
    std::string address;
    int port = 8443;
    std::string user;
    std::string password;
};

struct LocalSipValues {
    std::string extension;
    std::string password;
    // Starts true, so a fresh bundle has the default server chosen and server and serverPort
    // unset.
    bool useDefaultServer = true;
    std::string server;
    int serverPort = 0;
    int localPort = 0;
    std::string zoneName;
    bool playSound = false;
    std::string soundFile;
};

struct AxlPhone {
    std::string name;
    std::string description;
    std::string address;
    bool selected = false;
    // Compares all four fields, selected included, so a phone whose tick changed is unequal to its
    // old copy.
    bool operator==(const AxlPhone&) const = default;
};

// Phones.
std::string GetPhoneCommand(const std::string& name);
std::string AddPhoneCommand(const PhoneValues& phone);
std::string EditPhoneCommand(const std::string& oldName, const PhoneValues& phone);

// Paging groups and their members.
std::string GetZoneCommand(const std::string& name);
std::string AddZoneCommand(const ZoneValues& zone);
std::string EditZoneCommand(const std::string& oldName, const ZoneValues& zone);
std::string ListAvailablePhonesCommand(const std::string& zoneName);
std::string UpdateAvailablePhonesCommand(const std::string& zoneName,
                                         const std::vector<std::string>& members);
std::string ListCiscoGroupsCommand();

// AXL phones.
std::string ListAxlPhonesCommand();
std::string SelectAxlPhonesCommand(const std::vector<AxlPhone>& ticked);

// Call managers.
std::string ListCallManagersCommand();
std::string GetCallManagerCommand(const std::string& address);
std::string AddCallManagerCommand(const CallManagerValues& callManager);
// Keyed by the numeric id, which CallManagerRecord::id holds as text, whereas the get and remove
// builders key by address.
std::string EditCallManagerCommand(int id, const CallManagerValues& callManager);
std::string RemoveCallManagerCommand(const std::string& address);

// SIP extensions.
std::string NextLocalSipPortCommand();
std::string GetLocalSipCommand(const std::string& extension);
std::string AddLocalSipCommand(const LocalSipValues& sip);
std::string EditLocalSipCommand(const std::string& oldExtension, const LocalSipValues& sip);
std::string AddAllowedCommand(const std::string& extension);
// Takes the old and the new extension, since an allowed extension has no other values.
std::string EditAllowedCommand(const std::string& oldExtension, const std::string& newExtension);

}  // namespace zentrana::console
