/*
 * Runs the file search on real temporary folders and checks the criteria that feed it. The first
 * tests need no tree: they parse locations and build targets, attribute states and time bounds.
 * The rest share a fixture that builds one tree, and most compare the sorted names that FilesFound
 * delivers. Without Threaded, Execute delivers the matches before it returns; with it, they arrive
 * on the GUI thread, so those tests connect first, call Execute and then wait. TFindFileWQM takes
 * the same criteria and signals but gives its matches item lists.
 */
#include "panels/FindFileW.h"

#include "foundation/libQMPIDLFcts.h"
#include "panels/frmSearchFS.h"
#include "platform/FileNameCodec.h"
#include "platform/KnownFolders.h"
#include "platform/WinConstants.h"
#include "support/EventWait.h"
#include "support/ReapedThreads.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace panels;

TEST(FolderSpecTest, Cases)
{
    // A bare > turns recursion on and keeps the given levels, while a single number is the highest
    // level and sets the lowest to 0. In a range, a part that is no number falls back to the given
    // level: a-7 gives 3 and 7. 70000 does not fit in quint16, so the highest stays 4. Only a >
    // before the path is a prefix; in /a>b it belongs to the name. A refused folder comes back
    // empty, but with the levels its prefix set.
    const struct {
        QString Info;
        QString Folder;
        bool Recursive;
        quint16 MinLevel;
        quint16 MaxLevel;
    } cases[] = {
        // The given recursion and levels are false, 3 and 4.
        {"/a", "/a/", false, 3, 4},
        {" /a/b/ ", "/a/b/", false, 3, 4},
        {">/a", "/a/", true, 3, 4},
        {"2>/a", "/a/", true, 0, 2},
        {"x>/a", "/a/", true, 0, 4},
        {" 1 - 3 >/a", "/a/", true, 1, 3},
        {"a-7>/a", "/a/", true, 3, 7},
        {"70000>/a", "/a/", true, 0, 4},
        {"</a", "/a/", false, 3, 4},
        {"/a>b", "/a>b/", false, 3, 4},
        {"2>/a>b", "/a>b/", true, 0, 2},
        {"/a/../b/./c//", "/b/c/", false, 3, 4},
        {"/../b", "/b/", false, 3, 4},
        {"/../../b/..", "/", false, 3, 4},
        // A relative folder would depend on the process's folder, a control
        // character is no part of a name anyone typed: both are refused.
        {"rel", "", false, 3, 4},
        {"2>rel/../x", "", true, 0, 2},
        {QString::fromUtf8("/../b\x1d\0\0/.", 10), "", false, 3, 4},
        {"::{645FF040-5081-101B-9F08-00AA002F954E}", "::{645FF040-5081-101B-9F08-00AA002F954E}", false, 3, 4},
        {">", "", true, 3, 4},
    };
    for (const auto &c : cases) {
        const TFolderSpec spec = ParseFolderSpec(c.Info, false, 3, 4);
        EXPECT_EQ(spec.Folder, c.Folder) << c.Info.toStdString();
        EXPECT_EQ(spec.Recursive, c.Recursive) << c.Info.toStdString();
        EXPECT_EQ(spec.MinLevel, c.MinLevel) << c.Info.toStdString();
        EXPECT_EQ(spec.MaxLevel, c.MaxLevel) << c.Info.toStdString();
    }
}

// A refused location is named with its reason; control characters are
// shown as escapes.
TEST(FolderSpecTest, ARefusedLocationIsToldWithItsReason)
{
    EXPECT_EQ(RefusedLocation("/a;/b/../c;::{645FF040-5081-101B-9F08-00AA002F954E}"), QString());
    const QString relative = RefusedLocation("/a; docs/x ;/b");
    EXPECT_TRUE(relative.contains("\"docs/x\"") && relative.contains("absolute")) << relative.toStdString();
    const QString control = RefusedLocation(QString::fromUtf8("/a\x1d\0b", 5));
    EXPECT_TRUE(control.contains("\"/a\\x1d\\x00b\"") && control.contains("control")) << control.toStdString();
    EXPECT_TRUE(ParseFolderSpec("rel", false, 0, 0).Refusal.contains("absolute"));
}

