/*
 * Shows one file at a time in the host that suits it: the text and hex engine, the code view, the
 * document view, the preview or the player. OpenFile takes a path, ChooseViewerMode picks a mode,
 * and RunMode closes the previous hosts and gives the file to the new one, which records
 * FCurrentMode once it shows; on failure the file's bytes are shown. Libraries, playlists and
 * video rotation are read in the background, so late results are checked against FModeRuns,
 * FLongFilePath or the host on show. RememberPosition must run before the hosts are hidden,
 * because the restoring functions use what it saved.
 */
#include "viewer/frmViewer.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/uThumbnails.h"
#include "foundation/uThumbRequestFormats.h"
#include "foundation/uSettingsLists.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/ModuleLibrary.h"
#include "platform/RawFile.h"
#include "platform/WorkerResult.h"
#include "viewer/NyImageBox.h"
#include "viewer/media/MMProtocols.h"
#include "viewer/media/uMediaModule.h"
#include "viewer/media/uPlaylistReaders.h"
#include "viewer/media/uMediaPlayerFrame.h"
#include "viewer/media/uVideoRotation.h"
#include "viewer/NyViewerControls.h"
#include "viewer/NyViewerDetect.h"
#include "viewer/NyxLinkOpen.h"
#include "viewer/NyxPanel.h"
#include "viewer/QMNyViewer.h"
#include "viewer/QMViewerSearch.h"
#include "viewer/RichEditURL.h"
#include "viewer/engine/NyFileNotification.h"
#include "viewer/engine/NyxUTF8Detect.h"
#include "viewer/engine/QMNyBinHex.h"
#include "viewer/uCodeView.h"
#include "viewer/frmPrevHdlr.h"
#include "viewer/uDocView.h"
#include "viewer/uHostPreview.h"
#include "viewer/uViewerCommands.h"
#include "viewer/uStaticMapPane.h"
#include "viewer/uViewerFindBar.h"
#include "viewer/uViewerInfoPane.h"
#include "viewer/uViewerOpenWithPane.h"
#include "viewer/uViewerPlaylistPane.h"
#include "viewer/frmMapsSettings.h"
#include "foundation/uLanguageManager.h"
#include "viewer/uViewerPathLabel.h"
#include "viewer/uViewerModes.h"
#include "viewer/uViewerStatusBar.h"
#include "viewer/uViewerToolBars.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QSplitter>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include <sys/stat.h>

