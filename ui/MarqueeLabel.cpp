/*
 * Scrolls one line of text leftwards. setText restarts it, a 20 ms timer moves it one pixel per
 * step while there is text, and paintEvent draws it at the widget width minus the offset.
 */
#include "ui/MarqueeLabel.h"

#include <QPainter>

MarqueeLabel::MarqueeLabel(QWidget *parent)
    : QWidget(parent)
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &MarqueeLabel::step);
}

void MarqueeLabel::setText(const QString &text)
{
    m_text = text;
    // Offset 0 puts the new text just beyond the right edge.
    m_offset = 0;
    if (m_text.isEmpty())
        m_timer.stop();
    else
        m_timer.start();
    update();
}

void MarqueeLabel::setHoverText(const QString &text)
{
    // Tool tips guess the format; an explicit rich text of the escaped lines cannot be misread.
    QString escaped = text.toHtmlEscaped();
    // Escaping runs first, so only these line breaks become markup.
    escaped.replace(u'\n', QStringLiteral("<br>"));
    setToolTip(text.isEmpty() ? QString()
                              : QStringLiteral("<qt>") + escaped + QStringLiteral("</qt>"));
}

QSize MarqueeLabel::sizeHint() const
{
    return {300, fontMetrics().height() + 4};
}

void MarqueeLabel::step()
{
    const int textWidth = fontMetrics().horizontalAdvance(m_text);
    // Wraps once the text has fully passed the left edge; with width 300 and text 100 wide, that
    // is after 401 steps, about 8 seconds.
    if (++m_offset > width() + textWidth)
        m_offset = 0;
    update();
}

void MarqueeLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QColor(0, 0, 128)); // navy
    const int x = width() - m_offset;
    painter.drawText(QRect(x, 0, fontMetrics().horizontalAdvance(m_text) + 4, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, m_text);
}
