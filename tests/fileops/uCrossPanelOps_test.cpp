#include "ArchiveFixtures.h"
#include "ExtractionWorker.h"
#include "FTPServerFixture.h"
#include "OwnTemporaryRoot.h"
#include "SevenZipListing.h"

#include "fileops/frmConfirmationdlg.h"
#include "fileops/frmDoArchive.h"
#include "fileops/frmFileOperations.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/frmLVNonFSModelFTP.h"
#include "fileops/frmUnArchive.h"
#include "fileops/uArchiveChanges.h"
#include "fileops/uCrossPanelOps.h"
#include "fileops/uNonFSFolderList.h"
#include "fileops/uPanelFileOpDialog.h"
#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uSettingsPaths.h"
#include "panels/FakeListModel.h"
#include "panels/clsIShellFolderList.h"
#include "panels/frmLVControler.h"
#include "panels/uFileOpInterfaces.h"
#include "support/ButtonAnswer.h"
#include "support/EndAlertsClosed.h"
#include "support/EventWait.h"
#include "support/SlowMount.h"
#include "support/StallWatch.h"
#include "support/TempDir.h"
#include "support/TreeSnapshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace fileops;
using fixtures::RunTool;
using fixtures::TreeOf;
using foundation::TScriptedTaskDialogAnswers;
using panels::TFrmLVControler;

namespace {

QByteArray HashOf(const QString &File)
{
    QFile file(File);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

QStringList PrivateTempEntries()
{
    return QDir(foundation::GetAppTempFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

void AnswerExtractDialog()
{
    QTimer::singleShot(0, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<TformExtractArchive *>(widget); dialog && dialog->isVisible()) {
                dialog->btnOK->click();
                return;
            }
        AnswerExtractDialog();
    });
}

void AnswerCreateDialog()
{
    QTimer::singleShot(0, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = dynamic_cast<TformCreateArchive *>(widget); dialog && dialog->isVisible()) {
                dialog->btnOK->click();
                return;
            }
        AnswerCreateDialog();
    });
}

// The operation dialog on screen, if any.
TformFileOp *ShownFileOpDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<TformFileOp *>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

// Background workers end with their progress windows.
bool WorkersEnded()
{
    return WaitUntil([] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmFileOpProgr *>(widget))
                return false;
        return true;
    });
}

// An archive model whose unpacking of given items fails by an exception,
// the one failure no real archive provokes on demand.
class TThrowingArchiveList : public TNonFSArcFolderList {
public:
    using TNonFSArcFolderList::LaunchFileOperation;
    bool LaunchFileOperation(PCItemIDList, const panels::TNotifyEvent &, const panels::TNotifyEvent &,
                             const panels::TNotifyEvent &, const foundation::TIDListArray &,
                             foundation::TOperationBetweenFrames, panels::TShiftState, bool, bool) override
    {
        throw std::runtime_error("unpacking failed");
    }
};

class CrossPanelTest : public TempDirTest {
protected:
    void SetUp() override
    {
        panels::ShellFolderListMaker = [] { return std::make_unique<panels::TIShellFolderList>(); };
        panels::RegisterNonFSFolderListClass([] { return std::make_unique<TNonFSArcFolderList>(); });
        writeFile(QStringLiteral("src/top.txt"), "top");
        writeFile(QStringLiteral("src/docs/readme.txt"), "read me");
        writeFile(QStringLiteral("inner/packed.txt"), "packed");
        writeFile(QStringLiteral("inner/other.txt"), "other");
        makeDir(QStringLiteral("panel"));
        EXPECT_TRUE(RunTool(pathOf("inner"), QStringLiteral("zip"), {"-q", pathOf("src/inner.zip"), "packed.txt"}));
        EXPECT_TRUE(RunTool(pathOf("inner"), QStringLiteral("7z"),
                            {"a", "-bd", pathOf("src/inner2.7z"), "other.txt"}));
        EXPECT_TRUE(RunTool(pathOf("src"), QStringLiteral("zip"), {"-qr", pathOf("panel/a.zip"), "."}));
        EXPECT_TRUE(RunTool(pathOf("src"), QStringLiteral("zip"), {"-qr", pathOf("panel/b.zip"), "top.txt"}));
        makeDir(QStringLiteral("dest"));
    }

    void TearDown() override
    {
        EXPECT_TRUE(WorkersEnded());
        panels::RegisterNonFSFolderListClass({});
        panels::ShellFolderListMaker = {};
    }

