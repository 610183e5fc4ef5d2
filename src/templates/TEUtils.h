#pragma once

#include "templates/TemplateSize.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

// The template editor's and the template model's fixed tables (page sizes, font sizes, colour
// names), the font family list, colour strings, settings access and the templates folder. The
// tables are built once per run and shared; every function may be called from any thread.
class TEUtils {
public:
    // The eight page sizes of the size menu, in menu order (300 pixels per inch; the menu text
    // gives the height in inches first).
    static const QList<TemplateSize>& getTemplateDocumentSizes();

    // "Auto", then "6" to "74": index n >= 1 is n + 5 points.
    static const QStringList& getFontSizeList();

    // "- Select one - " followed by the installed font families. "Helvetica" is always among
    // them: it resolves to a metric-compatible face wherever it is not installed under that name.
    static const QStringList& getSystemFontList();
    // True for "Helvetica" and for every family the font database reports.
    static bool isFontInstalled(const QString& family);

    // Builds the colour-name table on the first call of the run and stores its 15 names under
    // "COLOUR_NAMES"; later calls do nothing.
    static void initializeColorMappings();
    // The colour-name table ("Black" ... "Yellow"), building it first if needed.
    static const QMap<QString, QColor>& getColorMappings();
    // The colour of a table name; a name not in the table stands for black.
    static QColor colorForName(const QString& name);

    // A colour string read as the template file reads it: "#" removed, a hexadecimal number
    // 0xRRGGBB, alpha 1; anything without a number gives black.
    static QColor getColorFromHexString(const QString& text);
    // "#rrggbb", lowercase; empty for an unset colour.
    static QString hexadecimalValueOfAnNSColor(const QColor& color);
    // The colour of a 24-bit value 0xRRGGBB with the given alpha.
    static QColor colorWithDeviceValue(quint32 value, double alpha = 1.0);

    // Stores the value in the user's settings and writes them through at once.
    static void setUserSetting(const QVariant& value, const QString& key);
    // The stored value, or an invalid QVariant.
    static QVariant getUserSettingForKey(const QString& key);

    // The data directory joined with "templates" (no trailing separator).
    static QString getSystemTemplatesFolderPath();

    // The part of the image inside `rect` (pixel coordinates, origin at the top-left corner) as a
    // new image at one point per pixel. What of `rect` lies outside the image is left out; a
    // rectangle that misses the image gives a null image.
    static QImage cropImage(const QImage& image, const QRect& rect);
    // A geometry value as the layers store it: truncated toward zero, saturated to the 64-bit
    // range; NaN gives 0.
    static qint64 truncatedInteger(double value);
    // Gives the image one point per pixel (72 pixels per inch) unless it has that already; its
    // pixels are untouched. Returns the image.
    static QImage& resizeImageSeventyTwoDPI(QImage& image);
};
