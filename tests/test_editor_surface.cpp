/*
 * Tests hit testing, selection, the transform overlay, typing, nudging, rotation and undo of a
 * template editing surface. Each test uses the fixture to build layers on a 1200 by 1800 document,
 * then drives the surface with synthetic presses, drags, keys, wheel deltas and gesture amounts.
 * It checks the document's selection, the layers' integer frames, the overlay's frame and the
 * notifications that were posted. Deliveries and undo groups settle on event loop turns, so tests
 * call endTurn before checking anything those turns produce. startEditing attaches the undo
 * manager only after the page is built, so the setup steps never show up as undo steps.
 */
#include "editor/DocumentSurface.h"
#include "editor/LayerHitTest.h"
#include "editor/TETemplateLayerTransformView.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "support/NotificationCounter.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLayer.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Names of the two notifications the tests observe: selection changes, which NotificationCounter
// counts, and the overlay's mouse-up on a visible layer, whose points MouseUpRecorder keeps.
const QString kSelection = QStringLiteral("LayerSelectionDidChangeNotification");
const QString kMouseUp = QStringLiteral("MouseUpOnVisibleLayerEventReceived");
using Cursor = TETemplateLayerTransformView::Cursor;

// Lets queued notifications arrive and closes the undo group of the event loop's turn. A
// delivery can register an undo action whose group closes one turn later, hence several turns.
void endTurn() {
    // The count is fixed rather than "until idle", so a chain of deliveries that needs more than
    // three turns would not settle before a test checks it.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
    }
}

// Turns the layer's integer left, top, width and height into a QRectF, so a layer's frame compares
// directly with QRectF literals and with the overlay's frame.
QRectF geometry(const TETemplateLayer& layer) {
    return {static_cast<double>(layer.left()), static_cast<double>(layer.top()),
            static_cast<double>(layer.width()), static_cast<double>(layer.height())};
}

// Counts how often the surface asks to delete the selected layer. Tests check the count and do not
// expect any layer to be removed.
struct CountingDelegate : TETemplateDocumentDelegate {
    void deleteLayerOnKeyPress() override { ++calls; }
    int calls = 0;
};

// The press points of the overlay's mouse-up notifications.
struct MouseUpRecorder {
    // The observer accepts any sender because the object is nullptr, and it is keyed on context so
    // the destructor removes exactly this registration. The mouse-up tests check points right
    // after a click with no endTurn, so delivery is expected before the click returns.
    MouseUpRecorder() {
        NotificationCenter::defaultCenter().addObserver(
            kMouseUp, nullptr, &context, NotificationCenter::Delivery::PostingThread,
            [this](const Notification& n) {
                points.push_back(
                    n.userInfo.value(TETemplateLayerTransformView::kPointKey).toPointF());
            });
    }
    // Removing the observer here means the lambda, which captures this, cannot run after the
    // recorder is gone.
    ~MouseUpRecorder() { NotificationCenter::defaultCenter().removeObserver(&context); }
    // Serves only as the registration token for addObserver and removeObserver.
    QObject context;
    std::vector<QPointF> points;
};

// Fixture shared by every test. Members are built in declaration order and destroyed in reverse,
// so the surface is built from a finished document and is destroyed before that document.
class EditorTest : public ::testing::Test {
protected:
    // Lets deliveries and undo groups left open by a test finish while the fixture's members still
    // exist.
    void TearDown() override { endTurn(); }

    // Frame components are truncated to whole units, and the order is set after addLayer. The
    // returned pointer belongs to the document.
    TETemplateLayer* add(const QString& type, const QRectF& frame, qint64 order) {
        auto layer = std::make_unique<TETemplateLayer>(type);
        layer->setLeft(static_cast<qint64>(frame.x()));
        layer->setTop(static_cast<qint64>(frame.y()));
        layer->setWidth(static_cast<qint64>(frame.width()));
        layer->setHeight(static_cast<qint64>(frame.height()));
        // The document takes ownership, so the test keeps only the stored pointer.
        TETemplateLayer* added = document.addLayer(std::move(layer));
        added->setOrder(order);
        return added;
    }

