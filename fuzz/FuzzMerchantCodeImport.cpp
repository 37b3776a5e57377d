// Any file through the reading of a merchant-code file and its import, for both sides.

#include "source/MerchantCodeImport.h"
#include "store/Gbk.h"
#include "ui/ListExport.h"

#include "FuzzSupport.h"

#include <QSqlQuery>

namespace {

// Two configured items a side, so that lines can match.
void addItems(QSqlDatabase db)
{
    QSqlQuery query(db);
    query.exec(QStringLiteral("insert into TB_URL(Tag, uGroup, num_iid, title, outer_id, bCheck) "
                              "values(0, 0, '1', 'a', 'A', 1), (0, 0, '2', 'b', 'B', 1), "
                              "(1, 0, '1', 'c', 'C', 1), (1, 0, '3', 'd', 'D', 1)"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool itemsAdded = (addItems(FuzzSupport::DataFolder::instance().db()), true);
    Q_UNUSED(itemsAdded);
    if (size == 0)
        return 0;
    const int side = data[0] & 1;
    const QByteArray file = FuzzSupport::bytes(data + 1, size - 1);
    MerchantCodeImport import(FuzzSupport::DataFolder::instance().db(), side);
    import.applyRecords(ListExport::readRecords(file));
    import.apply(Gbk::toUnicode(file).split(QLatin1Char('\n')));
    return 0;
}
