// Any page through the parsers that find item links in a shop's search pages, in every shop
// type, and any text through the check of a typed shop address.

#include "source/ShopSearchParser.h"

#include "FuzzSupport.h"

namespace {

using namespace ShopSearchParser;

const Hosts &hosts()
{
    static const Hosts shopHosts{QStringLiteral("item.taobao.com"),
                                 QStringLiteral("detail.tmall.com"), QStringLiteral("taobao.com"),
                                 QStringLiteral("tmall.com")};
    return shopHosts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString page = QString::fromUtf8(FuzzSupport::bytes(data, size));
    for (int type = 0; type < kShopTypeCount; ++type) {
        if (shopTypeOf(type) != ShopType::OldLayout) {
            parseCurrentLayout(page, shopTypeOf(type), hosts(), false);
            parseCurrentLayout(page, shopTypeOf(type), hosts(), true);
        }
    }
    const OldLayoutPage old = parseOldLayout(page, hosts());
    old.pageCount();
    old.total();
    if (page.size() < 512) {
        for (int type = 0; type < kShopTypeCount; ++type) {
            const AddressCheck check = checkAddress(page, shopTypeOf(type), hosts());
            if (check.ok()) {
                firstPage(shopTypeOf(type), check.address, page);
                nextPage(shopTypeOf(type), check.address, page, 2);
            }
        }
    }
    return 0;
}
