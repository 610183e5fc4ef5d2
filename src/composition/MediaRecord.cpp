/*
 * Turns a post's JSON text or file into a MediaRecord and reads its fields by walking key paths.
 * fromJsonText and fromFile both go through fromJson, which logs and rejects anything that isn't a
 * JSON object. fromFile also caps the size and requires a usable id. Each accessor goes through
 * valueAt or stringAt, so a missing, null or mistyped step reads as nothing. createdDate chooses a
 * text or numeric reading of created_time by the record's source.
 */
#include "composition/MediaRecord.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "templates/TemplateFile.h"
#include "utils/BrelDate.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimeZone>
#include <cmath>

namespace {

const QString kTwitter = QStringLiteral("twitter");
// The text form of "created_time", parsed with English names whatever the user's locale.
const QString kTwitterDatePattern = QStringLiteral("eee MMM dd HH:mm:ss ZZZZ yyyy");
const QString kTwitterDateLocale = QStringLiteral("en_US_POSIX");
// The widest range of seconds a post time may have.
constexpr double kMaxSecondsFromEpoch = 8.64e12;

void logParseError(const QString& error) {
    Log::error(QString::fromLatin1(MediaRecord::kParseErrorMessage).arg(error));
}

std::optional<QDateTime> dateFromSeconds(double seconds) {
    // Rejecting NaN, infinities and values beyond the cap keeps the millisecond product within
    // qint64: 8.64e12 s is 8.64e15 ms.
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxSecondsFromEpoch) {
        return std::nullopt;
    }
    // Rounds to the nearest millisecond, e.g. 1.5004 s gives 1500.4 and then 1500 ms.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000.0)),
                                          QTimeZone::utc());
}

} // namespace

std::optional<MediaRecord> MediaRecord::fromJson(const QByteArray& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // Malformed text is logged with the parser's message and the byte offset where it stopped.
    if (error.error != QJsonParseError::NoError) {
        logParseError(QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset));
        return std::nullopt;
    }
    // Valid JSON whose top level is an array or a scalar is refused too, since every lookup starts
    // from an object.
    if (!document.isObject()) {
        logParseError(QStringLiteral("the top level is not an object"));
        return std::nullopt;
    }
    return MediaRecord(document.object());
}

std::optional<MediaRecord> MediaRecord::fromJsonText(const QString& text) {
    return fromJson(text.toUtf8());
}

std::optional<MediaRecord> MediaRecord::fromFile(const QString& path, QString* problem) {
    // A media record is a few kilobytes; anything far larger is not one.
    constexpr qint64 kMaxRecordBytes = 16 * 1024 * 1024;
    QFile file(path);
    // `problem` is written on every failure path, so callers must pass a non-null pointer.
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("can't read the record %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // Reading one byte past the limit accepts a file of exactly 16 MiB and detects a longer one
    // without loading it all.
    const QByteArray text = file.read(kMaxRecordBytes + 1);
    if (text.size() > kMaxRecordBytes) {
        *problem = QStringLiteral("the record %1 is too large").arg(path);
        return std::nullopt;
    }
    std::optional<MediaRecord> record = fromJson(text);
    if (!record) {
        *problem = QStringLiteral("the record %1 is not a JSON object").arg(path);
        return std::nullopt;
    }
    const std::optional<QString> id = record->id();
    // Uses the same id rule as MediaCache::insert, so a record from a file can name its files.
    if (!id || !isSafeFileName(*id)) {
        *problem = QStringLiteral("the record %1 has no usable id").arg(path);
        return std::nullopt;
    }
    return record;
}

QJsonValue MediaRecord::valueAt(std::initializer_list<QStringView> path) const {
    // Each key descends one level from the whole object. A step that meets a non-object stops with
    // Undefined. For example, "images" holding a string ends the url path at the second key.
    QJsonValue value = object_;
    for (const QStringView key : path) {
        if (!value.isObject()) {
            return QJsonValue(QJsonValue::Undefined);
        }
        value = value.toObject().value(key);
    }
    return value;
}

std::optional<QString> MediaRecord::stringAt(std::initializer_list<QStringView> path) const {
    const QJsonValue value = valueAt(path);
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<QString> MediaRecord::id() const {
    return stringAt({u"id"});
}

bool MediaRecord::hasImages() const {
    return valueAt({u"images"}).isObject();
}

std::optional<QString> MediaRecord::photoUrl() const {
    return stringAt({u"images", u"standard_resolution", u"url"});
}

std::optional<QString> MediaRecord::username() const {
    return stringAt({u"user", u"username"});
}

std::optional<QString> MediaRecord::profilePictureUrl() const {
    return stringAt({u"user", u"profile_picture"});
}

std::optional<QString> MediaRecord::captionText() const {
    return stringAt({u"caption", u"text"});
}

std::optional<QString> MediaRecord::link() const {
    return stringAt({u"link"});
}

std::optional<QString> MediaRecord::source() const {
    return stringAt({u"source"});
}

bool MediaRecord::isTwitter() const {
    // An absent source never equals the string, and the comparison is case-sensitive.
    return source() == kTwitter;
}

std::optional<QDateTime> MediaRecord::createdDate() const {
    const QJsonValue created = valueAt({u"created_time"});
    if (isTwitter()) {
        if (!created.isString()) {
            return std::nullopt;
        }
        return BrelDate::parse(created.toString(), kTwitterDatePattern, kTwitterDateLocale);
    }
    if (created.isDouble()) {
        return dateFromSeconds(created.toDouble());
    }
    if (created.isString()) {
        return dateFromSeconds(TemplateFile::doubleValue(created.toString()));
    }
    // Anything that is neither a number nor a string, including a missing key, gives the epoch
    // itself, 1970-01-01 00:00 UTC, not nothing.
    return dateFromSeconds(0.0);
}

bool MediaRecord::isSafeFileName(const QString& name) {
    // Backslash is refused on top of Paths::isSingleFileName's check, since it separates folders
    // on Windows.
    return Paths::isSingleFileName(name) && !name.contains(QLatin1Char('\\'));
}
