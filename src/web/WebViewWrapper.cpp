#include "web/WebViewWrapper.h"

#include "bridge/ScriptBridge.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "print/PrintPipeline.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLibrary.h"
#include "templates/TEUtils.h"
#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"
#include "web/WebWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>

namespace {

const QString kWebChannelClientResource = QStringLiteral(":/qtwebchannel/qwebchannel.js");

// Runs in the main world of every page before the page's own scripts. It gives the page
// window.webkit.messageHandlers.<channel>.postMessage(body) for each channel. Bodies travel as
// JSON text, wrapped in a one-element array so that scalars and null survive; messages posted
// before the web channel is connected wait in a queue and go out first, in order. The web channel
// client (prepended at %1) stays private to this function.
const char* const kBridgeScript = R"JS((function () {
%1
    var channelNames = %2;
    var pending = [];
    var endpoint = null;
    function send(name, body) {
        var text;
        try {
            text = JSON.stringify([body === undefined ? null : body]);
        } catch (e) {
            text = '[null]';
        }
        if (endpoint) {
            endpoint.postMessage(name, text);
        } else {
            pending.push([name, text]);
        }
    }
    var handlers = {};
    channelNames.forEach(function (name) {
        handlers[name] = Object.freeze({
            postMessage: function (body) { send(name, body); }
        });
    });
    var webkit = window.webkit || {};
    webkit.messageHandlers = Object.freeze(handlers);
    window.webkit = webkit;
    function connect() {
        if (typeof qt === 'undefined' || !qt.webChannelTransport) {
            setTimeout(connect, 5);
            return;
        }
        new QWebChannel(qt.webChannelTransport, function (channel) {
            endpoint = channel.objects['%3'];
            var queued = pending;
            pending = [];
            queued.forEach(function (message) { endpoint.postMessage(message[0], message[1]); });
        });
    }
    connect();
})();
)JS";

// Evaluates an expression and answers with null, or with {error: text} when it throws.
const char* const kGuardedExpression = R"JS((function () {
    try {
        %1;
        return null;
    } catch (e) {
        return { error: String(e) };
    }
})())JS";

QString bridgeScriptSource() {
    QFile client(kWebChannelClientResource);
    QString clientSource;
    if (client.open(QIODevice::ReadOnly)) {
        clientSource = QString::fromUtf8(client.readAll());
    } else {
        Log::error(QStringLiteral("WebViewWrapper - can't read the web channel client %1")
                       .arg(kWebChannelClientResource));
    }
    const QString names =
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ScriptBridge::channelNames()))
                              .toJson(QJsonDocument::Compact));
    return QString::fromUtf8(kBridgeScript)
        .arg(clientSource, names, QString::fromLatin1(WebViewWrapper::kBridgeObjectName));
}

// A failure counts as one of a page that had started to load when the server answered: with an
// error status, or with a response that broke off or could not be read. Connection, name,
// certificate and refused-before-sending failures come before the first response.
bool failedAfterLoadStarted(const QWebEngineLoadingInfo& info) {
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
    case QWebEngineLoadingInfo::HttpErrorDomain:
        return true;
    case QWebEngineLoadingInfo::NoErrorDomain:
    case QWebEngineLoadingInfo::InternalErrorDomain:
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::CertificateErrorDomain:
    case QWebEngineLoadingInfo::FtpErrorDomain:
    case QWebEngineLoadingInfo::DnsErrorDomain:
        break;
    }
    return false;
}

// The failure in words: the engine's own text is markup for its error page.
QString describeFailure(const QWebEngineLoadingInfo& info) {
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        return QStringLiteral("HTTP status %1 for %2")
            .arg(info.errorCode())
            .arg(info.url().toDisplayString());
    }
    return QStringLiteral("network error %1 for %2")
        .arg(info.errorCode())
        .arg(info.url().toDisplayString());
}

