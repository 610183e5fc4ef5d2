#pragma once

#include "print/PrintInfo.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

class QPainter;
class QPrinter;

enum class PrintResult {
    Printed,
    // The print image is missing or cannot be decoded.
    ImageUnreadable,
    // No print settings are stored (and the print setup, if shown, was cancelled).
    NoSettings,
    // The stored print settings cannot be read.
    SettingsUnreadable,
    // The stored printer is not known to the print system.
    PrinterUnavailable,
    // The print system refused the job.
    PrintFailed,
};

// Prints one print image on the stored printer, without a dialog: full page, zero margins, the
// image placed as the print settings say (PrintLayout::placePrint(): turned to the paper's
// orientation with auto-rotate, fitted or filling the sheet) and corrected by the printer's
// stored calibration. An image's own size in points comes from its recorded resolution.
namespace ImagePrinter {

// Sends one image to the printer `info` names; "path" names the job.
using PrintFunction =
    std::function<PrintResult(const QImage& image, const QString& path, const PrintInfo& info)>;

// "Quillary: <file name>", the name as the last part of the file's URL (percent-encoded).
QString jobTitleForPath(const QString& path);

// The decoded print image, or nothing (with the error line) when it is missing or unreadable.
std::optional<QImage> readPrintImage(const QString& path);

// Points `printer` at the printer, paper, orientation, copies, resolution, colour mode and duplex
// of `info`, printing on the full page with zero margins.
void configurePrinter(QPrinter& printer, const PrintInfo& info);
// The settings `printer` holds, for example after the operator changed them in the print dialog.
PrintInfo printInfoFromPrinter(const QPrinter& printer);
// The part of the page the printer can print on, in points from the page's top-left corner, in
// the page's orientation: the paper less the printer's own minimum margins.
QRectF printableArea(const QPrinter& printer);

// Draws `image` on a page of `pageSize` points whose printable part is `printable`, placed by
// the settings and the calibration, cropped to the page, on a device with `devicePixelsPerPoint`.
void drawImage(QPainter& painter, const QImage& image, const QSizeF& pageSize,
               const QRectF& printable, const PrintInfo& info,
               const PrinterCalibration& calibration, double devicePixelsPerPoint);

// Prints `image` with `info` and the calibration stored for its printer; logs "Printing ..." as
// the job is handed to the print system.
PrintResult printImage(const QImage& image, const QString& path, const PrintInfo& info);

// Prints a calibration sheet (PrintLayout::calibrationSheet()) the size of the paper with `info`
// and the printer's calibration, filling the sheet, under the job title "Quillary: calibration".
PrintResult printCalibrationSheet(const PrintInfo& info);

// The page the printer prints on, in points, in its orientation.
QSizeF pageSize(const QPrinter& printer);

// The whole print of one print image file: read the image, read the stored settings (running
// `printSetup`, when given, if none are readable, then reading them again), print with `print`.
PrintResult printImageFile(const QString& path, const std::function<void()>& printSetup,
                           const PrintFunction& print = printImage);

} // namespace ImagePrinter
