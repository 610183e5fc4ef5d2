#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// The application's end of the front end's script-message channels. The page posts on a named
// channel with one JSON-able body; the web view host hands every message to dispatch(), which
// logs console lines and turns the other channels into the host's actions.
//
// The class knows nothing of the web engine: the page side reaches postMessage() through the web
// channel, and a test (or a fuzzer) may call dispatch() directly. Everything runs on the thread
// the object lives on (the main thread).
class ScriptBridge : public QObject {
    Q_OBJECT
public:
    // What each channel does; an action left empty ignores its channel.
    struct Actions {
        std::function<void(const QString& mediaID)> printImage;
        std::function<void(const QString& mediaJson)> addImage;
        std::function<void()> enterFullscreen;
        std::function<void()> exitFullscreen;
    };

    static constexpr const char* kConsoleLogLine = "console.log - %1";
    static constexpr const char* kInvalidMessageNameLine =
        "Invalid MessageName received %1 with body as %2....";
    static constexpr const char* kNotATextBodyLine =
        "ScriptBridge - %1 expects a string body, dropped %2";

    explicit ScriptBridge(Actions actions, QObject* parent = nullptr);

    // The channels, in the order they are registered with the page.
    static const QStringList& channelNames();

    // One message from the page. A message without a name is logged and dropped; a name that is
    // not a channel (letter case counts) is dropped silently.
    void dispatch(const QString& channel, const QJsonValue& body);

    // The body's text as the log shows it: a string as it is, a number in its shortest form,
    // true/false, "(null)" for none, objects and arrays as compact JSON; cut to
    // kMaxLoggedCharacters (with "…" at the end) so a page cannot flood the log.
    static constexpr qsizetype kMaxLoggedCharacters = 4096;
    static QString textOf(const QJsonValue& body);

    // The page side's entry point (called over the web channel): `bodyJson` is the body wrapped
    // in a one-element JSON array, which keeps scalars and null intact on the way. Text that is
    // not such an array arrives as a null body.
    Q_INVOKABLE void postMessage(const QString& channel, const QString& bodyJson);

private:
    Actions actions_;
};
