/*
 * Makes the random identifiers SIP needs (tags, branches, Call-IDs and client nonces), each from
 * 16 fresh bytes of the OpenSSL generator written as upper-case hex. When the generator fails,
 * std::runtime_error is thrown and no identifier is returned.
 */
#include "service/sip/sipids.h"

#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace zentrana {

namespace {

using Guid = std::array<unsigned char, 16>;

Guid NewGuid() {
    Guid guid{};
    if (RAND_bytes(guid.data(), static_cast<int>(guid.size())) != 1) {
        throw std::runtime_error("the random generator failed");
    }
    return guid;
}

std::string UpperHex(const unsigned char* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
std::string GuidText(const Guid& guid) {
    return UpperHex(&guid[0], 4) + "-" + UpperHex(&guid[4], 2) + "-" + UpperHex(&guid[6], 2) + "-" +
           UpperHex(&guid[8], 2) + "-" + UpperHex(&guid[10], 6);
}

}  // namespace

std::string NewTag() {
    const Guid guid = NewGuid();
    // 4 bytes give 8 hex digits.
    return UpperHex(&guid[0], 4);
}

std::string NewBranch() {
    // The z9hG4bK prefix is the RFC 3261 magic cookie marking the branch as unique per
    // transaction.
    return "z9hG4bK-" + NewTag();
}

std::string NewCallID() {
    // The GUID text is 36 characters; the first 34 drop its last two hex digits.
    return GuidText(NewGuid()).substr(0, 34);
}

std::string NewCnonce() {
    const Guid guid = NewGuid();
    // 8 bytes give 16 hex digits.
    return UpperHex(guid.data(), 8);
}

}  // namespace zentrana
