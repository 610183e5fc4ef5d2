// The bundled front end, loaded in a real web engine with a stand-in for the application's
// message channels that records every message the page posts.

#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The bundled page's folder, built from a source-resources path given at build time.
const QString kPageFolder = QStringLiteral(QUILLARY_SOURCE_RESOURCES "/frontend/api/3.4");

// The application's channels, each recording what the page posts on it.
const QString kChannelStub = QStringLiteral(R"JS(
window.__posted = [];
window.webkit = { messageHandlers: {} };
["logger", "printImage", "addImage", "isFullScreen", "enterFullscreen", "exitFullscreen"]
  .forEach(function (name) {
    window.webkit.messageHandlers[name] = {
      postMessage: function (body) { window.__posted.push({ channel: name, body: body }); }
    };
  });
)JS");

// Returns a null document when the file cannot be opened or does not parse. Indexing it then
// yields empty values, so callers get an empty posts array.
QJsonDocument readJsonFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll());
}

// The posts of the bundled feed.json in file order, or an empty array when it is missing or
// malformed.
QJsonArray feedPosts() {
    return readJsonFile(kPageFolder + "/feed.json")["posts"].toArray();
}

// Builds the same assignment form that FeedScriptHoldsTheSameFeedAsFeedJson parses back: prefix,
// JSON text, semicolon.
QByteArray feedScript(const QJsonObject& feed) {
    return "window.QUILLARY_FEED = " + QJsonDocument(feed).toJson() + ";\n";
}

// Copies the page with its scripts, styles and pictures into `target`.
bool copyPage(const QString& target) {
    const QDir source(kPageFolder);
    // Relative paths keep the subfolders, and each destination folder is created before its copy.
    // QFile::copy does not overwrite, so target must start empty.
    QDirIterator it(kPageFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = target + '/' + source.relativeFilePath(from);
        if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(from, to)) {
            return false;
        }
    }
    return true;
}

// Collects only error-level console messages, as "source:line: message", so tests can require an
// error-free run.
class RecordingPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    QStringList errors;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override {
        if (level == ErrorMessageLevel) {
            errors << QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(message);
        }
    }
};

// One page in its own off-the-record profile, so nothing is stored on disk.
class Frontend {
public:
    // The script is injected at DocumentCreation in the main world, so window.webkit exists before
    // any page script runs. With withChannels false it is left out, and the page runs with no
    // application channels.
    explicit Frontend(bool withChannels = true)
        : page_(std::make_unique<RecordingPage>(&profile_)) {
        if (withChannels) {
            QWebEngineScript stub;
            stub.setName(QStringLiteral("channel-stub"));
            stub.setInjectionPoint(QWebEngineScript::DocumentCreation);
            stub.setWorldId(QWebEngineScript::MainWorld);
            stub.setSourceCode(kChannelStub);
            page_->scripts().insert(stub);
        }
    }

    // Releases the page while the profile it was created with still exists.
    ~Frontend() { page_.reset(); }

