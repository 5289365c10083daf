#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a dialog opens over the window that opened it (its owner). Pure arithmetic, so that the
// rules can be checked without any window.

namespace zentrana::console {

// Centred over the owner and 10 pixels to the right. A centred left at or beyond the screen's
// right edge moves the dialog to the owner's left + 10; a centred top at or beyond the screen's
// bottom edge moves it to the owner's top, or keeps currentTop when keepOwnTop is set.
QPoint DialogPosition(const QRect& owner, const QSize& own, const QRect& screen,
                      bool keepOwnTop = false, int currentTop = 0);

// Centred over the owner; when the centred corner + margin would lie beyond the screen's width
// or height, the window opens at the owner's top-left corner instead.
QPoint InfoWindowPosition(const QRect& owner, const QSize& own, const QRect& screen, int margin);

}  // namespace zentrana::console
