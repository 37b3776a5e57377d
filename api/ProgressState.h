#pragma once

#include <QObject>
#include <QString>

// What one progress panel shows: visible or not, the caption, the retry countdown label,
// and whether its Cancel button was pressed. The window's panel widget mirrors it and calls
// cancel() from its button; list loads and jobs write to it.
class ProgressState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProgressState)

public:
    explicit ProgressState(QObject *parent = nullptr);

    bool isVisible() const { return m_visible; }
    QString caption() const { return m_caption; }
    QString retryText() const { return m_retryText; }
    bool isRetryVisible() const { return m_retryVisible; }

    void show(const QString &caption);
    void show();
    void hide();
    void setCaption(const QString &caption);
    void setRetry(const QString &text, bool visible);

    // The Cancel button: asks the running job (or row loop) to stop, and hides the panel.
    void cancel();
    bool isCancelRequested() const { return m_cancelRequested; }
    // By the code that honours the request, and when a job starts.
    void clearCancelRequest() { m_cancelRequested = false; }

signals:
    void visibleChanged(bool visible);
    void captionChanged(const QString &caption);
    void retryChanged(const QString &text, bool visible);
    // After a Cancel: the window reloads the lists the panel covered.
    void cancelled();

private:
    QString m_caption;
    QString m_retryText;
    bool m_visible = false;
    bool m_retryVisible = false;
    bool m_cancelRequested = false;
};
