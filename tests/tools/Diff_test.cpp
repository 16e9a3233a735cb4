/*
 * Runs the O(ND) and O(NP) comparison engines, directly and through TDiff, on strings and on lists
 * of numbers, and checks the edit scripts they return. Short inputs are compared with scripts
 * written out by hand; random and large ones are replayed step by step, which shows that a script
 * is correct without fixing which of several correct ones it is. Other tests start or cancel work
 * from a second thread while a comparison runs, and cover the line hash and line equality that
 * feed the engines. The random generators have fixed seeds, so a failure can be repeated.
 */
#include "tools/Diff.h"

#include <QTimer>
#include <atomic>
#include <thread>
#include <gtest/gtest.h>

#include <random>

using namespace tools;

namespace {

const TDiffAlgorithm Algorithms[] = {algND, algNP};

const char *Name(TDiffAlgorithm algorithm)
{
    return algorithm == algND ? "ND" : "NP";
}

// Steps in a compact form: N(1,1) M(2,2) D(3) A(4).
QString Describe(const QList<TCompareRec> &steps)
{
    QStringList parts;
    for (const TCompareRec &step : steps) {
        switch (step.Kind) {
        case ckNone:
            parts << QStringLiteral("N(%1,%2)").arg(step.oldIndex1).arg(step.oldIndex2);
            break;
        case ckModify:
            parts << QStringLiteral("M(%1,%2)").arg(step.oldIndex1).arg(step.oldIndex2);
            break;
        case ckDelete:
            parts << QStringLiteral("D(%1)").arg(step.oldIndex1);
            break;
        case ckAdd:
            parts << QStringLiteral("A(%1)").arg(step.oldIndex2);
            break;
        }
    }
    return parts.join(u' ');
}

// Using the code units of the letters as numbers gives a list comparison the same equalities as a
// case-sensitive string comparison, so both can be held to one expected script.
QList<quint32> Values(const QString &letters)
{
    QList<quint32> values;
    for (const QChar c : letters)
        values << c.unicode();
    return values;
}

QString Chars(TDiffAlgorithm algorithm, const QString &s1, const QString &s2, bool ignoreCase = false)
{
    TDiff diff;
    EXPECT_TRUE(diff.Execute(s1, s2, algorithm, ignoreCase));
    return Describe(diff.CompareList());
}

// The list comparison of the same letters, positions made 1-based so that
// one expectation serves both variants.
QString Ints(TDiffAlgorithm algorithm, const QString &s1, const QString &s2)
{
    TDiff diff;
    EXPECT_TRUE(diff.Execute(Values(s1), Values(s2), algorithm));
    QList<TCompareRec> steps = diff.CompareList();
    // Both indexes are raised, even the one of a side the step does not have, since Describe
    // prints just the sides that take part.
    for (TCompareRec &step : steps) {
        ++step.oldIndex1;
        ++step.oldIndex2;
    }
    return Describe(steps);
}

// Checks that the steps walk both sequences in order, that matches pair
// equal items, and that the statistics count the steps.
template <class TResult>
void ExpectConsistent(const TResult &diff, const QList<quint32> &seq1, const QList<quint32> &seq2, int first,
                      bool compareInts)
{
    const auto item1 = [&](const TCompareRec &r) { return compareInts ? r.int1 : r.chr1.unicode(); };
    const auto item2 = [&](const TCompareRec &r) { return compareInts ? r.int2 : r.chr2.unicode(); };
    int next1 = 0;
    int next2 = 0;
    TDiffStats counted;
    for (const TCompareRec &step : diff.CompareList()) {
        // A deletion uses up an item of the first sequence, an addition one of the second, and a
        // match or modification one of both. For "xabcz" and "xdez" the steps N M M D N use up
        // five and four items, the two lengths.
        const bool side1 = step.Kind != ckAdd;
        const bool side2 = step.Kind != ckDelete;
        if (side1) {
            // The bound is checked before the sequence is indexed, so a script with too many steps
            // fails here and does not read past the end.
            ASSERT_LT(next1, seq1.size());
            ASSERT_EQ(step.oldIndex1 - first, next1);
            ASSERT_EQ(item1(step), seq1[next1]);
        } else {
            // A side that takes no part in the step must hold 0 as its item.
            ASSERT_EQ(item1(step), 0u);
        }
        if (side2) {
            ASSERT_LT(next2, seq2.size());
            ASSERT_EQ(step.oldIndex2 - first, next2);
            ASSERT_EQ(item2(step), seq2[next2]);
        } else {
            ASSERT_EQ(item2(step), 0u);
        }
        if (step.Kind == ckNone) {
            ASSERT_EQ(seq1[next1], seq2[next2]);
        }
        next1 += side1;
        next2 += side2;
        counted.matches += step.Kind == ckNone;
        counted.adds += step.Kind == ckAdd;
        counted.deletes += step.Kind == ckDelete;
        counted.modifies += step.Kind == ckModify;
    }
    // A script that stops early passes the loop, so both sequences must also be used up.
    EXPECT_EQ(next1, seq1.size());
    EXPECT_EQ(next2, seq2.size());
    const TDiffStats stats = diff.DiffStats();
    EXPECT_EQ(stats.matches, counted.matches);
    EXPECT_EQ(stats.adds, counted.adds);
    EXPECT_EQ(stats.deletes, counted.deletes);
    EXPECT_EQ(stats.modifies, counted.modifies);
}

} // namespace

