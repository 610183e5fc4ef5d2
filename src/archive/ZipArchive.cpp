/*
 * Writes and reads zip archives on top of minizip and zlib, with optional traditional zip
 * encryption. Writing goes to a hidden temporary file beside the target, which is synced and
 * renamed over the target only when the archive closes cleanly. Reading runs UnzipFileTo over
 * every entry through an Extraction. It decodes and checks each name and creates folders one
 * component at a time, each checked against the resolved destination. It also caps the entry count
 * and total size. Each file goes to a temporary renamed into place only when its size and CRC
 * match.
 */
#include "archive/ZipArchive.h"

#include "platform/Log.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Reports through the delegate.
const QString kFailed = QStringLiteral("Failed");
// Texts passed to report(), so they reach the log and the delegate's ErrorMessage; those with %1
// are filled with the entry name or a limit.
const QString kErrorOccurs = QStringLiteral("Error occurs");
const QString kErrorGettingFileInfo = QStringLiteral("Error occurs while getting file info");
const QString kFailedToReadZipFile = QStringLiteral("Failed to reading zip file");
const QString kInvalidName = QStringLiteral("Skipped an entry whose name is not valid UTF-8");
const QString kUnsafeName = QStringLiteral("Skipped an entry with an unsafe name: %1");
const QString kSymbolicLink = QStringLiteral("Skipped a symbolic link entry: %1");
const QString kOutsideDestination =
    QStringLiteral("Skipped an entry that leads outside the destination folder: %1");
const QString kCannotCreateFolder = QStringLiteral("Unable to create the folder for entry: %1");
const QString kCannotWriteFile = QStringLiteral("Unable to write the file for entry: %1");
const QString kTooManyEntries = QStringLiteral("The archive holds more than %1 entries");
const QString kTooLarge = QStringLiteral("The archive's entries add up to more than %1 bytes");
const QString kDataMismatch =
    QStringLiteral("The data of entry %1 does not match its declared size or checksum");

// Log lines.
const QString kFailedToSetAttributes = QStringLiteral("Failed to set attributes");
const QString kCannotCreateArchive = QStringLiteral("Unable to create the archive %1");
const QString kCannotWriteArchive = QStringLiteral("Unable to write the archive %1");
const QString kCannotAddFile = QStringLiteral("Unable to add %1 to the archive as %2");
const QString kCannotOpenArchive = QStringLiteral("Unable to open the archive %1");

// Limits on one extraction: at most 10000 entries, and 2^30 bytes (1 GiB) of declared uncompressed
// size summed over the files written.
constexpr quint64 kMaxEntries = 10000;
constexpr quint64 kMaxTotalBytes = quint64(1) << 30;
constexpr unsigned kChunkSize = 4096;
// General-purpose bit flags of the zip format: bit 0 for encryption, bit 3 for a trailing data
// descriptor, bit 11 for UTF-8 names.
constexpr uLong kEncryptedFlag = 0x1;
constexpr uLong kDataDescriptorFlag = 0x8;
constexpr uLong kUtf8NameFlag = 0x800;
// Every traditionally encrypted entry's data starts with a 12-byte header whose last byte serves
// as a password check.
constexpr int kEncryptionHeaderSize = 12;
// zipWriteInFileInZip takes an unsigned length, so data is handed to it in pieces of at most 1
// MiB.
constexpr qsizetype kDeflateInputChunk = qsizetype(1) << 20;

// Turns a path into bytes in the local file name encoding for the POSIX calls below.
QByteArray encodePath(const QString& path) {
    return QFile::encodeName(path);
}

// The traditional zip encryption: a stream cipher keyed by the password, whose state advances
// with every plain byte.
class TraditionalCipher {
public:
    // The password bytes advance the key state before any data, so the same password always yields
    // the same starting keys.
    explicit TraditionalCipher(const QByteArray& password) {
        for (const char c : password) {
            update(static_cast<unsigned char>(c));
        }
    }

