/*
 * Dialog listing the additional CallManager servers held by the device manager, with Add, Edit and
 * Delete buttons that each change the service at once. GetCiscoCMList rebuilds the grid from the
 * LISTCISCOCMS reply on first show and after each change. Add and Edit open TfrmAddCiscoCM, with
 * no address for an add and the selected row's address for an edit, and reload the list when that
 * dialog is accepted. Rows are known only by the text of their address cell.
 */
#include "console/dialogs/additionalcm.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include "console/app/consolecontext.h"
#include "console/dialogs/addciscocm.h"
#include "console/dialogs/dialogcommands.h"
#include "console/dialogs/dialogreplies.h"
#include "console/dialogs/dialogsupport.h"

namespace zentrana::console {
namespace {

constexpr int kWidth = 424;
constexpr int kHeight = 307;
// kColumnCount stays last so that it equals the number of columns, three, used when the grid is
// created.
enum Column { kAddressColumn, kPortColumn, kUserColumn, kColumnCount };

// Cells are enabled and selectable but not editable, so rows can be picked while their text comes
// only from the service.
QTableWidgetItem* TextItem(const std::string& text) {
    auto* item = new QTableWidgetItem(ToQString(text));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

TfrmAdditionalCM::TfrmAdditionalCM(ConsoleContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    setWindowTitle(QStringLiteral("Additional CallManager Servers"));
    BuildControls();
    FixClientSize(this, kWidth, kHeight);
    PlaceOverParent(this);
}

void TfrmAdditionalCM::BuildControls() {
    // The grid starts with one blank row, and GetCiscoCMList keeps at least one, so it never has
    // zero rows.
    grdCiscoCM_ = new QTableWidget(1, kColumnCount, this);
    grdCiscoCM_->setObjectName(QStringLiteral("grdCiscoCM"));
    grdCiscoCM_->setHorizontalHeaderLabels(
        {QStringLiteral("IP Address"), QStringLiteral("Port"), QStringLiteral("User")});
    grdCiscoCM_->verticalHeader()->hide();
    grdCiscoCM_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdCiscoCM_->setSelectionMode(QAbstractItemView::SingleSelection);
    grdCiscoCM_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdCiscoCM_->horizontalHeader()->setSectionResizeMode(kUserColumn, QHeaderView::Stretch);

    auto* add = new QPushButton(QStringLiteral("Add..."), this);
    editButton_ = new QPushButton(QStringLiteral("Edit..."), this);
    editButton_->setObjectName(QStringLiteral("editButton"));
    deleteButton_ = new QPushButton(QStringLiteral("Delete"), this);
    deleteButton_->setObjectName(QStringLiteral("deleteButton"));
    connect(add, &QPushButton::clicked, this, &TfrmAdditionalCM::AddClicked);
    connect(editButton_, &QPushButton::clicked, this, &TfrmAdditionalCM::EditClicked);
    connect(deleteButton_, &QPushButton::clicked, this, &TfrmAdditionalCM::DeleteClicked);
    auto* side = new QVBoxLayout;
    side->addWidget(add);
    side->addWidget(editButton_);
    side->addWidget(deleteButton_);
    side->addStretch();

    auto* middle = new QHBoxLayout;
    middle->addWidget(grdCiscoCM_, 1);
    middle->addLayout(side);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
}

void TfrmAdditionalCM::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        GetCiscoCMList();
    }
}

void TfrmAdditionalCM::GetCiscoCMList() {
    // Old rows are cleared first, so when no answer comes in time the grid is left with one blank
    // row and the buttons keep their earlier state.
    grdCiscoCM_->clearContents();
    grdCiscoCM_->setRowCount(1);
    const Reply reply =
        Reply::Read(context_.Send(ListCallManagersCommand()), "DEVICEMANAGER", "LISTCISCOCMS");
    if (!reply.IsReplyTo()) {
        return;
    }
    const std::optional<std::vector<CallManagerRow>> rows = ReadCallManagers(reply);
    if (!rows) {
        ShowWarning(this, "Unable to get CallManager count");
        return;
    }
    // With an empty list both buttons are disabled, and the single blank row stays because the row
    // count is at least 1.
    editButton_->setEnabled(!rows->empty());
    deleteButton_->setEnabled(!rows->empty());
    grdCiscoCM_->setRowCount(std::max<int>(1, static_cast<int>(rows->size())));
    for (int row = 0; row < static_cast<int>(rows->size()); ++row) {
        grdCiscoCM_->setItem(row, kAddressColumn, TextItem((*rows)[row].address));
        grdCiscoCM_->setItem(row, kPortColumn, TextItem((*rows)[row].port));
        grdCiscoCM_->setItem(row, kUserColumn, TextItem((*rows)[row].user));
    }
    // Selecting the first row makes Edit and Delete act on the first server until the user picks
    // another.
    grdCiscoCM_->setCurrentCell(0, kAddressColumn);
}

std::string TfrmAdditionalCM::SelectedAddress() const {
    const int row = grdCiscoCM_->currentRow();
    // currentRow is -1 when nothing is selected, and the blank row has no item; both give an empty
    // address, which Edit and Delete treat as nothing to do.
    const QTableWidgetItem* item = row >= 0 ? grdCiscoCM_->item(row, kAddressColumn) : nullptr;
    return item != nullptr ? ToStdString(item->text()) : std::string{};
}

void TfrmAdditionalCM::AddClicked() {
    TfrmAddCiscoCM dialog(context_, std::nullopt, this);
    if (dialog.exec() == QDialog::Accepted) {
        GetCiscoCMList();
    }
}

void TfrmAdditionalCM::EditClicked() {
    const std::string address = SelectedAddress();
    if (address.empty()) {
        return;
    }
    TfrmAddCiscoCM dialog(context_, address, this);
    if (dialog.exec() == QDialog::Accepted) {
        GetCiscoCMList();
    }
}

void TfrmAdditionalCM::DeleteClicked() {
    const std::string address = SelectedAddress();
    if (address.empty() ||
        !Confirm(this, "Are you sure you would like to remove the selected CallManager?")) {
        return;
    }
    // The list below shows what the service holds afterwards, so the reply is not read.
    context_.Send(RemoveCallManagerCommand(address));
    // Sleeps 100 ms on the GUI thread between sending the removal and asking for the list again.
    QThread::msleep(100);
    GetCiscoCMList();
}

}  // namespace zentrana::console
