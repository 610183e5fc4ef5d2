#pragma once

#include <QString>
#include <functional>

class QObject;
class QWidget;
class WebViewWrapper;

// What the command line asks to happen around the start page's first load.
namespace StartPage {

inline constexpr int kScreenshotTimeoutSeconds = 20;
// A kiosk window goes full screen after this long even while its start page is still loading.
inline constexpr int kFullScreenWaitSeconds = 10;
inline constexpr const char* kScreenshotSavedLine = "Screenshot of the start page %1 saved to %2";
inline constexpr const char* kNotLoadedLine = "The start page %1 did not load (%2)";

// Calls `done` once, when the first load of `wrapper`'s view ends (the start page's: pages shown
// after it, an error page or a link followed, do not count): with `loaded` and an empty reason
// when it succeeded, else with why not; or after `timeoutSeconds` without an answer. Nothing is
// called once `context` is gone.
void whenFirstLoadEnds(WebViewWrapper* wrapper, QObject* context, int timeoutSeconds,
                       std::function<void(bool loaded, const QString& reason)> done);

// --screenshot: once the start page has loaded, saves a PNG of the screen holding `window` to
// `path` and quits with status 0. When it fails to load, or has not loaded after
// kScreenshotTimeoutSeconds, nothing is saved and the application quits with status 1.
void takeScreenshotAndQuit(QWidget* window, WebViewWrapper* wrapper, const QString& path);

// --fullscreen: takes `window` full screen once the start page's first load has ended (at the
// latest after kFullScreenWaitSeconds), the way the page's "enterFullscreen" does, so that the
// page is there to be told. The window is shown before: a page loaded in a hidden window is not
// drawn when the window appears.
void enterFullScreenWhenLoaded(QWidget* window, WebViewWrapper* wrapper);

} // namespace StartPage
