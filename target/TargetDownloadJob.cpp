/*
 * Downloads the own shop's configured target items for one account and replaces that account's
 * rows in TB_Object with them. prepare() checks the account and the configuration, creates a
 * temporary staging table and cuts the checked item IDs into comma-joined batches. Units come from
 * firstUnit() and become requests through callFor(). Each reply goes to writeReply(), which parses
 * it in full or simple mode and stages its rows in a transaction of its own, and removeUnit() then
 * drops the unit. Removing the last SKU batch may queue item batches, so firstUnit() must be asked
 * again after every removal. finish() swaps the staged rows in only when no reply broke or failed
 * to write, and ended() reports the run.
 */
#include "target/TargetDownloadJob.h"

#include "api/DebugLog.h"
#include "api/ProgressState.h"
#include "session/Prompter.h"
#include "source/ItemLevelRows.h"
#include "api/SkuProperties.h"
#include "api/SkuValues.h"
#include "store/AccountTags.h"
#include "store/Money.h"
#include "store/ParameterStore.h"
#include "store/TextHelpers.h"
#include "store/AssociationModes.h"
#include "session/SimpleSkuMode.h"
#include "target/TargetItemReply.h"

#include <algorithm>

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

namespace {

using Fields = TargetItemReply::Fields;

// Name of the temporary staging table: prepare() creates it in the temp schema, replaceRows()
// copies from it and drops it, and ended() drops it when no swap happened.
const QString kStaging = QStringLiteral("TB_Object_Staging");
// Staged column list, shared by the create, insert and final copy statements. Its order is the
// order of the bind indices 0 to 14 in insert(), so a column added here needs a placeholder and a
// bind at the same position.
const QString kColumns = QStringLiteral(
    "title,oldcode,is_fenxiao,sku_properties,UserID,outer_id_sku,approve_status,outer_id,color,"
    "sku,num,price,num_iid,sku_id,Item_Price");

// Empty texts would bind as NULL; the columns are NOT NULL.
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

} // namespace

// One staged row. size is written to the sku column, colour to color and owner to UserID, and both
// Money fields go through toDatabase().
struct TargetDownloadJob::Row
{
    QString title;
    QString oldcode;
    int isFenxiao = 0;
    QString skuProperties;
    QString owner;
    QString outerIdSku;
    QString approveStatus;
    QString outerId;
    QString colour;
    QString size;
    int num = 0;
    Money price;
    QString numIid;
    QString skuId;
    Money itemPrice;
};

// The account is trimmed once here. Seller checks and messages use its part before the first ':'
// as the login, while rows are tagged with the whole trimmed text.
TargetDownloadJob::TargetDownloadJob(QSqlDatabase db, const QString &account, Prompter &prompter,
                                     DebugLog *log, Options options, Hooks hooks)
    : m_db(std::move(db))
    , m_account(Text::trimmed(account))
    , m_prompter(prompter)
    , m_log(log)
    , m_options(options)
    , m_hooks(std::move(hooks))
{
}

// Mode used when the options do not force one: simple when SimpleSkuMode::load() is true, full
// otherwise.
TargetDownloadJob::Mode TargetDownloadJob::storedMode(QSqlDatabase db)
{
    return SimpleSkuMode::load(db) ? Mode::Simple : Mode::Full;
}

QString TargetDownloadJob::completionMessage()
{
    return QStringLiteral("完成\"使用目标店铺配置下载目标店铺宝贝列表\",请确认.");
}

// Example: account "shop:2" with other-seller IDs 11 and 12 gives a count of 2, login shop and the
// list "11,12".
QString TargetDownloadJob::otherSellersMessage() const
{
    return QStringLiteral("有 %1 个目标宝贝不属于帐号 %2 的店铺,未下载: %3")
        .arg(m_otherSellers.size())
        .arg(m_account.section(u':', 0, 0), m_otherSellers.join(u','));
}

QString TargetDownloadJob::sellerMismatchMessage(const QString &login, const QString &nick)
{
    return QStringLiteral(
               "下载失败，选择的登录帐号与下载的宝贝所属卖家不一致,请选择正确的帐号再下载."
               "\r\n(登录:") +
           login + QStringLiteral("-宝贝归属:") + nick + u')';
}

