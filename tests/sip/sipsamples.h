#pragma once

// Values of a user agent and texts of SIP messages that the SIP tests, the fuzzer and the
// parser benchmark share.

#include <initializer_list>
#include <string>
#include <string_view>

#include "service/sip/siptexts.h"

namespace zentrana::test {

// An agent of extension 2000 on 10.0.0.20:5070 that registers with 10.0.0.5:5060.
inline const SipAgentAddress kSampleAgent{
    .extension = "2000",
    .server = "10.0.0.5",
    .serverport = 5060,
    .localip = "10.0.0.20",
    .localport = 5070,
    .rinstance = "A1B2C3D4",
};

inline RegisterIds SampleRegisterIds(int cseq) {
    return {
        .fromtag = "1F2E3D4C",
        .branch = "z9hG4bK-0A0B0C0D",
        .callid = "5A6B7C8D-1111-2222-3333-4444555566",
        .cseq = cseq,
    };
}

// Each line followed by CR LF.
inline std::string SipLines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace zentrana::test
