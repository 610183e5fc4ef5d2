/*
 * Tests the image helpers: proportional fitting, placing an image inside framed bounds, resolution
 * and point-size bookkeeping, cropping, resizing, and writing and reading files. Most tests build
 * a coordinate picture whose pixel colours encode their own position, so a crop or a resize can be
 * checked by reading one colour back. File tests work in a temporary directory and capture the log
 * to compare the exact error lines each failure produces. A hand-built PNG that only claims a huge
 * size checks that reading refuses pictures beyond the reader's allocation limit.
 */
#include "composition/LayoutEngine.h"
#include "imaging/ImageAdditions.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "templates/TEUtils.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <vector>
#include <zlib.h>

namespace {

using ImageAdditions::FrameStyle;
using ImageAdditions::ImageAlignment;
using ImageAdditions::ImageFileType;
using ImageAdditions::ImageScaling;

// A picture whose every pixel says where it is: red = x % 256, green = y % 256, blue = x / 256.
QImage coordinatePicture(int width, int height, double pixelsPerInch = 72.0) {
    // Format_RGB32 keeps one QRgb per pixel, which is what lets each scan line be treated as a
    // QRgb array below.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // For x = 300, y = 10 the pixel is (44, 10, 1): blue tells columns 256 and up from 0
            // to 255, which the crop and resize checks rely on.
            line[x] = qRgb(x % 256, y % 256, x / 256);
        }
    }
    // The recorded resolution fixes the size in points: at the default 72 pixels per inch it
    // equals the pixel size, at 300 a 300-pixel width is 72 points.
    ImageAdditions::setResolution(image, pixelsPerInch);
    return image;
}

// Builds one PNG chunk: the length, the four-letter type, the data, then a CRC.
QByteArray pngChunk(const char* type, const QByteArray& data) {
    QByteArray chunk;
    // The length counts the data alone, not the type or the CRC, and PNG stores it big-endian.
    const quint32 length = qToBigEndian(static_cast<quint32>(data.size()));
    chunk.append(reinterpret_cast<const char*>(&length), 4);
    const QByteArray body = QByteArray(type, 4) + data;
    chunk.append(body);
    // zlib's crc32 with a start value of 0 is taken over type plus data, leaving the length out as
    // the format requires.
    const quint32 crc = qToBigEndian(static_cast<quint32>(crc32(
        0, reinterpret_cast<const Bytef*>(body.constData()), static_cast<uInt>(body.size()))));
    chunk.append(reinterpret_cast<const char*>(&crc), 4);
    return chunk;
}

// A tiny PNG file that claims to be `width` x `height` grey pixels.
QByteArray pngClaimingSize(quint32 width, quint32 height) {
    // The header body starts with width and height, each four bytes big-endian.
    QByteArray header;
    const quint32 w = qToBigEndian(width);
    const quint32 h = qToBigEndian(height);
    header.append(reinterpret_cast<const char*>(&w), 4);
    header.append(reinterpret_cast<const char*>(&h), 4);
    header.append("\x08\x00\x00\x00\x00", 5);
    // The data chunk is a fixed few bytes, so the file stays tiny whatever size the header claims.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", QByteArray::fromHex("789c030000000001")) + pngChunk("IEND", {});
}

