#include "cli/SettingsCommand.h"

#include "platform/SettingsCodec.h"
#include "platform/UserDefaults.h"
#include "utils/ApplicationDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <optional>

// Values are shown as JSON: strings, numbers and booleans as themselves, arrays and dictionaries
// as JSON arrays and objects, data as {"data":"<base64>"}. `list` prints one object holding every
// stored key and, under "defaults", the registered defaults; `get` prints one value on one line.
// `set` and `delete` write the file at once and print nothing.

namespace {

const QString kUsage = QStringLiteral("usage: quillary-cli settings list | get KEY | set KEY VALUE "
                                      "[--type string|int|double|bool|json|data] | delete KEY");

enum Status { Done = 0, Absent = 1, BadInput = 2 };

int fail(QTextStream& err, const QString& message, int status) {
    err << message << Qt::endl;
    return status;
}

QJsonObject toJsonObject(const QVariantMap& map) {
    return SettingsCodec::toJson(map).toObject();
}

// One value as compact JSON text; QJsonDocument only writes objects and arrays, so the value is
// written inside an array that is then taken off.
QString jsonText(const QJsonValue& value) {
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

std::optional<QVariant> parseBool(const QString& text) {
    const QString word = text.trimmed().toLower();
    if (word == u"true" || word == u"yes" || word == u"1") {
        return QVariant(true);
    }
    if (word == u"false" || word == u"no" || word == u"0") {
        return QVariant(false);
    }
    return std::nullopt;
}

// The value `text` stands for as `type`; nothing when it does not parse.
std::optional<QVariant> parseValue(const QString& text, const QString& type) {
    bool ok = false;
    if (type == u"string") {
        return QVariant(text);
    }
    if (type == u"int") {
        const qint64 value = text.trimmed().toLongLong(&ok);
        return ok ? std::optional<QVariant>(value) : std::nullopt;
    }
    if (type == u"double") {
        const double value = text.trimmed().toDouble(&ok);
        return ok && std::isfinite(value) ? std::optional<QVariant>(value) : std::nullopt;
    }
    if (type == u"bool") {
        return parseBool(text);
    }
    if (type == u"json") {
        // Any JSON value but null (which would mean "no value": use delete). A number's literal
        // decides its type, as in the settings file: 3 is an integer; 3.0, 1e3 and -0.5 are
        // doubles.
        return SettingsCodec::decodeJson(text.toUtf8());
    }
    const auto data = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    return data ? std::optional<QVariant>(*data) : std::nullopt;
}

int list(UserDefaults& defaults, QTextStream& out) {
    QJsonObject object = toJsonObject(defaults.storedValues());
    object.insert("defaults", toJsonObject(defaults.registeredDefaults()));
    out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
    return Done;
}

int get(UserDefaults& defaults, const QString& key, QTextStream& out, QTextStream& err) {
    const QVariant value = defaults.objectForKey(key);
    if (!value.isValid()) {
        return fail(err, QStringLiteral("settings: %1 is not set").arg(key), Absent);
    }
    out << jsonText(SettingsCodec::toJson(value)) << Qt::endl;
    return Done;
}

int synchronized(UserDefaults& defaults, QTextStream& err) {
    if (!defaults.synchronize()) {
        return fail(err, QStringLiteral("settings: can't write %1").arg(defaults.filePath()),
                    Absent);
    }
    return Done;
}

int set(UserDefaults& defaults, QStringList args, QTextStream& err) {
    QString type = QStringLiteral("string");
    const qsizetype option = args.indexOf(QStringLiteral("--type"));
    if (option >= 0 && option + 1 < args.size()) {
        type = args[option + 1];
        args.remove(option, 2);
    }
    if (args.size() != 2 || args.contains(QStringLiteral("--type"))) {
        return fail(err, kUsage, BadInput);
    }
    static const QStringList types = {"string", "int", "double", "bool", "json", "data"};
    if (!types.contains(type)) {
        return fail(err,
                    QStringLiteral("settings: unknown type %1 (string, int, double, bool, json "
                                   "or data)")
                        .arg(type),
                    BadInput);
    }
    const QString& key = args[0];
    if (key.isEmpty()) {
        return fail(err, QStringLiteral("settings: the key is empty"), BadInput);
    }
    const std::optional<QVariant> value = parseValue(args[1], type);
    if (!value) {
        return fail(err,
                    QStringLiteral("settings: %1 is not a valid %2 value for %3")
                        .arg(jsonText(args[1]), type, key),
                    BadInput);
    }
    defaults.setObject(*value, key);
    // The store refuses what it cannot keep (nesting too deep, say) and leaves the old value.
    if (defaults.objectForKey(key) != *value) {
        return fail(err, QStringLiteral("settings: the value for %1 can't be stored").arg(key),
                    BadInput);
    }
    return synchronized(defaults, err);
}

} // namespace

int runSettingsCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.isEmpty()) {
        return fail(err, kUsage, BadInput);
    }
    UserDefaults& defaults = UserDefaults::standard();
    registerApplicationDefaults(defaults);
    const QString& command = args[0];
    const QStringList rest = args.mid(1);
    if (command == u"list" && rest.isEmpty()) {
        return list(defaults, out);
    }
    if (command == u"get" && rest.size() == 1) {
        return get(defaults, rest[0], out, err);
    }
    if (command == u"set") {
        return set(defaults, rest, err);
    }
    if (command == u"delete" && rest.size() == 1) {
        defaults.removeObjectForKey(rest[0]);
        return synchronized(defaults, err);
    }
    return fail(err, kUsage, BadInput);
}
