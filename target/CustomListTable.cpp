/*
 * Runs the SQL that changes the custom price and stock tables. It picks TB_Source_Price or
 * TB_Source_Stock by list kind and addresses rows by their Uniqid. It also defines each list's
 * cell-edit commands and the check a typed value must pass before updateCell writes it. The
 * whole-list export is built by loading a separate model.
 */
#include "target/CustomListTable.h"

#include "store/TextHelpers.h"
#include "target/CustomPriceListModel.h"
#include "target/CustomStockListModel.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace CustomListTable {

namespace {
// Statements stay well below the engine's limit of bound values.
constexpr qsizetype kKeysPerStatement = 500;

// Copies the query's error text and returns false, so callers can write exec() || failed(...).
bool failed(const QSqlQuery &query, QString *error)
{
    if (error)
        *error = query.lastError().text();
    return false;
}
} // namespace

QString tableName(CustomListImport::List list)
{
    return list == CustomListImport::List::Price ? u"TB_Source_Price"_s : u"TB_Source_Stock"_s;
}

QVariant textValue(const QString &text)
{
    // Only the null case is replaced; an empty but non-null text passes through unchanged.
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

bool deleteRows(QSqlDatabase db, CustomListImport::List list, const QList<qint64> &uniqids,
                QString *error)
{
    if (uniqids.isEmpty())
        return true;
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    // Keys go in chunks of kKeysPerStatement: 1200 keys give statements of 500, 500 and 200. All
    // of them run inside one transaction, so a failing chunk rolls back the earlier ones.
    for (qsizetype start = 0; start < uniqids.size(); start += kKeysPerStatement) {
        const QList<qint64> keys = uniqids.mid(start, kKeysPerStatement);
        QSqlQuery query(db);
        query.prepare(u"delete from "_s + tableName(list) + u" where Uniqid in ("_s +
                      QStringList(keys.size(), u"?"_s).join(u',') + u')');
        for (const qint64 key : keys)
            query.addBindValue(key);
        if (!query.exec()) {
            db.rollback();
            return failed(query, error);
        }
    }
    // When the commit fails, its error is returned and the transaction is rolled back.
    if (db.commit())
        return true;
    if (error)
        *error = db.lastError().text();
    db.rollback();
    return false;
}

bool clear(QSqlDatabase db, CustomListImport::List list, QString *error)
{
    QSqlQuery query(db);
    // Deletes every row in one statement, without a transaction.
    return query.exec(u"delete from "_s + tableName(list)) || failed(query, error);
}

QList<CellEdit> cellEdits(CustomListImport::List list)
{
    using Rule = CellEdit::Rule;
    // Columns are list columns with the running number at 0, matching the models' captions, so
    // column 2 of the price list is the price.
    if (list == CustomListImport::List::Price)
        return {{1, u"修改主商家编码"_s, u"修改主商家编码:"_s, u"outer_id"_s, Rule::Text},
                {2, u"修改价格"_s, u"修改价格:"_s, u"Price"_s, Rule::Price}};
    return {{1, u"修改主商家编码"_s, u"修改主商家编码:"_s, u"outer_id"_s, Rule::Text},
            {2, u"修改颜色"_s, u"修改颜色:"_s, u"color"_s, Rule::Text},
            {3, u"修改SKU(尺码)"_s, u"修改SKU(尺码):"_s, u"sku"_s, Rule::Text},
            {4, u"修改SKU商家编码"_s, u"修改SKU商家编码:"_s, u"outer_id_sku"_s, Rule::Text},
            {5, u"修改货号"_s, u"修改货号:"_s, u"oldcode"_s, Rule::Text},
            {6, u"修改数量"_s, u"修改数量:"_s, u"num"_s, Rule::Quantity}};
}

std::optional<QString> acceptedValue(CellEdit::Rule rule, const QString &oldText,
                                     const QString &typed)
{
    QString value = typed;
    if (rule != CellEdit::Rule::Text) {
        if (!Text::isNumber(value))
            return std::nullopt;
        // Truncation happens before the comparison, so typing 5.0 over an old 5 counts as
        // unchanged and is ignored.
        if (rule == CellEdit::Rule::Quantity)
            value = value.section(u'.', 0, 0);
    }
    if (value == oldText)
        return std::nullopt;
    return value;
}

bool updateCell(QSqlDatabase db, CustomListImport::List list, const CellEdit &edit, qint64 uniqid,
                const QString &value, QString *error)
{
    QSqlQuery query(db);
    query.prepare(u"update "_s + tableName(list) + u" set "_s + edit.dbColumn +
                  u"=? where Uniqid=?"_s);
    // A quantity is bound as an integer, and a price or text is bound as text through textValue.
    // Only the column name from cellEdits is written into the SQL itself.
    if (edit.rule == CellEdit::Rule::Quantity)
        query.addBindValue(value.toLongLong());
    else
        query.addBindValue(textValue(value));
    query.addBindValue(uniqid);
    return query.exec() || failed(query, error);
}

bool loadExportContent(QSqlDatabase db, CustomListImport::List list, ListContent *content,
                       QString *error)
{
    if (list == CustomListImport::List::Price) {
        // A separate local model with a default filter is loaded, so the tab's own model and its
        // current filters play no part in the export.
        CustomPriceListModel model;
        if (!model.load(db, {}, error))
            return false;
        *content = model.exportContent();
        return true;
    }
    CustomStockListModel model;
    if (!model.load(db, {}, error))
        return false;
    *content = model.exportContent();
    return true;
}

ListExport::Command exportCommand(CustomListImport::List list)
{
    return {list == CustomListImport::List::Price ? u"dExport"_s : u"sExport"_s,
            true,
            u"完成导出列表数据,请确认."_s,
            {}};
}

} // namespace CustomListTable
