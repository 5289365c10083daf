/*
 * Loads the publisher's phone list by posting one SQL envelope, with a second attempt after a
 * wait, and parsing the answer into device records. A stop request ends the attempt at each step
 * and yields no list.
 */
#include "service/axl/axldevicelist.h"

#include "service/axl/axlresponses.h"
#include "service/axl/soapenvelopes.h"
#include "service/host/qxlogging.h"

namespace zentrana {

namespace {

void LogFailedPost(const std::string& prefix, const TSoapReply& reply, const std::string& request) {
    WriteLog(prefix + reply.error + "\r\n" + request + "\r\n" + reply.response);
}

// Two attempts; the second failure is logged without the colon, so the log tells them apart.
TSoapReply PostWithOneRetry(TSoapClient& client, const TCiscoCMRec& publisher,
                            const std::string& request, const AXLTimings& timings,
                            TAXLPassControl& control) {
    TSoapReply reply = client.Post(publisher, request);
    // When a stop is requested, the failed reply is returned without a log line or a wait.
    if (reply.ok || control.StopRequested()) {
        return reply;
    }
    LogFailedPost("CiscoAXLThread: Error sending command to Cisco AXL to retrieve phone list: ",
                  reply, request);
    if (!control.WaitUnlessStopped(timings.listRetryWait)) {
        return reply;
    }
    reply = client.Post(publisher, request);
    if (!reply.ok && !control.StopRequested()) {
        LogFailedPost("CiscoAXLThread: Error sending command to Cisco AXL to retrieve phone list ",
                      reply, request);
    }
    return reply;
}

}  // namespace

std::optional<TCiscoAXLPhoneList> LoadDeviceList(TSoapClient& client, const TCiscoCMRec& publisher,
                                                 const AXLTimings& timings,
                                                 TAXLPassControl& control) {
    const std::string request = BuildExecuteSQLEnvelope();
    const TSoapReply reply = PostWithOneRetry(client, publisher, request, timings, control);
    // Checked before parsing, so a stop never writes a parse-error line.
    if (control.StopRequested()) {
        return std::nullopt;
    }
    // The body is parsed before the ok flag is looked at, so a failed reply whose body is XML
    // still logs a count and then yields nothing.
    std::optional<TCiscoAXLPhoneList> devices = ParseDeviceList(reply.response);
    if (!devices) {
        WriteLog("CiscoAXLThread: Error parsing response: " + reply.response);
        return std::nullopt;
    }
    WriteLog("CiscoAXLThread: " + std::to_string(devices->size()) + " phones returned");
    if (!reply.ok) {
        return std::nullopt;
    }
    return devices;
}

}  // namespace zentrana
