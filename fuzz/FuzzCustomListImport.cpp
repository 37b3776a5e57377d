// Any file through the reading of a CSV file and its import into the custom price and stock
// lists, in replace and append mode.

#include "target/CustomListImport.h"
#include "ui/ListExport.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    const QList<QStringList> records =
        ListExport::readRecords(FuzzSupport::bytes(data + 1, size - 1));
    CustomListImport::Options options;
    options.append = flags & 1;
    options.hasHeader = flags & 2;
    const auto list = (flags & 4) ? CustomListImport::List::Stock : CustomListImport::List::Price;
    const CustomListImport::Result result = CustomListImport::importRecords(
        FuzzSupport::DataFolder::instance().db(), list, records, options);
    if (!result.ok)
        CustomListImport::failureText(result);
    return 0;
}
