/*
 * Drives a shown WebViewWrapper end to end through Qt WebEngine. The fixture builds a template
 * library and a wrapper, loads a front end from disk or from a LoopbackHttpServer, and runs
 * JavaScript in the page to post to its message handler channels. The server's handler blocks any
 * /gate/ path until the Gate opens, which lets a test hold a download in the pipeline. A
 * NotificationCenter observer records each print request path under a mutex, because it runs on
 * the posting thread. The tests cover the user agent, the start page choice, pop-ups, alerts, full
 * screen, failure pages, templates, certificates and the script bridge; SelfSignedServer and
 * FullScreenChromeTest add a TLS server and a check at the AppDelegate level.
 */
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "bridge/ScriptBridge.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"
#include "print/PrintInfo.h"
#include "print/PrintPipeline.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TemplateFixtures.h"
#include "support/TestHome.h"
#include "support/Waiting.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLibrary.h"
#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"
#include "web/WebViewWrapper.h"
#include "web/WebWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Folder of test pages on disk; webData and start's default base both resolve under it.
const QString kWebData = QStringLiteral(QUILLARY_TEST_DATA "/web");

// Lets the event loop run for a while, for checks that something does not happen.
void settle(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
        // Each pass handles events for at most 10 ms, and the short sleep keeps the loop from
        // spinning when no events are pending, so the wait lasts about the full duration.
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
}

QUrl webData(const QString& name) {
    return QUrl::fromLocalFile(kWebData + "/" + name);
}

