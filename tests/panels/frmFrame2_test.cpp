/*
 * Drives a file-manager panel through Qt's event loop and checks what it shows, records and
 * reports while real folders in a temporary directory change. One global environment redirects
 * settings and caches and installs the list model; for each fixture test a window with two panels
 * is then built, initialised, shown and activated, and the left panel is the usual subject. The
 * window collects the panels' notifications and the keys they leave unhandled. Work that a panel
 * hands to a worker or a folder watch is awaited with a bounded wait before its result is read,
 * while direct navigation is checked at once. Changes by other programs come from a separate shell
 * process, and dialogs, menus and file operations are replaced by recorders so that nothing
 * blocks.
 */
#include "FakeControlerModels.h"
#include "MenuDriver.h"
#include "ShellFolderListProbe.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include "foundation/MPThreadManagerQM.h"
#include "foundation/SynTaskDialogVNX.h"
#include "foundation/clsQMImageList.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uThumbRequestFormats.h"
#include "foundation/uThumbnails.h"
#include "panels/clsQMHistorique.h"
#include "panels/clsQMTabFolder.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "panels/frmShellTree.h"
#include "panels/uFrame2Tabs.h"
#include "panels/uFramePanelDrives.h"
#include "panels/QMCrumbBar.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/uFileOpInterfaces.h"
#include "panels/uItemMimeData.h"
#include "support/PanelGlobals.h"
#include "platform/FileNameCodec.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QScopeGuard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Placed in the global namespace, where QString lives, so that GoogleTest finds it by
// argument-dependent lookup. A failed comparison then prints the text in quotes as UTF-8 instead
// of a dump of its characters.
void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

using namespace panels;

namespace {

// The shell-folder model as far as it is built: renaming is offered, the
// other operations answer nothing.
class TFrameShellFolderList : public TShellFolderListProbe {
public:
    // The index must name an existing row, since the item is used without a null check. The
    // up-folder entry is the one kind of row that refuses a rename.
    bool IsItemRenamable(quint32 ItemIndex) override { return !GetFSItem(int(ItemIndex))->IsUpDir; }
    QString GetDisplaynameForRenaming(quint32 ItemIndex) override { return GetItemName(int(ItemIndex), false); }
    bool RenameItem(quint32 ItemIndex, const QString &NewName) override
    {
        // With true the model gives the full path, which the rename on disk needs; with false it
        // gives the bare name offered in the editor. The new name is resolved against the item's
        // own folder, so "outer" for alpha/inner becomes alpha/outer. QFile::rename does not
        // overwrite: an existing target makes it return false.
        const QString from = GetItemName(int(ItemIndex), true);
        return QFile::rename(from, QFileInfo(from).dir().filePath(NewName));
    }
};

// Settings, caches and the thumbnail cache live in a folder of the test's
// own.
class FrameEnvironment : public ::testing::Environment {
public:
    // Runs once, before the first test. The order matters: the folders and the XDG variables must
    // be in place before the settings are loaded and the panel globals are built, or those steps
    // could reach the user's own configuration and cache.
    void SetUp() override
    {
        Folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(Folder->isValid());
        QDir(Folder->path()).mkpath(QStringLiteral("config"));
        QDir(Folder->path()).mkpath(QStringLiteral("cache"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Folder->filePath(QStringLiteral("config"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Folder->filePath(QStringLiteral("cache"))));
        foundation::IniFilePath = Folder->filePath(QStringLiteral("config/Quillenmark.ini"));
        foundation::LoadSettings(foundation::IniFilePath);
        InitPanelGlobals();
        // Installed before any frame exists, so that the frames built by the tests get the model
        // that can rename.
        ShellFolderListMaker = [] { return std::make_unique<TFrameShellFolderList>(); };
    }

    void TearDown() override
    {
        // Undoes the set-up in reverse: the globals are finalised while the temporary folder still
        // exists, and only then does the reset delete that folder with everything in it.
        ShellFolderListMaker = {};
        FinalizePanelGlobals();
        Folder.reset();
    }

private:
    // Held by pointer so that the folder is made in SetUp and removed in TearDown, not during
    // static construction and destruction.
    std::unique_ptr<QTemporaryDir> Folder;
};

// Registered by a static initialiser, so it is known before the tests are started. GoogleTest
// takes ownership and deletes the object; the pointer itself is not read again, hence the
// attribute.
[[maybe_unused]] const auto *const Environment = ::testing::AddGlobalTestEnvironment(new FrameEnvironment);

// A key press as the desktop delivers it: to the widget, then to its
// parents while nobody takes it.
void PressKey(QWidget *Widget, int Key)
{
    // sendEvent delivers synchronously and does not take the event, so one on the stack is enough.
    // The effect of the key can be checked as soon as this returns, apart from work that it hands
    // to a worker.
    QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier);
    QCoreApplication::sendEvent(Widget, &press);
}



// Changes made by another program show within a few seconds at most.
bool ShowsSoon(const std::function<bool()> &Done)
{
    // Returns false when the five seconds pass without the condition holding, so callers wrap it
    // in an expectation.
    return WaitUntil(Done, 5000);
}

// Runs a shell command in another process, in the given folder.
void RunElsewhere(const QString &Folder, const QString &Command)
{
    // Blocks until the shell ends, for ten seconds at most, without returning to the test's event
    // loop. The assertions leave only this helper: a failing command marks the test as failed, but
    // the caller goes on to its next line.
    QProcess shell;
    shell.setWorkingDirectory(Folder);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), Command});
    ASSERT_TRUE(shell.waitForFinished(10000)) << Command.toStdString();
    ASSERT_EQ(shell.exitCode(), 0) << Command.toStdString();
}

// One notification as it arrived. Sender tells the two frames apart, and Value carries the new
// state, for example whether going back is possible for pcBackWard.
struct TNote {
    QObject *Sender;
    TPropertyChanged Kind;
    bool Value;
};

// The main window as the panels see it: two frames side by side, every
// notification and every key it is sent recorded.
class TRecordingMainWindow : public QWidget {
public:
    // Only builds the frames and lays them out. Their initialisation is left to Init, which runs
    // when both frames exist and their callbacks are connected.
    TRecordingMainWindow()
    {
        auto *layout = new QHBoxLayout(this);
        Frame21 = NewFrame(QStringLiteral("Frame21"));
        Frame22 = NewFrame(QStringLiteral("Frame22"));
        layout->addWidget(Frame21);
        layout->addWidget(Frame22);
        resize(1000, 500);
    }

    // The frames go first: while they go they may still report, for example
    // that a text box they were editing lost the focus.
    ~TRecordingMainWindow() override
    {
        // Left to the QWidget destructor, the frames would be deleted after Notes and Keys are
        // gone, and a late report would append to a destroyed list.
        delete Frame21;
        delete Frame22;
    }

    // Gives each frame its own object name and connects the recorder before LVInit runs, so
    // reports made during initialisation are kept too. The frame is a child of the window, which
    // deletes it explicitly in its destructor.
    TFrame2 *NewFrame(const QString &Name)
    {
        auto *frame = new TFrame2(this);
        frame->setObjectName(Name);
        frame->SetOnPropertyChanged([this](QObject *Sender, TPropertyChanged Kind, bool Value) {
            Notes.append({Sender, Kind, Value});
        });
        frame->MainGui.MainForm = this;
        return frame;
    }

    void Init()
    {
        Frame21->LVInit();
        Frame22->LVInit();
    }

    // Keeps the order of arrival, so last() on the result is the current state. Calling last()
    // needs at least one match, because QList does not allow it on an empty list.
    QList<TNote> NotesOf(QObject *Sender, TPropertyChanged Kind) const
    {
        QList<TNote> found;
        for (const TNote &note : Notes)
            if (note.Sender == Sender && note.Kind == Kind)
                found.append(note);
        return found;
    }

    TFrame2 *Frame21;
    TFrame2 *Frame22;
    QList<TNote> Notes;
    QList<int> Keys;

protected:
    // The event is not passed on or ignored, so it counts as accepted here and its way up the
    // parents ends. Each delivery adds one entry, which lets a test see a key that arrives twice
    // or one that a panel should have kept.
    void keyPressEvent(QKeyEvent *Event) override { Keys.append(Event->key()); }
};

class FrameTest : public TempDirTest {
protected:
    // The sizes are relied on by later expectations: 1000 and 2000 bytes make 3000 B, shown as 2.9
    // KB because 3000 / 1024 is about 2.93.
    void SetUp() override
    {
        makeDir(QStringLiteral("alpha/inner"));
        makeDir(QStringLiteral("beta"));
        writeFile(QStringLiteral("one.txt"), QByteArray(1000, 'a'));
        writeFile(QStringLiteral("two.txt"), QByteArray(2000, 'b'));
        // Each test starts with the tabs of no earlier one.
        foundation::TIniFile settings(foundation::IniFilePath);
        // The settings file is shared by the whole run and closing a frame writes its tabs there,
        // so both sections are erased before the new frames are initialised.
        settings.EraseSection(QStringLiteral("TabFolder1"));
        settings.EraseSection(QStringLiteral("TabFolder2"));
        Main = std::make_unique<TRecordingMainWindow>();
        Main->Init();
        Main->show();
        Main->activateWindow();
        // Focus decides where keys go and when an in-place edit ends, so the tests need an active
        // window. When activation fails, this fatal failure keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
        // A plain alias: the window owns the frame, and the pointer is dead once Main has been
        // reset.
        Left = Main->Frame21;
    }

    void TearDown() override
    {
        // Destroys the window first, then lets events that are still queued run out, so that they
        // do not spill into the next test.
        Main.reset();
        QCoreApplication::processEvents();
    }

    // Compares bare names exactly and returns -1 when there is no match. A row number holds only
    // until the list is read or sorted again, so tests look it up afresh after a change.
    int IndexOf(TFrame2 *Frame, const QString &Name) const
    {
        TFrmLVControler *controler = Frame->Controler();
        for (int i = 0; i < controler->Count(); ++i)
            if (controler->ItemFileName(i, false) == Name)
                return i;
        return -1;
    }

