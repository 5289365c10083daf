/*
 * Builds the word-wrapped, padded label that explains a page. Its background, text and border
 * colours are fixed by a style sheet rather than taken from the palette.
 */
#include "console/mainwindow/banner.h"

#include <QLabel>

namespace zentrana::console {

QLabel* NewBanner(const QString& text, QWidget* parent) {
    auto* banner = new QLabel(text, parent);
    banner->setObjectName(QStringLiteral("banner"));
    banner->setWordWrap(true);
    banner->setMargin(6);
    banner->setAutoFillBackground(true);
    banner->setStyleSheet(
        QStringLiteral("QLabel { background-color: #FFFBF0; color: black; "
                       "border: 1px solid #C8C0A8; }"));
    return banner;
}

}  // namespace zentrana::console
