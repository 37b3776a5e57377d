#pragma once

#include <QTimer>
#include <QWidget>

// A line of text that scrolls from right to left, one pixel every step.
class MarqueeLabel final : public QWidget
{
    Q_OBJECT

public:
    explicit MarqueeLabel(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    // The hover text, shown as the plain text it is (line breaks kept, no markup).
    void setHoverText(const QString &text);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void step();

    QString m_text;
    QTimer m_timer;
    int m_offset = 0;
};
