/*
 * Keeps an ordered list of playlist items and reads and writes it as playlist files. Loading reads
 * the bytes, finds the kind, extracts the entries, makes them absolute and replaces the list only
 * if at least one is accepted. Saving builds the whole content in memory first and passes it to
 * WriteWhole, so an encoding error is found before anything is written. Tags are loaded when a
 * writer or caller asks for them. Functions that fail leave their reason in FLastError, and
 * FPlaylistPath changes only after a successful load or save.
 */
#include "viewer/media/QMPlayListsMngr.h"

#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"
#include "viewer/media/MMProtocols.h"

#include <QFileInfo>
#include <QStringEncoder>
#include <QXmlStreamWriter>

#include <cerrno>
#include <cstring>

namespace viewer {

namespace {

// Cuts characters up to code 32, which are the space and the control characters, from both ends.
// Other Unicode spaces stay, since they may belong to a file name.
QString TrimmedPath(const QString &Path)
{
    qsizetype from = 0, to = Path.size();
    while (from < to && Path.at(from).unicode() <= 32)
        ++from;
    while (to > from && Path.at(to - 1).unicode() <= 32)
        --to;
    return Path.mid(from, to - from);
}

QString FolderOf(const QString &FilePath)
{
    const qsizetype slash = FilePath.lastIndexOf(u'/');
    // Keeps at least one character so that the root survives: "/a.m3u" gives "/", "/music/a.m3u"
    // gives "/music", and a bare "a.m3u" gives ".".
    return slash < 0 ? QStringLiteral(".") : FilePath.left(qMax<qsizetype>(slash, 1));
}

QString WithExtension(const QString &FilePath, const QString &Extension)
{
    // The case is ignored, so "A.M3U" does not get a second ending. A different ending is kept and
    // added to: "list.m3u" with ".m3u8" becomes "list.m3u.m3u8".
    return FilePath.endsWith(Extension, Qt::CaseInsensitive) ? FilePath : QString(FilePath + Extension);
}

QString ArtistAndTitle(const TQMAudioFiles &Tags)
{
    const QString artist = Tags.Artist().trimmed(), title = Tags.Title().trimmed();
    if (!artist.isEmpty() && !title.isEmpty())
        return artist + QStringLiteral(" - ") + title;
    // At least one of the two is empty here, so joining them gives the other one, or nothing.
    return artist + title;
}

// Text for people: a name's bytes that are not UTF-8 show as U+FFFD, which
// any XML reader takes.
QString DisplayText(const QString &Text)
{
    return QString::fromUtf8(Text.toUtf8());
}

QString ItemUrl(const TQMPlayListItem &Item)
{
    // A stream address is already a URL and goes out unchanged; encoding it as a file would
    // destroy it.
    if (Item.IsMMProtocol)
        return Item.FilePath;
    return platform::FileUrlOf(TrimmedPath(Item.FilePath)).toString(QUrl::FullyEncoded);
}

} // namespace

// Returns the index of the new item, or -1 for a path of nothing but blanks. The path is stored
// untrimmed, and duplicates are accepted.
int TQMPlaylistManager::AddPlaylistItemPath(const QString &FilePath)
{
    if (TrimmedPath(FilePath).isEmpty())
        return -1;
    auto item = std::make_unique<TQMPlayListItem>();
    item->IsMMProtocol = IsMediaStreamURL(FilePath);
    // A stream shows its whole address as its name. For a path without a slash the search gives
    // -1, so the cut starts at 0 and keeps the whole text.
    item->Filename = item->IsMMProtocol ? FilePath : FilePath.mid(FilePath.lastIndexOf(u'/') + 1);
    item->FilePath = FilePath;
    FInternalList.push_back(std::move(item));
    return Count() - 1;
}

// An index out of range is ignored. Later items move down by one, and a pointer obtained earlier
// for the removed item is no longer valid.
void TQMPlaylistManager::RemovePlaylistItem(int ItemIndex)
{
    if (ItemIndex >= 0 && ItemIndex < Count())
        FInternalList.erase(FInternalList.begin() + ItemIndex);
}

void TQMPlaylistManager::ClearPlaylist()
{
    while (!FInternalList.empty())
        FInternalList.pop_back();
}

void TQMPlaylistManager::AssignList(const QStringList &FilePathsList)
{
    // Blank paths are skipped by AddPlaylistItemPath, so the list can end up shorter than the one
    // given and its indexes can differ.
    ClearPlaylist();
    for (const QString &path : FilePathsList)
        AddPlaylistItemPath(path);
}

PQMPlaylistItem TQMPlaylistManager::PlayListItem(int ItemIndex) const
{
    // The manager keeps ownership: the pointer is good until its item is removed or the list is
    // cleared or replaced.
    return ItemIndex >= 0 && ItemIndex < Count() ? FInternalList[ItemIndex].get() : nullptr;
}

// Compares addresses, not paths, so of two entries for the same file the right one is found.
int TQMPlaylistManager::IndexOfItem(PQMPlaylistItem Item) const
{
    for (int i = 0; i < Count(); ++i)
        if (FInternalList[i].get() == Item)
            return i;
    return -1;
}

QStringList TQMPlaylistManager::FileNamesAsStrings() const
{
    QStringList names;
    for (const auto &item : FInternalList)
        names << item->Filename;
    return names;
}

QStringList TQMPlaylistManager::FilePathsAsStrings() const
{
    QStringList paths;
    for (const auto &item : FInternalList)
        paths << item->FilePath;
    return paths;
}

// True means that the index is valid, not that tags were found; callers look at IsTagsLoaded for
// that. Streams are not opened. A file of unknown kind stays unloaded and is tried again on the
// next call.
bool TQMPlaylistManager::LoadTags(int ItemIndex)
{
    PQMPlaylistItem item = PlayListItem(ItemIndex);
    if (!item)
        return false;
    if (item->IsTagsLoaded || item->IsMMProtocol)
        return true;
    auto tags = std::make_unique<TQMAudioFiles>(item->FilePath);
    if (tags->IsKnown()) {
        // IsTagsLoaded is set together with AudioFile, and the writers rely on this when they use
        // AudioFile after testing the flag alone.
        item->AudioFile = std::move(tags);
        item->IsTagsLoaded = true;
    }
    return true;
}

bool TQMPlaylistManager::ReadPlaylistFile(const QString &FilePath, QByteArray &Data)
{
    const std::unique_ptr<QFile> file = platform::OpenFileForReading(FilePath);
    if (!file) {
        FLastError = QStringLiteral("The playlist \"%1\" cannot be read: %2").arg(FilePath, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (file->size() > MaxPlaylistFileSize) {
        FLastError = QStringLiteral("The playlist \"%1\" is too big: playlists are limited to %2 MB")
                         .arg(FilePath)
                         .arg(MaxPlaylistFileSize / (1024 * 1024));
        return false;
    }
    // The read has its own bound, so a file that grows after the size test cannot fill the memory.
    Data = file->read(MaxPlaylistFileSize + 1);
    if (file->error() != QFileDevice::NoError) {
        FLastError = QStringLiteral("The playlist \"%1\" cannot be read: %2").arg(FilePath, file->errorString());
        return false;
    }
    return true;
}

// Gives ptUnk for an unreadable file as well as for an unknown kind; in the first case FLastError
// has been set.
TQMPlaylistType TQMPlaylistManager::DetectPlaylistType(const QString &FilePath)
{
    QByteArray data;
    return ReadPlaylistFile(FilePath, data) ? DetectPlaylistTypeOf(data, FilePath) : ptUnk;
}

bool TQMPlaylistManager::LoadFromAnyFile(const QString &FilePath)
{
    QByteArray data;
    if (!ReadPlaylistFile(FilePath, data))
        return false;
    const TQMPlaylistType type = DetectPlaylistTypeOf(data, FilePath);
    if (type == ptUnk) {
        FLastError = QStringLiteral("\"%1\" is no playlist of a known kind").arg(FilePath);
        return false;
    }
    // The data read above served only to find the kind; LoadAs reads the file itself, since it can
    // also be called directly with a known type.
    return LoadAs(type, FilePath);
}

bool TQMPlaylistManager::LoadAs(TQMPlaylistType Type, const QString &FilePath)
{
    QByteArray data;
    if (!ReadPlaylistFile(FilePath, data))
        return false;
    QStringList entries;
    QString reason, cut;
    if (!ReadPlaylistEntries(Type, data, FilePath, entries, reason, cut)) {
        FLastError = QStringLiteral("The playlist \"%1\" cannot be read: %2").arg(FilePath, reason);
        return false;
    }
    QStringList paths;
    const QString folder = FolderOf(FilePath);
    for (const QString &entry : entries) {
        // Relative entries are resolved against the playlist's own folder, not the working
        // directory. The acceptance test follows, so it sees the final path.
        const QString path = MakeAbsolutePath(folder, entry);
        if (IsAcceptedPlaylistEntry(path))
            paths << path;
    }
    // When no entry is accepted, the current list and its path stay as they were, yet the call
    // still returns true.
    if (!paths.isEmpty()) {
        AssignList(paths);
        FPlaylistPath = FilePath;
    }
    FLastError.clear();
    // A playlist read in part counts as loaded: the result is true and FLastError holds the note,
    // so it has to be looked at even after success.
    if (!cut.isEmpty())
        FLastError = QStringLiteral("The playlist \"%1\" was read in part: %2").arg(FilePath, cut);
    return true;
}

bool TQMPlaylistManager::WriteWhole(const QString &FilePath, const QByteArray &Data)
{
    QString reason;
    if (platform::WriteRawFileWhole(platform::TextToFileName(FilePath), Data, reason)) {
        FPlaylistPath = FilePath;
        FLastError.clear();
        return true;
    }
    FLastError = QStringLiteral("The playlist \"%1\" cannot be written: %2").arg(FilePath, reason);
    return false;
}

// The index must be valid, because the item is fetched without a check. The result is empty for
// streams and for files whose tags cannot be read; otherwise it looks like "#EXTINF:215,Artist -
// Title", with the file name when both tags are empty.
QString TQMPlaylistManager::M3UInfoLine(int ItemIndex)
{
    LoadTags(ItemIndex);
    const TQMPlayListItem &item = *FInternalList[ItemIndex];
    if (!item.IsTagsLoaded)
        return {};
    QString shown = ArtistAndTitle(*item.AudioFile);
    if (shown.isEmpty())
        shown = item.Filename;
    return QStringLiteral("#EXTINF:%1,%2").arg(item.AudioFile->DurationSec()).arg(shown);
}

bool TQMPlaylistManager::SaveToM3U(const QString &FilePath, bool AsUTF8, bool WithBOM, bool AsExtended,
                                   bool ForceExtension)
{
    QString path = FilePath;
    if (ForceExtension)
        path = WithExtension(path, AsUTF8 ? QStringLiteral(".m3u8") : QStringLiteral(".m3u"));
    QStringList lines;
    if (AsExtended)
        lines << QStringLiteral("#EXTM3U");
    for (int i = 0; i < Count(); ++i) {
        if (AsExtended) {
            const QString info = M3UInfoLine(i);
            if (!info.isEmpty())
                lines << info;
        }
        lines << FInternalList[i]->FilePath;
    }
    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    QByteArray data;
    if (AsUTF8) {
        // The text goes through the file name codec so that the paths come out as the bytes of the
        // names. The byte order mark is written in this branch alone; WithBOM has no effect on the
        // system encoding.
        data = (WithBOM ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + platform::TextToFileName(text);
    } else {
        QStringEncoder encoder(QStringConverter::System);
        data = encoder(text);
        // Stops rather than write a list whose paths no longer name their files. Nothing has been
        // written at this point, so an existing file keeps its content.
        if (encoder.hasError()) {
            FLastError = QStringLiteral("The playlist \"%1\" cannot be written: the system's code page cannot hold "
                                        "every name; save it as UTF-8")
                             .arg(path);
            return false;
        }
    }
    return WriteWhole(path, data);
}

bool TQMPlaylistManager::SaveToXSPF(const QString &FilePath, bool ForceExtension)
{
    const QString path = ForceExtension ? WithExtension(FilePath, QStringLiteral(".xspf")) : FilePath;
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("playlist"));
    xml.writeDefaultNamespace(QStringLiteral("http://xspf.org/ns/0/"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    xml.writeTextElement(QStringLiteral("title"), QFileInfo(path).completeBaseName());
    xml.writeStartElement(QStringLiteral("trackList"));
    for (int i = 0; i < Count(); ++i) {
        LoadTags(i);
        const TQMPlayListItem &item = *FInternalList[i];
        xml.writeStartElement(QStringLiteral("track"));
        // The location must lead back to the file and is therefore the encoded URL, while the
        // title below is made for reading and may replace bytes.
        xml.writeTextElement(QStringLiteral("location"), ItemUrl(item));
        const TQMAudioFiles *tags = item.IsTagsLoaded ? item.AudioFile.get() : nullptr;
        xml.writeTextElement(QStringLiteral("title"),
                             DisplayText(tags && !tags->Title().isEmpty() ? tags->Title() : item.Filename));
        if (tags && !tags->Artist().isEmpty())
            xml.writeTextElement(QStringLiteral("creator"), tags->Artist());
        if (tags && !tags->Album().isEmpty())
            xml.writeTextElement(QStringLiteral("album"), tags->Album());
        // The tag holds seconds and the element takes milliseconds, so 215 becomes 215000.
        // Widening comes before the multiplication so that long durations do not overflow an int.
        // An unknown length writes no element.
        if (tags && tags->DurationSec() > 0)
            xml.writeTextElement(QStringLiteral("duration"), QString::number(qint64(tags->DurationSec()) * 1000));
        xml.writeEndElement();
    }
    // Closes trackList; the next call closes playlist.
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError()) {
        FLastError = QStringLiteral("The playlist \"%1\" cannot be written: its XML could not be made").arg(path);
        return false;
    }
    return WriteWhole(path, data);
}

// Writes the bare paths, one per line, without header, tags or byte order mark, and takes the file
// name as given without adding an extension.
bool TQMPlaylistManager::SaveToFile(const QString &FilePath, TPlaylistEncoding aEncoding)
{
    const QString text = FilePathsAsStrings().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    if (aEncoding == TPlaylistEncoding::Utf8)
        return WriteWhole(FilePath, platform::TextToFileName(text));
    QStringEncoder encoder(QStringConverter::System);
    const QByteArray data = encoder(text);
    if (encoder.hasError()) {
        FLastError = QStringLiteral("The list \"%1\" cannot be written: the system's code page cannot hold every "
                                    "name; save it as UTF-8")
                         .arg(FilePath);
        return false;
    }
    return WriteWhole(FilePath, data);
}

TQMPlaylistManager &GetPlaylistManager()
{
    // Built on the first call and shared by its callers, so a list loaded in one place is seen in
    // the others.
    static TQMPlaylistManager manager;
    return manager;
}

} // namespace viewer
