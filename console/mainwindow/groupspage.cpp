/*
 * Shows the paging groups in a three-column grid, with add, edit, delete, assign and test-page
 * actions beside it. LoadCiscoZoneGrid is the refresh path: it fetches into ciscozonelist_,
 * enables the edit, delete, assign and test-page controls only when groups exist, and rebuilds the
 * grid from the list. The selected group is read from the grid's name column at the moment it is
 * needed, by the test-page area too.
 */
#include "console/mainwindow/groupspage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include "console/app/consolecontext.h"
#include "console/dialogs/addciscoucmzone.h"
#include "console/dialogs/assignciscozone.h"
#include "console/mainwindow/banner.h"
#include "console/mainwindow/devicecommand.h"
#include "console/mainwindow/listfetch.h"
#include "console/mainwindow/messageboxes.h"
#include "console/mainwindow/recordgrid.h"
#include "console/mainwindow/testpagearea.h"

namespace zentrana::console {

namespace {

// The column from which SelectedGroup takes the group name.
constexpr int kNameColumn = 0;

QPushButton* NewButton(const QString& text, const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    return button;
}

}  // namespace

GroupsPage::GroupsPage(ConsoleContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    grid_ = NewRecordGrid(QStringLiteral("grdCiscoZone"),
                          {{QStringLiteral("Name"), 62},
                           {QStringLiteral("Multicast Address"), 117},
                           {QStringLiteral("Port"), 55}},
                          this);
    auto* body = new QHBoxLayout;
    body->addWidget(grid_, 1);
    body->addWidget(BuildRightPanel());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        NewBanner(QStringLiteral("Cisco Groups: Create groups to allow paging to multiple phones.  "
                                 "First, add a new group and then assign phones to the group."),
                  this));
    layout->addLayout(body, 1);
    // A double-click runs the same handler as Edit Group but ignores that button's disabled state,
    // which is why EditGroupClicked checks for an empty list itself.
    connect(grid_, &QTableWidget::cellDoubleClicked, this, &GroupsPage::EditGroupClicked);
}

QWidget* GroupsPage::BuildRightPanel() {
    auto* panel = new QWidget(this);
    auto* addButton = NewButton(QStringLiteral("Add Group"), QStringLiteral("btnAddGroup"), panel);
    editButton_ = NewButton(QStringLiteral("Edit Group"), QStringLiteral("btnEditGroup"), panel);
    deleteButton_ =
        NewButton(QStringLiteral("Delete Group"), QStringLiteral("btnDeleteGroup"), panel);
    assignButton_ = NewButton(QStringLiteral("Assign Phones To Group"),
                              QStringLiteral("btnAssignPhones"), panel);
    // The area is given a callback rather than a name, so each test page uses whichever row is
    // selected at that time.
    testPageArea_ = new TestPageArea(
        context_, [this] { return SelectedGroup(); }, panel);

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    for (auto* button : {addButton, editButton_, deleteButton_, assignButton_}) {
        layout->addWidget(button);
    }
    layout->addWidget(testPageArea_);
    layout->addStretch(1);

    connect(addButton, &QPushButton::clicked, this, &GroupsPage::AddGroupClicked);
    connect(editButton_, &QPushButton::clicked, this, &GroupsPage::EditGroupClicked);
    connect(deleteButton_, &QPushButton::clicked, this, &GroupsPage::DeleteGroupClicked);
    connect(assignButton_, &QPushButton::clicked, this, &GroupsPage::AssignPhonesClicked);
    return panel;
}

void GroupsPage::GetCiscoZoneList() {
    FetchList(window(), context_, kListCiscoZones, ReadCiscoZoneList, kCiscoZoneCountWarning,
              kCiscoZonePortWarning, ciscozonelist_);
}

void GroupsPage::LoadCiscoZoneGrid() {
    GetCiscoZoneList();
    // FetchList leaves ciscozonelist_ as it was when a fetch fails, so the buttons and grid then
    // keep reflecting the last list that was read.
    const bool groupsExist = !ciscozonelist_.empty();
    for (auto* button : {editButton_, deleteButton_, assignButton_}) {
        button->setEnabled(groupsExist);
    }
    testPageArea_->EnableForGroups(groupsExist);
    std::vector<QStringList> rows;
    for (const auto& zone : ciscozonelist_) {
        rows.push_back({QString::fromStdString(zone.zonename),
                        QString::fromStdString(zone.multicastaddress),
                        QString::number(zone.multicastport)});
    }
    FillRecordGrid(grid_, rows);
}

std::string GroupsPage::SelectedGroup() const {
    return SelectedCell(grid_, kNameColumn).toStdString();
}

void GroupsPage::AddGroupClicked() {
    // No group name is passed, unlike in Edit; the grid reloads only when the dialog is accepted.
    TfrmAddCiscoZone dialog(context_, std::nullopt, window());
    if (dialog.exec() == QDialog::Accepted) {
        LoadCiscoZoneGrid();
    }
}

void GroupsPage::EditGroupClicked() {
    // The empty row of an empty list names no group to edit.
    if (ciscozonelist_.empty()) {
        return;
    }
    TfrmAddCiscoZone dialog(context_, SelectedGroup(), window());
    dialog.exec();
    // Also after a refusal: the group may have gone since the grid was built.
    LoadCiscoZoneGrid();
}

void GroupsPage::DeleteGroupClicked() {
    if (!Confirm(this, "Are you sure you would like to remove the selected zone?")) {
        return;
    }
    // The reply is not checked. After a 100 ms pause the grid is rebuilt from whatever the service
    // then lists, so a removal that did not happen leaves the group in view.
    context_.Send(DeviceManagerCommand("REMOVECISCOZONE", {{"NAME", SelectedGroup()}}));
    QThread::msleep(100);
    LoadCiscoZoneGrid();
}

void GroupsPage::AssignPhonesClicked() {
    // The dialog's result is not looked at and the grid is not reloaded afterwards.
    TfrmAssignCiscoZone dialog(context_, SelectedGroup(), window());
    dialog.exec();
}

}  // namespace zentrana::console
