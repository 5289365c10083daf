#pragma once

#include <string>
#include <vector>

#include "ctl/consoleclient.h"
#include "service/protocol/envelope.h"

namespace zentrana::test {

// An UPDATEAVAILABLEPHONES request as the console builds it: the group, a count element, then
// one element per phone name. The count is given as text so that a test can send a wrong one.
inline std::string MembersRequest(const std::string& group, const std::string& count,
                                  const std::vector<std::string>& names) {
    std::string request = BuildRequest("ZONEMANAGER", "UPDATEAVAILABLEPHONES", {group});
    request.erase(request.rfind("</QXAPPCLIENT>"));
    request += "<PLAYERS COUNT=\"" + count + "\"/>";
    for (const auto& name : names) {
        request += "<PLAYER Name=\"" + XmlEscapeAttribute(name) + "\"/>";
    }
    return request + "</QXAPPCLIENT>";
}

inline std::string MembersRequest(const std::string& group, const std::vector<std::string>& names) {
    return MembersRequest(group, std::to_string(names.size()), names);
}

}  // namespace zentrana::test
