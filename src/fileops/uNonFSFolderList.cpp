/*
 * Shows an archive as a folder and turns panel actions on it into worker jobs. Entering chooses a
 * handler, StartOpening reads the archive on a pool thread, and OpeningEnded takes the handler
 * back and lists its root. Extraction and changes go through StartWorker, which gives each worker
 * a handler of its own; after a change the archive is read anew. FOpeningJob is set while a
 * reading runs, FChangesRunning keeps changes to one at a time, and callbacks that may outlive the
 * model test FAlive before they touch it.
 */
#include "fileops/uNonFSFolderList.h"

#include "fileops/frmConfirmationdlg.h"
#include "fileops/frmDoArchive.h"
#include "fileops/frmUnArchive.h"
#include "fileops/trdNonFS.h"
#include "fileops/uArcBaseNonWinFS.h"
#include "fileops/uArcWCXNonWinFS.h"
#include "fileops/uFileOpsTexts.h"
#include "fileops/uNonWinFS.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/libShellNew.h"
#include "foundation/uSettingsLists.h"
#include "foundation/uSettingsPaths.h"
#include "panels/clsIShellFolderList.h"
#include "panels/clsQMColumnHeader.h"
#include "panels/frmLVControler.h"
#include "panels/uItemMimeData.h"
#include "platform/FileNameCodec.h"
#include "platform/FolderEntries.h"
#include "platform/RawFile.h"
#include "platform/ShellFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fileops {

QString QMArcUnkFormatTitle = FileOpsText("QMArcUnkFormatTitle", "Unsupported archive type");
QString QMArcUnkFormatCaption = FileOpsText("QMArcUnkFormatCaption", "The file is not a known archive format");
QString QMArcConfirmRunItem = FileOpsText(
    "QMArcConfirmRunItem", "%s\r\nwill be extracted to a temporary folder and opened there.\r\nContinue?");
QString QMArcConfirmCopy =
    FileOpsText("QMArcConfirmCopy", "The selected items will be extracted to a temporary folder first.");
QString QMArcConfirmCut = FileOpsText("QMArcConfirmCut", "A cut leaves the archive as it is.");
QString QMErrNonFSReadOnly = FileOpsText("QMErrNonFSReadOnly", "The target is supported for read only, not write.");
QString QMArcErrArcIsFolder = FileOpsText("QMArcErrArcIsFolder", "A folder is not an archive");
QString QMConfirmContinueWhenErrors =
    FileOpsText("QMConfirmContinueWhenErrors", "Some items cannot be handled (see the log).\r\nContinue with the others?");
QString QMOpsTrdExtract = FileOpsText("QMOpsTrdExtract", "Extraction");
QString QMOpsTrdArchive = FileOpsText("QMOpsTrdArchive", "Archiving");
QString QMOpsMngrErrUnArcFailed = FileOpsText("QMOpsMngrErrUnArcFailed", "The unarchiving has failed!");
QString QMOpsMngrErrTmpFolderFailed =
    FileOpsText("QMOpsMngrErrTmpFolderFailed", "The creation of the temporary folder has failed.");
QString QMArcReadingArchive = FileOpsText("QMArcReadingArchive", "Reading the archive...");
QString QMArcReadingRunning = FileOpsText(
    "QMArcReadingRunning", "The archive \"%1\" is being read.\r\nTry again once it is listed.");
QString QMArcChangeRunning = FileOpsText(
    "QMArcChangeRunning", "The archive is being changed.\r\nTry again once that change has ended.");

