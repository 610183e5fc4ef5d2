// Composing one print as the print pipeline does: the shipped 4 x 6 template "Garden Wedding"
// (1800 x 1200, every layer kind), a 1080 x 1080 JPEG photo and a 150 x 150 profile photo into a
// 1800 x 1200 JPEG. "compose" is the whole job; "decode", "render" and "encode" are its parts.
// Each benchmark runs single prints and reports the median over its repetitions; the process's
// peak resident memory is printed at the end.

#include "SamplePhoto.h"
#include "composition/ImageAdditions.h"
#include "composition/LayoutEngine.h"
#include "composition/MediaRecord.h"
#include "platform/Paths.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLibrary.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr int kRepetitions = 25;

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The files one print needs, made once per run.
struct Fixture {
    QTemporaryDir dir;
    QString templateXml;
    QString photoPath;
    QString dataDirectory;
    QString outputPath;
    MediaRecord record;

    Fixture() {
        templateXml = Paths::resourcesDirectory() + "/templates/Garden Wedding/template.xml";
        photoPath = dir.filePath("photo.jpg");
        dataDirectory = dir.filePath("data/");
        outputPath = dir.filePath("print.jpg");
        const QString profilePath = dir.filePath("profile.jpg");
        ImageAdditions::writeImage(samplePhoto(1080, QColor(200, 60, 60)), photoPath,
                                   ImageAdditions::ImageFileType::Jpeg, 90);
        ImageAdditions::writeImage(samplePhoto(150, QColor(60, 60, 200)), profilePath,
                                   ImageAdditions::ImageFileType::Jpeg, 90);
        const QString json = QStringLiteral(R"({"id": "bench", "user": {"username": "ann.lee",
                "profile_picture": "%1"}, "caption": {"text": "The best day #garden #wedding"},
                "link": "https://www.photos.example/p/bench/", "created_time": "1420075800"})")
                                 .arg(QUrl::fromLocalFile(profilePath).toString());
        record = MediaRecord::fromJsonText(json).value_or(MediaRecord());
    }

    std::unique_ptr<TETemplateDocument> loadTemplate() const {
        return TETemplateLibrary::loadDocumentAtPath(templateXml);
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void reportMemory(benchmark::State& state) {
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}

// The whole job per print: load the template afresh, fetch the profile photo, fill in, render,
// write the JPEG.
void BM_ComposePrint(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        auto document = f.loadTemplate();
        LayoutEngine engine(f.dataDirectory);
        const bool written =
            engine.LayoutImagesInTemplate(document.get(), {f.photoPath}, f.record, f.outputPath);
        if (!written) {
            state.SkipWithError("the print was not written");
            return;
        }
    }
    reportMemory(state);
}

// Decoding: the template with its pictures, the photo fitted to its slot, the profile photo.
void BM_Decode(benchmark::State& state) {
    const Fixture& f = fixture();
    LayoutEngine fetcher(f.dataDirectory);
    {
        auto document = f.loadTemplate();
        fetcher.LayoutImagesInTemplate(document.get(), {}, f.record, f.outputPath);
    }
    const QString profilePath = fetcher.profileImagePath().value_or(QString());
    for (auto _ : state) {
        auto document = f.loadTemplate();
        LayoutEngine::addImagesToDocumentLayers(*document, {f.photoPath});
        LayoutEngine::addProfilePhotoToLayers(*document, profilePath);
        benchmark::DoNotOptimize(document.get());
    }
    reportMemory(state);
}

// Rendering: the data fields filled in and the page drawn at one pixel per template pixel.
void BM_Render(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        auto document = f.loadTemplate();
        LayoutEngine::addImagesToDocumentLayers(*document, {f.photoPath});
        state.ResumeTiming();
        LayoutEngine::addUserDataElementValuesToLayersForUsername(
            *document, LayoutEngine::usernameValue(f.record), LayoutEngine::dateValue(f.record),
            LayoutEngine::captionValue(f.record), LayoutEngine::linkValue(f.record));
        const QImage page = LayoutEngine::getDocumentAsImage(*document);
        benchmark::DoNotOptimize(page.constBits());
    }
    reportMemory(state);
}

// Encoding: the rendered page written as the print JPEG, atomically.
void BM_Encode(benchmark::State& state) {
    const Fixture& f = fixture();
    auto document = f.loadTemplate();
    LayoutEngine engine(f.dataDirectory);
    engine.LayoutImagesInTemplate(document.get(), {f.photoPath}, f.record, f.outputPath);
    for (auto _ : state) {
        if (!engine.writeImageToDisk(f.outputPath)) {
            state.SkipWithError("the print was not written");
            return;
        }
    }
    reportMemory(state);
}

void configure(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ComposePrint)->Apply(configure);
BENCHMARK(BM_Decode)->Apply(configure);
BENCHMARK(BM_Render)->Apply(configure);
BENCHMARK(BM_Encode)->Apply(configure);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    fixture();
    const double baseline = peakResidentMiB();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("peak resident memory: %.1f MiB (%.1f MiB before the first print)\n",
                peakResidentMiB(), baseline);
    return 0;
}
