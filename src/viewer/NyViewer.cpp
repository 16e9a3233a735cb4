/*
 * Shows one file, folder or stream at a time in the widget that suits its mode: the text and hex
 * view, a control made on demand for rich text, web pages or media, or a plug-in. Open drops the
 * old content, detects the mode and goes through LoadByMode to the loader for it. FMode and
 * FFileName are the state shared by all this: TextViewShown, NyRichEdit, NyBrowser and ImageBox
 * read the mode to tell a command which widget it acts on. Events leave through Fire; when it
 * returns false a handler has deleted the viewer, and the caller must return without touching a
 * member.
 */
#include "viewer/NyViewer.h"

#include "foundation/uColors.h"
#include "foundation/uScopeGuards.h"
#include "foundation/uSettingsPaths.h"
#include "platform/FileNameCodec.h"
#include "platform/ModuleLibrary.h"
#include "viewer/NyImageBox.h"
#include "viewer/NyViewerControls.h"
#include "viewer/media/uMediaModule.h"
#include "viewer/NyWebView.h"
#include "viewer/NyxREProc.h"
#include "viewer/RichEditURL.h"
#include "viewer/uViewerModes.h"
#include "viewer/NyxPanel.h"
#include "viewer/engine/NyViewerMsg.h"
#include "viewer/engine/NyxAssert.h"
#include "viewer/engine/NyxFProc.h"

#include <QMenu>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QIODevice>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace viewer {

// Serves viewers that have no factory of their own. ControlFor copes with an empty one: it then
// finds no control, and the text view stands in.
TNyViewerModeControlFactory NyViewerModeControls = MakeNyViewerModeControl;

namespace {

// ShowErrorStrip starts the full time again for each new message.
constexpr int ErrorStripMs = 4000;
const QColor InfoColor(0xff, 0xff, 0xe1);
const QColor AlertColor(0xff, 0x70, 0x70);
constexpr int ShortSelectionLength = 256;
constexpr int MaxSearchIndent = 80;

// Qt counts the separator that closes the last paragraph, so an empty document reports 1 and "abc"
// reports 4. Taking one off gives 0 and 3, the last valid cursor position.
int RichTextLength(const TRichEditURL &AEdit)
{
    return AEdit.document()->characterCount() - 1;
}

// Both ends are forced into the document, as QTextCursor refuses positions outside it. With 10
// characters, start 8 and length 5 select 8 to 10; start 12 gives an empty selection at 10, and so
// does a negative length at its start.
void SelectRichText(TRichEditURL &AEdit, qint64 AStart, qint64 ALength)
{
    const int length = RichTextLength(AEdit);
    const int start = int(std::clamp<qint64>(AStart, 0, length));
    QTextCursor cursor(AEdit.document());
    cursor.setPosition(start);
    cursor.setPosition(int(std::clamp<qint64>(start + ALength, start, length)), QTextCursor::KeepAnchor);
    AEdit.setTextCursor(cursor);
}

// Translates case and whole words only; RichFindFirst reads asoFromPage and asoShowAll itself.
QTextDocument::FindFlags RichFindFlags(TNyStreamSearchOptions AOptions)
{
    QTextDocument::FindFlags flags;
    if (AOptions & asoCaseSens)
        flags |= QTextDocument::FindCaseSensitively;
    if (AOptions & asoWholeWords)
        flags |= QTextDocument::FindWholeWords;
    return flags;
}

// The text view's margins (millimetres) as the plug-in wants them: tenths.
QRect PluginPrintMargins(const TNyBinHex &AView)
{
    // The rectangle only carries four numbers: its left, top, right and bottom are the margins,
    // and its width and height mean nothing. Fractions of a tenth are cut off, so 12.75 mm becomes
    // 127.
    return QRect(QPoint(int(AView.MarginLeft() * 10), int(AView.MarginTop() * 10)),
                 QPoint(int(AView.MarginRight() * 10), int(AView.MarginBottom() * 10)));
}

// The text is copied first, because replace works in place and would otherwise write the name into
// the stored message. A message without %s simply leaves the name out.
QString WithName(TNyViewerMessage AMessage, const QString &AName)
{
    return QString(ViewerMessageText(AMessage)).replace(QLatin1String("%s"), AName);
}

// Has a text for just the modes that TextViewModeOf can turn into another one; LoadText asks for
// it only then.
QString StandInText(TNyViewerMode AMode)
{
    switch (AMode) {
    case vmodeRTF: return QStringLiteral("Rich text cannot be shown here: the file is shown as text");
    case vmodeWeb: return QStringLiteral("Web pages cannot be shown here: the file is shown as text");
    case vmodeMedia: return QStringLiteral("Pictures and media cannot be shown here: the file is shown as a hex dump");
    default: return {};
    }
}

// The Unicode dump, vbmodeUHex, does not come from here: ApplyTextSettings chooses it.
TNyBinHexMode BinHexModeOf(TNyViewerMode AMode)
{
    switch (AMode) {
    case vmodeBinary: return vbmodeBinary;
    case vmodeHex: return vbmodeHex;
    case vmodeUnicode: return vbmodeUnicode;
    default: return vbmodeText;
    }
}

// Whether the file opens for reading; the system's reason when it does not.
QString OpenFailureReason(const QString &AFileName)
{
    // The descriptor is a mere probe and is closed at once; the views are given the name, not the
    // descriptor. O_CLOEXEC keeps it from being inherited by a program started in the meantime.
    const int descriptor = ::open(platform::TextToFileName(AFileName).constData(), O_RDONLY | O_CLOEXEC);
    // errno has to be read before any other system call can overwrite it.
    if (descriptor < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::close(descriptor);
    // An empty text means that the file can be read; Open tests for that.
    return {};
}

// A hidden widget takes no room in a layout, so the strips can be laid out from the start and cost
// nothing until shown.
TNyTextPanel *NewStrip(QWidget *AParent, const QColor &AColor)
{
    auto *strip = new TNyTextPanel(AParent);
    strip->SetColor(AColor);
    strip->hide();
    return strip;
}

} // namespace

// Uses the plain text view; the other constructor lets the caller supply a view derived from it.
TNyViewer::TNyViewer(QWidget *AOwner)
    : TNyViewer(AOwner, [](QWidget *AParent) { return new TNyBinHex(AParent); })
{
}

// The maker gets FClient as parent, so FClient must be declared before FBinHex in the class:
// members are initialised in the order of declaration, not of this list. The maker must not return
// null, for the view is used without a check throughout.
TNyViewer::TNyViewer(QWidget *AOwner, TTextViewMaker AMakeTextView)
    : QWidget(AOwner)
    , FTextPanel(NewStrip(this, InfoColor))
    , FTextPanel0(NewStrip(this, AlertColor))
    , FTextPanelErr(NewStrip(this, AlertColor))
    , FTextPanelStandIn(NewStrip(this, InfoColor))
    , FClient(new QWidget(this))
    , FBinHex(AMakeTextView(FClient))
    , FErrTimer(new QTimer(this))
    , FTextColor(foundation::clWindow)
    , FTextFontColor(foundation::clWindowText)
{
    setObjectName(QStringLiteral("Viewer"));
    resize(200, 150);
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget *strip : {FTextPanel, FTextPanel0, FTextPanelErr, FTextPanelStandIn})
        layout->addWidget(strip);
    // Only the content area stretches; a strip that appears above it takes its own height and
    // pushes the content down.
    layout->addWidget(FClient, 1);
    // The text view and the mode controls share cell 0, 0, and visibility decides which one is
    // seen. ControlFor casts this layout to QGridLayout, so its type must not change without that
    // line.
    auto *clientLayout = new QGridLayout(FClient);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    FBinHex->setObjectName(QStringLiteral("VBinHex"));
    clientLayout->addWidget(FBinHex, 0, 0);
    // Plug-ins are not in the layout, so eventFilter passes the area's new size on to them.
    FClient->installEventFilter(this);

