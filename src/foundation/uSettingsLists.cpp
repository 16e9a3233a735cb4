/*
 * Keeps the settings lists in step with the INI file: search histories, packer associations, map
 * keys, form placements, remembered answers and editor choices. Most functions work on the globals
 * declared in uSettings.h; the packer lists and the skin callback live in function-local statics
 * here. Functions handed an open INI object write into it, while the others make their change
 * through UpdateSettingsFile, which opens the file, applies one change and writes it back. Packer
 * lists must be loaded before they can be saved, and the skin callback must be set before
 * LoadSkinFiles does anything.
 */
#include "foundation/uSettingsLists.h"

#include "foundation/uIniFiles.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsSecrets.h"
#include "platform/CommandFieldCodes.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QWidget>

namespace foundation {

// The position in this table is the provider's index: WriteMaps pairs entry i with
// StaticMapsAPIKeys[i], so reordering entries would file keys under another provider's name. The
// QM... words in the addresses are placeholders, not literal text.
const std::array<TStaticMapsProvider, 5> StaticMapsProviders = {{
    {QLatin1String("OpenStreetMap"), QLatin1String("OpenStreetMaps"), false, true, false,
     QLatin1String("https://tile.openstreetmap.org/QMMapZoom/QMMercatorColumn/QMMercatorRow.png"),
     QLatin1String("https://tile.openstreetmap.org/QMMapZoom/QMMercatorColumn/QMMercatorRow.png"),
     QLatin1String("https://www.openstreetmap.org/?mlat=QMGPSLat&mlon=QMGPSLon#map=15/QMGPSLat/QMGPSLon"), 13},
    {QLatin1String("Yandex.Maps"), QLatin1String("YandexMaps"), false, false, false,
     QLatin1String("https://static-maps.yandex.ru/1.x/?ll=QMGPSLon,QMGPSLat&z=QMMapZoom&size=QMMapW,QMMapH&l=map"
                   "&pt=QMGPSLon,QMGPSLat,pm2rdm"),
     QLatin1String("https://static-maps.yandex.ru/1.x/?ll=QMGPSLon,QMGPSLat&z=QMMapZoom&size=QMMapW,QMMapH&l=map"
                   "&pt=QMGPSLon,QMGPSLat,pm2rdm"),
     QLatin1String("https://yandex.com/maps/?ll=QMGPSLon,QMGPSLat&z=15&pt=QMGPSLon,QMGPSLat"), 13},
    {QLatin1String("HERE Maps"), QLatin1String("HEREMaps"), true, true, true,
     QLatin1String("https://maps.hereapi.com/v3/base/mc/QMMapZoom/QMMercatorColumn/QMMercatorRow/png"
                   "?style=explore.day&apiKey=QMMapAPIKey"),
     QLatin1String("https://maps.hereapi.com/v3/base/mc/QMMapZoom/QMMercatorColumn/QMMercatorRow/png"
                   "?style=explore.night&apiKey=QMMapAPIKey"),
     QLatin1String("https://wego.here.com/?map=QMGPSLat,QMGPSLon,15"), 13},
    {QLatin1String("Bing Maps (via Azure Maps)"), QLatin1String("BingMaps"), true, true, true,
     QLatin1String("https://atlas.microsoft.com/map/tile?api-version=2024-04-01&tilesetId=microsoft.base.road"
                   "&zoom=QMMapZoom&x=QMMercatorColumn&y=QMMercatorRow&subscription-key=QMMapAPIKey"),
     QLatin1String("https://atlas.microsoft.com/map/tile?api-version=2024-04-01&tilesetId=microsoft.base.darkgrey"
                   "&zoom=QMMapZoom&x=QMMercatorColumn&y=QMMercatorRow&subscription-key=QMMapAPIKey"),
     QLatin1String("https://www.bing.com/maps?cp=QMGPSLat~QMGPSLon&lvl=15"), 13},
    {QLatin1String("Google Maps"), QLatin1String("GoogleMaps"), true, false, true,
     QLatin1String("https://maps.googleapis.com/maps/api/staticmap?center=QMGPSLat,QMGPSLon&zoom=QMMapZoom"
                   "&size=QMMapWxQMMapH&markers=QMGPSLat,QMGPSLon&key=QMMapAPIKey"),
     QLatin1String("https://maps.googleapis.com/maps/api/staticmap?center=QMGPSLat,QMGPSLon&zoom=QMMapZoom"
                   "&size=QMMapWxQMMapH&markers=QMGPSLat,QMGPSLon&style=element:geometry%7Ccolor:0x242f3e"
                   "&style=element:labels.text.fill%7Ccolor:0x746855&key=QMMapAPIKey"),
     QLatin1String("https://www.google.com/maps/@QMGPSLat,QMGPSLon,15z"), 13},
}};

namespace {

constexpr QLatin1String secMaps("Maps");
constexpr QLatin1String secAutoUpdate("AutoUpdate");
constexpr QLatin1String secMsgBoxRemChoices("MsgBoxRemChoices");
constexpr int PackerRestMaxLength = 264;
constexpr int PackerPathMaxLength = 260;
constexpr int EditorParametersMaxLength = 260;

// Moves the entry to the front, replacing a spelling that differs only in case: adding " *.jpg "
// to {"*.png", "*.JPG"} gives {"*.jpg", "*.png"}.
void AddToHistory(QStringList &History, const QString &Text, QStringList *Target)
{
    // This is a copy, so Text may refer to an element of History that the removal below erases.
    const QString entry = Text.trimmed();
    if (!entry.isEmpty()) {
        History.removeIf([&](const QString &old) { return old.compare(entry, Qt::CaseInsensitive) == 0; });
        History.prepend(entry);
        while (History.size() > MaxHistoryCount)
            History.removeLast();
    }
    // Blank text adds nothing, yet Target still receives the current history.
    if (Target)
        *Target = History;
}

using TPackerListKey = QPair<QString, QString>;

// Holds each packer list once loaded. Inserting another list may move the stored values, so a
// reference to one holds only until the next new list is loaded.
QHash<TPackerListKey, QList<TNonWinFSIniRecord>> &PackerLists()
{
    static QHash<TPackerListKey, QList<TNonWinFSIniRecord>> lists;
    return lists;
}

TPackerListKey PackerListKey(const QString &FileName, const QString &Section)
{
    // The section is lower-cased so that its spelling does not create a second list; the file name
    // is compared exactly.
    return {FileName, Section.toLower()};
}

// False for a line whose capability number is malformed.
bool ParsePackerLine(const QString &Line, TNonWinFSIniRecord &Record)
{
    // The first equals sign splits the line, so later ones stay in the path. "ZIP=21,foo.wcx"
    // gives extensions "zip", capabilities 21, path "foo.wcx" and PIType 1.
    const qsizetype equals = Line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return true;
    Record.Extensions = Line.left(equals).trimmed().toLower();
    const QString rest = Line.mid(equals + 1, PackerRestMaxLength);
    const qsizetype comma = rest.indexOf(QLatin1Char(','));
    // Without a comma the extensions are kept, while capabilities, path and type stay at the
    // record's defaults.
    if (comma < 0)
        return true;
    bool ok = false;
    Record.Capabilities = rest.left(comma).trimmed().toInt(&ok);
    // An empty number fails too, so "zip=,foo.wcx" is rejected.
    if (!ok)
        return false;
    Record.PackerPath = rest.mid(comma + 1, PackerPathMaxLength).trimmed();
    const QString upper = Record.PackerPath.toUpper();
    // Packer plug-ins are native shared libraries here, named either way.
    const bool plugin = upper.endsWith(QLatin1String(".WCX")) || upper.endsWith(QLatin1String(".SO"));
    // The type is derived from the file suffix alone and is not saved: 1 for .wcx or .so, 2 for
    // .qmx, 0 for the rest.
    Record.PIType = plugin ? 1 : upper.endsWith(QLatin1String(".QMX")) ? 2 : 0;
    return true;
}

std::function<void(const QString &)> &SkinFileRegistrar()
{
    static std::function<void(const QString &)> registrar;
    return registrar;
}

bool FileNameMatchesMask(const QString &FileName, const QString &Mask)
{
    // As a plain wildcard "*.*" demands a dot and would miss a name such as "README", so it is
    // handled before the pattern is built.
    if (Mask == QLatin1String("*.*") || Mask == QLatin1String("*"))
        return true;
    const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(Mask),
                                     QRegularExpression::CaseInsensitiveOption);
    // The folder is dropped first, and the pattern is anchored, so the mask must cover the whole
    // file name.
    return pattern.match(QFileInfo(FileName).fileName()).hasMatch();
}

// Returns an empty string on success and the message to show on failure.
QString BuildEditorCommand(const QString &CommandLine, const QString &FileName, QString &Program,
                           QStringList &Parameters)
{
    const int programEnd = GetCommandProgramEnd(CommandLine);
    // GetCommandProgramEnd counts from 1 and points just past the program. For "gedit -n" it
    // returns 6, so the program is the first 5 characters and the parameters start at offset 5.
    Program = CommandLine.left(programEnd - 1).trimmed();
    if (Program.size() >= 2 && Program.startsWith(QLatin1Char('"')) && Program.endsWith(QLatin1Char('"')))
        Program = Program.mid(1, Program.size() - 2);
    const QString parameters = CommandLine.mid(programEnd - 1, EditorParametersMaxLength).trimmed();
    QString reason;
    const std::optional<QStringList> arguments = platform::UserCommandArguments(parameters, {FileName}, &reason);
    if (arguments) {
        Parameters = *arguments;
        return {};
    }
    // An empty Program goes with the message, so a failed command leaves nothing to start.
    Program.clear();
    return QStringLiteral("The editor's command \"%1\" cannot open \"%2\": %3.").arg(CommandLine, FileName, reason);
}

void WriteFormPlacement(TMemIniFile &Ini, const QString &Section, const QWidget &Form)
{
    // normalGeometry gives the restored bounds even while the form is maximized, so the size to
    // return to is not lost.
    const QRect bounds = Form.normalGeometry();
    Ini.WriteBool(Section, QStringLiteral("WinMaximized"), Form.isMaximized());
    // Bounds are stored as 96 DPI values and scaled back on loading: at 192 DPI a top of 300 is
    // written as 150.
    Ini.WriteInteger(Section, QStringLiteral("WinTop"), ScaleTo96Dpi(bounds.top()));
    Ini.WriteInteger(Section, QStringLiteral("WinLeft"), ScaleTo96Dpi(bounds.left()));
    Ini.WriteInteger(Section, QStringLiteral("WinWidth"), ScaleTo96Dpi(bounds.width()));
    Ini.WriteInteger(Section, QStringLiteral("WinHeight"), ScaleTo96Dpi(bounds.height()));
}

void WriteMaps(TMemIniFile &Ini)
{
    Ini.WriteInteger(secMaps, QStringLiteral("StaticMapsService"), StaticMapsService);
    // StoreStaticMapsKey puts the key itself in the keyring; the file only receives the marker it
    // returns, or an empty value.
    for (int i = 0; i < StaticMapsProviderCount; ++i)
        Ini.WriteString(secMaps, StaticMapsProviders[i].IniKey, StoreStaticMapsKey(i, StaticMapsAPIKeys[i]));
    Ini.WriteInteger(secMaps, QStringLiteral("StaticMapsZoom"), StaticMapsZoom);
}

// Opens the file for a read-modify-write, applies Change and writes it at once.
template <typename Change> void UpdateSettingsFile(const QString &FileName, Change &&Apply)
{
    QString reason;
    const std::unique_ptr<TMemIniFile> ini = OpenSettingsIniWithRetry(FileName, SettingsWriteTimeoutMs, &reason);
    // Apply does not run when the file cannot be opened; the caller gets the reason as an
    // exception.
    if (!ini)
        throw EIniFileError(reason);
    Apply(*ini);
    ini->UpdateFile();
}

} // namespace

