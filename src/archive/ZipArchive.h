#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// Receives what happens during an extraction. Every call has a default, so a delegate overrides
// only what it cares about.
class ZipArchiveDelegate {
public:
    virtual ~ZipArchiveDelegate() = default;

    // An extraction step failed or an entry was rejected; `message` says which.
    virtual void ErrorMessage(const QString&) {}
    // An existing file at `path` is about to be replaced while overwriting is off. False keeps
    // the file and skips the entry.
    virtual bool OverWriteOperation(const QString&) { return true; }
    // UnzipFileTo() has ended, successfully or not.
    virtual void unzipDidFinished(const QString&) {}
};

// Writes a zip archive file by file, or extracts a whole archive into a folder. One object handles
// one archive in one direction at a time, from one thread at a time.
//
// Writing: CreateZipFile2(), any number of addFileToZip(), CloseZipFile2(). The archive is written
// under a temporary name beside its path and moved into place when it is closed.
// Reading: UnzipOpenFile(), UnzipFileTo(), UnzipCloseFile().
//
// A password selects the traditional zip encryption for the entries written or read; it is
// forgotten when the archive is closed.
//
// Extraction never writes outside the destination folder: entries with absolute names, drive
// letters, ".." components or names that are not UTF-8 are skipped, as are symbolic links and
// entries whose folder leads out of the destination through a link. Each file is written to a
// temporary file and renamed into place. An archive of more than 10,000 entries, whose entries add
// up to more than 1 GiB, or whose entry data does not match its declared size and checksum stops
// the extraction.
class ZipArchive {
public:
    ZipArchive();
    // Closes an archive still open for writing, as CloseZipFile2() does.
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // The delegate is not owned and must outlive the calls made while it is set.
    void setDelegate(ZipArchiveDelegate* delegate) { delegate_ = delegate; }

    // Starts a new archive at `path` (an existing file is replaced when it is closed).
    bool CreateZipFile2(const QString& path);
    bool CreateZipFile2(const QString& path, const QString& password);
    // Adds the file at `file` under the entry name `newname`, deflated at the default level,
    // dated with the file's modification time and without file attributes.
    bool addFileToZip(const QString& file, const QString& newname);
    // Writes the archive's central directory and moves it into place. False when none was open
    // or it could not be written.
    bool CloseZipFile2();

    bool UnzipOpenFile(const QString& path);
    bool UnzipOpenFile(const QString& path, const QString& password);
    // Extracts every entry below the folder `path`. With `overwrite` off, the delegate is asked
    // before an existing file is replaced. True when the end of the entry list was reached.
    bool UnzipFileTo(const QString& path, bool overwrite);
    // True when the archive closed cleanly or none was open.
    bool UnzipCloseFile();

    // 1 January 1980, 00:00:00 local time: the earliest date a zip entry can carry.
    static QDateTime Date1980();

private:
    struct Extraction;

    bool closeWriting();
    bool extractAll(const QString& destination, bool overwrite);
    void report(const QString& message) const;

    void* zipFile_ = nullptr;
    void* unzFile_ = nullptr;
    QString password_;
    QString archivePath_;
    QString temporaryPath_;
    quint64 entryCount_ = 0;
    ZipArchiveDelegate* delegate_ = nullptr;
};
