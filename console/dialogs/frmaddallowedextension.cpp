/*
 * Runs a small dialog that adds an allowed SIP extension or renames one. The constructor builds a
 * single field with OK and Cancel. showEvent places the dialog and fills in the old extension on
 * the first show only. SaveClicked checks the text, sends the add or edit command, and closes only
 * when the reply is not an error.
 */
#include "console/dialogs/frmaddallowedextension.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "console/app/consolecontext.h"
#include "console/app/errorreply.h"
#include "console/dialogs/dialogchecks.h"
#include "console/dialogs/dialogcommands.h"
#include "console/dialogs/dialogsupport.h"

namespace zentrana::console {
namespace {

constexpr int kWidth = 219;
constexpr int kHeight = 73;

}  // namespace

TAddAllowedExtension::TAddAllowedExtension(ConsoleContext& context,
                                           std::optional<std::string> oldextension, QWidget* parent)
    : QDialog(parent),
      context_(context),
      openadd_(!oldextension.has_value()),
      oldextension_(oldextension.value_or(std::string{})) {
    setWindowTitle(openadd_ ? QStringLiteral("Add Allowed Extension")
                            : QStringLiteral("Edit Allowed Extension"));
    extensionEdit_ = new QLineEdit(this);
    extensionEdit_->setObjectName(QStringLiteral("extensionEdit"));
    extensionEdit_->setMaximumWidth(100);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Extension:"), extensionEdit_);
    QDialogButtonBox* buttons = OkCancelButtons(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TAddAllowedExtension::SaveClicked);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    FixClientSize(this, kWidth, kHeight);
}

void TAddAllowedExtension::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent runs on every show; shown_ limits placement and filling to the first one.
    if (shown_) {
        return;
    }
    shown_ = true;
    // Placed at show time, once the size is fixed and the parent's geometry is final.
    PlaceOverParent(this);
    if (!openadd_) {
        extensionEdit_->setText(ToQString(oldextension_));
    }
}

void TAddAllowedExtension::SaveClicked() {
    const std::string extension = ToStdString(extensionEdit_->text());
    // An invalid extension keeps the dialog open for correction.
    if (const std::optional<Warning> warning = CheckAllowedExtension(extension)) {
        ShowWarning(this, warning->text);
        return;
    }
    // The command name lets Reply::Read match the reply to this command.
    const char* command = openadd_ ? "ADDALLOWEDSIPEXTENSION" : "EDITALLOWEDSIPEXTENSION";
    const std::string text =
        openadd_ ? AddAllowedCommand(extension) : EditAllowedCommand(oldextension_, extension);
    // On an error reply the dialog stays open.
    if (ShowIfErrorReply(this, Reply::Read(context_.Send(text), "DEVICEMANAGER", command))) {
        return;
    }
    accept();
}

}  // namespace zentrana::console
