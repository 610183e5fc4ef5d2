/*
 * Keeps the user's templates folder stocked from the shipped templates and holds the list of
 * template folders found in it. Construction copies each shipped template whose copy lacks a
 * template.xml, scans the folder synchronously, then listens for rescan requests delivered on the
 * main thread. Each rescan replaces the list under mutex_ and is announced by signals and a
 * notification. File work goes through std::filesystem with error codes, so failures come back as
 * return values and log lines rather than exceptions. The shipped folder can be overridden
 * process-wide through a mutex-guarded static that shippedTemplatesFolderPath() consults on each
 * call.
 */
#include "templates/TETemplateLibrary.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "templates/TETemplateDocument.h"
#include "templates/TEUtils.h"
#include "templates/TemplateFile.h"
#include "utils/SettingsKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

const QString kReloadTemplateList = QStringLiteral("ReloadTemplateListNotification");
const QString kReloadFinishedTemplateList =
    QStringLiteral("ReloadFinishedTemplateListNotification");
const QString kTemplateFileName = QString::fromLatin1(TemplateFile::kTemplateFileName);
const QString kPreviewFileName = QString::fromLatin1(TemplateFile::kPreviewFileName);

namespace fs = std::filesystem;

// Converts through QFile::encodeName so std::filesystem receives the same byte encoding Qt uses
// for file names; arrayOfFoldersInFolder decodes names back with QFile::decodeName.
fs::path toFsPath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

QString describe(const std::error_code& error) {
    return QString::fromLocal8Bit(error.message());
}

// Process-wide state: the mutex guards every read in shippedTemplatesFolderPath() and every write
// in setShippedTemplatesFolderPath().
struct ShippedFolderOverride {
    QMutex mutex;
    std::optional<QString> folder;
};

ShippedFolderOverride& shippedFolderOverride() {
    // A function-local static is constructed exactly once on first call, even when several threads
    // call at once.
    static ShippedFolderOverride override;
    return override;
}

bool entryExists(const QString& path) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as present; a status that
    // cannot be read gives false rather than an error.
    return fs::exists(fs::symlink_status(toFsPath(path), error));
}

// Deletes a file, a link (not what it points to) or a folder with all its content. The error's
// description when nothing existed or something could not be deleted.
std::optional<QString> removeEntry(const QString& path) {
    const fs::path target = toFsPath(path);
    std::error_code error;
    if (!fs::exists(fs::symlink_status(target, error))) {
        // When the status lookup itself failed, its error is reported; otherwise a no-such-file
        // error is made up so the caller always gets a description.
        return describe(error ? error : std::make_error_code(std::errc::no_such_file_or_directory));
    }
    // remove_all handles files, links and whole trees alike, and this overload reports failure
    // through error instead of throwing.
    fs::remove_all(target, error);
    if (error) {
        return describe(error);
    }
    return std::nullopt;
}

// Copies a folder with all its content to `destination`, which must not exist. The copy is made
// beside the destination's parent and moved into place, so the folder appears whole or not at all;
// where that cannot be done (a parent that cannot be written, a templates folder on another file
// system) it is copied in place.
bool copyFolder(const QString& source, const QString& destination) {
    const auto options = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
    const QFileInfo destinationInfo(destination);
    // Example: for destination /data/templates/Classic the staging folder is a new unique folder
    // in /data, and the copy is built at its Classic entry; QTemporaryDir deletes the staging
    // folder when it goes out of scope, taking any partial copy with it.
    QTemporaryDir staging(QFileInfo(destinationInfo.absolutePath()).absolutePath() +
                          QStringLiteral("/.quillary-copy-XXXXXX"));
    std::error_code error;
    if (staging.isValid()) {
        const fs::path staged = toFsPath(staging.filePath(destinationInfo.fileName()));
        fs::copy(toFsPath(source), staged, options, error);
        if (!error) {
            // rename works only within one file system; across file systems it fails and control
            // falls through to the in-place copy.
            fs::rename(staged, toFsPath(destination), error);
            if (!error) {
                return true;
            }
        }
        // Cleared so the return value depends only on the fallback copy's outcome.
        error.clear();
    }
    fs::copy(toFsPath(source), toFsPath(destination), options, error);
    return !error;
}

