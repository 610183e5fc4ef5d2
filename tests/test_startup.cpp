/*
 * Starts the application the way main() does, through AppDelegate with a fake reachability probe,
 * a TestHome and captured logging, then checks what each launch leaves behind. The checks cover
 * the stored data directory and its subfolders, the log banner and log file, registered defaults,
 * the emptied incoming folder, toolbar behaviour, the template editor, the images-folder opener,
 * the reachability monitor, the send-debug-log flow and the full-screen kiosk start. StartupTest
 * owns the home, the log capture and a FakeNetwork shared with the probe. launch() installs the
 * probe, then runs awakeFromNib and applicationDidFinishLaunching in that order. Results that
 * arrive later, from the monitor, child processes or the web page, are polled with waitUntil.
 */
#include "AppVersion.h"
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/StartPage.h"
#include "editor/TEMasterWindowController.h"
#include "platform/Log.h"
#include "platform/LoggingSetup.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/RollingFileSink.h"
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/ProgressWindow.h"
#include "support/SendDebugLogWindowController.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"
#include "support/Waiting.h"
#include "utils/SettingsKeys.h"
#include "web/WebViewWrapper.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Stands in for the network: the flags every reading of the watched host gives, the names asked
// for, and how many readings were made on the main thread (where one could freeze the station).
struct FakeNetwork {
    // Guards every field, because the probe counts readings made off the main thread while the
    // test reads and changes the same fields from the main thread.
    std::mutex mutex;
    // Every reading returns this value until set() changes it. It starts as reachable.
    Reachability::Flags flags = Reachability::kReachable;
    QStringList hosts;
    int mainThreadReadings = 0;

    // The lambda captures the shared pointer rather than this, so the recorded state lives as long
    // as any copy of the probe does. Each call records the host and counts main-thread calls. It
    // returns a value on every call and never nullopt.
    Reachability::Probe probe(const std::shared_ptr<FakeNetwork>& self) {
        return [self](const QString& host) {
            std::lock_guard lock(self->mutex);
            self->hosts.append(host);
            self->mainThreadReadings += MainThread::isCurrent() ? 1 : 0;
            return std::optional<Reachability::Flags>(self->flags);
        };
    }
    void set(Reachability::Flags value) {
        std::lock_guard lock(mutex);
        flags = value;
    }
    int readingsOnTheMainThread() {
        std::lock_guard lock(mutex);
        return mainThreadReadings;
    }
};

class StartupTest : public ::testing::Test {
protected:
    // Runs the window set-up and the launch sequence as main() does, with the fake network: no
    // test asks the resolver about a public host.
    bool launch(AppDelegate& delegate) {
        delegate.setReachabilityProbe(network_->probe(network_));
        delegate.awakeFromNib();
        return delegate.applicationDidFinishLaunching();
    }

    // A first start puts the data directory in the Pictures folder under the test home. The
    // trailing slash lets paths such as "originals" or "incoming/..." be appended directly.
    QString defaultDataDirectory() const { return home_.path() + "/Pictures/quillary/"; }

    // Waits for the monitor's first report to reach the setting.
    static bool reported(const QString& stored) {
        // The setting holds the text "YES" or "NO", as the monitor last reported. This polls until
        // it equals stored or waitUntil gives up.
        return waitUntil([&stored] {
            return UserDefaults::standard().stringForKey(SettingsKeys::IS_INTERNET_RECHABLE) ==
                   stored;
        });
    }

    // Declared first, so the home is constructed before the log capture and the network, and
    // destroyed after them.
    TestHome home_;
    LogCapture log_;
    // Shared so that the probe lambda and the test see the same state. Calling set() before
    // launch() decides what the monitor first reports.
    std::shared_ptr<FakeNetwork> network_ = std::make_shared<FakeNetwork>();
};