namespace viewer {

namespace {

// The set is built once, on the first call, and holds lower-case extensions without a dot, so a
// caller has to lower-case what it looks up. The names listed by hand are formats QImageReader may
// not report but that ShowImage can still try through the thumbnail readers.
const QSet<QString> &ImageExtensions()
{
    static const QSet<QString> set = [] {
        QSet<QString> extensions{QStringLiteral("svg"), QStringLiteral("qoi"), QStringLiteral("dwg"),
                                 QStringLiteral("dwf"), QStringLiteral("dxf")};
        for (const QByteArray &format : QImageReader::supportedImageFormats())
            extensions.insert(QString::fromLatin1(format).toLower());
        return extensions;
    }();
    return set;
}

// Media, binary and "none" all end as binary here. A picture or a film gets its real mode
// afterwards, when ChooseViewerMode looks at the extension.
TQMViewerMode ModeOfEngineDetection(TNyViewerMode Mode)
{
    switch (Mode) {
    case vmodeText:
        return vQMmodeText;
    case vmodeHex:
        return vQMmodeHex;
    case vmodeUnicode:
        return vQMmodeUnicode;
    case vmodeRTF:
        return vQMmodeRTF;
    case vmodeWeb:
        return vQMmodeWeb;
    case vmodeWLX:
        return vQMmodeWLX;
    case vmodeNone:
    case vmodeBinary:
    case vmodeMedia:
        break;
    }
    return vQMmodeBinary;
}

// Not reversible: U-Hex and Unicode share one engine mode, and so do video and image. The OLE and
// Sumatra modes have hosts of their own and no engine mode, so they fall through to text.
TNyViewerMode EngineModeOf(TQMViewerMode Mode)
{
    switch (Mode) {
    case vQMmodeText:
        return vmodeText;
    case vQMmodeBinary:
        return vmodeBinary;
    case vQMmodeHex:
        return vmodeHex;
    case vQMmodeUnicode:
    case vQMmodeUHex:
        return vmodeUnicode;
    case vQMmodeRTF:
        return vmodeRTF;
    case vQMmodeWeb:
        return vmodeWeb;
    case vQMmodeWLX:
        return vmodeWLX;
    case vQMmodeVideo:
    case vQMmodeImage:
        return vmodeMedia;
    case vQMmodeOLE:
    case vQMmodeSumatra:
        break;
    }
    return vmodeText;
}

// The translation context is fixed to "TFrmViewer", so a text used through this function must be
// filed under that context in the translations, even when it comes from a table such as
// ModeButtons.
QString ViewerText(const char *Text)
{
    return QCoreApplication::translate("TFrmViewer", Text);
}

// A file opened in these modes goes to the code view when it has a lexer
// or is UTF-8 text; the buttons send only Text and Unicode there, so "rtf"
// and "Web" show the rendered document.
bool TakesCodeView(TQMViewerMode Mode, bool ByButton)
{
    return Mode == vQMmodeText || Mode == vQMmodeUnicode
        || (!ByButton && (Mode == vQMmodeRTF || Mode == vQMmodeWeb));
}

// The text modes keep their position and selection across a mode change.
bool IsTextMode(TQMViewerMode Mode)
{
    return Mode == vQMmodeText || Mode == vQMmodeBinary || Mode == vQMmodeHex || Mode == vQMmodeUnicode
           || Mode == vQMmodeUHex;
}

// Goes by the last suffix alone and ignores case: "a.RTF" counts, while RTF content under another
// name does not and so takes the theme's colours.
bool IsRtfFile(const QString &Path)
{
    return QFileInfo(Path).suffix().compare(QLatin1String("rtf"), Qt::CaseInsensitive) == 0;
}

QFont SettingsFont(const QString &Name, int Size, bool Bold, bool Italic)
{
    QFont font(Name);
    // Fonts of other systems (the default is Courier New) fall back to a
    // monospaced one.
    font.setStyleHint(QFont::TypeWriter);
    // QFont takes only point sizes above 0; for 0 or less the font keeps its default size.
    if (Size > 0)
        font.setPointSize(Size);
    font.setBold(Bold);
    font.setItalic(Italic);
    return font;
}

// Each "%s" of the text in turn takes the next value.
QString WithSizes(QString Text, const QStringList &Values)
{
    // The search goes on behind the inserted value, so a "%s" inside a value is not taken for a
    // placeholder. With "limit %s, has %s" and the value "20 MB", the first match is at 6 and the
    // next search starts at 6 + 5 = 11. Values beyond the last placeholder are dropped.
    qsizetype from = 0;
    for (const QString &value : Values) {
        from = Text.indexOf(QLatin1String("%s"), from);
        if (from < 0)
            break;
        Text.replace(from, 2, value);
        from += value.size();
    }
    return Text;
}

// Turns a code page number back into its index in CodepageList. A number the list lacks gives the
// ANSI index, so the result can be used as an index without a test.
int CodepageIndexOfNumber(int Number)
{
    for (int index = 0; index < CodepageCount; ++index)
        if (CodepageList[index].ID == Number)
            return index;
    return CodepageIndexAnsi;
}

// One button of the mode tool bar. The caption is the untranslated source text; CreateToolBar
// translates it.
struct TModeButton {
    TQMViewerMode Mode;
    const char *Caption;
};

// The order here is the order on the tool bar. The image mode has no button of its own:
// CheckModeAction ticks "MM" for it, and RunMode sends a picture from "MM" to the picture view.
const TModeButton ModeButtons[] = {
    {vQMmodeText, "Text"},     {vQMmodeBinary, "Binary"}, {vQMmodeHex, "Hexa"},    {vQMmodeUnicode, "Unicode"},
    {vQMmodeUHex, "U-Hex"},    {vQMmodeRTF, "rtf"},       {vQMmodeWeb, "Web"},     {vQMmodeOLE, "Windows"},
    {vQMmodeSumatra, "PDF"},   {vQMmodeVideo, "MM"},      {vQMmodeWLX, "WLX"},
};

} // namespace

bool IsImageExtension(const QString &Extension)
{
    return ImageExtensions().contains(Extension.toLower());
}

bool IsMediaExtension(const QString &Extension)
{
    return IsMediaFileExtension(Extension);
}

// Decides from the first 64 KB only, so a large file costs no more than a small one. A file that
// cannot be opened gives the ANSI index, and the reason is left to the host that opens it next.
int TextEncodingOfFile(const QString &FilePath)
{
    constexpr qint64 SampleSize = 64 * 1024;
    const std::unique_ptr<QFile> file = platform::OpenFileForReading(FilePath);
    if (!file)
        return CodepageIndexAnsi;
    const QByteArray sample = file->read(SampleSize);
    if (IsValidUtf8(sample, true))
        return CodepageIndexUtf8;
    // Bytes from 0x80 up that failed the UTF-8 test cannot be shown through an ANSI code page that
    // is itself UTF-8, so 1252 takes its place. For example, the bytes E9 74 E9 are not valid
    // UTF-8: where ANSI resolves to UTF-8 they are read as 1252, elsewhere as the ANSI code page.
    const bool eightBit = std::any_of(sample.cbegin(), sample.cend(), [](char c) { return quint8(c) >= 0x80; });
    if (eightBit && ResolvedCodepageNumber(CodepageIndexAnsi) == CodepageNumberUtf8)
        return CodepageIndexOfNumber(1252);
    return CodepageIndexAnsi;
}

// Reads the order from a string of digits, each an index below the size of Current. With three
// entries in Current, "102" gives 1, 0, 2. One bad character rejects the whole string: "13"
// returns Current unchanged, because 3 is not below 3. An empty string also keeps Current.
QList<int> MediaFrameworkOrder(const QString &Digits, const QList<int> &Current)
{
    if (Digits.isEmpty())
        return Current;
    QList<int> order;
    for (const QChar digit : Digits) {
        const int number = digit.digitValue();
        if (number < 0 || number >= Current.size())
            return Current;
        order << number;
    }
    return order;
}

// The tests run from strongest to weakest up to the detection; after it the order turns round and
// a later test overrides an earlier one. A "gif" that QImageReader supports is first set to image
// and then to Web, so moving the gif test up would show it in the picture view.
TQMViewerMode ChooseViewerMode(const QString &FilePath, const TFrmViewerIni &Settings)
{
    const QFileInfo info(FilePath);
    // A value outside the known modes, such as a negative one, means that no mode is forced. A
    // forced mode wins even when detection is switched off.
    const int forced = foundation::GetForcedViewMode(info.fileName());
    if (forced >= 0 && forced < QMViewerModeCount)
        return TQMViewerMode(forced);
    // Without detection one fixed mode serves for the file, and the tests below, including the one
    // for an empty file, are not reached.
    if (!Settings.ViDetectMode)
        return Settings.ViModeToUse;
    // An empty file has no content to detect a mode from, so it opens as text whatever its
    // extension says. When the status cannot be read, the detection goes on.
    struct stat status {};
    if (platform::StatPath(FilePath, status) && status.st_size == 0)
        return vQMmodeText;
    TNyViewerDetectSettings detect;
    detect.PluginsHighPriority = Settings.ViPluginsHighPriority;
    const TQMViewerMode detected = ModeOfEngineDetection(
        DetectViewerMode(FilePath, detect, NyViewerOptions(), CodepageIndexAnsi).Mode);
    TQMViewerMode mode = detected;
    const QString extension = info.suffix();
    if (IsImageExtension(extension))
        mode = vQMmodeImage;
    if (IsMediaExtension(extension))
        mode = vQMmodeVideo;
    if (Settings.ViPEExtensions.contains(extension.toLower()))
        mode = vQMmodeBinary;
    if (DocFormatOf(FilePath) != dfNone)
        mode = vQMmodeSumatra;
    // Animated pictures play in the web host.
    if (extension.compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0)
        mode = vQMmodeWeb;
    // Only what the detection alone chose: the lists above name the hosts
    // of their files.
    static const QStringList plainTexts = {QStringLiteral("txt"), QStringLiteral("csv"), QStringLiteral("xml")};
    // The preview is a last resort: it is asked only when the mode is still the detected one and
    // would show bytes or a web page. GetPreviewType stands last in the condition, so it is called
    // only after the cheaper tests have passed.
    TPreviewType preview = ptNone;
    if (mode == detected && (mode == vQMmodeBinary || mode == vQMmodeWeb)
        && !plainTexts.contains(extension.toLower()) && GetPreviewType(FilePath, preview))
        mode = vQMmodeOLE;
    return mode;
}

// Both paths are compared in canonical form, so "..", or a linked folder on the way, cannot make
// an outside file look like an inside one. The slash added to the folder matters: without it
// "/tmp/app2/x" would pass for a file in "/tmp/app". Links, folders and missing files are refused,
// and so is everything when the temporary folder does not exist.
bool IsDeletableTempFile(const QString &FilePath, const QString &TempFolder)
{
    const QFileInfo file(FilePath);
    const QString folder = QFileInfo(TempFolder).canonicalFilePath();
    if (folder.isEmpty() || file.isSymLink() || !file.isFile())
        return false;
    const QString path = file.canonicalFilePath();
    return !path.isEmpty() && path.startsWith(folder + u'/');
}

// The order of construction matters. RefreshUi uses FStatusBar and FCommands without a test, so
// both are made before the signals are connected and the settings applied. CreatePanes moves
// FHosts into the splitter and makes the "open with" pane, and both must exist before the body
// layout takes them.
TFrmViewer::TFrmViewer(QWidget *Parent)
    : QWidget(Parent)
    , FHosts(new QStackedWidget(this))
    , FNothing(new QLabel(ViewerText("Nothing to preview"), FHosts))
    , FEngine(new TQMNyViewer(FHosts))
    , FWatcher(new TNyFileNotification(this))
{
    FNothing->setAlignment(Qt::AlignCenter);
    FHosts->addWidget(FNothing);
    FHosts->addWidget(FEngine);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CreateToolBar();
    FCommands = new TViewerCommands(*this);
    FFindBar = new TViewerFindBar(*this, this);
    FStatusBar = new TViewerStatusBar(*this, this);
    FPathLabel = new TViewerPathLabel(this);
    CreatePanes();
    FToolBars = new TViewerToolBars(this);
    FToolBars->AddRows({{FToolBar, ViewerText("Modes")}, {FCommands->ToolBar(), ViewerText("Commands")}});
    auto *body = new QWidget(FToolBars);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    bodyLayout->addWidget(FOpenWithPane);
    bodyLayout->addWidget(FPathLabel);
    bodyLayout->addWidget(FSplitter, 1);
    bodyLayout->addWidget(FFindBar);
    bodyLayout->addWidget(FStatusBar);
    FToolBars->setCentralWidget(body);
    layout->addWidget(FToolBars);
    ConnectPositionSignals();
    // One watch per shown file: the text view's automatic reload uses it too.
    FEngine->QMBinHex()->SetSharedNotification(FWatcher);
    // The notice only sets a flag; the question to the user waits until ReloadIfNeeded is called,
    // so no box opens from inside the watcher's signal.
    connect(FWatcher, &TNyFileNotification::OnChanged, this, [this] { FFileHasChanged = true; });
    connect(FEngine, &TNyViewer::OnOptionsChange, this, &TFrmViewer::RefreshUi);
    UpdateViewerSettings();
    RefreshUi();
}

// Builds the row of playlist, hosts and file information. Their order is fixed:
// SetPlaylistPaneVisible relies on the playlist being entry 0 and the hosts entry 1 of the
// splitter's sizes.
void TFrmViewer::CreatePanes()
{
    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setObjectName(QStringLiteral("splViewerPanes"));
    FPlaylistPane = new TViewerPlaylistPane(*this, FSplitter);
    FInfoPane = new TViewerInfoPane(FSplitter);
    FSplitter->addWidget(FPlaylistPane);
    FSplitter->addWidget(FHosts);
    FSplitter->addWidget(FInfoPane);
    // The hosts take the width gained or lost when the window is resized, and they cannot be
    // dragged shut; the two side panes can.
    FSplitter->setStretchFactor(1, 1);
    FSplitter->setCollapsible(1, false);
    FPlaylistPane->hide();
    FInfoPane->hide();
    // Reading a playlist runs apart from OpenFile, which has returned by then. PlaylistFileRead
    // decides whether the playlist file itself still has to be shown.
    connect(FPlaylistPane, &TViewerPlaylistPane::PlaylistLoaded, this, [this] { PlaylistFileRead(); });
    // The playlist pane keeps the width the user gives it.
    connect(FSplitter, &QSplitter::splitterMoved, this, [this] {
        // A hidden pane has size 0 in the splitter, so dragging the other handle would otherwise
        // overwrite the remembered width with 0.
        if (FPlaylistPane->isVisible())
            FSettings.PlaylistPanelWidth = FSplitter->sizes().value(0);
    });
    FInfoPane->CurrentFile = [this] { return FLongFilePath; };
    TStaticMapPane *map = FInfoPane->Map();
    map->AskProvider = [this] {
        // exec runs its own event loop, in which the dialog can be destroyed together with its
        // window. The QPointer then becomes null, and the answer counts as "not chosen".
        const QPointer<TformMapsSettings> dialog = &MapsSettingsDialog(window());
        const bool chosen = dialog->exec() == QDialog::Accepted;
        return chosen && dialog;
    };
    connect(map, &TStaticMapPane::ProviderChosen, this, [this] { FSettings.ViMapsEnabled = true; });
    FOpenWithPane = new TViewerOpenWithPane([this] { return FLongFilePath; }, this);
    FOpenWithPane->SetCompact(EffectiveOpenWithMode() == vQMOpenWithCompact);
    connect(this, &TFrmViewer::OnFileOpened, this, &TFrmViewer::FileChangedForPanes);
    // Another language: the pane's captions, and the metadata read again
    // in it.
    connect(&foundation::LanguageManager(), &foundation::TLanguageManager::LanguageChanged, this, [this] {
        FInfoPane->RetranslateHeader();
        FInfoPane->SetLanguage(ExifToolLanguageFor(foundation::LanguageManager().CurrentLanguageID()));
        if (FInfoPane->isVisibleTo(this))
            FInfoPane->FillMetadata(true);
        RefreshUi();
    });
}

// Runs on OnFileOpened. The panes fetch the path through callbacks that read FLongFilePath, so
// OpenFile and OpenStream set that member before they emit. The old metadata is cleared even while
// the pane is hidden; the new is read only for a visible pane, or later by SetInfoPaneVisible.
void TFrmViewer::FileChangedForPanes()
{
    FInfoPane->SetLanguage(ExifToolLanguageFor(foundation::LanguageManager().CurrentLanguageID()));
    FInfoPane->Clear();
    if (FInfoPane->isVisibleTo(this))
        FInfoPane->FillMetadata(false);
    FOpenWithPane->FileOpened();
    Q_EMIT PlaylistChanged();
}

// The wish is kept in the settings and the pane filled only when it appears, since a hidden pane
// is left empty after a change of file.
void TFrmViewer::SetInfoPaneVisible(bool AVisible)
{
    FSettings.ViMMShowMetadataPane = AVisible;
    FInfoPane->setVisible(AVisible);
    if (AVisible)
        FInfoPane->FillMetadata(false);
}

// Brings the menu item, the pane and the remembered width into line. The menu item is looked up by
// name and may be absent, so callers need not care whether it has been made.
void TFrmViewer::SetPlaylistPaneVisible(bool AVisible)
{
    if (QAction *toggle = findChild<QAction *>(QStringLiteral("TBXItShowPlaylist")))
        toggle->setChecked(AVisible);
    FPlaylistPane->setVisible(AVisible);
    // The pane takes its space from the hosts alone and leaves them 100 pixels where it can; the
    // information pane keeps its width. With 350 pixels for both and a saved width of 300, the
    // pane gets min(300, 250) = 250. With 80 in total the bound is max(0, -20) = 0, so the hosts
    // keep the 80.
    if (AVisible && FSettings.PlaylistPanelWidth > 0) {
        QList<int> sizes = FSplitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        sizes[0] = std::min(FSettings.PlaylistPanelWidth, std::max(0, total - 100));
        sizes[1] = total - sizes[0];
        FSplitter->setSizes(sizes);
    }
}

void TFrmViewer::ArrangeOpenWith()
{
    FOpenWithPane->SetCompact(EffectiveOpenWithMode() == vQMOpenWithCompact);
}

// RefreshUi runs for each caret move and selection change of these views, so work added to it is
// repeated while the user types, scrolls or drags.
void TFrmViewer::ConnectPositionSignals()
{
    connect(FEngine->QMBinHex(), &TQMNyBinHex::OnPositionChanged, this, &TFrmViewer::RefreshUi);
    connect(FEngine->QMBinHex(), &TNyBinHex::OnSelectionChange, this, &TFrmViewer::RefreshUi);
    connect(FEngine->RichEdit(), &QTextEdit::cursorPositionChanged, this, &TFrmViewer::RefreshUi);
    connect(FEngine->RichEdit(), &QTextEdit::selectionChanged, this, &TFrmViewer::RefreshUi);
    // The text views' own menus give way to the window's edit menu, which
    // has the same items and more.
    for (QWidget *view : {static_cast<QWidget *>(FEngine->RichEdit())}) {
        // With this policy Qt emits the signal instead of opening the view's own menu. The
        // position arrives in the view's coordinates, hence the conversion before the popup.
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint &APos) { FCommands->EditMenu()->popup(view->mapToGlobal(APos)); });
    }
}

