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

QStringList TextLines(const QByteArray &Data, bool AsUtf8)
{
    // No regular expression: it matches nothing in text holding a name
    // that is not UTF-8.
    QString text = PlaylistText(Data, AsUtf8);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text.split(u'\n');
}

void AddEntry(QStringList &Entries, const QString &Entry)
{
    const QString trimmed = Entry.trimmed();
    if (!trimmed.isEmpty())
        Entries << trimmed;
}

// Every line starting with "#" is a comment or a directive ("#EXTINF",
// "#EXTGRP", "#PLAYLIST" ...), never an entry.
void ReadM3U(const QStringList &Lines, QStringList &Entries)
{
    for (const QString &line : Lines)
        if (!line.trimmed().startsWith(u'#'))
            AddEntry(Entries, line);
}

void ReadPLS(const QStringList &Lines, QStringList &Entries)
{
    for (const QString &line : Lines) {
        const QString trimmed = line.trimmed();
        const qsizetype equals = trimmed.indexOf(u'=');
        if (trimmed.left(4).toLower() == QLatin1String("file") && equals > 0)
            AddEntry(Entries, trimmed.mid(equals + 1));
    }
}

bool ReadMPCPL(const QStringList &Lines, QStringList &Entries, QString &Error)
{
    if (Lines.isEmpty() || Lines.first().trimmed() != QLatin1String("MPCPLAYLIST")) {
        Error = QStringLiteral("its first line is not \"MPCPLAYLIST\"");
        return false;
    }
    for (const QString &line : Lines.mid(1)) {
        const qsizetype first = line.indexOf(u',');
        const qsizetype second = first < 0 ? -1 : line.indexOf(u',', first + 1);
        if (second < 0)
            continue;
        if (line.mid(first + 1, 8).toLower() == QLatin1String("filename"))
            AddEntry(Entries, line.mid(second + 1));
    }
    return true;
}

void ReadLAP(const QStringList &Lines, QStringList &Entries)
{
    for (const QString &line : Lines)
        if (!line.trimmed().startsWith(u'>'))
            AddEntry(Entries, line);
}

// Scanned as text, as other players do: after the first reference inside an
// entry, every piece with an href gives its quoted value.
void ReadASX(const QStringList &Lines, QStringList &Entries)
{
    QStringList pieces;
    for (const QString &line : Lines)
        if (!line.trimmed().isEmpty())
            pieces << line.trimmed().split(u'>');
    bool insideAsx = false, insideEntry = false, referenceSeen = false;
    for (const QString &rawPiece : pieces) {
        const QString piece = rawPiece.trimmed();
        const QString lower = piece.toLower();
        if (lower.isEmpty())
            continue;
        if (lower.contains(QLatin1String("<asx")))
            insideAsx = true;
        if (!insideAsx)
            continue;
        if (lower.contains(QLatin1String("<entry")))
            insideEntry = true;
        if (insideEntry && lower.contains(QLatin1String("<ref")))
            referenceSeen = true;
        const qsizetype href = lower.indexOf(QLatin1String("href"));
        if (referenceSeen && href >= 0) {
            QString value = piece.mid(href + 4).trimmed();
            if (value.startsWith(u'='))
                value = value.mid(1).trimmed();
            if (value.startsWith(u'"'))
                value = value.mid(1).trimmed();
            const qsizetype quote = value.indexOf(u'"');
            if (quote >= 0)
                AddEntry(Entries, value.left(quote));
        }
        if (lower.contains(QLatin1String("</entry")))
            insideEntry = false;
        if (lower.contains(QLatin1String("</asx")))
            break;
    }
}

// Walks an XML document element by element with the path of local names
// from the root. External entities are never fetched (the reader cannot),
// and entity declarations are refused, so a playlist cannot make the
// reader expand text of its choosing.
bool WalkXml(const QByteArray &Data, const std::function<void(const QStringList &, QXmlStreamReader &)> &OnElement,
             QString &Root, QString &Error)
{
    QXmlStreamReader reader(Data);
    QStringList path;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty()) {
                Error = QStringLiteral("it declares XML entities, which playlists are not allowed to");
                return false;
            }
            break;
        case QXmlStreamReader::StartElement:
            path << reader.name().toString();
            if (path.size() == 1)
                Root = path.first();
            OnElement(path, reader);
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

