/*
 * Edits the service's AXL connection (server, port, user and password) and opens the AXL phone
 * manager. The port box starts at 8443 until FillFromSettings overwrites every box from the
 * console-wide settings. Apply parses the port and sends AXLSETOPTIONS with the four values; only
 * if the reply is not an error does it copy them into the settings. After each fill or successful
 * apply, Manage Phones is enabled exactly when the address box is not empty, and an accepted phone
 * manager emits phonesChanged.
 */
#include "console/mainwindow/axlarea.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "console/app/consolecontext.h"
#include "console/app/errorreply.h"
#include "console/client/replyreader.h"
#include "console/dialogs/additionalcm.h"
#include "console/dialogs/axlmanager.h"
#include "console/mainwindow/devicecommand.h"
#include "console/mainwindow/listreply.h"
#include "console/mainwindow/messageboxes.h"

namespace zentrana::console {

namespace {

constexpr std::string_view kAxlSetOptions = "AXLSETOPTIONS";
constexpr std::string_view kAxlPortWarning = "Invalid AXL port. Port should be a number value.";

QLineEdit* NewEdit(const QString& objectName, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    return edit;
}

// Reads the box afresh on every call, so the settings saved after Apply hold what the box held
// when the command was sent.
std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

}  // namespace

AxlArea::AxlArea(ConsoleContext& context, QWidget* parent)
    : QGroupBox(QStringLiteral("Cisco AXL:Auto Phone Management"), parent), context_(context) {
    BuildControls();
}

void AxlArea::BuildControls() {
    addressEdit_ = NewEdit(QStringLiteral("teCiscoAXLIP"), this);
    portEdit_ = NewEdit(QStringLiteral("teCiscoAXLPort"), this);
    // The validator admits only zero to five digits, so the box can hold "" or, for example,
    // 99999; ApplyClicked still parses the text before it is used.
    portEdit_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,5}")), portEdit_));
    portEdit_->setMaxLength(5);
    portEdit_->setText(QStringLiteral("8443"));
    userEdit_ = NewEdit(QStringLiteral("teCiscoAXLUser"), this);
    passwordEdit_ = NewEdit(QStringLiteral("teCiscoAXLPassword"), this);
    passwordEdit_->setEchoMode(QLineEdit::Password);

    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    form->addRow(QStringLiteral("Cisco Server IP/Host Name:"), addressEdit_);
    form->addRow(QStringLiteral("Cisco AXL Port (default 8443):"), portEdit_);
    form->addRow(QStringLiteral("Cisco User Name:"), userEdit_);
    form->addRow(QStringLiteral("Cisco Password:"), passwordEdit_);

    applyButton_ = new QPushButton(QStringLiteral("Apply"), this);
    applyButton_->setObjectName(QStringLiteral("btnManagePhones"));
    managePhonesButton_ = new QPushButton(QStringLiteral("Manage Phones"), this);
    managePhonesButton_->setObjectName(QStringLiteral("btnCiscoAXLManagePhones"));
    // Kept for the call-manager list, which this release does not offer.
    multipleCmButton_ = new QPushButton(QStringLiteral("Add Multiple CMs..."), this);
    multipleCmButton_->setObjectName(QStringLiteral("btnMultipleCM"));
    // Hidden but still connected, so MultipleCmClicked can run only if something shows the button.
    multipleCmButton_->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(applyButton_);
    buttons->addWidget(managePhonesButton_);
    buttons->addWidget(multipleCmButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(applyButton_, &QPushButton::clicked, this, &AxlArea::ApplyClicked);
    connect(managePhonesButton_, &QPushButton::clicked, this, &AxlArea::ManagePhonesClicked);
    connect(multipleCmButton_, &QPushButton::clicked, this, &AxlArea::MultipleCmClicked);
}

void AxlArea::FillFromSettings() {
    const auto& settings = context_.settings;
    addressEdit_->setText(QString::fromStdString(settings.ciscoAxlIp));
    portEdit_->setText(QString::number(settings.ciscoAxlPort));
    userEdit_->setText(QString::fromStdString(settings.ciscoAxlUser));
    passwordEdit_->setText(QString::fromStdString(settings.ciscoAxlPassword));
    EnableManagePhones();
}

void AxlArea::EnableManagePhones() {
    // Goes by the address box, not the saved settings, and is called only after a fill or a
    // successful Apply, so typing an address alone does not change the button.
    managePhonesButton_->setEnabled(!addressEdit_->text().isEmpty());
}

void AxlArea::ApplyClicked() {
    // A port that ParseWholeNumber cannot read stops the apply with a warning before anything is
    // sent.
    const auto port = ParseWholeNumber(Text(portEdit_));
    if (!port) {
        ShowWarning(this, kAxlPortWarning);
        return;
    }
    const std::string text = context_.Send(
        DeviceManagerCommand(kAxlSetOptions, {{"CISCOAXLIP", Text(addressEdit_)},
                                              {"CISCOAXLPORT", std::to_string(*port)},
                                              {"CISCOAXLUSERNAME", Text(userEdit_)},
                                              {"CISCOAXLPASSWORD", Text(passwordEdit_)}}));
    // On an error reply, both the settings and the Manage Phones button stay as they were.
    if (ShowIfErrorReply(window(), Reply::Read(text, kDeviceManagerObject, kAxlSetOptions))) {
        return;
    }
    auto& settings = context_.settings;
    settings.ciscoAxlIp = Text(addressEdit_);
    settings.ciscoAxlPort = *port;
    settings.ciscoAxlUser = Text(userEdit_);
    settings.ciscoAxlPassword = Text(passwordEdit_);
    EnableManagePhones();
}

void AxlArea::ManagePhonesClicked() {
    TfrmCiscoAXLManager manager(context_, window());
    // Only an accepted manager emits phonesChanged; cancelling leaves listeners alone.
    if (manager.exec() == QDialog::Accepted) {
        emit phonesChanged();
    }
}

void AxlArea::MultipleCmClicked() {
    // The dialog's result is not looked at; nothing here is refreshed afterwards.
    TfrmAdditionalCM callManagers(context_, window());
    callManagers.exec();
}

}  // namespace zentrana::console
