/*
 * Builds the command texts that the console's dialogs send to the service. Each command names an
 * object, DEVICEMANAGER or ZONEMANAGER, and a command name; parameters travel as attributes of a
 * PARAMETERS element under the document's root. Commands without parameters come from a fixed
 * string, the others are built with pugixml from NewCommandXml and turned into text by
 * CommandText. Attribute names, including their letter case, differ from command to command and
 * are sent exactly as written here.
 */
#include "console/dialogs/dialogcommands.h"

#include <initializer_list>
#include <utility>

#include "console/client/commandxml.h"

namespace zentrana::console {
namespace {

// The two objects the service's commands are addressed to.
constexpr const char* kDeviceManager = "DEVICEMANAGER";
constexpr const char* kZoneManager = "ZONEMANAGER";

using Attributes = std::initializer_list<std::pair<const char*, std::string>>;

// A command without parameters, in the fixed form the windows send.
std::string FixedCommand(const std::string& object, const std::string& command) {
    // Joins the strings without XML escaping; only the constant object names and literal command
    // names reach it here. ListAxlPhonesCommand, for example, gives <QXAPPCLIENT><QXOBJECT
    // NAME="DEVICEMANAGER"></QXOBJECT><QXCOMMAND NAME="LISTAXLPHONES"></QXCOMMAND></QXAPPCLIENT>.
    return "<QXAPPCLIENT><QXOBJECT NAME=\"" + object + "\"></QXOBJECT><QXCOMMAND NAME=\"" +
           command + "\"></QXCOMMAND></QXAPPCLIENT>";
}

// Adds the attributes in list order; pugixml escapes the values when the document is written out.
// A repeated name would produce two attributes, since append_attribute does not look for an
// existing one.
void AddAttributes(pugi::xml_node element, Attributes attributes) {
    for (const auto& [name, value] : attributes) {
        element.append_attribute(name).set_value(value.c_str());
    }
}

pugi::xml_document CommandWithParameters(const char* object, const char* command,
                                         Attributes parameters) {
    pugi::xml_document doc = NewCommandXml(object, command);
    // PARAMETERS becomes a child of the root element that NewCommandXml created, after whatever
    // that element already holds.
    AddAttributes(doc.document_element().append_child("PARAMETERS"), parameters);
    return doc;
}

std::string Command(const char* object, const char* command, Attributes parameters) {
    return CommandText(CommandWithParameters(object, command, parameters));
}

// Booleans go out as the words "True" and "False", capitalised, not as 1 and 0.
std::string TrueFalse(bool value) {
    return value ? "True" : "False";
}

}  // namespace

std::string GetPhoneCommand(const std::string& name) {
    return Command(kDeviceManager, "GETCISCOPHONE", {{"NAME", name}});
}

// The volume goes out as a decimal number, so kZoneVolume goes out as "-1".
std::string AddPhoneCommand(const PhoneValues& phone) {
    return Command(kDeviceManager, "ADDCISCOPHONE",
                   {{"NAME", phone.name},
                    {"EXTENSION", phone.extension},
                    {"IPADDRESS", phone.address},
                    {"USERNAME", phone.user},
                    {"PASSWORD", phone.password},
                    {"VOLUME", std::to_string(phone.volume)}});
}

// OLDNAME identifies the stored phone, so a rename sends the old name here and the new one in
// NEWNAME; both are the same when the name was not changed.
std::string EditPhoneCommand(const std::string& oldName, const PhoneValues& phone) {
    return Command(kDeviceManager, "EDITCISCOPHONE",
                   {{"OLDNAME", oldName},
                    {"NEWNAME", phone.name},
                    {"EXTENSION", phone.extension},
                    {"IPADDRESS", phone.address},
                    {"USERNAME", phone.user},
                    {"PASSWORD", phone.password},
                    {"VOLUME", std::to_string(phone.volume)}});
}

std::string GetZoneCommand(const std::string& name) {
    return Command(kDeviceManager, "GETCISCOZONE", {{"NAME", name}});
}

// The port goes out as the text the user typed, while TTL and volume are converted from numbers.
std::string AddZoneCommand(const ZoneValues& zone) {
    return Command(kDeviceManager, "ADDCISCOZONE",
                   {{"NAME", zone.name},
                    {"MULTICASTADDRESS", zone.address},
                    {"MULTICASTPORT", zone.port},
                    {"INTERFACE", zone.interfaceAddress},
                    {"TTL", std::to_string(zone.ttl)},
                    {"VOLUME", std::to_string(zone.volume)}});
}

// Groups use OLDZONENAME and NEWZONENAME where phones use OLDNAME and NEWNAME.
std::string EditZoneCommand(const std::string& oldName, const ZoneValues& zone) {
    return Command(kDeviceManager, "EDITCISCOZONE",
                   {{"OLDZONENAME", oldName},
                    {"NEWZONENAME", zone.name},
                    {"MULTICASTADDRESS", zone.address},
                    {"MULTICASTPORT", zone.port},
                    {"INTERFACE", zone.interfaceAddress},
                    {"TTL", std::to_string(zone.ttl)},
                    {"VOLUME", std::to_string(zone.volume)}});
}

// Group membership commands go to ZONEMANAGER, unlike the group's own settings, which go to
// DEVICEMANAGER.
std::string ListAvailablePhonesCommand(const std::string& zoneName) {
    return Command(kZoneManager, "LISTAVAILABLEPHONES", {{"ZONENAME", zoneName}});
}

// PARAMETERS, PLAYERS and the PLAYER elements are all siblings under the root. Two members give
// COUNT="2" followed by two PLAYER elements; an empty list gives COUNT="0" and no PLAYER, and is
// still sent.
std::string UpdateAvailablePhonesCommand(const std::string& zoneName,
                                         const std::vector<std::string>& members) {
    pugi::xml_document doc =
        CommandWithParameters(kZoneManager, "UPDATEAVAILABLEPHONES", {{"ZONENAME", zoneName}});
    pugi::xml_node root = doc.document_element();
    AddAttributes(root.append_child("PLAYERS"), {{"COUNT", std::to_string(members.size())}});
    for (const std::string& member : members) {
        // The service reads the name by position; "Name" is the letter case it was always sent in.
        AddAttributes(root.append_child("PLAYER"), {{"Name", member}});
    }
    return CommandText(doc);
}

std::string ListCiscoGroupsCommand() {
    return FixedCommand(kZoneManager, "LISTCISCOGROUPS");
}

std::string ListAxlPhonesCommand() {
    return FixedCommand(kDeviceManager, "LISTAXLPHONES");
}

// PHONECOUNT sits in PARAMETERS and each phone is a ZONE element after it; the phones' selected
// flag is not sent, since every phone passed here is a ticked one.
std::string SelectAxlPhonesCommand(const std::vector<AxlPhone>& ticked) {
    pugi::xml_document doc = CommandWithParameters(kDeviceManager, "SELECTAXLPHONES",
                                                   {{"PHONECOUNT", std::to_string(ticked.size())}});
    pugi::xml_node root = doc.document_element();
    for (const AxlPhone& phone : ticked) {
        AddAttributes(root.append_child("ZONE"), {{"NAME", phone.name},
                                                  {"DESCRIPTION", phone.description},
                                                  {"IPADDRESS", phone.address}});
    }
    return CommandText(doc);
}

std::string ListCallManagersCommand() {
    return FixedCommand(kDeviceManager, "LISTCISCOCMS");
}

// Fetches a call manager by its AXL address, sent as CISCOAXLIP.
std::string GetCallManagerCommand(const std::string& address) {
    return Command(kDeviceManager, "GETCISCOCM", {{"CISCOAXLIP", address}});
}

std::string AddCallManagerCommand(const CallManagerValues& callManager) {
    return Command(kDeviceManager, "ADDCISCOCM",
                   {{"CISCOAXLIP", callManager.address},
                    {"CISCOAXLPORT", std::to_string(callManager.port)},
                    {"CISCOAXLUSERNAME", callManager.user},
                    {"CISCOAXLPASSWORD", callManager.password}});
}

// Identifies the call manager by its numeric CISCOCMID, so its address can change in the same
// edit.
std::string EditCallManagerCommand(int id, const CallManagerValues& callManager) {
    return Command(kDeviceManager, "EDITCISCOCM",
                   {{"CISCOCMID", std::to_string(id)},
                    {"CISCOAXLIP", callManager.address},
                    {"CISCOAXLPORT", std::to_string(callManager.port)},
                    {"CISCOAXLUSERNAME", callManager.user},
                    {"CISCOAXLPASSWORD", callManager.password}});
}

// Removal names the call manager by address but under the attribute IPADDRESS rather than
// CISCOAXLIP.
std::string RemoveCallManagerCommand(const std::string& address) {
    return Command(kDeviceManager, "REMOVECISCOCM", {{"IPADDRESS", address}});
}

std::string NextLocalSipPortCommand() {
    return FixedCommand(kDeviceManager, "GETNEXTAVAILABLELOCALSIPPORT");
}

std::string GetLocalSipCommand(const std::string& extension) {
    return Command(kDeviceManager, "GETLOCALSIPEXTENSION", {{"NAME", extension}});
}

// All nine attributes are sent whatever the flags say; the server address and port go out even
// with the default server, and the sound file even when no sound plays.
std::string AddLocalSipCommand(const LocalSipValues& sip) {
    return Command(kDeviceManager, "ADDLOCALSIPEXTENSION",
                   {{"SIPExtension", sip.extension},
                    {"SIPPassword", sip.password},
                    {"UseDefaultServer", TrueFalse(sip.useDefaultServer)},
                    {"SIPServerIP", sip.server},
                    {"SIPServerPort", std::to_string(sip.serverPort)},
                    {"SIPLocalPort", std::to_string(sip.localPort)},
                    {"SIPZoneName", sip.zoneName},
                    {"PLAYCONNECTSOUNDFILE", TrueFalse(sip.playSound)},
                    {"CONNECTSOUNDFILE", sip.soundFile}});
}

// The same attributes as adding, with OldExtension naming the stored extension and NewExtension
// taking the place of SIPExtension.
std::string EditLocalSipCommand(const std::string& oldExtension, const LocalSipValues& sip) {
    return Command(kDeviceManager, "EDITLOCALSIPEXTENSION",
                   {{"OldExtension", oldExtension},
                    {"NewExtension", sip.extension},
                    {"SIPPassword", sip.password},
                    {"UseDefaultServer", TrueFalse(sip.useDefaultServer)},
                    {"SIPServerIP", sip.server},
                    {"SIPServerPort", std::to_string(sip.serverPort)},
                    {"SIPLocalPort", std::to_string(sip.localPort)},
                    {"SIPZoneName", sip.zoneName},
                    {"PLAYCONNECTSOUNDFILE", TrueFalse(sip.playSound)},
                    {"CONNECTSOUNDFILE", sip.soundFile}});
}

// The attribute name keeps this mixed case, as in the local SIP commands.
std::string AddAllowedCommand(const std::string& extension) {
    return Command(kDeviceManager, "ADDALLOWEDSIPEXTENSION", {{"SIPExtension", extension}});
}

// OldExtension finds the stored entry and NewExtension replaces it; both are the same when the
// text was not changed.
std::string EditAllowedCommand(const std::string& oldExtension, const std::string& newExtension) {
    return Command(kDeviceManager, "EDITALLOWEDSIPEXTENSION",
                   {{"OldExtension", oldExtension}, {"NewExtension", newExtension}});
}

}  // namespace zentrana::console
