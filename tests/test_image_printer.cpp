/*
 * Tests printing a saved picture: reading it, drawing it on the page, configuring a QPrinter, the
 * print setup that stores settings, the real print dialog, and the controller that turns
 * notifications from other threads into print jobs. FakePrinter and FakeDialog stand in for the
 * print system and the operator, recording each job and the settings offered or confirmed, so most
 * tests need no printer. Settings are stored under a TestHome, and each test that makes one
 * expects no settings before it writes any. Tests on the real dialog need the CUPS test queue,
 * skip without it, and drive the modal dialog from a timer on the event loop.
 */
#include "imaging/ImageAdditions.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"
#include "print/ImagePrinter.h"
#include "print/OperatorNotice.h"
#include "print/PrintController.h"
#include "print/PrintInfo.h"
#include "print/PrintSetup.h"
#include "support/LogCapture.h"
#include "support/TestHome.h"
#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace {

// The tests compare whole log lines, so these texts must match what the printing code logs
// character for character.
const QString kCantReadLine =
    QStringLiteral("error: printImageFromURL: can't retrive image from URL (%1) to print so "
                   "abotring print operation..");
const QString kPrintingLine = QStringLiteral("info: Printing ...");
const QString kCancelledLine = QStringLiteral("info: User cancelled printing....");

// A solid image recorded at 72 pixels per inch, so its size in points is its size in pixels.
QImage solidImage(int width, int height, const QColor& color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    // 72 pixels per inch makes the size in points equal the size in pixels, which the drawing
    // tests' arithmetic assumes.
    ImageAdditions::setResolution(image, 72.0);
    return image;
}

QString writeJpeg(const TestHome& home, const QString& name, const QImage& image) {
    const QString path = home.file(name);
    // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
    // void.
    EXPECT_TRUE(image.save(path, "JPEG", 95));
    return path;
}

// Records what the printer was asked to print instead of printing.
struct FakePrinter {
    // One recorded print call: the path, the decoded size, the settings used and the thread it ran
    // on.
    struct Job {
        QString path;
        QSize imageSize;
        PrintInfo info;
        // Set from MainThread::isCurrent at call time, to check that printing is moved to the main
        // thread.
        bool onMainThread = false;
    };
    std::vector<Job> jobs;

    // The lambda captures this, so the FakePrinter must outlive every use of the returned
    // function.
    ImagePrinter::PrintFunction function() {
        return [this](const QImage& image, const QString& path, const PrintInfo& info) {
            jobs.push_back({path, image.size(), info, MainThread::isCurrent()});
            // Every call reports success, so a test's result depends only on the code before
            // printing.
            return PrintResult::Printed;
        };
    }
};

// Picks the test queue when the local print server has it, else a printer without a name (a PDF
// file), so the choice never depends on the machine's own printers.
void chooseKnownPrinter(QPrinter& printer) {
    if (!QPrinterInfo::printerInfo(QStringLiteral("QuillaryTestPDF")).isNull()) {
        printer.setPrinterName(QStringLiteral("QuillaryTestPDF"));
    } else {
        // With no named printer, PDF output keeps the chosen printer out of the machine's own
        // list.
        printer.setOutputFormat(QPrinter::PdfFormat);
    }
}

// Stands in for the operator at the print dialog.
struct FakeDialog {
    // Decides what the dialog returns; false acts as the operator cancelling.
    bool confirm = true;
    // Counts how many times the dialog was opened.
    int shown = 0;
    // The settings the printer carried when the dialog opened, read back with
    // printInfoFromPrinter.
    PrintInfo offered;
    QString confirmedName;
    // Runs while the dialog is "open", letting a test act during it as the modal dialog's own
    // event loop would.
    std::function<void()> whileOpen;

    PrintSetup::Dialog function() {
        return [this](QPrinter& printer) {
            ++shown;
            offered = ImagePrinter::printInfoFromPrinter(printer);
            if (whileOpen) {
                whileOpen();
            }
            if (confirm) {
                chooseKnownPrinter(printer);
                // Two copies is a change the code must read from the printer and store, which the
                // tests then look for.
                printer.setCopyCount(2);
                // Empty when the PDF fallback was chosen, since that printer has no name.
                confirmedName = printer.printerName();
            }
            return confirm;
        };
    }
};

