/*
 * Runs a sync plan's cycle through the hooks given to SyncPlan. Each cycle downloads the
 * supplier's stock under the current (home) account. Then, for each chosen account, the runner
 * picks a key, reads the shop's quantities again, builds the upload list, checks the brake and
 * uploads. Each job's summary becomes a step outcome through stepEnded. State passes between the
 * hooks: useAccount sets m_turn, which startRefresh and startUpload need, and uploadHoldReason
 * builds m_uploadRows, which startUpload needs. Refused or missing keys and call bans are
 * remembered and alerted through PlanAlerts.
 */
#include "sync/PlanRunner.h"

#include "api/DebugLog.h"
#include "api/ErrorReply.h"
#include "api/PipelineEngine.h"
#include "session/Prompter.h"
#include "session/SessionSettings.h"
#include "source/SourceDownloadJob.h"
#include "store/TextHelpers.h"
#include "sync/AlertSender.h"
#include "sync/AlertSettings.h"
#include "sync/ComparisonUploadRows.h"
#include "sync/StockUploadJob.h"
#include "sync/StockUploadList.h"
#include "sync/SyncBrake.h"
#include "sync/TargetRefreshJob.h"
#include "target/AccountChoice.h"
#include "target/ComparisonModel.h"
#include "target/StoredSessionKey.h"

using namespace Qt::StringLiterals;

