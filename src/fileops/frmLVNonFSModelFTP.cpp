/*
 * Shows the folders of an FTP connection in a file panel and turns the panel's actions into work
 * for the connection's handler, FHandler. Listings are asked for through NavigateTo and answered
 * later by a callback, which goes through Listed to refill the items, restore the focus and tell
 * the panel. Changes on the server come back through OnChangeEnds, which lists the folder again.
 * Since answers can arrive after the list object is gone, callbacks that use it hold a shared
 * flag, FAlive, and test it first. SetPathFTP has to succeed before the rest is useful: without a
 * handler, actions beep, do nothing or answer false.
 */
#include "fileops/frmLVNonFSModelFTP.h"

#include "fileops/frmUnArchive.h"
#include "fileops/uFileOpsTexts.h"
#include "fileops/uNonFSFolderList.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/libShellNew.h"
#include "foundation/libQMPIDLFcts.h"
#include "panels/clsIShellFolderList.h"
#include "panels/clsQMColumnHeader.h"
#include "panels/frmLVControler.h"
#include "platform/FileNameCodec.h"
#include "platform/FindData.h"
#include "platform/ShellTypes.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringListModel>
#include <QThread>
#include <QUrl>

namespace fileops {

// ConfirmUpload fills %1 with what is uploaded and %2 with the address of the folder shown.
QString QMOpsConfirmUpload = FileOpsText("QMOpsConfirmUpload", "Upload %1\r\nto %2?");
QString QMOpsConfirmMoveUpload =
    FileOpsText("QMOpsConfirmMoveUpload", "Move %1\r\nto %2?\r\nEach file is deleted here once the server holds all of it.");
QString QMOpsUploadItems = FileOpsText("QMOpsUploadItems", "%1 items");
QString QMOpsTrdMoveTitle = FileOpsText("QMOpsTrdMoveTitle", "Move");
QString QMFTPWaitingForServer = FileOpsText("QMFTPWaitingForServer", "[waiting for the server]");

namespace {

const QString CloseIdentifier = QStringLiteral("List_FTPConfirmClose");
const QString EndOfLog = QStringLiteral("END QM FTP LOG:");
constexpr int NoContextMenu = 65533;
// The longest remainder, in characters, that IsThisPathOurs keeps after the connection's name.
constexpr qsizetype MaxAddressRest = 260;

QString RemoteWithoutTrailingSlash(QString Path)
{
    // The size test keeps the root: "/pub//" becomes "/pub", but "/" stays "/".
    while (Path.size() > 1 && Path.endsWith(u'/'))
        Path.chop(1);
    return Path;
}

// "/a/./b/../c" as "/a/c"; never above the root.
QString ResolvedRemotePath(const QString &Path)
{
    // Empty segments are skipped, so doubled and trailing slashes vanish: "/a//b/" gives "/a/b",
    // "/../x" gives "/x", and an empty path gives "/".
    QStringList kept;
    for (const QString &segment : Path.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u"..") {
            if (!kept.isEmpty())
                kept.removeLast();
        } else if (segment != u".") {
            kept.append(segment);
        }
    }
    return u'/' + kept.join(u'/');
}

// Gives the paths of local files only: other URLs are left out, and null data gives an empty list.
// Paste, drop and the drop feedback all rest on this, so they agree on what can be uploaded.
QStringList LocalPathsOf(const QMimeData *Data)
{
    QStringList paths;
    if (!Data)
        return paths;
    for (const QUrl &url : Data->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

} // namespace

// May be called from the connection's thread. The line is stored at once, then shown directly on
// the GUI thread or queued to it. The queued call holds a shared_ptr to the channel, which keeps
// it alive until the line is shown; the channel must therefore itself be owned by a shared_ptr.
void TFTPLogChannel::Append(const QString &Line)
{
    FLines.Append(Line);
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    if (QThread::currentThread() == application->thread()) {
        AppendToView(Line);
        return;
    }
    // The view is read and changed on the GUI thread only.
    QMetaObject::invokeMethod(
        application, [channel = shared_from_this(), Line] { channel->AppendToView(Line); }, Qt::QueuedConnection);
}

// Lines appended earlier are not copied into the new view; it receives those that come from now
// on.
void TFTPLogChannel::SetView(QStringListModel *View)
{
    FView = View;
}

void TFTPLogChannel::AppendToView(const QString &Line)
{
    // Without a view the line is still in FLines, where Append put it.
    if (!FView)
        return;
    const int row = FView->rowCount();
    if (FView->insertRows(row, 1))
        FView->setData(FView->index(row), Line);
}

TNonFSFTPFolderList::TNonFSFTPFolderList() = default;

// The flag is cleared first: callbacks still pending hold their own copy of it and return before
// they touch this object.
TNonFSFTPFolderList::~TNonFSFTPFolderList()
{
    *FAlive = false;
    ClearFSItems();
}

// ---- Connecting and closing ----

// Answers at once: the login and the first listing run on the
// connection's own thread, and the panel shows the connection empty and
// busy until they end. A failed login is shown and the panel leaves the
// connection.
bool TNonFSFTPFolderList::SetPathFTP(const panels::TFTPSettings &recFTP, QStringListModel *Log)
{
    // A copy, because SettleCredentials may change the settings that StartBrowsing then uses.
    panels::TFTPSettings settings = recFTP;
    FLog->SetView(Log);
    FHasLog = Log != nullptr;
    // The old connection is closed before the new one is settled, so a return with false below
    // leaves the list without a handler.
    CloseNonWinFSHandler();
    auto handler = std::make_unique<TFTPNonWinFS>();
    handler->SslConfiguration = SslConfiguration;
    // Each callback below takes its own reference to the flag, so it can be read even when the
    // list no longer exists.
    const std::shared_ptr<bool> alive = FAlive;
    // The handler is still a local here, so giving up just drops it. The flag is tested after
    // SettleCredentials because the list may have gone while that call ran.
    if (!handler->SettleCredentials(settings) || !*alive)
        return false;
    FHandler = std::move(handler);
    // The view's count goes to zero before the items are cleared; otherwise a repaint could ask
    // for rows that no longer exist.
    FHandler->BeforeListingChanges = [this, alive] {
        if (!*alive)
            return;
        if (LVSync && InUse)
            LVSync->SetItemsCount(0);
        ClearFSItems();
    };
    // Name is the item to focus after a change; when it is empty the folder is read again and the
    // focus kept where it is.
    FHandler->OnChangeEnds = [this, alive](const QString &Name) {
        if (!*alive)
            return;
        if (Name.isEmpty())
            ReReadSource();
        else
            ReReadFocusing(Name);
    };
    // The log callback holds the channel and not this list, so lines written after the list is
    // gone still have somewhere to go.
    const std::shared_ptr<TFTPLogChannel> log = FLog;
    // No start folder is passed on as an empty array, not as "/"; a given one goes through the
    // same clean-up as a typed path.
    const QByteArray folder =
        settings.InitDir.isEmpty() ? QByteArray() : TypedRemoteFolder(ResolvedRemotePath(settings.InitDir));
    FHandler->StartBrowsing(settings, folder, [log](const QString &Line) { log->Append(Line); },
                            [this, alive](bool Ok, const QString &Error, bool) {
                                if (*alive)
                                    Connected(Ok, Error);
                            });
    // Sets up the panel for the connection while the login is still running; Connected later fills
    // it or leaves it.
    CurrentNonWinFSName = FHandler->CurrentFileDealingWith;
    SetLocationFields();
    ApplyHeaders();
    ListAndSort();
    return true;
}

// The answer to StartBrowsing. On failure the handler is closed before the message is shown, so
// nothing can use the failed connection while the message is open.
void TNonFSFTPFolderList::Connected(bool Ok, const QString &Error)
{
    if (!Ok) {
        CloseNonWinFSHandler();
        foundation::ShowErrorMessage(FileOpsMainWindow(), Error);
        RaiseNeedToQuit();
        return;
    }
    Listed(QString());
}

// The answer to a listing: shown with Focus focused, and the panel told
// that its list is filled.
void TNonFSFTPFolderList::Listed(const QString &Focus, bool KeepsFocusShown)
{
    // The panel went elsewhere meanwhile: the handler keeps the listing,
    // and coming back lists the folder again.
    if (!InUse)
        return;
    QString focus = Focus;
    // A folder read anew focuses the item focused now, not the one focused
    // when the reading began: the user may have moved meanwhile.
    if (focus.isEmpty() && KeepsFocusShown) {
        // The name is taken before ListAndSort rebuilds the items, as the index may then point at
        // another item. With nothing focused the name stays empty and no focus is set below.
        const panels::PFSItem focused = GetFSItem(FocusedIndex);
        focus = focused ? focused->DisplayName : QString();
    }
    SetLocationFields();
    ListAndSort();
    if (!focus.isEmpty())
        FocusName(focus);
    // Raised last, so that whoever listens finds the list filled and the focus in place.
    if (OnBackgroundListingDone)
        OnBackgroundListingDone(nullptr);
}

// The base class fills the cell first; only the type column of the parent-folder row is replaced,
// and only while the connection is busy. RepaintBusyState makes the view ask again when that state
// changes.
void TNonFSFTPFolderList::ListviewGetText(quint32 Index, int Column, QString &CellText, quint8 FormatSizeSetting)
{
    TNonFSHandlerList::ListviewGetText(Index, Column, CellText, FormatSizeSetting);
    const panels::PFSItem item = GetFSItem(int(Index));
    if (Column == 2 && item && item->IsUpDir && IsBusy())
        CellText = QMFTPWaitingForServer;
}

void TNonFSFTPFolderList::RepaintBusyState()
{
    if (LVSync && InUse)
        LVSync->RepaintAll();
}

// Busy covers a listing under way as well as a running upload, download or other operation.
bool TNonFSFTPFolderList::IsBusy() const
{
    return FHandler && (FHandler->IsBusy() || FHandler->IsOperationThreadRunning());
}

// Items go before the handler they were listed from. Works without a handler too, so SetPathFTP
// can call it on a fresh list.
void TNonFSFTPFolderList::CloseNonWinFSHandler()
{
    ClearFSItems();
    if (FHandler)
        FHandler->CloseNonWinFS();
    FHandler.reset();
}

void TNonFSFTPFolderList::PrepareListedItem(panels::TFSItem &Item) const
{
    // A remote path is no local file: viewers and copies go through a
    // download.
    Item.IsFileSystem = false;
}

void TNonFSFTPFolderList::InitListedItem(int, panels::TFSItem &Item)
{
    // Names that begin with a dot are drawn as hidden files.
    Item.IsGhosted = Item.DisplayName.startsWith(u'.');
    // A negative LVSize means the size is not set yet; folders are left with it.
    if (Item.LVSize < 0 && !Item.IsFolder)
        SetItemSize(&Item, Item.Extras().UnpSize);
}

// Columns 3 and 4 are read from the handler without a test, so a handler has to be open when they
// are asked for.
QString TNonFSFTPFolderList::OtherCellText(panels::PFSItem Item, int Column, quint8)
{
    return Column == 3 || Column == 4 ? FHandler->GetItemText(Item, Column) : QString();
}

// Ends the connection and its log. With a handler the last line is handed to CloseBrowsing, to
// follow the logout; without one it is appended here. FHasLog is then cleared, so closing twice
// writes the end line once.
void TNonFSFTPFolderList::CloseFS()
{
    ClearFSItems();
    // The log ends after the logout, which the connection's own thread
    // writes.
    const QString lastLine = FHasLog ? EndOfLog : QString();
    if (FHandler)
        FHandler->CloseBrowsing(lastLine);
    else if (FHasLog)
        FLog->Append(EndOfLog);
    FHandler.reset();
    FHasLog = false;
    // The qualified name reaches the base class of the same name in panels; unqualified, the call
    // would recurse.
    panels::TNonFSFTPFolderList::CloseFS();
}

bool TNonFSFTPFolderList::IsPathStillAvailable()
{
    return FHandler && FHandler->IsBrowsing();
}

// ---- Listing ----

void TNonFSFTPFolderList::SetLocationFields()
{
    // For "/pub/docs/" the internal path becomes "/pub/docs", the address is the connection's name
    // followed by that, and the display name is "docs". At the root the display name is the
    // connection's name, since the last section of "/" is empty.
    const QString folder = RemoteWithoutTrailingSlash(FHandler->Path());
    FInternalPath = folder;
    Address = CurrentNonWinFSName + folder;
    Path = Address;
    DisplayName = folder == u"/" ? CurrentNonWinFSName : folder.section(u'/', -1);
}

// ---- Navigating ----

// A typed path: relative to the folder shown, percent escapes resolved.
bool TNonFSFTPFolderList::SetPath(const QString &Value, bool)
{
    // True means that the navigation was asked for, not that the folder exists: a refusal is
    // reported later, in the answer NavigateTo receives.
    if (!FHandler)
        return false;
    QString target = Value.trimmed().isEmpty() ? QStringLiteral("/") : Value;
    // Only a bare ".." is sent on as it stands; inside a longer path it is resolved locally by
    // ResolvedRemotePath.
    if (target == u"..") {
        NavigateTo("..", QString());
        return true;
    }
    target = ResolvedRemotePath(target.startsWith(u'/') ? target : FHandler->Path() + target);
    NavigateTo(TypedRemoteFolder(target), QString());
    return true;
}

// Encodes the text for the server first and decodes the escapes afterwards, because escapes stand
// for bytes in the server's encoding, not for characters. A typed "%20" becomes a space.
QByteArray TNonFSFTPFolderList::TypedRemoteFolder(const QString &Path)
{
    return QByteArray::fromPercentEncoding(EncodeServerText(Path));
}

// The list shown stays until the server answered; a refused folder is
// reported and leaves it as it was.
void TNonFSFTPFolderList::NavigateTo(const QByteArray &Folder, const QString &Focus, bool KeepsFocusShown)
{
    if (!FHandler)
        return;
    // Focus is captured by value, since the answer comes after this call has returned.
    FHandler->StartListing(Folder, [this, alive = FAlive, Focus, KeepsFocusShown](bool Ok, const QString &Error,
                                                                                 bool ConnectionLost) {
        if (!*alive)
            return;
        // The waiting text has to go whatever the answer is, so this precedes the error cases.
        RepaintBusyState();
        // Tested before Ok: a lost connection ends the panel's stay on the server, while a refused
        // folder only shows its error.
        if (ConnectionLost) {
            // The user declined to reconnect: the panel leaves the server.
            RaiseNeedToQuit();
            return;
        }
        if (!Ok) {
            foundation::ShowErrorMessage(FileOpsMainWindow(), Error);
            return;
        }
        Listed(Focus, KeepsFocusShown);
    });
    // Shows the waiting text now that the handler has taken the request.
    RepaintBusyState();
}

void TNonFSFTPFolderList::ReReadSource()
{
    ReReadFocusing(QString());
}

// Lists the folder shown again and focuses Name; an empty Name keeps the item focused when the
// answer arrives. Does nothing until the connection is browsing.
void TNonFSFTPFolderList::ReReadFocusing(const QString &Name)
{
    if (!FHandler || !FHandler->IsBrowsing())
        return;
    // Without this the listing could be answered from the cache and miss the change that caused
    // the reading.
    FHandler->ClearListingCache();
    NavigateTo(EncodeServerText(WithTrailingSlash(FHandler->Path())), Name, true);
}

void TNonFSFTPFolderList::Back()
{
    if (!FHandler)
        return;
    const QString current = RemoteWithoutTrailingSlash(FHandler->Path());
    // The folder being left is focused in its parent: from "/pub/docs" the panel goes to "/pub"
    // with "docs" focused.
    const QString left = current.section(u'/', -1);
    if (current != u"/" && !current.isEmpty()) {
        NavigateTo("..", left);
        return;
    }
    if (!INeedToQuit) {
        FocusName(left);
        return;
    }
    // The question runs its own event loop, in which this list may be destroyed; the local copy of
    // the flag is what can still be read after it.
    const std::shared_ptr<bool> alive = FAlive;
    const int answer = foundation::MessageDlgRemember(CloseIdentifier, panels::QMListConfirmCloseFTP,
                                                      panels::QMMsgRememberChoice,
                                                      foundation::cbOK | foundation::cbCancel, foundation::tdiQuestion);
    if (*alive && answer == foundation::mrOk)
        RaiseNeedToQuit();
}

// The parent row goes through Back, so it focuses the folder left and asks before leaving at the
// root. A folder's own path is encoded without resolving percent escapes, unlike a typed one: a
// folder really named "a%20b" opens under that name.
void TNonFSFTPFolderList::ListViewDblClick()
{
    const panels::PFSItem item = GetFSItemFocused();
    if (!item || !FHandler)
        return;
    if (item->IsUpDir)
        Back();
    else if (item->IsFolder)
        NavigateTo(EncodeServerText(item->FullPath()), QString());
    else
        ViewFile(item);
}

// A remote file is opened from a downloaded copy once it arrived; the panel
// stays usable meanwhile.
void TNonFSFTPFolderList::ViewFile(panels::PFSItem Item)
{
    // The name is copied because the item may be gone when the download ends. The callback holds
    // only strings, not the list, so the file still opens after the panel has moved on.
    const QString name = Item->DisplayName;
    FocusName(name);
    const QString temp = NewTempFolderOrSay();
    if (temp.isEmpty())
        return;
    FHandler->DownloadThen({Item->FullPath()}, temp, nullptr, true, [temp, name](bool Failed) {
        const QString local = temp + u'/' + name;
        // After success the temporary folder stays, as the opened program reads the file there;
        // after a failure, or when the file did not arrive under its name, the folder is removed.
        if (!Failed && QFileInfo::exists(local))
            foundation::ShellExecuteReport(FileOpsMainWindow(), local, QStringList());
        else
            QDir(temp).removeRecursively();
    });
}

void TNonFSFTPFolderList::ListViewKeyDown(int &Key, panels::TShiftState)
{
    if (Key == Qt::Key_Backspace)
        Back();
    else if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        ListViewDblClick();
}

// A typed path is this connection's when it is blank (the root), holds the
// connection's name, or holds a "/"; another scheme's address is not. A
// bare name is probed on the server, as typed and then without its
// surrounding blanks.
bool TNonFSFTPFolderList::IsThisPathOurs(QString &Path, bool Relative)
{
    if (!FHandler)
        return false;
    if (Path.trimmed().isEmpty()) {
        Path = QStringLiteral("/");
        return true;
    }
    // An empty connection name has to give -1 here: indexOf finds an empty string at position 0,
    // and any path would then count as ours.
    const qsizetype named = CurrentNonWinFSName.isEmpty() ? -1 : Path.indexOf(CurrentNonWinFSName, 0, Qt::CaseInsensitive);
    if (named >= 0) {
        const QString rest = Path.mid(named + CurrentNonWinFSName.size());
        // The name must end where it was found: with the connection "server", "Server/pub" leaves
        // "/pub" and is accepted, while "server2/pub" leaves "2/pub" and goes on to the tests
        // below.
        if (rest.isEmpty() || rest.startsWith(u'/')) {
            Path = rest.isEmpty() ? QStringLiteral("/") : rest.left(MaxAddressRest);
            return true;
        }
    }
    // Comes after the test for the connection's name, so an address with a scheme that holds this
    // name has already been accepted.
    const qsizetype scheme = Path.indexOf(QLatin1String("://"));
    if (scheme >= 0 || Path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return false;
    // A path with a slash is accepted without asking the server; only a bare name costs a probe.
    if (Path.contains(u'/'))
        return true;
    const auto probe = [this, Relative](const QString &Candidate) {
        return Relative ? FHandler->FolderIsSubfolderOfThisPath(Candidate)
                        : FHandler->FolderIsSubfolderOfThisArc(Candidate);
    };
    // Tries the name as typed, then without leading blanks, without trailing blanks and without
    // both, because blanks can belong to a remote name. The first one the server knows is written
    // back to Path; if none is, Path stays as it was.
    for (const QString &candidate : {Path, QString(Path).remove(QRegularExpression(QStringLiteral("^\\s+"))),
                                     QString(Path).remove(QRegularExpression(QStringLiteral("\\s+$"))),
                                     Path.trimmed()}) {
        if (probe(candidate)) {
            Path = candidate;
            return true;
        }
    }
    return false;
}

bool TNonFSFTPFolderList::IsThisPathRelative(QString &RelativePath)
{
    return IsThisPathOurs(RelativePath, true);
}

bool TNonFSFTPFolderList::IsThisPathAbsolute(QString &AbsolutePath)
{
    return IsThisPathOurs(AbsolutePath, false);
}

// ---- Items ----

void TNonFSFTPFolderList::GetItemColumnText(panels::PFSItem Item, int ColumnIndex, QString &Text)
{
    // Column 1, the size, gives no text here; GetItemColumnSize supplies it as a number.
    switch (ColumnIndex) {
    case 0: Text = platform::FileNameToText(Item->FileData.cFileName); break;
    case 2: Text = Item->Texts().TypeName; break;
    case 4: Text = Item->Texts().LVAttrs; break;
    default: Text.clear(); break;
    }
}

qint64 TNonFSFTPFolderList::GetItemColumnSize(panels::PFSItem Item, int ColumnIndex)
{
    return ColumnIndex == 1 ? Item->Extras().UnpSize : 0;
}

// Builds the name followed by one line for each of columns 1 to 4 that has text. The parent row
// gets its fixed text only, and an unknown index or a closed connection gives an empty hint.
void TNonFSFTPFolderList::GetHintText(quint32 ItemIndex, QString &MyHintText)
{
    const panels::PFSItem item = GetFSItem(int(ItemIndex));
    MyHintText.clear();
    if (!item || !FHandler)
        return;
    if (item->IsUpDir) {
        MyHintText = panels::QMListParentFolder;
        return;
    }
    MyHintText = item->DisplayName;
    for (int column = 1; column <= 4; ++column) {
        const QString text = FHandler->GetItemText(item, column);
        if (!text.isEmpty())
            MyHintText += QStringLiteral("\r\n") + text;
    }
}

QString TNonFSFTPFolderList::GetItemName(panels::PFSItem FSItem, bool FullPath)
{
    if (!FSItem)
        return QString();
    // The full form is an address with the connection's name in front, not a path the server would
    // take.
    return FullPath ? CurrentNonWinFSName + FSItem->FullPath() : FSItem->DisplayName;
}

QString TNonFSFTPFolderList::GetDisplaynameForRenaming(quint32 ItemIndex)
{
    const panels::PFSItem item = GetFSItem(int(ItemIndex));
    return item ? item->DisplayName : QString();
}

bool TNonFSFTPFolderList::IsItemRenamable(quint32 ItemIndex)
{
    const panels::PFSItem item = GetFSItem(int(ItemIndex));
    return FHandler && item && !item->IsUpDir;
}

void TNonFSFTPFolderList::GetItemCapabilities(int ItemIndex, bool &Renamable, bool &Movable, bool &Copiable,
                                              bool &Recyclable, bool &Deletable, bool &ParentIsTarget)
{
    const panels::PFSItem item = GetFSItem(ItemIndex);
    // One condition for all four: an open connection and a real item, so the parent row can be
    // neither changed nor copied.
    Renamable = Movable = Copiable = Deletable = FHandler && item && !item->IsUpDir;
    // Recycling is not offered: LaunchFileOperation treats opRecycle just like opKill, and both
    // delete on the server.
    Recyclable = ParentIsTarget = false;
}

void TNonFSFTPFolderList::LanguageHasChanged()
{
    ApplyHeaders();
}

int TNonFSFTPFolderList::ContextMenuPopup(const QPoint &, bool, const panels::TNotifyEvent &)
{
    return NoContextMenu;
}

void TNonFSFTPFolderList::ShowProperties(bool ForParentFolder)
{
    const panels::PFSItem item = ForParentFolder ? nullptr : GetFSItemFocused();
    // The default text is the address of the folder shown; it stays for the parent folder, for the
    // parent row and when nothing is focused.
    QString text = CurrentNonWinFSName + (FHandler ? FHandler->Path() : QString());
    if (item && !item->IsUpDir)
        GetHintText(quint32(item->IndexInList), text);
    foundation::ShowTaskMessage(text, false);
}

QString TNonFSFTPFolderList::CreateShortcut(int SenderTag, const QString &FilePath, const QString &FileName)
{
    // Only folders are made on a server from here: a new file would have
    // nothing to upload.
    if (SenderTag != foundation::snFolder || !FHandler) {
        QApplication::beep();
        return QString();
    }
    return CreateNewDir(FilePath, NewFolderName(FileName)) ? GetItemName(true) : QString();
}

// ---- Changing the server ----

bool TNonFSFTPFolderList::RenameItem(quint32 ItemIndex, const QString &NewName)
{
    const panels::PFSItem item = GetFSItem(int(ItemIndex));
    // A slash would turn the new name into a path and the renaming into a move. Refused names, the
    // unchanged one among them, beep and never reach the server.
    if (!FHandler || !item || item->IsUpDir || NewName.trimmed().isEmpty() || NewName == item->DisplayName ||
        NewName.contains(u'/')) {
        QApplication::beep();
        return false;
    }
    // Listed again, the new name focused, once the server answered.
    return FHandler->RenameItem(item, NewName.trimmed(), ActToPerformAfterOperation, false);
}

// The path argument is ignored; the handler gets only the name of the new folder.
bool TNonFSFTPFolderList::CreateNewDir(const QString &, const QString &NewDirName)
{
    if (!CanCreateDir() || NewDirName.trimmed().isEmpty()) {
        QApplication::beep();
        return false;
    }
    return FHandler->CreateDir(NewDirName, ActToPerformAfterOperation, false);
}

// The target is the folder the handler is in at the time of the call. When there is nothing to
// upload or no connection, the answer is false and WhenEnded is not called.
bool TNonFSFTPFolderList::UploadItems(const QStringList &LocalPaths, bool Move,
                                      std::function<void(bool Failed)> WhenEnded)
{
    if (!FHandler || LocalPaths.isEmpty()) {
        QApplication::beep();
        return false;
    }
    return FHandler->UploadFiles(LocalPaths, FHandler->Path(), ActToPerformAfterOperation, Move,
                                 std::move(WhenEnded));
}

bool TNonFSFTPFolderList::LaunchFileOperation(PCItemIDList FullPIDLCible, const panels::TNotifyEvent &,
                                              const panels::TNotifyEvent &OnFileOpLaunched,
                                              const panels::TNotifyEvent &OnFileOpDestroyed,
                                              foundation::TOperationBetweenFrames OperationType, bool bBackGround,
                                              bool bSilent)
{
    // Raised once the work has ended well; a failure is told by the work's
    // own window.
    const auto endedWell = [OnFileOpDestroyed](bool Ok) {
        if (Ok && OnFileOpDestroyed)
            OnFileOpDestroyed(nullptr);
    };
    switch (OperationType) {
    case foundation::opCopy: {
        const bool copied = ExtractFilesSelected(foundation::PIDLToParsingName(FullPIDLCible), bSilent, bBackGround,
                                                 true, false, endedWell);
        // Raised whether or not the download could be started; the returned value tells which.
        if (OnFileOpLaunched)
            OnFileOpLaunched(nullptr);
        return copied;
    }
    case foundation::opRecycle:
    case foundation::opKill: {
        // The selection comes as full paths and is matched back to the listed items, since the
        // handler deletes by item. The parent row is left out even when selected.
        QList<panels::PFSItem> items;
        for (const QString &path : SelectedFullPaths(false))
            for (const panels::PFSItem item : std::as_const(FItems))
                if (item->FullPath() == path && !item->IsUpDir)
                    items.append(item);
        if (items.isEmpty() || !FHandler) {
            QApplication::beep();
            return false;
        }
        // The handler reports failure and endedWell expects success, hence the negation. True only
        // means the deletion was handed over.
        FHandler->DeleteItemsThen(items, [endedWell](bool Failed) { endedWell(!Failed); });
        return true;
    }
    default: QApplication::beep(); return false;
    }
}

bool TNonFSFTPFolderList::LaunchFileOperation(PCItemIDList, const panels::TNotifyEvent &,
                                              const panels::TNotifyEvent &, const panels::TNotifyEvent &,
                                              const foundation::TIDListArray &ArrFullPIDLs,
                                              foundation::TOperationBetweenFrames OperationType, panels::TShiftState,
                                              bool, bool bSilent)
{
    // Local files come in from the other panel here, so only copying and moving make sense; both
    // end as an upload.
    if (OperationType != foundation::opCopy && OperationType != foundation::opMoveRename) {
        QApplication::beep();
        return false;
    }
    const QStringList paths = PathsOfItemsToAdd(ArrFullPIDLs);
    const bool move = OperationType == foundation::opMoveRename;
    // A silent call skips the question but still needs at least one path.
    if (paths.isEmpty() || (!bSilent && !ConfirmUpload(paths, move)))
        return false;
    return UploadItems(paths, move);
}

// Asked before a copy or move from the other panel, as a local one asks in
// its operation dialog.
bool TNonFSFTPFolderList::ConfirmUpload(const QStringList &LocalPaths, bool Move)
{
    // A single item is named, "/home/a/x.txt" as "x.txt"; several are counted, so three paths give
    // "3 items" in the default text.
    const QString what = LocalPaths.size() == 1 ? QFileInfo(LocalPaths.first()).fileName()
                                                : QMOpsUploadItems.arg(LocalPaths.size());
    // Both values go in with one arg() call: with two chained calls, a "%2" inside a file name
    // would be replaced by the address.
    const QString text = (Move ? QMOpsConfirmMoveUpload : QMOpsConfirmUpload).arg(what, Path);
    return foundation::MessageDlgTask(text, Move ? QMOpsTrdMoveTitle : QMOpsTrdUpload,
                                      foundation::cbOK | foundation::cbCancel,
                                      foundation::tdiQuestion) == foundation::mrOk;
}

// ---- Downloads ----

bool TNonFSFTPFolderList::ExtractItems(const QStringList &arrFullPaths, const QString &DestinationPath, bool bSilent,
                                       bool, bool PerformFinalAction, TExtractionDone Done)
{
    if (!FHandler || arrFullPaths.isEmpty())
        return false;
    QString destination = DestinationPath;
    if (!bSilent) {
        // The download question: the destination can be changed there.
        const QPointer<TformExtractArchive> dialog = new TformExtractArchive(FileOpsMainWindow());
        const auto free = qScopeGuard([&dialog] { delete dialog.data(); });
        const std::shared_ptr<bool> alive = FAlive;
        dialog->ConfirmForFTP = true;
        dialog->BaseFolder = QDir::homePath();
        dialog->SetDstPath(DestinationPath);
        dialog->SetFilter(QStringLiteral("*.*"));
        // The order matters: the dialog, the list and the connection may each have gone while the
        // question was open, and the list's flag is tested before its member FHandler is read.
        if (dialog->exec() != QDialog::Accepted || !dialog || !*alive || !FHandler)
            return false;
        destination = dialog->DstPath().trimmed();
    }
    // A relative destination is placed under the home folder, so "docs" becomes "docs" in there;
    // an empty one becomes the home folder itself.
    if (destination.isEmpty() || !foundation::IsAbsolutePath(destination))
        destination = QDir(QDir::homePath()).filePath(destination);
    // Creates missing parent folders as well, and succeeds when the folder is already there.
    if (!QDir().mkpath(destination)) {
        foundation::ShowErrorMessage(FileOpsMainWindow(),
                                     QString(QMOpsTrdErrCreateDir()).replace(QLatin1String("%s"), destination));
        return false;
    }
    // Stays empty when the caller gave no Done; wrapping an empty function would make the handler
    // call it at the end.
    std::function<void(bool Failed)> ended;
    if (Done)
        ended = [Done = std::move(Done)](bool Failed) { Done(!Failed); };
    FHandler->DownloadThen(arrFullPaths, destination, PerformFinalAction ? ActToPerformAfterOperation : nullptr,
                           bSilent, std::move(ended));
    // The download goes on after this return: its outcome arrives through Done, which is not
    // called on the earlier returns with false.
    return true;
}

// ---- Clipboard and drag and drop ----

void TNonFSFTPFolderList::CopyItemsToClipboard()
{
    PutCopiesOnClipboard(false);
}

void TNonFSFTPFolderList::CutItemsToClipboard()
{
    // The server keeps the items until the copies are pasted and deleted
    // there on purpose: a cut puts the downloaded copies on the clipboard.
    CopyItemsToClipboard();
}

void TNonFSFTPFolderList::PasteItemFromClipboard()
{
    const QStringList paths = LocalPathsOf(QGuiApplication::clipboard()->mimeData());
    if (paths.isEmpty()) {
        QApplication::beep();
        return;
    }
    UploadItems(paths);
}

void TNonFSFTPFolderList::GetDropEffectOnPath(const QMimeData *Data, quint32 &Effect, panels::TShiftState,
                                              const QPoint &)
{
    // Copy is offered only when the data holds at least one local file and a connection is open,
    // the same needs that UploadItems has.
    Effect = FHandler && !LocalPathsOf(Data).isEmpty() ? platform::DROPEFFECT_COPY : 0;
}

void TNonFSFTPFolderList::DoDrop(const QMimeData *DDTarget, panels::TShiftState, const QPoint &, quint32 &Effect,
                                 bool, const panels::TNotifyEvent &, const panels::TNotifyEvent &,
                                 const panels::TNotifyEvent &)
{
    // Effect comes in as what the drag settled on; zero or a mere scroll means there is nothing to
    // drop.
    if (Effect == 0 || Effect == panels::DROPEFFECT_SCROLL)
        return;
    // On the way out Effect tells the drag source what happened: a copy when the upload was
    // started, nothing otherwise.
    const QStringList paths = LocalPathsOf(DDTarget);
    // The dropped files stay where they are: the server gets copies.
    Effect = !paths.isEmpty() && UploadItems(paths) ? platform::DROPEFFECT_COPY : 0;
}

} // namespace fileops
