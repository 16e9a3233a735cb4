/*
 * Stands between a panel and its list models: the panel's calls go to FModel, which points at the
 * shell-folder model, the archive model, one of the FTP models or the search model. A navigation
 * arrives as a typed text, an item list or a list row; UpdateModelForThisPath turns it into a list
 * of its own, and OpenTarget chooses between archive and shell-folder model. Once the constructor
 * has run, a change of model goes through SetModelInUse, which tells the host and hands over the
 * listing switches. The controller owns its models; a removed FTP model is freed later from the
 * event loop, because it may be the caller. Files inside an archive or connection reach the real
 * file system through RealFilesThrough, whose result comes by callback.
 */
#include "panels/frmLVControler.h"

#include "foundation/MPThreadManagerQM.h"
#include "foundation/clsQMImageList.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/uScopeGuards.h"
#include "foundation/uThumbRequestFormats.h"
#include "panels/clsIShellFolderList.h"
#include "panels/frmLVAlterBase.h"
#include "panels/uFileOpInterfaces.h"
#include "panels/uTypedPathLookup.h"
#include "platform/RawFile.h"

#include <utility>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSslSocket>
#include <QStringListModel>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace panels {

// Must be set before the first controller is made: without it, or when it returns null, the
// constructor throws std::logic_error.
std::function<std::unique_ptr<TIShellFolderList>()> ShellFolderListMaker;
// May stay unset; SearchFrameShow then does nothing and the panel has no search model.
std::function<std::unique_ptr<ISearchResultsModel>()> SearchResultsModelMaker;

QString QMListSFTPunsupp = QStringLiteral("SFTP is not supported at the moment");
QString QMListFTPSMissingSSLTLS =
    QStringLiteral("FTPS needs the OpenSSL 3 libraries, which were not found.");
QString QMListCannotBrowseTitle = QStringLiteral("Path unreachable");
// The "%s" is filled with QString::replace, not with arg(), so a translation must keep it as it
// stands. QMListTypedPathMissing below does go through arg() and needs its "%1" and "%2".
QString QMListCannotBrowseCaption = QStringLiteral("Cannot navigate into %s");
QString QMListTypedPathMissing = QStringLiteral("\"%1\" cannot be opened: %2");
QString QMListConfirmCloseFTP =
    QStringLiteral("Do you want to close this connection?\nIf no, it will stay available from the drive panel");
QString QMMsgRememberChoice = QStringLiteral("Remember my choice");
QString QMListConfirmDeletion = QStringLiteral("Are you sure you want to delete?");
QString QMListErrUnArcFromNonFS =
    QStringLiteral("Unarchive is not supported from inside a non-shell file system.\nPlease use Copy first to "
                   "repatriate the item into a regular folder.");
QString QMListErrDoArcFromNonFS =
    QStringLiteral("Archive creation is not supported from inside a non-Windows file system.\nPlease use Copy "
                   "first to repatriate the item into a regular folder.");
QString QMListErrFindOnNonSearch = QStringLiteral("Find requests can not be used outside the Search module");

// The text is stored as UTF-8, so whoever shows what() has to read it back as UTF-8.
ELVControlerError::ELVControlerError(const QString &Text)
    : std::runtime_error(Text.toStdString())
{
}

