#include "viewer/frmViewer.h"

#include "foundation/libMsgDlgFcts.h"
#include "foundation/uSettingsLists.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/RawFile.h"
#include "viewer/NyViewerDetect.h"
#include "viewer/QMNyViewer.h"
#include "viewer/RichEditURL.h"
#include "viewer/engine/QMNyBinHex.h"
#include "viewer/QsciIncludes.h"
#include "viewer/frmDSci.h"
#include "viewer/frmPdfHost.h"
#include "viewer/frmPrevHdlr.h"
#include "viewer/uViewerCommands.h"
#include "viewer/uViewerFindBar.h"
#include "viewer/uViewerPathLabel.h"
#include "viewer/uViewerStatusBar.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <sys/stat.h>

namespace viewer {

namespace {

QSet<QString> ExtensionSet(const char *BlankSeparated)
{
    QSet<QString> set;
    for (const QString &item : QString::fromLatin1(BlankSeparated).split(u' ', Qt::SkipEmptyParts))
        set.insert(item);
    return set;
}

const QSet<QString> &ImageExtensions()
{
    static const QSet<QString> set = [] {
        QSet<QString> extensions{QStringLiteral("svg"), QStringLiteral("qoi")};
        for (const QByteArray &format : QImageReader::supportedImageFormats())
            extensions.insert(QString::fromLatin1(format).toLower());
        return extensions;
    }();
    return set;
}

const QSet<QString> &MediaExtensions()
{
    static const QSet<QString> set = ExtensionSet(
        "3ga 669 a52 aac ac3 adt adts aif aifc aiff amr aob ape awb caf dts flac it kar m4a m4b m4p m5p mka mlp mod "
        "mpa mp1 mp2 mp3 mpc mpga mus oga ogg oma opus qcp ra rmi s3m sid spx thd tta voc vqf w64 wav wma wv xa xm "
        "3g2 3gp 3gp2 3gpp amv asf avi bik divx drc dv f4v flv gvi gxf iso m1v m2v m2t m2ts m4v mkv mov mp2 mp2v "
        "mp4 mp4v mpe mpeg mpeg1 mpeg2 mpeg4 mpg mpv2 mts mtv mxf mxg nsv nuv ogg ogm ogv ogx ps rec rm rmvb rpl "
        "thp tod ts tts txd vob vro webm wm wmv wtv xesc");
    return set;
}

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

struct TModeButton {
    TQMViewerMode Mode;
    const char *Caption;
};

const TModeButton ModeButtons[] = {
    {vQMmodeText, "Text"},     {vQMmodeBinary, "Binary"}, {vQMmodeHex, "Hexa"},    {vQMmodeUnicode, "Unicode"},
    {vQMmodeUHex, "U-Hex"},    {vQMmodeRTF, "rtf"},       {vQMmodeWeb, "Web"},     {vQMmodeOLE, "Windows"},
    {vQMmodeSumatra, "PDF"},   {vQMmodeVideo, "MM"},
};

} // namespace

bool IsImageExtension(const QString &Extension)
{
    return ImageExtensions().contains(Extension.toLower());
}

bool IsMediaExtension(const QString &Extension)
{
    return MediaExtensions().contains(Extension.toLower());
}

bool IsPdfHostExtension(const QString &Extension)
{
    return Extension.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

TQMViewerMode ChooseViewerMode(const QString &FilePath, const TFrmViewerIni &Settings)
{
    const QFileInfo info(FilePath);
    const int forced = foundation::GetForcedViewMode(info.fileName());
    if (forced >= 0 && forced < QMViewerModeCount)
        return TQMViewerMode(forced);
    if (!Settings.ViDetectMode)
        return Settings.ViModeToUse;
    struct stat status {};
    if (platform::StatPath(FilePath, status) && status.st_size == 0)
        return vQMmodeText;
    TNyViewerDetectSettings detect;
    detect.PluginsHighPriority = Settings.ViPluginsHighPriority;
    TQMViewerMode mode = ModeOfEngineDetection(
        DetectViewerMode(FilePath, detect, NyViewerOptions(), CodepageIndexAnsi).Mode);
    const QString extension = info.suffix();
    if (IsImageExtension(extension))
        mode = vQMmodeImage;
    if (IsMediaExtension(extension))
        mode = vQMmodeVideo;
    if (Settings.ViPEExtensions.contains(extension.toLower()))
        mode = vQMmodeBinary;
    if (IsPdfHostExtension(extension))
        mode = vQMmodeSumatra;
    // Animated pictures play in the web host.
    if (extension.compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0)
        mode = vQMmodeWeb;
    return mode;
}

bool IsDeletableTempFile(const QString &FilePath, const QString &TempFolder)
{
    const QFileInfo file(FilePath);
    const QString folder = QFileInfo(TempFolder).canonicalFilePath();
    if (folder.isEmpty() || file.isSymLink() || !file.isFile())
        return false;
    const QString path = file.canonicalFilePath();
    return !path.isEmpty() && path.startsWith(folder + u'/');
}

TFrmViewer::TFrmViewer(QWidget *Parent)
    : QWidget(Parent)
    , FHosts(new QStackedWidget(this))
    , FNothing(new QLabel(ViewerText("Nothing to preview"), FHosts))
    , FEngine(new TQMNyViewer(FHosts))
    , FWatcher(new QFileSystemWatcher(this))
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
    layout->addWidget(FToolBar);
    layout->addWidget(FCommands->ToolBar());
    layout->addWidget(FPathLabel);
    layout->addWidget(FHosts, 1);
    layout->addWidget(FFindBar);
    layout->addWidget(FStatusBar);
    ConnectPositionSignals();
    connect(FWatcher, &QFileSystemWatcher::fileChanged, this, [this] { FFileHasChanged = true; });
    UpdateViewerSettings();
    RefreshUi();
}

void TFrmViewer::ConnectPositionSignals()
{
    connect(FEngine->QMBinHex(), &TQMNyBinHex::OnPositionChanged, this, &TFrmViewer::RefreshUi);
    connect(FEngine->QMBinHex(), &TNyBinHex::OnSelectionChange, this, &TFrmViewer::RefreshUi);
    connect(FEngine->RichEdit(), &QTextEdit::cursorPositionChanged, this, &TFrmViewer::RefreshUi);
    connect(FEngine->RichEdit(), &QTextEdit::selectionChanged, this, &TFrmViewer::RefreshUi);
    // The text views' own menus give way to the window's edit menu, which
    // has the same items and more.
    for (QWidget *view : {static_cast<QWidget *>(FEngine->RichEdit())}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint &APos) { FCommands->EditMenu()->popup(view->mapToGlobal(APos)); });
    }
}

