/*
 * Drives the template canvas view as a widget. A DocumentSurface wraps a TETemplateDocument and is
 * added to the canvas, which takes its size and scale from the window size stored in user
 * defaults. The tests snapshot the canvas with grab() and send it mouse, key, wheel, input-method
 * and native gesture events. They then check layer properties, selection, cursor shapes and
 * pixels. layerRenderCount counts how often a layer's cached image is rendered, which lets them
 * tell a fresh render from a cached image that was only moved. Pixel checks compare against
 * DocumentRenderer or the saved preview and allow a channel difference of 2.
 */
#include "composition/DocumentRenderer.h"
#include "editor/DocumentSurface.h"
#include "editor/TETemplateDocumentCanvasView.h"
#include "editor/TETemplateLayerTransformView.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLayer.h"
#include "templates/TETemplateLibrary.h"
#include "utils/SettingsKeys.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Lets queued notifications arrive and closes the undo group of the event loop's turn.
void endTurn() {
    // Three passes, so that events posted while earlier ones are handled also get delivered.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
    }
}

// The largest difference of any channel between two pixels.
int channelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

// The largest channel difference between `expected` placed with its top-left at `at` in `shot`
// and what `shot` shows there (as far as the shot reaches).
int largestDifference(const QImage& shot, const QPoint& at, const QImage& expected) {
    // Both images go to ARGB32, so pixel() returns comparable values whatever formats they came
    // in.
    const QImage a = shot.convertToFormat(QImage::Format_ARGB32);
    const QImage b = expected.convertToFormat(QImage::Format_ARGB32);
    const QRect compared = QRect(at, b.size()) & a.rect();
    // Only the overlap is compared. One row or column may fall outside the shot when the page's
    // rounded top-left leaves it a pixel short.
    EXPECT_GE(compared.width(), b.width() - 1);
    EXPECT_GE(compared.height(), b.height() - 1);
    int largest = 0;
    for (int y = compared.top(); y <= compared.bottom(); ++y) {
        for (int x = compared.left(); x <= compared.right(); ++x) {
            largest = std::max(largest,
                               channelDifference(a.pixel(x, y), b.pixel(x - at.x(), y - at.y())));
        }
    }
    return largest;
}

