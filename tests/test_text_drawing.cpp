/*
 * Tests the text-drawing helpers and the auto-sizing text field with GoogleTest. Text measurement
 * is checked against QFontMetricsF, and box fitting against a brute-force linear search. Shadow
 * offsets and sample captions are checked against fixed tables, and the rest by scanning the
 * pixels of QImages the code paints into. The anonymous-namespace helpers make blank or white
 * images and find ink bounds or colourful pixels. Each test builds its own images and painters,
 * and the tests share only the constant faces and these helpers.
 */
#include "composition/AutoTextSizeTextField.h"
#include "composition/TextDrawing.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The automatic size as the drawing rule defines it: try 1, 2, 3, ... and stop at the first
// size whose unwrapped measurement is wider than the box less the margin or higher than the box;
// the answer is the size before it.
TextDrawing::FittedSize linearFit(const QString& text, const TextFont& font, const QSizeF& box,
                                  double margin) {
    // Counts up from 1 and stops at the first size that fails. A size is also cut off just past
    // kMaximumFontSize, so the loop ends at kMaximumFontSize + 1 at most. If size 1 is already too
    // wide, the answer is size 0.
    int size = 1;
    for (;; ++size) {
        const QSizeF measured = TextDrawing::measure(text, font, size);
        if (size > TextDrawing::kMaximumFontSize || measured.width() > box.width() - margin ||
            measured.height() > box.height()) {
            break;
        }
    }
    // overflowBounds is the measurement at the first failing size, not at the returned size. So
    // fitToBox must report the same size-plus-one measurement for the equality checks below to
    // hold.
    return TextDrawing::FittedSize{size - 1, TextDrawing::measure(text, font, size)};
}

const TextFont kHelvetica{QStringLiteral("Helvetica"), false, false};

// The rectangle covering every pixel whose alpha is above `threshold`.
QRect inkBounds(const QImage& image, int threshold = 100) {
    // Starts as a null QRect, and each qualifying pixel is united in as a 1x1 rect. If no pixel
    // passes the threshold the result stays null, which the tests check with isNull.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > threshold) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

// Pixels far from grey: black or dark text anti-aliased on white never gets near this.
int colourfulPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // The spread between the strongest and weakest channel is 0 for any grey. Only pixels
            // whose spread exceeds 80 count as colour.
            const int high = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            const int low = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            if (high - low > 80) {
                ++count;
            }
        }
    }
    return count;
}

