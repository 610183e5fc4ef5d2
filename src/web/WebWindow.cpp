/*
 * Hosts a stack of widgets in one reusable top-level window. addWebView reparents a view, fills
 * the client area with it and raises it above earlier views, and resizeEvent keeps each live view
 * filling that area. views_ holds guarded pointers, so a view deleted elsewhere drops out of
 * webViews(). Closing hides the window and releases every view, but the window object survives so
 * present() can centre and show it again.
 */
#include "web/WebWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>

namespace {

// Still a child until it goes, so it never outlives the window.
void release(QWidget* view) {
    view->hide();
    view->deleteLater();
}

} // namespace

WebWindow::WebWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    // With deletion on close off, a close only hides the window, so this object can be presented
    // again for later pop-ups.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    resize(kContentSize);
    setMaximumSize(kMaximumSize);
}

void WebWindow::addWebView(QWidget* view) {
    view->setParent(this);
    // After setParent the geometry is in this window's coordinates, so rect() makes the view cover
    // the whole client area.
    view->setGeometry(rect());
    views_.append(view);
    view->show();
    view->raise();
}

void WebWindow::removeWebView(QWidget* view) {
    // removeOne returns false for a widget that was never added, so a foreign widget is left alone
    // rather than deleted.
    if (!views_.removeOne(view)) {
        return;
    }
    release(view);
}

QList<QWidget*> WebWindow::webViews() const {
    QList<QWidget*> result;
    for (const QPointer<QWidget>& view : views_) {
        // A guarded pointer reads as null once its widget is destroyed, so views deleted by
        // someone else are skipped.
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
        // alignedRect centres the current size in the usable screen area, e.g. 500 × 600 in a 1920
        // × 1040 area at (0, 0) gives a top-left corner of (710, 220).
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        screen->availableGeometry()));
    }
    show();
    raise();
    activateWindow();
}

void WebWindow::closeEvent(QCloseEvent* event) {
    // A hidden view would keep its page running, and its memory held, until the next pop-up.
    const QList<QWidget*> views = webViews();
    // views_ is emptied before the views go, so webViews() and resizeEvent see no views being
    // released.
    views_.clear();
    for (QWidget* view : views) {
        release(view);
    }
    QWidget::closeEvent(event);
}

void WebWindow::resizeEvent(QResizeEvent* event) {
    // The base handler runs first; then every live view is stretched to the new rect().
    QWidget::resizeEvent(event);
    for (QWidget* view : webViews()) {
        view->setGeometry(rect());
    }
}
