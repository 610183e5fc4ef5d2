/*
 * Exercises the template file format end to end: the parsers for integer, boolean, decimal and
 * colour attributes, the XML element each layer type writes, saving a document into a templates
 * folder with its pictures and preview, and loading it back. Tests either build documents in
 * memory with addLayer or write raw XML with writeTemplateFile. They then inspect the written
 * element, or reload through TemplateFile::loadDocumentAtPath and compare. The fixture gives each
 * raw-XML read its own numbered folder inside one temporary directory. Two tests change
 * process-wide settings: the preview renderer and the shipped templates folder.
 */
#include "composition/DocumentRenderer.h"
#include "platform/NotificationCenter.h"
#include "support/LogCapture.h"
#include "support/NotificationCounter.h"
#include "support/TestHome.h"
#include "templates/TEColor.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLayer.h"
#include "templates/TETemplateLibrary.h"
#include "templates/TemplateFile.h"
#include "utils/BrelUtils.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Name of the notification that NotificationCounter listens for; a save posts it when it has to
// create the template's folder.
const QString kReload = QStringLiteral("ReloadTemplateListNotification");

// Writes `xml` as <root>/<folder>/template.xml and returns the file's path.
QString writeTemplateFile(const QString& root, const QString& folder, const QByteArray& xml) {
    // The folder is created first so that the open below can succeed. A failed open is ignored and
    // the path is still returned, which lets a test point the loader at a file that was never
    // written.
    QDir().mkpath(root + "/" + folder);
    const QString path = root + "/" + folder + "/template.xml";
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(xml);
    }
    return path;
}

// A template whose only layer element is `layer`.
QByteArray templateWithLayer(const QByteArray& layer) {
    // The root carries a fixed 1200 by 1800 page and a white background, so tests that use it only
    // vary the layer markup.
    return "<?xml version=\"1.0\"?><Template Name=\"T\" Width=\"1200\" Height=\"1800\" "
           "BackgroundColor=\"#ffffff\"><Elements>" +
           layer + "</Elements></Template>";
}

// Keeps the attributes in their stored order, so comparisons against expected lists also check the
// order the writer used.
QStringList attributeNames(const TemplateXMLElement& element) {
    QStringList names;
    for (const auto& attribute : element.attributes) {
        names << attribute.first;
    }
    return names;
}

// The document takes ownership of the new layer, and the returned raw pointer stays valid only as
// long as the document. The name is set to the type, so a type that derives its own name on write
// shows the difference.
TETemplateLayer* addLayer(TETemplateDocument& document, const QString& type, qint64 order,
                          QRect frame) {
    TETemplateLayer* layer = document.addLayer(std::make_unique<TETemplateLayer>(type));
    layer->setName(type);
    layer->setOrder(order);
    layer->setLeft(frame.x());
    layer->setTop(frame.y());
    layer->setWidth(frame.width());
    layer->setHeight(frame.height());
    return layer;
}

// Fixture for tests that read raw XML or save into the temporary directory.
class TemplateFileTest : public ::testing::Test {
protected:
    // The first layer of a template holding only `layer`.
    std::unique_ptr<TETemplateDocument> readLayerElement(const QByteArray& layer) {
        // The counter is increased before use, so the first call writes to folder T1, the next to
        // T2, and so on. No two reads in one test share a folder.
        const QString path = writeTemplateFile(dir.path(), QStringLiteral("T%1").arg(++count_),
                                               templateWithLayer(layer));
        return TemplateFile::loadDocumentAtPath(path);
    }

    // Held for the whole test next to the temporary directory.
    TestHome home;
    QTemporaryDir dir;

private:
    // Number of template folders created so far by readLayerElement.
    int count_ = 0;
};

} // namespace

// Integers come from the leading optional sign and digits. Whitespace may come first, and anything
// after the digits is ignored ("  -7px" gives -7, "3.9" gives 3). A sign must touch a digit, so "-
// 4" gives 0, and values outside qint64 saturate rather than wrap.
TEST(TemplateValues, IntegersReadTheLeadingDecimalNumber) {
    struct Case {
        const char* text;
        qint64 value;
    };
    const std::vector<Case> table = {
        {"12", 12},
        {"  -7px", -7},
        {"+5", 5},
        {"3.9", 3},
        {"abc", 0},
        {"", 0},
        {"- 4", 0},
        {"99999999999999999999", std::numeric_limits<qint64>::max()},
        {"-99999999999999999999", std::numeric_limits<qint64>::min()},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
    };
    for (const Case& c : table) {
        EXPECT_EQ(TemplateFile::integerValue(QString::fromLatin1(c.text)), c.value) << c.text;
    }
}

// True when the first non-blank character is t or y in either case, or when a digit from 1 to 9
// follows an optional sign and leading zeros. So "0007" and "-1" are true, while "000", "-0" and
// "x1" are false, and blank text is false.
TEST(TemplateValues, BooleansLookAtTheFirstSignificantCharacter) {
    struct Case {
        const char* text;
        bool value;
    };
    const std::vector<Case> table = {
        {"True", true}, {"true", true}, {"YES", true},  {"y", true},  {"  t", true},
        {"1", true},    {"0007", true}, {"-1", true},   {"+9", true}, {"False", false},
        {"No", false},  {"0", false},   {"000", false}, {"", false},  {"x1", false},
        {"  ", false},  {"-0", false},
    };
    for (const Case& c : table) {
        EXPECT_EQ(TemplateFile::boolValue(QString::fromLatin1(c.text)), c.value) << c.text;
    }
}

