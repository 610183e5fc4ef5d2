/*
 * Draws a single template layer into a painter already set to the layer's coordinates. drawLayer()
 * settles the fill colour (photo slots take theirs from the placeholder table by photo number) and
 * fills shapePath(). It then draws the type's content, strokes the outline, and adds the wrapped
 * caption and, for photo slots, the placed photo, all inside a clip to the layer's bounds. A
 * profile photo without a picture falls back to a silhouette drawn once and kept.
 */
#include "composition/LayerRenderer.h"

#include "composition/TextDrawing.h"
#include "templates/TEColor.h"
#include "templates/TETemplateLayer.h"
#include "utils/BrelUtils.h"

#include <QPainter>
#include <QPen>
#include <cmath>

namespace {

constexpr qint64 kPlacedPhotoNumber = -1;
constexpr qint64 kPlaceholderCount = 5;
constexpr int kPhotoLabelSize = 128;
constexpr int kDummyProfilePhotoSize = 256;

QRectF boundsOf(const TETemplateLayer& layer) {
    return QRectF(0.0, 0.0, layer.frame().width(), layer.frame().height());
}

// Drawn on a 256-pixel square: a head circle of radius 48.64 centred at (128, 99.84) and a body
// ellipse from y 163.84 that runs past the bottom edge and is cut off by the image.
QImage drawDummyProfilePhoto() {
    const double size = kDummyProfilePhotoSize;
    QImage image(kDummyProfilePhotoSize, kDummyProfilePhotoSize,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xd9, 0xde, 0xe3));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x9a, 0xa4, 0xae));
    painter.drawEllipse(QPointF(size * 0.5, size * 0.39), size * 0.19, size * 0.19);
    painter.drawEllipse(QRectF(size * 0.17, size * 0.64, size * 0.66, size * 0.62));
    painter.end();
    return image;
}

// A picture stretched over the whole bounds.
void drawStretched(QPainter& painter, const TETemplateLayer& layer, const QImage& picture) {
    // A null picture draws nothing, leaving the fill visible.
    if (!picture.isNull()) {
        painter.drawImage(boundsOf(layer), picture);
    }
}

// The word "photo" centred in a slot that has no picture yet.
void drawPhotoLabel(QPainter& painter, const TETemplateLayer& layer) {
    const TextFont labelFont{QStringLiteral("Helvetica"), true, false};
    const QString label = QStringLiteral("photo");
    const QSizeF measured = TextDrawing::measure(label, labelFont, kPhotoLabelSize);
    const QRectF bounds = boundsOf(layer);
    // Rounded so the label starts on whole pixels; a label wider than the slot gets a negative x
    // and is cut by the layer's clip.
    const QPointF topLeft(std::round((bounds.width() - measured.width()) * 0.5),
                          std::round((bounds.height() - measured.height()) * 0.5));
    TextDrawing::drawText(painter, topLeft, label, labelFont, kPhotoLabelSize,
                          QColor::fromRgbF(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f));
}

void drawProfilePhoto(QPainter& painter, const TETemplateLayer& layer) {
    const QImage picture =
        layer.photoImage().isNull() ? LayerRenderer::dummyProfilePhoto() : layer.photoImage();
    // Overlay type 0 is the circular style: the picture is clipped to the same oval that
    // shapePath() returns. Other types show the full rectangle, still limited by drawLayer()'s
    // clip.
    if (layer.profilePhotoOverlayType() == 0) {
        painter.save();
        painter.setClipPath(LayerRenderer::shapePath(layer), Qt::IntersectClip);
        drawStretched(painter, layer, picture);
        painter.restore();
    } else {
        drawStretched(painter, layer, picture);
    }
}

// The outline runs inside the bounds less one pixel, inset by half its width and shifted by half
// a pixel; an ellipse's is an oval, every other layer's (a circular profile photo's too) a
// rectangle.
void drawOutline(QPainter& painter, const TETemplateLayer& layer) {
    const double thickness = layer.strokeThickness();
    // Zero, negative, NaN and infinite thicknesses all draw no outline.
    if (!(thickness > 0.0) || !std::isfinite(thickness)) {
        return;
    }
    const QRectF bounds = boundsOf(layer);
    const double inset = thickness / 2.0;
    // For 100 x 60 bounds and thickness 4, (0, 0, 99, 59) shrinks by 2 on each side to (2, 2, 95,
    // 55) and moves to (2.5, 2.5), so the centred pen covers 0.5 to 4.5 pixels from the edge.
    const QRectF rect = QRectF(0.0, 0.0, bounds.width() - 1.0, bounds.height() - 1.0)
                            .adjusted(inset, inset, -inset, -inset)
                            .translated(0.5, 0.5);
    QPen pen(layer.strokeColor().isValid() ? layer.strokeColor() : QColor(Qt::black));
    pen.setWidthF(thickness);
    pen.setJoinStyle(Qt::MiterJoin);
    QPainterPath path;
    if (layer.type() == TELayerType::Ellipse) {
        path.addEllipse(rect);
    } else {
        path.addRect(rect);
    }
    painter.strokePath(path, pen);
}

