/*
 * Stores application settings as a QSettings file in a format of its own, registered with
 * QSettings, where each value is written as one line of typed JSON. A custom reader turns that
 * JSON back into QVariants. Writes first pass through `normalized()`, so a value reads back in the
 * same form within the session as after a reload. Typed getters convert a stored value, or else a
 * registered default, into the requested type. Every access holds the instance mutex, and before
 * reading or writing it checks the file's inode, size and modification time so that outside edits
 * are picked up. A process-wide standard store is created lazily and synchronized when the
 * application object is destroyed.
 */
#include "platform/UserDefaults.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "utils/SettingsKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>
#include <cmath>
#include <limits>
#include <optional>
#include <sys/stat.h>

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
// is refused with a log line.

namespace {

// Used both when no line of the file parses and when the file exists but cannot be opened.
const QString kUnreadableFile =
    QStringLiteral("UserDefaults - settings file (%1) is unreadable, using defaults...");
const QString kSkippedLine =
    QStringLiteral("UserDefaults - settings file (%1) line %2 does not parse, skipped...");
const QString kMoreSkippedLines =
    QStringLiteral("UserDefaults - settings file (%1) has %2 more lines that do not parse...");
const QString kKeptCopy =
    QStringLiteral("UserDefaults - kept a copy of the settings file (%1) at (%2)...");
const QString kCopyFailed =
    QStringLiteral("UserDefaults - can't keep a copy of the settings file (%1) at (%2)...");
const QString kUnsupportedValue =
    QStringLiteral("UserDefaults - a value of type %1 can't be stored for key (%2), ignored...");
const QString kEmptyKey = QStringLiteral("UserDefaults - an empty key can't be stored, ignored...");
const QString kWriteFailed = QStringLiteral("UserDefaults - can't write the settings file (%1)...");

// Beyond this many, the remaining bad lines are summed up in one log line.
constexpr int kMaxSkippedLinesLogged = 10;

// A tag is recognized only when it is the object's sole member.
const QString kDataTag = QStringLiteral("@data");
const QString kDoubleTag = QStringLiteral("@double");

// Keys.

bool mustEscapeInKey(QChar c) {
    const char16_t u = c.unicode();
    // `u <= 0x20` covers space and every C0 control character, NUL included.
    return u <= 0x20 || u == 0x7f || u == u'%' || u == u'/' || u == u'\\' || u == u'=' || u == u'#';
}

QString escapeKey(const QString& key) {
    QString result;
    result.reserve(key.size());
    for (const QChar c : key) {
        if (mustEscapeInKey(c)) {
            // Every escaped character is at most 0x7F, so two hex digits always suffice;
            // `toUpper()` only changes the hex letters. For example, '/' (0x2F) gives "%2f" and
            // then "%2F".
            result += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        } else {
            result += c;
        }
    }
    return result;
}

QString unescapeKey(const QString& escaped) {
    QString result;
    result.reserve(escaped.size());
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        // Both hex digits must exist: a trailing "%4" or "%" is kept literally.
        if (escaped[i] == u'%' && i + 2 < escaped.size()) {
            bool ok = false;
            const int code = escaped.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                result += QChar(code);
                i += 2;
                continue;
            }
        }
        result += escaped[i];
    }
    return result;
}

// A key as written in the file is valid when it is exactly what escapeKey() makes of some key.
std::optional<QString> keyFromFile(const QString& escaped) {
    const QString key = unescapeKey(escaped);
    // The round trip gives each key exactly one spelling. For example, "%2f" unescapes to '/',
    // which escapes back to "%2F" and not "%2f", so the line is refused. The empty key is refused
    // too.
    if (key.isEmpty() || escapeKey(key) != escaped) {
        return std::nullopt;
    }
    return key;
}

// Values: QVariant -> one-line JSON text.

// Characters other than quote, backslash and control characters stand as themselves (UTF-8); a
// lone surrogate, which UTF-8 cannot carry, is written as \uXXXX.
void appendJsonString(QByteArray& out, const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            escaped += u'\\';
            escaped += c;
        } else if (u == u'\n') {
            escaped += QStringLiteral("\\n");
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            escaped += c;
            escaped += text[++i];
        } else if (u < 0x20 || u == 0x7f || c.isSurrogate()) {
            // The hex comes out lower case; the reader accepts either case.
            escaped += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        } else {
            escaped += c;
        }
    }
    out += '"' + escaped.toUtf8() + '"';
}