void processEventsUntil(const std::function<bool()>& done) {
    // Gives up after ten seconds without failing; the caller's own checks then report what did not
    // happen.
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

TEST(ImagePrinter, JobTitleNamesTheFileAsInItsUrl) {
    // The title is "Quillary: " plus the file name as in a file URL: space becomes %20, # becomes
    // %23, and é becomes its UTF-8 bytes %C3%A9.
    EXPECT_EQ(ImagePrinter::jobTitleForPath("/home/op/Pictures/quillary/prints/12345.jpg"),
              "Quillary: 12345.jpg");
    EXPECT_EQ(ImagePrinter::jobTitleForPath("/tmp/prints/my print #2.jpg"),
              "Quillary: my%20print%20%232.jpg");
    EXPECT_EQ(ImagePrinter::jobTitleForPath("/tmp/prints/café.jpg"), "Quillary: caf%C3%A9.jpg");
}

// The colour of the printed page at a point given in points.
QColor at(const QImage& page, double xPoints, double yPoints, double pixelsPerPoint) {
    // Point coordinates are multiplied into pixels and truncated.
    return page.pixelColor(static_cast<int>(xPoints * pixelsPerPoint),
                           static_cast<int>(yPoints * pixelsPerPoint));
}

TEST(ImagePrinter, DrawsASmallImageAtItsOwnSizeInTheCentre) {
    const double pixelsPerPoint = 2.0;
    // 864×576 pixels is the 432×288-point area at 2 pixels per point.
    QImage page(864, 576, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        // A 100×50-point image in a 432×288 area is not scaled and sits at x = (432 − 100) / 2 =
        // 166, y = (288 − 50) / 2 = 119.
        ImagePrinter::drawImage(painter, solidImage(100, 50, Qt::red), QSizeF(432, 288),
                                QRectF(0, 0, 432, 288), PrintInfo(), {}, pixelsPerPoint);
    }
    // The image covers 166..266 × 119..169 points.
    EXPECT_EQ(at(page, 216, 144, pixelsPerPoint), QColor(Qt::red));
    EXPECT_EQ(at(page, 167, 120, pixelsPerPoint), QColor(Qt::red));
    EXPECT_EQ(at(page, 265, 168, pixelsPerPoint), QColor(Qt::red));
    // Each white check lies 2 points outside an edge, so an image one point too large or shifted
    // would fail.
    EXPECT_EQ(at(page, 164, 144, pixelsPerPoint), QColor(Qt::white));
    EXPECT_EQ(at(page, 268, 144, pixelsPerPoint), QColor(Qt::white));
    EXPECT_EQ(at(page, 216, 117, pixelsPerPoint), QColor(Qt::white));
    EXPECT_EQ(at(page, 216, 171, pixelsPerPoint), QColor(Qt::white));
}

TEST(ImagePrinter, DrawsALargeImageScaledDownToTheArea) {
    const double pixelsPerPoint = 1.0;
    QImage page(432, 288, QImage::Format_RGB32);
    page.fill(Qt::white);
    // The left 1000 columns are painted red, so the halves show that the image is not mirrored or
    // cropped.
    QImage image = solidImage(2000, 500, Qt::blue);
    {
        QPainter left(&image);
        left.fillRect(0, 0, 1000, 500, Qt::red);
    }
    {
        QPainter painter(&page);
        ImagePrinter::drawImage(painter, image, QSizeF(432, 288), QRectF(0, 0, 432, 288),
                                PrintInfo(), {}, pixelsPerPoint);
    }
    // 2000 × 500 becomes 432 × 108, from y = 90 to 198.
    EXPECT_EQ(at(page, 100, 144, pixelsPerPoint), QColor(Qt::red));
    EXPECT_EQ(at(page, 330, 144, pixelsPerPoint), QColor(Qt::blue));
    EXPECT_EQ(at(page, 1, 92, pixelsPerPoint), QColor(Qt::red));
    EXPECT_EQ(at(page, 430, 196, pixelsPerPoint), QColor(Qt::blue));
    // 2000×500 scaled by 432 / 2000 = 0.216 becomes 432×108, centred from y = 90 to 198; points 4
    // outside stay white.
    EXPECT_EQ(at(page, 216, 86, pixelsPerPoint), QColor(Qt::white));
    EXPECT_EQ(at(page, 216, 202, pixelsPerPoint), QColor(Qt::white));
}

TEST(ImagePrinter, ReadingAMissingOrBrokenImageLogsAndGivesNothing) {
    TestHome home;
    const QString broken = home.file("broken.jpg");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A file that starts with a few bytes and then plain text, so it cannot decode.
    file.write("\xff\xd8\xff\xe0 not really a jpeg");
    file.close();

    // A missing file, a broken file and an empty path each give nothing and log one line with that
    // path.
    for (const QString& path : {home.file("missing.jpg"), broken, QString()}) {
        // A new capture each time, so one path's lines are not seen by the next check.
        LogCapture log;
        EXPECT_FALSE(ImagePrinter::readPrintImage(path).has_value());
        EXPECT_TRUE(log.lines().contains(kCantReadLine.arg(path)))
            << log.lines().join('\n').toStdString();
    }
    const QString good = writeJpeg(home, "good.jpg", solidImage(30, 20, Qt::green));
    const auto image = ImagePrinter::readPrintImage(good);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(30, 20));
}

