/*
 * Tests ZipArchive by checking it against Python's zipfile module, run as a python3 child process.
 * makeArchive sends a JSON list of Entry values to a script that writes an archive, and
 * listArchive reads one back as JSON holding names, dates, attributes, methods, flags and hex
 * data. Helpers patch raw header fields in the archive bytes to fake sizes and checksums, and tree
 * lists what extraction left on disk so each test can compare the whole result. RecordingDelegate
 * keeps the error messages, overwrite questions and finish notices that ZipArchive reports, and
 * ZipArchiveTest gives each test a fresh temporary folder.
 */
#include "archive/ZipArchive.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// One entry of an archive written by Python's zipfile module.
struct Entry {
    // Path inside the archive, passed to zipfile unchanged, so backslashes, "..", drive letters
    // and absolute paths reach the archive as written.
    QString name;
    // Sent to the script as hex so any bytes, including zeros, survive the JSON round trip.
    QByteArray data;
    // False means deflated (method 8); true means stored without compression.
    bool stored = false;
    // When set, the script marks the entry as made on Unix and puts the mode in the high 16 bits
    // of the external attributes, e.g. 0120777 for a symbolic link.
    int unixMode = 0; // 0: no Unix attributes
    // Year, month, day, hour, minute, second; the seconds are even because zip dates have a
    // two-second resolution, which lets tests compare extracted times exactly.
    QList<int> date = {2020, 1, 2, 3, 4, 6};
};

// Reads the entry list as JSON from stdin and writes each entry with its own name, date, method
// and optional Unix mode into the archive named by the first argument.
const char* const kMakeArchive = R"(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as archive:
    for e in json.load(sys.stdin):
        info = zipfile.ZipInfo(e['name'], date_time=tuple(e['date']))
        info.compress_type = zipfile.ZIP_STORED if e['stored'] else zipfile.ZIP_DEFLATED
        if e['mode']:
            info.create_system = 3
            info.external_attr = e['mode'] << 16
        archive.writestr(info, bytes.fromhex(e['hex']))
)";

// Prints, for every entry, its name, date, attributes, method, flags and data (hex).
const char* const kListArchive = R"(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    if len(sys.argv) > 2:
        archive.setpassword(sys.argv[2].encode())
    print(json.dumps([{'name': i.filename, 'date': list(i.date_time), 'attributes': i.external_attr,
                       'method': i.compress_type, 'flags': i.flag_bits,
                       'hex': archive.read(i).hex()} for i in archive.infolist()]))
)";

bool runPython(const char* script, const QStringList& args, QByteArray* output = nullptr,
               const QByteArray& input = {}) {
    // The script is passed with -c, so any extra arguments appear to it as sys.argv[1] onward.
    QProcess process;
    process.start(QStringLiteral("python3"),
                  QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
    // Closing the write channel right after the input gives the script end-of-file, which
    // json.load needs before it returns.
    process.write(input);
    process.closeWriteChannel();
    // Waits up to 120000 ms (two minutes); a timeout or a non-zero exit adds a non-fatal test
    // failure carrying the script's stderr, and callers see false.
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        ADD_FAILURE() << "python3 failed: " << process.readAllStandardError().toStdString();
        return false;
    }
    // Stdout is read only once the process has finished, so the caller gets the full JSON text.
    if (output) {
        *output = process.readAllStandardOutput();
    }
    return true;
}

bool makeArchive(const QString& path, const QList<Entry>& entries) {
    QJsonArray list;
    for (const Entry& entry : entries) {
        QJsonArray date;
        for (int part : entry.date) {
            date.append(part);
        }
        // Field names here must match the keys the script reads: name, hex, stored, mode and date.
        list.append(QJsonObject{{"name", entry.name},
                                {"hex", QString::fromLatin1(entry.data.toHex())},
                                {"stored", entry.stored},
                                {"mode", entry.unixMode},
                                {"date", date}});
    }
    return runPython(kMakeArchive, {path}, nullptr, QJsonDocument(list).toJson());
}

QJsonArray listArchive(const QString& path, const QString& password = {}) {
    QByteArray output;
    QStringList args{path};
    // With no password argument the list script never calls setpassword, so reading an encrypted
    // entry makes it fail.
    if (!password.isEmpty()) {
        args << password;
    }
    // On failure the result is an empty array, so a later size check in the caller fails too.
    if (!runPython(kListArchive, args, &output)) {
        return {};
    }
    return QJsonDocument::fromJson(output).array();
}

// Gives local time, which is what the extraction tests compare entry dates against.
QDateTime modified(const QString& path) {
    return QFileInfo(path).lastModified();
}

