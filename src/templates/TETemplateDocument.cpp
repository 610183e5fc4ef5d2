/*
 * Holds a template's size, background colour, name, orientation and layers, reporting each change
 * through changed(property, old value) and each redraw through needsDisplay. Layers are owned in
 * owned_ and listed twice: layers_ in list order and stack_ in stacking order, which is kept in
 * step with the layers' order by restackLayer. When an undo manager is set, width, height and
 * background colour changes register undo steps. These steps hold a QPointer, so they do nothing
 * once the document is gone. Attribute edits go to the selected layer, through a handler when one
 * is set.
 */
#include "templates/TETemplateDocument.h"

#include "imaging/ImageAdditions.h"
#include "platform/UndoManager.h"
#include "templates/TETemplateLayer.h"
#include "templates/TEUtils.h"
#include "templates/TemplateFile.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

// The size is truncated to whole numbers, and the orientation follows from it: taller than wide is
// "Vertical".
TETemplateDocument::TETemplateDocument(const QRectF& frame)
    : width_(TEUtils::truncatedInteger(frame.width())),
      height_(TEUtils::truncatedInteger(frame.height())), backgroundColor_(Qt::white),
      orientation_(orientationForSize(width_, height_)) {
    updateFrameFromProperties();
}

// Drops undo steps targeting the document or any of its layers. It also clears each layer's back
// pointer before owned_ destroys the layers after this body.
TETemplateDocument::~TETemplateDocument() {
    if (undoManager_ != nullptr) {
        undoManager_->removeAllActionsWithTarget(this);
        for (TETemplateLayer* layer : std::as_const(layers_)) {
            undoManager_->removeAllActionsWithTarget(layer);
        }
    }
    for (TETemplateLayer* layer : std::as_const(layers_)) {
        layer->document_ = nullptr;
    }
}

TETemplateLayer* TETemplateDocument::addLayer(std::unique_ptr<TETemplateLayer> layer) {
    // Appends at the end of both the list and the stacking order.
    return insertLayer(std::move(layer), layers_.size(), stack_.size());
}

TETemplateLayer* TETemplateDocument::insertLayer(std::unique_ptr<TETemplateLayer> layer,
                                                 qsizetype listIndex, qsizetype stackIndex) {
    // A null layer, or one already in a document, is refused with nullptr; the unique_ptr then
    // destroys a refused layer on return.
    if (!layer || layer->document_ != nullptr) {
        return nullptr;
    }
    TETemplateLayer* added = layer.get();
    // The list before the change travels in the changed signal.
    const QList<TETemplateLayer*> old = layers_;
    added->document_ = this;
    connect(added, &TETemplateLayer::needsDisplay, this, &TETemplateDocument::needsDisplay);
    owned_.push_back(std::move(layer));
    // Out-of-range indices are clamped: with two layers, -3 inserts first and 99 inserts last.
    layers_.insert(std::clamp<qsizetype>(listIndex, 0, layers_.size()), added);
    stack_.insert(std::clamp<qsizetype>(stackIndex, 0, stack_.size()), added);
    Q_EMIT changed(QStringLiteral("layers"), QVariant::fromValue(old));
    Q_EMIT needsDisplay();
    return added;
}

std::unique_ptr<TETemplateLayer> TETemplateDocument::deleteLayer(TETemplateLayer* layer) {
    // Only layers this document owns can be removed; any other pointer returns nullptr and changes
    // nothing.
    const auto it = std::find_if(owned_.begin(), owned_.end(),
                                 [layer](const auto& owned) { return owned.get() == layer; });
    if (it == owned_.end()) {
        return nullptr;
    }
    // Clearing the selection first lets its changed signal fire while the layer is still listed,
    // and discards the layer's cursor timer.
    if (selectedLayer_ == layer) {
        setSelectedLayer(nullptr);
    }
    std::unique_ptr<TETemplateLayer> removed = std::move(*it);
    owned_.erase(it);
    const QList<TETemplateLayer*> old = layers_;
    layers_.removeOne(layer);
    stack_.removeOne(layer);
    // Cuts the layer's needsDisplay forwarding to this document.
    disconnect(layer, nullptr, this, nullptr);
    layer->document_ = nullptr;
    Q_EMIT changed(QStringLiteral("layers"), QVariant::fromValue(old));
    Q_EMIT needsDisplay();
    // Ownership goes back to the caller.
    return removed;
}