TEST(DiffTest, ExamplesGiveTheirSteps)
{
    // Between two matches, items are paired as modifications first, and what one side has left
    // over is deleted or added. In "xabcz" and "xdez", "abc" meets "de": two modifications, then
    // the deletion of c.
    struct Case {
        const char *s1;
        const char *s2;
        const char *steps;
    } const cases[] = {
        {"abc", "abc", "N(1,1) N(2,2) N(3,3)"},
        {"", "ab", "A(1) A(2)"},
        {"ab", "", "D(1) D(2)"},
        {"", "", ""},
        {"ab", "b", "D(1) N(2,1)"},
        {"a", "b", "M(1,1)"},
        {"abc", "abd", "N(1,1) N(2,2) M(3,3)"},
        {"xabcz", "xdez", "N(1,1) M(2,2) M(3,3) D(4) N(5,4)"},
        {"xabz", "xcdez", "N(1,1) M(2,2) M(3,3) A(4) N(4,5)"},
    };
    for (const TDiffAlgorithm algorithm : Algorithms) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(Name(algorithm)) + " " + c.s1 + " / " + c.s2);
            EXPECT_EQ(Chars(algorithm, c.s1, c.s2), c.steps);
            EXPECT_EQ(Ints(algorithm, c.s1, c.s2), c.steps);
        }
    }
}

TEST(DiffTest, EnginesSplitWhereTheirSearchesMeet)
{
    TDiff diff;
    // B occurs in both lists, yet the first meeting point pairs it away.
    ASSERT_TRUE(diff.Execute(Values("AAAB"), Values("BCC"), algNP));
    // The B at index 3 of the first list and the one at index 0 of the second are not paired:
    // three pairs of unlike items and one leftover make up the script.
    EXPECT_EQ(Describe(diff.CompareList()), "M(0,0) M(1,1) M(2,2) D(3)");
    const TDiffStats stats = diff.DiffStats();
    EXPECT_EQ(stats.matches, 0);
    EXPECT_EQ(stats.adds, 0);
    EXPECT_EQ(stats.deletes, 1);
    EXPECT_EQ(stats.modifies, 3);
    // With more items that match nothing than the cost limit, they are set
    // aside before the search, and B pairs.
    TNPDiff np;
    // Three A and two C are five items without a counterpart, one more than this limit.
    np.SetCostLimit(4);
    ASSERT_TRUE(np.Execute(Values("AAAB"), Values("BCC")));
    // The match now stands between the deletions and the additions, so they cannot be joined into
    // modifications.
    EXPECT_EQ(Describe(np.CompareList()), "D(0) D(1) D(2) N(3,0) A(1) A(2)");
    EXPECT_EQ(np.DiffStats().matches, 1);
    EXPECT_EQ(np.DiffStats().modifies, 0);

    // The repeated first character keeps the common head in the search,
    // which then deletes the first 'a' rather than the second.
    EXPECT_EQ(Chars(algND, "aabx", "aby"), "D(1) N(2,1) N(3,2) M(4,3)");
}

