/*
 * Tests how DocumentRenderer turns a TETemplateDocument into an image, one layer type at a time.
 * It covers photo-slot placeholders and pictures, profile photos masked to an oval, outlines,
 * image layers and rotation. It also covers text prepared by TextDrawing: its value rules, font
 * fallback, automatic sizing, alignment, shadows, wrapping and caret. Helpers build a page in
 * kPage colour, add layers with integer frames, and find the bounding box of pixels that a
 * predicate accepts. Further tests check that drawing changes nothing in the model, that threads
 * render the same picture, PNG saving, and that extreme numbers still render.
 */
#include "composition/DocumentRenderer.h"
#include "composition/LayerRenderer.h"
#include "composition/LayoutEngine.h"
#include "composition/TextDrawing.h"
#include "platform/UndoManager.h"
#include "support/LogCapture.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLayer.h"

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A page colour that no tested fill uses, so margins and clipped areas can be told apart from
// drawn ones.
const QColor kPage(0x20, 0x40, 0x60);

// A page of the given size in kPage colour.
std::unique_ptr<TETemplateDocument> makePage(int width, int height) {
    // The page starts at the origin, so rendered images have exactly this width and height, as
    // SavesThePageAsPng checks.
    auto document = std::make_unique<TETemplateDocument>(QRectF(0, 0, width, height));
    document->setBackgroundColor(kPage);
    return document;
}

TETemplateLayer* addLayer(TETemplateDocument& document, const QString& type, const QRect& frame) {
    // The document takes ownership; the returned pointer stays valid as long as the document does.
    TETemplateLayer* layer = document.addLayer(std::make_unique<TETemplateLayer>(type));
    layer->setLeft(frame.x());
    layer->setTop(frame.y());
    layer->setWidth(frame.width());
    layer->setHeight(frame.height());
    return layer;
}

QImage render(const TETemplateDocument& document) {
    return DocumentRenderer::renderDocument(document);
}

QImage solidImage(int width, int height, const QColor& color) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

QRgb rgb(const QImage& image, int x, int y) {
    // Forces alpha to opaque, so comparisons look at colour only, even where a rendered pixel is
    // partly transparent.
    return image.pixel(x, y) | 0xff000000u;
}

// The default tolerance of 3 per channel covers antialiasing and colour conversion; tests pass a
// larger one where edges are blurred.
bool near(QRgb a, QRgb b, int tolerance = 3) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The bounds of the pixels inside `region` that `matches` accepts.
QRect pixelBounds(const QImage& image, const QRect& region,
                  const std::function<bool(QRgb)>& matches) {
    // Starts as a null QRect and grows by uniting with 1 x 1 rectangles. It stays null when
    // nothing matches, and tests read that as "no such pixels". Clipping to image.rect() keeps
    // pixel() in range when a region reaches past the image, as the caret region can.
    QRect bounds;
    const QRect area = region & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (matches(image.pixel(x, y))) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

// Pixels clearly darker than a light background.
bool dark(QRgb pixel) {
    // Below 100 of 255 in gray counts as ink on a white page.
    return qGray(pixel) < 100;
}

} // namespace

TEST(LayerRendering, PhotoSlotPlaceholderColoursAndLabel) {
    struct Case {
        qint64 photoNumber;
        QColor fill;
        bool label;
    };
    // The neutral placeholder gray is two thirds of full intensity in each channel.
    const QColor lightGray = QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3);
    // Photo numbers 1 to 4 each get their own colour and a label; 0 and numbers above 4 get plain
    // light gray without a label; -1 draws no placeholder, so the page shows through.
    const std::vector<Case> cases{
        {1, lightGray, true},
        {2, QColor(0xA9, 0xCF, 0x55), true},
        {3, QColor(0x70, 0xB7, 0xB9), true},
        {4, QColor(0x3D, 0x4C, 0x53), true},
        {0, lightGray, false},
        {5, lightGray, false},
        {7, lightGray, false},
        {-1, kPage, false},
    };
    for (const Case& c : cases) {
        auto page = makePage(700, 400);
        TETemplateLayer* slot = addLayer(*page, QStringLiteral("Photo"), QRect(0, 0, 700, 400));
        // Without an outline, pixel (10, 10) shows the fill itself.
        slot->setStrokeThickness(0);
        slot->setPhotoNumber(c.photoNumber);
        const QImage image = render(*page);
        EXPECT_TRUE(near(rgb(image, 10, 10), c.fill.rgb()))
            << "photo number " << c.photoNumber << ": " << std::hex << rgb(image, 10, 10);
        // The label is drawn in a dark gray at one third intensity, which no fill colour comes
        // close to.
        const QRgb darkGray = QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3).rgb();
        const QRect label = pixelBounds(image, image.rect(),
                                        [&](QRgb p) { return near(p | 0xff000000u, darkGray); });
        EXPECT_EQ(!label.isNull(), c.label) << "photo number " << c.photoNumber;
        if (c.label) {
            // One line of bold 128-point text, centred both ways.
            EXPECT_NEAR(label.center().x(), 350, 6);
            EXPECT_NEAR(label.center().y(), 200, 30);
            EXPECT_GT(label.width(), 250);
            EXPECT_LT(label.height(), 128);
        }
        EXPECT_FALSE(slot->fillColor().isValid()) << "the placeholder is drawn, not stored";
    }
}

