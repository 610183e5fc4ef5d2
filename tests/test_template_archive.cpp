/*
 * Tests exporting a template folder to a zip archive and importing an archive into a templates
 * folder, in a subfolder named after the archive. Archives for import are written, and exported
 * ones are listed, by small Python scripts run through python3, so the checks do not rely on the
 * code under test to read its own output. Each test keeps its files in a sandbox directory. A
 * recording delegate captures the error and finished callbacks. Import results are checked through
 * their opened, completed, errors and destination fields, as well as the files left on disk.
 */
#include "archive/TemplateArchive.h"
#include "archive/ZipArchive.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Writes an archive with the entries given as name=content arguments.
const char* const kMakeArchive = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as archive:
    for entry in sys.argv[2:]:
        name, content = entry.split('=', 1)
        archive.writestr(name, content)
)";

// Prints the archive's entry names, in stored order, as a JSON array on standard output.
const char* const kListNames = R"(
import json, sys, zipfile
print(json.dumps([i.filename for i in zipfile.ZipFile(sys.argv[1]).infolist()]))
)";

// Runs a script with python3 -c followed by the given arguments. A 60-second timeout or a nonzero
// exit records a test failure with the script's error output and returns false, leaving output
// untouched.
bool runPython(const char* script, const QStringList& args, QByteArray* output = nullptr) {
    QProcess process;
    process.start(QStringLiteral("python3"),
                  QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "python3 failed: " << process.readAllStandardError().toStdString();
        return false;
    }
    if (output) {
        *output = process.readAllStandardOutput();
    }
    return true;
}

// Returns an empty list when the listing script fails, which also makes the caller's comparison
// fail.
QStringList archiveNames(const QString& path) {
    QByteArray output;
    if (!runPython(kListNames, {path}, &output)) {
        return {};
    }
    QStringList names;
    for (const QJsonValue& name : QJsonDocument::fromJson(output).array()) {
        names.append(name.toString());
    }
    return names;
}

// Every file below `root`, relative, sorted.
QStringList files(const QString& root) {
    QStringList paths;
    // Hidden and System are included so that dot-files and other special entries a wrong import
    // produced would show up in the comparisons.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        paths.append(QDir(root).relativeFilePath(it.next()));
    }
    paths.sort();
    return paths;
}

// Keeps every callback in order, so tests can count reported errors and check that
// unzipDidFinished ran, even for failed imports.
struct RecordingDelegate : ZipArchiveDelegate {
    QStringList errors;
    QStringList finished;
    void ErrorMessage(const QString& message) override { errors.append(message); }
    void unzipDidFinished(const QString& path) override { finished.append(path); }
};

class TemplateArchiveTest : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return sandbox_.filePath(relative); }

    // A template folder "Party" with a hidden file and a link, each file dated differently.
    void makeTemplate() {
        const QList<std::pair<QString, QByteArray>> contents = {
            {"template.xml", "<template name=\"Party\"/>"},
            {"preview.png", QByteArray::fromHex("89504e470d0a1a0a00ff00")},
            {"images/background.jpg", QByteArray(5000, 'j')},
            {".DS_Store", "hidden"},
            {"images/.thumbs", "hidden too"},
        };
        // Dates step one hour per file, so an import that gave every file the same time would fail
        // the per-file comparison after import.
        QDateTime date(QDate(2023, 6, 1), QTime(12, 0, 0));
        for (const auto& [name, data] : contents) {
            EXPECT_TRUE(writeFile(templateFolder() + "/" + name, data));
            EXPECT_TRUE(setModified(templateFolder() + "/" + name, date));
            date = date.addSecs(3600);
        }
        // The link points outside the template folder; the export must leave it out, along with
        // the two hidden files.
        EXPECT_TRUE(writeFile(path("elsewhere.txt"), "not part of the template"));
        ASSERT_TRUE(QFile::link(path("elsewhere.txt"), templateFolder() + "/link.txt"));
    }
    QString templateFolder() const { return path("source/Party"); }

    // Each fixture gets a fresh temporary directory, which is removed together with the fixture.
    QTemporaryDir sandbox_;
};

TEST_F(TemplateArchiveTest, ExportThenImportRecreatesTheTemplate) {
    makeTemplate();

    ASSERT_TRUE(TemplateArchive::exportTemplate(templateFolder(), path("Party.zip")));

    // The folder's visible regular files, without the folder's own name.
    EXPECT_EQ(archiveNames(path("Party.zip")),
              (QStringList{"images/background.jpg", "preview.png", "template.xml"}));

    // The archive holds no top folder, so import creates templates/Party from the archive's base
    // name.
    RecordingDelegate delegate;
    const TemplateArchive::ImportResult result =
        TemplateArchive::importTemplate(path("Party.zip"), path("templates"), &delegate);

    EXPECT_TRUE(result.succeeded()) << result.errors.join('\n').toStdString();
    EXPECT_EQ(result.destination, path("templates/Party"));
    EXPECT_EQ(delegate.finished, QStringList{path("templates/Party")});
    EXPECT_EQ(files(path("templates")), (QStringList{"Party/images/background.jpg",
                                                     "Party/preview.png", "Party/template.xml"}));
    // Both the content and the modification time of each file must survive the round trip.
    for (const QString name : {"template.xml", "preview.png", "images/background.jpg"}) {
        const QString original = templateFolder() + "/" + name;
        const QString imported = path("templates/Party/") + name;
        EXPECT_EQ(readFile(imported), readFile(original)) << name.toStdString();
        EXPECT_EQ(QFileInfo(imported).lastModified(), QFileInfo(original).lastModified())
            << name.toStdString();
    }
}

