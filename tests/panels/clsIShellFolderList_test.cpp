/*
 * Drives the folder list model against real directories in a temporary folder and compares what it
 * lists, focuses, opens, renames, creates, drags and drops with expected rows and paths. A global
 * environment first points the desktop's lookup folders at its own; each test then connects a
 * fresh model to a host and an answer receiver, sets a path and reads rows back by caption. Slow
 * work is answered from worker threads through the event loop, so tests wait on a condition, or
 * drain the pool and turn the loop, before they check. Operation tests register a recording dialog
 * that notes what would run, and slow-mount tests count the calls made from the window's thread.
 */
#include "MenuDriver.h"
#include "ModelSelfCheck.h"
#include "ShellFolderListProbe.h"
#include "support/EventWait.h"
#include "support/SlowMount.h"
#include "support/StallWatch.h"
#include "support/TempDir.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/clsQMImageList.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/libShellNew.h"
#include "foundation/uOnlineStorageStatus.h"
#include "foundation/uSettings.h"
#include "panels/clsQMColumnHeader.h"
#include "foundation/uThumbRequestFormats.h"
#include "foundation/uThumbnails.h"
#include "panels/frmLVSyncsManager.h"
#include "panels/uFileOpInterfaces.h"
#include "panels/uItemMimeData.h"
#include "panels/uShellCtxtMenuManager.h"
#include "platform/FileNameCodec.h"
#include "platform/KnownFolders.h"
#include "support/PanelGlobals.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include "panels/uFolderSizeJob.h"
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <tuple>
#include <memory>

using namespace panels;
using platform::UniqueIDList;

namespace {

// The desktop's applications are replaced by one of the test's own (set
// before anything asks for them): a recorder script that writes the files
// it is given, one a line, is the default for plain text, so opening a
// text file starts nothing real. Thumbnails are cached in a folder of the
// test's own.
class DesktopEnvironment : public ::testing::Environment {
public:
    // Valid only between SetUp and TearDown, as Root() dereferences Folder. A test that waits for
    // this file has to remove it first, or it would see the record of an earlier one.
    static QString RecordFile() { return Root() + QStringLiteral("/record.txt"); }

    // The order matters: the folders and desktop files are written first, the environment
    // variables then point at them, and only after that are the settings loaded and the panel
    // globals built, so nothing these read comes from the user's own configuration.
    void SetUp() override
    {
        Folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(Folder->isValid());
        QDir(Root()).mkpath(QStringLiteral("data/applications"));
        QDir(Root()).mkpath(QStringLiteral("config"));
        QDir(Root()).mkpath(QStringLiteral("cache"));
        QDir(Root()).mkpath(QStringLiteral("system"));
        // XDG_DATA_DIRS is replaced below, which would hide the shared MIME database as well. The
        // link brings that one part of /usr/share back, so text/plain is still recognised while
        // the installed applications stay out of sight.
        ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/mime"), Root() + QStringLiteral("/system/mime")));
        const QString recorder = Root() + QStringLiteral("/recorder.sh");
        // The script writes to a ".part" file and renames it when done, so a test waiting for the
        // record to exist never reads half of it. The shell's printf repeats its format for each
        // argument: two files give two lines.
        Write(recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + RecordFile().toUtf8() + ".part' && mv '"
                            + RecordFile().toUtf8() + ".part' '" + RecordFile().toUtf8() + "'\n");
        // A file created through QFile has no execute permission. The owner's bit is added to the
        // permissions already there, as the Exec line below starts the script directly.
        QFile::setPermissions(recorder, QFile::permissions(recorder) | QFile::ExeOwner);
        // "%F" is replaced by the list of files being opened, each as an argument of its own,
        // which is what the script writes down.
        Write(Root() + QStringLiteral("/data/applications/qmrecorder.desktop"),
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.toUtf8()
                  + " %F\nMimeType=text/plain;\n");
        // The default is named by the desktop file's own name, so this text has to match the file
        // written to data/applications above.
        Write(Root() + QStringLiteral("/config/mimeapps.list"),
              "[Default Applications]\ntext/plain=qmrecorder.desktop\n");
        qputenv("XDG_DATA_HOME", QFile::encodeName(Root() + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Root() + QStringLiteral("/config")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Root() + QStringLiteral("/cache")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(Root() + QStringLiteral("/system")));
        // The "system" folder holds nothing but the MIME link, so no system-wide mimeapps.list can
        // add to or override the default written above.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(Root() + QStringLiteral("/system")));
        foundation::LoadSettings(Root() + QStringLiteral("/config/Quillenmark.ini"));
        InitPanelGlobals();
    }

    // The globals are finalized while the folder still exists; resetting the pointer then deletes
    // the folder with everything in it. In the other order, anything still kept under the cache or
    // config folder would lose its files first.
    void TearDown() override
    {
        FinalizePanelGlobals();
        Folder.reset();
    }

    // ASSERT_TRUE returns from the function it stands in, so a file that cannot be opened marks
    // the run as failed but does not stop the caller. The file is closed, and its content flushed,
    // when the local QFile goes out of scope.
    static void Write(const QString &Path, const QByteArray &Content)
    {
        QFile file(Path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Content);
    }

private:
    static QString Root() { return Folder->path(); }
    // Static because RecordFile() is called without an instance; the one environment object fills
    // and empties it.
    static inline std::unique_ptr<QTemporaryDir> Folder;
};

// Registered while static variables are initialized, thus before the tests run. GoogleTest takes
// ownership of the object, so it is not deleted here; the variable exists only to make the call
// happen.
[[maybe_unused]] const auto *const Environment = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);


// A request count of zero says that no request is left, not that the results have been handled.
// The first turn of the event loop delivers what is posted, the second what handling it may have
// posted in turn.
void WaitForRequestsToDrain()
{
    ASSERT_TRUE(WaitUntil([] { return foundation::GlobalThreadManager().RequestCount() == 0; }));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Writes a square PNG whose pixels vary with their position. The remainders keep each colour
// within a byte: at x = 300, y = 2 the colour is (44, 2, 88), as 300 - 256 = 44 and 600 - 512 =
// 88.
void WritePicture(const QString &Path, int Size)
{
    QImage picture(Size, Size, QImage::Format_RGB32);
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    ASSERT_TRUE(picture.save(Path, "PNG"));
}

// Base of the tests: a temporary folder, plus one model with its host and receiver. The helpers
// address rows by caption instead of by number, so a test does not depend on where sorting puts an
// entry.
class ShellFolderListTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // The receiver gets the model's address before InitFS hands the receiver over, so it is
        // complete by the time the model can send it anything.
        Receiver.Model = &Model;
        Model.InitFS(&Host, &Receiver);
    }

    // A folder with sub-folders, files of known sizes and hidden entries.
    void MakeFixture()
    {
        // The names tell the orders apart: comparing digits as characters would put Beta10 before
        // beta9 and file10 before file9. The sizes 10, 20 and 30 belong to file9, File1 and
        // file10, so sorting by size differs from sorting by name.
        makeDir(QStringLiteral("alpha"));
        makeDir(QStringLiteral("Beta10"));
        makeDir(QStringLiteral("beta9"));
        makeDir(QStringLiteral(".dotdir"));
        writeFile(QStringLiteral("file10.txt"), QByteArray(30, 'x'));
        writeFile(QStringLiteral("file9.txt"), QByteArray(10, 'x'));
        writeFile(QStringLiteral("File1.txt"), QByteArray(20, 'x'));
        writeFile(QStringLiteral(".hidden"), QByteArray(5, 'x'));
    }

    // InitFSItems takes an inclusive range, here one row, and prepares its details before the text
    // is read. The text starts out empty, so a cell the model does not fill comes back as an empty
    // string.
    QString Cell(int Index, int Column)
    {
        Model.InitFSItems(Index, Index);
        QString text;
        Model.ListviewGetText(quint32(Index), Column, text, 0);
        return text;
    }

    // One column of the whole list from top to bottom, the ".." row included, so an expected list
    // has to name that row too.
    QStringList Rows(int Column = 0)
    {
        QStringList rows;
        for (int i = 0; i < Model.Count(); ++i)
            rows.append(Cell(i, Column));
        return rows;
    }

    // Gives an empty string when no item is focused, so a lost focus fails a comparison instead of
    // dereferencing null.
    QString FocusedCaption()
    {
        const PFSItem item = Model.GetFSItemFocused();
        return item ? item->DisplayName : QString();
    }

    // Exact, case-sensitive search that returns the first match, or -1 when there is none. Callers
    // that go on to use the row as an index check for -1 first or rely on the entry having just
    // been created.
    int IndexOf(const QString &Caption)
    {
        for (int i = 0; i < Model.Count(); ++i)
            if (Model.GetFSItem(i)->DisplayName == Caption)
                return i;
        return -1;
    }

    // Opening acts on the focused item, since the double click is passed no row; hence the focus
    // comes first. If focusing fails, the assertion leaves this helper before anything is opened.
    void Open(const QString &Caption)
    {
        ASSERT_TRUE(Model.SetFocusedItem(IndexOf(Caption), false)) << Caption.toStdString();
        Model.ListViewDblClick();
    }

    // The host is declared before the model and is therefore destroyed after it, so the model can
    // still reach its host while it is being torn down.
    TfrmLVSyncsManager Host;
    TShellFolderListProbe Model;
    TAnswerReceiver Receiver;
};

// One listing: the sort and filter settings applied before the folder is read, and the captions
// expected from top to bottom.
struct ListingCase {
    const char *Name;
    int Column;
    bool Ascending;
    bool SortFolders;
    bool ShowHidden;
    QStringList Expected;
};

class ShellFolderListingTest : public ShellFolderListTest, public ::testing::WithParamInterface<ListingCase> {};

// Folders come first in either direction and, unless folders are sorted
// too, by name; names compare with digit runs as numbers and without
// regard to case; the ".." entry leads.
TEST_P(ShellFolderListingTest, ListsFolderInColumnOrder)
{
    // The settings are made before SetPath, so the very first listing has to honour them without a
    // separate call to sort.
    const ListingCase &c = GetParam();
    MakeFixture();
    Model.SetSortColumnIndex(c.Column);
    Model.SetSortOrderAsc(c.Ascending);
    Model.SetbSortFolders(c.SortFolders);
    Model.bShowHiddenSystem = c.ShowHidden;
    ASSERT_TRUE(Model.SetPath(path(), true));
    EXPECT_EQ(Rows(), c.Expected);
    // The host keeps a row count of its own; it has to agree with the model's, ".." included.
    EXPECT_EQ(Host.ItemsCount(), quint32(c.Expected.size()));
    EXPECT_EQ(Model.Path, path());
    EXPECT_EQ(Model.Address, path());
    EXPECT_EQ(Model.DisplayName, QDir(path()).dirName());
    EXPECT_MODEL_CONSISTENT(Model);
}

const QString Up = QStringLiteral("..");

// With SortFolders off, a descending order turns only the files round: the folders stay alpha,
// beta9, Beta10. "NameDescendingFoldersToo" turns them as well, giving Beta10, beta9, alpha. By
// size, file9 (10), File1 (20) and file10 (30) follow each other. The Name field becomes part of
// the test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Columns, ShellFolderListingTest,
    ::testing::Values(
        ListingCase{"NameAscending", 0, true, false, false,
                    {Up, "alpha", "beta9", "Beta10", "File1.txt", "file9.txt", "file10.txt"}},
        ListingCase{"NameDescending", 0, false, false, false,
                    {Up, "alpha", "beta9", "Beta10", "file10.txt", "file9.txt", "File1.txt"}},
        ListingCase{"NameDescendingFoldersToo", 0, false, true, false,
                    {Up, "Beta10", "beta9", "alpha", "file10.txt", "file9.txt", "File1.txt"}},
        ListingCase{"SizeAscending", 2, true, false, false,
                    {Up, "alpha", "beta9", "Beta10", "file9.txt", "File1.txt", "file10.txt"}},
        ListingCase{"SizeDescending", 2, false, false, false,
                    {Up, "alpha", "beta9", "Beta10", "file10.txt", "File1.txt", "file9.txt"}},
        ListingCase{"HiddenShown", 0, true, false, true,
                    {Up, ".dotdir", "alpha", "beta9", "Beta10", ".hidden", "File1.txt", "file9.txt", "file10.txt"}}),
    [](const ::testing::TestParamInfo<ListingCase> &Info) { return std::string(Info.param.Name); });

