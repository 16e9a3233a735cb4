/*
 * Tests for creating new files, folders, links and copies of templates, run against a private home
 * directory. The fixture points the environment at that home and loads the entries from its
 * templates folder, so each test begins with two known entries and an empty target folder. The
 * tests then check the loaded entries, the menu and combo built from them, and what
 * CreateShellNewItem leaves on disk and returns through its path and error arguments. The
 * environment, the entry list and the AskShortcutTarget hook outlive a single test, so they have
 * to be put back afterwards.
 */
#include "support/TempDir.h"

#include "foundation/libShellNew.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeDatabase>
#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the global
// namespace beside QString. Inside the anonymous namespace below, failed comparisons would no
// longer print through it.
void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

using namespace foundation;

namespace {

// The marker text keeps a file that can't be opened distinct from an empty one, so a content check
// fails with a telling value.
QByteArray ContentOf(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A home of the test's own whose user-dirs.dirs names "Vorlagen" as the
// templates folder, holding a text and an HTML template.
class ShellNewTest : public TempDirTest {
protected:
    // The order matters: the environment and the template files must be in place before
    // LoadShellNewEntries runs, and the loaded flag is cleared first so that a load from an
    // earlier test doesn't count.
    void SetUp() override
    {
        SavedHome = qgetenv("HOME");
        SavedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(pathOf(QStringLiteral("home"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(pathOf(QStringLiteral("home/.config"))));
        writeFile(QStringLiteral("home/.config/user-dirs.dirs"), "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n");
        writeFile(QStringLiteral("home/Vorlagen/Text.txt"), "template text\n");
        writeFile(QStringLiteral("home/Vorlagen/Page.html"), "<html></html>\n");
        Target = makeDir(QStringLiteral("target"));
        ShellNewLoaded = false;
        LoadShellNewEntries();
    }

    void TearDown() override
    {
        qputenv("HOME", SavedHome);
        qputenv("XDG_CONFIG_HOME", SavedConfig);
        ShellNewLoaded = false;
        ShellNewEntries.clear();
    }

    // The index found here serves both to address ShellNewEntries and as the Kind given to
    // CreateShellNewItem. It is -1 when no entry has the extension, which is not a valid list
    // index.
    int EntryOf(const QString &Extension) const
    {
        for (int i = 0; i < ShellNewEntries.size(); ++i)
            if (ShellNewEntries[i].Extension == Extension)
                return i;
        return -1;
    }

    QString Target;
    QByteArray SavedHome;
    QByteArray SavedConfig;
};

TEST_F(ShellNewTest, ListsTheTemplatesFolderNamedByTheUserDirs)
{
    EXPECT_EQ(ShellNewTemplatesFolder(), pathOf(QStringLiteral("home/Vorlagen")));
    // Stops the test before the indexing below if the list doesn't hold exactly the two templates.
    ASSERT_EQ(ShellNewEntries.size(), 2);
    const TFileNew &text = ShellNewEntries[EntryOf(QStringLiteral(".txt"))];
    // The expected description is asked from the MIME database rather than written out, since its
    // wording depends on the system's language.
    EXPECT_EQ(text.FileType, QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment());
    EXPECT_EQ(text.CreationMode, cmFileName);
    EXPECT_EQ(text.CreationMedium, pathOf(QStringLiteral("home/Vorlagen/Text.txt")));
}

TEST_F(ShellNewTest, MenuAndComboListTheFixedKindsThenTheEntries)
{
    QMenu menu;
    // Starts at a value other than 1, so the check after the trigger passes only if the callback
    // ran with entry 1.
    int clicked = 1000;
    FillShellNewSubmenu(&menu, [&clicked](int Kind) { clicked = Kind; });
    const QList<QAction *> actions = menu.actions();
    ASSERT_EQ(actions.size(), 6);
    // Three fixed kinds, a separator and two entries make six actions. The captions are taken from
    // the list itself, so the test doesn't depend on which template comes first.
    const QList<std::pair<QString, int>> expected{
        {QStringLiteral("Simple file"), snSimpleFile},
        {QStringLiteral("Folder"), snFolder},
        {QStringLiteral("Shortcut"), snShortcut},
        {QString(), snSeparatorTag},
        {ShellNewCaption(ShellNewEntries[0]), 0},
        {ShellNewCaption(ShellNewEntries[1]), 1},
    };
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actions[i]->text(), expected[i].first) << i;
        EXPECT_EQ(actions[i]->data().toInt(), expected[i].second) << i;
    }
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_TRUE(ShellNewCaption(ShellNewEntries[EntryOf(QStringLiteral(".txt"))]).endsWith(QLatin1String(" [.txt]")));
    actions[5]->trigger();
    EXPECT_EQ(clicked, 1);

    QComboBox combo;
    FillShellNewCombo(&combo);
    // The combo has no separator: three fixed kinds plus two entries give five items, and item 4
    // carries entry index 1, where the menu has it at position 5.
    ASSERT_EQ(combo.count(), 5);
    EXPECT_EQ(combo.itemText(1), QStringLiteral("Folder"));
    EXPECT_EQ(combo.itemData(4).toInt(), 1);
}

TEST_F(ShellNewTest, TakesTheFirstFreeNameAndNeverReplaces)
{
    // With the plain name and "(2)" both taken, the next free name is "New File (3)".
    writeFile(QStringLiteral("target/New File"), "keep 1");
    writeFile(QStringLiteral("target/New File (2)"), "keep 2");
    QString created;
    QString error;
    ASSERT_TRUE(CreateShellNewItem(snSimpleFile, Target, created, QString(), error)) << error.toStdString();
    EXPECT_EQ(created, pathOf(QStringLiteral("target/New File (3)")));
    EXPECT_EQ(QFileInfo(created).size(), 0);
    EXPECT_EQ(ContentOf(pathOf(QStringLiteral("target/New File"))), "keep 1");

    // A file of the folder's default name is skipped too.
    writeFile(QStringLiteral("target/New Folder"), "a file");
    ASSERT_TRUE(CreateShellNewItem(snFolder, Target, created, QString(), error));
    EXPECT_EQ(created, pathOf(QStringLiteral("target/New Folder (2)")));
    EXPECT_TRUE(QFileInfo(created).isDir());
}

TEST_F(ShellNewTest, ATemplateIsCopiedUnderTheDefaultOrTheTypedName)
{
    const int text = EntryOf(QStringLiteral(".txt"));
    QString created;
    QString error;
    ASSERT_TRUE(CreateShellNewItem(text, Target, created, QString(), error)) << error.toStdString();
    EXPECT_EQ(QFileInfo(created).fileName(), QStringLiteral("New %1.txt").arg(ShellNewEntries[text].FileType));
    EXPECT_EQ(ContentOf(created), "template text\n");

    // Typed with or without the suffix, the file gets it once.
    ASSERT_TRUE(CreateShellNewItem(text, Target, created, QStringLiteral("notes"), error));
    EXPECT_EQ(created, pathOf(QStringLiteral("target/notes.txt")));
    // The typed suffix isn't doubled, and as notes.txt exists by now, the number goes before the
    // suffix: "notes (2).txt".
    ASSERT_TRUE(CreateShellNewItem(text, Target, created, QStringLiteral("notes.txt"), error));
    EXPECT_EQ(created, pathOf(QStringLiteral("target/notes (2).txt")));
    EXPECT_EQ(ContentOf(created), "template text\n");
}

TEST_F(ShellNewTest, FailuresAnswerNoPathAndSayWhy)
{
    const int text = EntryOf(QStringLiteral(".txt"));
    struct TCase {
        const char *Why;
        int Kind;
        QString Folder;
        QString Name;
        QString InError;
    };
    // The entry was loaded in SetUp and stays in the list, so its index remains valid while the
    // template behind it is gone.
    QFile::remove(pathOf(QStringLiteral("home/Vorlagen/Text.txt")));
    writeFile(QStringLiteral("plain"), "not a folder");
    const QList<TCase> cases{
        {"template gone", text, Target, QString(), QStringLiteral("Text.txt")},
        {"parent segment", snSimpleFile, Target, QStringLiteral(".."), QStringLiteral("\"..\"")},
        {"separator", snFolder, Target, QStringLiteral("a/b"), QStringLiteral("\"a/b\"")},
        {"folder is a file", snSimpleFile, pathOf(QStringLiteral("plain")), QStringLiteral("x"),
         QStringLiteral("plain/x")},
        {"unknown kind", 7, Target, QString(), QStringLiteral("7")},
    };
    for (const TCase &c : cases) {
        // Filled beforehand so that the check for an empty path proves the call cleared it.
        QString created = QStringLiteral("stale");
        QString error;
        EXPECT_FALSE(CreateShellNewItem(c.Kind, c.Folder, created, c.Name, error)) << c.Why;
        EXPECT_TRUE(created.isEmpty()) << c.Why;
        EXPECT_TRUE(error.contains(c.InError)) << c.Why << ": " << error.toStdString();
    }
    // Hidden entries are listed too, so a leftover of any failed case would show up here.
    EXPECT_EQ(QDir(Target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_F(ShellNewTest, ALinkIsNamedAfterItsTarget)
{
    const QString target = writeFile(QStringLiteral("elsewhere/report.pdf"), "pdf");
    writeFile(QStringLiteral("target/report.pdf"), "taken");
    // The hook is shared state, restored on the last line. The checks between use EXPECT, not
    // ASSERT, because an ASSERT that fails returns at once and would leave the replacement in
    // place for later tests.
    const auto saved = AskShortcutTarget;
    AskShortcutTarget = [target] { return target; };
    QString created;
    QString error;
    EXPECT_TRUE(CreateShellNewItem(snShortcut, Target, created, QString(), error));
    EXPECT_EQ(created, pathOf(QStringLiteral("target/report (2).pdf")));
    EXPECT_EQ(QFileInfo(created).symLinkTarget(), target);

    // No target chosen: nothing made, nothing to report.
    AskShortcutTarget = [] { return QString(); };
    // The path still holds the link made above, so finding it empty afterwards shows that a
    // cancelled choice clears it as well.
    EXPECT_FALSE(CreateShellNewItem(snShortcut, Target, created, QString(), error));
    EXPECT_TRUE(created.isEmpty());
    EXPECT_TRUE(error.isEmpty());
    AskShortcutTarget = saved;
}

} // namespace
