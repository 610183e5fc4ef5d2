/*
 * Drives the settings command through runSettingsCommand with argument lists and checks three
 * things: the exit status, the captured output and error text, and the settings file left on disk.
 * Every test first builds a TestHome, and the tests read that file back byte for byte with
 * settingsFile(). The round-trip test sets a value of each type. It then compares the list and get
 * output, the values the application reads through BrelUtils and UserDefaults, and a fresh
 * UserDefaults parsed from a copy of the file. The other tables cover JSON number typing, boolean
 * spellings, defaults, rejected values, bad usage, deletion and the ordering of list.
 */
#include "cli/SettingsCommand.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"
#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <limits>

namespace {

// A status of -1 matches none of the statuses the tests expect (0, 1 or 2), so a run that never
// set it cannot pass.
struct Result {
    int status = -1;
    QString out;
    QString err;
};

// The streams live in an inner scope so they are destroyed before the strings are returned.
// QTextStream flushes its buffer when destroyed, so without the scope trailing output could be
// missing from out and err.
Result settings(const QStringList& args) {
    Result result;
    {
        QTextStream out(&result.out);
        QTextStream err(&result.err);
        result.status = runSettingsCommand(args, out, err);
    }
    return result;
}

// Gives an empty array when the file cannot be opened, as before anything has been written. This
// lets tests compare the file's bytes directly, absent file included.
QByteArray settingsFile() {
    QFile file(UserDefaults::standardFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A parse failure is reported along with the raw output, but document.object() then yields an
// empty object. Callers therefore fail on content rather than crash.
QJsonObject listed() {
    const Result result = settings({"list"});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.err.isEmpty());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << result.out.toStdString();
    return document.object();
}

// This is the error contract of a failed command: the given status, nothing on stdout, and a
// non-empty message that fits on one line once its trailing newline is trimmed. label names the
// case in each failure.
void expectOneLineError(const Result& result, int status, const QString& label) {
    EXPECT_EQ(result.status, status) << label.toStdString();
    EXPECT_TRUE(result.out.isEmpty()) << label.toStdString();
    EXPECT_FALSE(result.err.trimmed().isEmpty()) << label.toStdString();
    EXPECT_FALSE(result.err.trimmed().contains('\n')) << label.toStdString();
}

// One row of the type table. It holds the arguments after "set KEY", the QVariant that readers
// must get back with the same type id, and the JSON value that both list and get must show.
struct RoundTrip {
    QString key;
    QStringList setArgs; // VALUE [--type TYPE]
    QVariant stored;     // what the application reads
    QJsonValue json;     // what list and get show
};

// The explicit length of 11 keeps the embedded zero byte and the bytes after it in the array. The
// value is passed to set base64-encoded with --type data.
const QByteArray kPrintInfo("\x00\x01\xfeprinter\n", 11);

// Covers each --type and also the untyped form. Without --type a value stays a string even when it
// looks numeric ("12"), and --type may come before the value (the "FALSE" row). Integers come back
// as qint64, down to the smallest one. JSON objects and arrays become QVariantMap and
// QVariantList, with JSON null as an invalid QVariant, and a JSON string becomes a plain string.
// list shows data as an object whose single "data" member holds the base64 text.
std::vector<RoundTrip> everyValueType() {
    // The same template twice: once as the map the application reads, where JSON whole numbers
    // such as copies and 1 come back as qint64, and once as the JSON that list shows.
    const QVariantMap templateInfo{{"name", "Classic"},
                                   {"path", "/t/Classic"},
                                   {"copies", qint64(2)},
                                   {"ok", true},
                                   {"list", QVariantList{qint64(1), "a", 0.5}}};
    const QJsonObject templateJson{{"name", "Classic"},
                                   {"path", "/t/Classic"},
                                   {"copies", 2},
                                   {"ok", true},
                                   {"list", QJsonArray{1, "a", 0.5}}};
    return {
        {SettingsKeys::SELECTED_PRINTER_NAME, {"Canon SELPHY"}, "Canon SELPHY", "Canon SELPHY"},
        {"text",
         {"\u00e9t\u00e9 \"q\"\nline", "--type", "string"},
         "\u00e9t\u00e9 \"q\"\nline",
         "\u00e9t\u00e9 \"q\"\nline"},
        {"numeric text", {"12"}, "12", "12"},
        {SettingsKeys::MAX_ALLOWED_PRINTS, {"3", "--type", "int"}, qint64(3), 3},
        {"smallest",
         {"-9223372036854775808", "--type", "int"},
         std::numeric_limits<qint64>::min(),
         std::numeric_limits<qint64>::min()},
        {SettingsKeys::CUREENT_WIDTH_RATIO, {"0.75", "--type", "double"}, 0.75, 0.75},
        {SettingsKeys::SHOULD_AUTO_PRINT, {"yes", "--type", "bool"}, true, true},
        {SettingsKeys::ALLOW_INVALID_CERTIFICATES, {"--type", "bool", "FALSE"}, false, false},
        {SettingsKeys::SELECTED_TEMPLATE,
         {R"({"name":"Classic","path":"/t/Classic","copies":2,"ok":true,"list":[1,"a",0.5]})",
          "--type", "json"},
         templateInfo,
         templateJson},
        {SettingsKeys::COLOUR_NAMES,
         {R"(["Black", "White"])", "--type", "json"},
         QVariantList{"Black", "White"},
         QJsonArray{"Black", "White"}},
        {"json text", {R"("quoted")", "--type", "json"}, "quoted", "quoted"},
        {"json with gaps",
         {R"([null, {"a": null}])", "--type", "json"},
         QVariantList{QVariant(), QVariantMap{{"a", QVariant()}}},
         QJsonArray{QJsonValue(), QJsonObject{{"a", QJsonValue()}}}},
        {SettingsKeys::print_info,
         {QString::fromLatin1(kPrintInfo.toBase64()), "--type", "data"},
         kPrintInfo,
         QJsonObject{{"data", QString::fromLatin1(kPrintInfo.toBase64())}}},
    };
}

// All rows go into one settings file. Each reader must then agree on every row: list, get, the
// running application, and a reader that parses the file afresh.
TEST(SettingsCommand, EveryValueTypeRoundTripsThroughSetAndList) {
    TestHome home;
    const std::vector<RoundTrip> cases = everyValueType();
    for (const RoundTrip& row : cases) {
        const Result result = settings(QStringList{"set", row.key} + row.setArgs);
        EXPECT_EQ(result.status, 0) << row.key.toStdString() << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty());
    }

    const QJsonObject list = listed();
    // There is one member per key, plus "defaults". That member still shows MAX_ALLOWED_PRINTS as
    // 0 although 3 is stored, so stored values do not replace registered defaults there.
    EXPECT_EQ(list.size(), static_cast<qsizetype>(cases.size()) + 1);
    EXPECT_EQ(list.value("defaults").toObject(),
              QJsonObject({{"MAX_ALLOWED_PRINTS", 0},
                           {"NSApplicationCrashOnExceptions", true},
                           {"DOWNLOAD_TIMEOUT_SECONDS", 20}}));
    // A reader that parses the file afresh, as the application does at its next start.
    const QString copy = home.file("copy.ini");
    ASSERT_TRUE(QFile::copy(UserDefaults::standardFilePath(), copy));
    UserDefaults fromDisk(copy);
    for (const RoundTrip& row : cases) {
        const std::string label = row.key.toStdString();
        EXPECT_EQ(list.value(row.key), row.json) << label;

        const Result get = settings({"get", row.key});
        EXPECT_EQ(get.status, 0) << label;
        // get prints a single JSON value. Wrapping it in brackets lets a bare scalar such as 3 or
        // "quoted" parse as the first element of an array, since QJsonDocument only accepts an
        // object or an array at the top.
        const QJsonDocument shown = QJsonDocument::fromJson(('[' + get.out + ']').toUtf8());
        EXPECT_EQ(shown.array().first(), row.json) << label << ": " << get.out.toStdString();
        // Exactly one newline: the multi-line text row must be printed escaped, not with its raw
        // line break.
        EXPECT_EQ(get.out.count('\n'), 1) << label;

        const QVariant read = BrelUtils::getUserSettingForKey(row.key);
        EXPECT_EQ(read, row.stored) << label;
        // Equal QVariants can still hold different types, for example 3 as an int or as a qint64,
        // so the type id is compared on its own.
        EXPECT_EQ(read.typeId(), row.stored.typeId()) << label;
        EXPECT_EQ(fromDisk.objectForKey(row.key), row.stored) << label;
        EXPECT_EQ(fromDisk.objectForKey(row.key).typeId(), row.stored.typeId()) << label;
    }

    // The typed accessors convert what is stored. For example, "numeric text" is stored as the
    // string "12", yet integerForKey yields 12.
    UserDefaults& app = UserDefaults::standard();
    EXPECT_EQ(app.stringForKey(SettingsKeys::SELECTED_PRINTER_NAME), "Canon SELPHY");
    EXPECT_EQ(app.integerForKey("numeric text"), 12);
    EXPECT_EQ(app.integerForKey(SettingsKeys::MAX_ALLOWED_PRINTS), 3);
    EXPECT_DOUBLE_EQ(app.doubleForKey(SettingsKeys::CUREENT_WIDTH_RATIO), 0.75);
    EXPECT_TRUE(app.boolForKey(SettingsKeys::SHOULD_AUTO_PRINT));
    EXPECT_FALSE(app.boolForKey(SettingsKeys::ALLOW_INVALID_CERTIFICATES));
    EXPECT_EQ(app.dictionaryForKey(SettingsKeys::SELECTED_TEMPLATE).value("name"), "Classic");
    EXPECT_EQ(app.arrayForKey(SettingsKeys::COLOUR_NAMES).size(), 2);
    EXPECT_EQ(app.dataForKey(SettingsKeys::print_info), kPrintInfo);
}

// Holds a literal passed with --type json, the type id of the value it stores, and the exact bytes
// it leaves in the file.
struct JsonLiteral {
    QString literal;
    QMetaType::Type type; // of the stored value
    QByteArray line;      // in the settings file
};

TEST(SettingsCommand, AJsonNumberIsADoubleUnlessItsLiteralIsAnInteger) {
    TestHome home;
    // Only a literal with no fraction or exponent that fits in a qint64 stays an integer. 1e3
    // becomes the double 1000.0, and 99999999999999999999 is beyond qint64, so it becomes 1e+20.
    // Object keys are written sorted (m before n), 1E0 is written as 1.0, and a key starting with
    // @ is written with the @ doubled.
    const std::vector<JsonLiteral> table = {
        {"3", QMetaType::LongLong, "key=3\n"},
        {"-7", QMetaType::LongLong, "key=-7\n"},
        {"3.0", QMetaType::Double, "key=3.0\n"},
        {"1e3", QMetaType::Double, "key=1000.0\n"},
        {"-0.5", QMetaType::Double, "key=-0.5\n"},
        {"99999999999999999999", QMetaType::Double, "key=1e+20\n"},
        {"[1,2.0]", QMetaType::QVariantList, "key=[1,2.0]\n"},
        {R"({"n":1E0,"m":[2]})", QMetaType::QVariantMap, "key={\"m\":[2],\"n\":1.0}\n"},
        // Plain JSON has no tags: this is a dictionary, not data.
        {R"({"@data":"AAA="})", QMetaType::QVariantMap, "key={\"@@data\":\"AAA=\"}\n"},
    };
    for (const JsonLiteral& row : table) {
        const std::string label = row.literal.toStdString();
        const Result result = settings({"set", "key", row.literal, "--type", "json"});
        EXPECT_EQ(result.status, 0) << label << ": " << result.err.toStdString();
        // Only "key" is ever set in this test, so the whole file is that one line.
        EXPECT_EQ(settingsFile(), row.line) << label;
        EXPECT_EQ(UserDefaults::standard().objectForKey("key").typeId(), row.type) << label;
    }
    // A whole number given as JSON is stored as `--type double` stores it.
    ASSERT_EQ(settings({"set", "key", "3.0", "--type", "double"}).status, 0);
    const QByteArray asDouble = settingsFile();
    ASSERT_EQ(settings({"set", "key", "3.0", "--type", "json"}).status, 0);
    // Byte equality shows that both routes write 3.0 the same way.
    EXPECT_EQ(settingsFile(), asDouble);
}

TEST(SettingsCommand, BooleanSpellings) {
    TestHome home;
    // Matching ignores case and surrounding spaces, and 1/0 and yes/no are accepted as well as
    // true/false. Other texts such as "maybe" or "2" are rejected in the test of bad values.
    const QList<std::pair<QString, bool>> table = {{"true", true}, {"TRUE", true},   {"Yes", true},
                                                   {"1", true},    {"false", false}, {"No", false},
                                                   {"0", false},   {" yes ", true}};
    for (const auto& [text, expected] : table) {
        ASSERT_EQ(settings({"set", "flag", text, "--type", "bool"}).status, 0)
            << text.toStdString();
        EXPECT_EQ(UserDefaults::standard().objectForKey("flag"), QVariant(expected))
            << text.toStdString();
    }
}

// A key with no stored value falls back to its registered default. A key with neither a stored
// value nor a default gives status 1, keys match case-sensitively, and a string is printed
// JSON-quoted.
TEST(SettingsCommand, GetShowsTheStoredValueOrTheDefault) {
    TestHome home;
    EXPECT_EQ(settings({"get", SettingsKeys::MAX_ALLOWED_PRINTS}).out, "0\n");
    EXPECT_EQ(settings({"get", SettingsKeys::NSApplicationCrashOnExceptions}).out, "true\n");
    expectOneLineError(settings({"get", SettingsKeys::FRONTEND_URL}), 1, "absent");
    expectOneLineError(settings({"get", "max_allowed_prints"}), 1, "other case");

    ASSERT_EQ(settings({"set", SettingsKeys::FRONTEND_URL, "http://127.0.0.1:8080"}).status, 0);
    EXPECT_EQ(settings({"get", SettingsKeys::FRONTEND_URL}).out, "\"http://127.0.0.1:8080\"\n");
}

TEST(SettingsCommand, BadValuesAreRejectedAndTheStoredValueKept) {
    TestHome home;
    // Every rejected value exits with 2 and one error line, and leaves both the file bytes and the
    // stored string "kept" unchanged.
    ASSERT_EQ(settings({"set", "key", "kept"}).status, 0);
    const QByteArray before = settingsFile();
    // Rejected for int: trailing junk, empty text, fractions, out-of-range numbers and a value
    // spanning lines. Rejected for double: empty text, nan and inf. Rejected for json: invalid
    // text, null, a second value after the first, empty text, and nesting 100 levels deep. Also
    // rejected are bool texts outside the accepted spellings, bad base64 for data, and the unknown
    // type name "float".
    const QList<QStringList> table = {
        {"12abc", "int"},
        {"", "int"},
        {"1.5", "int"},
        {"99999999999999999999", "int"},
        {"abc", "double"},
        {"", "double"},
        {"nan", "double"},
        {"inf", "double"},
        {"maybe", "bool"},
        {"2", "bool"},
        {"", "bool"},
        {"{", "json"},
        {"[1,]", "json"},
        {"null", "json"},
        {"{} {}", "json"},
        {"", "json"},
        {"***", "data"},
        {"QQ=", "data"},
        {"\"x\"", "float"},
        {"x\ny", "int"},
        {QString(100, '[') + QString(100, ']'), "json"},
    };
    for (const QStringList& row : table) {
        const QString label = row.join(" as ");
        expectOneLineError(settings({"set", "key", row[0], "--type", row[1]}), 2, label);
        EXPECT_EQ(settingsFile(), before) << label.toStdString();
        EXPECT_EQ(UserDefaults::standard().objectForKey("key"), QVariant("kept"))
            << label.toStdString();
    }
}

TEST(SettingsCommand, BadUsageIsOneLineAndWritesNothing) {
    TestHome home;
    // Misuse exits with 2 before anything is written. Subcommands are lower-case only, each takes
    // a fixed number of arguments, --type needs a value and may appear only once, and the key may
    // not be empty.
    const QList<QStringList> table = {
        {},
        {"frobnicate"},
        {"LIST"},
        {"list", "extra"},
        {"get"},
        {"get", "a", "b"},
        {"set"},
        {"set", "key"},
        {"set", "key", "value", "extra"},
        {"set", "key", "value", "--type"},
        {"set", "key", "--type", "int"},
        {"set", "key", "1", "--type", "int", "--type", "int"},
        {"set", "", "value"},
        {"delete"},
        {"delete", "a", "b"},
    };
    for (const QStringList& args : table) {
        expectOneLineError(settings(args), 2, args.join(' '));
    }
    // No row, even one naming an existing subcommand, created the settings file.
    EXPECT_FALSE(QFile::exists(UserDefaults::standardFilePath()));
}

TEST(SettingsCommand, DeleteRemovesTheKeyFromTheFile) {
    TestHome home;
    ASSERT_EQ(settings({"set", SettingsKeys::SHOULD_AUTO_PRINT, "true", "--type", "bool"}).status,
              0);
    ASSERT_EQ(settings({"set", SettingsKeys::MAX_ALLOWED_PRINTS, "5", "--type", "int"}).status, 0);
    EXPECT_TRUE(settingsFile().contains("SHOULD_AUTO_PRINT=true"));

    const Result result = settings({"delete", SettingsKeys::SHOULD_AUTO_PRINT});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.isEmpty());
    // Deleting rewrites the file without that key's line and keeps the other key as it was.
    EXPECT_EQ(settingsFile(), QByteArray("MAX_ALLOWED_PRINTS=5\n"));
    expectOneLineError(settings({"get", SettingsKeys::SHOULD_AUTO_PRINT}), 1, "deleted");

