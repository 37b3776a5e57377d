/*
 * Turns fault specifications into plans, queues them, matches each arriving call against them and
 * rewrites executed reply bodies. kKinds ties each kind name to its SandboxFault and serves both
 * parse and kindNames. takeNext uses up a plan's skipped calls first, then its count. alterBody
 * works on raw bytes by searching for literal tags, mostly inside the first complete <sku>…</sku>,
 * so every search finds the first exact occurrence.
 */
#include "sandbox/FaultInjector.h"

using namespace Qt::StringLiterals;

namespace {

struct KindName
{
    const char *name;
    SandboxFault fault;
};

// Names are matched exactly and case-sensitively. This order is the order kindNames lists them in
// the parse error.
const KindName kKinds[] = {
    {"delay", SandboxFault::Delay},
    {"reset", SandboxFault::ConnectionReset},
    {"http502", SandboxFault::Http502},
    {"malformed", SandboxFault::MalformedXml},
    {"error", SandboxFault::ErrorReply},
    {"truncate", SandboxFault::Truncated},
    {"html200", SandboxFault::Html200},
    {"empty", SandboxFault::EmptyBody},
    {"non-xml", SandboxFault::NonXml},
    {"foreign-item", SandboxFault::ForeignItem},
    {"duplicate-sku", SandboxFault::DuplicateSku},
    {"cdata-sku", SandboxFault::CdataSku},
    {"bad-quantity", SandboxFault::BadQuantity},
    {"invalid-utf8", SandboxFault::InvalidUtf8},
    {"trickle", SandboxFault::Trickle},
    {"redirect", SandboxFault::Redirect},
    {"executereset", SandboxFault::ExecuteReset},
    {"execute-error", SandboxFault::ExecuteError},
    {"sale", SandboxFault::Sale},
    {"no-num-iid", SandboxFault::NoNumIid},
    {"bad-sku-id", SandboxFault::BadSkuId},
    {"empty-value", SandboxFault::EmptyValue},
    {"renamed-sku", SandboxFault::RenamedSku},
    {"stale-reply", SandboxFault::StaleReply},
    {"ban", SandboxFault::Ban},
    {"partial-reply", SandboxFault::PartialReply},
    {"refuse-item", SandboxFault::RefuseItem},
    {"session-expiry", SandboxFault::SessionExpiry},
};

// Text that is not an int, or is below the minimum, gives nullopt. For example, wholeNumber("0",
// 1) rejects the zero.
std::optional<int> wholeNumber(const QString &text, int minimum)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < minimum)
        return std::nullopt;
    return value;
}

// Byte range of the first <name>…</name> of `body` from `from`: the value's start and end.
bool findValue(const QByteArray &body, const QByteArray &name, qsizetype from, qsizetype *start,
               qsizetype *end)
{
    // Only an opening tag without attributes matches. The end is the first closing tag after the
    // start, so a nested element of the same name would end the value early. For example,
    // "<a><b>7</b></a>" with name "b" gives start 6 and end 7.
    const QByteArray open = '<' + name + '>';
    const qsizetype at = body.indexOf(open, from);
    if (at < 0)
        return false;
    *start = at + open.size();
    *end = body.indexOf("</" + name + '>', *start);
    // When the opening tag is found but not its close, this returns false, although *start was
    // already set.
    return *end >= 0;
}

QByteArray withValue(QByteArray element, const QByteArray &name, const QByteArray &value)
{
    qsizetype start = 0;
    qsizetype end = 0;
    // Only the first occurrence is replaced; an element without the name comes back unchanged.
    if (findValue(element, name, 0, &start, &end))
        element.replace(start, end - start, value);
    return element;
}

} // namespace

std::optional<SandboxFaultPlan> SandboxFaultPlan::parse(const QString &text, QString *error)
{
    // Splitting on ':' means neither METHOD nor ARG can contain a colon. For example,
    // "m:truncate=0.5:2:1" gives method m, argument 0.5, count 2 and skip 1.
    const QStringList parts = text.split(u':');
    if (parts.size() < 2 || parts.size() > 4 || parts.at(0).isEmpty()) {
        *error = u"a fault is METHOD:KIND[=ARG][:COUNT[:SKIP]], not "_s + text;
        return std::nullopt;
    }
    SandboxFaultPlan plan;
    plan.method = parts.at(0);
    // The kind is the text before the first '='. The argument is everything after that '=', so it
    // may itself contain '='.
    const QString kind = parts.at(1).section(u'=', 0, 0);
    plan.argument = parts.at(1).section(u'=', 1);
    bool known = false;
    for (const KindName &entry : kKinds) {
        if (kind == QLatin1StringView(entry.name)) {
            plan.fault = entry.fault;
            known = true;
        }
    }
    if (!known) {
        *error = u"unknown fault kind '%1' (one of %2)"_s.arg(kind, kindNames().join(u", "_s));
        return std::nullopt;
    }
    // When COUNT or SKIP is omitted, the struct defaults apply: count 1 and skip 0.
    if (parts.size() > 2) {
        const std::optional<int> count = wholeNumber(parts.at(2), 1);
        if (!count) {
            *error = u"the fault count must be a number from 1: "_s + parts.at(2);
            return std::nullopt;
        }
        plan.count = *count;
    }
    if (parts.size() > 3) {
        const std::optional<int> skip = wholeNumber(parts.at(3), 0);
        if (!skip) {
            *error = u"the calls to let through must be a number from 0: "_s + parts.at(3);
            return std::nullopt;
        }
        plan.skip = *skip;
    }
    return plan;
}

