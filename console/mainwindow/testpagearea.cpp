/*
 * Plays a test WAV file to a group through the service, and stops it. The group comes from the
 * selectedGroup callback given at construction, read afresh on each click. The file path comes
 * from the edit box or from a browse dialog that opens in the program's sounds folder. Each
 * command's reply goes through ShowIfErrorReply, and EnableForGroups switches all four controls
 * together.
 */
#include "console/mainwindow/testpagearea.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "console/app/consolecontext.h"
#include "console/app/errorreply.h"
#include "console/client/replyreader.h"
#include "console/mainwindow/devicecommand.h"
#include "console/mainwindow/listreply.h"
#include "console/mainwindow/messageboxes.h"

namespace zentrana::console {

namespace {

constexpr std::string_view kTestCiscoZone = "TESTCISCOZONE";
constexpr std::string_view kTestCiscoZoneStop = "TESTCISCOZONESTOP";
constexpr std::string_view kNoFileWarning = "Please select an audio file";
constexpr std::string_view kNoGroupWarning = "Please create a Cisco zone";

QPushButton* NewButton(const QString& text, const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    return button;
}

}  // namespace

TestPageArea::TestPageArea(ConsoleContext& context, std::function<std::string()> selectedGroup,
                           QWidget* parent)
    : QGroupBox(QStringLiteral("Test Group"), parent),
      context_(context),
      selectedGroup_(std::move(selectedGroup)) {
    BuildControls();
}

void TestPageArea::BuildControls() {
    fileEdit_ = new QLineEdit(this);
    fileEdit_->setObjectName(QStringLiteral("teCiscoZoneTestFile"));
    browseButton_ = NewButton(QStringLiteral("Browse..."), QStringLiteral("btnBrowse"), this);
    playButton_ = NewButton(QStringLiteral("Play File"), QStringLiteral("btnPlayFile"), this);
    stopButton_ = NewButton(QStringLiteral("Stop File"), QStringLiteral("btnStopFile"), this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("WAV File:"), this), 0, 0, 1, 3);
    layout->addWidget(fileEdit_, 1, 0, 1, 2);
    layout->addWidget(browseButton_, 1, 2);
    layout->addWidget(playButton_, 2, 0);
    layout->addWidget(stopButton_, 2, 1);

    connect(browseButton_, &QPushButton::clicked, this, &TestPageArea::BrowseClicked);
    connect(playButton_, &QPushButton::clicked, this, &TestPageArea::PlayClicked);
    connect(stopButton_, &QPushButton::clicked, this, &TestPageArea::StopClicked);
}

void TestPageArea::EnableForGroups(bool groupsExist) {
    for (QWidget* control :
         {static_cast<QWidget*>(fileEdit_), static_cast<QWidget*>(browseButton_),
          static_cast<QWidget*>(playButton_), static_cast<QWidget*>(stopButton_)}) {
        // The WAV File label is not in this list and stays enabled.
        control->setEnabled(groupsExist);
    }
}

QString TestPageArea::SoundsFolder() const {
    // A programDir of /opt/app gives /opt/app/sounds as the dialog's starting folder.
    const auto folder = std::filesystem::path(context_.settings.programDir) / "sounds";
    return QString::fromStdString(folder.string());
}

void TestPageArea::BrowseClicked() {
    const QString file =
        QFileDialog::getOpenFileName(window(), QStringLiteral("Open"), SoundsFolder(),
                                     QStringLiteral("Wav files (*.wav *.WAV)"));
    // A cancelled dialog returns an empty name and leaves the typed path as it was.
    if (!file.isEmpty()) {
        fileEdit_->setText(file);
    }
}

void TestPageArea::PlayClicked() {
    // Only emptiness is checked here; whether the file exists is left to the service.
    if (fileEdit_->text().isEmpty()) {
        ShowWarning(this, kNoFileWarning);
        return;
    }
    // An empty group name means there is no group to play to, which the warning asks the user to
    // create.
    const std::string group = selectedGroup_();
    if (group.empty()) {
        ShowWarning(this, kNoGroupWarning);
        return;
    }
    // The service runs on this machine, so the path is read there as typed here.
    const std::string text = context_.Send(DeviceManagerCommand(
        kTestCiscoZone, {{"ZONENAME", group}, {"AUDIOFILE", fileEdit_->text().toStdString()}}));
    // An error reply is shown over the window; nothing else follows from the reply.
    ShowIfErrorReply(window(), Reply::Read(text, kDeviceManagerObject, kTestCiscoZone));
}

void TestPageArea::StopClicked() {
    // Stop needs no file, only a group, so it can be sent with the path box empty.
    const std::string group = selectedGroup_();
    if (group.empty()) {
        ShowWarning(this, kNoGroupWarning);
        return;
    }
    const std::string text =
        context_.Send(DeviceManagerCommand(kTestCiscoZoneStop, {{"ZONENAME", group}}));
    ShowIfErrorReply(window(), Reply::Read(text, kDeviceManagerObject, kTestCiscoZoneStop));
}

}  // namespace zentrana::console
