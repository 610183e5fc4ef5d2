/*
 * Tests the print-settings and print commands, first in-process through runPrintSettingsCommand
 * and runPrintCommand with their output captured in strings. Then it runs them end to end, sending
 * real jobs through a local CUPS queue into cups-pdf and reading the PDF back. Settings are
 * written with "print-settings set" and read back as one JSON line from "show" or through
 * PrintSettingsStore, each test in a fresh TestHome. The end-to-end fixtures skip unless the test
 * queue and the lpstat, pdfinfo and pdftoppm tools exist. Each job carries a random token in its
 * file name; waitForPdf finds the PDF by it, and readPdf measures and rasterises it.
 */
#include "cli/PrintCommand.h"
#include "imaging/ImageAdditions.h"
#include "platform/UserDefaults.h"
#include "print/ImagePrinter.h"
#include "print/PrintInfo.h"
#include "support/TestHome.h"
#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// The CUPS queue the end-to-end tests print to; SetUp skips when it is missing.
const QString kTestQueue = QStringLiteral("QuillaryTestPDF");

// status keeps -1 only if the command never ran.
struct Result {
    int status = -1;
    QString out;
    QString err;
};

Result printSettings(const QStringList& args) {
    Result result;
    {
        QTextStream out(&result.out);
        QTextStream err(&result.err);
        result.status = runPrintSettingsCommand(args, out, err);
    }
    return result;
}

Result print(const QStringList& args) {
    Result result;
    {
        QTextStream out(&result.out);
        QTextStream err(&result.err);
        result.status = runPrintCommand(args, out, err);
    }
    return result;
}

// The command must succeed and print exactly one line, which is parsed as a JSON object.
QJsonObject shown() {
    const Result result = printSettings({"show"});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.out.count('\n'), 1);
    return QJsonDocument::fromJson(result.out.toUtf8()).object();
}

// A failure must print nothing to stdout and exactly one non-empty line to stderr, with the given
// status.
void expectOneLineError(const Result& result, int status, const std::string& label) {
    EXPECT_EQ(result.status, status) << label;
    EXPECT_TRUE(result.out.isEmpty()) << label;
    EXPECT_EQ(result.err.trimmed().count('\n'), 0) << label << ": " << result.err.toStdString();
    EXPECT_FALSE(result.err.trimmed().isEmpty()) << label;
}

// Default paper is 288 × 432 points, which is 4 × 6 inches at 72 points an inch. The printer name
// is also copied to SELECTED_PRINTER_NAME.
TEST(PrintSettingsCommand, SetStoresFourBySixLandscapeByDefault) {
    TestHome home;
    ASSERT_EQ(printSettings({"set", "--printer", "Photo Printer"}).status, 0);
    const QJsonObject object = shown();
    EXPECT_EQ(object.value("version").toInt(), 2);
    EXPECT_EQ(object.value("printer").toString(), "Photo Printer");
    EXPECT_EQ(object.value("paper").toObject().value("width").toDouble(), 288.0);
    EXPECT_EQ(object.value("paper").toObject().value("height").toDouble(), 432.0);
    EXPECT_EQ(object.value("orientation").toString(), "landscape");
    EXPECT_EQ(UserDefaults::standard().stringForKey(SettingsKeys::SELECTED_PRINTER_NAME),
              "Photo Printer");
}

TEST(PrintSettingsCommand, SetTakesPaperAndOrientation) {
    TestHome home;
    ASSERT_EQ(printSettings(
                  {"set", "--paper", "720x576", "--orientation", "portrait", "--printer", "Studio"})
                  .status,
              0);
    // "720x576" is stored as 576 × 720, so the shorter side becomes the width whatever order it is
    // typed in. The next set shows that a capital X and fractions are accepted.
    const StoredPrintInfo stored = PrintSettingsStore::read();
    ASSERT_TRUE(stored.info.has_value());
    EXPECT_EQ(stored.info->printerName, "Studio");
    EXPECT_EQ(stored.info->paperSize, QSizeF(576, 720));
    EXPECT_EQ(stored.info->orientation, PrintInfo::Orientation::Portrait);

    ASSERT_EQ(printSettings({"set", "--printer", "Studio", "--paper", "297.5X419.5"}).status, 0);
    EXPECT_EQ(PrintSettingsStore::read().info->paperSize, QSizeF(297.5, 419.5));
}