TEST(LayerRendering, PhotoSlotShowsItsPictureStretched) {
    auto page = makePage(200, 100);
    TETemplateLayer* slot = addLayer(*page, QStringLiteral("Photo"), QRect(0, 0, 200, 100));
    slot->setStrokeThickness(0);
    // A 2 x 1 picture, red on the left and blue on the right. Stretched to 200 x 100, each colour
    // covers one half, which x 20 and x 180 sample.
    QImage picture = solidImage(2, 1, Qt::red);
    picture.setPixelColor(1, 0, Qt::blue);
    slot->setPhotoImage(picture);
    const QImage image = render(*page);
    EXPECT_TRUE(near(rgb(image, 20, 50), QColor(Qt::red).rgb(), 10));
    EXPECT_TRUE(near(rgb(image, 180, 50), QColor(Qt::blue).rgb(), 10));
}

TEST(LayerRendering, PlacedPhotoIsFittedAndCentredInItsFrame) {
    // A 400 x 300 slot with a 4-pixel outline: the photo's frame is (4, 4, 392, 292). A 2:1
    // photo fits as 392 x 196, centred: rows 52 to 247, the margins transparent.
    auto page = makePage(400, 300);
    TETemplateLayer* slot = addLayer(*page, QStringLiteral("Photo"), QRect(0, 0, 400, 300));
    slot->setStrokeThickness(4);
    slot->setStrokeColor(Qt::white);
    slot->setPlacedPhoto(solidImage(200, 100, Qt::red), QRectF(4, 4, 392, 292));
    // No placeholder is drawn behind the photo, so the transparent margins show the page colour.
    slot->setPhotoNumber(-1);
    const QImage image = render(*page);

    const QRect photo = pixelBounds(image, image.rect(), [](QRgb p) {
        return qRed(p) > 200 && qGreen(p) < 50 && qBlue(p) < 50;
    });
    EXPECT_EQ(photo, QRect(4, 52, 392, 196));
    EXPECT_TRUE(near(rgb(image, 200, 30), kPage.rgb())) << "top margin shows the page";
    EXPECT_TRUE(near(rgb(image, 200, 270), kPage.rgb())) << "bottom margin shows the page";
    // The wide tolerance allows for the antialiased edge where the outline meets the photo.
    EXPECT_TRUE(near(rgb(image, 2, 150), QColor(Qt::white).rgb(), 60)) << "outline beneath";

    // A tall photo fits the height instead.
    slot->setPlacedPhoto(solidImage(100, 200, Qt::red), QRectF(4, 4, 392, 292));
    // 100 x 200 in 392 x 292 fits at height 292 and width 146; x = 4 + (392 - 146) / 2 = 127.
    const QImage tall = render(*page);
    const QRect upright = pixelBounds(
        tall, tall.rect(), [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 50 && qBlue(p) < 50; });
    EXPECT_EQ(upright, QRect(127, 4, 146, 292));
}

