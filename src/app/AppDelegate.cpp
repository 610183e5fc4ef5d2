/*
 * Builds the main window, starts the application's services and reacts to the window's buttons and
 * full-screen changes. awakeFromNib creates the window, styles the title buttons, wires each
 * button to its handler through connectButtons, embeds the web view wrapper, installs an
 * application-wide event filter and registers the window defaults. applicationDidFinishLaunching
 * then registers the launch defaults, installs the crash handler and sets up logging, which can
 * stop the launch. After that it creates the folders, starts printing, starts the reachability
 * monitor and loads the template library. The monitor's last report decides later whether the
 * debug-log window may open.
 */
#include "app/AppDelegate.h"

#include "AppVersion.h"
#include "app/MainWindow.h"
#include "app/PrintSettingsWindow.h"
#include "platform/CrashHandler.h"
#include "platform/Log.h"
#include "platform/LoggingSetup.h"
#include "platform/OperationQueue.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "print/ImagePrinter.h"
#include "print/OperatorNotice.h"
#include "print/PrintController.h"
#include "print/PrintPipeline.h"
#include "support/ProgressWindow.h"
#include "support/SendDebugLogWindowController.h"
#include "templates/TETemplateLibrary.h"
#include "templates/TEUtils.h"
#include "utils/ApplicationDefaults.h"
#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"
#include "web/WebViewWrapper.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSysInfo>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVersionNumber>
#include <QWindowStateChangeEvent>

namespace {

const QString kSupportPageUrl =
    QStringLiteral("https://support.quillary.example/hc/categories/print-station");
const QString kStartingLine = QStringLiteral("Starting Quillary Version %1.%2");
const QString kCalibrationSheetFailed =
    QStringLiteral("The calibration sheet could not be printed; check the printer.");
constexpr double kCalibrationSheetNoticeSeconds = 4.0;
const QString kOsVersionLine = QStringLiteral("OS Version %1");
const QString kCreatedSubdirectoryLine = QStringLiteral("created subdirectory: %1");
const QString kCannotCreateSubdirectoryLine = QStringLiteral("Unable to create subdirectory: %1");
const QString kCreatedDirectoryLine = QStringLiteral("created directory: %1");
// The well-known public host whose reachability stands for the internet's; REACHABILITY_HOST
// names another.
const QString kDefaultReachabilityHost = QStringLiteral("www.example.com");
const QString kCannotWatchHostLine =
    QStringLiteral("AppDelegate - can't watch the reachability of '%1'");
const QString kInternetRequiredMessage = QStringLiteral("Internet Connection Required.");
constexpr double kInternetRequiredSeconds = 3;
const QString kUnsupportedToolkitMessage =
    QStringLiteral("Sorry, Quillary requires Qt %1 at a minimum.\nPlease update your system's "
                   "Qt packages first.");

// The buttons act as one-shot actions, so a checkable button is unchecked again after each press;
// a null sender is ignored.
void resetToOff(QAbstractButton* sender) {
    if (sender != nullptr) {
        sender->setChecked(false);
    }
}

} // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

AppDelegate::~AppDelegate() {
    // The filter is removed before window_ is reset, because willEnterFull and willExitFull
    // dereference window_ and must not run after it is gone.
    qApp->removeEventFilter(this);
    // The window holds the web host and its download queues, which post print requests: they
    // go first, so no request reaches a print controller or queue that is already gone.
    window_.reset();
    // Null when the monitor could not be created for the host.
    if (rechability_) {
        rechability_->stopNotifier();
    }
}

void AppDelegate::awakeFromNib() {
    // The window must exist first: the styling, connectButtons and the web view wrapper all reach
    // into it.
    window_ = std::make_unique<MainWindow>();

    // White titles in the system font at 14 points.
    QFont titleFont = window_->font();
    titleFont.setPointSize(14);
    for (QPushButton* button :
         {window_->supportButton(), window_->sendDebugLogButton(), window_->aboutButton()}) {
        button->setFont(titleFont);
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, Qt::white);
        button->setPalette(palette);
    }

    QPalette toolbarPalette = window_->topToolBarWrapperView()->palette();
    toolbarPalette.setColor(QPalette::Window, QColor(36, 36, 36));
    window_->topToolBarWrapperView()->setPalette(toolbarPalette);

    connectButtons();

    // Parented to the content area, so Qt deletes the wrapper together with the window;
    // webViewWrapper_ does not own it.
    webViewWrapper_ = new WebViewWrapper(window_->contentArea());
    webViewWrapper_->setFrontendBase(frontendBase_);
    auto* content = new QVBoxLayout(window_->contentArea());
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(webViewWrapper_);
    webViewWrapper_->awakeFromNib();

    // Installed only after the window and the wrapper exist, since the full-screen handlers use
    // both.
    qApp->installEventFilter(this);

    UserDefaults& defaults = UserDefaults::standard();
    registerMainWindowDefaults(defaults);
    defaults.synchronize();
}

