/*
 * Builds the fixed-width Options bar: a bold header over a static, non-wrapping icon list. The
 * list's row order, Phones, Groups and SIP Extensions, is the page index the bar reports through
 * pageChosen.
 */
#include "console/mainwindow/sidebar.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "console/dialogs/artwork.h"

namespace zentrana::console {

namespace {

constexpr int kIconSize = 32;
constexpr int kBarWidth = 104;

}  // namespace

SideBar::SideBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sideBar"));
    auto* header = new QLabel(QStringLiteral("Options"), this);
    header->setObjectName(QStringLiteral("sideBarGroup"));
    header->setAlignment(Qt::AlignCenter);
    header->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; padding: 4px; }"));

    items_ = new QListWidget(this);
    items_->setObjectName(QStringLiteral("sideBarItems"));
    items_->setViewMode(QListView::IconMode);
    items_->setFlow(QListView::TopToBottom);
    items_->setMovement(QListView::Static);
    items_->setWrapping(false);
    items_->setIconSize(QSize(kIconSize, kIconSize));
    items_->setSpacing(4);
    // Each cell is 96 by 66 pixels: the bar width less 8, and the 32-pixel icon plus 34 for the
    // caption. AddItem gives each item the same size.
    items_->setGridSize(QSize(kBarWidth - 8, kIconSize + 34));
    AddItem(PhonesIcon(kIconSize), QStringLiteral("Phones"));
    AddItem(GroupsIcon(kIconSize), QStringLiteral("Groups"));
    AddItem(SipExtensionsIcon(kIconSize), QStringLiteral("SIP Extensions"));
    // Row 0 is selected before the signal is connected, so construction emits no pageChosen.
    items_->setCurrentRow(0);

    setFixedWidth(kBarWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(items_, 1);

    connect(items_, &QListWidget::currentRowChanged, this, [this](int row) {
        // currentRowChanged reports -1 when no row is current; that is not passed on.
        if (row >= 0) {
            emit pageChosen(row);
        }
    });
}

void SideBar::AddItem(const QPixmap& icon, const QString& text) {
    auto* item = new QListWidgetItem(QIcon(icon), text, items_);
    item->setTextAlignment(Qt::AlignHCenter);
    item->setSizeHint(QSize(kBarWidth - 8, kIconSize + 34));
}

}  // namespace zentrana::console
