/*
 * Turns a print image and a PrintInfo into one job on a Qt printer. printImageFile reads the image
 * and the stored settings, runs the setup callback when no usable settings exist, and passes
 * everything to the injected print function. printImage configures a high-resolution QPrinter,
 * refuses anything but the named native printer, and paints the image at the PrintLayout
 * placement, scaled from points to device pixels. printInfoFromPrinter maps a configured printer
 * back into PrintInfo and clamps copies and resolution into its ranges. printCalibrationSheet
 * renders a sheet at 300 dpi and sends it through printImage with Fill.
 */
#include "print/ImagePrinter.h"

#include "imaging/ImageAdditions.h"
#include "platform/Log.h"

#include <QFileInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QUrl>
#include <algorithm>

namespace {

const QString kCantReadImageLine =
    QStringLiteral("printImageFromURL: can't retrive image from URL (%1) to print so abotring "
                   "print operation..");
const QString kUserCancelledLine = QStringLiteral("User cancelled printing....");
const QString kPrintingLine = QStringLiteral("Printing ...");
const QString kJobTitle = QStringLiteral("Quillary: %1");
const QString kPrinterUnavailableLine =
    QStringLiteral("Printing - the printer (%1) is not available so the print is dropped");
const QString kPaperRefusedLine =
    QStringLiteral("Printing - the printer (%1) does not take paper of %2, printing on %3");
const QString kPrintFailedLine =
    QStringLiteral("Printing - the print system refused the print of %1 on the printer (%2)");

constexpr double kPointsPerInch = 72.0;
// 300 dots per inch.
constexpr double kCalibrationPixelsPerPoint = 300.0 / kPointsPerInch;

// An empty printer name means Qt's default printer, logged as "default".
QString printerLabel(const QPrinter& printer) {
    return printer.printerName().isEmpty() ? QStringLiteral("default") : printer.printerName();
}

} // namespace

namespace ImagePrinter {

QString jobTitleForPath(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString encoded = QString::fromLatin1(QUrl::fromLocalFile(absolute).toEncoded());
    return kJobTitle.arg(encoded.section(QLatin1Char('/'), -1));
}

std::optional<QImage> readPrintImage(const QString& path) {
    std::optional<QImage> image;
    // An empty path skips the read but still logs the failure.
    if (!path.isEmpty()) {
        image = ImageAdditions::readImage(path);
    }
    if (!image) {
        Log::error(kCantReadImageLine.arg(path));
    }
    return image;
}

void configurePrinter(QPrinter& printer, const PrintInfo& info) {
    if (!info.printerName.isEmpty()) {
        printer.setPrinterName(info.printerName);
    }
    // Full-page mode puts the origin at the paper corner rather than the printable area, which
    // drawImage relies on.
    printer.setFullPage(true);
    const QPageSize paper(info.paperSize, QPageSize::Point);
    // When the printer refuses the size, the warning names both the requested paper and the paper
    // actually in use.
    if (!printer.setPageSize(paper)) {
        Log::warning(kPaperRefusedLine.arg(printerLabel(printer), paper.name(),
                                           printer.pageLayout().pageSize().name()));
    }
    printer.setPageOrientation(info.orientation == PrintInfo::Orientation::Landscape
                                   ? QPageLayout::Landscape
                                   : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0.0, 0.0, 0.0, 0.0), QPageLayout::Point);
    printer.setCopyCount(info.copies);
    // A resolution of 0 keeps the printer's own. printInfoFromPrinter clamps to 0 and up, so a
    // read-back value round-trips.
    if (info.resolution > 0) {
        printer.setResolution(info.resolution);
    }
    printer.setColorMode(info.colorMode == PrintInfo::ColorMode::GrayScale ? QPrinter::GrayScale
                                                                           : QPrinter::Color);
    switch (info.duplex) {
    case PrintInfo::Duplex::None:
        printer.setDuplex(QPrinter::DuplexNone);
        break;
    case PrintInfo::Duplex::LongSide:
        printer.setDuplex(QPrinter::DuplexLongSide);
        break;
    case PrintInfo::Duplex::ShortSide:
        printer.setDuplex(QPrinter::DuplexShortSide);
        break;
    }
}

PrintInfo printInfoFromPrinter(const QPrinter& printer) {
    PrintInfo info;
    info.printerName = printer.printerName();
    info.paperSize =
        PrintInfo::normalisedPaper(printer.pageLayout().pageSize().size(QPageSize::Point));
    info.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape
                           ? PrintInfo::Orientation::Landscape
                           : PrintInfo::Orientation::Portrait;
    // Copies are clamped to 1..kMaxCopies, so a printer reporting 0 still yields one copy.
    info.copies = std::clamp(printer.copyCount(), 1, PrintInfo::kMaxCopies);
    info.resolution = std::clamp(printer.resolution(), 0, PrintInfo::kMaxResolution);
    info.colorMode = printer.colorMode() == QPrinter::GrayScale ? PrintInfo::ColorMode::GrayScale
                                                                : PrintInfo::ColorMode::Color;
    switch (printer.duplex()) {
    case QPrinter::DuplexLongSide:
        info.duplex = PrintInfo::Duplex::LongSide;
        break;
    case QPrinter::DuplexShortSide:
        info.duplex = PrintInfo::Duplex::ShortSide;
        break;
    case QPrinter::DuplexNone:
    // PrintInfo has no automatic duplex, so DuplexAuto reads back as None.
    case QPrinter::DuplexAuto:
        info.duplex = PrintInfo::Duplex::None;
        break;
    }
    return info;
}

