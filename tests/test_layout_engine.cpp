/*
 * Tests the layout engine: the helpers that turn a MediaRecord into field text, the placement of
 * numbered photos into a template's photo layers, the naming and fetching of profile photos, and
 * the full LayoutImagesInTemplate run that renders and writes a JPEG print. Each test builds a
 * TETemplateDocument in memory with addLayer and addPhotoLayer, writes solid-colour pictures into
 * its own TestHome with writePicture, and checks rendered pixels with the tolerant isRoughly.
 * ZoneAndLocale saves the process-wide TZ variable and ICU default locale and puts them back when
 * the test ends. LogCapture records which error lines a call emits, and LoopbackHttpServer serves
 * profile photos and counts the requests made to it.
 */
#include "composition/LayoutEngine.h"
#include "composition/MediaRecord.h"
#include "imaging/ImageAdditions.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <unicode/locid.h>
#include <vector>

namespace {

// Sets TZ and ICU's default locale for one test and puts both back afterwards.
class ZoneAndLocale {
public:
    // Whether TZ was set is kept apart from its value, because an unset TZ and an empty one are
    // different states; the destructor uses hadTz_ to decide between restoring the value and
    // unsetting the variable.
    ZoneAndLocale() : hadTz_(qEnvironmentVariableIsSet("TZ")), savedTz_(qgetenv("TZ")) {
        // ICU's default locale is process-wide, so it has to be saved here and restored in the
        // destructor, or later tests would format dates in the last case's locale.
        savedLocale_ = icu::Locale::getDefault();
    }
    // Runs when the test's local object leaves scope, including when a fatal assertion ends the
    // test body early.
    ~ZoneAndLocale() {
        if (hadTz_) {
            qputenv("TZ", savedTz_);
        } else {
            qunsetenv("TZ");
        }
        // The restore status is not checked: the saved locale came from ICU itself.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(savedLocale_, status);
    }
    // Copying is deleted because each copy would restore the saved state again in its own
    // destructor.
    ZoneAndLocale(const ZoneAndLocale&) = delete;
    ZoneAndLocale& operator=(const ZoneAndLocale&) = delete;

    // Static and saves nothing: the single instance made at the top of the test holds the original
    // values, so cases can switch zone and locale repeatedly. ASSERT_TRUE here returns only from
    // use, so a rejected locale fails the test while the loop goes on.
    static void use(const char* zone, const char* locale) {
        qputenv("TZ", zone);
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale), status);
        ASSERT_TRUE(U_SUCCESS(status));
    }

private:
    bool hadTz_;
    QByteArray savedTz_;
    icu::Locale savedLocale_;
};

// A record that does not parse becomes a default MediaRecord, so malformed JSON in a case behaves
// like an empty record instead of failing the test.
MediaRecord recordFrom(const QString& json) {
    return MediaRecord::fromJsonText(json).value_or(MediaRecord());
}

// Ownership of the new layer moves into the document; the returned raw pointer is only used while
// that document is alive.
TETemplateLayer* addLayer(TETemplateDocument& document, const char* type, const QRect& frame) {
    auto layer = std::make_unique<TETemplateLayer>(QString::fromLatin1(type));
    layer->setLeft(frame.x());
    layer->setTop(frame.y());
    layer->setWidth(frame.width());
    layer->setHeight(frame.height());
    return document.addLayer(std::move(layer));
}

// The stroke is set to zero so the photo frame covers the whole layer unless a test sets its own
// stroke thickness.
TETemplateLayer* addPhotoLayer(TETemplateDocument& document, qint64 number,
                               const QRect& frame = QRect(0, 0, 400, 300)) {
    TETemplateLayer* layer = addLayer(document, TELayerType::Photo, frame);
    layer->setPhotoNumber(number);
    layer->setStrokeThickness(0.0);
    return layer;
}

// Uses EXPECT rather than ASSERT so a failed write is reported but the path is still returned to
// the caller; quality 95 only matters for JPEG.
QString writePicture(const QString& path, const QSize& size, const QColor& color,
                     ImageAdditions::ImageFileType type = ImageAdditions::ImageFileType::Png) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    EXPECT_TRUE(ImageAdditions::writeImage(image, path, type, 95));
    return path;
}

// A margin of 8 per channel absorbs JPEG artefacts and scaling blur; alpha is not compared.
bool isRoughly(QRgb pixel, const QColor& color) {
    return std::abs(qRed(pixel) - color.red()) <= 8 &&
           std::abs(qGreen(pixel) - color.green()) <= 8 &&
           std::abs(qBlue(pixel) - color.blue()) <= 8;
}

