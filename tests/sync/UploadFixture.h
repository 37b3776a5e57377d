#pragma once

// A small own shop in the sandbox and the same SKUs downloaded into TB_Object, paired by SKU
// code with source rows of chosen quantities and prices, and the comparison list built over
// them: what the upload jobs start from.
#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "sandbox/SandboxServer.h"
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "support/FakePrompter.h"
#include "sync/CheckedRowsJob.h"
#include "sync/ComparisonUploadRows.h"
#include "sync/SyncJournal.h"
#include "target/ComparisonModel.h"

#include <memory>
#include <optional>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace UploadShop {

inline const QString kNick = QStringLiteral("测试小店");

// One SKU of the own shop (an item without SKUs has an empty sku_id).
struct Sku
{
    qint64 numIid;
    qint64 skuId; // 0: the item has no SKUs
    QString color;
    QString size;
    int quantity;
    QString price;
};

// Item 1001: three SKUs at 100; item 1002 (off sale): three SKUs at 50 holding 2, 0 and 5;
// item 1003: no SKUs.
inline const QList<Sku> kSkus{
    {1001, 2001, QStringLiteral("红色"), QStringLiteral("L"), 10, QStringLiteral("100")},
    {1001, 2002, QStringLiteral("蓝色"), QStringLiteral("L"), 5, QStringLiteral("100")},
    {1001, 2003, QStringLiteral("白色"), QStringLiteral("L"), 0, QStringLiteral("100")},
    {1002, 2101, QStringLiteral("黑色"), QStringLiteral("S"), 2, QStringLiteral("50")},
    {1002, 2102, QStringLiteral("黑色"), QStringLiteral("M"), 0, QStringLiteral("50")},
    {1002, 2103, QStringLiteral("黑色"), QStringLiteral("L"), 5, QStringLiteral("50")},
    {1003, 0, {}, {}, 4, QStringLiteral("9.9")},
};

inline QString properties(const Sku &sku)
{
    return sku.skuId == 0 ? QString()
                          : QStringLiteral("1627207:%1;20509:%2").arg(sku.skuId).arg(sku.skuId + 1);
}

// The key the tests name a SKU by: its sku_id, or the item's num_iid.
inline QString keyOf(const Sku &sku)
{
    return QString::number(sku.skuId == 0 ? sku.numIid : sku.skuId);
}

inline QByteArray seed()
{
    QJsonArray items;
    for (const qint64 numIid : {1001, 1002, 1003}) {
        QJsonArray skus;
        QString price;
        int num = 0;
        for (const Sku &sku : kSkus) {
            if (sku.numIid != numIid)
                continue;
            price = sku.price;
            num = sku.quantity;
            if (sku.skuId == 0)
                continue;
            skus.append(QJsonObject{
                {"sku_id", sku.skuId},
                {"properties", properties(sku)},
                {"properties_name", QStringLiteral("1627207:%1:颜色分类:%2;20509:%3:尺码:%4")
                                        .arg(sku.skuId)
                                        .arg(sku.color)
                                        .arg(sku.skuId + 1)
                                        .arg(sku.size)},
                {"quantity", sku.quantity},
                {"price", sku.price}});
        }
        items.append(QJsonObject{{"num_iid", numIid},
                                 {"title", QStringLiteral("宝贝%1").arg(numIid)},
                                 {"outer_id", QStringLiteral("O%1").arg(numIid)},
                                 {"approve_status", numIid == 1002 ? "instock" : "onsale"},
                                 {"price", price},
                                 {"num", num},
                                 {"skus", skus}});
    }
    const QJsonObject root{
        {"applications", QJsonArray{QJsonObject{{"app_key", "21800001"},
                                                {"app_secret", "5f1d7a0c3e9b4a6d8c2e0f7b1a3d5c9e"},
                                                {"name", "test"}}}},
        {"shops", QJsonArray{QJsonObject{{"nick", kNick}, {"items", items}}}},
        {"members", QJsonArray{QJsonObject{{"name", kNick}, {"password", "x"}, {"shop", kNick}}}}};
    return QJsonDocument(root).toJson();
}

} // namespace UploadShop

// What the source offers for a SKU: quantity and price.
struct UploadOffer
{
    int quantity;
    QString price;
};

// The shop's SKUs as downloaded rows of the account in TB_Object, each paired by SKU code with
// a source row in TB_Source that offers the target's own quantity and price unless `offers`
// names other ones (keys as UploadShop::keyOf). Offered rows are marked as not uploaded.
inline bool writeShopRows(QSqlDatabase db, const QMap<QString, UploadOffer> &offers,
                          QMap<QString, qint64> *uniqids)
{
    const auto text = [](const QString &value) {
        // Empty texts would bind as NULL; the columns are NOT NULL.
        return value.isNull() ? QStringLiteral("") : value;
    };
    for (const UploadShop::Sku &sku : UploadShop::kSkus) {
        const QString key = UploadShop::keyOf(sku);
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "insert into TB_Object(bCheck,title,outer_id,color,sku,outer_id_sku,UserID,"
            "approve_status,num,price,num_iid,sku_id,sku_properties,oldcode,is_fenxiao,"
            "Item_Price) values(?,?,?,?,?,?,?,?,?,?,?,?,?,'',0,0)"));
        for (const QVariant &value :
             QVariantList{offers.contains(key) ? 1 : 0, QStringLiteral("宝贝%1").arg(sku.numIid),
                          QStringLiteral("O%1").arg(sku.numIid), text(sku.color), text(sku.size),
                          QStringLiteral("S") + key, UploadShop::kNick,
                          sku.numIid == 1002 ? QStringLiteral("instock") : QStringLiteral("onsale"),
                          sku.quantity, sku.price, QString::number(sku.numIid),
                          sku.skuId == 0 ? QStringLiteral("") : QString::number(sku.skuId),
                          text(UploadShop::properties(sku))}) {
            insert.addBindValue(value);
        }
        if (!insert.exec())
            return false;
        uniqids->insert(key, insert.lastInsertId().toLongLong());
        const UploadOffer offer = offers.value(key, {sku.quantity, sku.price});
        QSqlQuery source(db);
        source.prepare(QStringLiteral(
            "insert into TB_Source(outer_id,color,sku,outer_id_sku,oldcode,num,price,"
            "approve_status) values(?,?,?,?,'',?,?,'onsale')"));
        for (const QVariant &value :
             QVariantList{QStringLiteral("O%1").arg(sku.numIid), text(sku.color), text(sku.size),
                          QStringLiteral("S") + key, offer.quantity, offer.price})
            source.addBindValue(value);
        if (!source.exec())
            return false;
    }
    return true;
}

