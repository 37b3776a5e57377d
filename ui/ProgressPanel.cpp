/*
 * Builds a hidden, fixed-size white box with an endless progress bar, a caption, a red retry label
 * and a Cancel button whose click is forwarded as cancelClicked. showOver then centres it over an
 * area of its parent and brings it to the front.
 */
#include "ui/ProgressPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ProgressPanel::ProgressPanel(QWidget *parent)
    : QFrame(parent)
    , m_animation(new QProgressBar(this))
    , m_caption(new QLabel(QStringLiteral("正在处理中..."), this))
    , m_retry(new QLabel(QStringLiteral("重试 = 10"), this))
    , m_cancel(new QPushButton(QStringLiteral("取消"), this))
{
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    m_animation->setRange(0, 0); // an endless busy animation
    m_animation->setTextVisible(false);
    m_animation->setFixedHeight(12);
    m_retry->setStyleSheet(QStringLiteral("color: red;"));
    m_retry->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The retry label stays hidden until setRetryText asks for it.
    m_retry->hide();

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_retry, 1);
    bottom->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_animation);
    layout->addWidget(m_caption);
    layout->addLayout(bottom);
    setFixedSize(360, 110);
    // The panel stays hidden until showOver places it.
    hide();
    connect(m_cancel, &QPushButton::clicked, this, &ProgressPanel::cancelClicked);
}

void ProgressPanel::setCaption(const QString &caption)
{
    m_caption->setText(caption);
}
QString ProgressPanel::caption() const
{
    return m_caption->text();
}

void ProgressPanel::setRetryText(const QString &text, bool visible)
{
    m_retry->setText(text);
    m_retry->setVisible(visible);
}

QString ProgressPanel::retryText() const
{
    return m_retry->text();
}
bool ProgressPanel::isRetryVisible() const
{
    // isHidden reads the label's own flag, which stays true or false even while the whole panel is
    // hidden and isVisible would report false.
    return !m_retry->isHidden();
}

void ProgressPanel::showOver(QWidget *area)
{
    QWidget *host = parentWidget();
    // Without a parent there is no coordinate space to centre in, so the panel is left untouched.
    if (!host)
        return;
    // A null or hidden area falls back to the whole parent.
    const QWidget *target = area && area->isVisible() ? area : host;
    // The mapping goes through global coordinates because the area may sit deep inside the parent,
    // while move takes parent coordinates.
    const QPoint centre = host->mapFromGlobal(target->mapToGlobal(target->rect().center()));
    // At 360 by 110, the top-left corner lands 180 left of and 55 above that centre.
    move(centre - QPoint(width() / 2, height() / 2));
    show();
    // Raised so that it paints above sibling widgets.
    raise();
}
