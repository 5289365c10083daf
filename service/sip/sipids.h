#pragma once

#include <string>

namespace zentrana {

// Identifiers of the SIP messages the service writes, from a cryptographic random source.

// 8 upper-case hexadecimal digits: From and To tags, the Contact rinstance.
std::string NewTag();
// "z9hG4bK-" + NewTag().
std::string NewBranch();
// 34 characters: the text of a new GUID without its braces, "8-4-4-4-12" hexadecimal groups in
// upper case, cut before its last two digits.
std::string NewCallID();
// 16 upper-case hexadecimal digits: the cnonce of a digest answer.
std::string NewCnonce();

}  // namespace zentrana
