/*
 * Tests the SendGrid client and Http::post against a loopback HTTP server. SetUp routes the mail
 * endpoint to a success answer and stores the server's "/mail" URL as the base URL setting; the
 * client appends the API path to it. Each test builds a client from an optional API user and the
 * key, sends with sendEmailWithMessage or sendEmailWithBody, and records the callbacks in Outcome.
 * The results are checked as soon as the call returns. Bodies are compared byte for byte against
 * parts built with field(), and several tests check that the key never shows up in a captured log
 * line.
 */
#include "platform/Http.h"
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/SendGrid.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"
#include "utils/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The client turns the "/mail" base from SetUp into this path by appending "/api/mail.send.json".
const QByteArray kEndpointPath = "/mail/api/mail.send.json";
// Sent as the api_key field and searched for in every captured log line by expectKeyNeverLogged.
const QString kKey = QStringLiteral("s3cret-key-17");

// One text part as the service expects it.
QByteArray field(const QByteArray& name, const QByteArray& value) {
    return "--HIEGGK_YEGHJIBN_LOYWOT\r\nContent-Disposition: form-data; name=\"" + name +
           "\"\r\n\r\n" + value + "\r\n";
}

// Every expected body carries this fixed sender, even when EmailMessage::from is set.
const QByteArray kFromField = field("from", "no-reply@quillary.example");
// The category part follows the text fields and comes before any file parts in every expected
// body.
const QByteArray kSmtpApiField = field("x-smtpapi", "{ \"category\" : \"Vantrel_mac\" }");
const QByteArray kClosing = "--HIEGGK_YEGHJIBN_LOYWOT--\r\n";

// Counts the callback calls and keeps the last payload. The returned lambdas capture this, so an
// Outcome must outlive the send call; each test keeps it on the stack until its checks are done.
struct Outcome {
    int successes = 0;
    int failures = 0;
    QJsonDocument answer;
    QString failure;

    SendGrid::SuccessCallback success() {
        return [this](const QJsonDocument& document) {
            ++successes;
            answer = document;
        };
    }
    SendGrid::FailureCallback failed() {
        return [this](const QString& text) {
            ++failures;
            failure = text;
        };
    }
};

class SendGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.isListening());
        LoopbackHttpServer::Response answer;
        answer.body = R"({"message":"success"})";
        server_.route(kEndpointPath, answer);
        // No trailing "/": the client adds it.
        UserDefaults::standard().setObject(server_.url("/mail"), SettingsKeys::MAIL_API_BASE_URL);
    }

    // EXPECT rather than ASSERT lets the test go on. value(0) returns a default Request when
    // nothing arrived, so later comparisons fail instead of reading past the list.
    LoopbackHttpServer::Request onlyRequest() const {
        const QList<LoopbackHttpServer::Request> requests = server_.requests();
        EXPECT_EQ(requests.size(), 1);
        return requests.value(0);
    }

    void expectKeyNeverLogged() const {
        for (const QString& line : log_.lines()) {
            EXPECT_FALSE(line.contains(kKey)) << line.toStdString();
        }
    }

    TestHome home_;
    LogCapture log_;
    LoopbackHttpServer server_;
};