    FTextPanel->SetOnLabClick([this] { StripClicked(); });
    FTextPanel0->SetOnLabClick([this] { StripClicked(); });
    FErrTimer->setInterval(ErrorStripMs);
    FErrTimer->setSingleShot(true);
    connect(FErrTimer, &QTimer::timeout, FTextPanelErr, &QWidget::hide);
    // A code page picked in the view's menu is the viewer's from then on.
    connect(FBinHex, &TNyBinHex::OnOptionsChange, this, [this] {
        if (FBinHex->Mode() == vbmodeText || FBinHex->Mode() == vbmodeBinary || FBinHex->Mode() == vbmodeHex)
            FTextEncoding = FBinHex->TextEncoding();
    });
    // Connected after the lambda above on purpose of order: Qt calls slots in the order they were
    // connected, so a listener of the viewer's signal already finds the new FTextEncoding.
    connect(FBinHex, &TNyBinHex::OnOptionsChange, this, &TNyViewer::OnOptionsChange);
    connect(FBinHex, &TNyBinHex::OnFileReload, this, &TNyViewer::OnTextFileReload);
    connect(FBinHex, &TNyBinHex::OnSelectionChange, this, &TNyViewer::TextSelectionChanged);

    // The ini file handed to plug-ins lies in the user's own settings folder.
    const QString ini = foundation::IniFolder.startsWith(QLatin1Char('/'))
                            ? foundation::IniFolder + QLatin1String("lsplugin.ini")
                            : QString();
    // A folder that is not absolute gives an empty ini name. The folder must end in a slash, as
    // the file name is appended directly: "/a/b/" gives "/a/b/lsplugin.ini".
    FPlugins.InitParams(FClient, ini);
    HideControls();
}

TNyViewer::~TNyViewer()
{
    // Plug-ins were given FClient as parent, so they go while it still exists; child widgets are
    // destroyed later, in QWidget's destructor.
    FPlugins.Clear();
    FBinHex->Open(QString(), false);
    // Controls go before the widgets they put into the content area.
    FControls.clear();
}

// Without a file name nothing is emitted and the result is true, meaning carry on. Content from a
// stream has no name, so it raises none of the events sent this way.
bool TNyViewer::Fire(void (TNyViewer::*ASignal)())
{
    if (FFileName.isEmpty())
        return true;
    // The pointer lives on the stack and Qt nulls it when the viewer is destroyed, so it can still
    // be asked when "this" is gone.
    const QPointer<TNyViewer> alive(this);
    Q_EMIT(this->*ASignal)();
    return !alive.isNull();
}

// Puts the viewer back to "nothing open" before telling the user. Were the name kept, a second
// Open of the same file would take it as already shown and return true. The result is false in all
// cases, so that callers can return it directly.
bool TNyViewer::Fail(TNyViewerMessage AMessage, const QString &AReason)
{
    // Copied before the member is cleared, as the message still needs it.
    const QString name = FFileName;
    FFileName.clear();
    FSourceType = vfSrcNone;
    HideControls();
    FLastErrorMessage = WithName(AMessage, name);
    if (!AReason.isEmpty())
        FLastErrorMessage += QLatin1Char('\r') + AReason;
    // The box runs an event loop: nothing of the viewer is used after it.
    ShowErrorBox(FLastErrorMessage, this);
    return false;
}

bool TNyViewer::Open(const QString &AFileName)
{
    // Names are compared in absolute form, so a relative and a full spelling of one path count as
    // the same file. An empty name closes the current one.
    const QString name = AFileName.isEmpty() ? QString() : QFileInfo(AFileName).absoluteFilePath();
    // A file already open is not read again here; Reload does that.
    if (name == FFileName)
        return true;
    FSourceType = vfSrcNone;
    // Fired while FFileName still holds the old name, so that a handler can tell which file is
    // going.
    if (!Fire(&TNyViewer::OnFileUnload))
        return false;
    FFileName = name;
    // On failure both values are reset, or those of the previous file would remain.
    if (!GetFileSizeAndTime(name, FFileSize, FFileTime)) {
        FFileSize = 0;
        FFileTime = QDateTime();
    }
    // Done before the checks below, so a failed Open leaves no old content in the views.
    FreeData();
    if (name.isEmpty()) {
        HideControls();
        return true;
    }
    if (!IsExistingFile(name))
        return Fail(ViewerMsgFileNotFound, QString());
    // Tried before any view sees the file, so that the message can carry the system's own reason,
    // such as a refused permission.
    const QString reason = OpenFailureReason(name);
    if (!reason.isEmpty())
        return Fail(ViewerMsgCannotOpenFile, reason);
    FSourceType = vfSrcFile;
    if (FModeDetect) {
        DetectMode();
        if (!Fire(&TNyViewer::OnModeDetected))
            return false;
    }
    // Must come after detection, since it goes by the new FMode: in vmodeWLX it leaves open the
    // plug-in that detection has just started.
    HideControls();
    LoadByMode(FModeDetect);
    // The result can be dropped, because no member is used after this call.
    Fire(&TNyViewer::OnFileLoad);
    return true;
}

// Detects nothing: the caller states the mode. The name is cleared rather than set, so the file
// events are not fired either.
bool TNyViewer::OpenStream(QIODevice *AStream, TNyViewerMode AMode, TNyViewerMediaMode AMediaMode)
{
    FSourceType = vfSrcNone;
    FStream = AStream;
    FMode = AMode;
    FMediaMode = AMediaMode;
    // Also without a stream: the file is unloaded, and a name kept would
    // make the next Open of it think it is still shown.
    FFileName.clear();
    FreeData();
    HideControls();
    if (!AStream)
        return true;
    FSourceType = vfSrcStream;
    FFileSize = AStream->size();
    FFileTime = QDateTime();
    // The loaders show their own widget, since HideControls hides everything while there is no
    // file name. vmodeNone and vmodeWLX match neither branch, and no view is shown for them.
    if (IsTextViewerMode(AMode)) {
        LoadTextStream();
    } else if (AMode == vmodeWeb || AMode == vmodeRTF
               || (AMode == vmodeMedia && AMediaMode == vmmodeNone)) {
        LoadStreamByControl(AMode);
    }
    return true;
}

// Follows the steps of Open, but only plug-ins can show a folder, so the mode is fixed and no
// other view is tried.
bool TNyViewer::OpenFolder(const QString &AFolderName)
{
    const QString name = AFolderName.isEmpty() ? QString() : QFileInfo(AFolderName).absoluteFilePath();
    if (name == FFileName)
        return true;
    if (!Fire(&TNyViewer::OnFileUnload))
        return false;
    FFileName = name;
    FFileSize = 0;
    FFileTime = QDateTime();
    // Set before HideControls, which goes by it: the text view and the controls are hidden, while
    // an active plug-in is left alone.
    FMode = vmodeWLX;
    FreeData();
    HideControls();
    if (name.isEmpty())
        return true;
    if (!IsExistingFolder(name)) {
        // Cleared for the same reason as in Fail: the next try with this folder must not pass for
        // one already shown.
        FFileName.clear();
        FLastErrorMessage = WithName(ViewerMsgFolderNotFound, name);
        ShowErrorBox(FLastErrorMessage, this);
        return false;
    }
    // When no plug-in takes the folder there is no message; the caller learns it from the result
    // alone.
    if (!OpenByPlugins(true)) {
        FFileName.clear();
        return false;
    }
    Fire(&TNyViewer::OnFileLoad);
    return true;
}

// Goes through SetMode with the current mode, so the unload, mode and load events fire again,
// while the full detection of Open does not run.
void TNyViewer::Reload()
{
    NyAssert(!FFileName.isEmpty(), "File not loaded: Reload");
    SetMode(FMode);
}

void TNyViewer::DetectMode()
{
    // The callback lets detection offer the file to the plug-ins. When vmodeWLX comes back, the
    // plug-in is therefore already open, and LoadByMode must not open it a second time.
    const TNyViewerDetection detection = DetectViewerMode(FFileName, FDetect, NyViewerOptions(), FTextEncoding,
                                                          [this] { return OpenByPlugins(true); });
    FMode = detection.Mode;
    FTextEncoding = detection.TextEncoding;
    if (detection.Undetected)
        ShowErrorStrip(ViewerMessageText(ViewerMsgDetectFailed));
}