// A JavaScript string literal holding `text`.
QString jsString(const QString& text) {
    // Serializes a one-element JSON array and strips the brackets: the text a"b becomes ["a\"b"],
    // and mid(1, size - 2) leaves "a\"b", a quoted and escaped literal that JavaScript reads back
    // as the same string.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A small one-colour JPEG; SetUp stores it as the body the server returns for every path that no
// route matches.
QByteArray jpegBytes(const QColor& color) {
    QImage image(QSize(32, 32), QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Builds a routed HTML response; the status defaults to 200, and tests pass 404 to get a failure
// that comes after the server answered.
LoopbackHttpServer::Response html(const QByteArray& body, int status = 200) {
    return {status, body, {{"Content-Type", "text/html; charset=utf-8"}}, true};
}

class WebViewWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the shipped templates folder into the test home, so the library holds only the
        // templates the test writes; TearDown sets it back to nullopt.
        TETemplateLibrary::setShippedTemplatesFolderPath(home_.file("no-shipped-templates"));
        // The paths below append "templates", "prints/" and "originals/" straight onto this
        // string, so it is used as if it ends in a separator.
        dataDirectory_ = BrelUtils::getDataDirectory();
        photo_ = jpegBytes(Qt::darkGreen);
        // Requests that match no route reach this handler. A path under /gate/ waits on gate_ on
        // the server's side until the gate opens; every other path gets the photo.
        server_.setHandler([this](const LoopbackHttpServer::Request& request) {
            if (request.path.startsWith("/gate/")) {
                gate_.wait();
            }
            return LoopbackHttpServer::Response{200, photo_, {}, true};
        });
        // With PostingThread delivery the callback may run on a pipeline thread, so printRequests_
        // is only touched under printsMutex_, and printRequests() hands back a copy taken under
        // the same lock.
        NotificationCenter::defaultCenter().addObserver(
            kPrintCodeNotification, nullptr, &observerContext_,
            NotificationCenter::Delivery::PostingThread, [this](const Notification& notification) {
                std::lock_guard lock(printsMutex_);
                printRequests_.append(
                    notification.userInfo.value(kUrlOfImageToPrintKey).toString());
            });
    }
    void TearDown() override {
        // Opens the gate first, so no handler is left waiting. The wrapper goes before the library
        // because the wrapper was handed a raw pointer to it in start.
        gate_.open();
        wrapper_.reset();
        library_.reset();
        TETemplateLibrary::setShippedTemplatesFolderPath(std::nullopt);
    }

    void writeTemplate(const QString& name, const QSize& size) {
        // An ASSERT inside a helper returns only from the helper; the calling test keeps running
        // after a failed write.
        ASSERT_FALSE(writePhotoTemplate(dataDirectory_ + "templates", name, size).isEmpty());
    }

    // A shown host whose front end is `base` (the test site on disk unless given), loaded.
    WebViewWrapper& start(const QString& base = kWebData + "/site") {
        // Each call replaces any earlier library and wrapper. The library and the front end base
        // are set before awakeFromNib, because the first load has begun once awakeFromNib returns.
        library_ = std::make_unique<TETemplateLibrary>();
        wrapper_ = std::make_unique<WebViewWrapper>();
        wrapper_->setTemplateLibrary(library_.get());
        wrapper_->setFrontendBase(base);
        wrapper_->resize(640, 480);
        wrapper_->show();
        wrapper_->awakeFromNib();
        // Connected after awakeFromNib, yet the first load is still counted, because loadFinished
        // is delivered only when the event loop runs, which happens inside the wait below.
        QObject::connect(wrapper_->wkWebView(), &QWebEngineView::loadFinished,
                         [this](bool) { ++loadsFinished_; });
        // loadsFinished_ is never reset here. A second start must zero it first, as the
        // certificate test does; otherwise this wait passes at once.
        EXPECT_TRUE(waitUntil([this] { return loadsFinished_ > 0; }));
        return *wrapper_;
    }

    bool load(const QUrl& url) {
        // Compares against a snapshot, so loads that finished earlier cannot satisfy the wait.
        const int before = loadsFinished_;
        wrapper_->wkWebView()->load(url);
        return waitUntil([&] { return loadsFinished_ > before; });
    }

    QVariant evaluate(const QString& script, QWebEnginePage* page = nullptr) {
        bool done = false;
        QVariant result;
        (page != nullptr ? page : wrapper_->wkWebView()->page())
            ->runJavaScript(script, [&](const QVariant& value) {
                result = value;
                done = true;
            });
        EXPECT_TRUE(waitUntil([&] { return done; })) << script.toStdString();
        return result;
    }

    void post(const QString& channel, const QString& bodyExpression) {
        // bodyExpression is inserted as raw JavaScript, so strings must go through jsString. "42"
        // or "{id: 'p1'}" send a number or an object, and "" calls postMessage with no argument.
        evaluate(QStringLiteral("window.webkit.messageHandlers.%1.postMessage(%2)")
                     .arg(channel, bodyExpression));
    }

    QString postJson(const QString& id, const QString& photoPath) const {
        // The media JSON that addImage takes, with the photo URL on the loopback server.
        // postJson("p1", "/photo/p1.jpg") names a path no route matches, so the server returns
        // photo_ for it.
        return QStringLiteral(
                   R"({"id":"%1","user":{"username":"anna"},"images":{"standard_resolution":{"url":"%2"}}})")
            .arg(id, server_.url(photoPath));
    }
    // The file a print request names, under the data directory's prints folder.
    QString printPath(const QString& id) const { return dataDirectory_ + "prints/" + id + ".jpg"; }
    QStringList printRequests() {
        std::lock_guard lock(printsMutex_);
        return printRequests_;
    }

    // The console lines the page logged, in order.
    QStringList consoleLines() const {
        QStringList lines;
        for (const QString& line : log_.lines()) {
            if (line.startsWith(QLatin1String("info: console.log - "))) {
                // 20 is the length of the prefix "info: console.log - " (6 + 11 + 3 characters),
                // so only the logged text remains.
                lines.append(line.mid(20));
            }
        }
        return lines;
    }

    TestHome home_;
    LogCapture log_;
    QString dataDirectory_;
    QByteArray photo_;
    // Declared before server_, so members are destroyed with the server first and the gate after
    // it.
    Gate gate_;
    LoopbackHttpServer server_;
    // Context object passed with the print observer's registration in SetUp.
    QObject observerContext_;
    std::mutex printsMutex_;
    QStringList printRequests_;
    std::unique_ptr<TETemplateLibrary> library_;
    std::unique_ptr<WebViewWrapper> wrapper_;
    // Counts every loadFinished of the main view, whether the load succeeded or failed.
    int loadsFinished_ = 0;
};

TEST_F(WebViewWrapperTest, TheServerAndThePageSeeOnlyOurUserAgent) {
    server_.route("/front/api/3.4/index.html", html("<html><body>start</body></html>"));
    // A base with a trailing slash still yields a single slash in /front/api/3.4/index.html, as
    // the request check below relies on.
    WebViewWrapper& wrapper = start(server_.url("/front/"));

    bool found = false;
    for (const LoopbackHttpServer::Request& request : server_.requests()) {
        if (request.path == "/front/api/3.4/index.html") {
            found = true;
            // Both the HTTP header the server received and the page's navigator.userAgent must
            // show the same string.
            EXPECT_EQ(request.headers.value("user-agent"), "quillary-mac");
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(evaluate("navigator.userAgent").toString(), "quillary-mac");

    QWebEngineSettings* settings = wrapper.wkWebView()->page()->settings();
    EXPECT_TRUE(settings->testAttribute(QWebEngineSettings::JavascriptEnabled));
    EXPECT_TRUE(settings->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));
    // The view fills the wrapper and follows a resize once the resize event has been processed.
    EXPECT_EQ(wrapper.wkWebView()->geometry(), wrapper.rect());
    wrapper.resize(700, 300);
    QApplication::processEvents();
    EXPECT_EQ(wrapper.wkWebView()->geometry(), QRect(0, 0, 700, 300));
    EXPECT_EQ(wrapper.palette().color(QPalette::Window), QColor(Qt::black));
}

TEST_F(WebViewWrapperTest, TheStartPageComesFromTheCommandLineTheSettingOrTheBundle) {
    // A test program finds the bundled front end as the application does: beside it.
    const QString bundled =
        QApplication::applicationDirPath() + "/resources/frontend/api/3.4/index.html";
    struct Case {
        QString base;
        QUrl expected;
    };
    // The start page is the base plus api/3.4/index.html. An http or https base stays a URL and
    // gains a slash if it lacks one, a path becomes a file URL, and an empty base picks the
    // bundled copy beside the program.
    const Case cases[] = {
        {"https://front.example.org", QUrl("https://front.example.org/api/3.4/index.html")},
        {"http://127.0.0.1:8080/stage/", QUrl("http://127.0.0.1:8080/stage/api/3.4/index.html")},
        {"/srv/frontend", QUrl::fromLocalFile("/srv/frontend/api/3.4/index.html")},
        {"", QUrl::fromLocalFile(bundled)},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(WebViewWrapper::startPageUrlForBase(item.base), item.expected)
            << item.base.toStdString();
    }

    WebViewWrapper wrapper;
    // With no setting and no base, the bundle is used. The setting is read again on each call, and
    // a base set with setFrontendBase overrides the setting.
    EXPECT_EQ(wrapper.startPageUrl(), QUrl::fromLocalFile(bundled));
    UserDefaults::standard().setObject("http://127.0.0.1:9/fe", SettingsKeys::FRONTEND_URL);
    EXPECT_EQ(wrapper.startPageUrl(), QUrl("http://127.0.0.1:9/fe/api/3.4/index.html"));
    wrapper.setFrontendBase("http://127.0.0.1:7/cli");
    EXPECT_EQ(wrapper.startPageUrl(), QUrl("http://127.0.0.1:7/cli/api/3.4/index.html"));
}

TEST_F(WebViewWrapperTest, PostsMayNameLocalFilesOnlyOfAFrontEndOnDisk) {
    const QString bundled = QApplication::applicationDirPath() + "/resources/frontend";
    struct Case {
        QString base;
        QString folder;
    };
    // Only a front end on disk gives a folder: the trailing slash is dropped, an empty base gives
    // the bundled folder, and any http or https base gives an empty string.
    const Case cases[] = {
        {"", bundled},
        {"/srv/frontend/", "/srv/frontend"},
        {"https://front.example.org/fe", ""},
        {"http://127.0.0.1:8080/stage/", ""},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(WebViewWrapper::localFrontendFolderForBase(item.base), item.folder)
            << item.base.toStdString();
    }

    // The bundled front end, then a served one: going home follows the setting.
    WebViewWrapper& wrapper = start(QString());
    EXPECT_EQ(wrapper.printPipeline().localFileRoot(), bundled);
    server_.route("/front/api/3.4/index.html", html("<html><body>start</body></html>"));
    UserDefaults::standard().setObject(server_.url("/front"), SettingsKeys::FRONTEND_URL);
    const int loadsBefore = loadsFinished_;
    // The pipeline's local file root is checked before waiting for the reload, so pressing Home
    // has already updated it when the call returns.
    wrapper.homeButtonDidPressed();
    EXPECT_EQ(wrapper.printPipeline().localFileRoot(), QString());
    ASSERT_TRUE(waitUntil([&] { return loadsFinished_ > loadsBefore; }));
    EXPECT_EQ(wrapper.wkWebView()->url(), QUrl(server_.url("/front/api/3.4/index.html")));
}

TEST_F(WebViewWrapperTest, OffersExactlyTheSixChannelsInOrder) {
    start();
    // The order of the keys is part of what is checked, not just which channels exist.
    EXPECT_EQ(
        evaluate("JSON.stringify(Object.keys(window.webkit.messageHandlers))").toString(),
        R"(["logger","printImage","addImage","isFullScreen","enterFullscreen","exitFullscreen"])");
    // Letter case counts: no such channel exists in the page.
    EXPECT_EQ(evaluate("typeof window.webkit.messageHandlers.Logger").toString(), "undefined");
    EXPECT_EQ(evaluate("typeof window.webkit.messageHandlers.addimage").toString(), "undefined");
}

TEST_F(WebViewWrapperTest, MessagesPostedBeforeTheBridgeIsUpArriveInOrderWithEveryBodyKind) {
    start();
    ASSERT_TRUE(load(webData("early-messages.html")));
    // Waits for "late", the last line early-messages.html posts, so every earlier line has been
    // logged by then.
    ASSERT_TRUE(waitUntil([this] { return consoleLines().contains("late"); }));

    QStringList expected;
    for (int i = 1; i <= 20; ++i) {
        expected.append(QStringLiteral("early %1").arg(i));
    }
    // As the logger shows them: numbers as written, objects and arrays as compact JSON, two bodies
    // as "(null)" and one as an empty string.
    expected << "42"
             << "-2.5"
             << "true"
             << R"({"id":"p1","nested":{"list":[1,"two",null]}})"
             << R"(["a",2,false])"
             << "(null)"
             << "(null)"
             << "" << QString::fromUtf8("unicode \u00e9\u4e2d") << "late";
    // The start page's own line comes first.
    QStringList lines = consoleLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeFirst(), "start page quillary-mac");
    EXPECT_EQ(lines, expected);
}

TEST_F(WebViewWrapperTest, AddImageAndPrintImageFromThePageGiveAPrintImageAndARequest) {
    writeTemplate("Alpha", QSize(60, 40));
    start();
    ASSERT_TRUE(load(webData("blank.html")));
    // Cleared so the contains checks below see only lines caused by this test's posts.
    log_.clear();

    post("addImage", jsString(postJson("p1", "/photo/p1.jpg")));
    // addImage only records the media info; nothing is printed until printImage names the same id.
    ASSERT_TRUE(
        waitUntil([this] { return wrapper_->printPipeline().instagramMediaInfo().count() == 1; }));
    post("printImage", jsString("p1"));
    ASSERT_TRUE(waitUntil([this] { return !printRequests().isEmpty(); }));
    // Waits for the pipeline's work to finish before the files are read, since the print request
    // can be posted before the pipeline's operations have all finished.
    wrapper_->printPipeline().waitUntilAllOperationsAreFinished();

    EXPECT_EQ(printRequests(), QStringList{printPath("p1")});
    // The print has the template's size, 60 by 40, not the photo's size of 32 by 32, and the
    // downloaded original is kept under originals.
    EXPECT_EQ(QImageReader(printPath("p1")).size(), QSize(60, 40));
    EXPECT_TRUE(QFile::exists(dataDirectory_ + "originals/p1.jpg"));

    // An id that never came through addImage, and bodies of the wrong kind, print nothing.
    post("printImage", jsString("never-added"));
    post("printImage", "{id: 'p1'}");
    post("addImage", "42");
    // Messages arrive in the order they were posted, as the early-messages test checks, so once
    // the drop line of the last post appears, both printImage posts before it have been handled.
    ASSERT_TRUE(waitUntil([this] {
        return log_.contains("ScriptBridge - addImage expects a string body, dropped 42");
    }));
    // Lets any print wrongly started by those posts finish, so that the count below would include
    // it.
    wrapper_->printPipeline().waitUntilAllOperationsAreFinished();
    EXPECT_EQ(printRequests().size(), 1);
    EXPECT_TRUE(
        log_.contains(R"(ScriptBridge - printImage expects a string body, dropped {"id":"p1"})"));
}

TEST_F(WebViewWrapperTest, HomeDropsQueuedPrefetchesKeepsPrintRequestsAndReloadsTheStartPage) {
    writeTemplate("Alpha", QSize(60, 40));
    server_.route("/front/api/3.4/index.html", html("<html><body>start</body></html>"));
    WebViewWrapper& wrapper = start(server_.url("/front"));
    PrintPipeline& pipeline = wrapper.printPipeline();

    // g1's download hangs until the gate opens: it holds the prefetch queue (and, asked for a
    // print, the print queue), so p2's prefetch and print wait behind it.
    post("addImage", jsString(postJson("g1", "/gate/g1.jpg")));
    post("addImage", jsString(postJson("p2", "/photo/p2.jpg")));
    post("printImage", jsString("g1"));
    post("printImage", jsString("p2"));
    // Two in each queue: g1 held at the gate and p2 waiting behind it.
    ASSERT_TRUE(waitUntil([&] {
        return pipeline.mediaDownloadQueue().operationCount() == 2 &&
               pipeline.manuallyRequestedPrintQueue().operationCount() == 2;
    }));

    const int loadsBefore = loadsFinished_;
    wrapper.homeButtonDidPressed();
    // Home drops the queued p2 prefetch. The blocked g1 may still be counted, hence at most one;
    // both print requests stay.
    EXPECT_LE(pipeline.mediaDownloadQueue().operationCount(), 1);
    EXPECT_EQ(pipeline.manuallyRequestedPrintQueue().operationCount(), 2);
    ASSERT_TRUE(waitUntil([&] { return loadsFinished_ > loadsBefore; }));

    gate_.open();
    pipeline.waitUntilAllOperationsAreFinished();
    // Once the gate opens, both prints complete in order, including p2, whose prefetch was
    // dropped.
    EXPECT_EQ(printRequests(), (QStringList{printPath("g1"), printPath("p2")}));
    int startPageLoads = 0;
    for (const LoopbackHttpServer::Request& request : server_.requests()) {
        startPageLoads += request.path == "/front/api/3.4/index.html" ? 1 : 0;
    }
    // Two requests for the start page: one when the wrapper started and one when Home reloaded it.
    EXPECT_EQ(startPageLoads, 2);
}

TEST_F(WebViewWrapperTest, PopUpsShareOneReusableWindowTheLaterOnTop) {
    WebViewWrapper& wrapper = start();
    ASSERT_TRUE(load(webData("popups.html")));
    // No pop-up window exists until the page first opens one.
    EXPECT_EQ(wrapper.webWindow(), nullptr);

    EXPECT_TRUE(evaluate("openPopUp('first')").toBool());
    ASSERT_TRUE(waitUntil([this] { return consoleLines().contains("pop-up loaded first"); }));
    WebWindow* window = wrapper.webWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // The first pop-up shows the window at 500 by 600, with a maximum of 600 by 800.
    EXPECT_EQ(window->size(), QSize(500, 600));
    EXPECT_EQ(window->maximumSize(), QSize(600, 800));

    EXPECT_TRUE(evaluate("openPopUp('second')").toBool());
    ASSERT_TRUE(waitUntil([this] { return consoleLines().contains("pop-up loaded second"); }));
    // A second pop-up reuses the same window and stacks a new view in it.
    EXPECT_EQ(wrapper.webWindow(), window);
    const QList<QWidget*> views = window->webViews();
    ASSERT_EQ(views.size(), 2);
    // The later view is on top and both fill the content area.
    EXPECT_GT(window->children().indexOf(views[1]), window->children().indexOf(views[0]));
    for (QWidget* view : views) {
        EXPECT_EQ(view->geometry(), window->rect());
    }
    window->resize(550, 700);
    QApplication::processEvents();
    EXPECT_EQ(views[1]->geometry(), QRect(0, 0, 550, 700));

    // The page's window.close() closes (hides) the window, which lets go of every view in it and
    // their pages.
    auto* second = qobject_cast<QWebEngineView*>(views[1]);
    ASSERT_NE(second, nullptr);
    // QPointer turns null when its object is destroyed, so the wait below sees the views and the
    // page actually go away.
    const QList<QPointer<QObject>> released = {views[0], views[1], second->page()};
    evaluate("window.close()", second->page());
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(released.begin(), released.end(),
                           [](const QPointer<QObject>& object) { return object.isNull(); });
    }));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->webViews().isEmpty());

    // After close, the same WebWindow object is shown again for the next pop-up, now holding one
    // view.
    EXPECT_TRUE(evaluate("openPopUp('third')").toBool());
    ASSERT_TRUE(waitUntil([this] { return consoleLines().contains("pop-up loaded third"); }));
    EXPECT_EQ(wrapper.webWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->webViews().size(), 1);
}

