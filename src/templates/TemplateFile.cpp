/*
 * Reads and writes a template folder. Loading parses template.xml into a TemplateXMLElement tree
 * with a size- and depth-capped stream reader, checks that the root is "Template", then builds a
 * TETemplateDocument from the root's attributes and one layer per child of the root's last child.
 * Each attribute goes through the lenient integerValue, boolValue and doubleValue readers. Saving
 * reverses this: documentElement and getXMLElement build a tree, serialize writes it, and
 * saveInTemplatesFolder writes the pictures, preview.png and template.xml. The only shared state
 * is the preview renderer, which a mutex guards so it can be installed and used from different
 * threads.
 */
#include "templates/TemplateFile.h"

#include "imaging/ImageAdditions.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "templates/TEColor.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLayer.h"
#include "templates/TETemplateLibrary.h"
#include "templates/TEUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// Posted by saveInTemplatesFolder only when it created the template folder, with the saved
// document passed along.
const QString kReloadTemplateListNotification = QStringLiteral("ReloadTemplateListNotification");
const QString kCantSaveImage = QStringLiteral("can't save image..");
const QString kCantSaveXml = QStringLiteral("sorry cant' save xml...");
const QString kNoPreviewRenderer =
    QStringLiteral("TemplateFile - no preview renderer installed, the page is not drawn");
// %1 receives the name of the folder holding the file, not its full path.
const QString kInvalidXml =
    QStringLiteral("TETemplateLibrary - template folder (%1) has invalid xml...");

// Far beyond any real template; a larger file or a deeper tree is not read.
constexpr qint64 kMaxTemplateFileSize = 32 * 1024 * 1024;
// Counts open elements: the root is depth 1, so a start tag met while 64 elements are open makes
// parse fail.
constexpr int kMaxElementDepth = 64;

// The position in this list is a layer's image data type, 0 for UserName to 3 for Uri; readLayer
// (indexOf) and dataElementValue both rely on this order.
const QStringList& dataElementNames() {
    static const QStringList names{QStringLiteral("UserName"), QStringLiteral("Date"),
                                   QStringLiteral("Caption"), QStringLiteral("Uri")};
    return names;
}

// Only the six ASCII whitespace characters count; other Unicode spaces end the skip.
bool isAsciiSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f';
}

// Index of the first non-blank character; it equals text.size() for empty or all-blank text.
qsizetype skipBlanks(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && isAsciiSpace(text.at(i))) {
        ++i;
    }
    return i;
}

// ASCII digits only, because the numeric readers turn a digit into its value by subtracting '0'.
bool isDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Callers pass a non-negative amount (5 here); the result clamps at the qint64 minimum instead of
// wrapping, e.g. min + 3 minus 5 gives min.
qint64 saturatingSubtract(qint64 value, qint64 amount) {
    if (value < std::numeric_limits<qint64>::min() + amount) {
        return std::numeric_limits<qint64>::min();
    }
    return value - amount;
}

// Callers pass a non-negative amount; e.g. max - 2 plus 5 gives max instead of wrapping.
qint64 saturatingAdd(qint64 value, qint64 amount) {
    if (value > std::numeric_limits<qint64>::max() - amount) {
        return std::numeric_limits<qint64>::max();
    }
    return value + amount;
}

// Layer geometry is written as 32-bit text: 3000000000 is written as 2147483647.
QString int32String(qint64 value) {
    return QString::number(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(),
                                              std::numeric_limits<qint32>::max()));
}

// The thickness truncated toward zero; NaN gives 0, out of range saturates.
QString thicknessString(double thickness) {
    if (std::isnan(thickness)) {
        return QStringLiteral("0");
    }
    // 9.2e18 lies just below 2^63 (about 9.223e18), so the cast below only sees values that fit a
    // qint64.
    if (thickness >= 9.2e18) {
        return QString::number(std::numeric_limits<qint64>::max());
    }
    if (thickness <= -9.2e18) {
        return QString::number(std::numeric_limits<qint64>::min());
    }
    return QString::number(static_cast<qint64>(thickness));
}

