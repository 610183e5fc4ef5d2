/*
 * Implements the print-settings and print commands on top of PrintSettingsStore and ImagePrinter.
 * For `set`, the code first reads the stored settings and then applies each option and value pair
 * to a PrintInfo. It checks that the result survives encoding and then writes three things in
 * order: the settings, the selected printer name, and any calibration change for the final
 * printer. `show` turns the stored settings into JSON and adds that printer's calibration. `print`
 * passes the work to ImagePrinter and maps each PrintResult to an exit status with a one-line
 * message. Every error goes through fail, which adds the "quillary-cli: " prefix.
 */
#include "cli/PrintCommand.h"

#include "print/ImagePrinter.h"
#include "print/PrintInfo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

// `print-settings set` stores the settings a print setup would store, without a dialog. With
// --printer it starts afresh: that printer, the paper in points (either side first) and the
// orientation, one copy in colour on one side at the printer's own resolution, auto-rotate on,
// fit. Without --printer it changes only what it is given in the stored settings. --offset and
// --scale store the calibration of the resulting printer. `print-settings show` prints the stored
// settings as one line of JSON, with the printer's calibration. `print` prints one image as the
// application does, with the stored settings; `print --calibration` prints a calibration sheet.

namespace {

const QString kSettingsUsage = QStringLiteral(
    "usage: quillary-cli print-settings set [--printer NAME] [--paper WxH] "
    "[--orientation landscape|portrait] [--auto-rotate on|off] [--fit fit|fill] [--offset X,Y] "
    "[--scale PERCENT] | print-settings show");
const QString kPrintUsage = QStringLiteral("usage: quillary-cli print IMAGE | print --calibration");

// These are the process exit statuses that the header promises. They are returned as they are, so
// their numbers must not change.
enum Status { Done = 0, Failed = 1, BadInput = 2 };

// Writes the message and returns the status, so each error path can be a single `return
// fail(...)`.
int fail(QTextStream& err, const QString& message, int status) {
    err << "quillary-cli: " << message << Qt::endl;
    return status;
}

// "288x432" in points; either side may come first.
std::optional<QSizeF> parsePaper(const QString& text) {
    const QStringList sides = text.split(QLatin1Char('x'), Qt::KeepEmptyParts, Qt::CaseInsensitive);
    if (sides.size() != 2) {
        return std::nullopt;
    }
    bool widthOk = false;
    bool heightOk = false;
    const QSizeF paper(sides[0].trimmed().toDouble(&widthOk),
                       sides[1].trimmed().toDouble(&heightOk));
    // Both sides must parse and pass PrintInfo::isValidPaper. The value returned is
    // PrintInfo::normalisedPaper's form of the size, not the raw parse.
    if (!widthOk || !heightOk || !PrintInfo::isValidPaper(paper)) {
        return std::nullopt;
    }
    return PrintInfo::normalisedPaper(paper);
}

// "X,Y" in points, each within the calibration's limit.
std::optional<QPointF> parseOffset(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2) {
        return std::nullopt;
    }
    bool xOk = false;
    bool yOk = false;
    // A default calibration with only its offset set acts as the validator. isValid therefore
    // judges the parsed offset alongside the defaults of the other fields. Only the offset is
    // returned.
    PrinterCalibration calibration;
    calibration.offset =
        QPointF(parts[0].trimmed().toDouble(&xOk), parts[1].trimmed().toDouble(&yOk));
    if (!xOk || !yOk || !calibration.isValid()) {
        return std::nullopt;
    }
    return calibration.offset;
}

// Uses the same validation pattern as parseOffset, applied to the scale percentage. The text is
// trimmed before it is parsed.
std::optional<double> parseScale(const QString& text) {
    bool ok = false;
    PrinterCalibration calibration;
    calibration.scalePercent = text.trimmed().toDouble(&ok);
    if (!ok || !calibration.isValid()) {
        return std::nullopt;
    }
    return calibration.scalePercent;
}

// The match is exact and case-sensitive with no trimming, so "On" or " on" is rejected.
std::optional<bool> parseSwitch(const QString& text) {
    if (text == QLatin1String("on")) {
        return true;
    }
    if (text == QLatin1String("off")) {
        return false;
    }
    return std::nullopt;
}

