#include "FrameFixture.h"
#include "ModelSelfCheck.h"

#include "foundation/SynTaskDialogVNX.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/frmSearchFS.h"
#include "panels/uFrame2Search.h"
#include "panels/uRecordDisposal.h"
#include "platform/FileNameCodec.h"
#include "support/EventWait.h"
#include "support/HeapInUse.h"
#include "support/ReapedThreads.h"
#include "support/SlowMount.h"
#include "support/StallWatch.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QHash>
#include <QSet>
#include <QTreeView>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace panels;

namespace {

[[maybe_unused]] const auto *const Environment =
    ::testing::AddGlobalTestEnvironment(new frametest::TFrameEnvironment);

QStringList Complaints;

// What Qt's model checker finds wrong; the platform's own notes are not.
void RecordComplaint(QtMsgType Type, const QMessageLogContext &Context, const QString &Message)
{
    if (Type != QtDebugMsg && Type != QtInfoMsg && Context.category && QLatin1String(Context.category) == "qt.modeltest")
        Complaints << Message;
}

} // namespace

// A panel turned into the search tool over a small tree, its results list
// watched by Qt's model checker.
class SearchPanelTest : public frametest::FrameFixture {
protected:
    void SetUp() override
    {
        SearchResultsModelMaker = [] { return std::make_unique<TFrmSearchFS>(); };
        FrameFixture::SetUp();
        writeFile("tree/a.txt", "alpha needle");
        writeFile("tree/B.TXT", "beta");
        writeFile("tree/Makefile", "all: needle");
        writeFile("tree/.hidden.txt", "needle");
        writeFile("tree/sub/c.txt", "gamma");
        writeFile("tree/sub/deep/d.txt", "a needle in delta");
        Frame->OnSearchQueryOpenFolder = [this](QObject *, PCItemIDList Folder, PCItemIDList) {
            OpenedFolders << foundation::PIDLToParsingName(Folder);
        };
        Frame->OnSearchQuit = [this](QObject *) { ++Quits; };
        const QStringList folders{pathOf("tree")};
        Frame->SearchShow(nullptr, &folders, slsForceLite);
        Complaints.clear();
        FPreviousHandler = qInstallMessageHandler(RecordComplaint);
        FTester = std::make_unique<QAbstractItemModelTester>(Frame->frmLVSyncsManager1->VirtualTree->model(),
                                                             QAbstractItemModelTester::FailureReportingMode::Warning);
        QObject::connect(Engine(), &TFindFileW::SearchFinish, [this] { ++Finishes; });
    }

    void TearDown() override
    {
        FTester.reset();
        qInstallMessageHandler(FPreviousHandler);
        EXPECT_TRUE(Complaints.isEmpty()) << Complaints.join(u'\n').toStdString();
        FrameFixture::TearDown();
        SearchResultsModelMaker = {};
    }

    TFrame2Search &Search() const { return Frame->Search(); }
    TFindFileWQM *Engine() const { return Frame->Controler()->SearchFindFile(); }
    TFrmSearchFS &Model() const { return dynamic_cast<TFrmSearchFS &>(*Frame->Controler()->ShellModelInUse()); }

    // Runs the form's search to its end.
    void RunSearch(const QString &Masks)
    {
        const int before = Finishes;
        Search().cboFileMasksLite->setCurrentText(Masks);
        Search().btnSearch->click();
        ASSERT_TRUE(WaitUntil([&] { return Finishes > before; }));
    }

    QStringList Cells(int Column) const
    {
        QStringList cells;
        for (int i = 0; i < Model().Count(); ++i) {
            QString text;
            Model().ListviewGetText(quint32(i), Column, text, 0);
            cells << text;
        }
        return cells;
    }

    QStringList OpenedFolders;
    int Quits = 0;
    int Finishes = 0;

private:
    std::unique_ptr<QAbstractItemModelTester> FTester;
    QtMessageHandler FPreviousHandler = nullptr;
};

