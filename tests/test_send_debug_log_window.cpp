/*
 * Drives SendDebugLogWindowController against a LoopbackHttpServer in the same process. The
 * fixture points the mail API base URL setting at the server, routes the endpoint to a success
 * answer, writes a log file under a test home and gives the controller a source returning that
 * file's path. send() types an address, presses Send and runs the event loop through waitUntil
 * until sendFinished arrives, returning whether the mail went out and its case ID. Tests check the
 * multipart form fields, the window's faces after success and failure, that the window keeps
 * running while a request is held back by gate_, that the log file is built at each send, and that
 * destroying the controller waits for its send to end.
 */
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/ProgressWindow.h"
#include "support/SendDebugLogWindowController.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"
#include "support/Waiting.h"
#include "utils/SettingsKeys.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// Appended to the base URL from the settings; routes and requests are matched on this path.
const QByteArray kEndpointPath = "/api/mail.send.json";

// One form field as it should appear in the multipart body, opened by the boundary line and closed
// by CRLF; concatenating several checks their order as well.
QByteArray field(const QByteArray& name, const QByteArray& value) {
    return "--HIEGGK_YEGHJIBN_LOYWOT\r\nContent-Disposition: form-data; name=\"" + name +
           "\"\r\n\r\n" + value + "\r\n";
}

class SendDebugLogWindowTest : public ::testing::Test {
protected:
    // The server must already be listening, since its URL, port included, goes into the setting
    // the controller reads when it sends. closeWindowOnMouseDown is called to put away any notice
    // left in the shared notice window.
    void SetUp() override {
        ASSERT_TRUE(server_.isListening());
        UserDefaults::standard().setObject(server_.url("/"), SettingsKeys::MAIL_API_BASE_URL);
        answer(200, R"({"message":"success"})");
        ASSERT_TRUE(writeFile(logFile(), "2024/05/01 08:30:00:000  a line\n"));
        controller_.setLogFileSource([this] { return std::optional<QString>(logFile()); });
        notices()->closeWindowOnMouseDown();
    }
    // Opening the gate lets a handler still waiting return, so the server and any send can finish.
    void TearDown() override {
        gate_.open();
        notices()->closeWindowOnMouseDown();
    }

    // Calling it again for the same path changes the answer, which the failure test uses for its
    // cases.
    void answer(int status, const QByteArray& body) {
        LoopbackHttpServer::Response response;
        response.status = status;
        response.body = body;
        server_.route(kEndpointPath, response);
    }

    // The path exists once SetUp has written the file.
    QString logFile() const { return home_.file("logs/quillary_log.txt"); }
    static ProgressWindow* notices() {
        return ProgressWindowController::sharedPrgoressWindowController().window();
    }

    // Types the address, presses Send and waits for the outcome.
    std::pair<bool, QString> send(const QString& address) {
        bool finished = false;
        std::pair<bool, QString> outcome;
        // Connected before the click, so an outcome that arrives quickly is still seen;
        // disconnected afterwards because the lambda holds references to locals of this call.
        const QMetaObject::Connection connection =
            QObject::connect(&controller_, &SendDebugLogWindowController::sendFinished,
                             [&](bool sent, const QString& caseId) {
                                 finished = true;
                                 outcome = {sent, caseId};
                             });
        controller_.emailInputField()->setText(address);
        controller_.sendButton()->click();
        // waitUntil processes events until the condition holds or it gives up, reporting which.
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        QObject::disconnect(connection);
        return outcome;
    }

    // The form face: input area shown, status text and OK hidden.
    bool showsForm() const {
        return controller_.wrapperView()->isVisible() &&
               !controller_.statusTextField()->isVisible() && !controller_.okButton()->isVisible();
    }

    TestHome home_;
    LogCapture log_;
    LoopbackHttpServer server_;
    Gate gate_;
    SendDebugLogWindowController controller_;
};

