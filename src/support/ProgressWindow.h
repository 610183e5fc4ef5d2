#pragma once

#include "composition/AutoTextSizeTextField.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <memory>

class ProgressWindow;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QTimer;

// The message window's panel: a dark, translucent rectangle with curved corners. A click anywhere
// in it closes the window.
class ProgressWindowContentView : public QWidget {
    Q_OBJECT
public:
    explicit ProgressWindowContentView(ProgressWindow* window);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    ProgressWindow* window_;
};

// One line of white text drawn by the auto-sizing text cell.
class ProgressWindowMessageField : public QWidget {
    Q_OBJECT
public:
    explicit ProgressWindowMessageField(QWidget* parent);

    QString text() const { return text_; }
    void setText(const QString& text);
    AutoTextSizeTextField& cell() { return cell_; }
    const AutoTextSizeTextField& cell() const { return cell_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    AutoTextSizeTextField cell_;
};

// The floating message window: frameless and translucent, above other windows, with an optional
// icon, one line of text and, for notices that stay, a close button. It fades in, fits its width
// to the text and closes by itself after a delay or when clicked. Main thread only; other threads
// go through ProgressWindowController.
class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    // The panel's look.
    static constexpr int kCornerRadius = 10;
    static constexpr int kPanelGrey = 45;
    static constexpr double kPanelAlpha = 0.9;
    // The frame every notice starts from is kBaseWidth wide; a text at least that wide gets a
    // window kTextMargin wider than the text, drawn at kMessageFontSize.
    static constexpr int kBaseWidth = 250;
    static constexpr int kBaseHeight = 70;
    static constexpr int kTextMargin = 20;
    static constexpr int kMessageFontSize = 20;
    // Room the icon takes left of the text when there is one.
    static constexpr int kIconSize = 32;
    static constexpr int kIconColumn = 46;
    static constexpr int kFadeInMs = 500;
    // The delay of a notice that stays until clicked.
    static constexpr double kStaysOpen = -1;

    explicit ProgressWindow(QWidget* parent = nullptr);
    ~ProgressWindow() override;

    // Shows `message` (empty when null) with `image` (no icon when null). A delay of exactly
    // kStaysOpen shows the close button and schedules nothing; any other delay hides it and
    // closes the window after that many seconds (0: at the next turn of the event loop). Earlier
    // scheduled closings stay scheduled.
    void showWindowWithImage(const QImage& image, const QString& message, double delaySeconds);
    // Fades the window in, above other windows, and makes it the active window.
    void showMe();
    // Hides the window when it is visible.
    void closeMe();
    // Cancels every scheduled closing and closes the window now.
    void closeWindowOnMouseDown();
    // The text's width and height in the message font (Helvetica, 20 points, regular).
    static QSizeF getTextSize(const QString& text);

    // The frame each showing starts from, as laid out at creation.
    QRect initialRect() const { return initialRect_; }
    QLabel* iconToShow() const { return iconToShow_; }
    ProgressWindowMessageField* messageToShow() const { return messageToShow_; }
    QPushButton* closeButton() const { return closeButton_; }
    ProgressWindowContentView* contentView() const { return contentView_; }
    QPropertyAnimation* fadeAnimation() const { return fade_; }
    // How many closings are scheduled and not yet run.
    int scheduledClosings() const { return static_cast<int>(closings_.size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutContent();
    void scheduleClose(double delaySeconds);

    QRect initialRect_;
    ProgressWindowContentView* contentView_ = nullptr;
    QLabel* iconToShow_ = nullptr;
    ProgressWindowMessageField* messageToShow_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QPropertyAnimation* fade_ = nullptr;
    QList<QTimer*> closings_;
};

// The one message window of the application. Its show calls may come from any thread: off the
// main thread they are handed to the main thread and return at once.
class ProgressWindowController {
public:
    static ProgressWindowController& sharedPrgoressWindowController();

    // Shows the message with the caution image, also when the message is empty.
    void showWindowWithErrorImageAndMessage(const QString& message, double delaySeconds);
    // Shows the message with the image (none when null); does nothing for an empty message.
    void showWindowWithImage(const QImage& image, const QString& message, double delaySeconds);

    // The window, created on first use. Main thread only.
    ProgressWindow* window();
    // The platform's caution image. Main thread only.
    static QImage cautionImage();

private:
    ProgressWindowController() = default;
    void show(const QImage& image, const QString& message, double delaySeconds,
              bool withCautionImage);

    ProgressWindow* window_ = nullptr;
};
