/*
 * Shows a fixed-size frameless splash window, placed through WindowPlacement::centreOnShow, that
 * paints the banner artwork with a white "Loading..." inset 12 pixels from the left and 10 from
 * the bottom.
 */
#include "app/SplashWindow.h"

#include "app/Artwork.h"
#include "ui/WindowPlacement.h"

#include <QPainter>

SplashWindow::SplashWindow(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setFixedSize(469, 309);
    WindowPlacement::centreOnShow(this);
}

void SplashWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Artwork::paintBanner(painter, rect());
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(12, 0, 0, -10), Qt::AlignLeft | Qt::AlignBottom,
                     QStringLiteral("Loading..."));
}