void appendDouble(QByteArray& out, double value) {
    if (std::isnan(value)) {
        out += "{\"@double\":\"nan\"}";
    } else if (std::isinf(value)) {
        out += value > 0 ? "{\"@double\":\"inf\"}" : "{\"@double\":\"-inf\"}";
    } else {
        // The shortest text that reads back as the same double. For example, 12.0 gives "12",
        // which then gets ".0", while 1.5e20 gives "1.5e+20" and stays as it is. This way the
        // reader always takes the value as a double.
        QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
        if (!text.contains('.') && !text.contains('e')) {
            text += ".0";
        }
        out += text;
    }
}

// Declared ahead because lists and maps recurse into it.
bool appendValue(QByteArray& out, const QVariant& value, bool nested);

bool appendList(QByteArray& out, const QVariantList& list) {
    out += '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        // Elements are encoded as nested values, so an invalid element becomes null. An element of
        // a type that cannot be stored fails the whole value.
        if (!appendValue(out, list[i], true)) {
            return false;
        }
    }
    out += ']';
    return true;
}

template <typename Map> bool appendMap(QByteArray& out, const Map& map) {
    out += '{';
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!first) {
            out += ',';
        }
        first = false;
        // Each key starting with '@' gets one more '@': "@x" becomes "@@x", and "@@x" becomes
        // "@@@x". The reader strips exactly one.
        appendJsonString(out, it.key().startsWith(u'@') ? u'@' + it.key() : it.key());
        out += ':';
        if (!appendValue(out, it.value(), true)) {
            return false;
        }
    }
    out += '}';
    return true;
}

bool appendValue(QByteArray& out, const QVariant& value, bool nested) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        // Only at the top level is an invalid or null value refused; there is no value for it to
        // be a slot in.
        if (!nested) {
            return false;
        }
        out += "null";
        return true;
    case QMetaType::Bool:
        out += value.toBool() ? "true" : "false";
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // Every type in this group fits in qint64, so it is stored as an integer and reads back as
        // LongLong.
        out += QByteArray::number(value.toLongLong());
        return true;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // An unsigned value above qint64's maximum is stored as a double instead. For example,
        // 2^63 becomes 9.223372036854776e+18 and reads back as a Double.
        if (value.toULongLong() <= static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
            out += QByteArray::number(value.toLongLong());
        } else {
            appendDouble(out, value.toDouble());
        }
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        appendDouble(out, value.toDouble());
        return true;
    case QMetaType::QString:
        appendJsonString(out, value.toString());
        return true;
    case QMetaType::QByteArray:
        // The Base64 alphabet has no character that JSON would need to escape.
        out += "{\"@data\":\"" + value.toByteArray().toBase64() + "\"}";
        return true;
    // A QStringList is written as an array, so it reads back as a QVariantList of strings.
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return appendList(out, value.toList());
    case QMetaType::QVariantMap:
        return appendMap(out, value.toMap());
    case QMetaType::QVariantHash:
        // A hash is written in its own iteration order and, like a map, reads back as a
        // QVariantMap.
        return appendMap(out, value.toHash());
    default: {
        QVariant text = value;
        // Converts a copy; the value reads back as a QString rather than its original type.
        if (!text.convert(QMetaType::fromType<QString>())) {
            return false;
        }
        appendJsonString(out, text.toString());
        return true;
    }
    }
}

std::optional<QByteArray> encodeValue(const QVariant& value) {
    QByteArray out;
    if (!appendValue(out, value, false)) {
        return std::nullopt;
    }
    return out;
}

// Values: one-line JSON text -> QVariant. A strict JSON reader of our own: QJsonDocument turns
// 3.0 into an integer, but here the literal decides (integer literals that fit in qint64 are
// integers, all other numbers doubles).
class ValueReader {
public:
    explicit ValueReader(const QByteArray& text) : text_(text) {}

    std::optional<QVariant> read() {
        skipSpace();
        // A bare top-level null is refused. It would decode to an invalid QVariant, which the
        // encoder never writes at the top level.
        if (peek() == 'n') {
            return std::nullopt;
        }
        std::optional<QVariant> value = readValue(0);
        skipSpace();
        // Anything but whitespace after the value makes the whole text invalid.
        if (!value || pos_ != text_.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    // The top value is read at depth 0, and each array or object passes depth + 1 to its members;
    // a value read at a depth above this is refused.
    static constexpr int kMaxDepth = 64;

    // Returns '\0' at the end, which no case in `readValue()` matches, so it falls to
    // `readNumber()`, which fails.
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    void skipSpace() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\r' || text_[pos_] == '\n')) {
            ++pos_;
        }
    }

