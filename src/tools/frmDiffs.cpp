/*
 * Runs the comparison window, which holds a text frame and a folder frame and shows the one for
 * the current mode. Actions, menus and toolbars share the same QAction objects and pass their work
 * to the active frame. Paths come from dialogs or the command line and go to a frame by mode, so
 * the mode must be set before the paths and the paths before Compare. For two files on the command
 * line, reading starts before the window exists and the readings are handed over once. Closing
 * first settles unsaved merges, then stores placement, folder options, filter history and toolbar
 * layout.
 */
#include "tools/frmDiffs.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsLists.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinEngine.h"
#include "foundation/uTimeStamps.h"
#include "platform/RawFile.h"
#include "tools/frmComparisonProgress.h"
#include "tools/frmDiffDir.h"
#include "tools/frmDiffText.h"
#include "tools/uFlyingToolBox.h"
#include "tools/uToolHelp.h"
#include "tools/uToolTexts.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>

#include <utility>


namespace tools {

QString QMTitleDiff()
{
    return ToolText("QMTitleDiff", "Quillenmark Diff & Sync");
}
QString QMDiffSelectTwo()
{
    return ToolText("QMDiffSelectTwo", "Please select 2 files or 2 folders or 2 images to compare.");
}

namespace {

const QLatin1String secComparison("Comparison");
const QLatin1String secFolderComparison("FolderComparison");
const QLatin1String secFiles("Files");
// The longest wait for the settings or toolbar file when opening it for an update; after that the
// save is given up with a warning.
constexpr int SettingsLockTimeoutMs = 5000;
constexpr int MaxFilterHistory = 40;

// The eight folder options as the settings file names them.
struct TFolderOptionKey {
    const char *Key;
    // Each entry sets either Option or Display and leaves the other null. Option entries live in
    // TFolderDiffOptions, while Display entries are read through a getter of the folder frame.
    bool TFolderDiffOptions::*Option;
    bool (TFrameDiffDir::*Display)() const;
};
// The keys are what is stored, so renaming one drops the saved value. IniFile fills its display
// array in the order of this table, so the Display entries must stay in the order both, left,
// right, similar.
const TFolderOptionKey FolderOptionKeys[] = {
    {"IgnoreNameCase", &TFolderDiffOptions::IgnoreNameCase, nullptr},
    {"Recursive", &TFolderDiffOptions::Recursive, nullptr},
    {"IgnoreDate", &TFolderDiffOptions::IgnoreDate, nullptr},
    {"IgnoreContent", &TFolderDiffOptions::IgnoreContent, nullptr},
    {"ShowDiffOnBoth", nullptr, &TFrameDiffDir::ShowDiffOnBoth},
    {"ShowDiffOnLeft", nullptr, &TFrameDiffDir::ShowDiffOnLeft},
    {"ShowDiffOnRight", nullptr, &TFrameDiffDir::ShowDiffOnRight},
    {"ShowSimilar", nullptr, &TFrameDiffDir::ShowSimilar},
};

// A path ending in a slash has no file name, so "/data/set/" is shown whole instead of as an empty
// title.
QString NameOnly(const QString &path)
{
    const QFileInfo info(path);
    return info.fileName().isEmpty() ? path : info.fileName();
}

// Measurements end the program at the first paint of the results: once the
// watched widget has painted, the time is noted and the window closed. A
// paint forced here would time a full repaint that a user never waits for.
class TCloseAfterPaint : public QObject {
public:
    // Owned by the painted widget, so a plain new at the caller is enough.
    TCloseAfterPaint(QWidget *window, QWidget *painted)
        : QObject(painted)
        , FWindow(window)
    {
        painted->installEventFilter(this);
        // Asks for a paint, since the results may already be on screen and no other paint might
        // follow.
        painted->update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // Taken off at the first paint, so the time is noted and the window closed only once.
            watched->removeEventFilter(this);
            // Queued: the paint itself ends first.
            QTimer::singleShot(0, FWindow, [window = FWindow] {
                foundation::NoteTimeStamp("QM_COMPARED_STAMP_FILE");
                window->close();
            });
        }
        // False lets the paint go on to the widget; true would swallow it.
        return false;
    }

private:
    // Becomes null by itself if the window is deleted first.
    QPointer<QWidget> FWindow;
};

// The two paths of a comparison's command line, as the window opens them.
std::optional<std::array<QString, 2>> CommandLinePaths(const QStringList &Arguments)
{
    // The list starts at the switch, without the program name. Anything after the two paths is
    // left for others to read; the constructor takes a skin name from index 3.
    if (Arguments.size() < 3 || Arguments[0].compare(QLatin1String("-QMDiff"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // The early reads and the window both get their paths here. TakeCommandLineRead compares the
    // strings exactly, so a path formed another way would lose its early read.
    return std::array{foundation::GetLongFileName(QFileInfo(Arguments[1]).absoluteFilePath()),
                      foundation::GetLongFileName(QFileInfo(Arguments[2]).absoluteFilePath())};
}

// Ours newest first, then what another process added meanwhile.
QStringList MergedHistory(const QStringList &ours, const QStringList &theirs)
{
    // With ours holding a, b and theirs b, c, the result is a, b, c.
    QStringList merged = ours;
    for (const QString &entry : theirs)
        if (!merged.contains(entry))
            merged << entry;
    // The cut falls on the end, so entries only the other process has are the first to go.
    return merged.mid(0, MaxFilterHistory);
}

} // namespace

// Begins reading both files before there is a window. Unless both paths are files the two readings
// stay empty, and an empty Cancelled is how TakeCommandLineRead sees that there is nothing to use.
std::array<TDiffTxtReading, 2> StartCommandLineReads(const QStringList &Arguments)
{
    const std::optional<std::array<QString, 2>> paths = CommandLinePaths(Arguments);
    if (!paths || !platform::IsFilePath((*paths)[0]) || !platform::IsFilePath((*paths)[1]))
        return {};
    // Hashed for the options a window starts with.
    return {TFrameDiffTxt::StartReading((*paths)[0], false, false),
            TFrameDiffTxt::StartReading((*paths)[1], false, false)};
}

// For callers without early reads: the files are then opened by the frame itself when their paths
// are set.
TFormDiffs::TFormDiffs(const QStringList &Arguments, QWidget *parent)
    : TFormDiffs(Arguments, std::array<TDiffTxtReading, 2>{}, parent)
{
}

// Builds widgets first, then actions, menus and saved layout, then settings and mode. The steps
// depend on each other in this order, and a command line naming two files is started at the very
// end.
TFormDiffs::TFormDiffs(const QStringList &Arguments, std::array<TDiffTxtReading, 2> CommandLineReads, QWidget *parent)
    : QMainWindow(parent)
    , FArguments(Arguments)
    , FCommandLineReads(std::move(CommandLineReads))
    , FrameDiffTxt1(new TFrameDiffTxt(this))
    , FrameDiffDir1(new TFrameDiffDir(this))
    , tbMainDiff(new QToolBar(QStringLiteral("Quillenmark Diff"), this))
    , tbMergeDiff(new QToolBar(QStringLiteral("Merge and synchronize"), this))
{
    setObjectName(QStringLiteral("FormDiffs"));
    setWindowTitle(QMTitleDiff());
    setWindowIcon(QApplication::windowIcon());
    auto *central = new QWidget(this);
    FFrames = new QStackedWidget(central);
    // SetDiffMode relies on this order of pages: 0 blank, 1 text, 2 folders.
    FFrames->addWidget(new QWidget(FFrames));
    FFrames->addWidget(FrameDiffTxt1);
    FFrames->addWidget(FrameDiffDir1);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), central);
    btnHelp = new QPushButton(QStringLiteral("&Help"), central);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(FFrames, 1);
    layout->addLayout(buttons);
    setCentralWidget(central);
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
    // The page is chosen at the click, so it follows the mode of that moment.
    connect(btnHelp, &QPushButton::clicked, this, [this] { OpenHelpPage(this, HelpPage()); });
    FrameDiffTxt1->hide();
    FrameDiffDir1->hide();
    FFlyingToolBox = new TFlyingToolBox(this);
    connect(FrameDiffTxt1, &TFrameDiffTxt::OnScrolledView, this,
            [this](QTableView *, int, int DeltaY) { FollowTextScroll(DeltaY); });
    // The object names are also the section names in the toolbar layout file, so they must be set
    // before the layout loads and must not change.
    tbMainDiff->setObjectName(QStringLiteral("tbMainDiff"));
    tbMainDiff->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(Qt::TopToolBarArea, tbMainDiff);
    // A row of its own: the main bar alone fills the width.
    tbMergeDiff->setObjectName(QStringLiteral("tbMergeDiff"));
    tbMergeDiff->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, tbMergeDiff);
    // The menus list actions made here, and the layout moves toolbars that must already be in the
    // window.
    BuildActions();
    BuildMenus();
    LoadToolBarLayout();

