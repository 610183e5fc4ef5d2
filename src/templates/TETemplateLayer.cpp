/*
 * Implements the template layer's property setters, undo registration, frame and transform
 * computation, text caret and copying. Most setters return early on an unchanged value, otherwise
 * swap in the new one with std::exchange and pass the old one to didChange(), which registers a
 * restoring closure through registerUndo(), runs updateFrame() when asked and then emits
 * changed(). Each closure captures the old value and calls the same setter, so replaying it goes
 * through the normal change path again. Through document_, set by the document as a friend, the
 * layer reaches the undo manager, its restacking and the width edit of a data element.
 */
#include "templates/TETemplateLayer.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "templates/PictureCache.h"
#include "templates/TETemplateDocument.h"

#include <QPointer>
#include <QTimer>
#include <utility>

namespace {

// Posted with the layer as its object on every rotation change, after the redraw request and
// before changed().
const QString kRotationNotification = QStringLiteral("LayerRotationDidChangeNotification");
constexpr int kCaretBlinkMilliseconds = 1000;
// The width handed to the document for every data element except a caption.
constexpr qint64 kDataElementWidth = 350;
// With n + 5 points per index, 55 is 60 points and 24 (the caption's) is 29 points.
constexpr qint64 kUserNameFontSizeIndex = 55;
constexpr qint64 kCaptionFontSizeIndex = 24;

// A null string (unset) differs from an empty one.
bool same(const QString& a, const QString& b) {
    // QString's == alone treats QString() and "" as equal, so a setter going from unset to empty
    // would return early; comparing isNull() too keeps that change.
    return a.isNull() == b.isNull() && a == b;
}

// Used for QColor and any other type whose == is the whole comparison.
template <typename T> bool same(const T& a, const T& b) {
    return a == b;
}

} // namespace

namespace TELayerType {
const QStringList& all() {
    // Built once on the first call, in the order the constants are declared.
    static const QStringList types{
        QString::fromLatin1(Image),          QString::fromLatin1(Photo),
        QString::fromLatin1(Text),           QString::fromLatin1(Rectangle),
        QString::fromLatin1(Ellipse),        QString::fromLatin1(ProfilePhoto),
        QString::fromLatin1(UserDataElement)};
    return types;
}
} // namespace TELayerType

// Only the listed types change anything here; all other fields keep their member initialisers, so
// only a Photo starts with photo number 1.
TETemplateLayer::TETemplateLayer(const QString& type) : type_(type) {
    const QColor black = Qt::black;
    if (type == TELayerType::Image) {
        keepAspectRatio_ = true;
    } else if (type == TELayerType::Photo) {
        strokeColor_ = black;
        photoNumber_ = 1;
        keepAspectRatio_ = true;
    } else if (type == TELayerType::Text) {
        text_ = QStringLiteral("Text");
        shadowColor_ = black;
        textColor_ = black;
        textFont_ = QStringLiteral("Helvetica");
    } else if (type == TELayerType::Rectangle || type == TELayerType::Ellipse) {
        fillColor_ = Qt::white;
        strokeColor_ = black;
        strokeThickness_ = 1.0;
    } else if (type == TELayerType::ProfilePhoto) {
        keepAspectRatio_ = true;
    } else if (type == TELayerType::UserDataElement) {
        keepAspectRatio_ = true;
        // Matches imageDataType_'s initial 0, which is TEDataElement::UserName.
        fontSizeIndex_ = kUserNameFontSizeIndex;
        shadowColor_ = black;
        textColor_ = black;
        textFont_ = QStringLiteral("Helvetica");
    }
}

TETemplateLayer::~TETemplateLayer() = default;

void TETemplateLayer::registerUndo(const Restore& restore) {
    // An empty restore marks a property that is announced but not undoable.
    if (!restore || document_ == nullptr || document_->undoManager() == nullptr) {
        return;
    }
    // The closure can outlive the layer inside the undo manager; the QPointer turns a replay after
    // deletion into nothing.
    QPointer<TETemplateLayer> self(this);
    document_->undoManager()->registerUndo(this, [self, restore] {
        if (self) {
            restore(*self);
        }
    });
}

