/*
 * Tests for print settings: the defaults, the versioned JSON encoding with its decoder, and the
 * store that keeps them in user settings. Each test builds a PrintInfo and checks one of three
 * things: the JSON fields, a round trip back through decode, or that a damaged encoding is
 * refused. The store tests run inside a TestHome and reload the standard defaults to stand for a
 * restart, so the written bytes must read back as the same PrintInfo.
 */
#include "platform/UserDefaults.h"
#include "print/PrintInfo.h"
#include "support/TestHome.h"
#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// A value that differs from the defaults in printer, paper, orientation, copies, auto-rotate and
// fit, so a round trip that drops or swaps one of these fails the comparison.
PrintInfo photoPrinterPortrait() {
    PrintInfo info;
    info.printerName = QStringLiteral("Photo Printer");
    info.paperSize = QSizeF(595.0, 842.0);
    info.orientation = PrintInfo::Orientation::Portrait;
    info.copies = 3;
    info.resolution = 1200;
    info.colorMode = PrintInfo::ColorMode::GrayScale;
    info.duplex = PrintInfo::Duplex::LongSide;
    info.autoRotate = false;
    info.fit = PrintFit::Fill;
    return info;
}

// Sizes are in points at 72 per inch, so 288 × 432 is 4 × 6 inches. The description keeps the
// narrow side first and names the orientation on its own.
TEST(PrintInfo, DefaultsToFourBySixInchLandscape) {
    const PrintInfo info = PrintInfo::defaults();
    EXPECT_EQ(info.paperSize, QSizeF(288.0, 432.0));
    EXPECT_EQ(info.orientation, PrintInfo::Orientation::Landscape);
    EXPECT_EQ(info.copies, 1);
    EXPECT_TRUE(info.printerName.isEmpty());
    EXPECT_TRUE(info.autoRotate);
    EXPECT_EQ(info.fit, PrintFit::Fit);
    EXPECT_EQ(info.paperDescription(), QStringLiteral("288 × 432 pt (4 × 6 in), landscape"));
}

// fractional checks that non-integral paper sizes and the top copy count survive JSON. oddName
// checks a printer name with non-ASCII letters, quotes, a slash and braces that the JSON must
// escape, and a zero resolution, which decode accepts where it refuses a negative one.
TEST(PrintInfo, EncodingRoundTrips) {
    PrintInfo fractional = PrintInfo::defaults();
    fractional.paperSize = QSizeF(288.5, 432.25);
    fractional.duplex = PrintInfo::Duplex::ShortSide;
    fractional.copies = PrintInfo::kMaxCopies;
    PrintInfo oddName = photoPrinterPortrait();
    oddName.printerName = QStringLiteral("Büro \"Drucker\" / 2 {x}");
    oddName.resolution = 0;

    for (const PrintInfo& info :
         {PrintInfo::defaults(), photoPrinterPortrait(), fractional, oddName}) {
        const std::optional<PrintInfo> decoded = PrintInfo::decode(info.encode());
        ASSERT_TRUE(decoded.has_value()) << info.encode().toStdString();
        EXPECT_EQ(*decoded, info) << info.encode().toStdString();
    }
}

// Fixes the stored key names and value spellings, for example "long-edge" for LongSide, because
// encodings already saved with them must keep decoding.
TEST(PrintInfo, EncodingIsVersionedJsonInPoints) {
    const QJsonObject object = QJsonDocument::fromJson(photoPrinterPortrait().encode()).object();
    EXPECT_EQ(object.value("version").toInt(), 2);
    EXPECT_EQ(object.value("printer").toString(), "Photo Printer");
    EXPECT_EQ(object.value("paper").toObject().value("width").toDouble(), 595.0);
    EXPECT_EQ(object.value("paper").toObject().value("height").toDouble(), 842.0);
    EXPECT_EQ(object.value("orientation").toString(), "portrait");
    EXPECT_EQ(object.value("copies").toInt(), 3);
    EXPECT_EQ(object.value("resolution").toInt(), 1200);
    EXPECT_EQ(object.value("colorMode").toString(), "grayscale");
    EXPECT_EQ(object.value("duplex").toString(), "long-edge");
    // toBool(true) reads a missing key as true, so this passes only when the key is present and
    // false.
    EXPECT_EQ(object.value("autoRotate").toBool(true), false);
    EXPECT_EQ(object.value("fit").toString(), "fill");
}

// Settings stored before the placement choices existed print as they did: not turned, fitted.
TEST(PrintInfo, TheFirstVersionReadsWithoutTurningAndFitted) {
    // A version 1 encoding has no autoRotate or fit. Decode fills them with false and Fit, while
    // the same gaps in a version 2 encoding are refused.
    const QByteArray first =
        R"({"version":1,"printer":"Photo Printer","paper":{"width":288,"height":432},)"
        R"("orientation":"landscape","copies":2,"resolution":0,"colorMode":"color",)"
        R"("duplex":"none"})";
    const std::optional<PrintInfo> decoded = PrintInfo::decode(first);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->printerName, "Photo Printer");
    EXPECT_EQ(decoded->copies, 2);
    EXPECT_FALSE(decoded->autoRotate);
    EXPECT_EQ(decoded->fit, PrintFit::Fit);
}