    bool consume(const char* word) {
        const qsizetype length = qstrlen(word);
        // `mid()` past the end returns fewer characters, so a truncated word such as "tru" fails
        // to match.
        if (text_.mid(pos_, length) != word) {
            return false;
        }
        pos_ += length;
        return true;
    }

    std::optional<QVariant> readValue(int depth) {
        if (depth > kMaxDepth) {
            return std::nullopt;
        }
        skipSpace();
        switch (peek()) {
        case '{':
            return readObject(depth);
        case '[':
            return readArray(depth);
        case '"': {
            std::optional<QString> text = readString();
            return text ? std::optional<QVariant>(*text) : std::nullopt;
        }
        case 't':
            return consume("true") ? std::optional<QVariant>(true) : std::nullopt;
        case 'f':
            return consume("false") ? std::optional<QVariant>(false) : std::nullopt;
        case 'n':
            return consume("null") ? std::optional<QVariant>(QVariant()) : std::nullopt;
        default:
            return readNumber();
        }
    }

    bool digitAt(qsizetype i) const {
        return i < text_.size() && text_[i] >= '0' && text_[i] <= '9';
    }

    qsizetype skipDigits(qsizetype i) const {
        while (digitAt(i)) {
            ++i;
        }
        return i;
    }

    std::optional<QVariant> readNumber() {
        const qsizetype start = pos_;
        qsizetype i = pos_;
        if (i < text_.size() && text_[i] == '-') {
            ++i;
        }
        if (!digitAt(i)) {
            return std::nullopt;
        }
        // JSON allows no leading zeros: after a '0' no more integer digits are taken. In "012"
        // only "0" is read, and the '1' left over fails the caller's separator or end check.
        i = text_[i] == '0' ? i + 1 : skipDigits(i);
        bool integer = true;
        if (i < text_.size() && text_[i] == '.') {
            if (!digitAt(i + 1)) {
                return std::nullopt;
            }
            i = skipDigits(i + 1);
            integer = false;
        }
        if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
            ++i;
            if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) {
                ++i;
            }
            if (!digitAt(i)) {
                return std::nullopt;
            }
            i = skipDigits(i);
            integer = false;
        }
        pos_ = i;
        const QByteArray literal = text_.mid(start, i - start);
        bool ok = false;
        // An integer literal too large for qint64 makes `toLongLong()` fail and falls through to a
        // double. For example, "9223372036854775808" becomes the double 9.223372036854776e+18.
        if (integer) {
            const qint64 value = literal.toLongLong(&ok);
            if (ok) {
                return QVariant(value);
            }
        }
        const double value = literal.toDouble(&ok);
        return ok ? std::optional<QVariant>(value) : std::nullopt;
    }

    std::optional<char16_t> readHex4() {
        if (pos_ + 4 > text_.size()) {
            return std::nullopt;
        }
        char16_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_ + i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return std::nullopt;
            }
            code = static_cast<char16_t>(code * 16 + digit);
        }
        // The position moves only when all four characters are hex digits.
        pos_ += 4;
        return code;
    }

    std::optional<QString> readString() {
        // Skips the opening quote, which the caller has already seen.
        ++pos_;
        QByteArray utf8;
        QString result;
        auto flush = [&]() -> bool {
            // A fresh decoder for each run of raw bytes means a multi-byte UTF-8 sequence cut by
            // an escape counts as an error. Invalid UTF-8 makes the whole string fail.
            QStringDecoder decoder(QStringDecoder::Utf8);
            result += decoder(utf8);
            utf8.clear();
            return !decoder.hasError();
        };
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"') {
                return flush() ? std::optional<QString>(result) : std::nullopt;
            }
            // Raw control bytes are not allowed inside a JSON string; DEL as a raw byte is let
            // through.
            if (static_cast<unsigned char>(c) < 0x20) {
                return std::nullopt;
            }
            if (c != '\\') {
                utf8 += c;
                continue;
            }
            if (!flush() || pos_ >= text_.size()) {
                return std::nullopt;
            }
            const char escape = text_[pos_++];
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                result += QLatin1Char(escape);
                break;
            case 'b':
                result += u'\b';
                break;
            case 'f':
                result += u'\f';
                break;
            case 'n':
                result += u'\n';
                break;
            case 'r':
                result += u'\r';
                break;
            case 't':
                result += u'\t';
                break;
            case 'u': {
                const std::optional<char16_t> code = readHex4();
                if (!code) {
                    return std::nullopt;
                }
                result += QChar(*code);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::optional<QVariant> readArray(int depth) {
        ++pos_;
        QVariantList list;
        skipSpace();
        if (peek() == ']') {
            ++pos_;
            return QVariant(list);
        }
        while (true) {
            std::optional<QVariant> item = readValue(depth + 1);
            if (!item) {
                return std::nullopt;
            }
            list.append(*item);
            skipSpace();
            const char next = peek();
            // Steps past the separator before checking it; at the end of the text, `peek()`'s '\0'
            // then fails the check. A trailing comma, as in "[1,]", fails because `readValue()`
            // does not accept ']'.
            ++pos_;
            if (next == ']') {
                return QVariant(list);
            }
            if (next != ',') {
                return std::nullopt;
            }
        }
    }

    std::optional<QVariant> readObject(int depth) {
        ++pos_;
        QVariantMap map;
        QStringList keys;
        skipSpace();
        if (peek() == '}') {
            ++pos_;
            return QVariant(map);
        }
        while (true) {
            skipSpace();
            if (peek() != '"') {
                return std::nullopt;
            }
            const std::optional<QString> key = readString();
            skipSpace();
            if (!key || peek() != ':') {
                return std::nullopt;
            }
            ++pos_;
            std::optional<QVariant> item = readValue(depth + 1);
            if (!item) {
                return std::nullopt;
            }
            // `keys` counts every member, repeats included, while `map` keeps one entry per key.
            // `untagged()` uses the difference to spot repeated keys.
            keys.append(*key);
            map.insert(*key, *item);
            skipSpace();
            const char next = peek();
            ++pos_;
            if (next == '}') {
                break;
            }
            if (next != ',') {
                return std::nullopt;
            }
        }
        return untagged(map, keys.size());
    }

    // A tagged object becomes the value it stands for; in a plain dictionary "@@key" is "@key".
    static std::optional<QVariant> untagged(const QVariantMap& object, qsizetype members) {
        // Exactly one member is required, so {"@data":"…","b":1} is not data; `untagged()` refuses
        // it below because its "@data" key has a single '@'.
        if (members == 1 && object.contains(kDataTag)) {
            const QVariant text = object.value(kDataTag);
            if (text.typeId() != QMetaType::QString) {
                return std::nullopt;
            }
            const auto decoded = QByteArray::fromBase64Encoding(
                text.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            return decoded ? std::optional<QVariant>(*decoded) : std::nullopt;
        }
        if (members == 1 && object.contains(kDoubleTag)) {
            const QVariant text = object.value(kDoubleTag);
            // Only the three spellings that `appendDouble()` writes are accepted; any other
            // "@double" object is refused.
            if (text == QStringLiteral("nan")) {
                return QVariant(std::numeric_limits<double>::quiet_NaN());
            }
            if (text == QStringLiteral("inf")) {
                return QVariant(std::numeric_limits<double>::infinity());
            }
            if (text == QStringLiteral("-inf")) {
                return QVariant(-std::numeric_limits<double>::infinity());
            }
            return std::nullopt;
        }
        // A repeated key is refused, because the encoder never writes one.
        if (members != object.size()) {
            return std::nullopt;
        }
        QVariantMap map;
        for (auto it = object.cbegin(); it != object.cend(); ++it) {
            QString key = it.key();
            if (key.startsWith(u'@')) {
                // A key with a single leading '@' is one the encoder never writes, so the object
                // is refused. For example, {"@x":1} fails, while {"@@x":1} reads as the key "@x".
                if (!key.startsWith(QStringLiteral("@@"))) {
                    return std::nullopt;
                }
                key.remove(0, 1);
            }
            map.insert(key, it.value());
        }
        return QVariant(map);
    }

    const QByteArray& text_;
    qsizetype pos_ = 0;
};

std::optional<QVariant> decodeValue(const QByteArray& text) {
    return ValueReader(text).read();
}

// The value in the form a read returns: what reading it back from the file would give.
std::optional<QVariant> normalized(const QVariant& value) {
    // The file round trip is what fixes the form. For example, int becomes qint64, float becomes
    // double, a QStringList becomes a QVariantList, and a QUrl becomes a QString.
    const std::optional<QByteArray> text = encodeValue(value);
    if (!text) {
        return std::nullopt;
    }
    return decodeValue(*text);
}

// The file format for QSettings.

QString deviceName(const QIODevice& device) {
    // QSettings hands over a device; only a file has a name to show in the log, and anything else
    // shows "?".
    if (const auto* file = qobject_cast<const QFile*>(&device)) {
        return file->fileName();
    }
    return QStringLiteral("?");
}

// Copies a settings file that did not parse in full next to it, before QSettings writes over it.
void keepCopy(const QString& fileName, const QByteArray& contents) {
    QString copyName = fileName + QStringLiteral(".corrupt");
    QFile existing(copyName);
    if (existing.exists()) {
        // An identical copy already kept is not written again, so rereading the same bad file does
        // not pile up copies.
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == contents) {
            return;
        }
        // A copy that differs is never overwritten; the new one gets a UTC timestamp suffix.
        copyName += u'.' + QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-HHmmss-zzz");
    }
    QSaveFile copy(copyName);
    // QSaveFile replaces the target only on `commit()`, so a failed write leaves no half-written
    // copy.
    if (copy.open(QIODevice::WriteOnly) && copy.write(contents) == contents.size() &&
        copy.commit()) {
        Log::error(kKeptCopy.arg(fileName, copyName));
    } else {
        Log::error(kCopyFailed.arg(fileName, copyName));
    }
}

