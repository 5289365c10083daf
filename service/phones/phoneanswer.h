#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zentrana {

// What became of one Execute command, judged from the phone's HTTP answer. A page keeps one per
// phone and command, so that an administrator sees why a phone stayed silent.
enum class PhoneOutcomeKind {
    Delivered,       // HTTP 200, CiscoIPPhoneResponse, every ResponseItem Status="0"
    Rejected,        // a ResponseItem with another status
    PhoneError,      // CiscoIPPhoneError Number="N"
    HttpAnswer,      // any other HTTP answer
    NoAnswer,        // written, nothing usable back in time
    Unreachable,     // connection refused or timed out
    RefusedAddress,  // an address that cannot be used
};

struct PhoneOutcome {
    PhoneOutcomeKind kind = PhoneOutcomeKind::NoAnswer;
    // The phone's error number, the HTTP status, or the status of a rejected item (-1 when that
    // status is no number).
    int code = 0;
    // Rejected: the item's Data; phone error: its meaning; unreachable: the connection error.
    std::string detail;
    // The answer as received (status line and body), on one line, cut at kAnswerTextLimit
    // characters.
    std::string answer;

    bool operator==(const PhoneOutcome&) const = default;
};

inline constexpr std::size_t kAnswerTextLimit = 200;

// The most of an answer that is read; a phone's answers are a few hundred bytes.
inline constexpr std::size_t kAnswerByteLimit = 64 * 1024;

// Classifies everything the phone sent back, which may be nothing or cut anywhere. Bytes that
// hold no HTTP status line count as no answer (their text is kept).
PhoneOutcome ClassifyPhoneAnswer(std::string_view bytes);

// True once the bytes hold a whole answer: headers and the body that Content-Length or the
// chunked encoding announces. An answer without either ends when the phone closes.
bool IsCompletePhoneAnswer(std::string_view bytes);

PhoneOutcome UnreachableOutcome(std::string error);
PhoneOutcome RefusedAddressOutcome();

// "delivered", "rejected", "phone error 4", "http 401", "no answer", "unreachable",
// "refused address".
std::string OutcomeText(const PhoneOutcome& outcome);

// What a CiscoIPPhoneError number means, for the administrator.
std::string PhoneErrorMeaning(int number);

}  // namespace zentrana
