/*
 * Fills in device addresses by posting batches of device names to each server in turn and copying
 * the reported addresses into the shared device list. The constructor maps each name to its first
 * record. Every server walks the whole list in batches, each batch is posted with retries, and a
 * batch that fails for good ends that server. Every loop checks the pass control, so a stop ends
 * the work between posts.
 */
#include "service/axl/axladdressmatcher.h"

#include <algorithm>

#include "service/axl/soapenvelopes.h"
#include "service/host/qxlogging.h"

namespace zentrana {

namespace {

void LogFailedPost(const TSoapReply& reply, const std::string& request) {
    WriteLog("CiscoAXLThread: Error sending command to Cisco AXL to match phone IPs: " +
             reply.error + "\r\n" + request + "\r\n" + reply.response);
}

}  // namespace

TAXLAddressMatcher::TAXLAddressMatcher(TSoapClient& client, const AXLTimings& timings,
                                       TAXLPassControl& control, TCiscoAXLPhoneList& devices)
    : lclient_(client), ltimings_(timings), lcontrol_(control), ldevices_(devices) {
    for (std::size_t i = 0; i < ldevices_.size(); ++i) {
        // try_emplace keeps the first index for a repeated name, so a later record with the same
        // name never receives an address.
        lfirstbyname_.try_emplace(ldevices_[i].name, i);
    }
}

bool TAXLAddressMatcher::MatchAll(const std::vector<TCiscoCMRec>& servers) {
    bool lastBatchFailed = false;
    for (const TCiscoCMRec& server : servers) {
        if (lcontrol_.StopRequested()) {
            break;
        }
        // Only the last server's result is kept: a failure on the first server is forgotten when
        // the second one succeeds.
        lastBatchFailed = !MatchServer(server);
    }
    return !lastBatchFailed;
}

bool TAXLAddressMatcher::MatchServer(const TCiscoCMRec& server) {
    const std::size_t count = ldevices_.size();
    for (std::size_t start = 0; start < count && !lcontrol_.StopRequested();
         start += kRisPortBatchSize) {
        // Example with 5 devices and a batch size of 2: the batches are 0..1, 2..3 and 4..4. The
        // start < count test runs first, so an empty list never computes count - 1.
        const std::size_t end = std::min(start + kRisPortBatchSize - 1, count - 1);
        WriteLog("Retrieving phones " + std::to_string(start) + " to " + std::to_string(end));
        const std::string request = BatchEnvelope(start, end);
        const TSoapReply reply = PostWithRetries(server, request);
        if (!reply.ok) {
            return false;
        }
        ApplyAnswer(request, reply);
    }
    return true;
}

std::string TAXLAddressMatcher::BatchEnvelope(std::size_t start, std::size_t end) const {
    std::vector<std::string> names;
    names.reserve(end - start + 1);
    for (std::size_t i = start; i <= end; ++i) {
        names.push_back(ldevices_[i].name);
    }
    return BuildSelectCmDeviceEnvelope(names);
}

TSoapReply TAXLAddressMatcher::PostWithRetries(const TCiscoCMRec& server,
                                               const std::string& request) {
    TSoapReply reply = lclient_.Post(server, request);
    // The first post is not counted as a retry: with matchRetries 2 the request goes out 3 times,
    // and the third failure is logged before the loop breaks.
    for (int retry = 0; !reply.ok && !lcontrol_.StopRequested(); ++retry) {
        LogFailedPost(reply, request);
        if (retry == ltimings_.matchRetries ||
            !lcontrol_.WaitUnlessStopped(ltimings_.matchRetryWait)) {
            break;
        }
        reply = lclient_.Post(server, request);
    }
    return reply;
}

void TAXLAddressMatcher::ApplyAnswer(const std::string& request, const TSoapReply& reply) {
    const TRisPortAnswer answer = ParseRegisteredDevices(reply.response);
    if (!answer.parsed) {
        WriteLog("CiscoAXLThread: Error parsing AXL response: " + answer.error +
                 "\r\nSent: " + request + "\r\nReceived: " + reply.response);
        return;
    }
    WriteLog("CiscoAXLThread: " + std::to_string(answer.devices.size()) + " phones returned");
    for (const TRisPortDevice& reported : answer.devices) {
        ApplyDevice(reported);
    }
}

void TAXLAddressMatcher::ApplyDevice(const TRisPortDevice& reported) {
    const auto found = lfirstbyname_.find(reported.name);
    if (found == lfirstbyname_.end()) {
        return;
    }
    TCiscoAXLPhoneRec& device = ldevices_[found->second];
    // An address already set by an earlier server or batch is kept.
    if (device.ipaddress.empty()) {
        device.ipaddress = reported.ipaddress;
    }
}

}  // namespace zentrana