// Usage errors exit with status 2. This covers no subcommand or an unknown one, no printer or an
// empty printer or one containing a line break, and zero, negative, malformed or huge paper. It
// also covers unknown options such as --copies, and offset or scale values the command refuses,
// while 1.5,-2 and 101 pass in the next test.
TEST(PrintSettingsCommand, BadArgumentsExitTwoAndStoreNothing) {
    TestHome home;
    const QList<QStringList> cases = {
        {},
        {"explode"},
        {"set"},
        {"set", "--paper", "288x432"},
        {"set", "--printer"},
        {"set", "--printer", ""},
        {"set", "--printer", "P", "--paper"},
        {"set", "--printer", "P", "--paper", "0x432"},
        {"set", "--printer", "P", "--paper", "-288x432"},
        {"set", "--printer", "P", "--paper", "288"},
        {"set", "--printer", "P", "--paper", "288x432x1"},
        {"set", "--printer", "P", "--paper", "fourxsix"},
        {"set", "--printer", "P", "--paper", "288x1e9"},
        {"set", "--printer", "P", "--orientation", "sideways"},
        {"set", "--printer", "P", "--copies", "2"},
        {"set", "--printer", "line\nbreak"},
        {"set", "--printer", "P", "--auto-rotate", "maybe"},
        {"set", "--printer", "P", "--fit", "stretch"},
        {"set", "--printer", "P", "--offset", "1"},
        {"set", "--printer", "P", "--offset", "80,0"},
        {"set", "--printer", "P", "--offset", "a,b"},
        {"set", "--printer", "P", "--scale", "120"},
        {"set", "--printer", "P", "--scale", "nan"},
        {"show", "extra"},
    };
    for (const QStringList& args : cases) {
        expectOneLineError(printSettings(args), 2, args.join(' ').toStdString());
    }
    // No case stores anything, even those naming a printer before the bad option.
    EXPECT_FALSE(PrintSettingsStore::read().present);
}

// Placement choices and a printer's calibration are set on top of the stored settings, and each
// printer keeps its own calibration.
TEST(PrintSettingsCommand, PlacementAndCalibrationChangeOnlyWhatIsGiven) {
    TestHome home;
    ASSERT_EQ(printSettings({"set", "--printer", "Selphy", "--orientation", "portrait"}).status, 0);
    // New settings start with auto-rotate on and fit "fit".
    EXPECT_TRUE(shown().value("autoRotate").toBool());
    EXPECT_EQ(shown().value("fit").toString(), "fit");

    // No --printer here: once settings exist, set changes only the options given.
    ASSERT_EQ(printSettings({"set", "--fit", "fill", "--auto-rotate", "off", "--offset", "1.5,-2",
                             "--scale", "101"})
                  .status,
              0);
    QJsonObject object = shown();
    EXPECT_EQ(object.value("printer").toString(), "Selphy");
    EXPECT_EQ(object.value("orientation").toString(), "portrait") << "kept";
    EXPECT_FALSE(object.value("autoRotate").toBool(true));
    EXPECT_EQ(object.value("fit").toString(), "fill");
    EXPECT_EQ(object.value("calibration").toObject(),
              (QJsonObject{{"x", 1.5}, {"y", -2.0}, {"scale", 101.0}}));

    // Giving only --scale keeps the stored offset.
    ASSERT_EQ(printSettings({"set", "--scale", "99"}).status, 0);
    EXPECT_EQ(shown().value("calibration").toObject(),
              (QJsonObject{{"x", 1.5}, {"y", -2.0}, {"scale", 99.0}}))
        << "the offset stays";

    // Another printer starts with no correction; switching back finds the first one's.
    ASSERT_EQ(printSettings({"set", "--printer", "DNP"}).status, 0);
    EXPECT_EQ(shown().value("calibration").toObject(),
              (QJsonObject{{"x", 0.0}, {"y", 0.0}, {"scale", 100.0}}));
    ASSERT_EQ(printSettings({"set", "--printer", "Selphy"}).status, 0);
    EXPECT_EQ(shown().value("calibration").toObject().value("scale").toDouble(), 99.0);
}

