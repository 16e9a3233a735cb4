#include "viewer/frmQMListerOut.h"

#include "platform/FileNameCodec.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinColors.h"
#include "foundation/uLanguageManager.h"
#include "viewer/uViewerIPC.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "viewer/QMNyViewer.h"
#include "viewer/engine/QMNyBinHex.h"
#include "viewer/frmViewer.h"
#include "viewer/media/uQMMetadataMM.h"
#include "viewer/uViewerFindBar.h"
#include "viewer/uViewerInfoPane.h"

#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

using namespace viewer;

namespace {

// A main window's end of the viewer connection in a thread of its own (so
// a viewer in this process can wait for it): records each request as
// "name=value" and answers from a script; a request the script does not
// name gets no answer. Push sends a notice to the last connection.
class StubServer : public QObject {
    Q_OBJECT
public:
    explicit StubServer(QMap<QString, QMap<QString, QVariant>> Answers)
        : FAnswers(std::move(Answers))
        , FName(QStringLiteral("QM_9%1").arg(QCoreApplication::applicationPid()))
    {
        FThread.start();
        moveToThread(&FThread);
        QMetaObject::invokeMethod(this, &StubServer::Listen, Qt::BlockingQueuedConnection);
    }
    ~StubServer() override
    {
        QMetaObject::invokeMethod(this, [this] {
            // An answer still in the socket's buffer goes out before the
            // server and its sockets go.
            if (FPeer)
                FPeer->flush();
            delete FServer;
            moveToThread(QCoreApplication::instance()->thread());
        }, Qt::BlockingQueuedConnection);
        FThread.quit();
        FThread.wait();
    }

    QString Name() const { return FName; }
    QStringList Requests() const
    {
        const QMutexLocker lock(&FLock);
        return FRequests;
    }
    QStringList IDs() const
    {
        const QMutexLocker lock(&FLock);
        return FIDs;
    }
    void Push(int Msg)
    {
        viewer::TIPCMessage notice;
        notice.ID = QStringLiteral("1");
        notice.Values.insert(QStringLiteral("msg"), QString::number(Msg));
        Push(notice);
    }
    void Push(const viewer::TIPCMessage &Notice)
    {
        QMetaObject::invokeMethod(this, [this, Notice] {
            if (FPeer)
                FPeer->write(viewer::EncodeIPCMessage(Notice));
        }, Qt::BlockingQueuedConnection);
    }

private:
    void Listen()
    {
        FServer = new QLocalServer;
        const QString path = viewer::ViewerServerPath(FName);
        QLocalServer::removeServer(path);
        FServer->listen(path);
        connect(FServer, &QLocalServer::newConnection, this, [this] {
            QLocalSocket *peer = FServer->nextPendingConnection();
            FPeer = peer;
            auto reader = std::make_shared<viewer::TIPCFrameReader>();
            connect(peer, &QLocalSocket::readyRead, this, [this, peer, reader] {
                reader->Append(peer->readAll());
                while (const auto request = reader->Next()) {
                    const QString name = request->Values.firstKey();
                    {
                        const QMutexLocker lock(&FLock);
                        FRequests << name + u'=' + request->Text(name);
                        FIDs << request->ID;
                    }
                    if (!FAnswers.contains(name))
                        continue;
                    viewer::TIPCMessage answer;
                    answer.ID = QStringLiteral("1");
                    answer.Values = FAnswers.value(name);
                    peer->write(viewer::EncodeIPCMessage(answer));
                }
            });
        });
    }

