/*
 * Builds pairs of small folder trees on disk, runs the folder comparison over them and checks the
 * rows, totals and report that come out. The fixture holds one TFolderDiff and one
 * TCompareControl, which a test uses for all its comparisons; options, hooks and the abort flag
 * stay set in them until changed. A test writes files with put, sets options, calls compare and
 * then reads the rows, often condensed to text by summary. Other tests abort or pause a run
 * through the control object, take rows handed over during a run, or hold the verdicts against the
 * system's diff program.
 */
#include "tools/uFolderDiff.h"

#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tools;

namespace {

// Every fixture file gets the same modification time unless a case sets
// another, so only what a case changes can differ.
constexpr qint64 FixedTime = 1700000000;

// Sets the times of the entry itself, not of a link's target, because of AT_SYMLINK_NOFOLLOW. A
// failing ASSERT leaves only this helper: the test is marked as failed, but the caller goes on
// with its next line.
void SetModTime(const QString &path, qint64 seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // The system call needs the entry's exact bytes, and some fixture names are not UTF-8, hence
    // the conversion by TextToFileName.
    ASSERT_EQ(::utimensat(AT_FDCWD, platform::TextToFileName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

// The members are public because the lambdas in the case table reach them through a FolderDiffTest
// reference. Code in a TEST_F body belongs to a derived class, which may not use protected members
// through a reference to its base.
class FolderDiffTest : public TempDirTest {
public:
    QString left() const { return pathOf(QStringLiteral("L")); }
    QString right() const { return pathOf(QStringLiteral("R")); }

    // Makes just the two empty roots. ClassifiesEveryKindOfPair calls this again for each of its
    // cases after removing both trees, so it has to stay repeatable within one test.
    void SetUp() override
    {
        makeDir(QStringLiteral("L"));
        makeDir(QStringLiteral("R"));
    }

    // The default content is one byte, so two files put without content agree in size, bytes and
    // time. Callers name files in folders they have not made, so writeFile has to create those on
    // the way.
    QString put(const QString &relative, const QByteArray &content = "x", qint64 time = FixedTime)
    {
        const QString file = writeFile(relative, content);
        // The time is set after writing, since writing would move it to the present. Folders get
        // no fixed time here; a test that cares about a folder's time must set it once the
        // folder's content is complete.
        SetModTime(file, time);
        return file;
    }

    // Runs on the calling thread and returns false when the run was aborted. Options are left
    // alone, so a second call in the same test differs only by what the test changed, and its rows
    // replace the earlier ones.
    bool compare()
    {
        diff.FolderPath1 = left();
        diff.FolderPath2 = right();
        return diff.CompareFolders(control);
    }

    // The row whose shown entry has this relative path.
    const TFolderDiffItem *row(const QString &relative, TExistenceInSide side) const
    {
        // The side is part of the search because a path alone can be ambiguous: a file "a" on the
        // left and a folder "a" on the right give two rows with the same relative path. Without a
        // match the result is null.
        for (const TFolderDiffItem *item : diff.DiffItems()) {
            // A row found on one side only has just that side's entry, so the other pointer is
            // null. For a pair the left entry speaks, which is why Readme.TXT against readme.txt
            // is expected as "Readme.TXT".
            const TFolderItem *entry = item->FolderItem1 ? item->FolderItem1 : item->FolderItem2;
            if (entry->RelativePath == relative && item->Existence == side)
                return item;
        }
        return nullptr;
    }

    // "relative existence:comment" of every row, in result order, as one
    // text so a failure shows it readably.
    std::string summary() const
    {
        QStringList lines;
        for (const TFolderDiffItem *item : diff.DiffItems()) {
            const TFolderItem *entry = item->FolderItem1 ? item->FolderItem1 : item->FolderItem2;
            // Existence prints as 1 for left, 2 for right, 3 for both and 0 for unknown. The
            // comment number is a sum of bits: 1 paired, 2 right only, 4 left only; a pair adds 8
            // for content, 16 for size, 32 for date, 64 for letter case and 128 when its content
            // was left unread. So 17 is 1 + 16, a pair of different size.
            lines << QStringLiteral("%1 %2:%3").arg(entry->RelativePath).arg(int(item->Existence)).arg(item->CommentID);
        }
        return lines.join(QStringLiteral(" | ")).toStdString();
    }

    TFolderDiff diff;
    TCompareControl control;
};

// Uses the same separator as summary, so an expected list can be compared with its text directly.
std::string Joined(const QStringList &rows)
{
    return rows.join(QStringLiteral(" | ")).toStdString();
}

// One line of the case table: build fills the empty roots, options changes the default options,
// and expected must match in order as well as in content.
struct TClassCase {
    const char *name;
    std::function<void(FolderDiffTest &)> build;
    std::function<void(TFolderDiffOptions &)> options;
    QStringList expected; // "relative existence:comment", result order
};

} // namespace

// The outcome of each kind of pair on real trees; every fixture file has the
// same time unless the case says otherwise.
TEST_F(FolderDiffTest, ClassifiesEveryKindOfPair)
{
    // For cases that run on the defaults: date, content and letter case are ignored, dot entries
    // are left out and subfolders are entered.
    const auto keep = [](TFolderDiffOptions &) {};
    // The expected lists put folders first and then files by their own name, whatever folder they
    // lie in. In the first case sub/a.txt therefore stands before only.txt and other.txt: the
    // names compared are a.txt, only.txt and other.txt.
    const QList<TClassCase> cases = {
        {"one side only, a folder's children below it",
         [](FolderDiffTest &t) {
             t.put("L/only.txt");
             t.put("L/sub/a.txt");
             t.put("R/other.txt");
         },
         keep, {"sub 1:4", "sub/a.txt 1:4", "only.txt 1:4", "other.txt 2:2"}},
        {"file against folder of the same name",
         [](FolderDiffTest &t) {
             // A file never pairs with a folder, even under an equal name, so "a" gives two rows,
             // the folder's first.
             t.put("L/a");
             t.put("R/a/inner");
         },
         keep, {"a 2:2", "a 1:4", "a/inner 2:2"}},
        {"larger and newer: size always counts, date only when asked",
         [](FolderDiffTest &t) {
             // "big" has 5 bytes against 1 at the same time, which gives 1 + 16. "new" has equal
             // sizes but is 60 seconds apart, which gives 1 + 32.
             t.put("L/big", "12345");
             t.put("R/big", "1");
             t.put("L/new", "1", FixedTime);
             t.put("R/new", "1", FixedTime + 60);
         },
         [](TFolderDiffOptions &o) { o.IgnoreDate = false; }, {"big 3:17", "new 3:33"}},
        {"same size, same date, other bytes: identical while content is ignored",
         [](FolderDiffTest &t) {
             t.put("L/f", "abc");
             t.put("R/f", "abd");
         },
         keep, {"f 3:1"}},
        {"same size, same date, other bytes: content bit once content counts",
         [](FolderDiffTest &t) {
             // The second pair has equal bytes and must stay at 1, so the content bit has to come
             // from reading the files and not from the option alone.
             t.put("L/f", "abc");
             t.put("R/f", "abd");
             t.put("L/same", "abc");
             t.put("R/same", "abc");
         },
         [](TFolderDiffOptions &o) { o.IgnoreContent = false; }, {"f 3:9", "same 3:1"}},
        {"letter case only: one pair, case bit when case counts",
         [](FolderDiffTest &t) {
             t.put("L/Readme.TXT");
             t.put("R/readme.txt");
         },
         [](TFolderDiffOptions &o) { o.IgnoreNameCase = false; }, {"Readme.TXT 3:65"}},
        {"letter case only: identical when case is ignored",
         [](FolderDiffTest &t) {
             t.put("L/Readme.TXT");
             t.put("R/readme.txt");
         },
         keep, {"Readme.TXT 3:1"}},
        {"an exact name wins over a case-only partner",
         [](FolderDiffTest &t) {
             // Exact names have to be paired before case-only ones. Otherwise a.txt on the left
             // could take A.txt and leave its true partner alone.
             t.put("L/a.txt");
             t.put("R/a.txt");
             t.put("R/A.txt");
         },
         keep, {"A.txt 2:2", "a.txt 3:1"}},
        {"two case-only candidates pair with neither",
         [](FolderDiffTest &t) {
             // Either right-hand name would fit a.txt equally well, so a choice would be
             // arbitrary; all three stay single.
             t.put("L/a.txt");
             t.put("R/A.txt");
             t.put("R/A.TXT");
         },
         keep, {"A.TXT 2:2", "A.txt 2:2", "a.txt 1:4"}},
        {"masks drop files, never folders",
         [](FolderDiffTest &t) {
             // b.txt passes "*.txt" but falls to "b*", while c.doc and bdir/x.doc fail the first
             // mask. The folder bdir matches "b*" and is listed all the same, though nothing in it
             // is left.
             t.put("L/a.txt");
             t.put("R/a.txt");
             t.put("L/b.txt");
             t.put("R/b.txt");
             t.put("L/c.doc");
             t.put("L/bdir/x.doc");
         },
         [](TFolderDiffOptions &o) {
             o.Mask = "*.txt";
             o.MaskExclude = "b*";
         },
         {"bdir 1:4", "a.txt 3:1"}},
        {"dot entries stay out unless hidden items are shown",
         [](FolderDiffTest &t) {
             // The two .env files differ in content and .git exists on one side only, so a hidden
             // entry that slipped through would show up as a further row.
             t.put("L/.env", "1");
             t.put("R/.env", "2");
             t.put("L/.git/config");
             t.put("L/v");
             t.put("R/v");
         },
         keep, {"v 3:1"}},
        {"dot entries take part when hidden items are shown",
         [](FolderDiffTest &t) {
             // The name config has no dot; it appears because .git is now entered. It sorts behind
             // .env as files go by their own names.
             t.put("L/.env", "1");
             t.put("R/.env", "22");
             t.put("L/.git/config");
         },
         [](TFolderDiffOptions &o) { o.IncludeHidden = true; }, {".git 1:4", ".env 3:17", ".git/config 1:4"}},
        {"pipes: paired by name, their content never read",
         [](FolderDiffTest &t) {
             // Opening a pipe for reading normally blocks until a writer comes, so a comparison
             // that tried to read these would hang. With content switched on the pair gets 1 + 128
             // instead.
             ASSERT_EQ(::mkfifo(QFile::encodeName(t.left() + "/p").constData(), 0600), 0);
             ASSERT_EQ(::mkfifo(QFile::encodeName(t.right() + "/p").constData(), 0600), 0);
         },
         [](TFolderDiffOptions &o) { o.IgnoreContent = false; }, {"p 3:129"}},
        {"not recursive: folders are listed, not entered",
         [](FolderDiffTest &t) {
             // The folders hold different files, yet their pair stays at 1: a folder's row does
             // not take over differences from below it.
             t.put("L/d/x");
             t.put("R/d/y");
         },
         [](TFolderDiffOptions &o) { o.Recursive = false; }, {"d 3:1"}},
    };
    for (const TClassCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Both trees are emptied before each case, since files left from the case before would add
        // rows to this one.
        QDir(left()).removeRecursively();
        QDir(right()).removeRecursively();
        SetUp();
        c.build(*this);
        // The options live in the shared diff object, so they go back to their defaults first; an
        // IncludeHidden set by one case would otherwise reach the next.
        diff.Options = {};
        c.options(diff.Options);
        ASSERT_TRUE(compare());
        EXPECT_EQ(summary(), c.expected.join(" | ").toStdString());
    }
}

TEST_F(FolderDiffTest, HardLinkedPairSkipsTheContentComparison)
{
    put("L/f", "abc");
    put("R/f", "abd");
    // The second name for R/f lies outside both roots and so adds no row. L/f and R/f are not
    // linked to each other: a link count above one on one side is enough to skip the comparison.
    ASSERT_EQ(::link(QFile::encodeName(pathOf("R/f")).constData(), QFile::encodeName(pathOf("linked")).constData()), 0);
    diff.Options.IgnoreContent = false;
    ASSERT_TRUE(compare());
    EXPECT_EQ(summary(), Joined({"f 3:129"}));
    // The bytes do differ, but a comparison that was skipped must not mark the pair as modified.
    EXPECT_FALSE(diff.DiffItems().first()->Modified);

    diff.Options.IgnoreHardLinks = false;
    ASSERT_TRUE(compare());
    EXPECT_EQ(summary(), Joined({"f 3:9"}));
}

TEST_F(FolderDiffTest, SymbolicLinksAreNotFollowedUnlessAskedAndNeverLoop)
{
    put("L/d/x");
    put("R/d/x");
    // Each link points at the folder it lies in, so following it blindly would give d/loop/loop
    // and so on without end.
    ASSERT_TRUE(QFile::link(pathOf("L/d"), pathOf("L/d/loop")));
    ASSERT_TRUE(QFile::link(pathOf("R/d"), pathOf("R/d/loop")));
    ASSERT_TRUE(compare());
    // A link is listed as an entry of its own, not entered.
    EXPECT_EQ(summary(), Joined({"d 3:1", "d/loop 3:1", "d/x 3:1"}));

    // Even with links followed, one that leads back to a folder above it is listed and not
    // entered, so the rows stay the same.
    diff.Options.IgnoreReparse = false;
    ASSERT_TRUE(compare());
    EXPECT_EQ(summary(), Joined({"d 3:1", "d/loop 3:1", "d/x 3:1"}));
}

TEST_F(FolderDiffTest, UnreadableFolderMakesItsRowAndChildrenUnknown)
{
    put("L/locked/a");
    put("R/locked/a");
    put("L/fine");
    put("R/fine");
    const QString locked = pathOf("R/locked");
    // The hook decides whether a folder counts as openable. Permission bits would not do for a
    // test that may run as root, whom they do not stop.
    diff.FolderOpenableHook = [locked](const QString &folder) { return folder != locked; };
    ASSERT_TRUE(compare());
    // The file on the left is readable, but whether the right has one cannot be known, so locked/a
    // gets existence 0 although its comment is 4. The neighbour "fine" is not affected.
    EXPECT_EQ(summary(), Joined({"locked 0:1", "locked/a 0:4", "fine 3:1"}));
    const QByteArray report = diff.DiffReport(QDateTime::currentDateTime());
    EXPECT_TRUE(report.contains("\r\nLeft and/or right unreadable ./locked\r\n")) << report.constData();
    EXPECT_TRUE(report.contains("\r\nLeft and/or right unreadable ./locked/a\r\n")) << report.constData();
}

TEST_F(FolderDiffTest, ContentThatCannotBeReadCountsAsDifferent)
{
    // Reading this process's memory file from its start fails: a read error
    // on files of equal size must not pass for identical content.
    put("L/f", "");
    // The empty file matches the size of 0 that the system reports for the memory file. Without
    // equal sizes the size bit would be set as well and the exact value expected below would not
    // come out.
    ASSERT_TRUE(QFile::link("/proc/self/mem", pathOf("R/f")));
    diff.Options.IgnoreContent = false;
    diff.Options.IgnoreReparse = false;
    ASSERT_TRUE(compare());
    const TFolderDiffItem *pair = row("f", esBoth);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->CommentID, cidPaired | cidContent);
    EXPECT_TRUE(pair->Modified);
    // The error may name the link or its target, depending on which path was opened, so either one
    // is accepted.
    EXPECT_TRUE(pair->ContentError.contains("/proc/self/mem") || pair->ContentError.contains(pathOf("R/f")))
        << pair->ContentError.toStdString();
}

TEST_F(FolderDiffTest, ReportTextOfAFixture)
{
    put("L/same.txt", "1");
    put("R/same.txt", "1");
    put("L/changed.txt", "1");
    put("R/changed.txt", "22");
    put("L/sub/left.txt");
    makeDir("R/sub");
    put("R/right.txt");
    ASSERT_TRUE(compare());
    // The fixed offset of 3600 seconds makes the "+0100" in the expected text independent of the
    // machine's time zone; the 10 milliseconds must be padded to ".010".
    const QDateTime now(QDate(2024, 3, 5), QTime(7, 8, 9, 10), Qt::OffsetFromUTC, 3600);
    const QString L = left();
    const QString R = right();
    // "sub" is called identical although left.txt exists on one side only, as a folder's line
    // speaks for the folder itself. The files follow by their own names: changed, left, right,
    // same.
    const QString expected = "--- " + L + " 2024-03-05 07:08:09.010 +0100\r\n"
                             "+++ " + R + " 2024-03-05 07:08:09.010 +0100\r\n"
                             "\r\n"
                             "Folders are identical " + L + "/sub and " + R + "/sub\r\n"
                             "Files are different " + L + "/changed.txt and " + R + "/changed.txt\r\n"
                             "File only in " + L + "/sub/left.txt\r\n"
                             "File only in " + R + "/right.txt\r\n"
                             "Files are identical " + L + "/same.txt and " + R + "/same.txt\r\n";
    EXPECT_EQ(QString::fromUtf8(diff.DiffReport(now)), expected);

    const QString reportPath = pathOf("DiffReport.txt");
    diff.SaveDiffReport(reportPath);
    QFile saved(reportPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved report carries the time of saving, so only the part before the time is compared.
    EXPECT_TRUE(saved.readAll().startsWith(QByteArray("--- ").append(QFile::encodeName(L)).append(' ')));
    // The target folder does not exist. Saving has to raise the failure to its caller and not end
    // quietly without a file.
    EXPECT_THROW(diff.SaveDiffReport(pathOf("same.txt/nowhere/DiffReport.txt")), std::runtime_error);
}

// The engine's verdict agrees with GNU diff's on a mixed tree.
TEST_F(FolderDiffTest, AgreesWithGnuDiffOnWhatDiffers)
{
    put("L/a/b/c.txt", "one");
    put("R/a/b/c.txt", "two");
    put("L/a/same", "s");
    put("R/a/same", "s");
    put("L/gone");
    put("R/new/x");
    put("L/a/lonely");
    diff.Options.IgnoreContent = false;
    ASSERT_TRUE(compare());
    // True for a one-sided row at the root or directly below a paired folder. The diff program
    // names only the top of a one-sided tree, here "new", so new/x has to be left out of our list
    // too.
    const auto topOfItsSide = [](const TFolderDiffItem *item) {
        return !item->ParentItem || item->ParentItem->Existence == esBoth;
    };
    QStringList ours;
    for (const TFolderDiffItem *item : diff.DiffItems()) {
        if (item->Existence == esBoth && item->Modified)
            ours << "differ " + item->FolderItem1->RelativePath;
        else if (item->Existence == esLeft && topOfItsSide(item))
            ours << "only L " + item->FolderItem1->RelativePath;
        else if (item->Existence == esRight && topOfItsSide(item))
            ours << "only R " + item->FolderItem2->RelativePath;
    }
    QProcess gnu;
    gnu.start("diff", {"-rq", "--no-dereference", left(), right()});
    // Checks only that the program started and ended. Its exit code is not tested, because diff
    // ends with 1 when it finds differences, as it must here.
    ASSERT_TRUE(gnu.waitForFinished());
    QStringList theirs;
    for (const QString &line : QString::fromUtf8(gnu.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QString where = line.section(": ", 0, 0);
        // "Only in ROOT/sub: name" as "sub/name".
        const auto below = [&](const QString &root) -> QString {
            // For "Only in ROOT/a: lonely" the cut leaves "/a", which becomes "a/" and then
            // "a/lonely". Directly in the root the rest is empty and the bare name remains.
            QString folder = where.mid(QStringLiteral("Only in ").size() + root.size());
            if (folder.startsWith('/'))
                folder = folder.mid(1) + '/';
            return folder + line.section(": ", 1);
        };
        // In "Files X and Y differ" the left path is the second word, so fixture names must have
        // no spaces. Cutting the root and one slash leaves the relative path.
        if (line.startsWith("Files "))
            theirs << "differ " + line.section(' ', 1, 1).mid(left().size() + 1);
        else if (line.startsWith("Only in " + left()))
            theirs << "only L " + below(left());
        else if (line.startsWith("Only in " + right()))
            theirs << "only R " + below(right());
    }
    // The two sides list their findings in different orders, so both are sorted before they are
    // compared.
    ours.sort();
    theirs.sort();
    EXPECT_EQ(ours, theirs);
}

TEST_F(FolderDiffTest, AbortDiscardsTheResultsAndPauseHolds)
{
    put("L/a");
    put("R/a");
    // An abort asked for before the start still counts: CompareFolders does not clear it, so Reset
    // is needed before the next run.
    control.Abort();
    EXPECT_FALSE(compare());
    EXPECT_TRUE(diff.DiffItems().isEmpty());

    control.Reset();
    control.SetPaused(true);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        compare();
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // EXPECT is used here and not ASSERT, which would return while the thread is still joinable
    // and so end the whole program.
    EXPECT_FALSE(done);
    // The pause must be lifted before join, or both threads would wait forever. The rows are read
    // only after join, when the worker no longer writes them.
    control.SetPaused(false);
    worker.join();
    EXPECT_EQ(summary(), Joined({"a 3:1"}));
}

// A watcher gets every row once, as soon as its classification is final,
// content pairs too, and a folder's row before the rows below it; a run
// that nobody watches keeps none.
TEST_F(FolderDiffTest, FinishedRowsAreHandedOverOnceEachParentsFirst)
{
    put("L/a/b/c.txt", "one");
    put("R/a/b/c.txt", "two");
    put("L/a/same", "s");
    put("R/a/same", "s");
    put("R/new/deep/x");
    put("L/gone/y");
    diff.Options.IgnoreContent = false;
    ASSERT_TRUE(compare());
    // The first run had no watcher, so there is nothing to take; rows are collected only after
    // SetHandOverRows.
    EXPECT_TRUE(control.TakeFinishedRows().empty());

    control.SetHandOverRows(true);
    ASSERT_TRUE(compare());
    QSet<const TFolderDiffItem *> seen;
    for (const TFolderDiffItem *item : control.TakeFinishedRows()) {
        EXPECT_FALSE(seen.contains(item)) << item->DisplayName.toStdString();
        // Looking the parent up among the rows seen so far checks the order: a view can insert
        // each row under a parent it already has.
        if (item->ParentItem) {
            EXPECT_TRUE(seen.contains(item->ParentItem)) << item->DisplayName.toStdString();
        }
        seen.insert(item);
    }
    // Equal size plus containment means the same set. The tree gives 9 rows: a, a/b, a/b/c.txt and
    // a/same as pairs, three under "new" and two under "gone".
    EXPECT_EQ(seen.size(), diff.DiffItems().size());
    for (const TFolderDiffItem *item : diff.DiffItems())
        EXPECT_TRUE(seen.contains(item)) << item->DisplayName.toStdString();
    EXPECT_EQ(row("a/b/c.txt", esBoth)->CommentID, cidPaired | cidContent);
}

// A folder of more entries than one thread lists is shared out in ranges:
// every entry is listed once, under its own folder, and the folders in it
// are entered.
TEST_F(FolderDiffTest, LargeFolderIsListedWholeWithItsSubfolders)
{
    constexpr int Files = 9000;
    // Writes without setting a time, which is enough here because dates are ignored by default.
    const auto touch = [this](const QString &relative, const QByteArray &content) {
        QFile file(pathOf(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
        ASSERT_EQ(file.write(content), content.size());
    };
    makeDir("L/big");
    makeDir("R/big");
    for (int i = 0; i < Files; ++i) {
        const QString name = QStringLiteral("big/f%1").arg(i, 4, 10, QChar(u'0'));
        touch("L/" + name, {});
        // The right side lacks files 1, 3001 and 6001, which makes 3 left-only rows. Every
        // thousandth file from 0 to 8000 has 7 bytes against none, which makes 9 modified ones. No
        // number falls into both groups.
        if (i % 3000 != 1)
            touch("R/" + name, i % 1000 == 0 ? "changed" : "");
    }
    for (const char *sub : {"big/s1/x", "big/s2/y"}) {
        put(QStringLiteral("L/") + sub);
        put(QStringLiteral("R/") + sub);
    }
    ASSERT_TRUE(compare());
    // One row for big, two for s1 and s2, two for the files in them and 9000 for the plain files:
    // 9005. An entry lost or listed twice where two ranges meet would change the sum.
    EXPECT_EQ(diff.DiffItems().size(), 1 + 2 + 2 + Files);
    EXPECT_EQ(diff.ItemsModified, quint32(Files / 1000));
    EXPECT_EQ(diff.ItemsLeftOnly, quint32(Files / 3000));
    EXPECT_EQ(diff.TotalsA.Files, quint32(Files + 2));
    EXPECT_EQ(diff.TotalsB.Folders, 3u);
    QSet<QString> paths;
    for (const TFolderDiffItem *item : diff.DiffItems()) {
        const TFolderItem *entry = item->FolderItem1 ? item->FolderItem1 : item->FolderItem2;
        EXPECT_FALSE(paths.contains(entry->RelativePath)) << entry->RelativePath.toStdString();
        paths.insert(entry->RelativePath);
        // Everything before the last slash: "big/s1/x" gives "big/s1", and "big" gives an empty
        // text, which equals the null string used for a row without a parent.
        const QString folder = entry->RelativePath.section(u'/', 0, -2);
        const TFolderItem *parent =
            item->ParentItem ? (item->ParentItem->FolderItem1 ? item->ParentItem->FolderItem1 : item->ParentItem->FolderItem2)
                             : nullptr;
        EXPECT_EQ(parent ? parent->RelativePath : QString(), folder) << entry->RelativePath.toStdString();
    }
}

// An abort empties the result lists, while the rows a watcher was given
// stay readable until the comparison is cleared: a view may still paint
// them until it lets go.
TEST_F(FolderDiffTest, AbortKeepsHandedOverRowsReadableUntilCleared)
{
    for (int i = 0; i < 10; ++i) {
        put(QStringLiteral("L/d/f%1").arg(i));
        put(QStringLiteral("R/d/f%1").arg(i));
    }
    control.SetHandOverRows(true);
    // The tree has 11 rows, so an abort at the fourth falls in the middle of the run, and no fifth
    // row may be handed over after it.
    diff.RowHandedOverHook = [this](int handedOver) {
        if (handedOver == 4)
            control.Abort();
    };
    EXPECT_FALSE(compare());
    EXPECT_TRUE(diff.DiffItems().isEmpty());
    EXPECT_TRUE(diff.TreeRootList().isEmpty());
    const std::vector<TFolderDiffItem *> handed = control.TakeFinishedRows();
    ASSERT_EQ(handed.size(), 4u);
    QStringList paths;
    // Reading both the entry and the display name touches the memory of the rows after the abort,
    // which is what has to stay valid.
    for (const TFolderDiffItem *item : handed)
        paths << item->FolderItem1->RelativePath + ' ' + item->DisplayName;
    EXPECT_EQ(paths.first(), "d d");
    EXPECT_TRUE(paths.last().startsWith("d/f")) << paths.last().toStdString();
}

// Names that are not UTF-8 are listed, paired, compared and reported by their
// own bytes; names that differ only in such a byte are different names.
TEST_F(FolderDiffTest, NamesThatAreNotUtf8KeepEveryByte)
{
    // Each is a single byte that is not valid UTF-8 by itself. The text form must lead back to
    // that very byte, or the files could not be opened again.
    const QString e8 = platform::FileNameToText("\xe8");
    const QString e9 = platform::FileNameToText("\xe9");
    const QString ff = platform::FileNameToText("\xff");
    put("L/only" + e9, "1");
    put("L/both" + e9, "1");
    put("R/both" + e9, "2");
    put("L/same" + ff, "s");
    put("R/same" + ff, "s");
    put("L/dir" + ff + "/inner" + e9, "a");
    put("R/dir" + ff + "/inner" + e9, "b");
    // Set after the files inside were written, since creating an entry changes the time of its
    // folder.
    SetModTime(pathOf("L/dir" + ff), FixedTime);
    SetModTime(pathOf("R/dir" + ff), FixedTime);
    // If unreadable bytes were all turned into one replacement sign, these two names would look
    // equal and pair up; they have to give two single rows.
    put("L/x" + e9);
    put("R/x" + e8);
    diff.Options.IgnoreContent = false;
    ASSERT_TRUE(compare());

    const struct {
        QString relative;
        TExistenceInSide side;
        quint8 comment;
    } expected[] = {
        {"only" + e9, esLeft, cidLeftOnly},
        {"both" + e9, esBoth, cidPaired | cidContent},
        {"same" + ff, esBoth, cidPaired},
        {"dir" + ff, esBoth, cidPaired},
        {"dir" + ff + "/inner" + e9, esBoth, cidPaired | cidContent},
        {"x" + e9, esLeft, cidLeftOnly},
        {"x" + e8, esRight, cidRightOnly},
    };
    EXPECT_EQ(diff.DiffItems().size(), std::size(expected)) << summary();
    for (const auto &c : expected) {
        const TFolderDiffItem *item = row(c.relative, c.side);
        ASSERT_NE(item, nullptr) << platform::TextToFileName(c.relative).toStdString() << ": " << summary();
        EXPECT_EQ(item->CommentID, c.comment) << summary();
        // An empty error shows that the files were really opened by their own bytes; the content
        // bit alone would also be set by a failed read.
        EXPECT_TRUE(item->ContentError.isEmpty()) << item->ContentError.toStdString();
    }

    // The report names the files with their bytes, also when it is saved
    // into a folder whose name is not UTF-8.
    const QByteArray report = diff.DiffReport(QDateTime::currentDateTime());
    const QByteArray L = platform::TextToFileName(left());
    const QByteArray R = platform::TextToFileName(right());
    const QByteArray onlyLeft = "File only in " + L + "/only\xe9\r\n";
    const QByteArray different = "Files are different " + L + "/dir\xff/inner\xe9 and " + R + "/dir\xff/inner\xe9\r\n";
    EXPECT_TRUE(report.contains(onlyLeft)) << report.toStdString();
    EXPECT_TRUE(report.contains(different)) << report.toStdString();
    const QString reportPath = makeDir("reports" + e9) + "/DiffReport" + ff + ".txt";
    diff.SaveDiffReport(reportPath);
    // Read back through the byte name, so the check finds the report only if it was saved under
    // exactly these bytes.
    const std::unique_ptr<QFile> written = platform::OpenRawFileForReading(platform::TextToFileName(reportPath));
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->readAll().contains(onlyLeft));
}
