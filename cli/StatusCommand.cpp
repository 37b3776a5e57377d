/*
 * Implements the status command, which gathers facts about the data folder into an ordered list of
 * key/value lines and prints them either as one JSON object or as "key = value" text. execute
 * reads the current account and its session key from the settings, then the source totals and last
 * download time. It counts the own shop's rows for the account and builds the comparison list
 * read-only to count its lines and checked lines. It also reads the journal's newest run. Every
 * failed database read ends the command with CliFailed before anything is printed, because the
 * report prints only at the end.
 */
#include "cli/StatusCommand.h"

#include "cli/CliContext.h"
#include "cli/JsonOutput.h"
#include "cli/ReadOnlyList.h"
#include "cli/SessionCommand.h"
#include "cli/TerminalText.h"
#include "session/DataModule.h"
#include "source/SourceListData.h"
#include "store/ParameterStore.h"
#include "sync/StockUploadList.h"
#include "sync/SyncJournal.h"
#include "target/ComparisonModel.h"

#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// One report entry; the JSON type of its value decides how print renders it as text.
struct Line
{
    QString key;
    QJsonValue value;
};

// Keeps entries in the order they were added, so text output follows the order of execute's add
// calls. JSON output goes through QJsonObject, which orders the keys by itself and keeps only the
// later value of a repeated key.
class Report final
{
public:
    void add(const QString &key, const QJsonValue &value) { m_lines.append({key, value}); }

    void print(CliContext &context, bool json) const
    {
        if (json) {
            QJsonObject object;
            for (const Line &line : m_lines)
                object.insert(line.key, line.value);
            JsonOutput::print(context, object);
            return;
        }
        for (const Line &line : m_lines) {
            // Booleans become yes/no, and numbers print as whole numbers through toInteger, so a
            // count of 1234 prints "1234". Anything else goes through toString, which gives an
            // empty string for a value that is not a string.
            const QString text = line.value.isBool() ? (line.value.toBool() ? u"yes"_s : u"no"_s)
                                 : line.value.isDouble() ? QString::number(line.value.toInteger())
                                                         : line.value.toString();
            context.out() << line.key << " = " << TerminalText::oneLine(text) << '\n';
        }
        // The lines end with '\n' and not Qt::endl, so the stream is flushed once here.
        context.out().flush();
    }

private:
    QList<Line> m_lines;
};

// The downloaded rows of the own shop for the account (a "," separated list of names).
bool countTargetRows(QSqlDatabase db, const QString &account, qint64 *rows, QString *error)
{
    // An account of "a,b" gives two names and the statement "... in (?,?)", with one placeholder
    // per name bound in order. Names are not trimmed, so "a, b" binds " b".
    const QStringList names = account.split(u',');
    QStringList marks;
    for (qsizetype at = 0; at < names.size(); ++at)
        marks.append(u"?"_s);
    QSqlQuery query(db);
    query.prepare(u"select count(*) from TB_Object where UserID in ("_s + marks.join(u',') + u')');
    for (const QString &name : names)
        query.addBindValue(name);
    // A failed prepare or exec and a missing result row are both reported with the driver's last
    // error text.
    if (!query.exec() || !query.next()) {
        *error = query.lastError().text();
        return false;
    }
    *rows = query.value(0).toLongLong();
    return true;
}

} // namespace

QString StatusCommand::usage() const
{
    return u"usage: stocksync [--data-dir DIR] status [--json]\n"
           "  The current account and whether its session key is stored, the last source\n"
           "  download and target update, the rows of both sides, the comparison list's lines\n"
           "  and checked lines as 'upload stock' would send them, and the journal's last run.\n"_s;
}

int StatusCommand::execute(const QStringList &rawArguments, CliContext &context)
{
    QStringList arguments = rawArguments;
    // JsonOutput::take removes the JSON flag from the copy, so any word still left is unexpected.
    const bool json = JsonOutput::take(arguments);
    if (!arguments.isEmpty())
        return usageError(context,
                          u"unexpected '%1'"_s.arg(TerminalText::oneLine(arguments.first())));
    // A null data module returns CliFailed without a message written here.
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    QSqlDatabase db = data->db();
    SessionSettings &settings = context.settings();
    // The account is settled before CurrentAccount is read, so the report shows the account this
    // call leaves in the settings.
    applyCurrentAccount(*data, settings);
    const QString account = settings.CurrentAccount;
    // Writes the error to standard error and yields CliFailed, dropping every line added to the
    // report so far.
    const auto failed = [&context](const QString &error) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return int(CliFailed);
    };

    Report report;
    report.add(u"account"_s, account);
    report.add(u"session-key"_s, !settings.SessionKey.isEmpty());
    report.add(u"source-updated"_s, SourceListData::lastDownloadTime(db));
    report.add(u"target-updated"_s, ParameterStore(db).read(2));

    QString error;
    SourceListData::Totals totals;
    if (!SourceListData::readTotals(db, &totals, &error))
        return failed(error);
    report.add(u"source-rows"_s, totals.all);
    qint64 targetRows = 0;
    // With no current account no query runs and target-rows stays 0.
    if (!account.isEmpty() && !countTargetRows(db, account, &targetRows, &error))
        return failed(error);
    report.add(u"target-rows"_s, targetRows);

    // The lines the next stock upload would work on, and the ones it would send.
    int lines = 0;
    int checked = 0;
    QString problem;
    // Without an account the list is not built: lines and checked stay 0 and a fixed problem
    // message is reported instead.
    if (account.isEmpty()) {
        problem = u"请选择登录帐号."_s;
    } else {
        ComparisonModel model;
        // Reads only: nothing the list's build runs can write the folder.
        const auto built =
            ReadOnlyList::build(*data, StockUploadList::criteria(db, account), &model);
        // Every row of the built model counts as a line, and checked counts the rows that
        // isChecked reports true.
        if (built.ok()) {
            lines = model.rowCount();
            for (int row = 0; row < lines; ++row)
                checked += model.isChecked(row) ? 1 : 0;
        } else {
            problem = built.message;
        }
    }
    report.add(u"compare-lines"_s, lines);
    report.add(u"compare-checked"_s, checked);
    if (!problem.isEmpty())
        report.add(u"compare-problem"_s, problem);

    // runIds signals failure through a non-empty error, not through its return value.
    const QStringList runs = SyncJournal::runIds(db, &error);
    if (!error.isEmpty())
        return failed(error);
    QList<SyncJournalEntry> entries;
    // Only the newest run is read, with empty account and item filters. With no runs, entries stay
    // empty, so the last-run lines show an empty id, time and account and zero counts.
    if (!runs.isEmpty() && !SyncJournal::read(db, {runs.first(), {}, {}}, &entries, &error))
        return failed(error);
    int accepted = 0;
    QStringList accounts;
    // Accounts are collected in first-seen order without repeats, so entries for a, b, a give
    // "a,b".
    for (const SyncJournalEntry &entry : std::as_const(entries)) {
        accepted += entry.accepted() ? 1 : 0;
        if (!accounts.contains(entry.account))
            accounts.append(entry.account);
    }
    report.add(u"last-run"_s, runs.value(0));
    // Entries come newest first: the last one is where the run began.
    report.add(u"last-run-time"_s, entries.isEmpty() ? QString() : entries.last().time);
    report.add(u"last-run-account"_s, accounts.join(u','));
    report.add(u"last-run-changes"_s, accepted);
    // Refused counts every entry that was not accepted: 10 entries with 7 accepted report 3.
    report.add(u"last-run-refused"_s, int(entries.size()) - accepted);
    report.print(context, json);
    return CliOk;
}
