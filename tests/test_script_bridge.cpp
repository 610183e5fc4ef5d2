/*
 * Tests ScriptBridge, which takes messages a page posts under a channel name and passes their JSON
 * body to one of its Actions callbacks or to the log. The fixture fills Actions with lambdas that
 * append "<action>:<argument>" to calls, while LogCapture collects log lines as "level: text", so
 * each test compares both. Bodies are turned into text by textOf, which the log lines and the
 * dropped-body warnings use. postMessage takes the page's raw wire text, expects a JSON array with
 * one element and dispatches that element, so the tests check dispatch and unwrapping separately.
 */
#include "bridge/ScriptBridge.h"
#include "support/LogCapture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Records what each action received, as "<action>:<argument>".
class BridgeTest : public ::testing::Test {
protected:
    // Builds a fresh set per bridge; the lambdas capture this, so a bridge using them must not
    // outlive the fixture.
    ScriptBridge::Actions recordingActions() {
        ScriptBridge::Actions actions;
        actions.printImage = [this](const QString& id) { calls.append("printImage:" + id); };
        actions.addImage = [this](const QString& json) { calls.append("addImage:" + json); };
        actions.enterFullscreen = [this] { calls.append("enterFullscreen"); };
        actions.exitFullscreen = [this] { calls.append("exitFullscreen"); };
        return actions;
    }

    LogCapture log;
    QStringList calls;
};

TEST_F(BridgeTest, TheChannelsAreTheSixNamesInRegistrationOrder) {
    EXPECT_EQ(ScriptBridge::channelNames(),
              (QStringList{"logger", "printImage", "addImage", "isFullScreen", "enterFullscreen",
                           "exitFullscreen"}));
}

// logger logs any body kind through textOf; printImage and addImage call their action for a string
// body and otherwise log a warning naming the channel and the body's text; isFullScreen shows
// neither a call nor a line; the fullscreen channels call their action once for each of the six
// bodies.
TEST_F(BridgeTest, EveryChannelWithEveryBodyKind) {
    const QJsonObject record{{"id", "p1"}, {"user", QJsonObject{{"username", "anna"}}}};
    const QList<QJsonValue> bodies = {QJsonValue("p1"),
                                      QJsonValue(7),
                                      QJsonValue(true),
                                      QJsonValue(record),
                                      QJsonValue(QJsonArray{1, "a"}),
                                      QJsonValue()};
    struct Case {
        QString channel;
        // What each body above leads to: an action call or a log line.
        QStringList calls;
        QStringList lines;
    };
    // %1 is the channel and %2 the body's text form.
    const QString dropped = "warning: ScriptBridge - %1 expects a string body, dropped %2";
    const Case cases[] = {
        {"logger",
         {},
         {"info: console.log - p1", "info: console.log - 7", "info: console.log - true",
          R"(info: console.log - {"id":"p1","user":{"username":"anna"}})",
          R"(info: console.log - [1,"a"])", "info: console.log - (null)"}},
        {"printImage",
         {"printImage:p1"},
         {dropped.arg("printImage", "7"), dropped.arg("printImage", "true"),
          dropped.arg("printImage", R"({"id":"p1","user":{"username":"anna"}})"),
          dropped.arg("printImage", R"([1,"a"])"), dropped.arg("printImage", "(null)")}},
        {"addImage",
         {"addImage:p1"},
         {dropped.arg("addImage", "7"), dropped.arg("addImage", "true"),
          dropped.arg("addImage", R"({"id":"p1","user":{"username":"anna"}})"),
          dropped.arg("addImage", R"([1,"a"])"), dropped.arg("addImage", "(null)")}},
        // The body does not matter to these.
        {"isFullScreen", {}, {}},
        {"enterFullscreen", QStringList(6, "enterFullscreen"), {}},
        {"exitFullscreen", QStringList(6, "exitFullscreen"), {}},
    };
    // A new bridge and cleared records per channel keep each channel's calls and lines apart.
    for (const Case& item : cases) {
        calls.clear();
        log.clear();
        ScriptBridge bridge(recordingActions());
        for (const QJsonValue& body : bodies) {
            bridge.dispatch(item.channel, body);
        }
        EXPECT_EQ(calls, item.calls) << item.channel.toStdString();
        EXPECT_EQ(log.lines(), item.lines) << item.channel.toStdString();
    }
}

