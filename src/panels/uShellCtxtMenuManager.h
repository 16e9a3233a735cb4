#pragma once

#include "foundation/libQMPIDLFcts.h"
#include "panels/ContextMenu.h"
#include "panels/clsBaseFrmLVModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

// The one entry point the panels, the folder tree, the drives pane and the
// crumb bar use to show an item menu: it collects the items, shows the
// menu, keeps the command code chosen and raises its completion event. A
// caller clears it, adds its items, sets the captions of its own entries
// and shows it; the completion event reads LastResult. The menu is always
// shown by this process, which loads everything it lists itself: the
// setting Use64bitsContextMenu, read with the others, has no separate
// helper program to choose here.
namespace panels {

class TShellCtxtMenuManager : public QObject {
public:
    TShellCtxtMenuManager();
    ~TShellCtxtMenuManager() override;

    // Forgets the items, the captions, the clipboard actions and the last
    // result.
    void Clear();
    void AddFullPidl(PCItemIDList NewPidl);
    // Items that do not exist are not added.
    void AddFullPath(const QString &NewPath);
    void AddCSIDL(int NewCSIDL);
    // Shows the menu of the items at the screen point, raises the
    // completion event, then clears. Without items nothing is shown.
    void ShowMenu(int X, int Y);
    void ShowMenuAsApp(int X, int Y);

    int LastResult() const { return FLastResult; }
    const foundation::TIDListArray &PidlArray() const { return FPidlArray; }

    TNotifyEvent OnShellCtxtMenuReturned;
    // The window of the caller; the menu's messages are shown over it.
    QPointer<QWidget> ParentHandle;
    bool NoRenameInMenu = false;
    // Whether "Search here" has a search to start; without one it shows
    // disabled, saying so. Kept across Clear: each menu's owner sets it.
    bool SearchAvailable = false;
    QString StringToAdd0;
    QString StringToAdd1;
    QString StringToAdd2;
    TClipboardActions ClipboardActions;

private:
    void FreeItems();

    foundation::TIDListArray FPidlArray;
    int FLastResult = cmdNothing;
};

// The application's manager, created on first use; ParentHandle becomes
// the caller's window on every call.
TShellCtxtMenuManager &GetShellCtxtMenuManager(QWidget *ParentHandle);

} // namespace panels
