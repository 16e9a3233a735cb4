/*
 * Changes an FTP server from batch lists: builds upload lists out of local folders, then uploads,
 * renames or deletes what a list names. A run starts with StartRun, works through the list over
 * the shared FTPObj connection and reports a result for each item it handles. One failed item
 * makes the run answer false but does not end it; uploads and deletes stop early once
 * FProcessAborted is set or the run is cancelled. An upload goes through the collision question, a
 * transfer whose stored size is compared with the source, and, when moving, the removal of the
 * local source. Remote paths are joined as bytes onto a base that ends in a slash, and the helpers
 * that change the working folder matter to later commands that use bare names.
 */
#include "fileops/uFTPOutArchive.h"

#include "fileops/uFileOpsTexts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace fileops {

namespace {

// A server may present a folder loop; deleting stops this deep.
constexpr int MaxFolderDepth = 64;

// Path is taken by value because replace() changes it in place. A packed path "docs\a.txt" goes to
// the server as "docs/a.txt".
QByteArray Encoded(QString Path)
{
    return EncodeServerText(Path.replace(u'\\', u'/'));
}

// Null tells UploadFile that the file cannot be read; it reports that and the run goes on.
std::unique_ptr<QIODevice> OpenLocalFile(const QString &FileName)
{
    auto file = std::make_unique<QFile>(FileName);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}

} // namespace

// The opener is a replaceable function, so content can come from something other than a local
// file; UploadFile treats an empty function like an unreadable file.
TFTPOutArchive::TFTPOutArchive() : FGetSrcStream(OpenLocalFile) {}

// Packed names are the path below Folder with PackedName in front: for Folder "/home/docs" and
// PackedName "docs", the file "/home/docs/x/y.txt" becomes "docs/x/y.txt". Mask filters files
// only, so a recursive run also lists subfolders in which nothing matches. Folder itself gets no
// entry.
void TFTPOutArchive::AddFilesToCustomBatchList(const QString &Folder, const QString &PackedName, const QString &Mask,
                                               bool Recursive, TFTPBatchList &List)
{
    const QDir root(Folder);
    QDirIterator it(Folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    Recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    const QString prefix = PackedName.isEmpty() ? QString() : PackedName + u'/';
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString packed = prefix + root.relativeFilePath(info.filePath());
        if (info.isDir()) {
            // A link to a folder gets no entry, and the iterator does not descend into it either,
            // since it is not told to follow links. That keeps a link pointing back up from
            // looping.
            if (Recursive && !info.isSymLink())
                CreateFolderTree(packed, List, info.filePath());
        } else if (QDir::match(Mask.isEmpty() ? QStringLiteral("*") : Mask, info.fileName())) {
            AddFileToCustomBatchList(info.filePath(), packed, List);
        }
    }
}

void TFTPOutArchive::AddFileToCustomBatchList(const QString &File, const QString &PackedPath, TFTPBatchList &List)
{
    // The size is the one at listing time and feeds the volume total; the check after the transfer
    // asks the opened source for its size instead.
    List.append({PackedPath, File, false, QFileInfo(File).size(), 0});
}

void TFTPOutArchive::CreateFolderTree(const QString &PackedPath, TFTPBatchList &List, const QString &LocalFolder)
{
    // LocalFolder is kept as the item's FileName, which AddItems reads to know which local folders
    // a move may remove. An empty one means there is none to remove.
    List.append({PackedPath, LocalFolder, true, 0, 0});
}

qint64 TFTPOutArchive::VolumeFileInBatchCust(const TFTPBatchList &List)
{
    // Folders are listed with size 0, so two files of 300 and 200 bytes and a folder give 500.
    qint64 total = 0;
    for (const TFTPBatchItem &item : List)
        total += item.Size;
    return total;
}

// Clears what the previous run left behind, so an old abort or cancel does not end the new run at
// its first item. FRenameRefused is not touched here.
void TFTPOutArchive::StartRun()
{
    FItemErrors.clear();
    FProcessAborted = false;
    ResetCancel();
    // Listings cached before the change no longer tell the truth.
    FTPClearCache();
}

