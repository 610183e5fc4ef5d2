/*
 * Routes posts from the media cache onto two operation queues. addMediaToCache caches a record and
 * queues a prefetch, and processInstagramMediaForPrinting queues an explicit print; both go
 * through queueOperation, which builds a DownloadOperation with this pipeline as its delegate and
 * the template library. While running, the operations call back into the cap checks,
 * localFileRoot() and didFinishLayoutImagesInTemplate(). That last call counts the print through
 * PrintCap and posts the print notification. localFileRoot_ is the one field shared across
 * threads, so its mutex guards it.
 */
#include "print/PrintPipeline.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "print/PrintInfo.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLibrary.h"
#include "utils/SettingsKeys.h"

#include <QVariantMap>

PrintPipeline::PrintPipeline() : PrintPipeline(TETemplateLibrary::sharedLibrary()) {}

// printCap_ is built on instagramMediaInfo_, which is declared before it and so is constructed
// first; reordering those members would hand PrintCap an unconstructed cache.
PrintPipeline::PrintPipeline(TETemplateLibrary& library)
    : library_(library), printCap_(instagramMediaInfo_),
      mediaDownloadQueue_(QString::fromLatin1(kMediaDownloadQueueName)),
      manuallyRequestedPrintQueue_(QString::fromLatin1(kManuallyRequestedPrintQueueName)) {}

PrintPipeline::~PrintPipeline() = default;

void PrintPipeline::addMediaToCache(const QString& jsonText) {
    // A prefetch is queued only when the cache reports an id for the accepted record; JSON it
    // drops queues nothing.
    if (const std::optional<QString> mediaID = instagramMediaInfo_.addMediaToCache(jsonText)) {
        downloadMediaIfNeededForID(*mediaID);
    }
}

void PrintPipeline::downloadMediaIfNeededForID(const QString& mediaID) {
    queueOperation(mediaDownloadQueue_, mediaID, false);
}

void PrintPipeline::processInstagramMediaForPrinting(const QString& mediaID) {
    queueOperation(manuallyRequestedPrintQueue_, mediaID, true);
}

void PrintPipeline::queueOperation(OperationQueue& queue, const QString& mediaID,
                                   bool explicitPrint) {
    // The record is looked up when the operation is queued, not when it runs, so an id not yet
    // cached is silently ignored.
    const std::optional<MediaRecord> record = instagramMediaInfo_.recordForId(mediaID);
    if (!record) {
        return;
    }
    // explicitPrint is the only difference between a prefetch (false) and a requested print
    // (true).
    queue.addOperation(
        std::make_shared<DownloadOperation>(mediaID, *record, explicitPrint, *this, library_));
}

void PrintPipeline::cancelPrefetches() {
    mediaDownloadQueue_.cancelAllOperations();
}

void PrintPipeline::setLocalFileRoot(const QString& folder) {
    // Operations read the root from their own threads, hence the lock on both the setter and the
    // getter.
    std::lock_guard lock(localFileRootMutex_);
    localFileRoot_ = folder;
}

QString PrintPipeline::localFileRoot() const {
    std::lock_guard lock(localFileRootMutex_);
    return localFileRoot_;
}

std::unique_ptr<TETemplateDocument> PrintPipeline::getTemplateDocumentInstance() {
    return library_.loadSelectedTemplate(false);
}

bool PrintPipeline::checkIfMorePrintsAreAllowedForUser(
    const std::optional<QString>& username) const {
    return printCap_.checkIfMorePrintsAreAllowedForUser(username);
}

bool PrintPipeline::checkIfMorePrintsAreAllowed(const QString& mediaID) const {
    return printCap_.checkIfMorePrintsAreAllowed(mediaID);
}

void PrintPipeline::didFinishLayoutImagesInTemplate(const QString& printImagePath,
                                                    const QString& mediaID) {
    // Any result other than Counted, such as a refusal by the cap, posts nothing and leaves the
    // composed image unprinted.
    if (printCap_.countPrintIfAllowed(mediaID) != PrintCap::CountResult::Counted) {
        return;
    }
    NotificationCenter::defaultCenter().post(kPrintCodeNotification, nullptr,
                                             QVariantMap{{kUrlOfImageToPrintKey, printImagePath}});
}

void PrintPipeline::waitUntilAllOperationsAreFinished() {
    // The prefetch queue is drained first, then the print queue; each wait blocks only on its own
    // queue.
    mediaDownloadQueue_.waitUntilAllOperationsAreFinished();
    manuallyRequestedPrintQueue_.waitUntilAllOperationsAreFinished();
}

bool PrintPipeline::warnIfInvalidCertificatesAllowed() {
    const bool allowed =
        UserDefaults::standard().boolForKey(SettingsKeys::ALLOW_INVALID_CERTIFICATES);
    if (allowed) {
        Log::warning(QString::fromLatin1(kInvalidCertificatesWarning));
    }
    return allowed;
}
