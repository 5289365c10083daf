/*
 * Shows the main window's allowed SIP extensions in a one-column grid with Add, Edit and Delete
 * buttons. LoadAllowedSIPListGrid fetches the list into allowedsiplist_, enables Edit and Delete
 * from it, and fills the grid. The buttons open TAddAllowedExtension or send the delete command.
 * None of them rebuilds the grid itself.
 */
#include "console/mainwindow/allowedextensionsarea.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "console/app/consolecontext.h"
#include "console/dialogs/frmaddallowedextension.h"
#include "console/mainwindow/allowedsiplist.h"
#include "console/mainwindow/devicecommand.h"
#include "console/mainwindow/listfetch.h"
#include "console/mainwindow/messageboxes.h"
#include "console/mainwindow/recordgrid.h"

namespace zentrana::console {

namespace {

QPushButton* NewButton(const QString& text, const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    return button;
}

}  // namespace

AllowedExtensionsArea::AllowedExtensionsArea(ConsoleContext& context, QWidget* parent)
    : QGroupBox(QStringLiteral("Allowed Extensions"), parent), context_(context) {
    auto* addButton = NewButton(QStringLiteral("Add..."), QStringLiteral("btnAddAllowed"), this);
    editButton_ = NewButton(QStringLiteral("Edit..."), QStringLiteral("btnEditAllowed"), this);
    deleteButton_ = NewButton(QStringLiteral("Delete"), QStringLiteral("btnDeleteAllowed"), this);
    // One column, 274 pixels wide.
    grid_ = NewRecordGrid(QStringLiteral("AllowedSipExtensionGrid"),
                          {{QStringLiteral("Extension"), 274}}, this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton);
    buttons->addWidget(editButton_);
    buttons->addWidget(deleteButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(grid_, 1);

    connect(addButton, &QPushButton::clicked, this, &AllowedExtensionsArea::AddClicked);
    connect(editButton_, &QPushButton::clicked, this, &AllowedExtensionsArea::EditClicked);
    connect(deleteButton_, &QPushButton::clicked, this, &AllowedExtensionsArea::DeleteClicked);
    // A double-click on a cell acts like the Edit button.
    connect(grid_, &QTableWidget::cellDoubleClicked, this, &AllowedExtensionsArea::EditClicked);
}

void AllowedExtensionsArea::GetAllowedSIPExtensionList() {
    // Hands FetchList the list command, its reader and the count warning, with allowedsiplist_ as
    // the list the grid is then built from.
    FetchList(window(), context_, kListAllowedSipExtensions, ReadAllowedSipExtensionList,
              kAllowedSipCountWarning, kAllowedSipCountWarning, allowedsiplist_);
}

void AllowedExtensionsArea::LoadAllowedSIPListGrid() {
    // Fetched first, so that the button states and the rows both come from the same, newest list.
    GetAllowedSIPExtensionList();
    // Edit and Delete follow the fetched list, turning off together when AllowedExtensionsEditable
    // says the list can't be edited.
    const bool editable = AllowedExtensionsEditable(allowedsiplist_);
    editButton_->setEnabled(editable);
    deleteButton_->setEnabled(editable);
    std::vector<QStringList> rows;
    for (const auto& extension : ShownAllowedExtensions(allowedsiplist_)) {
        rows.push_back({QString::fromStdString(extension)});
    }
    FillRecordGrid(grid_, rows);
}

std::string AllowedExtensionsArea::SelectedExtension() const {
    // Column 0 of the selected row, read as the extension that Edit and Delete act on.
    return SelectedCell(grid_, 0).toStdString();
}

void AllowedExtensionsArea::AddClicked() {
    TAddAllowedExtension dialog(context_, std::nullopt, window());
    // The dialog's result is not used; the grid is not refreshed here.
    dialog.exec();
}

void AllowedExtensionsArea::EditClicked() {
    // The empty row of an empty list names no extension to edit.
    if (SelectedExtension().empty()) {
        return;
    }
    // The selected extension becomes the old extension, which opens the dialog in edit mode.
    TAddAllowedExtension dialog(context_, SelectedExtension(), window());
    dialog.exec();
}

void AllowedExtensionsArea::DeleteClicked() {
    // Confirm is true only for OK, so Cancel sends nothing.
    if (!Confirm(this, "Are you sure you would like to remove the selected allowed extension?")) {
        return;
    }
    // The grid is not changed here.
    context_.Send(
        DeviceManagerCommand("DELETEALLOWEDSIPEXTENSION", {{"EXTENSION", SelectedExtension()}}));
}

}  // namespace zentrana::console
