/*
 * Checks how the template library keeps the data directory's templates folder in step with a
 * shipped templates folder, and how it lists, looks up, removes, resets, rescans and selects
 * templates. Every test gets a fresh home whose data-directory setting points at it, and a shipped
 * folder holding "Party" and "Wedding". The shipped path is static state on the library, so SetUp
 * sets it before any library is built and TearDown clears it. Folder contents are compared through
 * snapshot(), and work queued to the main thread is run through processEventsUntil(). The last
 * test runs in a child process so that the shared library starts out unmade.
 */
#include "platform/NotificationCenter.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLibrary.h"
#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The local text for ENOENT, as the library puts it into the log when a folder it tries to delete
// is not there.
const QString kNotFound = QString::fromLocal8Bit(std::strerror(ENOENT));

// The placeholders take width, height and colour in that order, so templateXml(1800, 1200,
// "#ff0000") yields Width="1800" Height="1200" BackgroundColor="#ff0000" around a single rectangle
// element.
QByteArray templateXml(int width, int height, const QString& colour) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<Template Name=\"x\" Width=\"%1\" Height=\"%2\" BackgroundColor=\"%3\">"
                          "<Elements><Rectangle Name=\"Rectangle\" Width=\"10\" Height=\"20\" "
                          "Left=\"1\" Top=\"2\" ZIndex=\"1\" KeepAspect=\"False\" Thickness=\"1\" "
                          "BackgroundColor=\"#ffffff\" Color=\"#000000\" Rotation=\"0\"/>"
                          "</Elements></Template>\n")
        .arg(width)
        .arg(height)
        .arg(colour)
        .toUtf8();
}

// Every file below `folder`, relative path to content.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    // Hidden files and every subfolder are included, so a nested file such as Wedding/art/leaf.png
    // or a dot file makes two snapshots differ.
    QDirIterator walk(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        // Keys are relative to `folder`, so two trees at different places compare equal when they
        // hold the same files with the same bytes.
        files.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return files;
}

// Keeps the list order, so tests can check both which templates are listed and in what order.
QStringList names(const QList<TETemplateLibrary::TemplateInfo>& infos) {
    QStringList result;
    for (const auto& info : infos) {
        result.append(info.value("name").toString());
    }
    return result;
}

// Waits for queued main-thread work, as the event loop would run it.
template <typename Condition> bool processEventsUntil(Condition done) {
    // The 10 second cap makes a lost queued call fail the test instead of hanging it, and each
    // pass runs events for at most 50 ms.
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // The condition is checked once more so the result matches the final state, even when the
    // deadline ran out just as the work finished.
    return done();
}

// A fresh home with a data directory and a shipped templates folder of two templates:
// "Party" (template.xml and a picture) and "Wedding" (template.xml and a nested folder).
class TemplateLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Templates live in data/templates below this directory, and the setting has to be in
        // place before any library is built.
        BrelUtils::setUserSetting(home_.file("data/"), SettingsKeys::DATA_DIRECTORY);
        ASSERT_TRUE(writeFile(shipped("Party/template.xml"), templateXml(1800, 1200, "#ff0000")));
        ASSERT_TRUE(writeFile(shipped("Party/confetti.png"), "not really a png"));
        ASSERT_TRUE(writeFile(shipped("Wedding/template.xml"), templateXml(1200, 1800, "#00ff00")));
        ASSERT_TRUE(writeFile(shipped("Wedding/art/leaf.png"), "leaf"));
        // Set last, after the shipped files exist, because building a library copies from this
        // folder straight away.
        TETemplateLibrary::setShippedTemplatesFolderPath(shippedFolder());
    }
    void TearDown() override { TETemplateLibrary::setShippedTemplatesFolderPath(std::nullopt); }

    QString shippedFolder() const { return home_.file("shipped"); }
    QString shipped(const QString& relative) const { return shippedFolder() + "/" + relative; }
    QString templatesFolder() const { return home_.file("data/templates"); }
    QString installed(const QString& relative) const { return templatesFolder() + "/" + relative; }

    TestHome home_;
};

