#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "service/audio/rtptiming.h"
#include "service/audio/waveformat.h"

namespace zentrana {

// A sender of one WAV file as a paced RTP stream of G.711 µ-law with RTCP (SDES, sender
// reports, BYE), on a thread that the sender owns. Owner protocol: construct, poll
// wavfinished(), SetStopped() (after wavfinished or earlier to cut the stream short), wait for
// finished(), Terminate(). Dropping the last reference stops the stream at once and returns
// once the thread has ended. The sender reads no settings: its timing comes from the owner, and
// so does its stop.
class TRTPSend {
  public:
    virtual ~TRTPSend() = default;

    // A multicast group; interfaceip, when it is an address of this machine, is the interface
    // the packets leave by (otherwise the system's route is used and one log line says so).
    static std::shared_ptr<TRTPSend> CreateMulticast(const std::string& host, int port, int ttl,
                                                     const WaveFormat& informat,
                                                     const WaveFormat& outformat,
                                                     const std::string& audiofile,
                                                     const RtpTiming& timing,
                                                     const std::string& interfaceip = {});
    // Any destination: a multicast group, or a unicast address (a caller's media address),
    // which is served through a plain UDP socket with the same packets and pacing.
    // The stream is always 8000 Hz µ-law, so it needs no bit rate.
    static std::shared_ptr<TRTPSend> CreateIt(const std::string& host, int port, int ttl,
                                              int localport, const WaveFormat& informat,
                                              const WaveFormat& outformat,
                                              const std::string& audiofile, bool nodelay,
                                              int rtpportcnt, const RtpTiming& timing);

    virtual void SetStopped() = 0;
    // The whole run (silences, file, BYE) has been sent.
    virtual bool wavfinished() const = 0;
    // The sockets are released; the sender waits to be terminated.
    virtual bool finished() const = 0;
    // Ends the thread, also before the stream is over.
    virtual void Terminate() = 0;
    // The RTP packets of the stream, silences included, once it has been played (0 before).
    virtual std::int64_t packetssent() const { return 0; }
};

}  // namespace zentrana
