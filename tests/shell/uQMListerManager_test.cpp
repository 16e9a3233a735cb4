#include "shell/uQMListerManager.h"

#include "foundation/uIniFiles.h"

#include "support/EventWait.h"
#include "support/SlowMount.h"
#include "support/TempDir.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QDirIterator>
#include <QLocalSocket>
#include <QtEndian>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <gtest/gtest.h>

#include <csignal>

using namespace shell;

namespace {

// Real viewer processes of the program under test, started by the manager.
class ListerManagerTest : public TempDirTest {
protected:
    void SetUp() override
    {
        qputenv("QM_UNATTENDED", "1");
        qputenv("XDG_CONFIG_HOME", pathOf(QStringLiteral("config")).toUtf8());
        TQMListerManager::SetViewerExecutable(QuillenmarkExecutable());
        ASSERT_TRUE(Manager.Listening());
        QObject::connect(&Manager, &TQMListerManager::ViewerRequest, &Manager,
                         [this](const QString &ID, const QString &Request) { Requests << ID + u' ' + Request; });
    }
    void TearDown() override
    {
        Manager.Clear();
        qunsetenv("QM_UNATTENDED");
        qunsetenv("XDG_CONFIG_HOME");
    }

    QStringList RequestsOf(const QString &ID) const
    {
        QStringList names;
        for (const QString &request : Requests)
            if (request.startsWith(ID + u' '))
                names << request.mid(ID.size() + 1);
        return names;
    }
    bool WaitForRequests(const QString &ID, int Count)
    {
        return WaitUntil([&] { return RequestsOf(ID).size() >= Count; });
    }

