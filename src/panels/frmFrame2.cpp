/*
 * Runs one file panel: CreateForm builds the widgets around the list, LVInit creates the
 * controller behind them and LVClose drops it; outside that span the navigation commands do
 * nothing. A navigation sets a place on the controller and then calls SyncAfterNavigation, which
 * brings crumbs, tree, tabs, history, watch and status texts in line. FPath holds the place last
 * shown and tells a new one from the same one. Folder refreshes from the watcher, the user or a
 * device change meet in RefreshListIfChangeInFolder. Workers answer later, and their answer is
 * dropped if FPath has moved on.
 */
#include "panels/frmFrame2.h"

#include "foundation/uElidedLabel.h"
#include "foundation/MPThreadManagerQM.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uScopeGuards.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "panels/clsQMColumnHeader.h"
#include "panels/clsIShellFolderList.h"
#include "panels/clsQMHistorique.h"
#include "panels/frmLVAltCoverFlow.h"
#include "panels/frmLVAlterBase.h"
#include "panels/frmLVControler.h"
#include "panels/QMCrumbBar.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/uFileOpInterfaces.h"
#include "panels/uDragPreparation.h"
#include "panels/uFrame2AltView.h"
#include "panels/uFrame2DiskGauge.h"
#include "panels/uFrame2Drives.h"
#include "panels/uFrame2DropTargets.h"
#include "panels/uFrame2FTPLog.h"
#include "panels/uFrame2HostAnswers.h"
#include "panels/uFrame2ItemCommands.h"
#include "panels/uFrame2Location.h"
#include "panels/uFrame2PlaceCheck.h"
#include "panels/uFrame2Painting.h"
#include "panels/uFrame2Search.h"
#include "panels/uFrame2Tabs.h"
#include "panels/uFrame2Tree.h"
#include "platform/DirectoryWatch.h"
#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSplitter>
#include <QStringListModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include <sys/stat.h>

