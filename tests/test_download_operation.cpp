/*
 * Tests the operation that downloads a post's photo and, when printing is wanted, composes it into
 * a template and hands the print image to a delegate. Each test starts from a fixture with a
 * temporary home, a loopback HTTP server serving one red JPEG, and a presenter that records
 * operator notices. Operations are built from MediaRecords parsed from JSON, sharing the fixture's
 * recording delegate and a template library created on first use. Most runs call main() on the
 * test thread, and two tests use extra threads. Results are judged by files under originals/ and
 * prints/, server request counts, captured log lines, delegate calls, and notices that arrive only
 * after the main thread's event loop runs.
 */
#include "composition/MediaRecord.h"
#include "platform/UserDefaults.h"
#include "print/DownloadOperation.h"
#include "print/OperatorNotice.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TemplateFixtures.h"
#include "support/TestHome.h"
#include "support/Waiting.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLibrary.h"
#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Encodes a solid-colour image as JPEG at quality 90 into memory, for example a 64x48 red photo.
// It serves both as the fixture's photo and as each guest's photo and avatar.
QByteArray jpegBytes(const QSize& size, const QColor& color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// JPEG is lossy, so colours are compared with a tolerance of 24 per channel: pure red (255,0,0)
// read back as (250,10,3) still matches.
bool isRoughly(QRgb pixel, const QColor& color) {
    return std::abs(qRed(pixel) - color.red()) <= 24 &&
           std::abs(qGreen(pixel) - color.green()) <= 24 &&
           std::abs(qBlue(pixel) - color.blue()) <= 24;
}

// Gives an empty array when the file can't be opened, so a missing file compares unequal to the
// photo bytes instead of stopping the test.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The delegate's side of the conversation, as the operation saw it.
class RecordingDelegate : public DownloadOperationDelegate {
public:
    // One call to didFinishLayoutImagesInTemplate, kept in the order the calls arrived.
    struct Finished {
        QString printImagePath;
        QString mediaID;
    };

    // The posts of these tests come from the web server only.
    QString localFileRoot() const override { return QString(); }
    // Records every name asked about, nullopt included for a post without a user, and allows only
    // when a name is present and allow is set. A nameless post is therefore refused even while
    // allow is true.
    bool checkIfMorePrintsAreAllowedForUser(const std::optional<QString>& username) const override {
        std::lock_guard lock(mutex_);
        checks_.push_back(username);
        return username.has_value() && allow;
    }
    // Throwing before the lock means a throwing call leaves no entry in finished_.
    void didFinishLayoutImagesInTemplate(const QString& printImagePath,
                                         const QString& mediaID) override {
        if (throwOnFinish) {
            throw std::runtime_error("no printer in this test");
        }
        std::lock_guard lock(mutex_);
        finished_.push_back({printImagePath, mediaID});
    }

    // Both accessors return copies taken under the lock, so a test can inspect them while
    // operations on other threads are still adding entries.
    std::vector<std::optional<QString>> checks() const {
        std::lock_guard lock(mutex_);
        return checks_;
    }
    std::vector<Finished> finished() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }

    // Atomic, so a test can flip these between runs without touching the mutex.
    std::atomic<bool> allow{true};
    std::atomic<bool> throwOnFinish{false};

private:
    // Mutable so the const permission check can lock and append.
    mutable std::mutex mutex_;
    mutable std::vector<std::optional<QString>> checks_;
    std::vector<Finished> finished_;
};

class DownloadOperationTest : public ::testing::Test {
protected:
    // Shipped templates are pointed at a path inside the test home that no test writes to, so only
    // templates written by the test itself can be found. The presenter lambda captures this
    // fixture, which is why TearDown removes it.
    void SetUp() override {
        TETemplateLibrary::setShippedTemplatesFolderPath(home.file("no-shipped-templates"));
        dataDirectory = BrelUtils::getDataDirectory();
        photo = jpegBytes(QSize(64, 48), Qt::red);
        server.serveBytes("/photo.jpg", photo);
        OperatorNotice::setPresenter(
            [this](OperatorNotice::Kind kind, const QString& message, double delaySeconds) {
                notices.push_back({kind, message, delaySeconds});
            });
    }
    // Opening the gate first lets any handler still blocked in stalled.wait() return before the
    // server member is destroyed.
    void TearDown() override {
        stalled.open();
        OperatorNotice::setPresenter({});
        TETemplateLibrary::setShippedTemplatesFolderPath(std::nullopt);
    }