    TQMListerManager Manager;
    QStringList Requests;
};

TEST_F(ListerManagerTest, ViewersAskInOrderAndGetDistinctIdentifiers)
{
    const QStringList files = {writeFile(QStringLiteral("1.txt"), "1"), writeFile(QStringLiteral("2.txt"), "2"),
                               writeFile(QStringLiteral("3.txt"), "3")};
    QObject host;
    const QString first = Manager.CreateNewQMLister(files, false, nullptr, QStringLiteral("101abc"));
    const QString second = Manager.CreateNewQMLister({files.at(0)}, false, &host, QStringLiteral("000"));
    EXPECT_NE(first, second);
    EXPECT_TRUE(Manager.ServerName().startsWith(QLatin1String("QM_")));
    ASSERT_TRUE(WaitForRequests(first, 3));
    ASSERT_TRUE(WaitForRequests(second, 4));
    EXPECT_EQ(RequestsOf(first), (QStringList{"myhandle", "searchparams", "list"}));
    EXPECT_EQ(RequestsOf(second), (QStringList{"myhandle", "embedded", "searchparams", "list"}));
    EXPECT_NE(Manager.MainformHandle(0), 0u);
    EXPECT_EQ(Manager.FileList(0), files);
    EXPECT_TRUE(Manager.ContainsChild(&host));
    EXPECT_FALSE(Manager.IsProcessEmbedded(0));
    EXPECT_TRUE(Manager.IsProcessEmbedded(1));
}

// Deleting a file: a free-standing viewer of it closes, a hosted one stays
// and is told to show nothing.
TEST_F(ListerManagerTest, DeletingAFileClosesOrEmptiesItsViewers)
{
    const QString file = writeFile(QStringLiteral("shown.txt"), "x");
    QObject host;
    const QString free = Manager.CreateNewQMLister({file}, false, nullptr, QStringLiteral("000"));
    const QString hosted = Manager.CreateNewQMLister({writeFile(QStringLiteral("other.txt"), "y")}, false, &host,
                                                     QStringLiteral("000"));
    ASSERT_TRUE(WaitForRequests(free, 3));
    ASSERT_TRUE(WaitForRequests(hosted, 4));
    Manager.EmbeddedChangeFile(&host, file);
    ASSERT_TRUE(WaitForRequests(hosted, 5));
    EXPECT_EQ(RequestsOf(hosted).last(), QStringLiteral("filename"));
    EXPECT_EQ(Manager.GetProcessFilenameInHost(&host, false), QStringLiteral("shown.txt"));

    int ended = 0;
    QObject::connect(&Manager, &TQMListerManager::ProcessTerminate, &Manager, [&] { ++ended; });
    Manager.DeleteProcess(file, true);
    EXPECT_EQ(Manager.Count(), 1);
    EXPECT_EQ(Manager.ID(0), hosted);
    EXPECT_EQ(Manager.GetProcessFilenameInHost(&host, true), QString());
    ASSERT_TRUE(WaitForRequests(hosted, 6));
    EXPECT_EQ(ended, 0) << "a viewer closed by the manager is no viewer that ended";
}

TEST_F(ListerManagerTest, ViewerEndingByItselfIsReported)
{
    QObject host;
    const QString hosted = Manager.CreateNewQMLister({writeFile(QStringLiteral("a.txt"), "a")}, false, &host,
                                                     QStringLiteral("000"));
    const QString free = Manager.CreateNewQMLister({writeFile(QStringLiteral("b.txt"), "b")}, false, nullptr,
                                                   QStringLiteral("000"));
    ASSERT_TRUE(WaitForRequests(hosted, 4));
    ASSERT_TRUE(WaitForRequests(free, 3));
    QObject *endedHost = nullptr;
    int endedFree = 0;
    QObject::connect(&Manager, &TQMListerManager::EmbeddedProcessTerminate, &Manager,
                     [&](QObject *Host) { endedHost = Host; });
    QObject::connect(&Manager, &TQMListerManager::ProcessTerminate, &Manager, [&] { ++endedFree; });
    ::kill(pid_t(Manager.ProcessId(0)), SIGTERM);
    ASSERT_TRUE(WaitUntil([&] { return endedHost != nullptr; }));
    EXPECT_EQ(endedHost, &host);
    EXPECT_EQ(Manager.Count(), 1);
    ::kill(pid_t(Manager.ProcessId(0)), SIGTERM);
    ASSERT_TRUE(WaitUntil([&] { return endedFree == 1; }));
    EXPECT_EQ(Manager.Count(), 0);
}

// Another process (here: this one) that knows an identifier gets nothing
// for it: entry requests count only from the viewer started for the entry.
TEST_F(ListerManagerTest, OnlyTheViewerProcessSpeaksForItsEntry)
{
    const QString id = Manager.CreateNewQMLister({writeFile(QStringLiteral("secret.txt"), "s")}, false, nullptr,
                                                 QStringLiteral("000"));
    ASSERT_TRUE(WaitForRequests(id, 3));
    QLocalSocket intruder;
    intruder.connectToServer(viewer::ViewerServerPath(Manager.ServerName()));
    ASSERT_TRUE(intruder.waitForConnected(5000));
    viewer::TIPCMessage request;
    request.ID = id;
    request.Values.insert(QStringLiteral("list"), QStringLiteral("ready"));
    intruder.write(viewer::EncodeIPCMessage(request));
    viewer::TIPCFrameReader reader;
    std::optional<viewer::TIPCMessage> answer;
    ASSERT_TRUE(WaitUntil([&] {
        if (!answer) {
            reader.Append(intruder.readAll());
            answer = reader.Next();
        }
        return answer.has_value();
    }));
    EXPECT_TRUE(answer->Values.isEmpty());
    EXPECT_TRUE(Requests.contains(QStringLiteral(" list")));
}

// The spare viewer started ahead becomes the next viewer (the same
// process asks for the entry in the usual order); the next spare starts
// as soon as it is used, and serves the next viewer in turn.
TEST_F(ListerManagerTest, SpareViewerIsUsedOnceAndReplaced)
{
    Manager.SetKeepSpareViewer(true);
    ASSERT_TRUE(WaitUntil([&] { return Manager.SpareViewerReady(); }));
    const qint64 spare = Manager.SpareViewerProcessId();
    const QString id = Manager.CreateNewQMLister({writeFile(QStringLiteral("a.txt"), "a")}, true, nullptr,
                                                 QStringLiteral("000"));
    EXPECT_FALSE(Manager.SpareViewerReady());
    EXPECT_EQ(Manager.ProcessId(0), spare);
    const qint64 next = Manager.SpareViewerProcessId();
    EXPECT_NE(next, 0) << "the next spare is started at once";
    EXPECT_NE(next, spare);
    ASSERT_TRUE(WaitForRequests(id, 3));
    EXPECT_EQ(RequestsOf(id), (QStringList{"myhandle", "searchparams", "list"}));
    EXPECT_NE(Manager.MainformHandle(0), 0u);
    ASSERT_TRUE(WaitUntil([&] { return Manager.SpareViewerReady(); }));
    EXPECT_EQ(Manager.SpareViewerProcessId(), next);
    EXPECT_EQ(Manager.Count(), 1) << "never more than the one idle spare beside the viewers";

    const QString second = Manager.CreateNewQMLister({writeFile(QStringLiteral("b.txt"), "b")}, false, nullptr,
                                                     QStringLiteral("000"));
    EXPECT_EQ(Manager.ProcessId(1), next) << "the second viewer is the second spare";
    ASSERT_TRUE(WaitForRequests(second, 3));
    EXPECT_EQ(RequestsOf(second), (QStringList{"myhandle", "searchparams", "list"}));
}

// Options applied while a spare waits: the spare read the old settings, so
// a new one takes its place and the next F3 meets the new ones.
TEST_F(ListerManagerTest, ChangedSettingsRenewTheSpareViewer)
{
    Manager.RenewSpareViewer();
    EXPECT_EQ(Manager.SpareViewerProcessId(), 0) << "no spare is started when none was kept";
    Manager.SetKeepSpareViewer(true);
    ASSERT_TRUE(WaitUntil([&] { return Manager.SpareViewerReady(); }));
    const qint64 spare = Manager.SpareViewerProcessId();
    Manager.RenewSpareViewer();
    ASSERT_TRUE(WaitUntil([&] { return Manager.SpareViewerReady(); }));
    EXPECT_NE(Manager.SpareViewerProcessId(), spare);
    ASSERT_TRUE(WaitUntil([&] { return ::kill(pid_t(spare), 0) != 0; }));
    Manager.SetKeepSpareViewer(false);
}

// A spare that died is not trusted: whether the manager noticed its end
// before F3 (and started another) or only after handing it the viewer, the
// viewer comes up.
TEST_F(ListerManagerTest, DeadSpareFallsBackToANewViewer)
{
    for (const bool noticed : {true, false}) {
        Manager.SetKeepSpareViewer(true);
        ASSERT_TRUE(WaitUntil([&] { return Manager.SpareViewerReady(); }));
        const qint64 spare = Manager.SpareViewerProcessId();
        ::kill(pid_t(spare), SIGKILL);
        if (noticed) {
            ASSERT_TRUE(WaitUntil([&] { return Manager.SpareViewerProcessId() != spare; }));
        }
        int ended = 0;
        const auto counting =
            QObject::connect(&Manager, &TQMListerManager::ProcessTerminate, &Manager, [&] { ++ended; });
        const QString id = Manager.CreateNewQMLister({writeFile(QStringLiteral("a.txt"), "a")}, false, nullptr,
                                                     QStringLiteral("000"));
        ASSERT_TRUE(WaitForRequests(id, 3)) << "noticed: " << noticed;
        EXPECT_EQ(RequestsOf(id), (QStringList{"myhandle", "searchparams", "list"}));
        EXPECT_NE(Manager.ProcessId(0), spare);
        EXPECT_EQ(ended, 0) << "noticed: " << noticed;
        QObject::disconnect(counting);
        Manager.Clear();
        Manager.SetKeepSpareViewer(false);
    }
}

// The spare ends with the manager, or as soon as it is no longer wanted.
TEST_F(ListerManagerTest, SpareViewerEndsWithTheManager)
{
    const auto spareOf = [](TQMListerManager &Manager) {
        Manager.SetKeepSpareViewer(true);
        return WaitUntil([&] { return Manager.SpareViewerReady(); }) ? pid_t(Manager.SpareViewerProcessId()) : 0;
    };
    const pid_t unwanted = spareOf(Manager);
    ASSERT_NE(unwanted, 0);
    Manager.SetKeepSpareViewer(false);
    EXPECT_EQ(Manager.SpareViewerProcessId(), 0);
    // Killed at once, not waited for: it is gone once it has been reaped.
    EXPECT_TRUE(WaitUntil([&] { return ::kill(unwanted, 0) != 0; }));

    pid_t atExit = 0;
    {
        TQMListerManager other;
        atExit = spareOf(other);
        ASSERT_NE(atExit, 0);
    }
    EXPECT_NE(::kill(atExit, 0), 0) << "the spare was reaped with its manager";
}

// An ended child that nobody reaped yet.
bool ProcessIsZombie(pid_t Pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    return fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z";
}

// A viewer still open when the main window goes ends as by its close box:
// its settings are saved, not lost to a kill.
TEST_F(ListerManagerTest, OpenViewersSaveTheirSettingsWhenTheManagerGoes)
{
    const auto quickViewSaved = [this] {
        QDirIterator files(pathOf(QStringLiteral("config")), {QStringLiteral("*.ini")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile ini(files.next());
            if (ini.open(QIODevice::ReadOnly) && ini.readAll().contains("[QuickView]"))
                return true;
        }
        return false;
    };
    pid_t viewer = 0;
    {
        TQMListerManager closing;
        const QString id = closing.CreateNewQMLister({writeFile(QStringLiteral("a.txt"), "a")}, false, nullptr,
                                                     QStringLiteral("000"));
        ASSERT_TRUE(WaitUntil([&] { return closing.Count() == 1 && closing.MainformHandle(0) != 0; }));
        viewer = pid_t(closing.ProcessId(0));
        ASSERT_NE(viewer, 0);
        ASSERT_FALSE(quickViewSaved());
    }
    // Let go, it saves and ends by itself; nothing waited for it.
    EXPECT_TRUE(WaitUntil(quickViewSaved));
    EXPECT_TRUE(WaitUntil([viewer] { return ::kill(viewer, 0) != 0 || ProcessIsZombie(viewer); }));
}

// A viewer asked for right after a save of the main window's settings,
// while the settings writer is still busy (with a file on a slow file
// system first): taken over as a spare or started anew, it reads the saved
// settings, not the file they replace, and keeps them when it saves its
// own on its way out.
TEST_F(ListerManagerTest, AViewerAskedForRightAfterASaveReadsIt)
{
    constexpr int SlowCallMs = 300;
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 1, SlowCallMs, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    // The slow file's save cannot be written; its failure is no concern here.
    foundation::SetSettingsWriteFailureReporter([](const QString &) {});
    const auto restore = qScopeGuard([] { foundation::SetSettingsWriteFailureReporter({}); });
    const QString ini = pathOf(QStringLiteral("config/Quillenmark/Ini/Quillenmark.ini"));
    for (const bool spare : {true, false}) {
        writeFile(QStringLiteral("config/Quillenmark/Ini/Quillenmark.ini"), "[Files]\nContentStrings=old\n");
        Manager.SetKeepSpareViewer(spare);
        if (spare) {
            ASSERT_TRUE(WaitUntil([&] { return Manager.SpareViewerReady(); }));
        }
        foundation::TMemIniFile slow(mount.FilePath(0));
        slow.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("slow"));
        slow.UpdateFile();
        foundation::TMemIniFile saved(ini);
        saved.WriteString(QStringLiteral("Files"), QStringLiteral("ContentStrings"), QStringLiteral("new"));
        saved.UpdateFile();
        const QString id = Manager.CreateNewQMLister({writeFile(QStringLiteral("a.txt"), "a")}, false, nullptr,
                                                     QStringLiteral("000"));
        ASSERT_TRUE(WaitForRequests(id, 3)) << "spare: " << spare;
        const pid_t viewer = pid_t(Manager.ProcessId(0));
        Manager.SetKeepSpareViewer(false);
        Manager.Clear();
        ASSERT_TRUE(WaitUntil([viewer] { return ::kill(viewer, 0) != 0 || ProcessIsZombie(viewer); }))
            << "spare: " << spare;
        ASSERT_TRUE(WaitUntil([] { return foundation::PendingSettingsWrites() == 0; }));
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        EXPECT_TRUE(content.contains("[QuickView]")) << "spare: " << spare << "\n" << content.toStdString();
        EXPECT_TRUE(content.contains("ContentStrings=new\n")) << "spare: " << spare << "\n" << content.toStdString();
    }
}

// The command line a process was started with, its words joined by spaces.
QString CommandLineOf(qint64 Pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(Pid));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().replace('\0', ' ')) : QString();
}

