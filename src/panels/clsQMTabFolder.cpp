/*
 * Keeps one record per folder tab in step with the tabs of a tab row, and writes them to and reads
 * them from a section of an INI file. A location comes in through SetTabInfos, which fills a
 * record or adds one, and ShowTab then passes caption, hint and padlock to the row. Record i
 * belongs to tab i, so adding, removing and moving must change the vector and the row alike.
 * Changes made in code run under TActiveTabChangeDetached, so that OnActiveTabChange does not take
 * them for a click. Choosing a tab stamps it with a rising number, from which TabFolderDelete
 * finds the tab to return to.
 */
#include "panels/clsQMTabFolder.h"

#include "foundation/libQMPIDLFcts.h"
#include "foundation/uIniFiles.h"
#include "platform/RawFile.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionTab>

#include <algorithm>

Q_LOGGING_CATEGORY(lcTabFolder, "qm.panels.tabfolder", QtInfoMsg)

namespace panels {

namespace {

// A text form of a list goes over several keys of at most this length.
constexpr int PIDLChunkLength = 1024;
// How long a save waits for another writer of the settings file.
constexpr quint32 SaveLockTimeoutMs = 5000;

QString Key(const char *Name, int Index)
{
    return QLatin1String(Name) + QString::number(Index);
}

// The dash keeps the two numbers apart: tab 1, chunk 11 gives "FullPIDL1-11" and tab 11, chunk 1
// gives "FullPIDL11-1".
QString ChunkKey(int Index, int Chunk)
{
    return Key("FullPIDL", Index) + u'-' + QString::number(Chunk);
}

QString BoolText(bool Value)
{
    return Value ? QStringLiteral("1") : QStringLiteral("0");
}

// A small padlock: the picture of a locked tab.
QIcon LockIcon()
{
    // Drawn on the first call and shared afterwards; a pixmap needs the GUI application to exist,
    // so this cannot be a namespace-level constant.
    static const QIcon icon = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(90, 90, 90), 1.6));
        // Qt counts angles in sixteenths of a degree, so this is a half circle. Its ends lie at
        // half the height of the rectangle, 1.5 + 8 / 2 = 5.5, where the two straight sides of the
        // shackle begin.
        painter.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
        painter.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
        painter.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 150, 30));
        painter.drawRoundedRect(QRectF(2.5, 7, 11, 8), 1.5, 1.5);
        return QIcon(pixmap);
    }();
    return icon;
}

// The text form of a list read back; null when the text is not a list this
// program can walk (a hand-edited or damaged file).
platform::UniqueIDList ListOfText(const QByteArray &Text, const QString &Section, int Index)
{
    // The exception stops here so that one damaged record costs only its own tab; let through, it
    // would end the whole load.
    try {
        return platform::UniqueIDList(foundation::StringToPIDL(Text));
    } catch (const std::exception &error) {
        qCWarning(lcTabFolder) << "Tab" << Index << "of" << Section << "skipped: its location is damaged:"
                               << error.what();
        return nullptr;
    }
}

} // namespace

// A tab bar takes a single "&" as the mark of a shortcut letter. Apply this once per text: "A&B"
// becomes "A&&B", and a second pass would give "A&&&&B".
QString EscapeAmpersands(const QString &Text)
{
    QString escaped = Text;
    return escaped.replace(u'&', QLatin1String("&&"));
}