namespace {

// For example, 120 rows, 2 skipped SKUs and nothing replaced read "rows written: 120, SKUs
// skipped: 2, nothing replaced".
QString downloadDetail(const SourceDownloadSummary &summary)
{
    QString text = u"rows written: %1"_s.arg(summary.rows);
    if (summary.skippedSkus > 0)
        text += u", SKUs skipped: %1"_s.arg(summary.skippedSkus);
    if (!summary.replaced)
        text += u", nothing replaced"_s;
    return text;
}

// Unknown-outcome IDs are listed separated by spaces; the "not sent" count appears only when it is
// above zero.
QString uploadDetail(const UploadSummary &summary)
{
    QString text = u"sent: %1, succeeded: %2, failed: %3"_s.arg(summary.sent)
                       .arg(summary.succeeded)
                       .arg(summary.failed);
    if (!summary.unknown.isEmpty())
        text += u", outcome unknown: "_s + summary.unknown.join(u' ') +
                u" (check the shop, see 'journal --unresolved')"_s;
    if (summary.held > 0)
        text += u", not sent: %1"_s.arg(summary.held);
    return text;
}

// Account names are compared ignoring case throughout, matching the lower-cased names kept in
// m_noKeyAlerted.
bool sameAccount(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// m_accounts and m_alerts are built from m_context after it is moved in; this only works because
// m_context is declared before them.
PlanRunner::PlanRunner(Context context, Face face, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_face(std::move(face))
    , m_accounts(m_context.db, *m_context.cipher)
    , m_alerts(m_context.db, *m_context.alertSender)
{
    // The plan is created in the body because its hooks capture `this`.
    m_plan = std::make_unique<SyncPlan>(m_context.db, *m_context.prompter, hooks());
    m_plan->setTiming(m_context.engine->timing());
    // A negative limit leaves the engine's own ban-wait rule in place.
    if (m_context.limitWaitSeconds >= 0)
        m_context.engine->setBanWaitLimit(m_context.limitWaitSeconds);
    // A cycle without an account is charged to the home account.
    connect(m_plan.get(), &SyncPlan::cycleEnded, this, [this](const SyncPlanCycle &cycle) {
        m_alerts.cycleEnded(cycle, cycle.account.isEmpty() ? homeAccount() : cycle.account);
    });
    // Clearing m_turn leaves no account's credentials for the next cycle's jobs.
    connect(m_plan.get(), &SyncPlan::cycleFinished, this, [this] {
        // --force lets only the first cycle past the brake.
        m_force = false;
        m_turn = {};
    });
    connect(m_context.engine, &PipelineEngine::transportFailed, m_plan.get(),
            &SyncPlan::transportFailed);
}

PlanRunner::~PlanRunner() = default;

QString PlanRunner::reloadAlertSettings()
{
    QString error;
    m_context.alertSender->setSettings(
        AlertSettings::load(m_context.db, *m_context.cipher, &error));
    return error;
}

SyncPlan::Hooks PlanRunner::hooks()
{
    SyncPlan::Hooks hooks;
    // The plan is busy only when the face supplies a busy check and it returns true.
    hooks.busy = [this] {
        return m_face.busy && m_face.busy();
    };
    // An account without a key is its own failed line in each cycle, not a refused start:
    // a key dropped after a refusal must not end an unattended plan.
    hooks.uploadEnabled = [] {
        return true;
    };
    hooks.accountName = [this] {
        return homeAccount();
    };
    hooks.showOnlyStockDifferences = [this] {
        if (m_face.showOnlyStockDifferences)
            m_face.showOnlyStockDifferences();
    };
    hooks.startDownload = [this] {
        return startDownload();
    };
    hooks.startRefresh = [this] {
        return startRefresh();
    };
    hooks.startUpload = [this] {
        return startUpload();
    };
    hooks.uploadHoldReason = [this] {
        return uploadHoldReason();
    };
    hooks.accounts = [this] {
        return accountNames();
    };
    hooks.useAccount = [this](const QString &account) {
        return useAccount(account);
    };
    return hooks;
}

QString PlanRunner::homeAccount() const
{
    return m_context.session->CurrentAccount;
}

QStringList PlanRunner::accountNames() const
{
    // Read at each cycle: an account renamed or deleted meanwhile shows in this cycle's lines.
    QString error;
    // A choice set with setAccountsChoice overrides the stored one. A read error is only logged,
    // and the choice then falls back to the home account.
    const QString choice =
        m_givenChoice ? *m_givenChoice : PlanAccounts::storedChoice(m_context.db, &error);
    if (!error.isEmpty() && m_context.log)
        m_context.log->append(error);
    const QStringList known = PlanAccounts::stored(m_context.db);
    QStringList names;
    // For example, " shopA , SHOPA,x" with stored ["ShopA"] gives ["ShopA", "x"]: names are
    // trimmed, respelled as stored, and kept once.
    if (Text::trimmed(choice).compare(u"all"_s, Qt::CaseInsensitive) == 0) {
        names = known;
    } else {
        for (const QString &name : choice.split(u',', Qt::SkipEmptyParts)) {
            const QString wanted = Text::trimmed(name);
            QString spelled = wanted;
            // There is no break, so when several stored names match, the last one supplies the
            // spelling.
            for (const QString &k : known) {
                if (sameAccount(k, wanted))
                    spelled = k;
            }
            // A name no account has stays in the list: its line says so.
            if (!spelled.isEmpty() && !names.contains(spelled, Qt::CaseInsensitive))
                names.append(spelled);
        }
    }
    // An empty or blank choice means the home account alone.
    if (names.isEmpty())
        names = {homeAccount()};
    return names;
}

bool PlanRunner::writesToOtherAccounts() const
{
    const QStringList names = accountNames();
    // For example, ["home"] gives false, while ["other"] or ["home", "x"] gives true.
    return names.size() > 1 || (names.size() == 1 && !sameAccount(names.first(), homeAccount()));
}

QString PlanRunner::keyFor(const QString &account, QString *blocked) const
{
    // The window's login key is used only for the home account, and only when non-empty. It is
    // still checked against refused keys through blockedText.
    const QString login = m_context.loginKey ? m_context.loginKey() : QString();
    if (sameAccount(account, homeAccount()) && !login.isEmpty()) {
        *blocked = m_accounts.blockedText(account, login);
        return login;
    }
    return m_accounts.keyFor(account, blocked);
}

QString PlanRunner::towerSuffixFor(const QString &account) const
{
    const SessionSettings &session = *m_context.session;
    // Other accounts get a suffix derived from the version text and whether the session's suffix
    // ends with "&t=data".
    if (sameAccount(account, homeAccount()))
        return session.TowerSuffix;
    return AccountChoice::towerSuffix(account, session.VersionText,
                                      session.TowerSuffix.endsWith(QLatin1String("&t=data")));
}

SyncPlan::Launch PlanRunner::startDownload()
{
    // The stock snapshot must be taken before this download replaces the supplier's rows.
    m_alerts.noteSourceBefore();
    // The supplier's items are a public read. Under other accounts, and with a key that cannot
    // write, it goes without one, so that no one shop's refused key stops the cycle.
    QString blocked;
    // The key is sent only when the plan writes to the home account alone and that key is not
    // blocked.
    QString key = writesToOtherAccounts() ? QString() : keyFor(homeAccount(), &blocked);
    if (!blocked.isEmpty())
        key.clear();
    SourceDownloadJob::Hooks hooks;
    // The cycle line says how it went.
    hooks.quiet = [] {
        return true;
    };
    // The key is captured so that a session refusal is charged to the key actually sent.
    hooks.ended = [this, key](const SourceDownloadSummary &summary) {
        downloadFinished(summary, key);
    };
    auto job = std::make_unique<SourceDownloadJob>(m_context.db, *m_context.prompter, m_context.log,
                                                   std::move(hooks));
    // The reads before the writes and the download use one batch size.
    job->setReadBatch(m_context.writeOptions.readBatch);
    job->useCredentials({homeAccount(), key, towerSuffixFor(homeAccount())});
    return m_context.engine->start(std::move(job));
}

void PlanRunner::downloadFinished(const SourceDownloadSummary &summary, const QString &key)
{
    emit sourceDownloadEnded(summary);
    const QString home = homeAccount();
    // Only a complete download is checked for sold-out items. An incomplete one whose reply is a
    // session error counts as a refusal of the key used.
    if (summary.isComplete()) {
        m_alerts.noteSourceAfter(home);
    } else if (ErrorReply::isSessionError(m_context.engine->replyText())) {
        keyRefused(home, key);
    }
    // Anything neither complete nor cancelled counts as failed.
    const JobOutcome outcome = summary.isComplete()                       ? JobOutcome::Completed
                               : summary.outcome == JobOutcome::Cancelled ? JobOutcome::Cancelled
                                                                          : JobOutcome::Failed;
    m_plan->stepEnded(SyncPlan::Step::Download, outcome, downloadDetail(summary));
}

void PlanRunner::keyRefused(const QString &account, const QString &key)
{
    // Alerted once; then the key is not sent again, for any account, until another is kept.
    m_alerts.noteSessionRefused(account);
    // Marking the account here stops useAccount from also raising a "no key" alert once the
    // refused key is dropped.
    m_noKeyAlerted.insert(account.toLower());
    // With no key sent, the refusal is alerted, but there is no key to remember or drop.
    if (key.isEmpty())
        return;
    m_accounts.noteRefused(account, key);
    // The rule `download target` follows: a kept key the marketplace refused is dropped.
    if (StoredSessionKey(m_context.db, *m_context.cipher).dropRefused(account, key) &&
        m_context.log)
        m_context.log->append(account + u": "_s + StoredSessionKey::droppedText());
}

QString PlanRunner::useAccount(const QString &account)
{
    // Both are reset first, so an account that fails here leaves no credentials or rows behind;
    // startRefresh and startUpload then return Busy.
    m_turn = {};
    m_uploadRows.reset();
    // The home account is always accepted; any other account must still be stored under its name,
    // ignoring case.
    if (!sameAccount(account, homeAccount()) &&
        !PlanAccounts::stored(m_context.db).contains(account, Qt::CaseInsensitive)) {
        m_alerts.noteMissingAccount(account);
        return PlanAccounts::missingText(account);
    }
    QString blocked;
    const QString key = keyFor(account, &blocked);
    // The returned text is why this account's line fails this cycle; an empty return lets the
    // account write.
    if (key.isEmpty()) {
        // Alerted once, until a key is kept again.
        if (!m_noKeyAlerted.contains(account.toLower()))
            m_alerts.noteNoSessionKey(account);
        m_noKeyAlerted.insert(account.toLower());
        return blocked;
    }
    // Once a key is back, a later loss of it raises a new alert.
    m_noKeyAlerted.remove(account.toLower());
    // A refused key was alerted when it was refused; its line says so each cycle.
    if (!blocked.isEmpty())
        return blocked;
    m_turn = {account, key, towerSuffixFor(account)};
    return {};
}

ComparisonModel *PlanRunner::uploadList()
{
    // The rows refer to a list that this call may replace, so they are dropped first.
    m_uploadRows.reset();
    // The face's list is used only for the home account, and only when the face returns a non-null
    // list. Otherwise m_builtList owns a list built from the account's criteria, replaced on each
    // call.
    if (m_face.shownList && sameAccount(m_turn.account, homeAccount())) {
        if (ComparisonModel *shown = m_face.shownList())
            return shown;
    }
    m_builtList = std::make_unique<ComparisonModel>();
    const auto built =
        m_builtList->refresh(m_context.db, StockUploadList::criteria(m_context.db, m_turn.account));
    if (!built.ok()) {
        m_context.prompter->error(built.message);
        m_builtList.reset();
        return nullptr;
    }
    return m_builtList.get();
}

QString PlanRunner::uploadHoldReason()
{
    ComparisonModel *list = uploadList();
    // m_uploadRows stays empty here, so startUpload returns Busy.
    if (!list)
        return {}; // the upload does not start, and its line says so
    // A list whose source quantities are the shop's own is never uploaded.
    if (const QString refusal = StockUploadList::refusal(list->criteria()); !refusal.isEmpty())
        return refusal;
    m_uploadMode = list->criteria().stockMode;
    m_uploadRows = std::make_unique<ComparisonUploadRows>(*list, m_context.db);
    // The brake sees the rows and the list's stock mode.
    const BrakeVerdict verdict = SyncBrake::check(m_context.db, *m_uploadRows, m_uploadMode);
    if (!verdict.held())
        return {};
    // The decision is recorded whether or not force lets it pass.
    SyncBrake::noteDecision(m_context.db, verdict, m_force);
    const QString reasons = verdict.reasons.join(u' ');
    // m_force stays set until cycleFinished, so every account in the forced cycle passes the
    // brake.
    if (m_force) {
        emit forcedPastBrake(reasons);
        return {};
    }
    return reasons;
}

SyncPlan::Launch PlanRunner::startUpload()
{
    // Built by the brake's look just before; missing when that build failed.
    if (!m_uploadRows || m_turn.account.isEmpty())
        return SyncPlan::Launch::Busy;
    CheckedRowsJob::Context context;
    context.db = m_context.db;
    context.rows = m_uploadRows.get();
    context.prompter = m_context.prompter;
    context.log = m_context.log;
    context.inPlan = true;
    // m_turn is captured by value, so the finish is charged to this account even after m_turn
    // moves on.
    context.ended = [this, turn = m_turn](const UploadSummary &summary) {
        uploadFinished(turn, summary);
    };
    auto job =
        std::make_unique<StockUploadJob>(std::move(context), m_uploadMode, m_context.writeOptions);
    job->useCredentials(m_turn);
    return m_context.engine->start(std::move(job));
}

SyncPlan::Launch PlanRunner::startRefresh()
{
    if (m_turn.account.isEmpty())
        return SyncPlan::Launch::Busy;
    QList<UploadLine> rows;
    QString error;
    // Without the account's paired rows, no refresh starts; the error is shown and Busy is
    // returned.
    if (!TargetRefreshJob::pairedRows(m_context.db, m_turn.account, &rows, &error)) {
        m_context.prompter->error(error);
        return SyncPlan::Launch::Busy;
    }
    auto job = std::make_unique<TargetRefreshJob>(
        m_context.db, std::move(rows), m_context.log,
        [this, turn = m_turn](const TargetRefreshSummary &summary) {
            refreshFinished(turn, summary);
        });
    job->setReadBatch(m_context.writeOptions.readBatch);
    job->useCredentials(m_turn);
    return m_context.engine->start(std::move(job));
}

void PlanRunner::refreshFinished(const JobCredentials &turn, const TargetRefreshSummary &summary)
{
    QString detail = summary.detail();
    noteRefusalOrBan(turn, summary.outcome, summary.limitedUntil, &detail);
    // The signal fires whenever quantities were stored, even when the refresh is not complete.
    if (summary.stored)
        emit targetRefreshed(turn.account);
    // Read but not whole (a reply cut short, a quantity that is no number): the comparison
    // would still be stale, and no upload goes from it.
    const JobOutcome outcome = summary.isComplete()                       ? JobOutcome::Completed
                               : summary.outcome == JobOutcome::Cancelled ? JobOutcome::Cancelled
                                                                          : JobOutcome::Failed;
    m_plan->stepEnded(SyncPlan::Step::Refresh, outcome, detail);
}

void PlanRunner::noteRefusalOrBan(const JobCredentials &turn, JobOutcome outcome,
                                  const QDateTime &limitedUntil, QString *detail)
{
    // A session error counts only for a failed job. The line's detail also gets the refused-key
    // text.
    if (outcome == JobOutcome::Failed &&
        ErrorReply::isSessionError(m_context.engine->replyText())) {
        keyRefused(turn.account, turn.sessionKey);
        *detail += u"; "_s + PlanAccounts::refusedText();
    }
    // A valid end time means a ban: it is alerted, and the plan does not start another cycle
    // before it ends.
    if (limitedUntil.isValid()) {
        m_alerts.noteLimited(turn.account, limitedUntil);
        m_plan->notBefore(limitedUntil);
    }
}

void PlanRunner::uploadFinished(const JobCredentials &turn, const UploadSummary &summary)
{
    QString detail = uploadDetail(summary);
    noteRefusalOrBan(turn, summary.outcome, summary.limitedUntil, &detail);
    // Both notes ignore a count of zero.
    m_alerts.noteUnknownWrites(turn.account, int(summary.unknown.size()));
    m_alerts.noteLinesNotSent(turn.account, summary.held);
    emit uploadEnded(turn.account, summary);
    // Nothing checked: the plan heard it from the start's answer.
    if (summary.nothingChecked)
        return;
    // A write nobody can vouch for, or a line left unsent, is no success.
    const JobOutcome outcome =
        summary.held > 0 || !summary.unknown.isEmpty() ? JobOutcome::Failed : summary.outcome;
    m_plan->stepEnded(SyncPlan::Step::Upload, outcome, detail);
}
