#pragma once

#include <QByteArray>
#include <QPointer>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QWidget;

// Lister plug-ins: native shared libraries that show a file in a window of
// their own, which the viewer embeds. A library exports, with C linkage,
// any of these (a window is a native X11 window id):
//
//   ListWindow ListLoad(ListWindow Parent, char *File, int ShowFlags);
//   ListWindow ListLoadW(ListWindow Parent, char16_t *File, int ShowFlags);
//   int  ListLoadNext(ListWindow Parent, ListWindow List, char *File, int ShowFlags);
//   void ListCloseWindow(ListWindow List);
//   void ListSetDefaultParams(TListDefaultParams *Params);
//   int  ListSendCommand(ListWindow List, int Command, int Parameter);
//   int  ListPrint(ListWindow List, char *File, char *Printer, int Flags, TListRect *Margins);
//   int  ListSearchText(ListWindow List, char *Text, int SearchFlags);
//   int  ListSearchDialog(ListWindow List, int FindNext);
//
// File names come as the raw bytes of the name (char) or UTF-16 (char16_t).
// A load returns 0 for "not shown"; the int answers are 0 for success and
// 1 for failure. Libraries are looked up by bare name in the plug-in
// folders only, like the thumbnail plug-ins.
// The records handed to plug-ins, outside any namespace: a plug-in that
// declares them alike has the same types.
struct TListRect {
    std::int32_t Left, Top, Right, Bottom;
};

// 272 bytes: its size, the interface version 1.50 and the ini file name.
struct TListDefaultParams {
    std::int32_t Size;
    std::int32_t PluginInterfaceVersionLow;
    std::int32_t PluginInterfaceVersionHi;
    char DefaultIniName[260];
};
static_assert(sizeof(TListDefaultParams) == 272);

namespace viewer {

using ListWindow = std::uintptr_t;

constexpr int ListOk = 0;
constexpr int ListError = 1;

// Show flags.
constexpr int lcp_wraptext = 1;
constexpr int lcp_fittowindow = 2;
constexpr int lcp_ansi = 4;
constexpr int lcp_ascii = 8;
constexpr int lcp_forceshow = 16;
constexpr int lcp_fitlargeronly = 32;
constexpr int lcp_center = 64;
// Search flags.
constexpr int lcs_findfirst = 1;
constexpr int lcs_matchcase = 2;
constexpr int lcs_wholewords = 4;
constexpr int lcs_backwards = 8;
// The command "new parameters" of ListSendCommand.
constexpr int lc_newparams = 2;

constexpr int WlxPluginsMaxCount = 200;

int WlxShowFlags(bool AFit, bool AFitLargeOnly, bool ACenter, bool ATextWrap, bool AAnsiCP, bool AForceMode);
int WlxSearchFlags(bool AFindFirst, bool AWholeWords, bool ACaseSens, bool ABackwards);
// Whether a plug-in's detect string accepts the file by its extension.
bool WlxDetectMatches(const QString &AFileName, const QString &ADetectStr, bool AForceMode);
// Where the library of a listed plug-in lies; empty unless the name is a
// bare file name found in a plug-in folder.
QString WlxPluginLibraryPath(const QString &AName);

struct TWlxPluginRecord {
    using TListLoad = ListWindow (*)(ListWindow, char *, int);
    using TListLoadW = ListWindow (*)(ListWindow, char16_t *, int);
    using TListLoadNext = int (*)(ListWindow, ListWindow, char *, int);
    using TListCloseWindow = void (*)(ListWindow);
    using TListSetDefaultParams = void (*)(TListDefaultParams *);
    using TListSendCommand = int (*)(ListWindow, int, int);
    using TListPrint = int (*)(ListWindow, char *, char *, int, TListRect *);
    using TListSearchText = int (*)(ListWindow, char *, int);
    using TListSearchDialog = int (*)(ListWindow, int);

