#include "fileops/frmLVNonFSModelFTP.h"

#include "FTPServerFixture.h"
#include "NonFSScreen.h"
#include "fileops/frmConfirmationdlg.h"
#include "fileops/frmGetPassWord.h"
#include "fileops/uFTPSession.h"
#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/libShellNew.h"
#include "panels/FakeListModel.h"
#include "panels/clsIShellFolderList.h"
#include "panels/frmLVControler.h"
#include "support/EndAlertsClosed.h"
#include "support/EventWait.h"
#include "support/StallWatch.h"
#include "support/TempDir.h"
#include "support/TreeSnapshot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QSslCertificate>
#include <QStringListModel>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace fileops;
using ftptest::TFTPServer;

namespace {

class FTPModelTest : public TempDirTest {
protected:
    explicit FTPModelTest(TFTPServer::TMode Mode = TFTPServer::Plain) : FMode(Mode) {}

    void SetUp() override
    {
        FRoot = makeDir("root");
        writeFile("root/docs/readme.txt", "read me");
        writeFile("root/docs/sub/deep.txt", "deep");
        writeFile("root/tree/top.txt", "top");
        writeFile("root/tree/a/b/c.bin", QByteArray(150000, 'q') + "end");
        makeDir("root/tree/a/empty");
        writeFile("root/big.bin", QByteArray(8 * 1024 * 1024, 'z'));
        const ftptest::TTestCertificates &certificates = ftptest::Certificates();
        ASSERT_TRUE(InTheClear() || !certificates.Folder.isEmpty()) << "no test certificates";
        ASSERT_TRUE(FServer.Start(FRoot, FMode, certificates.ServerPem, certificates.ServerKey));
        Model.InitFS(&Host, nullptr);
        Model.INeedToQuit = [this](QObject *) { ++QuitRequests; };
    }
    void TearDown() override
    {
        Model.CloseFS();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool InTheClear() const { return FMode == TFTPServer::Plain || FMode == TFTPServer::Lagging; }
    QString Scheme() const { return InTheClear() ? QStringLiteral("ftp") : QStringLiteral("ftps"); }
    QString Address(const QString &Path = {}) const
    {
        return QStringLiteral("%1://tester:secret@127.0.0.1:%2%3").arg(Scheme()).arg(FServer.Port).arg(Path);
    }
    QString Name() const { return QStringLiteral("%1://tester@127.0.0.1:%2").arg(Scheme()).arg(FServer.Port); }

    // Connects and waits for the login and the first listing to end;
    // answers whether the connection stands.
    bool Open(const QString &Path = {})
    {
        panels::TFTPSettings settings;
        return panels::FTPSettingsFromText(Address(Path), settings) && Model.SetPathFTP(settings, &FLogView) &&
               Settled() && Model.IsPathStillAvailable();
    }
    // The model answers at once; its listings arrive later.
    bool Settled() { return WaitUntil([this] { return !Model.IsBusy(); }); }
    // A download and an upload run on workers: whether one started and,
    // once it ended, succeeded.
    bool Download(const QStringList &Paths, const QString &Destination)
    {
        const auto ended = std::make_shared<std::optional<bool>>();
        return Model.ExtractItems(Paths, Destination, true, false, false, [ended](bool Ok) { *ended = Ok; }) &&
               WaitUntil([&ended] { return ended->has_value(); }) && **ended;
    }
    bool Upload(const QStringList &LocalPaths)
    {
        const auto ended = std::make_shared<std::optional<bool>>();
        return Model.UploadItems(LocalPaths, false, [ended](bool Failed) { *ended = !Failed; }) &&
               WaitUntil([&ended] { return ended->has_value(); }) && **ended;
    }
    bool Enter(const QString &Path) { return Model.SetPath(Path, false) && Settled(); }

    QStringList Names()
    {
        QStringList names;
        for (int i = 0; i < Model.Count(); ++i)
            names.append(Model.GetFSItem(i)->DisplayName);
        return names;
    }
    void Focus(const QString &Caption) { ASSERT_TRUE(Model.SetFocusedByCaption(Caption)) << Caption.toStdString(); }
    QString Cell(const QString &Caption, int Column)
    {
        QString text;
        for (int i = 0; i < Model.Count(); ++i)
            if (Model.GetFSItem(i)->DisplayName == Caption)
                Model.ListviewGetText(quint32(i), Column, text, 0);
        return text;
    }

    const TFTPServer::TMode FMode;
    QString FRoot;
    TFTPServer FServer;
    QStringListModel FLogView;
    panels::TFakeHost Host;
    TNonFSFTPFolderList Model;
    int QuitRequests = 0;
};

TEST(FTPConnectionName, NeverHoldsThePassword)
{
    struct TCase {
        QString User;
        QString Host;
        QString Port;
        bool AutoTLS;
        bool FullSSL;
        QString Expected;
    };
    const QList<TCase> cases = {
        {"bob", "127.0.0.1", "21", true, false, "ftps://bob@127.0.0.1"},
        {"", "127.0.0.1", "21", false, false, "ftp://127.0.0.1"},
        {"anonymous", "127.0.0.1", "21", false, false, "ftp://127.0.0.1"},
        {"bob", "example.org", "990", false, true, "ftps://bob@example.org"},
        {"bob", "example.org", "2121", false, false, "ftp://bob@example.org:2121"},
        {"", "::1", "21", false, false, "ftp://[::1]"},
    };
    for (const TCase &c : cases) {
        panels::TFTPSettings settings;
        settings.UserName = c.User;
        settings.Password = "secret";
        settings.TargetHost = c.Host;
        settings.TargetPort = c.Port;
        settings.AutoTLS = c.AutoTLS;
        settings.FullSSL = c.FullSSL;
        EXPECT_EQ(TFTPNonWinFS::ConnectionDisplayName(settings), c.Expected) << c.Expected.toStdString();
    }
}

TEST_F(FTPModelTest, TypedAddressOpensListsEntersAndLeaves)
{
    ASSERT_TRUE(Open("/docs"));
    EXPECT_EQ(Model.CurrentNonWinFSName, Name());
    EXPECT_EQ(Model.Path, Name() + "/docs");
    EXPECT_EQ(Names(), (QStringList{"..", "sub", "readme.txt"}));
    EXPECT_EQ(Cell("sub", 1), panels::QMListDirType);
    EXPECT_EQ(Cell("..", 2), panels::QMListUpDirType + " FTP server");
    EXPECT_EQ(Cell("readme.txt", 4).left(1), "-") << "the permission text";

    Focus("sub");
    Model.ListViewDblClick();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Model.Path, Name() + "/docs/sub");
    EXPECT_EQ(Names(), (QStringList{"..", "deep.txt"}));
    Model.Back();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Model.Path, Name() + "/docs");
    EXPECT_EQ(Model.GetFSItemFocused()->DisplayName, "sub");
    EXPECT_FALSE(Model.LogLines().filter("PASS <hidden>").isEmpty());
    EXPECT_TRUE(Model.LogLines().filter("secret").isEmpty());
}

