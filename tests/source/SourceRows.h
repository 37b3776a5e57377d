/*
 * Shared by the source list tests. SourceData opens a DataModule over its own temporary folder,
 * and add() writes one TB_Source row from a SourceRow, a plain value holder whose constructor
 * defaults let tests give only the leading fields they care about. addTarget() writes a TB_Object
 * row keyed by user, code, color and sku, and sourceCount() reports how many source rows exist.
 * Construct SourceData and check ok() before anything else, since every query runs on the module's
 * database.
 */
#pragma once

// Helpers shared by the source list tests: a data folder with the full schema and a few
// downloaded source SKUs written the way the source download writes them.
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "support/FakePrompter.h"

#include <memory>

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// Each field maps to one TB_Source column in add(). Unless given, num is 1, price 10, status
// "onsale", fenxiao 0 and every text is empty.
struct SourceRow
{
    // Fields in insertion order; the ones left out keep these defaults.
    SourceRow(QString title = {}, QString outerId = {}, QString color = {}, QString sku = {},
              int num = 1, QVariant price = 10, QString outerIdSku = {}, QString numIid = {},
              QString skuId = {}, QString status = QStringLiteral("onsale"), QString oldcode = {},
              int fenxiao = 0, QString nick = {})
        : title(title)
        , outerId(outerId)
        , color(color)
        , sku(sku)
        , num(num)
        , price(price)
        , outerIdSku(outerIdSku)
        , numIid(numIid)
        , skuId(skuId)
        , status(status)
        , oldcode(oldcode)
        , fenxiao(fenxiao)
        , nick(nick)
    {
    }

    QString title;
    QString outerId;
    QString color;
    QString sku;
    int num;
    // A QVariant, so a test can pass an integer, a decimal or a text price and have it bound as
    // given.
    QVariant price;
    QString outerIdSku;
    QString numIid;
    QString skuId;
    QString status;
    QString oldcode;
    int fenxiao;
    QString nick;
};

class SourceData
{
public:
    // The prompter and settings are locals that exist only for the open() call. m_dir is declared
    // before m_data, so the folder exists before the module is built in it.
    SourceData()
    {
        FakePrompter prompter;
        SessionSettings settings;
        m_data = std::make_unique<DataModule>(m_dir.path());
        // A failed open is recorded rather than raised; tests check ok().
        m_ok = m_data->open(prompter, settings);
    }
    bool ok() const { return m_ok; }
    QSqlDatabase db() const { return m_data->db(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Inserts the row and returns its key.
    qint64 add(const SourceRow &row) const
    {
        QSqlQuery query(db());
        query.prepare("insert into TB_Source(title,outer_id,color,sku,num,price,outer_id_sku,"
                      "num_iid,sku_id,approve_status,oldcode,is_fenxiao,nick) "
                      "values(?,?,?,?,?,?,?,?,?,?,?,?,?)");
        // The values follow the column list in the prepare above, thirteen in all, one per
        // placeholder. Reordering either side shifts every column.
        for (const QVariant &value :
             {QVariant(row.title), QVariant(row.outerId), QVariant(row.color), QVariant(row.sku),
              QVariant(row.num), row.price, QVariant(row.outerIdSku), QVariant(row.numIid),
              QVariant(row.skuId), QVariant(row.status), QVariant(row.oldcode),
              QVariant(row.fenxiao), QVariant(row.nick)}) {
            // Empty texts bind as NULL; the columns are NOT NULL.
            query.addBindValue(value.typeId() == QMetaType::QString && value.toString().isEmpty()
                                   ? QVariant(QStringLiteral(""))
                                   : value);
        }
        if (!query.exec())
            qWarning() << query.lastError().text();
        // The key of the row just inserted, read from the same query.
        return query.lastInsertId().toLongLong();
    }

    // Returns nothing; a failed insert shows only as a warning.
    void addTarget(const QString &user, const QString &outerId, const QString &color,
                   const QString &sku) const
    {
        QSqlQuery query(db());
        query.prepare("insert into TB_Object(UserID,outer_id,color,sku) values(?,?,?,?)");
        query.addBindValue(user);
        query.addBindValue(outerId);
        query.addBindValue(color);
        query.addBindValue(sku);
        if (!query.exec())
            qWarning() << query.lastError().text();
    }

    int sourceCount() const
    {
        QSqlQuery query(db());
        // Read as-is. A failed query leaves an invalid value, which toInt turns into 0.
        query.exec("select count(*) from TB_Source");
        query.next();
        return query.value(0).toInt();
    }

private:
    // Declared before m_data, so it is destroyed after it and the folder outlives the database
    // opened in it.
    QTemporaryDir m_dir;
    std::unique_ptr<DataModule> m_data;
    bool m_ok = false;
};