// Decimals take the longest leading number, so "1e" reads as 1 with its exponent dropped. NaN,
// infinity and overflowing values such as "1e999" all read as 0, just like text that is not a
// number.
TEST(TemplateValues, DecimalsReadTheLeadingNumberAndRefuseTheAbsurd) {
    struct Case {
        const char* text;
        double value;
    };
    const std::vector<Case> table = {
        {"2.5", 2.5}, {" 3", 3.0},  {"-1.25pt", -1.25}, {".5", 0.5},  {"1e2", 100.0}, {"1e", 1.0},
        {"NaN", 0.0}, {"inf", 0.0}, {"1e999", 0.0},     {"abc", 0.0}, {"", 0.0},
    };
    for (const Case& c : table) {
        EXPECT_EQ(TemplateFile::doubleValue(QString::fromLatin1(c.text)), c.value) << c.text;
    }
}

// The hex digits are read as one 24-bit RGB value, so short forms are not expanded: "#fff" is
// 0x000fff, red 0, green 15, blue 255. One extra leading '#' is tolerated and "0x" works as a
// prefix. A value longer than six digits comes out white, and text that cannot be parsed comes out
// black. Every parsed colour is opaque.
TEST(TemplateValues, ColourStrings) {
    struct Case {
        const char* text;
        int r, g, b;
    };
    const std::vector<Case> table = {
        {"#000000", 0, 0, 0},
        {"#FF8000", 255, 128, 0},
        {"#ff8000", 255, 128, 0},
        {"#fff", 0, 15, 255},
        {"#00FF00", 0, 255, 0},
        {"0x0000ff", 0, 0, 255},
        {"  #12ab34", 18, 171, 52},
        {"##ff", 0, 0, 255},
        {"zzz", 0, 0, 0},
        {"", 0, 0, 0},
        {"#1234567890", 255, 255, 255},
        {"0x", 0, 0, 0},
    };
    for (const Case& c : table) {
        const QColor color = TEColor::getColorFromHexString(QString::fromLatin1(c.text));
        EXPECT_EQ(color, QColor(c.r, c.g, c.b)) << c.text;
        EXPECT_EQ(color.alpha(), 255) << c.text;
    }
    // Writing produces lowercase #rrggbb text.
    EXPECT_EQ(TEColor::hexadecimalValueOfAnNSColor(QColor(255, 128, 0)), "#ff8000");
    // Each component is scaled by 255.99998474121094 and truncated.
    EXPECT_EQ(TEColor::hexadecimalValueOfAnNSColor(QColor::fromRgba64(0x7FFF, 0x8000, 0xFFFF)),
              "#7f80ff");
    // Alpha is dropped when writing, and an invalid colour writes an empty string.
    EXPECT_EQ(TEColor::hexadecimalValueOfAnNSColor(QColor(10, 20, 30, 0)), "#0a141e");
    EXPECT_EQ(TEColor::hexadecimalValueOfAnNSColor(QColor()), "");
    // v * 0x010101 repeats one byte in all three channels; for v = 10 that is 0x0a0a0a. The device
    // value must come back as the same hex text for all 256 levels.
    for (int v = 0; v < 256; ++v) {
        const QColor color = TEColor::colorWithDeviceValue(static_cast<quint32>(v * 0x010101));
        EXPECT_EQ(TEColor::hexadecimalValueOfAnNSColor(color),
                  QStringLiteral("#%1%1%1").arg(v, 2, 16, QLatin1Char('0')));
    }
}

// Every element starts with the common attributes and ends with Rotation. The type-specific group
// sits in between, in the fixed order listed here. Sticker has no group, and no element gets child
// nodes.
TEST(TemplateWriter, AttributesComeInTheTabledOrderPerType) {
    const QStringList common = {"Name", "Width", "Height", "Left", "Top", "ZIndex", "KeepAspect"};
    const QStringList text = {"FontName",     "FontColor",   "ShadowColor",
                              "ShadowRadius", "ShadowDepth", "ShadowDirection",
                              "IsBold",       "IsItalic",    "FontSize"};
    struct Case {
        const char* type;
        QStringList group;
    };
    const std::vector<Case> table = {
        {"Text", text + QStringList{"Text"}},
        {"UserDataElement", text + QStringList{"DataElementEnum", "Text"}},
        {"Image", {"ImagePath", "Thickness", "StrokeColor"}},
        {"Photo", {"Thickness", "StrokeColor", "PhotoNumber", "ImagePath"}},
        {"Rectangle", {"Thickness", "BackgroundColor", "Color"}},
        {"Ellipse", {"Thickness", "BackgroundColor", "Color"}},
        {"ProfilePhoto", {"ImagePath", "Overlay"}},
        {"Sticker", {}},
    };
    for (const Case& c : table) {
        TETemplateLayer layer(QString::fromLatin1(c.type));
        const TemplateXMLElement element = layer.getXMLElement();
        EXPECT_EQ(element.name, c.type);
        EXPECT_EQ(attributeNames(element), common + c.group + QStringList{"Rotation"}) << c.type;
        EXPECT_TRUE(element.children.empty());
    }
}