    std::unique_ptr<TRecordingMainWindow> Main;
    TFrame2 *Left = nullptr;
};

// Walks through absolute paths, names relative to the shown folder, ".." and the history buttons.
// Direct calls are checked at once; the path typed in the bar is awaited.
TEST_F(FrameTest, NavigatesTypedPathsUpBackAndForward)
{
    Left->ChangePath(path());
    EXPECT_EQ(Left->ReturnPath(), path());
    Left->ChangePath(QStringLiteral("alpha"));
    EXPECT_EQ(Left->ReturnPath(), pathOf(QStringLiteral("alpha")));

    // Typed into the location bar and confirmed with Enter.
    Left->QMCrumbBar1->SetEditing(true);
    QLineEdit *edit = Left->QMCrumbBar1->EditCrumb();
    edit->setText(QStringLiteral("inner"));
    QTest::keyClick(edit, Qt::Key_Return);
    // A typed path is resolved away from the key press, so the result may be read only after the
    // pending flag has fallen.
    ASSERT_TRUE(WaitUntil([&] { return !Left->TypedPathPending(); }));
    EXPECT_EQ(Left->ReturnPath(), pathOf(QStringLiteral("alpha/inner")));
    EXPECT_FALSE(Left->QMCrumbBar1->Editing());
    EXPECT_EQ(Left->QMCrumbBar1->Path(), pathOf(QStringLiteral("alpha/inner")));

    Left->ChangePath(QStringLiteral(".."));
    EXPECT_EQ(Left->ReturnPath(), pathOf(QStringLiteral("alpha")));
    Left->GoUpDir();
    EXPECT_EQ(Left->ReturnPath(), path());

    // The history now holds root, alpha, inner, alpha, root, with the last one current. Two steps
    // back pass alpha and reach inner, and one step forward returns to the second alpha. Entries
    // then remain on both sides, as the next checks demand.
    Left->tbHistPrevClick();
    EXPECT_EQ(Left->ReturnPath(), pathOf(QStringLiteral("alpha")));
    Left->tbHistPrevClick();
    EXPECT_EQ(Left->ReturnPath(), pathOf(QStringLiteral("alpha/inner")));
    Left->tbHistNextClick();
    EXPECT_EQ(Left->ReturnPath(), pathOf(QStringLiteral("alpha")));
    EXPECT_TRUE(Left->Historique()->CanGoBackward());
    EXPECT_TRUE(Left->Historique()->CanGoForward());
    EXPECT_TRUE(Main->NotesOf(Left, pcBackWard).last().Value);
    EXPECT_TRUE(Main->NotesOf(Left, pcForward).last().Value);

    // A path that does not exist leads to its nearest existing folder; a
    // new location drops the entries ahead.
    Left->ChangePath(pathOf(QStringLiteral("beta/missing/deeper")));
    // Both "deeper" and "missing" are absent, so two levels are dropped. The forward entry that
    // existed a moment ago must have gone.
    EXPECT_EQ(Left->ReturnPath(), pathOf(QStringLiteral("beta")));
    EXPECT_FALSE(Main->NotesOf(Left, pcForward).last().Value);
}

// A folder that cannot be opened, entered from the list or typed in the
// location bar, is named with the system's reason; the panel stays where it
// was, its list untouched.
TEST_F(FrameTest, AFolderThatCannotBeOpenedIsNamedAndThePanelStays)
{
    makeDir(QStringLiteral("gone"));
    makeDir(QStringLiteral("swapped"));
    Left->ChangePath(path());
    ASSERT_GE(IndexOf(Left, QStringLiteral("gone")), 0);
    // Changed behind the list's back, before its watch reports it.
    ASSERT_TRUE(QDir(pathOf(QStringLiteral("gone"))).removeRecursively());
    // No events are processed between the listing and the attempt to enter, so the list still has
    // rows for both names. The second is recreated as a plain file, which gives a different system
    // reason from a missing folder.
    ASSERT_TRUE(QDir(pathOf(QStringLiteral("swapped"))).removeRecursively());
    writeFile(QStringLiteral("swapped"));

    const struct {
        const char *Name;
        const char *Reason;
    } entered[] = {{"gone", "No such file or directory"}, {"swapped", "Not a directory"}};
    for (const auto &c : entered) {
        SCOPED_TRACE(c.Name);
        // A fresh object for each round, so the question count belongs to that round alone. It
        // answers in place of the user, so no dialog stops the test.
        foundation::TScriptedTaskDialogAnswers answers;
        ASSERT_TRUE(Left->Controler()->SetFocusedByFileName(QLatin1String(c.Name)));
        Left->ExecuteFocusedItem();
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_EQ(answers.Questions()[0].Dialog.Content,
                  QStringLiteral("The folder \"%1\" cannot be opened: %2").arg(pathOf(QLatin1String(c.Name)), c.Reason));
        EXPECT_EQ(Left->ReturnPath(), path());
        EXPECT_GE(IndexOf(Left, QStringLiteral("one.txt")), 0) << "the list was emptied";
    }

    // A typed path that fails leaves the panel where it is, unlike ChangePath, which falls back to
    // the nearest existing folder. The message also differs from the one for a list entry: it
    // begins with the quoted path, not with "The folder".
    const struct {
        QString Typed;
        const char *Reason;
    } typed[] = {{pathOf(QStringLiteral("beta/missing/deeper")), "No such file or directory"},
                 {pathOf(QStringLiteral("gone")), "No such file or directory"}};
    for (const auto &c : typed) {
        SCOPED_TRACE(c.Typed.toStdString());
        foundation::TScriptedTaskDialogAnswers answers;
        Left->QMCrumbBar1->SetEditing(true);
        QLineEdit *edit = Left->QMCrumbBar1->EditCrumb();
        edit->setText(c.Typed);
        QTest::keyClick(edit, Qt::Key_Return);
        // The check of the path runs apart from the key press; the dialog and the restored bar can
        // be judged only when it has ended.
        ASSERT_TRUE(WaitUntil([&] { return !Left->TypedPathPending(); }));
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_EQ(answers.Questions()[0].Dialog.Content,
                  QStringLiteral("\"%1\" cannot be opened: %2").arg(c.Typed, c.Reason));
        EXPECT_EQ(Left->ReturnPath(), path());
        // The rejected text must not remain in the bar, which goes back to the folder still shown.
        EXPECT_EQ(Left->QMCrumbBar1->Path(), path());
    }
}

// The size of a folder of 100,000 files is summed on a worker: the window's
// thread keeps running its timers meanwhile, the size shows when done, and
// a panel closed during a calculation goes cleanly.
TEST_F(FrameTest, AFolderSizeIsSummedWithoutHoldingTheWindow)
{
    // With one byte in each file, the expected size equals the number of files: 100 * 1000 * 1 =
    // 100,000.
    constexpr int Folders = 100;
    constexpr int FilesPerFolder = 1000;
    for (int f = 0; f < Folders; ++f) {
        const QByteArray folder = QFile::encodeName(makeDir(QStringLiteral("big/f%1").arg(f)));
        for (int i = 0; i < FilesPerFolder; ++i) {
            const QByteArray file = folder + "/" + QByteArray::number(i);
            // Direct system calls keep the making of 100,000 files short. ftruncate gives each
            // file a length of one byte without writing data.
            const int fd = ::open(file.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, 1), 0);
            ::close(fd);
        }
    }
    Left->ChangePath(path());
    ASSERT_TRUE(Left->Controler()->SetFocusedByFileName(QStringLiteral("big")));

    // A probe on the window's thread: the longest time it stays busy between
    // two waits for events (a walk done there, or an event loop nested in
    // one, is one long busy time); the longest gap between the ticks of a
    // timer is printed beside it, as the user feels it, but a loaded machine
    // that leaves the idle thread waiting for a processor lengthens that.
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    QElapsedTimer busy;
    qint64 longestBusy = 0;
    const QMetaObject::Connection awake =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { busy.start(); });
    const QMetaObject::Connection blocking = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
        // The dispatcher may be about to block before it has reported a wake-up; the timer is then
        // not running yet and there is nothing to measure.
        if (busy.isValid())
            longestBusy = std::max(longestBusy, busy.elapsed());
    });
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer probe;
    probe.setInterval(5);
    // restart returns the time since the previous tick and begins the next interval in one step.
    // The timer is started just before the probe, so the first tick has a starting point too.
    QObject::connect(&probe, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    sinceTick.start();
    probe.start();
    QElapsedTimer started;
    started.start();
    Left->CalcDirSize(false);
    // The call runs outside the event loop, where the dispatcher's signals do not see it, so its
    // own duration becomes the first value to beat. A sum done directly inside the call would show
    // up here.
    longestBusy = started.elapsed();
    // Still calculating when the call returns: that is what shows the work was handed over and not
    // finished inside it.
    EXPECT_TRUE(Left->CalculatingDirSize());
    // An event loop that waits for events when it has none, as the
    // program's own does.
    QEventLoop loop;
    QTimer done;
    done.setInterval(10);
    // Polls for the end every 10 ms. The loop sleeps between timers, which makes the dispatcher
    // signal that it blocks and wakes and so delimits the busy times.
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (!Left->CalculatingDirSize())
            loop.quit();
    });
    done.start();
    // A backstop: if the sum does not end within a minute the loop stops anyway, and the assertion
    // after it reports the failure.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    done.stop();
    probe.stop();
    ASSERT_FALSE(Left->CalculatingDirSize());
    // Both handlers refer to local variables, while the dispatcher lives longer than this test, so
    // the connections are cut once the measurement is over.
    QObject::disconnect(awake);
    QObject::disconnect(blocking);
    std::printf("longest busy time %lld ms, longest gap between ticks %lld ms\n", (long long)longestBusy,
                (long long)longestGap);
    // Walking the tree on this thread takes seconds; the bound leaves room
    // for a loaded machine.
    EXPECT_LT(longestBusy, 1000) << "the window's thread was held";
    // Looked up again, since rows may have moved while events ran.
    int big = IndexOf(Left, QStringLiteral("big"));
    ASSERT_GE(big, 0);
    EXPECT_EQ(Left->Controler()->GetItemFSItem(big)->LVSize, qint64(Folders) * FilesPerFolder);
    EXPECT_TRUE(Left->Controler()->GetItemSelected(big)) << "a sized folder is selected";

    // The list read again meanwhile: the size goes to no other row.
    Left->Controler()->SetItemSelected(big, false);
    // Leaving for another folder while the sum runs replaces the rows. The late result of 100,000
    // must be dropped and not be written to whichever row now has the old position.
    Left->CalcDirSize(false);
    Left->ChangePath(pathOf(QStringLiteral("big")));
    ASSERT_TRUE(WaitUntil([&] { return !Left->CalculatingDirSize(); }));
    for (int i = 0; i < Left->Controler()->Count(); ++i)
        EXPECT_NE(Left->Controler()->GetItemFSItem(i)->LVSize, qint64(Folders) * FilesPerFolder) << i;
    Left->ChangePath(path());
    ASSERT_TRUE(Left->Controler()->SetFocusedByFileName(QStringLiteral("big")));
    big = IndexOf(Left, QStringLiteral("big"));

    // Closed while it sums: the worker ends by itself.
    Left->Controler()->SetItemSelected(big, false);
    Left->CalcDirSize(true);
    EXPECT_TRUE(Left->CalculatingDirSize());
    // Destroys the frame while its worker is busy, and Left dangles from here on. The events
    // processed next give a late answer the chance to arrive with no frame left; TearDown then
    // finds Main already empty.
    Main.reset();
    QCoreApplication::processEvents();
}

