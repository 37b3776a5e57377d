#pragma once

// A data folder set up through the command line against a sandbox: credentials, the small own
// shop's seller account in use with its session key, and the shop's SKUs as downloaded rows
// paired with source rows. What the upload and plan commands' tests start from; a test class
// inherits it beside QObject and calls `setUpShop` from init().
#include "support/CliRun.h"
#include "sync/UploadFixture.h"

#include <memory>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class CliShopFolder
{
protected:
    // Seeds the sandbox and sets the folder up; a failed step fails the calling test.
    void setUpShop(const QByteArray &seed, const QMap<QString, UploadOffer> &offers)
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_sandbox = std::make_unique<SandboxServer>();
        QString error;
        QVERIFY2(m_sandbox->loadSeedJson(seed, &error), qPrintable(error));
        QVERIFY(m_sandbox->listen() != 0);
        QCOMPARE(run({"config", "set", "gateway", m_sandbox->gatewayUrl()}).status, 0);
        QCOMPARE(run({"config", "set", "appkey", "21800001"}).status, 0);
        QCOMPARE(run({"config", "set", "secret"}, "5f1d7a0c3e9b4a6d8c2e0f7b1a3d5c9e").status, 0);
        QCOMPARE(run({"account", "add", UploadShop::kNick}, "pw\n").status, 0);
        QCOMPARE(run({"account", "use", UploadShop::kNick}).status, 0);
        const QString key = m_sandbox->createSession(UploadShop::kNick, {"item"});
        QCOMPARE(run({"session", "set"}, key + "\n").status, 0);
        bool written = false;
        withDatabase([&](QSqlDatabase db) {
            QMap<QString, qint64> uniqids;
            written = writeShopRows(db, offers, &uniqids);
        });
        QVERIFY(written);
        m_sandbox->clearRequestLog();
    }

    // Configures the supplier's item `numIid` on the source side with the code `outerId` (the own
    // item's code, so that the two pair) and, when given, the title.
    void addSupplierItem(qint64 numIid, const QString &outerId, const QString &title = {})
    {
        QCOMPARE(run({"items", "add", "--side", "source",
                      QStringLiteral("https://item.taobao.com/item.htm?id=%1").arg(numIid)})
                     .status,
                 0);
        bool coded = false;
        withDatabase([&](QSqlDatabase db) {
            QSqlQuery update(db);
            update.prepare(title.isEmpty() ? "update TB_URL set outer_id2=?"
                                           : "update TB_URL set outer_id2=?, title=?");
            update.addBindValue(outerId);
            if (!title.isEmpty())
                update.addBindValue(title);
            coded = update.exec();
        });
        QVERIFY(coded);
    }

    void tearDownShop()
    {
        m_sandbox.reset();
        m_dir.reset();
    }

    // A command on the folder, run in this process.
    CliRun run(QStringList arguments, const QString &input = {}) const
    {
        return runCli(QStringList{"--data-dir", m_dir->path()} + arguments, input);
    }

    // Runs `f` on the folder's database through a connection of the test's own.
    template <typename F> void withDatabase(F f) const
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
            db.setDatabaseName(m_dir->filePath("TBData.db"));
            if (db.open())
                f(db);
        }
        QSqlDatabase::removeDatabase("peek");
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SandboxServer> m_sandbox;
};