TEST(ImageAdditionsTest, AspectFitFollowsTheLandscapeAndPortraitRules) {
    struct Case {
        QSizeF source;
        QSizeF target;
        QSizeF expected;
    };
    // Traced: 4000×3000 into 1800×1200 gives width ratio 0.45 and height ratio 0.4; the smaller
    // wins, so 1600×1200. 100×50 into 400×400 scales up by 4 to 400×200. A zero-width source
    // yields 0×0.
    const std::vector<Case> cases = {
        {{4000, 3000}, {1800, 1200}, {1600, 1200}},
        {{3000, 4000}, {1800, 1200}, {900, 1200}},
        {{1080, 1080}, {960, 960}, {960, 960}},
        {{1080, 1080}, {960, 500}, {500, 500}},
        {{4000, 1000}, {1800, 1200}, {1800, 450}},
        {{100, 50}, {400, 400}, {400, 200}},
        {{0, 50}, {400, 400}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1x%2").arg(c.source.width()).arg(c.source.height()).toStdString());
        // The target size comes first and the source second.
        EXPECT_EQ(ImageAdditions::sizeByScalingProportionallyToSize(c.target, c.source),
                  c.expected);
    }
}

TEST(ImageAdditionsTest, ImageFrameCoversEveryFrameStyleScalingAndAlignment) {
    struct Case {
        const char* name;
        QRectF bounds;
        QSizeF image;
        FrameStyle style;
        ImageScaling scaling;
        ImageAlignment alignment;
        QRect expected;
    };
    const QRectF wide(0, 0, 200, 100);
    const QSizeF small(50, 50);
    // Coordinates have y growing upward, so Top puts a 50-high image at y = 100 − 50 = 50 and
    // Bottom at 0. Unscaled 300×20 centred in 200×100 gives x = (200 − 300) / 2 = −50: an unscaled
    // image may overflow its bounds. Groove and Button inset 2 on every side (200 − 4 = 196),
    // GrayBezel 8. Photo is uneven: 1 left, 2 right, 2 bottom, 1 top. Photo fitted: 200×100 into
    // the 97×97 inner area becomes 97×48.5; y = 2 + 24.25 rounds to 26, height rounds up to 49.
    const std::vector<Case> cases = {
        // Scaling.
        {"up or down",
         wide,
         small,
         FrameStyle::None,
         ImageScaling::ProportionallyUpOrDown,
         ImageAlignment::Center,
         {50, 0, 100, 100}},
        {"down only",
         wide,
         small,
         FrameStyle::None,
         ImageScaling::ProportionallyDown,
         ImageAlignment::Center,
         {75, 25, 50, 50}},
        {"down a large one",
         wide,
         {400, 400},
         FrameStyle::None,
         ImageScaling::ProportionallyDown,
         ImageAlignment::Center,
         {50, 0, 100, 100}},
        {"axes",
         wide,
         small,
         FrameStyle::None,
         ImageScaling::AxesIndependently,
         ImageAlignment::Center,
         {0, 0, 200, 100}},
        {"no scaling",
         wide,
         {300, 20},
         FrameStyle::None,
         ImageScaling::None,
         ImageAlignment::Center,
         {-50, 40, 300, 20}},
        // Alignment, y axis up.
        {"top",
         wide,
         small,
         FrameStyle::None,
         ImageScaling::None,
         ImageAlignment::Top,
         {75, 50, 50, 50}},
        {"top left",
         wide,
         small,
         FrameStyle::None,
         ImageScaling::None,
         ImageAlignment::TopLeft,
         {0, 50, 50, 50}},
        {"top right",
         wide,
         small,
         FrameStyle::None,
         ImageScaling::None,
         ImageAlignment::TopRight,
         {150, 50, 50, 50}},
        {"left",
         wide,
         small,
         FrameStyle::None,
         ImageScaling::None,
         ImageAlignment::Left,
         {0, 25, 50, 50}},
        {"right",
         wide,
         small,
         FrameStyle::None,
         ImageScaling::None,
         ImageAlignment::Right,
         {150, 25, 50, 50}},
        {"bottom",
         wide,
         small,
         FrameStyle::None,
         ImageScaling::None,
         ImageAlignment::Bottom,
         {75, 0, 50, 50}},
        {"bottom left",
         wide,
         small,
         FrameStyle::None,
         ImageScaling::None,
         ImageAlignment::BottomLeft,
         {0, 0, 50, 50}},
        {"bottom right",
         wide,
         small,
         FrameStyle::None,
         ImageScaling::None,
         ImageAlignment::BottomRight,
         {150, 0, 50, 50}},
        // Frame styles.
        {"groove",
         wide,
         small,
         FrameStyle::Groove,
         ImageScaling::AxesIndependently,
         ImageAlignment::Center,
         {2, 2, 196, 96}},
        {"button",
         wide,
         small,
         FrameStyle::Button,
         ImageScaling::AxesIndependently,
         ImageAlignment::Center,
         {2, 2, 196, 96}},
        {"grey bezel",
         wide,
         small,
         FrameStyle::GrayBezel,
         ImageScaling::AxesIndependently,
         ImageAlignment::Center,
         {8, 8, 184, 84}},
        {"photo",
         wide,
         small,
         FrameStyle::Photo,
         ImageScaling::AxesIndependently,
         ImageAlignment::Center,
         {1, 2, 197, 97}},
        {"photo fitted",
         {0, 0, 100, 100},
         {200, 100},
         FrameStyle::Photo,
         ImageScaling::ProportionallyUpOrDown,
         ImageAlignment::Center,
         {1, 26, 97, 49}},
        // Rounding: position to the nearest whole number, size up.
        {"half a pixel",
         {0, 0, 10, 10},
         {3, 3},
         FrameStyle::None,
         ImageScaling::None,
         ImageAlignment::Center,
         {4, 4, 3, 3}},
        {"a third",
         {0, 0, 10, 10},
         {3, 2},
         FrameStyle::None,
         ImageScaling::ProportionallyUpOrDown,
         ImageAlignment::Center,
         {0, 2, 10, 7}},
        {"offset bounds",
         {10, 20, 200, 100},
         small,
         FrameStyle::None,
         ImageScaling::None,
         ImageAlignment::Center,
         {85, 45, 50, 50}},
    };
    // SCOPED_TRACE adds the case name to any failure message, since all cases share one EXPECT.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImageAdditions::imageFrame(c.bounds, c.image, c.style, c.scaling, c.alignment),
                  c.expected);
    }
}

