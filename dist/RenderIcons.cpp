// Renders the program's icon for the icon theme at build time: an SVG and PNGs of the usual
// sizes, all drawn by the program's own artwork code.
#include "app/Artwork.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QTextStream>

namespace {

// The 64 by 64 size and view box define the SVG's coordinate space for the 64-unit artwork. end()
// reports whether painting finished, and that is returned as success.
bool writeSvg(const QString &path)
{
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(64, 64));
    svg.setViewBox(QRect(0, 0, 64, 64));
    svg.setTitle(QStringLiteral("stocksync"));
    QPainter painter;
    if (!painter.begin(&svg))
        return false;
    Artwork::paintIcon(painter, 64);
    return painter.end();
}

bool writePng(const QString &path, int size)
{
    // The premultiplied ARGB image is filled transparent first, so any part the artwork leaves
    // unpainted stays clear.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Artwork::paintIcon(painter, size);
    // The painter is ended before save() so the image holds all the drawing.
    painter.end();
    return image.save(path, "PNG");
}

} // namespace

int main(int argc, char *argv[])
{
    // Painting needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // Exactly one folder is accepted. A usage error exits with 2 and a write failure with 1.
    if (arguments.size() != 2) {
        QTextStream(stderr) << "usage: render_icons FOLDER   (writes FOLDER/hicolor/...)\n";
        return 2;
    }
    const QDir theme(arguments.at(1) + QStringLiteral("/hicolor"));
    const QString scalable = QStringLiteral("scalable/apps");
    // Chaining with && stops at the first failure: no later folder is made and no later file is
    // written.
    bool written = theme.mkpath(scalable) &&
                   writeSvg(theme.filePath(scalable + QStringLiteral("/stocksync.svg")));
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        written = written && theme.mkpath(folder) &&
                  writePng(theme.filePath(folder + QStringLiteral("/stocksync.png")), size);
    }
    if (!written) {
        QTextStream(stderr) << "render_icons: cannot write the icons into " << theme.path() << '\n';
        return 1;
    }
    return 0;
}
