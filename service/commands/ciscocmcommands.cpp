#include "service/commands/ciscocmcommands.h"

#include <chrono>
#include <pugixml.hpp>
#include <vector>

#include "service/appserver/envelope.h"
#include "service/axl/ciscoaxlthread.h"
#include "service/commands/commandparameters.h"
#include "service/commands/commandreplies.h"
#include "service/host/qxlogging.h"
#include "service/host/settings.h"
#include "service/phones/authserver.h"
#include "service/storage/ciscocmtable.h"

namespace zentrana {

namespace {

constexpr const char* kCMExists = "CM with the same IP address already exists";
// Long enough for the old server to close its port before the new one binds it.
constexpr std::chrono::milliseconds kAuthServerStopWait{1000};

void SetAttribute(pugi::xml_node element, const char* name, const std::string& value) {
    element.append_attribute(name).set_value(value.c_str());
}

// Tells the running discovery thread about new connection values; there is none in a service
// that is starting or stopping.
void WakeDiscovery() {
    const auto discovery = ServiceAXLThread();
    if (!discovery) {
        return;
    }
    try {
        discovery->UpdateConnection(CiscoAXLIP, CiscoAXLPort, CiscoAXLUser, CiscoAXLPassword);
    } catch (const std::exception& error) {
        WriteLog(std::string("Error calling AXL Manager: ") + error.what());
    }
}

void RestartAuthenticationServer() {
    StopAuthenticationServer(kAuthServerStopWait);
    StartAuthenticationServer();  // starts nothing unless the mode is 0
}

}  // namespace

void AddCiscoCM(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    const std::string ipaddress = request.Parameter(0);
    const auto axlport = IntegerParameter(request, 1);
    if (!axlport) {
        replyBody = StatusError(-1572, "Invalid port value");
        return;
    }
    CiscoCMTable table(db);
    if (table.AddressExists(ipaddress)) {
        replyBody = StatusError(-1572, kCMExists);
        return;
    }
    replyBody = ReplyForChange(
        table.Add(ipaddress, *axlport, request.Parameter(2), request.Parameter(3)), kCMExists);
}

void EditCiscoCM(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    CiscoCMRecord record;
    record.ciscocmid = RequiredIntegerParameter(request, 0);
    record.ipaddress = request.Parameter(1);
    record.axlport = RequiredIntegerParameter(request, 2);
    record.username = request.Parameter(3);
    record.password = request.Parameter(4);
    replyBody = ReplyForChange(CiscoCMTable(db).Update(record), kCMExists);
}

void RemoveCiscoCM(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    if (CiscoCMTable(db).RemoveByAddress(request.Parameter(0)) != DbResult::Ok) {
        replyBody = DatabaseSaveError();
    }
}

void ListCiscoCMs(const QxRequest&, std::string& replyBody, TThreadDB& db) {
    std::vector<CiscoCMRecord> records;
    if (!CiscoCMTable(db).List(records)) {
        replyBody = StatusError(-2009, "Database error getting Cisco call managers. See logs.");
        return;
    }
    pugi::xml_document document;
    pugi::xml_node response = document.append_child("RESPONSE");
    response.append_child("COUNT").text().set(static_cast<unsigned long long>(records.size()));
    for (const auto& record : records) {
        pugi::xml_node client = response.append_child("CLIENT");
        SetAttribute(client, "IPADDRESS", record.ipaddress);
        SetAttribute(client, "PORT", std::to_string(record.axlport));
        SetAttribute(client, "USERNAME", record.username);
    }
    replyBody = ResponseContent(document);
}

void GetCiscoCM(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    std::optional<CiscoCMRecord> record;
    if (!CiscoCMTable(db).FindByAddress(request.Parameter(0), record)) {
        replyBody = StatusError(-2009, "Database error getting Cisco call manager. See logs.");
        return;
    }
    pugi::xml_document document;
    pugi::xml_node response = document.append_child("RESPONSE");
    if (record) {
        pugi::xml_node client = response.append_child("CLIENT");
        SetAttribute(client, "CISCOCMID", std::to_string(record->ciscocmid));
        SetAttribute(client, "AXLPORT", std::to_string(record->axlport));
        SetAttribute(client, "USERNAME", record->username);
        SetAttribute(client, "PASSWORD", record->password);
    }
    replyBody = ResponseContent(document);
}

void AXLSetOptions(const QxRequest& request, std::string& replyBody, TThreadDB&) {
    const std::string ip = request.Parameter(0);
    const auto port = IntegerParameter(request, 1);
    if (!port) {
        replyBody = StatusError(-3201, "Warning: Invalid AXL port");
        return;
    }
    CiscoAXLIP = ip;
    CiscoAXLPort = *port;
    CiscoAXLUser = request.Parameter(2);
    CiscoAXLPassword = request.Parameter(3);
    SaveSettings();
    WakeDiscovery();
    replyBody = kStatusOk;
}

void AuthServerSetOptions(const QxRequest& request, std::string& replyBody, TThreadDB&) {
    const auto mode = IntegerParameter(request, 0);
    const auto port = IntegerParameter(request, 1);
    if (!mode || !port) {
        replyBody = StatusError(-3201, "Warning: Authentication mode/port is invalid");
        return;
    }
    const bool changed = *mode != AuthenticationMode || *port != AuthenticationPort;
    AuthenticationMode = *mode;
    AuthenticationPort = *port;
    SaveSettings();
    if (changed) {
        RestartAuthenticationServer();
    }
    replyBody = kStatusOk;
}

}  // namespace zentrana
