/*
 * Answers questions about paths, opens regular files for reading and tells a file's kind from its
 * leading bytes. Paths pass through platform::TextToFileName before stat, open or unlink, while
 * copying uses Qt's own file classes. The content tests take an open TNyFileHandle and share
 * ReadFromStart, which rewinds first, so they can run in any order on one handle but may leave its
 * read position moved.
 */
#include "viewer/engine/NyxFProc.h"

#include "platform/FileNameCodec.h"
#include "viewer/engine/NyxUTF8Detect.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace viewer {

namespace {

bool StatPath(const QString &path, struct stat &info)
{
    // stat follows symbolic links: a link reports its target, and a dangling one counts as
    // missing.
    return !path.isEmpty() && ::stat(platform::TextToFileName(path).constData(), &info) == 0;
}

// Up to count bytes from the start of the file; fewer at its end or on an error.
QByteArray ReadFromStart(const TNyFileHandle &handle, qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (!handle.IsValid() || ::lseek(handle.Descriptor(), 0, SEEK_SET) != 0)
        return {};
    qsizetype done = 0;
    // read may deliver less than asked, so the loop goes on until count is reached, the file ends
    // or an error occurs. Bytes read before an error are still returned.
    while (done < count) {
        const ssize_t n = ::read(handle.Descriptor(), bytes.data() + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

bool StartsWith(const TNyFileHandle &handle, QByteArrayView prefix)
{
    // A file shorter than the prefix yields fewer bytes and so compares unequal.
    return ReadFromStart(handle, prefix.size()) == prefix;
}

// The box-drawing range of the OEM pages and the two bytes next to it.
constexpr bool IsOemMarkerByte(int b)
{
    return b == 169 || (b >= 176 && b <= 223) || b == 255;
}

constexpr bool IsBinaryControl(quint8 b)
{
    // Tab, line feed, form feed and carriage return pass; a zero byte does not, so UTF-16 text
    // with ASCII letters counts as binary.
    return b < 32 && b != 9 && b != 10 && b != 12 && b != 13;
}

} // namespace

TNyFileHandle::~TNyFileHandle()
{
    Close();
}

// The source is left at -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
TNyFileHandle::TNyFileHandle(TNyFileHandle &&other) noexcept
    : FDescriptor(std::exchange(other.FDescriptor, -1))
{
}

TNyFileHandle &TNyFileHandle::operator=(TNyFileHandle &&other) noexcept
{
    // Without this test, moving a handle onto itself would close the descriptor it should keep.
    if (this != &other) {
        Close();
        FDescriptor = std::exchange(other.FDescriptor, -1);
    }
    return *this;
}

void TNyFileHandle::Close()
{
    // The field becomes -1 before the close, which makes a second Close, or the destructor after
    // one, do nothing.
    if (FDescriptor >= 0)
        ::close(std::exchange(FDescriptor, -1));
}

bool PathExists(const QString &path, bool &isFolder)
{
    struct stat info {};
    const bool exists = StatPath(path, info);
    isFolder = exists && S_ISDIR(info.st_mode);
    return exists;
}

bool IsExistingFile(const QString &path)
{
    bool isFolder = false;
    return PathExists(path, isFolder) && !isFolder;
}

QString DropTrailingBackslashW(const QString &path)
{
    return path.endsWith(u'/') && path.size() > 1 ? path.chopped(1) : path;
}

bool IsExistingFolder(const QString &path)
{
    bool isFolder = false;
    return PathExists(DropTrailingBackslashW(path), isFolder) && isFolder;
}

TNyFileHandle OpenFileForRead(const QString &path)
{
    if (path.isEmpty())
        return {};
    // Non-blocking, so that opening a pipe returns at once; cleared below.
    TNyFileHandle handle(
        ::open(platform::TextToFileName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    // The check runs on the opened descriptor, so it judges the very file that will be read, even
    // if the path changes meanwhile. On refusal the handle's destructor closes the descriptor.
    if (!handle.IsValid() || ::fstat(handle.Descriptor(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    ::fcntl(handle.Descriptor(), F_SETFL, ::fcntl(handle.Descriptor(), F_GETFL) & ~O_NONBLOCK);
    return handle;
}

bool CopyFileOverwrite(const QString &source, const QString &destination)
{
    QFile input(source);
    if (!IsExistingFile(source) || !input.open(QIODevice::ReadOnly))
        return false;
    QSaveFile output(destination);
    if (!output.open(QIODevice::WriteOnly))
        return false;
    constexpr qint64 chunkSize = 1 << 20;
    while (!input.atEnd()) {
        // An empty chunk here means a failed read, because atEnd was false just before.
        const QByteArray chunk = input.read(chunkSize);
        // An unfinished copy is dropped with the save file; the destination stays.
        if (chunk.isEmpty() || output.write(chunk) != chunk.size())
            return false;
    }
    if (!output.commit())
        return false;
    // Permissions follow the commit, once the new file is in place; a failure here does not change
    // the result.
    QFile::setPermissions(destination, input.permissions());
    return true;
}

bool IsFileReadable(const QString &path)
{
    return OpenFileForRead(path).IsValid();
}

qint64 GetFileSizeByName(const QString &path)
{
    struct stat info {};
    return StatPath(path, info) ? qint64(info.st_size) : -1;
}

qint64 GetFileSizeByHandle(const TNyFileHandle &handle)
{
    struct stat info {};
    // -1 keeps a failure apart from an empty file, whose size is 0.
    return handle.IsValid() && ::fstat(handle.Descriptor(), &info) == 0 ? qint64(info.st_size) : -1;
}

bool GetFileSizeAndTime(const QString &path, qint64 &size, QDateTime &lastWrite)
{
    struct stat info {};
    if (!StatPath(path, info)) {
        size = 0;
        lastWrite = QDateTime();
        return false;
    }
    size = info.st_size;
    // Nanoseconds are cut, not rounded, to milliseconds: 1999999 ns counts as 1 ms.
    lastWrite = QDateTime::fromMSecsSinceEpoch(
        qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, Qt::UTC);
    return true;
}

QString GetShortPath(const QString &path)
{
    bool isFolder = false;
    return PathExists(path, isFolder) ? path : QString();
}

bool OpenURL(const QString &url, QWidget *owner)
{
    Q_UNUSED(owner)
    const QString text = url.trimmed();
    const QUrl target(text.startsWith(u"www.", Qt::CaseInsensitive) ? u"http://" + text : text,
                      QUrl::StrictMode);
    const QString scheme = target.scheme().toLower();
    const bool web = scheme == u"http" || scheme == u"https" || scheme == u"ftp";
    const bool allowed = (web && !target.host().isEmpty()) || (scheme == u"mailto" && !target.path().isEmpty());
    return target.isValid() && allowed && QDesktopServices::openUrl(target);
}

bool IsUnicodeBOM(const TNyFileHandle &handle)
{
    const QByteArray head = ReadFromStart(handle, 2);
    return head == "\xFF\xFE" || head == "\xFE\xFF";
}

bool IsUtf8BOM(const TNyFileHandle &handle)
{
    return StartsWith(handle, "\xEF\xBB\xBF");
}

bool IsRtfFile(const TNyFileHandle &handle)
{
    return StartsWith(handle, "{\\rtf");
}

bool IsWebText(const TNyFileHandle &handle)
{
    // Ten bytes is the length of the longest mark, "<!doctype " with its space. A shorter file is
    // refused even if it begins with "<html".
    const QByteArray head = ReadFromStart(handle, 10).toLower();
    if (head.size() < 10)
        return false;
    return head.startsWith("<?xml") || head.startsWith("<html") || head.startsWith("<!doctype ");
}

void DetectRtfAndUtf8(const QString &path, bool &isRtf, bool &isUtf8)
{
    const TNyFileHandle handle = OpenFileForRead(path);
    // A file that could not be opened gives an invalid handle, which reads as empty, so both flags
    // become false.
    isRtf = IsRtfFile(handle);
    isUtf8 = IsUtf8BOM(handle);
}

// True when the sample is not empty and holds no binary control byte. The flags are cleared first
// and set only after the whole sample has passed; they are judged independently of each other.
bool IsTextFile(const TNyFileHandle &handle, quint32 bufferSizeKB, bool detectOEM, bool detectUTF8,
                bool &isOEM, bool &isUTF8)
{
    isOEM = false;
    isUTF8 = false;
    if (bufferSizeKB == 0)
        return false;
    const qsizetype wanted = qsizetype(bufferSizeKB) * 1024;
    const QByteArray bytes = ReadFromStart(handle, wanted);
    if (bytes.isEmpty())
        return false;
    std::array<qint64, 256> counts {};
    qint64 highTotal = 0;
    for (const char c : bytes) {
        const auto b = quint8(c);
        if (IsBinaryControl(b))
            return false;
        if (b >= 128) {
            ++counts[b];
            ++highTotal;
        }
    }
    if (detectUTF8) {
        // A sequence cut by the end of the buffer is fine while the file goes on.
        isUTF8 = IsValidUtf8(bytes, bytes.size() == wanted);
    }
    if (detectOEM && highTotal > 0) {
        // One marker byte must make up at least 18 percent of the bytes from 128 up, as the
        // integer division drops the fraction: 179 of 1000 gives 17 and fails, 180 gives 18 and
        // passes. The highTotal test above prevents a division by zero.
        for (int b = 128; b < 256 && !isOEM; ++b)
            isOEM = IsOemMarkerByte(b) && counts[b] * 100 / highTotal > 17;
    }
    return true;
}

void AddTrailingBackslashA(QByteArray &path)
{
    if (!path.isEmpty() && !path.endsWith('/'))
        path.append('/');
}

QByteArray GetAnsiSafeFileName(const QString &path)
{
    QByteArray name = platform::TextToFileName(path);
    // Folders are handled first, because IsFileReadable accepts regular files only.
    if (IsExistingFolder(path)) {
        AddTrailingBackslashA(name);
        return name;
    }
    return IsFileReadable(path) ? name : QByteArray();
}

bool RemoveFile(const QString &path)
{
    // unlink removes a symbolic link itself, not its target, and fails on a folder.
    return !path.isEmpty() && ::unlink(platform::TextToFileName(path).constData()) == 0;
}

QString ExpandToFullPath(const QString &fileName)
{
    // cleanPath works on the text alone: "/a/b/../c" becomes "/a/c" without following links, and
    // the file need not exist.
    return fileName.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

QString GetTempFolder()
{
    return QDir::tempPath() + u'/';
}

} // namespace viewer
