/*
 * Image helpers on Qt's image I/O: converting between QImage's dots per metre and pixels per inch,
 * sizing in points at 72 per inch, reading with a memory check before decoding, encoding and
 * saving PNG or JPEG, and placing an image inside a framed box. setSizeInPoints and setResolution
 * rewrite only the resolution metadata. resizeImageToSize and getLowerDPIImage combine that with a
 * real rescale or a re-encode. Most failures are logged and come back as nullopt, false, a null
 * image or an empty byte array.
 */
#include "imaging/ImageAdditions.h"

#include "platform/Log.h"
#include "utils/BrelUtils.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kMetresPerInch = 0.0254;
// Rounding up ignores floating-point noise below this, so that 640.0000000001 stays 640.
constexpr double kRoundingSlack = 1e-6;

const char* formatName(ImageAdditions::ImageFileType type) {
    return type == ImageAdditions::ImageFileType::Png ? "png" : "jpeg";
}

double pixelsPerInchFromDotsPerMetre(int dotsPerMetre) {
    // An unset (zero or negative) density counts as 72 pixels per inch.
    if (dotsPerMetre <= 0) {
        return kPointsPerInch;
    }
    // Example: 2835 dots per metre is 72.009, which rounds to 72; 3780 gives 96. The result is
    // never below 1.
    return std::max(1.0, std::round(dotsPerMetre * kMetresPerInch));
}

int dotsPerMetreFromPixelsPerInch(double pixelsPerInch) {
    const double wholeInch = std::max(1.0, std::round(pixelsPerInch));
    // Example: 72 ppi is 2834.6 dots per metre, which rounds to 2835, so 72 survives a round trip.
    return static_cast<int>(std::lround(wholeInch / kMetresPerInch));
}

double roundUp(double value) {
    // Example: 640.1 still rounds up to 641.
    return std::ceil(value - kRoundingSlack);
}

// A whole number of pixels, kept within what a rectangle can hold.
int toPixels(double value) {
    constexpr double kLimit = 1 << 30;
    // Non-finite values become 0; others are clamped to ±2^30 before truncation.
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

} // namespace

namespace ImageAdditions {

QSizeF resolution(const QImage& image) {
    return QSizeF(pixelsPerInchFromDotsPerMetre(image.dotsPerMeterX()),
                  pixelsPerInchFromDotsPerMetre(image.dotsPerMeterY()));
}

QSizeF sizeInPoints(const QImage& image) {
    const QSizeF ppi = resolution(image);
    // Example: 600 pixels at 300 ppi is 144 points; ppi is never below 1, so the division is
    // defined.
    return QSizeF(image.width() * kPointsPerInch / ppi.width(),
                  image.height() * kPointsPerInch / ppi.height());
}

void setSizeInPoints(QImage& image, const QSizeF& size) {
    // The negated comparisons also reject NaN sizes; in those cases the image keeps its metadata.
    if (image.isNull() || !(size.width() > 0.0) || !(size.height() > 0.0)) {
        return;
    }
    // ppi = pixels × 72 / points: 600 pixels over 144 points is 300 ppi, stored as 11811 dots per
    // metre.
    image.setDotsPerMeterX(
        dotsPerMetreFromPixelsPerInch(image.width() * kPointsPerInch / size.width()));
    image.setDotsPerMeterY(
        dotsPerMetreFromPixelsPerInch(image.height() * kPointsPerInch / size.height()));
}

void setResolution(QImage& image, double pixelsPerInch) {
    const int dotsPerMetre = dotsPerMetreFromPixelsPerInch(pixelsPerInch);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
}

std::optional<QImage> readImage(const QString& path, const QSize& fitInto) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);

    // An invalid size (the reader could not tell) skips both the scaling and the memory check.
    const QSize stored = reader.size();
    // What decoding allocates at least: JPEG data is scaled down by up to 8 while decoding, other
    // formats are decoded whole and scaled afterwards.
    QSize decoded = stored;
    if (stored.isValid() && fitInto.isValid() && !fitInto.isEmpty()) {
        const bool turned =
            reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        // The fit is computed in the orientation the picture will be shown in, then turned back to
        // the stored orientation for setScaledSize.
        const QSize shown = turned ? stored.transposed() : stored;
        const QSizeF fitted = sizeByScalingProportionallyToSize(QSizeF(fitInto), QSizeF(shown));
        const QSize target(std::max(1, static_cast<int>(roundUp(fitted.width()))),
                           std::max(1, static_cast<int>(roundUp(fitted.height()))));
        // Only a shrink on both axes sets a scaled size, so images are never enlarged here.
        if (target.width() < shown.width() && target.height() < shown.height()) {
            const QSize scaled = turned ? target.transposed() : target;
            reader.setScaledSize(scaled);
            if (reader.format() == "jpeg") {
                // Example: a 4000 × 3000 JPEG scaled to 400 × 300 is counted as 500 × 375, the
                // size of an eighth-scale decode.
                decoded = QSize(std::max(scaled.width(), (stored.width() + 7) / 8),
                                std::max(scaled.height(), (stored.height() + 7) / 8));
            }
        }
    }

    // Refuse a picture whose pixels would not fit the allocation limit before any decoding.
    const qint64 limitBytes = static_cast<qint64>(QImageReader::allocationLimit()) * 1024 * 1024;
    // allocationLimit is in megabytes, and 0 disables the check. Counting 4 bytes per pixel, a
    // 10000 × 10000 picture needs 400,000,000 bytes and is refused under a 256 MB limit.
    if (decoded.isValid() && limitBytes > 0 &&
        static_cast<qint64>(decoded.width()) * decoded.height() * 4 > limitBytes) {
        Log::error(QStringLiteral("ImageAdditions - the image %1 of %2 x %3 pixels is too large "
                                  "to decode")
                       .arg(path)
                       .arg(stored.width())
                       .arg(stored.height()));
        return std::nullopt;
    }

    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        Log::error(QStringLiteral("ImageAdditions - can't read the image %1: %2")
                       .arg(path, reader.errorString()));
        return std::nullopt;
    }
    return image;
}