// Compares the columns of the ".." row, a folder and a file. Row 0 is the ".." entry: its size
// cell is empty although its LVSize is -2, so that number must not reach the display.
TEST_F(ShellFolderListTest, CellTextsOfEachKindOfRow)
{
    MakeFixture();
    ASSERT_TRUE(Model.SetPath(path(), true));
    const int folder = IndexOf(QStringLiteral("alpha"));
    const int file = IndexOf(QStringLiteral("file10.txt"));
    EXPECT_EQ(Cell(0, 2), QString());
    EXPECT_EQ(Cell(0, 3), QStringLiteral("[up]"));
    // The ".." record carries the name of the folder it leads to: for a listing of /tmp/abc that
    // is "tmp".
    EXPECT_EQ(Model.GetFSItem(0)->Texts().TypeName, QFileInfo(path()).dir().dirName());
    EXPECT_EQ(Model.GetFSItem(0)->LVSize, -2);
    EXPECT_EQ(Cell(folder, 2), QStringLiteral("[folder]"));
    // The expected text comes from the same formatter the program uses, so the check rests on the
    // 30 bytes and not on how a size is spelled.
    EXPECT_EQ(Cell(file, 2), foundation::FormatFileSize(0, 30));
    EXPECT_TRUE(Cell(file, 3).contains(QStringLiteral("text")));
    EXPECT_FALSE(Cell(file, 4).isEmpty());
    EXPECT_TRUE(Cell(file, 7).contains(QLatin1Char('A')));

    // Count() is one past the last row. The call must leave the caller's string as it was, not
    // clear it, which a string that started out empty could not show.
    QString untouched = QStringLiteral("unchanged");
    Model.ListviewGetText(quint32(Model.Count()), 0, untouched, 0);
    EXPECT_EQ(untouched, QStringLiteral("unchanged"));
}

// The name is shown with replacement characters, yet the item keeps its
// bytes: its name and path name the very same file.
TEST_F(ShellFolderListTest, NameThatIsNotUtf8KeepsItsBytes)
{
    // In UTF-8 the byte E9 opens a sequence of three bytes, and the "." after it cannot continue
    // one. The byte therefore decodes to the replacement character U+FFFD, the caption searched
    // for below.
    const QByteArray rawName("caf\xE9.txt");
    const QByteArray rawPath = QFile::encodeName(path()) + '/' + rawName;
    // Created through the system call because the raw byte has to reach the file system; encoding
    // the displayed text would write the three bytes of U+FFFD instead.
    const int fd = ::open(rawPath.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_TRUE(Model.SetPath(path(), true));
    const int index = IndexOf(QStringLiteral("caf\uFFFD.txt"));
    ASSERT_GE(index, 0);
    EXPECT_EQ(Model.GetFSItem(index)->FileData.cFileName, rawName);
    // GetItemName returns text, with true the full path and with false the name alone. Turning
    // that text back into bytes must give E9 again, so the text form has to carry the undecodable
    // byte along.
    EXPECT_EQ(platform::TextToFileName(Model.GetItemName(index, true)), rawPath);
    EXPECT_EQ(platform::TextToFileName(Model.GetItemName(index, false)), rawName);
    EXPECT_EQ(foundation::PIDLToPath(Model.GetFSItem(index)->FullID.get()), rawPath);
}

// Walks through the ways to move: double click, Back, the Backspace key, a relative path and the
// ".." row. Going up has to focus the folder just left, so the user can step straight back into
// it.
TEST_F(ShellFolderListTest, GoesIntoUpAndToTypedPlaces)
{
    MakeFixture();
    writeFile(QStringLiteral("alpha/inner/deep.txt"));
    ASSERT_TRUE(Model.SetPath(path(), true));

    Open(QStringLiteral("alpha"));
    EXPECT_EQ(Model.Path, pathOf(QStringLiteral("alpha")));
    EXPECT_EQ(Model.GetFSItem(0)->DisplayName, Up);
    EXPECT_EQ(Model.GetFSItem(0)->Texts().TypeName, QDir(path()).dirName());

    Model.Back();
    EXPECT_EQ(Model.Path, path());
    EXPECT_EQ(FocusedCaption(), QStringLiteral("alpha"));
    EXPECT_MODEL_CONSISTENT(Model);

    int backspace = Qt::Key_Backspace;
    Open(QStringLiteral("alpha"));
    Model.ListViewKeyDown(backspace, {});
    EXPECT_EQ(Model.Path, path());

    // The text is not absolute, so it is taken from the listed folder, here the temporary folder
    // itself. Two levels are entered in one step.
    EXPECT_TRUE(Model.SetPath(QStringLiteral("alpha/inner"), true));
    EXPECT_EQ(Model.Path, pathOf(QStringLiteral("alpha/inner")));
    Open(Up);
    EXPECT_EQ(Model.Path, pathOf(QStringLiteral("alpha")));
    EXPECT_EQ(FocusedCaption(), QStringLiteral("inner"));
    EXPECT_MODEL_CONSISTENT(Model);

    // The path ends at the NUL character: "beta9", NUL, "/ignored" leads to beta9, and the rest
    // must not make the path count as missing.
    const QString withNul = path() + QStringLiteral("/beta9") + QChar(u'\0') + QStringLiteral("/ignored");
    EXPECT_TRUE(Model.SetPath(withNul, true));
    EXPECT_EQ(Model.Path, pathOf(QStringLiteral("beta9")));
}

// A path that names a file is answered as reached, with its folder listed. Both forms are tried,
// text and ID list; moving into alpha between them makes sure that the second call has to move.
TEST_F(ShellFolderListTest, FilePathListsItsFolderWithTheFileFocused)
{
    MakeFixture();
    const QString file = pathOf(QStringLiteral("file9.txt"));
    EXPECT_TRUE(Model.SetPath(file, true));
    EXPECT_EQ(Model.Path, path());
    EXPECT_EQ(FocusedCaption(), QStringLiteral("file9.txt"));

    ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("alpha")), true));
    // PathToPIDL hands over a list the caller must free, which UniqueIDList does; SetPath is only
    // lent the pointer.
    const UniqueIDList fileID(foundation::PathToPIDL(pathOf(QStringLiteral("File1.txt"))));
    EXPECT_TRUE(Model.SetPath(fileID.get(), nullptr, 0));
    EXPECT_EQ(Model.Path, path());
    EXPECT_EQ(FocusedCaption(), QStringLiteral("File1.txt"));
}

// In the background the location is taken at once, with an empty list;
// the entries arrive through the event loop and leave the list as a
// listing on the spot would: sorted, counted, the file asked for focused.
// A folder this large is read by several threads, each a part of its
// entries: every visible entry comes once, hidden ones stay out, and the
// details are each entry's own.
TEST_F(ShellFolderListTest, LargeFolderListsEveryEntryOnce)
{
    // Each entry's kind, size and visibility follow from its number. Multiples of 97 are hidden,
    // multiples of 50 are folders, and other entries hold i % 13 bytes: f100 is a folder, f30 a
    // file of 4 bytes, .97 a hidden file. Of the 12000 entries 124 are hidden, leaving 11876 to be
    // listed.
    QStringList expected;
    for (int i = 0; i < 12000; ++i) {
        const QString name = QStringLiteral("%1%2").arg(i % 97 == 0 ? "." : "f").arg(i);
        if (i % 50 == 0)
            makeDir(name);
        else
            writeFile(name, QByteArray(i % 13, 'x'));
        if (!name.startsWith(QLatin1Char('.')))
            expected.append(name);
    }
    ASSERT_TRUE(Model.SetPath(path(), true));
    QStringList listed;
    // Starts at 1 to pass over the ".." row. The number is read back from the caption without its
    // first letter, so a record that got another entry's size or kind shows up at once.
    for (int i = 1; i < Model.Count(); ++i) {
        const PFSItem item = Model.GetFSItem(i);
        listed.append(item->DisplayName);
        const int number = item->DisplayName.mid(1).toInt();
        EXPECT_EQ(item->IsFolder, number % 50 == 0) << item->DisplayName.toStdString();
        if (!item->IsFolder) {
            EXPECT_EQ(item->FileData.nFileSize, quint64(number % 13)) << item->DisplayName.toStdString();
        }
    }
    // The model orders digit runs as numbers, std::sort by character, so both lists are brought
    // into the same order. As duplicates survive sorting, an entry listed twice fails the
    // comparison just as a missing one does.
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    // Compared inside EXPECT_TRUE so that a failure prints the two counts and not two lists of
    // nearly twelve thousand names.
    EXPECT_TRUE(listed == expected) << listed.size() << " listed, " << expected.size() << " expected";
    EXPECT_MODEL_CONSISTENT(Model);
}

TEST_F(ShellFolderListTest, BackgroundListingFillsTheListLater)
{
    MakeFixture();
    ASSERT_TRUE(Model.SetPath(path(), true));
    // The counters of a listing made on the spot serve as the reference for the background one.
    // The move to alpha that follows makes the model leave the folder, so the later SetPath has to
    // read it again.
    const std::tuple<qint64, qint64, qint64> counters{Model.NbrOfFolders, Model.NbrOfFiles, Model.TotFileSize};
    ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("alpha")), true));
    int filled = 0;
    Model.OnBackgroundListingDone = [&filled](QObject *) { ++filled; };
    Model.ListInBackground = true;
    // No event has been processed between this call and the checks below it, so they see the state
    // before any record arrived: new location, no rows, listing under way.
    ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("file9.txt")), true));
    EXPECT_EQ(Model.Path, path());
    EXPECT_EQ(Model.Count(), 0);
    EXPECT_EQ(Host.ItemsCount(), 0u);
    EXPECT_TRUE(Model.BackgroundListingRunning());

    ASSERT_TRUE(WaitUntil([&filled] { return filled > 0; }));
    EXPECT_FALSE(Model.BackgroundListingRunning());
    EXPECT_EQ(Rows(), QStringList({Up, "alpha", "beta9", "Beta10", "File1.txt", "file9.txt", "file10.txt"}));
    EXPECT_EQ(Host.ItemsCount(), 7u);
    EXPECT_EQ(std::make_tuple(Model.NbrOfFolders, Model.NbrOfFiles, Model.TotFileSize), counters);
    EXPECT_EQ(FocusedCaption(), QStringLiteral("file9.txt"));
    // One more turn of the event loop after the list was filled: a second announcement of the same
    // listing would be counted here.
    QCoreApplication::processEvents();
    EXPECT_EQ(filled, 1);
}

// Whatever comes while the entries are read wins: a move elsewhere, a
// re-read (the folder watcher's refresh) or closing the model drops the
// background records for good, and the list keeps what came later.
TEST_F(ShellFolderListTest, BackgroundListingGivesWayToLaterSteps)
{
    MakeFixture();
    const QString other = makeDir(QStringLiteral("other"));
    writeFile(QStringLiteral("other/o.txt"));
    const QStringList fixture{Up, "alpha", "beta9", "Beta10", "other", "File1.txt", "file9.txt", "file10.txt"};
    // Each case pairs a step with the path and rows that have to remain. The step runs before the
    // event loop turns, so the background records cannot have been taken into the list by then.
    const struct {
        const char *Name;
        std::function<void()> Step;
        QString Path;
        QStringList Rows;
    } cases[] = {
        {"move elsewhere", [&] { Model.SetPath(other, true); }, other, {Up, "o.txt"}},
        {"re-read",
         [&] {
             writeFile(QStringLiteral("new.txt"));
             Model.ReReadSource();
         },
         path(),
         {Up, "alpha", "beta9", "Beta10", "other", "File1.txt", "file9.txt", "file10.txt", "new.txt"}},
        {"closing", [&] { Model.CloseFS(); }, path(), {}},
    };
    for (const auto &c : cases) {
        int filled = 0;
        Model.OnBackgroundListingDone = [&filled](QObject *) { ++filled; };
        Model.ListInBackground = true;
        ASSERT_TRUE(Model.SetPath(path(), true)) << c.Name;
        // Switched off so that the step's own listing is made on the spot. Left on, the step would
        // start a new background listing and the check that none is running would fail.
        Model.ListInBackground = false;
        c.Step();
        EXPECT_FALSE(Model.BackgroundListingRunning()) << c.Name;
        // Waiting for the pool and then turning the event loop gives the dropped listing every
        // chance to arrive. Without that, a count of zero would only mean that it had not come
        // yet.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(filled, 0) << c.Name;
        EXPECT_EQ(Model.Path, c.Path) << c.Name;
        EXPECT_EQ(Rows(), c.Rows) << c.Name;
        // The closing step leaves the model shut, so it is connected again for whatever case comes
        // next.
        Model.InitFS(&Host, &Receiver);
    }
}