QImage drawnOnWhite(const QString& text, const TextFont& textFont, int size) {
    const QSizeF measured = TextDrawing::measure(text, textFont, size);
    // The image is padded by `size` pixels on every side and the text is drawn at (size, size).
    // Ink that stays within the measured width therefore starts about `size` pixels in, which the
    // emoji test relies on.
    QImage image(static_cast<int>(measured.width()) + 2 * size,
                 static_cast<int>(measured.height()) + 2 * size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    TextDrawing::drawText(painter, QPointF(size, size), text, textFont, size, Qt::black);
    return image;
}

// The faces of the shipped templates, the aliases the editor offers and one that is missing.
const std::vector<TextFont> kFaces = {
    {QStringLiteral("Helvetica"), false, false},    {QStringLiteral("Helvetica"), true, true},
    {QStringLiteral("Times"), false, true},         {QStringLiteral("URW Gothic"), false, false},
    {QStringLiteral("URW Bookman"), true, false},   {QStringLiteral("C059"), false, false},
    {QStringLiteral("P052"), false, true},          {QStringLiteral("DejaVu Sans"), false, false},
    {QStringLiteral("No Such Face"), false, false},
};

QImage transparentImage(int width, int height) {
    // Premultiplied ARGB filled with transparent, so inkBounds can find drawn pixels by alpha
    // alone.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

// Compares fitToBox with linearFit over 4 fonts x 12 texts x 13 boxes x 2 margins, which is 1248
// cases. ASSERT stops at the first mismatch, and the message names its text, box, margin and font.
TEST(TextDrawing, FitToBoxEqualsTheLinearSearch) {
    const QStringList texts{
        QString(),
        QStringLiteral(" "),
        QStringLiteral("i"),
        QStringLiteral("W"),
        QStringLiteral("Text"),
        QStringLiteral("@username"),
        QStringLiteral("1 Jan 2015 at 1:30am"),
        QStringLiteral("AV To Wa Yo fi ffl"),
        QStringLiteral("two\nlines of text"),
        QStringLiteral("trailing blanks   "),
        QStringLiteral("Ünïcödé — «quotes» ½"),
        TextDrawing::sampleText(2),
    };
    const std::vector<TextFont> fonts{
        kHelvetica,
        {QStringLiteral("Helvetica"), true, false},
        {QStringLiteral("Helvetica"), true, true},
        {QStringLiteral("DejaVu Serif"), false, true},
    };
    // Widths 49, 50 and 51 straddle the 50 margin: at 49 the room is -1, at 50 it is 0 and at 51
    // it is 1 pixel. The list also has a zero box, very flat and very tall boxes, and fractional
    // sizes.
    const std::vector<QSizeF> boxes{{0, 0},     {49, 100},    {50, 100},     {51, 100},   {60, 8},
                                    {300, 100}, {350, 100},   {901, 37},     {1200, 600}, {2400, 2},
                                    {77, 1800}, {1800, 1200}, {333.5, 99.25}};
    for (const TextFont& font : fonts) {
        for (const QString& text : texts) {
            for (const QSizeF& box : boxes) {
                for (double margin : {50.0, 20.0}) {
                    const TextDrawing::FittedSize fast =
                        TextDrawing::fitToBox(text, font, box, margin);
                    const TextDrawing::FittedSize linear = linearFit(text, font, box, margin);
                    ASSERT_EQ(fast.size, linear.size)
                        << text.toStdString() << " in " << box.width() << "x" << box.height()
                        << " margin " << margin << " font " << font.family.toStdString();
                    ASSERT_EQ(fast.overflowBounds, linear.overflowBounds);
                }
            }
        }
    }
}

TEST(TextDrawing, FitToBoxTakesTheLargestSizeThatFitsBothWays) {
    // Width-bound, height-bound and a box narrower than the margin.
    struct Case {
        QString text;
        QSizeF box;
    };
    const std::vector<Case> cases{{QStringLiteral("A fairly long line of text"), {300, 100}},
                                  {QStringLiteral("Hi"), {300, 100}},
                                  {QStringLiteral("Hi"), {40, 100}}};
    for (const Case& c : cases) {
        const TextDrawing::FittedSize fitted = TextDrawing::fitToBox(c.text, kHelvetica, c.box, 50);
        // Size 0 has no measurement to check. Only a positive fit is held to the box less the
        // margin.
        if (fitted.size > 0) {
            const QSizeF at = TextDrawing::measure(c.text, kHelvetica, fitted.size);
            EXPECT_LE(at.width(), c.box.width() - 50);
            EXPECT_LE(at.height(), c.box.height());
        }
        // One size up must fail in width or height, and its measurement is exactly the
        // overflowBounds reported.
        const QSizeF above = TextDrawing::measure(c.text, kHelvetica, fitted.size + 1);
        EXPECT_TRUE(above.width() > c.box.width() - 50 || above.height() > c.box.height());
        EXPECT_EQ(fitted.overflowBounds, above);
    }
    // A 40-wide box less a 50 margin leaves -10, so any text of positive width fails at size 1 and
    // the fit is 0.
    EXPECT_EQ(TextDrawing::fitToBox(QStringLiteral("Hi"), kHelvetica, {40, 100}, 50).size, 0);
}

TEST(TextDrawing, MeasurementAgreesWithTheFaceAtThatSize) {
    const QStringList texts{QStringLiteral("@username"), QStringLiteral("1 Jan 2015 at 1:30am"),
                            QStringLiteral("Wide WWW and narrow iii")};
    for (int size : {8, 12, 29, 60, 128, 400}) {
        const QFontMetricsF metrics(TextDrawing::font(kHelvetica, size));
        for (const QString& text : texts) {
            const QSizeF measured = TextDrawing::measure(text, kHelvetica, size);
            // The tolerance grows with size: 1.016 px at size 8 and 1.8 px at size 400.
            EXPECT_NEAR(measured.width(), metrics.horizontalAdvance(text), 1.0 + size * 0.002)
                << text.toStdString() << " at " << size;
            // Height is held to ascent plus descent, not to the font's line spacing.
            EXPECT_NEAR(measured.height(), metrics.ascent() + metrics.descent(), 1.5);
        }
    }
    // Hard line breaks stack lines; an empty text is one empty line.
    const QSizeF one = TextDrawing::measure(QStringLiteral("ab"), kHelvetica, 40);
    // CR LF is one break: the width stays that of one "ab" line and the height doubles.
    const QSizeF two = TextDrawing::measure(QStringLiteral("ab\r\nab"), kHelvetica, 40);
    EXPECT_DOUBLE_EQ(two.width(), one.width());
    EXPECT_DOUBLE_EQ(two.height(), 2 * one.height());
    EXPECT_DOUBLE_EQ(TextDrawing::measure(QString(), kHelvetica, 40).height(), one.height());
    EXPECT_DOUBLE_EQ(TextDrawing::measure(QString(), kHelvetica, 40).width(), 0.0);
}

// Angles are in degrees with y pointing up, so a positive angle gives a negative y in Qt's y-down
// space. Components are truncated toward zero. At distance 10 and 45 degrees, 7.07 becomes 7 and
// -7.07 becomes -7. At distance 5 and 30 degrees, 4.33 becomes 4 and 2.5 becomes -2, not -3. An
// angle of 405 wraps to 45.
TEST(TextDrawing, ShadowOffsetTruncatesTowardZeroWithYUp) {
    struct Case {
        qint64 distance;
        qint64 angle;
        QPoint offset;
    };
    const std::vector<Case> cases{
        {10, 45, {7, -7}},  {10, 0, {10, 0}},   {10, 90, {0, -10}}, {10, 180, {-10, 0}},
        {10, 270, {0, 10}}, {10, -45, {7, 7}},  {5, 30, {4, -2}},   {0, 45, {0, 0}},
        {10, 405, {7, -7}}, {-10, 0, {-10, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextDrawing::shadowOffset(c.distance, c.angle), c.offset)
            << c.distance << " at " << c.angle;
    }
}

TEST(TextDrawing, SampleTexts) {
    EXPECT_EQ(TextDrawing::sampleText(0), QStringLiteral("@username"));
    EXPECT_EQ(TextDrawing::sampleText(1), QStringLiteral("1 Jan 2015 at 1:30am"));
    EXPECT_TRUE(TextDrawing::sampleText(2).startsWith(QStringLiteral("#Lorem #ipsum #dolor")));
    EXPECT_TRUE(TextDrawing::sampleText(2).endsWith(QStringLiteral("Duis aute irure.")));
    EXPECT_TRUE(TextDrawing::sampleText(3).endsWith(QStringLiteral("/p/xxxxxxxxxx")));
    // The last sample ends in a path but carries no scheme separator.
    EXPECT_FALSE(TextDrawing::sampleText(3).contains(QStringLiteral("://")));
    // Indices outside 0 to 3 give a null QString, not merely an empty one.
    EXPECT_TRUE(TextDrawing::sampleText(4).isNull());
    EXPECT_TRUE(TextDrawing::sampleText(-1).isNull());
}

TEST(TextDrawing, FontsCarryTheTraits) {
    const QFont regular = TextDrawing::font(kHelvetica, 30);
    // The size is set in pixels, not points.
    EXPECT_EQ(regular.pixelSize(), 30);
    EXPECT_EQ(regular.weight(), QFont::Normal);
    EXPECT_FALSE(regular.italic());
    const QFont boldItalic = TextDrawing::font({QStringLiteral("Helvetica"), true, true}, 12);
    EXPECT_EQ(boldItalic.weight(), QFont::Bold);
    EXPECT_TRUE(boldItalic.italic());
    // canLoadFont must accept the face the other tests rely on.
    EXPECT_TRUE(TextDrawing::canLoadFont(kHelvetica));
    // Bold text is wider than regular text.
    EXPECT_GT(TextDrawing::measure(QStringLiteral("Hello"), {QStringLiteral("Helvetica"), true}, 40)
                  .width(),
              TextDrawing::measure(QStringLiteral("Hello"), kHelvetica, 40).width());
}

TEST(TextDrawing, BlurredShadowSpreadsBeyondTheSharpOne) {
    // The text colour has zero alpha, and inkBounds with threshold 0 counts any alpha at all. So a
    // null result means the shadow's coverage follows the text colour's alpha, not only the shadow
    // colour.
    auto shadowInk = [](double blurRadius) {
        QImage image = transparentImage(200, 120);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const TextShadow shadow{QColor(Qt::black), blurRadius, QPoint(0, 0)};
        TextDrawing::drawText(painter, QPointF(40, 20), QStringLiteral("I"), kHelvetica, 60,
                              QColor(0, 0, 0, 0), &shadow);
        return image;
    };
    // A transparent text casts no shadow.
    EXPECT_TRUE(inkBounds(shadowInk(0), 0).isNull());

    auto shadowOfVisibleText = [](double blurRadius) {
        QImage image = transparentImage(200, 120);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Blue shadow with zero offset under opaque red text. Unblurred, it is hidden exactly
        // beneath the glyph. Blurred by 8, it spreads past the glyph's edges.
        const TextShadow shadow{QColor(Qt::blue), blurRadius, QPoint(0, 0)};
        TextDrawing::drawText(painter, QPointF(40, 20), QStringLiteral("I"), kHelvetica, 60,
                              QColor(255, 0, 0, 255), &shadow);
        return image;
    };
    auto blueOnly = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Counts pixels with visible blue and no red at all, i.e. shadow that the red text
                // does not cover.
                if (qBlue(pixel) > 20 && qRed(pixel) == 0) {
                    ++count;
                }
            }
        }
        return count;
    };
    EXPECT_EQ(blueOnly(shadowOfVisibleText(0)), 0) << "a sharp shadow lies under the text";
    EXPECT_GT(blueOnly(shadowOfVisibleText(8)), 100) << "a blurred one shows around it";
}

