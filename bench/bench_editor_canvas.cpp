// Dragging a layer across the template editor's canvas, timed frame by frame from the mouse
// event to the painted canvas (the event sent, then the event loop run until the canvas has
// painted the update):
//
//   bench_editor_canvas [--frames N] [--canvas WxH]
//
// First a generated 2550 x 3300 template of 20 layers (photos, pictures with transparency,
// auto-sized text with shadows, some turned), then every shipped template. Each is shown in a
// window on the canvas at the scale a canvas of the given size (default 978 x 800, the canvas
// of a 1400 x 880 editor window) gives it, one warm-up frame is painted, and then the largest
// unturned layer is dragged across the page in N steps (default 300) of a few pixels. Reports
// the median, 95th percentile and maximum per frame, the layers rendered again during the
// drag, and the peak resident memory after the generated template (before the shipped ones).
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "SamplePhoto.h"
#include "editor/DocumentSurface.h"
#include "editor/TETemplateDocumentCanvasView.h"
#include "platform/UserDefaults.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLayer.h"
#include "templates/TETemplateLibrary.h"
#include "utils/SettingsKeys.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kUsage = "usage: bench_editor_canvas [--frames N] [--canvas WxH]\n";

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Counts the canvas' paint events.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A picture with transparency: a translucent ring and an opaque star on nothing.
QImage samplePicture(int side, const QColor& colour) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor translucent = colour;
    translucent.setAlpha(120);
    painter.setPen(QPen(translucent, side * 0.08));
    painter.drawEllipse(QRectF(side * 0.1, side * 0.1, side * 0.8, side * 0.8));
    QPolygonF star;
    for (int point = 0; point < 10; ++point) {
        const double radius = (point % 2 == 0 ? 0.35 : 0.15) * side;
        const double angle = point * M_PI / 5.0;
        star << QPointF(side / 2.0 + radius * std::sin(angle),
                        side / 2.0 - radius * std::cos(angle));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(star);
    painter.end();
    return image;
}

// The generated 2550 x 3300 page: 7 photos, 6 pictures with transparency, 7 auto-sized texts
// with shadows; every fifth layer turned.
std::unique_ptr<TETemplateDocument> generatedTemplate(const QString& pictureFolder) {
    auto document = std::make_unique<TETemplateDocument>(QRectF(0, 0, 2550, 3300));
    document->setTemplateName(QStringLiteral("Generated 2550 x 3300"));
    document->setBackgroundColor(QColor(245, 240, 228));
    const QColor accents[] = {QColor(220, 60, 60), QColor(60, 140, 220), QColor(240, 180, 40),
                              QColor(90, 180, 90)};
    for (int index = 0; index < 20; ++index) {
        const int kind = index % 3;
        const QColor accent = accents[index % 4];
        std::unique_ptr<TETemplateLayer> layer;
        const int column = index % 4;
        const int row = index / 4;
        int width = 900;
        int height = 650;
        if (kind == 0) {
            layer = std::make_unique<TETemplateLayer>(QString::fromLatin1(TELayerType::Photo));
            layer->setPhotoNumber(1);
            layer->setPhotoImage(samplePhoto(1600, accent));
            width = 1100;
            height = 1100;
        } else if (kind == 1) {
            const QString path = QDir(pictureFolder).filePath(QStringLiteral("p%1.png").arg(index));
            samplePicture(1000, accent).save(path);
            layer = std::make_unique<TETemplateLayer>(QString::fromLatin1(TELayerType::Image));
            layer->setImagePath(path);
            width = 1000;
            height = 1000;
        } else {
            layer = std::make_unique<TETemplateLayer>(QString::fromLatin1(TELayerType::Text));
            layer->setText(QStringLiteral("Celebrate %1!").arg(index));
            layer->setFontSizeIndex(0);
            layer->setTextColor(accent);
            layer->setShadowColor(QColor(0, 0, 0, 150));
            layer->setDistance(8);
            layer->setAngle(45);
            layer->setSpread(3);
            width = 1400;
            height = 300;
        }
        layer->setLeft(80 + column * 560);
        layer->setTop(60 + row * 640);
        layer->setWidth(width);
        layer->setHeight(height);
        if (index % 5 == 4) {
            layer->setRotation(index % 2 == 0 ? 8 : -6);
        }
        TETemplateLayer* added = document->addLayer(std::move(layer));
        added->setOrder(index + 1);
    }
    return document;
}