// Unreadable settings exit with status 1, unlike bad arguments with status 2. Both "nothing
// stored" and an unknown version (9) count as unreadable.
TEST(PrintSettingsCommand, ShowFailsWithoutReadableSettings) {
    TestHome home;
    expectOneLineError(printSettings({"show"}), 1, "nothing stored");
    BrelUtils::setUserSetting(QByteArray("{\"version\":9}"), SettingsKeys::print_info);
    expectOneLineError(printSettings({"show"}), 1, "unknown version");
}

TEST(PrintCommand, FailsWithAMessageWhenItCannotPrint) {
    TestHome home;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = home.file("1.jpg");
    ASSERT_TRUE(image.save(path));

    // No image path, or more than one, is a usage error with status 2.
    expectOneLineError(print({}), 2, "no image");
    expectOneLineError(print({path, path}), 2, "two images");

    // Without settings the message sends the user to "print-settings set".
    const Result noSettings = print({path});
    expectOneLineError(noSettings, 1, "no settings");
    EXPECT_TRUE(noSettings.err.contains("print-settings set")) << noSettings.err.toStdString();

    // Once settings are stored, a missing image fails with status 1 and names the file.
    PrintSettingsStore::write(PrintInfo::defaults());
    const Result missing = print({home.file("missing.jpg")});
    expectOneLineError(missing, 1, "missing image");
    EXPECT_TRUE(missing.err.contains("missing.jpg"));

    // A stored value that is not JSON counts as unreadable settings, status 1.
    BrelUtils::setUserSetting(QByteArray("garbage"), SettingsKeys::print_info);
    expectOneLineError(print({path}), 1, "unreadable settings");
}

// ---- Printing for real, through the test queue of the local CUPS server into cups-pdf. ----

// The folder cups-pdf writes this user's jobs to: its "Out" setting with ${HOME} the user's home
// from the password database (cups-pdf does not see our HOME), unless the test set-up says.
QStringList cupsPdfFolders() {
    // An environment override, when set, replaces the config lookup.
    const QString given = qEnvironmentVariable("QUILLARY_CUPS_PDF_DIR");
    if (!given.isEmpty()) {
        return {given};
    }
    // Kept when the config file cannot be opened or has no Out line. When several Out lines exist,
    // the last one wins.
    QString out = QStringLiteral("${HOME}/PDF");
    QFile config(QStringLiteral("/etc/cups/cups-pdf.conf"));
    if (config.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QRegularExpression outLine(QStringLiteral("^\\s*Out\\s+(\\S.*)$"));
        for (const QString& line : QString::fromLocal8Bit(config.readAll()).split('\n')) {
            const QRegularExpressionMatch match = outLine.match(line);
            if (match.hasMatch()) {
                out = match.captured(1).trimmed();
            }
        }
    }
    // ${HOME} becomes empty if the password database has no entry for this user.
    const passwd* user = getpwuid(getuid());
    const QString userHome = user ? QString::fromLocal8Bit(user->pw_dir) : QString();
    // The anonymous spool folder is also searched, after the user's folder.
    return {out.replace(QStringLiteral("${HOME}"), userHome),
            QStringLiteral("/var/spool/cups-pdf/ANONYMOUS")};
}

