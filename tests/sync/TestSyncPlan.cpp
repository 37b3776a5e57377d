// The sync plan's cycles, start checks and hand-overs, driven through fake step hooks and a
// plan timer shortened to a millisecond a tick.
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "store/ParameterStore.h"
#include "store/WriteLock.h"
#include "support/FakePrompter.h"
#include "sync/SyncPlan.h"

#include <QEventLoop>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Step = SyncPlan::Step;
using Launch = SyncPlan::Launch;
using State = SyncPlan::State;

// Registers the plan's enums so they can serve as QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(SyncPlan::Step)
Q_DECLARE_METATYPE(JobOutcome)
Q_DECLARE_METATYPE(SyncPlan::Launch)

namespace {
// Returned by the accountName hook; hints name it in parentheses, as in waitingHint.
const QString kAccount = QStringLiteral("shop1");
// Written to parameters 1 and 2 in init; a completed cycle's hint quotes the download time and the
// upload time from there.
const QString kDownloadTime = QStringLiteral("2026/12/13 05:00:00");
const QString kUploadTime = QStringLiteral("2026/12/13 05:01:00");

// Runs a real event loop for `ms` (QTest::qWait sleeps between its rounds, which would slow
// the millisecond ticks down tenfold).
void spin(int ms)
{
    // Quits the local loop when the single shot fires; timers and queued events run meanwhile.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The waiting hint for a given interval; its account is written out literally and must match
// kAccount.
QString waitingHint(int minutes)
{
    return QStringLiteral("同步计划状态:等待中...(间隔:%1分钟)-shop1").arg(minutes);
}
} // namespace

class TestSyncPlan : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cycleRunsTheIncludedStepsAndWaitsAgain_data();
    void cycleRunsTheIncludedStepsAndWaitsAgain();
    void uploadWithNothingCheckedWaitsAgainWithoutMessage();
    void stepThatEndsOnAnErrorStallsThePlan_data();
    void stepThatEndsOnAnErrorStallsThePlan();
    void commandLinePlanReportsAFailedDownloadAndGoesOn();
    void cycleRefusedByAnotherWriterWaitsForTheNextInterval();
    void accountsTakeTheirTurnsAfterOneDownload();
    void failedDownloadReportsEveryAccountAndUploadsNothing();
    void cancelWhileWaitingStartsNoFurtherRun();
    void cancelWhileRunningLetsTheStepFinishAlone();
    void storedIntervalBelowFiveRunsAsFive_data();
    void storedIntervalBelowFiveRunsAsFive();
    void startChecksInOrder_data();
    void startChecksInOrder();
    void settingsChangedWhileWaitingKeepTheLoadedValues();

private:
    void store(int minutes, bool download, bool upload);
    void makePlan(int tickMs = 1);
    // Runs the event loop until `count` steps were launched; false after five seconds.
    bool waitForLaunches(qsizetype count);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DataModule> m_data;
    FakePrompter m_prompter;
    SessionSettings m_settings;
    std::unique_ptr<SyncPlan> m_plan;

    // What the fake window answers and records.
    bool m_loggedIn = true;
    bool m_busy = false;
    // What the start hooks report; each call is recorded in m_launched before the answer is
    // returned.
    Launch m_downloadAnswer = Launch::Started;
    Launch m_uploadAnswer = Launch::Started;
    QList<Step> m_launched;
    // Counts calls to the showOnlyStockDifferences hook: one per successful start, none for a
    // refused one.
    int m_filterSelected = 0;
    // Several accounts: the plan's accounts, the ones it made current, and why one cannot write.
    QStringList m_accounts;
    QStringList m_used;
    QHash<QString, QString> m_blocked;
};