    QThread FThread;
    QMap<QString, QMap<QString, QVariant>> FAnswers;
    QString FName;
    QLocalServer *FServer = nullptr;
    QPointer<QLocalSocket> FPeer;
    mutable QMutex FLock;
    QStringList FRequests;
    QStringList FIDs;
};

QMap<QString, QMap<QString, QVariant>> Answering(const QStringList &Files, const QString &Search = {})
{
    QMap<QString, QVariant> list;
    for (int i = 0; i < Files.size(); ++i)
        if (!Files.at(i).isEmpty())
            list.insert(QStringLiteral("list_%1").arg(i), Files.at(i));
    return {{QStringLiteral("myhandle"), {}},
            {QStringLiteral("embedded"), {{QStringLiteral("parenthandle"), QStringLiteral("0")}}},
            {QStringLiteral("searchparams"), {{QStringLiteral("searchparams"), Search}}},
            {QStringLiteral("list"), list},
            {QStringLiteral("filename"), {{QStringLiteral("filename"), QString()}}}};
}

class ViewerProcessTest : public TempDirTest {
protected:
    // The real program in the viewer role, its messages on the error output.
    QProcess *StartViewer(const QStringList &Arguments, bool QuitWhenShown = false)
    {
        auto *program = new QProcess;
        FPrograms.emplace_back(program);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QM_UNATTENDED", "1");
        if (QuitWhenShown)
            environment.insert("QM_QUIT_WHEN_SHOWN", "1");
        environment.insert("XDG_CONFIG_HOME", pathOf(QStringLiteral("config")));
        program->setProcessEnvironment(environment);
        program->start(QuillenmarkExecutable(), Arguments);
        return program;
    }
    QString IniFile() const { return pathOf(QStringLiteral("config/Quillenmark/Ini/Quillenmark.ini")); }

    std::vector<std::unique_ptr<QProcess>> FPrograms;
};

TEST_F(ViewerProcessTest, BadCommandLinesSayInvalidParameters)
{
    const QString file = writeFile(QStringLiteral("a.txt"), "a");
    const QList<QStringList> cases = {
        {"-QMViewer"},
        {"-QMViewer", pathOf(QStringLiteral("no/such"))},
        {"-QMViewerIPC", "0", "", "QM_1", "1.5", "0", "7"},
        {"-QMViewerIPC", "0", "", "QM_1", "1.5", "0", "7", "8"},
    };
    for (const QStringList &arguments : cases) {
        QProcess *program = StartViewer(arguments);
        ASSERT_TRUE(program->waitForFinished(60000)) << qPrintable(arguments.join(u' '));
        EXPECT_EQ(program->exitCode(), 1) << qPrintable(arguments.join(u' '));
        const QString errors = QString::fromUtf8(program->readAllStandardError());
        EXPECT_TRUE(errors.contains(QStringLiteral("Quillenmark viewer: Invalid parameters"))) << qPrintable(errors);
    }
    QProcess *opens = StartViewer({"-qmviewer", file});
    ASSERT_TRUE(opens->waitForStarted());
    opens->closeWriteChannel();
    // Case-insensitive switch; it stays open until told to close.
    EXPECT_FALSE(opens->waitForFinished(1500));
    opens->terminate();
    opens->waitForFinished(60000);
}

// The first close writes the viewer's defaults into [QuickView] and leaves
// the main program's keys alone.
TEST_F(ViewerProcessTest, FirstCloseWritesTheDefaults)
{
    const QString file = writeFile(QStringLiteral("main.cpp"), "int main() {}\n");
    QProcess *program = StartViewer({"-QMViewer", file}, true);
    ASSERT_TRUE(program->waitForFinished(60000));
    EXPECT_EQ(program->exitCode(), 0) << program->readAllStandardError().constData();
    const foundation::TMemIniFile ini(IniFile());
    EXPECT_EQ(ini.ReadString(QStringLiteral("QuickView"), QStringLiteral("ExtPE"), {}),
              QStringLiteral("386,dll,drv,exe,ocx,sys,vxd"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("QuickView"), QStringLiteral("ModeDetect"), {}), QStringLiteral("1"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("General")));
}

// The real viewer asks in order, each time with its identifier, follows a
// pushed "another file" with a "filename" request, and closes when told.
TEST_F(ViewerProcessTest, HandshakeOfTheRealViewer)
{
    const QString file = writeFile(QStringLiteral("a.txt"), "a");
    StubServer server(Answering({file}));
    QProcess *program = StartViewer({"-QMViewerIPC", "0", "", server.Name(), "1234.5", "1"});
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() >= 4; }));
    EXPECT_EQ(server.Requests().mid(1), (QStringList{"embedded=True", "searchparams=ready", "list=ready"}));
    EXPECT_TRUE(server.Requests().first().startsWith(QStringLiteral("myhandle=")));
    EXPECT_NE(server.Requests().first(), QStringLiteral("myhandle=0"));
    EXPECT_EQ(server.IDs(), QStringList(4, QStringLiteral("1234.5")));

    server.Push(viewer::ViewerMsgChangeFile);
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() >= 5; }));
    EXPECT_EQ(server.Requests().at(4), QStringLiteral("filename=ready"));
    server.Push(viewer::ViewerMsgClose);
    ASSERT_TRUE(program->waitForFinished(60000));
    EXPECT_EQ(program->exitCode(), 0) << program->readAllStandardError().constData();
}

