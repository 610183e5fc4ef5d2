/*
 * Fills a template with one post and writes the print. LayoutImagesInTemplate() stores the job in
 * members and downloads the poster's profile photo when the template has a layer for it and the
 * record has a URL. It then calls layoutTemplate(), which places the photos, sets the profile
 * pictures and data-field texts, renders the page through DocumentRenderer and writes the JPEG.
 * The members carry the job between these calls; the static helpers work on the document alone.
 */
#include "composition/LayoutEngine.h"

#include "composition/DocumentRenderer.h"
#include "imaging/ImageAdditions.h"
#include "platform/Http.h"
#include "platform/Log.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLayer.h"
#include "templates/TEUtils.h"
#include "utils/BrelDate.h"
#include "utils/BrelUtils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace {

const QString kBlank = QStringLiteral(" ");
const QString kDayPattern = QStringLiteral("d MMM yy");
const QString kTimePattern = QStringLiteral("hh:mma");
const QString kProfilesFolder = QStringLiteral("originals/profiles/");
const QString kDefaultProfilePhotoExtension = QStringLiteral("jpg");
constexpr qsizetype kMaximumExtensionLength = 5;

bool hasLayerOfType(const TETemplateDocument& document, const char* type) {
    return std::any_of(document.layers().cbegin(), document.layers().cend(),
                       [type](const TETemplateLayer* layer) { return layer->type() == type; });
}

// A field value: missing and empty both read as a blank.
QString valueOrBlank(const std::optional<QString>& value) {
    if (!value || value->isEmpty()) {
        return kBlank;
    }
    return *value;
}

