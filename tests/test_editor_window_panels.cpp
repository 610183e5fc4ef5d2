/*
 * Checks the attributes box and page controls of the editor window, each through the same widgets
 * an operator uses. The tests cover which option panel each layer kind shows, bounded and undoable
 * numeric fields, one undo step per text control, colour choices, kind-specific controls, and page
 * size, orientation and background. Each test adds a layer with addThroughButton and changes it
 * with typeInto, chooseItem or click. It then reads the layer or document model and steps back
 * with undo, checking that both the model and the fields follow.
 */
#include "composition/DocumentRenderer.h"
#include "editor/TEColorPopUp.h"
#include "editor/TELayerAttributesView.h"
#include "editor/TETemplateDocumentCanvasView.h"
#include "support/EditorWindowFixture.h"
#include "templates/TEUtils.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

class EditorPanelsTest : public EditorWindowTest {
protected:
    TELayerAttributesView* attributes() const { return window->currentLayerAttributesBox(); }
    template <typename Control> Control* control(const char* identifier) const {
        // A missing control is recorded as a failure naming the identifier, and null is still
        // returned.
        auto* found = attributes()->findChild<Control*>(QString::fromLatin1(identifier));
        EXPECT_NE(found, nullptr) << identifier;
        return found;
    }
    // Empty string when no option panel is shown, for example when nothing is selected.
    QString visiblePanel() const {
        QWidget* panel = attributes()->visiblePanel();
        return panel == nullptr ? QString() : panel->objectName();
    }
};

TEST_F(EditorPanelsTest, EachKindShowsItsOwnPanel) {
    const struct {
        const char* title;
        const char* panel;
    } cases[] = {
        {"Text", "textLayerOptionsView"},
        {"Photo", "photoLayerOptionsView"},
        {"Rectangle", "shapeLayerOptionsView"},
        {"Ellipse", "shapeLayerOptionsView"},
        {"Profile Photo", "profilePhotoOptionsView"},
        {"Image Data", "imageDataLayerOptionsView"},
    };
    // Each case adds a new layer that becomes the selection. Rectangle and Ellipse share the shape
    // panel, so the panel follows the kind, not the individual layer.
    for (const auto& c : cases) {
        ASSERT_NE(addThroughButton(QString::fromLatin1(c.title)), nullptr) << c.title;
        EXPECT_EQ(visiblePanel(), c.panel) << c.title;
        EXPECT_EQ(attributes()->currentLayer(), selected());
    }
    // With nothing selected there is no panel, and the width field must be hidden or not visible
    // within the attributes box; either form passes.
    window->surface()->setSelectedLayer(nullptr);
    endTurn();
    EXPECT_EQ(visiblePanel(), QString());
    EXPECT_TRUE(control<QSpinBox>("width")->isHidden() ||
                !control<QSpinBox>("width")->isVisibleTo(attributes()));
}

TEST_F(EditorPanelsTest, NumericFieldsGoThroughTheOverlayWithBounds) {
    TETemplateLayer* layer = addThroughButton(QStringLiteral("Rectangle"));
    ASSERT_NE(layer, nullptr);
    endTurn();
    // Clearing the undo stack here means the canUndo checks below see only this test's field
    // edits.
    window->undoManager().removeAllActions();

    // The value the layer has already: nothing, not even an undo step.
    typeInto(control<QSpinBox>("width"), QStringLiteral("400"));
    EXPECT_FALSE(window->undoManager().canUndo());
    // Below 1: refused, the field shows the layer again.
    typeInto(control<QSpinBox>("height"), QStringLiteral("0"));
    EXPECT_EQ(layer->height(), 400);
    EXPECT_EQ(control<QSpinBox>("height")->value(), 400);
    EXPECT_FALSE(window->undoManager().canUndo());

    typeInto(control<QSpinBox>("left"), QStringLiteral("321"));
    EXPECT_EQ(layer->left(), 321);
    EXPECT_EQ(layer->frame().left(), 321);
    // With the aspect ratio kept, the overlay scales the other side too.
    control<QCheckBox>("keepAspectRatio")->click();
    endTurn();
    EXPECT_TRUE(layer->keepAspectRatio());
    typeInto(control<QSpinBox>("width"), QStringLiteral("200"));
    EXPECT_EQ(layer->width(), 200);
    EXPECT_EQ(layer->height(), 200);

    // The three undos peel off, newest first: the width and height change as one step, then the
    // lock, then the left edge back to 50, the new rectangle's starting left.
    undo();
    EXPECT_EQ(QSize(layer->width(), layer->height()), QSize(400, 400));
    EXPECT_EQ(control<QSpinBox>("width")->value(), 400) << "the fields follow undo";
    undo();
    EXPECT_FALSE(layer->keepAspectRatio());
    undo();
    EXPECT_EQ(layer->left(), 50);
}

