/*
 * Draws a template page on a widget layer by layer, keeping each layer's image at the current
 * device scale and reusing it across whole-pixel moves, then draws the selection overlay on top.
 * addSubview() wires the hosted document's signals, and through syncLayers() each layer's changed
 * and needsDisplay signals, into dirty flags and partial repaints. paintEvent() walks the stacking
 * order and asks cacheFor() for each image, which calls render() only when the cache is stale.
 * Geometry goes through CanvasFit, with snapOffset() moving the page origin onto a whole device
 * pixel so drawing and hit testing agree. Mouse, key, wheel, input-method and rotate-gesture
 * events are turned into document coordinates and passed to the surface.
 */
#include "editor/TETemplateDocumentCanvasView.h"

#include "composition/DocumentRenderer.h"
#include "editor/DocumentSurface.h"
#include "editor/TETemplateLayerTransformView.h"
#include "platform/Log.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLayer.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QSet>
#include <QWheelEvent>
#include <cmath>
#include <utility>

namespace {

// The overlay's colour, the platform's purple.
const QColor kOverlayColor(128, 0, 128);
// The overlay's dashed frame: 8 units wide, 12 on and 12 off, centred on the layer's edge.
constexpr double kFrameLineWidth = 8.0;
constexpr double kFrameDash = 12.0;
// Around the page.
const QColor kCanvasColor(0x9a, 0x9a, 0x9a);

// Changes that leave a layer's own image as it is, announced after a needsDisplay of their own
// (most setters refresh the frame first): the change takes that notice back.
bool keepsImageAfterNotice(const QString& property) {
    // The flag is put back from dirtyBeforeNotice rather than cleared, so a real change that came
    // before the notice still forces a render.
    return property == QLatin1String("top") || property == QLatin1String("left") ||
           property == QLatin1String("name") || property == QLatin1String("hidden") ||
           property == QLatin1String("keepAspectRatio");
}

// Changes that leave the image as it is and announce nothing before.
bool keepsImage(const QString& property) {
    // These leave `dirty` untouched, so a render already pending stays pending.
    return property == QLatin1String("order") || property == QLatin1String("directory") ||
           property == QLatin1String("isTemplateVisible") ||
           property == QLatin1String("aspectRatio");
}

// False with no document or no selected layer; true only while the selected layer is a text layer
// being edited.
bool isTyping(const TETemplateDocument* document) {
    const TETemplateLayer* layer = document != nullptr ? document->selectedLayer() : nullptr;
    return layer != nullptr && layer->type() == TELayerType::Text && layer->isEditingText();
}

// Any cursor other than the two diagonal ones falls back to the arrow.
Qt::CursorShape cursorShape(TETemplateLayerTransformView::Cursor cursor) {
    switch (cursor) {
    case TETemplateLayerTransformView::Cursor::TopRightAndBottomLeft:
        return Qt::SizeBDiagCursor;
    case TETemplateLayerTransformView::Cursor::TopLeftAndBottomRight:
        return Qt::SizeFDiagCursor;
    case TETemplateLayerTransformView::Cursor::Arrow:
        break;
    }
    return Qt::ArrowCursor;
}

} // namespace

TETemplateDocumentCanvasView::TETemplateDocumentCanvasView(UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), fit_(defaults) {
    // Click focus lets a press give the canvas keyboard focus; mouse tracking delivers moves with
    // no button held, so updateCursor() can change the cursor on hover.
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    // Without this Qt would not call inputMethodEvent() or inputMethodQuery() while a text layer
    // is edited.
    setAttribute(Qt::WA_InputMethodEnabled, true);
    // paintEvent() fills every exposed pixel itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    // With no surface yet the canvas takes its size from the fit's reset frame.
    resetBounds();
}

