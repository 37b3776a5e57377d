/*
 * Builds a temporary data folder opened through DataModule and writes target rows into TB_Object
 * and source rows into TB_Source or TB_Source_Stock using plain parameterised inserts. Codes
 * carries the five code columns that all three tables share. codes turns a Codes into a column
 * map, and each add helper merges its own columns on top of that map before insert builds the
 * statement. criteria produces comparison criteria for the fixture account, and pairs flattens a
 * refreshed model into sorted lines so that tests compare contents without depending on row order.
 */
#pragma once

// A data folder with the full schema and a handful of target and source SKUs, written straight
// into the tables, for the comparison list's tests.
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "support/FakePrompter.h"
#include "target/ComparisonModel.h"

#include <memory>

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

// One SKU's codes; the same shape serves TB_Object, TB_Source and TB_Source_Stock.
struct Codes
{
    // Every code defaults to an empty string, so a test names only the leading codes it needs. The
    // empty ones are later bound as empty text by insert.
    Codes(QString outerId = {}, QString color = {}, QString sku = {}, QString outerIdSku = {},
          QString oldcode = {})
        : outerId(std::move(outerId))
        , color(std::move(color))
        , sku(std::move(sku))
        , outerIdSku(std::move(outerIdSku))
        , oldcode(std::move(oldcode))
    {
    }

    QString outerId;
    QString color;
    QString sku;
    QString outerIdSku;
    QString oldcode;
};

class ComparisonData
{
public:
    static constexpr const char *kAccount = "小店";

    ComparisonData()
    {
        FakePrompter prompter;
        SessionSettings settings;
        m_data = std::make_unique<DataModule>(m_dir.path());
        m_ok = m_data->open(prompter, settings);
    }
    bool ok() const { return m_ok; }
    QSqlDatabase db() const { return m_data->db(); }
    QString dataDir() const { return m_dir.path(); }

    // Inserts one row; `values` maps our own column names to values. Returns the row's key.
    qint64 insert(const QString &table, const QVariantMap &values) const
    {
        // Adds one placeholder per column. QVariantMap keeps its keys sorted for both keys() and
        // value iteration, so the column list and the bound values line up.
        QStringList marks;
        for (qsizetype i = 0; i < values.size(); ++i)
            marks.append(QStringLiteral("?"));
        QSqlQuery query(db());
        query.prepare(QStringLiteral("insert into ") + table + u'(' + values.keys().join(u',') +
                      QStringLiteral(") values(") + marks.join(u',') + u')');
        for (const QVariant &value : values) {
            // Empty texts bind as NULL; the columns are NOT NULL.
            query.addBindValue(value.typeId() == QMetaType::QString && value.toString().isEmpty()
                                   ? QVariant(QStringLiteral(""))
                                   : value);
        }
        if (!query.exec())
            qWarning() << query.lastError().text();
        // A failed insert is only logged. lastInsertId then yields an invalid value, which
        // converts to 0.
        return query.lastInsertId().toLongLong();
    }

    static QVariantMap codes(const Codes &c)
    {
        return {{QStringLiteral("outer_id"), c.outerId},
                {QStringLiteral("color"), c.color},
                {QStringLiteral("sku"), c.sku},
                {QStringLiteral("outer_id_sku"), c.outerIdSku},
                {QStringLiteral("oldcode"), c.oldcode}};
    }

    // A target SKU of the account; the SKU ID names it in the tests.
    qint64 addTarget(const QString &skuId, const Codes &c, int num = 0, const QString &price = "10",
                     const QString &account = QString::fromUtf8(kAccount),
                     const QVariantMap &more = {}) const
    {
        QVariantMap values = codes(c);
        values.insert({{QStringLiteral("sku_id"), skuId},
                       {QStringLiteral("title"), QStringLiteral("宝贝 ") + skuId},
                       {QStringLiteral("num"), num},
                       {QStringLiteral("price"), price},
                       {QStringLiteral("UserID"), account},
                       {QStringLiteral("approve_status"), QStringLiteral("onsale")}});
        // Applied last, so entries in `more` override any default set above, such as UserID or
        // approve_status.
        values.insert(more);
        return insert(QStringLiteral("TB_Object"), values);
    }

    qint64 addSource(const Codes &c, int num, const QString &price = "10",
                     const QString &status = QStringLiteral("onsale")) const
    {
        QVariantMap values = codes(c);
        values.insert({{QStringLiteral("num"), num},
                       {QStringLiteral("price"), price},
                       {QStringLiteral("approve_status"), status}});
        return insert(QStringLiteral("TB_Source"), values);
    }

    qint64 addStock(const Codes &c, int num) const
    {
        QVariantMap values = codes(c);
        values.insert(QStringLiteral("num"), num);
        return insert(QStringLiteral("TB_Source_Stock"), values);
    }

    bool exec(const QString &sql) const
    {
        QSqlQuery query(db());
        if (query.exec(sql))
            return true;
        qWarning() << query.lastError().text();
        return false;
    }

    int count(const QString &table) const
    {
        QSqlQuery query(db());
        query.exec(QStringLiteral("select count(*) from ") + table);
        // Returns -1 when the count query fails, which keeps it distinct from an empty table's 0.
        return query.next() ? query.value(0).toInt() : -1;
    }

    // Only display, mode and the fixture account are set. Every other criterion keeps its default.
    static ComparisonCriteria criteria(ComparisonDisplay display, int mode = 0)
    {
        ComparisonCriteria c;
        c.display = display;
        c.mode = mode;
        c.account = QString::fromUtf8(kAccount);
        return c;
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DataModule> m_data;
    bool m_ok = false;
};

// The list as "SKU ID:source quantity" lines, sorted, for order-free comparisons.
inline QStringList pairs(const ComparisonModel &model)
{
    QStringList lines;
    for (int row = 0; row < model.rowCount(); ++row)
        lines.append(model.skuId(row) + u':' + model.sourceQuantity(row));
    // Sorting makes the result independent of the model's row order. Duplicate lines are kept, so
    // a SKU listed twice shows up twice.
    lines.sort();
    return lines;
}