TEST_F(EditorPanelsTest, TextControlsEachChangeOneUndoStep) {
    TETemplateLayer* layer = addThroughButton(QStringLiteral("Text"));
    ASSERT_NE(layer, nullptr);
    auto* text = control<QPlainTextEdit>("text");
    text->setFocus();
    // Ctrl+A selects the default text so "Hi" replaces it.
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(text, QStringLiteral("Hi"));
    endTurn();
    EXPECT_EQ(layer->text(), "Hi");

    // value(1) gives the second installed family, or an empty string when the list holds fewer
    // than two.
    const QString family = TEUtils::getSystemFontList().value(1);
    chooseItem(control<QComboBox>("textFont"), family);
    EXPECT_EQ(layer->textFont(), family);
    chooseItem(control<QComboBox>("fontSizeIndex"), QStringLiteral("30"));
    // The layer stores the popup's index, so the label "30" becomes 25.
    EXPECT_EQ(layer->fontSizeIndex(), 25);
    control<QCheckBox>("bold")->click();
    endTurn();
    control<QCheckBox>("italic")->click();
    endTurn();
    EXPECT_TRUE(layer->bold());
    EXPECT_TRUE(layer->italic());
    chooseItem(control<QComboBox>("textColor"), QStringLiteral("Blue"));
    EXPECT_EQ(layer->textColor(), QColor(Qt::blue));
    chooseItem(control<QComboBox>("shadowColor"), QStringLiteral("Gray"));
    typeInto(control<QSpinBox>("distance"), QStringLiteral("6"));
    typeInto(control<QSpinBox>("spread"), QStringLiteral("3"));
    typeInto(control<QSpinBox>("angle"), QStringLiteral("45"));
    EXPECT_EQ(layer->distance(), 6);
    EXPECT_EQ(layer->spread(), 3);
    EXPECT_EQ(layer->angle(), 45);
    typeInto(control<QSpinBox>("rotation"), QStringLiteral("-30"));
    EXPECT_EQ(layer->rotation(), -30);

    // Four undos reverse rotation, angle, spread and distance one at a time. After them, italic
    // and the text colour are still set, which shows each control made its own step.
    undo();
    EXPECT_EQ(layer->rotation(), 0);
    EXPECT_EQ(layer->angle(), 45);
    undo();
    EXPECT_EQ(layer->angle(), 0);
    EXPECT_EQ(layer->spread(), 3);
    undo();
    EXPECT_EQ(layer->spread(), 0);
    EXPECT_EQ(layer->distance(), 6);
    undo();
    EXPECT_EQ(layer->distance(), 0);
    EXPECT_TRUE(layer->italic()) << "one step each";
    EXPECT_EQ(layer->textColor(), QColor(Qt::blue));
}

