#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TETemplateDocument;
class TETemplateLayer;

// An XML element of a template file: its name, its attributes in document order and its element
// children. Text, comments and processing instructions are not kept.
struct TemplateXMLElement {
    QString name;
    QList<std::pair<QString, QString>> attributes;
    std::vector<TemplateXMLElement> children;

    bool hasAttribute(const QString& attributeName) const;
    // The value, or a null string when the attribute is missing.
    QString attribute(const QString& attributeName) const;
};

// A template folder on disk: template.xml (the page and its layers), preview.png (the rendered
// page) and the pictures of its "Image" layers.
class TemplateFile {
public:
    static constexpr const char* kTemplateFileName = "template.xml";
    static constexpr const char* kPreviewFileName = "preview.png";

    // The root element of the template.xml at `path`, or nothing: for an empty path, a file that
    // is missing, unreadable or not well-formed XML (logged), or a root not named "Template".
    static std::optional<TemplateXMLElement> validatedTemplateXMLElementAtPath(const QString& path);
    // The element's attributes, name to value.
    static QMap<QString, QString> attributesForXMLElement(const TemplateXMLElement& element);
    // The template read from the template.xml at `path`, named after the folder holding it, or
    // nothing when the file is not a valid template. The document has no undo manager and
    // nothing is selected.
    static std::unique_ptr<TETemplateDocument> loadDocumentAtPath(const QString& path);

    // The layer's element.
    static TemplateXMLElement getXMLElement(const TETemplateLayer& layer);
    // The root element "Template" with its "Elements" child.
    static TemplateXMLElement documentElement(const TETemplateDocument& document);
    // The XML document of a root element: UTF-8, declared version 1.0, indented.
    static QByteArray serialize(const TemplateXMLElement& root);

    // Renders the page at one pixel per template pixel for preview.png. Drawing lives above the
    // model, so a program installs its renderer once at start
    // (DocumentRenderer::installAsPreviewRenderer()). Callable from any thread.
    using PreviewRenderer = std::function<QImage(const TETemplateDocument&)>;
    static void setPreviewRenderer(PreviewRenderer renderer);
    // The installed renderer's page, or a null image (after an error line) without one.
    static QImage renderPreview(const TETemplateDocument& document);

    // The data directory joined with "templates".
    static QString templatesFolderPath();
    // Writes the document's template folder, `templateName` in templatesFolderPath().
    static bool save(TETemplateDocument& document);
    // Writes the document's template folder, `templateName` in `templatesFolder`: the "Image"
    // layers' pictures, preview.png (clearing the selection first; renderPreview()) and
    // template.xml, each
    // replaced atomically. Posts "ReloadTemplateListNotification" when the folder was created.
    // False when template.xml could not be written, or when the template name is not a plain
    // folder name (nothing is written then).
    static bool saveInTemplatesFolder(TETemplateDocument& document, const QString& templatesFolder);

    // How attribute values read. Integers: the decimal integer at the start (leading blanks and a
    // sign allowed; none gives 0; out of range saturates). Booleans: true when, after leading
    // blanks, a sign and zeros, the next character is T, t, Y, y or 1-9. Decimals: the decimal
    // number at the start, exponent allowed; none, or not finite, gives 0.
    static qint64 integerValue(const QString& text);
    static bool boolValue(const QString& text);
    static double doubleValue(const QString& text);
};
