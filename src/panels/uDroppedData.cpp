#include "panels/uDroppedData.h"

#include "foundation/libFileFolderFcts.h"
#include "platform/FileNameCodec.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace panels {

const QString FileStreamsMimeType = QStringLiteral("application/x-quillenmark-file-streams");
QString QMDropLinkInvalid = QStringLiteral("The link cannot be saved: its address holds control characters.");
QString QMDropNameInvalid = QStringLiteral("The dropped file has no usable name.");
QString QMDropNotWritten = QStringLiteral("The dropped data cannot be written to \"%1\": %2");

namespace {

constexpr int DropCopyBlockSize = 1024 * 1024;
constexpr int UrlFileNameLength = 128;
// The hidden file the contents go to until complete.
const QString PartialDropPrefix = QStringLiteral(".QM_drop");
// The start of a made-up name.
const QString UnnamedDropPrefix = QStringLiteral("QM_");

// Link files are single-byte text: control characters would add lines (and
// keys) to the file, so they are refused; other characters outside ASCII
// are written percent-encoded.
std::optional<QByteArray> UrlFileContents(const QString &Url)
{
    QByteArray encoded;
    for (QChar c : Url) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return std::nullopt;
        if (c.unicode() < 0x80)
            encoded += char(c.unicode());
        else
            encoded += QString(c).toUtf8().toPercentEncoding();
    }
    return QByteArray("[InternetShortcut]\r\nURL=") + encoded + "\r\n";
}

// The web link of a drop and its title: Mozilla's UTF-16 "url\ntitle", the
// older Netscape form, or the first address of a URI list that is not a
// local file.
std::pair<QString, QString> DroppedUrl(const QMimeData *Data)
{
    const auto split = [](const QString &Text) {
        const QStringList lines = Text.split(QLatin1Char('\n'));
        return std::pair<QString, QString>(lines.value(0).trimmed(), lines.value(1).trimmed());
    };
    const QString mozUrl = QStringLiteral("text/x-moz-url");
    if (Data->hasFormat(mozUrl)) {
        const QByteArray bytes = Data->data(mozUrl);
        return split(QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2));
    }
    const QString netscapeUrl = QStringLiteral("_NETSCAPE_URL");
    if (Data->hasFormat(netscapeUrl))
        return split(QString::fromUtf8(Data->data(netscapeUrl)));
    for (const QUrl &url : Data->urls())
        if (!url.isLocalFile())
            return {url.toString(), QString()};
    return {};
}

// A name from outside, made valid (separators become "_"); empty when it
// would not name a file of its own.
QString ValidDroppedName(const QString &Name)
{
    const QString valid = foundation::MakeValidFileName(Name).trimmed();
    if (valid.isEmpty() || valid == QLatin1String(".") || valid == QLatin1String(".."))
        return {};
    return valid;
}

// A file name a source program gives names a file inside the target folder:
// only its last path segment counts.
QString SafeStreamFileName(const QString &Name)
{
    return ValidDroppedName(Name.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1));
}

// "name.ext", else "name (2).ext", "name (3).ext" ...
QString CandidateName(const QString &FileName, int Attempt)
{
    if (Attempt == 1)
        return FileName;
    const int dot = FileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? FileName.left(dot) : FileName;
    const QString extension = dot > 0 ? FileName.mid(dot) : QString();
    return base + QStringLiteral(" (%1)").arg(Attempt) + extension;
}