    // The optional fourth argument names the skin. CompareFiles and QuickViewFile pass it on so a
    // new process looks like this one.
    if (FArguments.size() > 3)
        foundation::SkinManager().SetSkin(FArguments[3]);
    FrameDiffTxt1->SetColorModified(foundation::TColor(foundation::ColorModified));
    // Added and deleted lines share one colour.
    FrameDiffTxt1->SetColorAdded(foundation::TColor(foundation::ColorMissing));
    FrameDiffTxt1->SetColorDeleted(foundation::TColor(foundation::ColorMissing));
    FrameDiffDir1->SetColorModified(foundation::TColor(foundation::ColorModified));
    FrameDiffDir1->SetColorAdded(foundation::TColor(foundation::ColorMissing));
    FrameDiffDir1->SetColorDeleted(foundation::TColor(foundation::ColorMissing));
    // The folder frame asks through these callbacks. They end in methods that look up the window's
    // own hooks at the time of the call, so an owner can set those hooks after construction.
    FrameDiffDir1->OnQuickViewWanted = [this](const QString &path) { QuickViewFile(path); };
    FrameDiffDir1->OnEditWanted = [this](const QString &path) { EditFile(path); };
    FrameDiffDir1->OnFileCompareWanted = [this](const QString &a, const QString &b) { CompareFiles(a, b); };
    // Must come before ApplyPlacement, which reads the path stored here.
    IniFile(foundation::IniFilePath);
    ApplyPlacement();
    SetDiffMode(dmFiles);
    FFrames->setCurrentIndex(0);
    // Two files are read and compared on workers while the window maps;
    // nothing of theirs shows before the event loop runs.
    if (CommandLineMode() == dmFiles) {
        // Set first, so the later showEvent doesn't queue the same comparison again.
        FCommandLineHandled = true;
        HandleCommandLine();
    }
}

// Only two files or two folders give a mode. A file paired with a folder, or a path that is
// neither, gives none and the window opens without a comparison.
std::optional<TDiffMode> TFormDiffs::CommandLineMode() const
{
    const std::optional<std::array<QString, 2>> paths = CommandLinePaths(FArguments);
    if (!paths)
        return std::nullopt;
    const auto &[a, b] = *paths;
    if (platform::IsFilePath(a) && platform::IsFilePath(b))
        return dmFiles;
    if (platform::IsFolderPath(a) && platform::IsFolderPath(b))
        return dmFolders;
    return std::nullopt;
}

// Tells readings that no frame took over to stop. Those handed over left an empty slot behind and
// are skipped.
TFormDiffs::~TFormDiffs()
{
    for (const TDiffTxtReading &reading : FCommandLineReads)
        if (reading.Cancelled)
            *reading.Cancelled = true;
}