namespace {

// The list of an absolute path, each item carrying the data read while
// parsing it; null when the path names nothing.
platform::UniqueIDList ParsedPlace(const QString &Path)
{
    // A throw from PathToPIDL becomes a null list, so callers test a pointer and need no handler
    // of their own.
    try {
        return platform::UniqueIDList(foundation::PathToPIDL(Path));
    } catch (const std::exception &) {
        return nullptr;
    }
}

// A regular file by the kind its list was stored with (for a link, its
// target's kind, found when it was listed); a list without that data is
// asked of the file system.
bool IsStoredFile(PCItemIDList Target)
{
    // The mode of a link describes the link itself, so S_ISREG would be false even when it leads
    // to a file; that is why a link is judged by its archive attribute. Folders, sockets and
    // devices are not files here.
    platform::FindData stored;
    if (platform::GetStoredFindData(Target, stored))
        return S_ISLNK(stored.nMode) ? (stored.dwFileAttributes & platform::FILE_ATTRIBUTE_ARCHIVE) != 0
                                     : S_ISREG(stored.nMode);
    // Reached only for a list without stored data, as this question costs an access to the file
    // system.
    return platform::IsFilePath(foundation::PIDLToParsingName(Target));
}

const QString ConfirmCloseFTPIdentifier = QStringLiteral("List_ConfirmCloseFTP");
// A typed address has no place for a timeout, so FTPSettingsFromText gives this one to each
// connection it describes.
constexpr int DefaultFTPTimeout = 15000;

using foundation::TWaitCursor;
using THostUpdate = foundation::TUpdateScope<ILVSyncsHost>;

// Copies of item lists handed to a model that does not keep them.
class TIDListCopies {
public:
    // Two containers grow in step: FOwned holds the copies and FArray the bare pointers that a
    // model's interface takes. When FOwned grows it moves the owners, not the lists they point to,
    // so pointers already in FArray stay good.
    void Append(PCItemIDList Pidl)
    {
        FOwned.emplace_back(platform::ILClone(Pidl));
        FArray.append(FOwned.back().get());
    }
    // The pointers live as long as this object; a caller keeps it until the call that reads the
    // array has returned.
    const foundation::TIDListArray &Array() const { return FArray; }

private:
    std::vector<platform::UniqueIDList> FOwned;
    foundation::TIDListArray FArray;
};

bool StartsWithScheme(const QString &Text, QLatin1String Scheme)
{
    return Text.startsWith(Scheme, Qt::CaseInsensitive);
}

// "host", "host:port", "[v6]" or "[v6]:port"; false when malformed.
bool SplitHostAndPort(const QString &HostPort, QString &Host, QString &Port)
{
    // For "[::1]:2121" the closing bracket is at 4, so the host is the 3 characters from 1, "::1",
    // the rest is ":2121" and the port text "2121".
    QString portText;
    if (HostPort.startsWith(QLatin1Char('['))) {
        const int close = HostPort.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        Host = HostPort.mid(1, close - 1);
        const QString rest = HostPort.mid(close + 1);
        if (!rest.isEmpty()) {
            // After the bracket only a port may follow: "[::1]x" is malformed.
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            portText = rest.mid(1);
        }
    } else {
        // The last colon splits off the port. An IPv6 address without brackets is refused by the
        // test below: "::1" splits at 1 and leaves ":" as host, which still holds a colon.
        const int colon = HostPort.lastIndexOf(QLatin1Char(':'));
        Host = colon < 0 ? HostPort : HostPort.left(colon);
        if (colon >= 0)
            portText = HostPort.mid(colon + 1);
        if (Host.contains(QLatin1Char(':')))
            return false;
    }
    // Catches an empty text as well as ":21" and "[]".
    if (Host.isEmpty())
        return false;
    // Covers a missing port and also a bare colon: "host" and "host:" both get 21, the standard
    // FTP control port.
    if (portText.isEmpty()) {
        Port = QStringLiteral("21");
        return true;
    }
    bool isNumber = false;
    const int port = portText.toInt(&isNumber);
    // toInt accepts a leading sign, so "+21" would pass as a number; the test of the first
    // character refuses it. front() can be called because an empty port text has returned above.
    if (!isNumber || port < 1 || port > 65535 || !portText.front().isDigit())
        return false;
    // Written back from the number, which drops leading zeros: "0021" becomes "21".
    Port = QString::number(port);
    return true;
}

QString PercentDecoded(const QString &Text)
{
    return QUrl::fromPercentEncoding(Text.toUtf8());
}

// The folder part of a path: the text before its last "/" or "\" ("/"
// for a name at the root), the path itself when it has no separator.
QString FolderPart(const QString &Path)
{
    // Repeated calls climb to a fixed point: "/a/b" gives "/a", then "/", then "/" again.
    // FindExistingFilePrefix stops when a call returns its own argument, so the root must keep its
    // separator.
    const int separator = std::max(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\')));
    if (separator < 0)
        return Path;
    return separator == 0 ? Path.left(1) : Path.left(separator);
}

// A typed address as it may be shown: whatever could be a password in it
// (from the first ":" after the scheme to the last "@") becomes "****".
QString AddressWithoutPassword(const QString &Address)
{
    const int authorityStart = int(Address.indexOf(QLatin1String("://"))) + 3;
    const int at = int(Address.lastIndexOf(QLatin1Char('@')));
    const int colon = int(Address.indexOf(QLatin1Char(':'), authorityStart));
    if (authorityStart < 3 || at < authorityStart || colon < 0 || colon > at)
        return Address;
    return Address.left(colon + 1) + QStringLiteral("****") + Address.mid(at);
}

// An inner archive path typed with either separator, in the archive
// model's form ("\x\y").
QString ArchiveInnerPath(QString Inner)
{
    // Both "x/y" and "/x/y" become "\x\y": separators are turned first, so the test for a leading
    // one has a single form to look for.
    Inner.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return Inner.startsWith(QLatin1Char('\\')) ? Inner : QLatin1Char('\\') + Inner;
}

QString FileNameOf(const QString &Path)
{
    // QFileInfo gives an empty name for a path ending in "/", so "/t/a/b/" is trimmed to "/t/a/b"
    // and yields "b". The size test keeps a lone "/" from being trimmed away.
    QString trimmed = Path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return QFileInfo(trimmed).fileName();
}

void Beep()
{
    QApplication::beep();
}

// An open connection serves a typed address when its name starts the text
// and ends at a folder boundary: "ftp://u@host" serves "ftp://u@host/x" but
// not "ftp://u@host2".
bool ConnectionNameMatches(const QString &Name, const QString &Text)
{
    // An empty name is a prefix of any text and would claim every address, so it is refused first.
    if (Name.isEmpty() || !Text.startsWith(Name, Qt::CaseInsensitive))
        return false;
    // The prefix test has shown that Text is at least as long as Name, so once the sizes differ
    // there is a character at Name.size() to read.
    return Text.size() == Name.size() || Text.at(Name.size()) == QLatin1Char('/');
}

// The selected items other than "..", or the focused one when none is
// selected, as copies.
std::unique_ptr<TIDListCopies> SelectedItemLists(TBaseFrmLVModel &Model)
{
    // The lists are cloned, so the result stays usable when the model is refilled. Items without a
    // full list are passed over.
    auto copies = std::make_unique<TIDListCopies>();
    for (int i = 0; i < Model.Count(); ++i) {
        const PFSItem item = Model.GetFSItem(i);
        if (item && item->Selected && !item->IsUpDir && item->FullID)
            copies->Append(item->FullID.get());
    }
    // The result can still be empty: with nothing selected and the focus on ".." or nowhere, no
    // item qualifies, and callers launch with an empty array.
    if (copies->Array().isEmpty()) {
        const PFSItem focused = Model.GetFSItemFocused();
        if (focused && !focused->IsUpDir && focused->FullID)
            copies->Append(focused->FullID.get());
    }
    return copies;
}

} // namespace

bool FTPSettingsFromText(const QString &Text, TFTPSettings &Settings)
{
    const QLatin1String ftp("ftp://");
    const QLatin1String ftps("ftps://");
    const bool secure = StartsWithScheme(Text, ftps);
    if (!secure && !StartsWithScheme(Text, ftp))
        return false;
    const QString rest = Text.mid(secure ? ftps.size() : ftp.size());
    const int pathStart = rest.indexOf(QLatin1Char('/'));
    const QString authority = pathStart < 0 ? rest : rest.left(pathStart);
    // The last "@" ends the user part, so a password may contain an unescaped one. Without any, at
    // is -1 and mid(at + 1) below takes the whole authority.
    const int at = authority.lastIndexOf(QLatin1Char('@'));

    TFTPSettings parsed;
    if (!SplitHostAndPort(authority.mid(at + 1), parsed.TargetHost, parsed.TargetPort))
        return false;
    const QString userInfo = at < 0 ? QString() : authority.left(at);
    // The first colon ends the user name, so later ones count as part of the password.
    const int colon = userInfo.indexOf(QLatin1Char(':'));
    // Decoding comes after the splitting: an escaped "%3A" or "%40" in the user name or password
    // must not be taken for a separator.
    parsed.UserName = PercentDecoded(colon < 0 ? userInfo : userInfo.left(colon));
    if (colon >= 0)
        parsed.Password = PercentDecoded(userInfo.mid(colon + 1));
    if (parsed.UserName.isEmpty())
        parsed.UserName = QStringLiteral("anonymous");
    // The path keeps its leading "/"; an address without a path leaves InitDir at its default.
    if (pathStart >= 0)
        parsed.InitDir = rest.mid(pathStart);
    parsed.Timeout = DefaultFTPTimeout;
    parsed.PassiveMode = true;
    parsed.AutoTLS = secure;
    Settings = parsed;
    return true;
}

// Climbs from the full path towards the root until a regular path prefix is a file. Position is
// set to the index just behind the separator that follows it: for "/a/b.zip/x/y" the file is 8
// characters long and Position becomes 9. Without a match Position is left alone, so the caller
// must pass it in as 0.
bool FindExistingFilePrefix(QString Path, int &Position)
{
    for (;;) {
        if (platform::IsFilePath(Path)) {
            Position = int(Path.size()) + 1;
            break;
        }
        const QString folder = FolderPart(Path);
        // The root is its own folder part, and so is a text without a separator; either ends the
        // climb without a match.
        if (folder == Path)
            break;
        Path = folder;
    }
    return Position > 0;
}

// Only the shell-folder model is required. The archive model is optional, hence the tests of
// FNonFSModel throughout, while FTP and search models are made when first asked for.
TFrmLVControler::TFrmLVControler(ILVSyncsHost *LVSyncsManager, QObject *ThreadCallbackDestinator)
    : FLVSyncsManager(LVSyncsManager)
    , FThreadCallbackDestinator(ThreadCallbackDestinator)
{
    if (ShellFolderListMaker)
        FShellModel = ShellFolderListMaker();
    if (!FShellModel)
        throw std::logic_error("no shell-folder model to make");
    FShellModel->InitFS(FLVSyncsManager, FThreadCallbackDestinator);
    FModel = FShellModel.get();
    if (FLVSyncsManager)
        FLVSyncsManager->SetListModel(FModel);
    FNonFSModel = CreateNonFSFolderList();
    if (FNonFSModel) {
        FNonFSModel->InitFS(FLVSyncsManager, FThreadCallbackDestinator);
        TNonFSFolderList *archive = FNonFSModel.get();
        // The callback holds a bare pointer to the archive model as its identity for
        // NonFSNeedToQuit; the destructor clears it before the model goes.
        FNonFSModel->INeedToQuit = [this, archive](QObject *) { NonFSNeedToQuit(archive); };
    }
}

// Takes things down from the outside in: the host lets go of the model first, then the models
// close, the shell-folder model last.
TFrmLVControler::~TFrmLVControler()
{
    // The host keeps a pointer to the model in use, which must be gone before any model is freed.
    if (FLVSyncsManager)
        FLVSyncsManager->SetListModel(nullptr);
    FModel = nullptr;
    FLastModelBeforeFTP = nullptr;
    if (FNonFSModel) {
        // Cleared before CloseFS, so that a quit request raised while closing cannot enter
        // NonFSNeedToQuit, which would work on a controller half taken down.
        FNonFSModel->INeedToQuit = {};
        FNonFSModel->CloseFS();
        FNonFSModel.reset();
    }
    // The list holds bare pointers, so ownership is passed to FModelsToFree here. The direct call
    // below then frees these together with models RemoveFTPModel had put there; its timer is bound
    // to this object and may no longer fire.
    for (TNonFSFTPFolderList *model : std::as_const(FarrNonFSModelFTP))
        FModelsToFree.emplace_back(model);
    FarrNonFSModelFTP.clear();
    FreeRemovedModels();
    if (FSearchModel) {
        FSearchModel->SetINeedToQuit({});
        FSearchModel->ListModel()->CloseFS();
        FSearchModel.reset();
    }
    FShellModel->CloseFS();
    FShellModel.reset();
}

// Gives the shell-folder model whether or not it is FModel; ShellModelInUse is the one that looks
// at what is in use.
TIShellFolderList *TFrmLVControler::ModelInUseForThisFS() const
{
    return FShellModel.get();
}

// Gives the archive model, in use or not, and null when there is none.
TNonFSFolderList *TFrmLVControler::ModelInUseForNonWinFS() const
{
    return FNonFSModel.get();
}

// The connection at FCurrentFTPIdx, which need not be FModel: SetModelInUse leaves the index alone
// when the panel goes elsewhere. Null when the index names no open connection.
TNonFSFTPFolderList *TFrmLVControler::ModelInUseForNonWinFSFTP() const
{
    if (FCurrentFTPIdx < 0 || FCurrentFTPIdx >= FarrNonFSModelFTP.size())
        return nullptr;
    return FarrNonFSModelFTP[FCurrentFTPIdx];
}

// ---- Models and model choice ----

void TFrmLVControler::SetModelInUse(TBaseFrmLVModel *Model)
{
    // The shell-folder model's late records would fill the view another
    // model has taken over.
    if (Model != static_cast<TBaseFrmLVModel *>(FShellModel.get()))
        FShellModel->CancelBackgroundListing();
    // Model must not be null, as it is written to below. The old model's flag goes down before the
    // new one's goes up; re-entering the same model skips that step.
    if (FModel && FModel != Model)
        FModel->InUse = false;
    FModel = Model;
    FModel->InUse = true;
    if (FLVSyncsManager)
        FLVSyncsManager->SetListModel(FModel);
    // The two listing switches are pushed to the model in use only, so a
    // model entering use takes their current values before it lists.
    FModel->bShowHiddenSystem = FShowHiddenAndSystem;
    FModel->EnumFileSystemTroughShell = FUseShellNS;
}

// Also serves as the test for "is this an FTP model": a null pointer or any other model gives -1.
// Both sides are compared as base pointers, since a cast to the base may change the address.
int TFrmLVControler::FTPIndexOf(const TBaseFrmLVModel *Model) const
{
    for (int i = 0; i < FarrNonFSModelFTP.size(); ++i)
        if (static_cast<const TBaseFrmLVModel *>(FarrNonFSModelFTP[i]) == Model)
            return i;
    return -1;
}

bool TFrmLVControler::IsSearchModelInUse() const
{
    return FSearchModel && FModel == static_cast<TBaseFrmLVModel *>(FSearchModel->ListModel());
}

// These two kinds of model list items of the shell; the archive and FTP models are the others.
// Callback handling, deletion prompts and archive requests depend on this split.
bool TFrmLVControler::IsShellOrSearchModelInUse() const
{
    return FModel == static_cast<TBaseFrmLVModel *>(FShellModel.get()) || IsSearchModelInUse();
}

// Null while an archive or a connection is shown, so it complements NonWinFSModelInUse.
TIShellFolderList *TFrmLVControler::ShellModelInUse() const
{
    if (FModel == static_cast<TBaseFrmLVModel *>(FShellModel.get()))
        return FShellModel.get();
    return IsSearchModelInUse() ? FSearchModel->ListModel() : nullptr;
}

// Null means the panel shows the shell's items or search results. QueryFileOpFromOuterFrame and
// RealFilesThrough use that to choose their way.
TCommonNonWinFSFrmLVModel *TFrmLVControler::NonWinFSModelInUse() const
{
    if (FNonFSModel && FModel == static_cast<TBaseFrmLVModel *>(FNonFSModel.get()))
        return FNonFSModel.get();
    const int ftpIndex = FTPIndexOf(FModel);
    return ftpIndex < 0 ? nullptr : FarrNonFSModelFTP[ftpIndex];
}

void TFrmLVControler::SetPath(const QString &Value, bool Silent)
{
    Q_UNUSED(Silent);
    // Drops a lookup still running for an earlier typed path; its late answer would otherwise move
    // the panel away from this newer place.
    FTypedPathLookup.reset();
    TWaitCursor waitCursor;
    const QString text = foundation::ResolveRelativePath(Value);
    // Keeps the host in one update from the change of model to the refilled list; the scope ends
    // it on every way out, a throw included.
    THostUpdate update(FLVSyncsManager);
    UpdateModelForThisPath(0, text, true);
}

// Looks an absolute path up on a worker, so a slow or dead place does not block the panel, and
// goes on in TypedPathFound. Done may be empty. A newer call or a SetPath drops a lookup that has
// not answered.
void TFrmLVControler::SetTypedPath(const QString &Text, std::function<void(bool Moved)> Done)
{
    FTypedPathLookup.reset();
    const QString text = foundation::ResolveRelativePath(Text);
    // Anything but an absolute path, such as an FTP address, goes straight to SetPath. That
    // resolves the text itself, so it is given the original, and Done gets true as soon as it
    // returns.
    if (!foundation::IsAbsolutePath(text)) {
        SetPath(Text, false);
        if (Done)
            Done(true);
        return;
    }
    FTypedPathLookup = std::make_unique<TTypedPathLookup>(
        text, [this, Done = std::move(Done)](TTypedPlace &Found) { TypedPathFound(Found, Done); });
}

// A place parsed on the worker is carried on as its list, so nothing of it
// is read again here; a place inside an archive goes by its text.
void TFrmLVControler::TypedPathFound(TTypedPlace &Found, const std::function<void(bool Moved)> &Done)
{
    // The lookup is running this very callback and owns both Found and Done, so it may not be
    // destroyed yet. Releasing it also matters for the SetPath calls below: their reset() then
    // finds nothing to delete.
    FTypedPathLookup.release()->deleteLater();
    // Error holds an errno value, 0 for a place that was found.
    if (Found.Error != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(Found.Error));
        foundation::AppMessageBox(QMListTypedPathMissing.arg(Found.Text, reason),
                                  foundation::MB_OK | foundation::MB_ICONERROR);
    } else if (Found.Place && FModel == static_cast<TBaseFrmLVModel *>(FShellModel.get())) {
        if (Found.Inner.isEmpty())
            SetPath(Found.Place.get(), nullptr, 0);
        else
            OpenPlaceInFile(Found.Place.get(), Found.Inner);
    } else {
        // Taken when another model is in use or no list came with the answer. The text goes the
        // general way, where the model in use may claim it first.
        SetPath(Found.Text, false);
    }
    // Reports the outcome of the lookup, not whether the navigation after it opened anything.
    if (Done)
        Done(Found.Error == 0);
}