TEST(LayerRendering, FitRuleRoundsPositionAndRoundsSizeUp) {
    // The picture is scaled to fit, then the position is rounded and the size rounded up. For 4000
    // x 3000 in 1800 x 1200 the scale is 0.4, giving 1600 x 1200 at x 100. For 3:1 in 100 x 100
    // the height 33.33 rounds up to 34 and y 33.33 rounds to 33.
    EXPECT_EQ(LayerRenderer::fittedPictureRect(QRectF(4, 4, 392, 292), QSizeF(200, 100)),
              QRectF(4, 52, 392, 196));
    EXPECT_EQ(LayerRenderer::fittedPictureRect(QRectF(0, 0, 1800, 1200), QSizeF(4000, 3000)),
              QRectF(100, 0, 1600, 1200));
    EXPECT_EQ(LayerRenderer::fittedPictureRect(QRectF(0, 0, 100, 100), QSizeF(3, 1)),
              QRectF(0, 33, 100, 34));
}

TEST(LayerRendering, CircularProfilePhotoIsMaskedButItsOutlineIsRectangular) {
    auto page = makePage(200, 200);
    TETemplateLayer* profile =
        addLayer(*page, QStringLiteral("ProfilePhoto"), QRect(0, 0, 200, 200));
    // A 10 x 10 red picture stretched over 200 x 200, then clipped to the inscribed oval.
    profile->setPhotoImage(solidImage(10, 10, Qt::red));
    profile->setStrokeThickness(4);
    profile->setStrokeColor(Qt::blue);
    const QImage image = render(*page);
    EXPECT_TRUE(near(rgb(image, 100, 100), QColor(Qt::red).rgb())) << "picture inside the oval";
    // (12, 12) lies about 124 pixels from the centre (100, 100), outside the circle of radius 100,
    // so it shows the page.
    EXPECT_TRUE(near(rgb(image, 12, 12), kPage.rgb())) << "clipped outside the oval";
    EXPECT_TRUE(near(rgb(image, 2, 2), QColor(Qt::blue).rgb(), 70)) << "outline in the corner";
    EXPECT_TRUE(near(rgb(image, 2, 100), QColor(Qt::blue).rgb(), 70));

    // Overlay type 1 is the square form, which draws no mask.
    profile->setProfilePhotoOverlayType(1);
    const QImage square = render(*page);
    EXPECT_TRUE(near(rgb(square, 12, 12), QColor(Qt::red).rgb())) << "a square is not masked";
}

TEST(LayerRendering, ProfilePhotoWithoutPictureShowsThePlaceholder) {
    auto page = makePage(200, 200);
    addLayer(*page, QStringLiteral("ProfilePhoto"), QRect(0, 0, 200, 200));
    const QImage image = render(*page);
    // A built-in placeholder picture fills the oval, so the centre differs clearly from the page.
    EXPECT_FALSE(near(rgb(image, 100, 100), kPage.rgb(), 20));
    EXPECT_TRUE(near(rgb(image, 5, 5), kPage.rgb())) << "still masked to the oval";
    EXPECT_FALSE(LayerRenderer::dummyProfilePhoto().isNull());
}

TEST(LayerRendering, OutlineIsInsetByHalfItsWidthAndShiftedByHalfAPixel) {
    // Thickness 4 on a 100 x 60 rectangle: the stroke covers x from 0.5 to 4.5 on the left and
    // from 95.5 to 99.5 on the right.
    auto page = makePage(100, 60);
    TETemplateLayer* rectangle = addLayer(*page, QStringLiteral("Rectangle"), QRect(0, 0, 100, 60));
    rectangle->setFillColor(Qt::white);
    rectangle->setStrokeColor(Qt::black);
    rectangle->setStrokeThickness(4);
    const QImage image = render(*page);
    // Pixels 1 to 3 and 96 to 98 lie wholly inside the stroke and are pure black.
    for (int x : {1, 2, 3, 96, 97, 98}) {
        EXPECT_EQ(qGray(rgb(image, x, 30)), 0) << "x " << x;
    }
    // The edge pixels are half covered, so white mixed half with black gives a gray near 128.
    for (int x : {0, 4, 95, 99}) {
        const int gray = qGray(rgb(image, x, 30));
        EXPECT_GT(gray, 100) << "half-covered edge pixel at x " << x;
        EXPECT_LT(gray, 160) << "half-covered edge pixel at x " << x;
    }
    // Inside the stroke the white fill shows at full brightness.
    EXPECT_EQ(qGray(rgb(image, 6, 30)), 255);

    // An ellipse's outline is an oval: the corner keeps the page colour.
    rectangle->setType(QStringLiteral("Ellipse"));
    const QImage oval = render(*page);
    // The corner lies outside the oval stroke and keeps the page colour, while the stroke still
    // covers (2, 30) on the left side.
    EXPECT_TRUE(near(rgb(oval, 2, 2), kPage.rgb()));
    EXPECT_EQ(qGray(rgb(oval, 2, 30)), 0);
}

