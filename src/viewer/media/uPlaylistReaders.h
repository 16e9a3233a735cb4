#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reading playlist files of other players. A playlist is outside input:
// its entries are only data (paths and URLs to offer), nothing in it is
// opened or fetched here, and XML playlists are read without fetching any
// external entity.
namespace viewer {

enum TQMPlaylistType { ptUnk, ptM3U, ptASX, ptPLS, ptXSPF, ptWPL, ptMPCPL, ptLAP, ptiTunesXML };

// Playlist files larger than this are refused rather than read.
inline constexpr qint64 MaxPlaylistFileSize = 50 * 1024 * 1024;
// Entries past this many are left out, and said to be.
inline constexpr qsizetype MaxPlaylistEntries = 100000;
// XML playlists nest a handful of levels; deeper ones are refused.
inline constexpr qsizetype MaxXmlDepth = 64;

// The text of a playlist file: a byte-order mark selects UTF-8 or UTF-16;
// without one, UTF-8 when AsUtf8 or when the bytes are valid UTF-8, else
// Latin-1 (the usual code page of playlists written elsewhere).
QString PlaylistText(const QByteArray &Data, bool AsUtf8);

// The type by the first non-empty line (an XML file by its root element),
// else by the file name's extension. A ".txt" file is a plain list when
// its lines name only sound, video or streams, else no playlist.
TQMPlaylistType DetectPlaylistTypeOf(const QByteArray &Data, const QString &FileName);

// The entries of a playlist as written in it, in order, trimmed, empty
// ones skipped. False (with the reason in Error) when the format's own
// rules say the file is not one of its kind; true with no entries is a
// readable playlist that lists nothing. A playlist of more than
// MaxPlaylistEntries entries gives the first ones, with Cut saying so.
bool ReadPlaylistEntries(TQMPlaylistType Type, const QByteArray &Data, const QString &FileName,
                         QStringList &Entries, QString &Error, QString &Cut);

// An entry turned into a path: file: URLs become paths (percent escapes
// decoded to the name's bytes), stream URLs stay, an absolute path stays,
// a relative one is put under the playlist's folder ("\" read as "/").
// Entries written for Windows (a drive letter or a leading "\") stay as
// given.
QString MakeAbsolutePath(const QString &PlaylistFolder, const QString &ItemPath);

// Whether an entry, once made absolute, may be offered: file paths and
// http, https and file URLs; other schemes (pipes, sockets, local
// concatenations ...) are dropped.
bool IsAcceptedPlaylistEntry(const QString &Path);

} // namespace viewer
