/*
 * Draws the preview by mapping page points to widget pixels with one uniform scale. pageSize swaps
 * width and height for landscape, scale fits that page inside the widget less a 16-pixel margin on
 * each side, and pageRectInWidget centres it. The image's rectangle comes from
 * PrintLayout::placePrint with the stored settings and calibration, then is scaled and moved by
 * the page's origin. setPrint and setImage only store and repaint; the geometry is recomputed from
 * the current widget size each time.
 */
#include "app/PrintPreviewView.h"

#include "imaging/ImageAdditions.h"

#include <QPainter>
#include <QPen>
#include <algorithm>

namespace {

constexpr double kMargin = 16.0;
const QColor kPaperShadow(0, 0, 0, 120);
const QColor kPrintableLine(0x7a, 0x7a, 0x7a);

} // namespace

PrintPreviewView::PrintPreviewView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(220, 220);
}

void PrintPreviewView::setPrint(const PrintInfo& info, const QRectF& printable,
                                const PrinterCalibration& calibration) {
    info_ = info;
    printable_ = printable;
    calibration_ = calibration;
    update();
}

void PrintPreviewView::setImage(const QImage& image) {
    image_ = image;
    update();
}

QSizeF PrintPreviewView::pageSize() const {
    return info_.orientation == PrintInfo::Orientation::Landscape ? info_.paperSize.transposed()
                                                                  : info_.paperSize;
}

// Takes the smaller of the two fit ratios so the whole page shows. Example: a 612 x 792 pt page in
// a 352 x 452 widget gives 320/612 = 0.523 and 420/792 = 0.530, so 0.523. An empty page returns
// 1.0 before any division by zero, and the 0.01 floor keeps the scale positive.
double PrintPreviewView::scale() const {
    const QSizeF page = pageSize();
    if (page.isEmpty()) {
        return 1.0;
    }
    return std::max(0.01, std::min((width() - 2 * kMargin) / page.width(),
                                   (height() - 2 * kMargin) / page.height()));
}

QRectF PrintPreviewView::pageRectInWidget() const {
    const QSizeF size = pageSize() * scale();
    // Half of the leftover width and height on each side centres the page.
    return QRectF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0, size.width(),
                  size.height());
}

PrintPlacement PrintPreviewView::placement() const {
    return PrintLayout::placePrint(ImageAdditions::sizeInPoints(image_), pageSize(), printable_,
                                   info_.autoRotate, info_.fit, calibration_);
}

QRectF PrintPreviewView::imageRectInWidget() const {
    // Without an image there is no placement to compute, so the rectangle is empty.
    if (image_.isNull()) {
        return QRectF();
    }
    const PrintPlacement placement = this->placement();
    const QRectF page = pageRectInWidget();
    const double s = scale();
    // The placement is in page points: scaled by the same factor as the page and offset by the
    // page's top-left corner.
    return QRectF(page.topLeft() + placement.imageRect.topLeft() * s,
                  placement.imageRect.size() * s);
}

QSize PrintPreviewView::sizeHint() const {
    return QSize(320, 320);
}

void PrintPreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF page = pageRectInWidget();
    // The shadow is the page moved 3 pixels right and down, painted first so the white page covers
    // all but its edge.
    painter.fillRect(page.translated(3, 3), kPaperShadow);
    painter.fillRect(page, Qt::white);

    if (!image_.isNull()) {
        painter.save();
        // Clipping to the page crops a placement that runs past the sheet, as filling does.
        painter.setClipRect(page);
        PrintLayout::drawPlacedImage(painter, image_, imageRectInWidget(), placement().rotated);
        painter.restore();
    }

    const double s = scale();
    const QRectF printable(page.topLeft() + printable_.topLeft() * s, printable_.size() * s);
    // The dashed outline is drawn only when a printable area is set and, grown by half a pixel
    // each way, it does not cover the whole page; the tolerance keeps rounding from outlining a
    // borderless sheet.
    if (!printable_.isEmpty() && !printable.adjusted(-0.5, -0.5, 0.5, 0.5).contains(page)) {
        QPen dashed(kPrintableLine);
        dashed.setStyle(Qt::DashLine);
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(printable);
    }
}