TETemplateDocumentCanvasView::~TETemplateDocumentCanvasView() {
    // Breaks the links to the hosted document and surface so no lambda capturing `this` runs after
    // destruction; dropCaches() does the same for each layer's links.
    for (const QMetaObject::Connection& connection : hostConnections_) {
        disconnect(connection);
    }
    dropCaches();
}

TETemplateDocument* TETemplateDocumentCanvasView::contentView() const {
    return document_.data();
}

void TETemplateDocumentCanvasView::addSubview(DocumentSurface* surface) {
    // Every old link is dropped first, so switching surfaces, or passing null, leaves no signal
    // from the previous document reaching this canvas.
    for (const QMetaObject::Connection& connection : hostConnections_) {
        disconnect(connection);
    }
    hostConnections_.clear();
    dropCaches();
    // A press begun on the previous surface must not leave cacheFor() and updateCursor() acting as
    // if a button were held.
    buttonHeld_ = false;
    surface_ = surface;
    document_ = surface != nullptr ? &surface->document() : nullptr;
    fit_.addSubview(document_.data());
    if (surface != nullptr) {
        TETemplateDocument* document = document_.data();
        hostConnections_.push_back(connect(document, &TETemplateDocument::changed, this,
                                           [this](const QString& property, const QVariant&) {
                                               // A change to the layer list adds or removes caches;
                                               // the width or height branch marks clipped images
                                               // dirty; any change then repaints the whole widget.
                                               if (property == QLatin1String("layers")) {
                                                   syncLayers();
                                               } else if (property == QLatin1String("width") ||
                                                          property == QLatin1String("height")) {
                                                   // Layers cut off at the old edge are
                                                   // drawn again whole.
                                                   for (LayerCache& cache : caches_) {
                                                       cache.dirty |= cache.clippedByPage;
                                                   }
                                               }
                                               update();
                                           }));
        hostConnections_.push_back(connect(document, &TETemplateDocument::orientationChanged, this,
                                           &TETemplateDocumentCanvasView::orientationChanged));
        // The overlay's own repaint requests repaint only its last drawn and current areas.
        hostConnections_.push_back(connect(&surface->layerTransformView(),
                                           &TETemplateLayerTransformView::needsDisplay, this,
                                           &TETemplateDocumentCanvasView::updateOverlayArea));
        // If the surface is destroyed while hosted, the canvas unhosts itself, dropping every
        // cache and link of the gone document.
        hostConnections_.push_back(
            connect(surface, &QObject::destroyed, this, [this] { addSubview(nullptr); }));
        // Caches exist before orientationChanged(), whose refit() checks their scales and
        // repaints.
        syncLayers();
        orientationChanged();
    } else {
        // With no surface refit() only resizes to the fit's frame as it now stands.
        refit();
    }
}

void TETemplateDocumentCanvasView::setScreenVisibleWidth(double width) {
    fit_.setScreenVisibleWidth(width);
}

void TETemplateDocumentCanvasView::resetBounds() {
    fit_.resetBounds();
    fit_.updateFrame();
    refit();
}

void TETemplateDocumentCanvasView::orientationChanged() {
    fit_.orientationChanged();
    refit();
}

void TETemplateDocumentCanvasView::windowDidReiszed() {
    fit_.windowDidReiszed();
    refit();
}

void TETemplateDocumentCanvasView::refit() {
    const double deviceScaleNow = deviceScale();
    // A zoom or a screen with another pixel ratio changes the device scale; images rendered at the
    // old one are dropped and marked dirty.
    for (LayerCache& cache : caches_) {
        if (cache.deviceScale != deviceScaleNow) {
            cache.image = QImage();
            cache.dirty = true;
        }
    }
    // toSize() rounds each side; expandedTo() keeps a negative side at 0.
    const QSize size = fit_.frame().size().toSize().expandedTo(QSize(0, 0));
    resize(size);
    updateGeometry();
    // The stored rectangles are in old widget coordinates; clearing them keeps stale areas out of
    // later partial updates, and the full update() covers everything now.
    paintedLayerRects_.clear();
    paintedOverlayRect_ = QRect();
    update();
}