// Sends the pointer over a widget point with no button held.
void hover(QWidget& widget, const QPoint& point) {
    // Sent straight to the widget, so the cursor shape it sets can be read as soon as the call
    // returns.
    QMouseEvent move(QEvent::MouseMove, point, widget.mapToGlobal(point), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

// Takes a widget out of a window before the window goes, so the window does not delete it.
struct Unparent {
    ~Unparent() { widget->setParent(nullptr); }
    QWidget* widget;
};

class CanvasViewTest : public ::testing::Test {
protected:
    // A page of `pageSize` on a canvas of `canvasSize` (the stored window size).
    void host(const QSize& pageSize, const QSize& canvasSize) {
        // Written before the canvas is built and given the surface, which is when it takes its
        // size from these keys.
        defaults.setObject(canvasSize.width(), SettingsKeys::MAIN_WINDOW_WIDTH);
        defaults.setObject(canvasSize.height(), SettingsKeys::MAIN_WINDOW_HEIGHT);
        document = std::make_unique<TETemplateDocument>(QRectF(QPointF(0, 0), pageSize));
        document->setTemplateName(QStringLiteral("Canvas Test"));
        // The tests expect this background colour wherever no layer covers the page.
        document->setBackgroundColor(QColor(250, 245, 230));
        // Edits are recorded in the fixture's undo manager, which the Ctrl+Z checks rely on.
        document->setUndoManager(&undo);
        surface = std::make_unique<DocumentSurface>(*document);
        canvas = std::make_unique<TETemplateDocumentCanvasView>(defaults);
        // The fixture keeps ownership of the surface in its own unique_ptr; TearDown detaches it
        // from the canvas.
        canvas->addSubview(surface.get());
    }

    // Detaches the surface before destroying it, lets queued notifications run, then unhooks the
    // undo manager from the document. Loop tests call this between cases and the framework calls
    // it again at the end, so each step copes with what an earlier call already did.
    void TearDown() override {
        if (canvas) {
            canvas->addSubview(nullptr);
        }
        surface.reset();
        endTurn();
        if (document) {
            document->setUndoManager(nullptr);
        }
    }

    TETemplateLayer* add(const QString& type, const QRect& frame, qint64 order) {
        // The document takes ownership and hands back the added layer. The order is set on that
        // layer afterwards.
        auto layer = std::make_unique<TETemplateLayer>(type);
        layer->setLeft(frame.x());
        layer->setTop(frame.y());
        layer->setWidth(frame.width());
        layer->setHeight(frame.height());
        TETemplateLayer* added = document->addLayer(std::move(layer));
        added->setOrder(order);
        return added;
    }

    TETemplateLayer* addRectangle(const QRect& frame, qint64 order, const QColor& fill) {
        TETemplateLayer* layer = add(TELayerType::Rectangle, frame, order);
        layer->setFillColor(fill);
        return layer;
    }

    // An "Image" layer whose picture's left half is transparent and right half opaque red.
    TETemplateLayer* addHalfTransparentImage(const QRect& frame, qint64 order) {
        // Columns from width / 2 onward are opaque red. With an odd width, the transparent half
        // gets the smaller share.
        QImage picture(frame.width(), frame.height(), QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = picture.width() / 2; x < picture.width(); ++x) {
                picture.setPixel(x, y, qRgba(200, 0, 0, 255));
            }
        }
        // Named by the order, so pictures in one document with different orders do not overwrite
        // each other's files.
        const QString path = pictures.filePath(QStringLiteral("half-%1.png").arg(order));
        EXPECT_TRUE(picture.save(path));
        TETemplateLayer* layer = add(TELayerType::Image, frame, order);
        layer->setImagePath(path);
        return layer;
    }

    TETemplateLayer* addText(const QRect& frame, qint64 order, const QString& text) {
        TETemplateLayer* layer = add(TELayerType::Text, frame, order);
        layer->setText(text);
        // A coloured text with a shadow, so text renders also exercise the shadow's colour,
        // distance and angle.
        layer->setTextColor(QColor(20, 40, 160));
        layer->setShadowColor(QColor(0, 0, 0, 160));
        layer->setDistance(4);
        layer->setAngle(45);
        return layer;
    }

    // The widget point (whole pixels) over a document point.
    QPoint on(const QPointF& documentPoint) const {
        // toPoint rounds to the nearest whole pixel.
        return canvas->documentToWidget(documentPoint).toPoint();
    }

    // The canvas as it is drawn now.
    QImage shot() const { return canvas->grab().toImage(); }

    // Declared in this order so that, destroyed in reverse, the canvas goes before the surface and
    // the surface before the document. The undo manager, the settings and their folder outlive
    // everything that uses them.
    QTemporaryDir dir;
    QTemporaryDir pictures;
    UserDefaults defaults{dir.filePath(QStringLiteral("settings.ini"))};
    UndoManager undo;
    std::unique_ptr<TETemplateDocument> document;
    std::unique_ptr<DocumentSurface> surface;
    std::unique_ptr<TETemplateDocumentCanvasView> canvas;
};

TEST_F(CanvasViewTest, TheCanvasTakesTheFittedSizeAndMapsBothWays) {
    host({1250, 1000}, {500, 400});
    EXPECT_EQ(canvas->size(), QSize(500, 400));
    // A 1250 x 1000 page on a 500 x 400 canvas gives 0.4 both ways. It is compared as a float, as
    // the fit is computed in float.
    EXPECT_FLOAT_EQ(static_cast<float>(canvas->scale()), 0.4f);
    const QRectF page = canvas->documentRectInWidget();
    EXPECT_EQ(page.topLeft(), page.topLeft().toPoint()) << "the page starts on a whole pixel";
    for (const QPointF point : {QPointF(0, 0), QPointF(612.5, 333), QPointF(1250, 1000)}) {
        const QPointF back = canvas->widgetToDocument(canvas->documentToWidget(point));
        EXPECT_NEAR(back.x(), point.x(), 1e-9);
        EXPECT_NEAR(back.y(), point.y(), 1e-9);
    }
}

TEST_F(CanvasViewTest, ADragMovesTheLayerByThePointersOffsetOverTheScaleAndOnlyMovesItsImage) {
    host({1250, 1000}, {500, 400});
    addRectangle({100, 100, 400, 300}, 1, QColor(30, 120, 200));
    TETemplateLayer* layer = addRectangle({300, 200, 200, 150}, 2, QColor(200, 80, 30));
    // The first snapshot renders each of the two layers once into its cache.
    shot();
    const int rendered = canvas->layerRenderCount();
    ASSERT_EQ(rendered, 2);

    // The centre of the upper layer, where it overlaps the lower one, so the press must pick the
    // layer with the higher order.
    const QPoint start = on({400, 275});
    const QPoint offset(37, -23);
    QTest::mousePress(canvas.get(), Qt::LeftButton, {}, start);
    EXPECT_EQ(document->selectedLayer(), layer);
    // Four steps with a repaint after each, so every intermediate position is drawn from the
    // cached image.
    for (int step = 1; step <= 4; ++step) {
        QTest::mouseMove(canvas.get(), start + offset * step / 4);
        shot();
    }
    EXPECT_EQ(canvas->layerRenderCount(), rendered) << "a move only moves the cached image";
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, start + offset);

    const double scale = canvas->scale();
    // Pointer pixels over the scale, floored: 37 / 0.4 = 92.5 gives left 392, and -23 / 0.4 =
    // -57.5 gives top 142.
    EXPECT_EQ(layer->left(), 300 + static_cast<qint64>(std::floor(offset.x() / scale)));
    EXPECT_EQ(layer->top(), 200 + static_cast<qint64>(std::floor(offset.y() / scale)));
    EXPECT_EQ(layer->width(), 200);
    EXPECT_EQ(layer->height(), 150);

    // 92 units at 0.4 is not a whole number of pixels: the moved layer alone is rendered again
    // in its exact place once the button is up.
    const QImage after = shot();
    EXPECT_EQ(canvas->layerRenderCount(), rendered + 1);
    // The layer's centre at its new place shows its own fill.
    EXPECT_EQ(after.pixel(on({layer->left() + 100.0, layer->top() + 75.0})), qRgb(200, 80, 30));

    // Ctrl+Z on the canvas puts the whole drag back.
    endTurn();
    // Sent after endTurn has closed the undo group, so the four moves form a single step.
    QTest::keyClick(canvas.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(layer->left(), 300);
    EXPECT_EQ(layer->top(), 200);
}

// What the window shows after a drag painted piece by piece (only the areas that changed) is what
// a full repaint draws: no trail of the layer or the overlay is left behind.
TEST_F(CanvasViewTest, PartialRepaintsDuringADragLeaveNoTrail) {
    // A full-page half-transparent picture, a shadowed text and a rotated rectangle give the
    // repaint see-through and slanted edges, where a stale strip would show.
    host({1250, 1000}, {500, 400});
    addHalfTransparentImage({0, 0, 1250, 1000}, 1);
    addText({100, 650, 900, 200}, 2, QStringLiteral("No trails"));
    TETemplateLayer* layer = addRectangle({300, 200, 250, 180}, 3, QColor(200, 80, 30));
    layer->setRotation(10);
    // Shown and exposed, because the comparison needs what is really on screen, not only an
    // offscreen grab.
    canvas->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
    QCoreApplication::processEvents();

    const QPoint start = on({425, 290});
    QTest::mousePress(canvas.get(), Qt::LeftButton, {}, start);
    QCoreApplication::processEvents();
    for (int step = 1; step <= 12; ++step) {
        QTest::mouseMove(canvas.get(), start + QPoint(7 * step, -3 * step));
        QCoreApplication::processEvents();
    }
    // grabWindow reads the window as the partial repaints left it, while grab() paints the whole
    // widget again.
    const QImage onScreen = canvas->screen()->grabWindow(canvas->winId()).toImage();
    EXPECT_EQ(onScreen.convertToFormat(QImage::Format_RGB32),
              shot().convertToFormat(QImage::Format_RGB32));
    // Released at the last move's point: 12 steps of (7, -3) make (84, -36).
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, start + QPoint(84, -36));
}