TEST_F(WebViewWrapperTest, OpenPopUpsAreCappedAndClosingTheWindowLetsGoOfThem) {
    WebViewWrapper& wrapper = start();
    ASSERT_TRUE(load(webData("popups.html")));
    const int cap = WebViewWrapper::kMaximumOpenPopUps;
    // Opens pop-ups up to the cap, waiting for each to load so none is still pending when the next
    // is counted.
    for (int i = 1; i <= cap; ++i) {
        const QString name = QStringLiteral("p%1").arg(i);
        EXPECT_TRUE(evaluate("openPopUp('" + name + "')").toBool());
        ASSERT_TRUE(waitUntil([&] { return consoleLines().contains("pop-up loaded " + name); }));
    }
    WebWindow* window = wrapper.webWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->webViews().size(), cap);

    // One more from the page, or from one of its pop-ups, is refused and never loads (the page
    // may still get a handle back from window.open; nothing is behind it).
    log_.clear();
    evaluate("openPopUp('refused')");
    auto* first = qobject_cast<QWebEngineView*>(window->webViews().first());
    ASSERT_NE(first, nullptr);
    // A pop-up opening a window of its own counts toward the same cap.
    evaluate("window.open('popup.html?nested', 'nested')", first->page());
    // A check that something does not happen needs time to pass; this gives any refused pop-up the
    // chance to load.
    settle(200ms);
    EXPECT_EQ(window->webViews().size(), cap);
    EXPECT_FALSE(consoleLines().contains("pop-up loaded refused"));
    EXPECT_FALSE(consoleLines().contains("pop-up loaded nested"));
    const QString refused =
        QStringLiteral("error: WebViewWrapper - pop-up refused, %1 already open").arg(cap);
    // Each refusal logs one error line naming the cap, so two refusals give two identical lines.
    EXPECT_EQ(log_.lines().count(refused), 2) << log_.lines().join('\n').toStdString();

    // The operator closes the window: every view and page goes, and there is room again.
    QList<QPointer<QObject>> released;
    // The pages are gathered before closing, since after close the window lists no views to reach
    // them through.
    for (QWidget* view : window->webViews()) {
        released.append(view);
        released.append(qobject_cast<QWebEngineView*>(view)->page());
    }
    window->close();
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(released.begin(), released.end(),
                           [](const QPointer<QObject>& object) { return object.isNull(); });
    }));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->webViews().isEmpty());

    EXPECT_TRUE(evaluate("openPopUp('again')").toBool());
    ASSERT_TRUE(waitUntil([this] { return consoleLines().contains("pop-up loaded again"); }));
    EXPECT_EQ(wrapper.webWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->webViews().size(), 1);
}

