/*
 * Writes a list of file operations to a private file and reads it back in a process that may run
 * with other rights. WriteOperationCmdFile encodes the list and stores it in the folder the
 * installed function names; TakeOperationCmdFile checks the file's name, folder, owner and mode
 * before it reads, deletes and decodes it. Encoder and decoder must change together, since the
 * decoder refuses the whole file over one bad field. The folder function is the only state shared
 * between calls.
 */
#include "fileops/uOperationCmdFile.h"

#include "fileops/uFileOpsTexts.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileops {

namespace {

// Larger than any real work list; keeps a hostile file from filling memory.
constexpr qint64 MaxCmdFileSize = 256 * 1024 * 1024;

// The percent sign is escaped as well, or a name that really contains "%7C" would come back with a
// bar in it. "a|50%" becomes "a%7C50%25".
QString Escaped(const QString &Name)
{
    QString text;
    text.reserve(Name.size());
    for (const QChar c : Name) {
        switch (c.unicode()) {
        case u'%':
            text += QLatin1String("%25");
            break;
        case u'|':
            text += QLatin1String("%7C");
            break;
        case u'\r':
            text += QLatin1String("%0D");
            break;
        case u'\n':
            text += QLatin1String("%0A");
            break;
        default:
            text += c;
        }
    }
    return text;
}

std::optional<QString> Unescaped(const QString &Text)
{
    QString name;
    name.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text.at(i) != u'%') {
            name += Text.at(i);
            continue;
        }
        const QString hex = Text.mid(i + 1, 2);
        const bool isHex = hex.size() == 2 && std::all_of(hex.begin(), hex.end(), [](QChar c) {
            // isDigit also accepts digits of other scripts; toUInt fails on those and gives 0,
            // which the next test refuses.
            return c.isDigit() || (c.toUpper() >= u'A' && c.toUpper() <= u'F');
        });
        const uint code = isHex ? hex.toUInt(nullptr, 16) : 0;
        // Only the four codes Escaped writes are accepted, so "%41" is refused though it is valid
        // hex. A cut-off escape such as "%7" at the end has code 0 and is refused too.
        if (code != '%' && code != '|' && code != '\r' && code != '\n')
            return std::nullopt;
        name += QChar(code);
        i += 2;
    }
    return name;
}

// A whole decimal number from Low to High, nothing else.
std::optional<qint64> NumberIn(const QString &Text, qint64 Low, qint64 High)
{
    // Checking for plain digits first keeps out signs and blanks, which toLongLong would accept.
    if (Text.isEmpty() || Text.size() > 19 ||
        !std::all_of(Text.begin(), Text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const qint64 value = Text.toLongLong();
    if (value < Low || value > High)
        return std::nullopt;
    return value;
}

QString CmdFileError(const QString &Path, const QString &Reason)
{
    return FileOpsText("QMErrCmdFileRefused", "The command file %1 was refused: %2").arg(Path, Reason);
}

bool IsPrivateTo(const struct stat &St, uid_t Owner)
{
    // The mask covers all group and other bits: 0600 and 0700 pass, while 0640 leaves 040 and
    // fails.
    return St.st_uid == Owner && (St.st_mode & 077) == 0;
}

QString PrivateRuntimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st;
    // The effective user is compared because files created later belong to that user. A variable
    // that is unset, or a folder that fails a check, gives an empty answer, which the writer
    // reports as having no folder.
    if (runtime.isEmpty() || ::lstat(runtime.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        !IsPrivateTo(st, ::geteuid()))
        return QString();
    return QDir::cleanPath(QFile::decodeName(runtime)) + u'/';
}

// Holds the function, not its answer, so the folder is looked up again at each write.
std::atomic<TOperationCmdFileFolder> CmdFileFolder{PrivateRuntimeFolder};

} // namespace

void SetOperationCmdFileFolder(TOperationCmdFileFolder Folder)
{
    // Null brings back the default, so the pointer called in WriteOperationCmdFile is never null.
    CmdFileFolder = Folder ? Folder : PrivateRuntimeFolder;
}

QByteArray EncodeOperationCmdFile(const TOperationCmdFile &CmdFile)
{
    // One item of kind 0 from "/a|b" to "/c", size 5 and status 0, gives the lines "0",
    // "/a%7Cb|/c|5|0" and "1".
    QString text = QString::number(int(CmdFile.Kind)) + QLatin1String("\r\n");
    for (const TOperationItem &item : CmdFile.Items)
        text += Escaped(item.SrcItem) + u'|' + Escaped(item.DstItem) + u'|' + QString::number(item.Size) + u'|' +
                QString::number(int(item.OperationStatus)) + QLatin1String("\r\n");
    text += QString::number(CmdFile.Items.size()) + QLatin1String("\r\n");
    // Code units as they are: a lone surrogate stands for a name's byte.
    QByteArray data("\xFF\xFE", 2);
    data.reserve(2 + text.size() * 2);
    for (const QChar c : std::as_const(text)) {
        // The low byte goes first, as the mark FF FE announces: a bar is written as 7C 00.
        data.append(char(c.unicode() & 0xff));
        data.append(char(c.unicode() >> 8));
    }
    return data;
}

std::optional<TOperationCmdFile> DecodeOperationCmdFile(const QByteArray &Data)
{
    if (Data.size() < 2 || Data.size() % 2 != 0 || !Data.startsWith("\xFF\xFE"))
        return std::nullopt;
    // Half the bytes, less one unit for the mark: 10 bytes hold 4 units, and the byte pair at 2
    // becomes unit 0. The uchar casts keep bytes above 7F from turning negative.
    QString text(Data.size() / 2 - 1, Qt::Uninitialized);
    for (qsizetype i = 2; i < Data.size(); i += 2)
        text[i / 2 - 1] = QChar(char16_t(uchar(Data[i]) | (uchar(Data[i + 1]) << 8)));
    QStringList lines = text.split(QLatin1String("\r\n"));
    // The encoder ends every line with CR LF, so split leaves an empty last entry. A file without
    // that final line end is accepted as well.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Kind, count and at least one item are needed, so the encoding of an empty list is not
    // accepted back.
    if (lines.size() < 3)
        return std::nullopt;
    const std::optional<qint64> kind = NumberIn(lines.first(), okCopy, okCreateShortcut);
    const std::optional<qint64> count = NumberIn(lines.last(), 0, lines.size());
    // The count at the end exposes lost or added lines: 4 lines must carry the count 2.
    if (!kind || !count || lines.size() != *count + 2)
        return std::nullopt;
    TOperationCmdFile cmdFile;
    cmdFile.Kind = TOperationKind(*kind);
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        // A bar inside a name was escaped, so each bar here separates fields and exactly four must
        // result.
        const QStringList fields = lines.at(i).split(u'|');
        if (fields.size() != 4)
            return std::nullopt;
        const std::optional<QString> source = Unescaped(fields.at(0));
        const std::optional<QString> destination = Unescaped(fields.at(1));
        const std::optional<qint64> size = NumberIn(fields.at(2), 0, std::numeric_limits<qint64>::max());
        const std::optional<qint64> status = NumberIn(fields.at(3), osPending, osSkipped);
        if (!source || !destination || source->isEmpty() || destination->isEmpty() || !size || !status)
            return std::nullopt;
        cmdFile.Items.append({*source, *destination, *size, TOperationStatus(*status)});
    }
    return cmdFile;
}

