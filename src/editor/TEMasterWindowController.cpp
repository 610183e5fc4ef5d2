/*
 * The editor's main window. It builds three splitter panes: the add-layer buttons and page
 * settings, a scrolling canvas, and the layers table above the attributes view. It owns the open
 * document, its DocumentSurface and the undo manager. The panes report user actions as signals;
 * the controller changes the document or surface in response. The document's changed signal then
 * returns through documentChanged to update the table, attributes view and page controls. Adding,
 * deleting and hiding layers register undo closures guarded by QPointers, so a closure outlived by
 * its window, document or layer does nothing. Documents are swapped only through showDocument,
 * which detaches the old document first.
 */
#include "editor/TEMasterWindowController.h"

#include "composition/DocumentRenderer.h"
#include "editor/QtEditorDialogs.h"
#include "editor/TEColorPopUp.h"
#include "editor/TELayerAttributesView.h"
#include "editor/TELayersTable.h"
#include "editor/TETemplateDocumentCanvasView.h"
#include "platform/Log.h"
#include "platform/LoggingSetup.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLayer.h"
#include "templates/TETemplateLibrary.h"
#include "templates/TEUtils.h"
#include "utils/SettingsKeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// The side panels' share of the window: the canvas is the window less these.
constexpr int kSidePanelsWidth = 422;
// The stored window size is the canvas's share: the window's width less 422 and its height less
// 80.
constexpr int kSidePanelsHeight = 80;
// A 1400 × 880 window until the editor has stored a size.
constexpr int kDefaultWindowWidth = 1400;
constexpr int kDefaultWindowHeight = 880;
// Starting width of the left pane; the right pane gets what remains of kSidePanelsWidth after this
// and both splitter handles.
constexpr int kLeftPaneWidth = 160;
// The canvas pane's minimum before any resize.
constexpr double kCanvasPaneFloor = 500.0;
// The bare title when no document is open; " - " and the template name are added otherwise.
const QString kWindowTitle = QStringLiteral("Template Editor");
const QString kDarkBackground = QStringLiteral("#252525");

// The layer type a button title names.
QString layerTypeForTitle(const QString& title) {
    // Two button titles differ from their layer type; every other title is passed through
    // unchanged as the type.
    if (title == QLatin1String("Image Data")) {
        return TELayerType::UserDataElement;
    }
    if (title == QLatin1String("Profile Photo")) {
        return TELayerType::ProfilePhoto;
    }
    return title;
}

// Truncates toward zero: 12.7 gives 12 and −12.7 gives −12.
qint64 truncated(double value) {
    return static_cast<qint64>(std::trunc(value));
}

// Holds a layer while it is out of the document, for the undo action that brings it back.
using HeldLayer = std::shared_ptr<std::unique_ptr<TETemplateLayer>>;

} // namespace

// Shown as the title of the alert for both a failed save and a failed new template.
const QString TEMasterWindowController::kSaveFailedMessage =
    QStringLiteral("The template could not be saved.");

const QStringList& TEMasterWindowController::addLayerTitles() {
    // The order of this list sets both the order of the buttons and the indexes addLayerButton
    // uses into addLayerButtons_.
    static const QStringList titles{QStringLiteral("Image"),     QStringLiteral("Photo"),
                                    QStringLiteral("Text"),      QStringLiteral("Rectangle"),
                                    QStringLiteral("Ellipse"),   QStringLiteral("Profile Photo"),
                                    QStringLiteral("Image Data")};
    return titles;
}

TEMasterWindowController::TEMasterWindowController(UserDefaults& defaults,
                                                   std::unique_ptr<EditorDialogs> dialogs,
                                                   QWidget* parent)
    : QMainWindow(parent), defaults_(defaults), dialogs_(std::move(dialogs)) {
    if (!dialogs_) {
        // With no dialogs supplied, the window makes its own QtEditorDialogs as its child.
        dialogs_ = std::make_unique<QtEditorDialogs>(this);
    }
    QVariantMap registered = defaults_.registeredDefaults();
    // These are merged into the defaults already registered. The fallback size is the default
    // window less the side panels: 1400 − 422 = 978 by 880 − 80 = 800.
    registered.insert(SettingsKeys::MAIN_WINDOW_WIDTH, kDefaultWindowWidth - kSidePanelsWidth);
    registered.insert(SettingsKeys::MAIN_WINDOW_HEIGHT, kDefaultWindowHeight - kSidePanelsHeight);
    defaults_.registerDefaults(registered);
    // windowDidLoad reads the size from the defaults, so the defaults must be registered first.
    windowDidLoad();
}

TEMasterWindowController::~TEMasterWindowController() {
    // Fields emit editingFinished as the focus leaves them while the window is torn down; by then
    // this is no longer a window controller, so nothing of its children may reach it.
    for (QObject* child : findChildren<QObject*>()) {
        child->disconnect(this);
    }
    // The same order as showDocument: the canvas lets go of the surface before the surface is
    // destroyed, and the document loses the undo manager before its actions are cleared.
    canvas_->addSubview(nullptr);
    surface_.reset();
    if (document_) {
        document_->setUndoManager(nullptr);
    }
    undoManager_.removeAllActions();
}