TEST_F(SearchPanelTest, NameMasksListTheMatchesSortedWithTheFirstFocused)
{
    EXPECT_TRUE(Frame->SearchMode());
    EXPECT_TRUE(Search().pnlSearch->isVisible());
    EXPECT_FALSE(Frame->pnlCrumbBar->isVisible());
    EXPECT_EQ(Search().lblScopeLite->text(), pathOf("tree"));

    RunSearch("*.txt");
    EXPECT_EQ(Cells(0), (QStringList{"a.txt", "B.TXT", "c.txt", "d.txt"}));
    EXPECT_EQ(Cells(2), (QStringList{pathOf("tree/a.txt"), pathOf("tree/B.TXT"), pathOf("tree/sub/c.txt"),
                                     pathOf("tree/sub/deep/d.txt")}));
    EXPECT_EQ(Frame->frmLVSyncsManager1->ItemsCount(), 4u);
    EXPECT_EQ(Frame->frmLVSyncsManager1->FocusedItemIndex(), 0);
    EXPECT_EQ(Frame->stbLbl0->text(), "4 items matching");
    EXPECT_EQ(Frame->stbLbl1->text(), "Search finished");
    EXPECT_EQ(Search().btnSearch->text(), "Search");
    EXPECT_TRUE(Search().btnLoadSearch->isEnabled());
    EXPECT_EQ(foundation::FilterHistory.value(0), "*.txt");
    EXPECT_MODEL_CONSISTENT(Model());

    // A second search replaces the results; the same entry reached through
    // two masks is listed once; names differing in case are two entries.
    writeFile("tree/A.txt", "upper");
    RunSearch("a*;*.txt");
    const QStringList names = Cells(0);
    EXPECT_EQ(names.mid(2), (QStringList{"B.TXT", "c.txt", "d.txt"}));
    EXPECT_EQ(QSet<QString>(names.cbegin(), names.cbegin() + 2), (QSet<QString>{"a.txt", "A.txt"}));
    EXPECT_EQ(Finishes, 2);
    QTest::qWait(50);
    EXPECT_EQ(Finishes, 2);
}

TEST_F(SearchPanelTest, NothingFoundStillFinishes)
{
    RunSearch("*.none");
    EXPECT_EQ(Model().Count(), 0);
    EXPECT_EQ(Frame->stbLbl1->text(), "Search finished");
    EXPECT_EQ(Frame->stbLbl0->text(), "0 items matching");
}

TEST_F(SearchPanelTest, AnAbortEndsTheSearchOnceAndSaysSo)
{
    for (int folder = 0; folder < 40; ++folder)
        for (int file = 0; file < 50; ++file)
            writeFile(QStringLiteral("tree/many/f%1/n%2.txt").arg(folder).arg(file), QByteArray(2000, 'x'));
    Search().cboFileMasksLite->setCurrentText("*.txt");
    Search().cboFileContent->setCurrentText("needle");
    Search().btnSearch->click();
    ASSERT_TRUE(Search().Running());
    // The phrase goes to the viewers, where F3 goes on with it.
    EXPECT_EQ(Frame->LastValidSearch.Expression, "needle");
    EXPECT_EQ(Search().btnSearch->text(), "Abort");
    EXPECT_FALSE(Search().btnSaveSearch->isEnabled());
    Search().btnExit->click();
    EXPECT_EQ(Search().btnSearch->text(), "Wait...");
    EXPECT_EQ(Frame->stbLbl1->text(), "Aborting search...");
    EXPECT_FALSE(Search().btnExit->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return Finishes == 1; }));
    EXPECT_EQ(Frame->stbLbl1->text(), "Search aborted");
    EXPECT_TRUE(Search().btnExit->isEnabled());
    EXPECT_EQ(Quits, 0);
    // Idle, the exit button leaves the tool.
    Search().btnExit->click();
    EXPECT_EQ(Quits, 1);
    QTest::qWait(50);
    EXPECT_EQ(Finishes, 1);
}

