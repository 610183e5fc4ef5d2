/*
 * Converts PrintInfo to and from its stored JSON, and reads and writes it, the selected printer
 * name and the per-printer calibrations through BrelUtils user settings. Enum values are written
 * and read as names from tables indexed by the enumerators, so each table's order must match its
 * enum's. decode checks every field's type and range before building a PrintInfo, and it
 * normalises the paper so that width never exceeds height. PrintSettingsStore::read tells an
 * absent entry from an unreadable one.
 */
#include "print/PrintInfo.h"

#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>
#include <algorithm>
#include <cmath>

// Stored form, version 2:
//   {"version":2,"printer":"NAME","paper":{"width":288,"height":432},"orientation":"landscape",
//    "copies":1,"resolution":0,"colorMode":"color","duplex":"none","autoRotate":true,"fit":"fit"}
// Every key is required; keys a reader does not know are ignored. Version 1 is the same without
// "autoRotate" and "fit", and reads as auto-rotate off and fit.
//
// Calibrations, under PRINTER_CALIBRATIONS: {"NAME": {"x": 0, "y": 0, "scale": 100}, ...}.

namespace {

// decode refuses printer names longer than this; an empty name is accepted and stands for the
// default printer.
constexpr int kMaxPrinterNameLength = 255;

// Indexed by the enumerators' values.
constexpr const char* kOrientationNames[] = {"portrait", "landscape"};
constexpr const char* kColorModeNames[] = {"color", "grayscale"};
constexpr const char* kDuplexNames[] = {"none", "long-edge", "short-edge"};
constexpr const char* kFitNames[] = {"fit", "fill"};
constexpr int kFirstVersion = 1;

// Matches the string exactly against each name and returns the enumerator at that index. A
// non-string or unknown name gives nothing, and matching is case-sensitive, so "Landscape" with a
// capital does not match.
template <typename Enum, std::size_t N>
std::optional<Enum> enumFromName(const QJsonValue& value, const char* const (&names)[N]) {
    if (!value.isString()) {
        return std::nullopt;
    }
    const QString text = value.toString();
    for (std::size_t i = 0; i < N; ++i) {
        if (text == QLatin1String(names[i])) {
            return static_cast<Enum>(i);
        }
    }
    return std::nullopt;
}

// Accepts only a JSON number that is a whole value within [low, high]; for copies, 3 passes, while
// 2.5, 0 and 1000 are refused.
std::optional<int> integerIn(const QJsonValue& value, int low, int high) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number || number < low || number > high) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