TEST_F(FTPModelTest, TypedPathsOfTheConnection)
{
    ASSERT_TRUE(Open("/docs"));
    struct TCase {
        QString Typed;
        bool Ours;
        QString Becomes;
    };
    const QList<TCase> cases = {
        {"   ", true, "/"},
        {Name() + "/docs/sub", true, "/docs/sub"},
        {Name(), true, "/"},
        {"ftp://elsewhere/docs", false, {}},
        {"file:///tmp", false, {}},
        {"/tree/a", true, "/tree/a"},
        {"sub", true, "sub"},
        {"missing", false, {}},
    };
    for (const TCase &c : cases) {
        QString path = c.Typed;
        EXPECT_EQ(Model.IsThisPathRelative(path), c.Ours) << c.Typed.toStdString();
        if (c.Ours) {
            EXPECT_EQ(path, c.Becomes) << c.Typed.toStdString();
        }
    }
    QString typed = Name() + "/docs/sub";
    ASSERT_TRUE(Model.IsThisPathAbsolute(typed));
    ASSERT_TRUE(Enter(typed));
    EXPECT_EQ(Model.Path, Name() + "/docs/sub");
}

TEST_F(FTPModelTest, NestedTreeDownloadedAndUploadedBackIsByteIdentical)
{
    ASSERT_TRUE(Open());
    const QString local = makeDir("local");
    ASSERT_TRUE(Download({"/tree"}, local));
    EXPECT_EQ(TreeSnapshot(local + "/tree"), TreeSnapshot(FRoot + "/tree"));

    makeDir("root/back");
    ASSERT_TRUE(Enter("/back"));
    ASSERT_TRUE(Upload({local + "/tree"}));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(TreeSnapshot(FRoot + "/back/tree"), TreeSnapshot(FRoot + "/tree"));
    EXPECT_EQ(Names(), (QStringList{"..", "tree"})) << "listed again after the upload";
}