// In this process: only the files up to the first gap are taken, and the
// search of the main window replaces the one of the settings only when it
// has a text.
TEST_F(ViewerProcessTest, ListAndSearchAnswers)
{
    const QString first = writeFile(QStringLiteral("first.txt"), "1");
    const QString third = writeFile(QStringLiteral("third.txt"), "3");
    {
        StubServer server(Answering({first, QString(), third}, QStringLiteral("101foo")));
        TQMQuickViewer viewer({"-QMViewerIPC", "-1", "", server.Name(), "7.25", "0"});
        ASSERT_TRUE(WaitUntil([&] { return viewer.StartFinished(); }));
        EXPECT_FALSE(viewer.Failed());
        EXPECT_EQ(viewer.FileList(), QStringList{first});
        EXPECT_TRUE(viewer.DeleteFilesOnDestroy());
        EXPECT_TRUE(viewer.Frame()->LastSearchCaseSensitive);
        EXPECT_FALSE(viewer.Frame()->LastSearchWholeWord);
        EXPECT_TRUE(viewer.Frame()->LastSearchHexa);
        EXPECT_EQ(viewer.Frame()->LastSearchContent, QStringLiteral("foo"));
        EXPECT_EQ(server.Requests(), (QStringList{server.Requests().value(0), "searchparams=ready", "list=ready"}));
        // The file opens once the window is on screen and painted.
        bool paintedWhenOpened = false;
        QObject::connect(viewer.Frame(), &TFrmViewer::OnFileOpened, &viewer, [&] {
            paintedWhenOpened = viewer.windowHandle() && viewer.windowHandle()->isExposed() && viewer.Painted();
        });
        viewer.show();
        EXPECT_TRUE(WaitUntil([&] { return viewer.windowTitle() == QStringLiteral("first.txt"); }));
        EXPECT_TRUE(paintedWhenOpened);
    }
    {
        StubServer server(Answering({first}, QStringLiteral("000")));
        TQMQuickViewer viewer({"-QMViewerIPC", "0", "", server.Name(), "7.25", "0"});
        ASSERT_TRUE(WaitUntil([&] { return viewer.StartFinished(); }));
        EXPECT_FALSE(viewer.DeleteFilesOnDestroy());
        EXPECT_TRUE(viewer.Frame()->LastSearchContent.isEmpty());
        EXPECT_FALSE(viewer.Frame()->LastSearchHexa);
    }
}

// The info pane still reads the file's metadata: once the window has
// painted, not before (ExifTool is a process of its own, slow to start).
TEST_F(ViewerProcessTest, InfoPaneFillsOnceTheWindowPainted)
{
    const QString file = writeFile(QStringLiteral("notes.txt"), "metadata\n");
    TQMQuickViewer viewer({"-QMViewer", file});
    viewer.Frame()->SetInfoPaneVisible(true);
    TViewerInfoPane *pane = viewer.Frame()->InfoPane();
    bool paintedWhenFilled = false;
    QObject::connect(pane, &TViewerInfoPane::MetadataFilled, &viewer, [&] { paintedWhenFilled = viewer.Painted(); });
    viewer.show();
    ASSERT_TRUE(WaitUntil([&] { return !pane->MetadataList().isEmpty(); }));
    EXPECT_TRUE(paintedWhenFilled);
    EXPECT_NE(pane->MetadataList(), QStringList{MetadataErrorLine()}) << qPrintable(pane->MetadataList().join(u'\n'));
}

