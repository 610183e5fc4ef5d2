#pragma once

#include <QMainWindow>

class QFrame;
class QToolButton;
class QPushButton;
class QWidget;

// The main window: a dark toolbar strip on top, the help panel, and the content area that holds
// the web front end. It only lays out its controls; AppDelegate wires them up.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The toolbar strip's height, which is also the content area's distance from the top.
    static constexpr int kToolBarHeight = 79;

    explicit MainWindow(QWidget* parent = nullptr);

    QFrame* topToolBarWrapperView() const { return topToolBarWrapperView_; }
    QWidget* helpView() const { return helpView_; }
    QWidget* contentArea() const { return contentArea_; }

    QToolButton* helpButton() const { return helpButton_; }
    QToolButton* openImagesDirectoryButton() const { return openImagesDirectoryButton_; }
    QToolButton* templateEditorButton() const { return templateEditorButton_; }
    QToolButton* homeButton() const { return homeButton_; }
    QToolButton* printSettingsButton() const { return printSettingsButton_; }

    QPushButton* supportButton() const { return supportButton_; }
    QPushButton* sendDebugLogButton() const { return sendDebugLogButton_; }
    QPushButton* aboutButton() const { return aboutButton_; }

private:
    QToolButton* addToolButton(const QString& title, const QString& toolTip);

    QFrame* topToolBarWrapperView_ = nullptr;
    QWidget* helpView_ = nullptr;
    QWidget* contentArea_ = nullptr;
    QToolButton* helpButton_ = nullptr;
    QToolButton* openImagesDirectoryButton_ = nullptr;
    QToolButton* templateEditorButton_ = nullptr;
    QToolButton* homeButton_ = nullptr;
    QToolButton* printSettingsButton_ = nullptr;
    QPushButton* supportButton_ = nullptr;
    QPushButton* sendDebugLogButton_ = nullptr;
    QPushButton* aboutButton_ = nullptr;
};
