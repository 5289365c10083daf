#include "bench/sockettables.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace zentrana::bench {

namespace {

// Columns of the tables tcp, tcp6, udp and udp6.
constexpr std::size_t kLocalAddress = 1;
constexpr std::size_t kState = 3;
constexpr std::size_t kInode = 9;
constexpr std::size_t kDrops = 12;
constexpr const char* kListening = "0A";

// The rows of one socket table, split into their columns, without the heading.
std::vector<std::vector<std::string>> SocketRows(const char* table) {
    std::ifstream file(table);
    std::string line;
    std::getline(file, line);
    std::vector<std::vector<std::string>> rows;
    while (std::getline(file, line)) {
        std::istringstream columns(line);
        auto& row = rows.emplace_back();
        for (std::string column; columns >> column;) {
            row.push_back(column);
        }
    }
    return rows;
}

// "0100007F:47AE" holds port 18350 after the colon, in hexadecimal.
bool OnPort(const std::string& localAddress, unsigned short port) {
    const auto colon = localAddress.rfind(':');
    return colon != std::string::npos &&
           std::strtoul(localAddress.c_str() + colon + 1, nullptr, 16) == port;
}

// The listening sockets on port as a process's file descriptors name them.
std::vector<std::string> ListeningSockets(unsigned short port) {
    std::vector<std::string> sockets;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        for (const auto& row : SocketRows(table)) {
            if (row.size() > kInode && OnPort(row[kLocalAddress], port) &&
                row[kState] == kListening) {
                sockets.push_back("socket:[" + row[kInode] + "]");
            }
        }
    }
    return sockets;
}

}  // namespace

bool ListensOn(pid_t pid, unsigned short port) {
    const auto sockets = ListeningSockets(port);
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && it != end; it.increment(error)) {
        std::error_code unreadable;
        const auto target = std::filesystem::read_symlink(it->path(), unreadable).string();
        if (!unreadable && std::find(sockets.begin(), sockets.end(), target) != sockets.end()) {
            return true;
        }
    }
    return false;
}

long long UdpDrops(unsigned short port) {
    long long drops = 0;
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        for (const auto& row : SocketRows(table)) {
            if (row.size() > kDrops && OnPort(row[kLocalAddress], port)) {
                drops += std::stoll(row[kDrops]);
            }
        }
    }
    return drops;
}

}  // namespace zentrana::bench
