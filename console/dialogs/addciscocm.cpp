/*
 * Dialog that adds a call manager or edits the one stored under a given IP address. In edit mode
 * the first show asks the service for the record with GETCISCOCM and fills the boxes, keeping the
 * record's id for the edit command. Save checks the port, sends ADDCISCOCM or EDITCISCOCM, and
 * accepts unless the reply is reported as an error.
 */
#include "console/dialogs/addciscocm.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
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

constexpr int kWidth = 225;
constexpr int kHeight = 182;

// Errors of this dialog are shown at the main window's corner: the owner of the list that
// opened it.
QWidget* MainWindowOf(QWidget* dialog) {
    // Goes from the dialog to the list that owns it, then to that list's owning window. A dialog
    // opened from a list window that belongs to the main window therefore resolves to the main
    // window. Without an owner the dialog itself is used, and an owner with no parent window is
    // used as is.
    QWidget* owner = dialog->parentWidget();
    if (owner == nullptr) {
        return dialog;
    }
    QWidget* ownersOwner = owner->window()->parentWidget();
    return ownersOwner != nullptr ? ownersOwner->window() : owner->window();
}

}  // namespace

TfrmAddCiscoCM::TfrmAddCiscoCM(ConsoleContext& context, std::optional<std::string> ipaddress,
                               QWidget* parent)
    : QDialog(parent),
      context_(context),
      openadd_(!ipaddress.has_value()),
      ipaddress_(ipaddress.value_or(std::string{})) {
    setWindowTitle(QStringLiteral("Add Cisco CM"));
    BuildControls();
    FixClientSize(this, kWidth, kHeight);
    PlaceOverParent(this);
}

void TfrmAddCiscoCM::BuildControls() {
    addressEdit_ = new QLineEdit(this);
    addressEdit_->setObjectName(QStringLiteral("addressEdit"));
    // Prefilled with the default port. The validator admits only digits, an empty box included.
    portEdit_ = new QLineEdit(QStringLiteral("8443"), this);
    portEdit_->setObjectName(QStringLiteral("portEdit"));
    portEdit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), portEdit_));
    portEdit_->setMaximumWidth(60);
    userEdit_ = new QLineEdit(this);
    userEdit_->setObjectName(QStringLiteral("userEdit"));
    passwordEdit_ = new QLineEdit(this);
    passwordEdit_->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit_->setEchoMode(QLineEdit::Password);

    auto* portRow = new QHBoxLayout;
    portRow->addWidget(portEdit_);
    portRow->addWidget(new QLabel(QStringLiteral("(default: 8443)"), this));
    portRow->addStretch();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("IP Address:"), addressEdit_);
    form->addRow(QStringLiteral("Port:"), portRow);
    form->addRow(QStringLiteral("User Name:"), userEdit_);
    form->addRow(QStringLiteral("Password:"), passwordEdit_);

    QDialogButtonBox* buttons = OkCancelButtons(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmAddCiscoCM::SaveClicked);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addWidget(buttons);
}

void TfrmAddCiscoCM::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Loading runs once, on the first show, so the dialog is already visible when a warning or
    // rejection follows.
    if (shown_) {
        return;
    }
    shown_ = true;
    if (!openadd_) {
        addressEdit_->setText(ToQString(ipaddress_));
        LoadCallManager();
    }
}

bool TfrmAddCiscoCM::LoadCallManager() {
    const Reply reply = Reply::Read(context_.Send(GetCallManagerCommand(ipaddress_)),
                                    "DEVICEMANAGER", "GETCISCOCM");
    if (!reply.IsReplyTo()) {
        return true;  // no answer in time: the boxes stay as they are
    }
    if (reply.IsError()) {
        // The reply is captured by copy. It shares the parsed document, so the nodes
        // ShowIfErrorReply reads stay valid after this function returns.
        RejectAfter(this, [this, reply] { ShowIfErrorReply(MainWindowOf(this), reply); });
        return false;
    }
    const std::optional<CallManagerRecord> callManager = ReadCallManagerRecord(reply);
    if (!callManager) {
        RejectAfter(this, [this] {
            ShowWarning(MainWindowOf(this), NoLongerStoredText("call manager", ipaddress_));
        });
        return false;
    }
    // An id that is not a whole number becomes 0.
    ciscocmid_ = ParseWholeNumber(callManager->id).value_or(0);
    portEdit_->setText(ToQString(callManager->port));
    userEdit_->setText(ToQString(callManager->user));
    passwordEdit_->setText(ToQString(callManager->password));
    return true;
}

void TfrmAddCiscoCM::SaveClicked() {
    const Checked<int> port = CheckCallManagerPort(ToStdString(portEdit_->text()));
    // A bad port keeps the dialog open, with the warning over it.
    if (const auto* warning = std::get_if<Warning>(&port)) {
        ShowWarning(this, warning->text);
        return;
    }
    const CallManagerValues callManager{ToStdString(addressEdit_->text()), std::get<int>(port),
                                        ToStdString(userEdit_->text()),
                                        ToStdString(passwordEdit_->text())};
    // Must match the command name the reply is checked against below.
    const char* command = openadd_ ? "ADDCISCOCM" : "EDITCISCOCM";
    const std::string text = openadd_ ? AddCallManagerCommand(callManager)
                                      : EditCallManagerCommand(ciscocmid_, callManager);
    // Unlike the port warning, service errors are shown at the main window. When none is shown,
    // the dialog accepts.
    if (ShowIfErrorReply(MainWindowOf(this),
                         Reply::Read(context_.Send(text), "DEVICEMANAGER", command))) {
        return;
    }
    accept();
}

}  // namespace zentrana::console
