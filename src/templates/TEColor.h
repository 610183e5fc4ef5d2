#pragma once

#include <QColor>
#include <QString>

// Colours of the template model and their string form in template files: "#" followed by two
// lowercase hexadecimal digits each for red, green and blue, no alpha.
namespace TEColor {

// The colour of a 24-bit value 0xRRGGBB (each byte divided by 255) with the given alpha.
QColor colorWithDeviceValue(quint32 rgb, double alpha = 1.0);

// "#rrggbb": each component in [0, 1] multiplied by 255.99998474121094 and truncated. An invalid
// (unset) colour gives an empty string.
QString hexadecimalValueOfAnNSColor(const QColor& color);

// Reads a colour string: every "#" is removed, then a hexadecimal number (leading blanks and an
// optional "0x" skipped) is read from the start; its bits 16-23, 8-15 and 0-7 are red, green and
// blue, alpha is 1. Text without a number gives black; a number too large for 32 bits reads as
// 0xFFFFFFFF. So "#fff" gives (0, 15, 255).
QColor getColorFromHexString(const QString& text);

} // namespace TEColor
