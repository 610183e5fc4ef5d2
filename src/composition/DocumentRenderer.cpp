/*
 * Turns a template document into pixels. renderDocument() sizes and clears an image, scales a
 * painter to it and hands over to drawDocument(). drawDocument() fills the background and walks
 * the stacking order, giving each visible layer its layer-to-document transform before
 * LayerRenderer draws it in layer coordinates. Every painter change is bracketed by save() and
 * restore(), so the caller's painter state comes back as it was.
 */
#include "composition/DocumentRenderer.h"

#include "composition/LayerRenderer.h"
#include "platform/Log.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLayer.h"
#include "templates/TemplateFile.h"

#include <QPainter>
#include <cmath>

void DocumentRenderer::drawLayer(QPainter& painter, const TETemplateLayer& layer) {
    LayerRenderer::drawLayer(painter, layer);
}

void DocumentRenderer::drawDocument(QPainter& painter, const TETemplateDocument& document) {
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    if (document.backgroundColor().isValid()) {
        painter.fillRect(document.frame(), document.backgroundColor());
    }
    for (const TETemplateLayer* layer : document.stackingOrder()) {
        if (layer->isHidden()) {
            continue;
        }
        painter.save();
        // Passing true combines the layer's transform with the current one, so the scale set by
        // renderDocument() still applies.
        painter.setTransform(layer->layerToDocumentTransform(), true);
        LayerRenderer::drawLayer(painter, *layer);
        painter.restore();
    }
    painter.restore();
}

QImage DocumentRenderer::renderDocument(const TETemplateDocument& document, double scale) {
    // Sizes are rounded up: a 1000 x 801 page at scale 0.5 needs 500 x 401 pixels.
    const double width = std::ceil(static_cast<double>(document.width()) * scale);
    const double height = std::ceil(static_cast<double>(document.height()) * scale);
    // The checks are written as negated comparisons so that a NaN scale or size also fails.
    if (!(scale > 0.0) || !(width >= 1.0) || !(height >= 1.0)) {
        return QImage();
    }
    if (width * height > kMaxRenderPixels) {
        Log::error(
            QStringLiteral("DocumentRenderer - page of %1 x %2 pixels is too large to render")
                .arg(width)
                .arg(height));
        return QImage();
    }
    QImage image(static_cast<int>(width), static_cast<int>(height),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        Log::error(QStringLiteral("DocumentRenderer - no memory for a page of %1 x %2 pixels")
                       .arg(width)
                       .arg(height));
        return image;
    }
    // An opaque page covers every pixel; otherwise start from transparent.
    const QColor background = document.backgroundColor();
    // A translucent background is left to drawDocument()'s fillRect, because filling it here as
    // well would blend it twice.
    image.fill(background.isValid() && background.alpha() == 255 ? background
                                                                 : QColor(Qt::transparent));
    QPainter painter(&image);
    painter.scale(scale, scale);
    drawDocument(painter, document);
    painter.end();
    return image;
}

void DocumentRenderer::installAsPreviewRenderer() {
    TemplateFile::setPreviewRenderer(
        [](const TETemplateDocument& document) { return renderDocument(document); });
}