// Creates the actions, names them, and fills both toolbars. Each handler checks the mode or leaves
// it to the method it calls, so one action can serve several modes.
void TFormDiffs::BuildActions()
{
    const auto action = [this](const char *caption, auto handler, const QKeySequence &shortcut = {}) {
        auto *a = new QAction(QString::fromUtf8(caption), this);
        a->setShortcut(shortcut);
        connect(a, &QAction::triggered, this, handler);
        // Adding the action to the window keeps its shortcut working even where no visible button
        // holds it.
        addAction(a);
        return a;
    };
    actFileMode = action("Switch to File mode", [this] { SetDiffMode(dmFiles); });
    actFolderMode = action("Switch to Folder mode", [this] { SetDiffMode(dmFolders); });
    actImageMode = action("Switch to Image mode", [this] { SetDiffMode(dmImages); });
    actSelectFileA = action("Select file A", [this] { SelectFile(true); });
    actSelectFileB = action("Select file B", [this] { SelectFile(false); });
    actSelectFolderA = action("Select folder A", [this] { SelectFolder(true); });
    actSelectFolderB = action("Select folder B", [this] { SelectFolder(false); });
    actSaveDiffReport = action("Save diff report", [this] { ChooseReport(); }, QKeySequence(Qt::CTRL | Qt::Key_S));
    actCompare = action("Compare", [this] { Compare(); }, QKeySequence(Qt::Key_F5));
    // Pairs a text frame method with its folder counterpart and picks one when the action fires,
    // not when it is made. In image mode nothing happens.
    const auto inFrame = [this](bool (TFrameDiffTxt::*text)(), bool (TFrameDiffDir::*folders)()) {
        return [this, text, folders] {
            if (FDiffMode == dmFiles)
                (FrameDiffTxt1->*text)();
            else if (FDiffMode == dmFolders)
                (FrameDiffDir1->*folders)();
        };
    };
    actGotoFirstDiff = action("Goto first diff", inFrame(&TFrameDiffTxt::FocusFirstDiff, &TFrameDiffDir::FocusFirstDiff),
                              QKeySequence(Qt::ALT | Qt::Key_Home));
    actGotoPrevDiff = action("Goto previous diff", inFrame(&TFrameDiffTxt::FocusPrevDiff, &TFrameDiffDir::FocusPrevDiff),
                             QKeySequence(Qt::ALT | Qt::Key_Up));
    actGotoNextDiff = action("Goto next diff", inFrame(&TFrameDiffTxt::FocusNextDiff, &TFrameDiffDir::FocusNextDiff),
                             QKeySequence(Qt::ALT | Qt::Key_Down));
    actGotoLastDiff = action("Goto last diff", inFrame(&TFrameDiffTxt::FocusLastDiff, &TFrameDiffDir::FocusLastDiff),
                             QKeySequence(Qt::ALT | Qt::Key_End));
    actSelectImageA = action("Select image A", [this] { SelectImage(true); });
    actSelectImageB = action("Select image B", [this] { SelectImage(false); });
    actCopyLTR = action("Copy selected diff left to right", [this] { CopyDiffLeftToRight(true); },
                        QKeySequence(Qt::ALT | Qt::Key_Right));
    actCopyRTL = action("Copy selected diff right to left", [this] { CopyDiffRightToLeft(true); },
                        QKeySequence(Qt::ALT | Qt::Key_Left));
    actCopyAllLTR = action("Copy all diff left to right", [this] { CopyDiffLeftToRight(false); },
                           QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Right));
    actCopyAllRTL = action("Copy all diff right to left", [this] { CopyDiffRightToLeft(false); },
                           QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Left));
    actSaveCurrent = action("Save current", [this] { SaveCurrent(); }, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    actSaveBoth = action("Save both", [this] { SaveBoth(); });
    actFind = action("Find", [this] { AskFind(); }, QKeySequence(Qt::CTRL | Qt::Key_F));
    actFindNext = action("Find next", [this] {
        // With no earlier search F3 behaves like Find, as there is nothing to repeat yet.
        if (FLastSearch.isEmpty())
            AskFind();
        else
            FindNext(FLastSearch);
    }, QKeySequence(Qt::Key_F3));
    // This action is made by the folder frame; the window only names it and places it in the
    // toolbar and menu.
    actSynchronize = FrameDiffDir1->SynchronizeAction();
    actSynchronize->setObjectName(QStringLiteral("actSynchronize"));
    // Escape goes through close(), so unsaved merges are still asked about.
    actExit = action("Close", [this] { close(); }, QKeySequence(Qt::Key_Escape));
    actExit->setToolTip(QStringLiteral("Close this tool"));
    // Action() looks actions up by these names, so a new action needs an entry here to be found.
    const QList<std::pair<QAction *, const char *>> names = {
        {actFileMode, "actFileMode"},         {actFolderMode, "actFolderMode"},     {actImageMode, "actImageMode"},
        {actSelectFileA, "actSelectFileA"},   {actSelectFileB, "actSelectFileB"},   {actSelectFolderA, "actSelectFolderA"},
        {actSelectFolderB, "actSelectFolderB"}, {actSelectImageA, "actSelectImageA"}, {actSelectImageB, "actSelectImageB"},
        {actSaveDiffReport, "actSaveDiffReport"}, {actCompare, "actCompare"},     {actGotoFirstDiff, "actGotoFirstDiff"},
        {actGotoPrevDiff, "actGotoPrevDiff"}, {actGotoNextDiff, "actGotoNextDiff"}, {actGotoLastDiff, "actGotoLastDiff"},
        {actCopyLTR, "actCopyLTR"},           {actCopyRTL, "actCopyRTL"},           {actCopyAllLTR, "actCopyAllLTR"},
        {actCopyAllRTL, "actCopyAllRTL"},     {actSaveCurrent, "actSaveCurrent"},   {actSaveBoth, "actSaveBoth"},
        {actFind, "actFind"},                 {actFindNext, "actFindNext"},         {actExit, "actExit"},
    };
    for (const auto &[action, name] : names)
        action->setObjectName(QLatin1String(name));
    // Short button texts; menus and tips keep the whole captions.
    const QList<std::pair<QAction *, const char *>> buttonTexts = {
        {actCopyLTR, "Copy \u2192"}, {actCopyRTL, "Copy \u2190"}, {actCopyAllLTR, "Copy all \u2192"},
        {actCopyAllRTL, "Copy all \u2190"}};
    for (const auto &[action, text] : buttonTexts)
        action->setIconText(QString::fromUtf8(text));
    SetActionIcons();
    tbMainDiff->addActions({actFileMode, actFolderMode, actImageMode});
    tbMainDiff->addSeparator();
    tbMainDiff->addActions({actSelectFileA, actSelectFileB, actSelectFolderA, actSelectFolderB, actSelectImageA,
                            actSelectImageB});
    tbMainDiff->addSeparator();
    tbMainDiff->addAction(actSaveDiffReport);
    tbMainDiff->addAction(actCompare);
    tbMainDiff->addSeparator();
    tbMainDiff->addActions({actGotoNextDiff, actGotoPrevDiff, actGotoLastDiff, actGotoFirstDiff});
    // Merging needs its buttons: copies, saves and find in the file mode,
    // the synchronisation in the folder mode.
    tbMergeDiff->addActions({actCopyLTR, actCopyRTL, actCopyAllLTR, actCopyAllRTL});
    tbMergeDiff->addSeparator();
    tbMergeDiff->addActions({actSaveCurrent, actSaveBoth, actFind, actFindNext, actSynchronize});
    // The image mode has no frame: its button stays hidden.
    for (QAction *hidden : {actImageMode})
        hidden->setVisible(false);
}

