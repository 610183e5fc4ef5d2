#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>

class QPainter;
class TETemplateLayer;

// How one layer draws itself in its own coordinates (origin at its frame's top-left, unrotated,
// y downward): the shape's fill, the content of its type, the outline, then what lies on the
// layer (a wrapped caption, a placed photo). Drawing clips to the layer's bounds.
namespace LayerRenderer {

// Draws the layer without changing it: a photo slot is filled with its placeholder colour (clear
// once a photo is placed) whatever its fill colour, and "Text" and "UserDataElement" layers draw
// as TextDrawing::prepareLayerText() works out.
void drawLayer(QPainter& painter, const TETemplateLayer& layer);

// The oval inscribed in the bounds for an "Ellipse" or a circular "ProfilePhoto", else the bounds.
QPainterPath shapePath(const TETemplateLayer& layer);

// The placeholder colour of a photo slot: light grey for 0 and 1, then #A9CF55, #70B7B9,
// #3D4C53 for 2 to 4; other numbers have none (an invalid colour).
QColor photoPlaceholderColor(qint64 index);

// The picture a "ProfilePhoto" layer shows until it has the poster's: a plain silhouette.
QImage dummyProfilePhoto();

// Where an image view of `frame` draws `pictureSize` scaled to fit and centred: x and y rounded to
// whole numbers, width and height rounded up.
QRectF fittedPictureRect(const QRectF& frame, const QSizeF& pictureSize);

} // namespace LayerRenderer
