#include "service/sip/siplocalip.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <array>
#include <memory>

namespace zentrana {

namespace {

constexpr std::size_t kHostNameLength = 128;

struct AddrInfoFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

}  // namespace

std::string GetLocalIP() {
    std::array<char, kHostNameLength> hostname{};
    if (gethostname(hostname.data(), hostname.size() - 1) != 0) {
        return {};
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostname.data(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return {};
    }
    const std::unique_ptr<addrinfo, AddrInfoFree> list(found);
    const auto* address = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    std::array<char, INET_ADDRSTRLEN> text{};
    if (inet_ntop(AF_INET, &address->sin_addr, text.data(), text.size()) == nullptr) {
        return {};
    }
    return text.data();
}

}  // namespace zentrana