    // A template folder with one photo slot and a user name field, on a page of `size`.
    QString writeTemplate(const QString& name, const QSize& size) {
        // EXPECT rather than ASSERT, because a fatal gtest assertion can't be used in a function
        // that returns a value.
        const QString folder = writePhotoTemplate(dataDirectory + "templates", name, size, true);
        EXPECT_FALSE(folder.isEmpty());
        return folder;
    }

    // Built on first call, so a test can write its templates before the library is created.
    TETemplateLibrary& library() {
        if (!library_) {
            library_ = std::make_unique<TETemplateLibrary>();
        }
        return *library_;
    }

    // Unparsable JSON yields a default MediaRecord here instead of failing.
    MediaRecord post(const QString& json) {
        return MediaRecord::fromJsonText(json).value_or(MediaRecord());
    }
    // For example, postWithPhoto("p1") is post p1 by user anna whose standard-resolution url is
    // the server's /photo.jpg.
    MediaRecord postWithPhoto(const QString& id, const QString& user = "anna") {
        return post(
            QStringLiteral(
                R"({"id":"%1","user":{"username":"%2"},"images":{"standard_resolution":{"url":"%3"}}})")
                .arg(id, user, server.url("/photo.jpg")));
    }

    // Uses the record's own id, or an empty string when it has none.
    // AnIdThatCannotNameAFileIsRefused constructs the operation directly so it can pass a
    // different id.
    std::shared_ptr<DownloadOperation> operation(const MediaRecord& record, bool explicitPrint) {
        return std::make_shared<DownloadOperation>(record.id().value_or(QString()), record,
                                                   explicitPrint, delegate, library());
    }

    // For example, id p1 maps to <data>/originals/p1.jpg, and printPath maps it to
    // <data>/prints/p1.jpg.
    QString photoPath(const QString& id) const {
        return dataDirectory + "originals/" + id + ".jpg";
    }
    QString printPath(const QString& id) const { return dataDirectory + "prints/" + id + ".jpg"; }

    struct Notice {
        OperatorNotice::Kind kind;
        QString message;
        double delaySeconds;
    };

    // Notices are delivered later on the main thread, so a few passes of the event loop let queued
    // deliveries run before notices is checked.
    void drainMainThread() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    TestHome home;
    QString dataDirectory;
    QByteArray photo;
    // Holds a stalling server's answers; opened before the server goes, so its threads can end.
    Gate stalled;
    LoopbackHttpServer server;
    RecordingDelegate delegate;
    std::vector<Notice> notices; // main thread only
    std::unique_ptr<TETemplateLibrary> library_;
};

// The first run is only a prefetch because explicitPrint is false and auto-print is unset. It
// makes one request and neither asks about the user nor composes. The second run finds the photo
// on disk and makes no new request.
TEST_F(DownloadOperationTest, APrefetchOnlyDownloadsAndALaterPrintRequestReusesThePhoto) {
    writeTemplate("Alpha", QSize(120, 80));
    LogCapture log;
    log.clear();
    const MediaRecord record = postWithPhoto("p1");

    operation(record, false)->main();
    EXPECT_EQ(fileBytes(photoPath("p1")), photo);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(delegate.checks().empty());
    EXPECT_TRUE(delegate.finished().empty());
    EXPECT_FALSE(QFile::exists(printPath("p1")));
    EXPECT_EQ(log.printableLines(), Lines{});

    operation(record, true)->main();
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(log.printableLines(),
              Lines{"info: File is already downloaded for this media ID (p1) so nothing to do..."});
    ASSERT_EQ(delegate.checks().size(), 1u);
    EXPECT_EQ(delegate.checks()[0], std::optional<QString>("anna"));
    ASSERT_EQ(delegate.finished().size(), 1u);
    EXPECT_EQ(delegate.finished()[0].printImagePath, printPath("p1"));
    EXPECT_EQ(delegate.finished()[0].mediaID, "p1");

    // The print takes the template's page size of 120x80, and pixel (60,60) lies inside the photo
    // slot.
    QImageReader reader(printPath("p1"));
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(120, 80));
    // The photo fills the page: red, not the white background.
    const QImage print = reader.read();
    EXPECT_GT(qRed(print.pixel(60, 60)), 200);
    EXPECT_LT(qGreen(print.pixel(60, 60)), 60);
}