// asked is the number of IDs in the first batch, whose reply is the one that triggers this message
// in writeFull().
QString TargetDownloadJob::otherShopKeyMessage(qsizetype asked) const
{
    return QStringLiteral("下载失败,第一批 %1 个目标宝贝一个也没有返回: 会话密钥多半属于另一个店铺"
                          "(或这些宝贝已删除).请用帐号 %2 的店铺重新登录后再下载.")
        .arg(asked)
        .arg(m_account.section(u':', 0, 0));
}

// Debug notes are dropped without a trace when the job has no log.
void TargetDownloadJob::note(const QString &line)
{
    if (m_log)
        m_log->append(line);
}

// Runs one statement with positional binds. On failure the error and the statement text go to the
// log, and the caller decides whether the run stops.
bool TargetDownloadJob::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(m_db);
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (query.exec())
        return true;
    if (m_log)
        m_log->appendError(query.lastError().text(), sql);
    return false;
}

// Each failure path shows its own message, except a refused confirm hook, so the caller only has
// to stop. A true result leaves the staging table, the insert statement, the configured-item map
// and m_batches ready.
bool TargetDownloadJob::prepare()
{
    if (m_account.isEmpty()) {
        m_prompter.warning(QStringLiteral("请选择登录帐号."));
        return false;
    }
    // The mode is fixed for the whole run here: callFor(), writeReply(), replaceRows() and ended()
    // all read m_mode.
    m_mode = m_options.mode.value_or(storedMode(m_db));
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Only checked configured rows with a non-blank item ID are downloaded, and order by Uniqid
    // keeps the configuration's order in the batches.
    query.exec(QStringLiteral("select num_iid, nick from TB_URL where tag=1 and bcheck=1 and "
                              "trim(num_iid)<>'' order by Uniqid"));
    QStringList ids;
    m_otherSellers.clear();
    const QString login = m_account.section(u':', 0, 0);
    while (query.next()) {
        const QString id = query.value(0).toString().trimmed();
        // The simple mode's replies name no seller: an item the configuration knows to be
        // another shop's would be tagged as this account's. The full mode checks the reply.
        const QString seller = Text::trimmed(query.value(1).toString());
        if (m_mode == Mode::Simple && !seller.isEmpty() &&
            seller.compare(login, Qt::CaseInsensitive) != 0) {
            m_otherSellers.append(id);
            continue;
        }
        ids.append(id);
    }
    // When every configured item belongs to another seller, the other-seller message is shown
    // instead of the generic empty-configuration one.
    if (ids.isEmpty() && !m_otherSellers.isEmpty()) {
        m_prompter.warning(otherSellersMessage());
        return false;
    }
    if (ids.isEmpty()) {
        m_prompter.warning(QStringLiteral("没有配置目标店铺下载源,请进入<配置目标店铺下载源>"
                                          "进行配置勾选"));
        return false;
    }
    // The confirm hook runs only after the configuration is known to have items, and before
    // anything is created or written.
    if (m_hooks.confirm && !m_hooks.confirm())
        return false;
    // Made from the destination itself, so the staged columns keep its column types. A
    // temporary table is this connection's own: no other process sees it or can drop it.
    // (Older versions left a table of the same name in the file; it is dropped.)
    if (!exec(QStringLiteral("drop table if exists temp.") + kStaging, {}) ||
        !exec(QStringLiteral("drop table if exists main.") + kStaging, {}) ||
        !exec(QStringLiteral("create temp table %1 as select %2 from main.TB_Object where 0")
                  .arg(kStaging, kColumns),
              {})) {
        m_prompter.error(incompleteMessage());
        return false;
    }
    // Prepared once: a run may write tens of thousands of rows.
    m_insert = QSqlQuery(m_db);
    if (!m_insert.prepare(
            QStringLiteral("insert into %1 (%2) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                .arg(kStaging, kColumns))) {
        if (m_log)
            m_log->appendError(m_insert.lastError().text(), m_insert.lastQuery());
        m_prompter.error(incompleteMessage());
        return false;
    }
    // Item-level rows for items that return no SKU are wanted only in simple mode with
    // ItemLevelRows enabled for this database. Full mode stages such items itself in writeFull().
    m_itemRowsWanted = m_mode == Mode::Simple && ItemLevelRows::enabled(m_db);
    // The refresh statements are prepared only in full mode, the only mode whose writer calls
    // refreshConfiguredItem().
    if (!loadConfiguredItems() || (m_mode == Mode::Full && !prepareRefresh())) {
        m_prompter.error(incompleteMessage());
        return false;
    }
    // Full mode's batch size goes through ReadBatch::itemReadBatch, and simple mode uses the
    // option as given. Example: 250 IDs with a batch of 100 give three units of 100, 100 and 50
    // comma-joined IDs.
    const int batch =
        m_mode == Mode::Full ? ReadBatch::itemReadBatch(m_options.readBatch) : m_options.readBatch;
    for (qsizetype i = 0; i < ids.size(); i += batch)
        m_batches.append(ids.mid(i, batch).join(u','));
    // Start time of the run, stored later as parameter 2 by replaceRows().
    m_startTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    return true;
}

// SKU batches are handed out first. Item batches exist only once removeUnit() has queued them
// after the last SKU batch, and an empty QVariant means nothing is left.
QVariant TargetDownloadJob::firstUnit() const
{
    if (!m_batches.isEmpty())
        return m_batches.first();
    return m_itemBatches.isEmpty() ? QVariant() : QVariant(m_itemBatches.first());
}

ApiCall TargetDownloadJob::callFor(const QVariant &unit) const
{
    // A QStringList unit is an item batch from ItemLevelRows. A QString unit is a comma-joined
    // batch from prepare(), read as seller items in full mode and as SKUs in simple mode.
    if (unit.typeId() == QMetaType::QStringList)
        return {ApiMethod::ItemsListGet,
                {{QStringLiteral("num_iids"), unit.toStringList().join(u',')}}};
    const ApiMethod method =
        m_mode == Mode::Full ? ApiMethod::ItemsSellerListGet : ApiMethod::ItemSkusGet;
    return {method, {{QStringLiteral("num_iids"), unit.toString()}}};
}

bool TargetDownloadJob::insert(const Row &row)
{
    // An empty sku_id, as in item-level rows, is never checked for duplicates, so each such row is
    // written.
    if (!row.skuId.isEmpty()) {
        if (m_skuIds.contains(row.skuId)) {
            note(QStringLiteral("SKU already written in this download, left out: num_iid %1, "
                                "sku_id %2")
                     .arg(row.numIid, row.skuId));
            // A duplicate is not an error: true keeps the reply's transaction going.
            return true;
        }
        m_skuIds.insert(row.skuId);
    }
    // Bound one by one: a list of variants per row costs as much as the insert itself.
    m_insert.bindValue(0, text(row.title));
    m_insert.bindValue(1, text(row.oldcode));
    m_insert.bindValue(2, row.isFenxiao);
    m_insert.bindValue(3, text(row.skuProperties));
    m_insert.bindValue(4, text(row.owner));
    m_insert.bindValue(5, text(row.outerIdSku));
    m_insert.bindValue(6, text(row.approveStatus));
    m_insert.bindValue(7, text(row.outerId));
    m_insert.bindValue(8, text(row.colour));
    m_insert.bindValue(9, text(row.size));
    m_insert.bindValue(10, row.num);
    m_insert.bindValue(11, row.price.toDatabase());
    m_insert.bindValue(12, text(row.numIid));
    m_insert.bindValue(13, text(row.skuId));
    m_insert.bindValue(14, row.itemPrice.toDatabase());
    if (!m_insert.exec()) {
        if (m_log)
            m_log->appendError(m_insert.lastError().text(), m_insert.lastQuery());
        return false;
    }
    // m_rows counts only the rows that reached the staging table, for the summary.
    ++m_rows;
    return true;
}

bool TargetDownloadJob::readReply(const QString &replyText, TargetItemReply::Content *content)
{
    QString error;
    // A reply that cannot be read is counted in m_brokenReplies, which later stops finish() from
    // replacing any rows.
    if (TargetItemReply::read(replyText, content, &error))
        return true;
    ++m_brokenReplies;
    note(QStringLiteral("A reply that is not a whole XML response document; nothing of it is "
                        "written: ") +
         error);
    return false;
}

bool TargetDownloadJob::writeSimple(const QString &replyText, const QSet<QString> &asked)
{
    TargetItemReply::Content content;
    // Returning true keeps the run going, since the broken reply is already counted and blocks the
    // swap.
    if (!readReply(replyText, &content))
        return true;
    for (const Fields &sku : std::as_const(content.skus)) {
        const QString numIid = Text::trimmed(sku.value(u"num_iid"));
        if (!numIid.isEmpty() && !asked.contains(numIid)) {
            note(QStringLiteral("SKU of an item that was not asked for, left out: num_iid ") +
                 numIid);
            continue;
        }
        // Every SKU of an asked item marks the item answered, even one skipped below as
        // unreadable, so removeUnit() does not queue it for an item-level read.
        m_answered.insert(numIid);
        const QString reason = SkuElement::unreadableReason(sku, SkuElement::ItemId::Required);
        if (!reason.isEmpty()) {
            ++m_unreadable;
            note(QStringLiteral("SKU that cannot be read (%1), skipped: num_iid %2")
                     .arg(reason, numIid));
            continue;
        }
        // The configuration's title and code win over the reply's, which fills only what the
        // configuration leaves empty.
        const ConfiguredItem *found = configuredItem(numIid);
        QString title = found ? found->title : QString();
        QString code = found ? found->code : QString();
        if (title.isEmpty())
            title = sku.value(u"title");
        if (code.isEmpty())
            code = sku.value(u"outer_id");
        const SkuColourSize split = SkuProperties::split(sku.value(u"properties_name"), {}, false);
        Row row;
        row.title = title;
        row.oldcode = code;
        row.owner = m_account;
        row.outerIdSku = sku.value(u"barcode");
        // Simple-mode SKU rows are always staged as onsale, and isFenxiao, skuProperties and
        // itemPrice keep their defaults.
        row.approveStatus = QStringLiteral("onsale");
        row.outerId = code;
        row.colour = split.colour;
        row.size = split.size;
        // These dereferences are reached only after unreadableReason() returned an empty reason
        // for this SKU.
        row.num = *SkuValues::quantity(sku.value(u"quantity"));
        row.price = *SkuValues::price(sku.value(u"price"));
        row.numIid = numIid;
        row.skuId = *SkuValues::id(sku.value(u"sku_id"));
        // A failed insert returns false, so writeReply() rolls back the whole reply.
        if (!insert(row))
            return false;
    }
    return true;
}

// Maps the item ID of every tag=1 row, checked or not, to all of its Uniqid keys. Example: rows 5
// and 9 for item 77 give rows [5, 9] with row 5's title, and row 5's outer_id2 replaces its
// outer_id as the code when it is not empty.
bool TargetDownloadJob::loadConfiguredItems()
{
    m_configured.clear();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("select Uniqid, num_iid, title, outer_id, outer_id2 from TB_URL "
                                   "where tag=1 order by Uniqid"))) {
        if (m_log)
            m_log->appendError(query.lastError().text(), query.lastQuery());
        return false;
    }
    while (query.next()) {
        ConfiguredItem &item = m_configured[query.value(1).toString()];
        item.rows.append(query.value(0).toLongLong());
        // The first row of an item ID gives its title and code.
        if (item.rows.size() > 1)
            continue;
        item.title = query.value(2).toString();
        const QString override = query.value(4).toString();
        item.code = override.isEmpty() ? query.value(3).toString() : override;
    }
    return true;
}

