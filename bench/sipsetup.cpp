#include "bench/sipsetup.h"

#include <fstream>
#include <stdexcept>
#include <thread>

namespace zentrana::bench {

namespace {

constexpr auto kReplyLimit = std::chrono::milliseconds(5000);
constexpr auto kListPause = std::chrono::milliseconds(200);

int CountOf(const std::string& text, const std::string& what) {
    int count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

void WriteSipServerSettings(const std::filesystem::path& home, unsigned short registrarPort) {
    std::ofstream(home / "zentrana.ini") << "[Main]\nEnableSIP=1\nSIPServerIP=127.0.0.1\n"
                                         << "SIPServerPort=" << registrarPort << "\n";
}

void AddLocalSipExtensions(ConsoleClient& console, const LocalExtensions& extensions) {
    for (int i = 0; i < extensions.count; ++i) {
        const std::string number = std::to_string(extensions.firstNumber + i);
        // Extension, password, on the default server, its address and port (unused then), the
        // agent's port, no paging group, no connect sound.
        const auto reply = console.Request(
            BuildRequest("DEVICEMANAGER", "ADDLOCALSIPEXTENSION",
                         {number, extensions.password, "True", "", "5060",
                          std::to_string(extensions.firstAgentPort + i), "", "False", ""}),
            kReplyLimit);
        if (!reply || IsErrorReply(*reply)) {
            throw std::runtime_error("extension " + number + " was not added");
        }
    }
}

bool WaitAllRegistered(ConsoleClient& console, int count,
                       std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto list = console.Request(
            BuildRequest("DEVICEMANAGER", "LISTLOCALSIPEXTENSIONS", {}), kReplyLimit);
        if (list && CountOf(*list, "STATUS=\"Registered\"") == count) {
            return true;
        }
        std::this_thread::sleep_for(kListPause);
    }
    return false;
}

}  // namespace zentrana::bench