TEST_F(WebViewWrapperTest, ThePagesAlertIsAModalAlertWithOK) {
    start();
    ASSERT_TRUE(load(webData("alert.html")));

    QString text;
    QStringList buttons;
    bool sawModal = false;
    // alert() runs a modal dialog with its own event loop, so the test cannot act after calling
    // evaluate. A timer started beforehand polls every 20 ms, records the text and buttons of the
    // box and clicks its first button to dismiss it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        sawModal = true;
        text = box->text();
        for (QAbstractButton* button : box->buttons()) {
            buttons.append(button->text());
        }
        box->buttons().first()->click();
    });
    poll.start(20);

    evaluate("showAlert()");
    ASSERT_TRUE(waitUntil([this] { return consoleLines().contains("alert dismissed"); }));
    EXPECT_TRUE(sawModal);
    EXPECT_EQ(text, "Printer is out of paper");
    EXPECT_EQ(buttons, QStringList{"OK"});
}

TEST_F(WebViewWrapperTest, FullScreenRequestsToggleAndThePageIsToldOrTheFailureLogged) {
    WebViewWrapper& wrapper = start();
    ASSERT_FALSE(wrapper.isFullScreen());

    // An empty body expression calls postMessage with no argument.
    post("enterFullscreen", "");
    ASSERT_TRUE(waitUntil([&] { return wrapper.isFullScreen(); }));
    // Both requests toggle, whatever the state.
    post("enterFullscreen", "");
    ASSERT_TRUE(waitUntil([&] { return !wrapper.isFullScreen(); }));
    post("exitFullscreen", "");
    ASSERT_TRUE(waitUntil([&] { return wrapper.isFullScreen(); }));
    post("exitFullscreen", "");
    ASSERT_TRUE(waitUntil([&] { return !wrapper.isFullScreen(); }));
    // isFullScreen is posted here, but nothing about its answer is checked.
    post("isFullScreen", "");

    // The start page has no window.app.
    log_.clear();
    // Both notices call into window.app, which the start page lacks, so each ends in a TypeError
    // logged under its own prefix.
    wrapper.appWillEnterFullScreen();
    wrapper.appDidExitFullScreen();
    ASSERT_TRUE(waitUntil([this] { return log_.lines().size() >= 2; }));
    const QStringList lines = log_.lines();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("error: AppWillEnterFullScreen: TypeError: "))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("error: AppDidExitFullScreen: TypeError: "))
        << lines[1].toStdString();

    // app.html defines window.app, so the notices reach the page and show up as console lines
    // instead of errors.
    ASSERT_TRUE(load(webData("app.html")));
    log_.clear();
    wrapper.appWillEnterFullScreen();
    wrapper.appDidExitFullScreen();
    ASSERT_TRUE(waitUntil([this] { return consoleLines().size() == 2; }));
    EXPECT_EQ(consoleLines(), (QStringList{"page entered full screen", "page left full screen"}));
    settle(100ms);
    // After settling, the log holds only the two console lines, with no error line from either
    // notice.
    EXPECT_EQ(log_.lines().size(), 2);
}