TEST(ImagePrinter, ConfiguresTheFullPageWithZeroMarginsAndReadsTheSettingsBack) {
    PrintInfo info;
    info.paperSize = QSizeF(576, 720);
    info.orientation = PrintInfo::Orientation::Portrait;
    info.copies = 4;
    info.resolution = 600;
    info.colorMode = PrintInfo::ColorMode::GrayScale;

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    ImagePrinter::configurePrinter(printer, info);
    // Full page with zero margins makes the printable area the whole paper, 576×720 points here.
    EXPECT_TRUE(printer.fullPage());
    EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Point), QMarginsF(0, 0, 0, 0));
    EXPECT_EQ(ImagePrinter::printableArea(printer), QRectF(0, 0, 576, 720));

    // Every field written by configurePrinter comes back unchanged through printInfoFromPrinter.
    const PrintInfo back = ImagePrinter::printInfoFromPrinter(printer);
    EXPECT_EQ(back.paperSize, info.paperSize);
    EXPECT_EQ(back.orientation, info.orientation);
    EXPECT_EQ(back.copies, info.copies);
    EXPECT_EQ(back.resolution, info.resolution);
    EXPECT_EQ(back.colorMode, info.colorMode);

    ImagePrinter::configurePrinter(printer, PrintInfo::defaults());
    // The defaults give 432×288 points, 6 × 4 inches at 72 points per inch, laid out landscape.
    EXPECT_EQ(ImagePrinter::printableArea(printer), QRectF(0, 0, 432, 288));
    EXPECT_EQ(ImagePrinter::printInfoFromPrinter(printer).orientation,
              PrintInfo::Orientation::Landscape);
}

TEST(ImagePrinter, AnUnknownPrinterPrintsNothing) {
    TestHome home;
    PrintInfo info = PrintInfo::defaults();
    info.printerName = QStringLiteral("NoSuchQueueForQuillaryTests");
    LogCapture log;
    // A queue name the print system does not know is reported before any printing starts.
    EXPECT_EQ(ImagePrinter::printImage(solidImage(60, 40, Qt::red), home.file("1.jpg"), info),
              PrintResult::PrinterUnavailable);
    EXPECT_FALSE(log.lines().contains(kPrintingLine));
    // Some logged message names the missing queue.
    EXPECT_TRUE(log.messages().join('\n').contains("NoSuchQueueForQuillaryTests"));
}

