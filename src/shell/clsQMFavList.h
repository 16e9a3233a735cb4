#pragma once

#include "platform/ItemIDList.h"

#include <QString>

#include <vector>

// The favourite folders of the main window: any shell item, also a virtual
// one, kept under an alias and a comment, shown on the favourites bar. The
// list lives in its own settings file, "QMFavorites.ini", beside the
// launcher bar's section, which it never touches.
namespace shell {

// soManual: the order the user gave by hand, kept as it is.
enum TSortOrder { soAscending, soDescending, soManual };

struct TFavItem {
    platform::UniqueIDList FullPIDL;
    QString Alias;
    QString Comment;
    // The parsing name (a file-system path, or the "::{GUID}" name).
    QString Path;
    QString DisplayName;
};

extern QString QMFavCreateCollision;
extern QString QMNoFavorites;

class TQMFavList {
public:
    int Count() const { return int(FItems.size()); }
    TSortOrder SortOrder() const { return FSortOrder; }
    void SetSortOrder(TSortOrder Value) { FSortOrder = Value; }
    // Whether the favourites bar is shown; stored with the list.
    bool Visible = true;

    // Appends a favourite for FullPidl (the caller keeps its list). A blank
    // alias becomes the item's display name. An alias already used asks
    // whether to replace that favourite; any answer but Yes adds nothing.
    // False when nothing was added.
    bool AddFav(PCItemIDList FullPidl, const QString &Comment, const QString &Alias);
    void SetAlias(int Index, const QString &Alias);
    void SetComment(int Index, const QString &Comment);
    void DeleteFavItem(int Index);
    // Moves favourite From to position To; from then on the list keeps the
    // user's order (SortList leaves it alone) until a sort order is set.
    // False when either index is out of range.
    bool MoveFav(int From, int To);

    // Out-of-range indexes give empty texts and no list.
    QString GetAlias(int Index) const;
    QString GetComment(int Index) const;
    QString GetDisplayName(int Index) const;
    QString GetPath(int Index) const;
    platform::UniqueIDList GetPIDL(int Index) const;
    // "alias - comment (path)", with the display name in place of the path
    // for an item outside the file system.
    QString GetHint(int Index) const;
    // Whether the favourite names an existing place (virtual folders count).
    bool IsValid(int Index) const;

    // By alias, case-insensitive in the user's locale, in the sort order;
    // nothing in the manual order.
    void SortList();

    // A missing file gives the default favourites; a favourite whose stored
    // identifier cannot be read is skipped. A list saved in the manual
    // order comes back in it.
    void LoadFromIni(const QString &IniPath, const QString &IniSection);
    // Replaces the section at once; the rest of the file is kept. A failure
    // leaves the previous file as it was and is answered with its reason.
    bool SaveToIni(const QString &IniPath, const QString &IniSection, QString *ErrorMessage = nullptr) const;

private:
    const TFavItem *Item(int Index) const;
    int IndexOfAlias(const QString &Alias) const;
    void AppendFav(PCItemIDList FullPidl, const QString &Comment, const QString &Alias);
    void AddDefaults();

    std::vector<TFavItem> FItems;
    TSortOrder FSortOrder = soAscending;
};

} // namespace shell
