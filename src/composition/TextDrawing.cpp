#include "composition/TextDrawing.h"

#include "platform/Log.h"
#include "templates/TETemplateLayer.h"
#include "templates/TEUtils.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QTransform>
#include <QtMath>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

const QString kHelvetica = QStringLiteral("Helvetica");
const QString kFontNotFound =
    QStringLiteral("_textFont [%1] not found in mac system font list so defaulting to Helvetica");
const QString kFontNotLoadable =
    QStringLiteral("TETemplateLayer: Not able to retrive font [%1] so terminating while loop as "
                   "it will cause app crash, and defaulting to Helvetica..");

// Texts are measured at these sizes and scaled; powers of two keep the scaling exact. Widths
// come from a size whose glyph metrics the font engine still caches, line metrics (whole pixels
// at any size) from a larger one.
constexpr int kReferenceSize = 256;
constexpr int kLineMetricsReferenceSize = 4096;
// The width a layer's "Auto" text leaves free.
constexpr double kLayerAutoSizeMargin = 50.0;
// Faces kept per thread before the cache starts afresh.
constexpr qsizetype kMaximumCachedFaces = 256;
// A shadow mask beyond this many pixels is drawn without blur.
constexpr qint64 kMaximumShadowMaskPixels = 64LL * 1024 * 1024;
// Shadow offsets beyond this distance are held at it.
constexpr double kMaximumShadowDistance = 1.0e6;
constexpr double kMaximumShadowSigma = 1e4;

// The families a font draws with: its own first, so every character it has looks as it always
// did; then the family the system actually gives for it (when the name is an alias such as
// "Helvetica", a later family would otherwise be taken in its place); then the colour emoji face,
// before the system's own fallbacks, so an emoji the face lacks is drawn in colour. Worked out
// once per family and traits per thread.
QStringList drawingFamilies(const QFont& plain) {
    thread_local QHash<QString, QStringList> cache;
    const QString key = plain.families().join(QChar(u'\n')) + QChar(u'\n') +
                        QString::number(plain.weight()) + QChar(plain.italic() ? u'I' : u'-');
    auto found = cache.constFind(key);
    if (found != cache.constEnd()) {
        return *found;
    }
    if (cache.size() >= kMaximumCachedFaces) {
        cache.clear();
    }
    QFont reference = plain;
    reference.setPixelSize(kReferenceSize);
    QStringList families = plain.families();
    const QString resolved = QRawFont::fromFont(reference).familyName();
    if (!resolved.isEmpty() && !families.contains(resolved)) {
        families.append(resolved);
    }
    if (!families.contains(TextDrawing::kEmojiFamily)) {
        families.append(TextDrawing::kEmojiFamily);
    }
    return *cache.insert(key, families);
}

// What is kept of a face: its line metrics at the reference size and whether it could be loaded.
// Plain values only, so a thread's cache can outlive the application object.
struct FaceMetrics {
    double ascent = 0.0;
    double lineHeight = 0.0;
    bool loadable = false;
};

FaceMetrics loadFaceMetrics(const TextFont& textFont) {
    const QFontMetricsF large(TextDrawing::font(textFont, kLineMetricsReferenceSize));
    constexpr double scale = static_cast<double>(kReferenceSize) / kLineMetricsReferenceSize;
    FaceMetrics face;
    face.ascent = large.ascent() * scale;
    face.lineHeight = (large.ascent() + large.descent() + std::max(0.0, large.leading())) * scale;
    face.loadable = QRawFont::fromFont(TextDrawing::font(textFont, kReferenceSize)).isValid();
    return face;
}

const FaceMetrics& faceFor(const TextFont& textFont) {
    thread_local QHash<QString, FaceMetrics> faces;
    const QString key = textFont.family + QChar(u'\n') + QChar(textFont.bold ? u'B' : u'-') +
                        QChar(textFont.italic ? u'I' : u'-');
    auto found = faces.constFind(key);
    if (found != faces.constEnd()) {
        return *found;
    }
    if (faces.size() >= kMaximumCachedFaces) {
        faces.clear();
    }
    return *faces.insert(key, loadFaceMetrics(textFont));
}

