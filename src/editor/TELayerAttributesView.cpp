/*
 * Builds the layer inspector: a geometry block shown whenever a layer is selected, and one option
 * panel per layer type, of which only the matching one is visible. Each add helper creates a
 * control and connects the user's edits to a write into layer_, skipped when there is no layer. It
 * also pushes a refresher that copies the layer's value back into the control with its signals
 * blocked, so a refresh never writes. toggleOptionsView picks the panel, subscribes refresh to the
 * layer's changed signal and fills the controls. Only the geometry fields do not write; they emit
 * numericAttributeEdited.
 */
#include "editor/TELayerAttributesView.h"

#include "editor/EditorDialogs.h"
#include "editor/TEColorPopUp.h"
#include "templates/TETemplateLayer.h"
#include "templates/TEUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Order of the geometry rows; each name is also the attribute emitted and the field's object name.
const char* const kGeometryFields[] = {"left", "top", "width", "height"};

} // namespace

TELayerAttributesView::TELayerAttributesView(EditorDialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    geometryBlock_ = makeGeometryBlock();
    layout->addWidget(geometryBlock_);

    // Every panel is built up front with its refreshers; switching layers only shows and hides
    // them.
    panels_.append(makePanel(QStringLiteral("textLayerOptionsView"), [this](QWidget* panel) {
        auto* text = new QPlainTextEdit;
        text->setObjectName(QStringLiteral("text"));
        text->setFixedHeight(70);
        connect(text, &QPlainTextEdit::textChanged, this, [this, text] {
            // Writes only when the field differs, so the layer is not set again to the text it
            // already holds.
            if (layer_ && layer_->text() != text->toPlainText()) {
                layer_->setText(text->toPlainText());
            }
        });
        refreshers_.push_back([text](const TETemplateLayer& layer) {
            // setPlainText clears the field's undo history and moves the cursor, so it runs only
            // when the layer holds other text; a refresh that finds the same text leaves the field
            // alone.
            if (text->toPlainText() != layer.text()) {
                const QSignalBlocker blocker(text);
                text->setPlainText(layer.text());
            }
        });
        addRow(panel, tr("Text"), text);
        addTextStyleControls(panel);
        addShadowControls(panel);
    }));
    panels_.append(makePanel(QStringLiteral("photoLayerOptionsView"), [this](QWidget* panel) {
        addIntegerField(
            panel, tr("Photo number"), QStringLiteral("photoNumber"), 1, 99,
            [](const TETemplateLayer& layer) { return layer.photoNumber(); },
            [](TETemplateLayer& layer, qint64 value) { layer.setPhotoNumber(value); });
    }));
    panels_.append(makePanel(QStringLiteral("shapeLayerOptionsView"), [this](QWidget* panel) {
        addColor(
            panel, tr("Fill"), QStringLiteral("fillColor"),
            [](const TETemplateLayer& layer) { return layer.fillColor(); },
            [](TETemplateLayer& layer, const QColor& color) { layer.setFillColor(color); });
        addColor(
            panel, tr("Stroke"), QStringLiteral("strokeColor"),
            [](const TETemplateLayer& layer) { return layer.strokeColor(); },
            [](TETemplateLayer& layer, const QColor& color) { layer.setStrokeColor(color); });
        // Stroke thickness in tenths, from 0 to 200.
        auto* thickness = new QDoubleSpinBox;
        thickness->setObjectName(QStringLiteral("strokeThickness"));
        thickness->setRange(0.0, 200.0);
        thickness->setDecimals(1);
        // Keyboard tracking is left at its default here, so each typed or stepped value writes the
        // layer.
        connect(thickness, &QDoubleSpinBox::valueChanged, this, [this](double value) {
            if (layer_) {
                layer_->setStrokeThickness(value);
            }
        });
        refreshers_.push_back([thickness](const TETemplateLayer& layer) {
            const QSignalBlocker blocker(thickness);
            // The blocker keeps this refresh from writing the value straight back through
            // valueChanged.
            thickness->setValue(layer.strokeThickness());
        });
        addRow(panel, tr("Thickness"), thickness);
    }));
    panels_.append(makePanel(QStringLiteral("imageLayerOptionsView"), [this](QWidget* panel) {
        auto* change = new QPushButton(tr("Change image…"));
        change->setObjectName(QStringLiteral("changeImage"));
        // Only announces the request through changeImageRequested; nothing here changes the layer.
        connect(change, &QPushButton::clicked, this, &TELayerAttributesView::changeImageRequested);
        addRow(panel, QString(), change);
    }));
    panels_.append(makePanel(QStringLiteral("profilePhotoOptionsView"), [this](QWidget* panel) {
        addChoice(
            panel, tr("Overlay"), QStringLiteral("profilePhotoOverlayType"),
            {tr("Circle"), tr("Square")},
            [](const TETemplateLayer& layer) {
                // Overlay type 0 shows as "Circle" and any other value as "Square": a stored 2
                // reads as index 1, and picking "Square" writes 1.
                return layer.profilePhotoOverlayType() == 0 ? qint64(0) : qint64(1);
            },
            [](TETemplateLayer& layer, qint64 value) { layer.setProfilePhotoOverlayType(value); });
    }));
    panels_.append(makePanel(QStringLiteral("imageDataLayerOptionsView"), [this](QWidget* panel) {
        // The chosen entry's index is written as the data type and read back as the index.
        addChoice(
            panel, tr("Shows"), QStringLiteral("imageDataType"),
            {tr("User name"), tr("Date"), tr("Caption"), tr("Link")},
            [](const TETemplateLayer& layer) { return layer.imageDataType(); },
            [](TETemplateLayer& layer, qint64 value) { layer.setImageDataType(value); });
        addTextStyleControls(panel);
        addShadowControls(panel);
    }));
    // Panels sit below the geometry block in the order built; the stretch keeps them at the top.
    for (QWidget* panel : std::as_const(panels_)) {
        layout->addWidget(panel);
    }
    layout->addStretch(1);
    // Starts with no layer, so every panel and the geometry block are hidden.
    toggleOptionsView(nullptr);
}

