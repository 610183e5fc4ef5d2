/*
 * Implements send-logs, which sends the application's logs with a reply address. It writes one
 * combined log file from the application's logs folder and makes a new case ID. It then sends the
 * file with that ID and prints a thank-you. Exit status 1 covers a failed write or a failed send.
 */
#include "cli/SendLogsCommand.h"

#include "cli/CliText.h"
#include "platform/Paths.h"
#include "support/DebugLog.h"

namespace {

const char* const kUsage = "usage: quillary-cli send-logs --reply-to ADDRESS";

int usage(QTextStream& err) {
    err << "quillary-cli: " << kUsage << Qt::endl;
    return 2;
}

} // namespace

int runSendLogsCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 2 || args.at(0) != QLatin1String("--reply-to")) {
        return usage(err);
    }
    const QString& replyTo = args.at(1);

    // The application's logs, as its debug-log window sends them.
    const QString& application = DebugLog::kApplicationProcessName;
    const std::optional<QString> combined =
        DebugLog::writeCombinedLogFileOf(Paths::logsDirectory(application), application);
    if (!combined) {
        err << "quillary-cli: send-logs: could not write the combined log file in "
            << Paths::logsDirectory(application) << Qt::endl;
        return 1;
    }

    // The case ID is printed before sending, so the user has it even when the send fails.
    const QString caseId = DebugLog::newCaseId();
    out << "Case ID: " << caseId << Qt::endl;
    const DebugLog::SendOutcome outcome = DebugLog::sendLogFile(*combined, replyTo, caseId);
    if (!outcome.sent) {
        err << "quillary-cli: send-logs: " << oneLine(outcome.failureText) << Qt::endl;
        return 1;
    }
    out << DebugLog::thankYouText(caseId) << Qt::endl;
    return 0;
}
