#pragma once

#include "sandbox/SandboxCall.h"

// The eleven marketplace methods the program calls, answered from and applied to the sandbox
// state. A refused call changes nothing.
class SandboxMethods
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
        QList<SandboxReplyNode> content;
        ApiError error;
    };

    // The marketplace's limit of SKUs in one batch quantity write.
    static constexpr int kDefaultSkuBatchLimit = 20;

    explicit SandboxMethods(SandboxState &state, int skuBatchLimit = kDefaultSkuBatchLimit);

    Result call(const SandboxCall &call);

private:
    Result skusGet(const SandboxCall &call);
    Result itemList(const SandboxCall &call, const QString &approveStatus);
    Result sellerListGet(const SandboxCall &call);
    Result itemsListGet(const SandboxCall &call);
    Result quantityUpdate(const SandboxCall &call);
    Result skusQuantityUpdate(const SandboxCall &call);
    Result skuUpdate(const SandboxCall &call);
    Result priceUpdate(const SandboxCall &call);
    Result setListing(const SandboxCall &call, bool onSale);

    SandboxItem *ownedItem(const SandboxCall &call, ApiError *error);

    SandboxState &m_state;
    int m_skuBatchLimit;
};
