#include "viewer/media/uPlaylistReaders.h"

#include "platform/FileNameCodec.h"
#include "viewer/media/MMProtocols.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>

#include <functional>

namespace viewer {

namespace {

// Calls OnLine with each line ("\r", "\n" or both end one; the empty
// lines between them are of no meaning to any format) until it answers
// false. No list of lines is built: a file of nothing but line breaks
// would cost a string for each.
void ForEachLine(QStringView Text, const std::function<bool(QStringView)> &OnLine)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= Text.size(); ++i)
        if (i == Text.size() || Text.at(i) == u'\n' || Text.at(i) == u'\r') {
            if (!OnLine(Text.mid(start, i - start)))
                return;
            start = i + 1;
        }
}

// The entries read so far; once the limit is reached the reader stops and
// the rest of the file is left out.
struct TEntries {
    QStringList &List;
    bool Cut = false;

    // False once the list is full.
    bool Add(QStringView Entry)
    {
        const QStringView trimmed = Entry.trimmed();
        if (trimmed.isEmpty())
            return true;
        if (List.size() >= MaxPlaylistEntries) {
            Cut = true;
            return false;
        }
        List << trimmed.toString();
        return true;
    }
};

// Every line starting with "#" is a comment or a directive ("#EXTINF",
// "#EXTGRP", "#PLAYLIST" ...), never an entry.
void ReadM3U(QStringView Text, TEntries &Entries)
{
    ForEachLine(Text, [&](QStringView Line) { return Line.trimmed().startsWith(u'#') || Entries.Add(Line); });
}

void ReadPLS(QStringView Text, TEntries &Entries)
{
    ForEachLine(Text, [&](QStringView Line) {
        const QStringView trimmed = Line.trimmed();
        const qsizetype equals = trimmed.indexOf(u'=');
        return !(trimmed.left(4).compare(u"file", Qt::CaseInsensitive) == 0 && equals > 0)
               || Entries.Add(trimmed.mid(equals + 1));
    });
}

bool ReadMPCPL(QStringView Text, TEntries &Entries, QString &Error)
{
    bool first = true, signed_ = false;
    ForEachLine(Text, [&](QStringView Line) {
        if (std::exchange(first, false)) {
            signed_ = Line.trimmed() == u"MPCPLAYLIST";
            return signed_;
        }
        const qsizetype comma = Line.indexOf(u',');
        const qsizetype second = comma < 0 ? -1 : Line.indexOf(u',', comma + 1);
        return second < 0 || Line.mid(comma + 1, 8).compare(u"filename", Qt::CaseInsensitive) != 0
               || Entries.Add(Line.mid(second + 1));
    });
    if (!signed_)
        Error = QStringLiteral("its first line is not \"MPCPLAYLIST\"");
    return signed_;
}

void ReadLAP(QStringView Text, TEntries &Entries)
{
    ForEachLine(Text, [&](QStringView Line) { return Line.trimmed().startsWith(u'>') || Entries.Add(Line); });
}

// Scanned as text, as other players do: after the first reference inside an
// entry, every piece with an href gives its quoted value.
void ReadASX(QStringView Text, TEntries &Entries)
{
    bool insideAsx = false, insideEntry = false, referenceSeen = false;
    const auto readPiece = [&](QStringView Piece) {
        const QString lower = Piece.toString().toLower();
        if (lower.isEmpty())
            return true;
        if (lower.contains(QLatin1String("<asx")))
            insideAsx = true;
        if (!insideAsx)
            return true;
        if (lower.contains(QLatin1String("<entry")))
            insideEntry = true;
        if (insideEntry && lower.contains(QLatin1String("<ref")))
            referenceSeen = true;
        const qsizetype href = lower.indexOf(QLatin1String("href"));
        if (referenceSeen && href >= 0) {
            QStringView value = Piece.mid(href + 4).trimmed();
            if (value.startsWith(u'='))
                value = value.mid(1).trimmed();
            if (value.startsWith(u'"'))
                value = value.mid(1).trimmed();
            const qsizetype quote = value.indexOf(u'"');
            if (quote >= 0 && !Entries.Add(value.left(quote)))
                return false;
        }
        if (lower.contains(QLatin1String("</entry")))
            insideEntry = false;
        return !lower.contains(QLatin1String("</asx"));
    };
    ForEachLine(Text, [&](QStringView Line) {
        for (const QStringView piece : Line.trimmed().tokenize(u'>'))
            if (!readPiece(piece.trimmed()))
                return false;
        return true;
    });
}

