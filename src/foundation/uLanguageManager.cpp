/*
 * Looks up user texts, first in the tables of the loaded language file and then in a compiled-in
 * English table. Scanning a folder only registers identifiers and file names; a file's texts are
 * read when SetCurrentLanguageID selects it, which replaces both lookup tables and signals the
 * change. Keys are lowered when stored and again when looked up, so their case does not matter.
 * File problems end in a null pointer, a zero or false, and the built-in texts then apply.
 */
#include "foundation/uLanguageManager.h"

#include "foundation/uIniFiles.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace foundation {

namespace {

// The built-in texts, in English. Keys are the ones language files use.
struct TBuiltInConstant {
    const char *Key;
    const char *Text;
};

// Constant searches this table from top to bottom, ignoring case, so two keys must differ in more
// than case or the later one is never reached. The %1 and %2 marks are returned as they stand, for
// the caller to fill in.
constexpr TBuiltInConstant BuiltInConstants[] = {
    {"QMTitleViewer", "Quillenmark viewer"},
    {"QMTitleDiff", "Quillenmark Diff & Sync"},
    {"QMTitleOperation", "Quillenmark file operation"},
    {"QMUnexpectedError", "Unexpected error"},
    {"QMPortable", "Portable"},
    {"QMClose", "Close"},
    {"QMOpsTrdCopy", "Copy"},
    {"QMOpsTrdDelete", "Delete"},
    {"QMOpsTrdMove", "Move"},
    {"QMOpsTrdRename", "Renaming"},
    {"QMUnitByte", "B"},
    {"QMUnitKB", "KB"},
    {"QMUnitMB", "MB"},
    {"QMUnitGB", "GB"},
    {"QMUnitTB", "TB"},
    {"QMUnitPB", "PB"},
    {"QMDriveMoreFav", "More..."},
    {"QMOpenWithMenu", "Open with"},
    {"frmMainShellNewInVirtual", "No Item can be added to this path"},
    {"QMSettingsNotRead",
     "The settings file \"%1\" could not be read (%2). Default settings are used, and the file is left as it is."},
    {"QMSettingsNotSaved", "The settings could not be saved: %1"},
    {"QMFavoritesNotSaved", "The favorites could not be saved: %1"},
    {"QMStartFolderMissingL", "The folder \"%1\" asked for the left panel does not exist; it shows \"%2\" instead."},
    {"frmSplashInitAppl", "Initializing application..."},
    {"frmSplashLoadSettings", "Loading settings..."},
    {"frmSplashApplySettings", "Applying settings..."},
    {"frmSplashInitLists", "Initializing list views..."},
    {"frmSplashInitTools", "Initializing tools..."},
    {"QMStartFolderMissingR", "The folder \"%1\" asked for the right panel does not exist; it shows \"%2\" instead."},
    {"QMSkinNotFound", "The skin \"%1\" was not found: the skin \"%2\" is shown, and \"%1\" stays the chosen one."},
    {"QMDialogOpenSelectFile", "Select a file"},
    {"QMDialogOpenSelectDir", "Select a folder"},
    {"QMDialogFiltersAllFiles", "All Files"},
    {"QMDialogFiltersIcon", "Icon Files"},
    {"frmAppBarSendTo", "Send to:"},
    {"frmAppBarSendToHint", ".::Drop files on this item to execute the action::."},
    {"frmAppBarPath", "Path:"},
    {"frmAppBarParams", "Params:"},
    {"frmAppBarStartDir", "Start folder:"},
    {"frmAppBarRunAs", "Will run after a prompt to set other credentials (Run As command)"},
    {"frmAppBarRemSeparator", "Remove separator"},
    {"frmAppBarRemButton", "Remove button"},
    {"frmAppBarEmptyHint", "Drop programs, files or folders here to launch them from this bar"},
    {"frmAppBarNoPathItem", "The path of the item doesn't exist!"},
    {"frmAppBarNoPathIcon", "The path of the icon doesn't exist!"},
    {"frmAppBarErrorIcon", "The selected file is not a supported icon container"},
    {"frmAppBarSeparator", "Separator"},
    {"frmAppBarWindowModeNote",
     "Kept with the entry; how a program's window opens is up to the program and the desktop."},
    {"frmAppBarWinModeHidden", "HIDDEN"},
    {"frmAppBarWinModeNormal", "NORMAL"},
    {"frmAppBarWinModeMinimized", "MINIMIZED"},
    {"frmAppBarWinModeMaximized", "MAXIMIZED"},
    {"frmAppBarWinModeNotActive", "NOT ACTIVATED"},
    {"QMConfirmApplyChanges", "Some changes have been made.\r\nDo you want to apply the changes?"},
    {"QMConfirmRemoveAllItems", "Are you sure you want to remove all the items?"},
    {"QMAppBarBadCommand", "\"%1\" cannot be started: %2"},
    {"QMAppBarNoCacheFolder",
     "The folder \"%1\" cannot be created: the launcher bar's icons are not kept for the next start."},
    {"QMAppBarNotSaved", "The launcher bar could not be saved to \"%1\": %2"},
};

// A language file larger than this is not a language file.
constexpr qint64 MaxLangFileSize = 16 * 1024 * 1024;

const QLatin1String HeaderSection("Header");
const QLatin1String ConstantsSection("$CONSTANTS");

// Resolves the escapes in one pass from left to right, so a doubled backslash is used up before
// the letter after it is seen: the four characters \\nx become \nx, with no line feed.
QString Unescaped(const QString &Value)
{
    QString text;
    text.reserve(Value.size());
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value.at(i);
        // A backslash at the very end has nothing to escape and is kept; this test also keeps the
        // ++i below inside the string.
        if (c != u'\\' || i + 1 == Value.size()) {
            text += c;
            continue;
        }
        switch (Value.at(++i).unicode()) {
        case u'n': text += u'\n'; break;
        case u'r': text += u'\r'; break;
        case u't': text += u'\t'; break;
        case u'\\': text += u'\\'; break;
        // An unknown escape keeps both characters, so \q stays \q.
        default: text += c, text += Value.at(i); break;
        }
    }
    return text;
}

