/*
 * Runs the compose subcommand. It reads option pairs, loads the template file from the template
 * folder and reads the media record. It then takes the photo from --photo, from originals/ in the
 * data directory, or by downloading it there, checks that it decodes, and has LayoutEngine write
 * the print image. Exit code 2 means a bad command line, 1 a later failure with one line on `err`,
 * and 0 success, with the output path printed.
 */
#include "cli/ComposeCommand.h"

#include "cli/CliText.h"
#include "composition/LayoutEngine.h"
#include "composition/MediaRecord.h"
#include "imaging/ImageAdditions.h"
#include "platform/Http.h"
#include "platform/Log.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLibrary.h"
#include "templates/TemplateFile.h"
#include "utils/BrelUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <memory>
#include <optional>

namespace {

const char* const kUsage = "usage: quillary-cli compose --template FOLDER --record FILE.json "
                           "--out FILE.jpg [--photo FILE] [--data-dir DIR]";
const char* const kPrefix = "quillary-cli compose: ";
const QString kNoPhotoUrlMessage = QStringLiteral("Can't retrive image url to download..");
// The record is the operator's own file, so its file:// URLs may name any local file.
const QString kAnyLocalFile = QStringLiteral("/");

const QStringList kRequiredOptions = {QStringLiteral("--template"), QStringLiteral("--record"),
                                      QStringLiteral("--out")};
const QStringList kOptionalOptions = {QStringLiteral("--photo"), QStringLiteral("--data-dir")};

// Returns 2, unlike failure()'s 1, so scripts can tell a malformed command line from a failed
// composition.
int usage(QTextStream& err) {
    err << "quillary-cli: " << kUsage << Qt::endl;
    return 2;
}

int failure(QTextStream& err, const QString& message) {
    // Messages can carry file names, URLs or download errors from outside, so oneLine() keeps each
    // one to a single terminal line.
    err << kPrefix << oneLine(message) << Qt::endl;
    return 1;
}

// Option name to value; nothing for an unknown, repeated or valueless option or a missing
// required one.
std::optional<QMap<QString, QString>> parseOptions(const QStringList& args) {
    QMap<QString, QString> options;
    // Arguments are read strictly as name/value pairs: "--out a.jpg --photo" fails because the
    // last name has no value, and "--out --photo" takes "--photo" as the output path.
    for (qsizetype i = 0; i < args.size(); i += 2) {
        const QString& name = args.at(i);
        const bool known = kRequiredOptions.contains(name) || kOptionalOptions.contains(name);
        if (!known || options.contains(name) || i + 1 >= args.size()) {
            return std::nullopt;
        }
        options.insert(name, args.at(i + 1));
    }
    for (const QString& name : kRequiredOptions) {
        // A required option given an empty value, as in --out "", counts as missing.
        if (options.value(name).isEmpty()) {
            return std::nullopt;
        }
    }
    return options;
}

// The post's photo in the data directory's originals/, downloaded unless it is there already.
// Its path even when the record names no photo (the slot then stays empty); nothing when the
// download failed.
std::optional<QString> fetchPhoto(const MediaRecord& record, const QString& dataDirectory,
                                  QString* problem) {
    const QString folder = dataDirectory + QStringLiteral("originals");
    // The name is the record's id plus ".jpg", so id 42 with data directory "/d/" gives
    // "/d/originals/42.jpg"; the directory must end in "/", which runComposeCommand() ensures.
    const QString path = folder + QLatin1Char('/') + *record.id() + QStringLiteral(".jpg");
    // An existing file is reused without downloading. For a record without images the path is
    // returned with no file behind it, and the caller then skips reading it.
    if (QFileInfo::exists(path) || !record.hasImages()) {
        return path;
    }
    const std::optional<QString> url = record.photoUrl();
    // A missing URL is only logged, and composition continues with the photo slot empty.
    if (!url) {
        Log::error(kNoPhotoUrlMessage);
        return path;
    }
    QDir().mkpath(folder);
    const Http::Response response =
        Http::downloadToFile(*url, path, BrelUtils::photoDownloadOptions(kAnyLocalFile));
    if (!response.ok) {
        *problem = QStringLiteral("can't download the photo from %1: %2").arg(*url, response.error);
        return std::nullopt;
    }
    return path;
}

} // namespace

int runComposeCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    const std::optional<QMap<QString, QString>> options = parseOptions(args);
    if (!options) {
        return usage(err);
    }
    const QString templateFolder = options->value(QStringLiteral("--template"));
    const QString recordPath = options->value(QStringLiteral("--record"));
    const QString outputPath = options->value(QStringLiteral("--out"));
    const QString photoOption = options->value(QStringLiteral("--photo"));
    QString dataDirectory = options->value(QStringLiteral("--data-dir"));
    // A folder given on the command line gets a trailing slash so fetchPhoto() can append
    // "originals" to it directly.
    if (dataDirectory.isEmpty()) {
        dataDirectory = BrelUtils::getDataDirectory();
    } else if (!dataDirectory.endsWith(QLatin1Char('/'))) {
        dataDirectory += QLatin1Char('/');
    }

    // A relative template folder is resolved against the current directory and the result cleaned
    // before loading.
    const QString documentPath = QDir::cleanPath(
        QDir(templateFolder)
            .absoluteFilePath(QString::fromLatin1(TemplateFile::kTemplateFileName)));
    const std::unique_ptr<TETemplateDocument> document =
        TETemplateLibrary::loadDocumentAtPath(documentPath);
    if (!document) {
        return failure(err, QStringLiteral("no valid template in %1").arg(templateFolder));
    }

    QString problem;
    const std::optional<MediaRecord> record = MediaRecord::fromFile(recordPath, &problem);
    if (!record) {
        return failure(err, problem);
    }

    QString photoPath = photoOption;
    if (photoPath.isEmpty()) {
        const std::optional<QString> fetched = fetchPhoto(*record, dataDirectory, &problem);
        if (!fetched) {
            return failure(err, problem);
        }
        photoPath = *fetched;
    }
    // A photo named with --photo must always decode, while a fetched path is checked only when a
    // file exists there, so a record without images proceeds with an empty slot.
    const bool photoExpected = !photoOption.isEmpty() || QFileInfo::exists(photoPath);
    if (photoExpected && !ImageAdditions::readImage(photoPath)) {
        return failure(err, QStringLiteral("can't read the photo %1").arg(photoPath));
    }

    LayoutEngine engine(dataDirectory);
    engine.setLocalFileRoot(kAnyLocalFile);
    if (!engine.LayoutImagesInTemplate(document.get(), {photoPath}, *record, outputPath)) {
        return failure(err, QStringLiteral("can't write the print image %1").arg(outputPath));
    }
    // Only the output path goes to standard output, so a calling script can capture it.
    out << outputPath << Qt::endl;
    return 0;
}