// QTest runs every test function on one object, so each fake answer and record is reset here along
// with a fresh database.
void TestSyncPlan::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_data = std::make_unique<DataModule>(m_dir->path());
    QVERIFY(m_data->open(m_prompter, m_settings));
    // Cleared after open so that shown and texts() hold only what the plan itself displays.
    m_prompter.shown.clear();
    m_prompter.answers.clear();
    m_loggedIn = true;
    m_busy = false;
    m_downloadAnswer = Launch::Started;
    m_uploadAnswer = Launch::Started;
    m_launched.clear();
    m_filterSelected = 0;
    m_accounts.clear();
    m_used.clear();
    m_blocked.clear();
    // One configured source item and one downloaded target row: every start check passes.
    QSqlQuery query(m_data->db());
    QVERIFY(query.exec(QStringLiteral("insert into TB_URL (num_iid, bCheck) values ('11', 1)")));
    QVERIFY(query.exec(QStringLiteral("insert into TB_Object (num_iid) values ('21')")));
    ParameterStore parameters(m_data->db());
    QVERIFY(parameters.write(1, kDownloadTime));
    QVERIFY(parameters.write(2, kUploadTime));
    // Default plan: five minutes, both steps included; tests needing other values store them
    // before starting.
    store(5, true, true);
}

void TestSyncPlan::cleanup()
{
    // The plan goes first, as it was built on the data module's database.
    m_plan.reset();
    m_data.reset();
    m_dir.reset();
}

void TestSyncPlan::store(int minutes, bool download, bool upload)
{
    SyncPlanSettings settings;
    settings.minutes = minutes;
    settings.downloadSource = download;
    settings.uploadStock = upload;
    QString error;
    QVERIFY2(settings.store(m_data->db(), &error), qPrintable(error));
}

void TestSyncPlan::makePlan(int tickMs)
{
    // The hooks stand in for the window: each reads or records one of the members below.
    SyncPlan::Hooks hooks;
    hooks.busy = [this] {
        return m_busy;
    };
    hooks.uploadEnabled = [this] {
        return m_loggedIn;
    };
    hooks.accountName = [] {
        return kAccount;
    };
    hooks.showOnlyStockDifferences = [this] {
        ++m_filterSelected;
    };
    hooks.startDownload = [this] {
        m_launched.append(Step::Download);
        return m_downloadAnswer;
    };
    hooks.startUpload = [this] {
        m_launched.append(Step::Upload);
        return m_uploadAnswer;
    };
    // Account hooks are set only for multi-account tests; otherwise the plan runs without them and
    // its hints name kAccount.
    if (!m_accounts.isEmpty()) {
        hooks.accounts = [this] {
            return m_accounts;
        };
        hooks.useAccount = [this](const QString &account) {
            m_used.append(account);
            return m_blocked.value(account);
        };
    }
    m_plan = std::make_unique<SyncPlan>(m_data->db(), m_prompter, hooks);
    Timing timing;
    timing.planTickMs = tickMs;
    // planTickMs is the real interval of one plan tick; the default 1 ms makes a five-minute
    // interval of 300 ticks pass in about a third of a second, while a one-hour tick lets tests
    // drive tick() by hand.
    m_plan->setTiming(timing);
}

bool TestSyncPlan::waitForLaunches(qsizetype count)
{
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (m_launched.size() >= count)
            loop.quit();
    });
    poll.start(1);
    // Ends the loop after five seconds if the poll never sees enough launches.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    // Exact equality, so too many launches fail as well as too few.
    return m_launched.size() == count;
}

void TestSyncPlan::cycleRunsTheIncludedStepsAndWaitsAgain_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QString>("doneHint");

    // Each done hint is the waiting hint plus one line per included step, quoting the stored time
    // of that step.
    QTest::newRow("download, then upload")
        << true << true << QList<Step>{Step::Download, Step::Upload}
        << waitingHint(5) + "\r\n完成下载:" + kDownloadTime + "\r\n完成上传:" + kUploadTime;
    QTest::newRow("only upload") << false << true << QList<Step>{Step::Upload}
                                 << waitingHint(5) + "\r\n完成上传:" + kUploadTime;
    QTest::newRow("only download") << true << false << QList<Step>{Step::Download}
                                   << waitingHint(5) + "\r\n完成下载:" + kDownloadTime;
}

