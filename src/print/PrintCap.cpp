/*
 * Counts prints per poster and enforces the MAX_ALLOWED_PRINTS cap. The counts are kept in
 * counts_, and every read or write of them is made inside MediaCache::withLockedRecords. The cap
 * is read from the defaults before the lock is taken, and the user is looked up by media ID in the
 * locked records. countPrintIfAllowed is the only member that changes a count, and it reports a
 * refusal only after the lock is released.
 */
#include "print/PrintCap.h"

#include "composition/MediaCache.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "print/OperatorNotice.h"
#include "utils/SettingsKeys.h"

namespace {

// Nothing when the media ID is not among the cached records; otherwise whatever user name the
// record itself gives.
std::optional<QString> usernameOf(const MediaCache::Records& records, const QString& mediaID) {
    const auto found = records.constFind(mediaID);
    if (found == records.cend()) {
        return std::nullopt;
    }
    return found->username();
}

} // namespace

PrintCap::PrintCap(const MediaCache& cache) : cache_(cache) {}

// Example: cap 3 allows counts 0, 1 and 2 and refuses at 3; cap 0 allows every count.
bool PrintCap::isPrintAllowed(qint64 count, qint64 cap) {
    return cap == 0 || cap > count;
}

qint64 PrintCap::maxAllowedPrints() {
    return UserDefaults::standard().integerForKey(SettingsKeys::MAX_ALLOWED_PRINTS);
}

bool PrintCap::checkIfMorePrintsAreAllowedForUser(const std::optional<QString>& username) const {
    if (!username) {
        return false;
    }
    const qint64 cap = maxAllowedPrints();
    // The records are not used; the cache's lock is taken only to guard counts_.
    return cache_.withLockedRecords([&](const MediaCache::Records&) {
        return isPrintAllowed(counts_.value(*username, 0), cap);
    });
}

bool PrintCap::checkIfMorePrintsAreAllowed(const QString& mediaID) const {
    const qint64 cap = maxAllowedPrints();
    return cache_.withLockedRecords([&](const MediaCache::Records& records) {
        const std::optional<QString> username = usernameOf(records, mediaID);
        return username && isPrintAllowed(counts_.value(*username, 0), cap);
    });
}

PrintCap::CountResult PrintCap::countPrintIfAllowed(const QString& mediaID) {
    const qint64 cap = maxAllowedPrints();
    // Lookup, check and increment run under one lock, so two concurrent calls for one user at
    // count 2 with cap 3 cannot both be counted.
    const CountResult result = cache_.withLockedRecords([&](const MediaCache::Records& records) {
        const std::optional<QString> username = usernameOf(records, mediaID);
        if (!username) {
            return CountResult::NoUser;
        }
        const qint64 count = counts_.value(*username, 0);
        if (!isPrintAllowed(count, cap)) {
            return CountResult::Refused;
        }
        counts_.insert(*username, count + 1);
        return CountResult::Counted;
    });
    // The notice and the error line are issued after withLockedRecords has returned, so they run
    // outside the cache's lock.
    if (result == CountResult::Refused) {
        OperatorNotice::showError(QString::fromLatin1(kNoMorePrintsMessage),
                                  kNoMorePrintsNoticeSeconds);
        Log::error(QString::fromLatin1(kMaximumReachedMessage));
    }
    return result;
}

qint64 PrintCap::printCountForUser(const QString& username) const {
    return cache_.withLockedRecords(
        [&](const MediaCache::Records&) { return counts_.value(username, 0); });
}