// A valid encoding with one entry replaced (or removed, for an undefined value).
QByteArray with(const QString& key, const QJsonValue& value) {
    // Starts from the defaults' encoding so that exactly one entry differs from a valid one. An
    // Undefined value removes the key instead of storing it.
    QJsonObject object = QJsonDocument::fromJson(PrintInfo::defaults().encode()).object();
    if (value.isUndefined()) {
        object.remove(key);
    } else {
        object.insert(key, value);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

TEST(PrintInfo, DecodingRefusesWhatItDoesNotKnow) {
    const QByteArray valid = PrintInfo::defaults().encode();
    // Each case breaks one rule, and decode must give nullopt rather than a partly filled value.
    // Versions 0 and 3 lie on either side of the known 1 and 2. Fractional versions and copy
    // counts are refused, not rounded. A 300-character printer name is too long, paper of 1e9
    // points too large, and 0 or 100000 copies out of range.
    const QList<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("\x04\x0bstreamtyped\x81\xe8\x03", 16)},
        {"truncated", valid.left(valid.size() / 2)},
        {"array", "[1,2,3]"},
        {"later version", with("version", 3)},
        {"older version", with("version", 0)},
        {"version as text", with("version", "1")},
        {"fractional version", with("version", 1.5)},
        {"no version", with("version", QJsonValue::Undefined)},
        {"no printer", with("printer", QJsonValue::Undefined)},
        {"printer not text", with("printer", 7)},
        {"printer with control character", with("printer", QStringLiteral("a\nb"))},
        {"printer name too long", with("printer", QString(300, QLatin1Char('p')))},
        {"paper not an object", with("paper", "4x6")},
        {"paper without width", with("paper", QJsonObject{{"height", 432}})},
        {"paper of zero width", with("paper", QJsonObject{{"width", 0}, {"height", 432}})},
        {"negative paper", with("paper", QJsonObject{{"width", -288}, {"height", 432}})},
        {"huge paper", with("paper", QJsonObject{{"width", 288}, {"height", 1e9}})},
        {"paper as text", with("paper", QJsonObject{{"width", "288"}, {"height", 432}})},
        {"unknown orientation", with("orientation", "sideways")},
        {"no orientation", with("orientation", QJsonValue::Undefined)},
        {"no copies", with("copies", 0)},
        {"fractional copies", with("copies", 1.5)},
        {"too many copies", with("copies", 100000)},
        {"negative resolution", with("resolution", -1)},
        {"unknown colour mode", with("colorMode", "sepia")},
        {"unknown duplex", with("duplex", "both")},
        {"no duplex", with("duplex", QJsonValue::Undefined)},
        {"no auto-rotate", with("autoRotate", QJsonValue::Undefined)},
        {"auto-rotate not a switch", with("autoRotate", "yes")},
        {"unknown fit", with("fit", "stretch")},
        {"no fit", with("fit", QJsonValue::Undefined)},
    };
    for (const auto& [label, bytes] : cases) {
        // The label is streamed so a failing case names itself.
        EXPECT_FALSE(PrintInfo::decode(bytes).has_value()) << label;
    }
}

TEST(PrintInfo, DecodingPutsThePaperSidesInOrderAndIgnoresUnknownKeys) {
    QJsonObject object = QJsonDocument::fromJson(PrintInfo::defaults().encode()).object();
    // Sides are given the wrong way round. Decode stores the shorter side as width, so 432 × 288
    // becomes 288 × 432, and only the orientation field says landscape. The unknown "tray" key is
    // ignored, so the result equals the defaults.
    object.insert("paper", QJsonObject{{"width", 432}, {"height", 288}});
    object.insert("tray", "upper");
    const auto decoded = PrintInfo::decode(QJsonDocument(object).toJson());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->paperSize, QSizeF(288.0, 432.0));
    EXPECT_EQ(*decoded, PrintInfo::defaults());
}

// present says whether anything is stored under the key, and info whether it decoded. Bytes that
// do not decode give present true with no info, which sets them apart from settings never written.
TEST(PrintSettingsStore, TellsAbsentFromUnreadable) {
    TestHome home;
    StoredPrintInfo stored = PrintSettingsStore::read();
    EXPECT_FALSE(stored.present);
    EXPECT_FALSE(stored.info.has_value());

    BrelUtils::setUserSetting(QByteArray("not print settings"), SettingsKeys::print_info);
    stored = PrintSettingsStore::read();
    EXPECT_TRUE(stored.present);
    EXPECT_FALSE(stored.info.has_value());
}

TEST(PrintSettingsStore, WrittenSettingsSurviveARestart) {
    TestHome home;
    PrintSettingsStore::write(photoPrinterPortrait());
    PrintSettingsStore::writeSelectedPrinterName(QStringLiteral("Photo Printer"));

    // Reloading the standard defaults stands for a restart, so the values must come back from
    // storage. The stored bytes must also equal encode() exactly.
    UserDefaults::reloadStandard();
    const StoredPrintInfo stored = PrintSettingsStore::read();
    ASSERT_TRUE(stored.info.has_value());
    EXPECT_EQ(*stored.info, photoPrinterPortrait());
    EXPECT_EQ(UserDefaults::standard().dataForKey(SettingsKeys::print_info),
              photoPrinterPortrait().encode());
    EXPECT_EQ(UserDefaults::standard().stringForKey(SettingsKeys::SELECTED_PRINTER_NAME),
              "Photo Printer");
}

// The form is {{x, y}, {width, height}}, with whole numbers written without a decimal point and
// fractions only to the digits needed.
TEST(PrintInfo, RectangleTextHasTheUsualForm) {
    EXPECT_EQ(rectangleText(QRectF(0, 0, 432, 288)), "{{0, 0}, {432, 288}}");
    EXPECT_EQ(rectangleText(QRectF(12.5, 18, 407.25, 252)), "{{12.5, 18}, {407.25, 252}}");
}

} // namespace