// Returns false only when setupLogging rejects the toolkit; none of the later steps run then. The
// crash handler is installed before logging starts.
bool AppDelegate::applicationDidFinishLaunching() {
    registerLaunchDefaults(UserDefaults::standard());
    installCrashHandler();
    if (!setupLogging()) {
        return false;
    }
    PrintPipeline::warnIfInvalidCertificatesAllowed();
    setupDirectories();
    startPrinting();
    startRechabilityNotifier();
    TETemplateLibrary::sharedLibrary();
    return true;
}

void AppDelegate::startPrinting() {
    // Print requests come from worker threads; the queue hands each one to the main thread.
    printOperationsQueue_ =
        std::make_unique<OperationQueue>(QStringLiteral("printOperationsQueue"));
    printController_ = std::make_unique<PrintController>(*printOperationsQueue_);
    printSettingsWindow_ = std::make_unique<PrintSettingsWindow>();
    connect(printSettingsWindow_.get(), &PrintSettingsWindow::printerSetupRequested,
            printController_.get(), &PrintController::printSettingsInsideButtonDidClicked);
    connect(printController_.get(), &PrintController::printSettingsChanged,
            printSettingsWindow_.get(), &PrintSettingsWindow::refresh);
    connect(printSettingsWindow_.get(), &PrintSettingsWindow::calibrationSheetRequested, this, [] {
        // The button is enabled only while readable settings are stored.
        const std::optional<PrintInfo> info = PrintSettingsStore::read().info;
        // If no settings can be read, nothing is printed and no notice is shown; a notice appears
        // only when a print was attempted and did not report Printed.
        if (info && ImagePrinter::printCalibrationSheet(*info) != PrintResult::Printed) {
            OperatorNotice::showError(kCalibrationSheetFailed, kCalibrationSheetNoticeSeconds);
        }
    });
    // Error notices get the error image; every other kind is shown as a plain message with no
    // image.
    OperatorNotice::setPresenter(
        [](OperatorNotice::Kind kind, const QString& message, double delaySeconds) {
            ProgressWindowController& notices =
                ProgressWindowController::sharedPrgoressWindowController();
            if (kind == OperatorNotice::Kind::Error) {
                notices.showWindowWithErrorImageAndMessage(message, delaySeconds);
            } else {
                notices.showWindowWithImage(QImage(), message, delaySeconds);
            }
        });
}

bool AppDelegate::setupLogging() {
    const QString processName = Paths::processName();
    Logging::addConsoleLogger(processName);
    Logging::addFileLogger(Paths::logsDirectory(processName), processName);

    // A line of 87 dashes that separates each launch in the log file.
    Log::info(QString(87, QLatin1Char('-')));
    Log::info(kStartingLine.arg(QStringLiteral(QUILLARY_SHORT_VERSION),
                                QStringLiteral(QUILLARY_BUILD_VERSION)));
    Log::info(kOsVersionLine.arg(QSysInfo::prettyProductName() + " (" + QSysInfo::kernelType() +
                                 " " + QSysInfo::kernelVersion() + ")"));

    const QString built = QStringLiteral(QUILLARY_QT_BUILD_VERSION);
    // Compares the runtime Qt version against the version the program was built with, and refuses
    // to continue if it is older.
    if (!isToolkitSupported(QString::fromLatin1(qVersion()), built)) {
        QMessageBox alert;
        alert.setIcon(QMessageBox::Critical);
        alert.setText(kUnsupportedToolkitMessage.arg(built));
        alert.exec();
        return false;
    }
    return true;
}

// An unparsable runtime string, such as an empty one, gives a null version and counts as
// unsupported. For example, runtime "6.5.3" against built "6.5.0" passes, while "6.4.2" against
// "6.5.0" fails.
bool AppDelegate::isToolkitSupported(const QString& runtime, const QString& built) {
    const QVersionNumber runtimeVersion = QVersionNumber::fromString(runtime);
    const QVersionNumber builtVersion = QVersionNumber::fromString(built);
    return !runtimeVersion.isNull() && runtimeVersion >= builtVersion;
}

