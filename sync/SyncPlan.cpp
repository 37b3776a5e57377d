/*
 * Runs the scheduled sync plan on the UI thread. The timer counts ticks until the interval is
 * reached, then beginCycle() takes the folder's write lock and starts the download through a hook;
 * the job reports back through stepEnded(). Each account then gets an optional refresh and an
 * upload in turn, reusing the one m_cycle so that every account's line carries the cycle's single
 * download. accountDone() emits one cycleEnded() per account and moves on; finishCycle() releases
 * the lock and either stalls or goes back to waiting. cancel() may arrive between any two steps,
 * so each continuation first checks that the state is still Running.
 */
#include "sync/SyncPlan.h"

#include "session/Prompter.h"
#include "store/ParameterStore.h"

#include <QDateTime>
#include <QSqlQuery>

namespace {
// Codes passed to ParameterStore::read; their values appear after "完成下载:" and "完成上传:" in the
// hints.
constexpr int kDownloadTimeCode = 1;
constexpr int kTargetUpdateTimeCode = 2;
// Separates the lines of a multi-line hint.
const QString kBreak = QStringLiteral("\r\n");
} // namespace

bool SyncPlanCycle::succeeded() const
{
    // Skipped, Failed, Held and Cancelled all count as not done. For example, a Completed
    // download, a NotIncluded refresh and a Held upload give false.
    const auto done = [](StepResult result) {
        return result == StepResult::NotIncluded || result == StepResult::Completed ||
               result == StepResult::NothingToDo;
    };
    return done(download) && done(refresh) && done(upload);
}

QString SyncPlanCycle::resultText(StepResult result)
{
    switch (result) {
    case StepResult::NotIncluded:
        return QStringLiteral("not included");
    case StepResult::Skipped:
        return QStringLiteral("skipped");
    case StepResult::Completed:
        return QStringLiteral("completed");
    case StepResult::NothingToDo:
        return QStringLiteral("nothing to do");
    case StepResult::Failed:
        return QStringLiteral("failed");
    case StepResult::Held:
        return QStringLiteral("held by the brake");
    case StepResult::Cancelled:
        return QStringLiteral("cancelled");
    }
    // Reached only for a value outside the enum.
    return {};
}