// A main window that never answers: the viewer says so and closes.
TEST_F(ViewerProcessTest, UnansweredHandleRequestFails)
{
    auto answers = Answering({});
    answers.remove(QStringLiteral("myhandle"));
    StubServer server(answers);
    foundation::TScriptedTaskDialogAnswers dialogs;
    TQMQuickViewer viewer({"-QMViewerIPC", "0", "", server.Name(), "1.5", "0"});
    ASSERT_TRUE(WaitUntil([&] { return viewer.Failed(); }));
    ASSERT_EQ(dialogs.Questions().size(), 1);
    EXPECT_EQ(dialogs.Questions().first().Dialog.MainInstruction, QStringLiteral("Inter-process problem"));
    EXPECT_EQ(dialogs.Questions().first().Dialog.Content,
              QStringLiteral("Communication with main Quillenmark instance failed for embedding."));
    EXPECT_EQ(server.Requests().size(), 1);
}

// A spare says it is ready under its own identifier, then, handed a
// viewer command line, asks as that viewer in the usual order; so does a
// spare told in the answer that its command line is on its way (it was
// handed a viewer before it announced itself).
TEST_F(ViewerProcessTest, SpareBecomesTheViewerItIsHanded)
{
    for (const bool handOverWaiting : {false, true}) {
        SCOPED_TRACE(handOverWaiting ? "hand-over waiting" : "used later");
        const QString file = writeFile(QStringLiteral("a.txt"), "a");
        auto answers = Answering({file});
        answers.insert(QStringLiteral("spare"),
                       {{QStringLiteral("spare"), true}, {QStringLiteral("handover"), handOverWaiting}});
        StubServer server(answers);
        QProcess *program = StartViewer({"-QMViewerSpare", server.Name(), "8.1"});
        ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() >= 1; }));
        EXPECT_EQ(server.Requests(), QStringList{"spare=ready"});
        if (!handOverWaiting)
            EXPECT_FALSE(program->waitForFinished(500)) << "a spare waits to be used";

        server.Push(viewer::TakeOverNotice(QStringLiteral("1"), {"-QMViewerIPC", "0", "", server.Name(), "8.2", "0"}));
        ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() >= 4; }));
        EXPECT_TRUE(server.Requests().at(1).startsWith(QStringLiteral("myhandle=")));
        EXPECT_EQ(server.Requests().mid(2), (QStringList{"searchparams=ready", "list=ready"}));
        EXPECT_EQ(server.IDs(), (QStringList{"8.1", "8.2", "8.2", "8.2"}));
        server.Push(viewer::ViewerMsgClose);
        ASSERT_TRUE(program->waitForFinished(60000));
        EXPECT_EQ(program->exitCode(), 0) << program->readAllStandardError().constData();
    }
}