TEST_F(CanvasViewTest, APropertyChangeRendersOnlyThatLayerAgain) {
    // A 600 x 400 page fits the 1000 x 800 canvas at scale 1, so one unit is one pixel.
    host({600, 400}, {1000, 800});
    addRectangle({0, 0, 300, 200}, 1, QColor(30, 120, 200));
    TETemplateLayer* changed = addRectangle({320, 20, 200, 100}, 2, QColor(200, 80, 30));
    TETemplateLayer* moved = addRectangle({100, 250, 100, 100}, 3, QColor(20, 160, 60));
    const QImage before = shot();
    const int rendered = canvas->layerRenderCount();

    changed->setFillColor(QColor(10, 10, 10));
    // One unit is one whole pixel at scale 1.
    moved->setLeft(101);
    const QImage image = shot();
    // Only the recoloured layer is rendered again; the moved one reuses its cached image.
    EXPECT_EQ(canvas->layerRenderCount(), rendered + 1);
    EXPECT_EQ(image.pixel(on({420, 70})), qRgb(10, 10, 10));
    // The image moved along, its outline included.
    for (const double x : {100.25, 101.25, 150.25, 199.25}) {
        // Quarter-unit offsets keep each sample inside one pixel column, so every sampled column
        // of the old image must reappear one column to the right.
        EXPECT_EQ(image.pixel(on({x + 1.0, 300})), before.pixel(on({x, 300}))) << x;
    }
    // Column 100, which the layer has left, shows the page background again.
    EXPECT_EQ(image.pixel(on({100.25, 300})), qRgb(250, 245, 230));
}