TEST_F(WebViewWrapperTest, OnlyAFailureAfterTheServerAnsweredIsLogged) {
    // The server answers with 404, so the failure comes after a response and is logged once with
    // its status and URL.
    server_.route("/missing/api/3.4/index.html", html("<html><body>gone</body></html>", 404));
    start(server_.url("/missing"));
    QStringList failures;
    for (const QString& line : log_.lines()) {
        if (line.startsWith("error: didFailNavigation - ")) {
            failures.append(line);
        }
    }
    ASSERT_EQ(failures.size(), 1) << log_.lines().join('\n').toStdString();
    EXPECT_EQ(failures[0], "error: didFailNavigation - HTTP status 404 for " +
                               server_.url("/missing/api/3.4/index.html"));

    // Nobody listens on a port that was just given up: the load fails before any response.
    QUrl closed;
    {
        // The server binds a port and gives it up when destroyed at the end of the scope, so
        // nothing listens there afterwards.
        LoopbackHttpServer gone;
        closed = QUrl(gone.url("/api/3.4/index.html"));
    }
    log_.clear();
    // This load goes straight to the view with a URL other than the start page. It still finishes,
    // and a failure before any response adds no log line.
    ASSERT_TRUE(load(closed));
    settle(100ms);
    EXPECT_TRUE(log_.lines().isEmpty()) << log_.lines().join('\n').toStdString();
}