TEST_F(FTPModelTest, UploadLeftInTheBackgroundListsTheFolderAgainWhenItEnds)
{
    ASSERT_TRUE(Open());
    makeDir("root/back");
    ASSERT_TRUE(Enter("/back"));
    int countersTold = 0;
    Model.OnBackgroundListingDone = [&countersTold](QObject *) { ++countersTold; };
    ASSERT_TRUE(Model.UploadItems({writeFile("local/new.txt", "uploaded while browsing")}));
    ASSERT_TRUE(WaitUntil([this] { return Names().contains("new.txt"); })) << Names().join(',').toStdString();
    EXPECT_EQ(Names(), (QStringList{"..", "new.txt"}));
    EXPECT_EQ(countersTold, 1);
}

TEST_F(FTPModelTest, DownloadRunsOnItsOwnSessionWhileBrowsing)
{
    ASSERT_TRUE(Open());
    const qsizetype sessionsBefore = FServer.Count("CONNECT");
    const QString local = makeDir("local");
    ASSERT_TRUE(Model.ExtractItems({"/big.bin"}, local, true, true, false, {}));
    // Browsing goes on on the panel's own connection meanwhile.
    ASSERT_TRUE(Enter("/docs/sub"));
    EXPECT_EQ(Names(), (QStringList{"..", "deep.txt"}));
    ASSERT_TRUE(WaitUntil([this] { return !Model.Handler()->IsOperationThreadRunning(); }));
    EXPECT_EQ(QFileInfo(local + "/big.bin").size(), 8 * 1024 * 1024);
    EXPECT_EQ(FServer.Count("CONNECT"), sessionsBefore + 1);
    EXPECT_EQ(FServer.Count("RETR"), 1);
}

TEST_F(FTPModelTest, NewFolderThatExistsIsReportedAndNothingIsSent)
{
    ASSERT_TRUE(Open());
    TScriptedConfirmAnswers answers;
    answers.Push(dmmrOK);
    EXPECT_TRUE(Model.CreateNewDir({}, "docs"));
    ASSERT_TRUE(Settled());
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_TRUE(answers.Questions().first().Text.startsWith(QMOpsTrdConfirmDirExists()));
    EXPECT_EQ(FServer.Count("MKD"), 0);

    EXPECT_TRUE(Model.CreateNewDir({}, "fresh"));
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(QFileInfo(FRoot + "/fresh").isDir());
    EXPECT_EQ(Model.GetFSItemFocused()->DisplayName, "fresh");
}

// F7 where no dialog asks for a name: a folder under the default name,
// numbered when the server holds it already; a file is refused.
TEST_F(FTPModelTest, NewItemWithoutANameIsAFolderUnderTheDefaultName)
{
    ASSERT_TRUE(Open());
    for (const QString &expected : {QStringLiteral("New Folder"), QStringLiteral("New Folder[2]")}) {
        EXPECT_FALSE(Model.CreateShortcut(foundation::snFolder, QString(), QString()).isEmpty());
        ASSERT_TRUE(Settled());
        EXPECT_TRUE(QFileInfo(FRoot + u'/' + expected).isDir()) << expected.toStdString();
        EXPECT_EQ(Model.GetFSItemFocused()->DisplayName, expected);
    }
    EXPECT_TRUE(Model.CreateShortcut(foundation::snSimpleFile, QString(), QString()).isEmpty());
    EXPECT_EQ(FServer.Count("STOR"), 0);
}

