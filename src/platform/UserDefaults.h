#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

class QSettings;

// The per-user settings store: typed values (string, integer, double, boolean, data, array,
// dictionary) that survive restarts, plus defaults registered at run time that reads return while
// a key has never been written. Safe to use from any thread. Values written by another process
// (the command line tool, say) are seen at the next read.
class UserDefaults {
public:
    // The store at `filePath`.
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The user's store: "Quillary/Quillary.ini" in the XDG configuration folder.
    static UserDefaults& standard();
    // Points standard() at the location the environment names now (tests change HOME and XDG_*).
    static void reloadStandard();
    static QString standardFilePath();

    QString filePath() const;

    // The stored value, else the registered default, else an invalid QVariant.
    QVariant objectForKey(const QString& key) const;
    // Stores the value; an invalid QVariant removes the key.
    void setObject(const QVariant& value, const QString& key);
    void removeObjectForKey(const QString& key);

    // Typed reads with the usual coercions: "YES", "true", "1" read as true; "12" reads as 12;
    // numbers read as strings; a missing key reads as false, 0, 0.0 or an empty value.
    QString stringForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;

    void registerDefaults(const QVariantMap& defaults);
    QVariantMap registeredDefaults() const;
    // Every stored key and value (registered defaults not included).
    QVariantMap storedValues() const;

    // Writes pending changes to disk and picks up changes made by other processes.
    // False when the file could not be written.
    bool synchronize();

private:
    void openSettings(const QString& filePath);
    void reopenKeepingValues();
    void refreshIfChangedOnDisk() const;
    void noteFileState(const QString& filePath) const;
    void reportUnreadable() const;

    // What the file looked like when last checked: inode, size and modification time (ns).
    struct FileState {
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modified = -1;
        bool operator==(const FileState&) const = default;
    };

    mutable QMutex mutex_;
    std::unique_ptr<QSettings> settings_;
    QVariantMap defaults_;
    mutable FileState seenFile_;
    mutable bool reportedUnreadable_ = false;
};

// Registers the defaults the application relies on: MAX_ALLOWED_PRINTS 0,
// NSApplicationCrashOnExceptions true and DOWNLOAD_TIMEOUT_SECONDS 20. The application and the
// command line tool both call it.
void registerApplicationDefaults(UserDefaults& defaults);