TEST_F(SearchPanelTest, ResultsOpenRenameAndLeaveWhenGone)
{
    RunSearch("sub;*.txt");
    ASSERT_EQ(Cells(0), (QStringList{"sub", "a.txt", "B.TXT", "c.txt", "d.txt"}));
    // A found folder opens in the panel instead of being searched.
    Model().SetFocusedItem(0, false);
    Model().ListViewDblClick();
    EXPECT_EQ(OpenedFolders, QStringList{pathOf("tree/sub")});

    // A renamed result names its new name and place, in its place in the
    // order.
    ASSERT_TRUE(Model().RenameItem(1, "renamed.txt"));
    EXPECT_TRUE(QFile::exists(pathOf("tree/renamed.txt")));
    EXPECT_EQ(Cells(0), (QStringList{"sub", "B.TXT", "c.txt", "d.txt", "renamed.txt"}));
    EXPECT_EQ(Cells(2).value(4), pathOf("tree/renamed.txt"));
    EXPECT_MODEL_CONSISTENT(Model());

    // An entry deleted, or moved out of the searched places, leaves at the
    // next refresh (the one that follows every operation), and the count
    // shown follows.
    EXPECT_EQ(Frame->stbLbl0->text(), "5 items matching");
    ASSERT_TRUE(QFile::remove(pathOf("tree/B.TXT")));
    Frame->tbToolRefreshClick(false);
    EXPECT_EQ(Cells(0), (QStringList{"sub", "c.txt", "d.txt", "renamed.txt"}));
    EXPECT_EQ(Frame->frmLVSyncsManager1->ItemsCount(), 4u);
    EXPECT_EQ(Frame->stbLbl0->text(), "4 items matching");
    EXPECT_MODEL_CONSISTENT(Model());
    ASSERT_TRUE(QFile::rename(pathOf("tree/sub/c.txt"), pathOf("c.txt")));
    Frame->tbToolRefreshClick(false);
    EXPECT_EQ(Cells(0), (QStringList{"sub", "d.txt", "renamed.txt"}));
    EXPECT_EQ(Frame->stbLbl0->text(), "3 items matching");
    EXPECT_MODEL_CONSISTENT(Model());

    // Shown again, the tool shows no count until a search gives one.
    const QStringList folders{pathOf("tree")};
    Frame->SearchShow(nullptr, &folders, slsKeepAsItIs);
    ASSERT_TRUE(QFile::remove(pathOf("tree/renamed.txt")));
    Frame->tbToolRefreshClick(false);
    EXPECT_TRUE(Frame->stbLbl0->text().isEmpty());
}

// Results in folders of the file system are made from what the walk read,
// as a folder's own listing makes its entries: each folder is bound once
// for all its results, and kinds, links, names that are not UTF-8 and full
// paths come out right.
TEST_F(SearchPanelTest, ResultsOfAFolderShareItsBindingAndKeepTheirKinds)
{
    makeDir("tree/dir.txt");
    const QByteArray tree = platform::TextToFileName(pathOf("tree")) + '/';
    ASSERT_EQ(::symlink("a.txt", QByteArray(tree + "link.txt").constData()), 0);
    const QString latin = platform::FileNameToText("caf\xE9.txt");
    writeFile("tree/" + latin, "latin");
    RunSearch("*.txt");

    struct TExpected {
        QString Path;
        QString Name;
        bool Folder;
        bool Link;
    };
    const TExpected expected[] = {
        {pathOf("tree/a.txt"), "a.txt", false, false},
        {pathOf("tree/B.TXT"), "B.TXT", false, false},
        {pathOf("tree/dir.txt"), "dir.txt", true, false},
        {pathOf("tree/link.txt"), "link.txt", false, true},
        {pathOf("tree/") + latin, QString::fromUtf8("caf\xE9.txt"), false, false},
        {pathOf("tree/sub/c.txt"), "c.txt", false, false},
        {pathOf("tree/sub/deep/d.txt"), "d.txt", false, false},
    };
    QHash<QString, PFSItem> byPath;
    for (int i = 0; i < Model().Count(); ++i)
        byPath.insert(Model().GetFSItem(i)->FullPath(), Model().GetFSItem(i));
    for (const TExpected &entry : expected) {
        SCOPED_TRACE(entry.Path.toStdString());
        const PFSItem item = byPath.value(entry.Path);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->DisplayName, entry.Name);
        EXPECT_EQ(item->IsFolder, entry.Folder);
        EXPECT_EQ(item->IsLink, entry.Link);
        EXPECT_TRUE(item->IsFileSystem);
        ASSERT_TRUE(item->ShellFolder);
    }
    const auto folderOf = [&](const char *Relative) { return byPath.value(pathOf(Relative))->ShellFolder.get(); };
    EXPECT_EQ(folderOf("tree/a.txt"), folderOf("tree/dir.txt"));
    EXPECT_EQ(folderOf("tree/a.txt"), folderOf("tree/link.txt"));
    EXPECT_NE(folderOf("tree/a.txt"), folderOf("tree/sub/c.txt"));
    EXPECT_NE(folderOf("tree/sub/c.txt"), folderOf("tree/sub/deep/d.txt"));

    // Each names its entry by its bytes: none is taken for gone.
    EXPECT_EQ(platform::TextToFileName(byPath.value(pathOf("tree/") + latin)->FullPath()), tree + "caf\xE9.txt");
    Frame->tbToolRefreshClick(false);
    EXPECT_EQ(Model().Count(), int(std::size(expected)));
    EXPECT_MODEL_CONSISTENT(Model());
}