TViewerTextHost TFrmViewer::TextHost() const
{
    QWidget *host = FHosts->currentWidget();
    if (FCodeView && host == FCodeView)
        return thCodeView;
    if (host != FEngine || FEngine->FileName().isEmpty())
        return thNone;
    if (FEngine->QMBinHex()->isVisibleTo(FEngine))
        return thTextView;
    return FEngine->NyRichEdit() ? thRichText : thNone;
}

void TFrmViewer::ForceLexer(const QString &Name)
{
    if (TextHost() != thCodeView)
        return;
    FCodeView->SetCurrentLanguage(Name.isEmpty() ? QStringLiteral("null") : Name);
    RefreshUi();
}

void TFrmViewer::RefreshUi()
{
    FStatusBar->UpdateStatusBar();
    FCommands->UpdateFileMenuState();
}

TFrmViewer::~TFrmViewer()
{
    StopWatching();
    DeleteTempFiles();
}

void TFrmViewer::CreateToolBar()
{
    FToolBar = new QToolBar(this);
    FToolBar->setObjectName(QStringLiteral("TBXToolbarViewer"));
    auto *modes = new QActionGroup(this);
    for (const TModeButton &button : ModeButtons) {
        QAction *action = FToolBar->addAction(ViewerText(button.Caption));
        action->setCheckable(true);
        action->setData(int(button.Mode));
        modes->addAction(action);
        FModeActions << action;
        connect(action, &QAction::triggered, this, [this, mode = button.Mode] { ShowInMode(mode); });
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
    FActPrev->setEnabled(false);
    FActNext->setEnabled(false);
}

QWidget *TFrmViewer::CurrentHost() const
{
    QWidget *host = FHosts->currentWidget();
    return host == FNothing ? nullptr : host;
}

void TFrmViewer::UpdateViewerSettings()
{
    FEngine->SetTextWrap(FSettings.ViTextWrap);
    FEngine->QMBinHex()->SetTextNonPrintable(FSettings.ViTextPrintNonVisible);
    if (FCodeView) {
        FCodeView->SetWordWrap(FSettings.ViTextWrap);
        FCodeView->SetShowNonPrintable(FSettings.ViTextPrintNonVisible);
    }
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
    if (FCommands)
        RefreshUi();
}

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
    return OpenFile(FPlaylist.first());
}

