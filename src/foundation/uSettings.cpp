/*
 * Keeps the program's settings in globals and moves them between those globals and an INI file.
 * Plain keys are described by TSetting pairs, gathered in lists that LoadAll and SaveAll walk in
 * order; keys that need range checks, numbered entries or a fallback have load and save functions
 * of their own. LoadSettings fills the globals group by group and then hands the colours to the
 * skin. SaveSettings opens the file with a retry, writes the groups into it and ends with
 * UpdateFile. The two delimited-text functions at the end carry the lists that are stored in a
 * single key.
 */
#include "foundation/uSettings.h"

#include "foundation/uSettingsLists.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSettingsSecrets.h"
#include "foundation/uSkinColors.h"

#include <QGuiApplication>
#include <QScreen>

#include <functional>

namespace foundation {

TMemIniFile *SettingsIni = nullptr;
// The path last given to LoadSettings or SaveSettings; ReadImmersiveSkinOption goes back to this
// file.
QString SettingsIniPath;
int LanguageID = 1033;

bool ViewerSearchCaseSensitive = false;
bool ViewerSearchWholeWord = false;
bool ViewerSearchHexa = false;
QString ViewerSearchText;
QString SumatraPDFDefaultDisplayModeName;

// Held as bytes and stored as Latin-1 text, cut into numbered keys by SaveChunked.
QByteArray CheminLV1, CheminLV2;

// These initial values hold only until LoadSettings runs. A key absent from the file gets the
// default named in its table instead: SortOrderLV1 starts as false here but loads as true.
int StyleLV1 = 0, StyleLV2 = 0;
bool ThumbFlowLV1Visible = false, ThumbFlowLV2Visible = false;
QList<int> ColumnsWidthLV1, ColumnsWidthLV2;
int AllWaysSameDirLV1 = 0, AllWaysSameDirLV2 = 0;
QString AllWaysDirLV1, AllWaysDirLV2;
int SortOnLV1 = 0, SortOnLV2 = 0;
bool SortOrderLV1 = false, SortOrderLV2 = false;
bool TreeVisibleLV1 = false, TreeVisibleLV2 = false;
int TreeWidthLV1 = 0, TreeWidthLV2 = 0;
QString ColOrderLV1, ColOrderLV2;
QString CurrentFilterNameLV1, CurrentFilterNameLV2;
QDateTime CurrentFilterModDateFromLV1, CurrentFilterModDateFromLV2;
QDateTime CurrentFilterCreatDateFromLV1, CurrentFilterCreatDateFromLV2;
QDateTime CurrentFilterLastAccDateFromLV1, CurrentFilterLastAccDateFromLV2;
QDateTime CurrentFilterModDateToLV1, CurrentFilterModDateToLV2;
QDateTime CurrentFilterCreatDateToLV1, CurrentFilterCreatDateToLV2;
QDateTime CurrentFilterLastAccDateToLV1, CurrentFilterLastAccDateToLV2;
int CurrentFilterAttributesLV1 = 0, CurrentFilterAttributesLV2 = 0;
bool ApplyFilterFNLV1 = false, ApplyFilterFNLV2 = false;
bool ApplyFilterModLV1 = false, ApplyFilterModLV2 = false;
bool ApplyFilterCreatLV1 = false, ApplyFilterCreatLV2 = false;
bool ApplyFilterLastAccLV1 = false, ApplyFilterLastAccLV2 = false;
bool ApplyFilterAttributesLV1 = false, ApplyFilterAttributesLV2 = false;

bool ShowHiddenSystem = false;
bool SortFolders = false;
bool SortWithLogicalOrder = false;
QStringList FilterHistory;
QStringList ContentHistory;
bool AlternateNames = false;
bool CustomizeColors = false;
QList<TFileColor> FileColors;
bool HotTrackAndSingleClick = false;
int HotTrackTimeMS = 0;
bool ShowCheckBoxes = false;
bool ShowRectangleMarquee = false;
bool ThumbnailInInfotip = false;
bool AutoShowInfotip = false;
bool ShowListToolbar = false;

QList<TEditFile> EditorAssociations;

// An index into StaticMapsProviders and StaticMapsAPIKeys; LoadMaps keeps it from 0 to
// StaticMapsProviderCount - 1.
int StaticMapsService = 0;
std::array<QString, StaticMapsProviderCount> StaticMapsAPIKeys;
int StaticMapsZoom = 0;

bool CentralToolBarVisible = false;
bool TjrsmmOnglet = false;
int OngletChoisit = 0;
int FormatSize = 0;
bool PutInSysTray = false;
bool PutInSysTrayOnClose = false;
bool WinMaximized = false;
// In screen pixels, while the file holds them in 96-DPI pixels. After loading, PlaceMainWindow may
// still change all four.
int WinTop = 0, WinLeft = 0, WinWidth = 0, WinHeight = 0;
bool GridLine = false;
bool UnderlineFolders = false;
bool ShowColumnLastAccDate = false, ShowColumnCreationDate = false, ShowColumnAttributes = false;
bool RunOnce = false;
bool GUIFontUseSystem = false;
bool BrowseTroughShell = false;
int SplitterPercent = 0;
QString LastTheme;
bool ForceSharedOverlay = false;
bool UseSystemForFileOperationsForVistaUp = false;
bool ShowOldToolbars = false;
bool ShowRibbonExpanded = false;
bool Use64bitsContextMenu = false;
bool DisplayAppBarWithBigIcons = false;
bool DisplayFolderTabAtBottom = false;

bool UserColor = false;
bool ImmersiveSkin = false;
quint32 ColorBackground = 0, ColorTexte = 0, ColorSelection = 0, ColorBackgrSelection = 0;
quint32 ColorCurrTexte = 0, ColorCurrBckGrTexte = 0, ColorCompressed = 0, ColorOdd = 0;
bool SelectedBold = false;
bool OddLine = false;

int ThumbnailSize = 0;
int IExtractPrior = 0;
bool ExtractForFolder = false;

QList<QMXPlugins> ThumbnailPlugins;

int AutoUpdateFrequency = 0;
QDateTime AutoUpdateLastChecked;
QDateTime AutoUpdateDontAskBefore;
bool GetNewsRSS = false;

quint32 ColorMissing = 0, ColorModified = 0;
bool UseInternalDiffTool = false;
QString PathOfExternalDiffTool;
QString ParamsOfExternalDiffTool;

int SumatraPDFDefaultDisplayMode = 0;
int OpenWithMode = 0;
// Without a value no list has been loaded or set, and SaveQuickView then leaves the stored modes
// alone. An empty list is different: saving it removes the stored modes.
std::optional<QStringList> ForcedViewModes;

namespace {

constexpr quint32 clWindow = 0xFF000005;
constexpr quint32 clWindowText = 0xFF000008;
constexpr quint32 clHighlight = 0xFF00000D;

constexpr int RootPathChunkSize = 1024;
constexpr int EditorCommandMaxLength = 260;
constexpr int MaxThumbnailPlugins = 999;
constexpr int UpdateDateFallbackDays = 60;
constexpr int DontAskBeforeMaxDays = 31;
const char DefaultColumnsWidth[] = "270;26;90;120;120;120;120;50";

// While this has a value, SettingsScreen returns it instead of asking Qt, so scaling and window
// placement follow it too.
std::optional<TScreenFacts> ScreenOverride;

// Reads one global, or writes it back; each key of a table is one entry.
struct TSetting {
    std::function<void(const TMemIniFile &)> Load;
    std::function<void(TMemIniFile &)> Save;
};

TSetting Bool(const QString &Section, const QString &Key, bool &Global, bool Default)
{
    // Section, Key and Default are copied, because these parameters are gone by the time the
    // functions run. Global is taken by reference, so it has to outlive the TSetting, which a
    // variable of static storage does.
    return {[=, &Global](const TMemIniFile &ini) { Global = ini.ReadBool(Section, Key, Default); },
            [=, &Global](TMemIniFile &ini) { ini.WriteBool(Section, Key, Global); }};
}

TSetting Int(const QString &Section, const QString &Key, int &Global, int Default)
{
    return {[=, &Global](const TMemIniFile &ini) { Global = ini.ReadInteger(Section, Key, Default); },
            [=, &Global](TMemIniFile &ini) { ini.WriteInteger(Section, Key, Global); }};
}

TSetting Color(const QString &Section, const QString &Key, quint32 &Global, quint32 Default)
{
    // The INI calls take signed integers, so the bits are cast both ways. The default clWindow,
    // 0xFF000005, becomes -16777211 as a qint32 and turns back into the same bits.
    return {[=, &Global](const TMemIniFile &ini) { Global = quint32(ini.ReadInteger(Section, Key, qint32(Default))); },
            [=, &Global](TMemIniFile &ini) { ini.WriteInteger(Section, Key, qint32(Global)); }};
}

TSetting Text(const QString &Section, const QString &Key, QString &Global, const QString &Default)
{
    return {[=, &Global](const TMemIniFile &ini) { Global = ini.ReadString(Section, Key, Default); },
            [=, &Global](TMemIniFile &ini) { ini.WriteString(Section, Key, Global); }};
}

// Stored in 96-DPI pixels, held in screen pixels.
TSetting Scaled(const QString &Section, const QString &Key, int &Global, int Default)
{
    // At 120 DPI a stored 136 becomes 136 * 120 / 96 = 170 on loading, and 170 * 96 / 120 = 136
    // goes back into the file.
    return {[=, &Global](const TMemIniFile &ini) { Global = ScaleFrom96Dpi(ini.ReadInteger(Section, Key, Default)); },
            [=, &Global](TMemIniFile &ini) { ini.WriteInteger(Section, Key, ScaleTo96Dpi(Global)); }};
}

TSetting Date(const QString &Section, const QString &Key, QDateTime &Global, const QDateTime &Default)
{
    return {[=, &Global](const TMemIniFile &ini) { Global = ini.ReadDateTime(Section, Key, Default); },
            [=, &Global](TMemIniFile &ini) { ini.WriteDateTime(Section, Key, Global); }};
}

void LoadAll(const QList<TSetting> &Settings, const TMemIniFile &Ini)
{
    for (const TSetting &setting : Settings)
        setting.Load(Ini);
}

void SaveAll(const QList<TSetting> &Settings, TMemIniFile &Ini)
{
    for (const TSetting &setting : Settings)
        setting.Save(Ini);
}

int MulDiv(int Number, int Numerator, int Denominator)
{
    if (Denominator == 0)
        return -1;
    // The product is formed in 64 bits so that it cannot overflow. Adding half the denominator to
    // the absolute value rounds halves away from zero: 2 * 120 / 96 is 2.5 and gives 3, and -2
    // gives -3.
    const qint64 product = qint64(Number) * Numerator;
    const qint64 quotient = (qAbs(product) + qAbs(Denominator) / 2) / qAbs(Denominator);
    return int((product < 0) != (Denominator < 0) ? -quotient : quotient);
}

QString L(const char *Text)
{
    return QLatin1String(Text);
}

// The globals of one panel, with their section and key suffix.
struct TPane {
    // Most members are references, so a TPane holds no settings itself: writing through it, or
    // through a copy of it, changes the globals it was built with.
    QString Section;
    QString Suffix;
    QByteArray &Chemin;
    int &Style;
    bool &ThumbFlowVisible;
    // The one default that differs between the two panels; PaneSettings uses the same constants
    // for both otherwise.
    bool ThumbFlowDefault;
    QList<int> &ColumnsWidth;
    int &AllWaysSameDir;
    QString &AllWaysDir;
    int &SortOn;
    bool &SortOrder;
    bool &TreeVisible;
    int &TreeWidth;
    QString &ColOrder;
    QString &CurrentFilterName;
    QDateTime &ModDateFrom, &CreatDateFrom, &LastAccDateFrom, &ModDateTo, &CreatDateTo, &LastAccDateTo;
    int &CurrentFilterAttributes;
    bool &ApplyFilterFN, &ApplyFilterMod, &ApplyFilterCreat, &ApplyFilterLastAcc, &ApplyFilterAttributes;

