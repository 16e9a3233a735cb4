#include "fileops/uFileOpElevatedRole.h"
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

#include <unistd.h>

using namespace fileops;

namespace {

// Stands in for the main window: records the message of every frame it
// gets and answers each with 0.
class MainWindowStandIn {
public:
    explicit MainWindowStandIn(const QString &Path)
    {
        QObject::connect(&FServer, &QLocalServer::newConnection, [this] {
            while (QLocalSocket *peer = FServer.nextPendingConnection()) {
                QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] { Read(peer); });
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
        while (Peer->bytesAvailable() >= 16) {
            const QByteArray header = Peer->read(16);
            FMessages << qFromLittleEndian<quint32>(header.constData());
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
        FOldRuntime = qgetenv("XDG_RUNTIME_DIR");
        makeDir("run");
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime()));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", FOldRuntime); }

    QString runtime() const { return pathOf("run"); }
    QString mainSocket() const { return runtime() + "/Quillenmark.main"; }

    // Runs the elevated role to its end while the stand-in answers.
    int runRole(const QStringList &Arguments, QByteArray &Errors) const
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime());
        env.insert("XDG_CONFIG_HOME", pathOf("config"));
        env.insert("XDG_DATA_HOME", pathOf("data"));
        env.insert("QM_UNATTENDED", "1");
        child.setProcessEnvironment(env);
        child.start(QuillenmarkExecutable(), QStringList{"-QMOperation"} + Arguments);
        EXPECT_TRUE(child.waitForStarted(10000));
        EXPECT_TRUE(WaitUntil([&child] { return child.state() == QProcess::NotRunning; }));
        Errors = child.readAllStandardError();
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }

    QString writeCmdFile(const QString &Source, const QString &Destination) const
    {
        TOperationCmdFile cmd;
        cmd.Kind = okCopy;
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
    MainWindowStandIn window(mainSocket());
    ASSERT_TRUE(window.Listening());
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
    EXPECT_TRUE(WaitUntil([&window] { return !window.Messages().isEmpty(); }));
    EXPECT_EQ(window.Messages(), QList<quint32>{0x0401});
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
    ASSERT_TRUE(QFile::copy(writeCmdFile(source, destination), planted));
    struct Case {
        const char *name;
        QString file;
        const char *reason;
    };
    const Case cases[] = {
        {"in a shared folder", planted, "QMOplant.tmp"},
        {"not a command file", writeFile("run/QMOjunk.tmp", "no lines"), "cannot continue the operation"},
        {"missing", pathOf("run/QMOgone.tmp"), "cannot continue the operation"},
    };
    for (const Case &c : cases) {
        if (QFileInfo(c.file).exists())
            QFile::setPermissions(c.file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QByteArray errors;
        EXPECT_EQ(runRole({c.file, mainSocket(), ""}, errors), 1) << c.name;
        EXPECT_TRUE(errors.contains(c.reason)) << c.name << ": " << errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(destination)) << c.name;
    }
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

    EXPECT_FALSE(NotifyCallerAndClose(shared + "/main", ::geteuid()));
    EXPECT_FALSE(NotifyCallerAndClose(mainSocket(), ::geteuid() + 1));
    EXPECT_FALSE(NotifyCallerAndClose(pathOf("run/none"), ::geteuid()));
    EXPECT_FALSE(NotifyCallerAndClose(QString(), ::geteuid()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(sharedWindow.Messages().isEmpty());
}