// printImageFile with stored settings and a print setup that the test controls.
class PrintImageFileTest : public ::testing::Test {
protected:
    // Members initialise in declaration order, and image uses home, so home must stay first.
    TestHome home;
    FakePrinter printer;
    QString image = writeJpeg(home, "42.jpg", solidImage(60, 40, Qt::red));
    // Counts setup runs, to tell printing with stored settings from printing after a setup.
    int setups = 0;

    // Returns a setup that counts itself and stores the given settings; nullopt acts as a
    // cancelled setup.
    std::function<void()> setupThatStores(const std::optional<PrintInfo>& info) {
        return [this, info] {
            ++setups;
            if (info) {
                PrintSettingsStore::write(*info);
            }
        };
    }
};

TEST_F(PrintImageFileTest, PrintsWithTheStoredSettingsWithoutASetup) {
    PrintInfo stored = PrintInfo::defaults();
    stored.printerName = QStringLiteral("Photo Printer");
    PrintSettingsStore::write(stored);
    // Stored settings are used as they are: no setup runs and the job gets exactly them.
    EXPECT_EQ(
        ImagePrinter::printImageFile(image, setupThatStores(std::nullopt), printer.function()),
        PrintResult::Printed);
    EXPECT_EQ(setups, 0);
    ASSERT_EQ(printer.jobs.size(), 1u);
    EXPECT_EQ(printer.jobs[0].path, image);
    EXPECT_EQ(printer.jobs[0].imageSize, QSize(60, 40));
    EXPECT_EQ(printer.jobs[0].info, stored);
}

TEST_F(PrintImageFileTest, AnUnreadableImageStopsBeforeTheSetup) {
    LogCapture log;
    const QString missing = home.file("prints/none.jpg");
    // The image is read before the setup, so an unreadable file never asks the operator anything.
    EXPECT_EQ(ImagePrinter::printImageFile(missing, setupThatStores(PrintInfo::defaults()),
                                           printer.function()),
              PrintResult::ImageUnreadable);
    EXPECT_EQ(setups, 0);
    EXPECT_TRUE(printer.jobs.empty());
    EXPECT_TRUE(log.lines().contains(kCantReadLine.arg(missing)));
}

TEST_F(PrintImageFileTest, FirstPrintRunsTheSetupThenPrints) {
    // With nothing stored the setup runs once, and the job uses what it stored.
    EXPECT_EQ(ImagePrinter::printImageFile(image, setupThatStores(PrintInfo::defaults()),
                                           printer.function()),
              PrintResult::Printed);
    EXPECT_EQ(setups, 1);
    ASSERT_EQ(printer.jobs.size(), 1u);
    EXPECT_EQ(printer.jobs[0].info, PrintInfo::defaults());
}