// The auto-print setting counts as on for true or "YES" and off for unset, false or "NO". An
// explicit request prints whatever it holds. Each case uses a fresh id so no earlier download is
// reused.
TEST_F(DownloadOperationTest, PrintingIsWantedWithAutoPrintOrAnExplicitRequest) {
    writeTemplate("Alpha", QSize(40, 30));
    struct Case {
        QVariant autoPrint;
        bool explicitPrint;
        bool printed;
    };
    const Case cases[] = {
        {QVariant(), false, false},     {QVariant(false), false, false},
        {QVariant("NO"), false, false}, {QVariant(true), false, true},
        {QVariant("YES"), false, true}, {QVariant(), true, true},
        {QVariant(false), true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        UserDefaults::standard().setObject(c.autoPrint, SettingsKeys::SHOULD_AUTO_PRINT);
        const QString id = QStringLiteral("auto%1").arg(n++);
        operation(postWithPhoto(id), c.explicitPrint)->main();
        EXPECT_TRUE(QFile::exists(photoPath(id))) << id.toStdString();
        EXPECT_EQ(QFile::exists(printPath(id)), c.printed) << id.toStdString();
        const auto finished = delegate.finished();
        // finished() accumulates over all cases, so only its last entry is compared with this
        // case's id.
        EXPECT_EQ(!finished.empty() && finished.back().mediaID == id, c.printed)
            << id.toStdString();
    }
}

// Posts a, b and c have no usable url: a logs nothing, while b and c log an error, yet all three
// still reach the check and are printed. Post d's 404 logs two lines and stops before printing. No
// case leaves a photo file behind.
TEST_F(DownloadOperationTest, ThePhotoStepLogsWhatIsMissingAndStopsOnlyWhenTheDownloadFails) {
    writeTemplate("Alpha", QSize(40, 30));
    server.route("/missing.jpg", {404, "no such photo", {}, true});
    const QString missingUrl = server.url("/missing.jpg");
    struct Case {
        QString json;
        Lines lines;
        bool printed;
    };
    const Case cases[] = {
        {R"({"id":"a","user":{"username":"u"}})", {}, true},
        {R"({"id":"b","user":{"username":"u"},"images":{}})",
         {"error: Can't retrive image url to download.."},
         true},
        {R"({"id":"c","user":{"username":"u"},"images":{"standard_resolution":{}}})",
         {"error: Can't retrive image url to download.."},
         true},
        {QStringLiteral(
             R"({"id":"d","user":{"username":"u"},"images":{"standard_resolution":{"url":"%1"}}})")
             .arg(missingUrl),
         {QStringLiteral("error: DownloadOperation: failed downloading image from url (%1)...")
              .arg(missingUrl)
              .toStdString(),
          "warning: DownloadOperation - download for media ID (d) failed: HTTP status 404"},
         false},
    };
    for (const Case& c : cases) {
        LogCapture log;
        log.clear();
        const MediaRecord record = post(c.json);
        const QString id = *record.id();
        operation(record, true)->main();
        EXPECT_EQ(log.printableLines(), c.lines) << id.toStdString();
        EXPECT_EQ(QFile::exists(printPath(id)), c.printed) << id.toStdString();
        EXPECT_FALSE(QFile::exists(photoPath(id))) << id.toStdString();
    }
    // A failed download asks nothing and reports nothing; the operator hears of it.
    EXPECT_EQ(delegate.checks().size(), 3u);
    // Only a, b and c reach the user check and the delegate.
    EXPECT_EQ(delegate.finished().size(), 3u);
    drainMainThread();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].message, "The photo could not be downloaded, so it was not printed.");
}