void TestSyncPlan::cycleRunsTheIncludedStepsAndWaitsAgain()
{
    QFETCH(bool, download);
    QFETCH(bool, upload);
    QFETCH(QList<Step>, steps);
    QFETCH(QString, doneHint);
    store(5, download, upload);
    makePlan();
    QSignalSpy animation(m_plan.get(), &SyncPlan::animationChanged);
    QSignalSpy cycles(m_plan.get(), &SyncPlan::cycleEnded);

    // start shows the confirmation once, selects the stock-difference filter once and only arms
    // the interval: no step runs immediately.
    QVERIFY(m_plan->start());
    QCOMPARE(m_prompter.texts(),
             QStringList{"执行计划同步,软件会最小化缩到右下角任务栏上,你是否继续?"});
    QCOMPARE(m_filterSelected, 1);
    QCOMPARE(m_plan->state(), State::Waiting);
    QCOMPARE(m_plan->hint(), waitingHint(5));
    QVERIFY(m_launched.isEmpty()); // the first run waits for the interval

    // With 1 ms ticks the five-minute interval is 300 ticks; the first included step then starts
    // and animation switches on once.
    QVERIFY(waitForLaunches(1));
    QCOMPARE(m_launched.first(), steps.first());
    QCOMPARE(m_plan->state(), State::Running);
    QCOMPARE(m_plan->hint(), "同步计划状态: 执行中...(shop1)");
    QCOMPARE(animation.size(), 1);
    QVERIFY(m_plan->isAnimated());

    // The running step's captions show in the hint, each job with its own prefix.
    m_plan->showProgress(steps.first(), "(33%)");
    // The download caption keeps a space after the colon and the upload caption has none, so the
    // two prefixes differ.
    QCOMPARE(m_plan->hint(), steps.first() == Step::Download
                                 ? QString("同步计划状态: 执行中...(shop1)\r\n(33%)")
                                 : QString("同步计划状态:执行中...(shop1)\r\n(33%)"));
    // Completing the download launches the upload at once, and the hint shows the download time
    // with an uploading line.
    if (steps.size() == 2) {
        m_plan->stepEnded(Step::Download, JobOutcome::Completed);
        QCOMPARE(m_launched, steps);
        QCOMPARE(m_plan->hint(),
                 "同步计划状态:(shop1)\r\n完成下载:" + kDownloadTime + "\r\n正在上传...");
        QCOMPARE(m_plan->state(), State::Running);
    }
    // The last step's completion closes the cycle: Waiting again, animation off, tick counter back
    // to 0, one successful cycleEnded and no further message.
    m_plan->stepEnded(steps.last(), JobOutcome::Completed);
    QCOMPARE(m_plan->state(), State::Waiting);
    QCOMPARE(m_plan->hint(), doneHint);
    QVERIFY(!m_plan->isAnimated());
    QCOMPARE(m_plan->counter(), 0);
    QCOMPARE(cycles.size(), 1);
    QVERIFY(cycles.first().first().value<SyncPlanCycle>().succeeded());
    QCOMPARE(m_prompter.shown.size(), 1); // nothing but the start question

    // Waiting again: the next interval starts the next run.
    QVERIFY(waitForLaunches(steps.size() + 1));
    QCOMPARE(m_launched.last(), steps.first());
}

// The upload hook answers NothingToDo, which ends the cycle like a completed upload: waiting, an
// upload line in the hint, no message; only the hint's start is compared.
void TestSyncPlan::uploadWithNothingCheckedWaitsAgainWithoutMessage()
{
    makePlan();
    m_uploadAnswer = Launch::NothingToDo;
    QVERIFY(m_plan->start());
    QVERIFY(waitForLaunches(1));
    m_plan->stepEnded(Step::Download, JobOutcome::Completed);
    QCOMPARE(m_launched, (QList<Step>{Step::Download, Step::Upload}));
    QCOMPARE(m_plan->state(), State::Waiting);
    QVERIFY(m_plan->hint().startsWith(waitingHint(5) + "\r\n完成下载:" + kDownloadTime +
                                      "\r\n完成上传:"));
    QVERIFY(!m_plan->isAnimated());
    QCOMPARE(m_prompter.shown.size(), 1);
}

