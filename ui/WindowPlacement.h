#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

// Where a dialog or tool window opens. Every showing places the window once it has the size its
// layout gives it: wholly inside the available area of the screen it opens on, shrunk when it
// may shrink, and with its content in a scroll area (the bottom row of buttons kept outside)
// when even its smallest size is taller or wider than that area.
namespace WindowPlacement {

// Where the window's frame would like its top-left corner, given the screen's available area
// and the size of the frame; the placement then keeps the frame inside the area.
using Proposal = std::function<QPoint(const QRect &area, QSize frame)>;

// Centred over the window of `window`'s parent, or over the screen when it has none (or the
// parent is not shown). The placement lives as long as `window`.
void centreOnShow(QWidget *window);

// Opens where `proposal` says, for windows placed beside something rather than centred.
void placeOnShow(QWidget *window, Proposal proposal);

// The frame moved, never resized, so that it lies inside `area`; a frame larger than the area
// keeps its top-left corner in the area.
QRect keptInside(QRect frame, const QRect &area);

} // namespace WindowPlacement
