/*
 * Tests the BrelUtils helpers. Pure functions are checked against tables of cases; these cover
 * size fitting, validation, digests, query encoding, random values, file naming and sharing types.
 * The fixture tests run in a fresh TestHome and check that settings such as the data directory,
 * UUID and anonymous id are created once, written to disk at once and kept. The file operation
 * tests build small trees with symlinks, fifos and locked entries. They check what BrelUtils
 * clears, moves, copies and removes, and the exact log lines it writes through LogCapture. The
 * fixture's TearDown removes the alert presenter and the cookie clearer again.
 */
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"
#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <cmath>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Hidden and system entries are included, so dotfiles, broken symlinks and fifos count as content.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Uses lstat, so the link itself is examined and a dangling link still counts.
bool isSymLink(const QString& path) {
    struct stat info {};
    return lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Gives the file URL form of a local path, used to check that the helpers accept URLs as well as
// paths.
QString fileUrl(const QString& path) {
    return QUrl::fromLocalFile(path).toString();
}

// Messages at one level, as "<level>: <message>" lines start.
QStringList linesStartingWith(const LogCapture& capture, const QString& prefix) {
    // The prefix is escaped, so characters such as '.' or '(' in it match literally.
    return capture.lines().filter(QRegularExpression("^" + QRegularExpression::escape(prefix)));
}

// Makes a file undeletable even for root while it exists; false when the file system or the
// process's privileges don't allow it.
class ImmutableFile {
public:
    // The flag is cleared again only when this constructor managed to set it.
    explicit ImmutableFile(const QString& path) : path_(path) { set_ = setFlag(true); }
    // Clearing the flag here lets TestHome delete its temporary folder afterwards.
    ~ImmutableFile() {
        if (set_) {
            setFlag(false);
        }
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool isSet() const { return set_; }

private:
    // Reads the current flags and changes only the immutable bit, so other attributes are kept.
    // Setting the bit usually needs extra privileges, and file systems without these ioctls make
    // it fail; either case gives false.
    bool setFlag(bool on) {
        const int fd = open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
        return done;
    }

    QString path_;
    bool set_ = false;
};

class BrelUtilsTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Empty functions reset both hooks, so lambdas that capture a test's locals are never
        // called after the test ends.
        BrelUtils::setAlertPresenter({});
        BrelUtils::setCookieAndCacheClearer({});
    }

    // Keeps the trailing separator that getDataDirectory returns.
    QString defaultDataDirectory() const { return home_.path() + "/Pictures/quillary/"; }

    // This home sits inside the one made in main and gives back that home's variables when the
    // test ends.
    TestHome home_;
};

