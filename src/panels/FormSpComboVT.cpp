/*
 * Shows a popup list from which the user picks a folder or a plain item, and opens a further popup
 * of the same type beside a row that has subfolders. A fill empties the list, then creates nodes
 * and inserts them as rows; icons for identifier-list rows are requested and arrive later as
 * events, matched by a request key. Mouse, keys and the hover timer lead to OpenSubList or to a
 * report through OnNeedToClose. A cascade reports to its parent list the same way, so a choice
 * climbs level by level to the owner. Nodes, captions and the view's model must change together.
 */
#include "panels/FormSpComboVT.h"

#include "foundation/MPThreadManagerQM.h"
#include "foundation/clsQMImageList.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/libShellFileFcts.h"
#include "foundation/uSettings.h"
#include "foundation/uSkinColors.h"
#include "foundation/uSkinEngine.h"
#include "panels/clsBaseFrmLVModel.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCollator>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <climits>

namespace panels {

using foundation::ScaledPixelTable;
using platform::UniqueIDList;

// Message of the EListError that both root fills throw for an empty list; OpenSubList catches it
// and takes the arrow off the row.
QString TPopupComboVT::QMFolderEmpty = QStringLiteral("Folder is empty");

namespace {

// Time between the mouse entering an arrow box and the opening of its list without a click.
constexpr int HoverDelayMs = 500;
constexpr int IconRequestPriority = 100;
constexpr int SmallIconSize = 16;

// Keys start at 1 and are shared by no two rows, not even of different popups, so an answer for a
// row that is gone matches no other row.
quint64 NextRequestKey()
{
    static std::atomic<quint64> counter{0};
    return ++counter;
}

// Restores the cursor however the listing ends.
class THourglass {
public:
    // Qt stacks override cursors, so this one needs exactly one restore, which the destructor
    // gives also when the listing throws.
    THourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~THourglass() { QApplication::restoreOverrideCursor(); }
    THourglass(const THourglass &) = delete;
    THourglass &operator=(const THourglass &) = delete;
};

// The last segment of a folder text, "/" and "\" alike; a trailing
// separator does not make the name empty.
QString FolderNameOfText(const QString &Path)
{
    QString text = Path;
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // "/data/music/" has become "\data\music\" and loses its last character here; the last
    // separator is then at index 5, and mid(6) gives "music". In a text without separators
    // lastIndexOf gives -1, and mid(0) returns all of it.
    while (text.size() > 1 && text.endsWith(QLatin1Char('\\')))
        text.chop(1);
    return text.mid(text.lastIndexOf(QLatin1Char('\\')) + 1);
}

// The monitor holding the point, else the one closest to it.
QRect MonitorBoundsNear(const QPoint &Point)
{
    if (QScreen *screen = QGuiApplication::screenAt(Point))
        return screen->availableGeometry();
    QRect best;
    qint64 bestDistance = LLONG_MAX;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect bounds = screen->availableGeometry();
        // The distance along an axis is 0 while the point is within the monitor's span. For a
        // monitor from 0 to 1919 and a point at x = 2000 it is 81; the squares are added, since
        // only the order of the distances matters. They are 64-bit, so large coordinates do not
        // overflow.
        const qint64 dx = std::max({bounds.left() - Point.x(), 0, Point.x() - bounds.right()});
        const qint64 dy = std::max({bounds.top() - Point.y(), 0, Point.y() - bounds.bottom()});
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = bounds;
        }
    }
    return best;
}

QColor SkinColorOr(foundation::TSkinComponent Component, foundation::TSkinState State, bool Text,
                   const QColor &Fallback)
{
    // The fallback from the palette serves two cases: no skin is in charge, or the skin leaves
    // this colour unset.
    if (!foundation::SkinIsInCharge(false))
        return Fallback;
    const foundation::TSkinOptionCategory &options = foundation::SkinManager().CurrentSkin().Options(Component, State);
    const foundation::TColor color = Text ? options.TextColor : options.Body.Color1;
    return color == foundation::clNone ? Fallback : foundation::ColorToQColor(color);
}

} // namespace

// The rows as the view sees them.
class TPopupComboRows : public QAbstractListModel {
public:
    explicit TPopupComboRows(TPopupComboVT *Popup) : QAbstractListModel(Popup), FPopup(Popup) {}

    int rowCount(const QModelIndex &Parent) const override
    {
        // Rows have no children: the model is a flat list, and a valid parent therefore answers 0.
        return Parent.isValid() ? 0 : int(FPopup->FShellList.size());
    }
    QVariant data(const QModelIndex &Index, int Role) const override
    {
        if (!Index.isValid() || Index.row() >= rowCount({}))
            return {};
        const TPopupComboVT::TShellNode &node = FPopup->Row(Index.row());
        // The tooltip repeats the caption, so a name shortened with an ellipsis can still be read
        // in full.
        if (Role == Qt::DisplayRole || Role == Qt::ToolTipRole)
            return node.IsSeparator ? QVariant() : QVariant(node.DisplayName);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex &Index) const override
    {
        // Without flags a separator can be neither selected nor made current, so the arrow keys
        // pass over it.
        if (!Index.isValid() || FPopup->Row(Index.row()).IsSeparator)
            return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

    // The popup changes FShellList itself and must do so between a Begin and its End; the view
    // otherwise works with a wrong number of rows.
    void BeginInsert(int Row) { beginInsertRows({}, Row, Row); }
    void EndInsert() { endInsertRows(); }
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }

private:
    TPopupComboVT *FPopup;
};

