#include "console/mainwindow/sidebar.h"

#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>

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
    items_->setGridSize(QSize(kBarWidth - 8, kIconSize + 34));
    const QStyle* look = style();
    items_->addItem(
        new QListWidgetItem(look->standardIcon(QStyle::SP_ComputerIcon), QStringLiteral("Phones")));
    items_->addItem(
        new QListWidgetItem(look->standardIcon(QStyle::SP_DirIcon), QStringLiteral("Groups")));
    items_->addItem(new QListWidgetItem(look->standardIcon(QStyle::SP_DriveNetIcon),
                                        QStringLiteral("SIP Extensions")));
    items_->setCurrentRow(0);

    setFixedWidth(kBarWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(items_, 1);

    connect(items_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) {
            emit pageChosen(row);
        }
    });
}

}  // namespace zentrana::console