// Detects the mode of a file without showing it. The outcome stays in FMode and FTextEncoding, and
// FFileName is empty afterwards whatever it was before.
void TNyViewer::DetectMode(const QString &AFileName)
{
    FFileName = AFileName;
    // Clears the name on leaving the scope, also when detection throws.
    struct TClearName {
        QString &Name;
        ~TClearName() { Name.clear(); }
    } clearName {FFileName};
    DetectMode();
}

// Numbers outside 0 to ViewerMsgCount - 1 are ignored, as the cast would give no valid message.
// The texts do not belong to one viewer, so a change reaches others too.
void TNyViewer::SetMessageText(int AId, const QString &AText)
{
    if (AId >= 0 && AId < ViewerMsgCount)
        ViewerMessageText(TNyViewerMessage(AId)) = AText;
}

// Shows the current file in another mode. Also works with no file: the mode is stored then, and a
// later Open without detection uses it.
void TNyViewer::SetMode(TNyViewerMode AValue)
{
    NyAssert(FSourceType != vfSrcStream, "Mode can be changed only for file");
    if (!Fire(&TNyViewer::OnFileUnload))
        return;
    FMode = AValue;
    if (!Fire(&TNyViewer::OnModeDetected))
        return;
    HideControls();
    // Asking for vmodeNone means "find out", if text detection is on. OnModeDetected then fires
    // twice: first with vmodeNone, then with the mode that was found.
    if (FMode == vmodeNone && FDetect.TextDetect) {
        FMode = SniffViewerMode(FFileName, FDetect, FTextEncoding);
        if (!Fire(&TNyViewer::OnModeDetected))
            return;
    }
    // Needed although the Fire calls came first: they return true when there is no name.
    if (FFileName.isEmpty())
        return;
    // The size is asked for afresh instead of taken from FFileSize, which dates from Open.
    if (FMode == vmodeNone)
        ShowStrips(GetFileSizeByName(FFileName));
    else
        LoadByMode(false);
    Fire(&TNyViewer::OnFileLoad);
}

// Empties the views and loads nothing in their place; Reload or SetMode brings the file back.
void TNyViewer::SetMediaMode(TNyViewerMediaMode AValue)
{
    if (AValue == FMediaMode)
        return;
    FreeData();
    FMediaMode = AValue;
}

// Only looks: null may mean that the mode has no control or that none was needed yet. ControlFor
// is the one that makes them.
TNyViewerModeControl *TNyViewer::ModeControl(TNyViewerMode AMode) const
{
    const auto found = FControls.find(AMode);
    return found == FControls.end() ? nullptr : found->second.get();
}

void TNyViewer::FocusActiveControl()
{
    // Asks for the mode the text view would use, so that it also gets the focus when it stands in
    // for a missing control.
    if (IsTextViewerMode(TextViewModeOf(FMode))) {
        if (FBinHex->isVisible() && FBinHex->isEnabled())
            FBinHex->setFocus();
    } else if (FMode == vmodeWLX) {
        FPlugins.SetFocusToActive();
    } else if (TNyViewerModeControl *control = ModeControl(FMode); control && control->Widget()->isVisible()) {
        control->Widget()->setFocus();
    }
}

// The viewer has nothing to type into itself, so it hands the focus on to the widget in use.
void TNyViewer::focusInEvent(QFocusEvent *AEvent)
{
    QWidget::focusInEvent(AEvent);
    FocusActiveControl();
}

bool TNyViewer::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // The event is only watched, and still reaches the content area through the base class.
    if (AWatched == FClient && AEvent->type() == QEvent::Resize)
        FPlugins.ResizeActive(FClient->rect());
    return QWidget::eventFilter(AWatched, AEvent);
}

// Unloads contents but keeps the controls, which are used again for the next file. An open plug-in
// is not touched here; HideControls closes it.
void TNyViewer::FreeData()
{
    FBinHex->Open(QString(), false);
    for (auto &[mode, control] : FControls)
        control->Unload();
}

// The answer depends on which controls exist. vmodeWeb gives vmodeText as long as no web control
// has been made, and vmodeWeb from then on. A result that differs from AMode means that the text
// view stands in.
TNyViewerMode TNyViewer::TextViewModeOf(TNyViewerMode AMode) const
{
    if (IsTextViewerMode(AMode) || ModeControl(AMode))
        return AMode;
    switch (AMode) {
    case vmodeRTF:
    case vmodeWeb: return vmodeText;
    case vmodeMedia: return vmodeHex;
    default: return AMode;
    }
}

// Shows as well as hides: the widget that belongs to FMode becomes visible if a file is named.
// Call it after FMode and FFileName have been set.
void TNyViewer::HideControls()
{
    const bool open = !FFileName.isEmpty();
    FBinHex->setVisible(open && IsTextViewerMode(TextViewModeOf(FMode)));
    for (auto &[mode, control] : FControls)
        control->Widget()->setVisible(open && FMode == mode);
    // Leaving plug-in mode, or closing the file, is what ends the active plug-in.
    if (!open || FMode != vmodeWLX)
        FPlugins.CloseActive();
    // FTextPanelErr is left out, so a message survives the change of mode that comes with loading
    // and goes by its timer.
    for (TNyTextPanel *strip : {FTextPanel, FTextPanel0, FTextPanelStandIn})
        strip->hide();
}

// AAfterDetection is true only when DetectMode has just run for this very file. SetMode passes
// false, so a plug-in is opened there anew.
void TNyViewer::LoadByMode(bool AAfterDetection)
{
    switch (FMode) {
    case vmodeNone: ShowStrips(FFileSize); break;
    case vmodeRTF:
    case vmodeMedia:
    case vmodeWeb: LoadByControl(FMode); break;
    case vmodeWLX:
        // Detection has already let the plug-in open the file.
        if (!AAfterDetection)
            LoadPlugin();
        break;
    default: LoadText(); break;
    }
}

// Exactly one of the two strips is visible: 1200 bytes show the one for an unknown format, 0 bytes
// the one for an empty file.
void TNyViewer::ShowStrips(qint64 AFileSize)
{
    FTextPanel->SetLabCaption(ViewerMessageText(ViewerMsgFormatUnknown));
    FTextPanel0->SetLabCaption(ViewerMessageText(ViewerMsgFileEmpty));
    FTextPanel->setVisible(AFileSize > 0);
    FTextPanel0->setVisible(AFileSize <= 0);
}

// A click on either strip shows the file after all, in the mode set for undetected files.
void TNyViewer::StripClicked()
{
    FTextPanel->hide();
    FTextPanel0->hide();
    FMode = FDetect.ModeUndetected;
    if (IsTextViewerMode(FMode))
        LoadText();
    else if (FMode == vmodeRTF)
        LoadByControl(FMode);
    // If a handler of the first event deletes the viewer, the second must not be emitted.
    if (Fire(&TNyViewer::OnFileLoad))
        Q_EMIT OnOptionsChange();
}

// With the same file, repeated choices of Unicode alternate: the first gives vbmodeUnicode, the
// second vbmodeUHex, and the third vbmodeUnicode again, since the view is then no longer in
// vbmodeUnicode.
void TNyViewer::ApplyTextSettings(TNyViewerMode AMode, bool AKeptFile)
{
    FBinHex->SetTextEncoding(FTextEncoding);
    FBinHex->SetTextWrap(FTextWrap);
    TNyBinHexMode mode = BinHexModeOf(AMode);
    // Unicode chosen again on the file already shown as Unicode: the dump.
    if (AMode == vmodeUnicode && AKeptFile && FBinHex->Mode() == vbmodeUnicode)
        mode = vbmodeUHex;
    FBinHex->SetMode(mode);
}

void TNyViewer::LoadText()
{
    NyAssert(!FFileName.isEmpty(), "FileName not assigned");
    // A file the view already holds is not closed and opened again for a change of mode; one whose
    // reading failed is tried afresh.
    const bool kept = FBinHex->FileName() == FFileName && FBinHex->FileReadOK();
    if (!kept)
        FreeData();
    const TNyViewerMode mode = TextViewModeOf(FMode);
    // The settings go in before Open, so the view has its encoding and mode when it meets the
    // file.
    ApplyTextSettings(mode, kept);
    if (!kept)
        FBinHex->Open(FFileName);
    // True only when the text view replaces a missing control; the strip tells the user why the
    // file looks this way.
    if (mode != FMode) {
        FTextPanelStandIn->SetLabCaption(StandInText(FMode));
        FTextPanelStandIn->show();
    }
    FBinHex->show();
    FocusIfWanted();
}