QString TabCaptionOfText(const QString &Text)
{
    const qsizetype schemeEnd = Text.indexOf(QLatin1String("://"));
    if (schemeEnd > 0) {
        const qsizetype authorityStart = schemeEnd + 3;
        const qsizetype slash = Text.indexOf(u'/', authorityStart);
        QString authority = Text.mid(authorityStart, slash < 0 ? -1 : slash - authorityStart);
        // The last "@" ends the user part, so a password that contains "@" is still removed whole.
        // In "user:pw@host" the "@" is at 7 and the colon at 4, so three characters go.
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at > 0) {
            const qsizetype colon = authority.left(at).indexOf(u':');
            if (colon >= 0)
                authority.remove(colon, at - colon);
        }
        return EscapeAmpersands(Text.left(authorityStart) + authority);
    }
    QString path = Text;
    // Trailing slashes would leave an empty last element. The root keeps its single slash, and the
    // final line falls back to the path for it.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    QString last = path.mid(path.lastIndexOf(u'/') + 1);
    // Inside an archive, its folders follow the archive file's name after a
    // backslash: the caption is the innermost folder, or the archive.
    const qsizetype inner = last.indexOf(u'\\');
    // A backslash is also legal in a file name, so the part before it must name an existing file
    // to count as an archive. For "/data/a.zip\src\lib" that part is "/data/a.zip" and the caption
    // is "lib"; with nothing after the backslash it is "a.zip".
    if (inner > 0 && platform::IsFilePath(path.chopped(last.size() - inner))) {
        const QStringList folders = last.mid(inner).split(u'\\', Qt::SkipEmptyParts);
        last = folders.isEmpty() ? last.left(inner) : folders.last();
    }
    return EscapeAmpersands(last.isEmpty() ? path : last);
}

TFolderTabBar::TFolderTabBar(QWidget *Parent)
    : QTabBar(Parent)
{
    setDrawBase(false);
    // Lets the user drag tabs, which is why TTabFolder has to follow tabMoved with its records.
    setMovable(true);
    setDocumentMode(true);
    setAcceptDrops(true);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
}

void TFolderTabBar::mouseReleaseEvent(QMouseEvent *Event)
{
    // The base class finishes its own handling of the release first, so a receiver of MouseUp may
    // change the tabs.
    QTabBar::mouseReleaseEvent(Event);
    Q_EMIT MouseUp(Event->button(), Event->position().toPoint());
}

void TFolderTabBar::contextMenuEvent(QContextMenuEvent *Event)
{
    Q_EMIT ContextPopup(Event->pos());
}

void TFolderTabBar::paintEvent(QPaintEvent *Event)
{
    QTabBar::paintEvent(Event);
    const int active = currentIndex();
    if (active < 0)
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // drawRect with a one-pixel pen covers one pixel more than the width. A tab 100 pixels wide
    // gives a frame from pixel 3 to 96, so three pixels stay free on either side.
    painter.drawRect(tabRect(active).adjusted(3, 3, -4, -4));
}

TTabFolder::TActiveTabChangeDetached::TActiveTabChangeDetached(TTabFolder &Folder)
    : FFolder(Folder)
{
    // A counter and not a flag, because guards nest: LoadFromIni holds one while AddTab and
    // TabFolderChoose create their own. Changes are reported again when the last one is gone.
    ++FFolder.FActiveTabChangeDetached;
}

TTabFolder::TActiveTabChangeDetached::~TActiveTabChangeDetached()
{
    --FFolder.FActiveTabChangeDetached;
}

TTabFolder::TTabFolder(TFolderTabBar *aTabControl)
    : FTabControl(aTabControl)
{
    SetTabAutoFit(false);
    // The callbacks are tested when a signal arrives, not here, so the panel can set or clear them
    // at any time after construction.
    connect(FTabControl, &QTabBar::currentChanged, this, &TTabFolder::ActiveTabChanged);
    connect(FTabControl, &QTabBar::tabCloseRequested, this, &TTabFolder::TabClosing);
    connect(FTabControl, &QTabBar::tabMoved, this, &TTabFolder::TabMoved);
    connect(FTabControl, &QTabBar::tabBarDoubleClicked, this, [this](int Index) {
        if (OnDblClick)
            OnDblClick(Index);
    });
    connect(FTabControl, &TFolderTabBar::MouseUp, this, [this](Qt::MouseButton Button, const QPoint &Pos) {
        if (OnMouseUp)
            OnMouseUp(Button, Pos);
    });
    connect(FTabControl, &TFolderTabBar::ContextPopup, this, &TTabFolder::TCFolderTabsContextPopup);
}

