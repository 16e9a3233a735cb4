/*
 * These tests run TLanguageManager against small .lng files written to a temporary folder. A scan
 * registers the files whose header carries a usable language ID, and selecting such an ID then
 * loads that file's texts over the built-in ones. Constants and form texts missing from the file
 * fall back to the built-in text, the caller's default or the key itself. Each test scans before
 * it selects, because a language is found only among the scanned files.
 */
#include "foundation/uLanguageManager.h"

#include "support/TempDir.h"

#include <QSignalSpy>

using namespace foundation;

namespace {

class LanguageManagerTest : public TempDirTest {
protected:
    QString langFile(const QString &name, const QByteArray &content) { return writeFile("Lang/" + name, content); }
};

// In the file itself QMSettingsNotSaved holds a backslash followed by n, and later two
// backslashes, so the manager has to decode both. The line without an equals sign and the one with
// an empty key must be passed over without losing the section after them.
const QByteArray French = "; traduction\r\n"
                          "[Header]\r\nLangID=1036\r\n"
                          "[$CONSTANTS]\r\n"
                          "QMUnexpectedError=Erreur inattendue\r\n"
                          "QMSettingsNotSaved=Ligne 1\\nLigne 2\\\\fin\r\n"
                          "this line has no equals sign\r\n"
                          "=no key\r\n"
                          "[frmMainGui]\r\nSpTBXtiREvents.Caption=Journal\r\n";

} // namespace

TEST_F(LanguageManagerTest, RegistersOnlyFilesWhoseHeaderNamesALanguage)
{
    langFile("Français.lng", French);
    // The byte order mark before [Header] must not hide the section name.
    langFile("Deutsch.lng", "\xEF\xBB\xBF[Header]\nLangID=1031\n[$CONSTANTS]\nQMPortable=Tragbar\n");
    langFile("Doppelt.lng", "[Header]\nLangID=1031\n");          // same language again: first file wins
    langFile("NoHeader.lng", "[$CONSTANTS]\nQMPortable=x\n");
    langFile("ZeroID.lng", "[Header]\nLangID=0\n");
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    langFile("Garbage.lng", QByteArray("\x00\xff\xfe\x01[Header\x00LangID=", 17));
    langFile("NotANumber.lng", "[Header]\nLangID=abc\n");
    langFile("Sub/Italiano.lng", "[Header]\nLangID=1040\n");     // only the folder itself is scanned
    langFile("Readme.txt", "[Header]\nLangID=1043\n");

    TLanguageManager manager;
    // The scan counts the two files it registered, while the list has three entries because the
    // built-in language, ID 0, comes first.
    EXPECT_EQ(manager.ScanForLangFiles(pathOf("Lang")), 2);
    ASSERT_EQ(manager.Languages().size(), 3);
    EXPECT_EQ(manager.Languages()[0].LangID, 0);
    EXPECT_EQ(manager.Languages()[1].Name, "Deutsch");
    EXPECT_EQ(manager.Languages()[1].LangID, 1031);
    EXPECT_EQ(manager.Languages()[2].Name, "Français");
    EXPECT_EQ(manager.Languages()[2].LangID, 1036);
}

TEST_F(LanguageManagerTest, FileTextsOverrideBuiltInOnesAndFallBackToThem)
{
    langFile("French.lng", French);
    TLanguageManager manager;
    manager.ScanForLangFiles(pathOf("Lang"));
    // Created after the scan, so it counts only the signals from the two selections below.
    QSignalSpy changed(&manager, &TLanguageManager::LanguageChanged);

    EXPECT_EQ(manager.Constant("QMUnexpectedError"), "Unexpected error");
    manager.SetCurrentLanguageID(1036);
    EXPECT_EQ(manager.CurrentLanguageID(), 1036);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(manager.Constant("QMUnexpectedError"), "Erreur inattendue");
    EXPECT_EQ(manager.Constant("qmunexpectederror"), "Erreur inattendue");
    // Backslash n becomes a real line break and the double backslash becomes one.
    EXPECT_EQ(manager.Constant("QMSettingsNotSaved"), "Ligne 1\nLigne 2\\fin");
    EXPECT_EQ(manager.Constant("QMPortable"), "Portable");          // not in the file: built-in
    EXPECT_EQ(manager.Constant("QMNoSuchKey"), "QMNoSuchKey");
    EXPECT_EQ(manager.FormText("frmMainGui", "SpTBXtiREvents.Caption", "Events Log"), "Journal");
    EXPECT_EQ(manager.FormText("frmMainGui", "SpTBXtiRExpl.Caption", "Exploration"), "Exploration");
    EXPECT_EQ(manager.FormText("frmOther", "SpTBXtiREvents.Caption", "x"), "x");

    manager.SetCurrentLanguageID(1049); // no Russian file: back to the built-in texts
    EXPECT_EQ(manager.CurrentLanguageID(), 0);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(manager.Constant("QMUnexpectedError"), "Unexpected error");
    EXPECT_EQ(manager.FormText("frmMainGui", "SpTBXtiREvents.Caption", "Events Log"), "Events Log");
}

TEST_F(LanguageManagerTest, AFileThatTurnedBadKeepsTheBuiltInTexts)
{
    const QString file = langFile("French.lng", French);
    TLanguageManager manager;
    manager.ScanForLangFiles(pathOf("Lang"));
    // Replaced by a folder of that name after the scan: unreadable now.
    QFile::remove(file);
    // The folder can take the name only once the file is gone. The language is still registered,
    // so the failure shows up at selection, which must leave ID 0 current.
    makeDir("Lang/French.lng");
    manager.SetCurrentLanguageID(1036);
    EXPECT_EQ(manager.CurrentLanguageID(), 0);
    EXPECT_EQ(manager.Constant("QMUnexpectedError"), "Unexpected error");
}

// Every section is looked up once: a file of many forms loads in about the
// time it takes to read it.
TEST_F(LanguageManagerTest, AFileOfManySectionsLoadsWhole)
{
    const int forms = 32000;
    QByteArray content = "[Header]\nLangID=1036\n";
    for (int i = 0; i < forms; ++i)
        content += "[frm" + QByteArray::number(i) + "]\nA.Caption=" + QByteArray::number(i) + "\n";
    // Differs from frm0 only in case, so it counts as a repeat and frm0 must still read "0".
    content += "[FRM0]\nA.Caption=a repeated name reads as its first section\n";
    langFile("Many.lng", content);
    TLanguageManager manager;
    manager.ScanForLangFiles(pathOf("Lang"));
    manager.SetCurrentLanguageID(1036);
    ASSERT_EQ(manager.CurrentLanguageID(), 1036);
    // Checks the first, middle and last form: 0, 16000 and 31999. The empty default cannot pass
    // for a number, so a failed lookup shows.
    for (const int form : {0, forms / 2, forms - 1})
        EXPECT_EQ(manager.FormText("frm" + QString::number(form), "A.Caption", {}), QString::number(form));
}
