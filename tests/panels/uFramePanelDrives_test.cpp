#include "FrameFixture.h"
#include "MenuDriver.h"
#include "support/SlowMount.h"
#include "support/EventWait.h"
#include "support/StallWatch.h"
#include "support/PanelGlobals.h"
#include "support/TempDir.h"

#include "foundation/libQMPIDLFcts.h"
#include "panels/ContextMenu.h"
#include "panels/frmDiskInfos.h"
#include "panels/frmShellTree.h"
#include "panels/uFramePanelDrives.h"
#include "platform/MountTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>

using namespace panels;

namespace {

class DrivesEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(Folder->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Folder->filePath(QStringLiteral("config"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Folder->filePath(QStringLiteral("cache"))));
        // A desktop folder that exists, so the desktop is a place.
        QDir(Folder->path()).mkpath(QStringLiteral("config"));
        QDir(Folder->path()).mkpath(QStringLiteral("desktop"));
        QFile userDirs(Folder->filePath(QStringLiteral("config/user-dirs.dirs")));
        ASSERT_TRUE(userDirs.open(QIODevice::WriteOnly));
        userDirs.write("XDG_DESKTOP_DIR=\"" + QFile::encodeName(Folder->filePath(QStringLiteral("desktop"))) + "\"\n");
        userDirs.close();
        InitPanelGlobals();
    }
    void TearDown() override
    {
        FinalizePanelGlobals();
        Folder.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> Folder;
};

[[maybe_unused]] const auto *const Environment = ::testing::AddGlobalTestEnvironment(new DrivesEnvironment);

int RunTool(const QString &Program, const QStringList &Arguments, QByteArray *Output = nullptr)
{
    QProcess process;
    process.start(Program, Arguments);
    if (!process.waitForFinished(30000))
        return -1;
    if (Output)
        *Output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// findmnt's targets, by file-system type, with these options.
QSet<QString> FindmntTargets(const QStringList &Options)
{
    QByteArray output;
    RunTool(QStringLiteral("findmnt"), QStringList{"-rn", "-o", "TARGET"} + Options, &output);
    QSet<QString> targets;
    for (const QByteArray &line : output.split('\n')) {
        if (!line.isEmpty())
            targets.insert(QString::fromUtf8(line).replace(QStringLiteral("\\x20"), QStringLiteral(" ")));
    }
    return targets;
}

QStringList DrivePaths(const TfrmPanelDrive2 &Pane)
{
    QStringList paths;
    for (const TQMspTBXButton *button : Pane.Buttons()) {
        if (button->FBtnProperties.ButtonType == btMappedDrives)
            paths.append(button->FBtnProperties.DrivePath);
    }
    return paths;
}

QByteArray MountsNow()
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    return mounts.open(QIODevice::ReadOnly) ? mounts.readAll() : QByteArray();
}

const TQMspTBXButton *ButtonWithCaption(const TfrmPanelDrive2 &Pane, const QString &Caption)
{
    for (const TQMspTBXButton *button : Pane.Buttons()) {
        if (button->text() == Caption)
            return button;
    }
    return nullptr;
}

class DrivesPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pane.OnBtnPIDLClick = [this](PCItemIDList PIDL) { Clicked.append(foundation::PIDLToParsingName(PIDL)); };
        Pane.OnBtnFTPClick = [this](const QString &Name) { Clicked.append(QStringLiteral("ftp:") + Name); };
        Pane.OnBtnPlusClick = [this] { Clicked.append(QStringLiteral("favorites")); };
    }

    // Rebuilds and waits for the mounts to be looked at.
    void Populate(bool Force)
    {
        Pane.Populate(Force);
        ASSERT_TRUE(WaitForAnswer());
    }

    // Other tests mount and unmount file systems meanwhile: the pane may go
    // on looking, so the wait is for a look that started after the ask.
    bool WaitForAnswer()
    {
        const quint64 ask = Pane.LastAsk();
        return WaitUntil([this, ask] { return Pane.Answered(ask); }, 120000);
    }

    TfrmPanelDrive2 Pane;
    QStringList Clicked;
};

} // namespace

