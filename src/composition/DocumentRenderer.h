#pragma once

#include <QImage>
#include <QString>

class QPainter;
class TETemplateDocument;
class TETemplateLayer;

// Draws template pages: the one renderer behind the editor's canvas, previews and prints. The
// page is painted with its background, then every layer that is not hidden, back to front by the
// document's stacking order, each rotated about its frame centre and followed by what lies on it
// (a placed photo, a wrapped caption). Drawing may update a layer's drawing state (LayerRenderer).
// Thread-safe for documents that are not shared: prints render on worker threads.
class DocumentRenderer {
public:
    // The page at `scale` pixels per template pixel (ARGB32 premultiplied). A null image when the
    // page has no area or is too large to allocate.
    static QImage renderDocument(const TETemplateDocument& document, double scale = 1.0);
    // Paints the page in template coordinates onto `painter`.
    static void drawDocument(QPainter& painter, const TETemplateDocument& document);
    // Paints one layer in its own coordinates: origin at its frame's top-left, unrotated
    // (LayerRenderer::drawLayer).
    static void drawLayer(QPainter& painter, TETemplateLayer& layer);
    // Renders the page at one pixel per template pixel and writes it as PNG, atomically.
    static bool saveAsImageAtURL(const TETemplateDocument& document, const QString& path);
};