QSize TETemplateDocumentCanvasView::sizeHint() const {
    return fit_.frame().size().toSize().expandedTo(QSize(0, 0));
}

// Device pixels per template unit: a fit scale of 0.5 on a 2x screen gives 1.0.
double TETemplateDocumentCanvasView::deviceScale() const {
    return fit_.scale() * devicePixelRatioF();
}

QPointF TETemplateDocumentCanvasView::snapOffset() const {
    // Rounds the fitted page origin to the nearest device pixel and returns the difference, at
    // most half a device pixel each way: with ratio 2, x 10.3 becomes 20.6, rounds to 21, back to
    // 10.5, offset 0.2.
    const double ratio = devicePixelRatioF();
    const QPointF fitted = fit_.documentToWidget(QPointF(0.0, 0.0));
    const QPointF snapped(std::round(fitted.x() * ratio) / ratio,
                          std::round(fitted.y() * ratio) / ratio);
    return snapped - fitted;
}

QPointF TETemplateDocumentCanvasView::widgetToDocument(const QPointF& widgetPoint) const {
    // Taking the snap off before the fit's inverse mapping undoes documentToWidget(), so a click
    // lands on what was drawn there.
    return fit_.widgetToDocument(widgetPoint - snapOffset());
}

QPointF TETemplateDocumentCanvasView::documentToWidget(const QPointF& documentPoint) const {
    return fit_.documentToWidget(documentPoint) + snapOffset();
}

QRectF TETemplateDocumentCanvasView::documentRectInWidget() const {
    // Only the origin is snapped; the size is the fit's own.
    return {documentToWidget(QPointF(0.0, 0.0)), fit_.documentRectInWidget().size()};
}

QRect TETemplateDocumentCanvasView::pageDeviceRect() const {
    if (!document_) {
        return {};
    }
    // As DocumentRenderer::renderDocument() sizes the page at this scale.
    const double scale = deviceScale();
    // Rounding up keeps a partly covered last pixel: width 101 at scale 1.25 is 126.25, giving
    // 127.
    return {0, 0, static_cast<int>(std::ceil(static_cast<double>(document_->width()) * scale)),
            static_cast<int>(std::ceil(static_cast<double>(document_->height()) * scale))};
}

QRect TETemplateDocumentCanvasView::layerWidgetRect(const TETemplateLayer& layer) const {
    const QPointF origin = documentToWidget(QPointF(0.0, 0.0));
    const double scale = fit_.scale();
    // Layer to document, then the fit's scale, then the snapped origin, the same chain
    // paintOverlay() and render() use.
    const QTransform toWidget = layer.layerToDocumentTransform() *
                                QTransform::fromScale(scale, scale) *
                                QTransform::fromTranslate(origin.x(), origin.y());
    // A pixel more each way: a moving image is placed on whole pixels.
    return toWidget.mapRect(QRectF(QPointF(0.0, 0.0), layer.frame().size()))
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1);
}

QRect TETemplateDocumentCanvasView::overlayWidgetRect() const {
    // Empty with nothing selected, so updateOverlayArea() then repaints only what was drawn last.
    if (!surface_ || surface_->layerTransformView().templateLayer() == nullptr) {
        return {};
    }
    const TETemplateLayerTransformView& overlay = surface_->layerTransformView();
    const QPointF origin = documentToWidget(QPointF(0.0, 0.0));
    const double scale = fit_.scale();
    const QTransform toWidget = overlay.overlayToDocumentTransform() *
                                QTransform::fromScale(scale, scale) *
                                QTransform::fromTranslate(origin.x(), origin.y());
    // The dashed pen reaches half its width past the overlay's edge, so the frame grows by 4 units
    // before mapping, with 2 more pixels each way after rounding.
    const double half = kFrameLineWidth / 2.0;
    return toWidget
        .mapRect(
            QRectF(QPointF(0.0, 0.0), overlay.frame().size()).adjusted(-half, -half, half, half))
        .toAlignedRect()
        .adjusted(-2, -2, 2, 2);
}

