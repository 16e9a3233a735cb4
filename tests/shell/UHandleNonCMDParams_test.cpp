/*
 * Checks how a raw command line is split into arguments and how a list is built into one again. A
 * table of lines goes through the list, count and single-argument calls, which must agree; further
 * tests cover argument 0, the returned scan position and the round trip.
 */
#include "shell/UHandleNonCMDParams.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace shell;

TEST(CommandLineSplitter, TakesArgumentsApartByBlanksAndQuotes)
{
    // The leading program name is dropped, quoted or not. Empty quotes standing alone are an
    // argument, but inside a word they vanish, so a""b gives ab. A null character ends the line.
    const struct {
        QString commandLine;
        QStringList arguments;
    } cases[] = {
        {R"(prog "/tmp/My Folder" word)", {"/tmp/My Folder", "word"}},
        {R"(prog "" -QMLeft /x)", {"", "-QMLeft", "/x"}},
        {R"(prog -QMLeft "" -QMRight /srv/data "")", {"-QMLeft", "", "-QMRight", "/srv/data", ""}},
        {R"(prog a""b "")", {"ab", ""}},
        {"\"/opt/my prog\"\t-a  \n-b", {"-a", "-b"}},
        {R"(prog a"b c"d)", {"ab cd"}},
        {R"(prog "unterminated quote)", {"unterminated quote"}},
        {"prog", {}},
        {"prog  \t ", {}},
        {QString("prog a") + QChar(0) + " b", {"a"}},
        {"", {}},
    };
    for (const auto &c : cases) {
        const std::string label = c.commandLine.toStdString();
        EXPECT_EQ(ParamsOf(c.commandLine), c.arguments) << label;
        EXPECT_EQ(ParamCountOf(c.commandLine), c.arguments.size()) << label;
        for (int i = 0; i < c.arguments.size(); ++i)
            EXPECT_EQ(ParamStrOf(i + 1, c.commandLine), c.arguments[i]) << label;
        EXPECT_EQ(ParamStrOf(int(c.arguments.size()) + 5, c.commandLine), QString()) << label;
    }
}

TEST(CommandLineSplitter, ArgumentZeroIsThisExecutable)
{
    EXPECT_EQ(ParamStrOf(0, "whatever -x"), QCoreApplication::applicationFilePath());
}

TEST(CommandLineSplitter, ReturnsThePositionAfterTheArgument)
{
    QString param;
    const QString line = R"(  "a b" c)";
    const qsizetype next = GetParamStrFrom(line, 0, param);
    EXPECT_EQ(param, "a b");
    // The opening quote is at 2 and the closing one at 6, so scanning resumes at the blank at 7.
    EXPECT_EQ(next, 7);
}

TEST(CommandLineSplitter, BuiltCommandLinesReadBackUnchanged)
{
    const QStringList arguments = {"/usr/bin/quillenmark", "-QMLeft", "/tmp/a b", "-QMRight", "/tmp/tab\there",
                                   "/tmp/ünïcode", "", "-QMLeft", "", ""};
    EXPECT_TRUE(CommandLineCanCarry(arguments));
    EXPECT_EQ(ParamsOf(BuildCommandLine(arguments)), arguments.mid(1));
    // Quotes only group and have no escape, so an argument containing one cannot be written.
    EXPECT_FALSE(CommandLineCanCarry({"prog", R"(/tmp/quote"d)"}));
}
