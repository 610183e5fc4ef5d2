/*
 * Turns settings keys and values into the text a settings file holds, and back again. Keys are
 * percent-escaped. Values become one-line JSON, in which byte arrays and non-finite doubles are
 * one-member objects tagged with an "@" name, and map keys that start with "@" get an extra "@".
 * ValueReader parses that JSON strictly: in the file form it turns tags back into values, while in
 * the plain form it keeps them as ordinary maps. normalized chains encodeValue and decodeValue,
 * and toJson maps the types the reader produces onto QJsonValue.
 */
#include "platform/SettingsCodec.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QStringDecoder>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <cmath>
#include <limits>

namespace {

// These objects stand for a byte array in base64 and for a non-finite double; the writer emits
// them and untagged reads them back.
const QString kDataTag = QStringLiteral("@data");
const QString kDoubleTag = QStringLiteral("@double");

// Each character listed is below 0x80, so escapeKey always needs exactly two hex digits.
bool mustEscapeInKey(QChar c) {
    const char16_t u = c.unicode();
    return u <= 0x20 || u == 0x7f || u == u'%' || u == u'/' || u == u'\\' || u == u'=' || u == u'#';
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
            escaped += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        } else {
            escaped += c;
        }
    }
    out += '"' + escaped.toUtf8() + '"';
}

// NaN and infinity have no JSON spelling, so they go out as a tagged object that untagged reads
// back.
void appendDouble(QByteArray& out, double value) {
    if (std::isnan(value)) {
        out += "{\"@double\":\"nan\"}";
    } else if (std::isinf(value)) {
        out += value > 0 ? "{\"@double\":\"inf\"}" : "{\"@double\":\"-inf\"}";
    } else {
        QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
        // A literal with no '.' or 'e' would read back as an integer. So 3.0, which prints as "3",
        // is written "3.0" and stays a double after a round trip.
        if (!text.contains('.') && !text.contains('e')) {
            text += ".0";
        }
        out += text;
    }
}

// Declared ahead because lists and maps call back into it for their members.
bool appendValue(QByteArray& out, const QVariant& value, bool nested);

bool appendList(QByteArray& out, const QVariantList& list) {
    out += '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        // On failure, out keeps the text written so far; encodeValue discards it.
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
        // A user key "@data" is written "@@data" and can't be taken for a tag; untagged strips the
        // extra "@" again.
        appendJsonString(out, it.key().startsWith(u'@') ? u'@' + it.key() : it.key());
        out += ':';
        if (!appendValue(out, it.value(), true)) {
            return false;
        }
    }
    out += '}';
    return true;
}

// nested is false only at the top, where a null is refused so a stored setting always has a value;
// inside a list or map a null is written as null.
bool appendValue(QByteArray& out, const QVariant& value, bool nested) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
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
        // All of these fit in qint64, so toLongLong is exact.
        out += QByteArray::number(value.toLongLong());
        return true;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Example: 18446744073709551615 is above the qint64 maximum, so it is written as a double
        // and reads back as a double, not an integer.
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
        // Base64 needs no JSON escaping, so it goes into the tag as it is.
        out += "{\"@data\":\"" + value.toByteArray().toBase64() + "\"}";
        return true;
    // A string list is written as a plain array and reads back as a QVariantList.
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return appendList(out, value.toList());
    case QMetaType::QVariantMap:
        return appendMap(out, value.toMap());
    case QMetaType::QVariantHash:
        return appendMap(out, value.toHash());
    // Any other type is stored as its string conversion and reads back as a string; a type with no
    // conversion makes the whole encode fail.
    default: {
        QVariant text = value;
        if (!text.convert(QMetaType::fromType<QString>())) {
            return false;
        }
        appendJsonString(out, text.toString());
        return true;
    }
    }
}

// Values: JSON text -> QVariant. A strict JSON reader of our own: QJsonDocument turns 3.0 and 1e3
// into integers, but here the literal decides (integer literals that fit in qint64 are integers,
// all other numbers doubles).
class ValueReader {
public:
    // The file's form reads tagged objects as the values they stand for; plain JSON has no tags.
    enum class Form { File, PlainJson };

    // text_ is held by reference, so the byte array must outlive the reader; decodeValue and
    // decodeJson use the reader within one expression.
    ValueReader(const QByteArray& text, Form form) : text_(text), form_(form) {}

    // A top-level null is refused, matching encodeValue, and anything but whitespace after the
    // value fails the whole read, e.g. "1 2".
    std::optional<QVariant> read() {
        skipSpace();
        if (peek() == 'n') {
            return std::nullopt;
        }
        std::optional<QVariant> value = readValue(0);
        skipSpace();
        if (!value || pos_ != text_.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    // Bounds the recursion, so deeply nested input fails instead of overrunning the stack.
    static constexpr int kMaxDepth = 64;

    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    void skipSpace() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\r' || text_[pos_] == '\n')) {
            ++pos_;
        }
    }