// Worked out from what is on show at the moment of the call, not stored, so it cannot lag behind a
// change of host. An engine without a file gives thNone, which keeps RememberPosition from
// overwriting a saved position with that of an empty view.
TViewerTextHost TFrmViewer::TextHost() const
{
    QWidget *host = FHosts->currentWidget();
    if (FCodeView && host == FCodeView)
        return thCodeView;
    if (host != FEngine || FEngine->FileName().isEmpty())
        return thNone;
    // isVisibleTo asks whether the view would show inside the engine, so the answer also holds
    // while the window itself is hidden.
    if (FEngine->QMBinHex()->isVisibleTo(FEngine))
        return thTextView;
    return FEngine->NyRichEdit() ? thRichText : thNone;
}

// The choice stays in force until OpenFile clears it for the next file. An empty name stands for
// the null language, which in the code view means text without a lexer. When the engine's text
// view shows the file, the null language changes nothing on screen.
void TFrmViewer::ForceLexer(const QString &Name)
{
    FForceLexer = true;
    FForceLexerName = Name.isEmpty() ? QLatin1String(TCodeView::NullLanguage) : Name;
    if (TextHost() == thCodeView) {
        FCodeView->SetCurrentLanguage(FForceLexerName);
        RefreshUi();
        return;
    }
    // A file the engine shows goes to the code view with that lexer, or
    // says why it cannot.
    if (TextHost() == thTextView && FForceLexerName != QLatin1String(TCodeView::NullLanguage)) {
        // The position has to be read first, because ShowForcedLexer begins by hiding the hosts,
        // which closes the file in the engine.
        RememberPosition();
        ShowForcedLexer();
    }
}

// Passes itself as the step to repeat when the code view's library must be loaded first. In that
// case TryCodeView answers true before anything shows, and the second pass does the work. On false
// the file returns to the engine as text.
void TFrmViewer::ShowForcedLexer()
{
    HideHosts();
    if (TryCodeView([this] { ShowForcedLexer(); }))
        WatchFile();
    else
        ShowInEngine(vQMmodeText);
}

// Needs the status bar and the commands. Functions that also run without them test first:
// HideHosts looks at FStatusBar, UpdateViewerSettings at FCommands.
void TFrmViewer::RefreshUi()
{
    FStatusBar->UpdateStatusBar();
    FCommands->UpdateFileMenuState();
    if (FInfoPane && FInfoPane->isVisibleTo(this))
        FInfoPane->FillMetadata(false);
}

// The watch ends before the temporary files go, so their removal is not reported as a change to an
// object that is being destroyed.
TFrmViewer::~TFrmViewer()
{
    StopWatching();
    DeleteTempFiles();
}

void TFrmViewer::CreateToolBar()
{
    FToolBar = new QToolBar(this);
    FToolBar->setObjectName(QStringLiteral("TBXToolbarViewer"));
    // The group is exclusive by Qt's default, so ticking one mode clears the tick of the others.
    auto *modes = new QActionGroup(this);
    for (const TModeButton &button : ModeButtons) {
        QAction *action = FToolBar->addAction(ViewerText(button.Caption));
        action->setCheckable(true);
        action->setData(int(button.Mode));
        modes->addAction(action);
        FModeActions << action;
        // Connected to triggered, which setChecked does not emit. CheckModeAction can therefore
        // tick a button after a mode has come up without starting that mode again.
        connect(action, &QAction::triggered, this, [this, mode = button.Mode] { ShowInMode(mode); });
        if (button.Mode == vQMmodeWLX) {
            action->setObjectName(QStringLiteral("TBXItModeWLX"));
            action->setEnabled(false);
            action->setToolTip(ViewerText("No lister plug-in is installed"));
        }
    }
    FActPrev = new QAction(ViewerText("Prev"), this);
    FActPrev->setObjectName(QStringLiteral("TBXItPrev"));
    connect(FActPrev, &QAction::triggered, this, &TFrmViewer::Prev);
    FActNext = new QAction(ViewerText("Next"), this);
    FActNext->setObjectName(QStringLiteral("TBXItNext"));
    connect(FActNext, &QAction::triggered, this, &TFrmViewer::Next);
    FActSaveAs = new QAction(ViewerText("&Save as..."), this);
    FActClose = new QAction(ViewerText("Close window"), this);
    FActClose->setObjectName(QStringLiteral("TBXItExit"));
    connect(FActClose, &QAction::triggered, this, &TFrmViewer::OnCloseQuery);
    FActClose->setVisible(false);
    FActDetach = new QAction(ViewerText("Detach window"), this);
    FActDetach->setObjectName(QStringLiteral("TBXItDetach"));
    connect(FActDetach, &QAction::triggered, this, &TFrmViewer::OnDetachQuery);
    FActDetach->setVisible(false);
    // Both stay disabled until OpenFileList, AppendToPlaylist or RemoveFromPlaylist finds more
    // than one entry in the list.
    FActPrev->setEnabled(false);
    FActNext->setEnabled(false);
}

// The "Nothing to preview" label counts as no host, so a caller gets null whenever no file is on
// show.
QWidget *TFrmViewer::CurrentHost() const
{
    QWidget *host = FHosts->currentWidget();
    return host == FNothing ? nullptr : host;
}

// Pushes the settings into the hosts that exist by now. The code view and the player are made on
// first use and fetch the same settings then, in MakeCodeViewHost and Player; a new setting for
// one of them has to be applied in both places.
void TFrmViewer::UpdateViewerSettings()
{
    FEngine->SetTextWrap(FSettings.ViTextWrap);
    FEngine->SetTextWidth(FSettings.ViTextWidth);
    FEngine->SetTextNonPrintable(FSettings.ViTextPrintNonVisible);
    if (FCodeView) {
        FCodeView->SetWordWrap(FSettings.ViTextWrap);
        FCodeView->SetShowNonPrintable(FSettings.ViTextPrintNonVisible);
    }
    FEngine->SetWebOffline(FSettings.ViWebOffline);
    if (FInfoPane) {
        FInfoPane->Map()->MapsEnabled = FSettings.ViMapsEnabled;
        FInfoPane->Map()->Server = QUrl(FSettings.ViMapsServer);
        // True when the pane and the setting disagree: hidden though wanted, or shown though not
        // wanted. When they agree, the call and its metadata reading are spared.
        if (FInfoPane->isHidden() == FSettings.ViMMShowMetadataPane)
            SetInfoPaneVisible(FSettings.ViMMShowMetadataPane);
    }
    ApplyTextHostSettings();
    FEngine->SetTextColorHex(FSettings.ViTextColorHex);
    FEngine->SetTextColorHex2(FSettings.ViTextColorHex2);
    FEngine->SetTextColorHexBack(FSettings.ViTextColorHexBack);
    FEngine->SetTextWidthFit(FSettings.ViTextWidthFit);
    FEngine->SetTextWidthFitHex(FSettings.ViTextWidthFitHex);
    FEngine->SetTextMaxLengths(vbmodeText, FSettings.ViTextMaxLineLength);
    FEngine->SetTextMaxLengths(vbmodeUnicode, FSettings.ViTextMaxLineLength);
    // An empty or invalid order string leaves the present order as it is, since the present order
    // is also passed in as the fallback.
    FMMFrmwrkOrder = MediaFrameworkOrder(FSettings.ViMMFrameworkOrder, FMMFrmwrkOrder);
    ApplyPlayerSettings();
    // A reference to options shared by the program, so the extension lists set here also reach the
    // detection in ChooseViewerMode. An empty setting means the default list, not an empty one.
    TNyViewerGlobalOptions &options = NyViewerOptions();
    const TNyViewerGlobalOptions defaults = DefaultNyViewerOptions();
    options.ExtText = FSettings.ViNyViewerOptionsExtText.isEmpty() ? defaults.ExtText
                                                                   : FSettings.ViNyViewerOptionsExtText.toLatin1();
    options.ExtRTF = FSettings.ViNyViewerOptionsExtRTF.isEmpty() ? defaults.ExtRTF
                                                                 : FSettings.ViNyViewerOptionsExtRTF.toLatin1();
    options.ExtInet = FSettings.ViNyViewerOptionsExtWeb.isEmpty() ? defaults.ExtInet
                                                                  : FSettings.ViNyViewerOptionsExtWeb.toLatin1();
    LastSearchWholeWord = FSettings.ViFindWholeWord;
    LastSearchCaseSensitive = FSettings.ViFindCaseSensitive;
    LastSearchHexa = FSettings.ViFindHexa;
    LastSearchHighlightAll = FSettings.ViFindHighlightAll;
    OpenWithModeIni = FSettings.ViOpenWithMode;
    if (FCommands)
        RefreshUi();
}