TEST(TemplateWriter, ValueEncodings) {
    // Cases below show how stored values turn into attribute text.
    TETemplateLayer photo(TELayerType::Photo);
    photo.setPhotoNumber(2);
    photo.setName(QStringLiteral("Anything"));
    photo.setStrokeThickness(2.75);
    photo.setWidth(qint64(1) << 40);
    photo.setLeft(-(qint64(1) << 40));
    photo.setOrder(qint64(1) << 40);
    photo.setKeepAspectRatio(false);
    photo.setRotation(-30);
    TemplateXMLElement e = photo.getXMLElement();
    // A photo slot's name comes from its photo number, so the name set above is not written.
    EXPECT_EQ(e.attribute("Name"), "Photo 2");
    // Thickness is truncated toward zero, so 2.75 is written as 2.
    EXPECT_EQ(e.attribute("Thickness"), "2");
    // Width and Left saturate to the 32-bit range, 2^40 becoming 2147483647 and -2^40 becoming
    // -2147483648. ZIndex keeps the full 64-bit order.
    EXPECT_EQ(e.attribute("Width"), "2147483647");
    EXPECT_EQ(e.attribute("Left"), "-2147483648");
    EXPECT_EQ(e.attribute("ZIndex"), "1099511627776");
    EXPECT_EQ(e.attribute("KeepAspect"), "False");
    EXPECT_EQ(e.attribute("StrokeColor"), "#000000");
    // An image path that was never set is still written, as an empty attribute.
    EXPECT_EQ(e.attribute("ImagePath"), "");
    EXPECT_TRUE(e.hasAttribute("ImagePath"));
    EXPECT_EQ(e.attribute("Rotation"), "-30");

    struct ThicknessCase {
        double value;
        const char* written;
    };
    // Truncation is toward zero (-1.5 becomes -1, 0.99 becomes 0). NaN becomes 0, and 1e300
    // saturates to the qint64 maximum.
    for (const ThicknessCase& c :
         {ThicknessCase{-1.5, "-1"}, ThicknessCase{0.99, "0"}, ThicknessCase{std::nan(""), "0"},
          ThicknessCase{1e300, "9223372036854775807"}}) {
        photo.setStrokeThickness(c.value);
        EXPECT_EQ(photo.getXMLElement().attribute("Thickness"), c.written) << c.value;
    }

    TETemplateLayer data(TELayerType::UserDataElement);
    data.setText(QStringLiteral("@someone"));
    data.setTextColor(QColor());
    data.setBold(true);
    struct DataCase {
        qint64 imageDataType, fontSizeIndex;
        const char* element;
        const char* fontSize;
    };
    // DataElementEnum maps 0 to 3 onto UserName, Date, Caption and Uri; any other value writes an
    // empty name. FontSize is the index plus 5, except that index 0 writes Auto: 7 gives 12, 55
    // gives 60, -2 gives 3.
    for (const DataCase& c : {DataCase{0, 0, "UserName", "Auto"}, DataCase{1, 7, "Date", "12"},
                              DataCase{2, 55, "Caption", "60"}, DataCase{3, -2, "Uri", "3"},
                              DataCase{5, 1, "", "6"}, DataCase{-1, 1, "", "6"}}) {
        data.setImageDataType(c.imageDataType);
        data.setFontSizeIndex(c.fontSizeIndex);
        e = data.getXMLElement();
        EXPECT_EQ(e.attribute("DataElementEnum"), c.element) << c.imageDataType;
        EXPECT_EQ(e.attribute("FontSize"), c.fontSize) << c.fontSizeIndex;
    }
    // For a data element the Name and Text attributes are fixed to the type and to the word Text,
    // whatever text was set. An invalid font colour writes an empty FontColor.
    EXPECT_EQ(e.attribute("Name"), "UserDataElement");
    EXPECT_EQ(e.attribute("Text"), "Text");
    EXPECT_EQ(e.attribute("FontColor"), "");
    EXPECT_EQ(e.attribute("IsBold"), "True");

    TETemplateLayer profile(TELayerType::ProfilePhoto);
    // Overlay type 0, the default, writes Circle, and every other value, negative ones included,
    // writes Square.
    EXPECT_EQ(profile.getXMLElement().attribute("Overlay"), "Circle");
    profile.setProfilePhotoOverlayType(-3);
    EXPECT_EQ(profile.getXMLElement().attribute("Overlay"), "Square");

    TETemplateLayer image(TELayerType::Image);
    image.setImagePath(QStringLiteral("/nowhere/my.logo.png"));
    // An image's name is the file name minus its last suffix, and only the bare file name is
    // written as ImagePath. The folder part is dropped.
    EXPECT_EQ(image.getXMLElement().attribute("Name"), "my.logo");
    EXPECT_EQ(image.getXMLElement().attribute("ImagePath"), "my.logo.png");
}

