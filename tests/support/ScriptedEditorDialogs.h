#pragma once

#include "editor/EditorDialogs.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

// What a ScriptedEditorDialogs was asked, shared with the test after the window took the dialogs.
struct EditorDialogsLog {
    QStringList alerts;
    QStringList questions;
    QStringList openFileTitles;
    QList<QUrl> openedUrls;
    int beeps = 0;
    // The answers, taken from the front; an empty list answers Cancel or "" (cancelled).
    QList<bool> yesAnswers;
    QStringList openFileAnswers;
    QStringList saveFileAnswers;
    QList<QColor> colorAnswers;
    int colorRequests = 0;
};

// The editor's dialogs answered from a script, recording every request.
class ScriptedEditorDialogs : public EditorDialogs {
public:
    explicit ScriptedEditorDialogs(std::shared_ptr<EditorDialogsLog> log) : log_(std::move(log)) {}

    void showAlert(const QString& message, const QString&) override { log_->alerts << message; }
    bool askYesCancel(const QString& question, const QString&) override {
        log_->questions << question;
        return !log_->yesAnswers.isEmpty() && log_->yesAnswers.takeFirst();
    }
    QString openFile(const QString& title, const QStringList&) override {
        log_->openFileTitles << title;
        return log_->openFileAnswers.isEmpty() ? QString() : log_->openFileAnswers.takeFirst();
    }
    QString saveFile(const QString&, const QString&) override {
        return log_->saveFileAnswers.isEmpty() ? QString() : log_->saveFileAnswers.takeFirst();
    }
    QColor chooseColor(const QColor&) override {
        ++log_->colorRequests;
        return log_->colorAnswers.isEmpty() ? QColor() : log_->colorAnswers.takeFirst();
    }
    void openUrl(const QUrl& url) override { log_->openedUrls << url; }
    void beep() override { ++log_->beeps; }

private:
    std::shared_ptr<EditorDialogsLog> log_;
};
