#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace zentrana::console {

// The word-wrapped explanation at the top of a page, on a cream background.
QLabel* NewBanner(const QString& text, QWidget* parent);

}  // namespace zentrana::console
