// The bytes of a console connection, taken through what the server does with them: frames, the
// code page, request reading, the reply a handler builds as the console reads it back, and the
// masking of the log lines that quote a request.
#include <cstddef>
#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "service/protocol/codepage.h"
#include "service/protocol/envelope.h"
#include "service/protocol/framing.h"
#include "service/protocol/logmasking.h"
#include "service/protocol/qxrequest.h"
#include "tests/fuzz/fuzzcheck.h"

namespace zentrana::fuzz {

namespace {

constexpr std::size_t kHeaderBytes = 4;

// ---- code page ---------------------------------------------------------------------------

// The five bytes that Windows-1252 leaves undefined.
bool IsUndefinedWin1252(unsigned char byte) {
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

// Every defined byte comes back from UTF-8 as it was; an undefined one may come back as "?".
void CheckCodePageRoundTrip(std::string_view bytes, const std::string& utf8) {
    const std::string back = Utf8ToWin1252(utf8);
    Check(back.size() == bytes.size(), "Windows-1252 to UTF-8 and back changes the length");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        Check(back[i] == bytes[i] || (IsUndefinedWin1252(byte) && back[i] == '?'),
              "Windows-1252 to UTF-8 and back changes a byte");
    }
}

// Each character, malformed ones included, takes at least one byte and gives exactly one.
void CheckUtf8Conversion(std::string_view text) {
    Check(Utf8ToWin1252(text).size() <= text.size(),
          "UTF-8 to Windows-1252 gives more bytes than it was given");
}

// A text after the trip to the console: Windows-1252 on the wire, and attribute white space
// read as spaces by any XML parser.
std::string AsConsoleReads(const std::string& text) {
    std::string read = Win1252ToUtf8(Utf8ToWin1252(text));
    for (char& c : read) {
        if (c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return read;
}

// ---- masking of the log lines -----------------------------------------------------------

// Elements whose values name the object and the command; the log keeps them.
bool IsNamingElement(std::string_view name) {
    return name == "QXOBJECT" || name == "QXOBJECTCOUNT" || name == "QXCOMMAND";
}

std::size_t Occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Without references and without the white space that the parser turns into spaces, the text of
// every attribute value in the request is the value itself.
bool ValuesAreVerbatim(std::string_view text) {
    return text.find_first_of("&\t\r\n") == std::string_view::npos;
}

// A value that can neither be part of the mask nor run into it.
bool IsDistinctFromMask(std::string_view value) {
    return !value.empty() && value.find_first_of("*\"'") == std::string_view::npos;
}

pugi::xml_node NextInDocumentOrder(pugi::xml_node node) {
    if (node.first_child()) {
        return node.first_child();
    }
    while (node && !node.next_sibling()) {
        node = node.parent();
    }
    return node ? node.next_sibling() : pugi::xml_node();
}

// Parameters come by position, so any attribute value may be a password: a value that appears
// once in a request, outside the object and command names, is not in the log line. (A longer
// text is cut for the log, and the note of the cut may hold any short value.)
void CheckValuesMasked(const std::string& text) {
    const std::string masked = WithoutPasswords(text);
    pugi::xml_document document;
    if (text.size() > kLoggedRequestLimit || !ValuesAreVerbatim(text) ||
        !document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)) {
        return;
    }
    for (pugi::xml_node node = document.first_child(); node; node = NextInDocumentOrder(node)) {
        if (IsNamingElement(node.name())) {
            continue;
        }
        for (const pugi::xml_attribute& attribute : node.attributes()) {
            const std::string_view value = attribute.value();
            if (IsDistinctFromMask(value) && Occurrences(text, value) == 1) {
                Check(masked.find(value) == std::string::npos,
                      "an attribute value is left in the log line");
            }
        }
    }
}

// ---- requests and replies ----------------------------------------------------------------

void CheckPositionalReads(const QxRequest& request) {
    const std::size_t count = request.ChildCount();
    for (std::size_t n = 0; n < count; ++n) {
        Check(request.Child(n).type() == pugi::node_element,
              "a child read by position is no element");
    }
    bool refused = false;
    try {
        request.Child(count);
    } catch (const RequestError&) {
        refused = true;
    }
    Check(refused, "a child past the last one reads without an error");
}

// What a handler leaves for the reply: an error that quotes the first parameter, so that text
// of the request goes back in the body as well as in the envelope.
std::string ReplyBody(const QxRequest& request) {
    if (request.ChildCount() > 2) {
        return StatusError(-2009, request.Parameter(0));
    }
    return std::string(kStatusOk);
}

// The reply frame, read the way the console reads it, names the request's object and command
// and carries the quoted parameter unchanged.
void CheckReplyReadable(const QxRequest& request) {
    const std::string object = request.ObjectName();
    const std::string command = request.CommandName();
    const std::string frame =
        EncodeFrame(Utf8ToWin1252(BuildReply(object, command, ReplyBody(request))));
    const std::int32_t length =
        DecodeFrameLength(reinterpret_cast<const unsigned char*>(frame.data()));
    Check(length >= 0 && static_cast<std::size_t>(length) == frame.size() - kHeaderBytes,
          "the reply frame's length prefix is wrong");
    try {
        const QxRequest answer(Win1252ToUtf8(std::string_view(frame).substr(kHeaderBytes)));
        Check(answer.RootName() == "QXAPPSERVER", "the reply has another root");
        Check(answer.ObjectName() == AsConsoleReads(object), "the reply names another object");
        Check(answer.CommandName() == AsConsoleReads(command), "the reply names another command");
        if (request.ChildCount() > 2) {
            Check(answer.Attribute(2, 2) == AsConsoleReads(request.Parameter(0)),
                  "the reply quotes another text");
        }
    } catch (const RequestError& error) {
        Fail(std::string("the console cannot read the reply: ") + error.what());
    }
}

void HandleRequest(std::string_view bytes) {
    const std::string text = Win1252ToUtf8(bytes);
    CheckCodePageRoundTrip(bytes, text);
    CheckValuesMasked(text);
    try {
        const QxRequest request(text);
        if (!request.IsClientRequest()) {
            return;
        }
        CheckPositionalReads(request);
        CheckReplyReadable(request);
    } catch (const RequestError&) {
        // The server logs the masked text of a request it cannot read; masking was checked.
    }
}

void CheckLengthAcceptance(std::int32_t length) {
    Check(!IsAcceptableFrameLength(length) || (length >= 0 && length <= kMaxFrameLength),
          "a negative or oversized frame length is accepted");
}

void CheckFrameEncoding(std::string_view header, std::string_view payload) {
    Check(EncodeFrame(payload).compare(0, kHeaderBytes, header) == 0,
          "a frame does not encode to the length prefix it came with");
}

}  // namespace

}  // namespace zentrana::fuzz

// The input is what a console sends: frames one after the other.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zentrana;
    using namespace zentrana::fuzz;
    std::string_view stream = AsText(data, size);
    CheckUtf8Conversion(stream);
    while (stream.size() >= kHeaderBytes) {
        const std::string_view header = stream.substr(0, kHeaderBytes);
        const std::int32_t length =
            DecodeFrameLength(reinterpret_cast<const unsigned char*>(header.data()));
        CheckLengthAcceptance(length);
        stream.remove_prefix(kHeaderBytes);
        if (!IsAcceptableFrameLength(length) || stream.size() < static_cast<std::size_t>(length)) {
            break;  // the server closes the connection, or waits for the rest of the frame
        }
        const std::string_view payload = stream.substr(0, static_cast<std::size_t>(length));
        CheckFrameEncoding(header, payload);
        HandleRequest(payload);
        stream.remove_prefix(payload.size());
    }
    return 0;
}
