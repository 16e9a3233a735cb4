/*
 * Checks the viewer's file helpers on real files in a temporary folder: recognising formats by
 * their first bytes, telling text from binary, sizes and paths, opening, copying and handing
 * addresses to the system. The fixture writes each sample under a new name and opens it, so the
 * detection functions work on handles as they would for a user's file. Failing input such as
 * missing files, folders and pipes is tested beside the good cases, including what is left in the
 * output arguments.
 */
#include "viewer/engine/NyxFProc.h"

#include "platform/FileNameCodec.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace viewer;

// Open numbers its files, so a sample never overwrites one that an earlier handle still has open.
class NyxFProc : public TempDirTest {
protected:
    TNyFileHandle Open(const QByteArray &content)
    {
        return OpenFileForRead(writeFile(QStringLiteral("f%1").arg(++FCount), content));
    }

private:
    int FCount = 0;
};

TEST_F(NyxFProc, SniffsMarksAndFormats)
{
    struct Case {
        QByteArray Content;
        bool Unicode, Utf8, Rtf, Web;
    };
    // The literals end at their first zero byte, so the second sample is the two mark bytes alone.
    // RTF is recognised only in lower case, while the web marks are also accepted in capitals. A
    // space in front is enough to refuse "<html><body>".
    const Case cases[] = {
        {"\xFF\xFEh\0", true, false, false, false},
        {"\xFE\xFF\0h", true, false, false, false},
        {"\xEF\xBB\xBFhello", false, true, false, false},
        {"{\\rtf1\\ansi}", false, false, true, false},
        {"{\\RTF1", false, false, false, false},
        {"<html></x", false, false, false, false},
        {"<!DOCTYPE html>", false, false, false, true},
        {"<!doctypehtml>", false, false, false, false},
        {"<?XML version", false, false, false, true},
        {"<HTML><body>", false, false, false, true},
        {" <html><body>", false, false, false, false},
        {"", false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Content.toStdString());
        const TNyFileHandle handle = Open(c.Content);
        ASSERT_TRUE(handle.IsValid());
        EXPECT_EQ(IsUnicodeBOM(handle), c.Unicode);
        EXPECT_EQ(IsUtf8BOM(handle), c.Utf8);
        EXPECT_EQ(IsRtfFile(handle), c.Rtf);
        EXPECT_EQ(IsWebText(handle), c.Web);
    }
    // Both flags start as true, so the check proves that the call clears them even when the file
    // cannot be opened.
    bool isRtf = true, isUtf8 = true;
    DetectRtfAndUtf8(pathOf("missing"), isRtf, isUtf8);
    EXPECT_FALSE(isRtf || isUtf8);
    DetectRtfAndUtf8(writeFile("r.rtf", "{\\rtf1"), isRtf, isUtf8);
    EXPECT_TRUE(isRtf);
    EXPECT_FALSE(isUtf8);
}

TEST_F(NyxFProc, TellsTextFromBinaryAndOemFromAnsi)
{
    struct Case {
        QByteArray Content;
        bool Text, Oem, Utf8;
    };
    // Both samples contain C4 and E4, so their mere presence cannot decide. Twenty C4 against five
    // E4 reads as OEM line drawing, while three C4 against twenty E4 reads as ANSI umlauts.
    const QByteArray boxLine = "+" + QByteArray(20, char(196)) + "+\r\n" + QByteArray(5, char(228));
    const QByteArray umlauts = "Gr" + QByteArray(20, char(228)) + QByteArray(3, char(196));
    const Case cases[] = {
        {"plain\ttext\r\n\f", true, false, false},
        {"a\vb", false, false, false},
        {"a\x1b[0m", false, false, false},
        {QByteArray("a\0b", 3), false, false, false},
        {boxLine, true, true, false},
        {umlauts, true, false, false},
        {"5 \xE2\x82\xAC", true, false, true},
        {"", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Content.toHex().toStdString());
        // Set to true before each call to show that the function writes both flags, also when it
        // answers that the file is not text.
        bool oem = true, utf8 = true;
        EXPECT_EQ(IsTextFile(Open(c.Content), 4, true, true, oem, utf8), c.Text);
        EXPECT_EQ(oem, c.Oem);
        EXPECT_EQ(utf8, c.Utf8);
    }
    bool oem = true, utf8 = true;
    // With a buffer size of 0 nothing can be examined, and the answer is no, just as for an empty
    // file.
    EXPECT_FALSE(IsTextFile(Open("text"), 0, true, true, oem, utf8));
    // Only the buffer is read: a control byte past it does not count.
    EXPECT_TRUE(IsTextFile(Open(QByteArray(1024, 'a') + "\x1b"), 1, false, false, oem, utf8));
}