std::optional<TDroppedFile> DroppedLinkFile(const QMimeData *Data, QString &Error)
{
    const auto [url, title] = DroppedUrl(Data);
    if (url.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> linkFile = UrlFileContents(url);
    if (!linkFile) {
        Error = QMDropLinkInvalid;
        return std::nullopt;
    }
    QString name = ValidDroppedName(title);
    if (name.isEmpty())
        name = ValidDroppedName(url.left(UrlFileNameLength));
    if (name.isEmpty()) {
        Error = QMDropNameInvalid;
        return std::nullopt;
    }
    return TDroppedFile{name + QStringLiteral(".url"), *linkFile};
}

bool WriteWhole(QFile &File, const QByteArray &Contents)
{
    for (qsizetype written = 0; written < Contents.size(); written += DropCopyBlockSize) {
        const qsizetype block = qMin<qsizetype>(DropCopyBlockSize, Contents.size() - written);
        if (File.write(Contents.constData() + written, block) != block)
            return false;
    }
    return File.flush();
}

// Gives the complete file at Partial the name Final unless a file has it:
// 0, or the errno of the failure (EEXIST when the name is taken).
int TakeName(const QByteArray &Partial, const QByteArray &Final)
{
    if (::renameat2(AT_FDCWD, Partial.constData(), AT_FDCWD, Final.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot rename without replacing: a hard link
    // never replaces either.
    if (::link(Partial.constData(), Final.constData()) != 0)
        return errno;
    ::unlink(Partial.constData());
    return 0;
}

// The name a drop without one gets: the random part of its hidden file's.
QString MadeUpName(const QString &Partial)
{
    return UnnamedDropPrefix + QFileInfo(Partial).fileName().mid(PartialDropPrefix.size());
}

} // namespace

void SetFileStreams(QMimeData &Data, const QList<TDroppedStream> &Streams)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_4);
    stream << quint32(Streams.size());
    for (const TDroppedStream &dropped : Streams)
        stream << dropped.FileName << dropped.Contents;
    Data.setData(FileStreamsMimeType, bytes);
}

QList<TDroppedStream> FileStreamsOf(const QMimeData *Data)
{
    if (!Data || !Data->hasFormat(FileStreamsMimeType))
        return {};
    QDataStream stream(Data->data(FileStreamsMimeType));
    stream.setVersion(QDataStream::Qt_6_4);
    quint32 count = 0;
    stream >> count;
    QList<TDroppedStream> streams;
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        TDroppedStream dropped;
        stream >> dropped.FileName >> dropped.Contents;
        if (stream.status() == QDataStream::Ok)
            streams.append(dropped);
    }
    return stream.status() == QDataStream::Ok ? streams : QList<TDroppedStream>();
}

std::optional<TDroppedFile> DroppedFileOf(const QMimeData *Data, QString &Error)
{
    if (!Data)
        return std::nullopt;
    const QList<TDroppedStream> streams = FileStreamsOf(Data);
    if (streams.isEmpty())
        return DroppedLinkFile(Data, Error);
    const TDroppedStream &first = streams.first();
    TDroppedFile file{QString(), first.Contents};
    if (!first.FileName.isEmpty()) {
        file.FileName = SafeStreamFileName(first.FileName);
        if (file.FileName.isEmpty()) {
            Error = QMDropNameInvalid;
            return std::nullopt;
        }
    }
    return file;
}

QString WriteDroppedFile(const QString &Folder, const TDroppedFile &File, QString &Error)
{
    const QDir folder(Folder);
    const QString wanted = folder.filePath(File.FileName.isEmpty() ? UnnamedDropPrefix : File.FileName);
    QFile partial;
    QString partialPath;
    try {
        partialPath = foundation::CreateTempFileIn(partial, Folder, PartialDropPrefix);
    } catch (const foundation::EFCreateError &error) {
        Error = QMDropNotWritten.arg(wanted, QString::fromLocal8Bit(error.what()));
        return {};
    }
    const QByteArray partialName = platform::TextToFileName(partialPath);
    const auto fail = [&](const QString &Reason) {
        Error = QMDropNotWritten.arg(wanted, Reason);
        partial.close();
        ::unlink(partialName.constData());
        return QString();
    };
    if (!WriteWhole(partial, File.Contents))
        return fail(partial.errorString());
    partial.close();
    const QString name = File.FileName.isEmpty() ? MadeUpName(partialPath) : File.FileName;
    for (int attempt = 1;; ++attempt) {
        const QString path = folder.filePath(CandidateName(name, attempt));
        const int error = TakeName(partialName, platform::TextToFileName(path));
        if (error == 0)
            return path;
        if (error != EEXIST)
            return fail(QString::fromLocal8Bit(std::strerror(error)));
    }
}

} // namespace panels