TEST_F(EditorPanelsTest, ColoursAreOpaqueNamedOrFromTheColourDialog) {
    TETemplateLayer* layer = addThroughButton(QStringLiteral("Rectangle"));
    ASSERT_NE(layer, nullptr);
    auto* fill = control<TEColorPopUp>("fillColor");
    // The fill popup offers no transparent entry.
    EXPECT_EQ(fill->findText(QStringLiteral("Clear")), -1) << "a clear colour would print black";
    chooseItem(fill, QStringLiteral("Red"));
    EXPECT_EQ(layer->fillColor(), QColor(Qt::red));

    // Two queued dialog answers: a colour with alpha 128, then an invalid QColor that counts as
    // cancel.
    dialogs->colorAnswers = {QColor(10, 20, 30, 128), QColor()};
    chooseItem(fill, TEColorPopUp::kOtherTitle);
    // Alpha is dropped, so the layer gets opaque (10, 20, 30). The popup shows it as hex: 10 → 0a,
    // 20 → 14, 30 → 1e, giving "#0a141e".
    EXPECT_EQ(layer->fillColor(), QColor(10, 20, 30));
    EXPECT_EQ(fill->currentText(), "#0a141e");
    chooseItem(fill, TEColorPopUp::kOtherTitle);
    // The dialog was asked twice, but the second, cancelled answer leaves both the colour and the
    // label unchanged.
    EXPECT_EQ(dialogs->colorRequests, 2);
    EXPECT_EQ(layer->fillColor(), QColor(10, 20, 30)) << "cancelled";
    EXPECT_EQ(fill->currentText(), "#0a141e");

    chooseItem(control<QComboBox>("strokeColor"), QStringLiteral("Green"));
    EXPECT_EQ(layer->strokeColor(), QColor(Qt::green));
    // The stroke width is a floating-point field, unlike the integer spin boxes elsewhere.
    typeInto(control<QDoubleSpinBox>("strokeThickness"), QStringLiteral("4"));
    EXPECT_EQ(layer->strokeThickness(), 4.0);
}

TEST_F(EditorPanelsTest, KindSpecificChoices) {
    TETemplateLayer* photo = addThroughButton(QStringLiteral("Photo"));
    typeInto(control<QSpinBox>("photoNumber"), QStringLiteral("3"));
    EXPECT_EQ(photo->photoNumber(), 3);
    EXPECT_EQ(window->layersTableView()->item(0, 0) != nullptr, true);
    // The table's row label includes the photo number.
    EXPECT_EQ(TELayersTable::rowText(*photo), "Photo 3");

    TETemplateLayer* profile = addThroughButton(QStringLiteral("Profile Photo"));
    chooseItem(control<QComboBox>("profilePhotoOverlayType"), QStringLiteral("Square"));
    EXPECT_NE(profile->profilePhotoOverlayType(), 0);
    // Circle is stored as 0, and Square as any other value.
    chooseItem(control<QComboBox>("profilePhotoOverlayType"), QStringLiteral("Circle"));
    EXPECT_EQ(profile->profilePhotoOverlayType(), 0);

    TETemplateLayer* data = addThroughButton(QStringLiteral("Image Data"));
    chooseItem(control<QComboBox>("imageDataType"), QStringLiteral("Caption"));
    EXPECT_EQ(data->imageDataType(), TEDataElement::Caption);
    // Choosing Caption also widens the layer to 600, half of the 1200-wide default page; it was
    // 350 before.
    EXPECT_EQ(data->width(), 600) << "half the page";
    // Undone while another layer is selected, the width goes back on the data layer alone.
    window->surface()->setSelectedLayer(photo);
    const qint64 photoWidth = photo->width();
    undo();
    EXPECT_EQ(data->imageDataType(), TEDataElement::UserName);
    EXPECT_EQ(data->width(), 350);
    EXPECT_EQ(photo->width(), photoWidth);

    // Both files are 40 × 30 and differ only in colour, so the path is what tells the change
    // apart. The size check shows the frame is still 40 × 30 after the swap.
    const QString picture = home.file(QStringLiteral("new.png"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(picture));
    const QString first = home.file(QStringLiteral("first.png"));
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(first));
    // The first answer serves the Image button, the second the changeImage button.
    dialogs->openFileAnswers = {first, picture};
    TETemplateLayer* layer = addThroughButton(QStringLiteral("Image"));
    ASSERT_NE(layer, nullptr);
    click(attributes()->findChild<QPushButton*>(QStringLiteral("changeImage")));
    EXPECT_EQ(layer->imagePath(), picture);
    EXPECT_EQ(QSize(layer->width(), layer->height()), QSize(40, 30)) << "the size stays";
}

