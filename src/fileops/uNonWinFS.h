#pragma once

#include "fileops/sevenzip.h"
#include "fileops/uArcBaseNonWinFS.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// An archive browsed like a folder, read through the 7-Zip library: the
// format is found by content, every entry is listed with its properties,
// and an encrypted archive asks for its password.
namespace fileops {

// Texts; the language module replaces them at start-up.
extern QString QMArcErrOpenArc;
extern QString QMArcPlugInUsed;
extern QString QMArcStatsNbrFolders;
extern QString QMArcStatsNbrFiles;
extern QString QMArcStatsUnpackSize;
extern QString QMArcStatsPackedSize;
extern QString QMArcErrUnsuppMethod;
extern QString QMArcErrBadData;
extern QString QMArcErrBadArchive;
extern QString QMArcErrCmdFTP;
extern QString QMUnexpectedError;
extern QString QMOpsTrdErrTermination;
extern QString QMArcErrWriteFile;

class TArcSevenZipNonWinFS : public TArcBaseNonWinFS {
public:
    explicit TArcSevenZipNonWinFS(const QString &LibraryPath = QString(DefaultSevenZipLibrary));
    ~TArcSevenZipNonWinFS() override;

    // The worker's extraction: each file is written under a temporary name
    // beside its target and renamed in, dated and given its permissions only
    // when the library reports it complete; a failed, cancelled or refused
    // item leaves nothing behind.
    void ThreadGetFiles(TTrdNonFS &Thread, const QStringList &SrcFullPaths, const QString &ContainerPath,
                        const QString &DstFullPath, const QString &NonFSRootDir) override;
    // The changes, on the worker thread: each writes a new archive and
    // replaces the old one only when it is complete (uArchiveChanges.h).
    // Creation takes its settings from the multi-archive worker.
    void ThreadPutFiles(TTrdNonFS &Thread, const QStringList &SrcFullPaths, const QString &ContainerPath,
                        const QString &DstFullPath) override;
    void ThreadRenameItem(TTrdNonFS &Thread, const QString &ItemPath, const QString &NewFullPath) override;
    void ThreadAddItems(TTrdNonFS &Thread, const QStringList &SrcFullPaths, bool CreateDir) override;
    void ThreadDeleteItems(TTrdNonFS &Thread, const QStringList &SrcFullPaths) override;
    void OpenNonWinFS(const QString &NonWinFSPath) override;
    void CloseNonWinFS() override;
    bool IsOperationThreadRunning() const override { return ThreadRunningCount > 0; }
    bool CanYouHandleThis(const QString &FilePath) override;
    QString GetItemsProperties(bool FullArchive, PFSItem Item) override;

    std::unique_ptr<I7zInArchive> InArchive;
    QString Plugin;
    GUID ClassID{};
    int ThreadRunningCount = 0;
    TArchiveType LastCheckedArcType() const { return bLastCheckedArcType; }

private:
    // The archive a change writes: the worker's container, else the open one.
    QString ChangedArchive(const TTrdNonFS &Thread) const;
    TArchiveType DetectArchiveType(const QString &Path);
    void SetClassIDForType(TArchiveType Type);
    void SetCapsForType(TArchiveType Type);
    // Lists every readable entry; the unreadable ones are named in the
    // last error text.
    void ReadItems(TArchiveType Format, const QString &InnerName, quint64 ArcTime);
    std::unique_ptr<TFSItem> ReadItem(quint32 Index, quint32 Count, TArchiveType Format, const QString &InnerName,
                                      quint64 ArcTime);
    HRESULT SevenZipPassword(QString &Answer);
    HRESULT SevenZipWorkerPassword(TTrdNonFS &Thread, QString &Answer);

    // The extraction callbacks, on the worker thread.
    struct TPendingFile;
    std::vector<quint32> IndexesToExtract(const QStringList &SrcFullPaths) const;
    void RunExtraction(TTrdNonFS &Thread, const std::vector<quint32> &Indexes);
    HRESULT SevenZipExtractStream(TTrdNonFS &Thread, quint32 Index, ISequentialOutStream **OutStream);
    // The temporary file for Target (named TempPath) after the overwrite
    // question; none when the user declined or it cannot be made (then
    // Failed is set).
    std::unique_ptr<QFile> SevenZipDestStream(TTrdNonFS &Thread, QString &Target, QString &TempPath, bool &Failed);
    HRESULT SevenZipProgress(TTrdNonFS &Thread, bool Total, qint64 Value);
    void SevenZipItemResult(TTrdNonFS &Thread, quint32 Code);
    void DiscardPendingFile();
    bool CurrentItemIsEncrypted() const;
    quint32 AttributesWithMode(quint32 Index, quint32 Attributes) const;
    void ShowStreamFailure(TTrdNonFS &Thread, const QString &Target);

    QString FLibraryPath;
    TArchiveType bLastCheckedArcType = atUnk;
    QString FLastCheckedFilename;
    // The listed entry of each library index; none for unlisted ones.
    std::vector<PFSItem> FItemOfIndex;
    QString FDstExtractDirectory;
    // The folder the last extracted file went into: the next file of the
    // same folder needs no folder creation.
    QString FLastFolderMade;
    qint64 FLastFilePosTaken = 0;
    std::shared_ptr<TPendingFile> FPendingFile;
    quint32 FUmask = 022;
    // The item the library extracts now.
    std::optional<quint32> FCurrentIndex;
    bool FPasswordGiven = false;
    // Entries not written because their names lead out of the destination.
    QStringList FRefusedEntries;
};

} // namespace fileops