// Capitalised words that boolValue reads back correctly: 'T' gives true, 'F' gives false.
QString boolString(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// The last component of a path, "/" and "\" both separating; nothing for "." and "..".
QString lastPathComponent(const QString& path) {
    // Skipping empty parts ignores trailing and doubled separators: "a\\b/" gives "b", and "/"
    // alone gives nothing.
    const QStringList parts =
        path.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        return QString();
    }
    const QString& last = parts.last();
    if (last == QLatin1String(".") || last == QLatin1String("..")) {
        return QString();
    }
    return last;
}

// Characters XML 1.0 cannot carry are dropped from written values.
QString xmlSafe(const QString& value) {
    QString safe;
    safe.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        const char16_t u = c.unicode();
        // A well-formed surrogate pair is a valid character above U+FFFF and is kept whole; a lone
        // surrogate falls through to the next test and is dropped.
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
            safe.append(c);
            safe.append(value.at(++i));
            continue;
        }
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) {
            continue;
        }
        // Of the C0 control characters, XML 1.0 allows only tab, newline and carriage return.
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') {
            continue;
        }
        safe.append(c);
    }
    return safe;
}

void writeElement(QXmlStreamWriter& writer, const TemplateXMLElement& element) {
    // A childless element is written self-closed. Attributes must follow the start tag before any
    // child is written, which is why they come next.
    if (element.children.empty()) {
        writer.writeEmptyElement(element.name);
    } else {
        writer.writeStartElement(element.name);
    }
    for (const auto& [name, value] : element.attributes) {
        writer.writeAttribute(name, xmlSafe(value));
    }
    for (const TemplateXMLElement& child : element.children) {
        writeElement(writer, child);
    }
    // Closes only what writeStartElement opened; an empty element needs no end tag.
    if (!element.children.empty()) {
        writer.writeEndElement();
    }
}

// Builds the tree with an explicit stack of pointers instead of recursion. A pointer to a new
// child is taken only after push_back, and a parent's vector gets no new child until the open
// child is closed, so every pointer on the stack stays valid.
std::optional<TemplateXMLElement> parse(const QByteArray& data) {
    QXmlStreamReader reader(data);
    // Names are kept as written, prefixes included, because names are taken from qualifiedName.
    reader.setNamespaceProcessing(false);
    std::optional<TemplateXMLElement> root;
    std::vector<TemplateXMLElement*> open;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // A file nested too deeply is refused outright rather than read partly.
            if (open.size() >= static_cast<size_t>(kMaxElementDepth)) {
                return std::nullopt;
            }
            TemplateXMLElement element;
            element.name = reader.qualifiedName().toString();
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute& attribute : attributes) {
                QString value = attribute.value().toString();
                // Makes an attribute written as x="" read as an empty string, not a null one;
                // TemplateXMLElement::attribute keeps null for a missing attribute.
                if (value.isNull()) {
                    value = QLatin1String("");
                }
                element.attributes.append({attribute.qualifiedName().toString(), value});
            }
            if (open.empty()) {
                root = std::move(element);
                open.push_back(&*root);
            } else {
                open.back()->children.push_back(std::move(element));
                open.push_back(&open.back()->children.back());
            }
        } else if (token == QXmlStreamReader::EndElement && !open.empty()) {
            // The emptiness check above keeps a stray end tag from popping an empty stack.
            open.pop_back();
        }
    }
    // Any reader error rejects the whole file, even after the root was built.
    if (reader.hasError() || !root) {
        return std::nullopt;
    }
    return root;
}

// The Name written for a layer is derived, not the layer's stored name: "Photo 2" for photo number
// 2, the text itself for Text, the picture's file name without its last suffix for Image
// ("logo.v2.png" gives "logo.v2"), and the type name otherwise.
QString nameAttributeValue(const TETemplateLayer& layer) {
    const QString& type = layer.type();
    if (type == TELayerType::Photo) {
        return QStringLiteral("Photo %1").arg(layer.photoNumber());
    }
    if (type == TELayerType::Text) {
        return layer.text();
    }
    if (type == TELayerType::Image) {
        return QFileInfo(QFileInfo(layer.imagePath()).fileName()).completeBaseName();
    }
    return type;
}

