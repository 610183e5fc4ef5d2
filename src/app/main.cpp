#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "composition/DocumentRenderer.h"
#include "editor/TEMasterWindowController.h"
#include "platform/Log.h"
#include "utils/BrelUtils.h"
#include "web/WebViewWrapper.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QWebEngineView>

namespace {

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

// Saves a picture of the screen holding `window` to `path` once the start page has loaded (or
// after 20 seconds), then quits: a check that the application comes up on a (virtual) display.
void screenshotAndQuit(MainWindow* window, QWebEngineView* view, const QString& path) {
    const auto shoot = [window, path] {
        static bool taken = false;
        if (taken) {
            return;
        }
        taken = true;
        QScreen* screen = window->screen();
        const QImage image = screen != nullptr ? screen->grabWindow(0).toImage() : QImage();
        QSaveFile file(path);
        const bool saved = !image.isNull() && file.open(QIODevice::WriteOnly) &&
                           image.save(&file, "PNG") && file.commit();
        if (!saved) {
            Log::error(QStringLiteral("Unable to save the screenshot to %1").arg(path));
        }
        QApplication::exit(saved ? 0 : 1);
    };
    QObject::connect(view, &QWebEngineView::loadFinished, window,
                     [shoot] { QTimer::singleShot(1000, shoot); });
    QTimer::singleShot(20000, window, shoot);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillary"));
    QApplication::setOrganizationName(QStringLiteral("Quillary"));
    QApplication::setQuitOnLastWindowClosed(true);
    DocumentRenderer::installAsPreviewRenderer();

    BrelUtils::setAlertPresenter(
        [](const QString& message, const QString& informativeText, BrelUtils::AlertStyle style) {
            QMessageBox alert;
            alert.setIcon(iconFor(style));
            alert.setText(message);
            alert.setInformativeText(informativeText);
            alert.exec();
        });

    // --frontend URL: the web front end's base address for this run; --editor: the template
    // editor's canvas instead of the main window; --screenshot FILE. Other arguments belong to
    // the web engine and are left alone.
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
    parser.parse(QApplication::arguments());

    if (parser.isSet(editor)) {
        const int status = TEMasterWindowController::run(parser.value(screenshot));
        Log::flush();
        return status;
    }

    AppDelegate delegate;
    delegate.setFrontendBase(parser.value(frontend));
    delegate.awakeFromNib();
    if (!delegate.applicationDidFinishLaunching()) {
        Log::flush();
        return 0;
    }
    delegate.window()->show();
    if (parser.isSet(screenshot)) {
        screenshotAndQuit(delegate.window(), delegate.webViewWrapper()->wkWebView(),
                          parser.value(screenshot));
    }
    const int status = QApplication::exec();
    Log::flush();
    return status;
}