namespace panels {

const QString UpDirIcon256File = QStringLiteral("resources/icons/up256.ico");
const QString UpDirIcon16File = QStringLiteral("resources/icons/up16.ico");
QString frmLVCrumbFilterHint =
    QStringLiteral("The directory listing is currently filtered.\nClick this button to edit the filter settings");

namespace {

constexpr int FocusRestedMs = 500;
constexpr quint32 RefreshPauseMs = 500;
constexpr int FTPLogMaxLines = 200;
constexpr int SmallIconSize = 16;

quint32 TickCount()
{
    // Milliseconds of a steady clock cut to 32 bits: the value wraps to 0 after 4294967296 ms,
    // about 49.7 days. Compare readings by their difference, not by which is larger.
    return quint32(QDeadlineTimer::current().deadline());
}

// Sets a flag for the length of a scope.
class TFlagScope {
public:
    explicit TFlagScope(bool &Flag)
        : FFlag(Flag)
    {
        FFlag = true;
    }
    ~TFlagScope() { FFlag = false; }
    // A copy would clear the flag at its own end, while the first scope still runs.
    TFlagScope(const TFlagScope &) = delete;
    TFlagScope &operator=(const TFlagScope &) = delete;

private:
    // Held by reference, so the flag must outlive the scope.
    bool &FFlag;
};

// The panel refreshes for the length of a scope; its end records the time.
class TRefreshingScope {
public:
    explicit TRefreshingScope(TFrame2 &Frame)
        : FFrame(Frame)
    {
        FFrame.SetIsRefreshing(true);
    }
    // Runs on every way out of the scope, early returns included; a panel left marked as
    // refreshing would refuse each later refresh.
    ~TRefreshingScope() { FFrame.SetIsRefreshing(false); }
    TRefreshingScope(const TRefreshingScope &) = delete;
    TRefreshingScope &operator=(const TRefreshingScope &) = delete;

private:
    TFrame2 &FFrame;
};

// The up-folder picture used when the program ships no icon file: a folder
// with an arrow pointing up.
QImage UpDirPicture(int Size)
{
    QImage image(Size, Size, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the background must be cleared before drawing.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes below are given on a 16 by 16 grid. Dividing by 16.0 keeps fractions: size 24
    // scales by 1.5, where a whole-number division would give 1.
    p.scale(Size / 16.0, Size / 16.0);
    QPainterPath folder;
    folder.moveTo(1, 4);
    folder.lineTo(6, 4);
    folder.lineTo(7.5, 5.5);
    folder.lineTo(15, 5.5);
    folder.lineTo(15, 14);
    folder.lineTo(1, 14);
    folder.closeSubpath();
    p.setPen(QPen(QColor(0xb0, 0x84, 0x1c), 0.6));
    p.setBrush(QColor(0xf2, 0xc4, 0x4e));
    p.drawPath(folder);
    p.setPen(QPen(QColor(0x1e, 0x4f, 0x9c), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(8, 12.5), QPointF(8, 7.5));
    p.drawPolyline(QPolygonF({QPointF(5.8, 9.6), QPointF(8, 7.3), QPointF(10.2, 9.6)}));
    return image;
}

foundation::TElidedLabel *NewStatusLabel(QWidget *Parent, const char *Name)
{
    auto *label = new foundation::TElidedLabel(Parent);
    label->setObjectName(QLatin1String(Name));
    // File names may hold characters that look like markup; plain text shows them as they are.
    label->setTextFormat(Qt::PlainText);
    // A width of 1 lets a row shrink below its text, so that a long caption does not set the least
    // width of the panel. A width of 0 would count as unset and bring the label's own minimum
    // back.
    label->setMinimumWidth(1);
    return label;
}

} // namespace

// The folder's modification time in nanoseconds, or -1 for an empty path, a failed query or
// something that is no folder. 2 s and 5 ns give 2000000005; a qint64 holds such values until the
// year 2262. The query follows symbolic links and can block on a slow mount.
qint64 GetFolderDateStamp(const QString &Path)
{
    struct stat info {};
    if (Path.isEmpty() || ::stat(platform::TextToFileName(Path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return -1;
    return qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// Creation

TFrame2::TFrame2(QWidget *AOwner)
    : QFrame(AOwner)
    , FHostAnswers(std::make_unique<TFrame2HostAnswers>(*this))
    , FTabs(std::make_unique<TFrame2Tabs>(*this))
    , FTree(std::make_unique<TFrame2Tree>(*this))
    , FDrives(std::make_unique<TFrame2Drives>(*this))
    , FLocation(std::make_unique<TFrame2Location>(*this))
    , FPlaceCheck(std::make_unique<TFrame2PlaceCheck>())
    , FSearch(std::make_unique<TFrame2Search>(*this))
{
    // The helpers were given the frame before it had widgets; CreateForm now asks them for their
    // buttons and panes. CreateMenus comes second because it attaches a menu to the list's header.
    CreateForm();
    CreateMenus();
    FTimerFocusRested = new QTimer(this);
    FTimerFocusRested->setSingleShot(true);
    FTimerFocusRested->setInterval(FocusRestedMs);
    connect(FTimerFocusRested, &QTimer::timeout, this, [this] { WMTimer(TimerFocusRested); });
    ShellChangeNotifier = new platform::DirectoryWatch(this);
    connect(ShellChangeNotifier, &platform::DirectoryWatch::Changed, this, [this] { ShellChangeNotifier1Change(); });
    // The watch the location's facts adopt is added again by the listing's
    // worker before it reads: the kernel answers the same descriptor, and a
    // change made during the read is reported when it is adopted.
    if (MyFrmLVControler)
        MyFrmLVControler->ModelInUseForThisFS()->FolderWatchAdder =
            [watch = QPointer(ShellChangeNotifier)](const QString &Folder) -> std::function<int()> {
            return watch ? watch->WatchAdder(Folder) : nullptr;
        };
    FWatchRefreshTimer = new QTimer(this);
    FWatchRefreshTimer->setSingleShot(true);
    FWatchRefreshTimer->setInterval(WatchRefreshDelayMs);
    connect(FWatchRefreshTimer, &QTimer::timeout, this, [this] { RefreshChangedFolder(); });
    FReadingTimer = new QTimer(this);
    FReadingTimer->setInterval(ReadingCountEveryMs);
    connect(FReadingTimer, &QTimer::timeout, this, [this] { UpdateListStats(); });
}

TFrame2::~TFrame2()
{
    // First, while the widgets and helpers are whole: closing empties the list and saves the
    // folder tabs.
    LVClose();
    // Nothing reaches the frame from the widgets that go now.
    frmLVSyncsManager1->SetHandler(nullptr);
    FDrives->StopFollowingFocus();
    // The panes and the host call back into the frame; they go while the
    // frame is still whole.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}

void TFrame2::CreateForm()
{
    setFocusPolicy(Qt::StrongFocus);
    auto *frameLayout = new QVBoxLayout(this);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(0);

    SpTBXSplitter1 = new QSplitter(Qt::Vertical, this);
    frameLayout->addWidget(SpTBXSplitter1, 1);
    // The alternative view docks above the list.
    dckAltView = new QWidget(SpTBXSplitter1);
    dckAltView->setObjectName(QStringLiteral("dckAltView"));
    dckAltView->setLayout(new QVBoxLayout);
    dckAltView->layout()->setContentsMargins(0, 0, 0, 0);
    connect(AddAltViewCloseButton(dckAltView), &QToolButton::clicked, this, [this] { dckpnlAltViewClose(); });
    dckAltView->hide();
    Panelexplor = new QWidget(SpTBXSplitter1);
    Panelexplor->setObjectName(QStringLiteral("Panelexplor"));

    auto *explorLayout = new QVBoxLayout(Panelexplor);
    explorLayout->setContentsMargins(0, 0, 0, 0);
    explorLayout->setSpacing(0);

    pnlCrumbBar = new QWidget(Panelexplor);
    pnlCrumbBar->setObjectName(QStringLiteral("pnlCrumbBar"));
    auto *crumbLayout = new QHBoxLayout(pnlCrumbBar);
    crumbLayout->setContentsMargins(0, 0, 0, 0);
    spShellTree = FTree->CreateButton(pnlCrumbBar);
    spShellDrives = FDrives->CreateButton(pnlCrumbBar);
    QMCrumbBar1 = new TQMCrumbBar(pnlCrumbBar);
    QMCrumbBar1->setObjectName(QStringLiteral("QMCrumbBar1"));
    QMCrumbBar1->SetPopupIsLikeMenu(true);
    QMCrumbBar1->SetPopupIsPIDLEnum(true);
    QMCrumbBar1->SetPopupMaxHeight(0);
    QMCrumbBar1->SetPopupMaxWidth(0);
    crumbLayout->addWidget(spShellTree);
    crumbLayout->addWidget(spShellDrives);
    crumbLayout->addWidget(QMCrumbBar1, 1);
    explorLayout->addWidget(pnlCrumbBar);

    svSplitter = new QSplitter(Qt::Horizontal, Panelexplor);
    svSplitter->setObjectName(QStringLiteral("svSplitter"));
    svSplitter->setChildrenCollapsible(false);
    explorLayout->addWidget(svSplitter, 1);
    SpTBXPnlTabFolder = FTabs->Create(Panelexplor);
    explorLayout->addWidget(SpTBXPnlTabFolder);

    FTree->CreatePane(svSplitter);
    FDrives->CreatePane(svSplitter);

    auto *center = new QWidget(svSplitter);
    auto *centerLayout = new QVBoxLayout(center);
    centerLayout->setContentsMargins(0, 0, 0, 0);
    centerLayout->setSpacing(0);
    // Index 2 is the center, added after the tree's and the drives' panes, so it takes the extra
    // width. Another pane placed before it shifts this index.
    svSplitter->setStretchFactor(2, 1);

    FSearch->PlacePanel(centerLayout);

    SplitterFTP = new QSplitter(Qt::Vertical, center);
    SplitterFTP->setObjectName(QStringLiteral("SplitterFTP"));
    centerLayout->addWidget(SplitterFTP, 1);
    spTBXlbFTPLog = new QListView(SplitterFTP);
    spTBXlbFTPLog->setObjectName(QStringLiteral("spTBXlbFTPLog"));
    spTBXlbFTPLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTPLog = new QStringListModel(this);
    spTBXlbFTPLog->setModel(FTPLog);
    // A view does not own its delegate; the parent given here is what frees it.
    spTBXlbFTPLog->setItemDelegate(new TFTPLogDelegate(spTBXlbFTPLog));
    spTBXlbFTPLog->hide();
    pnlListViews = new QWidget(SplitterFTP);
    pnlListViews->setObjectName(QStringLiteral("pnlListViews"));
    auto *listLayout = new QVBoxLayout(pnlListViews);
    listLayout->setContentsMargins(0, 0, 0, 0);
    frmLVSyncsManager1 = new TfrmLVSyncsManager(pnlListViews);
    frmLVSyncsManager1->setObjectName(QStringLiteral("frmLVSyncsManager1"));
    listLayout->addWidget(frmLVSyncsManager1);
    // Index 1 is the lists, so growing the panel enlarges them and not the log above.
    SplitterFTP->setStretchFactor(1, 1);

    PanelInfoSizeDir = new QWidget(center);
    PanelInfoSizeDir->setObjectName(QStringLiteral("PanelInfoSizeDir"));
    auto *infoLayout = new QHBoxLayout(PanelInfoSizeDir);
    lblCalcDirSize = new QLabel(tr("Calculating folder size : to abort, click outside this frame or press the "
                                   "tabulation key (TAB) of your  keyboard."),
                                PanelInfoSizeDir);
    lblCalcDirSize->setWordWrap(true);
    infoLayout->addWidget(lblCalcDirSize);
    PanelInfoSizeDir->hide();
    centerLayout->addWidget(PanelInfoSizeDir);

    pnlStatusBars = new QWidget(this);
    pnlStatusBars->setObjectName(QStringLiteral("pnlStatusBars"));
    auto *statusLayout = new QVBoxLayout(pnlStatusBars);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(0);
    SpTBXStatusBar1 = new QWidget(pnlStatusBars);
    auto *bar1 = new QHBoxLayout(SpTBXStatusBar1);
    bar1->setContentsMargins(2, 1, 2, 1);
    stbLbl0 = NewStatusLabel(SpTBXStatusBar1, "stbLbl0");
    // The free space gives way to the item count when the row is short.
    auto *spaceLabel = NewStatusLabel(SpTBXStatusBar1, "stbLbl1");
    spaceLabel->SetYieldsSpace(true);
    spaceLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stbLbl1 = spaceLabel;
    auto *diskGauge = new TDiskGauge(SpTBXStatusBar1);
    connect(diskGauge, &TDiskGauge::clicked, this, [this] { pbDiskGaugeClick(); });
    pbDiskGauge = diskGauge;
    pbDiskGauge->setObjectName(QStringLiteral("pbDiskGauge"));
    pbDiskGauge->setMaximumWidth(80);
    bar1->addWidget(stbLbl0);
    bar1->addWidget(stbLbl1, 1);
    bar1->addWidget(pbDiskGauge);
    SpTBXStatusBar2 = new QWidget(pnlStatusBars);
    auto *bar2 = new QHBoxLayout(SpTBXStatusBar2);
    bar2->setContentsMargins(2, 1, 2, 1);
    stbLbl2 = NewStatusLabel(SpTBXStatusBar2, "stbLbl2");
    bar2->addWidget(stbLbl2, 1);
    statusLayout->addWidget(SpTBXStatusBar1);
    statusLayout->addWidget(SpTBXStatusBar2);
    frameLayout->addWidget(pnlStatusBars);

    // The lambda owns the ID list, so the pointer handed on is good only for the length of the
    // call.
    QMCrumbBar1->OnNewPath = [this](const QString &NewPath, platform::UniqueIDList NewPIDL) {
        QMCrumbBar1NewPath(NewPath, NewPIDL.get());
    };
    QMCrumbBar1->OnBeginEdit = [this](QObject *) { QMCrumbBar1BeginEdit(); };
    QMCrumbBar1->OnEndEdit = [this](QObject *) { QMCrumbBar1EndEdit(); };

    new TFrame2DropTargets(this);
    for (QAbstractItemView *view : frmLVSyncsManager1->ListViews()) {
        // Mouse events of an item view go to its viewport, so a filter on the view itself would
        // miss them.
        view->viewport()->installEventFilter(this);
        view->viewport()->setAcceptDrops(true);
    }
    PanelInfoSizeDir->setFocusPolicy(Qt::StrongFocus);
    PanelInfoSizeDir->installEventFilter(this);
    QScrollBar *scrollBar = frmLVSyncsManager1->VirtualTree->verticalScrollBar();
    connect(scrollBar, &QScrollBar::sliderPressed, this, [this] { ListviewIsScrolling = true; });
    connect(scrollBar, &QScrollBar::sliderReleased, this, [this] { ListviewIsScrolling = false; });
}

void TFrame2::CreateMenus()
{
    PopupFolder = new QMenu(this);
    PopupFolder->setObjectName(QStringLiteral("PopupFolder"));
    Affichage1 = PopupFolder->addMenu(tr("Display"));
    // The main window's own report action is preferred when there is one; only without it does the
    // panel switch its mode itself.
    Details = Affichage1->addAction(tr("Details"), this, [this] {
        if (MainGui.ActReport)
            MainGui.ExecuteActReport();
        else
            SetViewMode(vmReport);
    });
    for (const auto &entry : {std::pair{QT_TR_NOOP("Details with thumbnails"), vmReportLarge},
                              std::pair{QT_TR_NOOP("Icons"), vmIcon}, std::pair{QT_TR_NOOP("List"), vmList},
                              std::pair{QT_TR_NOOP("Thumbnails"), vmThumbs}})
        Affichage1->addAction(tr(entry.first), this, [this, mode = entry.second] {
            // The alternative view goes before the mode changes, since these modes show the list
            // alone. The thumb flow entry brings it back through ShowThumbFlow.
            HideAlternativeView();
            SetViewMode(mode);
        });
    Affichage1->addAction(tr("Thumb Flow"), this, [this] { ShowThumbFlow(); });
    Trier1 = PopupFolder->addMenu(tr("Sort by"));
    connect(Trier1, &QMenu::aboutToShow, this, [this] { PopupFolderSortPopup(); });
    PopupFolder->addSeparator();
    PopupFolder->addAction(tr("Refresh"), this, [this] { Rafraichir1Click(); });
    PopupFolder->addAction(tr("Properties"), this, [this] {
        if (MyFrmLVControler)
            MyFrmLVControler->ShowProperties(true);
    });

    CreateItemMenus();

    QHeaderView *header = frmLVSyncsManager1->VirtualTree->header();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this,
            [this, header](const QPoint &Pos) { PopupFolder->popup(header->mapToGlobal(Pos)); });
}

// Start and end

void TFrame2::LVInit()
{
    // A second call does nothing, so the handlers below are not connected twice. After LVClose the
    // controller is gone and a new start is possible.
    if (MyFrmLVControler)
        return;
    FAlternativeFrmLV = nullptr;
    foundation::GlobalThreadManager().RegisterControl(this);

    // Comes before the up-folder icons and the callbacks, which are all set on the controller.
    MyFrmLVControler = std::make_unique<TFrmLVControler>(frmLVSyncsManager1, this);
    GenerateUpDirThumb();
    SetUpDirIcon(UpDirIcon16File, SmallIconSize, false);
    MyFrmLVControler->SetUseShellNameSpacesIfPossible(true);
    MyFrmLVControler->SetOnBackgroundListingDone([this](QObject *) { BackgroundListFilled(); });
    MyFrmLVControler->SetFTPLog(FTPLog);
    MyFrmLVControler->SetOnFTPConnectAction(
        [this](QObject *Sender, const QString &FTPName, int Index, FTPConnectionAction Action) {
            FTPConnectionChange(Sender, FTPName, Index, Action);
        });
    MyFrmLVControler->SetAlternativeView(nullptr);
    MyFrmLVControler->SetImageSortAscIdx(1);
    MyFrmLVControler->SetImageSortDescIdx(2);

    // Given after the controller exists, so that a list asking for rows finds something to answer
    // from.
    frmLVSyncsManager1->SetHandler(FHostAnswers.get());
    frmLVSyncsManager1->SetViewMode(vmReport);

    FDrives->Wire();
    FTree->Wire();
    // Must exist before SyncAfterNavigation below, which writes to the history without checking
    // for it.
    clsHistorique = std::make_unique<THistorique>();
    if (QMCrumbBar1->FilteredDirButton) {
        // Read at the click: the main window sets it after LVInit.
        connect(QMCrumbBar1->FilteredDirButton, &QToolButton::clicked, this, [this] {
            if (DirIsFilteredButtonClick)
                DirIsFilteredButtonClick();
        });
        QMCrumbBar1->FilteredDirButton->setToolTip(frmLVCrumbFilterHint);
    }

    FTabs->Load();
    SyncAfterNavigation();

    AllowInfoTipByParent = true;
    SavSelectionBeforeOperation.clear();
    SetAppHintToSelectionState();
}

void TFrame2::LVClose()
{
    // A repeated close, such as an explicit one followed by the destructor, ends here.
    if (!MyFrmLVControler)
        return;
    PanelInfoSizeDirExit();
    // Emptied while the controller still lives, so the list has no rows left to ask about when it
    // goes.
    frmLVSyncsManager1->SetItemsCount(0);
    foundation::GlobalThreadManager().UnRegisterControl(this);
    // A search panel shows no folder tabs: it keeps none.
    if (!SearchMode())
        FTabs->Save();
    SavSelectionBeforeOperation.clear();
    FTree->Close();
    ShellChangeNotifier->SetDirectory({});
    clsHistorique.reset();
    // Last, because saving the tabs and closing the tree come before it. From here on the null
    // controller makes late timers and answers return early.
    MyFrmLVControler.reset();
}

void TFrame2::OnIdle(bool &)
{
    ListviewIsScrolling = false;
    if (FPIDLToBrowseOnIdle) {
        // Moved out before browsing, so that an idle call arriving during the navigation does not
        // start it again. Without a controller the target is simply dropped.
        const platform::UniqueIDList target = std::move(FPIDLToBrowseOnIdle);
        if (MyFrmLVControler) {
            MyFrmLVControler->SetPath(target.get(), nullptr, 0);
            SyncAfterNavigation();
        }
        return;
    }
    const int width = frmLVSyncsManager1->width();
    // Setting the same mode again makes the large report fit the new width. LastResizeWidth is
    // noted in every mode, so a switch of mode alone does not trigger this.
    if (ViewMode() == vmReportLarge && width != LastResizeWidth)
        frmLVSyncsManager1->SetViewMode(vmReportLarge);
    LastResizeWidth = width;
}

// Up-folder icons

void TFrame2::SetUpDirIcon(const QString &FileName, int Size, bool Large)
{
    if (!MyFrmLVControler)
        return;
    // A shipped icon file wins over the drawn picture. Of the two arguments the small picture
    // comes first and the large second, and the one not meant stays empty.
    const QString path = foundation::AppFolder + FileName;
    if (QFileInfo(path).isFile()) {
        MyFrmLVControler->SetGlobalUpdirIcons(Large ? QString() : path, Large ? path : QString());
        return;
    }
    // No icon file shipped: the picture is drawn in memory, no file written,
    // at the size it is shown at: the thumbnail once the settings give its
    // size, the small icon once for all lists (they share its index).
    if (Size <= 0 || (!Large && UpDirIconIndex >= 0))
        return;
    const QImage picture = UpDirPicture(Size);
    MyFrmLVControler->SetGlobalUpdirPictures(Large ? QImage() : picture, Large ? picture : QImage());
}

void TFrame2::GenerateUpDirThumb()
{
    SetUpDirIcon(UpDirIcon256File, foundation::ThumbnailSize, true);
}

// Notifications and messages

void TFrame2::RaisePropertyChanged(TPropertyChanged PropertyName, bool PropertyValue)
{
    if (FOnPropertyChanged)
        FOnPropertyChanged(this, PropertyName, PropertyValue);
}

void TFrame2::PostFrameMessage(int Msg, qintptr LParam)
{
    // The posted event belongs to Qt, which deletes it after delivery. The action runs from the
    // event loop, after the caller has returned.
    QCoreApplication::postEvent(this, new TFrameMessage(Msg, LParam));
}

bool TFrame2::event(QEvent *Event)
{
    const int type = int(Event->type());
    if (type == int(foundation::WM_COMMONTHREADCALLBACK)) {
        WMThreadCallback(*static_cast<foundation::TWMThreadRequest *>(Event));
        return true;
    }
    // The codes must stay one unbroken range, and events in it must be TFrameMessage objects, as
    // PostFrameMessage makes them: the cast below does not check.
    if (type >= WM_RENAMEFOCUSED && type <= WM_FREEALTVIEW) {
        const qintptr lParam = static_cast<TFrameMessage *>(Event)->LParam;
        // An exception must not travel through Qt's event loop, so a failing action ends here.
        try {
            switch (type) {
            case WM_RENAMEFOCUSED:
                RenameFocused();
                break;
            case WM_RECYCLEFROMCTXMENU:
                QueryFileOpFromOwnFrame(foundation::opRecycle);
                break;
            case WM_KILLFROMCTXMENU:
                QueryFileOpFromOwnFrame(foundation::opKill);
                break;
            case WM_SHOWCREATEITEMDIALOG:
                Raccourcis1Click(int(lParam));
                break;
            case WM_FREEALTVIEW:
                delete TmpAltViewToFree.data();
                break;
            }
        } catch (const std::exception &) {
            // The action failed; the panel stays as it is.
        }
        return true;
    }
    if (Event->type() == QEvent::MouseButtonPress) {
        const int command = AppCommandOfMouseButton(static_cast<QMouseEvent *>(Event)->button());
        if (command != 0) {
            WMAppCommand(command);
            return true;
        }
    }
    return QFrame::event(Event);
}

void TFrame2::WMThreadCallback(foundation::TWMThreadRequest &Msg)
{
    try {
        if (MyFrmLVControler)
            MyFrmLVControler->WMCommonThreadCallback(Msg);
    } catch (const std::exception &) {
        // A failed answer only leaves the item without its picture.
    }
    // Outside the try block, so the request is released after an answer, after a failure and also
    // when there is no controller any more.
    Msg.Request->Release();
}

void TFrame2::WMTimer(int TimerID)
{
    if (TimerID != TimerFocusRested)
        return;
    FTimerFocusRested->stop();
    // The index is passed unsigned: with no focused item, -1 arrives as 4294967295.
    if (OnFocusLastFor500ms)
        OnFocusLastFor500ms(this, quint32(frmLVSyncsManager1->FocusedItemIndex()));
}

// Answers 1 when the panel carried out the command and 0 otherwise. Media commands are only passed
// on, and only if they came from a key: a mouse button gives no key event to forward.
int TFrame2::WMAppCommand(int Command, const QKeyEvent *MediaKey)
{
    switch (Command) {
    case APPCOMMAND_BROWSER_BACKWARD:
        tbHistPrevClick();
        return 1;
    case APPCOMMAND_BROWSER_FORWARD:
        tbHistNextClick();
        return 1;
    case APPCOMMAND_BROWSER_REFRESH:
        tbToolRefreshClick(true);
        return 1;
    default:
        if (IsMediaAppCommand(Command) && MediaKey) {
            // A copy, so the window filled in for a missing main form does not stay in the panel's
            // own services.
            TMainGuiServices target = MainGui;
            if (!target.MainForm)
                target.MainForm = window();
            target.ForwardMediaCommand(*MediaKey);
        }
        return 0;
    }
}

void TFrame2::keyPressEvent(QKeyEvent *Event)
{
    const int command = AppCommandOfKey(Event->key());
    if (command == 0) {
        QFrame::keyPressEvent(Event);
        return;
    }
    WMAppCommand(command, Event);
    // Accepted even when WMAppCommand answers 0, so a parent widget does not handle the same key
    // again.
    Event->accept();
}

bool TFrame2::eventFilter(QObject *Watched, QEvent *Event)
{
    // Item commands come first and may consume the event; the info tip and the mouse buttons then
    // see nothing of it.
    if (ItemCommandsEvent(Watched, Event))
        return true;
    // The info tip only looks on: moves and leaves still reach the view.
    if (Event->type() == QEvent::MouseMove || Event->type() == QEvent::Leave)
        InfoTipMouseEvent(Event);
    if (Event->type() == QEvent::MouseButtonPress) {
        const int command = AppCommandOfMouseButton(static_cast<QMouseEvent *>(Event)->button());
        if (command != 0) {
            // A back or forward button pressed over the list navigates and is consumed, so the
            // view does not take it as a click on an item.
            WMAppCommand(command);
            return true;
        }
    }
    return QFrame::eventFilter(Watched, Event);
}

void TFrame2::resizeEvent(QResizeEvent *Event)
{
    QFrame::resizeEvent(Event);
    FrameResize();
}

// Focus and panes

void TFrame2::FocusList()
{
    QAbstractItemView *list = frmLVSyncsManager1->CurrentListView();
    if (list && list->isVisible() && list->isEnabled())
        list->setFocus();
}

bool TFrame2::HoldsFocus() const
{
    // isAncestorOf looks only within one window, so a focused field in a dialog opened from the
    // panel does not count as the panel's focus.
    const QWidget *focused = QApplication::focusWidget();
    return focused && (focused == this || isAncestorOf(focused));
}

void TFrame2::FrameEnter()
{
    if (SearchMode())
        return;
    QMCrumbBar1->SetActive(true);
    // An empty list does not take the focus, and a path being typed in the crumb bar keeps it.
    if (frmLVSyncsManager1->ItemsCount() > 0 && !QMCrumbBar1->Editing())
        FocusList();
}

void TFrame2::FrameExit()
{
    QMCrumbBar1->SetActive(false);
}

bool TFrame2::SearchMode() const
{
    return FSearch->Active();
}

bool TFrame2::SearchRunning() const
{
    return FSearch->Running();
}

void TFrame2::StopSearch()
{
    FSearch->Stop();
}

void TFrame2::CloseSearch()
{
    FSearch->Close();
}

void TFrame2::SearchShow(const QStringList *ItemMasks, const QStringList *BaseDir, TSearchLiteSetting slLite)
{
    FSearch->SearchShow(ItemMasks, BaseDir, slLite);
}

bool TFrame2::TreeOpened() const
{
    return FTree->Opened();
}

int TFrame2::TreeOpenedWidth() const
{
    return FTree->OpenedWidth();
}

void TFrame2::SetTreePane(bool Opened, int Width)
{
    FTree->SetPane(Opened, Width);
}

void TFrame2::spShellTreeClick()
{
    FrameEnter();
    FTree->Toggle();
}

bool TFrame2::DrivesPaneOpened() const
{
    return FDrives->Opened();
}

void TFrame2::ShowDrivesPane()
{
    FDrives->Show();
}

void TFrame2::HideDrivesPane()
{
    FDrives->Hide();
}

void TFrame2::spShellDrivesClick()
{
    FDrives->Toggle();
}

void TFrame2::FrameResize()
{
    if (SearchMode()) {
        pbDiskGauge->hide();
        return;
    }
    if (dckAltView->isVisible()) {
        // CreateForm added the dock before the explorer part, so index 0 is the dock and index 1
        // the rest. Only the dock's share is computed, from the sum of both and its present
        // height.
        QList<int> sizes = SpTBXSplitter1->sizes();
        sizes[0] = AltViewDockHeight(sizes[0] + sizes[1], sizes[0]);
        SpTBXSplitter1->setSizes(sizes);
    }
    QMCrumbBar1->Resize();
}

void TFrame2::DKLCLanguageChanged()
{
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->LanguageHasChanged();
    SetAppHintToSelectionState();
    if (!SearchMode()) {
        UpdateListStats();
        UpdatePathHint();
    }
    UpdateDiskSpaceInfo();
}

// Status texts

void TFrame2::UpdateStatusBarsHeight()
{
    // The height is fixed, so each method that changes a status text calls this again to follow
    // the labels' new size.
    pnlStatusBars->setFixedHeight(SpTBXStatusBar1->sizeHint().height() + SpTBXStatusBar2->sizeHint().height());
}

void TFrame2::UpdateListStats()
{
    if (!MyFrmLVControler)
        return;
    const TIShellFolderList *shellModel = MyFrmLVControler->ModelInUseForThisFS();
    const bool reading = shellModel->BackgroundListingRunning();
    // The reading timer calls this very method. Started on the first call that finds a listing
    // running, it keeps the count moving and is stopped by the first call that finds it ended.
    if (reading != FReadingTimer->isActive()) {
        if (reading)
            FReadingTimer->start();
        else
            FReadingTimer->stop();
    }
    qint64 items = MyFrmLVControler->Count();
    // The ".." row is not an item of the folder: a list of 13 rows that starts with it counts 12.
    if (items > 0 && MyFrmLVControler->ItemIsUpDirDotDot(0))
        --items;
    QString caption = ListStatsCaption(items, MyFrmLVControler->NbrOfFolders(), MyFrmLVControler->NbrOfFiles(),
                                       MyFrmLVControler->TotFileSize());
    if (reading)
        caption = ListReadingCaption(shellModel->BackgroundEntriesRead());
    else if (MyFrmLVControler->ModelInUse() == shellModel && !shellModel->ListingNote.isEmpty())
        caption = shellModel->ListingNote;
    stbLbl0->setText(caption);
    stbLbl0->setToolTip(ListStatsHint(caption));
    UpdateStatusBarsHeight();
}

void TFrame2::SetAppHintToSelectionState()
{
    if (!MyFrmLVControler)
        return;
    qint64 items = 0, files = 0, folders = 0, virtuals = 0, filesSize = 0, foldersSize = 0;
    MyFrmLVControler->ReturnSelectionStats(items, files, folders, virtuals, filesSize, foldersSize);
    const QString caption = SelectionStatsCaption(items, files, folders, virtuals, filesSize + foldersSize);
    stbLbl2->setText(caption);
    stbLbl2->setToolTip(caption);
    UpdateStatusBarsHeight();
    Q_EMIT SelectionShown();
}

void TFrame2::UpdatePathHint()
{
    if (!MyFrmLVControler)
        return;
    const TBaseFrmLVModel *model = MyFrmLVControler->ModelInUse();
    // Only a virtual shell folder has an address worth showing beside its path; for other places
    // the hint gets an empty one.
    const bool virtualShellFolder = model && model->IsWindowsFS() && MyFrmLVControler->PathIsVirtualFolder();
    QMCrumbBar1->SetHint(PathHint(virtualShellFolder ? MyFrmLVControler->Address() : QString(),
                                  MyFrmLVControler->Path()));
    UpdateStatusBarsHeight();
}

// Navigation

QString TFrame2::ReturnPath() const
{
    return MyFrmLVControler ? MyFrmLVControler->Path() : QString();
}

bool TFrame2::ReturnIsPathVirtual() const
{
    return MyFrmLVControler && MyFrmLVControler->PathIsVirtualFolder();
}

PCItemIDList TFrame2::FullPIDL() const
{
    return MyFrmLVControler ? MyFrmLVControler->FullPIDL() : nullptr;
}

PFSItem TFrame2::FocusedItem() const
{
    return MyFrmLVControler ? MyFrmLVControler->GetItemFSItem(frmLVSyncsManager1->FocusedItemIndex()) : nullptr;
}

// The focus a navigation puts on an item (the folder come from, a
// preselected one) is the program's: the Ctrl or Shift of the command's
// keys, still held, must not make it a selection.
void TFrame2::ChangePath(const QString &PathToBrowse)
{
    if (!MyFrmLVControler)
        return;
    const QScopedValueRollback byCode(IgnoreKeyboardPressWhenFocusChanges, true);
    MyFrmLVControler->ForceInArchive();
    MyFrmLVControler->SetPath(PathToBrowse, false);
    SyncAfterNavigation();
}

void TFrame2::ChangePath(PCItemIDList PIDLToBrowse, PCItemIDList PreselectID)
{
    if (!MyFrmLVControler || !PIDLToBrowse)
        return;
    const QScopedValueRollback byCode(IgnoreKeyboardPressWhenFocusChanges, true);
    MyFrmLVControler->ForceInArchive();
    // Folders and places outside the file system are opened by their ID list. What remains is a
    // file, which takes the text route through the other ChangePath and loses the preselection.
    if (foundation::IsFolderPIDL(PIDLToBrowse) || !foundation::IsFileSystemPIDL(PIDLToBrowse)) {
        MyFrmLVControler->SetPath(PIDLToBrowse, PreselectID, 0);
        SyncAfterNavigation();
    } else {
        ChangePath(foundation::PIDLToParsingName(PIDLToBrowse));
    }
}

void TFrame2::SetOnQuerySearch(const TOnQuerySearchInFolder &Handler)
{
    // Three places can start a search: the panel, its tree and its drives pane. They must share
    // one handler, so set it here and not on the parts.
    OnQuerySearch = Handler;
    frmShellTree1->OnsearchInFolder = Handler;
    FrmPanelDrive1->OnQuerySearchInFolder = Handler;
}

void TFrame2::SetListInBackground(bool Value)
{
    if (MyFrmLVControler)
        MyFrmLVControler->ModelInUseForThisFS()->ListInBackground = Value;
}

bool TFrame2::ListFilling() const
{
    return MyFrmLVControler && MyFrmLVControler->ModelInUseForThisFS()->BackgroundListingRunning();
}

bool TFrame2::TypedPathPending() const
{
    // A typed path waits in two stages, first in the crumb bar's lookup and then in the
    // controller's, and either one counts.
    return QMCrumbBar1->LookingUp() || (MyFrmLVControler && MyFrmLVControler->TypedPathPending());
}

// The location was shown empty while its entries were read: the counters,
// the focus and the view catch up now.
void TFrame2::BackgroundListFilled()
{
    // Taken out before SyncAfterNavigation runs, because that clears the field; it also makes the
    // restoring happen once at most.
    const TAfterListing after = std::exchange(FAfterListing, {});
    // A server lists a folder after it was asked to: only now is the new
    // place known, and the crumbs, the tab and the history follow it.
    if (MyFrmLVControler->Path() != FPath) {
        const bool saved = PrevClicked;
        // Going back on a server ends PrevClicked long before the listing arrives.
        // FNavigationNotRecorded remembers it, so the late update does not enter the place in the
        // history as a new visit.
        PrevClicked = PrevClicked || FNavigationNotRecorded;
        SyncAfterNavigation();
        PrevClicked = saved;
    } else {
        if (frmLVSyncsManager1->FocusedItemIndex() < 0) {
            const TFlagScope byCode(IgnoreKeyboardPressWhenFocusChanges);
            MyFrmLVControler->SetFocusedItem(0);
        }
        UpdateListStats();
    }
    // The saved focus and scroll position fit one folder only. If the user has gone elsewhere, or
    // the listing ended in another place, they are dropped.
    if (after.Restore && after.Location == FPath && MyFrmLVControler->Path() == FPath)
        after.Restore();
    if (OnListFilled)
        OnListFilled(this);
}

void TFrame2::ChangePathToSpecialFolder(int IDL)
{
    if (!MyFrmLVControler)
        return;
    const QScopedValueRollback byCode(IgnoreKeyboardPressWhenFocusChanges, true);
    PCItemIDList special = nullptr;
    switch (IDL) {
    case 1:
        special = foundation::DesktopPIDL;
        break;
    case 2:
        special = foundation::DrivesPIDL;
        break;
    case 3:
        special = foundation::NetworkPIDL;
        break;
    default:
        break;
    }
    if (special)
        MyFrmLVControler->SetPath(special, nullptr, 0);
    // Runs for an unknown number too: the place stays, and the panel is only brought in line with
    // it.
    SyncAfterNavigation();
}

void TFrame2::GoUpDir()
{
    if (!MyFrmLVControler)
        return;
    const foundation::TWaitCursor wait;
    const QScopedValueRollback byCode(IgnoreKeyboardPressWhenFocusChanges, true);
    MyFrmLVControler->Back();
    SyncAfterNavigation();
}

void TFrame2::tbToolRootClick()
{
    if (!MyFrmLVControler)
        return;
    const QScopedValueRollback byCode(IgnoreKeyboardPressWhenFocusChanges, true);
    const TBaseFrmLVModel *model = MyFrmLVControler->ModelInUse();
    const bool fileSystem = model && model->IsWindowsFS();
    // A copy, because the controller's own ID list changes with the location and this one is
    // needed after the move.
    const platform::UniqueIDList left = platform::ILCloneUnique(FullPIDL());
    if (fileSystem && ReturnIsPathVirtual()) {
        MyFrmLVControler->SetPath(foundation::DesktopPIDL, nullptr, 0);
    } else {
        QString target = QStringLiteral("/");
        if (fileSystem) {
            // The root known to the drives helper is used first and looked up only when empty.
            // From "/media/usb/photos" with the root "/media/usb" the panel goes to "/media/usb";
            // with no root found it goes to "/".
            const QString root = FDrives->MountRoot().isEmpty() ? platform::MountRootOf(MyFrmLVControler->Path())
                                                                 : FDrives->MountRoot();
            if (!root.isEmpty())
                target = root;
        } else if (left && foundation::IsPathPIDL(left.get())) {
            // Inside an archive: the archive file, opened at its root.
            target = foundation::PIDLToParsingName(left.get());
        }
        MyFrmLVControler->SetPath(target, false);
    }
    SyncAfterNavigation();
    // Puts the focus on the root's entry that leads to the place just left. It comes after the
    // synchronizing, which may focus the first item.
    MyFrmLVControler->SetFocusedByParenthood(left.get());
}

bool TFrame2::ShowsComputerFolder() const
{
    return FullPIDL() && platform::ILIsEqual(FullPIDL(), foundation::DrivesPIDL);
}

void TFrame2::WMDeviceChange()
{
    if (!MyFrmLVControler)
        return;
    HideDrivesPane();
    // The computer folder lists the mounts; a file-system location may have
    // gone with its medium or been mounted over, which a worker finds out.
    if (ShowsComputerFolder()) {
        RefreshChangedFolder();
        return;
    }
    if (ReturnIsPathVirtual() || !FPath.startsWith(u'/'))
        return;
    // The mount root known before the change; a folder that is gone needs
    // none.
    const QString mountRoot = FDrives->MountRoot();
    FPlaceCheck->Ask(FPath, [this, mountRoot](const TPlaceState &State) {
        // The answer comes from a worker; if the panel shows another place by then, it says
        // nothing about this one.
        if (State.Location != FPath)
            return;
        // A folder can survive its mount. With "/media/usb" unmounted but its empty folder still
        // there, the root changes from "/media/usb" to "/", and that alone asks for a new reading.
        if (!State.IsFolder || (!mountRoot.isEmpty() && State.MountRoot != mountRoot))
            RefreshChangedFolder();
    });
}

void TFrame2::EnumTroughShell(bool UseShell, bool Refresh)
{
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->SetUseShellNameSpacesIfPossible(UseShell);
    if (Refresh)
        RefreshChangedFolder();
}

void TFrame2::EditCrumb()
{
    QMCrumbBar1->SetEditing(true);
}

void TFrame2::OpenFocusedItem()
{
    // Needs a controller; ExecuteFocusedItem checks for it before calling.
    MyFrmLVControler->EnterOrDblClickPressed(frmLVSyncsManager1->FocusedItemIndex());
}

void TFrame2::ExecuteFocusedItem()
{
    if (!MyFrmLVControler)
        return;
    const foundation::TWaitCursor wait;
    OpenFocusedItem();
    SyncAfterNavigation();
}

void TFrame2::tbHistPrevClick()
{
    if (!MyFrmLVControler)
        return;
    PCItemIDList previous = clsHistorique->GetPreviousID();
    if (!previous)
        return;
    // The place being left is passed as the preselection, so after going back the focus can rest
    // on the folder the user came from.
    const platform::UniqueIDList preselection = platform::ILCloneUnique(FullPIDL());
    MyFrmLVControler->SetPath(previous, preselection.get(), 0);
    // Held during the synchronizing, which would otherwise add the place gone back to as a new
    // entry.
    const TFlagScope notRecorded(PrevClicked);
    SyncAfterNavigation();
}

void TFrame2::tbHistNextClick()
{
    if (!MyFrmLVControler)
        return;
    PCItemIDList next = clsHistorique->GetNextID();
    if (!next)
        return;
    MyFrmLVControler->SetPath(next, nullptr, 0);
    const TFlagScope notRecorded(PrevClicked);
    SyncAfterNavigation();
}

void TFrame2::PrevClick(const THistoryMenuItem &Item)
{
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->SetPath(Item.Path, false);
    // The history is told which entry was chosen and moves to it, while the flag below keeps the
    // visit from being added. PopUpHistoryClick does neither, so its choice is recorded like any
    // other navigation.
    clsHistorique->ChosenPathTagIndex(Item.Tag);
    const TFlagScope notRecorded(PrevClicked);
    SyncAfterNavigation();
}

void TFrame2::PopUpHistoryClick(const THistoryMenuItem &Item)
{
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->SetPath(Item.Path, false);
    SyncAfterNavigation();
}

void TFrame2::QMCrumbBar1NewPath(const QString &NewPath, PCItemIDList NewPIDL)
{
    if (!MyFrmLVControler)
        return;
    if (NewPIDL) {
        const platform::UniqueIDList previous = platform::ILCloneUnique(FullPIDL());
        // Worked out before SetPath changes the location. Clicking "/home" while in
        // "/home/music/live" is a step to an ancestor, and the focus then goes to the entry that
        // leads back down.
        const bool ancestor = previous && platform::ILIsParent(NewPIDL, previous.get(), false);
        MyFrmLVControler->SetPath(NewPIDL, nullptr, 0);
        if (ancestor)
            MyFrmLVControler->SetFocusedByParenthood(previous.get());
    } else {
        // A typed place is looked up on a worker; the panel follows when
        // the answer arrives.
        QString path = NewPath;
        // "/home/" becomes "/home", the form in which locations are compared, but the root "/" is
        // left alone.
        if (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        FocusList();
        MyFrmLVControler->SetTypedPath(path, [this](bool) { ShowNavigatedPlace(); });
        return;
    }
    FocusList();
    ShowNavigatedPlace();
}

void TFrame2::ShowNavigatedPlace()
{
    // Called at once after a crumb is clicked and, for a typed path, when the worker has answered,
    // whether or not the place was found.
    frmLVSyncsManager1->MakeVisible(frmLVSyncsManager1->FocusedItemIndex(), false);
    RaisePropertyChanged(pcFrame2Focused, true);
    SyncAfterNavigation();
}

void TFrame2::QMCrumbBar1BeginEdit()
{
    FocusList();
    RaisePropertyChanged(pcFrame2Focused, false);
}

void TFrame2::QMCrumbBar1EndEdit()
{
    // Undoes the notice sent when the editing began; listeners were told the list is not focused
    // while the path is typed.
    RaisePropertyChanged(pcFrame2Focused, true);
    FocusList();
}

void TFrame2::UpdateFTPLog()
{
    const TBaseFrmLVModel *ftpModel = MyFrmLVControler->ModelInUseForNonWinFSFTP();
    const bool visible = ftpModel && MyFrmLVControler->ModelInUse() == ftpModel;
    spTBXlbFTPLog->setVisible(visible);
    if (!visible)
        return;
    // With 230 lines the first 30 go. Trimming happens only while the server's list is the one
    // shown, so the log can be longer in between.
    const int surplus = FTPLog->rowCount() - FTPLogMaxLines;
    if (surplus > 0)
        FTPLog->removeRows(0, surplus);
    // Making the last line current brings the newest message into view. With no lines the index is
    // invalid and no line is current.
    spTBXlbFTPLog->setCurrentIndex(FTPLog->index(FTPLog->rowCount() - 1));
}

bool TFrame2::LocationFactsPending() const
{
    return FLocation->Pending();
}

bool TFrame2::PlaceCheckPending() const
{
    return FPlaceCheck->Pending();
}

void TFrame2::SyncAfterNavigation()
{
    if (!MyFrmLVControler)
        return;
    // Kept beyond this call for BackgroundListFilled, since a place read on a worker may be known
    // only after PrevClicked has ended.
    FNavigationNotRecorded = PrevClicked;
    FAfterListing = {};
    UpdateFTPLog();
    // A list without a focused item gets its first one. The flag marks this as done by code, so
    // that a held Ctrl or Shift does not turn it into a selection.
    if (frmLVSyncsManager1->FocusedItemIndex() < 0) {
        const TFlagScope byCode(IgnoreKeyboardPressWhenFocusChanges);
        MyFrmLVControler->SetFocusedItem(0);
    }
    QMCrumbBar1->SetEditing(false);
    frmLVSyncsManager1->EditStop();
    MyFrmLVControler->AbortCalcDirSize();

    const QString location = MyFrmLVControler->Path();
    // FPath still names the previous place until it is set near the end, and the comparisons in
    // between rely on that. A refresh of the same folder keeps its selection.
    if (FPath != location)
        MyFrmLVControler->DeselectAll();

    TBaseFrmLVModel *model = MyFrmLVControler->ModelInUse();
    const bool windowsFS = model && model->IsWindowsFS();
    QMCrumbBar1->ShellModel = MyFrmLVControler->ModelInUseForThisFS();
    QMCrumbBar1->ModelToUseToEnum = model;
    // Shell folders may have no path to show, so the crumbs follow the ID list where there is one
    // and the text elsewhere.
    if (windowsFS && MyFrmLVControler->FullPIDL())
        QMCrumbBar1->SetPIDL(MyFrmLVControler->FullPIDL());
    else
        QMCrumbBar1->SetPath(location);
    QMCrumbBar1->ShowFilteredButton = DirIsFiltered;
    if (QMCrumbBar1->FilteredDirButton)
        QMCrumbBar1->FilteredDirButton->setVisible(DirIsFiltered);
    FTree->FollowLocation();

    HideDrivesPane();
    UpdateListStats();
    SetAppHintToSelectionState();
    UpdatePathHint();
    // A new location is watched afresh, and its date taken; the location
    // shown again keeps its watch.
    FLocation->Ask(location != FPath);
    UpdateDiskSpaceInfo();

    FTabs->StoreLocation();

    // FPath is still the former place here, so the first place a panel shows sends no notice,
    // while showing the same place again does.
    if (!FPath.isEmpty())
        RaisePropertyChanged(pcPathChanged, true);

    // Folders that differ only in letter case are different places here.
    if (location != FPath) {
        FPath = location;
        FPathDisplayName = MyFrmLVControler->DisplayName();
        // Going back, going forward or picking a history entry leaves the history as it is; other
        // moves to a new place are added.
        if (!PrevClicked) {
            if (windowsFS && FullPIDL())
                clsHistorique->AddPIDL(FullPIDL());
            else
                clsHistorique->AddPath(FPath, nullptr);
        }
        // Sent after the history was changed, so the back and forward buttons get its new state.
        RaisePropertyChanged(pcBackWard, clsHistorique->CanGoBackward());
        RaisePropertyChanged(pcForward, clsHistorique->CanGoForward());
    }
}

// Refresh

void TFrame2::SetIsRefreshing(bool Value)
{
    FIsRefreshing = Value;
    // The time is that of the end, so the pause in tbToolRefreshClick does not shrink when a
    // refresh itself takes long.
    if (!Value)
        LastRefreshTime = TickCount();
}

// Every change the watcher sees is shown: the first one arms a timer that
// later ones do not put off, so a burst is read once per delay and a steady
// trickle still shows.
void TFrame2::ShellChangeNotifier1Change()
{
    // Stays set until a refresh has read the folder, so a change seen while another refresh runs
    // is not lost.
    ChangeInFolder = true;
    if (!FWatchRefreshTimer->isActive())
        FWatchRefreshTimer->start();
}

void TFrame2::RefreshChangedFolder()
{
    if (!MyFrmLVControler)
        return;
    if (FIsRefreshing) {
        // A refresh is already running: the timer is started again and this one is tried after the
        // next delay, not dropped.
        FWatchRefreshTimer->start();
        return;
    }
    ChangeInFolder = true;
    RefreshListIfChangeInFolder();
}

void TFrame2::Rafraichir1Click()
{
    tbToolRefreshClick(true);
}

void TFrame2::tbToolRefreshClick(bool ForceRefresh)
{
    if (!MyFrmLVControler || FIsRefreshing)
        return;
    // Results whose entries have gone leave the list.
    if (SearchMode()) {
        MyFrmLVControler->ReReadSource();
        FSearch->ResultsChanged();
        SetAppHintToSelectionState();
        return;
    }
    // Forced refreshes wait as well: one asked for 300 ms after the last refresh ended is ignored,
    // one after 600 ms is taken.
    if (TickCount() - LastRefreshTime < RefreshPauseMs)
        return;
    // A server's or an archive's place has no date of ours to compare.
    if (ForceRefresh || ReturnIsPathVirtual() || !FPath.startsWith(u'/')) {
        ChangeInFolder = true;
        RefreshListIfChangeInFolder();
        return;
    }
    // The folder's date is read on a worker; the refresh follows if it
    // changed.
    FPlaceCheck->Ask(FPath, [this](const TPlaceState &State) { RefreshIfDateChanged(State); });
}

void TFrame2::RefreshIfDateChanged(const TPlaceState &State)
{
    if (State.Location != FPath || FIsRefreshing || SearchMode())
        return;
    // A known date of -1 is no date at all, so it counts as changed. With equal dates
    // ChangeInFolder keeps its value, and the call below then reads only for a change noted
    // earlier or a folder that is gone.
    if (State.DateStamp != CurrentLastModificationDate || CurrentLastModificationDate == -1)
        ChangeInFolder = true;
    RefreshListIfChangeInFolder();
}

// The list taking the focus reads the folder shown anew if it is one no
// longer; whether it still is is looked at on a worker, since its mount may
// be slow or hung.
void TFrame2::RefreshIfNoLongerFolder()
{
    FPlaceCheck->Ask(FPath, [this](const TPlaceState &State) {
        if (State.Location != FPath || State.IsFolder || FIsRefreshing || SearchMode())
            return;
        // A missing folder is marked as changed, so the refresh reads the place again instead of
        // only asking whether its source changed.
        ChangeInFolder = true;
        RefreshListIfChangeInFolder();
    });
}

// A folder read on a worker is not looked at here: the worker finds it gone
// and lists its nearest parent instead. An archive or a server's place is
// never a folder of the file system.
bool TFrame2::ShowsFolderStill() const
{
    const TIShellFolderList *shell = MyFrmLVControler->ModelInUseForThisFS();
    if (MyFrmLVControler->ModelInUse() != shell)
        return false;
    // When listing in the background is off, the folder is looked at right here, which can wait
    // for its mount.
    return shell->ListInBackground || platform::IsFolderPath(FPath);
}

void TFrame2::RefreshListIfChangeInFolder()
{
    // The results list has no folder of its own to read again.
    if (!MyFrmLVControler || SearchMode())
        return;
    // True for a vanished folder, and also for archives and servers, as ShowsFolderStill answers
    // false for them. A virtual shell place and a panel with no place yet are left out.
    const bool folderGone = !ReturnIsPathVirtual() && !FPath.isEmpty() && !ShowsFolderStill();
    // Nothing to read counts as no refresh: the next one asked is taken.
    if (!folderGone && !ChangeInFolder)
        return;
    const TRefreshingScope refreshing(*this);
    // A refresh never takes the keyboard from the other panel.
    const bool hadFocus = HoldsFocus();

    if (folderGone) {
        const platform::UniqueIDList left = platform::ILCloneUnique(FullPIDL());
        // Coming back to the window reads an archive anew only if its file
        // changed; a refresh asked for reads it anew whatever.
        if (ChangeInFolder)
            MyFrmLVControler->ReReadSource();
        else
            MyFrmLVControler->ReReadSourceIfChanged();
        Q_EMIT ListReread();
        SyncAfterNavigation();
        // The list may now show a parent folder, so the focus is sought by the place that was
        // shown before, not by row or name.
        MyFrmLVControler->SetFocusedByParenthood(left.get());
        ChangeInFolder = false;
        if (hadFocus)
            FocusList();
        return;
    }

    // Scroll position, focus and selection are noted before the source is read again, because the
    // rows they refer to are replaced.
    const QPoint offsets = frmLVSyncsManager1->OffsetXY();
    const int focused = frmLVSyncsManager1->FocusedItemIndex();
    QString focusedName;
    bool byDisplayName = false;
    if (focused >= 0 && MyFrmLVControler->ItemExist(focused)) {
        focusedName = MyFrmLVControler->ItemFileName(focused, false);
        // Some items have no file name; they are found again by the name they display.
        if (focusedName.isEmpty()) {
            focusedName = MyFrmLVControler->ItemDisplayName(focused);
            byDisplayName = true;
        }
    }
    // This also deselects everything, so rows that move during the reading do not carry a
    // selection to other files.
    const bool hadSelection = SaveCurrentSelection();

    const foundation::TUpdateScope update(frmLVSyncsManager1);
    // Watched afresh: a folder removed and made again, or one the watcher
    // dropped, is watched again; a change seen meanwhile is reported.
    FLocation->Ask(true);
    MyFrmLVControler->ReReadSource();
    Q_EMIT ListReread();
    SyncAfterNavigation();
    ChangeInFolder = false;
    // Everything but the panel is captured by value, since the lambda may run long after this
    // method has returned. It is stored only after SyncAfterNavigation, which clears
    // FAfterListing.
    const auto restore = [this, focused, focusedName, byDisplayName, hadSelection, offsets] {
        if (focused >= 0) {
            bool refocused = byDisplayName && MyFrmLVControler->SetFocusedByDisplayName(focusedName);
            if (!refocused)
                refocused = MyFrmLVControler->SetFocusedByFileName(focusedName);
            if (!refocused) {
                const TFlagScope byCode(IgnoreKeyboardPressWhenFocusChanges);
                // If the focused item is gone its row number is used, limited to the last row:
                // focus on row 7 in a list that now has 5 items goes to row 4.
                MyFrmLVControler->SetFocusedItem(std::min(focused, MyFrmLVControler->Count() - 1));
            }
        }
        if (hadSelection)
            RestoreSelection();
        // Last, because moving the focus may scroll the list.
        frmLVSyncsManager1->SetOffsetXY(offsets);
    };
    // A folder read on a worker is restored to once its entries are in.
    if (ListFilling())
        FAfterListing = {FPath, restore};
    else
        restore();
    if (hadFocus)
        FocusList();
}

void TFrame2::SelectAll(bool WithFolders)
{
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->SelectAll(WithFolders);
    frmLVSyncsManager1->RepaintAll();
    SetAppHintToSelectionState();
}

bool TFrame2::SaveCurrentSelection()
{
    if (!MyFrmLVControler)
        return false;
    // The first entry is the folder's path behind a percent sign. RestoreSelection looks for it,
    // so that names saved in one folder do not select files of the same name in another.
    QStringList selection{u'%' + FPath};
    for (int i = 0; i < MyFrmLVControler->Count(); ++i)
        if (MyFrmLVControler->GetItemSelected(i))
            selection << MyFrmLVControler->ItemFileName(i, false);
    // One entry is only the folder mark, so two mean at least one selected item. With nothing
    // selected the answer is false and the list saved earlier is kept.
    const bool saved = selection.size() >= 2;
    if (saved) {
        selection.removeDuplicates();
        selection.sort(Qt::CaseSensitive);
        SavSelectionBeforeOperation = selection;
    }
    MyFrmLVControler->DeselectAll();
    frmLVSyncsManager1->RepaintAll();
    return saved;
}

bool TFrame2::RestoreSelection()
{
    if (!MyFrmLVControler)
        return false;
    MyFrmLVControler->DeselectAll();
    // The rows and the status show what is selected, restored or not.
    const auto shown = qScopeGuard([this] {
        frmLVSyncsManager1->RepaintAll();
        SetAppHintToSelectionState();
    });
    if (!SavSelectionBeforeOperation.contains(u'%' + FPath))
        return false;
    for (int i = 0; i < MyFrmLVControler->Count(); ++i)
        if (SavSelectionBeforeOperation.contains(MyFrmLVControler->ItemFileName(i, false)))
            MyFrmLVControler->SetItemSelected(i, true);
    return true;
}

// Sorting and settings

void TFrame2::SortList(int ColumnIndex, bool Ascending, bool ApplyImmediately)
{
    // Remembered even without a controller or an immediate sort; the setters for folder sorting
    // and logical order sort again with these two values.
    SortOrderAsc = Ascending;
    columntosort = ColumnIndex;
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->SetSortOrderAsc(Ascending);
    MyFrmLVControler->SetSortColumn(ColumnIndex);
    if (ApplyImmediately) {
        {
            // Sorting moves the focused item to another row, which must not count as a move made
            // with Ctrl or Shift held.
            const TFlagScope byCode(IgnoreKeyboardPressWhenFocusChanges);
            MyFrmLVControler->SortList(ColumnIndex);
        }
        frmLVSyncsManager1->RepaintAll();
    }
}

void TFrame2::SortListItems(int Column)
{
    if (!MyFrmLVControler)
        return;
    frmLVSyncsManager1->EditStop();
    columntosort = Column;
    // The same column turns its order around. A new column starts ascending, but a date column
    // starts descending, so the newest items come first on the first click.
    const bool ascending = Column == MyFrmLVControler->SortColumn() ? !MyFrmLVControler->SortOrderAsc()
                                                                     : !MyFrmLVControler->ColumnIsDate(Column);
    SortList(Column, ascending, true);
}

void TFrame2::HeaderClick(int Column, Qt::MouseButton Button)
{
    // The right button opens the header's menu and must not sort as well.
    if (Button == Qt::RightButton)
        return;
    SortListItems(Column);
}

void TFrame2::MenuSort(int Tag)
{
    HeaderClick(Tag, Qt::LeftButton);
}

void TFrame2::PopupFolderSortPopup()
{
    Trier1->clear();
    TQMColumnHeader *columns = frmLVSyncsManager1->QMColumnHeaders();
    for (int i = 0; i < columns->Count(); ++i) {
        // Hidden columns are left out, but the number handed to MenuSort is still the column's
        // real one, not its place in the menu.
        if (frmLVSyncsManager1->VirtualTree->isColumnHidden(i))
            continue;
        QAction *item = Trier1->addAction(columns->ColumnItem(i)->Name, this,
                                          [this, i] { MenuSort(i); });
        item->setCheckable(true);
        // The mark shows the present sort column. Choosing it again reverses the order, as a
        // second click on its header does.
        item->setChecked(i == columntosort);
    }
}

TLVViewMode TFrame2::ViewMode() const
{
    return frmLVSyncsManager1->ViewMode();
}

void TFrame2::SetViewMode(TLVViewMode Value)
{
    FViewStyleWithThumb = Value == vmReportLarge || Value == vmThumbs;
    frmLVSyncsManager1->SetViewMode(Value);
    // Sent even when the mode stays the same, so listeners can be brought up to date by setting it
    // again.
    RaisePropertyChanged(pcViewStyleWithThumb, FViewStyleWithThumb);
}

// The side's commands learn of the strip through the view-mode notice,
// given again once the strip shows.
void TFrame2::ShowThumbFlow()
{
    SetViewMode(vmReport);
    ShowAlternativeView(new TfrmLVAlterCoverFlow);
    RaisePropertyChanged(pcViewStyleWithThumb, FViewStyleWithThumb);
}

void TFrame2::SetShowSystemAndHidden(bool Value)
{
    if (Value == FShowSystemAndHidden)
        return;
    FShowSystemAndHidden = Value;
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->SetShowHiddenAndSystem(Value);
    if (FullPIDL()) {
        // The list is read again by going to the place already shown. The copy keeps the ID list
        // valid while the controller replaces its own.
        const platform::UniqueIDList location = platform::ILCloneUnique(FullPIDL());
        ChangePath(location.get(), nullptr);
    }
}

void TFrame2::SetbSortFolders(bool Value)
{
    if (Value == FbSortFolders)
        return;
    FbSortFolders = Value;
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->SetFolderMustBeSorted(Value);
    // The controller only stores the setting; sorting again with the remembered column and order
    // makes it show.
    SortList(columntosort, SortOrderAsc, true);
}

void TFrame2::SetbSortWithLogicalOrder(bool Value)
{
    if (Value == FbSortWithLogicalOrder)
        return;
    FbSortWithLogicalOrder = Value;
    if (!MyFrmLVControler)
        return;
    MyFrmLVControler->SetSortWithLogicalOrder(Value);
    SortList(columntosort, SortOrderAsc, true);
}

void TFrame2::SetShowGridLines(bool Value)
{
    FShowGridLines = Value;
    frmLVSyncsManager1->SetShowGridLineInReport(Value);
}

void TFrame2::SetAlternativeFrmLV(TfrmLVAlterBase *Value)
{
    // The panel and the controller must name the same view, so change it here; a null pointer
    // detaches it from both.
    FAlternativeFrmLV = Value;
    if (MyFrmLVControler)
        MyFrmLVControler->SetAlternativeView(Value);
}

QMenu *TFrame2::ListsCheckBoxPopup() const
{
    return frmLVSyncsManager1->CheckBoxPopupMenu;
}

void TFrame2::SetListsCheckBoxPopup(QMenu *Value)
{
    frmLVSyncsManager1->CheckBoxPopupMenu = Value;
}

// Items

void TFrame2::RenameFocused()
{
    if (!MyFrmLVControler)
        return;
    FocusList();
    const int focused = frmLVSyncsManager1->FocusedItemIndex();
    // No focused item, an item that cannot be renamed and the ".." row end in a beep, and no
    // editor opens.
    if (focused < 0 || !MyFrmLVControler->ItemRenamable(quint32(focused)) ||
        MyFrmLVControler->ItemIsUpDirDotDot(focused)) {
        QApplication::beep();
        return;
    }
    // The text to edit is asked for separately, as it may differ from the name displayed.
    frmLVSyncsManager1->EditBegin(focused, MyFrmLVControler->ItemDisplayNameForRenaming(quint32(focused)));
    RaisePropertyChanged(pcFrame2Focused, false);
}

void TFrame2::QueryFileOpFromOwnFrame(foundation::TOperationBetweenFrames Operation)
{
    // Reached from the posted recycle and kill messages; an exception thrown here is caught in
    // event, and the panel stays as it is.
    QueryFileOpFromOuterFrame(MyFrmLVControler.get(), Operation, true, false);
}

} // namespace panels