TEST_F(TemplateLibraryTest, FirstStartCopiesEveryShippedTemplateAndListsIt) {
    // The templates folder does not exist yet, so this is the first-run path.
    ASSERT_FALSE(QFileInfo::exists(templatesFolder()));
    LogCapture log;
    TETemplateLibrary library;

    // The snapshots must match exactly, picture and template.xml included, so the copy leaves
    // nothing out and adds nothing.
    EXPECT_EQ(snapshot(templatesFolder()), snapshot(shippedFolder()));
    QStringList listed = names(library.templateInfos());
    // Sorted so that this check does not depend on the order of the listing.
    listed.sort();
    EXPECT_EQ(listed, QStringList({"Party", "Wedding"}));

    for (const QString& name : {QStringLiteral("Party"), QStringLiteral("Wedding")}) {
        const QStringList expected = {
            "error: BrelUtils - deleting old template folder [" + name +
                "] as it does not have template.xml...",
            "error: BrelUtils - unable to delete old template folder - (" + kNotFound +
                ") but would continue with copy as it may be first run of app...",
            "error: Copying Template [" + name + "] as does not exist on file system.",
        };
        // The three messages for one template must be adjacent and in this order: the delete
        // attempt, its ENOENT failure on first run, then the copy that goes ahead anyway.
        const qsizetype first = log.lines().indexOf(expected[0]);
        ASSERT_GE(first, 0) << log.lines().join('\n').toStdString();
        EXPECT_EQ(log.lines().mid(first, 3), expected);
    }
}

// Only the presence of template.xml counts: an installed template that has one is left alone, one
// without it is deleted and copied again, and a folder with no shipped counterpart is not touched.
TEST_F(TemplateLibraryTest, KeepsEditedTemplatesAndRestoresOnesMissingTheirXml) {
    // The user edited "Party"; "Wedding" lost its template.xml but kept a stray file; "Mine" is
    // the user's own and has no template.xml either.
    ASSERT_TRUE(writeFile(installed("Party/template.xml"), "edited"));
    ASSERT_TRUE(writeFile(installed("Wedding/stray.txt"), "stray"));
    ASSERT_TRUE(writeFile(installed("Mine/notes.txt"), "mine"));

    LogCapture log;
    TETemplateLibrary library;

    // The edited template is kept as it is, and the shipped picture is not merged back into it.
    EXPECT_EQ(readFile(installed("Party/template.xml")), "edited");
    EXPECT_FALSE(QFileInfo::exists(installed("Party/confetti.png")));
    // Equal snapshots also show that stray.txt went along with the old folder.
    EXPECT_EQ(snapshot(installed("Wedding")), snapshot(shipped("Wedding")));
    EXPECT_EQ(readFile(installed("Mine/notes.txt")), "mine");

    EXPECT_FALSE(log.contains("BrelUtils - deleting old template folder [Party] as it does not "
                              "have template.xml..."));
    EXPECT_TRUE(log.contains(
        "BrelUtils - deleting old template folder [Wedding] as it does not have template.xml..."));
    EXPECT_TRUE(log.contains("Copying Template [Wedding] as does not exist on file system."));
    // Deleting the old folder worked, so no complaint about it.
    EXPECT_TRUE(log.lines().filter("unable to delete old template folder").isEmpty());
}

// Points the shipped path at a plain file, so listing it fails with ENOTDIR; the failure is logged
// and the installed template is still listed.
TEST_F(TemplateLibraryTest, ShippedFolderThatCannotBeListedIsLoggedAndNothingIsCopied) {
    ASSERT_TRUE(QDir().mkpath(templatesFolder()));
    ASSERT_TRUE(writeFile(installed("Mine/template.xml"), templateXml(10, 10, "#000000")));
    const QString notAFolder = home_.file("shipped-file");
    ASSERT_TRUE(writeFile(notAFolder, "x"));
    // Overrides the fixture's shipped path for this test only; TearDown clears it again.
    TETemplateLibrary::setShippedTemplatesFolderPath(notAFolder);

    LogCapture log;
    TETemplateLibrary library;

    EXPECT_TRUE(log.contains("BrelUtils - Can't get list of all template folders..(" +
                             QString::fromLocal8Bit(std::strerror(ENOTDIR)) + ")"))
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(names(library.templateInfos()), QStringList({"Mine"}));
}