// Paints each row as a menu item: gutter with the icon, caption, and the
// box with the arrow of a row that opens a cascaded list.
class TPopupComboDelegate : public QStyledItemDelegate {
public:
    explicit TPopupComboDelegate(TPopupComboVT *Popup) : QStyledItemDelegate(Popup), FPopup(Popup) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // UpdateWindowSize multiplies the same height by the row count, so the window fits its
        // rows only while both use NodeHeight.
        return {FPopup->NameColumnWidth(), FPopup->NodeHeight()};
    }

    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const TPopupComboVT &popup = *FPopup;
        const TPopupComboVT::TShellNode &node = popup.Row(Index.row());
        const QPalette &palette = popup.VT->palette();
        const QRect row = Option.rect;
        const int margin = popup.TreeMargin();
        // The row of an open cascade stays lit while the mouse is in the cascade, hence the test
        // of Expanded.
        const bool hot = node.Expanded || node.HotTracked || Index == popup.VT->currentIndex();

        Painter->save();
        Painter->fillRect(row, BackgroundColor(palette));
        // With a margin of 4 the gutter is 4 * 3 / 2 + 16 = 22 pixels; outside menu style there is
        // none.
        const int gutter = popup.IsLikeMenu() ? margin * 3 / 2 + SmallIconSize : 0;
        if (gutter > 0)
            Painter->fillRect(QRect(row.left(), row.top(), gutter, row.height()), palette.color(QPalette::Button));
        // A separator is a line right of the gutter and nothing more. This early way out needs its
        // own restore to match the save above.
        if (node.IsSeparator) {
            const int y = row.center().y();
            Painter->setPen(palette.color(QPalette::Mid));
            Painter->drawLine(row.left() + gutter + 1, y, row.right() - 1, y);
            Painter->restore();
            return;
        }
        if (hot)
            Painter->fillRect(row.adjusted(1, 0, -1, 0), HotColor(palette));
        const QColor textColor = TextColor(palette, node, hot);
        if (node.HasSubFolder && popup.IsPIDLEnum())
            PaintArrowBox(*Painter, row, node.HotTrackedButton, textColor);

        int left = row.left() + margin;
        if (const foundation::TQMImageList *images = popup.Images()) {
            // The icon is centred in the gutter: 16 pixels wide in a gutter of 22, it starts 3
            // pixels in. Without a gutter it starts at the margin.
            const int iconLeft = gutter > 0 ? row.left() + (gutter - images->Width()) / 2 : left;
            PaintIcon(*Painter, *images, node, QPoint(iconLeft, row.top() + (row.height() - images->Height()) / 2));
            left = std::max(left, iconLeft + images->Width() + margin);
        }
        // The caption starts behind whichever reaches further. With the numbers above the icon
        // leads to 3 + 16 + 4 = 23 and the gutter to 22 + 4 = 26, so 26 is used.
        if (gutter > 0)
            left = std::max(left, row.left() + gutter + margin);
        // The text ends one margin before the end of the name column, which leaves the arrow box
        // free: a column of 200 and a start at 26 give 170 pixels.
        const QRect textRect(left, row.top(), row.left() + popup.NameColumnWidth() - margin - left, row.height());
        QFont font = popup.VT->font();
        font.setBold(node.Bolded);
        Painter->setFont(font);
        Painter->setPen(textColor);
        const QString caption = QFontMetrics(font).elidedText(node.DisplayName, Qt::ElideRight, textRect.width());
        Painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
        Painter->restore();
    }

