// Any reply through the SKU writer of a download run, into the source rows or an account's
// target rows; the run is then either put in place or dropped.

#include "source/SkuWriter.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    const QString reply = QString::fromUtf8(FuzzSupport::bytes(data + 1, size - 1));
    const auto destination = (flags & 1)
                                 ? SkuWriter::Destination::accountRows(QStringLiteral("a'b"))
                                 : SkuWriter::Destination::sourceRows();
    SkuWriter writer(FuzzSupport::DataFolder::instance().db(), nullptr, destination);
    if (!writer.begin())
        qFatal("fuzz: the SKU writer cannot begin a run");
    const QStringList asked{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    writer.write(reply, asked, flags & 2);
    // The same reply again: every SKU ID is already written.
    writer.write(reply, asked, flags & 2);
    writer.itemsWithoutSkus();
    if (flags & 4) {
        if (!writer.replace({}))
            qFatal("fuzz: the SKU writer cannot put a run in place");
    } else {
        writer.discard();
    }
    return 0;
}
