/*
 * Checks that turn what the user typed into the values to send, returning at the first failure
 * with its warning text. The order matters: each function tests for empty fields before it parses
 * numbers, so an empty box gets a "Please enter" message rather than a range message. The two TTL
 * helpers convert between an entry of the TTL list and the TTL it stands for.
 */
#include "console/dialogs/dialogchecks.h"

#include <algorithm>

#include "console/client/replyreader.h"

namespace zentrana::console {
namespace {

// An absent value, such as text that ParseWholeNumber could not read, fails; both bounds are
// inclusive.
bool InRange(std::optional<int> value, int low, int high) {
    return value && *value >= low && *value <= high;
}

}  // namespace

// User name and password are required only when authenticationMode is 1. With useZoneVolume set
// the volume box is never read, so even bad text there passes; otherwise "75" gives 75 and "150"
// gives the range warning.
Checked<int> CheckPhoneFields(const PhoneFields& fields, int authenticationMode) {
    if (fields.name.empty()) {
        return Warning{"Please enter a name for the phone"};
    }
    if (fields.extension.empty()) {
        return Warning{"Please enter an extension number"};
    }
    if (fields.address.empty()) {
        return Warning{"Please enter the phone's IP address host and host name"};
    }
    if (authenticationMode == 1) {
        if (fields.user.empty()) {
            return Warning{"Please enter the user name for the phone"};
        }
        if (fields.password.empty()) {
            return Warning{"Please enter the password for the phone"};
        }
    }
    if (fields.useZoneVolume) {
        return kZoneVolume;
    }
    if (fields.volume.empty()) {
        return Warning{"Please enter the phone's volume level"};
    }
    const std::optional<int> volume = ParseWholeNumber(fields.volume);
    if (!InRange(volume, 0, 100)) {
        return Warning{"Invalid volume level.  Should be number between 0 and 100"};
    }
    return *volume;
}

// Only the volume comes back; the name, addresses and port are sent as typed.
Checked<int> CheckZoneFields(const ZoneFields& fields) {
    if (fields.name.empty()) {
        return Warning{"Please enter a name for the Cisco zone"};
    }
    if (fields.address.empty()) {
        return Warning{"Please enter a multicast address"};
    }
    if (fields.port.empty()) {
        return Warning{"Please enter a multicast port"};
    }
    if (fields.interfaceAddress.empty()) {
        return Warning{
            "Please enter interface IP.  Normally, PC's IP with .255 at the end, 192.168.2.255"};
    }
    // Empty ports were stopped above, so this catches text that is not a number and numbers
    // outside 1 to 65535, such as "0" or "70000".
    if (!InRange(ParseWholeNumber(fields.port), 1, 65535)) {
        return Warning{"Invalid multicast port.  Should be between 1 and 65535"};
    }
    if (fields.volume.empty()) {
        return Warning{"Please enter a volume level"};
    }
    const std::optional<int> volume = ParseWholeNumber(fields.volume);
    if (!InRange(volume, 0, 100)) {
        return Warning{"Invalid volume level.  Should be between 0 and 100"};
    }
    return *volume;
}

// Index 2 gives 64; -1 or 5 gives 0.
int TtlOfEntry(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kTtlChoices))) {
        return 0;
    }
    return kTtlChoices[index];
}

// The reverse of TtlOfEntry: 128 gives 3, and 100, which the list does not offer, gives nothing.
std::optional<int> EntryOfTtl(int ttl) {
    const auto* found = std::find(std::begin(kTtlChoices), std::end(kTtlChoices), ttl);
    if (found == std::end(kTtlChoices)) {
        return std::nullopt;
    }
    return static_cast<int>(found - std::begin(kTtlChoices));
}

// The server and its port are checked only when the default server is not used, so serverPort
// stays 0 with the default server; the local port is checked in every case.
Checked<LocalSipPorts> CheckLocalSipFields(const LocalSipFields& fields) {
    if (fields.playSound && fields.soundFile.empty()) {
        return Warning{"Please enter a sound file to play on connect"};
    }
    if (fields.extension.empty()) {
        return Warning{"Please enter a SIP Extension"};
    }
    LocalSipPorts ports;
    if (!fields.useDefaultServer) {
        if (fields.server.empty() || fields.serverPort.empty()) {
            return Warning{"Please enter a SIP Server"};
        }
        const std::optional<int> serverPort = ParseWholeNumber(fields.serverPort);
        if (!InRange(serverPort, 1, 65535)) {
            return Warning{"SIP server port must be a number between 1 and 65535"};
        }
        ports.serverPort = *serverPort;
    }
    const std::optional<int> localPort = ParseWholeNumber(fields.localPort);
    if (!InRange(localPort, 1, 65535)) {
        return Warning{"SIP local port must be a number between 1 and 65535"};
    }
    ports.localPort = *localPort;
    return ports;
}

// "5095" is returned unchanged.
std::string OfferedLocalPort(const std::string& nextPort) {
    return nextPort == "1" ? "5091" : nextPort;
}

std::optional<Warning> CheckAllowedExtension(const std::string& extension) {
    if (extension.empty()) {
        return Warning{"Please enter a SIP Extension"};
    }
    return std::nullopt;
}

// Checks only that the text is a number, with no range: "8443" gives 8443, "84a3" gives the
// warning.
Checked<int> CheckCallManagerPort(const std::string& port) {
    const std::optional<int> value = ParseWholeNumber(port);
    if (!value) {
        return Warning{"Invalid port number. Port should be a number value."};
    }
    return *value;
}

}  // namespace zentrana::console