void TETemplateLayer::didChange(const char* property, const QVariant& oldValue,
                                const Restore& restore, Reaction reaction) {
    registerUndo(restore);
    // Run before the signal, so a listener of changed() already sees the refreshed frame.
    if (reaction == Reaction::UpdateFrame) {
        updateFrame();
    }
    Q_EMIT changed(QString::fromLatin1(property), oldValue);
}

void TETemplateLayer::setName(const QString& name) {
    if (same(name_, name)) {
        return;
    }
    // Takes the old value and stores the new one in one step; the closure restores that old value.
    const QString old = std::exchange(name_, name);
    didChange(
        "name", old, [old](TETemplateLayer& l) { l.setName(old); }, Reaction::UpdateFrame);
}

void TETemplateLayer::setTop(qint64 top) {
    if (top_ == top) {
        return;
    }
    const qint64 old = std::exchange(top_, top);
    // Geometry registers no undo action; updateFrame() keeps frame() in step with the new edge.
    didChange("top", old, {}, Reaction::UpdateFrame);
}

void TETemplateLayer::setLeft(qint64 left) {
    if (left_ == left) {
        return;
    }
    const qint64 old = std::exchange(left_, left);
    didChange("left", old, {}, Reaction::UpdateFrame);
}

void TETemplateLayer::setWidth(qint64 width) {
    if (width_ == width) {
        return;
    }
    const qint64 old = std::exchange(width_, width);
    didChange("width", old, {}, Reaction::UpdateFrame);
}

void TETemplateLayer::setHeight(qint64 height) {
    if (height_ == height) {
        return;
    }
    const qint64 old = std::exchange(height_, height);
    didChange("height", old, {}, Reaction::UpdateFrame);
}

void TETemplateLayer::setOrder(qint64 order) {
    // No early return: even the current order restacks the layer to where its order puts it; only
    // undo and the signal need a real change.
    const qint64 old = std::exchange(order_, order);
    if (document_ != nullptr) {
        document_->restackLayer(this);
    }
    if (old != order) {
        didChange(
            "order", old, [old](TETemplateLayer& l) { l.setOrder(old); }, Reaction::None);
    }
}

void TETemplateLayer::setRotation(qint64 rotation) {
    if (rotation_ == rotation) {
        return;
    }
    const qint64 old = std::exchange(rotation_, rotation);
    // Rotation bypasses didChange(): it leaves the frame and the fitted text size alone and only
    // redraws.
    registerUndo([old](TETemplateLayer& l) { l.setRotation(old); });
    Q_EMIT needsDisplay();
    NotificationCenter::defaultCenter().post(kRotationNotification, this);
    Q_EMIT changed(QStringLiteral("rotation"), old);
}

void TETemplateLayer::setBackgroundColor(const QColor& color) {
    if (same(backgroundColor_, color)) {
        return;
    }
    const QColor old = std::exchange(backgroundColor_, color);
    didChange(
        "backgroundColor", old, [old](TETemplateLayer& l) { l.setBackgroundColor(old); },
        Reaction::UpdateFrame);
}

void TETemplateLayer::setDirectory(const QString& directory) {
    if (same(directory_, directory)) {
        return;
    }
    const QString old = std::exchange(directory_, directory);
    didChange("directory", old, {}, Reaction::None);
}

void TETemplateLayer::setType(const QString& type) {
    // Runs even for the same type, dropping the picture and fitted text size, and the layer is
    // always redrawn.
    clear();
    const QString old = std::exchange(type_, type);
    Q_EMIT needsDisplay();
    if (!same(old, type)) {
        didChange("type", old, {}, Reaction::None);
    }
}