TTabFolder::~TTabFolder()
{
    // The owner of the callback may already be partly destroyed at this point, so no change may
    // reach it while the tabs are removed.
    OnActiveTabChange = nullptr;
    const TActiveTabChangeDetached detached(*this);
    // FTabControl turns null when the row was destroyed first; the records are then freed with the
    // vector alone.
    while (FTabControl && Count() > 0)
        RemoveTab(Count() - 1);
}

void TTabFolder::ActiveTabChanged(int aIndex)
{
    // A moved tab stays the shown one: its record moved with it.
    if (aIndex == FCurrentUsedByClient)
        return;
    // Qt reports -1 when the row becomes empty, which InRange filters out. The current index is
    // not updated here: it changes when TabFolderChoose is called.
    if (FActiveTabChangeDetached == 0 && OnActiveTabChange && InRange(aIndex))
        OnActiveTabChange(aIndex);
}

void TTabFolder::SetTabAutoFit(bool Value)
{
    FTabAutoFit = Value;
    // The two ways to handle too many tabs exclude each other: captions are shortened to fit, or
    // they stay whole and the row scrolls.
    FTabControl->setElideMode(Value ? Qt::ElideRight : Qt::ElideNone);
    FTabControl->setUsesScrollButtons(!Value);
    FTabControl->setExpanding(false);
}

int TTabFolder::AddTab()
{
    auto item = std::make_unique<TFolderItem>();
    // A new tab counts as more recent than the existing ones even before it is chosen.
    item->Tag = ++FHighestTab;
    FItems.push_back(std::move(item));
    // The first tab added to an empty row becomes current at once and Qt signals it. Both
    // containers append, so the returned index is valid for the record too.
    const TActiveTabChangeDetached detached(*this);
    const int index = FTabControl->addTab(QString());
    UpdateCloseButtons();
    return index;
}

void TTabFolder::RemoveTab(int aIndex)
{
    if (!InRange(aIndex))
        return;
    const bool wasCurrent = aIndex == FCurrentUsedByClient;
    // The record goes before the tab, so Count() already has its new value for the tests below.
    FItems.erase(FItems.begin() + aIndex);
    {
        const TActiveTabChangeDetached detached(*this);
        FTabControl->removeTab(aIndex);
    }
    // Tabs behind the removed one move down, so the remembered index is dropped unless the last
    // tab was removed. With three tabs, removing tab 1 leaves Count() at 2 and forgets the index;
    // removing tab 2 keeps it. TabFolderDelete chooses a tab right afterwards.
    if (aIndex != Count())
        FCurrentUsedByClient = -1;
    if (wasCurrent) {
        FCurrentUsedByClient = -1;
        const TActiveTabChangeDetached detached(*this);
        FTabControl->setCurrentIndex(0);
    }
    UpdateCloseButtons();
}

void TTabFolder::UpdateCloseButtons()
{
    // A single remaining tab shows no close button, so the user cannot empty the row with it.
    FTabControl->setTabsClosable(Count() >= 2);
}

void TTabFolder::TabClosing(int aIndex)
{
    // Nothing is removed here; the receiver decides and calls TabFolderDelete if the tab is to go.
    if (OnTabCloseButtonClicked)
        OnTabCloseButtonClicked(aIndex);
}

void TTabFolder::TabMoved(int From, int To)
{
    // The row has already moved its tab, so only the records follow. Erasing before inserting
    // makes To the final position, as Qt means it.
    auto item = std::move(FItems[size_t(From)]);
    FItems.erase(FItems.begin() + From);
    FItems.insert(FItems.begin() + To, std::move(item));
    // Gives the new index of a tab after the move. From 0 to 2, tab 0 becomes 2, 1 becomes 0 and 2
    // becomes 1; from 2 to 0, tabs 0 and 1 each go up by one.
    const auto follow = [From, To](int Index) {
        if (Index == From)
            return To;
        if (From < Index && Index <= To)
            return Index - 1;
        if (To <= Index && Index < From)
            return Index + 1;
        return Index;
    };
    if (FCurrentUsedByClient >= 0)
        FCurrentUsedByClient = follow(FCurrentUsedByClient);
    // The index kept for the context menu could now name another tab.
    FTabUnderPopup = -1;
}