// NothingToDo and Busy launches fail without any stepEnded call; Started launches fail through the
// given outcome.
void TestSyncPlan::stepThatEndsOnAnErrorStallsThePlan_data()
{
    QTest::addColumn<Step>("failingStep");
    QTest::addColumn<Launch>("launch");
    QTest::addColumn<JobOutcome>("outcome");
    QTest::newRow("download failed") << Step::Download << Launch::Started << JobOutcome::Failed;
    QTest::newRow("download cancelled on its panel")
        << Step::Download << Launch::Started << JobOutcome::Cancelled;
    QTest::newRow("download refused: no source item")
        << Step::Download << Launch::NothingToDo << JobOutcome::Failed;
    QTest::newRow("download not started: a panel is visible")
        << Step::Download << Launch::Busy << JobOutcome::Failed;
    QTest::newRow("upload failed") << Step::Upload << Launch::Started << JobOutcome::Failed;
    QTest::newRow("upload not started: a panel is visible")
        << Step::Upload << Launch::Busy << JobOutcome::Failed;
}

void TestSyncPlan::stepThatEndsOnAnErrorStallsThePlan()
{
    QFETCH(Step, failingStep);
    QFETCH(Launch, launch);
    QFETCH(JobOutcome, outcome);
    makePlan();
    (failingStep == Step::Download ? m_downloadAnswer : m_uploadAnswer) = launch;
    QVERIFY(m_plan->start());
    QVERIFY(waitForLaunches(1));
    // An upload is launched only after the download completed.
    if (failingStep == Step::Upload)
        m_plan->stepEnded(Step::Download, JobOutcome::Completed);
    // A launch that was not Started has already stalled the plan by itself.
    if (launch == Launch::Started)
        m_plan->stepEnded(failingStep, outcome);
    QCOMPARE(m_plan->state(), State::Stalled);
    // Stalled still counts as active, so only cancel ends it.
    QVERIFY(m_plan->isActive());
    QVERIFY(!m_plan->isAnimated());
    const qsizetype launched = m_launched.size();
    QCOMPARE(m_launched.last(), failingStep);

    // Nothing re-arms the plan: well past another interval, no step has started.
    spin(600);
    // 600 ms covers two five-minute intervals of 1 ms ticks.
    QCOMPARE(m_launched.size(), launched);
    m_plan->cancel();
    QCOMPARE(m_plan->state(), State::Idle);
}

// With WaitForNextInterval a failed download ends the cycle instead of stalling. The cycle reports
// the download Failed with its detail and the upload Skipped, and the next interval downloads
// again.
void TestSyncPlan::commandLinePlanReportsAFailedDownloadAndGoesOn()
{
    makePlan();
    m_plan->setOnError(SyncPlan::OnError::WaitForNextInterval);
    QSignalSpy cycles(m_plan.get(), &SyncPlan::cycleEnded);
    QVERIFY(m_plan->start());
    QVERIFY(waitForLaunches(1));
    m_plan->stepEnded(Step::Download, JobOutcome::Failed, "下载失败.");
    // No upload for a download that did not complete; the next interval tries again.
    QCOMPARE(m_plan->state(), State::Waiting);
    QCOMPARE(cycles.size(), 1);
    const auto cycle = cycles.first().first().value<SyncPlanCycle>();
    QCOMPARE(cycle.download, SyncPlanCycle::StepResult::Failed);
    QCOMPARE(cycle.downloadDetail, "下载失败.");
    QCOMPARE(cycle.upload, SyncPlanCycle::StepResult::Skipped);
    QVERIFY(!cycle.succeeded());
    // A second download follows the failed one, with no upload in between.
    QVERIFY(waitForLaunches(2));
    QCOMPARE(m_launched, (QList<Step>{Step::Download, Step::Download}));
}