TEST_F(FrameTest, AnOpenFTPConnectionStaysInTheDrivesPaneUntilClosed)
{
    RegisterNonFSFTPFolderListClass([] { return std::make_unique<TFakeFTPModel>(); });
    // Takes the fake model out again on every way out of the test, including an early return from
    // a failed assertion.
    const auto unregister = qScopeGuard([] { RegisterNonFSFTPFolderListClass({}); });
    // The frame holds the pane through a more general type, and the list of connections belongs to
    // the concrete one.
    auto *pane = dynamic_cast<TfrmPanelDrive2 *>(Left->FrmPanelDrive1);
    ASSERT_TRUE(pane);
    Left->ChangePath(QStringLiteral("ftp://bob@example.org/docs"));
    ASSERT_EQ(Left->Controler()->FTPModels().size(), 1);
    // The pane lists the connection and not the location: the "/docs" part is cut off, so moving
    // inside the server would not change the entry.
    EXPECT_EQ(pane->FTPList, QStringList{QStringLiteral("ftp://bob@example.org")});
    Left->ChangePath(path());
    EXPECT_EQ(pane->FTPList, QStringList{QStringLiteral("ftp://bob@example.org")}) << "leaving keeps it open";

    TFrmLVControler *controler = Left->Controler();
    ASSERT_EQ(controler->FTPModels().size(), 1);
    TNonFSFTPFolderList *connection = controler->FTPModels().first();
    // The connection announces its own end, and the pane must drop the entry in response. The
    // pointer is not used after this call.
    connection->INeedToQuit(nullptr);
    EXPECT_TRUE(pane->FTPList.isEmpty());
}

TEST_F(FrameTest, HistoryMenusJumpWithoutRecordingTheJump)
{
    Left->ChangePath(path());
    Left->ChangePath(QStringLiteral("alpha"));
    Left->ChangePath(QStringLiteral("inner"));
    Left->ChangePath(pathOf(QStringLiteral("beta")));
    Left->ChangePath(pathOf(QStringLiteral("alpha")));

    // The recent locations hold each folder once although alpha was visited
    // twice.
    const QList<THistoryMenuItem> recent = GetHistoryMenuItems(*Left->Historique(), hmkHistory, Left->ReturnPath());
    QStringList recentPaths;
    for (const THistoryMenuItem &item : recent)
        recentPaths << item.Path;
    EXPECT_EQ(recentPaths.count(pathOf(QStringLiteral("alpha"))), 1);
    EXPECT_EQ(recentPaths.size(), 4);

    // The backward menu keeps one line for each earlier entry, nearest first: beta, inner, alpha,
    // root. The current alpha is left out, which makes 5 - 1 = 4.
    const QList<THistoryMenuItem> back = GetHistoryMenuItems(*Left->Historique(), hmkBackward, Left->ReturnPath());
    ASSERT_EQ(back.size(), 4);
    EXPECT_EQ(back.first().Path, pathOf(QStringLiteral("beta")));
    EXPECT_EQ(back.last().Path, path());

    // Counted before the jump, because a jump through the menu moves only the position: the index
    // becomes 0 while all the entries stay, so the way forward remains open.
    const int entries = int(Left->Historique()->PathListPreviousNext().size());
    Left->PrevClick(back.last());
    EXPECT_EQ(Left->ReturnPath(), path());
    EXPECT_EQ(Left->Historique()->CurrentIndex(), 0);
    EXPECT_EQ(int(Left->Historique()->PathListPreviousNext().size()), entries);
    EXPECT_TRUE(Main->NotesOf(Left, pcForward).last().Value);
    EXPECT_FALSE(Main->NotesOf(Left, pcBackWard).last().Value);

    // A recent location is a new visit: the entries ahead are dropped.
    Left->PopUpHistoryClick(recent.last());
    EXPECT_EQ(Left->ReturnPath(), recent.last().Path);
    EXPECT_FALSE(Left->Historique()->CanGoForward());
}

TEST_F(FrameTest, KeysAndSideButtonsGoBackAndForward)
{
    Left->ChangePath(path());
    Left->ChangePath(QStringLiteral("beta"));
    QWidget *list = Left->frmLVSyncsManager1->CurrentListView();
    PressKey(list, Qt::Key_Back);
    EXPECT_EQ(Left->ReturnPath(), path());
    PressKey(list, Qt::Key_Forward);
    EXPECT_EQ(Left->ReturnPath(), pathOf(QStringLiteral("beta")));
    // Mouse events of an item view arrive at its viewport, so the click is sent there and not to
    // the view itself.
    QTest::mouseClick(Left->frmLVSyncsManager1->CurrentListView()->viewport(), Qt::BackButton);
    EXPECT_EQ(Left->ReturnPath(), path());

    // Enter opens the focused folder, Backspace goes up.
    ASSERT_TRUE(Left->Controler()->SetFocusedItem(IndexOf(Left, QStringLiteral("alpha"))));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(Left->ReturnPath(), pathOf(QStringLiteral("alpha")));
    QTest::keyClick(Left->frmLVSyncsManager1->CurrentListView(), Qt::Key_Backspace);
    EXPECT_EQ(Left->ReturnPath(), path());

    // The result is 1 for a command the panel takes and 0 for one it leaves to others. At this
    // point the history is root, alpha, root with the last one current, so the backward command
    // moves to alpha and the forward command that follows has an entry to return to.
    const struct {
        int Command;
        int Result;
    } handled[] = {{APPCOMMAND_BROWSER_BACKWARD, 1}, {APPCOMMAND_BROWSER_FORWARD, 1},
                   {APPCOMMAND_BROWSER_REFRESH, 1},  {APPCOMMAND_MEDIA_PLAY, 0},
                   {0, 0}};
    for (const auto &c : handled)
        EXPECT_EQ(Left->WMAppCommand(c.Command), c.Result) << c.Command;
}

// Sends six keys to the list and expects them to climb through the frame to the window in the same
// order, once each. A handler that both forwarded a key and let it pass on would produce a longer
// list.
TEST_F(FrameTest, MediaKeysReachTheMainWindowOnceEach)
{
    Left->ChangePath(path());
    QWidget *list = Left->frmLVSyncsManager1->CurrentListView();
    const QList<int> media{Qt::Key_MediaNext, Qt::Key_MediaPrevious, Qt::Key_MediaStop,
                           Qt::Key_MediaTogglePlayPause, Qt::Key_MediaPlay, Qt::Key_MediaPause};
    for (int key : media)
        PressKey(list, key);
    EXPECT_EQ(Main->Keys, media);
    // The translation is made from the recorded keys, so it covers the whole path from key to
    // command: next gives 11, previous 12, stop 13, the toggle 14, play 46 and pause 47.
    QList<int> commands;
    for (int key : std::as_const(Main->Keys))
        commands.append(AppCommandOfKey(key));
    EXPECT_EQ(commands, (QList<int>{11, 12, 13, 14, 46, 47}));
    EXPECT_EQ(Left->ReturnPath(), path());
}

TEST_F(FrameTest, StatusTextsDescribeTheListAndTheSelection)
{
    Left->ChangePath(path());
    TFrmLVControler *controler = Left->Controler();
    // Row 0 is the up-folder entry, so the list has five rows while the status speaks of four
    // items.
    ASSERT_TRUE(controler->ItemIsUpDirDotDot(0));
    // The up-folder entry is not counted.
    EXPECT_EQ(Left->stbLbl0->text(), QStringLiteral("4 items (folders: 2, files: 2 [2.9 KB])"));
    EXPECT_TRUE(Left->stbLbl0->toolTip().startsWith(Left->stbLbl0->text() + u'\n'));
    EXPECT_EQ(Left->QMCrumbBar1->Hint(), QStringLiteral("Current path\n[") + path() + u']');

    controler->SetItemSelected(IndexOf(Left, QStringLiteral("one.txt")), true);
    controler->SetItemSelected(IndexOf(Left, QStringLiteral("two.txt")), true);
    // The selection was made on the controller directly; this call has the frame describe it
    // before the text is read.
    Left->SetAppHintToSelectionState();
    EXPECT_EQ(Left->stbLbl2->text(),
              QStringLiteral("2 items selected (Files: 2, folders: 0, virtuals: 0) \u2022 2.9 KB (3,000 B) in "
                             "selection"));
    EXPECT_EQ(Left->stbLbl2->toolTip(), Left->stbLbl2->text());

    // A forced refresh keeps the selection and counts a new file.
    writeFile(QStringLiteral("three.txt"), QByteArray(24, 'c'));
    // The list is read again before the call returns, so no wait is needed. The added 24 bytes
    // bring the files to 3024, about 2.95 KB, which is rounded and shown as "3 KB".
    Left->tbToolRefreshClick(true);
    EXPECT_EQ(Left->stbLbl0->text(), QStringLiteral("5 items (folders: 2, files: 3 [3 KB])"));
    EXPECT_TRUE(controler->GetItemSelected(IndexOf(Left, QStringLiteral("two.txt"))));
    EXPECT_FALSE(controler->GetItemSelected(IndexOf(Left, QStringLiteral("three.txt"))));

    // A file operation clears the selection it took, and the status follows.
    Left->OnFrmFileOpLaunched(nullptr);
    EXPECT_EQ(controler->NbrOfSelectedItems(), 0);
    EXPECT_TRUE(Left->stbLbl2->text().startsWith(QStringLiteral("0 items selected ("))) << Left->stbLbl2->text().toStdString();
}

