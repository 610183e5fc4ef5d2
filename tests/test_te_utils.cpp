/*
 * Checks the template editor's shared lookup helpers: the page-size menu, the font size and font
 * family lists, the named colour table and its stored copy in the user settings, colour parsing
 * and formatting, settings access and the templates folder path. The lists are expected to be
 * built once and returned by reference, so several tests compare the addresses returned by two
 * calls. Tests that touch settings create a TestHome first. The colour table's write to the
 * settings happens once per run, so it is checked in a separate death-test process.
 */
#include "platform/UserDefaults.h"
#include "support/TestHome.h"
#include "templates/TEUtils.h"
#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"

#include <QFontDatabase>
#include <QSet>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Expected components as fractions from 0 to 1, the scale of QColor's redF() and its siblings, so
// values such as 1.0 / 3 are compared within the tolerance below.
struct Rgba {
    double red, green, blue, alpha;
};

// Colours keep 16 bits per component.
void expectComponents(const QColor& color, const Rgba& expected, const std::string& what) {
    // A tolerance of 1e-4 covers rounding to 16 bits, whose step is 1 / 65535, about 1.5e-5; a
    // third stored that way is off by at most half a step.
    EXPECT_NEAR(color.redF(), expected.red, 1e-4) << what;
    EXPECT_NEAR(color.greenF(), expected.green, 1e-4) << what;
    EXPECT_NEAR(color.blueF(), expected.blue, 1e-4) << what;
    EXPECT_NEAR(color.alphaF(), expected.alpha, 1e-4) << what;
}

// Each pixel dimension is 300 times the inches shown, e.g. "8.5 x 11" gives 3300 by 2550. Only the
// first entry, 1200 wide by 1800 high, is taller than wide, so only it reports portrait.
TEST(TEUtils, TemplateSizesAreTheEightMenuEntriesInOrder) {
    struct Expected {
        const char* display;
        qint64 width, height;
    };
    const Expected expected[] = {
        {"6 x 4", 1200, 1800},  {"4 x 6", 1800, 1200},    {"4 x 8", 2400, 1200},
        {"5 x 7", 2100, 1500},  {"6 x 8", 2400, 1800},    {"6 x 9", 2700, 1800},
        {"8 x 10", 3000, 2400}, {"8.5 x 11", 3300, 2550},
    };
    const QList<TemplateSize>& sizes = TEUtils::getTemplateDocumentSizes();
    // ASSERT stops the test if the length changes, before the loop can index expected[] past its
    // eight entries.
    ASSERT_EQ(sizes.size(), 8);
    for (int i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(sizes[i].displayValue(), QString::fromLatin1(expected[i].display)) << i;
        EXPECT_EQ(sizes[i].width(), expected[i].width) << i;
        EXPECT_EQ(sizes[i].height(), expected[i].height) << i;
        EXPECT_EQ(sizes[i].isPortrait(), i == 0) << i;
    }
    // Built once: every caller shares the same list.
    EXPECT_EQ(&TEUtils::getTemplateDocumentSizes(), &sizes);
}

TEST(TEUtils, FontSizeListRunsFromAutoToSeventyFour) {
    const QStringList& sizes = TEUtils::getFontSizeList();
    // Entry 0 is the "Auto" choice and entry i holds the size i + 5, so the 69 numeric entries run
    // from 6 to 74; e.g. index 55 holds 60.
    ASSERT_EQ(sizes.size(), 70);
    EXPECT_EQ(sizes[0], "Auto");
    for (int index = 1; index < sizes.size(); ++index) {
        EXPECT_EQ(sizes[index], QString::number(index + 5)) << index;
    }
    EXPECT_EQ(sizes[1], "6");
    EXPECT_EQ(sizes[55], "60");
    EXPECT_EQ(sizes[69], "74");
    EXPECT_EQ(&TEUtils::getFontSizeList(), &sizes);
}

