#pragma once

#include "platform/UndoManager.h"

#include <QMainWindow>
#include <QString>
#include <memory>

class DocumentSurface;
class TETemplateDocument;
class TETemplateDocumentCanvasView;
class TETemplateLibrary;
class UserDefaults;

// A plain window around the editor's canvas: one template on the canvas, scrollable, its first
// layer selected, with undo. A way to look at the canvas until the full editor window exists.
class EditorPreviewWindow : public QMainWindow {
    Q_OBJECT

public:
    // `defaults` (the stored canvas size) must outlive the window. Until the editor has stored a
    // canvas size, the canvas takes that of a 1400 × 880 editor window (registered, not stored).
    explicit EditorPreviewWindow(UserDefaults& defaults, QWidget* parent = nullptr);
    ~EditorPreviewWindow() override;

    // Opens the "SELECTED_TEMPLATE" record's template, else the library's first one. False (with
    // a log line) when neither loads.
    bool openSelectedTemplate(const TETemplateLibrary& library);
    // Shows `document` on the canvas with its first layer selected; none empties the canvas.
    void openDocument(std::unique_ptr<TETemplateDocument> document);

    TETemplateDocument* document() const { return document_.get(); }
    DocumentSurface* surface() const { return surface_.get(); }
    TETemplateDocumentCanvasView* canvas() const { return canvas_; }

    // Draws the window as it is now and writes it as a PNG (atomically). False, with a log line,
    // when it could not.
    bool saveScreenshot(const QString& path);

    // `quillary --editor [--screenshot FILE]`: logs to the console and shows the window with the
    // library's selected template; with a path, saves the window once the template is drawn and
    // quits. Returns the process' exit status (non-zero when no template loads or the picture was
    // not saved).
    static int run(const QString& screenshotPath);

private:
    UserDefaults& defaults_;
    UndoManager undoManager_;
    std::unique_ptr<TETemplateDocument> document_;
    std::unique_ptr<DocumentSurface> surface_;
    TETemplateDocumentCanvasView* canvas_ = nullptr;
};