void AddToFilterHistory(const QString &Text, QStringList *Target)
{
    AddToHistory(FilterHistory, Text, Target);
}

void AddToContentHistory(const QString &Text, QStringList *Target)
{
    AddToHistory(ContentHistory, Text, Target);
}

QString BuildViewerSearchParam()
{
    // Without text the flags are ignored. Otherwise three digits precede it: case-sensitive and
    // hexa on with text "ab" gives "101ab".
    if (ViewerSearchText.isEmpty())
        return QStringLiteral("000");
    const auto flag = [](bool on) { return on ? QLatin1Char('1') : QLatin1Char('0'); };
    return QString(flag(ViewerSearchCaseSensitive)) + flag(ViewerSearchWholeWord) + flag(ViewerSearchHexa)
         + ViewerSearchText;
}

void FreeSettingsLists()
{
    FileColors.clear();
    FilterHistory.clear();
    ContentHistory.clear();
    // Reset to unset, not to an empty list, because a save rewrites the stored entries only when
    // the list is set.
    ForcedViewModes.reset();
    // The plug-in entries stay, with their names; only their extensions are emptied.
    for (QMXPlugins &plugin : ThumbnailPlugins)
        plugin.ExtLst.clear();
}

// Reads the file only on the first call for a file and section. Later calls return the same list,
// including changes made through the reference.
QList<TNonWinFSIniRecord> &LoadPackerPluginList(const QString &FileName, const QString &Section)
{
    const TPackerListKey key = PackerListKey(FileName, Section);
    const auto loaded = PackerLists().find(key);
    if (loaded != PackerLists().end())
        return *loaded;
    QStringList lines = TIniFile(FileName).ReadSectionValues(Section);
    if (lines.isEmpty())
        lines.append(DefaultPackerAssociation);
    // The entry is created even if every line is then skipped, so an empty result is also
    // remembered.
    QList<TNonWinFSIniRecord> &records = PackerLists()[key];
    for (const QString &line : std::as_const(lines)) {
        TNonWinFSIniRecord record;
        if (ParsePackerLine(line, record))
            records.append(record);
        else
            qWarning("Packer association skipped, its capabilities are not a number: %s", qUtf8Printable(line));
    }
    return records;
}

