/*
 * Checks how desktop entries are read and turned into commands. A command text is split into
 * arguments, its field codes are replaced by files, and the command lines come back in an optional
 * that has no value when the text is refused. The shell test goes further and runs the built
 * command, comparing its output with the file's path. Parsing an entry and scanning directories
 * for applications are tested on their own, the scan on a small tree of entry files in a temporary
 * directory.
 */
#include "shell/uDesktopEntries.h"

#include "support/HostileFileNames.h"
#include "support/TempDir.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace shell;

TEST(DesktopEntries, ArgumentsSplitByTheEntryRules)
{
    struct Case {
        const char *Text;
        QStringList Expected;
    };
    // Blanks separate arguments outside quotes, and a quoted part joins the text it touches, so
    // a"b c"d gives the single argument ab cd. A pair of quotes with nothing inside gives one
    // empty argument, while blanks alone give none.
    const Case cases[] = {
        {"prog a  b", {"prog", "a", "b"}},
        {"\"my prog\" \"a b\"", {"my prog", "a b"}},
        {R"("say \"hi\"" "\$HOME" "back\\slash" "\`x\`")", {R"(say "hi")", "$HOME", R"(back\slash)", "`x`"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"   ", {}},
        // A path with a quote in it stays one argument when quoted.
        {R"("/tmp/a\"b.txt")", {R"(/tmp/a"b.txt)"}},
    };
    for (const Case &c : cases) {
        // Filled beforehand so that the comparison also proves that a successful split replaces
        // old contents instead of appending to them.
        QStringList arguments{"stale"};
        EXPECT_TRUE(SplitDesktopArguments(QString::fromUtf8(c.Text), arguments)) << c.Text;
        EXPECT_EQ(arguments, c.Expected) << c.Text;
    }
    // An unclosed quote makes the split fail, and the caller's list must then keep what it held.
    QStringList untouched{"kept"};
    EXPECT_FALSE(SplitDesktopArguments("prog \"open", untouched));
    EXPECT_EQ(untouched, QStringList{"kept"});
}

