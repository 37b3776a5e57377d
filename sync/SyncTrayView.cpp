/*
 * Drives the tray icon that mirrors a SyncPlan. The constructor draws eight rotated frames up
 * front, and follow() re-reads the plan's hint, animation flag and active flag whenever the plan
 * signals a change. A timer steps through the frames while the plan is animated, and the menu's
 * single action calls SyncPlan::cancel. Held uploads and failed cycles become balloon messages
 * through alert(), which also remembers the text.
 */
#include "sync/SyncTrayView.h"

#include "sync/SyncPlan.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {
// Eight frames at 150 ms make one full turn of the arrows every 1.2 seconds.
constexpr int kFrameCount = 8;
constexpr int kFrameMs = 150;

// Two arrows chasing each other round a circle, turned a little further in every frame.
QIcon drawnFrame(int frame)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(237, 128, 128));
    painter.setPen(QPen(QColor(168, 4, 4), 1));
    painter.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    painter.translate(16, 16);
    // Each frame turns the arrows 45 degrees further, so frame 3 is drawn at 135 degrees.
    painter.rotate(frame * 360.0 / kFrameCount);
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    const QRectF ring(-9, -9, 18, 18);
    for (int half = 0; half < 2; ++half) {
        // Angles are given in sixteenths of a degree, so the two arcs cover 20 to 150 degrees and
        // 200 to 330 degrees.
        painter.drawArc(ring, (half * 180 + 20) * 16, 130 * 16);
        painter.save();
        // Rotating back by the arc's end angle puts the arrowhead, which is drawn at radius 9 on
        // the x axis, at the end of its arc: 150 or 330 degrees.
        painter.rotate(-(half * 180 + 150));
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygonF{QPointF(9, -5), QPointF(14, 1), QPointF(4, 1)});
        painter.restore();
    }
    return QIcon(pixmap);
}
} // namespace

SyncTrayView::SyncTrayView(SyncPlan &plan, QObject *parent)
    : QObject(parent)
    , m_plan(plan)
    , m_menu(new QMenu)
    , m_cancel(new QAction(cancelCaption(), this))
    , m_icon(new QSystemTrayIcon(this))
{
    for (int frame = 0; frame < kFrameCount; ++frame)
        m_frames.append(drawnFrame(frame));
    m_menu->addAction(m_cancel);
    m_icon->setContextMenu(m_menu);
    m_icon->setToolTip(SyncPlan::defaultHint());
    // Frame 0 is shown before the timer first fires, so the icon has an image from the start.
    showFrame(0);
    m_animation.setInterval(kFrameMs);

    connect(m_cancel, &QAction::triggered, &m_plan, &SyncPlan::cancel);
    connect(&m_animation, &QTimer::timeout, this,
            [this] { showFrame((m_frame + 1) % kFrameCount); });
    connect(&m_plan, &SyncPlan::stateChanged, this, &SyncTrayView::follow);
    connect(&m_plan, &SyncPlan::hintChanged, this, &SyncTrayView::follow);
    connect(&m_plan, &SyncPlan::animationChanged, this, &SyncTrayView::follow);
    // A message only when something needs the user: the brake held, or a cycle failed.
    connect(&m_plan, &SyncPlan::uploadHeld, this, [this](const QString &reason) { alert(reason); });
    // A held upload was already announced through uploadHeld, so the failing cycle that follows
    // adds no second message.
    connect(&m_plan, &SyncPlan::cycleEnded, this, [this](const SyncPlanCycle &cycle) {
        if (!cycle.succeeded() && cycle.upload != SyncPlanCycle::StepResult::Held)
            alert(QStringLiteral("同步计划本次运行出错,请查看同步记录."));
    });
    // One initial follow() brings the tooltip, the animation and the visibility in line with the
    // plan's current state.
    follow();
}

SyncTrayView::~SyncTrayView()
{
    // A tray icon's menu has no parent to delete it.
    delete m_menu;
}

void SyncTrayView::alert(const QString &text)
{
    // The text is kept even while the icon is hidden, so lastAlert() still reports it.
    m_lastAlert = text;
    if (m_icon->isVisible())
        m_icon->showMessage(SyncPlan::defaultHint(), text, QSystemTrayIcon::Warning);
}

bool SyncTrayView::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QString SyncTrayView::cancelCaption()
{
    // The 18 trailing blanks are part of the caption itself.
    return QStringLiteral("取消执行同步计划") + QString(18, u' ');
}

void SyncTrayView::follow()
{
    // Tray tips break lines at "\n" only.
    QString hint = m_plan.hint();
    hint.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A plan over several accounts: each one's last result below the hint.
    if (const QString results = m_plan.accountResultsText(); !results.isEmpty())
        hint += u'\n' + results;
    m_icon->setToolTip(hint);
    if (m_plan.isAnimated() && !m_animation.isActive()) {
        m_animation.start();
    } else if (!m_plan.isAnimated() && m_animation.isActive()) {
        m_animation.stop();
        showFrame(0);
    }
    // The icon is shown only while the plan is active and a system tray exists.
    m_icon->setVisible(m_plan.isActive() && isAvailable());
}

void SyncTrayView::showFrame(int frame)
{
    m_frame = frame;
    m_icon->setIcon(m_frames.at(frame));
}
