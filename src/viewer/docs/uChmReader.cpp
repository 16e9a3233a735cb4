#include "viewer/docs/uChmReader.h"

#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"

#include <QRegularExpression>
#include <QtEndian>
#include <QStringDecoder>
#include <QUrl>

#include <chm_lib.h>

namespace viewer {

namespace {

// Limits that keep a damaged or hostile file from filling the memory.
constexpr qint64 MaxPageBytes = 16 * 1024 * 1024;
constexpr qint64 MaxResourceBytes = 16 * 1024 * 1024;
constexpr qint64 MaxResourcesPerPage = 64 * 1024 * 1024;

bool IsHtmlName(const QString &Path)
{
    return Path.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive)
           || Path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

// What a page may load: pictures and style sheets.
bool IsResourceName(const QString &Path)
{
    static const QStringList suffixes = {QStringLiteral(".gif"), QStringLiteral(".jpg"),  QStringLiteral(".jpeg"),
                                         QStringLiteral(".png"), QStringLiteral(".bmp"),  QStringLiteral(".css"),
                                         QStringLiteral(".ico"), QStringLiteral(".svg")};
    return std::any_of(suffixes.cbegin(), suffixes.cend(),
                       [&Path](const QString &ASuffix) { return Path.endsWith(ASuffix, Qt::CaseInsensitive); });
}

// The listing of a help file's objects. chmlib follows the directory's
// chunks from one to the next as the file links them, without noticing a
// chunk that links back: the listing stops after as many entries as the
// directory can hold (each takes at least four bytes).
struct TObjectListing {
    QStringList Objects;
    qint64 EntriesLeft = 0;
    bool Overrun = false;
};

int CollectObject(chmFile *, chmUnitInfo *Info, void *Context)
{
    auto &listing = *static_cast<TObjectListing *>(Context);
    if (--listing.EntriesLeft < 0) {
        listing.Overrun = true;
        return CHM_ENUMERATOR_SUCCESS;
    }
    const qsizetype length = qsizetype(qstrnlen(Info->path, CHM_MAX_PATHLEN));
    if (length > 0)
        listing.Objects << QString::fromUtf8(Info->path, length);
    return CHM_ENUMERATOR_CONTINUE;
}

// Help files name their code page rarely: text that is not UTF-8 is taken
// as Windows-1252, the code page most of them were written in.
QString DecodePage(const QByteArray &Bytes)
{
    QStringDecoder decoder = QStringDecoder::decoderForHtml(Bytes);
    if (decoder.isValid() && decoder.name() != QLatin1String("UTF-8"))
        return decoder.decode(Bytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(Bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder windows("windows-1252");
    return windows.isValid() ? QString(windows.decode(Bytes)) : QString::fromLatin1(Bytes);
}

// chmlib takes the size of the directory's chunks from the file and
// allocates that much for every chunk it reads: a damaged header could ask
// for gigabytes again and again. The directory must lie inside the file and
// its chunks be of a size help files use.
// The directory's length; 0 when it is not sane.
quint64 SaneDirectoryLength(const QString &FileName)
{
    constexpr quint32 MaxChunkSize = 64 * 1024;
    const std::unique_ptr<QFile> file = platform::OpenFileForReading(FileName);
    if (!file)
        return 0;
    const QByteArray header = file->read(0x58);
    if (header.size() < 0x58 || !header.startsWith("ITSF"))
        return 0;
    const quint64 directoryOffset = qFromLittleEndian<quint64>(header.constData() + 0x48);
    const quint64 directoryLength = qFromLittleEndian<quint64>(header.constData() + 0x50);
    const quint64 size = quint64(file->size());
    if (directoryOffset > size || directoryLength > size - directoryOffset || !file->seek(qint64(directoryOffset)))
        return 0;
    const QByteArray directory = file->read(0x54);
    if (directory.size() < 0x54 || !directory.startsWith("ITSP"))
        return 0;
    const quint32 chunkSize = qFromLittleEndian<quint32>(directory.constData() + 0x10);
    const bool sane = chunkSize > 0x14 && chunkSize <= MaxChunkSize && chunkSize <= directoryLength;
    return sane ? directoryLength : 0;
}

} // namespace

TChmReader::TChmReader() = default;

TChmReader::~TChmReader()
{
    if (FFile)
        chm_close(FFile);
}

QByteArray TChmReader::ReadObject(const QString &Path, qint64 Limit, bool *Found)
{
    chmUnitInfo info{};
    const QByteArray name = Path.toUtf8();
    const bool found = chm_resolve_object(FFile, name.constData(), &info) == CHM_RESOLVE_SUCCESS;
    if (Found)
        *Found = found;
    if (!found || info.length > quint64(Limit))
        return {};
    QByteArray bytes(qsizetype(info.length), Qt::Uninitialized);
    const LONGINT64 read = chm_retrieve_object(FFile, &info, reinterpret_cast<unsigned char *>(bytes.data()), 0,
                                               LONGINT64(info.length));
    bytes.resize(qsizetype(std::max<LONGINT64>(read, 0)));
    return bytes;
}

// The topics of the first table of contents (.hhc), in order, each once.
QStringList TChmReader::ContentsTopics()
{
    const auto contents = std::find_if(FObjects.cbegin(), FObjects.cend(), [](const QString &APath) {
        return APath.endsWith(QLatin1String(".hhc"), Qt::CaseInsensitive);
    });
    if (contents == FObjects.cend())
        return {};
    const QString text = DecodePage(ReadObject(*contents, MaxPageBytes));
    static const QRegularExpression local(
        QStringLiteral(R"(<param\s+name\s*=\s*["']?Local["']?\s+value\s*=\s*["']([^"']*)["'])"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList topics;
    for (auto match = local.globalMatch(text); match.hasNext();) {
        const QString path = ResolveDocReference(QStringLiteral("/"), match.next().captured(1));
        const bool known = std::any_of(FObjects.cbegin(), FObjects.cend(), [&path](const QString &AObject) {
            return AObject.compare(path, Qt::CaseInsensitive) == 0;
        });
        if (known && IsHtmlName(path) && !topics.contains(path, Qt::CaseInsensitive))
            topics << path;
    }
    return topics;
}

QString TChmReader::Open(const QString &FileName)
{
    const quint64 directoryLength = SaneDirectoryLength(FileName);
    if (directoryLength > 0)
        FFile = chm_open(platform::TextToFileName(FileName).constData());
    if (!FFile)
        return QStringLiteral("it is damaged or is no CHM file.");
    TObjectListing listing;
    listing.EntriesLeft = qint64(directoryLength / 4);
    chm_enumerate(FFile, CHM_ENUMERATE_ALL, CollectObject, &listing);
    if (listing.Overrun)
        return QStringLiteral("it is damaged (its directory runs in a circle).");
    for (const QString &path : std::as_const(listing.Objects))
        if (path.startsWith(u'/') && !path.endsWith(u'/') && !path.startsWith(QLatin1String("/#"))
            && !path.startsWith(QLatin1String("/$")))
            FObjects << path;
    FTopics = ContentsTopics();
    if (FTopics.isEmpty()) {
        for (const QString &path : std::as_const(FObjects))
            if (IsHtmlName(path))
                FTopics << path;
        FTopics.sort(Qt::CaseInsensitive);
    }
    if (FTopics.isEmpty())
        return QStringLiteral("it has no pages.");
    return {};
}

TDocPage TChmReader::RenderPage(int Index, double)
{
    TDocPage result;
    result.Index = Index;
    if (!FFile || Index < 0 || Index >= FTopics.size()) {
        result.Error = QStringLiteral("there is no page %1.").arg(Index + 1);
        return result;
    }
    result.Name = FTopics.at(Index);
    bool found = false;
    const QByteArray bytes = ReadObject(result.Name, MaxPageBytes, &found);
    if (!found) {
        result.Error = QStringLiteral("page %1 (%2) cannot be read.").arg(Index + 1).arg(result.Name);
        return result;
    }
    result.Html = DecodePage(bytes);
    static const QRegularExpression reference(
        QStringLiteral(R"re((?:src|href|background)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"),
        QRegularExpression::CaseInsensitiveOption);
    qint64 total = 0;
    for (auto match = reference.globalMatch(result.Html); match.hasNext();) {
        const QRegularExpressionMatch next = match.next();
        const QString written = next.captured(1) + next.captured(2) + next.captured(3);
        const QString key = QUrl(written).toString();
        const QString path = ResolveDocReference(result.Name, written);
        if (path.isEmpty() || !IsResourceName(path) || result.Resources.contains(key))
            continue;
        const QByteArray resource = ReadObject(path, std::min(MaxResourceBytes, MaxResourcesPerPage - total));
        total += resource.size();
        if (!resource.isEmpty())
            result.Resources.insert(key, resource);
    }
    return result;
}

} // namespace viewer
