#include "target/ComparisonExport.h"

#include "target/ComparisonModel.h"

using namespace Qt::StringLiterals;

namespace ComparisonExport {

ListContent content(const ComparisonModel &model, const QList<int> &rows)
{
    ListContent content;
    for (int column = 0; column < ComparisonModel::ColumnCount; ++column)
        content.header.append(ComparisonModel::caption(column));
    content.rows.reserve(rows.size());
    for (const int row : rows)
        content.rows.append(model.rowTexts(row));
    return content;
}

ListContent content(const ComparisonModel &model)
{
    QList<int> rows(model.rowCount());
    for (int row = 0; row < model.rowCount(); ++row)
        rows[row] = row;
    return content(model, rows);
}

ListExport::Command exportAllCommand()
{
    return {u"tExport"_s, true, u"完成导出列表数据,请确认."_s, {}};
}

ListExport::Command exportSelectedCommand()
{
    return {u"tExport"_s, true, u"完成选中项另存为,请确认."_s, {}};
}

} // namespace ComparisonExport
