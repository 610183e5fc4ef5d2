#pragma once

#include <QString>
#include <QStringList>

class ZipArchiveDelegate;

// Packs a template folder into a zip archive and unpacks such an archive into the templates
// folder. The editor's toolbar and `quillary-cli zip` call these.
namespace TemplateArchive {

// Writes an archive at `archivePath` holding every regular file below `templateFolder` whose name
// does not start with ".", each under its path relative to the folder. False (and a log line)
// when the folder is missing, the archive could not be written or a file could not be added; the
// files that could be added are still written.
bool exportTemplate(const QString& templateFolder, const QString& archivePath);

struct ImportResult {
    // The template's folder: the templates folder joined with the archive's base name.
    QString destination;
    // The archive could be opened for reading.
    bool opened = false;
    // The extraction reached the end of the entry list.
    bool completed = false;
    // Every error reported on the way, including entries that were rejected.
    QStringList errors;

    bool succeeded() const { return opened && completed && errors.isEmpty(); }
};

// Extracts the archive T.zip into `templatesFolder`/T, creating or reusing that folder and
// replacing files of the same name. `delegate`, when given, receives the extraction's messages;
// its unzipDidFinished() is called once whatever happened.
ImportResult importTemplate(const QString& archivePath, const QString& templatesFolder,
                            ZipArchiveDelegate* delegate = nullptr);

} // namespace TemplateArchive
