#include "cli/PrintCommand.h"

#include "print/ImagePrinter.h"
#include "print/PrintInfo.h"

#include <optional>

// `print-settings set` stores the settings a print setup would store, without a dialog: the
// printer, the paper in points (either side first) and the orientation, one copy in colour on one
// side at the printer's own resolution. `print-settings show` prints the stored settings as one
// line of JSON. `print` prints one image as the application does, with the stored settings.

namespace {

const QString kSettingsUsage =
    QStringLiteral("usage: quillary-cli print-settings set --printer NAME [--paper WxH] "
                   "[--orientation landscape|portrait] | print-settings show");
const QString kPrintUsage = QStringLiteral("usage: quillary-cli print IMAGE");

enum Status { Done = 0, Failed = 1, BadInput = 2 };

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
    if (!widthOk || !heightOk || !PrintInfo::isValidPaper(paper)) {
        return std::nullopt;
    }
    return PrintInfo::normalisedPaper(paper);
}

int setPrintSettings(const QStringList& args, QTextStream& err) {
    PrintInfo info = PrintInfo::defaults();
    bool printerGiven = false;
    for (qsizetype i = 0; i < args.size(); i += 2) {
        const QString& option = args[i];
        if (i + 1 >= args.size()) {
            return fail(err, QStringLiteral("print-settings: %1 needs a value").arg(option),
                        BadInput);
        }
        const QString& value = args[i + 1];
        if (option == QLatin1String("--printer")) {
            info.printerName = value;
            printerGiven = true;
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
        } else {
            return fail(err, kSettingsUsage, BadInput);
        }
    }
    if (!printerGiven || info.printerName.trimmed().isEmpty()) {
        return fail(err, kSettingsUsage, BadInput);
    }
    if (PrintInfo::decode(info.encode()) != info) {
        return fail(err,
                    QStringLiteral("print-settings: a printer name has at most 255 characters "
                                   "and no control characters"),
                    BadInput);
    }
    PrintSettingsStore::write(info);
    PrintSettingsStore::writeSelectedPrinterName(info.printerName);
    return Done;
}

int showPrintSettings(QTextStream& out, QTextStream& err) {
    const StoredPrintInfo stored = PrintSettingsStore::read();
    if (!stored.present) {
        return fail(err, QStringLiteral("print-settings: no print settings are stored"), Failed);
    }
    if (!stored.info) {
        return fail(err, QStringLiteral("print-settings: the stored print settings can't be read"),
                    Failed);
    }
    out << QString::fromUtf8(stored.info->encode()) << Qt::endl;
    return Done;
}

} // namespace

int runPrintSettingsCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.value(0) == QLatin1String("set")) {
        return setPrintSettings(args.mid(1), err);
    }
    if (args.value(0) == QLatin1String("show") && args.size() == 1) {
        return showPrintSettings(out, err);
    }
    return fail(err, kSettingsUsage, BadInput);
}

int runPrintCommand(const QStringList& args, QTextStream&, QTextStream& err) {
    if (args.size() != 1 || args.first().isEmpty()) {
        return fail(err, kPrintUsage, BadInput);
    }
    const QString& path = args.first();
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
    return Failed;
}
