/*
 * Builds and runs a context menu for a set of items, and runs the same verbs without a menu. Init
 * copies the item lists and keeps their file-system paths in a second list at the same index; the
 * later steps read these two. Popup gives each entry a number that leads back to its verb, then
 * either answers a code for the caller to act on or hands the verb to ExecuteCommand, which
 * InvokeShellVerbOnItems and InvokeShellVerbOnItem reach directly. Failures to link, trash, delete
 * or open with a chosen program are shown to the user before false is returned.
 */
#include "panels/ContextMenu.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/libShellFileFcts.h"
#include "foundation/uAssocHandlers.h"
#include "panels/frmProperties.h"
#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"
#include "platform/ShellFolder.h"
#include "platform/Trashing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace panels {

// Each %s is filled by WithValues. QMCtxErrLink takes the path first and the system's reason
// second, so a replacement text has to keep that order.
QString QMCtxOpen = QStringLiteral("Open");
QString QMCtxOpenWith = QStringLiteral("Open with");
QString QMCtxOpenWithChoose = QStringLiteral("Choose\u2026");
QString QMCtxOpenWithLoading = QStringLiteral("Looking for programs\u2026");
QString QMCtxCut = QStringLiteral("Cut");
QString QMCtxCopy = QStringLiteral("Copy");
QString QMCtxPaste = QStringLiteral("Paste");
QString QMCtxCreateLink = QStringLiteral("Create link");
QString QMCtxLinkName = QStringLiteral("Link to %s");
QString QMCtxMoveToTrash = QStringLiteral("Move to trash");
QString QMCtxRename = QStringLiteral("Rename");
QString QMCtxSearchHere = QStringLiteral("Search here");
QString QMCtxSearchNotYet = QStringLiteral("Searching for items is not available yet.");
QString QMCtxOpenContaining = QStringLiteral("Open containing folder");
QString QMCtxProperties = QStringLiteral("Properties");
QString QMCtxErrTrash = QStringLiteral("Cannot move \"%s\" to the trash.");
QString QMCtxErrDelete = QStringLiteral("Cannot delete \"%s\".");
QString QMCtxConfirmDeleteFromTrash = QStringLiteral("Deletion of %s item(s) for good. Continue?");
QString QMCtxErrLink = QStringLiteral("Cannot create a link to \"%s\": %s");