TEST(DesktopEntries, FieldCodesTakeTheFilesAsWholeArguments)
{
    const QStringList files{"/tmp/a b.txt", "/tmp/c\"d.txt"};
    struct Case {
        QStringList Exec;
        QStringList Extra;
        QList<QStringList> Expected;
    };
    // %F and %U put both files into one command, whereas %f yields one command per file and keeps
    // text around it, such as --file=. %i, %c and %k vanish here, and %% becomes one percent sign.
    // A command without a file code gets the files at its end. Extra arguments go right behind the
    // program, ahead of the files.
    const Case cases[] = {
        {{"edit", "%F"}, {}, {{"edit", "/tmp/a b.txt", "/tmp/c\"d.txt"}}},
        {{"edit", "%U", "--end"}, {"-x"}, {{"edit", "-x", "/tmp/a b.txt", "/tmp/c\"d.txt", "--end"}}},
        {{"view", "%f"}, {}, {{"view", "/tmp/a b.txt"}, {"view", "/tmp/c\"d.txt"}}},
        {{"view", "--file=%f"}, {}, {{"view", "--file=/tmp/a b.txt"}, {"view", "--file=/tmp/c\"d.txt"}}},
        {{"run", "%i", "%c", "%k", "100%%"}, {}, {{"run", "100%", "/tmp/a b.txt", "/tmp/c\"d.txt"}}},
        {{"plain"}, {"-v"}, {{"plain", "-v", "/tmp/a b.txt", "/tmp/c\"d.txt"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DesktopCommandLines(c.Exec.join(u' '), c.Extra, files), c.Expected) << c.Exec.join(' ').toStdString();
    // Without files %f drops out and one command remains. An empty text gives an empty list, which
    // is not the std::nullopt of a refusal.
    EXPECT_EQ(DesktopCommandLines("view %f", {}, {}), (QList<QStringList>{{"view"}}));
    EXPECT_EQ(DesktopCommandLines("", {}, files), QList<QStringList>());
}

// A file in a shell text of the command reaches the shell quoted: a real
// shell prints each hostile name back and runs nothing hidden in it. A
// command whose program is a field code is refused.
class DesktopShellTextTest : public TempDirTest {};

TEST_F(DesktopShellTextTest, AShellTextGetsEachFileAsOneQuotedWord)
{
    for (const QString &name : HostileFileNames()) {
        const QString file = writeFile(name);
        // The file stands bare, inside double quotes and inside single quotes, as each place needs
        // its own quoting. %%s reaches the shell as %s, and printf adds no newline, so the output
        // can equal the path exactly.
        for (const char *exec : {"sh -c \"printf %%s %f\"", "sh -c \"printf %%s \\\"%f\\\"\"",
                                 "sh -c \"printf %%s '%f'\""}) {
            const std::optional<QList<QStringList>> commands = DesktopCommandLines(exec, {}, {file});
            ASSERT_TRUE(commands && commands->size() == 1) << exec;
            QStringList command = commands->first();
            QProcess shell;
            // A marker created under a relative name lands in this directory, where the check
            // below looks for it.
            shell.setWorkingDirectory(path());
            // start takes the list by reference, so it sees the list without the program whichever
            // argument is evaluated first.
            shell.start(command.takeFirst(), command);
            ASSERT_TRUE(shell.waitForFinished(10000));
            EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), file) << exec << " " << name.toStdString();
            EXPECT_FALSE(QFileInfo::exists(pathOf(HostileMarker))) << exec << " ran " << name.toStdString();
            // Removed so that one failing name is not blamed on the names after it.
            QFile::remove(pathOf(HostileMarker));
        }
    }
    QString error;
    EXPECT_EQ(DesktopCommandLines("%f --run", {}, {pathOf("x")}, &error), std::nullopt);
    EXPECT_TRUE(error.contains("field code")) << error.toStdString();
    // A program word that comes to nothing would hand its place to the file.
    for (const QString &exec : {QStringLiteral("\"\" %f"), QString::fromUtf16(u"%\0 % %f", 7)}) {
        // Emptied each round, otherwise the message for the first text could satisfy the check on
        // the second.
        error.clear();
        EXPECT_EQ(DesktopCommandLines(exec, {}, {pathOf("x")}, &error), std::nullopt) << exec.toStdString();
        EXPECT_TRUE(error.contains("no program")) << error.toStdString();
    }
}

TEST(DesktopEntries, MainGroupWithEscapesAndLocalisedName)
{
    TDesktopEntry entry;
    // Neither the name in the group before the main one nor the name in the action group may win.
    // For de_AT the entry offers no exact match, so the name for de is taken, and \s in Exec
    // becomes a space.
    ASSERT_TRUE(ParseDesktopEntry("# comment\n[Other]\nName=Wrong\n[Desktop Entry]\nType=Application\nName=Editor\n"
                                  "Name[de]=Bearbeiter\nExec=edit\\s-x %F\nIcon=accessories-text-editor\n"
                                  "NoDisplay=true\nPath=/srv\n[Desktop Action new]\nName=New\n",
                                  "de_AT", entry));
    EXPECT_EQ(entry.Name, "Bearbeiter");
    EXPECT_EQ(entry.Exec, "edit -x %F");
    EXPECT_EQ(entry.Icon, "accessories-text-editor");
    EXPECT_EQ(entry.Path, "/srv");
    EXPECT_TRUE(entry.NoDisplay);
    TDesktopEntry none;
    EXPECT_FALSE(ParseDesktopEntry("[Desktop Entry]\nName=No type\n", {}, none));
    EXPECT_FALSE(ParseDesktopEntry("Type=Application\n", {}, none));
}

class InstalledApplicationsTest : public TempDirTest {};

TEST_F(InstalledApplicationsTest, ShownApplicationsOnceEachSortedByName)
{
    const auto entry = [](const char *Name, const char *More = "") -> QByteArray {
        return QByteArray("[Desktop Entry]\nType=Application\nName=") + Name + "\nExec=true\n" + More;
    };
    // The home directory comes first in the search, so its zeta wins over the system copy, and its
    // Hidden entry also suppresses the system entry with the same id.
    writeFile("home/applications/zeta.desktop", entry("zeta"));
    writeFile("home/applications/shadowed.desktop", entry("Shadowed", "Hidden=true\n"));
    writeFile("sys/applications/shadowed.desktop", entry("Shadowed system"));
    writeFile("sys/applications/zeta.desktop", entry("Zeta system copy"));
    writeFile("sys/applications/Alpha.desktop", entry("alpha"));
    writeFile("sys/applications/kde/beta.desktop", entry("Beta"));
    writeFile("sys/applications/hidden.desktop", entry("Hidden", "NoDisplay=true\n"));
    writeFile("sys/applications/missing.desktop", entry("Missing", "TryExec=/nonexistent/program\n"));
    writeFile("sys/applications/link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=http://x\n");
    writeFile("sys/applications/notes.txt", entry("Not an entry"));

    const QList<TDesktopEntry> apps = InstalledApplications({pathOf("home"), pathOf("sys")});
    QStringList names;
    QStringList ids;
    for (const TDesktopEntry &app : apps) {
        names << app.Name;
        ids << app.Id;
    }
    // The order ignores case, since a plain comparison would put Beta ahead of alpha. A
    // subdirectory becomes part of the id with a dash: kde/beta.desktop gives kde-beta.desktop.
    EXPECT_EQ(names, (QStringList{"alpha", "Beta", "zeta"}));
    EXPECT_EQ(ids, (QStringList{"Alpha.desktop", "kde-beta.desktop", "zeta.desktop"}));
    EXPECT_EQ(apps.last().FilePath, pathOf("home/applications/zeta.desktop"));
}