using TElementReader = std::function<bool(const QStringList &, QXmlStreamReader &)>;

// Walks an XML document element by element with the path of local names
// from the root until OnElement answers false. External entities are never
// fetched (the reader cannot), entity declarations are refused, so a
// playlist cannot make the reader expand text of its choosing, and so is
// nesting deeper than any playlist format needs.
bool WalkXml(const QByteArray &Data, const TElementReader &OnElement, QString &Root, QString &Error)
{
    QXmlStreamReader reader(Data);
    QStringList path;
    bool goOn = true;
    while (goOn && !reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty()) {
                Error = QStringLiteral("it declares XML entities, which playlists are not allowed to");
                return false;
            }
            break;
        case QXmlStreamReader::StartElement:
            if (path.size() >= MaxXmlDepth) {
                Error = QStringLiteral("its elements are nested more than %1 deep").arg(MaxXmlDepth);
                return false;
            }
            path << reader.name().toString();
            if (path.size() == 1)
                Root = path.first();
            goOn = OnElement(path, reader);
            // readElementText() may have consumed the element's end.
            if (reader.isEndElement())
                path.removeLast();
            break;
        case QXmlStreamReader::EndElement:
            if (!path.isEmpty())
                path.removeLast();
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        Error = QStringLiteral("it is no well-formed XML (line %1: %2)").arg(reader.lineNumber()).arg(reader.errorString());
        return false;
    }
    return true;
}

bool IsPath(const QStringList &Path, std::initializer_list<const char *> Names)
{
    if (Path.size() != qsizetype(Names.size()))
        return false;
    qsizetype i = 0;
    for (const char *name : Names)
        if (Path.at(i++) != QLatin1String(name))
            return false;
    return true;
}

bool ReadXmlPlaylist(const QByteArray &Data, const char *RootName, const QString &What, TEntries &Entries,
                     QString &Error, const TElementReader &OnElement)
{
    QString root;
    if (!WalkXml(Data, OnElement, root, Error))
        return false;
    if (root != QLatin1String(RootName)) {
        Error = QStringLiteral("its root element is not <%1>").arg(QLatin1String(RootName));
        return false;
    }
    if (Entries.List.isEmpty()) {
        Error = QStringLiteral("it lists no %1").arg(What);
        return false;
    }
    return true;
}

bool ReadXSPF(const QByteArray &Data, TEntries &Entries, QString &Error)
{
    return ReadXmlPlaylist(Data, "playlist", QStringLiteral("track location"), Entries, Error,
                           [&](const QStringList &Path, QXmlStreamReader &Reader) {
                               return !IsPath(Path, {"playlist", "trackList", "track", "location"})
                                      || Entries.Add(Reader.readElementText(QXmlStreamReader::IncludeChildElements));
                           });
}

bool ReadWPL(const QByteArray &Data, TEntries &Entries, QString &Error)
{
    return ReadXmlPlaylist(Data, "smil", QStringLiteral("media element"), Entries, Error,
                           [&](const QStringList &Path, QXmlStreamReader &Reader) {
                               return !IsPath(Path, {"smil", "body", "seq", "media"})
                                      || Entries.Add(Reader.attributes().value(QLatin1String("src")));
                           });
}