// Returns stdout only. *status is -1 when the program does not finish within 30 s or does not exit
// normally.
QString runTool(const QString& program, const QStringList& args, int* status = nullptr) {
    QProcess process;
    process.start(program, args);
    const bool finished = process.waitForFinished(30000);
    if (status) {
        *status =
            finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Waits (at most a minute) for the PDF of a job whose title holds `token` and for the queue to
// finish its jobs; the path, or empty.
QString waitForPdf(const QString& token) {
    // Polls every 250 ms. A matching PDF counts only once lpstat lists no pending jobs for the
    // queue, and the first match in folder order is taken.
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        const bool queueIdle = runTool("lpstat", {"-o", kTestQueue}).trimmed().isEmpty();
        for (const QString& folder : cupsPdfFolders()) {
            const QStringList found = QDir(folder).entryList({"*" + token + "*.pdf"}, QDir::Files);
            if (!found.isEmpty() && queueIdle) {
                return QDir(folder).filePath(found.first());
            }
        }
        QThread::msleep(250);
    }
    return QString();
}

struct PdfPage {
    QSizeF size;
    // Stays -1 when pdfinfo shows no "Page rot" line.
    int rotation = -1;
    QString title;
    QImage picture;
};

// The first page of the PDF: its size and rotation (pdfinfo) and a picture of it at `dpi`.
PdfPage readPdf(const QString& path, int dpi) {
    PdfPage page;
    const QString info = runTool("pdfinfo", {path});
    // Matches pdfinfo's "Page size: W x H pts" line; without a match, size stays the empty
    // default.
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info);
    if (size.hasMatch()) {
        page.size = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    }
    const QRegularExpressionMatch rotation =
        QRegularExpression(QStringLiteral("Page rot:\\s+(\\d+)")).match(info);
    if (rotation.hasMatch()) {
        page.rotation = rotation.captured(1).toInt();
    }
    // Takes the Title line with any surrounding parentheses removed; captured(1) is empty when
    // nothing matches.
    const QRegularExpressionMatch title =
        QRegularExpression(QStringLiteral("Title:\\s+\\(?(.*?)\\)?\\s*$"),
                           QRegularExpression::MultilineOption)
            .match(info);
    page.title = title.captured(1);

    // pdftoppm writes page.png into a temporary folder that is deleted when readPdf returns, after
    // the picture is loaded. Pixels are points × dpi / 72, so 288 × 432 points at 20 dpi gives 80
    // × 120 pixels.
    QTemporaryDir scratch;
    runTool("pdftoppm",
            {"-r", QString::number(dpi), "-png", "-singlefile", path, scratch.filePath("page")});
    page.picture.load(scratch.filePath("page.png"));
    return page;
}

// Each channel within 39 levels, which absorbs JPEG and rasterising shifts.
bool near(const QColor& actual, const QColor& expected) {
    return std::abs(actual.red() - expected.red()) < 40 &&
           std::abs(actual.green() - expected.green()) < 40 &&
           std::abs(actual.blue() - expected.blue()) < 40;
}

class PrintEndToEnd : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp skips the test body, so missing tools or a missing queue skip the test
    // instead of failing it.
    void SetUp() override {
        if (QPrinterInfo::printerInfo(kTestQueue).isNull()) {
            GTEST_SKIP() << "the CUPS queue " << kTestQueue.toStdString()
                         << " is not set up; scripts/cups-test-queue.sh adds it";
        }
        for (const char* tool : {"lpstat", "pdfinfo", "pdftoppm"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty()) {
                GTEST_SKIP() << tool << " is not installed; scripts/deps.sh installs it";
            }
        }
    }

    TestHome home;
    // A fresh 128-bit id without braces, used in file names so each job's PDF can be found by it.
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
};

