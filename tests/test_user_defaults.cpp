/*
 * Tests UserDefaults, a key-value settings store kept in a text file that holds one escaped key
 * and one JSON-like value per line. Values are normalized when set, written by synchronize, and
 * read again from disk at the next read, so changes made by other instances or processes appear
 * without a reload. The tests write through one instance and read back through another on the same
 * path and through a fresh copy. They cover type round trips, typed coercions, registered
 * defaults, recovery from damaged files, failed writes, concurrent writers and the exact bytes of
 * the format.
 */
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"
#include "utils/ApplicationDefaults.h"
#include "utils/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QSaveFile>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

namespace {

QString str(const char* text) {
    // Built from UTF-8 so the non-ASCII literals below keep their characters.
    return QString::fromUtf8(text);
}

// Replaces the file the way another process would: write a new file, rename it over the old one.
void writeFileAsAnotherProcess(const QString& path, const QByteArray& contents) {
    // The target folder may not exist yet, so it is made first; commit then puts the finished file
    // in place of the old one.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    ASSERT_TRUE(file.commit());
}

// A copy of the settings file under a name this process has never opened, so reading it parses
// the text afresh instead of sharing what QSettings already holds for the original.
QString freshCopy(const TestHome& home, const QString& path) {
    // Each call makes a new name, so copies made within one run never collide.
    static int counter = 0;
    const QString copy = home.file(QStringLiteral("copy-%1.ini").arg(++counter));
    EXPECT_TRUE(QFile::copy(path, copy));
    return copy;
}

// Same type and value; NaN equals NaN.
void expectSameValue(const QVariant& actual, const QVariant& expected, const QString& key) {
    // Types are compared first because QVariant equality can hold across types, for example
    // between an integer and an equal double.
    EXPECT_EQ(actual.typeId(), expected.typeId()) << key.toStdString() << ": " << actual.typeName();
    // NaN never equals itself, so it is checked with isnan instead.
    if (expected.typeId() == QMetaType::Double && std::isnan(expected.toDouble())) {
        EXPECT_TRUE(std::isnan(actual.toDouble())) << key.toStdString();
    } else {
        EXPECT_EQ(actual, expected) << key.toStdString();
    }
}

// One value of each storable type plus edge cases: the qint64 and double extremes, NaN, infinity,
// negative zero, empty containers, lone surrogates, and strings that look like numbers, JSON or
// tags, which must stay strings.
QVariantMap everyValueType() {
    QVariantMap nested;
    nested.insert("name", "Summer party");
    nested.insert("count", qint64(3));
    nested.insert("ratio", 1.0);
    nested.insert("on", true);
    nested.insert("logo", QByteArray("\x89PNG\0\x01", 6));
    // Dictionary keys starting with @ clash with the tag objects; the expected file shows them
    // written with one more @.
    nested.insert("@data", "a dictionary key that looks like a tag");
    nested.insert("@@twice", "two at signs");
    nested.insert("list", QVariantList{qint64(1), "two", QVariantList{}, QVariantMap{}});
    // An invalid QVariant inside a container is kept as a null slot, while at the top level it
    // removes the key.
    nested.insert("empty slot", QVariant());

    return {
        {"string", str("Canon SELPHY \"CP1500\"\n\\ \u00e9\u00e8 \U0001F600 \t=#")},
        {"empty string", QString()},
        {"control characters and a lone surrogate",
         QString("\x01\r\x7f") + QChar(0xd800) + "x" + QChar(0xdc00)},
        {"numeric string", QStringLiteral("12")},
        {"json-looking string", QStringLiteral("{\"@data\":\"AAAA\"}")},
        {"integer", qint64(42)},
        {"negative integer", qint64(-7)},
        {"largest integer", std::numeric_limits<qint64>::max()},
        {"smallest integer", std::numeric_limits<qint64>::min()},
        {"whole double", 3.0},
        {"double", 0.1},
        {"tiny double", 5e-324},
        {"huge double", 1.5e300},
        {"negative zero", -0.0},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"infinity", -std::numeric_limits<double>::infinity()},
        {"true", true},
        {"false", false},
        {"data", QByteArray("\0\xff\n=\"", 5)},
        {"empty data", QByteArray("")},
        {"array", QVariantList{"a", qint64(2), 2.5, false, QByteArray("x"), nested}},
        {"empty array", QVariantList{}},
        {"dictionary", nested},
        {"empty dictionary", QVariantMap{}},
    };
}

