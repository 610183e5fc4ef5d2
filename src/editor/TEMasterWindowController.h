#pragma once

#include "editor/DocumentSurface.h"
#include "editor/EditorDialogs.h"
#include "editor/TESplitViewDelegate.h"
#include "platform/UndoManager.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <memory>

class QAbstractButton;
class QComboBox;
class QPushButton;
class QSpinBox;
class TEColorPopUp;
class TELayerAttributesView;
class QScrollArea;
class QSplitter;
class TELayersTable;
class TETemplateDocument;
class TETemplateDocumentCanvasView;
class TETemplateLayer;
class TETemplateLibrary;
class UserDefaults;

// Told after every save of the edited template, so the print side loads it again.
class TEMasterWindowControllerDelegate {
public:
    virtual ~TEMasterWindowControllerDelegate() = default;
    virtual void userDidChangeTemplate() = 0;
};

// The template editor's window: the add-layer and page controls (pane 0), the canvas (pane 1)
// and the layers table (pane 2) in a splitter kept by TESplitViewDelegate's rules, on a dark
// background. It owns the template being edited, its editing surface and the undo manager, adds,
// deletes and copies layers, and saves the template when asked (Ctrl+S, the Save button) and when
// the window closes. The window's size less the side panels is stored as the canvas size
// ("MAIN_WINDOW_WIDTH" = width − 422, "MAIN_WINDOW_HEIGHT" = height − 80) and the canvas re-fits
// on every resize.
class TEMasterWindowController : public QMainWindow, public TETemplateDocumentDelegate {
    Q_OBJECT

public:
    // The seven titles of the add-layer buttons, in the buttons' order.
    static const QStringList& addLayerTitles();
    static const QString kSaveFailedMessage;

    // `defaults` holds the stored canvas size and must outlive the window; `dialogs` (none: the
    // desktop's) asks the user.
    explicit TEMasterWindowController(UserDefaults& defaults,
                                      std::unique_ptr<EditorDialogs> dialogs = nullptr,
                                      QWidget* parent = nullptr);
    ~TEMasterWindowController() override;

    // None by default; not owned.
    TEMasterWindowControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(TEMasterWindowControllerDelegate* delegate) { delegate_ = delegate; }

    // Shows the "SELECTED_TEMPLATE" record's template, else the library's first one. False (with
    // a log line) when neither loads.
    bool openSelectedTemplate(const TETemplateLibrary& library);
    // Shows another template: saves the shown one first (a failed save alerts, keeps it and
    // returns false), then shows `document` with its first layer selected, drops every undo
    // action and tells the delegate. None does nothing.
    bool userDidChangeTemplate(std::unique_ptr<TETemplateDocument> document);
    // A new 1200 × 1800 "Vertical" template of that name, saved and shown; the template list
    // is asked to reload ("ReloadTemplateListNotification"). False when the shown template or
    // the new one could not be saved.
    bool addNewTemplateWithName(const QString& name);
    // Removes the shown template's folder, empties the window and forgets the selected template
    // ("SELECTED_TEMPLATE"); the template list is asked to reload.
    void deleteVisibleTemplate();

    // Saves the shown template and tells the delegate. Without a template logs "template will not
    // be saved." and returns true (nothing to lose); a failed save alerts the user and returns
    // false.
    bool saveCurrentTemplate();

    // Adds a layer of the kind a button title names ("Image", "Photo", "Text", "Rectangle",
    // "Ellipse", "Profile Photo", "Image Data"); "Image" asks for the picture first and adds
    // nothing when cancelled or when the file is no picture. Returns the layer or none.
    TETemplateLayer* addLayerButtonAction(const QString& title);
    // Adds a prepared layer (on top of the list and the stacking), selects it, and registers its
    // deletion for undo. Returns it.
    TETemplateLayer* addLayerToDocument(std::unique_ptr<TETemplateLayer> layer);
    // Removes the layer, registering for undo its return to the same place in the list and the
    // stacking.
    void deleteLayer(TETemplateLayer* layer);
    // Deletes the selected layer; nothing without one.
    void deleteLayerFromList();
    void deleteLayerOnKeyPress() override;
    // Adds a copy of the selected layer 100 units right of and below it; nothing without one.
    TETemplateLayer* copyLayer();
    // Asks for a picture for the selected "Image" layer; nothing without one or when cancelled.
    void changeImageOfLayer();
    // Hides a shown layer or shows a hidden one; one undo step.
    void toggleLayerVisibility(TETemplateLayer* layer);
    // Raises (+1) or lowers (−1, not below 0) the selected layer's order and sorts the list;
    // nothing without a selected layer.
    void changeLayersOrder(int step);
    // A position or size field edited by the user: nothing without a selected layer or when the
    // value is the layer's; a width or height below 1 is refused (the field shows the layer
    // again); anything else goes through the selection overlay's rule (keep-aspect-ratio
    // included) as one undo step.
    void userDidChangeLayerAttributeManually(const QString& attribute, qint64 value);