TEST_F(CanvasViewTest, OnlyChangesOfTheLayersLookRenderItAgain) {
    struct Case {
        const char* name;
        std::function<void(TETemplateLayer&)> change;
        int renders;
    };
    // Changes of place, name, stacking, aspect lock, or a hide followed by a show keep the cached
    // image. Changes of text, colour, size, rotation or caret render it once. A move together with
    // a recolour still renders it only once.
    for (const Case& c : {
             Case{"left", [](TETemplateLayer& l) { l.setLeft(l.left() + 7); }, 0},
             Case{"top", [](TETemplateLayer& l) { l.setTop(l.top() - 3); }, 0},
             Case{"name", [](TETemplateLayer& l) { l.setName(QStringLiteral("Renamed")); }, 0},
             Case{"order", [](TETemplateLayer& l) { l.setOrder(9); }, 0},
             Case{"keepAspectRatio", [](TETemplateLayer& l) { l.setKeepAspectRatio(true); }, 0},
             Case{"hidden and shown",
                  [](TETemplateLayer& l) {
                      l.setHidden(true);
                      l.setHidden(false);
                  },
                  0},
             Case{"text", [](TETemplateLayer& l) { l.setText(QStringLiteral("Other")); }, 1},
             Case{"colour", [](TETemplateLayer& l) { l.setTextColor(Qt::red); }, 1},
             Case{"width", [](TETemplateLayer& l) { l.setWidth(l.width() + 10); }, 1},
             Case{"rotation", [](TETemplateLayer& l) { l.setRotation(5); }, 1},
             Case{"moved and recoloured",
                  [](TETemplateLayer& l) {
                      l.setShadowColor(Qt::green);
                      l.setLeft(l.left() + 1);
                  },
                  1},
             Case{"caret blink", [](TETemplateLayer& l) { l.updateCaret(); }, 1},
         }) {
        // Each case builds a fresh page with a full-page rectangle under the text, so counts start
        // from the same cached state.
        host({600, 400}, {1000, 800});
        addRectangle({0, 0, 600, 400}, 1, QColor(30, 120, 200));
        TETemplateLayer* layer = addText({100, 100, 300, 80}, 2, QStringLiteral("Text"));
        shot();
        const int rendered = canvas->layerRenderCount();
        c.change(*layer);
        const QImage image = shot();
        EXPECT_EQ(canvas->layerRenderCount() - rendered, c.renders) << c.name;
        // And the canvas shows the page as it is now.
        EXPECT_LE(largestDifference(image, canvas->documentRectInWidget().topLeft().toPoint(),
                                    DocumentRenderer::renderDocument(*document, 1.0)),
                  2)
            << c.name;
        // Torn down by hand, so the next case's host can replace the document, surface and canvas.
        TearDown();
    }
}