TEST_F(StartupTest, FirstStartStoresTheDataDirectoryAndCreatesItsFolders) {
    AppDelegate delegate;
    ASSERT_TRUE(launch(delegate));

    const QString dataDirectory = defaultDataDirectory();
    EXPECT_EQ(UserDefaults::standard().stringForKey(SettingsKeys::DATA_DIRECTORY), dataDirectory);
    EXPECT_EQ(delegate.images_directory(), dataDirectory);

    QStringList created;
    for (const QString& message : log_.messages()) {
        if (message.startsWith(QLatin1String("created subdirectory: "))) {
            created.append(message);
        }
    }
    // A first start creates the three subfolders in this order and logs each once. It does not
    // create incoming.
    const QStringList expected = {"created subdirectory: " + dataDirectory + "originals",
                                  "created subdirectory: " + dataDirectory + "prints",
                                  "created subdirectory: " + dataDirectory + "templates"};
    EXPECT_EQ(created, expected);
    for (const char* name : {"originals", "prints", "templates"}) {
        EXPECT_TRUE(QFileInfo(dataDirectory + name).isDir()) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(dataDirectory + "incoming"));
    // The shipped templates are in place on the very first start.
    EXPECT_FALSE(
        QDir(dataDirectory + "templates").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // The analytics queue folder is created under the home's local share folder and logged on the
    // first start.
    const QString analytics = home_.path() + "/.local/share/quillary/squeue";
    EXPECT_TRUE(QFileInfo(analytics).isDir());
    EXPECT_TRUE(log_.contains("created directory: " + analytics));
}

TEST_F(StartupTest, LogsTheBannerToTheConsoleAndTheLogFile) {
    AppDelegate delegate;
    ASSERT_TRUE(launch(delegate));

    const QString starting = QStringLiteral("Starting Quillary Version %1.%2")
                                 .arg(QUILLARY_SHORT_VERSION, QUILLARY_BUILD_VERSION);
    const QStringList messages = log_.messages();
    const qsizetype startingAt = messages.indexOf(starting);
    // The index must be at least 1 so that the line of 87 dashes fits before the banner. The
    // banner joins the short and build versions with a dot and is followed by the OS Version line.
    ASSERT_GE(startingAt, 1);
    EXPECT_EQ(messages.at(startingAt - 1), QString(87, QLatin1Char('-')));
    ASSERT_GT(messages.size(), startingAt + 1);
    EXPECT_TRUE(messages.at(startingAt + 1).startsWith(QLatin1String("OS Version ")));

    // The file logger is process-wide: it stays where the first start in this process put it.
    Log::flush();
    ASSERT_NE(Logging::fileLogger(), nullptr);
    const QString logFile = Logging::fileLogger()->currentLogFilePath();
    if (!logFile.startsWith(home_.path())) {
        GTEST_SKIP() << "the file logger belongs to an earlier test of this process";
    }
    // The log file's name starts with the process name followed by a space.
    EXPECT_TRUE(QFileInfo(logFile).fileName().startsWith(Paths::processName() + " "));
    QFile file(logFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << logFile.toStdString();
    EXPECT_TRUE(file.readAll().contains(starting.toUtf8()));
}

TEST_F(StartupTest, RegistersTheDefaultsOfTheWindowAndTheLaunch) {
    AppDelegate delegate;
    ASSERT_TRUE(launch(delegate));

    UserDefaults& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.integerForKey(SettingsKeys::MAX_ALLOWED_PRINTS), 0);
    // The default is visible through objectForKey even though the next check shows storedValues
    // does not hold it.
    EXPECT_TRUE(defaults.objectForKey(SettingsKeys::MAX_ALLOWED_PRINTS).isValid());
    EXPECT_TRUE(defaults.boolForKey(SettingsKeys::NSApplicationCrashOnExceptions));
    // Registered defaults are not stored.
    EXPECT_FALSE(defaults.storedValues().contains(SettingsKeys::MAX_ALLOWED_PRINTS));
    // The launch also sets up the print operations queue.
    EXPECT_NE(delegate.printOperationsQueue(), nullptr);
}

TEST_F(StartupTest, EveryStartEmptiesIncomingAndReusesTheStoredDirectory) {
    const QString dataDirectory = defaultDataDirectory();
    {
        AppDelegate first;
        ASSERT_TRUE(launch(first));
    }
    // Both folders get files, nested ones included. Only incoming is expected to be emptied by the
    // next start.
    ASSERT_TRUE(writeFile(dataDirectory + "incoming/left-over.jpg", "x"));
    ASSERT_TRUE(writeFile(dataDirectory + "incoming/nested/deeper.jpg", "y"));
    ASSERT_TRUE(writeFile(dataDirectory + "prints/kept.jpg", "z"));
    log_.clear();

    // The Pictures folder moving does not move the data directory.
    ASSERT_TRUE(
        writeFile(home_.file(".config/user-dirs.dirs"), "XDG_PICTURES_DIR=\"$HOME/Elsewhere\"\n"));
    // Confirms that the user-dirs file really moved the Pictures folder before the second launch.
    // Otherwise the check of images_directory below would prove nothing.
    ASSERT_EQ(Paths::picturesDirectory(), home_.path() + "/Elsewhere");
    AppDelegate second;
    ASSERT_TRUE(launch(second));

    EXPECT_EQ(second.images_directory(), dataDirectory);
    // The second start logs the originals subfolder again and logs clearing incoming. It leaves
    // incoming as an empty folder, hidden entries included, and keeps the file in prints.
    EXPECT_TRUE(log_.contains("created subdirectory: " + dataDirectory + "originals"));
    EXPECT_TRUE(log_.contains("Clearing incoming directory " + dataDirectory + "incoming..."));
    EXPECT_TRUE(QFileInfo(dataDirectory + "incoming").isDir());
    EXPECT_TRUE(QDir(dataDirectory + "incoming")
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dataDirectory + "prints/kept.jpg"));
}

