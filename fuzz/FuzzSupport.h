#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

// What every fuzz target shares: a Qt application on the offscreen platform, a private scratch
// home (HOME and the XDG folders point into it) and a fresh folder for each input.
namespace FuzzSupport {

// Call from LLVMFuzzerInitialize. Sets QUILLARY_FUZZ_LOG=1 in the environment to see the log lines
// on stderr while reproducing a finding.
void initialize(int* argc, char*** argv);

// The bytes as a QByteArray (copied; libFuzzer's buffer lives only for the call).
QByteArray bytes(const uint8_t* data, size_t size);

// Writes `contents` to `path`, creating the folders above it. Aborts when it can't: a fuzz run
// that can't set up its input proves nothing.
void writeFile(const QString& path, const QByteArray& contents);

// Reports the finding on stderr and aborts, so libFuzzer records the input as a crash.
[[noreturn]] void fail(const QString& message);

// A fresh folder for one input, nested a few levels below the scratch root so that anything
// written above it can be seen. Destroying it checks that nothing but the run folder exists on
// the way up to the scratch root, then removes it.
class RunFolder {
public:
    RunFolder();
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const QString& path() const { return path_; }
    QString file(const QString& relative) const;

    // Fails unless the run folder holds exactly the names in `allowed` (top level only).
    void expectOnly(const QStringList& allowed) const;
    // Fails when anything below `folder` is a symbolic link.
    static void expectNoLinksBelow(const QString& folder);

private:
    QString path_;
};

} // namespace FuzzSupport