TEST(TargetPathsTest, BuiltFromNamesLocationsAndPaths)
{
    TFileCriteria files;
    // Both spellings lead to one folder, so there is one target, and it collects the masks of
    // each; they are joined without dropping repeats, hence *.* twice. With no file name set, *.*
    // stands in.
    files.SetLocation("/r;/r/");
    const TTargetPaths &merged = files.TargetPaths();
    ASSERT_EQ(merged.Count(), 1);
    EXPECT_EQ(merged.Items(0)->fFolder, "/r/");
    EXPECT_EQ(merged.Items(0)->fFileMasks, QStringList({"*.*", "*.*"}));
    EXPECT_TRUE(merged.Items(0)->fRecursive);

    // File names are compared without regard to case, so *.TXT is a repeat, but folders with it,
    // so /x/A and /x/a stay two targets.
    files.SetFileName(" *.txt; *.TXT ;a?");
    files.SetLocation("/x/A;/x/a");
    files.SetSubfolders(false);
    // Each path carries its own folder and mask. The prefix 2> makes /r/ recursive down to level 2
    // although subfolders are off, the blank entry is dropped, and the two /s entries become one
    // target, with *.* for the one that has no mask. Targets from locations come before those from
    // paths.
    files.SetPaths({"2>/r/*.log", "  ", " /s/ ", "/s/*.c"});
    const TTargetPaths &targets = files.TargetPaths();
    ASSERT_EQ(targets.Count(), 4);
    EXPECT_EQ(targets.Items(0)->fFolder, "/x/A/");
    EXPECT_EQ(targets.Items(0)->fFileMasks, QStringList({"*.txt", "a?"}));
    EXPECT_EQ(targets.Items(1)->fFolder, "/x/a/");
    EXPECT_EQ(targets.Find("/x/a/"), targets.Items(1));
    EXPECT_EQ(targets.Find("/X/A/"), nullptr);
    EXPECT_EQ(targets.Items(2)->fFolder, "/r/");
    EXPECT_EQ(targets.Items(2)->fFileMasks, QStringList({"*.log"}));
    EXPECT_TRUE(targets.Items(2)->fRecursive);
    EXPECT_EQ(targets.Items(2)->fMaxLevel, 2);
    EXPECT_EQ(targets.Items(3)->fFolder, "/s/");
    EXPECT_EQ(targets.Items(3)->fFileMasks, QStringList({"*.*", "*.c"}));
    EXPECT_FALSE(targets.Items(3)->fRecursive);
}

TEST(AttributesCriteriaTest, StatesAndMatching)
{
    // A new object already shuts out hidden, system and directory entries; a cleared one, checked
    // at the end, ignores all 17 attributes.
    TAttributesCriteria criteria;
    EXPECT_EQ(criteria.Attribute(aiHidden), fsUnset);
    EXPECT_EQ(criteria.Attribute(aiSystem), fsUnset);
    EXPECT_EQ(criteria.Attribute(aiDirectory), fsUnset);
    EXPECT_EQ(criteria.Attribute(aiArchive), fsIgnore);
    criteria.SetAttribute(aiHidden, fsSet);
    criteria.SetAttribute(aiReadonly, fsAnySet);
    criteria.SetAttribute(aiCompressed, fsAnySet);
    criteria.SetAttribute(aiArchive, fsAnyUnset);
    EXPECT_EQ(criteria.Attribute(aiHidden), fsSet);
    // What is left to be off is system (0x4) and directory (0x10). Hidden moved out when it was
    // set, and archive with fsAnyUnset is not counted here.
    EXPECT_EQ(criteria.fOffAttributes, 0x14u);
    using namespace platform;
    // An entry must be hidden, have read-only or compressed, and lack archive, the only member of
    // its any-unset group. Hidden alone fails because neither of the two is there, and a directory
    // fails on the default that was left in place.
    const struct {
        quint32 Attributes;
        bool Expected;
    } cases[] = {
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, true},
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_COMPRESSED, true},
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ARCHIVE, false},
        {FILE_ATTRIBUTE_HIDDEN, false},
        {FILE_ATTRIBUTE_READONLY, false},
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(criteria.Matches(c.Attributes), c.Expected) << std::hex << c.Attributes;
    criteria.Clear();
    for (int index = 1; index <= 17; ++index)
        EXPECT_EQ(criteria.Attribute(index), fsIgnore);
}

