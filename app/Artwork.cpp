#include "app/Artwork.h"

#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace {
// The banner's two reds.
const QColor kDarkRed(168, 4, 4);
const QColor kLightRed(237, 128, 128);

// An arc of the circle round `centre` from `fromDegrees` turning `spanDegrees` (counter-
// clockwise, as QPainter counts), with an arrow head at its end.
void paintTurningArrow(QPainter &painter, QPointF centre, qreal radius, qreal fromDegrees,
                       qreal spanDegrees, qreal width)
{
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    arc.arcMoveTo(circle, fromDegrees);
    arc.arcTo(circle, fromDegrees, spanDegrees);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(arc);

    // The head points along the circle at the arc's end.
    const qreal end = qDegreesToRadians(fromDegrees + spanDegrees);
    const QPointF tip(centre.x() + radius * std::cos(end), centre.y() - radius * std::sin(end));
    const qreal direction = spanDegrees > 0 ? 1 : -1;
    const QPointF along(-std::sin(end) * direction, -std::cos(end) * direction);
    const QPointF across(std::cos(end), -std::sin(end));
    const qreal head = width * 1.6;
    const QPolygonF arrow{tip + along * head * 1.1, tip + across * head - along * head * 0.4,
                          tip - across * head - along * head * 0.4};
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(arrow);
}
} // namespace

namespace Artwork {

void paintIcon(QPainter &painter, int size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 64.0;
    painter.scale(s, s);
    // The tile: the banner's gradient, corner to corner.
    const QRectF tile(2, 2, 60, 60);
    QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
    gradient.setColorAt(0, kDarkRed);
    gradient.setColorAt(1, kLightRed);
    QPainterPath rounded;
    rounded.addRoundedRect(tile, 12, 12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawPath(rounded);
    // The banner's light circle, in the upper right and cut by the tile.
    painter.setClipPath(rounded);
    painter.setBrush(QColor(255, 255, 255, 40));
    painter.drawEllipse(QRectF(30, -14, 46, 46));
    painter.setClipping(false);

    // Two arrows that go round: stock from the supplier to the own shop, and again.
    const QPointF centre(32, 32);
    paintTurningArrow(painter, centre, 21, 160, -120, 4);
    paintTurningArrow(painter, centre, 21, -20, -120, 4);

    // The parcel: a box with a band of tape.
    const QRectF box(21, 23, 22, 19);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(box, 2, 2);
    painter.setBrush(kDarkRed);
    painter.drawRect(QRectF(box.left(), box.top() + 5, box.width(), 2.5));
    painter.drawRect(QRectF(box.center().x() - 1.5, box.top(), 3, 7.5));
    painter.restore();
}

QIcon icon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintIcon(painter, size);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void paintBanner(QPainter &painter, const QRect &area)
{
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, QColor(168, 4, 4));
    gradient.setColorAt(1, QColor(237, 128, 128));
    painter.fillRect(area, gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 40));
    painter.drawEllipse(area.right() - area.height(), area.top() - area.height() / 3,
                        area.height() * 4 / 3, area.height() * 4 / 3);
    painter.setPen(Qt::white);
    QFont title = painter.font();
    title.setPointSize(18);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(area.adjusted(20, 30, -20, 0), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Quillon淘宝店铺库存同步助手"));
    QFont subtitle = painter.font();
    subtitle.setPointSize(11);
    subtitle.setBold(false);
    painter.setFont(subtitle);
    painter.drawText(area.adjusted(22, 80, -20, 0), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("供应商库存 → 我的店铺, 自动同步"));
}

} // namespace Artwork