    // Deleting a stored key brings the registered default back; deleting an absent key is fine.
    EXPECT_EQ(settings({"delete", SettingsKeys::MAX_ALLOWED_PRINTS}).status, 0);
    // Deleting a stored key that has a registered default makes get print the default again.
    EXPECT_EQ(settings({"get", SettingsKeys::MAX_ALLOWED_PRINTS}).out, "0\n");
    EXPECT_EQ(settings({"delete", "never set"}).status, 0);
    EXPECT_TRUE(listed().value("defaults").isObject());
    // With nothing stored, list holds only the "defaults" member.
    EXPECT_EQ(listed().size(), 1);
}

TEST(SettingsCommand, ListOutputDependsOnlyOnTheValues) {
    QStringList outputs;
    // The same three keys are set in opposite orders, each in a fresh home. The list text must be
    // identical both times, so its members do not follow insertion order, and neither do the
    // members of a nested object.
    for (const bool reversed : {false, true}) {
        TestHome home;
        QList<QStringList> sets = {{"set", "b", "2", "--type", "int"},
                                   {"set", "a", R"({"y":1,"x":[true]})", "--type", "json"},
                                   {"set", "c", "text"}};
        if (reversed) {
            std::reverse(sets.begin(), sets.end());
        }
        for (const QStringList& args : sets) {
            ASSERT_EQ(settings(args).status, 0);
        }
        outputs.append(settings({"list"}).out);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

} // namespace