TEST(DiffTest, IgnoringCaseMatchesButKeepsTheCharacters)
{
    for (const TDiffAlgorithm algorithm : Algorithms) {
        SCOPED_TRACE(Name(algorithm));
        TDiff diff;
        ASSERT_TRUE(diff.Execute(QStringLiteral("ABC"), QStringLiteral("abc"), algorithm, true));
        ASSERT_EQ(diff.Count(), 3);
        for (int i = 0; i < 3; ++i) {
            const TCompareRec step = diff.GetCompare(i);
            EXPECT_EQ(step.Kind, ckNone);
            // The steps carry the characters as given, not in the folded form used to compare
            // them.
            EXPECT_EQ(step.chr1, QChar(u'A' + i));
            EXPECT_EQ(step.chr2, QChar(u'a' + i));
        }
        EXPECT_EQ(diff.DiffStats().matches, 3);
        EXPECT_EQ(Chars(algorithm, "ABC", "abc"), "M(1,1) M(2,2) M(3,3)");
    }
}

TEST(DiffTest, RandomInputsReplayIntoBothSequences)
{
    std::mt19937 random(15);
    for (const TDiffAlgorithm algorithm : Algorithms) {
        for (int n = 0; n < 3000; ++n) {
            // One to four different letters make repeats and competing matches frequent; with one
            // letter, every pair of items is equal.
            const int alphabet = 1 + int(random() % 4);
            const auto make = [&] {
                QString s;
                // One case in ten may reach 199 letters, the others 29. A length of 0 can come up
                // too, which covers empty sequences.
                const int length = int(random() % (n % 10 == 0 ? 200 : 30));
                for (int i = 0; i < length; ++i)
                    s += QChar(u'a' + int(random() % alphabet));
                return s;
            };
            const QString s1 = make();
            const QString s2 = make();
            SCOPED_TRACE(std::string(Name(algorithm)) + " " + s1.toStdString() + " / " + s2.toStdString());
            TDiff diff;
            ASSERT_TRUE(diff.Execute(s1, s2, algorithm, false));
            ExpectConsistent(diff, Values(s1), Values(s2), 1, false);
            // The same object is used again on purpose: the second run must replace the steps and
            // statistics of the first. Its positions start at 0, those of the string comparison at
            // 1.
            ASSERT_TRUE(diff.Execute(Values(s1), Values(s2), algorithm));
            ExpectConsistent(diff, Values(s1), Values(s2), 0, true);
            // A failed ASSERT in the helper leaves just the helper, so the test has to stop itself
            // here or thousands of further cases would run.
            if (HasFailure())
                return;
        }
    }
}

// A search that stops early still gives a script that turns the first
// sequence into the second, on both engines and both item kinds.
TEST(DiffTest, BoundedSearchesStillGiveCorrectScripts)
{
    std::mt19937 random(41);
    for (const int limit : {1, 2, 7}) {
        for (int n = 0; n < 400; ++n) {
            const int alphabet = 2 + int(random() % 6);
            const auto make = [&] {
                QString s;
                const int length = int(random() % 120);
                for (int i = 0; i < length; ++i)
                    s += QChar(u'a' + int(random() % alphabet));
                return s;
            };
            const QString s1 = make();
            const QString s2 = make();
            SCOPED_TRACE("limit " + std::to_string(limit) + " " + s1.toStdString() + " / " + s2.toStdString());
            TNDDiff nd;
            TNPDiff np;
            // The limit is set once and must leave both runs of the engine correct, the one on
            // strings and the one on lists. How short the scripts are is not checked, since a
            // search that stops early may miss matches.
            nd.SetCostLimit(limit);
            np.SetCostLimit(limit);
            ASSERT_TRUE(nd.Execute(s1, s2, false));
            ExpectConsistent(nd, Values(s1), Values(s2), 1, false);
            ASSERT_TRUE(nd.Execute(Values(s1), Values(s2)));
            ExpectConsistent(nd, Values(s1), Values(s2), 0, true);
            ASSERT_TRUE(np.Execute(s1, s2, false));
            ExpectConsistent(np, Values(s1), Values(s2), 1, false);
            ASSERT_TRUE(np.Execute(Values(s1), Values(s2)));
            ExpectConsistent(np, Values(s1), Values(s2), 0, true);
            if (HasFailure())
                return;
        }
    }
}

