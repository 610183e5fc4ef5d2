/*
 * Exports a template folder to a zip archive and imports such an archive into the templates
 * folder, both through ZipArchive. Export collects the folder's regular files whose names do not
 * start with "." in sorted order and adds each under its relative path. It carries on past a
 * failed file so the rest are still written. Import takes the template name from the archive's
 * file name and refuses names Paths does not accept as a single file name. It then opens the
 * archive, creates the destination and extracts with overwriting on. A RecordingDelegate between
 * ZipArchive and the caller's delegate copies every error into the ImportResult.
 */
#include "archive/TemplateArchive.h"

#include "archive/ZipArchive.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

const QString kTemplateFolderMissing = QStringLiteral("Template folder not found: %1");
const QString kExportFailed = QStringLiteral("Unable to export the template %1 to %2");
const QString kNotATemplateName =
    QStringLiteral("Unable to import %1: its name is not a template name");
const QString kCannotOpenArchive = QStringLiteral("Unable to open the template archive %1");
const QString kCannotCreateTemplateFolder =
    QStringLiteral("Unable to create the template folder %1");

// Collects the extraction's error texts and passes every call on to the caller's delegate.
class RecordingDelegate : public ZipArchiveDelegate {
public:
    RecordingDelegate(ZipArchiveDelegate* next, QStringList& errors)
        : next_(next), errors_(errors) {}

    void ErrorMessage(const QString& message) override {
        errors_.append(message);
        if (next_) {
            next_->ErrorMessage(message);
        }
    }
    // With no delegate to ask, an existing file is overwritten.
    bool OverWriteOperation(const QString& path) override {
        return next_ ? next_->OverWriteOperation(path) : true;
    }
    void unzipDidFinished(const QString& path) override {
        if (next_) {
            next_->unzipDidFinished(path);
        }
    }

private:
    ZipArchiveDelegate* next_;
    QStringList& errors_;
};

// The regular files below the absolute `folder` (links are neither listed nor followed) whose names
// do not start with ".", relative to the folder and sorted.
QStringList visibleFiles(const QString& folder) {
    const QDir base(folder);
    QStringList paths;
    // Hidden and System are included so Qt's own rules drop nothing; the leading-dot test below
    // then decides. Only each file's own name is tested, not the names of the folders above it.
    QDirIterator it(
        folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo file = it.fileInfo();
        if (file.isFile() && !file.isSymLink() && !file.fileName().startsWith(QLatin1Char('.'))) {
            paths.append(base.relativeFilePath(file.filePath()));
        }
    }
    // Sorted so the archive's entry order is the same on every run for the same files.
    paths.sort();
    return paths;
}

} // namespace

namespace TemplateArchive {

bool exportTemplate(const QString& templateFolder, const QString& archivePath) {
    if (!QFileInfo(templateFolder).isDir()) {
        Log::error(kTemplateFolderMissing.arg(templateFolder));
        return false;
    }
    // Made absolute so that the relative paths from visibleFiles join back onto it whatever the
    // working directory is.
    const QDir base(QFileInfo(templateFolder).absoluteFilePath());
    const QStringList files = visibleFiles(base.path());
    ZipArchive archive;
    if (!archive.CreateZipFile2(archivePath)) {
        Log::error(kExportFailed.arg(templateFolder, archivePath));
        return false;
    }
    bool added = true;
    for (const QString& file : files) {
        // The call comes before &&, so addFileToZip still runs for every file after a failure, and
        // once any file fails `added` stays false.
        added = archive.addFileToZip(base.filePath(file), file) && added;
    }
    // Closed even after failed additions, so the files that were added are still moved to
    // archivePath; the result is false when either step failed.
    const bool closed = archive.CloseZipFile2();
    if (!added || !closed) {
        Log::error(kExportFailed.arg(templateFolder, archivePath));
    }
    return added && closed;
}

ImportResult importTemplate(const QString& archivePath, const QString& templatesFolder,
                            ZipArchiveDelegate* delegate) {
    ImportResult result;
    // completeBaseName drops only the last suffix: "My.Template.zip" gives the template name
    // "My.Template".
    const QString name = QFileInfo(archivePath).completeBaseName();
    result.destination = QDir(templatesFolder).filePath(name);

    // Every early failure goes through here, so the delegate still gets its one unzipDidFinished,
    // which on the normal path comes from UnzipFileTo through the recorder. The result returned
    // has opened and completed false.
    const auto fail = [&](const QString& message) {
        Log::error(message);
        result.errors.append(message);
        if (delegate) {
            delegate->ErrorMessage(message);
            delegate->unzipDidFinished(result.destination);
        }
        return result;
    };
    // Checked before anything is opened or created, so a rejected name never becomes a folder.
    if (!Paths::isSingleFileName(name)) {
        return fail(kNotATemplateName.arg(archivePath));
    }

    ZipArchive archive;
    RecordingDelegate recorder(delegate, result.errors);
    archive.setDelegate(&recorder);
    if (!archive.UnzipOpenFile(archivePath)) {
        return fail(kCannotOpenArchive.arg(archivePath));
    }
    // mkpath also succeeds when the folder already exists, which is how an import reuses a
    // template's folder.
    if (!QDir().mkpath(result.destination)) {
        return fail(kCannotCreateTemplateFolder.arg(result.destination));
    }
    result.opened = true;
    // overwrite is true, so the delegate's OverWriteOperation is never asked during this
    // extraction.
    result.completed = archive.UnzipFileTo(result.destination, true);
    // Closed whatever happened; its result does not enter the ImportResult.
    archive.UnzipCloseFile();
    return result;
}

} // namespace TemplateArchive
