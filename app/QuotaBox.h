#pragma once

#include <QLabel>
#include <QNetworkAccessManager>
#include <QPointer>

class DebugLog;
class QNetworkReply;

// The remaining-quota box of the target pane. A refresh asks the tower's quota page without
// blocking the window: the box shows "Loading..." until the answer (or a failure, which hides
// it) arrives. A click refreshes it. The answer is shown as plain text.
class QuotaBox final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuotaBox)

public:
    // `log` (may be null, must outlive the box) receives the page address while it is visible.
    explicit QuotaBox(DebugLog *log, QWidget *parent = nullptr);
    ~QuotaBox() override;

    // Hides the box when there is no page to ask (ServiceCommands::quotaUrl); otherwise
    // fetches it. A refresh under way is dropped for the new one.
    void refresh(const QString &url);
    bool isLoading() const { return !m_reply.isNull(); }

    static constexpr int kReadTimeoutMs = 3000;
    // The answer is a short text; anything longer than this is no answer.
    static constexpr qint64 kMaxBytes = 64 * 1024;

signals:
    void clicked();
    // The answer (or failure) of a refresh has been shown.
    void refreshed();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void handleReply(QNetworkReply *reply);
    void dropReply();

    DebugLog *m_log;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
};