// The first post is refused because allow is false. The second has no user, so the check receives
// nullopt and refuses it even though allow is back on. Both photos are still downloaded, because
// the download comes before the check.
TEST_F(DownloadOperationTest, ARefusedOrNamelessUserGetsTheNoticeAndNoPrint) {
    writeTemplate("Alpha", QSize(40, 30));
    delegate.allow = false;
    operation(postWithPhoto("refused"), true)->main();
    delegate.allow = true;
    operation(
        post(QStringLiteral(R"({"id":"nameless","images":{"standard_resolution":{"url":"%1"}}})")
                 .arg(server.url("/photo.jpg"))),
        true)
        ->main();

    EXPECT_EQ(delegate.checks(),
              (std::vector<std::optional<QString>>{QString("anna"), std::nullopt}));
    EXPECT_TRUE(delegate.finished().empty());
    EXPECT_TRUE(QFile::exists(photoPath("refused")));
    EXPECT_TRUE(QFile::exists(photoPath("nameless")));
    EXPECT_FALSE(QFile::exists(printPath("refused")));
    EXPECT_FALSE(QFile::exists(printPath("nameless")));

    EXPECT_TRUE(notices.empty()); // shown later, on the main thread
    drainMainThread();
    ASSERT_EQ(notices.size(), 2u);
    for (const Notice& notice : notices) {
        EXPECT_EQ(notice.kind, OperatorNotice::Kind::Error);
        EXPECT_EQ(notice.message, "Sorry, no more prints are allowed for this user.");
        // Both refusals use the same error notice, shown after a 5 second delay.
        EXPECT_DOUBLE_EQ(notice.delaySeconds, 5.0);
    }
}

// Cancelling before main() means no request is ever made. The second case cancels from inside the
// server handler while the photo is being served.
TEST_F(DownloadOperationTest, ACancelledOperationStopsBeforeDownloadingAndBeforeComposing) {
    writeTemplate("Alpha", QSize(40, 30));
    const auto never = operation(postWithPhoto("never"), true);
    never->cancel();
    never->main();
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(QFile::exists(photoPath("never")));

    // Cancelled while its photo is on the way: the photo is kept, nothing is composed.
    std::shared_ptr<DownloadOperation> during;
    // The handler captures during by reference, and during is assigned before main() runs, so the
    // pointer is set by the time a request arrives.
    server.setHandler([&](const LoopbackHttpServer::Request&) {
        during->cancel();
        return LoopbackHttpServer::Response{200, photo, {}, true};
    });
    during = operation(
        post(
            QStringLiteral(
                R"({"id":"during","user":{"username":"u"},"images":{"standard_resolution":{"url":"%1"}}})")
                .arg(server.url("/cancel-me.jpg"))),
        true);
    during->main();
    EXPECT_EQ(fileBytes(photoPath("during")), photo);
    EXPECT_TRUE(delegate.checks().empty());
    EXPECT_TRUE(delegate.finished().empty());
    EXPECT_FALSE(QFile::exists(printPath("during")));
}

// With no template at all, the user check still happens (one check), but nothing reaches the
// delegate, and a single error line is logged.
TEST_F(DownloadOperationTest, WithoutAnyTemplateNothingIsPrintedAndTheReasonIsLogged) {
    LogCapture log;
    log.clear();
    ASSERT_TRUE(library().templateInfos().isEmpty());
    operation(postWithPhoto("lonely"), true)->main();
    EXPECT_TRUE(QFile::exists(photoPath("lonely")));
    EXPECT_EQ(delegate.checks().size(), 1u);
    EXPECT_TRUE(delegate.finished().empty());
    EXPECT_FALSE(QFile::exists(printPath("lonely")));
    EXPECT_EQ(log.printableLines(),
              Lines{"error: DownloadOperation - there is no template to print "
                    "media ID (lonely) with, so nothing is printed"});
}

