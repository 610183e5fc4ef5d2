#pragma once

#include "editor/FrameUndo.h"
#include "editor/RotationAccumulator.h"
#include "editor/TETemplateLayerTransformView.h"
#include "templates/TETemplateLayer.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <qnamespace.h>

class TETemplateDocument;
class UndoManager;

// Receives the document's request to delete the selected layer (Delete or Backspace outside
// typing).
class TETemplateDocumentDelegate {
public:
    virtual ~TETemplateDocumentDelegate() = default;
    virtual void deleteLayerOnKeyPress() = 0;
};

// The template document as an editing surface: which layer a click selects, where a press goes,
// the keyboard, rotation by wheel and gesture, and undo per gesture. It owns the selection
// overlay and keeps it over the document's selected layer, whoever changes the selection.
//
// Everything comes in as values in document coordinates (origin top-left, y downward, template
// units): a canvas maps its events and calls mousePressAt(), mouseDragAt(), mouseReleaseAt(),
// keyDown(), insertText(), scrollWheel() and rotateWithEvent(), then repaints on needsDisplay().
//
// Notifications, on the default centre: posts "LayerSelectionDidChangeNotification" (object: the
// layer selected, none, or the document for a click on the background); observes
// "LayerRotationDidChangeNotification" from any layer (the overlay follows the rotation) and the
// overlay's "MouseUpOnVisibleLayerEventReceived" (a plain click on the selected layer picks again
// among the layers under the press point). Both are delivered on the main thread, queued.
//
// Undo goes to the document's undo manager; without one nothing is recorded. A press, its drags
// and its release form one undo step that restores the selection and the frame from before the
// press; redo re-applies both.
class DocumentSurface : public QObject {
    Q_OBJECT

public:
    static const QString kSelectionNotification;

    // The surface of `document`, which must outlive it. Installs the overlay as the document's
    // attribute edit handler.
    explicit DocumentSurface(TETemplateDocument& document);
    ~DocumentSurface() override;
    DocumentSurface(const DocumentSurface&) = delete;
    DocumentSurface& operator=(const DocumentSurface&) = delete;

    TETemplateDocument& document() const { return document_; }
    TETemplateLayerTransformView& layerTransformView() { return overlay_; }
    const TETemplateLayerTransformView& layerTransformView() const { return overlay_; }

    // None by default; not owned.
    TETemplateDocumentDelegate* delegate() const { return delegate_; }
    void setDelegate(TETemplateDocumentDelegate* delegate) { delegate_ = delegate; }

    // A press, routed as a view hierarchy would: on the selected layer's overlay (its turned
    // frame) to the overlay; else on a visible layer to didReceiveMouseDownOnLayer(); else to the
    // background's mouseDown(). Opens the gesture's undo group.
    void mousePressAt(const QPointF& documentPoint);
    // Drags move or resize the selected layer when the press went to a layer or the overlay.
    void mouseDragAt(const QPointF& documentPoint);
    // Ends the gesture: on the overlay its mouseUp(); on a layer a double click on a "Text"
    // layer starts typing. Registers the frame's restore when the gesture changed it and closes
    // the undo group.
    void mouseReleaseAt(const QPointF& documentPoint, int clickCount);
    // The pointer to show over a document point.
    TETemplateLayerTransformView::Cursor cursorAt(const QPointF& documentPoint) const;

    // Selection by click: records undoLayerSelection() with the current selection, picks the
    // layer under the point (LayerHitTest::pick). When no layer's frame holds the point, selects
    // none and stops. Else selects the pick (or none), hands the press to the overlay's
    // mouseDown() and posts kSelectionNotification with the selected layer.
    void didReceiveMouseDownOnLayer(const QPointF& documentPoint);
    // The undo action of a click selection: selects the layer and posts kSelectionNotification
    // with it. Registers the selection it replaces, so redo selects that again.
    void undoLayerSelection(TETemplateLayer* layer);
    // Ends typing on the previous selection, stores the layer (none when it is not one of the
    // document's) and puts the overlay over it.
    void setSelectedLayer(TETemplateLayer* layer);
    // A press on the page where no layer is: selects none and posts kSelectionNotification with
    // the document. Records nothing for undo.
    void mouseDown(const QPointF& documentPoint);

    // A key press: `key` a Qt::Key, `text` what the key types with its modifiers. Ctrl+Z undoes,
    // Ctrl+Y redoes (with Shift, nothing). While the selected "Text" layer is in typing mode:
    // Backspace and Delete remove the last character, Escape ends typing, Return appends a line
    // break, other keys append the printable text they type, each change one undo step. Outside
    // typing: Backspace and Delete ask the delegate to delete the selected layer (nothing without
    // a selection), the arrows nudge it. Returns whether the key was used.
    bool keyDown(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    // Text from the input method (dead keys, compose), typed while in typing mode. Returns
    // whether it was used.
    bool insertText(const QString& text);

    // A mouse wheel's angleDelta().y(): 120 (one notch) is an amount of 1.0.
    void scrollWheel(int angleDeltaY);
    // The rotation gesture's step, in degrees.
    void rotateWithEvent(double rotation);
    // The selected layer's rotation minus the floor of r; outside -360..360 it becomes 0.
    void rotateLayerByRotation(float r);

    // A numeric edit from the panels, applied by the overlay to the selected layer.
    void valueChangedForAttribute(const QString& attribute, const QString& value);
    // Drops every undo and redo action.
    void resetUndoManager();

Q_SIGNALS:
    // The page or the overlay needs repainting.
    void needsDisplay();

private:
    enum class PressTarget { None, Overlay, Layer, Background };

    void selectionChanged();
    void postSelectionChange(QObject* object);
    void typeText(TETemplateLayer& layer, const QString& text);
    void passWholeRotation(double amount);
    void finishGesture();
    bool isTyping() const;

    TETemplateDocument& document_;
    TETemplateLayerTransformView overlay_;
    TETemplateDocumentDelegate* delegate_ = nullptr;

    PressTarget pressTarget_ = PressTarget::None;
    QPointer<TETemplateLayer> gestureLayer_;
    LayerFrame gestureStartFrame_;
    UndoManager* gestureUndoManager_ = nullptr;

    RotationAccumulator wheelRotation_;
    RotationAccumulator gestureRotation_;
};