TEST_F(StartupTest, AnUnusableDataDirectoryIsLoggedAndStartUpGoesOn) {
    // A regular file where the data directory should be: no folder can be made below it, even
    // for root.
    const QString blocker = home_.file("blocker");
    ASSERT_TRUE(writeFile(blocker, "not a folder"));
    // Writing the path below the blocker and synchronizing stores it before launch. The delegate
    // then uses it rather than the default under Pictures.
    UserDefaults::standard().setObject(blocker + "/data/", SettingsKeys::DATA_DIRECTORY);
    UserDefaults::standard().synchronize();

    AppDelegate delegate;
    ASSERT_TRUE(launch(delegate));

    // The failure is only logged: launch() still returned true above. The blocker file keeps its
    // contents.
    EXPECT_TRUE(log_.contains("Unable to create subdirectory: " + blocker + "/data/originals"));
    EXPECT_FALSE(log_.contains("created subdirectory: " + blocker + "/data/originals"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("not a folder"));
}

TEST_F(StartupTest, ToggleButtonsActAsPushButtonsAndHelpShowsItsPanel) {
    AppDelegate delegate;
    ASSERT_TRUE(launch(delegate));
    MainWindow* window = delegate.window();
    window->show();
    ASSERT_FALSE(window->helpView()->isVisible());

    // Each click leaves the button unchecked, while the help panel alternates between shown and
    // hidden.
    window->helpButton()->click();
    EXPECT_TRUE(window->helpView()->isVisible());
    EXPECT_FALSE(window->helpButton()->isChecked());

    window->helpButton()->click();
    EXPECT_FALSE(window->helpView()->isVisible());

    window->homeButton()->click();
    EXPECT_FALSE(window->homeButton()->isChecked());
}

TEST_F(StartupTest, TemplatesButtonOpensOneEditorAndBringsItBack) {
    AppDelegate delegate;
    ASSERT_TRUE(launch(delegate));
    MainWindow* window = delegate.window();
    window->show();
    EXPECT_EQ(delegate.masterWindowController(), nullptr);

    // The first click creates the editor with this delegate as its delegate. A later click brings
    // back the same controller after it has been hidden.
    window->templateEditorButton()->click();
    TEMasterWindowController* editor = delegate.masterWindowController();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->delegate(), &delegate);
    EXPECT_FALSE(window->templateEditorButton()->isChecked());

    editor->hide();
    window->templateEditorButton()->click();
    EXPECT_EQ(delegate.masterWindowController(), editor);
    EXPECT_TRUE(editor->isVisible());
}