// A failure before any answer from the server: no network, no such host, nobody listening. Worth
// trying again; anything else is the server's or the page's own answer.
bool isNetworkFailure(const QWebEngineLoadingInfo& info) {
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::DnsErrorDomain:
        return true;
    case QWebEngineLoadingInfo::NoErrorDomain:
    case QWebEngineLoadingInfo::InternalErrorDomain:
    case QWebEngineLoadingInfo::CertificateErrorDomain:
    case QWebEngineLoadingInfo::HttpErrorDomain:
    case QWebEngineLoadingInfo::FtpErrorDomain:
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        break;
    }
    return false;
}

// The engine's code for a load that gave way to another one.
constexpr int kAbortedErrorCode = -3;

// A failure before any answer, in the operator's words, with the engine's number.
QString describeEarlyFailure(const QWebEngineLoadingInfo& info) {
    struct Known {
        int code;
        const char* words;
    };
    static constexpr Known kKnown[] = {
        {-102, "the connection was refused"},     {-105, "the host name was not found"},
        {-106, "there is no network connection"}, {-109, "the address can't be reached"},
        {-118, "the connection timed out"},       {-137, "the host name was not found"},
        {-100, "the connection was closed"},      {-101, "the connection was reset"},
        {-104, "the connection failed"},          {-21, "the network changed"},
        {-6, "the file was not found"},
    };
    for (const Known& known : kKnown) {
        if (info.errorCode() == known.code) {
            return QStringLiteral("%1 (%2 error %3)")
                .arg(QString::fromLatin1(known.words),
                     isNetworkFailure(info) ? QStringLiteral("network") : QStringLiteral("loading"))
                .arg(info.errorCode());
        }
    }
    if (info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain) {
        return QStringLiteral("the server's certificate was refused (error %1)")
            .arg(info.errorCode());
    }
    return QStringLiteral("%1 error %2")
        .arg(isNetworkFailure(info) ? QStringLiteral("network") : QStringLiteral("loading"))
        .arg(info.errorCode());
}

// Whether two addresses name the same page.
bool isSamePage(const QUrl& one, const QUrl& other) {
    constexpr QUrl::FormattingOptions kComparison =
        QUrl::NormalizePathSegments | QUrl::StripTrailingSlash | QUrl::RemoveFragment;
    return one.adjusted(kComparison) == other.adjusted(kComparison);
}

// Our page in place of the engine's error page: %1 title, %2 heading, %3 last error, %4 what
// comes next; every one is plain text.
const char* const kStatusPage = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<title>%1</title>
<style>
html, body { margin: 0; height: 100%; background: #000; color: #f3f1ee;
  font-family: system-ui, "Nimbus Sans", "DejaVu Sans", sans-serif; }
main { box-sizing: border-box; display: flex; flex-direction: column; align-items: center;
  justify-content: center; height: 100%; padding: 0 48px; text-align: center; }
h1 { margin: 0 0 20px; font-size: 30px; font-weight: 700; overflow-wrap: anywhere; }
p { margin: 6px 0; color: #9a9caa; font-size: 17px; overflow-wrap: anywhere; }
</style>
</head>
<body>
<main>
<h1 id="heading">%2</h1>
<p id="last-error">Last error: %3</p>
<p id="next-step">%4</p>
</main>
</body>
</html>
)HTML";

// One pass, so a "%2" in an address is never taken for a place of its own.
QString statusPageHtml(const QString& title, const QString& heading, const QString& lastError,
                       const QString& nextStep) {
    return QString::fromUtf8(kStatusPage)
        .arg(title.toHtmlEscaped(), heading.toHtmlEscaped(), lastError.toHtmlEscaped(),
             nextStep.toHtmlEscaped());
}

// The front end's base as a URL: a web address, or the folder on disk (the bundled front end when
// `base` is empty), without a trailing slash.
QUrl frontendBaseUrl(const QString& base) {
    QUrl url = base.isEmpty()
                   ? QUrl::fromLocalFile(Paths::resourcesDirectory() + "/frontend")
                   : QUrl::fromUserInput(base, QDir::currentPath(), QUrl::AssumeLocalFile);
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    url.setPath(path);
    return url;
}