// Takes the icons from the application's current style. Find next and Close have no entry and show
// text alone.
void TFormDiffs::SetActionIcons()
{
    const auto icon = [](QStyle::StandardPixmap pixmap) { return QApplication::style()->standardIcon(pixmap); };
    const QList<std::pair<QAction *, QStyle::StandardPixmap>> icons = {
        {actFileMode, QStyle::SP_FileIcon},          {actFolderMode, QStyle::SP_DirIcon},
        {actImageMode, QStyle::SP_DesktopIcon},       {actSelectFileA, QStyle::SP_DialogOpenButton},
        {actSelectFileB, QStyle::SP_DialogOpenButton}, {actSelectFolderA, QStyle::SP_DirOpenIcon},
        {actSelectFolderB, QStyle::SP_DirOpenIcon},   {actSelectImageA, QStyle::SP_DialogOpenButton},
        {actSelectImageB, QStyle::SP_DialogOpenButton}, {actSaveDiffReport, QStyle::SP_FileDialogDetailedView},
        {actCompare, QStyle::SP_BrowserReload},       {actGotoFirstDiff, QStyle::SP_MediaSkipBackward},
        {actGotoPrevDiff, QStyle::SP_ArrowUp},        {actGotoNextDiff, QStyle::SP_ArrowDown},
        {actGotoLastDiff, QStyle::SP_MediaSkipForward}, {actCopyLTR, QStyle::SP_ArrowRight},
        {actCopyRTL, QStyle::SP_ArrowLeft},           {actCopyAllLTR, QStyle::SP_MediaSeekForward},
        {actCopyAllRTL, QStyle::SP_MediaSeekBackward}, {actSaveCurrent, QStyle::SP_DialogSaveButton},
        {actSaveBoth, QStyle::SP_DialogSaveButton},   {actFind, QStyle::SP_FileDialogContentsView},
        {actSynchronize, QStyle::SP_BrowserReload},
    };
    for (const auto &[action, pixmap] : icons)
        action->setIcon(icon(pixmap));
}

// The menus hold the same actions as the toolbars, so what UpdateToolbarActions hides or disables
// changes in both places.
void TFormDiffs::BuildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addActions({actSelectFileA, actSelectFileB, actSelectFolderA, actSelectFolderB});
    file->addSeparator();
    file->addActions({actSaveCurrent, actSaveBoth, actSaveDiffReport});
    file->addSeparator();
    file->addAction(actExit);
    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addActions({actCopyLTR, actCopyRTL, actCopyAllLTR, actCopyAllRTL});
    edit->addSeparator();
    edit->addActions({actFind, actFindNext});
    QMenu *compare = menuBar()->addMenu(QStringLiteral("&Compare"));
    compare->addActions({actFileMode, actFolderMode, actCompare});
    compare->addSeparator();
    compare->addActions({actGotoFirstDiff, actGotoPrevDiff, actGotoNextDiff, actGotoLastDiff});
    compare->addSeparator();
    compare->addAction(actSynchronize);
}

// Searches the window's children by object name and returns null when nothing matches.
QAction *TFormDiffs::Action(const QString &Name) const
{
    return findChild<QAction *>(Name);
}

// Loads the folder options and keeps the path for later placement reads and saves. A missing key
// counts as true. If the file can't be read, the frame's present options stay and the four display
// switches are on.
void TFormDiffs::IniFile(const QString &IniPath)
{
    FIniPath = IniPath;
    TFolderDiffOptions options = FrameDiffDir1->Options();
    // One slot for each Display entry of FolderOptionKeys; a fifth such entry would write past the
    // end.
    bool shown[4] = {true, true, true, true};
    try {
        const foundation::TMemIniFile ini(IniPath);
        int display = 0;
        for (const TFolderOptionKey &key : FolderOptionKeys) {
            const bool value = ini.ReadBool(secFolderComparison, QLatin1String(key.Key), true);
            // Option entries are written straight into the struct; the others fill the next slot
            // of shown.
            if (key.Option)
                options.*key.Option = value;
            else
                shown[display++] = value;
        }
    } catch (const foundation::EIniFileError &error) {
        qWarning("Quillenmark: %s", error.what());
    }
    // Folder paths are not set yet, so this only stores and shows the options.
    FrameDiffDir1->SetOptions(options);
    FrameDiffDir1->SetShowDiffOnBoth(shown[0]);
    FrameDiffDir1->SetShowDiffOnLeft(shown[1]);
    FrameDiffDir1->SetShowDiffOnRight(shown[2]);
    FrameDiffDir1->SetShowSimilar(shown[3]);
}