void TFrmViewer::DeleteTempFiles()
{
    // Only the exact files the main window handed over, and only inside our
    // private temporary folder: never a playlist entry or a user's file.
    const QString temp = foundation::GetAppTempFolder();
    QSet<QString> folders;
    for (const QString &file : std::as_const(FFilesToDelete)) {
        if (!IsDeletableTempFile(file, temp))
            continue;
        const QString folder = QFileInfo(file).canonicalPath();
        if (QFile::remove(file))
            folders.insert(folder);
    }
    const QString tempRoot = QFileInfo(temp).canonicalFilePath();
    for (const QString &folder : std::as_const(folders))
        if (folder != tempRoot)
            QDir().rmdir(folder);
    FFilesToDelete.clear();
}

void TFrmViewer::Clear()
{
    OpenFile(QString());
}

void TFrmViewer::HideHosts()
{
    StopWatching();
    FEngine->Open(QString());
    if (FCodeView)
        FCodeView->Editor()->clear();
    if (FPdfHost)
        FPdfHost->Close();
    if (FPreview)
        FPreview->Close();
    FHosts->setCurrentWidget(FNothing);
    if (FFindBar)
        FFindBar->Done();
    if (FStatusBar)
        RefreshUi();
}

void TFrmViewer::ShowHost(QWidget *Host)
{
    FHosts->setCurrentWidget(Host);
    if (ForceFocusInTextMode && Host->focusPolicy() != Qt::NoFocus)
        Host->setFocus();
}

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
        // The frame keeps naming what it shows.
        foundation::AppMessageBox(ViewerText("File or folder not found") + u'\n' + Path,
                                  foundation::MB_OK | foundation::MB_ICONERROR);
        return false;
    }
    if (FPlaylist.isEmpty()) {
        FPlaylist << Path;
        FCurrentIdx = 0;
    }
    FLongFilePath = QFileInfo(Path).absoluteFilePath();
    FPathLabel->SetPath(FLongFilePath);
    FFileHasChanged = false;
    FFileDoesntExistButKeepIt = false;
    FActSaveAs->setEnabled(true);
    Q_EMIT OnFileOpened();
    // A folder shows nothing; so does a pipe or device, which reading would
    // block on or never finish.
    if (!S_ISREG(status.st_mode)) {
        HideHosts();
        return true;
    }
    RunMode(ChooseViewerMode(FLongFilePath, FSettings), false);
    return true;
}

void TFrmViewer::ShowInMode(TQMViewerMode Mode)
{
    if (FLongFilePath.isEmpty() || !platform::IsFilePath(FLongFilePath)) {
        HideHosts();
        return;
    }
    RunMode(Mode, true);
}

void TFrmViewer::RunMode(TQMViewerMode Mode, bool ByButton)
{
    HideHosts();
    bool shown = false;
    if (TakesCodeView(Mode, ByButton) && TryCodeView()) {
        WatchFile();
        return;
    }
    switch (Mode) {
    case vQMmodeSumatra:
        shown = ShowPdf();
        break;
    case vQMmodeOLE:
        shown = ShowPreview();
        break;
    default:
        shown = ShowInEngine(Mode);
    }
    if (!shown && Mode != vQMmodeBinary) {
        HideHosts();
        ShowInEngine(vQMmodeBinary);
    }
}

