#pragma once

#include <asio/io_context.hpp>
#include <functional>
#include <memory>
#include <string>

#include "service/host/settingsstore.h"
#include "service/sip/sipagentservices.h"
#include "service/sip/sipextensionrecords.h"

namespace zentrana {

// Hands one QXMESSAGE text to the connected consoles (the service appends it to its
// notification queue).
using SipNotify = std::function<void(const std::string& message)>;

// What the manager can be given instead of its defaults; tests replace them.
struct SipManagerHooks {
    // Default: TRTPReceiveQX::CreateIt on the loop with the settings' phone credential.
    RelayFactory relays;
    // Default: TRTPSend::CreateIt to a unicast or multicast destination.
    ConnectSoundFactory sounds;
    // The address an agent announces, given its SIP server. Default: LocalAddressToward, the
    // address of the route to that server.
    std::function<std::string(const std::string& server, int port)> localip;
};

// The service's SIP side: one user agent per row of table localsip, the list of allowed caller
// extensions for the console, and each extension's registration state ("Registered" or "Not
// Connected"), announced to the consoles as SIPEXTENSIONUPDATED when it changes.
//
// Every agent, its relay and the status walk live on one event loop (`events`, the service's
// main loop), which must run for the manager to work. The operations of SipExtensionOperations,
// Start, Stop and Restart may be called from any other thread; each waits until the loop has
// done its part, at most about two seconds. Do not call them from the loop's own thread.
class TSIPManager final : public SipExtensionOperations {
  public:
    TSIPManager(asio::io_context& events, SettingsStore& settings, SipNotify notify,
                SipManagerHooks hooks = {});
    // Stops the manager when that has not been done.
    ~TSIPManager() override;
    TSIPManager(const TSIPManager&) = delete;
    TSIPManager& operator=(const TSIPManager&) = delete;

    // Loads tables localsip and allowedextensions and starts one agent per extension (its
    // thread number is its index in the list), then walks the extensions' states every 50 ms.
    void Start();
    // Stops every agent and its relay and the walk. Returns within about two seconds, also
    // when the loop no longer runs. The manager cannot be started again afterwards.
    void Stop();

    TSIPListExt GetSIPList() override;
    TSIPListExt GetFullSIPList() override;
    TSIPAllowedList GetAllowedSIPList() override;

    void AddSIPExtension(const TSIPAddExtension& psip) override;
    void EditSIPExtension(const TSIPEditExtension& psip) override;
    void DeleteSIPExtension(const std::string& extension) override;
    void AddAllowedExtension(const std::string& extension) override;
    void EditAllowedExtension(const std::string& oldextension,
                              const std::string& newextension) override;
    void DeleteAllowedExtension(const std::string& extension) override;

    void Restart() override;

  private:
    class Core;
    std::shared_ptr<Core> core_;
};

}  // namespace zentrana