    // An "Image" layer whose picture is half the frame's size, its left half transparent and
    // its right half opaque.
    TETemplateLayer* addHalfTransparentImage(const QRectF& frame, qint64 order) {
        // For the usual 400 by 200 frame the picture is 200 by 100, and the loop below makes
        // columns 100 to 199 opaque.
        QImage picture(static_cast<int>(frame.width() / 2), static_cast<int>(frame.height() / 2),
                       QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = picture.width() / 2; x < picture.width(); ++x) {
                picture.setPixel(x, y, qRgba(200, 0, 0, 255));
            }
        }
        // The file name uses the order, so two pictures in one test don't overwrite each other.
        // The files live in the fixture's temporary directory.
        const QString path = pictures.filePath(QStringLiteral("half-%1.png").arg(order));
        EXPECT_TRUE(picture.save(path));
        TETemplateLayer* layer = add(TELayerType::Image, frame, order);
        layer->setImagePath(path);
        // The cached image must be loaded here, or the pixel-based hit tests would pass or fail
        // for the wrong reason.
        EXPECT_FALSE(layer->cachedImage().isNull());
        return layer;
    }

    // Undo from here on; what building the page registered is dropped.
    void startEditing() {
        // endTurn closes any undo group that attaching opened, so removeAllActions really leaves
        // the history empty before the first gesture.
        document.setUndoManager(&undo);
        endTurn();
        undo.removeAllActions();
    }

    // Press and release at the same point; a clickCount of 2 is how the tests make a double click.
    void click(const QPointF& point, int clickCount = 1) {
        surface.mousePressAt(point);
        surface.mouseReleaseAt(point, clickCount);
    }

    // The midpoint step means the surface sees two drag events before the release, not a jump
    // straight to the end point.
    void drag(const QPointF& from, const QPointF& to) {
        surface.mousePressAt(from);
        surface.mouseDragAt((from + to) / 2);
        surface.mouseDragAt(to);
        surface.mouseReleaseAt(to, 1);
    }

    // Returns whether the surface handled the key. Text is what the key typed, and it stays empty
    // for keys that type nothing.
    bool key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        return surface.keyDown(code, modifiers, text);
    }

    QTemporaryDir pictures;
    UndoManager undo;
    TETemplateDocument document{QRectF(0, 0, 1200, 1800)};
    DocumentSurface surface{document};
    // A reference into the surface, valid for as long as the fixture lives.
    TETemplateLayerTransformView& overlay = surface.layerTransformView();
};

TEST_F(EditorTest, OverlappingLayersPickTheHighestOrderThenTheLaterOne) {
    TETemplateLayer* first = add(TELayerType::Rectangle, {100, 100, 200, 200}, 1);
    TETemplateLayer* second = add(TELayerType::Rectangle, {200, 200, 200, 200}, 2);
    // At 250,250 both frames hold the point (first spans 100 to 300, second 200 to 400), and order
    // 2 beats order 1. At 150,150 only the first frame holds it.
    EXPECT_EQ(LayerHitTest::pick(document.layers(), {250, 250}).layer, second);
    EXPECT_EQ(LayerHitTest::pick(document.layers(), {150, 150}).layer, first);
    // Equal orders: the one later in the list, whatever the stacking says.
    second->setOrder(1);
    first->setOrder(1);
    EXPECT_EQ(LayerHitTest::pick(document.layers(), {250, 250}).layer, second);
    // The list order counts, not the stacking: a higher order earlier in the list still wins.
    second->setOrder(0);
    EXPECT_EQ(LayerHitTest::pick(document.layers(), {250, 250}).layer, first);
}

TEST_F(EditorTest, ClicksThroughTransparentPicturePixelsWhereThePictureIsDrawn) {
    TETemplateLayer* photo = add(TELayerType::Photo, {100, 100, 400, 200}, 1);
    TETemplateLayer* image = addHalfTransparentImage({100, 100, 400, 200}, 2);
    // A point and the layer that must be picked there.
    struct Case {
        QPointF point;
        TETemplateLayer* expected;
    };
    // The picture is drawn at twice its size: its transparent half covers x 100..300.
    const Case cases[] = {
        {{150, 150}, photo},     {{450, 150}, image},
        {{250, 150}, photo}, // picture column 75; unscaled sampling would read column 150
        {{350, 150}, image}, // picture column 125; unscaled sampling would fall off the picture
        {{299.9, 299.9}, photo}, {{300, 100}, image},
    };
    // The point's offset in the frame is scaled by picture size over frame size, and the pixel's
    // alpha decides. For 299.9,299.9 the offset 199.9 maps to column 99.95, which is still
    // transparent, so the photo is picked. For 300,100 the offset maps to column 100, the first
    // opaque column.
    for (const Case& c : cases) {
        EXPECT_EQ(LayerHitTest::pick(document.layers(), c.point).layer, c.expected)
            << c.point.x() << ", " << c.point.y();
    }
    // Turned half a turn, the transparent half lies on the right.
    image->setRotation(180);
    // A half turn about the centre 300,200 sends 450,150 to 150,250, which is transparent column
    // 25, so the photo is picked. It sends 150,150 to 450,250, which is opaque column 175, so the
    // image is picked.
    EXPECT_EQ(LayerHitTest::pick(document.layers(), {450, 150}).layer, photo);
    EXPECT_EQ(LayerHitTest::pick(document.layers(), {150, 150}).layer, image);
}

TEST_F(EditorTest, AloneAnImageIsPickedEvenOnATransparentPixel) {
    TETemplateLayer* image = addHalfTransparentImage({100, 100, 400, 200}, 2);
    // With no layer under the point, a transparent pixel does not pass the click through to
    // nothing; the image itself is picked.
    EXPECT_EQ(LayerHitTest::pick(document.layers(), {150, 150}).layer, image);
}

