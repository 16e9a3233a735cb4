#pragma once

#include "fileops/uArcBaseNonWinFS.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>

namespace platform {
class TLocalFileTimes;
} // namespace platform

// Archives read through a packer plug-in: a native shared library, found in
// the plug-in folders only, that exports these C entry points (names passed
// as the raw bytes of the file names):
//
//   void *OpenArchive(tOpenArchiveData *ArchiveData);       required
//   int   ReadHeader(void *Archive, tHeaderData *Header);   required
//   int   ProcessFile(void *Archive, int Operation,         required
//                     char *DestPath, char *DestName);
//   int   CloseArchive(void *Archive);                      required
//   int   GetPackerCaps(void);                              required
//   int   CanYouHandleThisFile(char *FileName);             detection by content
//   void  SetProcessDataProc(void *Archive,                 needed to extract
//                            int (*DataProc)(char *FileName, int Size));
//
// The records are the plain C structures below as this machine lays them out
// (natural alignment, 64-bit pointers). Results are 0 or the codes 10 to 24
// of uArcBaseNonWinFS.h. The plug-in lists and extracts; it never packs,
// renames or deletes through this host.
extern "C" {

struct tOpenArchiveData {
    char *ArcName;
    int OpenMode;
    int OpenResult;
    char *CmtBuf;
    int CmtBufSize;
    int CmtSize;
    int CmtState;
};

struct tHeaderData {
    char ArcName[260];
    char FileName[260];
    int Flags;
    int PackSize;
    int UnpSize;
    int HostOS;
    int FileCRC;
    int FileTime;
    int UnpVer;
    int Method;
    int FileAttr;
    char *CmtBuf;
    int CmtBufSize;
    int CmtSize;
    int CmtState;
};

using tProcessDataProc = int (*)(char *FileName, int Size);
}

#if defined(__x86_64__)
static_assert(sizeof(tOpenArchiveData) == 40);
static_assert(offsetof(tHeaderData, CmtBuf) == 560 && sizeof(tHeaderData) == 584);
#endif

namespace fileops {

// Texts in the language in force: its constant of the same name, else
// English. Asked at each use, so that workers never read a text that the
// window changes.
QString QMArcErrPackerNotFound();
QString QMArcErrPackerNotLoaded();
QString QMArcErrPackerEntryMissing();
QString QMArcErrPackerUnknownCode();
QString QMArcErrPackerUsed();
QString QMArcErrPackerBusy();

// Where packer plug-ins may lie; the program registers the plug-in folders
// at start-up. Without a registration no plug-in is loaded.
void RegisterPackerPluginFolders(std::function<QStringList()> Folders);
// The library a packer association names, when it may be loaded: a bare
// file name looked up in the plug-in folders, or a path that lies in one of
// them (links resolved). Otherwise empty, with the reason in Refusal.
QString PackerPluginLibraryPath(const QString &Configured, QString &Refusal);

// The done bytes of the current file after the plug-in reports Size for a
// file of Volume bytes: a count of bytes (added when SameFile, else taken
// as is), -1 to -100 a percentage of the file, below -100 the whole
// archive's percentage, which changes nothing.
qint64 PackerDataProcDone(qint64 Done, qint64 Volume, int Size, bool SameFile);

class TArcWCXNonWinFS : public TArcBaseNonWinFS {
public:
    TArcWCXNonWinFS();
    ~TArcWCXNonWinFS() override;

    // Loads the plug-in and lists the whole archive; the archive stays open
    // until CloseNonWinFS.
    void OpenNonWinFS(const QString &NonWinFSPath) override;
    void CloseNonWinFS() override;
    // On the worker: extracts the selection (all without one). Each file is
    // written under a hidden temporary name beside its target and renamed
    // in only when the plug-in reports it complete.
    void ThreadGetFiles(TTrdNonFS &Thread, const QStringList &SrcFullPaths, const QString &ContainerPath,
                        const QString &DstFullPath, const QString &NonFSRootDir) override;
    bool IsOperationThreadRunning() const override;
    // Packing, renaming, deleting and new folders are never offered, whatever
    // the plug-in's capability word says.
    bool CompareCapsToNonFSCaps(int HandlerCaps, TNonWinFSCaps CapsToMatch) const override;
    bool CanYouHandleThis(const QString &FilePath) override;
    // "<extension> archive", as for the archives the library reads.
    QString ContainerKindText() const override;

private:
    using TOpenArchive = void *(*)(tOpenArchiveData *);
    using TReadHeader = int (*)(void *, tHeaderData *);
    using TProcessFile = int (*)(void *, int, char *, char *);
    using TCloseArchive = int (*)(void *);
    using TGetPackerCaps = int (*)();
    using TCanYouHandleThisFile = int (*)(char *);
    using TSetProcessDataProc = void (*)(void *, tProcessDataProc);

    // Loads the library once; raises when it may not or cannot be loaded or
    // lacks a required entry point (the type then becomes none).
    void LoadPlugin();
    void FreePlugin();
    // Opens the archive in a mode (0 list, 1 extract); raises on failure.
    void OpenHandle(int OpenMode);
    // The entry a header names, as the list keeps it.
    QString EntryPathOf(const tHeaderData &Header) const;
    PFSItem ItemOf(const tHeaderData &Header, quint64 ArchiveTime, platform::TLocalFileTimes &LocalTimes);
    // The failure text of a plug-in result, naming the archive, the entry
    // when there is one, and the plug-in.
    QString CodeText(int Code, const QString &Entry = QString()) const;
    [[noreturn]] void Fail(int Code, const QString &Entry = QString());

    // The extraction walk, on the worker.
    int ExtractEntries(TTrdNonFS &Thread, bool Everything);
    int ExtractEntry(TTrdNonFS &Thread, const tHeaderData &Header, const QString &Entry);
    // The overwrite question and the folder of Target; false when nothing is
    // to be written there (Failed tells a failure from a refusal).
    bool PrepareDestination(TTrdNonFS &Thread, QString &Target, bool &Failed);
    static int DataProc(char *FileName, int Size);

    TOpenArchive OpenArchive = nullptr;
    TReadHeader ReadHeader = nullptr;
    TCloseArchive CloseArchive = nullptr;
    TProcessFile ProcessFile = nullptr;
    TSetProcessDataProc SetProcessDataProc = nullptr;
    TGetPackerCaps GetPackerCaps = nullptr;
    TCanYouHandleThisFile CanYouHandleThisFile = nullptr;
    void *WCXHandle = nullptr;
    void *hArcData = nullptr;
    tOpenArchiveData OAD{};
    QByteArray FArcNameBytes;
    QString FLibraryPath;

    // The extraction under way (worker only).
    TTrdNonFS *FThread = nullptr;
    QString FDstExtractDirectory;
    QString FLastFolderMade;
    QStringList FRefusedEntries;
    // The name the current file is handed to the plug-in under.
    QByteArray FHandedName;
    qint64 FVolDoneBeforeFile = 0;
};

} // namespace fileops
