/*
 * Handles the commands for analog to digital paging extensions: list, add, edit and remove, plus
 * the options for the WAV files that are played. Each handler writes its reply into replyBody.
 * Database work runs inside ReplyOfDatabaseWork, together with the reply to give if it fails. Add
 * and edit first check the lengths of extension and device, then resolve the zone name to its id
 * and write the record within one DbTransaction, which is committed only when every step has
 * succeeded. SetADOptions checks its parameters and writes all four settings in one Update.
 */
#include "service/commands/adpagingcommands.h"
#include "service/commands/replybuilder.h"

#include <optional>
#include <vector>

#include "service/commands/commandparameters.h"
#include "service/commands/commandreplies.h"
#include "service/commands/valuelimits.h"
#include "service/host/qxlogging.h"
#include "service/protocol/envelope.h"
#include "service/storage/adpagingtable.h"
#include "service/storage/adpagingzonequery.h"
#include "service/storage/dbtransaction.h"
#include "service/storage/zonetable.h"

namespace zentrana {

namespace {

// Values go to the database as bound parameters, so quotes are stored as they were sent.

constexpr const char* kLogPrefix = "DeviceManagerFunctions: ";

// The reply for a zone that does not exist.
std::string UnknownZone(const std::string& zonename) {
    // Logged with the name as it was sent, and answered with code -1501.
    WriteLog(std::string(kLogPrefix) + "Unable to find zone: " + zonename);
    return StatusError(-1501, "Invalid zone name");
}

// The reply for an extension or device that does not fit its column; nothing when both fit.
std::optional<std::string> TooLongExtension(const ADPagingRecord& record) {
    // Both values are checked against the adpaging columns, and TooLongValue's text becomes the
    // reply.
    const auto tooLong =
        TooLongValue("adpaging", {{"extension", record.extension}, {"device", record.device}});
    if (!tooLong) {
        return std::nullopt;
    }
    return StatusError(-1501, *tooLong);
}

// The reply that lists the extensions, in the order given.
std::string ExtensionList(const std::vector<ADPagingRecord>& records) {
    ListReply reply;
    for (const auto& record : records) {
        reply.Add({{"EXTENSION", record.extension},
                   {"DEVICE", record.device},
                   {"ZONENAME", record.zonename},
                   {"ZONEID", std::to_string(record.zoneid)}});
    }
    return reply.Body();
}

// A Boolean option, or the warning that refuses the command.
std::optional<bool> ReadOption(const QxRequest& request, std::size_t k, const std::string& what,
                               std::string& replyBody) {
    // replyBody is written only on failure, and the caller returns at once when no value comes
    // back.
    const auto value = BooleanParameter(request, k);
    if (!value) {
        replyBody = StatusError(
            -3201, "Warning: Invalid value for playing a file for " + what + " (True or False)");
    }
    return value;
}

}  // namespace

void ListADPagingExtensions(const QxRequest&, std::string& replyBody, TThreadDB& db) {
    // The records appear in the order the query returns them.
    replyBody = ReplyOfDatabaseWork(ReadFailure("analog to digital extensions"),
                                    [&] { return ExtensionList(ADPagingZoneQuery(db).List()); });
}

void AddADPagingExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    replyBody.clear();
    ADPagingRecord record;
    record.extension = request.Parameter(0);
    record.device = request.Parameter(1);
    const std::string zonename = request.Parameter(2);
    WriteLog(std::string(kLogPrefix) + "Adding Analog to Digital Paging Extension: " +
             record.extension + " : " + record.device);
    // Lengths are checked before any database work, so a value that is too long never opens a
    // transaction.
    if (auto tooLong = TooLongExtension(record)) {
        replyBody = *tooLong;
        return;
    }
    replyBody = ReplyOfDatabaseWork(SaveFailure(), [&] {
        // The zone is looked up and referred to as one change.
        DbTransaction transaction(db);
        // Returning before Commit leaves the transaction uncommitted, so an unknown zone adds
        // nothing.
        const auto zoneid = ZoneTable(db).FindId(zonename);
        if (!zoneid) {
            return UnknownZone(zonename);
        }
        record.zoneid = *zoneid;
        ADPagingTable(db).Add(record);
        transaction.Commit();
        return std::string(kStatusOk);
    });
}

void EditADPagingExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    replyBody.clear();
    // Parameters are 0 old extension, 1 new extension, 2 old device, 3 new device and 4 zone name;
    // the old pair finds the record.
    const std::string oldextension = request.Parameter(0);
    const std::string olddevice = request.Parameter(2);
    ADPagingRecord record;
    record.extension = request.Parameter(1);
    record.device = request.Parameter(3);
    const std::string zonename = request.Parameter(4);
    WriteLog(std::string(kLogPrefix) +
             "Editing Analog to Digital Paging Extension: " + oldextension + " : " + olddevice);
    if (auto tooLong = TooLongExtension(record)) {
        replyBody = *tooLong;
        return;
    }
    replyBody = ReplyOfDatabaseWork(SaveFailure(), [&] {
        ADPagingTable table(db);
        // The record found is the record changed, and its zone is still there.
        DbTransaction transaction(db);
        // The zone is resolved before the record is looked up, so an unknown zone is reported even
        // when the record is also missing.
        const auto zoneid = ZoneTable(db).FindId(zonename);
        if (!zoneid) {
            return UnknownZone(zonename);
        }
        record.zoneid = *zoneid;
        const auto adpagingid = table.FindId(oldextension, olddevice);
        if (!adpagingid) {
            return StatusError(-1501, "Unable to find paging extensions record");
        }
        // The record found by the old pair gets the new extension, device and zone.
        table.Update(*adpagingid, record);
        transaction.Commit();
        return std::string(kStatusOk);
    });
}

void RemoveADPagingExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    const std::string extension = request.Parameter(0);
    const std::string device = request.Parameter(1);
    WriteLog(std::string(kLogPrefix) + "Removing Analog to Digital Paging Extension: " + extension +
             " : " + device);
    replyBody = ReplyOfDatabaseWork(SaveFailure(), [&] {
        // A single call removes the record by extension and device, so no transaction is opened.
        ADPagingTable(db).Remove(extension, device);
        return std::string(kStatusOk);
    });
}

void SetADOptions(const QxRequest& request, std::string& replyBody, SettingsStore& settings) {
    // The flags are read in order, and the first invalid one answers with its own warning; for
    // example, an invalid parameter 0 names extension dialing, and parameter 1 is never read.
    const auto playExtension = ReadOption(request, 0, "extension dialing", replyBody);
    if (!playExtension) {
        return;
    }
    const auto playPaging = ReadOption(request, 1, "paging", replyBody);
    if (!playPaging) {
        return;
    }
    const bool playExtensionWav = *playExtension;
    const bool playPagingWav = *playPaging;
    const std::string extensionWavFile = request.Parameter(2);
    const std::string pagingWavFile = request.Parameter(3);
    // A file is required only when its flag is True; with False, an empty file name is accepted
    // and stored.
    if (playExtensionWav && extensionWavFile.empty()) {
        replyBody =
            StatusError(-3201, "Warning: Please select a WAV file to play for extension dialing");
        return;
    }
    if (playPagingWav && pagingWavFile.empty()) {
        replyBody = StatusError(-3201, "Warning: Please select a WAV file to play for paging");
        return;
    }
    // All four values change in one Update, and only after every check has passed.
    settings.Update([&](Settings& changed) {
        changed.adPlayExtensionWav = playExtensionWav;
        changed.adPlayPagingWav = playPagingWav;
        changed.adExtensionWavFile = extensionWavFile;
        changed.adPagingWavFile = pagingWavFile;
    });
    replyBody = kStatusOk;
}

}  // namespace zentrana