TEST_F(FTPModelTest, RenameRules)
{
    writeFile("root/plain.txt", "p");
    writeFile("root/other.txt", "o");
    ASSERT_TRUE(Open());
    const auto indexOf = [this](const QString &Caption) {
        for (int i = 0; i < Model.Count(); ++i)
            if (Model.GetFSItem(i)->DisplayName == Caption)
                return quint32(i);
        return quint32(0);
    };
    EXPECT_FALSE(Model.RenameItem(indexOf("plain.txt"), "plain.txt"));
    EXPECT_EQ(FServer.Count("RNFR"), 0) << "the very same name sends nothing";

    // Letter case alone makes another name on the server. A rename runs on
    // a worker: its outcome comes when it ends.
    EXPECT_TRUE(Model.RenameItem(indexOf("plain.txt"), "Plain.txt"));
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(Model.Handler()->LastOperationFailed());
    EXPECT_EQ(Model.GetFSItemFocused()->DisplayName, "Plain.txt");
    EXPECT_TRUE(QFileInfo::exists(FRoot + "/Plain.txt"));
    EXPECT_FALSE(QFileInfo::exists(FRoot + "/plain.txt"));

    TScriptedConfirmAnswers answers;
    answers.Push(dmmrOK);
    Model.RenameItem(indexOf("other.txt"), "docs");
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(Model.Handler()->LastOperationFailed());
    ASSERT_FALSE(answers.Questions().isEmpty());
    EXPECT_TRUE(answers.Questions().first().Text.startsWith("A folder already exists with the name"));
    EXPECT_TRUE(QFileInfo::exists(FRoot + "/other.txt"));

    answers.Push(dmmrNo);
    Model.RenameItem(indexOf("other.txt"), "Plain.txt");
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(Model.Handler()->LastOperationFailed());
    EXPECT_EQ(QFile(FRoot + "/Plain.txt").size(), 1);
    EXPECT_TRUE(QFileInfo::exists(FRoot + "/other.txt")) << "declining the overwrite keeps both";
}

TEST_F(FTPModelTest, DeleteRemovesTheSelection)
{
    ASSERT_TRUE(Open());
    Focus("docs");
    EXPECT_TRUE(Model.LaunchFileOperation(nullptr, {}, {}, {}, foundation::opKill, false, false));
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(QFileInfo::exists(FRoot + "/docs"));
    EXPECT_FALSE(Names().contains("docs"));
}

// A server whose every reply comes 0.3 s late: a worker's login and its
// work take seconds. The calls return at once, the window answers all
// along, and what follows the work runs once it has ended.
class FTPLaggingServerTest : public FTPModelTest {
protected:
    FTPLaggingServerTest() : FTPModelTest(TFTPServer::Lagging) {}
};

TEST_F(FTPLaggingServerTest, DownloadAndDeleteGoOnOnceTheirWorkersEnd)
{
    ASSERT_TRUE(Open());
    const QString local = makeDir("local");
    const TStallWatch watch;

    const auto downloaded = std::make_shared<std::optional<bool>>();
    ASSERT_TRUE(Model.ExtractItems({"/docs"}, local, true, false, false,
                                   [downloaded](bool Ok) { *downloaded = Ok; }));
    EXPECT_FALSE(downloaded->has_value()) << "the call waited for the download";
    EXPECT_FALSE(QFileInfo::exists(local + "/docs/readme.txt"));
    ASSERT_TRUE(WaitUntil([&downloaded] { return downloaded->has_value(); }));
    EXPECT_TRUE(**downloaded);
    EXPECT_EQ(TreeSnapshot(local + "/docs"), TreeSnapshot(FRoot + "/docs"));

    Focus("docs");
    int ended = 0;
    ASSERT_TRUE(Model.LaunchFileOperation(nullptr, {}, {}, [&ended](QObject *) { ++ended; }, foundation::opKill,
                                          false, false));
    EXPECT_EQ(ended, 0) << "the call waited for the deletion";
    EXPECT_TRUE(QFileInfo::exists(FRoot + "/docs"));
    ASSERT_TRUE(WaitUntil([&ended] { return ended == 1; }));
    EXPECT_FALSE(QFileInfo::exists(FRoot + "/docs"));
    ASSERT_TRUE(WaitUntil([this] { return !Names().contains("docs"); }));

    RecordProperty("LongestStallMs", int(watch.Longest().count()));
    EXPECT_LE(watch.Longest(), TStallWatch::Allowed()) << "the window's thread stopped answering";
}

