/*
 * Loads each configured item's page one after another to refresh its title and downloaded merchant
 * code. The list comes from itemsOfSide() or itemsById(); start() then walks it through next() and
 * handlePage(), handing each address to a pluggable page loader whose callback may come at once or
 * later. Results are written to TB_URL by store(), counts gather in m_summary, and finished() is
 * emitted once the list ends, a cancel is seen or the database fails.
 */
#include "source/ItemDetailsFetch.h"

#include "source/Browser.h"
#include "source/ItemPageParser.h"
#include "api/HttpGet.h"

#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QList<ItemDetailsFetch::Item> readItems(QSqlQuery &query)
{
    QList<ItemDetailsFetch::Item> items;
    while (query.next()) {
        // An empty address becomes an empty QUrl, which next() counts as failed without loading;
        // other text goes through QUrl::fromUserInput, which adds a scheme when none is given.
        const QString address = query.value(1).toString().trimmed();
        items.append({query.value(0).toLongLong(),
                      address.isEmpty() ? QUrl() : QUrl::fromUserInput(address)});
    }
    return items;
}

} // namespace

ItemDetailsFetch::ItemDetailsFetch(QSqlDatabase db, PageLoader loader, QObject *parent)
    : QObject(parent)
    , m_db(std::move(db))
    , m_loader(std::move(loader))
{
}

ItemDetailsFetch::PageLoader ItemDetailsFetch::browserLoader(Browser &browser)
{
    // The QPointer turns null if the browser is destroyed, so a loader kept past the browser
    // reports failure instead of touching it.
    QPointer<Browser> guarded(&browser);
    return [guarded](const QUrl &url, const PageDone &done) {
        if (!guarded) {
            done(false, {});
            return;
        }
        // One connection per page, dropped when its document is complete.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(guarded.data(), &Browser::documentCompleted, guarded.data(),
                                       [guarded, connection, done](bool ok) {
                                           QObject::disconnect(*connection);
                                           if (!ok || !guarded) {
                                               done(false, {});
                                               return;
                                           }
                                           // The page text is requested only after the document
                                           // completes, and done runs from the browser's own
                                           // callback.
                                           guarded->requestDocumentHtml(
                                               [done](const QString &html) { done(true, html); });
                                       });
        guarded->navigate(url);
    };
}

ItemDetailsFetch::PageLoader ItemDetailsFetch::httpLoader(QNetworkAccessManager *manager)
{
    return [manager](const QUrl &url, const PageDone &done) {
        // The request is synchronous, so done runs before the loader returns; on failure the
        // second argument carries the error text, which handlePage() does not parse since ok is
        // false.
        const HttpGet::Reply reply = HttpGet::get(url.toString(), manager);
        done(reply.ok(), reply.ok() ? reply.text : reply.error);
    };
}

QList<ItemDetailsFetch::Item> ItemDetailsFetch::itemsOfSide(QSqlDatabase db, int side,
                                                            QString *error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Ordered by key, so progress follows table order.
    query.prepare(u"select Uniqid, detail_url from TB_URL where Tag=? order by Uniqid"_s);
    query.addBindValue(side);
    if (!query.exec()) {
        *error = query.lastError().text();
        return {};
    }
    return readItems(query);
}

QList<ItemDetailsFetch::Item> ItemDetailsFetch::itemsById(QSqlDatabase db, const QList<qint64> &ids,
                                                          QString *error)
{
    QList<Item> items;
    QSqlQuery query(db);
    query.prepare(u"select Uniqid, detail_url from TB_URL where Uniqid=?"_s);
    // One prepared query is reused per key; a key with no row adds nothing, and the first failing
    // query discards everything read so far.
    for (qint64 id : ids) {
        query.bindValue(0, id);
        if (!query.exec()) {
            *error = query.lastError().text();
            return {};
        }
        items.append(readItems(query));
    }
    return items;
}

bool ItemDetailsFetch::store(QSqlDatabase db, qint64 uniqid, const QString &title,
                             const QString &code, QString *error)
{
    // An empty part of the page keeps what the item had; an override (the empty-code marker
    // too) keeps the downloaded code as it was.
    QSqlQuery query(db);
    // Each value appears twice, in the test and as the result, so the bindings run title, title,
    // code, code, then the key. Example: an empty title keeps the stored one; code "A1" replaces
    // outer_id only while outer_id2 is empty.
    query.prepare(u"update TB_URL set title=case when ?<>'' then ? else title end, "
                  "outer_id=case when ?<>'' and outer_id2='' then ? else outer_id end "
                  "where Uniqid=?"_s);
    for (const QString &value : {title, title, code, code})
        query.addBindValue(value);
    query.addBindValue(uniqid);
    if (query.exec())
        return true;
    *error = query.lastError().text();
    return false;
}

void ItemDetailsFetch::start(const QList<Item> &items)
{
    // Resets the position, the counters and the cancel flag, so every start() begins a fresh
    // summary.
    m_items = items;
    m_at = 0;
    m_summary = {};
    m_cancel = false;
    m_running = true;
    next();
}

void ItemDetailsFetch::next()
{
    // Items without an address count as failed and are passed over without calling the loader.
    while (m_at < m_items.size() && m_items.at(m_at).url.isEmpty()) {
        ++m_summary.failed; // no address to load
        ++m_at;
    }
    // cancelled is set only when items remain, so a cancel seen after the last item yields an
    // ordinary summary.
    if (m_cancel && m_at < m_items.size())
        m_summary.cancelled = true;
    if (m_cancel || m_at >= m_items.size()) {
        finish();
        return;
    }
    // Progress is 1-based: the third of ten items reports (3, 10).
    emit progress(static_cast<int>(m_at + 1), static_cast<int>(m_items.size()));
    QPointer<ItemDetailsFetch> self(this);
    // The callback goes through a QPointer, so an answer arriving after this object is destroyed
    // is dropped.
    m_loader(m_items.at(m_at).url, [self](bool ok, const QString &html) {
        if (self)
            self->handlePage(ok, html);
    });
}

void ItemDetailsFetch::handlePage(bool ok, const QString &html)
{
    // An answer arriving after finish() has run, for example after a database error, is ignored.
    if (!m_running)
        return;
    const ItemPageDetails details = ok ? ItemPageDetails::parse(html) : ItemPageDetails{};
    // A page that loads but yields neither title nor code counts as failed; one with a title only
    // is stored and counted both as updated and as without code.
    if (!ok || (details.title.isEmpty() && details.code.isEmpty())) {
        ++m_summary.failed;
    } else {
        if (!store(m_db, m_items.at(m_at).uniqid, details.title, details.code,
                   &m_summary.databaseError)) {
            finish();
            return;
        }
        ++m_summary.updated;
        if (details.code.isEmpty())
            ++m_summary.withoutCode;
    }
    ++m_at;
    // The next page on a fresh turn of the event loop: a loader that answers at once must not
    // nest one page inside the other.
    QTimer::singleShot(0, this, &ItemDetailsFetch::next);
}

void ItemDetailsFetch::finish()
{
    m_running = false;
    emit finished(m_summary);
}