// Each test gets a fresh TestHome; the constructor creates the data folder the engine stores into
// and the folder the test's input pictures go into.
class LayoutEngineTest : public ::testing::Test {
protected:
    LayoutEngineTest() {
        QDir().mkpath(dataDirectory());
        QDir().mkpath(home_.file("in"));
    }

    // Ends in a slash because tests append "originals/..." straight onto it.
    QString dataDirectory() const { return home_.file("data") + QLatin1Char('/'); }
    QString input(const QString& name) const { return home_.file("in/" + name); }

    TestHome home_;
};

TEST_F(LayoutEngineTest, DateRuleFormatsInTheUsersLocaleAndTimeZone) {
    ZoneAndLocale restore;
    struct Case {
        const char* zone;
        const char* locale;
        QString json;
        QString expected;
    };
    // The text date form used for records whose source is "twitter".
    const QString twitter = QStringLiteral(
        R"({"source": "twitter", "created_time": "Wed Aug 27 13:08:45 +0000 2008"})");
    // Worked values: 1420075800 is 01:30 on 1 Jan 2015 UTC; New York is five hours behind, giving
    // 20:30 the day before; Tokyo is nine ahead, giving 10:30. 1420119000 is exactly 43200 seconds
    // (twelve hours) later, so en_GB shows "01:30p". With no usable time the epoch is shown, which
    // Berlin's winter offset of one hour turns into 01:00AM; the August text date gets Berlin's
    // summer offset of two hours, 13:08 becoming 15:08.
    const std::vector<Case> cases = {
        {"UTC", "en_US", R"({"created_time": 1420075800})", "1 Jan 15 at 01:30AM"},
        {"UTC", "en_US", R"({"created_time": "1420075800"})", "1 Jan 15 at 01:30AM"},
        {"America/New_York", "en_US", R"({"created_time": 1420075800})", "31 Dec 14 at 08:30PM"},
        {"Asia/Tokyo", "en_US", R"({"created_time": "1420075800.9"})", "1 Jan 15 at 10:30AM"},
        // Lower-case markers lose their "m".
        {"UTC", "en_GB", R"({"created_time": 1420075800})", "1 Jan 15 at 01:30a"},
        {"UTC", "en_GB", R"({"created_time": 1420119000})", "1 Jan 15 at 01:30p"},
        // Missing or non-numeric: the first second of 1970, in local time.
        {"UTC", "en_US", R"({})", "1 Jan 70 at 12:00AM"},
        {"UTC", "en_US", R"({"created_time": "yesterday"})", "1 Jan 70 at 12:00AM"},
        {"Europe/Berlin", "en_US", R"({"created_time": null})", "1 Jan 70 at 01:00AM"},
        // The text form is read in English whatever the locale; the output is the user's.
        {"UTC", "en_US", twitter, "27 Aug 08 at 01:08PM"},
        {"Europe/Berlin", "en_US", twitter, "27 Aug 08 at 03:08PM"},
        {"UTC", "de_DE", twitter, "27 Aug. 08 at 01:08PM"},
        // A text form that does not parse gives no date; so does a number for "twitter".
        {"UTC", "en_US", R"({"source": "twitter", "created_time": "27/08/2008 13:08"})", QString()},
        {"UTC", "en_US", R"({"source": "twitter", "created_time": 1420075800})", QString()},
        {"UTC", "en_US", R"({"source": "twitter"})", QString()},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case's JSON, zone and locale, since all cases share one
        // test.
        SCOPED_TRACE((c.json + " in " + c.zone + " " + c.locale).toStdString());
        // Each case sets its own zone and locale; the restore object undoes them all at the end.
        ZoneAndLocale::use(c.zone, c.locale);
        const QString value = LayoutEngine::dateValue(recordFrom(c.json));
        EXPECT_EQ(value, c.expected);
        // QString compares a null string equal to an empty one, so this second check is what tells
        // a null "no date" apart from an empty result.
        EXPECT_EQ(value.isNull(), c.expected.isNull());
    }
}