// Another process writes the data folder when a cycle is due: the cycle takes no step, says
// why, and the plan waits for the next interval (the window's plan too, which stalls on a
// failed step); once the folder is free the next cycle runs.
void TestSyncPlan::cycleRefusedByAnotherWriterWaitsForTheNextInterval()
{
    // The guard puts the old write-lock wait back however the test ends; the 50 ms wait makes the
    // refused cycle come quickly.
    const auto restoreWait =
        qScopeGuard([wait = WriteLock::waitMs()] { WriteLock::setWaitMs(wait); });
    WriteLock::setWaitMs(50);
    QProcess holder;
    // -o: the lock is flock's own, not its shell's, and goes when flock is killed.
    holder.start("flock",
                 {"-o", WriteLock::lockPath(m_data->databasePath()), "-c", "echo held; sleep 10"});
    // The echoed line arrives only once flock holds the lock, so the plan starts with the folder
    // already locked.
    QVERIFY(holder.waitForReadyRead(5000));
    makePlan();
    QSignalSpy cycles(m_plan.get(), &SyncPlan::cycleEnded);
    QVERIFY(m_plan->start());
    QTRY_COMPARE_WITH_TIMEOUT(cycles.size(), 1, 5000);
    const auto cycle = cycles.first().first().value<SyncPlanCycle>();
    QCOMPARE(cycle.download, SyncPlanCycle::StepResult::Failed);
    QCOMPARE(cycle.downloadDetail, WriteLock::refusalText({}));
    // No hook ran: the refusal came before any step was launched.
    QVERIFY(m_launched.isEmpty());
    QCOMPARE(m_plan->state(), State::Waiting);
    QCOMPARE(m_plan->hint(), waitingHint(5) + "\r\n" + WriteLock::refusalText({}));
    QCOMPARE(m_prompter.shown.size(), 1); // the start question only: nobody is asked to cancel

    // Killing flock frees the lock, and the next interval's cycle launches the download.
    holder.kill();
    QVERIFY(holder.waitForFinished(5000));
    QVERIFY(waitForLaunches(1));
    QCOMPARE(m_launched.first(), Step::Download);
}

// Cancelling while waiting resets the counter, and no launch follows within two intervals' worth
// of ticks.
void TestSyncPlan::cancelWhileWaitingStartsNoFurtherRun()
{
    makePlan();
    QSignalSpy states(m_plan.get(), &SyncPlan::stateChanged);
    QVERIFY(m_plan->start());
    spin(50);
    m_plan->cancel();
    QCOMPARE(m_plan->state(), State::Idle);
    QVERIFY(!m_plan->isActive());
    QCOMPARE(m_plan->counter(), 0);
    spin(600);
    QVERIFY(m_launched.isEmpty());
    // Two state changes: into Waiting on start and back to Idle on cancel.
    QCOMPARE(states.size(), 2);
}

// Cancel during a running step stops the animation at once but not the step; its later completion
// launches nothing more and leaves the plan Idle.
void TestSyncPlan::cancelWhileRunningLetsTheStepFinishAlone()
{
    makePlan();
    QVERIFY(m_plan->start());
    QVERIFY(waitForLaunches(1));
    m_plan->cancel();
    QVERIFY(!m_plan->isAnimated());
    // The download finishes as one started by the user: no upload follows.
    m_plan->stepEnded(Step::Download, JobOutcome::Completed);
    QCOMPARE(m_launched.size(), 1);
    QCOMPARE(m_plan->state(), State::Idle);
}

// Stored minutes and the ticks before the first launch: 2, 3 and 5 all give 300, five minutes of
// sixty ticks, while 7 gives 420.
void TestSyncPlan::storedIntervalBelowFiveRunsAsFive_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("ticks");
    QTest::newRow("2") << 2 << 300;
    QTest::newRow("3") << 3 << 300;
    QTest::newRow("5") << 5 << 300;
    QTest::newRow("7") << 7 << 420;
}

void TestSyncPlan::storedIntervalBelowFiveRunsAsFive()
{
    QFETCH(int, stored);
    QFETCH(int, ticks);
    store(stored, true, false);
    makePlan(3600 * 1000); // only the ticks below count
    QVERIFY(m_plan->start());
    // ticks / 60 gives the minutes the hint names: 300 gives 5, 420 gives 7.
    QCOMPARE(m_plan->hint(), waitingHint(ticks / 60));
    // One tick short, nothing runs and the counter equals the ticks made; for stored 2 that is
    // 299, and tick 300 launches the download.
    for (int i = 1; i < ticks; ++i)
        m_plan->tick();
    QVERIFY(m_launched.isEmpty());
    QCOMPARE(m_plan->counter(), ticks - 1);
    m_plan->tick();
    QCOMPARE(m_launched, QList<Step>{Step::Download});
}