void TETemplateDocumentCanvasView::updateLayerArea(TETemplateLayer* layer) {
    // The union repaints both where the layer was last painted and where it is now; for a layer
    // never painted the stored rect is empty and only the new area counts.
    update(paintedLayerRects_.value(layer) | layerWidgetRect(*layer));
}

void TETemplateDocumentCanvasView::updateOverlayArea() {
    // The same union for the selection overlay, so moving it clears its old frame.
    update(paintedOverlayRect_ | overlayWidgetRect());
}

void TETemplateDocumentCanvasView::syncLayers() {
    if (!document_) {
        dropCaches();
        return;
    }
    const QList<TETemplateLayer*>& layers = document_->layers();
    // A set makes each membership test cheap while pruning.
    const QSet<const TETemplateLayer*> current(layers.begin(), layers.end());
    for (auto it = caches_.begin(); it != caches_.end();) {
        if (current.contains(it.key())) {
            ++it;
            continue;
        }
        // Links go before the cache entry, whose connection handles are the only ones kept, so a
        // removed layer's signals no longer reach this canvas.
        disconnect(it->changedConnection);
        disconnect(it->displayConnection);
        paintedLayerRects_.remove(it.key());
        it = caches_.erase(it);
    }
    for (TETemplateLayer* layer : layers) {
        // Existing caches keep their images and links; only new layers get a fresh, dirty cache
        // and signal links.
        if (caches_.contains(layer)) {
            continue;
        }
        LayerCache& cache = caches_[layer];
        cache.changedConnection = connect(layer, &TETemplateLayer::changed, this,
                                          [this, layer](const QString& property, const QVariant&) {
                                              layerChanged(layer, property);
                                          });
        cache.displayConnection = connect(layer, &TETemplateLayer::needsDisplay, this,
                                          [this, layer] { layerNeedsDisplay(layer); });
    }
}

void TETemplateDocumentCanvasView::dropCaches() {
    // The hash holds the only connection handles, so links are broken before it is cleared.
    for (LayerCache& cache : caches_) {
        disconnect(cache.changedConnection);
        disconnect(cache.displayConnection);
    }
    caches_.clear();
    paintedLayerRects_.clear();
    paintedOverlayRect_ = QRect();
}

void TETemplateDocumentCanvasView::layerNeedsDisplay(TETemplateLayer* layer) {
    auto it = caches_.find(layer);
    if (it == caches_.end()) {
        return;
    }
    // Saves the flag so a following position-only change can undo this notice: a clean cache goes
    // dirty here and back to clean on "top", so a pure move renders nothing.
    it->dirtyBeforeNotice = it->dirty;
    it->dirty = true;
    updateLayerArea(layer);
}

void TETemplateDocumentCanvasView::layerChanged(TETemplateLayer* layer, const QString& property) {
    auto it = caches_.find(layer);
    if (it == caches_.end()) {
        return;
    }
    if (keepsImageAfterNotice(property)) {
        it->dirty = it->dirtyBeforeNotice;
    } else if (!keepsImage(property)) {
        it->dirty = true;
    }
    // Syncs the saved flag, so a later position change with no notice of its own leaves `dirty` as
    // it is.
    it->dirtyBeforeNotice = it->dirty;
    // Starting or ending text editing changes what inputMethodQuery() answers, so the input method
    // is told to ask again, only while this canvas has focus.
    if (property == QLatin1String("isEditingText") && hasFocus()) {
        QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
    }
    updateLayerArea(layer);
}