// A model destroyed while its worker reads never hears from it.
TEST_F(ShellFolderListTest, ModelDestroyedWhileListingInTheBackground)
{
    MakeFixture();
    auto model = std::make_unique<TShellFolderListProbe>();
    model->InitFS(&Host, nullptr);
    model->ListInBackground = true;
    int filled = 0;
    model->OnBackgroundListingDone = [&filled](QObject *) { ++filled; };
    ASSERT_TRUE(model->SetPath(path(), true));
    // Destroyed before the event loop turns, so whatever the worker sends can only find a model
    // that is gone. The counter was declared outside the model and stays valid for the callback.
    model.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(filled, 0);
}

// Silent is passed on as the second argument of SetPath; Questions is the number of dialogs the
// user may then see.
struct MissingPathCase {
    const char *Name;
    bool Silent;
    int Questions;
};

class ShellFolderMissingPathTest : public ShellFolderListTest,
                                   public ::testing::WithParamInterface<MissingPathCase> {};

// The model lands on the nearest existing ancestor, says so by its answer,
// and asks the user at most once.
TEST_P(ShellFolderMissingPathTest, LandsOnNearestExistingAncestor)
{
    MakeFixture();
    // While this object lives, it answers the task dialogs and keeps what they asked, so no window
    // opens and the questions can be counted. In alpha/x/y/z the parts x, y and z are missing,
    // which leaves alpha as the place to land.
    foundation::TScriptedTaskDialogAnswers answers;
    EXPECT_FALSE(Model.SetPath(pathOf(QStringLiteral("alpha/x/y/z")), GetParam().Silent));
    EXPECT_EQ(Model.Path, pathOf(QStringLiteral("alpha")));
    EXPECT_EQ(answers.Questions().size(), GetParam().Questions);
}

INSTANTIATE_TEST_SUITE_P(Modes, ShellFolderMissingPathTest,
                         ::testing::Values(MissingPathCase{"Asked", false, 1}, MissingPathCase{"Silent", true, 0}),
                         [](const ::testing::TestParamInfo<MissingPathCase> &Info) {
                             return std::string(Info.param.Name);
                         });

// A file where a folder is expected ends the walk at the file's folder.
TEST_F(ShellFolderListTest, PathThroughAFileEndsAtThatFile)
{
    MakeFixture();
    EXPECT_FALSE(Model.SetPath(pathOf(QStringLiteral("file9.txt/sub")), true));
    EXPECT_EQ(Model.Path, path());
    EXPECT_EQ(FocusedCaption(), QStringLiteral("file9.txt"));
}

// A folder removed after its list was taken cannot be listed: its parent
// is, and the answer says the place was not reached.
TEST_F(ShellFolderListTest, FolderGoneSinceFallsBackToParent)
{
    MakeFixture();
    // The ID list is made while the folder still exists and used after its removal, which is how a
    // location remembered by the program goes stale.
    const UniqueIDList gone(foundation::PathToPIDL(pathOf(QStringLiteral("beta9"))));
    ASSERT_TRUE(QDir(pathOf(QStringLiteral("beta9"))).removeRecursively());
    EXPECT_FALSE(Model.SetPath(gone.get(), nullptr, 0));
    EXPECT_EQ(Model.Path, path());
    EXPECT_EQ(IndexOf(QStringLiteral("beta9")), -1);
}

// The desktop is the root of the tree: its ID list is empty, its first row is an ordinary item,
// and Back leaves the model there. The computer folder below it has an address but no place on
// disk, hence the check for a virtual folder; it lists "/".
TEST_F(ShellFolderListTest, DesktopHasNoParentEntryAndBackStaysThere)
{
    ASSERT_TRUE(Model.SetPath(foundation::DesktopPIDL, nullptr, 0));
    ASSERT_GT(Model.Count(), 0);
    EXPECT_FALSE(Model.GetFSItem(0)->IsUpDir);
    Model.Back();
    EXPECT_TRUE(platform::ILIsEmpty(Model.FullPIDL.get()));
    const int computer = IndexOf(QStringLiteral("Computer"));
    ASSERT_NE(computer, -1);

    Open(QStringLiteral("Computer"));
    EXPECT_EQ(Model.Address, QStringLiteral("Computer"));
    EXPECT_TRUE(Model.PathIsVirtualFolder);
    EXPECT_NE(IndexOf(QStringLiteral("/")), -1) << Rows().join(u',').toStdString();
    EXPECT_MODEL_CONSISTENT(Model);
    Model.Back();
    EXPECT_EQ(FocusedCaption(), QStringLiteral("Computer"));
}

TEST_F(ShellFolderListTest, SortingKeepsTheFocusAndBreaksTiesByName)
{
    writeFile(QStringLiteral("b.txt"), "12345");
    writeFile(QStringLiteral("a.txt"), "12345");
    writeFile(QStringLiteral("c.txt"), "123456789");
    ASSERT_TRUE(Model.SetPath(path(), true));
    ASSERT_TRUE(Model.SetFocusedItem(IndexOf(QStringLiteral("b.txt")), false));
    Model.SetSortOrderAsc(false);
    Model.SortList(2);
    EXPECT_EQ(Rows(), (QStringList{Up, "c.txt", "a.txt", "b.txt"}));
    EXPECT_EQ(FocusedCaption(), QStringLiteral("b.txt"));
    // Each record stores its own row. Sorting moves the records, so these numbers have to be
    // written anew, or lookups that start from a record would hit the wrong row.
    for (int i = 0; i < Model.Count(); ++i)
        EXPECT_EQ(Model.GetFSItem(i)->IndexInList, i);
    EXPECT_MODEL_CONSISTENT(Model);
}

TEST_F(ShellFolderListTest, HintsAndLanguageChange)
{
    MakeFixture();
    ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("alpha")), true));
    QString hint;
    Model.GetHintText(0, hint);
    EXPECT_EQ(hint, QStringLiteral("Go to parent folder (%1)").arg(QDir(path()).dirName()));

    ASSERT_TRUE(Model.SetPath(path(), true));
    const int file = IndexOf(QStringLiteral("file9.txt"));
    Model.InitFSItems(file, file);
    Model.GetHintText(quint32(file), hint);
    EXPECT_TRUE(hint.startsWith(QStringLiteral("file9.txt\n"))) << hint.toStdString();
    // The tip shown is also kept in the record, which is what the language change has to clear,
    // because the text is in the old language.
    EXPECT_EQ(Model.GetFSItem(file)->Texts().sInfoTip, hint);

    // Forgetting the tips makes no record bigger: a large folder's records
    // mostly have no extras.
    const auto withExtras = [&] {
        int count = 0;
        for (int i = 0; i < Model.Count(); ++i)
            count += Model.GetFSItem(i)->HasExtras() ? 1 : 0;
        return count;
    };
    const int before = withExtras();
    // At least one record must be without extras, or the comparison at the end could not notice
    // extras being added to it.
    ASSERT_LT(before, Model.Count());
    Model.LanguageHasChanged();
    // The loop reads Texts() of every row before the extras are counted again, so a mere read must
    // not create them either.
    for (int i = 0; i < Model.Count(); ++i)
        EXPECT_TRUE(Model.GetFSItem(i)->Texts().sInfoTip.isEmpty());
    EXPECT_EQ(withExtras(), before);
}

// An entry to create and whether its icon has to be requested from the background instead of being
// known at once.
struct IconCase {
    const char *Name;
    const char *Entry;
    bool Folder;
    bool Requested;
};

// The files of these cases share the same script content, so the name alone decides: notes.txt is
// taken as text although it starts like a shell script, while "script" has no extension to go by.
class ShellFolderIconTest : public ShellFolderListTest, public ::testing::WithParamInterface<IconCase> {};

// Files of a known type take their type's icon at once; folders and names
// whose type only the content tells wait for their own.
TEST_P(ShellFolderIconTest, IconComesAtOnceOrInTheBackground)
{
    const IconCase &c = GetParam();
    if (c.Folder)
        makeDir(QString::fromLatin1(c.Entry));
    else
        writeFile(QString::fromLatin1(c.Entry), "#!/bin/sh\n");
    ASSERT_TRUE(Model.SetPath(path(), true));
    const int index = IndexOf(QString::fromLatin1(c.Entry));
    Model.CreateRightIcone(index);
    const PFSItem item = Model.GetFSItem(index);
    // Read before the event loop turns, so the flag still shows whether a request is pending.
    // After the drain it has to be cleared, and an icon set in either case.
    EXPECT_EQ(item->IconIsExtracting, c.Requested);
    WaitForRequestsToDrain();
    EXPECT_FALSE(item->IconIsExtracting);
    EXPECT_GE(item->ImageIndex, 0);
    // The map gives 0 for a kind of request never answered, so this also proves that no needless
    // request was made for a known type.
    EXPECT_EQ(Receiver.Answers.value(foundation::IconThreadRequestID), c.Requested ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShellFolderIconTest,
                         ::testing::Values(IconCase{"TextFile", "notes.txt", false, false},
                                           IconCase{"Folder", "photos", true, true},
                                           IconCase{"NoExtension", "script", false, true},
                                           IconCase{"Launcher", "tool.desktop", false, true}),
                         [](const ::testing::TestParamInfo<IconCase> &Info) { return std::string(Info.param.Name); });

// The second call comes while the first request is pending and has to report success without
// starting another, so a single answer arrives. The ".." row also answers true, with no request of
// its own.
TEST_F(ShellFolderListTest, ThumbnailIsAskedOnce)
{
    WritePicture(pathOf(QStringLiteral("picture.png")), 64);
    ASSERT_TRUE(Model.SetPath(path(), true));
    const int index = IndexOf(QStringLiteral("picture.png"));
    EXPECT_TRUE(Model.GenerateThumbnail(quint32(index), false));
    EXPECT_TRUE(Model.GenerateThumbnail(quint32(index), false));
    EXPECT_TRUE(Model.GenerateThumbnail(0, true)) << "the parent entry has its picture already";
    const PFSItem item = Model.GetFSItem(index);
    // Holding the record's pointer across the wait is possible because the list is not read again
    // in between; a new listing would free it.
    ASSERT_TRUE(WaitUntil([item] { return item->ThumbExtractionStatus == tesExtractedIfAny; }));
    WaitForRequestsToDrain();
    EXPECT_EQ(Receiver.Answers.value(foundation::ThumbnailThreadRequestID), 1);
    EXPECT_TRUE(item->HasThumbnail());
    EXPECT_FALSE(item->ThumbIsForViewOnly);
}

// Navigating while thumbnails are made: answers for the records of the
// folder left never touch the new list (run under AddressSanitizer too).
TEST_F(ShellFolderListTest, NavigationWhileThumbnailsAreMade)
{
    // Twenty-four pictures of 600 by 600 pixels are enough work to have requests open when the
    // model moves on. Each round turns the event loop only once before leaving, so answers come in
    // for records already freed.
    makeDir(QStringLiteral("pictures"));
    for (int i = 0; i < 24; ++i)
        WritePicture(pathOf(QStringLiteral("pictures/p%1.png").arg(i)), 600);
    writeFile(QStringLiteral("other/a.txt"));

    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("pictures")), true));
        for (int i = 0; i < Model.Count(); ++i)
            Model.GenerateThumbnail(quint32(i), true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("other")), true));
    }
    WaitForRequestsToDrain();
    // Two rows, ".." and a.txt. The text file must show no sign of a thumbnail that was made for a
    // picture at the same row.
    ASSERT_EQ(Model.Count(), 2);
    EXPECT_EQ(Model.GetFSItem(1)->ThumbExtractionStatus, tesNothing);
    EXPECT_FALSE(Model.GetFSItem(1)->HasThumbnail());
}