// Enters OpenTarget without UpdateModelForThisPath, so it has to consume the forcing itself; left
// standing, it would act on some later navigation.
void TFrmLVControler::OpenPlaceInFile(PCItemIDList File, const QString &Inner)
{
    const bool forced = std::exchange(FForceInArchive, false);
    THostUpdate update(FLVSyncsManager);
    OpenTarget(File, Inner, false, true, forced);
}

void TFrmLVControler::SetPath(PCItemIDList aFullID, PCItemIDList PreselectedPIDL, int SelectPosition)
{
    FTypedPathLookup.reset();
    TWaitCursor waitCursor;
    // Either list may belong to the model that the move refills.
    const platform::UniqueIDList preselected = platform::ILCloneUnique(PreselectedPIDL);
    {
        // The inner block ends the host's update once the list is filled and before the focus is
        // set.
        THostUpdate update(FLVSyncsManager);
        UpdateModelForThisPath(0, aFullID, true);
    }
    // The position comes first and the preselected item second, so an item that is found takes the
    // focus from SelectPosition.
    FModel->SetFocusedItem(SelectPosition, false);
    if (preselected)
        FModel->SetFocusedByPidl(preselected.get());
}

// Brings the three kinds of target to one form, a list of its own, for OpenTarget. ItemIndex
// matters only when Target is a model, that is, when a row was opened; calls with a text or a list
// pass 0.
void TFrmLVControler::UpdateModelForThisPath(int ItemIndex, const TPathTarget &Target, bool GoToPath)
{
    // The forcing is asked for this one navigation: it never waits for a
    // later one, whichever way this one ends.
    const bool forced = std::exchange(FForceInArchive, false);
    platform::UniqueIDList target;
    QString inner;
    if (TBaseFrmLVModel *const *model = std::get_if<TBaseFrmLVModel *>(&Target)) {
        // Archive, FTP and search models open their own rows; only a row of the shell-folder model
        // may turn out to be an archive file and needs OpenTarget.
        if (FModel != static_cast<TBaseFrmLVModel *>(FShellModel.get())) {
            FModel->ListViewDblClick();
            return;
        }
        target = ListItemTarget(ItemIndex, *model);
    } else if (const PCItemIDList *list = std::get_if<PCItemIDList>(&Target)) {
        // Cloned because the list may belong to the model that OpenTarget is about to refill.
        target.reset(*list ? platform::ILClone(*list) : nullptr);
    } else if (!ResolveTypedText(std::get<QString>(Target), target, inner, GoToPath)) {
        // False means the text has been dealt with already, by a navigation or a message, so
        // nothing is left to open.
        return;
    }
    // A row without an item or a null list leaves target null and the navigation ends quietly.
    if (target)
        OpenTarget(target.get(), inner, std::holds_alternative<TBaseFrmLVModel *>(Target), GoToPath, forced);
}

platform::UniqueIDList TFrmLVControler::ListItemTarget(int ItemIndex, TBaseFrmLVModel *Model) const
{
    const PFSItem item = Model ? Model->GetFSItem(ItemIndex) : nullptr;
    if (!item || !item->FullID)
        return nullptr;
    return platform::UniqueIDList(platform::ILClone(item->FullID.get()));
}

// Tries the readings of a text from the most specific to the most general: "..", an absolute
// place, a path the model in use knows, an FTP address, a path leading into a file, and last an
// existing path. True hands Target, and perhaps Inner, to OpenTarget; false means there is nothing
// left to do.
bool TFrmLVControler::ResolveTypedText(QString Text, platform::UniqueIDList &Target, QString &Inner, bool GoToPath)
{
    if (Text.isEmpty())
        Text = QStringLiteral("/");
    if (Text == QLatin1String("..")) {
        FModel->Back();
        return false;
    }
    // An absolute place is read once, into a list that keeps its kind;
    // from then on the list is carried, the text is never read again.
    if (FModel == static_cast<TBaseFrmLVModel *>(FShellModel.get()) && foundation::IsAbsolutePath(Text)) {
        platform::UniqueIDList place = ParsedPlace(Text);
        platform::FindData stored;
        if (place && platform::GetStoredFindData(place.get(), stored)) {
            // Anything but a folder is left to OpenTarget, which finds out whether the archive
            // model wants it. A folder is opened right here.
            if (!(stored.dwFileAttributes & platform::FILE_ATTRIBUTE_DIRECTORY)) {
                Target = std::move(place);
                return true;
            }
            if (GoToPath)
                FShellModel->SetPath(place.get(), nullptr, 0);
            return false;
        }
    }
    // The model in use is asked before any general reading, so a path in an archive's or a
    // connection's own form stays with that model.
    if (FModel->IsThisPathRelative(Text) || FModel->IsThisPathAbsolute(Text)) {
        if (GoToPath)
            FModel->SetPath(Text, false);
        return false;
    }
    if (OpenFTPText(Text))
        return false;
    int position = 0;
    // A relative text is the shell's to resolve, never the working folder's.
    if (foundation::IsAbsolutePath(Text) && FindExistingFilePrefix(Text, position)) {
        // With "/a/b.zip/x/y" and position 9, Inner becomes "x/y" and Text "/a/b.zip". When the
        // text itself is the file, position lies past its end and Inner is empty.
        Inner = Text.mid(position);
        Text = Text.left(position - 1);
    }
    // A text that names no existing path is given to the shell-folder model, which may still
    // resolve it. That model has to be in use first, or its list would not be the one shown.
    if (!foundation::IsAbsolutePath(Text) || !platform::PathExists(Text)) {
        if (GoToPath) {
            SetModelInUse(FShellModel.get());
            FShellModel->SetPath(Text, true);
        }
        return false;
    }
    Target = ParsedPlace(Text);
    // The path existed a moment ago but could not be turned into a list, for instance because it
    // has just gone; the user is told and the panel stays where it is.
    if (!Target) {
        foundation::MessageDlgTask(QString(QMListCannotBrowseCaption).replace(QLatin1String("%s"), Text),
                                   QMListCannotBrowseTitle, foundation::cbOK, foundation::tdiError);
        Beep();
        return false;
    }
    return true;
}

// Decides who opens the target. A file is offered to the archive model, first through a choice in
// the background and then directly; folders and files it declines go to the shell-folder model.
// Forced rules out that fallback for a file. Without GoToPath only the model in use changes.
void TFrmLVControler::OpenTarget(PCItemIDList Target, const QString &Inner, bool FromListItem, bool GoToPath,
                                 bool Forced)
{
    const bool isFile = IsStoredFile(Target);
    // When a choice has been started, its callback calls OpenTarget again with the same target, so
    // nothing may be switched yet.
    if (isFile && GoToPath && ArchiveChosenInBackground(Target, Inner, FromListItem, Forced))
        return;
    if (isFile && ArchiveAccepts(Target, Forced)) {
        // The filter set for the folder list is carried into the archive. It is copied before
        // SetPath, which does the listing.
        FNonFSModel->FilterAttrs = FShellModel->FilterAttrs;
        SetModelInUse(FNonFSModel.get());
        if (!GoToPath)
            return;
        bool opened = false;
        // A throw while opening counts as a failure, so an unreadable archive can still fall
        // through to the shell-folder model.
        try {
            opened = FNonFSModel->SetPath(Target, nullptr, 0);
        } catch (const std::exception &) {
            opened = false;
        }
        if (opened) {
            // The archive is opened at its own place first and only then moved to the inner path,
            // as that path means nothing before the archive is open.
            if (!Inner.isEmpty())
                FNonFSModel->SetPath(ArchiveInnerPath(Inner), true);
            return;
        }
        // A forced opening asks for the archive view and nothing else, so the file is not passed
        // on to the shell-folder model.
        if (Forced)
            return;
    } else if (isFile && Forced) {
        // No archive handler takes the file and the forcing forbids any other way, so the panel
        // stays as it is.
        return;
    }
    SetModelInUse(FShellModel.get());
    if (!GoToPath)
        return;
    // ListViewDblClick is given no row: it relies on the focus that EnterOrDblClickPressed has put
    // on the opened item.
    if (FromListItem)
        FShellModel->ListViewDblClick();
    else
        FShellModel->SetPath(Target, Target, 0);
}

