/*
 * Runs lister plug-ins: picks one for a file by its detect string, loads its library on first use,
 * has it open a window and embeds that window in the viewer. OpenMatched drives this path, and a
 * parent must have been set through InitParams or InitParams2 before it. At most one plug-in is
 * active; FActive holds its number, 0 meaning none, and the calls for commands, printing and
 * searching go to it. Calls into a plug-in are wrapped so that a C++ exception ends in an error
 * box and does not reach the viewer.
 */
#include "viewer/WLXProc.h"

#include "foundation/uQMPlugins.h"
#include "platform/FileNameCodec.h"
#include "viewer/engine/NyViewerMsg.h"
#include "viewer/engine/NyxFProc.h"
#include "viewer/engine/NyxSProc.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <dlfcn.h>

#include <cstring>
#include <utility>

namespace viewer {

namespace {

template <typename TProc>
void Resolve(void *ALib, const char *AName, TProc &AProc)
{
    // A function the library lacks gives null, and the rest of the code takes a null pointer to
    // mean that the plug-in does not offer it.
    AProc = reinterpret_cast<TProc>(::dlsym(ALib, AName));
}

// Foreign windows can only be embedded on X11.
bool CanEmbedWindows()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QString PluginBaseName(const QString &AFileName)
{
    return QFileInfo(AFileName).fileName();
}

} // namespace

// Exactly one of lcp_ansi and lcp_ascii is set, and AFitLargeOnly counts only together with AFit.
// With just AFit and AFitLargeOnly true the result is 2 + 8 + 32 = 42.
int WlxShowFlags(bool AFit, bool AFitLargeOnly, bool ACenter, bool ATextWrap, bool AAnsiCP, bool AForceMode)
{
    int flags = 0;
    if (ATextWrap)
        flags |= lcp_wraptext;
    if (AFit)
        flags |= lcp_fittowindow;
    flags |= AAnsiCP ? lcp_ansi : lcp_ascii;
    if (AForceMode)
        flags |= lcp_forceshow;
    if (AFit && AFitLargeOnly)
        flags |= lcp_fitlargeronly;
    if (ACenter)
        flags |= lcp_center;
    return flags;
}

int WlxSearchFlags(bool AFindFirst, bool AWholeWords, bool ACaseSens, bool ABackwards)
{
    return (AFindFirst ? lcs_findfirst : 0) | (ACaseSens ? lcs_matchcase : 0) | (AWholeWords ? lcs_wholewords : 0)
           | (ABackwards ? lcs_backwards : 0);
}

// Knows two forms of detect string. One starts with "EXT:" and holds an extension list, with an
// optional " FORCE" after it; the other is an expression searched for EXT="PAS" and the like. An
// expression without any EXT= accepts every file, and FORCE accepts other extensions only when
// AForceMode is set.
bool WlxDetectMatches(const QString &AFileName, const QString &ADetectStr, bool AForceMode)
{
    const QString name = DropTrailingBackslashW(AFileName);
    QString detect = ADetectStr.toUpper();
    const QString extension = ExtractFileExtPart(name).mid(1).toUpper();
    if (detect.startsWith(QLatin1String("EXT:"))) {
        detect.remove(0, 4);
        // Read before the string is cut at the blank, since the cut would take the word away.
        const bool force = detect.contains(QLatin1String(" FORCE"));
        CutAtSubstringW(detect, u" ");
        return IsExtensionInList(name, detect.toLocal8Bit()) || (AForceMode && force);
    }
    return detect.contains(QLatin1String("EXT=\"") + extension + QLatin1Char('"'))
           || !detect.contains(QLatin1String("EXT=")) || (AForceMode && detect.contains(QLatin1String("FORCE")));
}

QString WlxPluginLibraryPath(const QString &AName)
{
    return foundation::ThumbnailPluginPath(AName);
}

TWlxPlugins::TWlxPlugins() = default;

TWlxPlugins::~TWlxPlugins()
{
    Clear();
}

// Windows are closed before their library is unloaded, because ListCloseWindow is code inside that
// library. Resetting the record then drops the function pointers, which dangle after dlclose.
void TWlxPlugins::Clear()
{
    CloseActive();
    for (int n = 1; n <= FCount; ++n) {
        CloseWindow(n);
        if (Plugin(n).HLib)
            ::dlclose(Plugin(n).HLib);
        Plugin(n) = TWlxPluginRecord();
    }
    FCount = 0;
}

// The ini name reaches a plug-in when its library is loaded, so a later change is not passed to
// libraries already loaded.
void TWlxPlugins::InitParams(QWidget *AParent, const QString &AIniFileName)
{
    FParent = AParent;
    FIniFileName = AIniFileName;
}

void TWlxPlugins::InitParams2(ListWindow AParentWnd, const QString &AIniFileName)
{
    FParentWnd = AParentWnd;
    FIniFileName = AIniFileName;
}

// Just lists the plug-in; the library is loaded when a file first matches. Returns false when the
// list is full or the name is already there, ignoring case.
bool TWlxPlugins::AddPlugin(const QString &AFileName, const QString &ADetectStr)
{
    if (FCount >= WlxPluginsMaxCount)
        return false;
    for (int n = 1; n <= FCount; ++n) {
        if (Plugin(n).FileName.compare(AFileName, Qt::CaseInsensitive) == 0)
            return false;
    }
    ++FCount;
    TWlxPluginRecord &record = Plugin(FCount);
    record = TWlxPluginRecord();
    record.FileName = AFileName;
    // WlxDetectMatches looks for EXT= without blanks, so EXT = "PAS" has to become EXT="PAS" here.
    record.DetectStr = QString(ADetectStr).replace(QLatin1String(" = "), QLatin1String("="));
    return true;
}

// On false the two output strings keep their old contents.
bool TWlxPlugins::GetPlugin(int N, QString &AFileName, QString &ADetectStr) const
{
    if (N < 1 || N > FCount)
        return false;
    AFileName = Plugin(N).FileName;
    ADetectStr = Plugin(N).DetectStr;
    return true;
}

void TWlxPlugins::ReportException(int N, const char *AFunction) const
{
    // The last place holder first, so a "%s" inside the plug-in's name
    // stays as it is.
    QString text = ViewerMessageText(ViewerMsgPluginException);
    const qsizetype nameAt = text.indexOf(QLatin1String("%s"));
    const qsizetype functionAt = text.lastIndexOf(QLatin1String("%s"));
    // With a single "%s" both searches find the same place, and it is left for the plug-in's name.
    if (functionAt > nameAt)
        text.replace(functionAt, 2, QLatin1String(AFunction));
    if (nameAt >= 0)
        text.replace(nameAt, 2, PluginBaseName(Plugin(N).FileName));
    ShowErrorBox(text, FParent);
}

bool TWlxPlugins::LoadPluginLibrary(int N)
{
    TWlxPluginRecord &record = Plugin(N);
    if (record.HLib)
        return true;
    CloseWindow(N);
    const QString path = WlxPluginLibraryPath(record.FileName);
    if (path.isEmpty())
        return false;
    // RTLD_NOW makes a library with unresolved functions fail here and not in the middle of a
    // later call. RTLD_LOCAL keeps the exports of one plug-in, which share their names with those
    // of the others, out of the symbol lookup of later libraries.
    record.HLib = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!record.HLib)
        return false;
    Resolve(record.HLib, "ListLoad", record.ListLoad);
    Resolve(record.HLib, "ListLoadW", record.ListLoadW);
    Resolve(record.HLib, "ListLoadNext", record.ListLoadNext);
    Resolve(record.HLib, "ListCloseWindow", record.ListCloseWindow);
    Resolve(record.HLib, "ListSetDefaultParams", record.ListSetDefaultParams);
    Resolve(record.HLib, "ListSendCommand", record.ListSendCommand);
    Resolve(record.HLib, "ListPrint", record.ListPrint);
    Resolve(record.HLib, "ListSearchText", record.ListSearchText);
    Resolve(record.HLib, "ListSearchDialog", record.ListSearchDialog);
    if (!record.ListSetDefaultParams)
        return true;
    TListDefaultParams params {};
    params.Size = sizeof(params);
    params.PluginInterfaceVersionLow = 50;
    params.PluginInterfaceVersionHi = 1;
    // Cut to 259 bytes; the zeroed struct then supplies the terminating null.
    const QByteArray ini = QFile::encodeName(FIniFileName).left(sizeof(params.DefaultIniName) - 1);
    std::memcpy(params.DefaultIniName, ini.constData(), size_t(ini.size()));
    try {
        record.ListSetDefaultParams(&params);
    } catch (...) {
        ReportException(N, "ListSetDefaultParams");
        return false;
    }
    return true;
}

