#pragma once

#include <functional>

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class DebugLog;

// Writes the SKUs of item.skus.get replies for one download run. The rows go to a staging
// table first; only replace() puts them in place of the old ones, in one transaction, so a
// run that is cancelled, fails or is killed leaves the last complete data as it was.
//
// A reply is read with an XML reader. Only SKUs of the items asked for are written, each SKU
// ID once per run; a SKU that cannot be read is skipped on its own. Every SKU left out is
// counted and named in the debug log.
class SkuWriter final
{
public:
    // Which rows a run replaces: every source row, or the rows of one account in the target
    // table.
    struct Destination
    {
        QString table;   // "TB_Source" or "TB_Object"
        QString account; // empty: source rows; else the account whose target rows these are

        static Destination sourceRows();
        static Destination accountRows(const QString &account);
        QString stagingTable() const { return table + QStringLiteral("_Staging"); }
    };

    // What a run has left out or met so far.
    struct Tally
    {
        int written = 0;
        int foreign = 0;             // SKUs of items that were not asked for
        int duplicates = 0;          // SKU IDs already written in this run
        int unreadable = 0;          // quantity, price or ID that cannot be read
        int brokenReplies = 0;       // not a whole XML response document: nothing written from it
        int writeErrors = 0;         // database errors; the run cannot be complete
        QSet<QString> itemsAsked;    // items of the replies that could be read
        QSet<QString> itemsAnswered; // items with at least one SKU in the replies
    };

    // `log` may be null.
    SkuWriter(QSqlDatabase db, DebugLog *log, Destination destination);

    // Starts a run with an empty staging table; a staging table left by a run that was
    // killed is dropped first. False on a database error (logged).
    bool begin();

    // Writes the SKUs of one reply for the items `itemsAsked` into the staging table, in one
    // transaction. Returns false when the reply is not a whole XML response document; nothing
    // is written from it then.
    bool write(const QString &replyText, const QStringList &itemsAsked, bool useAliases);

    // Within one transaction: runs `beforeSwap` (given the staging table's name; it may
    // change the staged rows and write settings that belong to the run), then replaces the
    // destination's rows with the staged ones and drops the staging table. Any failure rolls
    // everything back and returns false (logged).
    using Step = std::function<bool(QSqlDatabase &db, const QString &stagingTable)>;
    bool replace(const Step &beforeSwap);

    // Drops the staging table: the run ends without replacing anything.
    void discard();

    const Tally &tally() const { return m_tally; }
    // Items asked for that no reply had a SKU for, in the order first asked.
    QStringList itemsWithoutSkus() const;

private:
    struct ConfiguredItem
    {
        QString title;
        QString code; // outer_id2 when set, else outer_id
    };

    QString columnList() const;
    ConfiguredItem configuredItem(const QString &numIid);
    bool run(const QString &sql);
    void note(const QString &text);

    QSqlDatabase m_db;
    DebugLog *m_log;
    Destination m_destination;
    Tally m_tally;
    QStringList m_askedInOrder;
    QSet<QString> m_writtenSkuIds;
    QHash<QString, ConfiguredItem> m_items;
};
