#pragma once

#include "sync/CheckedRowsJob.h"
#include "sync/PlanAccounts.h"
#include "sync/PlanAlerts.h"
#include "sync/StockWriteRules.h"
#include "sync/SyncPlan.h"
#include "target/ComparisonCriteria.h"

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

class AlertSender;
class ComparisonModel;
class ComparisonUploadRows;
class DebugLog;
class PipelineEngine;
class Prompter;
class TextCipher;
struct SessionSettings;
struct SourceDownloadSummary;
struct TargetRefreshSummary;

// The sync plan's cycle, once for the window and the command line: which accounts a cycle
// writes to and with which key, the source download, each account's upload list, the brake,
// the jobs, how their summaries become step outcomes, the refused keys and the alerts. The
// faces keep only presentation: start and stop, the tray and the cycle lines.
//
// One rule for every outcome: held lines or a write of unknown outcome fail the account's
// upload, a cancel is "cancelled", and an account that no longer exists (or has no usable key)
// fails its own line, alerted, while the other accounts go on. Each job gets its account and
// key as values; the session settings the runner is given are only read.
class PlanRunner final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlanRunner)

public:
    struct Context
    {
        QSqlDatabase db;
        const TextCipher *cipher = nullptr;
        PipelineEngine *engine = nullptr;
        // The account in use, the version text and the tower suffix; only read.
        const SessionSettings *session = nullptr;
        // The key of the window's login for the account in use, fresher than the one kept;
        // unset or empty: every account writes with the key kept for it, read at each cycle.
        std::function<QString()> loginKey;
        Prompter *prompter = nullptr;
        DebugLog *log = nullptr;
        AlertSender *alertSender = nullptr;
        StockWriteOptions writeOptions;
        // The longest call-limit ban a job waits out (`config set limit-wait`); below 0 the
        // engine keeps its own rule (the window's, which shares its engine with the plan).
        int limitWaitSeconds = -1;
    };
    struct Face
    {
        // A progress panel is visible: the plan's commands do nothing.
        std::function<bool()> busy;
        // Before the first wait: the face's comparison list shows only stock differences.
        std::function<void()> showOnlyStockDifferences;
        // The list the current account's upload works on where the face shows one; null (or
        // unset): the runner builds the account's list itself.
        std::function<ComparisonModel *()> shownList;
    };

    PlanRunner(Context context, Face face, QObject *parent = nullptr);
    ~PlanRunner() override;

    SyncPlan &plan() { return *m_plan; }

    // The accounts a cycle writes to, as PlanAccounts::choose takes them; read at each cycle.
    // Unset: the kept choice (`config set plan-accounts`).
    void setAccountsChoice(const QString &choice) { m_givenChoice = choice; }
    // The next cycle's uploads go past the brake (the command line's --force).
    void forceNextCycle() { m_force = true; }
    // The alert receiver's settings, read afresh; the text of a setting that could not be.
    QString reloadAlertSettings();
    // The accounts a cycle writes to now, in turn; a kept name no account has any more stays
    // in the list (its line fails).
    QStringList accountNames() const;
    // True when the cycle writes to an account other than the current one, or to several.
    bool writesToOtherAccounts() const;

signals:
    // The plan's source download ended (the window reloads its lists).
    void sourceDownloadEnded(const SourceDownloadSummary &summary);
    // An account's stored quantities were read again from its shop, before its upload list is
    // built (the window reloads the comparison list it shows).
    void targetRefreshed(const QString &account);
    // An account's upload ended (the window refreshes its quota, the command line names the
    // lines not sent).
    void uploadEnded(const QString &account, const UploadSummary &summary);
    // The brake was passed by force.
    void forcedPastBrake(const QString &reasons);

private:
    SyncPlan::Hooks hooks();
    // The key `account` writes with now, and why it may not (empty when it may).
    QString keyFor(const QString &account, QString *blocked) const;
    QString towerSuffixFor(const QString &account) const;
    QString homeAccount() const;
    SyncPlan::Launch startDownload();
    QString useAccount(const QString &account);
    SyncPlan::Launch startRefresh();
    void refreshFinished(const JobCredentials &turn, const TargetRefreshSummary &summary);
    // A job of `turn` ended on the marketplace's refusal of its key or on a long ban: the key
    // is remembered as refused, the ban holds the next cycle; both are alerted.
    void noteRefusalOrBan(const JobCredentials &turn, JobOutcome outcome,
                          const QDateTime &limitedUntil, QString *detail);
    // The marketplace refused `key` for `account` (empty: the request went without one).
    void keyRefused(const QString &account, const QString &key);
    QString uploadHoldReason();
    SyncPlan::Launch startUpload();
    void downloadFinished(const SourceDownloadSummary &summary, const QString &key);
    void uploadFinished(const JobCredentials &turn, const UploadSummary &summary);
    ComparisonModel *uploadList();

    Context m_context;
    Face m_face;
    PlanAccounts m_accounts;
    PlanAlerts m_alerts;
    std::unique_ptr<SyncPlan> m_plan;
    std::optional<QString> m_givenChoice;
    bool m_force = false;
    // The account of the upload in turn, with its key.
    JobCredentials m_turn;
    QSet<QString> m_noKeyAlerted; // lower-case names of accounts alerted for having no key
    StockMode m_uploadMode = StockMode::Full;
    std::unique_ptr<ComparisonModel> m_builtList;
    std::unique_ptr<ComparisonUploadRows> m_uploadRows;
};