// Going up focuses the folder come from without selecting it, even while
// the command's Ctrl is still held, and a Ctrl+click then chooses the
// clicked file alone, counted in the singular.
TEST_F(FrameTest, GoingUpSelectsNothingAndTheStatusFollows)
{
    TFrmLVControler *controler = Left->Controler();
    QWidget *list = Left->frmLVSyncsManager1->CurrentListView();
    // Both ways up are tried from the same start: first one level, then straight to the mount
    // root.
    for (const bool toRoot : {false, true}) {
        SCOPED_TRACE(toRoot);
        Left->ChangePath(pathOf(QStringLiteral("alpha/inner")));
        QTest::keyPress(list, Qt::Key_Control, Qt::ControlModifier);
        // Makes sure that Ctrl really counts as held. Otherwise the rounds would pass without
        // testing how the focus moves under a modifier.
        ASSERT_TRUE(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier);
        if (toRoot)
            Left->tbToolRootClick();
        else
            Left->GoUpDir();
        QTest::keyRelease(list, Qt::Key_Control, Qt::NoModifier);
        EXPECT_EQ(controler->NbrOfSelectedItems(), 0);
        // Only the step to alpha has known contents, a single folder, so the focused name and the
        // singular "1 item" are checked for it alone. What the mount root holds depends on the
        // machine.
        if (!toRoot) {
            EXPECT_EQ(controler->ItemFileName(Left->frmLVSyncsManager1->FocusedItemIndex(), false),
                      QStringLiteral("inner"));
            EXPECT_EQ(Left->stbLbl0->text(), QStringLiteral("1 item (folders: 1, files: 0 [0 B])"));
        }
    }

    // Returns to the state just after going up: "inner" has the focus but is not selected. A
    // Ctrl+click that mistook the focus for a selection would give two selected rows instead of
    // one.
    Left->ChangePath(pathOf(QStringLiteral("alpha/inner")));
    Left->GoUpDir();
    writeFile(QStringLiteral("alpha/file.txt"), QByteArray(10, 'f'));
    Left->tbToolRefreshClick(true);
    const int file = IndexOf(Left, QStringLiteral("file.txt"));
    ASSERT_GE(file, 0);
    QWidget *viewport = Left->frmLVSyncsManager1->CurrentListView()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier,
                      Left->frmLVSyncsManager1->GetDisplayRect(quint32(file)).center());
    EXPECT_TRUE(controler->GetItemSelected(file));
    EXPECT_FALSE(controler->GetItemSelected(IndexOf(Left, QStringLiteral("inner"))));
    EXPECT_EQ(controler->NbrOfSelectedItems(), 1);
    EXPECT_TRUE(Left->stbLbl2->text().startsWith(QStringLiteral("1 item selected (")));
}

TEST_F(FrameTest, EachFrameReportsItsOwnChanges)
{
    TFrame2 *right = Main->Frame22;
    // Drops the reports made during set-up, so that the counts below belong to this test's own
    // steps.
    Main->Notes.clear();
    right->SetViewMode(vmThumbs);
    ASSERT_EQ(Main->Notes.size(), 1);
    EXPECT_EQ(Main->Notes[0].Sender, right);
    EXPECT_EQ(Main->Notes[0].Kind, pcViewStyleWithThumb);
    EXPECT_TRUE(Main->Notes[0].Value);
    right->SetViewMode(vmReport);
    EXPECT_FALSE(Main->Notes.last().Value);

    Main->Notes.clear();
    Left->ChangePath(path());
    Left->ChangePath(QStringLiteral("alpha"));
    for (const TNote &note : std::as_const(Main->Notes))
        EXPECT_EQ(note.Sender, Left);
    // The first location of a panel is no change of path.
    EXPECT_EQ(Main->NotesOf(Left, pcPathChanged).size(), 1);
    EXPECT_TRUE(Main->NotesOf(Left, pcBackWard).last().Value);
    EXPECT_FALSE(Main->NotesOf(Left, pcForward).last().Value);

    // In-place rename: the text-input state is entered and left.
    Main->Notes.clear();
    ASSERT_TRUE(Left->Controler()->SetFocusedItem(IndexOf(Left, QStringLiteral("inner"))));
    // The request is posted, not carried out, so the editor opens only when the queued events are
    // processed on the next line.
    Left->PostFrameMessage(WM_RENAMEFOCUSED);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Left->frmLVSyncsManager1->IsEditing());
    QTest::keyClick(Left->frmLVSyncsManager1->edLabelEdit, Qt::Key_Escape);
    ASSERT_FALSE(Left->frmLVSyncsManager1->IsEditing());
    const QList<TNote> focus = Main->NotesOf(Left, pcFrame2Focused);
    ASSERT_EQ(focus.size(), 2);
    // False when the name editor takes over the keyboard, true again when Escape gives it back to
    // the list.
    EXPECT_FALSE(focus[0].Value);
    EXPECT_TRUE(focus[1].Value);

    // An accepted new name: before and after the rename.
    Main->Notes.clear();
    Left->RenameFocused();
    Left->frmLVSyncsManager1->edLabelEdit->setText(QStringLiteral("outer"));
    // Enter makes the model rename the folder on disk before the call returns, which is why the
    // file system and the focused item can be checked right away.
    QTest::keyClick(Left->frmLVSyncsManager1->edLabelEdit, Qt::Key_Return);
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("alpha/outer"))).isDir());
    ASSERT_NE(Left->FocusedItem(), nullptr);
    EXPECT_EQ(Left->FocusedItem()->DisplayName, QStringLiteral("outer"));
    QList<TPropertyChanged> kinds;
    for (const TNote &note : std::as_const(Main->Notes))
        if (note.Kind != pcPathChanged)
            kinds.append(note.Kind);
    // The order is the contract: the editor opens, the warning comes while the old name is still
    // valid, the keyboard returns to the list, and last the finished rename is reported. Path
    // changes are filtered out above because they are not part of this sequence.
    EXPECT_EQ(kinds, (QList<TPropertyChanged>{pcFrame2Focused, pcBeforeRename, pcFrame2Focused, pcRenamedNode}));
}

TEST_F(FrameTest, NoThumbnailIsAskedWhileTheScrollBarIsDragged)
{
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(pathOf(QStringLiteral("pic.png")), "PNG"));
    Left->ChangePath(path());
    Left->SetViewMode(vmThumbs);
    const int index = IndexOf(Left, QStringLiteral("pic.png"));
    ASSERT_GE(index, 0);
    // The pointer is kept across the following steps, which repaint and wait but do not ask for
    // the list to be read again.
    TFSItem *item = Left->Controler()->GetItemFSItem(index);

    QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    // Emits the scroll bar's own signal, which is how the frame learns that a drag has begun,
    // without simulating the mouse.
    Q_EMIT Left->frmLVSyncsManager1->VirtualTree->verticalScrollBar()->sliderPressed();
    ASSERT_TRUE(Left->ListviewIsScrolling);
    Left->frmLVSyncsManager1->QueryThumbnail(index, QRect(0, 0, 120, 120), painter);
    // While dragging, painting must not even queue a request, so the item's state is unchanged
    // after the query.
    EXPECT_EQ(item->ThumbExtractionStatus, tesNothing);

    bool done = true;
    // The idle handler ends the scrolling state. The same query with the same rectangle then
    // starts an extraction, which shows that the flag alone held it back.
    Left->OnIdle(done);
    EXPECT_FALSE(Left->ListviewIsScrolling);
    Left->frmLVSyncsManager1->QueryThumbnail(index, QRect(0, 0, 120, 120), painter);
    EXPECT_EQ(item->ThumbExtractionStatus, tesExtracting);
    // The answer comes back through the frame to the list's item.
    EXPECT_TRUE(WaitUntil([&] { return item->HasThumbnail(); }));
}

TEST_F(FrameTest, HeaderClicksSortExceptWithTheRightButton)
{
    Left->ChangePath(path());
    TfrmLVSyncsManager *host = Left->frmLVSyncsManager1;
    const int sizeColumn = 1;
    // The handler is called as the header would call it. A right click leaves the sort on column
    // 0; the first left click sorts the new column upwards and a second one on the same column
    // reverses it.
    host->Handler()->OnLVQueryHeaderClick(sizeColumn, Qt::RightButton, {}, 0, 0);
    EXPECT_EQ(Left->Controler()->SortColumn(), 0);
    host->Handler()->OnLVQueryHeaderClick(sizeColumn, Qt::LeftButton, {}, 0, 0);
    EXPECT_EQ(Left->Controler()->SortColumn(), sizeColumn);
    EXPECT_TRUE(Left->Controler()->SortOrderAsc());
    host->Handler()->OnLVQueryHeaderClick(sizeColumn, Qt::LeftButton, {}, 0, 0);
    EXPECT_FALSE(Left->Controler()->SortOrderAsc());
}

