#pragma once

#include <string>
#include <thread>

#include "service/phones/executerequest.h"

namespace zentrana {

// Whether a phone may be playing a page's stream, judged from the start outcome stored for it:
// taken, or sent with no answer stored because the service died first. A phone that refused
// the start may be playing somebody else's stream, so it is left alone.
bool MayHaveTakenStart(const std::string& startoutcome);

// Pages that were still running when the service died (killed, power lost) end at the next
// start: every phone that may have taken the start command gets its stop command, what it
// answers is stored, and the page is marked cut short. This runs on a thread of its own, so
// that the service starts without waiting for the phones.
class InterruptedPages {
  public:
    struct Options {
        // For phones without a user name or password of their own.
        PhoneCredential defaultCredential;
        // Tests move the phones to another port; the service always talks to port 80.
        int phonePort = kPhoneExecutePort;
    };

    InterruptedPages() = default;
    ~InterruptedPages() { Stop(); }
    InterruptedPages(const InterruptedPages&) = delete;
    InterruptedPages& operator=(const InterruptedPages&) = delete;

    // Call before anything can page.
    void Start(Options options);
    // Waits for the thread; once the service is stopping it waits for no phone's answer.
    void Stop();

  private:
    std::jthread worker_;
};

}  // namespace zentrana