TEST(TextDrawing, WrappedTextStaysInsideItsBox) {
    QImage image = transparentImage(300, 400);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box is inset by one pixel inside the image, so ink escaping the box still lands in the
    // image and is caught by the containment check.
    const QRectF box(1, 1, 298, 398);
    TextDrawing::drawWrappedText(painter, box, TextDrawing::sampleText(2), kHelvetica, 29,
                                 Qt::black);
    painter.end();
    // Threshold 0 counts even the faintest anti-aliased edge as ink.
    const QRect ink = inkBounds(image, 0);
    ASSERT_FALSE(ink.isNull());
    EXPECT_TRUE(box.toAlignedRect().contains(ink));
    // More than five line heights of ink shows the long caption really wrapped at 29 px.
    const double lineHeight = TextDrawing::lineMetrics(kHelvetica, 29).lineHeight;
    EXPECT_GT(ink.height(), 5 * lineHeight) << "the caption wraps onto many lines";
    EXPECT_GT(ink.width(), 200);
}

TEST(AutoTextSizeTextField, FitsOneLineWithTwentyPixelsToSpare) {
    AutoTextSizeTextField field;
    const QString text = QStringLiteral("Printing your photo…");
    for (const QSizeF& frame : {QSizeF(400, 60), QSizeF(400, 400), QSizeF(15, 60)}) {
        // The field's fit must equal linearFit with kHelvetica and a margin of 20. The frames are
        // height-bound (400x60), width-bound (400x400) and narrower than the margin (15 wide,
        // giving 0).
        const AutoTextSizeTextField::Fit fit = field.fittedFontSize(text, frame);
        const TextDrawing::FittedSize linear = linearFit(text, kHelvetica, frame, 20);
        EXPECT_EQ(fit.fontSize, linear.size);
        EXPECT_EQ(fit.textSize, linear.overflowBounds);
    }
    // With a minimum of 18, a 40x10 frame that fits nothing still yields 18. textSize is then the
    // measurement at 18 itself, not one size up.
    field.setMinFontSize(18);
    const AutoTextSizeTextField::Fit fixed = field.fittedFontSize(text, QSizeF(40, 10));
    EXPECT_EQ(fixed.fontSize, 18);
    EXPECT_EQ(fixed.textSize, TextDrawing::measure(text, kHelvetica, 18));
}