const TargetDownloadJob::ConfiguredItem *
TargetDownloadJob::configuredItem(const QString &numIid) const
{
    const auto found = m_configured.constFind(numIid);
    return found == m_configured.cend() ? nullptr : &*found;
}

// Simple mode: the items that returned no SKU, one row each.
bool TargetDownloadJob::writeItems(const QString &replyText, const QSet<QString> &asked)
{
    ItemLevelRows::Reply reply;
    QString error;
    // ItemLevelRows::read sorts the reply into asked items, foreign IDs and unreadable ones. A
    // failed read counts as a broken reply, and true keeps the run going.
    if (!ItemLevelRows::read(replyText, asked, &reply, &error)) {
        ++m_brokenReplies;
        note(QStringLiteral("A reply that is not a whole XML response document; nothing of it "
                            "is written: ") +
             error);
        return true;
    }
    for (const QString &id : std::as_const(reply.foreign))
        note(QStringLiteral("Item that was not asked for, left out: num_iid ") + id);
    for (const QString &line : std::as_const(reply.unreadable))
        note(QStringLiteral("Item without SKUs that cannot be read, skipped: num_iid ") + line);
    // Unreadable items count together with unreadable SKUs in the summary's skipped total.
    m_unreadable += int(reply.unreadable.size());
    for (const ItemLevelRows::Item &item : std::as_const(reply.items)) {
        const ConfiguredItem *configured = configuredItem(item.numIid);
        const QString title = configured ? configured->title : QString();
        const QString code = configured ? configured->code : QString();
        Row row;
        row.title = title.isEmpty() ? item.title : title;
        row.oldcode = code.isEmpty() ? item.outerId : code;
        row.owner = m_account;
        // An empty status from the reply falls back to onsale, as every row does in writeSimple().
        row.approveStatus =
            item.approveStatus.isEmpty() ? QStringLiteral("onsale") : item.approveStatus;
        row.outerId = row.oldcode;
        // The item's code is also its one "SKU merchant code": the SKU-code modes pair it.
        row.outerIdSku = row.oldcode;
        row.num = item.num;
        row.price = item.price;
        // Both price columns get the item price, because the row has no SKU of its own.
        row.itemPrice = item.price;
        row.numIid = item.numIid;
        if (!insert(row))
            return false;
    }
    return true;
}

