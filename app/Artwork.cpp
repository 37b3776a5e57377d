#include "app/Artwork.h"

#include <QLinearGradient>
#include <QPainter>

namespace Artwork {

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
