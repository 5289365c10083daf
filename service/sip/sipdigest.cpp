/*
 * Computes SIP digest answers with MD5 through OpenSSL and reads the qop and algorithm values of a
 * challenge. Every hash input is converted from UTF-8 to Windows-1252 first, so a non-ASCII
 * password is hashed in its single-byte form.
 */
#include "service/sip/sipdigest.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "service/protocol/codepage.h"

namespace zentrana {

namespace {

std::string Md5Hex(const std::string& text) {
    const std::string bytes = Utf8ToWin1252(text);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 1 on success; any other result becomes an exception instead of an empty
    // or partial hash.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 is not available");
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    // Each byte becomes two lower-case digits, high half first: 0x3A gives "3a", and MD5's 16
    // bytes give 32 characters.
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0F];
    }
    return hex;
}

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // Only spaces and tabs are stripped; an all-blank text gives an empty view.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The second argument must already be lower case, because only the first one is folded.
        if (std::tolower(static_cast<unsigned char>(text[i])) != lower[i]) {
            return false;
        }
    }
    return true;
}

std::string HA1(const std::string& user, const std::string& realm, const std::string& password) {
    return Md5Hex(user + ":" + realm + ":" + password);
}

std::string HA2(const std::string& method, const std::string& uri) {
    return Md5Hex(method + ":" + uri);
}

}  // namespace

std::string DigestResponse(const std::string& user, const std::string& realm,
                           const std::string& password, const std::string& nonce,
                           const std::string& method, const std::string& uri) {
    return Md5Hex(HA1(user, realm, password) + ":" + nonce + ":" + HA2(method, uri));
}

std::string DigestResponse(const std::string& user, const std::string& realm,
                           const std::string& password, const std::string& nonce,
                           const std::string& method, const std::string& uri,
                           const DigestAuthQop& qop) {
    return Md5Hex(HA1(user, realm, password) + ":" + nonce + ":" + qop.nc + ":" + qop.cnonce +
                  ":auth:" + HA2(method, uri));
}

std::string NonceCountText(unsigned count) {
    char text[9];
    // %08x pads to eight lower-case digits, and the buffer holds them plus the terminator.
    std::snprintf(text, sizeof text, "%08x", count);
    return text;
}

bool OffersQopAuth(std::string_view offered) {
    // Walks the comma list one item at a time. "auth-int, AUTH" fails on its first item and
    // matches on its second after trimming, while "auth-int" alone never matches, because the
    // whole item must equal auth.
    while (!offered.empty()) {
        const std::size_t comma = offered.find(',');
        if (EqualsIgnoringCase(Trimmed(offered.substr(0, comma)), "auth")) {
            return true;
        }
        offered = comma == std::string_view::npos ? std::string_view{} : offered.substr(comma + 1);
    }
    return false;
}

bool IsMd5Algorithm(std::string_view algorithm) {
    const std::string_view name = Trimmed(algorithm);
    // A blank or missing algorithm counts as MD5, and "MD5-sess" does not.
    return name.empty() || EqualsIgnoringCase(name, "md5");
}

}  // namespace zentrana
