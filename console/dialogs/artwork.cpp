/*
 * Paints the console's icons in code. Each public function hands Draw a lambda that paints on a
 * 100 by 100 canvas, and Draw scales that canvas onto a transparent square pixmap of the requested
 * size. The shared helpers paint a gradient tile, a loudspeaker and a desk phone, using three
 * fixed colours.
 */
#include "console/dialogs/artwork.h"

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace zentrana::console {
namespace {

const QColor kNavy{0x1f, 0x3a, 0x70};
const QColor kSky{0x4a, 0x90, 0xd9};
const QColor kPaper{0xff, 0xfb, 0xf0};

// Draws on a 100 by 100 canvas scaled to the pixmap's size.
QPixmap Draw(int size, const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling by size / 100 maps canvas units to pixels; for size 32 the factor is 0.32, so the
    // canvas centre at 50 lands on pixel 16.
    painter.scale(size / 100.0, size / 100.0);
    paint(painter);
    return pixmap;
}

void RoundedBackground(QPainter& painter) {
    QLinearGradient gradient(0, 0, 0, 100);
    gradient.setColorAt(0, kSky);
    gradient.setColorAt(1, kNavy);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    // The tile is inset 4 units on each side with corner radius 18, and its gradient runs from sky
    // at the top to navy at the bottom.
    painter.drawRoundedRect(QRectF(4, 4, 92, 92), 18, 18);
}

void Loudspeaker(QPainter& painter, const QColor& color) {
    QPainterPath horn;
    horn.moveTo(22, 40);
    horn.lineTo(34, 40);
    horn.lineTo(54, 24);
    horn.lineTo(54, 76);
    horn.lineTo(34, 60);
    horn.lineTo(22, 60);
    horn.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(horn);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, 5, Qt::SolidLine, Qt::RoundCap));
    // Three sound waves of radius 10, 19 and 28, centred on the horn's mouth at (54, 50). Qt arc
    // angles are in sixteenths of a degree, so each arc starts at -45 degrees and spans 90,
    // opening to the right.
    for (int wave = 0; wave < 3; ++wave) {
        const double radius = 10 + wave * 9;
        painter.drawArc(QRectF(54 - radius, 50 - radius, 2 * radius, 2 * radius), -45 * 16,
                        90 * 16);
    }
}

void DeskPhone(QPainter& painter, const QRectF& body) {
    painter.setPen(QPen(kNavy, 3));
    painter.setBrush(kPaper);
    painter.drawRoundedRect(body, 6, 6);
    // handset along the left side, screen and keys on the right
    painter.setBrush(kNavy);
    painter.drawRoundedRect(
        QRectF(body.left() + 4, body.top() + 4, body.width() * 0.22, body.height() - 8), 4, 4);
    painter.setBrush(kSky);
    const double keysLeft = body.left() + body.width() * 0.36;
    painter.drawRect(QRectF(keysLeft, body.top() + 6, body.width() * 0.56, body.height() * 0.28));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kNavy);
    // Key spacing is 18 percent of the body width. For the body (8, 22, 84, 56) used by
    // PhonesIcon, the step is 15.12 and keysLeft is 38.24, so the first key centre sits at x 45.8,
    // y 52.8.
    const double step = body.width() * 0.18;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            painter.drawEllipse(QPointF(keysLeft + step * 0.5 + column * step,
                                        body.top() + body.height() * 0.55 + row * step * 0.9),
                                step * 0.28, step * 0.28);
        }
    }
}

}  // namespace

QPixmap ProductImage(int size) {
    return Draw(size, [](QPainter& painter) {
        RoundedBackground(painter);
        Loudspeaker(painter, Qt::white);
    });
}

QPixmap PhonesIcon(int size) {
    return Draw(size, [](QPainter& painter) { DeskPhone(painter, QRectF(8, 22, 84, 56)); });
}

QPixmap GroupsIcon(int size) {
    return Draw(size, [](QPainter& painter) {
        // Three smaller phones overlap, and each one is painted over the one before.
        DeskPhone(painter, QRectF(4, 10, 50, 34));
        DeskPhone(painter, QRectF(46, 30, 50, 34));
        DeskPhone(painter, QRectF(10, 58, 50, 34));
    });
}

QPixmap SipExtensionsIcon(int size) {
    return Draw(size, [](QPainter& painter) {
        // a handset over the letters SIP
        QPainterPath handset;
        handset.moveTo(14, 30);
        handset.cubicTo(14, 10, 86, 10, 86, 30);
        painter.setPen(QPen(kNavy, 12, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(handset);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kNavy);
        painter.drawRoundedRect(QRectF(6, 28, 22, 14), 5, 5);
        painter.drawRoundedRect(QRectF(72, 28, 22, 14), 5, 5);
        QFont font;
        font.setBold(true);
        // Pixel size is in canvas units, so the letters scale with the icon like the rest of the
        // drawing.
        font.setPixelSize(34);
        painter.setFont(font);
        painter.setPen(kSky);
        painter.drawText(QRectF(0, 48, 100, 46), Qt::AlignCenter, QStringLiteral("SIP"));
    });
}

}  // namespace zentrana::console