// A missing destination is not created and a missing source copies nothing, and neither case
// writes to the log.
TEST_F(TemplateLibraryTest, CopyDoesNothingWhenEitherFolderIsMissing) {
    LogCapture log;
    TETemplateLibrary::copyTemplatesFrom(shippedFolder(), home_.file("nowhere"));
    // The destination exists here; only the source is missing.
    TETemplateLibrary::copyTemplatesFrom(home_.file("nothing-shipped"), home_.path());
    EXPECT_FALSE(QFileInfo::exists(home_.file("nowhere")));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

// Only files named exactly template.xml count, at any depth and in hidden folders too. The content
// is never parsed, and each entry is named after the folder holding the file, so A/B gives "B".
TEST_F(TemplateLibraryTest, ScanFindsTemplateFilesAtAnyDepthOrderedByName) {
    const QString root = home_.file("scan");
    ASSERT_TRUE(writeFile(root + "/A/B/template.xml", "not even xml"));
    ASSERT_TRUE(writeFile(root + "/Plain/template.xml", templateXml(1, 1, "#000000")));
    ASSERT_TRUE(writeFile(root + "/.hidden/template.xml", templateXml(1, 1, "#000000")));
    ASSERT_TRUE(writeFile(root + "/NoXml/preview.png", "p"));
    ASSERT_TRUE(writeFile(root + "/Wrong/Template.xml", "case matters"));
    ASSERT_TRUE(writeFile(root + "/Wrong/template.xml.bak", "suffix matters"));

    const auto infos = TETemplateLibrary::scanDirectoryForTemplates(root);
    // Sorted by name, so ".hidden" comes before "B" and "Plain", because '.' sorts before letters.
    EXPECT_EQ(names(infos), QStringList({".hidden", "B", "Plain"}));
    QMap<QString, TETemplateLibrary::TemplateInfo> byName;
    for (const auto& info : infos) {
        byName.insert(info.value("name").toString(), info);
    }
    EXPECT_EQ(byName.keys(), QStringList({".hidden", "B", "Plain"}));
    // previewPath is built from the folder even though A/B has no preview.png.
    const TETemplateLibrary::TemplateInfo expectedB = {
        {"name", "B"},
        {"path", root + "/A/B"},
        {"documentPath", root + "/A/B/template.xml"},
        {"previewPath", root + "/A/B/preview.png"},
    };
    EXPECT_EQ(byName.value("B"), expectedB);

    // A folder that is missing and an empty path both give an empty list.
    EXPECT_TRUE(TETemplateLibrary::scanDirectoryForTemplates(home_.file("missing")).isEmpty());
    EXPECT_TRUE(TETemplateLibrary::scanDirectoryForTemplates("").isEmpty());
}

// Lookups go by exact entry name inside the templates folder. Plain files count too, the match is
// case-sensitive, and empty, dot and ".." names, as well as any name that leads out through "..",
// are refused.
TEST_F(TemplateLibraryTest, NameLookupsSeeFilesAndFoldersButNeverLeaveTheirFolder) {
    TETemplateLibrary library;
    ASSERT_TRUE(writeFile(installed("Plain file"), "x"));
    // This sits next to the templates folder and could only be reached as "../outside".
    ASSERT_TRUE(writeFile(home_.file("data/outside/template.xml"), "x"));

    struct Case {
        QString name;
        bool used;
        bool shipped;
    };
    const Case cases[] = {
        {"Party", true, true},
        {"Plain file", true, false},
        {"Unknown", false, false},
        {"party", false, false},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"../outside", false, false},
        {"../data/templates/Party", false, false},
    };
    for (const Case& c : cases) {
        // isTemplateNameUsed looks at the installed templates, isDefaultAppTemplate at the shipped
        // folder, and only "Party" is both.
        EXPECT_EQ(TETemplateLibrary::isTemplateNameUsed(c.name), c.used) << c.name.toStdString();
        EXPECT_EQ(TETemplateLibrary::isDefaultAppTemplate(c.name), c.shipped)
            << c.name.toStdString();
    }

    // When the shipped folder does not exist, no name counts as shipped.
    TETemplateLibrary::setShippedTemplatesFolderPath(home_.file("no-shipped-folder"));
    EXPECT_FALSE(TETemplateLibrary::isDefaultAppTemplate("Party"));
}