private:
    QColor BackgroundColor(const QPalette &Palette) const
    {
        if (!FPopup->IsLikeMenu())
            return Palette.color(QPalette::Base);
        return SkinColorOr(foundation::skncPopup, foundation::sknsNormal, false, Palette.color(QPalette::Window));
    }
    QColor HotColor(const QPalette &Palette) const
    {
        const auto component = FPopup->IsLikeMenu() ? foundation::skncMenuItem : foundation::skncListItem;
        return SkinColorOr(component, foundation::sknsHotTrack, false, Palette.color(QPalette::Highlight));
    }
    QColor TextColor(const QPalette &Palette, const TPopupComboVT::TShellNode &Node, bool Hot) const
    {
        const bool hotText = FPopup->IsLikeMenu() ? Node.HotTracked || Hot : Hot;
        const auto component = FPopup->IsLikeMenu() ? foundation::skncMenuItem : foundation::skncListItem;
        const QColor fallback = Palette.color(hotText ? QPalette::HighlightedText : QPalette::Text);
        return SkinColorOr(component, hotText ? foundation::sknsHotTrack : foundation::sknsNormal, true, fallback);
    }

    static void PaintArrowBox(QPainter &Painter, const QRect &Row, bool Framed, const QColor &Color)
    {
        const int width = ScaledPixelTable[SmallIconSize];
        // The right edge of a QRect is its last pixel, so the 1 added makes the box end exactly at
        // the row's edge; the adjustment then keeps a border of one pixel.
        const QRect box = QRect(Row.right() - width + 1, Row.top(), width, Row.height()).adjusted(1, 1, -1, -1);
        if (Framed) {
            Painter.setPen(Color);
            Painter.setBrush(Qt::NoBrush);
            // An outline covers one pixel more than the rectangle's size in both directions, hence
            // the smaller rectangle.
            Painter.drawRect(box.adjusted(0, 0, -1, -1));
        }
        const int half = ScaledPixelTable[3];
        const QPoint centre = box.center();
        QPainterPath triangle;
        // For a half of 3 the triangle runs from 1 pixel left of the centre to 2 right of it and 3
        // up and down; the two roundings make its width 3 again.
        triangle.moveTo(centre.x() - half / 2, centre.y() - half);
        triangle.lineTo(centre.x() - half / 2, centre.y() + half);
        triangle.lineTo(centre.x() + (half + 1) / 2, centre.y());
        triangle.closeSubpath();
        Painter.setRenderHint(QPainter::Antialiasing, true);
        Painter.fillPath(triangle, Color);
        Painter.setRenderHint(QPainter::Antialiasing, false);
    }

    static void PaintIcon(QPainter &Painter, const foundation::TQMImageList &Images,
                          const TPopupComboVT::TShellNode &Node,
                          const QPoint &TopLeft)
    {
        const QImage icon = Images.Image(Node.Expanded ? Node.OpenedImageIndex : Node.ClosedImageIndex);
        if (icon.isNull())
            return;
        // A ghosted row shows icon and overlay at half strength. The opacity is put back at the
        // end, since the caption is painted next with the same painter.
        Painter.setOpacity(Node.IsGhosted ? 0.5 : 1.0);
        Painter.drawImage(TopLeft, icon);
        const QImage overlay = Images.Image(foundation::SystemImageIndexOfOverlay(Node.OverlayIndex));
        if (!overlay.isNull())
            Painter.drawImage(TopLeft, overlay);
        Painter.setOpacity(1.0);
    }

    TPopupComboVT *FPopup;
};

TPopupComboVT::TPopupComboVT(QWidget *AOwner) : QWidget(AOwner, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("PopupComboVT"));
    setWindowTitle(QStringLiteral("PopupComboVT"));
    // The popup appears without taking the activation from the window that opened it.
    setAttribute(Qt::WA_ShowWithoutActivating);

    SpTBXPanel1 = new foundation::TSkinnedPanel(this);
    SpTBXPanel1->setObjectName(QStringLiteral("SpTBXPanel1"));
    SpTBXPanel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    SpTBXPanel1->SetTBXStyleBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(SpTBXPanel1);

    VT = new QListView(SpTBXPanel1);
    VT->setObjectName(QStringLiteral("VT"));
    VT->setFrameShape(QFrame::NoFrame);
    VT->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    VT->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    VT->setSelectionMode(QAbstractItemView::SingleSelection);
    VT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VT->setUniformItemSizes(true);
    // Without tracking, moves would arrive only while a button is held, and TrackMouse needs them
    // at all times.
    VT->setMouseTracking(true);
    VT->viewport()->setMouseTracking(true);
    auto *inner = new QVBoxLayout(SpTBXPanel1);
    // The margins leave room for the panel's frame, which UpdateWindowSize counts as twice the
    // frame width.
    inner->setContentsMargins(SpTBXPanel1->frameWidth(), SpTBXPanel1->frameWidth(), SpTBXPanel1->frameWidth(),
                              SpTBXPanel1->frameWidth());
    inner->addWidget(VT);

    FRows = new TPopupComboRows(this);
    VT->setModel(FRows);
    VT->setItemDelegate(new TPopupComboDelegate(this));
    // Both are watched, because keys go to the view while mouse events and resizes go to its
    // viewport.
    VT->installEventFilter(this);
    VT->viewport()->installEventFilter(this);

    FHoverTimer = new QTimer(this);
    FHoverTimer->setSingleShot(true);
    FHoverTimer->setInterval(HoverDelayMs);
    connect(FHoverTimer, &QTimer::timeout, this, &TPopupComboVT::HoverTimerFired);

    // Comes last because it repaints the view's viewport, which must exist by then.
    SetImages(&foundation::SmallSysImageList());
}

// Answers still on their way find the window gone and are freed unread.
TPopupComboVT::~TPopupComboVT() = default;

int TPopupComboVT::NodeHeight() const
{
    // The scaled minimum holds for small fonts; a larger font makes the rows grow, so its text is
    // not cut.
    return std::max(ScaledPixelTable[17], VT->fontMetrics().height() + 3);
}

int TPopupComboVT::ArrowColumnWidth() const
{
    return ScaledPixelTable[24];
}

int TPopupComboVT::TreeMargin() const
{
    return ScaledPixelTable[4];
}

void TPopupComboVT::SetItemIndex(quint32 Value)
{
    FItemIndex = Value;
    // A value beyond the rows makes an invalid index, which stands for no row; so does 0xFFFFFFFF,
    // which becomes -1.
    VT->setCurrentIndex(FRows->index(int(Value)));
}

void TPopupComboVT::SetIsLikeMenu(bool Value)
{
    FIsLikeMenu = Value;
    VT->viewport()->update();
}

void TPopupComboVT::SetIsPIDLEnum(bool Value)
{
    FIsPIDLEnum = Value;
    // The arrow column is part of the window's width, so switching it calls for new sizes and not
    // just a repaint.
    FormResize();
}

void TPopupComboVT::SetImages(const foundation::TQMImageList *Value)
{
    // Only the pointer is kept: the image list must live as long as the popup uses it. With null,
    // rows are painted and measured without icons.
    FImages = Value;
    VT->viewport()->update();
}

