/*
 * Runs the command-line tool's zip subcommand through runCli and checks its exit status, stdout,
 * stderr and the files it leaves on disk. Every path lives in one QTemporaryDir per test. Archives
 * the tool cannot be asked to write are built by a short Python script run through QProcess:
 * entries that climb out of the target folder, names with control characters, and fixed
 * timestamps. All failure cases go through one checker. It requires the expected status, empty
 * stdout and exactly one stderr line with a fixed prefix.
 */
#include "support/CliRunner.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Writes an archive with the entries given as name=content arguments, all dated
// 2021-03-04 05:06:08.
const char* const kMakeArchive = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as archive:
    for entry in sys.argv[2:]:
        name, content = entry.split('=', 1)
        archive.writestr(zipfile.ZipInfo(name, (2021, 3, 4, 5, 6, 8)), content)
)";

// Each test gets a new fixture, so sandbox_ is a fresh directory per test and tests cannot see
// each other's files.
class ZipCommandTest : public ::testing::Test {
protected:
    // Every file the tests read or write is resolved through here, so nothing lands outside the
    // temporary directory.
    QString path(const QString& relative) const { return sandbox_.filePath(relative); }

    // Prepends the zip verb and selects Qt's offscreen platform plugin so the tool needs no
    // display. An empty timeZone adds no TZ entry; otherwise TZ applies to this run only.
    CliResult cli(const QStringList& args, const QString& timeZone = {}) {
        QMap<QString, QString> environment{{"QT_QPA_PLATFORM", "offscreen"}};
        if (!timeZone.isEmpty()) {
            environment.insert("TZ", timeZone);
        }
        return runCli(QStringList{"zip"} + args, environment);
    }

    bool makeArchive(const QString& archive, const QStringList& entries) {
        QProcess process;
        // The archive path becomes sys.argv[1] and each name=content string a later argument. The
        // script splits at the first '=', so content may contain '=' but names may not.
        process.start("python3", QStringList{"-c", kMakeArchive, archive} + entries);
        // A process that fails to start also lands here, because waitForFinished returns false.
        // The test gets a failure carrying whatever stderr was captured, and callers can ASSERT on
        // the false result.
        const bool ok = process.waitForFinished(60000) && process.exitCode() == 0;
        if (!ok) {
            ADD_FAILURE() << process.readAllStandardError().toStdString();
        }
        return ok;
    }

    // Shared contract for every failure path: the given status, nothing on stdout, and stderr
    // holding exactly one newline with the tool's fixed prefix. label names the case in failure
    // messages.
    static void expectOneLineError(const CliResult& run, int status, const std::string& label) {
        EXPECT_EQ(run.status, status) << label;
        EXPECT_TRUE(run.out.isEmpty()) << label;
        EXPECT_TRUE(run.err.startsWith("quillary-cli: ")) << label << ": " << run.err.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << label << ": " << run.err.toStdString();
    }

    // QTemporaryDir removes itself, with everything written below it, when the fixture is
    // destroyed.
    QTemporaryDir sandbox_;
};

TEST_F(ZipCommandTest, ExportThenImportCopiesATemplate) {
    EXPECT_TRUE(writeFile(path("Wedding/template.xml"), "<template/>"));
    EXPECT_TRUE(writeFile(path("Wedding/images/frame.png"), QByteArray(3000, 'p')));
    // A dot file inside the template, used to show that export leaves hidden files out.
    EXPECT_TRUE(writeFile(path("Wedding/.hidden"), "skip"));

    ASSERT_TRUE(QDir().mkpath(path("out")));
    const CliResult exported = cli({"export", path("Wedding"), path("out/Wedding Copy.zip")});
    ASSERT_EQ(exported.status, 0) << exported.err.toStdString();
    // On success export prints only the archive path, and the output folder must already exist,
    // hence the mkpath.
    EXPECT_EQ(exported.out, path("out/Wedding Copy.zip") + "\n");

    // No target name is given: the imported folder takes the archive's base name, space included,
    // and stdout reports that folder.
    const CliResult imported = cli({"import", path("out/Wedding Copy.zip"), path("templates")});

    ASSERT_EQ(imported.status, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, path("templates/Wedding Copy") + "\n");
    EXPECT_TRUE(imported.err.isEmpty()) << imported.err.toStdString();
    EXPECT_EQ(readFile(path("templates/Wedding Copy/template.xml")), "<template/>");
    EXPECT_EQ(readFile(path("templates/Wedding Copy/images/frame.png")), QByteArray(3000, 'p'));
    // The hidden file written before export must not reappear after the round trip.
    EXPECT_FALSE(QFileInfo::exists(path("templates/Wedding Copy/.hidden")));
}