// The widget wins over the raw window id where embedding works. Calling winId() gives the widget a
// native window if it has none yet.
ListWindow TWlxPlugins::ParentWindow() const
{
    if (FParent && CanEmbedWindows())
        return ListWindow(FParent->winId());
    return FParentWnd;
}

// Needs LoadPluginLibrary first, as the function pointers are null until then. Both callbacks run
// even when the plug-in refuses the file, so work begun in the first can be ended in the second.
bool TWlxPlugins::OpenWithPlugin(int N, const QString &AFileName, int AShowFlags)
{
    CloseWindow(N);
    const QString name = Plugin(N).FileName;
    if (FBeforeLoading)
        FBeforeLoading(name);
    TWlxPluginRecord &record = Plugin(N);
    ListWindow window = 0;
    try {
        // ListLoadW is preferred, and its refusal is final: ListLoad is tried only if the wide
        // form does not exist. The name goes into a local buffer because the plug-in takes a
        // non-const pointer, and that buffer ends with the block.
        if (record.ListLoadW) {
            std::u16string wide = AFileName.toStdU16String();
            window = record.ListLoadW(ParentWindow(), wide.data(), AShowFlags);
        } else if (record.ListLoad) {
            QByteArray bytes = GetAnsiSafeFileName(AFileName);
            window = record.ListLoad(ParentWindow(), bytes.data(), AShowFlags);
        }
    } catch (...) {
        ReportException(N, "ListLoad");
        window = 0;
    }
    if (window) {
        record.HWnd = window;
        // Set before EmbedWindow, whose call to ResizeActive does nothing while no plug-in is
        // active.
        FActive = N;
        FActiveFileName = platform::TextToFileName(AFileName);
        FActivePosPercent = 0;
        EmbedWindow(N);
    }
    if (FAfterLoading)
        FAfterLoading(name);
    return window != 0;
}