// An answer whose item has left the list is dropped without reading the
// freed record; one whose item now names another place is dropped too.
TEST_F(ShellFolderListTest, StaleAnswersAreIgnored)
{
    writeFile(QStringLiteral("one/a.txt"));
    writeFile(QStringLiteral("two/b.txt"));
    ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("one")), true));
    // The record belongs to the list and is freed by the next SetPath. What the test needs later
    // is taken now: a copy of the ID list and the address as a plain number, which is compared but
    // never followed.
    const PFSItem left = Model.GetFSItem(IndexOf(QStringLiteral("a.txt")));
    const UniqueIDList leftID(platform::ILClone(left->FullID.get()));
    const quint64 leftIdentity = quint64(quintptr(left));
    ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("two")), true));

    // Builds a thumbnail answer by hand and passes it straight to the model's callback, with no
    // worker involved. The answer stays the caller's and is deleted here, so the model has to take
    // what it wants from it during the call.
    const auto deliver = [this](quint64 Identity, PCItemIDList PIDL) {
        auto *answer = new foundation::TThumbnailThreadRequest;
        answer->SetItem(Identity);
        answer->SetPIDL(PIDL);
        answer->ThumbRqstFrmt.Bitmap = QImage(8, 8, QImage::Format_ARGB32);
        foundation::TWMThreadRequest message(foundation::WM_COMMONTHREADCALLBACK,
                                             foundation::ThumbnailThreadRequestID, answer);
        Model.WMCommonThreadCallback(message);
        delete answer;
    };
    deliver(leftIdentity, leftID.get());
    const PFSItem current = Model.GetFSItem(IndexOf(QStringLiteral("b.txt")));
    // The address belongs to a live record, but the ID list names the file of the folder left.
    // This happens when a new record is allocated where an old one was, so an address alone must
    // not be enough to accept an answer.
    deliver(quint64(quintptr(current)), leftID.get());
    EXPECT_EQ(current->ThumbExtractionStatus, tesNothing);
    EXPECT_FALSE(current->HasThumbnail());

    // The counterpart: address and ID list both match, so this answer has to be taken. It shows
    // that the two before were refused for what they named and not for how they were built.
    deliver(quint64(quintptr(current)), current->FullID.get());
    EXPECT_EQ(current->ThumbExtractionStatus, tesExtractedIfAny);
    EXPECT_TRUE(current->HasThumbnail());
}

// An answer finds its item by the row it was asked from when the item is
// still there, and anywhere in the list when the list changed order since.
TEST_F(ShellFolderListTest, AnswersFindTheirItemWhereverTheListPutIt)
{
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        writeFile(QString::fromLatin1(name));
    ASSERT_TRUE(Model.SetPath(path(), true));
    // AskedFrom is turned into the row stored with the answer: -2 stands for the item's own row,
    // -3 for that of c.txt, other values are used as they are. With the rows "..", a, b, c the
    // tags are 2, 3, 1000 and -1.
    const struct {
        const char *Name;
        int AskedFrom;
    } cases[] = {{"its row", -2}, {"another item's row", -3}, {"a row past the list", 1000}, {"no row", -1}};
    int delivered = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const int row = IndexOf(QStringLiteral("b.txt"));
        const PFSItem item = Model.GetFSItem(row);
        // Put back so that each case starts from an item without a thumbnail; otherwise the status
        // left by the case before would satisfy the check.
        item->ThumbExtractionStatus = tesNothing;
        auto *answer = new foundation::TThumbnailThreadRequest;
        answer->SetItem(quint64(quintptr(item)));
        answer->SetPIDL(item->FullID.get());
        answer->SetTag(c.AskedFrom == -2 ? row : c.AskedFrom == -3 ? IndexOf(QStringLiteral("c.txt")) : c.AskedFrom);
        // The height grows with each delivery, 8, 9, 10 and then 11, so the check below proves
        // that this very bitmap arrived and not one left from an earlier case.
        answer->ThumbRqstFrmt.Bitmap = QImage(8, 8 + delivered, QImage::Format_ARGB32);
        foundation::TWMThreadRequest message(foundation::WM_COMMONTHREADCALLBACK,
                                             foundation::ThumbnailThreadRequestID, answer);
        Model.WMCommonThreadCallback(message);
        delete answer;
        EXPECT_EQ(item->ThumbExtractionStatus, tesExtractedIfAny);
        EXPECT_EQ(item->Texts().ThumbRqstFrmt->Bitmap.height(), 8 + delivered);
        ++delivered;
    }
}

// A sync client that reports every file of its roots as kept on the
// device.
class TFakeOnlineStorage : public foundation::TOnlineStorageProvider {
public:
    explicit TFakeOnlineStorage(QString Root) : FRoot(std::move(Root)) {}
    QStringList LoadRoots() const override { return {FRoot}; }
    QString RootsSource() const override { return {}; }
    // Answers the same for whatever file is asked about and reports success, so what the tests
    // observe depends on when the model asks, not on the file.
    bool ReadState(const QByteArray &, QVariant &Value) const override
    {
        Value = int(foundation::ossiAvailOnDevice);
        return true;
    }

private:
    QString FRoot;
};

TEST_F(ShellFolderListTest, CloudStateIsAskedOnceInSyncedFolders)
{
    writeFile(QStringLiteral("synced/a.txt"));
    writeFile(QStringLiteral("plain/b.txt"));
    // The provider is global and is set before the folders are opened, since the model decides on
    // opening whether a folder lies under one of its roots. "plain" lies outside, "synced" is the
    // root itself.
    foundation::SetOnlineStorageProvider(std::make_shared<TFakeOnlineStorage>(pathOf("synced")));
    ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("plain")), true));
    EXPECT_FALSE(Model.OnlineStorageFolder);
    EXPECT_FALSE(Host.QMColumnHeaders()->IsOnlineStorageFolder());

    ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("synced")), true));
    EXPECT_TRUE(Model.OnlineStorageFolder);
    EXPECT_TRUE(Host.QMColumnHeaders()->IsOnlineStorageFolder());
    const PFSItem item = Model.GetFSItem(IndexOf(QStringLiteral("a.txt")));
    // Two calls in a row, as repeated painting would make. The flag raised by the first has to
    // keep the second from asking again, so the receiver counts one answer.
    Model.CreateRightIcone(item->IndexInList);
    Model.CreateRightIcone(item->IndexInList);
    EXPECT_TRUE(item->OnlineStatusIsExtracting);
    WaitForRequestsToDrain();
    // Removed only after the requests have drained, so none of them loses its provider halfway,
    // and before the checks, so a failing one cannot leave it behind for later tests.
    foundation::SetOnlineStorageProvider(nullptr);
    EXPECT_FALSE(item->OnlineStatusIsExtracting);
    EXPECT_EQ(item->OnlineStorageStatus, quint8(foundation::ossiAvailOnDevice));
    EXPECT_EQ(Receiver.Answers.value(foundation::OnlineStatusThreadRequestID), 1);
    // For column 1 the value returned is the cloud state itself as a number.
    EXPECT_EQ(Model.GetItemColumnSize(item, 1), qint64(foundation::ossiAvailOnDevice));
}

TEST_F(ShellFolderListTest, OpeningAFileStartsItsDefaultApplication)
{
    // The test waits for the record to appear, so one left by an earlier test would end the wait
    // at once with the wrong file in it.
    QFile::remove(DesktopEnvironment::RecordFile());
    const QString file = writeFile(QStringLiteral("letter.txt"), "Dear reader\n");
    ASSERT_TRUE(Model.SetPath(path(), true));
    ASSERT_TRUE(Model.SetFocusedItem(IndexOf(QStringLiteral("letter.txt")), false));
    int enter = Qt::Key_Return;
    Model.ListViewKeyDown(enter, {});
    ASSERT_TRUE(WaitUntil([] { return QFile::exists(DesktopEnvironment::RecordFile()); }));
    QFile record(DesktopEnvironment::RecordFile());
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    // The script ends each line with a newline, which trimmed() takes off. Since a single file was
    // opened, the rest is exactly its path.
    EXPECT_EQ(QString::fromUtf8(record.readAll()).trimmed(), file);
    EXPECT_EQ(Model.Path, path());
}

TEST_F(ShellFolderListTest, LinkToAFolderEntersItsTarget)
{
    writeFile(QStringLiteral("target/inside.txt"));
    // A desktop file of type Link holds its destination as a URL, not as a symbolic link, so the
    // model has to read the file to learn where to go.
    writeFile(QStringLiteral("to-target.desktop"),
              "[Desktop Entry]\nType=Link\nName=Target\nURL=file://" + QFile::encodeName(pathOf("target")) + "\n");
    ASSERT_TRUE(Model.SetPath(path(), true));
    Open(QStringLiteral("to-target.desktop"));
    // The target is found after Open() has returned, so the new path is waited for and not checked
    // right away.
    ASSERT_TRUE(WaitUntil([this] { return Model.Path == pathOf(QStringLiteral("target")); }));
    EXPECT_EQ(Host.FocusedItemIndex(), 0);
}

// A link's target is looked up on a worker: a shortcut into a file system
// that answers each call after 1.5 s leaves the window answering, and its
// folder is entered once found; a link whose file is found after the user
// moved to another item is not run.
TEST_F(ShellFolderListTest, ALinkIsFollowedFromAWorker)
{
    // One file, and 1500 milliseconds before each call is answered. Where FUSE cannot be mounted
    // the test is skipped, not failed.
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 1, 1500);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    QFile::remove(DesktopEnvironment::RecordFile());
    const QString far = QFileInfo(mount.FilePath(0)).absolutePath();
    ASSERT_TRUE(QFile::link(mount.FilePath(0), pathOf("far-file")));
    writeFile(QStringLiteral("far.desktop"),
              "[Desktop Entry]\nType=Link\nName=Far\nURL=file://" + QFile::encodeName(far) + "\n");
    writeFile(QStringLiteral("near.txt"));
    ASSERT_TRUE(Model.SetPath(path(), true));

    // The focus moves to near.txt before the worker can have delivered the link's target. The
    // answer then finds another item focused and must start nothing, which the missing record file
    // shows once pool and event loop have been drained.
    Open(QStringLiteral("far-file"));
    ASSERT_TRUE(Model.SetFocusedItem(IndexOf(QStringLiteral("near.txt")), false));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(DesktopEnvironment::RecordFile()));

    // The folder behind the link is as slow to read as the link is to follow, so listing it on the
    // spot would itself hold up the window's thread.
    Model.ListInBackground = true;
    // The watch starts after the first half, whose deliberate wait for the pool blocks this thread
    // and would count as a stall.
    const TStallWatch watch;
    Open(QStringLiteral("far.desktop"));
    ASSERT_TRUE(WaitUntil([&] { return Model.Path == far && !Model.BackgroundListingRunning(); }, 30000));
    EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
    EXPECT_EQ(Rows(), QStringList({Up, "f0"}));
}

TEST_F(ShellFolderListTest, SubFolderEnumerations)
{
    MakeFixture();
    // Starts with an unrelated entry: the function has to replace the content of the list, not add
    // to it.
    QStringList list{QStringLiteral("stale")};
    EXPECT_TRUE(Model.EnumeratePath(path(), true, true, false, list));
    // The order ignores case but does not read digits as numbers: Beta10 comes before beta9
    // because "1" sorts before "9". The panel's own listing puts them the other way round.
    EXPECT_EQ(list, (QStringList{pathOf("alpha"), pathOf("Beta10"), pathOf("beta9")}));
    EXPECT_TRUE(Model.EnumeratePath(path() + QLatin1Char('/'), false, true, true, list));
    // The fixture's four folders and four files, hidden ones included. The slash at the end of the
    // path passed in must not turn up in the names.
    EXPECT_EQ(list.size(), 8);
    EXPECT_FALSE(list.contains(pathOf(".")) || list.contains(pathOf("..")));
    // A file has nothing to enumerate: the answer is false and the list is emptied, so results of
    // the call before cannot be taken for its own.
    EXPECT_FALSE(Model.EnumeratePath(pathOf("file9.txt"), true, true, false, list));
    EXPECT_TRUE(list.isEmpty());

    const UniqueIDList root(foundation::PathToPIDL(path()));
    foundation::TIDListArray folders;
    EXPECT_TRUE(Model.EnumeratePIDL(root.get(), false, false, folders));
    QStringList names;
    // The ID lists in the array belong to the caller, so each is freed here once its path has been
    // taken.
    for (PItemIDList folder : folders) {
        names.append(foundation::PIDLToParsingName(folder));
        platform::ILFree(folder);
    }
    // The ID lists are put in no expected order, so the names are sorted first. This sort is
    // case-sensitive, which puts Beta10 ahead of alpha.
    names.sort();
    EXPECT_EQ(names, (QStringList{pathOf("Beta10"), pathOf("alpha"), pathOf("beta9")}));

    EXPECT_TRUE(Model.HasSubFolder(path()));
    EXPECT_FALSE(Model.HasSubFolder(pathOf("alpha")));
}

