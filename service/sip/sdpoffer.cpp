#include "service/sip/sdpoffer.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <utility>

namespace zentrana {

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kHoldAddress = "0.0.0.0";
constexpr int kFirstDynamicPayloadType = 96;
constexpr int kPayloadTypes = 128;

std::string_view TrimmedEnd(std::string_view text) {
    const std::size_t last = text.find_last_not_of(" \t\r");
    return last == npos ? std::string_view{} : text.substr(0, last + 1);
}

// The next word of `rest` (words are separated by blanks), which loses it.
std::string_view NextWord(std::string_view& rest) {
    const std::size_t begin = std::min(rest.find_first_not_of(kBlanks), rest.size());
    const std::size_t end = std::min(rest.find_first_of(kBlanks, begin), rest.size());
    const std::string_view word = rest.substr(begin, end - begin);
    rest.remove_prefix(end);
    return word;
}

// Decimal digits only (no sign, no blanks) whose value lies in [low, high].
std::optional<int> NumberIn(std::string_view text, int low, int high) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != npos) {
        return std::nullopt;
    }
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Four numbers from 0 to 255 of one to three digits each, joined by dots.
bool IsDottedIPv4(std::string_view address) {
    for (int octet = 0; octet < 4; ++octet) {
        const std::size_t dot = octet < 3 ? address.find('.') : address.size();
        if (dot == npos || dot > 3 || !NumberIn(address.substr(0, dot), 0, 255)) {
            return false;
        }
        address.remove_prefix(std::min(dot + 1, address.size()));
    }
    return true;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        return lower(x) == lower(y);
    });
}

// A "c=" line: the address it names, or why it cannot be used.
struct Connection {
    std::string_view address;
    std::string_view refusal;
};

// "IN IP4 10.0.0.31" and nothing more: a TTL after the address ("/127") would name a multicast
// group, which the agent does not join.
Connection ReadConnection(std::string_view value) {
    const std::string_view network = NextWord(value);
    const std::string_view type = NextWord(value);
    const std::string_view address = NextWord(value);
    if (type == "IP6") {
        return {.address = {}, .refusal = "IPv6 connection address"};
    }
    if (network != "IN" || type != "IP4" || !IsDottedIPv4(address) || !NextWord(value).empty()) {
        return {.address = {}, .refusal = "connection address is not IN IP4 a.b.c.d"};
    }
    return {.address = address, .refusal = {}};
}

// What a level (the session, or one media stream) says about the stream.
struct Level {
    std::optional<Connection> connection;
    std::optional<SdpDirection> direction;
};

struct MediaSection {
    // The "m=" line's value: "audio 24580 RTP/AVP 0 101".
    std::string_view description;
    Level level;
    // Payload types that an rtpmap of this stream gives to telephone-event/8000.
    std::bitset<kPayloadTypes> telephoneEvents;
};

// "101 telephone-event/8000": a dynamic payload type of telephone events at 8 kHz (one channel
// may be written out).
std::optional<int> TelephoneEventOfRtpmap(std::string_view map) {
    const std::optional<int> type =
        NumberIn(NextWord(map), kFirstDynamicPayloadType, kPayloadTypes - 1);
    const std::string_view encoding = NextWord(map);
    if (!type || !(EqualsIgnoringCase(encoding, "telephone-event/8000") ||
                   EqualsIgnoringCase(encoding, "telephone-event/8000/1"))) {
        return std::nullopt;
    }
    return type;
}

// Only the first connection and the first direction of a level count.
void ReadLevelLine(char type, std::string_view value, Level& level) {
    if (type == 'c' && !level.connection) {
        level.connection = ReadConnection(value);
    } else if (type == 'a' && !level.direction) {
        level.direction = DirectionOfAttribute(value);
    }
}

void ReadMediaLine(char type, std::string_view value, MediaSection& media) {
    ReadLevelLine(type, value, media.level);
    constexpr std::string_view kRtpmap = "rtpmap:";
    if (type == 'a' && value.substr(0, kRtpmap.size()) == kRtpmap) {
        if (const std::optional<int> event = TelephoneEventOfRtpmap(value.substr(kRtpmap.size()))) {
            media.telephoneEvents.set(static_cast<std::size_t>(*event));
        }
    }
}