bool readSettingsFile(QIODevice& device, QSettings::SettingsMap& map) {
    const QString fileName = deviceName(device);
    QByteArray contents = device.readAll();
    QByteArray text = contents;
    // The UTF-8 byte-order mark is stripped only from the text that is parsed; `contents` stays
    // raw, so a kept copy matches the file byte for byte.
    if (text.startsWith("\xEF\xBB\xBF")) {
        text.remove(0, 3);
    }
    QList<int> skipped;
    int lineNumber = 0;
    for (const QByteArray& rawLine : text.split('\n')) {
        ++lineNumber;
        // Trimming also drops the '\r' of CRLF line endings.
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString escapedKey = decoder(line.left(equals).trimmed());
        const std::optional<QString> key =
            equals > 0 && !decoder.hasError() ? keyFromFile(escapedKey) : std::nullopt;
        const std::optional<QVariant> value =
            key ? decodeValue(line.mid(equals + 1).trimmed()) : std::nullopt;
        if (!value) {
            skipped.append(lineNumber);
            continue;
        }
        // Keys stay in their escaped spelling, which is what QSettings is handed. When a key
        // appears twice, the later line wins.
        map.insert(escapedKey, *value);
    }
    if (skipped.isEmpty()) {
        return true;
    }
    // When nothing at all parses, one "unreadable" line is logged instead of one line per bad
    // line.
    if (map.isEmpty()) {
        Log::error(kUnreadableFile.arg(fileName));
    } else {
        for (qsizetype i = 0; i < skipped.size() && i < kMaxSkippedLinesLogged; ++i) {
            Log::error(kSkippedLine.arg(fileName).arg(skipped[i]));
        }
        if (skipped.size() > kMaxSkippedLinesLogged) {
            Log::error(
                kMoreSkippedLines.arg(fileName).arg(skipped.size() - kMaxSkippedLinesLogged));
        }
    }
    keepCopy(fileName, contents);
    // Bad lines are skipped rather than reported as a format error, so the good keys still load.
    // The next write then drops the bad lines, which is why a copy is kept first.
    return true;
}

