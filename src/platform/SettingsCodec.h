#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <optional>

// How settings keys and values are spelt: in the settings file (the store) and as plain JSON (what
// the command line tool shows and takes).
//
// The settings file is plain UTF-8 text, one `KEY=<value>` line per key, sorted by key. Blank lines
// and lines starting with '#' are ignored.
//
// KEY is the key with '%', '/', '\', '=', '#', space, control characters and DEL written as "%XX"
// (two upper-case hex digits), so a key is always one token, never splits at '=' and is never taken
// by QSettings as a group path. Every other character, non-ASCII included, stands as itself.
//
// <value> is one JSON value on one line, which keeps its type:
//   string  "text"          boolean  true / false
//   integer 12 (qint64)     double   12.0, 1.5e+20 (always with a '.' or an exponent)
//   array   [ ... ]         dictionary { ... } (nested values encoded the same way)
//   data    {"@data":"<base64>"}
//   a double JSON cannot spell: {"@double":"nan"}, {"@double":"inf"}, {"@double":"-inf"}
//   an empty slot inside an array or dictionary: null
// A dictionary key that starts with '@' is written with one more '@' in front ("@x" as "@@x"), so
// the tagged objects above can never be mistaken for a dictionary. Nesting deeper than 64 levels
// is refused. Other values that convert to text (QUrl, say) are stored as strings; anything else
// is refused.
//
// In both forms a number's literal decides its type: an integer literal that fits in qint64 is an
// integer, every other number (3.0, 1e3, -0.5) a double.
namespace SettingsCodec {

// The key as the file spells it.
QString escapeKey(const QString& key);
// The key a spelling from the file stands for; "%XX" sequences that are not hex stand as they are.
QString unescapeKey(const QString& escaped);
// The key when `escaped` is exactly what escapeKey() makes of a non-empty key; nothing otherwise.
std::optional<QString> keyFromFile(const QString& escaped);

// The value as one line of the file; nothing for a value that cannot be stored (an invalid
// QVariant, a type with no text form).
std::optional<QByteArray> encodeValue(const QVariant& value);
// The value one line of the file stands for; nothing when the text does not parse or is null.
std::optional<QVariant> decodeValue(const QByteArray& text);
// The value in the form a read returns: what writing it to the file and reading it back gives.
std::optional<QVariant> normalized(const QVariant& value);

// Plain JSON text as a person types it: objects are plain dictionaries (no tags; of a repeated
// key the last value counts), null inside an array or object is an empty slot. Nothing when the
// text does not parse, nests deeper than 64 levels, or is null.
std::optional<QVariant> decodeJson(const QByteArray& text);
// A stored value as plain JSON: data as {"data":"<base64>"}, NaN, infinities and empty slots as
// null.
QJsonValue toJson(const QVariant& value);

} // namespace SettingsCodec
