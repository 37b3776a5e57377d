/*
 * Gives each test a fresh temporary data folder opened through DataModule, then direct SQL helpers
 * over its database. The helpers look up or insert TB_Groups rows, insert TB_URL items, read one
 * TB_URL column and run a single-value query. open() must run before any helper, because each one
 * builds its query on data->db(). close() drops the data module before the folder. The prompter
 * and settings live across open/close cycles and are handed to DataModule::open each time.
 */
#pragma once

#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "support/FakePrompter.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <memory>

// A fresh data folder with the default group of each side, and a way to add configured items.
struct ConfiguredItemsFixture
{
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<DataModule> data;
    SessionSettings settings;
    FakePrompter prompter;

    bool open()
    {
        // A new directory on each open, so the schema and default groups come only from
        // DataModule::open.
        dir = std::make_unique<QTemporaryDir>();
        data = std::make_unique<DataModule>(dir->path());
        return data->open(prompter, settings);
    }
    void close()
    {
        // The module goes first so it lets go of the files it opened before the folder holding
        // them is removed.
        data.reset();
        dir.reset();
    }

    // Returns -1 when the side has no group of that name or the query fails. By default it looks
    // up the default group that open() creates for each side.
    qint64 groupId(int tag, const QString &name = QStringLiteral("默认组")) const
    {
        QSqlQuery q(data->db());
        q.prepare("select Uniqid from TB_Groups where Tag=? and GroupName=?");
        q.addBindValue(tag);
        q.addBindValue(name);
        return q.exec() && q.next() ? q.value(0).toLongLong() : -1;
    }

    qint64 addGroup(int tag, const QString &name) const
    {
        QSqlQuery q(data->db());
        q.prepare("insert into TB_Groups(Tag, GroupName) values(?, ?)");
        q.addBindValue(tag);
        q.addBindValue(name);
        // The new row's Uniqid on success, -1 when the insert fails.
        return q.exec() ? q.lastInsertId().toLongLong() : -1;
    }

    qint64 addItem(int tag, qint64 group, const QString &numIid, const QString &title,
                   const QString &outerId = QString(""), const QString &outerId2 = QString(""),
                   bool checked = true) const
    {
        QSqlQuery q(data->db());
        q.prepare("insert into TB_URL(Tag, uGroup, num_iid, title, detail_url, outer_id, "
                  "outer_id2, bCheck) values(?, ?, ?, ?, ?, ?, ?, ?)");
        q.addBindValue(tag);
        q.addBindValue(group);
        q.addBindValue(numIid);
        q.addBindValue(title);
        q.addBindValue("http://item.example/item.htm?id=" + numIid);
        q.addBindValue(outerId);
        q.addBindValue(outerId2);
        q.addBindValue(checked ? 1 : 0);
        if (!q.exec())
            qWarning() << q.lastError().text();
        return q.lastInsertId().toLongLong();
    }

    QString column(qint64 uniqid, const char *name) const
    {
        QSqlQuery q(data->db());
        // The column name is spliced into the SQL text because placeholders bind values, not
        // identifiers. "<missing>" marks an absent row or a failed query so that a comparison
        // fails visibly.
        q.prepare(QStringLiteral("select %1 from TB_URL where Uniqid=?").arg(QLatin1String(name)));
        q.addBindValue(uniqid);
        return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("<missing>");
    }

    int count(const QString &sql) const
    {
        QSqlQuery q(data->db());
        // Meant for a query yielding one number, such as select count(*). Returns -1 when it fails
        // or yields no row.
        return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
    }
};