// A track is a dict three levels down; its "Location" key is followed by
// the string holding the track's URL.
bool ReadITunesXML(const QByteArray &Data, TEntries &Entries, QString &Error)
{
    QString lastKey;
    return ReadXmlPlaylist(Data, "plist", QStringLiteral("track location"), Entries, Error,
                           [&](const QStringList &Path, QXmlStreamReader &Reader) {
                               if (IsPath(Path, {"plist", "dict", "dict", "dict", "key"})) {
                                   lastKey = Reader.readElementText(QXmlStreamReader::IncludeChildElements);
                               } else if (Path.size() == 5 && IsPath(Path.mid(0, 4), {"plist", "dict", "dict", "dict"})) {
                                   const bool location = lastKey == QLatin1String("Location")
                                                         && Path.last() == QLatin1String("string");
                                   lastKey.clear();
                                   if (location)
                                       return Entries.Add(Reader.readElementText(QXmlStreamReader::IncludeChildElements));
                               }
                               return true;
                           });
}

QString XmlRootName(const QByteArray &Data)
{
    QXmlStreamReader reader(Data);
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement)
            return reader.name().toString();
    return {};
}

TQMPlaylistType TypeOfFirstLine(const QByteArray &Data)
{
    QString first;
    ForEachLine(PlaylistText(Data, false), [&first](QStringView Line) {
        first = Line.trimmed().toString().toLower();
        return first.isEmpty();
    });
    if (first.startsWith(QLatin1String("<asx ")))
        return ptASX;
    if (first.startsWith(QLatin1String("#extm3u")))
        return ptM3U;
    if (first.startsWith(QLatin1String("mpcplaylist")))
        return ptMPCPL;
    if (first.startsWith(QLatin1String("[playlist]")))
        return ptPLS;
    if (first.startsWith(QLatin1String("<?wpl")) || first.startsWith(QLatin1String("<?zpl")))
        return ptWPL;
    if (first.startsWith(QLatin1String("<?xml"))) {
        const QString root = XmlRootName(Data).toLower();
        if (root == QLatin1String("playlist"))
            return ptXSPF;
        if (root == QLatin1String("plist"))
            return ptiTunesXML;
        if (root == QLatin1String("asx"))
            return ptASX;
        if (root == QLatin1String("smil"))
            return ptWPL;
    }
    return ptUnk;
}

TQMPlaylistType TypeOfExtension(const QString &FileName)
{
    const QString extension = QFileInfo(FileName).suffix().toLower();
    static const QList<std::pair<QString, TQMPlaylistType>> Types = {
        {QStringLiteral("asx"), ptASX},    {QStringLiteral("wax"), ptASX},     {QStringLiteral("bsl"), ptM3U},
        {QStringLiteral("m3u"), ptM3U},    {QStringLiteral("m3u8"), ptM3U},    {QStringLiteral("mpcpl"), ptMPCPL},
        {QStringLiteral("pls"), ptPLS},    {QStringLiteral("wpl"), ptWPL},     {QStringLiteral("zpl"), ptWPL},
        {QStringLiteral("xspf"), ptXSPF},  {QStringLiteral("lap"), ptLAP},
    };
    for (const auto &[suffix, type] : Types)
        if (extension == suffix)
            return type;
    return ptUnk;
}

