#pragma once

#include "ui/ListExport.h"

class CliContext;

// The command line's list exports. With no one to ask, the code page layout is written only
// when it keeps every value; otherwise the command fails and asks for --utf8, which writes
// the UTF-8 form with a byte-order mark and quoted fields.
namespace ExportFile {

// Returns a CliExit value; problems are printed on the error stream.
int write(CliContext &context, const QString &path, const ListContent &content, bool utf8);

// The message for a list the code page layout would damage.
QString needsUtf8Text();

} // namespace ExportFile
