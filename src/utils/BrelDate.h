#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// Date formatting and parsing with Unicode TR35 patterns as ICU implements them ("YYYY" is the
// week-based year, "SS" fractions of a second). Formatters are cached per thread and pattern.
namespace BrelDate {

// In the current locale (ICU's default locale) and the local time zone (following TZ). `localeId`
// (an ICU id such as "en_US_POSIX") replaces the current locale when given. An invalid date
// formats as the empty string. Parsing is strict: the whole text must match the pattern with every
// field in range, otherwise the result is nothing.
QString format(const QDateTime& date, const QString& pattern, const QString& localeId = {});
std::optional<QDateTime> parse(const QString& text, const QString& pattern,
                               const QString& localeId = {});

// How many formatters the calling thread keeps (one per pattern and locale id).
int cachedFormatterCount();

} // namespace BrelDate
