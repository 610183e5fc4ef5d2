/*
 * Chooses the layer a click selects. isHit tests visibility against the frame, or against the
 * enclosing rectangle when the layer is turned. isOpaqueAt samples an image layer's picture, and
 * pick uses those pixels only to decide among several hits.
 */
#include "editor/LayerHitTest.h"

#include "editor/TransformMath.h"
#include "templates/TETemplateLayer.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <vector>

namespace LayerHitTest {

QRectF hitFrame(const TETemplateLayer& layer) {
    const QRectF frame = layer.frame();
    // Any multiple of 360, including 0 and -360, keeps the frame as it is; other angles map the
    // unturned rectangle through the layer's transform and take its bounds.
    if (layer.rotation() % 360 == 0) {
        return frame;
    }
    return layer.layerToDocumentTransform().mapRect(QRectF(QPointF(0.0, 0.0), frame.size()));
}

bool isHit(const TETemplateLayer& layer, const QPointF& point) {
    return !layer.isHidden() && TransformMath::pointInRect(point, hitFrame(layer));
}

bool isOpaqueAt(const TETemplateLayer& layer, const QPointF& point) {
    const QImage& picture = layer.cachedImage();
    const QSizeF size = layer.frame().size();
    if (picture.isNull() || size.width() <= 0.0 || size.height() <= 0.0) {
        return false;
    }
    bool invertible = false;
    const QPointF local = layer.layerToDocumentTransform().inverted(&invertible).map(point);
    // A transform that cannot be inverted counts as transparent.
    if (!invertible) {
        return false;
    }
    // Scales from frame to picture: a 200-wide frame over a 400-pixel picture maps local x 50.5 to
    // column 101.
    const double column = std::floor(local.x() * picture.width() / size.width());
    const double row = std::floor(local.y() * picture.height() / size.height());
    if (column < 0.0 || row < 0.0 || column >= picture.width() || row >= picture.height()) {
        return false;
    }
    return qAlpha(picture.pixel(static_cast<int>(column), static_cast<int>(row))) != 0;
}

Result pick(const QList<TETemplateLayer*>& layers, const QPointF& point) {
    std::vector<TETemplateLayer*> hits;
    for (TETemplateLayer* layer : layers) {
        if (isHit(*layer, point)) {
            hits.push_back(layer);
        }
    }
    if (hits.empty()) {
        return {};
    }
    if (hits.size() == 1) {
        return {true, hits.front()};
    }
    std::vector<TETemplateLayer*> candidates;
    for (TETemplateLayer* layer : hits) {
        if (layer->cachedImage().isNull() || layer->type() != TELayerType::Image ||
            isOpaqueAt(*layer, point)) {
            candidates.push_back(layer);
        }
    }
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const TETemplateLayer* a, const TETemplateLayer* b) { return a->order() < b->order(); });
    // When every hit showed a transparent pixel, hitAny stays true with no layer.
    return {true, candidates.empty() ? nullptr : candidates.back()};
}

} // namespace LayerHitTest