namespace {

const QString PackerSection = QStringLiteral("NonWinFS");
// Paths inside an archive are kept with this delimiter. Slashes a user types are turned into it
// before a path is used.
const QChar InnerDelimiter = u'\\';
constexpr quint32 NormalFileAttribute = 128;
constexpr quint32 HiddenAttribute = 2;
constexpr int ReadOnlyContainerMenu = 65533;

QString WithoutTrailingDelimiter(QString Path)
{
    // Takes off each trailing delimiter: "docs\img\" gives "docs\img". The root gives an empty
    // string, which callers test for.
    while (Path.endsWith(InnerDelimiter))
        Path.chop(1);
    return Path;
}

// "x\.\y\..\z" as "x\z"; never above the root.
QString ResolvedInnerPath(const QString &Path)
{
    // For "docs\.\..\..\img", "docs" is kept, "." skipped, the first ".." removes "docs", the
    // second finds nothing to remove, and "img" is the result.
    QStringList kept;
    for (const QString &segment : Path.split(InnerDelimiter, Qt::SkipEmptyParts)) {
        if (segment == u"..") {
            if (!kept.isEmpty())
                kept.removeLast();
        } else if (segment != u".") {
            kept.append(segment);
        }
    }
    return kept.join(InnerDelimiter);
}

// A file opened from an archive runs only when the user starts it on
// purpose: the archive's execute bits are not taken over.
void DropExecuteBits(const QString &File)
{
    const QByteArray path = platform::TextToFileName(File);
    // The mask 07777 drops the file type from the mode before it is set again: a file of 0755
    // becomes 0644. A file that cannot be looked at is left as it is.
    struct stat status {};
    if (::stat(path.constData(), &status) == 0)
        ::chmod(path.constData(), status.st_mode & 07777 & ~mode_t(S_IXUSR | S_IXGRP | S_IXOTH));
}

// What the user chose in the extract dialog.
struct TExtractChoice {
    // As the user left it in the dialog: it may be blank or relative, and the caller resolves it.
    QString Destination;
    bool OneFolderPerArchive = false;
    QString Password;
};

// The extract dialog, shown modal. It lives on the heap under the main
// window: any other window (a passing end-of-operation alert) may go while
// the dialog runs, and with it its children.
std::optional<TExtractChoice> AskExtraction(const QString &Destination, const QString &BaseFolder)
{
    const QPointer<TformExtractArchive> dialog = new TformExtractArchive(FileOpsMainWindow());
    // If the main window takes the dialog with it while exec() runs, the pointer turns null, and
    // deleting null does nothing. The same pointer is tested before the answers are read.
    const auto free = qScopeGuard([&dialog] { delete dialog.data(); });
    dialog->BaseFolder = BaseFolder;
    dialog->SetDstPath(Destination);
    dialog->SetFilter(QStringLiteral("*.*"));
    if (dialog->exec() != QDialog::Accepted || !dialog)
        return std::nullopt;
    return TExtractChoice{dialog->DstPath(), dialog->CreateOneFolderPerArc(), dialog->Password()};
}

// What the opening of a file needs to know of it. The data stored in its
// list when the list was read are taken: the file may lie on a slow or hung
// mount. A link's tell whether its target is a file, not whether it is a
// program: its content decides. A list without them is asked of the file
// system.
struct TListedFileKind {
    bool IsFile = false;
    bool IsProgram = false;
};

TListedFileKind KindOfListedFile(PCItemIDList List, const QString &Path)
{
    platform::FindData stored;
    // The two ways differ slightly: the file system is asked whether this user may execute the
    // file, while stored data count any execute bit.
    if (!platform::GetStoredFindData(List, stored))
        return {platform::IsFilePath(Path), ::access(platform::TextToFileName(Path).constData(), X_OK) == 0};
    if (S_ISLNK(stored.nMode))
        return {(stored.dwFileAttributes & platform::FILE_ATTRIBUTE_ARCHIVE) != 0, false};
    return {S_ISREG(stored.nMode), (stored.nMode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0};
}

// The end notice of an operation started between panels: raised once its
// work has ended well. A failure is told by the work's own window, and the
// notice is then dropped with what it holds.
std::function<void(bool Failed)> EndNotice(const panels::TNotifyEvent &OnEnded)
{
    // With no notice given the function answered is empty as well, so its holder has to test it
    // before the call.
    if (!OnEnded)
        return {};
    return [OnEnded](bool Failed) {
        if (!Failed)
            OnEnded(nullptr);
    };
}

} // namespace

// The handler being read, owned by the worker and the model alike: a
// model that goes or starts another opening meanwhile leaves it to the
// worker, which frees it when done.
struct TNonFSArcFolderList::TOpeningJob {
    // Null when a list is read anew: the worker then chooses the handler from the content.
    std::unique_ptr<TBaseNonWinFS> Handler;
    // Belongs to the window's thread even while the worker runs: SetPath and FocusWhenListed write
    // later wishes into it. The worker must keep off it.
    TPlaceAfterOpening Place;
    // Taken before the reading: a change made during it is seen next time.
    TArchiveStamp Stamp;
    // What the worker chooses the handler from when none is given.
    QList<foundation::TNonWinFSIniRecord> Packers;
    TNonWinFSFactory Factory;
};

TNonFSArcFolderList::TNonFSArcFolderList()
    : FOpening(std::make_unique<QFutureWatcher<TOpeningResult>>())
{
    // The watcher is sender and context at once and belongs to this model, so no end of a reading
    // is reported after the model is gone.
    QObject::connect(FOpening.get(), &QFutureWatcherBase::finished, FOpening.get(), [this] { OpeningEnded(); });
}

// The callbacks hold the same flag, so one that ends later reads false and keeps off this object.
TNonFSArcFolderList::~TNonFSArcFolderList()
{
    *FAlive = false;
    ClearFSItems();
}

// Answers null for a type that is not one of the two archive types. Whoever calls a factory has to
// expect that.
std::unique_ptr<TBaseNonWinFS> TNonFSArcFolderList::DefaultArchiveHandler(int PIType)
{
    if (PIType == panels::nwtARCQMX)
        return std::make_unique<TArcSevenZipNonWinFS>();
    if (PIType == panels::nwtARCWCX)
        return std::make_unique<TArcWCXNonWinFS>();
    return nullptr;
}

// ---- Choosing and keeping the handler ----

bool TNonFSArcFolderList::ContentDecides(PCItemIDList NonFSFullPIDL, const QString &Path, bool bForceInArchive)
{
    // MatchExtension goes by the name alone, so the file is not read here. "notes.txt" has a known
    // type and is not examined unless bForceInArchive is set; a name without a known extension is,
    // provided it is not a program.
    const TListedFileKind kind = KindOfListedFile(NonFSFullPIDL, Path);
    if (!kind.IsFile)
        return false;
    // A file whose type no program is known for may still be an archive;
    // a program is run, whatever its content looks like.
    return bForceInArchive
           || (!kind.IsProgram && QMimeDatabase().mimeTypeForFile(Path, QMimeDatabase::MatchExtension).isDefault());
}

// Finds the handler and notes the path and identifier it was found for, so that a SetPath for the
// same file can use it without choosing again. A refusal clears both notes.
std::unique_ptr<TBaseNonWinFS> TNonFSArcFolderList::ChooseHandler(PCItemIDList NonFSFullPIDL, bool bForceInArchive)
{
    const QString path = NonFSFullPIDL ? foundation::PIDLToParsingName(NonFSFullPIDL) : QString();
    const TListedFileKind kind = path.isEmpty() ? TListedFileKind() : KindOfListedFile(NonFSFullPIDL, path);
    if (!kind.IsFile) {
        FLastNonWinFSTested.clear();
        FLastPIDLTested.reset();
        return nullptr;
    }
    FLastNonWinFSTested = path;
    std::unique_ptr<TBaseNonWinFS> handler;
    // An answer prepared in the background for this path is used up here. It counts even when it
    // holds no handler: the content was looked at and is not looked at a second time.
    if (FContentAnswer && FContentAnswer->Path == path)
        handler = std::move(std::exchange(FContentAnswer, std::nullopt)->Handler);
    else
        handler = DoYouHandleThisNonFSW(foundation::LoadPackerPluginList(foundation::IniFilePath, PackerSection),
                                        HandlerFactory, path, ContentDecides(NonFSFullPIDL, path, bForceInArchive));
    if (handler)
        FLastPIDLTested = platform::ILCloneUnique(NonFSFullPIDL);
    else
        FLastNonWinFSTested.clear();
    return handler;
}

void TNonFSArcFolderList::TakeHandler(std::unique_ptr<TBaseNonWinFS> Handler)
{
    // The items are records of the present handler and have to go before it does.
    ClearFSItems();
    FHandler = std::move(Handler);
}

bool TNonFSArcFolderList::DoYouHandleThisNonFSAndKeepHandler(PCItemIDList NonFSFullPIDL, bool bForceInArchive)
{
    // The new handler is found before the old one is given up, so a refusal leaves the present
    // handler and its items in place.
    std::unique_ptr<TBaseNonWinFS> handler = ChooseHandler(NonFSFullPIDL, bForceInArchive);
    if (!handler)
        return false;
    TakeHandler(std::move(handler));
    return true;
}

// Looks at the content on a pool thread, so that a choice made afterwards need not. False means no
// such look is needed and WhenChosen is not called: the caller chooses at once. True means
// WhenChosen follows on this thread, unless a newer look starts or the model goes first.
bool TNonFSArcFolderList::ChooseHandlerInBackground(PCItemIDList NonFSFullPIDL, bool bForceInArchive,
                                                    std::function<void()> WhenChosen)
{
    const QString path = NonFSFullPIDL ? foundation::PIDLToParsingName(NonFSFullPIDL) : QString();
    if (path.isEmpty() || (FContentAnswer && FContentAnswer->Path == path)
        || !ContentDecides(NonFSFullPIDL, path, bForceInArchive))
        return false;
    FContentAnswer.reset();
    // Numbers the looks: when look 3 ends after look 4 was started, 3 differs from the counter and
    // its answer is dropped.
    const quint64 look = ++FContentLooks;
    // result() answers a copy, while the handler inside has a single owner. The shared pointer
    // around both lets it be moved out.
    auto *watcher = new QFutureWatcher<std::shared_ptr<TContentChoice>>;
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [this, watcher, alive = FAlive, look, path, WhenChosen = std::move(WhenChosen)] {
                         // The watcher belongs to nobody else, so it is freed on each way out,
                         // also when the model is gone.
                         watcher->deleteLater();
                         // Only the last look counts, and only while the model is there.
                         if (!*alive || look != FContentLooks)
                             return;
                         // Kept for the choice WhenChosen makes, not for a later one: the file may
                         // change meanwhile.
                         FContentAnswer = TContentAnswer{path, std::move(watcher->result()->Handler)};
                         // The callback may close the panel and this model with it, hence the
                         // second test of the flag afterwards.
                         WhenChosen();
                         if (*alive)
                             FContentAnswer.reset();
                     });
    // The packers and the factory are taken as values on this thread. The worker reads nothing of
    // the model, which may go while it runs.
    watcher->setFuture(QtConcurrent::run(
        [packers = foundation::LoadPackerPluginList(foundation::IniFilePath, PackerSection), factory = HandlerFactory,
         path] { return std::make_shared<TContentChoice>(ChooseHandlerByContent(packers, factory, path)); }));
    return true;
}

// Forgets the archive wholly, the notes of the last choice included, so the next SetPath has to
// choose a handler again.
void TNonFSArcFolderList::CloseNonWinFSHandler()
{
    FLastPIDLTested.reset();
    FullPIDL.reset();
    FLastNonWinFSTested.clear();
    CurrentNonWinFSName.clear();
    ClearFSItems();
    FHandler.reset();
}

void TNonFSArcFolderList::InitFS(panels::ILVSyncsHost *LVSyncsManager, QObject *ThreadCallbackDestinator)
{
    TNonFSHandlerList::InitFS(LVSyncsManager, ThreadCallbackDestinator);
    FCanCalcDirSize = true;
    if (!foundation::IniFilePath.isEmpty())
        foundation::LoadPackerPluginList(foundation::IniFilePath, PackerSection);
}

void TNonFSArcFolderList::CloseFS()
{
    // An empty section comes back holding the default association.
    if (!foundation::IniFilePath.isEmpty()) {
        // A failed save is logged and no more: the handler and the list must be closed all the
        // same.
        try {
            foundation::SavePackerPluginList(PackerSection, foundation::IniFilePath);
        } catch (const std::exception &error) {
            qWarning("The packer associations were not saved: %s", error.what());
        }
    }
    CloseNonWinFSHandler();
    TNonFSFolderList::CloseFS();
}

// ---- Listing ----

panels::PFSItem TNonFSArcFolderList::MakeUpDirItem() const
{
    const panels::PFSItem item = TNonFSHandlerList::MakeUpDirItem();
    // At the root, ".." leads to the folder that holds the archive.
    if (FHandler && FHandler->Path().isEmpty() && FullPIDL) {
        // ILRemoveLastID shortens the list it is given, so it works on a copy. FullPIDL has to
        // keep naming the archive itself.
        item->FullID = platform::ILCloneUnique(FullPIDL.get());
        platform::ILRemoveLastID(item->FullID.get());
    }
    return item;
}

void TNonFSArcFolderList::PrepareListedItem(panels::TFSItem &Item) const
{
    // An archive's entries are told apart by their path inside it, not by an identifier list. A
    // missing attribute value is filled in with the one for a plain file.
    Item.FullID.reset();
    if (Item.FileData.dwFileAttributes == 0)
        Item.FileData.dwFileAttributes = NormalFileAttribute;
}

