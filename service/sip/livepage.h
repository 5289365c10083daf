#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "service/phones/ciscocommandthread.h"
#include "service/phones/pagejournal.h"
#include "service/sip/relaygroup.h"

namespace zentrana {

// Who called which of our extensions, for the page history.
struct LiveCall {
    std::string caller;
    std::string extension;
};

// Where a live page's phone commands go and how they authenticate.
struct LivePhoneAccess {
    // For phones without a user name or password of their own.
    PhoneCredential defaultCredential;
    int phonePort = kPhoneExecutePort;
};

// One paging group that a call pages: the start and stop commands of its phones, with what each
// phone answered, and its place in the page history. Used on the relay's thread.
class LivePage {
  public:
    // Stores the page as running. packetnum: the call's packets forwarded so far; the page
    // counts those forwarded from here on.
    LivePage(RelayGroup loaded, const LiveCall& call, std::int64_t packetnum);

    const RelayGroup& loaded() const { return loaded_; }

    std::shared_ptr<TCiscoCommandThread> StartPhone(std::size_t index,
                                                    const LivePhoneAccess& access);
    // The call ended before phone index got its start command.
    void NotStarted(std::size_t index) { journal_.NoStart(index); }
    // Released at once; the phones' answers come in on their own.
    void StopPhones(const LivePhoneAccess& access);
    // The call's audio went on to another group: packets after packetnum are not this page's.
    void CountUntil(std::int64_t packetnum);
    // Waits for the phones' answers until deadline, then stores them and the page's end.
    // callerSilent: the call ended because no audio came from its caller.
    void Finish(std::int64_t packetnum, std::chrono::steady_clock::time_point deadline,
                bool callerSilent = false);

  private:
    const RelayGroup loaded_;
    PageJournal journal_;
    const std::int64_t from_;
    std::optional<std::int64_t> until_;
};

}  // namespace zentrana
