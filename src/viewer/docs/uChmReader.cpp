/*
 * Reads the pages of a compiled HTML help file through chmlib, along with the pictures and style
 * sheets they refer to. Open() has the directory checked first, then lists the objects once into
 * FPaths and FObjects and picks the pages into FTopics. RenderPage() and the contents reader then
 * fetch bytes through ReadObject(), which relies on that listing alone. Open() must therefore have
 * succeeded before pages are asked for.
 */
#include "viewer/docs/uChmReader.h"

#include "platform/FileNameCodec.h"
#include "viewer/docs/uChmDirectory.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <chm_lib.h>

namespace viewer {

namespace {

// Limits that keep a damaged or hostile file from filling the memory.
constexpr qint64 MaxPageBytes = 16 * 1024 * 1024;
// One resource may take this much, and all the resources of one page together no more than the
// next limit; what exceeds either is left out, and the page still shows.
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

// The listing of a help file's objects. CheckChmDirectory has made sure
// the listing ends; the count still bounds it by what the directory can
// hold (each entry takes at least four bytes).
struct TObjectListing {
    QList<std::pair<QString, TChmObject>> Objects;
    // Counts down over all entries, including those whose names are empty and are not kept.
    qint64 EntriesLeft = 0;
    bool Overrun = false;
};

// The callback chmlib calls for each object. It only gathers; Open() decides afterwards which
// objects count.
int CollectObject(chmFile *, chmUnitInfo *Info, void *Context)
{
    auto &listing = *static_cast<TObjectListing *>(Context);
    if (--listing.EntriesLeft < 0) {
        listing.Overrun = true;
        // In chmlib this value ends the enumeration without an error, so Overrun is what tells
        // Open() that the listing was cut off.
        return CHM_ENUMERATOR_SUCCESS;
    }
    // The length is bounded by the field's size, so a name without a terminating zero is not read
    // past its end.
    const qsizetype length = qsizetype(qstrnlen(Info->path, CHM_MAX_PATHLEN));
    if (length > 0)
        listing.Objects.append({QString::fromUtf8(Info->path, length), {Info->start, Info->length, Info->space}});
    return CHM_ENUMERATOR_CONTINUE;
}

// Help files name their code page rarely: text that is not UTF-8 is taken
// as Windows-1252, the code page most of them were written in.
QString DecodePage(const QByteArray &Bytes)
{
    // The decoder may be UTF-8 merely because the page declares nothing, so only another encoding
    // is taken at its word; UTF-8 is tried below and checked for errors.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(Bytes);
    if (decoder.isValid() && decoder.name() != QLatin1String("UTF-8"))
        return decoder.decode(Bytes);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(Bytes);
    if (!utf8.hasError())
        return text;
    // A lone byte E9 before a space is invalid UTF-8 but is an e with acute accent here. Qt may
    // lack this code page, depending on its build; Latin-1 then stands in, which gives the same
    // letter.
    QStringDecoder windows("windows-1252");
    return windows.isValid() ? QString(windows.decode(Bytes)) : QString::fromLatin1(Bytes);
}

} // namespace

TChmReader::TChmReader() = default;

TChmReader::~TChmReader()
{
    if (FFile)
        chm_close(FFile);
}

// Objects are read where the listing put them: looking a name up again
// goes through the directory's index, which a damaged file can point
// anywhere, so a page could come from another object than the one named.
std::optional<QByteArray> TChmReader::ReadObject(const QString &Path, qint64 Limit)
{
    // Keys are stored in lower case, so a reference finds its object whatever case it is written
    // in.
    const auto object = FObjects.constFind(Path.toLower());
    // The length comes from the file, so it is held against the limit before any memory is taken
    // for it.
    if (object == FObjects.cend() || object->Length > quint64(Limit))
        return std::nullopt;
    chmUnitInfo info{};
    info.start = object->Start;
    info.length = object->Length;
    info.space = object->Space;
    QByteArray bytes(qsizetype(info.length), Qt::Uninitialized);
    const LONGINT64 read = chm_retrieve_object(FFile, &info, reinterpret_cast<unsigned char *>(bytes.data()), 0,
                                               LONGINT64(info.length));
    // A short read counts as a failure: the buffer was not initialised, and its unfilled end must
    // not be handed out.
    if (read != LONGINT64(info.length))
        return std::nullopt;
    return bytes;
}

// The topics of the first table of contents (.hhc), in order, each once.
QStringList TChmReader::ContentsTopics()
{
    const auto contents = std::find_if(FPaths.cbegin(), FPaths.cend(), [](const QString &APath) {
        return APath.endsWith(QLatin1String(".hhc"), Qt::CaseInsensitive);
    });
    if (contents == FPaths.cend())
        return {};
    // A contents file that cannot be read gives empty text and so no topics, and Open() falls back
    // to all HTML pages.
    const QString text = DecodePage(ReadObject(*contents, MaxPageBytes).value_or(QByteArray()));
    // Matches entries such as <param name="Local" value="intro.htm"> and captures intro.htm. The
    // value must be quoted and follow the name.
    static const QRegularExpression local(
        QStringLiteral(R"(<param\s+name\s*=\s*["']?Local["']?\s+value\s*=\s*["']([^"']*)["'])"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList topics;
    for (auto match = local.globalMatch(text); match.hasNext();) {
        const QString path = ResolveDocReference(QStringLiteral("/"), match.next().captured(1));
        // A topic must be in the listing and be an HTML page. The contents often name a page
        // several times; the first mention gives its place.
        if (FObjects.contains(path.toLower()) && IsHtmlName(path) && !topics.contains(path, Qt::CaseInsensitive))
            topics << path;
    }
    return topics;
}

// Returns an empty string on success, otherwise the reason in words that can follow the file's
// name.
QString TChmReader::Open(const QString &FileName)
{
    // This has to come before chm_open(), because chmlib itself walks the directory that is being
    // checked.
    const TChmDirectory directory = CheckChmDirectory(FileName);
    if (!directory.Fault.isEmpty())
        return directory.Fault;
    FFile = chm_open(platform::TextToFileName(FileName).constData());
    if (!FFile)
        return QStringLiteral("it is damaged or is no CHM file.");
    TObjectListing listing;
    // A directory of 4096 bytes allows 1024 entries; the 1025th sets Overrun.
    listing.EntriesLeft = qint64(directory.Length / 4);
    chm_enumerate(FFile, CHM_ENUMERATE_ALL, CollectObject, &listing);
    if (listing.Overrun)
        return QStringLiteral("it is damaged (its directory runs in a circle).");
    // Keeps plain files only: folders end with a slash, and names starting with /# or /$, or
    // without a leading slash, are the format's own data. Of names differing only in case the
    // first is kept, so FPaths and FObjects stay in step.
    for (const auto &[path, object] : std::as_const(listing.Objects))
        if (path.startsWith(u'/') && !path.endsWith(u'/') && !path.startsWith(QLatin1String("/#"))
            && !path.startsWith(QLatin1String("/$")) && !FObjects.contains(path.toLower())) {
            FPaths << path;
            FObjects.insert(path.toLower(), object);
        }
    // Needs FPaths and FObjects filled, since the contents file is itself found and read through
    // them.
    FTopics = ContentsTopics();
    if (FTopics.isEmpty()) {
        for (const QString &path : std::as_const(FPaths))
            if (IsHtmlName(path))
                FTopics << path;
        // Only this fallback is sorted; topics from the contents keep the order given there.
        FTopics.sort(Qt::CaseInsensitive);
    }
    if (FTopics.isEmpty())
        return QStringLiteral("it has no pages.");
    return {};
}

// The zoom is not used, because the page is returned as text. Index counts from 0, while the error
// texts count from 1.
TDocPage TChmReader::RenderPage(int Index, double)
{
    TDocPage result;
    result.Index = Index;
    if (!FFile || Index < 0 || Index >= FTopics.size()) {
        result.Error = QStringLiteral("there is no page %1.").arg(Index + 1);
        return result;
    }
    result.Name = FTopics.at(Index);
    const std::optional<QByteArray> bytes = ReadObject(result.Name, MaxPageBytes);
    if (!bytes) {
        result.Error = QStringLiteral("page %1 (%2) cannot be read.").arg(Index + 1).arg(result.Name);
        return result;
    }
    result.Html = DecodePage(*bytes);
    // The three groups stand for a value in double quotes, in single quotes or without any.
    static const QRegularExpression reference(
        QStringLiteral(R"re((?:src|href|background)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"),
        QRegularExpression::CaseInsensitiveOption);
    qint64 total = 0;
    for (auto match = reference.globalMatch(result.Html); match.hasNext();) {
        const QRegularExpressionMatch next = match.next();
        // Only one group matches at a time and the others are empty, so joining them yields the
        // value.
        const QString written = next.captured(1) + next.captured(2) + next.captured(3);
        // Resources are filed under the reference as the page writes it, not under the resolved
        // path, so two spellings of one picture make two entries.
        const QString key = QUrl(written).toString();
        const QString path = ResolveDocReference(result.Name, written);
        // Links to other pages match the pattern too and are dropped here by their suffix; a
        // reference already loaded is not read twice.
        if (path.isEmpty() || !IsResourceName(path) || result.Resources.contains(key))
            continue;
        // After 60 MiB the next resource may take 4 MiB at most. Since each read stays within what
        // is left, the remainder never falls below zero.
        const QByteArray resource =
            ReadObject(path, std::min(MaxResourceBytes, MaxResourcesPerPage - total)).value_or(QByteArray());
        total += resource.size();
        if (!resource.isEmpty())
            result.Resources.insert(key, resource);
    }
    return result;
}

} // namespace viewer
