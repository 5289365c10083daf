/*
 * Runs the pre-flight check of one paging group, named by the first parameter. The group and its
 * member phones are read in one database step, and a missing group or a failed read ends the
 * command with that reply. Otherwise the findings are gathered in a fixed order: the group's
 * values checked against the local interfaces, then the authentication server settings, then a
 * probe of each member phone. Each finding becomes one CHECK element.
 */
#include "service/commands/checkzonecommand.h"

#include <vector>

#include "service/commands/commandreplies.h"
#include "service/commands/replybuilder.h"
#include "service/phones/preflight.h"
#include "service/protocol/envelope.h"
#include "service/storage/pagegroup.h"

namespace zentrana {

namespace {

constexpr int kGroupNotFoundCode = -3001;
constexpr const char* kGroupNotFound = "WARNING: Cisco group not found";

std::vector<PreflightPhone> PhonesToCheck(const std::vector<PagePhone>& members,
                                          const Settings& settings) {
    // Each member is checked with a credential built from its own user and password and the
    // configured phone user and password.
    const PhoneCredential fallback{settings.ciscoPhoneUser, settings.ciscoPhonePassword};
    std::vector<PreflightPhone> phones;
    phones.reserve(members.size());
    for (const auto& member : members) {
        phones.push_back(
            {member.phonename, member.phoneip,
             EffectivePhoneCredential(member.phoneuser, member.phonepassword, fallback)});
    }
    return phones;
}

std::string ReplyOf(const std::vector<PreflightFinding>& findings) {
    ReplyBuilder reply;
    for (const auto& finding : findings) {
        reply.AddElement(
            "CHECK",
            {{"LEVEL", finding.level}, {"SUBJECT", finding.subject}, {"TEXT", finding.text}});
    }
    return reply.Body();
}

}  // namespace

void CheckCiscoZone(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                    const SettingsStore& settings) {
    const std::string zonename = request.Parameter(0);
    std::optional<PageGroup> group;
    std::vector<PagePhone> members;
    replyBody = ReplyOfDatabaseWork(ReadFailure("Cisco zone"), [&] {
        PageGroupQuery query(db);
        group = query.FindGroup(zonename);
        if (!group) {
            return StatusError(kGroupNotFoundCode, kGroupNotFound);
        }
        members = query.Phones(group->ciscozoneid);
        return std::string();
    });
    // Both tests are needed: an error thrown after FindGroup succeeded leaves the group set but
    // the reply holding the failure, while a success leaves the reply empty.
    if (!group || !replyBody.empty()) {
        return;
    }
    const Settings current = settings.Current();
    const std::vector<PreflightPhone> phones = PhonesToCheck(members, current);
    std::vector<PreflightFinding> findings = CheckGroupValues(*group, phones, LocalInterfaces());
    findings.push_back(
        CheckAuthenticationServer(current.authenticationMode, current.authenticationPort));
    for (auto& finding : ProbePhones(phones, {})) {
        findings.push_back(std::move(finding));
    }
    replyBody = ReplyOf(findings);
}

}  // namespace zentrana