void TETemplateDocumentCanvasView::render(LayerCache& cache, const TETemplateLayer& layer,
                                          double deviceScale) {
    // Counted even when the layer lies off the page and no image is made.
    ++layerRenderCount_;
    // Set before any early return, so cacheFor() measures later moves from this origin even when
    // the image is empty or could not be made.
    cache.renderedOrigin = layer.frame().topLeft();
    cache.deviceScale = deviceScale;
    cache.dirty = false;
    cache.dirtyBeforeNotice = false;
    cache.image = QImage();

    const QTransform toPage =
        layer.layerToDocumentTransform() * QTransform::fromScale(deviceScale, deviceScale);
    // The whole device pixels the turned layer touches, measured from the page's origin.
    const QRect touched =
        toPage.mapRect(QRectF(QPointF(0.0, 0.0), layer.frame().size())).toAlignedRect();
    // Parts beyond the page are never drawn; clippedByPage then stops cacheFor() from merely
    // moving this image, and a page resize marks it dirty.
    const QRect kept = touched & pageDeviceRect();
    cache.clippedByPage = kept != touched;
    // For touched (-5, 10, 20 x 20) and a 100 x 100 page, kept is (0, 10, 15 x 20): devicePosition
    // (0, 10), clippedByPage true.
    cache.devicePosition = kept.topLeft();
    // Wholly off the page: the cache stays clean with a null image, which paintEvent() skips.
    if (kept.isEmpty()) {
        return;
    }
    QImage image(kept.size(), QImage::Format_ARGB32_Premultiplied);
    // A null image means the pixels could not be allocated; the cache stays clean and empty, so
    // the layer shows nothing until it is marked dirty again.
    if (image.isNull()) {
        Log::error(QStringLiteral("TETemplateDocumentCanvasView - no memory for a layer of %1 x "
                                  "%2 pixels")
                       .arg(kept.width())
                       .arg(kept.height()));
        return;
    }
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The page's own drawing at this scale, moved by whole pixels only: the layer comes out
    // exactly as it does on the whole page.
    painter.translate(-kept.x(), -kept.y());
    painter.scale(deviceScale, deviceScale);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    // Combined with the translation and scale above, so the layer is drawn through the same chain
    // as on the whole page.
    painter.setTransform(layer.layerToDocumentTransform(), true);
    DocumentRenderer::drawLayer(painter, layer);
    painter.end();
    // With this ratio drawImage() takes the image's size in logical pixels, one image pixel per
    // device pixel.
    image.setDevicePixelRatio(devicePixelRatioF());
    cache.image = std::move(image);
}

const TETemplateDocumentCanvasView::LayerCache&
TETemplateDocumentCanvasView::cacheFor(const TETemplateLayer& layer, QPoint& offset) {
    const double scale = deviceScale();
    // operator[] makes a fresh, dirty cache for a layer not yet seen, which is then rendered.
    LayerCache& cache = caches_[&layer];
    offset = QPoint();
    if (!cache.dirty && cache.deviceScale == scale) {
        // How far the frame moved since its render, in device pixels: 2.5 units at scale 2 is 5
        // pixels.
        const QPointF shift = (layer.frame().topLeft() - cache.renderedOrigin) * scale;
        if (shift.isNull()) {
            return cache;
        }
        // toPoint() rounds to the nearest whole pixel.
        const QPoint whole = shift.toPoint();
        const bool onWholePixels =
            std::abs(shift.x() - whole.x()) < 1e-6 && std::abs(shift.y() - whole.y()) < 1e-6;
        // A clipped image lacks what lay beyond the page, so it is never moved. While a button is
        // held a fractional move is rounded: shift (3.4, 0) gives offset (3, 0) during a drag and
        // a fresh render after release.
        if (!cache.clippedByPage && (onWholePixels || buttonHeld_)) {
            offset = whole;
            return cache;
        }
    }
    // Reached when dirty, at another scale, clipped and moved, or moved by a fraction with no
    // button held.
    render(cache, layer, scale);
    return cache;
}