// Prepared once per run: a full download refreshes every configured item.
bool TargetDownloadJob::prepareRefresh()
{
    // By the rows' keys, found once at the start: TB_URL has no index on the item ID.
    QString sql = QStringLiteral("update TB_URL set outer_id=?, title=?, nick=?, approve_status=? "
                                 "where Uniqid=? and tag=1");
    // With this condition a configured row is refreshed only while its code is empty or its status
    // differs, and its placeholder is index 5, bound only in this case. With noOuterId the
    // statement has five placeholders.
    if (!m_options.noOuterId)
        sql += QStringLiteral(" and (outer_id='' or approve_status<>?)");
    m_refresh = QSqlQuery(m_db);
    // The second statement blanks outer_id on rows whose outer_id2 is the text 'null', right after
    // each refresh has written the reply's code.
    m_clearNullCode = QSqlQuery(m_db);
    if (m_refresh.prepare(sql) &&
        m_clearNullCode.prepare(QStringLiteral("update TB_URL set outer_id='' where Uniqid=? and "
                                               "tag=1 and outer_id2='null'")))
        return true;
    if (m_log)
        m_log->appendError(m_db.lastError().text(), sql);
    return false;
}

// Items absent from the configuration are left alone. The four values are bound once and only the
// key is rebound per configured row, so every row of one item ID gets the same refresh.
bool TargetDownloadJob::refreshConfiguredItem(const Row &row, const QString &seller)
{
    const ConfiguredItem *configured = configuredItem(row.numIid);
    if (!configured)
        return true;
    // With noOuterId the configured code is written empty.
    m_refresh.bindValue(0, m_options.noOuterId ? QStringLiteral("") : text(row.outerId));
    m_refresh.bindValue(1, text(row.title));
    m_refresh.bindValue(2, text(seller));
    m_refresh.bindValue(3, text(row.approveStatus));
    if (!m_options.noOuterId)
        m_refresh.bindValue(5, text(row.approveStatus));
    for (const qint64 key : configured->rows) {
        m_refresh.bindValue(4, key);
        m_clearNullCode.bindValue(0, key);
        for (QSqlQuery *query : {&m_refresh, &m_clearNullCode}) {
            if (!query->exec()) {
                if (m_log)
                    m_log->appendError(query->lastError().text(), query->lastQuery());
                return false;
            }
        }
    }
    return true;
}