TEST(UserDefaults, EveryValueTypeSurvivesTheFile) {
    TestHome home;
    const QString path = home.file("settings/Quillary.ini");
    const QVariantMap values = everyValueType();
    {
        // The writer is scoped so that it is gone before the readers open the file.
        UserDefaults writer(path);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            writer.setObject(it.value(), it.key());
        }
        ASSERT_TRUE(writer.synchronize());
    }
    UserDefaults sameFile(path);
    // One reader opens the same path and the other parses a copy from scratch, so both the shared
    // state and a full parse are checked.
    UserDefaults reparsed(freshCopy(home, path));
    for (UserDefaults* reader : {&sameFile, &reparsed}) {
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            expectSameValue(reader->objectForKey(it.key()), it.value(), it.key());
        }
        // QVariantMap keys come sorted, so this also proves that no key was lost or added.
        EXPECT_EQ(reader->storedValues().keys(), values.keys());
    }
}

TEST(UserDefaults, ValuesReadTheSameBeforeAndAfterTheFile) {
    TestHome home;
    const QString path = home.file("Quillary.ini");
    UserDefaults defaults(path);
    // Integer types collapse to qint64, string lists to arrays, hashes to dictionaries.
    defaults.setObject(QVariant(int(5)), "int");
    // 2.5 is exact as a float, so the widened double compares equal.
    defaults.setObject(QVariant(2.5f), "float");
    defaults.setObject(QStringList{"a", "b"}, "string list");
    defaults.setObject(QVariantHash{{"k", 1u}}, "hash");
    // Taken before synchronize, so the normalization must happen in setObject and not on reload.
    const QVariantMap before = defaults.storedValues();
    ASSERT_TRUE(defaults.synchronize());
    const QVariantMap after = UserDefaults(freshCopy(home, path)).storedValues();
    for (const QString& key : before.keys()) {
        expectSameValue(after.value(key), before.value(key), key);
    }
    EXPECT_EQ(before.value("int").typeId(), QMetaType::LongLong);
    EXPECT_EQ(before.value("float").typeId(), QMetaType::Double);
    EXPECT_EQ(before.value("string list"), QVariant(QVariantList{"a", "b"}));
    EXPECT_EQ(before.value("hash"), QVariant(QVariantMap{{"k", qint64(1)}}));
}

TEST(UserDefaults, TheFileIsOneReadableLinePerKey) {
    TestHome home;
    const QString path = home.file("Quillary.ini");
    UserDefaults defaults(path);
    defaults.setObject("Canon", SettingsKeys::SELECTED_PRINTER_NAME);
    defaults.setObject(qint64(3), SettingsKeys::MAX_ALLOWED_PRINTS);
    defaults.setObject(true, SettingsKeys::SHOULD_AUTO_PRINT);
    defaults.setObject(0.5, SettingsKeys::CUREENT_WIDTH_RATIO);
    defaults.setObject(QByteArray("#ff0000"), SettingsKeys::HOME_SCREEN_BACKGROUND);
    ASSERT_TRUE(defaults.synchronize());
    // Keys come out sorted, strings are quoted, numbers and booleans are bare, and data becomes an
    // @data object; no group header is written.
    EXPECT_EQ(readFile(path), QByteArray("CUREENT_WIDTH_RATIO=0.5\n"
                                         "HOME_SCREEN_BACKGROUND={\"@data\":\"I2ZmMDAwMA==\"}\n"
                                         "MAX_ALLOWED_PRINTS=3\n"
                                         "SELECTED_PRINTER_NAME=\"Canon\"\n"
                                         "SHOULD_AUTO_PRINT=true\n"));
}

