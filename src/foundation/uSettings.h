#pragma once

#include "foundation/uIniFiles.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

namespace foundation {

// Colours are kept as the stored 32-bit values: 0x00BBGGRR, or 0xFF0000nn for
// system colour nn.
struct TFileColor {
    QString FileExtension; // file masks
    quint32 FileColor = 0;
};

struct TEditFile {
    QString ExtensionMask;
    QString AppForEdition; // editor command
};

struct QMXPlugins {
    QString Name;       // file name in the "Plugins/" folder of AppFolder
    QStringList ExtLst; // extensions the plug-in serves
};

inline constexpr int StaticMapsProviderCount = 5;
inline constexpr int MaxHistoryCount = 40;

// The in-memory INI object open during a load or a save; null otherwise.
extern TMemIniFile *SettingsIni;
// The file given to the last LoadSettings or SaveSettings.
extern QString SettingsIniPath;
extern int LanguageID;

// Last search of the focused panel, handed to the viewer; not stored.
extern bool ViewerSearchCaseSensitive;
extern bool ViewerSearchWholeWord;
extern bool ViewerSearchHexa;
extern QString ViewerSearchText;
extern QString SumatraPDFDefaultDisplayModeName;

// Section RootPaths: last folder of each panel, item-identifier list text.
extern QByteArray CheminLV1, CheminLV2;

// Sections LeftPane (LV1) and RightPane (LV2).
extern int StyleLV1, StyleLV2;
extern bool ThumbFlowLV1Visible, ThumbFlowLV2Visible;
extern QList<int> ColumnsWidthLV1, ColumnsWidthLV2;
// The widths a settings file without its own gives both panes.
QList<int> DefaultColumnsWidths();
extern int AllWaysSameDirLV1, AllWaysSameDirLV2;
extern QString AllWaysDirLV1, AllWaysDirLV2;
extern int SortOnLV1, SortOnLV2;
extern bool SortOrderLV1, SortOrderLV2;
extern bool TreeVisibleLV1, TreeVisibleLV2;
extern int TreeWidthLV1, TreeWidthLV2;
extern QString ColOrderLV1, ColOrderLV2;
extern QString CurrentFilterNameLV1, CurrentFilterNameLV2;
extern QDateTime CurrentFilterModDateFromLV1, CurrentFilterModDateFromLV2;
extern QDateTime CurrentFilterCreatDateFromLV1, CurrentFilterCreatDateFromLV2;
extern QDateTime CurrentFilterLastAccDateFromLV1, CurrentFilterLastAccDateFromLV2;
extern QDateTime CurrentFilterModDateToLV1, CurrentFilterModDateToLV2;
extern QDateTime CurrentFilterCreatDateToLV1, CurrentFilterCreatDateToLV2;
extern QDateTime CurrentFilterLastAccDateToLV1, CurrentFilterLastAccDateToLV2;
extern int CurrentFilterAttributesLV1, CurrentFilterAttributesLV2;
extern bool ApplyFilterFNLV1, ApplyFilterFNLV2;
extern bool ApplyFilterModLV1, ApplyFilterModLV2;
extern bool ApplyFilterCreatLV1, ApplyFilterCreatLV2;
extern bool ApplyFilterLastAccLV1, ApplyFilterLastAccLV2;
extern bool ApplyFilterAttributesLV1, ApplyFilterAttributesLV2;

// Section Files.
extern bool ShowHiddenSystem;
extern bool SortFolders;
extern bool SortWithLogicalOrder;
extern QStringList FilterHistory;  // newest first, at most 40
extern QStringList ContentHistory; // newest first, at most 40
extern bool AlternateNames;
extern bool CustomizeColors;
extern QList<TFileColor> FileColors;
extern bool HotTrackAndSingleClick;
extern int HotTrackTimeMS;
extern bool ShowCheckBoxes;
extern bool ShowRectangleMarquee;
extern bool ThumbnailInInfotip;
extern bool AutoShowInfotip;
extern bool ShowListToolbar;

// Section Editors: entry 0 is the default editor, mask "*.*".
extern QList<TEditFile> EditorAssociations;
// The editor of every file while none is set: the desktop's opener.
inline constexpr char DefaultEditor[] = "xdg-open";

// Section Maps. The access keys live in the desktop keyring, not in the file.
extern int StaticMapsService;
extern std::array<QString, StaticMapsProviderCount> StaticMapsAPIKeys;
extern int StaticMapsZoom;

// Section General.
extern bool CentralToolBarVisible;
extern bool TjrsmmOnglet;
extern int OngletChoisit;
extern int FormatSize;
extern bool PutInSysTray;
extern bool PutInSysTrayOnClose;
extern bool WinMaximized;
extern int WinTop, WinLeft, WinWidth, WinHeight;
extern bool GridLine;
extern bool UnderlineFolders;
extern bool ShowColumnLastAccDate, ShowColumnCreationDate, ShowColumnAttributes;
extern bool RunOnce;
extern bool GUIFontUseSystem;
extern bool BrowseTroughShell;
extern int SplitterPercent;
extern QString LastTheme;
extern bool ForceSharedOverlay;
extern bool UseSystemForFileOperationsForVistaUp;
extern bool ShowOldToolbars;
extern bool ShowRibbonExpanded;
extern bool Use64bitsContextMenu;
extern bool DisplayAppBarWithBigIcons;
extern bool DisplayFolderTabAtBottom;

// Section Colors.
extern bool UserColor;
extern bool ImmersiveSkin;
extern quint32 ColorBackground, ColorTexte, ColorSelection, ColorBackgrSelection;
extern quint32 ColorCurrTexte, ColorCurrBckGrTexte, ColorCompressed, ColorOdd;
extern bool SelectedBold;
extern bool OddLine;

// Section Thumbnails.
extern int ThumbnailSize;
extern int IExtractPrior;
extern bool ExtractForFolder;

// Section PluginsQMX.
extern QList<QMXPlugins> ThumbnailPlugins;

// Section AutoUpdate.
extern int AutoUpdateFrequency;
extern QDateTime AutoUpdateLastChecked;
extern QDateTime AutoUpdateDontAskBefore;
extern bool GetNewsRSS;

// Section Comparison.
extern quint32 ColorMissing, ColorModified;
extern bool UseInternalDiffTool;
extern QString PathOfExternalDiffTool;
extern QString ParamsOfExternalDiffTool;

// Section QuickView. ForcedViewModes stays unset until the file or the options
// dialog gives it entries; only then does a save rewrite them.
extern int SumatraPDFDefaultDisplayMode;
extern int OpenWithMode;
extern std::optional<QStringList> ForcedViewModes;

// The screen facts loading and saving scale and place with.
struct TScreenFacts {
    int PixelsPerInch = 96;
    QRect FirstMonitor;
    QRect VirtualDesktop;
};
// The primary screen and the union of all screens, or the override.
TScreenFacts SettingsScreen();
// Replaces the screen facts (tests, and screens Qt cannot describe); nullopt
// returns to the real screens.
void SetSettingsScreenOverride(const std::optional<TScreenFacts> &Facts);
// n pixels at 96 DPI on the settings screen, and back (rounded half away from zero).
int ScaleFrom96Dpi(int Value);
int ScaleTo96Dpi(int Value);

// Fills every global from the file (a missing file gives every default).
// Raises EIniFileError when the file exists but cannot be read.
void LoadSettings(const QString &Path);
// Writes every global back in one atomic replace. False, with the reason in
// ErrorMessage and the program log, when the file could not be written; the
// previous file is then untouched.
bool SaveSettings(const QString &Path, QString *ErrorMessage = nullptr);
// Section QuickView alone, for the viewer process, which keeps the rest of
// the file as the main window wrote it; and the main window reads it again
// before it saves, so that a change a viewer stored is not undone.
bool SaveQuickViewSettings(const QString &Path, QString *ErrorMessage = nullptr);
// Raises EIniFileError when the file exists but cannot be read.
void ReloadQuickViewSettings(const QString &Path);
// Re-reads Colors/ImmersiveSkin from SettingsIniPath (and hands it to the
// skin colours).
void ReadImmersiveSkinOption();
// Hands the Colors options to the skin colours (SkinColorSettings) and makes
// LastTheme the current skin ("Default" when no such skin is registered).
// LoadSettings ends with it; call it again after changing those globals.
void ApplySkinSettings();

// Delimited lists as the settings file stores them: entries holding a space,
// the delimiter, a double quote or a control character are quoted, inner
// quotes doubled; on reading, blanks outside quotes separate entries too.
QString ToDelimitedText(const QStringList &Entries, QChar Delimiter);
QStringList FromDelimitedText(const QString &Text, QChar Delimiter);

} // namespace foundation
