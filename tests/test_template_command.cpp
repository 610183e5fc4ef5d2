/*
 * Runs the command-line tool's "template dump" and "template resave" subcommands through runCli
 * and checks their exit codes, their output and the JSON dump. A fixture writes a template folder
 * with one layer of every kind, plus the picture its image layer names. The dump is then checked
 * field by field and for its stacking order, and a resaved copy is compared against the original.
 * Failures must exit with 1 and exactly one line on standard error, and bad arguments with 2. A
 * last test walks the templates shipped in the resources directory and checks each against the
 * size menu, its page bounds, installed fonts and its preview.
 */
#include "platform/Paths.h"
#include "support/CliRunner.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"
#include "templates/TETemplateLayer.h"
#include "templates/TEUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The dump of a template folder, or an empty object when the command failed.
QJsonObject dump(const QString& folder) {
    // EXPECT rather than ASSERT, so the helper can still return a value; empty or non-JSON output
    // parses to an empty object.
    const CliResult run = runCli({"template", "dump", folder});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    return QJsonDocument::fromJson(run.out.toUtf8()).object();
}

// One layer of every kind, written as the application writes them. File order and stacking
// differ: ZIndex 3 appears twice, so the later of the two lies on top.
const char* const kAllKinds = R"(<?xml version="1.0" encoding="UTF-8"?>
<Template Name="All Kinds" Width="1800" Height="1200" BackgroundColor="#ff8000">
    <Elements>
        <Text Name="Hello" Width="500" Height="100" Left="10" Top="20" ZIndex="3" KeepAspect="False" FontName="Nimbus Sans" FontColor="#102030" ShadowColor="#405060" ShadowRadius="4" ShadowDepth="6" ShadowDirection="45" IsBold="True" IsItalic="False" FontSize="Auto" Text="Hello" Rotation="-5"/>
        <Image Name="pic" Width="40" Height="20" Left="0" Top="0" ZIndex="1" KeepAspect="True" ImagePath="pic.png" Thickness="0" StrokeColor="" Rotation="0"/>
        <Photo Name="Photo 2" Width="900" Height="900" Left="100" Top="150" ZIndex="5" KeepAspect="True" Thickness="3" StrokeColor="#d4af37" PhotoNumber="2" ImagePath="" Rotation="0"/>
        <Rectangle Name="Rectangle" Width="300" Height="200" Left="1200" Top="100" ZIndex="2" KeepAspect="False" Thickness="2" BackgroundColor="#112233" Color="#445566" Rotation="10"/>
        <Ellipse Name="Ellipse" Width="250" Height="250" Left="1300" Top="500" ZIndex="3" KeepAspect="False" Thickness="0" BackgroundColor="#ffffff" Color="#000000" Rotation="0"/>
        <ProfilePhoto Name="ProfilePhoto" Width="200" Height="200" Left="1325" Top="525" ZIndex="7" KeepAspect="True" ImagePath="" Overlay="Square" Rotation="0"/>
        <UserDataElement Name="UserDataElement" Width="600" Height="200" Left="1100" Top="800" ZIndex="6" KeepAspect="False" FontName="C059" FontColor="#333333" ShadowColor="#333333" ShadowRadius="0" ShadowDepth="0" ShadowDirection="0" IsBold="False" IsItalic="True" FontSize="30" DataElementEnum="Caption" Text="Text" Rotation="0"/>
    </Elements>
</Template>
)";

class TemplateCommandTest : public ::testing::Test {
protected:
    // The picture is 40 by 20, matching the Image layer's Width, Height and ImagePath "pic.png",
    // so the dump can report its loaded size.
    void SetUp() override {
        folder_ = home_.file("in/All Kinds");
        ASSERT_TRUE(writeFile(folder_ + "/template.xml", kAllKinds));
        QImage picture(40, 20, QImage::Format_ARGB32);
        picture.fill(QColor(10, 200, 30));
        ASSERT_TRUE(picture.save(folder_ + "/pic.png"));
    }

    // Declared before folder_, which lies inside it, so the home exists for every command the test
    // runs.
    TestHome home_;
    QString folder_;
};

