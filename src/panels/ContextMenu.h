#pragma once

#include "foundation/libQMPIDLFcts.h"
#include "platform/ItemIDList.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QMenu;

// The context menu of items of one folder, built by the program: up to three
// entries of the caller's own on top, then open, open with (the applications
// GIO knows for the items' type), the clipboard entries the caller offers,
// create link, move to trash, rename, search here, open the containing
// folder of a link, and properties. The open-with submenu is the shared
// one of the desktop's recommended programs (filled once the desktop has
// answered, ending in "Choose…"). Choosing an entry answers a command
// code; the verbs that the caller carries out itself (rename, find, delete,
// open containing folder) are only answered, every other entry runs before
// its code is answered. Verbs also run on items without a menu.
namespace panels {

// Command codes a shown menu answers.
constexpr int cmdNothing = -1;
// Entries of the item menu get codes from 1 up to this one.
constexpr int cmdLastItemCommand = 0x6FFF;
constexpr int cmdOwnItem0 = 0x7000;
constexpr int cmdOwnItem1 = 0x7001;
constexpr int cmdOwnItem2 = 0x7002;
constexpr int cmdRenameVerb = 0x7003;
constexpr int cmdFindVerb = 0x7004;
constexpr int cmdDeleteVerb = 0x7005;
constexpr int cmdOpenContainingVerb = 0x7006;

// Language texts; the language module replaces them at start-up.
extern QString QMCtxOpen;
extern QString QMCtxOpenWith;
extern QString QMCtxOpenWithChoose;
extern QString QMCtxOpenWithLoading;
extern QString QMCtxCut;
extern QString QMCtxCopy;
extern QString QMCtxPaste;
extern QString QMCtxCreateLink;
extern QString QMCtxLinkName;
extern QString QMCtxMoveToTrash;
extern QString QMCtxRename;
extern QString QMCtxSearchHere;
extern QString QMCtxSearchNotYet;
extern QString QMCtxOpenContaining;
extern QString QMCtxProperties;
extern QString QMCtxErrTrash;
extern QString QMCtxErrDelete;
extern QString QMCtxConfirmDeleteFromTrash;
extern QString QMCtxErrLink;

// What the caller's list model does for the clipboard entries; an entry
// whose action is not set is not offered.
struct TClipboardActions {
    std::function<void()> Cut;
    std::function<void()> Copy;
    std::function<void()> Paste;
};

class TShellContextMenu {
public:
    explicit TShellContextMenu(QWidget *ParentWindow);

    // The item named by a path or parsing name.
    bool Init(const QString &NomFichier);
    // One item by its absolute list (copied).
    bool Init(PCItemIDList FullPIDL);
    // Several items of one folder (copied); false for an empty list.
    bool Init(const foundation::TIDListArray &pidlList);
    // Shows the menu at the screen point and answers a command code; -1
    // when nothing was chosen or there is nothing to show.
    int Popup(int X, int Y, bool NoRename);
    // Runs a verb on the items without a menu: "open", "openwith:<desktop
    // id>", "cut", "copy", "paste", "link", "delete" (to the trash; entries
    // of the trash for good, once confirmed) or "properties". False when
    // the verb is unknown or failed.
    bool ExecuteCommand(const QString &Command);

    // The folder of the items when Init was given a path.
    QString ParentDirPath() const { return FParentPath; }
    QString ItemStringToAdd0;
    QString ItemStringToAdd1;
    QString ItemStringToAdd2;
    TClipboardActions ClipboardActions;
    // Without it, "Search here" shows disabled with QMCtxSearchNotYet.
    bool SearchAvailable = false;

private:
    struct TEntry {
        QString Verb;
        QString Caption;
    };
    void AddOwnItems(QMenu &Menu) const;
    // Answers the open-with submenu, if any.
    QMenu *AddItemEntries(QMenu &Menu, bool NoRename, std::vector<TEntry> &Entries) const;
    QMenu *AddOpenWith(QMenu &Menu, std::vector<TEntry> &Entries) const;
    bool AllHavePaths() const;
    bool SingleFolder() const;
    QStringList TextPaths() const;
    bool OpenItems() const;
    bool OpenItemsWith(const QString &AppID) const;
    bool LinkItems() const;
    bool TrashItems() const;
    bool DeleteTrashEntries(const QStringList &Paths) const;
    bool ShowPropertiesOfItems() const;

    QPointer<QWidget> FParentWindow;
    std::vector<platform::UniqueIDList> FItems;
    // The file-system path of every item; empty for an item without one.
    QList<QByteArray> FPaths;
    QString FParentPath;
};

// Runs Verb on the items through a menu object that is freed again; false
// for an empty list or when the verb fails.
bool InvokeShellVerbOnItems(QWidget *ParentWindow, const QString &Verb, const foundation::TIDListArray &pidlList,
                            const TClipboardActions &Clipboard = {});
bool InvokeShellVerbOnItem(QWidget *ParentWindow, const QString &Verb, PCItemIDList FullPIDL,
                           const TClipboardActions &Clipboard = {});

} // namespace panels