void AppDelegate::setupDirectories() {
    // Each name is appended with no separator, so the data directory path is expected to end with
    // one.
    images_directory_ = BrelUtils::getDataDirectory();
    for (const char* name : {"originals", "prints", "templates"}) {
        const QString path = images_directory_ + QLatin1String(name);
        // mkpath also succeeds when the folder already exists, so the "created" line is logged on
        // every launch.
        if (QDir().mkpath(path)) {
            Log::info(kCreatedSubdirectoryLine.arg(path));
        } else {
            Log::error(kCannotCreateSubdirectoryLine.arg(path));
        }
    }
    BrelUtils::clearIncomingAndProcessingDirectories();
    const QString analyticsFolder = BrelUtils::getAnalyticsQueueFolderPath();
    QDir().mkpath(analyticsFolder);
    Log::info(kCreatedDirectoryLine.arg(analyticsFolder));
}

void AppDelegate::startRechabilityNotifier() {
    QString host = UserDefaults::standard().stringForKey(SettingsKeys::REACHABILITY_HOST);
    if (host.isEmpty()) {
        host = kDefaultReachabilityHost;
    }
    // Can return null; then IS_INTERNET_RECHABLE is never updated, and the debug-log button treats
    // the network as unreachable.
    rechability_ = Reachability::reachabilityWithHostname(host, reachabilityProbe_);
    if (!rechability_) {
        Log::error(kCannotWatchHostLine.arg(host));
        return;
    }
    // The setting is stored as the string "YES" or "NO", and is rewritten each time the monitor
    // reports a change.
    rechability_->setReachableBlock([](Reachability&) {
        TEUtils::setUserSetting(QStringLiteral("YES"), SettingsKeys::IS_INTERNET_RECHABLE);
    });
    rechability_->setUnreachableBlock([](Reachability&) {
        TEUtils::setUserSetting(QStringLiteral("NO"), SettingsKeys::IS_INTERNET_RECHABLE);
    });
    rechability_->startNotifier();
}

void AppDelegate::connectButtons() {
    MainWindow* window = window_.get();
    // The button pointer is captured so that each handler receives its own button as the sender.
    const auto bind = [this](QAbstractButton* button,
                             void (AppDelegate::*action)(QAbstractButton*)) {
        connect(button, &QAbstractButton::clicked, this,
                [this, button, action] { (this->*action)(button); });
    };
    bind(window->helpButton(), &AppDelegate::helpButtonPressed);
    bind(window->supportButton(), &AppDelegate::helpSupportButtonPressed);
    bind(window->sendDebugLogButton(), &AppDelegate::helpSendDebugLogButtonPressed);
    bind(window->openImagesDirectoryButton(), &AppDelegate::openImagesDirectoryButtonPressed);
    bind(window->templateEditorButton(), &AppDelegate::selectBrandingTemplate);
    bind(window->homeButton(), &AppDelegate::homeButtonDidPressed);
    bind(window->aboutButton(), &AppDelegate::aboutButtonPressed);
    bind(window->printSettingsButton(), &AppDelegate::printSettingsButtonDidPressed);
}

void AppDelegate::helpButtonPressed(QAbstractButton* sender) {
    resetToOff(sender);
    // Each press toggles the help view between shown and hidden.
    window_->helpView()->setVisible(!window_->helpView()->isVisible());
}

void AppDelegate::helpSupportButtonPressed(QAbstractButton*) {
    QDesktopServices::openUrl(QUrl(kSupportPageUrl));
}

void AppDelegate::helpSendDebugLogButtonPressed(QAbstractButton*) {
    // The monitor's last report: reading the flags now could hang the main thread for as long as
    // the resolver takes to give up.
    if (!rechability_ || !rechability_->isLastKnownReachable()) {
        ProgressWindowController::sharedPrgoressWindowController()
            .showWindowWithErrorImageAndMessage(kInternetRequiredMessage, kInternetRequiredSeconds);
        return;
    }
    // Created on first use and reused afterwards, so later presses show the same window.
    if (!sendDebugLowWindowController_) {
        sendDebugLowWindowController_ = std::make_unique<SendDebugLogWindowController>();
    }
    // The window builds the combined log file when Send is pressed.
    sendDebugLowWindowController_->showWindow();
}