TEST(AutoTextSizeTextField, DrawsCentredInTheFrameSizeIgnoringItsOrigin) {
    AutoTextSizeTextField field;
    QImage image = transparentImage(400, 100);
    QPainter painter(&image);
    // The frame's origin lies far outside the 400x100 image, so any ink here shows that only the
    // frame's size is used.
    field.draw(painter, QRectF(1000, 1000, 400, 100), QStringLiteral("HHHH"), Qt::white);
    painter.end();
    const QRect ink = inkBounds(image);
    ASSERT_FALSE(ink.isNull()) << "drawn at the painter's origin, not the frame's";
    for (int y = ink.top(); y <= ink.bottom(); ++y) {
        for (int x = ink.left(); x <= ink.right(); ++x) {
            // Only fully opaque pixels must be exactly white; anti-aliased edge pixels are allowed
            // to differ.
            if (qAlpha(image.pixel(x, y)) == 255) {
                ASSERT_EQ(image.pixel(x, y), QColor(Qt::white).rgba());
            }
        }
    }
    // The box is the one measured one size up, so the ink sits a little left of centre.
    const int leftMargin = ink.left();
    const int rightMargin = image.width() - 1 - ink.right();
    // The 12-pixel tolerance absorbs the offset from centring the one-size-up box rather than the
    // drawn text.
    EXPECT_NEAR(leftMargin, rightMargin, 12);
    EXPECT_NEAR(ink.center().y(), 50, 8);
    // The frame's height bounds this text: about 100 / 1.37 points.
    EXPECT_GT(ink.height(), 45);
}