bool writeSettingsFile(QIODevice& device, const QSettings::SettingsMap& map) {
    QByteArray out;
    // The map iterates in key order, which is what keeps the file sorted by key.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const std::optional<QByteArray> value = encodeValue(it.value());
        if (!value) {
            Log::error(kUnsupportedValue.arg(QString::fromLatin1(it.value().typeName()),
                                             unescapeKey(it.key())));
            // A value that cannot be encoded is left out, so it disappears from the file.
            continue;
        }
        out += it.key().toUtf8() + '=' + *value + '\n';
    }
    // A short write returns false, which QSettings reports as its status.
    return device.write(out) == out.size();
}

QSettings::Format settingsFormat() {
    // Registered once per process: the function-local static is set up only on first use.
    static const QSettings::Format format = QSettings::registerFormat(
        QStringLiteral("ini"), readSettingsFile, writeSettingsFile, Qt::CaseSensitive);
    return format;
}

// Typed-read helpers, modelled on the string conversions of the platform the settings come from.

qsizetype skipSpaces(const QString& text, qsizetype i) {
    while (i < text.size() && text[i].isSpace()) {
        ++i;
    }
    return i;
}

qsizetype skipDigits(const QString& text, qsizetype i) {
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        ++i;
    }
    return i;
}

// Leading whitespace, an optional sign and leading zeros are skipped; then Y, y, T, t or a digit
// 1-9 means true.
bool stringBoolValue(const QString& text) {
    qsizetype i = skipSpaces(text, 0);
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
    }
    // Leading zeros are skipped, so "  +007" reads as true while "000" and "-0" read as false;
    // "yes" and "t" are true.
    while (i < text.size() && text[i] == u'0') {
        ++i;
    }
    if (i >= text.size()) {
        return false;
    }
    const QChar c = text[i];
    // Any other first character, such as 'n' in "no", is false.
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

