#pragma once

#include "composition/MediaRecord.h"
#include "platform/Http.h"
#include "platform/OperationQueue.h"

#include <QString>
#include <memory>
#include <optional>

class TETemplateDocument;
class TETemplateLibrary;

// What a DownloadOperation asks of the one who queued it: where local files may be read from, the
// first cap check, and the composed print image.
class DownloadOperationDelegate {
public:
    virtual ~DownloadOperationDelegate() = default;

    // The folder below which the post's file:// URLs (photo and profile photo) may be read; empty
    // refuses them all. Asked once per run, on the operation's thread.
    virtual QString localFileRoot() const = 0;

    // Whether `username` may have one more print (false without a name).
    virtual bool
    checkIfMorePrintsAreAllowedForUser(const std::optional<QString>& username) const = 0;
    // The print image of `mediaID` was written to `printImagePath`. Called on the operation's
    // thread.
    virtual void didFinishLayoutImagesInTemplate(const QString& printImagePath,
                                                 const QString& mediaID) = 0;
};

// One post's run through the print pipeline, on an OperationQueue thread: download the photo to
// originals/<id>.jpg in the data directory (unless it is already there), and when printing is
// wanted (SHOULD_AUTO_PRINT, or an explicit request) and the cap allows it, lay the post into the
// selected template, loaded afresh, write prints/<id>.jpg and hand it to the delegate.
//
// A cancelled operation stops before the download and again before composing. Both files are
// replaced atomically, so runs for the same post on two queues never leave a partial or missing
// file behind. Downloads verify server certificates unless ALLOW_INVALID_CERTIFICATES is on, read
// local files only from below the delegate's local file root, and give up after
// DOWNLOAD_TIMEOUT_SECONDS, so a server that never answers holds the queue no longer than that. A
// requested print whose photo does not arrive tells the operator.
class DownloadOperation : public Operation {
public:
    static constexpr const char* kAlreadyDownloadedMessage =
        "File is already downloaded for this media ID (%1) so nothing to do...";
    static constexpr const char* kNoImageUrlMessage = "Can't retrive image url to download..";
    static constexpr const char* kDownloadFailedMessage =
        "DownloadOperation: failed downloading image from url (%1)...";
    // Follows kDownloadFailedMessage with the transfer's own words.
    static constexpr const char* kDownloadFailureReasonMessage =
        "DownloadOperation - download for media ID (%1) failed: %2";
    static constexpr const char* kGotErrorMessage = "DownloadOperation: Got error %1";
    static constexpr const char* kCallStackMessage = "CallStrack symbol is: %1";
    static constexpr const char* kNoTemplateMessage =
        "DownloadOperation - there is no template to print media ID (%1) with, so nothing is "
        "printed";
    static constexpr const char* kPrintImageNotWrittenMessage =
        "DownloadOperation - the print image for media ID (%1) was not written, so nothing is "
        "printed";
    // The operator's notice when the photo of a requested print does not arrive: after the time
    // limit ("%1" its seconds), or for any other reason.
    static constexpr const char* kPhotoTimedOutNotice =
        "The photo did not arrive within %1 seconds, so it was not printed.";
    static constexpr const char* kPhotoFailedNotice =
        "The photo could not be downloaded, so it was not printed.";
    static constexpr double kPhotoFailedNoticeSeconds = 5.0;
    static constexpr const char* kUnsafeIdMessage =
        "DownloadOperation - media ID (%1) can't be used as a file name, so nothing is done";

    // `delegate` and `library` must outlive the operation (the queue's owner guarantees it by
    // draining its queues before it goes).
    DownloadOperation(const QString& mediaID, const MediaRecord& mediaJSON,
                      bool doesRequestedExplictPrint, DownloadOperationDelegate& delegate,
                      TETemplateLibrary& library);

    const QString& mediaID() const { return mediaID_; }
    const MediaRecord& mediaJSON() const { return mediaJSON_; }
    bool doesRequestedExplictPrint() const { return doesRequestedExplictPrint_; }

    // Runs startDownloading() unless cancelled; an exception ends the run with two error lines.
    void main() override;
    void startDownloading();

    // The selected template, loaded afresh for this run. A selection that no longer loads is
    // logged, removed from the settings and replaced by the first listed template. Nothing when
    // there is no template at all.
    std::unique_ptr<TETemplateDocument> getTemplateDocumentInstance();

    // The options of every download: certificates verified unless ALLOW_INVALID_CERTIFICATES,
    // the whole transfer limited to DOWNLOAD_TIMEOUT_SECONDS, file:// URLs read only from below
    // `localFileRoot` (none when it is empty).
    static Http::Options downloadOptions(const QString& localFileRoot);
    // <data directory>originals/<id>.jpg and <data directory>prints/<id>.jpg.
    static QString photoPathForID(const QString& dataDirectory, const QString& mediaID);
    static QString printImagePathForID(const QString& dataDirectory, const QString& mediaID);

private:
    // False when the run must stop (the download failed).
    bool fetchPhoto(const QString& saveAtURL, const QString& localFileRoot);
    bool isPrintingWanted() const;

    const QString mediaID_;
    const MediaRecord mediaJSON_;
    const bool doesRequestedExplictPrint_;
    DownloadOperationDelegate& delegate_;
    TETemplateLibrary& library_;
};
