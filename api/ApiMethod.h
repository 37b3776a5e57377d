#pragma once

#include <QList>
#include <QString>

// The marketplace methods this program calls, with what each one always sends.
enum class ApiMethod {
    ItemSkusGet,
    ItemsOnsaleGet,
    ItemsInventoryGet,
    ItemsSellerListGet,
    ItemQuantityUpdate,
    ItemSkuUpdate,
    ItemPriceUpdate,
    ItemUpdateListing,
    ItemUpdateDelisting,
    SkusQuantityUpdate, // several SKUs of one item in one write
    ItemsListGet,       // items by ID without their SKUs
};

// Reads send `session` only when the user is logged in, so they also work before a login;
// writes always send it, empty when there is none, and the gateway refuses them.
enum class SessionRule { WhenSet, Always };

struct ApiParameter
{
    QString name;
    QString value;

    friend bool operator==(const ApiParameter &, const ApiParameter &) = default;
};
using ApiParameters = QList<ApiParameter>;

// One call as a job asks for it: the method and the method's own parameters. The common
// parameters, `fields` and the signature are added by the request builder.
struct ApiCall
{
    ApiMethod method = ApiMethod::ItemSkusGet;
    ApiParameters parameters;
};

namespace ApiMethods {

// "taobao.item.skus.get" and so on.
QString name(ApiMethod method);
// The `fields` value the method is called with; empty for the writes, which send none.
QString fields(ApiMethod method);
SessionRule sessionRule(ApiMethod method);
// The document element of a good reply: "item_skus_get_response" for "taobao.item.skus.get".
QString responseElement(ApiMethod method);

} // namespace ApiMethods
