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
    wkWebView_->setPage(page);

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
    wkWebView_->load(startPageUrlForBase(base));
}

void WebViewWrapper::configurePage(QWebEnginePage* page) {
    auto* channel = new QWebChannel(page);
    channel->registerObject(QString::fromLatin1(kBridgeObjectName), bridge_);
    page->setWebChannel(channel, QWebEngineScript::MainWorld);
    connect(page, &QWebEnginePage::loadingChanged, this, &WebViewWrapper::loadingChanged);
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

void WebViewWrapper::loadingChanged(const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && failedAfterLoadStarted(info)) {
        Log::error(QString::fromLatin1(kDidFailNavigationLine).arg(describeFailure(info)));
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