void TTabFolder::SetLocation(TFolderItem &Item, PCItemIDList aFullPIDL, const QString &aPath,
                             const QString &aDisplayName)
{
    if (aFullPIDL) {
        // The copy is made before the old list is released, so aFullPIDL may be the record's own
        // list. After this line only Item.FullPIDL may be read.
        Item.FullPIDL = platform::ILCloneUnique(aFullPIDL);
        Item.ParentFolder.reset();
        foundation::BindToParentFolder(Item.FullPIDL.get(), nullptr, Item.ParentFolder, Item.SimplePIDL);
        // An empty path or caption is derived from the list. A caption that is passed in is stored
        // as it is, so its "&" must already be doubled.
        Item.Path = aPath.isEmpty() ? foundation::PIDLToParsingName(Item.FullPIDL.get()) : aPath;
        Item.DisplayName = aDisplayName.isEmpty()
                               ? EscapeAmpersands(foundation::GetPIDLDisplayName(Item.FullPIDL.get()))
                               : aDisplayName;
        return;
    }
    Item.FullPIDL.reset();
    Item.SimplePIDL = nullptr;
    Item.ParentFolder.reset();
    Item.Path = aPath;
    Item.DisplayName = aDisplayName.isEmpty() ? TabCaptionOfText(aPath) : aDisplayName;
}

void TTabFolder::CopyLocation(TFolderItem &Item, const TFolderItem &From)
{
    // The copy gets its own list and binding, because SimplePIDL points into the list of its own
    // record. Lock and Tag are not copied: a duplicate starts unlocked.
    Item.FullPIDL = platform::ILCloneUnique(From.FullPIDL.get());
    Item.SimplePIDL = nullptr;
    Item.ParentFolder.reset();
    if (Item.FullPIDL)
        foundation::BindToParentFolder(Item.FullPIDL.get(), nullptr, Item.ParentFolder, Item.SimplePIDL);
    Item.Path = From.Path;
    Item.DisplayName = From.DisplayName;
    Item.FocusedItem = From.FocusedItem;
    Item.OffsetY = From.OffsetY;
    Item.SortColIndex = From.SortColIndex;
    Item.AscendingSort = From.AscendingSort;
    Item.ViewStyle = From.ViewStyle;
    Item.ShowThumb = From.ShowThumb;
}

void TTabFolder::SetTabInfos(int aIndex, PCItemIDList aFullPIDL, const QString &aPath, const QString &aFocusedItem,
                             const QString &aDisplayName, int SortCol, int aOffsetY, bool Ascending, int aViewStyle,
                             bool Thumbs, bool CreateNewTab, bool CreateTabBackgrnd, int CreateTabOverIdx)
{
    if (InRange(aIndex) && !CreateNewTab) {
        TFolderItem &locked = *FItems[size_t(aIndex)];
        // A locked tab asked to show a different location keeps its own and takes over only the
        // view values; the new location goes to another tab. The same location refreshes the
        // locked tab in place.
        if (locked.Lock && locked.FullPIDL && !platform::ILIsEqual(locked.FullPIDL.get(), aFullPIDL)) {
            locked.FocusedItem = aFocusedItem;
            locked.OffsetY = aOffsetY;
            locked.SortColIndex = SortCol;
            locked.AscendingSort = Ascending;
            locked.ViewStyle = aViewStyle;
            locked.ShowThumb = Thumbs;
            CreateNewTab = true;
            // The user has navigated, so the replacement tab comes to the front whatever the
            // caller asked for.
            CreateTabBackgrnd = false;
        }
    }
    if (CreateNewTab)
        aIndex = AddTab();
    if (!InRange(aIndex))
        return;
    TFolderItem &item = *FItems[size_t(aIndex)];
    // A locked tab keeps its caption, which may be an alias. A tab just added is unlocked and
    // takes the caption passed in.
    const QString displayName = item.Lock ? item.DisplayName : aDisplayName;
    // When duplicating, location and view come from the source record and the corresponding
    // arguments are ignored. AddTab appends, so CreateTabOverIdx still names the same tab.
    if (CreateNewTab && InRange(CreateTabOverIdx) && CreateTabOverIdx != aIndex) {
        CopyLocation(item, *FItems[size_t(CreateTabOverIdx)]);
    } else {
        SetLocation(item, aFullPIDL, aPath, displayName);
        item.FocusedItem = aFocusedItem;
        item.OffsetY = aOffsetY;
        item.SortColIndex = SortCol;
        item.AscendingSort = Ascending;
        item.ViewStyle = aViewStyle;
        item.ShowThumb = Thumbs;
    }
    ShowTab(aIndex);
    if (CreateNewTab && !CreateTabBackgrnd) {
        TabFolderChoose(aIndex);
        FCurrentUsedByClient = aIndex;
    }
}