void TNonFSArcFolderList::InitListedItem(int Index, panels::TFSItem &Item)
{
    Item.IsGhosted = Item.FileData.dwFileAttributes & HiddenAttribute;
    // A negative size marks an item not measured yet. Once a folder has its sum it is not added up
    // again each time the item is shown.
    if (Item.LVSize >= 0)
        return;
    if (Item.IsFolder)
        DirSize(Index);
    else
        SetItemSize(&Item, Item.Extras().UnpSize);
}

QString TNonFSArcFolderList::OtherCellText(panels::PFSItem Item, int Column, quint8 FormatSizeSetting)
{
    if (Column == 3)
        return foundation::FormatFileSize(FormatSizeSetting, double(Item->Extras().PackSize));
    return FHandler->GetItemText(Item, Column);
}

void TNonFSArcFolderList::SetLocationFields()
{
    // With "/home/a.zip" at "docs\img\", the inner path is "\docs\img", the address
    // "/home/a.zip\docs\img" and the display name "img". At the root, or while no handler is there
    // yet, these are "\", "/home/a.zip\" and "a.zip".
    const QString inner = FHandler ? WithoutTrailingDelimiter(FHandler->Path()) : QString();
    FInternalPath = InnerDelimiter + inner;
    Address = CurrentNonWinFSName + FInternalPath;
    Path = Address;
    DisplayName = inner.isEmpty() ? QFileInfo(CurrentNonWinFSName).fileName() : inner.section(InnerDelimiter, -1);
}

// ---- Entering, navigating, leaving ----

bool TNonFSArcFolderList::SetPath(PCItemIDList aFullID, PCItemIDList PreselectedPIDL, int SelectPosition)
{
    // A handler chosen for the same identifier by DoYouHandleThisNonFSAndKeepHandler is used as it
    // is. Otherwise one is chosen here, with the content deciding even for a file of a known type.
    if (!FHandler || !FLastPIDLTested || !platform::ILIsEqual(aFullID, FLastPIDLTested.get())) {
        std::unique_ptr<TBaseNonWinFS> handler = ChooseHandler(aFullID, true);
        if (!handler) {
            foundation::MessageDlgTask(QMArcUnkFormatCaption, QMArcUnkFormatTitle, foundation::cbOK,
                                       foundation::tdiError);
            return false;
        }
        TakeHandler(std::move(handler));
    }
    // Set only once a handler is certain, so a refused file leaves the fields of the archive shown
    // before as they were.
    CurrentNonWinFSName = FLastNonWinFSTested;
    FullPIDL = platform::ILCloneUnique(aFullID);
    TPlaceAfterOpening place;
    place.Preselected = platform::ILCloneUnique(PreselectedPIDL);
    place.SelectPosition = SelectPosition;
    // Returns before the archive is read. True from this method means the reading began, not that
    // it will succeed; a failure is shown by OpeningEnded.
    StartOpening(std::move(place), false);
    return true;
}

// Starts the reading of the current archive. A first opening moves the chosen handler into the job
// and leaves FHandler null until the end; with KeepShown the old handler stays in use and the job
// gets one of its own.
void TNonFSArcFolderList::StartOpening(TPlaceAfterOpening Place, bool KeepShown)
{
    auto job = std::make_shared<TOpeningJob>();
    if (!KeepShown)
        job->Handler = std::move(FHandler);
    job->Place = std::move(Place);
    if (!job->Handler) {
        // Loaded on this thread and carried in the job, as the worker must not reach into the
        // model for them.
        job->Packers = foundation::LoadPackerPluginList(foundation::IniFilePath, PackerSection);
        job->Factory = HandlerFactory;
    }
    FOpeningJob = job;
    // Until the worker is done a first reading shows ".." alone, so the
    // user can leave; nothing on this thread touches the handler meanwhile.
    // A reading anew keeps the list and what its items allow shown, from
    // the handler read before, until the new one replaces it.
    if (!KeepShown) {
        SetLocationFields();
        ListAndSort();
    }
    const QString archive = CurrentNonWinFSName;
    // The task holds the job and the archive's name but not this model. The watcher follows only
    // the newest future, so a reading that was overtaken ends without being reported.
    FOpening->setFuture(QtConcurrent::run([job, archive]() -> TOpeningResult {
        job->Stamp = StampOf(archive);
        if (!job->Handler) {
            TContentChoice choice = ChooseHandlerByContent(job->Packers, job->Factory, archive);
            if (!choice.Handler) {
                const QString reason = choice.Error != 0 ? QString::fromLocal8Bit(std::strerror(choice.Error))
                                       : choice.IsFolder ? QMArcErrArcIsFolder
                                                         : QMArcUnkFormatCaption;
                // Only a missing file counts as vanished and is left without a message. Another
                // error, such as a refused permission, is told to the user.
                return {archive + u'\n' + reason, choice.Error == ENOENT};
            }
            job->Handler = std::move(choice.Handler);
        }
        TBaseNonWinFS *handler = job->Handler.get();
        // Set for as long as the handler is used on this thread. OpeningEnded turns it off before
        // the window's thread uses the handler.
        if (auto *sevenZip = dynamic_cast<TArcSevenZipNonWinFS *>(handler))
            sevenZip->AsksThroughGuiThread = true;
        try {
            // The container is closed as soon as it is read. Picking the root's entries afterwards
            // works from what was read.
            handler->OpenNonWinFS(archive);
            handler->CloseNonWinFS();
            // Picking the root's entries out of every entry is the worker's
            // too.
            handler->SetPath(QString());
        } catch (const std::exception &error) {
            // An empty failure text stands for success, so an exception without a message gets the
            // general caption instead of passing for a good reading.
            const QString text = QString::fromUtf8(error.what());
            return {text.isEmpty() ? QMArcUnkFormatCaption : text};
        }
        return {};
    }));
}

void TNonFSArcFolderList::OpeningEnded()
{
    // Cleared before anything else: while the job is set, SetPath only notes its target, and the
    // calls made by ShowOpenedPlace would be put off instead of carried out.
    const std::shared_ptr<TOpeningJob> job = std::exchange(FOpeningJob, nullptr);
    if (!job)
        return;
    // When no handler was found this pointer is null, and the cast then answers null too.
    if (auto *sevenZip = dynamic_cast<TArcSevenZipNonWinFS *>(job->Handler.get()))
        sevenZip->AsksThroughGuiThread = false;
    const TOpeningResult result = FOpening->result();
    if (!InUse) {
        // The user went elsewhere while it was read.
        CloseNonWinFSHandler();
        return;
    }
    // An archive deleted meanwhile is left as a deleted folder is.
    if (result.Vanished) {
        RaiseNeedToQuit();
        return;
    }
    if (!result.Failure.isEmpty()) {
        const QString &failure = result.Failure;
        FInternalPath = QString(InnerDelimiter);
        Address = Path = CurrentNonWinFSName;
        DisplayName = QFileInfo(CurrentNonWinFSName).fileName();
        // The message runs the event loop: the panel may go meanwhile.
        const std::shared_ptr<bool> alive = FAlive;
        foundation::ShowErrorMessage(FileOpsMainWindow(), failure);
        if (*alive)
            RaiseNeedToQuit();
        return;
    }
    // The focus is taken now and not when the reading began, since the user could move it in the
    // old list meanwhile. A caption set through FocusWhenListed goes first.
    if (job->Place.KeepsFocusShown && job->Place.FocusCaption.isEmpty()) {
        const panels::PFSItem focused = GetFSItem(FocusedIndex);
        job->Place.FocusCaption = focused ? focused->DisplayName : QString();
    }
    // The records shown belong to the handler replaced.
    if (LVSync)
        LVSync->SetItemsCount(0);
    ClearFSItems();
    FHandler = std::move(job->Handler);
    // The stamp moves in together with the handler it belongs to. ReReadSourceIfChanged compares
    // the file against it.
    FReadStamp = job->Stamp;
    ShowOpenedPlace(job->Place);
}

void TNonFSArcFolderList::FocusWhenListed(const QString &Caption)
{
    if (FOpeningJob)
        FOpeningJob->Place.FocusCaption = Caption;
    else
        SetFocusedByCaption(Caption);
}

void TNonFSArcFolderList::ShowOpenedPlace(const TPlaceAfterOpening &Place)
{
    // What could be read is listed; the user learns what could not.
    const QString damage = Place.ShowDamage ? FHandler->GetLastErrorMsg() : QString();
    SetLocationFields();
    ApplyHeaders();
    ListAndSort();
    // The order of these steps sets their rank: the position first, then a preselected item, then
    // the inner folder with a list of its own, and last the caption, which is looked for in the
    // list that finally stays.
    SetFocusedItem(Place.SelectPosition, true);
    if (Place.Preselected)
        SetFocusedByPidl(Place.Preselected.get());
    if (!Place.Inner.isEmpty())
        SetPath(Place.Inner, true);
    if (!Place.FocusCaption.isEmpty())
        SetFocusedByCaption(Place.FocusCaption);
    // The panel's focus, counters and place follow the new list.
    if (OnBackgroundListingDone)
        OnBackgroundListingDone(nullptr);
    // The message comes last, when nothing below needs the model any more, and with the list
    // already complete behind it. Its text was fetched before the folder was changed.
    if (!damage.isEmpty())
        foundation::MessageDlgTask(damage, QString(), foundation::cbOK, foundation::tdiWarning);
}

