#include "FakeControlerModels.h"
#include "FakeListModel.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include "foundation/MPThreadManagerQM.h"
#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "panels/clsIShellFolderList.h"
#include "panels/frmLVAlterBase.h"
#include "panels/frmLVControler.h"
#include "panels/uFileOpInterfaces.h"
#include "panels/uNonWinFSTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringListModel>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace panels;

namespace {

// The shell globals for the whole run; the request manager the shell model
// starts for its icons is ended before they go.
class ShellEnvironment : public ::testing::Environment {
public:
    void SetUp() override { foundation::InitShellGlobals(); }
    void TearDown() override
    {
        foundation::FreeGlobalThreadManager();
        foundation::FinalizeShellGlobals();
    }
};
const ::testing::Environment *const Shell = ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

foundation::TTaskDialogAnswer Answer(int Button)
{
    foundation::TTaskDialogAnswer answer;
    answer.Answer = Button;
    return answer;
}

// ---- Typed FTP addresses ----

TEST(FTPSettingsFromTextTest, AddressesGiveTheirSettings)
{
    struct Case {
        const char *Text;
        const char *Host;
        const char *Port;
        const char *User;
        const char *Password;
        const char *InitDir;
        bool AutoTLS;
    };
    const QList<Case> cases = {
        {"FTP://BOB:S3CRET@FTP.EXAMPLE.ORG/Pub/Dir", "FTP.EXAMPLE.ORG", "21", "BOB", "S3CRET", "/Pub/Dir", false},
        {"ftp://ftp.example.org", "ftp.example.org", "21", "anonymous", "", "", false},
        {"ftp://ftp.example.org/", "ftp.example.org", "21", "anonymous", "", "/", false},
        {"ftp://bob@host", "host", "21", "bob", "", "", false},
        {"ftp://@host", "host", "21", "anonymous", "", "", false},
        {"ftps://bob@host:2121/x", "host", "2121", "bob", "", "/x", true},
        {"FtpS://host", "host", "21", "anonymous", "", "", true},
        // The host follows the last "@"; a "@" in the path is the path's.
        {"ftp://bob:p@ss@host/a@b", "host", "21", "bob", "p@ss", "/a@b", false},
        {"ftp://bob:p%40ss%3A@host", "host", "21", "bob", "p@ss:", "", false},
        {"ftp://bob:a:b@host", "host", "21", "bob", "a:b", "", false},
        {"ftp://[::1]:2121/pub", "::1", "2121", "anonymous", "", "/pub", false},
        {"ftp://[fe80::1]", "fe80::1", "21", "anonymous", "", "", false},
        {"ftp://host:/x", "host", "21", "anonymous", "", "/x", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        TFTPSettings settings;
        ASSERT_TRUE(FTPSettingsFromText(QString::fromUtf8(c.Text), settings));
        EXPECT_EQ(settings.TargetHost, QString::fromUtf8(c.Host));
        EXPECT_EQ(settings.TargetPort, QString::fromUtf8(c.Port));
        EXPECT_EQ(settings.UserName, QString::fromUtf8(c.User));
        EXPECT_EQ(settings.Password, QString::fromUtf8(c.Password));
        EXPECT_EQ(settings.InitDir, QString::fromUtf8(c.InitDir));
        EXPECT_EQ(settings.AutoTLS, c.AutoTLS);
        EXPECT_FALSE(settings.FullSSL);
        EXPECT_EQ(settings.Timeout, 15000);
        EXPECT_TRUE(settings.PassiveMode);
        EXPECT_TRUE(settings.Account.isEmpty());
        EXPECT_TRUE(settings.FWHost.isEmpty());
    }
}

TEST(FTPSettingsFromTextTest, TextsThatAreNoAddressLeaveTheSettings)
{
    const QStringList texts = {
        QStringLiteral("/data/ftp://x"), QStringLiteral("sftp://host"),  QStringLiteral("http://host"),
        QStringLiteral("ftp://"),        QStringLiteral("ftp://bob@/x"), QStringLiteral("ftp://host:99999"),
        QStringLiteral("ftp://host:abc"), QStringLiteral("ftp://[::1"),
        QStringLiteral("ftp://a:b:c"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        TFTPSettings settings;
        settings.TargetHost = QStringLiteral("kept");
        EXPECT_FALSE(FTPSettingsFromText(text, settings));
        EXPECT_EQ(settings.TargetHost, QStringLiteral("kept"));
    }
}

// ---- A file at the start of a path ----

class FindExistingFilePrefixTest : public TempDirTest {};

TEST_F(FindExistingFilePrefixTest, FindsTheFileThePathRunsThrough)
{
    const QString archive = writeFile(QStringLiteral("a.zip"), "PK");
    makeDir(QStringLiteral("dir"));
    struct Case {
        QString Path;
        int Expected;
    };
    const int afterArchive = int(archive.size()) + 1;
    const QList<Case> cases = {
        {archive + QStringLiteral("/inner/dir"), afterArchive},
        {archive + QStringLiteral("\\inner\\dir"), afterArchive},
        {archive, afterArchive},
        {pathOf(QStringLiteral("dir/x/y")), 0},
        {pathOf(QStringLiteral("missing.zip/x")), 0},
        {QStringLiteral("relative/a.zip"), 0},
        {QString(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        int position = 0;
        EXPECT_EQ(FindExistingFilePrefix(c.Path, position), c.Expected > 0);
        EXPECT_EQ(position, c.Expected);
    }
}

// ---- The controller with its models ----

class ControlerTest : public TempDirTest {
protected:
    void SetUp() override
    {
        RegisterNonFSFolderListClass([this] {
            auto model = std::make_unique<TFakeArchiveModel>();
            model->Accepts = [](const QString &File, bool) { return File.endsWith(QLatin1String(".zip")); };
            model->Folders = {QStringLiteral("\\"), QStringLiteral("\\inner"), QStringLiteral("\\inner\\dir")};
            Archives.append(model.get());
            return model;
        });
        RegisterNonFSFTPFolderListClass([this] {
            auto model = std::make_unique<TFakeFTPModel>();
            model->Connect = [this](const TFTPSettings &) { return ConnectSucceeds; };
            FTPs.append(model.get());
            return model;
        });
        ShellFolderListMaker = [] { return std::make_unique<TTestShellFolderList>(); };
        SearchResultsModelMaker = [this] {
            auto model = std::make_unique<TFakeSearchModel>();
            Searches.append(model.get());
            return model;
        };
        writeFile(QStringLiteral("root/a.zip"), "PK");
        writeFile(QStringLiteral("root/notes.dat"), "text");
        writeFile(QStringLiteral("root/sub/deep/file.txt"), "x");
        Root = pathOf(QStringLiteral("root"));
    }

    void TearDown() override
    {
        RegisterNonFSFolderListClass({});
        RegisterNonFSFTPFolderListClass({});
        ShellFolderListMaker = {};
        SearchResultsModelMaker = {};
    }

    std::unique_ptr<TFrmLVControler> MakeControler()
    {
        auto controler = std::make_unique<TFrmLVControler>(&Host, nullptr);
        controler->SetOnFTPConnectAction(
            [this](QObject *, const QString &Name, int Index, FTPConnectionAction Action) {
                ConnectionEvents.append(QStringLiteral("%1 %2 %3")
                                            .arg(Action == ftpcaConnect ? "connect" : "disconnect", Name)
                                            .arg(Index));
            });
        controler->SetFTPLog(&Log);
        return controler;
    }

    static QString Trimmed(QString Path)
    {
        while (Path.size() > 1 && Path.endsWith(QLatin1Char('/')))
            Path.chop(1);
        return Path;
    }

    static platform::UniqueIDList ListOf(const QString &Path)
    {
        return platform::UniqueIDList(foundation::PathToPIDL(Path));
    }

    TFakeHost Host;
    QStringListModel Log;
    QString Root;
    bool ConnectSucceeds = true;
    QList<TFakeArchiveModel *> Archives;
    QList<TFakeFTPModel *> FTPs;
    QList<TFakeSearchModel *> Searches;
    QStringList ConnectionEvents;
};

enum TExpectedModel { emShell, emArchive, emFTP };

TEST_F(ControlerTest, TypedTextsPickTheirModel)
{
    struct Case {
        const char *Name;
        QString Start;  // typed first, empty for none
        QString Typed;
        TExpectedModel Model;
        QString Where;  // the shell's folder, or the archive's or FTP model's Path
        QString Record; // a call the model in use must have logged, if any
    };
    const QString root = QStringLiteral("@root");
    const QList<Case> cases = {
        {"absolute folder", {}, root + "/sub", emShell, root + "/sub", {}},
        {"relative folder", root, "sub", emShell, root + "/sub", {}},
        {"dot-dot segments", root + "/sub", root + "/sub/deep/../..", emShell, root, {}},
        {"dot-dot", root + "/sub/deep", "..", emShell, root + "/sub", {}},
        {"trailing blanks", root, "sub  ", emShell, root + "/sub", {}},
        {"a file lists its folder", {}, root + "/notes.dat", emShell, root, {}},
        {"a missing folder walks up", {}, root + "/sub/missing/x", emShell, root + "/sub", {}},
        {"archive file", {}, root + "/a.zip", emArchive, root + "/a.zip\\", "SetPath list " + root + "/a.zip"},
        {"inside an archive", {}, root + "/a.zip/inner/dir", emArchive, root + "/a.zip\\inner\\dir",
         "SetPath \\inner\\dir 1"},
        {"inside an archive, own form", {}, root + "/a.zip\\inner", emArchive, root + "/a.zip\\inner", {}},
        {"sub-folder inside an archive", root + "/a.zip", "inner", emArchive, root + "/a.zip\\inner",
         "SetPath \\inner 0"},
        {"dot-dot inside an archive", root + "/a.zip\\inner", "..", emArchive, root + "/a.zip\\inner", "Back"},
        {"ftp address", {}, "ftp://bob:pw@127.0.0.1:2121/pub", emFTP, "ftp://bob@127.0.0.1:2121/pub", {}},
        {"leaving FTP for a folder", "ftp://h", root, emShell, root, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Archives.clear();
        FTPs.clear();
        auto controler = MakeControler();
        const auto resolve = [this](QString Text) { return Text.replace(QLatin1String("@root"), Root); };
        if (!c.Start.isEmpty())
            controler->SetPath(resolve(c.Start), false);
        controler->SetPath(resolve(c.Typed), false);
        TBaseFrmLVModel *inUse = controler->ModelInUse();
        switch (c.Model) {
        case emShell:
            ASSERT_EQ(inUse, static_cast<TBaseFrmLVModel *>(controler->ModelInUseForThisFS()));
            EXPECT_EQ(Trimmed(controler->Path()), resolve(c.Where));
            break;
        case emArchive:
            ASSERT_EQ(inUse, static_cast<TBaseFrmLVModel *>(controler->ModelInUseForNonWinFS()));
            EXPECT_EQ(controler->Path(), resolve(c.Where));
            break;
        case emFTP:
            ASSERT_EQ(inUse, static_cast<TBaseFrmLVModel *>(controler->ModelInUseForNonWinFSFTP()));
            EXPECT_EQ(controler->Path(), c.Where);
            break;
        }
        if (!c.Record.isEmpty()) {
            auto *recording = dynamic_cast<TRecordingModel<TNonFSFolderList> *>(inUse);
            ASSERT_NE(recording, nullptr);
            EXPECT_TRUE(recording->Calls.contains(resolve(c.Record))) << recording->Calls.join(" | ").toStdString();
        }
    }
}

TEST_F(ControlerTest, IdentifierListsAndOpenedItemsPickTheirModel)
{
    auto controler = MakeControler();
    const auto archive = ListOf(Root + "/a.zip");
    controler->SetPath(archive.get(), nullptr, 0);
    EXPECT_EQ(controler->ModelInUse(), static_cast<TBaseFrmLVModel *>(controler->ModelInUseForNonWinFS()));

    const auto sub = ListOf(Root + "/sub");
    controler->SetPath(sub.get(), nullptr, 0);
    EXPECT_EQ(controler->ModelInUse(), static_cast<TBaseFrmLVModel *>(controler->ModelInUseForThisFS()));
    EXPECT_EQ(Trimmed(controler->Path()), Root + "/sub");

    // Opening a listed archive enters it.
    controler->SetPath(Root, false);
    ASSERT_TRUE(controler->SetFocusedByFileName(QStringLiteral("a.zip")));
    controler->EnterOrDblClickPressed(controler->GetFocusedItemIndex());
    EXPECT_EQ(controler->ModelInUse(), static_cast<TBaseFrmLVModel *>(controler->ModelInUseForNonWinFS()));

    // Opening a listed folder enters it through the shell.
    controler->SetPath(Root, false);
    ASSERT_TRUE(controler->SetFocusedByFileName(QStringLiteral("sub")));
    int enter = Qt::Key_Return;
    controler->KeyDown(enter, {});
    EXPECT_EQ(Trimmed(controler->Path()), Root + "/sub");
    int backspace = Qt::Key_Backspace;
    controler->KeyDown(backspace, {});
    EXPECT_EQ(Trimmed(controler->Path()), Root);
}

TEST_F(ControlerTest, UnreachableAndRefusedTextsKeepTheLocation)
{
    struct Case {
        const char *Name;
        QString Typed;
        QString Message;
    };
    const QList<Case> cases = {
        {"sftp", QStringLiteral("sftp://host/x"), QMListSFTPunsupp},
        {"no host", QStringLiteral("ftp://bob@/x"), QStringLiteral("Cannot navigate into ftp://bob@/x")},
        {"password never shown", QStringLiteral("ftp://bob:s3/cret@"),
         QStringLiteral("Cannot navigate into ftp://bob:****@")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        auto controler = MakeControler();
        controler->SetPath(Root, false);
        foundation::TScriptedTaskDialogAnswers answers;
        controler->SetPath(c.Typed, false);
        ASSERT_EQ(answers.Questions().size(), 1);
        const foundation::TTaskDialog &shown = answers.Questions().front().Dialog;
        EXPECT_TRUE(QString(shown.Content + shown.MainInstruction).contains(c.Message))
            << QString(shown.MainInstruction + " / " + shown.Content).toStdString();
        EXPECT_FALSE(shown.Content.contains(QLatin1String("s3")));
        EXPECT_EQ(controler->ModelInUse(), static_cast<TBaseFrmLVModel *>(controler->ModelInUseForThisFS()));
        EXPECT_EQ(Trimmed(controler->Path()), Root);
        EXPECT_TRUE(FTPs.isEmpty());
    }
}

TEST_F(ControlerTest, ForcedArchiveIsOneShot)
{
    auto controler = MakeControler();
    TFakeArchiveModel *archive = Archives.front();
    archive->Accepts = [](const QString &File, bool Forced) {
        return File.endsWith(QLatin1String(".zip")) || (Forced && File.endsWith(QLatin1String(".arc")));
    };
    const QString notes = Root + "/notes.dat";

    controler->SetPath(Root + "/sub", false);
    controler->ForceInArchive();
    controler->SetPath(notes, false);
    EXPECT_TRUE(archive->Calls.contains(QStringLiteral("Handle %1 1").arg(Root + "/notes.dat")));
    EXPECT_EQ(Trimmed(controler->Path()), Root + "/sub") << "a forced file no handler takes does nothing";

    controler->SetPath(notes, false);
    EXPECT_TRUE(archive->Calls.contains(QStringLiteral("Handle %1 0").arg(Root + "/notes.dat")));
    EXPECT_EQ(Trimmed(controler->Path()), Root);
    EXPECT_EQ(controler->GetFocusedFSItem()->DisplayName, QStringLiteral("notes.dat"));

    // A forced navigation that ends on a folder does not force the next one.
    controler->ForceInArchive();
    controler->SetPath(Root + "/sub", false);
    archive->Calls.clear();
    controler->SetPath(notes, false);
    EXPECT_TRUE(archive->Calls.contains(QStringLiteral("Handle %1 0").arg(notes))) << archive->Calls.join(u'|').toStdString();
    EXPECT_EQ(Trimmed(controler->Path()), Root);
}

TEST_F(ControlerTest, OpenConnectionServesOnlyAddressesUnderItsName)
{
    auto controler = MakeControler();
    controler->SetPath(Root, false);
    controler->SetPath(QStringLiteral("ftp://bob@127.0.0.1/pub"), false);
    ASSERT_EQ(FTPs.size(), 1);
    EXPECT_EQ(Log.stringList(), QStringList{QStringLiteral("> USER bob")});

    foundation::TScriptedTaskDialogAnswers answers;
    answers.Push(Answer(foundation::mrNo));
    controler->SetPath(QStringLiteral("FTP://BOB@127.0.0.1/other"), false);
    EXPECT_EQ(FTPs.size(), 1) << "same connection, no second login";
    EXPECT_TRUE(answers.Questions().isEmpty());
    EXPECT_EQ(controler->ModelInUse(), static_cast<TBaseFrmLVModel *>(FTPs.front()));

    controler->SetPath(QStringLiteral("ftp://bob@127.0.0.10/pub"), false);
    ASSERT_EQ(FTPs.size(), 2) << "another server is another connection";
    EXPECT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(controler->FTPModels().size(), 2) << "No keeps the old connection";
    EXPECT_EQ(controler->ModelInUse(), static_cast<TBaseFrmLVModel *>(FTPs.back()));
    EXPECT_EQ(controler->ModelInUseForNonWinFSFTP(), FTPs.back());
    EXPECT_EQ(ConnectionEvents, (QStringList{QStringLiteral("connect ftp://bob@127.0.0.1 0"),
                                             QStringLiteral("connect ftp://bob@127.0.0.10 1")}));
}

TEST_F(ControlerTest, ClosingTheConnectionInUseBeforeAFailedOneListsTheFormerModel)
{
    auto controler = MakeControler();
    controler->SetPath(Root, false);
    controler->SetPath(QStringLiteral("ftp://bob@first"), false);
    ASSERT_EQ(FTPs.size(), 1);
    const std::shared_ptr<bool> firstDestroyed = FTPs.front()->Destroyed;

    foundation::TScriptedTaskDialogAnswers answers;
    answers.Push(Answer(foundation::mrYes));
    ConnectSucceeds = false;
    EXPECT_NO_THROW(controler->SetPath(QStringLiteral("ftp://bob@second"), false));

    EXPECT_EQ(controler->ModelInUse(), static_cast<TBaseFrmLVModel *>(controler->ModelInUseForThisFS()));
    EXPECT_EQ(Trimmed(controler->Path()), Root);
    EXPECT_TRUE(controler->FTPModels().isEmpty());
    EXPECT_EQ(controler->ModelInUseForNonWinFSFTP(), nullptr);
    EXPECT_EQ(ConnectionEvents.last(), QStringLiteral("disconnect ftp://bob@first 0"));
    EXPECT_FALSE(*firstDestroyed) << "freed only once back in the event loop";
    QCoreApplication::processEvents();
    EXPECT_TRUE(*firstDestroyed);
}

TEST_F(ControlerTest, ConnectionThatQuitsFromItsOwnCallIsRemovedAndFreedLater)
{
    for (const bool withHandler : {true, false}) {
        SCOPED_TRACE(withHandler ? "with a handler" : "without a handler");
        FTPs.clear();
        auto controler = MakeControler();
        if (!withHandler)
            controler->SetOnFTPConnectAction({});
        controler->SetPath(Root, false);
        controler->SetPath(QStringLiteral("ftp://bob@host"), false);
        ASSERT_EQ(FTPs.size(), 1);
        TFakeFTPModel *ftp = FTPs.front();
        const std::shared_ptr<bool> destroyed = ftp->Destroyed;
        ftp->DuringReRead = [ftp, destroyed] {
            ftp->INeedToQuit(nullptr);
            // Still alive: the model is on the call stack.
            EXPECT_FALSE(*destroyed);
        };
        controler->ReReadSource();
        EXPECT_TRUE(controler->FTPModels().isEmpty());
        EXPECT_EQ(controler->ModelInUse(), static_cast<TBaseFrmLVModel *>(controler->ModelInUseForThisFS()));
        EXPECT_EQ(Trimmed(controler->Path()), Root);

        // The next typed address opens a new connection, not the dead one.
        controler->SetPath(QStringLiteral("ftp://bob@host"), false);
        EXPECT_EQ(FTPs.size(), 2);
        QCoreApplication::processEvents();
        EXPECT_TRUE(*destroyed);
    }
}

TEST_F(ControlerTest, ConnectionQuittingInTheBackgroundLeavesThePanelWhereItIs)
{
    auto controler = MakeControler();
    controler->SetPath(QStringLiteral("ftp://bob@first"), false);
    foundation::TScriptedTaskDialogAnswers answers;
    answers.Push(Answer(foundation::mrNo));
    controler->SetPath(QStringLiteral("ftp://bob@second"), false);
    ASSERT_EQ(controler->FTPModels().size(), 2);

    FTPs.front()->INeedToQuit(nullptr);
    EXPECT_EQ(controler->ModelInUse(), static_cast<TBaseFrmLVModel *>(FTPs.back()));
    EXPECT_EQ(controler->ModelInUseForNonWinFSFTP(), FTPs.back());
    EXPECT_EQ(ConnectionEvents.last(), QStringLiteral("disconnect ftp://bob@first 0"));
}

// A panel that opens an archive while its folder is still read in the
// background keeps showing the archive: the folder's records are dropped.
TEST_F(ControlerTest, AnotherModelTakingOverDropsABackgroundListing)
{
    auto controler = MakeControler();
    TIShellFolderList *shell = controler->ModelInUseForThisFS();
    shell->ListInBackground = true;
    controler->SetPath(Root, false);
    ASSERT_TRUE(shell->BackgroundListingRunning());
    controler->SetPath(Root + "/a.zip", false);
    ASSERT_EQ(controler->ModelInUse(), static_cast<TBaseFrmLVModel *>(Archives.front()));
    EXPECT_FALSE(shell->BackgroundListingRunning());
    const quint32 shown = Host.ItemsCount();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(Host.ItemsCount(), shown);
    EXPECT_EQ(shell->Count(), 0);
}

TEST_F(ControlerTest, VanishedArchiveSendsThePanelToTheNearestFolder)
{
    auto controler = MakeControler();
    controler->SetPath(Root + "/a.zip", false);
    TFakeArchiveModel *archive = Archives.front();
    ASSERT_EQ(controler->ModelInUse(), static_cast<TBaseFrmLVModel *>(archive));
    archive->PathAvailable = false;
    ASSERT_TRUE(QFile::remove(Root + "/a.zip"));
    controler->ReReadSource();
    EXPECT_EQ(controler->ModelInUse(), static_cast<TBaseFrmLVModel *>(controler->ModelInUseForThisFS()));
    EXPECT_EQ(Trimmed(controler->Path()), Root);
}

TEST_F(ControlerTest, SettingsReachTheirModels)
{
    auto controler = MakeControler();
    controler->SetPath(QStringLiteral("ftp://bob@first"), false);
    controler->SetPath(Root, false);
    controler->SearchFrameShow();
    ASSERT_EQ(Searches.size(), 1);
    TCommonFrmLVModel *shell = controler->ModelInUseForThisFS();
    TCommonFrmLVModel *archive = Archives.front();
    TCommonFrmLVModel *ftp = FTPs.front();
    TCommonFrmLVModel *search = &Searches.front()->List;
    ASSERT_EQ(controler->ModelInUse(), static_cast<TBaseFrmLVModel *>(search));

    controler->SetSortOrderAsc(false);
    controler->SetSortColumn(3);
    controler->SetFolderMustBeSorted(false);
    controler->SetSortWithLogicalOrder(false);
    controler->SetShowHiddenAndSystem(true);
    controler->SetImageSortAscIdx(7);
    for (TCommonFrmLVModel *model : {shell, archive, ftp, search}) {
        EXPECT_FALSE(model->SortOrderAsc());
        EXPECT_EQ(model->SortColumnIndex(), 3);
    }
    for (TCommonFrmLVModel *model : {shell, archive, ftp}) {
        EXPECT_FALSE(model->bSortFolders());
        EXPECT_FALSE(model->SortWithLogicalOrder());
        EXPECT_FALSE(model->bShowHiddenSystem) << "only the model in use";
    }
    EXPECT_TRUE(search->bSortFolders());
    EXPECT_TRUE(search->SortWithLogicalOrder());
    EXPECT_TRUE(search->bShowHiddenSystem);
    EXPECT_EQ(shell->ImageSortAscIdx(), 7);
    EXPECT_EQ(ftp->ImageSortAscIdx(), 7);
    EXPECT_NE(archive->ImageSortAscIdx(), 7);

    // A model entering use takes the current listing switches.
    controler->SetPath(Root + "/a.zip", false);
    EXPECT_TRUE(archive->bShowHiddenSystem);
}

// A docked view that only counts what it is given.
class TCountingAlternativeView : public TfrmLVAlterBase {
public:
    int Items = 0;
    void SetParentLV(QObject *Value) override { FParentLV = Value; }
    void SetFocusedItem(quint32) override {}
    void SetSelectedItem(quint32, bool) override {}
    void Clear() override { Items = 0; }
    void AddItem(const TFSItem &) override { ++Items; }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void ThumbGenerated(const TFSItem &) override {}
    void IconGenerated(const TFSItem &) override {}
};

TEST_F(ControlerTest, AlternativeViewFollowsEveryModel)
{
    auto controler = MakeControler();
    controler->SetPath(Root + "/sub", false);
    TCountingAlternativeView view;
    controler->SetAlternativeView(&view);
    EXPECT_EQ(view.ParentLV(), controler.get());
    EXPECT_EQ(view.Items, controler->Count()) << "the model in use lists again into the view";
    EXPECT_EQ(controler->ModelInUseForThisFS()->AlternativeView(), &view);
    EXPECT_EQ(Archives.front()->AlternativeView(), &view);

    view.OnFocusedItemChanged(&view, 1);
    EXPECT_EQ(controler->GetFocusedItemIndex(), 1);

    controler->SetPath(QStringLiteral("ftp://bob@host"), false);
    EXPECT_EQ(FTPs.front()->AlternativeView(), &view) << "a later connection gets it too";
    controler->SetAlternativeView(nullptr);
    EXPECT_EQ(FTPs.front()->AlternativeView(), nullptr);
}

TEST_F(ControlerTest, BackgroundAnswersReachOnlyShellAndSearchModels)
{
    auto controler = MakeControler();
    foundation::TWMThreadRequest answer(0x8164, 1, nullptr);
    controler->SetPath(Root + "/a.zip", false);
    EXPECT_FALSE(controler->WMCommonThreadCallback(answer));
    EXPECT_FALSE(Archives.front()->Calls.contains(QStringLiteral("WMCommonThreadCallback")));

    controler->SearchFrameShow();
    EXPECT_TRUE(controler->WMCommonThreadCallback(answer));
    EXPECT_EQ(Searches.front()->List.Calls, QStringList{QStringLiteral("WMCommonThreadCallback")});
}

TEST_F(ControlerTest, CopyToAPanelShowingAnArchiveGoesThroughTheArchive)
{
    auto source = MakeControler();
    auto target = MakeControler();
    source->SetPath(Root + "/sub", false);
    ASSERT_TRUE(source->SetFocusedByFileName(QStringLiteral("deep")));
    target->SetPath(Root + "/a.zip", false);
    TFakeArchiveModel *archive = Archives.back();

    int events = 0;
    const TNotifyEvent count = [&events](QObject *) { ++events; };
    for (const bool partOfSerie : {false, true}) {
        SCOPED_TRACE(partOfSerie ? "part of a series" : "alone");
        archive->Launches.clear();
        EXPECT_TRUE(source->QueryFileOpFromOuterFrame(target.get(), foundation::opCopy, count, count, count, false,
                                                      partOfSerie));
        ASSERT_EQ(archive->Launches.size(), 1);
        const auto &launch = archive->Launches.front();
        EXPECT_TRUE(launch.ListForm);
        EXPECT_EQ(launch.Target, foundation::PIDLToString(archive->FullPIDL.get()));
        EXPECT_EQ(launch.Items, QStringList{Root + "/sub/deep"});
        EXPECT_EQ(launch.Operation, foundation::opCopy);
        EXPECT_EQ(launch.Silent, partOfSerie);
        EXPECT_EQ(launch.WithEvents, !partOfSerie);
    }
}

TEST_F(ControlerTest, DeletingInsideAnArchiveAsksFirst)
{
    auto controler = MakeControler();
    controler->SetPath(Root + "/a.zip", false);
    TFakeArchiveModel *archive = Archives.front();
    const auto target = ListOf(Root);
    for (const int answer : {foundation::mrNo, foundation::mrYes}) {
        foundation::TScriptedTaskDialogAnswers answers;
        answers.Push(Answer(answer));
        archive->Launches.clear();
        const bool launched =
            controler->QueryFileOpFromOuterFrame(target.get(), foundation::opKill, {}, {}, {}, false, false);
        ASSERT_EQ(answers.Questions().size(), 1);
        const foundation::TTaskDialog &asked = answers.Questions().front().Dialog;
        EXPECT_TRUE(QString(asked.MainInstruction + asked.Content).contains(QMListConfirmDeletion));
        EXPECT_EQ(launched, answer == foundation::mrYes);
        EXPECT_EQ(archive->Launches.size(), answer == foundation::mrYes ? 1 : 0);
    }
}

TEST_F(ControlerTest, ArchiveRequestsFromAnArchiveOrAServer)
{
    auto controler = MakeControler();
    const auto target = ListOf(Root);
    controler->SetPath(Root + "/a.zip", false);
    try {
        controler->UnArchiveSelected(target.get(), false, false);
        FAIL() << "no error raised";
    } catch (const ELVControlerError &error) {
        EXPECT_EQ(error.Text(), QMListErrUnArcFromNonFS);
    }
    EXPECT_THROW(controler->DoArchiveSelected(target.get(), false, false), ELVControlerError);

    controler->SetPath(QStringLiteral("ftp://bob@host"), false);
    EXPECT_FALSE(controler->UnArchiveSelected(target.get(), false, false));
    EXPECT_FALSE(controler->DoArchiveSelected(target.get(), false, false));
    EXPECT_TRUE(Archives.front()->Launches.isEmpty());

    controler->SetPath(Root + "/sub", false);
    ASSERT_TRUE(controler->SetFocusedByFileName(QStringLiteral("deep")));
    EXPECT_TRUE(controler->DoArchiveSelected(target.get(), true, true));
    ASSERT_EQ(Archives.front()->Launches.size(), 1);
    EXPECT_EQ(Archives.front()->Launches.front().Operation, foundation::opArchive);
    EXPECT_EQ(Archives.front()->Launches.front().Items.size(), 1);
}

TEST_F(ControlerTest, RealFilesForTheSelection)
{
    writeFile(QStringLiteral("root/sub/b.txt"), "b");
    // A private temporary folder, so what is left in it is this test's.
    qputenv("TMPDIR", makeDir(QStringLiteral("tmp")).toLocal8Bit());
    const QString appTemp = foundation::GetAppTempFolder();
    ASSERT_TRUE(appTemp.startsWith(pathOf(QStringLiteral("tmp"))));
    const auto leftInTemp = [&appTemp] { return QDir(appTemp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); };
    auto controler = MakeControler();
    controler->SetPath(Root + "/sub", false);
    for (int i = 0; i < controler->Count(); ++i)
        controler->SetItemSelected(i, !controler->ItemFolder(i) && !controler->ItemIsUpDirDotDot(i));

    // The answer, once it came: from a folder before the call returns,
    // from an archive once its worker has ended.
    const auto realFiles = [&controler](bool FullPaths, bool AllowPartial, bool WaitForIt) {
        const auto answer = std::make_shared<std::optional<std::optional<QStringList>>>();
        controler->ForceSelectionToRealShellThen(FullPaths, AllowPartial, false,
                                                 [answer](std::optional<QStringList> Files) { *answer = Files; });
        if (WaitForIt)
            EXPECT_TRUE(WaitUntil([&answer] { return answer->has_value(); }));
        EXPECT_TRUE(answer->has_value());
        return answer->value_or(std::nullopt);
    };
    const std::optional<QStringList> full = realFiles(true, false, false);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(*full, QStringList{Root + "/sub/b.txt"});
    const std::optional<QStringList> names = realFiles(false, false, false);
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(*names, QStringList{QStringLiteral("b.txt")});
    EXPECT_TRUE(leftInTemp().isEmpty());

    // From an archive: what it extracted, or nothing when extraction failed.
    controler->SetPath(Root + "/a.zip", false);
    TFakeArchiveModel *archive = Archives.front();
    const std::optional<QStringList> extracted = realFiles(false, false, true);
    ASSERT_TRUE(extracted.has_value());
    EXPECT_EQ(*extracted, QStringList{QStringLiteral("extracted0.txt")});
    const QStringList extractedFolders = leftInTemp();
    EXPECT_EQ(extractedFolders.size(), 1) << "the extracted files stay for the caller";
    archive->ExtractResult = false;
    archive->FilesToExtract = 0;
    EXPECT_FALSE(realFiles(false, false, true).has_value());
    EXPECT_TRUE(realFiles(false, true, true).has_value());
    EXPECT_EQ(leftInTemp(), extractedFolders);
    qunsetenv("TMPDIR");
}

TEST_F(ControlerTest, SearchRequestsOutsideSearchModeRaise)
{
    auto controler = MakeControler();
    const QList<std::pair<const char *, std::function<void()>>> requests = {
        {"start", [&] { controler->SearchFrameStart(); }},
        {"abort", [&] { controler->SearchFrameAbort(); }},
        {"quit", [&] { controler->SearchFrameQuit(); }},
        {"engine", [&] { controler->SearchFindFile(); }},
        {"match event", [&] { controler->SetOnFileMatch({}); }},
        {"folder event", [&] { controler->SetOnFolderChange({}); }},
        {"begin event", [&] { controler->SetOnSearchBegin({}); }},
        {"finish event", [&] { controler->SetOnSearchFinish({}); }},
        {"open event", [&] { controler->SetOnSearchOpenFolder({}); }},
    };
    for (const auto &[name, request] : requests) {
        SCOPED_TRACE(name);
        try {
            request();
            ADD_FAILURE() << "no error raised";
        } catch (const ELVControlerError &error) {
            EXPECT_EQ(error.Text(), QMListErrFindOnNonSearch);
        }
    }

    controler->SearchFrameShow();
    controler->SearchFrameStart();
    controler->SetOnSearchOpenFolder({});
    EXPECT_EQ(Searches.front()->Calls, (QStringList{QStringLiteral("SearchStart"), QStringLiteral("OnFolderToOpen")}));

    // A search model that quits hands the panel back to the shell.
    Searches.front()->NeedToQuit(nullptr);
    EXPECT_EQ(controler->ModelInUse(), static_cast<TBaseFrmLVModel *>(controler->ModelInUseForThisFS()));
    EXPECT_THROW(controler->SearchFrameStart(), ELVControlerError);
}

TEST_F(ControlerTest, FocusByParenthoodSkipsTheUpEntry)
{
    auto controler = MakeControler();
    controler->SetPath(Root, false);
    const auto deepFile = ListOf(Root + "/sub/deep/file.txt");
    ASSERT_TRUE(controler->SetFocusedByParenthood(deepFile.get()));
    EXPECT_EQ(controler->GetFocusedFSItem()->DisplayName, QStringLiteral("sub"));
    const auto outside = ListOf(path());
    EXPECT_FALSE(controler->SetFocusedByParenthood(outside.get()));
}

TEST_F(ControlerTest, NoControlerWithoutAShellModel)
{
    ShellFolderListMaker = {};
    EXPECT_THROW(TFrmLVControler(&Host, nullptr), std::logic_error);
}

TEST_F(ControlerTest, AbsoluteNewFolderIsMadeByTheShellWhateverModelIsInUse)
{
    auto controler = MakeControler();
    controler->SetPath(Root + "/a.zip", false);
    EXPECT_TRUE(controler->CreateNewDir(Root + "/made"));
    EXPECT_EQ(static_cast<TTestShellFolderList *>(controler->ModelInUseForThisFS())->NewDirs,
              QStringList{Root + "/made"});
    EXPECT_TRUE(controler->CreateNewDir(QStringLiteral("inner2")));
    EXPECT_TRUE(Archives.front()->Calls.contains(QStringLiteral("CreateNewDir inner2")));
}

} // namespace
