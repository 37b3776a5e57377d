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

    // Hides the box when there is no account or no tower address; otherwise fetches the
    // account's quota. A refresh under way is dropped for the new one.
    void refresh(const QString &towerAddress, const QString &account);
    bool isLoading() const { return !m_reply.isNull(); }

    static constexpr int kReadTimeoutMs = 3000;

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
