/*
 * Builds a window whose scroll area holds the template canvas, loads one template into it, and
 * through run() serves as a standalone preview process. The window owns the undo manager, the
 * document and its DocumentSurface, while the canvas belongs to the scroll area. Replacing or
 * dropping a document goes canvas first, then surface, then the document's link to the undo
 * manager, so nothing is left pointing at a destroyed object.
 */
#include "editor/EditorPreviewWindow.h"

#include "editor/DocumentSurface.h"
#include "editor/TETemplateDocumentCanvasView.h"
#include "platform/Log.h"
#include "platform/LoggingSetup.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLayer.h"
#include "templates/TETemplateLibrary.h"
#include "templates/TEUtils.h"
#include "utils/SettingsKeys.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>

namespace {

// The canvas of a 1400 × 880 editor window: its side panels take 422 × 80.
constexpr double kDefaultCanvasWidth = 978.0;
constexpr double kDefaultCanvasHeight = 800.0;
const QString kWindowTitle = QStringLiteral("Template Editor");

} // namespace

EditorPreviewWindow::EditorPreviewWindow(UserDefaults& defaults, QWidget* parent)
    : QMainWindow(parent), defaults_(defaults) {
    // Merges the canvas-size fallbacks into the defaults already registered instead of replacing
    // them.
    QVariantMap registered = defaults_.registeredDefaults();
    registered.insert(SettingsKeys::MAIN_WINDOW_WIDTH, kDefaultCanvasWidth);
    registered.insert(SettingsKeys::MAIN_WINDOW_HEIGHT, kDefaultCanvasHeight);
    defaults_.registerDefaults(registered);

    setWindowTitle(kWindowTitle);
    // Created without a parent; setWidget below hands it to the scroll area, which deletes it with
    // the window.
    canvas_ = new TETemplateDocumentCanvasView(defaults_);
    // Without a primary screen the canvas is not told a visible width.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        canvas_->setScreenVisibleWidth(screen->availableGeometry().width());
    }
    auto* scroll = new QScrollArea;
    scroll->setWidget(canvas_);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setCentralWidget(scroll);
    // Leaves room for the scroll area's frame on both sides, so the canvas's size hint shows
    // whole: a frame width of 1 adds 2 pixels each way.
    const int frame = 2 * scroll->frameWidth();
    resize(canvas_->sizeHint() + QSize(frame, frame));
}

EditorPreviewWindow::~EditorPreviewWindow() {
    // The canvas is a child widget, destroyed only after the members, so it must let go of the
    // surface before the surface is destroyed.
    canvas_->addSubview(nullptr);
    surface_.reset();
    if (document_) {
        document_->setUndoManager(nullptr);
    }
}

bool EditorPreviewWindow::openSelectedTemplate(const TETemplateLibrary& library) {
    QString path;
    // Only a map record is read; any other value leaves the path empty, and the library's first
    // template is used instead.
    const QVariant record = TEUtils::getUserSettingForKey(SettingsKeys::SELECTED_TEMPLATE);
    if (record.typeId() == QMetaType::QVariantMap) {
        path = record.toMap().value(QStringLiteral("documentPath")).toString();
    }
    std::unique_ptr<TETemplateDocument> document;
    if (!path.isEmpty()) {
        document = TETemplateLibrary::loadDocumentAtPath(path);
    }
    const QList<TETemplateLibrary::TemplateInfo> infos = library.templateInfos();
    if (!document && !infos.isEmpty()) {
        document = TETemplateLibrary::loadDocumentAtPath(
            infos.first().value(QStringLiteral("documentPath")).toString());
    }
    if (!document) {
        Log::error(QStringLiteral("EditorPreviewWindow - no template to show"));
        return false;
    }
    openDocument(std::move(document));
    return true;
}

void EditorPreviewWindow::openDocument(std::unique_ptr<TETemplateDocument> document) {
    canvas_->addSubview(nullptr);
    surface_.reset();
    if (document_) {
        document_->setUndoManager(nullptr);
    }
    document_ = std::move(document);
    if (!document_) {
        return;
    }
    // The undo manager is hooked up before the surface exists, because the surface records its
    // undo steps through the document.
    document_->setUndoManager(&undoManager_);
    surface_ = std::make_unique<DocumentSurface>(*document_);
    if (!document_->layers().isEmpty()) {
        surface_->setSelectedLayer(document_->layers().first());
    }
    canvas_->addSubview(surface_.get());
    setWindowTitle(kWindowTitle + QStringLiteral(" - ") + document_->templateName());
}

bool EditorPreviewWindow::saveScreenshot(const QString& path) {
    const QImage image = grab().toImage();
    QSaveFile file(path);
    // Stops at the first failure; commit() moves the temporary file into place only after the PNG
    // was written whole.
    const bool saved = !image.isNull() && file.open(QIODevice::WriteOnly) &&
                       image.save(&file, "PNG") && file.commit();
    if (!saved) {
        Log::error(QStringLiteral("Unable to save the screenshot to %1").arg(path));
    }
    return saved;
}

int EditorPreviewWindow::run(const QString& screenshotPath) {
    Logging::addConsoleLogger(Paths::processName());
    EditorPreviewWindow window(UserDefaults::standard());
    if (!window.openSelectedTemplate(TETemplateLibrary::sharedLibrary())) {
        return 1;
    }
    window.show();
    if (!screenshotPath.isEmpty()) {
        // Once the window is up and the canvas has drawn the template.
        QTimer::singleShot(500, &window, [&window, screenshotPath] {
            // The exit status becomes the return value of QApplication::exec(), and so of run().
            QApplication::exit(window.saveScreenshot(screenshotPath) ? 0 : 1);
        });
    }
    return QApplication::exec();
}
