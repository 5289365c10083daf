#pragma once

#include <unistd.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ctl/consoleclient.h"
#include "tests/e2e/servicefixture.h"
#include "tests/support/fakephone.h"
#include "tests/support/membersrequest.h"

namespace zentrana::test {

inline constexpr int kPacketBytes = 160;  // 20 ms of µ-law at 8000 Hz

// A program found on PATH, or nothing when it is not installed.
inline std::optional<std::filesystem::path> FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const auto candidate = std::filesystem::path(folder) / name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// 16-bit mono PCM at 8000 Hz: a 440 Hz tone whose first sample is loud, so that the start of the
// audio is plain to see after the silence.
inline std::string ToneWav(double seconds) {
    const auto samples = static_cast<std::uint32_t>(seconds * 8000);
    std::string data;
    for (std::uint32_t i = 0; i < samples; ++i) {
        const auto value = static_cast<std::int16_t>(
            12000 * std::cos(2 * 3.14159265358979 * 440 * i / 8000.0) + 3000 * ((i / 7) % 3));
        data += static_cast<char>(value & 0xFF);
        data += static_cast<char>((value >> 8) & 0xFF);
    }
    const auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    const auto le16 = [](std::uint16_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    return "RIFF" + le32(36 + data.size()) + "WAVE" + "fmt " + le32(16) + le16(1) + le16(1) +
           le32(8000) + le32(16000) + le16(2) + le16(16) + "data" + le32(data.size()) + data;
}

// True when some socket of this machine is bound to the UDP port.
inline bool UdpPortBound(unsigned short port) {
    std::ifstream table("/proc/net/udp");
    std::string line;
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X ", port);
    while (std::getline(table, line)) {
        const auto local = line.find(':', line.find(':') + 1);
        if (local != std::string::npos && line.compare(local, 6, wanted) == 0) {
            return true;
        }
    }
    return false;
}

// A running service with fake phones on port 80 and the means to put them into paging groups and
// to read what they were told.
class PagingFixture : public ServiceFixture {
  protected:
    static constexpr unsigned short kPhonePort = 80;

    struct Phone {
        std::string name;
        std::string ip;
        std::string user;
        std::string password;
        int volume;
    };

    void AddGroup(const std::string& name, const std::string& group, unsigned short port,
                  int volume) {
        ASSERT_EQ(Ask(BuildRequest("DEVICEMANAGER", "ADDCISCOZONE",
                                   {name, group, std::to_string(port), "127.0.0.1", "1",
                                    std::to_string(volume)})),
                  Reply("DEVICEMANAGER", "ADDCISCOZONE", kStatusOkBody));
    }

    void AddPhones(const std::string& group, const std::vector<Phone>& phones) {
        std::vector<std::string> names;
        for (const auto& phone : phones) {
            ASSERT_EQ(Ask(BuildRequest(
                          "DEVICEMANAGER", "ADDCISCOPHONE",
                          {phone.name, "1" + phone.ip.substr(phone.ip.rfind('.') + 1), phone.ip,
                           phone.user, phone.password, std::to_string(phone.volume)})),
                      Reply("DEVICEMANAGER", "ADDCISCOPHONE", kStatusOkBody));
            names.push_back(phone.name);
        }
        ASSERT_EQ(Ask(MembersRequest(group, names)),
                  Reply("ZONEMANAGER", "UPDATEAVAILABLEPHONES", kStatusOkBody));
    }

    static std::string Start(const Phone& phone, int volume, const std::string& group,
                             unsigned short port) {
        return ExecuteRequest(
            phone, "RTPMRx:" + group + ":" + std::to_string(port) + ":" + std::to_string(volume));
    }
    static std::string Stop(const Phone& phone) { return ExecuteRequest(phone, "RTPMRx:Stop"); }

    // The request a phone expects, written out here rather than taken from the service's code.
    static std::string ExecuteRequest(const Phone& phone, const std::string& url) {
        const std::string body = "XML=<CiscoIPPhoneExecute><ExecuteItem Priority=\"0\" URL=\"" +
                                 url + "\"/></CiscoIPPhoneExecute>";
        // Base64 of "wexlortu:wexlortu" (the default) and of "alice:s3cret".
        const std::string credential =
            phone.user == "alice" ? "YWxpY2U6czNjcmV0" : "d2V4bG9ydHU6d2V4bG9ydHU=";
        return "POST /CGI/Execute HTTP/1.1\r\nHost: " + phone.ip + "\r\nAuthorization: Basic " +
               credential +
               "\r\nConnection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n"
               "Content-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    // A receiver of the group on the loopback interface, or nothing when this machine cannot
    // carry multicast there.
    static std::unique_ptr<MulticastReceiver> Receiver(const std::string& group,
                                                       unsigned short port) {
        try {
            return std::make_unique<MulticastReceiver>(group, port);
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    FakePhones phones{kPhonePort};
};

}  // namespace zentrana::test