// The "key=value" lines of a section as a table keyed in lower case.
QHash<QString, QString> SectionTexts(const foundation::TMemIniFile &Ini, const QString &Section)
{
    QHash<QString, QString> texts;
    // Only the key is trimmed: spaces after the equals sign belong to the text. The split is at
    // the first equals sign, so a text may contain more of them. When two lines give the same key,
    // the later one replaces the earlier.
    for (const QString &line : Ini.ReadSectionValues(Section)) {
        const qsizetype equals = line.indexOf(u'=');
        const QString key = line.left(equals).trimmed();
        if (!key.isEmpty())
            texts.insert(key.toLower(), Unescaped(line.mid(equals + 1)));
    }
    return texts;
}

std::unique_ptr<foundation::TMemIniFile> OpenLangFile(const QString &FileName)
{
    const QFileInfo info(FileName);
    // The size is checked before parsing, so an oversized file is never loaded. A missing file or
    // a folder fails isFile and ends here too, without a warning.
    if (!info.isFile() || info.size() > MaxLangFileSize)
        return nullptr;
    // The parser reports failure by throwing; turning that into a null pointer lets one bad file
    // be skipped while a scan goes on.
    try {
        return std::make_unique<foundation::TMemIniFile>(FileName);
    } catch (const foundation::EIniFileError &error) {
        qWarning("Language file skipped: %s", error.what());
        return nullptr;
    }
}

} // namespace

bool IsRightToLeftLanguage(int LangID)
{
    constexpr int Arabic = 0x01, Hebrew = 0x0D, Urdu = 0x20, Persian = 0x29, Syriac = 0x5A, Divehi = 0x65;
    // The low ten bits hold the primary language, the bits above them the regional variant. 1025
    // is 0x0401 and leaves 0x01, Arabic; 1036 is 0x040C and leaves 0x0C, which is not in the list.
    switch (LangID & 0x3FF) {
    case Arabic:
    case Hebrew:
    case Urdu:
    case Persian:
    case Syriac:
    case Divehi:
        // A negative number can leave the same low bits, as -1023 leaves 0x01, so the sign is
        // checked as well.
        return LangID > 0;
    default:
        return false;
    }
}

TLanguageManager::TLanguageManager()
{
    // The built-in entry must stay first: SetCurrentLanguageID starts its search after index 0,
    // because this entry has no file to load.
    FLanguages.append({0, QString(), QStringLiteral("English")});
}