bool TNonFSArcFolderList::SetPath(const QString &Value, bool Silent)
{
    Q_UNUSED(Silent);
    if (FOpeningJob) {
        // Asked for before the archive is read: shown once it is.
        FOpeningJob->Place.Inner = Value;
        return true;
    }
    if (!FHandler)
        return false;
    QString target = Value;
    // A target without a leading delimiter counts from the current folder: at "docs\",
    // "img/../new" becomes "docs\img\..\new" and then "docs\new". One that starts with a delimiter
    // counts from the root.
    target.replace(u'/', InnerDelimiter);
    if (!target.startsWith(InnerDelimiter))
        target = FHandler->Path() + target;
    target = ResolvedInnerPath(target);
    // The view is told of zero items before they are freed, so it does not ask for one that is
    // gone.
    if (LVSync)
        LVSync->SetItemsCount(0);
    ClearFSItems();
    try {
        FHandler->SetPath(target);
    } catch (const std::exception &error) {
        // On an error with a text, the folder the handler still names is listed again, as the
        // items were cleared above. An exception without a text is not treated as an error, and
        // the method goes on.
        const QString message = QString::fromUtf8(error.what());
        if (!message.isEmpty()) {
            foundation::ShowErrorMessage(FileOpsMainWindow(), message);
            FHandler->SetPath(FHandler->Path());
            SetLocationFields();
            ListAndSort();
            return false;
        }
    }
    SetLocationFields();
    ListAndSort();
    return true;
}

void TNonFSArcFolderList::ReReadSource()
{
    ReReadArchive(false);
}

void TNonFSArcFolderList::ReReadSourceIfChanged()
{
    // A reading already under way brings a fresh stamp of its own.
    if (!FHandler || FOpeningJob)
        return;
    const QString archive = CurrentNonWinFSName;
    FStampLook = std::make_unique<platform::TWorkerResult<TArchiveStamp>>(
        [archive] { return StampOf(archive); },
        [this](TArchiveStamp &Stamp) {
            // This runs inside the object FStampLook holds. It is released and deleted later,
            // since freeing it here would destroy the function being run.
            FStampLook.release()->deleteLater();
            if (Stamp != FReadStamp)
                ReReadArchive(false);
        });
}

TNonFSArcFolderList::TArchiveStamp TNonFSArcFolderList::StampOf(const QString &Archive)
{
    // A file that cannot be looked at gets the default stamp, which differs from that of an
    // archive once read. The reading then starts and finds the reason.
    struct stat status {};
    if (::stat(platform::TextToFileName(Archive).constData(), &status) != 0)
        return {};
    // Both parts of a time make one number: 1 second and 5 nanoseconds give 1000000005. The change
    // time shows a rewrite even where the modification time was put back, and the inode shows a
    // file put in the old one's place.
    const auto nanoseconds = [](const timespec &Time) { return qint64(Time.tv_sec) * 1000000000 + Time.tv_nsec; };
    return {qint64(status.st_dev), qint64(status.st_ino), qint64(status.st_size), nanoseconds(status.st_mtim),
            nanoseconds(status.st_ctim)};
}

void TNonFSArcFolderList::ReReadArchive(bool AfterChange)
{
    if (!FHandler)
        return;
    // The file is looked at and read anew on the worker: it may have
    // changed since it was entered. A damage shown on entering is not shown
    // again.
    TPlaceAfterOpening place;
    // The leading delimiter makes the path count from the root, where the new handler starts. At
    // the root Inner stays empty, and no further step is made after listing.
    if (!FHandler->Path().isEmpty())
        place.Inner = InnerDelimiter + FHandler->Path();
    place.KeepsFocusShown = true;
    place.ShowDamage = false;
    place.AfterChange = AfterChange;
    // Its handler is chosen by its content again, on the worker too.
    FLastPIDLTested.reset();
    FLastNonWinFSTested.clear();
    StartOpening(std::move(place), true);
}

void TNonFSArcFolderList::Back()
{
    // During a first reading there is no handler and no inner folder, so going back means leaving
    // the archive at once.
    if (FOpeningJob && !FHandler) {
        RaiseNeedToQuit();
        return;
    }
    if (!FHandler)
        return;
    const QString current = WithoutTrailingDelimiter(FHandler->Path());
    if (current.isEmpty()) {
        RaiseNeedToQuit();
        return;
    }
    // At "docs\img" the last delimiter is at 4: the list goes to "\docs" with "img" focused. At
    // "docs" none is found, last is -1, and the list goes to the root with "docs" focused.
    const qsizetype last = current.lastIndexOf(InnerDelimiter);
    const QString left = current.mid(last + 1);
    SetPath(InnerDelimiter + (last < 0 ? QString() : current.left(last)), true);
    SetFocusedByCaption(left);
}

void TNonFSArcFolderList::ListViewDblClick()
{
    const panels::PFSItem item = GetFSItemFocused();
    if (!item || !FHandler)
        return;
    // An item's full path counts from the root. The delimiter put before it keeps SetPath from
    // adding it to the current folder.
    if (item->IsUpDir)
        Back();
    else if (item->IsFolder)
        SetPath(InnerDelimiter + item->FullPath(), true);
    else
        OpenFileInside(item);
}

void TNonFSArcFolderList::ListviewGetText(quint32 Index, int Column, QString &CellText, quint8 FormatSizeSetting)
{
    if (FHandler) {
        TNonFSHandlerList::ListviewGetText(Index, Column, CellText, FormatSizeSetting);
        return;
    }
    // Without a handler the archive is being read for the first time: the row keeps its name, and
    // column 2 tells what is going on.
    const panels::PFSItem item = GetFSItem(int(Index));
    CellText = !item ? QString() : Column == 0 ? item->DisplayName : Column == 2 ? QMArcReadingArchive : QString();
}

void TNonFSArcFolderList::ListViewKeyDown(int &Key, panels::TShiftState Shift)
{
    Q_UNUSED(Shift);
    // The plain character codes 8 and 13 are accepted beside Qt's own key codes.
    if (Key == Qt::Key_Backspace || Key == 8)
        Back();
    else if (Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == 13)
        ListViewDblClick();
}

bool TNonFSArcFolderList::AcceptTrimmed(QString &Path, const std::function<bool(const QString &)> &Accepts)
{
    // The handler reads names without their surrounding blanks: a typed
    // path is kept in that form, which is the one navigation understands.
    const QString trimmed = Path.trimmed();
    if (!Accepts(trimmed))
        return false;
    // Written back only once accepted, so a refused path stays as the user typed it.
    Path = trimmed;
    return true;
}

bool TNonFSArcFolderList::IsThisPathRelative(QString &RelativePath)
{
    if (!FHandler || RelativePath.startsWith(u'\\') || RelativePath.startsWith(u'/'))
        return false;
    // The slashes are replaced only in the copy that is checked. The path handed back keeps them,
    // and SetPath converts them when it is used.
    return AcceptTrimmed(RelativePath, [this](const QString &Candidate) {
        return FHandler->FolderIsSubfolderOfThisPath(QString(Candidate).replace(u'/', InnerDelimiter));
    });
}

bool TNonFSArcFolderList::IsThisPathAbsolute(QString &AbsolutePath)
{
    if (!FHandler || !AbsolutePath.startsWith(InnerDelimiter))
        return false;
    QString inner = AbsolutePath.mid(1).trimmed();
    const bool accepted = inner.isEmpty() || AcceptTrimmed(inner, [this](const QString &Candidate) {
                              return FHandler->FolderIsSubfolderOfThisArc(Candidate);
                          });
    if (accepted)
        AbsolutePath = InnerDelimiter + inner;
    return accepted;
}

bool TNonFSArcFolderList::IsPathStillAvailable()
{
    // Tells only whether the archive file is there. Whether it has changed is found through its
    // stamp.
    return platform::IsFilePath(CurrentNonWinFSName);
}

// ---- Items ----