    std::unique_ptr<TFrmLVControler> Panel(panels::TFakeHost &Host, const QString &Location)
    {
        auto panel = std::make_unique<TFrmLVControler>(&Host, nullptr);
        panel->SetPath(Location, false);
        EXPECT_TRUE(Listed(*panel));
        return panel;
    }
    // An FTP panel lists on the connection's own thread, an archive panel
    // once a worker has read the archive.
    static bool Listed(TFrmLVControler &Panel)
    {
        return WaitUntil([&Panel] {
            const auto *server = dynamic_cast<TNonFSFTPFolderList *>(Panel.ModelInUse());
            const auto *archive = dynamic_cast<TNonFSArcFolderList *>(Panel.ModelInUse());
            return (!server || !server->IsBusy()) && (!archive || !archive->IsOpening());
        });
    }

    static void Select(TFrmLVControler &Panel, const QStringList &Names)
    {
        for (const QString &name : Names) {
            ASSERT_TRUE(Panel.SetFocusedByDisplayName(name)) << name.toStdString();
            Panel.SetItemSelected(Panel.GetFocusedItemIndex(), true);
        }
    }

    panels::TFakeHost SourceHost;
    panels::TFakeHost TargetHost;
};

// Two folder panels on the same folder, or the target panel inside the
// folder to copy: the operation dialog refuses the request, naming the
// folder, and nothing changes.
TEST_F(CrossPanelTest, BetweenFolderPanelsAFolderOntoOrIntoItselfIsRefused)
{
    const QString settings = std::exchange(foundation::IniFilePath, pathOf("settings.ini"));
    RegisterPanelFileOpDialog();
    const auto restore = qScopeGuard([&settings] {
        foundation::IniFilePath = settings;
        panels::RegisterFormFileOpClass(nullptr);
    });
    const auto before = TreeSnapshot(pathOf("src"));
    for (const auto operation : {foundation::opCopy, foundation::opMoveRename}) {
        for (const QString &location : {pathOf("src"), pathOf("src/docs")}) {
            SCOPED_TRACE(location.toStdString() + (operation == foundation::opCopy ? " copy" : " move"));
            auto source = Panel(SourceHost, pathOf("src"));
            auto target = Panel(TargetHost, location);
            Select(*source, {QStringLiteral("docs")});
            TScriptedTaskDialogAnswers refusals;
            EXPECT_TRUE(RunCrossPanelOperation(*source, *target, operation));
            TformFileOp *dialog = nullptr;
            ASSERT_TRUE(WaitUntil([&dialog] { return (dialog = ShownFileOpDialog()) != nullptr; }));
            dialog->btOK->click();
            ASSERT_TRUE(WaitUntil([&refusals] { return !refusals.Questions().isEmpty(); }));
            ASSERT_EQ(refusals.Questions().size(), 1);
            const QString told = refusals.Questions().first().Dialog.Content;
            EXPECT_TRUE(told.contains(pathOf("src/docs"))) << told.toStdString();
            EXPECT_TRUE(told.contains(location == pathOf("src") ? "onto itself" : "into itself")) << told.toStdString();
            EXPECT_TRUE(dialog->isVisible()) << "the user may choose another destination";
            dialog->btCancel->click();
            EXPECT_TRUE(WaitUntil([] { return ShownFileOpDialog() == nullptr; }));
            EXPECT_EQ(TreeSnapshot(pathOf("src")), before);
        }
    }
}

