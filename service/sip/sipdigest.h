#pragma once

#include <string>
#include <string_view>

namespace zentrana {

// RFC 2617 digest response without qop: MD5(HA1 ":" nonce ":" HA2) in lower-case hexadecimal,
// where HA1 = MD5(user ":" realm ":" password) and HA2 = MD5(method ":" uri), each over the
// text in Windows-1252.
std::string DigestResponse(const std::string& user, const std::string& realm,
                           const std::string& password, const std::string& nonce,
                           const std::string& method, const std::string& uri);

// What a client adds to a qop=auth answer: nc, its count of requests with the nonce as 8
// hexadecimal digits, and cnonce, a nonce of its own.
struct DigestAuthQop {
    std::string nc;
    std::string cnonce;
};

// RFC 2617 and RFC 7616 (MD5) digest response with qop=auth:
// MD5(HA1 ":" nonce ":" nc ":" cnonce ":auth:" HA2), HA1 and HA2 as above.
std::string DigestResponse(const std::string& user, const std::string& realm,
                           const std::string& password, const std::string& nonce,
                           const std::string& method, const std::string& uri,
                           const DigestAuthQop& qop);

// The nc value of the count-th request with one nonce: 1 -> "00000001", 26 -> "0000001a".
std::string NonceCountText(unsigned count);

// Whether a challenge's qop list ("auth,auth-int") offers auth, in any letter case.
bool OffersQopAuth(std::string_view offered);

// Whether a challenge's algorithm is the MD5 this agent computes; a challenge naming none
// means MD5.
bool IsMd5Algorithm(std::string_view algorithm);

}  // namespace zentrana
