#pragma once

#include "composition/MediaRecord.h"

#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

class TETemplateDocument;
class TETemplateLayer;

// Lays one post into one template and writes the print image: the photos go into the photo slots,
// the poster's profile photo (downloaded into the data directory's originals/profiles/, within
// DOWNLOAD_TIMEOUT_SECONDS) into the profile-photo layers, the user name, date, caption and link
// into the data fields; then the page is rendered at one pixel per template pixel and written as a
// JPEG at 72 pixels per inch.
//
// An engine serves one post on the thread that calls it and is then dropped. The document it
// fills is the caller's private copy of the template: the fill-in changes it (placed photos,
// photo numbers, texts, profile photos) and it is never saved.
class LayoutEngine {
public:
    static constexpr const char* kNegativePhotoNumberMessage =
        "TETemplateDocument: photo number is negetive so can't add this photo..";
    // "%1" is the profile photo's URL, "%2" the transfer's own words.
    static constexpr const char* kProfilePhotoFailedMessage =
        "LayoutEngine - profile photo (%1) not downloaded: %2";

    // Profile photos are stored in the originals/profiles/ folder of the data directory.
    LayoutEngine();
    explicit LayoutEngine(const QString& dataDirectory);

    // The folder below which a file:// profile photo URL may be read. Empty (the default) refuses
    // every file:// URL, and the profile photo is drawn as after a failed download.
    void setLocalFileRoot(const QString& folder) { localFileRoot_ = folder; }

    // The whole job, blocking for the profile-photo download. Without a document nothing at all
    // happens. True when the print image was written to `outputImagePath`.
    bool LayoutImagesInTemplate(TETemplateDocument* templateToProcess,
                                const QStringList& imagesArray, const MediaRecord& mediaJSON,
                                const QString& outputImagePath);
    // The steps after the profile photo was fetched: fill in, render, write. True when the print
    // image was written.
    bool layoutTemplate();
    // Writes finalImage() as JPEG (quality 85), replacing the file atomically: a reader sees the
    // old file or the new one, never a missing or partial one. False, after an error line, when
    // there is no image or the file can't be written.
    bool writeImageToDisk(const QString& path) const;

    const QImage& finalImage() const { return finalImage_; }
    // Where the profile photo was stored: none when the template has no profile-photo layer or
    // the record has no profile photo. Set even when the download failed.
    const std::optional<QString>& profileImagePath() const { return profileImagePath_; }

    // Where the profile photo at `url` is stored: <data directory>originals/profiles/<SHA-256 of
    // the whole URL in hex>.<extension>. The name never comes from the poster's text, so no
    // profile photo can replace a post's photo (originals/<id>.jpg) or another poster's profile
    // photo of the same file name. The extension is that of the URL's last path segment, lower
    // case, when it is one to five letters and digits; else "jpg".
    static QString profilePhotoPathForURL(const QString& dataDirectory, const QString& url);

    // Fills the "Photo" layers, in layer order, with the photos at `paths` (the first is photo 1):
    // a layer shows photo min(photoNumber, number of Photo layers); a layer whose photo is not
    // among the paths is left as it is, one whose number is 0 or less is logged and left as it
    // is. A filled layer gets the photo fitted and centred into its frame inside the outline
    // (photoFrameInLayer()) and photo number -1, so its placeholder is hidden; a photo that is
    // missing or can't be read (logged) leaves the slot empty.
    static void addImagesToDocumentLayers(TETemplateDocument& document, const QStringList& paths);
    // Gives every "ProfilePhoto" layer the picture at `path`. A picture that can't be read draws
    // nothing (the placeholder is not shown either). Nothing happens for an empty path.
    static void addProfilePhotoToLayers(TETemplateDocument& document, const QString& path);
    // Sets the text of every "UserDataElement" layer by its data element: user name, date,
    // caption or link; other data elements are left alone. A null date lets the date layers show
    // their sample text.
    static void addUserDataElementValuesToLayersForUsername(TETemplateDocument& document,
                                                            const QString& username,
                                                            const QString& date,
                                                            const QString& caption,
                                                            const QString& url);
    // The whole page at one pixel per template pixel, recorded at 72 pixels per inch. A null
    // image when the page can't be rendered.
    static QImage getDocumentAsImage(const TETemplateDocument& document);

    // Where a placed photo goes in a "Photo" layer (layer coordinates): inside an outline of
    // thickness t > 0 the frame (trunc t, trunc t, trunc(width - 2t), trunc(height - 2t)),
    // otherwise the whole layer. Never negative in size.
    static QRect photoFrameInLayer(const TETemplateLayer& layer);

    // The data field values of a record. A missing or empty user name, caption or link reads as
    // a single space, so the field stays blank instead of showing its sample text.
    static QString usernameValue(const MediaRecord& record);
    static QString captionValue(const MediaRecord& record);
    // The link without any "http://", "https://" or "www." (case-sensitive, anywhere in it).
    static QString linkValue(const MediaRecord& record);
    static QString removeLinkPrefixes(const QString& link);
    // The post's time as "<d MMM yy> at <hh:mma>" in the user's locale and time zone, with every
    // lower-case "m" removed from the time ("01:30am" becomes "01:30a"). Null when the record has
    // no usable date.
    static QString dateValue(const MediaRecord& record);
    static QString formatPostDate(const QDateTime& date);

    // Gives the image one point per pixel; the pixels are untouched.
    static QImage& resizeImageSeventyTwoDPI(QImage& image);
    // Writes the image scaled to `size` (pixels, truncated; 72 pixels per inch) as JPEG with
    // quality 85, atomically. False, after an error line, when it can't be scaled or written.
    static bool saveThumbImage(const QImage& image, const QString& path, const QSizeF& size);

private:
    void fetchProfilePhoto(const QString& url);
    static void setProfilePhotoOfLayers(TETemplateDocument& document, const QImage& picture);

    QString dataDirectory_;
    QString localFileRoot_;
    TETemplateDocument* templateToProcess_ = nullptr;
    QStringList imagesArray_;
    MediaRecord mediaJSON_;
    QString outputImagePath_;
    std::optional<QString> profileImagePath_;
    bool profilePhotoDownloaded_ = false;
    QImage finalImage_;
};