// Removal deletes a folder with all its contents or a plain file. It removes a symbolic link
// without following it, refuses names that lead outside the folder, and returns false when there
// is nothing to remove.
TEST_F(TemplateLibraryTest, RemoveDeletesTheWholeEntryOnlyOnce) {
    TETemplateLibrary library;
    ASSERT_TRUE(writeFile(installed("Plain file"), "x"));
    const QString outside = home_.file("keep");
    ASSERT_TRUE(writeFile(outside + "/precious.txt", "precious"));
    // Links the installed name "Linked" to a folder outside the templates folder.
    ASSERT_TRUE(QFile::link(outside, installed("Linked")));

    EXPECT_TRUE(TETemplateLibrary::removeTemplateWithName("Wedding"));
    EXPECT_FALSE(QFileInfo::exists(installed("Wedding")));
    // The second call finds nothing and reports false.
    EXPECT_FALSE(TETemplateLibrary::removeTemplateWithName("Wedding"));

    EXPECT_TRUE(TETemplateLibrary::removeTemplateWithName("Plain file"));
    EXPECT_FALSE(QFileInfo::exists(installed("Plain file")));

    // A link goes, what it points to stays.
    EXPECT_TRUE(TETemplateLibrary::removeTemplateWithName("Linked"));
    // isSymLink is checked here because exists() would follow a link that is still in place to its
    // live target.
    EXPECT_FALSE(QFileInfo(installed("Linked")).isSymLink());
    EXPECT_EQ(readFile(outside + "/precious.txt"), "precious");

    // "../keep" names the outside folder itself, so refusing it keeps precious.txt safe.
    EXPECT_FALSE(TETemplateLibrary::removeTemplateWithName("../keep"));
    EXPECT_FALSE(TETemplateLibrary::removeTemplateWithName(""));
    EXPECT_TRUE(QFileInfo::exists(outside + "/precious.txt"));
}