TELayerAttributesView::~TELayerAttributesView() {
    // The fields' editingFinished as the focus leaves them on teardown is not an edit.
    for (QObject* child : findChildren<QObject*>()) {
        // Cuts every child's connections to this view before the children, destroyed after this
        // body, can fire.
        child->disconnect(this);
    }
    // The layer can outlive the view, so its changed signal is cut too.
    disconnect(layerConnection_);
}

QWidget* TELayerAttributesView::makeGeometryBlock() {
    auto* block = new QWidget;
    block->setLayout(new QFormLayout);
    for (const char* field : kGeometryFields) {
        const QString attribute = QString::fromLatin1(field);
        // Width and height get a lower bound of 1; left and top may go negative.
        const bool isSize =
            attribute == QLatin1String("width") || attribute == QLatin1String("height");
        auto* spin = new QSpinBox;
        spin->setObjectName(attribute);
        // Sizes of at least 1; anything else is refused and the field shows the layer again.
        spin->setRange(isSize ? 1 : -kLargestValue, kLargestValue);
        spin->setKeyboardTracking(false);
        // Emits instead of writing the layer. editingFinished also fires when focus leaves an
        // unchanged field, which emits the value the layer already has.
        connect(spin, &QSpinBox::editingFinished, this, [this, spin, attribute] {
            if (layer_) {
                Q_EMIT numericAttributeEdited(attribute, spin->value());
            }
        });
        refreshers_.push_back([spin, attribute](const TETemplateLayer& layer) {
            const QSignalBlocker blocker(spin);
            // Reads the property named by the attribute; anything other than left, top or width
            // reads height.
            const qint64 value = attribute == QLatin1String("left")    ? layer.left()
                                 : attribute == QLatin1String("top")   ? layer.top()
                                 : attribute == QLatin1String("width") ? layer.width()
                                                                       : layer.height();
            // setValue clamps to the field's range, so a stored width of 0 shows as 1.
            spin->setValue(static_cast<int>(value));
        });
        // "left" becomes the label "Left".
        addRow(block, attribute.at(0).toUpper() + attribute.mid(1), spin);
    }
    // Unlike the four geometry fields, rotation writes the layer directly through addIntegerField.
    addIntegerField(
        block, tr("Rotation"), QStringLiteral("rotation"), -359, 359,
        [](const TETemplateLayer& layer) { return layer.rotation(); },
        [](TETemplateLayer& layer, qint64 value) { layer.setRotation(value); });
    addCheckBox(
        block, tr("Keep aspect ratio"), QStringLiteral("keepAspectRatio"),
        [](const TETemplateLayer& layer) { return layer.keepAspectRatio(); },
        [](TETemplateLayer& layer, bool keep) { layer.setKeepAspectRatio(keep); });
    return block;
}

QWidget* TELayerAttributesView::makePanel(const QString& identifier,
                                          const std::function<void(QWidget*)>& fill) {
    auto* panel = new QWidget;
    panel->setObjectName(identifier);
    // addRow casts the panel's layout to QFormLayout, so every panel it gets must be made here or
    // in makeGeometryBlock.
    panel->setLayout(new QFormLayout);
    fill(panel);
    return panel;
}

