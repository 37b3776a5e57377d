// Every dialog and tool window of the main window opens wholly inside the screen's available
// area, centred over the window where it fits there, with its buttons on screen. CTest runs this
// on a laptop's 1366×768 screen and on a 1920×1080 screen at 125 % and 150 % scaling.
#include "app/MainWindow.h"
#include "session/DataModule.h"
#include "support/FakePrompter.h"
#include "sync/RunSummaryDialog.h"
#include "ui/DialogPrompter.h"
#include "ui/WindowPlacement.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

// What a window looked like when it opened.
struct Opened
{
    QString className;
    QString title;
    // frame is frameGeometry, which includes any window-manager decoration. area is the available
    // geometry of the window's own screen.
    QRect frame;
    QRect area;
    QStringList buttonsOutside; // visible buttons not wholly on the screen and in the window
};

// The walk goes up the parents, stopping before `window`. It is true if any ancestor derives from
// QAbstractScrollArea, which covers list views as well as QScrollArea.
bool insideScrollArea(const QWidget *widget, const QWidget *window)
{
    for (const QWidget *up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(up))
            return true;
    }
    return false;
}

// For a top-level window, geometry() is the client area in global coordinates. A visible button
// that is not in a scroll area must lie inside both that client area and the screen's available
// area; otherwise its text is listed.
Opened inspect(QWidget *window)
{
    Opened opened{QString::fromLatin1(window->metaObject()->className()),
                  window->windowTitle(),
                  window->frameGeometry(),
                  window->screen()->availableGeometry(),
                  {}};
    const QRect inner = window->geometry();
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        // Buttons in a list or a scrolled part are in reach by scrolling.
        if (!button->isVisible() || insideScrollArea(button, window))
            continue;
        // This is the button's full rectangle in global coordinates, anchored at its top-left
        // corner.
        const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
        if (!opened.area.contains(global) || !inner.contains(global))
            opened.buttonsOutside.append(button->text());
    }
    return opened;
}

// With STOCKSYNC_SHOTS set (a folder), a picture of the screen with `window` on it, once a
// window manager, if any, has framed it: for a person to look at.
void takeShot(QWidget *window, const QString &name)
{
    // If the variable is unset or the window never gets exposed, no shot is taken. grabWindow(0)
    // captures the whole screen, not just the window.
    const QString folder = qEnvironmentVariable("STOCKSYNC_SHOTS");
    if (folder.isEmpty() || !QTest::qWaitForWindowExposed(window))
        return;
    QTest::qWait(600);
    window->screen()->grabWindow(0).save(folder + u'/' + name + QStringLiteral(".png"));
}

// Records every dialog or tool window the moment it is on screen, then closes it (or first
// does what `onFirstSight` says for it, such as opening a dialog of its own).
class WindowWatch final : public QObject
{
public:
    // Polling every 10 ms works while a modal dialog is in exec(), because timers still fire
    // inside its nested event loop. That lets the watch close the dialog so the call that opened
    // it returns.
    explicit WindowWatch(const QWidget *mainWindow)
        : m_main(mainWindow)
    {
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, &WindowWatch::look);
        m_poll.start();
    }

    QList<Opened> opened;
    // A window for which this returns true is skipped only on its first tick. By the next tick it
    // is in m_seen, so it is closed then.
    std::function<bool(QWidget *)> onFirstSight; // true: leave it open for now

    // A window kept and shown again is seen anew.
    void forgetSeen() { m_seen.clear(); }

    // The search starts at `from`, so a caller matches only windows recorded since it started. The
    // returned pointer refers into `opened` and is valid until the list grows.
    const Opened *find(const QString &className, qsizetype from) const
    {
        for (qsizetype i = from; i < opened.size(); ++i) {
            if (opened.at(i).className == className)
                return &opened.at(i);
        }
        return nullptr;
    }