// Inverse of the FontSize reading in readLayer: index 0 is "Auto" and index n is n + 5 points, so
// index 7 writes "12".
QString fontSizeValue(qint64 fontSizeIndex) {
    if (fontSizeIndex == 0) {
        return QStringLiteral("Auto");
    }
    return QString::number(saturatingAdd(fontSizeIndex, 5));
}

// An index outside 0 to 3 writes an empty value, which readLayer then leaves unapplied.
QString dataElementValue(qint64 imageDataType) {
    if (imageDataType >= 0 && imageDataType < dataElementNames().size()) {
        return dataElementNames().at(static_cast<qsizetype>(imageDataType));
    }
    return QLatin1String("");
}

// QSaveFile writes to a temporary file and commit() moves it over path, so a failed or cancelled
// write leaves the old file as it was.
bool writeAtomically(const QString& path, const std::function<bool(QIODevice&)>& write) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (!write(file)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Turns one child of the Elements element into a layer whose type is the element name. Most
// attributes are applied only when present, so a missing one keeps the layer's own value. Text and
// FontName are always set (empty text, "Helvetica"). After parsing, the layer is handed to the
// document.
void readLayer(const TemplateXMLElement& element, const QString& folder,
               TETemplateDocument& document) {
    const QMap<QString, QString> a = TemplateFile::attributesForXMLElement(element);
    // QMap::value gives an empty string for a missing key, so value, integer and color on a
    // missing key see empty text; integer then gives 0.
    auto has = [&a](const char* key) { return a.contains(QString::fromLatin1(key)); };
    auto value = [&a](const char* key) { return a.value(QString::fromLatin1(key)); };
    auto integer = [&value](const char* key) { return TemplateFile::integerValue(value(key)); };
    auto boolean = [&value](const char* key) { return TemplateFile::boolValue(value(key)); };
    auto color = [&value](const char* key) { return TEColor::getColorFromHexString(value(key)); };

    auto layer = std::make_unique<TETemplateLayer>(element.name);
    const QString& type = layer->type();

    if (has("Top")) {
        layer->setTop(integer("Top"));
    }
    if (has("Left")) {
        layer->setLeft(integer("Left"));
    }
    if (has("Width")) {
        layer->setWidth(integer("Width"));
    }
    if (has("Height")) {
        layer->setHeight(integer("Height"));
    }
    if (has("Name")) {
        layer->setName(value("Name"));
    }
    if (has("PhotoNumber")) {
        layer->setPhotoNumber(integer("PhotoNumber"));
    }
    layer->setText(value("Text"));
    layer->setTextFont(has("FontName") ? value("FontName") : QStringLiteral("Helvetica"));
    if (has("Rotation")) {
        layer->setRotation(integer("Rotation"));
    }
    if (has("ShadowDepth")) {
        layer->setDistance(integer("ShadowDepth"));
    }
    if (has("ShadowRadius")) {
        layer->setSpread(integer("ShadowRadius"));
    }
    if (has("ShadowDirection")) {
        layer->setAngle(integer("ShadowDirection"));
    }
    if (has("Thickness")) {
        layer->setStrokeThickness(TemplateFile::doubleValue(value("Thickness")));
    }
    if (has("KeepAspect")) {
        layer->setKeepAspectRatio(boolean("KeepAspect"));
    }
    if (has("IsBold")) {
        layer->setBold(boolean("IsBold"));
    }
    if (has("IsItalic")) {
        layer->setItalic(boolean("IsItalic"));
    }

    if (has("FontColor")) {
        layer->setTextColor(color("FontColor"));
    }
    if (has("ShadowColor")) {
        layer->setShadowColor(color("ShadowColor"));
    }
    // Fill and stroke are read only for rectangles and ellipses without FontColor or ShadowColor,
    // and they are read even when BackgroundColor or Color is absent.
    if (!has("FontColor") && !has("ShadowColor") &&
        (type == TELayerType::Rectangle || type == TELayerType::Ellipse)) {
        layer->setFillColor(color("BackgroundColor"));
        layer->setStrokeColor(color("Color"));
    }
    if (type == TELayerType::Photo) {
        layer->setStrokeColor(color("StrokeColor"));
        // A photo always keeps its aspect ratio, overriding any KeepAspect read above.
        layer->setKeepAspectRatio(true);
    }
    if (type == TELayerType::ProfilePhoto) {
        // Any Overlay other than exactly "Square", including a missing one, gives 0, which
        // getXMLElement writes as "Circle".
        layer->setProfilePhotoOverlayType(value("Overlay") == QLatin1String("Square") ? 1 : 0);
    }

    const QString imagePath = value("ImagePath");
    if (!imagePath.isEmpty()) {
        // Pictures live in the template folder: only the file name of the value is used.
        const QString fileName = lastPathComponent(imagePath);
        // lastPathComponent gives nothing for ".", ".." or a value made only of separators.
        if (fileName.isEmpty()) {
            Log::warning(QStringLiteral("TETemplateLibrary - ignoring image path (%1) of a layer")
                             .arg(imagePath));
        } else {
            layer->setImagePath(QDir(folder).filePath(fileName));
        }
    }

    const QString dataElement = value("DataElementEnum");
    if (!dataElement.isEmpty()) {
        // An unknown name gives indexOf -1, which max turns into 0 (UserName).
        layer->setImageDataType(std::max<qsizetype>(dataElementNames().indexOf(dataElement), 0));
    }
    const QString fontSize = value("FontSize");
    if (!fontSize.isEmpty()) {
        // "12" gives index 7, and "3" gives -2, which is not clamped here.
        layer->setFontSizeIndex(fontSize == QLatin1String("Auto")
                                    ? 0
                                    : saturatingSubtract(TemplateFile::integerValue(fontSize), 5));
    }

    // The document now owns the layer, and added is only a borrowed pointer. ZIndex is applied
    // after adding, so it replaces whatever order the layer had on insertion.
    TETemplateLayer* added = document.addLayer(std::move(layer));
    if (has("ZIndex")) {
        added->setOrder(integer("ZIndex"));
    }
}

} // namespace