// Returns true when the archive model has taken up the choice and the caller must stop; false
// means the caller goes on and decides at once.
bool TFrmLVControler::ArchiveChosenInBackground(PCItemIDList Target, const QString &Inner, bool FromListItem,
                                                bool Forced)
{
    if (!FNonFSModel)
        return false;
    // The model, its place and its focused row are noted now, to be compared once the answer
    // comes.
    TBaseFrmLVModel *const model = FModel;
    // Held by shared_ptr so that the callback can be copied, which an owning list would prevent.
    // The [=] also copies Inner, although it is a reference parameter.
    const auto place = std::make_shared<platform::UniqueIDList>(platform::ILCloneUnique(model->FullPIDL.get()));
    const auto target = std::make_shared<platform::UniqueIDList>(platform::ILCloneUnique(Target));
    const int focused = model->FocusedIndex;
    // The model is ours: it never calls back once this controller went.
    return FNonFSModel->ChooseHandlerInBackground(Target, Forced, [=, this] {
        // An answer that comes after the user has gone to another model or folder is dropped. For
        // an opened row a moved focus counts too, since the double-click path acts on the focused
        // row; a typed path does not depend on the focus.
        const bool samePlace = FModel == model && platform::ILIsEqual(model->FullPIDL.get(), place->get())
                               && (!FromListItem || model->FocusedIndex == focused);
        if (samePlace)
            OpenTarget(target->get(), Inner, FromListItem, true, Forced);
    });
}

bool TFrmLVControler::ArchiveAccepts(PCItemIDList Target, bool Forced)
{
    if (!FNonFSModel)
        return false;
    // A handler that throws is treated as one that declines, and the file goes the way of ordinary
    // files.
    try {
        return FNonFSModel->DoYouHandleThisNonFSAndKeepHandler(Target, Forced);
    } catch (const std::exception &) {
        return false;
    }
}

// True means the text had one of the FTP schemes and has been dealt with, even when no connection
// came of it. False lets ResolveTypedText try its other readings.
bool TFrmLVControler::OpenFTPText(const QString &Text)
{
    if (StartsWithScheme(Text, QLatin1String("sftp://"))) {
        foundation::AppMessageBox(QMListSFTPunsupp, foundation::MB_OK | foundation::MB_ICONERROR);
        // Lists the current place again, so the panel shows where it still is and not the address
        // that was refused.
        ReReadSource();
        return true;
    }
    const bool secure = StartsWithScheme(Text, QLatin1String("ftps://"));
    if (!secure && !StartsWithScheme(Text, QLatin1String("ftp://")))
        return false;
    if (secure && !QSslSocket::supportsSsl()) {
        foundation::AppMessageBox(QMListFTPSMissingSSLTLS, foundation::MB_OK | foundation::MB_ICONERROR);
        ReReadSource();
        return true;
    }
    // A connection that is already open is put back in use instead of being made a second time.
    // FCurrentFTPIdx must follow, as ModelInUseForNonWinFSFTP goes by it.
    for (int i = 0; i < FarrNonFSModelFTP.size(); ++i) {
        TNonFSFTPFolderList *model = FarrNonFSModelFTP[i];
        if (ConnectionNameMatches(model->CurrentNonWinFSName, Text)) {
            FCurrentFTPIdx = i;
            SetModelInUse(model);
            model->ReReadSource();
            return true;
        }
    }
    TFTPSettings settings;
    if (!FTPSettingsFromText(Text, settings)) {
        // The text may hold a password, so a masked form goes into the message.
        const QString shown = AddressWithoutPassword(Text);
        foundation::MessageDlgTask(QString(QMListCannotBrowseCaption).replace(QLatin1String("%s"), shown),
                                   QMListCannotBrowseTitle, foundation::cbOK, foundation::tdiError);
        Beep();
        return true;
    }
    // Emptied so that the log holds only the attempt that starts now.
    if (FFTPLog)
        FFTPLog->setStringList({});
    try {
        // An ordinary failure is handled inside SetPathFTP, which returns false; only a throw that
        // escapes it arrives in the handler.
        SetPathFTP(settings, FFTPLog);
    } catch (const std::exception &) {
        ReReadSource();
    }
    return true;
}

// ---- FTP connections ----

bool TFrmLVControler::SetPathFTP(const TFTPSettings &recFTP, QStringListModel *Log)
{
    // Remembers where to go back to when the connection ends. Coming from another connection the
    // earlier value is kept, so closing several in a row still ends at the model used before the
    // first.
    if (FTPIndexOf(FModel) < 0) {
        FLastModelBeforeFTP = FModel;
    } else if (foundation::MessageDlgRemember(ConfirmCloseFTPIdentifier, QMListConfirmCloseFTP,
                                              QMMsgRememberChoice, foundation::cbYes | foundation::cbNo,
                                              foundation::tdiQuestion) == foundation::mrYes) {
        const int index = FTPIndexOf(FModel);
        // Told before the removal, while the index and the name of the connection still hold.
        if (FOnConnectFTP)
            FOnConnectFTP(this, FarrNonFSModelFTP[index]->CurrentNonWinFSName, index, ftpcaDisconnect);
        // The closed connection must not stay the model in use: a failing
        // new connection lists the model in use again.
        SetModelInUse(ModelBeforeFTP());
        RemoveFTPModel(index);
    }

    std::unique_ptr<TNonFSFTPFolderList> model = CreateFTPModel();
    bool connected = false;
    if (model) {
        try {
            connected = model->SetPathFTP(recFTP, Log);
        } catch (const std::exception &) {
            connected = false;
        }
    }
    // The model never joined FarrNonFSModelFTP, so it is closed and freed at once and not through
    // RemoveFTPModel.
    if (!connected) {
        if (model)
            model->CloseFS();
        model.reset();
        ReReadSource();
        return false;
    }
    // Taken before the move below, which leaves model empty.
    TNonFSFTPFolderList *added = model.get();
    AddFTPModel(std::move(model));
    // AddFTPModel appends, so the new connection has the last index. It is in the list before it
    // comes into use, so FTPIndexOf finds it, and the listener hears of it last.
    FCurrentFTPIdx = int(FarrNonFSModelFTP.size()) - 1;
    SetModelInUse(added);
    if (FOnConnectFTP)
        FOnConnectFTP(this, added->CurrentNonWinFSName, FCurrentFTPIdx, ftpcaConnect);
    return true;
}

void TFrmLVControler::SetOnBackgroundListingDone(const TNotifyEvent &Value)
{
    // Kept in the field too, because CreateFTPModel hands it to connections made later.
    FOnBackgroundListingDone = Value;
    FShellModel->OnBackgroundListingDone = Value;
    if (FNonFSModel)
        FNonFSModel->OnBackgroundListingDone = Value;
    for (TNonFSFTPFolderList *model : std::as_const(FarrNonFSModelFTP))
        model->OnBackgroundListingDone = Value;
}

// Gives a new connection the settings made so far, since the setters reach only models that exist
// when they are called. Null when no FTP model can be made.
std::unique_ptr<TNonFSFTPFolderList> TFrmLVControler::CreateFTPModel()
{
    std::unique_ptr<TNonFSFTPFolderList> model = CreateNonFSFTPFolderList();
    if (!model)
        return model;
    model->InitFS(FLVSyncsManager, FThreadCallbackDestinator);
    TNonFSFTPFolderList *ftp = model.get();
    model->INeedToQuit = [this, ftp](QObject *) { NonFSNeedToQuit(ftp); };
    model->OnBackgroundListingDone = FOnBackgroundListingDone;
    // The controller keeps no copy of this action, so it is read back from the shell-folder model.
    model->ActToPerformAfterOperation = FShellModel->ActToPerformAfterOperation;
    model->SetAlternativeView(FAlternativeView);
    model->SetImageSortAscIdx(FImageSortAscIdx);
    model->SetImageSortDescIdx(FImageSortDescIdx);
    return model;
}

void TFrmLVControler::AddFTPModel(std::unique_ptr<TNonFSFTPFolderList> Model)
{
    // Ownership passes to the list as a bare pointer; RemoveFTPModel or the destructor takes it
    // back into a unique_ptr.
    FarrNonFSModelFTP.append(Model.release());
}

void TFrmLVControler::RemoveFTPModel(int Index)
{
    if (Index < 0 || Index >= FarrNonFSModelFTP.size())
        return;
    TNonFSFTPFolderList *model = FarrNonFSModelFTP.takeAt(Index);
    // Keeps the index on the same connection when the list closes up: with 2 current, removing 0
    // makes it 1, and removing 2 itself makes it -1.
    if (FCurrentFTPIdx == Index)
        FCurrentFTPIdx = -1;
    else if (FCurrentFTPIdx > Index)
        --FCurrentFTPIdx;
    // ModelBeforeFTP must not hand out a model that is about to be freed.
    if (FLastModelBeforeFTP == static_cast<TBaseFrmLVModel *>(model))
        FLastModelBeforeFTP = nullptr;
    // The model may be the one raising the event that removes it: it is
    // closed and freed once control is back in the event loop.
    FModelsToFree.emplace_back(model);
    // The timer is bound to this object, so it cannot run on a controller that is gone; the
    // destructor then does the freeing.
    QTimer::singleShot(0, this, [this] { FreeRemovedModels(); });
}

