// The test page from the Groups page: "Browse..." picks the file, fake phones on port 80 receive
// the start command when "Play File" is pressed and the stop command when "Stop File" is; a group
// without phones gets the service's error shown.

#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "tests/console/mainwindow/mainwindowharness.h"
#include "tests/e2e/pagingfixture.h"
#include "tests/support/fakephone.h"
#include "tests/support/membersrequest.h"
#include "tests/support/tempdir.h"

using namespace zentrana::console;
using namespace zentrana::console::test;
using zentrana::test::FakePhones;

namespace {

constexpr std::chrono::milliseconds kPhoneWait{10000};

// How many requests carried this Execute URL.
int RequestsWithUrl(const FakePhones& phones, const std::string& url) {
    int count = 0;
    for (const auto& request : phones.Requests()) {
        if (request.bytes.find("URL=\"" + url + "\"") != std::string::npos) {
            ++count;
        }
    }
    return count;
}

}  // namespace

class TestPageTest : public QObject {
    Q_OBJECT

  private slots:
    void playAndStopReachThePhones();
    void aGroupWithoutPhonesShowsTheServiceError();
};

void TestPageTest::playAndStopReachThePhones() {
    FakePhones phones(80);
    phones.Listen("127.0.1.1");
    phones.Listen("127.0.1.2");
    // The program folder of the console, with the "sounds" folder that "Browse..." starts in.
    zentrana::test::TempDir program;
    std::filesystem::create_directory(program.path() / "sounds");
    const auto wav = program.path() / "sounds" / "tone.wav";
    // Long enough that only "Stop File" can end it within the test.
    std::ofstream(wav, std::ios::binary) << zentrana::test::ToneWav(60);

    MainWindowHarness harness;
    QVERIFY2(harness.Ready(), harness.Error().c_str());
    QVERIFY(harness.Ctl(
        {"DEVICEMANAGER", "ADDCISCOZONE", "Floor", "239.1.2.3", "23000", "127.0.0.1", "1", "35"}));
    QVERIFY(harness.Ctl(
        {"DEVICEMANAGER", "ADDCISCOPHONE", "Lobby", "2001", "127.0.1.1", "", "", "-1"}));
    QVERIFY(
        harness.Ctl({"DEVICEMANAGER", "ADDCISCOPHONE", "Desk", "2002", "127.0.1.2", "", "", "-1"}));
    QVERIFY(harness.Ctl({"--raw"}, zentrana::test::MembersRequest("Floor", {"Lobby", "Desk"})));

    MainWindow* window = harness.OpenWindow();
    QVERIFY(window != nullptr);
    ChooseSideBarItem(window, 1);
    harness.Context().settings.programDir = program.path().string() + "/";
    const QString wavPath = QString::fromStdString(wav.string());
    QString startFolder;
    QStringList filters;
    WhenModalAppears([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            modal->close();
            return;
        }
        startFolder = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        // Typed, as a user may: selecting waits for the dialog to have read the folder, which a
        // busy machine may not have done yet.
        dialog->selectFile(wavPath);
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            name->setText(wavPath);
        }
        QMetaObject::invokeMethod(dialog, "accept");
    });
    harness.Button("btnBrowse")->click();
    QCOMPARE(startFolder, QString::fromStdString((program.path() / "sounds").string()));
    QCOMPARE(filters, QStringList{"Wav files (*.wav *.WAV)"});
    QCOMPARE(harness.Find<QLineEdit>("teCiscoZoneTestFile")->text(), wavPath);

    QCOMPARE(AnswerMessageBox([&] { harness.Button("btnPlayFile")->click(); }), QString());
    QVERIFY(phones.WaitForRequests(2, kPhoneWait));
    QCOMPARE(RequestsWithUrl(phones, "RTPMRx:239.1.2.3:23000:35"), 2);
    QCOMPARE(phones.RequestsTo("127.0.1.1").size(), std::size_t{1});
    QCOMPARE(phones.RequestsTo("127.0.1.2").size(), std::size_t{1});
    SaveScreenshot(window, QStringLiteral("mainwindow-testpage"));

    QCOMPARE(AnswerMessageBox([&] { harness.Button("btnStopFile")->click(); }), QString());
    QVERIFY(phones.WaitForRequests(4, kPhoneWait));
    QCOMPARE(RequestsWithUrl(phones, "RTPMRx:Stop"), 2);
}

void TestPageTest::aGroupWithoutPhonesShowsTheServiceError() {
    MainWindowHarness harness;
    QVERIFY2(harness.Ready(), harness.Error().c_str());
    QVERIFY(harness.Ctl(
        {"DEVICEMANAGER", "ADDCISCOZONE", "Empty", "239.1.2.4", "23002", "127.0.0.1", "1", "35"}));
    QVERIFY(harness.OpenWindow() != nullptr);
    harness.Find<QLineEdit>("teCiscoZoneTestFile")->setText(QStringLiteral("/nonexistent.wav"));
    QCOMPARE(AnswerMessageBox([&] { harness.Button("btnPlayFile")->click(); }),
             QStringLiteral(
                 "Error: -3001 - WARNING: No Cisco phones are assigned to the selected zone"));
}

QTEST_MAIN(TestPageTest)
#include "testpage_test.moc"