void TNyViewer::LoadTextStream()
{
    NyAssert(!FStream.isNull(), "Stream not assigned");
    FreeData();
    const TNyViewerMode mode = TextViewModeOf(FMode);
    // A stream does not count as kept, so choosing Unicode for one does not switch to the dump.
    ApplyTextSettings(mode, false);
    FBinHex->OpenStream(FStream);
    FBinHex->show();
    FocusIfWanted();
}

// Makes the control of a mode on first use and returns the same one afterwards. A null result is
// not remembered, so the next call asks the factory again.
TNyViewerModeControl *TNyViewer::ControlFor(TNyViewerMode AMode)
{
    if (TNyViewerModeControl *control = ModeControl(AMode))
        return control;
    const TNyViewerModeControlFactory &factory = FModeControlFactory ? FModeControlFactory : NyViewerModeControls;
    if (!factory)
        return nullptr;
    std::unique_ptr<TNyViewerModeControl> control = factory(AMode, FClient);
    if (!control)
        return nullptr;
    QWidget *widget = control->Widget();
    static_cast<QGridLayout *>(FClient->layout())->addWidget(widget, 0, 0);
    // Hidden explicitly, since Qt shows a widget that is added to the layout of a visible parent.
    // ShowInControl shows it when its file is due.
    widget->hide();
    // Brings the new control up to date with settings that were changed before it existed.
    ApplySharedSettings(*control);
    if (auto *media = dynamic_cast<TNyMediaControl *>(control.get()))
        ListenToMedia(*media);
    // The pointer is read back from the map, because the local one is empty after the move.
    return (FControls[AMode] = std::move(control)).get();
}

// The control lives as long as the viewer: its events reach this viewer
// only.
void TNyViewer::ListenToMedia(TNyMediaControl &AControl)
{
    AControl.Events.Failed = [this](const QString &AMessage) { ShowLoadFailure(AMessage); };
    AControl.Events.PlaybackEnded = [this] { Fire(&TNyViewer::OnMediaPlaybackEnd); };
    // The player may not have existed when volume and mute were set; now it takes them from the
    // fields.
    AControl.Events.PlayerStarting = [this] { ApplyMediaSettings(); };
    AControl.Events.ImageClicked = [this](bool ARight) {
        Fire(ARight ? &TNyViewer::OnImageRClick : &TNyViewer::OnImageLClick);
    };
}

// A picture or media file that did not load: the box is empty, and the
// strip over it says why.
void TNyViewer::ShowLoadFailure(const QString &AReason)
{
    // Kept for callers, who can still read it when the strip has gone.
    FLastErrorMessage = AReason;
    ShowErrorStrip(AReason);
}