void TPopupComboVT::BeginFill()
{
    CleanAllItems();
    // InsertRow only ever raises this width, so without the reset a new fill would stay as wide as
    // the old one.
    FLongestText = 0;
    SetImages(&foundation::SmallSysImageList());
}

void TPopupComboVT::SetRootPIDL(PItemIDList Value)
{
    if (!Value)
        return;
    // The popup takes over the list it is given, and holds it from here on so that an exception in
    // the fill still frees it.
    UniqueIDList root(Value);
    BeginFill();
    // Set after BeginFill, which clears the old root along with the rows.
    FRootPIDL = std::move(root);
    FRootPath.clear();
    {
        THourglass hourglass;
        foundation::TIDListArray list;
        if (ModelInUse)
            ModelInUse->EnumeratePIDL(FRootPIDL.get(), true, ShowHidden, list);
        else
            EnumerateShellSubFolders(FRootPIDL.get(), ShowHidden, list);
        // Each item of the list passes into the ownership of the row made for it.
        for (PItemIDList item : std::as_const(list))
            AddPIDLItem(item, -1);
    }
    // Thrown after the old rows are gone, so the caller is left with an empty popup and must not
    // show it as filled.
    if (FShellList.empty())
        throw EListError(QMFolderEmpty.toStdString());
    // The desktop and the drives keep the order in which they were listed; other folders are
    // sorted by caption.
    if (!platform::ILIsEqual(FRootPIDL.get(), foundation::DesktopPIDL)
        && !platform::ILIsEqual(FRootPIDL.get(), foundation::DrivesPIDL))
        SortRows();
    // Looked up after sorting, since sorting moves the rows; showEvent scrolls to this one.
    const auto bolded =
        std::find_if(FShellList.begin(), FShellList.end(), [](const auto &node) { return node->Bolded; });
    FBoldedNode = bolded == FShellList.end() ? -1 : int(bolded - FShellList.begin());
}

void TPopupComboVT::SetRootPath(const QString &Value)
{
    if (Value.isEmpty())
        return;
    BeginFill();
    FRootPath = Value;
    {
        THourglass hourglass;
        QStringList list;
        // Without a model the list stays empty and the call ends in the exception below. Rows keep
        // the model's order, as nothing sorts them here.
        if (ModelInUse)
            ModelInUse->EnumeratePath(FRootPath, true, true, ShowHidden, list);
        for (const QString &item : std::as_const(list))
            AddStringItem(item, -1);
    }
    if (FShellList.empty())
        throw EListError(QMFolderEmpty.toStdString());
}

void TPopupComboVT::SortRows()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A reset, because any row may move. The sort is stable, so equal captions, also those
    // differing only in case, keep their listing order.
    FRows->BeginReset();
    std::stable_sort(FShellList.begin(), FShellList.end(), [&collator](const auto &a, const auto &b) {
        return collator.compare(a->DisplayName, b->DisplayName) < 0;
    });
    // The captions are rebuilt from the sorted nodes, so that one index means the same row in both
    // lists.
    FItems.clear();
    for (const auto &node : FShellList)
        FItems.append(node->DisplayName);
    FRows->EndReset();
}

void TPopupComboVT::AddPIDLItem(PItemIDList FullItemToAdd, int PosInList)
{
    auto node = std::make_unique<TShellNode>();
    // From here the row owns the list passed in, and the caller must not free it.
    node->FullPIDL.reset(FullItemToAdd);
    node->RequestKey = NextRequestKey();
    foundation::BindToParentFolder(node->FullPIDL.get(), nullptr, node->ShellFolder, node->SimplePIDL);
    // The general folder icon stands in for both states until the requested icons arrive.
    const int openFolderIcon = foundation::GetSysIconIndexByExt(QString(), true, foundation::FILE_ATTRIBUTE_DIRECTORY);
    node->ClosedImageIndex = openFolderIcon;
    node->OpenedImageIndex = openFolderIcon;
    node->IsShared = foundation::IsSharedItem(node->ShellFolder, node->SimplePIDL);
    node->HasSubFolder = foundation::HasSubFoldersItem(node->ShellFolder, node->SimplePIDL);
    node->DisplayName = foundation::GetChildDisplayName(node->ShellFolder, node->SimplePIDL, platform::SHGDN_NORMAL);
    // Bold marks the rows on the way to the highlighted folder; with false, an ancestor at any
    // depth counts, not just the direct parent.
    node->Bolded = PIDLPathToHighlight && platform::ILIsParent(node->FullPIDL.get(), PIDLPathToHighlight, false);
    node->IsGhosted = foundation::IsGhostedItem(node->ShellFolder, node->SimplePIDL);
    // Must come before the insertion, which moves the node away.
    RequestIcons(*node);
    InsertRow(std::move(node), PosInList);
}

void TPopupComboVT::AddStringItem(const QString &aFullPath, int PosInList)
{
    auto node = std::make_unique<TShellNode>();
    node->RequestKey = NextRequestKey();
    node->FullPath = aFullPath;
    node->ClosedImageIndex = foundation::GetSysIconIndexByExt(QString(), false, foundation::FILE_ATTRIBUTE_DIRECTORY);
    node->OpenedImageIndex = foundation::GetSysIconIndexByExt(QString(), true, foundation::FILE_ATTRIBUTE_DIRECTORY);
    // FullPIDL stays null in these rows, which is how OpenSubList knows to fill the cascade by
    // path. No icon is requested for them.
    node->HasSubFolder = ModelInUse && ModelInUse->HasSubFolder(aFullPath);
    node->DisplayName = FolderNameOfText(aFullPath);
    InsertRow(std::move(node), PosInList);
}

