/*
 * Runs the built quillary-cli binary as a child process and collects its exit code, stdout and
 * stderr. The environment is the system one plus a shared temporary runtime folder, then the
 * caller's entries. A run that fails to start, crashes or exceeds 60 seconds leaves the default
 * result.
 */
#include "support/CliRunner.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

CliResult runCli(const QStringList& arguments, const QMap<QString, QString>& environment) {
    // Static, so one folder is created for the whole test process and shared by every call.
    static const QTemporaryDir runtime;
    QProcessEnvironment processEnvironment = QProcessEnvironment::systemEnvironment();
    processEnvironment.insert("XDG_RUNTIME_DIR", runtime.path());
    // The caller's entries go in last, so they override the system values and even
    // XDG_RUNTIME_DIR.
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        processEnvironment.insert(it.key(), it.value());
    }
    QProcess process;
    process.setProcessEnvironment(processEnvironment);
    process.start(QStringLiteral(QUILLARY_BINARY_DIR "/quillary-cli"), arguments);
    CliResult result;
    // waitForFinished also returns false when the process never started; a crash gives a
    // non-normal exit status.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        return result;
    }
    result.status = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}
