/*
 * Turns command lines with codes such as %f, %F, %1 and %2 into argument lists and compares these
 * with the lists expected. Table tests fix the exact quoting for plain words and for text that a
 * shell will read, and check that a place where no quoting works gives an error instead of a list.
 * The last test hands arguments made from hostile file names to real shells and compares their
 * output with the path, so the quoting is judged by the shells themselves as well as by the
 * tables.
 */
#include "platform/CommandFieldCodes.h"

#include "support/HostileFileNames.h"
#include "support/TempDir.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Splitting and expanding share one Error, so the caller sees a refusal in the same way from
// either stage. The resolver's answer decides what happens to a code: a list replaces it, an empty
// list removes it, and nullopt leaves it as text. That is why %i vanishes in the tables while %x
// stays.
std::optional<QStringList> Expanded(const QString &Command, const QStringList &Files, QString *Error = nullptr)
{
    const std::optional<TCommandWords> words = SplitCommandWords(Command, TUnclosedQuote::Refuse, Error);
    if (!words)
        return std::nullopt;
    return ExpandFieldCodes(*words, [&](QChar Code) -> std::optional<QStringList> {
        // mid() gives an empty list when there are no files, where taking the first element would
        // be out of range.
        if (Code == u'f')
            return Files.mid(0, 1);
        if (Code == u'F')
            return Files;
        if (Code == u'i')
            return QStringList();
        return std::nullopt;
    }, Error);
}

} // namespace

