#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;
class TETemplateLayer;

// A font as templates name it: a family with the bold and italic traits; the weight is always
// regular unless bold. Sizes are in points, one point per template pixel.
struct TextFont {
    QString family;
    bool bold = false;
    bool italic = false;
};

// The shadow attached to a layer's text.
struct TextShadow {
    QColor color;
    // Blur radius in points (a Gaussian of sigma radius / 2); 0 draws a sharp copy.
    double blurRadius = 0.0;
    // Offset in the shadow's own convention: positive x to the right, positive y up the page.
    QPoint offset;
};

// Fonts, text measurement, automatic sizing, shadows and the text of "Text" and
// "UserDataElement" layers.
//
// Text is measured from the face's unhinted outline metrics taken once at a large reference size
// and scaled linearly: the measurement of a text is exactly proportional to the size, so a text
// that does not fit at one size fits at no larger size. Drawing uses the face at the real size;
// its glyph advances agree with the measurement to a fraction of a pixel. Every function may run
// on any thread; caches are per thread.
namespace TextDrawing {

// The largest font size any search yields; larger frames get this size.
inline constexpr int kMaximumFontSize = 5000;
// The colour emoji face installed with the station (Debian's fonts-noto-color-emoji). Emoji a
// template's face lacks are drawn with it, in colour, in prints, previews and on the canvas.
inline const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

// The sample text of a data element (0 user name, 1 date, 2 caption, 3 link), shown while a
// "UserDataElement" layer has no value of its own; a null string for other values.
QString sampleText(qint64 imageDataType);

// The font at `size` points: the family with its traits, falling back to kEmojiFamily for the
// characters it lacks before any other face.
QFont font(const TextFont& textFont, int size);
// Whether the family gives a usable face with these traits.
bool canLoadFont(const TextFont& textFont);

// The first baseline's distance from the top of a text box, and the distance between lines.
struct LineMetrics {
    double ascent = 0.0;
    double lineHeight = 0.0;
};
LineMetrics lineMetrics(const TextFont& textFont, int size);

// The size of `text` drawn unwrapped: the widest of its lines (hard line breaks are kept) by
// the number of lines times the line height. An empty text measures one empty line.
QSizeF measure(const QString& text, const TextFont& textFont, int size);

// The result of fitting a text into a box.
struct FittedSize {
    // The largest whole size at which the text fits; 0 when not even 1 point fits.
    int size = 0;
    // The text's measurement at size + 1, the first size that does not fit.
    QSizeF overflowBounds;
};

// The largest whole size s >= 1 such that for every size from 1 to s the text, measured
// unwrapped, is at most box width - `widthMargin` wide and at most box height high. Equal to
// trying 1, 2, 3, ... until the first size that does not fit, but takes a single measurement.
FittedSize fitToBox(const QString& text, const TextFont& textFont, const QSizeF& box,
                    double widthMargin);

// The shadow offset for a distance and an angle in degrees (0 to the right, 90 down the page):
// (trunc(distance cos a), -trunc(distance sin a)), in the shadow's convention (y up).
QPoint shadowOffset(qint64 distance, qint64 angle);

// Draws `text` unwrapped with its box's top-left corner at `topLeft`, each line's baseline a line
// height below the previous one, the shadow (when given) beneath it. A size below 1 draws nothing.
void drawText(QPainter& painter, const QPointF& topLeft, const QString& text,
              const TextFont& textFont, int size, const QColor& color,
              const TextShadow* shadow = nullptr);

// Draws `text` wrapped at word boundaries (a word longer than a line is broken) into `box`,
// from its top-left corner, clipped to the box.
void drawWrappedText(QPainter& painter, const QRectF& box, const QString& text,
                     const TextFont& textFont, int size, const QColor& color,
                     const TextShadow* shadow = nullptr);

// What a "Text" or "UserDataElement" layer draws, worked out by prepareLayerText().
struct LayerText {
    QString value;
    TextFont textFont;
    // 0 draws no text.
    int size = 0;
    QColor color;
    TextShadow shadow;
    // The unwrapped text's box in the layer's coordinates.
    QRectF textBox;
    // A caption of a fixed size: wrapped into wrapBox, drawn over the layer's outline.
    bool wrapped = false;
    QRectF wrapBox;
    // The caret of a "Text" layer being edited, in its blink phase.
    bool caretVisible = false;
    QRectF caretBox;
};

// Works out what the layer's text draws, leaving the layer's properties alone: an unset "Text"
// reads as "", unset text and shadow colours draw black, and a font family that is not installed
// or gives no face draws as "Helvetica" (with an error line the first time the layer is drawn).
// The layer's drawing cache keeps the checked family and the size searched for "Auto"
// (cachedTextFamily, cachedTextSize, cachedTextBounds).
LayerText prepareLayerText(const TETemplateLayer& layer);
// Draws the unwrapped text and the caret; a wrapped caption is drawn by drawWrappedCaption().
void drawLayerText(QPainter& painter, const LayerText& text);
void drawWrappedCaption(QPainter& painter, const LayerText& text);

} // namespace TextDrawing