class UploadFixture
{
    // First, so that they go last: the list and the jobs hold the database connection.
    QTemporaryDir m_dir;
    SandboxServer m_sandbox;
    std::unique_ptr<DataModule> m_data;
    QMap<QString, qint64> m_uniqid;
    bool m_ok = false;

public:
    using Offer = UploadOffer;

    UploadFixture()
    {
        QString error;
        m_ok = m_sandbox.loadSeedJson(UploadShop::seed(), &error) && m_sandbox.listen() != 0;
        settings.AppKey = QStringLiteral("21800001");
        settings.AppSecret = QStringLiteral("5f1d7a0c3e9b4a6d8c2e0f7b1a3d5c9e");
        settings.ApiUrl = m_sandbox.gatewayUrl();
        settings.ApiReferer = m_sandbox.baseUrl();
        settings.SessionKey = m_sandbox.createSession(UploadShop::kNick, {QStringLiteral("item")});
        settings.CurrentAccount = UploadShop::kNick;
        m_data = std::make_unique<DataModule>(m_dir.path());
        FakePrompter quiet;
        SessionSettings opened;
        m_ok = m_ok && m_data->open(quiet, opened);
        engine = std::make_unique<PipelineEngine>(settings, panels, log, prompter);
        Timing fast;
        fast.stockUploadStepMs = fast.priceUploadStepMs = fast.listingStepMs =
            fast.delistingStepMs = 5;
        fast.retryTickMs = 1;
        fast.transferTimeoutMs = 3000;
        engine->setTiming(fast);
        rows = std::make_unique<ComparisonUploadRows>(model, db());
    }

    bool ok() const { return m_ok; }
    QSqlDatabase db() const { return m_data->db(); }
    SandboxServer &sandbox() { return m_sandbox; }

    // Writes the shop's SKUs into TB_Object and the offers into TB_Source (see writeShopRows),
    // then builds the list: rows whose quantities differ are checked (in incremental mode, rows
    // marked as not uploaded; only the offered ones are).
    bool build(const QMap<QString, Offer> &offers, StockMode mode = StockMode::Full,
               ComparisonDisplay display = ComparisonDisplay::QuantityDiffers)
    {
        if (!writeShopRows(db(), offers, &m_uniqid))
            return false;
        ComparisonCriteria criteria;
        criteria.mode = 1; // the SKU code
        criteria.display = display;
        criteria.stockMode = mode;
        criteria.account = UploadShop::kNick;
        return model.refresh(db(), criteria).ok();
    }

    // Checks exactly the rows of these keys.
    void checkOnly(const QStringList &keys)
    {
        model.setAllChecked(false);
        for (const QString &key : keys)
            model.setChecked(uniqid(key), true);
    }

    qint64 uniqid(const QString &key) const { return m_uniqid.value(key); }
    int rowOf(const QString &key) const { return model.rowsOfUniqid(uniqid(key)).value(0, -1); }

    CheckedRowsJob::Context context(bool inPlan = false)
    {
        CheckedRowsJob::Context c;
        c.db = db();
        c.rows = rows.get();
        c.prompter = &prompter;
        c.log = &log;
        c.inPlan = inPlan;
        c.ended = [this](const UploadSummary &s) {
            summary = s;
        };
        return c;
    }

    // Starts the job and waits until it has ended.
    PipelineEngine::StartResult run(std::unique_ptr<PipelineJob> job)
    {
        summary.reset();
        const auto result = engine->start(std::move(job));
        if (result == PipelineEngine::StartResult::Started && !summary) {
            QEventLoop loop;
            QObject::connect(engine.get(), &PipelineEngine::jobEnded, &loop, &QEventLoop::quit);
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return result;
    }

    // The API calls of `method` the sandbox received, with their parameters.
    QList<QMultiMap<QString, QString>> calls(const QString &method) const
    {
        QList<QMultiMap<QString, QString>> found;
        for (const auto &request : m_sandbox.requestLog()) {
            if (request.path == QStringLiteral("/router/rest") &&
                request.params.value(QStringLiteral("method")) == method)
                found.append(request.params);
        }
        return found;
    }

    // The sync journal, newest line first.
    QList<SyncJournalEntry> journal() const
    {
        QList<SyncJournalEntry> entries;
        QString error;
        SyncJournal::read(db(), {}, &entries, &error);
        return entries;
    }

    QString scalar(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery query(db());
        query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec() || !query.next())
            return QStringLiteral("<none>");
        return query.value(0).toString();
    }

    SessionSettings settings;
    JobPanels panels;
    DebugLog log{&settings};
    FakePrompter prompter;
    std::unique_ptr<PipelineEngine> engine;
    ComparisonModel model;
    std::unique_ptr<ComparisonUploadRows> rows;
    std::optional<UploadSummary> summary;
};