// The selection is stored as Beta's whole info map. After Beta's folder is deleted, the next run
// logs that the selection is invalid, clears the setting, and prints with Alpha's 120x80 page.
TEST_F(DownloadOperationTest, ADeletedSelectedTemplateFallsBackToTheFirstAndClearsTheSelection) {
    writeTemplate("Alpha", QSize(120, 80));
    const QString beta = writeTemplate("Beta", QSize(50, 90));
    ASSERT_EQ(library().templateInfos().size(), 2);
    // Index 1 relies on the library listing Beta second; the ASSERT on its name guards that.
    const QVariantMap betaInfo = library().templateInfos().at(1);
    ASSERT_EQ(betaInfo.value("name"), "Beta");
    BrelUtils::setUserSetting(betaInfo, SettingsKeys::SELECTED_TEMPLATE);

    operation(postWithPhoto("sel1"), true)->main();
    EXPECT_EQ(QImageReader(printPath("sel1")).size(), QSize(50, 90));

    ASSERT_TRUE(QDir(beta).removeRecursively());
    LogCapture log;
    log.clear();
    operation(postWithPhoto("sel2"), true)->main();

    // Loading the deleted template's file is reported by the library first.
    const Lines lines = log.printableLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              std::string{"error: DownloadOperation - previously selected template is no longer "
                          "valid so ignoring it and resetting to any available first one... "});
    EXPECT_FALSE(UserDefaults::standard().objectForKey(SettingsKeys::SELECTED_TEMPLATE).isValid());
    EXPECT_EQ(QImageReader(printPath("sel2")).size(), QSize(120, 80));
    ASSERT_EQ(delegate.finished().size(), 2u);
    EXPECT_EQ(delegate.finished()[1].mediaID, "sel2");
}

// A directory at the print path stops the composed image from being written, so the delegate gets
// no call and the reason is logged.
TEST_F(DownloadOperationTest, APrintImageThatCannotBeWrittenIsNotReported) {
    writeTemplate("Alpha", QSize(40, 30));
    // A folder where the print image should go: it can't be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(printPath("blocked")));
    LogCapture log;
    log.clear();
    operation(postWithPhoto("blocked"), true)->main();
    EXPECT_TRUE(delegate.finished().empty());
    EXPECT_TRUE(log.contains("DownloadOperation - the print image for media ID (blocked) was not "
                             "written, so nothing is printed"));
}

// A 600x400 page makes each write take longer. A watcher thread reads the print's size over and
// over while five reruns replace the file. Zero misses means no read ever saw a missing or partial
// image, and six finished calls are the first run plus five reruns.
TEST_F(DownloadOperationTest, AnEarlierPrintImageStaysReadableWhileItIsReplaced) {
    writeTemplate("Alpha", QSize(600, 400));
    operation(postWithPhoto("steady"), true)->main();
    ASSERT_TRUE(QFile::exists(printPath("steady")));

    std::atomic<bool> done{false};
    std::atomic<int> misses{0};
    std::atomic<int> looks{0};
    std::thread watcher([&] {
        while (!done.load()) {
            if (QImageReader(printPath("steady")).size() != QSize(600, 400)) {
                ++misses;
            }
            ++looks;
        }
    });
    for (int i = 0; i < 5; ++i) {
        operation(postWithPhoto("steady"), true)->main();
    }
    done = true;
    watcher.join();
    EXPECT_GT(looks.load(), 0);
    EXPECT_EQ(misses.load(), 0);
    EXPECT_EQ(delegate.finished().size(), 6u);
}

// The delegate's exception is caught by the operation. log.lines() includes every line, and
// exactly two error lines are logged: the exception's message, then one starting with a fixed
// prefix.
TEST_F(DownloadOperationTest, AnExceptionEndsTheRunWithTwoErrorLines) {
    writeTemplate("Alpha", QSize(40, 30));
    delegate.throwOnFinish = true;
    LogCapture log;
    log.clear();
    operation(postWithPhoto("thrown"), true)->main();
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "error: DownloadOperation: Got error no printer in this test");
    EXPECT_TRUE(lines[1].startsWith("error: CallStrack symbol is: ")) << lines[1].toStdString();
}

// An id containing ".." is refused before any request, and nothing is written beside the data
// directory.
TEST_F(DownloadOperationTest, AnIdThatCannotNameAFileIsRefused) {
    LogCapture log;
    log.clear();
    const MediaRecord record = postWithPhoto("x");
    DownloadOperation escaping("../escape", record, true, delegate, library());
    escaping.main();
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(QFile::exists(dataDirectory + "escape.jpg"));
    EXPECT_EQ(log.printableLines(),
              Lines{"error: DownloadOperation - media ID (../escape) can't be "
                    "used as a file name, so nothing is done"});
}