void TNonFSArcFolderList::GetItemColumnText(panels::PFSItem Item, int ColumnIndex, QString &Text)
{
    // The columns with numbers are answered by GetItemColumnSize: 1, 3 and 4 give an empty text
    // here, just as the text columns give 0 there.
    switch (ColumnIndex) {
    case 0: Text = Item->DisplayName; break;
    case 2: Text = Item->Texts().TypeName; break;
    case 6: Text = Item->Extras().Method; break;
    case 7: Text = Item->Texts().LVAttrs; break;
    default: Text.clear(); break;
    }
}

qint64 TNonFSArcFolderList::GetItemColumnSize(panels::PFSItem Item, int ColumnIndex)
{
    switch (ColumnIndex) {
    case 1: return Item->Extras().UnpSize;
    case 3: return Item->Extras().PackSize;
    case 4: return Item->Extras().FileCRC;
    default: return 0;
    }
}

void TNonFSArcFolderList::GetHintText(quint32 ItemIndex, QString &MyHintText)
{
    const panels::PFSItem item = GetFSItem(int(ItemIndex));
    if (!item || !FHandler) {
        MyHintText.clear();
        return;
    }
    if (item->IsUpDir) {
        MyHintText = panels::QMListParentFolder;
        return;
    }
    // Built at the first request and kept in the item from then on, until LanguageHasChanged makes
    // the item forget it.
    if (item->Texts().sInfoTip.isEmpty())
        item->TextsToSet().sInfoTip = FHandler->GetHintText(item);
    MyHintText = item->Texts().sInfoTip;
}

QString TNonFSArcFolderList::GetItemName(panels::PFSItem FSItem, bool FullPath)
{
    if (!FSItem)
        return QString();
    // An item's full path counts from the archive's root, not from the
    // current folder.
    return FullPath ? CurrentNonWinFSName + InnerDelimiter + FSItem->FullPath() : FSItem->DisplayName;
}

QString TNonFSArcFolderList::GetDisplaynameForRenaming(quint32 ItemIndex)
{
    // Gives the path from the archive's root rather than the bare name. RenameItem reads the
    // edited text in the same way, which lets a rename also move an item.
    const panels::PFSItem item = GetFSItem(int(ItemIndex));
    return item ? item->FullPath() : QString();
}

bool TNonFSArcFolderList::DirSize(int ItemIndex)
{
    const panels::PFSItem item = GetFSItem(ItemIndex);
    if (!item || !FHandler || item->IsUpDir)
        return false;
    // The handler leaves the sum in the item's unpacked size, from where it is taken over as the
    // size shown.
    FHandler->CalcDirSize(item);
    SetItemSize(item, item->Extras().UnpSize);
    return true;
}

void TNonFSArcFolderList::GetItemCapabilities(int ItemIndex, bool &Renamable, bool &Movable, bool &Copiable,
                                              bool &Recyclable, bool &Deletable, bool &ParentIsTarget)
{
    Recyclable = false;
    const panels::PFSItem item = GetFSItem(ItemIndex);
    // Copying only reads, so it is open to any item but "..", also in an archive that cannot be
    // written. Renaming, moving and deleting need a handler that can modify.
    Copiable = item && !item->IsUpDir;
    Renamable = Movable = Deletable = Copiable && CanModify();
    ParentIsTarget = CanModify();
}

void TNonFSArcFolderList::GetDropEffectOnPath(const QMimeData *, quint32 &Effect, panels::TShiftState,
                                              const QPoint &)
{
    // Copy is the only effect offered, in line with DoDrop, which packs items in and leaves the
    // source alone.
    Effect = FHandler && FHandler->CompareCapsToNonFSCaps(FHandler->NonFSCaps(), nwcCanPut)
                 ? platform::DROPEFFECT_COPY
                 : platform::DROPEFFECT_NONE;
}

int TNonFSArcFolderList::ContextMenuPopup(const QPoint &, bool, const panels::TNotifyEvent &)
{
    return ReadOnlyContainerMenu;
}

void TNonFSArcFolderList::ShowProperties(bool ForParentFolder)
{
    if (FHandler)
        foundation::ShowTaskMessage(FHandler->GetItemsProperties(ForParentFolder, GetFSItemFocused()), false);
}

bool TNonFSArcFolderList::EnumeratePIDL(PCItemIDList, bool, bool, foundation::TIDListArray &)
{
    throw std::logic_error("the archive list has no item identifier lists to enumerate");
}

void TNonFSArcFolderList::LanguageHasChanged()
{
    ApplyHeaders();
    // A kept hint is still in the old language. The next request for it builds a new one.
    for (panels::PFSItem item : std::as_const(FItems))
        item->ForgetInfoTip();
}

// ---- Changing the archive ----

bool TNonFSArcFolderList::CanModify() const
{
    return FHandler && FHandler->CompareCapsToNonFSCaps(FHandler->NonFSCaps(), nwcCanModify);
}

bool TNonFSArcFolderList::CanCreateDir()
{
    return CanModify() && FHandler->CompareCapsToNonFSCaps(FHandler->NonFSCaps(), nwcCanPutMultiple);
}

bool TNonFSArcFolderList::IsItemRenamable(quint32 ItemIndex)
{
    // While a change runs the list still shows the archive as it was.
    const panels::PFSItem item = GetFSItem(int(ItemIndex));
    return CanModify() && FChangesRunning == 0 && item && !item->IsUpDir;
}

bool TNonFSArcFolderList::RefuseUnlessWritable()
{
    // Tested before the writing right: while an archive is read anew the old handler is still
    // there and could pass that test, though it is about to be replaced.
    if (FOpeningJob) {
        foundation::MessageDlgTask(QMArcReadingRunning.arg(CurrentNonWinFSName), QString(), foundation::cbOK,
                                   foundation::tdiWarning);
        return false;
    }
    if (CanModify())
        return true;
    foundation::MessageDlgTask(QMErrNonFSReadOnly, QString(), foundation::cbOK, foundation::tdiError);
    return false;
}

// Collects a change into a request for StartWorker. When false is answered nothing was started and
// WhenEnded is not called, so the caller has to clean up itself.
bool TNonFSArcFolderList::StartChange(TThreadOperation Operation, const QString &Title, const QStringList &Sources,
                                      const QString &Destination, QAction *ActionToEnd, const QString &FocusAfter,
                                      std::function<void(bool Failed)> WhenEnded)
{
    // Two workers writing the same file would lose the changes of one.
    if (FChangesRunning > 0) {
        foundation::MessageDlgTask(QMArcChangeRunning, QString(), foundation::cbOK, foundation::tdiWarning);
        return false;
    }
    TWorkerRequest request;
    request.Operation = Operation;
    request.Title = Title;
    request.Sources = Sources;
    request.Destination = Destination;
    request.ActionToEnd = ActionToEnd;
    // Makes StartWorker count this as a change, and WorkerEnded read the archive anew afterwards.
    request.Change = true;
    request.FocusAfter = FocusAfter;
    request.WhenEnded = std::move(WhenEnded);
    return StartWorker(std::move(request));
}

bool TNonFSArcFolderList::RenameItem(quint32 ItemIndex, const QString &NewName)
{
    const panels::PFSItem item = GetFSItem(int(ItemIndex));
    if (!item || item->IsUpDir || !RefuseUnlessWritable())
        return false;
    // The editor shows the path from the archive's root: what comes back is
    // the new path, which may name another folder of the archive.
    const QString newPath = ResolvedInnerPath(QString(NewName).replace(u'/', InnerDelimiter));
    if (newPath == item->FullPath())
        return false;
    // A name such as "." or a lone delimiter resolves to nothing.
    if (newPath.isEmpty()) {
        QApplication::beep();
        return false;
    }
    // For "docs\a.txt" changed to "docs/b.txt", the worker gets "docs\a.txt" and "docs\b.txt", and
    // "b.txt" is focused once the new list is there.
    return StartChange(opRenameItems, QMOpsTrdRename, {item->FullPath()}, newPath, nullptr,
                       newPath.section(InnerDelimiter, -1));
}

bool TNonFSArcFolderList::CreateNewDir(const QString &, const QString &NewDirName)
{
    if (!CanCreateDir()) {
        QApplication::beep();
        return false;
    }
    // A typed name of several levels is made below the current folder,
    // whatever folder the caller gives.
    const QString typed = ResolvedInnerPath(QString(NewDirName).replace(u'/', InnerDelimiter));
    // In "docs", a typed "a/b" becomes "docs\a\b". The focus later goes to "a", since only the
    // first typed level shows in the current folder.
    const QString folder = WithoutTrailingDelimiter(FHandler->Path());
    const QString full = folder.isEmpty() ? typed : folder + InnerDelimiter + typed;
    return !typed.isEmpty() && StartChange(opCreateDir, QMOpsTrdCreateDir, MissingFolderLevels(full), QString(),
                                           ActToPerformAfterOperation, typed.section(InnerDelimiter, 0, 0));
}