// Items of a file system that answers each call slowly, pasted, copied or
// moved to the other panel, or deleted: until the panel asks for the
// operation dialog, the window's thread never calls that file system and
// keeps answering. The items are read and checked on a worker, the dialog
// then opens for them, and a copy's OK really copies them. (The mount is
// read-only: a move or a deletion is only asked, then cancelled.)
TEST_F(CrossPanelTest, ItemsOfASlowMountAreCheckedOnAWorkerBeforeTheDialog)
{
    const TSlowMount mount(pathOf("mnt"), 2, 20, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString settings = std::exchange(foundation::IniFilePath, pathOf("settings.ini"));
    // What the window's thread did until the panel asked for the dialog;
    // the dialog's own look at its items is its business.
    std::unique_ptr<TStallWatch> watch;
    qsizetype callsBefore = 0;
    QStringList callsUntilDialog;
    std::chrono::milliseconds longestUntilDialog{};
    panels::RegisterFormFileOpClass([&](QWidget *Owner, const QString &, const QString &) {
        callsUntilDialog = mount.CallsFrom().mid(callsBefore);
        longestUntilDialog = watch->Longest();
        return new TPanelFileOpDialog(Owner);
    });
    const auto restore = qScopeGuard([&settings] {
        foundation::IniFilePath = settings;
        panels::RegisterFormFileOpClass(nullptr);
    });
    using TAsk = std::function<void(TFrmLVControler &Source, TFrmLVControler &Target)>;
    const struct {
        const char *name;
        TAsk ask;
        foundation::TOperationBetweenFrames operation;
        bool copies;
    } cases[] = {
        {"paste",
         [](TFrmLVControler &Source, TFrmLVControler &Target) {
             Source.CopyItemsToClipboard();
             Target.PasteItemFromClipboard();
         },
         foundation::opCopy, true},
        {"copy to the other panel",
         [](TFrmLVControler &Source, TFrmLVControler &Target) {
             EXPECT_TRUE(RunCrossPanelOperation(Source, Target, foundation::opCopy));
         },
         foundation::opCopy, true},
        {"move to the other panel",
         [](TFrmLVControler &Source, TFrmLVControler &Target) {
             EXPECT_TRUE(RunCrossPanelOperation(Source, Target, foundation::opMoveRename));
         },
         foundation::opMoveRename, false},
        {"deletion",
         [](TFrmLVControler &Source, TFrmLVControler &) {
             EXPECT_TRUE(Source.QueryFileOpFromOuterFrame(&Source, foundation::opRecycle, {}, {}, {}, true, false));
         },
         foundation::opRecycle, false},
    };
    const QString slow = QFileInfo(mount.FilePath(0)).absolutePath();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(pathOf("dest")).removeRecursively();
        makeDir(QStringLiteral("dest"));
        auto source = Panel(SourceHost, slow);
        auto target = Panel(TargetHost, pathOf("dest"));
        Select(*source, {QStringLiteral("f0"), QStringLiteral("f1")});
        callsBefore = mount.CallsFrom().size();
        callsUntilDialog = {QStringLiteral("no dialog asked for")};
        watch = std::make_unique<TStallWatch>();
        c.ask(*source, *target);
        TformFileOp *dialog = nullptr;
        ASSERT_TRUE(WaitUntil([&dialog] { return (dialog = ShownFileOpDialog()) != nullptr; }));
        watch.reset();
        EXPECT_EQ(callsUntilDialog.join(u", ").toStdString(), "") << "calls from the window's thread";
        EXPECT_LE(longestUntilDialog, TStallWatch::Allowed()) << "the window's thread stopped answering";
        EXPECT_EQ(dialog->OperationType, c.operation);
        EXPECT_EQ(dialog->VT->topLevelItemCount(), 2);
        if (c.copies) {
            dialog->btOK->click();
            EXPECT_TRUE(WaitUntil([this] { return TreeOf(pathOf("dest")) == QStringList{"f0", "f1"}; }))
                << TreeOf(pathOf("dest")).join(u", ").toStdString();
            ASSERT_TRUE(WorkersEnded());
        } else {
            dialog->btCancel->click();
        }
        EXPECT_TRUE(WaitUntil([] { return ShownFileOpDialog() == nullptr; }));
    }
}

TEST_F(CrossPanelTest, ArchiveToFolderCopiesOutAndAMoveDeletesInsideOnlyAfterTheCopy)
{
    const QByteArray before = HashOf(pathOf("panel/a.zip"));
    for (const auto operation : {foundation::opCopy, foundation::opMoveRename}) {
        SCOPED_TRACE(operation);
        QDir(pathOf("dest")).removeRecursively();
        makeDir(QStringLiteral("dest"));
        auto source = Panel(SourceHost, pathOf("panel/a.zip"));
        auto target = Panel(TargetHost, pathOf("dest"));
        ASSERT_FALSE(source->ModelInUse()->IsWindowsFS());
        Select(*source, {QStringLiteral("docs"), QStringLiteral("top.txt")});
        TScriptedTaskDialogAnswers answers;
        // The source's own deletion question.
        answers.Push(ButtonAnswer(foundation::mrYes));
        AnswerExtractDialog();
        EXPECT_TRUE(RunCrossPanelOperation(*source, *target, operation));
        // The user selects something else while the copy runs: the move
        // still deletes only what it copied.
        Select(*source, {QStringLiteral("inner.zip")});
        ASSERT_TRUE(WaitUntil([this] { return QFileInfo::exists(pathOf("dest/top.txt")); }));
        ASSERT_TRUE(WorkersEnded());
        EXPECT_EQ(TreeOf(pathOf("dest")), (QStringList{"docs/", "docs/readme.txt", "top.txt"}));
        if (operation == foundation::opCopy) {
            EXPECT_EQ(HashOf(pathOf("panel/a.zip")), before);
            EXPECT_TRUE(answers.Questions().isEmpty());
        } else {
            // The deletion starts once the copy has ended.
            EXPECT_TRUE(WaitUntil([this] {
                return fixtures::ListWithSevenZip(pathOf("panel/a.zip")).Paths() ==
                       std::set<QString>{"inner.zip", "inner2.7z"};
            }));
            ASSERT_EQ(answers.Questions().size(), 1);
        }
    }
}

