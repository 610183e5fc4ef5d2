/*
 * Tests for placing an image on a page. They cover fitting inside an area, the full placement with
 * turning, fit or fill and a per-printer calibration, the calibration sheet image, and calibration
 * limits with their per-printer store. The placement tests are tables of image size, page,
 * printable rectangle and options, each with the expected rectangle in points. Results are
 * compared within half a point or one point, so the tables can list rounded values.
 */
#include "print/PrintInfo.h"
#include "print/PrintPlacement.h"
#include "support/TestHome.h"

#include <QImage>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A 4 × 6 inch sheet in points, each way round.
const QSizeF kLandscape(432, 288);
const QSizeF kPortrait(288, 432);

// Checks each edge within half a point, so an expected 113 accepts a computed 113.1.
void expectNear(const QRectF& actual, const QRectF& expected, const std::string& label) {
    EXPECT_NEAR(actual.x(), expected.x(), 0.5) << label;
    EXPECT_NEAR(actual.y(), expected.y(), 0.5) << label;
    EXPECT_NEAR(actual.width(), expected.width(), 0.5) << label;
    EXPECT_NEAR(actual.height(), expected.height(), 0.5) << label;
}

// fitImage shrinks the image to the largest size inside the area that keeps its aspect, never
// enlarges it, and centres it.
TEST(PrintLayout, FitScalesDownOnlyAndCentres) {
    const QRectF landscape(0, 0, 432, 288);
    struct Case {
        const char* label;
        QSizeF image;
        QRectF area;
        QRectF expected;
    };
    // Take "wider": 1000 × 400 in 432 × 288 scales by min(0.432, 0.72) = 0.432 to 432 × 172.8, at
    // y = (288 − 172.8) / 2 = 57.6. For "small stays its size" the scale stops at 1, leaving 100 ×
    // 50 at ((432 − 100) / 2, (288 − 50) / 2) = (166, 119). For "area with margins": min(396/600,
    // 252/400) = 0.63 gives 378 × 252 at x = 18 + (396 − 378) / 2 = 27.
    const Case cases[] = {
        {"same aspect, larger", {1800, 1200}, landscape, {0, 0, 432, 288}},
        {"wider", {1000, 400}, landscape, {0, 57, 432, 173}},
        {"taller", {400, 800}, landscape, {144, 0, 144, 288}},
        {"small stays its size", {100, 50}, landscape, {166, 119, 100, 50}},
        {"exact fit", {432, 288}, landscape, {0, 0, 432, 288}},
        {"area with margins", {600, 400}, {18, 18, 396, 252}, {27, 18, 378, 252}},
    };
    for (const Case& c : cases) {
        const QRectF placed = PrintLayout::fitImage(c.image, c.area);
        EXPECT_NEAR(placed.x(), c.expected.x(), 1.0) << c.label;
        EXPECT_NEAR(placed.y(), c.expected.y(), 1.0) << c.label;
        EXPECT_NEAR(placed.width(), c.expected.width(), 1.0) << c.label;
        EXPECT_NEAR(placed.height(), c.expected.height(), 1.0) << c.label;
        // The result must lie inside the area and never be wider than the image, which is the rule
        // against enlarging.
        EXPECT_TRUE(c.area.contains(placed)) << c.label;
        EXPECT_LE(placed.width(), c.image.width()) << c.label;
    }
    // An image of zero width gives an empty rectangle.
    EXPECT_TRUE(PrintLayout::fitImage({0, 100}, landscape).isEmpty());
}

