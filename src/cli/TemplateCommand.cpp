/*
 * Reads the template file in a folder and either prints it as indented JSON or saves it into
 * another parent folder. readTemplate is the shared loader. documentObject and layerObject turn
 * the document and each of its layers into JSON, with helper functions mapping invalid colours,
 * null strings and null images to JSON null.
 */
#include "cli/TemplateCommand.h"

#include "cli/CliText.h"
#include "templates/TEColor.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLayer.h"
#include "templates/TETemplateLibrary.h"
#include "templates/TemplateFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <memory>

namespace {

const char* const kUsage =
    "usage: quillary-cli template dump FOLDER | template resave FOLDER OUT_PARENT";

// An invalid colour becomes null rather than a hexadecimal string.
QJsonValue colorValue(const QColor& color) {
    if (!color.isValid()) {
        return QJsonValue::Null;
    }
    return TEColor::hexadecimalValueOfAnNSColor(color);
}

// A null string becomes JSON null, while an empty string stays "", so the dump keeps the two
// apart.
QJsonValue stringValue(const QString& text) {
    if (text.isNull()) {
        return QJsonValue::Null;
    }
    return text;
}

// Only an image's size is dumped, never its pixels.
QJsonValue imageValue(const QImage& image) {
    if (image.isNull()) {
        return QJsonValue::Null;
    }
    return QJsonObject{{QStringLiteral("width"), image.width()},
                       {QStringLiteral("height"), image.height()}};
}

QJsonObject layerObject(const TETemplateLayer& layer) {
    QJsonObject attributes;
    // The attributes are copied entry by entry into a JSON object under their own keys.
    for (auto it = layer.attributes().cbegin(); it != layer.attributes().cend(); ++it) {
        attributes.insert(it.key(), it.value());
    }
    return QJsonObject{
        {QStringLiteral("type"), stringValue(layer.type())},
        {QStringLiteral("name"), stringValue(layer.name())},
        {QStringLiteral("top"), layer.top()},
        {QStringLiteral("left"), layer.left()},
        {QStringLiteral("width"), layer.width()},
        {QStringLiteral("height"), layer.height()},
        {QStringLiteral("order"), layer.order()},
        {QStringLiteral("rotation"), layer.rotation()},
        {QStringLiteral("backgroundColor"), colorValue(layer.backgroundColor())},
        {QStringLiteral("directory"), stringValue(layer.directory())},
        {QStringLiteral("attributes"), attributes},
        {QStringLiteral("aspectRatio"), static_cast<double>(layer.aspectRatio())},
        {QStringLiteral("imagePath"), stringValue(layer.imagePath())},
        {QStringLiteral("photoImage"), imageValue(layer.photoImage())},
        {QStringLiteral("photoNumber"), layer.photoNumber()},
        {QStringLiteral("profilePhotoOverlayType"), layer.profilePhotoOverlayType()},
        {QStringLiteral("imageDataType"), layer.imageDataType()},
        {QStringLiteral("text"), stringValue(layer.text())},
        {QStringLiteral("distance"), layer.distance()},
        {QStringLiteral("spread"), layer.spread()},
        {QStringLiteral("angle"), layer.angle()},
        {QStringLiteral("keepAspectRatio"), layer.keepAspectRatio()},
        {QStringLiteral("bold"), layer.bold()},
        {QStringLiteral("italic"), layer.italic()},
        {QStringLiteral("shadowColor"), colorValue(layer.shadowColor())},
        {QStringLiteral("textColor"), colorValue(layer.textColor())},
        {QStringLiteral("textFont"), stringValue(layer.textFont())},
        {QStringLiteral("fontSizeIndex"), layer.fontSizeIndex()},
        {QStringLiteral("isEditingText"), layer.isEditingText()},
        {QStringLiteral("fillColor"), colorValue(layer.fillColor())},
        {QStringLiteral("strokeColor"), colorValue(layer.strokeColor())},
        {QStringLiteral("strokeThickness"), layer.strokeThickness()},
        {QStringLiteral("cachedImage"), imageValue(layer.cachedImage())},
        {QStringLiteral("isTemplateVisible"), layer.isTemplateVisible()},
        {QStringLiteral("hidden"), layer.isHidden()},
    };
}

QJsonObject documentObject(const TETemplateDocument& document) {
    QJsonArray layers;
    for (const TETemplateLayer* layer : document.layers()) {
        layers.append(layerObject(*layer));
    }
    // Records each layer in stacking order as its index in layers(). For example, if layers are
    // [A,B,C] and stacking is [C,A,B], the output is [2,0,1]. A stacked layer missing from
    // layers() shows as -1 from indexOf.
    QJsonArray stacking;
    for (const TETemplateLayer* layer : document.stackingOrder()) {
        stacking.append(static_cast<qint64>(document.layers().indexOf(layer)));
    }
    return QJsonObject{
        {QStringLiteral("templateName"), stringValue(document.templateName())},
        {QStringLiteral("width"), document.width()},
        {QStringLiteral("height"), document.height()},
        {QStringLiteral("orientation"), stringValue(document.orientation())},
        {QStringLiteral("backgroundColor"), colorValue(document.backgroundColor())},
        {QStringLiteral("isSystemTemplate"), document.isSystemTemplate()},
        {QStringLiteral("layers"), layers},
        {QStringLiteral("stacking"), stacking},
    };
}

// The template in FOLDER, or nothing after writing the one-line reason to `err`.
std::unique_ptr<TETemplateDocument> readTemplate(const QString& folder, QTextStream& err) {
    // Absolute, so that "." names the folder it stands for.
    const QString documentPath = QDir::cleanPath(
        QDir(folder).absoluteFilePath(QString::fromLatin1(TemplateFile::kTemplateFileName)));
    // A null result means there is no valid template at that path. readTemplate passes it on after
    // writing its message.
    auto document = TETemplateLibrary::loadDocumentAtPath(documentPath);
    if (!document) {
        err << "quillary-cli template: no valid template in " << oneLine(folder) << Qt::endl;
    }
    return document;
}

int dump(const QString& folder, QTextStream& out, QTextStream& err) {
    const auto document = readTemplate(folder, err);
    if (!document) {
        return 1;
    }
    out << QJsonDocument(documentObject(*document)).toJson(QJsonDocument::Indented);
    // The flush is needed because nothing else flushes here: this output is not followed by
    // Qt::endl.
    out.flush();
    return 0;
}

int resave(const QString& folder, const QString& outParent, QTextStream& out, QTextStream& err) {
    const auto document = readTemplate(folder, err);
    if (!document) {
        return 1;
    }
    if (!TemplateFile::saveInTemplatesFolder(*document, outParent)) {
        err << "quillary-cli template: can't save template " << oneLine(document->templateName())
            << " in " << oneLine(outParent) << Qt::endl;
        return 1;
    }
    // Prints the output parent joined with the template's name.
    out << QDir(outParent).filePath(document->templateName()) << Qt::endl;
    return 0;
}

} // namespace

// value(0) is empty when args is empty, so that case gets the usage message.
int runTemplateCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    const QString subcommand = args.value(0);
    if (subcommand == QLatin1String("dump") && args.size() == 2) {
        return dump(args.at(1), out, err);
    }
    if (subcommand == QLatin1String("resave") && args.size() == 3) {
        return resave(args.at(1), args.at(2), out, err);
    }
    err << "quillary-cli: " << kUsage << Qt::endl;
    return 2;
}