TEST_F(CrossPanelTest, CopiesReachAnFTPServerFromAFolderAndAnArchiveAndComeBack)
{
    panels::RegisterNonFSFTPFolderListClass([] { return std::make_unique<TNonFSFTPFolderList>(); });
    const auto unregister = qScopeGuard([] { panels::RegisterNonFSFTPFolderListClass({}); });
    const QString root = makeDir(QStringLiteral("server"));
    ftptest::TFTPServer server;
    ASSERT_TRUE(server.Start(root, ftptest::TFTPServer::Plain));
    const QString address = QStringLiteral("ftp://tester:secret@127.0.0.1:%1/").arg(server.Port);

    auto folder = Panel(SourceHost, pathOf("src"));
    auto remote = Panel(TargetHost, address);
    ASSERT_TRUE(dynamic_cast<TNonFSFTPFolderList *>(remote->ModelInUse()));
    Select(*folder, {QStringLiteral("docs")});
    {
        // Asked first, as a local copy is; Cancel sends nothing.
        TScriptedTaskDialogAnswers answers;
        answers.Push(ButtonAnswer(foundation::mrCancel));
        answers.Push(ButtonAnswer(foundation::mrOk));
        EXPECT_FALSE(RunCrossPanelOperation(*folder, *remote, foundation::opCopy));
        EXPECT_TRUE(TreeOf(root).isEmpty());
        EXPECT_TRUE(RunCrossPanelOperation(*folder, *remote, foundation::opCopy));
        ASSERT_TRUE(WorkersEnded());
        ASSERT_EQ(answers.Questions().size(), 2);
        EXPECT_EQ(answers.Questions()[0].Dialog.Content,
                  QStringLiteral("Upload docs\r\nto ftp://tester@127.0.0.1:%1/?").arg(server.Port));
    }
    EXPECT_EQ(TreeOf(root), (QStringList{"docs/", "docs/readme.txt"}));

    // From an archive through a staging folder, which goes afterwards (the
    // connection's listing cache files stay until it closes).
    const auto tempFolders = [] {
        return QDir(foundation::GetAppTempFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    const QStringList tempBefore = tempFolders();
    auto archive = Panel(SourceHost, pathOf("panel/b.zip"));
    Select(*archive, {QStringLiteral("top.txt")});
    {
        // Asked as from a folder, once the items are staged; Cancel sends
        // nothing and keeps no staging.
        TScriptedTaskDialogAnswers answers;
        answers.Push(ButtonAnswer(foundation::mrCancel));
        answers.Push(ButtonAnswer(foundation::mrOk));
        EXPECT_TRUE(RunCrossPanelOperation(*archive, *remote, foundation::opCopy));
        ASSERT_TRUE(WaitUntil([&] { return answers.Questions().size() == 1 && tempFolders() == tempBefore; }));
        EXPECT_EQ(TreeOf(root), (QStringList{"docs/", "docs/readme.txt"}));
        EXPECT_TRUE(RunCrossPanelOperation(*archive, *remote, foundation::opCopy));
        ASSERT_TRUE(WaitUntil([&] { return answers.Questions().size() == 2; }));
        EXPECT_EQ(answers.Questions()[1].Dialog.Content,
                  QStringLiteral("Upload top.txt\r\nto ftp://tester@127.0.0.1:%1/?").arg(server.Port));
    }
    // The staging folder goes once the upload has ended.
    EXPECT_TRUE(WaitUntil([&] { return tempFolders() == tempBefore; }));
    EXPECT_EQ(TreeOf(root), (QStringList{"docs/", "docs/readme.txt", "top.txt"}));

    auto dest = Panel(SourceHost, pathOf("dest"));
    remote->ReReadSource();
    ASSERT_TRUE(Listed(*remote));
    Select(*remote, {QStringLiteral("docs"), QStringLiteral("top.txt")});
    AnswerExtractDialog();
    EXPECT_TRUE(RunCrossPanelOperation(*remote, *dest, foundation::opCopy));
    ASSERT_TRUE(WaitUntil([this] { return QFileInfo::exists(pathOf("dest/top.txt")); }));
    ASSERT_TRUE(WorkersEnded());
    EXPECT_EQ(HashOf(pathOf("dest/docs/readme.txt")), HashOf(pathOf("src/docs/readme.txt")));
    EXPECT_EQ(HashOf(pathOf("dest/top.txt")), HashOf(pathOf("src/top.txt")));
}

// The server keeps only the first 1 MiB of an upload and reports success:
// the move keeps every local file whose upload was not verified.
TEST_F(CrossPanelTest, AMoveToAServerThatCutsTheUploadShortKeepsTheLocalFile)
{
    panels::RegisterNonFSFTPFolderListClass([] { return std::make_unique<TNonFSFTPFolderList>(); });
    const auto unregister = qScopeGuard([] { panels::RegisterNonFSFTPFolderListClass({}); });
    const QString root = makeDir(QStringLiteral("server"));
    ftptest::TFTPServer server;
    ASSERT_TRUE(server.Start(root, ftptest::TFTPServer::CutShort));
    const QByteArray big(3 * 1024 * 1024, 'm');
    writeFile(QStringLiteral("src/big.bin"), big);

    auto folder = Panel(SourceHost, pathOf("src"));
    auto remote = Panel(TargetHost, QStringLiteral("ftp://tester:secret@127.0.0.1:%1/").arg(server.Port));
    ASSERT_TRUE(dynamic_cast<TNonFSFTPFolderList *>(remote->ModelInUse()));
    Select(*folder, {QStringLiteral("big.bin"), QStringLiteral("top.txt")});
    TScriptedTaskDialogAnswers confirmed;
    confirmed.Push(ButtonAnswer(foundation::mrOk));
    TScriptedConfirmAnswers answers;
    answers.Push(dmmrYes);
    RunCrossPanelOperation(*folder, *remote, foundation::opMoveRename);
    ASSERT_TRUE(WorkersEnded());
    EXPECT_EQ(HashOf(pathOf("src/big.bin")), QCryptographicHash::hash(big, QCryptographicHash::Sha256))
        << "the cut upload leaves its source whole";
    EXPECT_FALSE(QFileInfo::exists(pathOf("src/top.txt"))) << "the verified one moved";
    EXPECT_EQ(HashOf(root + "/top.txt"), QCryptographicHash::hash("top", QCryptographicHash::Sha256));
}

TEST_F(CrossPanelTest, AMoveOutOfAnArchiveThatCannotDeleteKeepsIt)
{
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("sh"), {"-c", "echo top.txt | cpio -o -H newc > ../a.cpio"}));
    const QByteArray before = HashOf(pathOf("a.cpio"));
    auto source = Panel(SourceHost, pathOf("a.cpio"));
    auto target = Panel(TargetHost, pathOf("dest"));
    Select(*source, {QStringLiteral("top.txt")});
    TScriptedTaskDialogAnswers answers;
    AnswerExtractDialog();
    // The copy starts; the source says it keeps the item once it has ended.
    EXPECT_TRUE(RunCrossPanelOperation(*source, *target, foundation::opMoveRename));
    ASSERT_TRUE(WaitUntil([&] { return answers.Questions().size() == 1; }));
    EXPECT_EQ(TreeOf(pathOf("dest")), QStringList{"top.txt"});
    EXPECT_EQ(answers.Questions().front().Dialog.Content, QMOpsMngrMoveKeepsArchive);
    EXPECT_EQ(HashOf(pathOf("a.cpio")), before);
}