TEST(ImageAdditionsTest, LowerDpiKeepsThePixelsAndRecordsTheResolution) {
    // The same checks run for both file types; the later pixel comparison is limited to PNG.
    for (const ImageFileType type : {ImageFileType::Png, ImageFileType::Jpeg}) {
        SCOPED_TRACE(type == ImageFileType::Png ? "png" : "jpeg");
        QImage image = coordinatePicture(3000, 2000);
        // The source is passed by non-const reference: the check below shows its own size in
        // points became 720×480, that is 3000 pixels at 300 pixels per inch.
        const QImage lowered = ImageAdditions::getLowerDPIImage(image, type, 300.0);
        EXPECT_EQ(ImageAdditions::sizeInPoints(image), QSizeF(720, 480));
        EXPECT_EQ(image.size(), QSize(3000, 2000));
        ASSERT_FALSE(lowered.isNull());
        // Lowering the recorded resolution keeps every pixel: 3000×2000 pixels at 300 ppi is still
        // 3000×2000 pixels, only 720×480 points.
        EXPECT_EQ(lowered.size(), QSize(3000, 2000));
        EXPECT_EQ(ImageAdditions::resolution(lowered), QSizeF(300, 300));
        EXPECT_EQ(ImageAdditions::sizeInPoints(lowered), QSizeF(720, 480));
        if (type == ImageFileType::Png) {
            // JPEG is lossy, so only PNG is compared pixel for pixel against the source.
            EXPECT_EQ(lowered.convertToFormat(QImage::Format_RGB32), image);
        }
    }

    QImage unchanged = coordinatePicture(640, 480);
    // Asking for 72 on a 72-ppi picture leaves both sizes as they were.
    const QImage same = ImageAdditions::getLowerDPIImage(unchanged, ImageFileType::Png, 72.0);
    EXPECT_EQ(ImageAdditions::sizeInPoints(same), QSizeF(640, 480));
    EXPECT_EQ(same.size(), QSize(640, 480));

    QImage none;
    EXPECT_TRUE(ImageAdditions::getLowerDPIImage(none, ImageFileType::Png, 300.0).isNull());
    // A null image and a resolution of zero both give a null result.
    EXPECT_TRUE(ImageAdditions::getLowerDPIImage(unchanged, ImageFileType::Png, 0.0).isNull());
}

TEST(ImageAdditionsTest, SeventyTwoDpiGivesOnePointPerPixelWithoutResampling) {
    QImage image = coordinatePicture(600, 400);
    // 288×192 points on 600×400 pixels records 150 pixels per inch.
    ImageAdditions::setSizeInPoints(image, QSizeF(288, 192));
    ASSERT_EQ(ImageAdditions::sizeInPoints(image), QSizeF(288, 192));
    const QImage pixels = image.copy();

    // The TEUtils version returns the very image it was given, not a copy.
    EXPECT_EQ(&TEUtils::resizeImageSeventyTwoDPI(image), &image);
    EXPECT_EQ(ImageAdditions::sizeInPoints(image), QSizeF(600, 400));
    // Only the resolution changed: 600×400 points again, pixels identical to the copy taken
    // before.
    EXPECT_EQ(image, pixels);

    QImage already = coordinatePicture(600, 400);
    // A QImage cache key changes when the image is modified, so an equal key shows the
    // LayoutEngine version left a picture already at 72 ppi untouched.
    const qint64 key = already.cacheKey();
    LayoutEngine::resizeImageSeventyTwoDPI(already);
    EXPECT_EQ(already.cacheKey(), key);
    EXPECT_EQ(ImageAdditions::sizeInPoints(already), QSizeF(600, 400));
}

