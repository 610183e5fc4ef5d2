/*
 * Tests `Http::get`, `Http::downloadToFile` and `BrelUtils::sendSyncHTTPGetRequestAt` against a
 * loopback server whose answers come from `cannedAnswer`, plus local `file:` URLs under a
 * temporary home. Each test gets a fresh `HttpTest` fixture that owns a `TestHome`, a `Gate`, the
 * `LoopbackHttpServer` and a `RefusingPort`. The server's handler reaches the fixture's gate, so
 * "/slow" blocks until the fixture's destructor opens it. Most tests run a table of cases under
 * `SCOPED_TRACE`, so a failing expectation names its case.
 */
#include "platform/Http.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"
#include "support/Waiting.h"
#include "utils/BrelUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// 256 * 1024 = 262144 bytes. This is far above the 1000-byte limits in the failure cases, and
// exactly equal to `maxBytes` in the boundary tests.
constexpr qsizetype kLargeBodySize = 256 * 1024;
const QByteArray kHello = "Hello, world";

// The canned answer for each path the tests ask for. "/slow" answers only once `slowReleased`
// opens, so it outlasts every time-out under test.
LoopbackHttpServer::Response cannedAnswer(const LoopbackHttpServer::Request& request,
                                          Gate& slowReleased) {
    using Response = LoopbackHttpServer::Response;
    // Paths are compared as exact byte strings. Any other path falls through to the 400 answer at
    // the end, so a mistyped path shows up as a wrong status or body rather than a hang.
    const QByteArray& path = request.path;
    const auto answer = [](int status, const QByteArray& body) {
        Response response;
        response.status = status;
        response.body = body;
        return response;
    };
    // Builds a 302 with an empty body and the target in a `Location` header. It reuses `answer`,
    // which it captures by reference.
    const auto redirect = [&answer](const QByteArray& location) {
        Response response = answer(302, {});
        response.headers.append({"Location", location});
        return response;
    };
    if (path == "/hello") {
        return answer(200, kHello);
    }
    if (path == "/json-object") {
        return answer(200, R"({"name": "Station 1", "count": 3, "tags": ["a", "b"]})");
    }
    if (path == "/json-array") {
        return answer(200, R"([1, "two", {"three": 3}])");
    }
    if (path == "/json-with-error-status") {
        return answer(500, R"({"error": "busy"})");
    }
    if (path == "/json-scalar") {
        return answer(200, "42");
    }
    if (path == "/not-json") {
        return answer(200, "<html>not json</html>");
    }
    if (path == "/missing") {
        return answer(404, "Not here");
    }
    if (path == "/redirect") {
        return redirect("/hello");
    }
    // The redirect points at itself, so a client that follows redirects never reaches a final
    // answer. This is the "too many redirects" case.
    if (path == "/redirect-loop") {
        return redirect("/redirect-loop");
    }
    if (path == "/redirect-to-file") {
        // The redirect hands the client a `file:` URL. The failure test expects `Http::get` to
        // reject it rather than read a local file.
        return redirect("file:///etc/hostname");
    }
    if (path == "/large") {
        return answer(200, QByteArray(kLargeBodySize, 'x'));
    }
    // Same body as "/large" but with `announceLength` cleared. These are the "unannounced"
    // size-limit cases, distinct from the announced "/large" ones.
    if (path == "/large-unannounced") {
        Response response = answer(200, QByteArray(kLargeBodySize, 'x'));
        response.announceLength = false;
        return response;
    }
    // Adds its own Content-Length of 1000 while `announceLength` is off, yet sends only the 13
    // bytes of "only a little". The tests expect this to fail as "connection closed early", with
    // status 0.
    if (path == "/truncated") {
        Response response = answer(200, "only a little");
        response.headers.append({QByteArray("Content-Length"), QByteArray("1000")});
        response.announceLength = false;
        return response;
    }
    if (path == "/user-agent") {
        return answer(200, request.headers.value("user-agent"));
    }
    // Blocks the server's handler in `wait()` until the gate opens, so any time-out under test
    // fires first.
    if (path == "/slow") {
        slowReleased.wait();
        return answer(200, kHello);
    }
    return answer(400, "Unknown path");
}