// The text's lines: hard line breaks are "\n", "\r\n", "\r", U+2028 and U+2029.
QStringList linesOf(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < length && text.at(i + 1) == u'\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

// The unwrapped text at the reference size.
struct ReferenceExtent {
    double width = 0.0;
    double height = 0.0;
};

ReferenceExtent referenceExtent(const QString& text, const TextFont& textFont) {
    const QFontMetricsF metrics(TextDrawing::font(textFont, kReferenceSize));
    ReferenceExtent extent;
    const QStringList lines = linesOf(text);
    for (const QString& line : lines) {
        extent.width = std::max(extent.width, metrics.horizontalAdvance(line));
    }
    extent.height = static_cast<double>(lines.size()) * faceFor(textFont).lineHeight;
    return extent;
}

// The extent at `size`: one multiplication per side, so it never shrinks as the size grows.
QSizeF scaled(const ReferenceExtent& extent, int size) {
    const double factor = static_cast<double>(size) / kReferenceSize;
    return QSizeF(extent.width * factor, extent.height * factor);
}

int clampedSize(double size) {
    if (!(size >= 0.0)) {
        return 0;
    }
    return static_cast<int>(std::min(size, static_cast<double>(TextDrawing::kMaximumFontSize)));
}

// ---- shadow ----

using TextPainting = std::function<void(QPainter&, const QColor&)>;

// The radii of three box blurs whose succession approximates a Gaussian of `sigma`.
std::array<int, 3> boxBlurRadii(double sigma) {
    const double variance = 12.0 * sigma * sigma;
    int lower = static_cast<int>(std::floor(std::sqrt(variance / 3.0 + 1.0)));
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double passesAtLower =
        (variance - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0);
    const int lowerPasses = std::clamp(static_cast<int>(std::lround(passesAtLower)), 0, 3);
    std::array<int, 3> radii{};
    for (int i = 0; i < 3; ++i) {
        radii[static_cast<size_t>(i)] = ((i < lowerPasses ? lower : upper) - 1) / 2;
    }
    return radii;
}

// One box blur of `count` values `step` bytes apart, in place; outside counts as 0.
void boxBlurLine(uchar* data, qsizetype count, qsizetype step, int radius,
                 std::vector<int>& scratch) {
    scratch.resize(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i) {
        scratch[static_cast<size_t>(i)] = data[i * step];
    }
    const qint64 window = 2LL * radius + 1;
    qint64 sum = 0;
    for (qsizetype i = 0; i <= radius && i < count; ++i) {
        sum += scratch[static_cast<size_t>(i)];
    }
    for (qsizetype i = 0; i < count; ++i) {
        data[i * step] = static_cast<uchar>((2 * sum + window) / (2 * window));
        const qsizetype entering = i + radius + 1;
        if (entering < count) {
            sum += scratch[static_cast<size_t>(entering)];
        }
        const qsizetype leaving = i - radius;
        if (leaving >= 0) {
            sum -= scratch[static_cast<size_t>(leaving)];
        }
    }
}

void blurAlphaMask(QImage& mask, const std::array<int, 3>& radii) {
    std::vector<int> scratch;
    const qsizetype stride = mask.bytesPerLine();
    for (int y = 0; y < mask.height(); ++y) {
        uchar* row = mask.scanLine(y);
        for (int radius : radii) {
            boxBlurLine(row, mask.width(), 1, radius, scratch);
        }
    }
    uchar* bits = mask.bits();
    for (int x = 0; x < mask.width(); ++x) {
        for (int radius : radii) {
            boxBlurLine(bits + x, mask.height(), stride, radius, scratch);
        }
    }
}

QImage tinted(const QImage& mask, const QColor& color) {
    QImage image(mask.size(), QImage::Format_ARGB32_Premultiplied);
    const int red = color.red();
    const int green = color.green();
    const int blue = color.blue();
    const int alpha = color.alpha();
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* source = mask.constScanLine(y);
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            const int a = (source[x] * alpha + 127) / 255;
            target[x] =
                qRgba((red * a + 127) / 255, (green * a + 127) / 255, (blue * a + 127) / 255, a);
        }
    }
    return image;
}

