#pragma once

#include "templates/TemplateFile.h"

#include <QColor>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QVariant>
#include <functional>
#include <memory>

class QTimer;
class TETemplateDocument;

// The seven layer types, in the order of the shared type table.
namespace TELayerType {
inline constexpr const char* Image = "Image";
inline constexpr const char* Photo = "Photo";
inline constexpr const char* Text = "Text";
inline constexpr const char* Rectangle = "Rectangle";
inline constexpr const char* Ellipse = "Ellipse";
inline constexpr const char* ProfilePhoto = "ProfilePhoto";
inline constexpr const char* UserDataElement = "UserDataElement";
const QStringList& all();
} // namespace TELayerType

// The data elements a "UserDataElement" layer shows (imageDataType).
namespace TEDataElement {
inline constexpr qint64 UserName = 0;
inline constexpr qint64 Date = 1;
inline constexpr qint64 Caption = 2;
inline constexpr qint64 Uri = 3;
} // namespace TEDataElement

// One element of a template page: a photo slot, a fixed image, a text, a shape, the poster's
// profile picture or a data field. Geometry is in template pixels (origin top-left, y downward).
//
// Every property setter that changes a value emits changed(property, oldValue) after the layer
// has reacted to the change itself (photoImage on every assignment). The layer reacts to its own
// changes as follows:
// - name, backgroundColor, rotation, photoNumber, profilePhotoOverlayType, imageDataType,
//   fontSizeIndex, text, angle, spread, distance, keepAspectRatio, bold, italic, shadowColor,
//   textColor, textFont, fillColor, strokeColor, strokeThickness, imagePath and order register
//   an undo action restoring the old value with the document's undo manager (nothing is
//   registered while the layer has no document or the document has no undo manager);
// - rotation marks the layer for redraw and posts "LayerRotationDidChangeNotification";
// - every other of those properties, and top, left, width and height, runs updateFrame().
// Setting keepAspectRatio always saves the aspect ratio first, even when the value is unchanged.
// Unset colours are invalid QColors; an unset text or font is a null QString.
class TETemplateLayer : public QObject {
    Q_OBJECT

public:
    using Attributes = QMap<QString, QString>;

    // A layer of the given type with that type's defaults. Any type string is accepted; one
    // outside the seven gets only the common defaults.
    explicit TETemplateLayer(const QString& type);
    ~TETemplateLayer() override;
    TETemplateLayer(const TETemplateLayer&) = delete;
    TETemplateLayer& operator=(const TETemplateLayer&) = delete;

    // The document the layer belongs to, or none.
    TETemplateDocument* document() const { return document_; }

    const QString& name() const { return name_; }
    void setName(const QString& name);
    qint64 top() const { return top_; }
    void setTop(qint64 top);
    qint64 left() const { return left_; }
    void setLeft(qint64 left);
    qint64 width() const { return width_; }
    void setWidth(qint64 width);
    qint64 height() const { return height_; }
    void setHeight(qint64 height);

    // Stacking position, larger is nearer the viewer. Setting it restacks the layer among the
    // document's layers: directly below the first layer (back to front) whose order is greater,
    // else on top. "order" is announced after the restacking.
    qint64 order() const { return order_; }
    void setOrder(qint64 order);

    // Degrees about the frame centre, clockwise on the page.
    qint64 rotation() const { return rotation_; }
    void setRotation(qint64 rotation);

    const QColor& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    const QString& directory() const { return directory_; }
    void setDirectory(const QString& directory);

    // Setting the type or the attributes first runs clear() and marks the layer for redraw.
    const QString& type() const { return type_; }
    void setType(const QString& type);
    const Attributes& attributes() const { return attributes_; }
    // Also places the frame at the integer values of "Left", "Top", "Width" and "Height" (a
    // missing or non-numeric entry counts as 0); the four properties are left alone.
    void setAttributes(const Attributes& attributes);

    // Shorter side / longer side, as saved by saveLayerAspectRatio().
    float aspectRatio() const { return aspectRatio_; }
    void setAspectRatio(float ratio);
    void saveLayerAspectRatio();

    // The picture of an "Image" layer. A non-empty path loads cachedImage() from the file (a
    // file that cannot be decoded leaves no picture); an empty path keeps the previous picture.
    const QString& imagePath() const { return imagePath_; }
    void setImagePath(const QString& path);
    const QImage& cachedImage() const { return cachedImage_; }

    // The post's picture placed into a "Photo" or "ProfilePhoto" layer.
    const QImage& photoImage() const { return photoImage_; }
    void setPhotoImage(const QImage& image);

    // A photo placed into a "Photo" layer as its child picture by the layout: drawn after the
    // layer itself, scaled to fit `frame` (layer coordinates) with its aspect ratio kept and
    // centred, the margins left transparent. A null image shows nothing.
    const QImage& placedPhoto() const { return placedPhoto_; }
    const QRectF& placedPhotoFrame() const { return placedPhotoFrame_; }
    void setPlacedPhoto(const QImage& image, const QRectF& frame);

    qint64 photoNumber() const { return photoNumber_; }
    void setPhotoNumber(qint64 number);
    // 0 = circle, any other value = square.
    qint64 profilePhotoOverlayType() const { return profilePhotoOverlayType_; }
    void setProfilePhotoOverlayType(qint64 type);

    // The data element of a "UserDataElement" layer (TEDataElement). A new value also sets the
    // font size index (user name 55, caption 24, others 0), drops the aspect lock of a caption,
    // and hands the matching width (350; for a caption half the page width) to the document as an
    // edit of "width" (valueChangedForAttribute) when the layer is the selected one; otherwise (or
    // without a document) the width is not applied, never to another layer.
    qint64 imageDataType() const { return imageDataType_; }
    void setImageDataType(qint64 type);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    qint64 distance() const { return distance_; }
    void setDistance(qint64 distance);
    qint64 spread() const { return spread_; }
    void setSpread(qint64 spread);
    qint64 angle() const { return angle_; }
    void setAngle(qint64 angle);