int TLanguageManager::ReadLangFileID(const QString &FileName)
{
    const std::unique_ptr<foundation::TMemIniFile> ini = OpenLangFile(FileName);
    if (!ini)
        return 0;
    const int id = ini->ReadInteger(HeaderSection, QStringLiteral("LangID"), 0);
    // Identifiers are 16-bit values, so anything outside 1 to 65535 counts as no identifier and
    // gives 0.
    return id > 0 && id <= 0xFFFF ? id : 0;
}

int TLanguageManager::ScanForLangFiles(const QString &Folder)
{
    int registered = 0;
    const QFileInfoList files =
        QDir(Folder).entryInfoList({QStringLiteral("*.lng")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &file : files) {
        const int id = ReadLangFileID(file.absoluteFilePath());
        // The search covers entries added earlier in this same loop. If a.lng and b.lng both carry
        // 1036, a.lng comes first by name and b.lng is skipped. Scanning a folder again registers
        // nothing twice for the same reason.
        const bool known = std::any_of(FLanguages.cbegin(), FLanguages.cend(),
                                       [id](const TLanguageEntry &entry) { return entry.LangID == id; });
        if (id == 0 || known)
            continue;
        FLanguages.append({id, file.absoluteFilePath(), file.completeBaseName()});
        ++registered;
    }
    return registered;
}

bool TLanguageManager::LoadLangFile(const QString &FileName)
{
    // The file is opened before either table is touched, so a false result leaves them as they
    // were.
    const std::unique_ptr<foundation::TMemIniFile> ini = OpenLangFile(FileName);
    if (!ini)
        return false;
    FConstants = SectionTexts(*ini, ConstantsSection);
    FFormTexts.clear();
    // Every section other than the header and the constants is taken as a form, whether or not a
    // form of that name exists.
    for (const QString &section : ini->ReadSections()) {
        const QString form = section.toLower();
        // A repeated section name reads as its first section, taken once.
        if (section.compare(HeaderSection, Qt::CaseInsensitive) != 0
            && section.compare(ConstantsSection, Qt::CaseInsensitive) != 0 && !FFormTexts.contains(form))
            FFormTexts.insert(form, SectionTexts(*ini, section));
    }
    return true;
}

void TLanguageManager::SetCurrentLanguageID(int LangID)
{
    // Kept for the comparison at the end, since the current identifier is set to 0 before the new
    // file is tried.
    const int previous = FCurrentLanguageID;
    const auto entry = std::find_if(FLanguages.cbegin() + 1, FLanguages.cend(),
                                    [LangID](const TLanguageEntry &e) { return e.LangID == LangID; });
    // Clearing first means that a failed load leaves the built-in constants in force and not the
    // previous language's texts.
    FConstants.clear();
    FFormTexts.clear();
    FCurrentLanguageID = 0;
    // Asking for the default language loads no file, even if one is registered for it, and the
    // current identifier stays 0.
    if (LangID != FDefaultLanguageID && entry != FLanguages.cend() && LoadLangFile(entry->FileName))
        FCurrentLanguageID = LangID;
    // Going from 1036 to an unknown identifier ends at 0 and signals. Choosing 1036 again also
    // signals, because its file has been read anew and its texts may differ. Going from 0 to 0
    // stays silent.
    if (FCurrentLanguageID != previous || FCurrentLanguageID != 0)
        Q_EMIT LanguageChanged();
}

QString TLanguageManager::Constant(const QString &Key) const
{
    // A translation that is present but empty is still returned; only an absent key falls through
    // to the built-in table.
    const auto translated = FConstants.constFind(Key.toLower());
    if (translated != FConstants.cend())
        return *translated;
    for (const TBuiltInConstant &constant : BuiltInConstants)
        if (Key.compare(QLatin1String(constant.Key), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(constant.Text);
    return Key;
}

QString TLanguageManager::FormText(const QString &FormName, const QString &Key, const QString &Default) const
{
    // Form texts have no built-in table, so a missing section and a missing key both give the
    // caller's Default.
    const auto form = FFormTexts.constFind(FormName.toLower());
    if (form == FFormTexts.cend())
        return Default;
    return form->value(Key.toLower(), Default);
}

// The language starts out as the built-in one; files have to be scanned and one selected before
// translations appear.
TLanguageManager &LanguageManager()
{
    static TLanguageManager manager;
    return manager;
}

QString LangConst(const char *Key)
{
    return LanguageManager().Constant(QLatin1String(Key));
}

} // namespace foundation
