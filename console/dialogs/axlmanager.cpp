/*
 * A dialog that lists the phones the service found over AXL in a four-column grid whose first
 * column is a check box, and sends the ticked rows back when the user saves. The grid is filled on
 * the first show and again by "Refresh Phone List". Two flags work together: filling_ is set while
 * code changes check boxes so the itemChanged handler ignores those changes, and allowclose_ is
 * cleared only by a user's click on a tick. reject() asks before closing while allowclose_ is
 * false; Save and Cancel set it first so they close without asking.
 */
#include "console/dialogs/axlmanager.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "console/app/consolecontext.h"
#include "console/dialogs/dialogreplies.h"
#include "console/dialogs/dialogsupport.h"

namespace zentrana::console {
namespace {

constexpr int kWidth = 527;
constexpr int kHeight = 429;
// The order must match the header labels and the setItem calls in LoadPhones; kColumnCount, last,
// gives the grid's column count of 4.
enum Column { kTickColumn, kNameColumn, kDescriptionColumn, kAddressColumn, kColumnCount };

// The flags leave out ItemIsEditable, so text cells stay read-only even apart from the grid's
// NoEditTriggers.
QTableWidgetItem* TextItem(const std::string& text) {
    auto* item = new QTableWidgetItem(ToQString(text));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// Only these cells get ItemIsUserCheckable, so the first column is the only one the user can tick.
QTableWidgetItem* TickItem(bool ticked) {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    return item;
}

}  // namespace

TfrmCiscoAXLManager::TfrmCiscoAXLManager(ConsoleContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    setWindowTitle(QStringLiteral("Cisco AXL Phone Manager"));
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    BuildControls();
    FixClientSize(this, kWidth, kHeight);
    PlaceOverParent(this);
}

void TfrmCiscoAXLManager::BuildControls() {
    auto* refresh = new QPushButton(QStringLiteral("Refresh Phone List"), this);
    auto* save = new QPushButton(QStringLiteral("Save Selected Phones"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel Phone Selection"), this);
    connect(refresh, &QPushButton::clicked, this, &TfrmCiscoAXLManager::LoadPhones);
    connect(save, &QPushButton::clicked, this, &TfrmCiscoAXLManager::SaveClicked);
    connect(cancel, &QPushButton::clicked, this, &TfrmCiscoAXLManager::CancelClicked);
    auto* top = new QHBoxLayout;
    top->addWidget(refresh);
    top->addWidget(save);
    top->addWidget(cancel);
    top->addStretch();

    // Starts with one row, the same shape LoadPhones gives an empty phone list.
    grdCiscoAXLPhone_ = new QTableWidget(1, kColumnCount, this);
    grdCiscoAXLPhone_->setObjectName(QStringLiteral("grdCiscoAXLPhone"));
    grdCiscoAXLPhone_->setHorizontalHeaderLabels({QString(), QStringLiteral("Phone Name"),
                                                  QStringLiteral("Description"),
                                                  QStringLiteral("IP Address")});
    grdCiscoAXLPhone_->verticalHeader()->hide();
    grdCiscoAXLPhone_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdCiscoAXLPhone_->setSelectionMode(QAbstractItemView::SingleSelection);
    grdCiscoAXLPhone_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdCiscoAXLPhone_->setColumnWidth(kTickColumn, 24);
    grdCiscoAXLPhone_->horizontalHeader()->setSectionResizeMode(kDescriptionColumn,
                                                                QHeaderView::Stretch);
    // itemChanged also fires for changes made by code; filling_ screens those out, so only a
    // user's tick or untick marks the selection unsaved.
    connect(grdCiscoAXLPhone_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!filling_ && item->column() == kTickColumn) {
            allowclose_ = false;
        }
    });

    auto* selectAll = new QPushButton(QStringLiteral("Select All"), this);
    auto* deselectAll = new QPushButton(QStringLiteral("Deselect All"), this);
    // SetAllChecks runs with filling_ set, so "Select All" and "Deselect All" leave allowclose_
    // unchanged and closing afterwards does not ask.
    connect(selectAll, &QPushButton::clicked, this, [this] { SetAllChecks(true); });
    connect(deselectAll, &QPushButton::clicked, this, [this] { SetAllChecks(false); });
    auto* side = new QVBoxLayout;
    side->addWidget(selectAll);
    side->addWidget(deselectAll);
    side->addStretch();

    auto* middle = new QHBoxLayout;
    middle->addWidget(grdCiscoAXLPhone_, 1);
    middle->addLayout(side);

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("statusBar"));
    statusBar_->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addWidget(statusBar_);
}

// shown_ limits the automatic load to the first show; later shows keep the grid and its ticks.
void TfrmCiscoAXLManager::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        LoadPhones();
    }
}