void TWlxPlugins::EmbedWindow(int N)
{
    // Without a container the plug-in's window stays as the plug-in placed it, and ResizeActive
    // and SetFocusToActive have no effect.
    if (!FParent || !CanEmbedWindows())
        return;
    QWindow *foreign = QWindow::fromWinId(WId(Plugin(N).HWnd));
    if (!foreign)
        return;
    FContainer = QWidget::createWindowContainer(foreign, FParent);
    FContainer->show();
    ResizeActive(FParent->rect());
    if (FFocused)
        SetFocusToActive();
}

// Offers the file to the window already open, which avoids closing and reopening it. The caller
// makes sure that a plug-in is active. On false the stored file name and position are unchanged,
// and OpenMatched goes on to a full search.
bool TWlxPlugins::TryLoadNext(const QString &AFileName, int AShowFlags)
{
    TWlxPluginRecord &record = Plugin(FActive);
    if (!record.ListLoadNext || !WlxDetectMatches(AFileName, record.DetectStr, false))
        return false;
    QByteArray bytes = GetAnsiSafeFileName(AFileName);
    int answer = ListError;
    try {
        answer = record.ListLoadNext(ParentWindow(), record.HWnd, bytes.data(), AShowFlags);
    } catch (...) {
        ReportException(FActive, "ListLoad");
        return false;
    }
    if (answer != ListOk)
        return false;
    FActiveFileName = platform::TextToFileName(AFileName);
    FActivePosPercent = 0;
    return true;
}