void AppDelegate::openImagesDirectoryButtonPressed(QAbstractButton* sender) {
    resetToOff(sender);
    // Falls back to the data directory when setupDirectories has not stored one.
    const QString folder =
        images_directory_.isEmpty() ? BrelUtils::getDataDirectory() : images_directory_;
    // The desktop's opener tells whether anything could show the folder; the desktop services
    // only tell whether the opener started.
    auto* opener = new QProcess(this);
    opener->setProgram(QString::fromLatin1(kFolderOpener));
    opener->setArguments({folder});
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    connect(opener, &QProcess::errorOccurred, this,
            [this, opener, folder](QProcess::ProcessError error) {
                // Only FailedToStart is handled here, because Qt emits finished for the other
                // errors but not for this one; without this, the opener would leak and the failure
                // would pass silently.
                if (error == QProcess::FailedToStart) {
                    showImagesFolderNotice(folder, opener->errorString());
                    opener->deleteLater();
                }
            });
    connect(opener, &QProcess::finished, this,
            [this, opener, folder](int exitCode, QProcess::ExitStatus status) {
                // A crash or a non-zero exit counts as failure. For example, exit code 2 produces
                // "<opener> ended with status 2".
                if (status != QProcess::NormalExit || exitCode != 0) {
                    showImagesFolderNotice(folder, QStringLiteral("%1 ended with status %2")
                                                       .arg(QString::fromLatin1(kFolderOpener))
                                                       .arg(exitCode));
                }
                opener->deleteLater();
            });
    opener->start();
}

void AppDelegate::showImagesFolderNotice(const QString& folder, const QString& reason) {
    Log::warning(QString::fromLatin1(kNoFileManagerLine).arg(folder, reason));
    // The notice stays open until it is dismissed, since kStaysOpen is passed as its delay.
    ProgressWindowController::sharedPrgoressWindowController().showWindowWithImage(
        QImage(), QString::fromLatin1(kImagesFolderNotice).arg(folder), ProgressWindow::kStaysOpen);
}

void AppDelegate::selectBrandingTemplate(QAbstractButton* sender) {
    resetToOff(sender);
    // The controller is created once, and the selected template is opened only then; later presses
    // just bring the existing window forward.
    if (!masterWindowController_) {
        masterWindowController_ =
            std::make_unique<TEMasterWindowController>(UserDefaults::standard());
        masterWindowController_->setDelegate(this);
        masterWindowController_->openSelectedTemplate(TETemplateLibrary::sharedLibrary());
    }
    masterWindowController_->show();
    masterWindowController_->raise();
    masterWindowController_->activateWindow();
}

void AppDelegate::homeButtonDidPressed(QAbstractButton* sender) {
    resetToOff(sender);
    webViewWrapper_->homeButtonDidPressed();
}

void AppDelegate::userDidChangeTemplate() {
    // Called when the template changes, so the web view reloads the photo template.
    webViewWrapper_->initPhotoTemplate();
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    // Only window-state changes of top-level widgets are examined; every other event passes
    // straight through.
    if (event->type() != QEvent::WindowStateChange || !watched->isWidgetType() ||
        !static_cast<QWidget*>(watched)->isWindow()) {
        return QObject::eventFilter(watched, event);
    }
    // A window may report one change more than once; only real transitions count.
    const bool wasFullScreen =
        static_cast<QWindowStateChangeEvent*>(event)->oldState().testFlag(Qt::WindowFullScreen);
    const bool isFullScreen = static_cast<QWidget*>(watched)->isFullScreen();
    // Example: a change from maximized to full screen calls willEnterFull, and a change from full
    // screen to normal calls willExitFull. A repeated full-screen report has full screen in both
    // states and calls nothing.
    if (isFullScreen && !wasFullScreen) {
        willEnterFull();
    } else if (!isFullScreen && wasFullScreen) {
        willExitFull();
    }
    // The event is never consumed, so the window still handles its own state change.
    return QObject::eventFilter(watched, event);
}

void AppDelegate::willEnterFull() {
    window_->topToolBarWrapperView()->hide();
    if (QWidget* menuBar = window_->menuWidget()) {
        menuBar->hide();
    }
    webViewWrapper_->appWillEnterFullScreen();
}

void AppDelegate::willExitFull() {
    window_->topToolBarWrapperView()->show();
    if (QWidget* menuBar = window_->menuWidget()) {
        menuBar->show();
    }
    webViewWrapper_->appDidExitFullScreen();
}

void AppDelegate::printSettingsButtonDidPressed(QAbstractButton* sender) {
    resetToOff(sender);
    // printSettingsWindow_ is null until startPrinting runs, so an early press does nothing.
    if (printSettingsWindow_) {
        printSettingsWindow_->bringToFront();
    }
}

void AppDelegate::aboutButtonPressed(QAbstractButton*) {
    QMessageBox::about(
        window_.get(), tr("About Quillary"),
        tr("Quillary %1 (%2)\nThe event print station.")
            .arg(QStringLiteral(QUILLARY_SHORT_VERSION), QStringLiteral(QUILLARY_BUILD_VERSION)));
}
