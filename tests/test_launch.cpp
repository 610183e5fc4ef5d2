// The application program itself, started as a user starts it: as the test's user (root in CI)
// with the web engine's sandbox left as it is, from the build folder and from an installed prefix.

#include "app/StartPage.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"
#include "utils/SettingsKeys.h"
#include "web/WebEngineSandbox.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct ProgramRun {
    int status = -1; // -1: the program crashed or did not finish
    QString output;  // standard output and error
};

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime_.isValid());
        // The station watches a host of its own choosing; no test asks about a public one.
        UserDefaults::standard().setObject(QStringLiteral("localhost"),
                                           SettingsKeys::REACHABILITY_HOST);
    }

    // Runs `program` with the test's home, on the offscreen display, without the variable that
    // turns the web engine's sandbox off: the program has to see to that itself.
    ProgramRun start(const QString& program, const QStringList& arguments,
                     const QMap<QString, QString>& environment = {}) const {
        QProcessEnvironment processEnvironment = QProcessEnvironment::systemEnvironment();
        processEnvironment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        processEnvironment.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
        processEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        processEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
            processEnvironment.insert(it.key(), it.value());
        }
        QProcess process;
        process.setProcessEnvironment(processEnvironment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        ProgramRun result;
        if (!process.waitForFinished(100000) || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            process.waitForFinished();
            result.output = QString::fromUtf8(process.readAll());
            return result;
        }
        result.status = process.exitCode();
        result.output = QString::fromUtf8(process.readAll());
        return result;
    }

    static QString savedLine(const QString& startPage, const QString& png) {
        return QString::fromLatin1(StartPage::kScreenshotSavedLine).arg(startPage, png);
    }

    static bool isPng(const QString& path) {
        const QImage image(path, "PNG");
        return !image.isNull() && image.width() > 0 && image.height() > 0;
    }

    TestHome home_;
    QTemporaryDir runtime_;
};

TEST_F(LaunchTest, StartsAsTheTestsUserAndShowsTheBundledStartPage) {
    const QString png = home_.file("main.png");
    const ProgramRun run = start(QStringLiteral(QUILLARY_BINARY_DIR "/quillary"),
                                 {QStringLiteral("--screenshot"), png});

    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_TRUE(isPng(png));
    const QString startPage =
        QUrl::fromLocalFile(
            QStringLiteral(QUILLARY_BINARY_DIR "/resources/frontend/api/3.4/index.html"))
            .toDisplayString();
    EXPECT_TRUE(run.output.contains(savedLine(startPage, png))) << run.output.toStdString();
    // Root cannot run the sandbox, and is told so; anyone else keeps it.
    EXPECT_EQ(run.output.contains(QString::fromLatin1(WebEngineSandbox::kRootSandboxOffLine)),
              geteuid() == 0)
        << run.output.toStdString();
}

TEST_F(LaunchTest, ScreenshotFailsWhenTheStartPageDoesNotLoad) {
    // A loopback port that was just free: nothing answers there.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    server.close();

    const QString png = home_.file("unreachable.png");
    const ProgramRun run =
        start(QStringLiteral(QUILLARY_BINARY_DIR "/quillary"),
              {QStringLiteral("--frontend"), base, QStringLiteral("--screenshot"), png});

    EXPECT_EQ(run.status, 1) << run.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(png));
    const QString notLoaded = QString::fromLatin1(StartPage::kNotLoadedLine)
                                  .arg(base + QLatin1String("/api/3.4/index.html"), QString());
    EXPECT_TRUE(run.output.contains(notLoaded.left(notLoaded.size() - 1)))
        << run.output.toStdString();
}

// An installed station: `cmake --install` with a prefix and DESTDIR, run from the staged prefix,
// which holds the only copy of the shipped files it can reach.
TEST_F(LaunchTest, InstalledStationShowsItsOwnBundledFrontEnd) {
    QTemporaryDir stage;
    ASSERT_TRUE(stage.isValid());
    const QString prefix = QStringLiteral("/opt/quillary-test");
    QProcess install;
    QProcessEnvironment installEnvironment = QProcessEnvironment::systemEnvironment();
    installEnvironment.insert(QStringLiteral("DESTDIR"), stage.path());
    install.setProcessEnvironment(installEnvironment);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(QUILLARY_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(QUILLARY_BINARY_DIR),
                   QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(100000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    const QString root = stage.path() + prefix;
    for (const char* file :
         {"bin/quillary", "bin/quillary-cli", "share/quillary/frontend/api/3.4/index.html",
          "share/quillary/templates/Garden Wedding/template.xml",
          "share/applications/quillary.desktop", "share/icons/hicolor/scalable/apps/quillary.svg",
          "share/icons/hicolor/16x16/apps/quillary.png",
          "share/icons/hicolor/512x512/apps/quillary.png"}) {
        EXPECT_TRUE(QFileInfo::exists(root + "/" + file)) << file;
    }
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QImage icon(root +
                          QStringLiteral("/share/icons/hicolor/%1x%1/apps/quillary.png").arg(size));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    }

    const QString png = home_.file("installed.png");
    const ProgramRun run = start(root + "/bin/quillary", {QStringLiteral("--screenshot"), png});

    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_TRUE(isPng(png));
    const QString startPage =
        QUrl::fromLocalFile(root + "/share/quillary/frontend/api/3.4/index.html").toDisplayString();
    EXPECT_TRUE(run.output.contains(savedLine(startPage, png))) << run.output.toStdString();
    // The first start copied the shipped templates from the installed ones.
    EXPECT_TRUE(
        QFileInfo(home_.file("Pictures/quillary/templates/Garden Wedding/template.xml")).isFile());
}

} // namespace