TEST(UserDefaults, KeysAreTakenLetterForLetter) {
    TestHome home;
    const QString path = home.file("Quillary.ini");
    // Case variants, separators, escape look-alikes, padding, and control and non-ASCII
    // characters; each must stay its own key.
    const QStringList keys = {
        "Key", "key",   "KEY",      "a/b",         "a\\b",          "a%2Fb",     "/a", "a//b",
        "x=y", "#hash", " padded ", "line\nbreak", "\u00e9t\u00e9", "[General]", "%",  "%%25"};
    {
        UserDefaults defaults(path);
        for (int i = 0; i < keys.size(); ++i) {
            // The index is stored as the value, so a collapsed or swapped key shows up as a wrong
            // number.
            defaults.setObject(qint64(i), keys[i]);
        }
        ASSERT_TRUE(defaults.synchronize());
    }
    for (const QString& file : {path, freshCopy(home, path)}) {
        UserDefaults defaults(file);
        for (int i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(defaults.objectForKey(keys[i]), QVariant(qint64(i))) << keys[i].toStdString();
        }
        EXPECT_EQ(defaults.storedValues().size(), keys.size());
        // A slash is not a group separator, so no key a or b appears.
        EXPECT_FALSE(defaults.objectForKey("a").isValid());
        EXPECT_FALSE(defaults.objectForKey("b").isValid());
    }
}

TEST(UserDefaults, StoredValuesWinOverRegisteredDefaults) {
    TestHome home;
    UserDefaults defaults(home.file("Quillary.ini"));
    EXPECT_FALSE(defaults.objectForKey(SettingsKeys::MAX_ALLOWED_PRINTS).isValid());

    // The application's defaults feed reads without becoming stored values.
    registerApplicationDefaults(defaults);
    EXPECT_EQ(defaults.objectForKey(SettingsKeys::MAX_ALLOWED_PRINTS), QVariant(qint64(0)));
    EXPECT_TRUE(defaults.boolForKey(SettingsKeys::NSApplicationCrashOnExceptions));
    EXPECT_TRUE(defaults.storedValues().isEmpty());

    defaults.setObject(qint64(4), SettingsKeys::MAX_ALLOWED_PRINTS);
    EXPECT_EQ(defaults.integerForKey(SettingsKeys::MAX_ALLOWED_PRINTS), 4);
    defaults.setObject(false, SettingsKeys::NSApplicationCrashOnExceptions);
    EXPECT_FALSE(defaults.boolForKey(SettingsKeys::NSApplicationCrashOnExceptions));

    // Storing an invalid QVariant removes the key just as removeObjectForKey does, so the
    // registered value shows again.
    defaults.setObject(QVariant(), SettingsKeys::MAX_ALLOWED_PRINTS);
    defaults.removeObjectForKey(SettingsKeys::NSApplicationCrashOnExceptions);
    EXPECT_EQ(defaults.objectForKey(SettingsKeys::MAX_ALLOWED_PRINTS), QVariant(qint64(0)));
    EXPECT_TRUE(defaults.boolForKey(SettingsKeys::NSApplicationCrashOnExceptions));
    EXPECT_TRUE(defaults.storedValues().isEmpty());
    EXPECT_EQ(defaults.integerForKey(SettingsKeys::DOWNLOAD_TIMEOUT_SECONDS), 20);
    // registerApplicationDefaults registers three keys, one of them the download timeout of 20.
    EXPECT_EQ(defaults.registeredDefaults().size(), 3);

    // Registering again replaces only the keys named.
    defaults.registerDefaults({{SettingsKeys::MAX_ALLOWED_PRINTS, 9}});
    EXPECT_EQ(defaults.integerForKey(SettingsKeys::MAX_ALLOWED_PRINTS), 9);
    EXPECT_TRUE(defaults.boolForKey(SettingsKeys::NSApplicationCrashOnExceptions));
}

TEST(UserDefaults, ValuesThatCannotBeStoredAreRefused) {
    TestHome home;
    UserDefaults defaults(home.file("Quillary.ini"));
    defaults.setObject("kept", "key");
    LogCapture log;
    // A QPoint has no file form and an empty key can't be written. Both calls log a message and
    // change nothing, so kept stays.
    defaults.setObject(QVariant::fromValue(QPoint(1, 2)), "key");
    defaults.setObject("value", QString());
    EXPECT_EQ(defaults.objectForKey("key"), QVariant("kept"));
    EXPECT_EQ(defaults.storedValues().size(), 1);
    EXPECT_TRUE(log.contains(
        "UserDefaults - a value of type QPoint can't be stored for key (key), ignored..."));
    EXPECT_TRUE(log.contains("UserDefaults - an empty key can't be stored, ignored..."));
}

// One stored value and what each typed getter must return for it.
struct Coercion {
    QVariant stored;
    bool asBool;
    qint64 asInteger;
    double asDouble;
    QString asString;
};

