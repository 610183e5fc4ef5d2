#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QUrl>

// Everything the editor asks of the user or the desktop outside its own window: alerts, Yes/Cancel
// questions, file dialogs, the colour dialog, opening a web address and the beep. The window holds
// one; tests give it one that answers from a script.
class EditorDialogs {
public:
    virtual ~EditorDialogs() = default;

    // A message with an OK button.
    virtual void showAlert(const QString& message, const QString& informativeText) = 0;
    // True for Yes, false for Cancel.
    virtual bool askYesCancel(const QString& question, const QString& informativeText) = 0;
    // The chosen file's path, or an empty string when cancelled. `nameFilters` as QFileDialog
    // takes them ("Pictures (*.png *.jpg)").
    virtual QString openFile(const QString& title, const QStringList& nameFilters) = 0;
    // The path to write to, or an empty string when cancelled.
    virtual QString saveFile(const QString& title, const QString& suggestedName) = 0;
    // An opaque colour, starting from `initial`; an invalid colour when cancelled.
    virtual QColor chooseColor(const QColor& initial) = 0;
    virtual void openUrl(const QUrl& url) = 0;
    virtual void beep() = 0;
};