TEST_F(EditorTest, AClickOnlyOnTransparentPicturesSelectsNoneAndPostsNone) {
    addHalfTransparentImage({100, 100, 400, 200}, 1);
    addHalfTransparentImage({100, 100, 400, 200}, 2);
    TETemplateLayer* other = add(TELayerType::Text, {900, 900, 100, 100}, 3);
    surface.setSelectedLayer(other);
    NotificationCounter selections(kSelection);
    // 150,150 maps to transparent column 25 in both pictures, and the text layer lies far away, so
    // nothing is hit.
    click({150, 150});
    EXPECT_EQ(document.selectedLayer(), nullptr);
    ASSERT_EQ(selections.objects.size(), 1u);
    // A background click posts the document as the notification's object, but a click that falls
    // through every picture posts a null object.
    EXPECT_EQ(selections.objects[0], nullptr);
}

TEST_F(EditorTest, HiddenLayersAreNeverHit) {
    TETemplateLayer* below = add(TELayerType::Rectangle, {100, 100, 200, 200}, 1);
    TETemplateLayer* hidden = add(TELayerType::Rectangle, {100, 100, 200, 200}, 2);
    hidden->setHidden(true);
    EXPECT_EQ(LayerHitTest::pick(document.layers(), {150, 150}).layer, below);
    below->setHidden(true);
    // hitAny is false once every layer under the point is hidden, not only the top one.
    EXPECT_FALSE(LayerHitTest::pick(document.layers(), {150, 150}).hitAny);
}

TEST_F(EditorTest, FramesHoldTheirLeftAndTopEdgesAndTurnedLayersTheirEnclosingRectangle) {
    TETemplateLayer* layer = add(TELayerType::Rectangle, {100, 100, 50, 50}, 1);
    struct Case {
        QPointF point;
        bool hit;
    };
    // The frame is half-open: 100 on either axis is inside and 150 is outside, so 149.9 hits and
    // 99.9 misses.
    for (const Case& c :
         {Case{{100, 100}, true}, Case{{149.9, 149.9}, true}, Case{{150, 120}, false},
          Case{{120, 150}, false}, Case{{99.9, 120}, false}}) {
        EXPECT_EQ(LayerHitTest::isHit(*layer, c.point), c.hit)
            << c.point.x() << ", " << c.point.y();
    }
    // 200 x 20 turned a quarter: it encloses x 190..210, y 10..210.
    TETemplateLayer* bar = add(TELayerType::Rectangle, {100, 100, 200, 20}, 2);
    bar->setRotation(90);
    // 200,30 and 191,205 lie outside the unturned bar but inside its turned area. 150,110 lies
    // inside the unturned bar but outside the turned one.
    EXPECT_TRUE(LayerHitTest::isHit(*bar, {200, 30}));
    EXPECT_TRUE(LayerHitTest::isHit(*bar, {191, 205}));
    EXPECT_FALSE(LayerHitTest::isHit(*bar, {150, 110}));
}

TEST_F(EditorTest, ALayerClickSelectsPostsAndUndoesBothWays) {
    TETemplateLayer* a = add(TELayerType::Rectangle, {100, 100, 100, 100}, 1);
    TETemplateLayer* b = add(TELayerType::Rectangle, {500, 500, 100, 100}, 2);
    surface.setSelectedLayer(a);
    startEditing();
    NotificationCounter selections(kSelection);

    click({550, 550});
    // The click alone posts the selection. The turn lets the undo group close, so undo below
    // reverses exactly this click.
    endTurn();
    EXPECT_EQ(document.selectedLayer(), b);
    EXPECT_EQ(overlay.templateLayer(), b);
    EXPECT_EQ(overlay.frame(), QRectF(500, 500, 100, 100));
    ASSERT_EQ(selections.objects.size(), 1u);
    EXPECT_EQ(selections.objects[0], b);

    // Undo and redo each post a selection notification of their own, carrying the layer they
    // restore.
    undo.undo();
    EXPECT_EQ(document.selectedLayer(), a);
    EXPECT_EQ(overlay.templateLayer(), a);
    ASSERT_EQ(selections.objects.size(), 2u);
    EXPECT_EQ(selections.objects[1], a);
    undo.redo();
    EXPECT_EQ(document.selectedLayer(), b);
    EXPECT_EQ(selections.objects.back(), b);
}

TEST_F(EditorTest, ABackgroundClickSelectsNonePostsTheDocumentAndRecordsNoUndo) {
    TETemplateLayer* a = add(TELayerType::Rectangle, {100, 100, 100, 100}, 1);
    surface.setSelectedLayer(a);
    startEditing();
    NotificationCounter selections(kSelection);

    click({800, 800});
    endTurn();
    EXPECT_EQ(document.selectedLayer(), nullptr);
    EXPECT_EQ(overlay.templateLayer(), nullptr);
    EXPECT_EQ(overlay.frame(), QRectF());
    ASSERT_EQ(selections.objects.size(), 1u);
    EXPECT_EQ(selections.objects[0], &document);
    EXPECT_FALSE(undo.canUndo());
    // Undo with an empty history leaves the selection empty.
    undo.undo();
    EXPECT_EQ(document.selectedLayer(), nullptr);
    // Drags of a background press move nothing.
    drag({800, 800}, {150, 150});
    EXPECT_EQ(geometry(*a), QRectF(100, 100, 100, 100));
}