private:
    void look()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = window->windowType();
            // Popups, sheets and the main window are ignored, along with hidden windows.
            if (window == m_main || !window->isVisible() ||
                (type != Qt::Dialog && type != Qt::Window && type != Qt::Tool))
                continue;
            if (!m_seen.contains(window)) {
                m_seen.append(window);
                // The counter is padded to two digits, so the third shot of a message box is named
                // "03-QMessageBox.png".
                takeShot(window, QStringLiteral("%1-%2")
                                     .arg(++m_shots, 2, 10, QLatin1Char('0'))
                                     .arg(QString::fromLatin1(window->metaObject()->className())));
                opened.append(inspect(window));
                if (onFirstSight && onFirstSight(window))
                    continue;
            }
            window->close();
        }
    }

    const QWidget *m_main;
    int m_shots = 0;
    QTimer m_poll;
    // QPointer turns into null when a WA_DeleteOnClose window is deleted, instead of leaving a
    // dangling entry that a new window at the same address could match.
    QList<QPointer<QWidget>> m_seen;
};

// The output looks like: QMessageBox "t": frame 100,50 400x200 in 0,0 1366x728, buttons outside:
// [OK].
QString describe(const Opened &opened)
{
    const auto text = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    return QStringLiteral("%1 \"%2\": frame %3 in %4, buttons outside: [%5]")
        .arg(opened.className, opened.title, text(opened.frame), text(opened.area),
             opened.buttonsOutside.join(u','));
}

// A settings dialog of fixed size, taller than any laptop screen.
class TallDialog final : public QDialog
{
public:
    explicit TallDialog(QWidget *parent)
        : QDialog(parent)
    {
        // Placement is requested before any content exists. The test below checks that, when
        // shown, the dialog has a QScrollArea and fits the screen.
        WindowPlacement::centreOnShow(this);
        auto *layout = new QVBoxLayout(this);
        for (int i = 0; i < 30; ++i) {
            auto *group = new QGroupBox(QStringLiteral("选项组 %1").arg(i + 1), this);
            auto *inner = new QHBoxLayout(group);
            inner->addWidget(new QCheckBox(QStringLiteral("启用"), group));
            layout->addWidget(group);
        }
        ok = new QPushButton(QStringLiteral("确定"), this);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ok);
        layout->addLayout(buttons);
        // SetFixedSize pins the dialog to its size hint, which is 30 group boxes tall, so it
        // cannot simply be resized to fit.
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }
    QPushButton *ok;
};

} // namespace

class TestWindowsOnScreen : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyWindowOpensInsideTheScreen();
    void tallDialogScrollsWithItsButtonsInReach();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DataModule> m_data;
    SessionSettings m_settings;
};

void TestWindowsOnScreen::init()
{
    // Each test function gets a fresh folder and DataModule.
    m_dir = std::make_unique<QTemporaryDir>();
    m_data = std::make_unique<DataModule>(m_dir->path());
    m_settings = {};
    FakePrompter quiet;
    QVERIFY(m_data->open(quiet, m_settings));
}

void TestWindowsOnScreen::cleanup()
{
    // The module is destroyed before the folder that holds its files.
    m_data.reset();
    m_dir.reset();
}

