#pragma once

#include "viewer/media/uPlaylistReaders.h"
#include "viewer/media/uQMAudioFiles.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The list of media items the viewer plays, loaded from and saved to
// playlist files. The manager does file work (reading playlists, tags) and
// is tied to no thread: a window runs loads and saves on a worker and hands
// the resulting list over.
namespace viewer {

struct TQMPlayListItem {
    QString Filename; // the name part of the path, or the whole URL of a stream
    QString FilePath; // the path or URL as added
    bool IsMMProtocol = false;
    bool IsTagsLoaded = false;
    std::unique_ptr<TQMAudioFiles> AudioFile; // made by LoadTags
    bool Selected = false;
};
using PQMPlaylistItem = TQMPlayListItem *;

enum class TPlaylistEncoding { System, Utf8 };

class TQMPlaylistManager {
public:
    int Count() const { return int(FInternalList.size()); }
    // The playlist file last loaded or saved.
    QString PlaylistPath() const { return FPlaylistPath; }
    // Why the last load or save failed, naming the file.
    QString LastError() const { return FLastError; }

    // The new item's index, or -1 when the path is empty once blanks and
    // control characters are trimmed.
    int AddPlaylistItemPath(const QString &FilePath);
    void RemovePlaylistItem(int ItemIndex);
    void ClearPlaylist();
    void AssignList(const QStringList &FilePathsList);
    // Null for an index outside the list.
    PQMPlaylistItem PlayListItem(int ItemIndex) const;
    int IndexOfItem(PQMPlaylistItem Item) const;
    QStringList FileNamesAsStrings() const;
    QStringList FilePathsAsStrings() const;
    // Reads the item's tags once; false only for an index outside the list.
    // A file without readable tags leaves the item without them.
    bool LoadTags(int ItemIndex);

    TQMPlaylistType DetectPlaylistType(const QString &FilePath);
    // Replaces the list with the playlist's entries when it has any; false
    // (the list unchanged, LastError set) when the file is missing, of no
    // known kind or not readable as its kind. True with LastError saying
    // what was left out of a playlist read in part.
    bool LoadFromAnyFile(const QString &FilePath);
    bool LoadFromM3U(const QString &FilePath) { return LoadAs(ptM3U, FilePath); }
    bool LoadFromASX(const QString &FilePath) { return LoadAs(ptASX, FilePath); }
    bool LoadFromPLS(const QString &FilePath) { return LoadAs(ptPLS, FilePath); }
    bool LoadFromXSPF(const QString &FilePath) { return LoadAs(ptXSPF, FilePath); }
    bool LoadFromWPL(const QString &FilePath) { return LoadAs(ptWPL, FilePath); }
    bool LoadFromMPCPL(const QString &FilePath) { return LoadAs(ptMPCPL, FilePath); }
    bool LoadFromLAP(const QString &FilePath) { return LoadAs(ptLAP, FilePath); }
    bool LoadFromiTunesXML(const QString &FilePath) { return LoadAs(ptiTunesXML, FilePath); }

    // Writes M3U ("#EXTM3U" and "#EXTINF" lines when AsExtended), CR LF
    // line ends; ForceExtension appends ".m3u8" (UTF-8) or ".m3u". The file
    // is replaced only once it is complete. False with LastError set.
    bool SaveToM3U(const QString &FilePath, bool AsUTF8, bool WithBOM, bool AsExtended, bool ForceExtension);
    bool SaveToXSPF(const QString &FilePath, bool ForceExtension);
    // The paths of all items, one a line.
    bool SaveToFile(const QString &FilePath, TPlaylistEncoding aEncoding);

private:
    bool LoadAs(TQMPlaylistType Type, const QString &FilePath);
    bool ReadPlaylistFile(const QString &FilePath, QByteArray &Data);
    bool WriteWhole(const QString &FilePath, const QByteArray &Data);
    QString M3UInfoLine(int ItemIndex);

    QString FPlaylistPath;
    QString FLastError;
    std::vector<std::unique_ptr<TQMPlayListItem>> FInternalList;
};

// The playlist every viewer window of the process shares.
TQMPlaylistManager &GetPlaylistManager();

} // namespace viewer
