/*
 * Edits the service's SIP server address, port and allow-all-extensions choice. FillFromSettings
 * copies the console-wide settings into the controls. Apply checks the port and then the server,
 * and sends SIPSETOPTIONS to the device manager. Only when the reply is not an error does it store
 * the server and port back into those settings.
 */
#include "console/mainwindow/sipsettingsarea.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/app/consolecontext.h"
#include "console/app/errorreply.h"
#include "console/client/replyreader.h"
#include "console/mainwindow/devicecommand.h"
#include "console/mainwindow/listreply.h"
#include "console/mainwindow/messageboxes.h"
#include "console/mainwindow/portcheck.h"

namespace zentrana::console {

namespace {

constexpr std::string_view kSipSetOptions = "SIPSETOPTIONS";
constexpr std::string_view kBlankServerWarning =
    "Invalid SIP server IP/hostname. Can not be blank.";

QLineEdit* NewEdit(const QString& objectName, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    return edit;
}

}  // namespace

SipSettingsArea::SipSettingsArea(ConsoleContext& context, QWidget* parent)
    : QGroupBox(QStringLiteral("SIP Settings"), parent), context_(context) {
    BuildControls();
}

void SipSettingsArea::BuildControls() {
    serverEdit_ = NewEdit(QStringLiteral("teSIPServerIP"), this);
    portEdit_ = NewEdit(QStringLiteral("teSIPServerPort"), this);
    // SIPSETOPTIONS carries no domain, so this box is neither filled nor sent.
    domainEdit_ = NewEdit(QStringLiteral("teSIPDomain"), this);
    allowAllCheck_ = new QCheckBox(QStringLiteral("Allow Paging From All Extensions"), this);
    allowAllCheck_->setObjectName(QStringLiteral("cbSIPAllowAllExt"));
    applyButton_ = new QPushButton(QStringLiteral("Apply"), this);
    applyButton_->setObjectName(QStringLiteral("btnApplySIPSettings"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("SIP Server IP/Host Name:"), serverEdit_);
    form->addRow(QStringLiteral("SIP Server Port:"), portEdit_);
    form->addRow(QStringLiteral("Domain:"), domainEdit_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(allowAllCheck_);
    layout->addWidget(applyButton_, 0, Qt::AlignLeft);

    connect(applyButton_, &QPushButton::clicked, this, &SipSettingsArea::ApplyClicked);
}

void SipSettingsArea::FillFromSettings() {
    serverEdit_->setText(QString::fromStdString(context_.settings.sipServerIp));
    portEdit_->setText(QString::number(context_.settings.sipServerPort));
    allowAllCheck_->setChecked(context_.settings.sipAllowAllExt);
}

void SipSettingsArea::ApplyClicked() {
    // The port is checked first, so with a bad port and an empty server only the port warning
    // appears.
    const auto checked = CheckPortText(portEdit_->text().toStdString());
    // A refused port shows its warning and stops before anything else is read or sent.
    if (!checked.port) {
        ShowWarning(this, checked.warning);
        return;
    }
    const std::string server = serverEdit_->text().toStdString();
    // Only an empty server is refused; spaces or any other text go to the service as typed.
    if (server.empty()) {
        ShowWarning(this, kBlankServerWarning);
        return;
    }
    // Kept even when the service refuses the rest: it takes this choice before checking the port.
    context_.settings.sipAllowAllExt = allowAllCheck_->isChecked();
    // The port goes as the parsed number rather than the typed text, and the allow-all choice as
    // True or False.
    const std::string text = context_.Send(DeviceManagerCommand(
        kSipSetOptions, {{"SIPSERVERIP", server},
                         {"SIPSERVERPORT", std::to_string(*checked.port)},
                         {"SIPALLOWALLEXT", allowAllCheck_->isChecked() ? "True" : "False"}}));
    // When ShowIfErrorReply reports an error reply, the old server and port stay in the settings.
    if (ShowIfErrorReply(window(), Reply::Read(text, kDeviceManagerObject, kSipSetOptions))) {
        return;
    }
    // Stored only after the reply carried no error, so FillFromSettings later shows the last
    // values applied successfully.
    context_.settings.sipServerIp = server;
    context_.settings.sipServerPort = *checked.port;
}

}  // namespace zentrana::console
