#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <initializer_list>
#include <optional>

// One photo-service post as the front end hands it over: a JSON object. Only the fields below are
// read; every other key is carried along untouched. A record is never changed after parsing, and
// copies share their data, so a record may be read from several threads at once.
//
// Every field is read through its key path. A key that is absent, a JSON null, a value of another
// JSON type than the field's, and an intermediate value that is not an object all read as
// missing; nothing the front end sends can make a lookup fail in any other way.
class MediaRecord {
public:
    // The log line for text that is not a JSON object; "%1" is the parser's error.
    static constexpr const char* kParseErrorMessage =
        "addMediaToCacheForID: can't convert media json string to NSJson, error %1";

    // An empty record: every field missing.
    MediaRecord() = default;
    explicit MediaRecord(const QJsonObject& object) : object_(object) {}

    // The record in `text` (UTF-8 for the byte form). Text that is not JSON, or whose top level
    // is not an object, gives nothing after the parse error line.
    static std::optional<MediaRecord> fromJson(const QByteArray& text);
    static std::optional<MediaRecord> fromJsonText(const QString& text);
    // The record in the file at `path` (an operator's own file, for the command line tools).
    // Nothing, with the reason in `problem`, when it can't be read, is far larger than a record
    // can be, is not a JSON object, or has no id that can name its files.
    static std::optional<MediaRecord> fromFile(const QString& path, QString* problem);

    const QJsonObject& object() const { return object_; }

    // The value at the key path, or an undefined value when any step of it is missing.
    QJsonValue valueAt(std::initializer_list<QStringView> path) const;
    // The string at the key path, or nothing when it is missing or not a string.
    std::optional<QString> stringAt(std::initializer_list<QStringView> path) const;

    // "id": names the cache entry, originals/<id>.jpg and prints/<id>.jpg.
    std::optional<QString> id() const;
    // True when "images" is an object; without it no photo is expected at all.
    bool hasImages() const;
    // "images" -> "standard_resolution" -> "url": the photo to download.
    std::optional<QString> photoUrl() const;
    // "user" -> "username".
    std::optional<QString> username() const;
    // "user" -> "profile_picture".
    std::optional<QString> profilePictureUrl() const;
    // "caption" -> "text".
    std::optional<QString> captionText() const;
    // "link".
    std::optional<QString> link() const;
    // "source"; only "twitter" (exactly) means anything.
    std::optional<QString> source() const;
    bool isTwitter() const;

    // When the post was made. For a "twitter" record "created_time" is a text such as
    // "Wed Aug 27 13:08:45 +0000 2008" (English names, numeric offset), and a missing or
    // unparsable one gives nothing. For any other record it is a decimal number of seconds since
    // 1970-01-01 00:00:00 UTC, a JSON number or the number a string starts with; missing or
    // non-numeric reads as 0. A number of seconds beyond +-8.64e12 (some 270,000 years) gives
    // nothing.
    std::optional<QDateTime> createdDate() const;

    // True when `name` can be used as one file name inside a folder: not empty, not "." or "..",
    // and without "/", "\" or NUL.
    static bool isSafeFileName(const QString& name);

private:
    QJsonObject object_;
};