// The window's thread only binds and lists a file-system match: its record
// comes made by the walk's worker, and that very record is the row.
TEST_F(SearchPanelTest, MatchesArriveWithTheirRecordsMade)
{
    QSet<PFSItem> made;
    int withoutRecord = 0;
    const QMetaObject::Connection watch =
        QObject::connect(Engine(), &TFindFileW::FilesFound, [&](const TFoundFiles &Files) {
            for (const TFoundFile &found : Files) {
                if (!found.Record) {
                    ++withoutRecord;
                    continue;
                }
                EXPECT_EQ(found.Record->FileData.cFileName, found.FindData.cFileName);
                made.insert(found.Record);
            }
        });
    RunSearch("*");
    QObject::disconnect(watch);

    EXPECT_EQ(withoutRecord, 0);
    ASSERT_EQ(Model().Count(), 7); // hidden entries are left out
    ASSERT_EQ(made.size(), Model().Count());
    for (int i = 0; i < Model().Count(); ++i) {
        const PFSItem item = Model().GetFSItem(i);
        SCOPED_TRACE(item->FullPath().toStdString());
        EXPECT_TRUE(made.contains(item));
        EXPECT_TRUE(item->ShellFolder);
        EXPECT_TRUE(QFileInfo::exists(item->FullPath()));
    }
    // A second search drops them and lists its own.
    RunSearch("*.txt");
    EXPECT_EQ(Model().Count(), 4);
    EXPECT_MODEL_CONSISTENT(Model());
}

TEST_F(SearchPanelTest, HexadecimalThatIsNotIsToldAndNothingStarts)
{
    foundation::TScriptedTaskDialogAnswers answers;
    Search().btnAdvSearch->click();
    EXPECT_FALSE(Search().LiteShown());
    Search().cboFileContent->setCurrentText("4G");
    Search().chkHexadecimal->setChecked(true);
    Search().btnSearch->click();
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions()[0].Dialog.Title, "Hexadecimal value error");
    EXPECT_EQ(answers.Questions()[0].Dialog.Content,
              "4G is not a valid hexadecimal expression.\r\nHexadecimal expression can contain numbers from 0 to 9, "
              "letters from a to f and from A to F");
    EXPECT_FALSE(Engine()->Busy());
    EXPECT_TRUE(Frame->stbLbl1->text().isEmpty());
    EXPECT_EQ(foundation::ContentHistory.value(0), "4G");
    EXPECT_EQ(Finishes, 0);
}