TEST_F(TemplateFileTest, RoundTripKeepsEveryWrittenProperty) {
    // The picture is saved as PNG under a .jpg name. This shows that the copy in the template
    // folder keeps the source's file name whatever its real format.
    QImage picture(30, 20, QImage::Format_ARGB32);
    picture.fill(QColor(0, 0, 255, 128));
    const QString picturePath = dir.filePath("source/logo.jpg");
    QDir().mkpath(dir.filePath("source"));
    ASSERT_TRUE(picture.save(picturePath, "PNG"));

    TETemplateDocument document(QRectF(0, 0, 1200, 1800));
    document.setTemplateName(QStringLiteral("Round Trip"));
    document.setBackgroundColor(QColor(255, 128, 0));

    TETemplateLayer* image = addLayer(document, "Image", 3, QRect(10, 20, 300, 200));
    image->setImagePath(picturePath);
    image->setKeepAspectRatio(false);
    image->setRotation(15);
    image->setStrokeThickness(2.75);
    image->setStrokeColor(Qt::red);

    TETemplateLayer* photo = addLayer(document, "Photo", 1, QRect(0, 0, 900, 900));
    photo->setPhotoNumber(2);
    photo->setStrokeColor(QColor(1, 2, 3));
    photo->setStrokeThickness(4);

    TETemplateLayer* text = addLayer(document, "Text", 7, QRect(-5, 1700, 400, 80));
    text->setText(QStringLiteral("Tom & <Jerry> \"quoted\"\tand\nmore"));
    text->setTextFont(QStringLiteral("DejaVu Sans"));
    text->setTextColor(QColor(200, 100, 50));
    text->setShadowColor(QColor(9, 8, 7));
    text->setSpread(6);
    text->setDistance(4);
    text->setAngle(-45);
    text->setBold(true);
    text->setItalic(true);
    text->setFontSizeIndex(7);
    text->setKeepAspectRatio(true);

    TETemplateLayer* rectangle = addLayer(document, "Rectangle", 2, QRect(1, 2, 3, 4));
    rectangle->setFillColor(QColor(10, 20, 30));
    rectangle->setStrokeColor(QColor(40, 50, 60));
    rectangle->setStrokeThickness(3);

    // This ellipse shares order 2 with the rectangle added just before it, which sets up the tie
    // checked at the end.
    TETemplateLayer* ellipse = addLayer(document, "Ellipse", 2, QRect(5, 6, 7, 8));
    ellipse->setFillColor(QColor(70, 80, 90));
    ellipse->setStrokeThickness(0);

    TETemplateLayer* profile = addLayer(document, "ProfilePhoto", 4, QRect(50, 60, 200, 200));
    profile->setProfilePhotoOverlayType(1);

    TETemplateLayer* date = addLayer(document, "UserDataElement", 5, QRect(0, 0, 350, 100));
    date->setImageDataType(TEDataElement::Date);
    date->setFontSizeIndex(12);
    date->setText(QStringLiteral("1 Jan 2020"));
    date->setItalic(true);

    TETemplateLayer* caption = addLayer(document, "UserDataElement", 6, QRect(0, 0, 600, 300));
    caption->setImageDataType(TEDataElement::Caption);
    caption->setKeepAspectRatio(true);

    addLayer(document, "Sticker", 8, QRect(9, 9, 9, 9));

    // The template's folder is named after the template, under the given templates folder, and
    // holds template.xml, preview.png and a copy of each picture.
    ASSERT_TRUE(TemplateFile::saveInTemplatesFolder(document, dir.filePath("templates")));
    const QString folder = dir.filePath("templates/Round Trip");
    EXPECT_TRUE(QFile::exists(folder + "/preview.png"));
    const QImage written(folder + "/logo.jpg", "PNG");
    EXPECT_EQ(written.size(), QSize(30, 20)) << "the picture is written as PNG under its name";

    const auto read = TemplateFile::loadDocumentAtPath(folder + "/template.xml");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->templateName(), "Round Trip");
    EXPECT_EQ(read->width(), 1200);
    EXPECT_EQ(read->height(), 1800);
    EXPECT_EQ(read->orientation(), "Vertical");
    EXPECT_EQ(read->backgroundColor(), QColor(255, 128, 0));
    // A freshly loaded document has no undo manager and no selection.
    EXPECT_EQ(read->undoManager(), nullptr);
    EXPECT_EQ(read->selectedLayer(), nullptr);
    ASSERT_EQ(read->layers().size(), document.layers().size());

    // The layer list keeps file order, so index i of both documents names the same layer.
    for (qsizetype i = 0; i < document.layers().size(); ++i) {
        const TETemplateLayer* a = document.layers().at(i);
        const TETemplateLayer* b = read->layers().at(i);
        SCOPED_TRACE(a->type().toStdString() + " " + std::to_string(i));
        EXPECT_EQ(b->type(), a->type());
        EXPECT_EQ(b->frame(), a->frame());
        EXPECT_EQ(b->top(), a->top());
        EXPECT_EQ(b->left(), a->left());
        EXPECT_EQ(b->width(), a->width());
        EXPECT_EQ(b->height(), a->height());
        EXPECT_EQ(b->order(), a->order());
        EXPECT_EQ(b->rotation(), a->rotation());
        // The caption is skipped because a caption reads back with aspect keeping off, whatever
        // was written.
        if (a != caption) {
            EXPECT_EQ(b->keepAspectRatio(), a->keepAspectRatio());
        }
        // Thickness survives only as its truncated integer, because it is written that way.
        EXPECT_EQ(b->strokeThickness(), std::trunc(a->strokeThickness()));
        EXPECT_EQ(b->photoNumber(), a->photoNumber());
        EXPECT_EQ(b->profilePhotoOverlayType(), a->profilePhotoOverlayType());
        if (a->type() == TELayerType::Text || a->type() == TELayerType::UserDataElement) {
            EXPECT_EQ(b->textFont(), a->textFont());
            EXPECT_EQ(b->textColor(), a->textColor());
            EXPECT_EQ(b->shadowColor(), a->shadowColor());
            EXPECT_EQ(b->spread(), a->spread());
            EXPECT_EQ(b->distance(), a->distance());
            EXPECT_EQ(b->angle(), a->angle());
            EXPECT_EQ(b->bold(), a->bold());
            EXPECT_EQ(b->italic(), a->italic());
            EXPECT_EQ(b->fontSizeIndex(), a->fontSizeIndex());
            EXPECT_EQ(b->imageDataType(), a->imageDataType());
        }
        // Only these three types both write and read a stroke colour. An image writes one but does
        // not read it back, as checked below.
        if (a->type() == TELayerType::Rectangle || a->type() == TELayerType::Ellipse ||
            a->type() == TELayerType::Photo) {
            EXPECT_EQ(b->strokeColor(), a->strokeColor());
        }
        if (a->type() == TELayerType::Rectangle || a->type() == TELayerType::Ellipse) {
            EXPECT_EQ(b->fillColor(), a->fillColor());
        }
    }

    // The documented differences.
    const QList<TETemplateLayer*>& layers = read->layers();
    // The layer order is image, photo, text, rectangle, ellipse, profile photo, date, caption,
    // sticker. So index 6 is the date and index 7 the caption.
    EXPECT_EQ(layers[0]->name(), "logo");
    // On reading, the image path is resolved to the copy in the template folder, and the picture
    // is loaded into the layer's cache.
    EXPECT_EQ(layers[0]->imagePath(), QDir(folder).filePath("logo.jpg"));
    EXPECT_EQ(layers[0]->cachedImage().size(), QSize(30, 20));
    EXPECT_FALSE(layers[0]->strokeColor().isValid()) << "an image's outline colour is not read";
    EXPECT_EQ(layers[0]->strokeThickness(), 2.0);
    EXPECT_EQ(layers[1]->name(), "Photo 2");
    // A text layer's name is read back as its text.
    EXPECT_EQ(layers[2]->name(), text->text());
    EXPECT_EQ(layers[2]->text(), text->text());
    EXPECT_EQ(layers[3]->name(), "Rectangle");
    // The date wrote its text as the fixed word Text, so that is what reads back.
    EXPECT_EQ(layers[6]->text(), "Text");
    EXPECT_EQ(layers[7]->fontSizeIndex(), 24);
    EXPECT_FALSE(layers[7]->keepAspectRatio());
    EXPECT_EQ(layers[8]->type(), "Sticker");
    EXPECT_EQ(layers[8]->name(), "Sticker");

    // Stacking is rebuilt from the orders.
    QList<qint64> orders;
    for (const TETemplateLayer* layer : read->stackingOrder()) {
        orders << layer->order();
    }
    // Stacking sorts by order. The two layers with order 2 keep their file order, so the rectangle
    // ends up under the ellipse.
    EXPECT_EQ(orders, (QList<qint64>{1, 2, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(read->stackingOrder().at(2)->type(), "Ellipse") << "ties stack in file order";
}

TEST_F(TemplateFileTest, WrittenFileIsIndentedXmlWithTheRootAttributesInOrder) {
    TETemplateDocument document(QRectF(0, 0, 1800, 1200));
    document.setTemplateName(QStringLiteral("Pretty"));
    addLayer(document, "Ellipse", 1, QRect(0, 0, 10, 10));
    ASSERT_TRUE(TemplateFile::saveInTemplatesFolder(document, dir.path()));

    QFile file(dir.filePath("Pretty/template.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    // The writer puts an XML declaration with UTF-8 encoding on its own line and indents each
    // nesting level by four spaces.
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Template Name="))
        << xml.constData();
    EXPECT_TRUE(xml.contains("\n    <Elements>\n        <Ellipse Name=\"Ellipse\""))
        << xml.constData();

    const auto root = TemplateFile::validatedTemplateXMLElementAtPath(file.fileName());
    ASSERT_TRUE(root);
    // The root carries exactly these four attributes in this order. An unset background is written
    // as white.
    EXPECT_EQ(attributeNames(*root), (QStringList{"Name", "Width", "Height", "BackgroundColor"}));
    EXPECT_EQ(root->attribute("BackgroundColor"), "#ffffff");
    EXPECT_EQ(root->attribute("Width"), "1800");
    ASSERT_EQ(root->children.size(), 1u);
    EXPECT_EQ(root->children[0].name, "Elements");

    const QImage preview(dir.filePath("Pretty/preview.png"));
    // The preview is drawn at the document's own size, here 1800 by 1200.
    EXPECT_EQ(preview.size(), QSize(1800, 1200));
}

TEST_F(TemplateFileTest, ReloadIsPostedOnlyWhenTheFolderIsCreated) {
    TETemplateDocument document(QRectF(0, 0, 100, 100));
    document.setTemplateName(QStringLiteral("Fresh"));
    NotificationCounter reloads(kReload);
    // The parent folders do not exist yet and are created by the save. This first save creates the
    // template folder and posts one reload, whose object is the document itself.
    ASSERT_TRUE(TemplateFile::saveInTemplatesFolder(document, dir.filePath("deep/templates")));
    ASSERT_EQ(reloads.objects.size(), 1u);
    EXPECT_EQ(reloads.objects[0], &document);
    // Saving again into the existing folder posts nothing more.
    ASSERT_TRUE(TemplateFile::saveInTemplatesFolder(document, dir.filePath("deep/templates")));
    EXPECT_EQ(reloads.objects.size(), 1u);
}

TEST_F(TemplateFileTest, SaveWritesIntoTheDataDirectoryAndClearsTheSelection) {
    TETemplateDocument document(QRectF(0, 0, 100, 100));
    document.setTemplateName(QStringLiteral("Mine"));
    TETemplateLayer* layer = addLayer(document, "Rectangle", 1, QRect(0, 0, 5, 5));
    document.setSelectedLayer(layer);
    // document.save() clears the selection and writes into the templates folder under the data
    // directory, the same place templatesFolderPath() returns.
    EXPECT_TRUE(document.save());
    EXPECT_EQ(document.selectedLayer(), nullptr);
    EXPECT_TRUE(QFile::exists(BrelUtils::getDataDirectory() + "templates/Mine/template.xml"));
    EXPECT_EQ(TemplateFile::templatesFolderPath(), BrelUtils::getDataDirectory() + "templates");
}

// The model draws nothing itself: the preview comes from whatever renderer the program installed.
TEST_F(TemplateFileTest, PreviewComesFromTheInstalledRenderer) {
    TETemplateDocument document(QRectF(0, 0, 30, 20));
    document.setTemplateName(QStringLiteral("Drawn"));
    const QString folder = dir.filePath("templates/Drawn/");
    const auto preview = [&folder] { return QImage(folder + "preview.png"); };

    QImage page(30, 20, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::magenta);
    // The installed renderer's image is written as-is as preview.png, so a pixel of the file shows
    // the renderer's fill.
    TemplateFile::setPreviewRenderer([&page](const TETemplateDocument&) { return page; });
    ASSERT_TRUE(TemplateFile::saveInTemplatesFolder(document, dir.filePath("templates")));
    EXPECT_EQ(preview().pixel(3, 3), QColor(Qt::magenta).rgb());

    LogCapture log;
    // With no renderer the save still succeeds: the XML is written and the preview is left out,
    // with one log line.
    TemplateFile::setPreviewRenderer(nullptr);
    QFile::remove(folder + "preview.png");
    EXPECT_TRUE(TemplateFile::saveInTemplatesFolder(document, dir.filePath("templates")))
        << "the template itself is saved without a renderer";
    EXPECT_TRUE(QFile::exists(folder + "template.xml"));
    EXPECT_FALSE(QFile::exists(folder + "preview.png"));
    EXPECT_TRUE(
        log.contains("TemplateFile - no preview renderer installed, the page is not drawn"));

    // The program's own renderer draws the page at the document's size, 30 by 20 here.
    DocumentRenderer::installAsPreviewRenderer();
    ASSERT_TRUE(TemplateFile::saveInTemplatesFolder(document, dir.filePath("templates")));
    EXPECT_EQ(preview().size(), QSize(30, 20));
}

TEST_F(TemplateFileTest, FailuresAreLoggedAndNothingLeavesTheTemplatesFolder) {
    LogCapture log;
    TETemplateDocument document(QRectF(0, 0, 10, 10));
    // Each name would either escape the templates folder, be empty, or need a subfolder. Each save
    // fails and logs the same error once, for five lines in total.
    for (const char* name : {"../escape", "", ".", "..", "a/b"}) {
        document.setTemplateName(QString::fromLatin1(name));
        EXPECT_FALSE(TemplateFile::saveInTemplatesFolder(document, dir.filePath("templates")))
            << name;
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("escape")));
    EXPECT_EQ(log.lines().filter("error: sorry cant' save xml...").size(), 5);

    // A templates "folder" that is a file: the XML cannot be written.
    log.clear();
    // A plain file stands where the templates folder should be, so its subfolder can be neither
    // created nor written.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    document.setTemplateName(QStringLiteral("T"));
    EXPECT_FALSE(TemplateFile::saveInTemplatesFolder(document, blocker.fileName()));
    EXPECT_TRUE(log.contains("sorry cant' save xml..."));

    // A picture without a file name to go under.
    log.clear();
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir.filePath("p.png")));
    TETemplateLayer* image = addLayer(document, "Image", 1, QRect(0, 0, 4, 4));
    image->setImagePath(dir.filePath("p.png"));
    // Clearing the path leaves the layer with no file name for its picture. Only the picture fails
    // with a log line, and the save as a whole still reports success.
    image->setImagePath(QString());
    EXPECT_TRUE(TemplateFile::saveInTemplatesFolder(document, dir.filePath("templates")));
    EXPECT_TRUE(log.contains("can't save image.."));
}

TEST_F(TemplateFileTest, ValidationRefusesBadFilesAndRoots) {
    LogCapture log;
    // An empty path fails without writing any log line.
    EXPECT_FALSE(TemplateFile::validatedTemplateXMLElementAtPath(QString()));
    EXPECT_TRUE(log.lines().isEmpty());

    struct Case {
        const char* folder;
        QByteArray xml;
        bool logged;
    };
    // Well-formed, but nested beyond any template.
    QByteArray deep;
    // Each pass wraps the markup one level deeper, giving 5000 levels of a elements. The file is
    // well-formed, but the parser refuses it, and that refusal is logged.
    for (int i = 0; i < 5000; ++i) {
        deep.prepend("<a>");
        deep.append("</a>");
    }
    // A root that is not exactly Template, with that case, is turned away without a log line. A
    // file that does not parse, empty and binary files included, logs the invalid-xml error.
    const std::vector<Case> table = {
        {"lower", "<template Width=\"10\"/>", false},
        {"other", "<Document/>", false},
        {"broken", "<Template><Elements></Template>", true},
        {"empty", "", true},
        {"binary", QByteArray("\x00\x01\x02", 3), true},
        {"deep", "<Template>" + deep + "</Template>", true},
    };
    for (const Case& c : table) {
        log.clear();
        const QString path = writeTemplateFile(dir.path(), QString::fromLatin1(c.folder), c.xml);
        EXPECT_FALSE(TemplateFile::validatedTemplateXMLElementAtPath(path)) << c.folder;
        EXPECT_FALSE(TemplateFile::loadDocumentAtPath(path)) << c.folder;
        const QString line =
            QStringLiteral("error: TETemplateLibrary - template folder (%1) has invalid xml...")
                .arg(QString::fromLatin1(c.folder));
        // The log line names only the folder that holds template.xml, not the full path.
        EXPECT_EQ(log.lines().contains(line), c.logged) << c.folder;
    }

    log.clear();
    // A missing file counts as invalid XML and is logged under its folder name.
    EXPECT_FALSE(TemplateFile::loadDocumentAtPath(dir.filePath("missing/template.xml")));
    EXPECT_TRUE(log.lines().contains(
        "error: TETemplateLibrary - template folder (missing) has invalid xml..."));
}

TEST_F(TemplateFileTest, LayersComeFromTheRootsLastChild) {
    // Layers are read from the root's last child, whatever its name, so the Text inside Elements
    // is ignored. Width 10 by height 20 is taller than wide, so the orientation is Vertical.
    auto document = TemplateFile::loadDocumentAtPath(
        writeTemplateFile(dir.path(), "last",
                          "<Template Width=\"10\" Height=\"20\"><Elements><Text/></Elements>"
                          "<Whatever><Ellipse/><Photo/></Whatever></Template>"));
    ASSERT_TRUE(document);
    ASSERT_EQ(document->layers().size(), 2);
    EXPECT_EQ(document->layers().at(0)->type(), "Ellipse");
    EXPECT_EQ(document->orientation(), "Vertical");

    // Here the last child holds only text, so no layers are read. With no size the width is 0 and
    // the orientation is Horizontal.
    document = TemplateFile::loadDocumentAtPath(
        writeTemplateFile(dir.path(), "none",
                          "<Template><Elements><Text/></Elements><Empty>text</Empty></Template>"));
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->layers().isEmpty());
    EXPECT_EQ(document->width(), 0);
    EXPECT_EQ(document->orientation(), "Horizontal");
    EXPECT_EQ(document->backgroundColor(), QColor(Qt::black)) << "a missing background is black";
}

