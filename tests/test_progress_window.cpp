/*
 * Tests ProgressWindow, the frameless notice panel, and ProgressWindowController, which shares one
 * such window. Tests show a notice with showWindowWithImage, passing an image, a message and a
 * delay, then check geometry, the fade animation, the closing rules and painted pixels; spin and
 * waitUntil run the event loop so that timers and animations advance. A delay of -1 keeps the
 * notice open with a close button, any other value schedules a closing that scheduledClosings
 * counts, and a mouse press closes the window at once and drops pending closings. The controller
 * tests share one window, so their fixture closes it before and after each test.
 */
#include "support/ProgressWindow.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QtMath>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Runs the event loop for a while.
void spin(int milliseconds) {
    // Processes events in slices of at most 5 ms and sleeps 1 ms between them, so timers can fire
    // without the loop spinning hot.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

QImage anIcon() {
    // A plain yellow image, used wherever a non-null icon is needed.
    QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::yellow);
    return icon;
}

const QString kLongMessage =
    QStringLiteral("Sorry, no more prints are allowed for this user of the station.");

// Sends only a press, with no release, since the window closes on mouse down; sendEvent delivers
// it synchronously to that widget.
void click(QWidget* widget, const QPoint& at) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget->mapToGlobal(QPointF(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

TEST(ProgressWindow, IsAFramelessTranslucentWindowAboveTheOthers) {
    ProgressWindow window;
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    // Before any message, the window is 250 wide and kBaseHeight tall.
    EXPECT_EQ(window.initialRect().size(), QSize(250, ProgressWindow::kBaseHeight));
}

TEST(ProgressWindow, WidthFollowsTheText) {
    ProgressWindow window;
    const QRect initial = window.initialRect();
    const qreal longWidth = ProgressWindow::getTextSize(kLongMessage).width();
    // The long message must be wider than 250 and the short one narrower, or the cases below would
    // not cover both branches.
    ASSERT_GE(longWidth, 250.0);
    ASSERT_LT(ProgressWindow::getTextSize(QStringLiteral("OK")).width(), 250.0);

    struct Case {
        QString message;
        bool withIcon;
        int width;
        int minFontSize;
    };
    // The width is 250 unless the text is wider, in which case it is the text width rounded up
    // plus 20, and only then is a minimum font size of 20 set (otherwise -1). A text width of
    // 271.3 would give 272 + 20 = 292; the icon adds kIconColumn on top.
    const Case cases[] = {
        {QStringLiteral("OK"), false, 250, -1},
        {QString(), false, 250, -1},
        {kLongMessage, false, qCeil(longWidth) + 20, 20},
        // The icon gets its own column beside the text.
        {QStringLiteral("OK"), true, 250 + ProgressWindow::kIconColumn, -1},
        {kLongMessage, true, qCeil(longWidth) + 20 + ProgressWindow::kIconColumn, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        SCOPED_TRACE(c.withIcon);
        window.showWindowWithImage(c.withIcon ? anIcon() : QImage(), c.message, 5);
        // The window grows to the right from the initial top-left corner and keeps its height.
        EXPECT_EQ(window.geometry(), QRect(initial.topLeft(), QSize(c.width, initial.height())));
        EXPECT_EQ(window.messageToShow()->cell().minFontSize(), c.minFontSize);
        EXPECT_EQ(window.messageToShow()->text(), c.message);
        EXPECT_EQ(window.iconToShow()->isVisible(), c.withIcon);
        // The text's area never reaches under the icon.
        if (c.withIcon) {
            EXPECT_GE(window.messageToShow()->geometry().left(),
                      window.iconToShow()->geometry().right());
        }
        // QRect::right() is left plus width minus one, so the label reaches the window's right
        // edge.
        EXPECT_EQ(window.messageToShow()->geometry().right(), c.width - 1);
        // Closing between cases makes each show start from a hidden window.
        window.closeWindowOnMouseDown();
    }
}

TEST(ProgressWindow, FadesInOverHalfASecond) {
    ProgressWindow window;
    window.showWindowWithImage(QImage(), QStringLiteral("Printing"), ProgressWindow::kStaysOpen);

    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.fadeAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(window.fadeAnimation()->duration(), 500);
    // Opacity starts low and rises over the 500 ms animation to exactly 1.
    EXPECT_LT(window.windowOpacity(), 0.5);
    ASSERT_TRUE(
        waitUntil([&] { return window.fadeAnimation()->state() == QAbstractAnimation::Stopped; }));
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
}

TEST(ProgressWindow, ADelayOfMinusOneStaysWithACloseButton) {
    ProgressWindow window;
    window.showWindowWithImage(QImage(), QStringLiteral("Stays"), -1);
    EXPECT_TRUE(window.closeButton()->isVisible());
    // No closing is scheduled; the 100 ms spin then confirms that nothing closes the notice.
    EXPECT_EQ(window.scheduledClosings(), 0);
    spin(100);
    EXPECT_TRUE(window.isVisible());

    window.closeButton()->click();
    EXPECT_FALSE(window.isVisible());
}

TEST(ProgressWindow, AnyOtherDelayClosesByItself) {
    // Zero and negative delays other than -1 also schedule a closing rather than staying open.
    for (const double delay : {0.0, 0.05, -3.0}) {
        SCOPED_TRACE(delay);
        ProgressWindow window;
        window.showWindowWithImage(QImage(), QStringLiteral("Goes"), delay);
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.closeButton()->isVisible());
        EXPECT_EQ(window.scheduledClosings(), 1);
        EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }));
        // The count drops back to zero once the scheduled closing has run.
        EXPECT_EQ(window.scheduledClosings(), 0);
    }
}

