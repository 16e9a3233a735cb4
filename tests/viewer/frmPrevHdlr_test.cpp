/*
 * Covers the way from a file to its thumbnail: reading thumbnailer entries, finding one by MIME
 * type, expanding its Exec line, running the program and showing the picture in the preview frame.
 * The fixture points the XDG variables at a temporary folder holding one entry and a shell script,
 * and the script leaves its arguments in bin/args for the tests to read back. Tests that need
 * another behaviour rewrite the script before the run. RunThumbnailer hands back its image
 * directly, whereas the frame loads in the background, so the frame tests wait for its state to
 * change.
 */
#include "viewer/frmPrevHdlr.h"

#include "platform/FileNameCodec.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "viewer/uThumbnailers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace viewer;

namespace {

// A thumbnailer of our own in a private data folder: a script that writes
// its arguments to a file and copies a prepared picture to the output.
class ThumbnailerTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // The environment belongs to the whole process, so the old values are kept for TearDown
        // before they are overwritten.
        FOldDataDirs = qgetenv("XDG_DATA_DIRS");
        FOldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", pathOf(QStringLiteral("home")).toUtf8());
        // The private folder comes first, and /usr/share stays behind it so that shared data such
        // as the system's MIME database can still be found.
        qputenv("XDG_DATA_DIRS", (pathOf(QStringLiteral("data")) + QLatin1String(":/usr/share")).toUtf8());
        QImage picture(64, 32, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(pathOf(QStringLiteral("picture.png"))));
        // The blank in the script's name forces the Exec line to quote the program. With the
        // arguments -s, size, input and output, $4 is the path where the picture must go.
        Script = writeFile(QStringLiteral("bin/make thumb"),
                           "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n"
                           "cp \"$(dirname \"$0\")/../picture.png\" \"$4\"\n");
        // Without the execute permission the script could not be started.
        QFile::setPermissions(Script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Thumbnailer = WriteThumbnailer(QStringLiteral("data/thumbnailers/test.thumbnailer"), Script);
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_DIRS", FOldDataDirs);
        qputenv("XDG_DATA_HOME", FOldDataHome);
    }

