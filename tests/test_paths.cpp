#include "platform/Paths.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One program folder and what lies around it, as paths below a scratch folder: folders end in
// "/", "a -> b" is a link named a to b, anything else is a file.
struct ResourcesCase {
    const char* name;
    std::vector<const char*> layout;
    const char* programFolder;
    const char* expected; // below the scratch folder; empty: none found
};

bool build(const QString& root, const std::vector<const char*>& layout) {
    for (const char* entry : layout) {
        const QString text = QString::fromUtf8(entry);
        const qsizetype arrow = text.indexOf(QLatin1String(" -> "));
        if (arrow >= 0) {
            const QString link = root + "/" + text.left(arrow);
            QDir().mkpath(QFileInfo(link).path());
            if (!QFile::link(root + "/" + text.mid(arrow + 4), link)) {
                return false;
            }
        } else if (text.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(root + "/" + text)) {
                return false;
            }
        } else if (!writeFile(root + "/" + text, "x")) {
            return false;
        }
    }
    return true;
}

TEST(ResourcesLookup, InstalledPrefixThenTheFolderBesideTheProgram) {
    const std::vector<ResourcesCase> cases = {
        {"installed",
         {"usr/bin/", "usr/share/quillary/templates/"},
         "usr/bin",
         "usr/share/quillary"},
        {"build folder link",
         {"src/resources/templates/", "build/resources -> src/resources"},
         "build",
         "build/resources"},
        {"installed wins over a folder beside the program",
         {"opt/q/bin/resources/", "opt/q/share/quillary/"},
         "opt/q/bin",
         "opt/q/share/quillary"},
        {"nothing there", {"usr/bin/", "usr/share/other/"}, "usr/bin", ""},
        {"files are not folders", {"usr/bin/resources", "usr/share/quillary"}, "usr/bin", ""},
        {"a dangling link is nothing", {"build/resources -> gone"}, "build", ""},
        {"the source tree beside a program is not looked at",
         {"tree/resources/templates/", "tree/build/"},
         "tree/build",
         ""},
    };
    for (const ResourcesCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(build(scratch.path(), c.layout));
        const QString expected = *c.expected == '\0' ? QString() : scratch.filePath(c.expected);
        EXPECT_EQ(Paths::resourcesDirectoryFor(scratch.filePath(c.programFolder)), expected);
    }
}

// The test programs find the shipped files through the link their build folder has, as the
// application's programs do through theirs.
TEST(ResourcesLookup, ATestProgramFindsTheShippedFilesBesideIt) {
    const QString expected = QCoreApplication::applicationDirPath() + "/resources";
    EXPECT_EQ(Paths::resourcesDirectory(), expected);
    EXPECT_TRUE(QFileInfo(expected + "/templates/Garden Wedding/template.xml").isFile());
    EXPECT_TRUE(QFileInfo(expected + "/frontend/api/3.4/index.html").isFile());
}

} // namespace