TEST(DateTimeBoundTest, DateTimeAndTimeOfDay)
{
    const QDateTime file(QDate(2024, 3, 10), QTime(14, 30));
    const QDate day(2024, 3, 10);
    // A date without a time covers its whole day, so 14:30 on that day passes both as before and
    // as after; midnight counts as no time. A time without a date is compared with the time of day
    // alone, and midnight there sets no bound at all. A bound equal to the file's moment passes on
    // both sides.
    const struct {
        TDateTimeBound Bound;
        bool Before;
        bool After;
    } cases[] = {
        {{}, true, true},
        {{QDate(), QTime(0, 0)}, true, true},
        {{day, {}}, true, true},
        {{day, QTime(0, 0)}, true, true},
        {{day.addDays(-1), {}}, false, true},
        {{day.addDays(1), {}}, true, false},
        {{day, QTime(14, 0)}, false, true},
        {{day, QTime(15, 0)}, true, false},
        {{day, QTime(14, 30)}, true, true},
        {{QDate(), QTime(12, 0)}, false, true},
        {{QDate(), QTime(15, 0)}, true, false},
    };
    for (const auto &c : cases) {
        const QString text = c.Bound.Date.toString(Qt::ISODate) + u' ' + c.Bound.Time.toString();
        EXPECT_EQ(c.Bound.PassesBefore(file), c.Before) << text.toStdString();
        EXPECT_EQ(c.Bound.PassesAfter(file), c.After) << text.toStdString();
    }
}

namespace {

QString Relative(const QString &root, const TFoundFile &found)
{
    // Cuts off as many characters as the root has, so the result makes sense only for files below
    // that root. Raw name bytes become text first.
    return QString(found.Location + platform::FileNameToText(found.FindData.cFileName)).mid(root.size());
}

} // namespace

// A tree with what a real home folder holds: dot-files and a dot-folder,
// upper-case names, a name that is not UTF-8, a link that loops back, a
// link out of the tree and a FIFO.
class FindFileWTest : public TempDirTest {
protected:
    void SetUp() override
    {
        Root = makeDir("root") + u'/';
        Other = makeDir("other") + u'/';
        writeFile("root/a.txt", "alpha needle");
        writeFile("root/B.TXT", "beta");
        writeFile("root/Makefile", "all: needle");
        writeFile("root/.hidden.txt", "needle");
        writeFile("root/.dotdir/inner.txt", "needle");
        writeFile("root/sub/c.txt", "gamma");
        writeFile("root/sub/deep/d.txt", "a needle in delta");
        writeFile("other/x.txt", "needle outside");
        writeFile(platform::FileNameToText("root/caf\xE9.txt"), "latin");
        const QByteArray raw = platform::TextToFileName(Root);
        // A relative link target is resolved from the folder that holds the link: from sub, .. is
        // the root and ../../other is the folder beside the root.
        ASSERT_EQ(::symlink("..", QByteArray(raw + "sub/loop").constData()), 0);
        ASSERT_EQ(::symlink("../../other", QByteArray(raw + "sub/out").constData()), 0);
        ASSERT_EQ(::mkfifo(QByteArray(raw + "fifo").constData(), 0600), 0);
    }

    // Runs a search in this thread and answers what it found, relative to
    // the root, sorted.
    QStringList Search(const std::function<void(TSearchCriteria &)> &setUp, TFindFileW *engine = nullptr)
    {
        TFindFileW own;
        TFindFileW &search = engine ? *engine : own;
        // Set before setUp runs, so that a test can put its own location in place of the root.
        search.Criteria().Files.SetLocation(Root);
        setUp(search.Criteria());
        QStringList found;
        QObject::connect(&search, &TFindFileW::FilesFound, [&](const TFoundFiles &files) {
            for (const TFoundFile &file : files)
                found << Relative(Root, file);
        });
        search.Execute();
        // The sort goes by character code, so upper case comes before lower case: B.TXT stands
        // before a.txt in the expected lists.
        found.sort();
        return found;
    }

    QString Root;
    QString Other;
    const QString Latin = platform::FileNameToText("caf\xE9.txt");
};