// Everything below `root`, without following links: folders end in "/", links in "@".
QStringList tree(const QString& root) {
    QStringList entries;
    // Without the FollowSymlinks flag the iterator does not descend into linked folders, so a link
    // to the outside folder shows up only as its own entry.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Names are relative to root with "/" separators, e.g. "images/photo.bin".
        QString name = QDir(root).relativeFilePath(info.filePath());
        // Checked before isDir, because isDir also holds for a link that points to a folder, which
        // would otherwise be listed as "escape/" instead of "escape@".
        if (info.isSymLink()) {
            name += QLatin1Char('@');
        } else if (info.isDir()) {
            name += QLatin1Char('/');
        }
        entries.append(name);
    }
    // Sorting makes comparisons independent of the order the file system returns entries in.
    entries.sort();
    return entries;
}

// Overwrites a little-endian 32-bit field in the local and the central header of the entry
// `name`. Field offsets: CRC-32 14 / 16, uncompressed size 22 / 24.
void patchField(QByteArray& zip, const QByteArray& name, int localOffset, int centralOffset,
                quint32 value) {
    // Writes value least significant byte first, e.g. 100 becomes 64 00 00 00.
    const auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i) {
            zip[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
        }
    };
    // Reads a little-endian 16-bit field, used for the name length in each header.
    const auto field16 = [&](qsizetype at) {
        return static_cast<int>(static_cast<unsigned char>(zip[at])) |
               static_cast<int>(static_cast<unsigned char>(zip[at + 1])) << 8;
    };
    int patched = 0;
    // Walks every local file header by its "PK\x03\x04" signature; each has its name length at
    // offset 26 and the name itself at offset 30.
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0;
         at = zip.indexOf("PK\x03\x04", at + 4)) {
        if (zip.mid(at + 30, field16(at + 26)) == name) {
            put(at + localOffset);
            ++patched;
        }
    }
    // Central directory headers start with "PK\x01\x02", with the name length at offset 28 and the
    // name at offset 46.
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0;
         at = zip.indexOf("PK\x01\x02", at + 4)) {
        if (zip.mid(at + 46, field16(at + 28)) == name) {
            put(at + centralOffset);
            ++patched;
        }
    }
    // Exactly one local and one central header must match, so a mistyped name or a duplicate entry
    // stops the test instead of silently patching nothing or too much.
    ASSERT_EQ(patched, 2) << name.toStdString();
}

// Where the stored data of `name` starts.
qsizetype dataOffset(const QByteArray& zip, const QByteArray& name) {
    // Same header walk as patchField, but only local headers matter here because the data follows
    // them.
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0;
         at = zip.indexOf("PK\x03\x04", at + 4)) {
        const auto field16 = [&](qsizetype p) {
            return static_cast<int>(static_cast<unsigned char>(zip[p])) |
                   static_cast<int>(static_cast<unsigned char>(zip[p + 1])) << 8;
        };
        if (zip.mid(at + 30, field16(at + 26)) == name) {
            // Data starts after the 30-byte fixed header, the name and the extra field, whose
            // length sits at offset 28; e.g. a name of 8 bytes and no extra field gives at + 38.
            return at + 30 + field16(at + 26) + field16(at + 28);
        }
    }
    // -1 when no local header carries that name.
    return -1;
}

// Reads the whole archive, lets change edit the bytes in place, and writes the result back over
// the same file.
void rewrite(const QString& path, const std::function<void(QByteArray&)>& change) {
    QByteArray zip = readFile(path);
    change(zip);
    EXPECT_TRUE(writeFile(path, zip));
}

// Records every callback in order so tests can compare the exact messages, the paths asked about
// and the finish notices.
struct RecordingDelegate : ZipArchiveDelegate {
    QStringList errors;
    QStringList asked;
    QStringList finished;
    // Returned for every overwrite question; true by default so existing files are replaced.
    bool answer = true;

    void ErrorMessage(const QString& message) override { errors.append(message); }
    bool OverWriteOperation(const QString& path) override {
        asked.append(path);
        return answer;
    }
    void unzipDidFinished(const QString& path) override { finished.append(path); }
};

class ZipArchiveTest : public ::testing::Test {
protected:
    // Every test path lives inside the fixture's own temporary folder, which is removed after the
    // test.
    QString path(const QString& relative) const { return sandbox_.filePath(relative); }

    // Extracts the archive at `archive` into `destination` with a recording delegate.
    bool extract(const QString& archive, const QString& destination, bool overwrite = true,
                 const QString& password = {}) {
        // A new ZipArchive per call, so no state carries over between extractions in one test; the
        // fixture's delegate keeps collecting across them.
        ZipArchive zip;
        zip.setDelegate(&delegate_);
        // The one-argument UnzipOpenFile is used when no password is given, so both overloads are
        // covered.
        const bool opened =
            password.isEmpty() ? zip.UnzipOpenFile(archive) : zip.UnzipOpenFile(archive, password);
        EXPECT_TRUE(opened);
        // The result of UnzipFileTo is returned as is; opening and closing only add expectations.
        const bool extracted = zip.UnzipFileTo(destination, overwrite);
        EXPECT_TRUE(zip.UnzipCloseFile());
        return extracted;
    }

    QTemporaryDir sandbox_;
    RecordingDelegate delegate_;
};

