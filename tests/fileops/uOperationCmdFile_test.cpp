/*
 * Checks the command file that carries a file operation to an elevated run: its text format, where
 * it may be written, which files are accepted, and how TtrdFileOperations uses it. Encoding and
 * decoding are tested on bytes alone, then writing and taking on real files in a runtime folder
 * made for this run. The elevated tests run whole operations, with questions answered from a
 * prepared list and the launcher replaced by a function. Tests share the runtime folder and the
 * folder setting, so whoever changes them has to put them back.
 */
#include "fileops/uOperationCmdFile.h"

#include "platform/FileNameCodec.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace fileops;

namespace {

// The user's private runtime folder of this run.
QTemporaryDir &RuntimeDir()
{
    // Made on first use, so it is ready for the initializer below, and removed when the program
    // ends.
    static QTemporaryDir dir;
    return dir;
}

// Runs before main, so the environment is in place before a test asks for the runtime folder, and
// PKEXEC_UID is unset whatever the shell had.
const bool RuntimeDirSetUp = [] {
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(RuntimeDir().path()));
    qunsetenv("PKEXEC_UID");
    return true;
}();

QByteArray Utf16(const char *Text)
{
    // Byte-order mark, then each character followed by a zero byte, which is little-endian UTF-16
    // for plain ASCII only: "0" becomes 30 00.
    QByteArray data("\xFF\xFE", 2);
    for (const char *c = Text; *c; ++c)
        data.append(*c).append('\0');
    return data;
}