TEST_F(TemplateCommandTest, DumpDescribesTheDocumentAsRead) {
    const QJsonObject document = dump(folder_);
    EXPECT_EQ(document.value("templateName").toString(), "All Kinds");
    EXPECT_EQ(document.value("width").toInteger(), 1800);
    EXPECT_EQ(document.value("height").toInteger(), 1200);
    // Width 1800 above height 1200 reads as "Horizontal".
    EXPECT_EQ(document.value("orientation").toString(), "Horizontal");
    EXPECT_EQ(document.value("backgroundColor").toString(), "#ff8000");
    EXPECT_EQ(document.value("isSystemTemplate"), QJsonValue(false));

    // Layers keep the file's order, not the stacking order.
    const QJsonArray layers = document.value("layers").toArray();
    QStringList types;
    for (const QJsonValue& layer : layers) {
        types.append(layer.toObject().value("type").toString());
    }
    EXPECT_EQ(types, QStringList({"Text", "Image", "Photo", "Rectangle", "Ellipse", "ProfilePhoto",
                                  "UserDataElement"}));

    const QStringList properties = {
        "type",
        "name",
        "top",
        "left",
        "width",
        "height",
        "order",
        "rotation",
        "backgroundColor",
        "directory",
        "attributes",
        "aspectRatio",
        "imagePath",
        "photoImage",
        "photoNumber",
        "profilePhotoOverlayType",
        "imageDataType",
        "text",
        "distance",
        "spread",
        "angle",
        "keepAspectRatio",
        "bold",
        "italic",
        "shadowColor",
        "textColor",
        "textFont",
        "fontSizeIndex",
        "isEditingText",
        "fillColor",
        "strokeColor",
        "strokeThickness",
        "cachedImage",
        "isTemplateVisible",
        "hidden",
    };
    // All 35 keys appear on every layer whatever its kind. A property a kind does not use is
    // present as null, as the checks below show for fillColor and imagePath on the text layer.
    const QSet<QString> expectedKeys(properties.begin(), properties.end());
    for (const QJsonValue& value : layers) {
        const QStringList keys = value.toObject().keys();
        EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()), expectedKeys)
            << value.toObject().value("type").toString().toStdString();
        EXPECT_EQ(value.toObject().value("hidden"), QJsonValue(false));
    }

    const QJsonObject text = layers[0].toObject();
    EXPECT_EQ(text.value("name").toString(), "Hello");
    EXPECT_EQ(text.value("textColor").toString(), "#102030");
    EXPECT_EQ(text.value("shadowColor").toString(), "#405060");
    EXPECT_EQ(text.value("fillColor"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(text.value("textFont").toString(), "Nimbus Sans");
    EXPECT_EQ(text.value("rotation").toInteger(), -5);
    // ShadowRadius, ShadowDepth and ShadowDirection of 4, 6 and 45 come out as spread, distance
    // and angle respectively.
    EXPECT_EQ(text.value("spread").toInteger(), 4);
    EXPECT_EQ(text.value("distance").toInteger(), 6);
    EXPECT_EQ(text.value("angle").toInteger(), 45);
    EXPECT_EQ(text.value("bold"), QJsonValue(true));
    // FontSize "Auto" maps to index 0 of the font size list.
    EXPECT_EQ(text.value("fontSizeIndex").toInteger(), 0);
    EXPECT_EQ(text.value("imagePath"), QJsonValue(QJsonValue::Null));

    const QJsonObject image = layers[1].toObject();
    // The relative ImagePath is resolved against the template folder and cleaned, and the
    // picture's 40 by 20 size is reported; the empty StrokeColor becomes null.
    EXPECT_EQ(image.value("imagePath").toString(),
              QDir::cleanPath(QDir(folder_).absoluteFilePath("pic.png")));
    EXPECT_EQ(image.value("cachedImage").toObject(), QJsonObject({{"width", 40}, {"height", 20}}));
    EXPECT_EQ(image.value("strokeColor"), QJsonValue(QJsonValue::Null));

    const QJsonObject photo = layers[2].toObject();
    EXPECT_EQ(photo.value("photoNumber").toInteger(), 2);
    EXPECT_EQ(photo.value("strokeColor").toString(), "#d4af37");
    EXPECT_EQ(photo.value("strokeThickness").toDouble(), 3.0);
    EXPECT_EQ(photo.value("photoImage"), QJsonValue(QJsonValue::Null));

    const QJsonObject rectangle = layers[3].toObject();
    EXPECT_EQ(rectangle.value("fillColor").toString(), "#112233");
    EXPECT_EQ(rectangle.value("strokeColor").toString(), "#445566");
    EXPECT_EQ(rectangle.value("textColor"), QJsonValue(QJsonValue::Null));

    EXPECT_EQ(layers[5].toObject().value("profilePhotoOverlayType").toInteger(), 1);

    const QJsonObject caption = layers[6].toObject();
    EXPECT_EQ(caption.value("imageDataType").toInteger(), 2);
    // FontSize "30" is index 25, since entry i of the font size list holds the size i + 5.
    EXPECT_EQ(caption.value("fontSizeIndex").toInteger(), 25);
    EXPECT_EQ(caption.value("keepAspectRatio"), QJsonValue(false));
    EXPECT_EQ(caption.value("text").toString(), "Text");

    // Back to front by ZIndex; of the two layers at 3 the one read later lies on top.
    QList<int> stacking;
    // Sorting file indices by ZIndex with ties kept in file order gives Image 1, Rectangle 2, Text
    // then Ellipse at 3, Photo 5, UserDataElement 6 and ProfilePhoto 7, i.e. 1, 3, 0, 4, 2, 6, 5.
    for (const QJsonValue& index : document.value("stacking").toArray()) {
        stacking.append(index.toInt());
    }
    EXPECT_EQ(stacking, QList<int>({1, 3, 0, 4, 2, 6, 5}));
}

TEST_F(TemplateCommandTest, ResaveWritesAFolderThatReadsBackTheSame) {
    // The output parent does not exist yet, so resave must create the nested folders and write the
    // template into a subfolder named after it.
    const QString outParent = home_.file("out/nested");
    const CliResult run = runCli({"template", "resave", folder_, outParent});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QString written = outParent + "/All Kinds";
    EXPECT_TRUE(QFileInfo::exists(written + "/template.xml"));
    EXPECT_TRUE(QFileInfo::exists(written + "/pic.png"));
    // Resave also renders a preview.png, which must load as an image.
    const QImage preview(written + "/preview.png");
    EXPECT_FALSE(preview.isNull());

    QJsonObject original = dump(folder_);
    QJsonObject resaved = dump(written);
    ASSERT_FALSE(resaved.isEmpty());
    // Only the pictures' location differs.
    const auto withoutImagePaths = [](QJsonObject document) {
        QJsonArray layers = document.value("layers").toArray();
        for (qsizetype i = 0; i < layers.size(); ++i) {
            QJsonObject layer = layers[i].toObject();
            layer.remove("imagePath");
            layers[i] = layer;
        }
        document.insert("layers", layers);
        return document;
    };
    EXPECT_EQ(withoutImagePaths(resaved), withoutImagePaths(original));
    // The image path now points at the copy of pic.png in the written folder.
    EXPECT_EQ(resaved.value("layers").toArray()[1].toObject().value("imagePath").toString(),
              QDir::cleanPath(QDir(written).absoluteFilePath("pic.png")));
}

// Malformed XML, a root element spelt "template" in lower case, an empty folder and a missing
// folder must all fail both subcommands the same way. No resave may create its output folder.
TEST_F(TemplateCommandTest, FoldersWithoutAValidTemplateExitOneWithOneLine) {
    ASSERT_TRUE(writeFile(home_.file("broken/template.xml"), "<Template><Elements>"));
    ASSERT_TRUE(writeFile(home_.file("lower/template.xml"), "<template Width=\"1\"/>"));
    ASSERT_TRUE(QDir().mkpath(home_.file("empty")));
    const QStringList folders = {home_.file("broken"), home_.file("lower"), home_.file("empty"),
                                 home_.file("missing")};
    for (const QString& folder : folders) {
        for (const QStringList& arguments :
             {QStringList{"template", "dump", folder},
              QStringList{"template", "resave", folder, home_.file("out")}}) {
            const CliResult run = runCli(arguments);
            EXPECT_EQ(run.status, 1) << arguments.join(' ').toStdString();
            EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
            EXPECT_FALSE(run.err.trimmed().isEmpty());
            // Trimming drops the final newline, so zero remaining newlines means a single line.
            EXPECT_EQ(run.err.trimmed().count('\n'), 0) << run.err.toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(home_.file("out")));
}

TEST_F(TemplateCommandTest, ResaveThatCannotWriteExitsOne) {
    // The output parent is a plain file, so no template folder can be created below it.
    ASSERT_TRUE(writeFile(home_.file("occupied"), "a file, not a folder"));
    const CliResult run = runCli({"template", "resave", folder_, home_.file("occupied")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.trimmed().count('\n'), 0) << run.err.toStdString();
}

// Missing or extra operands and an unknown subcommand are usage errors with status 2, distinct
// from the status 1 of a template that fails to load.
TEST(TemplateCommand, BadArgumentsExitTwo) {
    const QList<QStringList> cases = {
        {"template"},
        {"template", "dump"},
        {"template", "dump", "a", "b"},
        {"template", "resave", "a"},
        {"template", "explode", "a"},
    };
    for (const QStringList& arguments : cases) {
        const CliResult run = runCli(arguments);
        EXPECT_EQ(run.status, 2) << arguments.join(' ').toStdString();
        EXPECT_EQ(run.err.trimmed().count('\n'), 0) << run.err.toStdString();
    }
}

// The shipped templates are finished designs: valid, complete, within their pages, drawn in
// fonts that are installed, and together covering every layer kind, both orientations and
// several page sizes of the size menu.
TEST(ShippedTemplates, AreCompleteDesignsCoveringEveryKindOfLayer) {
    TestHome home;
    const QDir shipped(Paths::resourcesDirectory() + "/templates");
    const QStringList folders = shipped.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_GE(folders.size(), 4);

    QSet<QString> allKinds;
    QSet<QString> orientations;
    QSet<QPair<qint64, qint64>> sizes;
    bool benchmarkPage = false;
    for (const QString& name : folders) {
        SCOPED_TRACE(name.toStdString());
        const QJsonObject document = dump(shipped.filePath(name));
        ASSERT_FALSE(document.isEmpty());
        EXPECT_EQ(document.value("templateName").toString(), name);
        EXPECT_EQ(document.value("isSystemTemplate"), QJsonValue(true));
        const qint64 width = document.value("width").toInteger();
        const qint64 height = document.value("height").toInteger();
        orientations.insert(document.value("orientation").toString());
        // Sizes are stored smaller side first, so the same page in either orientation counts once.
        sizes.insert({std::min(width, height), std::max(width, height)});

        bool inMenu = false;
        // A page matches a menu entry in either orientation.
        for (const TemplateSize& size : TEUtils::getTemplateDocumentSizes()) {
            inMenu |= (size.width() == width && size.height() == height) ||
                      (size.width() == height && size.height() == width);
        }
        EXPECT_TRUE(inMenu) << width << " x " << height;

        QSet<QString> kinds;
        for (const QJsonValue& value : document.value("layers").toArray()) {
            const QJsonObject layer = value.toObject();
            const QString type = layer.value("type").toString();
            kinds.insert(type);
            EXPECT_GE(layer.value("left").toInteger(), 0) << type.toStdString();
            EXPECT_GE(layer.value("top").toInteger(), 0) << type.toStdString();
            // Each layer's box must lie on the page: left and top not negative, and the right and
            // bottom edges not past the width and height.
            EXPECT_LE(layer.value("left").toInteger() + layer.value("width").toInteger(), width);
            EXPECT_LE(layer.value("top").toInteger() + layer.value("height").toInteger(), height);
            if (type == "Image") {
                // An image layer must have loaded its picture, shown by a cachedImage object
                // instead of null.
                EXPECT_TRUE(layer.value("cachedImage").isObject())
                    << layer.value("imagePath").toString().toStdString();
            }
            if (type == "Text" || type == "UserDataElement") {
                EXPECT_TRUE(TEUtils::isFontInstalled(layer.value("textFont").toString()))
                    << layer.value("textFont").toString().toStdString();
            }
        }
        allKinds.unite(kinds);
        // Records whether some template is a 1800 by 1200 page using seven distinct layer kinds,
        // the page and kind count of the fixture above.
        benchmarkPage |= width == 1800 && height == 1200 && kinds.size() == 7;

        const QImage preview(shipped.filePath(name + "/preview.png"));
        EXPECT_FALSE(preview.isNull());
        // The preview's aspect ratio must equal the page's, compared by cross-multiplying in
        // integers: e.g. a 600 by 400 preview of a 1800 by 1200 page gives 600 × 1200 = 400 × 1800
        // = 720000.
        EXPECT_EQ(preview.width() * height, preview.height() * width);
    }
    const QStringList everyKind = TELayerType::all();
    // Across all shipped templates, every kind listed by TELayerType::all() and both orientations
    // must occur.
    EXPECT_EQ(allKinds, QSet<QString>(everyKind.begin(), everyKind.end()));
    EXPECT_EQ(orientations, QSet<QString>({"Horizontal", "Vertical"}));
    EXPECT_GE(sizes.size(), 3);
    EXPECT_TRUE(benchmarkPage) << "a 1800 x 1200 template with every kind of layer";
}

} // namespace
