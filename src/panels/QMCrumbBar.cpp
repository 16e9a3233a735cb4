/*
 * Shows a location as a row of crumbs, a name and an arrow for each level, and reports where the
 * user wants to go. A location comes in through SetPIDL or SetPath, which clear the row, add the
 * crumbs again and end in FinishRebuild. FSubPIDLList, FSubDirList and FSubModelToEnum run in
 * parallel, and a crumb's Tag is its index in them. A crumb with a null list is reached by its
 * text and its model instead of through the shell. Clicks, typed text and drop-down choices do not
 * move the bar themselves: they end in OnNewPath, and the owner answers by setting the new
 * location.
 */
#include "panels/QMCrumbBar.h"

#include "foundation/clsQMImageList.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/libShellFileFcts.h"
#include "foundation/uSkinColors.h"
#include "foundation/uSkinEngine.h"
#include "panels/FormSpComboVT.h"
#include "panels/clsBaseFrmLVModel.h"
#include "panels/uShellTreeRequest.h"
#include "panels/uTypedPathLookup.h"
#include "platform/RawFile.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace panels {

using foundation::ScaledPixelTable;
using platform::UniqueIDList;

QString TCustomQMCrumbBar::QMOK = QStringLiteral("OK");

namespace {

// Limits the text below the archive that is cut into crumbs; FPath still keeps the full text.
constexpr int MaxArchiveRestLength = 260;
// GetHitInfoAt treats a crumb with a higher index as not hit and answers with the whole location.
constexpr int MaxHitTag = 255;
constexpr int SmallIconSize = 16;

// An index without an image gives an empty icon, so the button shows none instead of a blank
// picture.
QIcon IconOfIndex(const foundation::TQMImageList &Images, int Index)
{
    const QImage image = Images.Image(Index);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// A location text ends without a separator, except the root itself.
QString WithoutTrailingSeparator(const QString &Text)
{
    QString result = Text;
    // A lone backslash becomes empty here, and SetPath then ignores it.
    if (result.endsWith(QLatin1Char('\\')))
        result.chop(1);
    // The size check keeps "/" itself. One separator is removed, not a run of them: "/a//" becomes
    // "/a/".
    if (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

// The folder holding a location text: the part before its last separator,
// "/" for a child of the root, the text itself when there is nothing above.
QString ParentFolderText(const QString &Text)
{
    // Both separators count, because a location inside an archive may mix them.
    const qsizetype separator = std::max(Text.lastIndexOf(QLatin1Char('/')), Text.lastIndexOf(QLatin1Char('\\')));
    if (separator < 0)
        return QString();
    // The parent of "/" is "/" again, and the parent of an empty text is empty.
    // ShowArchiveLocation ends its climb on such a repeat, so a text that never got shorter nor
    // repeated would loop there forever.
    if (separator == 0)
        return Text.left(1);
    return Text.left(separator);
}

QString FileNamePart(const QString &Path)
{
    // Without a separator lastIndexOf gives -1, so mid(0) returns the whole text; a path that ends
    // in a separator gives an empty one.
    const qsizetype separator = std::max(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\')));
    return Path.mid(separator + 1);
}

QString UnquoteSpaces(const QString &Text)
{
    // Only a matching pair is removed. The size check keeps a single quote character from counting
    // as both the opening and the closing one.
    if (Text.size() >= 2 && Text.startsWith(QLatin1Char('"')) && Text.endsWith(QLatin1Char('"')))
        return Text.mid(1, Text.size() - 2);
    return Text;
}

// A leading "~" and $VAR / ${VAR} of variables that are set, as a shell
// would expand them in a typed path; anything else stays as typed.
QString ExpandUserPath(const QString &Text)
{
    QString result = Text;
    // A "~" followed by anything but "/" is left alone, so "~name/x" stays as typed.
    if (result == QLatin1String("~") || result.startsWith(QLatin1String("~/")))
        result.replace(0, 1, QDir::homePath());
    // Group 1 holds a name in braces, group 2 a bare one; just one of them is filled per match.
    // Being static, the pattern is built once.
    static const QRegularExpression Variable(QStringLiteral("\\$(?:\\{(\\w+)\\}|(\\w+))"));
    QString expanded;
    qsizetype last = 0;
    for (auto it = Variable.globalMatch(result); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
        const QByteArray key = name.toLocal8Bit();
        expanded += result.mid(last, match.capturedStart() - last);
        // A variable that is set but empty vanishes, an unset one keeps its text: with HOME as
        // "/home/u", "$HOME/$NOPE" gives "/home/u/$NOPE" when NOPE is unset. Matching runs over
        // the input, so a "$" inside a value is not expanded again.
        expanded +=
            qEnvironmentVariableIsSet(key.constData()) ? qEnvironmentVariable(key.constData()) : match.captured();
        last = match.capturedEnd();
    }
    return expanded + result.mid(last);
}

int DesktopRightEdge()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // right() is the last column inside the rectangle, hence the added 1: two screens of 1920 side
    // by side give 3839 + 1 = 3840. Handed to CorrectFormPosition as the caller's left edge, it
    // makes a list that flips end at the edge of the desktop.
    return screen ? screen->virtualGeometry().right() + 1 : 0;
}

QColor Paintable(TColor Color)
{
    return foundation::ColorToQColor(Color);
}

void PaintTriangle(QPainter &Painter, const QRect &Box, bool PointsDown, const QColor &Color)
{
    // Base and height come from this one value. With half = 3 a downward triangle runs from x - 3
    // to x + 3 and from y - 1 to y + 2, so it is 6 wide and 3 high around the centre.
    const int half = ScaledPixelTable[3];
    const QPoint c = Box.center();
    QPainterPath triangle;
    if (PointsDown) {
        triangle.moveTo(c.x() - half, c.y() - half / 2);
        triangle.lineTo(c.x() + half, c.y() - half / 2);
        triangle.lineTo(c.x(), c.y() + (half + 1) / 2);
    } else {
        triangle.moveTo(c.x() - half / 2, c.y() - half);
        triangle.lineTo(c.x() - half / 2, c.y() + half);
        triangle.lineTo(c.x() + (half + 1) / 2, c.y());
    }
    triangle.closeSubpath();
    Painter.setRenderHint(QPainter::Antialiasing, true);
    Painter.fillPath(triangle, Color);
}

} // namespace

// Goes by the scheme alone, in any letter case, and does not check that a server follows. SetPath
// asks it after the test for an existing local path, to choose between the FTP and the archive
// display.
bool TCustomQMCrumbBar::IsFTPAddress(const QString &Text)
{
    return Text.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive)
        || Text.startsWith(QLatin1String("ftps://"), Qt::CaseInsensitive)
        || Text.startsWith(QLatin1String("sftp://"), Qt::CaseInsensitive);
}

// Clips the crumb row and shows it from Position on; two buttons at the
// edges page through a row wider than the window.
class TCrumbPageScroller : public QWidget {
public:
    explicit TCrumbPageScroller(QWidget *Parent) : QWidget(Parent)
    {
        FPageBack = MakePageButton(Qt::LeftArrow, -1);
        FPageForward = MakePageButton(Qt::RightArrow, 1);
    }

    QWidget *Content = nullptr;
    std::function<void()> OnClick;
    std::function<void(const QPoint &GlobalPos)> OnContextMenu;

    int Position() const { return FPosition; }
    int Range() const { return Content ? Content->width() : 0; }
    // Zero when the row fits, which also hides both page buttons.
    int MaxPosition() const { return std::max(0, Range() - width()); }
    // Any value may be passed, as it is clamped first. With a row of 500 in a window of 300 the
    // largest position is 200; at 150 the content sits at -150 and both buttons show. It must run
    // again after a change of either width, which Resize takes care of.
    void SetPosition(int Value)
    {
        FPosition = std::clamp(Value, 0, MaxPosition());
        if (Content)
            Content->move(-FPosition, 0);
        const int buttonWidth = ScaledPixelTable[12];
        FPageBack->setGeometry(0, 0, buttonWidth, height());
        FPageForward->setGeometry(width() - buttonWidth, 0, buttonWidth, height());
        FPageBack->setVisible(FPosition > 0);
        FPageForward->setVisible(FPosition < MaxPosition());
        // The content is created after the buttons and would otherwise lie above them and cover
        // them.
        FPageBack->raise();
        FPageForward->raise();
    }

protected:
    void mouseReleaseEvent(QMouseEvent *Event) override
    {
        // Crumbs take their own clicks, so what arrives here is a click beside them, which starts
        // editing. The rectangle test drops a press that was dragged out before the release.
        if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick)
            OnClick();
    }
    void contextMenuEvent(QContextMenuEvent *Event) override
    {
        if (OnContextMenu)
            OnContextMenu(Event->globalPos());
    }

private:
    QToolButton *MakePageButton(Qt::ArrowType Arrow, int Direction)
    {
        auto *button = new QToolButton(this);
        button->setArrowType(Arrow);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->hide();
        QObject::connect(button, &QToolButton::clicked, this, [this, Direction] {
            // A page is the window less both buttons, so a crumb half under a button comes into
            // view: 300 wide with buttons of 12 moves by 276. The lower bound of 1 keeps the
            // direction right in a window narrower than the two buttons, where the difference
            // would be negative.
            SetPosition(FPosition + Direction * std::max(1, width() - 2 * ScaledPixelTable[12]));
        });
        return button;
    }

    int FPosition = 0;
    QToolButton *FPageBack;
    QToolButton *FPageForward;
};

TCrumbItem::TCrumbItem(TCustomQMCrumbBar *Bar, int ATag, bool AIsArrow, QWidget *Parent)
    : QToolButton(Parent)
    , Tag(ATag)
    , IsArrow(AIsArrow)
    , FBar(Bar)
{
    // The checked state keeps a crumb highlighted without the mouse: ShowPopup sets it while a
    // list is open, GetHitInfoAt for the crumb under a point.
    setCheckable(true);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    // Makes Qt repaint the item when the mouse enters or leaves, which paintEvent needs for its
    // underMouse test.
    setAttribute(Qt::WA_Hover);
}

// AddCrumb lays the row out with this width, so it has to agree with what paintEvent draws. The
// height is the tool button's own.
QSize TCrumbItem::sizeHint() const
{
    const int height = QToolButton::sizeHint().height();
    if (IsArrow)
        return {ScaledPixelTable[15], height};
    // The caption is drawn with "&&" shown as "&".
    QString shown = text();
    shown.replace(QLatin1String("&&"), QLatin1String("&"));
    return {fontMetrics().horizontalAdvance(shown) + 2 * ScaledPixelTable[5], height};
}

// Draws the whole item itself, without the style's button face. An arrow points down while
// checked, that is while its list is open, and to the right otherwise.
void TCrumbItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool hot = underMouse() || isDown();
    const bool checked = isChecked();
    if (hot || checked) {
        QColor frame = Paintable(FBar->CrumbColor(true, false));
        frame.setAlpha(checked ? 90 : 50);
        painter.fillRect(rect().adjusted(1, 2, -1, -2), frame);
    }
    if (IsArrow) {
        PaintTriangle(painter, rect(), checked, Paintable(FBar->CrumbColor(hot, false)));
        return;
    }
    QPalette palette = this->palette();
    // drawItemText takes its colour from the palette role it is given, so the crumb colour goes
    // into a local copy. TextShowMnemonic is what turns the "&&" of the caption back into one "&".
    palette.setColor(QPalette::ButtonText, Paintable(FBar->CrumbColor(hot || checked, false)));
    style()->drawItemText(&painter, rect(), Qt::AlignCenter | Qt::TextShowMnemonic, palette, true, text(),
                          QPalette::ButtonText);
}