TEST_F(FTPModelTest, BackAtTheRootAsksBeforeClosing)
{
    ASSERT_TRUE(Open());
    foundation::TScriptedTaskDialogAnswers answers;
    foundation::TTaskDialogAnswer cancel;
    cancel.Answer = foundation::mrCancel;
    answers.Push(cancel);
    Model.Back();
    EXPECT_EQ(QuitRequests, 0);
    EXPECT_TRUE(Model.IsPathStillAvailable());
    foundation::TTaskDialogAnswer ok;
    ok.Answer = foundation::mrOk;
    answers.Push(ok);
    Model.Back();
    EXPECT_EQ(QuitRequests, 1);
}

TEST_F(FTPModelTest, LostConnectionAsksToReconnectAndLeavesWhenDeclined)
{
    ASSERT_TRUE(Open());
    FServer.Kill();
    foundation::TScriptedTaskDialogAnswers answers;
    foundation::TTaskDialogAnswer no;
    no.Answer = foundation::mrNo;
    answers.Push(no);
    Model.SetPath("/docs", false);
    ASSERT_TRUE(WaitUntil([this] { return QuitRequests > 0; }));
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions().first().Dialog.Content, QMListConfirmReconnectFTP);
    EXPECT_EQ(QuitRequests, 1);
}

TEST_F(FTPModelTest, ClosingEndsTheLog)
{
    ASSERT_TRUE(Open());
    Model.CloseFS();
    // The logout is written on the connection's own thread.
    ASSERT_TRUE(WaitUntil([this] { return Model.LogLines().last() == "END QM FTP LOG:"; }));
    ASSERT_TRUE(WaitUntil([this] { return FLogView.stringList().last() == "END QM FTP LOG:"; }));
    const QStringList lines = Model.LogLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.last(), "END QM FTP LOG:");
    EXPECT_TRUE(lines[lines.size() - 2].contains("LOGOUT from tester@127.0.0.1"));
    EXPECT_EQ(FLogView.stringList().last(), "END QM FTP LOG:");
    EXPECT_EQ(FLogView.stringList().first(), "BEGIN QM FTP LOG:");
}

TEST_F(FTPModelTest, UserNameEnteredAtLoginShowsInTheAddress)
{
    SetPasswordDialogAnswerHook([](TformGetPassword &Dialog) {
        Dialog.TntEdTypeUserName->setText("tester");
        Dialog.TntEdTypePwd->setText("secret");
        return true;
    });
    const auto unhook = qScopeGuard([] { SetPasswordDialogAnswerHook({}); });
    panels::TFTPSettings settings;
    ASSERT_TRUE(panels::FTPSettingsFromText(QStringLiteral("ftp://127.0.0.1:%1/docs").arg(FServer.Port), settings));
    settings.UserName.clear();
    ASSERT_TRUE(Model.SetPathFTP(settings, &FLogView));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Model.Path, Name() + "/docs");
}

// The longest time between two ticks of a timer on the GUI thread: how long
// the window could not answer.
class TGapProbe {
public:
    TGapProbe()
    {
        FClock.start();
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 now = FClock.elapsed();
            FLongest = std::max(FLongest, now - FLast);
            FLast = now;
        });
        FTimer.start(10);
    }
    qint64 LongestGap() const { return std::max(FLongest, FClock.elapsed() - FLast); }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    qint64 FLongest = 0;
};

// A server that sends every reply 5 s late: the login and the first listing
// take about a minute, and the window answers all along.
class FTPSlowServerTest : public TempDirTest {
protected:
    void SetUp() override
    {
        panels::ShellFolderListMaker = [] { return std::make_unique<panels::TIShellFolderList>(); };
        panels::RegisterNonFSFTPFolderListClass([] { return std::make_unique<TNonFSFTPFolderList>(); });
        writeFile("root/docs/readme.txt", "read me");
        writeFile("local/here.txt", "local");
        ASSERT_TRUE(FServer.Start(pathOf("root"), TFTPServer::Slow));
        FPanel = std::make_unique<panels::TFrmLVControler>(&FHost, nullptr);
        FPanel->SetPath(pathOf("local"), false);
    }
    void TearDown() override
    {
        FPanel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(WaitUntil([] { return TFTPSession::RunningSessions() == 0; })) << "the session thread ended";
        panels::RegisterNonFSFTPFolderListClass({});
        panels::ShellFolderListMaker = {};
    }
    QString Address() const { return QStringLiteral("ftp://tester:secret@127.0.0.1:%1/").arg(FServer.Port); }
    TNonFSFTPFolderList *Connect()
    {
        FPanel->SetPath(Address(), false);
        return dynamic_cast<TNonFSFTPFolderList *>(FPanel->ModelInUse());
    }
    QStringList ShownNames() const
    {
        QStringList names;
        for (int i = 0; i < FPanel->ModelInUse()->Count(); ++i)
            names.append(FPanel->ModelInUse()->GetFSItem(i)->DisplayName);
        names.sort();
        return names;
    }