// The command line tool prints a landscape photo on 4 × 6 inch paper: the page is the paper as
// fed (portrait), the picture turned onto it and filling it.
TEST_F(PrintEndToEnd, TheToolPrintsALandscapePhotoOnFourBySixPaper) {
    // A 600 × 400 landscape photo, its left half red and its right half blue.
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, 300, 400, Qt::red);
    const QString path = home.file(token + ".jpg");
    ASSERT_TRUE(image.save(path, "JPEG", 95));

    QProcess tool;
    tool.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    // The built command line tool, run as a separate process with the current environment.
    const QString program = QStringLiteral(QUILLARY_BINARY_DIR "/quillary-cli");
    tool.start(program, {"print-settings", "set", "--printer", kTestQueue});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    tool.start(program, {"print", path});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    const QString pdf = waitForPdf(token);
    ASSERT_FALSE(pdf.isEmpty()) << "no PDF for the job in "
                                << cupsPdfFolders().join(", ").toStdString();
    // 20 dpi turns the 288 × 432 point page into 80 × 120 pixels.
    const PdfPage page = readPdf(pdf, 20);
    QFile::remove(pdf);

    EXPECT_EQ(page.size, QSizeF(288, 432));
    // The job title is a fixed prefix followed by the image's file name.
    EXPECT_EQ(page.title, "Quillary: " + token + ".jpg");
    ASSERT_EQ(page.picture.size(), QSize(80, 120));
    // The photo's left and right halves lie across the paper's long side, without white edges.
    const QColor upper = page.picture.pixelColor(40, 30);
    const QColor lower = page.picture.pixelColor(40, 90);
    EXPECT_TRUE((near(upper, Qt::red) && near(lower, Qt::blue)) ||
                (near(upper, Qt::blue) && near(lower, Qt::red)))
        << upper.name().toStdString() << " " << lower.name().toStdString();
    // The same colour at both side edges shows the half spans the page's width.
    EXPECT_EQ(page.picture.pixelColor(5, 30), upper);
    EXPECT_EQ(page.picture.pixelColor(75, 30), upper);
    // No white corner means the picture reaches every edge.
    for (const QPoint corner : {QPoint(1, 1), QPoint(78, 1), QPoint(1, 118), QPoint(78, 118)}) {
        EXPECT_FALSE(near(page.picture.pixelColor(corner), Qt::white));
    }
}

// A small image on portrait paper prints at its own size, centred, upright (auto-rotate off).
TEST_F(PrintEndToEnd, ASmallImagePrintsAtItsOwnSizeInTheCentre) {
    // 144 × 72 pixels at 72 dpi is 144 × 72 points, left half red and right half blue.
    QImage image(144, 72, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, 72, 72, Qt::red);
    ImageAdditions::setResolution(image, 72.0);
    PrintInfo info;
    info.printerName = kTestQueue;
    info.paperSize = QSizeF(576, 720);
    info.orientation = PrintInfo::Orientation::Portrait;
    info.autoRotate = false;

    EXPECT_EQ(ImagePrinter::printImage(image, home.file(token + ".jpg"), info),
              PrintResult::Printed);
    const QString pdf = waitForPdf(token);
    ASSERT_FALSE(pdf.isEmpty());
    const PdfPage page = readPdf(pdf, 36);
    QFile::remove(pdf);

    EXPECT_EQ(page.size, QSizeF(576, 720));
    EXPECT_EQ(page.rotation, 0);
    // 576 × 720 points at 36 dpi gives 288 × 360 pixels.
    ASSERT_EQ(page.picture.size(), QSize(288, 360));
    // 144 × 72 points at 36 dpi: 72 × 36 pixels around the centre (144, 180).
    QRect inked;
    for (int y = 0; y < page.picture.height(); ++y) {
        for (int x = 0; x < page.picture.width(); ++x) {
            if (!near(page.picture.pixelColor(x, y), Qt::white)) {
                inked |= QRect(x, y, 1, 1);
            }
        }
    }
    // The centre (144, 180) ± (36, 18) gives x 108 to 179 and y 162 to 197.
    EXPECT_NEAR(inked.left(), 108, 2);
    EXPECT_NEAR(inked.right(), 179, 2);
    EXPECT_NEAR(inked.top(), 162, 2);
    EXPECT_NEAR(inked.bottom(), 197, 2);
    // x 125 falls in the red left half (108 to 143), x 162 in the blue right half.
    EXPECT_TRUE(near(page.picture.pixelColor(125, 180), Qt::red));
    EXPECT_TRUE(near(page.picture.pixelColor(162, 180), Qt::blue));
}

// ---- Where prints land on the paper: real jobs, the PDF read at 144 dpi (2 pixels a point). ----

constexpr double kPixelsPerPoint = 2.0;