QStringList TNonFSArcFolderList::MissingFolderLevels(const QString &Folder) const
{
    // Every level gets an entry of its own, as other programs write them;
    // one that exists already is left as it is.
    QStringList levels;
    const QStringList segments = Folder.split(InnerDelimiter, Qt::SkipEmptyParts);
    // With "docs" present, "docs\a\b" gives "docs\a" and "docs\a\b", parents before their
    // children. The last level is added even when it exists, so the list is not empty for a folder
    // that has a name.
    for (qsizetype i = 1; i <= segments.size(); ++i) {
        const QString level = segments.first(i).join(InnerDelimiter);
        if (!FHandler->FolderExistsInArc(level) || i == segments.size())
            levels.append(level);
    }
    return levels;
}

QString TNonFSArcFolderList::CreateShortcut(int SenderTag, const QString &FilePath, const QString &FileName)
{
    if (!CanCreateDir()) {
        QApplication::beep();
        return QString();
    }
    // The archive is read anew after the change: the new item's path is
    // known before it is listed.
    const QString inFolder = CurrentNonWinFSName + InnerDelimiter + FHandler->Path();
    if (SenderTag == foundation::snFolder) {
        const QString name = NewFolderName(FileName);
        return CreateNewDir(FilePath, name) ? inFolder + name : QString();
    }
    // The new item is made in a folder of its own, then packed in under the
    // first name the archive does not hold yet.
    const QString temp = NewTempFolderOrSay();
    if (temp.isEmpty())
        return QString();
    // The folder goes once the worker has packed the item in.
    auto removeTemp = qScopeGuard([&temp] { platform::RemoveFolderTree(temp); });
    QString created;
    QString error;
    if (!foundation::CreateShellNewItem(SenderTag, temp, created, FileName, error)) {
        if (!error.isEmpty())
            foundation::AppMessageBox(error, foundation::MB_OK | foundation::MB_ICONERROR);
        return QString();
    }
    const QString createdName = QFileInfo(created).fileName();
    // A given "Notes" made as "Notes.txt" has the suffix ".txt". With no name given, "New.tar.gz"
    // splits into "New.tar" and ".gz". A made name that does not start with the body leaves the
    // suffix empty.
    const QString body = FileName.isEmpty() ? QFileInfo(created).completeBaseName() : FileName;
    const QString suffix = createdName.startsWith(body) ? createdName.mid(body.size()) : QString();
    const QString name = FreeNameInContainer(body, suffix);
    const QString item = QDir(temp).filePath(name);
    // The file is renamed on disk first, because only its path is handed to the worker, with no
    // other name to pack it under.
    if (name != createdName && !platform::RenamePath(created, item))
        return QString();
    if (!StartChange(opAddToExisting, QMOpsTrdArchive, {item}, FHandler->Path(), nullptr, name,
                     [temp](bool) { platform::RemoveFolderTree(temp); }))
        return QString();
    // From here on the end of the change removes the folder, also when this model is gone by then.
    // On each earlier return the guard does it, as no worker needs the folder.
    removeTemp.dismiss();
    return inFolder + name;
}

QStringList TNonFSArcFolderList::DroppedPaths(const QMimeData *Data)
{
    // No data gives an empty list, which paste and drop both take as nothing to do.
    return Data ? panels::DecodeItemMimeData(*Data).Paths : QStringList();
}

void TNonFSArcFolderList::PasteItemFromClipboard()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    const QStringList paths = DroppedPaths(data);
    if (paths.isEmpty())
        return;
    // A paste copies: a cut's originals stay where they are.
    PackIn(paths, FHandler ? FHandler->Path() : QString());
}

QString TNonFSArcFolderList::DropFolder() const
{
    // Dropped on a folder of the list: into it; elsewhere the current folder.
    const panels::PFSItem bold = BoldedListItem;
    // An item marked in an earlier list is no longer among the items and does not count as a
    // target. Neither does "..", nor a file.
    if (!FHandler || !bold || !bold->IsFolder || bold->IsUpDir || !FItems.contains(bold))
        return FHandler ? FHandler->Path() : QString();
    return bold->FullPath() + InnerDelimiter;
}

void TNonFSArcFolderList::DoDrop(const QMimeData *DDTarget, panels::TShiftState, const QPoint &, quint32 &Effect,
                                 bool, const panels::TNotifyEvent &,
                                 const panels::TNotifyEvent &OnFileOpLaunched, const panels::TNotifyEvent &)
{
    // No effect, or scrolling alone, means the drag ended without a drop to carry out.
    if (Effect == 0 || Effect == panels::DROPEFFECT_SCROLL)
        return;
    const QStringList paths = DroppedPaths(DDTarget);
    // Whatever was dropped is packed in, never moved: the source keeps it.
    if (paths.isEmpty() || !PackIn(paths, DropFolder())) {
        // Tells the source that nothing was taken. After a success the effect is set to copy, so
        // the source has no reason to remove its items.
        Effect = 0;
        return;
    }
    Effect = platform::DROPEFFECT_COPY;
    if (OnFileOpLaunched)
        OnFileOpLaunched(nullptr);
}

bool TNonFSArcFolderList::PackIn(const QStringList &Paths, const QString &InnerFolder,
                                 std::function<void(bool Failed)> WhenEnded)
{
    if (!RefuseUnlessWritable())
        return false;
    return StartChange(opAddToExisting, QMOpsTrdArchive, Paths, InnerFolder, ActToPerformAfterOperation, QString(),
                       std::move(WhenEnded));
}

bool TNonFSArcFolderList::DeleteSelection(std::function<void(bool Failed)> WhenEnded)
{
    const QStringList paths = SelectedFullPaths(false);
    if (paths.isEmpty()) {
        QApplication::beep();
        return false;
    }
    if (!RefuseUnlessWritable())
        return false;
    return StartChange(opDeleteItems, QMOpsTrdKill, paths, QString(), nullptr, QString(), std::move(WhenEnded));
}

bool TNonFSArcFolderList::CreateArchiveFrom(PCItemIDList FullPIDLCible, const foundation::TIDListArray &ArrFullPIDLs,
                                            std::function<void(bool Failed)> WhenEnded)
{
    QStringList items;
    for (PCItemIDList pidl : ArrFullPIDLs)
        items.append(foundation::PIDLToParsingName(pidl));
    const QString target = FullPIDLCible ? foundation::PIDLToParsingName(FullPIDLCible) : QString();
    // The dialog runs an event loop in which the panel may be closed. This copy of the flag
    // survives the model and is tested before a member is used again.
    const std::shared_ptr<bool> alive = FAlive;
    const std::optional<TCompressionInfo> info = RunCreateArchiveDialog(items, target, FileOpsMainWindow());
    if (!info || !*alive)
        return false;
    auto *worker = new TTrdMultiArc;
    worker->ActionToPerformAtTerminate = ActToPerformAfterOperation;
    worker->Operation = opInsert;
    worker->sOperation = QMOpsTrdArchive.left(255);
    worker->CompressionInfos = *info;
    RunMultiArcWorker(worker, std::move(WhenEnded));
    return true;
}

// ---- Extraction ----

QString TNonFSArcFolderList::ExtractionDestination(const QString &DestinationPath, bool OneFolderPerArchive) const
{
    // For "/home/u/x.zip", a blank destination gives "/home/u" and "out" gives "/home/u/out". With
    // a folder for each archive, "out" leads to "/home/u/out/x".
    const QString archiveFolder = QFileInfo(CurrentNonWinFSName).absolutePath();
    QString destination = DestinationPath.trimmed();
    if (destination.isEmpty())
        destination = archiveFolder;
    else if (!foundation::IsAbsolutePath(destination))
        destination = QDir(archiveFolder).filePath(destination);
    // The archive's own name without its extension: with it, extracting
    // beside the archive would collide with the archive file itself.
    if (OneFolderPerArchive)
        destination = TTrdMultiArc::FolderToUnArc(destination, CurrentNonWinFSName);
    return destination;
}

bool TNonFSArcFolderList::ExtractItems(const QStringList &arrFullPaths, const QString &DestinationPath, bool bSilent,
                                       bool, bool PerformFinalAction, TExtractionDone Done)
{
    if (!FHandler || arrFullPaths.isEmpty())
        return false;
    QString destination = DestinationPath;
    bool oneFolder = false;
    if (!bSilent) {
        const std::shared_ptr<bool> alive = FAlive;
        const std::optional<TExtractChoice> choice =
            AskExtraction(DestinationPath, QFileInfo(CurrentNonWinFSName).absolutePath());
        // The handler is tested again, because it can be closed or handed to a new reading while
        // the dialog is open.
        if (!choice || !*alive || !FHandler)
            return false;
        destination = choice->Destination;
        oneFolder = choice->OneFolderPerArchive;
        // A blank password keeps the one the handler already has. StartWorker passes it on to the
        // worker's own handler.
        if (!choice->Password.isEmpty())
            FHandler->Password = choice->Password;
    }
    return StartExtraction(arrFullPaths, ExtractionDestination(destination, oneFolder),
                           PerformFinalAction ? ActToPerformAfterOperation : nullptr, bSilent, std::move(Done));
}

