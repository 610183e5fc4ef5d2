/*
 * Collects the application's helpers: file operations built on POSIX calls, settings read and
 * written through UserDefaults::standard(), date text through BrelDate, HTTP options taken from
 * settings, and small text checks. Removal walks folders by descriptor with openat, fstatat and
 * unlinkat, so no symbolic link below the starting folder is followed. Copy and move work by path.
 * All file operations report failure as error text rather than by throwing. The data directory,
 * anonymous id and UUID are each created once and stored, under a shared mutex. Alert and cookie
 * callbacks sit in a mutex-guarded struct: setters install them, and each call looks them up.
 */
#include "utils/BrelUtils.h"

#include "platform/Http.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "utils/BrelDate.h"
#include "utils/SettingsKeys.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

const QString kDateTimePattern = QStringLiteral("YYYY-MM-dd HH:MM:SS");
// Put in front of the stored number by getAnonymousUserId and never stored itself, so the setting
// holds only the digits.
const QString kAnonymousUserPrefix = QStringLiteral("anon.mac.");
// The 52 ASCII letters in both cases; randomStringWithLength picks from them uniformly, so its
// output never contains digits.
const QString kRandomAlphabet =
    QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
// Characters a query keeps as they are, besides letters, digits and "-._~".
const QByteArray kQueryKeptCharacters = QByteArrayLiteral("!$&'()*+,;=:@/?");
// sendSyncHTTPGetRequestAt uses this as both the connect limit and the whole-request limit, ten
// seconds each.
constexpr int kHttpTimeoutMs = 10000;

// Values created on first use are created once even when threads race for them.
QMutex& creationMutex() {
    // A function-local static is constructed once in a thread-safe way, so the mutex exists before
    // any first caller locks it.
    static QMutex mutex;
    return mutex;
}

// Holds the callbacks installed by the setters below, with one mutex guarding both. Callers copy a
// callback out under the lock and run it after releasing, so a callback can call a setter again
// without deadlocking on the non-recursive QMutex.
struct Hooks {
    QMutex mutex;
    BrelUtils::AlertPresenter alertPresenter;
    std::function<void()> cookieAndCacheClearer;
};

Hooks& hooks() {
    static Hooks instance;
    return instance;
}

QString errorText(int error) {
    return QString::fromStdString(std::generic_category().message(error));
}

// Every error text in this file has this "path: reason" shape, with the reason taken from
// errorText.
QString describe(const QString& path, int error) {
    return QStringLiteral("%1: %2").arg(path, errorText(error));
}

// Converts to the local 8-bit file name encoding that the POSIX calls below expect.
QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// True when the text starts with a URL scheme followed by "://".
bool hasUrlScheme(const QString& text) {
    const qsizetype end = text.indexOf(QLatin1String("://"));
    if (end <= 0 || !text.at(0).isLetter()) {
        return false;
    }
    for (qsizetype i = 1; i < end; ++i) {
        const QChar c = text.at(i);
        const bool schemeCharacter = (c.isLetterOrNumber() && c.unicode() < 128) ||
                                     c == QLatin1Char('+') || c == QLatin1Char('-') ||
                                     c == QLatin1Char('.');
        if (!schemeCharacter) {
            return false;
        }
    }
    return true;
}

// A plain path, or the local path of a file:// URL. Other URLs name nothing on this disk.
std::optional<QString> localPath(const QString& pathOrUrl) {
    if (pathOrUrl.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(pathOrUrl);
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            return url.toLocalFile();
        }
        return std::nullopt;
    }
    if (hasUrlScheme(pathOrUrl)) {
        return std::nullopt;
    }
    return pathOrUrl;
}

// Closes the file descriptor it holds.
class FileDescriptor {
public:
    // Takes ownership of a descriptor from open or openat. The -1 they return on failure is kept,
    // makes isValid false, and is never closed.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    // Copying is removed so that two objects can never close the same descriptor.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool isValid() const { return fd_ >= 0; }

private:
    int fd_;
};

