#pragma once

#include "templates/TETemplateLayer.h"

#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <array>

class TETemplateDocument;

// The selection overlay of the template editor: a frame over the selected layer with four corner
// handles. It turns a press, drags and a release into a move or a corner resize of its layer,
// nudges the layer with the arrow keys and applies numeric edits, writing every change back to
// the layer's top, left, width and height (in that order).
//
// The frame is in document coordinates (origin top-left, y downward) and turns with the layer
// about its centre. The overlay's own space, where the handle squares live, has its origin at the
// bottom-left with y upward. It follows its layer's position and size when something else changes
// them (undo, say); its rotation follows when updateFrameRotation() runs.
//
// Undo is left to the callers: a gesture records its start frame and registers one restore at
// the release (registerFrameRestore); nudges and numeric edits register theirs here.
class TETemplateLayerTransformView : public QObject {
    Q_OBJECT

public:
    // What the pointer shows over a point of the overlay.
    enum class Cursor {
        Arrow,
        // The handles at the top-right and bottom-left corners.
        TopRightAndBottomLeft,
        // The handles at the top-left and bottom-right corners.
        TopLeftAndBottomRight,
    };

    static const QString kMouseUpNotification;
    // The user info key of kMouseUpNotification, "EVENT": it holds the press point (a QPointF in
    // document coordinates) rather than an event.
    static const QString kPointKey;

    // The overlay of `document`, which is its superview while a layer is attached.
    explicit TETemplateLayerTransformView(TETemplateDocument& document);
    ~TETemplateLayerTransformView() override;
    TETemplateLayerTransformView(const TETemplateLayerTransformView&) = delete;
    TETemplateLayerTransformView& operator=(const TETemplateLayerTransformView&) = delete;

    TETemplateLayer* templateLayer() const { return templateLayer_.data(); }
    // Attaches the layer (none detaches), clears wasLayerDragged and takes the layer's frame (a
    // zero rectangle for none).
    void setTemplateLayer(TETemplateLayer* layer);

    const QRectF& frame() const { return frame_; }
    // Sets the frame, then re-applies the rotation.
    void setFrame(const QRectF& frame);
    // Degrees clockwise about the frame's centre.
    double frameCenterRotation() const { return frameCenterRotation_; }
    // Takes the layer's rotation (0 without a layer) and asks for a redraw.
    void updateFrameRotation();
    // Maps the overlay's unrotated top-down space (origin at the frame's top-left) to the
    // document.
    QTransform overlayToDocumentTransform() const;

    // The handle squares in the overlay's own space (origin bottom-left, y upward), index order:
    // bottom-left, bottom-right, top-right, top-left.
    std::array<QRectF, 4> resizerFrames() const;
    // The same squares in the overlay's top-down space, for drawing through
    // overlayToDocumentTransform().
    std::array<QRectF, 4> resizerFramesTopDown() const;

    // Whether a document point falls on the overlay: its turned frame, left and top edges in.
    bool containsPoint(const QPointF& documentPoint) const;
    // The handle under a document point, or -1.
    int resizerAt(const QPointF& documentPoint) const;
    Cursor cursorAt(const QPointF& documentPoint) const;

    // The gesture, with points in document coordinates. Without a layer a drag or release does
    // nothing.
    void mouseDown(const QPointF& documentPoint);
    void mouseDragged(const QPointF& documentPoint);
    // A double click on a "Text" layer starts typing. Else, after a press on the body with no
    // drag since the layer was attached, posts kMouseUpNotification with the press point.
    void mouseUp(int clickCount);

    // An arrow key nudges the layer by one unit (Qt::Key_Left, Key_Right, Key_Up, Key_Down), as
    // one undo step. Other keys change nothing.
    void keyDown(int key);
    // Moves to `frame` nudged by the key and writes the result back.
    void moveLayerOnKeyPress(int key, const QRectF& frame);

    // A numeric edit of "width", "height", "top" or "left", as one undo step. Ignored without a
    // layer.
    void valueChangedForAttribute(const QString& attribute, const QString& value);

    bool wasLayerDragged() const { return wasLayerDragged_; }
    const QPointF& initialMousePosition() const { return initialMousePosition_; }
    int usingResizer() const { return usingResizer_; }
    const QRectF& startFrame() const { return startFrame_; }

Q_SIGNALS:
    // The overlay's look changed: attached or detached, moved, resized or turned.
    void needsDisplay();

private:
    // Writes the frame (truncated) to the layer without following the layer's echo.
    void writeBack(const QRectF& frame);
    void layerChanged(const QString& property);
    QPointF toOverlaySpace(const QPointF& documentPoint) const;

    TETemplateDocument& document_;
    bool wasLayerDragged_ = false;
    QPointF initialMousePosition_;
    int usingResizer_ = -1;
    QRectF startFrame_;
    QPointer<TETemplateLayer> templateLayer_;
    QRectF frame_;
    double frameCenterRotation_ = 0.0;
    bool writingBack_ = false;
    QMetaObject::Connection layerConnection_;
};