void TETemplateDocumentCanvasView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Every exposed pixel is filled, as WA_OpaquePaintEvent requires.
    painter.fillRect(event->rect(), kCanvasColor);
    const TETemplateDocument* document = document_.data();
    if (document == nullptr) {
        return;
    }
    const double ratio = devicePixelRatioF();
    const QPointF origin = documentToWidget(QPointF(0.0, 0.0));
    // The size comes from device pixels, so the page ends where the rendered layers' page clip
    // ends.
    const QRectF page(origin, QSizeF(pageDeviceRect().size()) / ratio);
    painter.fillRect(page, Qt::white);
    // White first, so a translucent background colour blends over white rather than over the grey.
    if (document->backgroundColor().isValid()) {
        painter.fillRect(page, document->backgroundColor());
    }

    painter.save();
    // Layers are clipped to the page, as on the whole-page rendering.
    painter.setClipRect(page, Qt::IntersectClip);
    const QRect area = event->rect();
    // Back to front; each visible layer's current rect is stored even outside the exposed area, so
    // the next partial update knows where it was drawn.
    for (const TETemplateLayer* layer : document->stackingOrder()) {
        if (layer->isHidden()) {
            paintedLayerRects_.remove(layer);
            continue;
        }
        const QRect target = layerWidgetRect(*layer);
        paintedLayerRects_.insert(layer, target);
        if (!target.intersects(area)) {
            continue;
        }
        QPoint offset;
        const LayerCache& cache = cacheFor(*layer, offset);
        if (!cache.image.isNull()) {
            // devicePosition plus the whole-pixel move, turned into logical pixels and added to
            // the snapped origin.
            painter.drawImage(origin + QPointF(cache.devicePosition + offset) / ratio, cache.image);
        }
    }
    painter.restore();
    // Stored as it is drawn, so the next overlay change also clears this frame.
    paintedOverlayRect_ = overlayWidgetRect();
    paintOverlay(painter);
}

void TETemplateDocumentCanvasView::paintOverlay(QPainter& painter) const {
    if (!surface_ || surface_->layerTransformView().templateLayer() == nullptr) {
        return;
    }
    const TETemplateLayerTransformView& overlay = surface_->layerTransformView();
    const QPointF origin = documentToWidget(QPointF(0.0, 0.0));
    const double scale = fit_.scale();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The same chain as overlayWidgetRect(), so the frame stays inside that repaint area.
    painter.setTransform(overlay.overlayToDocumentTransform() *
                         QTransform::fromScale(scale, scale) *
                         QTransform::fromTranslate(origin.x(), origin.y()));
    // Resize handles are filled solid in overlay coordinates, before the frame line.
    for (const QRectF& handle : overlay.resizerFramesTopDown()) {
        painter.fillRect(handle, kOverlayColor);
    }
    // Centred on the layer's edge, so half of the line lies outside the layer.
    QPen pen(kOverlayColor, kFrameLineWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt measures dashes in pen widths: 12 / 8 gives 1.5 widths on and 1.5 off, 12 units each.
    pen.setDashPattern({kFrameDash / kFrameLineWidth, kFrameDash / kFrameLineWidth});
    pen.setDashOffset(0.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The overlay's frame in its own coordinates; the transform turns and places it.
    painter.drawRect(QRectF(QPointF(0.0, 0.0), overlay.frame().size()));
    painter.restore();
}

void TETemplateDocumentCanvasView::updateCursor(const QPointF& widgetPoint) {
    // During a drag the cursor chosen before the press stays, even when the pointer leaves the
    // handle.
    if (buttonHeld_) {
        return;
    }
    const TETemplateLayerTransformView::Cursor cursor =
        surface_ ? surface_->cursorAt(widgetToDocument(widgetPoint))
                 : TETemplateLayerTransformView::Cursor::Arrow;
    setCursor(cursorShape(cursor));
}

bool TETemplateDocumentCanvasView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Undo, redo and typing belong to the canvas, whatever shortcuts the window has.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only Ctrl+Z and Ctrl+Y without Shift are claimed; accepting ShortcutOverride delivers
        // the key to keyPressEvent() instead of a window shortcut.
        const bool undoKey = key->modifiers().testFlag(Qt::ControlModifier) &&
                             !key->modifiers().testFlag(Qt::ShiftModifier) &&
                             (key->key() == Qt::Key_Z || key->key() == Qt::Key_Y);
        if (surface_ && (undoKey || isTyping(document_.data()))) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::NativeGesture: {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::RotateNativeGesture && surface_) {
            // Qt reports a clockwise turn of the fingers as a positive angle; the surface takes
            // the opposite sense (a positive amount lowers the layer's clockwise rotation).
            surface_->rotateWithEvent(-gesture->value());
        }
        // Every native gesture is consumed, including those not handled above.
        event->accept();
        return true;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void TETemplateDocumentCanvasView::press(QMouseEvent* event, int clickCount) {
    // Focus first, so keys after a click go to the canvas.
    setFocus(Qt::MouseFocusReason);
    clickCount_ = clickCount;
    // buttonHeld_ makes cacheFor() move images by whole pixels and keeps the cursor until release.
    buttonHeld_ = true;
    surface_->mousePressAt(widgetToDocument(event->position()));
    event->accept();
}

void TETemplateDocumentCanvasView::mousePressEvent(QMouseEvent* event) {
    // Other buttons, or no hosted surface, go to QWidget's own handling.
    if (event->button() != Qt::LeftButton || !surface_) {
        QWidget::mousePressEvent(event);
        return;
    }
    press(event, 1);
}

void TETemplateDocumentCanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !surface_) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // A double click counts as a press with click count 2, which the surface receives at release.
    press(event, 2);
}