bool TemplateXMLElement::hasAttribute(const QString& attributeName) const {
    return std::any_of(attributes.begin(), attributes.end(), [&attributeName](const auto& entry) {
        return entry.first == attributeName;
    });
}

// The first match wins. A null result means the attribute is missing, because parse never stores a
// null value.
QString TemplateXMLElement::attribute(const QString& attributeName) const {
    for (const auto& [name, value] : attributes) {
        if (name == attributeName) {
            return value;
        }
    }
    return QString();
}

// "  -42abc" gives -42, "abc" gives 0, and "99999999999999999999" gives the qint64 maximum.
qint64 TemplateFile::integerValue(const QString& text) {
    qsizetype i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Accumulated as a negative number, whose range is the larger one.
    qint64 value = 0;
    bool saturated = false;
    for (; i < text.size() && isDigit(text.at(i)); ++i) {
        const qint64 digit = text.at(i).unicode() - u'0';
        // Keeps value * 10 - digit at or above min; the division truncates toward zero, which
        // keeps the test exact. With value -922337203685477580, digit 8 passes and reaches min
        // exactly, while digit 9 saturates.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10) {
            saturated = true;
            break;
        }
        value = value * 10 - digit;
    }
    if (saturated) {
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
    if (negative) {
        return value;
    }
    // The magnitude 9223372036854775808 has no positive qint64, so "9223372036854775808" gives the
    // maximum.
    return value == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max()
                                                       : -value;
}

