#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QAction;
class QMenu;
class QSystemTrayIcon;
class SyncPlan;

// The sync plan's tray icon: shown while a plan is active, its hint the plan's hint, its
// frames turning while a run is in progress, and a menu whose one command cancels the plan.
// Clicking the icon does nothing: the menu is the way back.
class SyncTrayView final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncTrayView)

public:
    explicit SyncTrayView(SyncPlan &plan, QObject *parent = nullptr);
    ~SyncTrayView() override;

    // False on a desktop without a system tray (a bare X server, say): the window then keeps
    // the plan's state in sight itself.
    static bool isAvailable();
    // The menu command's caption, 18 blanks at its end included.
    static QString cancelCaption();

    QSystemTrayIcon *icon() const { return m_icon; }
    QAction *cancelAction() const { return m_cancel; }
    int frame() const { return m_frame; }
    bool isAnimating() const { return m_animation.isActive(); }
    // The last message the icon showed (or would have, without a tray).
    QString lastAlert() const { return m_lastAlert; }

private:
    void follow();
    void showFrame(int frame);
    void alert(const QString &text);

    SyncPlan &m_plan;
    QList<QIcon> m_frames;
    QMenu *m_menu;
    QAction *m_cancel;
    QSystemTrayIcon *m_icon;
    QTimer m_animation;
    int m_frame = 0;
    QString m_lastAlert;
};
