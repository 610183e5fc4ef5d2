#pragma once

#include "editor/EditorDialogs.h"

#include <QPointer>
#include <QWidget>

// The editor's dialogs on the desktop: message boxes, file dialogs, the desktop's web browser and
// the system beep. Dialogs are modal to the parent window while it exists.
class QtEditorDialogs : public EditorDialogs {
public:
    explicit QtEditorDialogs(QWidget* parent = nullptr) : parent_(parent) {}

    void showAlert(const QString& message, const QString& informativeText) override;
    bool askYesCancel(const QString& question, const QString& informativeText) override;
    QString openFile(const QString& title, const QStringList& nameFilters) override;
    QString saveFile(const QString& title, const QString& suggestedName) override;
    QColor chooseColor(const QColor& initial) override;
    void openUrl(const QUrl& url) override;
    void beep() override;

private:
    QPointer<QWidget> parent_;
};