void TETemplateLayer::setAttributes(const Attributes& attributes) {
    clear();
    const Attributes old = std::exchange(attributes_, attributes);
    // Reads from the new attributes. E.g. {"Left":"10","Top":"20","Width":"300","Height":"200"}
    // gives frame (10, 20, 300, 200); the next updateFrame() puts it back at the properties.
    auto value = [&attributes](const char* key) {
        return static_cast<double>(
            TemplateFile::integerValue(attributes.value(QString::fromLatin1(key))));
    };
    frame_ = QRectF(value("Left"), value("Top"), value("Width"), value("Height"));
    Q_EMIT needsDisplay();
    if (old != attributes) {
        // The QMap is wrapped with QVariant::fromValue() to travel as the old value.
        didChange("attributes", QVariant::fromValue(old), {}, Reaction::None);
    }
}

void TETemplateLayer::setAspectRatio(float ratio) {
    if (aspectRatio_ == ratio) {
        return;
    }
    const float old = std::exchange(aspectRatio_, ratio);
    didChange("aspectRatio", old, {}, Reaction::None);
}

void TETemplateLayer::saveLayerAspectRatio() {
    const float w = static_cast<float>(width_);
    const float h = static_cast<float>(height_);
    // E.g. 300×200: the longer side is 300, so the ratio is 200/300 ≈ 0.667; 100×400 gives 100/400
    // = 0.25.
    const float longer = width_ <= height_ ? h : w;
    // A longer side of 0 would divide by zero; the ratio is then left unchanged.
    if (longer == 0.0f) {
        return;
    }
    setAspectRatio((width_ <= height_ ? w : h) / longer);
}

void TETemplateLayer::loadCachedImage() {
    // The decoder has logged why; this line says which layer's picture is missing.
    cachedImage_ = PictureCache::load(imagePath_);
    if (cachedImage_.isNull()) {
        Log::error(QStringLiteral("TETemplateLayer - can't load picture (%1)").arg(imagePath_));
    }
}

void TETemplateLayer::setImagePath(const QString& path) {
    // No early return: setting the same non-empty path reloads the picture, e.g. after clear()
    // dropped it; undo and the signal still need a change.
    const QString old = std::exchange(imagePath_, path);
    const bool changedPath = !same(old, path);
    if (changedPath) {
        registerUndo([old](TETemplateLayer& l) { l.setImagePath(old); });
    }
    // An empty path skips loading, so cachedImage_ keeps whatever picture it had.
    if (!path.isEmpty()) {
        loadCachedImage();
    }
    Q_EMIT needsDisplay();
    if (changedPath) {
        Q_EMIT changed(QStringLiteral("imagePath"), old);
    }
}

void TETemplateLayer::setPhotoImage(const QImage& image) {
    // No comparison and no undo action: every assignment redraws and is announced.
    const QImage old = std::exchange(photoImage_, image);
    Q_EMIT needsDisplay();
    Q_EMIT changed(QStringLiteral("photoImage"), old);
}

void TETemplateLayer::setPlacedPhoto(const QImage& image, const QRectF& frame) {
    // Neither undoable nor announced; only a redraw is requested.
    placedPhoto_ = image;
    placedPhotoFrame_ = frame;
    Q_EMIT needsDisplay();
}

void TETemplateLayer::setPhotoNumber(qint64 number) {
    if (photoNumber_ == number) {
        return;
    }
    const qint64 old = std::exchange(photoNumber_, number);
    didChange(
        "photoNumber", old, [old](TETemplateLayer& l) { l.setPhotoNumber(old); },
        Reaction::UpdateFrame);
}

void TETemplateLayer::setProfilePhotoOverlayType(qint64 type) {
    if (profilePhotoOverlayType_ == type) {
        return;
    }
    const qint64 old = std::exchange(profilePhotoOverlayType_, type);
    didChange(
        "profilePhotoOverlayType", old,
        [old](TETemplateLayer& l) { l.setProfilePhotoOverlayType(old); }, Reaction::UpdateFrame);
}

