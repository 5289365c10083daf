#pragma once

#include <string>

namespace zentrana {

// RFC 2617 digest response without qop: MD5(HA1 ":" nonce ":" HA2) in lower-case hexadecimal,
// where HA1 = MD5(user ":" realm ":" password) and HA2 = MD5(method ":" uri), each over the
// text in Windows-1252.
std::string DigestResponse(const std::string& user, const std::string& realm,
                           const std::string& password, const std::string& nonce,
                           const std::string& method, const std::string& uri);

}  // namespace zentrana