// Restores the saved place and size. If loading fails, the defaults of the placement go through
// the same corrections below.
void TFormDiffs::ApplyPlacement()
{
    foundation::TFormPlacement placement;
    try {
        const foundation::TMemIniFile ini(FIniPath);
        placement = foundation::LoadFormPlacement(secComparison, &ini);
    } catch (const foundation::EIniFileError &error) {
        qWarning("Quillenmark: %s", error.what());
    }
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The fixed size stands in when there is no screen to ask.
    const QRect desktop = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    QRect bounds(placement.Left, placement.Top, placement.Width, placement.Height);
    // A width or height of zero or less means none was saved: on a 1920 by 1080 desktop the window
    // becomes 1440 by 810.
    if (bounds.width() <= 0)
        bounds.setWidth(desktop.width() * 3 / 4);
    if (bounds.height() <= 0)
        bounds.setHeight(desktop.height() * 3 / 4);
    // A window reaching past the top or bottom moves to the top edge and keeps its height; left
    // and right are handled the same way. On a desktop 1920 wide, left 1500 with width 800 ends at
    // 2299, so left becomes 0.
    if (bounds.top() < desktop.top() || bounds.bottom() > desktop.bottom())
        bounds.moveTop(desktop.top());
    if (bounds.left() < desktop.left() || bounds.right() > desktop.right())
        bounds.moveLeft(desktop.left());
    // Set before maximizing, so there is a normal size to go back to.
    setGeometry(bounds);
    if (placement.Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

// Switches page, frames and actions together. It doesn't pass the stored paths to the new frame;
// SetPath does that for the mode then current.
void TFormDiffs::SetDiffMode(TDiffMode Value)
{
    FDiffMode = Value;
    // Image mode has no frame and gets the blank page 0.
    FFrames->setCurrentIndex(Value == dmFiles ? 1 : Value == dmFolders ? 2 : 0);
    FrameDiffTxt1->setVisible(Value == dmFiles);
    FrameDiffDir1->setVisible(Value == dmFolders);
    UpdateToolbarActions();
}

// Sets the actions from FDiffMode alone, so it can be called at any time. A mode's own button is
// disabled while that mode is on.
void TFormDiffs::UpdateToolbarActions()
{
    actFileMode->setEnabled(FDiffMode != dmFiles);
    actFolderMode->setEnabled(FDiffMode != dmFolders);
    actImageMode->setEnabled(FDiffMode != dmImages);
    for (QAction *a : {actSelectFileA, actSelectFileB}) {
        // Disabled as well as hidden, so neither a button nor a shortcut starts it in the wrong
        // mode.
        a->setEnabled(FDiffMode == dmFiles);
        a->setVisible(FDiffMode == dmFiles);
    }
    for (QAction *a : {actSelectFolderA, actSelectFolderB, actSynchronize}) {
        a->setEnabled(FDiffMode == dmFolders);
        a->setVisible(FDiffMode == dmFolders);
    }
    for (QAction *a : {actSelectImageA, actSelectImageB}) {
        a->setEnabled(FDiffMode == dmImages);
        a->setVisible(FDiffMode == dmImages);
    }
    // Merges, saves and find belong to the text comparison.
    for (QAction *a : {actCopyLTR, actCopyRTL, actCopyAllLTR, actCopyAllRTL, actSaveCurrent, actSaveBoth, actFind,
                       actFindNext}) {
        a->setEnabled(FDiffMode == dmFiles);
        a->setVisible(FDiffMode == dmFiles);
    }
}

void TFormDiffs::SetPathA(const QString &Value)
{
    SetPath(true, Value);
}

void TFormDiffs::SetPathB(const QString &Value)
{
    SetPath(false, Value);
}

// Stores the path and opens it in the frame of the current mode. In image mode the path is only
// stored.
void TFormDiffs::SetPath(bool left, const QString &Value)
{
    (left ? FPathA : FPathB) = Value;
    if (FDiffMode == dmFiles) {
        // An early reading of this very path is passed on, so the file isn't read a second time.
        if (std::optional<TDiffTxtReading> early = TakeCommandLineRead(left ? 0 : 1, Value))
            FrameDiffTxt1->OpenFileBeingRead(left ? 0 : 1, *std::move(early));
        else
            left ? FrameDiffTxt1->OpenFile1(Value) : FrameDiffTxt1->OpenFile2(Value);
    } else if (FDiffMode == dmFolders)
        left ? FrameDiffDir1->OpenFolder1(Value) : FrameDiffDir1->OpenFolder2(Value);
}

// Hands out a side's early reading at most once, and only for the path it was started with.
std::optional<TDiffTxtReading> TFormDiffs::TakeCommandLineRead(int side, const QString &path)
{
    // The slot is emptied whatever follows. Choosing the same file again later therefore reads it
    // afresh and sees changes made on disk.
    TDiffTxtReading reading = std::exchange(FCommandLineReads[side], {});
    // No early read was started for this side, or it has been used up.
    if (!reading.Cancelled)
        return std::nullopt;
    if (reading.Path == path)
        return reading;
    *reading.Cancelled = true;
    return std::nullopt;
}

// Starts the comparison the mode calls for. Both paths are needed; with one missing the user is
// told and nothing else changes.
void TFormDiffs::Compare()
{
    if (FPathA.isEmpty() || FPathB.isEmpty()) {
        foundation::AppMessageBox(QMDiffSelectTwo(), foundation::MB_OK | foundation::MB_ICONERROR);
        return;
    }
    // Image mode compares nothing, so the title stays as it was.
    if (FDiffMode != dmImages)
        setWindowTitle(NameOnly(FPathA) + QStringLiteral(" <> ") + NameOnly(FPathB));
    switch (FDiffMode) {
    case dmFiles:
        FrameDiffTxt1->DoCompare();
        break;
    case dmFolders:
        FrameDiffDir1->ResetAndCompare();
        break;
    case dmImages:
        foundation::AppMessageBox(QStringLiteral("Feature not implemented"), foundation::MB_OK | foundation::MB_ICONINFORMATION);
        break;
    }
    UpdateToolbarActions();
}

// Handles command lines the constructor left alone, such as two folders. The flag makes this
// happen at the first show only, not after each hide and show.
void TFormDiffs::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (FCommandLineHandled)
        return;
    FCommandLineHandled = true;
    // Handled once the window shows, so the progress window has an owner on
    // screen; queued so the show itself completes first.
    QMetaObject::invokeMethod(this, &TFormDiffs::HandleCommandLine, Qt::QueuedConnection);
}

// Follows the order the other methods need: mode, then paths, then the comparison.
void TFormDiffs::HandleCommandLine()
{
    const std::optional<TDiffMode> given = CommandLineMode();
    if (!given)
        return;
    const TDiffMode mode = *given;
    // CommandLineMode gave a mode, so the paths are present and this dereference is valid.
    const auto [a, b] = *CommandLinePaths(FArguments);
    SetDiffMode(mode);
    SetPathA(a);
    SetPathB(b);
    Compare();
    // Measurements end the program once the files given are compared and
    // the results painted. The files are read and compared on workers
    // later; quitting before that would time a comparison never made.
    if (!qEnvironmentVariableIsSet("QM_QUIT_WHEN_COMPARED"))
        return;
    const auto quitWhenPainted = [this, mode] {
        // In file mode the right text view's viewport is watched, since the results show there;
        // otherwise the window itself.
        new TCloseAfterPaint(this, mode == dmFiles ? FrameDiffTxt1->VT2->viewport() : static_cast<QWidget *>(this));
    };
    // A busy frame signals Idle when its work ends, and the connection is used once so a later
    // comparison doesn't close the window. If the frame is already idle the signal may be over, so
    // the paint is awaited at once.
    if (mode == dmFiles && FrameDiffTxt1->Busy())
        connect(FrameDiffTxt1, &TFrameDiffTxt::Idle, this, quitWhenPainted, Qt::SingleShotConnection);
    else
        quitWhenPainted();
}

// Starts in the folder of the side's current path, or on the desktop when there is none.
// Cancelling gives an empty name and keeps the old path.
void TFormDiffs::SelectFile(bool left)
{
    const QString current = left ? FPathA : FPathB;
    const QString start = current.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)
                                            : QFileInfo(current).absolutePath();
    QFileDialog::Options options;
    const QString chosen = QFileDialog::getOpenFileName(this, left ? actSelectFileA->text() : actSelectFileB->text(),
                                                        start, QString(), nullptr, options);
    if (!chosen.isEmpty())
        SetPath(left, chosen);
}