// "Images Folder" goes through the desktop's opener; when there is none, or nothing could show the
// folder, the message window names the folder instead.
TEST_F(StartupTest, ImagesFolderWithoutAFileManagerNamesTheFolder) {
    const QString bin = home_.file("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString opened = home_.file("opened.txt");
    // PATH is narrowed to the test's bin folder so that only the xdg-open written there can be
    // found. It is restored at the end.
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit());
    AppDelegate delegate;
    ASSERT_TRUE(launch(delegate));
    ProgressWindow* notice = ProgressWindowController::sharedPrgoressWindowController().window();
    const QString expected =
        "Images folder: " + defaultDataDirectory() + " (no file manager could open it)";
    // opener is the script installed as xdg-open, empty for none. noticed says whether the message
    // window must show.
    struct Case {
        const char* name;
        QByteArray opener; // none: no opener on the path
        bool noticed;
    };
    // A script that records its argument and exits 3 stands for an opener with no application for
    // folders. The same script exiting 0 stands for a working file manager.
    const Case cases[] = {
        {"no opener", {}, true},
        {"no application for folders",
         "#!/bin/sh\necho \"$1\" > '" + opened.toLocal8Bit() + "'\nexit 3\n", true},
        {"a file manager", "#!/bin/sh\necho \"$1\" > '" + opened.toLocal8Bit() + "'\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(bin + "/xdg-open");
        QFile::remove(opened);
        if (!c.opener.isEmpty()) {
            ASSERT_TRUE(writeFile(bin + "/xdg-open", c.opener));
            // Read and execute for the owner only, which is enough for the shell to run the
            // script.
            QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::ExeOwner);
        }
        // Closing the notice before each click keeps an earlier case's message from counting.
        notice->closeWindowOnMouseDown();
        log_.clear();
        delegate.window()->openImagesDirectoryButton()->click();
        EXPECT_FALSE(delegate.window()->openImagesDirectoryButton()->isChecked());
        // The opener has been and gone.
        ASSERT_TRUE(waitUntil([&] { return delegate.findChildren<QProcess*>().isEmpty(); }));
        EXPECT_EQ(notice->isVisible(), c.noticed);
        if (c.noticed) {
            EXPECT_EQ(notice->messageToShow()->text(), expected);
            // log_ was cleared before the click, so a count of 1 means the failure is logged once
            // per click.
            EXPECT_EQ(log_.lines()
                          .filter("AppDelegate - no file manager could open the images "
                                  "folder " +
                                  defaultDataDirectory())
                          .size(),
                      1);
        }
        if (!c.opener.isEmpty()) {
            // The opener received the data directory as its single argument.
            EXPECT_EQ(readFile(opened), (defaultDataDirectory() + "\n").toUtf8());
        }
    }
    notice->closeWindowOnMouseDown();
    qputenv("PATH", savedPath);
}