TEST(TextDrawing, EmojiAreDrawnInColourWithinTheMeasuredWidth) {
    // ASSERT ends the test here if the emoji family is absent, since every expectation below needs
    // it.
    ASSERT_TRUE(QFontDatabase::hasFamily(TextDrawing::kEmojiFamily))
        << "the station needs the colour emoji face (fonts-noto-color-emoji)";
    // Four emoji given as UTF-8 bytes.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\x89\xF0\x9F\x91\xB0\xF0\x9F\xA4\xB5"
                                            "\xF0\x9F\x92\x8D");
    // Every face is checked, including the missing family, which must still fall back to the emoji
    // face.
    for (const TextFont& face : kFaces) {
        SCOPED_TRACE(face.family.toStdString());
        const int size = 40;
        const QImage image = drawnOnWhite(emoji, face, size);
        // Four emoji of about 40 x 40 pixels each, a good part of each in colour (black text on
        // white has none).
        EXPECT_GT(colourfulPixels(image), 4 * 200);
        // The layout's measurement covers what is drawn.
        const QSizeF measured = TextDrawing::measure(emoji, face, size);
        // Each of the four emoji must advance at least 0.8 of the size, i.e. more than 128 px in
        // total at size 40.
        EXPECT_GT(measured.width(), 4 * size * 0.8);
        QRect ink;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Any non-white pixel counts, which is stricter than the alpha-based inkBounds.
                if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                    ink |= QRect(x, y, 1, 1);
                }
            }
        }
        // Text starts at x = size, so the ink must begin within 2 px of it. It must end within the
        // measured width plus 2 px, yet reach past 90% of that width.
        EXPECT_GE(ink.left(), size - 2);
        EXPECT_LE(ink.right(), size + measured.width() + 2);
        EXPECT_GT(ink.right(), size + measured.width() * 0.9);
    }
    // A heart the template's face lacks is drawn by the emoji face too.
    EXPECT_GT(colourfulPixels(drawnOnWhite(QString::fromUtf8("\xE2\x9D\xA4"),
                                           {QStringLiteral("URW Gothic"), false, false}, 40)),
              200);
}

// The emoji fallback must not touch a single pixel of text the face has itself.
TEST(TextDrawing, TextWithoutEmojiLooksAsTheFaceAloneDrawsIt) {
    const QString text = QString::fromUtf8("Hello World 0123456789 @anna_b \xC3\xA9t\xC3\xA9 "
                                           "\xE2\x80\x94 #tag 1 Jan 15 at 01:30AM");
    for (const TextFont& face : kFaces) {
        SCOPED_TRACE(face.family.toStdString());
        for (int size : {13, 48}) {
            // Rebuilds the face with the settings that font() is expected to use: pixel size,
            // weight, italic and no hinting. Any difference in advance, ascent or pixels can then
            // only come from the fallback.
            QFont alone(face.family);
            alone.setPixelSize(size);
            alone.setWeight(face.bold ? QFont::Bold : QFont::Normal);
            alone.setItalic(face.italic);
            alone.setHintingPreference(QFont::PreferNoHinting);
            const QFont withFallback = TextDrawing::font(face, size);
            EXPECT_DOUBLE_EQ(QFontMetricsF(withFallback).horizontalAdvance(text),
                             QFontMetricsF(alone).horizontalAdvance(text));
            EXPECT_DOUBLE_EQ(QFontMetricsF(withFallback).ascent(), QFontMetricsF(alone).ascent());
            const auto draw = [&](const QFont& font) {
                // A canvas 40 sizes wide for the one long line, with the baseline at 1.5 sizes
                // down.
                QImage image(size * 40, size * 2, QImage::Format_ARGB32);
                image.fill(Qt::white);
                QPainter painter(&image);
                painter.setFont(font);
                painter.setPen(Qt::black);
                painter.drawText(QPointF(2, size * 1.5), text);
                return image;
            };
            // QImage equality compares the images pixel by pixel, so a single changed pixel fails
            // this.
            EXPECT_TRUE(draw(withFallback) == draw(alone)) << "at " << size;
        }
    }
}
