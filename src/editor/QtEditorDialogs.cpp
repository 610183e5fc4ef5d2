/*
 * Answers EditorDialogs with Qt's standard dialogs, each modal and parented to the window through
 * a QPointer. The pointer becomes null once that window is destroyed, so the dialogs then open
 * unparented.
 */
#include "editor/QtEditorDialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

void QtEditorDialogs::showAlert(const QString& message, const QString& informativeText) {
    QMessageBox alert(parent_.data());
    alert.setIcon(QMessageBox::Warning);
    alert.setText(message);
    alert.setInformativeText(informativeText);
    alert.exec();
}

bool QtEditorDialogs::askYesCancel(const QString& question, const QString& informativeText) {
    QMessageBox box(parent_.data());
    box.setIcon(QMessageBox::Question);
    box.setText(question);
    box.setInformativeText(informativeText);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
    // Cancel is the default, so Return alone answers false.
    box.setDefaultButton(QMessageBox::Cancel);
    // Any answer other than Yes, closing the box included, gives false.
    return box.exec() == QMessageBox::Yes;
}

QString QtEditorDialogs::openFile(const QString& title, const QStringList& nameFilters) {
    // QFileDialog separates filters with ";;"; the start directory is left to the dialog.
    return QFileDialog::getOpenFileName(parent_.data(), title, QString(),
                                        nameFilters.join(QStringLiteral(";;")));
}

QString QtEditorDialogs::saveFile(const QString& title, const QString& suggestedName) {
    return QFileDialog::getSaveFileName(parent_.data(), title, suggestedName);
}

QColor QtEditorDialogs::chooseColor(const QColor& initial) {
    // No alpha channel: the template file stores none.
    return QColorDialog::getColor(initial, parent_.data());
}

void QtEditorDialogs::openUrl(const QUrl& url) {
    // Whether the desktop could open the address is not reported.
    QDesktopServices::openUrl(url);
}

void QtEditorDialogs::beep() {
    QApplication::beep();
}
