/*
 * Holds the template editor's fixed choice lists (document sizes, font sizes, font families, named
 * colours) and small helpers for settings, numbers and images. Each list is built once on first
 * use and then returned by reference. The colour table sits behind a mutex and, on first use, also
 * publishes its names under COLOUR_NAMES. Colour conversions and settings access forward unchanged
 * to TEColor and BrelUtils.
 */
#include "templates/TEUtils.h"

#include "imaging/ImageAdditions.h"
#include "templates/TEColor.h"
#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"

#include <QFontDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kSelectOne = QStringLiteral("- Select one - ");
const QString kHelvetica = QStringLiteral("Helvetica");

QStringList buildFontFamilyList() {
    // A family several foundries provide is reported once per foundry, as "Family [Foundry]";
    // templates name families plainly, so the list does too.
    QStringList families;
    for (const QString& reported : QFontDatabase::families()) {
        // section keeps the text before " [": "Sans [Foundry]" becomes "Sans", and the first
        // occurrence fixes each family's position.
        const QString family = reported.section(QStringLiteral(" ["), 0, 0);
        if (!families.contains(family)) {
            families.append(family);
        }
    }
    // "Helvetica" is served by fontconfig's substitute even where no face carries that name.
    if (!families.contains(kHelvetica, Qt::CaseInsensitive)) {
        // The binary search assumes the list is in case-insensitive order and puts Helvetica where
        // that order places it.
        const auto position = std::lower_bound(families.begin(), families.end(), kHelvetica,
                                               [](const QString& a, const QString& b) {
                                                   return a.compare(b, Qt::CaseInsensitive) < 0;
                                               });
        families.insert(position, kHelvetica);
    }
    // Prepended after the search, so the placeholder neither shifts Helvetica's position nor loses
    // first place.
    families.prepend(kSelectOne);
    return families;
}

QMap<QString, QColor> buildColorMappings() {
    // QMap orders keys by case-sensitive comparison, so keys() yields these names alphabetically,
    // and lookups are case-sensitive too.
    return {
        {QStringLiteral("Black"), QColor::fromRgbF(0, 0, 0, 1)},
        {QStringLiteral("Blue"), QColor::fromRgbF(0, 0, 1, 1)},
        {QStringLiteral("Brown"), QColor::fromRgbF(0.6f, 0.4f, 0.2f, 1)},
        {QStringLiteral("Clear"), QColor::fromRgbF(0, 0, 0, 0)},
        {QStringLiteral("Cyan"), QColor::fromRgbF(0, 1, 1, 1)},
        {QStringLiteral("Darkgray"), QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3, 1)},
        {QStringLiteral("Gray"), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1)},
        {QStringLiteral("Green"), QColor::fromRgbF(0, 1, 0, 1)},
        {QStringLiteral("Lightgray"), QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3, 1)},
        {QStringLiteral("Magneta"), QColor::fromRgbF(1, 0, 1, 1)},
        {QStringLiteral("Orange"), QColor::fromRgbF(1, 0.5f, 0, 1)},
        {QStringLiteral("Purple"), QColor::fromRgbF(0.5f, 0, 0.5f, 1)},
        {QStringLiteral("Red"), QColor::fromRgbF(1, 0, 0, 1)},
        {QStringLiteral("White"), QColor::fromRgbF(1, 1, 1, 1)},
        {QStringLiteral("Yellow"), QColor::fromRgbF(1, 1, 0, 1)},
    };
}

// initialized is read and set only under mutex; mappings does not change after it is filled, so
// references handed out stay valid for the run.
struct ColorTable {
    QMutex mutex;
    bool initialized = false;
    QMap<QString, QColor> mappings;
};

ColorTable& colorTable() {
    static ColorTable table;
    return table;
}

} // namespace

const QList<TemplateSize>& TEUtils::getTemplateDocumentSizes() {
    static const QList<TemplateSize> sizes = {
        {1200, 1800, QStringLiteral("6 x 4")},  {1800, 1200, QStringLiteral("4 x 6")},
        {2400, 1200, QStringLiteral("4 x 8")},  {2100, 1500, QStringLiteral("5 x 7")},
        {2400, 1800, QStringLiteral("6 x 8")},  {2700, 1800, QStringLiteral("6 x 9")},
        {3000, 2400, QStringLiteral("8 x 10")}, {3300, 2550, QStringLiteral("8.5 x 11")},
    };
    return sizes;
}