TEST_F(EditorPanelsTest, PageSizePresetsFieldsOrientationAndBackground) {
    const QList<TemplateSize>& sizes = TEUtils::getTemplateDocumentSizes();
    // Uses the third preset when there are more than two, otherwise the first.
    const TemplateSize& preset = sizes.at(sizes.size() > 2 ? 2 : 0);
    const double scaleBefore = window->documentCanvasView()->scale();
    chooseItem(window->templateSizesMenu(), preset.displayValue());
    EXPECT_EQ(document().width(), preset.width());
    EXPECT_EQ(document().height(), preset.height());
    EXPECT_EQ(window->documentWidthField()->value(), preset.width());
    EXPECT_EQ(window->documentHeightField()->value(), preset.height());
    EXPECT_EQ(document().orientation(),
              TETemplateDocument::orientationForSize(preset.width(), preset.height()));
    // Changing the page size re-fits the canvas, so its scale differs from before.
    EXPECT_NE(window->documentCanvasView()->scale(), scaleBefore) << "the canvas re-fits";
    undo();
    // A single undo restores the default 1200 × 1800 vertical page and the width field.
    EXPECT_EQ(QSize(document().width(), document().height()), QSize(1200, 1800));
    EXPECT_EQ(window->documentWidthField()->value(), 1200);
    EXPECT_EQ(document().orientation(), "Vertical");

    typeInto(window->documentWidthField(), QStringLiteral("1500"));
    EXPECT_EQ(document().width(), 1500);
    // currentIndex -1 means the popup shows no preset for a custom size.
    EXPECT_EQ(window->templateSizesMenu()->currentIndex(), -1) << "no preset is 1500 x 1800";
    // A page beyond the renderer's limit is refused and the field shows the page again.
    typeInto(window->documentWidthField(), QStringLiteral("90000"));
    EXPECT_EQ(document().width(), 1500);
    EXPECT_EQ(window->documentWidthField()->value(), 1500);
    EXPECT_GT(90000.0 * 1800, DocumentRenderer::kMaxRenderPixels);
    // A height of 0 is refused like the width below 1 earlier.
    typeInto(window->documentHeightField(), QStringLiteral("0"));
    EXPECT_EQ(document().height(), 1800);

    // The page's own orientation changes nothing; the other swaps the sides.
    chooseItem(window->orientationPopupButton(), QStringLiteral("Vertical"));
    EXPECT_EQ(QSize(document().width(), document().height()), QSize(1500, 1800));
    chooseItem(window->orientationPopupButton(), QStringLiteral("Horizontal"));
    EXPECT_EQ(QSize(document().width(), document().height()), QSize(1800, 1500));
    EXPECT_EQ(document().orientation(), "Horizontal");
    chooseItem(window->orientationPopupButton(), QStringLiteral("Horizontal"));
    EXPECT_EQ(QSize(document().width(), document().height()), QSize(1800, 1500));
    undo();
    EXPECT_EQ(QSize(document().width(), document().height()), QSize(1500, 1800));
    EXPECT_EQ(document().orientation(), "Vertical");
    EXPECT_EQ(window->orientationPopupButton()->currentText(), "Vertical");

    // The background follows the same undo path, and the popup label returns to White.
    chooseItem(window->documentBackgroundPopUp(), QStringLiteral("Yellow"));
    EXPECT_EQ(document().backgroundColor(), QColor(Qt::yellow));
    undo();
    EXPECT_EQ(document().backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(window->documentBackgroundPopUp()->currentText(), "White");
}

} // namespace
