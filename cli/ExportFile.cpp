/*
 * Turns a list's content into bytes, either UTF-8 with quoting or the code page layout, which is
 * used only when it loses nothing, and writes them to the given path.
 */
#include "cli/ExportFile.h"

#include "cli/CliContext.h"
#include "cli/TerminalText.h"

using namespace Qt::StringLiterals;

namespace ExportFile {

QString needsUtf8Text()
{
    return u"Some values hold \",\", a line break or a character that GBK (code page 936) "
           "cannot hold; the usual layout would shift or lose them. Nothing was written: use "
           "--utf8 to write UTF-8 with a byte-order mark and quoted fields."_s;
}

int write(CliContext &context, const QString &path, const ListContent &content, bool utf8)
{
    QByteArray bytes;
    if (utf8) {
        bytes = ListExport::bytes(content, true, ListExport::Form::Utf8);
    } else {
        bool loses = false;
        // codePageBytes sets `loses` when some value would not survive the code page layout. In
        // that case nothing is written and the command fails with the hint to use --utf8.
        bytes = ListExport::codePageBytes(content, true, &loses);
        if (loses) {
            context.err() << needsUtf8Text() << Qt::endl;
            return CliFailed;
        }
    }
    QString error;
    // A failed write is reported with the path in front of the error.
    if (!ListExport::writeFile(path, bytes, &error)) {
        context.err() << TerminalText::lines(path + u": "_s + error) << Qt::endl;
        return CliFailed;
    }
    return CliOk;
}

} // namespace ExportFile