// F3 twice in a row, the second before the spare started at the first has
// announced itself: both viewers are processes started as spares; the
// second's command line waits for its spare rather than a new process
// being started for it, and the next spare starts once that spare has
// announced itself.
TEST_F(ListerManagerTest, ViewersInQuickSuccessionAreBothServedBySpares)
{
    Manager.SetKeepSpareViewer(true);
    ASSERT_TRUE(WaitUntil([&] { return Manager.SpareViewerReady(); }));
    const qint64 first = Manager.SpareViewerProcessId();
    const QStringList files = {writeFile(QStringLiteral("a.txt"), "a"), writeFile(QStringLiteral("b.txt"), "b")};
    const QString firstID = Manager.CreateNewQMLister({files.at(0)}, false, nullptr, QStringLiteral("000"));
    const qint64 second = Manager.SpareViewerProcessId();
    ASSERT_NE(second, 0);
    ASSERT_FALSE(Manager.SpareViewerReady()) << "the next spare cannot have announced itself yet";
    const QString secondID = Manager.CreateNewQMLister({files.at(1)}, true, nullptr, QStringLiteral("000"));
    EXPECT_EQ(Manager.SpareViewerProcessId(), 0) << "no start beside the spare someone waits for";

    ASSERT_TRUE(WaitForRequests(firstID, 3));
    ASSERT_TRUE(WaitForRequests(secondID, 3));
    EXPECT_EQ(RequestsOf(secondID), (QStringList{"myhandle", "searchparams", "list"}));
    EXPECT_EQ(Manager.ProcessId(0), first);
    EXPECT_EQ(Manager.ProcessId(1), second) << "the second viewer is the spare started at the first F3";
    EXPECT_TRUE(CommandLineOf(second).contains(QLatin1String("-QMViewerSpare"))) << CommandLineOf(second).toStdString();
    EXPECT_EQ(Manager.FileList(1), QStringList{files.at(1)});
    EXPECT_NE(Manager.MainformHandle(1), 0u);
    ASSERT_TRUE(WaitUntil([&] { return Manager.SpareViewerReady(); }));
    EXPECT_NE(Manager.SpareViewerProcessId(), second);
    EXPECT_EQ(Manager.Count(), 2);
    Manager.SetKeepSpareViewer(false);
}

