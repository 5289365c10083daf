#include "service/commands/mainfunctions.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <pugixml.hpp>

#include "service/host/qxlogging.h"
#include "service/host/settings.h"
#include "service/protocol/envelope.h"

namespace zentrana {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

const char* WordBoolean(bool value) {
    return value ? "True" : "False";
}
const char* NumberBoolean(bool value) {
    return value ? "-1" : "0";
}

// A decimal number without trailing zeros: 1 -> "1", 2.5 -> "2.5".
std::string ShortDecimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

}  // namespace

bool ReadBooleanText(std::string_view text) {
    if (EqualsIgnoringCase(text, "true")) {
        return true;
    }
    if (EqualsIgnoringCase(text, "false")) {
        return false;
    }
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        throw RequestError("a value is not a valid boolean value (True, False or a number)");
    }
    return number != 0;
}

void ProcessMainCommand(const QxRequest& request, std::string& replyBody) {
    replyBody.clear();
    const std::string command = request.CommandName();
    if (command == "GETCONFIGSETTINGS") {
        GetConfigSettings(replyBody);
    } else if (command == "PINGSERVER") {
        PingServer(replyBody);
    } else if (command == "SETOPTIONS") {
        SetOptions(request, replyBody);
    }
}

void GetConfigSettings(std::string& replyBody) {
    WriteLog("MainFunctions: Getting configuration from server");
    pugi::xml_document document;
    pugi::xml_node reply = document.append_child("RESPONSE").append_child("REPLY");
    const auto add = [&reply](const char* name, const std::string& value) {
        reply.append_attribute(name) = value.c_str();
    };
    add("OSTATUS", "O");
    add("REGVERSION", ShortDecimal(SettingsVersion));
    add("AUTOSTART", WordBoolean(AutoStart));
    add("ENABLELOGGING", WordBoolean(EnableLogging));
    add("EXTENDEDLOGGING", WordBoolean(ExtendedLogging));
    add("CONFIGLOCATION", std::to_string(ConfigLocation));
    add("ENABLESIP", NumberBoolean(EnableSIP));
    add("SIPSERVERIP", SIPServerIP);
    add("SIPSERVERPORT", std::to_string(SIPServerPort));
    add("SIPDELAY", std::to_string(SIPDelay));
    add("SIPPOSTDELAY", std::to_string(SIPPOSTDELAY));
    add("SIPPACKETSIZE", std::to_string(SIPPACKETSIZE));
    add("SIPDOMAIN", SIPDomain);
    add("AUTHENTICATIONMODE", std::to_string(AuthenticationMode));
    add("AUTHENTICATIONPORT", std::to_string(AuthenticationPort));
    add("CISCOAXLIP", CiscoAXLIP);
    add("CISCOAXLPORT", std::to_string(CiscoAXLPort));
    add("CISCOAXLUSER", CiscoAXLUser);
    add("CISCOAXLPASSWORD", CiscoAXLPassword);
    add("SIPALLOWALLEXT", NumberBoolean(SIPAllowAllExt));
    replyBody = ResponseContent(document);
}

void PingServer(std::string& replyBody) {
    replyBody = kStatusOk;
}

void SetOptions(const QxRequest& request, std::string& replyBody) {
    // Both are read before either is applied: a refused request changes nothing.
    const bool enableLogging = ReadBooleanText(request.Parameter(0));
    const bool extendedLogging = ReadBooleanText(request.Parameter(1));
    EnableLogging = enableLogging;
    ExtendedLogging = extendedLogging;
    SaveSettings();
    replyBody = kStatusOk;
}

}  // namespace zentrana