// The checks tidy the caller's string in place, taking off the blanks and the tab around it. They
// answer true only when the result is an existing folder: a missing name and a file are both
// refused.
TEST_F(ShellFolderListTest, TypedPathsAreTidiedToAFolder)
{
    MakeFixture();
    ASSERT_TRUE(Model.SetPath(path(), true));
    QString relative = QStringLiteral("  alpha\t");
    EXPECT_TRUE(Model.IsThisPathRelative(relative));
    EXPECT_EQ(relative, QStringLiteral("alpha"));
    QString missing = QStringLiteral("nowhere");
    EXPECT_FALSE(Model.IsThisPathRelative(missing));
    QString file = QStringLiteral("file9.txt");
    EXPECT_FALSE(Model.IsThisPathRelative(file));

    QString absolute = QLatin1Char(' ') + pathOf("beta9");
    EXPECT_TRUE(Model.IsThisPathAbsolute(absolute));
    EXPECT_EQ(absolute, pathOf("beta9"));
    EXPECT_TRUE(Model.IsPathStillAvailable());
}

} // namespace

namespace {

// Item commands

foundation::TTaskDialogAnswer Answer(int Button)
{
    // Only the button is set; the other fields keep their defaults.
    foundation::TTaskDialogAnswer answer;
    answer.Answer = Button;
    return answer;
}

// Joins the dialog's two texts with nothing between them, so a check does not depend on which of
// the two carries the message. The index must be below the number of questions asked, which
// callers assert first.
QString Asked(const foundation::TScriptedTaskDialogAnswers &Answers, int Index)
{
    const foundation::TTaskDialog &dialog = Answers.Questions().at(Index).Dialog;
    return dialog.MainInstruction + dialog.Content;
}

// A file that cannot be opened gives "<missing>", which keeps it apart from one that exists and is
// empty.
QByteArray ContentOf(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A new name for work/a.txt, the button pressed if a question comes, the expected return value and
// the files left afterwards.
struct RenameCase {
    const char *Name;
    const char *NewName;
    int Reply; // -1: no question expected
    bool Result;
    // The files afterwards, name=content, sorted.
    QStringList After;
};

class ShellFolderRenameTest : public ShellFolderListTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(ShellFolderRenameTest, RenamesOnTheFileSystem)
{
    // The files lie one level down in "work", so a new name with ".." in it still ends up inside
    // the temporary folder, where the search below finds it.
    const RenameCase &c = GetParam();
    writeFile(QStringLiteral("work/a.txt"), "a");
    writeFile(QStringLiteral("work/b.txt"), "b");
    makeDir(QStringLiteral("work/folder"));
    ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("work")), true));
    foundation::TScriptedTaskDialogAnswers answers;
    // An answer is scripted only where a question is expected, and the number of questions is
    // compared afterwards. A question too many or too few therefore fails the case.
    if (c.Reply >= 0)
        answers.Push(Answer(c.Reply));
    EXPECT_EQ(Model.RenameItem(quint32(IndexOf(QStringLiteral("a.txt"))), QString::fromUtf8(c.NewName)), c.Result);
    ASSERT_EQ(answers.Questions().size(), c.Reply >= 0 ? 1 : 0);
    if (c.Reply >= 0) {
        EXPECT_TRUE(Asked(answers, 0).contains(QStringLiteral("already exists")));
    }

    // Collects the files of the whole tree as path=content, so one comparison shows whether a file
    // was moved, replaced or lost. The iterator promises no order, hence the sort.
    QStringList after;
    QDirIterator files(path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        after.append(QDir(path()).relativeFilePath(file) + u'=' + QString::fromUtf8(ContentOf(file)));
    }
    after.sort();
    EXPECT_EQ(after, c.After);
}

// Declining the overwrite counts as success although nothing changed, while renaming onto a folder
// fails without a question. After an accepted overwrite, b.txt holds "a": the renamed file's
// content survived and the old b.txt is gone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellFolderRenameTest,
    ::testing::Values(
        RenameCase{"NewName", "c.txt", -1, true, {"work/b.txt=b", "work/c.txt=a"}},
        RenameCase{"SameName", "a.txt", -1, true, {"work/a.txt=a", "work/b.txt=b"}},
        RenameCase{"OtherLetterCaseOnly", "A.txt", -1, true, {"work/A.txt=a", "work/b.txt=b"}},
        RenameCase{"ParentSegmentMovesUp", "../up.txt", -1, true, {"up.txt=a", "work/b.txt=b"}},
        RenameCase{"OverwriteDeclined", "b.txt", foundation::mrNo, true, {"work/a.txt=a", "work/b.txt=b"}},
        RenameCase{"OverwriteAccepted", "b.txt", foundation::mrYes, true, {"work/b.txt=a"}},
        RenameCase{"OntoAFolderReplacesNothing", "folder", -1, false, {"work/a.txt=a", "work/b.txt=b"}}),
    [](const ::testing::TestParamInfo<RenameCase> &Info) { return std::string(Info.param.Name); });

// The editor starts with the name including its extension, for files and folders alike. The ".."
// row cannot be renamed.
TEST_F(ShellFolderListTest, RenamingAndItsEditorText)
{
    writeFile(QStringLiteral("report.txt"));
    makeDir(QStringLiteral("docs"));
    ASSERT_TRUE(Model.SetPath(path(), true));
    const quint32 file = quint32(IndexOf(QStringLiteral("report.txt")));
    EXPECT_EQ(Model.GetDisplaynameForRenaming(file), QStringLiteral("report.txt"));
    EXPECT_EQ(Model.GetDisplaynameForRenaming(quint32(IndexOf(QStringLiteral("docs")))), QStringLiteral("docs"));
    EXPECT_TRUE(Model.IsItemRenamable(file));
    EXPECT_FALSE(Model.IsItemRenamable(0)) << "the \"..\" entry";
}

// Only "one" is an entry of the listed folder, the two levels below it are not, so it gets the
// focus. A base folder may end with a slash, and an absolute name is used as it stands.
TEST_F(ShellFolderListTest, NewFolderOfThreeLevelsFocusesTheFirst)
{
    writeFile(QStringLiteral("file.txt"));
    ASSERT_TRUE(Model.SetPath(path(), true));
    ASSERT_TRUE(Model.CanCreateDir());
    EXPECT_TRUE(Model.CreateNewDir(QString(), QStringLiteral("one/two/three")));
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("one/two/three"))).isDir());
    EXPECT_EQ(FocusedCaption(), QStringLiteral("one"));
    EXPECT_GE(IndexOf(QStringLiteral("one")), 0) << "listed again";

    EXPECT_TRUE(Model.CreateNewDir(path() + u'/', QStringLiteral("single")));
    EXPECT_EQ(FocusedCaption(), QStringLiteral("single"));
    EXPECT_TRUE(Model.CreateNewDir(QString(), pathOf(QStringLiteral("one/absolute"))));
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("one/absolute"))).isDir());
}

// Each failure has to return false and tell the user exactly once. In the last case, 300
// characters exceed the 255 bytes Linux file systems commonly allow for a name, so the first level
// succeeds and the second fails.
TEST_F(ShellFolderListTest, NewFolderThatExistsOrCannotBeMade)
{
    writeFile(QStringLiteral("file.txt"));
    makeDir(QStringLiteral("there"));
    ASSERT_TRUE(Model.SetPath(path(), true));
    const struct {
        QString name;
        QString message;
    } cases[] = {
        {QStringLiteral("there"), QMOpsTrdConfirmDirExists},
        {QStringLiteral("file.txt/below"), QStringLiteral("Cannot create the folder")},
        // The second level's name is too long: the first level made for it
        // is removed again.
        {QStringLiteral("made/") + QString(300, u'x'), QStringLiteral("Cannot create the folder")},
    };
    for (const auto &c : cases) {
        // Made anew in each round, so the count of questions starts from zero for every case.
        foundation::TScriptedTaskDialogAnswers answers;
        EXPECT_FALSE(Model.CreateNewDir(QString(), c.name)) << c.name.toStdString();
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_TRUE(Asked(answers, 0).contains(c.message)) << Asked(answers, 0).toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(pathOf(QStringLiteral("made"))));
}

TEST_F(ShellFolderListTest, NewItemsFromTheNewMenu)
{
    ASSERT_TRUE(Model.SetPath(path(), true));
    // An empty folder argument stands for the listed folder. The return value is the path of the
    // file really made, which can differ from the name asked for, as the next case shows.
    EXPECT_EQ(Model.CreateShortcut(foundation::snSimpleFile, QString(), QStringLiteral("new.txt")),
              pathOf(QStringLiteral("new.txt")));
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("new.txt"))).isFile());
    EXPECT_EQ(QFileInfo(pathOf(QStringLiteral("new.txt"))).size(), 0);
    EXPECT_EQ(FocusedCaption(), QStringLiteral("new.txt"));

    // A name in use takes the next free one; the existing file is kept.
    writeFile(QStringLiteral("kept.txt"), "content");
    EXPECT_EQ(Model.CreateShortcut(foundation::snSimpleFile, path(), QStringLiteral("kept.txt")),
              pathOf(QStringLiteral("kept.txt (2)")));
    EXPECT_EQ(ContentOf(pathOf(QStringLiteral("kept.txt"))), QByteArray("content")) << "an existing file is kept";

    // For a folder with a given name the returned path is empty although the folder is made and
    // focused. Without a name the default name is used and the path is returned.
    EXPECT_EQ(Model.CreateShortcut(foundation::snFolder, QString(), QStringLiteral("folder")), QString());
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("folder"))).isDir());
    EXPECT_EQ(FocusedCaption(), QStringLiteral("folder"));
    EXPECT_EQ(Model.CreateShortcut(foundation::snFolder, QString(), QString()),
              pathOf(foundation::QMNewItemDefaultFolder));
    EXPECT_EQ(FocusedCaption(), foundation::QMNewItemDefaultFolder);

    foundation::TScriptedTaskDialogAnswers answers;
    // The place given is itself a file, so nothing can be made below it. The result is an empty
    // path and one dialog that names the file that could not be created.
    EXPECT_EQ(Model.CreateShortcut(foundation::snSimpleFile, pathOf(QStringLiteral("kept.txt")), QStringLiteral("x")),
              QString());
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_TRUE(Asked(answers, 0).contains(QStringLiteral("Cannot create")));
    EXPECT_TRUE(Asked(answers, 0).contains(pathOf(QStringLiteral("kept.txt/x"))));
}