// "True", "yes", "-1" and "007" give true; "", "0", "False" and " 00x" give false.
bool TemplateFile::boolValue(const QString& text) {
    qsizetype i = skipBlanks(text);
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        ++i;
    }
    while (i < text.size() && text.at(i) == QLatin1Char('0')) {
        ++i;
    }
    if (i >= text.size()) {
        return false;
    }
    const char16_t c = text.at(i).unicode();
    return c == u'T' || c == u't' || c == u'Y' || c == u'y' || (c >= u'1' && c <= u'9');
}

// Converts only the longest prefix shaped like sign, digits, optional point and digits, optional
// exponent: "12.5px" gives 12.5 and "1e" gives 1, while "." and "-" give 0.
double TemplateFile::doubleValue(const QString& text) {
    const qsizetype start = skipBlanks(text);
    qsizetype i = start;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        ++i;
    }
    qsizetype digits = 0;
    for (; i < text.size() && isDigit(text.at(i)); ++i) {
        ++digits;
    }
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        ++i;
        for (; i < text.size() && isDigit(text.at(i)); ++i) {
            ++digits;
        }
    }
    if (digits == 0) {
        return 0.0;
    }
    qsizetype end = i;
    // An exponent counts only when a digit follows it, so "2e+" stops before the "e".
    if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < text.size() && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-'))) {
            ++j;
        }
        if (j < text.size() && isDigit(text.at(j))) {
            while (j < text.size() && isDigit(text.at(j))) {
                ++j;
            }
            end = j;
        }
    }
    bool ok = false;
    const double value = text.mid(start, end - start).toDouble(&ok);
    // Text that overflows, such as "1e400", gives 0.
    return ok && std::isfinite(value) ? value : 0.0;
}

std::optional<TemplateXMLElement>
TemplateFile::validatedTemplateXMLElementAtPath(const QString& path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const QString folderName = QFileInfo(path).absoluteDir().dirName();
    std::optional<TemplateXMLElement> root;
    QFile file(path);
    // The size is checked before reading, and read() is also capped one byte past the limit, so a
    // file that grows after the check is still bounded.
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxTemplateFileSize) {
        root = parse(file.read(kMaxTemplateFileSize + 1));
    }
    // A missing, unreadable, oversized or malformed file logs the same message with the folder
    // name; a wrong root name returns nothing without a log line.
    if (!root) {
        Log::error(kInvalidXml.arg(folderName));
        return std::nullopt;
    }
    if (root->name != QLatin1String("Template")) {
        return std::nullopt;
    }
    return root;
}

QMap<QString, QString> TemplateFile::attributesForXMLElement(const TemplateXMLElement& element) {
    QMap<QString, QString> attributes;
    for (const auto& [name, value] : element.attributes) {
        attributes.insert(name, value);
    }
    return attributes;
}

std::unique_ptr<TETemplateDocument> TemplateFile::loadDocumentAtPath(const QString& path) {
    const std::optional<TemplateXMLElement> root = validatedTemplateXMLElementAtPath(path);
    if (!root) {
        return nullptr;
    }
    auto document = std::make_unique<TETemplateDocument>(QRectF());
    const QMap<QString, QString> attributes = attributesForXMLElement(*root);
    if (attributes.contains(QStringLiteral("Width"))) {
        document->setWidth(integerValue(attributes.value(QStringLiteral("Width"))));
    }
    if (attributes.contains(QStringLiteral("Height"))) {
        document->setHeight(integerValue(attributes.value(QStringLiteral("Height"))));
    }
    // Computed once both dimensions are set, from the file or as the document already had them.
    document->setOrientation(
        TETemplateDocument::orientationForSize(document->width(), document->height()));
    const QDir folder = QFileInfo(path).absoluteDir();
    document->setTemplateName(folder.dirName());
    document->setBackgroundColor(
        TEColor::getColorFromHexString(attributes.value(QStringLiteral("BackgroundColor"))));
    document->setIsSystemTemplate(TETemplateLibrary::isDefaultAppTemplate(folder.dirName()));
    // Layers come only from the root's last child, whatever its name; earlier children are
    // ignored. That is the Elements child documentElement writes.
    if (!root->children.empty()) {
        for (const TemplateXMLElement& element : root->children.back().children) {
            readLayer(element, folder.path(), *document);
        }
    }
    return document;
}