TEST(UsageColor, GreenWhenEmptyRedWhenFullWhiteWhenUnknown)
{
    struct Case {
        int percent;
        QColor colour;
    };
    const Case cases[] = {{0, QColor(0, 200, 0)}, {50, QColor(100, 100, 0)}, {100, QColor(200, 0, 0)},
                          {-1, Qt::white},        {101, Qt::white}};
    for (const Case &c : cases)
        EXPECT_EQ(UsageColor(c.percent), c.colour) << c.percent;
}

TEST_F(DrivesPaneTest, ListsTheMachinesRealMountsWithoutPseudoFileSystems)
{
    // Other tests mount and unmount their own file systems meanwhile: the
    // pane is compared with the table over a stretch in which it stayed.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QByteArray mountsBefore = MountsNow();
        Populate(true);
        const QStringList drives = DrivePaths(Pane);
        ASSERT_FALSE(drives.isEmpty());
        EXPECT_EQ(drives.first(), QStringLiteral("/"));
        const QSet<QString> all = FindmntTargets({});
        if (all.isEmpty())
            GTEST_SKIP() << "findmnt is not available";
        const QStringList reals = FindmntTargets({"--real"}).values();
        const QStringList pseudos = FindmntTargets({"--pseudo", "-t", "nofuse.lxcfs,tmpfs,ramfs"}).values();
        if (MountsNow() != mountsBefore)
            continue;
        for (const QString &drive : drives)
            EXPECT_TRUE(all.contains(drive)) << drive.toStdString();
        const QRegularExpression systemPlace(QStringLiteral("^/(proc|sys|dev|run|boot|efi|snap|var/lib)(/|$)"));
        for (const QString &real : reals) {
            if (QFileInfo(real).isDir() && (real == QLatin1String("/") || !systemPlace.match(real).hasMatch())) {
                EXPECT_TRUE(drives.contains(real)) << real.toStdString();
            }
        }
        for (const QString &pseudo : pseudos) {
            if (pseudo != QLatin1String("/")) {
                EXPECT_FALSE(drives.contains(pseudo)) << pseudo.toStdString();
            }
        }
        // Every drive's space is read, off the GUI thread, into its bar and hint.
        ASSERT_TRUE(WaitUntil([this] { return Pane.SpaceReadingsDone(); }));
        const TQMspTBXButton *root = Pane.Buttons()[0];
        EXPECT_GE(root->FBtnProperties.ggGaugePercent, 0);
        EXPECT_EQ(Pane.Gauge(0)->palette().color(QPalette::Window), UsageColor(root->FBtnProperties.ggGaugePercent));
        EXPECT_TRUE(root->toolTip().contains(QStringLiteral(" free on "))) << root->toolTip().toStdString();
        return;
    }
    GTEST_SKIP() << "the machine's mounts kept changing";
}

TEST_F(DrivesPaneTest, FTPSectionShowsOnlyWithConnectionsAndKeepsEachIndex)
{
    Populate(true);
    const auto labels = [this] {
        QStringList texts;
        for (const QLabel *label : Pane.Labels())
            texts.append(label->text());
        return texts;
    };
    EXPECT_EQ(labels(), (QStringList{"Mapped drives", "Virtuals", "User"}));

    Pane.FTPList = QStringList{"ftp://a.example", "ftp://b.example"};
    Populate(false);
    EXPECT_EQ(labels(), (QStringList{"Mapped drives", "FTP", "Virtuals", "User"}));
    const TQMspTBXButton *second = ButtonWithCaption(Pane, QStringLiteral("[FTP #2]"));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(ButtonWithCaption(Pane, QStringLiteral("[FTP #1]")), nullptr);
    EXPECT_EQ(ButtonWithCaption(Pane, QStringLiteral("[FTP #1]"))->toolTip(),
              QStringLiteral("\u2022 ftp://a.example\r\n\u2022 Press F1"));
    EXPECT_EQ(second->toolTip(), QStringLiteral("\u2022 ftp://b.example\r\n\u2022 Press F2"));
    const_cast<TQMspTBXButton *>(second)->click();
    EXPECT_EQ(Clicked, QStringList{"ftp:ftp://b.example"});
}

namespace {

} // namespace