// Each row expects exactly one message. The checks run in the order steps chosen, configured item,
// login, target rows, and the confirmation is asked only when all of them pass.
void TestSyncPlan::startChecksInOrder_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<bool>("configuredItem");
    QTest::addColumn<bool>("targetRows");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("message"); // the one message shown; empty: the start question
    QTest::addColumn<bool>("started");

    const QString question = "执行计划同步,软件会最小化缩到右下角任务栏上,你是否继续?";
    const QString chooseSteps = "请至\"设置同步计划\",选择同步项.";
    const QString noItem = "没有配置下载源,请进入<配置源下载源>进行配置勾选";
    const QString login = "由于上传目标店铺最新库存数量,需要有店铺的管理权限,请先\"登录\"店铺帐号.";
    const QString noRows = "请先通过\"下载目标店铺宝贝数据\"进行初始化目标店铺宝贝数据.";
    // clang-format off
    QTest::newRow("nothing included, nothing else either")
        << false << false << false << false << false << true << chooseSteps << false;
    QTest::newRow("no configured item, upload only")
        << false << true << false << false << false << true << noItem << false;
    QTest::newRow("not logged in, no target rows")
        << true << true << true << false << false << true << login << false;
    QTest::newRow("no target rows")
        << true << true << true << false << true << true << noRows << false;
    // With upload excluded, neither login nor target rows are checked.
    QTest::newRow("download only: no login or target rows needed")
        << true << false << true << false << false << true << question << true;
    // Answering No to the confirmation leaves the plan Idle.
    QTest::newRow("the user says No")
        << true << true << true << true << true << false << question << false;
    QTest::newRow("every check passes")
        << true << true << true << true << true << true << question << true;
    // clang-format on
}

void TestSyncPlan::startChecksInOrder()
{
    QFETCH(bool, download);
    QFETCH(bool, upload);
    QFETCH(bool, configuredItem);
    QFETCH(bool, targetRows);
    QFETCH(bool, loggedIn);
    QFETCH(bool, answer);
    QFETCH(QString, message);
    QFETCH(bool, started);
    // Seven minutes; the interval plays no part in the start checks.
    store(7, download, upload);
    QSqlQuery query(m_data->db());
    // The row stays but unchecked, so no source item is configured.
    if (!configuredItem)
        QVERIFY(query.exec(QStringLiteral("update TB_URL set bCheck=0")));
    if (!targetRows)
        QVERIFY(query.exec(QStringLiteral("delete from TB_Object")));
    m_loggedIn = loggedIn;
    m_prompter.answers = {answer};
    makePlan();

    QCOMPARE(m_plan->start(), started);
    QCOMPARE(m_prompter.texts(), QStringList{message});
    // Whichever message is shown, its caption is the same.
    QCOMPARE(m_prompter.shown.first().caption, QStringLiteral("提示"));
    QCOMPARE(m_plan->state(), started ? State::Waiting : State::Idle);
    QCOMPARE(m_filterSelected, started ? 1 : 0);
}

// Settings stored after start don't reach the running plan: it still waits five minutes, downloads
// and then uploads, and a second start is refused.
void TestSyncPlan::settingsChangedWhileWaitingKeepTheLoadedValues()
{
    makePlan(3600 * 1000);
    QVERIFY(m_plan->start());
    store(60, false, true);
    // A second start while the plan is active changes nothing either.
    QVERIFY(!m_plan->start());
    for (int i = 0; i < 300; ++i)
        m_plan->tick();
    QCOMPARE(m_launched, QList<Step>{Step::Download});
    QCOMPARE(m_plan->intervalMinutes(), 5);
    m_plan->stepEnded(Step::Download, JobOutcome::Completed);
    QCOMPARE(m_launched, (QList<Step>{Step::Download, Step::Upload}));

    // The next start loads the new values.
    m_plan->cancel();
    // After cancel, start reloads: the hint shows 60 minutes and the download is no longer
    // included.
    QVERIFY(m_plan->start());
    QCOMPARE(m_plan->hint(), waitingHint(60));
    QVERIFY(!m_plan->settings().downloadSource);
}

