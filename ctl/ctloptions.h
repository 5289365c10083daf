#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace zentrana {

// A value sent under a name of its own, after the positional ones.
struct NamedValue {
    std::string name;
    std::string value;
};

struct CtlOptions {
    std::string host = "127.0.0.1";
    unsigned short port = 18350;
    std::chrono::milliseconds timeout{10000};
    bool raw = false;     // the request comes from standard input
    bool watch = false;   // print notifications as they arrive
    long watchCount = 0;  // with watch: stop after this many (0: never)
    bool json = false;    // print replies and notifications as JSON
    bool help = false;
    std::vector<std::string> words;  // OBJECT COMMAND VALUE...
    std::vector<NamedValue> named;   // --param NAME=VALUE, in the order given
    std::string error;
};

CtlOptions ParseCtlOptions(const std::vector<std::string>& arguments);
std::string CtlUsage();

// Exit statuses.
inline constexpr int kCtlOk = 0;
inline constexpr int kCtlErrorStatus = 1;
inline constexpr int kCtlUsage = 2;
inline constexpr int kCtlNoReply = 3;
// The command line names an object or command that the service does not dispatch.
inline constexpr int kCtlUnknownCommand = 4;
// The service does not let this account manage it.
inline constexpr int kCtlAccountRefused = 5;

}  // namespace zentrana
