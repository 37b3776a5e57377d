#pragma once

#include "ui/ListExport.h"

#include <QList>

class ComparisonModel;

// The comparison list as its export commands hand it on: a header with every column's
// caption, hidden columns included, then the lines as the list shows them.
namespace ComparisonExport {

ListContent content(const ComparisonModel &model, const QList<int> &rows);
ListContent content(const ComparisonModel &model); // every line

// The list's two export commands: prefix "tExport", header, and the messages with ".".
ListExport::Command exportAllCommand();
ListExport::Command exportSelectedCommand();

} // namespace ComparisonExport