// The colours depend on FCurrentMode and FLongFilePath, so a caller must set both first;
// ShowInEngine records the mode before it comes here. The exception needs an RTF file in RTF mode:
// the same file shown as text takes the theme's colours.
void TFrmViewer::ApplyTextHostSettings()
{
    // Rich text of an RTF file keeps the colours its author chose.
    const bool rtfDocument = FCurrentMode == vQMmodeRTF && IsRtfFile(FLongFilePath);
    FEngine->SetTextFont(SettingsFont(FSettings.ViANSIFontName, FSettings.ViANSIFontSize, FSettings.ViANSIFontBold,
                                      FSettings.ViANSIFontItalic));
    FEngine->SetTextFontColor(rtfDocument ? foundation::clBlack : ColorForeGround);
    const QFont oem = SettingsFont(FSettings.ViOEMFontName, FSettings.ViOEMFontSize, FSettings.ViOEMFontBold,
                                   FSettings.ViOEMFontItalic);
    FEngine->SetTextFontOEM(oem);
    FEngine->SetTextFontGutter(oem);
    FEngine->SetTextOemSpecial(false);
    FEngine->SetTextColor(rtfDocument ? foundation::clWhite : ColorBackGround);
    if (FCodeView) {
        FCodeView->SetColorBackGround(ColorBackGround);
        FCodeView->SetColorForeGround(ColorForeGround);
        FCodeView->SetColorBackGroundSel(ColorBackGroundSel);
        FCodeView->SetColorForeGroundSel(ColorForeGroundSel);
        FCodeView->SetColorBackGroundFoc(ColorBackGroundFoc);
        FCodeView->SetColorForeGroundFoc(ColorForeGroundFoc);
    }
}

// Hands a changed theme to the hosts that exist. FDarkerTheme is kept because the document view
// may be made later, and ShowDocument then reads it.
void TFrmViewer::CommitColorChanges(bool IsDarkerTheme)
{
    FDarkerTheme = IsDarkerTheme;
    if (FDocHost)
        FDocHost->SetDarkPages(FDarkerTheme);
    ApplyTextHostSettings();
    ApplyPlayerColors();
    ReloadScintillaStyles();
    GetViewerSearch().SetHighlightColor(foundation::ColorToQColor(ColorAccent));
}

// The override can only turn "auto" into compact; a mode set to full stays full. Auto with the
// compact override gives compact, and auto without it gives full. The result is never auto, so
// callers need no third case.
TQMOpenWithMode TFrmViewer::EffectiveOpenWithMode() const
{
    TQMOpenWithMode mode = OpenWithModeIni;
    if (OpenWithModeOverride == vQMOpenWithCompact)
        mode = OpenWithModeIni == vQMOpenWithFull ? vQMOpenWithFull : vQMOpenWithCompact;
    return mode == vQMOpenWithAuto ? vQMOpenWithFull : mode;
}

// Works on a copy, so the values gathered for saving do not change the settings in use. The web
// and RTF extension lists come from the shared options, and the metadata choice from the menu item
// if there is one.
bool TFrmViewer::SaveToIni(const QString &FileName, const QString &Section)
{
    TFrmViewerIni saved = FSettings;
    const TNyViewerGlobalOptions &options = NyViewerOptions();
    saved.ViNyViewerOptionsExtWeb = QString::fromLatin1(options.ExtInet);
    saved.ViNyViewerOptionsExtRTF = QString::fromLatin1(options.ExtRTF);
    if (QAction *info = findChild<QAction *>(QStringLiteral("TBXItShowInfo")))
        saved.ViMMShowMetadataPane = info->isChecked();
    saved.ViOpenWithMode = OpenWithModeIni;
    return saved.SaveToFile(FileName, Section);
}

// The temporary files of the previous list are removed before FFilesToDelete takes the new ones;
// in the other order they would be forgotten and stay on disk. FPlaylist is filled before
// OpenFile, which would otherwise make a list of the one file. An empty list clears the frame and
// answers false.
bool TFrmViewer::OpenFileList(const QStringList &Files, bool DeleteFilesOnDestroy)
{
    DeleteTempFiles();
    FPlaylist = Files;
    FFilesToDelete = DeleteFilesOnDestroy ? Files : QStringList();
    FActPrev->setEnabled(FPlaylist.size() > 1);
    FActNext->setEnabled(FPlaylist.size() > 1);
    if (FPlaylist.isEmpty()) {
        Clear();
        return false;
    }
    FCurrentIdx = 0;
    // Several files are a list to walk: it shows.
    if (FPlaylist.size() > 1)
        SetPlaylistPaneVisible(true);
    return OpenFile(FPlaylist.first());
}

void TFrmViewer::DeleteTempFiles()
{
    // Only the exact files the main window handed over, and only inside our
    // private temporary folder: never a playlist entry or a user's file.
    const QString temp = foundation::GetAppTempFolder();
    QSet<QString> folders;
    for (const QString &file : std::as_const(FFilesToDelete)) {
        // Tested again here, right before the removal, because the file may have been replaced or
        // moved since the list was handed over.
        if (!IsDeletableTempFile(file, temp))
            continue;
        // Taken before the removal: for a file that no longer exists canonicalPath returns an
        // empty string.
        const QString folder = QFileInfo(file).canonicalPath();
        if (QFile::remove(file))
            folders.insert(folder);
    }
    // rmdir removes only an empty folder, so one that still holds other files stays. With the root
    // "/tmp/app", removing "/tmp/app/x1/a.txt" also removes "x1" once it is empty, while removing
    // "/tmp/app/b.txt" leaves the root alone.
    const QString tempRoot = QFileInfo(temp).canonicalFilePath();
    for (const QString &folder : std::as_const(folders))
        if (folder != tempRoot)
            QDir().rmdir(folder);
    FFilesToDelete.clear();
}

// Only the shown path goes; FPlaylist and FCurrentIdx stay, so Next and Prev still work from the
// same place.
void TFrmViewer::Clear()
{
    OpenFile(QString());
}

// Closes the file in each host that exists and shows the placeholder. FCurrentMode keeps its old
// value, which is why late handlers such as DocumentFailed also compare the host on show.
// AKeepVisualiser is for a change from one media file to the next, where the player is about to be
// used again.
void TFrmViewer::HideHosts(bool AKeepVisualiser)
{
    StopWatching();
    if (FPlayer)
        FPlayer->Close(!AKeepVisualiser);
    FEngine->Open(QString());
    if (FCodeView)
        FCodeView->Clear();
    if (FDocHost)
        FDocHost->Close();
    if (FPreview)
        FPreview->Close();
    FHosts->setCurrentWidget(FNothing);
    FEngine->TextPanelErr()->hide();
    if (FFindBar)
        FFindBar->Done();
    if (FStatusBar)
        RefreshUi();
}

// Takes the focus only when the setting asks for it and the host accepts focus.
void TFrmViewer::ShowHost(QWidget *Host)
{
    FHosts->setCurrentWidget(Host);
    if (ForceFocusInTextMode && Host->focusPolicy() != Qt::NoFocus)
        Host->setFocus();
}