// Reset replaces the installed folder with the shipped one instead of merging the two, so edited,
// added and deleted files all match the shipped tree afterwards.
TEST_F(TemplateLibraryTest, ResetRestoresTheShippedStateWhateverTheUserDid) {
    TETemplateLibrary library;
    ASSERT_TRUE(writeFile(installed("Party/template.xml"), "edited"));
    ASSERT_TRUE(writeFile(installed("Party/extra.png"), "added by the user"));
    ASSERT_TRUE(QFile::remove(installed("Party/confetti.png")));

    EXPECT_TRUE(TETemplateLibrary::resetTemplateToDefaultSystemTemplate("Party"));
    EXPECT_EQ(snapshot(installed("Party")), snapshot(shipped("Party")));
    // The copy leaves no staging folder behind.
    EXPECT_EQ(
        QDir(home_.file("data")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({"templates"}));
}

// The result follows two steps: the installed folder is removed, then the shipped one is copied if
// there is one. A failed removal or a template that is not shipped gives false.
TEST_F(TemplateLibraryTest, ResetResultsFollowWhatShipsAndWhatExists) {
    TETemplateLibrary library;
    ASSERT_TRUE(writeFile(installed("Mine/template.xml"), "mine"));

    // Not shipped: removed all the same, but reported as a failure.
    EXPECT_FALSE(TETemplateLibrary::resetTemplateToDefaultSystemTemplate("Mine"));
    EXPECT_FALSE(QFileInfo::exists(installed("Mine")));

    // Nothing to remove: a failure, and nothing is copied.
    ASSERT_TRUE(TETemplateLibrary::removeTemplateWithName("Wedding"));
    EXPECT_FALSE(TETemplateLibrary::resetTemplateToDefaultSystemTemplate("Wedding"));
    EXPECT_FALSE(QFileInfo::exists(installed("Wedding")));

    // Without a shipped templates folder the template is simply gone.
    TETemplateLibrary::setShippedTemplatesFolderPath(home_.file("no-shipped-folder"));
    EXPECT_TRUE(TETemplateLibrary::resetTemplateToDefaultSystemTemplate("Party"));
    EXPECT_FALSE(QFileInfo::exists(installed("Party")));
}

// A reload request posted from another thread has to be run on the main thread.
// templateInfosWillChange fires while the old list is still in place and templateInfosDidChange
// fires once the new list is set, and every scan posts ReloadFinishedTemplateListNotification.
TEST_F(TemplateLibraryTest, RescansOnTheMainThreadWhenAskedAndAnnouncesEveryScan) {
    TETemplateLibrary library;
    std::atomic<int> finished = 0;
    QObject observer;
    // PostingThread delivery runs the callback on whichever thread posts, which is why the counter
    // is atomic.
    NotificationCenter::defaultCenter().addObserver(
        "ReloadFinishedTemplateListNotification", nullptr, &observer,
        NotificationCenter::Delivery::PostingThread, [&](const Notification&) { ++finished; });

    QStringList before;
    QStringList after;
    bool onMainThread = false;
    QObject::connect(&library, &TETemplateLibrary::templateInfosWillChange, [&] {
        before = names(library.templateInfos());
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    QObject::connect(&library, &TETemplateLibrary::templateInfosDidChange,
                     [&] { after = names(library.templateInfos()); });

    // Written after the library was built, so only a rescan can bring "New" into the list.
    ASSERT_TRUE(writeFile(installed("New/template.xml"), templateXml(5, 5, "#000000")));
    // Posted from a thread that is joined before the wait, so the rescan can only run from the
    // queue that processEventsUntil drains.
    std::thread poster(
        [] { NotificationCenter::defaultCenter().post("ReloadTemplateListNotification"); });
    poster.join();
    ASSERT_TRUE(processEventsUntil([&] { return after.contains("New"); }));

    EXPECT_TRUE(onMainThread);
    EXPECT_FALSE(before.contains("New"));
    EXPECT_EQ(after, names(library.templateInfos()));
    // At least one, so the check does not depend on how many scans ran before the wait ended.
    EXPECT_GE(finished.load(), 1);

    // Every scan is announced, also one that finds nothing new.
    const int announced = finished.load();
    // A direct call announces its scan before it returns, so the count goes up by exactly one,
    // even though the list has not changed.
    library.updateTemplateList();
    EXPECT_EQ(finished.load(), announced + 1);
}

// A selected-template record that is a dictionary picks that template. No record falls back to the
// first listed template, and a record of any other kind gives none. Each successful load also
// stores the template's previewPath under branding_template_file.
TEST_F(TemplateLibraryTest, SelectedTemplateResolvesToTheRecordOrTheFirstListed) {
    TETemplateLibrary library;
    // The two shipped templates, in scan order.
    const auto infos = library.templateInfos();
    ASSERT_EQ(infos.size(), 2);
    const QVariantMap first = infos.first();
    const QVariantMap second = infos.last();

    // No record: the first listed template.
    auto document = library.loadSelectedTemplate(false);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->templateName(), first.value("name").toString());
    EXPECT_EQ(BrelUtils::getUserSettingForKey(SettingsKeys::branding_template_file).toString(),
              first.value("previewPath").toString());

    // A record: that template.
    BrelUtils::setUserSetting(second, SettingsKeys::SELECTED_TEMPLATE);
    document = library.loadSelectedTemplate(false);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->templateName(), second.value("name").toString());
    EXPECT_EQ(BrelUtils::getUserSettingForKey(SettingsKeys::branding_template_file).toString(),
              second.value("previewPath").toString());

    // A record that is not a dictionary: no template, whatever the list holds.
    BrelUtils::setUserSetting(QStringLiteral("Party"), SettingsKeys::SELECTED_TEMPLATE);
    // Even with the fallback argument set, a record that is not a dictionary gives no document,
    // and the record stays stored.
    EXPECT_FALSE(library.loadSelectedTemplate(true));
    EXPECT_TRUE(BrelUtils::getUserSettingForKey(SettingsKeys::SELECTED_TEMPLATE).isValid());
}

// A record whose template is gone is kept and gives no document when the argument is false. When
// it is true, the library logs, clears the record and loads the first listed template.
TEST_F(TemplateLibraryTest, PrintPathFallsBackToTheFirstTemplateWhenTheRecordIsStale) {
    TETemplateLibrary library;
    const auto infos = library.templateInfos();
    ASSERT_EQ(infos.size(), 2);
    const QVariantMap stale = infos.last();
    BrelUtils::setUserSetting(stale, SettingsKeys::SELECTED_TEMPLATE);
    // Deletes the recorded template, so the record now points at nothing.
    ASSERT_TRUE(TETemplateLibrary::removeTemplateWithName(stale.value("name").toString()));

    // Elsewhere a stale record gives no template and stays.
    EXPECT_FALSE(library.loadSelectedTemplate(false));
    EXPECT_TRUE(BrelUtils::getUserSettingForKey(SettingsKeys::SELECTED_TEMPLATE).isValid());

    // Capturing starts here, so only the fallback call's messages are checked.
    LogCapture log;
    const auto document = library.loadSelectedTemplate(true);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->templateName(), infos.first().value("name").toString());
    // The trailing space is part of the logged message.
    EXPECT_TRUE(log.lines().contains(
        "error: DownloadOperation - previously selected template is no longer valid so ignoring "
        "it and resetting to any available first one... "))
        << log.lines().join('\n').toStdString();
    EXPECT_FALSE(BrelUtils::getUserSettingForKey(SettingsKeys::SELECTED_TEMPLATE).isValid());
}