TEST_F(PrintImageFileTest, CancellingTheFirstSetupDropsThePrintSilently) {
    LogCapture log;
    // A cancelled first setup ends the request with NoSettings and logs nothing.
    EXPECT_EQ(
        ImagePrinter::printImageFile(image, setupThatStores(std::nullopt), printer.function()),
        PrintResult::NoSettings);
    EXPECT_EQ(setups, 1);
    EXPECT_TRUE(printer.jobs.empty());
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(PrintImageFileTest, UnreadableSettingsRunTheSetup) {
    // Bytes that do not decode as settings make the setup run as if none were stored.
    BrelUtils::setUserSetting(QByteArray("archived elsewhere"), SettingsKeys::print_info);
    {
        LogCapture log;
        EXPECT_EQ(
            ImagePrinter::printImageFile(image, setupThatStores(std::nullopt), printer.function()),
            PrintResult::SettingsUnreadable);
        // If that setup stores nothing, the result is SettingsUnreadable and the cancel line is
        // logged.
        EXPECT_TRUE(log.lines().contains(kCancelledLine));
        EXPECT_TRUE(printer.jobs.empty());
    }
    // The setup runs again on the next request, since the stored value is still unreadable, and
    // this time stores defaults, so the job prints.
    EXPECT_EQ(ImagePrinter::printImageFile(image, setupThatStores(PrintInfo::defaults()),
                                           printer.function()),
              PrintResult::Printed);
    EXPECT_EQ(setups, 2);
    EXPECT_EQ(printer.jobs.size(), 1u);
}

TEST_F(PrintImageFileTest, WithoutASetupMissingSettingsAreReported) {
    // With an empty setup function, missing settings give NoSettings.
    EXPECT_EQ(ImagePrinter::printImageFile(image, {}, printer.function()), PrintResult::NoSettings);
    // An empty-braces value is not accepted as settings: it gives SettingsUnreadable.
    BrelUtils::setUserSetting(QByteArray("{}"), SettingsKeys::print_info);
    EXPECT_EQ(ImagePrinter::printImageFile(image, {}, printer.function()),
              PrintResult::SettingsUnreadable);
    EXPECT_TRUE(printer.jobs.empty());
}

TEST(PrintSetup, OffersFourBySixLandscapeAndStoresWhatIsConfirmed) {
    TestHome home;
    FakeDialog dialog;
    LogCapture log;
    EXPECT_EQ(PrintSetup(dialog.function()).showPrintSetup(), PrintSetup::Outcome::Saved);

    // The dialog is offered 288×432 paper with landscape orientation: portrait dimensions turned
    // sideways.
    EXPECT_EQ(dialog.offered.paperSize, QSizeF(288, 432));
    EXPECT_EQ(dialog.offered.orientation, PrintInfo::Orientation::Landscape);

    const StoredPrintInfo stored = PrintSettingsStore::read();
    ASSERT_TRUE(stored.info.has_value());
    EXPECT_EQ(stored.info->printerName, dialog.confirmedName);
    // Two copies comes from FakeDialog, showing the stored settings are read back from the
    // confirmed printer.
    EXPECT_EQ(stored.info->copies, 2);
    EXPECT_EQ(stored.info->paperSize, QSizeF(288, 432));
    EXPECT_EQ(stored.info->orientation, PrintInfo::Orientation::Landscape);
    // Only a printer with a name is recorded.
    EXPECT_EQ(UserDefaults::standard().objectForKey(SettingsKeys::SELECTED_PRINTER_NAME),
              dialog.confirmedName.isEmpty() ? QVariant() : QVariant(dialog.confirmedName));

    const QStringList lines = log.lines();
    // A confirmed setup logs exactly five lines in this order.
    ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "info: User changed printer settings");
    EXPECT_EQ(lines[1], "info: Printer: " + dialog.confirmedName);
    EXPECT_TRUE(lines[2].startsWith("info: Paper Size: ")) << lines[2].toStdString();
    // Full page and landscape make the imageable bounds the whole 432×288 points.
    EXPECT_EQ(lines[3], "info: Imageable Bounds: {{0, 0}, {432, 288}}");
    // The last line holds the same encoding that was stored.
    EXPECT_EQ(lines[4], "info: Print Settings = " + QString::fromUtf8(stored.info->encode()));
}

TEST(PrintSetup, EditsTheStoredSettings) {
    TestHome home;
    PrintInfo stored;
    stored.paperSize = QSizeF(576, 720);
    stored.orientation = PrintInfo::Orientation::Portrait;
    PrintSettingsStore::write(stored);
    FakeDialog dialog;
    dialog.confirm = false;
    // The dialog opens on the stored paper and orientation, not the defaults.
    EXPECT_EQ(PrintSetup(dialog.function()).showPrintSetup(), PrintSetup::Outcome::Cancelled);
    EXPECT_EQ(dialog.offered.paperSize, QSizeF(576, 720));
    EXPECT_EQ(dialog.offered.orientation, PrintInfo::Orientation::Portrait);
}

// The dialog knows nothing of how prints are placed: confirming it keeps those choices.
TEST(PrintSetup, ConfirmingKeepsThePlacementChoices) {
    TestHome home;
    PrintInfo stored;
    stored.autoRotate = false;
    stored.fit = PrintFit::Fill;
    PrintSettingsStore::write(stored);
    FakeDialog dialog;
    ASSERT_EQ(PrintSetup(dialog.function()).showPrintSetup(), PrintSetup::Outcome::Saved);
    const StoredPrintInfo saved = PrintSettingsStore::read();
    ASSERT_TRUE(saved.info.has_value());
    // Copies come from the dialog, while autoRotate and fit keep their stored values.
    EXPECT_EQ(saved.info->copies, 2);
    EXPECT_FALSE(saved.info->autoRotate);
    EXPECT_EQ(saved.info->fit, PrintFit::Fill);
}