// True means that the path was accepted, not that something is on show: a folder, or a playlist
// still being read, also gives true. A missing path gives false and leaves the frame as it was,
// which OpenIndex relies on when it restores the index.
bool TFrmViewer::OpenFile(const QString &Path)
{
    if (Path.isEmpty()) {
        FLongFilePath.clear();
        FPathLabel->SetPath(QString());
        HideHosts();
        Q_EMIT OnFileOpened();
        return false;
    }
    // Looked up by the name's bytes: QFileInfo would look up another name
    // when it is not UTF-8.
    struct stat status {};
    if (!platform::StatPath(Path, status)) {
        if (IsMediaStreamURL(Path))
            return OpenStream(Path);
        // The frame keeps naming what it shows.
        foundation::AppMessageBox(ViewerText("File or folder not found") + u'\n' + Path,
                                  foundation::MB_OK | foundation::MB_ICONERROR);
        return false;
    }
    // A file opened without a list becomes a list of one, so the functions that walk the playlist
    // have a valid current entry.
    if (FPlaylist.isEmpty()) {
        FPlaylist << Path;
        FCurrentIdx = 0;
    }
    FLongFilePath = QFileInfo(Path).absoluteFilePath();
    FPathLabel->SetPath(FLongFilePath);
    FFileHasChanged = false;
    FFileDoesntExistButKeepIt = false;
    FActSaveAs->setEnabled(true);
    // The saved position and the forced lexer belong to the previous file. Left in place, they
    // would place the new file at an unrelated spot or colour it with the wrong lexer.
    FSavSelStart = FSavSelLength = FSavPos = FSavCaret = 0;
    FForceLexer = false;
    FForceLexerName.clear();
    Q_EMIT OnFileOpened();
    // A folder shows nothing; so does a pipe or device, which reading would
    // block on or never finish.
    if (!S_ISREG(status.st_mode)) {
        HideHosts();
        return true;
    }
    // Set before RunMode, so that the engine already has the encoding when it opens the file.
    FEngine->SetTextEncoding(TextEncodingOfFile(FLongFilePath));
    if (!OpensAsPlaylist(FLongFilePath)) {
        RunMode(ChooseViewerMode(FLongFilePath, FSettings), false);
    } else if (FPlaylistFileLoading.isEmpty()) {
        // The entries are read on a worker; the first of them opens then.
        HideHosts();
        // Set before the reading starts, because PlaylistFileRead gives up when this is empty.
        // While it is set, a playlist opened from here shows as a file instead of being read as a
        // list.
        FPlaylistFileLoading = FLongFilePath;
        FPlaylistPane->LoadPlaylist(FLongFilePath, !IsPlaylistByContentOnly(FLongFilePath));
    } else {
        // A list that is the first entry of the list being read is not
        // read in turn: two lists naming each other would never end.
        RunMode(ModeOfUnlistedPlaylist(FLongFilePath), false);
    }
    return true;
}

// An address the players take plays in the player; there is no file to
// show in another mode.
bool TFrmViewer::OpenStream(const QString &Url)
{
    if (FPlaylist.isEmpty()) {
        FPlaylist << Url;
        FCurrentIdx = 0;
    }
    FLongFilePath = Url;
    FPathLabel->SetPath(Url);
    FFileHasChanged = false;
    FFileDoesntExistButKeepIt = false;
    FActSaveAs->setEnabled(false);
    Q_EMIT OnFileOpened();
    // RunMode is not used for a stream, so the run is counted here. Without it a library load
    // begun for the previous mode could not be told from the present one by its number.
    ++FModeRuns;
    HideHosts(true);
    FMMFrmwrkUsed = 0;
    FMMOrderOfFile = FMMFrmwrkOrder;
    // With a player at hand playback starts at once. Otherwise LibraryReady either answers true
    // now or loads in the background and calls PlayMedia or ReportMediaFailure later; the function
    // returns true in both cases.
    if (FPlayer || LibraryReady(media::MediaModuleLibrary, media::PrepareMediaEntryName,
                                [this] { PlayMedia(); }, [this](const QString &Error) { ReportMediaFailure(Error); }))
        PlayMedia();
    return true;
}

// When no back-end can play the file, a file shows its bytes with the
// reason; a stream has none, so the reason is said in a box.
void TFrmViewer::ReportMediaFailure(const QString &Reason)
{
    if (!IsMediaStreamURL(FLongFilePath)) {
        FallBackToBinary(ViewerText("The file %1 caused an error during playback\nThe message returned is: %2")
                             .arg(FLongFilePath, Reason));
        return;
    }
    HideHosts();
    foundation::MessageDlgTask(ViewerText("The file %1\nis not a known multimedia format.").arg(FLongFilePath) +
                                   (Reason.isEmpty() ? QString() : u'\n' + Reason),
                               ViewerText("Cannot play the stream"), foundation::cbOK, foundation::tdiError);
}

// The extension settles most cases without opening the file. Only "xml" and "txt" are judged by
// content, which costs a read of the head. With detection switched off a playlist is shown like
// another file.
bool TFrmViewer::OpensAsPlaylist(const QString &Path) const
{
    static const QStringList extensions = {
        QStringLiteral("asx"), QStringLiteral("wax"),   QStringLiteral("wvx"), QStringLiteral("wmx"),
        QStringLiteral("lap"), QStringLiteral("m3u"),   QStringLiteral("m3u8"), QStringLiteral("bsl"),
        QStringLiteral("mpcpl"), QStringLiteral("pls"), QStringLiteral("wpl"), QStringLiteral("zpl"),
        QStringLiteral("xspf")};
    if (!FSettings.ViDetectMode)
        return false;
    return extensions.contains(QFileInfo(Path).suffix().toLower()) ||
           (IsPlaylistByContentOnly(Path) && HeadReadsAsPlaylist(Path));
}

// These two extensions are used for many other things, so the name alone does not make such a file
// a playlist.
bool TFrmViewer::IsPlaylistByContentOnly(const QString &Path)
{
    const QString extension = QFileInfo(Path).suffix().toLower();
    return extension == QLatin1String("xml") || extension == QLatin1String("txt");
}

// The head decides at once for most files, as the mode choice reads it
// too; only a head that reads as a list has the whole file read, on a
// worker.
bool TFrmViewer::HeadReadsAsPlaylist(const QString &Path)
{
    constexpr qint64 HeadSize = 64 * 1024;
    const std::unique_ptr<QFile> file = platform::OpenFileForReading(Path);
    if (!file)
        return false;
    // When more of the file follows, the cut keeps whole lines only: "a\nbc" has its last line
    // break at 1 and becomes "a\n". A head without a line break gives -1 + 1 = 0 and ends up
    // empty.
    QByteArray head = file->read(HeadSize);
    // A line cut by the end of the head is left out.
    if (!file->atEnd())
        head.truncate(head.lastIndexOf('\n') + 1);
    return DetectPlaylistTypeOf(head, Path) != ptUnk;
}

// A playlist file that could not be read, or lists nothing, shows as the
// text it is; an XML or text file that is no list as any other file.
TQMViewerMode TFrmViewer::ModeOfUnlistedPlaylist(const QString &Path) const
{
    return IsPlaylistByContentOnly(Path) ? ChooseViewerMode(Path, FSettings) : vQMmodeText;
}

// The mark is cleared first, so the next playlist can be read whatever happens below. The playlist
// file shows itself only if it is still the current one and no host is on show, that is, when none
// of its entries has opened in the meantime.
void TFrmViewer::PlaylistFileRead()
{
    const QString file = std::exchange(FPlaylistFileLoading, QString());
    if (file.isEmpty() || FLongFilePath != file || FHosts->currentWidget() != FNothing)
        return;
    RunMode(ModeOfUnlistedPlaylist(file), false);
}

// Serves the mode buttons. A stream address is not a file path, so another mode has nothing to
// show for it and the hosts are hidden. The position is taken before RunMode, whose first act is
// to close the views.
void TFrmViewer::ShowInMode(TQMViewerMode Mode)
{
    if (FLongFilePath.isEmpty() || !platform::IsFilePath(FLongFilePath)) {
        HideHosts();
        return;
    }
    RememberPosition();
    RunMode(Mode, true);
}

// The four saved values are shared by the text hosts, so a position taken in one is used by the
// next. A host without text changes nothing: going from text to another kind of view and back
// returns to the old place.
void TFrmViewer::RememberPosition()
{
    switch (TextHost()) {
    case thCodeView:
        // The code view gives both ends of the selection, and the length is their difference: 10
        // and 25 are stored as start 10, length 15.
        FSavSelStart = FCodeView->SelectionStart();
        FSavSelLength = FCodeView->SelectionEnd() - FSavSelStart;
        FSavPos = FCodeView->FirstVisiblePosition();
        FSavCaret = FCodeView->PosOffset();
        break;
    case thTextView: {
        const TQMNyBinHex &view = *FEngine->QMBinHex();
        FSavSelStart = view.SelStart();
        FSavSelLength = view.SelLength();
        FSavPos = view.PosOffset();
        FSavCaret = view.CaretTextPosition();
        break;
    }
    case thRichText:
        FSavSelStart = FEngine->TextSelStart();
        FSavSelLength = FEngine->TextSelLength();
        // For rich text the start of the selection stands in for the scroll position, and its end
        // for the caret.
        FSavPos = FSavSelStart;
        FSavCaret = FSavSelStart + FSavSelLength;
        break;
    case thNone:
        break;
    }
    // Negative values become 0 here because the restoring functions limit mainly the upper end.
    FSavSelStart = std::max<qint64>(FSavSelStart, 0);
    FSavSelLength = std::max<qint64>(FSavSelLength, 0);
    FSavPos = std::max<qint64>(FSavPos, 0);
    FSavCaret = std::max<qint64>(FSavCaret, 0);
}

// Fits the saved place to the file, which may have become shorter. With 100 bytes the last offset
// is 99, so a selection from 90 with length 20 is cut to 99 + 1 - 90 = 10. A start behind the end
// sets no selection. For an empty file the last offset is held at 0 instead of -1.
void TFrmViewer::RestoreTextViewPosition()
{
    TQMNyBinHex &caretView = *FEngine->QMBinHex();
    TNyBinHex &view = caretView;
    const qint64 last = std::max<qint64>(view.FileSize() - 1, 0);
    view.SetPosOffset(std::min(FSavPos, last));
    if (FSavSelStart <= last)
        view.SetSelection(FSavSelStart, std::min(FSavSelLength, last + 1 - FSavSelStart), false, true, true);
    caretView.SetCaretTextPosition(FSavCaret);
}

