/*
 * Holds one progress panel's state and emits a signal only when a value really changes, so
 * repeated writes from a job cause no extra signals.
 */
#include "api/ProgressState.h"

using namespace Qt::StringLiterals;

ProgressState::ProgressState(QObject *parent)
    : QObject(parent)
    , m_caption(u"正在处理中..."_s)
    , m_retryText(u"重试 = 10"_s)
{
}

void ProgressState::show(const QString &caption)
{
    setCaption(caption);
    show();
}

void ProgressState::show()
{
    if (m_visible)
        return;
    m_visible = true;
    emit visibleChanged(true);
}

void ProgressState::hide()
{
    if (!m_visible)
        return;
    m_visible = false;
    emit visibleChanged(false);
}

void ProgressState::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    emit captionChanged(caption);
}

void ProgressState::setRetry(const QString &text, bool visible)
{
    if (text == m_retryText && visible == m_retryVisible)
        return;
    m_retryText = text;
    m_retryVisible = visible;
    emit retryChanged(text, visible);
}

void ProgressState::cancel()
{
    // Set before hiding, so handlers of visibleChanged and cancelled already see the request; it
    // stays set until clearCancelRequest.
    m_cancelRequested = true;
    hide();
    emit cancelled();
}