void drawPlacedPhoto(QPainter& painter, const TETemplateLayer& layer) {
    const QImage& photo = layer.placedPhoto();
    const QRectF frame = layer.placedPhotoFrame();
    // A layer with no photo or an empty slot draws nothing here; addImagesToDocumentLayers() can
    // leave either.
    if (photo.isNull() || frame.isEmpty()) {
        return;
    }
    painter.save();
    painter.setClipRect(frame, Qt::IntersectClip);
    painter.drawImage(LayerRenderer::fittedPictureRect(frame, photo.size()), photo);
    painter.restore();
}

} // namespace

namespace LayerRenderer {

QPainterPath shapePath(const TETemplateLayer& layer) {
    QPainterPath path;
    const bool oval =
        layer.type() == TELayerType::Ellipse ||
        (layer.type() == TELayerType::ProfilePhoto && layer.profilePhotoOverlayType() == 0);
    if (oval) {
        path.addEllipse(boundsOf(layer));
    } else {
        path.addRect(boundsOf(layer));
    }
    return path;
}

QColor photoPlaceholderColor(qint64 index) {
    switch (index) {
    case 0:
    case 1:
        return QColor::fromRgbF(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f);
    case 2:
        return TEColor::colorWithDeviceValue(0xA9CF55);
    case 3:
        return TEColor::colorWithDeviceValue(0x70B7B9);
    case 4:
        return TEColor::colorWithDeviceValue(0x3D4C53);
    default:
        return QColor();
    }
}

QImage dummyProfilePhoto() {
    // Built on the first call only; C++ runs this initialisation once even when several threads
    // call at the same time.
    static const QImage picture = drawDummyProfilePhoto();
    return picture;
}

QRectF fittedPictureRect(const QRectF& frame, const QSizeF& pictureSize) {
    const QSizeF fitted = BrelUtils::changeSizeWithAspectRatio(frame.size(), pictureSize);
    // Example: a 100 x 50 frame at the origin and a fitted size of 100 x 33.3 give (0, 8, 100,
    // 34), since y rounds 8.35 down and the height rounds up.
    return QRectF(std::round(frame.x() + (frame.width() - fitted.width()) / 2.0),
                  std::round(frame.y() + (frame.height() - fitted.height()) / 2.0),
                  std::ceil(fitted.width()), std::ceil(fitted.height()));
}

void drawLayer(QPainter& painter, const TETemplateLayer& layer) {
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    // The clip is intersected with any clip the caller already set, so content never leaves the
    // layer's bounds.
    painter.setClipRect(boundsOf(layer), Qt::IntersectClip);
    const QString& type = layer.type();

    // A photo slot is filled with its placeholder colour, and left clear once a photo is placed;
    // numbers past the table, and below -1, show index 0.
    qint64 photoIndex = layer.photoNumber();
    QColor fill = layer.fillColor();
    if (type == TELayerType::Photo) {
        if (photoIndex == kPlacedPhotoNumber) {
            fill = Qt::transparent;
        } else {
            // For example, photo number 7 or -3 becomes 0 and shows the first placeholder colour.
            if (photoIndex >= kPlaceholderCount || photoIndex < kPlacedPhotoNumber) {
                photoIndex = 0;
            }
            fill = photoPlaceholderColor(photoIndex);
        }
    }

    // An invalid colour, such as that of a layer without a fill, skips the fill.
    if (fill.isValid()) {
        painter.fillPath(shapePath(layer), fill);
    }

    TextDrawing::LayerText text;
    // For every other type, text stays default-constructed and is still handed to
    // drawWrappedCaption() below.
    if (type == TELayerType::Text || type == TELayerType::UserDataElement) {
        text = TextDrawing::prepareLayerText(layer);
        TextDrawing::drawLayerText(painter, text);
    } else if (type == TELayerType::Image) {
        drawStretched(painter, layer, layer.cachedImage());
    } else if (type == TELayerType::Photo && photoIndex >= 1) {
        if (layer.photoImage().isNull()) {
            drawPhotoLabel(painter, layer);
        } else {
            drawStretched(painter, layer, layer.photoImage());
        }
    } else if (type == TELayerType::ProfilePhoto) {
        drawProfilePhoto(painter, layer);
    }

    // The outline comes after the content so it covers picture edges; the caption and placed photo
    // follow so they lie over it.
    drawOutline(painter, layer);

    TextDrawing::drawWrappedCaption(painter, text);
    if (type == TELayerType::Photo) {
        drawPlacedPhoto(painter, layer);
    }
    painter.restore();
}

} // namespace LayerRenderer