TEST_F(ShellFolderListTest, TheItemMenuHoldsTheSelectionAndTheFocusedItem)
{
    writeFile(QStringLiteral("a.txt"), "a");
    writeFile(QStringLiteral("b.txt"), "b");
    makeDir(QStringLiteral("sub"));
    struct TShown {
        // Items are the paths the menu was opened for, Own the program's three additional entries,
        // where an empty string means that the entry is left out.
        QStringList Items;
        QStringList Own;
    };
    // The driver has to be armed before the menu is opened. The callback runs while the menu
    // manager exists, so paths and texts are copied out there instead of keeping pointers into it.
    const auto show = [this](bool ForParentFolder) {
        TShown shown;
        TMenuDriver driver;
        driver.Arm();
        Model.ContextMenuPopup(QPoint(5, 5), ForParentFolder, [&shown](QObject *Sender) {
            const auto &manager = *static_cast<TShellCtxtMenuManager *>(Sender);
            for (PCItemIDList item : manager.PidlArray())
                shown.Items.append(foundation::PIDLToParsingName(item));
            shown.Own = {manager.StringToAdd0, manager.StringToAdd1, manager.StringToAdd2};
        });
        return shown;
    };
    ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("sub")), true));
    ASSERT_TRUE(Model.SetFocusedItem(0, false));
    TShown shown = show(false);
    EXPECT_EQ(shown.Items, QStringList{path()}) << "\"..\" alone: the parent folder's menu";

    ASSERT_TRUE(Model.SetPath(path(), true));
    // One item is selected and another has the focus: the menu has to cover both, in list order.
    // With only files among them, the hash entry is the one addition.
    Model.GetFSItem(IndexOf(QStringLiteral("a.txt")))->Selected = true;
    ASSERT_TRUE(Model.SetFocusedItem(IndexOf(QStringLiteral("b.txt")), false));
    shown = show(false);
    EXPECT_EQ(shown.Items, (QStringList{pathOf(QStringLiteral("a.txt")), pathOf(QStringLiteral("b.txt"))}));
    EXPECT_EQ(shown.Own, (QStringList{QString(), QString(), QMGetHashAndVT}));

    Model.GetFSItem(IndexOf(QStringLiteral("a.txt")))->Selected = false;
    // For a single folder the additions are viewing it and adding it to the favourites. The menu
    // of the listed folder itself offers the favourites entry and creating an item, whatever is
    // focused.
    ASSERT_TRUE(Model.SetFocusedItem(IndexOf(QStringLiteral("sub")), false));
    shown = show(false);
    EXPECT_EQ(shown.Own, (QStringList{QMViewWithQM, QMListAddToQMFav, QString()}));
    shown = show(true);
    EXPECT_EQ(shown.Items, QStringList{path()});
    EXPECT_EQ(shown.Own, (QStringList{QString(), QMListAddToQMFav, QMListCreateItem}));
}

// The tree adds up to 100 + 20 + 3 = 123 bytes, so a hidden file in a deeper folder counts and the
// link adds nothing. An empty folder has to end with 0 as a computed size.
TEST_F(ShellFolderListTest, FolderSizes)
{
    makeDir(QStringLiteral("empty"));
    writeFile(QStringLiteral("tree/a"), QByteArray(100, 'a'));
    writeFile(QStringLiteral("tree/sub/b"), QByteArray(20, 'b'));
    writeFile(QStringLiteral("tree/sub/deeper/.c"), QByteArray(3, 'c'));
    // A link back up is counted, not followed.
    ASSERT_TRUE(QFile::link(path(), pathOf(QStringLiteral("tree/sub/loop"))));
    ASSERT_TRUE(Model.SetPath(path(), true));
    const int empty = IndexOf(QStringLiteral("empty"));
    const int tree = IndexOf(QStringLiteral("tree"));
    EXPECT_TRUE(Model.DirSize(empty));
    EXPECT_EQ(Model.GetFSItem(empty)->LVSize, 0);
    EXPECT_TRUE(Model.DirSize(tree));
    EXPECT_EQ(Model.GetFSItem(tree)->LVSize, 123);
}

// Folder sizes are summed on a worker now, never in a loop that turns the
// event loop: a walk told to stop ends at once with what it had, and a
// stopped job reports nothing, its worker ending by itself.
TEST_F(ShellFolderListTest, AStoppedFolderSizeReportsNothing)
{
    for (int i = 0; i < 5; ++i)
        writeFile(QStringLiteral("tree/f%1").arg(i), QByteArray(100, 'x'));
    const QByteArray root = QFile::encodeName(pathOf(QStringLiteral("tree")));
    // The flag passed to FolderTreeSize means "go on": with false the walk ends before it has
    // added anything, with true it sums five files of 100 bytes to 500.
    const std::atomic<bool> stopped(false);
    EXPECT_EQ(FolderTreeSize(root, stopped), 0);
    const std::atomic<bool> proceed(true);
    EXPECT_EQ(FolderTreeSize(root, proceed), 500);

    auto job = std::make_unique<TFolderSizeJob>(QList<QByteArray>{root});
    // The spies are attached before Start(), so no signal can slip past them.
    QSignalSpy sized(job.get(), &TFolderSizeJob::FolderSized);
    QSignalSpy finished(job.get(), &TFolderSizeJob::Finished);
    job->Start();
    job->Stop();
    // The worker is waited for and the event loop turned before counting, so a signal still queued
    // by the stopped job would be seen.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(sized.count(), 0);
    EXPECT_EQ(finished.count(), 0);
    // Gone before its worker has ended: nothing reaches it.
    auto gone = std::make_unique<TFolderSizeJob>(QList<QByteArray>{root});
    gone->Start();
    gone.reset();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    QCoreApplication::processEvents();
}

TEST_F(ShellFolderListTest, ItemCapabilities)
{
    makeDir(QStringLiteral("empty"));
    writeFile(QStringLiteral("file.txt"));
    bool renamable, movable, copiable, recyclable, deletable, parentIsTarget;
    // The six flags are set to true before each question, so a false afterwards was really written
    // by the model and is not left from the call before.
    const auto ask = [&](int Index) {
        renamable = movable = copiable = recyclable = deletable = parentIsTarget = true;
        Model.GetItemCapabilities(Index, renamable, movable, copiable, recyclable, deletable, parentIsTarget);
    };

    ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("empty")), true));
    // An empty folder lists ".." and nothing else. Nothing can be done with that row, yet the
    // folder itself still accepts items.
    ASSERT_EQ(Model.Count(), 1);
    ask(0);
    EXPECT_FALSE(renamable || movable || copiable || recyclable || deletable);
    EXPECT_TRUE(parentIsTarget);

    ASSERT_TRUE(Model.SetPath(path(), true));
    ask(IndexOf(QStringLiteral("file.txt")));
    EXPECT_TRUE(renamable && movable && copiable && recyclable && deletable && parentIsTarget);
    // With nothing selected the ".." row answers no to everything, even in a folder that holds a
    // file which could be worked on.
    ask(0);
    EXPECT_FALSE(renamable || movable || copiable || recyclable || deletable) << "\"..\" with nothing selected";
}

TEST_F(ShellFolderListTest, WhatIsNotAvailableYetSaysSo)
{
    writeFile(QStringLiteral("file.txt"));
    ASSERT_TRUE(Model.SetPath(path(), true));
    Model.GetFSItem(IndexOf(QStringLiteral("file.txt")))->Selected = true;
    // No dialog class is registered in this fixture, so the operation is refused at once with one
    // message. The drop effect for null data becomes 0 without a message, since a dialog in the
    // middle of a drag would interrupt it.
    foundation::TScriptedTaskDialogAnswers answers;
    const UniqueIDList target(foundation::PathToPIDL(path()));
    EXPECT_FALSE(Model.LaunchFileOperation(target.get(), {}, {}, {}, foundation::opCopy, false, false))
        << "no operation dialog registered";
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_TRUE(Asked(answers, 0).contains(QStringLiteral("File operations are not available yet")));
    quint32 effect = 1;
    Model.GetDropEffectOnPath(nullptr, effect, {}, QPoint());
    EXPECT_EQ(effect, 0u);
    EXPECT_EQ(answers.Questions().size(), 1) << "no other message";
}

// The operation dialog as the model fills it, kept after it was run.
struct TRecordedRun {
    // Paths as text, in the order in which the model handed the items over. The ID lists
    // themselves are freed when the calls return.
    QStringList Items;
    QString Target;
    foundation::TOperationBetweenFrames Operation = foundation::opNone;
    bool Background = false;
    QString CurrentDirectory;
};

// Replaces the real dialog: the model asks for a slot with AddFOToList, fills it through
// ListFOParams and finally calls Run, which notes the whole request and touches no file.
class TRecordingFileOp : public TformFileOp {
public:
    explicit TRecordingFileOp(QList<TRecordedRun> &Runs)
        : FRuns(Runs)
    {
    }
    // Adds an empty slot and returns its index, 0 for the first one. ListFOParams writes to that
    // index, so it must be called after this.
    int AddFOToList() override
    {
        FItems.append(QString());
        return int(FItems.size()) - 1;
    }
    // The full ID list is passed by value and thereby owned here; it is freed on return, after its
    // path has been stored.
    void ListFOParams(int Index, const platform::PShellFolder &, PCItemIDList, platform::UniqueIDList aFullPIDL, int,
                      bool) override
    {
        FItems[Index] = foundation::PIDLToParsingName(aFullPIDL.get());
    }
    void Run() override
    {
        FRuns.append({FItems, foundation::PIDLToParsingName(PIDLTarget.get()), OperationType, DoOnBackGround,
                      CurrentDirectory});
    }

private:
    // A reference to the fixture's list, so the record outlives the dialog, which has to be gone
    // before the fixture.
    QList<TRecordedRun> &FRuns;
    QStringList FItems;
};

class ShellFolderOperationsTest : public ShellFolderListTest {
protected:
    void SetUp() override
    {
        ShellFolderListTest::SetUp();
        // The factory captures the fixture, so it must not stay registered beyond the test;
        // TearDown takes it out.
        RegisterFormFileOpClass([this](QWidget *, const QString &, const QString &) {
            return new TRecordingFileOp(Runs);
        });
        makeDir(QStringLiteral("src/folder"));
        writeFile(QStringLiteral("src/a.txt"), "a");
        writeFile(QStringLiteral("src/b.txt"), "b");
        makeDir(QStringLiteral("dst"));
        ASSERT_TRUE(QFile::link(pathOf(QStringLiteral("dst")), pathOf(QStringLiteral("link-to-dst"))));
        writeFile(QStringLiteral("plain.txt"), "p");
    }
    void TearDown() override
    {
        // Without this, the next test that starts an operation would call a factory whose fixture
        // no longer exists. The clipboard is shared by the whole process and is emptied for the
        // same reason.
        RegisterFormFileOpClass(nullptr);
        QGuiApplication::clipboard()->clear();
    }

    // Sets the flag of every row, which also clears earlier selections, and keeps the separate
    // count in step with the flags. The count is the number of names, so each of them has to be in
    // the list.
    void Select(const QStringList &Names)
    {
        for (int i = 0; i < Model.Count(); ++i)
            Model.GetFSItem(i)->Selected = Names.contains(Model.GetFSItem(i)->DisplayName);
        Model.NbrOfSelectedItems = Names.size();
    }

    // The data of a drag of Names out of the folder "src".
    std::unique_ptr<QMimeData> DragOf(const QStringList &Names) { return DragOf(pathOf(QStringLiteral("src")), Names); }
    // Uses a second model with its own host, so the model under test keeps its location and
    // selection. The source is closed before returning, so the drag data has to stand on its own
    // from then on.
    std::unique_ptr<QMimeData> DragOf(const QString &Folder, const QStringList &Names)
    {
        TShellFolderListProbe source;
        TfrmLVSyncsManager host;
        source.InitFS(&host, &Receiver);
        EXPECT_TRUE(source.SetPath(Folder, true));
        for (int i = 0; i < source.Count(); ++i)
            source.GetFSItem(i)->Selected = Names.contains(source.GetFSItem(i)->DisplayName);
        source.NbrOfSelectedItems = Names.size();
        auto data = std::make_unique<QMimeData>();
        source.BeginDrag(data.get());
        source.CloseFS();
        return data;
    }

    QList<TRecordedRun> Runs;
};

TEST_F(ShellFolderOperationsTest, TheUpItemAloneAsksForASelection)
{
    ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("src")), true));
    Model.SetFocusedItem(0, false);
    ASSERT_TRUE(Model.GetFSItemFocused()->IsUpDir);
    foundation::TScriptedTaskDialogAnswers answers;
    const UniqueIDList target(foundation::PathToPIDL(pathOf(QStringLiteral("dst"))));
    EXPECT_FALSE(Model.LaunchFileOperation(target.get(), {}, {}, {}, foundation::opCopy, false, false));
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(Asked(answers, 0), QStringLiteral("Please select at least one item"));
    EXPECT_TRUE(Runs.isEmpty());

    // With nothing selected the focused item is taken, provided it is not "..". The request
    // returns at once and the dialog opens later, hence the wait.
    Model.SetFocusedItem(IndexOf(QStringLiteral("b.txt")), false);
    EXPECT_TRUE(Model.LaunchFileOperation(target.get(), {}, {}, {}, foundation::opKill, true, false));
    ASSERT_TRUE(WaitUntil([this] { return !Runs.isEmpty(); }));
    ASSERT_EQ(Runs.size(), 1);
    EXPECT_EQ(Runs[0].Items, QStringList{pathOf(QStringLiteral("src/b.txt"))}) << "the focused item alone";
    EXPECT_EQ(Runs[0].Operation, foundation::opKill);
    EXPECT_TRUE(Runs[0].Background);
    EXPECT_EQ(Runs[0].CurrentDirectory, pathOf(QStringLiteral("src")));
}