// A spare refused by the main window, or left by it, ends without a word;
// one handed the command line of another main window says so.
TEST_F(ViewerProcessTest, SpareEndsWhenNotWanted)
{
    struct Case {
        const char *Name;
        bool Accepted;
        QStringList HandedOver; // empty: the server goes away instead
        int ExitCode;
        const char *Says;
    };
    const QList<Case> cases = {
        {"refused", false, {}, 1, ""},
        {"left", true, {}, 0, ""},
        {"another server", true, {"-QMViewerIPC", "0", "", "QM_1", "8.2", "0"}, 1, "Invalid parameters"},
    };
    for (const Case &test : cases) {
        auto answers = Answering({});
        answers.insert(QStringLiteral("spare"), {{QStringLiteral("spare"), test.Accepted}});
        auto server = std::make_unique<StubServer>(answers);
        QProcess *program = StartViewer({"-QMViewerSpare", server->Name(), "8.1"});
        ASSERT_TRUE(WaitUntil([&] { return server->Requests().size() >= 1; })) << test.Name;
        if (!test.HandedOver.isEmpty())
            server->Push(viewer::TakeOverNotice(QStringLiteral("1"), test.HandedOver));
        else if (test.Accepted)
            server.reset();
        ASSERT_TRUE(program->waitForFinished(60000)) << test.Name;
        EXPECT_EQ(program->exitCode(), test.ExitCode) << test.Name;
        const QString errors = QString::fromUtf8(program->readAllStandardError());
        EXPECT_EQ(errors.contains(QStringLiteral("Invalid parameters")), *test.Says != '\0') << test.Name;
    }
}

// A spare whose main window is gone before it could announce itself (its
// socket missing) ends instead of waiting for ever.
TEST_F(ViewerProcessTest, SpareOfAMainWindowGoneEnds)
{
    QProcess *program =
        StartViewer({"-QMViewerSpare", QStringLiteral("QM_8%1").arg(QCoreApplication::applicationPid()), "8.1"});
    ASSERT_TRUE(program->waitForFinished(60000)) << "a spare nobody can use does not wait";
    EXPECT_EQ(program->exitCode(), 1);
}

// A spare reads the settings ahead; taken over, it keeps them when the
// files are as they were, reads them again when either changed meanwhile,
// and takes the skin of the command line either way.
TEST_F(ViewerProcessTest, SpareReadsTheSettingsAheadAndAgainWhenChanged)
{
    struct Case {
        const char *Name;
        QByteArray IniMeanwhile; // empty: unchanged
        QByteArray ToolBarsMeanwhile; // empty: unchanged
        QStringList History;
    };
    const QList<Case> cases = {
        {"unchanged", {}, {}, {"one"}},
        {"settings changed", "[Files]\nContentStrings=two%three\n", {}, {"two", "three"}},
        {"toolbar layout changed", {}, "[Toolbars]\nState=\n", {"one"}},
    };
    foundation::InitSkinColors(96);
    const QString savedIni = foundation::IniFilePath;
    const QString savedFolder = foundation::IniFolder;
    foundation::IniFolder = pathOf(QStringLiteral("ini/"));
    foundation::IniFilePath = foundation::IniFolder + QStringLiteral("Quillenmark.ini");
    const QString file = writeFile(QStringLiteral("s.log"), "spare text");
    StubServer server(Answering({file}));
    for (const Case &test : cases) {
        // The previous case's viewer saved its history on its way out.
        ASSERT_TRUE(WaitUntil([] { return foundation::PendingSettingsWrites() == 0; }));
        writeFile(QStringLiteral("ini/Quillenmark.ini"), "[Files]\nContentStrings=one\n");
        writeFile(QStringLiteral("ini/QMToolBars.ini"), "");
        foundation::SkinManager().SetSkin(QStringLiteral("Default"));
        TQMQuickViewer viewer;
        viewer.PrepareAhead();
        if (!test.IniMeanwhile.isEmpty())
            writeFile(QStringLiteral("ini/Quillenmark.ini"), test.IniMeanwhile);
        if (!test.ToolBarsMeanwhile.isEmpty())
            writeFile(QStringLiteral("ini/QMToolBars.ini"), test.ToolBarsMeanwhile);
        viewer.Start({"-QMViewerIPC", "0", "Dark", server.Name(), "3.6", "0"});
        QStringList history;
        for (int i = 0; i < viewer.Frame()->FindBar()->cbFindValue->count(); ++i)
            history << viewer.Frame()->FindBar()->cbFindValue->itemText(i);
        EXPECT_EQ(history, test.History) << test.Name;
        EXPECT_EQ(foundation::SkinManager().CurrentSkinName(), QStringLiteral("Dark")) << test.Name;
        EXPECT_EQ(viewer.Frame()->ColorBackGround, foundation::GetSkinColor(1, false)) << test.Name;
        ASSERT_TRUE(WaitUntil([&] { return viewer.StartFinished(); })) << test.Name;
        EXPECT_FALSE(viewer.Failed()) << test.Name;
    }
    foundation::IniFilePath = savedIni;
    foundation::IniFolder = savedFolder;
    foundation::SkinManager().SetSkin(QStringLiteral("Default"));
}