TEST_F(EditorTest, APressOnAnUnselectedLayerStartsAMoveAtOnce) {
    TETemplateLayer* a = add(TELayerType::Rectangle, {100, 100, 100, 100}, 1);
    startEditing();
    // The drag moves by 20.5 and 30.9.
    drag({150, 150}, {170.5, 180.9});
    EXPECT_EQ(document.selectedLayer(), a);
    // The layer stores whole units, so 120.5 and 130.9 truncate, not round, to 120 and 130. The
    // overlay shows the same whole numbers.
    EXPECT_EQ(geometry(*a), QRectF(120, 130, 100, 100));
    EXPECT_EQ(overlay.frame(), QRectF(120, 130, 100, 100));
    EXPECT_TRUE(overlay.wasLayerDragged());
}

TEST_F(EditorTest, APressOnTheSelectedLayersOverlayGoesToTheOverlay) {
    TETemplateLayer* lower = add(TELayerType::Rectangle, {100, 100, 200, 200}, 1);
    TETemplateLayer* upper = add(TELayerType::Rectangle, {150, 150, 200, 200}, 2);
    surface.setSelectedLayer(lower);
    startEditing();
    // 200,200 lies in both layers and upper has the higher order, but the press falls inside the
    // selected lower layer's overlay. So the overlay takes it and moves lower by 10,20.
    drag({200, 200}, {210, 220});
    EXPECT_EQ(document.selectedLayer(), lower);
    EXPECT_EQ(geometry(*lower), QRectF(110, 120, 200, 200));
    EXPECT_EQ(geometry(*upper), QRectF(150, 150, 200, 200));
}

TEST_F(EditorTest, TheOverlayFollowsTheRotationAndTakesPressesInItsTurnedFrame) {
    TETemplateLayer* bar = add(TELayerType::Rectangle, {100, 100, 200, 20}, 1);
    surface.setSelectedLayer(bar);
    bar->setRotation(90);
    endTurn();
    EXPECT_EQ(overlay.frameCenterRotation(), 90.0);
    EXPECT_TRUE(overlay.containsPoint({200, 30}));
    // 120,110 lies in the unturned frame but outside the turned one, which shows the overlay tests
    // presses against its rotated frame.
    EXPECT_FALSE(overlay.containsPoint({120, 110}));
    drag({200, 30}, {200, 40});
    // The drag moves down by 10, which shows as top going from 100 to 110 while left stays the
    // same.
    EXPECT_EQ(geometry(*bar), QRectF(100, 110, 200, 20));
}

TEST_F(EditorTest, HandlesResizeAndShowTheirCursors) {
    TETemplateLayer* a = add(TELayerType::Rectangle, {100, 100, 100, 100}, 1);
    surface.setSelectedLayer(a);
    startEditing();
    struct Case {
        QPointF point;
        Cursor cursor;
    };
    // Each handle is probed 5 units in from a corner of the 100 to 200 frame. The frame's middle
    // and a point outside it both show the arrow.
    for (const Case& c : {Case{{195, 195}, Cursor::TopLeftAndBottomRight},
                          Case{{105, 105}, Cursor::TopLeftAndBottomRight},
                          Case{{195, 105}, Cursor::TopRightAndBottomLeft},
                          Case{{105, 195}, Cursor::TopRightAndBottomLeft},
                          Case{{150, 150}, Cursor::Arrow}, Case{{50, 50}, Cursor::Arrow}}) {
        EXPECT_EQ(surface.cursorAt(c.point), c.cursor) << c.point.x() << ", " << c.point.y();
    }
    // The top-down squares are where the cursors say.
    EXPECT_EQ(overlay.resizerFramesTopDown()[1], QRectF(80, 80, 20, 20));
    EXPECT_EQ(overlay.resizerFramesTopDown()[3], QRectF(0, 0, 20, 20));

    MouseUpRecorder mouseUps;
    // Dragging the bottom-right handle by 30,20 grows the frame to 130 by 120 and keeps the
    // top-left corner fixed.
    drag({195, 195}, {225, 215});
    EXPECT_EQ(overlay.usingResizer(), 1);
    EXPECT_EQ(geometry(*a), QRectF(100, 100, 130, 120));
    // Dragging the top-left handle by -30,-10 moves the corner to 70,90 and grows the frame to 160
    // by 130, so the bottom-right corner stays at 230,220.
    drag({105, 105}, {75, 95});
    EXPECT_EQ(geometry(*a), QRectF(70, 90, 160, 130));
    // A handle grabbed and let go posts nothing.
    surface.setSelectedLayer(a);
    // 75,95 is 5 units inside the top-left corner of the 70,90 frame, so it grabs handle 3.
    click({75, 95});
    EXPECT_EQ(overlay.usingResizer(), 3);
    EXPECT_TRUE(mouseUps.points.empty());
}