// May run any number of times for one control: the setters call it again whenever a shared setting
// changes. The web control is recognised by its widget, the others by their own type.
void TNyViewer::ApplySharedSettings(TNyViewerModeControl &AControl)
{
    if (auto *rich = dynamic_cast<TNyRichControl *>(&AControl)) {
        TRichEditURL *edit = rich->Edit();
        edit->SetWordWrap(FTextWrap);
        // The text view is where the text font is stored; there is no field for it here.
        edit->setFont(FBinHex->font());
        QPalette colours = edit->palette();
        colours.setColor(QPalette::Base, foundation::ColorToQColor(FTextColor));
        colours.setColor(QPalette::Text, foundation::ColorToQColor(FTextFontColor));
        edit->setPalette(colours);
        edit->setFrameShape(FBorderStyleInner == bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
        // Without UniqueConnection each further call would add a connection, and one change of
        // selection would be handled several times.
        connect(edit, &QTextEdit::selectionChanged, this, &TNyViewer::TextSelectionChanged, Qt::UniqueConnection);
    } else if (auto *web = dynamic_cast<TNyWebView *>(AControl.Widget())) {
        web->SetWebOffline(FWebOffline);
    } else if (auto *media = dynamic_cast<TNyMediaControl *>(&AControl)) {
        media->ImageBox()->setFrameShape(FBorderStyleInner == bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
    }
}

void TNyViewer::TextSelectionChanged()
{
    if (!FTextAutoCopy)
        return;
    // Only a selection that holds something is copied, so clearing it does not disturb the
    // clipboard.
    if (TextViewShown() && FBinHex->SelLength() > 0)
        FBinHex->CopyToClipboard(false);
    else if (TRichEditURL *rich = NyRichEdit(); rich && rich->textCursor().hasSelection())
        rich->copy();
}

QFont TNyViewer::TextFont() const
{
    return FBinHex->font();
}

// A rich text control that does not exist yet needs nothing now: ApplySharedSettings reads the
// font from the text view when one is made.
void TNyViewer::SetTextFont(const QFont &AValue)
{
    FBinHex->setFont(AValue);
    if (auto *rich = dynamic_cast<TNyRichControl *>(ModeControl(vmodeRTF)))
        rich->Edit()->setFont(AValue);
}

// Kept in a field besides the view's palette, because a rich text control made later takes its
// colour from there.
void TNyViewer::SetTextFontColor(TNyColor AValue)
{
    FTextFontColor = AValue;
    QPalette colours = FBinHex->palette();
    colours.setColor(QPalette::Text, foundation::ColorToQColor(AValue));
    FBinHex->setPalette(colours);
    if (TNyViewerModeControl *rich = ModeControl(vmodeRTF))
        ApplySharedSettings(*rich);
}

QFont TNyViewer::TextFontOEM() const
{
    return FBinHex->FontOEM();
}

void TNyViewer::SetTextFontOEM(const QFont &AValue)
{
    FBinHex->SetFontOEM(AValue);
}

QFont TNyViewer::TextFontGutter() const
{
    return FBinHex->FontGutter();
}

void TNyViewer::SetTextFontGutter(const QFont &AValue)
{
    FBinHex->SetFontGutter(AValue);
}

QFont TNyViewer::TextFontFooter() const
{
    return FBinHex->FontFooter();
}

void TNyViewer::SetTextFontFooter(const QFont &AValue)
{
    FBinHex->SetFontFooter(AValue);
}

void TNyViewer::SetTextColor(TNyColor AValue)
{
    FTextColor = AValue;
    QPalette colours = FBinHex->palette();
    colours.setColor(QPalette::Base, foundation::ColorToQColor(AValue));
    FBinHex->setPalette(colours);
    if (TNyViewerModeControl *rich = ModeControl(vmodeRTF))
        ApplySharedSettings(*rich);
}

// Colours the strip for files of unknown format; the text view is not touched.
void TNyViewer::SetTextColorBin(TNyColor AValue)
{
    FTextPanel->SetColor(foundation::ColorToQColor(AValue));
}

TNyColor TNyViewer::TextColorHex() const
{
    return FBinHex->TextColorHex();
}

void TNyViewer::SetTextColorHex(TNyColor AValue)
{
    FBinHex->SetTextColorHex(AValue);
}

TNyColor TNyViewer::TextColorHex2() const
{
    return FBinHex->TextColorHex2();
}

void TNyViewer::SetTextColorHex2(TNyColor AValue)
{
    FBinHex->SetTextColorHex2(AValue);
}

TNyColor TNyViewer::TextColorHexBack() const
{
    return FBinHex->TextColorHexBack();
}

void TNyViewer::SetTextColorHexBack(TNyColor AValue)
{
    FBinHex->SetTextColorHexBack(AValue);
}

// Like the hex colours above and the settings down to the automatic reload, this one has no field
// here. The text view holds the only value, so getter and setter cannot drift apart.
int TNyViewer::TextWidth() const
{
    return FBinHex->TextWidth();
}

void TNyViewer::SetTextWidth(int AValue)
{
    FBinHex->SetTextWidth(AValue);
}

int TNyViewer::TextWidthHex() const
{
    return FBinHex->TextWidthHex();
}

void TNyViewer::SetTextWidthHex(int AValue)
{
    FBinHex->SetTextWidthHex(AValue);
}

bool TNyViewer::TextWidthFit() const
{
    return FBinHex->TextWidthFit();
}

void TNyViewer::SetTextWidthFit(bool AValue)
{
    FBinHex->SetTextWidthFit(AValue);
}

bool TNyViewer::TextWidthFitHex() const
{
    return FBinHex->TextWidthFitHex();
}

void TNyViewer::SetTextWidthFitHex(bool AValue)
{
    FBinHex->SetTextWidthFitHex(AValue);
}

bool TNyViewer::TextWidthFitUHex() const
{
    return FBinHex->TextWidthFitUHex();
}

void TNyViewer::SetTextWidthFitUHex(bool AValue)
{
    FBinHex->SetTextWidthFitUHex(AValue);
}

bool TNyViewer::TextOemSpecial() const
{
    return FBinHex->TextOemSpecial();
}

void TNyViewer::SetTextOemSpecial(bool AValue)
{
    FBinHex->SetTextOemSpecial(AValue);
}

bool TNyViewer::TextNonPrintable() const
{
    return FBinHex->TextNonPrintable();
}

void TNyViewer::SetTextNonPrintable(bool AValue)
{
    FBinHex->SetTextNonPrintable(AValue);
}

int TNyViewer::TextMaxLengths(TNyBinHexMode AMode) const
{
    return FBinHex->GetMaxLengths(AMode);
}

void TNyViewer::SetTextMaxLengths(TNyBinHexMode AMode, int AValue)
{
    FBinHex->SetMaxLengths(AMode, AValue);
}

bool TNyViewer::TextAutoReload() const
{
    return FBinHex->AutoReload();
}

void TNyViewer::SetTextAutoReload(bool AValue)
{
    FBinHex->SetAutoReload(AValue);
}

bool TNyViewer::TextAutoReloadBeep() const
{
    return FBinHex->AutoReloadBeep();
}

void TNyViewer::SetTextAutoReloadBeep(bool AValue)
{
    FBinHex->SetAutoReloadBeep(AValue);
}

bool TNyViewer::TextAutoReloadFollowTail() const
{
    return FBinHex->AutoReloadFollowTail();
}

void TNyViewer::SetTextAutoReloadFollowTail(bool AValue)
{
    FBinHex->SetAutoReloadFollowTail(AValue);
}

// Stored even when there is no web control yet; the control receives it when it is made.
void TNyViewer::SetWebOffline(bool AValue)
{
    FWebOffline = AValue;
    if (TNyViewerModeControl *web = ModeControl(vmodeWeb))
        ApplySharedSettings(*web);
}

// The text view is set directly, as it is not among FControls; controls made later read the field.
void TNyViewer::SetBorderStyleInner(TNyBorderStyle AValue)
{
    FBorderStyleInner = AValue;
    FBinHex->setFrameShape(AValue == bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
    for (auto &[mode, control] : FControls)
        ApplySharedSettings(*control);
}

void TNyViewer::LoadByControl(TNyViewerMode AMode)
{
    NyAssert(!FFileName.isEmpty(), "FileName not assigned");
    // When the library is still loading nothing is shown here, and the callback in
    // ModeLibraryReady goes on instead.
    if (ModeControl(AMode) || ModeLibraryReady(AMode))
        ShowInControl(AMode);
}

// True means that the control can be made now. Only web mode with the standard factory depends on
// a library; if that is not ready, its loading is started and the result is false.
bool TNyViewer::ModeLibraryReady(TNyViewerMode AMode)
{
    const QString library = QLatin1String(WebModeLibrary);
    if (AMode != vmodeWeb || FModeControlFactory || platform::IsModuleReady(library))
        return true;
    // The previous content goes now, or it would stay on screen under the new file's name while
    // the library loads.
    FreeData();
    FBinHex->hide();
    // A library that cannot be loaded is told when the control is made.
    platform::LoadModuleInBackground(library, nullptr, this, [this, file = FFileName, AMode](const QString &) {
        // By now the user may have opened another file or changed the mode, so the name captured
        // at the start is compared with the current one. An existing control means that an earlier
        // callback has already done the work.
        if (FFileName == file && FMode == AMode && !ModeControl(AMode))
            ShowInControl(AMode);
    });
    return false;
}

void TNyViewer::ShowInControl(TNyViewerMode AMode)
{
    TNyViewerModeControl *control = ControlFor(AMode);
    if (!control) {
        LoadText();
        return;
    }
    FreeData();
    FBinHex->hide();
    control->Widget()->show();
    // The previous file's complaint is not this one's.
    FTextPanelErr->hide();
    // A control that says nothing of a failure told the user itself.
    if (!control->LoadFile(FFileName) && !control->LastError().isEmpty())
        ShowLoadFailure(control->LastError());
    FocusIfWanted();
}

// Counterpart of ShowInControl for streams. It makes the control at once, without asking
// ModeLibraryReady, and falls back to the text view without a strip.
bool TNyViewer::LoadStreamByControl(TNyViewerMode AMode)
{
    NyAssert(!FStream.isNull(), "Stream not assigned");
    TNyViewerModeControl *control = ControlFor(AMode);
    if (!control) {
        LoadTextStream();
        return true;
    }
    FreeData();
    FBinHex->hide();
    control->Widget()->show();
    return control->LoadStream(FStream);
}

void TNyViewer::LoadPlugin()
{
    NyAssert(!FFileName.isEmpty(), "FileName not assigned");
    FreeData();
    OpenByPlugins(false);
}

// ANewFile is true when detection or OpenFolder offers the name, and false when the plug-in mode
// was chosen for a file already known. The wrap and picture settings go along, so a later change
// reaches a plug-in at its next opening.
bool TNyViewer::OpenByPlugins(bool ANewFile)
{
    FPlugins.SetIsFocused(FFocused);
    return FPlugins.OpenMatched(FFileName, FMediaFit, FMediaFitOnlyBig, FMediaCenter, FTextWrap,
                                FTextEncoding == CodepageIndexAnsi, ANewFile);
}

void TNyViewer::ShowErrorStrip(const QString &AMessage, bool AUntilHidden)
{
    // Puts a line holding one space above and below the message.
    FTextPanelErr->SetLabCaption(QStringLiteral(" \r") + AMessage + QStringLiteral("\r "));
    FTextPanelErr->show();
    // A timer still running for an earlier message would hide this one too soon, so it is stopped.
    // Starting it in the other case restarts the full 4000 ms.
    if (AUntilHidden)
        FErrTimer->stop();
    else
        FErrTimer->start();
}

// Keeps a load from taking the focus away from elsewhere: it moves only when this application is
// active and the focus was wanted for, or already lies in, the viewer.
void TNyViewer::FocusIfWanted()
{
    if (QApplication::applicationState() != Qt::ApplicationActive || !isEnabled())
        return;
    if (FFocused || hasFocus() || isAncestorOf(QApplication::focusWidget()))
        FocusActiveControl();
}

void TNyViewer::SetTextWrap(bool AValue)
{
    if (AValue == FTextWrap)
        return;
    // The field also feeds rich text controls and plug-ins that are opened later.
    FTextWrap = AValue;
    FBinHex->SetTextWrap(AValue);
    if (auto *rich = dynamic_cast<TNyRichControl *>(ModeControl(vmodeRTF)))
        rich->Edit()->SetWordWrap(AValue);
}

// Controls outlive their mode, so having one does not mean that it is on show; FMode has to agree.
// NyBrowser, MediaPlayback and ImageBox follow the same rule.
TRichEditURL *TNyViewer::NyRichEdit() const
{
    auto *rich = dynamic_cast<TNyRichControl *>(ModeControl(vmodeRTF));
    return rich && FMode == vmodeRTF ? rich->Edit() : nullptr;
}

TNyWebView *TNyViewer::NyBrowser() const
{
    TNyViewerModeControl *web = ModeControl(vmodeWeb);
    return web && FMode == vmodeWeb ? dynamic_cast<TNyWebView *>(web->Widget()) : nullptr;
}

// Null for a picture as well: the same control shows both, and ImageBox answers in that case.
media::TMediaPlayback *TNyViewer::MediaPlayback() const
{
    auto *media = dynamic_cast<TNyMediaControl *>(ModeControl(vmodeMedia));
    return media && FMode == vmodeMedia && !media->IsImage() ? media->Player() : nullptr;
}

// Does nothing without a player; the values wait in the fields until PlayerStarting calls this
// again.
void TNyViewer::ApplyMediaSettings()
{
    if (media::TMediaPlayback *player = MediaPlayback()) {
        player->SetMediaVolume(FMediaVolume);
        player->SetMediaMute(FMediaMute);
    }
}

void TNyViewer::MediaPause()
{
    if (media::TMediaPlayback *player = MediaPlayback())
        player->MediaPause();
}

// While a player exists its own value counts, otherwise the one that will be given to the next
// player.
int TNyViewer::MediaVolume() const
{
    const media::TMediaPlayback *player = MediaPlayback();
    return player ? player->MediaVolume() : FMediaVolume;
}

void TNyViewer::SetMediaVolume(int AStep)
{
    FMediaVolume = std::clamp(AStep, 0, MediaVolumeMax);
    ApplyMediaSettings();
}

bool TNyViewer::MediaMute() const
{
    const media::TMediaPlayback *player = MediaPlayback();
    return player ? player->MediaMute() : FMediaMute;
}

void TNyViewer::SetMediaMute(bool AValue)
{
    FMediaMute = AValue;
    ApplyMediaSettings();
}

bool TNyViewer::ImageEffect(TNyViewerImageEffect AEffect)
{
    TNyImageBox *box = ImageBox();
    return box && box->ImageEffect(AEffect);
}

TNyImageBox *TNyViewer::ImageBox() const
{
    auto *media = dynamic_cast<TNyMediaControl *>(ModeControl(vmodeMedia));
    return media && FMode == vmodeMedia && media->IsImage() ? media->ImageBox() : nullptr;
}

// The mode alone is not enough: while the web library loads, vmodeWeb still maps to text but the
// view is hidden. isVisibleTo disregards whether the viewer itself is on screen, so commands work
// before its window is shown.
bool TNyViewer::TextViewShown() const
{
    return IsTextViewerMode(TextViewModeOf(FMode)) && FBinHex->isVisibleTo(this);
}

// AAsHex matters to the text view only. A picture goes to the clipboard as an image, provided that
// one is loaded.
void TNyViewer::CopyToClipboard(bool AAsHex)
{
    if (TextViewShown())
        FBinHex->CopyToClipboard(AAsHex);
    else if (TRichEditURL *rich = NyRichEdit())
        rich->copy();
    else if (TNyWebView *browser = NyBrowser())
        browser->Copy();
    else if (TNyImageBox *box = ImageBox(); box && !box->IsEmpty())
        QApplication::clipboard()->setImage(box->CurrentPicture());
}

void TNyViewer::SelectAll()
{
    if (TextViewShown())
        FBinHex->SelectAll();
    else if (TRichEditURL *rich = NyRichEdit())
        rich->selectAll();
    else if (TNyWebView *browser = NyBrowser())
        browser->SelectAll();
}

void TNyViewer::SelectNone()
{
    if (TextViewShown()) {
        FBinHex->SelectNone(true);
    } else if (TRichEditURL *rich = NyRichEdit()) {
        // textCursor returns a copy, so the cleared cursor must be set again to take effect.
        QTextCursor cursor = rich->textCursor();
        cursor.clearSelection();
        rich->setTextCursor(cursor);
    } else if (TNyWebView *browser = NyBrowser()) {
        browser->SelectNone();
    }
}

int TNyViewer::PosPercent() const
{
    if (TextViewShown())
        return FBinHex->PosPercent();
    if (TRichEditURL *rich = NyRichEdit()) {
        const int lines = RE_LineCount(*rich);
        return lines > 0 ? RE_FirstVisibleLine(*rich) * 100 / lines : 0;
    }
    if (TNyWebView *browser = NyBrowser()) {
        const int height = browser->ScrollHeight();
        // Multiplied in 64 bits, as a scroll position above 21,474,836 times 100 no longer fits an
        // int.
        return height > 0 ? int(qint64(browser->ScrollTop()) * 100 / height) : 0;
    }
    if (FMode == vmodeWLX)
        return FPlugins.ActivePosPercent();
    return 0;
}

void TNyViewer::SetPosPercent(int AValue)
{
    // Values outside are brought to the nearest end, so 150 acts as 100. On a web page 2000 high,
    // 25 scrolls to 500.
    const int percent = std::clamp(AValue, 0, 100);
    if (TextViewShown())
        FBinHex->SetPosPercent(percent);
    else if (TRichEditURL *rich = NyRichEdit())
        RE_SetPosPercent(*rich, percent);
    else if (TNyWebView *browser = NyBrowser())
        browser->SetScrollTop(int(qint64(browser->ScrollHeight()) * percent / 100));
    else if (FMode == vmodeWLX)
        FPlugins.SetActivePosPercent(percent);
}

void TNyViewer::IncreaseScale(bool AIncrement)
{
    if (TextViewShown()) {
        FBinHex->IncreaseFontSize(AIncrement);
    } else if (TRichEditURL *rich = NyRichEdit()) {
        if (AIncrement)
            rich->zoomIn();
        else
            rich->zoomOut();
    } else if (TNyImageBox *box = ImageBox()) {
        box->IncreaseImageScale(AIncrement);
    } else if (TNyWebView *browser = NyBrowser(); browser && !browser->IsPdf()) {
        // Reached only for pages that are not PDF; a PDF keeps its size.
        browser->ChangeTextSize(AIncrement);
    }
}

QString TNyViewer::TextEncodingName() const
{
    if (TextViewShown())
        return QString::fromLatin1(FBinHex->TextEncodingName());
    if (TRichEditURL *rich = NyRichEdit())
        return rich->TextEncodingName();
    return {};
}

// The unit depends on the widget: the text view's own offset, a character position in rich text,
// or the scroll position of a web page. A saved value therefore makes sense only in the mode it
// came from.
qint64 TNyViewer::PosOffset() const
{
    if (TextViewShown())
        return FBinHex->PosOffset();
    if (TRichEditURL *rich = NyRichEdit())
        return rich->textCursor().selectionStart();
    if (TNyWebView *browser = NyBrowser())
        return browser->ScrollTop();
    return 0;
}

void TNyViewer::SetPosOffset(qint64 AValue)
{
    if (TextViewShown()) {
        FBinHex->SetPosOffset(AValue);
    } else if (TRichEditURL *rich = NyRichEdit()) {
        const int length = RichTextLength(*rich);
        // The last character is the furthest target: with 10 characters, 50 becomes 9. An empty
        // document has no last character and takes 0.
        const int offset = length > 0 ? int(std::clamp<qint64>(AValue, 0, length - 1)) : 0;
        RE_ScrollToLine(*rich, RE_LineOfPos(*rich, offset), 0);
        QTextCursor cursor(rich->document());
        cursor.setPosition(offset);
        rich->setTextCursor(cursor);
    } else if (TNyWebView *browser = NyBrowser()) {
        // Limited before the cast, as a 64-bit value beyond the range of int would change its
        // meaning.
        browser->SetScrollTop(int(std::clamp<qint64>(AValue, 0, std::numeric_limits<int>::max())));
    }
}

// Lines count from 1 here and from 0 in the rich text helpers, hence the added one; SetPosLine
// takes it off again. Zero means that the widget has no lines to report.
int TNyViewer::PosLine() const
{
    if (TextViewShown())
        return FBinHex->PosLine();
    if (TRichEditURL *rich = NyRichEdit())
        return RE_FirstVisibleLine(*rich) + 1;
    return 0;
}

void TNyViewer::SetPosLine(int AValue)
{
    if (TextViewShown())
        FBinHex->SetPosLine(AValue);
    else if (TRichEditURL *rich = NyRichEdit())
        RE_ScrollToLine(*rich, std::max(AValue - 1, 0), 0);
}

qint64 TNyViewer::TextSelStart() const
{
    if (TextViewShown())
        return FBinHex->SelStart();
    if (TRichEditURL *rich = NyRichEdit())
        return rich->textCursor().selectionStart();
    return 0;
}

// Keeps the current length, so set the start first and the length after it. In rich text the
// length is cut at the end: with 10 characters and 6 selected, moving the start to 8 leaves 2.
void TNyViewer::SetTextSelStart(qint64 AValue)
{
    if (TextViewShown())
        FBinHex->SetSelection(AValue, FBinHex->SelLength(), false, true, true);
    else if (TRichEditURL *rich = NyRichEdit())
        SelectRichText(*rich, AValue, TextSelLength());
}

qint64 TNyViewer::TextSelLength() const
{
    if (TextViewShown())
        return FBinHex->SelLength();
    if (TRichEditURL *rich = NyRichEdit()) {
        const QTextCursor cursor = rich->textCursor();
        return cursor.selectionEnd() - cursor.selectionStart();
    }
    return 0;
}

void TNyViewer::SetTextSelLength(qint64 AValue)
{
    if (TextViewShown())
        FBinHex->SetSelection(FBinHex->SelStart(), AValue, false, true, true);
    else if (TRichEditURL *rich = NyRichEdit())
        SelectRichText(*rich, TextSelStart(), AValue);
}

// For the modes that work in bytes; Unicode mode has TextSelTextW. Qt parts the paragraphs of a
// rich text selection with U+2029, and that is not turned into a line feed here.
QByteArray TNyViewer::TextSelText() const
{
    NyAssert(FMode != vmodeUnicode, "TextSelText is called in Unicode mode");
    if (TextViewShown())
        return FBinHex->SelText();
    if (TRichEditURL *rich = NyRichEdit())
        return rich->textCursor().selectedText().toLocal8Bit();
    return {};
}

QByteArray TNyViewer::TextSelTextShort() const
{
    NyAssert(FMode != vmodeUnicode, "TextSelText is called in Unicode mode");
    if (TextViewShown())
        return FBinHex->SelTextShort();
    // The cut comes before the conversion, so the limit counts UTF-16 units and the result may be
    // longer than 256 bytes.
    if (TRichEditURL *rich = NyRichEdit())
        return rich->textCursor().selectedText().left(ShortSelectionLength).toLocal8Bit();
    return {};
}

QString TNyViewer::TextSelTextW() const
{
    NyAssert(FMode == vmodeUnicode, "TextSelTextW is called in non-Unicode mode");
    return FBinHex->SelTextW();
}

QString TNyViewer::TextSelTextShortW() const
{
    NyAssert(FMode == vmodeUnicode, "TextSelTextW is called in non-Unicode mode");
    return FBinHex->SelTextShortW();
}

// Held twice: the text view searches with its own copy, the rich text search with the fields.
// Values are limited to 0 to 80, so 200 becomes 80.
void TNyViewer::SetTextSearchIndent(int AVert, int AHorz)
{
    FSearchIndentVert = std::clamp(AVert, 0, MaxSearchIndent);
    FSearchIndentHorz = std::clamp(AHorz, 0, MaxSearchIndent);
    FBinHex->SetTextSearchIndentVert(FSearchIndentVert);
    FBinHex->SetTextSearchIndentHorz(FSearchIndentHorz);
}

// Outside the text view a remembered search text is the only sign that a search has begun.
bool TNyViewer::SearchStarted() const
{
    return TextViewShown() ? FBinHex->SearchStarted() : !FFindText.isEmpty();
}

// Text and options are stored whatever the outcome, because FindNext and SearchStarted rely on
// them. AFromPos is used by the text view only.
bool TNyViewer::FindFirst(const QString &AText, TNyStreamSearchOptions AOptions, qint64 AFromPos)
{
    FFindText = AText;
    FFindOptions = AOptions;
    bool found = false;
    if (TextViewShown()) {
        const foundation::TWaitCursor wait;
        found = FBinHex->FindFirst(AText, AOptions, AFromPos);
        if (found)
            FBinHex->SetSelection(FBinHex->SearchResultStart(), FBinHex->SearchResultLength(), true, true, true);
    } else if (TRichEditURL *rich = NyRichEdit()) {
        const foundation::TWaitCursor wait;
        found = RichFindFirst(*rich, AOptions);
    } else if (FMode == vmodeWLX) {
        // The second argument tells the plug-in that this is a first search; FindNext passes false
        // there.
        const foundation::TWaitCursor wait;
        found = FPlugins.SearchActive(AText, true, AOptions & asoWholeWords, AOptions & asoCaseSens,
                                      AOptions & asoBackward);
    }
    FSearchFinished = !found;
    return found;
}

bool TNyViewer::RichFindFirst(TRichEditURL &AEdit, TNyStreamSearchOptions AOptions)
{
    // Starts at the first line on screen if asked to, otherwise at the beginning of the document.
    const int start = (AOptions & asoFromPage) ? RE_PosOfLine(AEdit, RE_FirstVisibleLine(AEdit)) : 0;
    const QTextDocument::FindFlags flags = RichFindFlags(AOptions);
    // The marks of an earlier show-all search go before new ones are set.
    if (FEditShowAll)
        RE_SetBackColorAll(AEdit, AEdit.palette().base().color());
    // Remembered so that the next search knows there are marks to remove.
    FEditShowAll = AOptions & asoShowAll;
    if (FEditShowAll)
        RE_HighlightAll(AEdit, FFindText, flags, FTextColorHi);
    return RE_FindFirst(AEdit, FFindText, start, FRichSearch, FSearchIndentHorz, FSearchIndentVert, flags);
}

// Takes the options as a bit mask: 0x12, for example, gives case sensitivity and a start from the
// visible page. Bit 0x08 is not read. The -1 is handed on as the start position.
bool TNyViewer::FindFirst_(const QString &AText, int AOptions)
{
    TNyStreamSearchOptions options;
    if (AOptions & 0x01)
        options |= asoWholeWords;
    if (AOptions & 0x02)
        options |= asoCaseSens;
    if (AOptions & 0x04)
        options |= asoBackward;
    if (AOptions & 0x10)
        options |= asoFromPage;
    if (AOptions & 0x20)
        options |= asoShowAll;
    return FindFirst(AText, options, -1);
}

bool TNyViewer::FindNext(bool AFindPrevious)
{
    // Without an earlier FindFirst there is nothing to look for, and the search counts as
    // finished.
    if (FFindText.isEmpty()) {
        FSearchFinished = true;
        return false;
    }
    bool found = false;
    if (TextViewShown()) {
        const foundation::TWaitCursor wait;
        found = FBinHex->FindNext(AFindPrevious);
        if (found)
            FBinHex->SetSelection(FBinHex->SearchResultStart(), FBinHex->SearchResultLength(), true, true, true);
    } else if (TRichEditURL *rich = NyRichEdit()) {
        // FFindText outlasts a change of mode, so it may stem from a search in another widget. An
        // empty SavedText shows that, and nothing is searched.
        found = !FRichSearch.SavedText.isEmpty() && RE_FindNext(*rich, FSearchIndentVert, FSearchIndentHorz, FRichSearch);
    } else if (FMode == vmodeWLX) {
        found = FPlugins.SearchActive(FFindText, false, FFindOptions & asoWholeWords, FFindOptions & asoCaseSens,
                                      AFindPrevious);
    }
    FSearchFinished = !found;
    return found;
}

// Pictures and media cannot be printed; a plug-in decides for itself.
bool TNyViewer::CanPrint() const
{
    if (TextViewShown() || NyRichEdit() || NyBrowser())
        return true;
    return FMode == vmodeWLX && FPlugins.ActiveSupportsPrint();
}

// Only the text view heeds a range of pages. Rich text takes the selection and the copies, the web
// page just the printer, and a plug-in nothing but the margins.
bool TNyViewer::Print(QPrinter &APrinter, TNyPrintRange ARange, int AFromPage, int AToPage, int ACopies)
{
    if (TextViewShown()) {
        FBinHex->Print(APrinter, ARange, AFromPage, AToPage, ACopies, QString());
        return true;
    }
    if (TRichEditURL *rich = NyRichEdit())
        return RE_Print(*rich, APrinter, ARange == prSelection, ACopies, QFileInfo(FFileName).fileName());
    if (TNyWebView *browser = NyBrowser()) {
        browser->Print(&APrinter);
        return true;
    }
    if (FMode == vmodeWLX)
        return FPlugins.PrintActive(PluginPrintMargins(*FBinHex));
    return false;
}

// Made on first use and then kept, so choices from one dialog still hold in the next.
QPrinter &TNyViewer::Printer()
{
    if (!FPrinter)
        FPrinter = std::make_unique<QPrinter>();
    return *FPrinter;
}

bool TNyViewer::PrintDialog()
{
    if (!CanPrint())
        return false;
    // A plug-in gets no dialog from here; the range passed along is not used in its branch of
    // Print.
    if (FMode == vmodeWLX)
        return Print(Printer(), prAllPages, 1, 1, 1);
    // On the heap: the viewer may go while the dialog runs.
    const QPointer<QPrintDialog> dialog = new QPrintDialog(&Printer(), this);
    // Page ranges are offered for the text view alone, as Print uses them nowhere else.
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, TextViewShown());
    // The number of pages is not known yet, so the upper limit is left open.
    dialog->setMinMax(1, std::numeric_limits<int>::max());
    dialog->setFromTo(1, 1);
    const bool hasSelection = TextSelLength() > 0 && (TextViewShown() || NyRichEdit());
    dialog->setOption(QAbstractPrintDialog::PrintSelection, hasSelection);
    dialog->setPrintRange(hasSelection ? QAbstractPrintDialog::Selection : QAbstractPrintDialog::AllPages);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The dialog is a child of the viewer and dies with it. A null pointer thus means that the
    // viewer may be gone, and no member may be used from here on.
    if (!dialog)
        return false;
    // Deletion waits for the event loop, so the dialog can still be read below.
    dialog->deleteLater();
    if (!accepted)
        return false;
    const TNyPrintRange range = dialog->printRange() == QAbstractPrintDialog::Selection   ? prSelection
                                : dialog->printRange() == QAbstractPrintDialog::PageRange ? prPageNums
                                                                                          : prAllPages;
    // The number of copies comes from the printer, into which the dialog has written it.
    return Print(Printer(), range, dialog->fromPage(), dialog->toPage(), Printer().copyCount());
}

bool TNyViewer::PrintPreview()
{
    if (!TextViewShown())
        return false;
    // On the heap: the viewer may go while the dialog runs.
    const QPointer<QPrintPreviewDialog> dialog = new QPrintPreviewDialog(&Printer(), this);
    // The preview asks for its pages whenever it needs them anew, so the view is checked each time
    // and not only once at the start.
    connect(dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *APrinter) {
        if (TextViewShown())
            FBinHex->Print(*APrinter, prAllPages, 1, 1, 1, QString());
    });
    dialog->exec();
    if (dialog)
        dialog->deleteLater();
    return true;
}

// Edits the text view's margins by way of the page dialog. If the printer has 5 mm, the view 20
// and the user picks 25, the view ends up with 25 and the printer with 5 again.
bool TNyViewer::PrintSetup()
{
    // The printer's own margins stay as they were: the text view prints
    // inside them with its margins.
    QPrinter &printer = Printer();
    const QMarginsF printerMargins = printer.pageLayout().margins(QPageLayout::Millimeter);
    // Lent to the printer for the dialog only, which displays and changes the margins of its
    // printer.
    printer.setPageMargins(QMarginsF(FBinHex->MarginLeft(), FBinHex->MarginTop(), FBinHex->MarginRight(),
                                     FBinHex->MarginBottom()),
                           QPageLayout::Millimeter);
    const QPointer<QPageSetupDialog> dialog = new QPageSetupDialog(&printer, this);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The printer belongs to the viewer and may have gone with it, so its margins are not restored
    // on this path.
    if (!dialog)
        return false;
    dialog->deleteLater();
    if (accepted) {
        const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Millimeter);
        FBinHex->SetMarginLeft(margins.left());
        FBinHex->SetMarginTop(margins.top());
        FBinHex->SetMarginRight(margins.right());
        FBinHex->SetMarginBottom(margins.bottom());
    }
    // Done after acceptance and after cancelling alike.
    printer.setPageMargins(printerMargins, QPageLayout::Millimeter);
    return accepted;
}