TemplateXMLElement TemplateFile::getXMLElement(const TETemplateLayer& layer) {
    const QString& type = layer.type();
    TemplateXMLElement element;
    // Attributes follow a fixed order: the common geometry first, then the type's own, Rotation
    // last. Other types get only the common attributes and Rotation.
    element.name = type;
    auto add = [&element](const char* name, const QString& value) {
        element.attributes.append({QString::fromLatin1(name), value});
    };
    auto color = [](const QColor& c) { return TEColor::hexadecimalValueOfAnNSColor(c); };

    add("Name", nameAttributeValue(layer));
    add("Width", int32String(layer.width()));
    add("Height", int32String(layer.height()));
    add("Left", int32String(layer.left()));
    add("Top", int32String(layer.top()));
    add("ZIndex", QString::number(layer.order()));
    add("KeepAspect", boolString(layer.keepAspectRatio()));

    const bool isDataElement = type == TELayerType::UserDataElement;
    if (type == TELayerType::Text || isDataElement) {
        add("FontName", layer.textFont());
        add("FontColor", color(layer.textColor()));
        add("ShadowColor", color(layer.shadowColor()));
        add("ShadowRadius", QString::number(layer.spread()));
        add("ShadowDepth", QString::number(layer.distance()));
        add("ShadowDirection", QString::number(layer.angle()));
        add("IsBold", boolString(layer.bold()));
        add("IsItalic", boolString(layer.italic()));
        add("FontSize", fontSizeValue(layer.fontSizeIndex()));
        if (isDataElement) {
            add("DataElementEnum", dataElementValue(layer.imageDataType()));
        }
        // A data element's Text is always the literal "Text"; what it shows comes from
        // DataElementEnum.
        add("Text", isDataElement ? QStringLiteral("Text") : layer.text());
    } else if (type == TELayerType::Image) {
        // Only the file name is written; readLayer joins it back onto the folder, the place where
        // saveInTemplatesFolder writes the picture.
        add("ImagePath", QFileInfo(layer.imagePath()).fileName());
        add("Thickness", thicknessString(layer.strokeThickness()));
        add("StrokeColor", color(layer.strokeColor()));
    } else if (type == TELayerType::Photo) {
        add("Thickness", thicknessString(layer.strokeThickness()));
        add("StrokeColor", color(layer.strokeColor()));
        add("PhotoNumber", QString::number(layer.photoNumber()));
        add("ImagePath", QLatin1String(""));
    } else if (type == TELayerType::Rectangle || type == TELayerType::Ellipse) {
        add("Thickness", thicknessString(layer.strokeThickness()));
        add("BackgroundColor", color(layer.fillColor()));
        add("Color", color(layer.strokeColor()));
    } else if (type == TELayerType::ProfilePhoto) {
        add("ImagePath", QLatin1String(""));
        // Every non-zero overlay type writes "Square", which reads back as 1.
        add("Overlay", layer.profilePhotoOverlayType() == 0 ? QStringLiteral("Circle")
                                                            : QStringLiteral("Square"));
    }
    add("Rotation", QString::number(layer.rotation()));
    return element;
}

TemplateXMLElement TemplateFile::documentElement(const TETemplateDocument& document) {
    TemplateXMLElement root;
    root.name = QStringLiteral("Template");
    // Name is written, but loadDocumentAtPath names the template after its folder instead.
    root.attributes = {
        {QStringLiteral("Name"), document.templateName()},
        {QStringLiteral("Width"), QString::number(document.width())},
        {QStringLiteral("Height"), QString::number(document.height())},
        {QStringLiteral("BackgroundColor"),
         TEColor::hexadecimalValueOfAnNSColor(document.backgroundColor())},
    };
    TemplateXMLElement elements;
    elements.name = QStringLiteral("Elements");
    // Layers are written in document.layers() order, and Elements is the root's only child.
    for (const TETemplateLayer* layer : document.layers()) {
        elements.children.push_back(getXMLElement(*layer));
    }
    root.children.push_back(std::move(elements));
    return root;
}