TEST_F(ZipArchiveTest, WritesArchivesThatOtherToolsReadAndExtractsThemBack) {
    // 100 KiB of random bytes, which deflate cannot shrink much, next to highly repetitive XML.
    QByteArray binary(100 * 1024, '\0');
    for (char& byte : binary) {
        byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    }
    // Includes an empty file and a non-ASCII name inside a folder, with no separate folder
    // entries.
    const QList<std::pair<QString, QByteArray>> files = {
        {QStringLiteral("template.xml"), QByteArray("<template>\n").repeated(200)},
        {QStringLiteral("images/photo.bin"), binary},
        {QStringLiteral("empty.txt"), QByteArray()},
        {QStringLiteral("caf\u00e9/\u00fcber.txt"), QByteArray("umlaut")},
    };
    const QDateTime date(QDate(2019, 7, 15), QTime(10, 20, 30));
    ZipArchive zip;
    ASSERT_TRUE(zip.CreateZipFile2(path("out.zip")));
    for (int i = 0; i < files.size(); ++i) {
        const QString source = path("source/" + files[i].first);
        EXPECT_TRUE(writeFile(source, files[i].second));
        // Each source file gets its own date, one day apart, so a date taken from the wrong entry
        // would show.
        EXPECT_TRUE(setModified(source, date.addDays(i)));
        ASSERT_TRUE(zip.addFileToZip(source, files[i].first));
    }
    ASSERT_TRUE(zip.CloseZipFile2());

    const QJsonArray listed = listArchive(path("out.zip"));
    ASSERT_EQ(listed.size(), files.size());
    for (int i = 0; i < files.size(); ++i) {
        const QJsonObject entry = listed[i].toObject();
        const QDateTime expected = date.addDays(i);
        EXPECT_EQ(entry["name"].toString(), files[i].first);
        EXPECT_EQ(QByteArray::fromHex(entry["hex"].toString().toLatin1()), files[i].second);
        EXPECT_EQ(entry["date"].toArray(),
                  (QJsonArray{expected.date().year(), expected.date().month(),
                              expected.date().day(), expected.time().hour(),
                              expected.time().minute(), expected.time().second()}));
        // External attributes of 0 mean the writer stores no Unix or DOS permission bits.
        EXPECT_EQ(entry["attributes"].toInt(), 0) << "no file permissions are stored";
        EXPECT_EQ(entry["method"].toInt(), 8) << "deflate";
        // Bit 0 of the general purpose flags marks an encrypted entry.
        EXPECT_EQ(entry["flags"].toInt() & 1, 0) << "not encrypted";
    }

    // Reads back the same archive, so writing and extraction must agree on names, data and dates.
    ASSERT_TRUE(extract(path("out.zip"), path("dest")));
    EXPECT_TRUE(delegate_.errors.isEmpty()) << delegate_.errors.join('\n').toStdString();
    for (int i = 0; i < files.size(); ++i) {
        const QString extracted = path("dest/" + files[i].first);
        EXPECT_EQ(readFile(extracted), files[i].second) << files[i].first.toStdString();
        EXPECT_EQ(modified(extracted), date.addDays(i)) << files[i].first.toStdString();
    }
    // Folders appear although the archive has no folder entries, so extraction must create parent
    // folders for file entries.
    EXPECT_EQ(tree(path("dest")), (QStringList{"caf\u00e9/", "caf\u00e9/\u00fcber.txt", "empty.txt",
                                               "images/", "images/photo.bin", "template.xml"}));
}

TEST_F(ZipArchiveTest, ExtractsArchivesMadeByPython) {
    // Arbitrary binary bytes for a stored entry, so the data must come back byte for byte.
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    // Mixes deflated and stored entries, an explicit folder entry, a deeply nested file with a
    // Unix mode and the earliest zip date.
    ASSERT_TRUE(makeArchive(path("python.zip"),
                            {{"template.xml", "<template/>", false, 0, {2021, 3, 4, 5, 6, 8}},
                             {"images/", {}, true, 0, {2021, 3, 4, 5, 6, 8}},
                             {"images/bg.png", png, true, 0, {2022, 12, 31, 23, 59, 58}},
                             {"fonts/deep/face.ttf", "font", false, 0644, {1980, 1, 1, 0, 0, 0}}}));
    // A folder entry for a folder that exists already is fine.
    ASSERT_TRUE(QDir().mkpath(path("dest/images")));

    // Runs after dest/images already exists, so the "images/" folder entry must not count as an
    // error.
    ASSERT_TRUE(extract(path("python.zip"), path("dest")));

    EXPECT_TRUE(delegate_.errors.isEmpty()) << delegate_.errors.join('\n').toStdString();
    // The finish notice carries the destination path given to UnzipFileTo.
    EXPECT_EQ(delegate_.finished, QStringList{path("dest")});
    EXPECT_EQ(readFile(path("dest/template.xml")), "<template/>");
    EXPECT_EQ(readFile(path("dest/images/bg.png")), png);
    EXPECT_EQ(readFile(path("dest/fonts/deep/face.ttf")), "font");
    // Entry dates are local times.
    EXPECT_EQ(modified(path("dest/template.xml")), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8)));
    EXPECT_EQ(modified(path("dest/images/bg.png")),
              QDateTime(QDate(2022, 12, 31), QTime(23, 59, 58)));
    // 1980-01-01 00:00:00 is the earliest date a zip entry can hold, and it must equal
    // ZipArchive::Date1980.
    EXPECT_EQ(modified(path("dest/fonts/deep/face.ttf")), ZipArchive::Date1980());
    // Only folders named by file paths or folder entries appear, with nothing extra left behind.
    EXPECT_EQ(tree(path("dest")), (QStringList{"fonts/", "fonts/deep/", "fonts/deep/face.ttf",
                                               "images/", "images/bg.png", "template.xml"}));
}

