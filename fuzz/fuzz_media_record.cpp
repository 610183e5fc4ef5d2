// A media record as the web page hands it over: the bytes are the record's JSON text, stored in a
// media cache and read back the way the layout engine fills in a print.
#include "FuzzSupport.h"
#include "composition/LayoutEngine.h"
#include "composition/MediaCache.h"
#include "composition/MediaRecord.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MediaCache cache;
    const std::optional<QString> id = cache.addMediaToCache(
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!id) {
        if (cache.count() != 0) {
            FuzzSupport::fail(QStringLiteral("a dropped record was stored"));
        }
        return 0;
    }
    if (!MediaRecord::isSafeFileName(*id)) {
        FuzzSupport::fail(QStringLiteral("a record with the unsafe id %1 was stored").arg(*id));
    }
    const std::optional<MediaRecord> record = cache.recordForId(*id);
    if (!record || record->id() != id) {
        FuzzSupport::fail(QStringLiteral("the record stored under %1 can't be found").arg(*id));
    }

    LayoutEngine::usernameValue(*record);
    LayoutEngine::captionValue(*record);
    LayoutEngine::linkValue(*record);
    LayoutEngine::dateValue(*record);
    record->hasImages();
    record->photoUrl();
    record->profilePictureUrl();
    record->isTwitter();
    return 0;
}
