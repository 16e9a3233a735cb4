/*
 * Gathers copies of item ID lists, pops up one shell menu over them and reports the chosen command
 * through an event. Paths and special folders end in the same cloning step, so the manager frees
 * what it holds and callers keep their own lists. The result is stored before the event and
 * cleared after it, so it must be read inside the event.
 */
#include "panels/uShellCtxtMenuManager.h"

#include <exception>

namespace panels {

TShellCtxtMenuManager::TShellCtxtMenuManager() = default;

TShellCtxtMenuManager::~TShellCtxtMenuManager()
{
    FreeItems();
}

void TShellCtxtMenuManager::FreeItems()
{
    for (PItemIDList &item : FPidlArray)
        foundation::FreePIDL(item);
    FPidlArray.clear();
}

void TShellCtxtMenuManager::Clear()
{
    FLastResult = cmdNothing;
    StringToAdd0.clear();
    StringToAdd1.clear();
    StringToAdd2.clear();
    ClipboardActions = {};
    FreeItems();
}

void TShellCtxtMenuManager::AddFullPidl(PCItemIDList NewPidl)
{
    if (NewPidl)
        FPidlArray.append(platform::ILClone(NewPidl));
}

void TShellCtxtMenuManager::AddFullPath(const QString &NewPath)
{
    try {
        const platform::UniqueIDList item(foundation::PathToPIDL(NewPath));
        AddFullPidl(item.get());
    } catch (const std::exception &) {
        // Nothing there: nothing to add.
    }
}

// The list made here is freed here, since AddFullPidl keeps a clone.
void TShellCtxtMenuManager::AddCSIDL(int NewCSIDL)
{
    PItemIDList folder = foundation::GetSpecialFolderPIDL(NewCSIDL);
    AddFullPidl(folder);
    foundation::FreePIDL(folder);
}

void TShellCtxtMenuManager::ShowMenu(int X, int Y)
{
    ShowMenuAsApp(X, Y);
}

void TShellCtxtMenuManager::ShowMenuAsApp(int X, int Y)
{
    FLastResult = cmdNothing;
    if (FPidlArray.isEmpty())
        return;
    // The menu runs the event loop: whatever the caller set is taken now,
    // and the manager may be cleared or reused meanwhile.
    const TNotifyEvent returned = OnShellCtxtMenuReturned;
    // Stays cmdNothing when the menu cannot be initialised; the event is raised and the manager
    // cleared even then.
    int result = cmdNothing;
    {
        TShellContextMenu menu(ParentHandle);
        if (menu.Init(FPidlArray)) {
            menu.ItemStringToAdd0 = StringToAdd0;
            menu.ItemStringToAdd1 = StringToAdd1;
            menu.ItemStringToAdd2 = StringToAdd2;
            menu.ClipboardActions = ClipboardActions;
            menu.SearchAvailable = SearchAvailable;
            result = menu.Popup(X, Y, NoRenameInMenu);
        }
    }
    // Written only after the menu has closed, so a Clear made while it was open does not wipe the
    // choice.
    FLastResult = result;
    if (returned)
        returned(this);
    Clear();
}

TShellCtxtMenuManager &GetShellCtxtMenuManager(QWidget *ParentHandle)
{
    static TShellCtxtMenuManager manager;
    manager.ParentHandle = ParentHandle;
    return manager;
}

} // namespace panels