TCustomQMCrumbBar::TCustomQMCrumbBar(QWidget *AOwner) : QWidget(AOwner)
{
    setObjectName(QStringLiteral("QMCrumbBar"));
    FFont = QApplication::font();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    MainToolbar = new QWidget(this);
    MainToolbar->setObjectName(QStringLiteral("MainToolbar"));
    MainToolbar->setAutoFillBackground(true);
    FilteredDirButton = new QToolButton(MainToolbar);
    FilteredDirButton->setAutoRaise(true);
    FilteredDirButton->setFocusPolicy(Qt::NoFocus);
    FilteredDirButton->hide();
    // The button can be shown or hidden from outside; the filter then lays the row out again.
    FilteredDirButton->installEventFilter(this);
    MainToolbarButton = new QToolButton(MainToolbar);
    MainToolbarButton->setAutoRaise(true);
    MainToolbarButton->setFocusPolicy(Qt::NoFocus);
    MainToolbarButton->setIconSize(QSize(SmallIconSize, SmallIconSize));
    connect(MainToolbarButton, &QToolButton::clicked, this, [this] { SetEditing(true); });
    // The tag -1 lies outside the crumb indexes, and the item is not in FCrumbItems, so
    // ClearCrumbs leaves it alone.
    FRootArrowItem = new TCrumbItem(this, -1, true, MainToolbar);
    connect(FRootArrowItem, &QToolButton::clicked, this, [this] { RootClick(); });

    // The tallest of the three sets the height of the bar, so changing between crumbs and edit
    // line does not make it jump. The temporary line edit is only measured, as the real one does
    // not exist yet.
    SavItemsHeight = std::max({MainToolbarButton->sizeHint().height(), FRootArrowItem->sizeHint().height(),
                               QLineEdit().sizeHint().height()});

    ScrollWindow = new TCrumbPageScroller(MainToolbar);
    ScrollWindow->setObjectName(QStringLiteral("QMCrumb_ScrollWindow"));
    ScrollWindow->OnClick = [this] { SetEditing(true); };
    ScrollWindow->OnContextMenu = [this](const QPoint &GlobalPos) {
        bool handled = false;
        if (FCrumbContextPopup)
            FCrumbContextPopup(this, GlobalPos, handled);
    };
    DynamicToolBar = new QWidget(ScrollWindow);
    DynamicToolBar->setObjectName(QStringLiteral("QMCrumb_DynamicToolBar"));
    DynamicToolBar->resize(0, SavItemsHeight);
    ScrollWindow->Content = DynamicToolBar;

    FEditCrumb = new QLineEdit(this);
    FEditCrumb->hide();
    FEditCrumb->installEventFilter(this);
    FGoButton = new QToolButton(this);
    FGoButton->setText(QMOK);
    FGoButton->setFocusPolicy(Qt::NoFocus);
    FGoButton->hide();
    connect(FGoButton, &QToolButton::clicked, this, [this] { GoAction(); });

    // These two calls come last: SetActive colours the toolbars, and SetPIDL ends in Resize, which
    // places the edit line and the OK button, so all of them must exist.
    SetActive(true);
    SetPIDL(foundation::DesktopPIDL);
}