TEST(UserDefaults, TypedReadsCoerceLikeThePlatformTheSettingsComeFrom) {
    TestHome home;
    UserDefaults defaults(home.file("Quillary.ini"));
    const QString huge = QStringLiteral("99999999999999999999");
    // Doubles truncate toward zero (-2.75 gives -2) and clamp at the qint64 limits (1e30 gives the
    // maximum). Strings yield a leading integer after whitespace and a sign: "+0009" gives 9,
    // "12abc" 12, and "1e3" 1 as an integer but 1000 as a double. Bools take words such as YES,
    // yes, true, True, or a nonzero integer prefix, so "0.5" and "000" are false. Data, arrays,
    // dictionaries and absent keys read as false, zero and empty.
    const std::vector<Coercion> table = {
        {QVariant(), false, 0, 0.0, ""},
        {true, true, 1, 1.0, "1"},
        {false, false, 0, 0.0, "0"},
        {qint64(12), true, 12, 12.0, "12"},
        {qint64(-3), true, -3, -3.0, "-3"},
        {qint64(0), false, 0, 0.0, "0"},
        {2.75, true, 2, 2.75, "2.75"},
        {-2.75, true, -2, -2.75, "-2.75"},
        {0.0, false, 0, 0.0, "0"},
        {1e30, true, std::numeric_limits<qint64>::max(), 1e30, "1e+30"},
        {"YES", true, 0, 0.0, "YES"},
        {"NO", false, 0, 0.0, "NO"},
        {"yes", true, 0, 0.0, "yes"},
        {"true", true, 0, 0.0, "true"},
        {"True", true, 0, 0.0, "True"},
        {"false", false, 0, 0.0, "false"},
        {"1", true, 1, 1.0, "1"},
        {"0", false, 0, 0.0, "0"},
        {"", false, 0, 0.0, ""},
        {"12", true, 12, 12.0, "12"},
        {"12abc", true, 12, 12.0, "12abc"},
        {"abc", false, 0, 0.0, "abc"},
        {"  \t42 ", true, 42, 42.0, "  \t42 "},
        {"-7", true, -7, -7.0, "-7"},
        {"+0009", true, 9, 9.0, "+0009"},
        {"000", false, 0, 0.0, "000"},
        {"0.5", false, 0, 0.5, "0.5"},
        {"3.75kg", true, 3, 3.75, "3.75kg"},
        {".5", false, 0, 0.5, ".5"},
        {"1e3", true, 1, 1000.0, "1e3"},
        {"2e", true, 2, 2.0, "2e"},
        {"-", false, 0, 0.0, "-"},
        {huge, true, std::numeric_limits<qint64>::max(), 1e20, huge},
        {"-" + huge, true, std::numeric_limits<qint64>::min(), -1e20, "-" + huge},
        {QByteArray("1"), false, 0, 0.0, ""},
        {QVariantList{"1"}, false, 0, 0.0, ""},
        {QVariantMap{{"a", "1"}}, false, 0, 0.0, ""},
    };
    for (const Coercion& row : table) {
        // One key is overwritten per row; the invalid QVariant in the first row removes it.
        defaults.setObject(row.stored, "key");
        // typeName is null for an invalid QVariant, hence the fallback label.
        const std::string label = row.stored.toString().toStdString() + " (" +
                                  (row.stored.typeName() ? row.stored.typeName() : "absent") + ")";
        EXPECT_EQ(defaults.boolForKey("key"), row.asBool) << label;
        EXPECT_EQ(defaults.integerForKey("key"), row.asInteger) << label;
        EXPECT_DOUBLE_EQ(defaults.doubleForKey("key"), row.asDouble) << label;
        EXPECT_EQ(defaults.stringForKey("key"), row.asString) << label;
    }
}