// A Wi-Fi drop at the venue: the front end's server can't be reached when the station starts, and
// comes back later on the same address.
TEST_F(WebViewWrapperTest, AnUnreachableFrontEndShowsTheWaitingPageAndLoadsByItselfWhenItAnswers) {
    // Same trick: learn a free port, release it, and start the wrapper against it while nothing
    // listens.
    quint16 port = 0;
    {
        LoopbackHttpServer gone;
        ASSERT_TRUE(gone.isListening());
        port = gone.port();
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1/front").arg(port);
    const QString startPage = base + "/api/3.4/index.html";
    WebViewWrapper& wrapper = start(base);
    // The second attempt failed too, and our page says so.
    QString shown;
    ASSERT_TRUE(waitUntil([&] {
        if (wrapper.wkWebView()->page()->title() != "Waiting for the front end") {
            return false;
        }
        shown = evaluate("document.body ? document.body.innerText : ''").toString();
        // "2 s." is the text the waiting page shows once a second attempt has failed; it only
        // exists after the earlier attempts failed too.
        return shown.contains("Trying again in 2 s.");
    }));
    EXPECT_TRUE(shown.contains("Waiting for the front end at " + startPage + "\u2026"))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains("Last error: the connection was refused (network error -102)"))
        << shown.toStdString();

    // A new server on the same port; the wrapper must find it by retrying on its own, since the
    // test never reloads.
    LoopbackHttpServer back(LoopbackHttpServer::Port{port});
    ASSERT_TRUE(back.isListening());
    back.route("/front/api/3.4/index.html",
               html("<html><head><title>Front end</title></head><body>back</body></html>"));
    ASSERT_TRUE(waitUntil([&] { return wrapper.wkWebView()->page()->title() == "Front end"; }));
    EXPECT_EQ(wrapper.wkWebView()->url(), QUrl(startPage));

    // One line for the whole run of failures, one when it ended.
    const QStringList failures = log_.lines().filter("can't be reached");
    ASSERT_EQ(failures.size(), 1) << log_.lines().join('\n').toStdString();
    EXPECT_EQ(failures[0], "error: WebViewWrapper - the front end at " + startPage +
                               " can't be reached (the connection was refused (network error "
                               "-102)), trying again until it answers");
    // The title arrives while the page loads; the line comes when it has finished loading.
    const QRegularExpression loadedLine("^info: WebViewWrapper - the front end at " +
                                        QRegularExpression::escape(startPage) +
                                        " loaded after ([0-9]+) failed attempts$");
    QStringList loaded;
    ASSERT_TRUE(waitUntil([&] {
        loaded = log_.lines().filter(loadedLine);
        return !loaded.isEmpty();
    })) << log_.lines().join('\n').toStdString();
    ASSERT_EQ(loaded.size(), 1) << log_.lines().join('\n').toStdString();
    // section(' ', -3, -3) takes the third word from the end: "... loaded after 3 failed attempts"
    // gives "3". At least 2, since the waiting page reported a second failure before the server
    // returned.
    EXPECT_GE(loaded[0].section(' ', -3, -3).toInt(), 2);
}

// Addresses and errors come from outside: the waiting page shows them as text and runs nothing.
TEST_F(WebViewWrapperTest, TheWaitingPageShowsHostileTextAsText) {
    WebViewWrapper& wrapper = start();
    const QString address =
        QStringLiteral("http://127.0.0.1:9/%2F%3<script>document.title='owned'</"
                       "script><img src=x onerror=\"document.title='img'\">&amp;");
    const QString error = QStringLiteral("<b>bold</b> & \"quoted\"");
    ASSERT_TRUE(waitUntil([&] { return loadsFinished_ > 0; }));
    const int before = loadsFinished_;
    // The address and error carry markup. The delay of 4 becomes "Trying again in 4 s." in the
    // page.
    wrapper.wkWebView()->setHtml(WebViewWrapper::waitingPageHtml(address, error, 4));
    ASSERT_TRUE(waitUntil([&] { return loadsFinished_ > before; }));
    // Gives any injected script or onerror handler time to run and change the title before it is
    // checked.
    settle(200ms);
    EXPECT_EQ(wrapper.wkWebView()->page()->title(), "Waiting for the front end");
    EXPECT_EQ(evaluate("document.getElementById('heading').textContent").toString(),
              "Waiting for the front end at " + address + "\u2026");
    EXPECT_EQ(evaluate("document.getElementById('last-error').textContent").toString(),
              "Last error: " + error);
    EXPECT_EQ(evaluate("document.getElementById('next-step').textContent").toString(),
              "Trying again in 4 s.");
    // No script, img or b element exists, so every piece of outside text was inserted as text, not
    // parsed as HTML.
    EXPECT_EQ(evaluate("document.querySelectorAll('script, img, b').length").toInt(), 0);
}

