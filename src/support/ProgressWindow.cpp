/*
 * Shows a floating, frameless, translucent notice with an optional icon, one line of text and, for
 * notices that stay, a close button, and gives the application one shared instance.
 * ProgressWindowController creates the window lazily and moves show calls from other threads onto
 * the main thread. ProgressWindow::showWindowWithImage resets the frame to the one computed at
 * construction and widens it for long text or an icon. It then lays out the children, fades the
 * window in and either shows the close button or starts a single-shot timer. Every scheduled timer
 * is kept in closings_, so a click can cancel them all before hiding the window.
 */
#include "support/ProgressWindow.h"

#include "platform/MainThread.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QtMath>
#include <utility>

namespace {

// Gap above and below the message, and left of the icon.
constexpr int kContentMargin = 10;
// Edge length of the square close button.
constexpr int kCloseButtonSize = 16;
// Distance of the close button from the panel's top and right edges.
constexpr int kCloseButtonInset = 4;

} // namespace

ProgressWindowContentView::ProgressWindowContentView(ProgressWindow* window)
    : QWidget(window), window_(window) {
    setObjectName(QStringLiteral("ProgressWindowContentView"));
}

// The window is translucent with no system background, so only this rounded path is painted and
// the corners outside it stay see-through. The clip keeps the antialiased fill inside the curve.
void ProgressWindowContentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), ProgressWindow::kCornerRadius,
                           ProgressWindow::kCornerRadius);
    QColor fill(ProgressWindow::kPanelGrey, ProgressWindow::kPanelGrey, ProgressWindow::kPanelGrey);
    fill.setAlphaF(ProgressWindow::kPanelAlpha);
    painter.setClipPath(outline);
    painter.fillPath(outline, fill);
}

// Both the icon and the message field ignore mouse events, so a press anywhere on the panel except
// the close button lands here.
void ProgressWindowContentView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    window_->closeWindowOnMouseDown();
}

ProgressWindowMessageField::ProgressWindowMessageField(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("messageToShow"));
    // Clicks go through to the panel.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProgressWindowMessageField::setText(const QString& text) {
    text_ = text;
    update();
}

void ProgressWindowMessageField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    cell_.draw(painter, QRectF(rect()), text_, QColor(Qt::white));
}

// Tool plus StaysOnTop keeps the notice above other windows without a frame or title bar.
ProgressWindow::ProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("ProgressWindow"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);

    contentView_ = new ProgressWindowContentView(this);
    iconToShow_ = new QLabel(contentView_);
    iconToShow_->setObjectName(QStringLiteral("iconToShow"));
    iconToShow_->setAttribute(Qt::WA_TransparentForMouseEvents);
    iconToShow_->setAlignment(Qt::AlignCenter);
    iconToShow_->hide();
    messageToShow_ = new ProgressWindowMessageField(contentView_);
    messageToShow_->cell().setMinFontSize(kMessageFontSize);
    closeButton_ = new QPushButton(QStringLiteral("\u00d7"), contentView_);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setFlat(true);
    closeButton_->setCursor(Qt::PointingHandCursor);
    closeButton_->setStyleSheet(
        QStringLiteral("QPushButton { color: white; border: none; font-size: 14px; padding: 0; }"));
    closeButton_->hide();
    connect(closeButton_, &QPushButton::clicked, this, &ProgressWindow::closeWindowOnMouseDown);

    // Animates windowOpacity from 0 to 1 over kFadeInMs; showMe restarts it on each showing.
    fade_ = new QPropertyAnimation(this, "windowOpacity", this);
    fade_->setDuration(kFadeInMs);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);

    // Centred across the screen, in its upper third.
    QRect frame(0, 0, kBaseWidth, kBaseHeight);
    // With no primary screen, the frame stays at 0,0. Example: an available area of 1920x1080 at
    // top 0 gives x = 960 - 125 = 835 and y = 360.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        frame.moveTo(available.center().x() - kBaseWidth / 2,
                     available.top() + available.height() / 3);
    }
    // Saved so that each showing starts from the same frame and earlier widenings do not
    // accumulate.
    initialRect_ = frame;
    setGeometry(initialRect_);
}

ProgressWindow::~ProgressWindow() = default;

// Measures with a separate cell set to the message size, so the displayed cell's settings are not
// touched.
QSizeF ProgressWindow::getTextSize(const QString& text) {
    AutoTextSizeTextField measure;
    measure.setMinFontSize(kMessageFontSize);
    return measure.fittedFontSize(text, QSizeF()).textSize;
}