TEST(BrelUtilsSizeFitting, KeepsTheAspectRatioInsideTheBox) {
    struct Case {
        QSizeF box;
        QSizeF source;
        QSizeF expected;
    };
    // Every result fits inside the box, touches at least one side and may scale up. Example:
    // 4000x3000 in 1800x1200 would be 1800 by 1350 if fitted to the width; that is too tall, so it
    // fits to the height and gives 1600x1200. A zero source width gives 0x0 rather than a
    // stretched height.
    const std::vector<Case> cases = {
        {{600, 400}, {3000, 2000}, {600, 400}},
        {{600, 400}, {2000, 3000}, {800.0 / 3.0, 400}},
        {{1800, 1200}, {4000, 3000}, {1600, 1200}},
        {{1800, 1200}, {3000, 4000}, {900, 1200}},
        {{600, 400}, {601, 400}, {600, 400.0 * 600.0 / 601.0}},
        {{600, 400}, {100, 50}, {600, 300}},
        // A square source takes the portrait branch.
        {{600, 400}, {500, 500}, {400, 400}},
        {{400, 600}, {500, 500}, {400, 400}},
        {{600, 400}, {0, 0}, {0, 0}},
        {{600, 400}, {0, 300}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("box %1x%2, source %3x%4")
                         .arg(c.box.width())
                         .arg(c.box.height())
                         .arg(c.source.width())
                         .arg(c.source.height())
                         .toStdString());
        const QSizeF fitted = BrelUtils::changeSizeWithAspectRatio(c.box, c.source);
        EXPECT_NEAR(fitted.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(fitted.height(), c.expected.height(), 1e-9);
    }
}

TEST(BrelUtilsValidation, PhoneNumbersAreSixToFourteenDigits) {
    // The whole text must be 6 to 14 ASCII digits: a sign, space, newline at either end or
    // Arabic-Indic digits are rejected.
    const std::vector<std::pair<QString, bool>> cases = {
        {"123456", true},
        {"12345678901234", true},
        {"12345", false},
        {"123456789012345", false},
        {"", false},
        {"+4912345678", false},
        {"0123 456789", false},
        {"123456\n", false},
        {"\n123456", false},
        {QString::fromUtf8("١٢٣٤٥٦٧"), false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(BrelUtils::isValidPhoneNumber(text), valid) << text.toStdString();
    }
}

TEST(BrelUtilsValidation, EmailAddressesMatchAsAWhole) {
    // A missing value is invalid. The part after the last dot must be two to four letters, so "c"
    // and "museum" fail while "info" and upper-case "ORG" pass. Doubled '@' or dots, spaces and
    // surrounding text also fail.
    const std::vector<std::pair<std::optional<QString>, bool>> cases = {
        {std::nullopt, false},
        {"", false},
        {"a@b.co", true},
        {"first.last+tag%x_y-z@mail.example.info", true},
        {"USER@Example-Host.ORG", true},
        {"a@b.c", false},
        {"a@b.museum", false},
        {"a@localhost", false},
        {"@example.com", false},
        {"a b@example.com", false},
        {"a@@example.com", false},
        {"a@example..com", false},
        {"a@example.com\n", false},
        {"<a@example.com>", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(BrelUtils::NSStringIsValidEmail(text), valid)
            << text.value_or("(missing)").toStdString();
    }
}

TEST(BrelUtilsDigest, Md5IsUpperCaseHexOfTheUtf8Bytes) {
    // The "é" case shows that the digest is taken over the UTF-8 bytes of the text, not over a
    // one-byte encoding.
    const std::vector<std::pair<QString, QString>> cases = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
        {QString::fromUtf8("é"), "66DDCD97CFDEABB2F6FB8A999B4BC76F"},
    };
    for (const auto& [text, digest] : cases) {
        EXPECT_EQ(MD5String(text), digest) << text.toStdString();
    }
}

TEST(BrelUtilsEncoding, EscapesEverythingOutsideTheQueryCharacters) {
    struct Case {
        QList<std::pair<QString, QString>> entries;
        QByteArray expected;
    };
    // Pairs keep their given order ("z", "a", "m") and an empty value still gives "key=". The
    // characters '&', '=', '+', '/' and '?' pass through unescaped. Anything else outside the
    // query set, including non-ASCII text, is percent-escaped as UTF-8; for example, "€" becomes
    // %E2%82%AC.
    const std::vector<Case> cases = {
        {{}, ""},
        {{{"name", "John Smith"}}, "name=John%20Smith"},
        {{{"q", "a&b=c+d/e"}}, "q=a&b=c+d/e"},
        {{{"z", "1"}, {"a", "2"}, {"m", ""}}, "z=1&a=2&m="},
        {{{"kept", "AZaz09-._~!$'()*,;:@?"}}, "kept=AZaz09-._~!$'()*,;:@?"},
        {{{"escaped", "%#\"<>[\\]^`{|}"}}, "escaped=%25%23%22%3C%3E%5B%5C%5D%5E%60%7B%7C%7D"},
        {{{QString::fromUtf8("städte"), QString::fromUtf8("€ \t\n")}},
         "st%C3%A4dte=%E2%82%AC%20%09%0A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BrelUtils::encodeDictionary(c.entries), c.expected);
    }
}

TEST(BrelUtilsRandom, StringsHaveTheLengthAndUseOnlyLetters) {
    const QString alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    EXPECT_EQ(BrelUtils::randomStringWithLength(0), "");
    // A negative length gives an empty string, the same as zero.
    EXPECT_EQ(BrelUtils::randomStringWithLength(-5), "");
    EXPECT_EQ(BrelUtils::randomStringWithLength(1).size(), 1);

    const QString text = BrelUtils::randomStringWithLength(4000);
    ASSERT_EQ(text.size(), 4000);
    std::set<QChar> seen;
    for (const QChar c : text) {
        ASSERT_TRUE(alphabet.contains(c)) << QString(c).toStdString();
        seen.insert(c);
    }
    // 4000 uniform draws miss one of 52 letters with a probability of about 1e-32.
    EXPECT_EQ(seen.size(), 52u);
}

TEST(BrelUtilsRandom, NumbersAreProductsOfTheTwoDraws) {
    bool sawZero = false;
    bool sawLarge = false;
    // A number is valid when it is zero or has a first factor from 1 to 99 whose partner lies
    // between 1000 and 9999. In 2000 draws, zero must appear at least once and some result must
    // exceed 500000, which shows the range is used.
    for (int i = 0; i < 2000; ++i) {
        const int number = BrelUtils::getRandomNumber();
        ASSERT_GE(number, 0);
        ASSERT_LE(number, 99 * 9999);
        bool factorisable = number == 0;
        for (int first = 1; first <= 99 && !factorisable; ++first) {
            factorisable = number % first == 0 && number / first >= 1000 && number / first <= 9999;
        }
        ASSERT_TRUE(factorisable) << number;
        sawZero = sawZero || number == 0;
        sawLarge = sawLarge || number > 500000;
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawLarge);
}

TEST(BrelUtilsNaming, UniqueFileNamesStartWithTheLocalTime) {
    const QDateTime now(QDate(2016, 5, 4), QTime(13, 2, 9, 187));
    // The prefix is the local time with milliseconds. A missing name becomes "IMG.jpg". A final
    // component without a dot gets a trailing dot, even when an earlier folder name ("album.2016")
    // has one; a name that has a dot is kept as it is.
    const std::vector<std::pair<std::optional<QString>, QString>> cases = {
        {"photo.png", "20160504_130209_187_photo.png"},
        {std::nullopt, "20160504_130209_187_IMG.jpg"},
        {"README", "20160504_130209_187_README."},
        {"archive.tar.gz", "20160504_130209_187_archive.tar.gz"},
        {"album.2016/cover", "20160504_130209_187_album.2016/cover."},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(BrelUtils::getUniqueFileNameForName(name, now), expected);
    }
}

TEST(BrelUtilsSharing, TypesAndNamesInTheirFixedOrder) {
    EXPECT_EQ(BrelUtils::getAllSharingType(), (QList<int>{0, 4, 2, 1, 3, 7}));
    const QMap<int, QString> expected = {{0, "E-mail"},   {4, "SMS"},     {2, "Facebook Page"},
                                         {1, "Facebook"}, {3, "Twitter"}, {7, "Print"}};
    EXPECT_EQ(BrelUtils::getSharingTypeMapping(), expected);
}

TEST_F(BrelUtilsTest, DataDirectoryDefaultsToPicturesAndIsStored) {
    // A missing setting and an empty one both fall back to <home>/Pictures/quillary/ and store
    // that value. The inner TestHome gives each starting value its own empty home.
    const std::vector<std::optional<QString>> startingValues = {std::nullopt, QString("")};
    for (const auto& start : startingValues) {
        TestHome home;
        if (start) {
            BrelUtils::setUserSetting(*start, SettingsKeys::DATA_DIRECTORY);
        }
        const QString expected = home.path() + "/Pictures/quillary/";
        EXPECT_EQ(BrelUtils::getDataDirectory(), expected);
        UserDefaults stored(UserDefaults::standardFilePath());
        EXPECT_EQ(stored.objectForKey(SettingsKeys::DATA_DIRECTORY).toString(), expected);
    }
}

TEST_F(BrelUtilsTest, DataDirectoryAlwaysEndsWithASeparator) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"/srv/station", "/srv/station/"},
        {"/srv/station/", "/srv/station/"},
    };
    // A path without a trailing separator gets one, and the completed value is written back to
    // disk.
    for (const auto& [stored, expected] : cases) {
        BrelUtils::setUserSetting(stored, SettingsKeys::DATA_DIRECTORY);
        EXPECT_EQ(BrelUtils::getDataDirectory(), expected);
        UserDefaults reread(UserDefaults::standardFilePath());
        EXPECT_EQ(reread.objectForKey(SettingsKeys::DATA_DIRECTORY).toString(), expected);
    }
}