// An empty name logs an error with the body's text, compared literally with its double blank and
// four dots. Other names are matched exactly and with case, so near misses such as "Logger" or
// "logger " are dropped with neither a call nor a line.
TEST_F(BridgeTest, AMessageWithoutANameIsAnErrorAndOtherNamesAreDroppedSilently) {
    ScriptBridge bridge(recordingActions());
    bridge.dispatch("", QJsonValue("p1"));
    bridge.dispatch("", QJsonValue(QJsonObject{{"a", 1}}));
    EXPECT_EQ(log.lines(),
              (QStringList{"error: Invalid MessageName received  with body as p1....",
                           R"(error: Invalid MessageName received  with body as {"a":1}....)"}));

    log.clear();
    for (const char* name : {"Logger", "printimage", "ADDIMAGE", "enterFullScreen",
                             "exitfullscreen", "isfullscreen", "logger ", "unknown"}) {
        bridge.dispatch(name, QJsonValue("p1"));
    }
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

// Actions{} leaves each callback empty; those channels then do nothing and log nothing, while
// logger still logs because it needs no action.
TEST_F(BridgeTest, EmptyActionsIgnoreTheirChannels) {
    ScriptBridge bridge(ScriptBridge::Actions{});
    for (const QString& name : ScriptBridge::channelNames()) {
        bridge.dispatch(name, QJsonValue("p1"));
    }
    EXPECT_EQ(log.lines(), QStringList{"info: console.log - p1"});
}

// Strings come back as they are, numbers in short form with an exponent for large ones (1e21 gives
// "1e+21"), null and undefined as "(null)", and arrays and objects as compact JSON.
TEST_F(BridgeTest, TheTextFormOfABody) {
    const std::pair<QJsonValue, QString> cases[] = {
        {QJsonValue("plain text"), "plain text"},
        {QJsonValue(""), ""},
        {QJsonValue(42), "42"},
        {QJsonValue(-2.5), "-2.5"},
        {QJsonValue(0.1), "0.1"},
        {QJsonValue(1e21), "1e+21"},
        {QJsonValue(false), "false"},
        {QJsonValue(), "(null)"},
        {QJsonValue(QJsonValue::Undefined), "(null)"},
        {QJsonValue(QJsonArray{}), "[]"},
        {QJsonValue(QJsonObject{{"b", QJsonArray{1, QJsonValue()}}}), R"({"b":[1,null]})"},
    };
    for (const auto& [body, text] : cases) {
        EXPECT_EQ(ScriptBridge::textOf(body), text) << text.toStdString();
    }
}

// Only a JSON array of exactly one element is unwrapped; a bare string, two elements, an empty
// array, invalid or empty text all become a null body, logged as "(null)". The last two posts show
// that unwrapped bodies reach the actions too and that an empty name reaches none.
TEST_F(BridgeTest, ThePageSidesWrappedBodiesAreUnwrappedAndAnythingElseIsNull) {
    ScriptBridge bridge(recordingActions());
    const std::pair<QString, QString> cases[] = {
        {R"(["p1"])", "p1"},   {R"([{"id":"x"}])", R"({"id":"x"})"},
        {"[3]", "3"},          {"[null]", "(null)"},
        {R"("p1")", "(null)"}, {R"(["a","b"])", "(null)"},
        {"[]", "(null)"},      {"not json", "(null)"},
        {"", "(null)"},        {"[\"unterminated", "(null)"},
    };
    for (const auto& [wire, text] : cases) {
        log.clear();
        bridge.postMessage("logger", wire);
        EXPECT_EQ(log.lines(), QStringList{"info: console.log - " + text}) << wire.toStdString();
    }
    bridge.postMessage("printImage", R"(["p9"])");
    bridge.postMessage("", R"(["p9"])");
    EXPECT_EQ(calls, QStringList{"printImage:p9"});
}

} // namespace

namespace {

// A page may post any amount of text; the log keeps a readable piece of it.
TEST(ScriptBridgeLog, HugeBodiesAreCutInTheLog) {
    // Text longer than kMaxLoggedCharacters is cut to that many characters and QChar(0x2026) is
    // appended, one character more; short text comes back unchanged.
    const QString huge(100000, QLatin1Char('x'));
    const QString logged = ScriptBridge::textOf(QJsonValue(huge));
    EXPECT_EQ(logged.size(), ScriptBridge::kMaxLoggedCharacters + 1);
    EXPECT_TRUE(logged.startsWith(huge.left(ScriptBridge::kMaxLoggedCharacters)));
    EXPECT_EQ(logged.back(), QChar(0x2026));
    const QString small = QStringLiteral("hello");
    EXPECT_EQ(ScriptBridge::textOf(QJsonValue(small)), small);
}

} // namespace