// An unanswered or unreadable reply leaves the grid as it was. A successful load replaces every
// tick with the service's selected flags but does not reset allowclose_.
void TfrmCiscoAXLManager::LoadPhones() {
    const Reply reply =
        Reply::Read(context_.Send(ListAxlPhonesCommand()), "DEVICEMANAGER", "LISTAXLPHONES");
    if (!reply.IsReplyTo()) {
        return;
    }
    const std::optional<std::vector<AxlPhone>> phones = ReadAxlPhones(reply);
    if (!phones) {
        ShowWarning(this, "Unable to get Cisco phone count");
        return;
    }
    // Set across the whole fill so that any itemChanged raised while rows are built is not taken
    // as a user's tick.
    filling_ = true;
    // clearContents deletes the items but keeps the row count, and setRowCount then trims or
    // extends it: 3 phones give 3 rows, 0 phones give a single row with no items.
    grdCiscoAXLPhone_->clearContents();
    // With no phones the grid shows one empty row, without a check box.
    grdCiscoAXLPhone_->setRowCount(std::max<int>(1, static_cast<int>(phones->size())));
    for (int row = 0; row < static_cast<int>(phones->size()); ++row) {
        const AxlPhone& phone = (*phones)[row];
        grdCiscoAXLPhone_->setItem(row, kTickColumn, TickItem(phone.selected));
        grdCiscoAXLPhone_->setItem(row, kNameColumn, TextItem(phone.name));
        grdCiscoAXLPhone_->setItem(row, kDescriptionColumn, TextItem(phone.description));
        grdCiscoAXLPhone_->setItem(row, kAddressColumn, TextItem(phone.address));
    }
    filling_ = false;
}

void TfrmCiscoAXLManager::SetAllChecks(bool checked) {
    filling_ = true;
    // Rows without a tick item, such as the empty row, are skipped.
    for (int row = 0; row < grdCiscoAXLPhone_->rowCount(); ++row) {
        if (QTableWidgetItem* tick = grdCiscoAXLPhone_->item(row, kTickColumn)) {
            tick->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        }
    }
    filling_ = false;
}

std::vector<AxlPhone> TfrmCiscoAXLManager::TickedPhones() const {
    std::vector<AxlPhone> ticked;
    for (int row = 0; row < grdCiscoAXLPhone_->rowCount(); ++row) {
        const QTableWidgetItem* tick = grdCiscoAXLPhone_->item(row, kTickColumn);
        if (tick == nullptr || tick->checkState() != Qt::Checked) {
            continue;
        }
        // A missing cell reads as an empty string instead of dereferencing null.
        auto text = [this, row](int column) {
            const QTableWidgetItem* item = grdCiscoAXLPhone_->item(row, column);
            return item != nullptr ? ToStdString(item->text()) : std::string{};
        };
        ticked.push_back({text(kNameColumn), text(kDescriptionColumn), text(kAddressColumn), true});
    }
    return ticked;
}

void TfrmCiscoAXLManager::SaveClicked() {
    // The service takes over the ticked phones and drops the others; the caller's phone grid
    // then shows what it holds, so the reply needs no reading here.
    context_.Send(SelectAxlPhonesCommand(TickedPhones()));
    // accept() does not pass through reject(), so this only makes allowclose() report true after a
    // save.
    allowclose_ = true;
    accept();
}

void TfrmCiscoAXLManager::CancelClicked() {
    // Set before reject() so MayClose returns true at once and no question is shown.
    allowclose_ = true;
    reject();
}

// Asks only while allowclose_ is false, that is after a user's tick since the last Save or Cancel.
// No lets the window close without saving; Yes returns false.
bool TfrmCiscoAXLManager::MayClose() {
    if (allowclose_) {
        return true;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                    QStringLiteral("Do you want to save the changes to the selected devices?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    // Puts the message box at the dialog's top-left frame corner instead of centring it.
    box.move(frameGeometry().topLeft());
    // Yes keeps the window open so that the user saves with "Save Selected Phones".
    return box.exec() == QMessageBox::No;
}

// Escape, the title bar's close button and CancelClicked all end here; when MayClose returns false
// the dialog stays open.
void TfrmCiscoAXLManager::reject() {
    if (MayClose()) {
        QDialog::reject();
    }
}

}  // namespace zentrana::console