TEST_F(ZipArchiveTest, BackslashSeparatorsBecomeFolders) {
    // Backslashes are used both inside file paths and as the ending of the folder entries "d\\"
    // and "d\\e\\".
    ASSERT_TRUE(makeArchive(path("backslash.zip"),
                            {{"a\\b\\c.txt", "c"}, {"d\\", {}}, {"d\\e\\", {}}, {"top.txt", "t"}}));

    ASSERT_TRUE(extract(path("backslash.zip"), path("dest")));

    EXPECT_TRUE(delegate_.errors.isEmpty()) << delegate_.errors.join('\n').toStdString();
    EXPECT_EQ(readFile(path("dest/a/b/c.txt")), "c");
    // Each backslash became a folder level, and names like "a\\b\\c.txt" did not stay as single
    // file names.
    EXPECT_EQ(tree(path("dest")),
              (QStringList{"a/", "a/b/", "a/b/c.txt", "d/", "d/e/", "top.txt"}));
}

TEST_F(ZipArchiveTest, OverwritingFollowsTheFlagAndTheDelegate) {
    // One row per combination of the overwrite flag and the delegate's answer, with what should
    // happen.
    struct Case {
        const char* label;
        bool overwrite;
        bool useDelegate;
        bool answer;
        bool asked;
        bool replaced;
    };
    // With overwrite off, the delegate is asked for each existing file; with no delegate the file
    // is replaced anyway; with overwrite on the delegate is never asked.
    const Case cases[] = {
        {"overwrite off, delegate says no", false, true, false, true, false},
        {"overwrite off, delegate says yes", false, true, true, true, true},
        {"overwrite off, no delegate", false, false, false, false, true},
        {"overwrite on, delegate not asked", true, true, false, false, true},
    };
    ASSERT_TRUE(makeArchive(path("new.zip"), {{"keep/file.txt", "new"}, {"fresh.txt", "fresh"}}));
    const QDateTime oldDate(QDate(2018, 5, 6), QTime(7, 8, 10));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case extracts into its own folder named after its label, so the cases cannot affect
        // one another.
        const QString dest = path(QString::fromLatin1(c.label));
        EXPECT_TRUE(writeFile(dest + "/keep/file.txt", "old"));
        // An old date lets the test see whether a kept file was rewritten as well as whether its
        // content changed.
        EXPECT_TRUE(setModified(dest + "/keep/file.txt", oldDate));

        RecordingDelegate delegate;
        delegate.answer = c.answer;
        ZipArchive zip;
        if (c.useDelegate) {
            zip.setDelegate(&delegate);
        }
        ASSERT_TRUE(zip.UnzipOpenFile(path("new.zip")));
        EXPECT_TRUE(zip.UnzipFileTo(dest, c.overwrite));

        // Only keep/file.txt already exists, so it is the only path that may be asked about;
        // fresh.txt is new and never asked.
        EXPECT_EQ(delegate.asked, c.asked ? QStringList{dest + "/keep/file.txt"} : QStringList{});
        EXPECT_EQ(readFile(dest + "/keep/file.txt"), c.replaced ? "new" : "old");
        if (!c.replaced) {
            EXPECT_EQ(modified(dest + "/keep/file.txt"), oldDate);
        }
        // A refused overwrite skips only that file; the rest of the archive is still extracted.
        EXPECT_EQ(readFile(dest + "/fresh.txt"), "fresh");
        EXPECT_EQ(tree(dest), (QStringList{"fresh.txt", "keep/", "keep/file.txt"}));
    }
}