void ProgressWindow::showWindowWithImage(const QImage& image, const QString& message,
                                         double delaySeconds) {
    // A null image hides the icon, and its column is not reserved.
    const bool withIcon = !image.isNull();
    if (withIcon) {
        iconToShow_->setPixmap(QPixmap::fromImage(
            image.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    iconToShow_->setVisible(withIcon);
    messageToShow_->setText(message);

    // Resets any width left over from the previous notice.
    setGeometry(initialRect_);
    const QSizeF textSize = getTextSize(message);
    int width = initialRect_.width();
    // Example: text measuring 300 wide gives a width of 300 + 20 = 320 at the message font size.
    // Text narrower than 250 keeps the base width, and the cell's minimum is set to -1.
    if (textSize.width() >= initialRect_.width()) {
        messageToShow_->cell().setMinFontSize(kMessageFontSize);
        width = qCeil(textSize.width()) + kTextMargin;
    } else {
        messageToShow_->cell().setMinFontSize(-1);
    }
    // The icon sits beside the text, never on it.
    if (withIcon) {
        // Example: 320 + 46 = 366 with an icon.
        width += kIconColumn;
    }
    // Only the width changes; position and height stay those of the initial frame.
    setGeometry(initialRect_.x(), initialRect_.y(), width, initialRect_.height());
    // Called directly because setGeometry triggers no resize when only the icon's visibility
    // changed and the width stayed the same.
    layoutContent();

    showMe();

    // Exact comparison: only -1 keeps the window open. Other negative delays close it at once
    // through scheduleClose's clamp to 0.
    const bool staysOpen = delaySeconds == kStaysOpen;
    closeButton_->setVisible(staysOpen);
    if (!staysOpen) {
        scheduleClose(delaySeconds);
    }
}

// Stopping first and forcing opacity to 0 makes a second showing fade in from fully transparent
// again.
void ProgressWindow::showMe() {
    fade_->stop();
    setWindowOpacity(0.0);
    show();
    raise();
    activateWindow();
    fade_->start();
}

// Stops the fade so a hidden window does not keep animating its opacity.
void ProgressWindow::closeMe() {
    fade_->stop();
    if (isVisible()) {
        hide();
    }
}

void ProgressWindow::closeWindowOnMouseDown() {
    // Empties the list first; the stopped timers never fire, so their lambdas never remove
    // themselves.
    const QList<QTimer*> pending = std::exchange(closings_, {});
    for (QTimer* timer : pending) {
        timer->stop();
        timer->deleteLater();
    }
    closeMe();
}

// Each call adds its own timer, so earlier closings keep running. Example: 1.5 seconds gives 1500
// ms.
void ProgressWindow::scheduleClose(double delaySeconds) {
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(qMax(0, qRound(delaySeconds * 1000.0)));
    // deleteLater is used because the timer is still emitting its own timeout signal here.
    connect(timer, &QTimer::timeout, this, [this, timer] {
        closings_.removeOne(timer);
        timer->deleteLater();
        closeMe();
    });
    closings_.append(timer);
    timer->start();
}

void ProgressWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContent();
}

// Uses isHidden rather than isVisible because this also runs before the window is shown, when
// every child reports itself as not visible.
void ProgressWindow::layoutContent() {
    contentView_->setGeometry(rect());
    int left = 0;
    if (!iconToShow_->isHidden()) {
        // Example: at the height of 70, the 32-pixel icon gets y = (70 - 32) / 2 = 19.
        iconToShow_->setGeometry(kContentMargin, (height() - kIconSize) / 2, kIconSize, kIconSize);
        left = kIconColumn;
    }
    messageToShow_->setGeometry(left, kContentMargin, width() - left,
                                height() - 2 * kContentMargin);
    // Placed at the top-right corner: x = width - 20, y = 4.
    closeButton_->setGeometry(width() - kCloseButtonSize - kCloseButtonInset, kCloseButtonInset,
                              kCloseButtonSize, kCloseButtonSize);
    // The button overlaps the message field, so it is raised to stay on top and receive its
    // clicks.
    closeButton_->raise();
}

ProgressWindowController& ProgressWindowController::sharedPrgoressWindowController() {
    static ProgressWindowController controller;
    return controller;
}

// The window has no parent, so nothing else deletes it. The post routine deletes it while the
// application object is being destroyed, and resets the pointer.
ProgressWindow* ProgressWindowController::window() {
    if (window_ == nullptr) {
        window_ = new ProgressWindow();
        // Windows must go before the application does.
        qAddPostRoutine([] {
            ProgressWindowController& shared = sharedPrgoressWindowController();
            delete shared.window_;
            shared.window_ = nullptr;
        });
    }
    return window_;
}

QImage ProgressWindowController::cautionImage() {
    return QApplication::style()
        ->standardIcon(QStyle::SP_MessageBoxWarning)
        .pixmap(ProgressWindow::kIconSize, ProgressWindow::kIconSize)
        .toImage();
}

// Passes a null image and lets show() pick the caution image on the main thread. The empty-message
// check does not apply on this path.
void ProgressWindowController::showWindowWithErrorImageAndMessage(const QString& message,
                                                                  double delaySeconds) {
    show(QImage(), message, delaySeconds, true);
}

void ProgressWindowController::showWindowWithImage(const QImage& image, const QString& message,
                                                   double delaySeconds) {
    if (message.isEmpty()) {
        return;
    }
    show(image, message, delaySeconds, false);
}

// Off the main thread, the arguments are captured by value and the call repeats itself on the main
// thread. The controller is a function-local static, so capturing this is fine.
void ProgressWindowController::show(const QImage& image, const QString& message,
                                    double delaySeconds, bool withCautionImage) {
    if (!MainThread::isCurrent()) {
        MainThread::post([this, image, message, delaySeconds, withCautionImage] {
            show(image, message, delaySeconds, withCautionImage);
        });
        return;
    }
    window()->showWindowWithImage(withCautionImage ? cautionImage() : image, message, delaySeconds);
}
