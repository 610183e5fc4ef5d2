#include "platform/UserDefaults.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SettingsCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>
#include <cmath>
#include <limits>
#include <optional>
#include <sys/stat.h>

namespace {

const QString kUnreadableFile =
    QStringLiteral("UserDefaults - settings file (%1) is unreadable, using defaults...");
const QString kSkippedLine =
    QStringLiteral("UserDefaults - settings file (%1) line %2 does not parse, skipped...");
const QString kMoreSkippedLines =
    QStringLiteral("UserDefaults - settings file (%1) has %2 more lines that do not parse...");
const QString kKeptCopy =
    QStringLiteral("UserDefaults - kept a copy of the settings file (%1) at (%2)...");
const QString kCopyFailed =
    QStringLiteral("UserDefaults - can't keep a copy of the settings file (%1) at (%2)...");
const QString kUnsupportedValue =
    QStringLiteral("UserDefaults - a value of type %1 can't be stored for key (%2), ignored...");
const QString kEmptyKey = QStringLiteral("UserDefaults - an empty key can't be stored, ignored...");
const QString kWriteFailed = QStringLiteral("UserDefaults - can't write the settings file (%1)...");

constexpr int kMaxSkippedLinesLogged = 10;

// The file format for QSettings: one `KEY=<value>` line per key, each spelt by SettingsCodec.

QString deviceName(const QIODevice& device) {
    if (const auto* file = qobject_cast<const QFile*>(&device)) {
        return file->fileName();
    }
    return QStringLiteral("?");
}

// Copies a settings file that did not parse in full next to it, before QSettings writes over it.
void keepCopy(const QString& fileName, const QByteArray& contents) {
    QString copyName = fileName + QStringLiteral(".corrupt");
    QFile existing(copyName);
    if (existing.exists()) {
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == contents) {
            return;
        }
        copyName += u'.' + QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-HHmmss-zzz");
    }
    QSaveFile copy(copyName);
    if (copy.open(QIODevice::WriteOnly) && copy.write(contents) == contents.size() &&
        copy.commit()) {
        Log::error(kKeptCopy.arg(fileName, copyName));
    } else {
        Log::error(kCopyFailed.arg(fileName, copyName));
    }
}

bool readSettingsFile(QIODevice& device, QSettings::SettingsMap& map) {
    const QString fileName = deviceName(device);
    QByteArray contents = device.readAll();
    QByteArray text = contents;
    if (text.startsWith("\xEF\xBB\xBF")) {
        text.remove(0, 3);
    }
    QList<int> skipped;
    int lineNumber = 0;
    for (const QByteArray& rawLine : text.split('\n')) {
        ++lineNumber;
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString escapedKey = decoder(line.left(equals).trimmed());
        const std::optional<QString> key = equals > 0 && !decoder.hasError()
                                               ? SettingsCodec::keyFromFile(escapedKey)
                                               : std::nullopt;
        const std::optional<QVariant> value =
            key ? SettingsCodec::decodeValue(line.mid(equals + 1).trimmed()) : std::nullopt;
        if (!value) {
            skipped.append(lineNumber);
            continue;
        }
        map.insert(escapedKey, *value);
    }
    if (skipped.isEmpty()) {
        return true;
    }
    if (map.isEmpty()) {
        Log::error(kUnreadableFile.arg(fileName));
    } else {
        for (qsizetype i = 0; i < skipped.size() && i < kMaxSkippedLinesLogged; ++i) {
            Log::error(kSkippedLine.arg(fileName).arg(skipped[i]));
        }
        if (skipped.size() > kMaxSkippedLinesLogged) {
            Log::error(
                kMoreSkippedLines.arg(fileName).arg(skipped.size() - kMaxSkippedLinesLogged));
        }
    }
    keepCopy(fileName, contents);
    return true;
}

bool writeSettingsFile(QIODevice& device, const QSettings::SettingsMap& map) {
    QByteArray out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const std::optional<QByteArray> value = SettingsCodec::encodeValue(it.value());
        if (!value) {
            Log::error(kUnsupportedValue.arg(QString::fromLatin1(it.value().typeName()),
                                             SettingsCodec::unescapeKey(it.key())));
            continue;
        }
        out += it.key().toUtf8() + '=' + *value + '\n';
    }
    return device.write(out) == out.size();
}

QSettings::Format settingsFormat() {
    static const QSettings::Format format = QSettings::registerFormat(
        QStringLiteral("ini"), readSettingsFile, writeSettingsFile, Qt::CaseSensitive);
    return format;
}

// Typed-read helpers, modelled on the string conversions of the platform the settings come from.