TEST_F(ZipArchiveTest, PasswordProtectedArchivesRoundTrip) {
    // 19 bytes repeated 500 times gives 9500 bytes, which deflates well, next to a one-byte file.
    const QByteArray text = QByteArray("Secret layer text. ").repeated(500);
    const QByteArray small("x");
    EXPECT_TRUE(writeFile(path("source/text.txt"), text));
    EXPECT_TRUE(writeFile(path("source/small.txt"), small));
    ZipArchive zip;
    // The two-argument CreateZipFile2 encrypts every entry added until the archive is closed.
    ASSERT_TRUE(zip.CreateZipFile2(path("locked.zip"), QStringLiteral("s3cret")));
    ASSERT_TRUE(zip.addFileToZip(path("source/text.txt"), "text.txt"));
    ASSERT_TRUE(zip.addFileToZip(path("source/small.txt"), "sub/small.txt"));
    ASSERT_TRUE(zip.CloseZipFile2());
    // Closing forgets the password: the next archive is not encrypted.
    ASSERT_TRUE(zip.CreateZipFile2(path("open.zip")));
    ASSERT_TRUE(zip.addFileToZip(path("source/small.txt"), "small.txt"));
    ASSERT_TRUE(zip.CloseZipFile2());

    // Python can read the entries only with the same password, so the encryption matches what
    // zipfile expects.
    const QJsonArray listed = listArchive(path("locked.zip"), QStringLiteral("s3cret"));
    ASSERT_EQ(listed.size(), 2);
    for (const QJsonValue& value : listed) {
        // Every entry is both encrypted (flag bit 0) and deflated (method 8).
        EXPECT_EQ(value.toObject()["flags"].toInt() & 1, 1) << "encrypted";
        EXPECT_EQ(value.toObject()["method"].toInt(), 8);
    }
    // Entries are listed in the order they were added.
    EXPECT_EQ(QByteArray::fromHex(listed[0].toObject()["hex"].toString().toLatin1()), text);
    EXPECT_EQ(QByteArray::fromHex(listed[1].toObject()["hex"].toString().toLatin1()), small);
    EXPECT_EQ(listArchive(path("open.zip"))[0].toObject()["flags"].toInt() & 1, 0);

    ASSERT_TRUE(extract(path("locked.zip"), path("dest"), true, QStringLiteral("s3cret")));
    EXPECT_TRUE(delegate_.errors.isEmpty()) << delegate_.errors.join('\n').toStdString();
    EXPECT_EQ(readFile(path("dest/text.txt")), text);
    EXPECT_EQ(readFile(path("dest/sub/small.txt")), small);
}

TEST_F(ZipArchiveTest, ReadsArchivesEncryptedByInfoZip) {
    // notes.txt (deflated) and raw.bin (stored), both with data descriptors, dated 2021-03-04
    // 05:06:08, password "pass word".
    const QString fixture = QStringLiteral(QUILLARY_TEST_DATA "/zip/infozip-encrypted.zip");

    // The fixture comes from a different writer, so reading must handle its data descriptors as
    // well as its encryption.
    ASSERT_TRUE(extract(fixture, path("dest"), true, QStringLiteral("pass word")));

    EXPECT_TRUE(delegate_.errors.isEmpty()) << delegate_.errors.join('\n').toStdString();
    EXPECT_EQ(readFile(path("dest/notes.txt")),
              QByteArray("Quillary template notes\n").repeated(40));
    QByteArray bytes;
    // raw.bin holds every byte value from 0 to 255 once, in order.
    for (int i = 0; i < 256; ++i) {
        bytes.append(static_cast<char>(i));
    }
    EXPECT_EQ(readFile(path("dest/raw.bin")), bytes);
    EXPECT_EQ(modified(path("dest/raw.bin")), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8)));
}

TEST_F(ZipArchiveTest, WrongOrMissingPasswordStopsTheExtraction) {
    const QString fixture = QStringLiteral(QUILLARY_TEST_DATA "/zip/infozip-encrypted.zip");
    // Both a wrong password and none at all must fail; the empty string uses the one-argument
    // UnzipOpenFile.
    for (const QString& password : {QStringLiteral("wrong"), QString()}) {
        SCOPED_TRACE(password.toStdString());
        RecordingDelegate delegate;
        ZipArchive zip;
        zip.setDelegate(&delegate);
        // Gives "dest-wrong" and "dest-", so the two runs do not share a folder.
        const QString dest = path("dest-" + password);
        // Opening still succeeds; the password is only checked once data is read.
        ASSERT_TRUE(password.isEmpty() ? zip.UnzipOpenFile(fixture)
                                       : zip.UnzipOpenFile(fixture, password));

        EXPECT_FALSE(zip.UnzipFileTo(dest, true));

        // Exactly one generic error, and the finish notice still arrives after the failure.
        EXPECT_EQ(delegate.errors, QStringList{"Error occurs"});
        EXPECT_EQ(delegate.finished, QStringList{dest});
        // Not even a partial or empty file may remain for the entry that could not be decrypted.
        EXPECT_TRUE(tree(dest).isEmpty()) << tree(dest).join(' ').toStdString();
    }
}

struct HostileCase {
    // Label used in the printed parameter and, after cleanup, in the test name.
    const char* label;
    // Replaced at run time with the absolute path of the outside folder.
    QString name; // "@OUTSIDE@" stands for the outside folder's absolute path
    // A Unix mode, such as the symbolic link mode 0120777, for entries that turn into links.
    int unixMode = 0;
    bool invalidUtf8 = false;      // the name's "?" is turned into the byte 0xff
    bool escapeLinkInside = false; // the destination holds "escape", a link to the outside
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.label;
}

