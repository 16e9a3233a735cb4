#pragma once

#include "fileops/uFTPInArchive.h"

#include <QIODevice>
#include <QList>

#include <functional>
#include <memory>

// The writing side of an FTP connection: uploads, new folders, renames and
// deletes, each taken as a batch list.
namespace fileops {

struct TFTPBatchItem {
    // Upload: remote path below the target folder ("\" or "/" between
    // folders); rename: the new name; delete: the item's remote path.
    QString PackedPath;
    // Upload: the local source file (or folder); delete: the item's name.
    QString FileName;
    bool IsFolder = false;
    qint64 Size = 0;
    // Rename: FTPModRename marks the item; delete: FTPModKeep keeps it.
    int Modification = 0;

    bool IsEmpty() const { return PackedPath.isEmpty() && FileName.isEmpty(); }
};
using TFTPBatchList = QList<TFTPBatchItem>;

constexpr int FTPModRename = 2;
constexpr int FTPModKeep = 4;

// Opens a local source file for an upload; null when it cannot be read.
using T7zGetSrcClassicStreamCallBack = std::function<std::unique_ptr<QIODevice>(const QString &FileName)>;

class TFTPOutArchive : public TFTPInArchive {
public:
    TFTPOutArchive();

    // Entries for the files of Folder matching Mask (and, when Recursive,
    // of its subfolders, each also as a folder entry so that empty ones
    // are created) below PackedName. Links to folders are not entered.
    static void AddFilesToCustomBatchList(const QString &Folder, const QString &PackedName, const QString &Mask,
                                          bool Recursive, TFTPBatchList &List);
    static void AddFileToCustomBatchList(const QString &File, const QString &PackedPath, TFTPBatchList &List);
    // A folder entry; LocalFolder names the local folder it stands for
    // (removed by a move once its content went).
    static void CreateFolderTree(const QString &PackedPath, TFTPBatchList &List, const QString &LocalFolder = {});
    static qint64 VolumeFileInBatchCust(const TFTPBatchList &List);

    void SetGetSrcClassicStreamCallBack(T7zGetSrcClassicStreamCallBack Callback) { FGetSrcStream = std::move(Callback); }
    // A move: each local file goes once the server holds all of it, and
    // each local folder once it is empty.
    void SetMoveSources(bool Move) { FMoveSources = Move; }

    // Each answers true when every item succeeded; an item's result goes
    // through the progress callback, ItemErrors() names each failure.
    bool AddItems(const TFTPBatchList &List);
    // Slots follow the current listing: slot i renames item i.
    bool RenameItem(const TFTPBatchList &List);
    bool DeleteItems(const TFTPBatchList &List);

    bool CreateRemoteFolderTree(QByteArray Path, const QByteArray &Base);
    // Deletes Parent + Name with its contents; links are removed, never
    // entered.
    bool DeleteRemoteFolder(const QByteArray &Parent, const QByteArray &Name, int Depth = 0);

private:
    bool EnterOrCreateFolder(const QByteArray &Segment);
    void AskAfterError(const QString &Path);
    void StartRun();
    bool UploadFile(const TFTPBatchItem &Item, const QByteArray &Base, const QByteArray &Packed);
    // Stores Source as StoredAs and checks that the server holds all of
    // it; otherwise deletes what arrived and names the failure after Remote.
    bool StoreVerified(QIODevice &Source, const QByteArray &Remote, const QByteArray &StoredAs);
    // For a server that refuses renames: straight under the final name.
    bool StoreInPlace(QIODevice &Source, const QByteArray &Remote);
    // What the server holds of Remote: SIZE, else its listing; -1 unknown.
    qint64 StoredSize(const QByteArray &Remote);
    // caRefuse: an existing file no one was asked about stays as it is.
    enum TCollisionAnswer { caUpload, caSkip, caRefuse, caCancel };
    TCollisionAnswer AnswerCollision(const QByteArray &Base, const QByteArray &Packed);

    bool RemoveMovedSource(const TFTPBatchItem &Item);
    void RemoveMovedFolders(const QStringList &Folders);

    T7zGetSrcClassicStreamCallBack FGetSrcStream;
    bool FMoveSources = false;
    TDlgMessModalResult FConfirmFileAlreadyExists = dmmrNone;
    // The server refused a rename as unknown or not allowed: no more
    // temporary names on this connection.
    bool FRenameRefused = false;
};

} // namespace fileops