// The photo is a different file from the log, so the two attachments can be told apart. Its part
// is still named photo.jpg, whatever the source file is called.
TEST_F(SendGridTest, SendsTheWholeFormWithPhotoAndLogByteForByte) {
    const QString photo = home_.file("shot.jpg");
    const QString logFile = home_.file("combined.txt");
    // The explicit length of 34 keeps the embedded NUL. The bytes also hold CRLF and a boundary
    // line, and they must be sent without any escaping.
    const QByteArray photoBytes("\xff\xd8\xff\x00\r\n--HIEGGK_YEGHJIBN_LOYWOT\r\n\x01\xff", 34);
    ASSERT_TRUE(writeFile(photo, photoBytes));
    ASSERT_TRUE(writeFile(logFile, "2024/03/01 10:00:00:000  started\r\nsecond line"));

    EmailMessage message;
    message.pathOfImageToSend = photo;
    // This sender is expected to be ignored; the body carries the fixed one.
    message.from = QStringLiteral("ignored@station.test");
    message.replyto = QStringLiteral("op@station.test");
    message.to = QStringLiteral("desk@support.test");
    // The é must go out as its UTF-8 bytes C3 A9 in the subject part.
    message.subject = QStringLiteral("Caf\u00e9 report");
    message.body = QStringLiteral("<b>Hello</b>");
    SendGrid client(QStringLiteral("station"), kKey);
    Outcome outcome;
    client.sendEmailWithMessage(message, QUrl::fromLocalFile(photo), QUrl::fromLocalFile(logFile),
                                outcome.success(), outcome.failed());

    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(outcome.failures, 0);
    EXPECT_EQ(outcome.answer.object().value("message").toString(), QStringLiteral("success"));

    const LoopbackHttpServer::Request request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kEndpointPath);
    EXPECT_EQ(request.headers.value("content-type"),
              "multipart/form-data; boundary=HIEGGK_YEGHJIBN_LOYWOT");
    // Content-Length must match the body exactly, and no Expect header may be sent.
    EXPECT_EQ(request.headers.value("content-length"), QByteArray::number(request.body.size()));
    EXPECT_FALSE(request.headers.contains("expect"));
    const QByteArray expected =
        "--HIEGGK_YEGHJIBN_LOYWOT\r\n"
        "Content-Disposition: form-data; name=\"api_user\"\r\n\r\nstation\r\n"
        "--HIEGGK_YEGHJIBN_LOYWOT\r\n"
        "Content-Disposition: form-data; name=\"api_key\"\r\n\r\ns3cret-key-17\r\n"
        "--HIEGGK_YEGHJIBN_LOYWOT\r\n"
        "Content-Disposition: form-data; name=\"to\"\r\n\r\ndesk@support.test\r\n"
        "--HIEGGK_YEGHJIBN_LOYWOT\r\n"
        "Content-Disposition: form-data; name=\"from\"\r\n\r\nno-reply@quillary.example\r\n"
        "--HIEGGK_YEGHJIBN_LOYWOT\r\n"
        "Content-Disposition: form-data; name=\"fromname\"\r\n\r\nop@station.test\r\n"
        "--HIEGGK_YEGHJIBN_LOYWOT\r\n"
        "Content-Disposition: form-data; name=\"replyto\"\r\n\r\nop@station.test\r\n"
        "--HIEGGK_YEGHJIBN_LOYWOT\r\n"
        "Content-Disposition: form-data; name=\"subject\"\r\n\r\nCaf\xc3\xa9 report\r\n"
        "--HIEGGK_YEGHJIBN_LOYWOT\r\n"
        "Content-Disposition: form-data; name=\"html\"\r\n\r\n<b>Hello</b>\r\n"
        "--HIEGGK_YEGHJIBN_LOYWOT\r\n"
        "Content-Disposition: form-data; name=\"x-smtpapi\"\r\n\r\n"
        "{ \"category\" : \"Vantrel_mac\" }\r\n"
        "--HIEGGK_YEGHJIBN_LOYWOT\r\n"
        "Content-Disposition: form-data; name=\"files[photo.jpg]\"; filename=\"photo.jpg\"\r\n"
        "Content-Type: image/jpeg\r\n\r\n" +
        photoBytes +
        "\r\n"
        "--HIEGGK_YEGHJIBN_LOYWOT\r\n"
        "Content-Disposition: form-data; name=\"files[logfile.txt]\"; filename=\"log.txt\"\r\n"
        "Content-Type: html/text\r\n\r\n"
        "2024/03/01 10:00:00:000  started\r\nsecond line\r\n"
        "--HIEGGK_YEGHJIBN_LOYWOT--\r\n";
    EXPECT_EQ(request.body, expected);
    expectKeyNeverLogged();
}