TEST_F(FrameTest, InitAndCloseKeepTheSidesApart)
{
    EXPECT_EQ(Main->Frame22->Tabs().Section(), QStringLiteral("TabFolder2"));
    EXPECT_EQ(Left->Tabs().Section(), QStringLiteral("TabFolder1"));
    Main->Frame22->ChangePath(pathOf(QStringLiteral("beta")));

    // The panes get the search event as it was at LVInit.
    EXPECT_FALSE(Left->FrmPanelDrive1->OnQuerySearchInFolder);
    Left->OnQuerySearch = [](QObject *, const QStringList &) {};
    EXPECT_FALSE(Left->FrmPanelDrive1->OnQuerySearchInFolder);
    EXPECT_FALSE(Left->frmShellTree1->OnsearchInFolder);

    // Without icon files beside the program, drawn ones stand in.
    ASSERT_TRUE(UpDirThumbRequest);
    EXPECT_TRUE(UpDirThumbRequest->HasBitmap());
    EXPECT_GE(UpDirIconIndex, 0);

    // Closing only the right side must write that side's tabs and release its list, while the left
    // keeps its section unwritten. The file is read after the close, so it shows what was really
    // saved.
    Main->Frame22->LVClose();
    const foundation::TMemIniFile saved(foundation::IniFilePath);
    EXPECT_EQ(saved.ReadString(QStringLiteral("TabFolder2"), QStringLiteral("Alias0"), {}), QStringLiteral("beta"));
    EXPECT_FALSE(saved.SectionExists(QStringLiteral("TabFolder1"))) << "the left side is still open";
    EXPECT_EQ(Main->Frame22->Controler(), nullptr);
    EXPECT_EQ(Main->Frame22->frmLVSyncsManager1->ItemsCount(), 0u);
}

TEST_F(FrameTest, ChangesByAnotherProgramKeepShowing)
{
    Left->ChangePath(path());
    // Attached after the first listing, so the count covers only the re-reads that follow.
    QSignalSpy rereads(Left, &TFrame2::ListReread);
    // Each change is awaited before the next one is made. Done in one go, several changes could be
    // answered by a single re-read and a missed one might go unnoticed.
    RunElsewhere(path(), QStringLiteral("touch created.txt"));
    EXPECT_TRUE(ShowsSoon([&] { return IndexOf(Left, QStringLiteral("created.txt")) >= 0; }));
    RunElsewhere(path(), QStringLiteral("mv created.txt renamed.txt"));
    EXPECT_TRUE(ShowsSoon([&] {
        return IndexOf(Left, QStringLiteral("renamed.txt")) >= 0 && IndexOf(Left, QStringLiteral("created.txt")) < 0;
    }));
    RunElsewhere(path(), QStringLiteral("printf 12345 >> one.txt"));
    EXPECT_TRUE(ShowsSoon([&] {
        const int index = IndexOf(Left, QStringLiteral("one.txt"));
        // The file began with 1000 bytes and the command appends the five characters 12345, so
        // 1005 is expected. The row is looked up on each attempt because a re-read can move it.
        return index >= 0 && Left->Controler()->GetItemFSItem(index)->FileData.nFileSize == 1005;
    }));
    RunElsewhere(path(), QStringLiteral("rm renamed.txt"));
    EXPECT_TRUE(ShowsSoon([&] { return IndexOf(Left, QStringLiteral("renamed.txt")) < 0; }));
    // A lower bound, since four changes need four re-reads but one change may cause more than one.
    EXPECT_GE(rereads.count(), 4);
    EXPECT_FALSE(Left->ChangeInFolder);
}

// A folder listed in the background, as each panel lists its first folder
// at start-up, is watched from the start too.
TEST_F(FrameTest, AFolderListedInTheBackgroundIsWatched)
{
    // Starts from a virtual location, so that watching cannot already be in force from an earlier
    // real folder.
    Left->ChangePath(foundation::DrivesPIDL, nullptr);
    ASSERT_TRUE(Left->ReturnIsPathVirtual());
    // The flag is set only around the one navigation. The listing then arrives later, which is why
    // the first row is awaited before the other program acts.
    Left->SetListInBackground(true);
    Left->ChangePath(path());
    Left->SetListInBackground(false);
    ASSERT_TRUE(ShowsSoon([&] { return IndexOf(Left, QStringLiteral("one.txt")) >= 0; }));
    EXPECT_FALSE(Left->ReturnIsPathVirtual());
    RunElsewhere(path(), QStringLiteral("touch created.txt"));
    EXPECT_TRUE(ShowsSoon([&] { return IndexOf(Left, QStringLiteral("created.txt")) >= 0; }));
    RunElsewhere(path(), QStringLiteral("rm created.txt"));
    EXPECT_TRUE(ShowsSoon([&] { return IndexOf(Left, QStringLiteral("created.txt")) < 0; }));
}

TEST_F(FrameTest, AFolderRemovedAndMadeAgainIsWatchedAgain)
{
    Left->ChangePath(pathOf(QStringLiteral("beta")));
    // One shell removes, recreates and fills the folder, so it is missing only for a moment. A
    // watch belongs to the folder that was removed and does not pass to a new one of the same
    // name; the second file, created later, shows that a new watch was set.
    RunElsewhere(path(), QStringLiteral("rmdir beta && mkdir beta && touch beta/first"));
    EXPECT_TRUE(ShowsSoon([&] { return IndexOf(Left, QStringLiteral("first")) >= 0; }));
    EXPECT_EQ(Left->ReturnPath(), pathOf(QStringLiteral("beta")));
    RunElsewhere(path(), QStringLiteral("touch beta/second"));
    EXPECT_TRUE(ShowsSoon([&] { return IndexOf(Left, QStringLiteral("second")) >= 0; }));
}

TEST_F(FrameTest, AFolderRemovedWhileShownLeadsToTheNearestFolderThatIsLeft)
{
    Left->ChangePath(pathOf(QStringLiteral("alpha/inner")));
    // Both the shown folder and its parent go, so the panel has to climb two levels before it
    // finds a folder that exists.
    RunElsewhere(path(), QStringLiteral("rm -r alpha"));
    EXPECT_TRUE(ShowsSoon([&] { return Left->ReturnPath() == path(); }));
    EXPECT_EQ(Left->QMCrumbBar1->Path(), path());
    // The new location is the one watched.
    RunElsewhere(path(), QStringLiteral("touch after.txt"));
    EXPECT_TRUE(ShowsSoon([&] { return IndexOf(Left, QStringLiteral("after.txt")) >= 0; }));
}

TEST_F(FrameTest, WithoutAChangeOnlyAForcedRefreshReadsTheListAgain)
{
    Left->ChangePath(path());
    QSignalSpy rereads(Left, &TFrame2::ListReread);
    // This first request reads the list although nothing changed. The one right after it is
    // dropped, so the count stays at 1.
    Left->Rafraichir1Click();
    EXPECT_EQ(rereads.count(), 1);
    // Refresh requests right after a refresh are not taken.
    Left->Rafraichir1Click();
    EXPECT_EQ(rereads.count(), 1);
    // An unforced refresh first checks the folder on a worker. Waiting for that check to end is
    // what gives the unchanged count its meaning.
    const auto checked = [this] { return WaitUntil([this] { return !Left->PlaceCheckPending(); }); };
    // Lets the time pass in which requests after a refresh are not taken, so that the next one is
    // really examined.
    QTest::qWait(600);
    Left->tbToolRefreshClick(false);
    ASSERT_TRUE(checked());
    QTest::qWait(600);
    Left->tbToolRefreshClick(false);
    ASSERT_TRUE(checked());
    EXPECT_EQ(rereads.count(), 1);
    // A check that found nothing changed holds back no refresh asked after it.
    Left->tbToolRefreshClick(true);
    EXPECT_EQ(rereads.count(), 2);
}

TEST_F(FrameTest, WhenTheFocusedFileGoesTheSamePlaceOrTheLastIsFocused)
{
    writeFile(QStringLiteral("three.txt"));
    Left->ChangePath(path());
    // Folders first: .., alpha, beta, one.txt, three.txt, two.txt.
    const struct {
        // The first case removes row 3, one.txt: three.txt moves up into row 3 and gets the focus.
        // The rows are then .., alpha, beta, three.txt, two.txt. The second case removes two.txt
        // from row 4, which no longer exists afterwards, so the focus falls to the last row, 3,
        // again three.txt.
        const char *Removed;
        const char *Focused;
    } cases[] = {{"one.txt", "three.txt"}, {"two.txt", "three.txt"}};
    for (const auto &c : cases) {
        const QString removed = QString::fromLatin1(c.Removed);
        ASSERT_TRUE(Left->Controler()->SetFocusedItem(IndexOf(Left, removed)));
        RunElsewhere(path(), QStringLiteral("rm ") + removed);
        ASSERT_TRUE(ShowsSoon([&] { return IndexOf(Left, removed) < 0; })) << c.Removed;
        EXPECT_EQ(Left->frmLVSyncsManager1->FocusedItemIndex(), IndexOf(Left, QString::fromLatin1(c.Focused)))
            << c.Removed;
    }
}

TEST_F(FrameTest, ADateColumnSortsNewestFirst)
{
    Left->ChangePath(path());
    int dateColumn = 0;
    // Finds the column by its kind and not by a fixed position. The limit of 16 ends the search
    // when there is none, and the assertion then fails the test.
    while (dateColumn < 16 && !Left->Controler()->ColumnIsDate(dateColumn))
        ++dateColumn;
    ASSERT_LT(dateColumn, 16);
    TfrmLVSyncsManager *host = Left->frmLVSyncsManager1;
    host->Handler()->OnLVQueryHeaderClick(dateColumn, Qt::LeftButton, {}, 0, 0);
    EXPECT_EQ(Left->Controler()->SortColumn(), dateColumn);
    // Reversed compared with the size column: the first click on a date sorts downwards, the
    // second upwards.
    EXPECT_FALSE(Left->Controler()->SortOrderAsc());
    host->Handler()->OnLVQueryHeaderClick(dateColumn, Qt::LeftButton, {}, 0, 0);
    EXPECT_TRUE(Left->Controler()->SortOrderAsc());
}

