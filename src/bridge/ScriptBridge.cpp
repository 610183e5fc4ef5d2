/*
 * Carries messages from the page to the host. postMessage() unwraps the one-element JSON array and
 * passes the body to dispatch(). dispatch() matches the channel name against the fixed constants,
 * then logs the body, hands a string body to an action, or runs an action that takes no arguments.
 * textOf() turns any body into capped text for the log lines. The same constants feed
 * channelNames() and dispatch(), so the names registered with the page and the names matched here
 * stay in step.
 */
#include "bridge/ScriptBridge.h"

#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {

// These names are registered with the page through channelNames() and compared in dispatch(), so
// changing one here changes both sides together.
const QString kLogger = QStringLiteral("logger");
const QString kPrintImage = QStringLiteral("printImage");
const QString kAddImage = QStringLiteral("addImage");
const QString kIsFullScreen = QStringLiteral("isFullScreen");
const QString kEnterFullscreen = QStringLiteral("enterFullscreen");
const QString kExitFullscreen = QStringLiteral("exitFullscreen");

// Hands a string body to `action`; any other body is logged and dropped.
void withTextBody(const QString& channel, const QJsonValue& body,
                  const std::function<void(const QString&)>& action) {
    // A number, object, array or null on printImage or addImage is refused rather than converted,
    // so those actions only ever receive strings.
    if (!body.isString()) {
        Log::warning(QString::fromLatin1(ScriptBridge::kNotATextBodyLine)
                         .arg(channel, ScriptBridge::textOf(body)));
        return;
    }
    if (action) {
        action(body.toString());
    }
}

void run(const std::function<void()>& action) {
    if (action) {
        action();
    }
}

} // namespace

ScriptBridge::ScriptBridge(Actions actions, QObject* parent)
    : QObject(parent), actions_(std::move(actions)) {}

const QStringList& ScriptBridge::channelNames() {
    static const QStringList names = {kLogger,       kPrintImage,      kAddImage,
                                      kIsFullScreen, kEnterFullscreen, kExitFullscreen};
    return names;
}

void ScriptBridge::dispatch(const QString& channel, const QJsonValue& body) {
    if (channel.isEmpty()) {
        Log::error(QString::fromLatin1(kInvalidMessageNameLine).arg(channel, textOf(body)));
        return;
    }
    if (channel == kLogger) {
        // The logger channel takes a body of any type, so an object is logged as compact JSON and
        // a number in its shortest form.
        Log::info(QString::fromLatin1(kConsoleLogLine).arg(textOf(body)));
    } else if (channel == kPrintImage) {
        withTextBody(channel, body, actions_.printImage);
    } else if (channel == kAddImage) {
        withTextBody(channel, body, actions_.addImage);
    } else if (channel == kIsFullScreen) {
        // Asked by the page; it gets no answer.
    } else if (channel == kEnterFullscreen) {
        run(actions_.enterFullscreen);
    } else if (channel == kExitFullscreen) {
        run(actions_.exitFullscreen);
    }
}

namespace {

QString fullTextOf(const QJsonValue& body) {
    switch (body.type()) {
    case QJsonValue::String:
        return body.toString();
    case QJsonValue::Double:
        // The shortest form keeps the fewest digits that read back to the same value, so 3 prints
        // as "3" and 0.1 as "0.1".
        return QString::number(body.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return body.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact));
    // Null and Undefined leave the switch and get "(null)" below; postMessage() produces a Null
    // body whenever its text was not a one-element array.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("(null)");
}

} // namespace

QString ScriptBridge::textOf(const QJsonValue& body) {
    const QString text = fullTextOf(body);
    // Length is counted in UTF-16 code units, so a 5000-unit text becomes its first 4096 units
    // plus "…", 4097 units in all.
    return text.size() > kMaxLoggedCharacters
               ? text.left(kMaxLoggedCharacters) + QString(QChar(0x2026))
               : text;
}

void ScriptBridge::postMessage(const QString& channel, const QString& bodyJson) {
    const QJsonDocument document = QJsonDocument::fromJson(bodyJson.toUtf8());
    QJsonValue body;
    // "[\"abc\"]" gives the string abc and "[null]" a null body, while "[1,2]", "{}" or unparsable
    // text leave `body` default-constructed, which is Null.
    if (document.isArray() && document.array().size() == 1) {
        body = document.array().first();
    }
    dispatch(channel, body);
}
