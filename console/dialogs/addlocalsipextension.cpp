/*
 * Dialog that adds or edits one local SIP extension on the device manager. The constructor builds
 * the form and fills the "Map To Group:" list from the zone manager. The first showEvent then
 * either asks for the next free local port (add) or loads the stored extension (edit). SaveClicked
 * gathers the fields, lets CheckLocalSipFields validate them and produce the two ports, and sends
 * an add or edit command, accepting only when that reply is not shown as an error. The
 * sound-on-connect widgets are never shown, yet still carry loaded values into the saved command.
 */
#include "console/dialogs/addlocalsipextension.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <variant>

#include "console/app/consolecontext.h"
#include "console/app/errorreply.h"
#include "console/dialogs/dialogchecks.h"
#include "console/dialogs/dialogcommands.h"
#include "console/dialogs/dialogreplies.h"
#include "console/dialogs/dialogsupport.h"

namespace zentrana::console {
namespace {

constexpr int kWidth = 361;
constexpr int kHeight = 267;
// Server port shown when an edited extension uses the default SIP server.
constexpr const char* kDefaultServerPort = "5060";

}  // namespace

TfrmAddLocalSIPExtension::TfrmAddLocalSIPExtension(ConsoleContext& context,
                                                   std::optional<std::string> oldextension,
                                                   QWidget* parent)
    : QDialog(parent),
      context_(context),
      openadd_(!oldextension.has_value()),
      oldextension_(oldextension.value_or(std::string{})) {
    setWindowTitle(QStringLiteral("Add Local SIP Extension"));
    BuildControls();
    FixClientSize(this, kWidth, kHeight);
    // Runs before the dialog is shown, so the group list is in place before LoadExtension looks up
    // the stored group name in it.
    LoadZoneList();
}

void TfrmAddLocalSIPExtension::BuildControls() {
    extensionEdit_ = new QLineEdit(this);
    extensionEdit_->setObjectName(QStringLiteral("extensionEdit"));
    passwordEdit_ = new QLineEdit(this);
    passwordEdit_->setObjectName(QStringLiteral("passwordEdit"));
    // The password is only hidden while typed; it is sent as typed, with no check.
    passwordEdit_->setEchoMode(QLineEdit::Password);
    localPortEdit_ = new QLineEdit(this);
    localPortEdit_->setObjectName(QStringLiteral("localPortEdit"));
    localPortEdit_->setMaximumWidth(60);
    zoneCombo_ = new QComboBox(this);
    zoneCombo_->setObjectName(QStringLiteral("zoneCombo"));
    auto* zoneLabel = new QLabel(QStringLiteral("Map To Group:"), this);
    zoneLabel->setToolTip(
        QStringLiteral("Maps extension directly to zone for bridging SIP pages to Barix devices"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("SIP Extension:"), extensionEdit_);
    form->addRow(QStringLiteral("Extension Password:"), passwordEdit_);
    form->addRow(QStringLiteral("Local Port Number:"), localPortEdit_);
    form->addRow(zoneLabel, zoneCombo_);

    auto* serverBox = new QGroupBox(QStringLiteral("SIP Server Options"), this);
    defaultServerRadio_ =
        new QRadioButton(QStringLiteral("Connect to default SIP Server"), serverBox);
    otherServerRadio_ =
        new QRadioButton(QStringLiteral("Connect to different SIP Server"), serverBox);
    defaultServerRadio_->setObjectName(QStringLiteral("defaultServerRadio"));
    otherServerRadio_->setObjectName(QStringLiteral("otherServerRadio"));
    // A new extension starts on the default server, with the server boxes still enabled.
    defaultServerRadio_->setChecked(true);
    serverEdit_ = new QLineEdit(serverBox);
    serverEdit_->setObjectName(QStringLiteral("serverEdit"));
    serverPortEdit_ = new QLineEdit(serverBox);
    serverPortEdit_->setObjectName(QStringLiteral("serverPortEdit"));
    serverPortEdit_->setMaximumWidth(60);
    // Choosing another server must let the user type it, also after an edit that showed the
    // default server with these boxes disabled.
    connect(otherServerRadio_, &QRadioButton::clicked, this, [this] {
        serverEdit_->setEnabled(true);
        serverPortEdit_->setEnabled(true);
    });
    auto* serverForm = new QFormLayout;
    serverForm->addRow(QStringLiteral("SIP Server IP/Host Name:"), serverEdit_);
    serverForm->addRow(QStringLiteral("SIP Server Port:"), serverPortEdit_);
    auto* serverLayout = new QVBoxLayout(serverBox);
    serverLayout->addWidget(defaultServerRadio_);
    serverLayout->addWidget(otherServerRadio_);
    serverLayout->addLayout(serverForm);

    // Sound on connect: never shown; what is loaded goes back unchanged with an edit.
    playSoundCheck_ = new QCheckBox(QStringLiteral("Play Sound on Connect:"), this);
    playSoundCheck_->setObjectName(QStringLiteral("playSoundCheck"));
    soundFileEdit_ = new QLineEdit(this);
    soundFileEdit_->setObjectName(QStringLiteral("soundFileEdit"));
    browseButton_ = new QPushButton(QStringLiteral("Browse..."), this);
    browseButton_->setObjectName(QStringLiteral("browseButton"));
    for (QWidget* hidden :
         {static_cast<QWidget*>(playSoundCheck_), static_cast<QWidget*>(soundFileEdit_),
          static_cast<QWidget*>(browseButton_)}) {
        hidden->hide();
    }
    connect(browseButton_, &QPushButton::clicked, this, [this] {
        // Opens in the "sounds" folder under the program directory and offers only .wav files; a
        // cancelled choice keeps the old file name.
        const QString file = QFileDialog::getOpenFileName(
            this, QString(), ToQString(context_.settings.programDir + "sounds"),
            QStringLiteral("Wav files (*.wav *.WAV)"));
        if (!file.isEmpty()) {
            soundFileEdit_->setText(file);
        }
    });

    QDialogButtonBox* buttons = OkCancelButtons(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmAddLocalSIPExtension::SaveClicked);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(serverBox);
    layout->addStretch();
    layout->addWidget(buttons);
}

void TfrmAddLocalSIPExtension::LoadZoneList() {
    const Reply reply =
        Reply::Read(context_.Send(ListCiscoGroupsCommand()), "ZONEMANAGER", "LISTCISCOGROUPS");
    // With no answer in time the combo keeps what it had, which for a new dialog is no entries at
    // all, not even the blank one.
    if (!reply.IsReplyTo()) {
        return;
    }
    zoneCombo_->clear();
    // Index 0 is the blank "no group" entry, so group names start at index 1.
    zoneCombo_->addItem(QString());  // no group
    zonelist_.clear();
    const std::optional<std::vector<GroupRow>> groups = ReadCiscoGroups(reply);
    if (!groups) {
        // The warning goes over the parent's top-level window when there is a parent, since this
        // dialog is not yet on screen when the constructor makes this call.
        ShowWarning(parentWidget() != nullptr ? parentWidget()->window() : this,
                    "Unable to get Cisco group count");
    } else {
        for (const GroupRow& group : *groups) {
            zonelist_.push_back({group.id, group.name, false});
            zoneCombo_->addItem(ToQString(group.name));
        }
    }
    zoneCombo_->setCurrentIndex(0);
}

void TfrmAddLocalSIPExtension::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show places the dialog and loads data; later show events leave the boxes as
    // the user edited them.
    if (shown_) {
        return;
    }
    shown_ = true;
    PlaceOverParent(this, /*keepOwnTop=*/true);
    if (openadd_) {
        LoadNextLocalPort();
    } else {
        // The stored extension is shown before the request, so it stays visible when the service
        // does not answer.
        extensionEdit_->setText(ToQString(oldextension_));
        LoadExtension();
    }
}

void TfrmAddLocalSIPExtension::LoadNextLocalPort() {
    const Reply reply = Reply::Read(context_.Send(NextLocalSipPortCommand()), "DEVICEMANAGER",
                                    "GETNEXTAVAILABLELOCALSIPPORT");
    // No answer or a refused request is silent: the local port box just stays empty for the user
    // to fill in.
    if (!reply.IsReplyTo() || reply.IsError()) {
        return;
    }
    if (const std::optional<std::string> port = ReadNextLocalPort(reply)) {
        localPortEdit_->setText(ToQString(OfferedLocalPort(*port)));
    }
}

bool TfrmAddLocalSIPExtension::LoadExtension() {
    const Reply reply = Reply::Read(context_.Send(GetLocalSipCommand(oldextension_)),
                                    "DEVICEMANAGER", "GETLOCALSIPEXTENSION");
    if (!reply.IsReplyTo()) {
        return true;  // no answer in time: the boxes stay as they are
    }
    // A refused request or a missing record goes through RejectAfter with its message; per the
    // class comment, exec() then returns Rejected.
    if (reply.IsError()) {
        RejectAfter(this, [this, reply] { ShowIfErrorReply(this, reply); });
        return false;
    }
    const std::optional<LocalSipRecord> sip = ReadLocalSipRecord(reply);
    if (!sip) {
        RejectAfter(this, [this] {
            ShowWarning(this, NoLongerStoredText("SIP extension", oldextension_));
        });
        return false;
    }
    passwordEdit_->setText(ToQString(sip->password));
    localPortEdit_->setText(ToQString(sip->localPort));
    // A play-sound value that does not parse as a boolean counts as off.
    playSoundCheck_->setChecked(ParseBoolean(sip->playSound).value_or(false));
    soundFileEdit_->setText(ToQString(sip->soundFile));
    // findText gives -1 when the stored group is not listed and 0 for the blank entry, so only a
    // listed group name moves the selection; otherwise the blank "no group" entry stays.
    const int entry = zoneCombo_->findText(ToQString(sip->zoneName), Qt::MatchExactly);
    if (entry > 0) {
        zoneCombo_->setCurrentIndex(entry);
    }
    // The stored server counts as another server only when it is set and differs from the
    // configured default SIP server IP. For example, a stored server equal to sipServerIp selects
    // the default radio, empties the host box, shows port 5060 and disables both boxes.
    const bool otherServer = !sip->server.empty() && sip->server != context_.settings.sipServerIp;
    otherServerRadio_->setChecked(otherServer);
    defaultServerRadio_->setChecked(!otherServer);
    serverEdit_->setText(otherServer ? ToQString(sip->server) : QString());
    serverPortEdit_->setText(otherServer ? ToQString(sip->serverPort)
                                         : QString::fromLatin1(kDefaultServerPort));
    // Only a click on the other-server radio enables these boxes again; a click on the default
    // radio does not disable them.
    serverEdit_->setEnabled(otherServer);
    serverPortEdit_->setEnabled(otherServer);
    return true;
}

void TfrmAddLocalSIPExtension::SaveClicked() {
    LocalSipFields fields;
    fields.playSound = playSoundCheck_->isChecked();
    fields.soundFile = ToStdString(soundFileEdit_->text());
    fields.extension = ToStdString(extensionEdit_->text());
    fields.useDefaultServer = defaultServerRadio_->isChecked();
    fields.server = ToStdString(serverEdit_->text());
    fields.serverPort = ToStdString(serverPortEdit_->text());
    fields.localPort = ToStdString(localPortEdit_->text());
    // The result is either a Warning, shown while the dialog stays open, or the checked server and
    // local ports, which replace the typed port text in the values sent.
    const Checked<LocalSipPorts> checked = CheckLocalSipFields(fields);
    if (const auto* warning = std::get_if<Warning>(&checked)) {
        ShowWarning(this, warning->text);
        return;
    }
    const LocalSipPorts& ports = std::get<LocalSipPorts>(checked);
    // The password and the group are not checked; the group is the combo text, empty for the blank
    // entry, which means no group.
    const LocalSipValues sip{fields.extension,
                             ToStdString(passwordEdit_->text()),
                             fields.useDefaultServer,
                             fields.server,
                             ports.serverPort,
                             ports.localPort,
                             ToStdString(zoneCombo_->currentText()),
                             fields.playSound,
                             fields.soundFile};
    // The command name selects which reply is accepted; an edit also carries the old extension, so
    // the extension can be renamed.
    const char* command = openadd_ ? "ADDLOCALSIPEXTENSION" : "EDITLOCALSIPEXTENSION";
    const std::string text =
        openadd_ ? AddLocalSipCommand(sip) : EditLocalSipCommand(oldextension_, sip);
    // On an error reply the dialog stays open with the user's input.
    if (ShowIfErrorReply(this, Reply::Read(context_.Send(text), "DEVICEMANAGER", command))) {
        return;
    }
    accept();
}

}  // namespace zentrana::console
