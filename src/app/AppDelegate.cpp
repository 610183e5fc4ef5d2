#include "app/AppDelegate.h"

#include "AppVersion.h"
#include "app/MainWindow.h"
#include "platform/CrashHandler.h"
#include "platform/Log.h"
#include "platform/LoggingSetup.h"
#include "platform/OperationQueue.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"

#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QMessageBox>
#include <QPushButton>
#include <QSysInfo>
#include <QToolButton>
#include <QUrl>
#include <QVersionNumber>

namespace {

const QString kSupportPageUrl =
    QStringLiteral("https://support.quillary.example/hc/categories/print-station");
const QString kStartingLine = QStringLiteral("Starting Quillary Version %1.%2");
const QString kOsVersionLine = QStringLiteral("OS Version %1");
const QString kCreatedSubdirectoryLine = QStringLiteral("created subdirectory: %1");
const QString kCannotCreateSubdirectoryLine = QStringLiteral("Unable to create subdirectory: %1");
const QString kCreatedDirectoryLine = QStringLiteral("created directory: %1");
const QString kUnsupportedToolkitMessage =
    QStringLiteral("Sorry, Quillary requires Qt %1 at a minimum.\nPlease update your system's "
                   "Qt packages first.");

void resetToOff(QAbstractButton* sender) {
    if (sender != nullptr) {
        sender->setChecked(false);
    }
}

} // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::awakeFromNib() {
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

    UserDefaults& defaults = UserDefaults::standard();
    defaults.registerDefaults({{SettingsKeys::MAX_ALLOWED_PRINTS, 0}});
    defaults.synchronize();
}

bool AppDelegate::applicationDidFinishLaunching() {
    UserDefaults::standard().registerDefaults(
        {{SettingsKeys::NSApplicationCrashOnExceptions, true}});
    installCrashHandler();
    if (!setupLogging()) {
        return false;
    }
    setupDirectories();
    printOperationsQueue_ =
        std::make_unique<OperationQueue>(QStringLiteral("printOperationsQueue"));
    return true;
}

bool AppDelegate::setupLogging() {
    const QString processName = Paths::processName();
    Logging::addConsoleLogger(processName);
    Logging::addFileLogger(Paths::logsDirectory(processName), processName);

    Log::info(QString(87, QLatin1Char('-')));
    Log::info(kStartingLine.arg(QStringLiteral(QUILLARY_SHORT_VERSION),
                                QStringLiteral(QUILLARY_BUILD_VERSION)));
    Log::info(kOsVersionLine.arg(QSysInfo::prettyProductName() + " (" + QSysInfo::kernelType() +
                                 " " + QSysInfo::kernelVersion() + ")"));

    const QString built = QStringLiteral(QUILLARY_QT_BUILD_VERSION);
    if (!isToolkitSupported(QString::fromLatin1(qVersion()), built)) {
        QMessageBox alert;
        alert.setIcon(QMessageBox::Critical);
        alert.setText(kUnsupportedToolkitMessage.arg(built));
        alert.exec();
        return false;
    }
    return true;
}

bool AppDelegate::isToolkitSupported(const QString& runtime, const QString& built) {
    const QVersionNumber runtimeVersion = QVersionNumber::fromString(runtime);
    const QVersionNumber builtVersion = QVersionNumber::fromString(built);
    return !runtimeVersion.isNull() && runtimeVersion >= builtVersion;
}

void AppDelegate::setupDirectories() {
    images_directory_ = BrelUtils::getDataDirectory();
    for (const char* name : {"originals", "prints", "templates"}) {
        const QString path = images_directory_ + QLatin1String(name);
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

void AppDelegate::connectButtons() {
    MainWindow* window = window_.get();
    const auto bind = [this](QAbstractButton* button,
                             void (AppDelegate::*action)(QAbstractButton*)) {
        connect(button, &QAbstractButton::clicked, this,
                [this, button, action] { (this->*action)(button); });
    };
    bind(window->helpButton(), &AppDelegate::helpButtonPressed);
    bind(window->supportButton(), &AppDelegate::helpSupportButtonPressed);
    bind(window->openImagesDirectoryButton(), &AppDelegate::openImagesDirectoryButtonPressed);
    bind(window->templateEditorButton(), &AppDelegate::selectBrandingTemplate);
    bind(window->homeButton(), &AppDelegate::homeButtonDidPressed);
    bind(window->aboutButton(), &AppDelegate::aboutButtonPressed);
}

void AppDelegate::helpButtonPressed(QAbstractButton* sender) {
    resetToOff(sender);
    window_->helpView()->setVisible(!window_->helpView()->isVisible());
}

void AppDelegate::helpSupportButtonPressed(QAbstractButton*) {
    QDesktopServices::openUrl(QUrl(kSupportPageUrl));
}

void AppDelegate::openImagesDirectoryButtonPressed(QAbstractButton* sender) {
    resetToOff(sender);
    QDesktopServices::openUrl(QUrl::fromLocalFile(images_directory_));
}

void AppDelegate::selectBrandingTemplate(QAbstractButton* sender) {
    resetToOff(sender);
}

void AppDelegate::homeButtonDidPressed(QAbstractButton* sender) {
    resetToOff(sender);
}

void AppDelegate::aboutButtonPressed(QAbstractButton*) {
    QMessageBox::about(
        window_.get(), tr("About Quillary"),
        tr("Quillary %1 (%2)\nThe event print station.")
            .arg(QStringLiteral(QUILLARY_SHORT_VERSION), QStringLiteral(QUILLARY_BUILD_VERSION)));
}