QStringList SandboxFaultPlan::kindNames()
{
    QStringList names;
    for (const KindName &entry : kKinds)
        names.append(QString::fromLatin1(entry.name));
    return names;
}

void FaultInjector::add(SandboxFault fault, int count, const QString &argument)
{
    SandboxFaultPlan plan;
    plan.fault = fault;
    plan.count = count;
    plan.argument = argument;
    add(plan);
}

void FaultInjector::add(const SandboxFaultPlan &plan)
{
    // A plan with a count of 0 or less is dropped without notice. The three-argument add always
    // plans for method "*" with no skip.
    if (plan.count > 0)
        m_plans.append(plan);
}

void FaultInjector::clear()
{
    m_plans.clear();
}

std::optional<FaultInjector::Planned> FaultInjector::takeNext(const QString &method)
{
    // Only the first plan matching the method (or "*") is consulted. While it is skipping, the
    // call passes without a fault, and later plans are not tried. For example, count 2 with skip 1
    // lets call 1 through, faults calls 2 and 3, and then removes the plan.
    for (qsizetype i = 0; i < m_plans.size(); ++i) {
        SandboxFaultPlan &plan = m_plans[i];
        if (plan.method != u"*" && plan.method != method)
            continue;
        if (plan.skip > 0) {
            --plan.skip;
            return std::nullopt;
        }
        const Planned planned{plan.fault, plan.argument};
        if (--plan.count <= 0)
            m_plans.removeAt(i);
        return planned;
    }
    return std::nullopt;
}

