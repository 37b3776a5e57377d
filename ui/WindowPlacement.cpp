#include "ui/WindowPlacement.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

namespace {

QMargins marginsOf(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// The window that `window` opens over, when it is on screen.
QWidget *ownerOf(const QWidget *window)
{
    QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    return owner && owner->isVisible() ? owner : nullptr;
}

// The window manager frames a window only once it is mapped: until then the owner's frame,
// drawn by the same window manager, is the best estimate.
QMargins frameMargins(const QWidget *window)
{
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    const QMargins own = marginsOf(window);
    if (!own.isNull())
        return own;
    const QWidget *owner = ownerOf(window);
    return owner ? marginsOf(owner) : QMargins();
}

// The row of buttons at the bottom of a dialog's layout, taken out of it; null when it has none.
QLayoutItem *takeButtonRow(QLayout *content)
{
    if (auto *box = qobject_cast<QBoxLayout *>(content); box && box->count() > 1) {
        QLayoutItem *last = box->itemAt(box->count() - 1);
        if (last->layout() || qobject_cast<QDialogButtonBox *>(last->widget()))
            return box->takeAt(box->count() - 1);
    }
    // A message box keeps its buttons in a button box somewhere in a grid.
    for (int i = 0; i < content->count(); ++i) {
        if (qobject_cast<QDialogButtonBox *>(content->itemAt(i)->widget()))
            return content->takeAt(i);
    }
    return nullptr;
}

class Placement final : public QObject
{
public:
    Placement(QWidget *window, WindowPlacement::Proposal proposal)
        : QObject(window)
        , m_window(window)
        , m_proposal(std::move(proposal))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || m_delivering)
            return false;
        if (m_framing && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            settle();
            return false;
        }
        if (event->type() != QEvent::Show || event->spontaneous())
            return false;
        // The window's own show handling runs first: a message box takes its size there.
        m_delivering = true;
        QCoreApplication::sendEvent(watched, event);
        m_delivering = false;
        place();
        // While the window is mapped, the window manager's frame may differ from the estimate
        // and a label's wrapping may change the height: placed again for a moment when so.
        m_framing = true;
        QTimer::singleShot(2000, this, [this] { m_framing = false; });
        return true;
    }

private:
    void place();
    void settle();
    void fitInto(QSize room);
    void scrollContent(QSize room);
    void sizeScrolled(QSize room);

    QWidget *m_window;
    WindowPlacement::Proposal m_proposal;
    bool m_delivering = false;
    bool m_framing = false;
    QSize m_placedSize;
    QMargins m_placedMargins;
    QSize m_fixedSize; // a fixed window's own size, before any screen shrank it
    QSize m_shrunkTo;  // the size a screen made a fixed window take, while it has it
    QPointer<QScrollArea> m_scroll;
    QPointer<QWidget> m_buttonRow;
};

void Placement::place()
{
    QWidget *owner = ownerOf(m_window);
    QScreen *screen = owner ? owner->screen() : m_window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = frameMargins(m_window);
    fitInto(area.size().shrunkBy(frame));

    const QSize frameSize = m_window->size().grownBy(frame);
    QRect placed(QPoint(), frameSize);
    if (m_proposal)
        placed.moveTopLeft(m_proposal(area, frameSize));
    else
        placed.moveCenter(owner ? owner->frameGeometry().center() : area.center());
    // The client area's position: before the window manager has framed the window, a move
    // to the frame's corner would place the client area there instead.
    const QPoint corner = WindowPlacement::keptInside(placed, area).topLeft();
    m_placedSize = m_window->size();
    m_placedMargins = frame;
    m_window->setGeometry(QRect(corner + QPoint(frame.left(), frame.top()), m_window->size()));
}

void Placement::settle()
{
    const QMargins own = marginsOf(m_window);
    if (m_window->size() != m_placedSize || (!own.isNull() && own != m_placedMargins))
        place();
}

