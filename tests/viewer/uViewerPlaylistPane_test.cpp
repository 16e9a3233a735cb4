/*
 * Checks playlists from the plan for a removal up to the whole viewer window. PlanPlaylistRemoval
 * and SavePlaylistAs are called directly, the first on plain indexes and the second on files in a
 * temporary folder. The other tests drive a TFrmViewer, whose list, current index, shown file and
 * playlist tree have to agree after each change. Loading a playlist or dropping files ends with
 * PlaylistLoaded, so those tests wait for that signal before they look at the list.
 */
#include "viewer/uViewerPlaylistPane.h"

#include "foundation/SynTaskDialogVNX.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "viewer/frmViewer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace viewer;

namespace {

class PlaylistPaneTest : public TempDirTest {
protected:
    // Writes f0.txt, f1.txt and so on, and returns their paths in that order, so an index into the
    // result matches the playlist index once the list is opened.
    QStringList Files(int Count)
    {
        QStringList files;
        for (int i = 0; i < Count; ++i)
            files << writeFile(QStringLiteral("f%1.txt").arg(i), "text " + QByteArray::number(i) + "\n");
        return files;
    }

    QByteArray Read(const QString &File)
    {
        QFile file(File);
        // A file that cannot be opened reads as empty, so a comparison with expected content fails
        // instead of passing unnoticed.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool WaitLoaded(TViewerPlaylistPane &Pane, const std::function<void()> &Start)
    {
        // The spy exists before Start runs, so a signal sent within Start counts too. The result
        // tells only that loading ended, not that it succeeded.
        QSignalSpy loaded(&Pane, &TViewerPlaylistPane::PlaylistLoaded);
        Start();
        return WaitUntil([&] { return !loaded.isEmpty(); });
    }
};

} // namespace

TEST(PlaylistRemoval, CurrentItemAndItsReplacement)
{
    // The new index counts in the shortened list. Removing 0 and 1 from before item 3 gives 3 - 2
    // = 1, the same file. When item 2 itself goes, old item 3 moves to index 2 and becomes
    // current. With no item left, or no valid current one, the index is -1.
    const struct {
        int Count;
        QList<int> Selected;
        int Current;
        int NewCurrent;
        bool CurrentRemoved;
    } cases[] = {
        {5, {2, 3, 4}, 2, 1, true},       // later items all go: the nearest earlier one
        {5, {2}, 2, 2, true},             // the next item takes the place
        {5, {0, 1, 2, 3, 4}, 2, -1, true}, // nothing left
        {5, {0, 1}, 3, 1, false},         // the current item keeps naming the same file
        {5, {4}, 3, 3, false},
        {5, {1}, -1, -1, false},          // no current item
        {5, {1, 9, -1}, 9, -1, false},    // indexes outside the list are ignored
    };
    for (const auto &entry : cases) {
        const TPlaylistRemoval plan = PlanPlaylistRemoval(entry.Count, entry.Selected, entry.Current);
        EXPECT_EQ(plan.NewCurrent, entry.NewCurrent) << entry.Current << " " << entry.Selected.size();
        EXPECT_EQ(plan.CurrentRemoved, entry.CurrentRemoved) << entry.Current << " " << entry.Selected.size();
    }
}

TEST_F(PlaylistPaneTest, SaveFormats)
{
    // Neither file is created, so saving must not depend on the entries existing. The accented
    // letter makes the encodings differ.
    const QStringList paths = {pathOf(QStringLiteral("a.mp3")), pathOf(QStringLiteral("b\u00E9.mp3"))};
    // A target without an extension gets that of its format, as "one" becomes "one.m3u8"; a name
    // that has the right one is kept. Start holds just the first bytes: the byte order mark, the
    // header line or the first path.
    const struct {
        int Filter;
        const char *Target;
        const char *Written;
        QByteArray Start;
    } cases[] = {
        {psM3U8, "one", "one.m3u8", "#EXTM3U\r\n"},
        {psM3U8Bom, "two", "two.m3u8", "\xEF\xBB\xBF#EXTM3U\r\n"},
        {psM3UAnsi, "three", "three.m3u", "#EXTM3U\r\n"},
        {psXSPF, "four", "four.xspf", "<?xml"},
        {psSimpleUtf8, "six.txt", "six.txt", paths.first().toUtf8() + "\r\n"},
        {psSimpleUtf16LE, "seven.txt", "seven.txt", QByteArray("\xFF\xFE", 2)},
        {psSimpleUtf16BE, "eight.txt", "eight.txt", QByteArray("\xFE\xFF", 2)},
    };
    for (const auto &entry : cases) {
        QString written;
        QString error;
        ASSERT_TRUE(SavePlaylistAs(paths, pathOf(QLatin1String(entry.Target)), entry.Filter, written, error))
            << entry.Filter << qPrintable(error);
        EXPECT_EQ(written, pathOf(QLatin1String(entry.Written))) << entry.Filter;
        EXPECT_TRUE(Read(written).startsWith(entry.Start)) << entry.Filter << Read(written).left(40).constData();
    }
    // Simple lists hold whole paths, so they read back from anywhere.
    EXPECT_TRUE(Read(pathOf(QStringLiteral("six.txt"))).contains(paths.last().toUtf8()));
    const QByteArray utf16 = Read(pathOf(QStringLiteral("seven.txt")));
    // Skips the two bytes of the mark and counts the rest in units of two bytes. Every path, the
    // last one included, ends with CR LF.
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(utf16.constData() + 2), (utf16.size() - 2) / 2),
              paths.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

TEST_F(PlaylistPaneTest, FailedSaveKeepsTheOldList)
{
    const QString old = writeFile(QStringLiteral("keep/list.txt"), "old list\n");
    writeFile(QStringLiteral("blocker"), "a file, not a folder");
    QString written;
    QString error;
    // A regular file stands where the folder would have to be, so the target cannot be created
    // whatever rights the user has.
    EXPECT_FALSE(SavePlaylistAs({QStringLiteral("/x")}, pathOf(QStringLiteral("blocker/list.txt")), psSimpleUtf16LE,
                                written, error));
    EXPECT_TRUE(error.contains(pathOf(QStringLiteral("blocker/list.txt")))) << qPrintable(error);
    EXPECT_EQ(Read(old), "old list\n");
}

TEST_F(PlaylistPaneTest, RemovingFromTheWindowsList)
{
    const QStringList files = Files(5);
    TFrmViewer frame;
    ASSERT_TRUE(frame.OpenFileList(files, false));
    ASSERT_TRUE(frame.OpenPlaylistIndex(3));
    // Both removed items lie before the current one, so its index drops from 3 to 1 while the file
    // stays open.
    frame.RemoveFromPlaylist({0, 1});
    EXPECT_EQ(frame.CurrentIndex(), 1);
    EXPECT_EQ(frame.FilePlaying(), files[3]) << "still the same file";
    EXPECT_EQ(frame.PlaylistPane()->Tree()->topLevelItemCount(), 3);

    // Opening the list again brings back all five entries for the next case.
    ASSERT_TRUE(frame.OpenFileList(files, false));
    ASSERT_TRUE(frame.OpenPlaylistIndex(2));
    // The current item and all after it go, so index 1 is the nearest one left, and this time
    // another file has to be opened.
    frame.RemoveFromPlaylist({2, 3, 4});
    EXPECT_EQ(frame.CurrentIndex(), 1);
    EXPECT_EQ(frame.FilePlaying(), files[1]) << "the nearest earlier item opens";

    frame.RemoveFromPlaylist({0, 1});
    EXPECT_TRUE(frame.Playlist().isEmpty());
    EXPECT_EQ(frame.CurrentHost(), nullptr) << "nothing is shown";
    EXPECT_TRUE(frame.FilePlaying().isEmpty());
}

TEST_F(PlaylistPaneTest, ReplacementThatCannotOpenLeavesNothingShown)
{
    const QStringList files = Files(3);
    TFrmViewer frame;
    ASSERT_TRUE(frame.OpenFileList(files, false));
    ASSERT_TRUE(frame.OpenPlaylistIndex(1));
    // The file goes from the disk but stays in the list. Removing item 1 moves it to index 1,
    // where it is chosen as the replacement and fails to open.
    ASSERT_TRUE(QFile::remove(files[2]));
    foundation::TScriptedTaskDialogAnswers answers;
    frame.RemoveFromPlaylist({1});
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_TRUE(answers.Questions().first().Dialog.Content.contains(files[2]));
    // No other entry is tried after the failure: the index is -1 although two entries remain.
    EXPECT_EQ(frame.CurrentIndex(), -1);
    EXPECT_EQ(frame.CurrentHost(), nullptr);
    EXPECT_TRUE(frame.FilePlaying().isEmpty()) << "the removed file is not shown on";
    EXPECT_EQ(frame.Playlist(), (QStringList{files[0], files[2]}));
}

TEST_F(PlaylistPaneTest, DroppedFiles)
{
    const QStringList files = Files(3);
    const QString song = writeFile(QStringLiteral("song.mp3"), "ID3 not really audio");
    const QString list = writeFile(QStringLiteral("list.m3u"),
                                   ("#EXTM3U\r\n" + files[1] + "\r\n" + files[2] + "\r\n").toUtf8());
    TFrmViewer frame;
    TViewerPlaylistPane &pane = *frame.PlaylistPane();
    ASSERT_TRUE(frame.OpenFileList({files[0]}, false));

    // A single file that is no playlist is appended, and the file shown stays.
    ASSERT_TRUE(WaitLoaded(pane, [&] { pane.DropFiles({song}); }));
    EXPECT_EQ(frame.Playlist(), (QStringList{files[0], song}));
    EXPECT_EQ(frame.FilePlaying(), files[0]) << "appending opens nothing";

    // With more than one file dropped, the playlist counts as an ordinary entry and is not
    // expanded: 2 + 2 = 4.
    ASSERT_TRUE(WaitLoaded(pane, [&] { pane.DropFiles({files[1], list}); }));
    EXPECT_EQ(frame.Playlist().size(), 4) << "two files are both appended, a playlist among them";

    // Dropped alone, the playlist is read: its two entries replace all four, and the first one
    // opens.
    ASSERT_TRUE(WaitLoaded(pane, [&] { pane.DropFiles({list}); }));
    EXPECT_EQ(frame.Playlist(), (QStringList{files[1], files[2]})) << "one playlist replaces the list";
    EXPECT_EQ(frame.FilePlaying(), files[1]);
    EXPECT_EQ(pane.Tree()->topLevelItemCount(), 2);
}

TEST_F(PlaylistPaneTest, UnreadablePlaylistIsReported)
{
    const QStringList files = Files(1);
    TFrmViewer frame;
    ASSERT_TRUE(frame.OpenFileList(files, false));
    foundation::TScriptedTaskDialogAnswers answers;
    foundation::TTaskDialogAnswer ok;
    ok.Answer = foundation::mrOk;
    // Queued before the load, because the question comes while the test waits.
    answers.Push(ok);
    QSignalSpy loaded(frame.PlaylistPane(), &TViewerPlaylistPane::PlaylistLoaded);
    frame.PlaylistPane()->LoadPlaylist(pathOf(QStringLiteral("missing.m3u")));
    ASSERT_TRUE(WaitUntil([&] { return !loaded.isEmpty(); }));
    // The first argument of the signal tells whether the load succeeded; it is sent on failure
    // too, which ends the wait above.
    EXPECT_FALSE(loaded.first().first().toBool());
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(frame.Playlist(), files) << "the list stays";
}