void TETemplateDocument::sortLayersByOrder() {
    const QList<TETemplateLayer*> old = layers_;
    // Sorts by descending order. The stable sort keeps layers of equal order in place, so orders
    // 1, 3a, 3b become 3a, 3b, 1.
    std::stable_sort(
        layers_.begin(), layers_.end(),
        [](const TETemplateLayer* a, const TETemplateLayer* b) { return a->order() > b->order(); });
    if (layers_ != old) {
        Q_EMIT changed(QStringLiteral("layers"), QVariant::fromValue(old));
    }
}

void TETemplateDocument::restackLayer(TETemplateLayer* layer) {
    // A layer not in the stacking order is left alone.
    if (!stack_.removeOne(layer)) {
        return;
    }
    // Reinserted ahead of the first layer with a greater order, which places it after every layer
    // of equal order.
    const auto above = std::find_if(stack_.begin(), stack_.end(), [layer](TETemplateLayer* other) {
        return other->order() > layer->order();
    });
    stack_.insert(above, layer);
    Q_EMIT needsDisplay();
}

// The undo step restores the old value through updateWidthOrHeight, which calls the setter again
// and so registers a step of its own.
void TETemplateDocument::sizeChanged(const char* property, qint64 oldValue) {
    if (undoManager_ != nullptr) {
        QPointer<TETemplateDocument> self(this);
        const QString key = QString::fromLatin1(property);
        undoManager_->registerUndo(this, [self, key, oldValue] {
            if (self) {
                self->updateWidthOrHeight(key, static_cast<double>(oldValue));
            }
        });
    }
    updateFrameFromProperties();
    Q_EMIT changed(QString::fromLatin1(property), oldValue);
}

void TETemplateDocument::setWidth(qint64 width) {
    if (width_ == width) {
        return;
    }
    // std::exchange hands the previous width to sizeChanged.
    sizeChanged("width", std::exchange(width_, width));
}

void TETemplateDocument::setHeight(qint64 height) {
    if (height_ == height) {
        return;
    }
    sizeChanged("height", std::exchange(height_, height));
}

void TETemplateDocument::setBackgroundColor(const QColor& color) {
    if (backgroundColor_ == color) {
        return;
    }
    const QColor old = std::exchange(backgroundColor_, color);
    if (undoManager_ != nullptr) {
        QPointer<TETemplateDocument> self(this);
        undoManager_->registerUndo(this, [self, old] {
            if (self) {
                self->setBackgroundColor(old);
            }
        });
    }
    Q_EMIT needsDisplay();
    Q_EMIT changed(QStringLiteral("backgroundColor"), old);
}

void TETemplateDocument::setTemplateName(const QString& name) {
    // A null name and an empty name count as different, so switching between them still emits
    // changed.
    if (templateName_ == name && templateName_.isNull() == name.isNull()) {
        return;
    }
    const QString old = std::exchange(templateName_, name);
    Q_EMIT changed(QStringLiteral("templateName"), old);
}

void TETemplateDocument::setOrientation(const QString& orientation) {
    if (orientation_ == orientation) {
        return;
    }
    const QString old = std::exchange(orientation_, orientation);
    Q_EMIT changed(QStringLiteral("orientation"), old);
}

// A square size counts as "Horizontal".
QString TETemplateDocument::orientationForSize(qint64 width, qint64 height) {
    return height > width ? QStringLiteral("Vertical") : QStringLiteral("Horizontal");
}

void TETemplateDocument::setIsSystemTemplate(bool isSystemTemplate) {
    if (isSystemTemplate_ == isSystemTemplate) {
        return;
    }
    const bool old = std::exchange(isSystemTemplate_, isSystemTemplate);
    Q_EMIT changed(QStringLiteral("isSystemTemplate"), old);
}

QList<const TETemplateLayer*> TETemplateDocument::stackingOrder() const {
    return QList<const TETemplateLayer*>(stack_.cbegin(), stack_.cend());
}

TETemplateLayer* TETemplateDocument::selectedLayer() const {
    return selectedLayer_.data();
}

// A layer not in this document becomes a null selection. changed is emitted even when the
// selection does not change.
void TETemplateDocument::setSelectedLayer(TETemplateLayer* layer) {
    if (layer != nullptr && !layers_.contains(layer)) {
        layer = nullptr;
    }
    TETemplateLayer* previous = selectedLayer_.data();
    if (previous != nullptr) {
        previous->discardCursorTimer();
    }
    selectedLayer_ = layer;
    Q_EMIT changed(QStringLiteral("selectedLayer"), QVariant::fromValue(previous));
}

void TETemplateDocument::updateFrameFromProperties() {
    frame_ = QRectF(0.0, 0.0, static_cast<double>(width_), static_cast<double>(height_));
    Q_EMIT needsDisplay();
}