// Starts a mode from the beginning and is also the step repeated after a library has loaded. The
// counter marks answers still on their way for an earlier run as outdated. ByButton is passed on
// in each repetition, since it decides whether RTF and Web files may go to the code view.
void TFrmViewer::RunMode(TQMViewerMode Mode, bool ByButton)
{
    ++FModeRuns;
    HideHosts(Mode == vQMmodeVideo);
    if (TakesCodeView(Mode, ByButton) && TryCodeView([this, Mode, ByButton] { RunMode(Mode, ByButton); })) {
        WatchFile();
        return;
    }
    QString error;
    bool shown = false;
    switch (Mode) {
    case vQMmodeSumatra:
        // False means that the document view's library is still loading; RunMode is called again
        // when it is there, or the bytes are shown with the error.
        if (!FDocHost && !LibraryReadyFor(DocViewLibrary, nullptr, Mode, ByButton))
            return;
        // A document that cannot be read shows its bytes, and why; one
        // that fails later (it is read on a worker) the same.
        if (!ShowDocument(error))
            FallBackToBinary(error);
        return;
    case vQMmodeOLE:
        shown = ShowPreview();
        break;
    case vQMmodeImage:
        if (ShowImage(error))
            return;
        FallBackToBinary(error);
        return;
    case vQMmodeVideo:
        // The MM button shows pictures in the picture view.
        if (IsImageExtension(QFileInfo(FLongFilePath).suffix())) {
            RunMode(vQMmodeImage, ByButton);
            return;
        }
        // A new file starts with the first back-end and a fresh copy of the order. PlayFileMedia
        // may rearrange that copy for a rotated video without touching the user's order.
        FMMFrmwrkUsed = 0;
        FMMOrderOfFile = FMMFrmwrkOrder;
        if (FPlayer || LibraryReadyFor(media::MediaModuleLibrary, media::PrepareMediaEntryName, Mode, ByButton))
            PlayFileMedia();
        return;
    default:
        shown = ShowInEngine(Mode);
    }
    // A view that could not open the file gives way to its bytes. A failed binary view is not
    // tried a second time, as the result would be the same.
    if (!shown && Mode != vQMmodeBinary) {
        HideHosts();
        ShowInEngine(vQMmodeBinary);
    }
}

// The reason is taken by value, because HideHosts closes the host whose error text it may come
// from. The strip is shown last, since HideHosts hides that panel; an empty reason shows none.
void TFrmViewer::FallBackToBinary(QString Reason)
{
    HideHosts();
    ShowInEngine(vQMmodeBinary);
    // The reason stays over the view until another file or mode shows.
    if (!Reason.isEmpty())
        FEngine->ShowErrorStrip(Reason, true);
}

// Null when the engine's media control is not of this type. ShowImage then fails without a reason,
// and the bytes show without a strip.
TNyMediaControl *TFrmViewer::MediaControl()
{
    return dynamic_cast<TNyMediaControl *>(FEngine->ControlFor(vmodeMedia));
}

bool TFrmViewer::ShowImage(QString &Error)
{
    TNyMediaControl *media = MediaControl();
    if (!media)
        return false;
    // The kind is chosen before the engine opens the file, as the same control is reached through
    // the media mode.
    media->SetKind(mkPicture);
    FEngine->SetModeDetect(false);
    FEngine->SetMode(vmodeMedia);
    ShowHost(FEngine);
    if (!FEngine->Open(FLongFilePath)) {
        Error = FEngine->LastErrorMessage();
        return false;
    }
    // Opening can succeed and still leave no picture, so the picture box is asked as well. Only
    // this case goes on to the thumbnail readers; a failed Open has already returned.
    if (media->ImageBox()->IsEmpty()) {
        // What the picture readers cannot read, the thumbnail readers may
        // draw: drawings, and pictures of other formats.
        foundation::TThumbRequestFormats thumb;
        thumb.AllowIcon = false;
        // The screen's size is the largest drawing asked for, with 1920 by 1080 when no screen is
        // known.
        const QSize screen = this->screen() ? this->screen()->size() : QSize(1920, 1080);
        thumb.Width = screen.width();
        thumb.Height = screen.height();
        QString sizeText;
        if (!foundation::GetPictureThumbnail(FLongFilePath, sizeText, thumb) || thumb.Bitmap.isNull()) {
            // The picture box's reason names the file already.
            Error = !media->LastError().isEmpty()
                        ? media->LastError()
                        : ViewerText("Cannot show \"%1\": unknown picture format").arg(FLongFilePath);
            return false;
        }
        media->ImageBox()->LoadPicture(thumb.Bitmap);
        // Drawn after all: the picture readers' complaint is void.
        FEngine->TextPanelErr()->hide();
    }
    FCurrentMode = vQMmodeImage;
    CheckModeAction();
    RefreshUi();
    return true;
}

// Makes the player on first use. On failure FPlayer stays null and Error holds the reason, so a
// later call tries again. The library must be ready first; RunMode and OpenStream see to that.
media::TMediaPlayerFrame *TFrmViewer::Player(QString &Error)
{
    if (FPlayer)
        return FPlayer;
    ShareOpenGLContexts();
    FPlayer = media::MakeMediaPlayerFrame(FHosts, Error);
    if (!FPlayer)
        return nullptr;
    FPlayer->setObjectName(QStringLiteral("frmMMPlayer1"));
    FHosts->addWidget(FPlayer);
    // Applied before OnSettingsChanged is connected, so the player's starting values cannot be
    // written over the user's settings.
    ApplyPlayerSettings();
    // The player calls these once it is done with its own reaction.
    FPlayer->OnMediaError = [this] { HandleMediaError(); };
    // The end of a file moves on through the playlist. Next does nothing at the last entry unless
    // the list repeats.
    FPlayer->OnMediaEnded = [this] { Next(); };
    FPlayer->MMNeedNextFile = [this] { Next(); };
    FPlayer->MMNeedPrevFile = [this] { Prev(); };
    FPlayer->PlaylistCount = [this] { return int(FPlaylist.size()); };
    FPlayer->OnSettingsChanged = [this] {
        FSettings.ViMMRepeat = FPlayer->RepeatList();
        FSettings.ViMMAudioVisualizer = FPlayer->AudioVisualType();
        FSettings.ViMMAudioVisShowPresetName = FPlayer->AudioVisBeatDropShowPresetName();
    };
    return FPlayer;
}

void TFrmViewer::ApplyPlayerSettings()
{
    if (!FPlayer)
        return;
    // Read first: each setter reports back into the settings.
    const bool repeat = FSettings.ViMMRepeat;
    // SetRepeatList can fire OnSettingsChanged, which copies the player's old visual type and
    // preset flag into FSettings. Read only after that call, the new values would already be lost.
    const int visual = FSettings.ViMMAudioVisualizer;
    const bool presetName = FSettings.ViMMAudioVisShowPresetName;
    FPlayer->SetRepeatList(repeat);
    // A number outside the known range, as a settings file may hold, becomes the visualiser.
    FPlayer->SetAudioVisualType(visual >= media::vtNone && visual <= media::vtAudioVisualizer
                                    ? media::TVisualType(visual)
                                    : media::vtAudioVisualizer);
    FPlayer->SetAudioVisBeatDropShowPresetName(presetName);
    ApplyPlayerColors();
}

// The live picture of the sound takes the theme's colours.
void TFrmViewer::ApplyPlayerColors()
{
    if (FPlayer)
        FPlayer->SetWaveFFTRendererColors(ColorBackGround, ColorPanelForeGround, ColorPanelForeGround,
                                          ColorPanelForeGround, ColorAccent, ColorPanelForeGround, false);
}

// True tells the caller to go on now. False means it must stop: the library is being loaded, and
// later either Again or OnError is called, or neither if the user has moved on by then.
bool TFrmViewer::LibraryReady(const char *Library, const char *PrepareEntry, std::function<void()> Again,
                              std::function<void(const QString &Error)> OnError)
{
    if (platform::IsModuleReady(QLatin1String(Library)))
        return true;
    // Keeps the run number and the path as they are now. If run 7 asks for a library and the user
    // picks another mode, the counter goes to 8 and the answer is dropped. The path is needed too,
    // because opening a folder changes the file without starting a run.
    const auto overtaken = [this, run = FModeRuns, file = FLongFilePath] {
        return run != FModeRuns || file != FLongFilePath;
    };
    platform::LoadModuleInBackground(QLatin1String(Library), PrepareEntry, this,
                                     [overtaken, Again, OnError](const QString &Error) {
                                         if (overtaken())
                                             return;
                                         if (Error.isEmpty())
                                             Again();
                                         else
                                             OnError(Error);
                                     });
    return false;
}

// The usual pair of answers for a file: repeat the whole mode, which then finds the library ready,
// or show the bytes with the loading error.
bool TFrmViewer::LibraryReadyFor(const char *Library, const char *PrepareEntry, TQMViewerMode Mode, bool ByButton)
{
    return LibraryReady(
        Library, PrepareEntry, [this, Mode, ByButton] { RunMode(Mode, ByButton); },
        [this](const QString &Error) { FallBackToBinary(Error); });
}

