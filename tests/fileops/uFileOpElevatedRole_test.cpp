#include "fileops/uFileOpElevatedRole.h"
#include "fileops/trdFileOperations.h"
#include "fileops/uOperationCmdFile.h"

#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fileops;

namespace {

// Stands in for the main window: records the message of every frame it
// gets and answers each with 0.
class MainWindowStandIn {
public:
    explicit MainWindowStandIn(const QString &Path)
    {
        // Newly connected peers are taken in a loop, as one signal may stand for several of them.
        QObject::connect(&FServer, &QLocalServer::newConnection, [this] {
            while (QLocalSocket *peer = FServer.nextPendingConnection()) {
                QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] { Read(peer); });
                // Bytes that came before readyRead was connected raise no new signal, so they are
                // read at once.
                Read(peer);
            }
        });
        FServer.listen(Path);
    }
    bool Listening() const { return FServer.isListening(); }
    const QList<quint32> &Messages() const { return FMessages; }

private:
    void Read(QLocalSocket *Peer)
    {
        // A frame opens with 16 bytes: the message in the first four and the length of the payload
        // in the last four, both little-endian. A header that has not come in whole is left for
        // the next readyRead.
        while (Peer->bytesAvailable() >= 16) {
            const QByteArray header = Peer->read(16);
            FMessages << qFromLittleEndian<quint32>(header.constData());
            // The payload is read just to get past it, so that the next header starts at the right
            // byte.
            Peer->read(qFromLittleEndian<quint32>(header.constData() + 12));
            Peer->write(QByteArray(4, '\0'));
        }
    }

    QLocalServer FServer;
    QList<quint32> FMessages;
};

class FileOpElevatedRoleTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // Kept so that TearDown can put it back; the environment belongs to the whole test process
        // and not to one test.
        FOldRuntime = qgetenv("XDG_RUNTIME_DIR");
        makeDir("run");
        // For the owner alone: a command file or a socket in a folder that others may enter is
        // refused, as tests below show.
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Set in this process as well as in the child, because the command file is written here.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime()));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", FOldRuntime); }

    QString runtime() const { return pathOf("run"); }
    QString mainSocket() const { return runtime() + "/Quillenmark.main"; }

    // Runs the elevated role to its end while the stand-in answers.
    int runRole(const QStringList &Arguments, QByteArray &Errors, const QProcessEnvironment &Extra = {}) const
    {
        // Returns the exit code, with what the child wrote to standard error in Errors.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime());
        env.insert("XDG_CONFIG_HOME", pathOf("config"));
        env.insert("XDG_DATA_HOME", pathOf("data"));
        // Nobody is there to click, so a question in the child has to be answered without a user.
        env.insert("QM_UNATTENDED", "1");
        // Put in last, so a caller's values win over those set above.
        env.insert(Extra);
        child.setProcessEnvironment(env);
        child.start(QuillenmarkExecutable(), QStringList{"-QMOperation"} + Arguments);
        EXPECT_TRUE(child.waitForStarted(10000));
        EXPECT_TRUE(WaitUntil([&child] { return child.state() == QProcess::NotRunning; }));
        Errors = child.readAllStandardError();
        // A crash gives -1, which cannot be mistaken for the exit codes 0 and 1 that the tests
        // expect.
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }

    QString writeCmdFile(const QString &Source, const QString &Destination) const
    {
        TOperationCmdFile cmd;
        cmd.Kind = okCopy;
        // One pending copy. The size is read from disk, so the source has to be written before
        // this is called.
        cmd.Items = {{Source, Destination, QFileInfo(Source).size(), osPending}};
        QString error;
        const QString file = WriteOperationCmdFile(cmd, error);
        EXPECT_FALSE(file.isEmpty()) << error.toStdString();
        return file;
    }

private:
    QByteArray FOldRuntime;
};

} // namespace

TEST_F(FileOpElevatedRoleTest, PerformsTheCommandFileAndTellsTheMainWindowToRefresh)
{
    // Listens before the role starts, since the role looks for the socket at the end of its work.
    MainWindowStandIn window(mainSocket());
    ASSERT_TRUE(window.Listening());
    // Large content with a different end, so a copy that stops early or loses its tail does not
    // compare equal.
    const QString source = writeFile("src/data.bin", QByteArray(200000, 'q') + "end");
    const QString destination = pathOf("dst/data.bin");
    makeDir("dst");
    const QString cmdFile = writeCmdFile(source, destination);

    QByteArray errors;
    EXPECT_EQ(runRole({cmdFile, mainSocket(), ""}, errors), 0) << errors.toStdString();

    QFile copy(destination);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray(200000, 'q') + "end");
    EXPECT_FALSE(QFileInfo::exists(cmdFile)) << "the command file is used up";
    // The child has ended, but its message may still be waiting in this process, so the wait lets
    // it be read.
    EXPECT_TRUE(WaitUntil([&window] { return !window.Messages().isEmpty(); }));
    // The whole list is compared, so a second message would fail the test too.
    EXPECT_EQ(window.Messages(), QList<quint32>{0x0401});
}

