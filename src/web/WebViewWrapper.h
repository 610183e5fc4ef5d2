#pragma once

#include "web/WebWindow.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <memory>

class PrintPipeline;
class QWebEngineCertificateError;
class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class QTimer;
class ScriptBridge;
class TETemplateDocument;
class TETemplateLibrary;

// The main window's content: the embedded web view showing the web front end, and the host of
// everything the front end asks for. It owns the print pipeline (media cache, download queues,
// print cap), keeps a loaded copy of the selected template, answers the page's pop-ups, alerts,
// navigations and certificate errors, and goes back to the start page on the home button. A start
// page that can't be reached (no network, server down) shows our waiting page and is tried again,
// after 1, 2, 4, ... up to 30 seconds, until it loads.
//
// The page talks to the application through window.webkit.messageHandlers.<channel>.postMessage
// (ScriptBridge); the application talks back by evaluating expressions in the page.
//
// Construct, configure (setTemplateLibrary, setFrontendBase), then awakeFromNib(). Everything
// runs on the main thread.
class WebViewWrapper : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kUserAgent = "quillary-mac";
    static constexpr const char* kStartPagePath = "/api/3.4/index.html";
    static constexpr const char* kBridgeObjectName = "quillaryBridge";
    static constexpr const char* kEnterFullscreenExpression = "window.app.postEnterFullscreen()";
    static constexpr const char* kExitFullscreenExpression = "window.app.postExitFullscreen()";
    static constexpr const char* kDidFailNavigationLine = "didFailNavigation - %1";
    static constexpr const char* kAppWillEnterFullScreenLine = "AppWillEnterFullScreen: %1";
    static constexpr const char* kAppDidExitFullScreenLine = "AppDidExitFullScreen: %1";
    static constexpr const char* kCertificateRejectedLine =
        "WebViewWrapper - certificate error for %1 (%2), load cancelled";
    static constexpr const char* kAlertButtonTitle = "OK";
    // How many pop-up views may be open at once; a page that opens more gets no window.
    static constexpr int kMaximumOpenPopUps = 8;
    static constexpr const char* kPopUpRefusedLine =
        "WebViewWrapper - pop-up refused, %1 already open";
    // The start page did not load for a network failure: "%1" its address, "%2" the failure.
    // Logged once per run of failed attempts.
    static constexpr const char* kStartPageUnreachableLine =
        "WebViewWrapper - the front end at %1 can't be reached (%2), trying again until it answers";
    // The start page failed for a reason another attempt would not change (a missing folder, a
    // refused certificate): "%1" its address, "%2" the failure.
    static constexpr const char* kStartPageFailedLine =
        "WebViewWrapper - the front end at %1 could not be loaded (%2)";
    static constexpr const char* kWaitingPageTitle = "Waiting for the front end";
    static constexpr const char* kUnavailablePageTitle = "The front end could not be loaded";
    // "%2" is the number of failed attempts before it loaded.
    static constexpr const char* kStartPageBackLine =
        "WebViewWrapper - the front end at %1 loaded after %2 failed attempts";
    // Seconds before the first retry of an unreachable start page; each retry waits twice as
    // long as the one before, up to the longest wait.
    static constexpr int kFirstRetrySeconds = 1;
    static constexpr int kLongestRetrySeconds = 30;

    explicit WebViewWrapper(QWidget* parent = nullptr);
    ~WebViewWrapper() override;

    // The library templates are chosen from; the shared library unless set before awakeFromNib.
    void setTemplateLibrary(TETemplateLibrary* library) { library_ = library; }
    // The front end's base address from the command line; it wins over FRONTEND_URL.
    void setFrontendBase(const QString& base) { frontendBase_ = base; }

    // The set-up: media cache, print cap and queues, then initPhotoTemplate, then setupWKWebView.
    void awakeFromNib();

    QWebEngineView* wkWebView() const { return wkWebView_; }
    TETemplateDocument* templateDocument() const { return templateDocument_.get(); }
    const QString& instagramMediaDetailsFromJS() const { return instagramMediaDetailsFromJS_; }
    PrintPipeline& printPipeline() const { return *pipeline_; }
    ScriptBridge* scriptBridge() const { return bridge_; }
    // The pop-up window; null until the page first opens one.
    WebWindow* webWindow() const { return webWindow_; }

    // Loads the selected template (or the first listed one while none is selected) into
    // templateDocument(). Without a template to choose, or with a selection that is not a
    // template info, templateDocument() stays as it was.
    void initPhotoTemplate();
    // The same choice, freshly loaded; null when nothing can be chosen or it does not load.
    std::unique_ptr<TETemplateDocument> getTemplateDocumentInstance();

    // Drops the queued prefetches (print requests stay) and loads the start page again.
    void homeButtonDidPressed();

    // The page shown while the start page can't be reached: "Waiting for the front end at
    // <address>…", the last failure and when the next attempt comes. The texts are shown as
    // plain text, and the page runs no script.
    static QString waitingPageHtml(const QString& address, const QString& lastError,
                                   int retrySeconds);
    // The page shown when the start page failed before any answer for a reason another attempt
    // would not change: "The front end at <address> could not be loaded", the failure and "Press
    // Home to try again.", as plain text.
    static QString unavailablePageHtml(const QString& address, const QString& lastError);

    // The page's full-screen requests: both toggle the main window's full screen.
    void jsEnterFullscreen();
    void jsExitFullscreen();
    // Tell the page that the application enters or left full screen.
    void appWillEnterFullScreen();
    void appDidExitFullScreen();

    // The start page: the command-line base, else FRONTEND_URL, else the bundled front end.
    QUrl startPageUrl() const;
    // "<base>/api/3.4/index.html"; `base` may be a URL or a local folder, empty means the bundled
    // front end in the resources.
    static QUrl startPageUrlForBase(const QString& base);
    // The front end's folder when `base` names a local one (empty: the bundled front end), else
    // an empty string.
    static QString localFrontendFolderForBase(const QString& base);

private:
    class HostPage;

    // The command-line base, else FRONTEND_URL (empty: the bundled front end).
    QString frontendBase() const;
    void setupWKWebView();
    void loadStartPage();
    void configurePage(QWebEnginePage* page);
    QWebEnginePage* createPopUp();
    void closePopUp(QWebEnginePage* page);
    void showAlert(const QString& message);
    void loadingChanged(QWebEnginePage* page, const QWebEngineLoadingInfo& info);
    // A network failure of the start page: our waiting page instead of the engine's, and another
    // attempt after the current wait.
    void startPageDidFail(const QString& error);
    void retryStartPage();
    void certificateError(const QWebEngineCertificateError& error);
    void toggleFullScreen();
    void evaluateInPage(const char* expression, const char* errorLine);
    TETemplateLibrary& library() const;

    TETemplateLibrary* library_ = nullptr;
    QString frontendBase_;

    QWebEngineProfile* profile_ = nullptr;
    QWebEngineView* wkWebView_ = nullptr;
    std::unique_ptr<TETemplateDocument> templateDocument_;
    QString instagramMediaDetailsFromJS_;
    std::unique_ptr<PrintPipeline> pipeline_;
    ScriptBridge* bridge_ = nullptr;
    QPointer<WebWindow> webWindow_;
    // The start page as last asked for, the run of network failures it has had since it last
    // loaded, and the wait before the next attempt.
    QUrl startPage_;
    int startPageFailures_ = 0;
    int retrySeconds_ = kFirstRetrySeconds;
    QTimer* retryTimer_ = nullptr;
};