    QString FileName;
    QString DetectStr;
    void *HLib = nullptr;
    ListWindow HWnd = 0;
    TListLoad ListLoad = nullptr;
    TListLoadW ListLoadW = nullptr;
    TListLoadNext ListLoadNext = nullptr;
    TListCloseWindow ListCloseWindow = nullptr;
    TListSetDefaultParams ListSetDefaultParams = nullptr;
    TListSendCommand ListSendCommand = nullptr;
    TListPrint ListPrint = nullptr;
    TListSearchText ListSearchText = nullptr;
    TListSearchDialog ListSearchDialog = nullptr;
};

// The viewer's host of lister plug-ins: the list, the one active plug-in
// window and the calls into it. Plug-ins are numbered from 1.
class TWlxPlugins {
public:
    using TWlxNameEvent = std::function<void(const QString &APluginName)>;

    TWlxPlugins();
    ~TWlxPlugins();
    TWlxPlugins(const TWlxPlugins &) = delete;
    TWlxPlugins &operator=(const TWlxPlugins &) = delete;

    void Clear();
    void InitParams(QWidget *AParent, const QString &AIniFileName);
    void InitParams2(ListWindow AParentWnd, const QString &AIniFileName);
    bool AddPlugin(const QString &AFileName, const QString &ADetectStr);
    bool GetPlugin(int N, QString &AFileName, QString &ADetectStr) const;
    int Count() const { return FCount; }

    bool OpenMatched(const QString &AFileName, bool AFit, bool AFitLargeOnly, bool ACenter, bool ATextWrap,
                     bool AAnsiCP, bool ANewFile);
    void CloseActive();
    void ResizeActive(const QRect &ARect);
    void SendCommandToActive(int ACmd, int AParam);
    void SendParamsToActive(bool AFit, bool AFitLargeOnly, bool ACenter, bool ATextWrap, bool AAnsiCP);
    bool PrintActive(const QRect &AMargins);
    bool SearchActive(const QString &AString, bool AFindFirst, bool AWholeWords, bool ACaseSens, bool ABackwards);
    bool SearchDialogActive(bool AFindNext);
    QString GetActiveName() const;
    void SetFocusToActive();
    bool ActiveSupportsSearch() const;
    bool ActiveSupportsPrint() const;
    bool ActiveSupportsCommands() const;
    ListWindow ActiveWindowHandle() const;
    // One line per plug-in, each ending with "\r".
    QString DebugInfo() const;
    void ShowDebugInfo() const;

    int ActiveIndex() const { return FActive; }
    QByteArray ActiveFileName() const { return FActiveFileName; }
    int ActivePosPercent() const { return FActivePosPercent; }
    void SetActivePosPercent(int AValue);
    bool ActiveForceMode() const { return FActiveForceMode; }
    bool IsFocused() const { return FFocused; }
    void SetIsFocused(bool AValue) { FFocused = AValue; }
    QString IniFileName() const { return FIniFileName; }
    void SetOnBeforeLoading(TWlxNameEvent AValue) { FBeforeLoading = std::move(AValue); }
    void SetOnAfterLoading(TWlxNameEvent AValue) { FAfterLoading = std::move(AValue); }

private:
    TWlxPluginRecord &Plugin(int N) { return FPlugins[size_t(N - 1)]; }
    const TWlxPluginRecord &Plugin(int N) const { return FPlugins[size_t(N - 1)]; }
    bool LoadPluginLibrary(int N);
    bool OpenWithPlugin(int N, const QString &AFileName, int AShowFlags);
    bool TryLoadNext(const QString &AFileName, int AShowFlags);
    void CloseWindow(int N);
    void EmbedWindow(int N);
    ListWindow ParentWindow() const;
    void ReportException(int N, const char *AFunction) const;

    std::array<TWlxPluginRecord, WlxPluginsMaxCount> FPlugins;
    int FCount = 0;
    int FActive = 0;
    QByteArray FActiveFileName;
    int FActivePosPercent = 0;
    bool FActiveForceMode = false;
    QPointer<QWidget> FParent;
    ListWindow FParentWnd = 0;
    QString FIniFileName;
    bool FFocused = false;
    QPointer<QWidget> FContainer;
    TWlxNameEvent FBeforeLoading;
    TWlxNameEvent FAfterLoading;
};

} // namespace viewer