// One download, then each account's upload in turn, each reported on its own line: a failed
// upload and an account that cannot write do not stop the ones after them; the window's plan
// stalls only once every account had its turn.
void TestSyncPlan::accountsTakeTheirTurnsAfterOneDownload()
{
    // Account b cannot write; useAccount returns its reason and no upload is launched for it.
    m_accounts = {"a", "b", "c"};
    m_blocked.insert("b", "no session key");
    makePlan();
    QSignalSpy cycles(m_plan.get(), &SyncPlan::cycleEnded);
    QSignalSpy finished(m_plan.get(), &SyncPlan::cycleFinished);
    QVERIFY(m_plan->start());
    QVERIFY(waitForLaunches(1));
    // The completed download makes account a current and launches its upload; the hint names a.
    m_plan->stepEnded(Step::Download, JobOutcome::Completed);
    QCOMPARE(m_used, QStringList{"a"});
    QCOMPARE(m_plan->hint(), "同步计划状态:(a)\r\n完成下载:" + kDownloadTime + "\r\n正在上传...");
    // a's failed upload is reported, b is made current and refused, and c's upload starts, all
    // within this one call.
    m_plan->stepEnded(Step::Upload, JobOutcome::Failed, "session refused");
    // a's line, b's refusal without a launch, and c's upload under way.
    QCOMPARE(m_used, (QStringList{"a", "b", "c"}));
    QCOMPARE(m_launched, (QList<Step>{Step::Download, Step::Upload, Step::Upload}));
    QCOMPARE(m_plan->state(), State::Running);
    m_plan->stepEnded(Step::Upload, JobOutcome::Completed);
    QCOMPARE(m_plan->state(), State::Stalled);
    // cycleEnded fires once per account, cycleFinished once for the whole round.
    QCOMPARE(finished.size(), 1);

    using Result = SyncPlanCycle::StepResult;
    // Each account's report carries cycle number 1, the shared completed download, and its own
    // upload result and detail.
    const QList<std::tuple<QString, Result, QString>> expected{
        {"a", Result::Failed, "session refused"},
        {"b", Result::Failed, "no session key"},
        {"c", Result::Completed, ""}};
    QCOMPARE(cycles.size(), expected.size());
    for (qsizetype i = 0; i < cycles.size(); ++i) {
        const auto cycle = cycles.at(i).first().value<SyncPlanCycle>();
        const auto &[account, upload, detail] = expected.at(i);
        QCOMPARE(cycle.number, 1);
        QCOMPARE(cycle.account, account);
        QCOMPARE(cycle.download, Result::Completed);
        QCOMPARE(cycle.upload, upload);
        QCOMPARE(cycle.uploadDetail, detail);
    }
    // Cancelled so the plan is Idle before cleanup.
    m_plan->cancel();
}

// A failed download makes no account current, yet each account still gets its own cycleEnded, in
// order, with the download Failed and the upload Skipped.
void TestSyncPlan::failedDownloadReportsEveryAccountAndUploadsNothing()
{
    m_accounts = {"a", "b"};
    makePlan();
    m_plan->setOnError(SyncPlan::OnError::WaitForNextInterval);
    QSignalSpy cycles(m_plan.get(), &SyncPlan::cycleEnded);
    QVERIFY(m_plan->start());
    QVERIFY(waitForLaunches(1));
    m_plan->stepEnded(Step::Download, JobOutcome::Failed, "下载失败.");
    QCOMPARE(m_plan->state(), State::Waiting);
    QVERIFY(m_used.isEmpty());
    QCOMPARE(cycles.size(), 2);
    for (qsizetype i = 0; i < cycles.size(); ++i) {
        const auto cycle = cycles.at(i).first().value<SyncPlanCycle>();
        QCOMPARE(cycle.account, m_accounts.at(i));
        QCOMPARE(cycle.download, SyncPlanCycle::StepResult::Failed);
        QCOMPARE(cycle.upload, SyncPlanCycle::StepResult::Skipped);
    }
    m_plan->cancel();
}

QTEST_GUILESS_MAIN(TestSyncPlan)
#include "TestSyncPlan.moc"
