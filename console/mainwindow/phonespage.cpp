/*
 * Builds the phones page: a read-only phone grid beside a panel holding the AXL area, the manual
 * Add/Edit/Delete box and the authentication area. LoadCiscoPhoneGrid is the one refresh path. It
 * fetches ciscophonelist_ from the service, enables Edit and Delete only when that list has
 * entries, and refills the grid. It runs again after an accepted add, after each edit, after a
 * confirmed delete and on the AXL area's phonesChanged signal. The Name cell of the current grid
 * row is what Edit and Delete act on.
 */
#include "console/mainwindow/phonespage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include "console/app/consolecontext.h"
#include "console/dialogs/addciscoucmphone.h"
#include "console/mainwindow/authenticationarea.h"
#include "console/mainwindow/axlarea.h"
#include "console/mainwindow/banner.h"
#include "console/mainwindow/devicecommand.h"
#include "console/mainwindow/listfetch.h"
#include "console/mainwindow/messageboxes.h"
#include "console/mainwindow/recordgrid.h"

namespace zentrana::console {

namespace {

// Name is the grid's first column, so it holds the phone name sent to the dialog and to
// REMOVECISCOPHONE.
constexpr int kNameColumn = 0;

QPushButton* NewButton(const QString& text, const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    return button;
}

}  // namespace

PhonesPage::PhonesPage(ConsoleContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    // Column widths are in pixels; the last column stretches, so IP/Host Name takes the remaining
    // width.
    grid_ = NewRecordGrid(QStringLiteral("grdCiscoPhone"),
                          {{QStringLiteral("Name"), 50},
                           {QStringLiteral("Extension"), 75},
                           {QStringLiteral("IP/Host Name"), 126}},
                          this);
    auto* body = new QHBoxLayout;
    body->addWidget(grid_, 1);
    body->addWidget(BuildRightPanel());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NewBanner(
        QStringLiteral("Cisco Phones: Add the phones that you would like to send pages to.  "
                       "Then, click the Groups button and assign the phones to groups."),
        this));
    layout->addLayout(body, 1);

    // A double-click on a cell takes the same edit path as the Edit button.
    connect(grid_, &QTableWidget::cellDoubleClicked, this, &PhonesPage::EditPhoneClicked);
    connect(axlArea_, &AxlArea::phonesChanged, this, &PhonesPage::LoadCiscoPhoneGrid);
}

QWidget* PhonesPage::BuildRightPanel() {
    auto* panel = new QWidget(this);
    axlArea_ = new AxlArea(context_, panel);
    authenticationArea_ = new AuthenticationArea(context_, panel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(axlArea_);
    layout->addWidget(BuildManualBox());
    layout->addWidget(authenticationArea_);
    layout->addStretch(1);
    return panel;
}

QWidget* PhonesPage::BuildManualBox() {
    auto* box = new QGroupBox(QStringLiteral("Manual Phone Management"), this);
    auto* addButton = NewButton(QStringLiteral("Add Phone"), QStringLiteral("btnAddPhone"), box);
    editButton_ = NewButton(QStringLiteral("Edit Phone"), QStringLiteral("btnEditPhone"), box);
    deleteButton_ =
        NewButton(QStringLiteral("Delete Phone"), QStringLiteral("btnDeletePhone"), box);
    auto* layout = new QHBoxLayout(box);
    layout->addWidget(addButton);
    layout->addWidget(editButton_);
    layout->addWidget(deleteButton_);
    connect(addButton, &QPushButton::clicked, this, &PhonesPage::AddPhoneClicked);
    connect(editButton_, &QPushButton::clicked, this, &PhonesPage::EditPhoneClicked);
    connect(deleteButton_, &QPushButton::clicked, this, &PhonesPage::DeletePhoneClicked);
    return box;
}

void PhonesPage::GetCiscoPhoneList() {
    // The same text serves as both warning arguments FetchList takes; the list is written into
    // ciscophonelist_.
    FetchList(window(), context_, kListCiscoPhones, ReadCiscoPhoneList, kCiscoPhoneCountWarning,
              kCiscoPhoneCountWarning, ciscophonelist_);
}

void PhonesPage::LoadCiscoPhoneGrid() {
    GetCiscoPhoneList();
    // The buttons follow the freshly fetched list, so an empty service list disables Edit and
    // Delete even though the grid still shows one empty row.
    editButton_->setEnabled(!ciscophonelist_.empty());
    deleteButton_->setEnabled(!ciscophonelist_.empty());
    std::vector<QStringList> rows;
    for (const auto& phone : ciscophonelist_) {
        rows.push_back({QString::fromStdString(phone.phonename),
                        QString::fromStdString(phone.phoneextension),
                        QString::fromStdString(phone.phoneip)});
    }
    FillRecordGrid(grid_, rows);
}

void PhonesPage::FillFromSettings() {
    axlArea_->FillFromSettings();
    authenticationArea_->FillFromSettings();
}

std::string PhonesPage::SelectedPhone() const {
    return SelectedCell(grid_, kNameColumn).toStdString();
}

void PhonesPage::AddPhoneClicked() {
    // std::nullopt opens the dialog with no phone name; the grid is rebuilt only when the dialog
    // is accepted.
    TfrmAddCiscoPhone dialog(context_, std::nullopt, window());
    if (dialog.exec() == QDialog::Accepted) {
        LoadCiscoPhoneGrid();
    }
}

void PhonesPage::EditPhoneClicked() {
    // The empty row of an empty list names no phone to edit.
    if (ciscophonelist_.empty()) {
        return;
    }
    // SelectedPhone reads the Name cell of the current row, which FillRecordGrid keeps set.
    TfrmAddCiscoPhone dialog(context_, SelectedPhone(), window());
    dialog.exec();
    // Also after a refusal: the phone may have gone since the grid was built.
    LoadCiscoPhoneGrid();
}

void PhonesPage::DeletePhoneClicked() {
    // Cancel or closing the box leaves the phone in place.
    if (!Confirm(this, "Are you sure you would like to remove the selected phone?")) {
        return;
    }
    context_.Send(DeviceManagerCommand("REMOVECISCOPHONE", {{"NAME", SelectedPhone()}}));
    // The GUI thread sleeps 100 ms between sending the removal and fetching the list again.
    QThread::msleep(100);
    LoadCiscoPhoneGrid();
}

}  // namespace zentrana::console
