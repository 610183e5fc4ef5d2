/*
 * Gathers the newest rolling log files into one combined file and mails it to the support desk.
 * writeCombinedLogFile does the joining and writing; the two wrappers only decide which file list
 * and folder to use, either the live file logger's or a listing of the process's logs folder. For
 * sending, newCaseId, supportMail and thankYouText share the same case id. supportMailClient takes
 * its account from user defaults through settingOr. sendLogFile ties these together and turns the
 * client's callbacks into a SendOutcome.
 */
#include "support/DebugLog.h"

#include "platform/Log.h"
#include "platform/LoggingSetup.h"
#include "platform/Paths.h"
#include "platform/RollingFileSink.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>

namespace {

const QString kFileHeader =
    QStringLiteral("****************Details of Log file (%1) **********\n\n");
const QString kChosenFilesLine = QStringLiteral("Debug Log files: (%1)");
const QString kCannotWriteLine = QStringLiteral("DebugLog - can't write %1: %2");
const QString kSuccessLine = QStringLiteral("Success -- %1");
const QString kSubject = QStringLiteral("Quillary Support Log File. Case: %1");
const QString kBody = QStringLiteral("#requester %1 <br />Case ID: %2");
const QString kThankYou =
    QStringLiteral("Thanks, your log file has been sent. Please follow up with an e-mail to %1 "
                   "explaining your issues and mention Case ID: %2");

constexpr int kCaseIdLength = 5;
// "a" to "y": "z" never occurs.
constexpr int kCaseIdLetters = 25;

// An unset setting and one stored as an empty string both fall back to the built-in value.
QString settingOr(const QString& key, const char* fallback) {
    const QString value = UserDefaults::standard().stringForKey(key);
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

} // namespace

namespace DebugLog {

std::optional<QString> writeCombinedLogFile(const QStringList& logFilesNewestFirst,
                                            const QString& folder) {
    // mid takes at most three, so fewer files simply give a shorter join. With newest-first input
    // [c, b, a, z], the chosen list is [c, b, a], reversed to [a, b, c], oldest first.
    QStringList chosen = logFilesNewestFirst.mid(0, kJoinedFileCount);
    std::reverse(chosen.begin(), chosen.end());

    const QString path = QDir(folder).filePath(kCombinedLogFileName);
    // The old combined file is removed before anything is read, so a later write failure leaves no
    // combined file at all.
    QFile::remove(path);

    QByteArray joined;
    // The header number comes from the file's position in the list, so a skipped unreadable file
    // leaves a gap in the numbering.
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        QFile file(chosen.at(i));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray content = file.readAll();
        // A read error after a successful open skips the file rather than joining a partial read.
        if (file.error() != QFileDevice::NoError) {
            continue;
        }
        // Content is decoded as UTF-8 and re-encoded, so invalid bytes in a log file are replaced
        // rather than copied through.
        joined += (kFileHeader.arg(i + 1) + QString::fromUtf8(content)).toUtf8();
    }

    // The folder may not exist yet when the logs come from a listing, and QSaveFile needs it
    // before opening.
    QDir().mkpath(folder);
    QSaveFile output(path);
    // QSaveFile writes to a temporary file and commit() replaces the target, so a short write or
    // failed commit leaves no half-written file.
    if (!output.open(QIODevice::WriteOnly) || output.write(joined) != joined.size() ||
        !output.commit()) {
        Log::error(kCannotWriteLine.arg(path, output.errorString()));
        return std::nullopt;
    }
    Log::info(kChosenFilesLine.arg(chosen.join(QLatin1String(", "))));
    return path;
}

std::optional<QString> writeCombinedLogFileOf(const QString& folder, const QString& prefix) {
    const RollingFileSink listing(folder, prefix);
    return writeCombinedLogFile(listing.sortedLogFilePaths(), folder);
}

std::optional<QString> writeCombinedLogFileOfThisProcess() {
    // Flushing first makes every line logged before this call part of the files that are read.
    Log::flush();
    if (const std::shared_ptr<RollingFileSink> logger = Logging::fileLogger()) {
        return writeCombinedLogFile(logger->sortedLogFilePaths(), logger->directory());
    }
    // Without a file logger, the process name serves both as the logs folder's name and as the
    // file prefix.
    const QString processName = Paths::processName();
    return writeCombinedLogFileOf(Paths::logsDirectory(processName), processName);
}

QString newCaseId() {
    QString id;
    for (int i = 0; i < kCaseIdLength; ++i) {
        // bounded(25) yields 0 to 24, so 'a' + 24 at most reaches 'y'.
        id += QLatin1Char(
            static_cast<char>('a' + QRandomGenerator::global()->bounded(kCaseIdLetters)));
    }
    return id;
}

EmailMessage supportMail(const QString& replyTo, const QString& caseId) {
    EmailMessage message;
    message.to = QString::fromLatin1(kSupportAddress);
    message.from = QString::fromLatin1(kNoReplyAddress);
    message.replyto = replyTo;
    message.subject = kSubject.arg(caseId);
    message.body = kBody.arg(replyTo, caseId);
    return message;
}

SendGrid supportMailClient() {
    // Each credential falls back on its own, so a station can override just one of the two.
    return SendGrid(settingOr(MAIL_API_USER, kDefaultMailApiUser),
                    settingOr(MAIL_API_KEY, kDefaultMailApiKey));
}

QString thankYouText(const QString& caseId) {
    return kThankYou.arg(QString::fromLatin1(kSupportAddress), caseId);
}

SendOutcome sendLogFile(const QString& logFilePath, const QString& replyTo, const QString& caseId,
                        int timeoutMs) {
    SendOutcome outcome;
    SendGrid client = supportMailClient();
    client.setTimeoutMs(timeoutMs);
    // outcome is captured by reference, so its fields hold the answer only if sendEmailWithMessage
    // has run a callback before it returns. An empty log path passes an empty URL instead of a
    // file URL.
    client.sendEmailWithMessage(
        supportMail(replyTo, caseId), QUrl(),
        logFilePath.isEmpty() ? QUrl() : QUrl::fromLocalFile(logFilePath),
        [&outcome](const QJsonDocument& answer) {
            // The answer is logged compactly, so it stays on a single log line.
            Log::info(kSuccessLine.arg(QString::fromUtf8(answer.toJson(QJsonDocument::Compact))));
            outcome.sent = true;
        },
        [&outcome](const QString& message) { outcome.failureText = message; });
    return outcome;
}

} // namespace DebugLog
