#include "tovu_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tovu {

namespace {

// One size of the icon, drawn on a 64-unit grid.
QPixmap paint_icon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    QLinearGradient tile(0, 0, 0, 64);
    tile.setColorAt(0, QColor(0x2b, 0x7a, 0xb8));
    tile.setColorAt(1, QColor(0x17, 0x46, 0x78));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    // Faint grid lines of a chart.
    p.setPen(QPen(QColor(255, 255, 255, 70), 1.5));
    for (const double y : {20.0, 32.0, 44.0}) p.drawLine(QPointF(10, y), QPointF(54, y));

    // The reading curve and the latest reading, marked.
    QPainterPath curve(QPointF(10, 46));
    curve.cubicTo(QPointF(18, 46), QPointF(20, 24), QPointF(28, 28));
    curve.cubicTo(QPointF(36, 32), QPointF(38, 44), QPointF(46, 30));
    curve.lineTo(QPointF(50, 18));
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
    p.setPen(QPen(Qt::white, 2.5));
    p.setBrush(QColor(0xf5, 0xa6, 0x23));
    p.drawEllipse(QPointF(50, 18), 6, 6);
    return pixmap;
}

}  // namespace

QIcon tovu_icon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(paint_icon(size));
    return icon;
}

}  // namespace tovu
