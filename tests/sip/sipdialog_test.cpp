/*
 * Tests the dialog that an INVITE creates and the checks made against it. These cover which
 * requests name the dialog and which belong to its INVITE transaction. They also cover which
 * methods claim a dialog without a To tag, where replies are sent, and how a DTMF relay body is
 * read. Request holds the fields of the caller's in-dialog BYE. Each case overrides a few of them
 * with designated initializers, and Parsed renders the result as SIP text with a fixed Contact and
 * Record-Route.
 */
#include "service/sip/sipdialog.h"

#include <gtest/gtest.h>

#include <string>

#include "service/sip/dtmfrelay.h"
#include "service/sip/siprouting.h"

namespace zentrana {
namespace {

// Defaults describe the caller's BYE within the dialog built by AnsweredDialog: the same Call-ID,
// our To tag OURS, the caller's From tag, and CSeq 2.
struct Request {
    std::string method = "BYE";
    std::string callid = "call-1";
    std::string fromtag = "caller";
    std::string totag = "OURS";
    int cseq = 2;
    std::string branch = "z9hG4bK-bye";
    std::string via = "SIP/2.0/UDP 10.0.0.5:5060";
};

// An empty totag leaves out the ;tag parameter, and the CSeq method always repeats the request
// method.
TSIPResponse Parsed(const Request& r) {
    const std::string text =
        r.method + " sip:2000@10.0.0.20 SIP/2.0\r\nVia: " + r.via + ";branch=" + r.branch +
        "\r\nFrom: <sip:1001@10.0.0.5>;tag=" + r.fromtag + "\r\nTo: <sip:2000@10.0.0.20>" +
        (r.totag.empty() ? "" : ";tag=" + r.totag) + "\r\nCall-ID: " + r.callid +
        "\r\nCSeq: " + std::to_string(r.cseq) + " " + r.method +
        "\r\nContact: <sip:1001@10.0.0.31:5062>\r\nRecord-Route: "
        "<sip:10.0.0.9;lr>\r\nContent-Length: 0\r\n\r\n";
    return ParseSIPMessage(text);
}

// The INVITE arrives without a To tag. OURS is the local tag passed in as if we had answered, and
// CSeq 1 and the invite branch are what CANCEL cases must match.
SipDialog AnsweredDialog() {
    Request invite;
    invite.method = "INVITE";
    invite.totag.clear();
    invite.cseq = 1;
    invite.branch = "z9hG4bK-invite";
    return DialogOf(Parsed(invite), "OURS");
}

TEST(SipDialog, KeepsWhatTheInviteSays) {
    const SipDialog dialog = AnsweredDialog();
    EXPECT_EQ(dialog.callid, "call-1");
    EXPECT_EQ(dialog.localtag, "OURS");
    EXPECT_EQ(dialog.remotetag, "caller");
    // The remote target comes from the Contact header, not from the From URI.
    EXPECT_EQ(dialog.remotetarget, "sip:1001@10.0.0.31:5062");
    ASSERT_EQ(dialog.routeset.size(), 1u);
    EXPECT_EQ(NextHopOf(dialog).host, "10.0.0.9");
}

TEST(SipDialog, RequestsActOnlyOnTheDialogTheyName) {
    const struct {
        const char* what;
        Request request;
        bool names;
        bool invitetransaction;
    } cases[] = {
        {"the caller's BYE", {}, true, false},
        {"BYE of another call", {.callid = "call-2"}, false, false},
        {"BYE with a guessed To tag", {.totag = "OURT"}, false, false},
        {"BYE without a To tag", {.totag = ""}, false, false},
        {"BYE from a stranger's From tag", {.fromtag = "stranger"}, false, false},
        {"CANCEL of the INVITE",
         {.method = "CANCEL", .totag = "", .cseq = 1, .branch = "z9hG4bK-invite"},
         false,
         true},
        {"CANCEL with another branch",
         {.method = "CANCEL", .totag = "", .cseq = 1, .branch = "z9hG4bK-other"},
         false,
         false},
        {"CANCEL of another CSeq",
         {.method = "CANCEL", .totag = "", .cseq = 5, .branch = "z9hG4bK-invite"},
         false,
         false},
        {"the INVITE again",
         {.method = "INVITE", .totag = "", .cseq = 1, .branch = "z9hG4bK-invite"},
         false,
         true},
    };
    // A CANCEL or a repeated INVITE carries no To tag, so it does not name the dialog. It joins
    // the INVITE transaction only with the same branch and CSeq 1.
    const SipDialog dialog = AnsweredDialog();
    for (const auto& c : cases) {
        const TSIPResponse request = Parsed(c.request);
        EXPECT_EQ(NamesDialog(dialog, request), c.names) << c.what;
        EXPECT_EQ(BelongsToInviteOf(dialog, request), c.invitetransaction) << c.what;
    }
    // Empty identifiers on both sides must not count as a match.
    EXPECT_FALSE(NamesDialog(SipDialog{}, Parsed({.callid = "", .fromtag = "", .totag = ""})));
}

// Any request with a To tag claims a dialog. Without one, only BYE, ACK, CANCEL and INFO claim it
// here, while INVITE, OPTIONS and NOTIFY do not.
TEST(ClaimsDialog, ByToTagOrByAMethodThatOnlyLivesInADialog) {
    const struct {
        Request request;
        bool claims;
    } cases[] = {
        {{.method = "INVITE", .totag = ""}, false},  {{.method = "INVITE", .totag = "x"}, true},
        {{.method = "OPTIONS", .totag = ""}, false}, {{.method = "BYE", .totag = ""}, true},
        {{.method = "ACK", .totag = ""}, true},      {{.method = "CANCEL", .totag = ""}, true},
        {{.method = "INFO", .totag = ""}, true},     {{.method = "NOTIFY", .totag = ""}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClaimsDialog(Parsed(c.request)), c.claims) << c.request.method;
    }
}

// The reply always goes to the packet's source address. The port comes from the Via: sent-by port,
// 5060 when it is absent, the source port for a bare rport, or the rport value when one is given.
TEST(ReplyDestination, AnswersTheSourceAtThePortItsViaAsksFor) {
    const asio::ip::udp::endpoint source(asio::ip::make_address_v4("10.0.0.7"), 40000);
    const struct {
        std::string via;
        int port;
    } cases[] = {
        {"SIP/2.0/UDP 10.0.0.5:5060", 5060},
        {"SIP/2.0/UDP 10.0.0.5", 5060},
        {"SIP/2.0/UDP 10.0.0.5:5070;rport", 40000},
        {"SIP/2.0/UDP 10.0.0.5:5070;rport=5090", 5090},
        // A forged sent-by names another host: the answer still goes to the source.
        {"SIP/2.0/UDP 192.0.2.1:5080", 5080},
    };
    for (const auto& c : cases) {
        const auto destination = ReplyDestination(Parsed({.via = c.via}), source);
        EXPECT_EQ(destination.address().to_string(), "10.0.0.7") << c.via;
        EXPECT_EQ(destination.port(), c.port) << c.via;
    }
}

// Reads the Signal line from anywhere in the body. The name is matched case-insensitively and
// spaces are trimmed. 10 maps to '*', 11 to '#' and 'd' to 'D'; 12, an empty value or no Signal
// line gives nullopt.
TEST(DtmfRelayKey, ReadsTheSignalLine) {
    const struct {
        std::string body;
        std::optional<char> key;
    } cases[] = {
        {"Signal=5\r\nDuration=160\r\n", '5'},
        {"Signal= #\r\nDuration=160", '#'},
        {"signal=*\n", '*'},
        {"Duration=100\r\nSignal=11\r\n", '#'},
        {"Signal=10", '*'},
        {"Signal=d", 'D'},
        {"Signal=12", std::nullopt},
        {"Signal=", std::nullopt},
        {"Duration=160", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DtmfRelayKey(c.body), c.key) << c.body;
    }
}

}  // namespace
}  // namespace zentrana