TEST(PrintSetup, CancellingStoresAndLogsNothing) {
    TestHome home;
    FakeDialog dialog;
    dialog.confirm = false;
    LogCapture log;
    EXPECT_EQ(PrintSetup(dialog.function()).showPrintSetup(), PrintSetup::Outcome::Cancelled);
    // A cancel stores no settings and no selected printer name.
    EXPECT_FALSE(PrintSettingsStore::read().present);
    EXPECT_FALSE(
        UserDefaults::standard().objectForKey(SettingsKeys::SELECTED_PRINTER_NAME).isValid());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(PrintSetup, AFailureIsLoggedAndShownInTheMessageWindow) {
    TestHome home;
    PrintSettingsStore::write(PrintInfo::defaults());
    struct Shown {
        OperatorNotice::Kind kind;
        QString message;
        double delaySeconds;
    };
    std::vector<Shown> shown;
    OperatorNotice::setPresenter(
        [&shown](OperatorNotice::Kind kind, const QString& message, double delaySeconds) {
            shown.push_back({kind, message, delaySeconds});
        });
    // A dialog that throws stands in for a print system that fails.
    const PrintSetup setup([](QPrinter&) -> bool { throw std::runtime_error("no print system"); });
    LogCapture log;
    EXPECT_EQ(setup.showPrintSetup(), PrintSetup::Outcome::Failed);
    // The notice reaches the presenter later through the event loop, so the test waits for it.
    processEventsUntil([&] { return !shown.empty(); });
    // The presenter captures a local vector, so it is removed before that vector goes out of
    // scope.
    OperatorNotice::setPresenter({});

    EXPECT_TRUE(log.lines().contains("error: ShowPrintSetup: got exception here no print system"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, OperatorNotice::Kind::Error);
    EXPECT_EQ(shown[0].message, "Something went wrong, please try again.");
    EXPECT_EQ(shown[0].delaySeconds, 3.0);
    // A failed setup leaves the stored settings as they were.
    EXPECT_EQ(PrintSettingsStore::read().info, PrintInfo::defaults());
}

// Once a modal dialog other than `previous` is open, runs `act` on it from the event loop.
void onNextModal(QWidget* previous, std::function<void(QDialog&)> act) {
    // The test is blocked inside the modal dialog's exec, so a timer on the event loop acts on it;
    // it checks every 10 ms.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, previous, act] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Skipping previous lets a nested page be found while its parent dialog is still the
        // active modal.
        if (modal && modal != previous && modal->isVisible()) {
            timer->stop();
            // The timer stops at the first match and is deleted later, so act runs only once.
            timer->deleteLater();
            act(*modal);
        }
    });
    timer->start();
}

void clickSave(QDialog& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QPushButton* confirm = buttons->button(QDialogButtonBox::Ok);
    ASSERT_NE(confirm, nullptr);
    // The dialog's OK button reads "Save".
    EXPECT_EQ(confirm->text(), "Save");
    confirm->click();
}

// The paper page of the print dialog: a dialog of its own.
void openPaperPage(QDialog& printDialog, std::function<void(QDialog&)> act) {
    // The watcher starts before the click, since the click opens a modal page that blocks until it
    // closes.
    onNextModal(&printDialog, std::move(act));
    auto* properties = printDialog.findChild<QPushButton*>(QStringLiteral("properties"));
    ASSERT_NE(properties, nullptr);
    properties->click();
}