// downloadOptions is static and reads the setting on each call. Certificates are verified unless
// the setting is true or "YES".
TEST_F(DownloadOperationTest, DownloadsVerifyCertificatesUnlessTheSettingAllowsAnything) {
    const std::pair<QVariant, bool> cases[] = {
        {QVariant(), true},      {QVariant(false), true},  {QVariant("NO"), true},
        {QVariant(true), false}, {QVariant("YES"), false},
    };
    for (const auto& [value, verified] : cases) {
        UserDefaults::standard().setObject(value, SettingsKeys::ALLOW_INVALID_CERTIFICATES);
        EXPECT_EQ(DownloadOperation::downloadOptions(QString()).verifyCertificates, verified)
            << value.toString().toStdString();
    }
}

// Profile photo addresses are the posters' to choose: one ending in another post's "<id>.jpg" and
// two ending in the same generic name, all composed at the same time.
TEST_F(DownloadOperationTest, EveryPrintShowsItsOwnPhotoAndItsOwnProfilePhoto) {
    // The avatar is checked at the frame's centre (150,50), and the photo at (40,50), which lies
    // outside the frame.
    const QRect avatarFrame(120, 20, 60, 60);
    ASSERT_FALSE(writePhotoAndProfileTemplate(dataDirectory + "templates", "Faces", QSize(200, 100),
                                              avatarFrame)
                     .isEmpty());
    struct Guest {
        QString id;
        QColor photo;
        QString avatarPath;
        QColor avatar;
    };
    // Anna's and ben's avatar addresses both end in avatar.jpg, and cleo's ends in wed-052.jpg,
    // another guest's id. Profile photos must still land in separate files, one per guest.
    const std::vector<Guest> guests = {
        {"wed-051", Qt::red, "/guests/anna/avatar.jpg", Qt::green},
        {"wed-052", Qt::blue, "/guests/ben/avatar.jpg", Qt::yellow},
        {"wed-053", Qt::magenta, "/guests/cleo/wed-052.jpg", Qt::cyan},
    };
    // Every profile photo is held back until all three were asked for, so the runs overlap.
    std::atomic<int> avatarRequests{0};
    Gate allAsked;
    // Post photos are answered at once. Each avatar request blocks until the third has arrived and
    // opened the gate, so the test only finishes if all three runs are fetching avatars at the
    // same time. Unknown paths get a 404.
    server.setHandler([&](const LoopbackHttpServer::Request& request) {
        for (const Guest& guest : guests) {
            if (request.path == "/photos/" + guest.id.toUtf8() + ".jpg") {
                return LoopbackHttpServer::Response{
                    200, jpegBytes({64, 48}, guest.photo), {}, true};
            }
            if (request.path == guest.avatarPath.toUtf8()) {
                if (++avatarRequests == static_cast<int>(guests.size())) {
                    allAsked.open();
                }
                allAsked.wait();
                return LoopbackHttpServer::Response{
                    200, jpegBytes({40, 40}, guest.avatar), {}, true};
            }
        }
        return LoopbackHttpServer::Response{404, {}, {}, true};
    });

    std::vector<std::shared_ptr<DownloadOperation>> operations;
    for (const Guest& guest : guests) {
        operations.push_back(operation(
            post(
                QStringLiteral(
                    R"({"id":"%1","user":{"username":"%1","profile_picture":"%2"},"images":{"standard_resolution":{"url":"%3"}}})")
                    .arg(guest.id, server.url(guest.avatarPath),
                         server.url("/photos/" + guest.id + ".jpg"))),
            true));
    }
    std::vector<std::thread> runs;
    for (const auto& run : operations) {
        // Each thread captures its shared_ptr by value, which keeps the operation alive for as
        // long as the thread runs.
        runs.emplace_back([run] { run->main(); });
    }
    for (std::thread& run : runs) {
        run.join();
    }

    ASSERT_EQ(delegate.finished().size(), guests.size());
    for (const Guest& guest : guests) {
        SCOPED_TRACE(guest.id.toStdString());
        const QImage print(printPath(guest.id));
        ASSERT_EQ(print.size(), QSize(200, 100));
        EXPECT_TRUE(isRoughly(print.pixel(40, 50), guest.photo));
        EXPECT_TRUE(isRoughly(print.pixel(avatarFrame.center()), guest.avatar));
        EXPECT_TRUE(isRoughly(QImage(photoPath(guest.id)).pixel(10, 10), guest.photo));
    }
    // Exactly one profile file per guest shows that no two guests' avatars were saved under the
    // same name.
    EXPECT_EQ(QDir(dataDirectory + "originals/profiles").entryList(QDir::Files).size(),
              static_cast<qsizetype>(guests.size()));
}