qsizetype skipSpaces(const QString& text, qsizetype i) {
    while (i < text.size() && text[i].isSpace()) {
        ++i;
    }
    return i;
}

qsizetype skipDigits(const QString& text, qsizetype i) {
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        ++i;
    }
    return i;
}

// Leading whitespace, an optional sign and leading zeros are skipped; then Y, y, T, t or a digit
// 1-9 means true.
bool stringBoolValue(const QString& text) {
    qsizetype i = skipSpaces(text, 0);
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
    }
    while (i < text.size() && text[i] == u'0') {
        ++i;
    }
    if (i >= text.size()) {
        return false;
    }
    const QChar c = text[i];
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

// The leading decimal integer after whitespace; 0 when there is none; saturates on overflow.
qint64 stringIntegerValue(const QString& text) {
    qsizetype i = skipSpaces(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        if (negative) {
            if (value < (kMin + digit) / 10) {
                return kMin;
            }
            value = value * 10 - digit;
        } else {
            if (value > (kMax - digit) / 10) {
                return kMax;
            }
            value = value * 10 + digit;
        }
    }
    return value;
}

// The leading decimal floating-point number after whitespace; 0.0 when there is none.
double stringDoubleValue(const QString& text) {
    const qsizetype start = skipSpaces(text, 0);
    qsizetype i = start;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
    }
    const qsizetype integerEnd = skipDigits(text, i);
    qsizetype end = integerEnd;
    bool hasDigits = integerEnd > i;
    if (end < text.size() && text[end] == u'.') {
        const qsizetype fractionEnd = skipDigits(text, end + 1);
        hasDigits = hasDigits || fractionEnd > end + 1;
        end = fractionEnd;
    }
    if (!hasDigits) {
        return 0.0;
    }
    if (end < text.size() && (text[end] == u'e' || text[end] == u'E')) {
        qsizetype e = end + 1;
        if (e < text.size() && (text[e] == u'+' || text[e] == u'-')) {
            ++e;
        }
        const qsizetype exponentEnd = skipDigits(text, e);
        if (exponentEnd > e) {
            end = exponentEnd;
        }
    }
    return text.mid(start, end - start).toDouble();
}

qint64 doubleToInteger(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 9223372036854775807.0) {
        return std::numeric_limits<qint64>::max();
    }
    if (value <= -9223372036854775808.0) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(value);
}

// The standard store.

QMutex& standardMutex() {
    static QMutex mutex;
    return mutex;
}

std::unique_ptr<UserDefaults>& standardInstance() {
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}

// Runs while the application object is destroyed, so changes not yet synchronized reach the disk.
void synchronizeStandardAtExit() {
    QMutexLocker locker(&standardMutex());
    if (standardInstance()) {
        standardInstance()->synchronize();
    }
}

} // namespace

UserDefaults::UserDefaults(const QString& filePath) {
    openSettings(filePath);
}

UserDefaults::~UserDefaults() {
    QMutexLocker locker(&mutex_);
    settings_->sync();
}

void UserDefaults::openSettings(const QString& filePath) {
    noteFileState(filePath);
    settings_ = std::make_unique<QSettings>(filePath, settingsFormat());
    // No automatic flush from an event loop: a QSettings flushes itself on the thread it lives on,
    // outside our lock. Changes reach the disk through synchronize().
    settings_->moveToThread(nullptr);
    reportedUnreadable_ = false;
    reportUnreadable();
}

UserDefaults& UserDefaults::standard() {
    QMutexLocker locker(&standardMutex());
    std::unique_ptr<UserDefaults>& instance = standardInstance();
    if (!instance) {
        // Registered afresh for each application object; the routine list empties as it runs.
        qRemovePostRoutine(synchronizeStandardAtExit);
        qAddPostRoutine(synchronizeStandardAtExit);
        instance = std::make_unique<UserDefaults>(standardFilePath());
    }
    return *instance;
}

void UserDefaults::reloadStandard() {
    QMutexLocker locker(&standardMutex());
    standardInstance().reset();
}

QString UserDefaults::standardFilePath() {
    return Paths::configDirectory() + QStringLiteral("/Quillary/Quillary.ini");
}

QString UserDefaults::filePath() const {
    QMutexLocker locker(&mutex_);
    return settings_->fileName();
}

QVariant UserDefaults::objectForKey(const QString& key) const {
    QMutexLocker locker(&mutex_);
    refreshIfChangedOnDisk();
    const QString escaped = SettingsCodec::escapeKey(key);
    if (!key.isEmpty() && settings_->contains(escaped)) {
        return settings_->value(escaped);
    }
    return defaults_.value(key);
}