TEST_F(FrameTest, AMountRootButtonReturnsToTheFolderLastVisitedUnderIt)
{
    const QString root = QStorageInfo(path()).rootPath();
    Left->ChangePath(pathOf(QStringLiteral("alpha")));
    // The mount root is read on a worker.
    ASSERT_TRUE(WaitUntil([&] { return !Left->LocationFactsPending(); }));
    Left->ChangePathToSpecialFolder(2);
    ASSERT_NE(Left->ReturnPath(), pathOf(QStringLiteral("alpha")));
    // The wrapper owns the item list and frees it at the end of the test; the pane borrows it for
    // the call through get().
    const platform::UniqueIDList button(foundation::PathToPIDL(root));
    Left->FrmPanelDrive1->OnBtnPIDLClick(button.get());
    // The button stands for the root, yet the panel opens alpha, the last folder visited below it.
    EXPECT_EQ(Left->ReturnPath(), pathOf(QStringLiteral("alpha")));

    // A folder button other than a mount root opens that folder.
    const platform::UniqueIDList folder(foundation::PathToPIDL(pathOf(QStringLiteral("beta"))));
    Left->FrmPanelDrive1->OnBtnPIDLClick(folder.get());
    EXPECT_EQ(Left->ReturnPath(), pathOf(QStringLiteral("beta")));
}

TEST_F(FrameTest, TheOpenTreeFollowsThePanelAndOpensTheChosenFolder)
{
    auto *tree = dynamic_cast<TframeShellTree *>(Left->frmShellTree1);
    ASSERT_NE(tree, nullptr);
    // Passes when the tree has no work left, has a chosen node and that node is the wanted path.
    // The checks run in this order so that the path is not asked of an empty node.
    const auto treeShows = [tree](const QString &Path) {
        return WaitUntil([tree, Path] {
            return tree->Idle() && tree->GetFullPIDL() && foundation::PIDLToParsingName(tree->GetFullPIDL()) == Path;
        });
    };
    Left->ChangePath(pathOf(QStringLiteral("alpha/inner")));
    EXPECT_EQ(tree->TreeView()->model()->rowCount(), 0) << "a closed tree reads no folder";
    Left->SetTreePane(true, 200);
    ASSERT_TRUE(treeShows(pathOf(QStringLiteral("alpha/inner"))));
    Left->ChangePath(pathOf(QStringLiteral("beta")));
    ASSERT_TRUE(treeShows(pathOf(QStringLiteral("beta"))));
    // Gives a delayed reaction of the tree time to happen. If following the panel counted as a
    // choice by the user, the tree would send the panel somewhere within this pause.
    QTest::qWait(700);
    EXPECT_EQ(Left->ReturnPath(), pathOf(QStringLiteral("beta"))) << "following the panel sends it nowhere";

    const platform::UniqueIDList alpha(foundation::PathToPIDL(pathOf(QStringLiteral("alpha"))));
    // Alpha is a sibling of the folder shown, so its node is already loaded and can be chosen
    // directly. The panel follows with a delay, hence the wait.
    tree->TreeView()->setCurrentIndex(tree->NodeOfPIDL(alpha.get()));
    ASSERT_TRUE(WaitUntil([this] { return Left->ReturnPath() == pathOf(QStringLiteral("alpha")); }));
}

TEST_F(FrameTest, TheDrivesPaneChecksTheMountOfTheLocation)
{
    auto *drives = dynamic_cast<TfrmPanelDrive2 *>(Left->FrmPanelDrive1);
    ASSERT_NE(drives, nullptr);
    Left->ChangePath(pathOf(QStringLiteral("alpha")));
    Left->ShowDrivesPane();
    // Takes the number of the question that opening the pane has asked and waits for that very
    // answer. Without this the buttons could be read before they are built or checked.
    const quint64 ask = drives->LastAsk();
    ASSERT_TRUE(WaitUntil([drives, ask] { return drives->Answered(ask); }));
    const TQMspTBXButton *checked = nullptr;
    for (const TQMspTBXButton *button : drives->Buttons())
        if (button->isChecked())
            checked = button;
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->FBtnProperties.DrivePath, QStorageInfo(path()).rootPath());
}

TEST_F(FrameTest, TheRootButtonGoesToTheMountRootShowingTheWayBack)
{
    const QString root = QStorageInfo(path()).rootPath();
    Left->ChangePath(pathOf(QStringLiteral("alpha/inner")));
    Left->tbToolRootClick();
    EXPECT_EQ(Left->ReturnPath(), root);
    // The first name on the way down from the mount root to the test folder. With the root "/" and
    // the folder "/tmp/x" the relative path is "tmp/x" and the step is "tmp", which is the row
    // that must have the focus.
    const QString firstStep = QDir(root).relativeFilePath(path()).section(u'/', 0, 0);
    const int focused = Left->frmLVSyncsManager1->FocusedItemIndex();
    ASSERT_GE(focused, 0);
    EXPECT_EQ(Left->Controler()->ItemFileName(focused, false), firstStep);
}

TEST_F(FrameTest, AMountChangeReadsTheComputerFolderAndLeavesAVanishedMedium)
{
    QSignalSpy rereads(Left, &TFrame2::ListReread);
    Left->ChangePath(pathOf(QStringLiteral("beta")));
    // In an ordinary folder that is still there, the change leads to a check on a worker and to no
    // re-read.
    Left->WMDeviceChange();
    ASSERT_TRUE(WaitUntil([&] { return !Left->PlaceCheckPending(); }));
    EXPECT_EQ(rereads.count(), 0);

    Left->ChangePathToSpecialFolder(2);
    Left->ShowDrivesPane();
    Left->WMDeviceChange();
    // The count was 0 before and navigation does not raise it, so this one re-read comes from the
    // mount change. It happens within the call, unlike the check made for an ordinary folder.
    EXPECT_EQ(rereads.count(), 1);
    EXPECT_FALSE(Left->DrivesPaneOpened());

    // As when the medium holding the folder was taken away.
    Left->ChangePath(pathOf(QStringLiteral("alpha/inner")));
    // The facts about the location are gathered on a worker and have to be complete before the
    // folder is removed.
    ASSERT_TRUE(WaitUntil([&] { return !Left->LocationFactsPending(); }));
    ASSERT_TRUE(QDir(pathOf(QStringLiteral("alpha"))).removeRecursively());
    Left->WMDeviceChange();
    EXPECT_TRUE(WaitUntil([&] { return Left->ReturnPath() == path(); }));
}

TEST_F(FrameTest, EditCrumbOpensTheLocationForTyping)
{
    Left->ChangePath(path());
    Left->EditCrumb();
    EXPECT_TRUE(Left->QMCrumbBar1->Editing());
}

// The operation dialog as the frame's commands fill it.
class TRecordingFileOp : public TformFileOp {
public:
    // Keeps a reference to the caller's list, which therefore has to outlive the dialogs made with
    // it.
    explicit TRecordingFileOp(QList<foundation::TOperationBetweenFrames> &Runs)
        : FRuns(Runs)
    {
    }
    int AddFOToList() override { return 0; }
    void ListFOParams(int, const platform::PShellFolder &, PCItemIDList, platform::UniqueIDList, int, bool) override {}
    // Notes the kind of operation instead of carrying it out, so the files stay in place for the
    // rows of the table that follow.
    void Run() override { FRuns.append(OperationType); }

private:
    QList<foundation::TOperationBetweenFrames> &FRuns;
};