void TTabFolder::ShowTab(int aIndex)
{
    const TFolderItem &item = *FItems[size_t(aIndex)];
    FTabControl->setTabText(aIndex, item.DisplayName);
    FTabControl->setTabToolTip(aIndex, GetHint(aIndex));
    FTabControl->setTabIcon(aIndex, item.Lock ? LockIcon() : QIcon());
}

bool TTabFolder::GetTabInfos(int aIndex, TTabInfos &Infos) const
{
    if (!InRange(aIndex))
        return false;
    const TFolderItem &item = *FItems[size_t(aIndex)];
    // Borrowed: the pointer dies when the record gets another location or is removed, so clone the
    // list to keep it longer.
    Infos.FullPIDL = item.FullPIDL.get();
    Infos.Path = item.Path;
    Infos.FocusedItem = item.FocusedItem;
    Infos.SortCol = item.SortColIndex;
    Infos.OffsetY = item.OffsetY;
    Infos.Ascending = item.AscendingSort;
    Infos.ViewStyle = item.ViewStyle;
    Infos.Thumbs = item.ShowThumb;
    return true;
}

QString TTabFolder::GetHint(int aIndex) const
{
    if (!InRange(aIndex))
        return {};
    const TFolderItem &item = *FItems[size_t(aIndex)];
    return item.DisplayName + QLatin1String(" - ") + item.Path;
}

void TTabFolder::TabFolderChoose(int aIndex)
{
    if (Count() == 0)
        return;
    if (!InRange(aIndex))
        aIndex = Count() - 1;
    {
        const TActiveTabChangeDetached detached(*this);
        FTabControl->setCurrentIndex(aIndex);
    }
    FCurrentUsedByClient = aIndex;
    // This stamp is what TabFolderDelete compares. With stamps 5, 9 and 7, closing the tab stamped
    // 9 returns to the one stamped 7.
    FItems[size_t(aIndex)]->Tag = ++FHighestTab;
    FTabControl->update();
}

void TTabFolder::TabFolderDelete(int aIndex, int ForceNextSelection)
{
    if (!InRange(aIndex))
        return;
    RemoveTab(aIndex);
    int next = ForceNextSelection;
    if (ForceNextSelection < 0) {
        next = Count() - 1;
        quint32 highest = 0;
        for (int i = 0; i < Count(); ++i)
            if (FItems[size_t(i)]->Tag > highest) {
                highest = FItems[size_t(i)]->Tag;
                next = i;
            }
    } else if (ForceNextSelection >= aIndex) {
        // ForceNextSelection counts the tabs as they were before the removal. Deleting tab 1 and
        // asking for tab 3 chooses tab 2. A result of -1 makes TabFolderChoose take the last tab.
        --next;
    }
    TabFolderChoose(next);
}

void TTabFolder::ToggleLockPageClick()
{
    if (InRange(FTabUnderPopup)) {
        TFolderItem &item = *FItems[size_t(FTabUnderPopup)];
        item.Lock = !item.Lock;
        ShowTab(FTabUnderPopup);
    }
    FTabUnderPopup = -1;
}

