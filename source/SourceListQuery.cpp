#include "source/SourceListQuery.h"

#include "store/AssociationModes.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace SourceListQuery {

namespace {

struct FieldInfo
{
    const char *caption;
    const char *column;
    const char *otherColumn; // a second column the entry also matches, or null
};

// The "SKU商家编码" entry has always matched SKU IDs; it matches the SKU merchant codes too,
// which its caption promises.
const FieldInfo kFields[int(SearchField::Count)] = {
    {"宝贝名称", "title", nullptr},
    {"主商家编码", "outer_id", nullptr},
    {"颜色", "color", nullptr},
    {"SKU(尺码)", "sku", nullptr},
    {"SKU商家编码", "sku_id", "outer_id_sku"},
    {"商品数字ID", "num_iid", nullptr},
    {"货号", "oldcode", nullptr},
};

// The columns of the contains-search, in the order they are tried. The SKU merchant code
// (outer_id_sku) is not among them.
const char *const kContainsColumns[] = {"title",   "outer_id", "color", "sku",
                                        "num_iid", "oldcode",  "sku_id"};

void appendConditions(const Criteria &criteria, Statement &statement)
{
    QString &sql = statement.sql;
    switch (criteria.filter) {
    case Filter::All:
        break;
    case Filter::WithCode:
        sql += u"\nand outer_id<>''"_s;
        break;
    case Filter::WithoutCode:
        sql += u"\nand outer_id=''"_s;
        break;
    case Filter::MissingInTarget: {
        // The key is one of our own fixed texts, never user input; it compares codes the way
        // the pairing does (no letter case, no trailing spaces).
        const QString e = AssociationModes::key(criteria.associationMode);
        sql += u"\nand "_s + e + u" not in (select "_s + e + u" from TB_Object)"_s;
        break;
    }
    }

    if (criteria.fieldSearch) {
        const int index = int(criteria.field);
        const FieldInfo &field = kFields[index >= 0 && index < int(SearchField::Count) ? index : 0];
        // An empty keyword binds as NULL: compare with '' instead, so the field search still
        // means "the field equals the keyword".
        sql += u"\n and ("_s + QLatin1String(field.column) + u" like coalesce(?,'')"_s;
        statement.values.append(criteria.keyword);
        if (field.otherColumn) {
            sql += u" or "_s + QLatin1String(field.otherColumn) + u" like coalesce(?,'')"_s;
            statement.values.append(criteria.keyword);
        }
        sql += u')';
    } else if (!criteria.keyword.isEmpty()) {
        const QString pattern = u'%' + criteria.keyword + u'%';
        QStringList parts;
        for (const char *column : kContainsColumns) {
            parts.append(u'(' + QLatin1String(column) + u" like ?)"_s);
            statement.values.append(pattern);
        }
        sql += u"\n and ("_s + parts.join(u" or "_s) + u')';
    }
}

} // namespace

QString searchFieldCaption(SearchField field)
{
    const int index = int(field);
    if (index < 0 || index >= int(SearchField::Count))
        return {};
    return QString::fromUtf8(kFields[index].caption);
}

bool Statement::run(QSqlQuery &query, QString *error) const
{
    if (!query.prepare(sql)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    return true;
}

Statement select(const Criteria &criteria)
{
    Statement statement;
    statement.sql = u"select Uniqid,bCheck,title,outer_id,color,sku,num,price,outer_id_sku,"
                    "num_iid,sku_id,approve_status,nick,sku_properties,oldcode,is_fenxiao\n"
                    "from TB_Source where 1=1"_s;
    appendConditions(criteria, statement);
    statement.sql += u"\norder by outer_id,color,sku"_s;
    return statement;
}

Statement count(const Criteria &criteria)
{
    Statement statement;
    statement.sql = u"select count(*) from TB_Source where 1=1"_s;
    appendConditions(criteria, statement);
    return statement;
}

} // namespace SourceListQuery
