/*
 * Fits a template page into the editor canvas and maps points between the page and the canvas
 * widget. The frame comes from the stored window size, scaleToFit() gives the factor s,
 * placementOrigin() places the page, fittedContentOrigin() clamps it, and updateFrame() stores
 * that origin for the mappings to read. Only orientationChanged() applies s to scale_, so after
 * addSubview() the scale stays 1 until it runs.
 */
#include "editor/CanvasFit.h"

#include "platform/UserDefaults.h"
#include "templates/TETemplateDocument.h"
#include "utils/SettingsKeys.h"

#include <algorithm>
#include <cmath>

namespace {

// The room the editor's side panels take from the window's width.
constexpr double kSidePanelsWidth = 422.0;

// Per side bound / content in single precision: content 800 in bounds 400 gives 0.5, content 300
// in 400 gives 1. A side of zero or less gives 1, so there is no division by zero.
float sideScale(double content, double bound, bool fitWhenEqual) {
    if (bound <= 0.0 || content <= 0.0) {
        return 1.0f;
    }
    const bool larger = fitWhenEqual ? content >= bound : content > bound;
    return larger ? static_cast<float>(bound) / static_cast<float>(content) : 1.0f;
}

} // namespace

CanvasFit::CanvasFit(UserDefaults& defaults) : defaults_(defaults) {}

void CanvasFit::addSubview(TETemplateDocument* document) {
    contentView_ = document;
    resetBounds();
    updateFrame();
}

void CanvasFit::setFrame(const QRectF& frame) {
    frame_ = frame;
    updateFrame();
}

QSizeF CanvasFit::boundsSize() const {
    return frame_.size() / scale_;
}

void CanvasFit::scaleUnitSquareToSize(const QSizeF& size) {
    // A scale of zero or less would lose the page; it is not applied.
    if (size.width() > 0.0) {
        scale_ *= size.width();
    }
}

void CanvasFit::resetBounds() {
    // The stored size passes through float, so the frame keeps it only to single precision.
    const auto width = static_cast<float>(defaults_.doubleForKey(SettingsKeys::MAIN_WINDOW_WIDTH));
    const auto height =
        static_cast<float>(defaults_.doubleForKey(SettingsKeys::MAIN_WINDOW_HEIGHT));
    frame_ = QRectF(0.0, 0.0, static_cast<double>(width), static_cast<double>(height));
    scale_ = 1.0;
}

QSizeF CanvasFit::contentSize() const {
    return contentView_ ? contentView_->frame().size() : QSizeF(0.0, 0.0);
}

float CanvasFit::scaleToFit(const QSizeF& content, const QSizeF& bounds) {
    return std::min(sideScale(content.width(), bounds.width(), false),
                    sideScale(content.height(), bounds.height(), true));
}

QSizeF CanvasFit::getScaleSize() const {
    const auto s = static_cast<double>(scaleToFit(contentSize(), boundsSize()));
    return {s, s};
}

QPointF CanvasFit::placementOrigin(const PlacementInput& input) {
    const double s = static_cast<double>(input.scale);
    const double gap = input.bounds.height() - input.content.height() * s;
    double x = 0.0;
    double y = 0.0;
    if (input.vertical) {
        x = std::trunc(static_cast<double>(static_cast<float>(input.storedWindowWidth)) * 0.5);
        y = gap * 0.5;
    } else {
        x = std::trunc((input.bounds.width() - s * input.content.width()) * 0.5);
        // Zero when the stored width equals the visible width less the side panels, both in whole
        // pixels. For example, visible 1422 and stored 1000 give 0, so y is one gap instead of
        // 1.5.
        const double spansScreen = std::trunc(input.screenVisibleWidth - kSidePanelsWidth) -
                                   static_cast<double>(static_cast<float>(input.storedWindowWidth));
        y = spansScreen == 0.0 ? gap : gap * 1.5;
    }
    // Truncation can leave -0; the page's origin is a plain whole number.
    return {std::trunc(x) + 0.0, std::trunc(y) + 0.0};
}

QPointF CanvasFit::fittedContentOrigin(const PlacementInput& input) {
    const QPointF origin = placementOrigin(input);
    const double s = static_cast<double>(input.scale);
    if (s <= 0.0) {
        return origin;
    }
    // The room left beside the page once the bounds are scaled by s, in whole units.
    const double roomX = std::floor(input.bounds.width() / s - input.content.width());
    const double roomY = std::floor(input.bounds.height() / s - input.content.height());
    // The min comes before the max, so a page larger than its room gets origin 0. For example,
    // with bounds 1000 × 800, content 600 × 400 and s 1, placementOrigin() gives y 600 (1.5 × gap
    // 400), the room is 400, and y becomes 400.
    return {std::max(0.0, std::min(origin.x(), roomX)), std::max(0.0, std::min(origin.y(), roomY))};
}

void CanvasFit::updateFrame() {
    if (!contentView_) {
        return;
    }
    PlacementInput input;
    input.content = contentSize();
    input.bounds = boundsSize();
    input.scale = static_cast<float>(getScaleSize().width());
    input.vertical = contentView_->orientation() == QLatin1String("Vertical");
    input.storedWindowWidth = defaults_.doubleForKey(SettingsKeys::MAIN_WINDOW_WIDTH);
    input.screenVisibleWidth = screenVisibleWidth_;
    contentOrigin_ = fittedContentOrigin(input);
}

void CanvasFit::orientationChanged() {
    if (!contentView_) {
        return;
    }
    // Resetting to scale 1 first makes scale_ become s rather than s times the old scale when this
    // runs again. updateFrame() runs at scale 1 with s in its input, so the origin already fits
    // the scaled canvas.
    resetBounds();
    updateFrame();
    scaleUnitSquareToSize(getScaleSize());
}

void CanvasFit::windowDidReiszed() {
    if (!contentView_) {
        return;
    }
    orientationChanged();
}

QRectF CanvasFit::contentFrame() const {
    const QSizeF size = contentSize();
    return {contentOrigin_.x(), contentOrigin_.y(), std::ceil(size.width()),
            std::ceil(size.height())};
}

QRectF CanvasFit::documentRectInWidget() const {
    const QRectF content = contentFrame();
    const QPointF topLeft = documentToWidget(QPointF(0.0, 0.0));
    return {topLeft, content.size() * scale_};
}

QPointF CanvasFit::documentToWidget(const QPointF& documentPoint) const {
    const QRectF content = contentFrame();
    const double boundsX = content.x() + documentPoint.x();
    // Page y counts down from the page's top and bounds count up, so the flip goes through the
    // page height and then the frame height. For example, with origin (200, 400), height 400,
    // scale 0.5 and frame height 800, page (0, 0) gives bounds (200, 800) and widget (100, 400).
    const double boundsY = content.y() + content.height() - documentPoint.y();
    return {boundsX * scale_, frame_.height() - boundsY * scale_};
}

QPointF CanvasFit::widgetToDocument(const QPointF& widgetPoint) const {
    const QRectF content = contentFrame();
    const double boundsX = widgetPoint.x() / scale_;
    const double boundsY = (frame_.height() - widgetPoint.y()) / scale_;
    return {boundsX - content.x(), content.y() + content.height() - boundsY};
}