TEST(UserDefaults, DataArrayAndDictionaryReadsTakeOnlyTheirOwnType) {
    TestHome home;
    UserDefaults defaults(home.file("Quillary.ini"));
    const QByteArray data("\x01\x02", 2);
    const QVariantList array{"a", qint64(1)};
    const QVariantMap dictionary{{"name", "Classic"}, {"path", "/t/Classic"}};
    defaults.setObject(data, "data");
    defaults.setObject(array, "array");
    defaults.setObject(dictionary, "dictionary");
    defaults.setObject("text", "string");
    EXPECT_EQ(defaults.dataForKey("data"), data);
    EXPECT_EQ(defaults.arrayForKey("array"), array);
    EXPECT_EQ(defaults.dictionaryForKey("dictionary"), dictionary);
    // Each getter returns empty for any key holding another type or nothing; none converts.
    for (const QString& key : QStringList{"data", "array", "dictionary", "string", "absent"}) {
        if (key != "data") {
            EXPECT_TRUE(defaults.dataForKey(key).isEmpty()) << key.toStdString();
        }
        if (key != "array") {
            EXPECT_TRUE(defaults.arrayForKey(key).isEmpty()) << key.toStdString();
        }
        if (key != "dictionary") {
            EXPECT_TRUE(defaults.dictionaryForKey(key).isEmpty()) << key.toStdString();
        }
    }
}

TEST(UserDefaults, ChangesOnDiskAreSeenAtTheNextRead) {
    TestHome home;
    const QString path = home.file("Quillary.ini");
    UserDefaults app(path);
    EXPECT_FALSE(app.boolForKey(SettingsKeys::SHOULD_AUTO_PRINT));

    // Another instance in this process.
    {
        UserDefaults other(path);
        other.setObject(qint64(2), SettingsKeys::MAX_ALLOWED_PRINTS);
        ASSERT_TRUE(other.synchronize());
    }
    // The other instance's synchronized write is visible to app at its next read.
    EXPECT_EQ(app.integerForKey(SettingsKeys::MAX_ALLOWED_PRINTS), 2);

    // Another process rewriting the file.
    writeFileAsAnotherProcess(path, "MAX_ALLOWED_PRINTS=5\nSHOULD_AUTO_PRINT=true\n");
    // A file replaced by rename is picked up without any reload call.
    EXPECT_TRUE(app.boolForKey(SettingsKeys::SHOULD_AUTO_PRINT));
    EXPECT_EQ(app.integerForKey(SettingsKeys::MAX_ALLOWED_PRINTS), 5);

    writeFileAsAnotherProcess(path, "MAX_ALLOWED_PRINTS=6\n");
    // Keys missing from the file are gone from the store; no stale value remains.
    EXPECT_EQ(app.storedValues(), QVariantMap({{SettingsKeys::MAX_ALLOWED_PRINTS, qint64(6)}}));

    // Our own pending change is merged with the other process's file when it is written.
    app.setObject("Canon", SettingsKeys::SELECTED_PRINTER_NAME);
    writeFileAsAnotherProcess(path, "MAX_ALLOWED_PRINTS=7\nSHOULD_AUTO_PRINT=false\n");
    EXPECT_EQ(app.integerForKey(SettingsKeys::MAX_ALLOWED_PRINTS), 7);
    ASSERT_TRUE(app.synchronize());
    EXPECT_EQ(UserDefaults(freshCopy(home, path)).storedValues(),
              QVariantMap({{SettingsKeys::MAX_ALLOWED_PRINTS, qint64(7)},
                           {SettingsKeys::SHOULD_AUTO_PRINT, false},
                           {SettingsKeys::SELECTED_PRINTER_NAME, "Canon"}}));

    // Deleting the file empties the store.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(app.storedValues().isEmpty());
}

TEST(UserDefaults, AnUnreadableFileFallsBackToDefaultsAndIsKept) {
    TestHome home;
    const QString path = home.file("Quillary.ini");
    // The store rejects this content as a whole and reports the file as unreadable, rather than
    // skipping line by line.
    const QByteArray garbage =
        QByteArray("\x00\x01\xff\xfe", 4) + " not settings at all\n[General]\nkey=\n";
    writeFileAsAnotherProcess(path, garbage);

    LogCapture log;
    UserDefaults defaults(path);
    registerApplicationDefaults(defaults);
    EXPECT_EQ(defaults.integerForKey(SettingsKeys::MAX_ALLOWED_PRINTS), 0);
    EXPECT_TRUE(defaults.storedValues().isEmpty());
    EXPECT_TRUE(log.contains(
        QStringLiteral("UserDefaults - settings file (%1) is unreadable, using defaults...")
            .arg(path)));
    // The damaged bytes are kept beside the file under a .corrupt suffix.
    const QString copy = path + ".corrupt";
    EXPECT_EQ(readFile(copy), garbage);

    defaults.setObject(qint64(2), SettingsKeys::MAX_ALLOWED_PRINTS);
    ASSERT_TRUE(defaults.synchronize());
    // Synchronize replaces the damaged file with only what is stored and leaves the copy
    // untouched.
    EXPECT_EQ(readFile(path), QByteArray("MAX_ALLOWED_PRINTS=2\n"));
    EXPECT_EQ(readFile(copy), garbage);
}