// Full-mode replies give one staged row per item without SKUs and one per readable SKU otherwise,
// then a refresh of the item's configured rows once something was staged for it.
bool TargetDownloadJob::writeFull(const QString &replyText, const QSet<QString> &asked)
{
    TargetItemReply::Content content;
    if (!readReply(replyText, &content))
        return true;
    const QString login = m_account.section(u':', 0, 0);
    // The marketplace leaves out the items of other shops without an error: a first reply
    // with none of its items means a session key of another shop (or items all deleted).
    // Going on would replace the account's rows with nothing.
    const bool firstReply = m_replies == 1;
    const bool anyAsked =
        std::any_of(content.items.cbegin(), content.items.cend(), [&](const auto &item) {
            return asked.contains(Text::trimmed(item.fields.value(u"num_iid")));
        });
    // Nothing from this reply has been staged yet. Returning true ends it without a write error,
    // and m_refused stops later item batches and goes into the summary.
    if (firstReply && !anyAsked) {
        m_refused = true;
        m_prompter.warning(otherShopKeyMessage(asked.size()) + QStringLiteral("\r\n") +
                           incompleteMessage());
        return true;
    }
    for (const TargetItemReply::Item &item : std::as_const(content.items)) {
        const Fields &f = item.fields;
        const QString numIid = Text::trimmed(f.value(u"num_iid"));
        if (numIid.isEmpty()) {
            ++m_unreadable;
            note(QStringLiteral("Item without num_iid, skipped: not tied to an item asked for"));
            continue;
        }
        if (!asked.contains(numIid)) {
            note(QStringLiteral("Item that was not asked for, left out: num_iid ") + numIid);
            continue;
        }
        const QString nick = f.value(u"nick");
        // A nick that differs from the login, letter case aside, stops the reply at once. Rows
        // already staged from its earlier items stay in the reply's transaction, which
        // writeReply() still commits.
        if (nick.compare(login, Qt::CaseInsensitive) != 0) {
            m_refused = true;
            m_prompter.warning(sellerMismatchMessage(login, nick) + QStringLiteral("\r\n") +
                               QStringLiteral("会话密钥属于另一个店铺.\r\n") + incompleteMessage());
            return true;
        }
        // The account as stored, not the reply's spelling of the seller: every reader finds
        // the account's rows by its name.
        const QString &owner = m_account;
        const auto itemPrice = SkuValues::price(f.value(u"price"));
        // The code from props_name fills oldcode, and outer_id too when the reply's outer_id is
        // empty.
        const QString code = TargetItemReply::codeFromProps(f.value(u"props_name"));

        Row row;
        row.title = f.value(u"title");
        row.oldcode = code;
        row.isFenxiao = f.value(u"is_fenxiao").toInt();
        row.owner = owner;
        row.approveStatus = f.value(u"approve_status");
        row.outerId = f.value(u"outer_id");
        if (row.outerId.isEmpty())
            row.outerId = code;
        row.numIid = numIid;
        // An unreadable item price becomes a default Money in itemPrice, while an item without
        // SKUs is skipped below for it.
        row.itemPrice = itemPrice.value_or(Money());

        if (item.skus.isEmpty()) {
            const auto num = SkuValues::quantity(f.value(u"num"));
            if (!num || !itemPrice) {
                ++m_unreadable;
                note(QStringLiteral("Item without SKUs whose quantity or price cannot be read, "
                                    "skipped: num_iid ") +
                     numIid);
                continue;
            }
            row.num = *num;
            row.price = *itemPrice;
            // The item's code is also its one "SKU merchant code", as in simple mode.
            row.outerIdSku = row.outerId;
            if (!insert(row) || !refreshConfiguredItem(row, nick))
                return false;
            continue;
        }
        // The item's property aliases are used to name each SKU's colour.
        const QHash<QString, QString> aliases =
            TargetItemReply::aliases(f.value(u"property_alias"));
        bool written = false;
        for (const Fields &sku : item.skus) {
            if (const QString reason =
                    SkuElement::unreadableReason(sku, SkuElement::ItemId::FromItem);
                !reason.isEmpty()) {
                ++m_unreadable;
                note(QStringLiteral("SKU that cannot be read (%1), skipped: num_iid %2")
                         .arg(reason, numIid));
                continue;
            }
            const QString names = sku.value(u"properties_name");
            // Each SKU row starts as a copy of the item row and then takes the SKU-level fields.
            Row skuRow = row;
            skuRow.skuProperties = sku.value(u"properties");
            skuRow.outerIdSku = sku.value(u"outer_id");
            skuRow.colour = TargetItemReply::aliasedColour(names, aliases);
            skuRow.size = TargetItemReply::lastPropertySize(names);
            skuRow.num = *SkuValues::quantity(sku.value(u"quantity"));
            skuRow.price = *SkuValues::price(sku.value(u"price"));
            skuRow.skuId = *SkuValues::id(sku.value(u"sku_id"));
            if (!insert(skuRow))
                return false;
            written = true;
        }
        // The refresh uses the item row, so configured rows get the item's outer_id, title and
        // status with the reply's nick.
        if (written && !refreshConfiguredItem(row, nick))
            return false;
    }
    return true;
}

