/*
 * Computes where a window opens over its owner. Both rules start from the corner that centres the
 * window over the owner. Each falls back toward the owner's own corner when that centred corner
 * would land off the screen.
 */
#include "console/dialogs/placement.h"

namespace zentrana::console {
namespace {

QPoint Centred(const QRect& owner, const QSize& own) {
    // Integer halves: owner (100,100) sized 800 by 600 and a window of 400 by 300 give (300,250).
    return {owner.left() + owner.width() / 2 - own.width() / 2,
            owner.top() + owner.height() / 2 - own.height() / 2};
}

int ScreenRight(const QRect& screen) {
    return screen.left() + screen.width();
}
int ScreenBottom(const QRect& screen) {
    return screen.top() + screen.height();
}

}  // namespace

QPoint DialogPosition(const QRect& owner, const QSize& own, const QRect& screen, bool keepOwnTop,
                      int currentTop) {
    const QPoint centred = Centred(owner, own);
    QPoint position{centred.x() + 10, centred.y()};
    // Tests the centred left without the extra 10, and only a left edge at or past the right edge
    // counts, so a dialog that is only partly off the screen stays centred.
    if (centred.x() >= ScreenRight(screen)) {
        position.setX(owner.left() + 10);
    }
    if (centred.y() >= ScreenBottom(screen)) {
        position.setY(keepOwnTop ? currentTop : owner.top());
    }
    return position;
}

QPoint InfoWindowPosition(const QRect& owner, const QSize& own, const QRect& screen, int margin) {
    const QPoint centred = Centred(owner, own);
    // Strictly greater, whereas DialogPosition falls back already at equality.
    if (centred.x() + margin > ScreenRight(screen) || centred.y() + margin > ScreenBottom(screen)) {
        return owner.topLeft();
    }
    return centred;
}

}  // namespace zentrana::console
