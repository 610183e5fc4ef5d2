/*
 * Builds and keeps the layers table. reload() tears down the old rows and their layer connections,
 * then builds one cell widget per layer: an eye button, a name label, and raise and lower buttons.
 * layers_ mirrors the list it was given, row for row. Each row listens to its layer's changed
 * signal: name, photo number and hidden changes redraw the row, and order changes are reported as
 * layerOrderChanged. The reloading_ flag keeps selection changes made by reload() and
 * selectLayer() from being reported as the user's choice. showOrderButtons still runs on every
 * selection change. Delete, Ctrl+Z and Ctrl+Y become signals instead of being handled here.
 */
#include "editor/TELayersTable.h"

#include "templates/TETemplateLayer.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

// These object names are also lookup keys: refreshRow and rowButton find a row's child widgets
// with findChild by these names.
const QString kEyeButton = QStringLiteral("eyeButton");
const QString kIncreaseButton = QStringLiteral("increaseOrderButton");
const QString kDecreaseButton = QStringLiteral("decreaseOrderButton");
const QString kNameLabel = QStringLiteral("layerName");
// Every row gets this height, set as the vertical header's default section size.
constexpr int kRowHeight = 30;

// The eye of the visibility button, drawn here: open for a shown layer ("eye.open"), struck
// through for a hidden one ("eye.hide").
QIcon eyeIcon(bool open) {
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1.5));
    // The outline goes from (2,10) over a curve with control point (10,1) to (18,10), then back
    // under (10,19). An open eye gets a filled pupil of radius 3 at the centre; a closed one gets
    // a diagonal stroke from (3,17) to (17,3).
    QPainterPath outline;
    outline.moveTo(2, 10);
    outline.quadTo(10, 1, 18, 10);
    outline.quadTo(10, 19, 2, 10);
    painter.drawPath(outline);
    if (open) {
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(10, 10), 3, 3);
    } else {
        painter.drawLine(QPointF(3, 17), QPointF(17, 3));
    }
    // The painter is ended before the pixmap is turned into an icon.
    painter.end();
    return QIcon(pixmap);
}

QToolButton* rowToolButton(const QString& identifier, const QString& tip) {
    auto* button = new QToolButton;
    button->setObjectName(identifier);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // Clicking a row button leaves keyboard focus on the table, where keyPressEvent handles
    // Delete, Ctrl+Z and Ctrl+Y.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TELayersTable::TELayersTable(QWidget* parent) : QTableWidget(0, 1, parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The items are empty placeholders; the visible text is in each cell widget's label, so
    // editing the items would show nothing.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    connect(this, &QTableWidget::itemSelectionChanged, this, &TELayersTable::userSelectionChanged);
}

// For a layer named "Photo" with photo number 2, gives "Photo 2"; a layer already named "Photo 2"
// stays as it is. The check is a plain suffix test, so "Photo 12" with number 2 also stays
// unchanged.
QString TELayersTable::rowText(const TETemplateLayer& layer) {
    const QString& name = layer.name();
    if (layer.type() == TELayerType::Photo) {
        const QString number = QString::number(layer.photoNumber());
        if (!name.endsWith(number)) {
            return name + QLatin1Char(' ') + number;
        }
    }
    return name;
}

void TELayersTable::reload(const QList<TETemplateLayer*>& layers, TETemplateLayer* selected) {
    // Set before clearSelection and setRowCount, which can emit itemSelectionChanged, so that no
    // layerSelected comes from rebuilding.
    reloading_ = true;
    // Without this, layers dropped from the list would keep refreshing, or reporting order changes
    // through, this table.
    for (const QMetaObject::Connection& connection : layerConnections_) {
        disconnect(connection);
    }
    layerConnections_.clear();
    clearSelection();
    // The old rows' widgets are deleted later; hidden now, none shows under the new ones.
    for (int row = 0; row < rowCount(); ++row) {
        if (QWidget* cell = cellWidget(row, 0)) {
            cell->hide();
        }
        removeCellWidget(row, 0);
    }
    setRowCount(0);
    layers_.clear();
    // Every item is dropped at zero rows, then all rows are made again.
    setRowCount(static_cast<int>(layers.size()));
    for (int row = 0; row < layers.size(); ++row) {
        TETemplateLayer* layer = layers.at(row);
        layers_.append(layer);
        // The placeholder item gives selectedItems() and item(row, 0) something to return for this
        // row.
        setItem(row, 0, new QTableWidgetItem);

        auto* cell = new QWidget;
        auto* layout = new QHBoxLayout(cell);
        layout->setContentsMargins(4, 0, 2, 0);
        layout->setSpacing(2);
        auto* eye = rowToolButton(kEyeButton, tr("Hide or show the layer"));
        auto* name = new QLabel;
        name->setObjectName(kNameLabel);
        name->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        auto* raise = rowToolButton(kIncreaseButton, tr("Bring forward"));
        raise->setArrowType(Qt::UpArrow);
        auto* lower = rowToolButton(kDecreaseButton, tr("Send backward"));
        lower->setArrowType(Qt::DownArrow);
        layout->addWidget(eye);
        layout->addWidget(name, 1);
        layout->addWidget(raise);
        layout->addWidget(lower);
        setCellWidget(row, 0, cell);

        // If the layer is destroyed before the next reload, the guarded pointer turns null and a
        // click on the eye is ignored.
        QPointer<TETemplateLayer> guarded(layer);
        connect(eye, &QToolButton::clicked, this, [this, guarded] {
            if (guarded) {
                Q_EMIT visibilityButtonPressed(guarded.data());
            }
        });
        // The raise and lower buttons carry no layer. The window applies them to the selected
        // layer, which is the only row that shows them.
        connect(raise, &QToolButton::clicked, this, [this] { Q_EMIT orderButtonPressed(1); });
        connect(lower, &QToolButton::clicked, this, [this] { Q_EMIT orderButtonPressed(-1); });
        // Stored so the next reload can disconnect it. Qt also drops the connection if the layer,
        // its sender, is destroyed.
        layerConnections_.push_back(
            connect(layer, &TETemplateLayer::changed, this, [this, layer](const QString& property) {
                if (property == QLatin1String("name") || property == QLatin1String("photoNumber") ||
                    property == QLatin1String("hidden")) {
                    refreshRow(layer);
                } else if (property == QLatin1String("order")) {
                    Q_EMIT layerOrderChanged();
                }
            }));
        refreshRow(layer);
    }
    reloading_ = false;
    // Runs after the flag is cleared; selectLayer sets and restores the flag itself.
    selectLayer(selected);
}