// The leading decimal integer after whitespace; 0 when there is none; saturates on overflow.
qint64 stringIntegerValue(const QString& text) {
    qsizetype i = skipSpaces(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        if (negative) {
            // Negative numbers are built downward, so qint64's minimum can be reached. Each check
            // tests whether the next digit would overflow; if so, the result saturates. For
            // example, "99999999999999999999" gives qint64's maximum. Parsing stops at the first
            // non-digit, so "12abc" gives 12 and "abc" gives 0.
            if (value < (kMin + digit) / 10) {
                return kMin;
            }
            value = value * 10 - digit;
        } else {
            if (value > (kMax - digit) / 10) {
                return kMax;
            }
            value = value * 10 + digit;
        }
    }
    return value;
}

// The leading decimal floating-point number after whitespace; 0.0 when there is none.
double stringDoubleValue(const QString& text) {
    const qsizetype start = skipSpaces(text, 0);
    qsizetype i = start;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
    }
    const qsizetype integerEnd = skipDigits(text, i);
    qsizetype end = integerEnd;
    bool hasDigits = integerEnd > i;
    if (end < text.size() && text[end] == u'.') {
        const qsizetype fractionEnd = skipDigits(text, end + 1);
        // A number needs at least one digit before or after the point: ".5" reads as 0.5, while
        // "." and "inf" read as 0.0.
        hasDigits = hasDigits || fractionEnd > end + 1;
        end = fractionEnd;
    }
    if (!hasDigits) {
        return 0.0;
    }
    if (end < text.size() && (text[end] == u'e' || text[end] == u'E')) {
        qsizetype e = end + 1;
        if (e < text.size() && (text[e] == u'+' || text[e] == u'-')) {
            ++e;
        }
        const qsizetype exponentEnd = skipDigits(text, e);
        // An exponent counts only when digits follow it: "1e" reads as 1, and "1e5" as 100000.
        if (exponentEnd > e) {
            end = exponentEnd;
        }
    }
    return text.mid(start, end - start).toDouble();
}

qint64 doubleToInteger(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // This literal rounds to 2^63 as a double, so every value from 2^63 up saturates. The lower
    // bound is exactly -2^63.
    if (value >= 9223372036854775807.0) {
        return std::numeric_limits<qint64>::max();
    }
    if (value <= -9223372036854775808.0) {
        return std::numeric_limits<qint64>::min();
    }
    // The cast truncates toward zero: 2.9 gives 2, and -2.9 gives -2.
    return static_cast<qint64>(value);
}

// The standard store.

QMutex& standardMutex() {
    // Guards only the standard instance pointer; each store's own values are guarded by its
    // `mutex_`.
    static QMutex mutex;
    return mutex;
}

std::unique_ptr<UserDefaults>& standardInstance() {
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}

// Runs while the application object is destroyed, so changes not yet synchronized reach the disk.
void synchronizeStandardAtExit() {
    QMutexLocker locker(&standardMutex());
    if (standardInstance()) {
        standardInstance()->synchronize();
    }
}

} // namespace

UserDefaults::UserDefaults(const QString& filePath) {
    openSettings(filePath);
}

UserDefaults::~UserDefaults() {
    QMutexLocker locker(&mutex_);
    // Any change not yet on disk is written before the store goes away.
    settings_->sync();
}

