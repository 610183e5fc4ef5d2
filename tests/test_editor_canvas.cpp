/*
 * Checks how a canvas fits a template page into the window size stored in user defaults, and how
 * the width and height transformers scale stored numbers by a stored ratio. The free CanvasFit
 * functions come first: scaleToFit gives the scale, placementOrigin gives the page's raw origin in
 * unscaled page units, and fittedContentOrigin moves that origin so the scaled page lies wholly on
 * the canvas. A CanvasFit object is then driven through addSubview, orientationChanged and
 * windowDidReiszed, which read the stored window size from the fixture's defaults. The transformer
 * tests write the ratio keys before each call, because the transformers read those keys from the
 * same defaults.
 */
#include "editor/CanvasFit.h"
#include "editor/ValueTransformers.h"
#include "platform/UserDefaults.h"
#include "templates/TETemplateDocument.h"
#include "utils/SettingsKeys.h"

#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

namespace {

// Gives each test its own settings file in a fresh temporary folder, so stored window sizes and
// ratios never carry over between tests.
class CanvasTest : public ::testing::Test {
protected:
    // Stores the size exactly as given. The tests pass strings such as "1000", so the expected
    // frames show that sizes stored as text are read as numbers.
    void setWindow(const QVariant& width, const QVariant& height) {
        defaults.setObject(width, SettingsKeys::MAIN_WINDOW_WIDTH);
        defaults.setObject(height, SettingsKeys::MAIN_WINDOW_HEIGHT);
    }

