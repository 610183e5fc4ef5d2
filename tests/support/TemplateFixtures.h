#pragma once

#include <QRect>
#include <QSize>
#include <QString>

// Writes a template folder `name` below `templatesFolder`: a white page of `size` with one photo
// slot filling it and, with `withUserName`, a user name field along its top. Returns the folder,
// or an empty string when it could not be written.
QString writePhotoTemplate(const QString& templatesFolder, const QString& name, const QSize& size,
                           bool withUserName = false);

// Writes a template folder `name` below `templatesFolder`: a white page of `size` with one photo
// slot filling it and a square profile photo at `profileFrame` above it. Returns the folder, or an
// empty string when it could not be written.
QString writePhotoAndProfileTemplate(const QString& templatesFolder, const QString& name,
                                     const QSize& size, const QRect& profileFrame);
