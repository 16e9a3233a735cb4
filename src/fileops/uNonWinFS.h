#pragma once

#include "fileops/sevenzip.h"
#include "fileops/uArcBaseNonWinFS.h"

#include <QString>

#include <functional>
#include <memory>

// An archive browsed like a folder, read through the 7-Zip library: the
// format is found by content, every entry is listed with its properties,
// and an encrypted archive asks for its password.
namespace fileops {

class TformGetPassword;

// Texts; the language module replaces them at start-up.
extern QString QMArcErrOpenArc;
extern QString QMArcPlugInUsed;
extern QString QMArcStatsNbrFolders;
extern QString QMArcStatsNbrFiles;
extern QString QMArcStatsUnpackSize;
extern QString QMArcStatsPackedSize;

class TArcSevenZipNonWinFS : public TArcBaseNonWinFS {
public:
    explicit TArcSevenZipNonWinFS(const QString &LibraryPath = QString(DefaultSevenZipLibrary));
    ~TArcSevenZipNonWinFS() override;

    // The extraction body belongs to the archive worker, not to browsing.
    void ThreadGetFiles(TTrdNonFS &Thread, const QStringList &SrcFullPaths, const QString &ContainerPath,
                        const QString &DstFullPath, const QString &NonFSRootDir) override;
    void OpenNonWinFS(const QString &NonWinFSPath) override;
    void CloseNonWinFS() override;
    bool IsOperationThreadRunning() const override { return ThreadRunningCount > 0; }
    bool CanYouHandleThis(const QString &FilePath) override;
    QString GetItemsProperties(bool FullArchive, PFSItem Item) override;

    // Shows the password dialog and answers whether it was confirmed; the
    // default runs it modally. Tests answer in its place.
    using TPasswordDialogRunner = std::function<bool(TformGetPassword &Dialog)>;
    static TPasswordDialogRunner PasswordDialogRunner;

    std::unique_ptr<I7zInArchive> InArchive;
    QString Plugin;
    GUID ClassID{};
    int ThreadRunningCount = 0;
    TArchiveType LastCheckedArcType() const { return bLastCheckedArcType; }

private:
    TArchiveType DetectArchiveType(const QString &Path);
    void SetClassIDForType(TArchiveType Type);
    void SetCapsForType(TArchiveType Type);
    // Lists every readable entry; the unreadable ones are named in the
    // last error text.
    void ReadItems(TArchiveType Format, const QString &InnerName, quint64 ArcTime);
    std::unique_ptr<TFSItem> ReadItem(quint32 Index, quint32 Count, TArchiveType Format, const QString &InnerName,
                                      quint64 ArcTime);
    HRESULT SevenZipPassword(QString &Answer);

    QString FLibraryPath;
    TArchiveType bLastCheckedArcType = atUnk;
    QString FLastCheckedFilename;
};

} // namespace fileops