TEST_F(TemplateFileTest, StackingFollowsZIndexWithTiesInFileOrder) {
    // ZIndex gives the stacking order, and equal values keep file order, so a stacks under c.
    auto document = readLayerElement("<Ellipse Name=\"a\" ZIndex=\"2\"/><Ellipse Name=\"b\" "
                                     "ZIndex=\"1\"/><Ellipse Name=\"c\" ZIndex=\"2\"/>"
                                     "<Ellipse Name=\"d\"/><Ellipse Name=\"e\" ZIndex=\"-3\"/>");
    ASSERT_TRUE(document);
    QStringList names;
    for (const TETemplateLayer* layer : document->stackingOrder()) {
        names << layer->name();
    }
    // "d" has no ZIndex: it stays where it was added, on top of a, b and c.
    EXPECT_EQ(names, (QStringList{"e", "b", "a", "c", "d"}));
    // The layer list itself stays in file order however the layers stack.
    QStringList listed;
    for (const TETemplateLayer* layer : document->layers()) {
        listed << layer->name();
    }
    EXPECT_EQ(listed, (QStringList{"a", "b", "c", "d", "e"}));
}

TEST_F(TemplateFileTest, FontSizeAndDataElementRules) {
    struct Case {
        QByteArray attributes;
        qint64 fontSizeIndex;
        qint64 imageDataType;
        bool keepAspect;
    };
    // Reading subtracts 5 from FontSize, and Auto is read as 0; otherwise it goes through the
    // integer parser, so "auto" gives 0 - 5 = -5. An empty or missing FontSize gives 55 unless the
    // element is a Date or Uri. A Caption defaults to 24 and always reads with aspect keeping off.
    // The subtraction saturates, so the minimum stays the minimum.
    const std::vector<Case> table = {
        {"FontSize=\"Auto\"", 0, 0, true},
        {"FontSize=\"12\"", 7, 0, true},
        {"FontSize=\"5\"", 0, 0, true},
        {"FontSize=\"3\"", -2, 0, true},
        {"FontSize=\"auto\"", -5, 0, true},
        {"FontSize=\"\"", 55, 0, true},
        {"", 55, 0, true},
        {"DataElementEnum=\"Caption\"", 24, 2, false},
        {"DataElementEnum=\"Caption\" KeepAspect=\"True\"", 24, 2, false},
        {"DataElementEnum=\"Caption\" FontSize=\"40\"", 35, 2, false},
        {"DataElementEnum=\"Date\"", 0, 1, true},
        {"DataElementEnum=\"Uri\"", 0, 3, true},
        {"DataElementEnum=\"UserName\"", 55, 0, true},
        {"DataElementEnum=\"Bogus\"", 55, 0, true},
        {"DataElementEnum=\"\"", 55, 0, true},
        {"FontSize=\"-99999999999999999999\"", std::numeric_limits<qint64>::min(), 0, true},
    };
    for (const Case& c : table) {
        // Every case is a data element 900 wide, so the width check shows that reading never
        // resizes it.
        auto document = readLayerElement("<UserDataElement Width=\"900\" " + c.attributes + "/>");
        ASSERT_TRUE(document);
        const TETemplateLayer* layer = document->layers().at(0);
        EXPECT_EQ(layer->fontSizeIndex(), c.fontSizeIndex) << c.attributes.constData();
        EXPECT_EQ(layer->imageDataType(), c.imageDataType) << c.attributes.constData();
        EXPECT_EQ(layer->keepAspectRatio(), c.keepAspect) << c.attributes.constData();
        EXPECT_EQ(layer->width(), 900) << "the width is left alone while reading";
    }
}

