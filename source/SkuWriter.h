#pragma once

#include <QSqlDatabase>
#include <QString>

class DebugLog;

// Writes one row per SKU of an item.skus.get reply into the source table, or, for an
// account, into the target table. The rows of one reply are written in one transaction.
class SkuWriter final
{
public:
    struct Options
    {
        QString account;         // empty: source rows (TB_Source); else target rows of it
        bool useAliases = false; // colour aliases allowed
    };

    SkuWriter(QSqlDatabase db, DebugLog *log);

    // Returns the number of rows written. A SKU without a valid quantity or price, or a
    // failing statement, stops the writer for the rest of this reply (the rows before it
    // stay); the reason and the SKU's text go to the debug log.
    int write(const QString &replyText, const Options &options);

private:
    QSqlDatabase m_db;
    DebugLog *m_log;
};