void UserDefaults::setObject(const QVariant& value, const QString& key) {
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    if (key.isEmpty()) {
        Log::error(kEmptyKey);
        return;
    }
    const std::optional<QVariant> stored = SettingsCodec::normalized(value);
    if (!stored) {
        Log::error(kUnsupportedValue.arg(QString::fromLatin1(value.typeName()), key));
        return;
    }
    QMutexLocker locker(&mutex_);
    refreshIfChangedOnDisk();
    settings_->setValue(SettingsCodec::escapeKey(key), *stored);
}

void UserDefaults::removeObjectForKey(const QString& key) {
    if (key.isEmpty()) {
        return;
    }
    QMutexLocker locker(&mutex_);
    refreshIfChangedOnDisk();
    settings_->remove(SettingsCodec::escapeKey(key));
}

QString UserDefaults::stringForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return {};
    }
}

bool UserDefaults::boolForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    case QMetaType::QString:
        return stringBoolValue(value.toString());
    default:
        return false;
    }
}

qint64 UserDefaults::integerForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return doubleToInteger(value.toDouble());
    case QMetaType::QString:
        return stringIntegerValue(value.toString());
    default:
        return 0;
    }
}

double UserDefaults::doubleForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::LongLong:
        return static_cast<double>(value.toLongLong());
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return stringDoubleValue(value.toString());
    default:
        return 0.0;
    }
}

QByteArray UserDefaults::dataForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

QVariantList UserDefaults::arrayForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    QVariantMap accepted;
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        const std::optional<QVariant> value = SettingsCodec::normalized(it.value());
        if (it.key().isEmpty() || !value) {
            Log::error(kUnsupportedValue.arg(QString::fromLatin1(it.value().typeName()), it.key()));
            continue;
        }
        accepted.insert(it.key(), *value);
    }
    QMutexLocker locker(&mutex_);
    defaults_.insert(accepted);
}

QVariantMap UserDefaults::registeredDefaults() const {
    QMutexLocker locker(&mutex_);
    return defaults_;
}

QVariantMap UserDefaults::storedValues() const {
    QMutexLocker locker(&mutex_);
    refreshIfChangedOnDisk();
    QVariantMap values;
    for (const QString& escaped : settings_->allKeys()) {
        values.insert(SettingsCodec::unescapeKey(escaped), settings_->value(escaped));
    }
    return values;
}

bool UserDefaults::synchronize() {
    QMutexLocker locker(&mutex_);
    if (settings_->status() != QSettings::NoError) {
        reopenKeepingValues();
    }
    settings_->sync();
    if (settings_->status() == QSettings::NoError) {
        // Our own write is no outside change: the next read need not parse the file again.
        noteFileState(settings_->fileName());
        return true;
    }
    reportUnreadable();
    Log::error(kWriteFailed.arg(settings_->fileName()));
    return false;
}

void UserDefaults::reopenKeepingValues() {
    // QSettings keeps its first error for good, so a failed write or read would make every later
    // synchronize() fail. A fresh one reports on the next attempt only; changes that were not
    // written stay pending in it.
    QVariantMap pending;
    for (const QString& escaped : settings_->allKeys()) {
        pending.insert(escaped, settings_->value(escaped));
    }
    const QString path = settings_->fileName();
    settings_.reset();
    openSettings(path);
    for (const QString& escaped : settings_->allKeys()) {
        if (!pending.contains(escaped)) {
            settings_->remove(escaped);
        }
    }
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        if (!settings_->contains(it.key()) || settings_->value(it.key()) != it.value()) {
            settings_->setValue(it.key(), it.value());
        }
    }
}

// Taken before QSettings looks at the file: a change made while it reads shows at the next check.
// A rename over the file changes the inode even when time and size happen to match.
void UserDefaults::noteFileState(const QString& filePath) const {
    struct stat info {};
    if (::stat(QFile::encodeName(filePath).constData(), &info) != 0) {
        seenFile_ = FileState{};
        return;
    }
    seenFile_ =
        FileState{static_cast<quint64>(info.st_ino), static_cast<qint64>(info.st_size),
                  static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

void UserDefaults::reportUnreadable() const {
    const QFileInfo info(settings_->fileName());
    if (settings_->status() == QSettings::AccessError && !reportedUnreadable_ && info.exists() &&
        (info.isDir() || !info.isReadable())) {
        reportedUnreadable_ = true;
        Log::error(kUnreadableFile.arg(settings_->fileName()));
    }
}

void UserDefaults::refreshIfChangedOnDisk() const {
    const FileState seen = seenFile_;
    noteFileState(settings_->fileName());
    if (seenFile_ == seen) {
        return;
    }
    settings_->sync();
    reportUnreadable();
}
