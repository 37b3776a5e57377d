#pragma once

class QPainter;
class QRect;

// The product's banner picture, drawn rather than shipped as an image.
namespace Artwork {

void paintBanner(QPainter &painter, const QRect &area);

} // namespace Artwork
