/*
 * Turns pointer gestures, arrow keys and typed values into new frames for the attached template
 * layer. TransformMath does the arithmetic, and applyLayerFrame writes each result back to the
 * layer. setFrame is the one place frame_ changes, and every call also refreshes the rotation and
 * emits needsDisplay. A connection to the layer's changed signal keeps frame_ in step with outside
 * edits, while writingBack_ stops the view from reading back its own writes. mouseDown must come
 * before mouseDragged and mouseUp, because it records the press point, start frame and grabbed
 * handle that they read.
 */
#include "editor/TETemplateLayerTransformView.h"

#include "editor/FrameUndo.h"
#include "editor/TransformMath.h"
#include "platform/NotificationCenter.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLayer.h"
#include "templates/TEUtils.h"

#include <QVariantMap>
#include <cmath>
#include <limits>

const QString TETemplateLayerTransformView::kMouseUpNotification =
    QStringLiteral("MouseUpOnVisibleLayerEventReceived");
const QString TETemplateLayerTransformView::kPointKey = QStringLiteral("EVENT");

TETemplateLayerTransformView::TETemplateLayerTransformView(TETemplateDocument& document)
    : document_(document) {}

TETemplateLayerTransformView::~TETemplateLayerTransformView() {
    // Drops the link to the layer so that its changed signal no longer reaches this view once
    // destruction has begun.
    QObject::disconnect(layerConnection_);
}

void TETemplateLayerTransformView::setTemplateLayer(TETemplateLayer* layer) {
    // Cuts the previous layer's signal first, so edits to the old layer stop moving this frame;
    // disconnecting a connection that was never made does nothing.
    QObject::disconnect(layerConnection_);
    templateLayer_ = layer;
    // This is the only place the flag is cleared, and mouseUp's notification depends on it.
    wasLayerDragged_ = false;
    if (layer != nullptr) {
        layerConnection_ =
            connect(layer, &TETemplateLayer::changed, this,
                    [this](const QString& property, const QVariant&) { layerChanged(property); });
    }
    // Runs after connecting, so rotation is read from the new layer; with no layer, both frame and
    // rotation become zero.
    setFrame(layer != nullptr ? layer->frame() : QRectF());
}

void TETemplateLayerTransformView::layerChanged(const QString& property) {
    // While writeBack is applying a frame, each property it sets echoes back here; ignoring those
    // echoes keeps frame_ as setFrame left it rather than replacing it with the layer's truncated
    // values.
    if (writingBack_ || templateLayer_.isNull()) {
        return;
    }
    // Only geometry properties are followed; a rotation change waits for updateFrameRotation.
    if (property == QLatin1String("top") || property == QLatin1String("left") ||
        property == QLatin1String("width") || property == QLatin1String("height")) {
        setFrame(templateLayer_->frame());
    }
}

void TETemplateLayerTransformView::setFrame(const QRectF& frame) {
    frame_ = frame;
    updateFrameRotation();
}

void TETemplateLayerTransformView::updateFrameRotation() {
    // C++ % keeps the dividend's sign, so a rotation of 725 gives 5 and -450 gives -90.
    frameCenterRotation_ =
        templateLayer_ ? static_cast<double>(templateLayer_->rotation() % 360) : 0.0;
    Q_EMIT needsDisplay();
}

// Points are mapped from last operation to first: shift by minus half the size, rotate, then move
// to the frame's centre, so the turn is about the centre. For a frame (100, 50, 40, 20) turned
// 90°, local (0, 0) goes to (-20, -10), then to (10, -20), and lands at (130, 40).
QTransform TETemplateLayerTransformView::overlayToDocumentTransform() const {
    const double halfWidth = frame_.width() / 2.0;
    const double halfHeight = frame_.height() / 2.0;
    QTransform transform;
    transform.translate(frame_.x() + halfWidth, frame_.y() + halfHeight);
    transform.rotate(frameCenterRotation_);
    transform.translate(-halfWidth, -halfHeight);
    return transform;
}

std::array<QRectF, 4> TETemplateLayerTransformView::resizerFrames() const {
    return TransformMath::resizerFrames(frame_.size());
}

std::array<QRectF, 4> TETemplateLayerTransformView::resizerFramesTopDown() const {
    std::array<QRectF, 4> frames = resizerFrames();
    for (QRectF& square : frames) {
        // Flips each square from y-up to top-down: in a frame 100 tall, a square at y 0 moves to y
        // 80.
        square.moveTop(frame_.height() - square.y() - square.height());
    }
    return frames;
}

QPointF TETemplateLayerTransformView::toOverlaySpace(const QPointF& documentPoint) const {
    const QPointF local = overlayToDocumentTransform().inverted().map(documentPoint);
    // Undoes the rotation, then flips y so the result can be tested against the y-up handle
    // squares; in a frame 100 tall, local y 95 becomes 5 and falls in a bottom handle.
    return {local.x(), frame_.height() - local.y()};
}

bool TETemplateLayerTransformView::containsPoint(const QPointF& documentPoint) const {
    // Tested in the unflipped top-down space, so the left and top edges count as inside.
    const QPointF local = overlayToDocumentTransform().inverted().map(documentPoint);
    return TransformMath::pointInRect(local, QRectF(QPointF(0.0, 0.0), frame_.size()));
}

