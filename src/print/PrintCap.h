#pragma once

#include <QHash>
#include <QString>
#include <optional>

class MediaCache;

// The per-user print cap: how many prints each poster (by user name, compared exactly) has had
// requested in this run, and whether one more is allowed under the setting MAX_ALLOWED_PRINTS,
// which is read afresh at every check (0: no cap). The counts live in memory only and start from
// zero at every launch.
//
// The counts are guarded by the media cache's lock, so looking a post's user up, checking the cap
// and counting the print happen as one step with respect to every other check, count and cache
// change. Every member may be called from any thread.
class PrintCap {
public:
    // The operator notice for a refused print, and how long it stays.
    static constexpr const char* kNoMorePrintsMessage =
        "Sorry, no more prints are allowed for this user.";
    static constexpr double kNoMorePrintsNoticeSeconds = 5.0;
    // Logged when a composed print is refused at the final check.
    static constexpr const char* kMaximumReachedMessage =
        "Maximum printing count reached for user, not printing.";

    enum class CountResult {
        Counted, // allowed, and the print is counted
        NoUser,  // no cached record, or no user name in it: nothing counted, nothing said
        Refused, // over the cap: logged and the operator told
    };

    // The cap watches the posts of `cache`, which must outlive it.
    explicit PrintCap(const MediaCache& cache);
    PrintCap(const PrintCap&) = delete;
    PrintCap& operator=(const PrintCap&) = delete;

    // The rule: a print is allowed when the cap is 0 or greater than the user's count.
    static bool isPrintAllowed(qint64 count, qint64 cap);
    // MAX_ALLOWED_PRINTS as stored now.
    static qint64 maxAllowedPrints();

    // False without a user name; otherwise the rule for the user's current count.
    bool checkIfMorePrintsAreAllowedForUser(const std::optional<QString>& username) const;
    // The rule for the user of the cached post `mediaID`; false when the post is not cached or
    // has no user name.
    bool checkIfMorePrintsAreAllowed(const QString& mediaID) const;

    // The final check of a composed print, made in one step: when the post's user may have one
    // more print, it is counted. A refusal logs kMaximumReachedMessage and shows the operator
    // kNoMorePrintsMessage.
    CountResult countPrintIfAllowed(const QString& mediaID);

    // Prints counted so far for the user (0 for a name never counted).
    qint64 printCountForUser(const QString& username) const;

private:
    const MediaCache& cache_;
    // Guarded by the cache's lock.
    QHash<QString, qint64> counts_;
};