void TEMasterWindowController::windowDidLoad() {
    setWindowTitle(kWindowTitle);
    // The dark look: dark panes, white titles, fields stroked white; an open pop-up lists its
    // items in black on white.
    setStyleSheet(
        QStringLiteral(
            "QMainWindow, QWidget#editorPane, QScrollArea, QScrollArea > QWidget > QWidget,"
            " TELayerAttributesView, TELayerAttributesView > QWidget { background: %1; }"
            "QLabel, QCheckBox { color: white; font-size: 13px; }"
            "QPushButton { color: white; background: #3a3a3a; border: 1px solid #5a5a5a;"
            " padding: 5px; }"
            "QPushButton:hover { background: #4a4a4a; border-color: #8a8a8a; }"
            "QSpinBox, QDoubleSpinBox, QPlainTextEdit { color: white; background: %1;"
            " border: 2px solid white; selection-background-color: #3d5a80; }"
            "QComboBox { color: white; background: #3a3a3a; border: 1px solid #5a5a5a;"
            " padding: 2px 4px; font-size: 13px; }"
            "QComboBox:hover { border-color: #8a8a8a; }"
            "QComboBox QAbstractItemView { color: black; background: white;"
            " selection-background-color: #3d5a80; selection-color: white; }"
            "QTableWidget { background: #2e2e2e; color: white; border: none;"
            " selection-background-color: #3d5a80; }")
            .arg(kDarkBackground));
    TEUtils::initializeColorMappings();

    splitter_ = new QSplitter(Qt::Horizontal);
    // Panes cannot be collapsed. Stretch factor 1 on the canvas pane gives it any extra width when
    // the window grows.
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(makeControlsPane());
    splitter_->addWidget(makeCanvasPane());
    splitter_->addWidget(makeLayersPane());
    splitter_->setStretchFactor(1, 1);
    // splitterMoved passes the divider's index: 1 lies between the controls and the canvas, 2
    // between the canvas and the layers pane.
    connect(splitter_, &QSplitter::splitterMoved, this,
            [this](int, int handle) { keepCanvasPaneMinimum(handle); });
    setCentralWidget(splitter_);

    // Ctrl+S saves from anywhere in the window, the same as the Save button.
    auto* save = new QShortcut(QKeySequence::Save, this);
    connect(save, &QShortcut::activated, this, [this] { saveCurrentTemplate(); });

    // The stored canvas share plus the side panels, but at least 660 wide and 400 high. With the
    // defaults this gives 978 + 422 = 1400 by 800 + 80 = 880.
    const int width =
        std::max<int>(kLeftPaneWidth + 500,
                      defaults_.integerForKey(SettingsKeys::MAIN_WINDOW_WIDTH) + kSidePanelsWidth);
    const int height = std::max<int>(
        400, defaults_.integerForKey(SettingsKeys::MAIN_WINDOW_HEIGHT) + kSidePanelsHeight);
    resize(width, height);
    // The canvas pane gets the stored share. The right pane gets 422 − 160 − 2 × handle width, so
    // the three panes and two handles fill the window.
    const int handles = 2 * splitter_->handleWidth();
    splitter_->setSizes(
        {kLeftPaneWidth, width - kSidePanelsWidth, kSidePanelsWidth - kLeftPaneWidth - handles});
    // Stores the size just set, applies the pane minimums, and tells the canvas about the new
    // size.
    mywindowResize();
    canvas_->resetBounds();
}

