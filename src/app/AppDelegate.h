#pragma once

#include "editor/TEMasterWindowController.h"
#include "support/Reachability.h"

#include <QObject>
#include <QString>
#include <memory>

class MainWindow;
class OperationQueue;
class PrintController;
class PrintSettingsWindow;
class QAbstractButton;
class SendDebugLogWindowController;
class WebViewWrapper;

// Owns the main window and runs the start-up: settings defaults, crash handler, logging, the data
// directory tree and the print queue. Serves the toolbar and help buttons afterwards.
class AppDelegate : public QObject, public TEMasterWindowControllerDelegate {
    Q_OBJECT
public:
    // Opens a folder in the desktop's file manager; found on PATH.
    static constexpr const char* kFolderOpener = "xdg-open";
    // The message window's notice when nothing could show the images folder ("%1" the folder).
    static constexpr const char* kImagesFolderNotice =
        "Images folder: %1 (no file manager could open it)";
    static constexpr const char* kNoFileManagerLine =
        "AppDelegate - no file manager could open the images folder %1 (%2)";

    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // The web front end's base address from the command line (--frontend); set before
    // awakeFromNib. It wins over the FRONTEND_URL setting.
    void setFrontendBase(const QString& base) { frontendBase_ = base; }
    // Main window set-up: builds the window with the web view host, styles the toolbar, starts
    // following full screen, registers the window's defaults.
    void awakeFromNib();
    // The launch sequence; returns false when the process must end (unsupported Qt runtime).
    bool applicationDidFinishLaunching();

    MainWindow* window() const { return window_.get(); }
    // The web view host in the main window's content area; null before awakeFromNib.
    WebViewWrapper* webViewWrapper() const { return webViewWrapper_; }
    QString images_directory() const { return images_directory_; }
    OperationQueue* printOperationsQueue() const { return printOperationsQueue_.get(); }
    // The monitor of the watched host (REACHABILITY_HOST); null before the launch or when the name
    // is unusable.
    std::shared_ptr<Reachability> rechability() const { return rechability_; }
    // The debug-log window's controller; null until the debug-log button first opens it.
    SendDebugLogWindowController* sendDebugLowWindowController() const {
        return sendDebugLowWindowController_.get();
    }
    // Reads the watched host's flags instead of the system's resolver; set before the launch.
    void setReachabilityProbe(Reachability::Probe probe) { reachabilityProbe_ = std::move(probe); }

    void helpButtonPressed(QAbstractButton* sender);
    void helpSupportButtonPressed(QAbstractButton* sender);
    void helpSendDebugLogButtonPressed(QAbstractButton* sender);
    // Shows the images folder in the file manager; without one, the message window names the
    // folder until it is closed.
    void openImagesDirectoryButtonPressed(QAbstractButton* sender);
    // Opens the template editor (created on first use) and brings it to the front.
    void selectBrandingTemplate(QAbstractButton* sender);
    // The template editor; null until the "Templates" button first opens it.
    TEMasterWindowController* masterWindowController() const {
        return masterWindowController_.get();
    }
    void homeButtonDidPressed(QAbstractButton* sender);
    void aboutButtonPressed(QAbstractButton* sender);
    void printSettingsButtonDidPressed(QAbstractButton* sender);

    // The template editor saved another selection: the host reloads its template.
    void userDidChangeTemplate() override;
    // A window of the application enters or leaves full screen: the main window's toolbar strip
    // and menu bar go or come back, and the page is told.
    void willEnterFull();
    void willExitFull();

    // True when a Qt runtime of version `runtime` can run a build made against `built`.
    static bool isToolkitSupported(const QString& runtime, const QString& built);

protected:
    // Follows every window's full-screen changes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool setupLogging();
    void setupDirectories();
    void startPrinting();
    void startRechabilityNotifier();
    void connectButtons();
    void showImagesFolderNotice(const QString& folder, const QString& reason);

    std::unique_ptr<MainWindow> window_;
    QString frontendBase_;
    WebViewWrapper* webViewWrapper_ = nullptr;
    QString images_directory_;
    std::unique_ptr<OperationQueue> printOperationsQueue_;
    // Declared after the queue so they go first: the controller feeds the queue.
    std::unique_ptr<PrintController> printController_;
    std::unique_ptr<PrintSettingsWindow> printSettingsWindow_;
    Reachability::Probe reachabilityProbe_;
    std::shared_ptr<Reachability> rechability_;
    std::unique_ptr<SendDebugLogWindowController> sendDebugLowWindowController_;
    std::unique_ptr<TEMasterWindowController> masterWindowController_;
};