TEST_F(FindFileWTest, DefaultsSkipHiddenEntriesAndFoldersAndNeverFollowLinks)
{
    // The folders are walked but not listed, and sub/loop and sub/out count as folders, so neither
    // they nor x.txt behind the link appear. The FIFO is no folder and is listed.
    EXPECT_EQ(Search([](TSearchCriteria &) {}),
              QStringList({"B.TXT", "Makefile", "a.txt", Latin, "fifo", "sub/c.txt", "sub/deep/d.txt"}));
    EXPECT_EQ(Search([](TSearchCriteria &c) { c.Files.SetFileName("*.TXT"); }),
              QStringList({"B.TXT", "a.txt", Latin, "sub/c.txt", "sub/deep/d.txt"}));
    EXPECT_EQ(Search([](TSearchCriteria &c) {
                  c.Files.SetFileName("caf?.txt;*.txt");
                  // Hidden bars entering a folder as well as listing an entry, so lifting it also
                  // brings inner.txt from .dotdir. The raw name fits both masks and still comes
                  // once.
                  c.Attributes.SetAttribute(aiHidden, fsIgnore);
              }),
              QStringList({".dotdir/inner.txt", ".hidden.txt", "B.TXT", "a.txt", Latin, "sub/c.txt", "sub/deep/d.txt"}));
}

TEST_F(FindFileWTest, LevelsOfTargetsAndLocations)
{
    // Levels count from 1 for the entries of the location itself, so sub/c.txt is at level 2 and
    // sub/deep/d.txt at 3. A highest level of 0 sets no limit, and a lowest level hides the
    // entries above it while the walk still goes through their folders. A prefix on the location,
    // 2> or <, wins over SetSubfolders.
    const auto located = [this](const QString &location, bool subfolders, quint16 minLevel, quint16 maxLevel) {
        return Search([&](TSearchCriteria &c) {
            c.Files.SetFileName("*.txt");
            c.Files.SetLocation(location);
            c.Files.SetSubfolders(subfolders);
            c.Files.SetMinLevel(minLevel);
            c.Files.SetMaxLevel(maxLevel);
        });
    };
    const QStringList top({"B.TXT", "a.txt", Latin});
    EXPECT_EQ(located(Root, false, 0, 0), top);
    EXPECT_EQ(located("2>" + Root, false, 0, 0), top + QStringList{"sub/c.txt"});
    EXPECT_EQ(located(Root, true, 0, 1), top);
    EXPECT_EQ(located(Root, true, 0, 2), top + QStringList{"sub/c.txt"});
    EXPECT_EQ(located(Root, true, 2, 0), QStringList({"sub/c.txt", "sub/deep/d.txt"}));
    EXPECT_EQ(located("3-3>" + Root, false, 0, 0), QStringList({"sub/deep/d.txt"}));
    EXPECT_EQ(located("<" + Root, true, 0, 0), top);
    // The same folder twice is one target: each entry is reported once.
    EXPECT_EQ(located(Root + ";" + Root.chopped(1), false, 0, 0), top);
}

TEST_F(FindFileWTest, AttributeSizeAndFilterCriteria)
{
    EXPECT_EQ(Search([](TSearchCriteria &c) { c.Attributes.SetAttribute(aiDirectory, fsSet); }),
              QStringList({"sub", "sub/deep", "sub/loop", "sub/out"}));
    EXPECT_EQ(Search([](TSearchCriteria &c) { c.Attributes.SetAttribute(aiDevice, fsSet); }), QStringList({"fifo"}));
    EXPECT_EQ(Search([](TSearchCriteria &c) {
                  // Links to folders carry the directory attribute too, so the default bar on
                  // directories has to go before the reparse point can select them.
                  c.Attributes.SetAttribute(aiDirectory, fsIgnore);
                  c.Attributes.SetAttribute(aiReparsePoint, fsSet);
              }),
              QStringList({"sub/loop", "sub/out"}));
    EXPECT_EQ(Search([](TSearchCriteria &c) {
                  c.Size.Min = 5;
                  c.Size.Max = 11;
              }),
              QStringList({"Makefile", Latin, "sub/c.txt"}));
    EXPECT_EQ(Search([](TSearchCriteria &c) {
                  c.Files.SetFileName("*.txt");
                  // d.txt is shut out by the first filter before the second could let it in, c.txt
                  // is let in by the second, and * shuts out the rest.
                  c.Files.SetFilters({"*/deep/*", ">*/sub/*", "*"});
              }),
              QStringList({"sub/c.txt"}));
}