bool TWlxPlugins::OpenMatched(const QString &AFileName, bool AFit, bool AFitLargeOnly, bool ACenter, bool ATextWrap,
                              bool AAnsiCP, bool ANewFile)
{
    if (FCount == 0 || AFileName.isEmpty())
        return false;
    if (!FParent && !FParentWnd) {
        ShowErrorBox(ViewerMessageText(ViewerMsgPluginsNoParent), nullptr);
        return false;
    }
    // Opening the same file again means the user's next choice of plug-in, so extensions outside
    // the detect string count too if it says FORCE.
    const bool forceMode = !ANewFile;
    const int flags = WlxShowFlags(AFit, AFitLargeOnly, ACenter, ATextWrap, AAnsiCP, forceMode);
    if (ANewFile && FActive > 0 && TryLoadNext(AFileName, flags))
        return true;
    // Remembered first, because CloseActive sets FActive to 0.
    const int previous = FActive;
    CloseActive();
    // A new file starts at the plug-in used last, the same file at the one after it. With three
    // plug-ins and number 2 active, a new file tries 2, 3, 1 and the same file 3, 1, 2; with none
    // active the order is 1, 2, 3.
    const int start = previous == 0 ? 0 : (ANewFile ? previous - 1 : previous);
    for (int i = 0; i < FCount; ++i) {
        const int n = (start + i) % FCount + 1;
        // The detect string is tested first, so libraries that do not accept the file are not
        // loaded for it.
        if (!WlxDetectMatches(AFileName, Plugin(n).DetectStr, forceMode) || !LoadPluginLibrary(n))
            continue;
        if (OpenWithPlugin(n, AFileName, flags)) {
            FActiveForceMode = forceMode;
            break;
        }
        CloseWindow(n);
    }
    // The old window is gone by now, so false leaves the viewer with no active plug-in.
    return FActive > 0;
}

// Leaves FActive alone; CloseActive resets it. The container is held by a QPointer, which turns
// null when the widget is deleted.
void TWlxPlugins::CloseWindow(int N)
{
    TWlxPluginRecord &record = Plugin(N);
    if (!record.HWnd)
        return;
    if (N == FActive && FContainer) {
        // Detached first, so the plug-in destroys a window we no longer hold.
        delete FContainer.data();
    }
    // Cleared before the plug-in is called, so a second close of the same record returns early.
    const ListWindow window = std::exchange(record.HWnd, 0);
    if (!record.ListCloseWindow)
        return;
    try {
        record.ListCloseWindow(window);
    } catch (...) {
        ReportException(N, "ListCloseWindow/DestroyWindow");
    }
}

void TWlxPlugins::CloseActive()
{
    if (FActive > 0)
        CloseWindow(FActive);
    FActive = 0;
    FActiveFileName.clear();
    FActivePosPercent = 0;
}

void TWlxPlugins::ResizeActive(const QRect &ARect)
{
    if (FActive > 0 && FContainer)
        FContainer->setGeometry(ARect);
}

// The plug-in's answer is ignored, and the focus moves to its window even if it takes no commands.
void TWlxPlugins::SendCommandToActive(int ACmd, int AParam)
{
    if (FActive == 0)
        return;
    TWlxPluginRecord &record = Plugin(FActive);
    if (record.ListSendCommand) {
        try {
            record.ListSendCommand(record.HWnd, ACmd, AParam);
        } catch (...) {
            ReportException(FActive, "ListSendCommand");
        }
    }
    SetFocusToActive();
}

void TWlxPlugins::SendParamsToActive(bool AFit, bool AFitLargeOnly, bool ACenter, bool ATextWrap, bool AAnsiCP)
{
    SendCommandToActive(lc_newparams, WlxShowFlags(AFit, AFitLargeOnly, ACenter, ATextWrap, AAnsiCP, false));
}