QString templatePath(const QString& name) {
    return TETemplateLibrary::templatesFolderPath() + QLatin1Char('/') + name;
}

} // namespace

TETemplateLibrary& TETemplateLibrary::sharedLibrary() {
    // Lives for the whole run; never destroyed, so late users at exit still find it.
    static TETemplateLibrary* const library = new TETemplateLibrary;
    return *library;
}

TETemplateLibrary::TETemplateLibrary(QObject* parent) : QObject(parent) {
    // Rescan requests are delivered on the main thread; the library belongs there too, whichever
    // thread created it.
    if (parent == nullptr && QCoreApplication::instance() != nullptr &&
        thread() != QCoreApplication::instance()->thread()) {
        // Qt moves only objects without a parent, which is why the condition requires parent ==
        // nullptr.
        moveToThread(QCoreApplication::instance()->thread());
    }
    // The completion runs synchronously, so the list is already filled before the constructor
    // registers for rescans and returns.
    copyDefaultTemplatesToAppSupportDirWithCompletionBlock([this] { updateTemplateList(); });
    NotificationCenter::defaultCenter().addObserver(
        kReloadTemplateList, nullptr, this, NotificationCenter::Delivery::MainThread,
        [this](const Notification&) { updateTemplateList(); });
}

TETemplateLibrary::~TETemplateLibrary() {
    // Unregistering stops the center from calling the lambda that captured this after destruction.
    NotificationCenter::defaultCenter().removeObserver(this);
}

QList<TETemplateLibrary::TemplateInfo> TETemplateLibrary::templateInfos() const {
    QMutexLocker lock(&mutex_);
    // Returns a copy taken under the lock, so callers on any thread can iterate it while a rescan
    // replaces the list.
    return templateInfos_;
}

void TETemplateLibrary::updateTemplateList() {
    // The disk walk runs before the lock is taken, so readers are not blocked while it runs.
    QList<TemplateInfo> found = scanDirectoryForTemplates(templatesFolderPath());
    // Both signals are emitted outside the lock: QMutex is not recursive, so a directly connected
    // slot calling templateInfos() would otherwise deadlock.
    Q_EMIT templateInfosWillChange();
    {
        QMutexLocker lock(&mutex_);
        templateInfos_ = std::move(found);
    }
    Q_EMIT templateInfosDidChange();
    NotificationCenter::defaultCenter().post(kReloadFinishedTemplateList);
}

void TETemplateLibrary::copyDefaultTemplatesToAppSupportDirWithCompletionBlock(
    const std::function<void()>& completion) {
    const QString source = shippedTemplatesFolderPath();
    const QString destination = templatesFolderPath();
    // The library may be created before the launch sequence makes the data directory's folders;
    // making the templates folder here lists the shipped templates from the very first start.
    if (QFileInfo(source).isDir()) {
        // Created only when a shipped folder exists; copyTemplatesFrom does nothing unless both
        // folders exist.
        QDir().mkpath(destination);
    }
    copyTemplatesFrom(source, destination);
    if (completion) {
        completion();
    }
}

QList<TETemplateLibrary::TemplateInfo>
TETemplateLibrary::scanDirectoryForTemplates(const QString& folder) {
    QList<TemplateInfo> infos;
    if (folder.isEmpty()) {
        return infos;
    }
    // Hidden and system entries are included so templates in hidden folders are found;
    // QDirIterator's order depends on the file system, hence the sort below.
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString documentPath = walk.next();
        // Matches by name only, and each match yields one info, so nested template folders each
        // appear in the list.
        if (walk.fileName() != kTemplateFileName) {
            continue;
        }
        // The info's folder is the one directly containing the template.xml, at whatever depth.
        const QString path = walk.fileInfo().path();
        infos.append(TemplateInfo{
            {QStringLiteral("name"), QFileInfo(path).fileName()},
            {QStringLiteral("path"), path},
            {QStringLiteral("documentPath"), documentPath},
            {QStringLiteral("previewPath"), path + QLatin1Char('/') + kPreviewFileName},
        });
    }
    // A stable order, so "the first template" is the same on every start.
    std::stable_sort(infos.begin(), infos.end(), [](const TemplateInfo& a, const TemplateInfo& b) {
        const int byName =
            QString::compare(a.value(QStringLiteral("name")).toString(),
                             b.value(QStringLiteral("name")).toString(), Qt::CaseInsensitive);
        if (byName != 0) {
            return byName < 0;
        }
        // Ties on name are broken by full path, case-sensitively: folders named Classic and
        // classic in different places keep a fixed order.
        return a.value(QStringLiteral("path")).toString() <
               b.value(QStringLiteral("path")).toString();
    });
    return infos;
}