TEST_F(DrivesPaneTest, PopulateWithoutForceRebuildsOnlyOnChange)
{
    // Other tests running beside this one mount and unmount their own file
    // systems, which rightly rebuilds the pane: the counts are taken over a
    // stretch in which the machine's mounts stayed the same.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QByteArray mountsBefore = MountsNow();
        Populate(true);
        const int builds = Pane.Builds();
        Populate(false);
        const int buildsUnchanged = Pane.Builds();
        Populate(true);
        const int buildsForced = Pane.Builds();
        Pane.FTPList.append(QStringLiteral("ftp://c.example"));
        Populate(false);
        const int buildsNewFTP = Pane.Builds();
        Pane.FTPList.removeLast();
        if (MountsNow() != mountsBefore)
            continue;
        EXPECT_EQ(buildsUnchanged, builds) << "same mounts, same FTP list";
        EXPECT_EQ(buildsForced, builds + 1);
        EXPECT_EQ(buildsNewFTP, builds + 2);
        return;
    }
    GTEST_SKIP() << "the machine's mounts kept changing";
}

TEST_F(DrivesPaneTest, ChecksTheButtonOfTheLocationsDeepestMount)
{
    Populate(true);
    QTemporaryDir folder;
    const platform::UniqueIDList inside(foundation::PathToPIDL(folder.path()));
    Pane.FocusAndCheckBtn(inside.get());
    // The mount holding the temporary folder, as the mount table says.
    QString expected;
    for (const QString &drive : DrivePaths(Pane)) {
        if (QString(folder.path() + '/').startsWith(drive == QLatin1String("/") ? drive : QString(drive + '/'))
            && drive.size() > expected.size())
            expected = drive;
    }
    const auto checked = [this]() -> const TQMspTBXButton * {
        for (const TQMspTBXButton *button : Pane.Buttons())
            if (button->isChecked())
                return button;
        return nullptr;
    };
    ASSERT_NE(checked(), nullptr);
    EXPECT_EQ(checked()->FBtnProperties.DrivePath, expected);

    Pane.FocusAndCheckBtn(foundation::DesktopPIDL);
    ASSERT_NE(checked(), nullptr);
    EXPECT_EQ(checked()->FBtnProperties.ButtonType, btVirtualFolders);
    EXPECT_TRUE(platform::ILIsEqual(checked()->FBtnProperties.FullPIDL.get(), foundation::DesktopPIDL));
}

// A drive button's menu is the item menu of its mount root, the disk
// properties on top; its commands reach the button's mount.
TEST_F(DrivesPaneTest, ButtonMenuIsTheItemMenuOfTheMountWithItsDiskProperties)
{
    Populate(true);
    const int root = int(DrivePaths(Pane).indexOf(QStringLiteral("/")));
    ASSERT_GE(root, 0);
    QStringList asked;
    Pane.OnQueryDiskProperties = [&asked](const QString &MountRoot) { asked.append("disk:" + MountRoot); };
    Pane.OnQuerySearchInFolder = [&asked](QObject *, const QStringList &Folders) {
        asked.append("find:" + Folders.join(u','));
    };
    const auto choose = [this](int Button, const QString &Entry) {
        TMenuDriver driver(Entry);
        driver.Arm();
        Pane.ShowButtonContextMenu(Button, Pane.mapToGlobal(QPoint(5, 5)));
        EXPECT_TRUE(driver.Shown) << Entry.toStdString();
        return driver.Seen;
    };
    const QString diskProperties = QStringLiteral("Disk properties");
    const QStringList seen = choose(root, diskProperties);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), diskProperties);
    for (const QString &entry : {QMCtxOpen, QMCtxSearchHere, QMCtxProperties})
        EXPECT_TRUE(seen.contains(entry)) << entry.toStdString() << " in " << seen.join(u'|').toStdString();
    EXPECT_FALSE(seen.contains(QMCtxRename)) << "a mount root keeps its name";
    choose(root, QMCtxSearchHere);
    EXPECT_EQ(asked, (QStringList{QStringLiteral("disk:/"), QStringLiteral("find:/")}));

    // The desktop button has no disk of its own.
    int desktop = -1;
    for (int i = 0; i < Pane.Buttons().size(); ++i)
        if (platform::ILIsEqual(Pane.Buttons()[i]->FBtnProperties.FullPIDL.get(), foundation::DesktopPIDL))
            desktop = i;
    ASSERT_GE(desktop, 0);
    EXPECT_FALSE(choose(desktop, {}).contains(diskProperties));
}

