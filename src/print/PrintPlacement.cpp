/*
 * Decides where a print image lands on the sheet and draws it there. placePrint compares the
 * image's and page's shapes to decide on a quarter turn, transposes the size if turned, then
 * either covers the whole page (fillImage) or fits inside the printable area (fitImage). Last, it
 * applies the printer calibration about the page centre. drawPlacedImage later draws into that
 * rectangle, turning the image when the placement says so. calibrationSheet is independent: it
 * draws borders, centre marks and millimetre ladders in points, scaled to pixels, so an operator
 * can read off a printer's offset and cut.
 */
#include "print/PrintPlacement.h"

#include "imaging/ImageAdditions.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace {

// 72 points per inch over 25.4 mm per inch, about 2.835 points per millimetre.
constexpr double kPointsPerMillimetre = 72.0 / 25.4;
// The inner border, an eighth of an inch inside the edge.
constexpr double kInnerBorderInset = 9.0;
// Ten steps of a millimetre each, so every ladder reaches about 28.3 points inward.
constexpr int kLadderSteps = 10;
// Each arm of the centre cross reaches 18 points either side of the centre, and the circle's
// radius is half of that.
constexpr double kCentreMarkLength = 18.0;

enum class Shape { Portrait, Landscape, Square };

// Equal sides, including an empty 0×0 size, count as Square, which keeps such sizes from
// triggering rotation.
Shape shapeOf(const QSizeF& size) {
    if (size.width() > size.height()) {
        return Shape::Landscape;
    }
    return size.width() < size.height() ? Shape::Portrait : Shape::Square;
}

// The larger of the two ratios makes the image cover the page. For a 600×400 image on a 288×432
// page, the ratios are 0.48 and 1.08, so the scale is 1.08 and the size 648×432. The x position is
// then −180, cropping 180 points on each side.
QRectF fillImage(const QSizeF& imageSize, const QSizeF& pageSize) {
    // Returning early avoids dividing by a zero side.
    if (imageSize.isEmpty() || pageSize.isEmpty()) {
        return QRectF(QPointF(pageSize.width() / 2.0, pageSize.height() / 2.0), QSizeF(0, 0));
    }
    const double scale =
        std::max(pageSize.width() / imageSize.width(), pageSize.height() / imageSize.height());
    const QSizeF size = imageSize * scale;
    return QRectF((pageSize.width() - size.width()) / 2.0,
                  (pageSize.height() - size.height()) / 2.0, size.width(), size.height());
}

// Each corner's distance from the page centre is scaled, then the offset is added. At 110% on a
// 288×432 page, the top-left corner (0,0) goes to (144,216) + (−144,−216)×1.1 = (−14.4,−21.6),
// before the offset.
QRectF calibrated(const QRectF& rect, const QSizeF& pageSize,
                  const PrinterCalibration& calibration) {
    const QPointF centre(pageSize.width() / 2.0, pageSize.height() / 2.0);
    const double scale = calibration.scalePercent / 100.0;
    const QPointF topLeft = centre + (rect.topLeft() - centre) * scale + calibration.offset;
    return QRectF(topLeft, rect.size() * scale);
}

// Short lines parallel to an edge, one every millimetre going inward from it, every fifth
// longer: the first one left on the paper tells how much the printer cut off there.
void drawLadder(QPainter& painter, const QPointF& edgeMiddle, const QPointF& inward,
                const QPointF& along) {
    for (int step = 1; step <= kLadderSteps; ++step) {
        // Steps 5 and 10 are 18 points long; the others are 9.
        const double halfLength = step % 5 == 0 ? 9.0 : 4.5;
        const QPointF middle = edgeMiddle + inward * (step * kPointsPerMillimetre);
        painter.drawLine(middle - along * halfLength, middle + along * halfLength);
    }
}

} // namespace

bool PrinterCalibration::isValid() const {
    const auto offsetFits = [](double value) {
        // NaN and infinity fail std::isfinite, and the bounds are inclusive, so exactly ±72
        // passes.
        return std::isfinite(value) && std::abs(value) <= kMaxOffset;
    };
    return offsetFits(offset.x()) && offsetFits(offset.y()) && std::isfinite(scalePercent) &&
           scalePercent >= kMinScalePercent && scalePercent <= kMaxScalePercent;
}