void Placement::fitInto(QSize room)
{
    const bool fixed = m_window->minimumSize() == m_window->maximumSize();
    if (fixed && !m_scroll) {
        // A fixed window that a smaller screen shrank opens at its own size again on a larger
        // one; a size the window chose itself since (a message box's new text) is its own.
        if (m_window->size() != m_shrunkTo)
            m_fixedSize = m_window->size();
        else
            m_window->setFixedSize(m_fixedSize);
        m_shrunkTo = QSize();
    }
    if (m_scroll) {
        sizeScrolled(room);
        return;
    }
    const QSize size = m_window->size();
    if (size.width() <= room.width() && size.height() <= room.height())
        return;

    QLayout *layout = m_window->layout();
    QSize least = m_window->minimumSize();
    if (layout) {
        least = layout->sizeConstraint() == QLayout::SetFixedSize ? layout->totalSizeHint()
                                                                  : layout->totalMinimumSize();
        if (!fixed)
            least = least.expandedTo(m_window->minimumSize());
    }
    if (!layout || (least.width() <= room.width() && least.height() <= room.height())) {
        const QSize fitted = size.boundedTo(room);
        if (fixed) {
            m_window->setFixedSize(fitted);
            m_shrunkTo = fitted;
        } else
            m_window->resize(fitted);
        return;
    }
    scrollContent(room);
}

void Placement::scrollContent(QSize room)
{
    QLayout *content = m_window->layout();
    const QMargins margins = content->contentsMargins();
    QList<QPointer<QWidget>> shown;
    for (QWidget *child : m_window->findChildren<QWidget *>()) {
        if (!child->isWindow() && child->isVisibleTo(m_window))
            shown.append(child);
    }
    // The bottom row of buttons stays outside the scrolled part, always within reach.
    QLayoutItem *buttons = takeButtonRow(content);

    auto *body = new QWidget;
    body->setLayout(content); // takes the layout, and the widgets it holds with it
    m_scroll = new QScrollArea(m_window);
    m_scroll->setObjectName(QStringLiteral("_PlacementScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(body);

    m_window->setMinimumSize(0, 0);
    m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    auto *outer = new QVBoxLayout(m_window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_scroll, 1);
    if (buttons) {
        m_buttonRow = new QWidget(m_window);
        auto *row = new QVBoxLayout(m_buttonRow);
        row->setContentsMargins(margins.left(), margins.top(), margins.right(), margins.bottom());
        if (QLayout *buttonLayout = buttons->layout())
            row->addLayout(buttonLayout);
        else if (QWidget *buttonWidget = buttons->widget()) {
            buttonWidget->setParent(m_buttonRow);
            row->addWidget(buttonWidget);
            delete buttons;
        }
        outer->addWidget(m_buttonRow);
    }
    // Moving a widget to a new parent hides it: show again what was shown.
    for (const QPointer<QWidget> &child : std::as_const(shown)) {
        if (child && !child->isVisibleTo(m_window))
            child->show();
    }
    m_scroll->show();
    if (m_buttonRow)
        m_buttonRow->show();
    sizeScrolled(room);
}

void Placement::sizeScrolled(QSize room)
{
    const QWidget *body = m_scroll->widget();
    const QSize bars(m_scroll->verticalScrollBar()->sizeHint().width(),
                     m_scroll->horizontalScrollBar()->sizeHint().height());
    QSize wanted = body->sizeHint().expandedTo(body->minimumSize()) + bars;
    if (m_buttonRow)
        wanted.rheight() += m_buttonRow->sizeHint().height();
    m_window->resize(wanted.boundedTo(room));
}

} // namespace

namespace WindowPlacement {

void centreOnShow(QWidget *window)
{
    new Placement(window, {});
}

void placeOnShow(QWidget *window, Proposal proposal)
{
    new Placement(window, std::move(proposal));
}

QRect keptInside(QRect frame, const QRect &area)
{
    if (frame.right() > area.right())
        frame.moveRight(area.right());
    if (frame.bottom() > area.bottom())
        frame.moveBottom(area.bottom());
    if (frame.left() < area.left())
        frame.moveLeft(area.left());
    if (frame.top() < area.top())
        frame.moveTop(area.top());
    return frame;
}

} // namespace WindowPlacement
