#pragma once

#include "foundation/uSettingsPaths.h"

#include <QGuiApplication>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QWidget;

namespace foundation {

class TMemIniFile;

// Puts the trimmed text on top of the history (an entry equal but for letter
// case is moved, not doubled; at most 40 entries), then, when a target is
// given, replaces its content with the whole history. A blank text only copies.
void AddToFilterHistory(const QString &Text, QStringList *Target = nullptr);
void AddToContentHistory(const QString &Text, QStringList *Target = nullptr);

// The viewer's search parameter: three flags ("1"/"0": case, whole word, hex)
// and the text, or "000" without a text.
QString BuildViewerSearchParam();

// Releases the list-valued settings (colours, histories, forced view modes,
// plug-in extension lists).
void FreeSettingsLists();

// One packer association: extensions (";"-separated, lower case), handler path
// or the built-in engine's marker, capability flags, and kind (1 a packer
// plug-in library, its name ending in ".wcx" or ".so", 2 the built-in
// archive engine, 0 neither).
struct TNonWinFSIniRecord {
    QString Extensions;
    QString PackerPath;
    int Capabilities = 0;
    int PIType = 0;
};

inline constexpr QLatin1String DefaultPackerAssociation(
    "7z;arj;bz2;cab;cpgz;cpio;deb;dmg;elf;gz;hfs;iso;lzh;lzma;nrg;o;rar;rpm;tar;tbz;tbz2;tgz;tlz;tpz;taz;wim;"
    "xar;z;zip=192,QUILLENMARK.QMX");

// The associations of one section of one file ("NonWinFS" for archives,
// "NonWinFSFTP" for FTP), read once per process and kept. An empty section
// gives the built-in default line; a line with a malformed capability number
// is skipped.
QList<TNonWinFSIniRecord> &LoadPackerPluginList(const QString &FileName, const QString &Section);
// Rewrites the section from its loaded list (nothing when it was never loaded).
// Raises EIniFileError when the file cannot be written.
void SavePackerPluginList(const QString &Section, const QString &FileName = IniFilePath);

// Writes AutoUpdate/LastChecked and DontAskBefore into SettingsIniPath at once
// (the update checker calls it from its worker). Raises EIniFileError.
void SaveAutoUpdateDates();

// A map provider; templates hold the placeholders QMGPSLat, QMGPSLon,
// QMMercatorColumn, QMMercatorRow, QMMapW, QMMapH, QMMapZoom and QMMapAPIKey.
struct TStaticMapsProvider {
    QLatin1String DisplayName;
    QLatin1String IniKey;
    bool NeedsAPIKey;
    bool IsTiled;
    bool HasDarkStyle;
    QLatin1String LightTemplate;
    QLatin1String DarkTemplate;
    QLatin1String LinkTemplate;
    int Zoom;
};
extern const std::array<TStaticMapsProvider, 5> StaticMapsProviders;
// Keyring entry of provider Index's access key.
QString StaticMapsSecretName(int Index);
// What the settings file holds for an access key kept in the keyring, so that
// the keyring is asked only for keys that exist.
inline constexpr QLatin1String StaticMapsKeyInKeyring("<keyring>");
// The file's text for provider Index's key, after handing the key itself to the keyring.
QString StoreStaticMapsKey(int Index, const QString &Key);
// Writes section Maps (the access keys go to the keyring; the file keeps only
// the keyring marker) and flushes; without an object it updates IniFilePath itself.
void SaveMapsSettings(TMemIniFile *Ini = nullptr);

// A form's restored bounds in screen pixels and its maximized state.
struct TFormPlacement {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Maximized = false;
};
// Stores the form's restored bounds in 96-DPI pixels (only for a form that has
// a window). With Ini the caller flushes; without, IniFilePath is updated at
// once. Raises EIniFileError.
void SaveFormPlacement(const QString &Section, const QWidget &Form, TMemIniFile *Ini = nullptr);
TFormPlacement LoadFormPlacement(const QString &Section, const TMemIniFile *Ini = nullptr);

// 1-based position where the program ends in a command line: the space after
// ".EXE" or ".DLL", else the first space outside double quotes, else the
// length + 1 (also for texts shorter than 5 characters).
int GetCommandProgramEnd(const QString &CommandLine);

// The editor for a file: the first editor association whose masks match the
// file, else the default editor (always the default while Shift is down).
// Parameters is an argument vector filled as platform::UserCommandArguments
// does ("%1" is the path, appended when missing), so that no file name can
// change the command. Answers why the command cannot be filled (Program
// then empty), or nothing.
QString GetEditorCommandForFile(const QString &FileName, QString &Program, QStringList &Parameters,
                             Qt::KeyboardModifiers Modifiers = QGuiApplication::queryKeyboardModifiers());

// Remembered answers of questions, section MsgBoxRemChoices of SettingsIniPath;
// -1 when none. SetRememberedChoice raises EIniFileError.
int GetRememberedChoice(const QString &Identifier);
void SetRememberedChoice(const QString &Identifier, int Value);

// View mode forced for the file by the first ForcedViewModes entry whose masks
// match its name; -1 when none does.
int GetForcedViewMode(const QString &FileName);

// The external PDF reader has no counterpart here (PDFs are shown in-process),
// so there is no settings file to edit; the display mode stays in QuickView.
void SetSumatraPDFSetting(const QString &Key, const QString &Value);

// Hands every file of the "Skins/" folders of AppFolder and DataFolder to the
// skin registry set with SetSkinFileRegistrar.
void LoadSkinFiles();
void SetSkinFileRegistrar(std::function<void(const QString &)> Register);

} // namespace foundation