QString withTrailingSeparator(const QString& folder) {
    // Keeps path joins to a single slash: "data" and "data/" both become "data/".
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A picture that draws nothing: what a profile-photo layer shows when its file can't be read.
QImage emptyPicture() {
    // A null image would make drawProfilePhoto() show the silhouette. This 1 x 1 transparent image
    // is not null, so the layer draws nothing instead.
    QImage picture(1, 1, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    return picture;
}

} // namespace

LayoutEngine::LayoutEngine() : LayoutEngine(BrelUtils::getDataDirectory()) {}

LayoutEngine::LayoutEngine(const QString& dataDirectory)
    : dataDirectory_(withTrailingSeparator(dataDirectory)) {}

bool LayoutEngine::LayoutImagesInTemplate(TETemplateDocument* templateToProcess,
                                          const QStringList& imagesArray,
                                          const MediaRecord& mediaJSON,
                                          const QString& outputImagePath) {
    if (templateToProcess == nullptr) {
        return false;
    }
    // Every member of the previous job is replaced or reset here, so a reused engine carries no
    // profile photo or image over.
    templateToProcess_ = templateToProcess;
    imagesArray_ = imagesArray;
    mediaJSON_ = mediaJSON;
    outputImagePath_ = outputImagePath;
    profileImagePath_.reset();
    profilePhotoDownloaded_ = false;
    finalImage_ = QImage();

    if (hasLayerOfType(*templateToProcess_, TELayerType::ProfilePhoto)) {
        // Without a URL, profileImagePath_ stays empty and the layers keep whatever picture they
        // already had.
        if (const std::optional<QString> url = mediaJSON_.profilePictureUrl()) {
            fetchProfilePhoto(*url);
        }
    }
    // The result is layoutTemplate()'s even when the profile photo download failed; that failure
    // only changes the picture drawn.
    return layoutTemplate();
}

void LayoutEngine::fetchProfilePhoto(const QString& url) {
    const QString path = profilePhotoPathForURL(dataDirectory_, url);
    // The profiles folder is created first, so the download has somewhere to write.
    QDir().mkpath(QFileInfo(path).path());
    // The download replaces the file atomically, so another print of the same poster never finds
    // it missing. A failed download draws no profile photo.
    const Http::Response response =
        Http::downloadToFile(url, path, BrelUtils::photoDownloadOptions(localFileRoot_));
    if (!response.ok) {
        Log::warning(QString::fromLatin1(kProfilePhotoFailedMessage).arg(url, response.error));
    }
    // The path is recorded even on failure; profilePhotoDownloaded_ then tells layoutTemplate() to
    // use the empty picture.
    profileImagePath_ = path;
    profilePhotoDownloaded_ = response.ok;
}

QString LayoutEngine::profilePhotoPathForURL(const QString& dataDirectory, const QString& url) {
    // The hash covers the whole URL, query included, so two URLs that differ only in their query
    // get separate files.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
    const QString path = QUrl(url).path();
    // QUrl::path() excludes the query and fragment. With no slash, lastIndexOf gives -1 and the
    // whole path is taken.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    // Examples: a last segment "Pic.PNG" gives "png", while "photo" (no dot), "a.jpeg-large" (a
    // hyphen) or "a.abcdef" (six characters) fall back to "jpg".
    const bool usable = !extension.isEmpty() && extension.size() <= kMaximumExtensionLength &&
                        std::all_of(extension.cbegin(), extension.cend(), [](QChar c) {
                            return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
                        });
    if (!usable) {
        extension = kDefaultProfilePhotoExtension;
    }
    return withTrailingSeparator(dataDirectory) + kProfilesFolder + hash + QLatin1Char('.') +
           extension;
}

bool LayoutEngine::layoutTemplate() {
    if (templateToProcess_ == nullptr) {
        return false;
    }
    TETemplateDocument& document = *templateToProcess_;
    // Each fill-in step only sets layer properties; the render below reads them all at once.
    addImagesToDocumentLayers(document, imagesArray_);
    if (profileImagePath_) {
        if (profilePhotoDownloaded_) {
            addProfilePhotoToLayers(document, *profileImagePath_);
        } else {
            // A failed download draws nothing rather than the placeholder silhouette.
            setProfilePhotoOfLayers(document, emptyPicture());
        }
    }
    addUserDataElementValuesToLayersForUsername(document, usernameValue(mediaJSON_),
                                                dateValue(mediaJSON_), captionValue(mediaJSON_),
                                                linkValue(mediaJSON_));
    finalImage_ = getDocumentAsImage(document);
    return writeImageToDisk(outputImagePath_);
}

bool LayoutEngine::writeImageToDisk(const QString& path) const {
    return ImageAdditions::writeImage(finalImage_, path, ImageAdditions::ImageFileType::Jpeg,
                                      ImageAdditions::kPrintJpegQuality);
}

void LayoutEngine::addImagesToDocumentLayers(TETemplateDocument& document,
                                             const QStringList& paths) {
    // Counted over the whole document before the loop, so the cap applies the same way to every
    // layer.
    const qint64 photoLayerCount = std::count_if(
        document.layers().cbegin(), document.layers().cend(),
        [](const TETemplateLayer* layer) { return layer->type() == TELayerType::Photo; });
    const qint64 photoCount = paths.size();

    for (TETemplateLayer* layer : document.layers()) {
        if (layer->type() != TELayerType::Photo) {
            continue;
        }
        // Numbers past the layer count are capped: with 3 Photo layers, number 5 shows photo 3,
        // and with only 2 paths index 2 is past the list and the layer is skipped.
        const qint64 number = std::min(layer->photoNumber(), photoLayerCount);
        const qint64 index = number - 1;
        // This test comes before the sign check. A number of 0 or less gives a negative index,
        // which always passes here and is then logged.
        if (index >= photoCount) {
            continue;
        }
        if (number <= 0) {
            Log::error(QString::fromLatin1(kNegativePhotoNumberMessage));
            continue;
        }
        const QRect frame = photoFrameInLayer(*layer);
        // A record without a photo leaves no file behind; that is no error.
        const QString& path = paths.at(index);
        const std::optional<QImage> photo =
            QFileInfo::exists(path) ? ImageAdditions::readImage(path, frame.size()) : std::nullopt;
        layer->setPlacedPhoto(photo.value_or(QImage()), QRectF(frame));
        // -1 marks the slot as placed even when the photo could not be read. drawLayer() then
        // leaves the fill clear and drawPlacedPhoto() skips the null image, so the slot shows
        // empty.
        layer->setPhotoNumber(-1);
    }
}

void LayoutEngine::addProfilePhotoToLayers(TETemplateDocument& document, const QString& path) {
    if (path.isEmpty() || !hasLayerOfType(document, TELayerType::ProfilePhoto)) {
        return;
    }
    // A missing file is no error here: the download may have failed, which is not reported.
    const std::optional<QImage> picture =
        QFile::exists(path) ? ImageAdditions::readImage(path) : std::nullopt;
    setProfilePhotoOfLayers(document, picture.value_or(emptyPicture()));
}

void LayoutEngine::setProfilePhotoOfLayers(TETemplateDocument& document, const QImage& picture) {
    for (TETemplateLayer* layer : document.layers()) {
        if (layer->type() == TELayerType::ProfilePhoto) {
            layer->setPhotoImage(picture);
        }
    }
}

void LayoutEngine::addUserDataElementValuesToLayersForUsername(TETemplateDocument& document,
                                                               const QString& username,
                                                               const QString& date,
                                                               const QString& caption,
                                                               const QString& url) {
    for (TETemplateLayer* layer : document.layers()) {
        if (layer->type() != TELayerType::UserDataElement) {
            continue;
        }
        switch (layer->imageDataType()) {
        case TEDataElement::UserName:
            layer->setText(username);
            break;
        case TEDataElement::Date:
            layer->setText(date);
            break;
        case TEDataElement::Caption:
            layer->setText(caption);
            break;
        case TEDataElement::Uri:
            layer->setText(url);
            break;
        default:
            break;
        }
    }
}

QImage LayoutEngine::getDocumentAsImage(const TETemplateDocument& document) {
    QImage page = DocumentRenderer::renderDocument(document, 1.0);
    if (!page.isNull()) {
        ImageAdditions::setResolution(page, 72.0);
    }
    return page;
}

QRect LayoutEngine::photoFrameInLayer(const TETemplateLayer& layer) {
    // Template geometry comes from files; keep it inside what an int can hold.
    const double width = std::trunc(std::min(layer.frame().width(), 1e9));
    const double height = std::trunc(std::min(layer.frame().height(), 1e9));
    const double thickness = layer.strokeThickness();
    if (!(thickness > 0.0) || !std::isfinite(thickness)) {
        // Without an outline the slot is the whole layer, with negative sizes clamped to 0.
        return QRect(0, 0, static_cast<int>(std::max(0.0, width)),
                     static_cast<int>(std::max(0.0, height)));
    }
    // Example: a 100.7 x 60.2 frame with thickness 2.5 gives QRect(2, 2, 95, 55). The sizes
    // truncate to 100 and 60, the inset to 2, and trunc(100 - 5) = 95, trunc(60 - 5) = 55.
    const double inset = std::trunc(std::min(thickness, 1e9));
    const double innerWidth = std::trunc(width - 2.0 * thickness);
    const double innerHeight = std::trunc(height - 2.0 * thickness);
    // max(0.0, …) keeps an outline thicker than half the layer from giving a negative size.
    return QRect(static_cast<int>(inset), static_cast<int>(inset),
                 static_cast<int>(std::max(0.0, innerWidth)),
                 static_cast<int>(std::max(0.0, innerHeight)));
}

QString LayoutEngine::usernameValue(const MediaRecord& record) {
    return valueOrBlank(record.username());
}

QString LayoutEngine::captionValue(const MediaRecord& record) {
    return valueOrBlank(record.captionText());
}

QString LayoutEngine::linkValue(const MediaRecord& record) {
    return removeLinkPrefixes(valueOrBlank(record.link()));
}

QString LayoutEngine::removeLinkPrefixes(const QString& link) {
    QString text = link;
    text.remove(QStringLiteral("http://"));
    text.remove(QStringLiteral("https://"));
    text.remove(QStringLiteral("www."));
    return text;
}

QString LayoutEngine::dateValue(const MediaRecord& record) {
    const std::optional<QDateTime> date = record.createdDate();
    if (!date) {
        return QString();
    }
    return formatPostDate(*date);
}

QString LayoutEngine::formatPostDate(const QDateTime& date) {
    const QString day = BrelDate::format(date, kDayPattern);
    QString time = BrelDate::format(date, kTimePattern);
    time.remove(QLatin1Char('m'));
    return day + QStringLiteral(" at %1").arg(time);
}

QImage& LayoutEngine::resizeImageSeventyTwoDPI(QImage& image) {
    return TEUtils::resizeImageSeventyTwoDPI(image);
}

bool LayoutEngine::saveThumbImage(const QImage& image, const QString& path, const QSizeF& size) {
    QImage picture = image;
    const std::optional<QImage> thumb = ImageAdditions::resizeImageToSize(picture, size);
    // When no thumbnail can be made, nothing is written.
    if (!thumb) {
        return false;
    }
    return ImageAdditions::writeImage(*thumb, path, ImageAdditions::ImageFileType::Jpeg,
                                      ImageAdditions::kPrintJpegQuality);
}