void TFTPOutArchive::AskAfterError(const QString &Path)
{
    // With nobody to ask, the run carries on with the remaining items.
    if (!HasQuestion())
        return;
    const QString text = LastResult() + QStringLiteral("\r\n") + Path + QStringLiteral("\r\n\r\n") +
                         FileOpsText("QMListConfirmContinueFTPafterErr", "Do you want to continue with the remaining items");
    // Only sets the flag; the calling loop looks at it after the item and stops there.
    if (Ask({btYes, btNo}, dtError, text) == dmmrNo)
        FProcessAborted = true;
}

// Entering is tried first, so an existing folder is not created again. On success the working
// folder is Segment, which lets the next call go one level deeper.
bool TFTPOutArchive::EnterOrCreateFolder(const QByteArray &Segment)
{
    return FTPObj->ChangeWorkingDir(Segment) || (FTPObj->CreateDir(Segment) && FTPObj->ChangeWorkingDir(Segment));
}

// Makes Path below Base one segment at a time: "/a/b/" enters or creates "a", then "b" inside it.
// Empty segments from doubled slashes are skipped.
bool TFTPOutArchive::CreateRemoteFolderTree(QByteArray Path, const QByteArray &Base)
{
    if (Path.startsWith('/'))
        Path.remove(0, 1);
    if (Path.endsWith('/'))
        Path.chop(1);
    bool ok = FTPObj->ChangeWorkingDir(Base);
    for (const QByteArray &segment : Path.split('/'))
        if (!segment.isEmpty() && !EnterOrCreateFolder(segment))
            ok = false;
    // Back to Base, since the walk has moved the working folder and callers may follow with names
    // relative to it.
    FTPObj->ChangeWorkingDir(Base);
    return ok;
}

TFTPOutArchive::TCollisionAnswer TFTPOutArchive::AnswerCollision(const QByteArray &Base, const QByteArray &Packed)
{
    // Checked before the server is asked, which saves a lookup for each file. The "no to all"
    // answer can only be applied after the lookup, because files that do not exist yet must still
    // be uploaded.
    if (FConfirmFileAlreadyExists == dmmrYesToAll)
        return caUpload;
    const QByteArray remote = Base + Packed;
    const qsizetype slash = remote.lastIndexOf('/');
    // For "/pub/a/b.txt" the folder is "/pub/a/" and the name "b.txt".
    if (!FTPFileExists(DecodeServerText(remote.left(slash + 1)), DecodeServerText(remote.mid(slash + 1))))
        return caUpload;
    if (FConfirmFileAlreadyExists == dmmrNoToAll)
        return caSkip;
    // Without a question nothing is overwritten. caRefuse counts as a failure in AddItems, whereas
    // caSkip, the user's own choice, leaves the item successful.
    if (!HasQuestion()) {
        AddItemError(QStringLiteral("%1: already exists, not overwritten").arg(DecodeServerText(remote)));
        return caRefuse;
    }
    QString text = FileOpsText("QMOpsTrdErrCreateCollision", "%s\r\nalready exists!\r\nDo you want to overwrite?");
    text.replace(QLatin1String("%s"), DecodeServerText(Packed));
    switch (Ask({btYes, btNo, btCancel, btNoToAll, btYesToAll}, dtWarning, text)) {
    case dmmrYes:
        return caUpload;
    case dmmrYesToAll:
        // Remembered in the member, so the files that follow are answered without asking.
        FConfirmFileAlreadyExists = dmmrYesToAll;
        return caUpload;
    case dmmrNoToAll:
        FConfirmFileAlreadyExists = dmmrNoToAll;
        return caSkip;
    case dmmrCancel:
        return caCancel;
    // A plain "no", or any other answer, skips this file alone; the next collision asks again.
    default:
        return caSkip;
    }
}