TCustomQMCrumbBar::~TCustomQMCrumbBar()
{
    if (FPopupComboVT) {
        // The callback holds this bar, so it goes first and nothing can be reported into a bar
        // being destroyed. The rows are cleaned before the highlighted path is freed because
        // cascaded lists share that path.
        FPopupComboVT->OnNeedToClose = nullptr;
        FPopupComboVT->CleanAllItems();
        platform::ILFree(FPopupComboVT->PIDLPathToHighlight);
        FPopupComboVT->PIDLPathToHighlight = nullptr;
    }
}

// Made when first dropped down: most bars never drop one down, and the
// start of the window need not pay for it.
TPopupComboVT *TCustomQMCrumbBar::PopupComboVT()
{
    if (!FPopupComboVT)
        FPopupComboVT = new TPopupComboVT(this);
    return FPopupComboVT;
}

QSize TCustomQMCrumbBar::sizeHint() const
{
    return {ScaledPixelTable[300], SavItemsHeight};
}

QSize TCustomQMCrumbBar::minimumSizeHint() const
{
    return {ScaledPixelTable[60], SavItemsHeight};
}

int TCustomQMCrumbBar::ScrollPosition() const
{
    return ScrollWindow->Position();
}

int TCustomQMCrumbBar::ScrollRange() const
{
    return ScrollWindow->MaxPosition();
}