bool TNonFSArcFolderList::StartExtraction(const QStringList &FullPaths, const QString &Destination,
                                          QAction *ActionToEnd, bool NoConfirmCollision, TExtractionDone Done)
{
    TWorkerRequest request;
    request.Operation = opExtract;
    request.Title = QMOpsTrdExtract;
    request.Sources = FullPaths;
    request.Destination = Destination;
    request.ActionToEnd = ActionToEnd;
    request.NoConfirmCollision = NoConfirmCollision;
    // Done is told of success and WhenEnded of failure, so the value is turned round. Without a
    // Done, WhenEnded stays empty and is skipped at the end.
    if (Done)
        request.WhenEnded = [Done = std::move(Done)](bool Failed) { Done(!Failed); };
    return StartWorker(std::move(request));
}

// Builds a worker from the request and starts it. False means none was started and nothing in the
// request is called; true means WhenEnded follows on the window's thread, whether or not the model
// still exists.
bool TNonFSArcFolderList::StartWorker(TWorkerRequest Request)
{
    // Packer plug-ins extract one archive at a time in the whole program.
    if (FHandler->NonWinFSType() == panels::nwtARCWCX && FHandler->IsOperationThreadRunning()) {
        QApplication::beep();
        return false;
    }
    // The worker reads and writes the archive through a handler of its own.
    std::unique_ptr<TBaseNonWinFS> handler = HandlerFactory(int(FHandler->NonWinFSType()));
    if (!handler)
        return false;
    // The new handler knows nothing of the panel's, so its plug-in path and password have to be
    // carried over.
    handler->SetNonFSPIPath(FHandler->NonFSPIPath());
    handler->Password = FHandler->Password;
    // The archive as this panel read it, unless its file changed since.
    auto *worker7z = dynamic_cast<TArcSevenZipNonWinFS *>(handler.get());
    if (const auto *panel7z = dynamic_cast<const TArcSevenZipNonWinFS *>(FHandler.get()); worker7z && panel7z)
        worker7z->ShareListing(panel7z->Listing());
    auto *worker = new TTrdNonFS;
    worker->OpenContainerFirst = true;
    worker->NonWinFSObject = std::move(handler);
    worker->Operation = Request.Operation;
    worker->sOperation = Request.Title.left(255);
    worker->aSrcFullPath = Request.Sources;
    worker->aContainerPath = CurrentNonWinFSName;
    worker->adstFullPath = Request.Destination;
    worker->aNonFSRootDir = FHandler->Path();
    worker->ActionToPerformAtTerminate = Request.ActionToEnd;
    // Silence and overwriting go together: when nothing is asked, an existing file is replaced.
    worker->ActOnExistingDestination = Request.NoConfirmCollision ? aqSilent : aqConfirmAll;
    worker->DoOverwrite = Request.NoConfirmCollision;
    // Counted before the start, and counted down again in WorkerEnded. The test in StartChange
    // relies on the two staying in step.
    ++FWorkersRunning;
    if (Request.Change)
        ++FChangesRunning;
    // Told on the window's thread: the worker frees itself, and this model
    // may be gone by then.
    QObject::connect(worker, &QThread::finished, QCoreApplication::instance(),
                     [this, alive = FAlive, done = worker->Completion(), Request = std::move(Request)] {
                         // The outcome is read from the completion object held here, as the worker
                         // may have freed itself already. Without the model only the request's own
                         // callback is told, which still lets it remove a temporary folder.
                         if (*alive)
                             WorkerEnded(Request, !done->EndedWell());
                         else if (Request.WhenEnded)
                             Request.WhenEnded(!done->EndedWell());
                     },
                     Qt::QueuedConnection);
    worker->start();
    return true;
}

void TNonFSArcFolderList::WorkerEnded(const TWorkerRequest &Request, bool Failed)
{
    --FWorkersRunning;
    if (Request.Change) {
        // Counted down before the callbacks below, so that one of them can start the next change
        // without being refused.
        --FChangesRunning;
        FLastChangeFailed = Failed;
        // The archive is listed anew once the worker has replaced it.
        if (FHandler)
            ReReadArchive(true);
        // Comes after ReReadArchive on purpose: that call has set the opening job, and the caption
        // is kept there until the new list is shown.
        if (!Request.FocusAfter.isEmpty())
            FocusWhenListed(Request.FocusAfter);
    }
    if (Request.WhenEnded)
        Request.WhenEnded(Failed);
}

void TNonFSArcFolderList::RunMultiArcWorker(TTrdMultiArc *Worker, std::function<void(bool Failed)> WhenEnded)
{
    // The archives are read and written by the handlers this model makes.
    Worker->HandlerFactory = [Factory = HandlerFactory](TNonWinFSType Type, const QString &) {
        // Factory is a copy, so the worker can still make handlers when this model is gone.
        return Factory(int(Type));
    };
    // Unlike WorkerEnded this does not list the archive anew. It only counts the worker off, notes
    // how it went and tells the caller.
    QObject::connect(Worker, &QThread::finished, QCoreApplication::instance(),
                     [this, alive = FAlive, done = Worker->Completion(), WhenEnded = std::move(WhenEnded)] {
                         if (*alive) {
                             --FWorkersRunning;
                             FLastMultiArcOnError = done->LastOperOnError;
                         }
                         if (WhenEnded)
                             WhenEnded(!done->EndedWell());
                     },
                     Qt::QueuedConnection);
    ++FWorkersRunning;
    Worker->start();
}

QString TNonFSArcFolderList::NothingCopiedMessage() const
{
    return QMOpsMngrErrUnArcFailed;
}

void TNonFSArcFolderList::OpenFileInside(panels::PFSItem Item)
{
    // Taken before the question is shown, since the list may be read anew while the user thinks.
    const QString name = Item->DisplayName;
    const QString fullPath = Item->FullPath();
    const int answer = foundation::MessageDlgRemember(
        QStringLiteral("List_ArcConfirmRunItem"), QString(QMArcConfirmRunItem).replace(QLatin1String("%s"), name),
        panels::QMMsgRememberChoice, foundation::cbYes | foundation::cbNo, foundation::tdiQuestion);
    // Tested again after the question: the archive may have been left, or be in the middle of a
    // reading, by now.
    if (answer != foundation::mrYes || !FHandler)
        return;
    const QString temp = NewTempFolderOrSay();
    if (temp.isEmpty())
        return;
    // Opened once it is out, whatever became of the panel meanwhile.
    StartExtraction({fullPath}, temp, nullptr, true, [file = QDir(temp).filePath(name)](bool Ok) {
        if (!Ok)
            return;
        // Has to come before the opening, which would otherwise find the execute bits the archive
        // gave the file.
        DropExecuteBits(file);
        foundation::ShellExecuteReport(FileOpsMainWindow(), file, QStringList());
    });
}

// ---- Clipboard and dragging out ----

void TNonFSArcFolderList::PutExtractedOnClipboard(bool Cut)
{
    // Copy and cut ask under the same key, so an answer to be remembered holds for both.
    const QString question = Cut ? QMArcConfirmCopy + QStringLiteral("\r\n") + QMArcConfirmCut : QMArcConfirmCopy;
    if (foundation::MessageDlgRemember(QStringLiteral("List_ArcConfirmCopyCut"), question, panels::QMMsgRememberChoice,
                                       foundation::cbOK | foundation::cbCancel,
                                       foundation::tdiInformation) == foundation::mrOk)
        PutCopiesOnClipboard(Cut);
}

void TNonFSArcFolderList::CopyItemsToClipboard()
{
    PutExtractedOnClipboard(false);
}

void TNonFSArcFolderList::CutItemsToClipboard()
{
    // The archive keeps the items: what is cut are the extracted copies.
    PutExtractedOnClipboard(true);
}

// ---- File operations ----

