#include "AppVersion.h"
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/TestHome.h"
#include "utils/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

class StartupTest : public ::testing::Test {
protected:
    // Runs the window set-up and the launch sequence as main() does.
    bool launch(AppDelegate& delegate) {
        delegate.awakeFromNib();
        return delegate.applicationDidFinishLaunching();
    }

    QString defaultDataDirectory() const { return home_.path() + "/Pictures/quillary/"; }

    TestHome home_;
    LogCapture log_;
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
    const QStringList expected = {"created subdirectory: " + dataDirectory + "originals",
                                  "created subdirectory: " + dataDirectory + "prints",
                                  "created subdirectory: " + dataDirectory + "templates"};
    EXPECT_EQ(created, expected);
    for (const char* name : {"originals", "prints", "templates"}) {
        EXPECT_TRUE(QFileInfo(dataDirectory + name).isDir()) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(dataDirectory + "incoming"));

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
    ASSERT_GE(startingAt, 1);
    EXPECT_EQ(messages.at(startingAt - 1), QString(87, QLatin1Char('-')));
    ASSERT_GT(messages.size(), startingAt + 1);
    EXPECT_TRUE(messages.at(startingAt + 1).startsWith(QLatin1String("OS Version ")));

    Log::flush();
    const QDir logs(Paths::logsDirectory(Paths::processName()));
    const QStringList files =
        logs.entryList({Paths::processName() + " *.log"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << logs.path().toStdString();
    QFile file(logs.filePath(files.last()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(starting.toUtf8()));
}

TEST_F(StartupTest, RegistersTheDefaultsOfTheWindowAndTheLaunch) {
    AppDelegate delegate;
    ASSERT_TRUE(launch(delegate));

    UserDefaults& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.integerForKey(SettingsKeys::MAX_ALLOWED_PRINTS), 0);
    EXPECT_TRUE(defaults.objectForKey(SettingsKeys::MAX_ALLOWED_PRINTS).isValid());
    EXPECT_TRUE(defaults.boolForKey(SettingsKeys::NSApplicationCrashOnExceptions));
    // Registered defaults are not stored.
    EXPECT_FALSE(defaults.storedValues().contains(SettingsKeys::MAX_ALLOWED_PRINTS));
    EXPECT_NE(delegate.printOperationsQueue(), nullptr);
}

TEST_F(StartupTest, EveryStartEmptiesIncomingAndReusesTheStoredDirectory) {
    const QString dataDirectory = defaultDataDirectory();
    {
        AppDelegate first;
        ASSERT_TRUE(launch(first));
    }
    ASSERT_TRUE(writeFile(dataDirectory + "incoming/left-over.jpg", "x"));
    ASSERT_TRUE(writeFile(dataDirectory + "incoming/nested/deeper.jpg", "y"));
    ASSERT_TRUE(writeFile(dataDirectory + "prints/kept.jpg", "z"));
    log_.clear();

    // The Pictures folder moving does not move the data directory.
    ASSERT_TRUE(
        writeFile(home_.file(".config/user-dirs.dirs"), "XDG_PICTURES_DIR=\"$HOME/Elsewhere\"\n"));
    ASSERT_EQ(Paths::picturesDirectory(), home_.path() + "/Elsewhere");
    AppDelegate second;
    ASSERT_TRUE(launch(second));

    EXPECT_EQ(second.images_directory(), dataDirectory);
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
    UserDefaults::standard().setObject(blocker + "/data/", SettingsKeys::DATA_DIRECTORY);
    UserDefaults::standard().synchronize();

    AppDelegate delegate;
    ASSERT_TRUE(launch(delegate));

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

    window->helpButton()->click();
    EXPECT_TRUE(window->helpView()->isVisible());
    EXPECT_FALSE(window->helpButton()->isChecked());

    window->helpButton()->click();
    EXPECT_FALSE(window->helpView()->isVisible());

    window->homeButton()->click();
    EXPECT_FALSE(window->homeButton()->isChecked());
}

TEST(ToolkitCheck, RefusesARuntimeOlderThanTheBuild) {
    struct Case {
        const char* runtime;
        const char* built;
        bool supported;
    };
    const Case cases[] = {
        {"6.4.2", "6.4.2", true},   {"6.5.0", "6.4.2", true}, {"6.4.1", "6.4.2", false},
        {"5.15.8", "6.4.2", false}, {"", "6.4.2", false},     {"7.0", "6.4.2", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppDelegate::isToolkitSupported(c.runtime, c.built), c.supported)
            << c.runtime << " vs " << c.built;
    }
}

} // namespace