// Each key of the list's table reaches its command, and a key it used
// does not reach the main window.
TEST_F(FrameTest, EachKeyOfTheTableReachesItsCommand)
{
    // Runs a table of keys against one window: each row goes to its folder, sets the view and the
    // focus, presses the key and calls its check. The rows are not fully independent, since the
    // clipboard is kept from one to the next.
    QList<foundation::TOperationBetweenFrames> runs;
    RegisterFormFileOpClass([&runs](QWidget *, const QString &, const QString &) {
        return new TRecordingFileOp(runs);
    });
    writeFile(QStringLiteral("alpha/sized.bin"), QByteArray(5, 'x'));
    // The helpers below and the checks capture this variable by reference. It is filled in anew
    // for each row, so they work on the controller that is current at the time.
    TFrmLVControler *controler = nullptr;
    const auto index = [&](const char *Name) { return IndexOf(Left, QString::fromLatin1(Name)); };
    const auto selected = [&](const char *Name) { return controler->GetItemSelected(index(Name)); };
    const auto focusedName = [&] {
        return controler->ItemFileName(Left->frmLVSyncsManager1->FocusedItemIndex(), false);
    };
    // Leaves any menu a key opens with Escape.
    std::unique_ptr<TMenuDriver> menu;
    // One line of the table: the key with its modifiers, the entry to focus, the view to use and
    // the check to run afterwards. The check is called while the row's menu driver and recorded
    // operations are still in place.
    struct Row {
        const char *name;
        int key;
        Qt::KeyboardModifiers keys;
        const char *focus;
        TLVViewMode mode;
        std::function<void()> check;
    };
    const Row rows[] = {
        {"Backspace goes up", Qt::Key_Backspace, Qt::NoModifier, "inner", vmReport,
         [&] { EXPECT_EQ(Left->ReturnPath(), path()); }},
        {"Enter opens the focused folder", Qt::Key_Return, Qt::NoModifier, "beta", vmReport,
         [&] { EXPECT_EQ(Left->ReturnPath(), pathOf(QStringLiteral("beta"))); }},
        {"Space on a file toggles it", Qt::Key_Space, Qt::NoModifier, "one.txt", vmReport,
         [&] { EXPECT_TRUE(selected("one.txt")); }},
        {"Space in icon views only toggles", Qt::Key_Space, Qt::NoModifier, "alpha", vmIcon,
         [&] {
             EXPECT_TRUE(selected("alpha"));
             // The folder holds a single file of five bytes, so a size of 5 would show that it had
             // been summed. This row comes before the one that does compute the size, so the value
             // cannot stem from there.
             EXPECT_NE(controler->GetItemFSItem(index("alpha"))->LVSize, 5);
         }},
        {"Space on a folder in details computes its size and selects it", Qt::Key_Space, Qt::NoModifier, "alpha",
         vmReport,
         [&] {
             // Summed on a worker: shown once it is done.
             ASSERT_TRUE(WaitUntil([&] { return !Left->CalculatingDirSize(); }));
             EXPECT_TRUE(selected("alpha"));
             EXPECT_EQ(controler->GetItemFSItem(index("alpha"))->LVSize, 5);
             EXPECT_FALSE(Left->PanelInfoSizeDir->isVisible());
         }},
        {"Insert toggles and moves down", Qt::Key_Insert, Qt::NoModifier, "one.txt", vmReport,
         [&] {
             EXPECT_TRUE(selected("one.txt"));
             // The rows are .., alpha, beta, one.txt, two.txt, so the focus moves from row 3 to
             // row 4. The next case starts on row 4, where there is nothing further down.
             EXPECT_EQ(focusedName(), QStringLiteral("two.txt"));
         }},
        {"Insert on the last item keeps the focus there", Qt::Key_Insert, Qt::NoModifier, "two.txt", vmReport,
         [&] {
             EXPECT_TRUE(selected("two.txt"));
             EXPECT_EQ(focusedName(), QStringLiteral("two.txt"));
         }},
        {"Alt+Insert moves up", Qt::Key_Insert, Qt::AltModifier, "two.txt", vmReport,
         [&] { EXPECT_EQ(focusedName(), QStringLiteral("one.txt")); }},
        {"F2 edits the name", Qt::Key_F2, Qt::NoModifier, "one.txt", vmReport,
         [&] {
             EXPECT_TRUE(Left->frmLVSyncsManager1->IsEditing());
             Left->frmLVSyncsManager1->EditStop();
         }},
        {"Delete goes to the trash", Qt::Key_Delete, Qt::NoModifier, "one.txt", vmReport,
         [&] {
             // Checked on a worker first.
             ASSERT_TRUE(WaitUntil([&] { return !runs.isEmpty(); }));
             EXPECT_EQ(runs, QList{foundation::opRecycle});
         }},
        {"Shift+Delete deletes for good", Qt::Key_Delete, Qt::ShiftModifier, "one.txt", vmReport,
         [&] {
             // Checked on a worker first.
             ASSERT_TRUE(WaitUntil([&] { return !runs.isEmpty(); }));
             EXPECT_EQ(runs, QList{foundation::opKill});
         }},
        {"Ctrl+C copies to the clipboard", Qt::Key_C, Qt::ControlModifier, "one.txt", vmReport,
         [&] {
             // The first word of this clipboard format tells the receiver whether the files are to
             // be copied or moved.
             EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->data(GnomeCopiedFilesMimeType).startsWith("copy"));
         }},
        {"Ctrl+X cuts", Qt::Key_X, Qt::ControlModifier, "one.txt", vmReport,
         [&] {
             EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->data(GnomeCopiedFilesMimeType).startsWith("cut"));
         }},
        {"Ctrl+V pastes what was cut", Qt::Key_V, Qt::ControlModifier, "one.txt", vmReport,
         [&] {
             // Checked on a worker first.
             ASSERT_TRUE(WaitUntil([&] { return !runs.isEmpty(); }));
             // Depends on the row before it: the clipboard still holds one.txt as cut, so pasting
             // must run a move. With a copied file there, the operation would differ.
             EXPECT_EQ(runs, QList{foundation::opMoveRename});
         }},
        {"Menu opens the focused item's menu", Qt::Key_Menu, Qt::NoModifier, "one.txt", vmReport,
         [&] { EXPECT_TRUE(menu->Shown); }},
        {"Shift+F10 too", Qt::Key_F10, Qt::ShiftModifier, "one.txt", vmReport, [&] { EXPECT_TRUE(menu->Shown); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        runs.clear();
        Main->Keys.clear();
        // Only the row that focuses "inner" starts in alpha, where that folder is; the others
        // start in the root.
        const QString folder = QString::fromLatin1(row.focus) == QLatin1String("inner") ? pathOf(QStringLiteral("alpha"))
                                                                                        : path();
        Left->ChangePath(folder);
        Left->SetViewMode(row.mode);
        controler = Left->Controler();
        // Removes what the row before left selected, so that a toggle starts from a known state.
        controler->DeselectAll();
        Left->frmLVSyncsManager1->SetFocusedItemIndex(index(row.focus));
        QAbstractItemView *list = Left->frmLVSyncsManager1->CurrentListView();
        list->setFocus();
        menu = std::make_unique<TMenuDriver>();
        // Armed before the key is sent, because a menu would open while the key is being handled.
        menu->Arm();
        QTest::keyClick(list, Qt::Key(row.key), row.keys);
        // Fetched again, since the key may have led to another folder.
        controler = Left->Controler();
        row.check();
        EXPECT_FALSE(Main->Keys.contains(row.key)) << "the main window saw the key";
    }
    Left->SetViewMode(vmReport);
    // The registered maker refers to the local list, so it is withdrawn before that list goes. The
    // clipboard belongs to the whole process and is emptied for the tests that follow.
    RegisterFormFileOpClass(nullptr);
    QGuiApplication::clipboard()->clear();
}

// A saved selection comes back after a refresh of its folder, and after
// clearing a selection that was empty, but never in another folder.
TEST_F(FrameTest, TheSavedSelectionSurvivesARefreshOfTheSameFolderOnly)
{
    Left->ChangePath(path());
    TFrmLVControler *controler = Left->Controler();
    for (const char *name : {"one.txt", "alpha"})
        controler->SetItemSelected(IndexOf(Left, QString::fromLatin1(name)), true);
    // The new name sorts between one.txt and two.txt and is not selected. Exactly the two earlier
    // entries must come back, matched by name.
    writeFile(QStringLiteral("three.txt"));
    Left->tbToolRefreshClick(true);
    controler = Left->Controler();
    ASSERT_GE(IndexOf(Left, QStringLiteral("three.txt")), 0);
    EXPECT_TRUE(controler->GetItemSelected(IndexOf(Left, QStringLiteral("one.txt"))));
    EXPECT_TRUE(controler->GetItemSelected(IndexOf(Left, QStringLiteral("alpha"))));
    EXPECT_EQ(controler->NbrOfSelectedItems(), 2);

    Left->DeselectAll();
    EXPECT_EQ(controler->NbrOfSelectedItems(), 0);
    // The first call saved two entries when it cleared them. This one finds nothing selected and
    // must not overwrite them with an empty selection, or the restore that follows would bring
    // back 0 rows.
    Left->DeselectAll();
    Left->RestoreSelection();
    EXPECT_EQ(controler->NbrOfSelectedItems(), 2) << "clearing nothing kept the saved selection";

    Left->DeselectAll();
    // Beta gets an entry with the name of a saved one. A restore that compared names alone would
    // select it; the expected 0 shows that the folder is compared as well.
    makeDir(QStringLiteral("beta/one.txt"));
    Left->ChangePath(pathOf(QStringLiteral("beta")));
    Left->RestoreSelection();
    EXPECT_EQ(Left->Controler()->NbrOfSelectedItems(), 0) << "another folder";
}

// A right-button drag selects the range it crosses, or deselects it when
// it starts on a selected item, and the release shows no menu; Ctrl with
// the right button toggles the focused item.
TEST_F(FrameTest, RightButtonSelectsByDraggingAndCtrlRightClickToggles)
{
    Left->ChangePath(path());
    TFrmLVControler *controler = Left->Controler();
    TfrmLVSyncsManager *host = Left->frmLVSyncsManager1;
    const int first = IndexOf(Left, QStringLiteral("alpha"));
    const int last = IndexOf(Left, QStringLiteral("one.txt"));
    ASSERT_LT(first, last);
    const QPoint from = host->GetDisplayRect(quint32(first)).center();
    const QPoint to = host->GetDisplayRect(quint32(last)).center();
    for (const bool startSelected : {false, true}) {
        SCOPED_TRACE(startSelected);
        controler->DeselectAll();
        if (startSelected)
            for (int i = first; i <= last; ++i)
                controler->SetItemSelected(i, true);
        // Calls the frame's handlers directly with the centres of the two rows. The rows alpha,
        // beta and one.txt lie in the range: with an unselected start all three become selected,
        // with a selected start all three are cleared.
        Left->ListMouseDown(Qt::RightButton, ssRight, from.x(), from.y());
        Left->ListMouseMove(ssRight, to.x(), to.y());
        for (int i = first; i <= last; ++i)
            EXPECT_EQ(controler->GetItemSelected(i), !startSelected) << i;
        EXPECT_EQ(host->FocusedItemIndex(), last);
        // Asking is also what ends the drag: the request is claimed once, and after it the frame
        // no longer reports a drag in progress.
        EXPECT_TRUE(Left->ContextRequestTakenBySelection(last)) << "no menu after the drag";
        EXPECT_FALSE(Left->RightDragSelecting());
    }

    controler->DeselectAll();
    // A press without a move makes no range, so the request is left to the context menu.
    Left->ListMouseDown(Qt::RightButton, ssRight, to.x(), to.y());
    EXPECT_FALSE(Left->ContextRequestTakenBySelection(last)) << "a plain right click shows the menu";
}

TEST_F(FrameTest, OnlyARealNameMaskFiltersTheList)
{
    Left->ChangePath(path());
    // A mask that matches every name, even one written with extra stars or blanks, must not leave
    // the filter switched on although the caller set the flag. Only "*.txt" keeps it.
    for (const auto &[mask, filtered] : {std::pair{"*.*", false}, {"*", false}, {" ** ", false}, {"*.txt", true}}) {
        TFilterAttributes filter;
        filter.CurFilterFN = QString::fromLatin1(mask);
        filter.bFilterOnFN = true;
        Left->ResetFilter(filter);
        EXPECT_EQ(Left->ListIsFiltered(), filtered) << mask;
        EXPECT_EQ(Left->Controler()->FilterAttrs().bFilterOnFN, filtered) << mask;
    }
}

TEST(FrameBeforeInit, LanguageChangeAndPathQuestionsNeedNoController)
{
    // Built without LVInit, so the frame has no controller. A language change and questions about
    // the path can arrive in that state and must give empty answers instead of using one.
    TFrame2 frame;
    frame.DKLCLanguageChanged();
    EXPECT_TRUE(frame.stbLbl0->text().isEmpty());
    EXPECT_FALSE(frame.ReturnIsPathVirtual());
    EXPECT_EQ(frame.FullPIDL(), nullptr);
}

} // namespace