void TCustomQMCrumbBar::SetPIDL(PCItemIDList Value)
{
    if (!Value)
        return;
    // The location already shown is skipped, except the desktop's empty list, which is built
    // again. FTP and archive locations leave FPIDL null, so going back from them to a folder is
    // never taken for a repeat.
    if (FPIDL && platform::ILIsEqual(Value, FPIDL.get()) && !platform::ILIsEmpty(Value))
        return;
    // A typed path still being looked up must not take the user away from this newer place.
    FTypedLookup.reset();
    ShowShellLocation(Value);
}

void TCustomQMCrumbBar::ShowShellLocation(PCItemIDList Value)
{
    // The clone is made before the old list is freed, so Value may be the list held in FPIDL. The
    // code below uses FPIDL instead of Value.
    FPIDL.reset(platform::ILClone(Value));
    FPath = foundation::PIDLToParsingName(FPIDL.get());
    ClearCrumbs();
    if (!ModelToUseToEnum)
        ModelToUseToEnum = ShellModel;
    std::vector<UniqueIDList> chain;
    chain.emplace_back(platform::ILClone(FPIDL.get()));
    UniqueIDList working(platform::ILClone(FPIDL.get()));
    // Builds the way from the top down by putting each shortened copy in front: A\B\C gives C,
    // then B C, then A B C. The loop stops before the empty list, so the desktop is a crumb only
    // when it is the location itself.
    while (platform::ILRemoveLastID(working.get()) && !platform::ILIsEmpty(working.get()))
        chain.emplace(chain.begin(), platform::ILClone(working.get()));
    for (const UniqueIDList &element : chain)
        AddCrumb(element.get(), foundation::PIDLToParsingName(element.get()), ModelToUseToEnum,
                 foundation::GetPIDLDisplayName(element.get()));
    FinishRebuild(foundation::SystemImageIndexOfIconNames({QStringLiteral("folder")}));
    ReadLocationIcon();
}

// The place's own icon is asked on a worker: asking looks at the place,
// which may lie on a slow or hung mount. A folder's icon shows meanwhile;
// a later place drops the answer.
void TCustomQMCrumbBar::ReadLocationIcon()
{
    // A running worker is not stopped. Cutting the connection keeps its late answer from setting
    // the icon of a place already left.
    if (FIconReading) {
        FIconReading->disconnect(this);
        FIconReading->deleteLater();
    }
    // Shared by the worker and the finished handler, so it lives until the last of them is done,
    // even if the bar or the watcher goes first.
    auto index = std::make_shared<int>(-1);
    FIconReading = new QFutureWatcher<void>(this);
    connect(FIconReading, &QFutureWatcherBase::finished, this, [this, index] {
        // The watcher is still sending its signal here, so it may not be deleted at once.
        FIconReading->deleteLater();
        FIconReading = nullptr;
        MainToolbarButton->setIcon(IconOfIndex(foundation::SmallSysImageList(), *index));
    });
    // The place travels as a copy of its bytes, since FPIDL may be replaced while the worker runs.
    FIconReading->setFuture(QtConcurrent::run([index, place = PIDLBytes(FPIDL.get())] {
        *index = foundation::GetPIDLIconIndex(PIDLFromBytes(place).get());
    }));
}

void TCustomQMCrumbBar::SetPath(const QString &Value)
{
    const QString value = WithoutTrailingSeparator(Value);
    if (value == FPath || value.trimmed().isEmpty())
        return;
    FTypedLookup.reset();
    if (foundation::IsAbsolutePath(value) && platform::PathExists(value)) {
        try {
            const UniqueIDList pidl(foundation::PathToPIDL(value));
            SetPIDL(pidl.get());
            // SetPIDL puts the parsing name into FPath; the text given replaces it, so that
            // setting the same text again is seen as no change.
            FPath = value;
            return;
        } catch (const platform::EOleSysError &) {
            // Gone meanwhile: shown as a location given as text.
        }
    }
    if (IsFTPAddress(value))
        ShowFTPLocation(value);
    else
        ShowArchiveLocation(value);
}

void TCustomQMCrumbBar::ShowFTPLocation(const QString &Value)
{
    ClearCrumbs();
    // A null list marks a location that is known by its text alone.
    FPIDL.reset();
    FPath = Value.endsWith(QLatin1Char('/')) ? Value.chopped(1) : Value;
    QString text = FPath;
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QStringList parts = text.split(QLatin1Char('\\'));
    if (parts.size() >= 3) {
        const QString server = parts[0] + QLatin1Char('/') + parts[1] + QLatin1Char('/') + parts[2];
        parts = QStringList{server} + parts.mid(3);
    }
    const QString separator = QStringLiteral("/");
    QString crumbPath;
    for (int i = 0; i < parts.size(); ++i) {
        // Crumb paths are counted from the server: the three crumbs of that example get "/",
        // "/pub/" and "/pub/x/".
        crumbPath = i == 0 ? separator : crumbPath + parts[i] + separator;
        AddCrumb(nullptr, crumbPath, ModelToUseToEnum, parts[i]);
    }
    FinishRebuild(foundation::SystemImageIndexOfIconNames({QStringLiteral("folder-remote"), QStringLiteral("folder")}));
}

