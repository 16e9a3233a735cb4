#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

// User texts by key: a built-in table of constants (identifier 0, English)
// that a language file of the "Lang/" folder can override. A language file
// is INI text:
//
//   [Header]
//   LangID=1036
//   [$CONSTANTS]
//   QMUnexpectedError=Erreur inattendue
//   [frmMainGui]
//   SpTBXtiLExpl.Caption=Exploration
//
// Its "$CONSTANTS" section overrides constants, and a section named after a
// form overrides that form's texts, keyed by component name and property.
// In values, "\n", "\r", "\t" and "\\" stand for a line feed, a carriage
// return, a tab and a backslash. Lines that are not "key=value" are skipped.
namespace foundation {

// Languages written from right to left (Arabic, Hebrew, Urdu, Persian,
// Syriac, Divehi), by the primary part of their identifier.
bool IsRightToLeftLanguage(int LangID);

struct TLanguageEntry {
    int LangID = 0;
    QString FileName; // empty for the built-in constants
    QString Name;     // the file's name without folder and extension
};

class TLanguageManager : public QObject {
    Q_OBJECT
public:
    TLanguageManager();

    // The language of the built-in constants (0 here).
    int DefaultLanguageID() const { return FDefaultLanguageID; }
    void SetDefaultLanguageID(int LangID) { FDefaultLanguageID = LangID; }
    // 0 while the built-in constants are in force.
    int CurrentLanguageID() const { return FCurrentLanguageID; }
    // Makes the language of that identifier current. An identifier without a
    // registered file, or whose file cannot be read any more, puts the
    // built-in constants in force (current identifier 0). Signals
    // LanguageChanged when the identifier in force changes.
    void SetCurrentLanguageID(int LangID);

    // Registers every "*.lng" file directly in Folder whose header names a
    // non-zero identifier; the first file found for an identifier wins.
    // Answers the number of files registered.
    int ScanForLangFiles(const QString &Folder);
    // Index 0 is the built-in constants; files follow by file name.
    const QList<TLanguageEntry> &Languages() const { return FLanguages; }

    // The text of a constant in the language in force; the built-in text
    // when the language file does not have it; the key itself when the
    // built-in table does not know it either.
    QString Constant(const QString &Key) const;
    // A form's text, "Component.Property" in the form's section, or Default.
    QString FormText(const QString &FormName, const QString &Key, const QString &Default) const;

    // The header identifier of a language file, 0 when it is not one.
    static int ReadLangFileID(const QString &FileName);

Q_SIGNALS:
    void LanguageChanged();

private:
    bool LoadLangFile(const QString &FileName);

    int FDefaultLanguageID = 0;
    int FCurrentLanguageID = 0;
    QList<TLanguageEntry> FLanguages;
    QHash<QString, QString> FConstants;                    // of the file in force, keys in lower case
    QHash<QString, QHash<QString, QString>> FFormTexts;    // form (lower case) -> key (lower case) -> text
};

// The one manager of the process, created on first use.
TLanguageManager &LanguageManager();
// Shorthand for LanguageManager().Constant(Key).
QString LangConst(const char *Key);

} // namespace foundation