void TETemplateLayer::setImageDataType(qint64 type) {
    if (imageDataType_ == type) {
        // An unchanged value still requests a redraw.
        Q_EMIT needsDisplay();
        return;
    }
    const qint64 old = std::exchange(imageDataType_, type);
    // Date, Uri and any other value get index 0 ("Auto") and the width of 350.
    qint64 fontSizeIndex = 0;
    qint64 width = kDataElementWidth;
    if (type == TEDataElement::UserName) {
        fontSizeIndex = kUserNameFontSizeIndex;
    } else if (type == TEDataElement::Caption) {
        if (document_ != nullptr) {
            // Truncated half of the page width, e.g. a 1081-pixel page gives 540.
            width = static_cast<qint64>(document_->frame().width() / 2.0);
        }
        // This setter saves the current aspect ratio and registers its own undo action before the
        // lock is dropped.
        setKeepAspectRatio(false);
        fontSizeIndex = kCaptionFontSizeIndex;
    }
    // Like setKeepAspectRatio() above, it registers and announces its own change before
    // imageDataType's.
    setFontSizeIndex(fontSizeIndex);
    // The edit acts on the selected layer: only when that is this one (undo may replay this
    // change while another is selected, and restores the width on its own).
    if (document_ != nullptr && document_->selectedLayer() == this) {
        document_->valueChangedForAttribute(QStringLiteral("width"), QString::number(width));
    }
    Q_EMIT needsDisplay();
    didChange(
        "imageDataType", old, [old](TETemplateLayer& l) { l.setImageDataType(old); },
        Reaction::UpdateFrame);
}

void TETemplateLayer::setText(const QString& text) {
    if (same(text_, text)) {
        return;
    }
    const QString old = std::exchange(text_, text);
    didChange(
        "text", old, [old](TETemplateLayer& l) { l.setText(old); }, Reaction::UpdateFrame);
}

void TETemplateLayer::setDistance(qint64 distance) {
    if (distance_ == distance) {
        return;
    }
    const qint64 old = std::exchange(distance_, distance);
    didChange(
        "distance", old, [old](TETemplateLayer& l) { l.setDistance(old); }, Reaction::UpdateFrame);
}

void TETemplateLayer::setSpread(qint64 spread) {
    if (spread_ == spread) {
        return;
    }
    const qint64 old = std::exchange(spread_, spread);
    didChange(
        "spread", old, [old](TETemplateLayer& l) { l.setSpread(old); }, Reaction::UpdateFrame);
}

void TETemplateLayer::setAngle(qint64 angle) {
    if (angle_ == angle) {
        return;
    }
    const qint64 old = std::exchange(angle_, angle);
    didChange(
        "angle", old, [old](TETemplateLayer& l) { l.setAngle(old); }, Reaction::UpdateFrame);
}

void TETemplateLayer::setKeepAspectRatio(bool keep) {
    // The ratio at the moment the lock is switched is the one kept.
    saveLayerAspectRatio();
    // Because the ratio is saved before this check, even an unchanged lock refreshes aspectRatio()
    // from the current size.
    if (keepAspectRatio_ == keep) {
        return;
    }
    const bool old = std::exchange(keepAspectRatio_, keep);
    didChange(
        "keepAspectRatio", old, [old](TETemplateLayer& l) { l.setKeepAspectRatio(old); },
        Reaction::UpdateFrame);
}

void TETemplateLayer::setBold(bool bold) {
    if (bold_ == bold) {
        return;
    }
    const bool old = std::exchange(bold_, bold);
    didChange(
        "bold", old, [old](TETemplateLayer& l) { l.setBold(old); }, Reaction::UpdateFrame);
}

void TETemplateLayer::setItalic(bool italic) {
    if (italic_ == italic) {
        return;
    }
    const bool old = std::exchange(italic_, italic);
    didChange(
        "italic", old, [old](TETemplateLayer& l) { l.setItalic(old); }, Reaction::UpdateFrame);
}