class HostileArchiveTest : public ZipArchiveTest,
                           public ::testing::WithParamInterface<HostileCase> {};

// Each case puts one entry that aims outside the destination before a normal entry, and checks
// that only the normal entry lands and the outside folder stays as it was.
TEST_P(HostileArchiveTest, NothingIsWrittenOutsideTheDestination) {
    const HostileCase& c = GetParam();
    const QString dest = path("dest");
    const QString outside = path("outside");
    EXPECT_TRUE(writeFile(outside + "/victim.txt", "untouched"));
    ASSERT_TRUE(QDir().mkpath(dest));
    if (c.escapeLinkInside) {
        // A link inside the destination pointing to the outside folder, so an entry path through
        // it would reach outside without using "..".
        ASSERT_TRUE(QFile::link(outside, dest + "/escape"));
    }
    QString name = c.name;
    name.replace("@OUTSIDE@", outside);
    ASSERT_TRUE(
        makeArchive(path("hostile.zip"), {{name, "evil", false, c.unixMode}, {"ok.txt", "fine"}}));
    if (c.invalidUtf8) {
        // The byte 0xff is not valid in any UTF-8 sequence; it is put into the name bytes after
        // zipfile has written the archive.
        rewrite(path("hostile.zip"), [&](QByteArray& zip) {
            const QByteArray plain = name.toUtf8();
            QByteArray broken = plain;
            broken.replace('?', '\xff');
            // The name appears once in the local header and once in the central directory, and
            // both copies are replaced so the two headers still agree.
            ASSERT_EQ(zip.count(plain), 2);
            zip.replace(plain, broken);
        });
    }
    LogCapture log;

    // Extraction as a whole still succeeds: the bad entry is skipped, not treated as a fatal
    // error.
    EXPECT_TRUE(extract(path("hostile.zip"), dest));

    // Exactly one error, for the bad entry; "ok.txt" must not cause any.
    ASSERT_EQ(delegate_.errors.size(), 1) << delegate_.errors.join('\n').toStdString();
    // The same message must also reach the log captured by LogCapture.
    EXPECT_TRUE(log.contains(delegate_.errors.first())) << log.lines().join('\n').toStdString();
    EXPECT_EQ(readFile(dest + "/ok.txt"), "fine");
    EXPECT_EQ(tree(outside), QStringList{"victim.txt"});
    EXPECT_EQ(readFile(outside + "/victim.txt"), "untouched");
    // The pattern keeps only direct children of the sandbox, so nothing may be created beside
    // dest, hostile.zip and outside.
    EXPECT_EQ(tree(sandbox_.path()).filter(QRegularExpression("^[^/]+/?$")),
              (QStringList{"dest/", "hostile.zip", "outside/"}));
    const QStringList inside = tree(dest);
    // The only link allowed is the one the test made; extraction must create none.
    EXPECT_EQ(inside.filter("@"), c.escapeLinkInside ? QStringList{"escape@"} : QStringList{})
        << "no link is created";
    // No file whose path contains "evil" may appear anywhere in the destination, under any name.
    EXPECT_TRUE(inside.filter("evil").isEmpty()) << inside.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Entries, HostileArchiveTest,
                         ::testing::Values(HostileCase{"parent", "../evil.txt"},
                                           HostileCase{"nested parent", "a/../../evil.txt"},
                                           HostileCase{"backslash parent", "..\\..\\evil.txt"},
                                           HostileCase{"absolute", "@OUTSIDE@/evil.txt"},
                                           HostileCase{"drive letter", "C:\\evil.txt"},
                                           HostileCase{"drive letter slash", "c:/evil.txt"},
                                           HostileCase{"symbolic link", "link", 0120777},
                                           HostileCase{"invalid UTF-8", "bad?evil.txt", 0, true},
                                           HostileCase{"through a link", "escape/evil.txt", 0,
                                                       false, true}),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             // Test names may hold only letters, digits and underscores, so e.g.
                             // "invalid UTF-8" becomes "invalid_UTF_8".
                             QString name = QString::fromLatin1(info.param.label);
                             name.replace(QRegularExpression("[^A-Za-z0-9]"), "_");
                             return name.toStdString();
                         });

TEST_F(ZipArchiveTest, ReplacesALinkInsteadOfWritingThroughIt) {
    const QString dest = path("dest");
    EXPECT_TRUE(writeFile(path("outside/victim.txt"), "untouched"));
    ASSERT_TRUE(QDir().mkpath(dest));
    // dest/victim.txt is a link to a file outside the destination, with the same name as the
    // archive entry.
    ASSERT_TRUE(QFile::link(path("outside/victim.txt"), dest + "/victim.txt"));
    ASSERT_TRUE(makeArchive(path("a.zip"), {{"victim.txt", "replaced"}}));

    EXPECT_TRUE(extract(path("a.zip"), dest));

    // The link itself is replaced by a regular file rather than having its target written to.
    EXPECT_FALSE(QFileInfo(dest + "/victim.txt").isSymLink());
    EXPECT_EQ(readFile(dest + "/victim.txt"), "replaced");
    EXPECT_EQ(readFile(path("outside/victim.txt")), "untouched");
}