TEST_F(DrivesPaneTest, DigitsOpenTheVirtualFoldersAndFavorites)
{
    Populate(true);
    struct Case {
        int key;
        QString opened;
    };
    const Case cases[] = {
        {Qt::Key_0, foundation::PIDLToParsingName(foundation::DesktopPIDL)},
        {Qt::Key_1, foundation::PIDLToParsingName(foundation::DrivesPIDL)},
        {Qt::Key_3, foundation::PIDLToParsingName(foundation::RecycleBinPIDL)},
        {Qt::Key_4, QStringLiteral("favorites")},
    };
    for (const Case &c : cases) {
        Clicked.clear();
        EXPECT_TRUE(Pane.HandleKey(c.key, Qt::KeypadModifier, QString(QChar(c.key))));
        EXPECT_EQ(Clicked, QStringList{c.opened}) << c.key;
    }
}

// The mount points are looked at on a worker: a mount whose file system
// answers each call after 1.5 s leaves the window answering, and gets its
// button once looked at.
TEST_F(DrivesPaneTest, ASlowMountIsLookedAtWhileTheWindowAnswers)
{
    QTemporaryDir folder;
    const QString point = folder.path() + QStringLiteral("/mnt");
    const TSlowMount mount(point, 1, 1500);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    TStallWatch watch;
    Pane.Populate(true);
    EXPECT_TRUE(Pane.Populating());
    ASSERT_TRUE(WaitForAnswer());
    EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
    EXPECT_TRUE(DrivePaths(Pane).contains(point)) << DrivePaths(Pane).join(u' ').toStdString();
}

// A slow mount's figures are read beside the worker that reads folders and
// icons for every pane: the folder tree fills meanwhile.
TEST_F(DrivesPaneTest, ASlowMountsFiguresHoldUpNoOtherPane)
{
    QTemporaryDir folder;
    const QString point = folder.path() + QStringLiteral("/mnt");
    const TSlowMount mount(point, 1, 1500, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    Populate(true);
    ASSERT_TRUE(DrivePaths(Pane).contains(point)) << DrivePaths(Pane).join(u' ').toStdString();
    ASSERT_FALSE(Pane.SpaceReadingsDone());
    TframeShellTree tree;
    tree.InitShellTree();
    EXPECT_TRUE(WaitUntil([&] { return tree.Idle(); }));
    EXPECT_FALSE(Pane.SpaceReadingsDone()) << "the tree waited for the slow mount's figures";
    EXPECT_TRUE(WaitUntil([this] { return Pane.SpaceReadingsDone(); }));
}

// Mount tables that change while a slow mount is looked at start no look of
// their own beside it: on a hung mount each would hold a pool thread for
// good. The pane looks once more when the first look ends.
TEST_F(DrivesPaneTest, ChangesWhileAMountIsLookedAtWaitForThatLook)
{
    QTemporaryDir folder;
    const QString point = folder.path() + QStringLiteral("/mnt");
    const TSlowMount mount(point, 1, 1500, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    for (int change = 0; change < 4; ++change)
        Pane.Populate(false);
    // Looks that follow one another are fine (other tests' mounts changing
    // meanwhile rightly ask for more); looks side by side are not.
    int mostAtOnce = 0;
    const quint64 ask = Pane.LastAsk();
    ASSERT_TRUE(WaitUntil([&] {
        mostAtOnce = std::max(mostAtOnce, QThreadPool::globalInstance()->activeThreadCount());
        return Pane.Answered(ask);
    }, 120000));
    EXPECT_LE(mostAtOnce, 2) << mostAtOnce << " threads looked at the mounts at once";
    EXPECT_TRUE(DrivePaths(Pane).contains(point)) << DrivePaths(Pane).join(u' ').toStdString();
}

// Mount tables that change faster than a look at a slow mount ends: each
// look's answer is shown, so the buttons come though the looks never rest.
TEST_F(DrivesPaneTest, MountsThatKeepChangingStillGetTheirButtons)
{
    QTemporaryDir folder;
    const QString point = folder.path() + QStringLiteral("/mnt");
    const TSlowMount mount(point, 1, 1500, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    QTimer changes;
    QObject::connect(&changes, &QTimer::timeout, &Pane, [this] { Pane.Populate(false); });
    changes.start(200);
    Pane.Populate(false);
    EXPECT_TRUE(WaitUntil([&] { return DrivePaths(Pane).contains(point); }, 120000))
        << DrivePaths(Pane).join(u' ').toStdString();
}

// Items dropped on the button of a mount whose file system answers each
// call slowly: the mount's folder is looked up again with the items on a
// worker, the window's thread never calls the file system and keeps
// answering, and the operation dialog opens for that folder.
TEST_F(DrivesPaneTest, ADropOnTheButtonOfASlowMountLooksAtItOnAWorker)
{
    QTemporaryDir folder;
    const QString point = folder.path() + QStringLiteral("/mnt");
    const TSlowMount mount(point, 1, 300, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    Pane.Populate(true);
    ASSERT_TRUE(WaitForAnswer());
    TQMspTBXButton *button = nullptr;
    for (TQMspTBXButton *each : Pane.Buttons())
        if (each->FBtnProperties.ButtonType == btMappedDrives && each->FBtnProperties.DrivePath == point)
            button = each;
    ASSERT_NE(button, nullptr) << DrivePaths(Pane).join(u' ').toStdString();
    QList<frametest::TLaunchedOp> runs;
    RegisterFormFileOpClass([&runs](QWidget *, const QString &, const QString &) {
        return new frametest::TRecordingFileOp(runs);
    });
    const QString item = folder.filePath(QStringLiteral("item.txt"));
    QFile file(item);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(item)});

    const QPoint at = button->rect().center();
    const qsizetype callsBefore = mount.CallsFrom().size();
    const TStallWatch watch;
    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(Qt::CopyAction);
    QCoreApplication::sendEvent(button, &drop);
    EXPECT_TRUE(drop.isAccepted());
    const bool answered = WaitUntil([&] { return !runs.isEmpty(); }, 60000);
    RegisterFormFileOpClass(nullptr);
    EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
    EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "") << "calls from the window's thread";
    ASSERT_TRUE(answered);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].Target, point);
    EXPECT_EQ(runs[0].Items, QStringList{item});
    EXPECT_EQ(runs[0].Operation, foundation::opCopy);
}

