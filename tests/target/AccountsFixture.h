/*
 * Opens a fresh data folder through DataModule, builds a ShopAccounts store over its database and
 * cipher, and wraps adding accounts, reading them back and reading or writing _Parameter rows by
 * code. open must succeed before any other helper, because they all dereference accounts or data.
 * close tears everything down in reverse order: the store first, then the module, then the folder
 * the module lives in.
 */
#pragma once

#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "support/FakePrompter.h"
#include "target/ShopAccounts.h"

#include <QDebug>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

// A fresh data folder and its account store.
struct AccountsFixture
{
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<DataModule> data;
    std::unique_ptr<ShopAccounts> accounts;
    SessionSettings settings;
    FakePrompter prompter;

    bool open()
    {
        // Resets the prompter and settings so that answers and shown texts left by an earlier test
        // do not carry into this one.
        prompter = {};
        settings = {};
        dir = std::make_unique<QTemporaryDir>();
        data = std::make_unique<DataModule>(dir->path());
        if (!data->open(prompter, settings))
            return false;
        accounts = std::make_unique<ShopAccounts>(data->db(), data->cipher());
        return true;
    }
    void close()
    {
        accounts.reset();
        data.reset();
        dir.reset();
    }

    // Returns the draft's id as it stands after save. On failure it logs the store's error as a
    // warning and returns -1.
    qint64 add(const QString &name, const QString &password, const QString &remark = {})
    {
        AccountDraft draft{0, name, password, remark};
        QString error;
        if (accounts->save(draft, &error))
            return draft.id;
        qWarning() << "account not added:" << error;
        return -1;
    }

    QString passwordOf(const QString &name) const
    {
        const auto account = accounts->find(name);
        return account ? accounts->revealPassword(*account) : QStringLiteral("<missing>");
    }

    QStringList names() const
    {
        QStringList all;
        for (const ShopAccount &account : accounts->load())
            all.append(account.userName);
        return all;
    }

    void setParameter(int code, const QString &value) const
    {
        QSqlQuery q(data->db());
        q.prepare("update _Parameter set ParaValue=? where NM=?");
        q.addBindValue(value);
        q.addBindValue(code);
        q.exec();
    }

    QString parameter(int code) const
    {
        QSqlQuery q(data->db());
        q.prepare("select ParaValue from _Parameter where NM=?");
        q.addBindValue(code);
        return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("<missing>");
    }
};
