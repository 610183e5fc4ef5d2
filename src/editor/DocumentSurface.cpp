/*
 * Turns canvas mouse, key, wheel and rotation-gesture input into changes on a template document's
 * layers and its selection, with a transform overlay that follows the selected layer. Each
 * press-drag-release runs inside one undo group opened by mousePressAt() and closed by
 * finishGesture(), which also registers restoring the layer's frame when it moved. Selection
 * changes register their own undo steps, guarded by QPointer so a destroyed surface or layer turns
 * them into no-ops. Typing into a text layer, Ctrl+Z / Ctrl+Y and arrow nudges are handled in
 * keyDown(), and wheel and gesture rotation pass through accumulators before a whole-degree
 * rotation is applied.
 */
#include "editor/DocumentSurface.h"

#include "editor/LayerHitTest.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLayer.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QString kRotationNotification = QStringLiteral("LayerRotationDidChangeNotification");

bool isDeleteKey(int key) {
    return key == Qt::Key_Backspace || key == Qt::Key_Delete;
}

bool isArrowKey(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// The text without control characters (tab, escape, carriage return and the like).
QString printable(const QString& text) {
    QString kept;
    for (const QChar c : text) {
        // Line feeds are control characters too, so they are dropped here; Return adds its line
        // break separately in keyDown().
        if (c.category() != QChar::Other_Control) {
            kept.append(c);
        }
    }
    return kept;
}

// The text without its last user-perceived character (an emoji or a letter with its accents
// goes as a whole).
QString withoutLastCharacter(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype previous = finder.toPreviousBoundary();
    // With "e" plus a combining accent the previous boundary is 0, so both code units go. An empty
    // text gives -1, which is clamped to 0 and yields "".
    return text.left(std::max<qsizetype>(previous, 0));
}

} // namespace

const QString DocumentSurface::kSelectionNotification =
    QStringLiteral("LayerSelectionDidChangeNotification");

DocumentSurface::DocumentSurface(TETemplateDocument& document)
    : document_(document), overlay_(document) {
    connect(&document_, &TETemplateDocument::changed, this,
            [this](const QString& property, const QVariant&) {
                if (property == QLatin1String("selectedLayer")) {
                    selectionChanged();
                }
            });
    connect(&document_, &TETemplateDocument::needsDisplay, this, &DocumentSurface::needsDisplay);
    connect(&overlay_, &TETemplateLayerTransformView::needsDisplay, this,
            &DocumentSurface::needsDisplay);
    document_.setAttributeEditHandler([this](const QString& attribute, const QString& value) {
        overlay_.valueChangedForAttribute(attribute, value);
    });

    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Observed with no object, so a rotation posted by any sender refreshes the overlay's frame.
    center.addObserver(kRotationNotification, nullptr, this,
                       NotificationCenter::Delivery::MainThread,
                       [this](const Notification&) { overlay_.updateFrameRotation(); });
    center.addObserver(
        TETemplateLayerTransformView::kMouseUpNotification, &overlay_, this,
        NotificationCenter::Delivery::MainThread, [this](const Notification& notification) {
            // The overlay's mouse-up is treated as a press on a layer: it re-picks the layer under
            // the point and registers a selection undo step.
            didReceiveMouseDownOnLayer(
                notification.userInfo.value(TETemplateLayerTransformView::kPointKey).toPointF());
        });

    overlay_.setTemplateLayer(document_.selectedLayer());
}

DocumentSurface::~DocumentSurface() {
    // Observers go first so no notification reaches the surface while it is torn down. An
    // unfinished gesture's undo group is closed, and undo actions and the attribute handler that
    // capture this are removed.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (UndoManager* undo = std::exchange(gestureUndoManager_, nullptr)) {
        undo->endUndoGrouping();
    }
    if (UndoManager* undo = document_.undoManager()) {
        undo->removeAllActionsWithTarget(this);
    }
    document_.setAttributeEditHandler({});
    disconnect(&document_, nullptr, this, nullptr);
}

void DocumentSurface::selectionChanged() {
    // The rotation accumulators restart with each selection, so input gathered for one layer does
    // not carry over to the next.
    wheelRotation_.reset();
    gestureRotation_.reset();
    overlay_.setTemplateLayer(document_.selectedLayer());
}

void DocumentSurface::postSelectionChange(QObject* object) {
    NotificationCenter::defaultCenter().post(kSelectionNotification, object);
}