    unsigned char encrypt(unsigned char plain) {
        // Both directions advance the state with the plain byte, so writer and reader must pass
        // the same bytes in the same order, header first, for the keys to stay in step.
        const unsigned char cipher = plain ^ keyByte();
        update(plain);
        return cipher;
    }
    unsigned char decrypt(unsigned char cipher) {
        const unsigned char plain = cipher ^ keyByte();
        update(plain);
        return plain;
    }
    void encrypt(unsigned char* bytes, size_t size) {
        std::transform(bytes, bytes + size, bytes, [this](unsigned char b) { return encrypt(b); });
    }
    void decrypt(unsigned char* bytes, size_t size) {
        std::transform(bytes, bytes + size, bytes, [this](unsigned char b) { return decrypt(b); });
    }

private:
    static quint32 crcStep(quint32 crc, unsigned char byte) {
        // zlib's CRC-32 table, fetched once and shared by every cipher.
        static const z_crc_t* const table = get_crc_table();
        return static_cast<quint32>(table[(crc ^ byte) & 0xff]) ^ (crc >> 8);
    }
    unsigned char keyByte() const {
        const quint32 t = (keys_[2] & 0xffff) | 2;
        return static_cast<unsigned char>((t * (t ^ 1)) >> 8);
    }
    void update(unsigned char plain) {
        keys_[0] = crcStep(keys_[0], plain);
        keys_[1] = (keys_[1] + (keys_[0] & 0xff)) * 134775813 + 1;
        keys_[2] = crcStep(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
    }

    quint32 keys_[3] = {305419896, 591751049, 878082192};
};

// The uncompressed data of the current entry. Plain entries are read through minizip; encrypted
// ones are read raw, deciphered and inflated here.
class EntryReader {
public:
    explicit EntryReader(unzFile file) : file_(file) {}
    // Each flag is set only when its step succeeded, so a reader abandoned half way through
    // opening releases exactly what it took.
    ~EntryReader() {
        if (inflating_) {
            inflateEnd(&stream_);
        }
        if (opened_) {
            unzCloseCurrentFile(file_);
        }
    }
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;

    bool openPlain() {
        // Plain entries are decompressed by minizip itself; read() then just passes its bytes
        // through.
        opened_ = unzOpenCurrentFile(file_) == UNZ_OK;
        return opened_;
    }

    // False when there is no password, the method is unknown or the password does not match the
    // check byte of the entry's encryption header.
    bool openEncrypted(const unz_file_info64& info, const QByteArray& password) {
        if (password.isEmpty()) {
            return false;
        }
        int method = 0;
        int level = 0;
        // The last argument asks for raw reading: minizip returns the stored bytes without
        // inflating, because they must be deciphered first. Only stored (0) and deflated entries
        // can be handled here.
        opened_ = unzOpenCurrentFile2(file_, &method, &level, 1) == UNZ_OK;
        if (!opened_ || (method != 0 && method != Z_DEFLATED)) {
            return false;
        }
        unsigned char header[kEncryptionHeaderSize];
        if (unzReadCurrentFile(file_, header, kEncryptionHeaderSize) != kEncryptionHeaderSize) {
            return false;
        }
        cipher_.emplace(password);
        cipher_->decrypt(header, kEncryptionHeaderSize);
        // With a data descriptor the CRC is not known when the header is written, so the check
        // byte is the high byte of the DOS time; otherwise it is the CRC's top byte.
        const uLong check = (info.flag & kDataDescriptorFlag) ? (info.dosDate >> 8) & 0xff
                                                              : (info.crc >> 24) & 0xff;
        if (header[kEncryptionHeaderSize - 1] != check) {
            return false;
        }
        if (method == Z_DEFLATED) {
            // Negative window bits select a raw deflate stream with no zlib header, the form zip
            // stores.
            inflating_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
            return inflating_;
        }
        return true;
    }