// Takes the section first, the reverse of LoadPackerPluginList; both are strings, so the compiler
// will not notice a swap. A list that was never loaded leaves the file untouched.
void SavePackerPluginList(const QString &Section, const QString &FileName)
{
    const auto loaded = PackerLists().constFind(PackerListKey(FileName, Section));
    if (loaded == PackerLists().cend())
        return;
    QList<QPair<QString, QString>> values;
    // Rebuilds the form ParsePackerLine reads: "zip" with 21 and "foo.wcx" becomes the value
    // "21,foo.wcx".
    for (const TNonWinFSIniRecord &record : *loaded)
        values.append({record.Extensions, QString::number(record.Capabilities) + QLatin1Char(',') + record.PackerPath});
    TIniFile(FileName).ReplaceSection(Section, values);
}

void SaveAutoUpdateDates()
{
    UpdateSettingsFile(SettingsIniPath, [](TMemIniFile &ini) {
        ini.WriteDateTime(secAutoUpdate, QStringLiteral("LastChecked"), AutoUpdateLastChecked);
        ini.WriteDateTime(secAutoUpdate, QStringLiteral("DontAskBefore"), AutoUpdateDontAskBefore);
    });
}

// The name depends on IniKey, so changing that key would lose sight of a stored secret. An index
// outside the table throws std::out_of_range.
QString StaticMapsSecretName(int Index)
{
    return QLatin1String("Maps/") + StaticMapsProviders.at(Index).IniKey;
}