int TETemplateLayerTransformView::resizerAt(const QPointF& documentPoint) const {
    return TransformMath::resizerAt(toOverlaySpace(documentPoint), frame_.size());
}

TETemplateLayerTransformView::Cursor
TETemplateLayerTransformView::cursorAt(const QPointF& documentPoint) const {
    if (templateLayer_.isNull()) {
        return Cursor::Arrow;
    }
    // Diagonally opposite corners share a cursor; Move (-1) and any other index fall through to
    // the arrow.
    switch (resizerAt(documentPoint)) {
    case TransformMath::BottomLeft:
    case TransformMath::TopRight:
        return Cursor::TopRightAndBottomLeft;
    case TransformMath::BottomRight:
    case TransformMath::TopLeft:
        return Cursor::TopLeftAndBottomRight;
    default:
        return Cursor::Arrow;
    }
}

void TETemplateLayerTransformView::mouseDown(const QPointF& documentPoint) {
    initialMousePosition_ = documentPoint;
    startFrame_ = frame_;
    // Hit-tested against the current frame; every later drag event uses this handle and
    // startFrame_.
    usingResizer_ = resizerAt(documentPoint);
}

void TETemplateLayerTransformView::mouseDragged(const QPointF& documentPoint) {
    if (templateLayer_.isNull()) {
        return;
    }
    // Set before any frame is computed; mouseUp reads it to tell a click from a drag.
    wasLayerDragged_ = true;
    // The offset is always measured from the press point, and dragFrame starts again from
    // startFrame_, so rounding does not build up over many drag events.
    const QPointF offset = TransformMath::integralOffset(initialMousePosition_, documentPoint);
    const QRectF frame =
        TransformMath::dragFrame(startFrame_, offset, usingResizer_, document_.frame().size(),
                                 templateLayer_->keepAspectRatio());
    setFrame(frame);
    writeBack(frame);
}

void TETemplateLayerTransformView::mouseUp(int clickCount) {
    TETemplateLayer* layer = templateLayer_.data();
    if (layer == nullptr) {
        return;
    }
    // A double click never posts the notification, even on a layer that is not text.
    if (clickCount == 2) {
        if (layer->type() == TELayerType::Text) {
            layer->setIsEditingText(true);
            layer->setupCursorTimer();
        }
        return;
    }
    // Only a press off the handles with no drag posts it, and it carries the press point rather
    // than the release point.
    if (usingResizer_ == TransformMath::Move && !wasLayerDragged_) {
        NotificationCenter::defaultCenter().post(kMouseUpNotification, this,
                                                 {{kPointKey, initialMousePosition_}});
    }
}

void TETemplateLayerTransformView::keyDown(int key) {
    TETemplateLayer* layer = templateLayer_.data();
    if (layer == nullptr) {
        return;
    }
    // Snapshot taken so that one undo step can restore it.
    const LayerFrame before = layerFrame(*layer);
    moveLayerOnKeyPress(key, TransformMath::integralRect(frame_));
    // The layer is checked again because the QPointer may have gone null during the write; a key
    // that moved nothing registers no undo step.
    if (templateLayer_ && layerFrame(*templateLayer_) != before) {
        registerFrameRestore(*templateLayer_, before);
    }
}

void TETemplateLayerTransformView::moveLayerOnKeyPress(int key, const QRectF& frame) {
    // nudgeFrame makes the frame integral first, so a frame at x 10.6 moves left to 9.
    const QRectF moved = TransformMath::nudgeFrame(frame, key);
    setFrame(moved);
    writeBack(moved);
}

void TETemplateLayerTransformView::valueChangedForAttribute(const QString& attribute,
                                                            const QString& value) {
    TETemplateLayer* layer = templateLayer_.data();
    if (layer == nullptr) {
        return;
    }
    const LayerFrame before = layerFrame(*layer);
    const QRectF edited =
        TransformMath::editFrame(frame_, attribute, value, layer->keepAspectRatio());
    setFrame(edited);
    writeBack(edited);
    // Same rule as keyDown: the layer is rechecked, and an undo step is registered only when the
    // layer's frame changed.
    if (templateLayer_ && layerFrame(*templateLayer_) != before) {
        registerFrameRestore(*templateLayer_, before);
    }
}

void TETemplateLayerTransformView::writeBack(const QRectF& frame) {
    // writeBack works through its own QPointer copy of the layer and returns at once when there is
    // none.
    QPointer<TETemplateLayer> layer = templateLayer_;
    if (layer.isNull()) {
        return;
    }
    // The flag is set only around applyLayerFrame, so echoes of this write are dropped while later
    // outside changes are still followed.
    writingBack_ = true;
    applyLayerFrame(*layer,
                    {TEUtils::truncatedInteger(frame.x()), TEUtils::truncatedInteger(frame.y()),
                     TEUtils::truncatedInteger(frame.width()),
                     TEUtils::truncatedInteger(frame.height())});
    writingBack_ = false;
}