TEST_F(EditorTest, APlainClickOnTheSelectedLayerPicksAgainAmongTheLayersUnderIt) {
    TETemplateLayer* lower = add(TELayerType::Rectangle, {100, 100, 200, 200}, 1);
    TETemplateLayer* upper = add(TELayerType::Rectangle, {150, 150, 200, 200}, 2);
    surface.setSelectedLayer(lower);
    startEditing();
    MouseUpRecorder mouseUps;
    click({200.5, 210.5});
    ASSERT_EQ(mouseUps.points.size(), 1u);
    EXPECT_EQ(mouseUps.points[0], QPointF(200.5, 210.5));
    // The mouse-up is posted with the exact press point, but the selection changes only after the
    // event loop turns, not during the click.
    EXPECT_EQ(document.selectedLayer(), lower);
    endTurn();
    // upper has the higher order at that point, so the new pick chooses it over the selected lower
    // layer.
    EXPECT_EQ(document.selectedLayer(), upper);
    EXPECT_EQ(geometry(*lower), QRectF(100, 100, 200, 200));
    // The pick is a click selection: undo brings the lower layer back.
    undo.undo();
    EXPECT_EQ(document.selectedLayer(), lower);
}

TEST_F(EditorTest, AClickAfterADragPostsNothingUntilALayerIsAttachedAgain) {
    TETemplateLayer* a = add(TELayerType::Rectangle, {100, 100, 100, 100}, 1);
    surface.setSelectedLayer(a);
    MouseUpRecorder mouseUps;
    drag({150, 150}, {160, 160});
    // Once the overlay records a drag, a later plain click on it posts no mouse-up.
    click({160, 160});
    EXPECT_TRUE(mouseUps.points.empty());
    surface.setSelectedLayer(a);
    // Selecting the layer again clears the dragged flag, so the next click posts.
    EXPECT_FALSE(overlay.wasLayerDragged());
    click({160, 160});
    EXPECT_EQ(mouseUps.points.size(), 1u);
}

TEST_F(EditorTest, ADoubleClickOnATextLayerStartsTypingWithoutMovingOrPosting) {
    TETemplateLayer* text = add(TELayerType::Text, {100, 100, 300, 100}, 1);
    TETemplateLayer* shape = add(TELayerType::Rectangle, {600, 600, 100, 100}, 2);
    MouseUpRecorder mouseUps;
    click({150, 150});
    EXPECT_EQ(document.selectedLayer(), text);
    // The second click, with clickCount 2, starts typing and the caret blink. It posts no mouse-up
    // and moves nothing.
    click({150, 150}, 2);
    EXPECT_TRUE(text->isEditingText());
    EXPECT_TRUE(text->caretBlinkActive());
    EXPECT_EQ(geometry(*text), QRectF(100, 100, 300, 100));
    EXPECT_TRUE(mouseUps.points.empty());
    endTurn();
    EXPECT_TRUE(text->isEditingText());
    // Not on other layers.
    click({650, 650});
    click({650, 650}, 2);
    EXPECT_FALSE(shape->isEditingText());
    // The new selection ended the typing.
    EXPECT_FALSE(text->isEditingText());
}