    // Compares the next bytes exactly; near the end, mid returns fewer bytes, and the comparison
    // fails.
    bool consume(const char* word) {
        const qsizetype length = qstrlen(word);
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

    // Follows the JSON number grammar: "-", "1." and "1e" fail, and a leading "0" takes no more
    // digits, so "01" stops after the 0 and fails at the caller on the 1.
    std::optional<QVariant> readNumber() {
        const qsizetype start = pos_;
        qsizetype i = pos_;
        if (i < text_.size() && text_[i] == '-') {
            ++i;
        }
        if (!digitAt(i)) {
            return std::nullopt;
        }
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
        // Example: "42" gives qint64 42, while "42.0" and "4e1" give doubles;
        // "9223372036854775808" overflows toLongLong and falls through to a double.
        if (integer) {
            const qint64 value = literal.toLongLong(&ok);
            if (ok) {
                return QVariant(value);
            }
        }
        const double value = literal.toDouble(&ok);
        return ok ? std::optional<QVariant>(value) : std::nullopt;
    }

    // Accepts hex digits in either case, and moves pos_ only when all four are valid.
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
        pos_ += 4;
        return code;
    }

    std::optional<QString> readString() {
        ++pos_;
        QByteArray utf8;
        QString result;
        auto flush = [&]() -> bool {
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
            // Raw control bytes are refused, as strict JSON requires; they must be escaped.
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
        // The text ended before a closing quote.
        return std::nullopt;
    }

    // After each item the next non-space byte must be ',' or ']'. A trailing comma, as in "[1,]",
    // fails because readValue finds ']' where a value should be.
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
        // keys records every key, duplicates included, while map keeps only the last value for
        // each key; untagged compares the two counts to find duplicates. In the plain form, the
        // last value for a duplicate key wins.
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
        return form_ == Form::File ? untagged(map, keys.size()) : QVariant(map);
    }

    // A tagged object becomes the value it stands for; in a plain dictionary "@@key" is "@key".
    static std::optional<QVariant> untagged(const QVariantMap& object, qsizetype members) {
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
            if (text == QStringLiteral("nan")) {
                return QVariant(std::numeric_limits<double>::quiet_NaN());
            }
            if (text == QStringLiteral("inf")) {
                return QVariant(std::numeric_limits<double>::infinity());
            }
            if (text == QStringLiteral("-inf")) {
                return QVariant(-std::numeric_limits<double>::infinity());
            }
            // Only "nan", "inf" and "-inf" are accepted; any other text, or a non-string, fails.
            return std::nullopt;
        }
        // Duplicate keys are refused: {"a":1,"a":2} has two members but a map of one.
        if (members != object.size()) {
            return std::nullopt;
        }
        QVariantMap map;
        for (auto it = object.cbegin(); it != object.cend(); ++it) {
            QString key = it.key();
            // A key with one "@" that is not a known tag is refused; "@@x" becomes "@x".
            if (key.startsWith(u'@')) {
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
    const Form form_;
    qsizetype pos_ = 0;
};

} // namespace

namespace SettingsCodec {

// Example: "a/b" becomes "a%2Fb". '%' is itself escaped, as "%25", so unescaping can't mistake a
// literal percent sign for an escape.
QString escapeKey(const QString& key) {
    QString result;
    result.reserve(key.size());
    for (const QChar c : key) {
        if (mustEscapeInKey(c)) {
            // The hex digits are upper case, e.g. a space becomes "%20" and '=' becomes "%3D".
            result += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        } else {
            result += c;
        }
    }
    return result;
}

// Lenient: a '%' that is not followed by two hex characters stays as it is.
QString unescapeKey(const QString& escaped) {
    QString result;
    result.reserve(escaped.size());
    for (qsizetype i = 0; i < escaped.size(); ++i) {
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

// Accepts only the exact form escapeKey writes. Example: "a%3db" unescapes to "a=b", which escapes
// back to "a%3Db", so it is refused; a raw "a=b" is refused the same way, and so is an empty key.
std::optional<QString> keyFromFile(const QString& escaped) {
    const QString key = unescapeKey(escaped);
    if (key.isEmpty() || escapeKey(key) != escaped) {
        return std::nullopt;
    }
    return key;
}

std::optional<QByteArray> encodeValue(const QVariant& value) {
    QByteArray out;
    if (!appendValue(out, value, false)) {
        return std::nullopt;
    }
    return out;
}

std::optional<QVariant> decodeValue(const QByteArray& text) {
    return ValueReader(text, ValueReader::Form::File).read();
}

// Gives the value as it would come back from a file: an int becomes qint64, a float becomes
// double, a string list becomes QVariantList, a hash becomes QVariantMap and other types become
// strings. It fails on whatever encodeValue refuses.
std::optional<QVariant> normalized(const QVariant& value) {
    const std::optional<QByteArray> text = encodeValue(value);
    if (!text) {
        return std::nullopt;
    }
    return decodeValue(*text);
}

// In this form an object such as {"@data":"QQ=="} stays an ordinary map.
std::optional<QVariant> decodeJson(const QByteArray& text) {
    return ValueReader(text, ValueReader::Form::PlainJson).read();
}

// Covers the types the reader produces, plus byte arrays, which become {"data": base64} without
// the "@"; any other type, a null included, becomes a JSON null.
QJsonValue toJson(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        // JSON has no spelling for NaN or infinity.
        return std::isfinite(value.toDouble()) ? QJsonValue(value.toDouble()) : QJsonValue();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return QJsonObject{{"data", QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& item : value.toList()) {
            array.append(toJson(item));
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            object.insert(it.key(), toJson(it.value()));
        }
        return object;
    }
    default:
        return QJsonValue();
    }
}

} // namespace SettingsCodec
