#pragma once

#include "platform/FindData.h"
#include "platform/ShellTypes.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// The streams the archive engine reads and writes through: one file, or a
// chain of numbered volume files (name.7z.001, .002, ...) read as one
// stream; plus file opening that never raises, time conversion and the
// small file search the packing batch is built with.
namespace fileops {

using platform::HRESULT;

// How a seek counts its offset.
enum : quint32 { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

enum TStreamOwnership { soReference, soOwned };

// Called with its sender when an adapter is destroyed.
using T7zStreamFreedCallback = std::function<void(void *Sender)>;

// A file opened by path without raising: on failure it stays closed, and
// reads and writes through it fail. Mode 0xFF00 creates (or truncates) the
// file for reading and writing; otherwise the low two bits are the access
// (0 read, 1 write, 2 both) of an existing file and bits 4 to 7 the sharing
// (0x00 to 0x40), which Linux does not enforce.
class TUnicodeFileStream : public QFile {
public:
    static constexpr quint16 fmCreate = 0xFF00;
    TUnicodeFileStream(const QString &FileName, quint16 Mode);
};

// Presents a file or a volume chain to the archive engine. Volume 1 is the
// given file; with LookForParts a name ending in .000 or .001 brings in the
// following volumes at once, so the size the engine asks first is the
// chain's. Results are the engine's: 0 success, 1 a read that failed, a
// failure code built from the system error otherwise.
class T7zStream {
public:
    T7zStream(QFile *Stream, const QString &ArcName, bool LookForParts, void *Sender,
              T7zStreamFreedCallback Callback, TStreamOwnership Ownership, bool ApplyDateAndAttr = false,
              quint32 dwLowDateTime = 0, quint32 dwHighDateTime = 0, quint32 AttrToApply = 0);
    ~T7zStream();
    T7zStream(const T7zStream &) = delete;
    T7zStream &operator=(const T7zStream &) = delete;

    HRESULT Read(void *Data, quint32 Size, quint32 *Processed);
    HRESULT Seek(qint64 Offset, quint32 Origin, quint64 *NewPosition);
    HRESULT Write(const void *Data, quint32 Size, quint32 *Processed);
    HRESULT SetSize(quint64 Size);
    HRESULT GetSize(quint64 *Size);
    HRESULT Flush();

    // Volume Index (0 the first), null beyond the last found.
    QFile *GetStream(int Index) const;
    bool Multivolume() const { return FMultivolume; }
    QStringList VolumeNames() const { return FStreamName; }

private:
    bool FindNextParts();
    bool OpenVolume(int Index);
    qint64 LogicalSize() const;
    HRESULT ReadSingle(char *Data, quint32 Size, quint32 *Processed);
    HRESULT ReadVolumes(char *Data, quint32 Size, quint32 *Processed);
    void StampAndClose(int Index);

    // Entry 0 is the given stream; later volumes are opened on demand.
    std::vector<QFile *> FStream;
    std::vector<std::unique_ptr<QFile>> FOpenedVolumes;
    QStringList FStreamName;
    std::vector<qint64> FVolumeSize;
    TStreamOwnership FOwnership;
    void *F7zStreamFreedSender;
    T7zStreamFreedCallback F7zStreamFreedCallback;
    QString FArcName;
    qint64 FArcPosition = 0;
    bool FMultivolume = false;
    bool FApplyDateAndAttr;
    quint32 FdwLowDateTime;
    quint32 FdwHighDateTime;
    quint32 FAttrToApply;
};

// The name of volume Number of a chain whose first volume is FirstVolume
// (its extension, three digits at least, replaced).
QString VolumeName(const QString &FirstVolume, int Number);

// A file time (UTC, 100-ns ticks since 1601) of a date-time and back; the
// date-time's own zone counts, local time by default.
quint64 DateTimeToUTCFileTime(const QDateTime &DateTime);
QDateTime UTCFileTimeToDateTime(quint64 FileTime);

// One result of the file search.
struct TSearchRecEntry {
    quint32 Time = 0; // modification time, local, as a DOS date-time
    quint32 Size = 0; // the low 32 bits
    quint32 Attr = 0;
    QString Name;
    quint32 ExcludeAttr = 0;
    platform::FindData FindData;
    // The matches not returned yet; empty once closed.
    QStringList Pending;
    QString Folder;
};

// Searches the folder of Path for names matching its last component (* and
// ?, letter case ignored). Entries carrying the hidden, system, volume or
// folder bit that Attr does not ask for are skipped. Answers 0, or the
// system error (ERROR_FILE_NOT_FOUND when nothing matches,
// ERROR_PATH_NOT_FOUND without the folder, ERROR_NO_MORE_FILES at the end).
quint32 FindFirstEntry(const QString &Path, quint32 Attr, TSearchRecEntry &F);
quint32 FindNextEntry(TSearchRecEntry &F);
void FindCloseEntry(TSearchRecEntry &F);

constexpr quint32 ERROR_NO_MORE_FILES = 18;

} // namespace fileops
