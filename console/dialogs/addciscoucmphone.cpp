/*
 * Dialog that adds a Cisco UCM phone or edits the one stored under a given name. It shows name,
 * extension and address boxes, a choice between zone volume and a phone volume, and credentials,
 * which are hidden when the settings' authentication mode is 0. In edit mode the first show loads
 * the record with GETCISCOPHONE; a phone whose extension reads AXL then gets its name, extension
 * and address locked. Save passes the boxes to CheckPhoneFields and sends ADDCISCOPHONE or
 * EDITCISCOPHONE, staying open on a warning or an error reply.
 */
#include "console/dialogs/addciscoucmphone.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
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

constexpr int kWidth = 246;
constexpr int kHeight = 301;
// Subtracted from kHeight when the credential rows are hidden: 301 becomes 251.
constexpr int kCredentialsHeight = 50;  // what hiding user name and password saves
// A phone taken over from CUCM carries this instead of an extension; its name, extension and
// address belong to CUCM.
constexpr const char* kAxlExtension = "AXL";

}  // namespace

TfrmAddCiscoPhone::TfrmAddCiscoPhone(ConsoleContext& context, std::optional<std::string> oldname,
                                     QWidget* parent)
    : QDialog(parent),
      context_(context),
      openadd_(!oldname.has_value()),
      oldname_(oldname.value_or(std::string{})) {
    setWindowTitle(QStringLiteral("Add Cisco UCM Phone"));
    BuildControls();
    // Sized before PlaceOverParent, so the placement uses the final size.
    HideCredentialsWhenNotUsed();
    PlaceOverParent(this);
}

void TfrmAddCiscoPhone::BuildControls() {
    auto* form = new QFormLayout;
    nameEdit_ = new QLineEdit(this);
    nameEdit_->setObjectName(QStringLiteral("nameEdit"));
    extensionEdit_ = new QLineEdit(this);
    extensionEdit_->setObjectName(QStringLiteral("extensionEdit"));
    addressEdit_ = new QLineEdit(this);
    addressEdit_->setObjectName(QStringLiteral("addressEdit"));
    form->addRow(QStringLiteral("Name:"), nameEdit_);
    form->addRow(QStringLiteral("Extension:"), extensionEdit_);
    form->addRow(QStringLiteral("IP/Host Name:"), addressEdit_);

    auto* volumeBox = new QGroupBox(this);
    auto* volumeLayout = new QVBoxLayout(volumeBox);
    volumeLayout->addWidget(new QLabel(QStringLiteral("Volume:"), volumeBox));
    zoneVolumeRadio_ = new QRadioButton(QStringLiteral("Use Zone Volume"), volumeBox);
    zoneVolumeRadio_->setObjectName(QStringLiteral("zoneVolumeRadio"));
    phoneVolumeRadio_ = new QRadioButton(QStringLiteral("Set Phone Volume"), volumeBox);
    phoneVolumeRadio_->setObjectName(QStringLiteral("phoneVolumeRadio"));
    volumeEdit_ = new QLineEdit(volumeBox);
    volumeEdit_->setObjectName(QStringLiteral("volumeEdit"));
    volumeEdit_->setMaximumWidth(50);
    auto* volumeRow = new QHBoxLayout;
    volumeRow->addWidget(phoneVolumeRadio_);
    volumeRow->addWidget(volumeEdit_);
    volumeRow->addWidget(new QLabel(QStringLiteral("(0-100%)"), volumeBox));
    volumeRow->addStretch();
    volumeLayout->addWidget(zoneVolumeRadio_);
    volumeLayout->addLayout(volumeRow);
    // Zone volume is the default, so the volume box starts disabled; the clicked handlers below
    // enable it only for a phone volume.
    zoneVolumeRadio_->setChecked(true);
    volumeEdit_->setEnabled(false);
    // clicked fires only on user action, which is why ShowVolume sets the box's state itself when
    // a loaded record checks a radio.
    connect(zoneVolumeRadio_, &QRadioButton::clicked, this,
            [this] { volumeEdit_->setEnabled(false); });
    connect(phoneVolumeRadio_, &QRadioButton::clicked, this,
            [this] { volumeEdit_->setEnabled(true); });

    auto* credentials = new QFormLayout;
    userLabel_ = new QLabel(QStringLiteral("User Name:"), this);
    userLabel_->setObjectName(QStringLiteral("userLabel"));
    userEdit_ = new QLineEdit(this);
    userEdit_->setObjectName(QStringLiteral("userEdit"));
    passwordLabel_ = new QLabel(QStringLiteral("Password:"), this);
    passwordLabel_->setObjectName(QStringLiteral("passwordLabel"));
    passwordEdit_ = new QLineEdit(this);
    passwordEdit_->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit_->setEchoMode(QLineEdit::Password);
    credentials->addRow(userLabel_, userEdit_);
    credentials->addRow(passwordLabel_, passwordEdit_);

    QDialogButtonBox* buttons = OkCancelButtons(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmAddCiscoPhone::SaveClicked);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(volumeBox);
    layout->addLayout(credentials);
    layout->addStretch();
    layout->addWidget(buttons);
}

