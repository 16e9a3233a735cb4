/*
 * Keeps a back/forward trail with a current index and a separate list of distinct recent paths,
 * and turns either into menu items. The trail is two parallel lists, path texts and owned ID
 * lists, which must change together; InsertEntry and DeleteEntries see to that. AddPath feeds both
 * histories, while the stepping methods only move the index. For a menu, GetHistoryMenuItems makes
 * the items and FillHistoryMenu the actions; a trail item's Tag goes back through
 * ChosenPathTagIndex.
 */
#include "panels/clsQMHistorique.h"

#include "foundation/clsQMImageList.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/libShellFileFcts.h"

#include <QAction>
#include <QCollator>
#include <QFontMetrics>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

#include <algorithm>
#include <exception>

namespace panels {

namespace {

// Back/forward entries kept per recent location.
constexpr int EntriesPerRecentLocation = 10;

const QString MenuIndexSeparator = QStringLiteral("%");
const QString NamespacePrefix = QStringLiteral("::{");

// A menu-list entry is "text%index"; the text may hold "%" itself, so the
// index follows the last one.
bool SplitMenuEntry(const QString &Entry, QString &Text, int &Index)
{
    const qsizetype separator = Entry.lastIndexOf(MenuIndexSeparator);
    bool ok = false;
    if (separator >= 0)
        Index = Entry.mid(separator + 1).toInt(&ok);
    if (ok)
        Text = Entry.left(separator);
    return ok;
}

// An empty result makes MenuItemOf show the path itself, so a failed lookup still leaves a
// readable item.
QString NamespaceDisplayName(const QString &Path, PCItemIDList PIDL)
{
    if (PIDL)
        return foundation::GetPIDLDisplayName(PIDL);
    try {
        return foundation::PathToDisplayName(Path);
    } catch (const std::exception &) {
        return QString();
    }
}

// The ID list, when there is one, is preferred to the path for both name and icon. Only "::{"
// paths get a looked-up name; others are shown as they are.
THistoryMenuItem MenuItemOf(const QString &Path, int Tag, PCItemIDList PIDL)
{
    THistoryMenuItem item;
    item.Path = Path;
    item.Tag = Tag;
    if (Path.startsWith(NamespacePrefix))
        item.Caption = NamespaceDisplayName(Path, PIDL);
    if (item.Caption.isEmpty())
        item.Caption = Path;
    // Other texts (an FTP address, a search) are not looked up: the
    // namespace would read them relative to the desktop folder.
    const bool absolute = Path.startsWith(u'/') || Path.startsWith(NamespacePrefix);
    if (PIDL)
        item.ImageIndex = foundation::GetPIDLIconIndex(PIDL);
    else if (absolute)
        item.ImageIndex = foundation::GetPathIconIndex(Path);
    return item;
}

// A MaxWidth of 0 or less means no limit.
QString ShortenedCaption(const QFontMetrics &Metrics, const QString &Caption, int MaxWidth)
{
    if (MaxWidth <= 0 || Metrics.horizontalAdvance(Caption) <= MaxWidth)
        return Caption;
    return foundation::EllipsizeText(Metrics, Caption, MaxWidth, false);
}

QIcon SmallIconOf(int ImageIndex)
{
    const int size = foundation::ImgListStyleSize(foundation::ilsSmall);
    const QImage picture = foundation::SystemImageOfIndex(ImageIndex, size);
    return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

} // namespace

THistorique::THistorique() = default;

// Going somewhere new cuts off the forward entries. With A, B, C and B current, adding D gives A,
// B, D, C and then A, B, D, with D current. A blank path joins the trail but not the recent list.
void THistorique::AddPath(const QString &Path, platform::UniqueIDList aPIDL)
{
    if (!Path.trimmed().isEmpty())
        RememberRecentLocation(Path);
    ++FCurrentIndex;
    InsertEntry(FCurrentIndex, Path, std::move(aPIDL));
    DeleteEntries(FCurrentIndex + 1, FPathListPreviousNext.size());
    DropOldestEntriesAboveCap();
}

// The trail owns a clone, so the caller keeps its own ID list.
void THistorique::AddPIDL(PCItemIDList aPIDL)
{
    AddPath(foundation::PIDLToParsingName(aPIDL), platform::UniqueIDList(platform::ILClone(aPIDL)));
}

// Moves the index as well as reading it, as GetPreviousPath does, so call just one of the two for
// a step. Null means no earlier entry, or an entry without an ID list.
PCItemIDList THistorique::GetPreviousID()
{
    if (!CanGoBackward())
        return nullptr;
    --FCurrentIndex;
    return PIDLListPreviousNext(FCurrentIndex);
}

PCItemIDList THistorique::GetNextID()
{
    if (!CanGoForward())
        return nullptr;
    ++FCurrentIndex;
    return PIDLListPreviousNext(FCurrentIndex);
}

QString THistorique::GetPreviousPath()
{
    if (!CanGoBackward())
        return QString();
    --FCurrentIndex;
    return FPathListPreviousNext.at(FCurrentIndex);
}

QString THistorique::GetNextPath()
{
    if (!CanGoForward())
        return QString();
    ++FCurrentIndex;
    return FPathListPreviousNext.at(FCurrentIndex);
}

void THistorique::ChosenPathTagIndex(int TagValue)
{
    SetCurrentIndex(TagValue);
}

// Nearest entry first. Blank texts are skipped, so a place in the menu does not tell the place in
// the trail; the index is therefore carried in the text, as in "/home%3".
void THistorique::GetPreviousItems(QStringList &PrevArray) const
{
    if (!CanGoBackward())
        return;
    for (int n = FCurrentIndex - 1; n >= 0; --n) {
        const QString &text = FPathListPreviousNext.at(n);
        if (!text.trimmed().isEmpty())
            PrevArray.append(text + MenuIndexSeparator + QString::number(n));
    }
}

void THistorique::GetNextItems(QStringList &NextArray) const
{
    if (!CanGoForward())
        return;
    for (int n = FCurrentIndex + 1; n < FPathListPreviousNext.size(); ++n) {
        const QString &text = FPathListPreviousNext.at(n);
        if (!text.trimmed().isEmpty())
            NextArray.append(text + MenuIndexSeparator + QString::number(n));
    }
}

// Sorts the whole array, including whatever the caller had in it.
void THistorique::GetHistoryItems(QStringList &HistoryArray) const
{
    HistoryArray.append(FPathHistory);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Texts equal but for case still get one fixed order.
    std::stable_sort(HistoryArray.begin(), HistoryArray.end(), [&collator](const QString &a, const QString &b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
}

// An index out of range is ignored. -1, no current entry, is accepted only while the trail is
// empty.
void THistorique::SetCurrentIndex(int Value)
{
    const int lowest = FPathListPreviousNext.isEmpty() ? -1 : 0;
    if (Value >= lowest && Value < FPathListPreviousNext.size())
        FCurrentIndex = Value;
}

// The trail keeps ownership; the pointer is good only until its entry is deleted.
PCItemIDList THistorique::PIDLListPreviousNext(int Index) const
{
    return Index >= 0 && Index < int(FPIDLListPreviousNext.size()) ? FPIDLListPreviousNext[Index].get() : nullptr;
}

// New paths go to the front, and a path already listed keeps its place. The oldest addition is
// dropped first, and a limit of 0 or less empties the list.
void THistorique::RememberRecentLocation(const QString &Path)
{
    if (!FPathHistory.contains(Path, Qt::CaseSensitive))
        FPathHistory.prepend(Path);
    while (FPathHistory.size() > std::max(0, FMaxItemsToKeep))
        FPathHistory.removeLast();
}

// Index may equal the size, which appends.
void THistorique::InsertEntry(int Index, const QString &Path, platform::UniqueIDList aPIDL)
{
    FPathListPreviousNext.insert(Index, Path);
    FPIDLListPreviousNext.insert(FPIDLListPreviousNext.begin() + Index, std::move(aPIDL));
}

// Removes From up to but not including To; an empty range does nothing.
void THistorique::DeleteEntries(int From, int To)
{
    if (From >= To)
        return;
    FPathListPreviousNext.remove(From, To - From);
    FPIDLListPreviousNext.erase(FPIDLListPreviousNext.begin() + From, FPIDLListPreviousNext.begin() + To);
}

// A limit of 20 locations allows 200 entries. With 201, the first is dropped and the current index
// goes from 200 to 199, still on the same entry. If nothing is left, the index becomes -1.
void THistorique::DropOldestEntriesAboveCap()
{
    const int cap = std::max(0, EntriesPerRecentLocation * FMaxItemsToKeep);
    const int excess = int(FPathListPreviousNext.size()) - cap;
    if (excess <= 0)
        return;
    DeleteEntries(0, excess);
    FCurrentIndex = std::max(FCurrentIndex - excess, FPathListPreviousNext.isEmpty() ? -1 : 0);
}

QList<THistoryMenuItem> GetHistoryMenuItems(const THistorique &History, THistoryMenuKind Kind,
                                            const QString &CurrentPath)
{
    QList<THistoryMenuItem> items;
    if (Kind == hmkHistory) {
        QStringList paths;
        History.GetHistoryItems(paths);
        for (const QString &path : std::as_const(paths)) {
            // Recent paths have no place in the trail, so their Tag is 0 and the Path must be used
            // to go there.
            THistoryMenuItem item = MenuItemOf(path, 0, nullptr);
            item.Checked = path == CurrentPath;
            items.append(item);
        }
        return items;
    }
    QStringList entries;
    if (Kind == hmkBackward)
        History.GetPreviousItems(entries);
    else
        History.GetNextItems(entries);
    for (const QString &entry : std::as_const(entries)) {
        QString path;
        int index = 0;
        // The index doubles as the item's Tag. It holds only until AddPath changes the trail, so
        // the items should be made afresh for each showing.
        if (SplitMenuEntry(entry, path, index))
            items.append(MenuItemOf(path, index, History.PIDLListPreviousNext(index)));
    }
    return items;
}

void FillHistoryMenu(QMenu *Menu, const QList<THistoryMenuItem> &Items, int MaxCaptionWidth,
                     const std::function<void(const THistoryMenuItem &)> &OnChosen)
{
    Menu->clear();
    const QFontMetrics metrics(Menu->font());
    for (const THistoryMenuItem &item : Items) {
        QString caption = ShortenedCaption(metrics, item.Caption, MaxCaptionWidth);
        // Shortened first, then each "&" is doubled, since a menu takes a single one as a shortcut
        // mark: "R&D" becomes "R&&D" and shows as "R&D". The other way round, the width would be
        // measured too large and a pair could be cut in two.
        QAction *action = Menu->addAction(SmallIconOf(item.ImageIndex), caption.replace(u'&', QStringLiteral("&&")));
        action->setStatusTip(item.Path);
        // Must precede setChecked, which has no effect on an action that is not checkable.
        action->setCheckable(item.Checked);
        action->setChecked(item.Checked);
        // Item and callback are captured by copy, because the action is triggered long after the
        // references passed in may have ended. Exceptions are caught here since they must not pass
        // through Qt's signal delivery.
        QObject::connect(action, &QAction::triggered, Menu, [OnChosen, item] {
            try {
                OnChosen(item);
            } catch (const std::exception &e) {
                qWarning("History menu: %s", e.what());
            }
        });
    }
}

} // namespace panels
