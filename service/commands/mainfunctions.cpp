/*
 * Runs the MAIN command object and provides the boolean text reading that other parameter readers
 * share. GetConfigSettings builds a RESPONSE/REPLY element whose first attribute is OSTATUS. It
 * then adds one attribute for each settings key with a reply name, in reply position order.
 * SetOptions reads both logging flags, saves them through SettingsStore::Update, and hands the
 * saved values to the log.
 */
#include "service/commands/mainfunctions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <pugixml.hpp>
#include <vector>

#include "service/host/overloaded.h"
#include "service/host/qxlogging.h"
#include "service/host/settingstable.h"
#include "service/protocol/envelope.h"

namespace zentrana {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The length check comes first so that std::equal never reads past b. The cast to unsigned
    // char keeps std::tolower away from negative char values, which it does not accept.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The Number form answers true as "-1" and false as "0"; the other form answers "True" or "False".
std::string BooleanReply(bool value, BooleanText form) {
    if (form == BooleanText::Number) {
        return value ? "-1" : "0";
    }
    return value ? "True" : "False";
}

// Each key holds a pointer to a Settings member, and std::visit chooses the formatting by that
// member's type. An UnusedInt key still gets its attribute, but with an empty value.
std::string ReplyValue(const SettingKey& key, const Settings& settings) {
    return std::visit(Overloaded{
                          [&](bool Settings::*member) {
                              return BooleanReply(settings.*member, key.reply.booleanText);
                          },
                          [&](int Settings::*member) { return std::to_string(settings.*member); },
                          [&](double Settings::*member) { return DecimalText(settings.*member); },
                          [&](std::string Settings::*member) { return settings.*member; },
                          [](UnusedInt) { return std::string(); },
                      },
                      key.member);
}

// The keys that the reply shows, in the order it shows them.
std::vector<const SettingKey*> SortedReplyKeys() {
    std::vector<const SettingKey*> keys;
    for (const SettingKey& key : SettingKeys()) {
        if (key.reply.name != nullptr) {
            keys.push_back(&key);
        }
    }
    std::sort(keys.begin(), keys.end(), [](const SettingKey* a, const SettingKey* b) {
        return a->reply.position < b->reply.position;
    });
    return keys;
}

// The table never changes, so the order is worked out once rather than for every request.
const std::vector<const SettingKey*>& ReplyKeys() {
    // Built once on first use; C++ makes the initialisation of a function-local static safe when
    // several threads call this at once.
    static const std::vector<const SettingKey*> keys = SortedReplyKeys();
    return keys;
}

}  // namespace

bool ReadBooleanText(std::string_view text) {
    // Any letter case is accepted ("TRUE", "tRuE"). Otherwise the whole text must be an integer:
    // "-1" and "2" give true, "0" gives false, and "", " 1", "1.0" or a number beyond long long
    // throw.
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

TMainFunctions::TMainFunctions(SettingsStore& settings)
    : commands_{
          "MAIN",
          {
              {"GETCONFIGSETTINGS",
               [&settings](const QxRequest&, std::string& replyBody, TThreadDB&) {
                   GetConfigSettings(settings.Current(), replyBody);
               }},
              {"PINGSERVER",
               [](const QxRequest&, std::string& replyBody, TThreadDB&) { PingServer(replyBody); }},
              {"SETOPTIONS", [&settings](const QxRequest& request, std::string& replyBody,
                                         TThreadDB&) { SetOptions(request, replyBody, settings); }},
          }} {}

void TMainFunctions::ProcessMainCommand(const QxRequest& request, std::string& replyBody,
                                        TThreadDB& db) const {
    replyBody.clear();
    commands_.Run(request.CommandName(), request, replyBody, db);
}

void GetConfigSettings(const Settings& settings, std::string& replyBody) {
    WriteLog("MainFunctions: Getting configuration from server");
    pugi::xml_document document;
    // The settings are written as attributes of a single REPLY element under RESPONSE.
    pugi::xml_node reply = document.append_child("RESPONSE").append_child("REPLY");
    const auto add = [&reply](const char* name, const std::string& value) {
        reply.append_attribute(name) = value.c_str();
    };
    add("OSTATUS", "O");
    for (const SettingKey* key : ReplyKeys()) {
        add(key->reply.name, ReplyValue(*key, settings));
    }
    replyBody = ResponseContent(document);
}

void PingServer(std::string& replyBody) {
    replyBody = kStatusOk;
}

void SetOptions(const QxRequest& request, std::string& replyBody, SettingsStore& settings) {
    // Both are read before either is applied: a refused request changes nothing.
    const bool enableLogging = ReadBooleanText(request.Parameter(0));
    const bool extendedLogging = ReadBooleanText(request.Parameter(1));
    // Update returns the settings as saved, and it is those values, not the parsed ones, that are
    // passed to the log.
    const Settings now = settings.Update([&](Settings& changed) {
        changed.enableLogging = enableLogging;
        changed.extendedLogging = extendedLogging;
    });
    SetLogOptions({now.enableLogging, now.extendedLogging});
    replyBody = kStatusOk;
}

}  // namespace zentrana