void TELayerAttributesView::addTextStyleControls(QWidget* panel) {
    auto* font = new QComboBox;
    font->setObjectName(QStringLiteral("textFont"));
    font->addItems(TEUtils::getSystemFontList());
    // activated fires only on a user's choice, not when a refresher sets the index.
    connect(font, &QComboBox::activated, this, [this, font](int index) {
        if (layer_) {
            // The first entry is the "select one" prompt, not a family.
            layer_->setTextFont(index == 0 ? QString() : font->itemText(index));
        }
    });
    refreshers_.push_back([font](const TETemplateLayer& layer) {
        const QSignalBlocker blocker(font);
        // A family missing from the list gives -1 from findText and shows the prompt at index 0,
        // as an empty font does.
        const int index = layer.textFont().isEmpty() ? 0 : font->findText(layer.textFont());
        font->setCurrentIndex(std::max(0, index));
    });
    addRow(panel, tr("Font"), font);
    // Stores the index into the size list, not a point size.
    addChoice(
        panel, tr("Size"), QStringLiteral("fontSizeIndex"), TEUtils::getFontSizeList(),
        [](const TETemplateLayer& layer) { return layer.fontSizeIndex(); },
        [](TETemplateLayer& layer, qint64 value) { layer.setFontSizeIndex(value); });
    addCheckBox(
        panel, tr("Bold"), QStringLiteral("bold"),
        [](const TETemplateLayer& layer) { return layer.bold(); },
        [](TETemplateLayer& layer, bool on) { layer.setBold(on); });
    addCheckBox(
        panel, tr("Italic"), QStringLiteral("italic"),
        [](const TETemplateLayer& layer) { return layer.italic(); },
        [](TETemplateLayer& layer, bool on) { layer.setItalic(on); });
    addColor(
        panel, tr("Colour"), QStringLiteral("textColor"),
        [](const TETemplateLayer& layer) { return layer.textColor(); },
        [](TETemplateLayer& layer, const QColor& color) { layer.setTextColor(color); });
}

void TELayerAttributesView::addShadowControls(QWidget* panel) {
    addColor(
        panel, tr("Shadow"), QStringLiteral("shadowColor"),
        [](const TETemplateLayer& layer) { return layer.shadowColor(); },
        [](TETemplateLayer& layer, const QColor& color) { layer.setShadowColor(color); });
    addIntegerField(
        panel, tr("Depth"), QStringLiteral("distance"), 0, 200,
        [](const TETemplateLayer& layer) { return layer.distance(); },
        [](TETemplateLayer& layer, qint64 value) { layer.setDistance(value); });
    addIntegerField(
        panel, tr("Radius"), QStringLiteral("spread"), 0, 200,
        [](const TETemplateLayer& layer) { return layer.spread(); },
        [](TETemplateLayer& layer, qint64 value) { layer.setSpread(value); });
    addIntegerField(
        panel, tr("Direction"), QStringLiteral("angle"), 0, 359,
        [](const TETemplateLayer& layer) { return layer.angle(); },
        [](TETemplateLayer& layer, qint64 value) { layer.setAngle(value); });
}

// Shared by the rotation, photo number and shadow fields; the range bounds both typing and what a
// refresh can show.
void TELayerAttributesView::addIntegerField(
    QWidget* panel, const QString& label, const QString& identifier, int low, int high,
    const std::function<qint64(const TETemplateLayer&)>& read,
    const std::function<void(TETemplateLayer&, qint64)>& write) {
    auto* spin = new QSpinBox;
    spin->setObjectName(identifier);
    spin->setRange(low, high);
    spin->setKeyboardTracking(false);
    // With keyboard tracking off, typing writes the layer once when the field is committed, not
    // for each digit.
    connect(spin, &QSpinBox::valueChanged, this, [this, write](int value) {
        if (layer_) {
            write(*layer_, value);
        }
    });
    refreshers_.push_back([spin, read](const TETemplateLayer& layer) {
        const QSignalBlocker blocker(spin);
        // Values outside the field's range are shown clamped to it.
        spin->setValue(static_cast<int>(read(layer)));
    });
    addRow(panel, label, spin);
}

void TELayerAttributesView::addCheckBox(QWidget* panel, const QString& label,
                                        const QString& identifier,
                                        const std::function<bool(const TETemplateLayer&)>& read,
                                        const std::function<void(TETemplateLayer&, bool)>& write) {
    auto* box = new QCheckBox(label);
    box->setObjectName(identifier);
    // toggled also fires on setChecked, which the refresher's blocker silences.
    connect(box, &QCheckBox::toggled, this, [this, write](bool on) {
        if (layer_) {
            write(*layer_, on);
        }
    });
    refreshers_.push_back([box, read](const TETemplateLayer& layer) {
        const QSignalBlocker blocker(box);
        box->setChecked(read(layer));
    });
    addRow(panel, QString(), box);
}

