// Composing one print as the print pipeline does, timed stage by stage so the same page can be
// set side by side with other tools:
//
//   decode  the template read from its folder (with its pictures), the photo read and fitted to
//           its slot, the profile photo read
//   render  the data fields filled in and the page drawn at one pixel per template pixel
//   encode  the page written as the print JPEG (the pipeline's quality), atomically
//
//   bench_compose [--template FOLDER] [--record FILE.json] [--photo FILE] [--out FILE.jpg]
//                 [--iterations N] [--cold-pictures] [--json]
//
// Without options it composes the shipped 4 x 6 template "Garden Wedding" with a generated
// 1080 x 1080 JPEG photo and a record whose 150 x 150 profile photo is generated too. The photo
// is always --photo or the generated one: the record's photo URL is not fetched. Its profile
// photo is fetched once, before the timing, as the pipeline would (a failed fetch draws none).
//
// Everything runs in one process. One warm-up print goes through the layout engine's whole job
// and the staged print is checked to be the same picture; then N prints are timed. The template's
// pictures stay decoded between prints, as in the application; --cold-pictures decodes them
// again for every print. Reports min, median, 95th percentile and max per stage and the peak
// resident memory; --json prints the same as one JSON object.

#include "SamplePhoto.h"
#include "composition/LayoutEngine.h"
#include "composition/MediaRecord.h"
#include "imaging/ImageAdditions.h"
#include "platform/Paths.h"
#include "templates/PictureCache.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLibrary.h"
#include "templates/TemplateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kUsage = "usage: bench_compose [--template FOLDER] [--record FILE.json] "
                           "[--photo FILE] [--out FILE.jpg] [--iterations N] [--cold-pictures] "
                           "[--json]";
constexpr int kDefaultIterations = 25;
// The record is the operator's own file, so its file:// URLs may name any local file.
const QString kAnyLocalFile = QStringLiteral("/");

struct Options {
    QString templateFolder;
    QString recordPath;
    QString photoPath;
    QString outputPath;
    int iterations = kDefaultIterations;
    bool coldPictures = false;
    bool json = false;
};

int fail(const QString& message) {
    std::fprintf(stderr, "bench_compose: %s\n", qPrintable(message));
    return 1;
}

int badUsage(const QString& problem) {
    std::fprintf(stderr, "bench_compose: %s (%s)\n", qPrintable(problem), kUsage);
    return 2;
}

// The options, or the reason they can't be used.
std::optional<Options> parseOptions(const QStringList& args, QString* problem) {
    Options options;
    const QMap<QString, QString*> valued = {{QStringLiteral("--template"), &options.templateFolder},
                                            {QStringLiteral("--record"), &options.recordPath},
                                            {QStringLiteral("--photo"), &options.photoPath},
                                            {QStringLiteral("--out"), &options.outputPath}};
    QString iterations;
    QStringList seen;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& name = args.at(i);
        if (seen.contains(name)) {
            *problem = QStringLiteral("%1 given twice").arg(name);
            return std::nullopt;
        }
        seen.append(name);
        if (name == QStringLiteral("--cold-pictures")) {
            options.coldPictures = true;
            continue;
        }
        if (name == QStringLiteral("--json")) {
            options.json = true;
            continue;
        }
        QString* target = name == QStringLiteral("--iterations") ? &iterations : valued.value(name);
        if (target == nullptr) {
            *problem = QStringLiteral("unknown option %1").arg(name);
            return std::nullopt;
        }
        if (i + 1 >= args.size() || args.at(i + 1).isEmpty()) {
            *problem = QStringLiteral("%1 needs a value").arg(name);
            return std::nullopt;
        }
        *target = args.at(++i);
    }
    if (!iterations.isEmpty()) {
        bool ok = false;
        options.iterations = iterations.toInt(&ok);
        if (!ok || options.iterations < 1) {
            *problem = QStringLiteral("--iterations needs a whole number of at least 1");
            return std::nullopt;
        }
    }
    return options;
}

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The default record: a post whose profile photo is a generated file in `folder`.
MediaRecord sampleRecord(const QDir& folder) {
    const QString profilePath = folder.filePath(QStringLiteral("profile.jpg"));
    ImageAdditions::writeImage(samplePhoto(150, QColor(60, 60, 200)), profilePath,
                               ImageAdditions::ImageFileType::Jpeg, 90);
    const QString json = QStringLiteral(R"({"id": "bench", "user": {"username": "ann.lee",
            "profile_picture": "%1"}, "caption": {"text": "The best day #garden #wedding"},
            "link": "https://www.photos.example/p/bench/", "created_time": "1420075800"})")
                             .arg(QUrl::fromLocalFile(profilePath).toString());
    return MediaRecord::fromJsonText(json).value_or(MediaRecord());
}

