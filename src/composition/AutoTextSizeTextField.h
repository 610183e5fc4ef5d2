#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

// The text cell of the message window: one line of text in Helvetica (regular, not bold), fitted
// into the cell's frame. Widget-free, so it can be drawn by any widget's paint event or into an
// image. Nothing is cached: the size is searched afresh on every drawing.
class AutoTextSizeTextField {
public:
    // The size chosen for a text and the box (width, height) measured for it.
    struct Fit {
        // Font size in points (one point per pixel); 0 when even 1 point does not fit.
        int fontSize = 0;
        // With automatic sizing, the text's size at the first size that no longer fits (fontSize
        // + 1); with a fixed size, the text's size at fontSize.
        QSizeF textSize;
    };

    // 0 or less: the size is fitted to the frame; otherwise the fixed font size in points.
    int minFontSize() const { return minFontSize_; }
    void setMinFontSize(int size) { minFontSize_ = size; }

    // With automatic sizing: the largest whole size at which the text, on one line, is at most
    // `frameSize` width - 20 wide and at most its height high. Otherwise minFontSize().
    Fit fittedFontSize(const QString& text, const QSizeF& frameSize) const;

    // Draws `text` in `color` at the fitted size, centred in a frame of `frame`'s size. The box is
    // placed relative to the painter's origin: `frame`'s own origin is not added.
    void draw(QPainter& painter, const QRectF& frame, const QString& text,
              const QColor& color = QColor(Qt::white)) const;

private:
    int minFontSize_ = 0;
};