void TFormDiffs::SelectImage(bool left)
{
    const QString current = left ? FPathA : FPathB;
    const QString start = current.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)
                                            : QFileInfo(current).absolutePath();
    QStringList patterns;
    // Builds the filter from the formats the installed Qt plugins can read, as in "*.png *.jpg".
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    const QString chosen = QFileDialog::getOpenFileName(
        this, left ? actSelectImageA->text() : actSelectImageB->text(), start,
        QStringLiteral("Images (%1);;All files (*)").arg(patterns.join(u' ')));
    if (!chosen.isEmpty())
        SetPath(left, chosen);
}

void TFormDiffs::CopyDiffLeftToRight(bool OnlySelectedDiff)
{
    if (FDiffMode != dmFiles)
        return;
    FrameDiffTxt1->CopyDiffLTR(OnlySelectedDiff);
    // Remembers the right side as the one changed last, which SaveCurrent then writes. Copying to
    // the left stores 0.
    FLastMergeTarget = 1;
}

void TFormDiffs::CopyDiffRightToLeft(bool OnlySelectedDiff)
{
    if (FDiffMode != dmFiles)
        return;
    FrameDiffTxt1->CopyDiffRTL(OnlySelectedDiff);
    FLastMergeTarget = 0;
}

// Saves the side the last copy went to, not the view with the focus.
bool TFormDiffs::SaveCurrent()
{
    if (FDiffMode != dmFiles)
        return false;
    return FLastMergeTarget == 0 ? FrameDiffTxt1->SaveFile1() : FrameDiffTxt1->SaveFile2();
}

// Writes only sides with unsaved merges. True also means there was nothing to save, which lets
// MergesSavedOrDropped use the result as leave to close.
bool TFormDiffs::SaveBoth()
{
    if (FDiffMode != dmFiles)
        return false;
    bool saved = true;
    // The save stands before "&& saved", so the second file is still tried when the first one
    // failed.
    if (FrameDiffTxt1->Modified1())
        saved = FrameDiffTxt1->SaveFile1() && saved;
    if (FrameDiffTxt1->Modified2())
        saved = FrameDiffTxt1->SaveFile2() && saved;
    return saved;
}

// Offers the last search text again. Cancelling or an empty text leaves that last search
// unchanged.
void TFormDiffs::AskFind()
{
    if (FDiffMode != dmFiles)
        return;
    bool accepted = false;
    const QString text = QInputDialog::getText(this, actFind->text(), QStringLiteral("Text to find:"),
                                               QLineEdit::Normal, FLastSearch, &accepted);
    if (accepted && !text.isEmpty())
        FindNext(text);
}

void TFormDiffs::FindNext(const QString &Text)
{
    // Stored before searching, so Find next repeats the text even if this search finds nothing.
    FLastSearch = Text;
    if (FDiffMode != dmFiles || FrameDiffTxt1->FindText(Text))
        return;
    QApplication::beep();
    foundation::AppMessageBox(QStringLiteral("\"%1\" was not found.").arg(Text),
                              foundation::MB_OK | foundation::MB_ICONINFORMATION);
}

// Image mode has no page of its own and gets the one for files.
QString TFormDiffs::HelpPage() const
{
    return FDiffMode == dmFolders ? QStringLiteral("CompareFolders.html") : QStringLiteral("CompareFiles.html");
}

QString TFormDiffs::ToolBarLayoutFile()
{
    return foundation::IniFolder + QStringLiteral("QMToolBars.ini");
}