// The tabs follow the panel: a new tab duplicates the shown folder and then
// follows the navigation, choosing a tab shows its folder, tabs keep their
// records when moved, a locked tab sends navigation into a new tab, and the
// panel's close writes them all to the settings file.
TEST_F(FrameTest, FolderTabsFollowThePanelAndAreSavedAtClose)
{
    // Tells one continuous story, in which each step relies on the tabs left by the one before.
    // The captions and the active index are checked as it goes on, and the saved file at the end
    // reflects the final state.
    TFrame2Tabs &tabs = Left->Tabs();
    TTabFolder *folder = tabs.TabFolder();
    TFolderTabBar *bar = tabs.TCFolderTabs();
    const auto captions = [&] {
        QStringList list;
        for (int i = 0; i < bar->count(); ++i)
            list.append(bar->tabText(i));
        return list;
    };
    Left->ChangePath(pathOf(QStringLiteral("alpha")));
    EXPECT_EQ(captions(), QStringList{"alpha"});

    // A double click on the empty part of the row opens a new tab.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 5, bar->height() / 2));
    EXPECT_EQ(captions(), (QStringList{"alpha", "alpha"}));
    EXPECT_EQ(bar->currentIndex(), 1);
    Left->ChangePath(pathOf(QStringLiteral("beta")));
    EXPECT_EQ(captions(), (QStringList{"alpha", "beta"}));

    bar->setCurrentIndex(0);
    EXPECT_EQ(Left->Controler()->Path(), pathOf(QStringLiteral("alpha")));
    tabs.TCFScrollRightExecute();
    EXPECT_EQ(Left->Controler()->Path(), pathOf(QStringLiteral("beta")));
    tabs.TCFScrollRightExecute();
    EXPECT_EQ(Left->Controler()->Path(), pathOf(QStringLiteral("alpha"))) << "from the last to the first";

    // The active tab, alpha, moves from index 0 to 1. The index kept by the panel must follow it,
    // or later navigation would be recorded under beta.
    bar->moveTab(0, 1);
    EXPECT_EQ(captions(), (QStringList{"beta", "alpha"}));
    EXPECT_EQ(folder->CurrentUsedByClient(), 1);

    // Names the tab that the menu commands act on. Index 1 is alpha, so alpha becomes locked, and
    // going to inner opens a third tab instead of changing it.
    folder->SetTabUnderPopup(1);
    tabs.ToggleLockPageClick();
    Left->ChangePath(pathOf(QStringLiteral("alpha/inner")));
    EXPECT_EQ(captions(), (QStringList{"beta", "alpha", "inner"}));
    EXPECT_EQ(bar->currentIndex(), 2);

    // A middle click closes a tab; the last tab is never closed.
    QTest::mouseClick(bar, Qt::MiddleButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(captions(), (QStringList{"alpha", "inner"}));
    {
        foundation::TScriptedTaskDialogAnswers answers;
        foundation::TTaskDialogAnswer no;
        no.Answer = foundation::mrNo;
        // Closing a locked tab asks first. The answer has to be queued before the close, because
        // the question is put during that call.
        answers.Push(no);
        tabs.CloseThisPageClick(0);
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_EQ(answers.Questions().front().Dialog.VerificationText, QMMsgRememberChoice);
        EXPECT_EQ(captions(), (QStringList{"alpha", "inner"})) << "a locked tab stays when the user says no";
    }
    // Index 1 is the active and unlocked "inner": it closes without a question, and the panel goes
    // back to the remaining tab's folder.
    tabs.CloseThisPageClick(1);
    EXPECT_EQ(Left->Controler()->Path(), pathOf(QStringLiteral("alpha")));
    {
        foundation::TScriptedTaskDialogAnswers answers;
        // No answer is queued here: the dialog informs about the rule, and the one tab is still
        // there afterwards.
        tabs.CloseThisPageClick(0);
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_EQ(answers.Questions().front().Dialog.MainInstruction, QStringLiteral("Folder Tab cannot be empty"));
        EXPECT_EQ(folder->Count(), 1);
    }

    {
        // The name typed shows as typed; a locked tab keeps it.
        foundation::TScriptedTaskDialogAnswers answers;
        foundation::TTaskDialogAnswer renamed;
        renamed.QueryText = QStringLiteral("R&D");
        answers.Push(renamed);
        folder->SetTabUnderPopup(0);
        tabs.RenameTCFClick();
        // A tab bar treats a single ampersand as the mark of a shortcut letter, so the typed "R&D"
        // is stored doubled to be shown as typed.
        EXPECT_EQ(bar->tabText(0), QStringLiteral("R&&D"));
    }
    tabs.NewPageBackGroundClick();
    EXPECT_EQ(bar->currentIndex(), 0) << "a background tab leaves the active one";
    // The state written has two tabs: tab 0 is locked, renamed and active, and tab 1 was opened in
    // the background. The alias is saved in the doubled form that the bar uses.
    Left->LVClose();
    const foundation::TMemIniFile saved(foundation::IniFilePath);
    const QString section = QStringLiteral("TabFolder1");
    // The order of the first keys is part of what is checked, not only that they are present.
    EXPECT_EQ(saved.ReadSection(section).mid(0, 4),
              (QStringList{"Visible", "TabAutoFit", "Count", "FullPIDL0-1"}));
    EXPECT_EQ(saved.ReadString(section, QStringLiteral("Count"), {}), QStringLiteral("2"));
    EXPECT_EQ(saved.ReadString(section, QStringLiteral("Lock0"), {}), QStringLiteral("1"));
    EXPECT_EQ(saved.ReadString(section, QStringLiteral("Alias0"), {}), QStringLiteral("R&&D"));
    EXPECT_EQ(saved.ReadString(section, QStringLiteral("Active0"), {}), QStringLiteral("1"));
    EXPECT_EQ(saved.ReadString(section, QStringLiteral("Active1"), {}), QStringLiteral("0"));
}

// A tab whose folder was removed opens the nearest folder above it that
// still exists.
TEST_F(FrameTest, ATabOnARemovedFolderOpensTheNearestAncestor)
{
    TFrame2Tabs &tabs = Left->Tabs();
    makeDir(QStringLiteral("alpha/inner/deeper"));
    Left->ChangePath(pathOf(QStringLiteral("alpha/inner/deeper")));
    tabs.NewPageClick();
    Left->ChangePath(pathOf(QStringLiteral("beta")));
    // Tab 0 still records alpha/inner/deeper when its two lowest levels are removed. Choosing it
    // must climb to alpha, while the new tab, now on beta, is not affected.
    ASSERT_TRUE(QDir(pathOf(QStringLiteral("alpha/inner"))).removeRecursively());
    tabs.TCFolderTabs()->setCurrentIndex(0);
    EXPECT_EQ(Left->Controler()->Path(), pathOf(QStringLiteral("alpha")));
}

// A folder whose name is not UTF-8 is kept however the panel is sent to it:
// the panel stays there, lists it, follows what another program creates in
// it and tells the free space of its volume.
TEST_F(FrameTest, AFolderNamedByBytesThatAreNotUtf8IsShownAndWatched)
{
    // The byte E9 at the end has no continuation bytes, so it is not valid UTF-8. The folder is
    // made with the system call on raw bytes, which avoids a text conversion of the name.
    const QByteArray raw = platform::TextToFileName(path()) + "/dir\xe9";
    ASSERT_EQ(::mkdir(raw.constData(), 0755), 0);
    // The shell's printf produces the same byte from its octal form, 351, so the command text
    // itself stays plain ASCII.
    RunElsewhere(path(), QStringLiteral("touch \"$(printf 'dir\\351')/inside.txt\""));
    // The text form has to lead back to the same bytes: a replacement character in it would name a
    // folder that does not exist.
    const QString folder = platform::FileNameToText(raw);
    TFrame2Tabs &tabs = Left->Tabs();
    const struct {
        const char *Way;
        std::function<void()> Go;
    } ways[] = {
        {"its path", [&] { Left->ChangePath(folder); }},
        {"typed into the crumb bar",
         [&] {
             Left->EditCrumb();
             Left->QMCrumbBar1->EditCrumb()->setText(folder);
             QTest::keyClick(Left->QMCrumbBar1->EditCrumb(), Qt::Key_Return);
             ASSERT_TRUE(WaitUntil([&] { return !Left->TypedPathPending(); }));
         }},
        {"its tab chosen again",
         [&] {
             Left->ChangePath(folder);
             tabs.NewPageClick();
             // The new tab duplicates the folder and then moves to alpha, which leaves tab 0 with
             // the record of the unusual name. Choosing tab 0 again opens the folder from that
             // record and not from the text.
             Left->ChangePath(pathOf(QStringLiteral("alpha")));
             tabs.TCFolderTabs()->setCurrentIndex(0);
         }},
    };
    int round = 0;
    for (const auto &way : ways) {
        SCOPED_TRACE(way.Way);
        // Each round starts elsewhere, so that arriving in the folder is the work of the way being
        // tried and not left over from the last round.
        Left->ChangePath(pathOf(QStringLiteral("beta")));
        way.Go();
        EXPECT_EQ(Left->ReturnPath(), folder);
        EXPECT_EQ(Left->QMCrumbBar1->Path(), folder);
        EXPECT_TRUE(ShowsSoon([&] { return IndexOf(Left, QStringLiteral("inside.txt")) >= 0; }));
        EXPECT_TRUE(ShowsSoon([&] { return !Left->stbLbl1->text().isEmpty(); }));
        // A new name for each round, made1 to made3, so that its appearance proves the watch set
        // in this round.
        const QString created = QStringLiteral("made%1").arg(++round);
        RunElsewhere(path(), QStringLiteral("touch \"$(printf 'dir\\351')/%1\"").arg(created));
        EXPECT_TRUE(ShowsSoon([&] { return IndexOf(Left, created) >= 0; }));
        EXPECT_EQ(Left->ReturnPath(), folder);
    }
    // The root button finds the volume the folder is on.
    Left->tbToolRootClick();
    EXPECT_EQ(Left->ReturnPath(), QStorageInfo(path()).rootPath());
}