const QStringList& TEUtils::getFontSizeList() {
    // Built once: "Auto" followed by 6 through 74, 70 entries in all.
    static const QStringList sizes = [] {
        QStringList list{QStringLiteral("Auto")};
        for (int points = 6; points <= 74; ++points) {
            list.append(QString::number(points));
        }
        return list;
    }();
    return sizes;
}

const QStringList& TEUtils::getSystemFontList() {
    // Built on first call only, so fonts installed later in the run are not seen.
    static const QStringList families = buildFontFamilyList();
    return families;
}

bool TEUtils::isFontInstalled(const QString& family) {
    if (family.isEmpty() || family == kSelectOne) {
        return false;
    }
    // Compared case-insensitively, and Helvetica is always in the list, so "helvetica" counts as
    // installed.
    return getSystemFontList().contains(family, Qt::CaseInsensitive);
}

void TEUtils::initializeColorMappings() {
    ColorTable& table = colorTable();
    QMutexLocker lock(&table.mutex);
    if (table.initialized) {
        return;
    }
    table.mappings = buildColorMappings();
    table.initialized = true;
    // Published once per run inside the lock, so concurrent first calls write the setting only
    // once.
    setUserSetting(QVariant(QStringList(table.mappings.keys())), SettingsKeys::COLOUR_NAMES);
}

const QMap<QString, QColor>& TEUtils::getColorMappings() {
    initializeColorMappings();
    return colorTable().mappings;
}

QColor TEUtils::colorForName(const QString& name) {
    // Unknown names, including case mismatches such as "red", give opaque black.
    return getColorMappings().value(name, QColor::fromRgbF(0, 0, 0, 1));
}

QColor TEUtils::getColorFromHexString(const QString& text) {
    return TEColor::getColorFromHexString(text);
}

QString TEUtils::hexadecimalValueOfAnNSColor(const QColor& color) {
    return TEColor::hexadecimalValueOfAnNSColor(color);
}

QColor TEUtils::colorWithDeviceValue(quint32 value, double alpha) {
    return TEColor::colorWithDeviceValue(value, alpha);
}

void TEUtils::setUserSetting(const QVariant& value, const QString& key) {
    BrelUtils::setUserSetting(value, key);
}

QVariant TEUtils::getUserSettingForKey(const QString& key) {
    return BrelUtils::getUserSettingForKey(key);
}

QString TEUtils::getSystemTemplatesFolderPath() {
    return BrelUtils::getDataDirectory() + QStringLiteral("templates");
}

qint64 TEUtils::truncatedInteger(double value) {
    // NaN has no integer value and maps to 0; infinities fall into the clamps below.
    if (std::isnan(value)) {
        return 0;
    }
    // The bounds sit just inside qint64's range (about ±9.22e18), so the cast below cannot
    // overflow; 9.21e18 therefore comes back as the maximum.
    if (value >= 9.2e18) {
        return std::numeric_limits<qint64>::max();
    }
    if (value <= -9.2e18) {
        return std::numeric_limits<qint64>::min();
    }
    // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<qint64>(value);
}

QImage TEUtils::cropImage(const QImage& image, const QRect& rect) {
    // The rectangle is clipped to the image first; one wholly outside gives a null image.
    const QRect part = rect.intersected(image.rect());
    if (part.isEmpty()) {
        return QImage();
    }
    QImage cut = image.copy(part);
    ImageAdditions::setResolution(cut, 72.0);
    return cut;
}

QImage& TEUtils::resizeImageSeventyTwoDPI(QImage& image) {
    if (image.isNull()) {
        return image;
    }
    const QSizeF points = ImageAdditions::sizeInPoints(image);
    // rx and ry are pixels per point: an image 600 pixels wide whose width in points is 144 gives
    // about 4.17.
    const float rx = static_cast<float>(image.width() / points.width());
    const float ry = static_cast<float>(image.height() / points.height());
    // At exactly one pixel per point the image is returned untouched.
    if (rx == 1.0f && ry == 1.0f) {
        return image;
    }
    // Otherwise the size in points is set to the pixel size, giving one pixel per point; the image
    // is changed in place and the same reference is returned.
    ImageAdditions::setSizeInPoints(image, QSizeF(image.size()));
    return image;
}