void UserDefaults::openSettings(const QString& filePath) {
    // Noted first, so a change that lands while QSettings reads the file shows up at the next
    // check.
    noteFileState(filePath);
    settings_ = std::make_unique<QSettings>(filePath, settingsFormat());
    // No automatic flush from an event loop: a QSettings flushes itself on the thread it lives on,
    // outside our lock. Changes reach the disk through synchronize().
    settings_->moveToThread(nullptr);
    // A store opened afresh may report an unreadable file again.
    reportedUnreadable_ = false;
    reportUnreadable();
}

UserDefaults& UserDefaults::standard() {
    QMutexLocker locker(&standardMutex());
    std::unique_ptr<UserDefaults>& instance = standardInstance();
    if (!instance) {
        // Registered afresh for each application object; the routine list empties as it runs.
        qRemovePostRoutine(synchronizeStandardAtExit);
        qAddPostRoutine(synchronizeStandardAtExit);
        instance = std::make_unique<UserDefaults>(standardFilePath());
    }
    return *instance;
}

void UserDefaults::reloadStandard() {
    QMutexLocker locker(&standardMutex());
    // The destructor writes pending changes, and the next `standard()` reads the file anew. A
    // reference returned earlier by `standard()` then refers to a destroyed object.
    standardInstance().reset();
}

QString UserDefaults::standardFilePath() {
    return Paths::configDirectory() + QStringLiteral("/Quillary/Quillary.ini");
}

QString UserDefaults::filePath() const {
    QMutexLocker locker(&mutex_);
    return settings_->fileName();
}

QVariant UserDefaults::objectForKey(const QString& key) const {
    QMutexLocker locker(&mutex_);
    refreshIfChangedOnDisk();
    const QString escaped = escapeKey(key);
    // An empty key is never stored. A stored value wins over a registered default; defaults use
    // the plain key, the store the escaped one. With neither, the result is an invalid QVariant.
    if (!key.isEmpty() && settings_->contains(escaped)) {
        return settings_->value(escaped);
    }
    return defaults_.value(key);
}

void UserDefaults::setObject(const QVariant& value, const QString& key) {
    // Setting an invalid QVariant removes the key.
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    if (key.isEmpty()) {
        Log::error(kEmptyKey);
        return;
    }
    // Normalized outside the lock, since the codec touches no shared state. Storing the read-back
    // form means a read returns the same value before and after a reload.
    const std::optional<QVariant> stored = normalized(value);
    if (!stored) {
        Log::error(kUnsupportedValue.arg(QString::fromLatin1(value.typeName()), key));
        return;
    }
    QMutexLocker locker(&mutex_);
    // Outside changes are picked up before this one is set.
    refreshIfChangedOnDisk();
    settings_->setValue(escapeKey(key), *stored);
}

void UserDefaults::removeObjectForKey(const QString& key) {
    if (key.isEmpty()) {
        return;
    }
    QMutexLocker locker(&mutex_);
    refreshIfChangedOnDisk();
    settings_->remove(escapeKey(key));
}

QString UserDefaults::stringForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        // Booleans read as "1" or "0", and doubles in shortest form, so 12.0 reads as "12". Data,
        // arrays and dictionaries read as an empty string.
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return {};
    }
}

bool UserDefaults::boolForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    case QMetaType::QString:
        // Strings are read by their leading characters, as `stringBoolValue()` does.
        return stringBoolValue(value.toString());
    default:
        return false;
    }
}

qint64 UserDefaults::integerForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        // A double is truncated and saturates: 2.9 gives 2, and NaN gives 0.
        return doubleToInteger(value.toDouble());
    case QMetaType::QString:
        return stringIntegerValue(value.toString());
    default:
        return 0;
    }
}

double UserDefaults::doubleForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::LongLong:
        // Integers above 2^53 may round to the nearest double.
        return static_cast<double>(value.toLongLong());
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return stringDoubleValue(value.toString());
    default:
        return 0.0;
    }
}

QByteArray UserDefaults::dataForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    // No conversion takes place: a value of any other type reads as empty, as do the dictionary
    // and array getters below.
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QVariantList UserDefaults::arrayForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    QVariantMap accepted;
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        // Defaults are normalized too, so a default reads in the same form as a stored value. An
        // empty key or a type that cannot be stored is logged and skipped.
        const std::optional<QVariant> value = normalized(it.value());
        if (it.key().isEmpty() || !value) {
            Log::error(kUnsupportedValue.arg(QString::fromLatin1(it.value().typeName()), it.key()));
            continue;
        }
        accepted.insert(it.key(), *value);
    }
    QMutexLocker locker(&mutex_);
    // Merges with earlier registrations; a key registered again takes the newer value.
    defaults_.insert(accepted);
}

