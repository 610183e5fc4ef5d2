/*
 * Drives the whole editor window through the EditorWindowTest fixture: resizing and splitter
 * drags, saving and switching templates, and adding, copying, deleting, hiding and reordering
 * layers. Actions go in through the real widgets where possible, by clicks, key presses and button
 * titles. The tests then check the document, the layers table, the undo stack, stored settings,
 * and the fixture's record of dialogs and delegate calls. Most steps are followed by endTurn,
 * because some work, such as a delete from the table, only lands on the next pass. The fixture's
 * dialogs record alerts, questions, beeps and file-dialog titles, and answer from queues the tests
 * fill beforehand.
 */
#include "editor/TELayersTable.h"
#include "editor/TEMasterWindowController.h"
#include "editor/TETemplateDocumentCanvasView.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "support/EditorWindowFixture.h"
#include "support/NotificationCounter.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLayer.h"
#include "templates/TETemplateLibrary.h"
#include "utils/SettingsKeys.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Here the stored size is the window size less 422 x 80 (1422 x 880 stores 1000 x 800). The scale
// is the smaller of the two fits: min(1000 / 1200, 800 / 1800) is about 0.444.
TEST_F(EditorWindowTest, ResizeStoresTheCanvasSizeAndRefitsTheCanvas) {
    window->resize(1422, 880);
    endTurn();
    EXPECT_EQ(UserDefaults::standard().stringForKey(SettingsKeys::MAIN_WINDOW_WIDTH), "1000");
    EXPECT_EQ(UserDefaults::standard().stringForKey(SettingsKeys::MAIN_WINDOW_HEIGHT), "800");
    EXPECT_FLOAT_EQ(window->documentCanvasView()->scale(), std::min(1000.0f / 1200, 800.0f / 1800));

    // Only the height is checked here: 400 / 1800 is about 0.222, below the width fit of a window
    // this wide, so the height sets the scale.
    window->resize(1622, 480);
    endTurn();
    EXPECT_EQ(UserDefaults::standard().stringForKey(SettingsKeys::MAIN_WINDOW_HEIGHT), "400");
    EXPECT_FLOAT_EQ(window->documentCanvasView()->scale(), 400.0f / 1800);
}

// Drags a splitter's divider by `dx` pixels with the left button.
void dragDivider(QSplitter* splitter, int divider, int dx) {
    // QSplitter never shows handle 0, so divider 1 sits between panes 0 and 1 and divider 2
    // between panes 1 and 2.
    QSplitterHandle* handle = splitter->handle(divider);
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // The move reports NoButton as its button but LeftButton in its held buttons, as a real drag
    // does, so the handle treats it as dragging.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx, 0)),
                     handle->mapToGlobal(QPointF(start + QPoint(dx, 0))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(dx, 0));
    // Lets queued work run before the caller reads the pane widths.
    endTurn();
}

TEST_F(EditorWindowTest, SplitterKeepsEachPaneItsMinimumAndCollapsesNone) {
    window->resize(1422, 880);
    endTurn();
    QSplitter* splitter = window->mainSplitView();
    ASSERT_EQ(splitter->count(), 3);
    EXPECT_FALSE(splitter->childrenCollapsible());
    EXPECT_TRUE(splitter->widget(1)->isAncestorOf(window->documentCanvasView()));
    // 63 % of the window's width, as far as the side panes' minimums leave room.
    const int handles = 2 * splitter->handleWidth();
    // 63 % of 1422 is 895.86 and of 1300 is 819, kept as whole pixels by dropping the fraction. At
    // 1000 it would be 630, more than the room left after the 150 and 250 side minimums and both
    // handles, so the minimum is that remainder.
    const struct {
        int windowWidth;
        int canvasMinimum;
    } cases[] = {{1422, 895}, {1300, 819}, {1000, 1000 - 400 - handles}};
    for (const auto& c : cases) {
        window->resize(c.windowWidth, 880);
        endTurn();
        EXPECT_EQ(window->canvasPaneMinimum(), c.canvasMinimum) << c.windowWidth;
        EXPECT_GE(splitter->widget(1)->width(), c.canvasMinimum) << c.windowWidth;
    }

    // Back to 1422 so every drag below starts from the 895 minimum.
    window->resize(1422, 880);
    endTurn();
    // Dragging the left divider far right stops where the canvas pane keeps its minimum; far
    // left, where the controls keep 150.
    dragDivider(splitter, 1, 600);
    EXPECT_GE(splitter->widget(1)->width(), 895);
    EXPECT_GE(splitter->widget(2)->width(), 250);
    dragDivider(splitter, 1, -600);
    EXPECT_EQ(splitter->widget(0)->width(), 150);
    // The right divider dragged far right stops with the right pane at its 250 minimum. Dragged
    // far left, it stops where the canvas keeps 895 again.
    dragDivider(splitter, 2, 900);
    EXPECT_EQ(splitter->widget(2)->width(), 250);
    dragDivider(splitter, 2, -900);
    EXPECT_GE(splitter->widget(1)->width(), 895);
    EXPECT_GE(splitter->widget(0)->width(), 150);
}

