/*
 * Converts between QColor and the template files' "#rrggbb" text. Writing scales each RGB
 * component to a byte through componentByte. Reading strips "#", parses a hexadecimal number with
 * hexDigitValue and builds the colour through colorWithDeviceValue.
 */
#include "templates/TEColor.h"

#include <limits>

namespace TEColor {

namespace {

// The single-precision number nearest 255.99999: every component in [0, 1] maps to 0...255.
constexpr double kComponentScale = 255.99998474121094;

// A negative or NaN component fails the test and gives 0. Then 0.5 gives 127.99999 and truncates
// to 127, while 1.0 gives 255.99998 and stays 255; the upper branch also caps values above 1.
int componentByte(float component) {
    const double scaled = static_cast<double>(component) * kComponentScale;
    if (!(scaled > 0.0)) {
        return 0;
    }
    return scaled >= 255.0 ? 255 : static_cast<int>(scaled);
}

int hexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    return -1;
}

} // namespace

// Only the low 24 bits are used. For example, 0x336699 gives red 51/255 = 0.2, green 0.4 and blue
// 0.6.
QColor colorWithDeviceValue(quint32 rgb, double alpha) {
    QColor color;
    color.setRgbF(static_cast<float>(((rgb >> 16) & 0xFF) / 255.0),
                  static_cast<float>(((rgb >> 8) & 0xFF) / 255.0),
                  static_cast<float>((rgb & 0xFF) / 255.0), static_cast<float>(alpha));
    return color;
}

QString hexadecimalValueOfAnNSColor(const QColor& color) {
    if (!color.isValid()) {
        return QString();
    }
    const QColor rgb = color.toRgb();
    return QStringLiteral("#%1%2%3")
        .arg(componentByte(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(componentByte(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(componentByte(rgb.blueF()), 2, 16, QLatin1Char('0'));
}

QColor getColorFromHexString(const QString& text) {
    QString rest = text;
    rest.remove(QLatin1Char('#'));
    qsizetype i = 0;
    while (i < rest.size() && rest.at(i).isSpace()) {
        ++i;
    }
    // The "0x" is skipped only when a hex digit follows it. So "0x" alone reads the 0, stops at x
    // and gives black, while "0xff" gives blue 255.
    const bool hasPrefix = rest.mid(i, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0;
    if (hasPrefix && i + 2 < rest.size() && hexDigitValue(rest.at(i + 2)) >= 0) {
        i += 2;
    }
    quint64 value = 0;
    bool any = false;
    for (; i < rest.size(); ++i) {
        const int digit = hexDigitValue(rest.at(i));
        if (digit < 0) {
            break;
        }
        any = true;
        value = value * 16 + static_cast<quint64>(digit);
        // Clamping after every digit keeps the quint64 accumulator from overflowing however many
        // digits follow.
        if (value > std::numeric_limits<quint32>::max()) {
            value = std::numeric_limits<quint32>::max();
        }
    }
    // Text with no leading hex digit, such as "zz", gives value 0, which is black.
    return colorWithDeviceValue(any ? static_cast<quint32>(value) : 0u);
}

} // namespace TEColor