QWidget* TEMasterWindowController::makeControlsPane() {
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("editorPane"));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(8, 8, 2, 8);
    auto* heading = new QLabel(tr("Add layer"));
    layout->addWidget(heading);
    for (const QString& title : addLayerTitles()) {
        auto* button = new QPushButton(title);
        // Each button's object name is "addLayer " followed by its title, for example "addLayer
        // Text".
        button->setObjectName(QStringLiteral("addLayer ") + title);
        connect(button, &QPushButton::clicked, this,
                [this, title] { addLayerButtonAction(title); });
        addLayerButtons_.append(button);
        layout->addWidget(button);
    }
    layout->addSpacing(16);
    layout->addWidget(new QLabel(tr("Page")));
    auto* page = new QFormLayout;
    page->setContentsMargins(0, 0, 0, 0);
    templateSizesMenu_ = new QComboBox;
    templateSizesMenu_->setObjectName(QStringLiteral("templateSizesMenu"));
    templateSizesMenu_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    templateSizesMenu_->setMinimumContentsLength(6);
    // Shown when the current index is −1, which updateTemplateSizesMenu sets for a page matching
    // no preset.
    templateSizesMenu_->setPlaceholderText(tr("Custom size"));
    for (const TemplateSize& size : TEUtils::getTemplateDocumentSizes()) {
        templateSizesMenu_->addItem(size.displayValue());
    }
    // activated fires only on the user's choice, not on setCurrentIndex, so
    // updateTemplateSizesMenu does not call back into this handler.
    connect(templateSizesMenu_, &QComboBox::activated, this,
            &TEMasterWindowController::templateSizeDidChangedFromDropDown);
    page->addRow(templateSizesMenu_);
    // Loops over pointers to the two member fields, so the width and height fields are built the
    // same way and stored in place.
    for (QSpinBox** field : {&documentWidthField_, &documentHeightField_}) {
        auto* spin = new QSpinBox;
        const bool isWidth = field == &documentWidthField_;
        const QString identifier =
            isWidth ? QStringLiteral("documentWidth") : QStringLiteral("documentHeight");
        spin->setObjectName(identifier);
        spin->setRange(1, TELayerAttributesView::kLargestValue);
        spin->setMinimumWidth(50);
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
        // With keyboard tracking off and the handler on editingFinished, a value is applied once,
        // on Enter or loss of focus, not on every keystroke.
        spin->setKeyboardTracking(false);
        connect(spin, &QSpinBox::editingFinished, this, [this, spin, identifier] {
            userDidChangedDocumentWidthHeight(identifier, spin->value());
        });
        page->addRow(isWidth ? tr("Width") : tr("Height"), spin);
        *field = spin;
    }
    orientationPopUp_ = new QComboBox;
    orientationPopUp_->setObjectName(QStringLiteral("orientationPopupButton"));
    orientationPopUp_->addItems({QStringLiteral("Vertical"), QStringLiteral("Horizontal")});
    // The item text "Vertical" or "Horizontal" is compared against the page's own orientation in
    // templateOrientationDidChanged.
    connect(orientationPopUp_, &QComboBox::activated, this, [this](int index) {
        templateOrientationDidChanged(orientationPopUp_->itemText(index));
    });
    page->addRow(orientationPopUp_);
    backgroundPopUp_ = new TEColorPopUp(*dialogs_);
    backgroundPopUp_->setObjectName(QStringLiteral("backgroundColor"));
    backgroundPopUp_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    backgroundPopUp_->setMinimumContentsLength(6);
    // The chosen colour goes to the document. Its "backgroundColor" change returns through
    // documentChanged and sets the pop-up's colour.
    connect(backgroundPopUp_, &TEColorPopUp::colorChosen, this,
            &TEMasterWindowController::setDocumentBackgroundColor);
    backgroundPopUp_->setToolTip(tr("The page's background colour"));
    page->addRow(backgroundPopUp_);
    layout->addLayout(page);
    layout->addSpacing(16);
    saveButton_ = new QPushButton(tr("Save"));
    saveButton_->setToolTip(tr("Save the template (Ctrl+S)"));
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveCurrentTemplate(); });
    layout->addWidget(saveButton_);
    layout->addStretch(1);
    // The controls scroll vertically when the window is too short for them; horizontal scrolling
    // is off.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("editorPane"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(pane);
    return scroll;
}

QWidget* TEMasterWindowController::makeCanvasPane() {
    canvas_ = new TETemplateDocumentCanvasView(defaults_);
    // primaryScreen() can be null when no screen is available, and the canvas then keeps its own
    // visible width.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        canvas_->setScreenVisibleWidth(screen->availableGeometry().width());
    }
    canvasScroll_ = new QScrollArea;
    canvasScroll_->setObjectName(QStringLiteral("editorPane"));
    canvasScroll_->setFrameShape(QFrame::NoFrame);
    canvasScroll_->setWidget(canvas_);
    // The scroll area is not widget-resizable, so the canvas keeps its own size and scrolls when
    // larger than the pane.
    canvasScroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return canvasScroll_;
}

QWidget* TEMasterWindowController::makeLayersPane() {
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("editorPane"));
    auto* layout = new QVBoxLayout(column);
    layout->addWidget(new QLabel(tr("Layers")));
    layersTable_ = new TELayersTable;
    layersTable_->setMinimumHeight(220);
    layout->addWidget(layersTable_);
    attributes_ = new TELayerAttributesView(*dialogs_);
    layout->addWidget(attributes_, 1);
    connect(attributes_, &TELayerAttributesView::numericAttributeEdited, this,
            &TEMasterWindowController::userDidChangeLayerAttributeManually);
    connect(attributes_, &TELayerAttributesView::changeImageRequested, this,
            &TEMasterWindowController::changeImageOfLayer);
    auto* pane = new QScrollArea;
    pane->setObjectName(QStringLiteral("editorPane"));
    pane->setFrameShape(QFrame::NoFrame);
    pane->setWidgetResizable(true);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane->setWidget(column);
    connect(layersTable_, &TELayersTable::layerSelected, this, [this](TETemplateLayer* layer) {
        // Only a selection that differs from the document's is passed to the surface. The
        // document's "selectedLayer" change then comes back through documentChanged to
        // selectLayer, which does not report it again.
        if (surface_ && layer != document_->selectedLayer()) {
            surface_->setSelectedLayer(layer);
        }
    });
    connect(layersTable_, &TELayersTable::visibilityButtonPressed, this,
            &TEMasterWindowController::toggleLayerVisibility);
    connect(layersTable_, &TELayersTable::orderButtonPressed, this,
            &TEMasterWindowController::changeLayersOrder);
    connect(layersTable_, &TELayersTable::layerOrderChanged, this,
            &TEMasterWindowController::sortLayersByOrder, Qt::QueuedConnection);
    connect(layersTable_, &TELayersTable::undoKeyPressed, this, [this] {
        if (undoManager_.canUndo()) {
            undoManager_.undo();
        }
    });
    connect(layersTable_, &TELayersTable::redoKeyPressed, this, [this] {
        if (undoManager_.canRedo()) {
            undoManager_.redo();
        }
    });
    connect(layersTable_, &TELayersTable::deleteKeyPressed, this, [this](bool withSelection) {
        if (!withSelection) {
            dialogs_->beep();
            return;
        }
        // Deferred to the event loop, so the table finishes handling the key before the layer is
        // removed and the table is rebuilt.
        QTimer::singleShot(0, this, [this] { deleteLayerFromList(); });
    });
    return pane;
}

