#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;

// Where a print image lands on the sheet. Everything is in points, in the page's coordinates:
// origin at the top-left corner of the page as it lies (its orientation applied), y downward.

// Fit: scaled down to the printable area, never enlarged, centred. Fill: scaled to cover the
// whole sheet (enlarged when needed), centred, the overflow cropped equally on both sides.
enum class PrintFit { Fit, Fill };

// A printer's own correction: the print moved by `offset` and scaled by `scalePercent` about the
// page's centre, applied after everything else.
struct PrinterCalibration {
    static constexpr double kMinScalePercent = 90.0;
    static constexpr double kMaxScalePercent = 110.0;
    // An offset beyond an inch either way is a typing error, not a correction.
    static constexpr double kMaxOffset = 72.0;

    QPointF offset;
    double scalePercent = 100.0;

    // Finite, the offset within kMaxOffset on both axes, the scale within its range.
    bool isValid() const;
    friend bool operator==(const PrinterCalibration&, const PrinterCalibration&) = default;
};

struct PrintPlacement {
    // The image is turned a quarter clockwise before it is placed.
    bool rotated = false;
    // Where the image, turned or not, lands. With fill or calibration it may reach past the
    // page, which crops it.
    QRectF imageRect;
};

namespace PrintLayout {

// Scaled down uniformly until it fits `area`, never enlarged, centred; the position rounded to
// whole points and the size rounded up, as an image view places its picture. Sizes without area
// give an empty rectangle at the area's centre.
QRectF fitImage(const QSizeF& imageSize, const QRectF& area);

// The placement of an image of `imageSize` on a page of `pageSize` whose printable part is
// `printable`. With `autoRotate`, a portrait image on landscape paper (or the other way round) is
// turned; square images and square pages never are.
PrintPlacement placePrint(const QSizeF& imageSize, const QSizeF& pageSize, const QRectF& printable,
                          bool autoRotate, PrintFit fit, const PrinterCalibration& calibration);

// Draws `image` into `target` (device coordinates), turned a quarter clockwise about the
// target's centre when `rotated`: the image's top then ends on the right.
void drawPlacedImage(QPainter& painter, const QImage& image, const QRectF& target, bool rotated);

// A sheet for reading off a printer's calibration, at `pixelsPerPoint`: white, a 1-point border on
// the sheet's edge, a second one an eighth of an inch inside it, tick marks every millimetre
// along the middle of each edge, and centre marks. Its size in points is the page's.
QImage calibrationSheet(const QSizeF& pageSize, double pixelsPerPoint);

} // namespace PrintLayout
