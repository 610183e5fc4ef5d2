#include "composition/DocumentRenderer.h"

#include "platform/Log.h"
#include "platform/UndoManager.h"
#include "templates/TEColor.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLayer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <cmath>

namespace {

// A page beyond this many pixels is refused rather than allocated.
constexpr double kMaxRenderPixels = 100.0 * 1000.0 * 1000.0;

// State a drawing writes into a layer is not an edit: it records no undo action.
class UndoRegistrationPause {
public:
    explicit UndoRegistrationPause(const TETemplateLayer& layer)
        : manager_(layer.document() != nullptr ? layer.document()->undoManager() : nullptr) {
        if (manager_ != nullptr) {
            manager_->disableUndoRegistration();
        }
    }
    ~UndoRegistrationPause() {
        if (manager_ != nullptr) {
            manager_->enableUndoRegistration();
        }
    }
    UndoRegistrationPause(const UndoRegistrationPause&) = delete;
    UndoRegistrationPause& operator=(const UndoRegistrationPause&) = delete;

private:
    UndoManager* manager_;
};

QRectF boundsOf(const TETemplateLayer& layer) {
    return QRectF(0.0, 0.0, layer.frame().width(), layer.frame().height());
}

// The outline of the layer's shape: the inscribed oval for ellipses and circular profile photos,
// else the bounds.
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

// The placeholder colour of a photo slot by photo number.
QColor photoPlaceholderColor(qint64 index) {
    switch (index) {
    case 2:
        return TEColor::colorWithDeviceValue(0xA9CF55);
    case 3:
        return TEColor::colorWithDeviceValue(0x70B7B9);
    case 4:
        return TEColor::colorWithDeviceValue(0x3D4C53);
    default:
        return QColor::fromRgbF(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f);
    }
}

void drawPicture(QPainter& painter, const TETemplateLayer& layer, const QImage& picture) {
    if (!picture.isNull()) {
        painter.drawImage(boundsOf(layer), picture);
    }
}

void drawImageLayer(QPainter& painter, const TETemplateLayer& layer) {
    drawPicture(painter, layer, layer.cachedImage());
}

// A slot whose photo number is 1 or more shows its photo, or the word "photo" until it has one.
void drawPhotoLayer(QPainter& painter, const TETemplateLayer& layer, qint64 photoIndex) {
    if (photoIndex < 1) {
        return;
    }
    if (!layer.photoImage().isNull()) {
        drawPicture(painter, layer, layer.photoImage());
        return;
    }
    QFont font(QStringLiteral("Helvetica"));
    font.setBold(true);
    font.setPixelSize(128);
    const QString label = QStringLiteral("photo");
    const QFontMetricsF metrics(font);
    const QRectF bounds = boundsOf(layer);
    const double x = std::round((bounds.width() - metrics.horizontalAdvance(label)) * 0.5);
    const double y = std::round((bounds.height() - metrics.height()) * 0.5);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f));
    painter.drawText(QPointF(x, y + metrics.ascent()), label);
}

void drawProfilePhotoLayer(QPainter& painter, const TETemplateLayer& layer) {
    painter.save();
    painter.setClipPath(shapePath(layer), Qt::IntersectClip);
    drawPicture(painter, layer, layer.photoImage());
    painter.restore();
}

// One line of the layer's text in its font, left-aligned and vertically centred: a fixed size is
// n + 5 pixels, "Auto" takes most of the frame's height.
void drawTextLayer(QPainter& painter, const TETemplateLayer& layer) {
    if (layer.text().isEmpty()) {
        return;
    }
    const QRectF bounds = boundsOf(layer);
    QFont font(layer.textFont().isEmpty() ? QStringLiteral("Helvetica") : layer.textFont());
    font.setBold(layer.bold());
    font.setItalic(layer.italic());
    const qint64 index = layer.fontSizeIndex();
    const double size = index > 0 ? static_cast<double>(index) + 5.0 : bounds.height() * 0.7;
    font.setPixelSize(static_cast<int>(std::clamp(size, 1.0, 4096.0)));
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(layer.textColor().isValid() ? layer.textColor() : QColor(Qt::black));
    const double y = (bounds.height() - metrics.height()) * 0.5 + metrics.ascent();
    painter.drawText(QPointF(0.0, y), layer.text());
}

void drawOutline(QPainter& painter, const TETemplateLayer& layer) {
    const double thickness = layer.strokeThickness();
    if (!(thickness > 0.0) || !std::isfinite(thickness)) {
        return;
    }
    const QRectF bounds = boundsOf(layer);
    const QRectF rect =
        QRectF(0.0, 0.0, bounds.width() - 1.0, bounds.height() - 1.0)
            .adjusted(thickness / 2.0, thickness / 2.0, -thickness / 2.0, -thickness / 2.0)
            .translated(0.5, 0.5);
    QPen pen(layer.strokeColor().isValid() ? layer.strokeColor() : QColor(Qt::black));
    pen.setWidthF(thickness);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (layer.type() == TELayerType::Ellipse) {
        painter.drawEllipse(rect);
    } else {
        painter.drawRect(rect);
    }
}

} // namespace

void DocumentRenderer::drawLayer(QPainter& painter, TETemplateLayer& layer) {
    const UndoRegistrationPause pause(layer);
    painter.save();
    painter.setClipRect(boundsOf(layer), Qt::IntersectClip);

    qint64 photoIndex = layer.photoNumber();
    if (layer.type() == TELayerType::Photo) {
        if (photoIndex == -1) {
            layer.setFillColor(Qt::transparent);
        } else {
            if (photoIndex >= 5 || photoIndex < -1) {
                photoIndex = 0;
            }
            layer.setFillColor(photoPlaceholderColor(photoIndex));
        }
    }
    if (layer.fillColor().isValid()) {
        painter.fillPath(shapePath(layer), layer.fillColor());
    }

    const QString& type = layer.type();
    if (type == TELayerType::Image) {
        drawImageLayer(painter, layer);
    } else if (type == TELayerType::Photo) {
        drawPhotoLayer(painter, layer, photoIndex);
    } else if (type == TELayerType::ProfilePhoto) {
        drawProfilePhotoLayer(painter, layer);
    } else if (type == TELayerType::Text || type == TELayerType::UserDataElement) {
        drawTextLayer(painter, layer);
    }

    drawOutline(painter, layer);
    painter.restore();
}

void DocumentRenderer::drawDocument(QPainter& painter, const TETemplateDocument& document) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (document.backgroundColor().isValid()) {
        painter.fillRect(document.frame(), document.backgroundColor());
    }
    for (TETemplateLayer* layer : document.stackingOrder()) {
        if (layer->isHidden()) {
            continue;
        }
        painter.save();
        painter.setTransform(layer->layerToDocumentTransform(), true);
        drawLayer(painter, *layer);
        painter.restore();
    }
}

QImage DocumentRenderer::renderDocument(const TETemplateDocument& document, double scale) {
    const double width = std::ceil(static_cast<double>(document.width()) * scale);
    const double height = std::ceil(static_cast<double>(document.height()) * scale);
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
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    drawDocument(painter, document);
    painter.end();
    return image;
}

bool DocumentRenderer::saveAsImageAtURL(const TETemplateDocument& document, const QString& path) {
    const QImage image = renderDocument(document);
    if (image.isNull()) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
