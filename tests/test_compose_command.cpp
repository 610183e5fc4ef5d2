/*
 * Tests the compose command in two ways: in process, through compose(), which calls
 * runComposeCommand with string-backed streams, and through the whole tool with runCli. The
 * fixture writes a red JPEG photo and a blue PNG avatar into its own TestHome. writeRecord builds
 * a JSON record that points at the avatar and, when asked, at a photo URL; baseArgs assembles the
 * template, record, output and data-directory arguments. expectComposedPrint checks the print's
 * format, size, resolution and sample pixels in the photo slot and the round profile slot.
 * Failures must exit 1 with one prefixed error line; bad arguments must exit 2 with the usage.
 */
#include "cli/ComposeCommand.h"
#include "composition/LayoutEngine.h"
#include "imaging/ImageAdditions.h"
#include "support/CliRunner.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The template is read from the source tree's resources, so the slot positions that
// expectComposedPrint samples depend on this template.
const QString kGardenWedding =
    QStringLiteral(QUILLARY_SOURCE_RESOURCES "/templates/Garden Wedding");
const QColor kPhotoColor(200, 30, 30);
const QColor kProfileColor(0, 90, 200);

// Collects what the command writes into run.out and run.err. The flushes come before returning
// because QTextStream buffers, and without them the strings could still be incomplete.
CliResult compose(const QStringList& args) {
    CliResult run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.status = runComposeCommand(args, out, err);
    out.flush();
    err.flush();
    return run;
}

// A tolerance of 10 per channel absorbs JPEG compression error; for example 205, 25, 35 still
// counts as the photo colour 200, 30, 30.
bool isRoughly(QRgb pixel, const QColor& color) {
    return std::abs(qRed(pixel) - color.red()) <= 10 &&
           std::abs(qGreen(pixel) - color.green()) <= 10 &&
           std::abs(qBlue(pixel) - color.blue()) <= 10;
}

QByteArray pictureBytes(const QSize& size, const QColor& color,
                        ImageAdditions::ImageFileType type) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return ImageAdditions::encode(image, type, 90);
}

class ComposeCommandTest : public ::testing::Test {
protected:
    // Every test starts with the same two input pictures in the fixture's own home, so the tests
    // share no files.
    ComposeCommandTest() {
        writeFile(path("in/photo.jpg"),
                  pictureBytes({1080, 1080}, kPhotoColor, ImageAdditions::ImageFileType::Jpeg));
        writeFile(path("in/avatar.png"),
                  pictureBytes({150, 150}, kProfileColor, ImageAdditions::ImageFileType::Png));
    }

    QString path(const QString& relative) const { return home_.file(relative); }

    // A record file with the given photo URL (none: no "images") and the avatar as profile photo.
    QString writeRecord(const QString& id, const QString& photoUrl = QString()) const {
        QString json = QStringLiteral(R"({"id": "%1", "user": {"username": "ann.lee",
            "profile_picture": "%2"}, "caption": {"text": "Our day"},
            "link": "https://www.photos.example/p/1/", "created_time": "1420075800")")
                           .arg(id, QUrl::fromLocalFile(path("in/avatar.png")).toString());
        // Only a null photoUrl leaves out the "images" member; an empty but non-null string still
        // adds one with an empty URL.
        if (!photoUrl.isNull()) {
            json += QStringLiteral(R"(, "images": {"standard_resolution": {"url": "%1"}})")
                        .arg(photoUrl);
        }
        // Closes the object opened in the raw string, after the optional "images" member.
        json += "}";
        const QString file = path("in/" + id + ".json");
        EXPECT_TRUE(writeFile(file, json.toUtf8()));
        return file;
    }

    QStringList baseArgs(const QString& record) const {
        return {"--template", kGardenWedding,        "--record",   record,
                "--out",      path("out/print.jpg"), "--data-dir", path("data")};
    }

    // Where the record's profile photo is stored in the data directory.
    QString storedAvatar() const {
        // Asks the engine's own function for the path, given the data directory with a trailing
        // slash and the avatar URL exactly as the record holds it.
        return LayoutEngine::profilePhotoPathForURL(
            path("data/"), QUrl::fromLocalFile(path("in/avatar.png")).toString());
    }

    void expectComposedPrint(const QString& file) const {
        QImageReader reader(file);
        EXPECT_EQ(reader.format(), "jpeg");
        const QImage print = reader.read();
        ASSERT_EQ(print.size(), QSize(1800, 1200));
        EXPECT_EQ(ImageAdditions::resolution(print), QSizeF(72, 72));
        // The photo slot is 960 x 960 at (120, 120); the round profile photo 140 x 140 at
        // (1175, 575).
        EXPECT_TRUE(isRoughly(print.pixel(600, 600), kPhotoColor));
        // (600, 600) is the centre of the photo slot, 120 + 480, and (130, 1070) lies 10 pixels
        // inside the slot's bottom-left corner, so the photo must fill the whole slot.
        EXPECT_TRUE(isRoughly(print.pixel(130, 1070), kPhotoColor));
        // The centre of the profile photo: 1175 + 70 and 575 + 70.
        EXPECT_TRUE(isRoughly(print.pixel(1245, 645), kProfileColor));
        // This pixel lies two pixels inside the square's corner but outside the circle, so it
        // keeps its colour only if the round mask was applied.
        EXPECT_FALSE(isRoughly(print.pixel(1177, 577), kProfileColor));
    }

    TestHome home_;
};