void TFrmLVControler::FreeRemovedModels()
{
    // The waiting models are moved to a local vector first. Should closing one lead to another
    // removal, that model goes into the emptied FModelsToFree and not into the vector being
    // walked.
    std::vector<std::unique_ptr<TNonFSFTPFolderList>> models;
    models.swap(FModelsToFree);
    for (auto &model : models) {
        // A removed connection has nothing left to quit.
        model->INeedToQuit = {};
        model->CloseFS();
    }
}

TBaseFrmLVModel *TFrmLVControler::ModelBeforeFTP() const
{
    // The shell-folder model is the fallback, as it exists for the whole life of the controller.
    return FLastModelBeforeFTP ? FLastModelBeforeFTP : FShellModel.get();
}

// Takes the panel out of a model that asks to be left, whether a connection, an archive or the
// search. A model that is not in use is closed or removed without moving the panel.
void TFrmLVControler::NonFSNeedToQuit(TBaseFrmLVModel *Sender)
{
    // Noted before any switch, because SetModelInUse below changes FModel and the question could
    // no longer be answered.
    const bool wasInUse = Sender == FModel;
    const int ftpIndex = FTPIndexOf(Sender);
    if (ftpIndex >= 0) {
        // The order matters: the listener still finds the connection at its index, the panel
        // leaves it, and only then is it removed.
        if (FOnConnectFTP)
            FOnConnectFTP(this, FarrNonFSModelFTP[ftpIndex]->CurrentNonWinFSName, ftpIndex, ftpcaDisconnect);
        if (wasInUse)
            SetModelInUse(ModelBeforeFTP());
        RemoveFTPModel(ftpIndex);
        // FModel is now the model from before the connection, whose list has to fill the view
        // again.
        if (wasInUse)
            FModel->ReReadSource();
        return;
    }
    if (FNonFSModel && Sender == static_cast<TBaseFrmLVModel *>(FNonFSModel.get())) {
        if (wasInUse) {
            // Copied before the archive model closes. The shell-folder model gets it both as the
            // place and as the item to preselect.
            const platform::UniqueIDList archive = platform::ILCloneUnique(FNonFSModel->FullPIDL.get());
            SetModelInUse(FShellModel.get());
            if (archive)
                FShellModel->SetPath(archive.get(), archive.get(), 0);
        }
        // Closed last, once the panel shows the shell-folder model.
        FNonFSModel->CloseFS();
        return;
    }
    // What remains is the search model. The panel returns to the place the shell-folder model had
    // last, or just lists again when it had none.
    if (wasInUse) {
        const platform::UniqueIDList location = platform::ILCloneUnique(FShellModel->FullPIDL.get());
        SetModelInUse(FShellModel.get());
        if (location)
            FShellModel->SetPath(location.get(), nullptr, 0);
        else
            FShellModel->ReReadSource();
    }
}

void TFrmLVControler::ReReadSource()
{
    TWaitCursor waitCursor;
    if (FNonFSModel && FModel == static_cast<TBaseFrmLVModel *>(FNonFSModel.get()) &&
        !FNonFSModel->IsPathStillAvailable()) {
        // The name is copied before the switch. The shell-folder model then gets a path whose
        // archive can no longer be reached and settles what to show for it.
        const QString archive = FNonFSModel->CurrentNonWinFSName;
        SetModelInUse(FShellModel.get());
        FShellModel->SetPath(archive, true);
        return;
    }
    FModel->ReReadSource();
}

void TFrmLVControler::EnterOrDblClickPressed(int ItemIndex)
{
    PFSItem item = FModel->GetFSItem(ItemIndex);
    if (!item)
        return;
    if (item->IsUpDir) {
        Back();
        return;
    }
    // Opening a row of the shell-folder model goes through ListViewDblClick, which acts on the
    // focus, so the focus must be on this row first.
    if (FModel->GetFSItemFocused() != item)
        FModel->SetFocusedItem(ItemIndex, false);
    THostUpdate update(FLVSyncsManager);
    // Passing the model itself selects the list-row reading in UpdateModelForThisPath; ItemIndex
    // is then the row to open.
    UpdateModelForThisPath(ItemIndex, FModel, true);
}

void TFrmLVControler::KeyDown(int &Key, TShiftState Shift)
{
    Q_UNUSED(Shift);
    // Backspace goes up and Enter opens the focused item; other keys leave the model untouched.
    // Key itself is not changed.
    if (Key == Qt::Key_Backspace) {
        Back();
        return;
    }
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
        return;
    PFSItem focused = FModel->GetFSItemFocused();
    if (!focused)
        return;
    if (focused->IsUpDir)
        Back();
    else
        EnterOrDblClickPressed(FModel->RowOf(*focused));
}

void TFrmLVControler::Back()
{
    FModel->Back();
}

void TFrmLVControler::ForceInArchive()
{
    // Only the shell-folder model can lead into an archive, so elsewhere the request is ignored.
    // The next navigation consumes it, whatever its outcome.
    if (FModel == static_cast<TBaseFrmLVModel *>(FShellModel.get()))
        FForceInArchive = true;
}

// ---- Plain forwarding ----

void TFrmLVControler::DeselectAll()
{
    FModel->DeselectAll();
}

void TFrmLVControler::SelectAll(bool WithFolder)
{
    FModel->SelectAll(WithFolder);
}

void TFrmLVControler::InvertSelection()
{
    FModel->InvertSelection();
}

void TFrmLVControler::SelectByFilter()
{
    FModel->SelectByFilter();
}

void TFrmLVControler::DeSelectByFilter()
{
    FModel->DeselectByFilter();
}

void TFrmLVControler::ReturnSelectionStats(qint64 &NbShellItems, qint64 &NbFiles, qint64 &NbFolders,
                                           qint64 &NbVirtuals, qint64 &SizeFiles, qint64 &SizeFolders)
{
    FModel->ReturnSelectionStats(NbShellItems, NbFiles, NbFolders, NbVirtuals, SizeFiles, SizeFolders);
}

void TFrmLVControler::SortList(int ColumnIndex)
{
    FModel->SortList(ColumnIndex);
}

bool TFrmLVControler::ColumnIsDate(int ColumnIndex)
{
    return FModel->ColumnIsDate(ColumnIndex);
}

bool TFrmLVControler::ColumnIsSize(int ColumnIndex)
{
    return FModel->ColumnIsSize(ColumnIndex);
}

bool TFrmLVControler::SetFocusedItem(int ItemIndex)
{
    return FModel->SetFocusedItem(ItemIndex, false);
}

bool TFrmLVControler::SetFocusedByFileName(const QString &FileName)
{
    return FModel->SetFocusedByFileName(FileName);
}

bool TFrmLVControler::SetFocusedByPIDL(PCItemIDList PIDL)
{
    return FModel->SetFocusedByPidl(PIDL);
}

bool TFrmLVControler::SetFocusedByDisplayName(const QString &DisplayName)
{
    return FModel->SetFocusedByCaption(DisplayName);
}

bool TFrmLVControler::SetFocusedByFullPath(const QString &FullPath)
{
    return FModel->SetFocusedByFullPath(FullPath);
}

bool TFrmLVControler::RenameItem(quint32 ItemIndex, const QString &NewName)
{
    return FModel->RenameItem(ItemIndex, NewName);
}

QString TFrmLVControler::CreateShortCut(int SenderTag, const QString &FilePath, const QString &FileName)
{
    return FModel->CreateShortcut(SenderTag, FilePath, FileName);
}

bool TFrmLVControler::CanCreateDir()
{
    return FModel->CanCreateDir();
}

bool TFrmLVControler::DirSize(int ItemIndex)
{
    return FModel->DirSize(ItemIndex);
}

void TFrmLVControler::ShowProperties(bool ForParentFolder)
{
    FModel->ShowProperties(ForParentFolder);
}

int TFrmLVControler::ContextMenuPopUp(const QPoint &TopLeft, bool ForParentFolder,
                                      const TNotifyEvent &CallBackMethod)
{
    return FModel->ContextMenuPopup(TopLeft, ForParentFolder, CallBackMethod);
}

void TFrmLVControler::CutItemsToClipboard()
{
    FModel->CutItemsToClipboard();
}

void TFrmLVControler::CopyItemsToClipboard()
{
    FModel->CopyItemsToClipboard();
}

void TFrmLVControler::PasteItemFromClipboard()
{
    FModel->PasteItemFromClipboard();
}

void TFrmLVControler::BeginDrag(QMimeData *DDSource)
{
    FModel->BeginDrag(DDSource);
}

bool TFrmLVControler::PrepareDrag(TBaseFrmLVModel::TDragPrepared Prepared)
{
    return FModel->PrepareDrag(std::move(Prepared));
}

void TFrmLVControler::GetDropEffectOnPath(const QMimeData *aDropTarget, quint32 &Effect, TShiftState ShiftState,
                                          const QPoint &Point)
{
    FModel->GetDropEffectOnPath(aDropTarget, Effect, ShiftState, Point);
}

void TFrmLVControler::GetDropEffectOnItem(const QMimeData *aDropTarget, int ItemIndex, quint32 &Effect,
                                          TShiftState ShiftState, const QPoint &Point)
{
    FModel->GetDropEffectOnItem(aDropTarget, ItemIndex, Effect, ShiftState, Point);
}

void TFrmLVControler::DoDrop(const QMimeData *DDTarget, TShiftState ShiftState, const QPoint &Point,
                             quint32 &Effect, bool DragDropFromThisApp, const TNotifyEvent &OnFileOpCreated,
                             const TNotifyEvent &OnFileOpLaunched, const TNotifyEvent &OnFileOpDestroyed)
{
    FModel->DoDrop(DDTarget, ShiftState, Point, Effect, DragDropFromThisApp, OnFileOpCreated, OnFileOpLaunched,
                   OnFileOpDestroyed);
}