// Each of the three routes runs with the file removed first, so its reappearance proves that route
// wrote it. Every successful save counts one delegate change and raises no alert.
TEST_F(EditorWindowTest, SaveButtonCtrlSAndClosingSaveAndTellTheDelegate) {
    TETemplateLayer* text = addThroughButton(QStringLiteral("Text"));
    ASSERT_NE(text, nullptr);
    click(window->saveButton());
    EXPECT_TRUE(QFile::exists(templateXml()));
    EXPECT_EQ(delegate.changes, 1);
    EXPECT_EQ(selected(), text) << "saving keeps the selection";

    QFile::remove(templateXml());
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    endTurn();
    EXPECT_TRUE(QFile::exists(templateXml()));
    EXPECT_EQ(delegate.changes, 2);

    QFile::remove(templateXml());
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(QFile::exists(templateXml()));
    EXPECT_EQ(delegate.changes, 3);
    EXPECT_TRUE(dialogs->alerts.isEmpty());
}

TEST_F(EditorWindowTest, FailedSaveAlertsAndKeepsTheTemplateOpen) {
    // A plain file where the template's folder belongs.
    QDir().mkpath(TETemplateLibrary::templatesFolderPath());
    // The fixture's template is named Window Test (see the name check below), so a file of that
    // name stands where its folder must be made.
    QFile blocker(TETemplateLibrary::templatesFolderPath() + QStringLiteral("/Window Test"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The failed save shows only kSaveFailedMessage and tells the delegate nothing.
    click(window->saveButton());
    EXPECT_EQ(dialogs->alerts, QStringList{TEMasterWindowController::kSaveFailedMessage});
    EXPECT_EQ(delegate.changes, 0);

    // Closing asks whether to drop the changes; Cancel keeps the window and the template.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(window->documentView(), nullptr);
    EXPECT_EQ(dialogs->questions.size(), 1);
    // The first question, with no queued answer, kept the window. The queued true lets the second
    // close drop the changes, still without a delegate call.
    dialogs->yesAnswers = {true};
    EXPECT_TRUE(window->close());
    EXPECT_EQ(delegate.changes, 0);
}

TEST_F(EditorWindowTest, WithoutTemplateSavingLogsAndCloses) {
    // deleteVisibleTemplate leaves no document. Saving still reports success and only logs, and
    // each layer action becomes a no-op, with the ones that return a layer giving nullptr.
    window->deleteVisibleTemplate();
    EXPECT_TRUE(window->saveCurrentTemplate());
    EXPECT_TRUE(logs.contains(QStringLiteral("template will not be saved.")));
    EXPECT_EQ(window->addLayerButtonAction(QStringLiteral("Text")), nullptr);
    EXPECT_EQ(window->copyLayer(), nullptr);
    window->deleteLayerFromList();
    window->changeLayersOrder(1);
    window->changeImageOfLayer();
    EXPECT_TRUE(window->close());
}

// The shown template, holding one new text layer, is saved before the switch, as the reload of
// templateXml with one layer proves. The new document shows with its first layer selected and an
// empty undo stack. A null document is refused and leaves the shown one in place.
TEST_F(EditorWindowTest, SwitchingSavesTheShownTemplateFirstAndStartsAFreshUndo) {
    addThroughButton(QStringLiteral("Text"));
    auto other = std::make_unique<TETemplateDocument>(QRectF(0, 0, 600, 400));
    other->setTemplateName(QStringLiteral("Other"));
    other->addLayer(std::make_unique<TETemplateLayer>(TELayerType::Ellipse));
    TETemplateDocument* next = other.get();
    ASSERT_TRUE(window->userDidChangeTemplate(std::move(other)));
    EXPECT_EQ(window->documentView(), next);
    EXPECT_EQ(next->selectedLayer(), next->layers().first());
    EXPECT_FALSE(window->undoManager().canUndo());
    EXPECT_EQ(delegate.changes, 2) << "the save and the switch";
    std::unique_ptr<TETemplateDocument> saved =
        TETemplateLibrary::loadDocumentAtPath(templateXml());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->layers().size(), 1);
    EXPECT_FALSE(window->userDidChangeTemplate(nullptr));
    EXPECT_EQ(window->documentView(), next);
}

// The same blocking file makes the save before the switch fail. The switch is refused, the
// template keeps its one layer, one alert appears and the added layer can still be undone.
TEST_F(EditorWindowTest, FailedSaveKeepsTheTemplateInsteadOfSwitching) {
    QDir().mkpath(TETemplateLibrary::templatesFolderPath());
    QFile blocker(TETemplateLibrary::templatesFolderPath() + QStringLiteral("/Window Test"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TETemplateLayer* text = addThroughButton(QStringLiteral("Text"));

    auto other = std::make_unique<TETemplateDocument>(QRectF(0, 0, 600, 400));
    other->setTemplateName(QStringLiteral("Other"));
    EXPECT_FALSE(window->userDidChangeTemplate(std::move(other)));
    EXPECT_EQ(document().templateName(), "Window Test");
    EXPECT_EQ(document().layers(), QList<TETemplateLayer*>{text});
    EXPECT_EQ(dialogs->alerts.size(), 1);
    EXPECT_TRUE(window->undoManager().canUndo()) << "the work stays undoable";
}

TEST_F(EditorWindowTest, NewTemplateIsSavedShownAndListed) {
    // Collects the objects sent with ReloadTemplateListNotification; the last one must be the
    // window. The new template gets the 1200 x 1800 vertical size and its own folder named after
    // it.
    NotificationCounter reloads(QStringLiteral("ReloadTemplateListNotification"));
    ASSERT_TRUE(window->addNewTemplateWithName(QStringLiteral("Fresh")));
    EXPECT_EQ(document().templateName(), "Fresh");
    EXPECT_EQ(QSize(document().width(), document().height()), QSize(1200, 1800));
    EXPECT_EQ(document().orientation(), "Vertical");
    EXPECT_TRUE(QFile::exists(TETemplateLibrary::templatesFolderPath() + "/Fresh/template.xml"));
    EXPECT_TRUE(QFile::exists(templateXml())) << "the shown one was saved first";
    EXPECT_FALSE(reloads.objects.empty());
    EXPECT_EQ(reloads.objects.back(), window.get());
}

TEST_F(EditorWindowTest, DeletingTheShownTemplateLeavesNothingSelected) {
    addThroughButton(QStringLiteral("Rectangle"));
    ASSERT_TRUE(window->saveCurrentTemplate());
    // Points the stored SELECTED_TEMPLATE entry at the shown file, so the delete must clear that
    // entry along with the file, the document and the table rows.
    UserDefaults::standard().setObject(QVariantMap{{"documentPath", templateXml()}},
                                       SettingsKeys::SELECTED_TEMPLATE);
    NotificationCounter reloads(QStringLiteral("ReloadTemplateListNotification"));
    window->deleteVisibleTemplate();
    EXPECT_EQ(window->documentView(), nullptr);
    EXPECT_EQ(window->layersTableView()->rowCount(), 0);
    EXPECT_FALSE(QFile::exists(templateXml()));
    EXPECT_FALSE(UserDefaults::standard().objectForKey(SettingsKeys::SELECTED_TEMPLATE).isValid());
    EXPECT_FALSE(reloads.objects.empty());
    EXPECT_EQ(window->addLayerButtonAction(QStringLiteral("Text")), nullptr);
}

TEST_F(EditorWindowTest, LayerActionsDoNothingWithoutASelectedLayer) {
    TETemplateLayer* layer = put(TELayerType::Rectangle, 3);
    window->surface()->setSelectedLayer(nullptr);
    endTurn();
    // Drops the setup's undo entries, so canUndo afterwards only sees what the actions did. With
    // no selection none of them changes the layer, whose width stays at the 100 that put gives,
    // and none opens a file dialog.
    window->undoManager().removeAllActions();
    EXPECT_EQ(window->copyLayer(), nullptr);
    window->changeLayersOrder(1);
    window->changeImageOfLayer();
    window->userDidChangeLayerAttributeManually(QStringLiteral("width"), 5);
    window->deleteLayerFromList();
    endTurn();
    EXPECT_EQ(document().layers(), QList<TETemplateLayer*>{layer});
    EXPECT_EQ(layer->order(), 3);
    EXPECT_EQ(layer->width(), 100);
    EXPECT_TRUE(dialogs->openFileTitles.isEmpty());
    EXPECT_FALSE(window->undoManager().canUndo());
}

// One add button: its title, the layer type it makes, the size the layer starts with and the photo
// number it sets.
struct AddedLayerCase {
    const char* title;
    const char* type;
    QSize size;
    qint64 photoNumber;
};

TEST_F(EditorWindowTest, EachAddButtonAddsItsKindWithItsSizeNameAndOrder) {
    // Only Photo starts with a photo number, 1; the others start at 0.
    const AddedLayerCase cases[] = {
        {"Text", TELayerType::Text, {400, 400}, 0},
        {"Rectangle", TELayerType::Rectangle, {400, 400}, 0},
        {"Ellipse", TELayerType::Ellipse, {400, 400}, 0},
        {"Photo", TELayerType::Photo, {900, 900}, 1},
        {"Profile Photo", TELayerType::ProfilePhoto, {200, 200}, 0},
        {"Image Data", TELayerType::UserDataElement, {350, 100}, 0},
    };
    // Orders count up from 1, since each add takes the largest order plus one. The newest layer
    // therefore heads the list, tops the stacking order, sits in row 0 and leaves focus on the
    // canvas.
    qint64 order = 0;
    for (const AddedLayerCase& c : cases) {
        SCOPED_TRACE(c.title);
        TETemplateLayer* layer = addThroughButton(QString::fromLatin1(c.title));
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->type(), c.type);
        EXPECT_EQ(layer->name(), c.type);
        EXPECT_EQ(QSize(layer->width(), layer->height()), c.size);
        EXPECT_EQ(layer->photoNumber(), c.photoNumber);
        EXPECT_EQ(layer->order(), ++order);
        EXPECT_EQ(document().layers().first(), layer) << "highest order heads the list";
        EXPECT_EQ(document().stackingOrder().last(), layer);
        EXPECT_EQ(window->layersTableView()->rowOfLayer(layer), 0);
        EXPECT_EQ(window->focusWidget(), window->documentCanvasView());
    }
}

TEST_F(EditorWindowTest, NewLayersArePlacedByTheVisibleRectangleAndTheLastLayer) {
    // The visible rectangle is the whole page, so the first layer lands at the page origin plus
    // (50, 50).
    ASSERT_EQ(window->visibleDocumentRect(), document().frame());
    TETemplateLayer* text = addThroughButton(QStringLiteral("Text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->frame(), QRectF(50, 50, 400, 400));

    // The last layer of the list lies in view: 100 right and 100 up of it, then (50, 50).
    TETemplateLayer* ellipse = addThroughButton(QStringLiteral("Ellipse"));
    // The text at (50, 50) puts the ellipse at (200, 0): 150 right and 50 up in all.
    EXPECT_EQ(ellipse->frame(), QRectF(text->left() + 150, text->top() - 50, 400, 400));

    // The last layer reaches beyond the page: the visible rectangle's origin.
    document().layers().last()->setLeft(1000);
    TETemplateLayer* rectangle = addThroughButton(QStringLiteral("Rectangle"));
    EXPECT_EQ(rectangle->frame().topLeft(), QPointF(50, 50));
}

TEST_F(EditorWindowTest, NewLayerOrderFollowsTheLargestOrder) {
    put(TELayerType::Rectangle, 7);
    put(TELayerType::Rectangle, 2);
    TETemplateLayer* layer = addThroughButton(QStringLiteral("Ellipse"));
    ASSERT_NE(layer, nullptr);
    // 7 + 1 = 8, so the order comes from the largest order, not from the layer count or the layer
    // put last.
    EXPECT_EQ(layer->order(), 8);
}

TEST_F(EditorWindowTest, ImageLayerAsksForAPictureAndTakesItsSize) {
    const QString picture = home.file(QStringLiteral("logo.png"));
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(picture));
    const QString notPicture = home.file(QStringLiteral("notes.png"));
    QFile notes(notPicture);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    notes.close();

    // One answer is used per add: an empty path acts as a cancel, then a file that holds no image,
    // then a real 300 x 200 picture. Only the last add makes a layer, sized to the image, and all
    // three opened a dialog.
    dialogs->openFileAnswers = {QString(), notPicture, picture};
    EXPECT_EQ(addThroughButton(QStringLiteral("Image")), nullptr) << "cancelled";
    EXPECT_EQ(addThroughButton(QStringLiteral("Image")), nullptr) << "no picture";
    TETemplateLayer* layer = addThroughButton(QStringLiteral("Image"));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(dialogs->openFileTitles.size(), 3);
    EXPECT_EQ(layer->imagePath(), picture);
    EXPECT_EQ(QSize(layer->width(), layer->height()), QSize(300, 200));
    EXPECT_EQ(document().layers().size(), 1);
}

TEST_F(EditorWindowTest, UndoOfADeleteRestoresTheLayerAtItsPlaceAndRedoDeletesAgain) {
    put(TELayerType::Rectangle, 3);
    TETemplateLayer* middle = put(TELayerType::Ellipse, 2, 300, 400);
    middle->setFillColor(QColor(10, 200, 30));
    put(TELayerType::Text, 1);
    // A stacking unlike the list: the middle layer was put on top last.
    document().deleteLayer(middle).release();
    endTurn();
    // Clears the setup's undo entries so the undo below can only undo the delete.
    window->undoManager().removeAllActions();
    ASSERT_EQ(document().layers().size(), 2);
    std::unique_ptr<TETemplateLayer> owned(middle);
    document().insertLayer(std::move(owned), 1, 2);
    window->sortLayersByOrder();
    // The list and stacking order captured here are what undo must restore exactly.
    const QList<TETemplateLayer*> list = document().layers();
    const QList<TETemplateLayer*> stack = document().stackingOrder();

    clickRow(1);
    ASSERT_EQ(selected(), middle);
    QTest::keyClick(window->layersTableView(), Qt::Key_Delete);
    EXPECT_EQ(document().layers().size(), 3) << "the delete waits for the next pass";
    endTurn();
    ASSERT_EQ(document().layers().size(), 2);
    EXPECT_EQ(window->layersTableView()->rowCount(), 2);
    EXPECT_EQ(selected(), nullptr);

    // Undo brings back the same object with its frame, fill colour, list place, stacking place and
    // row.
    undo();
    EXPECT_EQ(document().layers(), list);
    EXPECT_EQ(document().stackingOrder(), stack);
    EXPECT_EQ(middle->frame(), QRectF(300, 400, 100, 100));
    EXPECT_EQ(middle->fillColor(), QColor(10, 200, 30));
    EXPECT_EQ(window->layersTableView()->rowOfLayer(middle), 1);

    // Redo removes the layer again, and a second undo restores both orders once more.
    redo();
    EXPECT_FALSE(document().layers().contains(middle));
    undo();
    EXPECT_EQ(document().layers(), list);
    EXPECT_EQ(document().stackingOrder(), stack);
}

TEST_F(EditorWindowTest, DeleteOnTheCanvasRemovesTheSelectedLayerUndoably) {
    TETemplateLayer* layer = put(TELayerType::Ellipse, 1, 300, 300);
    window->surface()->setSelectedLayer(layer);
    endTurn();
    // Delete on the canvas removes the selected layer after the next pass. Undo restores the layer
    // and selects it again.
    QTest::keyClick(window->documentCanvasView(), Qt::Key_Delete);
    endTurn();
    EXPECT_TRUE(document().layers().isEmpty());
    EXPECT_EQ(window->layersTableView()->rowCount(), 0);
    undo();
    EXPECT_EQ(document().layers(), QList<TETemplateLayer*>{layer});
    EXPECT_EQ(selected(), layer);
}

TEST_F(EditorWindowTest, DeleteKeyWithoutASelectedRowBeeps) {
    put(TELayerType::Rectangle, 1);
    window->surface()->setSelectedLayer(nullptr);
    endTurn();
    // Backspace acts as the delete key in the table. With no row selected it beeps once and
    // removes nothing.
    QTest::keyClick(window->layersTableView(), Qt::Key_Backspace);
    endTurn();
    EXPECT_EQ(dialogs->beeps, 1);
    EXPECT_EQ(document().layers().size(), 1);
}

TEST_F(EditorWindowTest, CopyGoesDownRightWithTheNameAndUndoRemovesIt) {
    TETemplateLayer* source = put(TELayerType::Ellipse, 4, 100, 200);
    window->surface()->setSelectedLayer(source);
    // The copy sits 100 right and 100 down of its source, takes the name plus " Copy" and the same
    // order 4, and becomes the selection. Undo removes it and redo adds it back.
    TETemplateLayer* copy = window->copyLayer();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->frame(), QRectF(200, 300, 100, 100));
    EXPECT_EQ(copy->name(), source->name() + " Copy");
    EXPECT_EQ(copy->order(), 4);
    EXPECT_EQ(selected(), copy);
    undo();
    EXPECT_EQ(document().layers(), QList<TETemplateLayer*>{source});
    redo();
    EXPECT_EQ(document().layers().size(), 2);
}

TEST_F(EditorWindowTest, TableListsByOrderAndFollowsTheSelectionBothWays) {
    TETemplateLayer* low = put(TELayerType::Rectangle, 1, 0, 0);
    TETemplateLayer* high = put(TELayerType::Ellipse, 5, 600, 900);
    TELayersTable* table = window->layersTableView();
    ASSERT_EQ(table->rowCount(), 2);
    // Rows run from the highest order down, so order 5 is row 0.
    EXPECT_EQ(table->layerAtRow(0), high);
    EXPECT_EQ(table->layerAtRow(1), low);

    clickRow(1);
    EXPECT_EQ(selected(), low);
    // Only the selected row shows its order buttons.
    EXPECT_TRUE(table->rowButton(1, "increaseOrderButton")->isVisibleTo(table));
    EXPECT_FALSE(table->rowButton(0, "increaseOrderButton")->isVisibleTo(table));

    // A click on the canvas selects the row.
    TETemplateDocumentCanvasView* canvas = window->documentCanvasView();
    // (650, 950) lies inside the high layer's 100 x 100 frame at (600, 900), so the click selects
    // that layer and the table moves its selection to row 0.
    QTest::mouseClick(canvas, Qt::LeftButton, {},
                      canvas->documentToWidget(QPointF(650, 950)).toPoint());
    endTurn();
    EXPECT_EQ(selected(), high);
    ASSERT_EQ(table->selectedItems().size(), 1);
    EXPECT_EQ(table->selectedItems().first()->row(), 0);
    EXPECT_TRUE(table->rowButton(0, "decreaseOrderButton")->isVisibleTo(table));

    // Rebuilt rows leave no old row showing underneath until it is deleted.
    window->sortLayersByOrder();
    window->sortLayersByOrder();
    // Counts the eye buttons visible to the table. Exactly one per layer means rows from earlier
    // rebuilds are no longer showing.
    int shownEyes = 0;
    for (const QAbstractButton* eye : table->findChildren<QAbstractButton*>("eyeButton")) {
        shownEyes += eye->isVisibleTo(table) ? 1 : 0;
    }
    EXPECT_EQ(shownEyes, 2);
}

TEST_F(EditorWindowTest, RowNamesShowThePhotoNumber) {
    struct Case {
        const char* type;
        const char* name;
        qint64 number;
        const char* text;
    } cases[] = {
        {TELayerType::Photo, "Photo", 3, "Photo 3"},
        {TELayerType::Photo, "Photo 3", 3, "Photo 3"},
        {TELayerType::Photo, "Frame", 12, "Frame 12"},
        {TELayerType::Text, "Title 2", 3, "Title 2"},
    };
    // Photo rows add the photo number unless the name already ends with it. Other kinds show the
    // name as it is, even with a number set.
    for (const Case& c : cases) {
        TETemplateLayer layer(QString::fromLatin1(c.type));
        layer.setName(QString::fromLatin1(c.name));
        layer.setPhotoNumber(c.number);
        EXPECT_EQ(TELayersTable::rowText(layer), c.text) << c.name;
    }
}

TEST_F(EditorWindowTest, EyeButtonHidesAndShowsWithUndo) {
    TETemplateLayer* layer = put(TELayerType::Rectangle, 1);
    // Each eye click is its own undo step and toggles both hidden and template visibility. Two
    // undos walk back both clicks, and redo repeats the first.
    click(window->layersTableView()->rowButton(0, "eyeButton"));
    EXPECT_TRUE(layer->isHidden());
    EXPECT_FALSE(layer->isTemplateVisible());
    click(window->layersTableView()->rowButton(0, "eyeButton"));
    EXPECT_FALSE(layer->isHidden());
    undo();
    EXPECT_TRUE(layer->isHidden());
    undo();
    EXPECT_FALSE(layer->isHidden());
    redo();
    EXPECT_TRUE(layer->isHidden());

    // Ctrl+Z and Ctrl+Y in the table, as on the canvas.
    QTest::keyClick(window->layersTableView(), Qt::Key_Z, Qt::ControlModifier);
    endTurn();
    EXPECT_FALSE(layer->isHidden());
    QTest::keyClick(window->layersTableView(), Qt::Key_Y, Qt::ControlModifier);
    endTurn();
    EXPECT_TRUE(layer->isHidden());
}

TEST_F(EditorWindowTest, RaiseAndLowerChangeOnlyTheSelectedOrderAndStopAtZero) {
    TETemplateLayer* bottom = put(TELayerType::Rectangle, 0);
    TETemplateLayer* top = put(TELayerType::Ellipse, 1);
    TELayersTable* table = window->layersTableView();
    clickRow(1);
    ASSERT_EQ(selected(), bottom);
    // Lowering at order 0 leaves it at 0. Two raises take the bottom layer to 1, tying the top
    // layer, then to 2. Its row is looked up again because the first raise may move it. It then
    // heads row 0 and the stacking, keeps the selection, and the top layer's order never changes.
    click(table->rowButton(1, "decreaseOrderButton"));
    EXPECT_EQ(bottom->order(), 0);
    click(table->rowButton(1, "increaseOrderButton"));
    click(table->rowButton(table->rowOfLayer(bottom), "increaseOrderButton"));
    EXPECT_EQ(bottom->order(), 2);
    EXPECT_EQ(top->order(), 1);
    EXPECT_EQ(table->layerAtRow(0), bottom);
    EXPECT_EQ(document().stackingOrder().last(), bottom);
    EXPECT_EQ(table->selectedItems().first()->row(), 0);

    // Undoing both raises returns order 0, and the list is sorted again, so the top layer is back
    // in row 0.
    undo();
    undo();
    EXPECT_EQ(bottom->order(), 0);
    EXPECT_EQ(table->layerAtRow(0), top) << "undo sorts the list again";
}

} // namespace