// A spare handed a viewer before it announced itself, and killed then: the
// viewer is started on its own, as without a spare.
TEST_F(ListerManagerTest, SpareKilledBeforeItAnnouncedItselfLeavesItsViewerToANewProcess)
{
    Manager.SetKeepSpareViewer(true);
    const qint64 spare = Manager.SpareViewerProcessId();
    ASSERT_NE(spare, 0);
    int ended = 0;
    QObject::connect(&Manager, &TQMListerManager::ProcessTerminate, &Manager, [&] { ++ended; });
    const QString id = Manager.CreateNewQMLister({writeFile(QStringLiteral("a.txt"), "a")}, false, nullptr,
                                                 QStringLiteral("000"));
    ASSERT_EQ(Manager.ProcessId(0), spare);
    ::kill(pid_t(spare), SIGKILL);
    ASSERT_TRUE(WaitForRequests(id, 3));
    EXPECT_EQ(RequestsOf(id), (QStringList{"myhandle", "searchparams", "list"}));
    EXPECT_NE(Manager.ProcessId(0), spare);
    EXPECT_FALSE(CommandLineOf(Manager.ProcessId(0)).contains(QLatin1String("-QMViewerSpare")));
    EXPECT_EQ(ended, 0) << "the viewer did not end: it came up in another process";
    Manager.SetKeepSpareViewer(false);
}