// Every reply, readable or not, counts in m_replies first, which writeFull()'s first-reply check
// and progressCaption() rely on.
void TargetDownloadJob::writeReply(const QVariant &unit, const QString &replyText)
{
    ++m_replies;
    const bool items = unit.typeId() == QMetaType::QStringList;
    const QStringList askedList = items ? unit.toStringList() : unit.toString().split(u',');
    const QSet<QString> asked(askedList.cbegin(), askedList.cend());
    // Only SKU batches are remembered, in asking order, and only when item-level rows are wanted,
    // for removeUnit() to pick the items that returned no SKU.
    if (!items && m_itemRowsWanted)
        m_askedInOrder.append(askedList);
    // One reply's rows and configured-item refreshes are written together.
    m_db.transaction();
    const bool ok = items                  ? writeItems(replyText, asked)
                    : m_mode == Mode::Full ? writeFull(replyText, asked)
                                           : writeSimple(replyText, asked);
    // A writer's false result or a failed commit counts as a write error and rolls back this reply
    // alone. Later replies still run, but finish() will not swap.
    if (ok && m_db.commit())
        return;
    ++m_writeErrors;
    note(QStringLiteral("The rows of a reply could not be saved: ") + m_db.lastError().text());
    m_db.rollback();
}

void TargetDownloadJob::removeUnit(const QVariant &unit)
{
    if (unit.typeId() == QMetaType::QStringList) {
        // Item batches are removed by value: removeOne drops the first equal entry.
        m_itemBatches.removeOne(unit.toStringList());
        return;
    }
    m_batches.removeOne(unit.toString());
    // Once every SKU batch is in, the items that had no SKU are read as items.
    if (m_batches.isEmpty() && m_itemRowsWanted && !m_itemBatchesQueued && !m_refused) {
        m_itemBatchesQueued = true;
        QStringList without;
        QSet<QString> queued;
        for (const QString &id : std::as_const(m_askedInOrder)) {
            if (!m_answered.contains(id) && !queued.contains(id)) {
                queued.insert(id);
                without.append(id);
            }
        }
        m_itemBatches = ItemLevelRows::batchesOf(without);
    }
}