// A move out of an archive deletes inside it only what was copied: an
// existing file the user keeps leaves the archive's item where it is.
TEST_F(CrossPanelTest, AMoveOutOfAnArchiveKeepsWhatTheUserDidNotLetOverwrite)
{
    const QByteArray before = HashOf(pathOf("panel/a.zip"));
    writeFile(QStringLiteral("dest/top.txt"), "kept");
    auto source = Panel(SourceHost, pathOf("panel/a.zip"));
    auto target = Panel(TargetHost, pathOf("dest"));
    Select(*source, {QStringLiteral("top.txt")});
    TScriptedTaskDialogAnswers answers;
    answers.Push(ButtonAnswer(foundation::mrYes));
    TScriptedConfirmAnswers overwrite;
    overwrite.Push(dmmrNo);
    AnswerExtractDialog();
    EXPECT_TRUE(RunCrossPanelOperation(*source, *target, foundation::opMoveRename));
    ASSERT_TRUE(WaitUntil([&overwrite] { return overwrite.Questions().size() == 1; }));
    ASSERT_TRUE(WorkersEnded());
    // Given the time to go wrong: a deletion would start at once.
    EXPECT_FALSE(WaitUntil([&answers] { return !answers.Questions().isEmpty(); }, 2000))
        << "the deletion was asked for";
    EXPECT_EQ(HashOf(pathOf("panel/a.zip")), before);
    EXPECT_EQ(HashOf(pathOf("dest/top.txt")), QCryptographicHash::hash("kept", QCryptographicHash::Sha256));
}