TEST(UserDefaults, LinesThatDoNotParseAreSkippedAndTheRestKept) {
    TestHome home;
    const QString path = home.file("Quillary.ini");
    // Mixes lines that must parse, lines skipped without a message, and lines that must fail. The
    // header comment and the blank line log nothing, and SHOULD_AUTO_PRINT parses despite spaces
    // around = and a trailing CR.
    const QByteArray contents = "# written by hand\n"
                                "\n"
                                "SELECTED_PRINTER_NAME=\"Canon\"\n"
                                "MAX_ALLOWED_PRINTS=3x\n"
                                "  SHOULD_AUTO_PRINT = true  \r\n"
                                "FRONTEND_URL=\"unterminated\n"
                                "a/b=1\n"
                                "=1\n"
                                "empty=\n"
                                "nothing=null\n"
                                "data={\"@data\":\"***\"}\n"
                                "tag={\"@other\":1}\n"
                                "deep=" +
                                QByteArray(100, '[') + QByteArray(100, ']') +
                                "\n"
                                "COLOUR_NAMES=[\"Black\",\"White\"]\n";
    writeFileAsAnotherProcess(path, contents);

    LogCapture log;
    UserDefaults defaults(path);
    EXPECT_EQ(defaults.storedValues(),
              QVariantMap({{SettingsKeys::SELECTED_PRINTER_NAME, "Canon"},
                           {SettingsKeys::SHOULD_AUTO_PRINT, true},
                           {SettingsKeys::COLOUR_NAMES, QVariantList{"Black", "White"}}}));
    // Positions are counted from one in contents. The bad number, the unterminated string, the raw
    // slash in a key, the empty key, the empty value, null, the invalid @data payload, the unknown
    // tag and the 100-deep nesting each log once.
    for (int line : {4, 6, 7, 8, 9, 10, 11, 12, 13}) {
        EXPECT_TRUE(log.contains(
            QStringLiteral("UserDefaults - settings file (%1) line %2 does not parse, skipped...")
                .arg(path)
                .arg(line)))
            << line;
    }
    // Exactly nine, so neither the good lines nor the comment produced a message.
    EXPECT_EQ(log.messages().filter("does not parse").size(), 9);
    // Even when only some lines fail, the original bytes are copied aside.
    EXPECT_EQ(readFile(path + ".corrupt"), contents);
}

