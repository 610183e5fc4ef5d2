#pragma once

#include <QImage>

class QPainter;
class TETemplateDocument;
class TETemplateLayer;

// Draws template pages: the one renderer behind the editor's canvas, previews and prints. The
// page is painted with its background, then every layer that is not hidden, back to front by the
// document's stacking order, each rotated about its frame centre and followed by what lies on it
// (a placed photo, a wrapped caption). Drawing changes no property of the document or its layers;
// it may fill a layer's drawing cache (TETemplateLayer::cachedTextSize()).
// Thread-safe for documents that are not shared: prints render on worker threads.
class DocumentRenderer {
public:
    // A page beyond this many pixels is refused rather than allocated.
    static constexpr double kMaxRenderPixels = 100.0 * 1000.0 * 1000.0;

    // The page at `scale` pixels per template pixel (ARGB32 premultiplied). A null image when the
    // page has no area or is too large to allocate.
    static QImage renderDocument(const TETemplateDocument& document, double scale = 1.0);
    // Paints the page in template coordinates onto `painter`.
    static void drawDocument(QPainter& painter, const TETemplateDocument& document);
    // Paints one layer in its own coordinates: origin at its frame's top-left, unrotated
    // (LayerRenderer::drawLayer).
    static void drawLayer(QPainter& painter, const TETemplateLayer& layer);
    // Makes renderDocument() the page behind every saved template's preview.png
    // (TemplateFile::setPreviewRenderer()). Each program calls it once at start.
    static void installAsPreviewRenderer();
};