// The name comes from the command line's own bytes, which need not be UTF-8.
TEST_F(ViewerProcessTest, AFileNamedByBytesThatAreNotUtf8Opens)
{
    const QString file = writeFile(QStringLiteral("caf") + platform::FileNameToText("\xe9") + QStringLiteral(".txt"), "x");
    const TViewerCommandLine line = ParseViewerCommandLine({"-QMViewer", file});
    EXPECT_TRUE(line.Valid);
    EXPECT_EQ(line.Path, file);
}

// Keys go where a user's keys go: to the widget that has the focus. Enter
// in the find box finds, Escape closes the bar, and only a second Escape
// the window.
TEST_F(ViewerProcessTest, FindBoxKeysAsAUserTypesThem)
{
    const QString file = writeFile(QStringLiteral("f.log"), "one two one two");
    TQMQuickViewer viewer({"-QMViewer", file});
    viewer.show();
    QApplication::setActiveWindow(&viewer);
    ASSERT_TRUE(WaitUntil([&] { return viewer.Frame()->Engine()->QMBinHex()->FileName() == file; }));
    viewer.Frame()->Engine()->QMBinHex()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(viewer.Frame()->FindBar()->isVisible());
    QTest::keyClicks(QApplication::focusWidget(), "two");
    EXPECT_EQ(viewer.Frame()->FindBar()->cbFindValue->currentText(), QStringLiteral("two"))
        << "typing replaces the word the bar proposed";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(viewer.Frame()->Engine()->TextSelStart(), 4);
    EXPECT_EQ(viewer.Frame()->Engine()->TextSelLength(), 3);

    viewer.Frame()->FindBar()->cbFindValue->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(viewer.Frame()->FindBar()->isVisible());
    EXPECT_TRUE(viewer.isVisible()) << "Escape in the find bar leaves the viewer open";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(viewer.isVisible());
}