QString TargetDownloadJob::progressCaption(int percent) const
{
    // Before the first reply the caption names the account and shows 0%.
    if (m_replies == 0)
        return QStringLiteral("店铺:%1\r\n正在下载中...(0%)").arg(m_account);
    return QStringLiteral("正在下载目标店铺宝贝数据...(%1%)").arg(percent);
}

// One transaction: the code overrides on the staged rows, the download time, and the swap.
bool TargetDownloadJob::replaceRows()
{
    m_insert = QSqlQuery(); // no statement of the staging table may outlive it
    // Each step below is short-circuited by ok, so the first failure skips the rest and ends in
    // the rollback at the end.
    if (!m_db.transaction()) {
        note(QStringLiteral("The downloaded rows could not be saved: ") + m_db.lastError().text());
        return false;
    }
    bool ok =
        !m_options.noOuterId || exec(QStringLiteral("update %1 set outer_id=''").arg(kStaging), {});
    QSqlQuery overrides(m_db);
    overrides.setForwardOnly(true);
    ok = ok && overrides.exec(QStringLiteral("select num_iid, outer_id2 from TB_URL where tag=1 "
                                             "and outer_id2<>'' order by Uniqid"));
    while (ok && overrides.next()) {
        QString code = Text::trimmed(overrides.value(1).toString());
        // The text 'null' clears the code instead of setting it. Example: outer_id2 " null " trims
        // to null and stages an empty outer_id for that item.
        if (code == u"null")
            code.clear();
        ok = exec(QStringLiteral("update %1 set outer_id=? where num_iid=?").arg(kStaging),
                  {text(code), overrides.value(0).toString()});
    }
    ParameterStore parameters(m_db);
    // Parameter 2 is seeded with its description when needed and then set to the run's start time.
    ok = ok && parameters.seed(2, m_startTime, QStringLiteral("目标店铺更新时间")) &&
         parameters.write(2, m_startTime);
    QString dropError;
    // Key indexes of TB_Object are dropped before the account's rows are removed and the staged
    // ones inserted.
    if (ok && !AssociationModes::dropKeyIndexes(m_db, QStringLiteral("TB_Object"), &dropError)) {
        note(QStringLiteral("The downloaded rows could not be saved: ") + dropError);
        ok = false;
    }
    // Letter case aside: rows an older download tagged with the seller's own spelling go too.
    QString removeError;
    if (ok && !AccountTags::removeRows(m_db, m_account, &removeError)) {
        note(QStringLiteral("The downloaded rows could not be saved: ") + removeError);
        ok = false;
    }
    QString modeError;
    // The mode of this download is stored for the account in the same transaction as its rows.
    if (ok &&
        !SimpleSkuMode::storeLastDownload(m_db, m_account, m_mode == Mode::Full, &modeError)) {
        note(QStringLiteral("The downloaded rows could not be saved: ") + modeError);
        ok = false;
    }
    // order by rowid copies the rows in the order they were staged.
    ok = ok && exec(QStringLiteral("insert into TB_Object (%1) select %1 from %2 order by rowid")
                        .arg(kColumns, kStaging),
                    {});
    ok = ok && exec(QStringLiteral("drop table temp.") + kStaging, {});
    // A failed commit counts like any failed step and ends in the rollback below.
    if (ok && !m_db.commit()) {
        note(QStringLiteral("The downloaded rows could not be saved: ") + m_db.lastError().text());
        ok = false;
    }
    if (!ok)
        m_db.rollback();
    return ok;
}