// White labels on the dark strip: under the pointer, the button lightens and the label stays far
// from its background.
TEST_F(StartupTest, ToolbarLabelsStayReadableUnderThePointer) {
    AppDelegate delegate;
    ASSERT_TRUE(launch(delegate));
    MainWindow* window = delegate.window();
    window->show();
    QApplication::processEvents();
    // The grey the most pixels share, and how far the farthest pixel is from it.
    const auto labelContrast = [](const QImage& image) {
        std::array<int, 256> counts{};
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                ++counts[static_cast<size_t>(qGray(image.pixel(x, y)))];
            }
        }
        // The background is the grey shared by the most pixels. On a tie it is the lowest such
        // grey, since max_element returns the first maximum.
        const int background =
            static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
        int farthest = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The largest grey difference from that background measures how far the label
                // stands out.
                farthest = std::max(farthest, std::abs(qGray(image.pixel(x, y)) - background));
            }
        }
        return std::pair{background, farthest};
    };
    for (QToolButton* button :
         {window->homeButton(), window->templateEditorButton(), window->printSettingsButton(),
          window->openImagesDirectoryButton(), window->helpButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        for (const bool underPointer : {false, true}) {
            // WA_UnderMouse makes the button paint its hover look without a real pointer. It is
            // reset after both states have been grabbed.
            button->setAttribute(Qt::WA_UnderMouse, underPointer);
            const QImage image =
                window->topToolBarWrapperView()->grab(button->geometry()).toImage();
            const auto [background, contrast] = labelContrast(image);
            // Below 128 means the strip behind the button stays dark, even under the pointer. A
            // spread above 120 keeps the white label readable.
            EXPECT_LT(background, 128) << "under the pointer: " << underPointer;
            EXPECT_GT(contrast, 120) << "under the pointer: " << underPointer;
        }
        button->setAttribute(Qt::WA_UnderMouse, false);
    }
}

TEST(ToolkitCheck, RefusesARuntimeOlderThanTheBuild) {
    struct Case {
        const char* runtime;
        const char* built;
        bool supported;
    };
    // A runtime passes when it is the same as or newer than the build (6.5.0 and 7.0 both pass
    // against 6.4.2). An older or empty runtime fails.
    const Case cases[] = {
        {"6.4.2", "6.4.2", true},   {"6.5.0", "6.4.2", true}, {"6.4.1", "6.4.2", false},
        {"5.15.8", "6.4.2", false}, {"", "6.4.2", false},     {"7.0", "6.4.2", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppDelegate::isToolkitSupported(c.runtime, c.built), c.supported)
            << c.runtime << " vs " << c.built;
    }
}