void TPopupComboVT::AddItem(const QString &ItemToAdd, const QString &KeyWStr, int ImageIndex, int PosInList)
{
    auto node = std::make_unique<TShellNode>();
    node->RequestKey = NextRequestKey();
    node->DisplayName = ItemToAdd;
    node->Tag = KeyWStr;
    node->ClosedImageIndex = ImageIndex;
    node->OpenedImageIndex = ImageIndex;
    // A caption of exactly "-" makes a separator, which cannot be chosen.
    node->IsSeparator = ItemToAdd == QLatin1String("-");
    InsertRow(std::move(node), PosInList);
}

void TPopupComboVT::SetItems(const QStringList &Value)
{
    // The items are added behind the rows already there, without an image; nothing is cleared.
    for (const QString &item : Value)
        AddItem(item, QString(), -1, -1);
}

void TPopupComboVT::InsertRow(std::unique_ptr<TShellNode> Node, int PosInList)
{
    // A negative position or one at or past the end means the end: with 5 rows, -1, 5 and 9 all
    // give 5, while 2 stays 2.
    const int position = PosInList < 0 || PosInList >= ItemCount() ? ItemCount() : PosInList;
    // Read now, because the node is moved into the list before caption and weight are used.
    const QString caption = Node->DisplayName;
    const bool bold = Node->Bolded;
    FRows->BeginInsert(position);
    FShellList.insert(FShellList.begin() + position, std::move(Node));
    FItems.insert(position, caption);
    FRows->EndInsert();
    // Keeps the index on the same row: with row 3 bold, an insertion at 2 or 3 makes it 4, and one
    // at 4 leaves it. While no row is noted it is -1 and stays so.
    if (FBoldedNode >= position)
        ++FBoldedNode;
    QFont font = VT->font();
    // Bold text is wider, so the caption is measured in the weight it is painted with.
    font.setBold(bold);
    FLongestText = std::max(FLongestText, QFontMetrics(font).horizontalAdvance(caption) + 3 * TreeMargin());
    UpdateWindowSize();
}

void TPopupComboVT::UpdateWindowSize()
{
    const int chrome = 2 * SpTBXPanel1->frameWidth();
    const int rowsHeight = ItemCount() * NodeHeight();
    int width = FLongestText + 2 * TreeMargin();
    if (FIsPIDLEnum)
        width += ArrowColumnWidth() + 2 * TreeMargin();
    if (FImages)
        width += FImages->Width() + 2 * TreeMargin();
    if (FIsLikeMenu)
        width += TreeMargin() * 3 / 2;
    // Rows that do not fit the maximum height bring up the scroll bar, whose width is added so
    // that it does not cover captions. Forty rows of 20 need 800 pixels: under a maximum of 600
    // the bar is counted, and resize then keeps the height at 600.
    if (rowsHeight + chrome > maximumHeight())
        width += VT->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, VT);
    resize(width + chrome, rowsHeight + chrome);
}

void TPopupComboVT::FormResize()
{
    UpdateWindowSize();
    // The viewport may get its new width only later, through the layout; the resize case of the
    // event filter then sets the column again.
    UpdateNameColumn();
}

void TPopupComboVT::UpdateNameColumn()
{
    const int client = VT->viewport()->width();
    // For a viewport of 200 and an arrow column of 24 the names get 176 pixels, and x from 176 to
    // 199 counts as the arrow column.
    FNameColumnWidth = FIsPIDLEnum ? client - ArrowColumnWidth() : client;
    VT->viewport()->update();
}

void TPopupComboVT::CleanAllItems()
{
    // Answers still waiting belong to rows that are about to go, so they are dropped first.
    DiscardIconAnswers();
    FHoverTimer->stop();
    FRows->BeginReset();
    FShellList.clear();
    FItems.clear();
    FRootPIDL.reset();
    FBoldedNode = -1;
    FRows->EndReset();
    FIsShowingSubMenu = false;
    if (FSubForm) {
        // Cleared before hiding, so that the cascade cannot report back to a list that is being
        // emptied.
        FSubForm->OnNeedToClose = nullptr;
        FSubForm->HideList();
        // It may be the list whose event is being handled right now.
        FSubForm->deleteLater();
        FSubForm = nullptr;
    }
}

void TPopupComboVT::CorrectFormPosition(int LeftEdgeOfCaller)
{
    const QRect monitor = MonitorBoundsNear(pos());
    int top = y();
    int left = x();
    // The bottom of a QRect is its last pixel, so the first one outside is bottom + 1.
    if (top + height() > monitor.bottom() + 1)
        top = monitor.bottom() + 1 - height();
    // A cascade that does not fit on the right goes to the left of its caller: at x = 1800 and 200
    // wide it passes a monitor ending at 1919, and with the caller's edge at 1500 it moves to
    // 1300.
    if (left + width() > monitor.right() + 1)
        left = LeftEdgeOfCaller - width();
    // Applied last, so the top left corner wins: of a list larger than the monitor the first rows
    // stay in view.
    top = std::max(top, monitor.top());
    left = std::max(left, monitor.left());
    move(left, top);
}

