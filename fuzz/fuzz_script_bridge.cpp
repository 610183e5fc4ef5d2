// A message from the web page: the first line of the bytes is the channel name, the rest the body
// as the page side sends it (wrapped in a one-element JSON array). The bridge's actions do what
// the web view host does with a record, storing it in a media cache, but their queues only record
// what would be downloaded or printed.
#include "FuzzSupport.h"
#include "bridge/ScriptBridge.h"
#include "composition/MediaCache.h"

namespace {

struct RecordingQueues {
    MediaCache cache;
    QStringList downloads;
    QStringList prints;
    int fullscreenChanges = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = FuzzSupport::bytes(data, size);
    const qsizetype newline = input.indexOf('\n');
    const QString channel = QString::fromUtf8(newline < 0 ? input : input.left(newline));
    const QString body = newline < 0 ? QString() : QString::fromUtf8(input.mid(newline + 1));

    RecordingQueues queues;
    ScriptBridge::Actions actions;
    actions.addImage = [&queues](const QString& mediaJson) {
        if (const std::optional<QString> id = queues.cache.addMediaToCache(mediaJson)) {
            queues.downloads.append(*id);
        }
    };
    actions.printImage = [&queues](const QString& mediaID) { queues.prints.append(mediaID); };
    actions.enterFullscreen = [&queues] { ++queues.fullscreenChanges; };
    actions.exitFullscreen = [&queues] { --queues.fullscreenChanges; };
    ScriptBridge bridge(actions);
    bridge.postMessage(channel, body);

    for (const QString& id : std::as_const(queues.downloads)) {
        if (!MediaRecord::isSafeFileName(id) || !queues.cache.contains(id)) {
            FuzzSupport::fail(QStringLiteral("a download was queued for the record %1").arg(id));
        }
    }
    return 0;
}