TEST(TEUtils, FontListStartsWithThePromptAndHoldsEveryInstalledFamilyAndHelvetica) {
    const QStringList& families = TEUtils::getSystemFontList();
    ASSERT_FALSE(families.isEmpty());
    EXPECT_EQ(families.first(), "- Select one - ");
    EXPECT_EQ(families.count("- Select one - "), 1);
    // Families offered by several foundries are listed once, by their plain name.
    for (const QString& family : QFontDatabase::families()) {
        // section(" [", 0, 0) keeps the text before the first " [", which reduces a family given
        // with a bracketed foundry suffix to its plain name; a count of exactly 1 proves the list
        // both contains that name and holds no duplicate of it.
        const QString plain = family.section(" [", 0, 0);
        EXPECT_EQ(families.count(plain), 1) << family.toStdString();
    }
    // No entry may still carry a bracket, so no foundry-suffixed name leaks through.
    EXPECT_TRUE(families.filter("[").isEmpty()) << families.join(", ").toStdString();
    // Helvetica must be present whatever Qt reports as installed, matched without regard to case.
    EXPECT_TRUE(families.contains("Helvetica", Qt::CaseInsensitive));
    EXPECT_EQ(&TEUtils::getSystemFontList(), &families);
}

TEST(TEUtils, HelveticaAndInstalledFamiliesCountAsInstalled) {
    // Nimbus Sans must be installed on the test machine for this to pass. The prompt entry is in
    // the family list, yet it does not count as installed, and neither does an empty or unknown
    // name.
    EXPECT_TRUE(TEUtils::isFontInstalled("Helvetica"));
    EXPECT_TRUE(TEUtils::isFontInstalled("Nimbus Sans"));
    EXPECT_FALSE(TEUtils::isFontInstalled("No Such Family 7f3e"));
    EXPECT_FALSE(TEUtils::isFontInstalled(""));
    EXPECT_FALSE(TEUtils::isFontInstalled("- Select one - "));
}

TEST(TEUtils, ColourNameTableHoldsTheFifteenNamedColours) {
    const std::pair<const char*, Rgba> expected[] = {
        {"Black", {0, 0, 0, 1}},
        {"Blue", {0, 0, 1, 1}},
        {"Brown", {0.6, 0.4, 0.2, 1}},
        {"Clear", {0, 0, 0, 0}},
        {"Cyan", {0, 1, 1, 1}},
        {"Darkgray", {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}},
        {"Gray", {0.5, 0.5, 0.5, 1}},
        {"Green", {0, 1, 0, 1}},
        {"Lightgray", {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}},
        {"Magneta", {1, 0, 1, 1}},
        {"Orange", {1, 0.5, 0, 1}},
        {"Purple", {0.5, 0, 0.5, 1}},
        {"Red", {1, 0, 0, 1}},
        {"White", {1, 1, 1, 1}},
        {"Yellow", {1, 1, 0, 1}},
    };
    // TestHome is created before the table is first touched, because building the table may write
    // the colour names to the settings.
    TestHome home;
    const QMap<QString, QColor>& table = TEUtils::getColorMappings();
    // Fifteen entries, matching the expected array one for one; a lookup by key and a lookup
    // through colorForName must agree.
    EXPECT_EQ(table.size(), 15);
    for (const auto& [name, rgba] : expected) {
        ASSERT_TRUE(table.contains(name)) << name;
        expectComponents(table.value(name), rgba, name);
        expectComponents(TEUtils::colorForName(name), rgba, name);
    }
    // colorForName falls back to opaque black for any name not in the table. The key is spelt
    // "Magneta" and lookups are exact and case sensitive, so "Magenta" and "black" miss, and an
    // empty name has no entry.
    expectComponents(TEUtils::colorForName("Magenta"), {0, 0, 0, 1}, "unknown name");
    expectComponents(TEUtils::colorForName(""), {0, 0, 0, 1}, "empty name");
    expectComponents(TEUtils::colorForName("black"), {0, 0, 0, 1}, "names are case sensitive");
}

