#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TETemplateLayer;
class UndoManager;

// A template page in memory: its size, background, name and layers. The document owns its layers.
// `layers()` keeps the order in which layers were added (or sortLayersByOrder()'s) and is the order
// they are written to the file; the page's stacking, back to front, is `stackingOrder()`, which a
// layer's setOrder() rearranges.
//
// Property changes emit changed(property, oldValue): "width", "height", "backgroundColor",
// "templateName", "orientation", "isSystemTemplate", "selectedLayer" and "layers" (the old list).
// A width or height change registers updateWidthOrHeight() with the old value as its undo action,
// a background change restores the old colour; registrations need an undo manager (the editor's),
// a document without one records nothing.
class TETemplateDocument : public QObject {
    Q_OBJECT

public:
    using AttributeEditHandler =
        std::function<void(const QString& attribute, const QString& value)>;

    // An empty document: no layers, white background, the frame's size truncated to integers.
    explicit TETemplateDocument(const QRectF& frame = QRectF());
    ~TETemplateDocument() override;
    TETemplateDocument(const TETemplateDocument&) = delete;
    TETemplateDocument& operator=(const TETemplateDocument&) = delete;

    const QList<TETemplateLayer*>& layers() const { return layers_; }
    // The layers back to front, as they are drawn. A const document hands out const layers, so
    // what only reads it (drawing) cannot change them.
    const QList<TETemplateLayer*>& stackingOrder() { return stack_; }
    QList<const TETemplateLayer*> stackingOrder() const;
    // Appends the layer to layers() and puts it on top of the stacking. Returns it.
    TETemplateLayer* addLayer(std::unique_ptr<TETemplateLayer> layer);
    // Puts the layer at `listIndex` in layers() and at `stackIndex` in the stacking (back to
    // front), each clamped to the list's bounds; how a deleted layer goes back to its place.
    // Returns it, or nothing for a layer that belongs to a document.
    TETemplateLayer* insertLayer(std::unique_ptr<TETemplateLayer> layer, qsizetype listIndex,
                                 qsizetype stackIndex);
    // Removes the layer from the document and hands it back (nothing when it is not one of
    // ours). A removed selected layer leaves the selection empty.
    std::unique_ptr<TETemplateLayer> deleteLayer(TETemplateLayer* layer);
    // Sorts layers() by order, highest first; equal orders keep their relative position.
    void sortLayersByOrder();

    qint64 width() const { return width_; }
    void setWidth(qint64 width);
    qint64 height() const { return height_; }
    void setHeight(qint64 height);
    const QColor& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    // The name of the template's folder in the templates folder.
    const QString& templateName() const { return templateName_; }
    void setTemplateName(const QString& name);
    // "Vertical" or "Horizontal".
    const QString& orientation() const { return orientation_; }
    void setOrientation(const QString& orientation);
    // "Vertical" when height > width, else "Horizontal".
    static QString orientationForSize(qint64 width, qint64 height);
    bool isSystemTemplate() const { return isSystemTemplate_; }
    void setIsSystemTemplate(bool isSystemTemplate);

    // None or one of layers(). Selecting a layer that is not ours selects none. Every call ends
    // text editing on the previously selected layer and emits changed("selectedLayer").
    TETemplateLayer* selectedLayer() const;
    void setSelectedLayer(TETemplateLayer* layer);

    // Always (0, 0, width, height).
    const QRectF& frame() const { return frame_; }
    void updateFrameFromProperties();

    // Swaps width and height, sets the orientation and tells the canvas. Layers do not move.
    void changeTemplateOrientation();
    // Sets "width" (any other key: the height) to the value truncated, refreshes the frame and
    // tells the canvas. The undo action of a size change.
    void updateWidthOrHeight(const QString& key, double value);

    // A new document with the same size, orientation and background, named `templateName` +
    // " Copy", holding a copy of every layer in list order (stacked in that order). Not a shipped
    // template, nothing selected, no undo manager.
    std::unique_ptr<TETemplateDocument> copy() const;

    // The editor's undo manager, or none (the default; registrations are then dropped). The
    // manager must outlive the document or be detached first.
    UndoManager* undoManager() const { return undoManager_; }
    void setUndoManager(UndoManager* undoManager);
    // Drops every undo and redo action.
    void resetUndoManager();

    // A numeric edit of the selected layer's "width", "height", "top" or "left" (value read as an
    // integer). Ignored without a selected layer. The editor installs its selection overlay as
    // the handler; without one the edit is applied to the selected layer directly (a size edit of
    // a layer with a locked aspect ratio scales the other side with it).
    void valueChangedForAttribute(const QString& attribute, const QString& value);
    void setAttributeEditHandler(AttributeEditHandler handler);

    // Writes the template folder into the templates folder of the data directory. False when
    // template.xml could not be written.
    bool save();
    // Renders the page (TemplateFile::renderPreview()) and writes it as PNG. False when it could
    // not be drawn or written.
    bool saveAsImageAtURL(const QString& path) const;

Q_SIGNALS:
    void changed(const QString& property, const QVariant& oldValue);
    void needsDisplay();
    // The page's size or orientation changed; the canvas re-fits it.
    void orientationChanged();

private:
    friend class TETemplateLayer;

    // Moves `layer` directly below the first layer (back to front) whose order is greater than
    // its own, or on top when there is none.
    void restackLayer(TETemplateLayer* layer);
    void applyAttributeEdit(TETemplateLayer& layer, const QString& attribute, const QString& value);
    void sizeChanged(const char* property, qint64 oldValue);

    std::vector<std::unique_ptr<TETemplateLayer>> owned_;
    QList<TETemplateLayer*> layers_;
    QList<TETemplateLayer*> stack_;
    qint64 width_ = 0;
    qint64 height_ = 0;
    QColor backgroundColor_;
    QString templateName_;
    QString orientation_;
    bool isSystemTemplate_ = false;
    QPointer<TETemplateLayer> selectedLayer_;
    QRectF frame_;
    UndoManager* undoManager_ = nullptr;
    AttributeEditHandler attributeEditHandler_;
};
