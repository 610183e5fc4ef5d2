#pragma once

#include "support/EmailMessage.h"
#include "support/SendGrid.h"

#include <QString>
#include <QStringList>
#include <optional>

// Sending the newest log files to the support desk: the combined log file, the case id and the
// support mail. Shared by the debug-log window and `quillary-cli send-logs`.
namespace DebugLog {

// The combined file, in the logs folder. Its name does not match the rolling log files', so the
// file logger never counts or deletes it.
inline const QString kCombinedLogFileName = QStringLiteral("quillary_log.txt");
// How many of the newest log files are joined.
constexpr int kJoinedFileCount = 3;
// The application whose logs the command line tool sends.
inline const QString kApplicationProcessName = QStringLiteral("quillary");

constexpr const char* kSupportAddress = "support@quillary.example";
constexpr const char* kNoReplyAddress = "no-reply@quillary.example";

// The mail account, unless the settings MAIL_API_USER and MAIL_API_KEY give one. The key is a
// placeholder: a station that mails its logs gets the real one through the setting.
inline const QString MAIL_API_USER = QStringLiteral("MAIL_API_USER");
inline const QString MAIL_API_KEY = QStringLiteral("MAIL_API_KEY");
constexpr const char* kDefaultMailApiUser = "quillary_station";
constexpr const char* kDefaultMailApiKey = "PLACEHOLDER-MAIL-API-KEY";

// Joins the newest kJoinedFileCount of `logFilesNewestFirst`, oldest first, each as
// "****************Details of Log file (<n>) **********\n\n" and its text (n = 1, 2, 3 from the
// oldest; a file that can't be read is left out but keeps its number), and writes the result
// atomically as kCombinedLogFileName in `folder` after removing the old one. Logs
// "Debug Log files: (<paths, oldest first>)". Returns the combined file's path, or std::nullopt
// (and an error line) when it could not be written.
std::optional<QString> writeCombinedLogFile(const QStringList& logFilesNewestFirst,
                                            const QString& folder);
// The same for the log files of the process-wide file logger, in its folder (in the current
// process's logs folder when there is no file logger), once every line logged before the call is
// written out. Any thread.
std::optional<QString> writeCombinedLogFileOfThisProcess();
// The same for the rolling log files "<prefix> ….log" in `folder`.
std::optional<QString> writeCombinedLogFileOf(const QString& folder, const QString& prefix);

// Five letters, each drawn uniformly from "a" to "y".
QString newCaseId();

// The support mail for a case: to the support desk, replies to `replyTo` (as typed).
EmailMessage supportMail(const QString& replyTo, const QString& caseId);
// A client for the support mail account.
SendGrid supportMailClient();
// What the operator reads after a successful send.
QString thankYouText(const QString& caseId);

struct SendOutcome {
    bool sent = false;
    // The failure text for the operator when not sent.
    QString failureText;
};

// Mails `logFilePath` to the support desk for the case, blocking until the answer arrives or
// `timeoutMs` passes. A successful answer is logged as "Success -- <answer>".
SendOutcome sendLogFile(const QString& logFilePath, const QString& replyTo, const QString& caseId,
                        int timeoutMs = SendGrid::kDefaultTimeoutMs);

} // namespace DebugLog