TEST_F(ZipArchiveTest, SymbolicLinkEntriesAreNotCreated) {
    // The link entry's data would be its target; the second entry then uses the same name as a
    // folder.
    ASSERT_TRUE(makeArchive(path("link.zip"),
                            {{"link", "../outside", false, 0120777}, {"link/file.txt", "inside"}}));

    EXPECT_TRUE(extract(path("link.zip"), path("dest")));

    // The message names the skipped entry, and the later entry still creates "link" as a real
    // folder.
    EXPECT_EQ(delegate_.errors, QStringList{"Skipped a symbolic link entry: link"});
    EXPECT_EQ(tree(path("dest")), (QStringList{"link/", "link/file.txt"}));
}

TEST_F(ZipArchiveTest, ArchiveBombsStopTheExtraction) {
    struct Case {
        const char* label;
        std::function<bool(const QString&)> build;
        QString error;
    };
    // Each case builds an archive that breaks one limit and the exact message that must be
    // reported.
    const Case cases[] = {
        {"too many entries",
         [](const QString& zip) {
             // 10001 empty entries, one more than the 10000 allowed.
             return runPython("import sys, zipfile\n"
                              "with zipfile.ZipFile(sys.argv[1], 'w') as archive:\n"
                              "    for i in range(10001):\n"
                              "        archive.writestr('f%d' % i, '')\n",
                              {zip});
         },
         "The archive holds more than 10000 entries"},
        {"declared size over the limit",
         [](const QString& zip) {
             if (!makeArchive(zip, {{"small.txt", "small"}, {"big.bin", "0123456789"}})) {
                 return false;
             }
             rewrite(zip, [](QByteArray& bytes) {
                 // Sets big.bin's uncompressed size to 2^30 + 1 = 1073741825 in both headers, one
                 // byte over the 1073741824 limit for all entries together.
                 patchField(bytes, "big.bin", 22, 24, (quint32(1) << 30) + 1);
             });
             return true;
         },
         "The archive's entries add up to more than 1073741824 bytes"},
        {"data outgrows its declared size",
         [](const QString& zip) {
             if (!makeArchive(zip, {{"small.txt", "small"},
                                    {"grow.bin", QByteArray(1 << 20, '\0')},
                                    {"after.txt", "after"}})) {
                 return false;
             }
             // grow.bin really inflates to 1048576 zero bytes but now claims 100, so the check
             // must catch data that keeps coming past its declared size.
             rewrite(zip, [](QByteArray& bytes) { patchField(bytes, "grow.bin", 22, 24, 100); });
             return true;
         },
         "The data of entry grow.bin does not match its declared size or checksum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString zip = path(QString::fromLatin1(c.label) + ".zip");
        const QString dest = path(QString::fromLatin1(c.label));
        ASSERT_TRUE(c.build(zip));
        RecordingDelegate delegate;
        ZipArchive archive;
        archive.setDelegate(&delegate);
        ASSERT_TRUE(archive.UnzipOpenFile(zip));

        // Each case must stop the extraction with false, not merely skip the entry.
        EXPECT_FALSE(archive.UnzipFileTo(dest, true));

        EXPECT_EQ(delegate.errors, QStringList{c.error});
        EXPECT_EQ(delegate.finished, QStringList{dest});
        const QStringList written = tree(dest);
        // small.txt may or may not come out before the failure, but nothing after the bad entry
        // may, and no partial file may remain.
        EXPECT_TRUE(written.isEmpty() || written == QStringList{"small.txt"})
            << written.join(' ').toStdString();
    }
}

TEST_F(ZipArchiveTest, DamagedEntriesNeverLeaveAHalfWrittenFile) {
    struct Case {
        const char* label;
        std::function<void(QByteArray&)> damage;
        QString error;
        bool continues;
    };
    // A corrupt deflate stream skips the entry and continues; a checksum mismatch stops the whole
    // extraction.
    const Case cases[] = {
        {"broken deflate stream",
         [](QByteArray& zip) { zip[dataOffset(zip, "keep.txt")] = '\xff'; },
         "Failed to reading zip file", true},
        {"checksum mismatch",
         [](QByteArray& zip) { patchField(zip, "keep.txt", 14, 16, 0x12345678); },
         "The data of entry keep.txt does not match its declared size or checksum", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString zip = path(QString::fromLatin1(c.label) + ".zip");
        const QString dest = path(QString::fromLatin1(c.label));
        // An existing keep.txt with old content; it must survive any failed replacement.
        EXPECT_TRUE(writeFile(dest + "/keep.txt", "old content"));
        ASSERT_TRUE(makeArchive(
            zip, {{"keep.txt", QByteArray("new content ").repeated(1000)}, {"next.txt", "next"}}));
        rewrite(zip, c.damage);
        RecordingDelegate delegate;
        ZipArchive archive;
        archive.setDelegate(&delegate);
        ASSERT_TRUE(archive.UnzipOpenFile(zip));

        // The return value is the continues column: true when only the entry was skipped, false
        // when the extraction stopped.
        EXPECT_EQ(archive.UnzipFileTo(dest, true), c.continues);

        EXPECT_EQ(delegate.errors, QStringList{c.error});
        // Old content stays even though about 12000 bytes of new data were written before the
        // check failed, so the output must not go straight over the existing file.
        EXPECT_EQ(readFile(dest + "/keep.txt"), "old content");
        const QStringList expected =
            c.continues ? QStringList{"keep.txt", "next.txt"} : QStringList{"keep.txt"};
        // No temporary or partial files remain; next.txt appears only when extraction went on.
        EXPECT_EQ(tree(dest), expected);
    }
}

TEST_F(ZipArchiveTest, ArchivesThatCannotBeReadDoNotOpen) {
    // An archive with no entries at all, which must still fail to open.
    ASSERT_TRUE(runPython("import zipfile, sys; zipfile.ZipFile(sys.argv[1], 'w').close()",
                          {path("empty.zip")}));
    EXPECT_TRUE(writeFile(path("text.zip"), "not an archive"));
    ZipArchive zip;
    // One ZipArchive for all three attempts, so a failed open leaves it ready for the next.
    for (const char* name : {"empty.zip", "text.zip", "missing.zip"}) {
        EXPECT_FALSE(zip.UnzipOpenFile(path(name))) << name;
    }
}

TEST_F(ZipArchiveTest, ExtractingWithoutAnOpenArchiveFails) {
    ZipArchive zip;
    zip.setDelegate(&delegate_);

    EXPECT_FALSE(zip.UnzipFileTo(path("dest"), true));

    // Without an open archive two errors arrive in this order, followed by the finish notice.
    EXPECT_EQ(delegate_.errors, (QStringList{"Failed", "Error occurs"}));
    EXPECT_EQ(delegate_.finished, QStringList{path("dest")});
}

TEST_F(ZipArchiveTest, OperationsNeedTheMatchingOpenArchive) {
    EXPECT_TRUE(writeFile(path("file.txt"), "data"));
    ZipArchive zip;
    // Closing an archive that was never created fails, while closing an unzip that was never
    // opened still succeeds.
    EXPECT_FALSE(zip.CloseZipFile2());
    EXPECT_TRUE(zip.UnzipCloseFile());
    EXPECT_FALSE(zip.addFileToZip(path("file.txt"), "file.txt"));

    ASSERT_TRUE(zip.CreateZipFile2(path("a.zip")));
    // A missing source file and a folder are both rejected without ending the archive; the next
    // add still works.
    EXPECT_FALSE(zip.addFileToZip(path("missing.txt"), "missing.txt"));
    EXPECT_FALSE(zip.addFileToZip(sandbox_.path(), "folder"));
    EXPECT_TRUE(zip.addFileToZip(path("file.txt"), "file.txt"));
    EXPECT_TRUE(zip.CloseZipFile2());
    // A second close fails because the first one already finished the archive.
    EXPECT_FALSE(zip.CloseZipFile2());

    const QJsonArray listed = listArchive(path("a.zip"));
    // Only the one accepted file is in the archive.
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].toObject()["name"].toString(), "file.txt");
    // Date1980 is midnight on 1980-01-01 in local time.
    const QDateTime date1980(QDate(1980, 1, 1), QTime(0, 0), Qt::LocalTime);
    EXPECT_EQ(ZipArchive::Date1980(), date1980);
}