// Draws the shadow of what `paint` draws within `area` (the painter's coordinates). The offset
// and the blur follow the page, not the layer: a rotated layer's shadow still falls in the
// shadow's direction on the page, and both scale with the painter.
void drawShadow(QPainter& painter, const QRectF& area, const TextShadow& shadow, int textAlpha,
                const TextPainting& paint) {
    QColor color = shadow.color.isValid() ? shadow.color : QColor(Qt::black);
    color.setAlphaF(color.alphaF() * textAlpha / 255.0);
    if (color.alpha() == 0) {
        return;
    }
    const QTransform world = painter.worldTransform();
    const double scale = std::sqrt(std::abs(world.determinant()));
    const QPointF offset(std::clamp(static_cast<double>(shadow.offset.x()), -kMaximumShadowDistance,
                                    kMaximumShadowDistance) *
                             scale,
                         -std::clamp(static_cast<double>(shadow.offset.y()),
                                     -kMaximumShadowDistance, kMaximumShadowDistance) *
                             scale);
    // A blur wider than any page is no blur worth drawing; the cap keeps the box radii in range.
    const double sigma =
        std::min(std::max(0.0, shadow.blurRadius) / 2.0 * scale, kMaximumShadowSigma);
    const std::array<int, 3> radii = boxBlurRadii(sigma);
    const int reach = radii[0] + radii[1] + radii[2];

    QRectF region = world.mapRect(area).adjusted(-reach - 1, -reach - 1, reach + 1, reach + 1);
    if (painter.hasClipping()) {
        region &= world.mapRect(painter.clipBoundingRect()).translated(-offset);
    }
    const QRect maskRect = region.toAlignedRect();
    if (maskRect.isEmpty()) {
        return;
    }
    if (reach == 0 ||
        static_cast<qint64>(maskRect.width()) * maskRect.height() > kMaximumShadowMaskPixels) {
        painter.save();
        painter.setWorldTransform(world * QTransform::fromTranslate(offset.x(), offset.y()));
        paint(painter, color);
        painter.restore();
        return;
    }

    QImage mask(maskRect.size(), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHints(painter.renderHints());
        maskPainter.setWorldTransform(world *
                                      QTransform::fromTranslate(-maskRect.x(), -maskRect.y()));
        paint(maskPainter, QColor(Qt::black));
    }
    blurAlphaMask(mask, radii);
    painter.save();
    painter.resetTransform();
    painter.drawImage(QPointF(maskRect.topLeft()) + offset, tinted(mask, color));
    painter.restore();
}

} // namespace