// A port on 127.0.0.1 that refuses connections: bound, so nobody else takes it, but not listening.
class RefusingPort {
public:
    // Port 0 in the value-initialised address lets the kernel pick a free port, and `getsockname`
    // reads the chosen one back. No `listen` follows, so connections to it are refused. If
    // `socket`, `bind` or `getsockname` fails, a non-fatal test failure is recorded and
    // construction continues.
    RefusingPort() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "can't reserve a port";
        }
        port_ = ntohs(address.sin_port);
    }
    // Closing the socket releases the reserved port. Copying is deleted so two objects never close
    // the same descriptor.
    ~RefusingPort() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    // With the "ftp" scheme, the unsupported-scheme case gets a URL that no request can succeed
    // on.
    QString url(const QString& scheme = QStringLiteral("http")) const {
        return QStringLiteral("%1://127.0.0.1:%2/hello").arg(scheme).arg(port_);
    }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

// Lists every entry, hidden and system ones included, without "." and "..". Download tests use it
// to assert that nothing but the destination is left in a folder.
QStringList folderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

class HttpTest : public ::testing::Test {
protected:
    // The handler captures `this` and passes `slowReleased_` by reference. `slowReleased_` is
    // declared before `server_`, so it is constructed before the server and destroyed after it.
    HttpTest()
        : server_([this](const LoopbackHttpServer::Request& request) {
              return cannedAnswer(request, slowReleased_);
          }) {}
    // Lets "/slow" answer, so that the server's threads end.
    ~HttpTest() override { slowReleased_.open(); }

    TestHome home_;
    Gate slowReleased_;
    LoopbackHttpServer server_;
    RefusingPort refusing_;
};

// "/missing" is expected with `ok` true and status 404, so `ok` reports that a response arrived,
// not that the status was 2xx. "/redirect" expects the final 200 and hello body, so redirects are
// followed.
TEST_F(HttpTest, GetReturnsTheBodyAndStatusOfEveryAnswer) {
    struct Case {
        QString path;
        long status;
        QByteArray body;
    };
    const std::vector<Case> cases = {
        {"/hello", 200, kHello},
        {"/missing", 404, "Not here"},
        {"/redirect", 200, kHello},
        {"/large", 200, QByteArray(kLargeBodySize, 'x')},
        {"/large-unannounced", 200, QByteArray(kLargeBodySize, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const Http::Response response = Http::get(server_.url(c.path));
        EXPECT_TRUE(response.ok) << response.error.toStdString();
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body);
        EXPECT_TRUE(response.error.isEmpty());
    }
}

// Each options object changes one field and leaves the rest at their defaults. "time-out" uses a
// 300 ms overall limit. "server stops sending" relies only on a 1000 ms stall limit, because
// "/slow" sends nothing until released.
TEST_F(HttpTest, FailedRequestsGiveAnErrorTextAndNoBody) {
    Http::Options small;
    small.maxBytes = 1000;
    Http::Options impatient;
    impatient.timeoutMs = 300;
    Http::Options stallWatch;
    stallWatch.stallTimeoutMs = 1000;
    struct Case {
        const char* name;
        QString url;
        Http::Options options;
        // Cases that list three values leave this at its default of false; only the two "/slow"
        // cases expect a time-out.
        bool timedOut = false;
    };
    // Every failure, from refused connection to malformed URL, must give status 0, an empty body
    // and a non-empty error. This holds even when a redirect loop or short body had already
    // delivered a status line.
    const std::vector<Case> cases = {
        {"connection refused", refusing_.url(), {}},
        {"too many redirects", server_.url("/redirect-loop"), {}},
        {"redirect to a local file", server_.url("/redirect-to-file"), {}},
        {"time-out", server_.url("/slow"), impatient, true},
        {"server stops sending", server_.url("/slow"), stallWatch, true},
        {"announced body too large", server_.url("/large"), small},
        {"unannounced body too large", server_.url("/large-unannounced"), small},
        {"connection closed early", server_.url("/truncated"), {}},
        {"unsupported scheme", refusing_.url("ftp"), {}},
        {"not a URL", QStringLiteral("::not a url::"), {}},
        {"empty URL", QString(), {}},
        {"URL with a NUL", server_.url("/hello") + QChar(u'\0') + "tail", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Http::Response response = Http::get(c.url, c.options);
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.status, 0);
        EXPECT_TRUE(response.body.isEmpty());
        EXPECT_FALSE(response.error.isEmpty());
        EXPECT_EQ(response.timedOut, c.timedOut);
    }
}

// A `maxBytes` of 0 means no limit: the full 262144-byte unannounced body is accepted.
TEST_F(HttpTest, NoSizeLimitAcceptsALargeBody) {
    Http::Options unlimited;
    unlimited.maxBytes = 0;
    const Http::Response response = Http::get(server_.url("/large-unannounced"), unlimited);
    EXPECT_TRUE(response.ok) << response.error.toStdString();
    EXPECT_EQ(response.body.size(), kLargeBodySize);
}

// The limit is inclusive for both announced and unannounced bodies: 262144 bytes pass when
// `maxBytes` is 262144.
TEST_F(HttpTest, BodyOfExactlyTheLimitIsAccepted) {
    Http::Options options;
    options.maxBytes = kLargeBodySize;
    for (const QString path : {"/large", "/large-unannounced"}) {
        SCOPED_TRACE(path.toStdString());
        const Http::Response response = Http::get(server_.url(path), options);
        EXPECT_TRUE(response.ok) << response.error.toStdString();
        EXPECT_EQ(response.body.size(), kLargeBodySize);
    }
}

// "/user-agent" echoes the request's user-agent header as the body, so the body equals the option
// only if the header was sent.
TEST_F(HttpTest, SendsTheUserAgentWhenGiven) {
    Http::Options options;
    options.userAgent = QStringLiteral("QuillaryTest/1.0");
    EXPECT_EQ(Http::get(server_.url("/user-agent"), options).body, "QuillaryTest/1.0");
}

// With default options this file under the test home is read; status stays 0 because no HTTP
// exchange took place. A missing file gives `ok` false and an error text.
TEST_F(HttpTest, ReadsFileUrls) {
    const QString path = home_.file("photo.jpg");
    ASSERT_TRUE(writeFile(path, "jpeg bytes"));

    const Http::Response response = Http::get(QUrl::fromLocalFile(path).toString());
    EXPECT_TRUE(response.ok) << response.error.toStdString();
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.body, "jpeg bytes");

    const Http::Response missing = Http::get(QUrl::fromLocalFile(home_.file("none")).toString());
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.isEmpty());
}

