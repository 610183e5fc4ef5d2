/*
 * Writes minimal template.xml files for tests into templatesFolder/name. One function writes a
 * photo covering the whole canvas, optionally under a UserName text strip; the other writes the
 * full-canvas photo plus a ProfilePhoto in a given frame. Both fill the XML through chained
 * QString::arg substitutions. Each returns the template's folder, or an empty string when
 * writeFile reports failure.
 */
#include "support/TemplateFixtures.h"

#include "support/TestFiles.h"

QString writePhotoTemplate(const QString& templatesFolder, const QString& name, const QSize& size,
                           bool withUserName) {
    // The strip is 20 high across the top at ZIndex 2, above the photo's ZIndex 1. Its %1 is
    // filled with the canvas width before the strip goes into the template.
    const QString userName = QStringLiteral(
        R"(        <UserDataElement Name="UserDataElement" Width="%1" Height="20" Left="0" Top="0" ZIndex="2" KeepAspect="True" FontName="Helvetica" FontColor="#000000" ShadowColor="#000000" ShadowRadius="0" ShadowDepth="0" ShadowDirection="0" IsBold="False" IsItalic="False" FontSize="Auto" DataElementEnum="UserName" Text="Text" Rotation="0"/>
)");
    // %2 and %3 serve both the template and the photo, so the photo covers the canvas; 1200 × 1800
    // gives Width="1200" Height="1800" in both places. %4 places the optional strip before the
    // Photo element.
    const QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<Template Name="%1" Width="%2" Height="%3" BackgroundColor="#ffffff">
    <Elements>
%4        <Photo Name="Photo 1" Width="%2" Height="%3" Left="0" Top="0" ZIndex="1" KeepAspect="True" Thickness="0" StrokeColor="#000000" PhotoNumber="1" ImagePath="" Rotation="0"/>
    </Elements>
</Template>
)")
                            .arg(name)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(withUserName ? userName.arg(size.width()) : QString());
    const QString folder = templatesFolder + "/" + name;
    return writeFile(folder + "/template.xml", xml.toUtf8()) ? folder : QString();
}

QString writePhotoAndProfileTemplate(const QString& templatesFolder, const QString& name,
                                     const QSize& size, const QRect& profileFrame) {
    // %4 to %7 take the frame's width, height, x and y. QRect(100, 200, 300, 300) gives
    // Width="300" Height="300" Left="100" Top="200".
    const QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<Template Name="%1" Width="%2" Height="%3" BackgroundColor="#ffffff">
    <Elements>
        <Photo Name="Photo 1" Width="%2" Height="%3" Left="0" Top="0" ZIndex="1" KeepAspect="True" Thickness="0" StrokeColor="#000000" PhotoNumber="1" ImagePath="" Rotation="0"/>
        <ProfilePhoto Name="ProfilePhoto" Width="%4" Height="%5" Left="%6" Top="%7" ZIndex="2" KeepAspect="True" ImagePath="" Overlay="Square" Rotation="0"/>
    </Elements>
</Template>
)")
                            .arg(name)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(profileFrame.width())
                            .arg(profileFrame.height())
                            .arg(profileFrame.x())
                            .arg(profileFrame.y());
    const QString folder = templatesFolder + "/" + name;
    // Same convention as above: the folder on success, an empty string when the write fails.
    return writeFile(folder + "/template.xml", xml.toUtf8()) ? folder : QString();
}
