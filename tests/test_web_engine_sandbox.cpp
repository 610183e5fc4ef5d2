/*
 * Checks WebEngineSandbox::turnOffForRoot for three user ids. For id 0 it returns true, sets
 * QTWEBENGINE_DISABLE_SANDBOX to "1" and logs exactly one warning line. For ids 1000 and 65534 it
 * returns false, leaves the variable unset and logs nothing. The fixture saves the variable before
 * each test and puts it back afterwards.
 */
#include "support/LogCapture.h"
#include "web/WebEngineSandbox.h"

#include <QtGlobal>
#include <gtest/gtest.h>

namespace {

// Keeps the variable as the test found it.
class SandboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        wasSet_ = qEnvironmentVariableIsSet(kVariable);
        saved_ = qgetenv(kVariable);
        qunsetenv(kVariable);
    }
    void TearDown() override {
        if (wasSet_) {
            qputenv(kVariable, saved_);
        } else {
            qunsetenv(kVariable);
        }
    }

    static constexpr const char* kVariable = "QTWEBENGINE_DISABLE_SANDBOX";
    bool wasSet_ = false;
    QByteArray saved_;
};

TEST_F(SandboxTest, RootTurnsItOffWithOneWarningAndOthersChangeNothing) {
    struct Case {
        uid_t user;
        bool turnedOff;
    };
    for (const Case& c : {Case{0, true}, Case{1000, false}, Case{65534, false}}) {
        SCOPED_TRACE(c.user);
        // Unset again for every case, so a case that runs after root is not judged by the value
        // root set.
        qunsetenv(kVariable);
        LogCapture log;
        EXPECT_EQ(WebEngineSandbox::turnOffForRoot(c.user), c.turnedOff);
        EXPECT_EQ(qEnvironmentVariableIsSet(kVariable), c.turnedOff);
        if (c.turnedOff) {
            EXPECT_EQ(qgetenv(kVariable), QByteArray("1"));
            EXPECT_EQ(log.lines(), QStringList{QStringLiteral("warning: ") +
                                               WebEngineSandbox::kRootSandboxOffLine});
        } else {
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
        }
    }
}

} // namespace