// A spare killed while it waits is replaced at once, without an F3, and
// the replacement serves the next F3.
TEST_F(ListerManagerTest, KilledSpareIsReplacedAtOnce)
{
    Manager.SetKeepSpareViewer(true);
    ASSERT_TRUE(WaitUntil([&] { return Manager.SpareViewerReady(); }));
    const qint64 killed = Manager.SpareViewerProcessId();
    ::kill(pid_t(killed), SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return Manager.SpareViewerProcessId() != killed; }));
    const qint64 replacement = Manager.SpareViewerProcessId();
    ASSERT_NE(replacement, 0);
    ASSERT_TRUE(WaitUntil([&] { return Manager.SpareViewerReady(); }));
    const QString id = Manager.CreateNewQMLister({writeFile(QStringLiteral("a.txt"), "a")}, false, nullptr,
                                                 QStringLiteral("000"));
    EXPECT_EQ(Manager.ProcessId(0), replacement);
    ASSERT_TRUE(WaitForRequests(id, 3));
    Manager.SetKeepSpareViewer(false);
}

// A spare that ends before it can announce itself (here a program that
// fails at once) is tried again a few times only, not over and over.
TEST_F(ListerManagerTest, SpareThatCannotStartIsNotStartedOverAndOver)
{
    TQMListerManager::SetViewerExecutable(QStringLiteral("/bin/false"));
    const auto restore = qScopeGuard([] { TQMListerManager::SetViewerExecutable(QuillenmarkExecutable()); });
    QSet<qint64> tried;
    Manager.SetKeepSpareViewer(true);
    ASSERT_TRUE(WaitUntil([&] {
        if (const qint64 pid = Manager.SpareViewerProcessId())
            tried << pid;
        return Manager.SpareViewerProcessId() == 0;
    }));
    EXPECT_GE(tried.size(), 1);
    EXPECT_LE(tried.size(), 3);
    EXPECT_FALSE(Manager.SpareViewerReady());
}