QByteArray encode(const QImage& image, ImageFileType type, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, formatName(type));
    writer.setQuality(quality);
    // A null image or a failed write gives an empty array rather than partial bytes.
    if (image.isNull() || !writer.write(image)) {
        return {};
    }
    return bytes;
}

bool writeImage(const QImage& image, const QString& path, ImageFileType type, int quality) {
    // Each failure path logs one line with the path and reason, then returns false.
    const auto fail = [&path](const QString& reason) {
        Log::error(
            QStringLiteral("ImageAdditions - can't write the image %1: %2").arg(path, reason));
        return false;
    };
    if (image.isNull()) {
        return fail(QStringLiteral("there is no image"));
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file at the path untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(file.errorString());
    }
    QImageWriter writer(&file, formatName(type));
    writer.setQuality(quality);
    if (!writer.write(image)) {
        // Cancelling makes sure nothing replaces the target.
        file.cancelWriting();
        return fail(writer.errorString());
    }
    if (!file.commit()) {
        return fail(file.errorString());
    }
    return true;
}

bool saveImageAtURL(const QImage& image, const QString& path) {
    return writeImage(image, path, ImageFileType::Png);
}

bool saveImageAtURLAsJPEG(const QImage& image, const QString& path) {
    return writeImage(image, path, ImageFileType::Jpeg, kBestJpegQuality);
}

std::optional<QImage> resizeImageToSize(QImage& image, const QSizeF& size) {
    // The size is truncated to whole pixels: 200.7 × 100.2 becomes 200 × 100.
    const int width = static_cast<int>(size.width());
    const int height = static_cast<int>(size.height());
    if (image.isNull() || width < 1 || height < 1) {
        Log::error(QStringLiteral("Invalid Image"));
        return std::nullopt;
    }
    // Sets the density on the caller's image, which this call changes.
    setSizeInPoints(image, size);
    QImage resized = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (resized.isNull()) {
        Log::error(QStringLiteral("Invalid Image"));
        return std::nullopt;
    }
    // At 72 ppi the result's point size equals its pixel count.
    setResolution(resized, kPointsPerInch);
    return resized;
}