// True also when nothing is active or the plug-in cannot print; ActiveSupportsPrint tells these
// cases apart.
bool TWlxPlugins::PrintActive(const QRect &AMargins)
{
    if (FActive == 0 || !Plugin(FActive).ListPrint)
        return true;
    TWlxPluginRecord &record = Plugin(FActive);
    // QRect::right() is left + width - 1, so QRect(10, 20, 100, 50) is passed as 10, 20, 109, 69.
    TListRect margins {AMargins.left(), AMargins.top(), AMargins.right(), AMargins.bottom()};
    QByteArray file = FActiveFileName;
    try {
        return record.ListPrint(record.HWnd, file.data(), nullptr, 0, &margins) != ListError;
    } catch (...) {
        ReportException(FActive, "ListPrint");
        return false;
    }
}

bool TWlxPlugins::SearchActive(const QString &AString, bool AFindFirst, bool AWholeWords, bool ACaseSens,
                               bool ABackwards)
{
    // A missing search function counts as success here, as in PrintActive, so false means that the
    // plug-in reported a failure or threw.
    if (FActive == 0 || !Plugin(FActive).ListSearchText)
        return true;
    TWlxPluginRecord &record = Plugin(FActive);
    QByteArray text = AString.toLocal8Bit();
    try {
        return record.ListSearchText(record.HWnd, text.data(),
                                     WlxSearchFlags(AFindFirst, AWholeWords, ACaseSens, ABackwards))
               != ListError;
    } catch (...) {
        ReportException(FActive, "ListSearchText");
        return false;
    }
}

bool TWlxPlugins::SearchDialogActive(bool AFindNext)
{
    if (FActive == 0 || !Plugin(FActive).ListSearchDialog)
        return true;
    TWlxPluginRecord &record = Plugin(FActive);
    try {
        // Stricter than SearchActive: any answer other than ListOk counts as failure, where
        // SearchActive fails on ListError alone.
        return record.ListSearchDialog(record.HWnd, AFindNext ? 1 : 0) == ListOk;
    } catch (...) {
        ReportException(FActive, "ListSearchDialog");
        return false;
    }
}

QString TWlxPlugins::GetActiveName() const
{
    // Drops the last suffix only: "a.b.so" gives "a.b".
    return FActive > 0 ? QFileInfo(Plugin(FActive).FileName).completeBaseName() : QString();
}

void TWlxPlugins::SetFocusToActive()
{
    if (FContainer && !FContainer->hasFocus())
        FContainer->setFocus();
}

bool TWlxPlugins::ActiveSupportsSearch() const
{
    return FActive > 0 && (Plugin(FActive).ListSearchText || Plugin(FActive).ListSearchDialog);
}

bool TWlxPlugins::ActiveSupportsPrint() const
{
    return FActive > 0 && Plugin(FActive).ListPrint;
}

bool TWlxPlugins::ActiveSupportsCommands() const
{
    return FActive > 0 && Plugin(FActive).ListSendCommand;
}

ListWindow TWlxPlugins::ActiveWindowHandle() const
{
    return FActive > 0 ? Plugin(FActive).HWnd : 0;
}

QString TWlxPlugins::DebugInfo() const
{
    QString info;
    for (int n = 1; n <= FCount; ++n) {
        // The two names are filled in by one arg() call, so a "%3" in a file name is not taken for
        // a place holder.
        info += QStringLiteral("%1: FileName: \"%2\", DetectString: \"%3\"\r")
                    .arg(n)
                    .arg(Plugin(n).FileName, Plugin(n).DetectStr);
    }
    return info;
}

void TWlxPlugins::ShowDebugInfo() const
{
    ShowInfoBox(DebugInfo(), FParent);
}

void TWlxPlugins::SetActivePosPercent(int AValue)
{
    // Clamped, so 130 is stored as 100. Opening or closing a file sets the position back to 0.
    FActivePosPercent = qBound(0, AValue, 100);
}

} // namespace viewer