TEST_F(NyxFProc, PathsSizesAndTimes)
{
    const QString file = writeFile("a.txt", "12345");
    const QString empty = writeFile("e.txt");
    const QString folder = makeDir("sub");
    // -1 means that there is no size to give, which keeps a missing file apart from an empty one
    // with size 0.
    EXPECT_EQ(GetFileSizeByName(pathOf("missing")), -1);
    EXPECT_EQ(GetFileSizeByName(empty), 0);
    EXPECT_EQ(GetFileSizeByName(file), 5);
    EXPECT_EQ(GetFileSizeByHandle(OpenFileForRead(file)), 5);
    EXPECT_EQ(GetFileSizeByHandle(TNyFileHandle()), -1);
    EXPECT_TRUE(IsExistingFolder(folder));
    EXPECT_TRUE(IsExistingFolder(folder + "/"));
    EXPECT_TRUE(IsExistingFolder("/"));
    EXPECT_FALSE(IsExistingFolder(file));
    EXPECT_TRUE(IsExistingFile(file));
    EXPECT_FALSE(IsExistingFile(folder));
    EXPECT_EQ(DropTrailingBackslashW("/a/"), "/a");
    EXPECT_EQ(DropTrailingBackslashW(""), "");

    qint64 size = -1;
    QDateTime time;
    EXPECT_TRUE(GetFileSizeAndTime(file, size, time));
    EXPECT_EQ(size, 5);
    EXPECT_EQ(time, QFileInfo(file).lastModified().toUTC());
    // size and time still hold the values of the successful call above. The failing call has to
    // reset them to 0 and to an invalid time.
    EXPECT_FALSE(GetFileSizeAndTime(pathOf("missing"), size, time));
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(time.isValid());

    EXPECT_EQ(GetShortPath(file), file);
    EXPECT_EQ(GetShortPath(pathOf("missing")), "");
    EXPECT_EQ(GetAnsiSafeFileName(file), QFile::encodeName(file));
    // A folder comes back with a slash at its end, a file without one.
    EXPECT_EQ(GetAnsiSafeFileName(folder), QFile::encodeName(folder) + "/");
    EXPECT_EQ(GetAnsiSafeFileName(pathOf("missing")), "");
    EXPECT_EQ(ExpandToFullPath(""), "");
    EXPECT_EQ(ExpandToFullPath(folder + "/../a.txt"), file);
    EXPECT_TRUE(GetTempFolder().endsWith('/'));
    QByteArray a = "/x";
    AddTrailingBackslashA(a);
    // The second call adds nothing, so the helper can be applied to a path that already ends in a
    // slash.
    AddTrailingBackslashA(a);
    EXPECT_EQ(a, "/x/");
}

TEST_F(NyxFProc, OpensRegularFilesOnly)
{
    EXPECT_FALSE(OpenFileForRead(makeDir("d")).IsValid());
    EXPECT_FALSE(OpenFileForRead(pathOf("missing")).IsValid());
    // The path goes through a regular file as if it were a folder.
    EXPECT_FALSE(OpenFileForRead(writeFile("f") + "/x").IsValid());
    const QString fifo = pathOf("pipe");
    // Opening a pipe for reading normally waits until a writer appears, which would hang the
    // viewer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(IsFileReadable(fifo)); // returns at once, no writer needed
    EXPECT_TRUE(IsFileReadable(writeFile("g", "x")));
}

TEST_F(NyxFProc, CopyOverwritesOnlyWhenComplete)
{
    const QString source = writeFile("s", "new content");
    const QString target = writeFile("t", "old");
    EXPECT_TRUE(CopyFileOverwrite(source, target));
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), "new content");

    const QString notAFolder = writeFile("plain", "x");
    EXPECT_FALSE(CopyFileOverwrite(source, notAFolder + "/t"));
    EXPECT_FALSE(CopyFileOverwrite(pathOf("missing"), target));
    EXPECT_FALSE(CopyFileOverwrite(makeDir("dir"), target));
    EXPECT_FALSE(CopyFileOverwrite(source, pathOf("dir")));
    EXPECT_TRUE(IsExistingFolder(pathOf("dir")));
    // The three files are s, t and plain. Hidden files are counted too, so a temporary file left
    // behind by one of the failed copies would be noticed.
    EXPECT_EQ(QDir(path()).entryList(QDir::Files | QDir::Hidden).size(), 3);

    EXPECT_TRUE(RemoveFile(target));
    EXPECT_FALSE(RemoveFile(target));
}

// The refused addresses are a local program as path and as file URL, a script, web and mail
// prefixes with nothing behind them, another network scheme and a null string.
TEST_F(NyxFProc, OpenUrlRefusesWhatIsNotAWebOrMailAddress)
{
    const QString program = writeFile("run.sh", "#!/bin/sh\n");
    for (const QString &url : QStringList{program, "file://" + program, "javascript:alert(1)",
                               "http://", "mailto:", "smb://host/share", QString()}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_FALSE(OpenURL(url, nullptr));
    }
}

// The viewer opens, measures and hands to plugins a file whose name is not
// UTF-8 by the name's own bytes.
TEST_F(NyxFProc, NamesThatAreNotUtf8OpenTheSameFile)
{
    // The byte E9 followed by a dot is not valid UTF-8. FileNameToText gives it a form that a
    // QString can carry, and encoding the name again has to give back that same byte.
    const QString file = writeFile("caf" + platform::FileNameToText("\xe9") + ".txt", "hello");
    EXPECT_TRUE(IsFileReadable(file));
    EXPECT_EQ(GetFileSizeByName(file), 5);
    EXPECT_EQ(GetAnsiSafeFileName(file), QFile::encodeName(path()) + "/caf\xe9.txt");
    EXPECT_TRUE(RemoveFile(file));
    EXPECT_FALSE(IsFileReadable(file));
}