// A question shows the progress window, which closes at the end of the
// work: the role still tells the main window before it ends, whatever the
// outcome (here the overwrite question, answered Cancel unattended).
TEST_F(FileOpElevatedRoleTest, AnEndAfterAQuestionStillTellsTheMainWindow)
{
    MainWindowStandIn window(mainSocket());
    ASSERT_TRUE(window.Listening());
    const QString source = writeFile("src/data.bin", "new");
    // The destination already exists, which is what makes the copy ask.
    const QString existing = writeFile("dst/data.bin", "old");
    const QString cmdFile = writeCmdFile(source, existing);

    QByteArray errors;
    // A cancelled copy ends with 1, and the text of the question is found on standard error.
    EXPECT_EQ(runRole({cmdFile, mainSocket(), ""}, errors), 1);
    EXPECT_TRUE(errors.contains("already exists")) << errors.toStdString();
    EXPECT_TRUE(WaitUntil([&window] { return !window.Messages().isEmpty(); }));
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old");
}

TEST_F(FileOpElevatedRoleTest, RefusesUnsafeOrMissingCommandFilesAndChangesNothing)
{
    const QString source = writeFile("src/data.bin", "payload");
    const QString destination = pathOf("dst/data.bin");
    makeDir("dst");
    // The right content, but in a folder others may enter.
    const QString open = makeDir("open");
    QFile::setPermissions(open, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString planted = open + "/QMOplant.tmp";
    // Copied from a properly written command file, so its content gives no ground for refusal and
    // the folder is the one thing wrong with it.
    ASSERT_TRUE(QFile::copy(writeCmdFile(source, destination), planted));
    struct Case {
        const char *name;
        QString file;
        const char *reason;
    };
    // One case for the place, one for the content and one for a file that is not there. Each has
    // to end with 1, give its reason and leave the destination unmade.
    const Case cases[] = {
        {"in a shared folder", planted, "QMOplant.tmp"},
        {"not a command file", writeFile("run/QMOjunk.tmp", "no lines"), "cannot continue the operation"},
        {"missing", pathOf("run/QMOgone.tmp"), "cannot continue the operation"},
    };
    for (const Case &c : cases) {
        // The file itself is made private to its owner, so a refusal cannot be put down to its own
        // permissions. The missing file has none to set.
        if (QFileInfo(c.file).exists())
            QFile::setPermissions(c.file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QByteArray errors;
        EXPECT_EQ(runRole({c.file, mainSocket(), ""}, errors), 1) << c.name;
        EXPECT_TRUE(errors.contains(c.reason)) << c.name << ": " << errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(destination)) << c.name;
    }
    // Unlike a command file that was performed, which is gone afterwards.
    EXPECT_TRUE(QFileInfo::exists(planted)) << "a refused file is left alone";
}

TEST_F(FileOpElevatedRoleTest, TellsOnlyAPrivateSocketOfTheUser)
{
    const QString shared = makeDir("shared");
    QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadOther | QFileDevice::ExeOther);
    MainWindowStandIn sharedWindow(shared + "/main");
    MainWindowStandIn privateWindow(mainSocket());
    ASSERT_TRUE(sharedWindow.Listening() && privateWindow.Listening());

    // Four reasons not to tell: a socket in a folder others may enter, a socket whose owner is not
    // the user named, a path with no socket, and an empty path. The first two have a window
    // listening, so it is the check that stops them and not a failed connection.
    EXPECT_FALSE(NotifyCallerAndClose(shared + "/main", ::geteuid()));
    EXPECT_FALSE(NotifyCallerAndClose(mainSocket(), ::geteuid() + 1));
    EXPECT_FALSE(NotifyCallerAndClose(pathOf("run/none"), ::geteuid()));
    EXPECT_FALSE(NotifyCallerAndClose(QString(), ::geteuid()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sharedWindow.Messages().isEmpty());
}

namespace {

// One copy that cannot write where it goes, the answers that hand it over
// and what the command file must hold then.
struct THandOverCase {
    const char *Name;
    QString Source;
    QString Destination;
    // One for each question, in order. The last is Try Elevated, so the number of answers is also
    // the number of questions expected.
    QList<TDlgMessModalResult> Answers;
    // The question that offers Try Elevated.
    const char *Question;
    // Compared with the command file byte for byte in its encoded form, so order, sizes and states
    // all count.
    QList<TOperationItem> Items;
    // A file the elevated copy made, and its content.
    QString Made;
    QByteArray Content;
};

QList<THandOverCase> HandOverCases(const QString &Shared)
{
    // Both runs of the test build their cases from the same folder, so the paths the parent
    // expects are those the child used. The sizes are the lengths of the contents: 7 for
    // "payload", 5 for "inner" and 0 for a folder. A folder comes before the file inside it, as it
    // has to exist first.
    const QString file = Shared + "/src/file.txt";
    const QString folder = Shared + "/src/folder";
    const QString locked = Shared + "/locked";
    return {
        {"a file into a folder it cannot write", file, locked, {dmmrTryElevated}, "Cannot create file", {{file, locked + "/file.txt", 7, osPending}}, locked + "/file.txt", "payload"},
        {"a folder into a folder it cannot write", folder, locked, {dmmrTryElevated}, "Cannot create the folder",
         {{folder, locked + "/folder", 0, osPending}, {folder + "/inner.txt", locked + "/folder/inner.txt", 5, osPending}},
         locked + "/folder/inner.txt", "inner"},
        {"into a folder it cannot make", file, locked + "/new/deeper", {dmmrOK, dmmrTryElevated},
         "Failed to create the destination folder", {{file, locked + "/new/deeper/file.txt", 7, osPending}},
         locked + "/new/deeper/file.txt", "payload"},
    };
}

// As the user who may not write: each copy asks with Try Elevated, and the
// answer starts pkexec (the stand-in on the PATH) on a command file.
void RunCopiesThatCannotWrite(const QString &Shared)
{
    for (const THandOverCase &c : HandOverCases(Shared)) {
        SCOPED_TRACE(c.Name);
        QList<TDlgMessModalResult> answers = c.Answers;
        QList<TConfirmQuestion> asked;
        const PFileOpControl control = TFileOpControl::Create();
        control->SetQuestionHandler([&](const TConfirmQuestion &Question) {
            asked << Question;
            // Answers are used up in turn. A question too many gets Cancel, so the run ends and
            // the count of questions below shows the surplus.
            return answers.isEmpty() ? dmmrCancel : answers.takeFirst();
        });
        TtrdFileOperations operation(control);
        operation.OperationKind = okCopy;
        operation.ListPaths = {c.Source};
        operation.DestPath = c.Destination;
        // This and the skin name are passed on to pkexec; the parent looks for both among the
        // recorded arguments.
        operation.MainInstanceId = "main-socket";
        operation.SkinName = "Dark";
        operation.Execute();
        ASSERT_EQ(asked.size(), c.Answers.size());
        EXPECT_TRUE(asked.last().Text.contains(c.Question)) << asked.last().Text.toStdString();
        EXPECT_TRUE(asked.last().Buttons.Contains(btElevate));
        EXPECT_FALSE(operation.LastOperOnError()) << "the work went on elevated";
        EXPECT_FALSE(QFileInfo::exists(c.Made));
    }
}

} // namespace

// A copy that cannot write offers Try Elevated where the file, a folder or
// the destination cannot be made; the answer hands the work to the
// elevated role through a command file. The copy runs as a user who may
// not write there (nobody); a stand-in for pkexec records its arguments
// and leaves the command file, which the real role then performs as root
// for that user, as pkexec would have it.
TEST_F(FileOpElevatedRoleTest, ACopyThatCannotWriteIsHandedToTheElevatedRole)
{
    // Set for the second run of this test, started further down as the other user. That run does
    // the copies and stops; the rest is for the parent.
    if (qEnvironmentVariableIsSet("QM_TEST_SHARED")) {
        const QString shared = qEnvironmentVariable("QM_TEST_SHARED");
        // The command files go to the private folder of this user that the
        // parent reads them from.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(shared + "/nobody-run"));
        RunCopiesThatCannotWrite(shared);
        return;
    }
    const passwd *nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        GTEST_SKIP() << "running as another user needs root and the user nobody";
    // The record belongs to the C library and a later lookup may overwrite it, so both ids are
    // copied out.
    const uid_t nobodyUid = nobody->pw_uid;
    const gid_t nobodyGid = nobody->pw_gid;
    const auto raw = [](const QString &Path) { return QFile::encodeName(Path); };
    // The test folder belongs to root. Others need to enter and read it, or the second run could
    // not reach its sources.
    ASSERT_EQ(::chmod(raw(path()).constData(), 0755), 0);
    writeFile("src/file.txt", "payload");
    writeFile("src/folder/inner.txt", "inner");
    // Stays with root, which is what makes the copies into it fail for the other user.
    const QString locked = makeDir("locked");
    const QString out = makeDir("out");
    const QString nobodyRuntime = makeDir("nobody-run");
    // These two are handed to the other user: one takes the recorded arguments, the other his
    // command files, which need a folder private to him.
    for (const QString &folder : {out, nobodyRuntime}) {
        ASSERT_EQ(::chown(raw(folder).constData(), nobodyUid, nobodyGid), 0);
        ASSERT_EQ(::chmod(raw(folder).constData(), 0700), 0);
    }
    // Writes its arguments one to a line into a numbered file. The number is the count of files
    // already there, so the first call makes args-0 and the second args-1, matching the order of
    // the cases.
    const QString stub = writeFile("stub/pkexec", "#!/bin/sh\n"
                                                  "n=$(ls \"$QM_STUB_OUT\" | wc -l)\n"
                                                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >\"$QM_STUB_OUT/args-$n\"\n");
    ASSERT_EQ(::chmod(raw(stub).constData(), 0755), 0);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QM_TEST_SHARED", path());
    env.insert("QM_STUB_OUT", out);
    env.insert("PATH", pathOf("stub") + ":" + env.value("PATH"));
    env.insert("XDG_RUNTIME_DIR", nobodyRuntime);
    // A home this user can write to. Names starting with a dot, which programs like to leave
    // there, are not shown by ls and so do not shift the numbering.
    env.insert("HOME", out);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Starts this very test program as the other user, without extra groups that might grant
    // access, and with a filter that picks just this test.
    child.start("setpriv", {"--reuid=" + QString::number(nobodyUid), "--regid=" + QString::number(nobodyGid),
                            "--clear-groups", "--", QFileInfo("/proc/self/exe").symLinkTarget(),
                            QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough: gtest also ends with 0 when the test was skipped or the
    // filter matched nothing.
    ASSERT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();

    const QList<THandOverCase> cases = HandOverCases(path());
    for (int i = 0; i < cases.size(); ++i) {
        const THandOverCase &c = cases.at(i);
        SCOPED_TRACE(c.Name);
        QFile argsFile(out + "/args-" + QString::number(i));
        ASSERT_TRUE(argsFile.open(QIODevice::ReadOnly));
        const QStringList args = QString::fromUtf8(argsFile.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // The program, the switch, the command file, the socket and the skin name. Empty parts are
        // skipped when splitting, so an empty argument would lower the count.
        ASSERT_EQ(args.size(), 5) << args.join(" ").toStdString();
        EXPECT_EQ(args.at(0), QFileInfo("/proc/self/exe").symLinkTarget()) << "pkexec runs the program itself";
        EXPECT_EQ(args.at(1), "-QMOperation");
        EXPECT_EQ(args.mid(3), (QStringList{"main-socket", "Dark"}));
        const QString cmdFile = args.at(2);
        EXPECT_EQ(QFileInfo(cmdFile).absolutePath(), nobodyRuntime);
        QFile handed(cmdFile);
        ASSERT_TRUE(handed.open(QIODevice::ReadOnly));
        // Checked before the role runs, because the role removes the file.
        EXPECT_EQ(handed.readAll(), EncodeOperationCmdFile({okCopy, c.Items}));
        handed.close();

        QByteArray errors;
        QProcessEnvironment forNobody;
        // pkexec sets this to the id of the user who called it. The role runs as root here, and
        // the command file belongs to that user and not to root.
        forNobody.insert("PKEXEC_UID", QString::number(nobodyUid));
        // No window listens at "main-socket", so the 0 also shows that a message which cannot be
        // delivered does not turn finished work into a failure.
        EXPECT_EQ(runRole({cmdFile, "main-socket", "Dark"}, errors, forNobody), 0) << errors.toStdString();
        QFile made(c.Made);
        ASSERT_TRUE(made.open(QIODevice::ReadOnly)) << c.Made.toStdString();
        EXPECT_EQ(made.readAll(), c.Content);
        EXPECT_FALSE(QFileInfo::exists(cmdFile)) << "the command file is used up";
    }
}