namespace PrintLayout {

QRectF fitImage(const QSizeF& imageSize, const QRectF& area) {
    if (imageSize.isEmpty() || area.isEmpty()) {
        return QRectF(area.center(), QSizeF(0.0, 0.0));
    }
    // The image view's frame has its y axis pointing up; centred, so only the origin flips.
    const QRect frame = ImageAdditions::imageFrame(
        QRectF(QPointF(0.0, 0.0), area.size()), imageSize, ImageAdditions::FrameStyle::None,
        ImageAdditions::ImageScaling::ProportionallyDown, ImageAdditions::ImageAlignment::Center);
    // imageFrame gives whole-point integers measured from the bottom. With an area 400 high and a
    // frame at y 50 that is 300 high, the top lands 400 − 50 − 300 = 50 points below the area's
    // top.
    return QRectF(area.x() + frame.x(), area.y() + area.height() - frame.y() - frame.height(),
                  frame.width(), frame.height());
}

PrintPlacement placePrint(const QSizeF& imageSize, const QSizeF& pageSize, const QRectF& printable,
                          bool autoRotate, PrintFit fit, const PrinterCalibration& calibration) {
    PrintPlacement placement;
    const Shape image = shapeOf(imageSize);
    const Shape page = shapeOf(pageSize);
    // A 400×600 portrait image on a 432×288 landscape page with autoRotate is turned and then
    // placed as 600×400. An empty image is never turned.
    placement.rotated = autoRotate && !imageSize.isEmpty() && image != Shape::Square &&
                        page != Shape::Square && image != page;
    const QSizeF placed = placement.rotated ? imageSize.transposed() : imageSize;
    const QRectF rect =
        fit == PrintFit::Fill ? fillImage(placed, pageSize) : fitImage(placed, printable);
    placement.imageRect = calibrated(rect, pageSize, calibration);
    return placement;
}

// Without a turn, the image is simply stretched to the target; the placement has already kept its
// proportions.
void drawPlacedImage(QPainter& painter, const QImage& image, const QRectF& target, bool rotated) {
    if (!rotated) {
        painter.drawImage(target, image);
        return;
    }
    painter.save();
    // The image is drawn centred on the origin with the target's size transposed, so after the 90°
    // turn it covers the target exactly. A 600×400 target draws a 400×600 image at (−200,−300).
    painter.translate(target.center());
    painter.rotate(90.0);
    const QSizeF upright = target.size().transposed();
    painter.drawImage(QRectF(QPointF(-upright.width() / 2.0, -upright.height() / 2.0), upright),
                      image);
    // Restoring undoes the translate and rotate, so later drawing on the same painter is
    // unaffected.
    painter.restore();
}

QImage calibrationSheet(const QSizeF& pageSize, double pixelsPerPoint) {
    // Rounding up makes the sheet cover the whole page. A 288-point side at 4.1667 pixels per
    // point gives 1200 pixels.
    const QSize pixels(static_cast<int>(std::ceil(pageSize.width() * pixelsPerPoint)),
                       static_cast<int>(std::ceil(pageSize.height() * pixelsPerPoint)));
    QImage sheet(pixels, QImage::Format_RGB32);
    // A null image, from a zero size or a failed allocation, is returned unpainted.
    if (sheet.isNull()) {
        return sheet;
    }
    sheet.fill(Qt::white);
    ImageAdditions::setSizeInPoints(sheet, pageSize);

    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on, everything is drawn in points.
    painter.scale(pixelsPerPoint, pixelsPerPoint);
    QPen pen(Qt::black);
    pen.setWidthF(1.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF page(QPointF(0, 0), pageSize);
    // The stroke is centred on the path, so a half-point inset keeps the whole 1-point edge line
    // on the sheet.
    painter.drawRect(page.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.drawRect(page.adjusted(kInnerBorderInset, kInnerBorderInset, -kInnerBorderInset,
                                   -kInnerBorderInset));

    const QPointF centre = page.center();
    painter.drawLine(centre - QPointF(kCentreMarkLength, 0),
                     centre + QPointF(kCentreMarkLength, 0));
    painter.drawLine(centre - QPointF(0, kCentreMarkLength),
                     centre + QPointF(0, kCentreMarkLength));
    painter.drawEllipse(centre, kCentreMarkLength / 2.0, kCentreMarkLength / 2.0);

    pen.setWidthF(0.5);
    painter.setPen(pen);
    // One ladder at the middle of each edge, top, bottom, left and right, each stepping inward and
    // drawn parallel to its edge.
    drawLadder(painter, QPointF(centre.x(), 0), QPointF(0, 1), QPointF(1, 0));
    drawLadder(painter, QPointF(centre.x(), page.height()), QPointF(0, -1), QPointF(1, 0));
    drawLadder(painter, QPointF(0, centre.y()), QPointF(1, 0), QPointF(0, 1));
    drawLadder(painter, QPointF(page.width(), centre.y()), QPointF(-1, 0), QPointF(0, 1));
    painter.end();
    return sheet;
}

} // namespace PrintLayout
