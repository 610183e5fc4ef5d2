/*
 * Drives the editor window end to end as an operator would, then checks both the saved file and a
 * composed print. The test picks the page orientation and adds seven layers through the add
 * buttons. It sets each layer through named controls in the attributes box, drags the text on the
 * canvas, toggles and reorders layers in the layers table, and saves with Ctrl+S. It then reloads
 * the saved template to check each layer's fields. Finally it writes a post record and two
 * pictures, runs the command-line compose on the saved folder, and samples pixels of the print.
 */
#include "editor/TELayerAttributesView.h"
#include "editor/TETemplateDocumentCanvasView.h"
#include "support/CliRunner.h"
#include "support/EditorWindowFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QUrl>

namespace {

// Fill colours for the generated pictures. Each differs from the named red, blue and green by more
// than the default tolerance of 12 in at least one channel, so a sampled pixel matches only its
// own source. For example, kProfileColor's green channel is 90 away from pure blue's 0.
const QColor kPhotoColor(40, 160, 60);
const QColor kProfileColor(0, 90, 200);
const QColor kPictureColor(0, 200, 200);

// Compares red, green and blue separately and ignores alpha; all three must be within tolerance.
// Against kPhotoColor at 12, a pixel (50,160,60) passes with a red difference of 10, but
// (55,160,60) fails with a difference of 15.
bool isRoughly(QRgb pixel, const QColor& color, int tolerance = 12) {
    return std::abs(qRed(pixel) - color.red()) <= tolerance &&
           std::abs(qGreen(pixel) - color.green()) <= tolerance &&
           std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}

// Helpers that act on the selected layer's attributes box, finding child widgets by object name,
// so each step goes through the same controls an operator uses.
class EditorEndToEndTest : public EditorWindowTest {
protected:
    TELayerAttributesView* attributes() const { return window->currentLayerAttributesBox(); }
    // Returns null when no child with that type and object name exists; callers use the result
    // directly.
    template <typename Control> Control* control(const char* identifier) const {
        return attributes()->findChild<Control*>(QString::fromLatin1(identifier));
    }
    // Places the selected layer through its position and size fields.
    void place(int left, int top, int width, int height) {
        // Position first, then size, each as a separate typed entry. With keepAspectRatio on, a
        // width entry also rescales the height (the panels test shows this), which is why the text
        // and data layers have the lock dropped before a non-square frame is placed.
        typeInto(control<QSpinBox>("left"), QString::number(left));
        typeInto(control<QSpinBox>("top"), QString::number(top));
        typeInto(control<QSpinBox>("width"), QString::number(width));
        typeInto(control<QSpinBox>("height"), QString::number(height));
    }
    // Clicks only when the box is checked, so calling this on an unlocked layer leaves it unlocked
    // instead of toggling the lock on.
    void dropAspectLock() {
        if (control<QCheckBox>("keepAspectRatio")->isChecked()) {
            control<QCheckBox>("keepAspectRatio")->click();
            endTurn();
        }
    }
    // Drags on the canvas with the left button between two page points.
    void dragOnCanvas(const QPointF& from, const QPointF& to) {
        TETemplateDocumentCanvasView* canvas = window->documentCanvasView();
        // Page coordinates go through documentToWidget, so the drag distance in page units does
        // not depend on the canvas zoom.
        const QPoint start = canvas->documentToWidget(from).toPoint();
        const QPoint end = canvas->documentToWidget(to).toPoint();
        QTest::mousePress(canvas, Qt::LeftButton, {}, start);
        // Four moves at 1/4, 2/4, 3/4 and 4/4 of the way. For example, from widget x 300 to 260
        // they land at 290, 280, 270 and 260. Each move carries NoButton as its own button and
        // LeftButton as held, so the canvas sees a drag in progress.
        for (int step = 1; step <= 4; ++step) {
            const QPointF at = start + (end - start) * (step / 4.0);
            QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(canvas, &move);
        }
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, end);
        endTurn();
    }
    // Writes a solid RGB32 picture into the fixture's home folder and returns its path. A failed
    // save is recorded as a test failure, but the path is still returned.
    QString writePicture(const QString& name, const QSize& size, const QColor& color) const {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        const QString path = home.file(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
};

// An operator builds a template from an empty page with the window's own controls, saves it, and
// the print composed from the saved folder shows what was built.
TEST_F(EditorEndToEndTest, TemplateBuiltInTheWindowPrintsAsBuilt) {
    // A landscape page: 1800 × 1200.
    chooseItem(window->orientationPopupButton(), QStringLiteral("Horizontal"));
    // The 1800 × 1200 size is what the print size check and every sampled pixel position below
    // rely on.
    ASSERT_EQ(QSize(document().width(), document().height()), QSize(1800, 1200));

    TETemplateLayer* photo = addThroughButton(QStringLiteral("Photo"));
    ASSERT_NE(photo, nullptr);
    // The photo frame spans x 100–700 and y 150–750; the print is sampled at its centre (400,
    // 450).
    place(100, 150, 600, 600);

    TETemplateLayer* rectangle = addThroughButton(QStringLiteral("Rectangle"));
    ASSERT_NE(rectangle, nullptr);
    // The rectangle spans x 1000–1300 and y 100–300. The picture placed later (1050–1250, 150–250)
    // lies inside it, so print pixel (1150, 200) shows whichever of the two is on top.
    place(1000, 100, 300, 200);
    chooseItem(control<QComboBox>("fillColor"), QStringLiteral("Red"));

    TETemplateLayer* ellipse = addThroughButton(QStringLiteral("Ellipse"));
    ASSERT_NE(ellipse, nullptr);
    // The ellipse spans 1000–1300 by 500–800, and its centre (1150, 650) is sampled.
    place(1000, 500, 300, 300);
    chooseItem(control<QComboBox>("fillColor"), QStringLiteral("Blue"));

    TETemplateLayer* text = addThroughButton(QStringLiteral("Text"));
    ASSERT_NE(text, nullptr);
    dropAspectLock();
    place(800, 850, 700, 250);
    auto* textField = control<QPlainTextEdit>("text");
    textField->setFocus();
    // Ctrl+A selects the field's existing text so the typed word replaces it rather than being
    // appended.
    QTest::keyClick(textField, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(textField, QStringLiteral("HELLO"));
    endTurn();
    chooseItem(control<QComboBox>("textColor"), QStringLiteral("Green"));
    // The size is chosen by its label. The layer stores a list index (the panels test shows label
    // "30" stored as 25), not the label itself.
    chooseItem(control<QComboBox>("fontSizeIndex"), QStringLiteral("70"));
    control<QCheckBox>("bold")->click();
    endTurn();

    TETemplateLayer* profile = addThroughButton(QStringLiteral("Profile Photo"));
    ASSERT_NE(profile, nullptr);
    // The profile frame spans 1450–1650 by 100–300. Point (1456, 106) is about 133 units from the
    // centre, outside a circle of radius 100, so it only shows the avatar colour when the overlay
    // is square.
    place(1450, 100, 200, 200);
    chooseItem(control<QComboBox>("profilePhotoOverlayType"), QStringLiteral("Square"));

    TETemplateLayer* data = addThroughButton(QStringLiteral("Image Data"));
    ASSERT_NE(data, nullptr);
    dropAspectLock();
    place(100, 1000, 600, 100);

    // The Image button takes its picture from this queued dialog answer.
    dialogs->openFileAnswers = {writePicture("logo.png", {200, 100}, kPictureColor)};
    TETemplateLayer* picture = addThroughButton(QStringLiteral("Image"));
    ASSERT_NE(picture, nullptr);
    place(1050, 150, 200, 100);

    // A move on the canvas: the text goes 100 units left.
    window->surface()->setSelectedLayer(text);
    endTurn();
    // Recorded after selection rather than assumed to be 800, so only the drag's effect is
    // measured.
    const qint64 textLeft = text->left();
    // Point (1150, 975) is the centre of the text frame (x 800–1500, y 850–1100), so the press
    // lands on the text. The tolerance of 3 allows for the rounding in toPoint when page points
    // become widget pixels.
    dragOnCanvas(QPointF(1150, 975), QPointF(1050, 975));
    EXPECT_NEAR(static_cast<double>(text->left()), textLeft - 100.0, 3.0);

    // Hide the ellipse in the table and show it again (the file keeps no visibility); bring the
    // rectangle above the picture.
    TELayersTable* table = window->layersTableView();
    // The row is looked up again before each click rather than reused.
    click(table->rowButton(table->rowOfLayer(ellipse), QStringLiteral("eyeButton")));
    ASSERT_TRUE(ellipse->isHidden());
    click(table->rowButton(table->rowOfLayer(ellipse), QStringLiteral("eyeButton")));
    ASSERT_FALSE(ellipse->isHidden());
    clickRow(table->rowOfLayer(rectangle));
    ASSERT_EQ(selected(), rectangle);
    // The picture was added last, so it starts above the rectangle. Each click raises the
    // rectangle, and the loop stops once its order is strictly higher. The table is then expected
    // to list the top layer in row 0.
    while (rectangle->order() <= picture->order()) {
        click(
            table->rowButton(table->rowOfLayer(rectangle), QStringLiteral("increaseOrderButton")));
    }
    EXPECT_EQ(table->layerAtRow(0), rectangle);

    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    endTurn();
    // Exactly one save is reported to the fixture's delegate, and no alert was raised on the way.
    ASSERT_EQ(delegate.changes, 1);
    ASSERT_TRUE(dialogs->alerts.isEmpty());

    // The saved file holds every layer as built.
    std::unique_ptr<TETemplateDocument> saved =
        TETemplateLibrary::loadDocumentAtPath(templateXml());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(QSize(saved->width(), saved->height()), QSize(1800, 1200));
    ASSERT_EQ(saved->layers().size(), 7);
    // Keyed by type, so a duplicated type overwrites its entry. A map size of 7 from seven layers
    // therefore proves each type is present exactly once.
    QMap<QString, const TETemplateLayer*> byType;
    for (const TETemplateLayer* layer : saved->layers()) {
        byType.insert(layer->type(), layer);
    }
    ASSERT_EQ(byType.size(), 7);
    EXPECT_EQ(byType[TELayerType::Rectangle]->fillColor(), QColor(Qt::red));
    EXPECT_EQ(byType[TELayerType::Rectangle]->frame(), QRectF(1000, 100, 300, 200));
    EXPECT_GT(byType[TELayerType::Rectangle]->order(), byType[TELayerType::Image]->order());
    EXPECT_EQ(byType[TELayerType::Text]->text(), "HELLO");
    EXPECT_TRUE(byType[TELayerType::Text]->bold());
    EXPECT_EQ(byType[TELayerType::Text]->textColor(), QColor(Qt::green));
    // The saved left equals the layer's left after the drag, so the canvas move reached the file.
    EXPECT_EQ(byType[TELayerType::Text]->left(), text->left());
    // Square is any non-zero overlay type; the panels test shows Circle is stored as 0.
    EXPECT_NE(byType[TELayerType::ProfilePhoto]->profilePhotoOverlayType(), 0);
    EXPECT_EQ(byType[TELayerType::Photo]->frame(), QRectF(100, 150, 600, 600));
    // The data layer's type was never changed, so it keeps UserName.
    EXPECT_EQ(byType[TELayerType::UserDataElement]->imageDataType(), TEDataElement::UserName);
    EXPECT_FALSE(byType[TELayerType::Image]->cachedImage().isNull());

    // Compose a print from the saved folder.
    const QString avatar = writePicture("avatar.png", {150, 150}, kProfileColor);
    const QString photoFile = writePicture("photo.png", {1080, 1080}, kPhotoColor);
    const QString record = home.file(QStringLiteral("post.json"));
    QFile recordFile(record);
    ASSERT_TRUE(recordFile.open(QIODevice::WriteOnly));
    // %1 becomes the avatar's file URL, so the profile layer of the print should show
    // kProfileColor.
    recordFile.write(QStringLiteral(R"({"id": "e2e", "user": {"username": "ann.lee",
        "profile_picture": "%1"}, "caption": {"text": "Our day"},
        "created_time": "1420075800"})")
                         .arg(QUrl::fromLocalFile(avatar).toString())
                         .toUtf8());
    recordFile.close();
    const QString out = home.file(QStringLiteral("print.jpg"));
    // Runs the compose command on the saved template's folder, with the record, the photo, an
    // output path and a data folder.
    const CliResult run =
        runCli({"compose", "--template", TETemplateLibrary::templatesFolderPath() + "/Window Test",
                "--record", record, "--out", out, "--photo", photoFile, "--data-dir",
                home.file(QStringLiteral("data"))});
    // On a non-zero exit status, the command's error output is shown with the failure.
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QImage print = QImageReader(out).read();
    ASSERT_EQ(print.size(), QSize(1800, 1200));
    EXPECT_TRUE(isRoughly(print.pixel(400, 450), kPhotoColor)) << "the photo slot";
    // Inside the rectangle but outside the picture, so this checks the fill colour alone.
    EXPECT_TRUE(isRoughly(print.pixel(1020, 120), Qt::red)) << "the rectangle";
    // Inside the picture's area, so red here shows that the reordering put the rectangle above the
    // picture in the print.
    EXPECT_TRUE(isRoughly(print.pixel(1150, 200), Qt::red)) << "the rectangle above the picture";
    EXPECT_TRUE(isRoughly(print.pixel(1150, 650), Qt::blue)) << "the ellipse";
    EXPECT_TRUE(isRoughly(print.pixel(1550, 200), kProfileColor)) << "the profile photo";
    EXPECT_TRUE(isRoughly(print.pixel(1456, 106), kProfileColor)) << "square, not round";
    int green = 0;
    // Samples every second pixel over the text frame: 350 × 125 = 43750 points. More than 200 of
    // them within 40 of pure green shows that the bold text was drawn in green.
    for (int y = static_cast<int>(text->top()); y < text->top() + text->height(); y += 2) {
        for (int x = static_cast<int>(text->left()); x < text->left() + text->width(); x += 2) {
            green += isRoughly(print.pixel(x, y), Qt::green, 40) ? 1 : 0;
        }
    }
    EXPECT_GT(green, 200) << "the green text";
}

} // namespace