bool TFrmViewer::TryCodeView()
{
    if (!TfrmScintilla::TakesFile(FLongFilePath))
        return false;
    if (!FCodeView) {
        FCodeView = new TfrmScintilla(FHosts);
        FHosts->addWidget(FCodeView);
        FCodeView->SetWordWrap(FSettings.ViTextWrap);
        FCodeView->SetShowNonPrintable(FSettings.ViTextPrintNonVisible);
        connect(FCodeView->Editor(), &QsciScintilla::cursorPositionChanged, this, &TFrmViewer::RefreshUi);
        connect(FCodeView->Editor(), &QsciScintilla::selectionChanged, this, &TFrmViewer::RefreshUi);
    }
    const bool hasLexer = !FCodeView->getAllHighlighterByFileName(FLongFilePath).isEmpty();
    foundation::TStreamCharSet charSet = foundation::csAnsi;
    try {
        charSet = foundation::DetectFileEncoding(FLongFilePath);
    } catch (const std::exception &) {
        // Gone or unreadable meanwhile: the text engine says why.
        return false;
    }
    if (!hasLexer && charSet != foundation::csUtf8)
        return false;
    ShowHost(FCodeView);
    FCodeView->OpenFile(FLongFilePath, charSet);
    FCurrentMode = charSet == foundation::csAnsi || charSet == foundation::csUtf8 ? vQMmodeText : vQMmodeUnicode;
    CheckModeAction();
    RefreshUi();
    return true;
}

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
    if (IsTextViewerMode(EngineModeOf(Mode)) || Mode == vQMmodeRTF)
        WatchFile();
    RefreshUi();
    return true;
}

bool TFrmViewer::ShowPdf()
{
    if (!FPdfHost) {
        FPdfHost = new TfrmPdfHost(FHosts);
        FHosts->addWidget(FPdfHost);
    }
    ShowHost(FPdfHost);
    if (!FPdfHost->open(FLongFilePath))
        return false;
    FCurrentMode = vQMmodeSumatra;
    CheckModeAction();
    RefreshUi();
    return true;
}

bool TFrmViewer::ShowPreview()
{
    if (!FPreview) {
        FPreview = new TFrmPrevHdlr(FHosts);
        FHosts->addWidget(FPreview);
    }
    ShowHost(FPreview);
    if (!FPreview->Open(FLongFilePath))
        return false;
    FCurrentMode = vQMmodeOLE;
    CheckModeAction();
    RefreshUi();
    return true;
}

void TFrmViewer::CheckModeAction()
{
    const TQMViewerMode button = FCurrentMode == vQMmodeImage ? vQMmodeVideo : FCurrentMode;
    for (QAction *action : std::as_const(FModeActions))
        action->setChecked(action->data().toInt() == button);
}

void TFrmViewer::WatchFile()
{
    StopWatching();
    FFileHasChanged = false;
    FFileDoesntExistButKeepIt = false;
    FWatcher->addPath(FLongFilePath);
}

void TFrmViewer::StopWatching()
{
    if (!FWatcher->files().isEmpty())
        FWatcher->removePaths(FWatcher->files());
}

void TFrmViewer::ReloadIfNeeded()
{
    if (FCheckingReload || FLongFilePath.isEmpty())
        return;
    FCheckingReload = true;
    if (struct stat status {}; !platform::StatPath(FLongFilePath, status) && !FFileDoesntExistButKeepIt) {
        const int answer = foundation::MessageDlgRemember(
            QStringLiteral("Viewer_FileDeletedWarning"),
            ViewerText("File has been removed. Do you want to keep it showing here?"),
            ViewerText("Remember my choice"), foundation::cbYes | foundation::cbNo, foundation::tdiWarning);
        if (answer == foundation::mrYes)
            FFileDoesntExistButKeepIt = true;
        else
            Clear();
    } else if (FFileHasChanged && !FFileDoesntExistButKeepIt) {
        FFileHasChanged = false;
        if (foundation::AppMessageBox(ViewerText("File has changed. Do you want to reload it?"),
                                      foundation::MB_YESNO | foundation::MB_ICONINFORMATION)
            == foundation::mrYes) {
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
    FActSaveAs->setEnabled(!FFileDoesntExistButKeepIt);
    FCheckingReload = false;
}

void TFrmViewer::OpenIndex(int Index)
{
    const int previous = FCurrentIdx;
    FCurrentIdx = Index;
    if (!OpenFile(FPlaylist.at(Index)))
        FCurrentIdx = previous;
}

void TFrmViewer::Next()
{
    if (FPlaylist.isEmpty())
        return;
    if (FCurrentIdx < FPlaylist.size() - 1)
        OpenIndex(FCurrentIdx + 1);
    else if (FSettings.ViMMRepeat)
        OpenIndex(0);
}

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