// Swaps width and height through the setters, so each registers its own undo step and signal; 800
// by 600 becomes 600 by 800, "Vertical".
void TETemplateDocument::changeTemplateOrientation() {
    const qint64 oldWidth = width_;
    const qint64 oldHeight = height_;
    setWidth(oldHeight);
    setHeight(oldWidth);
    setOrientation(orientationForSize(width_, height_));
    updateFrameFromProperties();
    Q_EMIT orientationChanged();
}

// Any key other than "width" sets the height.
void TETemplateDocument::updateWidthOrHeight(const QString& key, double value) {
    if (key == QLatin1String("width")) {
        setWidth(TEUtils::truncatedInteger(value));
    } else {
        setHeight(TEUtils::truncatedInteger(value));
    }
    updateFrameFromProperties();
    Q_EMIT orientationChanged();
}

std::unique_ptr<TETemplateDocument> TETemplateDocument::copy() const {
    // The new document has no undo manager, so these setters register nothing. Its layers are
    // added in list order, so its stacking order follows the list order.
    auto document = std::make_unique<TETemplateDocument>(frame_);
    document->setWidth(width_);
    document->setHeight(height_);
    document->setOrientation(orientation_);
    document->setBackgroundColor(backgroundColor_);
    document->setTemplateName(templateName_ + QStringLiteral(" Copy"));
    for (const TETemplateLayer* layer : layers_) {
        document->addLayer(layer->copy());
    }
    return document;
}

// Not owned; the destructor still calls into it, so it must outlive the document or be replaced
// first.
void TETemplateDocument::setUndoManager(UndoManager* undoManager) {
    undoManager_ = undoManager;
}

// Removes every action the manager holds, not only this document's.
void TETemplateDocument::resetUndoManager() {
    if (undoManager_ != nullptr) {
        undoManager_->removeAllActions();
    }
}

// With no selected layer the edit is dropped, and the handler is not called either.
void TETemplateDocument::valueChangedForAttribute(const QString& attribute, const QString& value) {
    TETemplateLayer* layer = selectedLayer();
    if (layer == nullptr) {
        return;
    }
    if (attributeEditHandler_) {
        attributeEditHandler_(attribute, value);
    } else {
        applyAttributeEdit(*layer, attribute, value);
    }
}

void TETemplateDocument::setAttributeEditHandler(AttributeEditHandler handler) {
    attributeEditHandler_ = std::move(handler);
}

void TETemplateDocument::applyAttributeEdit(TETemplateLayer& layer, const QString& attribute,
                                            const QString& value) {
    const qint64 number = TemplateFile::integerValue(value);
    // The parsed number is clamped to the int range before it becomes a coordinate.
    const auto v = static_cast<double>(std::clamp<qint64>(number, std::numeric_limits<int>::min(),
                                                          std::numeric_limits<int>::max()));
    QRectF frame = layer.frame();
    if (attribute == QLatin1String("width")) {
        // With the aspect ratio kept, a 100 by 50 frame set to width 200 gets height 50 × 2 = 100,
        // computed in float.
        if (layer.keepAspectRatio() && frame.width() != 0.0) {
            frame.setHeight(static_cast<float>(frame.height()) *
                            static_cast<float>(v / frame.width()));
        }
        frame.setWidth(v);
    } else if (attribute == QLatin1String("height")) {
        if (layer.keepAspectRatio() && frame.height() != 0.0) {
            frame.setWidth(static_cast<float>(frame.width()) *
                           static_cast<float>(v / frame.height()));
        }
        frame.setHeight(v);
    } else if (attribute == QLatin1String("top")) {
        frame.moveTop(v);
    } else if (attribute == QLatin1String("left")) {
        frame.moveLeft(v);
    }
    // The integer properties are truncated copies of the new frame, so fractional sizes from
    // aspect scaling round toward zero.
    layer.setFrame(frame);
    layer.setTop(TEUtils::truncatedInteger(frame.y()));
    layer.setLeft(TEUtils::truncatedInteger(frame.x()));
    layer.setWidth(TEUtils::truncatedInteger(frame.width()));
    layer.setHeight(TEUtils::truncatedInteger(frame.height()));
}

bool TETemplateDocument::save() {
    return TemplateFile::save(*this);
}

bool TETemplateDocument::saveAsImageAtURL(const QString& path) const {
    // Renders a preview of the document and writes it as an image to the given path.
    return ImageAdditions::saveImageAtURL(TemplateFile::renderPreview(*this), path);
}
