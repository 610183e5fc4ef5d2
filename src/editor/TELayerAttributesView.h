#pragma once

#include <QColor>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class EditorDialogs;
class TETemplateLayer;

// The attributes of the selected layer: a block with its position, size, rotation and aspect
// lock, and below it the panel of its kind ("textLayerOptionsView", "photoLayerOptionsView",
// "shapeLayerOptionsView", "imageLayerOptionsView", "profilePhotoOptionsView",
// "imageDataLayerOptionsView"). Every control shows the layer's value at once and writes a change
// straight to the layer (one undo step each), except position and size, which go to the window
// (numericAttributeEdited) to be applied through the selection overlay. Colour controls list the
// named colours and "Other…" (the colour dialog), opaque colours only.
class TELayerAttributesView : public QWidget {
    Q_OBJECT

public:
    // The largest position or size a field takes.
    static constexpr int kLargestValue = 100000;

    // `dialogs` must outlive the view.
    explicit TELayerAttributesView(EditorDialogs& dialogs, QWidget* parent = nullptr);
    ~TELayerAttributesView() override;

    // Shows the layer's block and the panel of its kind; none hides them all.
    void toggleOptionsView(TETemplateLayer* layer);
    TETemplateLayer* currentLayer() const { return layer_.data(); }
    // The panel shown now, or none.
    QWidget* visiblePanel() const;
    // Shows the layer's values again (after a refused edit).
    void refresh();

Q_SIGNALS:
    // A position or size field ("left", "top", "width", "height") was edited.
    void numericAttributeEdited(const QString& attribute, qint64 value);
    void changeImageRequested();

private:
    using Refresher = std::function<void(const TETemplateLayer&)>;

    QWidget* makeGeometryBlock();
    QWidget* makePanel(const QString& identifier, const std::function<void(QWidget*)>& fill);
    void addTextStyleControls(QWidget* panel);
    void addShadowControls(QWidget* panel);
    // A spin box bound to an integer property.
    void addIntegerField(QWidget* panel, const QString& label, const QString& identifier, int low,
                         int high, const std::function<qint64(const TETemplateLayer&)>& read,
                         const std::function<void(TETemplateLayer&, qint64)>& write);
    void addCheckBox(QWidget* panel, const QString& label, const QString& identifier,
                     const std::function<bool(const TETemplateLayer&)>& read,
                     const std::function<void(TETemplateLayer&, bool)>& write);
    // A pop-up of fixed choices bound to an index property.
    void addChoice(QWidget* panel, const QString& label, const QString& identifier,
                   const QStringList& titles,
                   const std::function<qint64(const TETemplateLayer&)>& read,
                   const std::function<void(TETemplateLayer&, qint64)>& write);
    void addColor(QWidget* panel, const QString& label, const QString& identifier,
                  const std::function<QColor(const TETemplateLayer&)>& read,
                  const std::function<void(TETemplateLayer&, const QColor&)>& write);
    void addRow(QWidget* panel, const QString& label, QWidget* control);

    EditorDialogs& dialogs_;
    QPointer<TETemplateLayer> layer_;
    QMetaObject::Connection layerConnection_;
    QWidget* geometryBlock_ = nullptr;
    QList<QWidget*> panels_;
    std::vector<Refresher> refreshers_;
};