TEST_F(BrelUtilsTest, LaterStartsKeepTheDataDirectoryWhenPicturesMoves) {
    const QString first = BrelUtils::getDataDirectory();
    ASSERT_EQ(first, defaultDataDirectory());

    // The pictures folder is moved only through user-dirs.dirs, since TestHome unsets
    // XDG_PICTURES_DIR. The data directory stored on the first call must not follow the move.
    ASSERT_TRUE(
        writeFile(home_.file(".config/user-dirs.dirs"), "XDG_PICTURES_DIR=\"$HOME/Photos\"\n"));
    ASSERT_TRUE(QDir().mkpath(home_.file("Photos")));
    UserDefaults::reloadStandard();
    ASSERT_EQ(Paths::picturesDirectory(), home_.file("Photos"));

    EXPECT_EQ(BrelUtils::getDataDirectory(), first);
}

TEST_F(BrelUtilsTest, SettingsAreWrittenToDiskAtOnce) {
    EXPECT_FALSE(BrelUtils::getUserSettingForKey("SOME_KEY").isValid());
    BrelUtils::setUserSetting(QString("value"), "SOME_KEY");
    EXPECT_EQ(BrelUtils::getUserSettingForKey("SOME_KEY").toString(), "value");
    // A second store read straight from the file sees the value, so setUserSetting writes to disk
    // without a separate save.
    UserDefaults onDisk(UserDefaults::standardFilePath());
    EXPECT_EQ(onDisk.objectForKey("SOME_KEY").toString(), "value");
}

