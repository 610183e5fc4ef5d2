#pragma once

#include "platform/Http.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <utility>

// Shared file, naming, settings and validation helpers. Every function may be called from any
// thread except showAlertWithMessage(), which belongs to the main thread.
class BrelUtils {
public:
    enum class AlertStyle { Warning, Informational, Critical };
    using AlertPresenter =
        std::function<void(const QString& message, const QString& informativeText, AlertStyle)>;

    // The data directory, always ending in "/". Stores the Pictures default on first use.
    static QString getDataDirectory();
    static bool hasValue(const QString& text);
    // Deletes everything below `folder`, keeping the folder. True also when it does not exist.
    static bool clearDirectory(const QString& folder);
    static void clearIncomingAndProcessingDirectories();
    static QString getAnalyticsQueueFolderPath();

    // The application installs the presenter that shows a modal alert; without one the alert is
    // written to the log.
    static void setAlertPresenter(AlertPresenter presenter);
    static void showAlertWithMessage(const QString& message, const QString& informativeText,
                                     AlertStyle style);

    // The largest size of the source's aspect ratio that fits the box; a source without area
    // gives an empty size.
    static QSizeF changeSizeWithAspectRatio(const QSizeF& box, const QSizeF& source);
    static QColor NSColorToCGColor(const QColor& color);

    static void setUserSetting(const QVariant& value, const QString& key);
    static QVariant getUserSettingForKey(const QString& key);
    static bool isInternetRechable();

    static void createDirectoryAtPath(const QString& path);
    // Each returns the error text, or nothing on success. Paths may be file:// URLs.
    static std::optional<QString> moveFileFrom(const QString& source, const QString& destination);
    static std::optional<QString> copyFileFrom(const QString& source, const QString& destination);
    static bool removeFileAtPath(const QString& path);

    static QString getNewPrintedImageName();
    static QString getNewPrintedImageName(const QDateTime& now);
    static QString getUniqueFileNameForName(const std::optional<QString>& name);
    static QString getUniqueFileNameForName(const std::optional<QString>& name,
                                            const QDateTime& now);
    static QString randomStringWithLength(int count);
    static int getRandomNumber();
    static QString getAnonymousUserId();
    static QString getUniqueUUID();
    static bool isValidPhoneNumber(const QString& text);
    static bool NSStringIsValidEmail(const std::optional<QString>& text);
    static QString dateToString(const QDateTime& date);
    static std::optional<QDateTime> stringToDate(const QString& text);
    // "key=value" pairs joined by "&". Keys and values keep letters, digits and
    // -._~!$&'()*+,;=:@/? ; every other character becomes %XX for each of its UTF-8 bytes.
    static QByteArray encodeDictionary(const QList<std::pair<QString, QString>>& entries);
    // The HTTP options every request of the station starts from: server certificates verified
    // unless the setting ALLOW_INVALID_CERTIFICATES is on.
    static Http::Options httpOptions();
    // The time limit of one photo or profile-photo download: DOWNLOAD_TIMEOUT_SECONDS, or 20
    // seconds while it is absent or not positive; at most an hour.
    static int downloadTimeoutSeconds();
    // httpOptions() for a post's photo or profile photo: the whole transfer limited to
    // downloadTimeoutSeconds(), file:// URLs read only from below `localFileRoot` (none when it is
    // empty).
    static Http::Options photoDownloadOptions(const QString& localFileRoot);
    // The parsed JSON body, or nothing; `error` gets the transport failure text.
    static std::optional<QVariant> sendSyncHTTPGetRequestAt(const QString& url, QString* error);

    // The web view registers what clearing its cookies and cache means; nothing else keeps any.
    static void setCookieAndCacheClearer(std::function<void()> clearer);
    static void clearHTTPCookiesAndCache();

    static QList<int> getAllSharingType();
    static QMap<int, QString> getSharingTypeMapping();
};

// The MD5 digest of the text's UTF-8 bytes as 32 upper-case hexadecimal digits.
QString MD5String(const QString& text);