// True only when the server holds the whole file under its final name, which is what allows
// AddItems to delete the source of a move. Failures are recorded here, so the caller need not add
// an error of its own.
bool TFTPOutArchive::UploadFile(const TFTPBatchItem &Item, const QByteArray &Base, const QByteArray &Packed)
{
    const std::unique_ptr<QIODevice> source = FGetSrcStream ? FGetSrcStream(Item.FileName) : nullptr;
    if (!source) {
        AddItemError(QStringLiteral("%1: cannot be read").arg(Item.FileName));
        return false;
    }
    const QByteArray remote = Base + Packed;
    // Once a server has refused renaming as such, later files go straight to their final name
    // instead of being sent twice.
    if (FRenameRefused)
        return StoreInPlace(*source, remote);
    // The file arrives under a name of its own beside its target and takes
    // the target's name only once the server holds all of it: a cut upload
    // never leaves a partial file, nor replaces an existing one.
    const QByteArray temporary = remote.left(remote.lastIndexOf('/') + 1) + ".qm-upload-" +
                                 QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    if (!StoreVerified(*source, remote, temporary))
        return false;
    if (FTPObj->RenameFile(temporary, remote))
        return true;
    // Code and text are read before the temporary file is deleted, as the reply to that command
    // would take their place.
    const int refusal = FTPObj->ResultCode();
    const QString why = LastResult();
    FTPObj->DeleteFile(temporary);
    // 500-504: the server does not know or allow renaming at all; it takes
    // the file under its final name then.
    if (refusal >= 500 && refusal <= 504) {
        FRenameRefused = true;
        // The first transfer has read the source to its end; without going back to the start the
        // second would send nothing.
        source->reset();
        return StoreInPlace(*source, remote);
    }
    AddItemError(QStringLiteral("%1: %2").arg(DecodeServerText(remote), why));
    return false;
}

// StoredAs is the name written to, Remote the one shown in messages; they differ while a temporary
// name is used. Success needs both an accepted transfer and an equal size: 990 bytes stored of
// 1000 sent is a failure.
bool TFTPOutArchive::StoreVerified(QIODevice &Source, const QByteArray &Remote, const QByteArray &StoredAs)
{
    SizeIn = 0;
    SizeOut = 0;
    const bool sent = FTPObj->StoreFileStream(&Source, StoredAs, false);
    // A server may keep less than it was sent and still report success.
    const qint64 stored = sent ? StoredSize(StoredAs) : -1;
    if (sent && stored == Source.size())
        return true;
    // An accepted transfer that came out short has no error reply to quote, so its text is made
    // from the two sizes.
    const QString why = sent ? ShortTransferText(stored, Source.size()) : LastResult();
    QString text = QStringLiteral("%1: %2").arg(DecodeServerText(Remote), why);
    // What arrived is no copy of the file: it goes. Under the final name
    // only when the server took the transfer: a refused one left the
    // existing file as it was.
    if (StoredAs != Remote) {
        FTPObj->DeleteFile(StoredAs);
    } else if (sent) {
        text += FTPObj->DeleteFile(StoredAs)
                    ? FileOpsText("QMFTPPartialDeleted", "; the partial file was deleted from the server")
                    : FileOpsText("QMFTPPartialKept", "; the partial file could not be deleted from the server");
    }
    AddItemError(text);
    return false;
}

// Passing the same name twice makes StoreVerified follow its rules for a final name when it cleans
// up.
bool TFTPOutArchive::StoreInPlace(QIODevice &Source, const QByteArray &Remote)
{
    return StoreVerified(Source, Remote, Remote);
}

// The server is asked for the size directly; a negative answer means it gave none, and the
// folder's listing is searched instead.
qint64 TFTPOutArchive::StoredSize(const QByteArray &Remote)
{
    const qint64 size = FTPObj->FileSize(Remote);
    if (size >= 0)
        return size;
    const qsizetype slash = Remote.lastIndexOf('/');
    return ListedSizeOf(Remote.left(slash + 1), Remote.mid(slash + 1));
}

