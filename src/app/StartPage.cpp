/*
 * Waits for the start page's first load to end and then, as the command line asks, either saves a
 * screenshot and quits or takes the window full screen. whenFirstLoadEnds puts the caller's
 * callback in one shared slot that is emptied on its first call. The page's loading signal and a
 * timeout both lead to that slot, so whichever answers first is the only one heard.
 * takeScreenshotAndQuit adds a settling pause after a successful load before grabbing the screen,
 * while enterFullScreenWhenLoaded ignores the outcome. Connections and timers are tied to the
 * window.
 */
#include "app/StartPage.h"

#include "platform/Log.h"
#include "web/WebViewWrapper.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <memory>

namespace StartPage {

namespace {

// The page's state needs a moment after loading to reach the screen.
constexpr int kSettleMilliseconds = 1000;

// Grabs the whole screen the window is on, with grabWindow(0) rather than just this widget, and
// writes it through QSaveFile, so the file at `path` is only replaced once commit() succeeds. A
// missing screen gives a null image, which counts as a failure. Either way the event loop is
// ended, with status 0 on success and 1 otherwise.
void saveScreenshot(QWidget* window, const QUrl& startPage, const QString& path) {
    QScreen* screen = window->screen();
    const QImage image = screen != nullptr ? screen->grabWindow(0).toImage() : QImage();
    QSaveFile file(path);
    const bool saved = !image.isNull() && file.open(QIODevice::WriteOnly) &&
                       image.save(&file, "PNG") && file.commit();
    if (saved) {
        Log::info(QString::fromLatin1(kScreenshotSavedLine).arg(startPage.toDisplayString(), path));
    } else {
        Log::error(QStringLiteral("Unable to save the screenshot to %1").arg(path));
    }
    QApplication::exit(saved ? 0 : 1);
}

} // namespace

void whenFirstLoadEnds(WebViewWrapper* wrapper, QObject* context, int timeoutSeconds,
                       std::function<void(bool loaded, const QString& reason)> done) {
    // Shared so that the signal lambda and the timer lambda hold the same callback; emptying it on
    // the first call turns every later answer into a no-op.
    auto pending = std::make_shared<std::function<void(bool, const QString&)>>(std::move(done));
    const auto finish = [pending](bool loaded, const QString& reason) {
        if (*pending) {
            // Moved out and cleared before the call, so a finish() reached again from inside the
            // callback finds the slot already empty.
            const auto call = std::move(*pending);
            *pending = nullptr;
            call(loaded, reason);
        }
    };
    QObject::connect(wrapper->wkWebView()->page(), &QWebEnginePage::loadingChanged, context,
                     [finish](const QWebEngineLoadingInfo& info) {
                         // LoadStarted is not an end and is ignored. Later loads, such as error
                         // pages or followed links, still arrive here but find the slot empty.
                         switch (info.status()) {
                         case QWebEngineLoadingInfo::LoadStartedStatus:
                             return;
                         case QWebEngineLoadingInfo::LoadSucceededStatus:
                             finish(true, QString());
                             return;
                         case QWebEngineLoadingInfo::LoadStoppedStatus:
                             finish(false, QStringLiteral("loading stopped"));
                             return;
                         case QWebEngineLoadingInfo::LoadFailedStatus:
                             finish(false, info.errorString());
                             return;
                         }
                     });
    // The timeout is in milliseconds: kScreenshotTimeoutSeconds of 20 fires at 20000 ms unless a
    // load status has already emptied the slot.
    QTimer::singleShot(timeoutSeconds * 1000, context, [finish, timeoutSeconds] {
        finish(false, QStringLiteral("no answer within %1 s").arg(timeoutSeconds));
    });
}

void takeScreenshotAndQuit(QWidget* window, WebViewWrapper* wrapper, const QString& path) {
    const QUrl startPage = wrapper->startPageUrl();
    whenFirstLoadEnds(
        wrapper, window, kScreenshotTimeoutSeconds,
        [window, startPage, path](bool loaded, const QString& reason) {
            // A failed, stopped or timed-out load quits with status 1 and saves nothing; the
            // reason names which one it was.
            if (!loaded) {
                Log::error(
                    QString::fromLatin1(kNotLoadedLine).arg(startPage.toDisplayString(), reason));
                QApplication::exit(1);
                return;
            }
            // A successful load is followed by a kSettleMilliseconds pause before the grab. Timing
            // the pause from the window means it is dropped if the window goes away first.
            QTimer::singleShot(kSettleMilliseconds, window, [window, startPage, path] {
                saveScreenshot(window, startPage, path);
            });
        });
}

void enterFullScreenWhenLoaded(QWidget* window, WebViewWrapper* wrapper) {
    // The outcome and reason are ignored, so success, failure and the kFullScreenWaitSeconds
    // timeout all lead to full screen. The state is OR-ed in, so other flags the window already
    // has stay set.
    whenFirstLoadEnds(wrapper, window, kFullScreenWaitSeconds, [window](bool, const QString&) {
        window->setWindowState(window->windowState() | Qt::WindowFullScreen);
    });
}

} // namespace StartPage