TEST_F(StartupTest, LaunchWatchesTheHostAndStoresWhetherItIsReachable) {
    struct Case {
        QString setting;
        Reachability::Flags flags;
        QString host;
        QString stored;
    };
    // With no stored host the monitor watches the default host, and a stored host is watched as
    // given. Flags of kReachable store "YES", while 0 and 7 both store "NO".
    const Case cases[] = {
        {QString(), Reachability::kReachable, "www.example.com", "YES"},
        {"localhost", 0, "localhost", "NO"},
        {"print-desk.test", 7, "print-desk.test", "NO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        UserDefaults& defaults = UserDefaults::standard();
        // Removing the last report first makes the wait below see this launch's result. An empty
        // setting is passed as an invalid QVariant.
        defaults.removeObjectForKey(SettingsKeys::IS_INTERNET_RECHABLE);
        defaults.setObject(c.setting.isEmpty() ? QVariant() : QVariant(c.setting),
                           SettingsKeys::REACHABILITY_HOST);
        network_->set(c.flags);

        AppDelegate delegate;
        ASSERT_TRUE(launch(delegate));

        ASSERT_NE(delegate.rechability(), nullptr);
        EXPECT_EQ(delegate.rechability()->hostName(), c.host);
        EXPECT_TRUE(delegate.rechability()->isRunning());
        EXPECT_TRUE(waitUntil(
            [&] { return defaults.stringForKey(SettingsKeys::IS_INTERNET_RECHABLE) == c.stored; }));
    }
}

TEST_F(StartupTest, AnUnusableWatchedHostLeavesTheSettingAlone) {
    // A host name with a space is refused. No monitor is made, the refusal is logged, and
    // IS_INTERNET_RECHABLE stays unset.
    UserDefaults::standard().setObject(QStringLiteral("two words"),
                                       SettingsKeys::REACHABILITY_HOST);
    AppDelegate delegate;
    ASSERT_TRUE(launch(delegate));

    EXPECT_EQ(delegate.rechability(), nullptr);
    EXPECT_TRUE(log_.contains("AppDelegate - can't watch the reachability of 'two words'"));
    EXPECT_FALSE(
        UserDefaults::standard().objectForKey(SettingsKeys::IS_INTERNET_RECHABLE).isValid());
}

TEST_F(StartupTest, SendDebugLogNeedsTheInternet) {
    network_->set(0);
    AppDelegate delegate;
    ASSERT_TRUE(launch(delegate));
    // Waits for the monitor's "NO" before the click, because the button acts on that stored
    // report.
    ASSERT_TRUE(reported("NO"));
    ProgressWindow* notice = ProgressWindowController::sharedPrgoressWindowController().window();
    notice->closeWindowOnMouseDown();

    delegate.window()->sendDebugLogButton()->click();

    // The button goes by the monitor's last report and reads no flags itself.
    EXPECT_EQ(network_->readingsOnTheMainThread(), 0);
    EXPECT_EQ(delegate.sendDebugLowWindowController(), nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->messageToShow()->text(), QStringLiteral("Internet Connection Required."));
    EXPECT_TRUE(notice->iconToShow()->isVisible());
    // The notice shows the message with its icon and schedules exactly one closing.
    EXPECT_EQ(notice->scheduledClosings(), 1);
    notice->closeWindowOnMouseDown();
}

TEST_F(StartupTest, SendDebugLogOpensTheFormAndSendJoinsTheNewestLogs) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    // The mail API base URL points at a local server that answers the send endpoint with success,
    // so Send stays on the loopback.
    server.serveBytes("/api/mail.send.json", R"({"message":"success"})");
    UserDefaults::standard().setObject(server.url("/"), SettingsKeys::MAIL_API_BASE_URL);
    AppDelegate delegate;
    ASSERT_TRUE(launch(delegate));
    ASSERT_TRUE(reported("YES"));
    Log::flush();
    // The file logger is the process's: it may still write into the home of an earlier test.
    const QString folder = Logging::fileLogger()->directory();
    // Walks up from the log folder to its topmost ancestor that does not exist yet. If the folder
    // already exists, created stays the folder itself.
    QString created = folder;
    while (!QFileInfo(QFileInfo(created).path()).isDir()) {
        created = QFileInfo(created).path();
    }
    const bool folderExisted = QFileInfo(folder).isDir();
    const QString combined = folder + "/quillary_log.txt";
    // The file is removed first, so the later existence check shows that Send wrote it.
    QFile::remove(combined);

    delegate.window()->sendDebugLogButton()->click();

    EXPECT_EQ(network_->readingsOnTheMainThread(), 0);
    SendDebugLogWindowController* controller = delegate.sendDebugLowWindowController();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_TRUE(controller->wrapperView()->isVisible());
    EXPECT_FALSE(controller->okButton()->isVisible());
    // Nothing is joined until Send.
    EXPECT_FALSE(QFileInfo::exists(combined));

    // A second press keeps the controller and shows the form again.
    controller->okButton()->show();
    delegate.window()->sendDebugLogButton()->click();
    EXPECT_EQ(delegate.sendDebugLowWindowController(), controller);
    EXPECT_FALSE(controller->okButton()->isVisible());

    // A line logged while the window is open is in the mail.
    const QString marker = QStringLiteral("logged while the debug-log window was open");
    Log::info(marker);
    bool sent = false;
    QObject::connect(controller, &SendDebugLogWindowController::sendFinished,
                     [&sent](bool ok) { sent = ok; });
    controller->sendButton()->click();
    // Waits until the send is over. By then the sendFinished handler has set sent from its
    // outcome.
    ASSERT_TRUE(waitUntil([controller] { return !controller->isSending(); }));
    EXPECT_TRUE(sent);

    EXPECT_EQ(controller->logFilePath(), combined);
    EXPECT_TRUE(QFileInfo(combined).isFile());
    ASSERT_EQ(server.requestCount(), 1);
    // Only a logger of this test's home still has its files to join.
    if (folder.startsWith(home_.path())) {
        QFile file(combined);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains(marker.toUtf8()));
        EXPECT_TRUE(server.requests().first().body.contains(marker.toUtf8()));
    }
    // The first three of sortedLogFilePaths appear in the logged line in reverse order.
    QStringList chosen = Logging::fileLogger()->sortedLogFilePaths().mid(0, 3);
    std::reverse(chosen.begin(), chosen.end());
    EXPECT_TRUE(log_.contains("Debug Log files: (" + chosen.join(", ") + ")"));

    QFile::remove(combined);
    // The folder is deleted only if it did not exist before and lies outside the test home.
    if (!folderExisted && !created.startsWith(home_.path())) {
        QDir(created).removeRecursively();
    }
}