void TFrmLVControler::DoDropDataNoPIDL(const QMimeData *Target, PCItemIDList TargetID)
{
    FModel->DoDropDataNoPIDL(Target, TargetID);
}

void TFrmLVControler::DoDragOver(const QMimeData *DDTarget, TShiftState ShiftState, const QPoint &Point,
                                 quint32 &Effect)
{
    FModel->DoDragOver(DDTarget, ShiftState, Point, Effect);
}

void TFrmLVControler::DoDragLeave()
{
    FModel->DoDragLeave();
}

int TFrmLVControler::DragOverWichItem()
{
    return FModel->DragOverWichItem();
}

void TFrmLVControler::DoDragSourceOnDrop(QObject *Sender, Qt::DropAction DragType, bool &ContinueDrop,
                                         bool DragFromThisApp)
{
    Q_UNUSED(DragFromThisApp);
    FModel->DoDragSourceOnDrop(Sender, DragType, ContinueDrop);
}

QString TFrmLVControler::GetNodeHintText(quint32 ItemIndex)
{
    QString hint;
    FModel->GetHintText(ItemIndex, hint);
    return hint;
}

QString TFrmLVControler::ItemFileName(int ItemIndex, bool FullPath)
{
    return FModel->GetItemName(ItemIndex, FullPath);
}

bool TFrmLVControler::ItemRenamable(quint32 ItemIndex)
{
    return FModel->IsItemRenamable(ItemIndex);
}

QString TFrmLVControler::ItemDisplayNameForRenaming(quint32 ItemIndex)
{
    return FModel->GetDisplaynameForRenaming(ItemIndex);
}

bool TFrmLVControler::GenerateThumbnails(quint32 ItemIndex, bool AllowIcons)
{
    return FModel->GenerateThumbnail(ItemIndex, AllowIcons);
}

void TFrmLVControler::GetItemCapabilities(int ItemIndex, bool &Renamable, bool &Movable, bool &Copiable,
                                          bool &Recyclable, bool &Deletable, bool &ParentIsPastable)
{
    FModel->GetItemCapabilities(ItemIndex, Renamable, Movable, Copiable, Recyclable, Deletable, ParentIsPastable);
}

PFSItem TFrmLVControler::GetItemFSItem(int ItemIndex)
{
    return FModel->GetFSItem(ItemIndex);
}

PFSItem TFrmLVControler::GetFocusedFSItem()
{
    return FModel->GetFSItemFocused();
}

void TFrmLVControler::SetGlobalUpdirIcons(const QString &UpDir16, const QString &UpDir256)
{
    FModel->SetUpDirIcons(UpDir16, UpDir256);
}

void TFrmLVControler::SetGlobalUpdirPictures(const QImage &UpDir16, const QImage &UpDir256)
{
    // Set on the class, so the pictures hold for all list models, whereas SetGlobalUpdirIcons
    // above reaches only the model in use.
    TCommonFrmLVModel::SetUpDirPictures(UpDir16, UpDir256);
}

void TFrmLVControler::LanguageHasChanged()
{
    if (FModel)
        FModel->LanguageHasChanged();
}

// ---- Item accessors ----

QString TFrmLVControler::ItemDisplayName(int ItemIndex)
{
    // A row without an item gives an empty name; the accessors below answer such a row with null,
    // false or an empty value in the same way.
    const PFSItem item = FModel->GetFSItem(ItemIndex);
    return item ? item->DisplayName : QString();
}

bool TFrmLVControler::ItemExist(int ItemIndex)
{
    return FModel->GetFSItem(ItemIndex) != nullptr;
}

PCItemIDList TFrmLVControler::ItemFullPIDL(int ItemIndex)
{
    const PFSItem item = FModel->GetFSItem(ItemIndex);
    // Borrowed from the item, not a copy: clone it before any call that may refill the list.
    return item ? item->FullID.get() : nullptr;
}

PCItemIDList TFrmLVControler::ItemSimplePIDL(int ItemIndex)
{
    const PFSItem item = FModel->GetFSItem(ItemIndex);
    return item ? item->ID() : nullptr;
}

platform::PShellFolder TFrmLVControler::ItemShellFolder(int ItemIndex)
{
    const PFSItem item = FModel->GetFSItem(ItemIndex);
    return item ? item->ShellFolder : platform::PShellFolder();
}

bool TFrmLVControler::ItemFolder(int ItemIndex)
{
    const PFSItem item = FModel->GetFSItem(ItemIndex);
    return item && item->IsFolder;
}

foundation::TThumbRequestFormats *TFrmLVControler::ItemThumb(int ItemIndex)
{
    const PFSItem item = FModel->GetFSItem(ItemIndex);
    // Null both for a row without an item and for an item that has no thumbnail request; the
    // pointer stays the item's property.
    return item ? item->Texts().ThumbRqstFrmt.get() : nullptr;
}

bool TFrmLVControler::ItemThumbIsForViewOnly(int ItemIndex)
{
    const PFSItem item = FModel->GetFSItem(ItemIndex);
    return item && item->ThumbIsForViewOnly;
}

bool TFrmLVControler::ItemIsWinFS(int ItemIndex)
{
    const PFSItem item = FModel->GetFSItem(ItemIndex);
    return item && item->IsFileSystem;
}

bool TFrmLVControler::ItemIsUpDirDotDot(int ItemIndex)
{
    const PFSItem item = FModel->GetFSItem(ItemIndex);
    return item && item->IsUpDir;
}

bool TFrmLVControler::GetItemSelected(int ItemIndex)
{
    const PFSItem item = FModel->GetFSItem(ItemIndex);
    return item && item->Selected;
}

void TFrmLVControler::SetItemSelected(int ItemIndex, bool Value)
{
    FModel->SetItemSelected(ItemIndex, Value);
}

bool TFrmLVControler::GetItemFocused(int ItemIndex)
{
    const PFSItem item = FModel->GetFSItem(ItemIndex);
    return item && item->Focused;
}

QString TFrmLVControler::GetItemInfoTip(int ItemIndex)
{
    const PFSItem item = FModel->GetFSItem(ItemIndex);
    return item ? item->Texts().sInfoTip : QString();
}

void TFrmLVControler::SetItemInfoTip(int ItemIndex, const QString &Value)
{
    if (const PFSItem item = FModel->GetFSItem(ItemIndex))
        item->TextsToSet().sInfoTip = Value;
}

int TFrmLVControler::GetFocusedItemIndex()
{
    const PFSItem item = FModel->GetFSItemFocused();
    // Rows start at 0, so -1 stands for no focused item.
    return item ? FModel->RowOf(*item) : -1;
}

// ---- Properties of the model in use ----

PCItemIDList TFrmLVControler::FullPIDL() const
{
    // Belongs to the model in use and may change with the next navigation; keep a clone for longer
    // use.
    return FModel->FullPIDL.get();
}

QString TFrmLVControler::Path() const
{
    return FModel->Path;
}

QString TFrmLVControler::Address() const
{
    return FModel->Address;
}

bool TFrmLVControler::PathIsVirtualFolder() const
{
    return FModel->PathIsVirtualFolder;
}

QString TFrmLVControler::DisplayName() const
{
    return FModel->DisplayName;
}

int TFrmLVControler::Count() const
{
    return FModel->Count();
}

quint32 TFrmLVControler::NbrOfFolders() const
{
    return quint32(FModel->NbrOfFolders);
}

quint32 TFrmLVControler::NbrOfFiles() const
{
    return quint32(FModel->NbrOfFiles);
}

qint64 TFrmLVControler::TotFileSize() const
{
    return FModel->TotFileSize;
}

qint64 TFrmLVControler::NbrOfSelectedItems() const
{
    return FModel->NbrOfSelectedItems;
}

qint64 TFrmLVControler::TotFolderSize() const
{
    return FModel->TotFolderSize;
}

qint64 TFrmLVControler::TotItemSize() const
{
    return FModel->TotItemSize;
}

qint64 TFrmLVControler::TotSelectedItemSize() const
{
    return FModel->TotSelectedItemSize;
}

TFilterAttributes TFrmLVControler::FilterAttrs() const
{
    return FModel->FilterAttrs;
}

void TFrmLVControler::SetFilterAttrs(const TFilterAttributes &Value)
{
    FModel->FilterAttrs = Value;
}

TFilterAttributes TFrmLVControler::SelectionAttrs() const
{
    return FModel->SelectionAttrs;
}

void TFrmLVControler::SetSelectionAttrs(const TFilterAttributes &Value)
{
    FModel->SelectionAttrs = Value;
}

foundation::TQMImageList &TFrmLVControler::ImgLstSmall() const
{
    // The image lists are shared system ones, so they do not depend on the model in use.
    return foundation::SmallSysImageList();
}

foundation::TQMImageList &TFrmLVControler::ImgLstLarge() const
{
    return foundation::LargeSysImageList();
}

// ---- Settings fan-out ----

template <typename Action>
void TFrmLVControler::ForEachOwnedListModel(Action &&Do)
{
    // Reaches the models that are always set alike. The search model is left out because some
    // settings are fixed for it, so the setters below treat it on their own.
    Do(*FShellModel);
    if (FNonFSModel)
        Do(*FNonFSModel);
    for (TNonFSFTPFolderList *model : std::as_const(FarrNonFSModelFTP))
        Do(*model);
}

void TFrmLVControler::SetShowHiddenAndSystem(bool Value)
{
    // Only the model in use is told; another one takes the value from the field when SetModelInUse
    // brings it in. SetUseShellNameSpacesIfPossible works the same way.
    FShowHiddenAndSystem = Value;
    FModel->bShowHiddenSystem = Value;
}

void TFrmLVControler::SetUseShellNameSpacesIfPossible(bool Value)
{
    FUseShellNS = Value;
    FModel->EnumFileSystemTroughShell = Value;
}

void TFrmLVControler::SetFolderMustBeSorted(bool Value)
{
    FFolderMustBeSorted = Value;
    ForEachOwnedListModel([Value](TCommonFrmLVModel &Model) { Model.SetbSortFolders(Value); });
    // Search results keep folders sorted whatever Value is.
    if (FSearchModel)
        FSearchModel->ListModel()->SetbSortFolders(true);
}