// The largest visible layer without a turn: the one a drag moves.
TETemplateLayer* largestUnturnedLayer(TETemplateDocument& document) {
    TETemplateLayer* largest = nullptr;
    for (TETemplateLayer* layer : document.layers()) {
        if (layer->isHidden() || layer->rotation() % 360 != 0) {
            continue;
        }
        if (largest == nullptr ||
            layer->width() * layer->height() > largest->width() * largest->height()) {
            largest = layer;
        }
    }
    return largest;
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

void sendMouse(QWidget& widget, QEvent::Type type, const QPointF& point, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, widget.mapToGlobal(point), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Drags the largest unturned layer of `document` across the page and prints the figures.
void benchDrag(const QString& name, TETemplateDocument& document, UserDefaults& defaults,
               int frames) {
    DocumentSurface surface(document);
    TETemplateDocumentCanvasView canvas(defaults);
    canvas.addSubview(&surface);
    PaintCounter counter;
    canvas.installEventFilter(&counter);
    canvas.show();
    QApplication::processEvents();
    canvas.repaint();

    TETemplateLayer* layer = largestUnturnedLayer(document);
    if (layer == nullptr) {
        std::printf("%-28s no unturned layer to drag\n", qPrintable(name));
        return;
    }
    const QPointF start = canvas.documentToWidget(
        QPointF(static_cast<double>(layer->left()) + static_cast<double>(layer->width()) / 2.0,
                static_cast<double>(layer->top()) + static_cast<double>(layer->height()) / 2.0));
    // Across the page and back: a third of the page's width to the right and down, then back.
    const QRectF page = canvas.documentRectInWidget();
    const QPointF reach(page.width() / 3.0, page.height() / 5.0);
    sendMouse(canvas, QEvent::MouseButtonPress, start, Qt::LeftButton);
    QApplication::processEvents();
    const int rendersBefore = canvas.layerRenderCount();

    std::vector<double> milliseconds;
    milliseconds.reserve(static_cast<size_t>(frames));
    int missedPaints = 0;
    for (int frame = 1; frame <= frames; ++frame) {
        const double along = static_cast<double>(frame) / frames;
        const double there = along <= 0.5 ? along * 2.0 : (1.0 - along) * 2.0;
        const QPointF point = start + reach * there;
        const int paintsBefore = counter.paints;
        const Clock::time_point began = Clock::now();
        sendMouse(canvas, QEvent::MouseMove, point, Qt::LeftButton);
        QApplication::processEvents();
        const Clock::time_point ended = Clock::now();
        milliseconds.push_back(std::chrono::duration<double, std::milli>(ended - began).count());
        if (counter.paints == paintsBefore) {
            ++missedPaints;
        }
    }
    const int rendersDuringDrag = canvas.layerRenderCount() - rendersBefore;
    sendMouse(canvas, QEvent::MouseButtonRelease, start, Qt::NoButton);
    QApplication::processEvents();
    const double scale = canvas.scale();
    canvas.addSubview(nullptr);

    std::printf("%-28s scale %.3f  %3lld layers  frame median %6.2f ms  p95 %6.2f ms  max %6.2f "
                "ms  layers rendered during the drag %d%s\n",
                qPrintable(name), scale, static_cast<long long>(document.layers().size()),
                percentile(milliseconds, 0.5), percentile(milliseconds, 0.95),
                *std::max_element(milliseconds.begin(), milliseconds.end()), rendersDuringDrag,
                missedPaints > 0
                    ? qPrintable(QStringLiteral("  (%1 frames without a paint)").arg(missedPaints))
                    : "");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    int frames = 300;
    QSize canvasSize(978, 800);
    const QStringList arguments = QApplication::arguments();
    for (int index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        const bool hasValue = index + 1 < arguments.size();
        if (argument == QLatin1String("--frames") && hasValue) {
            frames = arguments.at(++index).toInt();
        } else if (argument == QLatin1String("--canvas") && hasValue) {
            const QStringList sides = arguments.at(++index).split(QLatin1Char('x'));
            canvasSize = sides.size() == 2 ? QSize(sides[0].toInt(), sides[1].toInt()) : QSize();
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (frames < 1 || canvasSize.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    QTemporaryDir scratch;
    UserDefaults defaults(scratch.filePath(QStringLiteral("settings.ini")));
    defaults.setObject(canvasSize.width(), SettingsKeys::MAIN_WINDOW_WIDTH);
    defaults.setObject(canvasSize.height(), SettingsKeys::MAIN_WINDOW_HEIGHT);

    const double baseline = peakResidentMiB();
    {
        std::unique_ptr<TETemplateDocument> document = generatedTemplate(scratch.path());
        benchDrag(document->templateName(), *document, defaults, frames);
    }
    const double generatedPeak = peakResidentMiB();

    for (const TETemplateLibrary::TemplateInfo& info : TETemplateLibrary::scanDirectoryForTemplates(
             TETemplateLibrary::shippedTemplatesFolderPath())) {
        std::unique_ptr<TETemplateDocument> document = TETemplateLibrary::loadDocumentAtPath(
            info.value(QStringLiteral("documentPath")).toString());
        if (!document) {
            std::printf("%-28s could not be read\n",
                        qPrintable(info.value(QStringLiteral("name")).toString()));
            continue;
        }
        benchDrag(info.value(QStringLiteral("name")).toString(), *document, defaults, frames);
    }
    std::printf("peak resident memory: %.1f MiB after the 2550 x 3300 template (%.1f MiB before "
                "it); %.1f MiB at the end\n",
                generatedPeak, baseline, peakResidentMiB());
    return 0;
}