// The page's answer to a script expression, as text; empty when it gives none in time.
QString evaluateInPage(WebViewWrapper* wrapper, const QString& expression) {
    // The answer lives in a shared pointer so that a callback arriving after a timeout still
    // writes into live storage. The function returns the text, or an empty string when waitUntil
    // gives up.
    auto answer = std::make_shared<std::optional<QString>>();
    wrapper->wkWebView()->page()->runJavaScript(
        expression, [answer](const QVariant& result) { *answer = result.toString(); });
    return waitUntil([&answer] { return answer->has_value(); }) ? answer->value() : QString();
}

// A kiosk start goes full screen the way the page's own request does, once the page is there.
TEST_F(StartupTest, KioskStartGoesFullScreenWhenTheStartPageHasLoadedAndTellsThePage) {
    AppDelegate delegate;
    ASSERT_TRUE(launch(delegate));
    MainWindow* window = delegate.window();
    WebViewWrapper* wrapper = delegate.webViewWrapper();
    window->show();
    std::optional<bool> loaded;
    StartPage::whenFirstLoadEnds(wrapper, window, 20,
                                 [&loaded](bool ok, const QString&) { loaded = ok; });
    // Full screen is requested before the page has loaded, yet the window stays normal until
    // loading ends.
    StartPage::enterFullScreenWhenLoaded(window, wrapper);
    EXPECT_FALSE(window->isFullScreen());

    ASSERT_TRUE(waitUntil([&loaded] { return loaded.has_value(); }));
    EXPECT_TRUE(*loaded);
    ASSERT_TRUE(waitUntil([window] { return window->isFullScreen(); }));
    // In full screen the top toolbar is hidden, and the page's fullscreen-toggle element reports
    // aria-pressed as "true".
    EXPECT_TRUE(window->topToolBarWrapperView()->isHidden());
    EXPECT_TRUE(waitUntil([wrapper] {
        return evaluateInPage(wrapper, QStringLiteral("document.getElementById("
                                                      "'fullscreen-toggle').getAttribute("
                                                      "'aria-pressed')")) == "true";
    }));
    // No logged line may start with AppWillEnterFullScreen.
    for (const QString& line : log_.messages()) {
        EXPECT_FALSE(line.startsWith(QLatin1String("AppWillEnterFullScreen")))
            << line.toStdString();
    }
}

TEST_F(StartupTest, KioskStartGoesFullScreenAlsoWhenTheStartPageFails) {
    QTcpServer server;
    // Listening on a free local port and then closing it leaves a base URL where nothing answers,
    // so the start page load fails.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    server.close();

    AppDelegate delegate;
    delegate.setFrontendBase(base);
    ASSERT_TRUE(launch(delegate));
    MainWindow* window = delegate.window();
    window->show();
    std::optional<QString> failure;
    StartPage::whenFirstLoadEnds(delegate.webViewWrapper(), window, 20,
                                 [&failure](bool ok, const QString& reason) {
                                     failure = ok ? QStringLiteral("loaded") : reason;
                                 });
    StartPage::enterFullScreenWhenLoaded(window, delegate.webViewWrapper());

    ASSERT_TRUE(waitUntil([&failure] { return failure.has_value(); }));
    // The failure carries a non-empty reason, and full screen follows anyway.
    EXPECT_NE(*failure, QStringLiteral("loaded"));
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_TRUE(waitUntil([window] { return window->isFullScreen(); }));
}

} // namespace