// Keys pick the effect as the platform's folders answer it; a drop from
// this program opens the dialog beside the panel, one from elsewhere waits
// for the event loop and then opens it modal.
TEST_F(ShellFolderOperationsTest, DropsStartTheOperationOfTheirEffect)
{
    const QString dst = pathOf(QStringLiteral("dst"));
    struct Case {
        const char *name;
        TShiftState keys;
        QString onItem; // empty: the listed folder
        bool fromThisProgram;
        foundation::TOperationBetweenFrames operation;
        QString target;
    };
    const Case cases[] = {
        {"ctrl copies", ssCtrl, {}, true, foundation::opCopy, dst},
        {"shift moves", ssShift, {}, true, foundation::opMoveRename, dst},
        {"ctrl+shift links", TShiftState(ssCtrl | ssShift), {}, true, foundation::opLink, dst},
        {"from another program", ssCtrl, {}, false, foundation::opCopy, dst},
        {"onto a link to a folder", ssCtrl, QStringLiteral("link-to-dst"), true, foundation::opCopy, dst},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Runs.clear();
        ASSERT_TRUE(Model.SetPath(c.onItem.isEmpty() ? dst : path(), true));
        const std::unique_ptr<QMimeData> data = DragOf({QStringLiteral("a.txt"), QStringLiteral("folder")});
        // A point that lies on no row, which makes the listed folder the target. For a drop onto
        // an item it is replaced by the centre of that item's row.
        QPoint point(-100, -100);
        if (!c.onItem.isEmpty()) {
            quint32 over = 0;
            // Marks the item as highlighted by hand, the state a hovering drag would have left. It
            // is cleared after the drop, as the record is freed when the next case lists another
            // folder.
            Model.BoldedListItem = Model.GetFSItem(IndexOf(c.onItem));
            const QRect rect = Host.GetDisplayRect(quint32(IndexOf(c.onItem)));
            point = rect.center();
            Model.GetDropEffectOnItem(data.get(), IndexOf(c.onItem), over, c.keys, point);
            EXPECT_NE(over, 0u);
        }
        // All three effects are allowed, so the keys alone decide which one the drop ends with.
        quint32 effect = platform::DROPEFFECT_COPY | platform::DROPEFFECT_MOVE | platform::DROPEFFECT_LINK;
        Model.DoDrop(data.get(), c.keys, point, effect, c.fromThisProgram, {}, {}, {});
        Model.BoldedListItem = nullptr;
        if (!c.fromThisProgram) {
            EXPECT_TRUE(Runs.isEmpty()) << "not inside the drop";
            QCoreApplication::processEvents();
        }
        // A link's target is found on a worker first.
        ASSERT_TRUE(WaitUntil([this] { return !Runs.isEmpty(); }));
        ASSERT_EQ(Runs.size(), 1);
        EXPECT_EQ(Runs[0].Operation, c.operation);
        EXPECT_EQ(Runs[0].Target, c.target);
        EXPECT_EQ(Runs[0].Background, c.fromThisProgram);
        // The drag named a.txt first, yet the folder comes first, because the items are gathered
        // from the list and folders lead there.
        EXPECT_EQ(Runs[0].Items,
                  (QStringList{pathOf(QStringLiteral("src/folder")), pathOf(QStringLiteral("src/a.txt"))}))
            << "in the source's list order";
    }
}

// A drop onto a folder of a file system that answers each call slowly,
// listed there or reached through a link: the window's thread never calls
// it, the folder is looked at (and the link followed) on a worker, and the
// operation then copies into that folder.
TEST_F(ShellFolderOperationsTest, ADropOnAFolderOfASlowMountIsDecidedOnAWorker)
{
    // One file, 300 milliseconds for each call and no caching, so a call from the window's thread
    // cannot go unnoticed by being answered from the kernel's memory.
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 1, 300, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString far = QFileInfo(mount.FilePath(0)).absolutePath();
    ASSERT_TRUE(QFile::link(far, pathOf(QStringLiteral("dst/far"))));
    struct Case {
        const char *name;
        QString folder;
        QString item;
    };
    const Case cases[] = {
        {"onto a link to it", pathOf(QStringLiteral("dst")), QStringLiteral("far")},
        {"onto it where it is listed", pathOf(QStringLiteral("mnt")), QStringLiteral("slow")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Runs.clear();
        ASSERT_TRUE(Model.SetPath(c.folder, true));
        const std::unique_ptr<QMimeData> data = DragOf({QStringLiteral("a.txt")});
        Model.BoldedListItem = Model.GetFSItem(IndexOf(c.item));
        ASSERT_NE(Model.BoldedListItem, nullptr);
        const QPoint point = Host.GetDisplayRect(quint32(IndexOf(c.item))).center();

        // Listing the folder and building the drag may call the mount from this thread. The number
        // so far is kept, and mid() later leaves only the calls made since the drop.
        const qsizetype callsBefore = mount.CallsFrom().size();
        quint32 effect = platform::DROPEFFECT_COPY | platform::DROPEFFECT_MOVE | platform::DROPEFFECT_LINK;
        Model.DoDrop(data.get(), ssCtrl, point, effect, true, {}, {}, {});
        Model.BoldedListItem = nullptr;
        EXPECT_TRUE(Runs.isEmpty()) << "only once the folder was looked at";
        ASSERT_TRUE(WaitUntil([this] { return !Runs.isEmpty(); }, 60000));
        // Joined to one text, so a failure prints the calls themselves and not just how many there
        // were.
        EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "")
            << "calls from the window's thread";
        ASSERT_EQ(Runs.size(), 1);
        EXPECT_EQ(Runs[0].Operation, foundation::opCopy);
        // The target is the real folder in both cases: for the link, the operation gets the place
        // it leads to and not the link's own path.
        EXPECT_EQ(Runs[0].Target, far);
        EXPECT_EQ(Runs[0].Items, QStringList{pathOf(QStringLiteral("src/a.txt"))});
    }
}

// Items dragged out of a folder of a file system that answers each call
// slowly, as this program's lists and as the paths another program drags:
// at the drop the window's thread never calls it. The items are read on a
// worker, and the operation then copies them. A dragged path that cannot
// be read is named to the user with the system's reason, and nothing runs.
TEST_F(ShellFolderOperationsTest, DroppedItemsOfASlowMountAreReadOnAWorker)
{
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 2, 300, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString slow = QFileInfo(mount.FilePath(0)).absolutePath();
    const QStringList items{mount.FilePath(0), mount.FilePath(1)};
    QMimeData paths;
    paths.setUrls({QUrl::fromLocalFile(items[0]), QUrl::fromLocalFile(items[1])});
    // Building this program's lists reads the slow folder, so it is done here, before the loop
    // starts counting calls.
    const std::unique_ptr<QMimeData> lists = DragOf(slow, {QStringLiteral("f0"), QStringLiteral("f1")});
    ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("dst")), true));
    const struct {
        const char *name;
        const QMimeData *data;
        bool fromThisProgram;
    } cases[] = {
        {"this program's lists", lists.get(), true},
        {"another program's paths", &paths, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Runs.clear();
        const qsizetype callsBefore = mount.CallsFrom().size();
        quint32 effect = platform::DROPEFFECT_COPY | platform::DROPEFFECT_MOVE | platform::DROPEFFECT_LINK;
        Model.DoDrop(c.data, ssCtrl, QPoint(-100, -100), effect, c.fromThisProgram, {}, {}, {});
        // The effect is settled inside the drop, before the worker has read anything, because the
        // source of the drag needs its answer when the drop returns.
        EXPECT_EQ(effect, platform::DROPEFFECT_COPY);
        ASSERT_TRUE(WaitUntil([this] { return !Runs.isEmpty(); }, 60000));
        EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "")
            << "calls from the window's thread";
        ASSERT_EQ(Runs.size(), 1);
        EXPECT_EQ(Runs[0].Operation, foundation::opCopy);
        EXPECT_EQ(Runs[0].Target, pathOf(QStringLiteral("dst")));
        EXPECT_EQ(Runs[0].Items, items);
    }

    Runs.clear();
    foundation::TScriptedTaskDialogAnswers answers;
    // A name the mount does not have. The drop itself cannot tell, so the error comes later from
    // the worker, with the file's path and the system's text for a missing file.
    const QString gone = slow + QStringLiteral("/gone");
    QMimeData missing;
    missing.setUrls({QUrl::fromLocalFile(gone)});
    const qsizetype callsBefore = mount.CallsFrom().size();
    quint32 effect = platform::DROPEFFECT_COPY;
    Model.DoDrop(&missing, ssCtrl, QPoint(-100, -100), effect, false, {}, {}, {});
    EXPECT_TRUE(answers.Questions().isEmpty()) << "only once the worker tried";
    ASSERT_TRUE(WaitUntil([&] { return !answers.Questions().isEmpty(); }, 60000));
    EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "") << "calls from the window's thread";
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions()[0].DialogIcon, foundation::tdiError);
    EXPECT_TRUE(Asked(answers, 0).contains(gone)) << Asked(answers, 0).toStdString();
    EXPECT_TRUE(Asked(answers, 0).contains(QStringLiteral("No such file or directory"))) << Asked(answers, 0).toStdString();
    EXPECT_TRUE(Runs.isEmpty());
}

// A drag hovering over a folder of a file system that answers each call
// slowly, listed there or reached through a link: the window's thread never
// calls it. The item is not highlighted and the drag is offered a copy until
// the folder was looked at on a worker; then the item is highlighted by
// itself and the drag gets the folder's own effect, asked anew when the keys
// held change. A plain file needs no look at all.
TEST_F(ShellFolderOperationsTest, AHoverOverAFolderOfASlowMountIsLookedUpOnAWorker)
{
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 1, 300, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    ASSERT_TRUE(QFile::link(QFileInfo(mount.FilePath(0)).absolutePath(), pathOf(QStringLiteral("dst/far"))));
    struct Case {
        const char *name;
        QString folder;
        QString item;
    };
    const Case cases[] = {
        {"over a link to it", pathOf(QStringLiteral("dst")), QStringLiteral("far")},
        {"over it where it is listed", pathOf(QStringLiteral("mnt")), QStringLiteral("slow")},
    };
    const std::unique_ptr<QMimeData> data = DragOf({QStringLiteral("a.txt")});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Model.SetPath(c.folder, true));
        const int index = IndexOf(c.item);
        ASSERT_GE(index, 0);
        const QPoint point = Host.GetDisplayRect(quint32(index)).center();
        const qsizetype callsBefore = mount.CallsFrom().size();
        // The same item is hovered twice with different keys. The second round has to start over:
        // a copy is offered and the highlight is off until the new look is done. With Ctrl the
        // effect is a copy before and after, so there the highlight alone shows that the answer
        // came.
        for (const auto &[keys, lookedUp] : {std::pair{ssShift, platform::DROPEFFECT_MOVE},
                                             std::pair{ssCtrl, platform::DROPEFFECT_COPY}}) {
            quint32 effect = 0;
            Model.DoDragOver(data.get(), keys, point, effect);
            EXPECT_EQ(effect, platform::DROPEFFECT_COPY | DROPEFFECT_SCROLL) << "a copy until it was looked at";
            EXPECT_FALSE(Model.GetFSItem(index)->Bolded);
            ASSERT_TRUE(WaitUntil([&] { return Model.GetFSItem(index)->Bolded; }, 60000));
            Model.DoDragOver(data.get(), keys, point, effect);
            // The scroll bit is set beside the effect and is masked out, so only the operation is
            // compared.
            EXPECT_EQ(effect & ~DROPEFFECT_SCROLL, lookedUp);
        }
        EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "")
            << "calls from the window's thread";
        Model.DoDragLeave();
    }

    // No wait here: a plain file is refused within the call itself, even though the source allows
    // a copy.
    ASSERT_TRUE(Model.SetPath(path(), true));
    quint32 effect = platform::DROPEFFECT_COPY;
    Model.DoDragOver(data.get(), ssShift, Host.GetDisplayRect(quint32(IndexOf(QStringLiteral("plain.txt")))).center(),
                     effect);
    EXPECT_EQ(effect & ~DROPEFFECT_SCROLL, platform::DROPEFFECT_NONE) << "a plain file takes no drop";
    Model.DoDragLeave();
}

