/*
 * Runs the in-process marketplace. Every request from the loopback server goes through handle,
 * which decodes query and form parameters, logs them, and sends the two API paths to handleApi and
 * everything else to the pages. handleApi takes the next planned fault for the call's method and
 * lets it cut the exchange short or change timing or state. It then verifies the call, applies
 * ban, refused-item and error overrides, runs the method on the shared state and writes the reply,
 * which a remaining fault may still rewrite. Seeds, sessions, fault plans and inspection all work
 * on the one SandboxState.
 */
#include "sandbox/SandboxServer.h"

#include "sandbox/SandboxMethods.h"
#include "sandbox/ApiReply.h"
#include "sandbox/FormDecoding.h"
#include "sandbox/LoopbackHttpServer.h"
#include "sandbox/SandboxRequestVerifier.h"
#include "sandbox/SandboxPages.h"
#include "sandbox/SeedReader.h"

#include <limits>

#include <QFile>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {
constexpr int kDefaultDelayMs = 1000;

const QByteArray kBadGatewayPage =
    "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n"
    "<center><h1>502 Bad Gateway</h1></center>\r\n<hr><center>gateway</center>\r\n"
    "</body>\r\n</html>\r\n";

// What a proxy or a captive portal answers in place of the gateway: well-formed markup, but
// no API reply.
const QByteArray kPortalPage =
    "<!DOCTYPE html>\r\n<html><head><title>Network login</title></head>\r\n"
    "<body><p>Please sign in to use this network.</p></body></html>\r\n";

const QByteArray kBusyText = "Service temporarily unavailable, please try again later.\n";

// A body counts as form data when no content type is given or it is urlencoded; other bodies add
// no parameters.
bool isFormBody(const SandboxHttpRequest &request)
{
    const QByteArray type = request.header("content-type").toLower();
    return type.isEmpty() || type.startsWith("application/x-www-form-urlencoded");
}
} // namespace

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void initSandboxResources()
{
    Q_INIT_RESOURCE(sandbox_resources);
}

// The HTTP server calls back into handle on this object, and the pages keep a reference to
// m_state, which is declared before them.
SandboxServer::SandboxServer(QObject *parent)
    : QObject(parent)
    , m_http(std::make_unique<LoopbackHttpServer>(
          [this](const SandboxHttpRequest &request) { return handle(request); }))
    , m_pages(std::make_unique<SandboxPages>(m_state))
{
    // Resources are registered before the seed is loaded because the demo seed is read from a
    // resource path; a seed that fails to load only produces a warning.
    initSandboxResources();
    QString error;
    if (!loadSeed(demoSeedPath(), &error))
        qWarning("sandbox: the demo seed does not load: %s", qPrintable(error));
}

SandboxServer::~SandboxServer() = default;

bool SandboxServer::loadSeed(const QString &jsonFile, QString *error)
{
    QFile file(jsonFile);
    // An unreadable file is reported with its path and the device's error text, and the state is
    // left untouched.
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = u"cannot read the seed %1: %2"_s.arg(jsonFile, file.errorString());
        return false;
    }
    return loadSeedJson(file.readAll(), error);
}

bool SandboxServer::loadSeedJson(const QByteArray &json, QString *error)
{
    return SeedReader::read(json, &m_state, error);
}

QString SandboxServer::demoSeedPath()
{
    return u":/sandbox/demo-seed.json"_s;
}

quint16 SandboxServer::listen(quint16 port)
{
    return m_http->listen(port);
}
void SandboxServer::close()
{
    m_http->close();
}
quint16 SandboxServer::port() const
{
    return m_http->port();
}

QString SandboxServer::baseUrl() const
{
    return u"http://127.0.0.1:"_s + QString::number(port());
}
QString SandboxServer::gatewayUrl() const
{
    return baseUrl() + u"/router/rest"_s;
}
QString SandboxServer::towerUrl() const
{
    return baseUrl() + u"/openapi/getdata.aspx"_s;
}

QString SandboxServer::demoAppKey() const
{
    return m_state.applications.isEmpty() ? QString() : m_state.applications.first().appKey;
}

