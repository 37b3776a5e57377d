// Any text through the reply flattener and the cutting of its lines into items and SKUs.

#include "api/FlatReply.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    const FlatReply::Result flat = FlatReply::flatten(text);
    const QString joined = FlatReply::joined(flat.lines);
    for (const FlatReply::Item &item : FlatReply::cutItems(joined)) {
        FlatReply::value(item.itemPart, QStringLiteral("num_iid"));
        for (const QString &sku : item.skuParts)
            FlatReply::value(sku, QStringLiteral("quantity"));
    }
    // The raw text is a part of lines too: values are read from whatever the cut gives.
    FlatReply::value(text, QStringLiteral("sku_id"));
    return 0;
}