// The real print dialog on the test queue, offered 4 × 6 inch landscape paper.
class RealPrintDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests on the real dialog skip when the CUPS test queue is absent rather than fail.
        if (QPrinterInfo::printerInfo(QStringLiteral("QuillaryTestPDF")).isNull()) {
            GTEST_SKIP() << "the CUPS queue QuillaryTestPDF is not set up; "
                            "scripts/cups-test-queue.sh adds it";
        }
        PrintInfo offered = PrintInfo::defaults();
        offered.printerName = QStringLiteral("QuillaryTestPDF");
        // The printer is configured with the default 4 × 6 inch landscape paper before each dialog
        // opens.
        ImagePrinter::configurePrinter(printer, offered);
    }

    QPrinter printer{QPrinter::HighResolution};
};

TEST_F(RealPrintDialog, ConfirmingKeepsTheOfferedPaper) {
    onNextModal(nullptr, clickSave);
    // runPrintDialog returns true when the operator saves.
    ASSERT_TRUE(PrintSetup::runPrintDialog(printer));
    const PrintInfo chosen = ImagePrinter::printInfoFromPrinter(printer);
    EXPECT_EQ(chosen.printerName, "QuillaryTestPDF");
    EXPECT_EQ(chosen.paperSize, QSizeF(288, 432));
    EXPECT_EQ(chosen.orientation, PrintInfo::Orientation::Landscape);
}

TEST_F(RealPrintDialog, ThePaperPageShowsTheOfferedPaperAndTakesAnother) {
    onNextModal(nullptr, [](QDialog& printDialog) {
        openPaperPage(printDialog, [](QDialog& page) {
            auto* sizes = page.findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
            auto* width = page.findChild<QDoubleSpinBox*>(QStringLiteral("pageWidth"));
            auto* height = page.findChild<QDoubleSpinBox*>(QStringLiteral("pageHeight"));
            auto* portrait = page.findChild<QRadioButton*>(QStringLiteral("portrait"));
            ASSERT_TRUE(sizes && width && height && portrait);
            // 4 × 6 inches is no size of the test queue's own: a custom size, landscape.
            EXPECT_FALSE(sizes->currentData().isValid()) << sizes->currentText().toStdString();
            EXPECT_GT(width->value(), height->value());
            // 6 / 4 inches gives a width-to-height ratio of 1.5.
            EXPECT_NEAR(width->value() / height->value(), 1.5, 0.01);
            EXPECT_FALSE(portrait->isChecked());

            for (int i = 0; i < sizes->count(); ++i) {
                // Selects the queue's 576×720-point size if the list has it.
                if (sizes->itemData(i).value<QPageSize>().isEquivalentTo(
                        QPageSize(QSizeF(576, 720), QPageSize::Point))) {
                    sizes->setCurrentIndex(i);
                }
            }
            portrait->click();
            page.accept();
        });
        clickSave(printDialog);
    });
    // The page's choices reach the printer only after the dialog is saved.
    ASSERT_TRUE(PrintSetup::runPrintDialog(printer));
    const PrintInfo chosen = ImagePrinter::printInfoFromPrinter(printer);
    EXPECT_EQ(chosen.paperSize, QSizeF(576, 720));
    EXPECT_EQ(chosen.orientation, PrintInfo::Orientation::Portrait);
}

TEST_F(RealPrintDialog, CancellingThePaperPageKeepsTheOfferedPaper) {
    onNextModal(nullptr, [](QDialog& printDialog) {
        openPaperPage(printDialog, [](QDialog& page) { page.reject(); });
        clickSave(printDialog);
    });
    ASSERT_TRUE(PrintSetup::runPrintDialog(printer));
    const PrintInfo chosen = ImagePrinter::printInfoFromPrinter(printer);
    // Rejecting the page and then saving the dialog keeps the paper that was offered.
    EXPECT_EQ(chosen.paperSize, QSizeF(288, 432));
    EXPECT_EQ(chosen.orientation, PrintInfo::Orientation::Landscape);
}

TEST_F(RealPrintDialog, CancellingTheDialogReportsIt) {
    onNextModal(nullptr, [](QDialog& printDialog) { printDialog.reject(); });
    // Rejecting the dialog makes runPrintDialog return false.
    EXPECT_FALSE(PrintSetup::runPrintDialog(printer));
}

