/*
 * Runs the command-line tool. It makes sure a Qt platform is set without needing a display,
 * creates the GUI application and installs DocumentRenderer as the preview renderer. It then hands
 * the words after the first one to the handler that the first word names. Each handler's return
 * value becomes the exit status. A missing or unknown command prints the usage to stderr and exits
 * 2.
 */
#include "AppVersion.h"
#include "cli/ComposeCommand.h"
#include "cli/PrintCommand.h"
#include "cli/SendLogsCommand.h"
#include "cli/SettingsCommand.h"
#include "cli/TemplateCommand.h"
#include "cli/ZipCommand.h"
#include "composition/DocumentRenderer.h"

#include <QGuiApplication>
#include <QStringList>
#include <QTextStream>
#include <cstdio>

namespace {

const char* const kUsage =
    "usage: quillary-cli --version | settings list|get|set|delete ... | template dump|resave ... | "
    "zip export|import ... | compose ... | print-settings set|show ... | print IMAGE | send-logs "
    "...";

} // namespace

int main(int argc, char** argv) {
    // Rendering needs a GUI application, but never a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        // Set only when the variable is unset, so a platform the user chose is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    // Installed before dispatch, so it is in place whatever command runs.
    DocumentRenderer::installAsPreviewRenderer();
    QTextStream out(stdout);
    QTextStream err(stderr);

    // arguments() starts with the program name, which is dropped here.
    const QStringList args = QGuiApplication::arguments().mid(1);
    if (args.isEmpty()) {
        err << kUsage << Qt::endl;
        return 2;
    }
    const QString& command = args.first();
    if (command == QLatin1String("--version")) {
        out << "quillary-cli " << QUILLARY_SHORT_VERSION << "." << QUILLARY_BUILD_VERSION
            << Qt::endl;
        return 0;
    }
    // Help goes to stdout with status 0, while a missing or unknown command goes to stderr with
    // status 2.
    if (command == QLatin1String("--help") || command == QLatin1String("help")) {
        out << kUsage << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("settings")) {
        return runSettingsCommand(args.mid(1), out, err);
    }
    if (command == QLatin1String("compose")) {
        return runComposeCommand(args.mid(1), out, err);
    }
    if (command == QLatin1String("print-settings")) {
        return runPrintSettingsCommand(args.mid(1), out, err);
    }
    if (command == QLatin1String("print")) {
        return runPrintCommand(args.mid(1), out, err);
    }
    if (command == QLatin1String("send-logs")) {
        return runSendLogsCommand(args.mid(1), out, err);
    }
    if (command == QLatin1String("template")) {
        return runTemplateCommand(args.mid(1), out, err);
    }
    if (command == QLatin1String("zip")) {
        return runZipCommand(args.mid(1), out, err);
    }
    err << "quillary-cli: unknown command '" << command << "'; " << kUsage << Qt::endl;
    return 2;
}
