#pragma once

#include <asio/io_context.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "service/phones/executerequest.h"
#include "service/sip/livepage.h"

namespace zentrana {

// The local port of every caller's RTP stream; each SDP answer announces it.
inline constexpr int kRelayPort = 42010;

// Where the caller sends its audio from, as the SDP of its INVITE (or re-INVITE) announces it.
struct CallerMedia {
    std::string address;
    int port = 0;
};

// What a relay needs besides the call.
struct RelayOptions {
    // For phones without a user name or password of their own.
    PhoneCredential defaultCredential;
    int localport = kRelayPort;
    // Tests move the phones to another port; the service always talks to port 80.
    int phonePort = kPhoneExecutePort;
    // For the page history.
    LiveCall call;
    // The only source whose datagrams are relayed.
    CallerMedia media;
};

// One answered call turned into a live page: receives the caller's RTP on the relay port,
// starts the phones of the paging group tied to the extension (or of the group whose code the
// caller keys, followed by #), forwards every PCMU packet unchanged to the group's multicast
// address, and stops the phones when it is stopped. The datagrams are handled on the event loop
// it is given, one at a time; its phone commands run on a thread of its own.
//
// Only the caller's media is relayed (see CallerSource): the relay port is open to anyone, and
// whatever else reaches it is dropped and counted, its first sender logged. While the relay's
// thread opens a group's destination, the caller's audio waits (the last second of it) and goes
// out in order as soon as the destination is known, so that nothing said right after the code
// is lost.
//
// Each group the call pages is a page in the history, from its first start command to the
// phones' answers to their stop commands.
//
// CreateIt, SetStopped, SetSource, PressKey, lastmedia and the destructor are called on the event
// loop's thread; dropping the last reference stops the relay and returns once its thread has
// ended, so the loop lets go of a relay only once it has ended().
class TRTPReceiveQX {
  public:
    // sipzoneid: the ciscozoneid of the group, or -1 for a group chosen by the caller's keys.
    // options.media: the caller's media from the INVITE's SDP (nothing is sent back to it).
    // previous: the relay of the call before, already stopped (or none); this relay commands
    // no phone before the previous one has sent its stop commands, so that no phone gets a
    // new start before the old stop, and lets go of it once it has ended.
    static std::shared_ptr<TRTPReceiveQX> CreateIt(
        asio::io_context& events, int sipzoneid, RelayOptions options,
        std::shared_ptr<TRTPReceiveQX> previous = nullptr);

    virtual ~TRTPReceiveQX() = default;

    // Ends the page at once: the relay port is released before this returns, and the phones
    // that were started get their stop commands from the relay's thread.
    virtual void SetStopped() = 0;
    virtual bool stopped() const = 0;
    // The stop commands are out and the sockets are released (also when the port could not be
    // opened).
    virtual bool finished() const = 0;
    // Audio packets forwarded so far.
    virtual std::int64_t packetnum() const = 0;
    // Datagrams dropped so far because they did not come from the caller's media.
    virtual std::int64_t dropped() const = 0;

    // A re-INVITE moved the caller's media (hold and resume, or a new address): from now on only
    // this source is relayed, and the port it first sends from may be pinned again. The wait for
    // media starts over, as for a new relay (see lastmedia).
    virtual void SetSource(const CallerMedia& media) = 0;
    // A key that the caller sent in a SIP INFO (application/dtmf-relay) rather than as a
    // telephone event; it counts towards a keyed code just the same.
    virtual void PressKey(char key) = 0;
    // When the last datagram of the caller's media arrived; until then, when the relay was made
    // or its source last set. The agent ends a call whose media has been silent for too long.
    virtual std::chrono::steady_clock::time_point lastmedia() const = 0;
    // The call ends because its caller went silent: its pages say so in the history. Called
    // before SetStopped.
    virtual void MarkCallerSilent() {}
    // The relay's thread is done, the phones' answers stored in the page history: letting go of
    // the relay now does not wait. Comes up to a few seconds after finished().
    virtual bool ended() const = 0;
};

}  // namespace zentrana