// After a successful send, the case ID is five letters from a to y, the form gives way to the
// status text and OK, the spinner stops and no notice opens. The request carries to, then
// fromname, replyto, subject and html in that order, and the log file's bytes as log.txt. The
// answer's body is logged after "Success -- ".
TEST_F(SendDebugLogWindowTest, ASuccessfulSendShowsTheThankYouFace) {
    controller_.showWindow();
    EXPECT_TRUE(controller_.window()->isVisible());
    EXPECT_TRUE(controller_.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(showsForm());

    const auto [sent, caseId] = send(QStringLiteral("op@station.test"));

    ASSERT_TRUE(sent);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-y]{5}$")).match(caseId).hasMatch());
    EXPECT_FALSE(controller_.wrapperView()->isVisible());
    EXPECT_TRUE(controller_.okButton()->isVisible());
    EXPECT_TRUE(controller_.statusTextField()->isVisible());
    EXPECT_EQ(controller_.statusTextField()->text(),
              "Thanks, your log file has been sent. Please follow up with an e-mail to "
              "support@quillary.example explaining your issues and mention Case ID: " +
                  caseId);
    EXPECT_FALSE(controller_.isProgressIndicatorAnimating());
    EXPECT_FALSE(notices()->isVisible());

    const QList<LoopbackHttpServer::Request> requests = server_.requests();
    ASSERT_EQ(requests.size(), 1);
    const QByteArray& body = requests.first().body;
    const QByteArray id = caseId.toUtf8();
    EXPECT_TRUE(body.contains(field("to", "support@quillary.example")));
    EXPECT_TRUE(body.contains(field("fromname", "op@station.test") +
                              field("replyto", "op@station.test") +
                              field("subject", "Quillary Support Log File. Case: " + id) +
                              field("html", "#requester op@station.test <br />Case ID: " + id)));
    EXPECT_TRUE(body.contains("name=\"files[logfile.txt]\"; filename=\"log.txt\"\r\n"
                              "Content-Type: html/text\r\n\r\n"
                              "2024/05/01 08:30:00:000  a line\n\r\n"));
    EXPECT_TRUE(log_.contains(R"(Success -- {"message":"success"})"));

    // Every opening shows the form again.
    controller_.showWindow();
    EXPECT_TRUE(showsForm());
    EXPECT_EQ(controller_.emailInputField()->text(), QStringLiteral("op@station.test"));
}

// The handler holds the request until the gate opens. Meanwhile the controller reports sending,
// animates and disables Send; a zero-delay timer firing shows the event loop still turns, and
// calling sendDebugLog directly, past the disabled button, starts no second request.
TEST_F(SendDebugLogWindowTest, TheWindowStaysResponsiveWhileSending) {
    server_.setHandler([this](const LoopbackHttpServer::Request&) {
        gate_.wait();
        LoopbackHttpServer::Response response;
        response.body = R"({"message":"success"})";
        return response;
    });
    // An endpoint without a route: the held-back handler answers.
    UserDefaults::standard().setObject(server_.url("/held/"), SettingsKeys::MAIL_API_BASE_URL);
    controller_.showWindow();
    bool finished = false;
    QObject::connect(&controller_, &SendDebugLogWindowController::sendFinished,
                     [&finished] { finished = true; });
    controller_.emailInputField()->setText(QStringLiteral("op@station.test"));
    controller_.sendButton()->click();

    EXPECT_TRUE(controller_.isSending());
    EXPECT_TRUE(controller_.isProgressIndicatorAnimating());
    EXPECT_FALSE(controller_.sendButton()->isEnabled());
    // The event loop keeps running while the request waits for its answer.
    ASSERT_TRUE(waitUntil([this] { return server_.requestCount() == 1; }));
    int turns = 0;
    QTimer::singleShot(0, [&turns] { ++turns; });
    ASSERT_TRUE(waitUntil([&turns] { return turns == 1; }));
    // A second press while sending sends nothing more.
    controller_.sendDebugLog();
    EXPECT_FALSE(finished);

    gate_.open();
    ASSERT_TRUE(waitUntil([&finished] { return finished; }));
    EXPECT_EQ(server_.requestCount(), 1);
    EXPECT_TRUE(controller_.okButton()->isVisible());
}

// An error message from the answer's errors list is shown whether the status is 400 or 200, and an
// answer that is not JSON shows the connection notice. Each time the form stays with Send enabled,
// and the notice shows its icon with one closing scheduled.
TEST_F(SendDebugLogWindowTest, AFailureShowsTheNoticeAndKeepsTheForm) {
    struct Case {
        int status;
        QByteArray body;
        QString notice;
    };
    const Case cases[] = {
        {400, R"({"message":"error","errors":["Bad username / Password"]})",
         "Bad username / Password"},
        {200, R"({"message":"error","errors":["Empty subject"]})", "Empty subject"},
        {200, "<html>Gateway</html>", "Internet connection not available"},
    };
    controller_.showWindow();
    // Each case starts with a fresh answer and a closed notice, so the notice seen is this case's
    // own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        answer(c.status, c.body);
        notices()->closeWindowOnMouseDown();

        const auto [sent, caseId] = send(QStringLiteral("op@station.test"));

        EXPECT_FALSE(sent);
        EXPECT_TRUE(showsForm());
        EXPECT_FALSE(controller_.isProgressIndicatorAnimating());
        EXPECT_TRUE(controller_.sendButton()->isEnabled());
        ASSERT_TRUE(notices()->isVisible());
        EXPECT_EQ(notices()->messageToShow()->text(), c.notice);
        EXPECT_TRUE(notices()->iconToShow()->isVisible());
        EXPECT_EQ(notices()->scheduledClosings(), 1);
    }
}