void TFrmLVControler::SetSortWithLogicalOrder(bool Value)
{
    FSortWithLogicalOrder = Value;
    ForEachOwnedListModel([Value](TCommonFrmLVModel &Model) { Model.SetSortWithLogicalOrder(Value); });
    // Search results keep the logical order whatever Value is.
    if (FSearchModel)
        FSearchModel->ListModel()->SetSortWithLogicalOrder(true);
}

void TFrmLVControler::SetSortOrderAsc(bool Value)
{
    FSortOrderAsc = Value;
    ForEachOwnedListModel([Value](TCommonFrmLVModel &Model) { Model.SetSortOrderAsc(Value); });
    if (FSearchModel)
        FSearchModel->ListModel()->SetSortOrderAsc(Value);
}

void TFrmLVControler::SetSortColumn(int Value)
{
    FSortColumn = Value;
    ForEachOwnedListModel([Value](TCommonFrmLVModel &Model) { Model.SetSortColumnIndex(Value); });
    if (FSearchModel)
        FSearchModel->ListModel()->SetSortColumnIndex(Value);
}

void TFrmLVControler::SetImageSortAscIdx(int Value)
{
    // The field is what CreateFTPModel and SearchFrameShow read for models made later; the
    // descending index below is kept for the same reason.
    FImageSortAscIdx = Value;
    FShellModel->SetImageSortAscIdx(Value);
    for (TNonFSFTPFolderList *model : std::as_const(FarrNonFSModelFTP))
        model->SetImageSortAscIdx(Value);
}

void TFrmLVControler::SetImageSortDescIdx(int Value)
{
    FImageSortDescIdx = Value;
    FShellModel->SetImageSortDescIdx(Value);
    for (TNonFSFTPFolderList *model : std::as_const(FarrNonFSModelFTP))
        model->SetImageSortDescIdx(Value);
}

void TFrmLVControler::SetActionAfterOperation(QAction *ActionAfterOperation)
{
    // No field keeps the action: later FTP and search models copy it from the shell-folder model,
    // which is among those set here.
    ForEachOwnedListModel(
        [ActionAfterOperation](TCommonFrmLVModel &Model) { Model.ActToPerformAfterOperation = ActionAfterOperation; });
    if (FSearchModel)
        FSearchModel->ListModel()->ActToPerformAfterOperation = ActionAfterOperation;
}

// Null detaches the view from the models and stops there. Otherwise the view is wired up and then
// filled.
void TFrmLVControler::SetAlternativeView(TfrmLVAlterBase *Value)
{
    FAlternativeView = Value;
    ForEachOwnedListModel([Value](TCommonFrmLVModel &Model) { Model.SetAlternativeView(Value); });
    if (!Value)
        return;
    // Must come before the list is read again: the cover-flow view makes its cover scene in this
    // call and ignores items added earlier.
    Value->SetParentLV(this);
    Value->OnFocusedItemChanged = [this](QObject *Sender, int NewFocusedIdx) {
        AlternativeViewFocusChanged(Sender, NewFocusedIdx);
    };
    // The view holds nothing yet; reading the source again lets the model in use fill it.
    FModel->ReReadSource();
}

void TFrmLVControler::AlternativeViewFocusChanged(QObject *Sender, int NewFocusedIdx)
{
    Q_UNUSED(Sender);
    FModel->SetFocusedItem(NewFocusedIdx, true);
}

// ---- Other operations ----

bool TFrmLVControler::CreateNewDir(const QString &NewDirName)
{
    // An absolute path names a place in the file system, so the shell-folder model makes it even
    // while an archive or a connection is shown.
    if (foundation::IsAbsolutePath(NewDirName))
        return FShellModel->CreateNewDir(QString(), NewDirName);
    return FModel->CreateNewDir(QString(), NewDirName);
}

void TFrmLVControler::AbortCalcDirSize()
{
    // Only lowers a flag on the model in use; nothing here waits for a calculation to end.
    FModel->CalcDirSizeContinue = false;
}

bool TFrmLVControler::SetFocusedByParenthood(PCItemIDList ChildFullPIDL)
{
    // Starts at row 1, so row 0 is never matched. The first item whose list is a parent of
    // ChildFullPIDL gets the focus.
    for (int i = 1; i < FModel->Count(); ++i) {
        const PFSItem item = FModel->GetFSItem(i);
        if (item && item->FullID && platform::ILIsParent(item->FullID.get(), ChildFullPIDL, false)) {
            FModel->SetFocusedItem(i, false);
            return true;
        }
    }
    return false;
}

bool TFrmLVControler::WMCommonThreadCallback(foundation::TWMThreadRequest &Msg)
{
    // False tells the sender that the message was not taken, as an archive or a connection is in
    // use.
    if (!IsShellOrSearchModelInUse())
        return false;
    FModel->WMCommonThreadCallback(Msg);
    return true;
}

// From a folder into an archive or a connection, the target's model does the work, since only it
// can write there. In the other cases this panel's model launches the operation and the target
// counts only as a place.
bool TFrmLVControler::QueryFileOpFromOuterFrame(TFrmLVControler *Target, foundation::TOperationBetweenFrames Operation,
                                                const TNotifyEvent &OnFileOpCreated,
                                                const TNotifyEvent &OnFileOpLaunched,
                                                const TNotifyEvent &OnFileOpDestroyed, bool BackGround,
                                                bool PartOfSerie)
{
    TCommonNonWinFSFrmLVModel *targetModel = Target->NonWinFSModelInUse();
    if (targetModel && FModel == static_cast<TBaseFrmLVModel *>(FShellModel.get())) {
        // Keeps the copied lists alive until LaunchFileOperation has returned.
        const auto items = SelectedItemLists(*FModel);
        const TNotifyEvent none;
        // In a series the created and launched events are held back and only the one for the end
        // is passed on, as in the overload below.
        return targetModel->LaunchFileOperation(
            targetModel->FullPIDL.get(), PartOfSerie ? none : OnFileOpCreated, PartOfSerie ? none : OnFileOpLaunched,
            OnFileOpDestroyed, items->Array(), Operation,
            ShiftStateOf(QGuiApplication::queryKeyboardModifiers(), Qt::NoButton), BackGround, PartOfSerie);
    }
    return QueryFileOpFromOuterFrame(Target->FullPIDL(), Operation, OnFileOpCreated, OnFileOpLaunched,
                                     OnFileOpDestroyed, BackGround, PartOfSerie);
}

bool TFrmLVControler::QueryFileOpFromOuterFrame(PCItemIDList TargetPIDL, foundation::TOperationBetweenFrames Operation,
                                                const TNotifyEvent &OnFileOpCreated,
                                                const TNotifyEvent &OnFileOpLaunched,
                                                const TNotifyEvent &OnFileOpDestroyed, bool BackGround,
                                                bool PartOfSerie)
{
    const bool deletion = Operation == foundation::opKill || Operation == foundation::opRecycle;
    // The question is asked here only for archives and connections; anything but a yes cancels
    // before an operation is launched.
    if (deletion && !IsShellOrSearchModelInUse() &&
        foundation::AppMessageBox(QMListConfirmDeletion, foundation::MB_YESNO | foundation::MB_ICONQUESTION) !=
            foundation::mrYes)
        return false;
    // The callback receiver is usually also the panel's widget; a receiver of another kind merely
    // skips the change of focus.
    if (auto *frame = qobject_cast<QWidget *>(FThreadCallbackDestinator)) {
        QWidget *mainForm = frame->window();
        if (foundation::CanFocusControl(mainForm))
            mainForm->setFocus();
    }
    const TNotifyEvent none;
    return FModel->LaunchFileOperation(TargetPIDL, PartOfSerie ? none : OnFileOpCreated,
                                       PartOfSerie ? none : OnFileOpLaunched, OnFileOpDestroyed, Operation, BackGround,
                                       PartOfSerie);
}

bool TFrmLVControler::ArchiveRequestAllowed(const QString &ErrorInArchive)
{
    // Has three outcomes: a throw inside an archive, a beep and false on a connection, and true
    // for the shell's items or search results. Callers must expect the exception as well as the
    // false.
    if (FNonFSModel && FModel == static_cast<TBaseFrmLVModel *>(FNonFSModel.get()))
        throw ELVControlerError(ErrorInArchive);
    if (!IsShellOrSearchModelInUse()) {
        Beep();
        return false;
    }
    return true;
}

bool TFrmLVControler::LaunchArchiveOperation(PCItemIDList FullPIDLCible, const foundation::TIDListArray &ArrOfPIDLs,
                                             foundation::TOperationBetweenFrames Operation, bool BackGround,
                                             bool PartOfSerie, const TNotifyEvent &OnEnded)
{
    // The archive model does the work without being in use, so the panel stays where it is.
    // Without that model nothing is launched and OnEnded is not called.
    if (!FNonFSModel)
        return false;
    return FNonFSModel->LaunchFileOperation(FullPIDLCible, {}, {}, OnEnded, ArrOfPIDLs, Operation, TShiftState(),
                                            BackGround, PartOfSerie);
}

bool TFrmLVControler::LaunchArchiveOperation(PCItemIDList FullPIDLCible, const QStringList &ArrOfItems,
                                             foundation::TOperationBetweenFrames Operation, bool BackGround,
                                             bool PartOfSerie, const TNotifyEvent &OnEnded)
{
    // Owns the parsed lists until the launch below has returned, while lists only borrows them. A
    // path that PathToPIDL rejects by throwing leaves this method before anything is launched.
    std::vector<platform::UniqueIDList> parsed;
    foundation::TIDListArray lists;
    for (const QString &item : ArrOfItems) {
        parsed.emplace_back(foundation::PathToPIDL(item));
        lists.append(parsed.back().get());
    }
    return LaunchArchiveOperation(FullPIDLCible, lists, Operation, BackGround, PartOfSerie, OnEnded);
}

