#pragma once

#include <string>
#include <string_view>

namespace zentrana {

// Console connections carry Windows-1252; both programs work in UTF-8 inside.

// Every byte maps to a character; the five bytes that Windows-1252 leaves undefined become the
// control characters of the same value, as Windows itself converts them.
std::string Win1252ToUtf8(std::string_view bytes);
// Characters outside Windows-1252 (and malformed UTF-8) become "?".
std::string Utf8ToWin1252(std::string_view text);

}  // namespace zentrana
