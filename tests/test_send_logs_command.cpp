/*
 * Tests the send-logs command end to end against a loopback HTTP server. SetUp points the mail API
 * base URL setting at the server's root and answers the endpoint with success by default; a test
 * may call answer() first to change that. sendLogs runs the command and captures its exit status,
 * standard output and standard error. The tests check exit codes 0, 1 and 2, the printed Case ID
 * lines, the combined log file left in the logs folder and the exact multipart body that was
 * posted.
 */
#include "cli/SendLogsCommand.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"
#include "utils/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Route on the loopback server where the command's POST is expected to arrive when the base URL
// setting is the server's root.
const QByteArray kEndpointPath = "/api/mail.send.json";

// Builds one text part exactly as the command is expected to emit it: boundary line,
// Content-Disposition with the name, blank line, value, CRLF. Whole bodies are compared by
// concatenating these parts, so their order matters.
QByteArray field(const QByteArray& name, const QByteArray& value) {
    return "--HIEGGK_YEGHJIBN_LOYWOT\r\nContent-Disposition: form-data; name=\"" + name +
           "\"\r\n\r\n" + value + "\r\n";
}

// Outcome of one run: status stays -1 unless the command returns a code; out and err collect what
// it wrote.
struct CommandRun {
    int status = -1;
    QString out;
    QString err;
};

CommandRun sendLogs(const QStringList& args) {
    CommandRun run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.status = runSendLogsCommand(args, out, err);
    return run;
}

class SendLogsCommandTest : public ::testing::Test {
protected:
    // An ASSERT here stops the test if the server could not bind. The default success answer can
    // be replaced by a later call to answer().
    void SetUp() override {
        ASSERT_TRUE(server_.isListening());
        UserDefaults::standard().setObject(server_.url("/"), SettingsKeys::MAIL_API_BASE_URL);
        answer(200, R"({"message":"success"})");
    }

    // Replaces the response for kEndpointPath. The failure test calls it before running the
    // command.
    void answer(int status, const QByteArray& body) {
        LoopbackHttpServer::Response response;
        response.status = status;
        response.body = body;
        server_.route(kEndpointPath, response);
    }

    // The application's logs folder; the command line tool sends the application's logs.
    QString logsFolder() const { return Paths::logsDirectory(QStringLiteral("quillary")); }

    TestHome home_;
    LogCapture log_;
    LoopbackHttpServer server_;
};