void TestWindowsOnScreen::everyWindowOpensInsideTheScreen()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The available area and QT_SCALE_FACTOR are logged, with "1" shown when the variable is
    // unset, so each CTest run's output says which screen it checked.
    qInfo("available area %dx%d at scale %s", area.width(), area.height(),
          qgetenv("QT_SCALE_FACTOR").isEmpty() ? "1" : qgetenv("QT_SCALE_FACTOR").constData());
    // The real dialogs answer, so that the questions are on screen too.
    DialogPrompter prompter;
    MainWindow window(*m_data, m_settings, prompter);
    prompter.setParent(&window);
    QVERIFY2(window.minimumSizeHint().width() <= area.width() &&
                 window.minimumSizeHint().height() <= area.height(),
             "the main window fits the screen");
    // Not maximised, and off the screen's centre: centring over the window shows.
    window.setGeometry(area.x() + area.width() / 5, area.y() + 30, area.width() * 3 / 4,
                       area.height() * 3 / 4);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The watch is created after show so that only windows opened by the entries below are
    // recorded.
    WindowWatch watch(&window);

    RunSummary summary;
    summary.runId = QStringLiteral("20261214-010203");
    // The summary gets 300 rows. Indices divisible by 3 (0, 3, …, 297) make 100 Failed rows that
    // carry a reason, and the other 200 are Updated. The long titles widen the table.
    for (int i = 0; i < 300; ++i) {
        RunSummaryRow row;
        row.result = i % 3 ? RunSummaryRow::Result::Updated : RunSummaryRow::Result::Failed;
        // The literal is wider than int, so number() receives a 64-bit value; row 7 gives
        // 600000000007.
        row.numIid = QString::number(600000000000 + i);
        row.title = QStringLiteral("夏季新款纯棉短袖T恤男士宽松大码半袖上衣潮流百搭 %1").arg(i);
        row.oldValue = QString::number(i);
        row.newValue = QString::number(i + 5);
        row.reason =
            i % 3 ? QString() : QStringLiteral("isv.item-quantity-update-error: 宝贝已下架");
        summary.rows.append(row);
    }
    // command returns a closure that triggers the action with the given caption. The caption
    // pointer comes from a string literal, so it outlives the closure.
    const auto command = [&window](const char *caption) {
        return [&window, caption] {
            window.command(QString::fromUtf8(caption))->trigger();
        };
    };
    const QString brakeQuestion =
        QStringLiteral("同步保护: 勾选行中变为0的超过 30 %(共 212 行中 97 行);\r\n"
                       "单行库存减少超过 500(12 行);\r\n成倍增减的超过 20 %(58 行).\r\n\r\n"
                       "是否仍要继续上传?");
    // The className field is compared with the recorded metaObject class name, and `what` is
    // printed if that class never appears.
    const struct
    {
        const char *what;
        const char *className;
        std::function<void()> open;
    } windows[] = {
        {"run summary", "RunSummaryDialog",
         [&] {
             auto *dialog = new RunSummaryDialog(summary, prompter, &window);
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->show();
         }},
        {"brake's question", "QMessageBox",
         [&] {
             prompter.question(Prompter::defaultCaption(), brakeQuestion, Prompter::Icon::Warning);
         }},
        {"plan dialog", "SyncPlanDialog", command("设置同步计划(&P)...")},
        {"brake settings", "SyncBrakeDialog",
         [&] {
             // When the plan dialog appears, it is kept open and its _Brake button is clicked on
             // the next event-loop turn, after look() has finished its pass. The brake dialog
             // opens on top of it, and the watch records and closes both.
             watch.onFirstSight = [](QWidget *shown) {
                 if (auto *brake = shown->findChild<QPushButton *>(QStringLiteral("_Brake"))) {
                     QTimer::singleShot(0, brake, &QPushButton::click);
                     return true;
                 }
                 return false;
             };
             window.command(QStringLiteral("设置同步计划"))->trigger();
         }},
        {"configuration window (source)", "ConfigurationWindow",
         command("配置源下载源(对方店铺)...")},
        {"configuration window (own shop)", "ConfigurationWindow",
         command("配置目标店铺下载源(我的店铺)...")},
        {"account list", "AccountListDialog", command("店铺帐号管理(&A)...")},
        {"account editor", "AccountEditDialog",
         [&] {
             // The same approach applies to the account list: its _Add action opens the editor,
             // which is the window this entry waits for.
             watch.onFirstSight = [](QWidget *shown) {
                 if (auto *add = shown->findChild<QAction *>(QStringLiteral("_Add"))) {
                     QTimer::singleShot(0, add, &QAction::trigger);
                     return true;
                 }
                 return false;
             };
             window.command(QStringLiteral("帐号管理"))->trigger();
         }},
        {"journal", "SyncJournalWindow", command("同步记录")},
        {"statistics", "SourceTargetStatsDialog", command("源与目标宝贝检查统计工具(&C)")},
        {"custom list's file choice", "QFileDialog",
         [&] {
             window.findChild<QAbstractButton *>(QStringLiteral("_ImportStock"))->click();
         }},
        {"custom list's value input", "QInputDialog",
         [&] {
             QString value = QStringLiteral("100");
             prompter.textInput(QStringLiteral("修改 \"库存\""), QStringLiteral("请输入新值:"),
                                &value);
         }},
        {"uniqueness tool", "UniquenessCheckDialog", command("关联值自动检查工具(&O)")},
        {"credential dialog", "AppKeyDialog", command("配置淘宝授权证书(&K)...")},
        {"downloaded shop data", "TargetDataViewerDialog", command("查看已下载目标数据")},
        {"about box", "AboutBox", command("关于(&A)...")},
    };
    QStringList notCentred;
    for (const auto &entry : windows) {
        // `before` marks where this entry's records start, so an earlier window of the same class
        // is not mistaken for this one.
        const qsizetype before = watch.opened.size();
        watch.forgetSeen();
        entry.open();
        const QString className = QString::fromLatin1(entry.className);
        QVERIFY2(QTest::qWaitFor([&] { return watch.find(className, before) != nullptr; }),
                 entry.what);
        // The hook is cleared before the next entry, so it cannot act on that entry's windows.
        watch.onFirstSight = nullptr;
        // The check waits until no modal window remains, so the next entry starts with nothing
        // open.
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        const Opened &shown = *watch.find(className, before);
        const QRect owner = window.frameGeometry();
        // If the owner's frame centre is (785,318), a 400×300 frame centred over it is at 585,168.
        // That fits in the area, so the shown centre must be within 2 px (Manhattan distance):
        // (786,319) passes and (787,319) fails. A window too large to centre there is checked only
        // for being on screen.
        QRect centred(QPoint(), shown.frame.size());
        centred.moveCenter(owner.center());
        if (area.contains(centred) && (shown.frame.center() - owner.center()).manhattanLength() > 2)
            notCentred.append(describe(shown));
    }
    QVERIFY2(notCentred.isEmpty(), qPrintable(notCentred.join(u'\n')));
    // Every window that opened on the way, messages included, lies wholly on the screen.
    for (const Opened &shown : std::as_const(watch.opened)) {
        qInfo("%s", qPrintable(describe(shown)));
        QVERIFY2(shown.area.contains(shown.frame), qPrintable(describe(shown)));
        QVERIFY2(shown.buttonsOutside.isEmpty(), qPrintable(describe(shown)));
    }
}