TEST(LayerRendering, ImageLayerIsStretchedToItsBounds) {
    QTemporaryDir dir;
    QImage picture = solidImage(2, 1, Qt::red);
    picture.setPixelColor(1, 0, Qt::green);
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(picture.save(path));
    auto page = makePage(300, 100);
    TETemplateLayer* layer = addLayer(*page, QStringLiteral("Image"), QRect(50, 0, 200, 100));
    layer->setImagePath(path);
    const QImage image = render(*page);
    EXPECT_TRUE(near(rgb(image, 60, 50), QColor(Qt::red).rgb(), 10));
    EXPECT_TRUE(near(rgb(image, 240, 50), QColor(Qt::green).rgb(), 10));
    EXPECT_TRUE(near(rgb(image, 20, 50), kPage.rgb()));
}

TEST(LayerRendering, LayersRotateAboutTheirFrameCentre) {
    auto page = makePage(200, 200);
    // A 100 x 20 bar centred at (100, 100). Turned 90 degrees it stands 20 x 100 from y 50 to 150,
    // so (100, 55) and (100, 145) are red and (60, 100) is not.
    TETemplateLayer* bar = addLayer(*page, QStringLiteral("Rectangle"), QRect(50, 90, 100, 20));
    bar->setFillColor(Qt::red);
    bar->setStrokeThickness(0);
    bar->setRotation(90);
    const QImage image = render(*page);
    EXPECT_TRUE(near(rgb(image, 100, 55), QColor(Qt::red).rgb()));
    EXPECT_TRUE(near(rgb(image, 100, 145), QColor(Qt::red).rgb()));
    EXPECT_TRUE(near(rgb(image, 60, 100), kPage.rgb()));
}

// The editor's canvas redraws a layer when it announces a change; a draw that changed the model
// would announce changes from inside a paint and record undo steps nobody made.
TEST(LayerRendering, DrawingChangesNothingItDraws) {
    UndoManager undo;
    auto page = makePage(600, 400);
    page->setUndoManager(&undo);
    addLayer(*page, QStringLiteral("Photo"), QRect(0, 0, 300, 300))->setPhotoNumber(3);
    addLayer(*page, QStringLiteral("Photo"), QRect(300, 0, 300, 300))->setPhotoNumber(-1);
    TETemplateLayer* text = addLayer(*page, QStringLiteral("Text"), QRect(0, 300, 300, 100));
    // A null text, invalid colours and a missing font family all need defaults while drawing; the
    // test checks that those defaults never reach the layer.
    text->setText(QString());
    text->setTextColor(QColor());
    text->setShadowColor(QColor());
    text->setTextFont(QStringLiteral("No Such Family 43"));
    addLayer(*page, QStringLiteral("UserDataElement"), QRect(300, 300, 300, 100))
        ->setTextFont(QString());
    addLayer(*page, QStringLiteral("ProfilePhoto"), QRect(500, 0, 100, 100));
    addLayer(*page, QStringLiteral("Ellipse"), QRect(0, 0, 50, 50));
    // Clears the undo steps of the setup, so canUndo afterwards reflects only what drawing did.
    undo.removeAllActions();

    int changes = 0;
    QObject::connect(page.get(), &TETemplateDocument::changed, [&changes] { ++changes; });
    for (TETemplateLayer* layer : page->layers()) {
        QObject::connect(layer, &TETemplateLayer::changed, [&changes] { ++changes; });
        QObject::connect(layer, &TETemplateLayer::needsDisplay, [&changes] { ++changes; });
    }
    LogCapture log;
    const QImage first = render(*page);
    const QImage second = render(*page);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(undo.canUndo());
    // Two draws of the unchanged model give identical pictures.
    EXPECT_EQ(first, second);
    EXPECT_TRUE(text->text().isNull());
    EXPECT_FALSE(text->textColor().isValid());
    EXPECT_EQ(text->textFont(), QStringLiteral("No Such Family 43"));
    EXPECT_EQ(log.lines().filter(QStringLiteral("No Such Family 43")).size(), 1)
        << "the fall-back font is reported once per layer, not at every draw";
    page->setUndoManager(nullptr);
}