    // Runs a local event loop until loadFinished or a 30 s timer. On a timeout ok stays false.
    bool load(const QString& folder = kPageFolder) {
        bool ok = false;
        QEventLoop loop;
        QObject::connect(page_.get(), &QWebEnginePage::loadFinished, &loop, [&](bool finished) {
            ok = finished;
            loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        page_->load(QUrl::fromLocalFile(folder + "/index.html"));
        loop.exec();
        return ok;
    }

    // The value of a script expression; JSON text keeps its type intact on the way out.
    QJsonValue evaluate(const QString& expression) {
        QVariant result;
        bool done = false;
        QEventLoop loop;
        // Wrapping the expression in a one-element array lets any value, including a bare string
        // or number, pass through JSON text. An undefined result becomes null.
        page_->runJavaScript(QStringLiteral("JSON.stringify([(%1)])").arg(expression),
                             [&](const QVariant& value) {
                                 result = value;
                                 done = true;
                                 loop.quit();
                             });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        // The callback may already have run; only then is waiting skipped. If nothing arrives
        // within 10 s, the empty result parses to no array and at(0) gives an undefined value.
        if (!done) {
            loop.exec();
        }
        return QJsonDocument::fromJson(result.toString().toUtf8()).array().at(0);
    }

    // Waits until the expression is true; false when it does not become true within 20 s.
    bool waitFor(const QString& expression) {
        // 400 rounds with a 50 ms pause each bound the wait to about 20 s plus the evaluation
        // time.
        for (int i = 0; i < 400; ++i) {
            if (evaluate(expression).toBool()) {
                return true;
            }
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return false;
    }

    // The bodies the page posted on one channel, in order.
    QJsonArray posted(const QString& channel) {
        // Filtering and mapping happen inside the page, so the bodies come back in posting order.
        return evaluate(QStringLiteral("window.__posted.filter(function (m) { return m.channel === "
                                       "'%1'; }).map(function (m) { return m.body; })")
                            .arg(channel))
            .toArray();
    }

    // Counts only addImage posts, one per feed entry shown.
    bool waitForPosts(int count) {
        return waitFor(QStringLiteral("window.__posted.filter(function (m) { return m.channel === "
                                      "'addImage'; }).length >= %1")
                           .arg(count));
    }

    QStringList errors() const { return page_->errors; }

private:
    QWebEngineProfile profile_;
    std::unique_ptr<RecordingPage> page_;
};

QStringList recordIds(const QJsonArray& bodies) {
    QStringList ids;
    for (const QJsonValue& body : bodies) {
        // Each body is JSON text; a missing or non-string id gives an empty string.
        ids << QJsonDocument::fromJson(body.toString().toUtf8())["id"].toString();
    }
    return ids;
}

TEST(Frontend, FeedScriptHoldsTheSameFeedAsFeedJson) {
    QFile script(kPageFolder + "/feed.js");
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    QByteArray text = script.readAll();
    const QByteArray prefix = "window.QUILLARY_FEED = ";
    const qsizetype start = text.indexOf(prefix);
    ASSERT_GE(start, 0);
    // Everything before the prefix is dropped, and then the trailing semicolon is removed so the
    // rest parses as JSON.
    text = text.mid(start + prefix.size()).trimmed();
    ASSERT_TRUE(text.endsWith(';'));
    text.chop(1);

    const QJsonDocument fromScript = QJsonDocument::fromJson(text);
    const QJsonDocument fromJson = readJsonFile(kPageFolder + "/feed.json");
    ASSERT_TRUE(fromJson.isObject());
    EXPECT_GE(fromJson["posts"].toArray().size(), 8);
    // Compared as parsed documents, so whitespace and formatting in the two files do not matter.
    EXPECT_EQ(fromScript, fromJson) << "run update-feed.sh after changing feed.json";
}

TEST(Frontend, SendsEveryPostOfTheFeedAsAMediaRecord) {
    const QJsonArray feed = feedPosts();
    ASSERT_FALSE(feed.isEmpty());
    Frontend page;
    ASSERT_TRUE(page.load());
    ASSERT_TRUE(page.waitForPosts(feed.size()));

    const QJsonArray bodies = page.posted(QStringLiteral("addImage"));
    ASSERT_EQ(bodies.size(), feed.size());
    for (qsizetype i = 0; i < feed.size(); ++i) {
        const QJsonObject entry = feed[i].toObject();
        SCOPED_TRACE(entry["id"].toString().toStdString());
        ASSERT_TRUE(bodies[i].isString()) << "the record goes as JSON text";
        QJsonParseError error{};
        // Each post goes out as a JSON text string on addImage, in feed order.
        const QJsonDocument record = QJsonDocument::fromJson(bodies[i].toString().toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError);
        ASSERT_TRUE(record.isObject());

        EXPECT_EQ(record["id"].toString(), entry["id"].toString());
        EXPECT_FALSE(record["id"].toString().isEmpty());
        EXPECT_EQ(record["user"]["username"], entry["user"]["username"]);
        EXPECT_EQ(record["caption"]["text"], entry["caption"]["text"]);
        EXPECT_EQ(record["link"], entry["link"]);
        EXPECT_EQ(record["created_time"], entry["created_time"]);
        bool numeric = false;
        record["created_time"].toString().toLongLong(&numeric);
        // created_time must be a string of digits that fits a 64-bit integer.
        EXPECT_TRUE(numeric) << "seconds since 1970 as a string of digits";

        const QUrl photo(record["images"]["standard_resolution"]["url"].toString());
        ASSERT_TRUE(photo.isLocalFile()) << photo.toString().toStdString();
        // A relative picture path in the feed is resolved against the page folder into a local
        // file URL.
        EXPECT_EQ(photo.toLocalFile(),
                  QDir::cleanPath(kPageFolder + '/' +
                                  entry["images"]["standard_resolution"]["url"].toString()));
        const QImage picture(photo.toLocalFile());
        EXPECT_EQ(picture.size(), QSize(1080, 1080));

        const QUrl profile(record["user"]["profile_picture"].toString());
        ASSERT_TRUE(profile.isLocalFile()) << profile.toString().toStdString();
        EXPECT_EQ(QImage(profile.toLocalFile()).size(), QSize(150, 150));
    }

    QStringList ids = recordIds(bodies);
    ids.removeDuplicates();
    // Duplicates are removed first, so a shared id shows up as a shorter list.
    EXPECT_EQ(ids.size(), feed.size()) << "every post has its own id";
    EXPECT_EQ(page.evaluate(QStringLiteral("document.querySelectorAll('.card').length")).toInt(),
              feed.size());
    EXPECT_TRUE(page.errors().isEmpty()) << page.errors().join('\n').toStdString();
}

TEST(Frontend, PrintButtonSendsThePostsIdAndSaysSo) {
    const QJsonArray feed = feedPosts();
    Frontend page;
    ASSERT_TRUE(page.load());
    ASSERT_TRUE(page.waitForPosts(feed.size()));
    EXPECT_TRUE(page.posted(QStringLiteral("printImage")).isEmpty());
    // What the operator sees, not only the attribute: the style sheet must not show a hidden pill.
    const QString statusShown =
        QStringLiteral("getComputedStyle(document.getElementById('status-line')).display !== "
                       "'none'");
    EXPECT_FALSE(page.evaluate(statusShown).toBool());

    const qsizetype last = feed.size() - 1;
    QJsonArray expected;
    // Clicks card 2, the last card, then card 2 again. printImage must carry their ids in that
    // order, card 2's badge counts two prints, and card 0's badge stays undisplayed.
    for (const qsizetype index : {qsizetype(2), last, qsizetype(2)}) {
        page.evaluate(QStringLiteral("document.querySelectorAll('.card')[%1]"
                                     ".querySelector('.print-button').click()")
                          .arg(index));
        expected.append(feed[index]["id"]);
    }
    EXPECT_EQ(page.posted(QStringLiteral("printImage")), expected);

    EXPECT_TRUE(page.evaluate(statusShown).toBool());
    EXPECT_EQ(page.evaluate(QStringLiteral("document.querySelector('#status-line .status-text')"
                                           ".textContent"))
                  .toString(),
              QStringLiteral("Sent to the printer"));
    EXPECT_EQ(page.evaluate(QStringLiteral("document.querySelectorAll('.card')[2]"
                                           ".querySelector('.printed-badge').textContent"))
                  .toString(),
              QStringLiteral("Printed \u00d72"));
    EXPECT_EQ(page.evaluate(QStringLiteral("getComputedStyle(document.querySelectorAll('.card')[0]"
                                           ".querySelector('.printed-badge')).display"))
                  .toString(),
              QStringLiteral("none"));
    EXPECT_TRUE(page.errors().isEmpty()) << page.errors().join('\n').toStdString();
}

TEST(Frontend, ConsoleLinesReachTheLogger) {
    Frontend page;
    ASSERT_TRUE(page.load());
    ASSERT_TRUE(page.waitForPosts(feedPosts().size()));

    struct Case {
        QString call;
        QString line;
    };
    const Case cases[] = {
        {QStringLiteral("console.log('guest', 42, {a: [1, 2]}, null)"),
         QStringLiteral("guest 42 {\"a\":[1,2]} null")},
        {QStringLiteral("console.info('ready')"), QStringLiteral("ready")},
        {QStringLiteral("console.warn('slow network')"), QStringLiteral("warn: slow network")},
        {QStringLiteral("console.error('no paper')"), QStringLiteral("error: no paper")},
    };
    // Each call is evaluated in the page, whose console forwards a line to the logger channel.
    for (const Case& c : cases) {
        page.evaluate(c.call);
    }
    const QJsonArray lines = page.posted(QStringLiteral("logger"));
    ASSERT_GE(lines.size(), 4);
    for (qsizetype i = 0; i < 4; ++i) {
        // Only the last four logger lines are compared, because the page also logs earlier lines
        // such as the "Showing N posts" line. Plain log and info lines have no prefix, warn and
        // error are prefixed, and objects are written as JSON.
        EXPECT_EQ(lines[lines.size() - 4 + i].toString(), cases[i].line);
    }
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Showing %1 posts from feed.json").arg(feedPosts().size())))
        << QJsonDocument(lines).toJson().toStdString();
}

TEST(Frontend, FullScreenToggleAsksTheApplicationAndFollowsItsAnswer) {
    Frontend page;
    ASSERT_TRUE(page.load());
    ASSERT_TRUE(page.waitForPosts(feedPosts().size()));
    const auto label = [&] {
        return page
            .evaluate(
                QStringLiteral("document.querySelector('#fullscreen-toggle .label').textContent"))
            .toString();
    };
    const QString click = QStringLiteral("document.getElementById('fullscreen-toggle').click()");

    EXPECT_EQ(page.evaluate(QStringLiteral("typeof window.app.postEnterFullscreen")).toString(),
              QStringLiteral("function"));
    EXPECT_EQ(page.evaluate(QStringLiteral("typeof window.app.postExitFullscreen")).toString(),
              QStringLiteral("function"));
    EXPECT_EQ(label(), QStringLiteral("Full screen"));

    // The click only posts a request; the label changes only when the application calls back.
    page.evaluate(click);
    EXPECT_EQ(page.posted(QStringLiteral("enterFullscreen")).size(), 1);
    EXPECT_EQ(label(), QStringLiteral("Full screen")) << "the page waits for the application";

    page.evaluate(QStringLiteral("window.app.postEnterFullscreen()"));
    EXPECT_EQ(label(), QStringLiteral("Exit full screen"));
    page.evaluate(click);
    EXPECT_EQ(page.posted(QStringLiteral("exitFullscreen")).size(), 1);
    // Once in full screen, a click asks to exit and does not post a second enter request.
    EXPECT_EQ(page.posted(QStringLiteral("enterFullscreen")).size(), 1);

    page.evaluate(QStringLiteral("window.app.postExitFullscreen()"));
    EXPECT_EQ(label(), QStringLiteral("Full screen"));
    page.evaluate(click);
    EXPECT_EQ(page.posted(QStringLiteral("enterFullscreen")).size(), 2);
    EXPECT_TRUE(page.errors().isEmpty()) << page.errors().join('\n').toStdString();
}

// An operator's own feed replaces the sample: feed.json when the page can read it, else feed.js.
TEST(Frontend, ShowsTheOperatorsFeedBesideThePage) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.path() + "/page";
    ASSERT_TRUE(copyPage(copy));
    const QString elsewhere = QUrl::fromLocalFile(kPageFolder + "/photos/fireworks.jpg").toString();

    // The profile picture is relative, so it must resolve against the copied page folder.
    const auto post = [](const QJsonValue& id, const QString& photo) {
        return QJsonObject{
            {"id", id},
            {"created_time", "1700000000"},
            {"images", QJsonObject{{"standard_resolution", QJsonObject{{"url", photo}}}}},
            {"user",
             QJsonObject{{"username", "guest"}, {"profile_picture", "profiles/ollie.k.jpg"}}},
            {"caption", QJsonObject{{"text", "<b>not markup</b>"}}},
        };
    };
    // Four entries: two with id "op-1", one with the number 7, and one with no id. The expected
    // ids "op-1" and "7" mean the page drops the id-less entry and the later duplicate, and sends
    // the number as a string.
    const QJsonObject fromJson{
        {"title", "Operator feed"},
        {"posts", QJsonArray{post("op-1", "photos/beach-day.jpg"), post(7, elsewhere),
                             QJsonObject{{"caption", QJsonObject{{"text", "no id"}}}},
                             post("op-1", "photos/city-lights.jpg")}}};
    const QJsonObject fromScript{{"posts", QJsonArray{post("script-1", "photos/disco-ball.jpg")}}};

    struct Case {
        const char* name;
        bool json;
        bool script;
        QStringList ids;
        QString source;
    };
    const Case cases[] = {
        {"feed.json only", true, false, {"op-1", "7"}, "feed.json"},
        {"feed.js only", false, true, {"script-1"}, "feed.js"},
        {"both: feed.json wins", true, true, {"op-1", "7"}, "feed.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed first, so each case sees only the files it writes.
        QFile::remove(copy + "/feed.json");
        QFile::remove(copy + "/feed.js");
        if (c.json) {
            ASSERT_TRUE(writeFile(copy + "/feed.json", QJsonDocument(fromJson).toJson()));
        }
        if (c.script) {
            ASSERT_TRUE(writeFile(copy + "/feed.js", feedScript(fromScript)));
        }

        Frontend page;
        ASSERT_TRUE(page.load(copy));
        // Waits for both the records and the logger line naming how many posts came from which
        // file.
        ASSERT_TRUE(page.waitForPosts(int(c.ids.size())));
        ASSERT_TRUE(page.waitFor(QStringLiteral("window.__posted.some(function (m) { return m.body "
                                                "=== 'Showing %1 posts from %2'; })")
                                     .arg(c.ids.size())
                                     .arg(c.source)));
        const QJsonArray bodies = page.posted(QStringLiteral("addImage"));
        EXPECT_EQ(recordIds(bodies), c.ids);
        EXPECT_EQ(
            page.evaluate(QStringLiteral("document.querySelectorAll('.card').length")).toInt(),
            c.ids.size());

        const QJsonDocument first = QJsonDocument::fromJson(bodies[0].toString().toUtf8());
        // The first kept post's photo must resolve inside the copied folder, whichever feed
        // supplied it.
        const QString photo = c.json ? "/photos/beach-day.jpg" : "/photos/disco-ball.jpg";
        EXPECT_EQ(QUrl(first["images"]["standard_resolution"]["url"].toString()).toLocalFile(),
                  copy + photo);
        EXPECT_EQ(QUrl(first["user"]["profile_picture"].toString()).toLocalFile(),
                  copy + "/profiles/ollie.k.jpg");
        if (c.json) {
            const QJsonDocument second = QJsonDocument::fromJson(bodies[1].toString().toUtf8());
            EXPECT_EQ(second["id"], QJsonValue("7")) << "ids go as strings";
            EXPECT_EQ(second["images"]["standard_resolution"]["url"].toString(), elsewhere)
                << "absolute addresses stay as they are";
            EXPECT_EQ(page.evaluate(QStringLiteral("document.title")).toString(),
                      QStringLiteral("Operator feed \u2013 Quillary"));
        }
        // The caption is inserted as text: the tags appear literally and no b element is created.
        EXPECT_EQ(page.evaluate(QStringLiteral("document.querySelector('.caption').textContent"))
                      .toString(),
                  QStringLiteral("<b>not markup</b>"));
        EXPECT_EQ(
            page.evaluate(QStringLiteral("document.querySelectorAll('.caption b').length")).toInt(),
            0);
    }
}

TEST(Frontend, WithoutTheApplicationThePageStillWorks) {
    Frontend page(false);
    ASSERT_TRUE(page.load());
    ASSERT_TRUE(page.waitFor(QStringLiteral("document.querySelectorAll('.card').length === %1")
                                 .arg(feedPosts().size())));
    // With no channels, a print click and a console call must still raise no script errors.
    page.evaluate(QStringLiteral("document.querySelector('.print-button').click()"));
    page.evaluate(QStringLiteral("console.log('still here')"));
    // The status line says the page is not connected, and the printed badge stays hidden.
    EXPECT_EQ(page.evaluate(QStringLiteral("document.querySelector('#status-line .status-text')"
                                           ".textContent"))
                  .toString(),
              QStringLiteral("Not connected to Quillary"));
    EXPECT_TRUE(
        page.evaluate(QStringLiteral("document.querySelector('.printed-badge').hidden")).toBool());
    EXPECT_TRUE(page.errors().isEmpty()) << page.errors().join('\n').toStdString();
}

TEST(Frontend, EmptyFeedShowsAHint) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.path() + "/page";
    ASSERT_TRUE(copyPage(copy));
    QFile::remove(copy + "/feed.js");
    // Unparsable feed.json and no feed.js: the empty-state hint shows, an error line is logged,
    // and no record is sent.
    ASSERT_TRUE(writeFile(copy + "/feed.json", "{ not json"));

    Frontend page;
    ASSERT_TRUE(page.load(copy));
    ASSERT_TRUE(page.waitFor(QStringLiteral("!document.getElementById('empty-state').hidden")));
    ASSERT_TRUE(page.waitFor(
        QStringLiteral("window.__posted.some(function (m) { return m.channel === 'logger' && "
                       "m.body.indexOf(\"error: Can't load the feed\") === 0; })")));
    EXPECT_TRUE(page.posted(QStringLiteral("addImage")).isEmpty());
}

} // namespace