QByteArray TemplateFile::serialize(const TemplateXMLElement& root) {
    QByteArray data;
    QXmlStreamWriter writer(&data);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    // QXmlStreamWriter writes to a QByteArray as UTF-8.
    writer.writeStartDocument(QStringLiteral("1.0"));
    writeElement(writer, root);
    writer.writeEndDocument();
    return data;
}

namespace {

// One renderer per process, guarded by its own mutex; the function-local static below is
// initialised once, even when the first calls happen at the same time.
struct PreviewRendererSlot {
    QMutex mutex;
    TemplateFile::PreviewRenderer renderer;
};

PreviewRendererSlot& previewRendererSlot() {
    static PreviewRendererSlot slot;
    return slot;
}

} // namespace

void TemplateFile::setPreviewRenderer(PreviewRenderer renderer) {
    PreviewRendererSlot& slot = previewRendererSlot();
    const QMutexLocker lock(&slot.mutex);
    slot.renderer = std::move(renderer);
}

QImage TemplateFile::renderPreview(const TETemplateDocument& document) {
    PreviewRendererSlot& slot = previewRendererSlot();
    PreviewRenderer renderer;
    {
        const QMutexLocker lock(&slot.mutex);
        // The renderer is copied under the lock and called outside it, so a slow render never
        // blocks setPreviewRenderer, and a renderer replaced meanwhile stays alive until this call
        // returns.
        renderer = slot.renderer;
    }
    if (!renderer) {
        Log::error(kNoPreviewRenderer);
        return QImage();
    }
    return renderer(document);
}

QString TemplateFile::templatesFolderPath() {
    return TEUtils::getSystemTemplatesFolderPath();
}

bool TemplateFile::save(TETemplateDocument& document) {
    return saveInTemplatesFolder(document, templatesFolderPath());
}

bool TemplateFile::saveInTemplatesFolder(TETemplateDocument& document,
                                         const QString& templatesFolder) {
    // Checked first, so a rejected name writes and posts nothing.
    if (!Paths::isSingleFileName(document.templateName())) {
        Log::error(kCantSaveXml);
        return false;
    }
    const QDir folder(QDir(templatesFolder).filePath(document.templateName()));
    bool created = false;
    // created stays false both for a folder that already existed and for a failed mkpath, so the
    // reload notification follows only a folder that was really made.
    if (!folder.exists()) {
        created = QDir().mkpath(folder.path());
    }

    TemplateXMLElement root = documentElement(document);
    // Only Image layers with a cached picture are written, under the file name of their imagePath,
    // which matches the ImagePath value getXMLElement writes. A picture that fails is logged but
    // does not fail the save.
    for (const TETemplateLayer* layer : document.layers()) {
        if (layer->type() != TELayerType::Image || layer->cachedImage().isNull()) {
            continue;
        }
        const QString fileName = QFileInfo(layer->imagePath()).fileName();
        const bool written =
            Paths::isSingleFileName(fileName) &&
            ImageAdditions::saveImageAtURL(layer->cachedImage(), folder.filePath(fileName));
        if (!written) {
            Log::error(kCantSaveImage);
        }
    }

    // The preview is rendered with nothing selected, and the document keeps no selection after
    // saving.
    document.setSelectedLayer(nullptr);
    // The preview's outcome is not checked: a missing renderer or failed write leaves the result
    // of the save unchanged.
    ImageAdditions::saveImageAtURL(renderPreview(document),
                                   folder.filePath(QString::fromLatin1(kPreviewFileName)));

    const QByteArray xml = serialize(root);
    // The save's result rests on template.xml alone.
    const bool saved =
        writeAtomically(folder.filePath(QString::fromLatin1(kTemplateFileName)),
                        [&xml](QIODevice& out) { return out.write(xml) == xml.size(); });
    if (!saved) {
        Log::error(kCantSaveXml);
    }
    if (created) {
        NotificationCenter::defaultCenter().post(kReloadTemplateListNotification, &document);
    }
    return saved;
}