// A back-end first in the order that cannot turn a video would show a
// rotated one on its side: the file's turn is read first, on a worker, and
// one that needs turning goes to the back-ends that can.
void TFrmViewer::PlayFileMedia()
{
    // If the rearranged order is the same as the present one, the rotation cannot change the
    // choice, so playback starts without reading it.
    if (FMMOrderOfFile == media::OrderForRotatedVideo(FMMOrderOfFile)) {
        PlayMedia();
        return;
    }
    HideHosts(true);
    const auto run = FModeRuns;
    // The worker gets its own copy of the path, so it does not touch a member the main thread may
    // change. The answer counts only while the run number is unchanged; then any turn other than 0
    // degrees rearranges the order before playback.
    FRotationRead = std::make_unique<platform::TWorkerResult<int>>(
        [path = FLongFilePath] { return media::VideoRotationOf(path); },
        [this, run](const int &Degrees) {
            if (run != FModeRuns)
                return;
            if (Degrees != 0)
                FMMOrderOfFile = media::OrderForRotatedVideo(FMMOrderOfFile);
            PlayMedia();
        });
}

// Begins with the back-end at FMMFrmwrkUsed and does not reset it, so that HandleMediaError can go
// on behind the one that failed. With the order 2, 0, 1 and the index at 0 it tries 2, then 0,
// then 1, and the index stays on the one that opened the file.
void TFrmViewer::PlayMedia()
{
    QString error;
    media::TMediaPlayerFrame *player = Player(error);
    if (!player) {
        FallBackToBinary(error);
        return;
    }
    ShowHost(player);
    const auto openWith = [&](int AUsed) {
        player->SetMMFramework(media::TMMSelection(FMMOrderOfFile.value(AUsed)));
        return player->OpenPath(FLongFilePath);
    };
    bool opened = !FMMOrderOfFile.isEmpty() && openWith(FMMFrmwrkUsed);
    while (!opened && FMMFrmwrkUsed + 1 < FMMOrderOfFile.size())
        opened = openWith(++FMMFrmwrkUsed);
    if (!opened) {
        ReportMediaFailure(player->LastError());
        return;
    }
    FCurrentMode = vQMmodeVideo;
    CheckModeAction();
    RefreshUi();
}

// An error while the media plays: the next back-end of the order tries it,
// and when none is left the file shows its bytes with the reason.
void TFrmViewer::HandleMediaError()
{
    // An error can arrive after the user has gone to another mode or host; it must not replace
    // what is shown there.
    if (FCurrentMode != vQMmodeVideo || !FPlayer || CurrentHost() != FPlayer)
        return;
    if (FMMFrmwrkUsed + 1 < FMMOrderOfFile.size()) {
        // Close(false) is the same form HideHosts uses to keep the visualiser, as the next
        // back-end takes over at once.
        FPlayer->Close(false);
        ++FMMFrmwrkUsed;
        PlayMedia();
        return;
    }
    ReportMediaFailure(FPlayer->LastError());
}

// True means the caller has nothing more to do: the file shows, or the library is loading and
// Again will run. False sends the file to the text engine. Whether there is a lexer is decided by
// the forced choice if one was made, else by the code view, and before that view exists by the
// built-in extension map, so the check itself does not load the library.
bool TFrmViewer::TryCodeView(const std::function<void()> &Again)
{
    struct stat status {};
    if (!platform::StatPath(FLongFilePath, status) || !S_ISREG(status.st_mode))
        return false;
    // The view's library is loaded only for a file it shows.
    bool hasLexer = FForceLexer ? FForceLexerName != QLatin1String(TCodeView::NullLanguage)
                    : FCodeView ? !FCodeView->getAllHighlighterByFileName(FLongFilePath).isEmpty()
                                : !CodeLanguagesOfFile(BuiltInCodeExtensionMap(), FLongFilePath).isEmpty();
    const qint64 size = qint64(status.st_size);
    // Only a lexer the user asked for is refused with a message; one found by the file name is
    // dropped silently. A file above the limit then fails the UTF-8 test below too and goes to the
    // engine.
    if (hasLexer && size > CodeViewMaxFileSize) {
        if (FForceLexer)
            foundation::AppMessageBox(
                WithSizes(LangConstOr("QMViewErrSynFileTooBig",
                                      "This file is too big for syntax highlighting: the limit is %s, the file has %s."),
                          {foundation::FormatFileSize(-1, double(CodeViewMaxFileSize)),
                           foundation::FormatFileSize(-1, double(size))}),
                foundation::MB_OK | foundation::MB_ICONERROR);
        FForceLexerName = QLatin1String(TCodeView::NullLanguage);
        hasLexer = false;
    }
    foundation::TStreamCharSet charSet = foundation::csAnsi;
    try {
        charSet = foundation::DetectFileEncoding(FLongFilePath);
    } catch (const std::exception &) {
        // Gone or unreadable meanwhile: the text engine says why.
        return false;
    }
    // Every UTF-8 text goes to the code view, within its limit.
    if (!hasLexer && (charSet != foundation::csUtf8 || size > CodeViewMaxFileSize))
        return false;
    // Asked only while there is neither a view nor an earlier error. When loading fails, the error
    // is stored before Again runs, so the second pass skips this step, MakeCodeViewHost answers
    // false, and the file shows in the text engine instead of trying for ever.
    if (!FCodeView && FCodeViewError.isEmpty()
        && !LibraryReady(CodeViewLibrary, nullptr, Again, [this, Again](const QString &Error) {
               FCodeViewError = Error;
               TellCodeViewMissing();
               Again();
           }))
        return true;
    if (!MakeCodeViewHost())
        return false;
    ShowHost(FCodeView);
    FCodeView->OpenFile(FLongFilePath, charSet);
    // Set after OpenFile so that the user's choice has the last word, and before LoadLexerStyles,
    // which reads the styles of the language then current.
    if (FForceLexer)
        FCodeView->SetCurrentLanguage(FForceLexerName);
    LoadLexerStyles();
    // The character set decides which button is ticked: Text for ANSI and UTF-8, Unicode for the
    // rest.
    FCurrentMode = charSet == foundation::csAnsi || charSet == foundation::csUtf8 ? vQMmodeText : vQMmodeUnicode;
    CheckModeAction();
    RefreshUi();
    return true;
}

// The style files beside the program: the shared one, then the current
// language's own. Each is read once until the styles are cleared.
void TFrmViewer::LoadLexerStyles()
{
    const QString folder = QDir(foundation::AppFolder).filePath(QStringLiteral("Lexers/"));
    FCodeView->SetStyles(folder + QLatin1String("_QMSciHighlighter.ini"));
    const QString language = FCodeView->CurrentLanguage();
    // The slash is taken out because it would name a subfolder: a language called "PL/SQL" reads
    // "PLSQL.ini".
    if (!language.isEmpty() && language != QLatin1String(TCodeView::NullLanguage))
        FCodeView->SetStyles(folder + QString(language).remove(u'/') + QLatin1String(".ini"));
}

// Read again after a theme change: the colours of a dark theme are the
// style files' inverted.
void TFrmViewer::ReloadScintillaStyles()
{
    if (!FCodeView)
        return;
    // The order counts: the old styles are cleared, the need for inversion is worked out from the
    // present colours, and only then are the files read with that result.
    FCodeView->ClearStyles();
    FCodeView->EvaluateIfColorsNeedInversion();
    LoadLexerStyles();
}

// Told from the event loop: the file shows as text meanwhile.
void TFrmViewer::TellCodeViewMissing()
{
    // The timer is tied to the frame, so the message is dropped if the frame is gone before the
    // event loop gets to it. The error text is copied for the same delay.
    QTimer::singleShot(0, this, [error = FCodeViewError] {
        foundation::AppMessageBox(error + u'\n' + ViewerText("Source files show as plain text."),
                                  foundation::MB_OK | foundation::MB_ICONERROR);
    });
}

// The code view on first use; false when its library cannot be loaded,
// which the user is told once.
bool TFrmViewer::MakeCodeViewHost()
{
    if (FCodeView)
        return true;
    if (!FCodeViewError.isEmpty())
        return false;
    // The error is kept in FCodeViewError, which stops further attempts and so also repeated
    // messages.
    FCodeView = MakeCodeView(FHosts, FCodeViewError);
    if (!FCodeView) {
        TellCodeViewMissing();
        return false;
    }
    FHosts->addWidget(FCodeView);
    FCodeView->SetWordWrap(FSettings.ViTextWrap);
    FCodeView->SetShowNonPrintable(FSettings.ViTextPrintNonVisible);
    ApplyTextHostSettings();
    // The theme's colours were committed before the view existed.
    ReloadScintillaStyles();
    connect(FCodeView, &TCodeView::OnPositionChanged, this, &TFrmViewer::RefreshUi);
    // The place is restored on this signal and not after OpenFile returns, because the text length
    // used for the limits is known only once the file is loaded.
    connect(FCodeView, &TCodeView::OnFileLoaded, this, [this] {
        RestoreCodeViewPosition();
        RefreshUi();
    });
    return true;
}

// Limits the saved place to the text now loaded. With 50 characters, a start of 40 and a length of
// 30, the selection runs from 40 to min(70, 50) = 50.
void TFrmViewer::RestoreCodeViewPosition()
{
    const qint64 length = FCodeView->TextLength();
    const qint64 start = std::min(FSavSelStart, length);
    FCodeView->SetFirstVisiblePosition(std::min(FSavPos, length));
    FCodeView->SetSelection(start, std::min(start + FSavSelLength, length));
}

