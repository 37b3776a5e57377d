#pragma once

#include "sandbox/FaultInjector.h"
#include "sandbox/HttpMessage.h"
#include "sandbox/SandboxMethods.h"
#include "sandbox/SandboxState.h"

#include <memory>

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QMultiMap>
#include <QObject>
#include <QStringList>

class LoopbackHttpServer;
struct SandboxCall;
class SandboxPages;

// The sandbox marketplace: a local server on 127.0.0.1 that speaks the marketplace's API
// (POST /router/rest and the tower relay path /openapi/getdata.aspx) and serves its login,
// shop and tower pages, over a state read from a JSON seed. Used in-process by tests and by
// `stocksync sandbox`. Everything runs on the thread that owns it.
class SandboxServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SandboxServer)

public:
    // Starts with the demo seed loaded.
    explicit SandboxServer(QObject *parent = nullptr);
    ~SandboxServer() override;

    // Replace the whole state. On failure the state is unchanged and *error says why.
    bool loadSeed(const QString &jsonFile, QString *error);
    bool loadSeedJson(const QByteArray &json, QString *error);
    static QString demoSeedPath(); // ":/sandbox/demo-seed.json"

    quint16 listen(quint16 port = 0); // 127.0.0.1 only; returns the port, 0 on failure
    void close();
    quint16 port() const;
    QString baseUrl() const;    // "http://127.0.0.1:PORT"
    QString gatewayUrl() const; // baseUrl() + "/router/rest"
    QString towerUrl() const;   // baseUrl() + "/openapi/getdata.aspx"

    // The first application of the seed (the demo seed: key 21800001).
    QString demoAppKey() const;
    QString demoAppSecret() const;
    QString appSecret(const QString &appKey) const; // empty when unknown

    // A new session for a member ("item" for item writes, "price" for price changes).
    // Returns the session key, empty when the member is unknown.
    QString createSession(const QString &memberName, const QStringList &scopes = {});
    // The session ends as an expired one does: every later call with its key is refused as
    // an invalid session. False when there is no such session.
    bool expireSession(const QString &key);

    // Faults for the next `count` calls of the API paths, queued after those already planned
    // (see SandboxFault for the kinds). Delay: `argument` milliseconds (default 1000).
    // ErrorReply: `argument` is the kind: "isp", "limited", "invalid-session",
    // "missing-arguments", "insufficient-permissions", "business", "invalid-signature",
    // "invalid-method". Truncated: bytes kept, or a fraction with a "." (default "0.5").
    // BadQuantity: the quantity text (default "abc"). Trickle: milliseconds per byte (default
    // 1000). Redirect: the Location (default "/moved"). ForeignItem: the item ID (default an
    // item of the seed that was not asked for). BadSkuId: the SKU ID text (default the ID run
    // on to 5,000 digits). EmptyValue: the property name (default "颜色分类"). RenamedSku:
    // the element name (default "SKU").
    using Fault = SandboxFault;
    void injectFault(Fault fault, int count = 1, const QString &argument = {});
    // A plan for one method, possibly after letting some of its calls through.
    void injectFault(const SandboxFaultPlan &plan);
    void clearFaults();

    // Every request received, API and pages, with its parameters after decoding (query string
    // and form body together).
    struct LoggedRequest
    {
        QString path;
        QMultiMap<QString, QString> params;
        QDateTime at;
    };
    // The newest requestLogLimit() requests: a long run keeps its memory.
    QList<LoggedRequest> requestLog() const;
    void clearRequestLog();
    static constexpr int kDefaultRequestLogLimit = 100000;
    void setRequestLogLimit(int limit) { m_logLimit = limit; }
    int requestLogLimit() const { return m_logLimit; }

    // SKUs one taobao.skus.quantity.update call may hold (default the marketplace's 20); a
    // call with more is refused.
    void setSkuBatchLimit(int limit) { m_skuBatchLimit = limit; }
    int skuBatchLimit() const { return m_skuBatchLimit; }

    // A buyer's order of `units` of a SKU, as if made in the shop: false (and nothing
    // changes) when the SKU is unknown or holds fewer.
    bool sellSku(qint64 skuId, int units);

    // State inspection: -1 / empty text when the SKU or item is unknown.
    int skuQuantity(qint64 skuId) const;
    QString skuPrice(qint64 skuId) const; // "12.50"
    int itemQuantity(qint64 numIid) const;
    QString itemPrice(qint64 numIid) const;
    QString itemApproveStatus(qint64 numIid) const; // "onsale" / "instock"
    const SandboxState &state() const { return m_state; }

private:
    SandboxHttpResponse handle(const SandboxHttpRequest &request);
    SandboxHttpResponse handleApi(const SandboxHttpRequest &request, bool towerPath,
                                  const QList<QPair<QString, QString>> &params);

    FaultInjector::ForeignSku foreignSku(const SandboxCall &call,
                                         const FaultInjector::Planned &fault) const;

    SandboxState m_state;
    FaultInjector m_faults;
    // By method: the content type and body of its last good reply, for StaleReply.
    QHash<QString, QPair<QByteArray, QByteArray>> m_lastReplies;
    QList<LoggedRequest> m_log;
    // A call-limit ban in force until then (RefuseItem: the items whose writes are refused).
    QDateTime m_bannedUntil;
    QSet<qint64> m_refusedItems;
    int m_logLimit = kDefaultRequestLogLimit;
    int m_skuBatchLimit = SandboxMethods::kDefaultSkuBatchLimit;
    std::unique_ptr<LoopbackHttpServer> m_http;
    std::unique_ptr<SandboxPages> m_pages;
};