// A front end folder that is not there: no point in trying again, but our page says what failed.
TEST_F(WebViewWrapperTest, AStartPageThatCanNotBeReadSaysSoWithoutRetrying) {
    const QString missing = home_.file("no-front-end");
    WebViewWrapper& wrapper = start(missing);
    // The page and the log name the start page in its display form.
    const QString startPage = WebViewWrapper::startPageUrlForBase(missing).toDisplayString();
    ASSERT_TRUE(waitUntil([&] {
        return wrapper.wkWebView()->page()->title() == "The front end could not be loaded";
    }));
    EXPECT_EQ(evaluate("document.getElementById('heading').textContent").toString(),
              "The front end at " + startPage + " could not be loaded");
    EXPECT_EQ(evaluate("document.getElementById('next-step').textContent").toString(),
              "Press Home to try again.");
    // A wait of 1.5 s with the failure page still shown, and only one failure line, shows no retry
    // was made for a front end on disk.
    settle(1500ms);
    EXPECT_EQ(wrapper.wkWebView()->page()->title(), "The front end could not be loaded");
    const QStringList failures = log_.lines().filter("WebViewWrapper - the front end at");
    ASSERT_EQ(failures.size(), 1) << log_.lines().join('\n').toStdString();
    EXPECT_TRUE(failures[0].startsWith("error: WebViewWrapper - the front end at " + startPage +
                                       " could not be loaded ("))
        << failures[0].toStdString();
}

TEST_F(WebViewWrapperTest, InitPhotoTemplateLoadsTheSelectionOrTheFirstTemplate) {
    writeTemplate("Beta", QSize(30, 20));
    // Written out of name order; with no selection the wrapper loads Alpha, width 60, and
    // templateInfos lists Alpha, Beta, Gamma.
    writeTemplate("Alpha", QSize(60, 40));
    writeTemplate("Gamma", QSize(90, 10));
    WebViewWrapper& wrapper = start();
    UserDefaults& defaults = UserDefaults::standard();

    ASSERT_NE(wrapper.templateDocument(), nullptr);
    EXPECT_EQ(wrapper.templateDocument()->width(), 60);
    // Loading the first template does not store it as the selection, but it does set the branding
    // file to that template's preview image.
    EXPECT_FALSE(defaults.objectForKey(SettingsKeys::SELECTED_TEMPLATE).isValid());
    EXPECT_EQ(defaults.stringForKey(SettingsKeys::branding_template_file),
              dataDirectory_ + "templates/Alpha/preview.png");

    const QList<QVariantMap> infos = library_->templateInfos();
    ASSERT_EQ(infos.size(), 3);
    // infos[2] is Gamma, width 90, which initPhotoTemplate then loads.
    defaults.setObject(infos[2], SettingsKeys::SELECTED_TEMPLATE);
    wrapper.initPhotoTemplate();
    ASSERT_NE(wrapper.templateDocument(), nullptr);
    EXPECT_EQ(wrapper.templateDocument()->width(), 90);
    // Returns a separate, caller-owned document built from the current selection, not the one the
    // wrapper holds.
    const std::unique_ptr<TETemplateDocument> fresh = wrapper.getTemplateDocumentInstance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh.get(), wrapper.templateDocument());
    EXPECT_EQ(fresh->width(), 90);

    // A selection that is not a template info changes nothing; one that does not load clears it.
    defaults.setObject("Gamma", SettingsKeys::SELECTED_TEMPLATE);
    wrapper.initPhotoTemplate();
    ASSERT_NE(wrapper.templateDocument(), nullptr);
    EXPECT_EQ(wrapper.templateDocument()->width(), 90);
    // With a plain string as selection, the held document stays Gamma, but no new instance can be
    // made.
    EXPECT_EQ(wrapper.getTemplateDocumentInstance(), nullptr);
    QVariantMap gone = infos[1];
    // A template info whose document path leads nowhere makes initPhotoTemplate clear the held
    // document.
    gone["documentPath"] = home_.file("nowhere/template.xml");
    defaults.setObject(gone, SettingsKeys::SELECTED_TEMPLATE);
    wrapper.initPhotoTemplate();
    EXPECT_EQ(wrapper.templateDocument(), nullptr);
}

// A TLS server on 127.0.0.1 with a self-signed certificate made for the test by openssl.
class SelfSignedServer {
public:
    bool start() {
        const QString key = dir_.filePath("key.pem");
        const QString certificate = dir_.filePath("cert.pem");
        const int status = QProcess::execute(
            "openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                        certificate, "-days", "2", "-subj", "/CN=127.0.0.1"});
        QFile keyFile(key);
        QFile certificateFile(certificate);
        // Any failure here (openssl missing or failing, unreadable files, no TLS support) returns
        // false, and the test then skips.
        if (status != 0 || !keyFile.open(QIODevice::ReadOnly) ||
            !certificateFile.open(QIODevice::ReadOnly) || !QSslSocket::supportsSsl()) {
            return false;
        }
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(certificateFile.readAll()));
        configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        server_.setSslConfiguration(configuration);
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                serve(socket);
            }
        });
        // Listens on a port the system picks; url() reads it back with serverPort.
        return server_.listen(QHostAddress::LocalHost);
    }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }

private:
    void serve(QTcpSocket* socket) {
        // One buffer per connection, freed together with the socket when the connection closes.
        auto* request = new QByteArray();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, request] {
            delete request;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, request] {
            request->append(socket->readAll());
            // The request may arrive in pieces; the same page is sent for any request once the
            // blank line that ends the headers is seen.
            if (!request->contains("\r\n\r\n")) {
                return;
            }
            // The page posts to the logger, so its console line proves it was loaded and ran.
            const QByteArray body = "<html><body><script>window.webkit.messageHandlers.logger."
                                    "postMessage('secure page loaded');</script></body></html>";
            // Connection: close plus disconnectFromHost ends each connection after its one
            // response, which frees the buffer through the disconnected handler.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    }

    QTemporaryDir dir_;
    QSslServer server_;
};