SyncPlan::SyncPlan(QSqlDatabase db, Prompter &prompter, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_db(std::move(db))
    , m_prompter(prompter)
    , m_hooks(std::move(hooks))
{
    // Uses the default Timing until setTiming() replaces it.
    m_timer.setInterval(Timing().planTickMs);
    connect(&m_timer, &QTimer::timeout, this, &SyncPlan::tick);
}

void SyncPlan::setTiming(const Timing &timing)
{
    m_timer.setInterval(timing.planTickMs);
}

QString SyncPlan::stateText(State state)
{
    switch (state) {
    case State::Idle:
        return {};
    case State::Waiting:
        return QStringLiteral("同步计划:等待中");
    case State::Running:
        return QStringLiteral("同步计划:执行中");
    case State::Stalled:
        return QStringLiteral("同步计划:出错已停止,请取消执行同步计划");
    }
    return {};
}

bool SyncPlan::start()
{
    // Refused before the stored settings are loaded, so an active plan keeps the settings it
    // started with.
    if (isActive() || (m_hooks.busy && m_hooks.busy()))
        return false;
    return start(SyncPlanSettings::load(m_db));
}

bool SyncPlan::start(const SyncPlanSettings &given)
{
    if (isActive() || (m_hooks.busy && m_hooks.busy()))
        return false;
    // Assigned before the checks because they read it; a failed check leaves these settings in
    // place while the plan stays idle.
    m_settings = given;
    if (!passesStartChecks())
        return false;
    if (m_confirmStart &&
        !m_prompter.question(
            Prompter::defaultCaption(),
            QStringLiteral("执行计划同步,软件会最小化缩到右下角任务栏上,你是否继续?")))
        return false;
    if (m_hooks.showOnlyStockDifferences)
        m_hooks.showOnlyStockDifferences();
    // A fresh start forgets the cycle numbers and the per-account results of any earlier start.
    m_counter = 0;
    m_cycles = 0;
    m_resultOrder.clear();
    m_lastResult.clear();
    setHint(waitingHint());
    setState(State::Waiting);
    // The first cycle comes only after a full interval; runNow() can start it sooner.
    m_timer.start();
    return true;
}

bool SyncPlan::passesStartChecks()
{
    if (!m_settings.includesAnything()) {
        m_prompter.warning(QStringLiteral("请至\"设置同步计划\",选择同步项."));
        return false;
    }
    // Made even when only the upload is included, as the plan has always done.
    if (rowCount(QStringLiteral("select count(*) from tb_url where bcheck=1 and num_iid<>''")) ==
        0) {
        m_prompter.warning(QStringLiteral("没有配置下载源,请进入<配置源下载源>进行配置勾选"));
        return false;
    }
    // The login and TB_Object checks matter only to the upload.
    if (!m_settings.uploadStock)
        return true;
    if (!m_hooks.uploadEnabled || !m_hooks.uploadEnabled()) {
        m_prompter.warning(QStringLiteral(
            "由于上传目标店铺最新库存数量,需要有店铺的管理权限,请先\"登录\"店铺帐号."));
        return false;
    }
    if (rowCount(QStringLiteral("select count(*) from TB_Object")) == 0) {
        m_prompter.warning(
            QStringLiteral("请先通过\"下载目标店铺宝贝数据\"进行初始化目标店铺宝贝数据."));
        return false;
    }
    return true;
}

void SyncPlan::cancel()
{
    // A job still running may report later; stepEnded(), nextAccount() and finishCycle() ignore it
    // because the state is no longer Running.
    m_timer.stop();
    m_counter = 0;
    setAnimated(false);
    setState(State::Idle);
    // A step still running keeps the lock its job took.
    m_cycleLock.release();
}

void SyncPlan::runNow()
{
    // Ignores both the tick counter and notBefore().
    if (m_state == State::Waiting)
        beginCycle();
}

void SyncPlan::notBefore(const QDateTime &time)
{
    // Keeps the later of the two times, so an earlier time never shortens a ban already set.
    if (!m_notBefore.isValid() || time > m_notBefore)
        m_notBefore = time;
}

void SyncPlan::tick()
{
    // A tick while stalled or idle only switches the timer off.
    if (m_state != State::Waiting) {
        m_timer.stop();
        return;
    }
    // With a 5-minute interval, the cycle begins on the 300th tick. During a ban the counter keeps
    // growing, so the first tick after the ban ends starts the cycle.
    if (++m_counter < intervalMinutes() * 60)
        return;
    // The marketplace would refuse every call until the ban ends.
    if (m_notBefore.isValid() && QDateTime::currentDateTime() < m_notBefore)
        return;
    beginCycle();
}

void SyncPlan::beginCycle()
{
    // The timer stays off for the whole cycle; backToWaiting() restarts it.
    m_counter = 0;
    m_timer.stop();
    m_cycle = {};
    m_cycle.number = ++m_cycles;
    m_cycle.started = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    using Result = SyncPlanCycle::StepResult;
    // Included steps start as Skipped and keep that result if the cycle never reaches them.
    m_cycle.download = m_settings.downloadSource ? Result::Skipped : Result::NotIncluded;
    m_cycle.upload = m_settings.uploadStock ? Result::Skipped : Result::NotIncluded;
    m_cycle.refresh = refreshIncluded() ? Result::Skipped : Result::NotIncluded;
    // An unset hook or an empty list falls back to the current account's name.
    m_accounts = m_hooks.accounts ? m_hooks.accounts() : QStringList();
    if (m_accounts.isEmpty())
        m_accounts = {account()};
    // Without an upload, no account has a line of its own to report.
    if (!m_settings.uploadStock)
        m_accounts = m_accounts.mid(0, 1);
    m_accountAt = 0;
    m_cycle.account = m_accounts.first();
    m_cycleFailed = false;
    // Only a refused lock clears this, so that refusal never stalls the plan.
    m_stallOnFailure = true;
    m_endHint = waitingHint();
    setState(State::Running);
    // The download goes first whenever it is included; otherwise only the upload can be included,
    // since the start checks need at least one step.
    const Step first =
        !m_settings.downloadSource && m_settings.uploadStock ? Step::Upload : Step::Download;
    QString refusal;
    // One lock per cycle, keyed by the database's name and held until finishCycle() or cancel().
    m_cycleLock = WriteLock::take(m_db.databaseName(), QStringLiteral("sync plan cycle"), &refusal);
    if (!m_cycleLock.isHeld()) {
        // Another writer is a passing state: the next interval tries again, in the window too.
        m_step = first;
        // The refusal is recorded on the first step and reported once for every account; with
        // m_stallOnFailure false, finishCycle() always goes back to waiting.
        resultOf(first) = SyncPlanCycle::StepResult::Failed;
        detailOf(first) = refusal;
        m_cycleFailed = true;
        m_stallOnFailure = false;
        m_endHint = waitingHint() + kBreak + refusal;
        reportRemainingAccounts();
        finishCycle();
        return;
    }
    setHint(QStringLiteral("同步计划状态: 执行中...(") + account() + u')');
    setAnimated(true);
    // The upload path goes through nextAccount(), which selects the first account before
    // launching.
    if (first == Step::Download)
        launch(first);
    else
        nextAccount();
}

void SyncPlan::launch(Step step)
{
    m_step = step;
    // A held upload is not a failure: m_cycleFailed stays unchanged, so the plan waits for the
    // next interval even under OnError::Stall.
    if (step == Step::Upload && m_hooks.uploadHoldReason) {
        if (const QString reason = m_hooks.uploadHoldReason(); !reason.isEmpty()) {
            resultOf(step) = SyncPlanCycle::StepResult::Held;
            detailOf(step) = reason;
            emit uploadHeld(reason);
            accountDone(waitingHint() + kBreak + QStringLiteral("同步保护:已暂停上传"));
            return;
        }
    }
    const auto &hook = step == Step::Download  ? m_hooks.startDownload
                       : step == Step::Refresh ? m_hooks.startRefresh
                                               : m_hooks.startUpload;
    // A missing hook counts as Busy.
    const Launch launched = hook ? hook() : Launch::Busy;
    // The job will report through stepEnded().
    if (launched == Launch::Started)
        return;
    if (step == Step::Refresh) {
        if (launched != Launch::NothingToDo) {
            stepFailed(step, QStringLiteral("did not start"));
            return;
        }
        // No paired row: nothing to read, and the upload finds nothing to send either.
        resultOf(step) = SyncPlanCycle::StepResult::NothingToDo;
        launch(Step::Upload);
        return;
    }
    if (launched == Launch::NothingToDo && step == Step::Upload) {
        // No checked row: the plan waits again, without a message.
        resultOf(step) = SyncPlanCycle::StepResult::NothingToDo;
        accountDone(waitingHint() + kBreak + QStringLiteral("完成下载:") +
                    parameter(kDownloadTimeCode) + kBreak + QStringLiteral("完成上传:") +
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
        return;
    }
    // Busy gives "did not start"; any other result here gives "nothing to download".
    stepFailed(step, launched == Launch::Busy ? QStringLiteral("did not start")
                                              : QStringLiteral("nothing to download"));
}

void SyncPlan::stepEnded(Step step, JobOutcome outcome, const QString &detail)
{
    // Drops reports after cancel() and reports from a step that is not the running one.
    if (m_state != State::Running || step != m_step)
        return;
    // Kept even on success, as the job's own text for the line.
    detailOf(step) = detail;
    if (outcome != JobOutcome::Completed) {
        stepFailed(step, detail,
                   outcome == JobOutcome::Cancelled ? SyncPlanCycle::StepResult::Cancelled
                                                    : SyncPlanCycle::StepResult::Failed);
        return;
    }
    resultOf(step) = SyncPlanCycle::StepResult::Completed;
    // After a completed refresh comes the same account's upload.
    if (step == Step::Refresh) {
        launch(Step::Upload);
        return;
    }
    // With an upload included, the download's completion leads into the first account's refresh or
    // upload, since m_accountAt is still 0.
    if (step == Step::Download && m_settings.uploadStock) {
        setHint(QStringLiteral("同步计划状态:(") + account() + u')' + kBreak +
                QStringLiteral("完成下载:") + parameter(kDownloadTimeCode) + kBreak +
                QStringLiteral("正在上传..."));
        nextAccount();
        return;
    }
    // Reached by a download-only cycle or by a completed upload.
    QString hint = waitingHint();
    if (m_settings.downloadSource)
        hint += kBreak + QStringLiteral("完成下载:") + parameter(kDownloadTimeCode);
    if (step == Step::Upload)
        hint += kBreak + QStringLiteral("完成上传:") + parameter(kTargetUpdateTimeCode);
    accountDone(hint);
}

void SyncPlan::stepFailed(Step step, const QString &detail, SyncPlanCycle::StepResult result)
{
    resultOf(step) = result;
    detailOf(step) = detail;
    m_cycleFailed = true;
    m_endHint = waitingHint();
    // A failed download ends the whole cycle: every remaining account gets a line with its upload
    // still Skipped.
    if (step == Step::Download) {
        // Nothing fresh to upload to any account.
        reportRemainingAccounts();
        finishCycle();
        return;
    }
    // The other accounts go on; the job's own message told the user about this one.
    accountDone(waitingHint());
}

QString SyncPlan::accountResultsText() const
{
    // A single account gives no list; it needs lines from at least two accounts since the start.
    if (m_resultOrder.size() < 2)
        return {};
    QStringList lines;
    for (const QString &account : m_resultOrder)
        lines.append(account + QStringLiteral(": ") + m_lastResult.value(account));
    return lines.join(u'\n');
}

void SyncPlan::noteAccountResult()
{
    using Result = SyncPlanCycle::StepResult;
    // Any result other than success or a held upload, including a failed refresh, reads as "出错".
    const QString result = m_cycle.succeeded()              ? QStringLiteral("成功")
                           : m_cycle.upload == Result::Held ? QStringLiteral("同步保护已暂停上传")
                                                            : QStringLiteral("出错");
    // Order is by first appearance; later cycles overwrite only the hash entry.
    if (!m_resultOrder.contains(m_cycle.account))
        m_resultOrder.append(m_cycle.account);
    m_lastResult.insert(m_cycle.account, result + u' ' + m_cycle.started);
}

void SyncPlan::accountDone(const QString &hint)
{
    m_endHint = hint;
    noteAccountResult();
    // Emitted before the index advances, so receivers still see this account; a receiver may
    // cancel, which nextAccount() checks.
    emit cycleEnded(m_cycle);
    ++m_accountAt;
    nextAccount();
}

void SyncPlan::nextAccount()
{
    // Cancelled while a line was reported.
    if (m_state != State::Running)
        return;
    // Past the last account the cycle ends.
    if (m_accountAt >= m_accounts.size()) {
        finishCycle();
        return;
    }
    m_cycle.account = m_accounts.at(m_accountAt);
    // Only the per-account fields are reset; the download result and detail stay for every
    // account's line.
    m_cycle.upload = SyncPlanCycle::StepResult::Skipped;
    m_cycle.uploadDetail.clear();
    m_cycle.refresh = refreshIncluded() ? SyncPlanCycle::StepResult::Skipped
                                        : SyncPlanCycle::StepResult::NotIncluded;
    m_cycle.refreshDetail.clear();
    // Set before useAccount so that a refusal is recorded as this account's upload failure.
    m_step = Step::Upload;
    if (m_hooks.useAccount) {
        if (const QString reason = m_hooks.useAccount(m_cycle.account); !reason.isEmpty()) {
            stepFailed(Step::Upload, reason);
            return;
        }
    }
    if (refreshIncluded()) {
        setHint(QStringLiteral("同步计划状态:执行中...(") + account() + u')' + kBreak +
                QStringLiteral("正在读取目标店铺最新库存..."));
        launch(Step::Refresh);
        return;
    }
    launch(Step::Upload);
}

void SyncPlan::reportRemainingAccounts()
{
    // Continues from the current index. A receiver that cancels stops the loop, leaving
    // finishCycle() with nothing to do.
    for (; m_accountAt < m_accounts.size(); ++m_accountAt) {
        m_cycle.account = m_accounts.at(m_accountAt);
        noteAccountResult();
        emit cycleEnded(m_cycle);
        if (m_state != State::Running)
            return;
    }
}

void SyncPlan::finishCycle()
{
    // Guards against finishing after cancel() or finishing twice.
    if (m_state != State::Running)
        return;
    m_cycleLock.release();
    // Stalls only on a failure other than a refused lock, and only when set to OnError::Stall; a
    // held upload never sets m_cycleFailed.
    if (m_cycleFailed && m_stallOnFailure && m_onError == OnError::Stall) {
        // The job's own message told the user; the plan waits for its cancel.
        setAnimated(false);
        setState(State::Stalled);
    } else {
        backToWaiting(m_endHint);
    }
    // Emitted whether the plan stalls or waits.
    emit cycleFinished();
}

void SyncPlan::backToWaiting(const QString &hint)
{
    setHint(hint);
    setAnimated(false);
    // The next interval is counted from zero.
    m_counter = 0;
    setState(State::Waiting);
    m_timer.start();
}

void SyncPlan::showProgress(Step step, const QString &caption)
{
    // The refresh shows on the upload's panel: its captions come as the upload's.
    if (step == Step::Upload && m_step == Step::Refresh)
        step = Step::Refresh;
    // Captions from a step that is not running, or that arrive outside a cycle, are dropped.
    if (m_state != State::Running || step != m_step || caption.isEmpty())
        return;
    // The two jobs have always written their prefix differently; the refresh is the upload's.
    const QString prefix = step == Step::Download ? QStringLiteral("同步计划状态: 执行中...(")
                                                  : QStringLiteral("同步计划状态:执行中...(");
    setHint(prefix + account() + u')' + kBreak + caption);
}

void SyncPlan::transportFailed()
{
    // Only the icon stops; the state and the hint stay as they are.
    if (m_state == State::Running)
        setAnimated(false);
}

void SyncPlan::setState(State state)
{
    // Each setter emits its signal only when the value changes.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void SyncPlan::setHint(const QString &hint)
{
    if (m_hint == hint)
        return;
    m_hint = hint;
    emit hintChanged(hint);
}

void SyncPlan::setAnimated(bool animated)
{
    if (m_animated == animated)
        return;
    m_animated = animated;
    emit animationChanged(animated);
}

QString SyncPlan::account() const
{
    // While a cycle runs: the account in turn.
    if (m_state == State::Running && !m_cycle.account.isEmpty())
        return m_cycle.account;
    // Outside a cycle, the name comes from the hook, or is empty without one.
    return m_hooks.accountName ? m_hooks.accountName() : QString();
}

QString SyncPlan::waitingHint() const
{
    // With a 5-minute interval and account A, this gives "同步计划状态:等待中...(间隔:5分钟)-A".
    return QStringLiteral("同步计划状态:等待中...(间隔:") + QString::number(intervalMinutes()) +
           QStringLiteral("分钟)-") + account();
}

QString SyncPlan::parameter(int code) const
{
    // A store is built on each read, so every read gives the current stored value.
    return ParameterStore(m_db).read(code);
}

int SyncPlan::rowCount(const QString &sql) const
{
    QSqlQuery query(m_db);
    // A database that cannot answer has nothing to sync either.
    return query.exec(sql) && query.next() ? query.value(0).toInt() : 0;
}

bool SyncPlan::refreshIncluded() const
{
    // The refresh depends on the upload: it is never included without it.
    return m_settings.uploadStock && m_settings.refreshTarget;
}

SyncPlanCycle::StepResult &SyncPlan::resultOf(Step step)
{
    switch (step) {
    case Step::Download:
        return m_cycle.download;
    case Step::Refresh:
        return m_cycle.refresh;
    case Step::Upload:
        break;
    }
    // Reached by Upload and by any value outside the enum.
    return m_cycle.upload;
}

QString &SyncPlan::detailOf(Step step)
{
    switch (step) {
    case Step::Download:
        return m_cycle.downloadDetail;
    case Step::Refresh:
        return m_cycle.refreshDetail;
    case Step::Upload:
        break;
    }
    return m_cycle.uploadDetail;
}