void TfrmAddCiscoPhone::HideCredentialsWhenNotUsed() {
    // With the service's own authentication server the phones accept any credential.
    const bool used = context_.settings.authenticationMode != 0;
    for (QWidget* widget :
         {static_cast<QWidget*>(userLabel_), static_cast<QWidget*>(userEdit_),
          static_cast<QWidget*>(passwordLabel_), static_cast<QWidget*>(passwordEdit_)}) {
        widget->setVisible(used);
    }
    FixClientSize(this, kWidth, used ? kHeight : kHeight - kCredentialsHeight);
}

void TfrmAddCiscoPhone::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shown_) {
        return;
    }
    shown_ = true;
    if (openadd_) {
        return;
    }
    // The name box gets the old name before loading, so it shows even when the service does not
    // answer.
    nameEdit_->setText(ToQString(oldname_));
    if (!LoadPhone()) {
        return;
    }
    // Checked only after a load that did not reject. An unanswered request leaves the extension
    // empty, so the boxes stay editable.
    if (extensionEdit_->text() == QLatin1String(kAxlExtension)) {
        nameEdit_->setEnabled(false);
        extensionEdit_->setEnabled(false);
        addressEdit_->setEnabled(false);
    }
}

bool TfrmAddCiscoPhone::LoadPhone() {
    const Reply reply =
        Reply::Read(context_.Send(GetPhoneCommand(oldname_)), "DEVICEMANAGER", "GETCISCOPHONE");
    if (!reply.IsReplyTo()) {
        return true;  // no answer in time: the boxes stay as they are
    }
    if (reply.IsError()) {
        // Errors here are shown over this dialog, not at the main window as in the call-manager
        // dialog. The reply is captured by copy, so its document outlives this call.
        RejectAfter(this, [this, reply] { ShowIfErrorReply(this, reply); });
        return false;
    }
    const std::optional<PhoneRecord> phone = ReadPhoneRecord(reply);
    if (!phone) {
        RejectAfter(this, [this] { ShowWarning(this, NoLongerStoredText("phone", oldname_)); });
        return false;
    }
    extensionEdit_->setText(ToQString(phone->extension));
    addressEdit_->setText(ToQString(phone->address));
    userEdit_->setText(ToQString(phone->user));
    passwordEdit_->setText(ToQString(phone->password));
    // A volume that is not a whole number keeps the zone-volume default.
    if (const std::optional<int> volume = ParseWholeNumber(phone->volume)) {
        ShowVolume(*volume);
    }
    return true;
}

void TfrmAddCiscoPhone::ShowVolume(int volume) {
    // E.g. 40 checks Set Phone Volume and shows "40" in an enabled box. kZoneVolume checks Use
    // Zone Volume and empties and disables the box.
    const bool zoneVolume = volume == kZoneVolume;
    zoneVolumeRadio_->setChecked(zoneVolume);
    phoneVolumeRadio_->setChecked(!zoneVolume);
    volumeEdit_->setText(zoneVolume ? QString() : QString::number(volume));
    volumeEdit_->setEnabled(!zoneVolume);
}

void TfrmAddCiscoPhone::SaveClicked() {
    PhoneFields fields;
    fields.name = ToStdString(nameEdit_->text());
    fields.extension = ToStdString(extensionEdit_->text());
    fields.address = ToStdString(addressEdit_->text());
    fields.user = ToStdString(userEdit_->text());
    fields.password = ToStdString(passwordEdit_->text());
    fields.useZoneVolume = zoneVolumeRadio_->isChecked();
    fields.volume = ToStdString(volumeEdit_->text());
    // CheckPhoneFields gets the radio state, the volume text and the authentication mode. The int
    // it returns on success fills PhoneValues in place of the raw volume text.
    const Checked<int> checked = CheckPhoneFields(fields, context_.settings.authenticationMode);
    if (const auto* warning = std::get_if<Warning>(&checked)) {
        ShowWarning(this, warning->text);
        return;
    }
    const PhoneValues phone{fields.name, fields.extension, fields.address,
                            fields.user, fields.password,  std::get<int>(checked)};
    const char* command = openadd_ ? "ADDCISCOPHONE" : "EDITCISCOPHONE";
    // An edit names the stored phone by oldname_ while phone carries the name from the box, so a
    // rename goes through the edit command.
    const std::string text = openadd_ ? AddPhoneCommand(phone) : EditPhoneCommand(oldname_, phone);
    if (ShowIfErrorReply(this, Reply::Read(context_.Send(text), "DEVICEMANAGER", command))) {
        return;
    }
    accept();
}

}  // namespace zentrana::console