// A pop-up whose entry positions are the stored values: titles[0] is 0, titles[1] is 1.
void TELayerAttributesView::addChoice(QWidget* panel, const QString& label,
                                      const QString& identifier, const QStringList& titles,
                                      const std::function<qint64(const TETemplateLayer&)>& read,
                                      const std::function<void(TETemplateLayer&, qint64)>& write) {
    auto* box = new QComboBox;
    box->setObjectName(identifier);
    box->addItems(titles);
    // The entry's position is what gets written, so the first title writes 0.
    connect(box, &QComboBox::activated, this, [this, write](int index) {
        if (layer_) {
            write(*layer_, index);
        }
    });
    refreshers_.push_back([box, read](const TETemplateLayer& layer) {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(static_cast<int>(read(layer)));
    });
    addRow(panel, label, box);
}

void TELayerAttributesView::addColor(
    QWidget* panel, const QString& label, const QString& identifier,
    const std::function<QColor(const TETemplateLayer&)>& read,
    const std::function<void(TETemplateLayer&, const QColor&)>& write) {
    auto* popUp = new TEColorPopUp(dialogs_);
    popUp->setObjectName(identifier);
    // colorChosen fires only for the user's picks and always carries an opaque colour.
    connect(popUp, &TEColorPopUp::colorChosen, this, [this, write](const QColor& color) {
        if (layer_) {
            write(*layer_, color);
        }
    });
    refreshers_.push_back(
        [popUp, read](const TETemplateLayer& layer) { popUp->setColor(read(layer)); });
    addRow(panel, label, popUp);
}

// Every control passes through here, so the pop-up and spin-box sizing below applies to all
// panels.
void TELayerAttributesView::addRow(QWidget* panel, const QString& label, QWidget* control) {
    // Pop-ups as narrow as the column allows, however long their entries (font names).
    if (auto* box = qobject_cast<QComboBox*>(control)) {
        // At least six characters wide plus the icon, whatever the longest entry.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(6);
    }
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) {
        spin->setMinimumWidth(50);
        // No arrow buttons, leaving the narrow column to the digits.
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    }
    static_cast<QFormLayout*>(panel->layout())->addRow(label, control);
}

void TELayerAttributesView::toggleOptionsView(TETemplateLayer* layer) {
    // Drops the previous layer's subscription first, so its later changes no longer refresh these
    // fields.
    disconnect(layerConnection_);
    layer_ = layer;
    QString shown;
    // A type not listed below leaves every panel hidden, while the geometry block still shows and
    // follows the layer.
    if (layer != nullptr) {
        // Types are compared as strings against the TELayerType names.
        const QString& type = layer->type();
        if (type == TELayerType::Image) {
            shown = QStringLiteral("imageLayerOptionsView");
        } else if (type == TELayerType::Photo) {
            shown = QStringLiteral("photoLayerOptionsView");
        } else if (type == TELayerType::ProfilePhoto) {
            shown = QStringLiteral("profilePhotoOptionsView");
        } else if (type == TELayerType::Text) {
            shown = QStringLiteral("textLayerOptionsView");
        } else if (type == TELayerType::UserDataElement) {
            shown = QStringLiteral("imageDataLayerOptionsView");
        } else if (type == TELayerType::Rectangle || type == TELayerType::Ellipse) {
            shown = QStringLiteral("shapeLayerOptionsView");
        }
        // Each changed signal from the layer re-reads every field.
        layerConnection_ =
            connect(layer, &TETemplateLayer::changed, this, &TELayerAttributesView::refresh);
    }
    for (QWidget* panel : std::as_const(panels_)) {
        panel->setVisible(!shown.isEmpty() && panel->objectName() == shown);
    }
    // The geometry block shows for any layer, whatever its type.
    geometryBlock_->setVisible(layer != nullptr);
    // Fills the controls at once, before the layer's next change.
    refresh();
}

QWidget* TELayerAttributesView::visiblePanel() const {
    for (QWidget* panel : panels_) {
        // isHidden reflects setVisible(false) on the panel itself, so the answer holds even while
        // the view is not on screen.
        if (!panel->isHidden()) {
            return panel;
        }
    }
    return nullptr;
}

void TELayerAttributesView::refresh() {
    if (!layer_) {
        // With no layer the controls keep whatever they last showed.
        return;
    }
    // Runs every refresher, those of hidden panels too, so each reads its property from the layer
    // whatever its type.
    for (const Refresher& refresher : refreshers_) {
        refresher(*layer_);
    }
}