TEST_F(ComposeCommandTest, ComposesTheShippedTemplateWithAGivenPhoto) {
    // The output folder must exist beforehand; the "output" case in BadInputExitsWithOneLine shows
    // that a missing folder makes the write fail.
    QDir().mkpath(path("out"));
    const CliResult run =
        compose(baseArgs(writeRecord("p1")) + QStringList{"--photo", path("in/photo.jpg")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // On success the only standard output is the print's path followed by a newline.
    EXPECT_EQ(run.out, path("out/print.jpg") + "\n");
    EXPECT_TRUE(run.err.isEmpty());
    expectComposedPrint(path("out/print.jpg"));
    EXPECT_TRUE(QFile::exists(storedAvatar()));
    // With --photo given, the photo is not copied into originals; only the profile photo is
    // stored.
    EXPECT_FALSE(QFile::exists(path("data/originals/p1.jpg")));
}

TEST_F(ComposeCommandTest, DownloadsThePhotoIntoOriginalsAndReusesIt) {
    QDir().mkpath(path("out"));
    LoopbackHttpServer server;
    server.serveBytes("/p/photo.jpg",
                      pictureBytes({1080, 1080}, kPhotoColor, ImageAdditions::ImageFileType::Jpeg));
    const QString record = writeRecord("p2", server.url("/p/photo.jpg"));

    // The first run downloads the photo and saves it as originals/<id>.jpg; the second run finds
    // that file and makes no new request, so the count stays at 1.
    CliResult run = compose(baseArgs(record));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    expectComposedPrint(path("out/print.jpg"));
    EXPECT_TRUE(QFile::exists(path("data/originals/p2.jpg")));
    EXPECT_EQ(server.requestCount(), 1);

    run = compose(baseArgs(record));
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(ComposeCommandTest, TheOperatorsRecordMayNameAnyLocalFile) {
    QDir().mkpath(path("out"));
    // A file URL in the record is stored into originals just as a downloaded photo is.
    const QString record = writeRecord("p8", QUrl::fromLocalFile(path("in/photo.jpg")).toString());
    const CliResult run = compose(baseArgs(record));
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    expectComposedPrint(path("out/print.jpg"));
    EXPECT_TRUE(QFile::exists(path("data/originals/p8.jpg")));
    EXPECT_TRUE(QFile::exists(storedAvatar()));
}

TEST_F(ComposeCommandTest, ARecordWithoutImagesComposesAnEmptySlot) {
    LogCapture log;
    QDir().mkpath(path("out"));
    const CliResult run = compose(baseArgs(writeRecord("p3")));
    // A record without images is not an error: nothing is logged with the "error: " prefix.
    EXPECT_TRUE(log.lines().filter(QStringLiteral("error: ")).isEmpty())
        << log.lines().join('\n').toStdString();
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QImage print(path("out/print.jpg"));
    ASSERT_EQ(print.size(), QSize(1800, 1200));
    // The slot's centre does not show the photo colour, because no picture was placed.
    EXPECT_FALSE(isRoughly(print.pixel(600, 600), kPhotoColor));
}

TEST_F(ComposeCommandTest, BadInputExitsWithOneLine) {
    QDir().mkpath(path("out"));
    LoopbackHttpServer server;
    writeFile(path("in/not-json.json"), "{\"id\": ");
    writeFile(path("in/no-id.json"), R"({"user": {"username": "ann"}})");
    // An id with path parts is rejected as not usable; the last check of the test confirms that
    // nothing named "escape" appeared in the home.
    writeFile(path("in/bad-id.json"), R"({"id": "../../escape"})");
    writeFile(path("in/broken.jpg"), "not a picture");
    const QString record = writeRecord("p4");
    // The server serves nothing at this path, so the download fails.
    const QString missingPhoto = writeRecord("p5", server.url("/missing.jpg"));

    struct Case {
        const char* name;
        QStringList args;
        QString message;
    };
    // Each message is a part of the single error line. Some end in a space because an unknown path
    // follows them; others include the exact path.
    const std::vector<Case> cases = {
        {"template",
         {"--template", path("nowhere"), "--record", record, "--out", path("out/x.jpg")},
         "no valid template in " + path("nowhere")},
        {"record file", baseArgs(path("in/absent.json")), "can't read the record "},
        {"record text", baseArgs(path("in/not-json.json")), "is not a JSON object"},
        {"no id", baseArgs(path("in/no-id.json")), "has no usable id"},
        {"unsafe id", baseArgs(path("in/bad-id.json")), "has no usable id"},
        {"photo", baseArgs(record) + QStringList{"--photo", path("in/broken.jpg")},
         "can't read the photo " + path("in/broken.jpg")},
        {"absent photo", baseArgs(record) + QStringList{"--photo", path("in/absent.jpg")},
         "can't read the photo "},
        {"download", baseArgs(missingPhoto), "can't download the photo from "},
        {"output",
         {"--template", kGardenWedding, "--record", record, "--out", path("no/folder/x.jpg"),
          "--photo", path("in/photo.jpg")},
         "can't write the print image " + path("no/folder/x.jpg")},
    };
    // For every case the status is 1, standard output stays empty, and the error output is exactly
    // one line that carries the command prefix and ends in a newline.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult run = compose(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith("quillary-cli compose: ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1);
        EXPECT_TRUE(run.err.endsWith('\n'));
    }
    // No failing case left the default output file behind.
    EXPECT_FALSE(QFile::exists(path("out/print.jpg")));
    EXPECT_FALSE(QFile::exists(path("escape")));
}

TEST_F(ComposeCommandTest, BadArgumentsShowTheUsage) {
    const QString record = writeRecord("p6");
    // The cases are no arguments, no --out, --out without a value, an unknown option, and a
    // repeated --template.
    const std::vector<QStringList> cases = {
        {},
        {"--template", kGardenWedding, "--record", record},
        {"--template", kGardenWedding, "--record", record, "--out"},
        {"--template", kGardenWedding, "--record", record, "--out", "x.jpg", "--colour", "red"},
        {"--template", kGardenWedding, "--template", kGardenWedding, "--record", record, "--out",
         "x.jpg"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliResult run = compose(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.startsWith("quillary-cli: usage: quillary-cli compose --template"));
    }
}

TEST_F(ComposeCommandTest, TheCommandLineToolComposesAndFails) {
    // Prepends "compose" and runs the whole tool, so command dispatch and the exit status are
    // checked as a user sees them.
    const auto run = [](const QStringList& args) { return runCli(QStringList{"compose"} + args); };

    QDir().mkpath(path("out"));
    const QString record = writeRecord("p7");
    CliResult result = run(baseArgs(record) + QStringList{"--photo", path("in/photo.jpg")});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
    expectComposedPrint(path("out/print.jpg"));

    result = run(baseArgs(record) + QStringList{"--photo", path("in/absent.jpg")});
    EXPECT_EQ(result.status, 1);
    // Through the tool, the error line is exactly the command prefix, the message and the path.
    EXPECT_EQ(result.err,
              "quillary-cli compose: can't read the photo " + path("in/absent.jpg") + "\n");
}

} // namespace
