/*
 * Tests for the print pipeline, which takes posts as JSON, downloads their photos, lays each into
 * a template and posts a print notification. A fixture gives every test its own home and a
 * loopback HTTP server whose "/gate/" paths block until a gate opens. It also records print
 * notifications and captures operator notices. Tests drive the pipeline by adding posts, asking
 * for prints and calling completion directly. They wait for its queues to finish, then check
 * notifications, files under the data directory, server request counts, the log and the per-user
 * print cap.
 */
#include "composition/LayoutEngine.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "print/OperatorNotice.h"
#include "print/PrintInfo.h"
#include "print/PrintPipeline.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TemplateFixtures.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"
#include "support/Waiting.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLibrary.h"
#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QObject>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Encodes a solid-colour image as JPEG at quality 90, both as the server's answer and as local
// photo files. The colour lets a test see which photo ended up in a print.
QByteArray jpegBytes(const QSize& size, const QColor& color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Every print requested through the default notification centre.
class PrintRequests {
public:
    // path is kept as a QVariant so a test can check its type as well as its value. onMainThread
    // records whether delivery ran on the application's thread.
    struct Request {
        QVariant path;
        bool onMainThread;
    };

    PrintRequests() {
        // Posting-thread delivery runs the callback on whichever thread posted, which the tests
        // show can be a worker, hence the mutex around requests_.
        NotificationCenter::defaultCenter().addObserver(
            kPrintCodeNotification, nullptr, &context_, NotificationCenter::Delivery::PostingThread,
            [this](const Notification& notification) {
                std::lock_guard lock(mutex_);
                requests_.push_back({notification.userInfo.value(kUrlOfImageToPrintKey),
                                     QThread::currentThread() == qApp->thread()});
            });
    }

    // Returns a copy taken under the lock, so callers can iterate while new notifications arrive.
    std::vector<Request> all() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    QStringList paths() const {
        QStringList result;
        for (const Request& request : all()) {
            result.append(request.path.toString());
        }
        return result;
    }

private:
    QObject context_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

class PrintPipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the shipped templates at a folder that is never written, so the library sees only
        // templates a test writes.
        TETemplateLibrary::setShippedTemplatesFolderPath(home.file("no-shipped-templates"));
        dataDirectory = BrelUtils::getDataDirectory();
        photo = jpegBytes(QSize(32, 32), Qt::blue);
        // Requests whose path starts with "/gate/" set gateEntered and then block in gate.wait(),
        // which lets a test hold a download in flight. Every request is answered with status 200
        // and the same blue JPEG.
        server.setHandler([this](const LoopbackHttpServer::Request& request) {
            if (request.path.startsWith("/gate/")) {
                gateEntered = true;
                gate.wait();
            }
            return LoopbackHttpServer::Response{200, photo, {}, true};
        });
        // Notices are collected rather than shown, so tests can compare their text.
        OperatorNotice::setPresenter([this](OperatorNotice::Kind, const QString& message, double) {
            notices.append(message);
        });
    }
    void TearDown() override {
        // The gate opens first so that a handler still blocked returns and the download waiting on
        // it can end. The pipeline is then reset while the presenter and template path are still
        // as the test set them.
        gate.open();
        pipeline_.reset();
        OperatorNotice::setPresenter({});
        TETemplateLibrary::setShippedTemplatesFolderPath(std::nullopt);
    }

    QString writeTemplate(const QString& name, const QSize& size) {
        const QString folder = writePhotoTemplate(dataDirectory + "templates", name, size);
        EXPECT_FALSE(folder.isEmpty());
        return folder;
    }

    // Created on first call, so a test can write its templates before the library exists.
    TETemplateLibrary& library() {
        if (!library_) {
            library_ = std::make_unique<TETemplateLibrary>();
        }
        return *library_;
    }
    // The pipeline keeps a reference to this library. pipeline_ is declared after library_, so it
    // is destroyed first.
    PrintPipeline& pipeline() {
        if (!pipeline_) {
            pipeline_ = std::make_unique<PrintPipeline>(library());
        }
        return *pipeline_;
    }

    // postJson("p1", "anna") points the photo at /photo/p1.jpg on the server. Passing "/gate/" as
    // the path makes that download block.
    QString postJson(const QString& id, const QString& user,
                     const QString& photoPath = "/photo/") const {
        return QStringLiteral(
                   R"({"id":"%1","user":{"username":"%2"},"images":{"standard_resolution":{"url":"%3"}}})")
            .arg(id, user, server.url(photoPath + id + ".jpg"));
    }
    // Where a post's laid-out print and its downloaded photo are expected under the data
    // directory.
    QString printPath(const QString& id) const { return dataDirectory + "prints/" + id + ".jpg"; }
    QString photoPath(const QString& id) const {
        return dataDirectory + "originals/" + id + ".jpg";
    }
    // Counts server requests whose path ends in "/<id>.jpg", which shows whether a photo was
    // fetched once, again, or never.
    int photoRequestsFor(const QString& id) const {
        int count = 0;
        for (const auto& request : server.requests()) {
            if (request.path.endsWith("/" + id.toUtf8() + ".jpg")) {
                ++count;
            }
        }
        return count;
    }

    void setSetting(const QVariant& value, const QString& key) {
        UserDefaults::standard().setObject(value, key);
    }
    // Waits for the pipeline's operations, then runs the event loop a few times. Work posted back
    // to the main thread, such as operator notices, is then delivered before the test checks it.
    void finishAll() {
        pipeline().waitUntilAllOperationsAreFinished();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    // Members are destroyed in reverse order, so the pipeline and library go before the recorder,
    // server and gate, and home goes last.
    TestHome home;
    QString dataDirectory;
    QByteArray photo;
    Gate gate;
    // Atomic because the server sets it from its handler while the test thread polls it.
    std::atomic<bool> gateEntered{false};
    LoopbackHttpServer server;
    PrintRequests printRequests;
    QStringList notices; // main thread only
    std::unique_ptr<TETemplateLibrary> library_;
    std::unique_ptr<PrintPipeline> pipeline_;
};

// With auto-print on, a new post is downloaded, laid out at the template's 60 × 40 and printed
// from a worker thread, with the print file's path given as a string. A later print request reuses
// the downloaded photo, so there is still one photo request, and prints again, so anna's count
// reaches 2.
TEST_F(PrintPipelineTest, WithAutoPrintEveryArrivalPrintsOnceAndARequestPrintsItAgain) {
    writeTemplate("Alpha", QSize(60, 40));
    setSetting(true, SettingsKeys::SHOULD_AUTO_PRINT);

    pipeline().addMediaToCache(postJson("p1", "anna"));
    finishAll();
    ASSERT_EQ(printRequests.all().size(), 1u);
    const PrintRequests::Request first = printRequests.all()[0];
    EXPECT_EQ(first.path.typeId(), QMetaType::QString);
    EXPECT_EQ(first.path.toString(), printPath("p1"));
    EXPECT_FALSE(first.onMainThread);
    EXPECT_EQ(QImageReader(printPath("p1")).size(), QSize(60, 40));

    pipeline().processInstagramMediaForPrinting("p1");
    finishAll();
    EXPECT_EQ(printRequests.paths(), (QStringList{printPath("p1"), printPath("p1")}));
    EXPECT_EQ(pipeline().printCap().printCountForUser("anna"), 2);
    EXPECT_EQ(photoRequestsFor("p1"), 1);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(PrintPipelineTest, WithoutAutoPrintArrivalsAreOnlyPrefetched) {
    writeTemplate("Alpha", QSize(60, 40));
    LogCapture log;
    log.clear();
    // Without auto-print, a new post is only downloaded. The repeated post is known by its id,
    // leaving one cached entry, one photo request and exactly one log line. The post with no id is
    // dropped without a log line.
    pipeline().addMediaToCache(postJson("p1", "anna"));
    pipeline().addMediaToCache(postJson("p1", "anna"));
    pipeline().addMediaToCache(R"({"no":"id"})");
    finishAll();

    EXPECT_EQ(pipeline().instagramMediaInfo().count(), 1);
    EXPECT_EQ(photoRequestsFor("p1"), 1);
    EXPECT_TRUE(QFile::exists(photoPath("p1")));
    EXPECT_TRUE(printRequests.all().empty());
    EXPECT_FALSE(QFile::exists(printPath("p1")));
    EXPECT_EQ(log.printableLines(),
              std::vector<std::string>{
                  "info: File is already downloaded for this media ID (p1) so nothing to do..."});
}

TEST_F(PrintPipelineTest, APrintRequestForAnUnknownPostDoesNothing) {
    writeTemplate("Alpha", QSize(60, 40));
    pipeline().processInstagramMediaForPrinting("never-added");
    // Nothing is queued for an unknown id, checked even before waiting, and no request reaches the
    // server.
    EXPECT_EQ(pipeline().manuallyRequestedPrintQueue().operationCount(), 0);
    finishAll();
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(printRequests.all().empty());
}

TEST_F(PrintPipelineTest, CancellingPrefetchesDropsQueuedOnesAndLeavesPrintRequests) {
    writeTemplate("Alpha", QSize(60, 40));
    setSetting(true, SettingsKeys::SHOULD_AUTO_PRINT);

    // The first prefetch waits inside its download until the gate opens.
    pipeline().addMediaToCache(postJson("running", "u", "/gate/"));
    // Polls up to 200 × 10 ms for the gated download to start, so the cancel below finds one
    // prefetch running and ten queued.
    for (int i = 0; i < 200 && !gateEntered; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(gateEntered);
    for (int i = 0; i < 10; ++i) {
        pipeline().addMediaToCache(postJson(QStringLiteral("q%1").arg(i), "u"));
    }
    // These print requests go to their own queue, which cancelPrefetches leaves alone.
    pipeline().processInstagramMediaForPrinting("q0");
    pipeline().processInstagramMediaForPrinting("q9");

    pipeline().cancelPrefetches();
    // After cancelling, the download queue holds only the running operation.
    EXPECT_EQ(pipeline().mediaDownloadQueue().operationCount(), 1); // only the running one
    gate.open();
    finishAll();

    // The running prefetch got its photo but stopped before composing; the queued ones never ran.
    EXPECT_TRUE(QFile::exists(photoPath("running")));
    EXPECT_FALSE(QFile::exists(printPath("running")));
    // q1 to q8 were only prefetched, so their photos are never fetched. q0 and q9 are fetched by
    // their print requests.
    for (int i = 1; i < 9; ++i) {
        EXPECT_EQ(photoRequestsFor(QStringLiteral("q%1").arg(i)), 0) << i;
    }
    QStringList printed = printRequests.paths();
    printed.sort();
    EXPECT_EQ(printed, (QStringList{printPath("q0"), printPath("q9")}));
    // All 11 posts stay cached: cancelling drops queued work, not the posts.
    EXPECT_EQ(pipeline().instagramMediaInfo().count(), 11);

    // The prefetch queue still takes new work afterwards.
    pipeline().addMediaToCache(postJson("later", "v"));
    finishAll();
    EXPECT_TRUE(printRequests.paths().contains(printPath("later")));
}

TEST_F(PrintPipelineTest, TwoConcurrentCompletionsForOneUserWithCapOneGiveOnePrint) {
    setSetting(1, SettingsKeys::MAX_ALLOWED_PRINTS);
    LogCapture log;
    log.clear();
    constexpr int kRounds = 25;
    for (int round = 0; round < kRounds; ++round) {
        const QString user = QStringLiteral("u%1").arg(round);
        const QString a = user + "-a";
        const QString b = user + "-b";
        // Posts are cached directly, so no download or template is involved. Each round uses a new
        // user with two posts under a cap of 1.
        ASSERT_TRUE(pipeline().instagramMediaInfo().addMediaToCache(postJson(a, user)));
        ASSERT_TRUE(pipeline().instagramMediaInfo().addMediaToCache(postJson(b, user)));
        std::atomic<int> ready{0};
        // Each thread bumps ready and spins until both have, so the two completion calls run
        // together and race on the user's count. Exactly one print per round requires the cap
        // check and the count update to act as one step.
        const auto complete = [&](const QString& id) {
            ++ready;
            while (ready.load() < 2) {
                std::this_thread::yield();
            }
            pipeline().didFinishLayoutImagesInTemplate(printPath(id), id);
        };
        std::thread first(complete, a);
        std::thread second(complete, b);
        first.join();
        second.join();
        EXPECT_EQ(printRequests.all().size(), static_cast<size_t>(round + 1));
    }
    // One refusal is logged per round, and one notice per round arrives once the event loop has
    // run.
    EXPECT_EQ(log.printableLines(),
              std::vector<std::string>(
                  kRounds, "error: Maximum printing count reached for user, not printing."));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(notices.size(), kRounds);
}

TEST_F(PrintPipelineTest, ACapOfTwoRefusesTheThirdPrintBeforeComposingIt) {
    writeTemplate("Alpha", QSize(60, 40));
    setSetting(2, SettingsKeys::MAX_ALLOWED_PRINTS);
    for (const char* id : {"a1", "a2", "a3"}) {
        pipeline().addMediaToCache(postJson(id, "anna"));
    }
    pipeline().addMediaToCache(postJson("b1", "bob"));
    for (const char* id : {"a1", "a2", "a3", "b1"}) {
        pipeline().processInstagramMediaForPrinting(id);
    }
    finishAll();

    // a3 is refused once a1 and a2 have used anna's cap of 2. The refusal comes before layout, so
    // no print file exists for it. bob's count is separate, so b1 still prints.
    EXPECT_EQ(printRequests.paths(),
              (QStringList{printPath("a1"), printPath("a2"), printPath("b1")}));
    EXPECT_FALSE(QFile::exists(printPath("a3")));
    EXPECT_EQ(notices, QStringList{"Sorry, no more prints are allowed for this user."});
    EXPECT_FALSE(pipeline().checkIfMorePrintsAreAllowed("a3"));
    EXPECT_TRUE(pipeline().checkIfMorePrintsAreAllowed("b1"));
}

TEST_F(PrintPipelineTest, APostWithoutUserIsDownloadedButNeverPrinted) {
    writeTemplate("Alpha", QSize(60, 40));
    pipeline().addMediaToCache(
        QStringLiteral(R"({"id":"anon","images":{"standard_resolution":{"url":"%1"}}})")
            .arg(server.url("/photo/anon.jpg")));
    // A post with no user is still downloaded, but printing is refused with the same notice as an
    // exhausted cap.
    pipeline().processInstagramMediaForPrinting("anon");
    finishAll();

    EXPECT_TRUE(QFile::exists(photoPath("anon")));
    EXPECT_FALSE(QFile::exists(printPath("anon")));
    EXPECT_TRUE(printRequests.all().empty());
    EXPECT_EQ(notices, QStringList{"Sorry, no more prints are allowed for this user."});
}

TEST_F(PrintPipelineTest, WithoutAnyTemplateNoPrintIsRequested) {
    LogCapture log;
    log.clear();
    pipeline().addMediaToCache(postJson("p1", "anna"));
    pipeline().processInstagramMediaForPrinting("p1");
    finishAll();

    EXPECT_TRUE(printRequests.all().empty());
    // With no template nothing prints, and anna's count stays at 0.
    EXPECT_EQ(pipeline().printCap().printCountForUser("anna"), 0);
    EXPECT_TRUE(log.contains("DownloadOperation - there is no template to print media ID (p1) "
                             "with, so nothing is printed"));
}

TEST_F(PrintPipelineTest, TheHostsTemplateHasNoFallback) {
    writeTemplate("Alpha", QSize(60, 40));
    const QString beta = writeTemplate("Beta", QSize(30, 90));
    const QVariantMap alphaInfo = library().templateInfos().at(0);
    const QVariantMap betaInfo = library().templateInfos().at(1);

    // With no selection saved, the first template (Alpha, 60 wide) is used and its preview path is
    // saved under the branding key, but it is not saved as the selection.
    auto document = pipeline().getTemplateDocumentInstance();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->width(), 60);
    EXPECT_FALSE(UserDefaults::standard().objectForKey(SettingsKeys::SELECTED_TEMPLATE).isValid());
    EXPECT_EQ(UserDefaults::standard().stringForKey(SettingsKeys::branding_template_file),
              alphaInfo.value("previewPath").toString());

    // Selects Beta and then deletes its folder. The lookup must return nothing, log no reset, and
    // leave the stale selection in place rather than switch to Alpha.
    BrelUtils::setUserSetting(betaInfo, SettingsKeys::SELECTED_TEMPLATE);
    ASSERT_TRUE(QDir(beta).removeRecursively());
    LogCapture log;
    log.clear();
    EXPECT_FALSE(pipeline().getTemplateDocumentInstance());
    EXPECT_FALSE(log.contains("DownloadOperation - previously selected template is no longer "
                              "valid so ignoring it and resetting to any available first one... "));
    EXPECT_EQ(UserDefaults::standard().dictionaryForKey(SettingsKeys::SELECTED_TEMPLATE), betaInfo);
}

TEST_F(PrintPipelineTest, FileUrlsOfPostsAreReadOnlyFromBelowTheLocalFileRoot) {
    // A template with a profile-photo layer over the photo slot.
    const QString folder = writeTemplate("Alpha", QSize(60, 40));
    QByteArray xml = readFile(folder + "/template.xml");
    // Adds a 10 × 10 profile-photo element at the top-left, above the photo slot, so each print
    // also needs the post's profile picture.
    xml.replace("    </Elements>",
                R"(        <ProfilePhoto Name="ProfilePhoto" Width="10" Height="10" Left="0" )"
                R"(Top="0" ZIndex="2" KeepAspect="True" ImagePath="" Overlay="Circle" )"
                R"(Rotation="0"/>)"
                "\n    </Elements>");
    ASSERT_TRUE(writeFile(folder + "/template.xml", xml));
    setSetting(true, SettingsKeys::SHOULD_AUTO_PRINT);

    const QString root = home.file("frontend");
    const QString photoInside = root + "/photos/in.jpg";
    const QString profileInside = root + "/profiles/me.jpg";
    const QString photoOutside = home.file("private/secret.jpg");
    const QString profileOutside = home.file("private/avatar.jpg");
    ASSERT_TRUE(writeFile(photoInside, jpegBytes(QSize(32, 32), Qt::green)));
    ASSERT_TRUE(writeFile(profileInside, photo));
    ASSERT_TRUE(writeFile(photoOutside, jpegBytes(QSize(32, 32), Qt::red)));
    ASSERT_TRUE(writeFile(profileOutside, photo));
    const auto post = [](const QString& id, const QString& photoFile, const QString& profileFile) {
        return QStringLiteral(R"({"id":"%1","user":{"username":"u","profile_picture":"%2"},)"
                              R"("images":{"standard_resolution":{"url":"%3"}}})")
            .arg(id, QUrl::fromLocalFile(profileFile).toString(),
                 QUrl::fromLocalFile(photoFile).toString());
    };

    // Without a root, as for a front end from the web, no local file is read.
    EXPECT_EQ(pipeline().localFileRoot(), QString());
    LogCapture log;
    log.clear();
    // With no root set, every file URL is refused, even one under the folder that later becomes
    // the root.
    pipeline().addMediaToCache(post("web", photoInside, profileInside));
    finishAll();
    EXPECT_EQ(log.lines().value(0),
              "error: Refusing local file " + photoInside + ": local files are not allowed");

    // Once a root is set, files must lie below it. The refusal quotes the root's canonical path,
    // and the refused photo fails like any download.
    pipeline().setLocalFileRoot(root);
    log.clear();
    pipeline().addMediaToCache(post("outside", photoOutside, profileInside));
    finishAll();
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    EXPECT_EQ(log.lines().value(0),
              "error: Refusing local file " + photoOutside + ": outside " + canonicalRoot);
    EXPECT_TRUE(log.contains("DownloadOperation: failed downloading image from url (" +
                             QUrl::fromLocalFile(photoOutside).toString() + ")..."));

    // A refused profile picture does not stop a print. "inside" prints without storing that
    // picture, while "both-inside" stores its picture where LayoutEngine looks for it.
    pipeline().addMediaToCache(post("inside", photoInside, profileOutside));
    pipeline().addMediaToCache(post("both-inside", photoInside, profileInside));
    finishAll();

    EXPECT_EQ(printRequests.paths(), (QStringList{printPath("inside"), printPath("both-inside")}));
    for (const QString id : {"web", "outside"}) {
        EXPECT_FALSE(QFile::exists(photoPath(id))) << id.toStdString();
        EXPECT_FALSE(QFile::exists(printPath(id))) << id.toStdString();
    }
    const QImage print(printPath("inside"));
    // (40, 30) lies outside the 10 × 10 profile area, so it shows the photo. Green there means the
    // inside photo was printed, not the red one outside.
    EXPECT_GT(qGreen(print.pixel(40, 30)), 200);
    EXPECT_LT(qRed(print.pixel(40, 30)), 60);
    // The profile photo outside the root was refused; the one inside was copied.
    EXPECT_TRUE(
        log.contains("Refusing local file " + profileOutside + ": outside " + canonicalRoot));
    const auto stored = [this](const QString& file) {
        return LayoutEngine::profilePhotoPathForURL(dataDirectory,
                                                    QUrl::fromLocalFile(file).toString());
    };
    EXPECT_FALSE(QFile::exists(stored(profileOutside)));
    EXPECT_TRUE(QFile::exists(stored(profileInside)));
    // File URLs are read straight from disk, never through the server.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(PrintPipelineTest, AStalledPhotoFailsWithinTheLimitAndThePrintQueuedBehindItFollows) {
    writeTemplate("Alpha", QSize(60, 40));
    // Downloads give up after 2 s. The stalled photo blocks at the gate, and next's print request,
    // queued behind it, must still print after the stalled one gives up.
    setSetting(qint64(2), SettingsKeys::DOWNLOAD_TIMEOUT_SECONDS);
    LogCapture log;
    log.clear();
    // "/gate/" photos are taken and never answered while the gate is shut.
    pipeline().addMediaToCache(postJson("stalled", "anna", "/gate/"));
    pipeline().addMediaToCache(postJson("next", "ben"));
    pipeline().processInstagramMediaForPrinting("stalled");
    pipeline().processInstagramMediaForPrinting("next");

    // Polls until both the print and the notice appear. The notice quotes the timeout in seconds.
    ASSERT_TRUE(waitUntil([&] { return !printRequests.all().empty() && !notices.isEmpty(); }));
    EXPECT_TRUE(gateEntered.load());
    EXPECT_EQ(printRequests.paths(), QStringList{printPath("next")});
    EXPECT_EQ(notices,
              QStringList{"The photo did not arrive within 2 seconds, so it was not printed."});
    EXPECT_FALSE(QFile::exists(photoPath("stalled")));
    // By now both downloads of the stalled photo, the prefetch and the print request's own, have
    // timed out. So the log shows two timeouts for one id.
    gate.open();
    finishAll();
    // The prefetch and the request each gave up.
    EXPECT_EQ(log.lines()
                  .filter("DownloadOperation - download for media ID (stalled) failed: Operation "
                          "timed out")
                  .size(),
              2);
}

TEST_F(PrintPipelineTest, AllowingInvalidCertificatesIsWarnedAbout) {
    LogCapture log;
    log.clear();
    // Returns whether the setting is on, and logs a single warning only when it is.
    EXPECT_FALSE(PrintPipeline::warnIfInvalidCertificatesAllowed());
    EXPECT_TRUE(log.printableLines().empty());

    setSetting(true, SettingsKeys::ALLOW_INVALID_CERTIFICATES);
    EXPECT_TRUE(PrintPipeline::warnIfInvalidCertificatesAllowed());
    EXPECT_EQ(log.printableLines(),
              std::vector<std::string>{"warning: ALLOW_INVALID_CERTIFICATES is on - server "
                                       "certificates are accepted without verification"});
}

} // namespace