// A control character anywhere in the name, such as a newline or tab, refuses it.
bool isAcceptablePrinterName(const QString& name) {
    return name.size() <= kMaxPrinterNameLength &&
           std::none_of(name.cbegin(), name.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Up to ten significant digits, so whole points print without a decimal part: 288 gives "288".
QString number(double value) {
    return QString::number(value, 'g', 10);
}

} // namespace

PrintInfo PrintInfo::defaults() {
    return PrintInfo{};
}

// Example: {432, 288} becomes {288, 432}, while a square or already ordered paper is returned
// unchanged.
QSizeF PrintInfo::normalisedPaper(const QSizeF& paper) {
    return paper.width() <= paper.height() ? paper : paper.transposed();
}

bool PrintInfo::isValidPaper(const QSizeF& paper) {
    // NaN and infinities fail std::isfinite, so they are refused along with sides outside
    // [kMinPaperSide, kMaxPaperSide].
    const auto fits = [](double side) {
        return std::isfinite(side) && side >= kMinPaperSide && side <= kMaxPaperSide;
    };
    return fits(paper.width()) && fits(paper.height());
}

// Always writes kVersion with every key, including the version 2 placement keys, taking the field
// values as they are.
QByteArray PrintInfo::encode() const {
    const QJsonObject object{
        {"version", kVersion},
        {"printer", printerName},
        {"paper", QJsonObject{{"width", paperSize.width()}, {"height", paperSize.height()}}},
        {"orientation", QLatin1String(kOrientationNames[static_cast<int>(orientation)])},
        {"copies", copies},
        {"resolution", resolution},
        {"colorMode", QLatin1String(kColorModeNames[static_cast<int>(colorMode)])},
        {"duplex", QLatin1String(kDuplexNames[static_cast<int>(duplex)])},
        {"autoRotate", autoRotate},
        {"fit", QLatin1String(kFitNames[static_cast<int>(fit)])},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<PrintInfo> PrintInfo::decode(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // The upper bound is kVersion, so a later version is refused rather than read in part; a
    // missing or fractional version fails too.
    const std::optional<int> version = integerIn(object.value("version"), kFirstVersion, kVersion);
    if (!version) {
        return std::nullopt;
    }

    const QJsonValue printer = object.value("printer");
    const QJsonValue paper = object.value("paper");
    if (!printer.isString() || !isAcceptablePrinterName(printer.toString()) || !paper.isObject()) {
        return std::nullopt;
    }
    const QJsonValue width = paper.toObject().value("width");
    const QJsonValue height = paper.toObject().value("height");
    if (!width.isDouble() || !height.isDouble()) {
        return std::nullopt;
    }
    // Both sides are checked against the same range before normalising, so the order of width and
    // height in the stored form does not matter.
    const QSizeF paperSize(width.toDouble(), height.toDouble());
    const auto orientation =
        enumFromName<Orientation>(object.value("orientation"), kOrientationNames);
    const auto copies = integerIn(object.value("copies"), 1, kMaxCopies);
    const auto resolution = integerIn(object.value("resolution"), 0, kMaxResolution);
    const auto colorMode = enumFromName<ColorMode>(object.value("colorMode"), kColorModeNames);
    const auto duplex = enumFromName<Duplex>(object.value("duplex"), kDuplexNames);
    if (!isValidPaper(paperSize) || !orientation || !copies || !resolution || !colorMode ||
        !duplex) {
        return std::nullopt;
    }
    // These are the version 1 defaults, auto-rotate off and fit, and they are replaced only when
    // the version is 2 or more.
    bool autoRotate = false;
    std::optional<PrintFit> fit = PrintFit::Fit;
    if (*version >= 2) {
        const QJsonValue rotate = object.value("autoRotate");
        fit = enumFromName<PrintFit>(object.value("fit"), kFitNames);
        // From version 2 on both keys are required, so a missing autoRotate or an unknown fit name
        // refuses the whole entry.
        if (!rotate.isBool() || !fit) {
            return std::nullopt;
        }
        autoRotate = rotate.toBool();
    }

    PrintInfo info;
    info.printerName = printer.toString();
    info.paperSize = normalisedPaper(paperSize);
    info.orientation = *orientation;
    info.copies = *copies;
    info.resolution = *resolution;
    info.colorMode = *colorMode;
    info.duplex = *duplex;
    info.autoRotate = autoRotate;
    info.fit = *fit;
    return info;
}

QString PrintInfo::paperDescription() const {
    // Inches are the points divided by 72, to four significant digits: 288 × 432 pt reads as 4 × 6
    // in.
    return QStringLiteral("%1 × %2 pt (%3 × %4 in), %5")
        .arg(number(paperSize.width()), number(paperSize.height()),
             QString::number(paperSize.width() / 72.0, 'g', 4),
             QString::number(paperSize.height() / 72.0, 'g', 4),
             QLatin1String(orientationName(orientation)));
}

const char* orientationName(PrintInfo::Orientation orientation) {
    return kOrientationNames[static_cast<int>(orientation)];
}

// Wrapping the name in a QJsonValue reuses enumFromName's exact, case-sensitive matching.
std::optional<PrintInfo::Orientation> orientationFromName(const QString& name) {
    return enumFromName<PrintInfo::Orientation>(QJsonValue(name), kOrientationNames);
}

const char* fitName(PrintFit fit) {
    return kFitNames[static_cast<int>(fit)];
}

std::optional<PrintFit> fitFromName(const QString& name) {
    return enumFromName<PrintFit>(QJsonValue(name), kFitNames);
}

namespace PrintSettingsStore {

// An invalid QVariant means there is no entry. An entry that is present but will not decode
// returns present with no info, so a caller can tell missing settings from unreadable ones.
StoredPrintInfo read() {
    const QVariant value = BrelUtils::getUserSettingForKey(SettingsKeys::print_info);
    if (!value.isValid()) {
        return {};
    }
    return {true, PrintInfo::decode(value.toByteArray())};
}

void write(const PrintInfo& info) {
    BrelUtils::setUserSetting(info.encode(), SettingsKeys::print_info);
}

void writeSelectedPrinterName(const QString& name) {
    BrelUtils::setUserSetting(name, SettingsKeys::SELECTED_PRINTER_NAME);
}

PrinterCalibration readCalibration(const QString& printerName) {
    const QVariantMap all =
        BrelUtils::getUserSettingForKey(SettingsKeys::PRINTER_CALIBRATIONS).toMap();
    const QVariantMap stored = all.value(printerName).toMap();
    bool xOk = false;
    bool yOk = false;
    bool scaleOk = false;
    PrinterCalibration calibration;
    calibration.offset = QPointF(stored.value(QStringLiteral("x")).toDouble(&xOk),
                                 stored.value(QStringLiteral("y")).toDouble(&yOk));
    calibration.scalePercent = stored.value(QStringLiteral("scale")).toDouble(&scaleOk);
    // All three values must convert and the result must be valid; otherwise the
    // default-constructed calibration is returned rather than a partial one.
    if (!xOk || !yOk || !scaleOk || !calibration.isValid()) {
        return {};
    }
    return calibration;
}

void writeCalibration(const QString& printerName, const PrinterCalibration& calibration) {
    // Reads, changes and writes back the whole map, so other printers' entries are kept and an
    // entry under the same name is replaced.
    QVariantMap all = BrelUtils::getUserSettingForKey(SettingsKeys::PRINTER_CALIBRATIONS).toMap();
    all.insert(printerName, QVariantMap{{QStringLiteral("x"), calibration.offset.x()},
                                        {QStringLiteral("y"), calibration.offset.y()},
                                        {QStringLiteral("scale"), calibration.scalePercent}});
    BrelUtils::setUserSetting(all, SettingsKeys::PRINTER_CALIBRATIONS);
}

} // namespace PrintSettingsStore

// Example: a rectangle at 0, 0 that is 288 by 432 reads "{{0, 0}, {288, 432}}".
QString rectangleText(const QRectF& rect) {
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(number(rect.x()), number(rect.y()), number(rect.width()), number(rect.height()));
}