QString SandboxServer::demoAppSecret() const
{
    return m_state.applications.isEmpty() ? QString() : m_state.applications.first().appSecret;
}

QString SandboxServer::appSecret(const QString &appKey) const
{
    const SandboxApplication *app = m_state.application(appKey);
    return app ? app->appSecret : QString();
}

QString SandboxServer::createSession(const QString &memberName, const QStringList &scopes)
{
    if (!m_state.member(memberName))
        return {};
    // The key is "6100" followed by four random 32-bit values of 8 hex digits each, 36 characters
    // in all; padding keeps short values aligned, so 0xabc becomes "00000abc".
    QString key = u"6100"_s;
    for (int i = 0; i < 4; ++i)
        key += QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0');
    m_state.sessions.append({key, memberName, scopes});
    return key;
}

bool SandboxServer::expireSession(const QString &key)
{
    return m_state.sessions.removeIf([&key](const SandboxSession &s) { return s.key == key; }) > 0;
}

void SandboxServer::injectFault(Fault fault, int count, const QString &argument)
{
    SandboxFaultPlan plan;
    plan.fault = fault;
    plan.count = count;
    plan.argument = argument;
    injectFault(plan);
}

void SandboxServer::injectFault(const SandboxFaultPlan &plan)
{
    // Lasting states rather than faults of a few calls.
    if (plan.fault == Fault::RefuseItem) {
        m_refusedItems.insert(plan.argument.toLongLong());
        return;
    }
    // SessionExpiry becomes an ErrorReply of kind invalid-session for the plan's method that never
    // runs out, after letting `argument` calls through: with "3", three calls pass and every later
    // one is refused.
    if (plan.fault == Fault::SessionExpiry) {
        SandboxFaultPlan expired;
        expired.fault = Fault::ErrorReply;
        expired.argument = QStringLiteral("invalid-session");
        expired.method = plan.method;
        expired.count = std::numeric_limits<int>::max();
        expired.skip = plan.argument.toInt();
        m_faults.add(expired);
        return;
    }
    m_faults.add(plan);
}

void SandboxServer::clearFaults()
{
    // Also lifts a ban and clears the refused items; the remembered replies and the request log
    // are kept.
    m_faults.clear();
    m_refusedItems.clear();
    m_bannedUntil = {};
}

QList<SandboxServer::LoggedRequest> SandboxServer::requestLog() const
{
    return m_log;
}
void SandboxServer::clearRequestLog()
{
    m_log.clear();
}

int SandboxServer::skuQuantity(qint64 skuId) const
{
    const SandboxSku *sku = const_cast<SandboxState &>(m_state).sku(skuId);
    return sku ? sku->quantity : -1;
}

QString SandboxServer::skuPrice(qint64 skuId) const
{
    const SandboxSku *sku = const_cast<SandboxState &>(m_state).sku(skuId);
    return sku ? Price::format(sku->priceCents) : QString();
}

int SandboxServer::itemQuantity(qint64 numIid) const
{
    const SandboxItem *item = m_state.item(numIid);
    return item ? item->num : -1;
}

QString SandboxServer::itemPrice(qint64 numIid) const
{
    const SandboxItem *item = m_state.item(numIid);
    return item ? Price::format(item->priceCents) : QString();
}

QString SandboxServer::itemApproveStatus(qint64 numIid) const
{
    const SandboxItem *item = m_state.item(numIid);
    return item ? item->approveStatus : QString();
}

bool SandboxServer::sellSku(qint64 skuId, int units)
{
    qint64 numIid = 0;
    SandboxSku *sku = m_state.sku(skuId, &numIid);
    // Negative units and units above the stock are refused; zero units is accepted and still
    // recounts the item.
    if (!sku || units < 0 || sku->quantity < units)
        return false;
    sku->quantity -= units;
    // The item's own quantity is derived from its SKUs, so it is recounted after each sale.
    m_state.item(numIid)->recountFromSkus();
    return true;
}

