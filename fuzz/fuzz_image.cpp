// A downloaded picture as the print pipeline uses it: the bytes are the file the download left
// (no extension; content decides), placed as the post's photo and as the poster's profile photo
// into a small template, which is then rendered.
#include "FuzzSupport.h"
#include "composition/LayoutEngine.h"
#include "templates/TETemplateDocument.h"
#include "templates/TemplateFile.h"

#include <QDir>

namespace {

// One photo slot with an outline and one round profile photo, as the shipped templates have.
const QByteArray kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<Template Name="Picture" Width="160" Height="120" BackgroundColor="#ffffff">
    <Elements>
        <ProfilePhoto Name="ProfilePhoto" Width="30" Height="30" Left="120" Top="80" ZIndex="2" KeepAspect="True" ImagePath="" Overlay="Circle" Rotation="0"/>
        <Photo Name="Photo 1" Width="100" Height="80" Left="10" Top="10" ZIndex="1" KeepAspect="True" Thickness="3" StrokeColor="#000000" PhotoNumber="1" ImagePath="" Rotation="15"/>
    </Elements>
</Template>
)";

QString templatePath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzSupport::initialize(argc, argv);
    templatePath = QDir::homePath() + QStringLiteral("/Picture/template.xml");
    FuzzSupport::writeFile(templatePath, kTemplate);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::RunFolder run;
    const QString photo = run.file(QStringLiteral("photo"));
    FuzzSupport::writeFile(photo, FuzzSupport::bytes(data, size));

    const auto document = TemplateFile::loadDocumentAtPath(templatePath);
    if (!document) {
        FuzzSupport::fail(QStringLiteral("the picture template can't be read"));
    }
    LayoutEngine::addImagesToDocumentLayers(*document, {photo});
    LayoutEngine::addProfilePhotoToLayers(*document, photo);
    LayoutEngine::getDocumentAsImage(*document);

    run.expectOnly({QStringLiteral("photo")});
    return 0;
}
