#pragma once

#include <QObject>
#include <QString>
#include <memory>

class MainWindow;
class OperationQueue;
class QAbstractButton;

// Owns the main window and runs the start-up: settings defaults, crash handler, logging, the data
// directory tree and the print queue. Serves the toolbar and help buttons afterwards.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // Main window set-up: builds the window, styles the toolbar, registers the window's defaults.
    void awakeFromNib();
    // The launch sequence; returns false when the process must end (unsupported Qt runtime).
    bool applicationDidFinishLaunching();

    MainWindow* window() const { return window_.get(); }
    QString images_directory() const { return images_directory_; }
    OperationQueue* printOperationsQueue() const { return printOperationsQueue_.get(); }

    void helpButtonPressed(QAbstractButton* sender);
    void helpSupportButtonPressed(QAbstractButton* sender);
    void openImagesDirectoryButtonPressed(QAbstractButton* sender);
    void selectBrandingTemplate(QAbstractButton* sender);
    void homeButtonDidPressed(QAbstractButton* sender);
    void aboutButtonPressed(QAbstractButton* sender);

    // True when a Qt runtime of version `runtime` can run a build made against `built`.
    static bool isToolkitSupported(const QString& runtime, const QString& built);

private:
    bool setupLogging();
    void setupDirectories();
    void connectButtons();

    std::unique_ptr<MainWindow> window_;
    QString images_directory_;
    std::unique_ptr<OperationQueue> printOperationsQueue_;
};