TEST(ImageAdditionsTest, CropCutsPixelsFromTheTopLeftOrigin) {
    const QImage image = coordinatePicture(300, 200, 300.0);
    const QImage cut = TEUtils::cropImage(image, QRect(100, 50, 40, 30));
    ASSERT_EQ(cut.size(), QSize(40, 30));
    // The crop's origin is the source's top-left corner, so its (0, 0) is source pixel (100, 50)
    // and (39, 29) is (139, 79).
    EXPECT_EQ(cut.pixel(0, 0), qRgb(100, 50, 0));
    EXPECT_EQ(cut.pixel(39, 29), qRgb(139, 79, 0));
    // The source is at 300 ppi, yet the crop reports 40×30 points: the cut is recorded at 72 ppi.
    EXPECT_EQ(ImageAdditions::sizeInPoints(cut), QSizeF(40, 30));

    const QImage edge = TEUtils::cropImage(image, QRect(280, 190, 50, 50));
    // A rectangle running past the edge is clipped: 300 − 280 = 20 wide, 200 − 190 = 10 high.
    EXPECT_EQ(edge.size(), QSize(20, 10));
    EXPECT_EQ(edge.pixel(0, 0), qRgb(280 % 256, 190, 1));
    // A rectangle wholly outside the picture gives a null image.
    EXPECT_TRUE(TEUtils::cropImage(image, QRect(400, 0, 10, 10)).isNull());
}

TEST(ImageAdditionsTest, ResizeScalesTheWholePictureAndRedeclaresTheSource) {
    LogCapture log;
    QImage image = coordinatePicture(400, 200);
    const std::optional<QImage> resized = ImageAdditions::resizeImageToSize(image, {100.7, 50.2});
    ASSERT_TRUE(resized.has_value());
    // Fractional target sizes are truncated, 100.7 × 50.2 becoming 100 × 50 pixels.
    EXPECT_EQ(resized->size(), QSize(100, 50));
    EXPECT_EQ(ImageAdditions::sizeInPoints(*resized), QSizeF(100, 50));
    // The corners come from the source's corners: blue tells the right half from the left.
    EXPECT_EQ(qBlue(resized->pixel(0, 0)), 0);
    // The top-left corner comes from source columns near 0, so red stays small.
    EXPECT_LT(qRed(resized->pixel(0, 0)), 4);
    // Blue 1 means a source column of 256 or more, and green above 192 a row near the bottom of
    // the 200-row source.
    EXPECT_EQ(qBlue(resized->pixel(99, 49)), 1);
    EXPECT_GT(qGreen(resized->pixel(99, 49)), 192);
    // The source's size in points is rewritten to the requested 100.7 × 50.2, which rounds to 101
    // × 50.
    EXPECT_EQ(ImageAdditions::sizeInPoints(image).toSize(), QSize(101, 50));
    // A successful resize logs nothing; each of the two refusals below logs one line.
    EXPECT_TRUE(log.lines().isEmpty());

    QImage none;
    EXPECT_FALSE(ImageAdditions::resizeImageToSize(none, {10, 10}).has_value());
    EXPECT_FALSE(ImageAdditions::resizeImageToSize(image, {0, 10}).has_value());
    EXPECT_EQ(log.lines(), (QStringList{"error: Invalid Image", "error: Invalid Image"}));
}

TEST(ImageAdditionsTest, SavesPngLosslesslyAndJpegAtTheRequestedQuality) {
    QTemporaryDir dir;
    const QImage image = coordinatePicture(320, 240);

    const QString png = dir.filePath("picture.png");
    ASSERT_TRUE(ImageAdditions::saveImageAtURL(image, png));
    QImageReader pngReader(png);
    // The reader detects the format from the written bytes, showing the .png name produced a PNG.
    EXPECT_EQ(pngReader.format(), "png");
    EXPECT_EQ(pngReader.read().convertToFormat(QImage::Format_RGB32), image);

    const QString best = dir.filePath("best.jpg");
    const QString print = dir.filePath("print.jpg");
    ASSERT_TRUE(ImageAdditions::saveImageAtURLAsJPEG(image, best));
    ASSERT_TRUE(ImageAdditions::writeImage(image, print, ImageFileType::Jpeg,
                                           ImageAdditions::kPrintJpegQuality));
    EXPECT_EQ(QImageReader(best).format(), "jpeg");
    // The default JPEG save writes a larger file than the print quality, so it keeps more detail.
    EXPECT_GT(QFileInfo(best).size(), QFileInfo(print).size());
    const QImage reread(print);
    EXPECT_EQ(reread.size(), image.size());
    // A freshly written file reads back as 72 pixels per inch.
    EXPECT_EQ(ImageAdditions::resolution(reread), QSizeF(72, 72));
}