// What one print needs, with its files ready.
struct Job {
    QString documentPath;
    QString photoPath;
    QString outputPath;
    QString dataDirectory;
    MediaRecord record;
    QString profilePath;
};

// The durations of one print's stages, in milliseconds.
struct StageTimes {
    double decode = 0.0;
    double render = 0.0;
    double encode = 0.0;
};

// One print, stage by stage, with the layout engine's own steps. The page is left in `page`.
std::optional<StageTimes> composeStaged(const Job& job, bool coldPictures, QImage* page,
                                        QString* problem) {
    if (coldPictures) {
        PictureCache::clear();
    }
    StageTimes times;
    const Clock::time_point decodeStart = Clock::now();
    const std::unique_ptr<TETemplateDocument> document =
        TETemplateLibrary::loadDocumentAtPath(job.documentPath);
    if (!document) {
        *problem = QStringLiteral("no valid template at %1").arg(job.documentPath);
        return std::nullopt;
    }
    LayoutEngine::addImagesToDocumentLayers(*document, {job.photoPath});
    LayoutEngine::addProfilePhotoToLayers(*document, job.profilePath);
    const Clock::time_point renderStart = Clock::now();
    LayoutEngine::addUserDataElementValuesToLayersForUsername(
        *document, LayoutEngine::usernameValue(job.record), LayoutEngine::dateValue(job.record),
        LayoutEngine::captionValue(job.record), LayoutEngine::linkValue(job.record));
    *page = LayoutEngine::getDocumentAsImage(*document);
    const Clock::time_point encodeStart = Clock::now();
    if (!ImageAdditions::writeImage(*page, job.outputPath, ImageAdditions::ImageFileType::Jpeg,
                                    ImageAdditions::kPrintJpegQuality)) {
        *problem = QStringLiteral("can't write the print image %1").arg(job.outputPath);
        return std::nullopt;
    }
    const Clock::time_point end = Clock::now();
    times.decode = milliseconds(renderStart - decodeStart);
    times.render = milliseconds(encodeStart - renderStart);
    times.encode = milliseconds(end - encodeStart);
    return times;
}

// The warm-up: the layout engine's whole job, which also fetches the profile photo into the data
// directory. Its print is what the staged prints must match.
std::optional<QImage> composeWhole(Job& job, QString* problem) {
    const std::unique_ptr<TETemplateDocument> document =
        TETemplateLibrary::loadDocumentAtPath(job.documentPath);
    if (!document) {
        *problem = QStringLiteral("no valid template at %1").arg(job.documentPath);
        return std::nullopt;
    }
    LayoutEngine engine(job.dataDirectory);
    engine.setLocalFileRoot(kAnyLocalFile);
    if (!engine.LayoutImagesInTemplate(document.get(), {job.photoPath}, job.record,
                                       job.outputPath)) {
        *problem = QStringLiteral("can't write the print image %1").arg(job.outputPath);
        return std::nullopt;
    }
    job.profilePath = engine.profileImagePath().value_or(QString());
    return engine.finalImage();
}

struct Summary {
    double min = 0.0;
    double median = 0.0;
    double p95 = 0.0;
    double max = 0.0;
};

// Nearest-rank percentiles.
Summary summarize(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto rank = [&values](double fraction) {
        const auto index = static_cast<std::size_t>(
            std::ceil(fraction * static_cast<double>(values.size())) - 1.0);
        return values.at(std::min(index, values.size() - 1));
    };
    return Summary{values.front(), rank(0.5), rank(0.95), values.back()};
}

