/*
 * Builds the DEVICEMANAGER command table and runs its commands one at a time. The constructor
 * copies a shared static table of handlers that need only the request and the database. It then
 * adds lambdas that capture the settings store and the parts by reference, so those must outlive
 * this object. ProcessDeviceManagerCommand takes an atomic busy flag, clears the reply and runs
 * the handler the request names. A guard clears the flag however the handler ends.
 */
#include "service/commands/devicemanagerfunctions.h"

#include <chrono>
#include <thread>
#include <utility>

#include "service/commands/adpagingcommands.h"
#include "service/commands/checkzonecommand.h"
#include "service/commands/ciscocmcommands.h"
#include "service/commands/ciscophonecommands.h"
#include "service/commands/ciscozonecommands.h"
#include "service/commands/commandtable.h"
#include "service/commands/pagehistorycommands.h"
#include "service/commands/sipcommands.h"
#include "service/commands/testpagecommands.h"

namespace zentrana {

namespace {

// With kBusyWait, 100 checks 20 ms apart give a wait of about 2 s before a command runs without
// the flag.
constexpr int kBusyChecks = 100;
constexpr auto kBusyWait = std::chrono::milliseconds(20);

// The static is built once, on first call. The CommandTable constructor checks every name against
// DispatchedCommands and throws std::logic_error for an unlisted one, so a misspelt entry fails
// when the first object is constructed.
const CommandTable& Commands() {
    static const CommandTable table{"DEVICEMANAGER",
                                    {
                                        {"LISTADPAGINGEXTENSIONS", ListADPagingExtensions},
                                        {"LISTCISCOPHONES", ListCiscoPhones},
                                        {"LISTCISCOZONES", ListCiscoZones},
                                        {"LISTCISCOCMS", ListCiscoCMs},
                                        {"ADDADPAGINGEXTENSION", AddADPagingExtension},
                                        {"ADDCISCOPHONE", AddCiscoPhone},
                                        {"ADDCISCOZONE", AddCiscoZone},
                                        {"ADDCISCOCM", AddCiscoCM},
                                        {"EDITADPAGINGEXTENSION", EditADPagingExtension},
                                        {"EDITCISCOZONE", EditCiscoZone},
                                        {"EDITCISCOPHONE", EditCiscoPhone},
                                        {"EDITCISCOCM", EditCiscoCM},
                                        {"REMOVEADPAGINGEXTENSION", RemoveADPagingExtension},
                                        {"REMOVECISCOZONE", RemoveCiscoZone},
                                        {"REMOVECISCOPHONE", RemoveCiscoPhone},
                                        {"REMOVECISCOCM", RemoveCiscoCM},
                                        {"SELECTAXLPHONES", SelectAXLPhones},
                                        {"GETCISCOPHONE", GetCiscoPhone},
                                        {"GETCISCOZONE", GetCiscoZone},
                                        {"GETCISCOCM", GetCiscoCM},
                                        {"LISTPAGES", ListPages},
                                        {"GETPAGE", GetPage},
                                    }};
    return table;
}

// Clears the busy flag when the command ends, however it ends.
class BusyFlagRelease {
  public:
    explicit BusyFlagRelease(std::atomic<bool>& flag) : flag_(flag) {}
    // The release store pairs with the acquire load in devprocessing() and with the acq_rel
    // exchange, so the next command sees the finished one's writes.
    ~BusyFlagRelease() { flag_.store(false, std::memory_order_release); }
    BusyFlagRelease(const BusyFlagRelease&) = delete;
    BusyFlagRelease& operator=(const BusyFlagRelease&) = delete;