bool TNyViewer::FindDialog(bool AFindNext)
{
    return FMode == vmodeWLX && FPlugins.SearchDialogActive(AFindNext);
}

// The menu is prepared for a point within the view but opened at the screen position, so both
// coordinates are needed.
void TNyViewer::TextPopupMenu(QPoint AScreenPos)
{
    if (TextViewShown())
        FBinHex->PreparedPopupMenu(FBinHex->mapFromGlobal(AScreenPos))->popup(AScreenPos);
}

void TNyViewer::TextEncodingsMenu(QPoint AScreenPos)
{
    if (TextViewShown())
        FBinHex->TextEncodingsMenu(AScreenPos.x(), AScreenPos.y());
}

bool TNyViewer::WebBusy()
{
    TNyWebView *browser = NyBrowser();
    return browser && browser->WebBusy();
}

void TNyViewer::WebGoBack()
{
    if (TNyWebView *browser = NyBrowser())
        browser->WebGoBack();
}

void TNyViewer::WebGoForward()
{
    if (TNyWebView *browser = NyBrowser())
        browser->WebGoForward();
}

// The rich text helper takes an int, so a larger position is limited first. Other widgets ignore
// the call.
void TNyViewer::TextScroll(qint64 APos, int AIndentVert, int AIndentHorz)
{
    if (TextViewShown())
        FBinHex->Scroll(APos, AIndentVert, AIndentHorz, true);
    else if (TRichEditURL *rich = NyRichEdit())
        RE_ScrollToPos(*rich, int(std::clamp<qint64>(APos, 0, std::numeric_limits<int>::max())), AIndentVert,
                       AIndentHorz);
}