TEST(ProgressWindow, AnEarlierClosingStillClosesALaterNotice) {
    ProgressWindow window;
    window.showWindowWithImage(QImage(), QStringLiteral("First"), 0.05);
    // The second notice would stay open on its own, but showing again does not cancel the closing
    // scheduled by the first, which still hides it.
    window.showWindowWithImage(QImage(), QStringLiteral("Second"), -1);
    EXPECT_EQ(window.messageToShow()->text(), QStringLiteral("Second"));
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }));
}

TEST(ProgressWindow, AClickClosesAtOnceAndCancelsPendingClosings) {
    ProgressWindow window;
    window.showWindowWithImage(anIcon(), QStringLiteral("Click me"), 0.05);
    // On the text: the click goes through to the panel.
    click(window.contentView(), window.messageToShow()->geometry().center());
    EXPECT_FALSE(window.isVisible());
    // The click also dropped the pending 0.05 s closing.
    EXPECT_EQ(window.scheduledClosings(), 0);

    window.showWindowWithImage(QImage(), QStringLiteral("Stays"), -1);
    // 150 ms is longer than the cancelled 0.05 s delay, so if that closing still fired, the -1
    // notice would be hidden.
    spin(150);
    EXPECT_TRUE(window.isVisible());
}

TEST(ProgressWindow, DrawsADarkRoundedPanelWithWhiteText) {
    ProgressWindow window;
    window.showWindowWithImage(QImage(), QStringLiteral("OK"), -1);
    // Renders the window with its children into a transparent image so the painted alpha can be
    // read.
    QImage image(window.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    // Outside the curved corner nothing is drawn.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    // The panel: grey 45 at alpha 0.9.
    const QColor panel = image.pixelColor(3, image.height() / 2);
    EXPECT_NEAR(panel.alphaF(), 0.9, 0.01);
    EXPECT_NEAR(panel.red(), 45, 1);
    EXPECT_EQ(panel.red(), panel.green());
    EXPECT_EQ(panel.green(), panel.blue());
    // The text in the middle is white.
    int white = 0;
    const QRect text = window.messageToShow()->geometry();
    for (int y = text.top(); y <= text.bottom(); ++y) {
        for (int x = text.left(); x <= text.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Counts near-white pixels inside the label's rectangle; more than 50 means text was
            // drawn there.
            white += pixel.red() > 240 && pixel.green() > 240 && pixel.blue() > 240 ? 1 : 0;
        }
    }
    EXPECT_GT(white, 50);
}

class ProgressWindowControllerTest : public ::testing::Test {
protected:
    // The controller's window is shared across tests, so it is closed before and after each one to
    // keep a notice from leaking into the next.
    void SetUp() override { controller().window()->closeWindowOnMouseDown(); }
    void TearDown() override { controller().window()->closeWindowOnMouseDown(); }
    static ProgressWindowController& controller() {
        return ProgressWindowController::sharedPrgoressWindowController();
    }
};

TEST_F(ProgressWindowControllerTest, OneSharedWindow) {
    // Every call returns the same controller and the same window.
    EXPECT_EQ(&ProgressWindowController::sharedPrgoressWindowController(), &controller());
    EXPECT_EQ(controller().window(), controller().window());
}

TEST_F(ProgressWindowControllerTest, AnEmptyMessageShowsNothingWithoutTheCautionImage) {
    // Null and empty messages show nothing, with or without an image.
    controller().showWindowWithImage(anIcon(), QString(), 3);
    controller().showWindowWithImage(QImage(), QStringLiteral(""), 3);
    EXPECT_FALSE(controller().window()->isVisible());

    // The error variant shows its caution image even with no text.
    controller().showWindowWithErrorImageAndMessage(QString(), 3);
    ProgressWindow* window = controller().window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->iconToShow()->isVisible());
    EXPECT_TRUE(window->messageToShow()->text().isEmpty());
}

TEST_F(ProgressWindowControllerTest, ShowsTheCautionImageWithTheMessage) {
    controller().showWindowWithErrorImageAndMessage(QStringLiteral("Internet Connection Required."),
                                                    3);
    ProgressWindow* window = controller().window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->iconToShow()->pixmap().isNull());
    EXPECT_EQ(window->messageToShow()->text(), QStringLiteral("Internet Connection Required."));
    // A delay of 3 schedules one closing.
    EXPECT_EQ(window->scheduledClosings(), 1);
}

TEST_F(ProgressWindowControllerTest, CallsFromOtherThreadsRunOnTheMainThread) {
    // Called on a plain std::thread; the window must still be shown by, and belong to, the main
    // thread.
    std::thread worker([] {
        ProgressWindowController::sharedPrgoressWindowController()
            .showWindowWithErrorImageAndMessage(QStringLiteral("From a worker"), -1);
    });
    worker.join();

    ProgressWindow* window = controller().window();
    // The show arrives later through the main thread's event loop, so the check waits rather than
    // expecting it at once.
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    EXPECT_EQ(window->messageToShow()->text(), QStringLiteral("From a worker"));
    EXPECT_EQ(window->thread(), qApp->thread());
    // The -1 delay keeps the notice open with the close button.
    EXPECT_TRUE(window->closeButton()->isVisible());
}

} // namespace