TEST_F(FindFileWTest, ContentIsReadOnlyFromRegularFiles)
{
    EXPECT_EQ(Search([](TSearchCriteria &c) { c.Content.SetPhrase("NEEDLE"); }),
              QStringList({"Makefile", "a.txt", "sub/deep/d.txt"}));
    EXPECT_EQ(Search([](TSearchCriteria &c) {
                  c.Content.SetPhrase("needle");
                  // The negated search asks for files without the phrase, yet the FIFO is not
                  // among them: an entry whose content is not read is no match either way.
                  c.Content.SetOptions(csoNegate);
              }),
              QStringList({"B.TXT", Latin, "sub/c.txt"}));
    EXPECT_EQ(Search([](TSearchCriteria &c) { c.Content.SetPhraseBytes("l\x61tin"); }), QStringList({Latin}));
}

TEST_F(FindFileWTest, LinksToFoldersAreFollowedOnlyWhenAskedAndLoopsEnd)
{
    TFindFileW engine;
    engine.FollowFolderLinks = true;
    // The loop leads back to the root, met already: only the link out of
    // the tree adds a folder.
    EXPECT_EQ(Search([](TSearchCriteria &c) { c.Files.SetFileName("*.txt"); }, &engine),
              QStringList({"B.TXT", "a.txt", Latin, "sub/c.txt", "sub/deep/d.txt", "sub/out/x.txt"}));
}

TEST_F(FindFileWTest, AMatchKeepsTheBytesOfItsName)
{
    TFindFileW engine;
    engine.Criteria().Files.SetLocation(Root);
    engine.Criteria().Files.SetFileName("caf?.txt");
    TFoundFiles found;
    QObject::connect(&engine, &TFindFileW::FilesFound, [&](const TFoundFiles &files) { found += files; });
    engine.Execute();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(platform::TextToFileName(found[0].Details().Name), QByteArray("caf\xE9.txt"));
    EXPECT_EQ(found[0].FindData.cFileName, QByteArray("caf\xE9.txt"));
    EXPECT_EQ(found[0].Details().Location, Root);
    EXPECT_EQ(found[0].Details().Size, 5);
    EXPECT_TRUE(found[0].Details().ModifiedTime.isValid());
    EXPECT_FALSE(found[0].IDList);
}

TEST_F(FindFileWTest, TimeStampsOfRealFiles)
{
    const QDate today = QDate::currentDate();
    EXPECT_EQ(Search([&](TSearchCriteria &c) {
                  c.Files.SetFileName("*.txt");
                  // A date without a time takes in the whole day, so files written a moment ago
                  // pass as modified after and created before today. The five are the .txt files
                  // that are not hidden.
                  c.TimeStamp.ModifiedAfter = {today, {}};
                  c.TimeStamp.CreatedBefore = {today, {}};
              }).size(),
              5);
    EXPECT_TRUE(Search([&](TSearchCriteria &c) { c.TimeStamp.ModifiedBefore = {today.addDays(-1), {}}; }).isEmpty());
    EXPECT_TRUE(Search([&](TSearchCriteria &c) { c.TimeStamp.AccessedAfter = {today.addDays(1), {}}; }).isEmpty());
}