TEST_F(TemplateFileTest, ColourAttributeRules) {
    struct Case {
        QByteArray element;
        QColor fill, stroke, text;
    };
    const QColor black = Qt::black;
    const QColor white = Qt::white;
    const QColor unset;
    // Rectangle and Ellipse read fill from BackgroundColor and stroke from Color, each black when
    // missing. If the element carries FontColor or ShadowColor, the table expects a white fill and
    // a black stroke instead. A photo reads only StrokeColor, an image reads no stroke, and an
    // unparseable FontColor is black.
    const std::vector<Case> table = {
        {"<Rectangle BackgroundColor=\"#112233\" Color=\"#445566\"/>", QColor(0x11, 0x22, 0x33),
         QColor(0x44, 0x55, 0x66), unset},
        {"<Ellipse/>", black, black, unset},
        {"<Rectangle FontColor=\"#ff0000\" BackgroundColor=\"#112233\"/>", white, black,
         QColor(255, 0, 0)},
        {"<Ellipse ShadowColor=\"#ff0000\" Color=\"#112233\"/>", white, black, unset},
        {"<Photo/>", unset, black, unset},
        {"<Photo StrokeColor=\"#0000ff\"/>", unset, QColor(0, 0, 255), unset},
        {"<Image StrokeColor=\"#0000ff\"/>", unset, unset, unset},
        {"<Image FontColor=\"none\"/>", unset, unset, black},
    };
    for (const Case& c : table) {
        auto document = readLayerElement(c.element);
        ASSERT_TRUE(document);
        const TETemplateLayer* layer = document->layers().at(0);
        EXPECT_EQ(layer->fillColor(), c.fill) << c.element.constData();
        EXPECT_EQ(layer->strokeColor(), c.stroke) << c.element.constData();
        EXPECT_EQ(layer->textColor(), c.text) << c.element.constData();
    }
}