TEST(LayerText, ValueRules) {
    struct Case {
        QString type;
        qint64 dataType;
        QString text;
        QString drawn;
    };
    // The sample caption for data type 2, drawn when the layer has no caption text of its own.
    const QString caption = TextDrawing::sampleText(2);
    // A Text layer draws its own text, and a null text is drawn as an empty string. For a
    // UserDataElement, type 1 with null text gives the sample date but keeps even " "; type 0
    // replaces "Text" with the sample user name; type 2 with empty text gives the sample caption;
    // type 3 keeps its link. Type 9 keeps its text, and null stays null.
    const std::vector<Case> cases{
        {QStringLiteral("Text"), 0, QStringLiteral("Hello"), QStringLiteral("Hello")},
        {QStringLiteral("Text"), 0, QStringLiteral("Text"), QStringLiteral("Text")},
        {QStringLiteral("Text"), 0, QString(), QStringLiteral("")},
        {QStringLiteral("UserDataElement"), 1, QString(), QStringLiteral("1 Jan 2015 at 1:30am")},
        {QStringLiteral("UserDataElement"), 1, QStringLiteral(" "), QStringLiteral(" ")},
        {QStringLiteral("UserDataElement"), 0, QStringLiteral("Text"), QStringLiteral("@username")},
        {QStringLiteral("UserDataElement"), 2, QStringLiteral(""), caption},
        {QStringLiteral("UserDataElement"), 3, QStringLiteral("x.y/p/1"),
         QStringLiteral("x.y/p/1")},
        {QStringLiteral("UserDataElement"), 9, QStringLiteral("Text"), QStringLiteral("Text")},
        {QStringLiteral("UserDataElement"), 9, QString(), QString()},
    };
    for (const Case& c : cases) {
        TETemplateLayer layer(c.type);
        layer.setImageDataType(c.dataType);
        layer.setWidth(300);
        layer.setHeight(100);
        layer.setText(c.text);
        const TextDrawing::LayerText text = TextDrawing::prepareLayerText(layer);
        EXPECT_EQ(text.value, c.drawn)
            << c.type.toStdString() << " " << c.dataType << " '" << c.text.toStdString() << "'";
    }
}

TEST(LayerText, UnsetTextLayerDrawsNothing) {
    auto page = makePage(300, 100);
    TETemplateLayer* layer = addLayer(*page, QStringLiteral("Text"), QRect(0, 0, 300, 100));
    layer->setText(QString());
    const QImage image = render(*page);
    EXPECT_EQ(TextDrawing::prepareLayerText(*layer).value, QStringLiteral(""));
    // The empty value draws nothing: no pixel differs from the page.
    EXPECT_TRUE(pixelBounds(image, image.rect(), [](QRgb p) {
                    return !near(p | 0xff000000u, kPage.rgb());
                }).isNull());
}

TEST(LayerText, UnsetColoursDrawBlack) {
    TETemplateLayer layer(QStringLiteral("UserDataElement"));
    layer.setWidth(300);
    layer.setHeight(100);
    layer.setTextColor(QColor());
    layer.setShadowColor(QColor());
    const TextDrawing::LayerText text = TextDrawing::prepareLayerText(layer);
    // Invalid colours become black only in the prepared text, not in the layer.
    EXPECT_EQ(text.color, QColor(Qt::black));
    EXPECT_EQ(text.shadow.color, QColor(Qt::black));
    EXPECT_FALSE(layer.textColor().isValid()) << "the layer keeps its own value";
}

TEST(LayerText, MissingFontDrawsInHelveticaWithTheErrorLine) {
    LogCapture log;
    TETemplateLayer layer(QStringLiteral("Text"));
    layer.setWidth(300);
    layer.setHeight(100);
    layer.setTextFont(QStringLiteral("No Such Family 42"));
    const TextDrawing::LayerText text = TextDrawing::prepareLayerText(layer);
    const QString line = QStringLiteral("_textFont [No Such Family 42] not found in mac system "
                                        "font list so defaulting to Helvetica");
    EXPECT_TRUE(log.contains(line));
    EXPECT_EQ(text.textFont.family, QStringLiteral("Helvetica"));
    EXPECT_EQ(layer.textFont(), QStringLiteral("No Such Family 42"))
        << "a station that has the font prints it";

    log.clear();
    TextDrawing::prepareLayerText(layer);
    // Nothing is logged on the second call because the checked family is remembered.
    EXPECT_TRUE(log.lines().isEmpty()) << "the checked family is cached, so it is logged once";

    layer.setBold(true);
    TextDrawing::prepareLayerText(layer);
    // Turning bold on changes the text settings, so the family is checked and the line logged
    // again.
    EXPECT_TRUE(log.contains(line)) << "a change of the text settings checks the font again";
}