// Saving and loading restore every control; the file of the saved search
// is told to be written.
TEST_F(SearchPanelTest, SavedSearchesRestoreTheForm)
{
    foundation::TScriptedTaskDialogAnswers answers;
    TSearchFormState form = Search().FormState();
    form.FileMasks = "*.c;*.h;";
    form.Folders = pathOf("tree") + ";" + path();
    form.Depth = sdChooseDepth;
    form.DepthCustom = 4;
    form.Content = "needle";
    form.WholeWord = true;
    form.DateRange = drSpecify;
    form.Modified = {true, QDate(2024, 2, 3), QTime(4, 5, 6), QDate(2025, 7, 8), QTime(9, 10, 11)};
    form.Accessed = {true, QDate(2023, 1, 1), QTime(0, 0, 1), QDate(2023, 12, 31), QTime(23, 59, 59)};
    form.Created = {true, QDate(2020, 2, 29), QTime(12, 0, 0), QDate(2021, 3, 1), QTime(13, 0, 0)};
    form.SizeDontCare = false;
    form.SizeMin = 10, form.SizeMinUnit = 1, form.SizeMax = 3, form.SizeMaxUnit = 3;
    form.Attributes[sabReadonly] = Qt::Checked;
    form.Attributes[sabHidden] = Qt::PartiallyChecked;
    Search().SetFormState(form);
    ASSERT_EQ(Search().FormState(), form);
    EXPECT_TRUE(Search().DateRows[0].FromDate->isEnabled());
    Search().SaveSearchTo(pathOf("saved.ini"));
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_TRUE(answers.Questions()[0].Dialog.Content.contains("Criteria saved successfully")
                || answers.Questions()[0].Dialog.MainInstruction.contains("Criteria saved successfully"));

    Search().SearchShow(nullptr, nullptr, slsKeepAsItIs);
    ASSERT_NE(Search().FormState(), form);
    Search().LoadSearchFrom(pathOf("saved.ini"));
    EXPECT_EQ(Search().FormState(), form);
    EXPECT_EQ(answers.Questions().size(), 1);
}

// A search over a large tree: the results reach the list while the window
// keeps answering, and Escape is answered at once.
class LargeSearchTest : public frametest::FrameFixture {
protected:
    static constexpr int Folders = 200;
    static constexpr int FilesPerFolder = 1000;
    // Every file and folder of the tree matches "*".
    static constexpr int Entries = Folders * (FilesPerFolder + 1);

    static void SetUpTestSuite()
    {
        FTree = new QTemporaryDir();
        ASSERT_TRUE(FTree->isValid());
        const QByteArray root = QFile::encodeName(FTree->path());
        for (int folder = 0; folder < Folders; ++folder) {
            const QByteArray dir = root + "/dir" + QByteArray::number(folder);
            ASSERT_EQ(::mkdir(dir.constData(), 0755), 0);
            for (int file = 0; file < FilesPerFolder; ++file) {
                const QByteArray path = dir + "/result_" + QByteArray::number(file) + ".dat";
                const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                ASSERT_GE(fd, 0) << path.constData();
                ::close(fd);
            }
        }
    }
    static void TearDownTestSuite()
    {
        delete FTree;
        FTree = nullptr;
    }

    void SetUp() override
    {
        SearchResultsModelMaker = [] { return std::make_unique<TFrmSearchFS>(); };
        FrameFixture::SetUp();
        const QStringList folders{FTree->path()};
        Frame->SearchShow(nullptr, &folders, slsForceLite);
        QObject::connect(Engine(), &TFindFileW::SearchFinish, [this] { ++Finishes; });
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        SearchResultsModelMaker = {};
    }

    TFrame2Search &Search() const { return Frame->Search(); }
    TFindFileWQM *Engine() const { return Frame->Controler()->SearchFindFile(); }
    TFrmSearchFS &Model() const { return dynamic_cast<TFrmSearchFS &>(*Frame->Controler()->ShellModelInUse()); }
    int RowsShown() const { return Frame->frmLVSyncsManager1->VirtualTree->model()->rowCount(); }

    void StartSearch()
    {
        Search().cboFileMasksLite->setCurrentText("*");
        Search().btnSearch->click();
        ASSERT_TRUE(Search().Running());
    }

    // Every listed result is a distinct entry of the tree, named by its
    // full path.
    void ExpectDistinctEntriesOfTheTree() const
    {
        const QString root = FTree->path() + u'/';
        QSet<QString> paths;
        for (int i = 0; i < Model().Count(); ++i) {
            const PFSItem item = Model().GetFSItem(i);
            const QString path = item->FullPath();
            ASSERT_TRUE(path.startsWith(root + "dir")) << path.toStdString();
            ASSERT_TRUE(path.endsWith(u'/' + item->DisplayName)) << path.toStdString();
            ASSERT_EQ(item->IsFolder, !item->DisplayName.startsWith("result_")) << path.toStdString();
            ASSERT_EQ(QFileInfo(path).isDir(), item->IsFolder) << path.toStdString();
            paths.insert(path);
        }
        EXPECT_EQ(paths.size(), Model().Count());
    }

    int Finishes = 0;

private:
    static inline QTemporaryDir *FTree = nullptr;
};

