#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <optional>

// Image helpers shared by the print composition and the template files: reading untrusted
// pictures, writing PNG and JPEG files, rescaling, resolution metadata and where an image view
// draws its picture. Every function may be called from any thread for images the caller owns.
//
// An image's size in points is its pixel count at 72 points per inch of the resolution recorded
// in it (QImage's dots per metre). Resolutions are kept in whole pixels per inch, as JPEG files
// record them; an image without one counts as 72 pixels per inch.
namespace ImageAdditions {

enum class ImageFileType { Png, Jpeg };

// How an image view frames its content.
enum class FrameStyle { None, Photo, GrayBezel, Groove, Button };
// How an image view fits its picture into the content rectangle.
enum class ImageScaling { ProportionallyDown, AxesIndependently, None, ProportionallyUpOrDown };
// Where an image view puts its picture in the content rectangle.
enum class ImageAlignment {
    Center,
    Top,
    TopLeft,
    TopRight,
    Left,
    Bottom,
    BottomLeft,
    BottomRight,
    Right
};

// JPEG quality of print images and thumbnails, on Qt's 0-100 scale.
inline constexpr int kPrintJpegQuality = 85;
// JPEG quality of saveImageAtURLAsJPEG().
inline constexpr int kBestJpegQuality = 100;

QSizeF sizeInPoints(const QImage& image);
// Records the resolution that gives the image that size in points; the pixels are untouched.
// A size without area changes nothing.
void setSizeInPoints(QImage& image, const QSizeF& size);
// Records `pixelsPerInch` (rounded to a whole number, at least 1) on both axes.
void setResolution(QImage& image, double pixelsPerInch);
// The recorded horizontal and vertical resolutions in pixels per inch.
QSizeF resolution(const QImage& image);

// Decodes the picture at `path` for drawing: content decides the format, an EXIF orientation is
// applied, and Qt's allocation limit stays on, so a picture too large to hold in memory is
// refused. When `fitInto` is given and the picture is larger than its aspect fit into that size,
// it is decoded straight at the fitted size (JPEG data is scaled while decoding). A picture that
// can't be read, or is refused, gives nothing after an error line.
std::optional<QImage> readImage(const QString& path, const QSize& fitInto = QSize());

// The image's bytes in that format; `quality` as QImageWriter takes it (-1 the codec's default).
// Empty when the codec refuses the image.
QByteArray encode(const QImage& image, ImageFileType type, int quality = -1);
// Encodes and replaces the file atomically. False, after an error line, when the image is null
// or the file can't be written; the old file is then left as it was.
bool writeImage(const QImage& image, const QString& path, ImageFileType type, int quality = -1);

// Writes the image as PNG (best compression the codec's default gives; PNG is lossless).
bool saveImageAtURL(const QImage& image, const QString& path);
// Writes the image as JPEG at the best quality.
bool saveImageAtURLAsJPEG(const QImage& image, const QString& path);

// A new image of `size` pixels (truncated) holding the whole picture scaled with high quality,
// at one point per pixel. The picture's size in points becomes `size`. Nothing, after "Invalid
// Image", for a null picture or a size without area.
std::optional<QImage> resizeImageToSize(QImage& image, const QSizeF& size);

// The same pixels recorded at `pixelsPerInch`: the picture's size in points becomes its pixel
// counts times 72 / pixelsPerInch, each rounded up, and the picture is encoded in `type` (codec
// defaults) and decoded again. A null image when the picture is null, the resolution is not
// positive, or the codec fails.
QImage getLowerDPIImage(QImage& image, ImageFileType type, double pixelsPerInch);

// Where an image view draws its picture, in the view's own coordinates with the y axis pointing
// up (as the alignment names it). `bounds` is the view's bounds, `imageSize` the picture's size.
// x and y are rounded to the nearest whole number, width and height rounded up.
QRect imageFrame(const QRectF& bounds, const QSizeF& imageSize, FrameStyle frameStyle,
                 ImageScaling scaling, ImageAlignment alignment);

// The aspect fit of `source` into `target`: a landscape source is fitted to the target's height
// unless it then reaches the target's width, when it is fitted to the width; a portrait or
// square source the other way round. A source without area gives an empty size.
QSizeF sizeByScalingProportionallyToSize(const QSizeF& target, const QSizeF& source);

} // namespace ImageAdditions
