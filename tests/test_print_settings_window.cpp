/*
 * Tests PrintSettingsWindow against stored print settings and user defaults. Each test first
 * builds a TestHome, and the checks rely on the defaults starting empty. The test then drives the
 * window through its accessors and checks both the widgets and what PrintSettingsStore or
 * UserDefaults hold afterwards. The window reads on construction, show and refresh, and each
 * switch or field change is written at once. Printer setup reaches PrintController through
 * signals, and the placement fixture adds a portrait template and a stored printer so that preview
 * placement and per-printer calibration can be measured in widget pixels.
 */
#include "app/PrintPreviewView.h"
#include "app/PrintSettingsWindow.h"
#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"
#include "print/ImagePrinter.h"
#include "print/PrintController.h"
#include "print/PrintInfo.h"
#include "support/TestHome.h"
#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

TEST(PrintSettingsWindow, ShowsThePrinterAndPaperInUse) {
    TestHome home;
    PrintSettingsWindow window;
    // With nothing written to PrintSettingsStore, the label says setup hasn't happened; this
    // differs from the empty-name case below.
    EXPECT_EQ(window.printerLabel()->text(), "Not set up yet");

    PrintInfo info;
    info.printerName = QStringLiteral("Photo Printer");
    PrintSettingsStore::write(info);
    window.refresh();
    EXPECT_EQ(window.printerLabel()->text(), "Photo Printer");
    // The paper comes from a default PrintInfo: 288 × 432 pt is 4 × 6 in at 72 pt per inch, shown
    // with its landscape orientation.
    EXPECT_EQ(window.paperLabel()->text(), "288 × 432 pt (4 × 6 in), landscape");

    info.printerName.clear();
    PrintSettingsStore::write(info);
    window.refresh();
    // An empty printer name still counts as stored settings, so the label falls back to the
    // default-printer text rather than the not-set-up text.
    EXPECT_EQ(window.printerLabel()->text(), "Default printer");
}

TEST(PrintSettingsWindow, ShowsTheStoredSwitchesWithoutWritingThem) {
    TestHome home;
    UserDefaults& defaults = UserDefaults::standard();
    {
        PrintSettingsWindow window;
        window.show();
        EXPECT_FALSE(window.autoPrintSwitch()->isChecked());
        EXPECT_EQ(window.maxPrintsField()->value(), 0);
        EXPECT_EQ(window.maxPrintsField()->text(), "No limit");
        EXPECT_FALSE(window.allowInvalidCertificatesSwitch()->isChecked());
    }
    // Showing the window and reading every switch must leave the defaults empty; on failure the
    // message lists whatever keys were written.
    EXPECT_TRUE(defaults.storedValues().isEmpty())
        << QStringList(defaults.storedValues().keys()).join(", ").toStdString();

    defaults.setObject(true, SettingsKeys::SHOULD_AUTO_PRINT);
    defaults.setObject(3, SettingsKeys::MAX_ALLOWED_PRINTS);
    // A string rather than a bool: the window must read it as on and, per the last check, leave
    // the stored string untouched.
    defaults.setObject(QStringLiteral("YES"), SettingsKeys::ALLOW_INVALID_CERTIFICATES);
    PrintSettingsWindow window;
    window.show();
    EXPECT_TRUE(window.autoPrintSwitch()->isChecked());
    EXPECT_EQ(window.maxPrintsField()->value(), 3);
    EXPECT_TRUE(window.allowInvalidCertificatesSwitch()->isChecked());
    EXPECT_EQ(defaults.objectForKey(SettingsKeys::ALLOW_INVALID_CERTIFICATES).toString(), "YES");
}

