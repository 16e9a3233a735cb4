#pragma once

#include "platform/ItemIDList.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QMenu;

// The navigation history of one panel: the distinct locations visited (for
// the recent-locations menu) and the back/forward entries with a current
// position. Memory only; nothing outlives the panel.
namespace panels {

class THistorique {
public:
    THistorique();
    THistorique(const THistorique &) = delete;
    THistorique &operator=(const THistorique &) = delete;

    // Records a visit. The entry keeps aPIDL (may be null: archives, FTP,
    // search); a blank Path is recorded too but not remembered as a recent
    // location. Visiting after going back drops the forward entries.
    void AddPath(const QString &Path, platform::UniqueIDList aPIDL);
    // AddPath of the list's parsing name with a copy of the list.
    void AddPIDL(PCItemIDList aPIDL);

    // One step back or forward, answering the entry's list (still owned by
    // the history; null for an entry without one, the step being taken all
    // the same). Null and no move when the step is not possible.
    PCItemIDList GetPreviousID();
    PCItemIDList GetNextID();
    // The same steps, answering the entry's text; empty when not possible.
    QString GetPreviousPath();
    QString GetNextPath();
    // Makes an entry chosen from a back/forward menu the current one.
    void ChosenPathTagIndex(int TagValue);

    // Menu lists: "text%index" per entry with a non-blank text, nearest
    // entry first; nothing when the step is not possible.
    void GetPreviousItems(QStringList &PrevArray) const;
    void GetNextItems(QStringList &NextArray) const;
    // Appends the recent locations, then sorts the whole list for display.
    void GetHistoryItems(QStringList &HistoryArray) const;

    int CurrentIndex() const { return FCurrentIndex; }
    // Indexes that name no entry (-1 only while there is none) are refused.
    void SetCurrentIndex(int Value);
    bool CanGoBackward() const { return FCurrentIndex > 0; }
    bool CanGoForward() const { return FCurrentIndex < int(FPIDLListPreviousNext.size()) - 1; }
    int MaxItemsToKeep() const { return FMaxItemsToKeep; }
    void SetMaxItemsToKeep(int Value) { FMaxItemsToKeep = Value; }

    // Recent locations, newest first; identity is case-sensitive.
    const QStringList &PathHistory() const { return FPathHistory; }
    // Back/forward entries, oldest first.
    const QStringList &PathListPreviousNext() const { return FPathListPreviousNext; }
    PCItemIDList PIDLListPreviousNext(int Index) const;

private:
    void RememberRecentLocation(const QString &Path);
    void InsertEntry(int Index, const QString &Path, platform::UniqueIDList aPIDL);
    void DeleteEntries(int From, int To);
    void DropOldestEntriesAboveCap();

    QStringList FPathHistory;
    std::vector<platform::UniqueIDList> FPIDLListPreviousNext;
    QStringList FPathListPreviousNext;
    int FCurrentIndex = -1;
    int FMaxItemsToKeep = 50;
};

// The history menus of a panel: all recent locations, or the steps back or
// forward.
enum THistoryMenuKind { hmkHistory, hmkBackward, hmkForward };

// One item of a history menu.
struct THistoryMenuItem {
    QString Path;       // the location to go to
    QString Caption;    // what the menu shows (display name of a namespace folder)
    int Tag = 0;        // back/forward entry index; 0 for recent locations
    int ImageIndex = -1; // system image list index, -1 for none
    bool Checked = false; // the panel's current location (recent locations only)
};

// The items of one history menu, in menu order; CurrentPath checks the
// recent location it equals.
QList<THistoryMenuItem> GetHistoryMenuItems(const THistorique &History, THistoryMenuKind Kind,
                                            const QString &CurrentPath);
// Empties Menu and fills it with Items: captions shortened to
// MaxCaptionWidth pixels, small system icons, the path as status tip.
// Choosing an item calls OnChosen with it.
void FillHistoryMenu(QMenu *Menu, const QList<THistoryMenuItem> &Items, int MaxCaptionWidth,
                     const std::function<void(const THistoryMenuItem &)> &OnChosen);

} // namespace panels