    QString WriteThumbnailer(const QString &Name, const QString &Program)
    {
        QString quoted = Program;
        // The text is unescaped twice, first as an entry value and then as a quoted Exec argument.
        // A quote is therefore written as two backslashes and a quote, which becomes a backslash
        // and a quote, then a plain quote. Backslashes must be replaced first, or those added for
        // the quotes would be multiplied as well.
        quoted.replace(QLatin1String("\\"), QLatin1String("\\\\\\\\")).replace(QLatin1String("\""), QLatin1String("\\\\\""));
        return writeFile(Name, "[Thumbnailer Entry]\nTryExec=" + Program.toUtf8() + "\nExec=\"" + quoted.toUtf8() +
                                   "\" -s %s %i %o\nMimeType=image/x-xfig;\n");
    }
    // Gives the arguments of the last recorded run, one per line of bin/args, or an empty list if
    // that file cannot be opened. Skipping empty parts drops the piece after the final newline.
    QStringList RecordedArguments() const
    {
        QFile file(pathOf(QStringLiteral("bin/args")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QString Script;
    QString Thumbnailer;

private:
    QByteArray FOldDataDirs;
    QByteArray FOldDataHome;
};

TEST(ThumbnailerFileTest, EntriesAndExecLines)
{
    // The Exec under [Other] must be ignored. In the MIME list an escaped semicolon belongs to the
    // name, and the empty pieces left by the doubled semicolon are dropped.
    const auto entry = ParseThumbnailerFile("# comment\n[Other]\nExec=wrong\n[Thumbnailer Entry]\n"
                                            "TryExec=thumb\nExec=thumb -s %s \"%i\" %o\n"
                                            "MimeType=image/x-a;image/x\\;b;;\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->TryExec, QStringLiteral("thumb"));
    EXPECT_EQ(entry->Exec, QStringLiteral("thumb -s %s \"%i\" %o"));
    EXPECT_EQ(entry->MimeTypes, (QStringList{"image/x-a", "image/x;b"}));

    struct Broken {
        const char *Text;
        const char *Reason;
    };
    // Each text lacks one required part, and the reason must say which.
    for (const Broken &b : {Broken{"Exec=a\nMimeType=x/y\n", "no [Thumbnailer Entry]"},
                            Broken{"[Thumbnailer Entry]\nMimeType=x/y\n", "no Exec"},
                            Broken{"[Thumbnailer Entry]\nExec=a %i\n", "no MIME type"}}) {
        QString error;
        EXPECT_FALSE(ParseThumbnailerFile(b.Text, &error));
        EXPECT_TRUE(error.contains(QLatin1String(b.Reason))) << error.toStdString();
    }

    struct Exec {
        const char *Line;
        std::optional<QStringList> Arguments;
    };
    // The path holds a blank, quotes and a shell substitution, which must reach the program as
    // plain text within one argument.
    const QString in = QStringLiteral("/d/-x y\"$(z)\".fig");
    const QString out = QStringLiteral("/t/o.png");
    // Codes are replaced after the line is split, so %i stays one argument despite its blank, and
    // --size=%s becomes --size=128. The semicolon in %i;rm is ordinary text because no shell reads
    // the line. An unclosed quote, an unknown code, a code in place of the program and a blank
    // line give no arguments.
    const Exec cases[] = {
        {"thumb -s %s %i %o", QStringList{"thumb", "-s", "128", in, out}},
        {"thumb --size=%s \"%i\" %u", QStringList{"thumb", "--size=128", in, "file:///d/-x%20y%22$(z)%22.fig"}},
        {"\"/opt/my thumb\" \"a\\\"b\" 100%%", QStringList{"/opt/my thumb", "a\"b", "100%"}},
        {"thumb %i;rm -rf ~", QStringList{"thumb", in + ";rm", "-rf", "~"}},
        // A quoted text with a code is a shell's: the path goes in quoted.
        {"sh -c \"thumb -s %s %i %o\"", QStringList{"sh", "-c", "thumb -s '128' '" + in + "' '" + out + "'"}},
        {"thumb \"%i", std::nullopt},
        {"thumb %x", std::nullopt},
        {"%i -s %s", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Exec &c : cases)
        EXPECT_EQ(ThumbnailerArguments(QString::fromUtf8(c.Line), in, out, 128), c.Arguments) << c.Line;
}

TEST_F(ThumbnailerTest, TheFilesThumbnailerRunsWithOneArgumentPerField)
{
    const QString file = writeFile(QStringLiteral("-rf \"odd\" name.fig"), "#FIG 3.2\n");
    const auto entry = FindThumbnailerForFile(file);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->FileName, Thumbnailer);
    EXPECT_FALSE(FindThumbnailer(QStringLiteral("application/x-no-such-type")));

    QString error;
    const QImage image = RunThumbnailer(*entry, file, 256, ThumbnailerDefaultTimeLimitMs, &error);
    ASSERT_FALSE(image.isNull()) << error.toStdString();
    // The picture comes back at the size the script wrote, although 256 was asked for.
    EXPECT_EQ(image.size(), QSize(64, 32));
    const QStringList arguments = RecordedArguments();
    // Exactly four arguments show that the blanks and quotes in the file name did not split it.
    ASSERT_EQ(arguments.size(), 4);
    EXPECT_EQ(arguments.at(0), QStringLiteral("-s"));
    EXPECT_EQ(arguments.at(1), QStringLiteral("256"));
    EXPECT_EQ(arguments.at(2), file);
    EXPECT_TRUE(arguments.at(3).endsWith(QLatin1String("/thumbnail.png")));
}

// A file whose name is not UTF-8 reaches the thumbnailer as that very file,
// and a file URI holds the name's bytes.
TEST_F(ThumbnailerTest, AFileWhoseNameIsNotUtf8ReachesTheThumbnailer)
{
    const QString file = writeFile("caf" + platform::FileNameToText("\xe9") + ".fig", "#FIG 3.2\n% mine\n");
    // This script copies its input to bin/seen, so the comparison below proves that the program
    // could open the file under the name it was given.
    writeFile(QStringLiteral("bin/make thumb"), "#!/bin/sh\ncp \"$3\" \"$(dirname \"$0\")/seen\"\n"
                                                "cp \"$(dirname \"$0\")/../picture.png\" \"$4\"\n");
    const auto entry = FindThumbnailerForFile(file);
    ASSERT_TRUE(entry);
    QString error;
    EXPECT_FALSE(RunThumbnailer(*entry, file, 128, ThumbnailerDefaultTimeLimitMs, &error).isNull()) << error.toStdString();
    QFile seen(pathOf(QStringLiteral("bin/seen")));
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    EXPECT_EQ(seen.readAll(), "#FIG 3.2\n% mine\n");

    // The byte E9 is not valid UTF-8 on its own and is carried in the text as the lone surrogate
    // DCE9. The URI must turn it back into that one byte, %E9.
    EXPECT_EQ(ThumbnailerArguments(QStringLiteral("thumb %u"), QStringLiteral(u"/d/caf\xDCE9 x.fig"), QString(), 128),
              (QStringList{"thumb", "file:///d/caf%E9%20x.fig"}));
}

TEST_F(ThumbnailerTest, EarlierFoldersWinAndTryExecMustExist)
{
    // This entry has the same file name as the one in the data folder and hides it even though its
    // own program is missing. The look-up does not fall back to the later folder.
    WriteThumbnailer(QStringLiteral("home/thumbnailers/test.thumbnailer"), pathOf(QStringLiteral("bin/missing")));
    EXPECT_FALSE(FindThumbnailer(QStringLiteral("image/x-xfig"))) << "the hidden file is not used";
    WriteThumbnailer(QStringLiteral("home/thumbnailers/test.thumbnailer"), Script);
    const auto entry = FindThumbnailer(QStringLiteral("image/x-xfig"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->FileName, pathOf(QStringLiteral("home/thumbnailers/test.thumbnailer")));
}

TEST_F(ThumbnailerTest, FailuresNameTheFileAndTheReason)
{
    const QString file = writeFile(QStringLiteral("a.fig"), "#FIG 3.2\n");
    struct Case {
        QByteArray Script;
        const char *Reason;
        int TimeLimitMs = ThumbnailerDefaultTimeLimitMs;
    };
    // One pixel wider than the limit, so the picture is readable but must be refused for its size.
    QImage wide(ThumbnailerMaxOutputSide + 1, 1, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    ASSERT_TRUE(wide.save(pathOf(QStringLiteral("wide.png"))));
    // An exit code of 0 is not enough, because a usable picture must be there too. In the last
    // case exec puts sleep in the shell's own process, so ending that process ends the sleep as
    // well.
    const Case cases[] = {
        {"#!/bin/sh\nexit 3\n", "exit code 3"},
        {"#!/bin/sh\nexit 0\n", "wrote no picture"},
        {"#!/bin/sh\nprintf 'not a png' > \"$4\"\n", "no usable size"},
        {"#!/bin/sh\ncp \"$(dirname \"$0\")/../wide.png\" \"$4\"\n", "no usable size"},
        {"#!/bin/sh\nexec sleep 30\n", "did not finish within 300 ms", 300},
    };
    const auto entry = FindThumbnailerForFile(file);
    ASSERT_TRUE(entry);
    for (const Case &c : cases) {
        // The path stays the same, so the entry found before the loop runs the new script.
        writeFile(QStringLiteral("bin/make thumb"), c.Script);
        QString error;
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(RunThumbnailer(*entry, file, 128, c.TimeLimitMs, &error).isNull()) << c.Reason;
        // The limit lies below the script's 30 seconds of sleep, so waiting for it to finish by
        // itself would fail here.
        EXPECT_LT(clock.elapsed(), 25000) << "the sleeping thumbnailer was ended";
        EXPECT_TRUE(error.contains(file)) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.Reason))) << error.toStdString();
    }
}

TEST_F(ThumbnailerTest, PreviewFrameShowsTheThumbnailAndKeepsTheType)
{
    const QString file = writeFile(QStringLiteral("drawing.fig"), "#FIG 3.2\n");
    const QString other = writeFile(QStringLiteral("other.fig"), "#FIG 3.2\n");
    const QString plain = writeFile(QStringLiteral("notes.qmunknown"), "plain words\n");
    TFrmPrevHdlr frame;
    frame.resize(300, 200);

    // Starts with a value other than the expected one, so the check below proves that the call set
    // it.
    TPreviewType type = ptPreviewHandler;
    EXPECT_TRUE(GetPreviewType(file, type));
    EXPECT_EQ(type, ptThumbnail);
    // The identifier returned for a thumbnail provider is the path of its .thumbnailer file.
    EXPECT_EQ(GetThumbnailProviderClsid(file), Thumbnailer);
    EXPECT_TRUE(GetPreviewHandlerClsid(file).isEmpty());

    EXPECT_FALSE(frame.FileSupported(plain));
    EXPECT_EQ(frame.LastCheckedPreviewType(), ptNone);
    EXPECT_FALSE(frame.Open(plain));

    ASSERT_TRUE(frame.Open(file));
    ASSERT_NE(frame.Thumbnail(), nullptr);
    // Open starts the work without waiting for the picture, so the test must wait before it reads
    // it.
    ASSERT_TRUE(WaitUntil([&] { return frame.Thumbnail()->IsLoaded(); }));
    EXPECT_EQ(frame.Thumbnail()->Picture().size(), QSize(64, 32));
    EXPECT_EQ(frame.LastCheckedPreviewType(), ptThumbnail);
    // The size asked for is 300, the longer side of the 300 by 200 frame.
    EXPECT_EQ(RecordedArguments().value(1), QStringLiteral("300"));

    // The type found for the path is used again without a new look-up.
    QFile::remove(Thumbnailer);
    EXPECT_TRUE(frame.Open(file));
    // This file has the same extension but was not checked before, so it needs a look-up, which
    // finds nothing now. The failed Open also clears the type and the thumbnail left by the
    // previous file.
    EXPECT_FALSE(frame.Open(other));
    EXPECT_EQ(frame.LastCheckedPreviewType(), ptNone);
    EXPECT_EQ(frame.Thumbnail(), nullptr);
}

// The thumbnailer runs while the window goes on: Open returns before the
// program ends, and a program that fails is reported with its reason.
TEST_F(ThumbnailerTest, ThumbnailsAreMadeOffTheWindowsThread)
{
    const QString file = writeFile(QStringLiteral("slow.fig"), "#FIG 3.2\n");
    const QString gate = pathOf(QStringLiteral("go"));
    // Removing the file means a new one is created, so the execute permission has to be set again
    // below.
    QFile::remove(Script);
    // The script loops until the file go exists, which lets the test decide when it ends. The
    // loading state can then be checked without a race.
    writeFile(QStringLiteral("bin/make thumb"),
              "#!/bin/sh\nwhile [ ! -e '" + gate.toUtf8() + "' ]; do sleep 0.05; done\n"
              "[ -e '" + gate.toUtf8() + "-fail' ] && exit 3\n"
              "cp \"$(dirname \"$0\")/../picture.png\" \"$4\"\n");
    QFile::setPermissions(Script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TFrmPrevHdlr frame;
    QStringList failures;
    QObject::connect(&frame, &TFrmPrevHdlr::OnLoadFailed,
                     [&](const QString &APath, const QString &AReason) { failures << APath + u'|' + AReason; });
    ASSERT_TRUE(frame.Open(file));
    EXPECT_TRUE(frame.Thumbnail()->IsLoading()) << "Open does not wait for the program";
    EXPECT_TRUE(frame.Thumbnail()->Picture().isNull());
    writeFile(QStringLiteral("go"), "");
    ASSERT_TRUE(WaitUntil([&] { return frame.Thumbnail()->IsLoaded(); }));
    EXPECT_EQ(frame.Thumbnail()->Picture().size(), QSize(64, 32));
    EXPECT_TRUE(failures.isEmpty());

    // The file go is still there, so the second run passes the loop at once, sees go-fail and
    // exits with 3. Opening the same path again must therefore start the program again.
    writeFile(QStringLiteral("go-fail"), "");
    ASSERT_TRUE(frame.Open(file));
    // The failure arrives through the signal after Open has already returned true.
    ASSERT_TRUE(WaitUntil([&] { return !failures.isEmpty(); }));
    EXPECT_TRUE(failures.first().startsWith(file + u'|')) << qPrintable(failures.first());
    EXPECT_TRUE(failures.first().contains(QStringLiteral("exit code 3"))) << qPrintable(failures.first());
    EXPECT_FALSE(frame.Thumbnail()->IsLoaded());
}

TEST(PreviewHandlerHostTest, PaintsThatNoPreviewIsAvailable)
{
    THostPreviewHandler host;
    host.resize(300, 60);
    host.SetFilePath(QStringLiteral("/x/doc.odt"));
    EXPECT_FALSE(host.IsLoaded());
    const QImage shot = host.grab().toImage();
    // The corner pixel serves as the background colour, and every pixel that differs from it
    // counts as text. A low threshold of 50 shows that something was painted without depending on
    // the font or the exact words.
    const QRgb background = shot.pixel(0, 0);
    int text = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            text += shot.pixel(x, y) != background;
    EXPECT_GT(text, 50);
}

} // namespace