// Images of every shape on both papers, fit and fill, auto-rotate on and off, with and without a
// calibration. Pages are full-bleed here (the printable area is the page) unless a case says.
TEST(PrintLayout, PlacementTable) {
    struct Case {
        const char* label;
        QSizeF image;
        QSizeF page;
        QRectF printable;
        bool autoRotate;
        PrintFit fit;
        PrinterCalibration calibration;
        bool rotated;
        QRectF expected;
    };
    // none leaves placement unchanged. The others join an offset in points with a scale in
    // percent, where 110.0 makes the image 10% larger.
    const PrinterCalibration none;
    const PrinterCalibration larger{QPointF(0, 0), 110.0};
    const PrinterCalibration moved{QPointF(3, -2), 100.0};
    const PrinterCalibration both{QPointF(3, -2), 110.0};
    const QRectF full(0, 0, 432, 288);
    const QRectF fullPortrait(0, 0, 288, 432);
    // In these cases an image turns only when autoRotate is on and image and page have their long
    // sides in different directions, so a square image or square paper never turns. Fit shrinks
    // into the printable rectangle. Fill scales to cover the whole sheet, so parts fall off the
    // page: "no rotate, fill" uses max(432/1500, 288/2100) = 0.288 to get 432 × 604.8 at y = (288
    // − 604.8) / 2 = −158.4.
    const std::vector<Case> cases{
        // Portrait design on landscape paper: turned, it fills the height and nearly the width.
        {"portrait on landscape, rotate, fit",
         {1500, 2100},
         kLandscape,
         full,
         true,
         PrintFit::Fit,
         none,
         true,
         {14, 0, 404, 288}},
        {"portrait on landscape, no rotate, fit",
         {1500, 2100},
         kLandscape,
         full,
         false,
         PrintFit::Fit,
         none,
         false,
         {113, 0, 206, 288}},
        {"portrait on landscape, rotate, fill",
         {1500, 2100},
         kLandscape,
         full,
         true,
         PrintFit::Fill,
         none,
         true,
         {0, -10.286, 432, 308.571}},
        {"portrait on landscape, no rotate, fill",
         {1500, 2100},
         kLandscape,
         full,
         false,
         PrintFit::Fill,
         none,
         false,
         {0, -158.4, 432, 604.8}},
        {"landscape on portrait, rotate, fit",
         {1800, 1200},
         kPortrait,
         fullPortrait,
         true,
         PrintFit::Fit,
         none,
         true,
         {0, 0, 288, 432}},
        {"landscape on landscape stays",
         {1800, 1200},
         kLandscape,
         full,
         true,
         PrintFit::Fit,
         none,
         false,
         {0, 0, 432, 288}},
        {"portrait on portrait stays",
         {1200, 1800},
         kPortrait,
         fullPortrait,
         true,
         PrintFit::Fill,
         none,
         false,
         {0, 0, 288, 432}},
        {"square image never turns",
         {1000, 1000},
         kLandscape,
         full,
         true,
         PrintFit::Fit,
         none,
         false,
         {72, 0, 288, 288}},
        {"square image fills",
         {1000, 1000},
         kLandscape,
         full,
         true,
         PrintFit::Fill,
         none,
         false,
         {0, -72, 432, 432}},
        {"square paper never turns",
         {1200, 1800},
         QSizeF(300, 300),
         QRectF(0, 0, 300, 300),
         true,
         PrintFit::Fit,
         none,
         false,
         {50, 0, 200, 300}},
        {"small image is not enlarged, only turned",
         {100, 50},
         kPortrait,
         fullPortrait,
         true,
         PrintFit::Fit,
         none,
         true,
         {119, 166, 50, 100}},
        {"fill enlarges a small image",
         {100, 50},
         kLandscape,
         full,
         true,
         PrintFit::Fill,
         none,
         false,
         {-72, 0, 576, 288}},
        {"fit keeps to the printable area",
         {1800, 1200},
         kLandscape,
         QRectF(18, 18, 396, 252),
         true,
         PrintFit::Fit,
         none,
         false,
         {27, 18, 378, 252}},
        {"fill covers the sheet, not the printable area",
         {1800, 1200},
         kLandscape,
         QRectF(18, 18, 396, 252),
         true,
         PrintFit::Fill,
         none,
         false,
         {0, 0, 432, 288}},
        {"calibration scales about the page centre",
         {1800, 1200},
         kLandscape,
         full,
         true,
         PrintFit::Fill,
         larger,
         false,
         {-21.6, -14.4, 475.2, 316.8}},
        {"calibration moves after everything",
         {1500, 2100},
         kLandscape,
         full,
         true,
         PrintFit::Fit,
         moved,
         true,
         {17, -2, 404, 288}},
        {"calibration scales, then moves",
         {1800, 1200},
         kLandscape,
         full,
         false,
         PrintFit::Fit,
         both,
         false,
         {-18.6, -16.4, 475.2, 316.8}},
    };
    // Calibration comes last. In "calibration scales about the page centre" the filled 432 × 288
    // grows by 1.1 to 475.2 × 316.8 about (216, 144), so x = 216 − 237.6 = −21.6. Adding the
    // offset (3, −2) afterwards gives the (−18.6, −16.4) of "scales, then moves".
    for (const Case& c : cases) {
        const PrintPlacement placement = PrintLayout::placePrint(
            c.image, c.page, c.printable, c.autoRotate, c.fit, c.calibration);
        // rotated tells the caller to draw the image turned. imageRect is then the turned image's
        // rectangle, for example 50 × 100 for a 100 × 50 image.
        EXPECT_EQ(placement.rotated, c.rotated) << c.label;
        expectNear(placement.imageRect, c.expected, c.label);
    }
}

