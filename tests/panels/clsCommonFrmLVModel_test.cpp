/*
 * Runs a file list model through TFakeListModel, whose Host records the item count, the focus and
 * the rows made visible, so no real list window is needed. The tests build a list by hand, change
 * it through the model and compare names, marks, totals or written files with expected values;
 * EXPECT_MODEL_CONSISTENT then checks indexes, order, host count and counters together. Drops run
 * on a worker thread and long view fillings continue from the event loop, so those tests must wait
 * or process events before looking at results. Shell globals are set up once per suite, before
 * tests use values such as DrivesPIDL.
 */
#include "FakeListModel.h"
#include "ModelSelfCheck.h"
#include "support/EventWait.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uSettings.h"
#include "foundation/uThumbRequestFormats.h"
#include "panels/frmLVAlterBase.h"
#include "panels/uAltViewFilling.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace panels;

namespace {

// SelectionTest derives from this class and so inherits the suite set-up; DropTest has a temporary
// folder fixture as its base instead and repeats the same call itself.
class CommonModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { foundation::InitShellGlobals(); }
};

// Sorting

TEST_F(CommonModelTest, SortOrders)
{
    // InDrives moves the model to the drives folder, where folders follow the sorted column
    // although SortFolders is off; elsewhere that takes SortFolders.
    struct Case {
        const char *Name;
        int Column;
        bool Ascending;
        bool SortFolders;
        bool InDrives;
        QStringList Expected;
    };
    // The files are c.txt and d.txt with 50 bytes and e.txt with 900. Sorted by size descending,
    // e.txt comes first, and the tie at 50 falls back to the name in ascending order, so c.txt
    // still precedes d.txt. The up entry stays first in either direction, and folders stay ahead
    // of files.
    const QList<Case> cases = {
        {"name ascending", 0, true, false, false, {"..", "A", "b", "c.txt", "d.txt", "e.txt"}},
        {"name descending", 0, false, false, false, {"..", "A", "b", "e.txt", "d.txt", "c.txt"}},
        {"name descending, folders too", 0, false, true, false, {"..", "b", "A", "e.txt", "d.txt", "c.txt"}},
        {"folders by name, files by size", 2, false, false, false, {"..", "A", "b", "e.txt", "c.txt", "d.txt"}},
        {"folders follow the column", 2, false, true, false, {"..", "b", "A", "e.txt", "c.txt", "d.txt"}},
        {"drives folder follows the column", 2, false, false, true, {"..", "b", "A", "e.txt", "c.txt", "d.txt"}},
        {"size ascending, ties by name", 2, true, false, false, {"..", "A", "b", "c.txt", "d.txt", "e.txt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeListModel model;
        model.Add(QStringLiteral("c.txt"), 50);
        PFSItem b = model.Add(QStringLiteral("b"), 0, true);
        model.Add(QStringLiteral("e.txt"), 900);
        PFSItem a = model.Add(QStringLiteral("A"), 0, true);
        model.Add(QStringLiteral("d.txt"), 50);
        model.AddUpDir();
        // Folder sizes are known, so a column sort has something to order them by.
        model.InitFSItems(0, model.Count() - 1);
        // With 10 for A and 20 for b, a descending size sort that includes the folders gives b, A,
        // while the name order gives A, b. The two rules therefore show different results in the
        // table.
        a->LVSize = 10;
        b->LVSize = 20;
        if (c.InDrives)
            model.SetLocation(foundation::DrivesPIDL);
        model.SetbSortFolders(c.SortFolders);
        model.SetSortOrderAsc(c.Ascending);
        model.SortList(c.Column);
        EXPECT_EQ(model.Names(), c.Expected);
        EXPECT_MODEL_CONSISTENT(model);
    }
}

TEST_F(CommonModelTest, VirtualItemsComeFirstOutsideVirtualFolders)
{
    TFakeListModel model;
    model.Add(QStringLiteral("a.txt"), 1);
    // An item without any attributes counts as virtual. By name alone Trash would follow a.txt, so
    // its place in front comes from that rule and not from the name.
    model.Add(QStringLiteral("Trash"))->FileData.dwFileAttributes = 0;
    model.PathIsVirtualFolder = false;
    model.SortList(0);
    EXPECT_EQ(model.Names(), (QStringList{"Trash", "a.txt"}));
    EXPECT_MODEL_CONSISTENT(model);
    // Inside a virtual folder the rule is off and plain name order returns. The list is sorted
    // again because setting this field does not itself move any items.
    model.PathIsVirtualFolder = true;
    model.SortList(0);
    EXPECT_EQ(model.Names(), (QStringList{"a.txt", "Trash"}));
    EXPECT_MODEL_CONSISTENT(model);
}

TEST_F(CommonModelTest, SortingLoadsDetailsOnceAndOnlyForOtherColumns)
{
    TFakeListModel model;
    // 7919 leaves 919 modulo 1000, which shares no factor with 1000, so the 200 sizes are all
    // different and jumbled: 0, 919, 838 and so on. A list left in name order would fail the size
    // check below.
    for (int i = 0; i < 200; ++i)
        model.Add(QStringLiteral("f%1").arg(i), (i * 7919) % 1000);
    model.SortList(0);
    // Names are known from the start, so a name sort must not pay for loading details.
    EXPECT_TRUE(model.InitRanges.isEmpty());
    model.SortList(TFakeListModel::ColSize);
    // One range from 0 to 199 means the whole list was loaded in a single request before sorting,
    // not item by item while comparing.
    EXPECT_EQ(model.InitRanges, (QList<std::pair<int, int>>{{0, 199}}));
    for (int i = 1; i < model.Count(); ++i)
        EXPECT_LE(model.GetFSItem(i - 1)->LVSize, model.GetFSItem(i)->LVSize);
    EXPECT_MODEL_CONSISTENT(model);
}

TEST_F(CommonModelTest, NameOrderLogicalOrByLocale)
{
    TFakeListModel model;
    for (const char *name : {"file10", "file9", "File1", "file1"})
        model.Add(QString::fromLatin1(name));
    model.SortList(0);
    // File1 and file1 are equal in logical order, so their order between themselves is left open
    // and the first two names are skipped. The number decides the rest: 9 comes before 10.
    EXPECT_EQ(model.Names().mid(2), (QStringList{"file9", "file10"}));
    EXPECT_MODEL_CONSISTENT(model);
    model.SetSortWithLogicalOrder(false);
    model.SortList(0);
    // The locale order compares digits as characters, so file10 precedes file9, and it tells case
    // apart, with the lower case name first.
    EXPECT_EQ(model.Names(), (QStringList{"file1", "File1", "file10", "file9"}));
    EXPECT_MODEL_CONSISTENT(model);
}

// Most comparisons are decided by the first bytes of the names' keys, kept
// beside each entry; names alike in those bytes must still be ordered by
// the rest. Every name order, ascending and descending, against a sort of
// the same names by the comparison itself.
TEST_F(CommonModelTest, NameSortsAgreeWithTheComparison)
{
    // The abcdefg group differs only from the eighth character on, and the IMG_ names share long
    // beginnings, so many pairs need more than their first bytes. Others are equal in logical
    // order although spelled differently, such as 9 and 00009, or the names ending in 0042.jpg and
    // 42.jpg.
    const QStringList names{"IMG_20240512_0042.jpg", "IMG_20240512_42.jpg", "IMG_2024051_9.jpg", "img_20240512_7.jpg",
                            "IMG_20240512_0042.JPG", "IMG_", "IMG", "IMG_20240512_0041b.jpg", "report 7 (final).docx",
                            "report 10.docx", "report  7.docx", "Report 07", "\u00e4pfel", "Apfel", "a", "A0",
                            "abcdefgh", "abcdefgh1", "abcdefgi", "abcdefg", "9", "00009", "10"};
    for (const bool logical : {true, false}) {
        for (const bool ascending : {true, false}) {
            SCOPED_TRACE(testing::Message() << "logical " << logical << ", ascending " << ascending);
            TFakeListModel model;
            for (const QString &name : names)
                model.Add(name);
            model.SetSortWithLogicalOrder(logical);
            model.SetSortOrderAsc(ascending);
            model.SortList(0);
            EXPECT_MODEL_CONSISTENT(model);
            const QStringList sorted = model.Names();
            for (qsizetype i = 1; i < sorted.size(); ++i) {
                // CompareItems already takes the sort direction into account, so its result must
                // be at most 0 for both directions. Zero is allowed because names such as 9 and
                // 00009 tie.
                const int order = model.CompareItems(model.GetFSItem(int(i - 1)), model.GetFSItem(int(i)));
                EXPECT_LE(order, 0) << sorted[i - 1].toStdString() << " before " << sorted[i].toStdString();
                if (logical) {
                    const int byName = compareLogical(sorted[i - 1], sorted[i]);
                    // compareLogical knows nothing of the direction, so its sign is turned for a
                    // descending list. This checks the model's own comparison against an
                    // independent call on the bare names.
                    EXPECT_LE(ascending ? byName : -byName, 0)
                        << sorted[i - 1].toStdString() << " before " << sorted[i].toStdString();
                }
            }
        }
    }
}

// A list this long is sorted in parts on several threads and merged: the
// result is ordered and holds every item once, whatever the column.
TEST_F(CommonModelTest, LongListsSortedInPartsStayWholeAndOrdered)
{
    const QStringList stems{"IMG_", "report ", "Invoice-", "\u00e4pfel", "Apfel", "a"};
    const QStringList types{"JPEG image", "Text", "", "PDF document"};
    struct Case {
        const char *Name;
        int Column;
        bool Logical;
        bool Ascending;
    };
    const Case cases[] = {
        {"name, logical", TFakeListModel::ColName, true, true},
        {"name, locale, descending", TFakeListModel::ColName, false, false},
        {"type, ties by name", TFakeListModel::ColType, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeListModel model;
        std::mt19937 random(11);
        // Six stems with 1000 numbers give at most 6000 different names for 50000 items, so there
        // are many duplicates to keep apart while merging. One item in twenty is a folder, 2500 in
        // all, and the fixed seed makes each run build the same list.
        for (int i = 0; i < 50000; ++i) {
            PFSItem item = model.Add(stems[i % stems.size()] + QString::number(random() % 1000), 0, i % 20 == 0);
            item->TextsToSet().TypeName = types[int(random() % types.size())];
        }
        model.AddUpDir();
        // Taken after the up entry is added and before sorting, so it holds all 50001 names,
        // including the up entry.
        QStringList before = model.Names();
        model.SetSortWithLogicalOrder(c.Logical);
        model.SetSortOrderAsc(c.Ascending);
        model.SortList(c.Column);
        EXPECT_MODEL_CONSISTENT(model);
        QStringList after = model.Names();
        // Both copies are put in the same plain string order, which leaves only the contents to
        // compare: an item lost or doubled by the merge would show as a difference. The order
        // itself was checked by the consistency test above.
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_TRUE(before == after);
    }
}

// In the user's locale order, short lists sorted on one thread and long
// ones sorted in parts hold their items in QCollator's order, whichever
// column decides: the name, or a text column whose ties fall back to the
// name.
TEST_F(CommonModelTest, LocaleOrderIsQCollatorsOrder)
{
    // System locale and case sensitivity must match what the model uses when logical order is off,
    // or the expected order would differ from the sorted one without any sorting mistake.
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseSensitive);
    // The stems mix scripts, accents and case. Two of them spell the same letter differently, once
    // as a with two combining marks and once as a single character, and the empty stem gives names
    // made of digits alone.
    const QStringList stems{"\u00e4pfel", "Apfel", "apfel",  "\u00c9t\u00e9 ", "ete-", "\u65e5\u672c",
                            "IMG_",        "img ",  "\u0416", "a\u0302\u0323", "\u1ead", ""};
    const QStringList types{"JPEG image", "Text", "", "text", "\u00e9crit"};
    struct Case {
        const char *Name;
        int Count;
        int Column;
        bool Ascending;
    };
    const Case cases[] = {
        {"short, by name", 300, TFakeListModel::ColName, true},
        {"long, by name", 40000, TFakeListModel::ColName, true},
        {"long, by name, descending", 40000, TFakeListModel::ColName, false},
        {"short, by type", 300, TFakeListModel::ColType, true},
        {"long, by type", 40000, TFakeListModel::ColType, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeListModel model;
        std::mt19937 random(5);
        for (int i = 0; i < c.Count; ++i) {
            // No folders and no up entry are added, so the comparison below decides the place of
            // every item and neighbours can be checked without exceptions.
            PFSItem item = model.Add(stems[i % stems.size()] + QString::number(random() % 100000));
            item->TextsToSet().TypeName = types[int(random() % types.size())];
        }
        model.SetSortWithLogicalOrder(false);
        model.SetSortOrderAsc(c.Ascending);
        model.SortList(c.Column);
        EXPECT_MODEL_CONSISTENT(model);
        // The type result is returned without regard to the direction because both type cases in
        // the table are ascending. A descending type case would need its direction handled here as
        // well, whereas the name result is already turned.
        const auto order = [&](PFSItem A, PFSItem B) {
            if (c.Column == TFakeListModel::ColType) {
                if (const int byType = collator.sortKey(A->Texts().TypeName).compare(collator.sortKey(B->Texts().TypeName)))
                    return byType;
            }
            const int byName = collator.sortKey(A->DisplayName).compare(collator.sortKey(B->DisplayName));
            return c.Ascending ? byName : -byName;
        };
        int misplaced = 0;
        for (int i = 1; i < model.Count(); ++i) {
            // The count rises only for a pair in the wrong order, and only the first such pair is
            // printed. A broken sort of 40000 items thus gives one readable example and a total
            // instead of thousands of messages.
            if (order(model.GetFSItem(i - 1), model.GetFSItem(i)) > 0 && ++misplaced == 1)
                ADD_FAILURE() << model.GetFSItem(i - 1)->DisplayName.toStdString() << " before "
                              << model.GetFSItem(i)->DisplayName.toStdString();
        }
        EXPECT_EQ(misplaced, 0);
    }
}

TEST_F(CommonModelTest, CompareItemsOnSingleItems)
{
    TFakeListModel model;
    PFSItem small = model.Add(QStringLiteral("small"), 1);
    PFSItem large = model.Add(QStringLiteral("large"), 2);
    EXPECT_EQ(model.CompareItems(small, small), 0);
    // A missing item compares as equal, so the comparison can be called without a null check.
    EXPECT_EQ(model.CompareItems(nullptr, small), 0);
    // Until a column is chosen the name decides, and small comes after large. By size the same
    // pair turns round, 1 before 2, so the two expectations tell the columns apart.
    EXPECT_GT(model.CompareItems(small, large), 0);
    model.SetSortColumnIndex(TFakeListModel::ColSize);
    EXPECT_LT(model.CompareItems(small, large), 0);
    model.SetSortOrderAsc(false);
    EXPECT_GT(model.CompareItems(small, large), 0);
}

// The self-check the model tests rely on finds each broken rule.
TEST_F(CommonModelTest, SelfCheckFindsEachBrokenRule)
{
    struct Case {
        const char *Rule;
        std::function<void(TFakeListModel &)> Break;
        const char *Expected;
    };
    // Each entry damages one thing behind the model's back in a sorted list of three files. The up
    // entry case first adds one at 0, then moves its mark to the item at 2; the order case turns
    // the direction without sorting again; the counter case raises 3 files to 4.
    const QList<Case> cases = {
        {"index", [](TFakeListModel &m) { m.GetFSItem(2)->IndexInList = 7; }, "says it is at 7"},
        {"up entry first",
         [](TFakeListModel &m) {
             m.AddUpDir();
             m.GetFSItem(0)->IsUpDir = false;
             m.GetFSItem(2)->IsUpDir = true;
         },
         "\"..\" is at 2"},
        {"order", [](TFakeListModel &m) { m.SetSortOrderAsc(false); }, "sorts after"},
        {"host count", [](TFakeListModel &m) { m.Host.Count = 1; }, "the host shows 1 items of 3"},
        {"counters", [](TFakeListModel &m) { ++m.NbrOfFiles; }, "counters say 0 folders, 4 files"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Rule);
        TFakeListModel model;
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            model.Add(QString::fromLatin1(name), 10);
        model.SortList(0);
        // The list must be sound before the damage, otherwise a reported problem could stem from
        // the set-up and the case would prove nothing.
        EXPECT_MODEL_CONSISTENT(model);
        c.Break(model);
        // One kind of damage may break further rules too, so the expected text is looked for among
        // all the reported problems instead of being compared with the whole report.
        EXPECT_TRUE(model.ConsistencyProblems().join(u'\n').contains(QLatin1String(c.Expected)))
            << model.ConsistencyProblems().join(u'\n').toStdString();
    }
}

TEST(CompareLogical, Cases)
{
    struct Case {
        const char *A;
        const char *B;
        int Expected;
    };
    // Digit runs compare by value, so a2 precedes a10 and a01 equals a1. Case is ignored, for
    // accented letters too. Equal numbers leave the decision to what follows: a0b precedes a00c
    // because b precedes c, and 7z follows 07 because it is longer.
    const Case cases[] = {
        {"a2", "a10", -1}, {"a10", "a2", 1},   {"A1", "a1", 0},  {"a01", "a1", 0},   {"x", "x1", -1},
        {"", "", 0},       {"abc", "abd", -1}, {"9", "10", -1},  {"a0b", "a00c", -1}, {"b", "A", 1},
        {"a1", "a_", -1},  {"a1", "a!", 1},    {"a0", "a00", 0}, {"a10b", "a10", 1},  {"\u00c4b", "\u00e4a", 1},
        {"7z", "07", 1},   {"x9y", "x09z", -1},
    };
    // The results are compared exactly, so the function must return -1, 0 or 1 and not just a
    // number with the right sign.
    for (const Case &c : cases)
        EXPECT_EQ(compareLogical(QString::fromUtf8(c.A), QString::fromUtf8(c.B)), c.Expected) << c.A << " " << c.B;
}

// What the byte form of the order must keep beyond the table above: counts
// of digits past one byte, characters just outside the digits, and codes
// of every width, which the key spells in one to three bytes.
TEST(CompareLogical, KeyBoundaries)
{
    struct Case {
        QString A;
        QString B;
        int Expected;
    };
    // A longer number is larger whatever its digits, so 254 nines stay below 255 ones. The slash
    // and the colon are the characters right before 0 and right after 9. The emoji ranks below
    // U+FFFF because its first UTF-16 unit, a surrogate, is smaller. The last string is built with
    // an explicit length, which keeps its trailing null character.
    const QList<Case> cases = {
        {QString(254, u'9'), QString(255, u'1'), -1},
        {QString(256, u'1'), QString(255, u'9'), 1},
        {QString(300, u'1'), QString(299, u'9'), 1},
        {QString(256, u'5') + u'a', QString(256, u'5') + u'b', -1},
        {QStringLiteral("a/"), QStringLiteral("a0"), -1},
        {QStringLiteral("a:"), QStringLiteral("a9"), 1},
        {QStringLiteral("z"), QStringLiteral("\u00e9"), -1},
        {QStringLiteral("\u07ff"), QStringLiteral("\u0800"), -1},
        {QStringLiteral("\u4e00"), QStringLiteral("\u00e9"), 1},
        {QStringLiteral("\uffff"), QStringLiteral("\U0001F600"), 1},
        {QStringLiteral("a"), QStringView(u"a\0", 2).toString(), -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(compareLogical(c.A, c.B), c.Expected)
            << c.A.left(20).toStdString() << " " << c.B.left(20).toStdString();
        // Swapping the arguments must turn the sign; a sort that relies on a comparison without
        // this property can give any order.
        EXPECT_EQ(compareLogical(c.B, c.A), -c.Expected);
    }
}

TEST(PathMatchSpecTest, Cases)
{
    struct Case {
        const char *Name;
        const char *Masks;
        bool Expected;
    };
    // The mask *.* also matches a name without a dot, case does not matter, and masks are
    // separated by semicolons with spaces around them ignored. Characters such as + and ( stand
    // for themselves. A list with no mask in it, empty or just separators, matches nothing.
    const Case cases[] = {
        {"README", "*.*", true},        {"a.TXT", "*.txt", true},       {"a.txt", "*.doc; *.txt", true},
        {"a.txt", "*.doc", false},      {"ab.c", "a?.c", true},         {"abc.c", "a?.c", false},
        {"a+b(1).txt", "a+b(1).*", true}, {"x", "", false},             {"x", " ; ", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PathMatchSpec(QString::fromLatin1(c.Name), QString::fromLatin1(c.Masks)), c.Expected)
            << c.Name << " " << c.Masks;
}

// Filtering

TEST_F(CommonModelTest, FilterCases)
{
    struct Case {
        const char *Name;
        quint32 Attributes;
        quint64 WriteTime;
        TFilterAttributes Filter;
        bool Expected;
    };
    TFilterAttributes byName;
    byName.bFilterOnFN = true;
    byName.CurFilterFN = QStringLiteral("*.txt");
    TFilterAttributes byNameWithFolders = byName;
    byNameWithFolders.bFilterOnFNIncFolder = true;
    // From and to are the same moment, which shows that both ends belong to the range: 500 passes,
    // while 499 and 501 do not.
    TFilterAttributes byDate;
    byDate.bFilterOnModDate = true;
    byDate.CurFilterModDateFrom = 500;
    byDate.CurFilterModDateTo = 500;
    TFilterAttributes byAttributes;
    byAttributes.bFilterOnAttr = true;
    // An item needs all the chosen attributes, so a file that is hidden but not read-only fails.
    // The directory bit is the exception: the hidden read-only file passes without having it.
    byAttributes.CurFilterAttributes = int(platform::FILE_ATTRIBUTE_HIDDEN | platform::FILE_ATTRIBUTE_READONLY |
                                           platform::FILE_ATTRIBUTE_DIRECTORY);
    const quint32 file = platform::FILE_ATTRIBUTE_ARCHIVE;
    const quint32 folder = platform::FILE_ATTRIBUTE_DIRECTORY;
    const quint32 hiddenReadOnly = file | platform::FILE_ATTRIBUTE_HIDDEN | platform::FILE_ATTRIBUTE_READONLY;
    // A name filter lets folders and items without attributes through whatever their names. Only
    // with bFilterOnFNIncFolder set must the folder a.doc match *.txt too, and then it fails.
    const Case cases[] = {
        {"a.doc", folder, 0, byName, true},
        {"virtual", 0, 0, byName, true},
        {"a.doc", folder, 0, byNameWithFolders, false},
        {"a.doc", file, 0, byName, false},
        {"a.TXT", file, 0, byName, true},
        {"a", file, 500, byDate, true},
        {"a", file, 499, byDate, false},
        {"a", file, 501, byDate, false},
        {"a", hiddenReadOnly, 0, byAttributes, true},
        {"a", file | platform::FILE_ATTRIBUTE_HIDDEN, 0, byAttributes, false},
    };
    TFakeListModel model;
    for (const Case &c : cases) {
        platform::FindData data;
        data.cFileName = c.Name;
        data.dwFileAttributes = c.Attributes;
        data.ftLastWriteTime = c.WriteTime;
        EXPECT_EQ(model.ItemMatchesFilter(data, c.Filter), c.Expected) << c.Name << " " << c.WriteTime;
    }
    // The name mask is still in the model's Filter field after the date and attribute cases, which
    // carry no name mask of their own.
    EXPECT_EQ(model.Filter, QStringLiteral("*.txt"));
}

// Selection and focus

class SelectionTest : public CommonModelTest {
protected:
    // Gives each test the same four rows: the up entry at 0, the folder sub at 1, a.txt with 100
    // bytes at 2 and b.txt with 200 at 3. The expectations use these positions directly, so
    // another row or another order here changes all of them.
    void SetUp() override
    {
        model.AddUpDir();
        // A size of -1 stands for a folder whose size is not known yet.
        model.Add(QStringLiteral("sub"), 0, true)->LVSize = -1;
        model.Add(QStringLiteral("a.txt"), 100);
        model.Add(QStringLiteral("b.txt"), 200);
        // Loads the details of a.txt alone. b.txt is left without them on purpose, so the
        // statistics tests can cover both states.
        model.InitFSItems(2, 2);
        // The rows were added by hand and not sorted, so their stored positions are brought up to
        // date before the consistency check compares them.
        model.Renumber();
        EXPECT_MODEL_CONSISTENT(model);
    }
    QList<bool> selected()
    {
        QList<bool> flags;
        for (int i = 0; i < model.Count(); ++i)
            flags.append(model.GetFSItem(i)->Selected);
        return flags;
    }
    TFakeListModel model;
};

TEST_F(SelectionTest, SelectAllAndInvertLeaveUpFolderOut)
{
    model.SelectAll(false);
    // The argument says whether folders are included: false marks the two files, true adds sub.
    // The up entry stays unmarked in both cases.
    EXPECT_EQ(selected(), (QList<bool>{false, false, true, true}));
    model.SelectAll(true);
    EXPECT_EQ(selected(), (QList<bool>{false, true, true, true}));
    model.DeselectAll();
    model.InvertSelection();
    EXPECT_EQ(selected(), (QList<bool>{false, true, true, true}));
    EXPECT_MODEL_CONSISTENT(model);
}

TEST_F(SelectionTest, SelectByFilterTouchesFilesOnly)
{
    model.SelectionAttrs.bFilterOnFN = true;
    model.SelectionAttrs.CurFilterFN = QStringLiteral("a*");
    model.SelectByFilter();
    EXPECT_EQ(selected(), (QList<bool>{false, false, true, false}));
    // Starts from sub, a.txt and b.txt marked, so that the deselection can be seen to clear a.txt
    // alone and leave the folder as it was.
    model.SelectAll(true);
    model.DeselectByFilter();
    EXPECT_EQ(selected(), (QList<bool>{false, true, false, true}));
    EXPECT_MODEL_CONSISTENT(model);
}

TEST_F(SelectionTest, StatisticsCountNoNegativeSizes)
{
    model.SelectAll(true);
    qint64 items, files, folders, virtuals, fileSize, folderSize;
    model.ReturnSelectionStats(items, files, folders, virtuals, fileSize, folderSize);
    EXPECT_EQ(items, 3);
    EXPECT_EQ(files, 2);
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(virtuals, 0);
    // b.txt's details are not loaded: its find data gives the size.
    EXPECT_EQ(fileSize, 300);
    // The unknown size of sub, -1, counts as nothing; added as it stands it would make this total
    // negative.
    EXPECT_EQ(folderSize, 0);
    EXPECT_EQ(model.NbrOfSelectedItems, 3);

    // A range selection over ".." marks it too; it is no selected folder.
    model.SetItemSelected(0, true);
    model.ReturnSelectionStats(items, files, folders, virtuals, fileSize, folderSize);
    EXPECT_EQ(items, 3);
    EXPECT_EQ(folders, 1);
}

// The statistics follow every change of the selection, of a selected
// item's size and of the list, and a question between changes (as each
// focus move asks) makes no pass over the items.
TEST_F(SelectionTest, StatisticsFollowEachChangeWithoutAPassPerQuestion)
{
    const PFSItem sub = model.GetFSItem(1);
    const PFSItem a = model.GetFSItem(2);
    // The steps build on one another, so their order matters. With a.txt at 100 and b.txt at 200
    // the file bytes reach 300, grow to 350 when a.txt becomes 150, and fall to 200 when it is
    // unselected. Inverting then leaves a.txt alone with 150.
    struct TStep {
        const char *Change;
        std::function<void()> Apply;
        TSelectionStats Expected; // items, files, folders, virtuals, file bytes, folder bytes
    } steps[] = {
        {"nothing selected", [] {}, {0, 0, 0, 0, 0, 0}},
        {"a selected", [&] { model.SetItemSelected(2, true); }, {1, 1, 0, 0, 100, 0}},
        {"a selected again", [&] { model.SetItemSelected(2, true); }, {1, 1, 0, 0, 100, 0}},
        {"the folder selected, size unknown", [&] { model.SetItemSelected(1, true); }, {2, 1, 1, 0, 100, 0}},
        {"the folder sized", [&] { model.SetItemSize(sub, 4000); }, {2, 1, 1, 0, 100, 4000}},
        {"b selected before its details", [&] { model.SetItemSelected(3, true); }, {3, 2, 1, 0, 300, 4000}},
        {"b's details load", [&] { model.InitFSItems(3, 3); }, {3, 2, 1, 0, 300, 4000}},
        {"a's size changes", [&] { model.SetItemSize(a, 150); }, {3, 2, 1, 0, 350, 4000}},
        {"a unselected", [&] { model.SetItemSelected(2, false); }, {2, 1, 1, 0, 200, 4000}},
        {"inverted", [&] { model.InvertSelection(); }, {1, 1, 0, 0, 150, 0}},
        {"a virtual item listed and selected",
         [&] {
             // An item outside the file system counts both as a file and as a virtual item, hence
             // two files and one virtual; its 7 bytes join the 150 of a.txt to make 157. It is
             // marked through its record and not an index, because the sort may have moved it.
             const PFSItem v = model.Add(QStringLiteral("v"), 7);
             v->IsFileSystem = false;
             model.SortItems();
             model.MarkSelected(v, true);
         },
         {2, 2, 0, 1, 157, 0}},
        {"all selected", [&] { model.SelectAll(true); }, {4, 3, 1, 1, 357, 4000}},
        {"files by a filter unselected",
         [&] {
             model.SelectionAttrs.bFilterOnFN = true;
             model.SelectionAttrs.CurFilterFN = QStringLiteral("*.txt");
             model.DeselectByFilter();
         },
         {2, 1, 1, 1, 7, 4000}},
        {"the list emptied", [&] { model.ClearFSItems(); }, {0, 0, 0, 0, 0, 0}},
    };
    for (const TStep &step : steps) {
        SCOPED_TRACE(step.Change);
        step.Apply();
        TSelectionStats stats;
        model.ReturnSelectionStats(stats.Items, stats.Files, stats.Folders, stats.Virtuals, stats.SizeFiles,
                                   stats.SizeFolders);
        EXPECT_EQ(stats, step.Expected) << stats.Items << ' ' << stats.Files << ' ' << stats.Folders << ' '
                                        << stats.Virtuals << ' ' << stats.SizeFiles << ' ' << stats.SizeFolders;
        if (model.Count() > 0)
            EXPECT_MODEL_CONSISTENT(model);
    }
    // No pass per question: a mark no model function set is not seen.
    model.Add(QStringLiteral("c.txt"), 10);
    qint64 n[6];
    // This first question settles the totals after the new item was added. The mark written
    // directly to the record afterwards could then only be counted by walking the items again, so
    // a result of 0 shows that the kept totals were returned.
    model.ReturnSelectionStats(n[0], n[1], n[2], n[3], n[4], n[5]);
    model.GetFSItem(0)->Selected = true;
    model.ReturnSelectionStats(n[0], n[1], n[2], n[3], n[4], n[5]);
    EXPECT_EQ(n[0], 0);
}

TEST_F(SelectionTest, FocusByCaptionIsCaseSensitive)
{
    // The wrong case finds nothing, and the focus is then on the up entry, both in the host and in
    // the item's own mark. The two must agree, as each later move also has to clear the mark of
    // the item left behind.
    EXPECT_FALSE(model.SetFocusedByCaption(QStringLiteral("A.TXT")));
    EXPECT_EQ(model.Host.Focused, 0);
    EXPECT_TRUE(model.GetFSItem(0)->Focused);
    EXPECT_TRUE(model.SetFocusedByCaption(QStringLiteral("a.txt")));
    EXPECT_EQ(model.Host.Focused, 2);
    EXPECT_FALSE(model.GetFSItem(0)->Focused);
    EXPECT_EQ(model.Host.MadeVisible.last(), 2);
    EXPECT_TRUE(model.SetFocusedByFileName(QStringLiteral("b.txt")));
    EXPECT_FALSE(model.GetFSItem(2)->Focused);
    EXPECT_EQ(model.FindLVIndexByCaption(QStringLiteral("..")), 0);
    // A name that is not in the list gives 3 here, the index of the last of the four rows, and not
    // -1.
    EXPECT_EQ(model.FindLVIndexByFileName(QStringLiteral("none")), 3);
    EXPECT_MODEL_CONSISTENT(model);
}

TEST_F(SelectionTest, LookupsOutsideTheList)
{
    EXPECT_EQ(model.GetFSItem(4), nullptr);
    EXPECT_EQ(model.GetFSItem(-1), nullptr);
    model.Host.Focused = -1;
    EXPECT_EQ(model.GetFSItemFocused(), nullptr);
    EXPECT_FALSE(model.SetFocusedItem(4, true));
    // The model still has four rows, but the host now shows two. Row 3 exists in the model and is
    // refused all the same, so an index must be valid on both sides to take the focus.
    model.Host.Count = 2;
    EXPECT_FALSE(model.SetFocusedItem(3, true));
}

TEST_F(SelectionTest, SelfManagedRecordsOutliveClearing)
{
    TFSItem kept;
    kept.DisplayName = QStringLiteral("kept");
    // This record lives on the stack, so the model must neither delete it nor empty it when the
    // list is cleared. The mark tells the model that somebody else owns it. The list has to let go
    // of it here, since the record is gone before the fixture's model is.
    kept.SelfManaged = true;
    kept.FullID.reset(platform::ILClone(foundation::DrivesPIDL));
    model.AddSelfManaged(&kept);
    model.ClearFSItems();
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(kept.DisplayName, QStringLiteral("kept"));
    EXPECT_TRUE(platform::ILIsEqual(kept.FullID.get(), foundation::DrivesPIDL));
}

TEST_F(SelectionTest, FileColours)
{
    foundation::CustomizeColors = true;
    // The first rule that matches wins: first.txt fits both rules and gets the colour of the
    // first. One rule can hold several masks separated by spaces, quoted or not. The name without
    // a dot falls through to *.*.
    foundation::FileColors = {{QStringLiteral("*.doc \"*.t?t\""), 0x0000FF}, {QStringLiteral("*.*"), 0x00FF00}};
    TFakeListModel plain;
    plain.Add(QStringLiteral("first.txt"));
    plain.Add(QStringLiteral("other"));
    EXPECT_EQ(plain.GetItemTextColor(0), 0x0000FF);
    EXPECT_EQ(plain.GetItemTextColor(1), 0x00FF00);
    // The up entry gets no colour of its own although *.* would match it, and an index past the
    // end gives the same answer instead of failing.
    EXPECT_EQ(model.GetItemTextColor(0), foundation::clNone);
    EXPECT_EQ(model.GetItemTextColor(99), foundation::clNone);
    foundation::CustomizeColors = false;
    EXPECT_EQ(model.GetItemTextColor(2), foundation::clNone);
    // The colour rules are global, so they are emptied for the tests that run after this one in
    // the same process.
    foundation::FileColors.clear();
}

// Drop feedback

TEST_F(CommonModelTest, DragOverAsksOncePerItemAndKeys)
{
    TFakeListModel model;
    for (int i = 0; i < 3; ++i)
        model.Add(QStringLiteral("f%1").arg(i));
    int itemUnderPointer = 1;
    // The lambda reads the variable by reference, so assigning to itemUnderPointer is enough to
    // move the pointer between two calls.
    model.Host.ItemAt = [&](int, int) { return itemUnderPointer; };
    QMimeData data;
    quint32 effect = 7;
    model.DoDragOver(&data, {}, {}, effect);
    // The effect goes in as 7 and comes back as 1. The scroll bit is set only on the first call
    // for a target; the repeated call below returns the remembered effect without it and without a
    // second query.
    EXPECT_EQ(effect, 1u | DROPEFFECT_SCROLL);
    model.DoDragOver(&data, {}, {}, effect);
    EXPECT_EQ(effect, 1u);
    EXPECT_EQ(model.DropEffectQueries, 1);
    EXPECT_EQ(model.DragOverWichItem(), 1);

    // A changed key state asks again although the item is the same, and so does a changed item
    // with the same keys. The query count therefore goes from 1 to 2 and then to 3, and the bold
    // mark moves with the item.
    model.DoDragOver(&data, ssCtrl, {}, effect);
    EXPECT_EQ(model.DropEffectQueries, 2);
    itemUnderPointer = 2;
    model.DoDragOver(&data, ssCtrl, {}, effect);
    EXPECT_EQ(model.DropEffectQueries, 3);
    EXPECT_FALSE(model.GetFSItem(1)->Bolded);
    EXPECT_TRUE(model.GetFSItem(2)->Bolded);

    // Empty space is a target like an item: the first call over it carries the scroll bit and the
    // second does not.
    itemUnderPointer = -1;
    model.DoDragOver(&data, ssCtrl, {}, effect);
    EXPECT_EQ(effect, 2u | DROPEFFECT_SCROLL);
    EXPECT_EQ(model.DragOverWichItem(), -1);
    model.DoDragOver(&data, ssCtrl, {}, effect);
    EXPECT_EQ(effect, 2u);
    // Leaving forgets the last target, so coming back to the very same place with the same keys
    // counts as new and carries the scroll bit again.
    model.DoDragLeave();
    model.DoDragOver(&data, ssCtrl, {}, effect);
    EXPECT_EQ(effect, 2u | DROPEFFECT_SCROLL);
}

TEST_F(CommonModelTest, ClearingForgetsTheHighlightedItem)
{
    TFakeListModel model;
    model.Add(QStringLiteral("f"));
    model.Host.ItemAt = [](int, int) { return 0; };
    QMimeData data;
    quint32 effect = 1;
    model.DoDragOver(&data, {}, {}, effect);
    ASSERT_EQ(model.DragOverWichItem(), 0);
    // The highlighted record disappears with the list. The remembered index must go too, or the
    // DoDragLeave below would try to remove the highlight from an item that no longer exists.
    model.ClearFSItems();
    EXPECT_EQ(model.DragOverWichItem(), -1);
    model.DoDragLeave();
}

// Drops of links and file contents

class DropTest : public TempDirTest {
protected:
    static void SetUpTestSuite() { foundation::InitShellGlobals(); }
    void SetUp() override { target.reset(foundation::PathToPIDL(path())); }

    // The files the drop wrote, once its worker reported.
    QStringList drop(QMimeData &Data)
    {
        // Emptied first, so that the result holds only what this drop wrote, even when a test
        // drops several times.
        model.DroppedFiles.clear();
        model.DoDropDataNoPIDL(&Data, target.get());
        // The files are written on a pool thread, which reports back through this thread's event
        // queue. Waiting makes sure the work is finished, and processing events then delivers the
        // report; without either step the list could still be empty.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        return model.DroppedFiles;
    }
    static QByteArray contentsOf(const QString &Path)
    {
        QFile file(Path);
        // A file that is missing or cannot be opened gives the same empty array as an empty file,
        // so callers compare with contents that are not empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TFakeListModel model;
    platform::UniqueIDList target;
};

TEST_F(DropTest, LinkWithoutTitleIsNamedAfterItsAddress)
{
    // The address has 160 characters, 20 before the 140 x. The file name is made from the first
    // 128 only, while the URL line inside the file keeps all of them.
    const QString url = QStringLiteral("https://example.org/") + QString(140, QLatin1Char('x'));
    QMimeData data;
    data.setUrls({QUrl(url)});
    const QStringList written = drop(data);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(QFileInfo(written[0]).fileName(), foundation::MakeValidFileName(url.left(128)) + QStringLiteral(".url"));
    EXPECT_EQ(contentsOf(written[0]), "[InternetShortcut]\r\nURL=" + url.toLatin1() + "\r\n");
}

TEST_F(DropTest, LinkNamesStayInsideAndNeverReplace)
{
    writeFile(QStringLiteral("News.url"), "keep");
    const auto mozUrl = [](const QString &Url, const QString &Title) {
        const QString text = Url + QLatin1Char('\n') + Title;
        // The format carries UTF-16 text, the address and the title on two lines, so the byte
        // count is twice the number of code units. The array copies the bytes, which lets the
        // local string go out of scope.
        return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    };
    struct Case {
        QString Title;
        QString Expected;
    };
    // A taken name gets a number, so News becomes News (2). Slashes become underscores, which
    // keeps the file in the target folder. A title of two dots gives no usable name, so the
    // address is used, with its colon and slashes replaced.
    const QList<Case> cases = {
        {QStringLiteral("News"), QStringLiteral("News (2).url")},
        {QStringLiteral("../../escape"), QStringLiteral(".._.._escape.url")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("_etc_passwd.url")},
        {QStringLiteral(".."), QStringLiteral("https___example.org_.url")},
    };
    for (const Case &c : cases) {
        QMimeData data;
        data.setData(QStringLiteral("text/x-moz-url"), mozUrl(QStringLiteral("https://example.org/"), c.Title));
        const QStringList written = drop(data);
        ASSERT_EQ(written.size(), 1) << c.Title.toStdString();
        EXPECT_EQ(written[0], pathOf(c.Expected));
    }
    EXPECT_EQ(contentsOf(pathOf(QStringLiteral("News.url"))), "keep");
    // Five files are the one that existed and the four links. Hidden files must be included
    // because the name made from ../../escape starts with a dot.
    EXPECT_EQ(QDir(path()).entryList(QDir::Files | QDir::Hidden).size(), 5);
}

TEST_F(DropTest, LinkAddressIsWrittenSafely)
{
    foundation::TScriptedTaskDialogAnswers answers;
    QMimeData injected;
    // A carriage return within the address would begin a second line in the shortcut file and so
    // add an IconFile entry. The drop writes nothing in this case and reports one error.
    injected.setData(QStringLiteral("_NETSCAPE_URL"), "https://example.org/a\rIconFile=x\nTitle");
    EXPECT_TRUE(drop(injected).isEmpty());
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions()[0].DialogIcon, foundation::tdiError);

    QMimeData accented;
    accented.setData(QStringLiteral("_NETSCAPE_URL"), QStringLiteral("https://example.org/caf\u00E9\nCafe").toUtf8());
    const QStringList written = drop(accented);
    ASSERT_EQ(written.size(), 1);
    // The accented letter is written as its two UTF-8 bytes in percent form, C3 and A9, so the
    // file stays plain ASCII.
    EXPECT_EQ(contentsOf(written[0]), "[InternetShortcut]\r\nURL=https://example.org/caf%C3%A9\r\n");
}

TEST_F(DropTest, StreamIsWrittenWhole)
{
    QByteArray contents(2 * 1024 * 1024 + 512 * 1024, Qt::Uninitialized);
    // The low byte of i * 31 repeats every 256 bytes. Combining it with i >> 11 changes the
    // pattern every 2048 bytes, so a piece written at an offset shifted by one such step does not
    // compare equal.
    for (int i = 0; i < contents.size(); ++i)
        contents[i] = char((i * 31) ^ (i >> 11));
    QMimeData data;
    // The folder part before the backslash is dropped from the name, so the file lands in the
    // target folder itself. Of the two streams offered, the first alone is written.
    SetFileStreams(data, {{QStringLiteral("..\\photo.jpg"), contents}, {QStringLiteral("second"), "x"}});
    const QStringList written = drop(data);
    ASSERT_EQ(written, QStringList{pathOf(QStringLiteral("photo.jpg"))});
    EXPECT_EQ(contentsOf(written[0]), contents);
}

// A write that fails half-way (the disk full) leaves nothing behind, not
// even the hidden file the contents went to, and names the file and the
// reason.
TEST_F(DropTest, AFailedWriteLeavesNothingAndSaysWhy)
{
    foundation::TScriptedTaskDialogAnswers answers;
    QMimeData data;
    SetFileStreams(data, {{QStringLiteral("photo.jpg"), QByteArray(3 * 1024 * 1024, 'x')}});
    {
        // The limit of 1 MiB makes the write of 3 MiB fail part of the way. drop waits for the
        // worker, so the whole write happens while the limit is in force, and the limit ends with
        // this block.
        const FileSizeLimit full(1024 * 1024);
        EXPECT_TRUE(drop(data).isEmpty());
    }
    ASSERT_EQ(answers.Questions().size(), 1);
    const foundation::TTaskDialog &dialog = answers.Questions()[0].Dialog;
    // The path may stand in either part of the dialog, so both are searched as one text.
    EXPECT_TRUE(QString(dialog.MainInstruction + dialog.Content).contains(pathOf(QStringLiteral("photo.jpg"))));
    EXPECT_TRUE(QDir(path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(DropTest, StreamWithoutNameGetsATemporaryName)
{
    QMimeData data;
    SetFileStreams(data, {{QString(), "data"}});
    const QStringList written = drop(data);
    ASSERT_EQ(written.size(), 1);
    // With no name to go by, the file gets a generated one with this prefix, yet it still lands in
    // the target folder and is reported like any other.
    EXPECT_TRUE(QFileInfo(written[0]).fileName().startsWith(QLatin1String("QM_")));
    EXPECT_EQ(QFileInfo(written[0]).path(), path());
    EXPECT_EQ(contentsOf(written[0]), "data");
}

TEST_F(DropTest, UnusableTargetsAndNamesAreReported)
{
    foundation::TScriptedTaskDialogAnswers answers;
    QMimeData dotDot;
    // Two dots name the parent folder and leave nothing to use as a file name. Unlike a link, a
    // stream has no address to fall back on, so the drop fails with a message.
    SetFileStreams(dotDot, {{QStringLiteral(".."), "x"}});
    EXPECT_TRUE(drop(dotDot).isEmpty());

    const QString file = writeFile(QStringLiteral("plain"), "x");
    // The target is now a file, in which nothing can be created. The second message comes from
    // this drop, and the existing file keeps its contents.
    target.reset(foundation::PathToPIDL(file));
    QMimeData data;
    SetFileStreams(data, {{QStringLiteral("new.bin"), "x"}});
    EXPECT_TRUE(drop(data).isEmpty());
    EXPECT_EQ(answers.Questions().size(), 2);
    EXPECT_EQ(contentsOf(file), "x");

    // Data without any link or stream is no error: nothing is written and the number of messages
    // stays at 2.
    QMimeData nothing;
    EXPECT_TRUE(drop(nothing).isEmpty());
    EXPECT_EQ(answers.Questions().size(), 2);
}

// Shared up-folder pictures

TEST_F(DropTest, UpFolderIconIsTakenOnceAndItsPictureEveryTime)
{
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    const QString icon16 = pathOf(QStringLiteral("up16.png"));
    const QString icon256 = pathOf(QStringLiteral("up256.png"));
    ASSERT_TRUE(icon.save(icon16));
    ASSERT_TRUE(icon.scaled(256, 256).save(icon256));

    model.SetUpDirIcons(QString(), QString());
    // The index is shared by all models in the process and stays -1 until a picture could be
    // loaded, so neither an empty path nor a missing file uses up the one chance. This expectation
    // needs a process in which no earlier test has set the icon.
    EXPECT_EQ(UpDirIconIndex, -1);
    model.SetUpDirIcons(pathOf(QStringLiteral("missing.png")), QString());
    EXPECT_EQ(UpDirIconIndex, -1);
    model.SetUpDirIcons(icon16, QString());
    const int taken = UpDirIconIndex;
    EXPECT_GE(taken, 0);
    const QString other = writeFile(QStringLiteral("other.png"), QByteArray());
    ASSERT_TRUE(icon.save(other));
    model.SetUpDirIcons(other, QString());
    // A second valid picture changes nothing once the index is set, since lists already refer to
    // it.
    EXPECT_EQ(UpDirIconIndex, taken);

    // The thumbnail, unlike the icon, is made again on each call and scaled to the size valid at
    // that moment: the 256 pixel picture gives 64 and then 100.
    foundation::ThumbnailSize = 64;
    model.SetUpDirIcons(QString(), icon256);
    ASSERT_TRUE(UpDirThumbRequest);
    EXPECT_EQ(UpDirThumbRequest->Bitmap.size(), QSize(64, 64));
    foundation::ThumbnailSize = 100;
    model.SetUpDirIcons(QString(), icon256);
    EXPECT_EQ(UpDirThumbRequest->Bitmap.size(), QSize(100, 100));
}

// The alternative view

class TRecordingView : public TfrmLVAlterBase {
public:
    QStringList Items;
    // Added items go to Items and are not logged here, so a complete refill shows as begin, clear,
    // end however many items it brings.
    QList<QString> Calls;
    void SetParentLV(QObject *Value) override { FParentLV = Value; }
    void SetFocusedItem(quint32 ItemIndex) override { Calls.append(QStringLiteral("focus %1").arg(ItemIndex)); }
    void SetSelectedItem(quint32 ItemIndex, bool Selected) override
    {
        Calls.append(QStringLiteral("select %1 %2").arg(ItemIndex).arg(int(Selected)));
    }
    void Clear() override
    {
        Items.clear();
        Calls.append(QStringLiteral("clear"));
    }
    void AddItem(const TFSItem &FSItem) override { Items.append(FSItem.DisplayName); }
    void BeginUpdate() override { Calls.append(QStringLiteral("begin")); }
    void EndUpdate() override { Calls.append(QStringLiteral("end")); }
    void ThumbGenerated(const TFSItem &FSItem) override
    {
        Calls.append(QStringLiteral("thumb %1").arg(FSItem.IndexInList));
    }
    void IconGenerated(const TFSItem &FSItem) override
    {
        Calls.append(QStringLiteral("icon %1").arg(FSItem.IndexInList));
    }
};

TEST_F(CommonModelTest, OnlyTheModelThatFilledTheViewDrivesIt)
{
    TRecordingView view;
    TFakeListModel first;
    TFakeListModel second;
    // Both models are given the same view, but setting it does not make a model its owner. That
    // takes RefreshAlternativeView, which only the first one calls.
    for (TFakeListModel *model : {&first, &second}) {
        model->Add(QStringLiteral("b"));
        model->Add(QStringLiteral("a"));
        model->SetAlternativeView(&view);
    }
    first.RefreshAlternativeView();
    EXPECT_EQ(view.Items, (QStringList{"b", "a"}));
    view.Calls.clear();

    qint64 n[6];
    second.SetFocusedItem(1, false);
    second.SetItemSelected(0, true);
    second.ReturnSelectionStats(n[0], n[1], n[2], n[3], n[4], n[5]);
    second.ItemIconGenerated(second.GetFSItem(1));
    // Clearing the second list is the most telling case: if it reached the view, the items of the
    // first model would vanish from it.
    second.ClearFSItems();
    EXPECT_TRUE(view.Calls.isEmpty());
    EXPECT_EQ(view.Items.size(), 2);

    first.SetFocusedItem(1, false);
    first.SetItemSelected(0, true);
    first.ReturnSelectionStats(n[0], n[1], n[2], n[3], n[4], n[5]);
    first.ItemThumbGenerated(first.GetFSItem(1));
    // Asking for the statistics leaves no trace, so three entries stand for four calls.
    EXPECT_EQ(view.Calls, (QList<QString>{"focus 1", "select 0 1", "thumb 1"}));

    view.Calls.clear();
    first.SortList(0);
    EXPECT_EQ(view.Items, (QStringList{"a", "b"}));
    EXPECT_EQ(view.Calls, (QList<QString>{"begin", "clear", "end"}));
    first.ClearFSItems();
    EXPECT_TRUE(view.Items.isEmpty());
}

// A long list reaches the view a slice at a time from the event loop, in
// its order; the focus follows once every item is in. Clearing the list or
// another model filling the view ends the filling.
TEST_F(CommonModelTest, ALongListFillsTheViewInSlices)
{
    // Two full slices and a rest of 7 make the filling need a third, partial slice, which covers
    // the end of the list as well as the step between slices.
    constexpr int Items = 2 * TAltViewFilling::SliceItems + 7;
    TRecordingView view;
    TFakeListModel first;
    TFakeListModel second;
    for (int i = 0; i < Items; ++i)
        first.Add(QStringLiteral("f%1").arg(i));
    second.Add(QStringLiteral("s"));
    for (TFakeListModel *model : {&first, &second})
        model->SetAlternativeView(&view);
    first.SetFocusedItem(Items - 1, false);
    first.RefreshAlternativeView();
    // The first slice is added at once, so the view is not empty while the rest waits for the
    // event loop.
    EXPECT_EQ(view.Items.size(), TAltViewFilling::SliceItems);
    view.Calls.clear();
    // The focus call comes after the last item, so its arrival marks the end of the filling. The
    // log was emptied before, which rules out an older entry being taken for it.
    ASSERT_TRUE(WaitUntil([&] { return view.Calls.contains(QStringLiteral("focus %1").arg(Items - 1)); }));
    ASSERT_EQ(view.Items.size(), Items);
    // Checks the first item, the first one of the second slice and the last one, the places where
    // a slice starting at the wrong index would show.
    for (int i : {0, int(TAltViewFilling::SliceItems), Items - 1})
        EXPECT_EQ(view.Items[i], QStringLiteral("f%1").arg(i));

    // The first model still has slices waiting when the second takes over the view. Processing
    // events would add them behind the single item if the old filling had not ended.
    first.RefreshAlternativeView();
    second.RefreshAlternativeView();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.Items, QStringList{"s"});
    first.RefreshAlternativeView();
    first.ClearFSItems();
    // The view is emptied by hand after the list was cleared, so anything found in it after
    // processing events can only come from a slice that was still waiting.
    view.Items.clear();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.Items.isEmpty());
}

} // namespace