TEST_F(CrossPanelTest, WritingIntoAReadOnlyArchiveIsRefusedBeforeAnyQuestion)
{
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("sh"), {"-c", "echo top.txt | cpio -o -H newc > ../ro.cpio"}));
    struct Case {
        const char *Name;
        QString From;
        foundation::TOperationBetweenFrames Operation;
        QString Message; // empty: only a beep
    };
    const QList<Case> cases = {
        {"folder to archive, copy", pathOf("src"), foundation::opCopy, QMErrNonFSReadOnly},
        {"folder to archive, move", pathOf("src"), foundation::opMoveRename, QMErrNonFSReadOnly},
        {"folder to archive, pack", pathOf("src"), foundation::opArchive, QMErrNonFSReadOnly},
        {"folder to archive, unpack", pathOf("src"), foundation::opUnarchive, QMErrNonFSReadOnly},
        {"archive to archive, copy", pathOf("panel/b.zip"), foundation::opCopy, QMErrNonFSReadOnly},
        {"archive to archive, pack", pathOf("panel/b.zip"), foundation::opArchive, QMErrNonFSReadOnly},
        {"archive to archive, unpack", pathOf("panel/b.zip"), foundation::opUnarchive, QMErrNonFSReadOnly},
        {"folder to archive, link", pathOf("src"), foundation::opLink, {}},
        {"archive to folder, link", pathOf("panel/b.zip"), foundation::opLink, {}},
    };
    const QByteArray before = HashOf(pathOf("ro.cpio"));
    const QStringList tempBefore = PrivateTempEntries();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        auto source = Panel(SourceHost, c.From);
        const bool toFolder = c.Operation == foundation::opLink && c.From.endsWith(QLatin1String(".zip"));
        auto target = Panel(TargetHost, toFolder ? pathOf("dest") : pathOf("ro.cpio"));
        Select(*source, {QStringLiteral("top.txt")});
        TScriptedTaskDialogAnswers answers;
        EXPECT_FALSE(RunCrossPanelOperation(*source, *target, c.Operation));
        if (c.Message.isEmpty()) {
            EXPECT_TRUE(answers.Questions().isEmpty());
        } else {
            ASSERT_EQ(answers.Questions().size(), 1);
            EXPECT_EQ(answers.Questions().front().Dialog.Content.toStdString(), c.Message.toStdString());
        }
        EXPECT_EQ(PrivateTempEntries(), tempBefore);
    }
    EXPECT_EQ(HashOf(pathOf("ro.cpio")), before);
    EXPECT_TRUE(TreeOf(pathOf("dest")).isEmpty());
}

TEST_F(CrossPanelTest, ASingleFileArchiveHoldingItsFileTakesNoNewArchive)
{
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("sh"), {"-c", "gzip -c top.txt > ../one.gz"}));
    const QByteArray before = HashOf(pathOf("one.gz"));
    const QStringList tempBefore = PrivateTempEntries();
    auto source = Panel(SourceHost, pathOf("panel/a.zip"));
    auto target = Panel(TargetHost, pathOf("one.gz"));
    Select(*source, {QStringLiteral("top.txt")});
    TScriptedTaskDialogAnswers answers;
    answers.Push(ButtonAnswer(foundation::mrOk));
    EXPECT_FALSE(RunCrossPanelOperation(*source, *target, foundation::opArchive));
    ASSERT_EQ(answers.Questions().size(), 2);
    EXPECT_EQ(answers.Questions().back().Dialog.Content, QMErrArcOnlyOneFile());
    EXPECT_EQ(HashOf(pathOf("one.gz")), before);
    EXPECT_EQ(PrivateTempEntries(), tempBefore);
}