TEST_F(FindFileWTest, NothingToSearchStillBeginsAndFinishes)
{
    // No location is set, so nothing is walked. A caller that waits for SearchFinish must still
    // get it once, with Busy already false inside its handler.
    TFindFileW engine;
    int begun = 0;
    int finished = 0;
    QObject::connect(&engine, &TFindFileW::SearchBegin, [&] { ++begun; });
    QObject::connect(&engine, &TFindFileW::SearchFinish, [&] {
        ++finished;
        EXPECT_FALSE(engine.Busy());
    });
    engine.Execute();
    EXPECT_EQ(begun, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(engine.Errors().isEmpty());
}

TEST_F(FindFileWTest, AThreadedSearchDeliversBatchesOnTheGuiThread)
{
    TFindFileW engine;
    engine.Threaded = true;
    engine.Criteria().Files.SetLocation(Root);
    QStringList found;
    int finished = 0;
    QObject::connect(&engine, &TFindFileW::FilesFound, [&](const TFoundFiles &files) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        EXPECT_EQ(finished, 0);
        for (const TFoundFile &file : files)
            found << Relative(Root, file);
    });
    QObject::connect(&engine, &TFindFileW::SearchFinish, [&] { ++finished; });
    engine.Execute();
    EXPECT_TRUE(engine.Busy());
    engine.Execute(); // ignored while busy
    ASSERT_TRUE(WaitUntil([&] { return finished > 0; }));
    // One more round of events would bring out a second finish that was still queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(engine.Busy());
    EXPECT_FALSE(engine.Aborted());
    found.sort();
    EXPECT_EQ(found, QStringList({"B.TXT", "Makefile", "a.txt", Latin, "fifo", "sub/c.txt", "sub/deep/d.txt"}));
}

// Targets that overlap, or a folder named twice with other masks, report
// an entry once: in the plain walk and in the panels' one, whose matches
// share their folder's list.
TEST_F(FindFileWTest, AnEntryReachedByTwoTargetsIsReportedOnce)
{
    // Root already reaches sub, so the pairs overlap in both orders; the third names sub without
    // recursion, and d.txt in sub/deep then has to come from the walk of the root.
    const struct {
        QString Location;
        QString Masks;
        QStringList Expected;
    } cases[] = {
        {Root + ";" + Root + "sub", "*.txt", {"a.txt", "B.TXT", Latin, "sub/c.txt", "sub/deep/d.txt"}},
        {Root + "sub;" + Root, "*.txt", {"a.txt", "B.TXT", Latin, "sub/c.txt", "sub/deep/d.txt"}},
        {"<" + Root + "sub;" + Root, "*.txt", {"a.txt", "B.TXT", Latin, "sub/c.txt", "sub/deep/d.txt"}},
    };
    for (const auto &c : cases) {
        for (const bool panels : {false, true}) {
            SCOPED_TRACE(c.Location.toStdString() + (panels ? " (panels)" : ""));
            TFindFileW plain;
            TFindFileWQM namespaced;
            TFindFileW &engine = panels ? namespaced : plain;
            engine.Criteria().Files.SetLocation(c.Location);
            engine.Criteria().Files.SetFileName(c.Masks);
            QStringList found;
            QObject::connect(&engine, &TFindFileW::FilesFound, [&](const TFoundFiles &files) {
                for (const TFoundFile &file : files) {
                    found << Relative(Root, file);
                    EXPECT_EQ(bool(file.ItemIDList()), panels);
                }
            });
            engine.Execute();
            found.sort(Qt::CaseInsensitive);
            QStringList expected = c.Expected;
            expected.sort(Qt::CaseInsensitive);
            EXPECT_EQ(found, expected);
        }
    }
    // Two paths of one folder, through a link, are two places.
    TFindFileW engine;
    // x.txt is reached as other/x.txt and as sub/out/x.txt and counts twice. A location that is
    // itself a link is walked although FollowFolderLinks was not switched on.
    engine.Criteria().Files.SetLocation(Other + ";" + Root + "sub/out");
    engine.Criteria().Files.SetFileName("*.txt");
    int found = 0;
    QObject::connect(&engine, &TFindFileW::FilesFound, [&](const TFoundFiles &files) { found += files.size(); });
    engine.Execute();
    EXPECT_EQ(found, 2);
}

