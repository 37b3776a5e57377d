/*
 * A frameless, fixed-size about dialog that paints the banner artwork with the version text at its
 * lower left, and closes on any mouse press or Ctrl+W.
 */
#include "app/AboutBox.h"

#include "app/Artwork.h"
#include "ui/WindowPlacement.h"

#include <QPainter>
#include <QShortcut>

AboutBox::AboutBox(const QString &versionText, QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
    , m_versionText(versionText)
{
    WindowPlacement::centreOnShow(this);
    setFixedSize(420, 260);
    auto *close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(close, &QShortcut::activated, this, &QDialog::accept);
}

// Any click on the box accepts it; it has no button.
void AboutBox::mousePressEvent(QMouseEvent *)
{
    accept();
}

void AboutBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Artwork::paintBanner(painter, rect());
    painter.setPen(Qt::white);
    QFont small = font();
    small.setPointSize(10);
    painter.setFont(small);
    // Inset 16 pixels from the left, right and bottom edges.
    painter.drawText(rect().adjusted(16, 0, -16, -16), Qt::AlignLeft | Qt::AlignBottom,
                     QStringLiteral("版本：") + m_versionText);
}