QByteArray FaultInjector::alterBody(const Planned &fault, QByteArray body,
                                    const ForeignSku &foreign)
{
    // The first SKU runs from the first "<sku>" to the end of its "</sku>" (6 bytes). Without a
    // complete one, sku is empty and skuEnd is -1.
    const qsizetype skuStart = body.indexOf("<sku>");
    const qsizetype skuClose = skuStart < 0 ? -1 : body.indexOf("</sku>", skuStart);
    const qsizetype skuEnd = skuClose < 0 ? -1 : skuClose + 6;
    const QByteArray sku = skuEnd < 0 ? QByteArray() : body.mid(skuStart, skuEnd - skuStart);

    switch (fault.fault) {
    case SandboxFault::MalformedXml:
        // Cut inside an element: the document never closes.
        body.truncate(qMax<qsizetype>(body.size() * 2 / 3, 45));
        body += "<item><num_iid>";
        return body;
    case SandboxFault::Truncated: {
        // "N" bytes, or a fraction such as "0.5" (the default).
        const QString at = fault.argument.isEmpty() ? u"0.5"_s : fault.argument;
        // An argument containing '.' is a fraction of the body size; anything else is a byte
        // count. The count is clamped to the body, so "0.5" of 300 keeps 150, a negative or
        // unreadable count empties the body, and an oversized one keeps it whole.
        const qsizetype keep =
            at.contains(u'.') ? qsizetype(body.size() * at.toDouble()) : qsizetype(at.toLongLong());
        body.truncate(qBound<qsizetype>(0, keep, body.size()));
        return body;
    }
    case SandboxFault::DuplicateSku:
        // A copy of the first SKU goes in right after it.
        if (!sku.isEmpty())
            body.insert(skuEnd, sku);
        return body;
    case SandboxFault::ForeignItem: {
        // A list of items: another item after the first, whole, with its SKUs.
        const qsizetype itemStart = body.indexOf("<item>");
        const qsizetype itemClose = itemStart < 0 ? -1 : body.indexOf("</item>", itemStart);
        if (itemClose >= 0) {
            const qsizetype itemEnd = itemClose + 7;
            const QByteArray item = body.mid(itemStart, itemEnd - itemStart);
            body.insert(itemEnd, withValue(withValue(item, "num_iid", foreign.numIid), "sku_id",
                                           foreign.skuId));
            return body;
        }
        if (!sku.isEmpty()) {
            body.insert(skuEnd, withValue(withValue(sku, "num_iid", foreign.numIid), "sku_id",
                                          foreign.skuId));
        }
        return body;
    }
    case SandboxFault::NoNumIid: {
        qsizetype start = 0;
        qsizetype end = 0;
        // This removes the whole element: 9 is the length of "<num_iid>" and 10 of "</num_iid>".
        // It acts only when the first num_iid after the SKU start ends inside that SKU.
        if (!sku.isEmpty() && findValue(body, "num_iid", skuStart, &start, &end) && end < skuEnd)
            body.remove(start - 9, end + 10 - (start - 9));
        return body;
    }
    case SandboxFault::BadSkuId: {
        qsizetype start = 0;
        qsizetype end = 0;
        if (sku.isEmpty() || !findValue(body, "sku_id", skuStart, &start, &end))
            return body;
        // By default the ID itself, run on to 5,000 digits.
        QByteArray id = fault.argument.toUtf8();
        // By default the existing ID is padded on the right with '7' up to 5,000 bytes, so "123"
        // gains 4,997 sevens. An ID already that long is left as it is.
        if (fault.argument.isEmpty())
            id = body.mid(start, end - start).leftJustified(5000, '7');
        body.replace(start, end - start, id);
        return body;
    }
    case SandboxFault::EmptyValue: {
        // The value of property NAME ("pid:vid:NAME:value") in the first SKU that has it before
        // another property, as when an entity the reader does not expand stood there.
        const QByteArray name =
            (fault.argument.isEmpty() ? u"颜色分类"_s : fault.argument).toUtf8() + ':';
        qsizetype from = skuStart;
        qsizetype start = 0;
        qsizetype end = 0;
        // Each properties_name from the first SKU on is tried in turn. A value is emptied only
        // when both "NAME:" and the following ';' lie inside that element, so
        // "1:2:NAME:red;3:4:x:L" becomes "1:2:NAME:;3:4:x:L". A value that ends the element
        // without a ';' moves the search on to the next element.
        while (from >= 0 && findValue(body, "properties_name", from, &start, &end)) {
            const qsizetype at = body.indexOf(name, start);
            const qsizetype valueStart = at + name.size();
            const qsizetype valueEnd = at < 0 ? -1 : body.indexOf(';', valueStart);
            if (at >= 0 && valueEnd >= 0 && valueEnd < end) {
                body.remove(valueStart, valueEnd - valueStart);
                return body;
            }
            from = end;
        }
        return body;
    }
    case SandboxFault::PartialReply: {
        // Every SKU after the first left out, as a reply that lost some of them.
        if (skuEnd < 0)
            return body;
        // Every later complete <sku> element in the body is removed, whatever item it belongs to.
        // The search resumes at the same position because the removal shifts the bytes. An
        // unclosed <sku> stops the loop.
        qsizetype next = body.indexOf("<sku>", skuEnd);
        while (next >= 0) {
            const qsizetype close = body.indexOf("</sku>", next);
            if (close < 0)
                break;
            body.remove(next, close + 6 - next);
            next = body.indexOf("<sku>", next);
        }
        return body;
    }
    case SandboxFault::RenamedSku: {
        const QByteArray name =
            fault.argument.isEmpty() ? QByteArray("SKU") : fault.argument.toUtf8();
        // Every sku tag in the whole body is renamed, not just the first SKU's. The argument is
        // used as the tag name without any check.
        body.replace("<sku>", '<' + name + '>');
        body.replace("</sku>", "</" + name + '>');
        return body;
    }
    case SandboxFault::CdataSku: {
        // Markup that a reader cutting raw text at "</sku>" would take for a SKU of the same
        // item; ended by ";" so that the value's own properties still read the same.
        qsizetype start = 0;
        qsizetype end = 0;
        if (sku.isEmpty() || !findValue(body, "properties_name", skuStart, &start, &end))
            return body;
        qsizetype idStart = 0;
        qsizetype idEnd = 0;
        // If the first SKU has no num_iid, the injected SKU carries an empty one.
        const QByteArray numIid = findValue(sku, "num_iid", 0, &idStart, &idEnd)
                                      ? sku.mid(idStart, idEnd - idStart)
                                      : QByteArray();
        // The CDATA goes in at the start of the first properties_name value, before its existing
        // text.
        body.insert(start, "<![CDATA[</sku><sku><num_iid>" + numIid +
                               "</num_iid><sku_id>1</sku_id><quantity>1</quantity>"
                               "<price>0.01</price></sku><sku>;]]>");
        return body;
    }
    case SandboxFault::BadQuantity: {
        qsizetype start = 0;
        qsizetype end = 0;
        // Without an argument, the quantity becomes "abc".
        if (!sku.isEmpty() && findValue(body, "quantity", skuStart, &start, &end))
            body.replace(start, end - start,
                         fault.argument.isEmpty() ? QByteArray("abc") : fault.argument.toUtf8());
        return body;
    }
    case SandboxFault::InvalidUtf8: {
        qsizetype start = 0;
        qsizetype end = 0;
        // The 0xff byte, which is never valid on its own in UTF-8, goes at the start of the first
        // properties_name value. If there is none, it goes at the start of the quantity.
        if (!sku.isEmpty() && (findValue(body, "properties_name", skuStart, &start, &end) ||
                               findValue(body, "quantity", skuStart, &start, &end)))
            body.insert(start, '\xff');
        return body;
    }
    // All other kinds leave the body unchanged here.
    default:
        return body;
    }
}