QRectF printableArea(const QPrinter& printer) {
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Point);
    // The page margins are set to zero in configurePrinter, so only the printer's hardware minimum
    // margins are removed here.
    return layout.fullRect().marginsRemoved(layout.minimumMargins());
}

QSizeF pageSize(const QPrinter& printer) {
    return printer.pageLayout().fullRect(QPageLayout::Point).size();
}

void drawImage(QPainter& painter, const QImage& image, const QSizeF& pageSize,
               const QRectF& printable, const PrintInfo& info,
               const PrinterCalibration& calibration, double devicePixelsPerPoint) {
    // The placement is in points. Multiplying by devicePixelsPerPoint converts it to device
    // pixels, e.g. at 600 dpi a 72-point width spans 600 pixels.
    const PrintPlacement placement =
        PrintLayout::placePrint(ImageAdditions::sizeInPoints(image), pageSize, printable,
                                info.autoRotate, info.fit, calibration);
    // An empty placement draws nothing.
    if (placement.imageRect.isEmpty()) {
        return;
    }
    const QRectF target(placement.imageRect.topLeft() * devicePixelsPerPoint,
                        placement.imageRect.size() * devicePixelsPerPoint);
    // Save and restore keep the clip and render hint from leaking into the painter's later use.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Clips to the whole paper in device pixels, so a Fill placement larger than the page is cut
    // at its edges.
    painter.setClipRect(QRectF(QPointF(0, 0), pageSize * devicePixelsPerPoint));
    PrintLayout::drawPlacedImage(painter, image, target, placement.rotated);
    painter.restore();
}

PrintResult printImage(const QImage& image, const QString& path, const PrintInfo& info) {
    // HighResolution makes resolution() the printer's own, which gives the conversion factor
    // passed to drawImage.
    QPrinter printer(QPrinter::HighResolution);
    configurePrinter(printer, info);
    // Qt keeps the previous printer when asked for one it doesn't know; never print elsewhere.
    const bool namedPrinterMissing =
        !info.printerName.isEmpty() && printer.printerName() != info.printerName;
    // A non-native output format means Qt has no real printer to use, so the job is dropped rather
    // than sent elsewhere.
    if (namedPrinterMissing || printer.outputFormat() != QPrinter::NativeFormat ||
        !printer.isValid()) {
        Log::error(kPrinterUnavailableLine.arg(info.printerName.isEmpty() ? printerLabel(printer)
                                                                          : info.printerName));
        return PrintResult::PrinterUnavailable;
    }
    printer.setDocName(jobTitleForPath(path));

    Log::info(kPrintingLine);
    QPainter painter;
    // begin() starts the job; failing here means nothing was sent.
    if (!painter.begin(&printer)) {
        Log::error(kPrintFailedLine.arg(path, printerLabel(printer)));
        return PrintResult::PrintFailed;
    }
    drawImage(painter, image, pageSize(printer), printableArea(printer), info,
              PrintSettingsStore::readCalibration(info.printerName),
              printer.resolution() / kPointsPerInch);
    // Ending the painter hands the job to the print system.
    if (!painter.end() || printer.printerState() == QPrinter::Error) {
        Log::error(kPrintFailedLine.arg(path, printerLabel(printer)));
        return PrintResult::PrintFailed;
    }
    return PrintResult::Printed;
}

PrintResult printCalibrationSheet(const PrintInfo& info) {
    // Landscape swaps the paper's sides, e.g. 288×432 points becomes 432×288, so the sheet matches
    // the page as it lies.
    const QSizeF page = info.orientation == PrintInfo::Orientation::Landscape
                            ? info.paperSize.transposed()
                            : info.paperSize;
    // At 300/72 ≈ 4.17 pixels per point, a 432-point width becomes 1800 pixels.
    const QImage sheet = PrintLayout::calibrationSheet(page, kCalibrationPixelsPerPoint);
    if (sheet.isNull()) {
        return PrintResult::ImageUnreadable;
    }
    PrintInfo whole = info;
    // Fill makes the sheet cover the page whatever fit is stored.
    whole.fit = PrintFit::Fill;
    return printImage(sheet, QStringLiteral("calibration"), whole);
}

PrintResult printImageFile(const QString& path, const std::function<void()>& printSetup,
                           const PrintFunction& print) {
    const std::optional<QImage> image = readPrintImage(path);
    if (!image) {
        return PrintResult::ImageUnreadable;
    }

    StoredPrintInfo stored = PrintSettingsStore::read();
    // Setup runs only when there are no usable settings and a callback was given, and the settings
    // are then read once more.
    if (!stored.info && printSetup) {
        printSetup();
        stored = PrintSettingsStore::read();
        // Settings still present but unreadable after setup are treated as a cancelled setup
        // dialog.
        if (stored.present && !stored.info) {
            Log::info(kUserCancelledLine);
        }
    }
    if (!stored.present) {
        return PrintResult::NoSettings;
    }
    if (!stored.info) {
        return PrintResult::SettingsUnreadable;
    }
    // The print step is injected, so callers can route the job somewhere other than printImage.
    return print(*image, path, *stored.info);
}

} // namespace ImagePrinter
