/*
 * Runs one post through the print pipeline. main() wraps startDownloading() in a cancellation
 * check and an exception handler. startDownloading() checks the media ID, fetches the photo into
 * originals/, and then, when printing is wanted and the delegate's cap check passes, composes
 * prints/<id>.jpg with a LayoutEngine and a freshly loaded template and reports it to the
 * delegate. The delegate's local file root is asked for once and given to both the download and
 * the engine. Failures are logged or shown to the operator, and the run ends without returning an
 * error.
 */
#include "print/DownloadOperation.h"

#include "composition/LayoutEngine.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "print/OperatorNotice.h"
#include "print/PrintCap.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLibrary.h"
#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdlib>
#include <exception>
#include <execinfo.h>

namespace {

const QString kOriginalsFolder = QStringLiteral("originals/");
const QString kPrintsFolder = QStringLiteral("prints/");
const QString kJpegExtension = QStringLiteral(".jpg");
constexpr int kMaxStackFrames = 64;

// The frames of the calling thread, one per line.
QString callStackText() {
    // backtrace fills at most kMaxStackFrames entries, and count is how many it actually filled.
    void* frames[kMaxStackFrames];
    const int count = backtrace(frames, kMaxStackFrames);
    // All the strings sit in one malloc'd block, so the single free below releases them. A null
    // result gives empty text instead of a partial trace.
    char** symbols = backtrace_symbols(frames, count);
    if (symbols == nullptr) {
        return QString();
    }
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        lines.append(QString::fromLocal8Bit(symbols[i]));
    }
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

DownloadOperation::DownloadOperation(const QString& mediaID, const MediaRecord& mediaJSON,
                                     bool doesRequestedExplictPrint,
                                     DownloadOperationDelegate& delegate,
                                     TETemplateLibrary& library)
    : mediaID_(mediaID), mediaJSON_(mediaJSON),
      doesRequestedExplictPrint_(doesRequestedExplictPrint), delegate_(delegate),
      library_(library) {}

void DownloadOperation::main() {
    if (isCancelled()) {
        return;
    }
    // Only std::exception is caught; anything else leaves main(). The stack logged is the
    // handler's own, because the throwing frames are already unwound.
    try {
        startDownloading();
    } catch (const std::exception& error) {
        Log::error(QString::fromLatin1(kGotErrorMessage).arg(QString::fromUtf8(error.what())));
        Log::error(QString::fromLatin1(kCallStackMessage).arg(callStackText()));
    }
}

void DownloadOperation::startDownloading() {
    if (isCancelled()) {
        return;
    }
    // The ID becomes part of both file paths, so it is rejected before any path is built.
    if (!MediaRecord::isSafeFileName(mediaID_)) {
        Log::error(QString::fromLatin1(kUnsafeIdMessage).arg(mediaID_));
        return;
    }
    const QString dataDirectory = BrelUtils::getDataDirectory();
    // With data directory "/d/" and ID "42" this gives "/d/originals/42.jpg". The directory must
    // end in a separator because the parts are simply concatenated.
    const QString saveAtURL = photoPathForID(dataDirectory, mediaID_);
    // One answer for the whole run, so photo and profile photo follow the same rule.
    const QString localFileRoot = delegate_.localFileRoot();
    // fetchPhoto returns false only for a failed transfer. A file already on disk, a post without
    // images, or one without a URL all let the run continue.
    if (!fetchPhoto(saveAtURL, localFileRoot)) {
        return;
    }
    // Second cancellation point, after the download and before any composing.
    if (isCancelled() || !isPrintingWanted()) {
        return;
    }
    if (!delegate_.checkIfMorePrintsAreAllowedForUser(mediaJSON_.username())) {
        OperatorNotice::showError(QString::fromLatin1(PrintCap::kNoMorePrintsMessage),
                                  PrintCap::kNoMorePrintsNoticeSeconds);
        return;
    }

    // The print image is replaced atomically by the layout engine, never deleted first: a print
    // requested by an earlier run may still be waiting to read it.
    const QString printImagePath = printImagePathForID(dataDirectory, mediaID_);
    // Creates prints/ so the layout engine has a folder to write into.
    QDir().mkpath(dataDirectory + kPrintsFolder);
    LayoutEngine engine(dataDirectory);
    engine.setLocalFileRoot(localFileRoot);
    const std::unique_ptr<TETemplateDocument> document = getTemplateDocumentInstance();
    if (!document) {
        Log::error(QString::fromLatin1(kNoTemplateMessage).arg(mediaID_));
        return;
    }
    if (!engine.LayoutImagesInTemplate(document.get(), QStringList{saveAtURL}, mediaJSON_,
                                       printImagePath)) {
        Log::error(QString::fromLatin1(kPrintImageNotWrittenMessage).arg(mediaID_));
        return;
    }
    // Reached only after the layout engine reports success, so the delegate never gets a path that
    // was not written.
    delegate_.didFinishLayoutImagesInTemplate(printImagePath, mediaID_);
}

bool DownloadOperation::fetchPhoto(const QString& saveAtURL, const QString& localFileRoot) {
    // An existing original counts as success, so a post already downloaded is composed again
    // without a new transfer.
    if (QFile::exists(saveAtURL)) {
        Log::info(QString::fromLatin1(kAlreadyDownloadedMessage).arg(mediaID_));
        return true;
    }
    if (!mediaJSON_.hasImages()) {
        return true;
    }
    const std::optional<QString> url = mediaJSON_.photoUrl();
    if (!url) {
        Log::error(QString::fromLatin1(kNoImageUrlMessage));
        return true;
    }
    // Creates originals/ before the transfer writes into it.
    QDir().mkpath(QFileInfo(saveAtURL).path());
    const Http::Response response =
        Http::downloadToFile(*url, saveAtURL, downloadOptions(localFileRoot));
    if (!response.ok) {
        Log::error(QString::fromLatin1(kDownloadFailedMessage).arg(*url));
        Log::warning(
            QString::fromLatin1(kDownloadFailureReasonMessage).arg(mediaID_, response.error));
        // Only explicit requests notify the operator; an automatic print that fails is only
        // logged.
        if (doesRequestedExplictPrint_) {
            // A timeout names the current limit, e.g. "within 20 seconds" when BrelUtils reports
            // 20.
            const QString notice = response.timedOut ? QString::fromLatin1(kPhotoTimedOutNotice)
                                                           .arg(BrelUtils::downloadTimeoutSeconds())
                                                     : QString::fromLatin1(kPhotoFailedNotice);
            OperatorNotice::showError(notice, kPhotoFailedNoticeSeconds);
        }
        return false;
    }
    return true;
}

bool DownloadOperation::isPrintingWanted() const {
    // An explicit request short-circuits, so the setting is read only for automatic runs.
    return doesRequestedExplictPrint_ ||
           UserDefaults::standard().boolForKey(SettingsKeys::SHOULD_AUTO_PRINT);
}

std::unique_ptr<TETemplateDocument> DownloadOperation::getTemplateDocumentInstance() {
    return library_.loadSelectedTemplate(true);
}

Http::Options DownloadOperation::downloadOptions(const QString& localFileRoot) {
    return BrelUtils::photoDownloadOptions(localFileRoot);
}

QString DownloadOperation::photoPathForID(const QString& dataDirectory, const QString& mediaID) {
    return dataDirectory + kOriginalsFolder + mediaID + kJpegExtension;
}

QString DownloadOperation::printImagePathForID(const QString& dataDirectory,
                                               const QString& mediaID) {
    // Same file name as the original, in prints/ instead of originals/.
    return dataDirectory + kPrintsFolder + mediaID + kJpegExtension;
}