TEST_F(CanvasViewTest, AHandleGrabbedOnScreenResizesTheLayer) {
    struct Case {
        const char* name;
        // The press point, in units from the layer's top-left corner.
        QPointF grab;
        Qt::CursorShape cursor;
        QPoint drag;
        // Which edges follow the pointer: left, top, right, bottom.
        bool left, top, right, bottom;
    };
    for (const Case& c : {
             Case{"bottom-right",
                  {395, 295},
                  Qt::SizeFDiagCursor,
                  {31, 17},
                  false,
                  false,
                  true,
                  true},
             Case{"top-left", {5, 5}, Qt::SizeFDiagCursor, {-21, -9}, true, true, false, false},
             Case{"top-right", {395, 5}, Qt::SizeBDiagCursor, {13, 11}, false, true, true, false},
             Case{"bottom-left", {5, 295}, Qt::SizeBDiagCursor, {11, -7}, true, false, false, true},
         }) {
        // The layer spans (300, 200) to (700, 500) at scale 0.4. It is selected so that its
        // handles are drawn and can be grabbed.
        host({1250, 1000}, {500, 400});
        TETemplateLayer* layer = addRectangle({300, 200, 400, 300}, 1, QColor(30, 120, 200));
        surface->setSelectedLayer(layer);
        shot();
        // Five units in from the chosen corner, inside that corner's handle.
        const QPoint press = on(QPointF(300, 200) + c.grab);
        hover(*canvas, press);
        // Opposite corners share a cursor: top-left and bottom-right take SizeFDiagCursor, the
        // other two SizeBDiagCursor.
        EXPECT_EQ(canvas->cursor().shape(), c.cursor) << c.name;
        QTest::mousePress(canvas.get(), Qt::LeftButton, {}, press);
        QTest::mouseMove(canvas.get(), press + c.drag);
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, press + c.drag);

        const double scale = canvas->scale();
        // Floored pixel offsets over the scale. Bottom-right {31, 17} gives 77 and 42, making the
        // layer 477 x 342. Top-left {-21, -9} gives -53 and -23, moving that corner to (247, 177)
        // and making the layer 453 x 323.
        const auto dx = static_cast<qint64>(std::floor(c.drag.x() / scale));
        const auto dy = static_cast<qint64>(std::floor(c.drag.y() / scale));
        const qint64 left = 300 + (c.left ? dx : 0);
        const qint64 top = 200 + (c.top ? dy : 0);
        const qint64 right = 700 + (c.right ? dx : 0);
        const qint64 bottom = 500 + (c.bottom ? dy : 0);
        EXPECT_EQ(layer->left(), left) << c.name;
        EXPECT_EQ(layer->top(), top) << c.name;
        EXPECT_EQ(layer->width(), right - left) << c.name;
        EXPECT_EQ(layer->height(), bottom - top) << c.name;
        // Torn down by hand before the next case builds its own page.
        TearDown();
    }
}

