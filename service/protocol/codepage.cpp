#include "service/protocol/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>

namespace zentrana {

namespace {

// One converter per thread and direction: iconv descriptors carry state and are not shared.
class Converter {
  public:
    Converter(const char* to, const char* from) : handle_(::iconv_open(to, from)) {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " +
                                     to);
        }
    }
    ~Converter() { ::iconv_close(handle_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as it can into out; returns the iconv error (0 when all input was used).
    int Convert(const char*& in, std::size_t& inLeft, std::string& out) {
        ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        char buffer[4096];
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            char* inPtr = const_cast<char*>(in);
            const std::size_t rc = ::iconv(handle_, &inPtr, &inLeft, &outPtr, &outLeft);
            in = inPtr;
            out.append(buffer, sizeof buffer - outLeft);
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
                return errno;
            }
        }
        return 0;
    }

  private:
    iconv_t handle_;
};

std::size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

// Windows-1252 leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D undefined; Windows maps them to the C1
// control characters of the same value, and so do we, so that every byte a console sends comes
// back as it was.
bool IsUndefinedWin1252Byte(unsigned char byte) {
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// The byte of U+0081, U+008D, U+008F, U+0090 or U+009D when the text starts with one of them.
std::optional<char> UndefinedWin1252ByteAt(const char* in, std::size_t left) {
    if (left < 2 || static_cast<unsigned char>(in[0]) != 0xC2) {
        return std::nullopt;
    }
    const auto byte = static_cast<unsigned char>(in[1]);
    if (!IsUndefinedWin1252Byte(byte)) {
        return std::nullopt;
    }
    return static_cast<char>(byte);
}

void AppendControlCharacter(unsigned char byte, std::string& out) {
    out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
    out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
}

}  // namespace

std::string Win1252ToUtf8(std::string_view bytes) {
    thread_local Converter converter("UTF-8", "WINDOWS-1252");
    std::string out;
    out.reserve(bytes.size());
    const char* in = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        if (converter.Convert(in, left, out) != 0 && left > 0) {
            AppendControlCharacter(static_cast<unsigned char>(*in), out);
            ++in;
            --left;
        }
    }
    return out;
}

std::string Utf8ToWin1252(std::string_view text) {
    thread_local Converter converter("WINDOWS-1252", "UTF-8");
    std::string out;
    out.reserve(text.size());
    const char* in = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        if (converter.Convert(in, left, out) != 0 && left > 0) {
            const auto undefined = UndefinedWin1252ByteAt(in, left);
            const std::size_t skip =
                undefined ? 2 : std::min(left, Utf8SequenceLength(static_cast<unsigned char>(*in)));
            out.push_back(undefined ? *undefined : '?');
            in += skip;
            left -= skip;
        }
    }
    return out;
}

}  // namespace zentrana