// Detection is switched off so that the engine keeps the given mode. On failure FCurrentMode and
// the ticked button stay as they were, and the caller chooses the fallback.
bool TFrmViewer::ShowInEngine(TQMViewerMode Mode)
{
    FEngine->SetModeDetect(false);
    FEngine->SetMode(EngineModeOf(Mode));
    ShowHost(FEngine);
    if (!FEngine->Open(FLongFilePath))
        return false;
    if (Mode == vQMmodeUHex)
        FEngine->SetMode(vmodeUnicode);
    FCurrentMode = Mode;
    CheckModeAction();
    // An RTF document shows black on white; the other views take the
    // theme's colours back.
    if ((Mode == vQMmodeRTF && IsRtfFile(FLongFilePath)) || FEngine->TextColor() != ColorBackGround)
        ApplyTextHostSettings();
    if (IsTextMode(Mode))
        RestoreTextViewPosition();
    else if (Mode == vQMmodeRTF && FEngine->NyRichEdit()) {
        FEngine->SetPosOffset(FSavPos);
        FEngine->SetTextSelStart(FSavSelStart);
        FEngine->SetTextSelLength(FSavSelLength);
    }
    // Only the text views and RTF are watched. For other hosts no change notice sets the flag, so
    // ReloadIfNeeded has only a missing file to ask about.
    if (IsTextViewerMode(EngineModeOf(Mode)) || Mode == vQMmodeRTF)
        WatchFile();
    RefreshUi();
    return true;
}

// Makes the document view on first use, so the dark flag stored earlier is applied here. Success
// means only that reading has begun; an error found later arrives through DocumentFailed.
bool TFrmViewer::ShowDocument(QString &AError)
{
    if (!FDocHost) {
        FDocHost = MakeDocView(FHosts, AError);
        if (!FDocHost)
            return false;
        FHosts->addWidget(FDocHost);
        FDocHost->SetDarkPages(FDarkerTheme);
        // Queued: the fall-back closes the document that reports.
        connect(FDocHost, &TDocView::OnLoadFailed, this, &TFrmViewer::DocumentFailed, Qt::QueuedConnection);
        connect(FDocHost, &TDocView::OnLinkClicked, this,
                [](const QUrl &AUrl) { TNyLinkOpener::Instance().Open(AUrl.toString()); });
        connect(FDocHost, &TDocView::OnPrinted, FCommands, &TViewerCommands::Printed);
        // Printing needs the document read.
        connect(FDocHost, &TDocView::OnLoaded, this, &TFrmViewer::RefreshUi);
    }
    ShowHost(FDocHost);
    if (!FDocHost->open(FLongFilePath)) {
        AError = FDocHost->LastError();
        return false;
    }
    FCurrentMode = vQMmodeSumatra;
    CheckModeAction();
    RefreshUi();
    return true;
}

// The report comes through the event loop, when another file or mode may already be on show. It
// counts only if mode, path and host still match.
void TFrmViewer::DocumentFailed(const QString &FilePath, const QString &Reason)
{
    if (FCurrentMode == vQMmodeSumatra && FilePath == FLongFilePath && FHosts->currentWidget() == FDocHost)
        FallBackToBinary(Reason);
}

// A failure here carries no reason, so RunMode shows the bytes without a strip. Failures of the
// worker come later through PreviewFailed, with their reason.
bool TFrmViewer::ShowPreview()
{
    if (!FPreview) {
        FPreview = new TFrmPrevHdlr(FHosts);
        FHosts->addWidget(FPreview);
        // The thumbnailer runs on a worker: a failure comes later.
        // Queued: the fall-back closes the thumbnail that reports.
        connect(FPreview, &TFrmPrevHdlr::OnLoadFailed, this, &TFrmViewer::PreviewFailed, Qt::QueuedConnection);
    }
    ShowHost(FPreview);
    if (!FPreview->Open(FLongFilePath))
        return false;
    FCurrentMode = vQMmodeOLE;
    CheckModeAction();
    RefreshUi();
    return true;
}

// The same three tests as for documents, so a late failure of the previous file cannot replace the
// one now shown.
void TFrmViewer::PreviewFailed(const QString &FilePath, const QString &Reason)
{
    if (FCurrentMode == vQMmodeOLE && FilePath == FLongFilePath && FHosts->currentWidget() == FPreview)
        FallBackToBinary(Reason);
}

// Pictures tick the "MM" button, since ModeButtons has none for them. Called after FCurrentMode is
// set.
void TFrmViewer::CheckModeAction()
{
    const TQMViewerMode button = FCurrentMode == vQMmodeImage ? vQMmodeVideo : FCurrentMode;
    for (QAction *action : std::as_const(FModeActions))
        action->setChecked(action->data().toInt() == button);
}

// The host has just taken the file in its present state, so earlier change notices and the choice
// to keep a removed file no longer apply.
void TFrmViewer::WatchFile()
{
    StopWatching();
    FFileHasChanged = false;
    FFileDoesntExistButKeepIt = false;
    FWatcher->SetFileName(FLongFilePath);
    FWatcher->Start();
}

void TFrmViewer::StopWatching()
{
    FWatcher->Stop();
}

// The questions run their own event loop, in which this function can be called again.
// FCheckingReload stops that second call, which would open another box over the first.
void TFrmViewer::ReloadIfNeeded()
{
    // A stream has no file that could change or go.
    if (FCheckingReload || FLongFilePath.isEmpty() || IsMediaStreamURL(FLongFilePath))
        return;
    FCheckingReload = true;
    if (struct stat status {}; !platform::StatPath(FLongFilePath, status) && !FFileDoesntExistButKeepIt) {
        const int answer = foundation::MessageDlgRemember(
            QStringLiteral("Viewer_FileDeletedWarning"),
            ViewerText("File has been removed. Do you want to keep it showing here?"),
            ViewerText("Remember my choice"), foundation::cbYes | foundation::cbNo, foundation::tdiWarning);
        // Keeping the file sets the flag that silences both questions until the file is opened or
        // watched anew. Otherwise the same question would come back with each check.
        if (answer == foundation::mrYes)
            FFileDoesntExistButKeepIt = true;
        else
            Clear();
        RefreshUi();
    } else if (FFileHasChanged && !FFileDoesntExistButKeepIt) {
        FFileHasChanged = false;
        if (foundation::AppMessageBox(ViewerText("File has changed. Do you want to reload it?"),
                                      foundation::MB_YESNO | foundation::MB_ICONINFORMATION)
            == foundation::mrYes) {
            // The position is saved before RunMode closes the view, so the reloaded text opens at
            // the same place.
            RememberPosition();
            switch (FCurrentMode) {
            case vQMmodeText:
            case vQMmodeBinary:
            case vQMmodeHex:
            case vQMmodeUnicode:
            case vQMmodeUHex:
            case vQMmodeRTF:
                RunMode(FCurrentMode, true);
                break;
            case vQMmodeSumatra:
                RunMode(vQMmodeText, true);
                break;
            default:
                break;
            }
        }
    }
    // A removed file that is merely kept on show has no source left to copy from.
    FActSaveAs->setEnabled(!FFileDoesntExistButKeepIt);
    FCheckingReload = false;
}

// The index must be valid; OpenPlaylistIndex tests it for callers that cannot promise that.
// FCurrentIdx is set before opening, because OnFileOpened leads to PlaylistChanged while the file
// is being opened. On failure the old index returns, and a second PlaylistChanged tells the list
// so.
bool TFrmViewer::OpenIndex(int Index)
{
    const int previous = FCurrentIdx;
    FCurrentIdx = Index;
    if (OpenFile(FPlaylist.at(Index)))
        return true;
    FCurrentIdx = previous;
    Q_EMIT PlaylistChanged();
    return false;
}

bool TFrmViewer::OpenPlaylistIndex(int Index)
{
    return Index >= 0 && Index < FPlaylist.size() && OpenIndex(Index);
}

// Only extends the list. The current entry keeps its index, and nothing is opened.
void TFrmViewer::AppendToPlaylist(const QStringList &Files)
{
    FPlaylist += Files;
    FActPrev->setEnabled(FPlaylist.size() > 1);
    FActNext->setEnabled(FPlaylist.size() > 1);
    Q_EMIT PlaylistChanged();
}

void TFrmViewer::RemoveFromPlaylist(const QList<int> &Selected)
{
    const TPlaylistRemoval plan = PlanPlaylistRemoval(int(FPlaylist.size()), Selected, FCurrentIdx);
    // Removed from the back, which relies on the indices being in ascending order. To remove 1 and
    // 3 from five entries, 3 goes first and 1 keeps its meaning; from the front, removing 1 would
    // make index 3 point at the former entry 4.
    for (auto index = plan.Removed.crbegin(); index != plan.Removed.crend(); ++index)
        FPlaylist.removeAt(*index);
    FActPrev->setEnabled(FPlaylist.size() > 1);
    FActNext->setEnabled(FPlaylist.size() > 1);
    // A removed current item names nothing until its replacement opens.
    FCurrentIdx = plan.CurrentRemoved ? -1 : plan.NewCurrent;
    // NewCurrent counts in the shortened list, so it is used after the removal. If nothing is left
    // to open, or the replacement cannot be opened, the frame is emptied.
    if (plan.CurrentRemoved) {
        if (plan.NewCurrent < 0 || !OpenPlaylistIndex(plan.NewCurrent))
            OpenFile(QString());
    }
    Q_EMIT PlaylistChanged();
}

// With three entries, index 2 is the last: repeat goes on to 0, otherwise the file stays. After a
// removal has left the index at -1, the next one is 0.
void TFrmViewer::Next()
{
    if (FPlaylist.isEmpty())
        return;
    if (FCurrentIdx < FPlaylist.size() - 1)
        OpenIndex(FCurrentIdx + 1);
    else if (FSettings.ViMMRepeat)
        OpenIndex(0);
}

// The mirror of Next: from index 0, or from -1 after a removal, it goes to the last entry if the
// list repeats, and otherwise does nothing.
void TFrmViewer::Prev()
{
    if (FPlaylist.isEmpty())
        return;
    if (FCurrentIdx > 0)
        OpenIndex(FCurrentIdx - 1);
    else if (FSettings.ViMMRepeat)
        OpenIndex(int(FPlaylist.size()) - 1);
}

} // namespace viewer