  private:
    std::atomic<bool>& flag_;
};

}  // namespace

TDeviceManagerFunctions::TDeviceManagerFunctions(SettingsStore& settings, DeviceManagerParts parts)
    : commands_(Commands()) {
    AddCommandsWithSettings(settings, parts);
    AddCommandsWithParts(parts);
    AddSipCommands(settings, parts.sip);
}

void TDeviceManagerFunctions::AddCommandsWithSettings(SettingsStore& settings,
                                                      DeviceManagerParts parts) {
    // parts.authentication is a reference member, so the reference capture binds to the service
    // itself rather than to the by-value parts parameter, and it stays valid after this function
    // returns.
    commands_.Add("AUTHSERVERSETOPTIONS",
                  [&settings, &authentication = parts.authentication](
                      const QxRequest& request, std::string& replyBody, TThreadDB&) {
                      AuthServerSetOptions(request, replyBody, settings, authentication);
                  });
    commands_.Add("AXLSETOPTIONS",
                  [&settings, &discovery = parts.discovery](const QxRequest& request,
                                                            std::string& replyBody, TThreadDB&) {
                      AXLSetOptions(request, replyBody, settings, discovery);
                  });
    commands_.Add("SETADOPTIONS",
                  [&settings](const QxRequest& request, std::string& replyBody, TThreadDB&) {
                      SetADOptions(request, replyBody, settings);
                  });
    commands_.Add("TESTCISCOZONE",
                  [&settings, &pages = parts.testPages](const QxRequest& request,
                                                        std::string& replyBody, TThreadDB& db) {
                      TestCiscoZone(request, replyBody, db, settings, pages);
                  });
    commands_.Add("CHECKCISCOZONE",
                  [&settings](const QxRequest& request, std::string& replyBody, TThreadDB& db) {
                      CheckCiscoZone(request, replyBody, db, settings);
                  });
}

void TDeviceManagerFunctions::AddCommandsWithParts(DeviceManagerParts parts) {
    commands_.Add("LISTAXLPHONES",
                  [&discovery = parts.discovery](const QxRequest& request, std::string& replyBody,
                                                 TThreadDB& db) {
                      ListAXLPhones(request, replyBody, db, discovery);
                  });
    commands_.Add("TESTCISCOZONESTOP",
                  [&pages = parts.testPages](const QxRequest& request, std::string& replyBody,
                                             TThreadDB& db) {
                      TestCiscoZoneStop(request, replyBody, db, pages);
                  });
}

void TDeviceManagerFunctions::AddSipCommands(SettingsStore& settings, SipExtensionOperations& sip) {
    // The lists and the extension's values come from the manager, without the database.
    commands_.Add("LISTLOCALSIPEXTENSIONS",
                  [&sip](const QxRequest& request, std::string& replyBody, TThreadDB&) {
                      ListLocalSIPExtensions(request, replyBody, sip);
                  });
    commands_.Add("LISTALLOWEDSIPEXTENSIONS",
                  [&sip](const QxRequest& request, std::string& replyBody, TThreadDB&) {
                      ListAllowedSIPExtensions(request, replyBody, sip);
                  });
    // These handlers take the SIP operations as a fourth argument; each one is wrapped in a lambda
    // that binds sip so that it matches CommandHandler.
    const std::pair<const char*,
                    void (*)(const QxRequest&, std::string&, TThreadDB&, SipExtensionOperations&)>
        withDatabase[] = {
            {"GETLOCALSIPEXTENSION", GetLocalSIPExtension},
            {"ADDLOCALSIPEXTENSION", AddLocalSIPExtension},
            {"EDITLOCALSIPEXTENSION", EditLocalSIPExtension},
            {"DELETELOCALSIPEXTENSION", DeleteLocalSIPExtension},
            {"ADDALLOWEDSIPEXTENSION", AddAllowedSIPExtension},
            {"EDITALLOWEDSIPEXTENSION", EditAllowedSIPExtension},
            {"DELETEALLOWEDSIPEXTENSION", DeleteAllowedSIPExtension},
        };
    for (const auto& [name, function] : withDatabase) {
        // The function pointer is copied into the lambda, because withDatabase is a local array
        // and a reference into it would dangle once this function returns.
        commands_.Add(name, [&sip, handler = function](const QxRequest& request,
                                                       std::string& replyBody, TThreadDB& db) {
            handler(request, replyBody, db, sip);
        });
    }
    // This handler already has the CommandHandler signature, so it goes in without a wrapper.
    commands_.Add("GETNEXTAVAILABLELOCALSIPPORT", GetNextAvailableLocalSIPPort);
    commands_.Add("SIPSETOPTIONS",
                  [&settings, &sip](const QxRequest& request, std::string& replyBody, TThreadDB&) {
                      SIPSetOptions(request, replyBody, settings, sip);
                  });
    commands_.Add("SETSIPADVANCEDSETTINGS",
                  [&settings](const QxRequest& request, std::string& replyBody, TThreadDB&) {
                      SetSIPAdvancedSettings(request, replyBody, settings);
                  });
    commands_.Add("UPDATESIPADVANCEDSETTINGS",
                  [](const QxRequest& request, std::string& replyBody, TThreadDB&) {
                      UpdateSIPAdvancedSettings(request, replyBody);
                  });
}

bool TDeviceManagerFunctions::WaitAndTakeBusyFlag() {
    for (int check = 0; check < kBusyChecks; ++check) {
        // A failed compare_exchange writes the current value (true) into expected, so expected
        // must be reset to false before every attempt.
        bool expected = false;
        // The flag changes from false to true in one atomic step, so two commands cannot both take
        // it.
        if (devprocessing_.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
            return true;
        }
        std::this_thread::sleep_for(kBusyWait);
    }
    return false;
}

void TDeviceManagerFunctions::ProcessDeviceManagerCommand(const QxRequest& request,
                                                          std::string& replyBody, TThreadDB& db) {
    if (!WaitAndTakeBusyFlag()) {
        // The command before this one is taking too long; run anyway rather than hang.
        devprocessing_.store(true, std::memory_order_release);
    }
    // The guard is created only after the flag is set, so every exit from this function clears it,
    // a throwing handler included.
    const BusyFlagRelease release(devprocessing_);
    // The body is cleared first, so a command name missing from the table leaves it empty, which a
    // session reads as success.
    replyBody.clear();
    commands_.Run(request.CommandName(), request, replyBody, db);
}

}  // namespace zentrana
