#pragma once

class QIcon;
class QPainter;
class QRect;

// The product's banner picture, drawn rather than shipped as an image.
namespace Artwork {

void paintBanner(QPainter &painter, const QRect &area);
// The program's icon: the banner's red and its light circle on a rounded square, with a
// parcel of stock between two arrows that go round. Drawn on `size` × `size` at the painter's
// origin, so it renders sharp at every size and into any paint device (a picture, an SVG).
void paintIcon(QPainter &painter, int size);
// The icon at the sizes a desktop asks for.
QIcon icon();

} // namespace Artwork