namespace {

// Runs a long comparison (every item in both lists, in opposite orders, so
// the search goes far) on a thread of its own, the way the comparison window
// runs it, and runs the handler on this thread while it is under way.
template <class TEngine>
bool LongComparisonWith(TEngine &engine, TDiffAlgorithm algorithm, const std::function<void()> &handler)
{
    QList<quint32> list1;
    QList<quint32> list2;
    for (quint32 i = 0; i < 3000; ++i) {
        list1 << i;
        list2 << 2999 - i;
    }
    // The waiting loop reads this flag while the worker may be setting it, so it must be atomic.
    // The plain result needs no such care, because it is read after the join.
    std::atomic<bool> done{false};
    bool result = false;
    std::thread worker([&] {
        // TDiff is told which algorithm to use, while an engine is the algorithm itself and takes
        // no such argument; for engines the parameter goes unused.
        if constexpr (std::is_same_v<TEngine, TDiff>)
            result = engine.Execute(list1, list2, algorithm);
        else
            result = engine.Execute(list1, list2);
        done = true;
    });
    // Waiting for done as well keeps this loop from spinning forever if the comparison starts and
    // ends between two looks at Executing.
    while (!engine.Executing() && !done)
        std::this_thread::yield();
    // This must not leave the function: returning before the join would destroy a running thread
    // object, which ends the whole program.
    EXPECT_FALSE(done) << "the comparison ended before the handler could run";
    handler();
    worker.join();
    return result;
}

} // namespace

TEST(DiffTest, ExecuteDuringAComparisonIsRefused)
{
    for (const TDiffAlgorithm algorithm : Algorithms) {
        SCOPED_TRACE(Name(algorithm));
        TDiff diff;
        // Starting from true means the test also fails if the handler is not run.
        bool nested = true;
        EXPECT_TRUE(LongComparisonWith(diff, algorithm, [&] {
            nested = diff.Execute(QStringLiteral("a"), QStringLiteral("b"), algorithm, false);
        }));
        EXPECT_FALSE(nested);
        const TDiffStats stats = diff.DiffStats();
        // The refused call must not disturb the running one: these results still belong to the
        // long comparison and add up.
        EXPECT_EQ(stats.matches + stats.modifies + stats.deletes + stats.adds, diff.Count());
        EXPECT_EQ(stats.matches, 1) << "one item of a list and its reverse can pair";
    }
    // The engines refuse a nested call by themselves, not just when TDiff stands in front of them.
    TNDDiff nd;
    bool nestedND = true;
    EXPECT_TRUE(LongComparisonWith(nd, algND, [&] { nestedND = nd.Execute(QStringLiteral("a"), QStringLiteral("b"), false); }));
    EXPECT_FALSE(nestedND);
    TNPDiff np;
    bool nestedNP = true;
    EXPECT_TRUE(LongComparisonWith(np, algNP, [&] { nestedNP = np.Execute(QStringLiteral("a"), QStringLiteral("b"), false); }));
    EXPECT_FALSE(nestedNP);
}

TEST(DiffTest, CancelledComparisonLeavesNoResults)
{
    for (const TDiffAlgorithm algorithm : Algorithms) {
        SCOPED_TRACE(Name(algorithm));
        TDiff diff;
        // Execute returns true even for a cancelled comparison, as false stands for a refused one.
        // A caller has to ask Cancelled to know whether the empty result means anything.
        EXPECT_TRUE(LongComparisonWith(diff, algorithm, [&] { diff.Cancel(); }));
        EXPECT_TRUE(diff.Cancelled());
        EXPECT_EQ(diff.Count(), 0);
        EXPECT_EQ(diff.DiffStats().modifies, 0);

        // The next comparison clears the cancelled state and gives its full script, here a
        // deletion and a match.
        ASSERT_TRUE(diff.Execute(QStringLiteral("ab"), QStringLiteral("b"), algorithm, false));
        EXPECT_FALSE(diff.Cancelled());
        EXPECT_EQ(diff.Count(), 2);
    }
}

