// Messages per second that the SIP parser reads: a call manager's INVITE with its SDP offer, and
// the same INVITE padded with header lines, which shows whether the cost grows with the length
// of the message alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "service/host/qxlogging.h"
#include "service/sip/sipmessage.h"
#include "tests/sip/sipsamples.h"

namespace {

std::string Lines(std::initializer_list<std::string_view> lines) {
    return zentrana::test::SipLines(lines);
}

const std::string kOffer = Lines({
    "v=0",
    "o=CiscoSystemsCCM-SIP 2000 1 IN IP4 10.0.0.5",
    "s=SIP Call",
    "c=IN IP4 10.0.0.31",
    "b=TIAS:64000",
    "b=AS:64",
    "t=0 0",
    "m=audio 24580 RTP/AVP 0 101",
    "b=TIAS:64000",
    "a=ptime:20",
    "a=rtpmap:0 PCMU/8000",
    "a=rtpmap:101 telephone-event/8000",
    "a=fmtp:101 0-15",
});

// `padding` extra header lines of 64 characters each go before the Content-Type.
std::string CucmInvite(int padding) {
    std::string text = Lines({
        "INVITE sip:2000@10.0.0.20:5070 SIP/2.0",
        "Via: SIP/2.0/UDP 10.0.0.5:5060;branch=z9hG4bK1a2b3c4d5e6f",
        "From: \"Front Desk\" <sip:1001@10.0.0.5>;tag=98765~abcd-1234-5678",
        "To: <sip:2000@10.0.0.20>",
        "Date: Sun, 13 Dec 2026 20:00:00 GMT",
        "Call-ID: 5f3e2a00-1dd11b2c-3e4f-505000a@10.0.0.5",
        "Supported: timer,resource-priority,replaces",
        "Min-SE:  1800",
        "User-Agent: Cisco-CUCM12.5",
        "Allow: INVITE, OPTIONS, INFO, BYE, CANCEL, ACK, PRACK, UPDATE, REFER, SUBSCRIBE, NOTIFY",
        "CSeq: 101 INVITE",
        "Expires: 180",
        "Allow-Events: presence, kpml",
        "Supported: X-cisco-srtp-fallback,X-cisco-original-called",
        "Call-Info: <sip:10.0.0.5:5060>;method=\"NOTIFY;Event=telephone-event;Duration=500\"",
        "Cisco-Guid: 1597975040-0000065536-0000000001-0167772165",
        "Session-Expires:  1800",
        "P-Asserted-Identity: \"Front Desk\" <sip:1001@10.0.0.5>",
        "Remote-Party-ID: \"Front Desk\" <sip:1001@10.0.0.5>;party=calling;screen=yes",
        "Contact: <sip:1001@10.0.0.5:5060;transport=udp>;+u.sip!devicename.ccm.cisco.com",
        "Record-Route: <sip:10.0.0.5;lr>",
        "Max-Forwards: 70",
    });
    for (int i = 0; i < padding; ++i) {
        text += "X-Padding: " + std::string(51, 'p') + "\r\n";
    }
    text += Lines(
        {"Content-Type: application/sdp", "Content-Length: " + std::to_string(kOffer.size())});
    return text + "\r\n" + kOffer;
}

void ParseOne(benchmark::State& state, const std::string& message) {
    for (auto _ : state) {
        zentrana::TSIPResponse parsed = zentrana::ParseSIPMessage(message);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(message.size()));
}

void BM_ParseCucmInvite(benchmark::State& state) {
    ParseOne(state, CucmInvite(0));
}
BENCHMARK(BM_ParseCucmInvite);

// The same bytes per second at every length mean a cost linear in the length.
void BM_ParsePaddedInvite(benchmark::State& state) {
    ParseOne(state, CucmInvite(static_cast<int>(state.range(0))));
    state.counters["message_bytes"] = static_cast<double>(CucmInvite(state.range(0)).size());
}
BENCHMARK(BM_ParsePaddedInvite)->RangeMultiplier(8)->Range(8, 4096);

}  // namespace

int main(int argc, char** argv) {
    // The parser logs only an rport, which these messages lack; no log line is written.
    zentrana::SetLogOptions({.enabled = false, .extended = false});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
