#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// An API reply turned into lines: "<name>=text" per element, a separator line for every
// "item" and "sku" element, nothing for the containers "items_list_get_response", "items",
// "list" and "skus". Jobs cut the lines into items and SKUs and read values from them.
namespace FlatReply {

// "item" and "sku" followed by 54 hyphens.
QString itemSeparator();
QString skuSeparator();

struct Result
{
    QStringList lines;
    // Empty when the text parsed; otherwise "line L, column C: reason". The lines read
    // before the error are kept; the text that was being read when it struck is not.
    QString error;

    bool hasError() const { return !error.isEmpty(); }
};

// Depth first, in document order, the document element included. An element's text is its
// own character data with entities resolved (whitespace between child elements is layout,
// not text); an element holding text and children writes the text in its own line, before
// its children's lines.
Result flatten(const QString &replyText);

// Every line followed by CR LF, so "to the next carriage return" also ends the last value.
QString joined(const QStringList &lines);

struct Item
{
    QString itemPart;     // the item's lines before its first SKU
    QStringList skuParts; // one per SKU, in order
};

// The joined lines cut at the item separators (the text before the first item is dropped)
// and each item at its SKU separators.
QList<Item> cutItems(const QString &joinedLines);

// The value of "<name>=" in a part of joined lines, up to the next carriage return.
QString value(const QString &part, const QString &name);

} // namespace FlatReply