void DocumentSurface::mousePressAt(const QPointF& documentPoint) {
    // Closes any gesture whose release never arrived, so undo groups do not nest.
    finishGesture();
    gestureUndoManager_ = document_.undoManager();
    if (gestureUndoManager_ != nullptr) {
        gestureUndoManager_->beginUndoGrouping();
    }
    const QList<TETemplateLayer*>& layers = document_.layers();
    // The selected layer's overlay takes the press before any layer hit, and a press that hits
    // nothing falls through to the background, which clears the selection.
    if (overlay_.templateLayer() != nullptr && overlay_.containsPoint(documentPoint)) {
        pressTarget_ = PressTarget::Overlay;
        overlay_.mouseDown(documentPoint);
    } else if (std::any_of(layers.begin(), layers.end(), [&documentPoint](TETemplateLayer* layer) {
                   return LayerHitTest::isHit(*layer, documentPoint);
               })) {
        pressTarget_ = PressTarget::Layer;
        didReceiveMouseDownOnLayer(documentPoint);
    } else {
        pressTarget_ = PressTarget::Background;
        mouseDown(documentPoint);
    }
    // Read after the press is handled because the press may change the selection; the start frame
    // is later compared in finishGesture().
    gestureLayer_ = overlay_.templateLayer();
    if (gestureLayer_) {
        gestureStartFrame_ = layerFrame(*gestureLayer_);
    }
}

void DocumentSurface::mouseDragAt(const QPointF& documentPoint) {
    // Background presses drag nothing.
    if (pressTarget_ == PressTarget::Overlay || pressTarget_ == PressTarget::Layer) {
        overlay_.mouseDragged(documentPoint);
    }
}

void DocumentSurface::mouseReleaseAt(const QPointF&, int clickCount) {
    if (pressTarget_ == PressTarget::Overlay) {
        overlay_.mouseUp(clickCount);
    } else if (pressTarget_ == PressTarget::Layer && clickCount == 2) {
        TETemplateLayer* layer = overlay_.templateLayer();
        if (layer != nullptr && layer->type() == TELayerType::Text) {
            layer->setIsEditingText(true);
            layer->setupCursorTimer();
        }
    }
    finishGesture();
}

void DocumentSurface::finishGesture() {
    // The None guard makes repeated calls harmless, since press, release, undo keys and the
    // destructor can all reach here.
    if (pressTarget_ == PressTarget::None) {
        return;
    }
    pressTarget_ = PressTarget::None;
    if (gestureLayer_ && layerFrame(*gestureLayer_) != gestureStartFrame_) {
        // The frame restore is registered before the group closes, so moving or resizing undoes as
        // one step.
        registerFrameRestore(*gestureLayer_, gestureStartFrame_);
    }
    gestureLayer_ = nullptr;
    if (UndoManager* undo = std::exchange(gestureUndoManager_, nullptr)) {
        undo->endUndoGrouping();
    }
}

TETemplateLayerTransformView::Cursor DocumentSurface::cursorAt(const QPointF& documentPoint) const {
    if (overlay_.templateLayer() == nullptr || !overlay_.containsPoint(documentPoint)) {
        return TETemplateLayerTransformView::Cursor::Arrow;
    }
    return overlay_.cursorAt(documentPoint);
}

void DocumentSurface::didReceiveMouseDownOnLayer(const QPointF& documentPoint) {
    if (UndoManager* undo = document_.undoManager()) {
        QPointer<DocumentSurface> self(this);
        QPointer<TETemplateLayer> previous = document_.selectedLayer();
        // The previous selection is registered before anything changes. A layer deleted since then
        // restores as no selection.
        undo->registerUndo(this, [self, previous] {
            if (self) {
                self->undoLayerSelection(previous.data());
            }
        });
    }
    const LayerHitTest::Result hit = LayerHitTest::pick(document_.layers(), documentPoint);
    if (!hit.hitAny) {
        // A miss clears the selection without posting a selection notification.
        setSelectedLayer(nullptr);
        return;
    }
    setSelectedLayer(hit.layer);
    overlay_.mouseDown(documentPoint);
    postSelectionChange(document_.selectedLayer());
}