int TNyViewer::ImageWidth() const
{
    const TNyImageBox *box = ImageBox();
    return box ? box->ImageWidth() : 0;
}

int TNyViewer::ImageHeight() const
{
    const TNyImageBox *box = ImageBox();
    return box ? box->ImageHeight() : 0;
}

// Gives 100 per cent when no picture is shown, while width and height give 0.
int TNyViewer::ImageScale() const
{
    const TNyImageBox *box = ImageBox();
    return box ? box->ImageScale() : 100;
}

void TNyViewer::SetImageScale(int AValue)
{
    if (TNyImageBox *box = ImageBox())
        box->SetImageScale(AValue);
}

void TNyViewer::ImageScaleInc()
{
    if (TNyImageBox *box = ImageBox())
        box->IncreaseImageScale(true);
}

void TNyViewer::ImageScaleDec()
{
    if (TNyImageBox *box = ImageBox())
        box->IncreaseImageScale(false);
}

// Replaces the parent and ini file that the constructor has set.
void TNyViewer::InitPluginsParams(QWidget *AParent, const QString &AIniFileName)
{
    FPlugins.InitParams(AParent, AIniFileName);
}

bool TNyViewer::AddPlugin(const QString &AFileName, const QString &ADetectStr)
{
    return FPlugins.AddPlugin(AFileName, ADetectStr);
}

bool TNyViewer::GetPlugin(int AIndex, QString &AFileName, QString &ADetectStr) const
{
    return FPlugins.GetPlugin(AIndex, AFileName, ADetectStr);
}

void TNyViewer::RemovePlugins()
{
    FPlugins.Clear();
}

void TNyViewer::ResizeActivePlugin(const QRect &ARect)
{
    FPlugins.ResizeActive(ARect);
}

// Empty outside plug-in mode, without asking the plug-ins.
QString TNyViewer::ActivePluginName() const
{
    return FMode == vmodeWLX ? FPlugins.GetActiveName() : QString();
}

} // namespace viewer
