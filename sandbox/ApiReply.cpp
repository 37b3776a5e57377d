/*
 * Builds reply trees from the SandboxReplyNode factories and writes them as XML or as compact
 * JSON. success wraps the content in an object named after the method and appends request_id.
 * error builds error_response from an ApiError. Both go through write, which adds the XML
 * declaration and the host comment in XML only. An empty list vanishes from both forms.
 */
#include "sandbox/ApiReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

SandboxReplyNode SandboxReplyNode::text(const QString &name, const QString &value)
{
    return {name, Kind::Text, value, {}};
}

SandboxReplyNode SandboxReplyNode::number(const QString &name, qint64 value)
{
    // The number is kept as decimal text; toJson reads it back with toLongLong.
    return {name, Kind::Number, QString::number(value), {}};
}

SandboxReplyNode SandboxReplyNode::object(const QString &name,
                                          const QList<SandboxReplyNode> &fields)
{
    return {name, Kind::Object, {}, fields};
}

SandboxReplyNode SandboxReplyNode::list(const QString &name, const QList<SandboxReplyNode> &entries)
{
    return {name, Kind::List, {}, entries};
}

namespace {

const QByteArray kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";

// Only &, < and > are escaped. Quotes stay as they are, since writeXml never writes attributes.
QString escapeXml(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += u"&amp;"_s;
        else if (c == u'<')
            out += u"&lt;"_s;
        else if (c == u'>')
            out += u"&gt;"_s;
        else
            out += c;
    }
    return out;
}

// An empty list writes nothing at all, not even an empty element. Values are escaped, but element
// names are written as given.
void writeXml(const SandboxReplyNode &node, QString *out)
{
    if (node.kind == SandboxReplyNode::Kind::List && node.children.isEmpty())
        return;
    *out += u'<' + node.name + u'>';
    // Leaf nodes write only their value, and Object and List nodes write only their children. A
    // list therefore shows up as its entries repeated inside the list's element.
    if (node.kind == SandboxReplyNode::Kind::Text || node.kind == SandboxReplyNode::Kind::Number) {
        *out += escapeXml(node.value);
    } else {
        for (const SandboxReplyNode &child : node.children)
            writeXml(child, out);
    }
    *out += u"</"_s + node.name + u'>';
}

QJsonValue toJson(const SandboxReplyNode &node)
{
    switch (node.kind) {
    case SandboxReplyNode::Kind::Text:
        return node.value;
    case SandboxReplyNode::Kind::Number:
        // A Number goes out as a JSON number, not a string.
        return double(node.value.toLongLong());
    case SandboxReplyNode::Kind::Object: {
        QJsonObject object;
        for (const SandboxReplyNode &child : node.children) {
            // Empty lists are skipped here to match writeXml, which writes nothing for them.
            if (child.kind != SandboxReplyNode::Kind::List || !child.children.isEmpty())
                object.insert(child.name, toJson(child));
        }
        return object;
    }
    case SandboxReplyNode::Kind::List: {
        QJsonArray entries;
        for (const SandboxReplyNode &child : node.children)
            entries.append(toJson(child));
        // A list becomes an object holding one array under the entries' name. For example, a list
        // "skus" of "sku" entries is placed by its parent as "skus":{"sku":[...]}.
        const QString entryName = node.children.isEmpty() ? QString() : node.children.first().name;
        return QJsonObject{{entryName, entries}};
    }
    }
    // Reached only for a Kind value outside the enumerators, and gives a null JSON value.
    return {};
}

// The marketplace ends every XML reply with a comment naming the serving host.
QByteArray hostComment()
{
    return "<!--top127000000001.sandbox-->";
}

QByteArray write(const SandboxReplyNode &root, ReplyFormat format)
{
    if (format == ReplyFormat::Json) {
        // JSON puts the root's converted value under the root's own name, while XML uses the root
        // element itself.
        const QJsonObject document{{root.name, toJson(root)}};
        return QJsonDocument(document).toJson(QJsonDocument::Compact);
    }
    QString xml;
    writeXml(root, &xml);
    // The declaration runs straight into the root element, and the host comment follows the
    // closing tag, with no newlines.
    return kXmlDeclaration + xml.toUtf8() + hostComment();
}

} // namespace

namespace SandboxReplyWriter {

QString responseName(const QString &method)
{
    QString name = method;
    // Only a leading "taobao." is removed, so "x.y" becomes "x_y_response".
    if (name.startsWith(u"taobao."))
        name.remove(0, 7);
    name.replace(u'.', u'_');
    return name + u"_response"_s;
}

QString newRequestId()
{
    // Each ID is 13 characters drawn from digits and lowercase letters by the global generator.
    // Nothing checks that an ID is unique.
    static const QString alphabet = u"0123456789abcdefghijklmnopqrstuvwxyz"_s;
    QString id;
    for (int i = 0; i < 13; ++i)
        id += alphabet.at(QRandomGenerator::global()->bounded(int(alphabet.size())));
    return id;
}

QByteArray success(const QString &method, const QList<SandboxReplyNode> &content,
                   ReplyFormat format, const QString &requestId)
{
    QList<SandboxReplyNode> fields = content;
    // request_id always comes after every content field.
    fields.append(SandboxReplyNode::text(u"request_id"_s, requestId));
    return write(SandboxReplyNode::object(responseName(method), fields), format);
}

QByteArray error(const ApiError &error, ReplyFormat format, const QString &requestId)
{
    // code and msg are always written. sub_code and sub_msg appear only when they are non-empty.
    QList<SandboxReplyNode> fields{SandboxReplyNode::number(u"code"_s, error.code),
                                   SandboxReplyNode::text(u"msg"_s, error.msg)};
    if (!error.subCode.isEmpty())
        fields.append(SandboxReplyNode::text(u"sub_code"_s, error.subCode));
    if (!error.subMsg.isEmpty())
        fields.append(SandboxReplyNode::text(u"sub_msg"_s, error.subMsg));
    fields.append(SandboxReplyNode::text(u"request_id"_s, requestId));
    return write(SandboxReplyNode::object(u"error_response"_s, fields), format);
}

QByteArray contentType(ReplyFormat format)
{
    return format == ReplyFormat::Json ? "application/json;charset=UTF-8"
                                       : "text/xml;charset=UTF-8";
}

} // namespace SandboxReplyWriter
