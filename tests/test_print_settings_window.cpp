#include "app/PrintSettingsWindow.h"
#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"
#include "print/ImagePrinter.h"
#include "print/PrintController.h"
#include "print/PrintInfo.h"
#include "support/TestHome.h"
#include "utils/SettingsKeys.h"

#include <QCheckBox>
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
    EXPECT_EQ(window.printerLabel()->text(), "Not set up yet");

    PrintInfo info;
    info.printerName = QStringLiteral("Photo Printer");
    PrintSettingsStore::write(info);
    window.refresh();
    EXPECT_EQ(window.printerLabel()->text(), "Photo Printer");
    EXPECT_EQ(window.paperLabel()->text(), "288 × 432 pt (4 × 6 in), landscape");

    info.printerName.clear();
    PrintSettingsStore::write(info);
    window.refresh();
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
    EXPECT_TRUE(defaults.storedValues().isEmpty());

    defaults.setObject(true, SettingsKeys::SHOULD_AUTO_PRINT);
    defaults.setObject(3, SettingsKeys::MAX_ALLOWED_PRINTS);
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

    window.autoPrintSwitch()->click();
    window.maxPrintsField()->setValue(0);
    UserDefaults again(UserDefaults::standardFilePath());
    EXPECT_FALSE(again.boolForKey(SettingsKeys::SHOULD_AUTO_PRINT));
    EXPECT_EQ(again.integerForKey(SettingsKeys::MAX_ALLOWED_PRINTS), 0);
}

TEST(PrintSettingsWindow, ThePrinterSetupButtonRunsTheSetupAndShowsTheResult) {
    TestHome home;
    OperationQueue queue(QStringLiteral("printOperationsQueue"));
    QString chosen;
    const auto chooseEightByTen = [&chosen](QPrinter& printer) {
        chosen = printer.printerName();
        printer.setPageSize(QPageSize(QSizeF(576, 720), QPageSize::Point));
        printer.setPageOrientation(QPageLayout::Portrait);
        return true;
    };
    PrintController controller(
        queue, PrintSetup(chooseEightByTen),
        [](const QImage&, const QString&, const PrintInfo&) { return PrintResult::Printed; });
    PrintSettingsWindow window;
    QObject::connect(&window, &PrintSettingsWindow::printerSetupRequested, &controller,
                     &PrintController::printSettingsInsideButtonDidClicked);
    QObject::connect(&controller, &PrintController::printSettingsChanged, &window,
                     &PrintSettingsWindow::refresh);
    window.show();

    window.printerSetupButton()->click();
    EXPECT_EQ(window.printerLabel()->text(), chosen.isEmpty() ? "Default printer" : chosen);
    EXPECT_EQ(window.paperLabel()->text(), "576 × 720 pt (8 × 10 in), portrait");
}

} // namespace