QString StoreStaticMapsKey(int Index, const QString &Key)
{
    // An empty key is passed on as well, so clearing a key reaches the keyring too.
    WriteSettingsSecret(StaticMapsSecretName(Index), Key);
    return Key.isEmpty() ? QString() : QString(StaticMapsKeyInKeyring);
}

void SaveMapsSettings(TMemIniFile *Ini)
{
    if (Ini) {
        WriteMaps(*Ini);
        // A given object is written to disk here, along with its other pending changes;
        // SaveFormPlacement leaves that step to its caller.
        Ini->UpdateFile();
    } else {
        UpdateSettingsFile(IniFilePath, WriteMaps);
    }
}

void SaveFormPlacement(const QString &Section, const QWidget &Form, TMemIniFile *Ini)
{
    // A form whose window was never created has no real placement, so the stored one is kept.
    if (!Form.testAttribute(Qt::WA_WState_Created))
        return;
    if (Ini)
        WriteFormPlacement(*Ini, Section, Form);
    else
        UpdateSettingsFile(IniFilePath, [&](TMemIniFile &ini) { WriteFormPlacement(ini, Section, Form); });
}

TFormPlacement LoadFormPlacement(const QString &Section, const TMemIniFile *Ini)
{
    // Keeps the locally opened file alive while Ini points to it.
    std::unique_ptr<TMemIniFile> own;
    if (!Ini) {
        own = std::make_unique<TMemIniFile>(IniFilePath);
        Ini = own.get();
    }
    TFormPlacement placement;
    placement.Maximized = Ini->ReadBool(Section, QStringLiteral("WinMaximized"), false);
    // A missing value reads as 0 and scaling keeps it 0, so callers can meet a zero width or
    // height.
    placement.Top = ScaleFrom96Dpi(Ini->ReadInteger(Section, QStringLiteral("WinTop"), 0));
    placement.Left = ScaleFrom96Dpi(Ini->ReadInteger(Section, QStringLiteral("WinLeft"), 0));
    placement.Width = ScaleFrom96Dpi(Ini->ReadInteger(Section, QStringLiteral("WinWidth"), 0));
    placement.Height = ScaleFrom96Dpi(Ini->ReadInteger(Section, QStringLiteral("WinHeight"), 0));
    return placement;
}

