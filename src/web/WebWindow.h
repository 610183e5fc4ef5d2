#pragma once

#include <QList>
#include <QPointer>
#include <QSize>
#include <QWidget>

// The one window that hosts the web views a page opens. Each new view fills the content area, on
// top of the views of earlier pop-ups. Closing the window hides it and lets go of every view in it
// (their pages go with them); the window itself is kept for the next pop-up.
class WebWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kContentSize{500, 600};
    static constexpr QSize kMaximumSize{600, 800};

    explicit WebWindow(QWidget* parent = nullptr);

    // Puts `view` into the window, above every view already there; the window takes ownership.
    void addWebView(QWidget* view);
    // Takes `view` out of the window and deletes it later; nothing when it is not one of ours.
    void removeWebView(QWidget* view);
    // The views in the window, bottom first.
    QList<QWidget*> webViews() const;

    // Centres the window on its screen and brings it to the front as the active window.
    void present();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QPointer<QWidget>> views_;
};