TEST(DiffTest, HashLineFollowsTheNormalization)
{
    // Ignoring case, "Ab" hashes as "AB" does, so letters are folded to upper case. Ignoring
    // blanks drops them inside the line too, along with the no-break space, the em space, the line
    // separator and the carriage return. A line with nothing left hashes to 0, like an empty one.
    struct Case {
        QString line;
        bool ignoreCase;
        bool ignoreBlanks;
        quint32 hash;
    } const cases[] = {
        {QStringLiteral("ab"), false, false, 0xF515465Fu},
        {QStringLiteral("a b"), false, true, 0xF515465Fu},
        {QStringLiteral(" a\t\u00A0b\u2003\u2028\r"), false, true, 0xF515465Fu},
        {QStringLiteral("Ab"), true, false, 0xC0A3CDC3u},
        {QStringLiteral("AB"), false, false, 0xC0A3CDC3u},
        {QStringLiteral("a b"), false, false, 0x8593DB47u},
        {QString(), false, false, 0u},
        {QStringLiteral(" \t "), false, true, 0u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(HashLine(c.line, c.ignoreCase, c.ignoreBlanks), c.hash);
    }
    // A zero-width space is no white space.
    EXPECT_NE(HashLine(QStringLiteral("a\u200Bb"), false, true), 0xF515465Fu);
}

TEST(DiffTest, LinesWhoseHashesCollideStayDifferent)
{
    const QString line1 = QStringLiteral("gamma river beta green");
    const QString line2 = QStringLiteral("river fox gamma gamma");
    // The test rests on this pair colliding; if the hash function changes, another colliding pair
    // has to be found.
    ASSERT_EQ(HashLine(line1, false, false), HashLine(line2, false, false));
    ASSERT_FALSE(SameLine(line1, line2, false, false));

    const QStringList lines1 = {QStringLiteral("x"), line1, QStringLiteral("y")};
    const QStringList lines2 = {QStringLiteral("x"), line2, QStringLiteral("y")};
    QList<quint32> hashes1;
    QList<quint32> hashes2;
    for (const QString &line : lines1)
        hashes1 << HashLine(line, false, false);
    for (const QString &line : lines2)
        hashes2 << HashLine(line, false, false);
    // The callback gets 0-based positions in the two lists, not hashes, so it can look up the
    // lines themselves.
    const TItemsMatch confirm = [&](int i1, int i2) { return SameLine(lines1[i1], lines2[i2], false, false); };
    for (const TDiffAlgorithm algorithm : Algorithms) {
        SCOPED_TRACE(Name(algorithm));
        TDiff diff;
        ASSERT_TRUE(diff.Execute(hashes1, hashes2, algorithm));
        EXPECT_EQ(Describe(diff.CompareList()), "N(0,0) N(1,1) N(2,2)") << "the collision is real";
        // With the callback, the equal hashes at index 1 no longer make a match, and the two lines
        // become a modification.
        ASSERT_TRUE(diff.Execute(hashes1, hashes2, algorithm, confirm));
        EXPECT_EQ(Describe(diff.CompareList()), "N(0,0) M(1,1) N(2,2)");
        EXPECT_EQ(diff.DiffStats().modifies, 1);
    }
}

TEST(DiffTest, SameLineComparesUnderTheChosenOptions)
{
    // The options act separately: ignoring case alone still sees the two leading blanks, and
    // ignoring blanks alone still tells F from f. With neither, indentation by itself makes lines
    // differ.
    struct Case {
        const char16_t *line1;
        const char16_t *line2;
        bool ignoreCase;
        bool ignoreBlanks;
        bool same;
    } const cases[] = {
        {u"  Foo bar", u"foo bar", false, false, false},
        {u"  Foo bar", u"Foobar", false, true, true},
        {u"  Foo bar", u"foo bar", true, false, false},
        {u"  Foo bar", u"foobar", true, true, true},
        {u"if x:", u"    if x:", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.line1).toStdString());
        EXPECT_EQ(SameLine(QString::fromUtf16(c.line1), QString::fromUtf16(c.line2), c.ignoreCase, c.ignoreBlanks),
                  c.same);
    }
}