    // Key("Style") gives "StyleLV1" for the left panel and "StyleLV2" for the right one.
    QString Key(const char *Stem) const { return L(Stem) + Suffix; }
};

std::array<TPane, 2> Panes()
{
    // The values are matched to the members of TPane by position alone. Many neighbours share a
    // type, so two swapped entries would still compile and would quietly exchange settings; a new
    // member needs its place in both rows.
    return {{
        {L("LeftPane"), L("LV1"), CheminLV1, StyleLV1, ThumbFlowLV1Visible, true, ColumnsWidthLV1,
         AllWaysSameDirLV1, AllWaysDirLV1, SortOnLV1, SortOrderLV1, TreeVisibleLV1, TreeWidthLV1, ColOrderLV1,
         CurrentFilterNameLV1, CurrentFilterModDateFromLV1, CurrentFilterCreatDateFromLV1,
         CurrentFilterLastAccDateFromLV1, CurrentFilterModDateToLV1, CurrentFilterCreatDateToLV1,
         CurrentFilterLastAccDateToLV1, CurrentFilterAttributesLV1, ApplyFilterFNLV1, ApplyFilterModLV1,
         ApplyFilterCreatLV1, ApplyFilterLastAccLV1, ApplyFilterAttributesLV1},
        {L("RightPane"), L("LV2"), CheminLV2, StyleLV2, ThumbFlowLV2Visible, false, ColumnsWidthLV2,
         AllWaysSameDirLV2, AllWaysDirLV2, SortOnLV2, SortOrderLV2, TreeVisibleLV2, TreeWidthLV2, ColOrderLV2,
         CurrentFilterNameLV2, CurrentFilterModDateFromLV2, CurrentFilterCreatDateFromLV2,
         CurrentFilterLastAccDateFromLV2, CurrentFilterModDateToLV2, CurrentFilterCreatDateToLV2,
         CurrentFilterLastAccDateToLV2, CurrentFilterAttributesLV2, ApplyFilterFNLV2, ApplyFilterModLV2,
         ApplyFilterCreatLV2, ApplyFilterLastAccLV2, ApplyFilterAttributesLV2},
    }};
}

QList<int> ColumnWidthsFromText(QString Text)
{
    // Saving puts a semicolon after each width, the last one included. Left in place it would
    // yield an extra empty entry, and that would turn into a column of 120: "270;26;" has to give
    // two widths, not three.
    if (Text.endsWith(QLatin1Char(';')))
        Text.chop(1);
    QList<int> widths;
    for (const QString &item : FromDelimitedText(Text, QLatin1Char(';'))) {
        bool ok = false;
        const int width = item.toInt(&ok);
        // An entry that is not a number becomes 120 and is not dropped, since a width belongs to
        // its column by position. "270;x;90" gives 270, 120 and 90.
        widths.append(ok ? width : 120);
    }
    return widths;
}

// Files of older versions kept one key per column.
QList<int> LegacyColumnWidths(const TMemIniFile &Ini, const TPane &Pane)
{
    // The old keys ended in the panel's digit only, so the suffix "LV1" leads to "ColNameW1".
    const QString digit = Pane.Suffix.right(1);
    const auto width = [&](const char *Stem, int Default) { return Ini.ReadInteger(Pane.Section, L(Stem) + digit, Default); };
    // The order and the defaults are those of DefaultColumnsWidth. The second column had no key in
    // the old layout, so its 26 is fixed.
    return {width("ColNameW", 270), 26, width("ColSizeW", 90), width("ColTypeW", 120), width("ColModW", 120),
            width("ColLastW", 120), width("ColCreW", 120), width("ColAttrW", 50)};
}

TSetting ColumnWidths(const TPane &Pane)
{
    // Both functions refer to the TPane itself, so they may run only while it lives. The loops
    // over Panes() keep the array alive until their last pass and use each list within its pass.
    return {[&Pane](const TMemIniFile &ini) {
                // The name column's old key stands for the whole old set: when it is present,
                // ColumnsWidth is not looked at, even if the file has both.
                if (ini.ValueExists(Pane.Section, L("ColNameW") + Pane.Suffix.right(1)))
                    Pane.ColumnsWidth = LegacyColumnWidths(ini, Pane);
                else
                    Pane.ColumnsWidth = ColumnWidthsFromText(
                        ini.ReadString(Pane.Section, Pane.Key("ColumnsWidth"), L(DefaultColumnsWidth)));
            },
            [&Pane](TMemIniFile &ini) {
                QString text;
                for (int width : std::as_const(Pane.ColumnsWidth))
                    text += QString::number(width) + QLatin1Char(';');
                ini.WriteString(Pane.Section, Pane.Key("ColumnsWidth"), text);
            }};
}

// The pane keys in file order; load and save share the list so they cannot drift apart.
QList<TSetting> PaneSettings(const TPane &Pane, const QDateTime &Now)
{
    const QString &s = Pane.Section;
    // Now serves as the default of the six filter dates and matters only when loading. ThumbFlow
    // carries the suffix in the middle of its key, as in "ThumbFlowLV1Visible", so Key() cannot
    // build it.
    return {
        Int(s, Pane.Key("Style"), Pane.Style, 0),
        Bool(s, L("ThumbFlow") + Pane.Suffix + L("Visible"), Pane.ThumbFlowVisible, Pane.ThumbFlowDefault),
        ColumnWidths(Pane),
        Int(s, Pane.Key("AllWaysSameDir"), Pane.AllWaysSameDir, -1),
        Text(s, Pane.Key("AllWaysDir"), Pane.AllWaysDir, QString()),
        Int(s, Pane.Key("SortOn"), Pane.SortOn, 0),
        Bool(s, Pane.Key("SortOrder"), Pane.SortOrder, true),
        Bool(s, Pane.Key("TreeVisible"), Pane.TreeVisible, false),
        Scaled(s, Pane.Key("TreeWidth"), Pane.TreeWidth, 136),
        Text(s, Pane.Key("ColOrder"), Pane.ColOrder, L("0123456")),
        Text(s, Pane.Key("CurrentFilterName"), Pane.CurrentFilterName, L("*")),
        Date(s, Pane.Key("CurrentFilterModDateFrom"), Pane.ModDateFrom, Now),
        Date(s, Pane.Key("CurrentFilterCreatDateFrom"), Pane.CreatDateFrom, Now),
        Date(s, Pane.Key("CurrentFilterLastAccDateFrom"), Pane.LastAccDateFrom, Now),
        Date(s, Pane.Key("CurrentFilterModDateTo"), Pane.ModDateTo, Now),
        Date(s, Pane.Key("CurrentFilterCreatDateTo"), Pane.CreatDateTo, Now),
        Date(s, Pane.Key("CurrentFilterLastAccDateTo"), Pane.LastAccDateTo, Now),
        Int(s, Pane.Key("CurrentFilterAttributes"), Pane.CurrentFilterAttributes, 0),
        // Read under its own spelling, written as older versions wrote it.
        {[&Pane](const TMemIniFile &ini) { Pane.ApplyFilterFN = ini.ReadBool(Pane.Section, Pane.Key("ApplyFilterFN"), true); },
         [&Pane](TMemIniFile &ini) { ini.WriteBool(Pane.Section, Pane.Key("ApplyfilterFN"), Pane.ApplyFilterFN); }},
        Bool(s, Pane.Key("ApplyFilterMod"), Pane.ApplyFilterMod, false),
        Bool(s, Pane.Key("ApplyFilterCreat"), Pane.ApplyFilterCreat, false),
        Bool(s, Pane.Key("ApplyFilterLastAcc"), Pane.ApplyFilterLastAcc, false),
        Bool(s, Pane.Key("ApplyFilterAttributes"), Pane.ApplyFilterAttributes, false),
    };
}

constexpr QLatin1String secRootPaths("RootPaths");
constexpr QLatin1String secFiles("Files");
constexpr QLatin1String secEditors("Editors");
constexpr QLatin1String secMaps("Maps");
constexpr QLatin1String secGeneral("General");
constexpr QLatin1String secColors("Colors");
constexpr QLatin1String secThumbnails("Thumbnails");
constexpr QLatin1String secPluginsQMX("PluginsQMX");
constexpr QLatin1String secAutoUpdate("AutoUpdate");
constexpr QLatin1String secComparison("Comparison");
constexpr QLatin1String secQuickView("QuickView");

QByteArray LoadChunked(const TMemIniFile &Ini, const QString &Stem)
{
    QByteArray text;
    // The pieces are numbered from 1 and the first missing or empty one ends the text, so a gap in
    // the numbering cuts off all that follows it.
    for (int n = 1;; ++n) {
        const QString chunk = Ini.ReadString(secRootPaths, Stem + QLatin1Char('-') + QString::number(n), QString());
        if (chunk.isEmpty())
            return text;
        text += chunk.toLatin1();
    }
}

void SaveChunked(TMemIniFile &Ini, const QString &Stem, const QByteArray &Text)
{
    // A text of 2500 bytes is written as pieces 1 and 2 of 1024 bytes and piece 3 of 452. An empty
    // text writes no key at all, which loads as empty again. Left-over higher pieces are not
    // removed here; the caller erases the section beforehand.
    for (qsizetype at = 0, n = 1; at < Text.size(); at += RootPathChunkSize, ++n)
        Ini.WriteString(secRootPaths, Stem + QLatin1Char('-') + QString::number(n),
                        QString::fromLatin1(Text.mid(at, RootPathChunkSize)));
}

QStringList LoadHistory(const TMemIniFile &Ini, const QString &Key)
{
    QStringList history = FromDelimitedText(Ini.ReadString(secFiles, Key, QString()), QLatin1Char('%'));
    // Entries past the limit are dropped from the end, so those at the front of the list survive.
    if (history.size() > MaxHistoryCount)
        history.erase(history.begin() + MaxHistoryCount, history.end());
    return history;
}

QList<TSetting> FilesFlagsBefore()
{
    // The plain keys of this section are split over three lists because the histories and the file
    // colours are handled between them. LoadFiles and SaveFiles use the same three, in the same
    // order.
    return {
        Bool(secFiles, L("ShowHiddenSystem"), ShowHiddenSystem, false),
        Bool(secFiles, L("SortFolders"), SortFolders, false),
        Bool(secFiles, L("SortWithLogicalOrder"), SortWithLogicalOrder, true),
    };
}

QList<TSetting> FilesFlagsBetween()
{
    return {
        Bool(secFiles, L("AlternateNames"), AlternateNames, false),
        Bool(secFiles, L("CustomizeColors"), CustomizeColors, true),
    };
}

QList<TSetting> FilesFlagsAfter()
{
    return {
        Bool(secFiles, L("HotTrackAndSingleClick"), HotTrackAndSingleClick, false),
        Int(secFiles, L("HotTrackTimeMS"), HotTrackTimeMS, 400),
        Bool(secFiles, L("ShowCheckBoxes"), ShowCheckBoxes, true),
        Bool(secFiles, L("ShowRectangleMarquee"), ShowRectangleMarquee, true),
        Bool(secFiles, L("ThumbnailInInfotip"), ThumbnailInInfotip, true),
        Bool(secFiles, L("AutoShowInfotip"), AutoShowInfotip, true),
        Bool(secFiles, L("ShowListToolbar"), ShowListToolbar, true),
    };
}

QString Indexed(const char *Stem, int Index)
{
    return L(Stem) + QString::number(Index);
}

void LoadFiles(const TMemIniFile &Ini)
{
    LoadAll(FilesFlagsBefore(), Ini);
    FilterHistory = LoadHistory(Ini, L("FilterString"));
    ContentHistory = LoadHistory(Ini, L("ContentStrings"));
    LoadAll(FilesFlagsBetween(), Ini);
    FileColors.clear();
    for (int i = 0;; ++i) {
        // The first missing or empty mask ends the list, so the entries must be numbered from 0
        // without gaps, and an entry saved with an empty mask would hide those after it.
        const QString mask = Ini.ReadString(secFiles, Indexed("FileColor", i), QString());
        if (mask.isEmpty())
            break;
        FileColors.append({mask, quint32(Ini.ReadInteger(secFiles, Indexed("FileColorValue", i), 0))});
    }
    LoadAll(FilesFlagsAfter(), Ini);
}

void SaveFiles(TMemIniFile &Ini)
{
    SaveAll(FilesFlagsBefore(), Ini);
    Ini.WriteString(secFiles, L("FilterString"), ToDelimitedText(FilterHistory, QLatin1Char('%')));
    Ini.WriteString(secFiles, L("ContentStrings"), ToDelimitedText(ContentHistory, QLatin1Char('%')));
    SaveAll(FilesFlagsBetween(), Ini);
    // The old masks go before the new ones are written. If the list shrank from five entries to
    // three, masks 3 and 4 would otherwise be loaded again next time. A colour value whose mask is
    // gone is not read.
    for (int i = 0; Ini.ValueExists(secFiles, Indexed("FileColor", i)); ++i)
        Ini.DeleteKey(secFiles, Indexed("FileColor", i));
    for (int i = 0; i < FileColors.size(); ++i) {
        Ini.WriteString(secFiles, Indexed("FileColor", i), FileColors.at(i).FileExtension);
        Ini.WriteInteger(secFiles, Indexed("FileColorValue", i), qint32(FileColors.at(i).FileColor));
    }
    // These keys are only cleared away; nothing is written in their place.
    for (int i = 0; Ini.ValueExists(secFiles, Indexed("FoldColor", i)); ++i)
        Ini.DeleteKey(secFiles, Indexed("FoldColor", i));
    SaveAll(FilesFlagsAfter(), Ini);
}

void LoadEditors(const TMemIniFile &Ini)
{
    // Entry 0 is the editor for "*.*" and is present even when the file names none. The keys "1",
    // "2" and so on fill the list after it.
    EditorAssociations = {{L("*.*"), Ini.ReadString(secEditors, L("Default"), L(DefaultEditor))}};
    for (int i = 1;; ++i) {
        const QString entry = Ini.ReadString(secEditors, QString::number(i), QString());
        if (entry.isEmpty())
            break;
        // The mask ends at the first bar, so a command may contain further bars: "*.txt|edit"
        // gives the mask "*.txt" and the command "edit". An entry without a bar is passed over,
        // but the numbering goes on; the command is cut to EditorCommandMaxLength characters.
        const qsizetype bar = entry.indexOf(QLatin1Char('|'));
        if (bar >= 0)
            EditorAssociations.append({entry.left(bar), entry.mid(bar + 1, EditorCommandMaxLength)});
    }
}

void SaveEditors(TMemIniFile &Ini)
{
    // Clearing the section first keeps higher numbers of a longer earlier list from being loaded
    // again. Entries are numbered by their position in the list, so any that were passed over on
    // loading leave no gap.
    Ini.EraseSection(secEditors);
    for (int i = 0; i < EditorAssociations.size(); ++i) {
        const TEditFile &editor = EditorAssociations.at(i);
        // The mask of entry 0 is not stored, as LoadEditors supplies "*.*" for it by itself.
        if (i == 0)
            Ini.WriteString(secEditors, L("Default"), editor.AppForEdition);
        else
            Ini.WriteString(secEditors, QString::number(i), editor.ExtensionMask + QLatin1Char('|') + editor.AppForEdition);
    }
}

void LoadMaps(const TMemIniFile &Ini)
{
    StaticMapsService = Ini.ReadInteger(secMaps, L("StaticMapsService"), 0);
    if (StaticMapsService < 0 || StaticMapsService >= StaticMapsProviderCount)
        StaticMapsService = 0;
    for (int i = 0; i < StaticMapsProviderCount; ++i) {
        const QString inFile = Ini.ReadString(secMaps, StaticMapsProviders[i].IniKey, QString());
        // The marker in the file says that the real key is in the keyring. Any other text is taken
        // as the key itself, which keeps files from before the keyring working until their next
        // save.
        if (inFile == StaticMapsKeyInKeyring)
            StaticMapsAPIKeys[i] = ReadSettingsSecret(StaticMapsSecretName(i));
        else
            StaticMapsAPIKeys[i] = inFile;
    }
    StaticMapsZoom = Ini.ReadInteger(secMaps, L("StaticMapsZoom"), 12);
    if (StaticMapsZoom > 17)
        StaticMapsZoom = 12;
}

// A key older versions wrote in the clear moves to the keyring at the next save.
void MoveClearMapKeysToKeyring(TMemIniFile &Ini)
{
    for (int i = 0; i < StaticMapsProviderCount; ++i) {
        const QString inFile = Ini.ReadString(secMaps, StaticMapsProviders[i].IniKey, QString());
        // Empty entries and those that already hold the marker are left alone, so repeated saves
        // do not store a key twice. The file gets whatever StoreStaticMapsKey returns in place of
        // the clear text.
        if (!inFile.isEmpty() && inFile != StaticMapsKeyInKeyring)
            Ini.WriteString(secMaps, StaticMapsProviders[i].IniKey, StoreStaticMapsKey(i, inFile));
    }
}

QList<TSetting> GeneralHead()
{
    // The general keys are split in two lists because SaveGeneral writes the font and the language
    // between them.
    return {
        Bool(secGeneral, L("TjrsmmOnglet"), TjrsmmOnglet, true),
        Int(secGeneral, L("OngletChoisit"), OngletChoisit, 0),
        Bool(secGeneral, L("CentralToolBarVisible"), CentralToolBarVisible, true),
        Int(secGeneral, L("FormatSize"), FormatSize, 0),
        Bool(secGeneral, L("PutInSysTray"), PutInSysTray, false),
        Bool(secGeneral, L("PutInSysTrayOnClose"), PutInSysTrayOnClose, false),
        Bool(secGeneral, L("WinMaximized"), WinMaximized, true),
        Scaled(secGeneral, L("WinTop"), WinTop, 0),
        Scaled(secGeneral, L("WinLeft"), WinLeft, 0),
        Scaled(secGeneral, L("WinWidth"), WinWidth, 0),
        Scaled(secGeneral, L("WinHeight"), WinHeight, 0),
        Bool(secGeneral, L("GridLine"), GridLine, false),
        Bool(secGeneral, L("UnderlineFolders"), UnderlineFolders, true),
        Bool(secGeneral, L("ShowColumnLastAccDate"), ShowColumnLastAccDate, false),
        Bool(secGeneral, L("ShowColumnCreationDate"), ShowColumnCreationDate, false),
        Bool(secGeneral, L("ShowColumnAttributes"), ShowColumnAttributes, false),
        Bool(secGeneral, L("GUIFontUseSystem"), GUIFontUseSystem, true),
    };
}

QList<TSetting> GeneralTail()
{
    return {
        Bool(secGeneral, L("BrowseTroughShell"), BrowseTroughShell, true),
        Int(secGeneral, L("SplitterPercent"), SplitterPercent, 50),
        Text(secGeneral, L("LastTheme"), LastTheme, L("Alien")),
        Bool(secGeneral, L("ForceSharedOverlay"), ForceSharedOverlay, true),
        Bool(secGeneral, L("UseSystemForFileOperationsForVistaUp"), UseSystemForFileOperationsForVistaUp, false),
        Bool(secGeneral, L("ShowOldToolbars"), ShowOldToolbars, false),
        Bool(secGeneral, L("ShowRibbonExpanded"), ShowRibbonExpanded, true),
        Bool(secGeneral, L("Use64bitsContextMenu"), Use64bitsContextMenu, true),
        Bool(secGeneral, L("DisplayAppBarWithBigIcons"), DisplayAppBarWithBigIcons, false),
        Bool(secGeneral, L("DisplayFolderTabAtBottom"), DisplayFolderTabAtBottom, true),
        Bool(secGeneral, L("RunOnce"), RunOnce, false),
    };
}

// A missing size is three quarters of the first monitor; a window reaching
// past the desktop on one axis goes back to the desktop's edge on that axis.
void PlaceMainWindow()
{
    const TScreenFacts screen = SettingsScreen();
    // Zero counts as missing, which is also the default of the key. On a first monitor of 1920 by
    // 1080 the window becomes 1440 by 810. The size has to be settled before the position is
    // checked, since the checks use it.
    if (WinWidth == 0)
        WinWidth = screen.FirstMonitor.width() * 3 / 4;
    if (WinHeight == 0)
        WinHeight = screen.FirstMonitor.height() * 3 / 4;
    const QRect desktop = screen.VirtualDesktop;
    // The far edge is computed as top plus height because QRect::bottom() lies one pixel short of
    // it. The desktop may begin at negative coordinates, so its own edges are used and not zero.
    // With a desktop from 0 to 1920, a window at 800 that is 1440 wide would end at 2240 and is
    // moved to 0.
    if (WinTop < desktop.top() || WinTop + WinHeight > desktop.top() + desktop.height())
        WinTop = desktop.top();
    if (WinLeft < desktop.left() || WinLeft + WinWidth > desktop.left() + desktop.width())
        WinLeft = desktop.left();
}

void LoadGeneral(const TMemIniFile &Ini)
{
    LoadAll(GeneralHead(), Ini);
    LoadAll(GeneralTail(), Ini);
    // Needs the window values already loaded and scaled to screen pixels, so it has to follow both
    // lists.
    PlaceMainWindow();
    // Has to come before the two reads below: what GUIFont and GUIFontSize hold at that point is
    // their default when the file lacks the keys.
    SeedInterfaceFont();
    if (!GUIFontUseSystem) {
        GUIFont = Ini.ReadString(secGeneral, L("GUIFont"), GUIFont);
        GUIFontSize = Ini.ReadInteger(secGeneral, L("GUIFontSize"), GUIFontSize);
    }
}

void SaveGeneral(TMemIniFile &Ini)
{
    SaveAll(GeneralHead(), Ini);
    // With the system font in use the stored font is removed, so a font chosen earlier does not
    // come back when the option is turned off later.
    if (GUIFontUseSystem) {
        Ini.DeleteKey(secGeneral, L("GUIFont"));
        Ini.DeleteKey(secGeneral, L("GUIFontSize"));
    } else {
        Ini.WriteString(secGeneral, L("GUIFont"), GUIFont);
        Ini.WriteInteger(secGeneral, L("GUIFontSize"), GUIFontSize);
    }
    Ini.WriteInteger(secGeneral, L("LanguageID"), LanguageID);
    SaveAll(GeneralTail(), Ini);
}

QList<TSetting> ColorsAndThumbnails()
{
    return {
        Bool(secColors, L("UserColor"), UserColor, true),
        Bool(secColors, L("ImmersiveSkin"), ImmersiveSkin, true),
        Color(secColors, L("ColorBackground"), ColorBackground, clWindow),
        Color(secColors, L("ColorTexte"), ColorTexte, clWindowText),
        Color(secColors, L("ColorSelection"), ColorSelection, clHighlight),
        Color(secColors, L("ColorBackgrSelection"), ColorBackgrSelection, clWindow),
        Color(secColors, L("ColorCurrTexte"), ColorCurrTexte, 0),
        Color(secColors, L("ColorCurrBckGrTexte"), ColorCurrBckGrTexte, 0xADADD6),
        Color(secColors, L("ColorCompressed"), ColorCompressed, 0xFF0000),
        Color(secColors, L("ColorOdd"), ColorOdd, 0xC0C0C0),
        Bool(secColors, L("SelectedBold"), SelectedBold, false),
        Bool(secColors, L("OddLine"), OddLine, true),
        Scaled(secThumbnails, L("Size"), ThumbnailSize, 100),
        Int(secThumbnails, L("IExtractPrior"), IExtractPrior, 0),
        Bool(secThumbnails, L("ExtractForFolder"), ExtractForFolder, true),
    };
}

QString PluginKey(const char *Stem, int Index)
{
    // The number is padded to three digits, so index 7 gives "PIPlugin007". MaxThumbnailPlugins is
    // the largest number that fits this form.
    return L(Stem) + QStringLiteral("%1").arg(Index, 3, 10, QLatin1Char('0'));
}

void LoadPlugins(const TMemIniFile &Ini)
{
    ThumbnailPlugins.clear();
    // Numbers start at 1, and the first plugin without a name ends the list.
    for (int i = 1; i <= MaxThumbnailPlugins; ++i) {
        const QString name = Ini.ReadString(secPluginsQMX, PluginKey("PIPlugin", i), QString());
        if (name.isEmpty())
            break;
        ThumbnailPlugins.append(
            {name, FromDelimitedText(Ini.ReadString(secPluginsQMX, PluginKey("PIAssoc", i), QString()), QLatin1Char(','))});
    }
}

void SavePlugins(TMemIniFile &Ini)
{
    // The whole section is rewritten, so plugins taken off the list do not stay behind under
    // higher numbers.
    Ini.EraseSection(secPluginsQMX);
    for (int i = 0; i < ThumbnailPlugins.size(); ++i) {
        Ini.WriteString(secPluginsQMX, PluginKey("PIPlugin", i + 1), ThumbnailPlugins.at(i).Name);
        Ini.WriteString(secPluginsQMX, PluginKey("PIAssoc", i + 1),
                        ToDelimitedText(ThumbnailPlugins.at(i).ExtLst, QLatin1Char(',')));
    }
}

void LoadAutoUpdate(const TMemIniFile &Ini, const QDateTime &Now)
{
    const QDateTime fallback = Now.addDays(-UpdateDateFallbackDays);
    AutoUpdateFrequency = Ini.ReadInteger(secAutoUpdate, L("Frequency"), 0);
    if (AutoUpdateFrequency < 0 || AutoUpdateFrequency > 3)
        AutoUpdateFrequency = 0;
    AutoUpdateLastChecked = Ini.ReadDateTime(secAutoUpdate, L("LastChecked"), fallback);
    // A last check in the future, for instance after the clock was set back, is replaced by a date
    // 60 days ago.
    if (AutoUpdateLastChecked > Now)
        AutoUpdateLastChecked = fallback;
    AutoUpdateDontAskBefore = Ini.ReadDateTime(secAutoUpdate, L("DontAskBefore"), fallback);
    // The two dates may lie at most 31 whole days apart, in either direction. The division drops
    // the part of a day, so 31 days and 23 hours still pass while 32 days do not. This test needs
    // LastChecked already corrected above.
    if (qAbs(AutoUpdateLastChecked.secsTo(AutoUpdateDontAskBefore)) / 86400 > DontAskBeforeMaxDays)
        AutoUpdateDontAskBefore = fallback;
    GetNewsRSS = Ini.ReadBool(secAutoUpdate, L("GetNewsRSS"), true);
}

void SaveAutoUpdate(TMemIniFile &Ini)
{
    Ini.WriteDateTime(secAutoUpdate, L("LastChecked"), AutoUpdateLastChecked);
    Ini.WriteInteger(secAutoUpdate, L("Frequency"), AutoUpdateFrequency);
    Ini.WriteBool(secAutoUpdate, L("GetNewsRSS"), GetNewsRSS);
}

QList<TSetting> ComparisonSettings()
{
    return {
        Color(secComparison, L("ColorMissing"), ColorMissing, 0xBBBBFF),
        Color(secComparison, L("ColorModified"), ColorModified, 0xDDDDFF),
        Bool(secComparison, L("UseInternalDiffTool"), UseInternalDiffTool, true),
        Text(secComparison, L("PathOfExternalDiffTool"), PathOfExternalDiffTool, QString()),
        Text(secComparison, L("ParamsOfExternalDiffTool"), ParamsOfExternalDiffTool, L("%1 %2")),
    };
}

void LoadQuickView(const TMemIniFile &Ini)
{
    SumatraPDFDefaultDisplayMode = Ini.ReadInteger(secQuickView, L("SumatraPDFDefaultDisplayMode"), 0);
    OpenWithMode = Ini.ReadInteger(secQuickView, L("OpenWithMode"), 0);
    const int count = Ini.ReadInteger(secQuickView, L("ForcedViewModeCnt"), 0);
    // A missing or zero count leaves ForcedViewModes as it was, with or without a value.
    // ReloadQuickViewSettings relies on this and empties the list itself beforehand.
    if (count <= 0)
        return;
    ForcedViewModes = QStringList();
    // The count is only an upper limit; the first missing key ends the list, so a count that is
    // too high adds no empty entries.
    for (int i = 0; i < count && Ini.ValueExists(secQuickView, Indexed("ForcedViewMode_", i)); ++i)
        ForcedViewModes->append(Ini.ReadString(secQuickView, Indexed("ForcedViewMode_", i), QString()));
}

void SaveQuickView(TMemIniFile &Ini)
{
    Ini.WriteInteger(secQuickView, L("SumatraPDFDefaultDisplayMode"), SumatraPDFDefaultDisplayMode);
    if (ForcedViewModes) {
        // The old count is needed to find the entries to delete, so this loop must run before the
        // new count is written. Going from three modes to one removes entries 2, 1 and 0 and then
        // writes entry 0 again.
        for (int i = Ini.ReadInteger(secQuickView, L("ForcedViewModeCnt"), 0) - 1; i >= 0; --i)
            Ini.DeleteKey(secQuickView, Indexed("ForcedViewMode_", i));
        Ini.WriteInteger(secQuickView, L("ForcedViewModeCnt"), int(ForcedViewModes->size()));
        for (int i = 0; i < ForcedViewModes->size(); ++i)
            Ini.WriteString(secQuickView, Indexed("ForcedViewMode_", i), ForcedViewModes->at(i));
    }
    Ini.WriteInteger(secQuickView, L("OpenWithMode"), OpenWithMode);
}

void DeleteObsoleteKeys(TMemIniFile &Ini)
{
    // Pairs of section and key. The column keys matter most: if "ColNameW1" stayed in the file,
    // the next load would take the old widths over the ColumnsWidth just saved.
    static const char *const obsolete[][2] = {
        {"General", "UseFont"}, {"General", "UseFontSize"}, {"General", "allwaysmax"},
        {"FileOp", "FormTop"}, {"FileOp", "FormLeft"},
        {"Thumbnails", "FrameName"}, {"Thumbnails", "Height"}, {"Thumbnails", "Width"},
        {"LeftPane", "ColNameW1"}, {"LeftPane", "ColSizeW1"}, {"LeftPane", "ColTypeW1"}, {"LeftPane", "ColModW1"},
        {"LeftPane", "ColLastW1"}, {"LeftPane", "ColCreW1"}, {"LeftPane", "ColAttrW1"},
        {"RightPane", "ColNameW2"}, {"RightPane", "ColSizeW2"}, {"RightPane", "ColTypeW2"}, {"RightPane", "ColModW2"},
        {"RightPane", "ColLastW2"}, {"RightPane", "ColCreW2"}, {"RightPane", "ColAttrW2"},
        {"QuickView", "VisID"}, {"QuickView", "VisOscillo"},
    };
    for (const auto &[section, key] : obsolete)
        Ini.DeleteKey(L(section), L(key));
}

void WriteAllSettings(TMemIniFile &Ini)
{
    // SaveChunked only adds pieces. Without this a shorter path would be followed by the tail of a
    // longer one from the last save.
    Ini.EraseSection(secRootPaths);
    SaveChunked(Ini, L("CheminLV1"), CheminLV1);
    SaveChunked(Ini, L("CheminLV2"), CheminLV2);
    const QDateTime now = QDateTime::currentDateTime();
    for (const TPane &pane : Panes())
        SaveAll(PaneSettings(pane, now), Ini);
    SaveFiles(Ini);
    SaveEditors(Ini);
    SaveGeneral(Ini);
    SaveAll(ColorsAndThumbnails(), Ini);
    SavePlugins(Ini);
    SaveAutoUpdate(Ini);
    SaveAll(ComparisonSettings(), Ini);
    SaveQuickView(Ini);
    DeleteObsoleteKeys(Ini);
    MoveClearMapKeysToKeyring(Ini);
}

// SettingsIni points at the object only while a load or save runs.
class TSettingsIniScope {
public:
    explicit TSettingsIniScope(TMemIniFile *Ini) { SettingsIni = Ini; }
    // Sets null and not the earlier pointer, so these scopes must not be nested. It also runs when
    // an exception ends the load or save.
    ~TSettingsIniScope() { SettingsIni = nullptr; }
};

} // namespace

QList<int> DefaultColumnsWidths()
{
    return ColumnWidthsFromText(L(DefaultColumnsWidth));
}

TScreenFacts SettingsScreen()
{
    if (ScreenOverride)
        return *ScreenOverride;
    TScreenFacts facts;
    const QScreen *primary = QGuiApplication::primaryScreen();
    // Without a primary screen the facts keep the defaults of TScreenFacts.
    if (!primary)
        return facts;
    facts.PixelsPerInch = qRound(primary->logicalDotsPerInch());
    facts.FirstMonitor = primary->geometry();
    // The union spans all the monitors; one placed left of or above the primary has negative
    // coordinates and moves the desktop's edge with it.
    for (const QScreen *screen : QGuiApplication::screens())
        facts.VirtualDesktop |= screen->geometry();
    return facts;
}

void SetSettingsScreenOverride(const std::optional<TScreenFacts> &Facts)
{
    ScreenOverride = Facts;
}

int ScaleFrom96Dpi(int Value)
{
    // The resolution is asked for on each call, so sizes follow the current screen: 1440 pixels
    // saved at 144 DPI are stored as 960 and load as 960 at 96 DPI.
    return MulDiv(Value, SettingsScreen().PixelsPerInch, 96);
}

int ScaleTo96Dpi(int Value)
{
    return MulDiv(Value, 96, SettingsScreen().PixelsPerInch);
}

void LoadSettings(const QString &Path)
{
    // The old lists go first, so that nothing of an earlier load mixes with the new file.
    FreeSettingsLists();
    ThumbnailPlugins.clear();
    SettingsIniPath = Path;
    TMemIniFile ini(Path);
    // Declared after ini, so it is destroyed first and SettingsIni is null again before the object
    // it pointed to is gone.
    const TSettingsIniScope scope(&ini);
    // Taken once, so that all date defaults and the checks in LoadAutoUpdate compare against the
    // same moment.
    const QDateTime now = QDateTime::currentDateTime();

    CheminLV1 = LoadChunked(ini, L("CheminLV1"));
    CheminLV2 = LoadChunked(ini, L("CheminLV2"));
    for (const TPane &pane : Panes())
        LoadAll(PaneSettings(pane, now), ini);
    LoadFiles(ini);
    LoadEditors(ini);
    LoadMaps(ini);
    LoadGeneral(ini);
    LoadAll(ColorsAndThumbnails(), ini);
    LoadPlugins(ini);
    LoadAutoUpdate(ini, now);
    LoadAll(ComparisonSettings(), ini);
    LoadQuickView(ini);
    // Comes last because it needs the colours as well as LastTheme, which are loaded by different
    // groups.
    ApplySkinSettings();
}

bool SaveSettings(const QString &Path, QString *ErrorMessage)
{
    SettingsIniPath = Path;
    QString error;
    try {
        QString reason;
        const std::unique_ptr<TMemIniFile> ini = OpenSettingsIniWithRetry(Path, SettingsWriteTimeoutMs, &reason);
        // A file that could not be opened in time is thrown as an error too, so that it takes the
        // same path as a failed write: logged, handed to ErrorMessage and answered with false.
        if (!ini)
            throw EIniFileError(reason + QLatin1String(" The settings were not saved."));
        const TSettingsIniScope scope(ini.get());
        WriteAllSettings(*ini);
        // The steps before this change the opened object; UpdateFile then writes it out. An
        // exception in any of them skips this call.
        ini->UpdateFile();
        return true;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    qWarning("%s", qUtf8Printable(error));
    if (ErrorMessage)
        *ErrorMessage = error;
    return false;
}

void ReloadQuickViewSettings(const QString &Path)
{
    const TMemIniFile ini(Path);
    // When the file has a count, even 0, the list is emptied first, because LoadQuickView would
    // keep the old modes for a count of 0. When the count is missing, the modes in memory stay.
    if (ini.ValueExists(secQuickView, L("ForcedViewModeCnt")))
        ForcedViewModes = QStringList();
    LoadQuickView(ini);
}

bool SaveQuickViewSettings(const QString &Path, QString *ErrorMessage)
{
    try {
        QString reason;
        const std::unique_ptr<TMemIniFile> ini = OpenSettingsIniWithRetry(Path, SettingsWriteTimeoutMs, &reason);
        if (!ini)
            throw EIniFileError(reason);
        // Only this one section is changed in the opened file. SettingsIni and SettingsIniPath are
        // left alone, unlike in SaveSettings, and an error is passed on without being logged.
        SaveQuickView(*ini);
        ini->UpdateFile();
        return true;
    } catch (const std::exception &e) {
        if (ErrorMessage)
            *ErrorMessage = QString::fromUtf8(e.what());
    }
    return false;
}

void ReadImmersiveSkinOption()
{
    // Reads this single option from the file again, leaving the other globals with any changes not
    // saved yet. The skin works from its own copy, which is why both are set.
    ImmersiveSkin = TMemIniFile(SettingsIniPath).ReadBool(secColors, L("ImmersiveSkin"), true);
    SkinColorSettings.ImmersiveSkin = ImmersiveSkin;
}

void ApplySkinSettings()
{
    // SkinColorSettings is filled by copying, so a later change to one of these globals reaches
    // the skin only when this runs again.
    SkinColorSettings.ImmersiveSkin = ImmersiveSkin;
    SkinColorSettings.UserColor = UserColor;
    SkinColorSettings.ColorTexte = TColor(ColorTexte);
    SkinColorSettings.ColorBackground = TColor(ColorBackground);
    SkinColorSettings.ColorSelection = TColor(ColorSelection);
    SkinColorSettings.ColorBackgrSelection = TColor(ColorBackgrSelection);
    SkinColorSettings.ColorCurrTexte = TColor(ColorCurrTexte);
    SkinColorSettings.ColorCurrBckGrTexte = TColor(ColorCurrBckGrTexte);
    SkinColorSettings.ColorCompressed = TColor(ColorCompressed);
    SkinColorSettings.ColorOdd = TColor(ColorOdd);
    // The skin is set after the colours, so that they are already in place when SetSkin runs.
    SkinManager().SetSkin(LastTheme);
}

QString ToDelimitedText(const QStringList &Entries, QChar Delimiter)
{
    // A single empty entry would join to an empty text, which reads back as no entries at all; the
    // pair of quotes keeps the two apart.
    if (Entries.size() == 1 && Entries.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList quoted;
    for (const QString &entry : Entries) {
        // Blanks and control characters need quotes because FromDelimitedText ends an unquoted
        // entry at them. With a semicolon as delimiter, the entries a b, c"d and e become "a
        // b";"c""d";e.
        const bool needsQuotes = std::any_of(entry.cbegin(), entry.cend(), [Delimiter](QChar c) {
            return c.unicode() <= ' ' || c == QLatin1Char('"') || c == Delimiter;
        });
        if (needsQuotes)
            quoted.append(QLatin1Char('"') + QString(entry).replace(QLatin1String("\""), QLatin1String("\"\""))
                          + QLatin1Char('"'));
        else
            quoted.append(entry);
    }
    return quoted.join(Delimiter);
}

QStringList FromDelimitedText(const QString &Text, QChar Delimiter)
{
    QStringList entries;
    // The text ends at its first NUL, as it always has.
    const qsizetype nul = Text.indexOf(QChar(0));
    const qsizetype size = nul < 0 ? Text.size() : nul;
    const auto isBlank = [&](qsizetype i) { return i < size && Text.at(i).unicode() >= 1 && Text.at(i).unicode() <= ' '; };
    qsizetype p = 0;
    while (isBlank(p))
        ++p;
    while (p < size) {
        QString entry;
        if (Text.at(p) == QLatin1Char('"')) {
            ++p;
            while (p < size) {
                if (Text.at(p) == QLatin1Char('"')) {
                    // Two quotes in a row stand for one quote inside the entry; a single one
                    // closes it. An entry whose closing quote is missing runs to the end of the
                    // text.
                    if (p + 1 < size && Text.at(p + 1) == QLatin1Char('"')) {
                        entry += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                entry += Text.at(p++);
            }
        } else {
            const qsizetype start = p;
            // A blank ends an unquoted entry just as the delimiter does, so with a semicolon the
            // text a b;c gives the three entries a, b and c.
            while (p < size && Text.at(p).unicode() > ' ' && Text.at(p) != Delimiter)
                ++p;
            entry = Text.mid(start, p - start);
        }
        entries.append(entry);
        while (isBlank(p))
            ++p;
        if (p < size && Text.at(p) == Delimiter) {
            // A delimiter as the very last character means that one more, empty entry follows:
            // "a;" gives a and an empty entry. The loop would end without adding it, so it is
            // added here.
            if (p + 1 == size)
                entries.append(QString());
            do
                ++p;
            while (isBlank(p));
        }
    }
    return entries;
}

} // namespace foundation
