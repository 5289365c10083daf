/*
 * Takes the caller's extension out of a From line and tests it against the allowed extensions,
 * both in upper case, so letter case never decides a match.
 */
#include "service/sip/sipcaller.h"

#include <algorithm>
#include <cctype>

namespace zentrana {

namespace {

std::string Upper(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

}  // namespace

std::string CallerOf(std::string_view fromline) {
    const std::string upper = Upper(fromline);
    const std::size_t scheme = upper.find("SIP:");
    if (scheme == std::string::npos) {
        return {};
    }
    // Skips the four letters of "SIP:"; for "<sip:Ab12@pbx>" the user part runs up to the "@" and
    // comes back as "AB12".
    const std::size_t start = scheme + 4;
    const std::size_t at = upper.find('@', start);
    if (at == std::string::npos) {
        return {};
    }
    return upper.substr(start, at - start);
}

bool IsAllowedCaller(std::string_view caller, const std::vector<std::string>& allowed,
                     bool allowall) {
    if (allowall) {
        return true;
    }
    // Upper-cased once here, while each allowed entry is upper-cased at its own comparison.
    const std::string wanted = Upper(caller);
    return std::any_of(allowed.begin(), allowed.end(),
                       [&](const std::string& extension) { return Upper(extension) == wanted; });
}

}  // namespace zentrana