QImage getLowerDPIImage(QImage& image, ImageFileType type, double pixelsPerInch) {
    if (image.isNull() || !(pixelsPerInch > 0.0) || !std::isfinite(pixelsPerInch)) {
        return QImage();
    }
    const float ppi = static_cast<float>(pixelsPerInch);
    // The point size at the asked density, in single precision and rounded up: 3000 pixels at 150
    // ppi is 1440 points, which setSizeInPoints turns back into 150 ppi. The pixel dimensions are
    // unchanged.
    const float width = std::ceil(static_cast<float>(image.width()) * 72.0f / ppi);
    const float height = std::ceil(static_cast<float>(image.height()) * 72.0f / ppi);
    setSizeInPoints(image, QSizeF(width, height));
    const QByteArray bytes = encode(image, type);
    QImage lowered;
    // Encoding and decoding carry the new density into a separate image; any failure gives a null
    // image.
    if (bytes.isEmpty() || !lowered.loadFromData(bytes, formatName(type))) {
        return QImage();
    }
    return lowered;
}

QRect imageFrame(const QRectF& bounds, const QSizeF& imageSize, FrameStyle frameStyle,
                 ImageScaling scaling, ImageAlignment alignment) {
    QRectF content = bounds;
    switch (frameStyle) {
    case FrameStyle::Groove:
    case FrameStyle::Button:
        content.adjust(2.0, 2.0, -2.0, -2.0);
        break;
    case FrameStyle::GrayBezel:
        content.adjust(8.0, 8.0, -8.0, -8.0);
        break;
    case FrameStyle::Photo:
        // Photo insets unevenly: 1 on the left, 2 on the top and right, 1 on the bottom.
        content = QRectF(content.x() + 1.0, content.y() + 2.0, content.width() - 3.0,
                         content.height() - 3.0);
        break;
    case FrameStyle::None:
        break;
    }

    QSizeF drawn;
    switch (scaling) {
    case ImageScaling::ProportionallyUpOrDown:
        drawn = sizeByScalingProportionallyToSize(content.size(), imageSize);
        break;
    case ImageScaling::ProportionallyDown:
        // Capping the box at the image's own size keeps this mode from enlarging.
        drawn = sizeByScalingProportionallyToSize(
            QSizeF(std::min(content.width(), imageSize.width()),
                   std::min(content.height(), imageSize.height())),
            imageSize);
        break;
    case ImageScaling::AxesIndependently:
        drawn = content.size();
        break;
    case ImageScaling::None:
        drawn = imageSize;
        break;
    }
    const double w = drawn.width();
    const double h = drawn.height();

    double x = content.x() + content.width() / 2.0 - w / 2.0;
    double y = content.y() + content.height() / 2.0 - h / 2.0;
    switch (alignment) {
    case ImageAlignment::Top:
    case ImageAlignment::TopLeft:
    case ImageAlignment::TopRight:
        // Top means the larger y: with content y 0, height 100 and h 40, Top gives y 60 and Bottom
        // gives 0.
        y = content.y() + content.height() - h;
        break;
    case ImageAlignment::Bottom:
    case ImageAlignment::BottomLeft:
    case ImageAlignment::BottomRight:
        y = content.y();
        break;
    case ImageAlignment::Center:
    case ImageAlignment::Left:
    case ImageAlignment::Right:
        break;
    }
    switch (alignment) {
    case ImageAlignment::Right:
    case ImageAlignment::TopRight:
    case ImageAlignment::BottomRight:
        x = content.x() + content.width() - w;
        break;
    case ImageAlignment::Left:
    case ImageAlignment::TopLeft:
    case ImageAlignment::BottomLeft:
        x = content.x();
        break;
    case ImageAlignment::Center:
    case ImageAlignment::Top:
    case ImageAlignment::Bottom:
        break;
    }
    // The origin is rounded to the nearest unit and the size rounded up, then each is clamped to
    // what a QRect can hold.
    return QRect(toPixels(std::round(x)), toPixels(std::round(y)), toPixels(roundUp(w)),
                 toPixels(roundUp(h)));
}

QSizeF sizeByScalingProportionallyToSize(const QSizeF& target, const QSizeF& source) {
    return BrelUtils::changeSizeWithAspectRatio(target, source);
}

} // namespace ImageAdditions
