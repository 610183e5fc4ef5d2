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
class ScriptBridge;
class TETemplateDocument;
class TETemplateLibrary;

// The main window's content: the embedded web view showing the web front end, and the host of
// everything the front end asks for. It owns the print pipeline (media cache, download queues,
// print cap), keeps a loaded copy of the selected template, answers the page's pop-ups, alerts,
// navigations and certificate errors, and goes back to the start page on the home button.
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
    void loadingChanged(const QWebEngineLoadingInfo& info);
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
};
