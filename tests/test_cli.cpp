/*
 * Drives the command-line tool through runCli and checks its exit status and output. It checks the
 * version line, and that unknown or incomplete commands exit 2 with a single non-empty error line.
 * It also checks that values the tool stores with "settings set" and removes with "settings
 * delete" are what the application reads back through UserDefaults in the same test home.
 */
#include "AppVersion.h"
#include "platform/UserDefaults.h"
#include "support/CliRunner.h"
#include "support/TestHome.h"
#include "utils/SettingsKeys.h"

#include <gtest/gtest.h>

namespace {

TEST(Cli, PrintsItsVersion) {
    const CliResult run = runCli({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.trimmed(),
              QStringLiteral("quillary-cli " QUILLARY_SHORT_VERSION "." QUILLARY_BUILD_VERSION));
}

TEST(Cli, BadUsageExitsTwoWithOneLine) {
    // The cases are an empty argument list, an unknown command, "settings" with no subcommand, and
    // "settings" with an unknown subcommand.
    const QList<QStringList> cases = {{}, {"frobnicate"}, {"settings"}, {"settings", "explode"}};
    for (const QStringList& arguments : cases) {
        const CliResult run = runCli(arguments);
        EXPECT_EQ(run.status, 2) << arguments.join(' ').toStdString();
        EXPECT_EQ(run.err.trimmed().count('\n'), 0) << run.err.toStdString();
        EXPECT_FALSE(run.err.trimmed().isEmpty());
    }
}

TEST(Cli, TheApplicationReadsWhatTheToolStored) {
    TestHome home;
    UserDefaults& defaults = UserDefaults::standard();
    EXPECT_FALSE(defaults.boolForKey(SettingsKeys::SHOULD_AUTO_PRINT));

    // The --type option decides how each value is stored, so the bool and int readers on the next
    // lines see real booleans and integers.
    ASSERT_EQ(runCli({"settings", "set", "SHOULD_AUTO_PRINT", "true", "--type", "bool"}).status, 0);
    ASSERT_EQ(runCli({"settings", "set", "MAX_ALLOWED_PRINTS", "3", "--type", "int"}).status, 0);
    EXPECT_TRUE(defaults.boolForKey(SettingsKeys::SHOULD_AUTO_PRINT));
    EXPECT_EQ(defaults.integerForKey(SettingsKeys::MAX_ALLOWED_PRINTS), 3);

    ASSERT_EQ(runCli({"settings", "delete", "SHOULD_AUTO_PRINT"}).status, 0);
    EXPECT_FALSE(defaults.objectForKey(SettingsKeys::SHOULD_AUTO_PRINT).isValid());
}

} // namespace