bool TFrmLVControler::UnArchiveSelected(PCItemIDList FullPIDLCible, bool BackGround, bool PartOfSerie,
                                        const TNotifyEvent &OnEnded)
{
    // Only this overload asks, because it takes its items from the panel's selection; the two
    // below are given theirs and work whatever model is in use.
    if (!ArchiveRequestAllowed(QMListErrUnArcFromNonFS))
        return false;
    const auto items = SelectedItemLists(*FModel);
    return UnArchiveSelected(FullPIDLCible, items->Array(), BackGround, PartOfSerie, OnEnded);
}

bool TFrmLVControler::UnArchiveSelected(PCItemIDList FullPIDLCible, const foundation::TIDListArray &ArrOfPIDLs,
                                        bool BackGround, bool PartOfSerie, const TNotifyEvent &OnEnded)
{
    return LaunchArchiveOperation(FullPIDLCible, ArrOfPIDLs, foundation::opUnarchive, BackGround, PartOfSerie, OnEnded);
}

bool TFrmLVControler::UnArchiveSelected(PCItemIDList FullPIDLCible, const QStringList &ArrOfItems, bool BackGround,
                                        bool PartOfSerie, const TNotifyEvent &OnEnded)
{
    return LaunchArchiveOperation(FullPIDLCible, ArrOfItems, foundation::opUnarchive, BackGround, PartOfSerie, OnEnded);
}

bool TFrmLVControler::DoArchiveSelected(PCItemIDList FullPIDLCible, bool BackGround, bool PartOfSerie,
                                        const TNotifyEvent &OnEnded)
{
    // The same split as in UnArchiveSelected: the check belongs to the overload that reads the
    // selection.
    if (!ArchiveRequestAllowed(QMListErrDoArcFromNonFS))
        return false;
    const auto items = SelectedItemLists(*FModel);
    return DoArchiveSelected(FullPIDLCible, items->Array(), BackGround, PartOfSerie, OnEnded);
}

bool TFrmLVControler::DoArchiveSelected(PCItemIDList FullPIDLCible, const foundation::TIDListArray &ArrOfPIDLs,
                                        bool BackGround, bool PartOfSerie, const TNotifyEvent &OnEnded)
{
    return LaunchArchiveOperation(FullPIDLCible, ArrOfPIDLs, foundation::opArchive, BackGround, PartOfSerie, OnEnded);
}

bool TFrmLVControler::DoArchiveSelected(PCItemIDList FullPIDLCible, const QStringList &ArrOfItems, bool BackGround,
                                        bool PartOfSerie, const TNotifyEvent &OnEnded)
{
    return LaunchArchiveOperation(FullPIDLCible, ArrOfItems, foundation::opArchive, BackGround, PartOfSerie, OnEnded);
}

void TFrmLVControler::ForceSelectionToRealShellThen(bool bFullPaths, bool AllowPartial, bool FocusedFileOnly,
                                                   TRealFilesDone Done)
{
    // Supplies one extraction for archives and connections, which answers through a callback, and
    // one for shell models with virtual items, which returns its files directly. RealFilesThrough
    // picks the one that fits the model in use.
    RealFilesThrough(
        bFullPaths, AllowPartial,
        [FocusedFileOnly](TCommonNonWinFSFrmLVModel &Model, const QString &Temp,
                          TCommonNonWinFSFrmLVModel::TExtractionDone Extracted) {
            return Model.ExtractFilesSelected(Temp, true, false, false, FocusedFileOnly, std::move(Extracted));
        },
        [FocusedFileOnly](IVirtualItemExtraction &Model, const QString &Temp) {
            return Model.ExtractSelectionFromVirtual2FileSystem(Temp, false, FocusedFileOnly);
        },
        std::move(Done));
}

void TFrmLVControler::ForceFSItemToRealShellThen(PFSItem FSItem, bool bFullPaths, bool AllowPartial,
                                                 TRealFilesDone Done)
{
    // The same two ways as for the selection, but for the one given item, whether or not it is
    // selected.
    RealFilesThrough(
        bFullPaths, AllowPartial,
        [FSItem](TCommonNonWinFSFrmLVModel &Model, const QString &Temp,
                 TCommonNonWinFSFrmLVModel::TExtractionDone Extracted) {
            return Model.ExtractFSItem(FSItem, Temp, true, false, false, std::move(Extracted));
        },
        [FSItem](IVirtualItemExtraction &Model, const QString &Temp) {
            return Model.ExtractFSItemFromVirtual2FileSystem(FSItem, Temp, false);
        },
        std::move(Done));
}

// Extracts into a fresh temporary folder and gives Done the list of what arrived there, or nullopt
// when nothing can be handed out. Done is called before this returns for shell models and early
// failures, and later when a worker extracts.
void TFrmLVControler::RealFilesThrough(bool bFullPaths, bool AllowPartial, const TNonWinFSExtraction &ExtractNonWinFS,
                                       const TShellExtraction &ExtractShell, TRealFilesDone Done)
{
    const QString tempFolder = foundation::CreateUniqueTempFolder();
    // Without a folder of our own, listing the shared one would hand out
    // files that are not the selection's.
    if (QDir(tempFolder) == QDir(foundation::GetAppTempFolder())) {
        // A failed creation shows as the shared temporary folder coming back, so it is reported as
        // a failure.
        Done(std::nullopt);
        return;
    }
    const QString temp = tempFolder + QLatin1Char('/');
    // The extraction may outlast this call and the controller, so the callback below holds copies
    // and no pointer to this.
    if (TCommonNonWinFSFrmLVModel *model = NonWinFSModelInUse()) {
        // Runs once the worker has ended, whatever became of this panel.
        auto extracted = [tempFolder, temp, bFullPaths, AllowPartial, Done](bool Ok) {
            std::optional<QStringList> result;
            // After a failure the files that did arrive are handed out only if the caller allows a
            // partial result; otherwise result stays nullopt.
            if (Ok || AllowPartial)
                result = foundation::GetFolderContent(temp, QStringLiteral("*.*"), true, {}, true, bFullPaths, true);
            // rmdir removes only an empty folder, so it tidies up when nothing was extracted and
            // leaves delivered files alone.
            QDir().rmdir(tempFolder);
            Done(std::move(result));
        };
        // A false return means no worker was started and the callback will not come from there, so
        // it is run here. An extraction must therefore never both return false and call back, or
        // Done would run twice.
        if (!ExtractNonWinFS(*model, temp, extracted))
            extracted(false);
        return;
    }
    std::optional<QStringList> result;
    // The cast gives null for a null model and for one that cannot extract; Done then gets
    // nullopt.
    if (auto *model = dynamic_cast<IVirtualItemExtraction *>(ShellModelInUse())) {
        result = ExtractShell(*model, temp);
        // Reduces each entry to its last part: "/t/a/b/" becomes "b".
        if (!bFullPaths)
            for (QString &entry : *result)
                entry = FileNameOf(entry);
    }
    QDir().rmdir(tempFolder);
    Done(std::move(result));
}

// ---- Search hooks ----

void TFrmLVControler::CheckSearchModelInUse() const
{
    // Passing this check also proves that FSearchModel is not null, which the callers rely on when
    // they use it.
    if (!IsSearchModelInUse())
        throw ELVControlerError(QMListErrFindOnNonSearch);
}

void TFrmLVControler::SearchFrameShow()
{
    // The search model is made once; later calls return here and leave the model in use as it is.
    if (FSearchModel || !SearchResultsModelMaker)
        return;
    std::unique_ptr<ISearchResultsModel> search = SearchResultsModelMaker();
    if (!search)
        return;
    TIShellFolderList *list = search->ListModel();
    list->InitFS(FLVSyncsManager, FThreadCallbackDestinator);
    list->SetImageSortAscIdx(FImageSortAscIdx);
    list->SetImageSortDescIdx(FImageSortDescIdx);
    search->SetINeedToQuit([this, list](QObject *) { NonFSNeedToQuit(list); });
    list->ActToPerformAfterOperation = FShellModel->ActToPerformAfterOperation;
    // Stored before the switch, so that IsSearchModelInUse already recognises the model when it
    // comes into use.
    FSearchModel = std::move(search);
    SetModelInUse(list);
}

void TFrmLVControler::SearchFrameStart()
{
    CheckSearchModelInUse();
    FSearchModel->SearchStart();
}

void TFrmLVControler::SearchFrameAbort()
{
    CheckSearchModelInUse();
    FSearchModel->SearchAbort();
}

void TFrmLVControler::SearchFrameQuit()
{
    CheckSearchModelInUse();
}

TFindFileWQM *TFrmLVControler::SearchFindFile()
{
    CheckSearchModelInUse();
    return FSearchModel->FindFileObject();
}

void TFrmLVControler::SetOnFileMatch(const TFileMatchEvent &Value)
{
    // Throws until SearchFrameShow has brought the search model into use, so the events have to be
    // set after that call. The setters below keep the same rule.
    CheckSearchModelInUse();
    fOnFileMatch = Value;
    FSearchModel->SetOnFileMatch(Value);
}

void TFrmLVControler::SetOnFolderChange(const TFolderChangeEvent &Value)
{
    CheckSearchModelInUse();
    fOnFolderChange = Value;
    FSearchModel->SetOnFolderChange(Value);
}

void TFrmLVControler::SetOnSearchBegin(const TNotifyEvent &Value)
{
    CheckSearchModelInUse();
    fOnSearchBegin = Value;
    FSearchModel->SetOnSearchBegin(Value);
}

void TFrmLVControler::SetOnSearchFinish(const TNotifyEvent &Value)
{
    CheckSearchModelInUse();
    fOnSearchFinish = Value;
    FSearchModel->SetOnSearchFinish(Value);
}

void TFrmLVControler::SetOnSearchOpenFolder(const TUserQueryToOpenFolderEvent &Value)
{
    CheckSearchModelInUse();
    FOnSearchOpenFolder = Value;
    FSearchModel->SetOnFolderToOpen(Value);
}

} // namespace panels