// A web link dropped onto a folder of a file system that answers each call
// slowly is written from a worker; the read-only folder refuses it, and the
// user is told which file could not be written and why. Dropped into the
// listed folder, the new file is listed and focused once written.
TEST_F(ShellFolderOperationsTest, DataDroppedOnASlowMountIsWrittenOnAWorker)
{
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 1, 300, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    QMimeData link;
    // This format holds the address on its first line and the title on the second. The title gives
    // the file its name, here News.url.
    link.setData(QStringLiteral("_NETSCAPE_URL"), "https://example.org/\nNews");
    ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("mnt")), true));
    const int slow = IndexOf(QStringLiteral("slow"));
    ASSERT_GE(slow, 0);
    {
        foundation::TScriptedTaskDialogAnswers answers;
        Model.BoldedListItem = Model.GetFSItem(slow);
        const qsizetype callsBefore = mount.CallsFrom().size();
        quint32 effect = platform::DROPEFFECT_COPY;
        Model.DoDrop(&link, {}, Host.GetDisplayRect(quint32(slow)).center(), effect, false, {}, {}, {});
        Model.BoldedListItem = nullptr;
        EXPECT_TRUE(answers.Questions().isEmpty()) << "only once the worker tried";
        ASSERT_TRUE(WaitUntil([&] { return !answers.Questions().isEmpty(); }, 60000));
        EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "")
            << "calls from the window's thread";
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_EQ(answers.Questions()[0].DialogIcon, foundation::tdiError);
        // The message names the full path the file would have had, so the folder the link was
        // dropped on is checked as well.
        EXPECT_TRUE(Asked(answers, 0).contains(QFileInfo(mount.FilePath(0)).absolutePath() + QStringLiteral("/News.url")))
            << Asked(answers, 0).toStdString();
    }

    ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("dst")), true));
    quint32 effect = platform::DROPEFFECT_COPY;
    Model.DoDrop(&link, {}, QPoint(-100, -100), effect, false, {}, {}, {});
    // The file is written on a worker and the list refreshed afterwards, so the test waits for the
    // focus to arrive on it. Right after the drop the focused item may still be null, hence the
    // check.
    ASSERT_TRUE(WaitUntil([this] {
        const PFSItem focused = Model.GetFSItemFocused();
        return focused && focused->DisplayName.startsWith(QStringLiteral("News"));
    }));
    // Hidden files are included in the search, so a temporary file left over from writing would be
    // found too.
    EXPECT_EQ(QDir(pathOf(QStringLiteral("dst"))).entryList(QDir::Files | QDir::Hidden), QStringList{"News.url"})
        << "nothing else left beside it";
}

TEST_F(ShellFolderOperationsTest, DropsThatCannotHappenDoNothing)
{
    // Into the folder the items come from, and with a model gone before
    // the event loop ran.
    ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("src")), true));
    quint32 effect = platform::DROPEFFECT_COPY;
    // The drag data is a temporary that dies at the end of this statement. Copying a.txt into its
    // own folder is refused at once by setting the effect to 0.
    Model.DoDrop(DragOf({QStringLiteral("a.txt")}).get(), ssCtrl, QPoint(-100, -100), effect, true, {}, {}, {});
    EXPECT_EQ(effect, 0u);
    {
        TShellFolderListProbe shortLived;
        TfrmLVSyncsManager host;
        shortLived.InitFS(&host, &Receiver);
        ASSERT_TRUE(shortLived.SetPath(pathOf(QStringLiteral("dst")), true));
        effect = platform::DROPEFFECT_COPY;
        shortLived.DoDrop(DragOf({QStringLiteral("a.txt")}).get(), ssCtrl, QPoint(-100, -100), effect, false, {}, {},
                          {});
        // The copy is granted, but its dialog would open only from the event loop. The model is
        // closed and destroyed before the loop turns, so nothing may run.
        EXPECT_EQ(effect, platform::DROPEFFECT_COPY);
        shortLived.CloseFS();
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(Runs.isEmpty());
}

// Items the operation cannot take, or a target that takes none, are
// refused once a worker looked at them: the user is then told, naming the
// first such item, and no dialog opens. A request whose model went before
// the worker answered is dropped.
TEST_F(ShellFolderOperationsTest, RequestsAreCheckedOnAWorkerAndRefusedFromThere)
{
    const UniqueIDList computer(foundation::PathToPIDL(QString::fromLatin1(platform::ComputerFolderName)));
    ASSERT_TRUE(Model.SetPath(computer.get(), nullptr, 0));
    // Passes over ".." rows to reach the first real entry of the computer folder. Its ID list is
    // cloned, so the cases do not depend on the row staying in the list.
    int mount = 0;
    while (mount < Model.Count() && Model.GetFSItem(mount)->IsUpDir)
        ++mount;
    ASSERT_LT(mount, Model.Count()) << "the computer folder lists a mount point";
    const UniqueIDList mountPoint(platform::ILCloneUnique(Model.GetFSItem(mount)->FullID.get()));
    const UniqueIDList file(foundation::PathToPIDL(pathOf(QStringLiteral("src/a.txt"))));
    // The pointers are borrowed from the owners declared above, which outlive the loop. The
    // expected message is the program's own text with "%s" replaced by the item's display name.
    const struct {
        const char *name;
        PItemIDList item;
        PCItemIDList target;
        foundation::TOperationBetweenFrames operation;
        QString told;
    } cases[] = {
        {"a mount point deleted", mountPoint.get(), nullptr, foundation::opKill,
         QString(QMOpsTrdErrSuppressItem)
             .replace(QLatin1String("%s"), foundation::GetPIDLDisplayName(mountPoint.get()))},
        {"a file copied into the computer folder", file.get(), computer.get(), foundation::opCopy, QMOpsTrdErrUnk},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        foundation::TScriptedTaskDialogAnswers answers;
        // True only means that the request was taken up. The refusal follows from the worker, so
        // there is no question yet when the call returns.
        EXPECT_TRUE(Model.LaunchFileOperation(c.target, {}, {}, {}, foundation::TIDListArray{c.item}, c.operation, {},
                                              false, false));
        EXPECT_TRUE(answers.Questions().isEmpty()) << "only once the worker looked";
        ASSERT_TRUE(WaitUntil([&answers] { return !answers.Questions().isEmpty(); }));
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_EQ(answers.Questions()[0].DialogIcon, foundation::tdiError);
        EXPECT_EQ(Asked(answers, 0), c.told);
        EXPECT_TRUE(Runs.isEmpty());
    }

    {
        TShellFolderListProbe shortLived;
        TfrmLVSyncsManager host;
        shortLived.InitFS(&host, &Receiver);
        ASSERT_TRUE(shortLived.SetPath(pathOf(QStringLiteral("dst")), true));
        // Two requests are left open, a copy and a paste, and the model is closed with both
        // unanswered. Neither may open a dialog once the workers are done.
        shortLived.LaunchFileOperation(shortLived.FullPIDL.get(), {}, {}, {}, foundation::TIDListArray{file.get()},
                                       foundation::opCopy, {}, false, false);
        auto pasted = std::make_unique<QMimeData>();
        pasted->setUrls({QUrl::fromLocalFile(pathOf(QStringLiteral("src/b.txt")))});
        // The clipboard takes ownership of the data, hence release() and not get().
        QGuiApplication::clipboard()->setMimeData(pasted.release());
        shortLived.PasteItemFromClipboard();
        shortLived.CloseFS();
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Runs.isEmpty());
}

// The clipboard is filled at once, without a drag; a paste starts the
// operation its mark asks for.
TEST_F(ShellFolderOperationsTest, ClipboardCopyAndCutPasteTheMatchingOperation)
{
    // Percent-encodes the path but keeps the slashes, as a file URL needs them.
    const QByteArray base = "file://" + QFile::encodeName(pathOf(QStringLiteral("src"))).toPercentEncoding("/");
    struct Case {
        // Copy and cut share one signature, so the loop calls either through a pointer to the
        // member.
        void (TIShellFolderList::*command)();
        QByteArray gnome;
        foundation::TOperationBetweenFrames pasted;
    };
    const Case cases[] = {
        {&TIShellFolderList::CopyItemsToClipboard, "copy\n" + base + "/a.txt\n" + base + "/b.txt",
         foundation::opCopy},
        {&TIShellFolderList::CutItemsToClipboard, "cut\n" + base + "/a.txt\n" + base + "/b.txt",
         foundation::opMoveRename},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("src")), true));
        Select({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        Runs.clear();
        (Model.*c.command)();
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        // This format starts with the verb, copy or cut, and has one URL a line with none after
        // the last. The URI list beside it carries no verb and ends every line with CR LF, so a
        // paste can tell a move only from the verb or the program's own format.
        EXPECT_EQ(data->data(GnomeCopiedFilesMimeType), c.gnome);
        EXPECT_EQ(data->data(UriListMimeType), base + "/a.txt\r\n" + base + "/b.txt\r\n");
        EXPECT_TRUE(data->hasFormat(ItemListMimeType));
        ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("dst")), true));
        Model.PasteItemFromClipboard();
        ASSERT_TRUE(WaitUntil([this] { return !Runs.isEmpty(); }));
        ASSERT_EQ(Runs.size(), 1);
        EXPECT_EQ(Runs[0].Operation, c.pasted);
        EXPECT_EQ(Runs[0].Target, pathOf(QStringLiteral("dst")));
        EXPECT_EQ(Runs[0].Items, (QStringList{pathOf(QStringLiteral("src/a.txt")), pathOf(QStringLiteral("src/b.txt"))}));
    }
}

// Real files are named where they are, sorted; nothing is copied, and what
// the destination already held is not handed out.
TEST_F(ShellFolderOperationsTest, ExtractionNamesRealFilesAndNothingElse)
{
    const QString dest = makeDir(QStringLiteral("temp"));
    writeFile(QStringLiteral("temp/unrelated.txt"));
    ASSERT_TRUE(Model.SetPath(pathOf(QStringLiteral("src")), true));
    // Selected in the order b, a, folder, while the result comes sorted by path.
    Select({QStringLiteral("b.txt"), QStringLiteral("a.txt"), QStringLiteral("folder")});
    EXPECT_EQ(Model.ExtractSelectionFromVirtual2FileSystem(dest, false, false),
              (QStringList{pathOf(QStringLiteral("src/a.txt")), pathOf(QStringLiteral("src/b.txt")),
                           pathOf(QStringLiteral("src/folder"))}));
    // With the second argument true the folder is left out and only the files are named.
    EXPECT_EQ(Model.ExtractSelectionFromVirtual2FileSystem(dest, true, false),
              (QStringList{pathOf(QStringLiteral("src/a.txt")), pathOf(QStringLiteral("src/b.txt"))}));
    Model.SetFocusedItem(IndexOf(QStringLiteral("b.txt")), false);
    // With the third argument true the focused item alone is taken, although three items are still
    // selected.
    EXPECT_EQ(Model.ExtractSelectionFromVirtual2FileSystem(dest, false, true),
              QStringList{pathOf(QStringLiteral("src/b.txt"))});
    EXPECT_EQ(Model.ExtractFSItemFromVirtual2FileSystem(Model.GetFSItem(IndexOf(QStringLiteral("a.txt"))), dest, false),
              QStringList{pathOf(QStringLiteral("src/a.txt"))});
    // With nothing selected the focused row would be used, but ".." is never handed out, so the
    // result is empty.
    Select({});
    Model.SetFocusedItem(0, false);
    EXPECT_TRUE(Model.ExtractSelectionFromVirtual2FileSystem(dest, false, false).isEmpty()) << "\"..\" alone";
    EXPECT_EQ(QDir(dest).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"unrelated.txt"});
    EXPECT_TRUE(Runs.isEmpty());
}

} // namespace