namespace {

// An unknown or misspelt name falls back to the top area, so a damaged entry still leaves the bar
// in view.
Qt::ToolBarArea AreaNamed(const QString &Name)
{
    return Name == QLatin1String("Bottom") ? Qt::BottomToolBarArea
           : Name == QLatin1String("Left") ? Qt::LeftToolBarArea
           : Name == QLatin1String("Right") ? Qt::RightToolBarArea
                                            : Qt::TopToolBarArea;
}

// Writes the names AreaNamed reads; the two must be changed together. An area other than the three
// tested is saved as "Top".
const char *AreaName(Qt::ToolBarArea Area)
{
    return Area == Qt::BottomToolBarArea ? "Bottom"
           : Area == Qt::LeftToolBarArea ? "Left"
           : Area == Qt::RightToolBarArea ? "Right"
                                           : "Top";
}

} // namespace

// Puts both toolbars where they were saved. A file that can't be read only gives a warning, and
// the bars stay as the constructor placed them.
void TFormDiffs::LoadToolBarLayout()
{
    try {
        const foundation::TMemIniFile ini(ToolBarLayoutFile());
        // With neither bar in the file there is no saved layout, and the default rows are kept.
        if (!ini.SectionExists(tbMainDiff->objectName()) && !ini.SectionExists(tbMergeDiff->objectName()))
            return;
        const auto areaOf = [&ini](const QToolBar *bar) {
            return AreaNamed(ini.ReadString(bar->objectName(), QStringLiteral("DockedTo"), QStringLiteral("Top")));
        };
        const Qt::ToolBarArea main = areaOf(tbMainDiff);
        const Qt::ToolBarArea merge = areaOf(tbMergeDiff);
        // Takes out the break the constructor added, or it would remain beside the one added
        // below.
        removeToolBarBreak(tbMergeDiff);
        // addToolBar moves a bar the window already has instead of adding it twice.
        addToolBar(main, tbMainDiff);
        // Bars sharing an area get a break between them so each has its own row; in different
        // areas none is needed.
        if (merge == main)
            addToolBarBreak(merge);
        addToolBar(merge, tbMergeDiff);
        for (QToolBar *bar : {tbMainDiff, tbMergeDiff})
            bar->setVisible(ini.ReadBool(bar->objectName(), QStringLiteral("Visible"), true));
    } catch (const foundation::EIniFileError &error) {
        qWarning("Quillenmark: %s", error.what());
    }
}

// Writes each bar's area and visibility. A failure is only logged, so it can't keep the window
// from closing.
void TFormDiffs::SaveToolBarLayout()
{
    QString reason;
    const auto ini = foundation::TMemIniFile::OpenForUpdate(ToolBarLayoutFile(), SettingsLockTimeoutMs, &reason);
    if (!ini) {
        qWarning("Quillenmark: the toolbar layout was not saved to %s: %s", qUtf8Printable(ToolBarLayoutFile()),
                 qUtf8Printable(reason));
        return;
    }
    try {
        for (QToolBar *bar : {tbMainDiff, tbMergeDiff}) {
            ini->WriteString(bar->objectName(), QStringLiteral("DockedTo"), QString::fromLatin1(AreaName(toolBarArea(bar))));
            // isVisible would be false for both bars whenever the window itself is hidden;
            // isHidden tells whether the bar was switched off.
            ini->WriteBool(bar->objectName(), QStringLiteral("Visible"), !bar->isHidden());
        }
        ini->UpdateFile();
    } catch (const foundation::EIniFileError &error) {
        qWarning("Quillenmark: %s", error.what());
    }
}

// Moves the floating tool box along with the text. A view scrolling by item reports rows, so the
// distance is multiplied by the row height: DeltaY 3 with rows of 19 pixels gives -57.
void TFormDiffs::FollowTextScroll(int DeltaY)
{
    QTableView *view = FrameDiffTxt1->VT2;
    const int step = view->verticalScrollMode() == QAbstractItemView::ScrollPerItem ? view->verticalHeader()->defaultSectionSize() : 1;
    FFlyingToolBox->FollowScroll(-DeltaY * step, view->viewport()->mapToGlobal(QPoint(0, 0)).y());
}

// Tells closeEvent whether closing may go on. The question appears only if one side has unsaved
// merges.
bool TFormDiffs::MergesSavedOrDropped()
{
    if (!FrameDiffTxt1->Modified1() && !FrameDiffTxt1->Modified2())
        return true;
    switch (foundation::AppMessageBox(QStringLiteral("The merged lines have not been saved.\r\nDo you want to save them "
                                                     "before closing?"),
                                      foundation::MB_YESNOCANCEL | foundation::MB_ICONQUESTION)) {
    case foundation::mrYes:
        // A failed save returns false and keeps the window open, so the merged lines aren't lost.
        return SaveBoth();
    case foundation::mrNo:
        return true;
    // Cancel, and any other way of ending the dialog, means the window stays.
    default:
        return false;
    }
}

void TFormDiffs::SelectFolder(bool left)
{
    const QString current = left ? FPathA : FPathB;
    const QString chosen = QFileDialog::getExistingDirectory(
        this, left ? actSelectFolderA->text() : actSelectFolderB->text(), current);
    if (!chosen.isEmpty())
        SetPath(left, chosen);
}

// Each frame writes its own kind of report. In image mode no file is made.
void TFormDiffs::SaveDiffReport(const QString &ReportPath)
{
    if (FDiffMode == dmFiles)
        FrameDiffTxt1->SaveDiffReport(ReportPath);
    else if (FDiffMode == dmFolders)
        FrameDiffDir1->SaveDiffReport(ReportPath);
}

void TFormDiffs::ChooseReport()
{
    const QString start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString path = QFileDialog::getSaveFileName(this, actSaveDiffReport->text(),
                                                      start + QStringLiteral("/DiffReport.txt"));
    if (path.isEmpty())
        return;
    // Errors from writing the report end here as a message; let through, they would leave the
    // action's handler and reach the event loop.
    try {
        SaveDiffReport(path);
    } catch (const std::exception &error) {
        foundation::AppMessageBox(QString::fromStdString(error.what()), foundation::MB_OK | foundation::MB_ICONERROR);
        return;
    }
    // The existence check matters because SaveDiffReport may have had nothing to write, as in
    // image mode.
    if (OnQuickViewWanted && platform::PathExists(path))
        OnQuickViewWanted(path);
}