void presentModalAlert(QWidget* parent, const QString& message) {
    QMessageBox alert(parent);
    alert.setIcon(QMessageBox::NoIcon);
    alert.setText(message);
    alert.addButton(QString::fromLatin1(WebViewWrapper::kAlertButtonTitle),
                    QMessageBox::AcceptRole);
    alert.exec();
}

} // namespace

// Every page of the host, the pop-ups' too: navigation is always allowed, new windows go to the
// pop-up window and alerts are shown by the host.
class WebViewWrapper::HostPage : public QWebEnginePage {
public:
    HostPage(QWebEngineProfile* profile, WebViewWrapper& host, QObject* parent)
        : QWebEnginePage(profile, parent), host_(host) {}

protected:
    bool acceptNavigationRequest(const QUrl&, NavigationType, bool) override { return true; }
    QWebEnginePage* createWindow(WebWindowType) override { return host_.createPopUp(); }
    void javaScriptAlert(const QUrl&, const QString& message) override { host_.showAlert(message); }

private:
    WebViewWrapper& host_;
};

WebViewWrapper::WebViewWrapper(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
}

WebViewWrapper::~WebViewWrapper() {
    BrelUtils::setCookieAndCacheClearer({});
    // Pages go before the profile they belong to.
    delete webWindow_.data();
    delete wkWebView_;
    delete profile_;
}

void WebViewWrapper::awakeFromNib() {
    instagramMediaDetailsFromJS_ = QString();
    pipeline_ = std::make_unique<PrintPipeline>(library());
    initPhotoTemplate();
    setupWKWebView();
}

TETemplateLibrary& WebViewWrapper::library() const {
    return library_ != nullptr ? *library_ : TETemplateLibrary::sharedLibrary();
}