TEST(PrintSettingsWindow, ChangesAreStoredAtOnce) {
    TestHome home;
    PrintSettingsWindow window;
    window.show();

    window.autoPrintSwitch()->click();
    window.maxPrintsField()->setValue(2);
    window.allowInvalidCertificatesSwitch()->click();

    // Another process reads the file, so the values must be on disk.
    UserDefaults onDisk(UserDefaults::standardFilePath());
    EXPECT_TRUE(onDisk.boolForKey(SettingsKeys::SHOULD_AUTO_PRINT));
    EXPECT_EQ(onDisk.integerForKey(SettingsKeys::MAX_ALLOWED_PRINTS), 2);
    EXPECT_TRUE(onDisk.boolForKey(SettingsKeys::ALLOW_INVALID_CERTIFICATES));

    // Turning values back off must be written too, including zero, which the field shows as no
    // limit.
    window.autoPrintSwitch()->click();
    window.maxPrintsField()->setValue(0);
    // A second instance is built from the file so the checks see it after these changes, not the
    // values onDisk already holds.
    UserDefaults again(UserDefaults::standardFilePath());
    EXPECT_FALSE(again.boolForKey(SettingsKeys::SHOULD_AUTO_PRINT));
    EXPECT_EQ(again.integerForKey(SettingsKeys::MAX_ALLOWED_PRINTS), 0);
}

TEST(PrintSettingsWindow, ThePrinterSetupButtonRunsTheSetupAndShowsTheResult) {
    TestHome home;
    OperationQueue queue(QStringLiteral("printOperationsQueue"));
    QString chosen;
    // Setup callback given to PrintSetup: it records the printer it was handed and picks 576 × 720
    // pt (8 × 10 in) portrait; returning true accepts the setup.
    const auto chooseEightByTen = [&chosen](QPrinter& printer) {
        chosen = printer.printerName();
        printer.setPageSize(QPageSize(QSizeF(576, 720), QPageSize::Point));
        printer.setPageOrientation(QPageLayout::Portrait);
        return true;
    };
    // The print function always answers Printed; only the setup path is used here.
    PrintController controller(
        queue, PrintSetup(chooseEightByTen),
        [](const QImage&, const QString&, const PrintInfo&) { return PrintResult::Printed; });
    PrintSettingsWindow window;
    // The window asks for setup only through its signal, and the controller's change signal makes
    // it refresh, so the labels update within the click.
    QObject::connect(&window, &PrintSettingsWindow::printerSetupRequested, &controller,
                     &PrintController::printSettingsInsideButtonDidClicked);
    QObject::connect(&controller, &PrintController::printSettingsChanged, &window,
                     &PrintSettingsWindow::refresh);
    window.show();

    window.printerSetupButton()->click();
    // If the setup callback saw no printer name, the label shows the default-printer text instead.
    EXPECT_EQ(window.printerLabel()->text(), chosen.isEmpty() ? "Default printer" : chosen);
    EXPECT_EQ(window.paperLabel()->text(), "576 × 720 pt (8 × 10 in), portrait");
}

// A portrait template on the default 4 × 6 landscape paper: what an operator sees and changes.
class PrintPlacementWindow : public ::testing::Test {
protected:
    // Writes a 600 × 840 px portrait preview under the data directory's templates/Tall, selects it
    // as the template and stores settings for a printer named Studio; home, being a member, is
    // constructed before SetUp runs.
    void SetUp() override {
        QImage preview(600, 840, QImage::Format_RGB32);
        preview.fill(Qt::darkGreen);
        const QString folder = BrelUtils::getDataDirectory() + "templates/Tall";
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(preview.save(folder + "/preview.png"));
        BrelUtils::setUserSetting(
            QVariantMap{{"name", "Tall"}, {"previewPath", folder + "/preview.png"}},
            SettingsKeys::SELECTED_TEMPLATE);
        PrintInfo info;
        info.printerName = QStringLiteral("Studio");
        PrintSettingsStore::write(info);
    }

    TestHome home;
};

