/*
 * Pure geometry for the selection overlay: rounding rectangles to whole units, finding the corner
 * handles, and computing the frame that a drag, an arrow-key nudge or a typed value produces. No
 * function keeps state; each takes a frame plus the input and returns a new rectangle, so callers
 * can recompute from a gesture's start on every event. Clamp bounds are taken in single precision,
 * and drags and size edits keep width and height at least 1.
 */
#include "editor/TransformMath.h"

#include "templates/TemplateFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <qnamespace.h>

namespace TransformMath {

namespace {

// min(hi, max(lo, v)) with both bounds rounded to single precision first, so when lo > hi the
// upper bound wins.
double clampToBounds(double value, double lo, double hi) {
    // Rounding to float can move a large bound: 16777217 becomes 16777216.
    const auto low = static_cast<double>(static_cast<float>(lo));
    const auto high = static_cast<double>(static_cast<float>(hi));
    return std::min(high, std::max(low, value));
}

} // namespace

QRectF integralRect(const QRectF& rect) {
    // Example: (1.5, 2.2, 3, 0.5) gives x 1, y 2, right ceil(4.5) = 5, bottom ceil(2.7) = 3, so
    // the result is (1, 2, 4, 1).
    const double x = std::floor(rect.x());
    const double y = std::floor(rect.y());
    const double right = std::ceil(rect.x() + rect.width());
    const double bottom = std::ceil(rect.y() + rect.height());
    // Keep a degenerate size as it is rather than flipping it round the origin.
    const double width = rect.width() > 0.0 ? right - x : std::ceil(rect.width());
    const double height = rect.height() > 0.0 ? bottom - y : std::ceil(rect.height());
    return {x, y, width, height};
}

std::array<QRectF, 4> resizerFrames(const QSizeF& size) {
    const double w = size.width();
    const double h = size.height();
    // The index order matches the Resizer enum; in the y-up space, index 0 at the origin is the
    // bottom-left. With a side under 40 the squares overlap, so on a 30 × 30 frame x 10–20 lies in
    // two squares.
    return {QRectF(0.0, 0.0, kHandleSize, kHandleSize),
            QRectF(w - kHandleSize, 0.0, kHandleSize, kHandleSize),
            QRectF(w - kHandleSize, h - kHandleSize, kHandleSize, kHandleSize),
            QRectF(0.0, h - kHandleSize, kHandleSize, kHandleSize)};
}

bool pointInRect(const QPointF& point, const QRectF& rect) {
    return point.x() >= rect.left() && point.x() < rect.left() + rect.width() &&
           point.y() >= rect.top() && point.y() < rect.top() + rect.height();
}

int resizerAt(const QPointF& point, const QSizeF& size) {
    const std::array<QRectF, 4> frames = resizerFrames(size);
    // The first match wins, so on overlapping squares the lower index takes the point.
    for (int index = 0; index < static_cast<int>(frames.size()); ++index) {
        if (pointInRect(point, frames[static_cast<std::size_t>(index)])) {
            return index;
        }
    }
    return Move;
}

QPointF integralOffset(const QPointF& pressPoint, const QPointF& point) {
    // Floor rather than truncation, so -0.5 becomes -1, not 0.
    return {std::floor(point.x() - pressPoint.x()), std::floor(point.y() - pressPoint.y())};
}

QRectF dragFrame(const QRectF& startFrame, const QPointF& offset, int resizer,
                 const QSizeF& superviewSize, bool keepAspectRatio) {
    // The start is made integral first, so all bounds below are computed from whole numbers.
    const QRectF start = integralRect(startFrame);
    double x = start.x();
    double y = start.y();
    double w = start.width();
    double h = start.height();
    const double bw = superviewSize.width();
    const double bh = superviewSize.height();
    const double dx = offset.x();
    const double dy = offset.y();

    switch (resizer) {
    case Move:
        // The bounds keep the left edge at 0 or beyond and the right edge at bw or less: with x
        // 10, w 50 and bw 100, dx is held to [-10, 40], so a dx of 60 moves x to 50.
        x += clampToBounds(dx, -x, bw - x - w);
        y += clampToBounds(dy, -y, bh - y - h);
        break;
    case BottomLeft:
    case TopLeft: {
        // The left edge may go to 0 but must leave a width of 40: with x 10 and w 100, a dx of 80
        // is cut to 60, giving x 70 and w 40 while the right edge stays at 110.
        const double ddx = clampToBounds(dx, -x, w - kMinimumResizeSize);
        x += ddx;
        w -= ddx;
        break;
    }
    case BottomRight:
    case TopRight:
        // The right edge moves between leaving a width of 40 and reaching bw.
        w += clampToBounds(dx, kMinimumResizeSize - w, bw - x - w);
        break;
    default:
        // An index that is not a handle or Move returns the integral start, with no minimum
        // applied.
        return start;
    }
    // Bottom handles move the larger-y edge through h; top handles move y and shrink h by the same
    // amount, keeping the bottom edge fixed and the top at 0 or beyond.
    if (resizer == BottomLeft || resizer == BottomRight) {
        h += clampToBounds(dy, kMinimumResizeSize - h, bh - y - h);
    } else if (resizer == TopLeft || resizer == TopRight) {
        const double ddy = clampToBounds(dy, -y, h - kMinimumResizeSize);
        y += ddy;
        h -= ddy;
    }
    // A layer beyond the far edge lets the upper bound win with a negative size.
    w = std::max(w, 1.0);
    h = std::max(h, 1.0);

    if (keepAspectRatio && resizer != Move && startFrame.width() > 0.0 &&
        startFrame.height() > 0.0) {
        // Each product is taken to single precision as a whole; rounding its factors first
        // would turn 50 × 1.2 into 60.000004 and the integral frame one unit taller.
        const auto newW = static_cast<float>(std::fabs(w * (h / startFrame.height())));
        const auto newH = static_cast<float>(std::fabs(h * (w / startFrame.width())));
        if (resizer == TopRight || resizer == TopLeft) {
            // The bottom edge stays where the clamp put it.
            y -= static_cast<double>(newH) - h;
        }
        w = static_cast<double>(newW);
        h = static_cast<double>(newH);
    }
    const QRectF frame = integralRect(QRectF(x, y, w, h));
    // The 1-unit floor is applied again because the aspect step can change sizes after the first
    // floor.
    return {frame.x(), frame.y(), std::max(frame.width(), 1.0), std::max(frame.height(), 1.0)};
}

QRectF nudgeFrame(const QRectF& frame, int key) {
    // Rounds before moving: x 10.6 nudged left becomes 9.
    QRectF moved = integralRect(frame);
    switch (key) {
    case Qt::Key_Left:
        moved.translate(-1.0, 0.0);
        break;
    case Qt::Key_Right:
        moved.translate(1.0, 0.0);
        break;
    case Qt::Key_Down:
        moved.translate(0.0, 1.0);
        break;
    case Qt::Key_Up:
        moved.translate(0.0, -1.0);
        break;
    default:
        break;
    }
    return moved;
}

QRectF editFrame(const QRectF& frame, const QString& attribute, const QString& value,
                 bool keepAspectRatio) {
    // The 64-bit parse result is clamped to the int range, so an overlong number becomes INT_MAX
    // or INT_MIN.
    const auto v = static_cast<double>(std::clamp<qint64>(TemplateFile::integerValue(value),
                                                          std::numeric_limits<int>::min(),
                                                          std::numeric_limits<int>::max()));
    double x = frame.x();
    double y = frame.y();
    double w = frame.width();
    double h = frame.height();
    if (attribute == QLatin1String("width")) {
        const double width = std::max(v, 1.0);
        if (keepAspectRatio && w > 0.0) {
            // Example: for 200 × 100, a width of 50 gives h 25; a width of 0 becomes 1, and h 0.5
            // is raised to 1.
            h = std::max(1.0, static_cast<double>(static_cast<float>(h * (width / w))));
        }
        w = width;
    } else if (attribute == QLatin1String("height")) {
        const double height = std::max(v, 1.0);
        if (keepAspectRatio && h > 0.0) {
            w = std::max(1.0, static_cast<double>(static_cast<float>(w * (height / h))));
        }
        h = height;
    } else if (attribute == QLatin1String("top")) {
        // Positions are neither clamped nor rounded here, so they may be negative.
        y = v;
    } else if (attribute == QLatin1String("left")) {
        x = v;
    } else {
        // An unknown attribute returns the frame as given, not made integral.
        return frame;
    }
    return {x, y, w, h};
}

} // namespace TransformMath