TEST_F(ZipCommandTest, BadArgumentsPrintTheUsage) {
    // Malformed by count or verb: no arguments, too few, an unknown verb, or one too many. Each
    // must exit 2 with a one-line message.
    const QList<QStringList> cases = {{},
                                      {"export"},
                                      {"export", "a"},
                                      {"import", "a.zip"},
                                      {"unpack", "a", "b"},
                                      {"export", "a", "b", "c"}};
    for (const QStringList& args : cases) {
        const std::string label = args.join(' ').toStdString();
        const CliResult run = cli(args);
        expectOneLineError(run, 2, label);
        EXPECT_TRUE(run.err.contains("usage")) << label;
    }
}

TEST_F(ZipCommandTest, FailuresExitWithOneLine) {
    EXPECT_TRUE(writeFile(path("Broken.zip"), "not an archive"));
    // Mixes an entry whose name climbs two levels out of the target with an ordinary entry.
    ASSERT_TRUE(makeArchive(path("Hostile.zip"), {"../../escape.txt=evil", "template.xml=fine"}));

    EXPECT_TRUE(writeFile(path("Wedding/template.xml"), "<template/>"));
    // Missing source folder, missing output folder, a file that is not a zip, and a missing
    // archive all exit 1.
    expectOneLineError(cli({"export", path("Missing"), path("a.zip")}), 1, "missing folder");
    expectOneLineError(cli({"export", path("Wedding"), path("no/such/a.zip")}), 1, "no output");
    expectOneLineError(cli({"import", path("Broken.zip"), path("templates")}), 1, "broken");
    expectOneLineError(cli({"import", path("Missing.zip"), path("templates")}), 1, "missing");

    const CliResult hostile = cli({"import", path("Hostile.zip"), path("templates")});
    // Import must fail and name the offending entry in its single stderr line.
    expectOneLineError(hostile, 1, "hostile");
    EXPECT_TRUE(hostile.err.contains("../../escape.txt")) << hostile.err.toStdString();
    // What was safe to extract stays.
    EXPECT_EQ(readFile(path("templates/Hostile/template.xml")), "fine");
    // templates/Hostile/../../escape.txt resolves to the sandbox root, so neither that level nor
    // templates may hold the file.
    EXPECT_FALSE(QFileInfo::exists(path("escape.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("templates/escape.txt")));
    // The failed export of a missing folder must not leave a partial a.zip behind.
    EXPECT_FALSE(QFileInfo::exists(path("a.zip")));

    // A control character in an entry name does not break the line.
    ASSERT_TRUE(makeArchive(path("Newline.zip"), {"../line\nbreak.txt=evil"}));
    // If the newline in the entry name reached stderr raw, the checker would count two lines.
    expectOneLineError(cli({"import", path("Newline.zip"), path("templates")}), 1, "newline");
}

TEST_F(ZipCommandTest, EntryDatesAreReadInTheLocalTimeZone) {
    // The script stamps the entry with a local wall-clock time that carries no zone, so the
    // extracted file's mtime depends on the TZ the tool runs under.
    ASSERT_TRUE(makeArchive(path("Dated.zip"), {"template.xml=x"}));
    struct Case {
        const char* timeZone;
        QDateTime utc;
    };
    // POSIX TZ offsets are negated. JST-9 is nine hours ahead of UTC, so the stored 05:06:08
    // becomes 20:06:08 UTC on the previous day. EST5 is five hours behind, giving 10:06:08 UTC.
    const Case cases[] = {
        {"UTC0", QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8), Qt::UTC)},
        {"JST-9", QDateTime(QDate(2021, 3, 3), QTime(20, 6, 8), Qt::UTC)},
        {"EST5", QDateTime(QDate(2021, 3, 4), QTime(10, 6, 8), Qt::UTC)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeZone);
        // Each zone imports into its own folder, so the three runs never share a target.
        const QString templates = path(QString::fromLatin1(c.timeZone));
        const CliResult run =
            cli({"import", path("Dated.zip"), templates}, QString::fromLatin1(c.timeZone));
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        // Converting to UTC makes the check independent of the test process's own time zone.
        EXPECT_EQ(QFileInfo(templates + "/Dated/template.xml").lastModified().toUTC(), c.utc);
    }
}

} // namespace