// With no templates at all there is nothing to fall back to, but a stale record is still cleared
// when the argument is true.
TEST_F(TemplateLibraryTest, WithoutTemplatesThereIsNothingToPrintWith) {
    TETemplateLibrary::setShippedTemplatesFolderPath(home_.file("no-shipped-folder"));
    TETemplateLibrary library;
    ASSERT_TRUE(library.templateInfos().isEmpty());
    EXPECT_FALSE(library.loadSelectedTemplate(true));

    // A dictionary holding only a documentPath that does not exist.
    BrelUtils::setUserSetting(QVariantMap{{"documentPath", home_.file("gone/template.xml")}},
                              SettingsKeys::SELECTED_TEMPLATE);
    EXPECT_FALSE(library.loadSelectedTemplate(true));
    EXPECT_FALSE(BrelUtils::getUserSettingForKey(SettingsKeys::SELECTED_TEMPLATE).isValid());
}

// The shared library exists once per process, so this runs in a process of its own.
TEST_F(TemplateLibraryTest, SharedLibraryIsCreatedOnceEvenWhenTwoThreadsAskAtOnce) {
    // The threadsafe style runs this test in a fresh copy of the test program, so the shared
    // library is made for the first time there and the fixture's SetUp has run beforehand.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto createFromTwoThreads = [this] {
        std::atomic<int> scans = 0;
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(
            "ReloadFinishedTemplateListNotification", nullptr, &observer,
            NotificationCenter::Delivery::PostingThread, [&](const Notification&) { ++scans; });

        // Both threads are released together, so their first calls overlap as closely as the
        // barrier allows.
        std::barrier start(2);
        TETemplateLibrary* seen[2] = {nullptr, nullptr};
        const auto ask = [&](int slot) {
            start.arrive_and_wait();
            seen[slot] = &TETemplateLibrary::sharedLibrary();
        };
        std::thread first(ask, 0);
        std::thread second(ask, 1);
        first.join();
        second.join();

        // Results are gathered by hand, because the parent sees only the child's exit status; each
        // failed check is named on stderr.
        const struct {
            bool holds;
            const char* what;
        } checks[] = {
            {seen[0] != nullptr && seen[0] == seen[1], "both threads get the same library"},
            {&TETemplateLibrary::sharedLibrary() == seen[0], "later calls get it too"},
            // One creation: one creation scan, the shipped templates copied once.
            {scans.load() == 1, "one creation scan"},
            {names(seen[0]->templateInfos()).size() == 2, "the shipped templates are listed"},
            {QFileInfo::exists(installed("Party/template.xml")), "the templates were copied"},
            // It belongs to the main thread, where its rescans run.
            {seen[0]->thread() == QCoreApplication::instance()->thread(), "lives on main thread"},
        };
        // Every check is looked at, so one run reports all failures instead of stopping at the
        // first.
        int status = 0;
        for (const auto& check : checks) {
            if (!check.holds) {
                std::fprintf(stderr, "failed: %s\n", check.what);
                status = 1;
            }
        }
        // The child has to exit; status 0 means every check held.
        std::exit(status);
    };
    // The empty pattern accepts any stderr, so only the exit code decides.
    EXPECT_EXIT(createFromTwoThreads(), ::testing::ExitedWithCode(0), "");
}

} // namespace
