/*
 * Dialog that adds or edits one Cisco UCM paging group by sending text commands to the device
 * manager through the console context. The constructor only builds the form. The first showEvent
 * fills it from the stored group when editing. SaveClicked checks the typed fields, sends an add
 * or edit command and accepts only when the reply carries no error. Each request is read back as a
 * Reply matched to "DEVICEMANAGER" and the command name, and a missing reply means nothing to show
 * rather than a failure.
 */
#include "console/dialogs/addciscoucmzone.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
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

constexpr int kWidth = 269;
constexpr int kHeight = 272;
// Multicast address and port prefilled for a new group; when editing, LoadZone overwrites both
// with the stored values.
constexpr const char* kDefaultMulticastAddress = "225.1.1.3";
constexpr const char* kDefaultMulticastPort = "31938";

}  // namespace

TfrmAddCiscoZone::TfrmAddCiscoZone(ConsoleContext& context, std::optional<std::string> oldzonename,
                                   QWidget* parent)
    : QDialog(parent),
      context_(context),
      openadd_(!oldzonename.has_value()),
      oldzonename_(oldzonename.value_or(std::string{})) {
    setWindowTitle(QStringLiteral("Add Cisco UCM Group"));
    BuildControls();
    FixClientSize(this, kWidth, kHeight);
    PlaceOverParent(this);
}

void TfrmAddCiscoZone::BuildControls() {
    nameEdit_ = new QLineEdit(this);
    nameEdit_->setObjectName(QStringLiteral("nameEdit"));
    addressEdit_ = new QLineEdit(QString::fromLatin1(kDefaultMulticastAddress), this);
    addressEdit_->setObjectName(QStringLiteral("addressEdit"));
    portEdit_ = new QLineEdit(QString::fromLatin1(kDefaultMulticastPort), this);
    portEdit_->setObjectName(QStringLiteral("portEdit"));
    interfaceEdit_ = new QLineEdit(this);
    interfaceEdit_->setObjectName(QStringLiteral("interfaceEdit"));
    ttlCombo_ = new QComboBox(this);
    ttlCombo_->setObjectName(QStringLiteral("ttlCombo"));
    // The TTL is never typed: on save TtlOfEntry turns the chosen entry index into a TTL, and a
    // loaded TTL picks its entry through EntryOfTtl.
    ttlCombo_->addItems({QStringLiteral("1 - Same Subnet"), QStringLiteral("32 - Same Site"),
                         QStringLiteral("64 - Same Region"), QStringLiteral("128 - Same Continent"),
                         QStringLiteral("255 - Unrestricted")});
    ttlCombo_->setCurrentIndex(0);
    volumeEdit_ = new QLineEdit(this);
    volumeEdit_->setObjectName(QStringLiteral("volumeEdit"));
    volumeEdit_->setMaximumWidth(50);
    auto* volumeRow = new QHBoxLayout;
    volumeRow->addWidget(volumeEdit_);
    volumeRow->addWidget(new QLabel(QStringLiteral("(0-100%)"), this));
    volumeRow->addStretch();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name:"), nameEdit_);
    form->addRow(QStringLiteral("Multicast Address:"), addressEdit_);
    form->addRow(QStringLiteral("Multicast Port:"), portEdit_);
    form->addRow(QStringLiteral("Interface:"), interfaceEdit_);
    form->addRow(QStringLiteral("TTL:"), ttlCombo_);
    form->addRow(QStringLiteral("Volume:"), volumeRow);

    QDialogButtonBox* buttons = OkCancelButtons(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmAddCiscoZone::SaveClicked);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addWidget(buttons);
}

void TfrmAddCiscoZone::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent can run again, for example when the window is hidden and shown, so the stored
    // group is fetched only on the first one.
    if (shown_) {
        return;
    }
    shown_ = true;
    if (!openadd_) {
        // The old name goes in the box before the request, so it is shown even when the service
        // does not answer.
        nameEdit_->setText(ToQString(oldzonename_));
        LoadZone();
    }
}

bool TfrmAddCiscoZone::LoadZone() {
    const Reply reply =
        Reply::Read(context_.Send(GetZoneCommand(oldzonename_)), "DEVICEMANAGER", "GETCISCOZONE");
    if (!reply.IsReplyTo()) {
        return true;  // no answer in time: the boxes stay as they are
    }
    // A refused request and a vanished group both go through RejectAfter with their message; per
    // the class comment, exec() then returns Rejected.
    if (reply.IsError()) {
        RejectAfter(this, [this, reply] { ShowIfErrorReply(this, reply); });
        return false;
    }
    const std::optional<ZoneRecord> zone = ReadZoneRecord(reply);
    if (!zone) {
        RejectAfter(this, [this] { ShowWarning(this, NoLongerStoredText("group", oldzonename_)); });
        return false;
    }
    addressEdit_->setText(ToQString(zone->address));
    portEdit_->setText(ToQString(zone->port));
    interfaceEdit_->setText(ToQString(zone->interfaceAddress));
    volumeEdit_->setText(ToQString(zone->volume));
    // A TTL that does not parse, or has no combo entry, leaves the combo where it was, on the
    // first entry in a fresh dialog.
    if (const std::optional<int> ttl = ParseWholeNumber(zone->ttl)) {
        if (const std::optional<int> entry = EntryOfTtl(*ttl)) {
            ttlCombo_->setCurrentIndex(*entry);
        }
    }
    return true;
}

void TfrmAddCiscoZone::SaveClicked() {
    ZoneFields fields;
    fields.name = ToStdString(nameEdit_->text());
    fields.address = ToStdString(addressEdit_->text());
    fields.port = ToStdString(portEdit_->text());
    fields.interfaceAddress = ToStdString(interfaceEdit_->text());
    fields.volume = ToStdString(volumeEdit_->text());
    // CheckZoneFields yields either a Warning, which is shown while the dialog stays open, or the
    // checked volume as an int, which becomes the last ZoneValues field.
    const Checked<int> checked = CheckZoneFields(fields);
    if (const auto* warning = std::get_if<Warning>(&checked)) {
        ShowWarning(this, warning->text);
        return;
    }
    const ZoneValues zone{fields.name,
                          fields.address,
                          fields.port,
                          fields.interfaceAddress,
                          TtlOfEntry(ttlCombo_->currentIndex()),
                          std::get<int>(checked)};
    // The command name picks which reply Reply::Read accepts; an edit also sends the old name, so
    // the group can be renamed through the name box.
    const char* command = openadd_ ? "ADDCISCOZONE" : "EDITCISCOZONE";
    const std::string text = openadd_ ? AddZoneCommand(zone) : EditZoneCommand(oldzonename_, zone);
    // When ShowIfErrorReply reports an error, the dialog stays open so the user can correct the
    // fields.
    if (ShowIfErrorReply(this, Reply::Read(context_.Send(text), "DEVICEMANAGER", command))) {
        return;
    }
    accept();
}

}  // namespace zentrana::console