TEST_F(BrelUtilsTest, InternetReachabilityReadsTheStoredFlag) {
    // An unset flag reads as false; only the stored "YES" turns it on.
    EXPECT_FALSE(BrelUtils::isInternetRechable());
    BrelUtils::setUserSetting(QString("YES"), SettingsKeys::IS_INTERNET_RECHABLE);
    EXPECT_TRUE(BrelUtils::isInternetRechable());
    BrelUtils::setUserSetting(QString("NO"), SettingsKeys::IS_INTERNET_RECHABLE);
    EXPECT_FALSE(BrelUtils::isInternetRechable());
}

TEST_F(BrelUtilsTest, UuidIsCreatedOnceAndKept) {
    // The UUID is 36 characters in lower case, is the same on later calls and after a reload, and
    // is stored under APP_UUID. A value stored by other code is returned as it is, even when it is
    // not a UUID.
    const QString uuid = BrelUtils::getUniqueUUID();
    EXPECT_EQ(uuid.size(), 36);
    EXPECT_FALSE(QUuid::fromString(uuid).isNull());
    EXPECT_EQ(uuid, uuid.toLower());
    EXPECT_EQ(BrelUtils::getUniqueUUID(), uuid);

    UserDefaults::reloadStandard();
    EXPECT_EQ(BrelUtils::getUniqueUUID(), uuid);
    EXPECT_EQ(UserDefaults::standard().stringForKey(SettingsKeys::APP_UUID), uuid);

    BrelUtils::setUserSetting(QString("stored-elsewhere"), SettingsKeys::APP_UUID);
    EXPECT_EQ(BrelUtils::getUniqueUUID(), "stored-elsewhere");
}

TEST_F(BrelUtilsTest, AnonymousUserIdIsCreatedOnceAndKept) {
    const QString id = BrelUtils::getAnonymousUserId();
    ASSERT_TRUE(id.startsWith("anon.mac."));
    // The prefix "anon.mac." is nine characters long, so only the digits are left. Only the digits
    // are stored, and the prefix is added on every read.
    const QString digits = id.mid(9);
    EXPECT_TRUE(QRegularExpression("^[0-9]+$").match(digits).hasMatch()) << id.toStdString();

    UserDefaults::reloadStandard();
    EXPECT_EQ(UserDefaults::standard().stringForKey(SettingsKeys::unique_random_user_id), digits);
    EXPECT_EQ(BrelUtils::getAnonymousUserId(), id);

    BrelUtils::setUserSetting(QString("12345"), SettingsKeys::unique_random_user_id);
    EXPECT_EQ(BrelUtils::getAnonymousUserId(), "anon.mac.12345");
}

TEST_F(BrelUtilsTest, PrintedImageNameKeepsTheDoubleSeparator) {
    const QDateTime now(QDate(2016, 5, 4), QTime(13, 2, 9, 187));
    // The data directory ends with "/" and the prints path starts with one, so the result has
    // "//". The name has seconds but no milliseconds.
    EXPECT_EQ(BrelUtils::getNewPrintedImageName(now),
              defaultDataDirectory() + "/prints/2016-05-04_130209.jpg");
}

TEST_F(BrelUtilsTest, AnalyticsQueueFolderIsBelowApplicationSupport) {
    EXPECT_TRUE(BrelUtils::getAnalyticsQueueFolderPath().endsWith("/quillary/squeue"));
    // Two calls must give the same path.
    EXPECT_EQ(BrelUtils::getAnalyticsQueueFolderPath(), BrelUtils::getAnalyticsQueueFolderPath());
}

