#include "panels/clsIShellFolderList.h"

#include "foundation/MPThreadManagerQM.h"
#include "foundation/clsQMImageList.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/libShellFileFcts.h"
#include "foundation/libShellNew.h"
#include "foundation/uFileTimeTexts.h"
#include "foundation/uOnlineStorageStatus.h"
#include "foundation/uScopeGuards.h"
#include "foundation/uSettings.h"
#include "foundation/uThumbRequestFormats.h"
#include "foundation/uThumbnails.h"
#include "panels/clsQMColumnHeader.h"
#include "panels/frmProperties.h"
#include "panels/libShellLink.h"
#include "panels/uDroppedSources.h"
#include "panels/uFolderListing.h"
#include "panels/uFolderSizeJob.h"
#include "panels/uShellCtxtMenuManager.h"
#include "platform/FileNameCodec.h"
#include "platform/ShellFolderBase.h"
#include "platform/ShellItem.h"
#include "platform/RawFile.h"
#include "platform/WorkerResult.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QLoggingCategory>
#include <QMimeDatabase>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcShellFolderList, "qm.panels.shellfolderlist", QtInfoMsg)

namespace panels {

QString QMListParentFolder = QStringLiteral("Go to parent folder");
QString QMListFolderNotOpened = QStringLiteral("The folder \"%1\" cannot be opened: %2");
QString QMListReadingStopped = QStringLiteral("The reading of \"%1\" was stopped");
QString QMListDirType = QStringLiteral("[folder]");
QString QMListUpDirType = QStringLiteral("[up]");
QString QMListCompressedHint = QStringLiteral("Compressed (Size on disk is %s)");
QString QMOpsTrdErrCreateCollision = QStringLiteral("%s\nalready exists!\nDo you want to overwrite?");
QString QMOpsTrdErrOverwrite = QStringLiteral("A problem occured during the overwriting of\n%s");
QString QMOpsTrdConfirmDirExists = QStringLiteral("The folder already exists");
QString QMOpsTrdErrCreateDir = QStringLiteral("Cannot create the folder\n%s");
QString QMOpsTrdErrCreateFile = QStringLiteral("Cannot create the file\n%s");
QString QMViewWithQM = QStringLiteral("View with Quillenmark");
QString QMListAddToQMFav = QStringLiteral("Add to Quillenmark's favorites");
QString QMListCreateItem = QStringLiteral("Create item");
QString QMGetHashAndVT = QStringLiteral("Hashes and VirusTotal");
QString QMListFileOpsNotAvailable = QStringLiteral("File operations are not available yet");
QString QMErrNoItemSelected = QStringLiteral("Please select at least one item");
QString QMOpsTrdErrCopyItem = QStringLiteral("'%s' cannot be copied. Please change your selection.");
QString QMOpsTrdErrMoveItem = QStringLiteral("'%s' cannot be moved. Please change your selection.");
QString QMOpsTrdErrSuppressItem = QStringLiteral("'%s' cannot be suppressed. Please change your selection.");
QString QMOpsTrdErrUnk = QStringLiteral("An error occured during the operation.");

using foundation::DesktopFolder;
using foundation::DesktopPIDL;
using foundation::DrivesPIDL;
using platform::FindData;
using platform::PShellFolder;
using platform::UniqueIDList;

namespace {

constexpr qint64 SizeOfItemWithoutAttributes = -2;
// Each step up from a place that cannot be listed is one more call; a
// namespace whose parents never end would otherwise never stop.
constexpr int MaxFallbackDepth = 1024;

// Why a file-system folder cannot be opened for listing; empty when it can,
// or when the location is not a file-system folder.
QString FolderOpenFailure(PCItemIDList Location)
{
    const QByteArray path = platform::ILIsEmpty(Location) ? QByteArray() : foundation::PIDLToPath(Location);
    if (path.isEmpty())
        return {};
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return {};
}

constexpr int MaxTextWalkUp = 20;
constexpr int DefaultColumnSize = 2;
constexpr int DefaultColumnType = 3;
constexpr int DefaultColumnModified = 4;
constexpr int DefaultColumnAccessed = 5;
constexpr int DefaultColumnCreated = 6;
constexpr int DefaultColumnAttributes = 7;
constexpr int DefaultColumnOnlineStatus = 1;
// The size unit FormatFileSize picks by itself.
constexpr int AutomaticSizeUnit = 5;

PShellFolder Desktop()
{
    return DesktopFolder ? DesktopFolder : platform::SHGetDesktopFolder();
}

bool IsDirectory(const QByteArray &RawPath)
{
    struct stat target {};
    return !RawPath.isEmpty() && ::stat(RawPath.constData(), &target) == 0 && S_ISDIR(target.st_mode);
}

// What a name looks like on screen: bytes that are not UTF-8 show as the
// replacement character. The real bytes stay in the find data and the
// item-identifier list, so the item still opens under its own name.
QString DisplayTextOfName(const QByteArray &Name)
{
    return QString::fromUtf8(Name);
}

// The namespace hands out names that keep every byte (see FileNameCodec);
// shown, they follow the rule above.
QString DisplayTextOfShellName(const QString &Name)
{
    return DisplayTextOfName(platform::TextToFileName(Name));
}

// From the last dot of the last path segment on; empty without one.
QString ExtensionOf(const QString &Name)
{
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    return dot > Name.lastIndexOf(QLatin1Char('/')) ? Name.mid(dot) : QString();
}

bool IsUrl(const QString &Text)
{
    return Text.contains(QLatin1String("://"));
}

// Trims blanks and control characters, as typed paths are tidied.
QString TrimmedLeft(const QString &Text)
{
    qsizetype first = 0;
    while (first < Text.size() && Text[first].unicode() <= u' ')
        ++first;
    return Text.mid(first);
}

QString TrimmedRight(const QString &Text)
{
    qsizetype end = Text.size();
    while (end > 0 && Text[end - 1].unicode() <= u' ')
        --end;
    return Text.left(end);
}

QString WithoutTrailingSlash(const QString &Text)
{
    QString result = Text;
    while (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

// The folder part of a location text; the text itself when it has none.
QString ParentText(const QString &Text)
{
    const QString trimmed = WithoutTrailingSlash(Text);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return trimmed;
    return slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
}

// The name the namespace gives one of its own virtual folders, from its
// class id ("{...}").
QString GetCLSIDDisplayName(const QString &ClassIDText)
{
    PItemIDList pidl = nullptr;
    const PShellFolder desktop = Desktop();
    if (platform::Failed(desktop->ParseDisplayName(QStringLiteral("::") + ClassIDText, pidl)))
        return {};
    const UniqueIDList owned(pidl);
    return foundation::GetChildDisplayName(desktop, owned.get(), platform::SHGDN_NORMAL);
}

// The type name of files with that extension; an extension of no known
// type, and no extension, get the extension's own form.
QString TypeNameOfExtension(const QString &Extension)
{
    const QMimeType type = Extension.isEmpty()
                               ? QMimeType()
                               : QMimeDatabase().mimeTypeForFile(QStringLiteral("file") + Extension,
                                                                 QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return foundation::GetFileTypeName(Extension, platform::FILE_ATTRIBUTE_ARCHIVE);
    return type.comment();
}

// The shell attributes a listed item needs.
quint32 ItemAttributes(const PShellFolder &Folder, PCItemIDList Child)
{
    quint32 attributes =
        platform::SFGAO_FILESYSTEM | platform::SFGAO_SHARE | platform::SFGAO_LINK | platform::SFGAO_FOLDER;
    if (!Folder || platform::Failed(Folder->GetAttributesOf(Child, attributes)))
        return 0;
    return attributes;
}

QString WithTrailingSlash(const QString &Text)
{
    return Text.endsWith(QLatin1Char('/')) ? Text : Text + QLatin1Char('/');
}

// A language text with its "%s" replaced.
QString Formatted(const QString &Text, const QString &Argument)
{
    return QString(Text).replace(QLatin1String("%s"), Argument);
}

enum class TRenameTarget { None, Folder, OtherEntry, SameEntry };

// What a rename from Old to New would meet at New. The same entry under
// another letter case is what a case-insensitive file system reports.
TRenameTarget RenameTargetOf(const QString &OldPath, const QString &NewPath)
{
    const QByteArray to = platform::TextToFileName(NewPath);
    struct stat target {};
    if (::lstat(to.constData(), &target) != 0)
        return TRenameTarget::None;
    struct stat source {};
    if (OldPath.compare(NewPath, Qt::CaseInsensitive) == 0
        && ::lstat(platform::TextToFileName(OldPath).constData(), &source) == 0 && source.st_dev == target.st_dev
        && source.st_ino == target.st_ino)
        return TRenameTarget::SameEntry;
    return IsDirectory(to) ? TRenameTarget::Folder : TRenameTarget::OtherEntry;
}

// Renames without ever replacing what exists at New.
bool MoveWithoutReplacing(const QByteArray &Old, const QByteArray &New)
{
    if (::renameat2(AT_FDCWD, Old.constData(), AT_FDCWD, New.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot refuse by itself: look first.
    struct stat target {};
    return ::lstat(New.constData(), &target) != 0 && ::rename(Old.constData(), New.constData()) == 0;
}

// Makes every missing level of Path. On failure the levels it made are
// removed again, so nothing half-made stays behind.
bool MakeFolders(const QByteArray &Path)
{
    QList<QByteArray> made;
    for (qsizetype end = 1; end <= Path.size(); ++end) {
        if (end < Path.size() && Path[end] != '/')
            continue;
        const QByteArray level = Path.left(end);
        if (level.endsWith('/'))
            continue;
        if (::mkdir(level.constData(), 0777) == 0) {
            made.prepend(level);
            continue;
        }
        if (errno == EEXIST && IsDirectory(level))
            continue;
        for (const QByteArray &folder : std::as_const(made))
            ::rmdir(folder.constData());
        return false;
    }
    return true;
}

quint64 ColumnDateOf(const TFSItem &Item, int ColumnIndex)
{
    switch (ColumnIndex) {
    case DefaultColumnAccessed:
        return Item.FileData.ftLastAccessTime;
    case DefaultColumnCreated:
        return Item.FileData.ftCreationTime;
    default:
        return Item.FileData.ftLastWriteTime;
    }
}

// Before the details are loaded the size comes from the find data, whole:
// files of 4 GiB and more sort by their real size.
qint64 ColumnSizeOf(const TFSItem &Item, int ColumnIndex)
{
    switch (ColumnIndex) {
    case DefaultColumnSize:
        return Item.LVSize == ItemDetailsNotLoaded ? foundation::FindDataFileSize(Item.FileData, false) : Item.LVSize;
    case DefaultColumnOnlineStatus:
        return Item.OnlineStorageStatus;
    default:
        return 0;
    }
}

// Below this many items a list is sorted again at once: a worker would
// only add a round trip.
constexpr int SortOnWorkerFrom = 20000;
// Records whose sort rows are copied per turn of the event loop.
constexpr qsizetype SortRowsSlice = 5000;

} // namespace

TIShellFolderList::TIShellFolderList() = default;

// The last dialog object goes with the model; an operation it started runs
// on in a window of its own.
TIShellFolderList::~TIShellFolderList()
{
    // The list and the arena's records go together.
    ClearFSItems();
    delete DialogFileOp.data();
}

void TIShellFolderList::InitFS(ILVSyncsHost *LVSyncsManager, QObject *ThreadCallbackDestinator)
{
    TCommonFrmLVModel::InitFS(LVSyncsManager, ThreadCallbackDestinator);
    OnlineStorageFolder = false;
}

void TIShellFolderList::CloseFS()
{
    CancelBackgroundListing();
    TCommonFrmLVModel::CloseFS();
}

// Navigation

bool TIShellFolderList::SetPath(const QString &Value, bool Silent)
{
    const qsizetype nul = Value.indexOf(QChar(u'\0'));
    QString text = nul < 0 ? Value : Value.left(nul);
    // Relative texts count from the listed folder; the process's current
    // folder is never involved, so no other thread sees a change.
    if (!PathIsVirtualFolder && Path.startsWith(QLatin1Char('/')) && !text.startsWith(QLatin1Char('/'))
        && !text.startsWith(QLatin1Char(':')) && !IsUrl(text))
        text = foundation::ResolveRelativePath(WithoutTrailingSlash(Path) + QLatin1Char('/') + text);
    if (!text.startsWith(QLatin1Char(':')) && !IsUrl(text) && !text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');

    const QString asked = text;
    int counter = 0;
    for (;;) {
        try {
            const bool listed = SetPathOnce(text);
            return listed && text == asked;
        } catch (const std::exception &error) {
            if (counter == 0 && !Silent) {
                foundation::AppMessageBox(QString::fromLocal8Bit(error.what()),
                                          foundation::MB_OK | foundation::MB_ICONERROR);
                counter = 1;
                continue;
            }
            const QString parent = ParentText(text);
            if (counter == MaxTextWalkUp || parent == WithoutTrailingSlash(text)) {
                SetPath(DesktopPIDL, nullptr, 0);
                return false;
            }
            text = parent;
            ++counter;
        }
    }
}

// Raises when the text names nothing.
bool TIShellFolderList::SetPathOnce(const QString &Text)
{
    const UniqueIDList pidl(foundation::PathToPIDL(Text));
    if (foundation::IsFilePIDL(pidl.get())) {
        const UniqueIDList parent(foundation::GetParentPIDL(pidl.get()));
        return SetPath(parent.get(), pidl.get(), 0);
    }
    while (!foundation::IsVirtualFolderPIDL(pidl.get()) && platform::ILRemoveLastID(pidl.get())) {
    }
    return SetPath(pidl.get(), nullptr, 0);
}

bool TIShellFolderList::SetPath(PCItemIDList aFullID, PCItemIDList PreselectedPIDL, int SelectPosition)
{
    return MoveTo(aFullID, PreselectedPIDL, SelectPosition, 0);
}

bool TIShellFolderList::MoveTo(PCItemIDList aFullID, PCItemIDList PreselectedPIDL, int SelectPosition,
                               int FallbackDepth)
{
    BoldedListItem = nullptr;
    FocusedIndex = 0;
    const UniqueIDList location(platform::ILClone(aFullID ? aFullID : DrivesPIDL));
    UniqueIDList preselected(platform::ILClone(PreselectedPIDL));
    if (!location)
        return false;

    // A file: its folder is listed with the file focused.
    if (NamesFile(location.get())) {
        if (!preselected)
            preselected.reset(platform::ILClone(location.get()));
        platform::ILRemoveLastID(location.get());
    }

    // Another folder than the one shown that cannot be read is named with
    // the system's reason, and the panel stays where it is; the folder shown
    // itself, gone or closed meanwhile, still leaves for its nearest parent.
    // A listing on a worker opens the folder there and tells why it failed.
    const bool rereads = FullPIDL && platform::ILIsEqual(FullPIDL.get(), location.get());
    if (FallbackDepth == 0 && FullPIDL && !rereads && !ListInBackground) {
        const QString failure = FolderOpenFailure(location.get());
        if (!failure.isEmpty()) {
            const QString shown = foundation::PIDLToParsingName(location.get());
            foundation::AppMessageBox(QMListFolderNotOpened.arg(shown, failure),
                                      foundation::MB_OK | foundation::MB_ICONERROR);
            return false;
        }
    }
    PShellFolder folder = Desktop();
    if (!platform::ILIsEmpty(location.get())
        && (platform::Failed(Desktop()->BindToObject(location.get(), folder)) || !folder)) {
        if (LVSync)
            LVSync->SetItemsCount(quint32(Count()));
        QApplication::beep();
        return false;
    }
    if (!EnumerateFolderItems(folder, EnumFileSystemTroughShell, location.get())) {
        if (FallbackDepth >= MaxFallbackDepth)
            return false;
        const UniqueIDList parent(platform::ILClone(location.get()));
        if (platform::ILRemoveLastID(parent.get()))
            MoveTo(parent.get(), nullptr, 0, FallbackDepth + 1);
        else if (!platform::ILIsEqual(FullPIDL.get(), location.get()))
            MoveTo(FullPIDL ? FullPIDL.get() : DrivesPIDL, nullptr, 0, FallbackDepth + 1);
        return false;
    }

    DisplayName = foundation::GetChildDisplayName(FIParentFolder, SimplePIDL, platform::SHGDN_NORMAL);
    Path = foundation::GetChildDisplayName(FIParentFolder, SimplePIDL, platform::SHGDN_FORPARSING);
    if (foundation::AlternateNames)
        Path = foundation::GetShortFileName(Path);
    // The address bar shows a place by its path, a virtual folder by its
    // name.
    Address = foundation::GetChildDisplayName(FIParentFolder, SimplePIDL,
                                              platform::SHGDN_FORADDRESSBAR | platform::SHGDN_FORPARSING);
    if (Address.startsWith(QLatin1String("::{")))
        Address = DisplayName;

    // A drive whose medium is gone sends the panel to the computer folder.
    const UniqueIDList parentOfLocation(foundation::GetParentPIDL(FullPIDL.get()));
    if (DrivesPIDL && !platform::ILIsEqual(FullPIDL.get(), DrivesPIDL)
        && platform::ILIsEqual(parentOfLocation.get(), DrivesPIDL) && !foundation::IsDriveReady(Path)) {
        MoveTo(DrivesPIDL, nullptr, 0, FallbackDepth + 1);
        return false;
    }
    if (FBackgroundListing) {
        FBackgroundPreselected = std::move(preselected);
        FBackgroundSelectPosition = SelectPosition;
        FBackgroundRereads = rereads;
        FBackgroundFallbackDepth = FallbackDepth;
        return true;
    }
    ListingNote.clear();
    ShowLocation(preselected.get(), SelectPosition);
    return true;
}

// Everything after a successful listing: the ".." entry, the flags of the
// place, columns, sorting and focus, inside one update bracket.
void TIShellFolderList::ShowLocation(PCItemIDList PreselectedPIDL, int SelectPosition, bool Sorted, bool Numbered)
{
    try {
        const bool firstRowFree = !FItems.isEmpty() && !FItems.first();
        const bool upDir = InsertUpDirEntry();
        OnlineStorageFolder = foundation::IsInOnlineStorage(Path) || foundation::IsOnlineStorageRoot(Path);
        if (!Numbered || firstRowFree != upDir) {
            for (int i = 0; i < Count(); ++i)
                FItems[i]->IndexInList = i;
        }
        if (Numbered)
            ListHoldsNoSelection();
        {
            const foundation::TUpdateScope update(LVSync);
            if (LVSync)
                LVSync->SetItemsCount(quint32(Count()));
            if (Count() > 0)
                SetFocusedItem(0, true);
            if (AtDesktop())
                ContainsAtLeast1Virtual = false;
            UpdateColumnHeaders();
            if (Sorted)
                SetHeaderIcon(FSortColumnIndex, FSortOrderAsc);
            else if (Count() > 1)
                SortList(FSortColumnIndex);
        }
        SetFocusedItem(SelectPosition, true);
        if (PreselectedPIDL)
            SetFocusedByPidl(PreselectedPIDL);
    } catch (const std::exception &error) {
        qCWarning(lcShellFolderList) << "Showing" << Path << "failed:" << error.what();
        // No row stays empty, whatever failed.
        if (!FItems.isEmpty() && !FItems.first()) {
            FItems.removeFirst();
            for (int i = 0; i < Count(); ++i)
                FItems[i]->IndexInList = i;
            if (LVSync)
                LVSync->SetItemsCount(quint32(Count()));
        }
    }
    RefreshAlternativeView();
}

// The kind the location was stored with decides, so a place is not read
// again before it is listed; only a list without that data is asked about.
bool TIShellFolderList::NamesFile(PCItemIDList Location) const
{
    FindData stored;
    if (platform::GetStoredFindData(Location, stored))
        return !(stored.dwFileAttributes & platform::FILE_ATTRIBUTE_DIRECTORY);
    PShellFolder parentFolder;
    PCItemIDList child = nullptr;
    foundation::BindToParentFolder(Location, nullptr, parentFolder, child);
    if (!child || platform::ILIsEmpty(child) || !foundation::IsFileSystemItem(parentFolder, child))
        return false;
    struct stat target {};
    const QByteArray path = parentFolder->GetPathOf(child);
    return !path.isEmpty() && ::stat(path.constData(), &target) == 0 && !S_ISDIR(target.st_mode);
}

bool TIShellFolderList::AtDesktop() const
{
    return FullPIDL && platform::ILIsEmpty(FullPIDL.get());
}

bool TIShellFolderList::HasUpDirEntry(PCItemIDList FolderPIDL)
{
    return platform::ILGetCount(FolderPIDL) != 0 && UniqueIDList(foundation::GetParentPIDL(FolderPIDL));
}

bool TIShellFolderList::InsertUpDirEntry()
{
    const bool firstRowFree = !FItems.isEmpty() && !FItems.first();
    UniqueIDList parent(foundation::GetParentPIDL(FullPIDL.get()));
    if (!parent || platform::ILGetCount(FullPIDL.get()) == 0) {
        if (firstRowFree)
            FItems.removeFirst();
        return false;
    }
    PShellFolder grandParent;
    PCItemIDList child = nullptr;
    foundation::BindToParentFolder(parent.get(), nullptr, grandParent, child);

    auto item = std::make_unique<TFSItem>();
    item->IsUpDir = true;
    item->FullID = std::move(parent);
    item->ShellFolder = grandParent;
    item->DisplayName = QStringLiteral("..");
    item->TextsToSet().TypeName = foundation::GetChildDisplayName(grandParent, item->ID(), platform::SHGDN_NORMAL);
    // The parent of the folder shown is a folder: one of the file system is
    // known as such by the data its list carries, and its mount, which may
    // be slow or hung, is not asked again on the window's thread.
    FindData stored;
    quint32 attributes = platform::SFGAO_FOLDER | platform::SFGAO_FILESYSTEM;
    if (!platform::GetStoredFindData(item->FullID.get(), stored) &&
        (!grandParent || platform::Failed(grandParent->GetAttributesOf(item->ID(), attributes))))
        attributes = 0;
    item->IsFolder = attributes & platform::SFGAO_FOLDER;
    item->IsFileSystem = attributes & platform::SFGAO_FILESYSTEM;
    item->Empty = true;
    foundation::TThumbRequestFormats &thumb = item->Thumb();
    if (UpDirThumbRequest) {
        thumb.Bitmap = UpDirThumbRequest->Bitmap.copy();
        thumb.Width = UpDirThumbRequest->Width;
        thumb.Height = UpDirThumbRequest->Height;
    }
    item->ThumbExtractionStatus = tesExtractedIfAny;
    item->ThumbIsForViewOnly = true;
    item->LVSize = SizeOfItemWithoutAttributes;
    item->TextColor = foundation::clNone;
    item->TextsToSet().sInfoTip = QMListParentFolder;
    item->OverlayIndex = -1;
    if (firstRowFree)
        FItems.first() = item.release();
    else
        FItems.insert(0, item.release());
    return true;
}

// Listing

bool TIShellFolderList::EnumerateFolderItems(const PShellFolder &Folder, bool ThroughShell,
                                             PCItemIDList FolderPIDL)
{
    CancelBackgroundListing();
    // Answers not yet delivered are either handed over now, while their
    // items still exist, or dropped; later ones are checked on arrival.
    if (FThreadCallbackDestinator) {
        foundation::TCommonThreadManager &manager = foundation::GlobalThreadManager();
        manager.FlushMessageCache(FThreadCallbackDestinator, foundation::IconThreadRequestID, 0);
        manager.FlushMessageCache(FThreadCallbackDestinator, foundation::ThumbnailThreadRequestID, 0);
        manager.FlushMessageCache(FThreadCallbackDestinator, foundation::OnlineStatusThreadRequestID, 0);
    }
    if (LVSync)
        LVSync->SetItemsCount(0);
    ClearFSItems();
    NbrOfFolders = 0;
    NbrOfFiles = 0;
    TotFileSize = 0;
    NbrOfSelectedItems = 0;
    TotSelectedItemSize = 0;
    ContainsAtLeast1Virtual = false;
    OnlineStorageFolder = false;

    const QByteArray folderPath = platform::ILIsEmpty(FolderPIDL) ? QByteArray() : foundation::PIDLToPath(FolderPIDL);
    // Opening the folder tells whether it is one: no stat first.
    const bool fileSystemFolder = !folderPath.isEmpty();
    // Known to be writable once its listing has read it.
    FListedFolderWritable = fileSystemFolder ? std::optional<bool>(false) : std::nullopt;
    bool listed = false;
    try {
        // A file-system folder is read directly even when the panel lists
        // through the namespace: the namespace names its entries by their
        // file names and takes their attributes from the same statx, so it
        // would only read every entry a second time.
        if (fileSystemFolder && ListInBackground)
            listed = StartBackgroundListing(Folder, folderPath, FolderPIDL);
        else if (fileSystemFolder)
            listed = ListFileSystemFolder(Folder, folderPath, FolderPIDL);
        else
            // Entries of a folder outside the file system (the desktop, the
            // computer, the trash) are named as the namespace names them.
            listed = ListThroughShell(Folder, ThroughShell || folderPath.isEmpty(), FolderPIDL);
    } catch (const std::exception &error) {
        qCWarning(lcShellFolderList) << "Listing failed:" << error.what();
        listed = false;
    }
    if (!listed)
        return false;
    FullPIDL.reset(platform::ILClone(FolderPIDL));
    // Known at once, not when the items are shown: the panel arms its folder
    // watch by it before a listing in the background has ended. A folder
    // just opened exists, so it needs no stat.
    PathIsVirtualFolder = !fileSystemFolder && foundation::IsVirtualPIDL(FullPIDL.get());
    SimplePIDL = platform::ILFindLastID(FullPIDL.get());
    FIShellFolder = Folder;
    PCItemIDList child = nullptr;
    foundation::BindToParentFolder(FullPIDL.get(), nullptr, FIParentFolder, child);
    return true;
}

TFolderListingRequest TIShellFolderList::ListingRequest(const PShellFolder &Folder, const QByteArray &FolderPath,
                                                        PCItemIDList FolderPIDL) const
{
    TFolderListingRequest request;
    request.Folder = Folder;
    request.FolderPath = FolderPath;
    request.FolderPIDL.reset(platform::ILClone(FolderPIDL), platform::IDListDeleter());
    request.ShowHidden = bShowHiddenSystem;
    return request;
}

// The entries of a file-system folder: one statx per entry (two for a
// link).
bool TIShellFolderList::ListFileSystemFolder(const PShellFolder &Folder, const QByteArray &FolderPath,
                                             PCItemIDList FolderPIDL)
{
    TFolderListingRequest request = ListingRequest(Folder, FolderPath, FolderPIDL);
    request.Accepts = [this](const FindData &Data) { return ItemMatchesFilter(Data, FilterAttrs); };
    TListedItems items;
    if (!ListFileSystemEntries(request, items))
        return false;
    FListedFolderWritable = items.FolderWritable;
    AppendListedItems(items);
    return true;
}

// The location is taken at once and shown empty; the worker's records
// fill it later (see BackgroundListingDone).
bool TIShellFolderList::StartBackgroundListing(const PShellFolder &Folder, const QByteArray &FolderPath,
                                               PCItemIDList FolderPIDL)
{
    TFolderListingRequest request = ListingRequest(Folder, FolderPath, FolderPIDL);
    // The worker filters with a copy: the model's own filter may change
    // while it reads.
    const TFilterAttributes filter = FilterAttrs;
    if (filter.bFilterOnFN)
        Filter = filter.CurFilterFN;
    request.Accepts = [filter](const FindData &Data) { return FindDataMatchesFilter(Data, filter); };
    // The worker sorts too: a large folder's sort would hold the window.
    request.Order = WorkerListOrder();
    request.ParentEntryFirst = HasUpDirEntry(FolderPIDL);
    if (request.Order && request.Order->ByNumber) {
        const int column = request.Order->Column;
        request.SortNumber = ColumnIsDate(column) ? std::function([column](PFSItem Item) { return ColumnDateOf(*Item, column); })
                                                  : std::function([column](PFSItem Item) {
                                                        return SizeSortNumber(ColumnSizeOf(*Item, column));
                                                    });
    }
    if (FolderWatchAdder)
        request.WatchBeforeReading = FolderWatchAdder(platform::FileNameToText(FolderPath));
    FBackgroundListingOrder = request.Order;
    FBackgroundListing = std::make_unique<TBackgroundListing>(
        std::move(request),
        [this](bool Listed, int Error, TListedItems &Items) { BackgroundListingDone(Listed, Error, Items); });
    return true;
}

// A listing that is delivering has already left FBackgroundListing, so the
// one destroyed here is never the one running its own callback.
void TIShellFolderList::CancelBackgroundListing()
{
    FBackgroundListing.reset();
    FSortRowsCopy.reset();
    FBackgroundSort.reset();
    FBackgroundPreselected.reset();
    FBackgroundFocusName.clear();
}

void TIShellFolderList::BackgroundListingDone(bool Listed, int Error, TListedItems &Items)
{
    const UniqueIDList preselected = std::move(FBackgroundPreselected);
    const int selectPosition = FBackgroundSelectPosition;
    const QString focusName = std::exchange(FBackgroundFocusName, {});
    FBackgroundListing.release()->deleteLater();
    const bool gone = Error == ENOENT || Error == ENOTDIR;
    if (Listed) {
        ListingNote.clear();
        // Rows that follow items the list gained meanwhile are numbered anew.
        const bool numbered = FItems.isEmpty();
        FListedFolderWritable = Items.FolderWritable;
        TakeListedRows(Items);
        // The order may have changed while the worker read.
        const bool sorted = FBackgroundListingOrder && FBackgroundListingOrder == WorkerListOrder();
        ShowLocation(preselected.get(), selectPosition, sorted, numbered);
        if (!focusName.isEmpty())
            SetFocusedByFileName(focusName);
    } else if (const UniqueIDList parent(platform::ILClone(FullPIDL.get()));
               gone && FBackgroundRereads && FBackgroundFallbackDepth < MaxFallbackDepth
               && platform::ILRemoveLastID(parent.get())) {
        // The folder shown went away meanwhile: its nearest parent that
        // exists is listed instead; one read on a worker reports itself.
        MoveTo(parent.get(), nullptr, 0, FBackgroundFallbackDepth + 1);
        if (FBackgroundListing)
            return;
    } else {
        // Another folder that cannot be read is named with the system's
        // reason in the panel, which stays there, empty but for "..".
        ShowUnreadLocation(QMListFolderNotOpened.arg(Path, QString::fromLocal8Bit(std::strerror(Error))));
    }
    if (OnBackgroundListingDone)
        OnBackgroundListingDone(nullptr);
}

void TIShellFolderList::ShowUnreadLocation(const QString &Note)
{
    ListingNote = Note;
    ShowLocation(nullptr, 0);
}

void TIShellFolderList::AbandonBackgroundListing()
{
    if (!FBackgroundListing)
        return;
    CancelBackgroundListing();
    ShowUnreadLocation(QMListReadingStopped.arg(Path));
    if (OnBackgroundListingDone)
        OnBackgroundListingDone(nullptr);
}

bool TIShellFolderList::BackgroundListingRunning() const
{
    return FBackgroundListing != nullptr;
}

qsizetype TIShellFolderList::BackgroundEntriesRead() const
{
    return FBackgroundListing ? FBackgroundListing->EntriesRead() : 0;
}

bool TIShellFolderList::ListThroughShell(const PShellFolder &Folder, bool ThroughShell, PCItemIDList FolderPIDL)
{
    quint32 flags = platform::SHCONTF_FOLDERS | platform::SHCONTF_NONFOLDERS;
    if (bShowHiddenSystem)
        flags |= platform::SHCONTF_INCLUDEHIDDEN;
    QSharedPointer<platform::IEnumIDList> enumerator;
    if (!Folder || Folder->EnumObjects(flags, enumerator) != platform::S_OK || !enumerator)
        return false;
    PItemIDList next = nullptr;
    while (enumerator->Next(next) == platform::S_OK) {
        const UniqueIDList child(next);
        FindData data;
        if (!platform::GetFindDataOfChild(child.get(), data) && foundation::IsFileSystemItem(Folder, child.get())) {
            const QByteArray path = Folder->GetPathOf(child.get());
            if (!path.isEmpty())
                platform::ReadFindDataOfPath(path, data);
        }
        if (!ItemMatchesFilter(data, FilterAttrs))
            continue;
        const UniqueIDList fullID(platform::ILCombine(FolderPIDL, child.get()));
        if (data.dwFileAttributes == 0)
            ContainsAtLeast1Virtual = true;
        AddFSItemFromPIDL(Folder, fullID.get(), data, ThroughShell);
    }
    return true;
}

void TIShellFolderList::AddFSItemFromPIDL(const PShellFolder &Folder, PCItemIDList FullPIDL, const FindData &FindData,
                                          bool ThroughShell)
{
    auto item = NewListedItem(Folder, UniqueIDList(platform::ILClone(FullPIDL)), FindData);
    const PCItemIDList child = item->ID();
    const quint32 attributes = ItemAttributes(Folder, child);
    item->IsFileSystem = attributes & platform::SFGAO_FILESYSTEM;
    item->IsShared = attributes & platform::SFGAO_SHARE;
    item->IsLink = attributes & platform::SFGAO_LINK;

    if (!ThroughShell && !FindData.cFileName.isEmpty())
        item->DisplayName = DisplayTextOfName(FindData.cFileName);
    else
        item->DisplayName =
            DisplayTextOfShellName(foundation::GetChildDisplayName(Folder, child, platform::SHGDN_INFOLDER));
    if (item->DisplayName.isEmpty() && !FindData.cFileName.isEmpty())
        item->DisplayName = DisplayTextOfName(FindData.cFileName);
    item->SetFullPath(foundation::GetChildDisplayName(Folder, child, platform::SHGDN_FORPARSING));
    if (item->DisplayName.isEmpty() && item->FullPath().startsWith(QLatin1String("::{")))
        item->DisplayName = GetCLSIDDisplayName(item->FullPath().mid(2));
    if (item->DisplayName.isEmpty())
        item->DisplayName = item->FullPath();

    if (item->IsFileSystem && FindData.dwFileAttributes != 0)
        item->IsFolder = FindData.dwFileAttributes & platform::FILE_ATTRIBUTE_DIRECTORY;
    else
        item->IsFolder = attributes & platform::SFGAO_FOLDER;
    AppendListedItem(item.release());
}

void TIShellFolderList::ClearListedItems()
{
    ClearFSItems();
}

std::unique_ptr<TFSItemArena> TIShellFolderList::TakeItemArena()
{
    auto taken = std::make_unique<TFSItemArena>();
    taken->Adopt(FItemArena);
    return taken;
}

void TIShellFolderList::AppendListedItems(TListedItems &Items)
{
    FItems.reserve(FItems.size() + qsizetype(Items.Items.size()));
    for (const PFSItem item : Items.Items)
        AppendListedItem(item);
    FItemArena.Adopt(*Items.Arena);
    // Its memory goes now, before the sort needs its own.
    Items.Items = std::vector<PFSItem>();
}

void TIShellFolderList::TakeListedRows(TListedItems &Items)
{
    NbrOfFolders += Items.Rows.Folders;
    NbrOfFiles += Items.Rows.Files;
    TotFileSize += Items.Rows.FileBytes;
    FItemArena.Adopt(*Items.Arena);
    if (FItems.isEmpty()) {
        FItems = std::move(Items.Rows.Rows);
        return;
    }
    // Items the list gained meanwhile stay first; the rows follow them.
    for (const PFSItem item : std::as_const(Items.Rows.Rows))
        if (item)
            FItems.append(item);
}

void TIShellFolderList::AppendListedItem(PFSItem Item)
{
    if (Item->IsFolder)
        ++NbrOfFolders;
    else
        ++NbrOfFiles;
    TotFileSize += foundation::FindDataFileSize(Item->FileData, true);
    FItems.append(Item);
}

void TIShellFolderList::InitFSItems(int StartIndex, int EndIndex)
{
    if (EndIndex < StartIndex)
        return;
    const bool shellDetails = ColumnsAreShell() && !AtDesktop() && LVSync && LVSync->QMColumnHeaders()
                              && LVSync->QMColumnHeaders()->Count() > 0;
    for (int i = qMax(0, StartIndex); i <= EndIndex && i < Count(); ++i) {
        TFSItem &item = *FItems[i];
        if (!item.Empty)
            continue;
        item.Bolded = false;
        if (item.IsUpDir) {
            item.ImageIndex = UpDirIconIndex;
            item.ThumbExtractionStatus = tesExtractedIfAny;
        } else {
            item.OverlayIndex = OverlayIndexOf(item);
            item.IsGhosted = item.FileData.dwFileAttributes & platform::FILE_ATTRIBUTE_HIDDEN;
            item.IsNTFSCompressed = item.FileData.dwFileAttributes & platform::FILE_ATTRIBUTE_COMPRESSED;
            if (item.LVSize < 0)
                SetItemSize(&item, foundation::FindDataFileSize(item.FileData, false));
            if (shellDetails) {
                LVSync->QMColumnHeaders()->GetColumnDetails(item.ShellFolder, item.ID(), item.FullID.get(), &item);
            } else {
                // Dates and attributes are written out when shown (see
                // ListviewGetText): kept as texts, they would cost a large
                // folder hundreds of bytes per entry and its first sort by
                // a column the formatting of every date.
                item.TextsToSet().TypeName = TypeNameOf(item);
                item.GotTypeName = true;
            }
        }
        item.Empty = false;
    }
}

// Plain files are typed by their extension, as the type column always
// was: looked up once per extension, so loading the details of a whole
// large folder (to sort it by size, date or type) never opens its files.
// Other entries are typed by the namespace.
QString TIShellFolderList::TypeNameOf(const TFSItem &Item)
{
    if (Item.IsFileSystem && S_ISREG(Item.FileData.nMode)) {
        const QString extension = ExtensionOf(platform::FileNameToText(Item.FileData.cFileName));
        auto known = FTypeNameOfExtension.constFind(extension);
        if (known == FTypeNameOfExtension.constEnd())
            known = FTypeNameOfExtension.insert(extension, TypeNameOfExtension(extension));
        return *known;
    }
    // A folder is typed by its kind, as the namespace would type it, but
    // without looking at it: it may be the mount point of a hung server.
    // Kept under "/", which no extension can be.
    if (Item.IsFileSystem && S_ISDIR(Item.FileData.nMode)) {
        auto known = FTypeNameOfExtension.constFind(QStringLiteral("/"));
        if (known == FTypeNameOfExtension.constEnd())
            known = FTypeNameOfExtension.insert(
                QStringLiteral("/"), QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")).comment());
        return *known;
    }
    QString typeName;
    foundation::GetFindDataTypeName(Item.ShellFolder, Item.ID(), typeName, false, Item.FileData);
    return typeName;
}

int TIShellFolderList::OverlayIndexOf(const TFSItem &Item) const
{
    const bool zeroWhenNone = Item.IsShared && foundation::ForceSharedOverlay;
    const int overlay = Item.ShellFolder && Item.ID()
                            ? foundation::SystemOverlayOfIconName(Item.ShellFolder->GetOverlayIconName(Item.ID()))
                            : -1;
    return overlay < 0 && zeroWhenNone ? 0 : overlay;
}

// Re-reading, going up, opening

void TIShellFolderList::ReReadSource()
{
    const PFSItem focused = GetFSItemFocused();
    const UniqueIDList focusedID = platform::ILCloneUnique(focused ? focused->FullID.get() : nullptr);
    const UniqueIDList location(platform::ILClone(FullPIDL.get()));
    SetPath(location.get(), focusedID.get(), 0);
}

void TIShellFolderList::Back()
{
    if (!FullPIDL || platform::ILIsEmpty(FullPIDL.get())) {
        QApplication::beep();
        return;
    }
    const UniqueIDList left(platform::ILClone(FullPIDL.get()));
    const UniqueIDList parent(foundation::GetParentPIDL(left.get()));
    SetPath(parent.get(), left.get(), 0);
}

void TIShellFolderList::ListViewDblClick()
{
    const PFSItem item = GetFSItemFocused();
    if (!item)
        return;
    if (item->IsUpDir) {
        Back();
        return;
    }
    if (item->IsFolder) {
        const UniqueIDList target(platform::ILClone(item->FullID.get()));
        SetPath(target.get(), nullptr, 0);
        return;
    }
    if (item->IsLink || item->FullPath().endsWith(QLatin1String(".desktop"))) {
        // The target may lie on a slow or hung mount: it is looked up on a
        // worker, and followed only if the user stayed on the link.
        const auto place = std::make_shared<UniqueIDList>(platform::ILClone(FullPIDL.get()));
        const QString link = item->FullPath();
        FollowLinkInBackground(link, FLinkFollowOwner, [this, place, link](TFollowedLink &Found) {
            const PFSItem focused = GetFSItemFocused();
            if (InUse && focused && focused->FullPath() == link && platform::ILIsEqual(FullPIDL.get(), place->get()))
                LinkFollowed(*focused, Found);
        });
        return;
    }
    LaunchItem(*item);
}

void TIShellFolderList::LinkFollowed(const TFSItem &Link, TFollowedLink &Found)
{
    if (!Found.Target) {
        LaunchItem(Link);
    } else if (Found.IsFolder) {
        try {
            SetPath(Found.Target.get(), nullptr, 0);
            if (LVSync && LVSync->ItemsCount() > 0)
                SetFocusedItem(0, true);
        } catch (const std::exception &error) {
            qCWarning(lcShellFolderList) << "Following a link failed:" << error.what();
        }
    } else {
        const UniqueIDList link(platform::ILClone(Link.FullID.get()));
        foundation::ShellExecutePIDL(nullptr, link.get(), QString(), foundation::SW_SHOWNORMAL);
    }
}

void TIShellFolderList::LaunchItem(const TFSItem &Item)
{
    if (!foundation::OpenImageInPhotos(Item.FullPath()))
        foundation::ShellExecutePIDL(nullptr, Item.FullID.get(), QString(), foundation::SW_SHOWNORMAL);
}

void TIShellFolderList::ListViewKeyDown(int &Key, TShiftState)
{
    if (Key == Qt::Key_Backspace)
        Back();
    else if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        ListViewDblClick();
}

// Typed paths

bool TIShellFolderList::NamesDirectory(const QString &Text) const
{
    return IsDirectory(platform::TextToFileName(Text));
}

bool TIShellFolderList::IsThisPathRelative(QString &RelativePath)
{
    const QString base = WithoutTrailingSlash(Path) + QLatin1Char('/');
    for (const QString &form : {RelativePath, TrimmedLeft(RelativePath), TrimmedRight(RelativePath),
                                TrimmedRight(TrimmedLeft(RelativePath))}) {
        if (!form.isEmpty() && NamesDirectory(base + form + QLatin1Char('/'))) {
            RelativePath = form;
            return true;
        }
    }
    return false;
}

bool TIShellFolderList::IsThisPathAbsolute(QString &AbsolutePath)
{
    for (const QString &form : {AbsolutePath, TrimmedLeft(AbsolutePath), TrimmedRight(AbsolutePath),
                                TrimmedRight(TrimmedLeft(AbsolutePath))}) {
        if (form.startsWith(QLatin1Char('/')) && NamesDirectory(form + QLatin1Char('/'))) {
            AbsolutePath = form;
            return true;
        }
    }
    return false;
}

bool TIShellFolderList::IsPathStillAvailable()
{
    return foundation::IsPathPIDL(FullPIDL.get());
}

// Sub-folder enumerations

bool TIShellFolderList::EnumeratePIDL(PCItemIDList RootPIDL, bool, bool ShowHidden,
                                      foundation::TIDListArray &ItemList)
{
    if (!foundation::IsVirtualFolderPIDL(RootPIDL)) {
        ItemList.clear();
        return false;
    }
    PShellFolder folder = Desktop();
    if (!platform::ILIsEmpty(RootPIDL) && platform::Failed(Desktop()->BindToObject(RootPIDL, folder)))
        return true;
    QSharedPointer<platform::IEnumIDList> enumerator;
    const quint32 flags = platform::SHCONTF_FOLDERS | (ShowHidden ? platform::SHCONTF_INCLUDEHIDDEN : 0);
    if (!folder || platform::Failed(folder->EnumObjects(flags, enumerator)) || !enumerator)
        return true;
    PItemIDList next = nullptr;
    while (enumerator->Next(next) == platform::S_OK) {
        const UniqueIDList child(next);
        quint32 attributes = platform::SFGAO_STREAM;
        if (platform::Succeeded(folder->GetAttributesOf(child.get(), attributes))
            && (attributes & platform::SFGAO_STREAM))
            continue;
        if (PItemIDList full = platform::ILCombine(RootPIDL, child.get()))
            ItemList.append(full);
    }
    return true;
}

bool TIShellFolderList::EnumeratePath(const QString &RootPath, bool OnlyFolder, bool Sorted, bool ShowHidden,
                                      QStringList &ItemList)
{
    ItemList.clear();
    const QByteArray root = platform::TextToFileName(WithoutTrailingSlash(RootPath));
    if (!IsDirectory(root))
        return false;
    const platform::UniqueDir dir = platform::OpenFolderEntries(root);
    if (!dir)
        return true;
    while (const dirent *entry = ::readdir(dir.get())) {
        if (platform::IsDotOrDotDot(entry->d_name))
            continue;
        FindData data;
        if (platform::ReadFindData(::dirfd(dir.get()), QByteArray(entry->d_name), data) != 0)
            continue;
        if (OnlyFolder && !(data.dwFileAttributes & platform::FILE_ATTRIBUTE_DIRECTORY))
            continue;
        if (!ShowHidden && (data.dwFileAttributes & platform::FILE_ATTRIBUTE_HIDDEN))
            continue;
        ItemList.append(platform::FileNameToText(platform::JoinPath(root, data.cFileName)));
    }
    if (Sorted)
        ItemList.sort(Qt::CaseInsensitive);
    return true;
}

bool TIShellFolderList::HasSubFolder(const QString &FullPath)
{
    if (!NamesDirectory(FullPath))
        return false;
    PItemIDList pidl = nullptr;
    try {
        pidl = foundation::PathToPIDL(FullPath);
    } catch (const std::exception &) {
        return false;
    }
    const UniqueIDList owned(pidl);
    PShellFolder parent;
    PCItemIDList child = nullptr;
    foundation::BindToParentFolder(owned.get(), nullptr, parent, child);
    return foundation::HasSubFoldersItem(parent, child);
}

// Names

QString TIShellFolderList::GetItemName(bool FullPath)
{
    const PFSItem item = GetFSItemFocused();
    if (!item)
        return {};
    const QString name = GetItemName(item, FullPath);
    return name.isEmpty() && FullPath ? item->FullPath() : name;
}

QString TIShellFolderList::GetItemName(int index, bool FullPath)
{
    return GetItemName(GetFSItem(index), FullPath);
}

QString TIShellFolderList::GetItemName(PFSItem FSItem, bool FullPath)
{
    if (!FSItem)
        return {};
    if (FullPath)
        return foundation::GetChildDisplayName(FSItem->ShellFolder, FSItem->ID(), platform::SHGDN_FORPARSING);
    return platform::FileNameToText(FSItem->FileData.cFileName);
}

// Columns and sort keys

bool TIShellFolderList::ColumnsAreShell()
{
    const TQMColumnHeader *header = LVSync ? LVSync->QMColumnHeaders() : nullptr;
    return header && !header->IsDefaultColumns;
}

bool TIShellFolderList::ColumnIsDate(int ColumnIndex)
{
    return !ColumnsAreShell() && ColumnIndex >= DefaultColumnModified && ColumnIndex <= DefaultColumnCreated;
}

bool TIShellFolderList::ColumnIsSize(int ColumnIndex)
{
    return !ColumnsAreShell() && (ColumnIndex == DefaultColumnOnlineStatus || ColumnIndex == DefaultColumnSize);
}

void TIShellFolderList::GetItemColumnText(PFSItem Item, int ColumnIndex, QString &Text)
{
    if (ColumnsAreShell()) {
        Text = ColumnIndex != 0 && ColumnIndex < Item->Texts().VirtColDetails.size() ? Item->Texts().VirtColDetails[ColumnIndex]
                                                                              : Item->DisplayName;
        return;
    }
    switch (ColumnIndex) {
    case 0:
        // Virtual items have no file name; their display name keeps their
        // order stable.
        Text = Item->FileData.cFileName.isEmpty() ? Item->DisplayName
                                                  : platform::FileNameToText(Item->FileData.cFileName);
        break;
    case DefaultColumnType:
        Text = Item->Texts().TypeName;
        break;
    case DefaultColumnAttributes:
        Text = Item->IsUpDir ? QString() : FindDataColumnText(Item->FileData, ColumnIndex);
        break;
    default:
        Text.clear();
    }
}

void TIShellFolderList::GetItemColumnDate(PFSItem Item, int ColumnIndex, quint64 &Date)
{
    Date = ColumnDateOf(*Item, ColumnIndex);
}

qint64 TIShellFolderList::GetItemColumnSize(PFSItem Item, int ColumnIndex)
{
    return ColumnSizeOf(*Item, ColumnIndex);
}

int TIShellFolderList::ComparePIDLs(int, PCItemIDList PIDL1, PCItemIDList PIDL2)
{
    if (!FIShellFolder)
        return 0;
    const int order = FIShellFolder->CompareIDs(PIDL1, PIDL2);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void TIShellFolderList::SortList(int ColumnIndex)
{
    FSortRowsCopy.reset();
    FBackgroundSort.reset();
    if (FItems.isEmpty())
        return;
    FSortColumnIndex = ColumnIndex;
    if (SortsOnWorker()) {
        if (const std::optional<TListOrder> order = WorkerListOrder()) {
            SetHeaderIcon(FSortColumnIndex, FSortOrderAsc);
            StartBackgroundSort(*order);
            return;
        }
    }
    const PFSItem focused = GetFSItem(FocusedIndex);
    SortItems();
    SetHeaderIcon(FSortColumnIndex, FSortOrderAsc);
    PutFocusedBackOn(focused);
}

// A large list of a model that lists on workers; a list being read is
// sorted when its records arrive.
bool TIShellFolderList::SortsOnWorker() const
{
    return ListInBackground && Count() >= SortOnWorkerFrom && !FBackgroundListing;
}

// The rows the sort reads are copied in slices first: copying a million at
// once would hold the window. A list that shrank meanwhile is not sorted.
void TIShellFolderList::StartBackgroundSort(const TListOrder &Order)
{
    auto rows = std::make_shared<std::vector<TListSortRow>>();
    rows->reserve(size_t(FItems.size()));
    FSortRowsCopy = std::make_unique<TSlicedWalk>(
        FItems.size(), SortRowsSlice,
        [this, rows, Order](qsizetype Row) {
            if (Row < FItems.size())
                rows->push_back(ListSortRow(FItems[Row], Order));
        },
        [this, rows, Order] {
            FSortRowsCopy.release()->deleteLater();
            if (qsizetype(rows->size()) != FItems.size())
                return;
            FBackgroundSort = std::make_unique<TBackgroundListSort>(
                std::move(*rows), Order, [this](TSortedList &Sorted) { BackgroundSortDone(Sorted); });
        });
}

// Any change of the list (a listing, closing) drops the sort first, so
// the sorted records are still the list's. The records are numbered in
// slices, as a large list numbered at once would hold the window; the
// focus follows its record through the rows the sort gave.
void TIShellFolderList::BackgroundSortDone(TSortedList &Sorted)
{
    FBackgroundSort.release()->deleteLater();
    if (Sorted.Items.size() != FItems.size())
        return;
    const int focused = FocusedIndex >= 0 && size_t(FocusedIndex) < Sorted.NewRowOfOld.size()
                            ? Sorted.NewRowOfOld[size_t(FocusedIndex)]
                            : 0;
    TakeReorderedList(Sorted.Items, std::move(Sorted.NewRowOfOld), nullptr);
    SetFocusedItem(focused, true);
    if (FAlternativeView)
        RefreshAlternativeView();
    if (LVSync)
        LVSync->RepaintAll();
}

// The record that had the focus keeps it; looking it up by identity spares
// a list comparison per item in large folders.
void TIShellFolderList::PutFocusedBackOn(PFSItem Focused)
{
    for (int i = 0; i < Count(); ++i)
        FItems[i]->IndexInList = i;
    const int newIndex = Focused ? FItems.indexOf(Focused) : -1;
    SetFocusedItem(newIndex >= 0 ? newIndex : 0, true);
}

void TIShellFolderList::UpdateColumnHeaders()
{
    TQMColumnHeader *header = LVSync ? LVSync->QMColumnHeaders() : nullptr;
    if (!header)
        return;
    const bool wereDefault = header->IsDefaultColumns;
    header->SetIsOnlineStorageFolder(OnlineStorageFolder);
    const bool useDefault = (!ContainsAtLeast1Virtual && !PathIsVirtualFolder) || AtDesktop()
                            || header->GetColumnsTitles(FIShellFolder, FullPIDL.get()) == -1;
    if (useDefault)
        header->InsertDefaultColumnHeaders();
    else
        header->ApplyColumnTitles(PathIsVirtualFolder);
    if (header->IsDefaultColumns != wereDefault)
        LVSync->SetViewMode(LVSync->ViewMode());
}

// Cell texts

QString TIShellFolderList::FindDataColumnText(const FindData &Data, int Column)
{
    switch (Column) {
    case DefaultColumnModified:
        return foundation::FindDataWriteTimeText(Data);
    case DefaultColumnAccessed:
        return foundation::FindDataAccessTimeText(Data);
    case DefaultColumnCreated:
        return foundation::FindDataCreationTimeText(Data);
    case DefaultColumnAttributes:
        return foundation::FindDataAttrText(Data);
    default:
        return {};
    }
}

void TIShellFolderList::ListviewGetText(quint32 Index, int Column, QString &CellText, quint8 FormatSizeSetting)
{
    if (Index >= quint32(Count()))
        return;
    const TFSItem &item = *FItems[int(Index)];
    if (Column == 0) {
        const QString alternate = platform::FileNameToText(item.FileData.cAlternateFileName).trimmed();
        if (!PathIsVirtualFolder && foundation::AlternateNames && Index != 0 && !alternate.isEmpty())
            CellText = alternate;
        else
            CellText = item.DisplayName;
        return;
    }
    if (ColumnsAreShell()) {
        if (Column < item.Texts().VirtColDetails.size())
            CellText = item.Texts().VirtColDetails[Column];
        return;
    }
    switch (Column) {
    case DefaultColumnOnlineStatus:
        CellText.clear();
        break;
    case DefaultColumnSize:
        if (item.LVSize == -1)
            CellText = QMListDirType;
        else if (item.LVSize == SizeOfItemWithoutAttributes)
            CellText.clear();
        else
            CellText = foundation::FormatFileSize(FormatSizeSetting, double(item.LVSize));
        break;
    case DefaultColumnType:
        CellText = item.IsUpDir ? QMListUpDirType : item.Texts().TypeName;
        break;
    case DefaultColumnModified:
    case DefaultColumnAccessed:
    case DefaultColumnCreated:
    case DefaultColumnAttributes:
        CellText = item.IsUpDir ? QString() : FindDataColumnText(item.FileData, Column);
        break;
    default:
        break;
    }
}

// Icons, thumbnails and cloud states

void TIShellFolderList::CreateRightIcone(int ItemIndex)
{
    const PFSItem item = GetFSItem(ItemIndex);
    if (!item)
        return;
    if (item->ImageIndex < 0 && !item->IconIsExtracting) {
        const QString fileName = platform::FileNameToText(item->FileData.cFileName);
        QString key = fileName.isEmpty() ? ExtensionOf(item->FullPath()) : ExtensionOf(fileName).toUpper();
        const bool hasExtension = !key.isEmpty();
        if (!hasExtension)
            key = fileName;
        const quint32 attributes = item->FileData.dwFileAttributes;
        item->ImageIndex = key.isEmpty() ? -1 : foundation::GetSysIconIndexByExt(key, false, attributes);
        // Which items draw an icon of their own rather than their type's:
        // launchers, icon files, programs, links, folders, virtual items
        // and names whose type only their content tells.
        const bool executable = S_ISREG(item->FileData.nMode) && (item->FileData.nMode & 0111);
        const bool ownIcon = key == QLatin1String(".DESKTOP") || key == QLatin1String(".ICO")
                             || key == QLatin1String(".CUR") || !hasExtension || executable || item->IsFolder
                             || !item->IsFileSystem || PathIsVirtualFolder || item->IsLink || item->ImageIndex < 0;
        if (ownIcon) {
            item->OverlayIndex = -1;
            item->ClosedImageIndex = item->ImageIndex;
            item->OpenImageIndex = -1;
            if (item->IsFolder)
                item->OpenImageIndex = foundation::GetSysIconIndexByExt(key, true, attributes);
            if (!QueueIconRequest(item))
                item->OverlayIndex = OverlayIndexOf(*item);
        } else {
            item->OpenImageIndex = item->ImageIndex;
            item->ClosedImageIndex = item->ImageIndex;
            item->OverlayIndex = OverlayIndexOf(*item);
        }
    }
    if (OnlineStorageFolder && item->OnlineStorageStatus == ItemNoOnlineStatus && !item->OnlineStatusIsExtracting)
        QueueOnlineStatusRequest(item);
}

namespace {

// Fills what every request of the panel carries: the item's list, the item
// and the window the answer goes to.
// The request carries the item's identity and, as its tag, the row the
// item has now, where its answer looks for it first.
void PrepareRequest(foundation::TPIDLThreadRequest &Request, const TFSItem &Item, int Row, quint32 ID, int Priority,
                    QObject *Window)
{
    Request.SetPIDL(Item.FullID.get());
    Request.SetID(ID);
    Request.SetPriority(Priority);
    Request.SetWindow(Window);
    Request.SetItem(quint64(quintptr(&Item)));
    Request.SetTag(Row);
}

} // namespace

bool TIShellFolderList::QueueIconRequest(PFSItem Item)
{
    if (!FThreadCallbackDestinator)
        return false;
    auto request = std::make_unique<foundation::TShellIconThreadRequest>();
    PrepareRequest(*request, *Item, RowOf(*Item), foundation::IconThreadRequestID,
                   foundation::IconThreadRequestPriority, FThreadCallbackDestinator);
    Item->IconIsExtracting = foundation::GlobalThreadManager().AddRequest(std::move(request), true);
    return Item->IconIsExtracting;
}

void TIShellFolderList::QueueOnlineStatusRequest(PFSItem Item)
{
    if (!FThreadCallbackDestinator)
        return;
    auto request = std::make_unique<foundation::TOnlineStatusThreadRequest>();
    PrepareRequest(*request, *Item, RowOf(*Item), foundation::OnlineStatusThreadRequestID,
                   foundation::OnlineStatusThreadRequestPriority, FThreadCallbackDestinator);
    Item->OnlineStatusIsExtracting = foundation::GlobalThreadManager().AddRequest(std::move(request), true);
}

bool TIShellFolderList::GenerateThumbnail(quint32 ItemIndex, bool AllowIcons)
{
    const PFSItem item = GetFSItem(int(qMin<quint32>(ItemIndex, quint32(INT_MAX))));
    if (!item)
        return false;
    if (item->ThumbExtractionStatus != tesNothing)
        return true;
    item->ThumbIsForViewOnly = false;
    if ((item->IsFolder && !foundation::ExtractForFolder) || item->IsUpDir || !FThreadCallbackDestinator)
        return false;
    foundation::TCommonThreadManager &manager = foundation::GlobalThreadManager();
    qCDebug(lcShellFolderList) << "Thumbnail request for item" << ItemIndex;
    qCDebug(lcShellFolderList) << "Thumbnail requests queued:" << manager.RequestCount();
    foundation::ThumbExtractOrder = quint8(foundation::IExtractPrior & 0xFF);

    foundation::TThumbRequestFormats &thumb = item->Thumb();
    thumb.Width = foundation::ThumbnailSize;
    thumb.Height = foundation::ThumbnailSize;
    thumb.AllowIcon = AllowIcons;
    auto request = std::make_unique<foundation::TThumbnailThreadRequest>();
    PrepareRequest(*request, *item, int(ItemIndex), foundation::ThumbnailThreadRequestID,
                   foundation::ThumbnailThreadRequestPriority, FThreadCallbackDestinator);
    request->ThumbRqstFrmt.Width = thumb.Width;
    request->ThumbRqstFrmt.Height = thumb.Height;
    request->ThumbRqstFrmt.AllowIcon = AllowIcons;
    if (!manager.AddRequest(std::move(request), true))
        return false;
    item->ThumbExtractionStatus = tesExtracting;
    return true;
}

// The answer's item is looked up among the listed records by identity
// before it is touched: a record freed by a new listing is never read. It
// is looked for at the row it was asked from, or where a re-sort moved it,
// before the whole list: answers for the cells on screen of a million
// items each walking the list would hold the window.
PFSItem TIShellFolderList::ListedItemOfRequest(const foundation::TWMThreadRequest &Msg) const
{
    const auto *request = dynamic_cast<const foundation::TPIDLThreadRequest *>(Msg.Request);
    if (!request || request->Item() == 0)
        return nullptr;
    const auto identity = reinterpret_cast<PFSItem>(quintptr(request->Item()));
    const auto listedAt = [&](int Row) { return Row >= 0 && Row < FItems.size() && FItems[Row] == identity; };
    const auto [asked, moved] = RowsOfFormerRow(request->Tag());
    qsizetype index = listedAt(asked) ? asked : listedAt(moved) ? moved : -1;
    if (index < 0)
        index = FItems.indexOf(identity);
    if (index < 0)
        return nullptr;
    const PFSItem item = FItems[index];
    return item->FullID.Equals(request->PIDL()) ? item : nullptr;
}

void TIShellFolderList::WMCommonThreadCallback(foundation::TWMThreadRequest &Msg)
{
    const PFSItem item = ListedItemOfRequest(Msg);
    if (!item)
        return;
    switch (Msg.RequestID) {
    case foundation::ThumbnailThreadRequestID:
        if (auto *answer = dynamic_cast<foundation::TThumbnailThreadRequest *>(Msg.Request))
            ApplyThumbnailAnswer(item, answer->ThumbRqstFrmt);
        break;
    case foundation::IconThreadRequestID:
        if (const auto *answer = dynamic_cast<const foundation::TShellIconThreadRequest *>(Msg.Request)) {
            item->IconIsExtracting = false;
            if (!answer->Failed() && answer->ImageIndex() >= 0)
                item->ImageIndex = answer->ImageIndex();
            if (item->OverlayIndex == -1)
                item->OverlayIndex = OverlayIndexOf(*item);
            item->ClosedImageIndex = item->ImageIndex;
            ItemIconGenerated(item);
        }
        break;
    case foundation::OnlineStatusThreadRequestID:
        if (const auto *answer = dynamic_cast<const foundation::TOnlineStatusThreadRequest *>(Msg.Request)) {
            item->OnlineStatusIsExtracting = false;
            item->OnlineStorageStatus = quint8(answer->OnlineStorageStatus());
            ItemOnlineStatusGenerated(item);
        }
        break;
    default:
        break;
    }
}

void TIShellFolderList::ItemOnlineStatusGenerated(PFSItem Item)
{
    InvalidateNodeIcon(Item);
}

// The worker filled its own copy of the holder; the picture is copied into
// the item here, on the GUI thread, after the item was found still listed.
void TIShellFolderList::ApplyThumbnailAnswer(PFSItem Item, foundation::TThumbRequestFormats &Answer)
{
    foundation::TThumbRequestFormats &holder = Item->Thumb();
    Item->ThumbExtractionStatus = tesExtractedIfAny;
    if (Answer.HasBitmap()) {
        holder.Bitmap = Answer.Bitmap;
        holder.Width = Answer.Width;
        holder.Height = Answer.Height;
        Item->ThumbIsForViewOnly = false;
    } else {
        if (Item->ImageIndex == -1)
            Item->ImageIndex = foundation::GetShellIconIndex(Item->ShellFolder, Item->ID(), Item->FullID.get());
        holder.Bitmap = foundation::ImageListIconToBitmap(Item->ImageIndex, holder.Width, holder.Height, 3);
        Item->ThumbIsForViewOnly = true;
    }
    if (holder.HasBitmap())
        ItemThumbGenerated(Item);
}

// Info tips

QString TIShellFolderList::CompressedSizeLine(const TFSItem &Item) const
{
    if (!(Item.FileData.dwFileAttributes & platform::FILE_ATTRIBUTE_COMPRESSED))
        return {};
    struct stat target {};
    const QByteArray path = platform::TextToFileName(Item.FullPath());
    if (path.isEmpty() || ::stat(path.constData(), &target) != 0 || !S_ISREG(target.st_mode))
        return {};
    const qint64 onDisk = qint64(target.st_blocks) * 512;
    return QLatin1Char('\n')
           + QString(QMListCompressedHint)
                 .replace(QLatin1String("%s"), foundation::FormatFileSize(AutomaticSizeUnit, double(onDisk)));
}

void TIShellFolderList::GetHintText(quint32 ItemIndex, QString &MyHintText)
{
    const PFSItem item = GetFSItem(int(qMin<quint32>(ItemIndex, quint32(INT_MAX))));
    if (!item)
        return;
    if (item->IsUpDir) {
        item->TextsToSet().sInfoTip = QMListParentFolder + QStringLiteral(" (") + item->Texts().TypeName + QLatin1Char(')');
        MyHintText = item->Texts().sInfoTip;
        return;
    }
    QString result;
    if (!item->Texts().sInfoTip.isEmpty()) {
        if (item->sInfoTipOnlyForToolTip)
            item->TextsToSet().sInfoTip.clear();
        result = item->Texts().sInfoTip;
    } else {
        const QString firstLine = item->FileData.cFileName.isEmpty() ? item->DisplayName
                                                                     : DisplayTextOfName(item->FileData.cFileName);
        foundation::GetInfoTip(item->ShellFolder, item->ID(), result, firstLine);
        result += CompressedSizeLine(*item);
    }
    if (item->IsFileSystem && !item->IsFolder && result.isEmpty() && item->Texts().sInfoTip.isEmpty()) {
        result = DisplayTextOfName(item->FileData.cFileName) + QLatin1Char('\n') + item->Texts().TypeName + QLatin1Char('\n')
                 + foundation::FormatFileSize(AutomaticSizeUnit, double(item->LVSize)) + CompressedSizeLine(*item);
    } else if (result.isEmpty() && PathIsVirtualFolder && LVSync && LVSync->QMColumnHeaders()) {
        TQMColumnHeader &header = *LVSync->QMColumnHeaders();
        QStringList lines;
        for (int k = 0; k < header.Count(); ++k)
            lines.append(header.ColumnItem(k)->Name + QStringLiteral(": ") + item->Texts().VirtColDetails.value(k));
        result = lines.join(QLatin1Char('\n'));
    }
    item->TextsToSet().sInfoTip = result;
    MyHintText = result;
}

void TIShellFolderList::LanguageHasChanged()
{
    if (TQMColumnHeader *header = LVSync ? LVSync->QMColumnHeaders() : nullptr) {
        header->SetDefaultColumnsTitles();
        UpdateColumnHeaders();
    }
    FTypeNameOfExtension.clear();
    for (PFSItem item : std::as_const(FItems))
        item->ForgetInfoTip();
}

// Item commands

bool TIShellFolderList::RenameItem(quint32 ItemIndex, const QString &NewName)
{
    const PFSItem item = GetFSItem(int(ItemIndex));
    // The namespace offers no renaming of its virtual items.
    if (!item || !item->IsFileSystem || !item->FullPath().startsWith(QLatin1Char('/')))
        return false;
    QString newPath = foundation::ResolveRelativePath(WithTrailingSlash(ParentText(item->FullPath())) + NewName);
    return RenameOnFileSystem(item->FullPath(), newPath);
}

bool TIShellFolderList::RenameOnFileSystem(const QString &OldPath, QString &NewPath)
{
    const QString oldPath = OldPath.left(OldPath.indexOf(QChar(0)));
    if (oldPath == NewPath)
        return true;
    const QByteArray from = platform::TextToFileName(oldPath);
    const QByteArray to = platform::TextToFileName(NewPath);
    switch (RenameTargetOf(oldPath, NewPath)) {
    case TRenameTarget::SameEntry:
        return ::rename(from.constData(), to.constData()) == 0;
    case TRenameTarget::OtherEntry:
        if (foundation::AppMessageBox(Formatted(QMOpsTrdErrCreateCollision, NewPath),
                                      foundation::MB_YESNO | foundation::MB_ICONWARNING)
            != foundation::mrYes) {
            NewPath = oldPath;
            return true;
        }
        // Replaced in one step: when the rename fails, the file the user
        // agreed to lose is still there.
        if (::rename(from.constData(), to.constData()) == 0)
            return true;
        foundation::AppMessageBox(Formatted(QMOpsTrdErrOverwrite, NewPath),
                                  foundation::MB_OK | foundation::MB_ICONERROR);
        return false;
    case TRenameTarget::Folder:
    case TRenameTarget::None:
        break;
    }
    return MoveWithoutReplacing(from, to);
}

bool TIShellFolderList::IsItemRenamable(quint32 ItemIndex)
{
    const PFSItem item = GetFSItem(int(ItemIndex));
    // The ".." entry stands for the parent; renaming it is no rename of
    // anything listed.
    return item && !item->IsUpDir && foundation::CanRenameItem(item->ShellFolder, item->ID());
}

QString TIShellFolderList::GetDisplaynameForRenaming(quint32 ItemIndex)
{
    const PFSItem item = GetFSItem(int(ItemIndex));
    if (!item)
        return {};
    // A file is edited with its full name, extension included.
    const quint32 flags = item->IsFolder || item->FileData.dwFileAttributes == 0
                              ? platform::SHGDN_FOREDITING | platform::SHGDN_INFOLDER
                              : platform::SHGDN_FORPARSING | platform::SHGDN_INFOLDER;
    return foundation::GetChildDisplayName(item->ShellFolder, item->ID(), flags);
}

void TIShellFolderList::ListAgainAndFocus(const QString &FileName)
{
    const UniqueIDList location(platform::ILClone(FullPIDL.get()));
    SetPath(location.get(), nullptr, 0);
    if (FBackgroundListing)
        FBackgroundFocusName = FileName;
    else
        SetFocusedByFileName(FileName);
}

QString TIShellFolderList::CreateShortcut(int SenderTag, const QString &FilePath, const QString &FileName)
{
    // A named folder may be a path of several levels; an unnamed one takes
    // the first free default name.
    if (SenderTag == foundation::snFolder && !FileName.isEmpty()) {
        CreateNewDir(FilePath, FileName);
        return {};
    }
    if (PathIsVirtualFolder && FilePath.isEmpty()) {
        QApplication::beep();
        return {};
    }
    QString created;
    QString error;
    if (!foundation::CreateShellNewItem(SenderTag, FilePath.isEmpty() ? Path : FilePath, created, FileName, error)) {
        if (!error.isEmpty())
            foundation::AppMessageBox(error, foundation::MB_OK | foundation::MB_ICONERROR);
        return {};
    }
    ListAgainAndFocus(created.section(QLatin1Char('/'), -1));
    return created;
}

bool TIShellFolderList::CanCreateDir()
{
    return !PathIsVirtualFolder;
}

bool TIShellFolderList::CreateNewDir(const QString &NewDirPath, const QString &NewDirName)
{
    const QString base = foundation::IsAbsolutePath(NewDirName)
                             ? QString()
                             : WithTrailingSlash(NewDirPath.isEmpty() ? Path : NewDirPath);
    const QString full = base + NewDirName;
    const QByteArray raw = platform::TextToFileName(full);
    if (IsDirectory(raw)) {
        foundation::AppMessageBox(QMOpsTrdConfirmDirExists, foundation::MB_OK | foundation::MB_ICONWARNING);
        return false;
    }
    if (!MakeFolders(raw)) {
        foundation::AppMessageBox(Formatted(QMOpsTrdErrCreateDir, full),
                                  foundation::MB_OK | foundation::MB_ICONWARNING);
        return false;
    }
    const UniqueIDList location(platform::ILClone(FullPIDL.get()));
    SetPath(location.get(), nullptr, 0);
    try {
        const UniqueIDList created(foundation::PathToPIDL(full));
        if (SetFocusedByPidl(created.get()))
            return true;
    } catch (const std::exception &) {
        // Focused by name below.
    }
    SetFocusedByFileName(NewDirName.section(QLatin1Char('/'), 0, 0, QString::SectionSkipEmpty));
    return true;
}

bool TIShellFolderList::DirSize(int ItemIndex)
{
    const PFSItem item = GetFSItem(ItemIndex);
    if (!item)
        return true;
    // Synchronous, for callers that wait; the panel sizes its folders with
    // a TFolderSizeJob instead.
    const std::atomic<bool> proceed(true);
    SetItemSize(item, FolderTreeSize(platform::TextToFileName(WithoutTrailingSlash(item->FullPath())), proceed));
    return true;
}

foundation::TIDListArray TIShellFolderList::ItemsForCommand()
{
    foundation::TIDListArray items;
    for (const PFSItem &item : std::as_const(FItems))
        if (item->Selected && !item->IsUpDir)
            items.append(item->FullID.get());
    const PFSItem focused = GetFSItemFocused();
    if (focused && !focused->IsUpDir && !focused->Selected)
        items.append(focused->FullID.get());
    if (focused && focused->IsUpDir && items.isEmpty())
        items.append(focused->FullID.get());
    return items;
}

int TIShellFolderList::ContextMenuPopup(const QPoint &TopLeft, bool ForParentFolder, const TNotifyEvent &CallBackMethod)
{
    try {
        TShellCtxtMenuManager &manager = GetShellCtxtMenuManager(qobject_cast<QWidget *>(FThreadCallbackDestinator));
        manager.Clear();
        manager.OnShellCtxtMenuReturned = CallBackMethod;
        const foundation::TIDListArray items =
            ForParentFolder ? foundation::TIDListArray{FullPIDL.get()} : ItemsForCommand();
        for (PCItemIDList item : items)
            manager.AddFullPidl(item);
        const PFSItem focused = GetFSItemFocused();
        if (items.size() == 1 && !ForParentFolder)
            manager.StringToAdd0 = QMViewWithQM;
        if (ForParentFolder || (focused && focused->IsFolder)) {
            manager.StringToAdd1 = QMListAddToQMFav;
            if (ForParentFolder)
                manager.StringToAdd2 = QMListCreateItem;
        } else if (focused && focused->FileData.dwFileAttributes != 0) {
            manager.StringToAdd2 = QMGetHashAndVT;
        }
        const std::weak_ptr<char> alive = FLifetime;
        const auto whileAlive = [this, alive](void (TIShellFolderList::*Action)()) {
            return [this, alive, Action] {
                if (alive.lock())
                    (this->*Action)();
            };
        };
        if (ForParentFolder) {
            manager.ClipboardActions.Paste = whileAlive(&TIShellFolderList::PasteItemFromClipboard);
        } else {
            manager.ClipboardActions.Cut = whileAlive(&TIShellFolderList::CutItemsToClipboard);
            manager.ClipboardActions.Copy = whileAlive(&TIShellFolderList::CopyItemsToClipboard);
        }
        manager.NoRenameInMenu = ForParentFolder;
        // The menu runs the event loop: this model may be gone afterwards.
        manager.ShowMenu(TopLeft.x(), TopLeft.y());
        return 0;
    } catch (const std::exception &) {
        return -1;
    }
}

void TIShellFolderList::ShowProperties(bool ForParentFolder)
{
    const foundation::TIDListArray items =
        ForParentFolder ? foundation::TIDListArray{FullPIDL.get()} : ItemsForCommand();
    QList<QByteArray> paths;
    for (PCItemIDList item : items) {
        const QByteArray path = foundation::PIDLToPath(item);
        if (path.isEmpty()) {
            QApplication::beep();
            return;
        }
        paths.append(path);
    }
    ShowPropertiesWindow(paths, qobject_cast<QWidget *>(FThreadCallbackDestinator));
}

void TIShellFolderList::GetItemCapabilities(int ItemIndex, bool &Renamable, bool &Movable, bool &Copiable,
                                            bool &Recyclable, bool &Deletable, bool &ParentIsTarget)
{
    const PFSItem item = GetFSItem(ItemIndex);
    Renamable = Movable = Copiable = Recyclable = Deletable = false;
    // Asked at every move of the focus: an entry of a file-system folder is
    // answered from what its listing read, as the namespace would answer,
    // so the window never waits for a slow or hung mount here.
    if (item && Count() != 1 && !(item->IsUpDir && NbrOfSelectedItems == 0)) {
        if (IsListedEntry(item)) {
            Copiable = true;
            Movable = Deletable = Recyclable = Renamable = *FListedFolderWritable;
        } else {
            Movable = foundation::CanMoveItem(item->ShellFolder, item->ID());
            Copiable = foundation::CanCopyItem(item->ShellFolder, item->ID());
            Deletable = Recyclable = foundation::CanDeleteItem(item->ShellFolder, item->ID());
            Renamable = foundation::CanRenameItem(item->ShellFolder, item->ID());
        }
    }
    // Every file-system folder takes drops.
    ParentIsTarget = FListedFolderWritable.has_value() || foundation::IsDropTargetItem(FIParentFolder, SimplePIDL);
}

bool TIShellFolderList::IsListedEntry(PFSItem Item) const
{
    return FListedFolderWritable.has_value() && Item->IsFileSystem && !Item->IsUpDir
           && Item->ShellFolder == FIShellFolder;
}


// Copying, moving, deleting and linking go through the operation dialog of
// the file-operation subsystem; the clipboard and drag and drop carry the
// items in the formats of uItemMimeData.

namespace {

Qt::KeyboardModifiers ModifiersOf(TShiftState Shift)
{
    Qt::KeyboardModifiers modifiers;
    modifiers.setFlag(Qt::ShiftModifier, Shift.testFlag(ssShift));
    modifiers.setFlag(Qt::ControlModifier, Shift.testFlag(ssCtrl));
    modifiers.setFlag(Qt::AltModifier, Shift.testFlag(ssAlt));
    return modifiers;
}

bool ChangesSources(foundation::TOperationBetweenFrames Operation)
{
    return Operation == foundation::opCopy || Operation == foundation::opMoveRename ||
           Operation == foundation::opRecycle || Operation == foundation::opKill;
}

bool ItemAllows(const platform::PShellFolder &Parent, PCItemIDList Child, foundation::TOperationBetweenFrames Operation)
{
    switch (Operation) {
    case foundation::opCopy:
        return foundation::CanCopyItem(Parent, Child);
    case foundation::opMoveRename:
        return foundation::CanMoveItem(Parent, Child);
    default:
        return foundation::CanDeleteItem(Parent, Child);
    }
}

QString RefusalText(foundation::TOperationBetweenFrames Operation)
{
    switch (Operation) {
    case foundation::opCopy:
        return QMOpsTrdErrCopyItem;
    case foundation::opMoveRename:
        return QMOpsTrdErrMoveItem;
    default:
        return QMOpsTrdErrSuppressItem;
    }
}

// The refusal of the first item the operation cannot take, in the user's
// words; empty when it takes them all. Looks at each item.
QString RefusalOfSources(const foundation::TIDListArray &Items, foundation::TOperationBetweenFrames Operation)
{
    for (PCItemIDList item : Items) {
        platform::PShellFolder parent;
        PCItemIDList child = nullptr;
        foundation::BindToParentFolder(item, nullptr, parent, child);
        // The worker acts on paths: an item without one cannot take part.
        if (parent && child && ItemAllows(parent, child, Operation) && !foundation::PIDLToPath(item).isEmpty())
            continue;
        return RefusalText(Operation).replace(QLatin1String("%s"), foundation::GetPIDLDisplayName(item));
    }
    return {};
}

// Whether Target takes items: any folder of the file system; of the
// virtual ones only a drop target, in this namespace the trash, where a
// transfer means moving to the trash.
bool TakesTransferredItems(PCItemIDList Target)
{
    if (!Target || !foundation::IsVirtualPIDL(Target))
        return true;
    platform::PShellFolder parent;
    PCItemIDList child = nullptr;
    foundation::BindToParentFolder(Target, nullptr, parent, child);
    return parent && child && foundation::IsDropTargetItem(parent, child);
}

bool TransfersToTarget(foundation::TOperationBetweenFrames Operation)
{
    return Operation == foundation::opCopy || Operation == foundation::opMoveRename || Operation == foundation::opLink;
}

foundation::TOperationBetweenFrames OperationOfEffect(quint32 Effect)
{
    switch (Effect) {
    case platform::DROPEFFECT_COPY:
        return foundation::opCopy;
    case platform::DROPEFFECT_MOVE:
        return foundation::opMoveRename;
    case platform::DROPEFFECT_LINK:
        return foundation::opLink;
    default:
        return foundation::opNone;
    }
}

// Whether an operation dialog is registered; tells the user when not.
bool FileOperationsAvailable()
{
    if (FormFileOpRegistered())
        return true;
    foundation::AppMessageBox(QMListFileOpsNotAvailable, foundation::MB_OK | foundation::MB_ICONINFORMATION);
    return false;
}

foundation::TIDListArray Borrowed(const std::vector<platform::UniqueIDList> &Items)
{
    foundation::TIDListArray lists;
    for (const platform::UniqueIDList &item : Items)
        lists << item.get();
    return lists;
}

} // namespace

bool TIShellFolderList::LaunchFileOperation(PCItemIDList FullPIDLCible, const TNotifyEvent &OnFileOpCreated,
                                            const TNotifyEvent &OnFileOpLaunched,
                                            const TNotifyEvent &OnFileOpDestroyed,
                                            foundation::TOperationBetweenFrames OperationType, bool bBackGround,
                                            bool bSilent)
{
    const TShiftState shift = ShiftStateOf(QGuiApplication::queryKeyboardModifiers(), Qt::NoButton);
    foundation::TIDListArray items;
    for (const PFSItem &item : std::as_const(FItems))
        if (item->Selected && !item->IsUpDir)
            items << item->FullID.get();
    if (items.isEmpty()) {
        const PFSItem focused = GetFSItemFocused();
        if (!focused || focused->IsUpDir) {
            foundation::AppMessageBox(QMErrNoItemSelected, foundation::MB_OK | foundation::MB_ICONWARNING);
            return false;
        }
        items << focused->FullID.get();
    }
    return LaunchFileOperation(FullPIDLCible, OnFileOpCreated, OnFileOpLaunched, OnFileOpDestroyed, items,
                               OperationType, shift, bBackGround, bSilent);
}

void TIShellFolderList::RefuseTarget(bool Silent)
{
    if (!Silent)
        foundation::AppMessageBox(QMOpsTrdErrUnk, foundation::MB_OK | foundation::MB_ICONERROR);
    else if (ActToPerformAfterOperation)
        ActToPerformAfterOperation->trigger();
}

bool TIShellFolderList::LaunchFileOperation(PCItemIDList FullPIDLCible, const TNotifyEvent &OnFileOpCreated,
                                            const TNotifyEvent &OnFileOpLaunched,
                                            const TNotifyEvent &OnFileOpDestroyed,
                                            const foundation::TIDListArray &ArrFullPIDLs,
                                            foundation::TOperationBetweenFrames OperationType, TShiftState Shift,
                                            bool bBackGround, bool bSilent)
{
    if (ArrFullPIDLs.isEmpty())
        return false;
    if (!FileOperationsAvailable())
        return false;
    TCheckedOperation operation;
    operation.Target = platform::ILCloneUnique(FullPIDLCible);
    for (PCItemIDList item : ArrFullPIDLs)
        operation.Sources.Items.push_back(platform::ILCloneUnique(item));
    operation.Operation = OperationType;
    operation.Shift = Shift;
    operation.Background = bBackGround;
    operation.Silent = bSilent;
    operation.OnFileOpCreated = OnFileOpCreated;
    operation.OnFileOpLaunched = OnFileOpLaunched;
    operation.OnFileOpDestroyed = OnFileOpDestroyed;
    CheckOperationOnWorker(std::move(operation));
    return true;
}

void TIShellFolderList::CheckOperation(TCheckedOperation &Operation)
{
    if (NamesItems(Operation.Transfer))
        Operation.Sources.Items = TransferredItems(Operation.Transfer);
    if (Operation.Sources.Items.empty())
        return;
    Operation.Sources.Parents = ParentFoldersOf(Operation.Sources.Items);
    if (ChangesSources(Operation.Operation))
        Operation.Refusal = RefusalOfSources(Borrowed(Operation.Sources.Items), Operation.Operation);
    if (TransfersToTarget(Operation.Operation))
        Operation.TargetTakesItems = TakesTransferredItems(Operation.Target.get());
}

void TIShellFolderList::CheckOperationOnWorker(TCheckedOperation Operation)
{
    auto pending = std::make_shared<TCheckedOperation>(std::move(Operation));
    platform::RunOwnedWork<bool>(
        *FUndecidedRequests,
        [pending] {
            CheckOperation(*pending);
            return true;
        },
        [this, pending](bool &) { RunCheckedOperation(*pending); });
}

void TIShellFolderList::RunCheckedOperation(TCheckedOperation &Operation)
{
    if (Operation.Sources.Items.empty())
        return;
    if (!Operation.Refusal.isEmpty()) {
        if (!Operation.Silent)
            foundation::AppMessageBox(Operation.Refusal, foundation::MB_OK | foundation::MB_ICONERROR);
        return;
    }
    if (!Operation.TargetTakesItems) {
        RefuseTarget(Operation.Silent);
        return;
    }
    OpenOperationDialog(Operation.Target.get(), Operation.OnFileOpCreated, Operation.OnFileOpLaunched,
                        Operation.OnFileOpDestroyed, Borrowed(Operation.Sources.Items), Operation.Sources.Parents,
                        Operation.Operation, Operation.Shift, Operation.Background);
}

bool TIShellFolderList::OpenOperationDialog(PCItemIDList FullPIDLCible, const TNotifyEvent &OnFileOpCreated,
                                            const TNotifyEvent &OnFileOpLaunched,
                                            const TNotifyEvent &OnFileOpDestroyed,
                                            const foundation::TIDListArray &ArrFullPIDLs,
                                            const std::vector<platform::PShellFolder> &Parents,
                                            foundation::TOperationBetweenFrames OperationType, TShiftState Shift,
                                            bool bBackGround)
{
    delete DialogFileOp.data();
    TformFileOp *dialog = CreateFormFileOp(QApplication::activeWindow());
    if (!dialog) {
        foundation::AppMessageBox(QMListFileOpsNotAvailable, foundation::MB_OK | foundation::MB_ICONINFORMATION);
        return false;
    }
    DialogFileOp = dialog;
    dialog->OnFrmFileOpCreated = OnFileOpCreated;
    dialog->OnFrmFileOpLaunched = OnFileOpLaunched;
    dialog->OnFrmFileOpDestroyed = OnFileOpDestroyed;
    dialog->ActionToPerformAtTerminate = ActToPerformAfterOperation;
    dialog->ShowDetails = true;
    dialog->LVSmImageListHandle = &foundation::SmallSysImageList();
    dialog->CurrentDirectory = Path;
    for (qsizetype i = 0; i < ArrFullPIDLs.size(); ++i) {
        const int slot = dialog->AddFOToList();
        platform::UniqueIDList copy(platform::ILClone(ArrFullPIDLs.at(i)));
        const PCItemIDList child = platform::ILFindLastID(copy.get());
        dialog->ListFOParams(slot, Parents.at(size_t(i)), child, std::move(copy), -1, i == ArrFullPIDLs.size() - 1);
    }
    dialog->PIDLTarget = platform::ILCloneUnique(FullPIDLCible);
    dialog->ShiftState = Shift;
    dialog->OperationType = OperationType;
    dialog->DoOnBackGround = bBackGround;
    // A modal run may end with this model freed: nothing of it is used after.
    dialog->Run();
    return true;
}

bool TIShellFolderList::FillTransferData(QMimeData &Data, TItemTransferUse Use)
{
    QList<PCItemIDList> items;
    QStringList paths;
    const PFSItem focused = GetFSItemFocused();
    for (const PFSItem &item : std::as_const(FItems)) {
        const bool taken = item->Selected || (NbrOfSelectedItems == 0 && item == focused);
        if (!taken || item->IsUpDir)
            continue;
        items << item->ID();
        const QByteArray path = foundation::PIDLToPath(item->FullID.get());
        if (!path.isEmpty())
            paths << platform::FileNameToText(path);
    }
    if (items.isEmpty())
        return false;
    FillItemMimeData(Data, FullPIDL.get(), items, paths, Use);
    return true;
}

void TIShellFolderList::BeginDrag(QMimeData *DDSource)
{
    if (DDSource)
        FillTransferData(*DDSource, TItemTransferUse::Drag);
}

// Filled without a drag: Ctrl+C must not start a drag loop.
void TIShellFolderList::ItemsToClipboard(TItemTransferUse Use)
{
    auto data = std::make_unique<QMimeData>();
    if (FillTransferData(*data, Use))
        QGuiApplication::clipboard()->setMimeData(data.release());
}

void TIShellFolderList::CopyItemsToClipboard()
{
    ItemsToClipboard(TItemTransferUse::ClipboardCopy);
}

void TIShellFolderList::CutItemsToClipboard()
{
    ItemsToClipboard(TItemTransferUse::ClipboardCut);
}

void TIShellFolderList::PasteItemFromClipboard()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    TCheckedOperation operation;
    operation.Transfer = DecodeItemMimeData(*data);
    if (!NamesItems(operation.Transfer) || !FileOperationsAvailable())
        return;
    operation.Target = platform::ILCloneUnique(FullPIDL.get());
    operation.Operation = operation.Transfer.Cut ? foundation::opMoveRename : foundation::opCopy;
    operation.Shift = ShiftStateOf(QGuiApplication::queryKeyboardModifiers(), Qt::NoButton);
    CheckOperationOnWorker(std::move(operation));
}

void TIShellFolderList::DropEffectOn(const QMimeData *Data, PCItemIDList Target, quint32 &Effect,
                                     TShiftState ShiftState)
{
    if (!Data || !Target || !HasTransferredItems(*Data)) {
        Effect = platform::DROPEFFECT_NONE;
        return;
    }
    const QByteArray key = DropTargetKey(Target);
    const Qt::KeyboardModifiers keys = ModifiersOf(ShiftState);
    if (const std::optional<quint32> known = FDropEffects.Find(key, keys)) {
        Effect = *known;
        return;
    }
    // The target may lie on a slow or hung mount.
    FDropEffects.Ask(key, keys,
                     [transfer = DecodeItemMimeData(*Data),
                      target = std::make_shared<platform::UniqueIDList>(platform::ILCloneUnique(Target)), keys] {
                         const std::vector<platform::UniqueIDList> items = TransferredItems(transfer);
                         quint32 effect = platform::DROPEFFECT_NONE;
                         if (!items.empty())
                             foundation::GetDropEffectOnPIDL(int(items.size()) + 1, effect, keys, target->get(),
                                                             items.front().get());
                         return effect;
                     });
    Effect = ProvisionalDropEffect | DROPEFFECT_PENDING;
}

namespace {

// Whether the listed find data already says the item takes no drop: a
// file that is no link, no folder and no program.
bool ListedAsPlainFile(const TFSItem &Item)
{
    platform::FindData data;
    if (Item.IsFolder || Item.IsLink || !platform::GetStoredFindData(Item.FullID.get(), data))
        return false;
    const bool program = (data.nMode & 0111) || data.cFileName.endsWith(".desktop");
    return S_ISREG(data.nMode) && !program;
}

} // namespace

std::optional<quint32> TIShellFolderList::KnownDropEffectOnItem(const TFSItem &Item, TShiftState ShiftState)
{
    if (Item.IsUpDir || ListedAsPlainFile(Item))
        return platform::DROPEFFECT_NONE;
    return FDropEffects.Find(DropTargetKey(Item.FullID.get()), ModifiersOf(ShiftState));
}

void TIShellFolderList::GetDropEffectOnPath(const QMimeData *aDropTarget, quint32 &Effect, TShiftState ShiftState,
                                            const QPoint &)
{
    DropEffectOn(aDropTarget, FullPIDL.get(), Effect, ShiftState);
}

void TIShellFolderList::GetDropEffectOnItem(const QMimeData *aDropTarget, int ItemIndex, quint32 &Effect,
                                            TShiftState ShiftState, const QPoint &)
{
    const PFSItem item = GetFSItem(ItemIndex);
    if (!item || !aDropTarget || !HasTransferredItems(*aDropTarget)) {
        Effect = platform::DROPEFFECT_NONE;
        return;
    }
    if (const std::optional<quint32> known = KnownDropEffectOnItem(*item, ShiftState)) {
        Effect = *known;
        return;
    }
    DropEffectOn(aDropTarget, item->FullID.get(), Effect, ShiftState);
}

void TIShellFolderList::DroppedDataWritten(const QString &Path)
{
    const QFileInfo written(Path);
    if (QDir::cleanPath(written.path()) == QDir::cleanPath(this->Path))
        ListAgainAndFocus(written.fileName());
}

void TIShellFolderList::DoDrop(const QMimeData *DDTarget, TShiftState ShiftState, const QPoint &Point,
                               quint32 &Effect, bool DragDropFromThisApp, const TNotifyEvent &OnFileOpCreated,
                               const TNotifyEvent &OnFileOpLaunched, const TNotifyEvent &OnFileOpDestroyed)
{
    if (!DDTarget) {
        Effect = platform::DROPEFFECT_NONE;
        return;
    }
    const bool onItem = LVSync && LVSync->GetItemAt(Point.x(), Point.y()) >= 0 && BoldedListItem &&
                        !BoldedListItem->IsUpDir;
    TDecidedDrop drop;
    drop.Target = platform::ILCloneUnique(onItem ? BoldedListItem->FullID.get() : FullPIDL.get());
    drop.TargetIsFolder = !onItem || BoldedListItem->IsFolder;
    drop.Transfer = DecodeItemMimeData(*DDTarget);
    if (!NamesItems(drop.Transfer)) {
        DoDropDataNoPIDL(DDTarget, drop.Target.get());
        return;
    }
    if (ListsFromFolder(drop.Transfer, drop.Target.get())) {
        Effect = platform::DROPEFFECT_NONE;
        return;
    }
    drop.ShiftState = ShiftState | ssLeft;
    drop.FromThisApp = DragDropFromThisApp;
    drop.OnFileOpCreated = OnFileOpCreated;
    drop.OnFileOpLaunched = OnFileOpLaunched;
    drop.OnFileOpDestroyed = OnFileOpDestroyed;
    // What the drop does is known only once its target and its items were
    // looked at. The source is told a copy, so it keeps its items whatever
    // is done.
    Effect = platform::DROPEFFECT_COPY;
    DecideDropOnWorker(*DDTarget, std::move(drop), onItem && BoldedListItem->IsLink);
}

void TIShellFolderList::DropItemsIntoFolder(const QMimeData &Data, PCItemIDList Target, TShiftState ShiftState,
                                            const TNotifyEvent &OnFileOpCreated, const TNotifyEvent &OnFileOpLaunched,
                                            const TNotifyEvent &OnFileOpDestroyed)
{
    TDecidedDrop drop;
    drop.Target = platform::ILCloneUnique(Target);
    drop.TargetIsFolder = true;
    drop.Transfer = DecodeItemMimeData(Data);
    if (!Target || !NamesItems(drop.Transfer) || ListsFromFolder(drop.Transfer, Target))
        return;
    drop.ShiftState = ShiftState | ssLeft;
    // Beside the panel: a modal dialog would hold the program that dragged.
    drop.FromThisApp = true;
    drop.OnFileOpCreated = OnFileOpCreated;
    drop.OnFileOpLaunched = OnFileOpLaunched;
    drop.OnFileOpDestroyed = OnFileOpDestroyed;
    DecideDropOnWorker(Data, std::move(drop), false);
}

// Our own lists tell their folder without a look at any item; items
// dragged by path from their folder are found out on the worker.
bool TIShellFolderList::ListsFromFolder(const TItemTransfer &Transfer, PCItemIDList Target)
{
    if (Transfer.ItemLists.isEmpty())
        return false;
    const platform::UniqueIDList folder(platform::ILCreateFromBytes(Transfer.ItemLists.first()));
    return platform::ILIsEqual(Target, folder.get());
}

bool TIShellFolderList::DropsIntoItsOwnFolder(const std::vector<platform::UniqueIDList> &Items, PCItemIDList Target)
{
    const platform::UniqueIDList sourceFolder(foundation::GetParentPIDL(Items.front().get()));
    return sourceFolder && platform::ILIsEqual(Target, sourceFolder.get());
}

// The dropped items, where a link leads, whether the target takes items,
// what the drop does there and whether the items allow it.
void TIShellFolderList::DecideDrop(TDecidedDrop &Drop, bool TargetIsLink)
{
    Drop.Sources = ReadDroppedSources(Drop.Transfer);
    if (Drop.Sources.Items.empty() || DropsIntoItsOwnFolder(Drop.Sources.Items, Drop.Target.get()))
        return;
    if (TargetIsLink) {
        // A link that leads to a folder passes the drop on to it; any other
        // takes it itself, as a file does.
        TFollowedLink found = FollowLink(foundation::PIDLToParsingName(Drop.Target.get()));
        if (found.Target && found.IsFolder) {
            Drop.Target = std::move(found.Target);
            Drop.TargetIsFolder = true;
        }
    }
    Drop.TargetTakesItems = TakesTransferredItems(Drop.Target.get());
    foundation::GetDropEffectOnPIDL(int(Drop.Sources.Items.size()) + 1, Drop.Effect, ModifiersOf(Drop.ShiftState),
                                    Drop.Target.get(), Drop.Sources.Items.front().get());
    const foundation::TOperationBetweenFrames operation = OperationOfEffect(Drop.Effect);
    if (Drop.TargetIsFolder && ChangesSources(operation))
        Drop.Refusal = RefusalOfSources(Borrowed(Drop.Sources.Items), operation);
}

void TIShellFolderList::DecideDropOnWorker(const QMimeData &Data, TDecidedDrop Drop, bool TargetIsLink)
{
    // The target and the items may lie on a slow or hung mount: they are
    // looked at on a worker, and the drop goes on once decided, with a
    // copy of what was dropped. Nothing runs once this list went.
    auto copy = std::make_shared<QMimeData>();
    for (const QString &format : Data.formats())
        copy->setData(format, Data.data(format));
    auto pending = std::make_shared<TDecidedDrop>(std::move(Drop));
    platform::RunOwnedWork<bool>(
        *FUndecidedRequests,
        [pending, TargetIsLink] {
            DecideDrop(*pending, TargetIsLink);
            return true;
        },
        [this, copy, pending](bool &) { RunDrop(*copy, *pending); });
}

// Runs from the event loop once the drop event ended, so a drop from
// another program never holds that program while the modal dialog is open.
void TIShellFolderList::RunDrop(const QMimeData &Data, TDecidedDrop &Drop)
{
    if (Drop.Sources.Items.empty()) {
        if (!Drop.Sources.Error.isEmpty())
            ReportDropError(Drop.Sources.Error);
        return;
    }
    if (Drop.Effect == platform::DROPEFFECT_NONE || Drop.Effect == DROPEFFECT_SCROLL)
        return;
    if (!Drop.TargetIsFolder) {
        platform::PShellFolder parent;
        PCItemIDList child = nullptr;
        foundation::BindToParentFolder(Drop.Target.get(), nullptr, parent, child);
        foundation::DropOnFileByHandler(&Data, parent, child, Drop.Effect);
        return;
    }
    if (!Drop.Refusal.isEmpty()) {
        ReportDropError(Drop.Refusal);
        return;
    }
    const foundation::TOperationBetweenFrames operation = OperationOfEffect(Drop.Effect);
    if (TransfersToTarget(operation) && !Drop.TargetTakesItems) {
        RefuseTarget(false);
        return;
    }
    OpenOperationDialog(Drop.Target.get(), Drop.OnFileOpCreated, Drop.OnFileOpLaunched, Drop.OnFileOpDestroyed,
                        Borrowed(Drop.Sources.Items), Drop.Sources.Parents, operation, Drop.ShiftState,
                        Drop.FromThisApp);
}

// Every item of this namespace that has a file behind it is named where
// it is; an item without one (IsVirtualPIDL) has nothing the operation
// worker could copy, so it is left out. DestFolder is never listed: it
// may hold files that are not the items'.
QStringList TIShellFolderList::ExtractSelectionFromVirtual2FileSystem(const QString &, bool SkipFolders,
                                                                      bool FocusedFileOnly)
{
    foundation::TIDListArray candidates;
    if (!FocusedFileOnly)
        for (const PFSItem &item : std::as_const(FItems))
            if (item->Selected && !item->IsUpDir && !(SkipFolders && item->IsFolder))
                candidates << item->FullID.get();
    const PFSItem focused = GetFSItemFocused();
    if (candidates.isEmpty() && focused && !focused->IsUpDir)
        candidates << focused->FullID.get();
    QStringList result = RealPathsOf(candidates);
    result.sort();
    return result;
}

QStringList TIShellFolderList::ExtractFSItemFromVirtual2FileSystem(PFSItem FSItem, const QString &, bool)
{
    return FSItem && FSItem->FullID ? RealPathsOf({FSItem->FullID.get()}) : QStringList();
}

QStringList TIShellFolderList::ExtractPIDLsFromVirtual2FileSystem(const foundation::TIDListArray &FullPIDLs,
                                                                  const QString &, bool)
{
    return RealPathsOf(FullPIDLs);
}

QStringList TIShellFolderList::RealPathsOf(const foundation::TIDListArray &Items)
{
    QStringList paths;
    for (PCItemIDList item : Items)
        if (!foundation::IsVirtualPIDL(item))
            paths << foundation::PIDLToParsingName(item);
    return paths;
}

void TIShellFolderList::DoDragSourceOnDrop(QObject *, Qt::DropAction, bool &ContinueDrop)
{
    ContinueDrop = true;
}

} // namespace panels