bool TNonFSArcFolderList::LaunchFileOperation(PCItemIDList FullPIDLCible, const panels::TNotifyEvent &,
                                              const panels::TNotifyEvent &OnFileOpLaunched,
                                              const panels::TNotifyEvent &OnFileOpDestroyed,
                                              foundation::TOperationBetweenFrames OperationType, bool bBackGround,
                                              bool bSilent)
{
    // Handles the items selected in this archive: copying extracts them to the target, and both
    // ways of deleting change the archive. The overload with a list of identifiers handles items
    // that come from elsewhere.
    bool result = false;
    switch (OperationType) {
    case foundation::opCopy:
        result = ExtractFilesSelected(foundation::PIDLToParsingName(FullPIDLCible), bSilent, bBackGround, true, false,
                                      [ended = EndNotice(OnFileOpDestroyed)](bool Ok) {
                                          // Ok is turned into Failed here. The notice made by
                                          // EndNotice then stays silent after a failure.
                                          if (ended)
                                              ended(!Ok);
                                      });
        break;
    case foundation::opRecycle:
    case foundation::opKill:
        // An archive has no recycle bin: both delete.
        result = DeleteSelection(EndNotice(OnFileOpDestroyed));
        break;
    default:
        // Other operations are refused before OnFileOpLaunched could be raised.
        QApplication::beep();
        return false;
    }
    if (OnFileOpLaunched)
        OnFileOpLaunched(nullptr);
    return result;
}

bool TNonFSArcFolderList::PackGivenItems(const foundation::TIDListArray &ArrFullPIDLs,
                                         const panels::TNotifyEvent &OnFileOpLaunched,
                                         std::function<void(bool Failed)> WhenEnded)
{
    // PackIn checks this again. Doing it here as well keeps OnFileOpLaunched from being raised for
    // an archive that cannot be written.
    if (!RefuseUnlessWritable())
        return false;
    const QStringList paths = PathsOfItemsToAdd(ArrFullPIDLs);
    if (paths.isEmpty())
        return false;
    if (OnFileOpLaunched)
        OnFileOpLaunched(nullptr);
    return PackIn(paths, FHandler->Path(), std::move(WhenEnded));
}

bool TNonFSArcFolderList::LaunchFileOperation(PCItemIDList FullPIDLCible, const panels::TNotifyEvent &,
                                              const panels::TNotifyEvent &OnFileOpLaunched,
                                              const panels::TNotifyEvent &OnFileOpDestroyed,
                                              const foundation::TIDListArray &ArrFullPIDLs,
                                              foundation::TOperationBetweenFrames OperationType, panels::TShiftState,
                                              bool, bool)
{
    // When the target is the archive shown here, the given items are packed into it, whatever
    // operation was asked for. Only for another target does the operation decide between unpacking
    // and making an archive.
    if (FullPIDL && FullPIDLCible && platform::ILIsEqual(FullPIDLCible, FullPIDL.get()))
        return PackGivenItems(ArrFullPIDLs, OnFileOpLaunched, EndNotice(OnFileOpDestroyed));
    if (ArrFullPIDLs.isEmpty()) {
        foundation::MessageDlgTask(QMErrNoItemSelected, QString(), foundation::cbOK, foundation::tdiError);
        return false;
    }
    switch (OperationType) {
    case foundation::opUnarchive:
        return UnarchiveGivenItems(FullPIDLCible, ArrFullPIDLs, EndNotice(OnFileOpDestroyed));
    case foundation::opArchive: return CreateArchiveFrom(FullPIDLCible, ArrFullPIDLs, EndNotice(OnFileOpDestroyed));
    default: return false;
    }
}

bool TNonFSArcFolderList::UnarchiveGivenItems(PCItemIDList FullPIDLCible, const foundation::TIDListArray &ArrFullPIDLs,
                                              std::function<void(bool Failed)> WhenEnded)
{
    // first() needs an entry. The caller has refused an empty array before it gets here.
    const QString sourceFolder = QFileInfo(foundation::PIDLToParsingName(ArrFullPIDLs.first())).absolutePath();
    const std::shared_ptr<bool> alive = FAlive;
    const std::optional<TExtractChoice> choice =
        AskExtraction(FullPIDLCible ? foundation::PIDLToParsingName(FullPIDLCible) : QString(), sourceFolder);
    if (!choice || !*alive)
        return false;
    // A blank destination is the folder the archives are in.
    QString destination = choice->Destination.trimmed();
    if (destination.isEmpty())
        destination = sourceFolder;
    else if (!foundation::IsAbsolutePath(destination))
        destination = QDir(sourceFolder).filePath(destination);

    QStringList paths;
    for (PCItemIDList pidl : ArrFullPIDLs)
        paths.append(foundation::PIDLToParsingName(pidl));
    // Each archive is looked at on a worker: they may lie on a slow mount.
    auto *watcher = new QFutureWatcher<TExaminedArchives>;
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [this, watcher, alive, destination, choice = *choice, WhenEnded = std::move(WhenEnded)]() mutable {
                         // The watcher has no owner, so it frees itself whether or not the model
                         // is still there.
                         watcher->deleteLater();
                         if (*alive)
                             --FWorkersRunning;
                         // UnpackExamined moves WhenEnded away only when it starts a worker. After
                         // a false it is still whole and can report the failure here, as it also
                         // does when the model is gone.
                         if (!*alive
                             || !UnpackExamined(watcher->result(), destination, choice.OneFolderPerArchive,
                                                choice.Password, WhenEnded))
                             if (WhenEnded)
                                 WhenEnded(true);
                     });
    // The examination counts as running work of its own. Its count is taken back when it ends, and
    // the unpacking worker is then counted by RunMultiArcWorker.
    ++FWorkersRunning;
    watcher->setFuture(QtConcurrent::run(ExamineArchives,
                                         foundation::LoadPackerPluginList(foundation::IniFilePath, PackerSection),
                                         HandlerFactory, paths));
    // True means only that the examination began. A later refusal or failure reaches the caller
    // through WhenEnded.
    return true;
}

TNonFSArcFolderList::TExaminedArchives TNonFSArcFolderList::ExamineArchives(
    const QList<foundation::TNonWinFSIniRecord> &Packers, const TNonWinFSFactory &Factory, const QStringList &Paths)
{
    TExaminedArchives examined;
    for (const QString &path : Paths) {
        // The handler found lives for this round only. What is kept of it is its plug-in path and
        // type, from which the unpacking worker gets a new one.
        const TContentChoice found = ChooseHandlerByContent(Packers, Factory, path);
        TArcToUnarc slot;
        if (found.Handler) {
            slot.ArcPath = path;
            slot.ArcHandler = found.Handler->NonFSPIPath();
            // The type is brought down to the two archive types: whatever is not a packer plug-in
            // goes as nwtARCQMX.
            slot.ArcHandlerType =
                found.Handler->NonWinFSType() == panels::nwtARCWCX ? panels::nwtARCWCX : panels::nwtARCQMX;
        } else {
            const QString reason = found.Error != 0 ? QString::fromLocal8Bit(std::strerror(found.Error))
                                   : found.IsFolder ? QMArcErrArcIsFolder
                                                    : QMArcUnkFormatCaption;
            examined.Errors.append(path.section(u'/', -1) + QStringLiteral(" -- ") + reason);
        }
        // A file that was not recognised gets a slot too, with nothing filled in, so slot 2 always
        // belongs to path 2.
        examined.Archives.append(slot);
    }
    return examined;
}

bool TNonFSArcFolderList::UnpackExamined(const TExaminedArchives &Examined, const QString &Destination,
                                         bool OneFolderPerArchive, const QString &Password,
                                         std::function<void(bool Failed)> &WhenEnded)
{
    // With no errors there is nothing to ask, and the unpacking starts at once. Otherwise the user
    // sees the reasons in the log and may go on with the rest.
    if (!Examined.Errors.isEmpty()) {
        TConfirmQuestion question;
        question.Buttons = {btOK, btCancel, btViewLog};
        question.DialogType = dtInformation;
        question.Text = QMConfirmContinueWhenErrors;
        question.Log = Examined.Errors.join(QStringLiteral("\r\n"));
        question.Title = QApplication::applicationName();
        const std::shared_ptr<bool> alive = FAlive;
        // An answer other than OK stops the whole unpacking. The flag is tested after the dialog,
        // since the model may have gone while it was open.
        if (ExecuteConfirmDialog(FileOpsMainWindow(), question) != dmmrOK || !*alive)
            return false;
    }
    auto *worker = new TTrdMultiArc;
    worker->ActionToPerformAtTerminate = ActToPerformAfterOperation;
    worker->Operation = opExtract;
    worker->sOperation = QMOpsTrdExtract.left(255);
    worker->ArcsToUnPack = Examined.Archives;
    worker->adstFullPath = Destination;
    worker->CreateFolderToUnArc = OneFolderPerArchive;
    worker->PassWord = Password;
    RunMultiArcWorker(worker, std::move(WhenEnded));
    return true;
}

} // namespace fileops
