#pragma once

#include <QColor>
#include <QComboBox>

class EditorDialogs;

// A colour pop-up: the named colours a template can store (the colour table's opaque ones), then
// "Other…", which asks the colour dialog. A colour outside the table shows as its own first entry
// ("#rrggbb"). Only the user's choices are announced, always opaque.
class TEColorPopUp : public QComboBox {
    Q_OBJECT

public:
    static const QString kOtherTitle;

    // `dialogs` must outlive the pop-up.
    explicit TEColorPopUp(EditorDialogs& dialogs, QWidget* parent = nullptr);

    // Shows the colour without announcing it.
    void setColor(const QColor& color);
    const QColor& color() const { return color_; }

Q_SIGNALS:
    void colorChosen(const QColor& color);

private:
    void chosen(int index);

    EditorDialogs& dialogs_;
    QColor color_;
};
