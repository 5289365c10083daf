#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ctl/consoleclient.h"
#include "service/commands/devicemanagerfunctions.h"
#include "service/commands/zonemanagerfunctions.h"
#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/host/settings.h"
#include "service/host/settingsstore.h"
#include "service/protocol/qxrequest.h"
#include "service/storage/globaldb.h"
#include "service/storage/threaddb.h"
#include "tests/commands/serviceparts.h"
#include "tests/support/rows.h"
#include "tests/support/tempdir.h"

namespace zentrana::test {

// A fresh database and log per test, with the two command objects of the group commands.
class ZoneCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetProgramDir(dir_.path());
        SetLogOptions({});
        ServiceStopping = 0;
        StartLogging(dir_.path() / "logs");
        InitDatabase();
        db_ = std::make_unique<TThreadDB>();
    }

    void TearDown() override {
        db_.reset();
        FreeGlobalDatabase();
        StopLogging();
    }

    TThreadDB& Db() { return *db_; }
    SettingsStore& Store() { return settings_; }
    DeviceManagerParts Parts() { return parts_.Parts(); }

    // The reply body of a DEVICEMANAGER command with positional parameters.
    std::string Device(const std::string& command, const std::vector<std::string>& values) {
        const QxRequest request(BuildRequest("DEVICEMANAGER", command, values));
        std::string body = "left over";
        devices_.ProcessDeviceManagerCommand(request, body, *db_);
        return body;
    }

    std::string Zones(const std::string& command, const std::vector<std::string>& values) {
        return ZonesRequest(BuildRequest("ZONEMANAGER", command, values));
    }

    std::string ZonesRequest(const std::string& text) {
        const QxRequest request(text);
        std::string body = "left over";
        ProcessZoneManagerCommand(request, body, *db_);
        return body;
    }

    // Every row of a query, each column as text ("" for NULL).
    Table Rows(const std::string& sql) { return test::Rows(*db_, sql); }

    void Execute(const std::string& sql) { test::Exec(*db_, sql); }

    // A phone as the phone commands store it; returns its identity.
    int AddPhone(const std::string& name, const std::string& ip) {
        DbQuery insert(
            "insert into ciscophone(ciscophoneid,phonename,phoneip,phoneextension,"
            "phonevolume) values (" +
            NextIdentity("ciscophone", "ciscophoneid") + ",:name,:ip,'100',-1)");
        insert.SetParam("name", name);
        insert.SetParam("ip", ip);
        test::Exec(*db_, insert);
        return std::stoi(Rows("select max(ciscophoneid) from ciscophone")[0][0]);
    }

    // Every inserted row fails from now on, as when the database refuses changes.
    void BreakInserts() { Execute("drop table identitysequence"); }

    std::string LogText() {
        FlushLog();
        return test::ReadFolderFiles(dir_.path() / "logs");
    }

  private:
    TempDir dir_;
    SettingsStore settings_{DefaultSettings(dir_.path()), dir_.path() / "zentrana.ini"};
    std::unique_ptr<TThreadDB> db_;
    ServiceParts parts_;
    TDeviceManagerFunctions devices_{settings_, parts_.Parts()};
};

}  // namespace zentrana::test