// Names of the entries of the folder open as `folderFd`, without "." and "..".
std::optional<std::vector<QByteArray>> listEntries(int folderFd, int* error) {
    // closedir() closes the descriptor it reads from, so it gets a copy.
    const int readFd = dup(folderFd);
    // On success fdopendir owns readFd and only closedir may close it. If dup or fdopendir fails,
    // readFd is closed here if it exists, and errno becomes the error.
    DIR* folder = readFd >= 0 ? fdopendir(readFd) : nullptr;
    if (folder == nullptr) {
        *error = errno;
        if (readFd >= 0) {
            close(readFd);
        }
        return std::nullopt;
    }
    std::vector<QByteArray> names;
    // readdir returns null both at the end and on failure, and only errno tells them apart. errno
    // is therefore cleared before each call, and a nonzero value after the loop means the listing
    // failed.
    errno = 0;
    while (const dirent* entry = readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            names.push_back(name);
        }
        errno = 0;
    }
    // Saved before closedir, which may set errno itself.
    const int readError = errno;
    closedir(folder);
    if (readError != 0) {
        *error = readError;
        return std::nullopt;
    }
    return names;
}

// Declared ahead because removeContents and removeEntryAt call each other, one level per nested
// folder.
bool removeEntryAt(int parentFd, const QByteArray& name, const QString& path, QString* error);

// Deletes everything inside the folder open as `folderFd`, stopping at the first failure.
bool removeContents(int folderFd, const QString& path, QString* error) {
    // The names are listed up front, so deletion works through a fixed list rather than while
    // readdir is still reading the folder.
    int listError = 0;
    const auto names = listEntries(folderFd, &listError);
    if (!names) {
        *error = describe(path, listError);
        return false;
    }
    for (const QByteArray& name : *names) {
        // The path is built only for error text; all real work goes through folderFd and the raw
        // entry name.
        if (!removeEntryAt(folderFd, name, path + QLatin1Char('/') + QFile::decodeName(name),
                           error)) {
            return false;
        }
    }
    return true;
}