// Runs in a private mount namespace (see below): a tmpfs mounted there
// gets a button, and loses it when unmounted.
TEST_F(DrivesPaneTest, MountInPrivateNamespaceAppearsAndDisappears)
{
    if (qEnvironmentVariableIsEmpty("QM_PRIVATE_MOUNTS"))
        GTEST_SKIP() << "runs in a private mount namespace only";
    QTemporaryDir point;
    Populate(true);
    ASSERT_FALSE(DrivePaths(Pane).contains(point.path()));
    ASSERT_EQ(RunTool(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=4m", "none", point.path()}), 0);
    ASSERT_TRUE(WaitUntil([&] { return DrivePaths(Pane).contains(point.path()); }));
    ASSERT_TRUE(WaitUntil([this] { return Pane.SpaceReadingsDone(); }));
    const TQMspTBXButton *ram = Pane.Buttons()[DrivePaths(Pane).indexOf(point.path())];
    EXPECT_EQ(ram->FBtnProperties.Kind, platform::DriveKind::Ram);
    EXPECT_EQ(ram->FBtnProperties.ggTotalDiskSpace, 4 * 1024 * 1024);
    EXPECT_EQ(ram->FBtnProperties.ggGaugePercent, 0);

    ASSERT_EQ(RunTool(QStringLiteral("umount"), {point.path()}), 0);
    ASSERT_TRUE(WaitUntil([&] { return !DrivePaths(Pane).contains(point.path()); }));
}

TEST(DrivesPaneNamespace, RunsTheMountTestWhereMountingIsAllowed)
{
    if (RunTool(QStringLiteral("unshare"), {"-rm", "true"}) != 0)
        GTEST_SKIP() << "no private mount namespace here";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QM_PRIVATE_MOUNTS"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"),
                {"-rm", QCoreApplication::applicationFilePath(),
                 "--gtest_filter=DrivesPaneTest.MountInPrivateNamespaceAppearsAndDisappears"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[       OK ] DrivesPaneTest.MountInPrivateNamespaceAppearsAndDisappears"))
        << output.constData();
}