// A nullopt API user leaves out the api_user part, and message fields that were never assigned are
// left out too. A field assigned QString() still counts as given and is sent with an empty value.
TEST_F(SendGridTest, MissingValuesAreLeftOutAndEmptyOnesAreSent) {
    struct Case {
        const char* name;
        std::optional<QString> apiUser;
        EmailMessage message;
        QByteArray expected;
    };
    EmailMessage subjectOnly;
    subjectOnly.subject = QStringLiteral("Only a subject");
    EmailMessage emptyReplyTo;
    emptyReplyTo.replyto = QString();
    emptyReplyTo.to = QStringLiteral("desk@support.test");
    EmailMessage noTo;
    noTo.replyto = QStringLiteral("op@station.test");
    noTo.subject = QStringLiteral("s");
    noTo.body = QStringLiteral("b");
    const Case cases[] = {
        {"subject only", std::nullopt, subjectOnly,
         field("api_key", kKey.toUtf8()) + kFromField + field("subject", "Only a subject") +
             kSmtpApiField + kClosing},
        {"empty reply-to", QStringLiteral("u"), emptyReplyTo,
         field("api_user", "u") + field("api_key", kKey.toUtf8()) +
             field("to", "desk@support.test") + kFromField + field("fromname", "") +
             field("replyto", "") + kSmtpApiField + kClosing},
        {"no recipient", QStringLiteral("u"), noTo,
         field("api_user", "u") + field("api_key", kKey.toUtf8()) + kFromField +
             field("fromname", "op@station.test") + field("replyto", "op@station.test") +
             field("subject", "s") + field("html", "b") + kSmtpApiField + kClosing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server keeps every request across iterations, so each case compares against the
        // count taken before it runs.
        const qsizetype before = server_.requests().size();
        SendGrid client(c.apiUser, kKey);
        Outcome outcome;
        client.sendEmailWithMessage(c.message, QUrl(), QUrl(), outcome.success(), outcome.failed());
        EXPECT_EQ(outcome.successes, 1);
        const QList<LoopbackHttpServer::Request> requests = server_.requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.last().body, c.expected);
    }
}

// CRLF, a closing boundary and format specifiers in the html text must pass through with no
// escaping or substitution.
TEST_F(SendGridTest, TextWithLineBreaksAndTheBoundaryIsSentUnchanged) {
    EmailMessage message;
    message.body = QStringLiteral("one\r\n--HIEGGK_YEGHJIBN_LOYWOT--\r\ntwo %1 %@");
    SendGrid client(QStringLiteral("u"), kKey);
    Outcome outcome;
    client.sendEmailWithMessage(message, QUrl(), QUrl(), outcome.success(), outcome.failed());

    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(onlyRequest().body,
              field("api_user", "u") + field("api_key", kKey.toUtf8()) + kFromField +
                  field("html", "one\r\n--HIEGGK_YEGHJIBN_LOYWOT--\r\ntwo %1 %@") + kSmtpApiField +
                  kClosing);
}

// A photo that can't be read still gets its part header, followed by empty content and the part's
// closing CRLF. The send still succeeds, and an "error: ERROR: " line naming the path is logged.
TEST_F(SendGridTest, UnreadableAttachmentsKeepTheirHeadersAndAreLogged) {
    const QString missingPhoto = home_.file("missing.jpg");
    SendGrid client(QStringLiteral("u"), kKey);
    Outcome outcome;
    client.sendEmailWithMessage(EmailMessage(), QUrl::fromLocalFile(missingPhoto), QUrl(),
                                outcome.success(), outcome.failed());

    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(onlyRequest().body, field("api_user", "u") + field("api_key", kKey.toUtf8()) +
                                      kFromField + kSmtpApiField +
                                      "--HIEGGK_YEGHJIBN_LOYWOT\r\nContent-Disposition: form-data; "
                                      "name=\"files[photo.jpg]\"; filename=\"photo.jpg\"\r\n"
                                      "Content-Type: image/jpeg\r\n\r\n\r\n" +
                                      kClosing);
    bool logged = false;
    for (const QString& line : log_.lines()) {
        logged = logged ||
                 (line.startsWith(QLatin1String("error: ERROR: ")) && line.contains(missingPhoto));
    }
    EXPECT_TRUE(logged) << log_.lines().join('\n').toStdString();
}

