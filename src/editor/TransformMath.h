#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <array>

// The selection overlay's arithmetic as plain functions, in document units (origin top-left,
// y downward) unless a name says otherwise.
namespace TransformMath {

// The grabbed corner of a resize, by the index of its handle square; Move when no handle was hit.
enum Resizer : int { Move = -1, BottomLeft = 0, BottomRight = 1, TopRight = 2, TopLeft = 3 };

// Side of a handle square and the smallest width and height a resize leaves.
inline constexpr double kHandleSize = 20.0;
inline constexpr double kMinimumResizeSize = 40.0;

// The smallest rectangle with whole-number edges that holds `rect`: origin floored, far edges
// ceiled. A rectangle of zero or negative size keeps its size (it is not collapsed to nothing).
QRectF integralRect(const QRectF& rect);

// The four handle squares, in index order, in the overlay's own space (origin bottom-left,
// y upward) of an overlay of the given size.
std::array<QRectF, 4> resizerFrames(const QSizeF& size);

// Whether `point` lies in `rect` with the left and low edges inside and the far edges outside.
bool pointInRect(const QPointF& point, const QRectF& rect);

// The index of the first handle square holding `point` (overlay space, y upward), else Move.
int resizerAt(const QPointF& point, const QSizeF& size);

// The drag offset from the press point to `point`, each component floored to a whole number.
QPointF integralOffset(const QPointF& pressPoint, const QPointF& point);

// The frame a drag gives: the integral start frame moved or resized by the whole-number `offset`
// as the grabbed corner allows (the clamp bounds in single precision; moved edges kept inside the
// superview of the given size, resizes no smaller than 40 × 40), the start aspect ratio kept when
// asked (a start side of zero or less leaves nothing to keep), made integral. Width and height are
// never below 1, even for a layer already beyond the superview's far edges.
QRectF dragFrame(const QRectF& startFrame, const QPointF& offset, int resizer,
                 const QSizeF& superviewSize, bool keepAspectRatio);

// The arrow keys' nudge: the frame made integral, moved one unit by Qt::Key_Left, Key_Right,
// Key_Up or Key_Down (y grows downward); other keys leave it integral but in place. Not clamped.
QRectF nudgeFrame(const QRectF& frame, int key);

// A numeric edit of "width", "height", "top" or "left" with the value's leading integer; a size
// edit scales the other side with it (single precision) when the aspect ratio is kept. Sizes stay
// at least 1. Any other attribute leaves the frame as it is.
QRectF editFrame(const QRectF& frame, const QString& attribute, const QString& value,
                 bool keepAspectRatio);

} // namespace TransformMath