TEST_F(PrintPlacementWindow, ThePreviewShowsThePrintAsItWillLieOnThePaper) {
    PrintSettingsWindow window;
    window.resize(900, 520);
    window.show();
    PrintPreviewView& preview = *window.preview();
    const QRectF page = preview.pageRectInWidget();
    EXPECT_GT(page.width(), page.height()) << "landscape paper";

    // Auto-rotate (on by default) turns the portrait design to fill the landscape sheet.
    QRectF image = preview.imageRectInWidget();
    // Rotated, the 840 × 600 image (ratio 1.4) is narrower for its height than the 432 × 288 pt
    // sheet (ratio 1.5), so fitting it makes the heights match and leaves width to spare.
    EXPECT_GT(image.width(), image.height());
    EXPECT_NEAR(image.height(), page.height(), 1.0);

    // Switching off stores autoRotate false at once; the upright 600 × 840 image then fits by
    // height and stays taller than wide.
    window.autoRotateSwitch()->click();
    EXPECT_FALSE(PrintSettingsStore::read().info->autoRotate);
    image = preview.imageRectInWidget();
    EXPECT_LT(image.width(), image.height()) << "upright, small in the middle";

    // Selects the menu entry whose item data is PrintFit::Fill; the choice is stored at once.
    window.fitMenu()->setCurrentIndex(window.fitMenu()->findData(int(PrintFit::Fill)));
    EXPECT_EQ(PrintSettingsStore::read().info->fit, PrintFit::Fill);
    image = preview.imageRectInWidget();
    // Filling upright makes the widths match: 432 pt wide gives about 605 pt tall against the 288
    // pt sheet, so the top and bottom spill over.
    EXPECT_NEAR(image.width(), page.width(), 1.0) << "filling the sheet's width";
    EXPECT_GT(image.height(), page.height()) << "cropped top and bottom";
}

TEST_F(PrintPlacementWindow, CalibrationIsStoredForThePrinterAndMovesThePreview) {
    PrintSettingsWindow window;
    window.resize(900, 520);
    window.show();
    PrintPreviewView& preview = *window.preview();
    const QRectF before = preview.imageRectInWidget();
    // The default sheet is 432 pt wide in landscape, so this converts points to preview pixels for
    // the offset check.
    const double pixelsPerPoint = preview.pageRectInWidget().width() / 432.0;

    window.offsetXField()->setValue(10);
    window.scaleField()->setValue(105);
    // Calibration is kept under the printer name in the stored settings, here Studio.
    const PrinterCalibration stored = PrintSettingsStore::readCalibration(QStringLiteral("Studio"));
    EXPECT_EQ(stored.offset, QPointF(10, 0));
    EXPECT_EQ(stored.scalePercent, 105.0);
    const QRectF after = preview.imageRectInWidget();
    // A 10 pt horizontal offset moves the image centre by 10 points' worth of pixels, and 105
    // percent widens it by five percent.
    EXPECT_NEAR(after.center().x() - before.center().x(), 10 * pixelsPerPoint, 1.0);
    EXPECT_NEAR(after.width(), before.width() * 1.05, 1.0);

    // Another printer has its own, and the window shows it once it is the stored printer.
    PrintInfo other = *PrintSettingsStore::read().info;
    other.printerName = QStringLiteral("Lab");
    PrintSettingsStore::write(other);
    window.refresh();
    // Lab has no calibration stored, so after refresh the fields show zero offset and 100 percent.
    EXPECT_EQ(window.offsetXField()->value(), 0.0);
    EXPECT_EQ(window.scaleField()->value(), 100.0);
}

TEST_F(PrintPlacementWindow, TheCalibrationButtonAsksForTheSheet) {
    PrintSettingsWindow window;
    window.show();
    int asked = 0;
    QObject::connect(&window, &PrintSettingsWindow::calibrationSheetRequested,
                     [&asked] { ++asked; });
    window.calibrationSheetButton()->click();
    // The button only emits the signal, once per click.
    EXPECT_EQ(asked, 1);
}

TEST(PrintSettingsWindow, WithoutPrintSettingsThereIsNothingToPlace) {
    TestHome home;
    PrintSettingsWindow window;
    window.show();
    // With no stored PrintInfo, the placement controls are disabled.
    EXPECT_FALSE(window.autoRotateSwitch()->isEnabled());
    EXPECT_FALSE(window.calibrationSheetButton()->isEnabled());
    EXPECT_FALSE(window.scaleField()->isEnabled());
}

} // namespace