bool TFTPOutArchive::AddItems(const TFTPBatchList &List)
{
    StartRun();
    if (!EnsureConnected())
        return false;
    // A text transfer could convert line ends, which would alter the file and make the stored size
    // differ from the source's.
    FTPObj->BinaryMode = true;
    FTPObj->DirectFile = false;
    const QByteArray base = WithTrailingSlash(FCurrentDirUTF8);
    bool allOk = true;
    QStringList madeFolders;
    for (const TFTPBatchItem &item : List) {
        const QByteArray packed = Encoded(item.PackedPath);
        bool ok = true;
        if (item.IsFolder) {
            ok = CreateRemoteFolderTree(packed, base);
        } else {
            const qsizetype slash = packed.lastIndexOf('/');
            // The parents of a file are made even if the list has no entry for them: "a/b.txt"
            // needs "a". A name without a slash goes straight into the base folder.
            if (slash > 0 && !CreateRemoteFolderTree(packed.left(slash), base)) {
                ok = false;
                AddItemError(QStringLiteral("%1: %2").arg(DecodeServerText(base + packed.left(slash)), LastResult()));
                AskAfterError(DecodeServerText(base + packed));
            }
            if (ok) {
                const TCollisionAnswer answer = AnswerCollision(base, packed);
                if (answer == caCancel) {
                    AddStampedLine(FileOpsText("QMOpsTrdErrDiskFullCancelTitle", "Cancel operation"));
                    FProcessAborted = true;
                } else if (answer == caRefuse) {
                    ok = false;
                } else if (answer == caUpload) {
                    // The order matters: the local source is removed only after the upload
                    // succeeded. A skipped file never gets here and keeps its source.
                    ok = UploadFile(item, base, packed) && RemoveMovedSource(item);
                    if (!ok)
                        AskAfterError(DecodeServerText(base + packed));
                }
            }
        }
        if (item.IsFolder && !ok) {
            AddItemError(QStringLiteral("%1: %2").arg(DecodeServerText(base + packed), LastResult()));
            AskAfterError(DecodeServerText(base + packed));
        } else if (item.IsFolder && !item.FileName.isEmpty()) {
            // Only noted for now, since the folder's files come later in the list and still have
            // to be read from it.
            madeFolders.append(item.FileName);
        }
        allOk = allOk && ok;
        // Checked after the item, so work already begun on it is finished or cleaned up first. The
        // item is then reported as aborted, whatever its own outcome.
        if (FProcessAborted || ProcessCancelled()) {
            ReportItemResult(FTPResultAborted);
            FProcessAborted = true;
            break;
        }
        ReportItemResult(ok ? FTPResultOK : FTPResultFailed);
    }
    // Also runs after an abort; folders that were not emptied stay.
    RemoveMovedFolders(madeFolders);
    return allOk && !FProcessAborted;
}

bool TFTPOutArchive::RemoveMovedSource(const TFTPBatchItem &Item)
{
    // Not moving counts as success, so the caller can chain this after each upload.
    if (!FMoveSources)
        return true;
    QFile source(Item.FileName);
    if (source.remove())
        return true;
    AddItemError(QStringLiteral("%1: uploaded, but cannot be deleted here: %2").arg(Item.FileName, source.errorString()));
    // The item counts as failed although the server has the file, because the move is incomplete.
    return false;
}

// Deepest first; a folder that still holds something (a file whose upload
// failed, or one added meanwhile) stays.
void TFTPOutArchive::RemoveMovedFolders(const QStringList &Folders)
{
    if (!FMoveSources)
        return;
    // Depth is the number of slashes: "/a/b/c" with three comes before "/a/b" with two. A parent
    // can only be removed once its subfolders are gone.
    QStringList deepestFirst = Folders;
    std::sort(deepestFirst.begin(), deepestFirst.end(),
              [](const QString &One, const QString &Other) { return One.count(u'/') > Other.count(u'/'); });
    for (const QString &folder : std::as_const(deepestFirst))
        QDir().rmdir(folder);
}

// Entries are matched by position: List[i] holds the new name for the i-th record of the current
// listing, and an empty entry leaves that record alone. A failure is shown and the loop goes on.
bool TFTPOutArchive::RenameItem(const TFTPBatchList &List)
{
    StartRun();
    if (!EnsureConnected())
        return false;
    const QList<TFTPListRec> items = FTPObj->FtpList.Items;
    bool allOk = true;
    for (qsizetype i = 0; i < List.size() && i < items.size(); ++i) {
        if (List[i].IsEmpty())
            continue;
        const QByteArray newName = Encoded(List[i].PackedPath);
        const qsizetype slash = newName.lastIndexOf('/');
        if (slash > 0)
            CreateRemoteFolderTree(newName.left(slash), FCurrentDirUTF8);
        // The old name is bare, so the working folder must be the listed one;
        // CreateRemoteFolderTree returns there after making the parents of a new name.
        const bool ok = FTPObj->RenameFile(EncodeServerText(items[i].FileName), newName);
        if (!ok) {
            const QString text = LastResult() + QStringLiteral("\r\n") + WithTrailingSlash(FCurrentDir) + items[i].FileName +
                                 u'.';
            AddItemError(QStringLiteral("%1%2: %3").arg(WithTrailingSlash(FCurrentDir), items[i].FileName, LastResult()));
            Ask({btOK}, dtError, text);
        }
        allOk = allOk && ok;
        ReportItemResult(ok ? FTPResultOK : FTPResultFailed);
    }
    return allOk;
}