// A receiver slower than the walk holds the worker back rather than
// letting batches pile up; nothing is lost, and an abort frees a worker
// that waits.
TEST_F(FindFileWTest, AWalkWaitsForASlowReceiverAndAnAbortFreesIt)
{
    for (int i = 0; i < 6000; ++i)
        writeFile(QStringLiteral("root/many/n%1.dat").arg(i), {});
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "aborted" : "to the end");
        TFindFileW engine;
        engine.Threaded = true;
        engine.Criteria().Files.SetLocation(Root + "many");
        QSet<QString> found;
        int batches = 0;
        int finished = 0;
        QObject::connect(&engine, &TFindFileW::FilesFound, [&](const TFoundFiles &files) {
            ++batches;
            for (const TFoundFile &file : files)
                found.insert(Relative(Root, file));
            // The abort comes from inside a delivery, when further batches may be waiting; the
            // count of 2 at the end shows that none of them got through.
            if (abort && batches == 2)
                engine.Abort();
            // Blocks the GUI thread for 20 ms a batch, so that the receiver falls behind a walk
            // that has only to list empty files.
            QThread::msleep(20);
        });
        QObject::connect(&engine, &TFindFileW::SearchFinish, [&] { ++finished; });
        engine.Execute();
        ASSERT_TRUE(WaitUntil([&] { return finished > 0; }));
        EXPECT_EQ(finished, 1);
        if (abort) {
            EXPECT_EQ(batches, 2);
        } else {
            EXPECT_EQ(found.size(), 6000);
            EXPECT_TRUE(found.contains("many/n5999.dat"));
        }
    }
}

