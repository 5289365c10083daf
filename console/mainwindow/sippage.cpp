/*
 * Builds the SIP Extensions page: a read-only grid of local extensions and their status beside a
 * panel with the SIP settings area, the Local SIP Extensions button box and the allowed extensions
 * area. LoadLocalSIPListGrid fetches localsiplist_, enables Edit and Delete only when it has
 * entries and refills the grid. LoadAllowedSIPListGrid and FillFromSettings pass straight to the
 * areas. Add, Edit and Delete only open dialogs or send commands and leave the grids to the main
 * window's notification handling.
 */
#include "console/mainwindow/sippage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "console/app/consolecontext.h"
#include "console/dialogs/addlocalsipextension.h"
#include "console/mainwindow/allowedextensionsarea.h"
#include "console/mainwindow/banner.h"
#include "console/mainwindow/devicecommand.h"
#include "console/mainwindow/listfetch.h"
#include "console/mainwindow/messageboxes.h"
#include "console/mainwindow/recordgrid.h"
#include "console/mainwindow/sipsettingsarea.h"

namespace zentrana::console {

namespace {

// Extension is the first column; its text names the extension sent to the dialog and to
// DELETELOCALSIPEXTENSION.
constexpr int kExtensionColumn = 0;

QPushButton* NewButton(const QString& text, const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    return button;
}

}  // namespace

SipPage::SipPage(ConsoleContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    grid_ =
        NewRecordGrid(QStringLiteral("LocalSIPExtensionGrid"),
                      {{QStringLiteral("Extension"), 114}, {QStringLiteral("Status"), 97}}, this);
    auto* body = new QHBoxLayout;
    body->addWidget(grid_, 1);
    body->addWidget(BuildRightPanel());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NewBanner(
        QStringLiteral("SIP Extensions: Define the SIP extensions that Zentrana will register "
                       "with CUCM to allow paging from Cisco phones or SIP phones through "
                       "Zentrana to groups."),
        this));
    layout->addLayout(body, 1);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, &SipPage::EditClicked);
}

QWidget* SipPage::BuildRightPanel() {
    auto* panel = new QWidget(this);
    settingsArea_ = new SipSettingsArea(context_, panel);
    allowedArea_ = new AllowedExtensionsArea(context_, panel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(settingsArea_);
    layout->addWidget(BuildLocalBox(panel));
    // The allowed area takes the panel's spare height.
    layout->addWidget(allowedArea_, 1);
    return panel;
}

QWidget* SipPage::BuildLocalBox(QWidget* parent) {
    auto* box = new QGroupBox(QStringLiteral("Local SIP Extensions"), parent);
    auto* addButton = NewButton(QStringLiteral("Add..."), QStringLiteral("btnAddLocalSIP"), box);
    editButton_ = NewButton(QStringLiteral("Edit..."), QStringLiteral("btnEditLocalSIP"), box);
    deleteButton_ = NewButton(QStringLiteral("Delete"), QStringLiteral("btnDeleteLocalSIP"), box);
    auto* layout = new QHBoxLayout(box);
    layout->addWidget(addButton);
    layout->addWidget(editButton_);
    layout->addWidget(deleteButton_);
    connect(addButton, &QPushButton::clicked, this, &SipPage::AddClicked);
    connect(editButton_, &QPushButton::clicked, this, &SipPage::EditClicked);
    connect(deleteButton_, &QPushButton::clicked, this, &SipPage::DeleteClicked);
    return box;
}

void SipPage::GetLocalSIPExtensionList() {
    FetchList(window(), context_, kListLocalSipExtensions, ReadLocalSipExtensionList,
              kLocalSipCountWarning, kLocalSipCountWarning, localsiplist_);
}

void SipPage::LoadLocalSIPListGrid() {
    GetLocalSIPExtensionList();
    // An empty service list disables Edit and Delete, while the grid still shows one empty row.
    editButton_->setEnabled(!localsiplist_.empty());
    deleteButton_->setEnabled(!localsiplist_.empty());
    std::vector<QStringList> rows;
    for (const auto& extension : localsiplist_) {
        rows.push_back({QString::fromStdString(extension.extension),
                        QString::fromStdString(extension.status)});
    }
    FillRecordGrid(grid_, rows);
}

void SipPage::LoadAllowedSIPListGrid() {
    // The allowed grid lives in its area, so this only forwards.
    allowedArea_->LoadAllowedSIPListGrid();
}

void SipPage::FillFromSettings() {
    settingsArea_->FillFromSettings();
}

std::string SipPage::SelectedExtension() const {
    return SelectedCell(grid_, kExtensionColumn).toStdString();
}

void SipPage::AddClicked() {
    TfrmAddLocalSIPExtension dialog(context_, std::nullopt, window());
    // The dialog's result is ignored; no grid refresh follows here.
    dialog.exec();
}

void SipPage::EditClicked() {
    // The empty row of an empty list names no extension to edit.
    if (localsiplist_.empty()) {
        return;
    }
    // SelectedExtension reads the Extension cell of the grid's current row.
    TfrmAddLocalSIPExtension dialog(context_, SelectedExtension(), window());
    dialog.exec();
}

void SipPage::DeleteClicked() {
    // Cancel or closing the box sends nothing.
    if (!Confirm(this, "Are you sure you would like to remove the selected local extension?")) {
        return;
    }
    // The reply text is not read, and the grid is left as it is until a notification rebuilds it.
    context_.Send(
        DeviceManagerCommand("DELETELOCALSIPEXTENSION", {{"EXTENSION", SelectedExtension()}}));
}

}  // namespace zentrana::console