QString WriteOperationCmdFile(const TOperationCmdFile &CmdFile, QString &Error)
{
    const QString folder = CmdFileFolder.load()();
    if (folder.isEmpty()) {
        Error = FileOpsText("QMErrCmdFileNoFolder", "No private folder is available for the command file.");
        return QString();
    }
    QByteArray path = QFile::encodeName(folder) + "QMOXXXXXX.tmp";
    // The 4 is the length of ".tmp" after the X's. The call replaces the X's within path, so path
    // afterwards names the real file, and it creates that file anew with mode 0600.
    const int fd = ::mkostemps(path.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        Error = CmdFileError(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    const QByteArray data = EncodeOperationCmdFile(CmdFile);
    qint64 written = 0;
    // write may take only part of the data, so the loop goes on from where it stopped; an error
    // ends it with written too small.
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    // fsync runs only after a full write, so errno still belongs to the call that failed. It is
    // saved at once because close and unlink may change it.
    const bool complete = written == data.size() && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!complete) {
        ::unlink(path.constData());
        Error = CmdFileError(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(error)));
        return QString();
    }
    return QFile::decodeName(path);
}

uid_t OperationCmdFileOwner()
{
    const QByteArray given = qgetenv("PKEXEC_UID");
    bool ok = false;
    const uint uid = given.toUInt(&ok);
    // A value that is empty or not a number counts as unset.
    return ok ? uid_t(uid) : ::getuid();
}

std::optional<TOperationCmdFile> TakeOperationCmdFile(const QString &Path, uid_t Owner, QString &Error)
{
    const QByteArray raw = QFile::encodeName(Path);
    const qsizetype slash = raw.lastIndexOf('/');
    if (slash < 0 || !raw.mid(slash + 1).startsWith("QMO")) {
        Error = CmdFileError(Path, FileOpsText("QMErrCmdFileName", "it is not one of ours."));
        return std::nullopt;
    }
    struct stat folder;
    // For "/run/user/1000/QMOab.tmp" this examines "/run/user/1000". The minimum of 1 keeps "/"
    // for a file directly in the root folder, where the part before the slash would be empty.
    if (::lstat(raw.left(std::max<qsizetype>(slash, 1)).constData(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        !IsPrivateTo(folder, Owner)) {
        Error = CmdFileError(Path, FileOpsText("QMErrCmdFileFolder", "its folder is not the user's private folder."));
        return std::nullopt;
    }
    // O_NOFOLLOW refuses a link in the file's place, and O_NONBLOCK keeps the open from waiting
    // for a writer if the name is a pipe.
    const int fd = ::open(raw.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    // fstat looks at the file actually opened, so changing the name afterwards cannot alter what
    // was checked. A link count other than 1 means the file also has another name, and it is
    // refused. The size limit is tested before the buffer is allocated.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !IsPrivateTo(st, Owner) || st.st_nlink != 1 ||
        st.st_size > MaxCmdFileSize) {
        if (fd >= 0)
            ::close(fd);
        Error = CmdFileError(Path, FileOpsText("QMErrCmdFileOwner",
                                               "it is not a private file of the user who asked for the operation."));
        return std::nullopt;
    }
    QByteArray data(st.st_size, '\0');
    qint64 got = 0;
    // Reads no more than the size found by fstat; if the file has shrunk since, read returns 0 and
    // got stays short.
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    // It is read once: a failed or refused file is never performed later.
    ::unlink(raw.constData());
    // A short read is treated like invalid content: nothing is decoded and the caller gets none,
    // with the file already deleted.
    std::optional<TOperationCmdFile> cmdFile =
        got == data.size() ? DecodeOperationCmdFile(data) : std::optional<TOperationCmdFile>();
    if (!cmdFile)
        Error = FileOpsText("QMErrOperFailedRetry",
                            "Quillenmark encountered a problem and cannot continue the operation.\r\nPlease try again.");
    return cmdFile;
}

} // namespace fileops