void TCustomQMCrumbBar::ShowArchiveLocation(const QString &Value)
{
    QString base = Value;
    // Climbs to the nearest part that exists on disk: if "/a/b.zip" is a file, "/a/b.zip/in/c"
    // stops there after two steps. When nothing exists the climb repeats itself and the bar stays
    // as it was.
    while (!(foundation::IsAbsolutePath(base) && platform::PathExists(base))) {
        const QString parent = ParentFolderText(base);
        if (parent == base)
            return;
        base = parent;
    }
    UniqueIDList basePIDL;
    try {
        basePIDL.reset(foundation::PathToPIDL(base));
    } catch (const platform::EOleSysError &) {
        return;
    }
    TBaseFrmLVModel *const modelInUse = ModelToUseToEnum;
    // SetPIDL gives its crumbs the current model, and those down to the archive must be listed by
    // the shell. The former model is put back for the crumbs inside the archive.
    ModelToUseToEnum = ShellModel;
    SetPIDL(basePIDL.get());
    ModelToUseToEnum = modelInUse;
    // Has to follow SetPIDL, which set both fields to the base. The location itself lies below it
    // and has no shell list.
    FPIDL.reset();
    FPath = Value;

    // For the rest "/in/c" the crumb paths become "\in\" and "\in\c\", counted from the top of the
    // archive. Empty parts are skipped, so it does not matter whether the base ended in a
    // separator.
    QString rest = Value.mid(base.size()).left(MaxArchiveRestLength);
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QStringList parts = rest.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    const QString separator = QStringLiteral("\\");
    QString crumbPath = separator;
    for (const QString &part : parts) {
        crumbPath += part + separator;
        AddCrumb(nullptr, crumbPath, ModelToUseToEnum, part);
    }
    FinishRebuild(foundation::GetPathIconIndex(base));
}

// The common end of every display: icon, colours and layout. Resize also scrolls to the right end,
// so the deepest crumb is in view.
void TCustomQMCrumbBar::FinishRebuild(int IconIndex)
{
    MainToolbarButton->setIcon(IconOfIndex(foundation::SmallSysImageList(), IconIndex));
    SetActive(FActive);
    Resize();
}

void TCustomQMCrumbBar::ClearCrumbs()
{
    for (auto it = FCrumbItems.crbegin(); it != FCrumbItems.crend(); ++it) {
        TCrumbItem *item = *it;
        item->hide();
        // A click handler of this very item may be what is rebuilding the bar.
        item->deleteLater();
    }
    FCrumbItems.clear();
    // The item is about to be deleted, and PopupClosed would otherwise uncheck a dead crumb. The
    // root arrow outlives a rebuild and may stay.
    if (FPopupedItem && FPopupedItem != FRootArrowItem)
        FPopupedItem = nullptr;
    FSubPIDLList.clear();
    FSubDirList.clear();
    FSubModelToEnum.clear();
    // AddCrumb takes the width of the toolbar as the left edge of the next crumb, so it must start
    // again from 0.
    DynamicToolBar->resize(0, SavItemsHeight);
}

void TCustomQMCrumbBar::AddCrumb(PCItemIDList APIDL, const QString &APath, TBaseFrmLVModel *Model,
                                 const QString &Caption)
{
    // Taken before the lists grow, so it is the index the new crumb will have. The click handlers
    // keep it by value; crumbs are only added at the end or cleared together, which keeps it
    // right.
    const int index = CrumbCount();
    FSubPIDLList.push_back(platform::ILCloneUnique(APIDL));
    FSubDirList.append(APath);
    FSubModelToEnum.append(Model);
    QString caption = Caption.trimmed().isEmpty() ? FileNamePart(APath) : Caption;
    // A single "&" would be taken as a mnemonic: "R&D" is stored as "R&&D".
    caption.replace(QLatin1Char('&'), QLatin1String("&&"));

    auto *name = new TCrumbItem(this, index, false, DynamicToolBar);
    name->setText(caption);
    connect(name, &QToolButton::clicked, this, [this, index] { NameClick(index); });
    auto *arrow = new TCrumbItem(this, index, true, DynamicToolBar);
    connect(arrow, &QToolButton::clicked, this, [this, index] { ArrowClick(index); });
    int left = DynamicToolBar->width();
    for (TCrumbItem *item : {name, arrow}) {
        const int width = item->sizeHint().width();
        item->setGeometry(left, 0, width, SavItemsHeight);
        // A child added to a parent that is already visible stays hidden until it is shown.
        item->show();
        left += width;
        FCrumbItems.append(item);
    }
    DynamicToolBar->resize(left, SavItemsHeight);
}

void TCustomQMCrumbBar::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    Resize();
}

void TCustomQMCrumbBar::Resize()
{
    // isHidden tells whether the button itself was hidden. isVisible would also be false while the
    // bar is not yet on screen, and the layout would come out wrong.
    const int goWidth = FGoButton->isHidden() ? 0 : ScaledPixelTable[40];
    MainToolbar->setGeometry(rect());
    FEditCrumb->setGeometry(0, 0, width() - goWidth, height());
    FGoButton->setGeometry(width() - goWidth, 0, goWidth, height());
    if (MainToolbar->width() <= 0)
        return;
    int left = 0;
    for (QToolButton *item : {FilteredDirButton, MainToolbarButton, static_cast<QToolButton *>(FRootArrowItem)}) {
        if (item->isHidden())
            continue;
        const int width = item->sizeHint().width();
        item->setGeometry(left, 0, width, SavItemsHeight);
        left += width;
    }
    ScrollWindow->setGeometry(left, 0, MainToolbar->width() - left, SavItemsHeight);
    DynamicToolBar->resize(DynamicToolBar->width(), SavItemsHeight);
    // Each new layout returns to the right end, where the current folder is; a position the user
    // paged to is not kept.
    ScrollWindow->SetPosition(ScrollWindow->MaxPosition());
    DynamicToolBar->update();
}