bool TFTPOutArchive::DeleteItems(const TFTPBatchList &List)
{
    StartRun();
    // Deleting a folder lists the folders inside it, so the starting folder is kept to be listed
    // again at the end.
    const QString remembered = FCurrentDir;
    QString shown;
    bool allOk = true;
    for (const TFTPBatchItem &item : List) {
        if (item.IsEmpty() || item.Modification == FTPModKeep)
            continue;
        bool ok = false;
        if (!EnsureConnected()) {
            // Without a connection the remaining items are given up, and no question is asked
            // about this one.
            FProcessAborted = true;
        } else if (item.IsFolder) {
            ok = DeleteRemoteFolder(WithTrailingSlash(FTPObj->GetCurrentDir()), EncodeServerText(item.FileName));
        } else {
            ok = FTPObj->DeleteFile(Encoded(item.PackedPath));
        }
        if (!ok && !FProcessAborted) {
            AddItemError(QStringLiteral("%1: %2").arg(item.PackedPath, LastResult()));
            AskAfterError(item.PackedPath);
        }
        allOk = allOk && ok;
        if (FProcessAborted || ProcessCancelled()) {
            ReportItemResult(FTPResultAborted);
            FProcessAborted = true;
            break;
        }
        ReportItemResult(ok ? FTPResultOK : FTPResultFailed);
    }
    FTPClearCache();
    // Brings the listing back to the starting folder, without the deleted items because the cache
    // was just cleared.
    if (FTPObj && FTPObj->IsLoggedIn())
        FTPListFolder(EncodeServerText(remembered), shown);
    return allOk && !FProcessAborted;
}

// Tries to remove Name as a file, then as an empty folder; only if both fail does it list the
// folder, delete the entries one by one and try again. False means something was left behind.
bool TFTPOutArchive::DeleteRemoteFolder(const QByteArray &Parent, const QByteArray &Name, int Depth)
{
    const QByteArray target = WithTrailingSlash(Parent) + Name;
    // DELE first: on a link it removes the link itself, so no link is
    // ever entered, whatever the listing said about its target.
    if (FTPObj->DeleteFile(target) || FTPObj->DeleteDir(target))
        return true;
    // Stands after the two direct attempts, so an entry at the limit can still be removed, but it
    // is not listed.
    if (Depth >= MaxFolderDepth)
        return false;
    QString shown;
    try {
        if (!FTPListFolder(target, shown))
            return false;
    } catch (const EFTPError &) {
        return false;
    }
    // A copy is needed, as each recursive call lists another folder into the same FtpList.
    const QList<TFTPListRec> entries = FTPObj->FtpList.Items;
    bool ok = true;
    for (const TFTPListRec &entry : entries) {
        // An entry with such a name is left alone and makes the result false, while its neighbours
        // are still deleted.
        if (!IsSafeLocalName(entry.FileName)) {
            ok = false;
            continue;
        }
        const QByteArray name = EncodeServerText(entry.FileName);
        const QByteArray child = WithTrailingSlash(target) + name;
        if (FTPObj->DeleteFile(child))
            continue;
        // A link the server would not delete as a file is a failure; going into it would delete
        // what it points to.
        if (entry.IsLink || !DeleteRemoteFolder(target, name, Depth + 1))
            ok = false;
        if (!EnsureConnected())
            return false;
    }
    // Steps out of the target first, since a server may refuse to remove the folder it is working
    // in.
    FTPObj->ChangeWorkingDir(WithTrailingSlash(Parent));
    // DeleteDir comes first in the condition, so it is tried even after an entry failed.
    return FTPObj->DeleteDir(target) && ok;
}

} // namespace fileops
