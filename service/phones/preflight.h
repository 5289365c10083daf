#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "service/phones/executerequest.h"
#include "service/storage/pagegroup.h"

namespace zentrana {

// A check of a paging group before anyone pages it: what would keep its phones from playing a
// page. Nothing that a phone acts on is sent.

// One finding: "ok", "warning" or "error", what it is about (the group or a phone), and a plain
// sentence.
struct PreflightFinding {
    std::string level;
    std::string subject;
    std::string text;

    bool operator==(const PreflightFinding&) const = default;
};

// An IPv4 address of this machine.
struct LocalInterface {
    std::string name;
    std::uint32_t address = 0;  // host byte order
    std::uint32_t netmask = 0;
    bool up = false;
    bool multicast = false;
};

// The IPv4 interfaces of this machine.
std::vector<LocalInterface> LocalInterfaces();

struct PreflightPhone {
    std::string name;
    std::string address;
    // The credential the phone would be sent (its own or the default one).
    PhoneCredential credential;
};

// The group's own values: a multicast address, an even port the phones accept, an interface of
// this machine that multicast can leave by, and a TTL that reaches every phone.
std::vector<PreflightFinding> CheckGroupValues(const PageGroup& group,
                                               const std::vector<PreflightPhone>& phones,
                                               const std::vector<LocalInterface>& interfaces);

// The phones' authentication URL: with mode 0 the service answers it itself on port (0: 8104),
// and a phone whose URL gets no AUTHORIZED refuses every page.
PreflightFinding CheckAuthenticationServer(int mode, int port);

struct PhoneProbeOptions {
    int phonePort = kPhoneExecutePort;
    std::chrono::milliseconds timeout{1000};
};

// Every phone at once: its address resolves, its port 80 accepts within the timeout, "GET /"
// gets an HTTP answer (Web Access on), and a credential will be sent. The probes run on the
// loop of the phone commands, as a page's commands do. One finding per phone, in the order
// given; returns when every phone is done (a phone still under way after its three time-outs
// and a margin is reported as not checked).
std::vector<PreflightFinding> ProbePhones(const std::vector<PreflightPhone>& phones,
                                          const PhoneProbeOptions& options);

}  // namespace zentrana