    TFTPServer FServer;
    panels::TFakeHost FHost;
    std::unique_ptr<panels::TFrmLVControler> FPanel;
};

TEST_F(FTPSlowServerTest, LoginAndListingLeaveTheWindowFreeAndThePanelNavigable)
{
    const TGapProbe probe;
    TNonFSFTPFolderList *server = Connect();
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->IsBusy()) << "the panel took the connection at once and waits for the server";
    QString busyText;
    server->ListviewGetText(0, 2, busyText, 0);
    EXPECT_EQ(busyText, QMFTPWaitingForServer) << "the panel shows that it waits";

    // Meanwhile the panel goes to a local folder (as from the drives pane or
    // the history: a typed "/..." is a remote path here) and shows it.
    const platform::UniqueIDList local(foundation::PathToPIDL(pathOf("local")));
    FPanel->SetPath(local.get(), nullptr, 0);
    EXPECT_NE(FPanel->ModelInUse(), static_cast<panels::TBaseFrmLVModel *>(server));
    EXPECT_EQ(ShownNames(), (QStringList{"..", "here.txt"}));

    // Each of a dozen replies comes 5 s late: more than the usual wait.
    ASSERT_TRUE(WaitUntil([server] { return !server->IsBusy(); }, 120000));
    // Waiting on the server would stop the window for 5 s or more at each
    // step; what is left is the GUI thread's own work, stretched by a busy
    // machine (about 30 ms on a quiet one, 80 to 130 ms under a load of 40
    // with the sanitizers), so the bound stays far from both.
    RecordProperty("LongestGapMs", int(probe.LongestGap()));
    EXPECT_LT(probe.LongestGap(), 1000) << "the window stopped answering for this many milliseconds";
    ASSERT_TRUE(server->IsPathStillAvailable());
    ASSERT_EQ(server->Handler()->ItemCount(), 1);
    EXPECT_EQ(server->Handler()->GetPArcQMItem(0)->DisplayName, "docs");
    EXPECT_EQ(ShownNames(), (QStringList{"..", "here.txt"})) << "the late listing left the panel's view alone";
}

// Closing the panel while the server has not answered the login: the
// session's thread is interrupted and ends at once (TearDown waits for it).
TEST_F(FTPSlowServerTest, ClosingDuringTheLoginEndsCleanly)
{
    TNonFSFTPFolderList *server = Connect();
    ASSERT_TRUE(server);
    ASSERT_TRUE(WaitUntil([this] { return FServer.Count("CONNECT") == 1; }));
    EXPECT_TRUE(server->IsBusy());
    FPanel.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(WaitUntil([] { return TFTPSession::RunningSessions() == 0; }));
    EXPECT_EQ(FServer.Count("USER"), 0) << "nothing more was sent";
}

// A server whose certificate the system does not trust: the panel asks, on
// the GUI thread, before any credential leaves.
class FTPModelCertificateTest : public FTPModelTest {
protected:
    FTPModelCertificateTest() : FTPModelTest(TFTPServer::Explicit) {}

    static foundation::TTaskDialogAnswer Answer(int Button)
    {
        foundation::TTaskDialogAnswer answer;
        answer.Answer = Button;
        return answer;
    }
    static QString Fingerprint(const QString &Pem)
    {
        const QSslCertificate certificate = QSslCertificate::fromPath(Pem).value(0);
        return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
    }
};