void TPopupComboVT::RequestIcons(const TShellNode &Node)
{
    // Closed and open icon are separate requests under the same row key; the answer tells by its
    // open flag which one it is.
    for (const bool open : {false, true}) {
        auto request = std::make_unique<foundation::TShellIconThreadRequest>();
        request->SetID(foundation::IconThreadRequestID);
        request->SetPIDL(Node.FullPIDL.get());
        request->SetWindow(this);
        request->SetItem(Node.RequestKey);
        request->SetLarge(false);
        request->SetOpen(open);
        request->SetPriority(IconRequestPriority);
        foundation::GlobalThreadManager().AddRequest(std::move(request), true);
    }
    // Remembered so that DiscardIconAnswers can skip the thread manager for lists that asked for
    // nothing.
    FIconsRequested = true;
}

void TPopupComboVT::DiscardIconAnswers()
{
    if (!FIconsRequested)
        return;
    foundation::GlobalThreadManager().FlushMessageCache(this, foundation::IconThreadRequestID, 0);
    FIconsRequested = false;
}

bool TPopupComboVT::event(QEvent *Event)
{
    if (Event->type() == QEvent::Type(foundation::WM_COMMONTHREADCALLBACK)) {
        IconAnswered(Event);
        return true;
    }
    return QWidget::event(Event);
}

void TPopupComboVT::IconAnswered(QEvent *Event)
{
    foundation::TCommonThreadRequest *request = static_cast<foundation::TWMThreadRequest *>(Event)->Request;
    const auto *icon = dynamic_cast<const foundation::TShellIconThreadRequest *>(request);
    if (icon && icon->ID() == foundation::IconThreadRequestID && !icon->Failed()) {
        // Searched by key and not by position, since sorting and insertions may have moved the row
        // after the request was made.
        const auto row = std::find_if(FShellList.begin(), FShellList.end(),
                                      [icon](const auto &node) { return node->RequestKey == icon->Item(); });
        if (row != FShellList.end() && (*row)->FullPIDL
            && platform::ILIsEqual((*row)->FullPIDL.get(), icon->PIDL())) {
            TShellNode &node = **row;
            node.OverlayIndex =
                foundation::GetPIDLOverlayIndex(node.FullPIDL.get(), node.IsShared && foundation::ForceSharedOverlay);
            (icon->Open() ? node.OpenedImageIndex : node.ClosedImageIndex) = icon->ImageIndex();
            RepaintRow(int(row - FShellList.begin()));
        }
    }
    // Reached on every path, also for ignored answers: the receiver of the event has to give the
    // request back.
    request->Release();
}

int TPopupComboVT::RowAt(const QPoint &ViewportPos) const
{
    const QModelIndex index = VT->indexAt(ViewportPos);
    // Below the last row there is no index, and -1 tells the callers so.
    return index.isValid() ? index.row() : -1;
}

bool TPopupComboVT::InArrowColumn(const QPoint &ViewportPos) const
{
    return FIsPIDLEnum && ViewportPos.x() >= FNameColumnWidth && ViewportPos.x() < VT->viewport()->width();
}

void TPopupComboVT::RepaintRow(int RowIndex)
{
    if (RowIndex >= 0 && RowIndex < ItemCount())
        VT->viewport()->update(VT->visualRect(FRows->index(RowIndex)));
}

void TPopupComboVT::RepaintRows()
{
    VT->viewport()->update();
}

void TPopupComboVT::TrackMouse(const QPoint &ViewportPos)
{
    const int row = RowAt(ViewportPos);
    for (int i = 0; i < ItemCount(); ++i) {
        TShellNode &node = *FShellList[size_t(i)];
        // One pass takes the mark off the row the mouse left and puts it on the one it entered; a
        // row of -1 clears them all.
        if (node.HotTracked != (i == row)) {
            node.HotTracked = i == row;
            RepaintRow(i);
        }
    }
    if (row >= 0 && InArrowColumn(ViewportPos)) {
        // Only entering a box starts the timer. Moves within the same box leave it running, so the
        // delay counts from the entry and not from the last move.
        if (!FShellList[size_t(row)]->HotTrackedButton) {
            FHoverTimer->stop();
            for (auto &node : FShellList)
                node->HotTrackedButton = false;
            FShellList[size_t(row)]->HotTrackedButton = true;
            FHoverTimer->start();
        }
    } else {
        // The timer may still run, but HoverTimerFired opens nothing when it finds no marked box.
        for (auto &node : FShellList)
            node->HotTrackedButton = false;
    }
    RepaintRows();
}

void TPopupComboVT::ClearHotTracking()
{
    for (auto &node : FShellList) {
        node->HotTracked = false;
        node->HotTrackedButton = false;
    }
    RepaintRows();
}

void TPopupComboVT::HoverTimerFired()
{
    const auto row = std::find_if(FShellList.begin(), FShellList.end(),
                                  [](const auto &node) { return node->HotTrackedButton; });
    if (row == FShellList.end())
        return;
    if (foundation::CanFocusControl(VT))
        VT->setFocus();
    OpenSubList(int(row - FShellList.begin()));
}