// The skin of the command line colours the viewer's text; the main
// window's skin and language notices are followed; the search history goes
// into the settings file at the end.
TEST_F(ViewerProcessTest, SkinLanguageAndSearchHistory)
{
    const QString file = writeFile(QStringLiteral("s.log"), "skin text");
    foundation::InitSkinColors(96);
    const QString savedIni = foundation::IniFilePath;
    foundation::IniFilePath = pathOf(QStringLiteral("Quillenmark.ini"));
    writeFile(QStringLiteral("lang/French.lng"),
              "[Header]\nLangID=1036\n[QMViewer]\nTBXItOptions.Caption=Pr\xC3\xA9" "f\xC3\xA9rences\n");
    foundation::LanguageManager().ScanForLangFiles(pathOf(QStringLiteral("lang")));
    auto answers = Answering({file});
    answers.insert(QStringLiteral("skin"), {{QStringLiteral("skin"), QStringLiteral("Default")}});
    StubServer server(answers);
    {
        TQMQuickViewer viewer({"-QMViewerIPC", "0", "Dark", server.Name(), "3.5", "0"});
        EXPECT_EQ(foundation::SkinManager().CurrentSkinName(), QStringLiteral("Dark"));
        const foundation::TColor dark = foundation::GetSkinColor(1, false);
        EXPECT_EQ(viewer.Frame()->ColorBackGround, dark);
        EXPECT_EQ(viewer.Frame()->Engine()->TextColor(), dark);
        ASSERT_TRUE(WaitUntil([&] { return viewer.StartFinished(); }));
        EXPECT_FALSE(viewer.Failed());

        server.Push(viewer::ViewerMsgReloadSkin);
        ASSERT_TRUE(WaitUntil([&] { return foundation::SkinManager().CurrentSkinName() == QStringLiteral("Default"); }));
        EXPECT_TRUE(server.Requests().contains(QStringLiteral("skin=ready")));
        EXPECT_EQ(viewer.Frame()->Engine()->TextColor(), foundation::GetSkinColor(1, false));

        QAction *options = viewer.Frame()->findChild<QAction *>(QStringLiteral("TBXItOptions"));
        ASSERT_NE(options, nullptr);
        viewer::TIPCMessage french;
        french.ID = QStringLiteral("1");
        french.Values.insert(QStringLiteral("msg"), QString::number(viewer::ViewerMsgChangeLanguage));
        french.Values.insert(QStringLiteral("wparam"), QStringLiteral("1036"));
        server.Push(french);
        ASSERT_TRUE(WaitUntil([&] { return options->text() == QString::fromUtf8("Pr\xC3\xA9" "f\xC3\xA9rences"); }));
        french.Values.insert(QStringLiteral("wparam"), QStringLiteral("77"));
        server.Push(french);
        ASSERT_TRUE(WaitUntil([&] { return options->text() == QStringLiteral("Preferences"); }))
            << "an unknown language gives the built-in texts";

        viewer.Frame()->FindBar()->cbFindValue->addItem(QStringLiteral("needle one"));
    }
    const foundation::TMemIniFile ini(foundation::IniFilePath);
    EXPECT_TRUE(ini.ReadString(QStringLiteral("Files"), QStringLiteral("ContentStrings"), {})
                    .contains(QStringLiteral("needle one")));
    foundation::IniFilePath = savedIni;
    foundation::SkinManager().SetSkin(QStringLiteral("Default"));
}

// The start's requests do not hold the window: the constructor returns
// while the main window has not answered yet.
TEST_F(ViewerProcessTest, RequestsDoNotHoldTheWindow)
{
    auto answers = Answering({});
    answers.remove(QStringLiteral("myhandle"));
    StubServer server(answers);
    foundation::TScriptedTaskDialogAnswers dialogs;
    QElapsedTimer clock;
    clock.start();
    TQMQuickViewer viewer({"-QMViewerIPC", "0", "", server.Name(), "1.5", "0"});
    EXPECT_FALSE(viewer.StartFinished()) << "the constructor waits for no answer";
    EXPECT_FALSE(viewer.Failed());
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(50);
    ASSERT_TRUE(WaitUntil([&] { return viewer.Failed(); }));
    EXPECT_GT(ticks, 20) << "the event loop ran while the request waited";
}

TEST(ViewerCommandLine, Forms)
{
    const TViewerCommandLine ipc = ParseViewerCommandLine({"-QMViewerIPC", "-1", "Dark", "QM_42", "3.5", "1"});
    EXPECT_TRUE(ipc.Valid);
    EXPECT_TRUE(ipc.DeleteFiles);
    EXPECT_TRUE(ipc.Embed);
    EXPECT_EQ(ipc.ServerName, QStringLiteral("QM_42"));
    EXPECT_EQ(ipc.ID, QStringLiteral("3.5"));
    EXPECT_TRUE(ParseViewerCommandLine({"-qmviewerIPC", "0", "", "QM_42", "3.5", "0", "1", "2", "3"}).Valid);
    // Deletion only on an explicit request.
    EXPECT_FALSE(ParseViewerCommandLine({"-QMViewerIPC", "yes", "", "QM_42", "3.5", "0"}).DeleteFiles);
    EXPECT_FALSE(ParseViewerCommandLine({"-QMViewerIPC", "0", "", "/tmp/x", "3.5", "0"}).Valid);
    EXPECT_FALSE(ParseViewerCommandLine({"-QMView", "x"}).Valid);
}

} // namespace

#include "frmQMListerOut_test.moc"
