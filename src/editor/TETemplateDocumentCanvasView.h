#pragma once

#include "editor/CanvasFit.h"
#include "editor/DocumentSurface.h"
#include "templates/TETemplateDocument.h"

#include <QHash>
#include <QImage>
#include <QMetaObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QWidget>
#include <vector>

class TETemplateLayer;
class UserDefaults;

// The template editor's canvas: one widget that shows a template page exactly as it prints,
// through the shared renderer, at the page's fitted scale and position (CanvasFit), draws the
// selection overlay over it, and hands mouse, keyboard, wheel and rotation-gesture events to a
// DocumentSurface in document coordinates.
//
// The canvas owns nothing of the model: it hosts a surface (and with it the surface's document),
// which the caller keeps alive for as long as it is hosted or until another (or none) replaces it.
//
// Drawing. Each visible layer is rendered on its own into an image at the canvas' device scale,
// in page pixels: the image covers the whole pixels the turned layer touches, and the page's
// origin is put on a whole device pixel, so a cached layer lands on exactly the pixels
// DocumentRenderer::renderDocument() gives it at that scale. A layer is rendered again only after
// a change of its own (its `changed` and `needsDisplay` signals); a move only moves its image.
// While a button is held the image follows the pointer by whole pixels; once the gesture ends a
// layer whose move was not a whole number of pixels is rendered again in its exact place.
//
// Coordinates: CanvasFit's mapping, shifted by less than half a device pixel so that the page's
// origin is whole; events and drawing both go through widgetToDocument() and
// documentToWidget(), so what is drawn is where it is hit.
class TETemplateDocumentCanvasView : public QWidget {
    Q_OBJECT

public:
    // Reads the stored window size from `defaults`, which must outlive the canvas.
    explicit TETemplateDocumentCanvasView(UserDefaults& defaults, QWidget* parent = nullptr);
    ~TETemplateDocumentCanvasView() override;
    TETemplateDocumentCanvasView(const TETemplateDocumentCanvasView&) = delete;
    TETemplateDocumentCanvasView& operator=(const TETemplateDocumentCanvasView&) = delete;

    // Shows the surface's document, fitted to the canvas (orientationChanged()), or with none an
    // empty canvas of the stored window size (resetBounds()). Drops every cached layer image.
    void addSubview(DocumentSurface* surface);
    DocumentSurface* surface() const { return surface_.data(); }
    TETemplateDocument* contentView() const;

    const CanvasFit& canvasFit() const { return fit_; }
    // The width of the screen's visible area, for the page's placement (CanvasFit).
    void setScreenVisibleWidth(double width);

    // The window controller's calls (CanvasFit's of the same names, which do nothing to the fit
    // without a document); each then resizes the canvas to the fitted frame and repaints.
    void resetBounds();
    void orientationChanged();
    void windowDidReiszed();

    // The current scale: screen pixels per template unit.
    double scale() const { return fit_.scale(); }
    // The page's rectangle in the widget, its top-left on a whole device pixel.
    QRectF documentRectInWidget() const;
    QPointF widgetToDocument(const QPointF& widgetPoint) const;
    QPointF documentToWidget(const QPointF& documentPoint) const;

    // How many times a layer has been rendered into its cached image since the canvas was made.
    int layerRenderCount() const { return layerRenderCount_; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // One layer's rendering at the device scale.
    struct LayerCache {
        QImage image;
        // Where the image's top-left pixel lies, in device pixels from the page's origin.
        QPoint devicePosition;
        // The layer's frame origin (template units) when the image was rendered.
        QPointF renderedOrigin;
        double deviceScale = 0.0;
        // The image lacks part of the layer because it lay beyond the page.
        bool clippedByPage = false;
        // The layer's look changed since the image was rendered.
        bool dirty = true;
        // `dirty` as it was before the layer's latest needsDisplay: a move's needsDisplay is
        // followed by its "top" or "left" change, which puts it back.
        bool dirtyBeforeNotice = true;
        QMetaObject::Connection changedConnection;
        QMetaObject::Connection displayConnection;
    };

    void press(QMouseEvent* event, int clickCount);
    void syncLayers();
    void dropCaches();
    void layerNeedsDisplay(TETemplateLayer* layer);
    void layerChanged(TETemplateLayer* layer, const QString& property);
    void refit();
    double deviceScale() const;
    QPointF snapOffset() const;
    QRect pageDeviceRect() const;
    // The widget rectangle the layer covers now (its turned frame), whole pixels.
    QRect layerWidgetRect(const TETemplateLayer& layer) const;
    QRect overlayWidgetRect() const;
    void updateLayerArea(TETemplateLayer* layer);
    void updateOverlayArea();
    // The layer's image, rendered again when it is stale; `offset` is how far (device pixels) to
    // move it from where it was rendered.
    const LayerCache& cacheFor(const TETemplateLayer& layer, QPoint& offset);
    void render(LayerCache& cache, const TETemplateLayer& layer, double deviceScale);
    void paintOverlay(QPainter& painter) const;
    void updateCursor(const QPointF& widgetPoint);

    CanvasFit fit_;
    QPointer<DocumentSurface> surface_;
    QPointer<TETemplateDocument> document_;
    std::vector<QMetaObject::Connection> hostConnections_;
    QHash<const TETemplateLayer*, LayerCache> caches_;
    QHash<const TETemplateLayer*, QRect> paintedLayerRects_;
    QRect paintedOverlayRect_;
    bool buttonHeld_ = false;
    int clickCount_ = 1;
    int layerRenderCount_ = 0;
};