void TPopupComboVT::MouseReleased(const QPoint &ViewportPos)
{
    const int row = RowAt(ViewportPos);
    if (row < 0)
        return;
    // The mark comes from the last mouse move: a click on the arrow box opens the cascade at once,
    // a click elsewhere chooses the current row, which the view set on the press.
    if (FShellList[size_t(row)]->HotTrackedButton)
        OpenSubList(row);
    else
        ChooseFocusedRow();
}

bool TPopupComboVT::HandleKey(int Key)
{
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ChooseFocusedRow();
        return true;
    case Qt::Key_Escape:
    // Left acts like Escape, so in a cascade it leads back to the parent list, as Right leads into
    // the next one.
    case Qt::Key_Left:
        CancelList();
        return true;
    case Qt::Key_Right:
        if (VT->currentIndex().isValid())
            OpenSubList(VT->currentIndex().row());
        return true;
    default:
        // Keys not handled here go on to the view, which moves the current row with Up and Down.
        return false;
    }
}

bool TPopupComboVT::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == VT && Event->type() == QEvent::KeyPress)
        return HandleKey(static_cast<QKeyEvent *>(Event)->key());
    if (Watched != VT->viewport())
        return QWidget::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::MouseMove:
        // The event is not consumed, so the view still sees the move.
        TrackMouse(static_cast<QMouseEvent *>(Event)->position().toPoint());
        break;
    case QEvent::Leave:
        ClearHotTracking();
        break;
    case QEvent::Resize:
        UpdateNameColumn();
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton) {
            MouseReleased(static_cast<QMouseEvent *>(Event)->position().toPoint());
            // Consumed, because the handler may have closed the list or opened a cascade; the view
            // must not act on the release as well.
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TPopupComboVT::keyPressEvent(QKeyEvent *Event)
{
    if (!HandleKey(Event->key()))
        QWidget::keyPressEvent(Event);
}

void TPopupComboVT::mousePressEvent(QMouseEvent *Event)
{
    // An open popup also receives presses outside its own area. Such a press means the user turned
    // away, and its global position lets a parent list check whether it was hit.
    if (!rect().contains(Event->position().toPoint())) {
        LoseActivation(Event->globalPosition().toPoint());
        return;
    }
    QWidget::mousePressEvent(Event);
}

void TPopupComboVT::closeEvent(QCloseEvent *Event)
{
    QWidget::closeEvent(Event);
    // A close that did not come from HideList counts as a loss of focus without a mouse press.
    if (!FHidingByUs && isVisible())
        LoseActivation(std::nullopt);
}

void TPopupComboVT::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    foundation::SkinControlTree(this);
    FormResize();
    // Scrolls after FormResize, when the window has the size for its rows.
    if (FBoldedNode >= 0)
        VT->scrollTo(FRows->index(FBoldedNode));
}

void TPopupComboVT::HideList()
{
    FHidingByUs = true;
    FHoverTimer->stop();
    DiscardIconAnswers();
    hide();
    FHidingByUs = false;
}

void TPopupComboVT::LoseActivation(std::optional<QPoint> PressAt)
{
    // With a cascade open, the loss is the cascade's to report; this list then decides in
    // CascadeClosed.
    if (FIsShowingSubMenu)
        return;
    FLastOutsidePress = PressAt;
    HideList();
    if (const TOnNeedToClose handler = OnNeedToClose)
        handler(this, true, false, true, nullptr, QString());
}

void TPopupComboVT::ChooseFocusedRow()
{
    const QModelIndex focused = VT->currentIndex();
    if (!focused.isValid() || Row(focused.row()).IsSeparator)
        return;
    const TShellNode &node = Row(focused.row());
    // The handler is copied, because CascadeClosed clears the sender's OnNeedToClose while this
    // call is still running. The identifier list is cloned, so the receiver owns its copy even
    // when the rows are cleared.
    if (const TOnNeedToClose handler = OnNeedToClose)
        handler(this, false, true, true, UniqueIDList(platform::ILClone(node.FullPIDL.get())), node.FullPath);
}

void TPopupComboVT::CancelList()
{
    // Reports neither a loss of focus nor a choice. The list does not hide itself: for a cascade
    // the parent does that in CascadeClosed.
    if (const TOnNeedToClose handler = OnNeedToClose)
        handler(this, false, false, true, nullptr, QString());
}