TEST(PrintLayout, CalibrationSheetIsThePageWithItsEdgeAndCentreMarked) {
    // A scale of 2.0 gives 576 × 864 pixels for a 288 × 432 point page. All four corner pixels
    // must be dark, so the border reaches the very edge. The centre pixel must be dark and a spot
    // away from the marks must stay light.
    const QImage sheet = PrintLayout::calibrationSheet(kPortrait, 2.0);
    ASSERT_EQ(sheet.size(), QSize(576, 864));
    // A pixel counts as dark when its grey level is below 128.
    const auto dark = [&sheet](int x, int y) { return qGray(sheet.pixel(x, y)) < 128; };
    for (const QPoint corner : {QPoint(0, 0), QPoint(575, 0), QPoint(0, 863), QPoint(575, 863)}) {
        EXPECT_TRUE(dark(corner.x(), corner.y())) << "the border runs along the sheet's edge";
    }
    EXPECT_TRUE(dark(288, 432)) << "centre mark";
    EXPECT_FALSE(dark(100, 100));
}

TEST(PrinterCalibration, LimitsAndTheStoreKeepEachPrintersOwn) {
    TestHome home;
    // The tests set the limits: an offset of 72 points either way is allowed but 72.5 is not, a
    // scale from 90 to 110 is allowed but 110.5 is not, and a NaN offset is refused.
    EXPECT_TRUE(PrinterCalibration{}.isValid());
    EXPECT_TRUE((PrinterCalibration{QPointF(-72, 72), 90.0}.isValid()));
    EXPECT_FALSE((PrinterCalibration{QPointF(72.5, 0), 100.0}.isValid()));
    EXPECT_FALSE((PrinterCalibration{QPointF(0, 0), 110.5}.isValid()));
    EXPECT_FALSE((PrinterCalibration{QPointF(qQNaN(), 0), 100.0}.isValid()));

    const PrinterCalibration selphy{QPointF(1.5, -2), 101.0};
    const PrinterCalibration dnp{QPointF(-3, 0.25), 98.5};
    // Calibrations are stored under the printer's name, so two printers keep separate values. A
    // name with nothing stored reads back the default calibration.
    PrintSettingsStore::writeCalibration(QStringLiteral("Selphy"), selphy);
    PrintSettingsStore::writeCalibration(QStringLiteral("DNP"), dnp);
    EXPECT_EQ(PrintSettingsStore::readCalibration(QStringLiteral("Selphy")), selphy);
    EXPECT_EQ(PrintSettingsStore::readCalibration(QStringLiteral("DNP")), dnp);
    EXPECT_EQ(PrintSettingsStore::readCalibration(QStringLiteral("Other")), PrinterCalibration{});
}

} // namespace
