#pragma once

#include <functional>

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QUrl>

class Browser;
class QNetworkAccessManager;

// Loads the page of each given configured item, one after the other, and takes the page's
// title and article number ("货号") into the item: the title when the page has one, and the
// downloaded merchant code (outer_id) when the page has an article number and the item has
// no code override. The override, and so the code the downloads use, is never touched.
class ItemDetailsFetch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItemDetailsFetch)

public:
    // Hands the page at `url` to `done` later or at once: ok false when it could not be had.
    using PageDone = std::function<void(bool ok, const QString &html)>;
    using PageLoader = std::function<void(const QUrl &url, const PageDone &done)>;

    struct Item
    {
        qint64 uniqid = 0;
        QUrl url;
    };

    struct Summary
    {
        int updated = 0;        // pages read into their item
        int withoutCode = 0;    // of those, pages without an article number
        int failed = 0;         // pages that could not be loaded, items without an address
        bool cancelled = false; // stopped before the last item
        QString databaseError;  // set when writing stopped the run
    };

    ItemDetailsFetch(QSqlDatabase db, PageLoader loader, QObject *parent = nullptr);

    // Pages through the embedded browser: one navigation at a time, the document once complete.
    static PageLoader browserLoader(Browser &browser);
    // Pages by a plain GET, for runs without a display. `manager` may be null.
    static PageLoader httpLoader(QNetworkAccessManager *manager = nullptr);

    // Every configured item of `side` (table order) with its page address.
    static QList<Item> itemsOfSide(QSqlDatabase db, int side, QString *error);
    // The given configured items (row keys) with their page addresses, in the given order.
    static QList<Item> itemsById(QSqlDatabase db, const QList<qint64> &ids, QString *error);

    // Writes one page's details into the item, as described above.
    static bool store(QSqlDatabase db, qint64 uniqid, const QString &title, const QString &code,
                      QString *error);

    // Starts with the first item; progress() follows before each page, finished() at the end.
    void start(const QList<Item> &items);
    // Stops after the page being loaded; finished() reports it.
    void cancel() { m_cancel = true; }
    bool isRunning() const { return m_running; }

signals:
    void progress(int current, int total); // current counts from 1
    void finished(const ItemDetailsFetch::Summary &summary);

private:
    void next();
    void handlePage(bool ok, const QString &html);
    void finish();

    QSqlDatabase m_db;
    PageLoader m_loader;
    QList<Item> m_items;
    qsizetype m_at = 0;
    Summary m_summary;
    bool m_cancel = false;
    bool m_running = false;
};