void TETemplateLayer::setShadowColor(const QColor& color) {
    if (same(shadowColor_, color)) {
        return;
    }
    const QColor old = std::exchange(shadowColor_, color);
    didChange(
        "shadowColor", old, [old](TETemplateLayer& l) { l.setShadowColor(old); },
        Reaction::UpdateFrame);
}

void TETemplateLayer::setTextColor(const QColor& color) {
    if (same(textColor_, color)) {
        return;
    }
    const QColor old = std::exchange(textColor_, color);
    didChange(
        "textColor", old, [old](TETemplateLayer& l) { l.setTextColor(old); },
        Reaction::UpdateFrame);
}

void TETemplateLayer::setTextFont(const QString& family) {
    if (same(textFont_, family)) {
        return;
    }
    const QString old = std::exchange(textFont_, family);
    didChange(
        "textFont", old, [old](TETemplateLayer& l) { l.setTextFont(old); }, Reaction::UpdateFrame);
}

void TETemplateLayer::setFontSizeIndex(qint64 index) {
    if (fontSizeIndex_ == index) {
        return;
    }
    const qint64 old = std::exchange(fontSizeIndex_, index);
    didChange(
        "fontSizeIndex", old, [old](TETemplateLayer& l) { l.setFontSizeIndex(old); },
        Reaction::UpdateFrame);
}

void TETemplateLayer::setIsEditingText(bool editing) {
    if (isEditingText_ == editing) {
        return;
    }
    // Editing state is not undoable and, like hidden, redraws without updateFrame().
    const bool old = std::exchange(isEditingText_, editing);
    Q_EMIT needsDisplay();
    didChange("isEditingText", old, {}, Reaction::None);
}

void TETemplateLayer::setFillColor(const QColor& color) {
    if (same(fillColor_, color)) {
        return;
    }
    const QColor old = std::exchange(fillColor_, color);
    didChange(
        "fillColor", old, [old](TETemplateLayer& l) { l.setFillColor(old); },
        Reaction::UpdateFrame);
}

void TETemplateLayer::setStrokeColor(const QColor& color) {
    if (same(strokeColor_, color)) {
        return;
    }
    const QColor old = std::exchange(strokeColor_, color);
    didChange(
        "strokeColor", old, [old](TETemplateLayer& l) { l.setStrokeColor(old); },
        Reaction::UpdateFrame);
}

void TETemplateLayer::setStrokeThickness(double thickness) {
    if (strokeThickness_ == thickness) {
        return;
    }
    const double old = std::exchange(strokeThickness_, thickness);
    didChange(
        "strokeThickness", old, [old](TETemplateLayer& l) { l.setStrokeThickness(old); },
        Reaction::UpdateFrame);
}

void TETemplateLayer::setIsTemplateVisible(bool visible) {
    if (isTemplateVisible_ == visible) {
        return;
    }
    const bool old = std::exchange(isTemplateVisible_, visible);
    // A plain flag: no redraw, unlike setHidden().
    didChange("isTemplateVisible", old, {}, Reaction::None);
}

void TETemplateLayer::setHidden(bool hidden) {
    if (hidden_ == hidden) {
        return;
    }
    const bool old = std::exchange(hidden_, hidden);
    Q_EMIT needsDisplay();
    didChange("hidden", old, {}, Reaction::None);
}

void TETemplateLayer::setFrame(const QRectF& frame) {
    // Bypasses left, top, width and height; the next updateFrame() replaces this frame.
    frame_ = frame;
    Q_EMIT needsDisplay();
}

void TETemplateLayer::updateFrame() {
    // The fitted size and checked family depend on the frame, so both are reset for the renderer
    // to recompute.
    cachedTextSize_ = 0.0f;
    cachedTextFamily_ = QString();
    frame_ = QRectF(static_cast<double>(left_), static_cast<double>(top_),
                    static_cast<double>(width_), static_cast<double>(height_));
    Q_EMIT needsDisplay();
}