// The bounds, in points, of the page's pixels that `matches` accepts.
QRectF inkedPoints(const QImage& picture, const std::function<bool(const QColor&)>& matches) {
    // Pixel bounds are halved into points. When nothing matches, the result is a zero-sized
    // rectangle at the origin.
    QRect inked;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (matches(picture.pixelColor(x, y))) {
                inked |= QRect(x, y, 1, 1);
            }
        }
    }
    return QRectF(inked.x() / kPixelsPerPoint, inked.y() / kPixelsPerPoint,
                  inked.width() / kPixelsPerPoint, inked.height() / kPixelsPerPoint);
}

// Compares all four edges, each with a 2 point tolerance.
void expectWithinTwoPoints(const QRectF& actual, const QRectF& expected, const char* label) {
    EXPECT_NEAR(actual.left(), expected.left(), 2.0) << label;
    EXPECT_NEAR(actual.top(), expected.top(), 2.0) << label;
    EXPECT_NEAR(actual.right(), expected.right(), 2.0) << label;
    EXPECT_NEAR(actual.bottom(), expected.bottom(), 2.0) << label;
}

class PrintPlacementEndToEnd : public PrintEndToEnd {
protected:
    // Runs the command line tool; its exit status, with its error output on failure.
    void cli(const QStringList& args) {
        // A failure here stops only this helper; the ASSERT still marks the test as failed.
        QProcess tool;
        tool.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        tool.start(QStringLiteral(QUILLARY_BINARY_DIR "/quillary-cli"), args);
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }

    // A 600 × 400 point photo, its left half red and its right half blue, printed by the tool.
    PdfPage printHalves() {
        QImage image(600, 400, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QPainter(&image).fillRect(0, 0, 300, 400, Qt::red);
        return printWithTool(image);
    }

    PdfPage printWithTool(const QImage& image) {
        // The file name holds the token, so waitForPdf finds this job.
        const QString path = home.file(token + ".png");
        EXPECT_TRUE(image.save(path, "PNG"));
        cli({"print", path});
        return readJob();
    }

    PdfPage readJob() {
        const QString pdf = waitForPdf(token);
        EXPECT_FALSE(pdf.isEmpty()) << "no PDF for the job";
        // 144 dpi, two pixels for every point.
        const PdfPage page = readPdf(pdf, static_cast<int>(72 * kPixelsPerPoint));
        QFile::remove(pdf);
        return page;
    }
};

const auto isRed = [](const QColor& c) { return near(c, Qt::red); };
const auto isBlue = [](const QColor& c) { return near(c, Qt::blue); };
const auto isInked = [](const QColor& c) { return !near(c, Qt::white); };

// Auto-rotate on portrait paper: the landscape photo is turned a quarter clockwise, so its left
// (red) half lies on top and the photo fills the page.
TEST_F(PrintPlacementEndToEnd, AutoRotateTurnsALandscapePhotoOntoPortraitPaper) {
    // Auto-rotate is on by default, so only portrait orientation is set.
    cli({"print-settings", "set", "--printer", kTestQueue, "--orientation", "portrait"});
    const PdfPage page = printHalves();
    ASSERT_EQ(page.size, QSizeF(288, 432));
    // The page's top half (0 to 216 points down) is red, and the bottom half is blue.
    expectWithinTwoPoints(inkedPoints(page.picture, isRed), QRectF(0, 0, 288, 216), "red");
    expectWithinTwoPoints(inkedPoints(page.picture, isBlue), QRectF(0, 216, 288, 216), "blue");
}

// Settings stored before auto-rotate existed print as they did: upright, fitted to the width.
TEST_F(PrintPlacementEndToEnd, OldSettingsPrintAsBefore) {
    // A version 1 record without autoRotate or fit. It is synchronised before the separate tool
    // process reads the settings.
    BrelUtils::setUserSetting(
        QByteArray(R"({"version":1,"printer":")" + kTestQueue.toUtf8() +
                   R"(","paper":{"width":288,"height":432},"orientation":"portrait","copies":1,)"
                   R"("resolution":0,"colorMode":"color","duplex":"none"})"),
        SettingsKeys::print_info);
    UserDefaults::standard().synchronize();
    const PdfPage page = printHalves();
    ASSERT_EQ(page.size, QSizeF(288, 432));
    // Fitted to the width: 600 → 288 points is a scale of 0.48, so the height is 400 × 0.48 = 192.
    // Centred, that gives top (432 − 192) / 2 = 120, with halves 144 wide.
    expectWithinTwoPoints(inkedPoints(page.picture, isRed), QRectF(0, 120, 144, 192), "red");
    expectWithinTwoPoints(inkedPoints(page.picture, isBlue), QRectF(144, 120, 144, 192), "blue");
}