namespace TextDrawing {

QString sampleText(qint64 imageDataType) {
    switch (imageDataType) {
    case TEDataElement::UserName:
        return QStringLiteral("@username");
    case TEDataElement::Date:
        return QStringLiteral("1 Jan 2015 at 1:30am");
    case TEDataElement::Caption:
        return QStringLiteral(
            "#Lorem #ipsum #dolor #sit #amet, consectetur adipiscing elit, sed do eiusmod tempor "
            "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
            "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat. Duis aute "
            "irure.");
    case TEDataElement::Uri:
        return QStringLiteral("photo.example/p/xxxxxxxxxx");
    default:
        return QString();
    }
}

QFont font(const TextFont& textFont, int size) {
    QFont result(textFont.family.isEmpty() ? kHelvetica : textFont.family);
    result.setPixelSize(std::clamp(size, 1, std::max(kMaximumFontSize, kLineMetricsReferenceSize)));
    result.setWeight(textFont.bold ? QFont::Bold : QFont::Normal);
    result.setItalic(textFont.italic);
    result.setHintingPreference(QFont::PreferNoHinting);
    result.setFamilies(drawingFamilies(result));
    return result;
}

bool canLoadFont(const TextFont& textFont) {
    return faceFor(textFont).loadable;
}

LineMetrics lineMetrics(const TextFont& textFont, int size) {
    const FaceMetrics& face = faceFor(textFont);
    const double factor = static_cast<double>(size) / kReferenceSize;
    return LineMetrics{face.ascent * factor, face.lineHeight * factor};
}

QSizeF measure(const QString& text, const TextFont& textFont, int size) {
    return scaled(referenceExtent(text, textFont), size);
}

FittedSize fitToBox(const QString& text, const TextFont& textFont, const QSizeF& box,
                    double widthMargin) {
    const ReferenceExtent extent = referenceExtent(text, textFont);
    const double maximumWidth = box.width() - widthMargin;
    const double maximumHeight = box.height();
    auto overflows = [&](int size) {
        if (size > kMaximumFontSize) {
            return true;
        }
        const QSizeF measured = scaled(extent, size);
        return !(measured.width() <= maximumWidth) || !(measured.height() <= maximumHeight);
    };
    // Where the proportional measurement crosses the limits; the exact first overflowing size
    // is at most a step or two away, and `overflows` never turns false again once it is true.
    double estimate = kMaximumFontSize + 1.0;
    if (extent.width > 0.0) {
        estimate = std::min(estimate, maximumWidth / extent.width * kReferenceSize);
    }
    if (extent.height > 0.0) {
        estimate = std::min(estimate, maximumHeight / extent.height * kReferenceSize);
    }
    int first = 1;
    if (estimate >= 1.0) {
        first = static_cast<int>(std::floor(estimate)) + 1;
    }
    while (first > 1 && overflows(first - 1)) {
        --first;
    }
    while (!overflows(first)) {
        ++first;
    }
    return FittedSize{first - 1, scaled(extent, first)};
}

QPoint shadowOffset(qint64 distance, qint64 angle) {
    const double radians = static_cast<double>(angle % 360) * M_PI / 180.0;
    const double length = static_cast<double>(distance);
    auto truncated = [](double value) {
        return static_cast<int>(
            std::clamp(std::trunc(value), -kMaximumShadowDistance, kMaximumShadowDistance));
    };
    return QPoint(truncated(length * std::cos(radians)), -truncated(length * std::sin(radians)));
}

void drawText(QPainter& painter, const QPointF& topLeft, const QString& text,
              const TextFont& textFont, int size, const QColor& color, const TextShadow* shadow) {
    if (size < 1) {
        return;
    }
    const QFont drawingFont = font(textFont, size);
    const LineMetrics metrics = lineMetrics(textFont, size);
    const QStringList lines = linesOf(text);
    const TextPainting paint = [&](QPainter& target, const QColor& penColor) {
        target.setFont(drawingFont);
        target.setPen(penColor);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const double baseline =
                topLeft.y() + metrics.ascent + static_cast<double>(i) * metrics.lineHeight;
            target.drawText(QPointF(topLeft.x(), baseline), lines.at(i));
        }
    };
    if (shadow != nullptr) {
        // Glyphs may reach beyond their measured box (italics, accents): allow a size around it.
        const QSizeF measured = measure(text, textFont, size);
        const QRectF area = QRectF(topLeft, measured).adjusted(-size, -size, size, size);
        drawShadow(painter, area, *shadow, color.alpha(), paint);
    }
    paint(painter, color);
}

void drawWrappedText(QPainter& painter, const QRectF& box, const QString& text,
                     const TextFont& textFont, int size, const QColor& color,
                     const TextShadow* shadow) {
    if (size < 1 || !(box.width() > 0.0) || !(box.height() > 0.0)) {
        return;
    }
    QString laidOut = text;
    laidOut.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    laidOut.replace(u'\n', QChar::LineSeparator);
    laidOut.replace(u'\r', QChar::LineSeparator);
    laidOut.replace(QChar::ParagraphSeparator, QChar::LineSeparator);

    const LineMetrics metrics = lineMetrics(textFont, size);
    QTextLayout layout(laidOut, font(textFont, size));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (qsizetype index = 0;; ++index) {
        const double top = static_cast<double>(index) * metrics.lineHeight;
        if (top > box.height()) {
            break;
        }
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(box.width());
        line.setPosition(QPointF(0.0, top + metrics.ascent - line.ascent()));
    }
    layout.endLayout();

    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    const TextPainting paint = [&](QPainter& target, const QColor& penColor) {
        target.setPen(penColor);
        layout.draw(&target, box.topLeft());
    };
    if (shadow != nullptr) {
        drawShadow(painter, box, *shadow, color.alpha(), paint);
    }
    paint(painter, color);
    painter.restore();
}

