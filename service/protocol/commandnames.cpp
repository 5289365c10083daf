/*
 * Holds the fixed table of command objects and their command names, and answers lookups against
 * it. Each object's names sit in a constexpr array, and kObjects pairs each object name with a
 * span over that array. Every query goes through Find, a linear scan with exact, case-sensitive
 * comparison. UndispatchedReason uses the same table to list the known names when a lookup fails.
 */
#include "service/protocol/commandnames.h"

#include <algorithm>
#include <array>

namespace zentrana {

namespace {

constexpr std::array<std::string_view, 3> kMain = {"GETCONFIGSETTINGS", "PINGSERVER", "SETOPTIONS"};

// The declared size must equal the count of names (42 here): a larger size would leave empty
// entries that an empty command would match and that the reason text would list.
constexpr std::array<std::string_view, 42> kDeviceManager = {
    "ADDADPAGINGEXTENSION",
    "ADDALLOWEDSIPEXTENSION",
    "ADDCISCOCM",
    "ADDCISCOPHONE",
    "ADDCISCOZONE",
    "ADDLOCALSIPEXTENSION",
    "AUTHSERVERSETOPTIONS",
    "AXLSETOPTIONS",
    "CHECKCISCOZONE",
    "DELETEALLOWEDSIPEXTENSION",
    "DELETELOCALSIPEXTENSION",
    "EDITADPAGINGEXTENSION",
    "EDITALLOWEDSIPEXTENSION",
    "EDITCISCOCM",
    "EDITCISCOPHONE",
    "EDITCISCOZONE",
    "EDITLOCALSIPEXTENSION",
    "GETCISCOCM",
    "GETCISCOPHONE",
    "GETCISCOZONE",
    "GETLOCALSIPEXTENSION",
    "GETNEXTAVAILABLELOCALSIPPORT",
    "GETPAGE",
    "LISTADPAGINGEXTENSIONS",
    "LISTALLOWEDSIPEXTENSIONS",
    "LISTAXLPHONES",
    "LISTCISCOCMS",
    "LISTCISCOPHONES",
    "LISTCISCOZONES",
    "LISTLOCALSIPEXTENSIONS",
    "LISTPAGES",
    "REMOVEADPAGINGEXTENSION",
    "REMOVECISCOCM",
    "REMOVECISCOPHONE",
    "REMOVECISCOZONE",
    "SELECTAXLPHONES",
    "SETADOPTIONS",
    "SETSIPADVANCEDSETTINGS",
    "SIPSETOPTIONS",
    "TESTCISCOZONE",
    "TESTCISCOZONESTOP",
    "UPDATESIPADVANCEDSETTINGS",
};

constexpr std::array<std::string_view, 7> kZoneManager = {
    "ADDZONE",   "GETZONE",    "LISTAVAILABLEPHONES",   "LISTCISCOGROUPS",
    "LISTZONES", "RENAMEZONE", "UPDATEAVAILABLEPHONES",
};

// The spans refer to the arrays above, which have static storage, so the table stays valid for the
// life of the program; the order here is the order in which UndispatchedReason lists the objects.
constexpr std::array<CommandObjectNames, 3> kObjects = {{
    {"MAIN", kMain},
    {"DEVICEMANAGER", kDeviceManager},
    {"ZONEMANAGER", kZoneManager},
}};

const CommandObjectNames* Find(std::string_view object) {
    const auto found = std::find_if(kObjects.begin(), kObjects.end(),
                                    [&](const auto& names) { return names.object == object; });
    return found == kObjects.end() ? nullptr : &*found;
}

// Joins with ", " and no trailing separator; an empty span gives an empty text.
std::string Listed(std::span<const std::string_view> names) {
    std::string text;
    for (const std::string_view name : names) {
        text += text.empty() ? "" : ", ";
        text += name;
    }
    return text;
}

}  // namespace

std::span<const CommandObjectNames> DispatchedCommands() {
    return kObjects;
}

bool IsDispatchedObject(std::string_view object) {
    return Find(object) != nullptr;
}

bool IsDispatchedCommand(std::string_view object, std::string_view command) {
    const CommandObjectNames* names = Find(object);
    return names != nullptr && std::find(names->commands.begin(), names->commands.end(), command) !=
                                   names->commands.end();
}

std::string UndispatchedReason(std::string_view object, std::string_view command) {
    const CommandObjectNames* names = Find(object);
    if (names == nullptr) {
        // The object names gathered into an array sized from kObjects at compile time, so that
        // Listed can take them as a span.
        std::array<std::string_view, kObjects.size()> objects{};
        std::transform(kObjects.begin(), kObjects.end(), objects.begin(),
                       [](const auto& listed) { return listed.object; });
        return "the service has no command object " + std::string(object) + " (it has " +
               Listed(objects) + ")";
    }
    // Example: ("MAIN", "PING") yields "MAIN has no command PING (it has GETCONFIGSETTINGS,
    // PINGSERVER, SETOPTIONS)".
    if (!IsDispatchedCommand(object, command)) {
        return std::string(object) + " has no command " + std::string(command) + " (it has " +
               Listed(names->commands) + ")";
    }
    return {};
}

}  // namespace zentrana