// Each URL becomes an html/text part in the order given, not in path order. The file name is used
// for both name and filename.
TEST_F(SendGridTest, FilesToUploadArePartsInTheirOrderNamedAfterTheFile) {
    const QString second = home_.file("b/second.log");
    const QString first = home_.file("a/first.txt");
    const QString odd = home_.file("c/say \"hi\".txt");
    ASSERT_TRUE(writeFile(second, "two"));
    ASSERT_TRUE(writeFile(first, "one"));
    ASSERT_TRUE(writeFile(odd, "three"));

    SendGrid client(QStringLiteral("u"), kKey);
    Outcome outcome;
    client.sendEmailWithMessage(
        EmailMessage(),
        {QUrl::fromLocalFile(second), QUrl::fromLocalFile(first), QUrl::fromLocalFile(odd)},
        outcome.success(), outcome.failed());

    EXPECT_EQ(outcome.successes, 1);
    // Builds the file part expected for each upload. In the last call a double quote in the file
    // name is replaced by "_" (say "hi".txt becomes say _hi_.txt).
    const auto part = [](const QByteArray& name, const QByteArray& bytes) {
        return "--HIEGGK_YEGHJIBN_LOYWOT\r\nContent-Disposition: form-data; name=\"files[" + name +
               "]\"; filename=\"" + name + "\"\r\nContent-Type: html/text\r\n\r\n" + bytes + "\r\n";
    };
    EXPECT_EQ(onlyRequest().body, field("api_user", "u") + field("api_key", kKey.toUtf8()) +
                                      kFromField + kSmtpApiField + part("second.log", "two") +
                                      part("first.txt", "one") +
                                      // A quote would end the header's value.
                                      part("say _hi_.txt", "three") + kClosing);
}