// The controller with fake dialog and printer, on a fresh home.
class PrintControllerTest : public ::testing::Test {
protected:
    TestHome home;
    // The named queue on which the controller's operations run, waited on by the tests.
    OperationQueue queue{QStringLiteral("printOperationsQueue")};
    FakeDialog dialog;
    FakePrinter printer;
    QString image = writeJpeg(home, "7.jpg", solidImage(80, 60, Qt::blue));

    void postFromAnotherThread(const QString& path) {
        // The notification is posted from another thread and joined, so the post has returned
        // before the test goes on.
        std::thread poster([path] {
            NotificationCenter::defaultCenter().post(kPrintCodeNotification, nullptr,
                                                     {{kUrlOfImageToPrintKey, path}});
        });
        poster.join();
    }
};

TEST_F(PrintControllerTest, ARequestFromAnotherThreadIsPrintedOnTheMainThread) {
    PrintSettingsStore::write(PrintInfo::defaults());
    PrintController controller(queue, PrintSetup(dialog.function()), printer.function());
    postFromAnotherThread(image);
    // The job arrives through the event loop, so the test pumps events until it does.
    processEventsUntil([&] { return !printer.jobs.empty(); });
    ASSERT_EQ(printer.jobs.size(), 1u);
    EXPECT_EQ(printer.jobs[0].path, image);
    // Although posted from another thread, the print ran on the main thread.
    EXPECT_TRUE(printer.jobs[0].onMainThread);
    EXPECT_EQ(dialog.shown, 0);
}

TEST_F(PrintControllerTest, RequestsDuringTheFirstSetupWaitForIt) {
    PrintController controller(queue, PrintSetup(dialog.function()), printer.function());
    const QString second = writeJpeg(home, "8.jpg", solidImage(80, 60, Qt::green));
    const QString third = writeJpeg(home, "9.jpg", solidImage(80, 60, Qt::green));
    // The dialog's own event loop runs while it is open, as a modal dialog's does.
    dialog.whileOpen = [&] {
        postFromAnotherThread(second);
        postFromAnotherThread(third);
        queue.waitUntilAllOperationsAreFinished();
        QCoreApplication::processEvents();
        EXPECT_TRUE(printer.jobs.empty());
    };
    postFromAnotherThread(image);
    processEventsUntil([&] { return printer.jobs.size() >= 3; });

    // The setup ran once for all three requests, which then printed in the order posted.
    EXPECT_EQ(dialog.shown, 1);
    ASSERT_EQ(printer.jobs.size(), 3u);
    EXPECT_EQ(printer.jobs[0].path, image);
    EXPECT_EQ(printer.jobs[1].path, second);
    EXPECT_EQ(printer.jobs[2].path, third);
    // The last request used the settings confirmed in that one setup.
    EXPECT_EQ(printer.jobs[2].info.printerName, dialog.confirmedName);
}

TEST_F(PrintControllerTest, TheSetupButtonRunsTheSetupAndAnnouncesSavedSettings) {
    PrintController controller(queue, PrintSetup(dialog.function()), printer.function());
    int changes = 0;
    QObject::connect(&controller, &PrintController::printSettingsChanged, [&] { ++changes; });
    controller.printSettingsInsideButtonDidClicked();
    EXPECT_EQ(dialog.shown, 1);
    // printSettingsChanged is emitted only when the setup saves; the cancelled second run leaves
    // the count at 1.
    EXPECT_EQ(changes, 1);
    dialog.confirm = false;
    controller.printSettingsInsideButtonDidClicked();
    EXPECT_EQ(changes, 1);
    // Running the setup from the button prints nothing.
    EXPECT_TRUE(printer.jobs.empty());
}

TEST_F(PrintControllerTest, StopsObservingWhenDestroyed) {
    PrintSettingsStore::write(PrintInfo::defaults());
    { PrintController controller(queue, PrintSetup(dialog.function()), printer.function()); }
    // The controller above lived only inside its braces, so this post after its destruction must
    // print nothing.
    postFromAnotherThread(image);
    queue.waitUntilAllOperationsAreFinished();
    QCoreApplication::processEvents();
    EXPECT_TRUE(printer.jobs.empty());
}

} // namespace
