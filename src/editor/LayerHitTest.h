#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

class TETemplateLayer;

// Which layer a click on the page picks, in document coordinates (origin top-left, y downward).
namespace LayerHitTest {

// The rectangle a click is tested against: the layer's frame, or for a turned layer the
// rectangle enclosing it.
QRectF hitFrame(const TETemplateLayer& layer);

// Whether the layer is visible and its hit frame holds the point, left and top edges inside,
// right and bottom edges outside.
bool isHit(const TETemplateLayer& layer, const QPointF& point);

// Whether an "Image" layer's picture has a non-zero alpha where it is drawn under the point:
// the point in the layer's own space (rotation undone) scaled from the frame's size to the
// picture's. Outside the picture, or without a frame, is transparent.
bool isOpaqueAt(const TETemplateLayer& layer, const QPointF& point);

struct Result {
    // Whether any layer's frame held the point.
    bool hitAny = false;
    // The layer picked, or none.
    TETemplateLayer* layer = nullptr;
};

// The click's pick among `layers`: with one hit, that layer; with several, among those not
// showing a transparent pixel of their picture there ("Image" layers with a picture), the one of
// highest order, later in the list on equal order.
Result pick(const QList<TETemplateLayer*>& layers, const QPointF& point);

} // namespace LayerHitTest
