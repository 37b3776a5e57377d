/*
 * Opens a fresh data folder through DataModule and offers raw inserts into TB_Source_Stock,
 * TB_Source_Price and TB_Object. It also writes files inside that folder and dumps the stock and
 * price tables as pipe-joined lines in Uniqid order. open must run first. Calling open again
 * replaces both the folder and the module.
 */
#pragma once

#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "support/FakePrompter.h"
#include "target/CustomListTable.h"

#include <memory>

#include <QDebug>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

// A fresh data folder with helpers to fill and read the custom lists and the own shop's SKUs.
struct CustomListsFixture
{
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<DataModule> data;
    SessionSettings settings;
    FakePrompter prompter;

    bool open()
    {
        dir = std::make_unique<QTemporaryDir>();
        data = std::make_unique<DataModule>(dir->path());
        return data->open(prompter, settings);
    }

    QSqlDatabase db() const { return data->db(); }

    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        const QString path = dir->filePath(name);
        QFile file(path);
        // Returns an empty path when the file cannot be opened. The write result is not checked,
        // and the file closes when `file` leaves scope.
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return path;
    }

    void addStock(const QString &code, const QString &color, const QString &size, int num,
                  const QString &skuCode = {}, const QString &article = {})
    {
        QSqlQuery query(db());
        query.prepare(QStringLiteral("insert into TB_Source_Stock(outer_id,color,sku,outer_id_sku,"
                                     "oldcode,num) values(?,?,?,?,?,?)"));
        // Texts pass through CustomListTable::textValue before binding. addPrice and addTarget, by
        // contrast, bind their strings directly.
        for (const QVariant &value :
             {CustomListTable::textValue(code), CustomListTable::textValue(color),
              CustomListTable::textValue(size), CustomListTable::textValue(skuCode),
              CustomListTable::textValue(article), QVariant(num)})
            query.addBindValue(value);
        if (!query.exec())
            qWarning() << query.lastError().text();
    }

    void addPrice(const QString &code, const QString &price)
    {
        QSqlQuery query(db());
        query.prepare(QStringLiteral("insert into TB_Source_Price(outer_id,Price) values(?,?)"));
        query.addBindValue(code);
        query.addBindValue(price);
        query.exec();
    }

    void addTarget(const QString &account, const QString &title, const QString &code,
                   const QString &color, const QString &size)
    {
        QSqlQuery query(db());
        query.prepare(QStringLiteral(
            "insert into TB_Object(UserID,title,outer_id,color,sku) values(?,?,?,?,?)"));
        // Only these five TB_Object columns are given. The rest take whatever the schema supplies
        // for them.
        for (const QString &value : {account, title, code, color, size})
            query.addBindValue(value);
        query.exec();
    }

    // Every row as "code|colour|size|SKU code|article|quantity", in key order.
    QStringList stockRows() const
    {
        QStringList rows;
        QSqlQuery query(db());
        query.exec(QStringLiteral("select outer_id,color,sku,outer_id_sku,oldcode,num "
                                  "from TB_Source_Stock order by Uniqid"));
        while (query.next()) {
            QStringList values;
            // Reads the six columns in select order. toString turns NULL into empty text, so a
            // stored NULL and an empty string read the same.
            for (int i = 0; i < 6; ++i)
                values.append(query.value(i).toString());
            rows.append(values.join(u'|'));
        }
        return rows;
    }

    // Every row as "code|price", in key order.
    QStringList priceRows() const
    {
        QStringList rows;
        QSqlQuery query(db());
        query.exec(QStringLiteral("select outer_id,Price from TB_Source_Price order by Uniqid"));
        while (query.next())
            rows.append(query.value(0).toString() + u'|' + query.value(1).toString());
        return rows;
    }
};
