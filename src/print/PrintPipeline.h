#pragma once

#include "composition/MediaCache.h"
#include "platform/OperationQueue.h"
#include "print/DownloadOperation.h"
#include "print/PrintCap.h"

#include <QString>
#include <memory>
#include <mutex>
#include <optional>

class TETemplateDocument;
class TETemplateLibrary;

// The print side of the web view host: the posts the front end hands over (the media cache), the
// two serial queues their DownloadOperations run on, and the per-user print cap. The web view host
// owns one and forwards the front end's "addImage" and "printImage" messages and its home action
// to it; everything here works without a web view.
//
// Every post that arrives is prefetched on mediaDownloadQueue (and printed there when auto-print
// is on); a print request runs on manuallyRequestedPrintQueue. A composed print that passes the
// cap's final check is counted and requested by posting kPrintCodeNotification (PrintInfo.h) on
// the default notification centre, on the operation's thread, with kUrlOfImageToPrintKey holding
// the print image's path.
//
// The members are called on the main thread, except the DownloadOperationDelegate ones, the
// checks and localFileRoot(), which may be called from any thread. Destroying the pipeline drops
// the queued operations of both queues and waits for the running ones.
class PrintPipeline : public DownloadOperationDelegate {
public:
    static constexpr const char* kMediaDownloadQueueName = "mediaDownloadQueue";
    static constexpr const char* kManuallyRequestedPrintQueueName = "manuallyRequestedPrintQueue";
    static constexpr const char* kInvalidCertificatesWarning =
        "ALLOW_INVALID_CERTIFICATES is on - server certificates are accepted without "
        "verification";

    // Templates come from the shared template library.
    PrintPipeline();
    // Templates come from `library`, which must outlive the pipeline.
    explicit PrintPipeline(TETemplateLibrary& library);
    ~PrintPipeline() override;
    PrintPipeline(const PrintPipeline&) = delete;
    PrintPipeline& operator=(const PrintPipeline&) = delete;

    MediaCache& instagramMediaInfo() { return instagramMediaInfo_; }
    const MediaCache& instagramMediaInfo() const { return instagramMediaInfo_; }
    PrintCap& printCap() { return printCap_; }
    OperationQueue& mediaDownloadQueue() { return mediaDownloadQueue_; }
    OperationQueue& manuallyRequestedPrintQueue() { return manuallyRequestedPrintQueue_; }

    // "addImage": caches the record (see MediaCache::addMediaToCache for what is dropped) and
    // queues its prefetch, also when a record of that id was cached before.
    void addMediaToCache(const QString& jsonText);
    // Queues a prefetch of the cached post `mediaID` on mediaDownloadQueue; nothing when it is not
    // cached.
    void downloadMediaIfNeededForID(const QString& mediaID);
    // "printImage": queues an explicit print of the cached post `mediaID` on
    // manuallyRequestedPrintQueue; nothing when it is not cached.
    void processInstagramMediaForPrinting(const QString& mediaID);
    // The home action's part: drops the queued prefetches and stops the running one at its next
    // cancellation check. Print requests are left alone.
    void cancelPrefetches();

    // The folder below which the posts' file:// photo and profile-photo URLs may be read, links
    // resolved: the folder of a front end loaded from disk. Empty, the default, refuses every
    // file:// URL of a post, as for a front end from the web. A run asks once, when it starts.
    void setLocalFileRoot(const QString& folder);
    QString localFileRoot() const override;

    // The selected template (or the first listed one while none is selected), loaded afresh; its
    // preview path is stored under branding_template_file. Nothing when there is no template or
    // it does not load. The print runs load their own, with a fallback to the first template.
    std::unique_ptr<TETemplateDocument> getTemplateDocumentInstance();

    // The cap's checks (PrintCap).
    bool checkIfMorePrintsAreAllowedForUser(const std::optional<QString>& username) const override;
    bool checkIfMorePrintsAreAllowed(const QString& mediaID) const;
    // A composed print: the cap's final check counts it and requests it, or refuses it.
    void didFinishLayoutImagesInTemplate(const QString& printImagePath,
                                         const QString& mediaID) override;

    // Blocks until both queues are empty and idle.
    void waitUntilAllOperationsAreFinished();

    // For the start-up sequence: logs kInvalidCertificatesWarning when ALLOW_INVALID_CERTIFICATES
    // is on, and returns whether it is.
    static bool warnIfInvalidCertificatesAllowed();

private:
    void queueOperation(OperationQueue& queue, const QString& mediaID, bool explicitPrint);

    TETemplateLibrary& library_;
    mutable std::mutex localFileRootMutex_;
    QString localFileRoot_;
    MediaCache instagramMediaInfo_;
    PrintCap printCap_;
    // Declared last so they are drained before anything their operations use goes away.
    OperationQueue mediaDownloadQueue_;
    OperationQueue manuallyRequestedPrintQueue_;
};
