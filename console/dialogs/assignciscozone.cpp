/*
 * A dialog for moving phone names between two sorted list boxes: the phones outside one paging
 * group and the group's members. Each time it is shown it asks the service for both lists with
 * LISTAVAILABLEPHONES, keeps them in the two member vectors and copies them into the list boxes.
 * The arrow buttons move the current item across and then select the first row of each list again.
 * OK sends every name left in the member list with UPDATEAVAILABLEPHONES and then accepts.
 */
#include "console/dialogs/assignciscozone.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/app/consolecontext.h"
#include "console/dialogs/dialogcommands.h"
#include "console/dialogs/dialogreplies.h"
#include "console/dialogs/dialogsupport.h"

namespace zentrana::console {
namespace {

constexpr int kWidth = 541;
constexpr int kHeight = 311;

// Clearing first makes a reload replace the old rows instead of adding to them; the list's sorting
// puts the names in order whatever order the vector has.
void Fill(QListWidget* list, const std::vector<std::string>& names) {
    list->clear();
    for (const std::string& name : names) {
        list->addItem(ToQString(name));
    }
}

// Reads the names in the rows' displayed order, which is sorted, so the command lists members
// alphabetically rather than in the order they were moved.
std::vector<std::string> Names(const QListWidget* list) {
    std::vector<std::string> names;
    for (int row = 0; row < list->count(); ++row) {
        names.push_back(ToStdString(list->item(row)->text()));
    }
    return names;
}

// Selects the first entry of a list that is not empty.
void SelectFirst(QListWidget* list) {
    if (list->count() > 0) {
        list->setCurrentRow(0);
    }
}

}  // namespace

TfrmAssignCiscoZone::TfrmAssignCiscoZone(ConsoleContext& context, std::string zonenameassign,
                                         QWidget* parent)
    : QDialog(parent), context_(context), zonenameassign_(std::move(zonenameassign)) {
    setWindowTitle(QStringLiteral("Assign Phones To Zone"));
    BuildControls();
    FixClientSize(this, kWidth, kHeight);
    PlaceOverParent(this);
}

void TfrmAssignCiscoZone::BuildControls() {
    availableList_ = new QListWidget(this);
    availableList_->setObjectName(QStringLiteral("availableList"));
    assignedList_ = new QListWidget(this);
    assignedList_->setObjectName(QStringLiteral("assignedList"));
    // With sorting on, an item moved by addItem lands in its alphabetical place instead of at the
    // end.
    for (QListWidget* list : {availableList_, assignedList_}) {
        list->setSortingEnabled(true);
    }
    addButton_ = new QPushButton(QStringLiteral(">>"), this);
    addButton_->setObjectName(QStringLiteral("addButton"));
    removeButton_ = new QPushButton(QStringLiteral("<<"), this);
    removeButton_->setObjectName(QStringLiteral("removeButton"));
    connect(addButton_, &QPushButton::clicked, this,
            [this] { MoveSelected(availableList_, assignedList_); });
    connect(removeButton_, &QPushButton::clicked, this,
            [this] { MoveSelected(assignedList_, availableList_); });

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(addButton_);
    middle->addWidget(removeButton_);
    middle->addStretch();

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Available Phones:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Phones in Zone:"), this), 0, 2);
    grid->addWidget(availableList_, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(assignedList_, 1, 2);

    QDialogButtonBox* buttons = OkCancelButtons(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmAssignCiscoZone::SaveClicked);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
}

// Reloads on every show, so showing the dialog again discards moves that were never saved.
void TfrmAssignCiscoZone::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    LoadDeviceGrids();
}

// A reply that does not answer this command returns without a warning and leaves both vectors as
// they were. Each list that cannot be read warns on its own and keeps its old contents, so one
// list can load while the other fails.
void TfrmAssignCiscoZone::GetDeviceLists() {
    const Reply reply = Reply::Read(context_.Send(ListAvailablePhonesCommand(zonenameassign_)),
                                    "ZONEMANAGER", "LISTAVAILABLEPHONES");
    if (!reply.IsReplyTo()) {
        return;
    }
    const DeviceLists lists = ReadDeviceLists(reply);
    if (lists.assigned) {
        assigneddevices_ = *lists.assigned;
    } else {
        ShowWarning(this, "Unable to get assigned device count");
    }
    if (lists.available) {
        availdevices_ = *lists.available;
    } else {
        ShowWarning(this, "Unable to get available device count");
    }
}

void TfrmAssignCiscoZone::LoadDeviceGrids() {
    GetDeviceLists();
    // Fills from the vectors even when GetDeviceLists failed, so the boxes then show the earlier
    // contents, or nothing on the first show.
    Fill(assignedList_, assigneddevices_);
    Fill(availableList_, availdevices_);
    UpdateButtonsAndSelection();
}

// takeItem removes the item from the source list and hands it to addItem on the destination, so it
// is moved rather than copied. With nothing selected nothing moves and datachanged_ stays as it
// was.
void TfrmAssignCiscoZone::MoveSelected(QListWidget* from, QListWidget* to) {
    QListWidgetItem* selected = from->currentItem();
    if (selected == nullptr) {
        return;
    }
    to->addItem(from->takeItem(from->row(selected)));
    datachanged_ = true;
    UpdateButtonsAndSelection();
}

// Selecting row 0 after every change lets repeated clicks on an arrow keep moving the next name. A
// button is disabled once its source list is empty; for example, after the last available phone
// moves, ">>" greys out.
void TfrmAssignCiscoZone::UpdateButtonsAndSelection() {
    SelectFirst(availableList_);
    SelectFirst(assignedList_);
    addButton_->setEnabled(availableList_->count() > 0);
    removeButton_->setEnabled(assignedList_->count() > 0);
}

void TfrmAssignCiscoZone::SaveClicked() {
    // The service makes the group's members exactly this list; its reply changes nothing here.
    context_.Send(UpdateAvailablePhonesCommand(zonenameassign_, Names(assignedList_)));
    accept();
}

}  // namespace zentrana::console
