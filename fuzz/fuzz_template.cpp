// A template folder as an operator might receive it: the bytes become template.xml beside a small
// picture, the folder is read, written back and rendered small. Nothing may be written outside
// the templates folder.
#include "FuzzSupport.h"
#include "composition/DocumentRenderer.h"
#include "imaging/ImageAdditions.h"
#include "templates/TETemplateDocument.h"
#include "templates/TemplateFile.h"

#include <QDir>
#include <QImage>
#include <algorithm>

namespace {

// The template's folder name; a saved document writes itself back there.
const QString kTemplateName = QStringLiteral("Fuzzed");
// A picture an "Image" layer of the seeds refers to.
const QString kPictureName = QStringLiteral("picture.png");
// The longest side of the rendered page, in pixels.
constexpr double kRenderSide = 64;

QByteArray picture;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzSupport::initialize(argc, argv);
    DocumentRenderer::installAsPreviewRenderer();
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    picture = ImageAdditions::encode(image, ImageAdditions::ImageFileType::Png);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::RunFolder run;
    const QString templates = run.file(QStringLiteral("templates"));
    const QString folder = templates + QLatin1Char('/') + kTemplateName;
    FuzzSupport::writeFile(folder + QLatin1Char('/') + kPictureName, picture);
    FuzzSupport::writeFile(folder + QLatin1Char('/') +
                               QLatin1String(TemplateFile::kTemplateFileName),
                           FuzzSupport::bytes(data, size));

    const auto document = TemplateFile::loadDocumentAtPath(
        folder + QLatin1Char('/') + QLatin1String(TemplateFile::kTemplateFileName));
    if (document) {
        if (document->templateName() != kTemplateName) {
            FuzzSupport::fail(QStringLiteral("the template is named %1, not after its folder")
                                  .arg(document->templateName()));
        }
        TemplateFile::saveInTemplatesFolder(*document, templates);
        const qint64 side = std::max(document->width(), document->height());
        if (side > 0) {
            DocumentRenderer::renderDocument(
                *document, std::min(1.0, kRenderSide / static_cast<double>(side)));
        }
    }
    run.expectOnly({QStringLiteral("templates")});
    if (QDir(templates).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) !=
        QStringList{kTemplateName}) {
        FuzzSupport::fail(QStringLiteral("the save wrote beside the template folder"));
    }
    FuzzSupport::RunFolder::expectNoLinksBelow(templates);
    return 0;
}