// "front/endless" shares the string prefix "front/end" with the root but is outside it. The links
// test both directions: a link inside pointing out, and a link outside pointing in.
TEST_F(HttpTest, FileUrlsAreReadOnlyFromBelowTheLocalFileRoot) {
    const QString root = home_.file("front/end");
    const QString inside = root + "/photos/in.jpg";
    const QString outside = home_.file("secret.txt");
    const QString sibling = home_.file("front/endless/x.jpg");
    ASSERT_TRUE(QDir().mkpath(root + "/photos"));
    ASSERT_TRUE(QDir().mkpath(home_.file("front/endless")));
    ASSERT_TRUE(writeFile(inside, "inside"));
    ASSERT_TRUE(writeFile(outside, "secret"));
    ASSERT_TRUE(writeFile(sibling, "sibling"));
    ASSERT_TRUE(QFile::link(outside, root + "/photos/link-out.jpg"));
    ASSERT_TRUE(QFile::link(inside, home_.file("link-in.jpg")));
    ASSERT_TRUE(QFile::link(root, home_.file("root-link")));
    const auto url = [](const QString& path) { return QUrl::fromLocalFile(path).toString(); };

    struct Case {
        const char* name;
        QString root;
        QString url;
        QByteArray body; // empty: refused
    };
    const std::vector<Case> cases = {
        {"inside", root, url(inside), "inside"},
        {"inside, root given with a trailing slash", root + "/", url(inside), "inside"},
        {"inside, root given through a link", home_.file("root-link"), url(inside), "inside"},
        {"link from outside to a file inside", root, url(home_.file("link-in.jpg")), "inside"},
        {"localhost", root, "file://localhost" + inside, "inside"},
        {"percent-encoded", root, "file://" + QString(inside).replace("in.jpg", "%69n.jpg"),
         "inside"},
        {"whole disk", "/", url(outside), "secret"},
        {"outside", root, url(outside), {}},
        {"dot-dot escape", root, "file://" + root + "/photos/../../../secret.txt", {}},
        {"encoded dot-dot escape", root, "file://" + root + "/%2E%2E/%2e%2e/secret.txt", {}},
        {"link escape", root, url(root + "/photos/link-out.jpg"), {}},
        {"sibling folder sharing the prefix", root, url(sibling), {}},
        {"upper-case scheme", root, "FILE://" + outside, {}},
        {"empty root", QString(), url(inside), {}},
        {"root that does not exist", home_.file("nowhere"), url(inside), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Http::Options options;
        options.localFileRoot = c.root;
        const Http::Response response = Http::get(c.url, options);
        EXPECT_EQ(response.ok, !c.body.isEmpty()) << response.error.toStdString();
        EXPECT_EQ(response.body, c.body);
        // Every refusal's error starts with the same prefix, whatever the reason.
        if (c.body.isEmpty()) {
            EXPECT_TRUE(response.error.startsWith("Refusing local file "))
                << response.error.toStdString();
        }

        // The copy is removed before each download, so its existence afterwards reflects this case
        // alone. A refused download must not create it.
        const QString destination = home_.file("copy.jpg");
        QFile::remove(destination);
        const Http::Response download = Http::downloadToFile(c.url, destination, options);
        EXPECT_EQ(download.ok, !c.body.isEmpty()) << download.error.toStdString();
        EXPECT_EQ(QFileInfo::exists(destination), !c.body.isEmpty());
        EXPECT_EQ(readFile(destination), c.body);
    }
}

// The error names the requested path and the canonical root, or says local files are not allowed
// when the root is empty. The log must hold exactly that text once, prefixed "error: ".
TEST_F(HttpTest, ARefusedLocalFileNamesTheReasonInTheErrorAndTheLog) {
    const QString root = home_.file("front");
    const QString outside = home_.file("secret.txt");
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(writeFile(outside, "secret"));
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    struct Case {
        QString root;
        QString message;
    };
    const std::vector<Case> cases = {
        {root, "Refusing local file " + outside + ": outside " + canonicalRoot},
        {QString(), "Refusing local file " + outside + ": local files are not allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // `clear()` drops anything already captured, so the single expected line can only come
        // from this `get`.
        LogCapture log;
        log.clear();
        Http::Options options;
        options.localFileRoot = c.root;
        const Http::Response response = Http::get(QUrl::fromLocalFile(outside).toString(), options);
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.error, c.message);
        EXPECT_EQ(log.lines(), QStringList{"error: " + c.message});
    }
}

// With default options, a directory, a device, a `file:` URL with a host other than localhost, and
// a relative `file:` URL are all rejected.
TEST_F(HttpTest, OnlyPlainLocalFilesAreRead) {
    const QStringList urls = {QUrl::fromLocalFile(home_.path()).toString(), "file:///dev/zero",
                              "file://elsewhere" + home_.file("x.jpg"), "file:relative.jpg"};
    for (const QString& url : urls) {
        SCOPED_TRACE(url.toStdString());
        const Http::Response response = Http::get(url);
        EXPECT_FALSE(response.ok);
        EXPECT_TRUE(response.body.isEmpty());
        EXPECT_FALSE(response.error.isEmpty());
    }
}

// The limit is inclusive for files too: 262143 rejects a 262144-byte file, and 262144 reads it
// whole.
TEST_F(HttpTest, ALocalFileLargerThanTheLimitFails) {
    const QString path = home_.file("large.jpg");
    ASSERT_TRUE(writeFile(path, QByteArray(kLargeBodySize, 'x')));
    Http::Options options;
    options.maxBytes = kLargeBodySize - 1;
    EXPECT_FALSE(Http::get(QUrl::fromLocalFile(path).toString(), options).ok);
    options.maxBytes = kLargeBodySize;
    EXPECT_EQ(Http::get(QUrl::fromLocalFile(path).toString(), options).body.size(), kLargeBodySize);
}

// The old content is replaced, and the folder afterwards holds only "1.jpg".
TEST_F(HttpTest, DownloadReplacesTheDestinationWithTheBody) {
    const QString folder = home_.file("originals");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString destination = folder + "/1.jpg";
    ASSERT_TRUE(writeFile(destination, "old content"));

    const Http::Response response = Http::downloadToFile(server_.url("/hello"), destination);
    EXPECT_TRUE(response.ok) << response.error.toStdString();
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(readFile(destination), kHello);
    EXPECT_EQ(folderEntries(folder), QStringList{"1.jpg"});
}

TEST_F(HttpTest, DownloadCopiesFileUrls) {
    const QString source = home_.file("source.jpg");
    ASSERT_TRUE(writeFile(source, "jpeg bytes"));
    const QString destination = home_.file("copy.jpg");

    const Http::Response response =
        Http::downloadToFile(QUrl::fromLocalFile(source).toString(), destination);
    EXPECT_TRUE(response.ok) << response.error.toStdString();
    EXPECT_EQ(readFile(destination), "jpeg bytes");
}

// Unlike `get`, a download of a 404 or 500 gives `ok` false while still passing the status
// through. Transport and local-file failures give status 0.
TEST_F(HttpTest, FailedDownloadLeavesTheDestinationAsItWas) {
    Http::Options small;
    small.maxBytes = 1000;
    Http::Options impatient;
    impatient.timeoutMs = 300;
    struct Case {
        const char* name;
        QString url;
        Http::Options options;
        long status;
    };
    const std::vector<Case> cases = {
        {"not found", server_.url("/missing"), {}, 404},
        {"server error", server_.url("/json-with-error-status"), {}, 500},
        {"connection closed early", server_.url("/truncated"), {}, 0},
        {"body too large", server_.url("/large-unannounced"), small, 0},
        {"time-out", server_.url("/slow"), impatient, 0},
        {"connection refused", refusing_.url(), {}, 0},
        {"missing local file", QUrl::fromLocalFile(home_.file("none")).toString(), {}, 0},
    };
    const QString folder = home_.file("originals");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString existing = folder + "/existing.jpg";
    const QString absent = folder + "/absent.jpg";
    ASSERT_TRUE(writeFile(existing, "old content"));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is tried on an existing and an absent destination. The checks after the loop
        // require that the existing file keeps its content and that the absent one is not created.
        for (const QString& destination : {existing, absent}) {
            const Http::Response response = Http::downloadToFile(c.url, destination, c.options);
            EXPECT_FALSE(response.ok);
            EXPECT_EQ(response.status, c.status);
            EXPECT_FALSE(response.error.isEmpty());
        }
        EXPECT_EQ(readFile(existing), "old content");
        EXPECT_EQ(folderEntries(folder), QStringList{"existing.jpg"});
    }
}