bool TCustomQMCrumbBar::eventFilter(QObject *Watched, QEvent *Event)
{
    // The "ToParent" events come even while the bar itself is not visible, so the row is right
    // when it appears.
    if (Watched == FilteredDirButton
        && (Event->type() == QEvent::ShowToParent || Event->type() == QEvent::HideToParent)) {
        Resize();
    } else if (Watched == FEditCrumb) {
        switch (Event->type()) {
        case QEvent::FocusIn:
            // Set up anew at each focus, so that the completion starts from the location shown
            // now.
            foundation::SetEditAutoComplete(FEditCrumb, true, FPath);
            break;
        case QEvent::FocusOut:
            // The completion list taking the keyboard does not end the edit.
            if (static_cast<QFocusEvent *>(Event)->reason() != Qt::PopupFocusReason)
                SetEditing(false);
            break;
        case QEvent::KeyRelease: {
            const int key = static_cast<QKeyEvent *>(Event)->key();
            if (key == Qt::Key_Escape)
                SetEditing(false);
            else if (key == Qt::Key_Return || key == Qt::Key_Enter)
                GoAction();
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TCustomQMCrumbBar::SetEditing(bool Value)
{
    if (Value) {
        // Called before FPath is read, so a location the handler sets is the one put into the edit
        // line.
        if (OnBeginEdit)
            OnBeginEdit(this);
        FEditCrumb->setText(FPath);
        MainToolbar->hide();
        FEditCrumb->show();
        FGoButton->show();
        Resize();
        // Selected, so that what is typed replaces the path shown.
        FEditCrumb->selectAll();
        if (foundation::CanFocusControl(FEditCrumb))
            FEditCrumb->setFocus(Qt::OtherFocusReason);
    } else if (!FEditCrumb->isHidden() && !FEndingEdit) {
        // Hiding the focused edit line raises FocusOut, which calls this method again. The flag
        // stops that inner call, so OnEndEdit is raised once.
        FEndingEdit = true;
        FEditCrumb->hide();
        FGoButton->hide();
        MainToolbar->show();
        Resize();
        FEndingEdit = false;
        if (OnEndEdit)
            OnEndEdit(this);
    }
    FEditing = Value;
}

void TCustomQMCrumbBar::GoAction()
{
    // Quotes go first, because "~" is only recognised at the very start of the text.
    const QString text = ExpandUserPath(foundation::ExpandEnvironmentPath(UnquoteSpaces(FEditCrumb->text().trimmed())));
    // A relative text names a folder below the location shown, as the
    // completion offered it.
    const QString folder = QDir::cleanPath(foundation::IsAbsolutePath(text) ? text : QDir(FPath).filePath(text));
    // An empty text needs its own test, since joined to FPath it would name the folder already
    // shown. The folder can still be relative when FPath is no absolute path; the text then goes
    // on as typed.
    if (text.isEmpty() || !foundation::IsAbsolutePath(folder)) {
        RaiseNewPath(text);
        SetEditing(false);
        return;
    }
    // Whether it is a folder is asked on a worker: the place may lie on a
    // slow or hung mount. Another place shown first drops the answer.
    FTypedLookup = std::make_unique<TTypedPathLookup>(
        folder, [this, text](TTypedPlace &Found) { TypedFolderFound(text, Found); });
    // Editing ends at once, and the answer arrives later in TypedFolderFound.
    SetEditing(false);
}

// A folder goes on as its list; anything else as the text typed.
void TCustomQMCrumbBar::TypedFolderFound(const QString &Text, const TTypedPlace &Found)
{
    // The lookup is still running this callback, so it is released and deleted later. It also
    // leaves FTypedLookup empty before the owner is told, whose SetPIDL or SetPath would otherwise
    // destroy it in the middle of the call.
    FTypedLookup.release()->deleteLater();
    if (Found.IsFolder && Found.Place)
        RaiseNewPathForPIDL(Found.Place.get());
    else
        RaiseNewPath(Text);
}

void TCustomQMCrumbBar::RaiseNewPath(const QString &NewPath)
{
    if (OnNewPath)
        OnNewPath(NewPath, nullptr);
}

void TCustomQMCrumbBar::RaiseNewPathForPIDL(PCItemIDList Value)
{
    // The handler gets a list of its own: Value may point into FSubPIDLList, which is cleared as
    // soon as the handler moves the bar. Without ReturnPIDLInNewPathEvent it gets null and goes by
    // the text.
    if (OnNewPath)
        OnNewPath(foundation::PIDLToParsingName(Value),
                  UniqueIDList(ReturnPIDLInNewPathEvent ? platform::ILClone(Value) : nullptr));
}

void TCustomQMCrumbBar::NameClick(int Index)
{
    if (Index < 0 || Index >= CrumbCount())
        return;
    if (PCItemIDList pidl = CrumbPIDL(Index))
        RaiseNewPathForPIDL(pidl);
    else
        RaiseNewPath(FSubDirList.at(Index));
}

// Has to run before the list is filled, as the rows come from ModelInUse and are made bold by the
// highlighted path.
void TCustomQMCrumbBar::PreparePopup(TBaseFrmLVModel *Model)
{
    PopupComboVT()->SetIsLikeMenu(FPopupIsLikeMenu);
    PopupComboVT()->SetIsPIDLEnum(FPopupIsPIDLEnum);
    // An opening that ended in a beep never came to PopupClosed, so its path may still be held
    // here.
    platform::ILFree(PopupComboVT()->PIDLPathToHighlight);
    PopupComboVT()->PIDLPathToHighlight = platform::ILClone(FPIDL.get());
    PopupComboVT()->ModelInUse = Model;
}

// DefaultMaxWidth is an index into ScaledPixelTable, not a finished width, and counts only when no
// FPopupMaxWidth above 0 is set. The least height is one row plus the frame above and below it.
void TCustomQMCrumbBar::SetPopupLimits(int DefaultMaxWidth)
{
    TPopupComboVT &popup = *PopupComboVT();
    const int chrome = 2 * popup.SpTBXPanel1->frameWidth();
    popup.setMaximumSize(FPopupMaxWidth > 0 ? FPopupMaxWidth : ScaledPixelTable[DefaultMaxWidth],
                         FPopupMaxHeight > 0 ? FPopupMaxHeight : ScaledPixelTable[400]);
    popup.setMinimumSize(ScaledPixelTable[120], chrome + popup.NodeHeight());
}

void TCustomQMCrumbBar::ShowPopup(TCrumbItem *Item)
{
    PopupComboVT()->OnNeedToClose = [this](TPopupComboVT *, bool SenderLostFocus, bool Selected, bool,
                                          UniqueIDList SelectedFullPIDL, QString StringPath) {
        PopupClosed(SenderLostFocus, Selected, std::move(SelectedFullPIDL), std::move(StringPath));
    };
    PopupComboVT()->show();
    if (foundation::CanFocusControl(PopupComboVT()->VT))
        PopupComboVT()->VT->setFocus();
    // Remembered so that PopupClosed can take the check mark off again.
    FPopupedItem = Item;
    Item->setChecked(true);
}

// A shell crumb is asked through its parent folder, a text crumb through its model; without a
// model the answer is no. ArrowClick calls it inside its try block, so it may throw.
bool TCustomQMCrumbBar::CrumbHasSubFolder(int Index)
{
    if (PCItemIDList crumbPIDL = CrumbPIDL(Index)) {
        platform::PShellFolder parent;
        PCItemIDList child = nullptr;
        foundation::BindToParentFolder(crumbPIDL, nullptr, parent, child);
        return foundation::HasSubFoldersItem(parent, child);
    }
    TBaseFrmLVModel *model = FSubModelToEnum.at(Index);
    return model && model->HasSubFolder(FSubDirList.at(Index));
}

void TCustomQMCrumbBar::ArrowClick(int Index)
{
    if (Index < 0 || Index >= CrumbCount())
        return;
    try {
        if (!CrumbHasSubFolder(Index)) {
            QApplication::beep();
            return;
        }
        // The order matters: the model and the highlighted path first, then the fill, which takes
        // over the clone it is given and raises when there is nothing to list.
        PreparePopup(FSubModelToEnum.at(Index));
        if (PCItemIDList crumbPIDL = CrumbPIDL(Index))
            PopupComboVT()->SetRootPIDL(platform::ILClone(crumbPIDL));
        else
            PopupComboVT()->SetRootPath(FSubDirList.at(Index));
    } catch (const std::exception &) {
        // Nothing to drop down after all ("Folder is empty"), or the model
        // could not list the folder: the same answer as a crumb without
        // sub-folders, and no exception leaves the click.
        QApplication::beep();
        return;
    }
    TCrumbItem *arrow = CrumbArrowItem(Index);
    const QPoint corner = arrow->mapToGlobal(QPoint(arrow->width(), arrow->height()));
    PopupComboVT()->move(corner.x() - ScaledPixelTable[60], corner.y());
    // The limits come before FormResize, which sizes the window to its rows, and the check against
    // the right edge then works with the width that gives.
    SetPopupLimits(300);
    PopupComboVT()->FormResize();
    PopupComboVT()->CorrectFormPosition(DesktopRightEdge());
    ShowPopup(arrow);
}

void TCustomQMCrumbBar::RootClick()
{
    PreparePopup(ShellModel);
    try {
        PopupComboVT()->SetRootPIDL(platform::ILClone(foundation::DesktopPIDL));
    } catch (const std::exception &) {
        QApplication::beep();
        return;
    }
    // Added once the folders are in, at fixed places: the desktop becomes row 0 and the separator
    // row 1, with the folders below. The second call counts on the first.
    PopupComboVT()->AddPIDLItem(platform::ILClone(foundation::DesktopPIDL), 0);
    PopupComboVT()->AddItem(QStringLiteral("-"), QString(), -1, 1);
    PopupComboVT()->move(FRootArrowItem->mapToGlobal(QPoint(0, FRootArrowItem->height())));
    PopupComboVT()->CorrectFormPosition(DesktopRightEdge());
    SetPopupLimits(200);
    PopupComboVT()->FormResize();
    ShowPopup(FRootArrowItem);
}

void TCustomQMCrumbBar::PopupClosed(bool SenderLostFocus, bool Selected, UniqueIDList SelectedFullPIDL,
                                    QString StringPath)
{
    // Everything is put away before the choice is reported, because the handler usually rebuilds
    // the bar. The chosen list and text are held by the parameters, so they outlive the rows.
    PopupComboVT()->hide();
    PopupComboVT()->CleanAllItems();
    platform::ILFree(PopupComboVT()->PIDLPathToHighlight);
    PopupComboVT()->PIDLPathToHighlight = nullptr;
    if (FPopupedItem) {
        FPopupedItem->setChecked(false);
        FPopupedItem = nullptr;
    }
    // A list that closed because it lost the activation does not navigate, even if a row is marked
    // as selected.
    if (SenderLostFocus || !Selected)
        return;
    if (SelectedFullPIDL)
        RaiseNewPathForPIDL(SelectedFullPIDL.get());
    else
        RaiseNewPath(StringPath);
}

void TCustomQMCrumbBar::ApplyColors(QWidget *Target)
{
    QPalette palette = Target->palette();
    palette.setColor(QPalette::Window, Paintable(CrumbColor(false, true)));
    // An active bar without a skin keeps the text colour its palette already has.
    if (!FActive || foundation::SkinIsInCharge(false))
        palette.setColor(QPalette::WindowText, Paintable(CrumbColor(false, false)));
    Target->setPalette(palette);
}

void TCustomQMCrumbBar::SetActive(bool Value)
{
    // Also called with the unchanged FActive, by FinishRebuild and Repaint, just to apply the
    // colours again.
    FActive = Value;
    ApplyColors(MainToolbar);
    DynamicToolBar->setPalette(MainToolbar->palette());
    ScrollWindow->setPalette(MainToolbar->palette());
    DynamicToolBar->update();
}

TColor TCustomQMCrumbBar::CrumbColor(bool Hot, bool Background) const
{
    // The background ignores Hot. For text, Hot matters only while a skin is in charge and names a
    // colour; clNone falls back to the caption text colour.
    if (Background)
        return FActive ? ColorActiveCaption : ColorInactiveCaption;
    if (Hot && foundation::SkinIsInCharge(false)) {
        const TColor skinText = foundation::SkinManager()
                                    .CurrentSkin()
                                    .Options(foundation::skncToolbarItem, foundation::sknsHotTrack)
                                    .TextColor;
        if (skinText != foundation::clNone)
            return skinText;
    }
    return FActive ? ColorActiveCaptionText : ColorInactiveCaptionText;
}

void TCustomQMCrumbBar::Repaint()
{
    update();
    SetActive(FActive);
    QPalette palette = FEditCrumb->palette();
    // The edit line keeps this pair of colours whether or not the bar is active.
    palette.setColor(QPalette::Base, Paintable(ColorInactiveCaption));
    palette.setColor(QPalette::Text, Paintable(ColorActiveCaptionText));
    FEditCrumb->setPalette(palette);
}

void TCustomQMCrumbBar::SetHint(const QString &Value)
{
    FHint = Value;
    // Crumbs added later have no tip of their own; Qt then asks their parent, which is this
    // toolbar.
    DynamicToolBar->setToolTip(Value);
    for (TCrumbItem *item : std::as_const(FCrumbItems))
        item->setToolTip(Value);
}

void TCustomQMCrumbBar::SetFont(const QFont &Value)
{
    FFont = Value;
}

void TCustomQMCrumbBar::SetFilteredButtonImage(const foundation::TQMImageList &ImagesList, int ImageIndex)
{
    FilteredDirButton->setIcon(IconOfIndex(ImagesList, ImageIndex));
}

void TCustomQMCrumbBar::GetHitInfo(UniqueIDList &aPIDL, QString &aPath, TCrumbItem *&DynItem)
{
    GetHitInfoAt(QCursor::pos(), aPIDL, aPath, DynItem);
}

// Finds the crumb under a screen point and highlights its name and arrow together. With no crumb
// there, DynItem is null and the whole location is returned. The list handed out is a clone the
// caller owns, null for a place known by text alone.
void TCustomQMCrumbBar::GetHitInfoAt(const QPoint &GlobalPos, UniqueIDList &aPIDL, QString &aPath,
                                     TCrumbItem *&DynItem)
{
    aPIDL.reset();
    aPath.clear();
    DynItem = nullptr;
    // The toolbar is moved by the scroll position, so mapping through it already allows for that.
    // Crumbs paged out of view would still match, which is why the point must also lie in the
    // scroll window.
    const QPoint point = DynamicToolBar->mapFromGlobal(GlobalPos);
    const bool overCrumbs = ScrollWindow->rect().contains(ScrollWindow->mapFromGlobal(GlobalPos));
    TCrumbItem *hit = nullptr;
    TCrumbItem *hitArrow = nullptr;
    for (int i = 0; i < FCrumbItems.size(); ++i) {
        TCrumbItem *item = FCrumbItems[i];
        // Done before the skip below, so that the old highlight is taken off every item, also
        // those after the hit.
        item->setChecked(false);
        if (hit || !overCrumbs || item->isHidden() || !item->geometry().contains(point))
            continue;
        // Names and arrows alternate in FCrumbItems: item 5 is the arrow of crumb 2, and its name
        // is item 4. A hit on the arrow counts as a hit on the name.
        if (item->IsArrow) {
            hitArrow = item;
            hit = i > 0 ? FCrumbItems[i - 1] : nullptr;
        } else {
            hit = item;
            hitArrow = i + 1 < FCrumbItems.size() ? FCrumbItems[i + 1] : nullptr;
        }
    }
    if (hit && hit->Tag >= 0 && hit->Tag < CrumbCount() && hit->Tag <= MaxHitTag) {
        aPath = FSubDirList.at(hit->Tag);
        aPIDL.reset(platform::ILClone(CrumbPIDL(hit->Tag)));
        DynItem = hit;
        hit->setChecked(true);
        if (hitArrow)
            hitArrow->setChecked(true);
    } else {
        aPath = FPath;
        aPIDL.reset(platform::ILClone(FPIDL.get()));
    }
    DynamicToolBar->update();
}

void TCustomQMCrumbBar::DragLeave()
{
    // Takes off the highlight GetHitInfoAt left on the last crumb under the drag.
    for (TCrumbItem *item : std::as_const(FCrumbItems))
        item->setChecked(false);
    DynamicToolBar->update();
}

} // namespace panels
