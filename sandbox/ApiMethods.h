#pragma once

#include "sandbox/ApiCall.h"

// The nine marketplace methods the program calls, answered from and applied to the sandbox
// state. A refused call changes nothing.
class ApiMethods
{
public:
    struct Spec
    {
        const char *name;
        bool needsSession;
    };

    // Null for a method the sandbox does not offer (the gateway answers "Invalid method").
    static const Spec *find(const QString &method);

    struct Result
    {
        bool ok = false;
        QList<ReplyNode> content;
        ApiError error;
    };

    explicit ApiMethods(SandboxState &state);

    Result call(const ApiCall &call);

private:
    Result skusGet(const ApiCall &call);
    Result itemList(const ApiCall &call, const QString &approveStatus);
    Result sellerListGet(const ApiCall &call);
    Result quantityUpdate(const ApiCall &call);
    Result skuUpdate(const ApiCall &call);
    Result priceUpdate(const ApiCall &call);
    Result setListing(const ApiCall &call, bool onSale);

    SandboxItem *ownedItem(const ApiCall &call, ApiError *error);

    SandboxState &m_state;
};