TEST(LayerText, AutoSizeIsTheLargestFittingSizeAndIsCached) {
    TETemplateLayer layer(QStringLiteral("Text"));
    layer.setWidth(300);
    layer.setHeight(100);
    layer.setText(QStringLiteral("Summer party"));
    TextDrawing::LayerText text = TextDrawing::prepareLayerText(layer);
    const TextFont font{QStringLiteral("Helvetica"), false, false};
    // prepareLayerText stores the size it found on the layer.
    const int size = static_cast<int>(layer.cachedTextSize());
    ASSERT_GT(size, 0);
    EXPECT_EQ(text.size, size);
    const QSizeF fits = TextDrawing::measure(QStringLiteral("Summer party"), font, size);
    const QSizeF overflows = TextDrawing::measure(QStringLiteral("Summer party"), font, size + 1);
    // The size found fits within 250 of the 300 pixels of width and within the full 100-pixel
    // height. One point more breaks one of those bounds, and that overflowing measurement is what
    // the layer caches as its bounds.
    EXPECT_LE(fits.width(), 250);
    EXPECT_LE(fits.height(), 100);
    EXPECT_TRUE(overflows.width() > 250 || overflows.height() > 100);
    EXPECT_EQ(layer.cachedTextBounds(), overflows);

    // The cache is reused as long as the layer does not change...
    layer.setCachedTextSize(17);
    text = TextDrawing::prepareLayerText(layer);
    EXPECT_EQ(text.size, 17);
    // ...and searched afresh after a change.
    layer.setText(QStringLiteral("Summer"));
    text = TextDrawing::prepareLayerText(layer);
    // The shorter text fits at a larger size than before.
    EXPECT_GT(text.size, size);

    // A fixed size index n draws at n + 5 points and searches nothing.
    layer.setFontSizeIndex(7);
    text = TextDrawing::prepareLayerText(layer);
    // Index 7 draws at 7 + 5 = 12 points, and the cached auto size is reset to 0.
    EXPECT_EQ(text.size, 12);
    EXPECT_EQ(layer.cachedTextSize(), 0.0f);
}

TEST(LayerText, DateAndLinkAreRightAlignedOthersLeft) {
    struct Case {
        qint64 dataType;
        bool right;
    };
    // Data type 0 is left-aligned; types 1 and 3 are right-aligned.
    for (const Case& c : std::vector<Case>{{0, false}, {1, true}, {3, true}}) {
        auto page = makePage(600, 100);
        page->setBackgroundColor(Qt::white);
        TETemplateLayer* layer =
            addLayer(*page, QStringLiteral("UserDataElement"), QRect(0, 0, 600, 100));
        layer->setImageDataType(c.dataType);
        // Index 25 gives 30-point text, large enough to measure its ink.
        layer->setFontSizeIndex(25);
        const QImage image = render(*page);
        const QRect ink = pixelBounds(image, image.rect(), dark);
        ASSERT_FALSE(ink.isNull()) << c.dataType;
        if (c.right) {
            // Right-aligned ink ends within 6 pixels of the right edge and starts well away from
            // the left one.
            EXPECT_GE(ink.right(), 594) << c.dataType;
            EXPECT_GT(ink.left(), 150) << c.dataType;
        } else {
            EXPECT_LE(ink.left(), 5) << c.dataType;
            EXPECT_LT(ink.right(), 300) << c.dataType;
        }
        // Vertically centred.
        EXPECT_NEAR(ink.center().y(), 50, 8) << c.dataType;
    }
}

