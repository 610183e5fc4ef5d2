/*
 * Picks a font size for one line of Helvetica and draws it centred. fittedFontSize() either
 * measures the text at the fixed minimum size or asks TextDrawing to search for the largest size
 * that fits the frame. draw() then uses the returned box to place the text.
 */
#include "composition/AutoTextSizeTextField.h"

#include "composition/TextDrawing.h"

#include <QPainter>

namespace {

// The width the fitted line leaves free.
constexpr double kWidthMargin = 20.0;

TextFont cellFont() {
    return TextFont{QStringLiteral("Helvetica"), false, false};
}

} // namespace

AutoTextSizeTextField::Fit AutoTextSizeTextField::fittedFontSize(const QString& text,
                                                                 const QSizeF& frameSize) const {
    // A positive minimum skips the search entirely, even when the text at that size is wider or
    // taller than the frame.
    if (minFontSize_ > 0) {
        return Fit{minFontSize_, TextDrawing::measure(text, cellFont(), minFontSize_)};
    }
    const TextDrawing::FittedSize fitted =
        TextDrawing::fitToBox(text, cellFont(), frameSize, kWidthMargin);
    return Fit{fitted.size, fitted.overflowBounds};
}

void AutoTextSizeTextField::draw(QPainter& painter, const QRectF& frame, const QString& text,
                                 const QColor& color) const {
    const Fit fit = fittedFontSize(text, frame.size());
    // For example, a 200 x 50 frame with a 120 x 30 box puts the top-left at (40, 10).
    const QPointF topLeft((frame.width() - fit.textSize.width()) * 0.5,
                          (frame.height() - fit.textSize.height()) * 0.5);
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    TextDrawing::drawText(painter, topLeft, text, cellFont(), fit.fontSize, color);
    painter.restore();
}