namespace {

using foundation::WithValues;

// ExecuteCommand compares these with a lower-cased command, so they must stay lower case.
// VerbOpenWith ends with its colon so that what follows it is exactly the application's id.
const QLatin1String VerbOpen("open");
const QLatin1String VerbOpenWith("openwith:");
const QLatin1String VerbCut("cut");
const QLatin1String VerbCopy("copy");
const QLatin1String VerbPaste("paste");
const QLatin1String VerbLink("link");
const QLatin1String VerbDelete("delete");
const QLatin1String VerbRename("rename");
const QLatin1String VerbFind("find");
const QLatin1String VerbOpenContaining("opencontaining");
const QLatin1String VerbProperties("properties");

// Beyond this many taken names the folder is not worth searching further.
constexpr int MaxLinkNameAttempts = 1000;

// What an item is comes from the find data it was listed with, so that
// building the menu never waits on a slow or hung mount; only an item
// listed without it is looked up.
bool IsDirectory(PCItemIDList Item, const QByteArray &Path)
{
    platform::FindData data;
    if (platform::GetStoredFindData(Item, data))
        return data.dwFileAttributes & platform::FILE_ATTRIBUTE_DIRECTORY;
    // stat follows links, so on this path a link to a folder counts as a folder. A failed lookup
    // answers false, which treats the item as a file.
    struct stat st {};
    return ::stat(Path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSymbolicLink(PCItemIDList Item, const QByteArray &Path)
{
    platform::FindData data;
    if (platform::GetStoredFindData(Item, data))
        return S_ISLNK(data.nMode);
    // lstat, unlike stat, describes the link itself; stat would report the target and never a
    // link.
    struct stat st {};
    return ::lstat(Path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Makes a symbolic link to Target in Folder under the first free name; answers 0, or the errno of
// the last attempt with a message in Error. For "report.txt" it tries "Link to report.txt", then
// "Link to report (2).txt", then "(3)", and so on.
int LinkIn(const QString &Folder, const QString &Target, QString &Error)
{
    const QFileInfo target(Target);
    const QString base = WithValues(QMCtxLinkName, {target.completeBaseName()});
    const QString suffix = target.suffix().isEmpty() ? QString() : u'.' + target.suffix();
    const QByteArray rawTarget = platform::TextToFileName(Target);
    // Starting with EEXIST lets the loop in for its first round; afterwards only a taken name
    // keeps it going, and any other error ends it at once.
    int error = EEXIST;
    for (int k = 1; k <= MaxLinkNameAttempts && error == EEXIST; ++k) {
        const QString name = base + (k == 1 ? QString() : QStringLiteral(" (%1)").arg(k)) + suffix;
        const QByteArray link = platform::TextToFileName(QDir(Folder).filePath(name));
        // symlink refuses an existing name instead of replacing it, so trying and checking for
        // EEXIST needs no separate look at the folder, which could be out of date by the time the
        // link is made.
        if (::symlink(rawTarget.constData(), link.constData()) == 0)
            return 0;
        error = errno;
    }
    Error = WithValues(QMCtxErrLink, {Target, QString::fromLocal8Bit(std::strerror(error))});
    return error;
}

} // namespace

TShellContextMenu::TShellContextMenu(QWidget *ParentWindow)
    : FParentWindow(ParentWindow)
{
}

bool TShellContextMenu::Init(const QString &NomFichier)
{
    try {
        const platform::UniqueIDList item(foundation::PathToPIDL(NomFichier));
        if (!Init(item.get()))
            return false;
    } catch (const std::exception &) {
        return false;
    }
    // Set only now because the list overload of Init clears it. "/home/a/b.txt" gives "/home/a/";
    // a name without a slash gives an empty string, since lastIndexOf answers -1.
    FParentPath = NomFichier.left(NomFichier.lastIndexOf(u'/') + 1);
    return true;
}

bool TShellContextMenu::Init(PCItemIDList FullPIDL)
{
    // The cast only satisfies the element type of the list: the overload called here reads the
    // item and clones it.
    return Init(foundation::TIDListArray{const_cast<PItemIDList>(FullPIDL)});
}

// Replaces the items and their paths, which stay parallel: FPaths[i] belongs to FItems[i]. The
// caller's own captions are emptied as well, so they have to be set after Init; ClipboardActions
// and SearchAvailable are left as they were.
bool TShellContextMenu::Init(const foundation::TIDListArray &pidlList)
{
    FItems.clear();
    FPaths.clear();
    FParentPath.clear();
    for (PCItemIDList item : pidlList) {
        if (!item)
            return false;
        FItems.push_back(platform::ILCloneUnique(item));
        FPaths.append(foundation::PIDLToPath(item));
    }
    ItemStringToAdd0.clear();
    ItemStringToAdd1.clear();
    ItemStringToAdd2.clear();
    return !FItems.empty();
}

// False for no items at all, and false as soon as one item lacks a path: the entries and verbs
// that work on files are offered for the whole selection or not at all.
bool TShellContextMenu::AllHavePaths() const
{
    return !FPaths.isEmpty() && std::none_of(FPaths.begin(), FPaths.end(), [](const QByteArray &P) {
        return P.isEmpty();
    });
}

bool TShellContextMenu::SingleFolder() const
{
    return FPaths.size() == 1 && IsDirectory(FItems.front().get(), FPaths.first());
}

QStringList TShellContextMenu::TextPaths() const
{
    QStringList paths;
    for (const QByteArray &path : FPaths)
        paths.append(platform::FileNameToText(path));
    return paths;
}

void TShellContextMenu::AddOwnItems(QMenu &Menu) const
{
    const QString captions[] = {ItemStringToAdd0, ItemStringToAdd1, ItemStringToAdd2};
    bool added = false;
    for (int i = 0; i < 3; ++i) {
        if (captions[i].isEmpty())
            continue;
        // The code follows the caption's slot, not its place in the menu: with only
        // ItemStringToAdd1 set, the single entry still answers cmdOwnItem0 + 1, which is
        // cmdOwnItem1.
        Menu.addAction(captions[i])->setData(cmdOwnItem0 + i);
        added = true;
    }
    if (added)
        Menu.addSeparator();
}

// Files only: a folder is opened by this program itself. The submenu's
// programs start from the shared builder; choosing one answers the
// submenu's own code.
QMenu *TShellContextMenu::AddOpenWith(QMenu &Menu, std::vector<TEntry> &Entries) const
{
    // One folder among the items is enough to leave the submenu out.
    for (qsizetype i = 0; i < FPaths.size(); ++i)
        if (IsDirectory(FItems[size_t(i)].get(), FPaths[i]))
            return nullptr;
    const QStringList files = TextPaths();
    QMenu *submenu = Menu.addMenu(QMCtxOpenWith);
    submenu->setObjectName(QStringLiteral("QMCtxOpenWith"));
    Entries.push_back({VerbOpenWith, QMCtxOpenWith});
    // The code is the entry's position counted from 1, taken after the push. Popup reads it back
    // from this action when a program in the submenu was chosen.
    submenu->menuAction()->setData(int(Entries.size()));
    auto *builder = new foundation::TAssocHandlerSpTBXHelper(
        [files](QStringList &FilePaths, bool &Abort) {
            FilePaths = files;
            Abort = false;
        },
        submenu);
    builder->Owner = FParentWindow;
    builder->OpenWithLabel.clear();
    builder->MoreLabel = QMCtxOpenWithChoose;
    builder->LoadingLabel = QMCtxOpenWithLoading;
    builder->FillSubMenuItem(submenu, files, 16, true);
    return submenu;
}

QMenu *TShellContextMenu::AddItemEntries(QMenu &Menu, bool NoRename, std::vector<TEntry> &Entries) const
{
    // Pushing first makes the size the new entry's code: the first entry gets 1, and Popup finds
    // its verb at index code - 1. Zero stays free, as it is what an action without data yields.
    const auto add = [&Menu, &Entries](const QString &Verb, const QString &Caption) {
        Entries.push_back({Verb, Caption});
        Menu.addAction(Caption)->setData(int(Entries.size()));
    };
    const bool single = FPaths.size() == 1;
    add(VerbOpen, QMCtxOpen);
    QMenu *openWith = AddOpenWith(Menu, Entries);
    Menu.addSeparator();
    if (ClipboardActions.Cut)
        add(VerbCut, QMCtxCut);
    if (ClipboardActions.Copy)
        add(VerbCopy, QMCtxCopy);
    if (ClipboardActions.Paste)
        add(VerbPaste, QMCtxPaste);
    add(VerbLink, QMCtxCreateLink);
    Menu.addSeparator();
    add(VerbDelete, QMCtxMoveToTrash);
    if (!NoRename && single)
        add(VerbRename, QMCtxRename);
    if (SingleFolder()) {
        add(VerbFind, QMCtxSearchHere);
        if (!SearchAvailable) {
            // The action just added is the last one in the menu. QMenu shows no tooltips unless
            // told to, hence the switch for the whole menu below.
            QAction *search = Menu.actions().constLast();
            search->setEnabled(false);
            search->setToolTip(QMCtxSearchNotYet);
            search->setStatusTip(QMCtxSearchNotYet);
            Menu.setToolTipsVisible(true);
        }
    }
    if (single && IsSymbolicLink(FItems.front().get(), FPaths.first()))
        add(VerbOpenContaining, QMCtxOpenContaining);
    Menu.addSeparator();
    add(VerbProperties, QMCtxProperties);
    return openWith;
}

// Runs the menu and turns the chosen action into a code. Own entries, rename, find, delete and
// open containing folder are only answered; the others go through ExecuteCommand first, whose
// result is not passed on, so the code tells what was chosen and not whether it worked.
int TShellContextMenu::Popup(int X, int Y, bool NoRename)
{
    if (FItems.empty())
        return cmdNothing;
    // Not parented: the window may go while the menu is open.
    QMenu menu;
    menu.setObjectName(QStringLiteral("ShellContextMenu"));
    std::vector<TEntry> entries;
    AddOwnItems(menu);
    // Items without a place in the file system (the computer, the trash's
    // entries) have only the caller's entries.
    QPointer<QMenu> openWith;
    if (AllHavePaths())
        openWith = AddItemEntries(menu, NoRename, entries);
    if (menu.isEmpty())
        return cmdNothing;
    // Choosing a program may run the chooser's own loop: the entry is held
    // by a guard.
    const QPointer<QAction> chosen = menu.exec(QPoint(X, Y));
    if (!chosen)
        return cmdNothing;
    // Its programs started as they were chosen.
    if (openWith && chosen->parent() == openWith)
        return openWith->menuAction()->data().toInt();
    const int command = chosen->data().toInt();
    if (command >= cmdOwnItem0)
        return command;
    // Keeps the index below within the entries, and sends an action without a code (0) to
    // cmdNothing.
    if (command < 1 || command > int(entries.size()))
        return cmdNothing;
    const QString &verb = entries[size_t(command - 1)].Verb;
    if (verb == VerbRename)
        return cmdRenameVerb;
    if (verb == VerbFind)
        return cmdFindVerb;
    if (verb == VerbDelete)
        return cmdDeleteVerb;
    if (verb == VerbOpenContaining)
        return cmdOpenContainingVerb;
    if (command < cmdLastItemCommand)
        ExecuteCommand(verb);
    return command;
}

// Maps a verb, in any letter case, to its action. The clipboard verbs come before the check for
// paths because they only call the caller's functions and need no files; the remaining verbs fail
// unless every item has a path.
bool TShellContextMenu::ExecuteCommand(const QString &Command)
{
    const QString verb = Command.toLower();
    // An action the caller has not set makes the verb fail instead of calling an empty
    // std::function, which would throw.
    const auto run = [](const std::function<void()> &Action) {
        if (!Action)
            return false;
        Action();
        return true;
    };
    if (verb == VerbCut)
        return run(ClipboardActions.Cut);
    if (verb == VerbCopy)
        return run(ClipboardActions.Copy);
    if (verb == VerbPaste)
        return run(ClipboardActions.Paste);
    if (!AllHavePaths())
        return false;
    if (verb == VerbOpen)
        return OpenItems();
    // The id is cut from Command and not from verb, since lower-casing would change an id that
    // holds capitals.
    if (verb.startsWith(VerbOpenWith))
        return OpenItemsWith(Command.mid(VerbOpenWith.size()));
    if (verb == VerbLink)
        return LinkItems();
    if (verb == VerbDelete)
        return TrashItems();
    if (verb == VerbProperties)
        return ShowPropertiesOfItems();
    return false;
}

bool TShellContextMenu::OpenItems() const
{
    bool all = true;
    // The call stands before "&& all" so that one failure does not keep the remaining items from
    // being opened. As with ShellExecute, a result above 32 means success.
    for (const platform::UniqueIDList &item : FItems)
        all = foundation::ShellExecutePIDL(FParentWindow, item.get(), QString()) > 32 && all;
    return all;
}

bool TShellContextMenu::OpenItemsWith(const QString &AppID) const
{
    foundation::TAssocHandler handler;
    handler.AppID = AppID;
    QString error;
    if (foundation::TAssocHandlerManager::Instance().InvokeHandler(handler, TextPaths(), &error))
        return true;
    foundation::ShowErrorMessage(FParentWindow, error);
    return false;
}

// Each link is made beside its own target. The first failure ends the run, and links made before
// it stay.
bool TShellContextMenu::LinkItems() const
{
    for (const QString &path : TextPaths()) {
        QString error;
        if (LinkIn(QFileInfo(path).path(), path, error) != 0) {
            foundation::ShowErrorMessage(FParentWindow, error);
            return false;
        }
    }
    return true;
}

bool TShellContextMenu::TrashItems() const
{
    const QStringList paths = TextPaths();
    // The items of one folder: entries of the trash can only go for good.
    if (!paths.isEmpty() && platform::IsUserTrashEntry(paths.first()))
        return DeleteTrashEntries(paths);
    for (const QString &path : paths) {
        QString error;
        if (!platform::MoveToTrash(path, error)) {
            foundation::ShowErrorMessage(FParentWindow, WithValues(QMCtxErrTrash, {path}) + u'\n' + error);
            return false;
        }
    }
    return true;
}

// Asks once for the whole selection, then deletes entry by entry. Cancelling answers false without
// an error message; a failure stops the run, with the entries before it already gone.
bool TShellContextMenu::DeleteTrashEntries(const QStringList &Paths) const
{
    const QString question = WithValues(QMCtxConfirmDeleteFromTrash, {QString::number(Paths.size())});
    if (foundation::AppMessageBox(question, foundation::MB_OKCANCEL | foundation::MB_ICONQUESTION) != foundation::mrOk)
        return false;
    for (const QString &path : Paths) {
        // A link is removed itself, never what it leads to.
        if (!platform::RemoveFolderTree(path)) {
            foundation::ShowErrorMessage(FParentWindow, WithValues(QMCtxErrDelete, {path}));
            return false;
        }
        // Only after the removal succeeded, so an entry that could not be deleted is not
        // forgotten.
        platform::ForgetUserTrashEntry(path);
    }
    return true;
}

bool TShellContextMenu::ShowPropertiesOfItems() const
{
    ShowPropertiesWindow(FPaths, FParentWindow);
    return true;
}

// The menu object lives on the stack and is never shown: Init fills it, ExecuteCommand runs the
// verb, and its copies of the items go when the function returns.
bool InvokeShellVerbOnItems(QWidget *ParentWindow, const QString &Verb, const foundation::TIDListArray &pidlList,
                            const TClipboardActions &Clipboard)
{
    if (pidlList.isEmpty())
        return false;
    TShellContextMenu menu(ParentWindow);
    if (!menu.Init(pidlList))
        return false;
    menu.ClipboardActions = Clipboard;
    return menu.ExecuteCommand(Verb);
}

bool InvokeShellVerbOnItem(QWidget *ParentWindow, const QString &Verb, PCItemIDList FullPIDL,
                           const TClipboardActions &Clipboard)
{
    TShellContextMenu menu(ParentWindow);
    if (!menu.Init(FullPIDL))
        return false;
    menu.ClipboardActions = Clipboard;
    return menu.ExecuteCommand(Verb);
}

} // namespace panels