TEST_F(FTPModelCertificateTest, AcceptedOnceServesBrowsingAndTheWorkers)
{
    foundation::TScriptedTaskDialogAnswers answers;
    answers.Push(Answer(foundation::mrYes));
    TScriptedConfirmAnswers workerQuestions;
    ASSERT_TRUE(Open("/docs"));
    ASSERT_EQ(answers.Questions().size(), 1);
    const foundation::TTaskDialogQuestion &question = answers.Questions().first();
    EXPECT_TRUE(question.CommonButtons == (foundation::cbYes | foundation::cbNo));
    EXPECT_EQ(question.ButtonDef, foundation::mrNo) << "trusting is never the default";
    EXPECT_TRUE(question.Dialog.MainInstruction.contains("127.0.0.1"));
    const QString details = question.Dialog.Content;
    EXPECT_TRUE(details.contains("Subject: 127.0.0.1")) << details.toStdString();
    EXPECT_TRUE(details.contains("Issuer: Quillenmark FTP test CA")) << details.toStdString();
    EXPECT_TRUE(details.contains(Fingerprint(ftptest::Certificates().ServerPem))) << details.toStdString();
    EXPECT_FALSE(details.section("Problems: ", 1).section("\r\n", 0, 0).isEmpty()) << details.toStdString();

    ASSERT_TRUE(Enter("/docs/sub"));
    EXPECT_EQ(Names(), (QStringList{"..", "deep.txt"}));
    const QString local = makeDir("local");
    ASSERT_TRUE(Enter("/"));
    ASSERT_TRUE(Download({"/tree"}, local));
    EXPECT_EQ(TreeSnapshot(local + "/tree"), TreeSnapshot(FRoot + "/tree"));
    makeDir("root/back");
    ASSERT_TRUE(Enter("/back"));
    ASSERT_TRUE(Upload({local + "/tree"}));
    EXPECT_EQ(TreeSnapshot(FRoot + "/back/tree"), TreeSnapshot(FRoot + "/tree"));

    EXPECT_EQ(answers.Questions().size(), 1) << "asked once for the panel's connection";
    EXPECT_TRUE(workerQuestions.Questions().isEmpty()) << "the workers did not ask again";
    EXPECT_EQ(FServer.Count("USER"), 3) << "the panel's and two workers' logins";
}

TEST_F(FTPModelCertificateTest, RefusedEndsTheConnectionBeforeAnyCredential)
{
    foundation::TScriptedTaskDialogAnswers answers;
    answers.Push(Answer(foundation::mrNo));
    EXPECT_FALSE(Open());
    ASSERT_EQ(answers.Questions().size(), 2) << "the question, then why the connection ended";
    EXPECT_EQ(QuitRequests, 1) << "the panel leaves the connection";
    const QString message = answers.Questions()[1].Dialog.Content;
    EXPECT_TRUE(message.contains("The certificate of 127.0.0.1 was not accepted")) << message.toStdString();
    EXPECT_FALSE(Model.IsPathStillAvailable());
    EXPECT_EQ(FServer.Count("AUTH"), 1);
    EXPECT_EQ(FServer.Count("USER"), 0);
    EXPECT_EQ(FServer.Count("PASS"), 0);
}

// The server shows another certificate after the panel accepted one: the
// worker asks in its progress window, and a refusal sends no credential.
TEST_F(FTPModelCertificateTest, WorkerAsksAboutAnotherCertificate)
{
    foundation::TScriptedTaskDialogAnswers answers;
    answers.Push(Answer(foundation::mrYes));
    ASSERT_TRUE(Open());
    const quint16 port = FServer.Port;
    FServer.Stop();
    const ftptest::TTestCertificates &certificates = ftptest::Certificates();
    ASSERT_TRUE(FServer.Start(FRoot, TFTPServer::Explicit, certificates.OtherHostPem, certificates.OtherHostKey, port));
    const qsizetype logins = FServer.Count("USER");

    TScriptedConfirmAnswers workerQuestions;
    workerQuestions.Push(dmmrNo);
    const QString local = makeDir("local");
    EXPECT_FALSE(Download({"/tree"}, local));
    ASSERT_FALSE(workerQuestions.Questions().isEmpty());
    const QString asked = workerQuestions.Questions().first().Text;
    EXPECT_TRUE(asked.contains(Fingerprint(certificates.OtherHostPem))) << asked.toStdString();
    EXPECT_TRUE(asked.contains("Subject: other.example")) << asked.toStdString();
    EXPECT_EQ(FServer.Count("USER"), logins);
    EXPECT_TRUE(QDir(local).isEmpty());
    EXPECT_EQ(answers.Questions().size(), 1);
}

} // namespace