// Returns the 1-based position just after the program, or length + 1 when the whole text is the
// program.
int GetCommandProgramEnd(const QString &CommandLine)
{
    const int length = int(CommandLine.size());
    if (length < 5)
        return length + 1;
    const QString upper = CommandLine.toUpper();
    qsizetype end = -1;
    // The earliest extension followed by a space ends the program, which lets an unquoted path
    // contain spaces: "C:\My Tools\ed.exe -n" yields 19, keeping all 18 characters of the path.
    for (const char *extension : {".EXE ", ".DLL "}) {
        const qsizetype at = upper.indexOf(QLatin1String(extension));
        if (at >= 0 && (end < 0 || at + 4 < end))
            end = at + 4;
    }
    if (end >= 0)
        return int(end) + 1;
    // Otherwise the first space outside quotes ends it.
    bool quoted = false;
    for (int i = 0; i < length; ++i) {
        if (CommandLine.at(i) == QLatin1Char('"'))
            quoted = !quoted;
        else if (CommandLine.at(i) == QLatin1Char(' ') && !quoted)
            return i + 1;
    }
    return length + 1;
}

QString GetEditorCommandForFile(const QString &FileName, QString &Program, QStringList &Parameters,
                             Qt::KeyboardModifiers Modifiers)
{
    Program.clear();
    Parameters.clear();
    // With no associations, both the result and Program are empty, so an empty result alone does
    // not mean an editor was found.
    if (EditorAssociations.isEmpty())
        return {};
    // Shift bypasses the masks and takes the default editor.
    if (Modifiers.testFlag(Qt::ShiftModifier))
        return BuildEditorCommand(EditorAssociations.first().AppForEdition, FileName, Program, Parameters);
    // Starts at 1 because entry 0 is the default, whose mask would match every file. The first
    // matching entry wins, so list order matters.
    for (qsizetype i = 1; i < EditorAssociations.size(); ++i) {
        const TEditFile &editor = EditorAssociations.at(i);
        const QStringList masks = editor.ExtensionMask.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        const bool matches = std::any_of(masks.cbegin(), masks.cend(), [&](const QString &mask) {
            return FileNameMatchesMask(FileName, mask.trimmed());
        });
        if (matches)
            return BuildEditorCommand(editor.AppForEdition, FileName, Program, Parameters);
    }
    return BuildEditorCommand(EditorAssociations.first().AppForEdition, FileName, Program, Parameters);
}

int GetRememberedChoice(const QString &Identifier)
{
    // Reads the file afresh on each call, so a choice just stored is seen; -1 means none is
    // stored.
    return TMemIniFile(SettingsIniPath).ReadInteger(secMsgBoxRemChoices, Identifier, -1);
}

void SetRememberedChoice(const QString &Identifier, int Value)
{
    UpdateSettingsFile(SettingsIniPath,
                       [&](TMemIniFile &ini) { ini.WriteInteger(secMsgBoxRemChoices, Identifier, Value); });
}

int GetForcedViewMode(const QString &FileName)
{
    if (!ForcedViewModes)
        return -1;
    for (const QString &entry : std::as_const(*ForcedViewModes)) {
        // "*.txt;*.log|2" gives mode 2 for "a.log". An entry without a bar, or with text that is
        // not a number after it, gives mode 0; -1 is kept for no match.
        const qsizetype bar = entry.indexOf(QLatin1Char('|'));
        const QString masks = bar < 0 ? entry : entry.left(bar);
        const int mode = bar < 0 ? 0 : entry.mid(bar + 1).trimmed().toInt();
        for (const QString &mask : FromDelimitedText(masks, QLatin1Char(';')))
            if (FileNameMatchesMask(FileName, mask))
                return mode;
    }
    return -1;
}

void SetSumatraPDFSetting(const QString &, const QString &)
{
}

void LoadSkinFiles()
{
    if (!SkinFileRegistrar())
        return;
    QStringList folders = {AppFolder + QLatin1String("Skins/")};
    // When both folders are the same, adding it twice would register each skin file twice.
    if (DataFolder != AppFolder)
        folders.append(DataFolder + QLatin1String("Skins/"));
    // An exception from the registrar ends the whole scan, not just one file; skins registered
    // before it remain.
    try {
        for (const QString &folder : std::as_const(folders))
            for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
                SkinFileRegistrar()(file.absoluteFilePath());
    } catch (const std::exception &error) {
        qWarning("Loading the skin files stopped: %s", error.what());
    }
}

// Replaces the previous callback; passing an empty function turns LoadSkinFiles into a no-op.
void SetSkinFileRegistrar(std::function<void(const QString &)> Register)
{
    SkinFileRegistrar() = std::move(Register);
}

} // namespace foundation
