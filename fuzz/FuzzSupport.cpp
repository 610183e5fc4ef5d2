/*
 * Sets up the shared fuzzing environment once per process and gives each input a scratch folder
 * that is checked afterwards. initialize points HOME and the XDG folders into a private temporary
 * home, creates the scratch root there, and only then creates the QGuiApplication. RunFolder
 * builds scratch/a/b/c/run under that root. Its destructor walks down from the scratch root and
 * aborts through fail if any level holds anything but the next one, so a stray write by the code
 * under test shows up as a crash. scratchHome is shared state: initialize must run before any
 * RunFolder exists or scratchRoot is called.
 */
#include "FuzzSupport.h"

#include "platform/Log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <spdlog/sinks/stdout_sinks.h>

namespace FuzzSupport {
namespace {

// The folders between the scratch root and a run folder.
const QStringList kLevels = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
// The last folder of every run path; the destructor expects it to be the only entry in the "c"
// level.
const QString kRunName = QStringLiteral("run");

// Null until initialize runs, and never deleted afterwards; scratchRoot dereferences it without a
// check.
QTemporaryDir* scratchHome = nullptr;

QString scratchRoot() {
    return scratchHome->filePath(QStringLiteral("scratch"));
}

// Hidden and system entries are listed too, so dot-files count as stray writes; "." and ".." are
// left out, so an empty folder gives an empty list.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

void initialize(int* argc, char*** argv) {
    // Set before the QGuiApplication is constructed at the end of initialize, because the platform
    // plugin is picked at construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Deliberately kept for the whole process: the application and the home outlive every input.
    scratchHome = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/quillary-fuzz-XXXXXX"));
    if (!scratchHome->isValid()) {
        fail(QStringLiteral("can't create the scratch home"));
    }
    const QByteArray home = QFile::encodeName(scratchHome->filePath(QStringLiteral("home")));
    QDir().mkpath(QString::fromLocal8Bit(home));
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_STATE_HOME", home + "/.local/state");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qunsetenv("XDG_PICTURES_DIR");
    QDir().mkpath(scratchRoot());

    // Only the exact value 1 turns the stderr sink on; any other value or an unset variable leaves
    // the log quiet.
    if (qEnvironmentVariableIntValue("QUILLARY_FUZZ_LOG") == 1) {
        Log::addSink(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    }
    new QGuiApplication(*argc, *argv);
}

QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

void writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write fails just like an open failure, so a partial input never reaches the target.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(contents) != contents.size()) {
        fail(QStringLiteral("can't write %1").arg(path));
    }
}

void fail(const QString& message) {
    std::fprintf(stderr, "FUZZ FINDING: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    std::abort();
}

RunFolder::RunFolder() {
    // The result is <scratch home>/scratch/a/b/c/run, the same path for every input.
    path_ = scratchRoot() + QLatin1Char('/') + kLevels.join(QLatin1Char('/')) + QLatin1Char('/') +
            kRunName;
    QDir(path_).removeRecursively();
    if (!QDir().mkpath(path_)) {
        fail(QStringLiteral("can't create the run folder %1").arg(path_));
    }
}

RunFolder::~RunFolder() {
    // Example of a passing check: scratch holds only "a", a holds only "b", b holds only "c", and
    // c holds only "run".
    QString folder = scratchRoot();
    for (const QString& level : kLevels) {
        const QStringList entries = entriesOf(folder);
        if (entries != QStringList{level}) {
            fail(QStringLiteral("something was written outside the run folder, in %1: %2")
                     .arg(folder, entries.join(QStringLiteral(", "))));
        }
        folder += QLatin1Char('/') + level;
    }
    if (entriesOf(folder) != QStringList{kRunName}) {
        fail(QStringLiteral("something was written beside the run folder, in %1: %2")
                 .arg(folder, entriesOf(folder).join(QStringLiteral(", "))));
    }
    // This runs only after the walk passes; a failed removal aborts, because the next RunFolder
    // must start from an empty path.
    if (!QDir(path_).removeRecursively()) {
        fail(QStringLiteral("can't remove the run folder %1").arg(path_));
    }
}

QString RunFolder::file(const QString& relative) const {
    return path_ + QLatin1Char('/') + relative;
}

// Both lists are sorted so the order of names does not matter; a name repeated in `allowed` can
// never match, since directory entries are unique.
void RunFolder::expectOnly(const QStringList& allowed) const {
    QStringList entries = entriesOf(path_);
    QStringList expected = allowed;
    entries.sort();
    expected.sort();
    if (entries != expected) {
        fail(QStringLiteral("the run folder holds %1 instead of %2")
                 .arg(entries.join(QStringLiteral(", ")), expected.join(QStringLiteral(", "))));
    }
}

void RunFolder::expectNoLinksBelow(const QString& folder) {
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).isSymLink()) {
            fail(QStringLiteral("a symbolic link was created: %1").arg(path));
        }
    }
}

} // namespace FuzzSupport