// Import merges into an existing template folder: a file of the same name is replaced, a file the
// archive lacks is kept, and a subfolder named in an entry is created.
TEST_F(TemplateArchiveTest, ImportOverwritesFilesOfTheSameNameAndKeepsTheRest) {
    EXPECT_TRUE(writeFile(path("templates/Party/template.xml"), "old"));
    EXPECT_TRUE(writeFile(path("templates/Party/mine.png"), "kept"));
    ASSERT_TRUE(runPython(kMakeArchive, {path("Party.zip"), "template.xml=new", "sub/a.txt=a"}));

    const TemplateArchive::ImportResult result =
        TemplateArchive::importTemplate(path("Party.zip"), path("templates"));

    EXPECT_TRUE(result.succeeded()) << result.errors.join('\n').toStdString();
    EXPECT_EQ(readFile(path("templates/Party/template.xml")), "new");
    EXPECT_EQ(readFile(path("templates/Party/mine.png")), "kept");
    EXPECT_EQ(readFile(path("templates/Party/sub/a.txt")), "a");
}

// Only the last suffix is dropped, so "Summer.2024.zip" keeps "Summer.2024" and a name with no
// suffix is used whole. ".zip" leaves an empty name and "...zip" leaves "..", and both are
// refused.
TEST_F(TemplateArchiveTest, TheTemplateIsNamedAfterTheArchive) {
    struct Case {
        const char* archive;
        const char* folder; // nullptr: refused
    };
    const Case cases[] = {
        {"Party.zip", "Party"},
        {"Summer.2024.zip", "Summer.2024"},
        {"NoExtension", "NoExtension"},
        {".zip", nullptr},
        {"...zip", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const QString templates = path(QStringLiteral("templates-%1").arg(c.archive));
        ASSERT_TRUE(
            runPython(kMakeArchive, {path(QString::fromLatin1(c.archive)), "template.xml=x"}));
        RecordingDelegate delegate;

        const TemplateArchive::ImportResult result = TemplateArchive::importTemplate(
            path(QString::fromLatin1(c.archive)), templates, &delegate);

        EXPECT_EQ(result.succeeded(), c.folder != nullptr);
        // The finished callback runs once per import, whether the name was accepted or refused.
        EXPECT_EQ(delegate.finished.size(), 1);
        if (c.folder) {
            EXPECT_EQ(files(templates),
                      QStringList{QString::fromLatin1(c.folder) + "/template.xml"});
        } else {
            EXPECT_EQ(delegate.errors.size(), 1);
            // A refused import creates no templates folder at all.
            EXPECT_FALSE(QFileInfo::exists(templates));
        }
    }
    // Nothing may land in the sandbox root, which is where a ".." folder name would have led.
    EXPECT_FALSE(QFileInfo::exists(path("template.xml")));
}

// An archive that cannot be opened yields opened false and one error, which is also written to the
// log, and no destination folder is made. Finished is still reported, with the path that would
// have been used. An entry whose name climbs out with ".." is skipped and reported in both the
// result and the delegate while the other entries are extracted, so the import completes yet does
// not count as succeeded.
TEST_F(TemplateArchiveTest, ImportReportsUnreadableArchivesAndRejectedEntries) {
    EXPECT_TRUE(writeFile(path("Broken.zip"), "not a zip archive"));
    ASSERT_TRUE(
        runPython(kMakeArchive, {path("Hostile.zip"), "../escape.txt=evil", "template.xml=fine"}));
    LogCapture log;

    RecordingDelegate broken;
    const TemplateArchive::ImportResult unreadable =
        TemplateArchive::importTemplate(path("Broken.zip"), path("templates"), &broken);
    EXPECT_FALSE(unreadable.opened);
    EXPECT_FALSE(unreadable.succeeded());
    EXPECT_EQ(broken.errors.size(), 1);
    EXPECT_EQ(broken.finished, QStringList{path("templates/Broken")});
    EXPECT_FALSE(QFileInfo::exists(path("templates/Broken")));
    EXPECT_TRUE(log.contains(broken.errors.value(0)));

    RecordingDelegate hostile;
    const TemplateArchive::ImportResult rejected =
        TemplateArchive::importTemplate(path("Hostile.zip"), path("templates"), &hostile);
    EXPECT_TRUE(rejected.opened);
    EXPECT_TRUE(rejected.completed);
    EXPECT_FALSE(rejected.succeeded());
    EXPECT_EQ(rejected.errors, hostile.errors);
    EXPECT_EQ(rejected.errors, QStringList{"Skipped an entry with an unsafe name: ../escape.txt"});
    EXPECT_EQ(readFile(path("templates/Hostile/template.xml")), "fine");
    EXPECT_FALSE(QFileInfo::exists(path("templates/escape.txt")));
}

// A missing source folder or a missing output directory makes export return false. It does not
// touch an existing archive at the target or create the missing directories. A later successful
// export replaces that archive with the three template entries.
TEST_F(TemplateArchiveTest, ExportReportsFailure) {
    makeTemplate();
    EXPECT_TRUE(writeFile(path("previous.zip"), "previous"));

    EXPECT_FALSE(TemplateArchive::exportTemplate(path("source/Missing"), path("previous.zip")));
    EXPECT_FALSE(TemplateArchive::exportTemplate(templateFolder(), path("no/such/folder/a.zip")));

    EXPECT_EQ(readFile(path("previous.zip")), "previous");
    EXPECT_FALSE(QFileInfo::exists(path("no")));

    ASSERT_TRUE(TemplateArchive::exportTemplate(templateFolder(), path("previous.zip")));
    EXPECT_EQ(archiveNames(path("previous.zip")).size(), 3);
}

} // namespace