void TPopupComboVT::OpenSubList(int RowIndex)
{
    if (RowIndex < 0 || RowIndex >= ItemCount() || FIsShowingSubMenu)
        return;
    TShellNode &node = *FShellList[size_t(RowIndex)];
    if (!node.HasSubFolder)
        return;
    const QModelIndex index = FRows->index(RowIndex);
    VT->setCurrentIndex(index);
    const QPoint rowTop = VT->viewport()->mapToGlobal(VT->visualRect(index).topLeft());
    // CascadeClosed hides a cascade but keeps the object, so the last one may still be here and is
    // replaced now.
    if (FSubForm) {
        FSubForm->OnNeedToClose = nullptr;
        FSubForm->HideList();
        FSubForm->deleteLater();
        FSubForm = nullptr;
    }
    // Held by the unique pointer until it is shown, so the early returns below delete it although
    // it already has a parent widget.
    auto sub = std::make_unique<TPopupComboVT>(this);
    sub->SetIsLikeMenu(FIsLikeMenu);
    sub->SetIsPIDLEnum(FIsPIDLEnum);
    // Model, highlighted path and hidden setting must be set before the fill, which reads them.
    sub->ModelInUse = ModelInUse;
    sub->PIDLPathToHighlight = PIDLPathToHighlight;
    sub->ShowHidden = ShowHidden;
    try {
        if (node.FullPIDL)
            sub->SetRootPIDL(platform::ILClone(node.FullPIDL.get()));
        else
            sub->SetRootPath(node.FullPath);
    } catch (const EListError &) {
        // The folder turned out to be empty: the row loses its arrow and is not tried again.
        node.HasSubFolder = false;
        RepaintRow(RowIndex);
        return;
    } catch (const std::exception &) {
        // The model could not list the folder (a lost connection): no
        // cascade, and nothing leaves the key or mouse handler.
        QApplication::beep();
        return;
    }
    // Raised before the cascade appears, so that losing the activation to it does not close this
    // list.
    FIsShowingSubMenu = true;
    sub->move(x() + width() - 4, rowTop.y());
    sub->Tag = Tag + 1;
    // The limits come before FormResize, because the maximum height decides whether room for a
    // scroll bar is added.
    sub->setMinimumSize(minimumSize());
    sub->setMaximumSize(maximumSize());
    sub->OnNeedToClose = [this](TPopupComboVT *Sender, bool SenderLostFocus, bool Selected, bool FocusParentForm,
                                UniqueIDList SelectedFullPIDL, QString StringPath) {
        CascadeClosed(Sender, SenderLostFocus, Selected, FocusParentForm, std::move(SelectedFullPIDL),
                      std::move(StringPath));
    };
    sub->FormResize();
    // Passes this list's left edge, beside which the cascade goes when the right side has no room.
    sub->CorrectFormPosition(x());
    for (auto &row : FShellList)
        row->Expanded = false;
    node.Expanded = true;
    // From here the parent widget owns the cascade, and FSubForm only points to it.
    FSubForm = sub.release();
    FSubForm->show();
    if (foundation::CanFocusControl(FSubForm->VT))
        FSubForm->VT->setFocus();
    RepaintRows();
}

void TPopupComboVT::CascadeClosed(TPopupComboVT *Sender, bool SenderLostFocus, bool Selected, bool FocusParentForm,
                                  UniqueIDList SelectedFullPIDL, QString StringPath)
{
    // Lowered first: while it is up, this list would ignore its own loss of activation and refuse
    // to open another cascade.
    FIsShowingSubMenu = false;
    for (auto &row : FShellList)
        row->Expanded = false;
    const TOnNeedToClose handler = OnNeedToClose;
    if (SenderLostFocus) {
        if (!Selected && Sender->FLastOutsidePress && frameGeometry().contains(*Sender->FLastOutsidePress)) {
            // The click landed on this list: only the cascade closes.
            activateWindow();
            VT->setFocus();
            RepaintRows();
            return;
        }
        // The click went elsewhere, so this list closes too and passes the loss on, naming itself
        // as the sender.
        HideList();
        if (handler)
            handler(this, true, Selected, FocusParentForm, nullptr, QString());
        return;
    }
    if (foundation::CanFocusControl(VT))
        VT->setFocus();
    // The sender's handler is cleared before hiding, so that it reports nothing more. Its own call
    // goes on with the copy it made.
    Sender->OnNeedToClose = nullptr;
    Sender->HideList();
    RepaintRows();
    // A cancelled cascade ends here and this list stays open; a choice goes one level up, and the
    // list handed over moves along without a copy.
    if (Selected && handler)
        handler(this, false, true, FocusParentForm, std::move(SelectedFullPIDL), std::move(StringPath));
}

bool TPopupComboVT::EnumerateShellSubFolders(PCItemIDList RootPIDL, bool ShowHidden,
                                             foundation::TIDListArray &ItemList)
{
    // Cleared before any test, so a failed call leaves no old items behind.
    ItemList.clear();
    if (!RootPIDL)
        return false;
    const platform::PShellFolder desktop =
        foundation::DesktopFolder ? foundation::DesktopFolder : platform::SHGetDesktopFolder();
    platform::PShellFolder folder = desktop;
    // An empty list stands for the desktop itself, which needs no binding.
    if (!platform::ILIsEmpty(RootPIDL) && platform::Failed(desktop->BindToObject(RootPIDL, folder)))
        return false;
    QSharedPointer<platform::IEnumIDList> enumerator;
    const quint32 flags = platform::SHCONTF_FOLDERS | (ShowHidden ? platform::SHCONTF_INCLUDEHIDDEN : 0);
    if (platform::Failed(folder->EnumObjects(flags, enumerator)) || !enumerator)
        return false;
    PItemIDList child = nullptr;
    while (enumerator->Next(child) == platform::S_OK) {
        // Owns the child for this round, so it is freed also when the tests below skip it.
        const UniqueIDList owned(child);
        quint32 attributes = platform::SFGAO_FOLDER | platform::SFGAO_STREAM;
        // The call takes the attributes asked for and leaves those the item has. Items that are
        // folder and stream at once, as archive files shown as folders are, stay out.
        if (platform::Failed(folder->GetAttributesOf(owned.get(), attributes))
            || !(attributes & platform::SFGAO_FOLDER) || (attributes & platform::SFGAO_STREAM))
            continue;
        // Combined with the root into a new absolute list, which the caller has to free or pass
        // on, as SetRootPIDL does to the rows.
        ItemList.append(platform::ILCombine(RootPIDL, owned.get()));
    }
    return true;
}

} // namespace panels
