/*
 * Builds the answering side's dialog record from an INVITE and sorts later requests against it: a
 * request inside the dialog, a request of the INVITE's own transaction, or a request that claims
 * some dialog.
 */
#include "service/sip/sipdialog.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zentrana {

namespace {

std::string UpperCopy(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return upper;
}

// The method of a request: its request line, as the CSeq may be forged to differ.
std::string MethodOf(const TSIPResponse& request) {
    // The CSeq method is used only when the request line gave none.
    return UpperCopy(request.headers.method.empty() ? request.command : request.headers.method);
}

}  // namespace

SipDialog DialogOf(const TSIPResponse& invite, const std::string& localtag) {
    SipDialog dialog;
    dialog.callid = invite.callid;
    dialog.localtag = localtag;
    dialog.remotetag = invite.headers.fromtag;
    dialog.remotetarget = invite.headers.contacturi;
    dialog.routeset = invite.headers.recordroutes;
    dialog.remotefromline = invite.fromline;
    dialog.localtoline = invite.toline;
    // Both counters start at the INVITE's CSeq: one is the highest number the caller has used so
    // far, the other identifies the INVITE's transaction later.
    dialog.remotecseq = invite.cseq;
    dialog.invitecseq = invite.cseq;
    dialog.invitebranch = invite.headers.viabranch;
    return dialog;
}

bool NamesDialog(const SipDialog& dialog, const TSIPResponse& request) {
    // An empty Call-ID marks a dialog that was never made, so a request with an empty Call-ID and
    // empty tags cannot match it.
    return !dialog.callid.empty() && request.callid == dialog.callid &&
           request.headers.totag == dialog.localtag && request.headers.fromtag == dialog.remotetag;
}

bool BelongsToInviteOf(const SipDialog& dialog, const TSIPResponse& request) {
    // An empty stored branch never matches, so a request without a branch cannot pair with an
    // INVITE that had none.
    return !dialog.callid.empty() && request.callid == dialog.callid &&
           request.headers.fromtag == dialog.remotetag && request.cseq == dialog.invitecseq &&
           !dialog.invitebranch.empty() && request.headers.viabranch == dialog.invitebranch &&
           request.headers.totag.empty();
}

bool ClaimsDialog(const TSIPResponse& request) {
    static constexpr std::array<std::string_view, 6> kInDialogOnly = {"ACK",  "BYE",   "CANCEL",
                                                                      "INFO", "PRACK", "UPDATE"};
    // Any To tag is enough, whatever its value; the method is looked at only when the tag is
    // absent.
    if (!request.headers.totag.empty()) {
        return true;
    }
    const std::string method = MethodOf(request);
    return std::find(kInDialogOnly.begin(), kInDialogOnly.end(), method) != kInDialogOnly.end();
}

}  // namespace zentrana