    // The number of bytes delivered, 0 at the end of the data, negative on an error.
    int read(unsigned char* buffer, unsigned size) {
        if (!cipher_) {
            return unzReadCurrentFile(file_, buffer, size);
        }
        if (!inflating_) {
            const int count = unzReadCurrentFile(file_, buffer, size);
            if (count > 0) {
                cipher_->decrypt(buffer, static_cast<size_t>(count));
            }
            return count;
        }
        // Loops until at least one byte is produced or the stream has ended, so 0 is returned only
        // at the end of the data.
        stream_.next_out = buffer;
        stream_.avail_out = size;
        while (stream_.avail_out == size && !streamEnded_) {
            if (stream_.avail_in == 0) {
                const int count = unzReadCurrentFile(file_, input_, sizeof input_);
                if (count <= 0) {
                    // The compressed data ended before the deflate stream did.
                    return count < 0 ? count : Z_DATA_ERROR;
                }
                cipher_->decrypt(input_, static_cast<size_t>(count));
                stream_.next_in = input_;
                stream_.avail_in = static_cast<uInt>(count);
            }
            const int result = inflate(&stream_, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                streamEnded_ = true;
            } else if (result != Z_OK) {
                return Z_DATA_ERROR;
            }
        }
        return static_cast<int>(size - stream_.avail_out);
    }

private:
    unzFile file_;
    bool opened_ = false;
    std::optional<TraditionalCipher> cipher_;
    bool inflating_ = false;
    bool streamEnded_ = false;
    z_stream stream_{};
    // Deciphered compressed input kept between calls; stream_.next_in points into it until inflate
    // has used it up.
    unsigned char input_[kChunkSize];
};

struct TemporaryFile {
    QString path;
    int fd = -1;
};

// A new empty file with a unique hidden name in `folder`, created with the usual permissions of
// new files.
std::optional<TemporaryFile> createTemporaryFile(const QString& folder) {
    // Up to 100 random names. Only a clash (EEXIST) leads to another try; any other error gives up
    // at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path =
            folder + QStringLiteral("/.zip-%1.tmp")
                         .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        // O_EXCL with O_NOFOLLOW makes the call fail instead of opening a file or link already at
        // that name.
        const int fd = ::open(encodePath(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            return TemporaryFile{path, fd};
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Repeats after EINTR and after short writes until all `size` bytes are written; any other error
// gives false.
bool writeAll(int fd, const unsigned char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Reopens by path to fsync a file whose writer has already closed it; the close must succeed as
// well as the sync.
bool syncFile(const QString& path) {
    const int fd = ::open(encodePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

enum class Node { Missing, Folder, Link, Other };

// What is at `path` itself, without following a link.
Node nodeAt(const QString& path) {
    // lstat, so a link is reported as Link and never as what it points to. Errors other than a
    // missing path give Other.
    struct stat status {};
    if (::lstat(encodePath(path).constData(), &status) != 0) {
        return errno == ENOENT ? Node::Missing : Node::Other;
    }
    if (S_ISLNK(status.st_mode)) {
        return Node::Link;
    }
    return S_ISDIR(status.st_mode) ? Node::Folder : Node::Other;
}

// The prefix carries a trailing slash, so "/a/bc" is not taken to be inside "/a/b". An empty path
// is never inside.
bool isInside(const QString& root, const QString& canonicalPath) {
    if (canonicalPath.isEmpty()) {
        return false;
    }
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return canonicalPath == root || canonicalPath.startsWith(prefix);
}

std::optional<QString> decodeName(const QByteArray& bytes) {
    // Names with a NUL byte or bytes that are not valid UTF-8 are refused; names are decoded as
    // UTF-8 whether or not bit 11 is set.
    if (bytes.contains('\0')) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString name = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return name;
}

// The components of a slash-separated entry name below the destination; nothing when the name is
// absolute, starts with a drive letter or climbs out with "..".
std::optional<QStringList> relativeComponents(const QString& name) {
    // The caller has already turned backslashes into slashes, so a name starting with "\" is
    // refused here too.
    if (name.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    // "C:x" and "c:/x" are refused; only ASCII letters count as drive letters.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter() &&
        name.at(0).unicode() < 0x80) {
        return std::nullopt;
    }
    QStringList components;
    // Empty parts and "." are dropped, so "a//./b/" gives [a, b]; any ".." refuses the whole name.
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            return std::nullopt;
        }
        if (part != QLatin1String(".")) {
            components.append(part);
        }
    }
    return components;
}

bool isSymbolicLink(const unz_file_info64& info) {
    // The Unix file type sits in the upper 16 bits of the external attributes; only a link type
    // there makes the entry count as a link.
    return ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
}

// tm_unz months start at 0 and years are full years, while QDate wants months from 1. Out-of-range
// values give an invalid date, which setModificationDate refuses.
QDateTime entryDate(const tm_unz& date) {
    return QDateTime(QDate(static_cast<int>(date.tm_year), static_cast<int>(date.tm_mon) + 1,
                           static_cast<int>(date.tm_mday)),
                     QTime(static_cast<int>(date.tm_hour), static_cast<int>(date.tm_min),
                           static_cast<int>(date.tm_sec)));
}

bool setModificationDate(int fd, const QDateTime& date) {
    if (!date.isValid()) {
        return false;
    }
    // The access time is left alone (UTIME_OMIT); the modification time is set in whole seconds.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {date.toSecsSinceEpoch(), 0}};
    return ::futimens(fd, times) == 0;
}

bool writeChunks(zipFile file, const QByteArray& data) {
    for (qsizetype offset = 0; offset < data.size(); offset += kDeflateInputChunk) {
        // Example: 2.5 MiB of data is written as 1 MiB, 1 MiB and 0.5 MiB.
        const auto size = static_cast<unsigned>(std::min(kDeflateInputChunk, data.size() - offset));
        if (zipWriteInFileInZip(file, data.constData() + offset, size) != ZIP_OK) {
            return false;
        }
    }
    return true;
}

// Writes the encryption header, then the deflated and enciphered data, into an entry opened raw.
bool writeEncrypted(zipFile file, const QByteArray& data, const QByteArray& password, uLong crc) {
    TraditionalCipher cipher(password);
    unsigned char header[kEncryptionHeaderSize];
    // Ten random bytes, then the CRC's two high bytes. The last byte is the check the reader
    // compares, as no data descriptor flag is set on these entries.
    for (int i = 0; i < kEncryptionHeaderSize - 2; ++i) {
        header[i] = static_cast<unsigned char>(QRandomGenerator::system()->generate());
    }
    header[kEncryptionHeaderSize - 2] = static_cast<unsigned char>(crc >> 16);
    header[kEncryptionHeaderSize - 1] = static_cast<unsigned char>(crc >> 24);
    cipher.encrypt(header, kEncryptionHeaderSize);
    if (zipWriteInFileInZip(file, header, kEncryptionHeaderSize) != ZIP_OK) {
        return false;
    }

    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        return false;
    }
    unsigned char output[kChunkSize * 4];
    bool ok = true;
    qsizetype offset = 0;
    // Empty data still runs once with size 0 and Z_FINISH, which produces a valid empty deflate
    // stream.
    int flush = Z_NO_FLUSH;
    while (ok && flush != Z_FINISH) {
        const qsizetype size = std::min(kDeflateInputChunk, data.size() - offset);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData())) + offset;
        stream.avail_in = static_cast<uInt>(size);
        offset += size;
        flush = offset == data.size() ? Z_FINISH : Z_NO_FLUSH;
        // Drains deflate until it leaves output space unused; each chunk is enciphered in order
        // before it is written, so the cipher state follows the stream.
        do {
            stream.next_out = output;
            stream.avail_out = sizeof output;
            if (deflate(&stream, flush) == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            const unsigned produced = sizeof output - stream.avail_out;
            cipher.encrypt(output, produced);
            ok = zipWriteInFileInZip(file, output, produced) == ZIP_OK;
        } while (ok && stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return ok;
}

} // namespace

// One run of UnzipFileTo(): the destination and what the entries so far have used up.
struct ZipArchive::Extraction {
    // The archive being read, giving access to its handle, password, delegate and report().
    const ZipArchive& archive;
    QString destination; // absolute, the base of every path written
    QString root;        // the destination with every link resolved
    bool overwrite = false;
    // Sum of the declared uncompressed sizes of files written so far; kept at or below
    // kMaxTotalBytes.
    quint64 totalBytes = 0;

    // False when the extraction must stop.
    bool extractCurrentEntry();
    // An empty string when every folder exists below the destination, else the report's text.
    QString makeFolders(const QStringList& components) const;
    bool writeFile(EntryReader& reader, const unz_file_info64& info, const QString& path,
                   const QString& name) const;
};

bool ZipArchive::Extraction::extractCurrentEntry() {
    const auto file = static_cast<unzFile>(archive.unzFile_);
    unz_file_info64 info{};
    const bool described =
        unzGetCurrentFileInfo64(file, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
    EntryReader reader(file);
    // Encrypted entries need the password; without one, or with a wrong one, openEncrypted fails
    // and the whole extraction stops. When the info could not be read the plain open is tried and
    // the failure is reported below.
    const bool opened = described && (info.flag & kEncryptedFlag)
                            ? reader.openEncrypted(info, archive.password_.toUtf8())
                            : reader.openPlain();
    if (!opened) {
        archive.report(kErrorOccurs);
        return false;
    }
    // One extra byte for the terminator minizip writes, chopped off once the name is read.
    QByteArray rawName(static_cast<qsizetype>(info.size_filename) + 1, '\0');
    if (!described ||
        unzGetCurrentFileInfo64(file, nullptr, rawName.data(), static_cast<uLong>(rawName.size()),
                                nullptr, 0, nullptr, 0) != UNZ_OK) {
        archive.report(kErrorGettingFileInfo);
        return false;
    }
    rawName.chop(1);

    // Whether the entry is a folder comes from the raw trailing slash or backslash, before
    // decoding.
    const bool isFolder = rawName.endsWith('/') || rawName.endsWith('\\');
    const std::optional<QString> decoded = decodeName(rawName);
    if (!decoded) {
        archive.report(kInvalidName);
        // Name problems skip just this entry: returning true lets the loop go on to the next one.
        return true;
    }
    QString name = *decoded;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const std::optional<QStringList> components = relativeComponents(name);
    // A file must leave at least one component, so a file named "./" is refused; a folder entry
    // "./" just stands for the destination.
    if (!components || (!isFolder && components->isEmpty())) {
        archive.report(kUnsafeName.arg(name));
        return true;
    }
    if (isSymbolicLink(info)) {
        archive.report(kSymbolicLink.arg(name));
        return true;
    }

    // For a file only its parent folders are made: for "a/b/c.txt" that is a, then a/b.
    const QString folderProblem =
        makeFolders(isFolder ? *components : components->mid(0, components->size() - 1));
    if (!folderProblem.isEmpty()) {
        // kCannotCreateFolder and kOutsideDestination carry a %1, filled here with the entry name.
        archive.report(folderProblem.arg(name));
        return true;
    }
    if (isFolder) {
        return true;
    }

    const QString path = destination + QLatin1Char('/') + components->join(QLatin1Char('/'));
    const Node existing = nodeAt(path);
    // A folder in the way of a file is reported and skipped, never replaced.
    if (existing == Node::Folder) {
        archive.report(kCannotWriteFile.arg(name));
        return true;
    }
    // An existing file is skipped only when overwrite is off and a delegate declines; with
    // overwrite off and no delegate it is replaced.
    if (existing != Node::Missing && !overwrite && archive.delegate_ &&
        !archive.delegate_->OverWriteOperation(path)) {
        return true;
    }
    // Written as a subtraction so the sum cannot overflow; crossing the limit stops the whole
    // extraction.
    if (info.uncompressed_size > kMaxTotalBytes - totalBytes) {
        archive.report(kTooLarge.arg(kMaxTotalBytes));
        return false;
    }
    // Counted from the declared size before writing; writeFile then requires the actual data to
    // match that size.
    totalBytes += info.uncompressed_size;
    return writeFile(reader, info, path, name);
}

QString ZipArchive::Extraction::makeFolders(const QStringList& components) const {
    // Walks from the destination one component at a time, so each level is created and checked
    // before anything is made below it.
    QString current = destination;
    for (const QString& component : components) {
        current += QLatin1Char('/') + component;
        if (nodeAt(current) == Node::Missing &&
            ::mkdir(encodePath(current).constData(), 0777) != 0 && errno != EEXIST) {
            return kCannotCreateFolder;
        }
        const QFileInfo folder(current);
        // canonicalFilePath resolves links, so a component that is a link to a folder elsewhere
        // fails the isInside test; an empty result means the path did not resolve.
        const QString resolved = folder.canonicalFilePath();
        if (resolved.isEmpty() || !folder.isDir()) {
            return kCannotCreateFolder;
        }
        if (!isInside(root, resolved)) {
            return kOutsideDestination;
        }
    }
    return {};
}

bool ZipArchive::Extraction::writeFile(EntryReader& reader, const unz_file_info64& info,
                                       const QString& path, const QString& name) const {
    // The temporary sits in the target's own folder so the final rename stays within one file
    // system.
    const std::optional<TemporaryFile> temporary =
        createTemporaryFile(path.left(path.lastIndexOf(QLatin1Char('/'))));
    if (!temporary) {
        archive.report(kCannotWriteFile.arg(name));
        // A file that cannot be created skips only this entry.
        return true;
    }
    const QByteArray temporaryPath = encodePath(temporary->path);
    const auto discard = [&](const QString& message) {
        ::close(temporary->fd);
        ::unlink(temporaryPath.constData());
        archive.report(message);
    };

    unsigned char buffer[kChunkSize];
    quint64 written = 0;
    // The CRC-32 is accumulated over exactly the bytes written to the temporary.
    uLong crc = crc32(0, nullptr, 0);
    for (;;) {
        const int count = reader.read(buffer, kChunkSize);
        if (count < 0) {
            discard(kFailedToReadZipFile);
            return true;
        }
        if (count == 0) {
            break;
        }
        written += static_cast<quint64>(count);
        // More data than declared stops reading; `written` then exceeds the declared size and the
        // check below fails.
        if (written > info.uncompressed_size) {
            break;
        }
        crc = crc32(crc, buffer, static_cast<uInt>(count));
        if (!writeAll(temporary->fd, buffer, static_cast<size_t>(count))) {
            discard(kCannotWriteFile.arg(name));
            return true;
        }
    }
    // A size or CRC mismatch discards the temporary and, unlike most entry problems, stops the
    // whole extraction.
    if (written != info.uncompressed_size || crc != info.crc) {
        discard(kDataMismatch.arg(name));
        return false;
    }
    // A date that cannot be set is only logged; the file is still kept.
    if (!setModificationDate(temporary->fd, entryDate(info.tmu_date))) {
        Log::error(kFailedToSetAttributes);
    }
    // Synced before the rename so the data is on disk when the name appears; the rename replaces
    // any file already at `path`. Any failure removes the temporary and skips only this entry.
    const bool synced = ::fsync(temporary->fd) == 0;
    if (::close(temporary->fd) != 0 || !synced ||
        ::rename(temporaryPath.constData(), encodePath(path).constData()) != 0) {
        ::unlink(temporaryPath.constData());
        archive.report(kCannotWriteFile.arg(name));
    }
    return true;
}

ZipArchive::ZipArchive() = default;

// An archive still open for writing is finished and moved to its target on destruction.
ZipArchive::~ZipArchive() {
    if (zipFile_) {
        CloseZipFile2();
    }
    if (unzFile_) {
        unzClose(static_cast<unzFile>(unzFile_));
    }
}

bool ZipArchive::CreateZipFile2(const QString& path) {
    if (zipFile_) {
        // An archive still being written is closed first and moved to its own target; the password
        // set for it stays.
        closeWriting();
    }
    const QFileInfo target(path);
    // Only the temporary's unique name is needed: its descriptor is closed and minizip reopens the
    // empty file by path.
    const std::optional<TemporaryFile> temporary = createTemporaryFile(target.absolutePath());
    if (!temporary) {
        Log::error(kCannotCreateArchive.arg(path));
        return false;
    }
    ::close(temporary->fd);
    zipFile_ = zipOpen64(encodePath(temporary->path).constData(), APPEND_STATUS_CREATE);
    if (!zipFile_) {
        ::unlink(encodePath(temporary->path).constData());
        Log::error(kCannotCreateArchive.arg(path));
        return false;
    }
    archivePath_ = target.absoluteFilePath();
    temporaryPath_ = temporary->path;
    return true;
}

// The password stays in use for every addFileToZip until CloseZipFile2 clears it.
bool ZipArchive::CreateZipFile2(const QString& path, const QString& password) {
    password_ = password;
    return CreateZipFile2(path);
}

bool ZipArchive::addFileToZip(const QString& file, const QString& newname) {
    if (!zipFile_) {
        return false;
    }
    const QFileInfo attributes(file);
    zip_fileinfo entry{};
    const QDateTime modified = attributes.lastModified();
    // An invalid modification time leaves the zeroed date from entry{}.
    if (modified.isValid()) {
        entry.tmz_date.tm_sec = static_cast<uInt>(modified.time().second());
        entry.tmz_date.tm_min = static_cast<uInt>(modified.time().minute());
        entry.tmz_date.tm_hour = static_cast<uInt>(modified.time().hour());
        entry.tmz_date.tm_mday = static_cast<uInt>(modified.date().day());
        // minizip months start at 0; the year is written as the full year.
        entry.tmz_date.tm_mon = static_cast<uInt>(modified.date().month() - 1);
        entry.tmz_date.tm_year = static_cast<uInt>(modified.date().year());
    }

    QFile source(file);
    if (!attributes.isFile() || !source.open(QIODevice::ReadOnly)) {
        Log::error(kCannotAddFile.arg(file, newname));
        return false;
    }
    // The whole file is read into memory before the entry is opened.
    const QByteArray data = source.readAll();
    if (source.error() != QFileDevice::NoError) {
        Log::error(kCannotAddFile.arg(file, newname));
        return false;
    }

    const auto zip = static_cast<zipFile>(zipFile_);
    const QByteArray name = newname.toUtf8();
    const bool asciiName = std::all_of(name.cbegin(), name.cend(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Bit 11 marks the name as UTF-8 only when it holds a byte of 0x80 or more; pure ASCII names
    // carry no flag.
    const uLong flags = asciiName ? 0 : kUtf8NameFlag;
    const int zip64 = data.size() >= 0xffffffffLL ? 1 : 0;
    const QByteArray password = password_.toUtf8();
    const bool encrypted = !password.isEmpty();

    bool ok = false;
    if (encrypted) {
        // The CRC of the plain data is computed before the entry is opened, because its high bytes
        // go into the encryption header.
        const uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(data.constData()),
                                  static_cast<z_size_t>(data.size()));
        // raw=1 with method deflate: minizip writes the bytes as given, and writeEncrypted
        // supplies the header and the deflated, enciphered stream.
        ok = zipOpenNewFileInZip4_64(zip, name.constData(), &entry, nullptr, 0, nullptr, 0, nullptr,
                                     Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS,
                                     DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                     flags | kEncryptedFlag, zip64) == ZIP_OK;
        if (ok) {
            const bool written = writeEncrypted(zip, data, password, crc);
            // A raw entry must be closed with its uncompressed size and CRC, which minizip could
            // not compute from the bytes it was given.
            const bool closed =
                zipCloseFileInZipRaw64(zip, static_cast<ZPOS64_T>(data.size()), crc) == ZIP_OK;
            ok = written && closed;
        }
    } else {
        ok =
            zipOpenNewFileInZip4_64(zip, name.constData(), &entry, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                    Z_DEFAULT_STRATEGY, nullptr, 0, 0, flags, zip64) == ZIP_OK;
        if (ok) {
            const bool written = writeChunks(zip, data);
            const bool closed = zipCloseFileInZip(zip) == ZIP_OK;
            ok = written && closed;
        }
    }
    if (!ok) {
        Log::error(kCannotAddFile.arg(file, newname));
    }
    return ok;
}

bool ZipArchive::CloseZipFile2() {
    // Clears the password so that the next CreateZipFile2 without one writes plain entries.
    password_.clear();
    return closeWriting();
}

bool ZipArchive::closeWriting() {
    if (!zipFile_) {
        return false;
    }
    // zipFile_ is cleared even when zipClose fails, so a second close returns false at once.
    const bool closed = zipClose(static_cast<zipFile>(zipFile_), nullptr) == ZIP_OK;
    zipFile_ = nullptr;
    const QByteArray temporaryPath = encodePath(temporaryPath_);
    const bool moved =
        closed && syncFile(temporaryPath_) &&
        ::rename(temporaryPath.constData(), encodePath(archivePath_).constData()) == 0;
    // On any failure the temporary is removed and the target is left as it was.
    if (!moved) {
        ::unlink(temporaryPath.constData());
        Log::error(kCannotWriteArchive.arg(archivePath_));
    }
    archivePath_.clear();
    temporaryPath_.clear();
    return moved;
}

bool ZipArchive::UnzipOpenFile(const QString& path) {
    if (unzFile_) {
        unzClose(static_cast<unzFile>(unzFile_));
    }
    unzFile_ = unzOpen64(encodePath(path).constData());
    if (!unzFile_) {
        Log::error(kCannotOpenArchive.arg(path));
        return false;
    }
    unz_global_info64 global{};
    // A count that cannot be read becomes 0 and passes the up-front check; the entry loop still
    // stops after kMaxEntries.
    entryCount_ = unzGetGlobalInfo64(static_cast<unzFile>(unzFile_), &global) == UNZ_OK
                      ? global.number_entry
                      : 0;
    return true;
}

bool ZipArchive::UnzipOpenFile(const QString& path, const QString& password) {
    password_ = password;
    return UnzipOpenFile(path);
}

bool ZipArchive::UnzipFileTo(const QString& path, bool overwrite) {
    // The delegate's unzipDidFinished follows every outcome, including an early stop.
    const bool extracted = extractAll(path, overwrite);
    if (delegate_) {
        delegate_->unzipDidFinished(path);
    }
    return extracted;
}

bool ZipArchive::extractAll(const QString& destination, bool overwrite) {
    // The declared count is checked before anything is written; the loop below counts the entries
    // it actually visits as well.
    if (entryCount_ > kMaxEntries) {
        report(kTooManyEntries.arg(kMaxEntries));
        return false;
    }
    const QString absolute = QDir::cleanPath(QFileInfo(destination).absoluteFilePath());
    // mkpath's result is not used; an empty canonical path below shows the folder is not there.
    QDir().mkpath(absolute);
    // root, with every link resolved, is what isInside compares against; `absolute` stays as given
    // and is the base of every path written.
    const QString root = QFileInfo(absolute).canonicalFilePath();
    if (root.isEmpty()) {
        report(kCannotCreateFolder.arg(destination));
        return false;
    }
    Extraction extraction{*this, absolute, root, overwrite, 0};

    const auto file = static_cast<unzFile>(unzFile_);
    // A failure here is reported and the loop still runs; its first extractCurrentEntry call
    // decides whether to stop.
    if (unzGoToFirstFile(file) != UNZ_OK) {
        report(kFailed);
    }
    // `entries` counts the entry about to be extracted, so the 10001st one stops the run before it
    // is read.
    for (quint64 entries = 1;; ++entries) {
        if (entries > kMaxEntries) {
            report(kTooManyEntries.arg(kMaxEntries));
            return false;
        }
        if (!extraction.extractCurrentEntry()) {
            return false;
        }
        const int next = unzGoToNextFile(file);
        if (next == UNZ_END_OF_LIST_OF_FILE) {
            return true;
        }
        if (next != UNZ_OK) {
            report(kErrorGettingFileInfo);
            return false;
        }
    }
}

bool ZipArchive::UnzipCloseFile() {
    password_.clear();
    // Resets the password and count even when no archive is open, so the next open starts clean.
    entryCount_ = 0;
    if (!unzFile_) {
        return true;
    }
    const bool closed = unzClose(static_cast<unzFile>(unzFile_)) == UNZ_OK;
    unzFile_ = nullptr;
    return closed;
}

// Midnight on 1 January 1980 in local time, the earliest moment a zip DOS date can hold.
QDateTime ZipArchive::Date1980() {
    return QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0));
}

// Every problem goes to the log and, when a delegate is set, to its ErrorMessage.
void ZipArchive::report(const QString& message) const {
    Log::error(message);
    if (delegate_) {
        delegate_->ErrorMessage(message);
    }
}