void TETemplateDocumentCanvasView::mouseMoveEvent(QMouseEvent* event) {
    // A drag needs a press taken by this canvas and the left button still down; other moves only
    // update the cursor.
    if (surface_ && buttonHeld_ && event->buttons().testFlag(Qt::LeftButton)) {
        surface_->mouseDragAt(widgetToDocument(event->position()));
    }
    updateCursor(event->position());
    event->accept();
}

void TETemplateDocumentCanvasView::mouseReleaseEvent(QMouseEvent* event) {
    // A release with no matching press here is passed on.
    if (event->button() != Qt::LeftButton || !buttonHeld_ || !surface_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    buttonHeld_ = false;
    surface_->mouseReleaseAt(widgetToDocument(event->position()), clickCount_);
    // A layer moved by a fraction of a pixel is rendered again in its exact place.
    update();
    updateCursor(event->position());
    event->accept();
}

void TETemplateDocumentCanvasView::keyPressEvent(QKeyEvent* event) {
    // The surface decides whether it used the key; unused keys go on to QWidget.
    if (surface_ && surface_->keyDown(event->key(), event->modifiers(), event->text())) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TETemplateDocumentCanvasView::inputMethodEvent(QInputMethodEvent* event) {
    // Only committed text is inserted; preedit text is ignored, and the event is accepted either
    // way.
    if (surface_ && !event->commitString().isEmpty()) {
        surface_->insertText(event->commitString());
    }
    event->accept();
}

QVariant TETemplateDocumentCanvasView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImEnabled:
        return isTyping(document_.data());
    case Qt::ImCursorRectangle:
        // The cursor rectangle is the selected text layer's whole widget area, by which the input
        // method can place its window.
        if (isTyping(document_.data())) {
            return layerWidgetRect(*document_->selectedLayer());
        }
        return QRect();
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void TETemplateDocumentCanvasView::wheelEvent(QWheelEvent* event) {
    if (!surface_) {
        QWidget::wheelEvent(event);
        return;
    }
    // Only the vertical wheel amount is passed, in Qt's eighths of a degree, 120 per notch on a
    // common mouse.
    surface_->scrollWheel(event->angleDelta().y());
    event->accept();
}