int setPrintSettings(const QStringList& args, QTextStream& err) {
    // Found by searching the whole list before the loop, because it decides which base the options
    // are applied to.
    const bool printerGiven = args.contains(QStringLiteral("--printer"));
    const StoredPrintInfo stored = PrintSettingsStore::read();
    // Without --printer the options can only change stored settings, so decoded settings must
    // exist.
    if (!printerGiven && !stored.info) {
        return fail(err,
                    QStringLiteral("print-settings: no readable print settings are stored; "
                                   "give --printer NAME"),
                    BadInput);
    }
    // With --printer, every field the options don't name falls back to PrintInfo::defaults().
    // Without it, those fields keep their stored values.
    PrintInfo info = printerGiven ? PrintInfo::defaults() : *stored.info;
    // Kept apart from info because calibration is stored per printer. After the loop it goes to
    // the final printer name, wherever --printer appeared among the options.
    std::optional<QPointF> offset;
    std::optional<double> scale;
    // The words are taken as option/value pairs, two at a time. For example, "--fit fill --scale
    // 98" reads i=0 and then i=2. Any error returns before anything is written, so a bad option
    // leaves every store untouched.
    for (qsizetype i = 0; i < args.size(); i += 2) {
        const QString& option = args[i];
        // With an odd number of words, the last option has no value.
        if (i + 1 >= args.size()) {
            return fail(err, QStringLiteral("print-settings: %1 needs a value").arg(option),
                        BadInput);
        }
        const QString& value = args[i + 1];
        if (option == QLatin1String("--printer")) {
            info.printerName = value;
        } else if (option == QLatin1String("--paper")) {
            const std::optional<QSizeF> paper = parsePaper(value);
            if (!paper) {
                return fail(err,
                            QStringLiteral("print-settings: the paper must be WIDTHxHEIGHT in "
                                           "points, each from %1 to %2, not '%3'")
                                .arg(PrintInfo::kMinPaperSide)
                                .arg(PrintInfo::kMaxPaperSide)
                                .arg(value),
                            BadInput);
            }
            info.paperSize = *paper;
        } else if (option == QLatin1String("--orientation")) {
            const auto orientation = orientationFromName(value);
            if (!orientation) {
                return fail(err,
                            QStringLiteral("print-settings: the orientation must be landscape or "
                                           "portrait, not '%1'")
                                .arg(value),
                            BadInput);
            }
            info.orientation = *orientation;
        } else if (option == QLatin1String("--auto-rotate")) {
            const std::optional<bool> on = parseSwitch(value);
            if (!on) {
                return fail(err,
                            QStringLiteral("print-settings: --auto-rotate takes on or off, not "
                                           "'%1'")
                                .arg(value),
                            BadInput);
            }
            info.autoRotate = *on;
        } else if (option == QLatin1String("--fit")) {
            const std::optional<PrintFit> fit = fitFromName(value);
            if (!fit) {
                return fail(
                    err,
                    QStringLiteral("print-settings: --fit takes fit or fill, not '%1'").arg(value),
                    BadInput);
            }
            info.fit = *fit;
        } else if (option == QLatin1String("--offset")) {
            offset = parseOffset(value);
            if (!offset) {
                return fail(err,
                            QStringLiteral("print-settings: the offset must be X,Y in points, "
                                           "each from -%1 to %1, not '%2'")
                                .arg(PrinterCalibration::kMaxOffset)
                                .arg(value),
                            BadInput);
            }
        } else if (option == QLatin1String("--scale")) {
            scale = parseScale(value);
            if (!scale) {
                return fail(err,
                            QStringLiteral("print-settings: the scale must be a percentage from "
                                           "%1 to %2, not '%3'")
                                .arg(PrinterCalibration::kMinScalePercent)
                                .arg(PrinterCalibration::kMaxScalePercent)
                                .arg(value),
                            BadInput);
            }
        } else {
            // Any word in an option position that isn't a known option leads here, including a
            // stray value.
            return fail(err, kSettingsUsage, BadInput);
        }
    }
    // A printer name made only of spaces is rejected.
    if (printerGiven && info.printerName.trimmed().isEmpty()) {
        return fail(err, kSettingsUsage, BadInput);
    }
    // The settings are stored only if encoding and then decoding gives back exactly the same
    // PrintInfo. Otherwise what was written would not read back as it was set.
    if (PrintInfo::decode(info.encode()) != info) {
        return fail(err,
                    QStringLiteral("print-settings: a printer name has at most 255 characters "
                                   "and no control characters"),
                    BadInput);
    }
    PrintSettingsStore::write(info);
    if (printerGiven) {
        // The selected printer name is updated only when --printer was given. A plain change to
        // stored settings leaves it alone.
        PrintSettingsStore::writeSelectedPrinterName(info.printerName);
    }
    // Only the parts given are replaced; the rest of that printer's stored calibration is kept.
    // For example, if the stored offset is (2,-1) with scale 100 and --scale 98 is given, the
    // result is offset (2,-1) with scale 98.
    if (offset || scale) {
        PrinterCalibration calibration = PrintSettingsStore::readCalibration(info.printerName);
        calibration.offset = offset.value_or(calibration.offset);
        calibration.scalePercent = scale.value_or(calibration.scalePercent);
        PrintSettingsStore::writeCalibration(info.printerName, calibration);
    }
    return Done;
}