TEST_F(BrelUtilsTest, ClearDirectoryEmptiesTheWholeTreeAndKeepsTheFolder) {
    const QString folder = home_.file("incoming");
    const QString outside = home_.file("outside");
    ASSERT_TRUE(writeFile(folder + "/a.jpg", "a"));
    ASSERT_TRUE(writeFile(folder + "/.hidden", "h"));
    ASSERT_TRUE(writeFile(folder + "/nested/deeper/b.jpg", "b"));
    ASSERT_TRUE(QDir().mkpath(folder + "/empty"));
    ASSERT_TRUE(writeFile(outside + "/keep.jpg", "keep"));
    ASSERT_TRUE(QFile::link(outside, folder + "/link-to-outside"));
    ASSERT_TRUE(QFile::link(outside + "/keep.jpg", folder + "/nested/link-to-file"));
    ASSERT_TRUE(QFile::link(home_.file("nowhere"), folder + "/dangling"));
    // The tree holds hidden files, nested and empty folders, a link to a folder outside it, a link
    // to a file, a dangling link and a fifo. All of them must go, while the target outside stays
    // and nothing is logged.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder + "/pipe").constData(), 0600), 0);

    LogCapture capture;
    EXPECT_TRUE(BrelUtils::clearDirectory(folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(entries(folder), QStringList());
    EXPECT_EQ(readFile(outside + "/keep.jpg"), "keep");
    EXPECT_EQ(capture.lines(), QStringList());
}

TEST_F(BrelUtilsTest, ClearDirectoryOfAMissingFolderSucceedsQuietly) {
    LogCapture capture;
    // A missing folder and an empty path both count as already clear and log nothing.
    EXPECT_TRUE(BrelUtils::clearDirectory(home_.file("no/such/folder")));
    EXPECT_TRUE(BrelUtils::clearDirectory(QString()));
    EXPECT_EQ(capture.lines(), QStringList());
}

TEST_F(BrelUtilsTest, ClearDirectoryStopsAtAnEntryThatCannotBeDeleted) {
    const QString folder = home_.file("incoming");
    const QString locked = folder + "/sub/locked.jpg";
    ASSERT_TRUE(writeFile(locked, "locked"));
    // The immutable flag is tried first because it stops root as well. Without it, root is
    // skipped, since root ignores permissions; any other user gets a read-only parent folder,
    // which blocks the unlink instead.
    ImmutableFile immutable(locked);
    const bool lockedForEveryone = immutable.isSet();
    if (!lockedForEveryone) {
        if (geteuid() == 0) {
            GTEST_SKIP() << "can't make a file undeletable for root here";
        }
        ASSERT_EQ(chmod(QFile::encodeName(folder + "/sub").constData(), 0555), 0);
    }

    LogCapture capture;
    const bool cleared = BrelUtils::clearDirectory(folder);
    if (!lockedForEveryone) {
        // Permissions are restored before any assertion, so a failing check doesn't leave a folder
        // that the temporary home can't delete.
        chmod(QFile::encodeName(folder + "/sub").constData(), 0755);
    }
    EXPECT_FALSE(cleared);
    EXPECT_TRUE(QFileInfo::exists(locked));
    const QStringList lines =
        linesStartingWith(capture, "info: BrelUtils.clearDirectory: Can't remove file - ");
    // Exactly one log line, naming the locked file, shows that clearing stops at the first entry
    // it can't delete.
    ASSERT_EQ(lines.size(), 1) << capture.lines().join("\n").toStdString();
    EXPECT_TRUE(lines.first().contains(locked)) << lines.first().toStdString();
    EXPECT_EQ(capture.lines().size(), 1);
}

TEST_F(BrelUtilsTest, ClearingIncomingEmptiesItInsideTheDataDirectory) {
    const QString incoming = defaultDataDirectory() + "incoming";
    ASSERT_TRUE(writeFile(incoming + "/1.jpg", "1"));
    ASSERT_TRUE(writeFile(incoming + "/sub/2.jpg", "2"));

    LogCapture capture;
    // Clearing writes one info line naming the incoming folder, and the folder itself stays.
    BrelUtils::clearIncomingAndProcessingDirectories();
    EXPECT_TRUE(QFileInfo(incoming).isDir());
    EXPECT_EQ(entries(incoming), QStringList());
    EXPECT_EQ(capture.lines(),
              QStringList{"info: Clearing incoming directory " + incoming + "..."});
}

TEST_F(BrelUtilsTest, CreateDirectoryMakesEveryMissingParent) {
    LogCapture capture;
    BrelUtils::createDirectoryAtPath(home_.file("a/b/c"));
    // A second call on an existing folder logs nothing, and a file URL is accepted as well as a
    // path.
    BrelUtils::createDirectoryAtPath(home_.file("a/b/c"));
    BrelUtils::createDirectoryAtPath(fileUrl(home_.file("url/d")));
    EXPECT_TRUE(QFileInfo(home_.file("a/b/c")).isDir());
    EXPECT_TRUE(QFileInfo(home_.file("url/d")).isDir());
    EXPECT_EQ(capture.lines(), QStringList());
}

TEST_F(BrelUtilsTest, CreateDirectoryLogsWhyItFailed) {
    ASSERT_TRUE(writeFile(home_.file("plain-file"), "x"));
    const QString path = home_.file("plain-file/sub");
    LogCapture capture;
    // The parent is a plain file, so creation fails and the logged reason ends with the system's
    // "Not a directory" text.
    BrelUtils::createDirectoryAtPath(path);
    EXPECT_FALSE(QFileInfo::exists(path));
    const QStringList lines = capture.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(
        "error: BrelUtils.createDirectoryAtPath: can't create directory at path [" + path +
        "] for reason as ["))
        << lines.first().toStdString();
    EXPECT_TRUE(lines.first().endsWith("Not a directory]")) << lines.first().toStdString();
}

TEST_F(BrelUtilsTest, MoveTakesFilesAndFoldersByPathOrUrl) {
    ASSERT_TRUE(writeFile(home_.file("src/1.jpg"), "one"));
    ASSERT_TRUE(writeFile(home_.file("src/2.jpg"), "two"));
    ASSERT_TRUE(writeFile(home_.file("tree/sub/3.jpg"), "three"));
    ASSERT_TRUE(QDir().mkpath(home_.file("dst")));

    LogCapture capture;
    // A successful move returns no error. Files and whole folders move by path or by file URL, and
    // the destination name may differ from the source name.
    EXPECT_EQ(BrelUtils::moveFileFrom(home_.file("src/1.jpg"), home_.file("dst/1.jpg")),
              std::nullopt);
    EXPECT_EQ(BrelUtils::moveFileFrom(fileUrl(home_.file("src/2.jpg")),
                                      fileUrl(home_.file("dst/renamed.jpg"))),
              std::nullopt);
    EXPECT_EQ(BrelUtils::moveFileFrom(home_.file("tree"), home_.file("dst/tree")), std::nullopt);

    EXPECT_EQ(readFile(home_.file("dst/1.jpg")), "one");
    EXPECT_EQ(readFile(home_.file("dst/renamed.jpg")), "two");
    EXPECT_EQ(readFile(home_.file("dst/tree/sub/3.jpg")), "three");
    EXPECT_EQ(entries(home_.file("src")), QStringList());
    EXPECT_FALSE(QFileInfo::exists(home_.file("tree")));
    EXPECT_EQ(capture.lines(), QStringList());
}

TEST_F(BrelUtilsTest, MoveAcrossFileSystemsCopiesAndRemoves) {
    // The second folder is placed under /dev/shm. The test is skipped unless that folder really
    // sits on another device than the home, so that a rename can't be used.
    QTemporaryDir other(QStringLiteral("/dev/shm/quillary-test-XXXXXX"));
    struct stat homeInfo {};
    struct stat otherInfo {};
    if (!other.isValid() || stat(QFile::encodeName(home_.path()).constData(), &homeInfo) != 0 ||
        stat(QFile::encodeName(other.path()).constData(), &otherInfo) != 0 ||
        homeInfo.st_dev == otherInfo.st_dev) {
        GTEST_SKIP() << "no second file system for temporary files";
    }
    ASSERT_TRUE(writeFile(home_.file("tree/a.jpg"), "a"));
    ASSERT_TRUE(writeFile(home_.file("tree/sub/b.jpg"), "b"));
    ASSERT_TRUE(QFile::link("a.jpg", home_.file("tree/link")));

    EXPECT_EQ(BrelUtils::moveFileFrom(home_.file("tree"), other.filePath("tree")), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(home_.file("tree")));
    EXPECT_EQ(readFile(other.filePath("tree/a.jpg")), "a");
    EXPECT_EQ(readFile(other.filePath("tree/sub/b.jpg")), "b");
    // The symlink arrives as a link, not as a copy of its target.
    EXPECT_TRUE(isSymLink(other.filePath("tree/link")));
}

TEST_F(BrelUtilsTest, FailedMovesReturnAndLogTheError) {
    ASSERT_TRUE(writeFile(home_.file("a.jpg"), "a"));
    ASSERT_TRUE(writeFile(home_.file("b.jpg"), "b"));
    struct Case {
        const char* name;
        QString source;
        QString destination;
    };
    // In each case the error is logged once, with the same text that is returned, and both files
    // stay unchanged. A web URL is refused like a missing file.
    const std::vector<Case> cases = {
        {"destination exists", home_.file("a.jpg"), home_.file("b.jpg")},
        {"source missing", home_.file("none.jpg"), home_.file("c.jpg")},
        {"destination folder missing", home_.file("a.jpg"), home_.file("no/c.jpg")},
        {"web URL", "https://example.invalid/a.jpg", home_.file("c.jpg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        const auto error = BrelUtils::moveFileFrom(c.source, c.destination);
        ASSERT_TRUE(error.has_value());
        EXPECT_FALSE(error->isEmpty());
        EXPECT_EQ(capture.lines(),
                  QStringList{"error: BrelUtils.moveFileFrom: Can't move file - " + *error});
    }
    EXPECT_EQ(readFile(home_.file("a.jpg")), "a");
    EXPECT_EQ(readFile(home_.file("b.jpg")), "b");
    EXPECT_FALSE(QFileInfo::exists(home_.file("c.jpg")));
}

TEST_F(BrelUtilsTest, CopyDuplicatesFilesAndWholeFolders) {
    ASSERT_TRUE(writeFile(home_.file("tree/a.jpg"), "a"));
    ASSERT_TRUE(writeFile(home_.file("tree/sub/b.jpg"), "b"));
    ASSERT_TRUE(QDir().mkpath(home_.file("tree/empty")));
    // The link's target is relative, so the copied link resolves to the copied file and not to the
    // original.
    ASSERT_TRUE(QFile::link("a.jpg", home_.file("tree/link")));

    LogCapture capture;
    EXPECT_EQ(BrelUtils::copyFileFrom(home_.file("tree/a.jpg"), home_.file("copy.jpg")),
              std::nullopt);
    EXPECT_EQ(BrelUtils::copyFileFrom(fileUrl(home_.file("tree")), fileUrl(home_.file("copy"))),
              std::nullopt);

    EXPECT_EQ(readFile(home_.file("copy.jpg")), "a");
    EXPECT_EQ(readFile(home_.file("copy/a.jpg")), "a");
    EXPECT_EQ(readFile(home_.file("copy/sub/b.jpg")), "b");
    EXPECT_TRUE(QFileInfo(home_.file("copy/empty")).isDir());
    EXPECT_TRUE(isSymLink(home_.file("copy/link")));
    EXPECT_EQ(QFile::symLinkTarget(home_.file("copy/link")), home_.file("copy/a.jpg"));
    EXPECT_EQ(readFile(home_.file("tree/sub/b.jpg")), "b");
    EXPECT_EQ(capture.lines(), QStringList());
}

TEST_F(BrelUtilsTest, FailedCopiesReturnAndLogTheErrorAndLeaveNothingBehind) {
    ASSERT_TRUE(writeFile(home_.file("tree/a.jpg"), "a"));
    ASSERT_TRUE(writeFile(home_.file("b.jpg"), "b"));
    // The pipe can't be copied, so copying its folder fails half-way.
    ASSERT_TRUE(writeFile(home_.file("with-pipe/a/1.jpg"), "1"));
    ASSERT_EQ(mkfifo(QFile::encodeName(home_.file("with-pipe/pipe")).constData(), 0600), 0);
    struct Case {
        const char* name;
        QString source;
        QString destination;
        QString leftAlone; // a path that must not exist afterwards
    };
    // In the first case the destination already exists, so nothing may be checked as absent; b.jpg
    // is checked after the loop instead. A folder copied into itself, or one that holds a pipe and
    // fails half-way, must leave no partial destination behind. The expected log prefix reads
    // "Can't move file" for copies too.
    const std::vector<Case> cases = {
        {"destination exists", home_.file("tree/a.jpg"), home_.file("b.jpg"), {}},
        {"source missing", home_.file("none"), home_.file("c"), home_.file("c")},
        {"into itself", home_.file("tree"), home_.file("tree/inner"), home_.file("tree/inner")},
        {"uncopyable entry", home_.file("with-pipe"), home_.file("c"), home_.file("c")},
        {"web URL", "https://example.invalid/a.jpg", home_.file("c"), home_.file("c")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        const auto error = BrelUtils::copyFileFrom(c.source, c.destination);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(capture.lines(),
                  QStringList{"error: BrelUtils.copyFileFrom: Can't move file - " + *error});
        if (!c.leftAlone.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(c.leftAlone));
        }
    }
    EXPECT_EQ(readFile(home_.file("b.jpg")), "b");
}

TEST_F(BrelUtilsTest, RemoveDeletesItemsButNeverFollowsLinks) {
    ASSERT_TRUE(writeFile(home_.file("a.jpg"), "a"));
    ASSERT_TRUE(writeFile(home_.file("url.jpg"), "u"));
    ASSERT_TRUE(writeFile(home_.file("tree/sub/b.jpg"), "b"));
    ASSERT_TRUE(writeFile(home_.file("outside/keep.jpg"), "keep"));
    ASSERT_TRUE(QFile::link(home_.file("outside"), home_.file("tree/link")));
    ASSERT_TRUE(QFile::link(home_.file("outside"), home_.file("top-link")));

    LogCapture capture;
    EXPECT_TRUE(BrelUtils::removeFileAtPath(home_.file("a.jpg")));
    EXPECT_TRUE(BrelUtils::removeFileAtPath(fileUrl(home_.file("url.jpg"))));
    // A folder path with a trailing slash is removed as a whole.
    EXPECT_TRUE(BrelUtils::removeFileAtPath(home_.file("tree/")));
    // Removing a link deletes only the link; neither the top-level link nor the link inside the
    // tree is followed, so the file outside stays.
    EXPECT_TRUE(BrelUtils::removeFileAtPath(home_.file("top-link")));

    EXPECT_FALSE(QFileInfo::exists(home_.file("a.jpg")));
    EXPECT_FALSE(QFileInfo::exists(home_.file("url.jpg")));
    EXPECT_FALSE(QFileInfo::exists(home_.file("tree")));
    EXPECT_FALSE(isSymLink(home_.file("top-link")));
    EXPECT_EQ(readFile(home_.file("outside/keep.jpg")), "keep");
    EXPECT_EQ(capture.lines(), QStringList());
}

TEST_F(BrelUtilsTest, FailedRemovalReturnsFalseAndLogs) {
    // A missing file, an empty path and "/" each return false with exactly one error line.
    for (const QString& path : {home_.file("none.jpg"), QString(), QString("/")}) {
        SCOPED_TRACE(path.toStdString());
        LogCapture capture;
        EXPECT_FALSE(BrelUtils::removeFileAtPath(path));
        const QStringList lines = capture.lines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(
            lines.first().startsWith("error: BrelUtils.removeFileAtPath: can't delete file - "))
            << lines.first().toStdString();
    }
}

TEST_F(BrelUtilsTest, AlertsGoToThePresenterOrElseToTheLog) {
    LogCapture capture;
    // With no presenter set, the alert is logged at warning level as "message - information",
    // whatever its style.
    BrelUtils::showAlertWithMessage("Template exported", "Saved in Downloads",
                                    BrelUtils::AlertStyle::Informational);
    EXPECT_EQ(capture.lines(), QStringList{"warning: Template exported - Saved in Downloads"});

    QStringList shown;
    BrelUtils::AlertStyle shownStyle = BrelUtils::AlertStyle::Warning;
    BrelUtils::setAlertPresenter(
        [&](const QString& message, const QString& information, BrelUtils::AlertStyle style) {
            shown = {message, information};
            shownStyle = style;
        });
    capture.clear();
    // With a presenter set, the message, information and style go to it and nothing is logged.
    BrelUtils::showAlertWithMessage("Can't import", QString(), BrelUtils::AlertStyle::Critical);
    EXPECT_EQ(shown, (QStringList{"Can't import", ""}));
    EXPECT_EQ(shownStyle, BrelUtils::AlertStyle::Critical);
    EXPECT_EQ(capture.lines(), QStringList());
}

TEST_F(BrelUtilsTest, ClearingCookiesCallsTheRegisteredClearer) {
    // A call with no clearer registered has no effect the test can see.
    BrelUtils::clearHTTPCookiesAndCache();
    int calls = 0;
    // Each call invokes the registered clearer exactly once, so two calls give a count of 2.
    BrelUtils::setCookieAndCacheClearer([&calls] { ++calls; });
    BrelUtils::clearHTTPCookiesAndCache();
    BrelUtils::clearHTTPCookiesAndCache();
    EXPECT_EQ(calls, 2);
}

} // namespace