TEST(UserDefaults, ASecondBadFileDoesNotReplaceTheFirstCopy) {
    TestHome home;
    const QString path = home.file("Quillary.ini");
    // An empty value doesn't parse, so opening this file saves a .corrupt copy.
    writeFileAsAnotherProcess(path, "first=\n");
    {
        UserDefaults defaults(path);
        defaults.setObject(true, "ok");
        ASSERT_TRUE(defaults.synchronize());
        // The second damaged file now stands for the store's contents, so ok disappears at the
        // next read.
        writeFileAsAnotherProcess(path, "second-bad-file=\n");
        EXPECT_FALSE(defaults.objectForKey("ok").isValid());
    }
    EXPECT_EQ(readFile(path + ".corrupt"), QByteArray("first=\n"));
    // The first .corrupt copy is kept, and the new one gets a suffixed name; there is exactly one
    // such copy.
    const QStringList copies = QDir(home.path()).entryList({"Quillary.ini.corrupt.*"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readFile(home.file(copies.first())), QByteArray("second-bad-file=\n"));
}

TEST(UserDefaults, SynchronizeReportsAFailedWriteAndKeepsTheChange) {
    TestHome home;
    // A plain file where the settings folder should be: nothing can be written below it.
    const QString blocker = home.file("blocked");
    writeFileAsAnotherProcess(blocker, "");
    const QString path = blocker + "/Quillary.ini";
    UserDefaults defaults(path);
    defaults.setObject("Canon", SettingsKeys::SELECTED_PRINTER_NAME);

    LogCapture log;
    // The write fails, the path is logged, and the unsaved value stays readable.
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_TRUE(log.contains(
        QStringLiteral("UserDefaults - can't write the settings file (%1)...").arg(path)));
    EXPECT_EQ(defaults.stringForKey(SettingsKeys::SELECTED_PRINTER_NAME), "Canon");

    // With the blocking file gone the folder can be created, so the retry writes the kept change.
    ASSERT_TRUE(QFile::remove(blocker));
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(readFile(path), QByteArray("SELECTED_PRINTER_NAME=\"Canon\"\n"));
    // Nothing pending still counts as success.
    EXPECT_TRUE(defaults.synchronize());
}

TEST(UserDefaults, ConcurrentWritersLoseNothing) {
    TestHome home;
    const QString path = home.file("Quillary.ini");
    UserDefaults shared(path);
    UserDefaults second(path);
    // Eight threads write 50 keys each through two instances on the same path. Each key has one
    // writer, and every thread also overwrites one shared key.
    constexpr int kThreads = 8;
    constexpr int kKeysPerThread = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Even threads use shared and odd threads use second.
            UserDefaults& defaults = t % 2 == 0 ? shared : second;
            for (int i = 0; i < kKeysPerThread; ++i) {
                const QString key = QStringLiteral("thread%1-key%2").arg(t).arg(i);
                defaults.setObject(qint64(t * 1000 + i), key);
                defaults.setObject(QVariantMap{{"writer", t}}, "last writer");
                EXPECT_EQ(defaults.integerForKey(key), t * 1000 + i);
                // The result is unused; the call puts reads between the writes of other threads.
                defaults.boolForKey(SettingsKeys::SHOULD_AUTO_PRINT);
                if (i % 10 == 0) {
                    EXPECT_TRUE(defaults.synchronize());
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Odd threads made changes after their last synchronize through second only, yet this one
    // synchronize on shared must save them too.
    ASSERT_TRUE(shared.synchronize());
    const QVariantMap stored = UserDefaults(freshCopy(home, path)).storedValues();
    // 400 thread keys plus the shared last writer key make 401.
    EXPECT_EQ(stored.size(), kThreads * kKeysPerThread + 1);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kKeysPerThread; ++i) {
            EXPECT_EQ(stored.value(QStringLiteral("thread%1-key%2").arg(t).arg(i)),
                      QVariant(qint64(t * 1000 + i)));
        }
    }
}

TEST(UserDefaults, TheStandardStoreFollowsTheEnvironment) {
    TestHome home;
    // The standard path is derived from the environment and, here, lies under the test home.
    EXPECT_EQ(UserDefaults::standardFilePath(), home.file(".config/Quillary/Quillary.ini"));
    EXPECT_EQ(UserDefaults::standard().filePath(), UserDefaults::standardFilePath());
    UserDefaults::standard().setObject("Canon", SettingsKeys::SELECTED_PRINTER_NAME);
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    EXPECT_EQ(readFile(home.file(".config/Quillary/Quillary.ini")),
              QByteArray("SELECTED_PRINTER_NAME=\"Canon\"\n"));

    // Saved so the environment can be restored for later tests.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    // Without XDG_CONFIG_HOME the path falls back to .config under the home folder.
    EXPECT_EQ(UserDefaults::standardFilePath(), home.file(".config/Quillary/Quillary.ini"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.file("elsewhere")));
    // standard() keeps its instance until reloadStandard, which picks up the new path.
    UserDefaults::reloadStandard();
    EXPECT_EQ(UserDefaults::standard().filePath(), home.file("elsewhere/Quillary/Quillary.ini"));
    // The new location has no file, so the earlier value is not seen there.
    EXPECT_FALSE(
        UserDefaults::standard().objectForKey(SettingsKeys::SELECTED_PRINTER_NAME).isValid());
    qputenv("XDG_CONFIG_HOME", saved);
    UserDefaults::reloadStandard();
    // Back on the first path, the saved value reads again from disk.
    EXPECT_EQ(UserDefaults::standard().stringForKey(SettingsKeys::SELECTED_PRINTER_NAME), "Canon");
}

// Every kind of value and key the file holds: every value type, the values that need the tags,
// and keys that need escaping.
QVariantMap fileFormatValues() {
    // Adds more numbers and keys needing percent escapes, all of which appear in
    // kFileFormatValuesFile.
    QVariantMap values = everyValueType();
    values.insert("zero", qint64(0));
    values.insert("positive infinity", std::numeric_limits<double>::infinity());
    values.insert("exponent double", 1e21);
    values.insert("negative double", -0.5);
    values.insert("a/b\\c=d#e%f", "slash, backslash, equals, hash, percent");
    values.insert(" padded ", "spaces");
    values.insert("line\nbreak\ttab\x7f", "control characters");
    values.insert(str("cl\u00e9 \u65e5\u672c"), "non-ASCII key");
    values.insert("[General]", "looks like a group");
    values.insert("@tagged", QVariantList{QVariantMap{{"@x", qint64(1)}}});
    return values;
}

// The file the store wrote for fileFormatValues() before its value codec was a unit of its own.
// Files already on disk must keep reading the same and be written back byte for byte.
const QByteArray kFileFormatValuesFile = R"(%20padded%20="spaces"
@tagged=[{"@@x":1}]
[General]="looks like a group"
a%2Fb%5Cc%3Dd%23e%25f="slash, backslash, equals, hash, percent"
array=["a",2,2.5,false,{"@data":"eA=="},{"@@@twice":"two at signs","@@data":"a dictionary key that looks like a tag","count":3,"empty slot":null,"list":[1,"two",[],{}],"logo":{"@data":"iVBORwAB"},"name":"Summer party","on":true,"ratio":1.0}]
clé%20日本="non-ASCII key"
control%20characters%20and%20a%20lone%20surrogate="\u0001\u000d\u007f\ud800x\udc00"
data={"@data":"AP8KPSI="}
dictionary={"@@@twice":"two at signs","@@data":"a dictionary key that looks like a tag","count":3,"empty slot":null,"list":[1,"two",[],{}],"logo":{"@data":"iVBORwAB"},"name":"Summer party","on":true,"ratio":1.0}
double=0.1
empty%20array=[]
empty%20data={"@data":""}
empty%20dictionary={}
empty%20string=""
exponent%20double=1e+21
false=false
huge%20double=1.5e+300
infinity={"@double":"-inf"}
integer=42
json-looking%20string="{\"@data\":\"AAAA\"}"
largest%20integer=9223372036854775807
line%0Abreak%09tab%7F="control characters"
nan={"@double":"nan"}
negative%20double=-0.5
negative%20integer=-7
negative%20zero=0.0
numeric%20string="12"
positive%20infinity={"@double":"inf"}
smallest%20integer=-9223372036854775808
string="Canon SELPHY \"CP1500\"\n\\ éè 😀 \u0009=#"
tiny%20double=5e-324
true=true
whole%20double=3.0
zero=0
)";

