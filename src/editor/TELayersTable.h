#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTableWidget>
#include <vector>

class QAbstractButton;
class TETemplateLayer;

// The editor's layers table: one row per layer in the document's list order (the window sorts it
// by order, highest first), each with the layer's name, an eye button that hides or shows it, and
// raise and lower buttons shown only in the selected row. It reports what the user does and
// leaves every change to the window.
class TELayersTable : public QTableWidget {
    Q_OBJECT

public:
    explicit TELayersTable(QWidget* parent = nullptr);

    // The row's text: the layer's name; for a "Photo" layer whose name does not already end in
    // its photo number, the name, a space and the number.
    static QString rowText(const TETemplateLayer& layer);

    // Rebuilds the rows from `layers` and selects the row of `selected` (none: no row).
    void reload(const QList<TETemplateLayer*>& layers, TETemplateLayer* selected);
    // Selects exactly the row of `layer` (none: no row) and scrolls it into view, without
    // reporting it as the user's choice.
    void selectLayer(TETemplateLayer* layer);
    TETemplateLayer* layerAtRow(int row) const;
    int rowOfLayer(const TETemplateLayer* layer) const;
    // The row's eye, raise and lower buttons ("eyeButton", "increaseOrderButton",
    // "decreaseOrderButton"); none for a row that is not there.
    QAbstractButton* rowButton(int row, const QString& identifier) const;

Q_SIGNALS:
    // The user picked a row (none: cleared the selection).
    void layerSelected(TETemplateLayer* layer);
    void visibilityButtonPressed(TETemplateLayer* layer);
    // +1 raises the selected layer, −1 lowers it.
    void orderButtonPressed(int step);
    // A listed layer's order changed (by the window or by undo); the list needs sorting.
    void layerOrderChanged();
    // Delete or Backspace; `withSelection` false when no row is selected.
    void deleteKeyPressed(bool withSelection);
    // Ctrl+Z (undo) or Ctrl+Y (redo), as on the canvas.
    void undoKeyPressed();
    void redoKeyPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void userSelectionChanged();
    void showOrderButtons();
    void refreshRow(TETemplateLayer* layer);

    QList<QPointer<TETemplateLayer>> layers_;
    std::vector<QMetaObject::Connection> layerConnections_;
    bool reloading_ = false;
};