TEST_F(CrossPanelTest, IntoAnArchiveThroughTheStagingFolderWhichAlwaysGoes)
{
    const QString settings = std::exchange(foundation::IniFilePath, pathOf("settings.ini"));
    const auto restore = qScopeGuard([&settings] { foundation::IniFilePath = settings; });
    writeFile(QStringLiteral("more/fresh.txt"), "fresh");
    writeFile(QStringLiteral("more/moved.txt"), "moved");
    writeFile(QStringLiteral("more/single.txt"), "single");
    // Names that are not UTF-8, in a folder and in an archive.
    const QString odd = platform::FileNameToText("n\xff.txt");
    writeFile(QStringLiteral("more/") + odd, "odd");
    writeFile(platform::FileNameToText("odd/d\xfe/g\xe9"), "odd inside");
    ASSERT_TRUE(RunTool(pathOf("odd"), QStringLiteral("7z"), {"a", "-bd", "-tzip", pathOf("c.zip"), "."}));
    const QStringList tempBefore = PrivateTempEntries();
    struct Case {
        const char *Name;
        QString From;
        QString Selected;
        foundation::TOperationBetweenFrames Operation;
        int Answer;
        bool ExtractDialog;
        bool CreateDialog;
        QString Added;
    };
    const QList<Case> cases = {
        {"folder to archive, copy", pathOf("more"), "fresh.txt", foundation::opCopy, foundation::mrYes, false,
         false, "fresh.txt"},
        {"folder to archive, move as a copy", pathOf("more"), "moved.txt", foundation::opMoveRename,
         foundation::mrYes, false, false, "moved.txt"},
        {"archive to archive, copy", pathOf("panel/a.zip"), "docs", foundation::opCopy, foundation::mrOk, false,
         false, "docs/readme.txt"},
        {"folder to archive, unpack", pathOf("src"), "inner.zip", foundation::opUnarchive, foundation::mrYes, true,
         false, "packed.txt"},
        {"archive to archive, unpack", pathOf("panel/a.zip"), "inner2.7z", foundation::opUnarchive,
         foundation::mrOk, true, false, "other.txt"},
        {"folder to archive, pack", pathOf("more"), "single.txt", foundation::opArchive, foundation::mrYes, false,
         true, "single.7z"},
        // A folder panel shows such a byte as U+FFFD.
        {"folder to archive, copy, a name that is not UTF-8", pathOf("more"), QStringLiteral(u"n\uFFFD.txt"),
         foundation::opCopy, foundation::mrYes, false, false, odd},
        {"archive to archive, copy, a name that is not UTF-8", pathOf("c.zip"), platform::FileNameToText("d\xfe"),
         foundation::opCopy, foundation::mrOk, false, false, platform::FileNameToText("d\xfe/g\xe9")},
    };
    std::set<QString> expected{"top.txt"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        auto source = Panel(SourceHost, c.From);
        auto target = Panel(TargetHost, pathOf("panel/b.zip"));
        Select(*source, {c.Selected});
        TScriptedTaskDialogAnswers answers;
        answers.Push(ButtonAnswer(c.Answer));
        if (c.ExtractDialog)
            AnswerExtractDialog();
        if (c.CreateDialog)
            AnswerCreateDialog();
        EXPECT_TRUE(RunCrossPanelOperation(*source, *target, c.Operation));
        ASSERT_TRUE(WorkersEnded());
        expected.insert(c.Added);
        // Each step starts once the one before has ended, on a worker whose
        // progress window may not show before it ends: the archive is
        // awaited, then checked.
        EXPECT_TRUE(WaitUntil([&] { return fixtures::ListWithSevenZip(pathOf("panel/b.zip")).Paths() == expected; }));
        ASSERT_EQ(answers.Questions().size(), 1);
        ASSERT_TRUE(Listed(*target));
        EXPECT_EQ(fixtures::ListWithSevenZip(pathOf("panel/b.zip")).Paths(), expected);
        EXPECT_TRUE(fixtures::TestWithSevenZip(pathOf("panel/b.zip")));
        EXPECT_TRUE(WaitUntil([&] { return PrivateTempEntries() == tempBefore; }));
    }
    // A move into an archive is a copy: the folder keeps its file.
    EXPECT_TRUE(QFileInfo::exists(pathOf("more/moved.txt")));
}

TEST_F(CrossPanelTest, AFailedStepIntoAnArchiveChangesNothingAndLeavesNoStaging)
{
    const QString settings = std::exchange(foundation::IniFilePath, pathOf("settings.ini"));
    const auto restore = qScopeGuard([&settings] { foundation::IniFilePath = settings; });
    const QByteArray before = HashOf(pathOf("panel/b.zip"));
    const QStringList tempBefore = PrivateTempEntries();
    {
        // The create-archive dialog cancelled.
        auto source = Panel(SourceHost, pathOf("src"));
        auto target = Panel(TargetHost, pathOf("panel/b.zip"));
        Select(*source, {QStringLiteral("top.txt")});
        TScriptedTaskDialogAnswers answers;
        answers.Push(ButtonAnswer(foundation::mrYes));
        QTimer::singleShot(0, [] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *dialog = dynamic_cast<TformCreateArchive *>(widget); dialog && dialog->isVisible())
                    dialog->btnCancel->click();
        });
        EXPECT_FALSE(RunCrossPanelOperation(*source, *target, foundation::opArchive));
    }
    {
        // What was staged is no archive, and the user stops at the list of
        // items that cannot be unpacked.
        auto source = Panel(SourceHost, pathOf("panel/a.zip"));
        auto target = Panel(TargetHost, pathOf("panel/b.zip"));
        Select(*source, {QStringLiteral("docs")});
        TScriptedTaskDialogAnswers answers;
        answers.Push(ButtonAnswer(foundation::mrOk));
        TScriptedConfirmAnswers confirm;
        confirm.Push(dmmrCancel);
        AnswerExtractDialog();
        // The items are staged first; the question comes once they are.
        EXPECT_TRUE(RunCrossPanelOperation(*source, *target, foundation::opUnarchive));
        ASSERT_TRUE(WaitUntil([&] { return confirm.Questions().size() == 1; }));
    }
    EXPECT_EQ(HashOf(pathOf("panel/b.zip")), before);
    EXPECT_TRUE(WaitUntil([&] { return PrivateTempEntries() == tempBefore; }));
}