QString FileUrlToPath(const QString &Item)
{
    QString text = Item;
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || !url.isLocalFile())
        return Item;
    if (!url.host().isEmpty() && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return Item;
    // The escapes stand for the name's own bytes, which need not be UTF-8.
    return platform::FileNameToText(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

bool IsWindowsPath(const QString &Path)
{
    const auto isDriveLetter = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    const bool drive = Path.size() >= 3 && isDriveLetter(Path.at(0)) && Path.at(1) == u':' &&
                       (Path.at(2) == u'\\' || Path.at(2) == u'/');
    return drive || Path.startsWith(u'\\');
}

// A plain text file is a list when every line that is no comment names a
// sound or video file or a stream, and there is such a line.
bool ListsOnlyMedia(const QByteArray &Data)
{
    bool media = false, other = false;
    ForEachLine(PlaylistText(Data, false), [&](QStringView Line) {
        const QString line = Line.trimmed().toString();
        if (line.isEmpty() || line.startsWith(u'#'))
            return true;
        const QString path = line.startsWith(QLatin1String("file://"), Qt::CaseInsensitive) ? FileUrlToPath(line) : line;
        const bool named = IsMediaStreamURL(path) || IsMediaFileExtension(QFileInfo(path).suffix());
        (named ? media : other) = true;
        return named;
    });
    return media && !other;
}

bool ReadEntries(TQMPlaylistType Type, const QByteArray &Data, const QString &FileName, TEntries &Entries,
                 QString &Error)
{
    const bool asUtf8 = QFileInfo(FileName).suffix().compare(QLatin1String("m3u8"), Qt::CaseInsensitive) == 0;
    switch (Type) {
    case ptM3U: ReadM3U(PlaylistText(Data, asUtf8), Entries); return true;
    case ptPLS: ReadPLS(PlaylistText(Data, false), Entries); return true;
    case ptMPCPL: return ReadMPCPL(PlaylistText(Data, false), Entries, Error);
    case ptLAP: ReadLAP(PlaylistText(Data, false), Entries); return true;
    case ptASX: ReadASX(PlaylistText(Data, false), Entries); return true;
    case ptXSPF: return ReadXSPF(Data, Entries, Error);
    case ptWPL: return ReadWPL(Data, Entries, Error);
    case ptiTunesXML: return ReadITunesXML(Data, Entries, Error);
    case ptUnk: break;
    }
    Error = QStringLiteral("it is no playlist of a known kind");
    return false;
}

} // namespace

QString PlaylistText(const QByteArray &Data, bool AsUtf8)
{
    if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(Data);
        bom && (Data.startsWith("\xEF\xBB\xBF") || Data.startsWith("\xFF\xFE") || Data.startsWith("\xFE\xFF"))) {
        QStringDecoder decoder(*bom);
        QString text = decoder(Data);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    // An M3U8 list is UTF-8 by definition: a name in it that is not keeps
    // its bytes (see FileNameCodec.h).
    if (AsUtf8)
        return platform::FileNameToText(Data);
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8(Data);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(Data);
}

TQMPlaylistType DetectPlaylistTypeOf(const QByteArray &Data, const QString &FileName)
{
    const TQMPlaylistType type = TypeOfFirstLine(Data);
    if (type != ptUnk)
        return type;
    if (QFileInfo(FileName).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0)
        return ListsOnlyMedia(Data) ? ptM3U : ptUnk;
    return TypeOfExtension(FileName);
}

bool ReadPlaylistEntries(TQMPlaylistType Type, const QByteArray &Data, const QString &FileName,
                         QStringList &Entries, QString &Error, QString &Cut)
{
    Entries.clear();
    Cut.clear();
    TEntries entries{Entries};
    const bool ok = ReadEntries(Type, Data, FileName, entries, Error);
    if (ok && entries.Cut)
        Cut = QStringLiteral("it lists more than %1 entries; only the first %1 were taken").arg(MaxPlaylistEntries);
    return ok;
}

QString MakeAbsolutePath(const QString &PlaylistFolder, const QString &ItemPath)
{
    QString path = ItemPath.trimmed();
    if (path.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        path = FileUrlToPath(path);
    if (path.isEmpty() || IsMediaStreamURL(path) || path.startsWith(u'/') || IsWindowsPath(path))
        return path;
    path.replace(u'\\', u'/');
    QString folder = PlaylistFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + path;
}

bool IsAcceptedPlaylistEntry(const QString &Path)
{
    if (Path.isEmpty())
        return false;
    if (!IsMediaStreamURL(Path))
        return true;
    const QString scheme = Path.left(Path.indexOf(u':'));
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file");
}

} // namespace viewer