TEST_F(WebViewWrapperTest, AnInvalidCertificateIsRefusedUnlessAllowed) {
    SelfSignedServer secure;
    if (!secure.start()) {
        GTEST_SKIP() << "no openssl or no TLS support here";
    }
    start();
    log_.clear();
    // The load still finishes, but the page never runs, and the wrapper logs a certificate error
    // that names the URL.
    ASSERT_TRUE(load(secure.url("/")));
    settle(200ms);
    EXPECT_FALSE(consoleLines().contains("secure page loaded"));
    bool refused = false;
    for (const QString& line : log_.lines()) {
        refused = refused || line.startsWith("error: WebViewWrapper - certificate error for " +
                                             secure.url("/").toString());
    }
    EXPECT_TRUE(refused) << log_.lines().join('\n').toStdString();

    // The setting is set before a fresh start, whose new wrapper then accepts the certificate; the
    // load counter is zeroed so start waits for the new wrapper's first load.
    wrapper_.reset();
    loadsFinished_ = 0;
    UserDefaults::standard().setObject(true, SettingsKeys::ALLOW_INVALID_CERTIFICATES);
    start();
    ASSERT_TRUE(load(secure.url("/")));
    ASSERT_TRUE(waitUntil([this] { return consoleLines().contains("secure page loaded"); }));
}

// No WebViewWrapperTest fixture here: the AppDelegate builds its own wrapper, and the setting
// points it at the test site.
class FullScreenChromeTest : public ::testing::Test {
protected:
    void SetUp() override {
        UserDefaults::standard().setObject(kWebData + "/site", SettingsKeys::FRONTEND_URL);
    }
    TestHome home_;
    LogCapture log_;
};

TEST_F(FullScreenChromeTest, AnyWindowInFullScreenHidesTheToolbarAndTellsThePage) {
    AppDelegate delegate;
    delegate.awakeFromNib();
    MainWindow* window = delegate.window();
    ASSERT_NE(delegate.webViewWrapper(), nullptr);
    EXPECT_EQ(delegate.webViewWrapper()->parentWidget(), window->contentArea());
    window->show();
    const auto contentTop = [window] {
        // Activating the layout first makes y reflect a change in the toolbar's visibility without
        // waiting for the layout to update by itself.
        window->centralWidget()->layout()->activate();
        return window->contentArea()->y();
    };
    EXPECT_EQ(contentTop(), MainWindow::kToolBarHeight);
    // Waits until the start page has run, so the notices sent to the page below have a loaded page
    // to reach.
    ASSERT_TRUE(waitUntil([&] { return log_.contains("console.log - start page quillary-mac"); }));

    // Another window of the application goes full screen. Each change is let settle, so the
    // platform's echo of it does not arrive after the next one.
    QWidget other;
    other.show();
    other.showFullScreen();
    settle(50ms);
    EXPECT_FALSE(window->topToolBarWrapperView()->isVisible());
    EXPECT_EQ(contentTop(), 0);
    other.showNormal();
    settle(50ms);
    EXPECT_TRUE(window->topToolBarWrapperView()->isVisible());
    EXPECT_EQ(contentTop(), MainWindow::kToolBarHeight);

    // The page's own request toggles the main window.
    delegate.webViewWrapper()->jsEnterFullscreen();
    settle(50ms);
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_FALSE(window->topToolBarWrapperView()->isVisible());
    delegate.webViewWrapper()->jsExitFullscreen();
    settle(50ms);
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_TRUE(window->topToolBarWrapperView()->isVisible());

    // The test site has no window.app, so each notice to the page ends in its log line.
    ASSERT_TRUE(waitUntil([this] {
        int count = 0;
        for (const QString& line : log_.lines()) {
            count += line.startsWith("error: AppWillEnterFullScreen: ") ||
                             line.startsWith("error: AppDidExitFullScreen: ")
                         ? 1
                         : 0;
        }
        // Four lines: one enter and one exit for the other window's round trip, and the same for
        // the main window's.
        return count == 4;
    })) << log_.lines().join('\n').toStdString();
    // Lets any late notice arrive, so the order check below also catches extra lines.
    settle(100ms);
    QStringList notices;
    for (const QString& line : log_.lines()) {
        if (line.startsWith("error: App")) {
            // The text between the first and second colons: "error: AppWillEnterFullScreen:
            // TypeError: ..." gives "AppWillEnterFullScreen" once trimmed.
            notices.append(line.section(':', 1, 1).trimmed());
        }
    }
    EXPECT_EQ(notices, (QStringList{"AppWillEnterFullScreen", "AppDidExitFullScreen",
                                    "AppWillEnterFullScreen", "AppDidExitFullScreen"}));
}

// The web channel client is loadable by any page, so a page may talk to the bridge object
// directly; destroying it must not be one of the things it can do.
TEST_F(WebViewWrapperTest, APageCannotDestroyTheBridge) {
    WebViewWrapper& wrapper = start();
    // A QPointer turns null if the bridge is destroyed, even by a deferred deletion.
    QPointer<ScriptBridge> bridge = wrapper.scriptBridge();
    // Loads the web channel client, asks the bridge object to delete itself, then logs "tried".
    // The onerror path logs "tried" too, so the test goes on even when the script cannot be
    // loaded.
    evaluate(R"JS(
        var script = document.createElement('script');
        script.src = 'qrc:///qtwebchannel/qwebchannel.js';
        script.onload = function () {
            new QWebChannel(qt.webChannelTransport, function (channel) {
                var bridge = channel.objects.quillaryBridge;
                bridge.deleteLater();
                window.webkit.messageHandlers.logger.postMessage('tried');
            });
        };
        script.onerror = function () { window.webkit.messageHandlers.logger.postMessage('tried'); };
        document.head.appendChild(script);
    )JS");
    ASSERT_TRUE(waitUntil([this] { return consoleLines().contains("tried"); }));
    // Gives a deferred deletion time to be carried out before the pointer is checked.
    settle(200ms);
    EXPECT_FALSE(bridge.isNull());
    // The bridge still relays logger posts after the attempt.
    post("logger", "'still here'");
    EXPECT_TRUE(waitUntil([this] { return consoleLines().contains("still here"); }));
}

} // namespace