namespace {

// The family the layer's text is drawn in: its own when installed and loadable, else Helvetica
// after an error line. Checked once per layer until its text settings change.
QString drawnFamily(const TETemplateLayer& layer) {
    if (!layer.cachedTextFamily().isNull()) {
        return layer.cachedTextFamily();
    }
    QString family = layer.textFont();
    if (!TEUtils::isFontInstalled(family)) {
        Log::error(kFontNotFound.arg(family));
        family = kHelvetica;
    }
    if (!canLoadFont(TextFont{family, layer.bold(), layer.italic()})) {
        Log::error(kFontNotLoadable.arg(family));
        family = kHelvetica;
    }
    layer.setCachedTextFamily(family);
    return family;
}

} // namespace

LayerText prepareLayerText(const TETemplateLayer& layer) {
    LayerText result;
    const bool isTextLayer = layer.type() == TELayerType::Text;
    const double width = layer.frame().width();
    const double height = layer.frame().height();

    const QString& text = layer.text();
    if (!text.isEmpty() && text != QStringLiteral("Text")) {
        result.value = text;
    } else if (isTextLayer) {
        result.value = text.isNull() ? QStringLiteral("") : text;
    } else {
        const QString sample = sampleText(layer.imageDataType());
        result.value = sample.isNull() ? text : sample;
    }

    result.textFont = TextFont{drawnFamily(layer), layer.bold(), layer.italic()};
    const qint64 sizeIndex = layer.fontSizeIndex();
    if (layer.cachedTextSize() == 0.0f && sizeIndex == 0) {
        const FittedSize fitted =
            fitToBox(result.value, result.textFont, QSizeF(width, height), kLayerAutoSizeMargin);
        layer.setCachedTextSize(static_cast<float>(fitted.size));
        layer.setCachedTextBounds(fitted.overflowBounds);
    }
    result.size = sizeIndex > 0 ? clampedSize(static_cast<double>(sizeIndex) + 5.0)
                                : clampedSize(layer.cachedTextSize());

    result.color = layer.textColor().isValid() ? layer.textColor() : QColor(Qt::black);
    result.shadow = TextShadow{
        layer.shadowColor().isValid() ? layer.shadowColor() : QColor(Qt::black),
        static_cast<double>(layer.spread()), shadowOffset(layer.distance(), layer.angle())};

    const QSizeF measured = measure(result.value, result.textFont, result.size);
    result.textBox =
        QRectF(0.0, (height - measured.height()) * 0.5, measured.width(), measured.height());
    if (layer.type() == TELayerType::UserDataElement) {
        switch (layer.imageDataType()) {
        case TEDataElement::Date:
        case TEDataElement::Uri:
            result.textBox.moveLeft(width - measured.width());
            break;
        case TEDataElement::Caption:
            result.wrapped = sizeIndex > 0;
            result.wrapBox = QRectF(1.0, 1.0, width - 2.0, height - 2.0);
            result.textBox.moveTop(0.0);
            break;
        default:
            break;
        }
    }

    if (isTextLayer) {
        result.caretBox = QRectF(measured.width() + 3.0, result.textBox.y(), 10.0, height);
        result.caretVisible = layer.isEditingText() && layer.caretBlinkActive();
    }
    return result;
}

void drawLayerText(QPainter& painter, const LayerText& text) {
    if (!text.wrapped) {
        drawText(painter, text.textBox.topLeft(), text.value, text.textFont, text.size, text.color,
                 &text.shadow);
    }
    if (text.caretVisible) {
        drawText(painter, text.caretBox.topLeft(), QStringLiteral("|"), text.textFont, text.size,
                 text.color);
    }
}

void drawWrappedCaption(QPainter& painter, const LayerText& text) {
    if (text.wrapped) {
        drawWrappedText(painter, text.wrapBox, text.value, text.textFont, text.size, text.color,
                        &text.shadow);
    }
}

} // namespace TextDrawing
