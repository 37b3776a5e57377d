#pragma once

#include "sandbox/ApiError.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The content of a successful API reply as a small tree, written either as the marketplace's
// XML or as its JSON form.
struct SandboxReplyNode
{
    enum class Kind { Text, Number, Object, List };

    QString name;
    Kind kind = Kind::Text;
    QString value;                    // Text and Number
    QList<SandboxReplyNode> children; // Object: its fields; List: its entries (each named alike)

    static SandboxReplyNode text(const QString &name, const QString &value);
    static SandboxReplyNode number(const QString &name, qint64 value);
    static SandboxReplyNode object(const QString &name, const QList<SandboxReplyNode> &fields);
    // XML <items><item/>...</items>, JSON "items":{"item":[...]}. An empty list is left out,
    // as the marketplace leaves it out.
    static SandboxReplyNode list(const QString &name, const QList<SandboxReplyNode> &entries);
};

enum class ReplyFormat { Xml, Json };

namespace SandboxReplyWriter {

// "taobao.item.skus.get" -> "item_skus_get_response".
QString responseName(const QString &method);
QString newRequestId();

// XML: declaration, <name_response> with the content, the trailing request_id and the
// comment after the document element. JSON: {"name_response":{...,"request_id":"..."}}.
QByteArray success(const QString &method, const QList<SandboxReplyNode> &content,
                   ReplyFormat format, const QString &requestId);
QByteArray error(const ApiError &error, ReplyFormat format, const QString &requestId);

QByteArray contentType(ReplyFormat format);

} // namespace SandboxReplyWriter
