/*
 * Case-insensitive ASCII comparison of SQL names, either of whole strings or as a substring.
 */
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace zentrana {

// SQL names (columns, parameters) compare without regard to ASCII case.
inline bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    // Sizes are compared first, so std::equal never reads past the end of b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

inline bool ContainsIgnoringCase(const std::string& text, const std::string& part) {
    // An empty part matches any non-empty text, but for an empty text search returns end and the
    // answer is false.
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](unsigned char x, unsigned char y) {
                           return std::tolower(x) == std::tolower(y);
                       }) != text.end();
}

}  // namespace zentrana