void TTabFolder::CloseAllUnlockedPageClick()
{
    // Going backwards keeps the indexes still to be visited valid while tabs disappear. With three
    // unlocked tabs, 2 and 1 are closed and the count test keeps tab 0.
    for (int i = Count() - 1; i >= 0 && Count() > 1; --i)
        if (!FItems[size_t(i)]->Lock)
            TabFolderDelete(i, -1);
}

void TTabFolder::TCFolderTabsContextPopup(const QPoint &MousePos)
{
    // The menu commands run later and have no position, so the tab is remembered here. Beside the
    // tabs it is -1, and ToggleLockPageClick then does nothing.
    FTabUnderPopup = FTabControl->tabAt(MousePos);
}

void TTabFolder::RenameTab(int aIndex, const QString &Alias)
{
    if (!InRange(aIndex))
        return;
    TFolderItem &item = *FItems[size_t(aIndex)];
    // A blank alias restores the caption derived from the location. Otherwise surrounding spaces
    // are kept as typed.
    if (!Alias.trimmed().isEmpty())
        item.DisplayName = EscapeAmpersands(Alias);
    else if (item.FullPIDL)
        item.DisplayName = EscapeAmpersands(foundation::GetPIDLDisplayName(item.FullPIDL.get()));
    else
        item.DisplayName = TabCaptionOfText(item.Path);
    ShowTab(aIndex);
}

void TTabFolder::LoadFromIni(const QString &IniFile, const QString &IniSection)
{
    try {
        const foundation::TMemIniFile ini(IniFile);
        LoadFromIni(ini, IniSection);
    } catch (const std::exception &error) {
        qCWarning(lcTabFolder) << "The tabs of" << IniSection << "could not be read from" << IniFile << ":"
                               << error.what();
        // Tabs added before the failure go as well, so the panel never starts with half a list.
        const TActiveTabChangeDetached detached(*this);
        while (Count() > 0)
            RemoveTab(Count() - 1);
    }
}

void TTabFolder::LoadFromIni(const foundation::TMemIniFile &Ini, const QString &IniSection)
{
    const TActiveTabChangeDetached detached(*this);
    FVisible = Ini.ReadBool(IniSection, QStringLiteral("Visible"), true);
    SetTabAutoFit(Ini.ReadBool(IniSection, QStringLiteral("TabAutoFit"), false));
    const int count = Ini.ReadInteger(IniSection, QStringLiteral("Count"), 0);
    // Tab index and record number differ once a record is skipped or tabs were there before, and
    // the second pass still needs the number to read "Active".
    struct TLoaded {
        int Index;
        int Record;
    };
    std::vector<TLoaded> loaded;
    for (int i = 0; i < count; ++i) {
        QByteArray text;
        // Chunks are numbered from 1 and end at the first missing or empty key, so a gap cuts the
        // text short.
        for (int chunk = 1;; ++chunk) {
            const QString part = Ini.ReadString(IniSection, ChunkKey(i, chunk), QString());
            if (part.isEmpty())
                break;
            text += part.toLatin1();
        }
        const QString path = Ini.ReadString(IniSection, Key("Path", i), QString());
        if (text.isEmpty() && path.isEmpty())
            continue;
        platform::UniqueIDList list;
        if (!text.isEmpty()) {
            list = ListOfText(text, IniSection, i);
            if (!list)
                continue;
        }
        const int index = AddTab();
        TFolderItem &item = *FItems[size_t(index)];
        item.FullPIDL = std::move(list);
        item.Path = path;
        item.DisplayName = Ini.ReadString(IniSection, Key("Alias", i), QString());
        item.SortColIndex = Ini.ReadInteger(IniSection, Key("SortColIndex", i), 0);
        item.AscendingSort = Ini.ReadBool(IniSection, Key("AscendingSort", i), true);
        item.ViewStyle = Ini.ReadInteger(IniSection, Key("ViewStyle", i), 3);
        item.ShowThumb = Ini.ReadBool(IniSection, Key("ShowThumb", i), false);
        item.Lock = Ini.ReadBool(IniSection, Key("Lock", i), false);
        loaded.push_back({index, i});
    }
    for (const TLoaded &tab : loaded) {
        TFolderItem &item = *FItems[size_t(tab.Index)];
        const bool locked = item.Lock;
        // Unlocked, the tab can be filled by SetTabInfos like any other. ToggleLockPageClick then
        // puts the lock back and shows the padlock.
        item.Lock = false;
        // SetTabInfos replaces the record's list, so it is handed a separate copy.
        const platform::UniqueIDList list = platform::ILCloneUnique(item.FullPIDL.get());
        SetTabInfos(tab.Index, list.get(), item.Path, item.FocusedItem, item.DisplayName, item.SortColIndex,
                    item.OffsetY, item.AscendingSort, item.ViewStyle, item.ShowThumb, false, true, -1);
        if (locked) {
            FTabUnderPopup = tab.Index;
            ToggleLockPageClick();
        }
        // A record without this key counts as active. If several are, the last one stays in front.
        if (Ini.ReadBool(IniSection, Key("Active", tab.Record), true))
            TabFolderChoose(tab.Index);
    }
    FTabControl->setUsesScrollButtons(!FTabAutoFit);
}