QVariantMap UserDefaults::registeredDefaults() const {
    QMutexLocker locker(&mutex_);
    return defaults_;
}

QVariantMap UserDefaults::storedValues() const {
    QMutexLocker locker(&mutex_);
    refreshIfChangedOnDisk();
    QVariantMap values;
    for (const QString& escaped : settings_->allKeys()) {
        // Keys are returned unescaped; registered defaults are not included.
        values.insert(unescapeKey(escaped), settings_->value(escaped));
    }
    return values;
}

bool UserDefaults::synchronize() {
    QMutexLocker locker(&mutex_);
    // A store whose earlier write or read failed is replaced first, keeping its values, so this
    // attempt can succeed.
    if (settings_->status() != QSettings::NoError) {
        reopenKeepingValues();
    }
    settings_->sync();
    if (settings_->status() == QSettings::NoError) {
        // Our own write is no outside change: the next read need not parse the file again.
        noteFileState(settings_->fileName());
        return true;
    }
    reportUnreadable();
    Log::error(kWriteFailed.arg(settings_->fileName()));
    return false;
}

void UserDefaults::reopenKeepingValues() {
    // QSettings keeps its first error for good, so a failed write or read would make every later
    // synchronize() fail. A fresh one reports on the next attempt only; changes that were not
    // written stay pending in it.
    QVariantMap pending;
    // `value()` includes changes not yet written, so nothing pending is lost.
    for (const QString& escaped : settings_->allKeys()) {
        pending.insert(escaped, settings_->value(escaped));
    }
    const QString path = settings_->fileName();
    settings_.reset();
    openSettings(path);
    // The fresh store has read the disk; keys not kept in `pending` are removed.
    for (const QString& escaped : settings_->allKeys()) {
        if (!pending.contains(escaped)) {
            settings_->remove(escaped);
        }
    }
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        // Only differing values are set, so the fresh store's pending changes are exactly what the
        // old one had not written.
        if (!settings_->contains(it.key()) || settings_->value(it.key()) != it.value()) {
            settings_->setValue(it.key(), it.value());
        }
    }
}

// Taken before QSettings looks at the file: a change made while it reads shows at the next check.
// A rename over the file changes the inode even when time and size happen to match.
void UserDefaults::noteFileState(const QString& filePath) const {
    struct stat info {};
    if (::stat(QFile::encodeName(filePath).constData(), &info) != 0) {
        // A file that cannot be stat'ed gives the empty state; when it appears later, the state
        // differs and triggers a reread.
        seenFile_ = FileState{};
        return;
    }
    seenFile_ =
        FileState{static_cast<quint64>(info.st_ino), static_cast<qint64>(info.st_size),
                  static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

void UserDefaults::reportUnreadable() const {
    const QFileInfo info(settings_->fileName());
    // Only an access error on a file that exists is reported, and only once per opened QSettings.
    // A missing file is not reported.
    if (settings_->status() == QSettings::AccessError && !reportedUnreadable_ && info.exists() &&
        (info.isDir() || !info.isReadable())) {
        reportedUnreadable_ = true;
        Log::error(kUnreadableFile.arg(settings_->fileName()));
    }
}

// A stat call on every access; the file is parsed again only when inode, size or modification time
// has changed.
void UserDefaults::refreshIfChangedOnDisk() const {
    const FileState seen = seenFile_;
    noteFileState(settings_->fileName());
    if (seenFile_ == seen) {
        return;
    }
    // `sync()` makes QSettings reread the file, merging its own pending changes.
    settings_->sync();
    reportUnreadable();
}

void registerApplicationDefaults(UserDefaults& defaults) {
    // The integers are given as qint64, the type they read back as.
    defaults.registerDefaults({
        {SettingsKeys::MAX_ALLOWED_PRINTS, QVariant(qint64(0))},
        {SettingsKeys::NSApplicationCrashOnExceptions, QVariant(true)},
        {SettingsKeys::DOWNLOAD_TIMEOUT_SECONDS,
         QVariant(qint64(SettingsKeys::kDefaultDownloadTimeoutSeconds))},
    });
}