TEST_F(CanvasViewTest, TheOverlayIsDrawnOverTheSelectedLayerFollowingItsRotation) {
    host({600, 400}, {1000, 800});
    // A white rectangle at scale 1, so the purple overlay stands out against both it and the page
    // background.
    TETemplateLayer* layer = addRectangle({200, 100, 200, 200}, 1, QColor(255, 255, 255));
    const QRgb purple = qRgb(128, 0, 128);
    // Before selection, nothing purple is drawn where the top-left handle will appear.
    EXPECT_NE(shot().pixel(on({210, 110})), purple);
    surface->setSelectedLayer(layer);
    QImage image = shot();
    EXPECT_EQ(image.pixel(on({210, 110})), purple) << "the top-left handle";
    EXPECT_EQ(image.pixel(on({390, 290})), purple) << "the bottom-right handle";
    EXPECT_EQ(image.pixel(on({300, 200})), qRgb(255, 255, 255)) << "the layer shows inside";
    // The frame's dashes, 8 units wide about the edge: the first dash runs from the corner.
    EXPECT_EQ(image.pixel(on({196.5, 125})), purple) << "outside the layer's left edge";
    EXPECT_EQ(image.pixel(on({202.25, 125})), purple) << "inside it";
    EXPECT_EQ(image.pixel(on({196.5, 140})), qRgb(250, 245, 230)) << "between two dashes";

    layer->setRotation(45);
    // endTurn lets the overlay take up the new rotation before the snapshot.
    endTurn();
    image = shot();
    // A handle now sits at the turned corner: the top-left one's centre lies above the
    // layer's centre at a distance of (100 - 10) * √2.
    const double reach = 90.0 * std::sqrt(2.0);
    // The corner offset (-90, -90) from the centre (300, 200), turned 45 degrees clockwise with y
    // pointing down, becomes (0, -90√2), about 127 units straight up.
    EXPECT_EQ(image.pixel(on({300, 200 - reach})), purple);
    EXPECT_NE(image.pixel(on({210, 110})), purple);

    // The handle is grabbed where it is drawn.
    const QPoint handle = on({300, 200 - reach});
    hover(*canvas, handle);
    EXPECT_EQ(canvas->cursor().shape(), Qt::SizeFDiagCursor);
    // The press lands where the turned handle is drawn, not at its unturned place.
    QTest::mousePress(canvas.get(), Qt::LeftButton, {}, handle);
    EXPECT_EQ(surface->layerTransformView().usingResizer(), 3) << "the top-left handle";
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, handle);
}

TEST_F(CanvasViewTest, ADoubleClickStartsTypingAndTypedKeysAppearWithABlinkingCaret) {
    host({600, 400}, {1000, 800});
    // A window holding a line edit and the canvas, so focus can start elsewhere and then be taken
    // by a click.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    layout->addWidget(field);
    canvas->setParent(&window);
    // Declared after the window, so it is destroyed first. It takes the canvas out before the
    // window deletes its children; the fixture's unique_ptr owns the canvas.
    const Unparent unparent{canvas.get()};
    layout->addWidget(canvas.get());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_FALSE(canvas->hasFocus());

    // Wide for its height, so the fitted text leaves room for the caret after it.
    TETemplateLayer* layer = addText({40, 100, 520, 60}, 1, QStringLiteral("Hi"));
    endTurn();
    const QPoint point = on({300, 130});
    // A single click selects the layer and takes the keyboard, but does not start editing.
    QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, point);
    EXPECT_TRUE(canvas->hasFocus()) << "a click gives the canvas the keyboard";
    EXPECT_FALSE(layer->isEditingText());
    QTest::mouseDClick(canvas.get(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, point);
    ASSERT_TRUE(layer->isEditingText());
    ASSERT_TRUE(layer->caretBlinkActive());

    // The layer's rectangle in widget pixels; every snapshot below is cut to it.
    const QRect area = QRect(on({40, 100}), on({560, 160}));
    const QImage before = shot().copy(area);
    QTest::keyClicks(canvas.get(), QStringLiteral("ab"));
    EXPECT_EQ(layer->text(), QStringLiteral("Hiab"));
    // Closes the undo group of the typed keys, so the composed character becomes an undo step of
    // its own.
    endTurn();
    // A composed character from the input method.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("\u00e9"));
    // A committed input-method string is inserted like typed keys.
    QApplication::sendEvent(canvas.get(), &composed);
    EXPECT_EQ(layer->text(), QStringLiteral("Hiab\u00e9"));
    const QImage typed = shot().copy(area);
    EXPECT_NE(typed, before) << "the typed letters are drawn";

    // Each blink step redraws the layer: the caret goes and comes back.
    layer->updateCaret();
    // The first updateCaret call hides the caret. The second shows it again and gives back exactly
    // the typed image.
    const QImage caretHidden = shot().copy(area);
    EXPECT_NE(caretHidden, typed);
    layer->updateCaret();
    EXPECT_EQ(shot().copy(area), typed);

    // Escape ends editing and leaves the caret off, matching the hidden-caret image.
    QTest::keyClick(canvas.get(), Qt::Key_Escape);
    EXPECT_FALSE(layer->isEditingText());
    EXPECT_EQ(shot().copy(area), caretHidden) << "no caret once typing ends";

    // A window-wide Ctrl+Z does not take the key from the canvas.
    int windowUndos = 0;
    // A window action with the same shortcut, owned and deleted by the window.
    auto* action = new QAction(&window);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QObject::connect(action, &QAction::triggered, [&windowUndos] { ++windowUndos; });
    window.addAction(action);
    endTurn();
    QTest::keyClick(canvas.get(), Qt::Key_Z, Qt::ControlModifier);
    // The canvas keeps Ctrl+Z for itself: the window's action never fires, and the canvas undoes
    // the last step instead.
    EXPECT_EQ(windowUndos, 0);
    EXPECT_EQ(layer->text(), QStringLiteral("Hiab")) << "the composed character is undone";
}