// "24580" or "24580/2", port 0 included (it switches the stream off, RFC 3264 section 6);
// nothing when either number is malformed.
std::optional<int> PortOf(std::string_view word) {
    const std::size_t slash = word.find('/');
    if (slash != npos && !NumberIn(word.substr(slash + 1), 1, 65535)) {
        return std::nullopt;
    }
    return NumberIn(word.substr(0, slash), 0, 65535);
}

// Whether the formats hold PCMU, and the first of them that carries telephone events.
struct Formats {
    bool pcmu = false;
    int telephoneEvent = -1;
};

Formats FormatsOf(std::string_view list, const std::bitset<kPayloadTypes>& telephoneEvents) {
    Formats formats;
    for (std::string_view word = NextWord(list); !word.empty(); word = NextWord(list)) {
        const std::optional<int> type = NumberIn(word, 0, kPayloadTypes - 1);
        formats.pcmu = formats.pcmu || type == 0;
        if (type && formats.telephoneEvent < 0 && telephoneEvents.test(*type)) {
            formats.telephoneEvent = *type;
        }
    }
    return formats;
}

SdpDirection DirectionOf(const Level& media, const Level& session, std::string_view address) {
    if (address == kHoldAddress) {
        return SdpDirection::Inactive;
    }
    return media.direction.value_or(session.direction.value_or(SdpDirection::SendRecv));
}

SdpReading Refused(std::string_view reason) {
    return {.offer = std::nullopt, .reason = std::string(reason)};
}

// The offer of an audio stream, or why the stream cannot be taken.
SdpReading ReadAudioStream(const MediaSection& media, const Level& session) {
    std::string_view rest = media.description;
    NextWord(rest);  // "audio"
    const std::optional<int> port = PortOf(NextWord(rest));
    if (!port) {
        return Refused("audio port is not a number from 1 to 65535");
    }
    if (*port == 0) {
        return Refused("audio stream switched off (port 0)");
    }
    const std::string_view transport = NextWord(rest);
    if (transport != "RTP/AVP" && transport != "RTP/AVPF") {
        return Refused("audio transport is not RTP/AVP");
    }
    const Formats formats = FormatsOf(rest, media.telephoneEvents);
    if (!formats.pcmu) {
        return Refused("no PCMU among the audio formats");
    }
    const std::optional<Connection>& connection =
        media.level.connection ? media.level.connection : session.connection;
    if (!connection) {
        return Refused("no connection address");
    }
    if (!connection->refusal.empty()) {
        return Refused(connection->refusal);
    }
    const std::string address(connection->address);
    return {.offer =
                SdpOffer{
                    .address = address,
                    .port = *port,
                    .direction = DirectionOf(media.level, session, address),
                    .telephoneEvent = formats.telephoneEvent,
                },
            .reason = {}};
}

bool IsAudio(const MediaSection& media) {
    std::string_view rest = media.description;
    return NextWord(rest) == "audio";
}

// Reads the body line by line and keeps the first audio stream that can be taken, else the
// reason of the first one that cannot.
class OfferReader {
  public:
    void Read(std::string_view line) {
        if (found_.offer || line.size() < 2 || line[1] != '=') {
            return;
        }
        const char type = line[0];
        const std::string_view value = line.substr(2);
        if (type == 'm') {
            Conclude();
            media_ = MediaSection{.description = value, .level = {}, .telephoneEvents = {}};
        } else if (media_) {
            ReadMediaLine(type, value, *media_);
        } else {
            ReadLevelLine(type, value, session_);
        }
    }

    SdpReading Finish() {
        Conclude();
        if (!found_.offer && found_.reason.empty()) {
            found_.reason = "no audio stream";
        }
        return std::move(found_);
    }

  private:
    void Conclude() {
        if (found_.offer || !media_ || !IsAudio(*media_)) {
            return;
        }
        SdpReading reading = ReadAudioStream(*media_, session_);
        if (reading.offer || found_.reason.empty()) {
            found_ = std::move(reading);
        }
    }

    Level session_;
    std::optional<MediaSection> media_;
    SdpReading found_;
};

}  // namespace

SdpReading ReadSdpOffer(std::string_view body) {
    if (body.find_first_not_of(" \t\r\n") == npos) {
        return Refused("no SDP body");
    }
    OfferReader reader;
    while (!body.empty()) {
        const std::size_t end = std::min(body.find('\n'), body.size());
        reader.Read(TrimmedEnd(body.substr(0, end)));
        body.remove_prefix(std::min(end + 1, body.size()));
    }
    return reader.Finish();
}

}  // namespace zentrana