void TEMasterWindowController::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    mywindowResize();
}

void TEMasterWindowController::mywindowResize() {
    // Stores the canvas's share as text on every resize; synchronize writes it out at once.
    defaults_.setObject(QString::asprintf("%d", width() - kSidePanelsWidth),
                        SettingsKeys::MAIN_WINDOW_WIDTH);
    defaults_.setObject(QString::asprintf("%d", height() - kSidePanelsHeight),
                        SettingsKeys::MAIN_WINDOW_HEIGHT);
    defaults_.synchronize();
    // The delegate gets the new width first, so the minimumLength calls below answer for the new
    // size.
    splitViewDelegate_.windowDidResize(width());
    applySplitterMinimums();
    canvas_->windowDidReiszed();
}

void TEMasterWindowController::applySplitterMinimums() {
    for (int index = 0; index < splitter_->count(); ++index) {
        // The canvas pane's window-dependent minimum is kept by keepCanvasPaneMinimum(), not
        // by the widget: as a widget minimum it would keep the window from getting narrower.
        const double minimum =
            index == 1 ? kCanvasPaneFloor : splitViewDelegate_.minimumLength(index);
        // The side panes take the delegate's minimums; the canvas pane gets only the fixed floor
        // of 500.
        splitter_->widget(index)->setMinimumWidth(static_cast<int>(minimum));
    }
    // A window resize is treated like a move of the right divider: the layers pane gives way
    // before the controls pane.
    keepCanvasPaneMinimum(2);
}

int TEMasterWindowController::canvasPaneMinimum() const {
    const int side = static_cast<int>(splitViewDelegate_.minimumLength(0) +
                                      splitViewDelegate_.minimumLength(2)) +
                     2 * splitter_->handleWidth();
    // The delegate's canvas minimum, capped by what the window leaves after both side minimums and
    // two handles, and never below 0. Example: width 1000, side minimums 160 and 200, handles 5
    // each: side is 370, the cap is 630, and a delegate minimum of 700 becomes 630.
    return std::max(
        0, std::min(static_cast<int>(splitViewDelegate_.minimumLength(1)), width() - side));
}

void TEMasterWindowController::keepCanvasPaneMinimum(int movedHandle) {
    QList<int> sizes = splitter_->sizes();
    // The number of pixels the canvas pane falls short of its minimum; zero or less means nothing
    // to do.
    const int missing = canvasPaneMinimum() - sizes.at(1);
    if (missing <= 0) {
        return;
    }
    // Back goes the divider that was moved, as far as its outer pane allows; the other one
    // gives what is still missing.
    const int first = movedHandle == 1 ? 0 : 2;
    const int second = 2 - first;
    int left = missing;
    for (const int index : {first, second}) {
        const int give = std::min(
            left, sizes.at(index) - static_cast<int>(splitViewDelegate_.minimumLength(index)));
        if (give > 0) {
            sizes[index] -= give;
            sizes[1] += give;
            left -= give;
        }
    }
    splitter_->setSizes(sizes);
}