void TestWindowsOnScreen::tallDialogScrollsWithItsButtonsInReach()
{
    QWidget owner;
    // The owner fills the available area less 20 px on the right and bottom, so a dialog centred
    // over it would overflow unless it is moved and scrolled.
    owner.setGeometry(
        QGuiApplication::primaryScreen()->availableGeometry().adjusted(0, 0, -20, -20));
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    TallDialog dialog(&owner);
    // Taller than the screen, whatever the scale.
    QVERIFY(dialog.sizeHint().height() > owner.screen()->availableGeometry().height());
    // The second showing finds the content already scrolled.
    for (int showing = 0; showing < 2; ++showing) {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        takeShot(&dialog, QStringLiteral("tall-dialog"));
        const Opened shown = inspect(&dialog);
        QVERIFY2(shown.area.contains(shown.frame), qPrintable(describe(shown)));
        QVERIFY2(shown.buttonsOutside.isEmpty(), qPrintable(describe(shown)));
        QVERIFY(dialog.ok->isVisible());
        // The scroll area is not created by TallDialog itself, so the check requires that showing
        // the dialog added one.
        auto *scroll = dialog.findChild<QScrollArea *>();
        QVERIFY(scroll);
        // The options are all there, a scroll away; none was hidden by the move.
        const QList<QCheckBox *> options = dialog.findChildren<QCheckBox *>();
        QCOMPARE(options.size(), 30);
        for (QCheckBox *option : options)
            QVERIFY(option->isVisible());
        // The view scrolls to the last option, then the check confirms that option's centre lies
        // within the viewport.
        scroll->ensureWidgetVisible(options.last());
        QVERIFY(scroll->viewport()->rect().contains(
            options.last()->mapTo(scroll->viewport(), options.last()->rect().center())));
        // Closing the dialog lets the loop show it again.
        dialog.close();
    }
}

QTEST_MAIN(TestWindowsOnScreen)
#include "TestWindowsOnScreen.moc"