void TELayersTable::refreshRow(TETemplateLayer* layer) {
    const int row = rowOfLayer(layer);
    // A layer that is not listed, or a row with no cell widget, is left alone.
    QWidget* cell = row < 0 ? nullptr : cellWidget(row, 0);
    if (cell == nullptr) {
        return;
    }
    cell->findChild<QLabel*>(kNameLabel)->setText(rowText(*layer));
    cell->findChild<QToolButton*>(kEyeButton)->setIcon(eyeIcon(!layer->isHidden()));
}

void TELayersTable::selectLayer(TETemplateLayer* layer) {
    // The old value is restored instead of clearing the flag, so a call made while reloading keeps
    // suppressing reports.
    const bool wasReloading = reloading_;
    reloading_ = true;
    const int row = rowOfLayer(layer);
    if (row < 0) {
        clearSelection();
    } else {
        selectRow(row);
        scrollToItem(item(row, 0));
    }
    reloading_ = wasReloading;
    showOrderButtons();
}

TETemplateLayer* TELayersTable::layerAtRow(int row) const {
    // Entries are QPointers, so the row of a destroyed layer yields null; an out-of-range row does
    // too.
    return row >= 0 && row < layers_.size() ? layers_.at(row).data() : nullptr;
}

int TELayersTable::rowOfLayer(const TETemplateLayer* layer) const {
    if (layer == nullptr) {
        return -1;
    }
    for (int row = 0; row < layers_.size(); ++row) {
        if (layers_.at(row) == layer) {
            return row;
        }
    }
    return -1;
}

QAbstractButton* TELayersTable::rowButton(int row, const QString& identifier) const {
    // An out-of-range row or a row with no cell widget gives null.
    QWidget* cell = row >= 0 && row < rowCount() ? cellWidget(row, 0) : nullptr;
    return cell == nullptr ? nullptr : cell->findChild<QToolButton*>(identifier);
}

void TELayersTable::userSelectionChanged() {
    // Runs before the reloading_ check, so the raise and lower buttons follow programmatic
    // selections as well.
    showOrderButtons();
    if (reloading_) {
        return;
    }
    const QList<QTableWidgetItem*> items = selectedItems();
    Q_EMIT layerSelected(items.isEmpty() ? nullptr : layerAtRow(items.first()->row()));
}

void TELayersTable::showOrderButtons() {
    const QList<QTableWidgetItem*> items = selectedItems();
    // With nothing selected this is −1, and every row's raise and lower buttons are hidden.
    const int selectedRow = items.isEmpty() ? -1 : items.first()->row();
    for (int row = 0; row < rowCount(); ++row) {
        for (const QString& identifier : {kIncreaseButton, kDecreaseButton}) {
            if (QAbstractButton* button = rowButton(row, identifier)) {
                button->setVisible(row == selectedRow);
            }
        }
    }
}

void TELayersTable::keyPressEvent(QKeyEvent* event) {
    // The key is taken even with no row selected; withSelection lets the receiver choose between
    // deleting and beeping.
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        Q_EMIT deleteKeyPressed(!selectedItems().isEmpty());
        return;
    }
    // Only Control alone matches, so Ctrl+Shift+Z goes to the default handling.
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_Z) {
        Q_EMIT undoKeyPressed();
        return;
    }
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_Y) {
        Q_EMIT redoKeyPressed();
        return;
    }
    // Other keys, such as the arrows, go to the table; moving the selection with them reaches
    // userSelectionChanged.
    QTableWidget::keyPressEvent(event);
}