void TEMasterWindowController::closeEvent(QCloseEvent* event) {
    // With no document, saving reports success. A failed save has already shown an alert; the user
    // then chooses between closing without saving and keeping the window open.
    if (!saveCurrentTemplate() &&
        !dialogs_->askYesCancel(tr("Close the editor without saving?"),
                                tr("The changes to the template will be lost."))) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool TEMasterWindowController::openSelectedTemplate(const TETemplateLibrary& library) {
    QString path;
    const QVariant record = TEUtils::getUserSettingForKey(SettingsKeys::SELECTED_TEMPLATE);
    // Only a map record is read, for its "documentPath"; a record of any other type counts as no
    // choice.
    if (record.typeId() == QMetaType::QVariantMap) {
        path = record.toMap().value(QStringLiteral("documentPath")).toString();
    }
    std::unique_ptr<TETemplateDocument> document;
    if (!path.isEmpty()) {
        document = TETemplateLibrary::loadDocumentAtPath(path);
    }
    const QList<TETemplateLibrary::TemplateInfo> infos = library.templateInfos();
    // If the stored template is missing or fails to load, the library's first template is tried.
    if (!document && !infos.isEmpty()) {
        document = TETemplateLibrary::loadDocumentAtPath(
            infos.first().value(QStringLiteral("documentPath")).toString());
    }
    if (!document) {
        Log::error(QStringLiteral("TEMasterWindowController - no template to show"));
        return false;
    }
    showDocument(std::move(document));
    return true;
}

bool TEMasterWindowController::userDidChangeTemplate(std::unique_ptr<TETemplateDocument> document) {
    if (!document) {
        return false;
    }
    // The open document is saved first. If that fails, the new document is discarded with this
    // call and false is returned.
    if (document_ && !saveCurrentTemplate()) {
        return false;
    }
    showDocument(std::move(document));
    if (delegate_ != nullptr) {
        delegate_->userDidChangeTemplate();
    }
    return true;
}

bool TEMasterWindowController::addNewTemplateWithName(const QString& name) {
    // A new template is a 1200 × 1800 vertical page. It is saved before it is shown, so a template
    // that cannot be written is never opened.
    auto document = std::make_unique<TETemplateDocument>(QRectF(0, 0, 1200, 1800));
    document->setTemplateName(name);
    document->setOrientation(QStringLiteral("Vertical"));
    if (!document->save()) {
        Log::error(QStringLiteral("TEMasterWindowController - could not create the template %1")
                       .arg(name));
        dialogs_->showAlert(kSaveFailedMessage, tr("The new template \"%1\" could not be "
                                                   "written to the templates folder.")
                                                    .arg(name));
        return false;
    }
    // The list reload is posted even if the switch is refused, because the new template's file now
    // exists.
    const bool shown = userDidChangeTemplate(std::move(document));
    NotificationCenter::defaultCenter().post(QStringLiteral("ReloadTemplateListNotification"),
                                             this);
    return shown;
}

void TEMasterWindowController::deleteVisibleTemplate() {
    if (!document_) {
        return;
    }
    // Removed by name; the window then shows no document, and the stored choice of template is
    // cleared so the next start does not look for it.
    TETemplateLibrary::removeTemplateWithName(document_->templateName());
    showDocument(nullptr);
    NotificationCenter::defaultCenter().post(QStringLiteral("ReloadTemplateListNotification"),
                                             this);
    defaults_.removeObjectForKey(SettingsKeys::SELECTED_TEMPLATE);
    defaults_.synchronize();
}

void TEMasterWindowController::showDocument(std::unique_ptr<TETemplateDocument> document) {
    // All undo actions go first, before the surface and document they refer to are replaced.
    resetUndoManager();
    canvas_->addSubview(nullptr);
    surface_.reset();
    if (document_) {
        document_->setUndoManager(nullptr);
    }
    document_ = std::move(document);
    if (!document_) {
        layersTable_->reload({}, nullptr);
        attributes_->toggleOptionsView(nullptr);
        setWindowTitle(kWindowTitle);
        return;
    }
    // The undo manager is attached before the surface is made and before any layer is selected.
    document_->setUndoManager(&undoManager_);
    surface_ = std::make_unique<DocumentSurface>(*document_);
    surface_->setDelegate(this);
    // The old document's connection goes with it when the unique_ptr above destroys it.
    connect(document_.get(), &TETemplateDocument::changed, this,
            &TEMasterWindowController::documentChanged);
    // The first layer in the document's list starts selected when there is one.
    if (!document_->layers().isEmpty()) {
        surface_->setSelectedLayer(document_->layers().first());
    }
    canvas_->addSubview(surface_.get());
    // Sorts the layers and reloads the table with the selected row.
    sortLayersByOrder();
    attributes_->toggleOptionsView(document_->selectedLayer());
    updateTemplateSizesMenu();
    setWindowTitle(kWindowTitle + QStringLiteral(" - ") + document_->templateName());
}

bool TEMasterWindowController::saveCurrentTemplate() {
    if (!document_) {
        Log::info(QStringLiteral("template will not be saved."));
        return true;
    }
    // Writing the file ends the selection; the operator keeps working on the same layer.
    TETemplateLayer* selected = document_->selectedLayer();
    const bool saved = document_->save();
    // Reselects the layer that was selected before saving, whether or not the save worked.
    surface_->setSelectedLayer(selected);
    if (!saved) {
        Log::error(QStringLiteral("TEMasterWindowController - could not save the template %1")
                       .arg(document_->templateName()));
        dialogs_->showAlert(kSaveFailedMessage,
                            tr("The template \"%1\" stays open; check that the templates folder "
                               "can be written to and save again.")
                                .arg(document_->templateName()));
        // Callers such as closeEvent and userDidChangeTemplate use this false to refuse to go on.
        return false;
    }
    if (delegate_ != nullptr) {
        delegate_->userDidChangeTemplate();
    }
    return true;
}

TETemplateLayer* TEMasterWindowController::addLayerButtonAction(const QString& title) {
    // No document or an unknown title adds nothing and returns null.
    if (!document_ || !addLayerTitles().contains(title)) {
        return nullptr;
    }
    const QString type = layerTypeForTitle(title);
    auto layer = std::make_unique<TETemplateLayer>(type);
    // Each new layer starts at 400 × 400. Image layers take the picture's size; Photo layers are
    // 900 × 900, Profile Photo 200 × 200, and Image Data 350 × 100.
    layer->setWidth(400);
    layer->setHeight(400);
    if (type == TELayerType::Image) {
        const QString path = dialogs_->openFile(
            tr("Choose a picture"),
            {tr("Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff *.webp)")});
        if (path.isEmpty()) {
            return nullptr;
        }
        layer->setImagePath(path);
        // A cancelled dialog or a picture that loads as a null image adds nothing.
        if (layer->cachedImage().isNull()) {
            return nullptr;
        }
        layer->setWidth(layer->cachedImage().width());
        layer->setHeight(layer->cachedImage().height());
    } else if (type == TELayerType::Photo) {
        layer->setPhotoNumber(1);
        layer->setWidth(900);
        layer->setHeight(900);
    } else if (type == TELayerType::ProfilePhoto) {
        layer->setWidth(200);
        layer->setHeight(200);
    } else if (type == TELayerType::UserDataElement) {
        layer->setWidth(350);
        layer->setHeight(100);
    }

    // If the last listed layer's frame is non-empty and wholly in view, the new layer goes 100
    // right and 100 up from it; otherwise at the visible area's top-left. Both placements then
    // move 50 right and 50 down. Example: last at (300, 600) gives (400, 500), then (450, 550).
    const QRectF last =
        document_->layers().isEmpty() ? QRectF() : document_->layers().last()->frame();
    const QRectF visible = visibleDocumentRect();
    if (!last.isEmpty() && visible.contains(last)) {
        layer->setLeft(truncated(last.x() + 100));
        layer->setTop(truncated(last.y() - 100));
    } else {
        layer->setLeft(truncated(visible.x()));
        layer->setTop(truncated(visible.y()));
    }
    layer->setLeft(layer->left() + 50);
    layer->setTop(layer->top() + 50);
    layer->setName(type);
    // The aspect ratio is saved after the final size is set.
    layer->saveLayerAspectRatio();
    // The new layer goes one above the highest existing order. The search starts at 0, so a
    // document with no layers, or only negative orders, gives 1.
    qint64 largestOrder = 0;
    for (const TETemplateLayer* existing : document_->layers()) {
        largestOrder = std::max(largestOrder, existing->order());
    }
    layer->setOrder(largestOrder + 1);
    return addLayerToDocument(std::move(layer));
}

TETemplateLayer*
TEMasterWindowController::addLayerToDocument(std::unique_ptr<TETemplateLayer> layer) {
    if (!document_ || !layer) {
        return nullptr;
    }
    // The document can refuse the layer; then nothing is registered for undo.
    TETemplateLayer* added = document_->addLayer(std::move(layer));
    if (added == nullptr) {
        return nullptr;
    }
    QPointer<TEMasterWindowController> self(this);
    QPointer<TETemplateLayer> guarded(added);
    // Undoing an add deletes the layer. deleteLayer registers its own undo, which reinserts the
    // layer, so the delete becomes the redo.
    undoManager_.registerUndo(this, [self, guarded] {
        if (self && guarded) {
            self->deleteLayer(guarded.data());
        }
    });
    // The new layer is selected and the canvas takes focus.
    surface_->setSelectedLayer(added);
    canvas_->setFocus();
    sortLayersByOrder();
    return added;
}

void TEMasterWindowController::deleteLayer(TETemplateLayer* layer) {
    if (!document_ || layer == nullptr || !document_->layers().contains(layer)) {
        return;
    }
    // Both positions are kept, so undo puts the layer back where it was in the list and in the
    // stacking order.
    const qsizetype listIndex = document_->layers().indexOf(layer);
    const qsizetype stackIndex = document_->stackingOrder().indexOf(layer);
    // The selection is cleared before the layer leaves the document.
    surface_->setSelectedLayer(nullptr);
    // The removed layer is owned through a shared_ptr, so the copyable undo closure can hold it
    // until it is reinserted or the action is dropped.
    HeldLayer held =
        std::make_shared<std::unique_ptr<TETemplateLayer>>(document_->deleteLayer(layer));
    QPointer<TEMasterWindowController> self(this);
    QPointer<TETemplateDocument> document(document_.get());
    undoManager_.registerUndo(this, [self, document, held, listIndex, stackIndex] {
        // Does nothing if the window is gone, another document is shown, or the layer has already
        // been moved out of the holder.
        if (!self || !document || document != self->document_.get() || !*held) {
            return;
        }
        TETemplateLayer* restored = document->insertLayer(std::move(*held), listIndex, stackIndex);
        QPointer<TETemplateLayer> guarded(restored);
        // Reinserting registers a delete, so after an undo the redo removes the layer again.
        self->undoManager_.registerUndo(self.data(), [self, guarded] {
            if (self && guarded) {
                self->deleteLayer(guarded.data());
            }
        });
        self->surface_->setSelectedLayer(restored);
    });
}

void TEMasterWindowController::deleteLayerFromList() {
    if (document_) {
        // With no selected layer, deleteLayer returns without doing anything.
        deleteLayer(document_->selectedLayer());
    }
}

void TEMasterWindowController::deleteLayerOnKeyPress() {
    deleteLayerFromList();
}

TETemplateLayer* TEMasterWindowController::copyLayer() {
    TETemplateLayer* selected = document_ ? document_->selectedLayer() : nullptr;
    if (selected == nullptr) {
        return nullptr;
    }
    // The copy goes 100 right and 100 down from the original. Clearing the selection first leaves
    // addLayerToDocument to select the copy; undoing removes the copy.
    std::unique_ptr<TETemplateLayer> copy = selected->copy();
    copy->setTop(copy->top() + 100);
    copy->setLeft(copy->left() + 100);
    surface_->setSelectedLayer(nullptr);
    return addLayerToDocument(std::move(copy));
}

void TEMasterWindowController::changeImageOfLayer() {
    TETemplateLayer* selected = document_ ? document_->selectedLayer() : nullptr;
    if (selected == nullptr) {
        return;
    }
    const QString path =
        dialogs_->openFile(tr("Choose a picture"),
                           {tr("Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff *.webp)")});
    // Cancelling the dialog leaves the layer's picture as it was.
    if (!path.isEmpty()) {
        selected->setImagePath(path);
    }
}

void TEMasterWindowController::toggleLayerVisibility(TETemplateLayer* layer) {
    if (layer == nullptr) {
        return;
    }
    QPointer<TEMasterWindowController> self(this);
    QPointer<TETemplateLayer> guarded(layer);
    // Undoing a visibility change toggles the same layer again.
    undoManager_.registerUndo(this, [self, guarded] {
        if (self && guarded) {
            self->toggleLayerVisibility(guarded.data());
        }
    });
    if (!document_ || !document_->layers().contains(layer)) {
        Log::info(QStringLiteral("sorry got bad luck"));
        return;
    }
    layer->setHidden(!layer->isHidden());
    // The template visibility flag is always set to the opposite of hidden.
    layer->setIsTemplateVisible(!layer->isHidden());
}

void TEMasterWindowController::changeLayersOrder(int step) {
    TETemplateLayer* selected = document_ ? document_->selectedLayer() : nullptr;
    if (selected == nullptr) {
        return;
    }
    // Any positive step raises by 1. Lowering stops at order 0.
    if (step > 0) {
        selected->setOrder(selected->order() + 1);
    } else if (selected->order() > 0) {
        selected->setOrder(selected->order() - 1);
    }
    // Sorts and reloads now. The layer's own "order" change also queues a sort through the table's
    // layerOrderChanged.
    sortLayersByOrder();
}

void TEMasterWindowController::sortLayersByOrder() {
    if (!document_) {
        layersTable_->reload({}, nullptr);
        return;
    }
    document_->sortLayersByOrder();
    layersTable_->reload(document_->layers(), document_->selectedLayer());
}

void TEMasterWindowController::documentChanged(const QString& property) {
    // Only these four properties are acted on; any other change is ignored here.
    if (property == QLatin1String("selectedLayer")) {
        updateRowSelectionInLayersTable();
        attributes_->toggleOptionsView(document_->selectedLayer());
    } else if (property == QLatin1String("layers")) {
        layersTable_->reload(document_->layers(), document_->selectedLayer());
    } else if (property == QLatin1String("width") || property == QLatin1String("height")) {
        documentSizeDidChange();
    } else if (property == QLatin1String("backgroundColor")) {
        backgroundPopUp_->setColor(document_->backgroundColor());
    }
}

void TEMasterWindowController::userDidChangeLayerAttributeManually(const QString& attribute,
                                                                   qint64 value) {
    TETemplateLayer* layer = document_ ? document_->selectedLayer() : nullptr;
    // An edit applies only when the selected layer is the one the attributes view shows; otherwise
    // it is dropped.
    if (layer == nullptr || layer != attributes_->currentLayer()) {
        return;
    }
    const bool isWidth = attribute == QLatin1String("width");
    const bool isHeight = attribute == QLatin1String("height");
    // An unknown attribute counts as unchanged, because its current value is taken to be the value
    // itself.
    const qint64 current = isWidth                              ? layer->width()
                           : isHeight                           ? layer->height()
                           : attribute == QLatin1String("top")  ? layer->top()
                           : attribute == QLatin1String("left") ? layer->left()
                                                                : value;
    if (value == current) {
        return;
    }
    // A width or height below 1 is refused, and refresh puts the layer's value back in the field.
    if ((isWidth || isHeight) && value < 1) {
        attributes_->refresh();
        return;
    }
    // The surface applies the value, given as text. refresh then shows the layer's values as they
    // stand afterwards.
    surface_->valueChangedForAttribute(attribute, QString::number(value));
    attributes_->refresh();
}

void TEMasterWindowController::templateSizeDidChangedFromDropDown(int index) {
    const QList<TemplateSize>& sizes = TEUtils::getTemplateDocumentSizes();
    // The menu was filled in the same order as these sizes, so a menu index is a size index.
    if (!document_ || index < 0 || index >= sizes.size()) {
        return;
    }
    document_->setWidth(sizes.at(index).width());
    document_->setHeight(sizes.at(index).height());
    updateTemplateSizesMenu();
}

void TEMasterWindowController::userDidChangedDocumentWidthHeight(const QString& identifier,
                                                                 qint64 value) {
    if (!document_) {
        return;
    }
    const bool isWidth = identifier == QLatin1String("documentWidth");
    const qint64 width = isWidth ? value : document_->width();
    const qint64 height = isWidth ? document_->height() : value;
    // Refused when the value is below 1, or when the page's area in pixels would exceed the
    // renderer's limit. Calling updateTemplateSizesMenu then restores the fields to the page's
    // size.
    if (value < 1 || static_cast<double>(width) * static_cast<double>(height) >
                         DocumentRenderer::kMaxRenderPixels) {
        Log::info(QStringLiteral("TEMasterWindowController - refused the page size %1 x %2")
                      .arg(width)
                      .arg(height));
        updateTemplateSizesMenu();
        return;
    }
    if (isWidth) {
        document_->setWidth(value);
    } else {
        document_->setHeight(value);
    }
}

void TEMasterWindowController::templateOrientationDidChanged(const QString& orientation) {
    // If the page already has the chosen orientation, the pop-up is set back to match; otherwise
    // the page is turned. Its width and height changes then come back through
    // documentSizeDidChange.
    if (!document_ || TETemplateDocument::orientationForSize(document_->width(),
                                                             document_->height()) == orientation) {
        updateTemplateSizesMenu();
        return;
    }
    document_->changeTemplateOrientation();
}

void TEMasterWindowController::setDocumentBackgroundColor(const QColor& color) {
    if (document_) {
        document_->setBackgroundColor(color);
    }
}

void TEMasterWindowController::documentSizeDidChange() {
    // The orientation is derived from the new size; the menu and the canvas follow.
    document_->setOrientation(
        TETemplateDocument::orientationForSize(document_->width(), document_->height()));
    updateTemplateSizesMenu();
    canvas_->orientationChanged();
}

void TEMasterWindowController::updateTemplateSizesMenu() {
    if (!document_) {
        return;
    }
    // A page of no preset's size shows "Custom size" rather than a preset it does not have.
    const QList<TemplateSize>& sizes = TEUtils::getTemplateDocumentSizes();
    int matching = -1;
    // The first preset with the same width and height wins. With none, −1 leaves the menu on its
    // "Custom size" placeholder.
    for (int index = 0; index < sizes.size() && matching < 0; ++index) {
        if (sizes.at(index).width() == document_->width() &&
            sizes.at(index).height() == document_->height()) {
            matching = index;
        }
    }
    templateSizesMenu_->setCurrentIndex(matching);
    // Values are clamped into the fields' range of 1 to 100000, so a larger page shows 100000.
    documentWidthField_->setValue(static_cast<int>(
        std::clamp<qint64>(document_->width(), 1, TELayerAttributesView::kLargestValue)));
    documentHeightField_->setValue(static_cast<int>(
        std::clamp<qint64>(document_->height(), 1, TELayerAttributesView::kLargestValue)));
    orientationPopUp_->setCurrentText(
        TETemplateDocument::orientationForSize(document_->width(), document_->height()));
    backgroundPopUp_->setColor(document_->backgroundColor());
}

void TEMasterWindowController::updateRowSelectionInLayersTable() {
    layersTable_->selectLayer(document_ ? document_->selectedLayer() : nullptr);
}

void TEMasterWindowController::resetUndoManager() {
    undoManager_.removeAllActions();
    undoManager_.removeAllActionsWithTarget(this);
}

QAbstractButton* TEMasterWindowController::addLayerButton(const QString& title) const {
    const qsizetype index = addLayerTitles().indexOf(title);
    // Buttons were appended in title order, so a title's index finds its button.
    return index < 0 ? nullptr : addLayerButtons_.at(index);
}

QAbstractButton* TEMasterWindowController::saveButton() const {
    return saveButton_;
}

QRectF TEMasterWindowController::visibleDocumentRect() const {
    if (!document_) {
        return QRectF();
    }
    const QWidget* viewport = canvasScroll_->viewport();
    // The viewport's corners are mapped into canvas coordinates, then into document coordinates.
    // Intersecting with the page frame gives an empty rectangle when no part of the page is in
    // view.
    const QPointF topLeft = canvas_->widgetToDocument(canvas_->mapFrom(viewport, QPointF(0, 0)));
    const QPointF bottomRight = canvas_->widgetToDocument(
        canvas_->mapFrom(viewport, QPointF(viewport->width(), viewport->height())));
    return QRectF(topLeft, bottomRight).normalized() & document_->frame();
}

bool TEMasterWindowController::saveScreenshot(const QString& path) {
    // QSaveFile writes to a temporary file and replaces the target only on commit. Failure at any
    // step is logged and returns false.
    const QImage image = grab().toImage();
    QSaveFile file(path);
    const bool saved = !image.isNull() && file.open(QIODevice::WriteOnly) &&
                       image.save(&file, "PNG") && file.commit();
    if (!saved) {
        Log::error(QStringLiteral("Unable to save the screenshot to %1").arg(path));
    }
    return saved;
}

int TEMasterWindowController::run(const QString& screenshotPath) {
    Logging::addConsoleLogger(Paths::processName());
    // The window lives on this stack frame until exec returns. No template means exit code 1
    // without showing anything.
    TEMasterWindowController window(UserDefaults::standard());
    if (!window.openSelectedTemplate(TETemplateLibrary::sharedLibrary())) {
        return 1;
    }
    window.show();
    if (!screenshotPath.isEmpty()) {
        // Once the window is up and the canvas has drawn the template.
        QTimer::singleShot(500, &window, [&window, screenshotPath] {
            QApplication::exit(window.saveScreenshot(screenshotPath) ? 0 : 1);
        });
    }
    return QApplication::exec();
}
