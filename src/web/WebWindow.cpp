#include "web/WebWindow.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>

WebWindow::WebWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    resize(kContentSize);
    setMaximumSize(kMaximumSize);
}

void WebWindow::addWebView(QWidget* view) {
    view->setParent(this);
    view->setGeometry(rect());
    views_.append(view);
    view->show();
    view->raise();
}

void WebWindow::removeWebView(QWidget* view) {
    if (!views_.removeOne(view)) {
        return;
    }
    // Still a child until it goes, so it never outlives the window.
    view->hide();
    view->deleteLater();
}

QList<QWidget*> WebWindow::webViews() const {
    QList<QWidget*> result;
    for (const QPointer<QWidget>& view : views_) {
        if (view) {
            result.append(view.data());
        }
    }
    return result;
}

void WebWindow::present() {
    const QScreen* screen =
        this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        screen->availableGeometry()));
    }
    show();
    raise();
    activateWindow();
}

void WebWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QWidget* view : webViews()) {
        view->setGeometry(rect());
    }
}
