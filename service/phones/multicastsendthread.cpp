/*
 * Runs one page's audio send on a worker thread. CreateIt builds the object behind a shared_ptr
 * and starts a jthread that runs Execute. Execute checks the multicast group and holds a
 * GroupMembership while SendThroughRtpSender creates the RTP sender through the factory, waits
 * until the WAV is done or a stop arrives, and records the packet count. With rununtilstopped the
 * worker then idles until it is stopped, and ended is raised last. SetStopped and the destructor
 * request the jthread's stop, which wakes Pause at once.
 */
#include "service/phones/multicastsendthread.h"

#include <asio/io_context.hpp>
#include <asio/ip/multicast.hpp>
#include <asio/ip/udp.hpp>
#include <chrono>
#include <optional>
#include <thread>

#include "service/host/globals.h"
#include "service/host/qxlogging.h"

namespace zentrana {

namespace {

constexpr auto kSendPoll = std::chrono::milliseconds(50);
constexpr auto kRtpFinishPoll = std::chrono::milliseconds(20);

// Membership of the page's group on the interface for the length of the send. Joining may fail
// (an interface that is not an address of this machine); the send goes on without it.
class GroupMembership {
  public:
    // Every error is dropped: an interface text that does not parse returns before the socket
    // opens, and a failed open or join leaves the membership without effect.
    GroupMembership(const asio::ip::address_v4& group, const std::string& interfaceip)
        : group_(group), socket_(context_) {
        std::error_code ignored;
        const auto interfaceAddress = asio::ip::make_address_v4(interfaceip, ignored);
        if (ignored) {
            return;
        }
        interface_ = interfaceAddress;
        socket_.open(asio::ip::udp::v4(), ignored);
        socket_.set_option(asio::ip::multicast::join_group(group_, interface_), ignored);
    }

    ~GroupMembership() {
        std::error_code ignored;
        // Only an opened socket leaves the group; for an interface that did not parse, the socket
        // was never opened.
        if (socket_.is_open()) {
            socket_.set_option(asio::ip::multicast::leave_group(group_, interface_), ignored);
            socket_.close(ignored);
        }
    }

    GroupMembership(const GroupMembership&) = delete;
    GroupMembership& operator=(const GroupMembership&) = delete;

  private:
    asio::ip::address_v4 group_;
    asio::ip::address_v4 interface_;
    // Declared before socket_, so the context is destroyed after the socket that was built on it.
    asio::io_context context_;
    asio::ip::udp::socket socket_;
};

// A dotted IPv4 address from 224.0.0.0 to 239.255.255.255.
std::optional<asio::ip::address_v4> MulticastGroup(const std::string& text) {
    std::error_code error;
    const auto address = asio::ip::make_address_v4(text, error);
    if (error || !address.is_multicast()) {
        return std::nullopt;
    }
    return address;
}

}  // namespace

TMultiCastSendThread::TMultiCastSendThread(std::string multicastip, int multicastport,
                                           std::string interfaceip, int ttl,
                                           const WaveFormat& inputformat,
                                           const WaveFormat& outputformat, std::string audiofile,
                                           bool rununtilstopped, RtpTiming timing,
                                           RtpSenderFactory createRtpSender)
    : lmulticastip_(std::move(multicastip)),
      lmulticastport_(multicastport),
      linterfaceip_(std::move(interfaceip)),
      lttl_(ttl),
      linputformat_(inputformat),
      loutputformat_(outputformat),
      laudiofile_(std::move(audiofile)),
      lrununtilstopped_(rununtilstopped),
      ltiming_(timing),
      lcreateRtpSender_(std::move(createRtpSender)) {}

std::shared_ptr<TMultiCastSendThread> TMultiCastSendThread::CreateIt(
    const std::string& multicastip, int multicastport, const std::string& interfaceip, int ttl,
    const WaveFormat& inputformat, const WaveFormat& outputformat, const std::string& audiofile,
    bool rununtilstopped, int packetMs, int postDelayMs, RtpSenderFactory createRtpSender) {
    // The constructor is private, so std::make_shared cannot reach it and new is used.
    std::shared_ptr<TMultiCastSendThread> thread(new TMultiCastSendThread(
        multicastip, multicastport, interfaceip, ttl, inputformat, outputformat, audiofile,
        rununtilstopped, RtpTiming{packetMs, kPreDelayMs, postDelayMs},
        std::move(createRtpSender)));
    // The worker holds a raw pointer, so it keeps no reference to the object; the destructor joins
    // the worker before the members are destroyed.
    thread->worker_ =
        std::jthread([raw = thread.get()](std::stop_token stop) { raw->Execute(std::move(stop)); });
    return thread;
}

TMultiCastSendThread::~TMultiCastSendThread() {
    // The stop is requested before the join; without it, a rununtilstopped worker would keep the
    // join waiting until the service stops.
    SetStopped();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void TMultiCastSendThread::SetStopped() {
    worker_.request_stop();
}

bool TMultiCastSendThread::Released() const {
    return stop_.stop_requested();
}

void TMultiCastSendThread::Pause(std::chrono::milliseconds step) {
    std::unique_lock lock(mutex_);
    // The predicate is always false, so the wait ends only on timeout or on a stop request; this
    // wait_for overload wakes on request_stop without a notify.
    wake_.wait_for(lock, stop_, step, [] { return false; });
}

void TMultiCastSendThread::Execute(std::stop_token stop) {
    stop_ = std::move(stop);
    const auto group = MulticastGroup(lmulticastip_);
    if (!group) {
        WriteLog("MulticastSendThread: Multicast group is invalid");
        // Both flags are raised, so a caller that waits for either one returns even when the group
        // is invalid.
        lsendfinished_.store(true, std::memory_order_release);
        lended_.store(true, std::memory_order_release);
        return;
    }
    {
        // The block ends the membership right after the send, so the group is left before the idle
        // wait below.
        const GroupMembership membership(*group, linterfaceip_);
        SendThroughRtpSender();
        lsendfinished_.store(true, std::memory_order_release);
    }
    if (lrununtilstopped_) {
        while (!Released() && !IsServiceStopping()) {
            Pause(kSendPoll);
        }
    }
    lended_.store(true, std::memory_order_release);
}

void TMultiCastSendThread::SendThroughRtpSender() {
    std::shared_ptr<TRTPSend> rtps;
    try {
        rtps = lcreateRtpSender_(lmulticastip_, lmulticastport_, lttl_, linputformat_,
                                 loutputformat_, laudiofile_, ltiming_, linterfaceip_);
    } catch (const std::exception& error) {
        WriteLog(std::string("MulticastSendThread: Unable to start the RTP sender: ") +
                 error.what());
        return;
    }
    if (!rtps) {
        return;
    }
    while (!rtps->wavfinished() && !Released() && !IsServiceStopping()) {
        Pause(kSendPoll);
    }
    // The sender is told to stop even when its WAV has finished, then polled until it reports
    // finished, so packetssent is read from a sender that has stopped sending.
    rtps->SetStopped();
    while (!rtps->finished()) {
        std::this_thread::sleep_for(kRtpFinishPoll);
    }
    lpacketssent_.store(rtps->packetssent(), std::memory_order_release);
    rtps->Terminate();
}

}  // namespace zentrana