void WebViewWrapper::setupWKWebView() {
    // Off the record: cookies and cache live as long as the process.
    profile_ = new QWebEngineProfile();
    profile_->setHttpUserAgent(QString::fromLatin1(kUserAgent));
    QWebEngineSettings* settings = profile_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);

    QWebEngineScript script;
    script.setName(QStringLiteral("quillary-script-bridge"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(bridgeScriptSource());
    profile_->scripts()->insert(script);

    QPointer<QWebEngineProfile> profile = profile_;
    BrelUtils::setCookieAndCacheClearer([profile] {
        QMetaObject::invokeMethod(qApp, [profile] {
            if (profile) {
                profile->cookieStore()->deleteAllCookies();
                profile->clearHttpCache();
            }
        });
    });

    ScriptBridge::Actions actions;
    actions.printImage = [this](const QString& mediaID) {
        pipeline_->processInstagramMediaForPrinting(mediaID);
    };
    actions.addImage = [this](const QString& json) { pipeline_->addMediaToCache(json); };
    actions.enterFullscreen = [this] { jsEnterFullscreen(); };
    actions.exitFullscreen = [this] { jsExitFullscreen(); };
    bridge_ = new ScriptBridge(std::move(actions), this);

    wkWebView_ = new QWebEngineView(this);
    auto* page = new HostPage(profile_, *this, wkWebView_);
    configurePage(page);
    // A start page that can't be reached shows our waiting page, not the engine's.
    page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    wkWebView_->setPage(page);

    retryTimer_ = new QTimer(this);
    retryTimer_->setSingleShot(true);
    connect(retryTimer_, &QTimer::timeout, this, &WebViewWrapper::retryStartPage);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(wkWebView_);

    loadStartPage();
}

void WebViewWrapper::loadStartPage() {
    const QString base = frontendBase();
    // Posts may name files of a front end on disk, and only those.
    pipeline_->setLocalFileRoot(localFrontendFolderForBase(base));
    const QUrl startPage = startPageUrlForBase(base);
    if (!isSamePage(startPage, startPage_)) {
        startPageFailures_ = 0;
        retrySeconds_ = kFirstRetrySeconds;
    }
    startPage_ = startPage;
    retryTimer_->stop();
    wkWebView_->load(startPage_);
}

void WebViewWrapper::retryStartPage() {
    wkWebView_->load(startPage_);
}

void WebViewWrapper::startPageDidFail(const QString& error) {
    const QString address = startPage_.toDisplayString();
    if (startPageFailures_ == 0) {
        Log::error(QString::fromLatin1(kStartPageUnreachableLine).arg(address, error));
    }
    ++startPageFailures_;
    const int wait = retrySeconds_;
    retrySeconds_ = std::min(retrySeconds_ * 2, static_cast<int>(kLongestRetrySeconds));
    // Not from inside the engine's own report of the failed load.
    QMetaObject::invokeMethod(
        this,
        [this, address, error, wait] {
            wkWebView_->setHtml(waitingPageHtml(address, error, wait));
            retryTimer_->start(wait * 1000);
        },
        Qt::QueuedConnection);
}

QString WebViewWrapper::waitingPageHtml(const QString& address, const QString& lastError,
                                        int retrySeconds) {
    return statusPageHtml(QString::fromLatin1(kWaitingPageTitle),
                          QStringLiteral("Waiting for the front end at %1\u2026").arg(address),
                          lastError, QStringLiteral("Trying again in %1 s.").arg(retrySeconds));
}

QString WebViewWrapper::unavailablePageHtml(const QString& address, const QString& lastError) {
    return statusPageHtml(QString::fromLatin1(kUnavailablePageTitle),
                          QStringLiteral("The front end at %1 could not be loaded").arg(address),
                          lastError, QStringLiteral("Press Home to try again."));
}

void WebViewWrapper::configurePage(QWebEnginePage* page) {
    auto* channel = new QWebChannel(page);
    channel->registerObject(QString::fromLatin1(kBridgeObjectName), bridge_);
    page->setWebChannel(channel, QWebEngineScript::MainWorld);
    connect(page, &QWebEnginePage::loadingChanged, this,
            [this, page](const QWebEngineLoadingInfo& info) { loadingChanged(page, info); });
    connect(page, &QWebEnginePage::certificateError, this, &WebViewWrapper::certificateError);
}

QString WebViewWrapper::frontendBase() const {
    if (!frontendBase_.isEmpty()) {
        return frontendBase_;
    }
    return UserDefaults::standard().stringForKey(SettingsKeys::FRONTEND_URL).trimmed();
}

QUrl WebViewWrapper::startPageUrl() const {
    return startPageUrlForBase(frontendBase());
}

QUrl WebViewWrapper::startPageUrlForBase(const QString& base) {
    QUrl url = frontendBaseUrl(base);
    url.setPath(url.path() + QLatin1String(kStartPagePath));
    return url;
}

QString WebViewWrapper::localFrontendFolderForBase(const QString& base) {
    const QUrl url = frontendBaseUrl(base);
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

void WebViewWrapper::initPhotoTemplate() {
    const QVariant selected = TEUtils::getUserSettingForKey(SettingsKeys::SELECTED_TEMPLATE);
    if (!selected.isValid()) {
        if (library().templateInfos().isEmpty()) {
            return;
        }
    } else if (selected.typeId() != QMetaType::QVariantMap) {
        return;
    }
    templateDocument_ = library().loadSelectedTemplate(false);
}

std::unique_ptr<TETemplateDocument> WebViewWrapper::getTemplateDocumentInstance() {
    return pipeline_->getTemplateDocumentInstance();
}

void WebViewWrapper::homeButtonDidPressed() {
    pipeline_->cancelPrefetches();
    loadStartPage();
}

void WebViewWrapper::jsEnterFullscreen() {
    toggleFullScreen();
}

void WebViewWrapper::jsExitFullscreen() {
    toggleFullScreen();
}

void WebViewWrapper::toggleFullScreen() {
    QWidget* mainWindow = window();
    mainWindow->setWindowState(mainWindow->windowState() ^ Qt::WindowFullScreen);
}

void WebViewWrapper::appWillEnterFullScreen() {
    evaluateInPage(kEnterFullscreenExpression, kAppWillEnterFullScreenLine);
}

void WebViewWrapper::appDidExitFullScreen() {
    evaluateInPage(kExitFullscreenExpression, kAppDidExitFullScreenLine);
}

void WebViewWrapper::evaluateInPage(const char* expression, const char* errorLine) {
    const QString script =
        QString::fromLatin1(kGuardedExpression).arg(QString::fromLatin1(expression));
    const QString line = QString::fromLatin1(errorLine);
    wkWebView_->page()->runJavaScript(script, [line](const QVariant& result) {
        const QVariantMap answer = result.toMap();
        if (answer.contains(QStringLiteral("error"))) {
            Log::error(line.arg(answer.value(QStringLiteral("error")).toString()));
        }
    });
}

QWebEnginePage* WebViewWrapper::createPopUp() {
    if (!webWindow_) {
        webWindow_ = new WebWindow(this);
    }
    // A page that keeps opening windows would otherwise pile up views until memory runs out.
    const qsizetype open = webWindow_->webViews().size();
    if (open >= kMaximumOpenPopUps) {
        Log::error(QString::fromLatin1(kPopUpRefusedLine).arg(open));
        return nullptr;
    }
    auto* view = new QWebEngineView();
    auto* page = new HostPage(profile_, *this, view);
    configurePage(page);
    view->setPage(page);
    connect(page, &QWebEnginePage::windowCloseRequested, this, [this, page] { closePopUp(page); });
    webWindow_->addWebView(view);
    webWindow_->present();
    return page;
}

void WebViewWrapper::closePopUp(QWebEnginePage* page) {
    if (!webWindow_) {
        return;
    }
    for (QWidget* view : webWindow_->webViews()) {
        auto* webView = qobject_cast<QWebEngineView*>(view);
        if (webView != nullptr && webView->page() == page) {
            webWindow_->removeWebView(view);
        }
    }
    // Closing lets go of the views of the other pop-ups as well.
    webWindow_->close();
}

void WebViewWrapper::showAlert(const QString& message) {
    presentModalAlert(window(), message);
}

void WebViewWrapper::loadingChanged(QWebEnginePage* page, const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && failedAfterLoadStarted(info)) {
        Log::error(QString::fromLatin1(kDidFailNavigationLine).arg(describeFailure(info)));
    }
    if (page != wkWebView_->page() || !isSamePage(info.url(), startPage_)) {
        return;
    }
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
        if (startPageFailures_ > 0) {
            Log::info(QString::fromLatin1(kStartPageBackLine)
                          .arg(startPage_.toDisplayString())
                          .arg(startPageFailures_));
        }
        startPageFailures_ = 0;
        retrySeconds_ = kFirstRetrySeconds;
    } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
        if (isNetworkFailure(info)) {
            startPageDidFail(describeEarlyFailure(info));
        } else if (!failedAfterLoadStarted(info) && info.errorCode() != kAbortedErrorCode) {
            // Not worth another try (a missing folder, a refused certificate), but still our
            // page rather than none.
            const QString address = startPage_.toDisplayString();
            const QString error = describeEarlyFailure(info);
            Log::error(QString::fromLatin1(kStartPageFailedLine).arg(address, error));
            QMetaObject::invokeMethod(
                this,
                [this, address, error] {
                    wkWebView_->setHtml(unavailablePageHtml(address, error));
                },
                Qt::QueuedConnection);
        }
    }
}

void WebViewWrapper::certificateError(const QWebEngineCertificateError& error) {
    QWebEngineCertificateError decision = error;
    if (UserDefaults::standard().boolForKey(SettingsKeys::ALLOW_INVALID_CERTIFICATES)) {
        decision.acceptCertificate();
        return;
    }
    decision.rejectCertificate();
    Log::error(QString::fromLatin1(kCertificateRejectedLine)
                   .arg(error.url().toString(), error.description()));
}
