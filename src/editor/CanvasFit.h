#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

class TETemplateDocument;
class UserDefaults;

// How the editor's canvas shows a template page: the canvas takes the stored window size
// ("MAIN_WINDOW_WIDTH" × "MAIN_WINDOW_HEIGHT"), scales its coordinate system by one factor s so
// the page fits (only ever shrinking it), and places the page inside.
//
// Canvas units: the canvas' frame is in screen pixels, its bounds in page units (the frame's size
// divided by the scale), and like the canvas the bounds count y upward from the bottom edge. A
// canvas widget maps its events through widgetToDocument() and draws through documentToWidget(),
// both relative to the canvas frame's top-left corner, y downward.
class CanvasFit {
public:
    // Reads the window size from `defaults`, which must outlive the object.
    explicit CanvasFit(UserDefaults& defaults);

    // The hosted document (none at first): makes it the content, then resetBounds() and
    // updateFrame(). The document must outlive its hosting or be replaced first.
    void addSubview(TETemplateDocument* document);
    TETemplateDocument* contentView() const { return contentView_.data(); }

    // Sets the frame (screen pixels), then updateFrame().
    void setFrame(const QRectF& frame);
    const QRectF& frame() const { return frame_; }
    // The frame's size in page units: frame size / scale.
    QSizeF boundsSize() const;
    // The current scale (1 right after resetBounds()).
    double scale() const { return scale_; }
    // Multiplies the current scale by the width (a factor of zero or less is ignored).
    void scaleUnitSquareToSize(const QSizeF& size);

    // Frame (0, 0, W, H) from the stored window size; scale 1.
    void resetBounds();
    // Places the content (nothing without one) at fittedContentOrigin().
    void updateFrame();
    // (s, s): the largest shrink that fits the content into the bounds, 1 when it fits already.
    QSizeF getScaleSize() const;
    // Without content nothing; else resetBounds(), updateFrame(), then scales by getScaleSize().
    void orientationChanged();
    // Without content nothing; else orientationChanged().
    void windowDidReiszed();

    // The width of the screen's visible area, in pixels (0 until told). A window as wide as that
    // less the side panels places a horizontal page lower.
    void setScreenVisibleWidth(double width) { screenVisibleWidth_ = width; }

    // The content's frame in bounds units, y counted from the bottom edge.
    QRectF contentFrame() const;
    // The page's rectangle on the canvas, screen pixels from the frame's top-left, y downward.
    QRectF documentRectInWidget() const;
    QPointF widgetToDocument(const QPointF& widgetPoint) const;
    QPointF documentToWidget(const QPointF& documentPoint) const;

    // The scale that fits content of size `content` into bounds of size `bounds`: per side
    // bounds / content where the content is larger (height: larger or equal), else 1; the
    // smaller of the two, in single precision. A canvas side of zero or less limits nothing.
    static float scaleToFit(const QSizeF& content, const QSizeF& bounds);

    struct PlacementInput {
        QSizeF content;
        QSizeF bounds;
        float scale = 1.0f;
        bool vertical = false;
        // "MAIN_WINDOW_WIDTH".
        double storedWindowWidth = 0.0;
        double screenVisibleWidth = 0.0;
    };
    // The content's origin by the canvas' placement rule, y from the bottom edge: a vertical
    // page at x = half the stored window width and y = half the gap above it; any other at x
    // centring it and y = 1.5 gaps (one gap when the window spans the screen's visible width).
    // Both truncated to whole numbers.
    static QPointF placementOrigin(const PlacementInput& input);
    // placementOrigin() moved just enough that the page, scaled, lies wholly inside the canvas.
    static QPointF fittedContentOrigin(const PlacementInput& input);

private:
    QSizeF contentSize() const;

    UserDefaults& defaults_;
    QPointer<TETemplateDocument> contentView_;
    QRectF frame_;
    double scale_ = 1.0;
    QPointF contentOrigin_;
    double screenVisibleWidth_ = 0.0;
};