// Rules shown by the table. A 2xx with any JSON (object or array) succeeds. A non-JSON or empty
// 2xx fails with the connection text. "message":"error" fails with its errors joined by "; ", for
// example "Missing destination email; Empty subject", or with a generic text when there are none.
// A non-2xx answer uses the error strings or the objects' "message" values, or else names the
// status.
TEST_F(SendGridTest, TheAnswerDecidesBetweenSuccessAndFailure) {
    struct Case {
        int status;
        QByteArray body;
        bool sent;
        QString failure;
        QString logged; // the start of the error line
    };
    const QString noConnection = QStringLiteral("Internet connection not available");
    const Case cases[] = {
        {200, R"({"message":"success"})", true, {}, {}},
        {201, R"([1, "two"])", true, {}, {}},
        {200, "<html>Service error</html>", false, noConnection, "error: Error parsing JSON: "},
        {200, "", false, noConnection, "error: Error parsing JSON: "},
        {200, R"({"message":"error","errors":["Missing destination email","Empty subject"]})",
         false, "Missing destination email; Empty subject",
         "error: SendGrid - the mail service reported an error: Missing destination email"},
        {200, R"({"message":"error"})", false, "The mail service reported an error.",
         "error: SendGrid - the mail service reported an error: "},
        {400, R"({"message":"error","errors":["Bad username / Password"]})", false,
         "Bad username / Password",
         "error: SendGrid - the mail service answered with HTTP status 400: Bad username"},
        {500, R"({"errors":[{"message":"Temporarily unavailable"}]})", false,
         "Temporarily unavailable",
         "error: SendGrid - the mail service answered with HTTP status 500: Temporarily"},
        {503, "<html>Service Unavailable</html>", false,
         "The mail service answered with HTTP status 503.",
         "error: SendGrid - the mail service answered with HTTP status 503"},
        {302, "", false, "The mail service answered with HTTP status 302.",
         "error: SendGrid - the mail service answered with HTTP status 302"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(c.body.toStdString());
        LoopbackHttpServer::Response answer;
        answer.status = c.status;
        answer.body = c.body;
        // Only the 302 case gets a Location header. If the redirect were followed, a request would
        // reach "/elsewhere".
        if (c.status == 302) {
            answer.headers.append({"Location", server_.url("/elsewhere").toUtf8()});
        }
        // Each case replaces the route, and the cleared log means the log check sees only this
        // case's lines.
        server_.route(kEndpointPath, answer);
        log_.clear();

        SendGrid client(QStringLiteral("u"), kKey);
        Outcome outcome;
        // sendEmailWithBody posts a ready-made body; here that is just the closing boundary.
        client.sendEmailWithBody("--HIEGGK_YEGHJIBN_LOYWOT--\r\n", outcome.success(),
                                 outcome.failed());

        EXPECT_EQ(outcome.successes, c.sent ? 1 : 0);
        EXPECT_EQ(outcome.failures, c.sent ? 0 : 1);
        EXPECT_EQ(outcome.failure, c.failure);
        if (!c.logged.isEmpty()) {
            bool found = false;
            for (const QString& line : log_.lines()) {
                found = found || line.startsWith(c.logged);
            }
            EXPECT_TRUE(found) << log_.lines().join('\n').toStdString();
        }
    }
    // Redirects are not followed.
    for (const LoopbackHttpServer::Request& request : server_.requests()) {
        EXPECT_EQ(request.path, kEndpointPath);
    }
    expectKeyNeverLogged();
}

TEST_F(SendGridTest, AServerThatNeverAnswersTimesOut) {
    // Accepts connections (the kernel does) but never reads or answers.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // Port 0 from the zero-initialised address lets the kernel choose a free port, and getsockname
    // reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    // With a backlog the kernel completes connections without accept(), so the request is sent and
    // then waits for an answer that never comes.
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    SendGrid client(QStringLiteral("u"), kKey);
    // setBaseURL takes the full endpoint URL, unlike the setting, which is only the base.
    client.setBaseURL(
        QStringLiteral("http://127.0.0.1:%1/api/mail.send.json").arg(ntohs(address.sin_port)));
    // A 200 ms timeout keeps the test short. The call returns only after it has run out.
    client.setTimeoutMs(200);
    Outcome outcome;
    client.sendEmailWithMessage(EmailMessage(), QUrl(), QUrl(), outcome.success(),
                                outcome.failed());
    close(listener);

    EXPECT_EQ(outcome.successes, 0);
    EXPECT_EQ(outcome.failures, 1);
    // A timeout is reported with the same text as a lost connection, and its log line starts with
    // "error: error: ".
    EXPECT_EQ(outcome.failure, QStringLiteral("Internet connection not available"));
    bool logged = false;
    for (const QString& line : log_.lines()) {
        logged = logged || line.startsWith(QLatin1String("error: error: "));
    }
    EXPECT_TRUE(logged) << log_.lines().join('\n').toStdString();
    expectKeyNeverLogged();
}

TEST_F(SendGridTest, ARefusedConnectionIsAFailure) {
    // A port that was just free: nothing listens there.
    int port = 0;
    {
        // The scoped server is destroyed when the block ends, leaving a port with nothing
        // listening.
        LoopbackHttpServer gone;
        port = gone.port();
    }
    SendGrid client(QStringLiteral("u"), kKey);
    client.setBaseURL(QStringLiteral("http://127.0.0.1:%1/api/mail.send.json").arg(port));
    Outcome outcome;
    client.sendEmailWithBody("x", outcome.success(), outcome.failed());

    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.failure, QStringLiteral("Internet connection not available"));
}

