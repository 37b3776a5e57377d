/*
 * Holds the rows of a custom list in memory as text and serves them to a Qt view. Column 0 is
 * computed from the row position, the other columns come from each row's field list, and
 * UniqidRole gives the row's table key. Subclasses fill the rows through loadRows. It runs a count
 * and a select with the same bound values, and swaps the new rows in with one model reset only
 * after the select finished without error. Edits and deletions change only the in-memory rows,
 * after the caller has already written the table.
 */
#include "target/CustomListModel.h"

#include <algorithm>

#include <QSqlError>
#include <QSqlQuery>

CustomListModel::CustomListModel(QStringList captions, QList<int> widths, QObject *parent)
    : QAbstractTableModel(parent)
    , m_captions(std::move(captions))
    , m_widths(std::move(widths))
{
}

CustomListModel::~CustomListModel() = default;

int CustomListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CustomListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_captions.size());
}

QVariant CustomListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return text(index.row(), index.column());
    if (role == UniqidRole)
        return uniqid(index.row());
    return {};
}

QVariant CustomListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_captions.value(section);
    return {};
}

QString CustomListModel::text(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return {};
    // The running number is never stored: it is the row position plus one, so it renumbers itself
    // when rows above are removed.
    if (column == 0)
        return QString::number(row + 1);
    // Field column-1 because column 0 has no stored field; value() gives an empty string for a
    // column past the row's fields.
    return m_rows[size_t(row)].fields.value(column - 1);
}

qint64 CustomListModel::uniqid(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].uniqid : 0;
}

QStringList CustomListModel::fields(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].fields : QStringList();
}

void CustomListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void CustomListModel::setText(int row, int column, const QString &text)
{
    // Column 0 is rejected because the running number cannot be edited.
    if (row < 0 || row >= rowCount() || column < 1 || column >= columnCount())
        return;
    m_rows[size_t(row)].fields[column - 1] = text;
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void CustomListModel::removeListRows(QList<int> rows)
{
    // Sorting and dropping duplicates lets the loop below find consecutive runs: for rows 2,3,3,7
    // it removes 7 first, then 2 to 3.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the bottom up, in runs, so the running numbers below shift once per run.
    for (qsizetype i = rows.size() - 1; i >= 0;) {
        const int last = rows.at(i);
        int first = last;
        // Extends the run upward while the previous entry is exactly one less; afterwards i points
        // at the run's first entry, and --i steps past it.
        while (i > 0 && rows.at(i - 1) == first - 1)
            first = rows.at(--i);
        --i;
        // A run that reaches outside the current rows is skipped whole rather than clipped.
        if (first < 0 || last >= rowCount())
            continue;
        beginRemoveRows({}, first, last);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        endRemoveRows();
    }
    // Removal shifts the running numbers of every row below it, so column 0 of all remaining rows
    // is reported changed.
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DisplayRole});
}

ListContent CustomListModel::exportContent() const
{
    // Column 0's caption is dropped because exported rows carry no running number.
    ListContent content{m_captions.mid(1), {}};
    content.rows.reserve(qsizetype(m_rows.size()));
    for (const Row &row : m_rows)
        content.rows.append(row.fields);
    return content;
}

bool CustomListModel::loadRows(QSqlDatabase db, const QString &countSql, const QString &selectSql,
                               const QVariantList &values,
                               const std::function<QString(int, const QVariant &)> &fieldText,
                               QString *error, const Progress &progress)
{
    // Both queries bind the same values by position, so countSql and selectSql must have their
    // placeholders in the same order.
    auto run = [&](QSqlQuery &query, const QString &sql) {
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            return false;
        for (const QVariant &value : values)
            query.addBindValue(value);
        return query.exec();
    };
    QSqlQuery count(db);
    QSqlQuery select(db);
    // The count must yield a row, but its value only sizes the reservation and the progress total;
    // the loaded rows come from the select alone.
    if (!run(count, countSql) || !count.next() || !run(select, selectSql)) {
        if (error)
            *error =
                count.lastError().isValid() ? count.lastError().text() : select.lastError().text();
        return false;
    }
    const int expected = count.value(0).toInt();
    const int fieldCount = int(m_captions.size()) - 1;
    std::vector<Row> rows;
    rows.reserve(size_t(expected));
    while (select.next()) {
        // A false return from progress stops reading, and the rows already read are still loaded
        // and reported as success.
        if (progress && !progress(int(rows.size()) + 1, expected))
            break;
        Row row;
        row.fields.reserve(fieldCount);
        for (int f = 0; f < fieldCount; ++f)
            row.fields.append(fieldText(f, select.value(f)));
        // Uniqid is read from the column right after the fields, so the select must list exactly
        // fieldCount fields before it.
        row.uniqid = select.value(fieldCount).toLongLong();
        rows.push_back(std::move(row));
    }
    // An error during iteration discards everything read and leaves m_rows unchanged.
    if (select.lastError().isValid()) {
        if (error)
            *error = select.lastError().text();
        return false;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    return true;
}