// Missing settings and unreadable settings get different messages. Both exit with Failed, whereas
// `set` reports them as BadInput.
int showPrintSettings(QTextStream& out, QTextStream& err) {
    const StoredPrintInfo stored = PrintSettingsStore::read();
    if (!stored.present) {
        return fail(err, QStringLiteral("print-settings: no print settings are stored"), Failed);
    }
    if (!stored.info) {
        return fail(err, QStringLiteral("print-settings: the stored print settings can't be read"),
                    Failed);
    }
    // Starts from the JSON that encode produces, so the output shows the stored form, and then
    // adds the "calibration" key.
    QJsonObject shown = QJsonDocument::fromJson(stored.info->encode()).object();
    const PrinterCalibration calibration =
        PrintSettingsStore::readCalibration(stored.info->printerName);
    shown.insert(QStringLiteral("calibration"),
                 QJsonObject{{QStringLiteral("x"), calibration.offset.x()},
                             {QStringLiteral("y"), calibration.offset.y()},
                             {QStringLiteral("scale"), calibration.scalePercent}});
    out << QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact)) << Qt::endl;
    return Done;
}

// Missing and unreadable settings share one message here, unlike `show`.
int printCalibration(QTextStream& err) {
    const StoredPrintInfo stored = PrintSettingsStore::read();
    if (!stored.info) {
        return fail(err, QStringLiteral("print: no readable print settings are stored"), Failed);
    }
    switch (ImagePrinter::printCalibrationSheet(*stored.info)) {
    case PrintResult::Printed:
        return Done;
    case PrintResult::PrinterUnavailable:
        return fail(err, QStringLiteral("print: the stored printer is not available"), Failed);
    // Every PrintResult other than the two above is reported as a refused job.
    default:
        return fail(err, QStringLiteral("print: the print system refused the job"), Failed);
    }
}

} // namespace

// value(0) gives an empty string when args is empty, so no index check is needed. "show" followed
// by any further word falls through to the usage message.
int runPrintSettingsCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.value(0) == QLatin1String("set")) {
        return setPrintSettings(args.mid(1), err);
    }
    if (args.value(0) == QLatin1String("show") && args.size() == 1) {
        return showPrintSettings(out, err);
    }
    return fail(err, kSettingsUsage, BadInput);
}

// The output stream is unused because a successful print writes nothing.
int runPrintCommand(const QStringList& args, QTextStream&, QTextStream& err) {
    if (args.size() != 1 || args.first().isEmpty()) {
        return fail(err, kPrintUsage, BadInput);
    }
    const QString& path = args.first();
    // "--calibration" is matched only as the single argument, so an image can't be printed
    // alongside it.
    if (path == QLatin1String("--calibration")) {
        return printCalibration(err);
    }
    switch (ImagePrinter::printImageFile(path, {})) {
    case PrintResult::Printed:
        return Done;
    case PrintResult::ImageUnreadable:
        return fail(err, QStringLiteral("print: can't read the image %1").arg(path), Failed);
    case PrintResult::NoSettings:
        return fail(err,
                    QStringLiteral("print: no print settings are stored; store them with "
                                   "'quillary-cli print-settings set --printer NAME'"),
                    Failed);
    case PrintResult::SettingsUnreadable:
        return fail(err, QStringLiteral("print: the stored print settings can't be read"), Failed);
    case PrintResult::PrinterUnavailable:
        return fail(err, QStringLiteral("print: the stored printer is not available"), Failed);
    case PrintResult::PrintFailed:
        return fail(err, QStringLiteral("print: the print system refused the job"), Failed);
    }
    // Reached only if printImageFile returns a value that none of the cases above name.
    return Failed;
}
