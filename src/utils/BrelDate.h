#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Date formatting and parsing with Unicode TR35 patterns as ICU implements them ("YYYY" is the
// week-based year, "SS" fractions of a second). Formatters are cached per thread and pattern.
namespace BrelDate {

// In the current locale and the local time zone. `localeId` (an ICU id such as "en_US_POSIX")
// replaces the current locale when given.
QString format(const QDateTime& date, const QString& pattern, const QString& localeId = {});
std::optional<QDateTime> parse(const QString& text, const QString& pattern,
                               const QString& localeId = {});

} // namespace BrelDate