// The caption is set even when the swap is skipped. Any broken reply or write error leaves the
// account's old rows in place and m_replaced false.
void TargetDownloadJob::finish(ProgressState &panel)
{
    panel.setCaption(QStringLiteral("下载完毕,正在刷新并保存数据..."));
    if (m_brokenReplies > 0 || m_writeErrors > 0)
        return;
    m_replaced = replaceRows();
}

// Builds the summary for any outcome, releases the prepared statements and drops the staging table
// when it was not swapped in.
void TargetDownloadJob::ended(JobOutcome outcome)
{
    TargetDownloadSummary summary;
    summary.outcome = outcome;
    summary.fullMode = m_mode == Mode::Full;
    summary.replaced = m_replaced;
    summary.refused = m_refused;
    summary.rows = m_rows;
    summary.skippedSkus = m_unreadable;
    m_insert = QSqlQuery();
    m_refresh = QSqlQuery();
    m_clearNullCode = QSqlQuery();
    if (!m_replaced)
        exec(QStringLiteral("drop table if exists temp.") + kStaging, {});

    summary.otherSellerItems = m_otherSellers;
    QString notes;
    if (m_unreadable > 0)
        notes += QStringLiteral("\r\n有 %1 个SKU无法读取,已跳过.").arg(m_unreadable);
    if (!m_otherSellers.isEmpty())
        notes += QStringLiteral("\r\n") + otherSellersMessage();
    // A swap with skipped SKUs or other-seller items shows the completion text as a warning with
    // the notes. Without a swap a cancel gets an information and a completed run a warning, and
    // any other outcome gets no message here.
    if (m_replaced && notes.isEmpty()) {
        m_prompter.information(completionMessage());
    } else if (m_replaced) {
        m_prompter.warning(completionMessage() + notes);
    } else if (outcome == JobOutcome::Cancelled) {
        m_prompter.information(incompleteMessage());
    } else if (outcome == JobOutcome::Completed) { // a reply could not be read or written
        m_prompter.warning(incompleteMessage());
    }
    // A failed or refused run: its one message has been shown.
    if (m_hooks.ended)
        m_hooks.ended(summary);
}
