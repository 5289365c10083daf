/*
 * Builds and reads the refusal welcome, and words the message shown for it. RefusedWelcome writes
 * the frame and RefusedAccount reads it back, so the two must agree on the QXSERVER/VERSION layout
 * and on AUTHORIZED="FALSE".
 */
#include "service/protocol/consolerefusal.h"

#include <pugixml.hpp>

#include "service/protocol/envelope.h"

namespace zentrana {

std::string RefusedWelcome(std::string_view account) {
    return "<QXSERVER><QXOBJECT NAME=\"WELCOME\"></QXOBJECT><QXCOMMAND "
           "NAME=\"WELCOME\"></QXCOMMAND>"
           "<VERSION NUMBER=\"3.0\" ID=\"QXTRL\" AUTHORIZED=\"FALSE\" ACCOUNT=\"" +
           XmlEscapeAttribute(account) + "\"></VERSION></QXSERVER>";
}

std::optional<std::string> RefusedAccount(std::string_view welcome) {
    pugi::xml_document document;
    if (!document.load_buffer(welcome.data(), welcome.size(), pugi::parse_default,
                              pugi::encoding_utf8)) {
        return std::nullopt;
    }
    const pugi::xml_node version = document.child("QXSERVER").child("VERSION");
    // A missing VERSION element or AUTHORIZED attribute reads as an empty value, so a welcome
    // without them counts as letting the console in, just as AUTHORIZED="TRUE" does.
    if (std::string_view(version.attribute("AUTHORIZED").value()) != "FALSE") {
        return std::nullopt;
    }
    return std::string(version.attribute("ACCOUNT").value());
}

std::string RefusalMessage(std::string_view account) {
    const std::string who = account.empty() ? std::string("This account") : std::string(account);
    return who +
           " is not allowed to manage Zentrana. Ask an administrator to add this account to the "
           "group zentrana.";
}

}  // namespace zentrana
