/*
 * Fills a combo box with the colour table's opaque entries and "Other…". It keeps at most one
 * leading custom entry, tagged by its data, for a colour not in the list. setColor rebuilds that
 * entry with signals blocked; a user's activation goes to chosen, which resolves the colour and
 * emits colorChosen.
 */
#include "editor/TEColorPopUp.h"

#include "editor/EditorDialogs.h"
#include "templates/TEColor.h"
#include "templates/TEUtils.h"

#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>

namespace {

const QString kCustomEntry = QStringLiteral("custom");

QIcon swatch(const QColor& color) {
    QPixmap pixmap(14, 14);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    // Shrinking by one pixel keeps the grey outline inside the 14 × 14 swatch.
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

} // namespace

const QString TEColorPopUp::kOtherTitle = QStringLiteral("Other…");

TEColorPopUp::TEColorPopUp(EditorDialogs& dialogs, QWidget* parent)
    : QComboBox(parent), dialogs_(dialogs) {
    const QMap<QString, QColor>& table = TEUtils::getColorMappings();
    for (auto it = table.begin(); it != table.end(); ++it) {
        // The template file stores no alpha: a see-through colour would print black.
        if (it.value().alpha() == 255) {
            addItem(swatch(it.value()), it.key(), it.value());
        }
    }
    addItem(kOtherTitle);
    connect(this, &QComboBox::activated, this, &TEColorPopUp::chosen);
}

void TEColorPopUp::setColor(const QColor& color) {
    const QSignalBlocker blocker(this);
    color_ = color;
    if (itemData(0).toString() == kCustomEntry) {
        removeItem(0);
    }
    for (int index = 0; index < count(); ++index) {
        const QColor listed = itemData(index).value<QColor>();
        // Compares red, green and blue only; an invalid colour never matches and becomes the
        // "None" entry.
        if (listed.isValid() && color.isValid() && listed.rgb() == color.rgb()) {
            setCurrentIndex(index);
            return;
        }
    }
    const QString title =
        color.isValid() ? TEColor::hexadecimalValueOfAnNSColor(color) : tr("None");
    insertItem(0, color.isValid() ? swatch(color) : QIcon(), title, kCustomEntry);
    setCurrentIndex(0);
}

void TEColorPopUp::chosen(int index) {
    QColor chosenColor = itemData(index).value<QColor>();
    if (itemText(index) == kOtherTitle) {
        chosenColor = dialogs_.chooseColor(color_);
    }
    // An invalid result, such as a cancelled dialog, shows the current colour again and emits
    // nothing.
    if (!chosenColor.isValid()) {
        setColor(color_);
        return;
    }
    // Forced opaque before it is shown and emitted.
    chosenColor.setAlpha(255);
    setColor(chosenColor);
    Q_EMIT colorChosen(chosenColor);
}