TEST_F(ZipArchiveTest, ArchivesAppearWhole) {
    EXPECT_TRUE(writeFile(path("file.txt"), "data"));
    EXPECT_TRUE(writeFile(path("existing.zip"), "previous content"));
    {
        ZipArchive zip;
        // Writing over an existing file that is not an archive is allowed.
        ASSERT_TRUE(zip.CreateZipFile2(path("existing.zip")));
        ASSERT_TRUE(zip.addFileToZip(path("file.txt"), "file.txt"));
        // Until it is closed, the previous file stays as it was.
        EXPECT_EQ(readFile(path("existing.zip")), "previous content");
        // Destroying the object finishes the archive.
    }
    const QJsonArray listed = listArchive(path("existing.zip"));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(QByteArray::fromHex(listed[0].toObject()["hex"].toString().toLatin1()), "data");
    // Only the finished archive and its source remain, so nothing temporary is left beside the
    // archive.
    EXPECT_EQ(tree(sandbox_.path()), (QStringList{"existing.zip", "file.txt"}));

    ZipArchive zip;
    // Creating in a folder that does not exist fails at once rather than at close time.
    EXPECT_FALSE(zip.CreateZipFile2(path("missing/folder/out.zip")));
    // A failed create leaves nothing open, so closing fails too.
    EXPECT_FALSE(zip.CloseZipFile2());
}

} // namespace