TEST(LayerText, ShadowFallsInItsDirectionOnThePage) {
    // White text on a white page shows only its black shadow; the edges of the shadow's ink,
    // compared with the ink of the same text drawn in black, give the offset on the page.
    auto renderLayer = [](const QColor& textColor, qint64 distance, qint64 angle, qint64 rotation) {
        auto page = makePage(400, 200);
        page->setBackgroundColor(Qt::white);
        // Text starts at the left edge, which would cut a shadow cast to the left; a date is
        // right-aligned.
        TETemplateLayer* layer = addLayer(
            *page, angle == 180 ? QStringLiteral("UserDataElement") : QStringLiteral("Text"),
            QRect(50, 50, 300, 100));
        layer->setImageDataType(1);
        layer->setText(QStringLiteral("Shadow"));
        layer->setTextColor(textColor);
        layer->setShadowColor(Qt::black);
        layer->setDistance(distance);
        layer->setAngle(angle);
        layer->setRotation(rotation);
        const QImage image = render(*page);
        return pixelBounds(image, image.rect(), dark);
    };
    struct Case {
        qint64 angle;
        qint64 rotation;
        QPoint shift;
    };
    // The distance is 10 and angles go clockwise on the page, because y grows downward. At 45
    // degrees, 10 · cos 45° ≈ 7.07 rounds to 7 on each axis.
    const std::vector<Case> cases{{0, 0, {10, 0}},
                                  {90, 0, {0, 10}},
                                  {45, 0, {7, 7}},
                                  {180, 0, {-10, 0}},
                                  {270, 0, {0, -10}},
                                  // A layer turned upside down still casts it down the page.
                                  {90, 180, {0, 10}}};
    for (const Case& c : cases) {
        const QRect text = renderLayer(Qt::black, 0, c.angle, c.rotation);
        const QRect shadow = renderLayer(Qt::white, 10, c.angle, c.rotation);
        ASSERT_FALSE(shadow.isNull());
        // The edge on the side the shadow moves toward is compared, because the white text can
        // hide part of the shadow on the other side.
        const int dx =
            c.shift.x() >= 0 ? shadow.right() - text.right() : shadow.left() - text.left();
        const int dy =
            c.shift.y() >= 0 ? shadow.bottom() - text.bottom() : shadow.top() - text.top();
        EXPECT_EQ(QPoint(dx, dy), c.shift) << "angle " << c.angle << " rotation " << c.rotation;
    }
}

TEST(LayerText, FixedSizeCaptionWrapsInsideAOnePixelMarginAutoDrawsOneLineAtTheTop) {
    auto page = makePage(300, 400);
    page->setBackgroundColor(Qt::white);
    TETemplateLayer* caption =
        addLayer(*page, QStringLiteral("UserDataElement"), QRect(0, 0, 300, 400));
    caption->setImageDataType(2);
    // The default index 24 gives 29 points, the size lineMetrics uses below.
    ASSERT_EQ(caption->fontSizeIndex(), 24);
    const QImage wrapped = render(*page);
    const QRect ink = pixelBounds(wrapped, wrapped.rect(), dark);
    ASSERT_FALSE(ink.isNull());
    // The wrapped text stays one pixel inside each side of the 300-pixel width and starts at least
    // one pixel from the top.
    EXPECT_GE(ink.left(), 1);
    EXPECT_LE(ink.right(), 298);
    EXPECT_GE(ink.top(), 1);
    const double lineHeight =
        TextDrawing::lineMetrics({QStringLiteral("Helvetica"), false, false}, 29).lineHeight;
    EXPECT_GT(ink.height(), 8 * lineHeight) << "the sample caption takes many lines";

    // With "Auto" it is one line, from the top edge, so small that it fits 250 pixels.
    caption->setFontSizeIndex(0);
    const QImage oneLine = render(*page);
    const QRect lineInk =
        pixelBounds(oneLine, oneLine.rect(), [](QRgb p) { return qGray(p) < 200; });
    ASSERT_FALSE(lineInk.isNull());
    EXPECT_LT(lineInk.top(), 3);
    EXPECT_LT(lineInk.bottom(), 10);
    EXPECT_LE(lineInk.right(), 251);
}