QByteArray ContentOf(const QString &File)
{
    QFile file(File);
    // The marker keeps a file that cannot be read from comparing equal to an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

const QString RetryText =
    "Quillenmark encountered a problem and cannot continue the operation.\r\nPlease try again.";

TEST(OperationCmdFile, OneFileCopyHasTheseExactBytes)
{
    const TOperationCmdFile cmdFile{okCopy, {{"/home/u/a.txt", "/media/b/a.txt", 1536, osPending}}};
    // The first line is the kind, then comes a line per item with source, destination, size and
    // status, and the last line is the number of items. Lines end in CR LF, the last one too.
    EXPECT_EQ(EncodeOperationCmdFile(cmdFile), Utf16("0\r\n/home/u/a.txt|/media/b/a.txt|1536|0\r\n1\r\n"));
}

TEST(OperationCmdFile, NamesWithSeparatorsLineBreaksAndForeignBytesComeBackUnchanged)
{
    // Puts a byte that is not valid UTF-8, the escape sign, the field separator and a line break
    // into one name.
    const QString odd = platform::FileNameToText(QByteArray("/tmp/caf\xe9 100%|a\r\nb"));
    // The second source already looks like an escaped separator. It comes back unchanged only if
    // the percent sign itself is escaped.
    const TOperationCmdFile cmdFile{okMove,
                                    {{odd, "/dst/x", 5, osDone}, {"/s/%7C", "/d/|", 0, osElevateDelSrc}}};
    const QByteArray data = EncodeOperationCmdFile(cmdFile);
    // Two items make four lines: the kind, the items and the count. The pattern is CR LF in
    // UTF-16, so an unescaped break in a name would make it five.
    EXPECT_EQ(data.count(QByteArray("\r\0\n\0", 4)), 4) << "a name added a line";
    const std::optional<TOperationCmdFile> back = DecodeOperationCmdFile(data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Kind, okMove);
    ASSERT_EQ(back->Items.size(), 2);
    EXPECT_EQ(platform::TextToFileName(back->Items[0].SrcItem), QByteArray("/tmp/caf\xe9 100%|a\r\nb"));
    EXPECT_EQ(back->Items[0].OperationStatus, osDone);
    EXPECT_EQ(back->Items[1].SrcItem, "/s/%7C");
    EXPECT_EQ(back->Items[1].DstItem, "/d/|");
    EXPECT_EQ(back->Items[1].OperationStatus, osElevateDelSrc);
}

TEST(OperationCmdFile, InvalidFilesAreRefused)
{
    // Apart from the first case, which has no item line, these are the valid file 0, /a|/b|1|0, 1
    // with a single thing wrong. %41 is refused although it would stand for a plain letter.
    const struct {
        const char *Name;
        QByteArray Data;
    } cases[] = {
        {"two lines", Utf16("0\r\n0\r\n")},
        {"unknown kind", Utf16("5\r\n/a|/b|1|0\r\n1\r\n")},
        {"count mismatch", Utf16("0\r\n/a|/b|1|0\r\n2\r\n")},
        {"status 6", Utf16("0\r\n/a|/b|1|6\r\n1\r\n")},
        {"negative size", Utf16("0\r\n/a|/b|-1|0\r\n1\r\n")},
        {"empty source", Utf16("0\r\n|/b|1|0\r\n1\r\n")},
        {"extra field", Utf16("0\r\n/a|/b|c|1|0\r\n1\r\n")},
        {"bad escape", Utf16("0\r\n/a%41|/b|1|0\r\n1\r\n")},
        {"no byte-order mark", QByteArray("0\r\n/a|/b|1|0\r\n1\r\n")},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(DecodeOperationCmdFile(c.Data)) << c.Name;
}

TEST(OperationCmdFile, WrittenPrivatelyThenTakenOnce)
{
    const TOperationCmdFile cmdFile{okKill, {{"/x/y", "/x/y", 0, osPending}}};
    QString error;
    const QString path = WriteOperationCmdFile(cmdFile, error);
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(RuntimeDir().path()).absolutePath());
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("QMO"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Readable and writable by the owner alone, which TakeOperationCmdFile also demands of a file
    // it is given.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The user id passed in is the owner the file must have. Taking the file deletes it, so the
    // same command cannot be run twice.
    const std::optional<TOperationCmdFile> taken = TakeOperationCmdFile(path, ::getuid(), error);
    ASSERT_TRUE(taken) << error.toStdString();
    EXPECT_EQ(taken->Kind, okKill);
    EXPECT_FALSE(QFile::exists(path));
}

// The folder the program names for command files.
QString NamedFolder()
{
    // Static, so that the table of cases and the code under test get the same folder from separate
    // calls.
    static QTemporaryDir dir;
    return dir.path() + u'/';
}

TEST(OperationCmdFile, GoesToTheFolderTheProgramNamesOrAPrivateRuntimeFolderOnly)
{
    struct TCase {
        const char *Name;
        TOperationCmdFileFolder Folder;
        mode_t RuntimeMode;
        // Empty: no file may be written.
        QString Expected;
    };
    // Without a named folder the runtime folder is used, but only if no one else has access to it:
    // mode 0755 gives an empty path and an error.
    const QList<TCase> cases = {
        {"the program's folder", NamedFolder, 0700, NamedFolder()},
        {"private runtime folder", nullptr, 0700, RuntimeDir().path() + u'/'},
        {"runtime folder others may read", nullptr, 0755, QString()},
    };
    const QByteArray runtime = QFile::encodeName(RuntimeDir().path());
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        SetOperationCmdFileFolder(c.Folder);
        ASSERT_EQ(::chmod(runtime.constData(), c.RuntimeMode), 0);
        QString error;
        const QString path = WriteOperationCmdFile({okCopy, {{"/a", "/b", 1, osPending}}}, error);
        // The mode and the folder are put back before the results are checked, because the loop
        // may leave the pass early and other tests use both.
        ASSERT_EQ(::chmod(runtime.constData(), 0700), 0);
        SetOperationCmdFileFolder(nullptr);
        if (c.Expected.isEmpty()) {
            EXPECT_TRUE(path.isEmpty()) << path.toStdString();
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(QFileInfo(path).absolutePath() + u'/', c.Expected) << error.toStdString();
        QFile::remove(path);
    }
}

TEST(OperationCmdFile, FilesThatAreNotTheUsersPrivateOnesAreRefusedAndKept)
{
    // The content is valid, so a refusal can come only from the file's owner, mode, name, kind or
    // folder.
    const QByteArray valid = EncodeOperationCmdFile({okCopy, {{"/a", "/b", 1, osPending}}});
    QTemporaryDir shared;
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0755), 0);
    const struct {
        const char *Name;
        QString Folder;
        QString FileName;
        mode_t Mode;
        uid_t Owner;
        // For a link the content goes to a proper file in the runtime folder and the tested path
        // only points to it, so the link itself is the one thing wrong.
        bool Link;
    } cases[] = {
        {"readable by others", RuntimeDir().path(), "QMOmode.tmp", 0644, ::getuid(), false},
        {"another user's", RuntimeDir().path(), "QMOowner.tmp", 0600, ::getuid() + 4242, false},
        {"a link", RuntimeDir().path(), "QMOlink.tmp", 0600, ::getuid(), true},
        {"not named as ours", RuntimeDir().path(), "other.tmp", 0600, ::getuid(), false},
        {"in a shared folder", shared.path(), "QMOshared.tmp", 0600, ::getuid(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = c.Folder + "/" + c.FileName;
        const QString target = RuntimeDir().path() + "/QMOtarget.tmp";
        {
            // The inner block closes the file, so its content is on disk before the mode changes
            // and the file is taken.
            QFile file(c.Link ? target : path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(valid);
        }
        const QByteArray raw = QFile::encodeName(c.Link ? target : path);
        // Sets the mode outright, since the one a new file gets depends on the process's umask.
        ASSERT_EQ(::chmod(raw.constData(), c.Mode), 0);
        if (c.Owner != ::getuid() && ::chown(raw.constData(), c.Owner, c.Owner) != 0)
            continue; // only root can give a file away
        if (c.Link) {
            ASSERT_EQ(::symlink(raw.constData(), QFile::encodeName(path).constData()), 0);
        }

        QString error;
        EXPECT_FALSE(TakeOperationCmdFile(path, ::getuid(), error));
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_EQ(ContentOf(c.Link ? target : path), valid) << "a refused file is left alone";
        // Removing a link leaves its target in place, so the target is removed separately.
        QFile::remove(path);
        QFile::remove(target);
    }
}

class ElevatedRunTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // Records the text of each question and answers from the front of the list. When the list
        // is empty the answer is cancel, so an unexpected question cannot keep an operation asking
        // forever.
        Control->SetQuestionHandler([this](const TConfirmQuestion &Question) {
            Asked << Question.Text;
            return Answers.isEmpty() ? dmmrCancel : Answers.takeFirst();
        });
    }
    QString WriteCmdFile(const QByteArray &Data)
    {
        const QString path = RuntimeDir().path() + "/QMOtest.tmp";
        QFile file(path);
        // ADD_FAILURE is used because the fatal assertions work only in functions that return
        // nothing.
        if (!file.open(QIODevice::WriteOnly) || file.write(Data) != Data.size())
            ADD_FAILURE() << "cannot write " << path.toStdString();
        // Any wider access would get the file refused before its content is read.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    PFileOpControl Control = TFileOpControl::Create();
    QList<TDlgMessModalResult> Answers;
    QStringList Asked;
};

TEST_F(ElevatedRunTest, FinishedItemsAreNotRedoneAndAMoveOnlyDeletesItsSource)
{
    const QString done = writeFile("src/done.txt", "done");
    const QString skipped = writeFile("src/skipped.txt", "skipped");
    const QString pending = writeFile("src/pending.txt", "pending");
    const QString dst = makeDir("dst");
    TtrdFileOperations copy(Control);
    // Kind and items then come from the command file, which is why neither is set on the operation
    // here.
    copy.UseCmdFile = true;
    copy.CmdFile = WriteCmdFile(EncodeOperationCmdFile({okCopy,
                                                        {{done, dst + "/done.txt", 4, osDone},
                                                         {skipped, dst + "/skipped.txt", 7, osSkipped},
                                                         {pending, dst + "/pending.txt", 7, osPending}}}));
    copy.Execute();
    EXPECT_TRUE(Asked.isEmpty()) << Asked.join(" | ").toStdString();
    // The sources of the done and the skipped item still exist, so redoing either would leave its
    // file in this folder.
    EXPECT_EQ(QDir(dst).entryList(QDir::Files), QStringList{"pending.txt"});
    EXPECT_FALSE(QFile::exists(copy.CmdFile));

    const QString moved = writeFile("src/moved.txt", "moved");
    TtrdFileOperations move(Control);
    move.UseCmdFile = true;
    // This status says that the copying is over and only the source is left to delete.
    move.CmdFile = WriteCmdFile(EncodeOperationCmdFile({okMove, {{moved, dst + "/moved.txt", 5, osElevateDelSrc}}}));
    move.Execute();
    EXPECT_FALSE(QFile::exists(moved));
    EXPECT_FALSE(QFile::exists(dst + "/moved.txt")) << "the copy was done before; it is not made again";
}

TEST_F(ElevatedRunTest, InvalidCommandFileIsReportedAndDeleted)
{
    TtrdFileOperations operation(Control);
    operation.UseCmdFile = true;
    // Status 6 is out of range, but the file's name, folder and mode are in order. It is therefore
    // taken and deleted, unlike the refused files above, which are kept.
    operation.CmdFile = WriteCmdFile(Utf16("0\r\n/a|/b|1|6\r\n1\r\n"));
    operation.Execute();
    EXPECT_EQ(Asked, QStringList{RetryText});
    EXPECT_TRUE(operation.LastOperOnError());
    EXPECT_FALSE(QFile::exists(operation.CmdFile));
}

TEST_F(ElevatedRunTest, HandOverWritesTheRestAndAReportsARefusedElevation)
{
    // A file where a folder is expected cannot be deleted below it.
    const QString blocker = writeFile("blocker", "x");
    // A path below a plain file fails for root as well, so the test does not depend on who runs
    // it.
    const QString item = blocker + "/item";
    // Answers the first question only; the report after the refused elevation falls back to
    // cancel.
    Answers = {dmmrTryElevated};
    TtrdFileOperations operation(Control);
    operation.OperationKind = okKill;
    operation.ListPaths = {item};
    operation.MainInstanceId = "main-socket";
    operation.SkinName = "Dark";
    QStringList launched;
    std::optional<TOperationCmdFile> handedOver;
    operation.ElevationLauncher = [&](const QStringList &Arguments) {
        launched = Arguments;
        // The file has to be read inside the launcher, because it is deleted once the launch has
        // failed.
        handedOver = DecodeOperationCmdFile(ContentOf(Arguments.value(1)));
        return 126; // the user dismissed the prompt
    };
    operation.Execute();

    ASSERT_EQ(launched.size(), 4);
    EXPECT_EQ(launched[0], "-QMOperation");
    EXPECT_EQ(launched.mid(2), (QStringList{"main-socket", "Dark"}));
    ASSERT_TRUE(handedOver);
    EXPECT_EQ(handedOver->Kind, okKill);
    ASSERT_EQ(handedOver->Items.size(), 1);
    EXPECT_EQ(handedOver->Items[0].SrcItem, item);
    // A deletion that failed is handed over with this status and not as pending.
    EXPECT_EQ(handedOver->Items[0].OperationStatus, osElevateDelSrc);
    EXPECT_FALSE(QFile::exists(launched[1])) << "a command file nobody will read stays behind";
    // Two questions in order: the failed deletion, then the report on what was left undone. The
    // size is asserted because the second is read next.
    ASSERT_EQ(Asked.size(), 2);
    EXPECT_TRUE(Asked[1].contains("1 item(s) were not done")) << Asked[1].toStdString();
    EXPECT_TRUE(operation.LastOperOnError());
}

} // namespace