// The table is stored in the settings on its first use in a run only, so this runs in a process
// of its own.
TEST(TEUtilsDeathTest, FirstInitialisationStoresTheColourNamesOnce) {
    // The threadsafe style re-runs the test binary for the child, so the child starts with no
    // colour table built in that process and the store-once rule can be observed from scratch.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 0 only if the first initialisation stored all 15
    // names (compared as sets, so order is free) and a second initialisation, after the setting
    // was cleared, left it unset.
    EXPECT_EXIT(
        {
            TestHome home;
            TEUtils::initializeColorMappings();
            // Written through: a separate reader of the file sees it at once.
            UserDefaults reader(UserDefaults::standardFilePath());
            const QStringList stored =
                reader.objectForKey(SettingsKeys::COLOUR_NAMES).toStringList();
            const QSet<QString> names(stored.begin(), stored.end());
            const QStringList keys = TEUtils::getColorMappings().keys();
            const bool storedAll =
                stored.size() == 15 && names == QSet<QString>(keys.begin(), keys.end());

            // Later calls in the same run write nothing.
            BrelUtils::setUserSetting(QVariant(), SettingsKeys::COLOUR_NAMES);
            TEUtils::initializeColorMappings();
            TEUtils::getColorMappings();
            const bool writtenOnce = !reader.objectForKey(SettingsKeys::COLOUR_NAMES).isValid();
            std::exit(storedAll && writtenOnce ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Text with or without a "#" or "0x" prefix is read as one hexadecimal number. "#fff" is the value
// 0x000fff, giving red 0, green 15/255 and blue 1, and is not treated as a shorthand.
// Non-hexadecimal text and the empty string give opaque black.
TEST(TEUtils, ReadsColourStringsAsTemplateFilesDo) {
    const std::pair<const char*, Rgba> cases[] = {
        {"#00FF00", {0, 1, 0, 1}},
        {"0x0000ff", {0, 0, 1, 1}},
        {"#ff8000", {1, 128.0 / 255, 0, 1}},
        {"#fff", {0, 15.0 / 255, 1, 1}},
        {"ghijkl", {0, 0, 0, 1}},
        {"", {0, 0, 0, 1}},
    };
    for (const auto& [text, rgba] : cases) {
        expectComponents(TEUtils::getColorFromHexString(text), rgba, text);
    }
}

TEST(TEUtils, WritesAndMakesColoursFromValues) {
    // Output is lower-case "#rrggbb" with no alpha, so transparent black writes as "#000000"; an
    // invalid QColor writes as an empty string.
    EXPECT_EQ(TEUtils::hexadecimalValueOfAnNSColor(QColor(255, 128, 0)), "#ff8000");
    EXPECT_EQ(TEUtils::hexadecimalValueOfAnNSColor(QColor::fromRgbF(0, 0, 0, 0)), "#000000");
    EXPECT_EQ(TEUtils::hexadecimalValueOfAnNSColor(QColor()), "");
    // The integer is read as 0xRRGGBB, e.g. 0xA9CF55 gives 169, 207 and 85 out of 255. Alpha is 1
    // unless a second argument is given.
    expectComponents(TEUtils::colorWithDeviceValue(0xA9CF55),
                     {169.0 / 255, 207.0 / 255, 85.0 / 255, 1}, "opaque");
    expectComponents(TEUtils::colorWithDeviceValue(0x70B7B9, 0.5),
                     {112.0 / 255, 183.0 / 255, 185.0 / 255, 0.5}, "half transparent");
}

TEST(TEUtils, SettingsAreWrittenThroughAtOnce) {
    TestHome home;
    // The probe key starts absent, so the later read proves the write. A fresh UserDefaults on the
    // standard file then shows the value is already in the file.
    EXPECT_FALSE(TEUtils::getUserSettingForKey("TE_UTILS_PROBE").isValid());
    TEUtils::setUserSetting(QStringLiteral("value"), "TE_UTILS_PROBE");
    EXPECT_EQ(TEUtils::getUserSettingForKey("TE_UTILS_PROBE").toString(), "value");
    UserDefaults reader(UserDefaults::standardFilePath());
    EXPECT_EQ(reader.objectForKey("TE_UTILS_PROBE").toString(), "value");
}

TEST(TEUtils, TemplatesFolderIsBelowTheDataDirectory) {
    TestHome home;
    // The data directory is stored with a trailing slash, and the result must still contain no
    // doubled separator.
    BrelUtils::setUserSetting(home.file("station/"), SettingsKeys::DATA_DIRECTORY);
    EXPECT_EQ(TEUtils::getSystemTemplatesFolderPath(), home.file("station/templates"));
}

} // namespace