// An empty address is not refused: fromname and replyto go out empty.
TEST_F(SendDebugLogWindowTest, AnEmptyAddressStillSends) {
    controller_.showWindow();
    const auto [sent, caseId] = send(QString());

    EXPECT_TRUE(sent);
    const QList<LoopbackHttpServer::Request> requests = server_.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests.first().body.contains(
        field("fromname", "") + field("replyto", "") +
        field("subject", "Quillary Support Log File. Case: " + caseId.toUtf8())));
}

TEST_F(SendDebugLogWindowTest, EachSendHasANewCaseId) {
    controller_.showWindow();
    QSet<QString> ids;
    // showWindow after each send brings the form back for the next one.
    for (int i = 0; i < 4; ++i) {
        ids.insert(send(QStringLiteral("op@station.test")).second);
        controller_.showWindow();
    }
    // Four draws from 25^5 ids.
    EXPECT_EQ(ids.size(), 4);
}

TEST_F(SendDebugLogWindowTest, OkAndCancelCloseTheWindow) {
    controller_.showWindow();
    ASSERT_TRUE(send(QStringLiteral("op@station.test")).first);
    controller_.okButton()->click();
    EXPECT_FALSE(controller_.window()->isVisible());

    controller_.showWindow();
    EXPECT_TRUE(controller_.window()->isVisible());
    controller_.closeWindow();
    EXPECT_FALSE(controller_.window()->isVisible());
}

// What the log file source was asked for, and what it writes; shared with the send's worker.
struct LogFileSourceState {
    std::mutex mutex;
    QByteArray text;
    bool written = true;
    int calls = 0;
};

// The source runs when Send is pressed, not when the window opens: text set after showWindow is
// what the mail carries. When the source gives no path the mail still goes out without the
// attachment part and logFilePath is empty; three sends give three calls.
TEST_F(SendDebugLogWindowTest, EachSendBuildsTheLogFileWhenSendIsPressed) {
    const auto state = std::make_shared<LogFileSourceState>();
    const QString path = logFile();
    // state is shared by pointer and path copied, so the worker can use both whatever the test's
    // stack frame is doing.
    controller_.setLogFileSource([state, path]() -> std::optional<QString> {
        std::lock_guard lock(state->mutex);
        ++state->calls;
        if (!state->written || !writeFile(path, state->text)) {
            return std::nullopt;
        }
        return path;
    });
    const auto set = [&state](const QByteArray& text, bool written) {
        std::lock_guard lock(state->mutex);
        state->text = text;
        state->written = written;
    };
    const auto attachment = [](const QByteArray& text) {
        return "filename=\"log.txt\"\r\nContent-Type: html/text\r\n\r\n" + text + "\r\n";
    };

    controller_.showWindow();
    set("logged after the window opened\n", true);
    ASSERT_TRUE(send(QStringLiteral("op@station.test")).first);
    EXPECT_EQ(controller_.logFilePath(), path);

    controller_.showWindow();
    set("logged before the second send\n", true);
    ASSERT_TRUE(send(QStringLiteral("op@station.test")).first);

    // A file that could not be written is left out of the mail.
    controller_.showWindow();
    set("never written\n", false);
    ASSERT_TRUE(send(QStringLiteral("op@station.test")).first);
    EXPECT_EQ(controller_.logFilePath(), QString());

    const QList<LoopbackHttpServer::Request> requests = server_.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_TRUE(requests[0].body.contains(attachment("logged after the window opened\n")));
    EXPECT_TRUE(requests[1].body.contains(attachment("logged before the second send\n")));
    EXPECT_FALSE(requests[2].body.contains("files[logfile.txt]"));
    std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->calls, 3);
}

TEST_F(SendDebugLogWindowTest, TheControllerWaitsForItsSendWhenItGoes) {
    // A controller of its own, so the test controls when it is destroyed.
    auto controller = std::make_unique<SendDebugLogWindowController>();
    const auto building = std::make_shared<std::atomic<bool>>(false);
    // Held by the worker's copy of the source for as long as the worker runs.
    const auto token = std::make_shared<int>(0);
    // The source blocks on the gate, holding the worker inside the send; token is captured only so
    // its use count shows whether the worker's copy of the source still exists.
    controller->setLogFileSource([this, building, token]() -> std::optional<QString> {
        building->store(true);
        gate_.wait();
        return logFile();
    });
    controller->showWindow();
    controller->sendButton()->click();
    ASSERT_TRUE(waitUntil([&building] { return building->load(); }));

    // Opens the gate from another thread 100 ms later, while the main thread is blocked in reset
    // below.
    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate_.open();
    });
    // Returns only after the worker's source has returned and the mail was sent; without the
    // opener thread it would wait for ever.
    controller.reset();
    // The worker ended before the controller was gone, after sending its mail.
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(server_.requestCount(), 1);
    opener.join();
    // Its outcome, still queued, finds no controller.
    QApplication::processEvents();
}

} // namespace
