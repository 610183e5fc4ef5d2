// A template archive as operators pass them around: the bytes are the archive file, extracted
// into a folder twice (the second time over the first's files). Nothing may appear outside that
// folder, and nothing inside it may be a symbolic link.
#include "FuzzSupport.h"
#include "archive/ZipArchive.h"

#include <QDir>

namespace {

// Answers every question about replacing a file with yes, so the second extraction replaces.
class ReplacingDelegate : public ZipArchiveDelegate {
public:
    bool OverWriteOperation(const QString&) override { return true; }
};

void extract(const QString& archive, const QString& destination, bool overwrite) {
    ReplacingDelegate delegate;
    ZipArchive zip;
    zip.setDelegate(&delegate);
    if (zip.UnzipOpenFile(archive)) {
        zip.UnzipFileTo(destination, overwrite);
        zip.UnzipCloseFile();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::RunFolder run;
    const QString archive = run.file(QStringLiteral("archive.zip"));
    const QString destination = run.file(QStringLiteral("destination"));
    FuzzSupport::writeFile(archive, FuzzSupport::bytes(data, size));
    QDir().mkpath(destination);

    extract(archive, destination, true);
    extract(archive, destination, false);

    run.expectOnly({QStringLiteral("archive.zip"), QStringLiteral("destination")});
    FuzzSupport::RunFolder::expectNoLinksBelow(destination);
    return 0;
}