std::unique_ptr<TETemplateDocument> TETemplateLibrary::loadDocumentAtPath(const QString& path) {
    // This and the next two methods forward unchanged to TemplateFile.
    return TemplateFile::loadDocumentAtPath(path);
}

std::optional<TemplateXMLElement>
TETemplateLibrary::validatedTemplateXMLElementAtPath(const QString& path) {
    return TemplateFile::validatedTemplateXMLElementAtPath(path);
}

QMap<QString, QString>
TETemplateLibrary::attributesForXMLElement(const TemplateXMLElement& element) {
    return TemplateFile::attributesForXMLElement(element);
}

QString TETemplateLibrary::templatesFolderPath() {
    // getSystemTemplatesFolderPath appends "templates" to the data directory without adding a
    // separator of its own.
    return TEUtils::getSystemTemplatesFolderPath();
}

QString TETemplateLibrary::shippedTemplatesFolderPath() {
    {
        ShippedFolderOverride& override = shippedFolderOverride();
        QMutexLocker lock(&override.mutex);
        // The lock is released before the fallback path is built.
        if (override.folder) {
            return *override.folder;
        }
    }
    return Paths::resourcesDirectory() + QStringLiteral("/templates");
}

void TETemplateLibrary::setShippedTemplatesFolderPath(const std::optional<QString>& folder) {
    ShippedFolderOverride& override = shippedFolderOverride();
    QMutexLocker lock(&override.mutex);
    override.folder = folder;
}

bool TETemplateLibrary::isTemplateNameUsed(const QString& name) {
    // The name must pass Paths::isSingleFileName before any path is built from it; otherwise the
    // answer is false without touching the disk.
    return Paths::isSingleFileName(name) && entryExists(templatePath(name));
}

bool TETemplateLibrary::isDefaultAppTemplate(const QString& name) {
    const QString shipped = shippedTemplatesFolderPath();
    // A missing shipped folder gives false even for a valid name.
    return Paths::isSingleFileName(name) && QFileInfo(shipped).isDir() &&
           entryExists(shipped + QLatin1Char('/') + name);
}

bool TETemplateLibrary::removeTemplateWithName(const QString& name) {
    // removeEntry returns a description only on failure, so no value means the entry was deleted.
    return Paths::isSingleFileName(name) && !removeEntry(templatePath(name)).has_value();
}

bool TETemplateLibrary::resetTemplateToDefaultSystemTemplate(const QString& name) {
    // Removal comes first; when it fails, nothing is copied.
    if (!removeTemplateWithName(name)) {
        return false;
    }
    const QString shipped = shippedTemplatesFolderPath();
    if (!QFileInfo(shipped).isDir()) {
        // Without a shipped folder, removal alone counts as a successful reset.
        return true;
    }
    if (!entryExists(shipped + QLatin1Char('/') + name)) {
        // The user's copy is already gone here, so a false leaves no template of that name.
        return false;
    }
    // The target was just removed, which satisfies copyFolder's requirement that the destination
    // not exist.
    return copyFolder(shipped + QLatin1Char('/') + name, templatePath(name));
}