namespace {

// The length of a longest common subsequence, by the textbook table.
int LongestCommonLength(const QList<quint32> &seq1, const QList<quint32> &seq2)
{
    // One row is enough: entry j + 1 holds the best length for the items of seq1 so far against
    // the first j + 1 of seq2. Entry 0 stays 0, which also gives the right answer for an empty
    // seq2. For {1, 2} and {2, 1} the row goes from 0 0 0 to 0 0 1 to 0 1 1, so the length is 1.
    std::vector<int> row(size_t(seq2.size()) + 1, 0);
    for (const quint32 item : seq1) {
        int diagonal = 0;
        for (qsizetype j = 0; j < seq2.size(); ++j) {
            // The old value is saved before it is overwritten, because the next column needs it as
            // its diagonal.
            const int above = row[size_t(j) + 1];
            row[size_t(j) + 1] = item == seq2[j] ? diagonal + 1 : std::max(above, row[size_t(j)]);
            diagonal = above;
        }
    }
    return row.back();
}

} // namespace

// Small inputs are far below any bound on the search, so the O(ND) engine
// always finds a shortest script, and the O(NP) one does wherever its split
// rule does not pair a common item away.
TEST(DiffTest, SmallInputsGetShortestScripts)
{
    // The count expected at the end belongs to this seed and this order of draws: changing the
    // seed, the number of cases or how the lists are made calls for a new count.
    std::mt19937 random(7);
    int shortestNP = 0;
    constexpr int Cases = 2000;
    for (int n = 0; n < Cases; ++n) {
        const int alphabet = 2 + int(random() % 8);
        const auto make = [&] {
            QList<quint32> values;
            const int length = int(random() % 40);
            for (int i = 0; i < length; ++i)
                values << quint32(random() % alphabet);
            return values;
        };
        const QList<quint32> seq1 = make();
        const QList<quint32> seq2 = make();
        const int longest = LongestCommonLength(seq1, seq2);
        TDiff diff;
        ASSERT_TRUE(diff.Execute(seq1, seq2, algND));
        // As many matches as a longest common subsequence has means that no script can keep more
        // items.
        ASSERT_EQ(diff.DiffStats().matches, longest) << "case " << n;
        ASSERT_TRUE(diff.Execute(seq1, seq2, algNP));
        ASSERT_LE(diff.DiffStats().matches, longest);
        shortestNP += diff.DiffStats().matches == longest;
    }
    // Its split rule gives a shortest script in this many of these cases; no
    // bound on the search or shortcut around it may lose one.
    EXPECT_GE(shortestNP, 1561);
}