TEST(UserDefaults, AnExistingFileReadsTheSameAndIsWrittenBackByteForByte) {
    TestHome home;
    const QString path = home.file("Quillary.ini");
    // Starts from fixed bytes instead of writing them, so reading is checked against the format
    // itself.
    ASSERT_TRUE(writeFile(path, kFileFormatValuesFile));
    const QVariantMap values = fileFormatValues();
    UserDefaults existing(path);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        expectSameValue(existing.objectForKey(it.key()), it.value(), it.key());
    }
    const QVariantMap stored = existing.storedValues();
    EXPECT_EQ(stored.keys(), values.keys());

    // Nested numbers compare equal across integer and double; the bytes tell them apart.
    const QString rewritten = home.file("rewritten.ini");
    {
        UserDefaults writer(rewritten);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            writer.setObject(it.value(), it.key());
        }
        ASSERT_TRUE(writer.synchronize());
    }
    // Byte equality catches what QVariant equality misses, such as ratio's 1.0 coming back as an
    // integer.
    EXPECT_EQ(readFile(rewritten), kFileFormatValuesFile);
    // What the application writes for the values themselves is the same file.
    const QString written = home.file("written.ini");
    {
        UserDefaults writer(written);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            writer.setObject(it.value(), it.key());
        }
        ASSERT_TRUE(writer.synchronize());
    }
    // Writing the original values produces the same bytes too.
    EXPECT_EQ(readFile(written), kFileFormatValuesFile);
}

} // namespace