void TETemplateLibrary::copyTemplatesFrom(const QString& source, const QString& destination) {
    // QFileInfo::exists also accepts plain files; a source that is a file makes
    // arrayOfFoldersInFolder log an error and return an empty list.
    if (source.isEmpty() || destination.isEmpty() || !QFileInfo::exists(source) ||
        !QFileInfo::exists(destination)) {
        return;
    }
    for (const QString& folder : arrayOfFoldersInFolder(source)) {
        const QString target = destination + QLatin1Char('/') + folder;
        // A present template.xml marks the user's copy as complete, even if it was edited, so such
        // folders are never overwritten.
        if (QFileInfo::exists(target + QLatin1Char('/') + kTemplateFileName)) {
            continue;
        }
        Log::error(QStringLiteral("BrelUtils - deleting old template folder [%1] as it does not "
                                  "have template.xml...")
                       .arg(folder));
        // On a first run the target does not exist, so removeEntry reports no-such-file; that is
        // logged and the copy still goes ahead.
        if (const auto error = removeEntry(target)) {
            Log::error(QStringLiteral("BrelUtils - unable to delete old template folder - (%1) but "
                                      "would continue with copy as it may be first run of app...")
                           .arg(*error));
        }
        Log::error(
            QStringLiteral("Copying Template [%1] as does not exist on file system.").arg(folder));
        // The copy's result is not checked; the next scan simply lists whatever ended up on disk.
        copyFolder(source + QLatin1Char('/') + folder, target);
    }
}

QStringList TETemplateLibrary::arrayOfFoldersInFolder(const QString& folder) {
    QStringList names;
    std::error_code error;
    fs::directory_iterator entries(toFsPath(folder), error);
    // increment with an error_code ends the loop on the first failure instead of throwing.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        std::error_code statusError;
        // is_directory follows links, so a link to a folder is listed too; an entry whose status
        // cannot be read is skipped.
        if (entries->is_directory(statusError)) {
            names.append(QFile::decodeName(entries->path().filename().c_str()));
        }
    }
    // A failure part way through discards the names already gathered; a missing or unreadable
    // folder also ends here with an empty list.
    if (error) {
        Log::error(QStringLiteral("BrelUtils - Can't get list of all template folders..(%1)")
                       .arg(describe(error)));
        return {};
    }
    return names;
}

std::unique_ptr<TETemplateDocument>
TETemplateLibrary::loadSelectedTemplate(bool fallBackToFirstTemplate) {
    // Reads through templateInfos(), so the list is copied under the lock.
    const auto firstListed = [this]() -> std::optional<TemplateInfo> {
        const QList<TemplateInfo> infos = templateInfos();
        if (infos.isEmpty()) {
            return std::nullopt;
        }
        return infos.first();
    };

    QVariant record = TEUtils::getUserSettingForKey(SettingsKeys::SELECTED_TEMPLATE);
    // With no stored selection the first listed template is used, and nullptr comes back when none
    // is listed.
    if (!record.isValid()) {
        const auto first = firstListed();
        if (!first) {
            return nullptr;
        }
        record = *first;
    }
    // A stored value that is not a map is rejected outright, even with fallBackToFirstTemplate.
    if (record.typeId() != QMetaType::QVariantMap) {
        return nullptr;
    }
    const QVariantMap info = record.toMap();
    // The preview path is stored before loading, so it changes even when the document then fails
    // to load.
    TEUtils::setUserSetting(info.value(QStringLiteral("previewPath")),
                            SettingsKeys::branding_template_file);
    auto document = loadDocumentAtPath(info.value(QStringLiteral("documentPath")).toString());
    // Without fallback a failed load comes back as nullptr and the stored selection is kept.
    if (document || !fallBackToFirstTemplate) {
        return document;
    }
    Log::error(QStringLiteral("DownloadOperation - previously selected template is no longer valid "
                              "so ignoring it and resetting to any available first one... "));
    // Clearing the setting makes the next call start from the first listed template.
    TEUtils::setUserSetting(QVariant(), SettingsKeys::SELECTED_TEMPLATE);
    const auto first = firstListed();
    if (!first) {
        return nullptr;
    }
    // No further fallback follows this second load.
    return loadDocumentAtPath(first->value(QStringLiteral("documentPath")).toString());
}
