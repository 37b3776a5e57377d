#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;
class QPushButton;

// A floating box shown centred over the pane a job works on: an animation, the job's
// caption, the retry countdown label and a Cancel button.
class ProgressPanel final : public QFrame
{
    Q_OBJECT

public:
    explicit ProgressPanel(QWidget *parent = nullptr);

    void setCaption(const QString &caption);
    QString caption() const;
    void setRetryText(const QString &text, bool visible);
    QString retryText() const;
    bool isRetryVisible() const;
    // Shows the panel centred over `area` (a widget of the same window), or over the parent.
    void showOver(QWidget *area);

signals:
    void cancelClicked();

private:
    QProgressBar *m_animation;
    QLabel *m_caption;
    QLabel *m_retry;
    QPushButton *m_cancel;
};