// The download fails without creating any of the missing parent folders.
TEST_F(HttpTest, DownloadIntoAMissingFolderFails) {
    const Http::Response response =
        Http::downloadToFile(server_.url("/hello"), home_.file("no/such/folder/1.jpg"));
    EXPECT_FALSE(response.ok);
    EXPECT_FALSE(response.error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home_.file("no")));
}

// A parsed JSON object or array is returned even with status 500. The error text is left untouched
// on success.
TEST_F(HttpTest, SyncGetParsesJsonObjectsAndArraysWhateverTheStatus) {
    const QVariantMap object = {
        {"name", "Station 1"}, {"count", 3}, {"tags", QVariantList{"a", "b"}}};
    const QVariantList array = {1, "two", QVariantMap{{"three", 3}}};
    struct Case {
        QString path;
        QVariant expected;
    };
    const std::vector<Case> cases = {
        {"/json-object", object},
        {"/json-array", array},
        {"/json-with-error-status", QVariantMap{{"error", "busy"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString error = "untouched";
        const auto result = BrelUtils::sendSyncHTTPGetRequestAt(server_.url(c.path), &error);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.expected);
        EXPECT_EQ(error, "untouched");
    }
}

// Plain text, a bare JSON scalar and a 404 page all give an empty optional while leaving the error
// alone. The error is written only for transport failures, as the next test shows.
TEST_F(HttpTest, SyncGetGivesNothingForBodiesThatAreNoJsonDocument) {
    for (const QString path : {"/not-json", "/json-scalar", "/missing"}) {
        SCOPED_TRACE(path.toStdString());
        QString error = "untouched";
        EXPECT_FALSE(BrelUtils::sendSyncHTTPGetRequestAt(server_.url(path), &error).has_value());
        EXPECT_EQ(error, "untouched");
    }
}

// A refused connection fills the error text. A null error pointer is also accepted, and the call
// still returns an empty optional.
TEST_F(HttpTest, SyncGetReportsTransportFailures) {
    QString error;
    EXPECT_FALSE(BrelUtils::sendSyncHTTPGetRequestAt(refusing_.url(), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(BrelUtils::sendSyncHTTPGetRequestAt(refusing_.url(), nullptr).has_value());
}

} // namespace