SandboxHttpResponse SandboxServer::handle(const SandboxHttpRequest &request)
{
    // Query pairs come first and form-body pairs after them, so lookups that take the first match
    // prefer the query when a name appears in both.
    FormDecoding::Pairs params = FormDecoding::decode(request.rawQuery);
    if (isFormBody(request))
        params += FormDecoding::decode(request.body);

    // Logged before routing, so faulted, refused and page requests all appear; the path is
    // percent-decoded for the log only, while routing compares the raw path.
    LoggedRequest logged{
        FormDecoding::decodeComponent(request.path), {}, QDateTime::currentDateTimeUtc()};
    for (const auto &pair : std::as_const(params))
        logged.params.insert(pair.first, pair.second);
    m_log.append(logged);
    // Once the log passes the limit the oldest entries are dropped: with a limit of 100 and 101
    // entries, one is removed from the front.
    if (m_log.size() > m_logLimit)
        m_log.remove(0, m_log.size() - m_logLimit);

    if (request.path == "/router/rest")
        return handleApi(request, false, params);
    if (request.path == "/openapi/getdata.aspx")
        return handleApi(request, true, params);
    return m_pages->handle(request, params);
}

SandboxHttpResponse SandboxServer::handleApi(const SandboxHttpRequest &request, bool towerPath,
                                             const FormDecoding::Pairs &params)
{
    SandboxHttpResponse response;
    if (request.method != "POST" && request.method != "GET") {
        response.status = 405;
        response.body = "405 Method Not Allowed\n";
        return response;
    }

    // Tower calls are counted by their first codeid before any fault or verification, so calls
    // that later fail still count on the quota page.
    if (towerPath) {
        for (const auto &pair : params) {
            if (pair.first == u"codeid") {
                m_pages->countTowerCall(pair.second);
                break;
            }
        }
    }

    QString method;
    // Faults are planned per method, so the method name is read from the raw parameters before
    // verification.
    for (const auto &pair : params) {
        if (pair.first == u"method") {
            method = pair.second;
            break;
        }
    }
    const std::optional<FaultInjector::Planned> fault = m_faults.takeNext(method);
    if (fault) {
        switch (fault->fault) {
        // The cases up to Redirect answer at once: the call is neither verified nor run, and the
        // state is untouched.
        case Fault::ConnectionReset:
            response.resetConnection = true;
            return response;
        case Fault::Http502:
            response.status = 502;
            response.contentType = "text/html";
            response.body = kBadGatewayPage;
            return response;
        case Fault::Html200:
            response.contentType = "text/html;charset=UTF-8";
            response.body = kPortalPage;
            return response;
        case Fault::EmptyBody:
            response.contentType = "text/xml;charset=UTF-8";
            return response;
        case Fault::NonXml:
            response.body = kBusyText;
            return response;
        case Fault::Redirect:
            response.status = 302;
            response.contentType = "text/html";
            response.extraHeaders.append(
                {"Location", fault->argument.isEmpty() ? "/moved" : fault->argument.toUtf8()});
            response.body = "<html><body>Moved</body></html>\r\n";
            return response;
        case Fault::StaleReply:
            // As a cache or a proxy would: another request's answer, word for word.
            if (m_lastReplies.contains(method)) {
                response.contentType = m_lastReplies.value(method).first;
                response.body = m_lastReplies.value(method).second;
                return response;
            }
            break;
        case Fault::Delay:
            // Delay and Trickle only shape the timing; the call is still verified and run below.
            response.delayMs =
                fault->argument.isEmpty() ? kDefaultDelayMs : fault->argument.toInt();
            break;
        case Fault::Sale: {
            // A buyer in the own shop, between two calls of the program.
            const QStringList parts = fault->argument.split(u',');
            // The argument is "SKU,units", so "123,5" sells 5 of SKU 123, and a missing count
            // sells 1. The sale happens before the call runs, so the call sees the lowered stock.
            sellSku(parts.value(0).toLongLong(), parts.size() > 1 ? parts.at(1).toInt() : 1);
            break;
        }
        case Fault::Trickle:
            response.trickleMs =
                fault->argument.isEmpty() ? kDefaultDelayMs : qMax(1, fault->argument.toInt());
            break;
        default:
            break;
        }
    }

    const QString requestId = SandboxReplyWriter::newRequestId();
    SandboxCall call;
    ApiError error;
    bool ok = SandboxRequestVerifier(m_state).verify(
        params, towerPath, QDateTime::currentDateTimeUtc(), &call, &error);
    QList<SandboxReplyNode> content;
    // ErrorReply replaces the verification outcome even when verification itself failed;
    // call.format still comes from verify.
    if (fault && fault->fault == Fault::ErrorReply) {
        ok = false;
        error = SandboxErrors::forKind(fault->argument);
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The ban argument is seconds as a decimal: "2.5" bans every call for 2500 ms from now.
    if (fault && fault->fault == Fault::Ban)
        m_bannedUntil = now.addMSecs(qint64(fault->argument.toDouble() * 1000));
    if (m_bannedUntil.isValid() && now < m_bannedUntil) {
        // Every call while the ban lasts, whatever it asks; the seconds left rounded up.
        ok = false;
        // With 1200 ms left this gives (1200 + 999) / 1000 = 2 seconds.
        error = SandboxErrors::appCallLimited(int((now.msecsTo(m_bannedUntil) + 999) / 1000));
    }
    // Only calls whose method name contains "update" and whose num_iid is in the refused set are
    // turned away with a business error.
    if (ok && method.contains(u"update") &&
        m_refusedItems.contains(call.value(QStringLiteral("num_iid")).toLongLong())) {
        ok = false;
        error = SandboxErrors::business(QStringLiteral("isv.item-is-locked"),
                                        QStringLiteral("该商品正在参加活动,库存已锁定"));
    }
    if (ok) {
        const SandboxMethods::Result result = SandboxMethods(m_state, m_skuBatchLimit).call(call);
        ok = result.ok;
        content = result.content;
        error = result.error;
    }
    response.contentType = SandboxReplyWriter::contentType(call.format);
    response.body = ok ? SandboxReplyWriter::success(call.method, content, call.format, requestId)
                       : SandboxReplyWriter::error(error, call.format, requestId);
    // The method has already changed the state at this point; this reply is not remembered for
    // StaleReply.
    if (fault && fault->fault == Fault::ExecuteError) {
        // The gateway did the work, and answered with a service error all the same.
        response.body = SandboxReplyWriter::error(SandboxErrors::forKind(fault->argument),
                                                  call.format, requestId);
        return response;
    }
    // Only good replies are remembered, so StaleReply never repeats an error.
    if (ok)
        m_lastReplies.insert(method, {response.contentType, response.body});
    // The reply is remembered before the body is cleared, so a later StaleReply can return what
    // this call never delivered.
    if (fault && fault->fault == Fault::ExecuteReset) {
        // The gateway did the work, and the answer never left it.
        response.body.clear();
        response.resetConnection = true;
        return response;
    }
    // Any other fault kind may rewrite the finished body; the foreign SKU is filled in only for
    // ForeignItem.
    if (fault)
        response.body = FaultInjector::alterBody(*fault, response.body, foreignSku(call, *fault));
    return response;
}

FaultInjector::ForeignSku SandboxServer::foreignSku(const SandboxCall &call,
                                                    const FaultInjector::Planned &fault) const
{
    if (fault.fault != Fault::ForeignItem)
        return {};
    // The chosen item is the first one in the seed that has SKUs and is not among the
    // comma-separated num_iids of the call; an argument names the item directly instead.
    const QStringList asked = call.value(u"num_iids"_s).split(u',');
    const SandboxItem *chosen = nullptr;
    if (!fault.argument.isEmpty()) {
        chosen = m_state.item(fault.argument.toLongLong());
    } else {
        for (const SandboxShop &shop : m_state.shops) {
            for (const SandboxItem &item : shop.items) {
                if (!chosen && !item.skus.isEmpty() &&
                    !asked.contains(QString::number(item.numIid)))
                    chosen = &item;
            }
        }
    }
    // Uses the first SKU of the chosen item; with no usable item it falls back to the argument (or
    // "1") as item ID, with SKU "1".
    if (chosen && !chosen->skus.isEmpty())
        return {QByteArray::number(chosen->numIid), QByteArray::number(chosen->skus.first().skuId)};
    // An item the seed does not know.
    return {fault.argument.isEmpty() ? QByteArray("1") : fault.argument.toUtf8(), "1"};
}