TEST_F(TemplateFileTest, OtherAttributeRules) {
    // Size and position attributes go through the integer parser, so " 12" gives 12, "-4x" gives
    // -4, "abc" gives 0 and a huge width saturates.
    auto document = readLayerElement(
        "<Photo KeepAspect=\"False\" PhotoNumber=\"3\" Thickness=\"2.5\" Rotation=\"-20\" "
        "Top=\" 12\" Left=\"-4x\" Width=\"99999999999999999999\" Height=\"abc\" "
        "Overlay=\"Square\"/>"
        "<ProfilePhoto Overlay=\"Square\"/><ProfilePhoto Overlay=\"square\"/>"
        "<Text/><Text Text=\"\" FontName=\"Serif\" IsBold=\"yes\" IsItalic=\"0\"/>"
        "<Ellipse Thickness=\"NaN\"/><Ellipse Thickness=\"1e999\"/>");
    ASSERT_TRUE(document);
    const QList<TETemplateLayer*>& layers = document->layers();
    ASSERT_EQ(layers.size(), 7);
    EXPECT_TRUE(layers[0]->keepAspectRatio()) << "a photo slot always keeps its aspect";
    EXPECT_EQ(layers[0]->photoNumber(), 3);
    EXPECT_EQ(layers[0]->strokeThickness(), 2.5);
    EXPECT_EQ(layers[0]->rotation(), -20);
    EXPECT_EQ(layers[0]->top(), 12);
    EXPECT_EQ(layers[0]->left(), -4);
    EXPECT_EQ(layers[0]->width(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(layers[0]->height(), 0);
    // Only a profile photo reads Overlay, and the exact text Square gives 1. The lowercase square
    // in layers[2] reads as 0.
    EXPECT_EQ(layers[0]->profilePhotoOverlayType(), 0) << "only profile photos read Overlay";
    EXPECT_EQ(layers[0]->textFont(), "Helvetica") << "a missing font is Helvetica for every type";
    EXPECT_EQ(layers[1]->profilePhotoOverlayType(), 1);
    EXPECT_EQ(layers[2]->profilePhotoOverlayType(), 0);
    EXPECT_TRUE(layers[3]->text().isNull()) << "a missing Text unsets the text";
    EXPECT_EQ(layers[3]->name(), QString()) << "a missing Name leaves the name unset";
    // An empty Text attribute gives an empty but non-null text, unlike the missing attribute in
    // layers[3].
    EXPECT_TRUE(layers[4]->text().isEmpty());
    EXPECT_FALSE(layers[4]->text().isNull());
    EXPECT_EQ(layers[4]->textFont(), "Serif");
    EXPECT_TRUE(layers[4]->bold());
    EXPECT_FALSE(layers[4]->italic());
    // NaN and an overflowing thickness both read as 0, following the decimal parser.
    EXPECT_EQ(layers[5]->strokeThickness(), 0.0);
    EXPECT_EQ(layers[6]->strokeThickness(), 0.0);

    // Absurd sizes read without harm and are written back saturated.
    const TemplateXMLElement element = layers[0]->getXMLElement();
    EXPECT_EQ(element.attribute("Width"), "2147483647");
}

TEST_F(TemplateFileTest, ImagePathNeverLeavesTheTemplateFolder) {
    QImage picture(3, 3, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(dir.filePath("outside.png")));
    // The fixture's first template folder is "T1".
    ASSERT_TRUE(QDir().mkpath(dir.filePath("T1")));
    ASSERT_TRUE(picture.save(dir.filePath("T1/inside.png")));

    LogCapture log;
    // Each ImagePath is cut down to its last path component, with backslashes treated as
    // separators too. That component is looked up in the template folder. A path whose last
    // component is .., or an empty path, leaves the image path null.
    auto document = readLayerElement(
        "<Image ImagePath=\"../outside.png\"/><Image ImagePath=\"/etc/../inside.png\"/>"
        "<Image ImagePath=\"..\"/><Image ImagePath=\"sub\\..\\inside.png\"/>"
        "<Image ImagePath=\"\"/>");
    ASSERT_TRUE(document);
    const QString folder = dir.filePath("T1");
    const QList<TETemplateLayer*>& layers = document->layers();
    // The path is kept even though no such file exists in the folder, so no picture is loaded for
    // it.
    EXPECT_EQ(layers[0]->imagePath(), folder + "/outside.png");
    EXPECT_TRUE(layers[0]->cachedImage().isNull()) << "the file outside was not loaded";
    EXPECT_EQ(layers[1]->imagePath(), folder + "/inside.png");
    EXPECT_EQ(layers[1]->cachedImage().size(), QSize(3, 3));
    EXPECT_TRUE(layers[2]->imagePath().isNull());
    EXPECT_EQ(layers[3]->imagePath(), folder + "/inside.png");
    EXPECT_TRUE(layers[4]->imagePath().isNull());
}

TEST_F(TemplateFileTest, SystemTemplateFollowsTheShippedFolder) {
    QDir().mkpath(dir.filePath("shipped/Classic"));
    // A loaded template counts as a system template when a folder of the same name exists in the
    // shipped templates folder. The setting is cleared before the assertions, so a failure does
    // not leak it into later tests.
    TETemplateLibrary::setShippedTemplatesFolderPath(dir.filePath("shipped"));
    auto classic = TemplateFile::loadDocumentAtPath(
        writeTemplateFile(dir.filePath("user"), "Classic", "<Template/>"));
    auto mine = TemplateFile::loadDocumentAtPath(
        writeTemplateFile(dir.filePath("user"), "Mine", "<Template/>"));
    TETemplateLibrary::setShippedTemplatesFolderPath(std::nullopt);
    ASSERT_TRUE(classic && mine);
    EXPECT_TRUE(classic->isSystemTemplate());
    EXPECT_FALSE(mine->isSystemTemplate());
}

TEST_F(TemplateFileTest, TextThatXmlCannotCarryIsDroppedNotBroken) {
    TETemplateDocument document(QRectF(0, 0, 10, 10));
    document.setTemplateName(QStringLiteral("Odd"));
    TETemplateLayer* text = addLayer(document, "Text", 1, QRect(0, 0, 5, 5));
    // U+0001 and U+FFFE cannot appear in XML text and are dropped when writing. The emoji outside
    // the Basic Multilingual Plane reads back intact.
    text->setText(QString::fromUtf16(u"a\u0001b\uFFFEc\U0001F600"));
    ASSERT_TRUE(TemplateFile::saveInTemplatesFolder(document, dir.path()));
    auto read = TemplateFile::loadDocumentAtPath(dir.filePath("Odd/template.xml"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->layers().at(0)->text(), QString::fromUtf16(u"abc\U0001F600"));
}
