/*
 * Lets the user choose whether the service answers phone authentication itself on a typed port or
 * leaves it to a separate server, and sends that choice. The constructor builds the controls once,
 * and FillFromSettings copies the console-wide mode and port into them. Apply sends
 * AUTHSERVERSETOPTIONS and writes the settings back only when the reply is not an error. The port
 * box is editable only while the own-server choice is checked.
 */
#include "console/mainwindow/authenticationarea.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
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

constexpr std::string_view kAuthServerSetOptions = "AUTHSERVERSETOPTIONS";
// A separate server answers the phones; the service is told the port it would use by default.
constexpr int kSeparateServerPort = 8104;

}  // namespace

AuthenticationArea::AuthenticationArea(ConsoleContext& context, QWidget* parent)
    : QGroupBox(QStringLiteral("Phone Authentication Mode"), parent), context_(context) {
    BuildControls();
}

void AuthenticationArea::BuildControls() {
    ownServerRadio_ = new QRadioButton(QStringLiteral("Use Zentrana Server"), this);
    ownServerRadio_->setObjectName(QStringLiteral("rbUseZentranaServer"));
    separateServerRadio_ =
        new QRadioButton(QStringLiteral("Use Seperate Authentication Server"), this);
    separateServerRadio_->setObjectName(QStringLiteral("rbUseSeparateServer"));
    portEdit_ = new QLineEdit(this);
    portEdit_->setObjectName(QStringLiteral("teAuthPort"));
    applyButton_ = new QPushButton(QStringLiteral("Apply"), this);
    applyButton_->setObjectName(QStringLiteral("btnPhoneAuthentication"));
    // Own server is checked until FillFromSettings runs, so the port box starts enabled.
    ownServerRadio_->setChecked(true);

    auto* portRow = new QHBoxLayout;
    portRow->addSpacing(18);
    portRow->addWidget(new QLabel(QStringLiteral("Port Number:"), this));
    portRow->addWidget(portEdit_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ownServerRadio_);
    layout->addLayout(portRow);
    layout->addWidget(separateServerRadio_);
    layout->addWidget(applyButton_, 0, Qt::AlignLeft);

    connect(ownServerRadio_, &QRadioButton::clicked, this, [this] { portEdit_->setEnabled(true); });
    connect(separateServerRadio_, &QRadioButton::clicked, this,
            [this] { portEdit_->setEnabled(false); });
    connect(applyButton_, &QPushButton::clicked, this, &AuthenticationArea::ApplyClicked);
}

void AuthenticationArea::FillFromSettings() {
    portEdit_->setText(QString::number(context_.settings.authenticationPort));
    // Any nonzero mode counts as a separate server; only 0 checks the own-server radio and enables
    // the port box.
    const bool separate = context_.settings.authenticationMode != 0;
    separateServerRadio_->setChecked(separate);
    ownServerRadio_->setChecked(!separate);
    portEdit_->setEnabled(!separate);
}

void AuthenticationArea::ApplyClicked() {
    // Starts from the separate-server values, mode 1 and the fixed port; only the own-server
    // choice replaces them with mode 0 and the typed port.
    int mode = 1;
    int port = kSeparateServerPort;
    if (ownServerRadio_->isChecked()) {
        const auto checked = CheckPortText(portEdit_->text().toStdString());
        // A port that CheckPortText rejects stops here with its warning. Nothing is sent and the
        // settings keep their values.
        if (!checked.port) {
            ShowWarning(this, checked.warning);
            return;
        }
        mode = 0;
        port = *checked.port;
    }
    const std::string text = context_.Send(DeviceManagerCommand(
        kAuthServerSetOptions, {{"AUTHENTICATIONMODE", std::to_string(mode)},
                                {"AUTHENTICATIONPORT", std::to_string(port)}}));
    // An error reply is shown over the main window and leaves the settings untouched, so they only
    // change after the service has accepted the values.
    if (ShowIfErrorReply(window(),
                         Reply::Read(text, kDeviceManagerObject, kAuthServerSetOptions))) {
        return;
    }
    context_.settings.authenticationMode = mode;
    context_.settings.authenticationPort = port;
}

}  // namespace zentrana::console
