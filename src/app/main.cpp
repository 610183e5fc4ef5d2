/*
 * Starts the application. It sets up the web engine sandbox, the Qt application, the document
 * preview renderer and a message-box alert presenter, and then reads the command line. With
 * --editor the template editor runs on its own and its status is returned. Otherwise the app
 * delegate gets the front end address and is launched. The main window is then shown and the
 * --fullscreen and --screenshot behaviours are armed before the event loop starts. The log is
 * flushed before every return.
 */
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/StartPage.h"
#include "composition/DocumentRenderer.h"
#include "editor/TEMasterWindowController.h"
#include "platform/Log.h"
#include "utils/BrelUtils.h"
#include "web/WebEngineSandbox.h"
#include "web/WebViewWrapper.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QMessageBox>
#include <unistd.h>

namespace {

// Maps the alert style to a message box icon. The switch has no default, so the final return
// covers any value outside the three listed styles.
QMessageBox::Icon iconFor(BrelUtils::AlertStyle style) {
    switch (style) {
    case BrelUtils::AlertStyle::Warning:
        return QMessageBox::Warning;
    case BrelUtils::AlertStyle::Informational:
        return QMessageBox::Information;
    case BrelUtils::AlertStyle::Critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

} // namespace

int main(int argc, char** argv) {
    // Runs before QApplication is constructed and receives the effective user id; the decision for
    // root is made inside WebEngineSandbox.
    WebEngineSandbox::turnOffForRoot(geteuid());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillary"));
    QApplication::setOrganizationName(QStringLiteral("Quillary"));
    QApplication::setQuitOnLastWindowClosed(true);
    DocumentRenderer::installAsPreviewRenderer();

    // Every alert raised through BrelUtils becomes a modal QMessageBox, and exec() blocks the
    // caller until the user closes it.
    BrelUtils::setAlertPresenter(
        [](const QString& message, const QString& informativeText, BrelUtils::AlertStyle style) {
            QMessageBox alert;
            alert.setIcon(iconFor(style));
            alert.setText(message);
            alert.setInformativeText(informativeText);
            alert.exec();
        });

    // --frontend URL: the web front end's base address for this run; --editor: the template
    // editor window instead of the main window; --screenshot FILE; --fullscreen. Other arguments
    // belong to the web engine and are left alone.
    QCommandLineParser parser;
    const QCommandLineOption frontend(QStringLiteral("frontend"),
                                      QStringLiteral("The web front end's base address."),
                                      QStringLiteral("URL"));
    parser.addOption(frontend);
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a PNG of the screen once the start page is shown (with --editor: "
                       "of the editor's window once the template is drawn), then quit."),
        QStringLiteral("FILE"));
    parser.addOption(screenshot);
    const QCommandLineOption editor(
        QStringLiteral("editor"),
        QStringLiteral("Open the template editor on the selected template."));
    parser.addOption(editor);
    const QCommandLineOption fullscreen(QStringLiteral("fullscreen"),
                                        QStringLiteral("Start with the main window full screen."));
    parser.addOption(fullscreen);
    // parse() rather than process(): its result is not checked and no help or version handling
    // runs, so unknown arguments meant for the web engine do not end the program.
    parser.parse(QApplication::arguments());

    if (parser.isSet(editor)) {
        // The editor path returns before any AppDelegate exists. value(screenshot) is an empty
        // string when --screenshot was not given.
        const int status = TEMasterWindowController::run(parser.value(screenshot));
        Log::flush();
        return status;
    }

    AppDelegate delegate;
    delegate.setFrontendBase(parser.value(frontend));
    delegate.awakeFromNib();
    // A launch that reports false ends the run with status 0 before any window is shown.
    if (!delegate.applicationDidFinishLaunching()) {
        Log::flush();
        return 0;
    }
    // Shown before either helper below is armed, because both expect a visible window by the time
    // the start page loads.
    delegate.window()->show();
    if (parser.isSet(fullscreen)) {
        StartPage::enterFullScreenWhenLoaded(delegate.window(), delegate.webViewWrapper());
    }
    // --fullscreen and --screenshot may be combined; each waits on the same first load through its
    // own whenFirstLoadEnds.
    if (parser.isSet(screenshot)) {
        StartPage::takeScreenshotAndQuit(delegate.window(), delegate.webViewWrapper(),
                                         parser.value(screenshot));
    }
    // The status is held so the log can be flushed before it is returned.
    const int status = QApplication::exec();
    Log::flush();
    return status;
}
