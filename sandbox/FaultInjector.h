#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

enum class SandboxFault {
    Delay,           // answered late but normally
    ConnectionReset, // TCP reset before any answer byte; not executed
    Http502,         // an HTML "502 Bad Gateway" page; not executed
    MalformedXml,    // executed, the reply cut short inside an element
    ErrorReply,      // the marketplace's error reply of a kind; not executed
    Truncated,       // executed, the reply cut at a byte count or a fraction
    Html200,         // an HTML page with status 200; not executed
    EmptyBody,       // status 200 without a body; not executed
    NonXml,          // status 200, a plain text body; not executed
    ForeignItem,     // executed, a SKU of an item that was not asked for added
    DuplicateSku,    // executed, the first SKU sent twice
    CdataSku,        // executed, a CDATA value holding SKU markup in the first SKU
    BadQuantity,     // executed, the first SKU's quantity unreadable
    InvalidUtf8,     // executed, a byte that is not UTF-8 in the first SKU
    Trickle,         // executed, the answer sent one byte at a time
    Redirect,        // a 302 answer to another address; not executed
    ExecuteReset,    // executed, then a TCP reset before any answer byte
    ExecuteError,    // executed, then the marketplace's error reply of a kind
    Sale,            // a sale of "SKU_ID,UNITS" in the shop just before the call is answered
    NoNumIid,        // executed, the first SKU without its num_iid element
    BadSkuId,        // executed, the first SKU's ID not a marketplace ID
    EmptyValue,      // executed, a property value in the first SKU's properties_name emptied
    RenamedSku,      // executed, every sku element under another name (<SKU>)
    StaleReply,      // the reply of the method's previous call; not executed
    Ban,             // a call-limit ban of "SECONDS" from this call on: every API call refused
    PartialReply,    // executed, the reply naming only the first SKU written
    RefuseItem,      // from now on every write to item "NUM_IID" refused (a promotion lock)
    SessionExpiry,   // the session expires after "N" further calls: then every call refused
};

// One planned fault: `count` calls of `method` ("*": every API call) after `skip` calls of it
// were let through.
struct SandboxFaultPlan
{
    SandboxFault fault = SandboxFault::Delay;
    int count = 1;
    QString argument;
    QString method = QStringLiteral("*");
    int skip = 0;

    // "METHOD:KIND[=ARG][:COUNT[:SKIP]]", as `stocksync sandbox --fault` takes it.
    static std::optional<SandboxFaultPlan> parse(const QString &text, QString *error);
    static QStringList kindNames();
};

// Faults planned for the next API calls, in the order they were asked for. A call is matched
// against the first plan for its method; that plan lets its skipped calls through first, then
// covers `count` calls.
class FaultInjector
{
public:
    struct Planned
    {
        SandboxFault fault;
        QString argument;
    };

    void add(SandboxFault fault, int count, const QString &argument);
    void add(const SandboxFaultPlan &plan);
    void clear();
    bool isEmpty() const { return m_plans.isEmpty(); }

    // The fault for the call of `method` now arriving, if any; uses up one call of its plan.
    std::optional<Planned> takeNext(const QString &method);

    // The SKU the foreign-item fault adds: an item not asked for and one of its SKU IDs.
    struct ForeignSku
    {
        QByteArray numIid;
        QByteArray skuId;
    };
    // The faults that change an executed reply's body (the SKU faults do nothing to a reply
    // without SKUs).
    static QByteArray alterBody(const Planned &fault, QByteArray body, const ForeignSku &foreign);

private:
    QList<SandboxFaultPlan> m_plans;
};