TEST(ImageAdditionsTest, AFailedWriteIsReportedAndLeavesTheOldFile) {
    LogCapture log;
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.jpg");
    // The old file lets the test see that a failed write does not replace it.
    ASSERT_TRUE(writeFile(path, "old bytes"));

    // A null image fails even though the path is writable; a folder that does not exist fails the
    // PNG save.
    EXPECT_FALSE(ImageAdditions::writeImage(QImage(), path, ImageFileType::Jpeg));
    EXPECT_FALSE(ImageAdditions::saveImageAtURL(coordinatePicture(10, 10),
                                                dir.filePath("missing/folder/x.png")));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old bytes");
    // Only the old file remains, so a failed write leaves no partial or temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.jpg"});
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 2);
    // The first error names the path; the second is checked only by its prefix.
    EXPECT_TRUE(lines.at(0).startsWith("error: ImageAdditions - can't write the image " + path));
    EXPECT_TRUE(lines.at(1).startsWith("error: ImageAdditions - can't write the image "));
}

TEST(ImageAdditionsTest, ReadsPicturesFittedAndRefusesOnesItCanNotHold) {
    LogCapture log;
    QTemporaryDir dir;
    const QString jpeg = dir.filePath("photo.jpg");
    ASSERT_TRUE(
        ImageAdditions::writeImage(coordinatePicture(1600, 1200), jpeg, ImageFileType::Jpeg, 90));

    const std::optional<QImage> whole = ImageAdditions::readImage(jpeg);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->size(), QSize(1600, 1200));
    // 1600×1200 fitted within 400×400 keeps its 4:3 shape, giving 400×300.
    const std::optional<QImage> fitted = ImageAdditions::readImage(jpeg, QSize(400, 400));
    ASSERT_TRUE(fitted.has_value());
    EXPECT_EQ(fitted->size(), QSize(400, 300));
    // A bound larger than the picture never scales it up.
    const std::optional<QImage> larger = ImageAdditions::readImage(jpeg, QSize(4000, 4000));
    ASSERT_TRUE(larger.has_value());
    EXPECT_EQ(larger->size(), QSize(1600, 1200));
    EXPECT_TRUE(log.lines().isEmpty());

    // A camera picture stored on its side: fitted as it is shown, upright.
    const QString turned = dir.filePath("turned.jpg");
    {
        QImageWriter writer(turned, "jpeg");
        // The writer stores 800×400 pixels with a rotation tag, so readers show it 400×800.
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        ASSERT_TRUE(writer.write(coordinatePicture(800, 400)));
    }
    const std::optional<QImage> upright = ImageAdditions::readImage(turned, QSize(100, 100));
    ASSERT_TRUE(upright.has_value());
    // Fitting uses the upright shape: 400×800 within 100×100 gives 50×100.
    EXPECT_EQ(upright->size(), QSize(50, 100));
    EXPECT_EQ(ImageAdditions::readImage(turned)->size(), QSize(400, 800));

    const QString garbage = dir.filePath("garbage.jpg");
    ASSERT_TRUE(writeFile(garbage, "this is not a picture"));
    EXPECT_FALSE(ImageAdditions::readImage(garbage).has_value());
    EXPECT_FALSE(ImageAdditions::readImage(dir.filePath("absent.jpg")).has_value());

    // Far more pixels than the allocation limit allows, in a few bytes.
    const QString bomb = dir.filePath("bomb.png");
    // 60000 × 60000 pixels claimed in a file of a few dozen bytes.
    ASSERT_TRUE(writeFile(bomb, pngClaimingSize(60000, 60000)));
    // Without an allocation limit the refusal below would not be exercised.
    ASSERT_GT(QImageReader::allocationLimit(), 0);
    EXPECT_FALSE(ImageAdditions::readImage(bomb).has_value());
    // Asking for a small fitted size does not let the oversized picture through either.
    EXPECT_FALSE(ImageAdditions::readImage(bomb, QSize(960, 960)).has_value());

    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.at(0).startsWith("error: ImageAdditions - can't read the image " + garbage));
    EXPECT_TRUE(lines.at(1).startsWith("error: ImageAdditions - can't read the image "));
    // The exact line names the path and the claimed dimensions.
    EXPECT_EQ(lines.at(2), "error: ImageAdditions - the image " + bomb +
                               " of 60000 x 60000 pixels is too large to decode");
    // Both refusals log the same line.
    EXPECT_EQ(lines.at(3), lines.at(2));
}

} // namespace