void DocumentSurface::undoLayerSelection(TETemplateLayer* layer) {
    if (UndoManager* undo = document_.undoManager()) {
        QPointer<DocumentSurface> self(this);
        QPointer<TETemplateLayer> replaced = document_.selectedLayer();
        // The selection being replaced is registered in turn, so an undone selection can be
        // reversed again.
        undo->registerUndo(this, [self, replaced] {
            if (self) {
                self->undoLayerSelection(replaced.data());
            }
        });
    }
    setSelectedLayer(layer);
    postSelectionChange(document_.selectedLayer());
}

void DocumentSurface::setSelectedLayer(TETemplateLayer* layer) {
    document_.setSelectedLayer(layer);
}

void DocumentSurface::mouseDown(const QPointF&) {
    setSelectedLayer(nullptr);
    // The document, not a layer, is posted as the selected object.
    postSelectionChange(&document_);
}

bool DocumentSurface::isTyping() const {
    const TETemplateLayer* layer = document_.selectedLayer();
    return layer != nullptr && layer->type() == TELayerType::Text && layer->isEditingText();
}

void DocumentSurface::typeText(TETemplateLayer& layer, const QString& text) {
    if (!text.isEmpty()) {
        layer.setText(layer.text() + text);
    }
}

bool DocumentSurface::keyDown(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (modifiers.testFlag(Qt::ControlModifier)) {
        UndoManager* undo = document_.undoManager();
        // Shift combinations and keys other than Z and Y return false, so the caller can handle
        // them.
        if (modifiers.testFlag(Qt::ShiftModifier) || undo == nullptr ||
            (key != Qt::Key_Z && key != Qt::Key_Y)) {
            return false;
        }
        // A held button's gesture ends here, so its step is complete before it is undone.
        finishGesture();
        if (key == Qt::Key_Z) {
            undo->undo();
        } else {
            undo->redo();
        }
        return true;
    }
    TETemplateLayer* layer = document_.selectedLayer();
    // While a text layer is being edited every key is consumed. Escape only discards the caret
    // timer.
    if (isTyping()) {
        if (isDeleteKey(key)) {
            layer->setText(withoutLastCharacter(layer->text()));
        } else if (key == Qt::Key_Escape) {
            layer->discardCursorTimer();
        } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            typeText(*layer, QStringLiteral("\n"));
        } else {
            typeText(*layer, printable(text));
        }
        return true;
    }
    if (isDeleteKey(key)) {
        // Returning false without a layer or delegate leaves the key to the caller.
        if (layer == nullptr || delegate_ == nullptr) {
            return false;
        }
        delegate_->deleteLayerOnKeyPress();
        return true;
    }
    if (isArrowKey(key) && overlay_.templateLayer() != nullptr) {
        overlay_.keyDown(key);
        return true;
    }
    return false;
}

bool DocumentSurface::insertText(const QString& text) {
    if (!isTyping()) {
        return false;
    }
    typeText(*document_.selectedLayer(), printable(text));
    return true;
}

void DocumentSurface::scrollWheel(int angleDeltaY) {
    // A wheel step of 120 adds 1 and a finer step of 40 adds one third. What becomes whole is
    // applied by passWholeRotation().
    passWholeRotation(wheelRotation_.add(static_cast<double>(angleDeltaY) / 120.0));
}

void DocumentSurface::rotateWithEvent(double rotation) {
    passWholeRotation(gestureRotation_.add(rotation));
}

void DocumentSurface::passWholeRotation(double amount) {
    if (amount != 0.0) {
        rotateLayerByRotation(static_cast<float>(amount));
    }
}

void DocumentSurface::rotateLayerByRotation(float r) {
    TETemplateLayer* layer = document_.selectedLayer();
    if (layer == nullptr || !std::isfinite(r)) {
        return;
    }
    // The floored amount is subtracted: rotation 10 with r 1 becomes 9, with r -0.5 (floor -1)
    // becomes 11.
    const double rotation =
        static_cast<double>(layer->rotation()) - std::floor(static_cast<double>(r));
    // A result outside -360 to 360 resets to 0, so 360 with r -1 gives 361 and then 0.
    layer->setRotation(rotation >= -360.0 && rotation <= 360.0 ? static_cast<qint64>(rotation) : 0);
}

void DocumentSurface::valueChangedForAttribute(const QString& attribute, const QString& value) {
    document_.valueChangedForAttribute(attribute, value);
}

void DocumentSurface::resetUndoManager() {
    document_.resetUndoManager();
}
