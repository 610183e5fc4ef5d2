#pragma once

#include "print/PrintPlacement.h"

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

// A print request: posted with the path of a finished print image, observed by the printing side.
inline const QString kPrintCodeNotification = QStringLiteral("PrintCodeNotification");
// User info key of kPrintCodeNotification: the print image's file path (a string, not a URL).
inline const QString kUrlOfImageToPrintKey = QStringLiteral("URL_OF_IMAGE_TO_PRINT");

// The printer settings the operator confirmed in the print setup, as kept in the settings store
// under print_info. The stored form is versioned JSON; a reader refuses versions it does not know.
struct PrintInfo {
    enum class Orientation { Portrait, Landscape };
    enum class ColorMode { Color, GrayScale };
    enum class Duplex { None, LongSide, ShortSide };

    // Version 1 had no placement choices; it reads with auto-rotate off and fit, so settings
    // stored then print as they did.
    static constexpr int kVersion = 2;
    // The paper sides a print may have, in points.
    static constexpr double kMinPaperSide = 1.0;
    static constexpr double kMaxPaperSide = 100000.0;
    static constexpr int kMaxCopies = 999;
    static constexpr int kMaxResolution = 9600;

    // Empty: the system's default printer.
    QString printerName;
    // The paper in points, as fed: width no larger than height. The orientation says how the
    // page lies on it.
    QSizeF paperSize{288.0, 432.0};
    Orientation orientation = Orientation::Landscape;
    int copies = 1;
    // Dots per inch; 0: the printer's own.
    int resolution = 0;
    ColorMode colorMode = ColorMode::Color;
    Duplex duplex = Duplex::None;
    // A portrait image on landscape paper (or the other way round) is turned to fill it.
    bool autoRotate = true;
    PrintFit fit = PrintFit::Fit;

    // 4 × 6 inch paper, landscape, one copy, on the default printer, auto-rotate on, fit.
    static PrintInfo defaults();

    // The paper with its sides put in order (smaller first).
    static QSizeF normalisedPaper(const QSizeF& paper);
    static bool isValidPaper(const QSizeF& paper);

    QByteArray encode() const;
    // Nothing for bytes that are not a version this reader knows, or whose values are out of range.
    static std::optional<PrintInfo> decode(const QByteArray& bytes);

    // "288 × 432 pt (4 × 6 in), landscape"
    QString paperDescription() const;

    friend bool operator==(const PrintInfo&, const PrintInfo&) = default;
};

const char* orientationName(PrintInfo::Orientation orientation);
std::optional<PrintInfo::Orientation> orientationFromName(const QString& name);
const char* fitName(PrintFit fit);
std::optional<PrintFit> fitFromName(const QString& name);

// What the settings store holds under print_info.
struct StoredPrintInfo {
    bool present = false;
    // Set when present and readable.
    std::optional<PrintInfo> info;
};

namespace PrintSettingsStore {

StoredPrintInfo read();
// Writes print_info and flushes the store.
void write(const PrintInfo& info);
// Writes SELECTED_PRINTER_NAME and flushes the store.
void writeSelectedPrinterName(const QString& name);
// The calibration stored for the printer of that name (empty: the default printer) under
// PRINTER_CALIBRATIONS; none stored, or one that is not valid, reads as no correction.
PrinterCalibration readCalibration(const QString& printerName);
// Stores the printer's calibration beside the other printers' and flushes the store.
void writeCalibration(const QString& printerName, const PrinterCalibration& calibration);

} // namespace PrintSettingsStore

// A rectangle as "{{x, y}, {w, h}}".
QString rectangleText(const QRectF& rect);