    // The page: a size preset (index into TEUtils::getTemplateDocumentSizes()), a typed width or
    // height ("documentWidth", else the height), the orientation ("Vertical" or "Horizontal"; the
    // page's own changes nothing) and the background colour, each one undo step followed by the
    // canvas' re-fit. A typed size below 1, or one whose page exceeds the renderer's pixel limit,
    // is refused and the fields show the page again.
    void templateSizeDidChangedFromDropDown(int index);
    void userDidChangedDocumentWidthHeight(const QString& identifier, qint64 value);
    void templateOrientationDidChanged(const QString& orientation);
    void setDocumentBackgroundColor(const QColor& color);
    // The size presets menu and the width and height fields show the page's size.
    void updateTemplateSizesMenu();

    // Sorts the layers by order, highest first, and refreshes the table.
    void sortLayersByOrder();
    // Drops every undo and redo action.
    void resetUndoManager();

    TETemplateDocument* documentView() const { return document_.get(); }
    DocumentSurface* surface() const { return surface_.get(); }
    TETemplateDocumentCanvasView* documentCanvasView() const { return canvas_; }
    UndoManager& undoManager() { return undoManager_; }
    QSplitter* mainSplitView() const { return splitter_; }
    const TESplitViewDelegate& splitViewDelegate() const { return splitViewDelegate_; }
    // The canvas pane's least width: 63 % of the window's after a resize, as far as the side
    // panes' minimums leave room.
    int canvasPaneMinimum() const;
    // The add-layer button of a title, the Save button.
    QAbstractButton* addLayerButton(const QString& title) const;
    QAbstractButton* saveButton() const;
    TELayersTable* layersTableView() const { return layersTable_; }
    TELayerAttributesView* currentLayerAttributesBox() const { return attributes_; }
    QComboBox* templateSizesMenu() const { return templateSizesMenu_; }
    QComboBox* orientationPopupButton() const { return orientationPopUp_; }
    QSpinBox* documentWidthField() const { return documentWidthField_; }
    QSpinBox* documentHeightField() const { return documentHeightField_; }
    TEColorPopUp* documentBackgroundPopUp() const { return backgroundPopUp_; }

    // The visible part of the page, document units; the new layers' placement starts there.
    QRectF visibleDocumentRect() const;

    // Draws the window as it is now and writes it as a PNG (atomically). False, with a log line,
    // when it could not.
    bool saveScreenshot(const QString& path);

    // `quillary --editor [--screenshot FILE]`: logs to the console and shows the window with the
    // library's selected template; with a path, saves the window once the template is drawn and
    // quits. Returns the process' exit status.
    static int run(const QString& screenshotPath);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void windowDidLoad();
    // Puts `document` (none: nothing) in the window without saving the shown one.
    void showDocument(std::unique_ptr<TETemplateDocument> document);
    QWidget* makeControlsPane();
    QWidget* makeCanvasPane();
    QWidget* makeLayersPane();
    void mywindowResize();
    void applySplitterMinimums();
    // Widens the canvas pane to its minimum, moving the divider at `movedHandle` (1: left,
    // 2: right) back first.
    void keepCanvasPaneMinimum(int movedHandle);
    void documentChanged(const QString& property);
    // The page's size changed (by a control or by undo): orientation, fields and canvas follow.
    void documentSizeDidChange();
    void updateRowSelectionInLayersTable();

    UserDefaults& defaults_;
    std::unique_ptr<EditorDialogs> dialogs_;
    TEMasterWindowControllerDelegate* delegate_ = nullptr;
    TESplitViewDelegate splitViewDelegate_;
    UndoManager undoManager_;
    std::unique_ptr<TETemplateDocument> document_;
    std::unique_ptr<DocumentSurface> surface_;
    QSplitter* splitter_ = nullptr;
    QScrollArea* canvasScroll_ = nullptr;
    TETemplateDocumentCanvasView* canvas_ = nullptr;
    TELayersTable* layersTable_ = nullptr;
    TELayerAttributesView* attributes_ = nullptr;
    QComboBox* templateSizesMenu_ = nullptr;
    QComboBox* orientationPopUp_ = nullptr;
    QSpinBox* documentWidthField_ = nullptr;
    QSpinBox* documentHeightField_ = nullptr;
    TEColorPopUp* backgroundPopUp_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QList<QPushButton*> addLayerButtons_;
};