TEST_F(CrossPanelTest, PackingAndUnpackingBetweenTwoFolders)
{
    const QString settings = std::exchange(foundation::IniFilePath, pathOf("settings.ini"));
    const auto restore = qScopeGuard([&settings] { foundation::IniFilePath = settings; });
    auto source = Panel(SourceHost, pathOf("src"));
    auto target = Panel(TargetHost, pathOf("dest"));
    Select(*source, {QStringLiteral("top.txt")});
    AnswerCreateDialog();
    EXPECT_TRUE(RunCrossPanelOperation(*source, *target, foundation::opArchive));
    ASSERT_TRUE(WaitUntil([this] { return QFileInfo::exists(pathOf("dest/top.7z")); }));
    ASSERT_TRUE(WorkersEnded());
    EXPECT_EQ(fixtures::ListWithSevenZip(pathOf("dest/top.7z")).Paths(), std::set<QString>{"top.txt"});

    source->SetItemSelected(source->GetFocusedItemIndex(), false);
    Select(*source, {QStringLiteral("inner.zip"), QStringLiteral("inner2.7z")});
    AnswerExtractDialog();
    EXPECT_TRUE(RunCrossPanelOperation(*source, *target, foundation::opUnarchive));
    ASSERT_TRUE(WaitUntil([this] { return QFileInfo::exists(pathOf("dest/other.txt")); }));
    ASSERT_TRUE(WorkersEnded());
    EXPECT_EQ(TreeOf(pathOf("dest")), (QStringList{"other.txt", "packed.txt", "top.7z"}));
}

TEST_F(CrossPanelTest, UnpackingArchivesInsideAnArchiveStagesAndAlwaysRemovesTheStaging)
{
    const QStringList tempBefore = PrivateTempEntries();
    {
        // Success: both inner archives unpacked into the folder panel.
        auto source = Panel(SourceHost, pathOf("panel/a.zip"));
        auto target = Panel(TargetHost, pathOf("dest"));
        Select(*source, {QStringLiteral("inner.zip"), QStringLiteral("inner2.7z")});
        TScriptedTaskDialogAnswers answers;
        answers.Push(ButtonAnswer(foundation::mrOk));
        AnswerExtractDialog();
        EXPECT_TRUE(RunCrossPanelOperation(*source, *target, foundation::opUnarchive));
        ASSERT_TRUE(WaitUntil([this] { return TreeOf(pathOf("dest")) == QStringList{"other.txt", "packed.txt"}; }));
        ASSERT_TRUE(WorkersEnded());
        EXPECT_TRUE(WaitUntil([&] { return PrivateTempEntries() == tempBefore; }));
    }
    {
        // Failure: what was staged is no archive; the user stops.
        auto source = Panel(SourceHost, pathOf("panel/a.zip"));
        auto target = Panel(TargetHost, pathOf("dest"));
        Select(*source, {QStringLiteral("top.txt")});
        TScriptedTaskDialogAnswers answers;
        answers.Push(ButtonAnswer(foundation::mrOk));
        TScriptedConfirmAnswers confirm;
        confirm.Push(dmmrCancel);
        AnswerExtractDialog();
        EXPECT_TRUE(RunCrossPanelOperation(*source, *target, foundation::opUnarchive));
        ASSERT_TRUE(WaitUntil([&] { return confirm.Questions().size() == 1; }));
        EXPECT_TRUE(WaitUntil([&] { return PrivateTempEntries() == tempBefore; }));
    }
    {
        // Declined: nothing is staged.
        auto source = Panel(SourceHost, pathOf("panel/a.zip"));
        auto target = Panel(TargetHost, pathOf("dest"));
        Select(*source, {QStringLiteral("inner.zip")});
        TScriptedTaskDialogAnswers answers;
        answers.Push(ButtonAnswer(foundation::mrCancel));
        EXPECT_FALSE(RunCrossPanelOperation(*source, *target, foundation::opUnarchive));
        EXPECT_EQ(PrivateTempEntries(), tempBefore);
    }
    {
        // An exception in the step after the staging: told, never let into
        // the event loop.
        auto source = Panel(SourceHost, pathOf("panel/a.zip"));
        panels::RegisterNonFSFolderListClass([] { return std::make_unique<TThrowingArchiveList>(); });
        auto target = Panel(TargetHost, pathOf("dest"));
        Select(*source, {QStringLiteral("inner.zip")});
        TScriptedTaskDialogAnswers answers;
        answers.Push(ButtonAnswer(foundation::mrOk));
        EXPECT_TRUE(RunCrossPanelOperation(*source, *target, foundation::opUnarchive));
        ASSERT_TRUE(WaitUntil([&] { return answers.Questions().size() == 2; }));
        EXPECT_EQ(answers.Questions()[1].Dialog.Content, QStringLiteral("unpacking failed"));
        EXPECT_TRUE(WaitUntil([&] { return PrivateTempEntries() == tempBefore; }));
    }
}

} // namespace