TEST(LayerText, CaretShowsWhileEditingInItsBlinkPhase) {
    auto page = makePage(400, 100);
    page->setBackgroundColor(Qt::white);
    TETemplateLayer* layer = addLayer(*page, QStringLiteral("Text"), QRect(0, 0, 400, 100));
    layer->setText(QStringLiteral("ab"));
    // Index 35 gives 40-point text.
    layer->setFontSizeIndex(35);
    const QImage plain = render(*page);
    const QRect textInk = pixelBounds(plain, plain.rect(), dark);

    layer->setIsEditingText(true);
    // With the timer set up, the caret starts in its visible phase.
    layer->setupCursorTimer();
    const QImage editing = render(*page);
    // The caret is looked for just to the right of the text's ink.
    const QRect caretRegion(textInk.right() + 2, 0, 40, 100);
    EXPECT_FALSE(pixelBounds(editing, caretRegion, dark).isNull());

    // updateCaret moves to the next blink phase, in which the caret is hidden.
    layer->updateCaret();
    const QImage blinkedOff = render(*page);
    EXPECT_TRUE(pixelBounds(blinkedOff, caretRegion, dark).isNull());
    // The cursor timer is removed once the test is done with it.
    layer->discardCursorTimer();
}

TEST(DocumentRendering, RendersOnWorkerThreadsAsOnTheMainThread) {
    // Each print renders its own document on its own thread; the pictures must not differ.
    auto makeDocument = [] {
        auto page = makePage(600, 400);
        page->setBackgroundColor(Qt::white);
        TETemplateLayer* title = addLayer(*page, QStringLiteral("Text"), QRect(20, 20, 560, 120));
        title->setText(QStringLiteral("Threads"));
        title->setBold(true);
        title->setSpread(6);
        title->setDistance(5);
        title->setAngle(60);
        TETemplateLayer* caption =
            addLayer(*page, QStringLiteral("UserDataElement"), QRect(20, 150, 560, 200));
        caption->setImageDataType(2);
        caption->setItalic(true);
        addLayer(*page, QStringLiteral("Photo"), QRect(400, 300, 150, 90))->setPhotoNumber(2);
        return page;
    };
    const auto reference = makeDocument();
    const QImage expected = render(*reference);

    // Each thread writes only its own element of results. wait() returns before the results are
    // read, so no element is read while its thread may still write it.
    std::vector<QImage> results(4);
    std::vector<std::unique_ptr<QThread>> threads;
    for (QImage& result : results) {
        threads.emplace_back(QThread::create([&result, &makeDocument] {
            const auto document = makeDocument();
            result = render(*document);
        }));
    }
    for (auto& thread : threads) {
        thread->start();
    }
    for (auto& thread : threads) {
        thread->wait();
    }
    for (const QImage& result : results) {
        EXPECT_EQ(result, expected);
    }
}

TEST(DocumentRendering, SavesThePageAsPng) {
    QTemporaryDir dir;
    auto page = makePage(120, 80);
    const QString path = dir.filePath(QStringLiteral("preview.png"));
    // Saves to a plain file path and must write a PNG of the page's size.
    ASSERT_TRUE(page->saveAsImageAtURL(path));
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    EXPECT_EQ(image.size(), QSize(120, 80));
    EXPECT_TRUE(near(rgb(image, 60, 40), kPage.rgb()));
    // Saving into a folder that does not exist fails.
    EXPECT_FALSE(page->saveAsImageAtURL(dir.filePath("missing/preview.png")));
}

namespace {

// Numbers from a template file reach the renderer unchecked; absurd ones must not crash a print.
TEST(RendererLimits, AbsurdShadowAndGeometryStillRender) {
    // No background colour is set; the test only needs the render to produce an image.
    TETemplateDocument document(QRectF(0, 0, 200, 100));
    auto text = std::make_unique<TETemplateLayer>(QStringLiteral("Text"));
    text->setWidth(180);
    text->setHeight(80);
    text->setText(QStringLiteral("Cheers"));
    // The largest qint64 values reach the renderer's shadow spread and distance, and the photo
    // layer's width and height below.
    text->setSpread(std::numeric_limits<qint64>::max());
    text->setDistance(std::numeric_limits<qint64>::max());
    document.addLayer(std::move(text));
    auto photo = std::make_unique<TETemplateLayer>(QStringLiteral("Photo"));
    photo->setWidth(std::numeric_limits<qint64>::max());
    photo->setHeight(std::numeric_limits<qint64>::max());
    TETemplateLayer* photoLayer = document.addLayer(std::move(photo));

    // The render must still produce an image, not a null one.
    EXPECT_FALSE(DocumentRenderer::renderDocument(document, 1.0).isNull());
    // The photo frame derived from the huge layer must not end up with a negative width or height.
    const QRect frame = LayoutEngine::photoFrameInLayer(*photoLayer);
    EXPECT_GE(frame.width(), 0);
    EXPECT_GE(frame.height(), 0);
}

} // namespace