// The endpoint is read from the setting when the client is constructed. A later change to the
// setting reaches only clients built afterwards.
TEST_F(SendGridTest, TheEndpointIsMadeOnceFromTheSettingOrTheDefault) {
    SendGrid configured(QStringLiteral("u"), kKey);
    EXPECT_EQ(configured.baseURL(), server_.url("/mail/api/mail.send.json"));
    // Kept once made.
    UserDefaults::standard().setObject(QStringLiteral("http://127.0.0.1:1/other/"),
                                       SettingsKeys::MAIL_API_BASE_URL);
    EXPECT_EQ(configured.baseURL(), server_.url("/mail/api/mail.send.json"));
    SendGrid later(QStringLiteral("u"), kKey);
    EXPECT_EQ(later.baseURL(), QStringLiteral("http://127.0.0.1:1/other/api/mail.send.json"));

    // With no setting, the public SendGrid endpoint and a 30000 ms timeout are used.
    UserDefaults::standard().removeObjectForKey(SettingsKeys::MAIL_API_BASE_URL);
    SendGrid standard(QStringLiteral("u"), kKey);
    EXPECT_EQ(standard.baseURL(), QStringLiteral("https://api.sendgrid.com/api/mail.send.json"));
    EXPECT_EQ(standard.timeoutMs(), 30000);
}

TEST_F(SendGridTest, GetDataFromFileReadsLocalFilesOnly) {
    // The explicit length of 6 keeps the NUL. The bytes must come back unchanged, CRLF included.
    const QByteArray bytes("a\0b\r\nc", 6);
    const QString path = home_.file("data.bin");
    ASSERT_TRUE(writeFile(path, bytes));
    EXPECT_EQ(SendGrid::GetDataFromFile(QUrl::fromLocalFile(path)), bytes);

    struct Case {
        QUrl url;
        QString logged;
    };
    // Failures return an empty optional and log an error. The cases are a missing file, a
    // directory, an http URL and an empty URL; the last one logs an empty name, hence the two
    // spaces.
    const Case cases[] = {
        {QUrl::fromLocalFile(home_.file("nothing.bin")),
         "error: ERROR: Can't read " + home_.file("nothing.bin") + ": "},
        {QUrl::fromLocalFile(home_.path()), "error: ERROR: Can't read " + home_.path() + ": "},
        {QUrl(server_.url("/mail")),
         "error: ERROR: " + server_.url("/mail") + " is not a local file"},
        {QUrl(), "error: ERROR:  is not a local file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        log_.clear();
        EXPECT_FALSE(SendGrid::GetDataFromFile(c.url).has_value());
        ASSERT_FALSE(log_.lines().isEmpty());
        EXPECT_TRUE(log_.lines().first().startsWith(c.logged))
            << log_.lines().first().toStdString();
    }
    // Reading a URL must never turn into a network request.
    EXPECT_EQ(server_.requestCount(), 0);
}

TEST(HttpPost, SendsTheBodyAsGivenAndReturnsAnyAnswer) {
    // The 422 answer shows that ok means an HTTP answer arrived, not that the status was 2xx.
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response answer;
        answer.status = 422;
        answer.body = "refused";
        return answer;
    });
    // The explicit length of 11 keeps the leading NUL; the body must arrive exactly as given.
    const QByteArray body("\0\r\n\xff binary", 11);
    const Http::Response response =
        Http::post(server.url("/upload"), body, "application/octet-stream");

    EXPECT_TRUE(response.ok);
    EXPECT_EQ(response.status, 422);
    EXPECT_EQ(response.body, "refused");
    const QList<LoopbackHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().method, "POST");
    EXPECT_EQ(requests.first().body, body);
    EXPECT_EQ(requests.first().headers.value("content-type"), "application/octet-stream");

    // Nothing is posted to a local file, and a header can't be smuggled into the request.
    const QString target = QDir::temp().filePath("quillary-post-target");
    // Posting to a file URL fails and must not create the file.
    EXPECT_FALSE(Http::post(QUrl::fromLocalFile(target).toString(), body, "text/plain").ok);
    EXPECT_FALSE(QFileInfo::exists(target));
    // CR and LF in the content type make the post fail before anything is sent, so the server
    // still counts one request.
    EXPECT_FALSE(Http::post(server.url("/upload"), body, "text/plain\r\nX-Injected: yes").ok);
    EXPECT_EQ(server.requestCount(), 1);
}

} // namespace