bool TTabFolder::SaveToIni(const QString &IniFile, const QString &IniSection) const
{
    QString reason;
    try {
        // Failure comes in two forms, a null result with a reason or an exception; both end in the
        // same warning and false.
        if (const auto ini = foundation::TMemIniFile::OpenForUpdate(IniFile, SaveLockTimeoutMs, &reason)) {
            SaveToIni(*ini, IniSection);
            ini->UpdateFile();
            return true;
        }
    } catch (const foundation::EIniFileError &error) {
        reason = error.Message();
    }
    qCWarning(lcTabFolder) << "The tabs of" << IniSection << "could not be saved to" << IniFile << ":" << reason;
    return false;
}

void TTabFolder::SaveToIni(foundation::TMemIniFile &Ini, const QString &IniSection) const
{
    // Old keys must go first: reading joins chunks until one is missing, so a leftover chunk of a
    // longer list would be appended to a shorter one.
    Ini.EraseSection(IniSection);
    Ini.WriteString(IniSection, QStringLiteral("Visible"), BoolText(FVisible));
    Ini.WriteString(IniSection, QStringLiteral("TabAutoFit"), BoolText(FTabAutoFit));
    Ini.WriteString(IniSection, QStringLiteral("Count"), QString::number(Count()));
    for (int i = 0; i < Count(); ++i) {
        const TFolderItem &item = *FItems[size_t(i)];
        // A list that names a file stands for an archive and is stored by its path, which can also
        // name a folder inside. Other lists are stored without a path, which SetLocation derives
        // again after loading.
        const bool archive = item.FullPIDL && platform::IsFilePath(foundation::PIDLToParsingName(item.FullPIDL.get()));
        if (!item.FullPIDL || archive) {
            Ini.WriteString(IniSection, Key("Path", i), item.Path);
        } else {
            const QString text = QString::fromLatin1(foundation::PIDLToString(item.FullPIDL.get()));
            // A text of 2500 characters goes into chunks 1 to 3 with 1024, 1024 and 452
            // characters.
            for (int chunk = 0; chunk * PIDLChunkLength < text.size(); ++chunk)
                Ini.WriteString(IniSection, ChunkKey(i, chunk + 1), text.mid(chunk * PIDLChunkLength, PIDLChunkLength));
        }
        Ini.WriteString(IniSection, Key("SortColIndex", i), QString::number(item.SortColIndex));
        Ini.WriteString(IniSection, Key("AscendingSort", i), BoolText(item.AscendingSort));
        Ini.WriteString(IniSection, Key("ViewStyle", i), QString::number(item.ViewStyle));
        Ini.WriteString(IniSection, Key("Lock", i), BoolText(item.Lock));
        Ini.WriteString(IniSection, Key("Active", i), BoolText(i == FCurrentUsedByClient));
        Ini.WriteString(IniSection, Key("ShowThumb", i), BoolText(item.ShowThumb));
        Ini.WriteString(IniSection, Key("Alias", i), item.DisplayName);
    }
}

} // namespace panels