TEST_F(FindFileWTest, AnAbortEndsTheWalkWithOneFinishAndNoMoreMatches)
{
    TFindFileW engine;
    engine.Threaded = true;
    engine.Criteria().Files.SetLocation(Root);
    // Atomic because OnFolderChange runs on the walking thread while the test reads and sets the
    // flags here; the plain variables below are used only by code on the GUI thread.
    std::atomic<bool> inSubfolder = false;
    std::atomic<bool> released = false;
    engine.OnFolderChange = [&](const QString &folder, TFolderIgnore &) {
        if (!folder.endsWith("/sub/"))
            return;
        inSubfolder = true;
        WaitUntil([&] { return released.load(); });
    };
    bool abortCalled = false;
    int afterAbort = 0;
    int finished = 0;
    QObject::connect(&engine, &TFindFileW::FilesFound, [&](const TFoundFiles &) { afterAbort += abortCalled; });
    QObject::connect(&engine, &TFindFileW::SearchFinish, [&] { ++finished; });
    engine.Execute();
    ASSERT_TRUE(WaitUntil([&] { return inSubfolder.load(); }));
    // Abort has to return while the worker is still held in sub, since released is set only
    // afterwards. Batches count against the test from the next line on.
    engine.Abort();
    abortCalled = true;
    released = true;
    ASSERT_TRUE(WaitUntil([&] { return finished > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(afterAbort, 0);
    EXPECT_TRUE(engine.Aborted());
    EXPECT_FALSE(engine.Busy());
}

// A failure on the walking thread is kept and shown on the GUI thread at
// the end: a message box from the worker would take the program down.
TEST_F(FindFileWTest, AFailureOfTheWalkIsKeptForTheEnd)
{
    TFindFileW engine;
    engine.Threaded = true;
    engine.Criteria().Files.SetLocation(Root);
    engine.OnFolderChange = [](const QString &folder, TFolderIgnore &) {
        if (folder.endsWith("/sub/"))
            throw std::runtime_error("the disk went away");
    };
    QStringList errors;
    int finished = 0;
    QObject::connect(&engine, &TFindFileW::SearchFinish, [&] {
        ++finished;
        // The errors are read inside the handler, so the list has to be complete when SearchFinish
        // comes.
        errors = engine.Errors();
    });
    engine.Execute();
    ASSERT_TRUE(WaitUntil([&] { return finished > 0; }));
    EXPECT_EQ(errors, QStringList{"The search stopped: the disk went away"});
    EXPECT_FALSE(engine.Busy());
}

// The component goes without waiting for a walker stuck in a folder: the
// walker is released only after the component is gone (a wait would never
// end), then ends on its own and is cleaned up.
TEST_F(FindFileWTest, DestroyingABusySearchLeavesItsWalkerToEndAlone)
{
    int finished = 0;
    // Declared outside the inner block because the walker still uses them through its callback
    // after the engine is gone; the wait for the reaped threads comes before they go out of scope.
    std::atomic<bool> inSubfolder = false;
    std::atomic<bool> released = false;
    std::atomic<bool> calledAfterRelease = false;
    // Only keeps a broken run from hanging for ever.
    std::thread safety;
    {
        TFindFileW engine;
        engine.Threaded = true;
        engine.Criteria().Files.SetLocation(Root);
        engine.OnFolderChange = [&](const QString &folder, TFolderIgnore &) {
            if (released)
                calledAfterRelease = true;
            if (!folder.endsWith("/sub/"))
                return;
            inSubfolder = true;
            while (!released)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        QObject::connect(&engine, &TFindFileW::SearchFinish, [&] { ++finished; });
        engine.Execute();
        ASSERT_TRUE(WaitUntil([&] { return inSubfolder.load(); }));
        // Sets released by itself after 30 seconds, so a destructor that waits for the walker
        // would come back in the end, but with released already true.
        safety = std::thread([&] {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!released && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            released = true;
        });
    }
    // Read before the next line sets the flag: if it is still unset, the engine went while its
    // walker was held.
    const bool goneBeforeRelease = !released;
    released = true;
    safety.join();
    EXPECT_TRUE(goneBeforeRelease) << "the component waited for its walker";
    EXPECT_TRUE(WaitUntil(ReapedThreadsGone));
    EXPECT_FALSE(calledAfterRelease) << "the stopped walk went on to other folders";
    EXPECT_EQ(finished, 0);
}

TEST_F(FindFileWTest, TheNamespaceSearchReportsListsAndGoesOnAfterABadTarget)
{
    TFindFileWQM engine;
    // The missing folder comes first, so the matches show that the search went on after recording
    // its error.
    engine.Criteria().Files.SetLocation(pathOf("missing") + ";" + Root);
    engine.Criteria().Files.SetFileName("*.txt");
    TFoundFiles found;
    QObject::connect(&engine, &TFindFileW::FilesFound, [&](const TFoundFiles &files) { found += files; });
    engine.Execute();
    ASSERT_EQ(engine.Errors().size(), 1);
    EXPECT_TRUE(engine.Errors()[0].contains(pathOf("missing"))) << engine.Errors()[0].toStdString();
    ASSERT_EQ(found.size(), 5);
    for (const TFoundFile &file : found) {
        const QString path = file.Details().Location + file.Details().Name;
        const platform::UniqueIDList list = file.ItemIDList();
        ASSERT_TRUE(list) << path.toStdString();
        EXPECT_EQ(foundation::PIDLToParsingName(list.get()), path);
        // The list made during the walk and the one parsed anew from the path must name the same
        // item, for the raw name too.
        const platform::UniqueIDList parsed(foundation::PathToPIDL(path));
        EXPECT_TRUE(platform::ILIsEqual(parsed.get(), list.get())) << path.toStdString();
    }
}

TEST_F(FindFileWTest, TheTrashIsSearchedThroughItsNamespaceFolder)
{
    // The trash lies under the data home, so this points it to the temporary folder and keeps the
    // search away from the user's own trash.
    qputenv("XDG_DATA_HOME", platform::TextToFileName(path()));
    writeFile("Trash/files/report.txt", "needle");
    // An item in files has a partner in info, named after it with .trashinfo added; inner.txt has
    // none of its own, as it went to the trash with its folder.
    writeFile("Trash/info/report.txt.trashinfo", "[Trash Info]\nPath=/home/u/report.txt\nDeletionDate=2024-03-01T10:20:30\n");
    writeFile("Trash/files/folder/inner.txt", "needle");
    writeFile("Trash/info/folder.trashinfo", "[Trash Info]\nPath=/home/u/folder\nDeletionDate=2024-03-01T10:20:30\n");
    TFindFileWQM engine;
    engine.Criteria().Files.SetLocation(platform::TrashFolderName);
    engine.Criteria().Content.SetPhrase("needle");
    QStringList found;
    QObject::connect(&engine, &TFindFileW::FilesFound, [&](const TFoundFiles &files) {
        for (const TFoundFile &file : files) {
            found << file.Details().Location + file.Details().Name;
            EXPECT_TRUE(file.ItemIDList());
        }
    });
    engine.Execute();
    qunsetenv("XDG_DATA_HOME");
    found.sort();
    const QString files = path() + "/Trash/files/";
    EXPECT_EQ(found, QStringList({files + "folder/inner.txt", files + "report.txt"}));
    EXPECT_TRUE(engine.Errors().isEmpty());
}