// Deletes one entry of the folder open as `parentFd`: a folder with everything in it, anything
// else by its name. Symbolic links are deleted themselves and never followed.
bool removeEntryAt(int parentFd, const QByteArray& name, const QString& path, QString* error) {
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW makes a link describe itself. A link to a folder therefore takes the
    // unlink branch below, and its target is left alone.
    if (fstatat(parentFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        *error = describe(path, errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        // O_NOFOLLOW makes the open fail if the entry was replaced by a link after fstatat,
        // instead of descending into the link's target.
        const FileDescriptor folder(
            openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.isValid()) {
            *error = describe(path, errno);
            return false;
        }
        if (!removeContents(folder.get(), path, error)) {
            return false;
        }
        // A folder can be removed only when empty, so this comes after removeContents.
        if (unlinkat(parentFd, name.constData(), AT_REMOVEDIR) != 0) {
            *error = describe(path, errno);
            return false;
        }
        return true;
    }
    if (unlinkat(parentFd, name.constData(), 0) != 0) {
        *error = describe(path, errno);
        return false;
    }
    return true;
}

// Deletes the item at `path` (a folder with its contents). Nothing on failure but the error text.
std::optional<QString> removeItem(const QString& path) {
    // The path is made absolute and cleaned so the last component is a real name. "/tmp/x/"
    // becomes "/tmp/x", giving parent "/tmp" and name "x". For "/" the name is empty, and the call
    // fails with EINVAL.
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    const QString name = clean.mid(slash + 1);
    if (path.isEmpty() || name.isEmpty()) {
        return describe(path, EINVAL);
    }
    // An entry directly under the root has its slash at index 0, so its parent is "/" rather than
    // an empty string.
    const QString parent = slash == 0 ? QStringLiteral("/") : clean.left(slash);
    // The parent is opened following links, but removeEntryAt never follows the last component
    // itself.
    const FileDescriptor parentFolder(
        open(encoded(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFolder.isValid()) {
        return describe(path, errno);
    }
    QString error;
    if (!removeEntryAt(parentFolder.get(), encoded(name), path, &error)) {
        return error;
    }
    return std::nullopt;
}

std::optional<QString> copyEntry(const QString& source, const QString& destination,
                                 const struct stat& info) {
    const QByteArray from = encoded(source);
    const QByteArray to = encoded(destination);
    if (S_ISLNK(info.st_mode)) {
        // Some file systems report no size for links.
        QByteArray target(qMax<qsizetype>(info.st_size, PATH_MAX) + 1, '\0');
        // The buffer is one byte longer than the largest expected target. A length equal to the
        // buffer size therefore means readlink cut the target short, which is reported as
        // ENAMETOOLONG.
        const ssize_t length = readlink(from.constData(), target.data(), target.size());
        if (length < 0 || length >= target.size()) {
            return describe(source, length < 0 ? errno : ENAMETOOLONG);
        }
        target.truncate(length);
        // The link is recreated with the same target text, relative or absolute, without resolving
        // it.
        if (symlink(target.constData(), to.constData()) != 0) {
            return describe(destination, errno);
        }
        return std::nullopt;
    }
    if (S_ISREG(info.st_mode)) {
        QFile file(source);
        if (!file.copy(destination)) {
            return QStringLiteral("%1: %2").arg(source, file.errorString());
        }
        return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode)) {
        return QStringLiteral("%1: can't copy this kind of item").arg(source);
    }
    // Owner access while filling the copy; the folder's own mode afterwards.
    if (mkdir(to.constData(), S_IRWXU) != 0) {
        return describe(destination, errno);
    }
    // The source folder is opened without following links. Entries are listed through this
    // descriptor but then read again by path.
    const FileDescriptor folder(
        open(from.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid()) {
        return describe(source, errno);
    }
    int listError = 0;
    const auto names = listEntries(folder.get(), &listError);
    if (!names) {
        return describe(source, listError);
    }
    for (const QByteArray& name : *names) {
        const QString childSource = source + QLatin1Char('/') + QFile::decodeName(name);
        const QString childDestination = destination + QLatin1Char('/') + QFile::decodeName(name);
        struct stat childInfo {};
        // lstat makes a child link get copied as a link rather than as what it points to.
        if (lstat(encoded(childSource).constData(), &childInfo) != 0) {
            return describe(childSource, errno);
        }
        if (auto error = copyEntry(childSource, childDestination, childInfo)) {
            return error;
        }
    }
    // The mode is set last so a read-only source folder doesn't block writing its children. 07777
    // keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    if (chmod(to.constData(), info.st_mode & 07777) != 0) {
        return describe(destination, errno);
    }
    return std::nullopt;
}

// Copies a file, a symbolic link (as a link) or a folder with everything in it. The destination
// must not exist yet. A failed copy leaves nothing behind.
std::optional<QString> copyItem(const QString& source, const QString& destination) {
    struct stat info {};
    if (lstat(encoded(source).constData(), &info) != 0) {
        return describe(source, errno);
    }
    struct stat existing {};
    // lstat also sees a dangling link, so even that counts as an existing destination.
    if (lstat(encoded(destination).constData(), &existing) == 0) {
        return describe(destination, EEXIST);
    }
    if (S_ISDIR(info.st_mode)) {
        // Canonical paths resolve links and "..", so copying "/data/a" to "/data/a/b" is refused
        // before it would recurse into its own output. If the destination's parent doesn't exist,
        // targetParent is empty, and the later mkdir fails instead.
        const QString sourceFolder = QFileInfo(source).canonicalFilePath();
        const QString targetParent =
            QFileInfo(QFileInfo(destination).absolutePath()).canonicalFilePath();
        if (!sourceFolder.isEmpty() && (targetParent == sourceFolder ||
                                        targetParent.startsWith(sourceFolder + QLatin1Char('/')))) {
            return QStringLiteral("%1: can't copy a folder into itself").arg(destination);
        }
    }
    auto error = copyEntry(source, destination, info);
    // The destination was absent at the start, so anything standing there now is the partial copy
    // and gets deleted. The result of that deletion is not checked.
    if (error && lstat(encoded(destination).constData(), &existing) == 0) {
        removeItem(destination);
    }
    return error;
}

// Renames within one file system; across file systems copies and then deletes the source.
std::optional<QString> moveItem(const QString& source, const QString& destination) {
    const QByteArray from = encoded(source);
    const QByteArray to = encoded(destination);
    struct stat info {};
    if (lstat(from.constData(), &info) != 0) {
        return describe(source, errno);
    }
    // Checked first because rename would silently replace an existing file.
    if (lstat(to.constData(), &info) == 0) {
        return describe(destination, EEXIST);
    }
    if (rename(from.constData(), to.constData()) == 0) {
        return std::nullopt;
    }
    const int renameError = errno;
    // Only EXDEV, a move across file systems, falls back to copying. The source is deleted only
    // after the copy succeeds; if that deletion fails, both copies remain and its error is
    // returned.
    if (renameError != EXDEV) {
        return QStringLiteral("%1 -> %2: %3").arg(source, destination, errorText(renameError));
    }
    if (auto error = copyItem(source, destination)) {
        return error;
    }
    return removeItem(source);
}

// Creates the folder and every missing parent; an existing folder is fine.
std::optional<QString> makePath(const QString& path) {
    if (path.isEmpty()) {
        return describe(path, ENOENT);
    }
    // Relative paths are first resolved against the current folder. Then each component is created
    // from the root down: "/tmp/a/b" tries "/tmp", then "/tmp/a", then "/tmp/a/b".
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString prefix;
    for (const QString& part : parts) {
        prefix += QLatin1Char('/') + part;
        const QByteArray name = encoded(prefix);
        // The mode 0777 is reduced by the process umask.
        if (mkdir(name.constData(), 0777) == 0) {
            continue;
        }
        const int error = errno;
        struct stat info {};
        // stat follows links, so a link to a folder counts as an existing folder. An existing
        // non-folder is reported as ENOTDIR.
        if (error == EEXIST && stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            continue;
        }
        return describe(prefix, error == EEXIST ? ENOTDIR : error);
    }
    return std::nullopt;
}

// Used when localPath gives nothing, for example for an http URL.
QString unreachableUrlError(const QString& text) {
    return QStringLiteral("%1: not a local file").arg(text);
}

} // namespace

// Reading and any write happen under creationMutex, so one thread's check and another's store
// don't interleave. A stored value without a trailing slash is written back with one: "/data/q"
// becomes "/data/q/". Callers append names directly, as with "incoming" below.
QString BrelUtils::getDataDirectory() {
    QMutexLocker lock(&creationMutex());
    const QString stored = UserDefaults::standard().stringForKey(SettingsKeys::DATA_DIRECTORY);
    if (!stored.isEmpty()) {
        if (stored.endsWith(QLatin1Char('/'))) {
            return stored;
        }
        const QString fixed = stored + QLatin1Char('/');
        setUserSetting(fixed, SettingsKeys::DATA_DIRECTORY);
        return fixed;
    }
    const QString directory = Paths::picturesDirectory() + QStringLiteral("/quillary/");
    setUserSetting(directory, SettingsKeys::DATA_DIRECTORY);
    return directory;
}

bool BrelUtils::hasValue(const QString& text) {
    return !text.isEmpty();
}

// Deletes only the folder's contents; the folder itself stays. A missing folder, a path that isn't
// a folder, or an empty string counts as already clear and returns true.
bool BrelUtils::clearDirectory(const QString& folder) {
    // The folder itself may be a link; nothing below it is followed.
    const FileDescriptor opened(
        open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QString error;
    if (!opened.isValid()) {
        const int openError = errno;
        if (folder.isEmpty() || openError == ENOENT || openError == ENOTDIR) {
            return true;
        }
        error = describe(folder, openError);
    } else if (removeContents(opened.get(), folder, &error)) {
        return true;
    }
    Log::info(QStringLiteral("BrelUtils.clearDirectory: Can't remove file - %1").arg(error));
    return false;
}

void BrelUtils::clearIncomingAndProcessingDirectories() {
    // The result of clearDirectory is dropped; a failure shows up only in its log line.
    const QString incoming = getDataDirectory() + QStringLiteral("incoming");
    Log::info(QStringLiteral("Clearing incoming directory %1...").arg(incoming));
    clearDirectory(incoming);
}

QString BrelUtils::getAnalyticsQueueFolderPath() {
    // Computed on the first call and kept for the life of the process.
    static const QString path =
        Paths::applicationSupportDirectory() + QStringLiteral("/quillary/squeue");
    return path;
}

void BrelUtils::setAlertPresenter(AlertPresenter presenter) {
    QMutexLocker lock(&hooks().mutex);
    hooks().alertPresenter = std::move(presenter);
}

void BrelUtils::showAlertWithMessage(const QString& message, const QString& informativeText,
                                     AlertStyle style) {
    // The presenter is copied out and run after the lock is released. A presenter that sets
    // another presenter or shows another alert therefore doesn't deadlock.
    AlertPresenter presenter;
    {
        QMutexLocker lock(&hooks().mutex);
        presenter = hooks().alertPresenter;
    }
    if (presenter) {
        presenter(message, informativeText, style);
        return;
    }
    // Without a presenter, the alert becomes a warning log line of the form "message -
    // informativeText", or just the message when there is no informative text.
    Log::warning(informativeText.isEmpty()
                     ? message
                     : QStringLiteral("%1 - %2").arg(message, informativeText));
}

// Fits source into box while keeping its aspect ratio. A zero, negative or NaN source side gives
// 0x0, because every comparison with NaN is false. Example: box 100x100 with source 200x100 gives
// a width of 2*100=200, which is at least 100, so the result is 100x50.
QSizeF BrelUtils::changeSizeWithAspectRatio(const QSizeF& box, const QSizeF& source) {
    const qreal w = source.width();
    const qreal h = source.height();
    if (!(w > 0 && h > 0)) {
        return QSizeF(0, 0);
    }
    const qreal boxWidth = box.width();
    const qreal boxHeight = box.height();
    // A square source takes the second branch. Example: box 300x100 with source 100x200 gives a
    // height of 600, which is at least 100, so the result is 50x100.
    if (w > h) {
        const qreal width = (w / h) * boxHeight;
        if (width >= boxWidth) {
            return QSizeF(boxWidth, (h / w) * boxWidth);
        }
        return QSizeF(width, boxHeight);
    }
    const qreal height = (h / w) * boxWidth;
    if (height >= boxHeight) {
        return QSizeF((w / h) * boxHeight, boxHeight);
    }
    return QSizeF(boxWidth, height);
}

QColor BrelUtils::NSColorToCGColor(const QColor& color) {
    return QColor(color);
}

void BrelUtils::setUserSetting(const QVariant& value, const QString& key) {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setObject(value, key);
    // A failed write is only logged; the caller isn't told.
    if (!defaults.synchronize()) {
        Log::error(QStringLiteral("BrelUtils.setUserSetting: can't write the settings to [%1]")
                       .arg(defaults.filePath()));
    }
}

QVariant BrelUtils::getUserSettingForKey(const QString& key) {
    return UserDefaults::standard().objectForKey(key);
}

bool BrelUtils::isInternetRechable() {
    return UserDefaults::standard().boolForKey(SettingsKeys::IS_INTERNET_RECHABLE);
}

// Errors, including a non-file URL, are only logged; the caller gets no result.
void BrelUtils::createDirectoryAtPath(const QString& path) {
    const auto local = localPath(path);
    const auto error = local ? makePath(*local) : unreachableUrlError(path);
    if (error) {
        Log::error(QStringLiteral("BrelUtils.createDirectoryAtPath: can't create directory at path "
                                  "[%1] for reason as [%2]")
                       .arg(path, *error));
    }
}

// Returns the error text on failure and nothing on success. Both arguments must be plain paths or
// file: URLs, and the destination must not exist yet.
std::optional<QString> BrelUtils::moveFileFrom(const QString& source, const QString& destination) {
    const auto from = localPath(source);
    const auto to = localPath(destination);
    auto error = !from ? unreachableUrlError(source)
                 : !to ? unreachableUrlError(destination)
                       : moveItem(*from, *to);
    if (error) {
        Log::error(QStringLiteral("BrelUtils.moveFileFrom: Can't move file - %1").arg(*error));
    }
    return error;
}

// Same rules as moveFileFrom, except the source stays in place.
std::optional<QString> BrelUtils::copyFileFrom(const QString& source, const QString& destination) {
    const auto from = localPath(source);
    const auto to = localPath(destination);
    auto error = !from ? unreachableUrlError(source)
                 : !to ? unreachableUrlError(destination)
                       : copyItem(*from, *to);
    if (error) {
        Log::error(QStringLiteral("BrelUtils.copyFileFrom: Can't move file - %1").arg(*error));
    }
    return error;
}

bool BrelUtils::removeFileAtPath(const QString& path) {
    const auto local = localPath(path);
    const auto error = local ? removeItem(*local) : unreachableUrlError(path);
    if (error) {
        Log::error(
            QStringLiteral("BrelUtils.removeFileAtPath: can't delete file - %1").arg(*error));
        return false;
    }
    return true;
}

QString BrelUtils::getNewPrintedImageName() {
    return getNewPrintedImageName(QDateTime::currentDateTime());
}

// Named by local time to the second, so two calls within the same second give the same path.
QString BrelUtils::getNewPrintedImageName(const QDateTime& now) {
    return QStringLiteral("%1/%2/%3.jpg")
        .arg(getDataDirectory(), QStringLiteral("prints"),
             now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HHmmss")));
}

QString BrelUtils::getUniqueFileNameForName(const std::optional<QString>& name) {
    return getUniqueFileNameForName(name, QDateTime::currentDateTime());
}

// A null name gives "<stamp>_IMG.jpg". "dir/a.tar.gz" splits into base "dir/a.tar" and extension
// "gz", and the directory part stays in the result. The stamp includes milliseconds.
QString BrelUtils::getUniqueFileNameForName(const std::optional<QString>& name,
                                            const QDateTime& now) {
    QString base = QStringLiteral("IMG");
    QString extension = QStringLiteral("jpg");
    if (name) {
        // The extension is what follows the last "." of the last path component, unless that
        // dot starts the component (".profile" has none).
        const qsizetype componentStart = name->lastIndexOf(QLatin1Char('/')) + 1;
        const qsizetype dot = name->lastIndexOf(QLatin1Char('.'));
        if (dot > componentStart) {
            base = name->left(dot);
            extension = name->mid(dot + 1);
        } else {
            base = *name;
            extension.clear();
        }
    }
    // A name without an extension still gets the separating dot, so ".profile" yields
    // "<stamp>_.profile.".
    return QStringLiteral("%1_%2.%3")
        .arg(now.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")), base, extension);
}

// A zero or negative count gives the empty string.
QString BrelUtils::randomStringWithLength(int count) {
    QString text;
    if (count <= 0) {
        return text;
    }
    text.reserve(count);
    QRandomGenerator* random = QRandomGenerator::global();
    for (int i = 0; i < count; ++i) {
        text.append(kRandomAlphabet.at(random->bounded(static_cast<int>(kRandomAlphabet.size()))));
    }
    return text;
}

// first ranges from 0 to 99 and second from 1000 to 9999, so the product lies between 0 and
// 989901. For example, 7 and 1234 give 8638.
int BrelUtils::getRandomNumber() {
    QRandomGenerator* random = QRandomGenerator::global();
    const int first = random->bounded(0, 100);
    const int second = random->bounded(1000, 10000);
    return first * second;
}

// Created once under creationMutex and then stored, so every later call returns the same id, such
// as "anon.mac.8638".
QString BrelUtils::getAnonymousUserId() {
    QMutexLocker lock(&creationMutex());
    const QString stored =
        UserDefaults::standard().stringForKey(SettingsKeys::unique_random_user_id);
    if (!stored.isEmpty()) {
        return kAnonymousUserPrefix + stored;
    }
    const QString created = QString::number(getRandomNumber());
    setUserSetting(created, SettingsKeys::unique_random_user_id);
    return kAnonymousUserPrefix + created;
}

QString BrelUtils::getUniqueUUID() {
    QMutexLocker lock(&creationMutex());
    const QString stored = UserDefaults::standard().stringForKey(SettingsKeys::APP_UUID);
    if (!stored.isEmpty()) {
        return stored;
    }
    // Stored without braces, as 36 characters: 32 hex digits in 8-4-4-4-12 groups.
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces);
    setUserSetting(created, SettingsKeys::APP_UUID);
    return created;
}

// The whole text must be 6 to 14 ASCII digits. "0123456" passes, while "+49 123456" fails on the
// plus sign and the space.
bool BrelUtils::isValidPhoneNumber(const QString& text) {
    const QRegularExpression phone(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{6,14}")));
    return phone.match(text).hasMatch();
}

bool BrelUtils::NSStringIsValidEmail(const std::optional<QString>& text) {
    if (!text) {
        return false;
    }
    const QRegularExpression email(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Z0-9a-z._%+-]+@([A-Za-z0-9-]+\\.)+[A-Za-z]{2,4}")));
    return email.match(*text).hasMatch();
}

QString BrelUtils::dateToString(const QDateTime& date) {
    return BrelDate::format(date, kDateTimePattern);
}

// Accepts only text that matches the same pattern in full, read in the current locale and local
// time zone.
std::optional<QDateTime> BrelUtils::stringToDate(const QString& text) {
    return BrelDate::parse(text, kDateTimePattern);
}

// Keeps the order and any duplicate keys. Characters outside kQueryKeptCharacters and "-._~" are
// percent-encoded: {"q", "a b"} gives "q=a%20b". An empty list gives an empty array.
QByteArray BrelUtils::encodeDictionary(const QList<std::pair<QString, QString>>& entries) {
    QList<QByteArray> pieces;
    pieces.reserve(entries.size());
    for (const auto& [key, value] : entries) {
        pieces.append(QUrl::toPercentEncoding(key, kQueryKeptCharacters) + '=' +
                      QUrl::toPercentEncoding(value, kQueryKeptCharacters));
    }
    return pieces.join('&');
}

Http::Options BrelUtils::httpOptions() {
    Http::Options options;
    // Certificate checks stay on unless ALLOW_INVALID_CERTIFICATES reads as true.
    options.verifyCertificates =
        !UserDefaults::standard().boolForKey(SettingsKeys::ALLOW_INVALID_CERTIFICATES);
    return options;
}

// A zero or negative setting falls back to the default, and anything above an hour is cut to 3600.
// For example, 7200 gives 3600.
int BrelUtils::downloadTimeoutSeconds() {
    constexpr qint64 kLongestDownloadSeconds = 3600;
    const qint64 seconds =
        UserDefaults::standard().integerForKey(SettingsKeys::DOWNLOAD_TIMEOUT_SECONDS);
    if (seconds <= 0) {
        return SettingsKeys::kDefaultDownloadTimeoutSeconds;
    }
    return static_cast<int>(std::min(seconds, kLongestDownloadSeconds));
}

Http::Options BrelUtils::photoDownloadOptions(const QString& localFileRoot) {
    Http::Options options = httpOptions();
    options.timeoutMs = downloadTimeoutSeconds() * 1000;
    // The connect limit never exceeds the whole-request limit: with 20 seconds, it becomes at most
    // 20000 ms.
    options.connectTimeoutMs = std::min(options.connectTimeoutMs, options.timeoutMs);
    options.localFileRoot = localFileRoot;
    return options;
}

// Blocks until the request ends. *error is filled only on a transport failure. Bodies that aren't
// JSON, or JSON that is neither object nor array, also return nothing but leave *error untouched.
std::optional<QVariant> BrelUtils::sendSyncHTTPGetRequestAt(const QString& url, QString* error) {
    Http::Options options = httpOptions();
    options.timeoutMs = kHttpTimeoutMs;
    options.connectTimeoutMs = kHttpTimeoutMs;
    const Http::Response response = Http::get(url, options);
    if (!response.ok) {
        if (error != nullptr) {
            *error = response.error;
        }
        return std::nullopt;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    // A JSON object becomes a QVariantMap and an array becomes a QVariantList.
    if (document.isObject()) {
        return QVariant(document.object().toVariantMap());
    }
    if (document.isArray()) {
        return QVariant(document.array().toVariantList());
    }
    return std::nullopt;
}

void BrelUtils::setCookieAndCacheClearer(std::function<void()> clearer) {
    QMutexLocker lock(&hooks().mutex);
    hooks().cookieAndCacheClearer = std::move(clearer);
}

void BrelUtils::clearHTTPCookiesAndCache() {
    std::function<void()> clearer;
    {
        QMutexLocker lock(&hooks().mutex);
        clearer = hooks().cookieAndCacheClearer;
    }
    // With no clearer installed, the call does nothing.
    if (clearer) {
        clearer();
    }
}

// The list keeps this order, whereas the QMap below iterates by ascending key. Only the list
// carries this sequence.
QList<int> BrelUtils::getAllSharingType() {
    static const QList<int> types = {0, 4, 2, 1, 3, 7};
    return types;
}

QMap<int, QString> BrelUtils::getSharingTypeMapping() {
    static const QMap<int, QString> names = {
        {0, QStringLiteral("E-mail")},        {4, QStringLiteral("SMS")},
        {2, QStringLiteral("Facebook Page")}, {1, QStringLiteral("Facebook")},
        {3, QStringLiteral("Twitter")},       {7, QStringLiteral("Print")},
    };
    return names;
}

// Hashes the UTF-8 bytes and returns 32 upper-case hex characters. It is declared outside the
// anonymous namespace and the class.
QString MD5String(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}