QString sizeText(const QSize& size) {
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString problem;
    const std::optional<Options> options = parseOptions(app.arguments().mid(1), &problem);
    if (!options) {
        return badUsage(problem);
    }

    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        return fail(QStringLiteral("can't make a temporary folder"));
    }
    const QDir scratchDir(scratch.path());
    const QString templateFolder =
        options->templateFolder.isEmpty()
            ? Paths::resourcesDirectory() + QStringLiteral("/templates/Garden Wedding")
            : options->templateFolder;

    Job job;
    job.documentPath = QDir::cleanPath(
        QDir(templateFolder)
            .absoluteFilePath(QString::fromLatin1(TemplateFile::kTemplateFileName)));
    job.dataDirectory = scratchDir.filePath(QStringLiteral("data")) + QLatin1Char('/');
    job.outputPath = options->outputPath.isEmpty()
                         ? scratchDir.filePath(QStringLiteral("print.jpg"))
                         : options->outputPath;
    job.photoPath = options->photoPath;
    if (job.photoPath.isEmpty()) {
        job.photoPath = scratchDir.filePath(QStringLiteral("photo.jpg"));
        ImageAdditions::writeImage(samplePhoto(1080, QColor(200, 60, 60)), job.photoPath,
                                   ImageAdditions::ImageFileType::Jpeg, 90);
    }
    const QSize photoSize = QImageReader(job.photoPath).size();
    if (!photoSize.isValid()) {
        return fail(QStringLiteral("can't read the photo %1").arg(job.photoPath));
    }
    if (options->recordPath.isEmpty()) {
        job.record = sampleRecord(scratchDir);
    } else {
        std::optional<MediaRecord> record = MediaRecord::fromFile(options->recordPath, &problem);
        if (!record) {
            return fail(problem);
        }
        job.record = *record;
    }

    const double baseline = peakResidentMiB();
    const std::optional<QImage> reference = composeWhole(job, &problem);
    if (!reference) {
        return fail(problem);
    }
    QImage page;
    if (!composeStaged(job, options->coldPictures, &page, &problem)) {
        return fail(problem);
    }
    if (page != *reference) {
        return fail(QStringLiteral("the staged print differs from the layout engine's"));
    }

    std::vector<double> decode;
    std::vector<double> render;
    std::vector<double> encode;
    std::vector<double> total;
    for (int i = 0; i < options->iterations; ++i) {
        const std::optional<StageTimes> times =
            composeStaged(job, options->coldPictures, &page, &problem);
        if (!times) {
            return fail(problem);
        }
        decode.push_back(times->decode);
        render.push_back(times->render);
        encode.push_back(times->encode);
        total.push_back(times->decode + times->render + times->encode);
    }
    const double peak = peakResidentMiB();

    const std::array<std::pair<const char*, Summary>, 4> stages = {{{"decode", summarize(decode)},
                                                                    {"render", summarize(render)},
                                                                    {"encode", summarize(encode)},
                                                                    {"total", summarize(total)}}};
    const QString templateName = QFileInfo(QFileInfo(job.documentPath).path()).fileName();

    if (options->json) {
        QJsonObject stageObject;
        for (const auto& [name, summary] : stages) {
            stageObject.insert(QString::fromLatin1(name),
                               QJsonObject{{QStringLiteral("min_ms"), summary.min},
                                           {QStringLiteral("median_ms"), summary.median},
                                           {QStringLiteral("p95_ms"), summary.p95},
                                           {QStringLiteral("max_ms"), summary.max}});
        }
        const QJsonObject report{
            {QStringLiteral("template"), templateName},
            {QStringLiteral("page"), QJsonArray{page.width(), page.height()}},
            {QStringLiteral("photo"), QJsonArray{photoSize.width(), photoSize.height()}},
            {QStringLiteral("iterations"), options->iterations},
            {QStringLiteral("cold_pictures"), options->coldPictures},
            {QStringLiteral("stages"), stageObject},
            {QStringLiteral("peak_rss_mib"), peak},
            {QStringLiteral("rss_before_first_print_mib"), baseline}};
        std::printf("%s", QJsonDocument(report).toJson(QJsonDocument::Indented).constData());
        return 0;
    }

    std::printf("template \"%s\", page %s, photo %s, %d prints after 1 warm-up%s\n",
                qPrintable(templateName), qPrintable(sizeText(page.size())),
                qPrintable(sizeText(photoSize)), options->iterations,
                options->coldPictures ? ", template pictures decoded every print" : "");
    std::printf("%-8s %9s %9s %9s %9s\n", "stage", "min ms", "median ms", "p95 ms", "max ms");
    for (const auto& [name, summary] : stages) {
        std::printf("%-8s %9.2f %9.2f %9.2f %9.2f\n", name, summary.min, summary.median,
                    summary.p95, summary.max);
    }
    std::printf("peak resident memory: %.1f MiB (%.1f MiB before the first print)\n", peak,
                baseline);
    return 0;
}
