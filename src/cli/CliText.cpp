/*
 * Replaces each ASCII control character (0–31 and 127) with a question mark.
 */
#include "cli/CliText.h"

#include <QRegularExpression>

QString oneLine(const QString& text) {
    static const QRegularExpression controls(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    QString line = text;
    line.replace(controls, QStringLiteral("?"));
    return line;
}
