#include "utils/BrelDate.h"

#include "platform/Log.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <utility>

namespace {

const QString kCacheKeyPrefix = QStringLiteral("NSDateBRELCategoryDateFormatter-");

icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// ICU looks the host time zone up once per process; local time here follows TZ the way Qt's local
// time does, so a changed TZ makes ICU detect the zone again.
void followTimeZoneChanges() {
    static std::mutex mutex;
    static bool detected = false;
    static std::optional<QByteArray> seenTz;

    std::optional<QByteArray> tz;
    if (qEnvironmentVariableIsSet("TZ")) {
        tz = qgetenv("TZ");
    }
    std::lock_guard lock(mutex);
    if (detected && seenTz == tz) {
        return;
    }
    icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
    detected = true;
    seenTz = std::move(tz);
}

void logUnusablePattern(const QString& pattern, UErrorCode status) {
    Log::error(QStringLiteral("BrelDate: can't use the date pattern [%1] - %2")
                   .arg(pattern, QString::fromLatin1(u_errorName(status))));
}

struct CachedFormatter {
    std::unique_ptr<icu::SimpleDateFormat> formatter;
    std::string localeName;
};

// Formatters are expensive to build, so each thread keeps one per pattern and locale id for its
// whole life and only adjusts it when the time zone or the current locale changed.
using FormatterCache = std::map<std::pair<QString, QString>, CachedFormatter>;

FormatterCache& threadCache() {
    thread_local FormatterCache cache;
    return cache;
}

icu::SimpleDateFormat* formatterFor(const QString& pattern, const QString& localeId) {
    followTimeZoneChanges();
    const icu::Locale locale =
        localeId.isEmpty() ? icu::Locale::getDefault() : icu::Locale(localeId.toUtf8().constData());
    CachedFormatter& entry = threadCache()[{kCacheKeyPrefix + pattern, localeId}];

    // The calendar and the symbols belong to the locale, so a new locale needs a new formatter.
    if (!entry.formatter || entry.localeName != locale.getName()) {
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), locale, status);
        if (U_FAILURE(status)) {
            logUnusablePattern(pattern, status);
            threadCache().erase({kCacheKeyPrefix + pattern, localeId});
            return nullptr;
        }
        formatter->setLenient(false);
        entry.formatter = std::move(formatter);
        entry.localeName = locale.getName();
    }

    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    if (entry.formatter->getTimeZone() != *zone) {
        entry.formatter->adoptTimeZone(zone.release());
    }
    return entry.formatter.get();
}

} // namespace

namespace BrelDate {

QString format(const QDateTime& date, const QString& pattern, const QString& localeId) {
    if (!date.isValid()) {
        return {};
    }
    icu::SimpleDateFormat* formatter = formatterFor(pattern, localeId);
    if (formatter == nullptr) {
        return {};
    }
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    formatter->format(static_cast<UDate>(date.toMSecsSinceEpoch()), text, nullptr, status);
    if (U_FAILURE(status)) {
        logUnusablePattern(pattern, status);
        return {};
    }
    return fromIcu(text);
}

std::optional<QDateTime> parse(const QString& text, const QString& pattern,
                               const QString& localeId) {
    icu::SimpleDateFormat* formatter = formatterFor(pattern, localeId);
    if (formatter == nullptr) {
        return std::nullopt;
    }
    const icu::UnicodeString input = toIcu(text);
    icu::ParsePosition position(0);
    const UDate parsed = formatter->parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(parsed));
}

int cachedFormatterCount() {
    return static_cast<int>(threadCache().size());
}

} // namespace BrelDate