// A lone code is arguments of their own; text around a code without quotes
// is one argument; a quoted text is a shell's, where the file goes in quoted
// for the place it stands.
TEST(CommandFieldCodes, FilesAreArgumentsOrQuotedForTheShellText)
{
    const QString file = QStringLiteral("/t/it's \"$x\" \\ `y`");
    const QString second = QStringLiteral("/t/two");
    // Commands are escaped for C++ and again for the splitter's double quotes, so \\\"%f\\\" in
    // the source becomes "%f" in the shell text.
    const struct {
        const char *Command;
        QStringList Expected;
    } cases[] = {
        {"edit %f", {"edit", file}},
        {"edit \"%f\"", {"edit", file}},
        {"edit %F --end", {"edit", file, second, "--end"}},
        {"edit --file=%f", {"edit", "--file=" + file}},
        {"edit %i %x 100%% %", {"edit", "%x", "100%", "%"}},
        {"sh -c \"ls -l %f\"", {"sh", "-c", "ls -l '/t/it'\\''s \"$x\" \\ `y`'"}},
        {"sh -c \"ls -l %F\"", {"sh", "-c", "ls -l '/t/it'\\''s \"$x\" \\ `y`' '/t/two'"}},
        {"sh -c \"ls '%f'\"", {"sh", "-c", "ls '/t/it'\\''s \"$x\" \\ `y`'"}},
        {"sh -c \"ls \\\"%f\\\"\"", {"sh", "-c", "ls \"/t/it's \\\"\\$x\\\" \\\\ \\`y\\`\""}},
        {"sh -c \"ls \\$(cat %f)\"", {"sh", "-c", "ls $(cat '/t/it'\\''s \"$x\" \\ `y`')"}},
        {"bash -c \"ls \\$'%f'\"", {"bash", "-c", "ls $'/t/it\\'s \"$x\" \\\\ `y`'"}},
        {"sh -c \"ls \"%f", {"sh", "-c", "ls '/t/it'\\''s \"$x\" \\ `y`'"}},
        {"sh -c \"ls %i%x\"", {"sh", "-c", "ls %x"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Expanded(QString::fromUtf8(c.Command), {file, second}), c.Expected) << c.Command;
}

// Where a shell would read what stands before the code together with the
// file's first character, or inside backquotes, no quoting keeps the file
// data: such a command is refused with the code named.
TEST(CommandFieldCodes, PlacesNoQuotingMakesSafeAreRefused)
{
    // Once split, the shell texts are echo \%f, echo $%f, echo `ls %f` and echo "$%f". In the
    // first the backslash would swallow the quote put before the name; in the second the dollar
    // would turn '...' into $'...', where backslashes are escapes.
    for (const char *command : {"sh -c \"echo \\\\%f\"", "sh -c \"echo \\$%f\"", "sh -c \"echo \\`ls %f\\`\"",
                                "sh -c \"echo \\\"\\$%f\\\"\""}) {
        QString error;
        EXPECT_EQ(Expanded(QString::fromUtf8(command), {"/t/a"}, &error), std::nullopt) << command;
        EXPECT_TRUE(error.contains("%f")) << command << " " << error.toStdString();
    }
    QString error;
    EXPECT_EQ(SplitCommandWords("edit \"%f", TUnclosedQuote::Refuse, &error), std::nullopt);
    EXPECT_TRUE(error.contains("unclosed quote"));
    // In this mode the end of the text closes the quote, so the same line still gives the two
    // words edit and /t/a.
    const std::optional<TCommandWords> lenient = SplitCommandWords("edit \"%f", TUnclosedQuote::EndsTheLine);
    ASSERT_TRUE(lenient);
    EXPECT_EQ(ExpandFieldCodes(*lenient, [](QChar) { return QStringList{"/t/a"}; }), (QStringList{"edit", "/t/a"}));
}

// Paths that no code used follow at the end in their own order. With /a and /b, "-x %2" gives -x,
// /b and then /a. A number beyond the paths, such as %3 here, stays as text, just like %s.
TEST(CommandFieldCodes, UserCommandLinesAppendAPathWhoseCodeIsMissing)
{
    const struct {
        const char *Parameters;
        QStringList Expected;
    } cases[] = {
        {"", {"/a", "/b"}},
        {"-x %2 %1", {"-x", "/b", "/a"}},
        {"-x %2", {"-x", "/b", "/a"}},
        {"--title=%1 %3 %s", {"--title=/a", "%3", "%s", "/b"}},
        {"\"%1\" \"%2\"", {"/a", "/b"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UserCommandArguments(QString::fromUtf8(c.Parameters), {"/a", "/b"}), c.Expected) << c.Parameters;
}

class CommandFieldCodesShellTest : public TempDirTest {};

// Real shells run commands filled with hostile names: each prints the name
// it was given, and none runs a command hidden in a name.
TEST_F(CommandFieldCodesShellTest, AShellReadsEachNameBackAsItself)
{
    // Without bash only the $'...' command is skipped, because a plain sh need not know that
    // quoting.
    const bool haveBash = !QStandardPaths::findExecutable("bash").isEmpty();
    // printf %s adds no newline, so the output can equal the path exactly. The two commands with
    // $0 pass the path as an argument of its own, outside the script.
    const struct {
        const char *Program;
        const char *Parameters;
    } commands[] = {
        {"/bin/sh", "-c \"printf %s %1\""},
        {"/bin/sh", "-c \"printf %s '%1'\""},
        {"/bin/sh", "-c \"printf %s \\\"%1\\\"\""},
        {"/bin/sh", "-c \"printf %s \\\"\\$(printf %s %1)\\\"\""},
        {"/bin/sh", "-c \"printf %s \\\"\\$(printf %s \\\"%1\\\")\\\"\""},
        {"/bin/sh", "-c \"printf %s \"%1"},
        {"/bin/sh", "-c \"printf %s \\\"\\$0\\\"\" %1"},
        {"/bin/sh", "-c \"printf %s \\\"\\$0\\\"\" \"%1\""},
        {"bash", "-c \"printf %s \\$'%1'\""},
    };
    for (const QString &name : HostileFileNames()) {
        const QString file = writeFile(name);
        for (const auto &command : commands) {
            if (!haveBash && QLatin1String(command.Program) == QLatin1String("bash"))
                continue;
            const std::optional<QStringList> arguments = UserCommandArguments(command.Parameters, {file});
            ASSERT_TRUE(arguments) << command.Parameters;
            QProcess shell;
            shell.setWorkingDirectory(path());
            shell.start(command.Program, *arguments);
            ASSERT_TRUE(shell.waitForFinished(10000));
            EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), file)
                << command.Parameters << " with " << name.toStdString();
            EXPECT_FALSE(QFileInfo::exists(pathOf(HostileMarker))) << command.Parameters << " ran " << name.toStdString();
            // Removing the marker after each run keeps one failure from being reported again for
            // the commands that follow.
            QFile::remove(pathOf(HostileMarker));
        }
    }
}