bool ReadXmlPlaylist(const QByteArray &Data, const char *RootName, const QString &What, QStringList &Entries,
                     QString &Error, const std::function<void(const QStringList &, QXmlStreamReader &)> &OnElement)
{
    QString root;
    if (!WalkXml(Data, OnElement, root, Error))
        return false;
    if (root != QLatin1String(RootName)) {
        Error = QStringLiteral("its root element is not <%1>").arg(QLatin1String(RootName));
        return false;
    }
    if (Entries.isEmpty()) {
        Error = QStringLiteral("it lists no %1").arg(What);
        return false;
    }
    return true;
}

bool ReadXSPF(const QByteArray &Data, QStringList &Entries, QString &Error)
{
    return ReadXmlPlaylist(Data, "playlist", QStringLiteral("track location"), Entries, Error,
                           [&](const QStringList &Path, QXmlStreamReader &Reader) {
                               if (IsPath(Path, {"playlist", "trackList", "track", "location"}))
                                   AddEntry(Entries, Reader.readElementText(QXmlStreamReader::IncludeChildElements));
                           });
}

bool ReadWPL(const QByteArray &Data, QStringList &Entries, QString &Error)
{
    return ReadXmlPlaylist(Data, "smil", QStringLiteral("media element"), Entries, Error,
                           [&](const QStringList &Path, QXmlStreamReader &Reader) {
                               if (IsPath(Path, {"smil", "body", "seq", "media"}))
                                   AddEntry(Entries, Reader.attributes().value(QLatin1String("src")).toString());
                           });
}

// A track is a dict three levels down; its "Location" key is followed by
// the string holding the track's URL.
bool ReadITunesXML(const QByteArray &Data, QStringList &Entries, QString &Error)
{
    QString lastKey;
    return ReadXmlPlaylist(Data, "plist", QStringLiteral("track location"), Entries, Error,
                           [&](const QStringList &Path, QXmlStreamReader &Reader) {
                               if (IsPath(Path, {"plist", "dict", "dict", "dict", "key"})) {
                                   lastKey = Reader.readElementText(QXmlStreamReader::IncludeChildElements);
                               } else if (Path.size() == 5 && IsPath(Path.mid(0, 4), {"plist", "dict", "dict", "dict"})) {
                                   if (lastKey == QLatin1String("Location") && Path.last() == QLatin1String("string"))
                                       AddEntry(Entries, Reader.readElementText(QXmlStreamReader::IncludeChildElements));
                                   lastKey.clear();
                               }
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
    for (const QString &line : TextLines(Data, false)) {
        const QString first = line.trimmed().toLower();
        if (first.isEmpty())
            continue;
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
            const QString root = XmlRootName(Data);
            if (root == QLatin1String("playlist"))
                return ptXSPF;
            if (root == QLatin1String("plist"))
                return ptiTunesXML;
        }
        return ptUnk;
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
    return type != ptUnk ? type : TypeOfExtension(FileName);
}

bool ReadPlaylistEntries(TQMPlaylistType Type, const QByteArray &Data, const QString &FileName,
                         QStringList &Entries, QString &Error)
{
    Entries.clear();
    const bool asUtf8 = QFileInfo(FileName).suffix().compare(QLatin1String("m3u8"), Qt::CaseInsensitive) == 0;
    switch (Type) {
    case ptM3U: ReadM3U(TextLines(Data, asUtf8), Entries); return true;
    case ptPLS: ReadPLS(TextLines(Data, false), Entries); return true;
    case ptMPCPL: return ReadMPCPL(TextLines(Data, false), Entries, Error);
    case ptLAP: ReadLAP(TextLines(Data, false), Entries); return true;
    case ptASX: ReadASX(TextLines(Data, false), Entries); return true;
    case ptXSPF: return ReadXSPF(Data, Entries, Error);
    case ptWPL: return ReadWPL(Data, Entries, Error);
    case ptiTunesXML: return ReadITunesXML(Data, Entries, Error);
    case ptUnk: break;
    }
    Error = QStringLiteral("it is no playlist of a known kind");
    return false;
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
