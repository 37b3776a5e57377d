#pragma once

#include "api/PipelineJob.h"
#include "session/ReadBatch.h"
#include "target/TargetItemReply.h"

#include <functional>
#include <optional>

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QSqlDatabase>
#include <QStringList>

class DebugLog;
class Prompter;

// How a target download ended, for the window and the command line.
struct TargetDownloadSummary
{
    JobOutcome outcome = JobOutcome::Failed;
    bool fullMode = false;
    bool replaced = false; // the account's rows are now this run's rows
    bool refused = false;  // the items belong to another seller
    int rows = 0;          // rows written by this run
    int skippedSkus = 0;   // SKUs that could not be read
    // Simple mode: configured items another seller's, left out (their IDs).
    QStringList otherSellerItems;

    // Whole and exact: an unattended sync may go on with it.
    bool isComplete() const
    {
        return outcome == JobOutcome::Completed && replaced && skippedSkus == 0;
    }
};

// Downloads the SKUs of the own shop's checked configured items for the current account:
// batches of item IDs (Options::readBatch), one request per batch. Simple mode reads the SKUs alone
// and takes titles and codes from the configured items, then reads the items that had no SKU as
// items (one row each, unless the setting "item-rows" is off); full mode reads the items with their
// SKUs, aliases, seller and listing state, and refreshes the configured items from them.
//
// The rows are staged and replace the account's rows, with the code overrides and the
// download time, only when the run completes; a run that is cancelled, refused, fails or is
// killed leaves the account's last complete rows and their time as they were.
class TargetDownloadJob final : public PipelineJob
{
public:
    enum class Mode { Simple, Full };

    struct Options
    {
        std::optional<Mode> mode; // unset: the stored choice, simple when none is stored
        bool noOuterId = false;   // the rows get no merchant code (overrides still apply)
        // Item IDs per SKU read (`config set read-batch`); the full mode's reads of items
        // name ReadBatch::itemReadBatch of them.
        int readBatch = ReadBatch::kDefault;
    };

    struct Hooks
    {
        // Asked once the run can start; false: the user declined, nothing is said.
        std::function<bool()> confirm;
        std::function<void(const TargetDownloadSummary &)> ended;
    };

    TargetDownloadJob(QSqlDatabase db, const QString &account, Prompter &prompter, DebugLog *log,
                      Options options, Hooks hooks);

    // The stored choice of mode.
    static Mode storedMode(QSqlDatabase db);

    static QString completionMessage();
    static QString incompleteMessage()
    {
        return QStringLiteral("下载未完成,已保留上次完整的数据.");
    }
    static QString sellerMismatchMessage(const QString &login, const QString &nick);
    // Full mode: the first reply held none of the items asked for.
    QString otherShopKeyMessage(qsizetype asked) const;
    // The configured items of other sellers that the simple mode left out.
    QString otherSellersMessage() const;

    PipelineKind kind() const override { return PipelineKind::TargetDownload; }
    bool prepare() override;
    qsizetype unitsLeft() const override { return m_batches.size() + m_itemBatches.size(); }
    QVariant firstUnit() const override;
    ApiCall callFor(const QVariant &unit) const override;
    void writeReply(const QVariant &unit, const QString &replyText) override;
    bool refusesToGoOn() const override { return m_refused; }
    void removeUnit(const QVariant &unit) override;
    QString progressCaption(int percent) const override;
    void finish(ProgressState &panel) override;
    QString failureNote() const override { return incompleteMessage(); }
    void ended(JobOutcome outcome) override;

private:
    struct Row;
    // False, counted and logged, when the reply is not a whole response document.
    bool readReply(const QString &replyText, TargetItemReply::Content *content);
    bool writeSimple(const QString &replyText, const QSet<QString> &asked);
    bool writeFull(const QString &replyText, const QSet<QString> &asked);
    bool writeItems(const QString &replyText, const QSet<QString> &asked);
    // The configured items (TB_URL, tag 1) by item ID, read once per run: the table has no
    // index on the item ID, and a run looks each item up at least once.
    struct ConfiguredItem
    {
        QList<qint64> rows; // their keys, in order
        QString title;      // of the first row
        QString code;       // its code override, else its code
    };
    bool loadConfiguredItems();
    const ConfiguredItem *configuredItem(const QString &numIid) const;
    bool insert(const Row &row);
    bool prepareRefresh();
    // The configured item keeps the seller the marketplace names (the simple mode checks it).
    bool refreshConfiguredItem(const Row &row, const QString &seller);
    bool exec(const QString &sql, const QVariantList &values);
    bool replaceRows();
    void note(const QString &text);

    QSqlDatabase m_db;
    QString m_account;
    Prompter &m_prompter;
    DebugLog *m_log;
    Options m_options;
    Hooks m_hooks;
    QHash<QString, ConfiguredItem> m_configured;
    QSqlQuery m_insert;        // into the staging table
    QSqlQuery m_refresh;       // full mode: a configured item from its downloaded item
    QSqlQuery m_clearNullCode; // full mode: no code on an item whose override is "null"
    Mode m_mode = Mode::Simple;
    QStringList m_batches;
    QStringList m_otherSellers;       // simple mode: item IDs of other sellers, left out
    QList<QStringList> m_itemBatches; // simple mode: items without SKUs, read as items
    QStringList m_askedInOrder;       // simple mode: items of the SKU replies that were read
    QSet<QString> m_answered;         // simple mode: items with at least one SKU
    bool m_itemRowsWanted = true;
    bool m_itemBatchesQueued = false;
    QString m_startTime;
    QSet<QString> m_skuIds; // SKU IDs written by this run
    int m_replies = 0;      // replies handled: the start caption until the first
    int m_rows = 0;
    int m_unreadable = 0;
    int m_brokenReplies = 0;
    int m_writeErrors = 0;
    bool m_refused = false;
    bool m_replaced = false;
};