TEST_F(LargeSearchTest, EveryResultIsListedWhileTheWindowAnswers)
{
    TStallWatch watch;
    StartSearch();
    // The end is told once the results are sorted by name.
    ASSERT_TRUE(WaitUntil([&] { return Frame->stbLbl1->text() == "Search finished"; }, 1800000));
    EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
    EXPECT_EQ(Finishes, 1);
    ASSERT_EQ(Model().Count(), Entries);
    EXPECT_EQ(RowsShown(), Entries);
    ExpectDistinctEntriesOfTheTree();
    // Sorted by name once, after the end: folders first.
    QString first, last;
    Model().ListviewGetText(0, 0, first, 0);
    Model().ListviewGetText(quint32(Model().Count() - 1), 0, last, 0);
    EXPECT_EQ(first, "dir0");
    EXPECT_EQ(last, "result_999.dat");
    // The order made on a worker is the list's own sort by name.
    const auto names = [&] {
        QStringList texts;
        for (int i = 0; i < Model().Count(); ++i)
            texts << Model().GetFSItem(i)->DisplayName;
        return texts;
    };
    const QStringList sortedAside = names();
    Model().SortList(0);
    EXPECT_TRUE(sortedAside == names());
}

TEST_F(LargeSearchTest, EscapeIsAnsweredAtOnce)
{
    StartSearch();
    ASSERT_TRUE(WaitUntil([&] { return Model().Count() >= 20000 || Finishes > 0; }, 1800000));
    ASSERT_EQ(Finishes, 0) << "the search ended before it could be stopped";
    TStallWatch watch;
    QTest::keyClick(Search().cboFileMasksLite->lineEdit(), Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return Frame->stbLbl1->text() == "Search aborted"; }, 600000));
    QTest::qWait(500);
    EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
    EXPECT_EQ(Finishes, 1);
    EXPECT_LT(Model().Count(), Entries);
    EXPECT_EQ(RowsShown(), Model().Count());
    ExpectDistinctEntriesOfTheTree();
}

