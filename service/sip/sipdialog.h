#pragma once

#include <string>
#include <vector>

#include "service/sip/sipmessage.h"

namespace zentrana {

// One call the agent answered, as RFC 3261 section 12 keeps it on the answering side: what
// names it (Call-ID and both tags), where requests inside it go (the caller's Contact and the
// route set the proxies asked for) and the INVITE that made it, so that a CANCEL or a
// retransmission of that INVITE can be recognised.
struct SipDialog {
    std::string callid;
    // Our To tag and the caller's From tag.
    std::string localtag;
    std::string remotetag;
    // The caller's Contact URI, the Request-URI of our requests inside the dialog.
    std::string remotetarget;
    // Record-Route entries of the INVITE in order, each as written.
    std::vector<std::string> routeset;
    // The From and To lines of the INVITE: our requests swap them and add our tag to To.
    std::string remotefromline;
    std::string localtoline;
    // CSeq of our next request in the dialog, and the highest CSeq the caller has used.
    int localcseq = 1;
    int remotecseq = 0;
    // The INVITE transaction that made the dialog: its CSeq number and top Via branch.
    int invitecseq = 0;
    std::string invitebranch;
};

// The dialog that an INVITE outside any dialog opens, with our new tag.
SipDialog DialogOf(const TSIPResponse& invite, const std::string& localtag);

// A request within the dialog: same Call-ID, its To tag ours and its From tag the caller's.
bool NamesDialog(const SipDialog& dialog, const TSIPResponse& request);

// A CANCEL or a retransmitted INVITE of the dialog's own INVITE transaction (RFC 3261 9.2 and
// 17.2.3): same Call-ID, From tag, CSeq number and top Via branch, and no To tag of ours yet.
bool BelongsToInviteOf(const SipDialog& dialog, const TSIPResponse& request);

// A request that claims to be inside a dialog (its To carries a tag), or that only makes sense
// inside one (ACK, BYE, CANCEL, INFO, PRACK, UPDATE).
bool ClaimsDialog(const TSIPResponse& request);

}  // namespace zentrana