// A 2 second limit is set, and the handler blocks until TearDown opens the stalled gate. Both the
// prefetch and the explicit run time out and log two lines each. Neither reaches the user check,
// and neither leaves a photo or a print.
TEST_F(DownloadOperationTest, APhotoThatNeverArrivesFailsAfterTheTimeLimitWithANotice) {
    writeTemplate("Alpha", QSize(40, 30));
    UserDefaults::standard().setObject(qint64(2), SettingsKeys::DOWNLOAD_TIMEOUT_SECONDS);
    // The server takes the request and says nothing until the test is over.
    server.setHandler([this](const LoopbackHttpServer::Request&) {
        stalled.wait();
        return LoopbackHttpServer::Response{200, photo, {}, true};
    });
    LogCapture log;
    log.clear();
    const QString url = server.url("/stalled.jpg");
    const MediaRecord record = post(
        QStringLiteral(
            R"({"id":"stalled","user":{"username":"u"},"images":{"standard_resolution":{"url":"%1"}}})")
            .arg(url));

    operation(record, false)->main();
    operation(record, true)->main();

    EXPECT_FALSE(QFile::exists(photoPath("stalled")));
    EXPECT_FALSE(QFile::exists(printPath("stalled")));
    EXPECT_TRUE(delegate.checks().empty());
    const QStringList failures =
        log.lines().filter("DownloadOperation: failed downloading image from url (" + url + ")");
    EXPECT_EQ(failures.size(), 2);
    EXPECT_EQ(
        log.lines().filter("DownloadOperation - download for media ID (stalled) failed").size(), 2);
    // Only the operator's own request is worth a notice.
    drainMainThread();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, OperatorNotice::Kind::Error);
    // The timeout notice names the configured limit, here 2 seconds.
    EXPECT_EQ(notices[0].message,
              "The photo did not arrive within 2 seconds, so it was not printed.");
    EXPECT_DOUBLE_EQ(notices[0].delaySeconds, 5.0);

    // Any other failure of a requested print says so without a time.
    notices.clear();
    // A 404 on a requested print gives the generic notice, which has no time in it.
    server.route("/gone.jpg", {404, "gone", {}, true});
    operation(
        post(
            QStringLiteral(
                R"({"id":"gone","user":{"username":"u"},"images":{"standard_resolution":{"url":"%1"}}})")
                .arg(server.url("/gone.jpg"))),
        true)
        ->main();
    drainMainThread();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].message, "The photo could not be downloaded, so it was not printed.");
}

// An unset, zero, negative or non-numeric setting falls back to 20 seconds, and the string "7" is
// parsed as a number. 1<<40 seconds (1099511627776) is capped at 3600. The connect timeout never
// exceeds the overall timeout.
TEST_F(DownloadOperationTest, DownloadsHaveAnOverallTimeLimitFromTheSetting) {
    const std::pair<QVariant, int> cases[] = {
        {QVariant(), 20},
        {QVariant(qint64(5)), 5},
        {QVariant("7"), 7},
        {QVariant(qint64(0)), 20},
        {QVariant(qint64(-3)), 20},
        {QVariant("soon"), 20},
        {QVariant(qint64(1) << 40), 3600},
    };
    for (const auto& [value, seconds] : cases) {
        UserDefaults::standard().setObject(value, SettingsKeys::DOWNLOAD_TIMEOUT_SECONDS);
        const Http::Options options = DownloadOperation::downloadOptions(QString());
        EXPECT_EQ(options.timeoutMs, seconds * 1000) << value.toString().toStdString();
        EXPECT_LE(options.connectTimeoutMs, options.timeoutMs);
    }
}

} // namespace