// Fill covers the sheet: a square photo on 4 × 6 portrait paper is enlarged to the paper's height
// and cropped equally left and right.
TEST_F(PrintPlacementEndToEnd, FillCoversTheSheetAndCropsEqually) {
    cli({"print-settings", "set", "--printer", kTestQueue, "--orientation", "portrait", "--fit",
         "fill"});
    // A 400 × 400 square whose left quarter (100 wide) is red.
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, 100, 400, Qt::red);
    const PdfPage page = printWithTool(image);
    ASSERT_EQ(page.size, QSizeF(288, 432));
    // 432 points wide from x = -72: the red quarter reaches x = 36.
    expectWithinTwoPoints(inkedPoints(page.picture, isRed), QRectF(0, 0, 36, 432), "red");
    expectWithinTwoPoints(inkedPoints(page.picture, isBlue), QRectF(36, 0, 252, 432), "blue");
}

// The printer's calibration scales the print about the page's centre, then moves it.
TEST_F(PrintPlacementEndToEnd, CalibrationScalesAndMovesThePrint) {
    // Paper 576 × 720 portrait, upright, offset 18,9 points, scale 110 %.
    cli({"print-settings", "set", "--printer", kTestQueue, "--paper", "576x720", "--orientation",
         "portrait", "--auto-rotate", "off", "--offset", "18,9", "--scale", "110"});
    QImage image(144, 72, QImage::Format_RGB32);
    image.fill(Qt::red);
    ImageAdditions::setResolution(image, 72.0);
    const PdfPage page = printWithTool(image);
    // Centred, the 144 × 72 print sits at (216, 324). At 110 % about (288, 360) it becomes 158.4 ×
    // 79.2 from (208.8, 320.4). Moved by 18, 9 points, that gives (226.8, 329.4).
    ASSERT_EQ(page.size, QSizeF(576, 720));
    // Fitted at (216, 324, 144, 72); 110 % about (288, 360) and 18, 9 points on.
    expectWithinTwoPoints(inkedPoints(page.picture, isInked), QRectF(226.8, 329.4, 158.4, 79.2),
                          "print");
}

// The calibration sheet is the whole paper with its edge drawn.
TEST_F(PrintPlacementEndToEnd, TheCalibrationSheetMarksTheSheetsEdge) {
    // The sheet's job title does not change between runs, so older calibration PDFs are removed
    // first.
    cli({"print-settings", "set", "--printer", kTestQueue, "--orientation", "portrait"});
    // Its job title is fixed: clear away a sheet an earlier run left.
    for (const QString& folder : cupsPdfFolders()) {
        for (const QString& old : QDir(folder).entryList({"*calibration*.pdf"}, QDir::Files)) {
            QFile::remove(QDir(folder).filePath(old));
        }
    }
    QProcess tool;
    tool.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    tool.start(QStringLiteral(QUILLARY_BINARY_DIR "/quillary-cli"), {"print", "--calibration"});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // Found by the word in its fixed title rather than by the token.
    const QString pdf = waitForPdf(QStringLiteral("calibration"));
    ASSERT_FALSE(pdf.isEmpty());
    const PdfPage page = readPdf(pdf, static_cast<int>(72 * kPixelsPerPoint));
    QFile::remove(pdf);
    ASSERT_EQ(page.size, QSizeF(288, 432));
    // Inked bounds covering the whole page show the drawn border sits at the paper's edges.
    expectWithinTwoPoints(inkedPoints(page.picture, isInked), QRectF(0, 0, 288, 432), "border");
    // Pixel (288, 432) at two pixels per point is (144, 216), the centre of the 288 × 432 point
    // page.
    EXPECT_TRUE(isInked(page.picture.pixelColor(288, 432))) << "centre mark";
}

} // namespace