QTransform TETemplateLayer::layerToDocumentTransform() const {
    const double halfWidth = frame_.width() / 2.0;
    const double halfHeight = frame_.height() / 2.0;
    // QTransform applies the later steps to a point first: shift the frame centre to the origin,
    // rotate, move to the page centre. E.g. frame (100, 50, 200, 100) at 90°: corner (0,0) →
    // (-100,-50) → (50,-100) → (250, 0).
    QTransform transform;
    transform.translate(frame_.x() + halfWidth, frame_.y() + halfHeight);
    // C++ % keeps the sign: 450 becomes 90, -450 becomes -90.
    transform.rotate(static_cast<double>(rotation_ % 360));
    transform.translate(-halfWidth, -halfHeight);
    return transform;
}

void TETemplateLayer::clear() {
    cachedImage_ = QImage();
    cachedTextSize_ = 0.0f;
    cachedTextFamily_ = QString();
}

void TETemplateLayer::setupCursorTimer() {
    // Created and connected once; later calls only restart it, so the slot is never connected
    // twice.
    if (!cursorTimer_) {
        cursorTimer_ = std::make_unique<QTimer>();
        cursorTimer_->setInterval(kCaretBlinkMilliseconds);
        connect(cursorTimer_.get(), &QTimer::timeout, this, &TETemplateLayer::updateCaret);
    }
    // The caret shows at once, and each timeout flips it.
    caretBlinkActive_ = true;
    cursorTimer_->start();
    Q_EMIT needsDisplay();
}

void TETemplateLayer::discardCursorTimer() {
    if (cursorTimer_) {
        cursorTimer_->stop();
    }
    caretBlinkActive_ = false;
    // Announces isEditingText only when the layer was editing.
    setIsEditingText(false);
    Q_EMIT needsDisplay();
}

void TETemplateLayer::updateCaret() {
    caretBlinkActive_ = !caretBlinkActive_;
    Q_EMIT needsDisplay();
}

std::unique_ptr<TETemplateLayer> TETemplateLayer::copy() const {
    // The copy has no document, so its setters register no undo and setOrder() restacks nothing.
    auto layer = std::make_unique<TETemplateLayer>(type_);
    layer->setName(name_ + QStringLiteral(" Copy"));
    // The data element first: its side effects on the font size and the aspect lock are
    // overwritten by the source's values below.
    layer->setImageDataType(imageDataType_);
    // Clears the fresh layer and places the frame from the attributes; the final updateFrame()
    // replaces that frame.
    layer->setAttributes(attributes_);
    layer->setWidth(width_);
    layer->setHeight(height_);
    layer->setLeft(left_);
    layer->setTop(top_);
    layer->setOrder(order_);
    layer->setRotation(rotation_);
    layer->setBackgroundColor(backgroundColor_);
    layer->setDirectory(directory_);
    // A non-empty path reloads the picture from the file rather than sharing the source's.
    layer->setImagePath(imagePath_);
    layer->setPhotoNumber(photoNumber_);
    layer->setText(text_);
    layer->setDistance(distance_);
    layer->setSpread(spread_);
    layer->setAngle(angle_);
    // Comes after the width and height, so the aspect ratio saved here is taken from the copied
    // size.
    layer->setKeepAspectRatio(keepAspectRatio_);
    layer->setBold(bold_);
    layer->setItalic(italic_);
    layer->setShadowColor(shadowColor_);
    layer->setTextColor(textColor_);
    layer->setTextFont(textFont_);
    layer->setFillColor(fillColor_);
    layer->setStrokeColor(strokeColor_);
    layer->setStrokeThickness(strokeThickness_);
    layer->setFontSizeIndex(fontSizeIndex_);
    layer->setProfilePhotoOverlayType(profilePhotoOverlayType_);
    // Needed when the geometry setters were no-ops (a source at the defaults), so the frame still
    // follows the properties and not the attributes.
    layer->updateFrame();
    return layer;
}

TemplateXMLElement TETemplateLayer::getXMLElement() const {
    // The layer's element is built by TemplateFile from the getters alone.
    return TemplateFile::getXMLElement(*this);
}