    QTemporaryDir dir;
    // Declared after dir, so the folder still exists while the settings file built from its path
    // is in use.
    UserDefaults defaults{dir.filePath(QStringLiteral("settings.ini"))};
};

TEST(CanvasFitTest, TheScaleOnlyEverShrinksInSinglePrecision) {
    struct Case {
        QSizeF content;
        QSizeF canvas;
        float expected;
    };
    // Each expected scale is the smaller of the width and height ratios, capped at 1. For 1200 x
    // 1800 on 1000 x 800, that is 800 / 1800 against 1000 / 1200. A page no larger than the canvas
    // in either direction keeps 1.
    for (const Case& c : {
             Case{{1200, 1800}, {1000, 800}, 800.0f / 1800.0f},
             Case{{600, 400}, {1000, 800}, 1.0f},
             Case{{1200, 800}, {1000, 800}, 1000.0f / 1200.0f},
             Case{{1000, 700}, {1000, 800}, 1.0f},
             // An equal height already counts as too tall; an equal width does not.
             Case{{1000, 800}, {1000, 800}, 1.0f},
             Case{{0, 0}, {1000, 800}, 1.0f},
         }) {
        // Exact equality: the float result has to match these float quotients bit for bit.
        EXPECT_EQ(CanvasFit::scaleToFit(c.content, c.canvas), c.expected)
            << c.content.width() << " x " << c.content.height();
    }
    // A stored window size that leaves no canvas still gives a positive scale.
    for (const QSizeF canvas : {QSizeF(0, 0), QSizeF(-422, -80), QSizeF(1000, 0)}) {
        // An empty, negative or zero-height canvas must still give a scale above zero, never zero
        // or negative.
        EXPECT_GT(CanvasFit::scaleToFit({1200, 1800}, canvas), 0.0f);
    }
}

TEST(CanvasFitTest, PlacementFollowsTheCanvasRuleBeforeTheMend) {
    struct Case {
        const char* name;
        QSizeF content;
        bool vertical;
        double screenVisibleWidth;
        QPointF expected;
    };
    // Only the raw rule is checked here, so some origins overflow once scaled. Horizontal 1200 x
    // 800 at 1000 / 1200 ends at (200 + 800) x 0.833 ≈ 833, below an 800-high canvas.
    const QSizeF canvas(1000, 800);
    for (const Case& c : {
             Case{"vertical 1200 x 1800", {1200, 1800}, true, 0, {500, 0}},
             Case{"horizontal 1200 x 800", {1200, 800}, false, 0, {0, 200}},
             Case{"horizontal 1200 x 800, window spans the screen",
                  {1200, 800},
                  false,
                  1422,
                  {0, 133}},
             Case{"horizontal 1800 x 1200", {1800, 1200}, false, 0, {0, 199}},
             Case{"small horizontal page", {600, 400}, false, 0, {200, 600}},
         }) {
        CanvasFit::PlacementInput input;
        input.content = c.content;
        input.bounds = canvas;
        input.scale = CanvasFit::scaleToFit(c.content, canvas);
        input.vertical = c.vertical;
        // storedWindowWidth equals the canvas width. With screenVisibleWidth 1422 the horizontal
        // 1200 x 800 page moves from y 200 to 133, while a width of 0 leaves it at 200.
        input.storedWindowWidth = 1000;
        input.screenVisibleWidth = c.screenVisibleWidth;
        EXPECT_EQ(CanvasFit::placementOrigin(input), c.expected) << c.name;
    }
}

TEST(CanvasFitTest, TheMendKeepsThePageWhollyOnTheCanvas) {
    struct Case {
        const char* name;
        QSizeF content;
        bool vertical;
        QPointF expected;
    };
    // Same inputs, now through fittedContentOrigin. The 1200 x 800 page that placementOrigin put
    // at y 200 comes to 160, because (160 + 800) x 1000 / 1200 is exactly 800.
    const QSizeF canvas(1000, 800);
    for (const Case& c : {
             Case{"vertical 1200 x 1800 already fits", {1200, 1800}, true, {500, 0}},
             Case{"horizontal 1200 x 800 comes down from 200", {1200, 800}, false, {0, 160}},
             Case{"vertical 1200 x 1300 comes left from 500", {1200, 1300}, true, {424, 0}},
             Case{"small horizontal page stays", {600, 400}, false, {200, 400}},
         }) {
        CanvasFit::PlacementInput input;
        input.content = c.content;
        input.bounds = canvas;
        input.scale = CanvasFit::scaleToFit(c.content, canvas);
        input.vertical = c.vertical;
        input.storedWindowWidth = 1000;
        const QPointF origin = CanvasFit::fittedContentOrigin(input);
        EXPECT_EQ(origin, c.expected) << c.name;
        // The origin is in unscaled page units, so the far edges are checked after multiplying by
        // the scale, with a small allowance for float rounding.
        const double s = static_cast<double>(input.scale);
        EXPECT_GE(origin.x(), 0.0) << c.name;
        EXPECT_GE(origin.y(), 0.0) << c.name;
        EXPECT_LE((origin.x() + c.content.width()) * s, canvas.width() + 1e-3) << c.name;
        EXPECT_LE((origin.y() + c.content.height()) * s, canvas.height() + 1e-3) << c.name;
    }
}

TEST_F(CanvasTest, FitsTheDocumentFromTheStoredWindowSize) {
    setWindow(QStringLiteral("1000"), QStringLiteral("800"));
    TETemplateDocument document(QRectF(0, 0, 1200, 1800));
    CanvasFit canvas(defaults);
    // Before any document is added, fitting and resizing leave the frame empty and the scale size
    // at 1 by 1.
    canvas.orientationChanged();
    canvas.windowDidReiszed();
    EXPECT_EQ(canvas.frame(), QRectF());
    EXPECT_EQ(canvas.getScaleSize(), QSizeF(1, 1));

    // Adding the document sizes the frame from the stored window and places the page by the
    // vertical rule. The scale stays 1 until orientationChanged fits it.
    canvas.addSubview(&document);
    EXPECT_EQ(canvas.frame(), QRectF(0, 0, 1000, 800));
    EXPECT_EQ(canvas.scale(), 1.0);
    EXPECT_EQ(canvas.contentFrame(), QRectF(500, 0, 1200, 1800));

    canvas.orientationChanged();
    // scale() reports the float fit widened to double, so the expected value is built the same
    // way.
    const double s = static_cast<double>(800.0f / 1800.0f);
    EXPECT_EQ(canvas.scale(), s);
    EXPECT_EQ(canvas.contentFrame(), QRectF(500, 0, 1200, 1800));
    // Scaled, the bounds hold the page: asking again changes nothing.
    EXPECT_EQ(canvas.getScaleSize(), QSizeF(1, 1));

    // On the widget, y downward from the canvas' top-left.
    const QRectF page = canvas.documentRectInWidget();
    // The widget rect multiplies the page-unit origin by the scale: 500 x 0.444 ≈ 222 pixels from
    // the left.
    EXPECT_DOUBLE_EQ(page.x(), 500 * s);
    EXPECT_NEAR(page.y(), 0.0, 1e-3);
    EXPECT_DOUBLE_EQ(page.width(), 1200 * s);
    EXPECT_DOUBLE_EQ(page.height(), 1800 * s);
    const QPointF point(321, 654);
    const QPointF back = canvas.widgetToDocument(canvas.documentToWidget(point));
    EXPECT_NEAR(back.x(), point.x(), 1e-9);
    EXPECT_NEAR(back.y(), point.y(), 1e-9);
    // Document y 1800, the page's bottom edge, maps onto the page rect's bottom, so y grows
    // downward in both spaces.
    EXPECT_NEAR(canvas.documentToWidget({0, 1800}).y(), page.bottom(), 1e-9);

    // Turning the page and re-fitting places it by the horizontal rule.
    document.changeTemplateOrientation();
    // The turned page is 1800 x 1200. The scale becomes 1000 / 1800, and the origin (0, 199)
    // matches the horizontal 1800 x 1200 placement case.
    canvas.orientationChanged();
    EXPECT_EQ(canvas.scale(), static_cast<double>(1000.0f / 1800.0f));
    EXPECT_EQ(canvas.contentFrame(), QRectF(0, 199, 1800, 1200));

    // A resized window is fitted again from the stored size.
    setWindow(QStringLiteral("1800"), QStringLiteral("1300"));
    // At 1800 x 1300 the page fits unscaled. The origin y 100 puts its bottom at 100 + 1200 =
    // 1300, exactly the canvas height.
    canvas.windowDidReiszed();
    EXPECT_EQ(canvas.frame(), QRectF(0, 0, 1800, 1300));
    EXPECT_EQ(canvas.scale(), 1.0);
    EXPECT_EQ(canvas.contentFrame(), QRectF(0, 100, 1800, 1200));
}

TEST_F(CanvasTest, AStoredSizeWithoutRoomStillShowsThePage) {
    // A negative width and a zero height: the page must still get a positive scale and a
    // non-negative origin.
    setWindow(QStringLiteral("-422"), QStringLiteral("0"));
    TETemplateDocument document(QRectF(0, 0, 1200, 1800));
    CanvasFit canvas(defaults);
    canvas.addSubview(&document);
    canvas.orientationChanged();
    EXPECT_GT(canvas.scale(), 0.0);
    EXPECT_GE(canvas.contentFrame().x(), 0.0);
    EXPECT_GE(canvas.contentFrame().y(), 0.0);
}

TEST_F(CanvasTest, TransformersRoundToTheNextWholeNumberByTheirRatio) {
    struct Case {
        double widthRatio;
        QVariant stored;
        qint64 shown;
    };
    TEWidthTransformer width(defaults);
    // Each stored value is divided by the width ratio and rounded. 21 / 2 = 10.5 goes to 11, 20.4
    // / 2 = 10.2 goes to 10, and 20.5 / 2 = 10.25 goes to 11, the same case roundedUp(10.25) pins
    // below. Numeric text counts as a number.
    for (const Case& c : {
             Case{0.5, 600, 1200},
             Case{0.5, 601, 1202},
             Case{2, 21, 11},
             Case{2, 20.4, 10},
             Case{2, 20.5, 11},
             Case{1, 10.7, 11},
             Case{1, QStringLiteral("10.2"), 10},
             Case{1, -10.2, -10},
         }) {
        // The ratio is read on every call, so changing the key between cases takes effect without
        // a new transformer.
        defaults.setObject(c.widthRatio, SettingsKeys::CUREENT_WIDTH_RATIO);
        EXPECT_EQ(width.transformedValue(c.stored), QVariant(c.shown))
            << c.stored.toString().toStdString() << " at " << c.widthRatio;
    }
    defaults.setObject(0.5, SettingsKeys::CUREENT_WIDTH_RATIO);
    // 1201 × 0.5 = 600.5 stays at the half step, then goes up.
    EXPECT_EQ(width.reverseTransformedValue(1201), QVariant(qint64{601}));
    EXPECT_EQ(width.reverseTransformedValue(1200), QVariant(qint64{600}));
    // 10.25 goes up while 10.2 goes down, so roundedUp is neither a plain ceiling nor a floor.
    EXPECT_EQ(RatioValueTransformer::roundedUp(10.25), 11);
    EXPECT_EQ(RatioValueTransformer::roundedUp(10.2), 10);
}

TEST_F(CanvasTest, AnAbsentZeroOrNegativeRatioCountsAsOne) {
    TEWidthTransformer width(defaults);
    TEHeightTransformer height(defaults);
    // Missing, zero, negative and non-numeric ratios all leave 300 unchanged, in both directions,
    // for both transformers.
    for (const QVariant& ratio : {QVariant(), QVariant(0), QVariant(-2), QVariant("abc")}) {
        defaults.setObject(ratio, SettingsKeys::CUREENT_WIDTH_RATIO);
        defaults.setObject(ratio, SettingsKeys::CUREENT_HEIGHT_RATIO);
        EXPECT_EQ(width.transformedValue(300), QVariant(qint64{300}));
        EXPECT_EQ(height.reverseTransformedValue(300), QVariant(qint64{300}));
    }
    // A valid ratio given as text: 300 / 4 = 75 is shown, and 75 x 4 = 300 is stored back.
    defaults.setObject(QStringLiteral("4"), SettingsKeys::CUREENT_HEIGHT_RATIO);
    EXPECT_EQ(height.transformedValue(300), QVariant(qint64{75}));
    EXPECT_EQ(height.reverseTransformedValue(75), QVariant(qint64{300}));
}

TEST_F(CanvasTest, AnAbsentValueGivesNothingOrForShownHeightsTheEmptyString) {
    TEWidthTransformer width(defaults);
    TEHeightTransformer height(defaults);
    // With no value, the width transformer gives an invalid QVariant both ways, and so does the
    // height transformer's reverse. Only the height's forward direction gives an empty string
    // instead.
    EXPECT_FALSE(width.transformedValue(QVariant()).isValid());
    EXPECT_FALSE(width.reverseTransformedValue(QVariant()).isValid());
    EXPECT_FALSE(height.reverseTransformedValue(QVariant()).isValid());
    EXPECT_EQ(height.transformedValue(QVariant()), QVariant(QStringLiteral("")));
    // Each kName must equal its class name spelled out.
    EXPECT_EQ(TEWidthTransformer::kName, QStringLiteral("TEWidthTransformer"));
    EXPECT_EQ(TEHeightTransformer::kName, QStringLiteral("TEHeightTransformer"));
}

} // namespace