TEST_F(CanvasViewTest, AClickThroughATransparentPartOfAPictureSelectsTheLayerBelow) {
    host({600, 400}, {1000, 800});
    // The picture covers the rectangle exactly. Its left half, x 100 to 250, is transparent.
    TETemplateLayer* below = addRectangle({100, 100, 300, 200}, 1, QColor(30, 120, 200));
    TETemplateLayer* picture = addHalfTransparentImage({100, 100, 300, 200}, 2);
    shot();
    QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, on({150, 200}));
    // Selection is checked only after endTurn, once queued notifications have arrived.
    endTurn();
    EXPECT_EQ(document->selectedLayer(), below) << "through the picture's transparent half";
    QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, on({350, 200}));
    endTurn();
    EXPECT_EQ(document->selectedLayer(), picture) << "on its opaque half";
    // (550, 50) lies outside both layers, so the click clears the selection.
    QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, on({550, 50}));
    endTurn();
    EXPECT_EQ(document->selectedLayer(), nullptr) << "on the page's background";
}

TEST_F(CanvasViewTest, TheWheelAndTheRotationGestureTurnTheSelectedLayer) {
    host({600, 400}, {1000, 800});
    TETemplateLayer* layer = addRectangle({100, 100, 200, 100}, 1, QColor(30, 120, 200));
    surface->setSelectedLayer(layer);
    // The pointer sits over the layer's centre.
    const QPointF at = canvas->documentToWidget({200, 150});
    const QPointF global = canvas->mapToGlobal(at);

    // Two notches away from the user: the surface's rule takes 2 degrees off.
    QWheelEvent wheel(at, global, QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // A vertical angle delta of 240 is two notches of 120 each; the layer goes from 0 to -2.
    QApplication::sendEvent(canvas.get(), &wheel);
    EXPECT_EQ(layer->rotation(), -2);

    // Qt reports a clockwise turn of the fingers as a positive angle: the layer turns clockwise
    // (its rotation grows), in whole degrees with the fraction kept for the next step.
    const auto gesture = [&](Qt::NativeGestureType type, double value) {
        // A two-finger native gesture at the pointer. For rotate events, value carries the angle
        // in degrees.
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, global,
                                  value, QPointF(), 1);
        QApplication::sendEvent(canvas.get(), &event);
        // Accepted, so the canvas handles the gesture instead of passing it on.
        EXPECT_TRUE(event.isAccepted());
    };
    gesture(Qt::BeginNativeGesture, 0.0);
    // From -2, a turn of 3.5 reaches 1.5: the layer shows 1 and keeps 0.5. The next 0.75 adds up
    // to 1.25, which brings it to 2.
    gesture(Qt::RotateNativeGesture, 3.5);
    EXPECT_EQ(layer->rotation(), 1);
    gesture(Qt::RotateNativeGesture, 0.75);
    EXPECT_EQ(layer->rotation(), 2);
    gesture(Qt::EndNativeGesture, 0.0);
    endTurn();
    // frameCenterRotation is the overlay's own rotation, which must match the layer once the turn
    // has ended.
    EXPECT_EQ(surface->layerTransformView().frameCenterRotation(), 2.0) << "the overlay follows";
}

