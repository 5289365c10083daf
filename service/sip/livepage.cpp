/*
 * Holds one paging group of a live call: the group and phones it loaded, a PageJournal entry begun
 * at construction, and the packets that belong to it. The relay starts phones one at a time with
 * StartPhone and stops them all with StopPhones. When the audio moves to another group, the relay
 * may cap the page's packets with CountUntil. Finish then hands the journal the packet count and
 * the deadline for answers.
 */
#include "service/sip/livepage.h"

#include <vector>

namespace zentrana {

namespace {

PageBegin LiveBegin(const RelayGroup& loaded, const LiveCall& call) {
    PageBegin begin;
    begin.kind = PageKind::kLive;
    begin.zoneId = loaded.group.ciscozoneid;
    begin.zoneName = loaded.group.zonename;
    begin.caller = call.caller;
    begin.sipExtension = call.extension;
    // Wall-clock start, taken when the page is constructed.
    begin.start = std::chrono::system_clock::now();
    return begin;
}

std::vector<PageJournal::Phone> JournalPhones(const RelayGroup& loaded) {
    std::vector<PageJournal::Phone> phones;
    phones.reserve(loaded.phones.size());
    for (const auto& phone : loaded.phones) {
        phones.push_back({phone.phonename, phone.phoneip});
    }
    return phones;
}

}  // namespace

// journal_ reads loaded_ after the move; this works because loaded_ is declared before journal_.
LivePage::LivePage(RelayGroup loaded, const LiveCall& call, std::int64_t packetnum)
    : loaded_(std::move(loaded)),
      journal_(LiveBegin(loaded_, call), JournalPhones(loaded_)),
      from_(packetnum) {}

std::shared_ptr<TCiscoCommandThread> LivePage::StartPhone(std::size_t index,
                                                          const LivePhoneAccess& access) {
    // index must be below phones.size(); it is not checked here.
    const auto& phone = loaded_.phones[index];
    return TCiscoCommandThread::CreateStart(
        phone.phoneip, loaded_.group.multicastaddress, loaded_.group.multicastport,
        PlayVolume(phone, loaded_.group), phone.phoneuser, phone.phonepassword,
        access.defaultCredential, access.phonePort, journal_.StartCallback(index));
}

void LivePage::StopPhones(const LivePhoneAccess& access) {
    for (std::size_t i = 0; i < loaded_.phones.size(); ++i) {
        const auto& phone = loaded_.phones[i];
        // Each stop command is released at once; its answer reaches the journal through
        // StopCallback(i).
        TCiscoCommandThread::CreateStop(phone.phoneip, phone.phoneuser, phone.phonepassword,
                                        access.defaultCredential, access.phonePort,
                                        journal_.StopCallback(i))
            ->SetStopped();
    }
}

void LivePage::CountUntil(std::int64_t packetnum) {
    // Only the first cut counts, so paging this group again later leaves it unchanged.
    if (!until_) {
        until_ = packetnum;
    }
}

void LivePage::Finish(std::int64_t packetnum, std::chrono::steady_clock::time_point deadline,
                      bool callerSilent) {
    // For example, from_ 100 and until_ 250 give 150 packets; with no cut, the packetnum passed in
    // is used instead.
    journal_.Finish(until_.value_or(packetnum) - from_, deadline, callerSilent);
}

}  // namespace zentrana