TEST_F(LayoutEngineTest, LinkLosesSchemesAndWwwAnywhere) {
    const std::vector<std::pair<QString, QString>> cases = {
        {R"({"link": "https://www.photos.example/p/abc/"})", "photos.example/p/abc/"},
        {R"({"link": "http://photos.example/p/abc"})", "photos.example/p/abc"},
        {R"({"link": "photos.example/www.x/http://y?u=https://www.z"})", "photos.example/x/y?u=z"},
        {R"({"link": "HTTPS://WWW.photos.example"})", "HTTPS://WWW.photos.example"},
        {R"({"link": "ftp://www.files.example"})", "ftp://files.example"},
        {R"({})", " "},
        {R"({"link": null})", " "},
        {R"({"link": ""})", " "},
    };
    for (const auto& [json, expected] : cases) {
        SCOPED_TRACE(json.toStdString());
        EXPECT_EQ(LayoutEngine::linkValue(recordFrom(json)), expected);
    }
}

// A user that is null, a caption given as a plain string instead of an object, and empty strings
// all give a single space, the same blank as a missing field.
TEST_F(LayoutEngineTest, FieldValuesDefaultToABlank) {
    const MediaRecord full =
        recordFrom(R"({"user": {"username": "ann.lee"}, "caption": {"text": "Cake! #wedding"}})");
    EXPECT_EQ(LayoutEngine::usernameValue(full), "ann.lee");
    EXPECT_EQ(LayoutEngine::captionValue(full), "Cake! #wedding");
    for (const char* json : {R"({})", R"({"user": null, "caption": "text"})",
                             R"({"user": {"username": ""}, "caption": {"text": ""}})"}) {
        SCOPED_TRACE(json);
        EXPECT_EQ(LayoutEngine::usernameValue(recordFrom(json)), " ");
        EXPECT_EQ(LayoutEngine::captionValue(recordFrom(json)), " ");
    }
}

// Numbers are 1-based indexes into the path list, capped at the number of photo layers: with two
// layers, 7 is capped to 2 and takes the second path; with one layer, 3 is capped to 1. A layer
// whose capped number has no path, as layer 2 with one path, keeps its number and gets no photo.
TEST_F(LayoutEngineTest, PhotoNumbersAreCappedByTheNumberOfPhotoLayers) {
    LogCapture log;
    const QString red = writePicture(input("red.png"), {40, 30}, Qt::red);
    const QString blue = writePicture(input("blue.png"), {40, 30}, Qt::blue);

    struct Case {
        const char* name;
        std::vector<qint64> numbers;
        QStringList paths;
        // Per layer: the colour of the placed photo, or none when the layer is left alone.
        std::vector<std::optional<QColor>> placed;
    };
    const std::vector<Case> cases = {
        {"one photo, two slots", {1, 2}, {red}, {QColor(Qt::red), std::nullopt}},
        {"number above the slots", {3}, {red, blue}, {QColor(Qt::red)}},
        {"two photos", {2, 1}, {red, blue}, {QColor(Qt::blue), QColor(Qt::red)}},
        {"capped to the second", {7, 1}, {red, blue}, {QColor(Qt::blue), QColor(Qt::red)}},
        {"no photos", {1}, {}, {std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document per case, so layers filled by one case cannot affect the next.
        TETemplateDocument document(QRectF(0, 0, 800, 600));
        std::vector<TETemplateLayer*> layers;
        for (const qint64 number : c.numbers) {
            layers.push_back(addPhotoLayer(document, number));
        }
        LayoutEngine::addImagesToDocumentLayers(document, c.paths);
        for (size_t i = 0; i < layers.size(); ++i) {
            SCOPED_TRACE(i);
            // A filled layer has its number set to -1, which marks the slot as used.
            if (c.placed[i]) {
                EXPECT_EQ(layers[i]->photoNumber(), -1);
                ASSERT_FALSE(layers[i]->placedPhoto().isNull());
                EXPECT_TRUE(isRoughly(layers[i]->placedPhoto().pixel(5, 5), *c.placed[i]));
            } else {
                EXPECT_EQ(layers[i]->photoNumber(), c.numbers[i]);
                EXPECT_TRUE(layers[i]->placedPhoto().isNull());
            }
        }
    }
    // None of the cases above may log anything, including those that leave a layer alone.
    EXPECT_TRUE(log.lines().isEmpty());

    // Zero and negative numbers are both refused: the layers keep their numbers and no photo, and
    // each emits the same error line, hence two identical lines.
    TETemplateDocument document(QRectF(0, 0, 800, 600));
    TETemplateLayer* zero = addPhotoLayer(document, 0);
    TETemplateLayer* negative = addPhotoLayer(document, -3);
    LayoutEngine::addImagesToDocumentLayers(document, {red, blue});
    EXPECT_EQ(zero->photoNumber(), 0);
    EXPECT_EQ(negative->photoNumber(), -3);
    EXPECT_TRUE(zero->placedPhoto().isNull());
    const QString line =
        "error: TETemplateDocument: photo number is negetive so can't add this photo..";
    EXPECT_EQ(log.lines(), (QStringList{line, line}));
}

// A broken file and a missing one both use up their slots (number -1) with no photo placed, but
// only the broken one is logged.
TEST_F(LayoutEngineTest, AMissingOrUnreadablePhotoEmptiesTheSlot) {
    LogCapture log;
    // Bytes that are not an image, under a .jpg name, so the reader fails on content rather than
    // on a missing file.
    QFile broken(input("broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a jpeg");
    broken.close();

    TETemplateDocument document(QRectF(0, 0, 800, 600));
    TETemplateLayer* unreadable = addPhotoLayer(document, 1);
    TETemplateLayer* missing = addPhotoLayer(document, 2);
    LayoutEngine::addImagesToDocumentLayers(document, {input("broken.jpg"), input("absent.jpg")});
    for (const TETemplateLayer* layer : {unreadable, missing}) {
        EXPECT_EQ(layer->photoNumber(), -1);
        EXPECT_TRUE(layer->placedPhoto().isNull());
    }
    // Only the file that is there but broken is worth a line.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith("error: ImageAdditions - can't read the image " +
                                               input("broken.jpg")));
}

// The frame is in layer coordinates (the layer's own offset of 100, 50 does not appear) and is
// inset by the stroke. Negative strokes count as zero. For 2.5 the origin is truncated to 2 while
// the size shrinks by the full 5, giving 395 by 295; for 250 the size would be negative and is
// clamped to 0 by 0.
TEST_F(LayoutEngineTest, PhotoFrameSitsInsideTheOutline) {
    struct Case {
        double thickness;
        QRect expected;
    };
    const std::vector<Case> cases = {
        {0.0, {0, 0, 400, 300}}, {-2.0, {0, 0, 400, 300}},  {4.0, {4, 4, 392, 292}},
        {2.5, {2, 2, 395, 295}}, {250.0, {250, 250, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thickness);
        TETemplateDocument document(QRectF(0, 0, 800, 600));
        TETemplateLayer* layer = addPhotoLayer(document, 1, QRect(100, 50, 400, 300));
        layer->setStrokeThickness(c.thickness);
        EXPECT_EQ(LayoutEngine::photoFrameInLayer(*layer), c.expected);
    }

    // A 2:1 photo in the 392 by 292 frame is limited by width: 392 wide and 392 / 2 = 196 tall.
    const QString photo = writePicture(input("photo.png"), {1200, 600}, Qt::red);
    TETemplateDocument document(QRectF(0, 0, 800, 600));
    TETemplateLayer* layer = addPhotoLayer(document, 1, QRect(100, 50, 400, 300));
    layer->setStrokeThickness(4.0);
    LayoutEngine::addImagesToDocumentLayers(document, {photo});
    EXPECT_EQ(layer->placedPhotoFrame(), QRectF(4, 4, 392, 292));
    // Decoded no larger than the frame needs.
    EXPECT_EQ(layer->placedPhoto().size(), QSize(392, 196));
}

// The photo is fitted whole into the slot and centred; the margins show what lies below.
TEST_F(LayoutEngineTest, PlacedPhotosAreFittedAndCentred) {
    // Worked fits for the 400 by 300 slot: 200 by 100 (2:1) scales to 400 by 200 and is centred
    // vertically at 50 + (300 - 200) / 2 = 100; 100 by 200 scales to 150 by 300 and is centred
    // horizontally at 100 + (400 - 150) / 2 = 225; the 4:3 photo fills the slot.
    struct Case {
        const char* name;
        QSize photo;
        QRect photoArea;
    };
    // A 400 x 300 slot at (100, 50) on an 800 x 600 page.
    const std::vector<Case> cases = {
        {"landscape", {200, 100}, {100, 100, 400, 200}},
        {"portrait", {100, 200}, {225, 50, 150, 300}},
        {"same shape", {800, 600}, {100, 50, 400, 300}},
    };
    // A background distinct from red and white, so any margin that shows the page is unmistakable.
    const QColor background(0x20, 0x80, 0x40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString photo =
            writePicture(input(QStringLiteral("%1.png").arg(c.name)), c.photo, Qt::red);
        TETemplateDocument document(QRectF(0, 0, 800, 600));
        document.setBackgroundColor(background);
        addPhotoLayer(document, 1, QRect(100, 50, 400, 300));
        LayoutEngine::addImagesToDocumentLayers(document, {photo});
        // The page is rendered at the document's own size, without any scaling.
        const QImage page = LayoutEngine::getDocumentAsImage(document);
        ASSERT_EQ(page.size(), QSize(800, 600));

        const QRect area = c.photoArea;
        // Corners are probed 2 pixels inside the fitted area to stay clear of the smoothed edges.
        EXPECT_TRUE(isRoughly(page.pixel(area.center()), Qt::red));
        EXPECT_TRUE(isRoughly(page.pixel(area.left() + 2, area.top() + 2), Qt::red));
        EXPECT_TRUE(isRoughly(page.pixel(area.right() - 2, area.bottom() - 2), Qt::red));
        // Just outside the fitted photo but inside the slot: the page shows through.
        if (area.top() > 50) {
            // Only checked when the fit leaves a margin on that axis; probing 3 pixels outside
            // avoids the blended edge.
            EXPECT_TRUE(isRoughly(page.pixel(area.center().x(), area.top() - 3), background));
            EXPECT_TRUE(isRoughly(page.pixel(area.center().x(), area.bottom() + 3), background));
        }
        if (area.left() > 100) {
            EXPECT_TRUE(isRoughly(page.pixel(area.left() - 3, area.center().y()), background));
            EXPECT_TRUE(isRoughly(page.pixel(area.right() + 3, area.center().y()), background));
        }
    }
}

// Elements 0 to 3 get the user name, date, caption and link in that order; element 7 and a plain
// Text layer keep their "Text". Frames are stacked 100 pixels apart by element number only so the
// layers do not overlap.
TEST_F(LayoutEngineTest, DataFieldsGetTheirValuesByDataElement) {
    TETemplateDocument document(QRectF(0, 0, 1800, 1200));
    std::vector<TETemplateLayer*> fields;
    for (const qint64 element : {0, 1, 2, 3, 7}) {
        TETemplateLayer* layer = addLayer(document, TELayerType::UserDataElement,
                                          QRect(0, 100 * static_cast<int>(element), 300, 80));
        layer->setImageDataType(element);
        layer->setText(QStringLiteral("Text"));
        fields.push_back(layer);
    }
    TETemplateLayer* text = addLayer(document, TELayerType::Text, QRect(0, 900, 300, 80));

    LayoutEngine::addUserDataElementValuesToLayersForUsername(
        document, QStringLiteral("ann.lee"), QStringLiteral("1 Jan 15 at 01:30AM"),
        QStringLiteral("Cake!"), QStringLiteral("photos.example/p/1"));
    EXPECT_EQ(fields[0]->text(), "ann.lee");
    EXPECT_EQ(fields[1]->text(), "1 Jan 15 at 01:30AM");
    EXPECT_EQ(fields[2]->text(), "Cake!");
    EXPECT_EQ(fields[3]->text(), "photos.example/p/1");
    EXPECT_EQ(fields[4]->text(), "Text");
    EXPECT_EQ(text->text(), "Text");

    // A null date value is written through as null, leaving field 1 null rather than empty, while
    // the " " blanks are copied as they are.
    LayoutEngine::addUserDataElementValuesToLayersForUsername(document, " ", QString(), " ", " ");
    EXPECT_TRUE(fields[1]->text().isNull());
    EXPECT_EQ(fields[0]->text(), " ");
}

// A template without a ProfilePhoto layer makes no request and records no path; with two such
// layers the photo is fetched once and the same image is given to both.
TEST_F(LayoutEngineTest, ProfilePhotoIsDownloadedIntoProfilesOnlyWhenATemplateShowsIt) {
    LogCapture log;
    QImage avatar(150, 150, QImage::Format_RGB32);
    avatar.fill(Qt::yellow);
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.serveBytes("/u/ann.png",
                      ImageAdditions::encode(avatar, ImageAdditions::ImageFileType::Png));
    const QString json = QStringLiteral(R"({"id": "p1", "user": {"username": "ann",
        "profile_picture": "%1"}})")
                             .arg(server.url("/u/ann.png"));
    const QString out = home_.file("print.jpg");

    {
        // Scoped so this first engine and its document are gone before the second part starts.
        TETemplateDocument plain(QRectF(0, 0, 300, 200));
        addPhotoLayer(plain, 1);
        LayoutEngine engine(dataDirectory());
        // An empty path list still counts as success, since the template asks for no numbered
        // photo.
        EXPECT_TRUE(engine.LayoutImagesInTemplate(&plain, {}, recordFrom(json), out));
        EXPECT_FALSE(engine.profileImagePath().has_value());
        EXPECT_EQ(server.requestCount(), 0);
    }

    TETemplateDocument document(QRectF(0, 0, 300, 200));
    TETemplateLayer* first = addLayer(document, TELayerType::ProfilePhoto, QRect(10, 10, 100, 100));
    TETemplateLayer* second = addLayer(document, TELayerType::ProfilePhoto, QRect(150, 10, 50, 50));
    LayoutEngine engine(dataDirectory());
    EXPECT_TRUE(engine.LayoutImagesInTemplate(&document, {}, recordFrom(json), out));
    EXPECT_EQ(server.requestCount(), 1);
    const QString stored =
        LayoutEngine::profilePhotoPathForURL(dataDirectory(), server.url("/u/ann.png"));
    EXPECT_TRUE(stored.startsWith(dataDirectory() + "originals/profiles/"));
    EXPECT_EQ(engine.profileImagePath(), stored);
    EXPECT_TRUE(QFile::exists(stored));
    // Listing only files in "originals" ignores the profiles subfolder, so an empty list means
    // nothing was written beside it.
    EXPECT_EQ(QDir(dataDirectory() + "originals").entryList(QDir::Files), QStringList{});
    // The layer holds the photo at its downloaded 150 by 150 size, not scaled to the 100 by 100
    // layer.
    ASSERT_EQ(first->photoImage().size(), QSize(150, 150));
    EXPECT_EQ(first->photoImage().pixel(75, 75), QColor(Qt::yellow).rgb());
    EXPECT_EQ(second->photoImage(), first->photoImage());
    const QImage print(out);
    // (60, 60) lies inside the first layer's frame of 10 to 110.
    EXPECT_TRUE(isRoughly(print.pixel(60, 60), Qt::yellow));
    EXPECT_TRUE(log.lines().isEmpty());
}

// The earlier file stays: another print of the same poster may be drawing it right now.
TEST_F(LayoutEngineTest, AFailedProfileDownloadDrawsNothingAndLeavesTheEarlierFileAlone) {
    // The server serves nothing at /gone.jpg, so the download fails while a file from an earlier
    // run already sits at the path that address maps to.
    LoopbackHttpServer server;
    const QString stale =
        LayoutEngine::profilePhotoPathForURL(dataDirectory(), server.url("/gone.jpg"));
    QDir().mkpath(QFileInfo(stale).path());
    writePicture(stale, {20, 20}, Qt::green, ImageAdditions::ImageFileType::Jpeg);

    TETemplateDocument document(QRectF(0, 0, 300, 200));
    document.setBackgroundColor(Qt::white);
    TETemplateLayer* layer = addLayer(document, TELayerType::ProfilePhoto, QRect(0, 0, 100, 100));
    const QString json =
        QStringLiteral(R"({"user": {"profile_picture": "%1"}})").arg(server.url("/gone.jpg"));
    LayoutEngine engine(dataDirectory());
    EXPECT_TRUE(
        engine.LayoutImagesInTemplate(&document, {}, recordFrom(json), home_.file("print.jpg")));
    // The path is still reported and the earlier file kept; the layer gets an image that is fully
    // transparent, so the white page shows where the photo would be.
    EXPECT_EQ(engine.profileImagePath(), stale);
    EXPECT_TRUE(QFile::exists(stale));
    ASSERT_FALSE(layer->photoImage().isNull());
    EXPECT_EQ(qAlpha(layer->photoImage().pixel(0, 0)), 0);
    EXPECT_TRUE(isRoughly(engine.finalImage().pixel(50, 50), Qt::white));
}

// The stored name comes from the whole address, never from the poster's text: a name that would
// replace a post's photo, leave the folder or share a file with another poster can't be made.
TEST_F(LayoutEngineTest, ProfilePhotoNamesComeFromTheWholeAddress) {
    // Names are 64 lower-case hex characters plus an extension taken, lower-cased, from the
    // address only when it is short and plain; anything else, such as no extension, encoded
    // slashes, a long suffix or "..", falls back to jpg. The query is part of the name, so the two
    // avatar.jpg addresses under /b/ give different files.
    const QString profiles = dataDirectory() + "originals/profiles/";
    struct Case {
        QString url;
        QString extension;
    };
    const std::vector<Case> cases = {
        {"https://cdn.example/u/ann.png", "png"},
        {"https://cdn.example/u/ANN.JPEG", "jpeg"},
        {"https://cdn.example/a/avatar.jpg", "jpg"},
        {"https://cdn.example/b/avatar.jpg", "jpg"},
        {"https://cdn.example/b/avatar.jpg?size=200", "jpg"},
        {"https://cdn.example/p/wed-052.jpg", "jpg"},
        {"https://cdn.example/u/", "jpg"},
        {"https://cdn.example/u/..", "jpg"},
        {"https://cdn.example/u/a%5Cb.jpg", "jpg"},
        {"https://cdn.example/u/photo.j%2Fg", "jpg"},
        {"https://cdn.example/u/photo.toolong", "jpg"},
        {"https://cdn.example/u/photo", "jpg"},
        {"file:///tmp/..", "jpg"},
    };
    QStringList names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const QString path = LayoutEngine::profilePhotoPathForURL(dataDirectory(), c.url);
        ASSERT_TRUE(path.startsWith(profiles));
        const QString name = path.mid(profiles.size());
        EXPECT_TRUE(
            QRegularExpression("^[0-9a-f]{64}\\." + c.extension + "$").match(name).hasMatch())
            << name.toStdString();
        // The mapping must be stable: the same address gives the same path on a second call, which
        // is how an earlier download is found again.
        EXPECT_EQ(path, LayoutEngine::profilePhotoPathForURL(dataDirectory(), c.url));
        names.append(name);
    }
    // After removing duplicates the count must still equal the case count, so every address got
    // its own name.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), static_cast<qsizetype>(cases.size()));
}

// A file URL is copied only when the source lies below the configured local file root. With no
// root set nothing is read; a refused read stores no file, leaves the layer a 1 by 1 image and
// logs one error naming the source.
TEST_F(LayoutEngineTest, AFileUrlProfilePhotoIsReadOnlyFromBelowTheLocalFileRoot) {
    const QString source = writePicture(input("me.png"), {150, 150}, Qt::cyan);
    const QString json = QStringLiteral(R"({"user": {"profile_picture": "%1"}})")
                             .arg(QUrl::fromLocalFile(source).toString());
    const QString stored = LayoutEngine::profilePhotoPathForURL(
        dataDirectory(), QUrl::fromLocalFile(source).toString());
    QDir().mkpath(home_.file("elsewhere"));
    struct Case {
        const char* name;
        std::optional<QString> root; // none: the engine's default
        bool read;
    };
    const std::vector<Case> cases = {
        {"below the root", home_.file("in"), true},
        {"whole disk", QString("/"), true},
        {"default", std::nullopt, false},
        {"outside the root", home_.file("elsewhere"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own capture, cleared, so the error count belongs to this case only.
        LogCapture log;
        log.clear();
        // The stored copy is deleted first, so its existence afterwards shows whether this case
        // read the source.
        QFile::remove(stored);
        TETemplateDocument document(QRectF(0, 0, 300, 200));
        TETemplateLayer* layer =
            addLayer(document, TELayerType::ProfilePhoto, QRect(0, 0, 100, 100));
        LayoutEngine engine(dataDirectory());
        if (c.root) {
            engine.setLocalFileRoot(*c.root);
        }
        EXPECT_TRUE(engine.LayoutImagesInTemplate(&document, {}, recordFrom(json),
                                                  home_.file("print.jpg")));
        EXPECT_EQ(engine.profileImagePath(), stored);
        EXPECT_EQ(QFile::exists(stored), c.read);
        EXPECT_EQ(layer->photoImage().size(), c.read ? QSize(150, 150) : QSize(1, 1));
        EXPECT_EQ(log.lines().filter("error: Refusing local file " + source).size(),
                  c.read ? 0 : 1);
    }
}

// Captions and user names are full of emoji; the print shows them in colour.
TEST_F(LayoutEngineTest, EmojiInTheCaptionAndUserNamePrintInColour) {
    // Black text on white, so any strongly coloured pixels in the print can only come from glyphs
    // drawn in colour.
    TETemplateDocument document(QRectF(0, 0, 600, 300));
    document.setBackgroundColor(Qt::white);
    const std::pair<qint64, QRect> fields[] = {{TEDataElement::UserName, QRect(0, 0, 600, 100)},
                                               {TEDataElement::Caption, QRect(0, 150, 600, 150)}};
    for (const auto& [element, frame] : fields) {
        TETemplateLayer* layer = addLayer(document, TELayerType::UserDataElement, frame);
        layer->setImageDataType(element);
        layer->setTextFont(QStringLiteral("Helvetica"));
        layer->setTextColor(Qt::black);
        // The caption gets a larger size index than the user name, which is why its threshold
        // below is higher.
        layer->setFontSizeIndex(element == TEDataElement::Caption ? 35 : 0);
    }
    // The escaped bytes are UTF-8, turned into text by fromUtf8 before the record is parsed.
    const QString json = QString::fromUtf8(
        "{\"id\": \"e1\", \"user\": {\"username\": \"ann \xF0\x9F\x8E\x89\"}, "
        "\"caption\": {\"text\": \"Cheers \xF0\x9F\x8E\x89\xF0\x9F\x91\xB0\xF0\x9F\xA4\xB5\"}}");
    LayoutEngine engine(dataDirectory());
    ASSERT_TRUE(
        engine.LayoutImagesInTemplate(&document, {}, recordFrom(json), home_.file("print.jpg")));
    // Counts pixels whose highest and lowest channels differ by more than 80; grey, black and
    // white have near-equal channels and are never counted.
    const auto colourfulIn = [](const QImage& image, const QRect& area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                const int high = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
                const int low = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
                count += high - low > 80 ? 1 : 0;
            }
        }
        return count;
    };
    const QImage print(home_.file("print.jpg"));
    ASSERT_EQ(print.size(), QSize(600, 300));
    EXPECT_GT(colourfulIn(print, QRect(0, 0, 600, 100)), 300);
    EXPECT_GT(colourfulIn(print, QRect(0, 150, 600, 150)), 3 * 300);
}

// With a null document the call fails before doing anything: no file, no final image and no stored
// template.
TEST_F(LayoutEngineTest, WithoutADocumentNothingHappens) {
    LayoutEngine engine(dataDirectory());
    const QString out = home_.file("print.jpg");
    EXPECT_FALSE(engine.LayoutImagesInTemplate(nullptr, {input("x.jpg")},
                                               recordFrom(R"({"id": "p"})"), out));
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_TRUE(engine.finalImage().isNull());
    EXPECT_FALSE(engine.layoutTemplate());
}

// An existing file at the output path is replaced, and afterwards only p1.jpg is in the folder, so
// no temporary file is left behind. The square photo fits the 400 by 400 layer; (500, 200) lies
// outside it and shows the white page.
TEST_F(LayoutEngineTest, WritesThePrintAsAJpegOfTheTemplateSizeAt72Dpi) {
    const QString photo = writePicture(input("photo.jpg"), {1080, 1080}, Qt::red,
                                       ImageAdditions::ImageFileType::Jpeg);
    TETemplateDocument document(QRectF(0, 0, 600, 400));
    addPhotoLayer(document, 1, QRect(0, 0, 400, 400));
    const QString out = home_.file("prints/p1.jpg");
    QDir().mkpath(home_.file("prints"));
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older print");
    old.close();

    LayoutEngine engine(dataDirectory());
    ASSERT_TRUE(
        engine.LayoutImagesInTemplate(&document, {photo}, recordFrom(R"({"id": "p1"})"), out));
    QImageReader reader(out);
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage print = reader.read();
    EXPECT_EQ(print.size(), QSize(600, 400));
    EXPECT_EQ(ImageAdditions::resolution(print), QSizeF(72, 72));
    EXPECT_TRUE(isRoughly(print.pixel(200, 200), Qt::red));
    EXPECT_TRUE(isRoughly(print.pixel(500, 200), Qt::white));
    EXPECT_EQ(engine.finalImage().size(), QSize(600, 400));
    EXPECT_EQ(QDir(home_.file("prints")).entryList(QDir::Files), QStringList{"p1.jpg"});
}

// The write fails because the folder does not exist, yet the final image is still rendered and
// kept, and exactly one error line names the output path.
TEST_F(LayoutEngineTest, AFailedWriteIsReported) {
    LogCapture log;
    TETemplateDocument document(QRectF(0, 0, 300, 200));
    LayoutEngine engine(dataDirectory());
    const QString out = home_.file("no/such/folder/print.jpg");
    EXPECT_FALSE(engine.LayoutImagesInTemplate(&document, {}, MediaRecord(), out));
    EXPECT_FALSE(engine.finalImage().isNull());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(
        log.lines().first().startsWith("error: ImageAdditions - can't write the image " + out));

    const QString thumb = home_.file("thumb.jpg");
    // A fractional thumbnail size is truncated, not rounded: 150.9 by 100.2 gives 150 by 100.
    EXPECT_TRUE(LayoutEngine::saveThumbImage(engine.finalImage(), thumb, {150.9, 100.2}));
    EXPECT_EQ(QImage(thumb).size(), QSize(150, 100));
}

} // namespace