// The saved preview and the canvas at the same scale show the same pixels.
TEST_F(CanvasViewTest, TheCanvasShowsTheSavedPreviewsPixels) {
    // A page that fits at scale 1. It mixes a picture, a stroked rectangle, a translucent ellipse,
    // shadowed text and a numbered photo layer.
    host({600, 400}, {1000, 800});
    addHalfTransparentImage({0, 0, 600, 400}, 1);
    TETemplateLayer* frame = addRectangle({40, 30, 250, 170}, 2, QColor(255, 255, 255));
    frame->setStrokeColor(QColor(60, 60, 60));
    frame->setStrokeThickness(3.5);
    TETemplateLayer* ellipse = add(TELayerType::Ellipse, {330, 60, 161, 97}, 3);
    ellipse->setFillColor(QColor(80, 170, 90, 180));
    addText({50, 230, 480, 110}, 4, QStringLiteral("Quillary 2026"));
    add(TELayerType::Photo, {300, 180, 130, 150}, 5)->setPhotoNumber(2);
    // save writes the template, preview included, into the templates folder under the name host
    // gave it.
    ASSERT_TRUE(document->save());

    const QImage preview(TETemplateLibrary::templatesFolderPath() +
                         QStringLiteral("/Canvas Test/preview.png"));
    // The preview is page-sized, 600 x 400, so it matches the canvas pixel for pixel only at scale
    // 1.
    ASSERT_EQ(preview.size(), QSize(600, 400));
    ASSERT_EQ(canvas->scale(), 1.0);
    const QRectF page = canvas->documentRectInWidget();
    EXPECT_LE(largestDifference(shot(), page.topLeft().toPoint(), preview), 2);
}

// At a scale that puts the page and its layers between pixels, each cached layer still lands
// on the pixels the page rendered whole at that scale gives it, turned layers included.
TEST_F(CanvasViewTest, CachedLayersLandOnTheWholePagesPixelsAtAnyScale) {
    // 503 x 397 against 1207 x 913 gives a scale of about 0.417, so page and layer edges fall
    // between pixels.
    host({1207, 913}, {503, 397});
    addHalfTransparentImage({13, 7, 601, 433}, 1);
    addRectangle({211, 97, 333, 251}, 2, QColor(30, 120, 200))->setRotation(-7);
    TETemplateLayer* ellipse = add(TELayerType::Ellipse, {517, 301, 287, 173}, 3);
    ellipse->setFillColor(QColor(200, 80, 30, 200));
    addText({103, 611, 809, 157}, 4, QStringLiteral("Between pixels"))->setRotation(12);
    TETemplateLayer* moved = addRectangle({700, 500, 301, 199}, 5, QColor(20, 160, 60));
    shot();
    // Moved by a fraction of a pixel since its image was rendered.
    moved->setLeft(703);

    const double scale = canvas->scale();
    ASSERT_LT(scale, 1.0);
    // The reference is the whole page rendered fresh at the canvas's scale, with the move applied.
    const QImage expected = DocumentRenderer::renderDocument(*document, scale);
    const QRectF page = canvas->documentRectInWidget();
    EXPECT_LE(largestDifference(shot(), page.topLeft().toPoint(), expected), 2);
}

TEST_F(CanvasViewTest, LayersAddedRemovedAndRestackedAreFollowed) {
    host({600, 400}, {1000, 800});
    // Both rectangles cover (200, 200), where the upper one's colour shows.
    TETemplateLayer* back = addRectangle({100, 100, 200, 200}, 1, QColor(30, 120, 200));
    shot();
    TETemplateLayer* front = addRectangle({150, 150, 200, 200}, 2, QColor(200, 80, 30));
    EXPECT_EQ(shot().pixel(on({200, 200})), qRgb(200, 80, 30));
    // Order 3 lifts the back rectangle over the front one at order 2.
    back->setOrder(3);
    EXPECT_EQ(shot().pixel(on({200, 200})), qRgb(30, 120, 200));
    // deleteLayer hands the layer back, and it stays alive here until the test ends.
    std::unique_ptr<TETemplateLayer> removed = document->deleteLayer(back);
    EXPECT_EQ(shot().pixel(on({200, 200})), qRgb(200, 80, 30));
    front->setHidden(true);
    // With no visible layer left at the point, the page's background colour shows.
    EXPECT_EQ(shot().pixel(on({200, 200})), qRgb(250, 245, 230));
}

} // namespace