// The spare viewer among the children of a process; 0 when there is none.
qint64 SpareViewerOf(qint64 Parent)
{
    QDirIterator tasks(QStringLiteral("/proc/%1/task").arg(Parent), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        QFile children(tasks.next() + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' '))
            if (CommandLineOf(child.toLongLong()).contains(QLatin1String("-QMViewerSpare")))
                return child.toLongLong();
    }
    return 0;
}

// A real main window keeps a spare; when the window quits (as at a logout)
// or the process is killed, its spare does not stay behind.
TEST_F(ListerManagerTest, SpareEndsWithItsMainWindow)
{
    for (const int signalNumber : {SIGTERM, SIGKILL}) {
        const QString stamp = pathOf(QStringLiteral("spare.ready"));
        QFile::remove(stamp);
        QProcess mainWindow;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QM_SPARE_READY_STAMP_FILE"), stamp);
        mainWindow.setProcessEnvironment(env);
        mainWindow.start(QuillenmarkExecutable(), {QStringLiteral("-New"), QStringLiteral("-QMLeft"), path()});
        ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(stamp) || mainWindow.state() == QProcess::NotRunning; }));
        const qint64 spare = SpareViewerOf(mainWindow.processId());
        ASSERT_NE(spare, 0) << "signal " << signalNumber;
        ::kill(pid_t(mainWindow.processId()), signalNumber);
        ASSERT_TRUE(WaitUntil([&] { return mainWindow.state() == QProcess::NotRunning; }));
        EXPECT_TRUE(WaitUntil([spare] { return ::kill(pid_t(spare), 0) != 0 || ProcessIsZombie(pid_t(spare)); }))
            << "signal " << signalNumber;
    }
}

TEST(ViewerIPCFrames, RoundTripAndDamage)
{
    viewer::TIPCMessage message;
    message.ID = QStringLiteral("12.5");
    message.Values.insert(QStringLiteral("list_0"), QStringLiteral("/tmp/ä b.txt"));
    message.Values.insert(QStringLiteral("closequery"), true);
    const QByteArray frame = viewer::EncodeIPCMessage(message);

    viewer::TIPCFrameReader reader;
    reader.Append(frame.left(5));
    EXPECT_FALSE(reader.Next());
    reader.Append(frame.mid(5) + frame);
    for (int i = 0; i < 2; ++i) {
        const auto read = reader.Next();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->ID, message.ID);
        EXPECT_EQ(read->Values, message.Values);
        EXPECT_EQ(read->Values.value(QStringLiteral("closequery")).typeId(), QMetaType::Bool);
    }
    EXPECT_FALSE(reader.Damaged());

    viewer::TIPCFrameReader oversized;
    oversized.Append(QByteArray("\x7F\0\0\0", 4));
    EXPECT_FALSE(oversized.Next());
    EXPECT_TRUE(oversized.Damaged());
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_0);
    stream << QStringLiteral("1") << quint32(1) << QStringLiteral("x") << quint8(9);
    QByteArray unknownType(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), unknownType.data());
    viewer::TIPCFrameReader badType;
    badType.Append(unknownType + payload);
    EXPECT_FALSE(badType.Next());
    EXPECT_TRUE(badType.Damaged());
}

} // namespace