// Not a check: with QM_STALL_SEARCH naming a folder, prints the longest
// time the window went without answering while a search for "*" listed
// everything below it, and the resident memory each result added.
class SearchFiguresTest : public frametest::FrameFixture {
protected:
    void SetUp() override
    {
        SearchResultsModelMaker = [] { return std::make_unique<TFrmSearchFS>(); };
        FrameFixture::SetUp();
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        SearchResultsModelMaker = {};
    }
    static qint64 ResidentBytes()
    {
        QFile status(QStringLiteral("/proc/self/statm"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        return status.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
    }
};

TEST_F(SearchFiguresTest, StallFiguresOfASearch)
{
    const QString folder = qEnvironmentVariable("QM_STALL_SEARCH");
    if (folder.isEmpty())
        GTEST_SKIP() << "QM_STALL_SEARCH names no folder";
    const QStringList folders{folder};
    Frame->SearchShow(nullptr, &folders, slsForceLite);
    const qint64 before = ResidentBytes();
    TStallWatch watch;
    Frame->Search().cboFileMasksLite->setCurrentText("*");
    Frame->Search().btnSearch->click();
    ASSERT_TRUE(WaitUntil([&] { return Frame->stbLbl1->text() == "Search finished"; }, 3600000));
    const qint64 results = Frame->Controler()->Count();
    std::printf("%lld results, longest stall %lld ms, %lld bytes resident per result\n",
                static_cast<long long>(results), static_cast<long long>(watch.Longest().count()),
                static_cast<long long>(results > 0 ? (ResidentBytes() - before) / results : 0));
}

namespace {

// The most heap held while it watches, read every millisecond from a
// thread of its own (the sorts and freeing run on workers).
class THeapPeak {
public:
    THeapPeak()
        : FPeak(HeapInUse())
        , FThread([this] {
            while (!FStop) {
                const qint64 now = HeapInUse();
                qint64 peak = FPeak;
                while (now > peak && !FPeak.compare_exchange_weak(peak, now)) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    ~THeapPeak()
    {
        FStop = true;
        FThread.join();
    }
    qint64 Peak() const { return FPeak; }

private:
    std::atomic<qint64> FPeak;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

} // namespace

// One folder of many files, listed by the panel and then searched: a
// result costs the heap no more than the same entry listed.
class ResultCostTest : public frametest::FrameFixture {
protected:
    static constexpr int Files = 100000;

    static void SetUpTestSuite()
    {
        FTree = new QTemporaryDir();
        ASSERT_TRUE(FTree->isValid());
        const QByteArray root = QFile::encodeName(FTree->path());
        for (int file = 0; file < Files; ++file) {
            const QByteArray path = root + "/result_" + QByteArray::number(file) + ".dat";
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0) << path.constData();
            ::close(fd);
        }
    }
    static void TearDownTestSuite()
    {
        delete FTree;
        FTree = nullptr;
    }

    void SetUp() override
    {
        SearchResultsModelMaker = [] { return std::make_unique<TFrmSearchFS>(); };
        FrameFixture::SetUp();
        Frame->SetListInBackground(true);
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        SearchResultsModelMaker = {};
    }

    // The records of the last list are freed on a worker: the heap is
    // read once they are gone.
    static void WaitForFreedRecords() { ASSERT_TRUE(WaitUntil([] { return RecordDisposalsRunning() == 0; })); }

    static inline QTemporaryDir *FTree = nullptr;
};

TEST_F(ResultCostTest, AResultCostsNoMoreThanTheEntryListed)
{
    WaitForFreedRecords();
    qint64 listedPeak = 0;
    qint64 listedBefore = HeapInUse();
    {
        THeapPeak peak;
        Frame->ChangePath(FTree->path());
        ASSERT_TRUE(WaitUntil([&] {
            return !Frame->ListFilling() && !Frame->Controler()->ShellModelInUse()->BackgroundSortRunning();
        }, 600000));
        ASSERT_EQ(Frame->Controler()->Count(), Files + 1); // and the parent folder's row
        listedPeak = peak.Peak() - listedBefore;
    }
    Frame->ChangePath(path());
    ASSERT_TRUE(WaitUntil([&] { return !Frame->ListFilling(); }));
    WaitForFreedRecords();

    const QStringList folders{FTree->path()};
    Frame->SearchShow(nullptr, &folders, slsForceLite);
    qint64 foundPeak = 0;
    const qint64 foundBefore = HeapInUse();
    {
        THeapPeak peak;
        Frame->Search().cboFileMasksLite->setCurrentText("*");
        Frame->Search().btnSearch->click();
        ASSERT_TRUE(WaitUntil([&] { return Frame->stbLbl1->text() == "Search finished"; }, 600000));
        ASSERT_EQ(Frame->Controler()->Count(), Files);
        foundPeak = peak.Peak() - foundBefore;
    }
    std::printf("heap at the peak: %lld bytes a listed entry, %lld bytes a result\n",
                static_cast<long long>(listedPeak / Files), static_cast<long long>(foundPeak / Files));
    EXPECT_LE(foundPeak / Files, listedPeak / Files);
}

// A search whose walker is stuck on a hung mount: closing its tab goes at
// once, and the walker, left alone, ends when the mount answers.
class StuckSearchTest : public frametest::FrameFixture {
protected:
    void SetUp() override
    {
        SearchResultsModelMaker = [] { return std::make_unique<TFrmSearchFS>(); };
        FrameFixture::SetUp();
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        SearchResultsModelMaker = {};
    }
};

TEST_F(StuckSearchTest, ClosingTheSearchDoesNotWaitForItsWalker)
{
    // Every call on the mount takes 3 s: the walker is inside one at any time.
    auto mount = std::make_unique<TSlowMount>(pathOf("mnt"), 40, 3000);
    if (!mount->Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QStringList folders{pathOf("mnt/slow")};
    Frame->SearchShow(nullptr, &folders, slsForceLite);
    Frame->Search().cboFileMasksLite->setCurrentText("*");
    Frame->Search().btnSearch->click();
    ASSERT_TRUE(Frame->Search().Running());
    QTest::qWait(500);
    {
        TStallWatch watch;
        // What closing the search tab does with its page.
        Window.release()->deleteLater();
        Frame = nullptr;
        QTest::qWait(500);
        EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
    }
    mount.reset();
    EXPECT_TRUE(WaitUntil(ReapedThreadsGone));
}