// EditFile, QuickViewFile and CompareFiles ask this when no hook is set. Two of them start the
// running executable again with a switch such as "-QMDiff", which is of use only if it is the main
// program; under another name the user gets a message.
bool TFormDiffs::CanStartOwnProcesses(const QString &What, const QString &Paths) const
{
    if (QFileInfo(QCoreApplication::applicationFilePath()).fileName() == QLatin1String("quillenmark"))
        return true;
    foundation::AppMessageBox(QStringLiteral("No handler for %1 of \n%2").arg(What, Paths),
                              foundation::MB_OK | foundation::MB_ICONINFORMATION);
    return false;
}

QString TFormDiffs::CurrentSkin() const
{
    return foundation::SkinManager().CurrentSkinName();
}

// Prefers the owner's hook and starts a process only without one.
void TFormDiffs::EditFile(const QString &Path)
{
    if (OnEditWanted) {
        OnEditWanted(Path);
        return;
    }
    if (!CanStartOwnProcesses(QStringLiteral("Edit"), Path))
        return;
    QString program;
    QStringList parameters;
    // An empty result means the command was found and both variables are filled; otherwise the
    // text is the reason to show.
    if (const QString refused = foundation::GetEditorCommandForFile(Path, program, parameters); !refused.isEmpty())
        foundation::ShowErrorMessage(this, refused);
    else
        foundation::ShellExecuteReport(this, program, parameters);
}

void TFormDiffs::QuickViewFile(const QString &Path)
{
    if (OnQuickViewWanted) {
        OnQuickViewWanted(Path);
        return;
    }
    if (CanStartOwnProcesses(QStringLiteral("Quick View"), Path))
        foundation::ShellExecuteReport(this, QCoreApplication::applicationFilePath(),
                                       QStringList{QStringLiteral("-QMViewer"), Path, CurrentSkin()});
}

// The new process gets the argument order CommandLinePaths and the constructor expect: switch,
// first path, second path, skin.
void TFormDiffs::CompareFiles(const QString &Path1, const QString &Path2)
{
    if (OnFileCompareWanted) {
        OnFileCompareWanted(Path1, Path2);
        return;
    }
    if (CanStartOwnProcesses(QStringLiteral("File Comparison"), Path1 + u'\n' + Path2))
        foundation::ShellExecuteReport(this, QCoreApplication::applicationFilePath(),
                                       QStringList{QStringLiteral("-QMDiff"), Path1, Path2, CurrentSkin()});
}

// Stores placement, folder options and filter history in one update of the settings file. If the
// file can't be opened for that in time, this is logged and nothing is saved.
void TFormDiffs::SaveOwnSettings()
{
    QString reason;
    const auto ini = foundation::TMemIniFile::OpenForUpdate(FIniPath, SettingsLockTimeoutMs, &reason);
    if (!ini) {
        qWarning("Quillenmark: the comparison settings were not saved to %s: %s", qUtf8Printable(FIniPath),
                 qUtf8Printable(reason));
        return;
    }
    try {
        foundation::SaveFormPlacement(secComparison, *this, ini.get());
        const TFolderDiffOptions &options = FrameDiffDir1->Options();
        // Uses the table IniFile reads from, so what is written here is found again at the next
        // start.
        for (const TFolderOptionKey &key : FolderOptionKeys)
            ini->WriteBool(secFolderComparison, QLatin1String(key.Key),
                           key.Option ? options.*key.Option : (FrameDiffDir1->*key.Display)());
        // Read again from the file just before writing, so filters another process saved since our
        // start are merged instead of overwritten.
        const QStringList theirs =
            foundation::FromDelimitedText(ini->ReadString(secFiles, QStringLiteral("FilterString"), QString()), u'%');
        ini->WriteString(secFiles, QStringLiteral("FilterString"),
                         foundation::ToDelimitedText(MergedHistory(foundation::FilterHistory, theirs), u'%'));
        ini->UpdateFile();
    } catch (const foundation::EIniFileError &error) {
        qWarning("Quillenmark: %s", error.what());
    }
}

// The tool box floats apart from the window, so it must be hidden along with it. changeEvent does
// the same when the window is minimized.
void TFormDiffs::hideEvent(QHideEvent *event)
{
    FFlyingToolBox->hide();
    QMainWindow::hideEvent(event);
}

void TFormDiffs::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        FFlyingToolBox->hide();
    QMainWindow::changeEvent(event);
}

void TFormDiffs::closeEvent(QCloseEvent *event)
{
    // Asked first: after a cancel nothing has been stored or emptied, and work can go on.
    if (!MergesSavedOrDropped()) {
        event->ignore();
        return;
    }
    // Comes before the folder frame is emptied, since the options are read from that frame.
    SaveOwnSettings();
    SaveToolBarLayout();
    FrameDiffDir1->OpenFolder1(QString());
    FrameDiffDir1->OpenFolder2(QString());
    QMainWindow::closeEvent(event);
}

// Runs the comparison as its own process and returns the event loop's exit code. The caller must
// already have made the QApplication, as widgets are built here.
int RunComparisonProcess(const QStringList &Arguments)
{
    QApplication::setApplicationDisplayName(QMTitleDiff());
    // The files are read while the settings load and the window is built.
    std::array<TDiffTxtReading, 2> reads = StartCommandLineReads(Arguments);
    try {
        // Must precede the window, whose constructor takes colours and file locations from the
        // global settings. An unreadable file is logged and the start goes on.
        foundation::LoadSettings(foundation::IniFilePath);
    } catch (const foundation::EIniFileError &error) {
        qWarning("Quillenmark: %s", error.what());
    }
    foundation::LoadSkinFiles();
    // Takes the early readings over; those it doesn't use are cancelled when the window is
    // destroyed.
    TFormDiffs window(Arguments, std::move(reads));
    window.show();
    return QApplication::exec();
}

} // namespace tools