// Four dated logs, days 1 to 4. Only the three newest (days 2, 3 and 4) are expected in the
// combined file, oldest first, each under a numbered header.
TEST_F(SendLogsCommandTest, SendsTheThreeNewestLogFilesAsTheWindowDoes) {
    for (int day = 1; day <= 4; ++day) {
        ASSERT_TRUE(writeFile(
            logsFolder() + QStringLiteral("/quillary 2024-05-0%1--08-30-00-000.log").arg(day),
            "day " + QByteArray::number(day) + "\n"));
    }

    const CommandRun run = sendLogs({"--reply-to", "op@station.test"});

    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // The first line of stdout must be "Case ID: " followed by five letters from a to y. The
    // captured ID is reused in the expected subject, html and closing message.
    const QRegularExpressionMatch caseLine =
        QRegularExpression(QStringLiteral("^Case ID: ([a-y]{5})\n")).match(run.out);
    ASSERT_TRUE(caseLine.hasMatch()) << run.out.toStdString();
    const QByteArray caseId = caseLine.captured(1).toUtf8();
    EXPECT_TRUE(
        run.out.endsWith("Thanks, your log file has been sent. Please follow up with an e-mail to "
                         "support@quillary.example explaining your issues and mention Case ID: " +
                         caseId + "\n"))
        << run.out.toStdString();

    const QByteArray combined = "****************Details of Log file (1) **********\n\nday 2\n"
                                "****************Details of Log file (2) **********\n\nday 3\n"
                                "****************Details of Log file (3) **********\n\nday 4\n";
    // The combined file written into the logs folder is the same text that goes out as the
    // attachment below.
    QFile combinedFile(logsFolder() + "/quillary_log.txt");
    ASSERT_TRUE(combinedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(combinedFile.readAll(), combined);

    const QList<LoopbackHttpServer::Request> requests = server_.requests();
    ASSERT_EQ(requests.size(), 1);
    // Part order: credentials, to, the fixed sender, fromname and replyto (both from --reply-to),
    // subject, html, category, then the log attachment and the closing boundary.
    EXPECT_EQ(requests.first().body,
              field("api_user", "quillary_station") + field("api_key", "PLACEHOLDER-MAIL-API-KEY") +
                  field("to", "support@quillary.example") +
                  field("from", "no-reply@quillary.example") +
                  field("fromname", "op@station.test") + field("replyto", "op@station.test") +
                  field("subject", "Quillary Support Log File. Case: " + caseId) +
                  field("html", "#requester op@station.test <br />Case ID: " + caseId) +
                  field("x-smtpapi", "{ \"category\" : \"Vantrel_mac\" }") +
                  "--HIEGGK_YEGHJIBN_LOYWOT\r\nContent-Disposition: form-data; "
                  "name=\"files[logfile.txt]\"; filename=\"log.txt\"\r\n"
                  "Content-Type: html/text\r\n\r\n" +
                  combined + "\r\n--HIEGGK_YEGHJIBN_LOYWOT--\r\n");
    // On success the service's raw answer is logged after "Success -- ".
    EXPECT_TRUE(log_.contains(R"(Success -- {"message":"success"})"));
}

// An empty --reply-to is still accepted (exit 0) and sends both reply fields with empty values.
TEST_F(SendLogsCommandTest, AnEmptyAddressStillSendsWithEmptyReplyFields) {
    const CommandRun run = sendLogs({"--reply-to", ""});

    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QList<LoopbackHttpServer::Request> requests = server_.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests.first().body.contains(field("fromname", "") + field("replyto", "")));
    // No log files yet: an empty attachment.
    EXPECT_TRUE(requests.first().body.contains("Content-Type: html/text\r\n\r\n\r\n"));
}

// A 400 answer gives exit 1. The Case ID is still printed first, and stderr carries the service's
// error text behind the command prefix.
TEST_F(SendLogsCommandTest, AFailedSendExitsWithTheServicesText) {
    answer(400, R"({"message":"error","errors":["Bad username / Password"]})");

    const CommandRun run = sendLogs({"--reply-to", "op@station.test"});

    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.startsWith(QLatin1String("Case ID: "))) << run.out.toStdString();
    EXPECT_EQ(run.err, QStringLiteral("quillary-cli: send-logs: Bad username / Password\n"));
}

TEST_F(SendLogsCommandTest, WithoutAnAnswerTheConnectionFailureIsReported) {
    // The scoped server is destroyed when the block ends, so the port was free a moment ago and
    // nothing listens there. The refused connection is reported as a lost connection.
    int port = 0;
    {
        LoopbackHttpServer gone;
        port = gone.port();
    }
    UserDefaults::standard().setObject(QStringLiteral("http://127.0.0.1:%1/").arg(port),
                                       SettingsKeys::MAIL_API_BASE_URL);

    const CommandRun run = sendLogs({"--reply-to", "op@station.test"});

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              QStringLiteral("quillary-cli: send-logs: Internet connection not available\n"));
}

TEST_F(SendLogsCommandTest, BadArgumentsShowTheUsage) {
    // Cases: no arguments, the flag without a value, a value without the flag, an unknown flag,
    // and one argument too many.
    const QList<QStringList> cases = {{},
                                      {"--reply-to"},
                                      {"op@station.test"},
                                      {"--to", "op@station.test"},
                                      {"--reply-to", "a", "b"}};
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CommandRun run = sendLogs(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, QStringLiteral(
                               "quillary-cli: usage: quillary-cli send-logs --reply-to ADDRESS\n"));
    }
    // No bad argument list may reach the network.
    EXPECT_EQ(server_.requestCount(), 0);
}

} // namespace