    bool keepAspectRatio() const { return keepAspectRatio_; }
    void setKeepAspectRatio(bool keep);
    bool bold() const { return bold_; }
    void setBold(bool bold);
    bool italic() const { return italic_; }
    void setItalic(bool italic);

    const QColor& shadowColor() const { return shadowColor_; }
    void setShadowColor(const QColor& color);
    const QColor& textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    const QString& textFont() const { return textFont_; }
    void setTextFont(const QString& family);
    // 0 = "Auto" (fitted to the frame), n >= 1 = n + 5 points.
    qint64 fontSizeIndex() const { return fontSizeIndex_; }
    void setFontSizeIndex(qint64 index);
    bool isEditingText() const { return isEditingText_; }
    void setIsEditingText(bool editing);

    const QColor& fillColor() const { return fillColor_; }
    void setFillColor(const QColor& color);
    const QColor& strokeColor() const { return strokeColor_; }
    void setStrokeColor(const QColor& color);
    // Outline width in pixels; 0 or less draws no outline.
    double strokeThickness() const { return strokeThickness_; }
    void setStrokeThickness(double thickness);

    // A plain flag; visibility itself is isHidden() / getIsTemplateVisible().
    bool isTemplateVisible() const { return isTemplateVisible_; }
    void setIsTemplateVisible(bool visible);

    // Hidden layers are neither drawn nor hit.
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool getIsTemplateVisible() const { return !hidden_; }

    // The layer's placement on the page (before rotation). Follows left, top, width and height
    // through updateFrame(); setAttributes() places it from the attributes instead.
    const QRectF& frame() const { return frame_; }
    void setFrame(const QRectF& frame);
    // Resets the fitted text size, places the frame at (left, top, width, height), redraws.
    void updateFrame();
    // Maps the layer's own coordinates (origin at the frame's top-left) to the page's, the
    // rotation about the frame centre included.
    QTransform layerToDocumentTransform() const;

    // Drops the picture and the fitted text size.
    void clear();

    // Drawing state kept between drawings, a cache rather than a property: drawing a const layer
    // may fill it, and it is never announced. updateFrame() and clear() drop it. It holds the font
    // size fitted for "Auto" text (0 = not yet computed), the text size measured with it, and the
    // family the text is drawn in once the renderer has checked textFont() (null = not checked).
    float cachedTextSize() const { return cachedTextSize_; }
    void setCachedTextSize(float size) const { cachedTextSize_ = size; }
    const QSizeF& cachedTextBounds() const { return cachedTextBounds_; }
    void setCachedTextBounds(const QSizeF& bounds) const { cachedTextBounds_ = bounds; }
    const QString& cachedTextFamily() const { return cachedTextFamily_; }
    void setCachedTextFamily(const QString& family) const { cachedTextFamily_ = family; }

    // Text editing caret: a repeating 1-second blink, visible phase first.
    bool caretBlinkActive() const { return caretBlinkActive_; }
    void setupCursorTimer();
    // Stops the blink, hides the caret and ends text editing.
    void discardCursorTimer();
    // One blink step.
    void updateCaret();

    // A new layer without a document, named after this one plus " Copy", with the same type,
    // geometry, order, rotation, colours, texts, font settings, picture path (the picture is
    // reloaded), photo number, data element and overlay type; not editing.
    std::unique_ptr<TETemplateLayer> copy() const;

    // The layer's element of the template file.
    TemplateXMLElement getXMLElement() const;

Q_SIGNALS:
    void changed(const QString& property, const QVariant& oldValue);
    void needsDisplay();

private:
    friend class TETemplateDocument;

    enum class Reaction { None, UpdateFrame };
    using Restore = std::function<void(TETemplateLayer&)>;

    // Registers `restore` (when given) as the undo action, reacts, then emits changed().
    void didChange(const char* property, const QVariant& oldValue, const Restore& restore,
                   Reaction reaction);
    void registerUndo(const Restore& restore);
    void loadCachedImage();

    TETemplateDocument* document_ = nullptr;

    QString name_;
    qint64 top_ = 0;
    qint64 left_ = 0;
    qint64 width_ = 0;
    qint64 height_ = 0;
    qint64 order_ = 0;
    qint64 rotation_ = 0;
    QColor backgroundColor_;
    QString directory_;
    QString type_;
    Attributes attributes_;
    float aspectRatio_ = 0.0f;
    QString imagePath_;
    QImage photoImage_;
    QImage placedPhoto_;
    QRectF placedPhotoFrame_;
    qint64 photoNumber_ = 0;
    qint64 profilePhotoOverlayType_ = 0;
    qint64 imageDataType_ = 0;
    QString text_;
    qint64 distance_ = 0;
    qint64 spread_ = 0;
    qint64 angle_ = 0;
    bool keepAspectRatio_ = false;
    bool bold_ = false;
    bool italic_ = false;
    QColor shadowColor_;
    QColor textColor_;
    QString textFont_;
    qint64 fontSizeIndex_ = 0;
    bool isEditingText_ = false;
    QColor fillColor_;
    QColor strokeColor_;
    double strokeThickness_ = 0.0;
    QImage cachedImage_;
    bool isTemplateVisible_ = false;
    bool hidden_ = false;

    QRectF frame_;
    mutable float cachedTextSize_ = 0.0f;
    mutable QSizeF cachedTextBounds_;
    mutable QString cachedTextFamily_;
    bool caretBlinkActive_ = false;
    std::unique_ptr<QTimer> cursorTimer_;
};
