#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// The record of what the program changed in the own shop: one line per quantity, price or
// listing change that the marketplace accepted (and one per refused request, with its error
// text), appended in the same transaction as the change's write-back.
struct SyncJournalEntry
{
    enum class Field { Quantity, Price, Listing };

    qint64 uniqid = 0; // set when read back
    QString runId;
    QString time; // "yyyy-MM-dd hh:mm:ss", local time
    QString account;
    QString numIid;
    QString skuId;
    QString title;
    QString color;
    QString sku;
    Field field = Field::Quantity;
    QString oldValue;
    QString newValue;
    QString mode;  // "全量" / "增量" for quantities, empty otherwise
    QString error; // empty when the marketplace accepted the change

    bool accepted() const { return error.isEmpty(); }
};

namespace SyncJournal {

// A run's id: its start time to the millisecond, "20261213-051502-123"; sorts by time.
QString newRunId(const QDateTime &start = QDateTime::currentDateTime());
QString timeText(const QDateTime &when = QDateTime::currentDateTime());

// The stored key of a field and its caption in lists ("库存", "价格", "上下架").
QString fieldKey(SyncJournalEntry::Field field);
QString fieldCaption(SyncJournalEntry::Field field);

// Appends one line. Runs inside the caller's transaction when one is open.
bool append(QSqlDatabase db, const SyncJournalEntry &entry, QString *error);

// Appends lines with one statement prepared once, for a run that writes thousands.
class Writer
{
public:
    explicit Writer(QSqlDatabase db);
    bool append(const SyncJournalEntry &entry, QString *error);

private:
    QSqlDatabase m_db;
    QSqlQuery m_insert;
    bool m_prepared = false;
};

struct Filter
{
    QString runId;   // empty: every run
    QString account; // empty: every account
    QString numIid;  // empty: every item
};

// The lines the filter selects, newest first.
bool read(QSqlDatabase db, const Filter &filter, QList<SyncJournalEntry> *entries, QString *error);
// The ids of every run on record, newest first.
QStringList runIds(QSqlDatabase db, QString *error = nullptr);
// The accounts on record, by name.
QStringList accounts(QSqlDatabase db, QString *error = nullptr);

} // namespace SyncJournal