namespace {

// Items of a generated file: mostly distinct lines, some repeated ones,
// with changes at random places and, when asked, long runs of replaced
// lines; the same seed gives the same items.
QList<quint32> GeneratedItems(int count, unsigned perMille, unsigned seed, int runLength = 0)
{
    std::mt19937 random(seed);
    QList<quint32> items;
    // New items start at 0x41000000 for seed 1 and at 0x42000000 for seed 2, far above the
    // ordinary ones, so a changed line in one list has no equal in the other.
    quint32 fresh = 0x40000000u + seed * 0x01000000u;
    for (int i = 0; i < count; ++i) {
        // With 200000 items, runs start at 25000, 75000, 125000 and 175000. A run takes the place
        // of as many ordinary items, and the item after it is still made in the same pass.
        if (runLength > 0 && i % 50000 == 25000) {
            for (int n = 0; n < runLength; ++n)
                items << fresh++;
            i += runLength;
        }
        const unsigned roll = random() % 1000;
        // With perMille 10, rolls 0 to 9 bring a change: 0, 3, 6 and 9 drop the item, 1, 4 and 7
        // put a new one before it, and 2, 5 and 8 replace it. With perMille 0 nothing changes,
        // which gives the original list.
        const unsigned change = roll < perMille ? roll % 3 : 3;
        if (change == 0)
            continue;
        if (change == 1)
            items << fresh++;
        // In sixteen items in a row, one is 1 and one is 2, standing for lines that repeat
        // throughout a file. The others are at least 16, so they do not meet these two.
        items << (change == 2 ? fresh++ : i % 16 == 3 ? 1u : i % 16 == 7 ? 2u : quint32(i) + 16u);
    }
    return items;
}

// Checks that the steps turn the first item list into the second: every
// item of each is walked once, in order, and matches pair equal items.
void ExpectReplays(const QList<TCompareRec> &steps, const QList<quint32> &items1, const QList<quint32> &items2)
{
    qsizetype next1 = 0;
    qsizetype next2 = 0;
    for (const TCompareRec &step : steps) {
        if (step.Kind != ckAdd) {
            ASSERT_EQ(step.oldIndex1, next1);
            ++next1;
        }
        if (step.Kind != ckDelete) {
            ASSERT_EQ(step.oldIndex2, next2);
            ++next2;
        }
        if (step.Kind == ckNone) {
            // The items are compared and not their hashes, so a match resting on a mere collision
            // fails here.
            ASSERT_EQ(items1[step.oldIndex1], items2[step.oldIndex2]);
        }
    }
    EXPECT_EQ(next1, items1.size());
    EXPECT_EQ(next2, items2.size());
}

} // namespace

// Large files with changes spread over them, or with long runs of changed
// lines, get a correct script from both engines; so do values whose equal
// hashes mostly stand for different items, which the confirmation tells
// apart.
TEST(DiffTest, LargeInputsGetCorrectScripts)
{
    struct Case {
        const char *name;
        int count;
        unsigned perMille;
        int runLength;
        quint32 hashBuckets; // 0: the items are their own hashes
    } const cases[] = {
        {"1% spread", 200000, 10, 0, 0},
        {"10% spread", 100000, 100, 0, 0},
        {"half changed", 30000, 500, 0, 0},
        {"long runs", 200000, 5, 8000, 0},
        {"colliding hashes", 20000, 10, 0, 4093},
    };
    for (const Case &c : cases) {
        for (const TDiffAlgorithm algorithm : Algorithms) {
            SCOPED_TRACE(std::string(c.name) + " " + Name(algorithm));
            const QList<quint32> items1 = GeneratedItems(c.count, 0, 1, 0);
            const QList<quint32> items2 = GeneratedItems(c.count, c.perMille, 2, c.runLength);
            QList<quint32> hashes1 = items1;
            QList<quint32> hashes2 = items2;
            if (c.hashBuckets) {
                // Some 20000 items squeezed into 4093 values leave about five items to a value,
                // while the items themselves stay as they are for the confirmation and the replay.
                for (quint32 &hash : hashes1)
                    hash %= c.hashBuckets;
                for (quint32 &hash : hashes2)
                    hash %= c.hashBuckets;
            }
            TDiff diff;
            ASSERT_TRUE(diff.Execute(hashes1, hashes2, algorithm,
                                     [&](int index1, int index2) { return items1[index1] == items2[index2]; }));
            ExpectReplays(diff.CompareList(), items1, items2);
            const TDiffStats stats = diff.DiffStats();
            EXPECT_EQ(stats.matches + stats.adds + stats.deletes + stats.modifies, diff.Count());
            if (c.runLength == 0 && !c.hashBuckets) {
                // A change costs at most about one match, and twice the rate leaves a margin: at
                // 1% at least 98% of the shorter list must match, at 10% at least 80%. For the
                // half-changed case the bound comes to 0 and asks nothing.
                EXPECT_GE(stats.matches, std::min(items1.size(), items2.size()) * (1000 - 2 * c.perMille) / 1000)
                    << "most lines match";
            }
        }
    }
}
