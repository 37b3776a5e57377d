#include "source/SkuWriter.h"

#include "api/DebugLog.h"
#include "source/SkuProperties.h"
#include "store/Money.h"
#include "store/TextHelpers.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

// The text of an element in a raw reply piece, its entities resolved.
QString element(const QString &piece, const QString &name)
{
    QString value = Text::between(piece, u'<' + name + u'>', QStringLiteral("</") + name + u'>');
    if (value.contains(u'&')) {
        value.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    }
    return value;
}

struct ConfiguredItem
{
    QString title;
    QString code; // outer_id2 when set, else outer_id
};

bool isWholeNumber(const QString &text)
{
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

bool isDecimal(const QString &text)
{
    bool ok = false;
    text.toDouble(&ok);
    return ok && !text.isEmpty();
}

} // namespace

SkuWriter::SkuWriter(QSqlDatabase db, DebugLog *log)
    : m_db(std::move(db))
    , m_log(log)
{
}

int SkuWriter::write(const QString &replyText, const Options &options)
{
    const bool target = !options.account.isEmpty();
    const QStringList pieces = Text::splitByMarker(replyText, QStringLiteral("</sku>"));

    QSqlQuery lookup(m_db);
    lookup.prepare(QStringLiteral(
        "select title, outer_id, outer_id2 from TB_URL where Tag=? and num_iid=? limit 1"));
    QSqlQuery insert(m_db);
    insert.prepare(
        QStringLiteral("insert into %1 (title,oldcode,sku_properties,%2,outer_id_sku,"
                       "approve_status,outer_id,color,sku,num,price,num_iid,sku_id) "
                       "values(coalesce(?,''),coalesce(?,''),'',coalesce(?,''),coalesce(?,''),"
                       "'onsale',coalesce(?,''),coalesce(?,''),coalesce(?,''),?,?,"
                       "coalesce(?,''),coalesce(?,''))")
            .arg(target ? QStringLiteral("TB_Object") : QStringLiteral("TB_Source"),
                 target ? QStringLiteral("userid") : QStringLiteral("nick")));

    QHash<QString, ConfiguredItem> items;
    int written = 0;
    m_db.transaction();
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        const QString &piece = pieces.at(i);
        const QString numIid = element(piece, QStringLiteral("num_iid"));
        if (numIid.isEmpty())
            continue;

        auto found = items.constFind(numIid);
        if (found == items.constEnd()) {
            ConfiguredItem item;
            lookup.addBindValue(target ? 1 : 0);
            lookup.addBindValue(numIid);
            if (lookup.exec() && lookup.next()) {
                item.title = lookup.value(0).toString();
                const QString override = lookup.value(2).toString();
                item.code = override.isEmpty() ? lookup.value(1).toString() : override;
            }
            lookup.finish();
            found = items.insert(numIid, item);
        }

        const QString quantity = element(piece, QStringLiteral("quantity"));
        const QString price = element(piece, QStringLiteral("price"));
        if (!isWholeNumber(quantity) || !isDecimal(price)) {
            if (m_log) {
                m_log->append(QStringLiteral("SKU without a valid quantity or price; the rest "
                                             "of this reply is not written:\r\n") +
                              piece.trimmed());
            }
            break;
        }
        const SkuColourSize colourSize = SkuProperties::split(
            element(piece, QStringLiteral("properties_name")),
            element(piece, QStringLiteral("property_alias")), options.useAliases);
        const QString title =
            found->title.isEmpty() ? element(piece, QStringLiteral("title")) : found->title;
        const QString code =
            found->code.isEmpty() ? element(piece, QStringLiteral("outer_id")) : found->code;

        insert.addBindValue(title);
        insert.addBindValue(found->code);
        insert.addBindValue(options.account);
        insert.addBindValue(element(piece, QStringLiteral("barcode")));
        insert.addBindValue(code);
        insert.addBindValue(colourSize.colour);
        insert.addBindValue(colourSize.size);
        insert.addBindValue(quantity.toLongLong());
        insert.addBindValue(Money::fromDatabase(price).toDatabase());
        insert.addBindValue(numIid);
        insert.addBindValue(element(piece, QStringLiteral("sku_id")));
        if (!insert.exec()) {
            if (m_log)
                m_log->append(insert.lastError().text() + QStringLiteral("\r\n") +
                              insert.lastQuery());
            break;
        }
        ++written;
    }
    m_db.commit();
    return written;
}