TEST_F(EditorTest, CtrlZUndoesCtrlYRedoesCtrlShiftZDoesNothing) {
    TETemplateLayer* a = add(TELayerType::Rectangle, {100, 100, 100, 100}, 1);
    surface.setSelectedLayer(a);
    startEditing();
    // endTurn closes the nudge's undo group, so Ctrl+Z below reverses exactly one unit.
    EXPECT_TRUE(key(Qt::Key_Right));
    endTurn();
    EXPECT_EQ(a->left(), 101);
    EXPECT_TRUE(key(Qt::Key_Z, Qt::ControlModifier, QStringLiteral("\x1a")));
    EXPECT_EQ(a->left(), 100);
    // Ctrl+Shift+Z reports unhandled and leaves the position alone, and Ctrl+A is unhandled too.
    // Only Ctrl+Y redoes.
    EXPECT_FALSE(key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(a->left(), 100);
    EXPECT_FALSE(key(Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01")));
    EXPECT_TRUE(key(Qt::Key_Y, Qt::ControlModifier));
    EXPECT_EQ(a->left(), 101);
}

TEST_F(EditorTest, TypingEditsTheTextOneUndoStepPerKeyAndEscapeEndsIt) {
    TETemplateLayer* text = add(TELayerType::Text, {100, 100, 300, 100}, 1);
    CountingDelegate delegate;
    surface.setDelegate(&delegate);
    surface.setSelectedLayer(text);
    text->setIsEditingText(true);
    startEditing();

    // The layer's text starts as "Text". Each key is followed by endTurn, so each key lands in its
    // own undo step.
    for (const auto& [code, typed] :
         {std::pair{Qt::Key_A, "a"}, std::pair{Qt::Key_B, "b"}, std::pair{Qt::Key_Backspace, "\b"},
          std::pair{Qt::Key_C, "c"}}) {
        EXPECT_TRUE(key(code, Qt::NoModifier, QString::fromLatin1(typed)));
        endTurn();
    }
    EXPECT_EQ(text->text(), QStringLiteral("Textac"));
    // Undo takes back the c, and the next undo takes back the backspace, which brings back the b.
    undo.undo();
    EXPECT_EQ(text->text(), QStringLiteral("Texta"));
    undo.undo();
    EXPECT_EQ(text->text(), QStringLiteral("Textab"));
    undo.redo();
    undo.redo();
    EXPECT_EQ(text->text(), QStringLiteral("Textac"));

    // Escape ends typing and keeps the text. From then on, backspace and delete go to the delegate
    // as delete requests instead of editing the text.
    EXPECT_TRUE(key(Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b")));
    EXPECT_FALSE(text->isEditingText());
    EXPECT_EQ(text->text(), QStringLiteral("Textac"));
    EXPECT_EQ(delegate.calls, 0);
    EXPECT_TRUE(key(Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b")));
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_TRUE(key(Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f")));
    EXPECT_EQ(delegate.calls, 2);
    EXPECT_EQ(text->text(), QStringLiteral("Textac"));
}

TEST_F(EditorTest, TypingAppendsOnlyText) {
    TETemplateLayer* text = add(TELayerType::Text, {100, 100, 300, 100}, 1);
    surface.setSelectedLayer(text);
    struct Case {
        const char* name;
        QString start;
        std::function<bool()> keys;
        QString expected;
    };
    // Return and enter type a line break even though their key text is a carriage return.
    // Backspace removes a whole character as the user sees it, such as an emoji with its skin tone
    // modifier or a letter with its combining accent.
    const std::vector<Case> cases = {
        {"return is a line break", QStringLiteral("ab"),
         [this] { return key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")); },
         QStringLiteral("ab\n")},
        {"enter is a line break", QStringLiteral("ab"),
         [this] { return key(Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r")); },
         QStringLiteral("ab\n")},
        {"tab types nothing", QStringLiteral("ab"),
         [this] { return key(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")); },
         QStringLiteral("ab")},
        {"an arrow types nothing", QStringLiteral("ab"), [this] { return key(Qt::Key_Left); },
         QStringLiteral("ab")},
        {"a key without text types nothing", QStringLiteral("ab"),
         [this] { return key(Qt::Key_Shift, Qt::ShiftModifier); }, QStringLiteral("ab")},
        {"shifted letters are typed as they come", QStringLiteral("ab"),
         [this] { return key(Qt::Key_C, Qt::ShiftModifier, QStringLiteral("C")); },
         QStringLiteral("abC")},
        {"the input method's text is typed", QStringLiteral("ab"),
         [this] { return surface.insertText(QStringLiteral("\u00e9")); },
         QStringLiteral("ab\u00e9")},
        {"backspace takes a whole emoji", QStringLiteral("a\U0001F44D\U0001F3FD"),
         [this] { return key(Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b")); },
         QStringLiteral("a")},
        {"backspace takes a letter with its accent", QStringLiteral("ae\u0301"),
         [this] { return key(Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b")); },
         QStringLiteral("a")},
        {"backspace on empty text leaves it empty", QStringLiteral(""),
         [this] { return key(Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f")); },
         QStringLiteral("")},
    };
    // Each case sets its own starting text and turns typing on, so no case depends on the one
    // before.
    for (const Case& c : cases) {
        text->setText(c.start);
        text->setIsEditingText(true);
        // While typing, every key in the table reports handled, even tab, an arrow or a bare shift
        // that types nothing.
        EXPECT_TRUE(c.keys()) << c.name;
        EXPECT_EQ(text->text(), c.expected) << c.name;
        // Typing never moves or resizes the layer.
        EXPECT_EQ(geometry(*text), QRectF(100, 100, 300, 100)) << c.name;
    }
    // Outside typing the input method's text goes nowhere.
    text->setIsEditingText(false);
    EXPECT_FALSE(surface.insertText(QStringLiteral("x")));
    EXPECT_EQ(text->text(), QStringLiteral(""));
}

TEST_F(EditorTest, DeleteAsksTheDelegateOnlyWithASelection) {
    TETemplateLayer* a = add(TELayerType::Rectangle, {100, 100, 100, 100}, 1);
    CountingDelegate delegate;
    // Without a delegate, and then with a delegate but no selection, delete keys report unhandled
    // and the count stays at zero.
    EXPECT_FALSE(key(Qt::Key_Backspace));
    surface.setDelegate(&delegate);
    EXPECT_FALSE(key(Qt::Key_Backspace));
    EXPECT_FALSE(key(Qt::Key_Delete));
    EXPECT_EQ(delegate.calls, 0);
    surface.setSelectedLayer(a);
    EXPECT_TRUE(key(Qt::Key_Delete));
    EXPECT_EQ(delegate.calls, 1);
    // Other keys do nothing outside typing.
    EXPECT_FALSE(key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
}

TEST_F(EditorTest, ArrowsNudgeTheSelectedLayerOneUnitEachWithoutLimit) {
    TETemplateLayer* a = add(TELayerType::Rectangle, {0, 0, 100, 100}, 1);
    // With nothing selected, an arrow reports unhandled.
    EXPECT_FALSE(key(Qt::Key_Left));
    surface.setSelectedLayer(a);
    startEditing();
    // The moves net to one left and one up. Starting at 0,0 the layer goes to -1,-1, since nudges
    // don't stop at the page edge.
    for (int code :
         {Qt::Key_Left, Qt::Key_Up, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down, Qt::Key_Left}) {
        EXPECT_TRUE(key(code));
        endTurn();
    }
    EXPECT_EQ(geometry(*a), QRectF(-1, -1, 100, 100));
    EXPECT_EQ(overlay.frame(), QRectF(-1, -1, 100, 100));
    // Each arrow is its own undo step, so one undo reverses only the final left move, giving 0,-1.
    undo.undo();
    EXPECT_EQ(geometry(*a), QRectF(0, -1, 100, 100));
    EXPECT_EQ(overlay.frame(), QRectF(0, -1, 100, 100));
}

TEST_F(EditorTest, RotationArithmetic) {
    TETemplateLayer* a = add(TELayerType::Rectangle, {100, 100, 100, 100}, 1);
    // With nothing selected, the call leaves the rotation untouched.
    surface.rotateLayerByRotation(3.0f);
    EXPECT_EQ(a->rotation(), 0);
    surface.setSelectedLayer(a);
    struct Case {
        qint64 rotation;
        float amount;
        qint64 expected;
    };
    // Each case sets its starting rotation, while the selection is made once before the table. A
    // positive amount lowers the rotation: 0 by 1.0 gives -1.
    for (const Case& c :
         {Case{359, 2.7f, 357}, Case{-359, 2.0f, 0}, Case{10, -0.5f, 11}, Case{0, 1.0f, -1},
          Case{360, -0.5f, 0}, Case{-360, 0.0f, -360}, Case{5, 1e30f, 0}}) {
        a->setRotation(c.rotation);
        surface.rotateLayerByRotation(c.amount);
        EXPECT_EQ(a->rotation(), c.expected) << c.rotation << " by " << c.amount;
    }
}

TEST_F(EditorTest, WheelAndGestureAmountsTurnByWholeStepsKeepingTheRemainder) {
    TETemplateLayer* a = add(TELayerType::Rectangle, {100, 100, 100, 100}, 1);
    surface.setSelectedLayer(a);
    struct Case {
        const char* name;
        std::function<void()> input;
        qint64 expected;
    };
    // A notch is 120 wheel units and turns by one step, and a positive delta lowers the rotation.
    // Partial deltas add up: two 60s, or eight 15s, make one step, while 60 then -60 cancel.
    const std::vector<Case> cases = {
        {"a notch away", [this] { surface.scrollWheel(120); }, -1},
        {"a notch back", [this] { surface.scrollWheel(-120); }, 1},
        {"two notches at once", [this] { surface.scrollWheel(240); }, -2},
        {"two half notches",
         [this] {
             surface.scrollWheel(60);
             surface.scrollWheel(60);
         },
         -1},
        {"eight fifteenths",
         [this] {
             for (int i = 0; i < 8; ++i) {
                 surface.scrollWheel(15);
             }
         },
         -1},
        {"half away, half back",
         [this] {
             surface.scrollWheel(60);
             surface.scrollWheel(-60);
         },
         0},
        {"small back movements turn too",
         [this] {
             for (int i = 0; i < 8; ++i) {
                 surface.scrollWheel(-15);
             }
         },
         1},
        {"gesture tenths",
         [this] {
             for (int i = 0; i < 10; ++i) {
                 // Ten gesture amounts of 0.1 add up to one step, while -2.5 turns by two whole
                 // steps.
                 surface.rotateWithEvent(0.1);
             }
         },
         -1},
        {"gesture back", [this] { surface.rotateWithEvent(-2.5); }, 2},
    };
    // Every case resets the rotation to 0, so expected values are absolute.
    for (const Case& c : cases) {
        a->setRotation(0);
        // A new selection starts without remainder.
        surface.setSelectedLayer(a);
        c.input();
        EXPECT_EQ(a->rotation(), c.expected) << c.name;
    }
}

TEST_F(EditorTest, SelectingEndsTypingAndTheOverlayFollowsTheSelection) {
    TETemplateLayer* text = add(TELayerType::Text, {100, 100, 300, 100}, 1);
    TETemplateLayer* shape = add(TELayerType::Rectangle, {500, 500, 100, 100}, 2);
    surface.setSelectedLayer(text);
    text->setIsEditingText(true);
    // Starting the caret timer lets the next checks show that changing the selection also stops
    // the blink, not only the typing.
    text->setupCursorTimer();
    surface.setSelectedLayer(shape);
    EXPECT_FALSE(text->isEditingText());
    EXPECT_FALSE(text->caretBlinkActive());
    EXPECT_EQ(overlay.templateLayer(), shape);
    EXPECT_EQ(overlay.frame(), QRectF(500, 500, 100, 100));
    // Whoever changes the selection, the overlay follows; a deleted layer leaves it detached.
    document.setSelectedLayer(text);
    EXPECT_EQ(overlay.templateLayer(), text);
    // deleteLayer hands the layer back to the caller, so the pointer stays valid for the check
    // below.
    std::unique_ptr<TETemplateLayer> removed = document.deleteLayer(text);
    EXPECT_EQ(overlay.templateLayer(), nullptr);
    EXPECT_EQ(overlay.frame(), QRectF());
    // A layer that is not the document's selects none.
    surface.setSelectedLayer(removed.get());
    EXPECT_EQ(document.selectedLayer(), nullptr);
}

TEST_F(EditorTest, NumericEditsAndDataElementWidthsGoThroughTheOverlay) {
    TETemplateLayer* field = add(TELayerType::UserDataElement, {100, 100, 350, 100}, 1);
    // With nothing selected, the edit leaves the width at 350.
    surface.valueChangedForAttribute(QStringLiteral("width"), QStringLiteral("500"));
    EXPECT_EQ(field->width(), 350);
    surface.setSelectedLayer(field);
    startEditing();
    surface.valueChangedForAttribute(QStringLiteral("width"), QStringLiteral("700"));
    endTurn();
    // The field's 350 by 100 frame keeps its shape: width 700 doubles the height to 200.
    EXPECT_EQ(geometry(*field), QRectF(100, 100, 700, 200));
    // A caption takes half the page's width, by the same path.
    field->setImageDataType(2);
    endTurn();
    EXPECT_EQ(field->width(), 600);
    // One undo reverts both the data type and the width it caused, back to 700 by 200.
    undo.undo();
    EXPECT_EQ(field->imageDataType(), 0);
    EXPECT_EQ(geometry(*field), QRectF(100, 100, 700, 200));
    EXPECT_EQ(overlay.frame(), QRectF(100, 100, 700, 200));
}

TEST_F(EditorTest, ANumericEditKeepsTheOverlaysExactFrameAndTheLayerTruncatesIt) {
    TETemplateLayer* image = add(TELayerType::Image, {10, 20, 100, 33}, 1);
    surface.setSelectedLayer(image);
    surface.valueChangedForAttribute(QStringLiteral("width"), QStringLiteral("150"));
    // Width 150 scales the 100 by 33 frame by 1.5. The overlay keeps the exact height 49.5, while
    // the layer truncates it to 49.
    EXPECT_EQ(overlay.frame(), QRectF(10, 20, 150, 49.5));
    EXPECT_EQ(geometry(*image), QRectF(10, 20, 150, 49));
    // The next edit starts from the overlay's frame.
    surface.valueChangedForAttribute(QStringLiteral("width"), QStringLiteral("300"));
    // Scaling from the overlay's 49.5 by 2 gives 99. Scaling from the layer's 49 would give 98.
    EXPECT_EQ(geometry(*image), QRectF(10, 20, 300, 99));
}

TEST_F(EditorTest, EveryGestureIsOneUndoStepBothWays) {
    // A snapshot of everything a gesture could change: the selection, both frames, b's rotation
    // and the overlay's frame.
    struct State {
        TETemplateLayer* selected;
        QRectF frameA;
        QRectF frameB;
        qint64 rotationB;
        QRectF overlay;
        bool operator==(const State&) const = default;
    };
    struct Case {
        const char* name;
        std::function<void()> gesture;
    };
    TETemplateLayer* a = add(TELayerType::Rectangle, {100, 100, 200, 100}, 1);
    TETemplateLayer* b = add(TELayerType::Rectangle, {600, 600, 200, 200}, 2);
    // Captures by reference, so each call reads the current values.
    auto state = [&] {
        return State{document.selectedLayer(), geometry(*a), geometry(*b), b->rotation(),
                     overlay.frame()};
    };
    const std::vector<Case> cases = {
        {"a press that selects another layer and drags it",
         [&] {
             // 150,150 lies on a, which is not selected, so one gesture both selects a and moves
             // it by 40,20. Undo must restore both.
             drag({150, 150}, {190, 170});
         }},
        {"a resize by the top-left handle",
         [&] {
             // 5 units inside the top-left corner grabs that handle, as the probe at 105,105 does
             // in the handles test.
             const QPointF handle = geometry(*b).topLeft() + QPointF(5, 5);
             drag(handle, handle + QPointF(-20, 20));
         }},
        {"a move of the selected layer",
         [&] {
             const QPointF body = geometry(*b).center();
             drag(body, body + QPointF(33, -12));
         }},
        {"an arrow nudge", [&] { key(Qt::Key_Down); }},
        {"a numeric edit",
         [&] {
             surface.valueChangedForAttribute(QStringLiteral("height"), QStringLiteral("321"));
         }},
        {"a rotation step", [&] { surface.scrollWheel(-120); }},
        {"a click that selects another layer",
         [&] {
             click({150, 150});
         }},
    };
    surface.setSelectedLayer(b);
    startEditing();
    // Cases run in order on live state. After each one, redo leaves the gesture applied, and b is
    // selected again before the next case.
    for (const Case& c : cases) {
        const State before = state();
        c.gesture();
        endTurn();
        const State after = state();
        EXPECT_FALSE(after == before) << c.name << " changed nothing";
        undo.undo();
        EXPECT_TRUE(state() == before) << c.name << ": undo";
        undo.redo();
        EXPECT_TRUE(state() == after) << c.name << ": redo";
        surface.setSelectedLayer(b);
        // Lets the reselection's deliveries and undo group settle, so they don't mix with the next
        // gesture's step.
        endTurn();
    }
}

TEST_F(EditorTest, ResetUndoManagerDropsTheHistory) {
    TETemplateLayer* a = add(TELayerType::Rectangle, {100, 100, 100, 100}, 1);
    surface.setSelectedLayer(a);
    startEditing();
    key(Qt::Key_Right);
    endTurn();
    EXPECT_TRUE(undo.canUndo());
    // Clears both the undo and the redo history, not only the undo steps.
    surface.resetUndoManager();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
}

} // namespace
