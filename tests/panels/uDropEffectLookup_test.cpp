#include "support/EventWait.h"

#include "panels/uDropEffectLookup.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

using namespace panels;

namespace {

// Lookups that wait for the test to let them answer, counting those run
// and the most that ran at once. Lookup never runs out of patience; Hasty
// does as a drag over a hung mount does.
class DropEffectLookupTest : public ::testing::Test {
protected:
    TDropEffectLookup::TWork Answering(quint32 Effect, QSemaphore &Until)
    {
        return [this, Effect, &Until] {
            ++Runs;
            const int running = ++Running;
            MostRunning = std::max(MostRunning.load(), running);
            Until.acquire();
            --Running;
            return Effect;
        };
    }
    TDropEffectLookup::TWork Answering(quint32 Effect) { return Answering(Effect, Gate); }
    TDropEffectLookup::TWork Hung() { return Answering(1, HungMount); }
    void TearDown() override
    {
        Gate.release(8);
        HungMount.release(64);
        DropEffectLookupThreads().waitForDone();
        QCoreApplication::processEvents();
    }

    QSemaphore Gate;
    QSemaphore HungMount;
    std::atomic<int> Runs{0};
    std::atomic<int> Running{0};
    std::atomic<int> MostRunning{0};
    int Answered = 0;
    TDropEffectLookup Lookup{[this] { ++Answered; }, std::chrono::hours(1)};
    TDropEffectLookup Hasty{[this] { ++Answered; }};
};

// A drag sweeping over targets starts one lookup at a time; of those asked
// meanwhile only the last follows, and its answer is the one kept.
TEST_F(DropEffectLookupTest, OneRunsAtATimeAndTheLastAskedFollows)
{
    Lookup.Ask("first", Qt::NoModifier, Answering(1));
    Lookup.Ask("passed over", Qt::NoModifier, Answering(2));
    Lookup.Ask("resting", Qt::NoModifier, Answering(4));
    Lookup.Ask("resting", Qt::NoModifier, Answering(4));
    EXPECT_FALSE(Lookup.Find("first", Qt::NoModifier)) << "not before it answered";
    Gate.release(2);
    ASSERT_TRUE(WaitUntil([this] { return Lookup.Find("resting", Qt::NoModifier).has_value(); }));
    EXPECT_EQ(*Lookup.Find("resting", Qt::NoModifier), 4u);
    EXPECT_FALSE(Lookup.Find("resting", Qt::ControlModifier)) << "other keys ask again";
    EXPECT_EQ(Runs, 2) << "the target passed over was never looked at";
    EXPECT_EQ(Answered, 2);
}

// An answer that comes after the drag left is dropped, and so is the one
// asked to follow it.
TEST_F(DropEffectLookupTest, AnswersComingAfterAClearAreDropped)
{
    Lookup.Ask("left", Qt::NoModifier, Answering(1));
    Lookup.Ask("next", Qt::NoModifier, Answering(2));
    ASSERT_TRUE(WaitUntil([this] { return Runs == 1; }));
    Lookup.Clear();
    Gate.release(2);
    DropEffectLookupThreads().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Lookup.Find("left", Qt::NoModifier));
    EXPECT_FALSE(Lookup.Find("next", Qt::NoModifier));
    EXPECT_EQ(Runs, 1);
    EXPECT_EQ(Answered, 0);

    Lookup.Ask("again", Qt::NoModifier, Answering(2));
    Gate.release();
    ASSERT_TRUE(WaitUntil([this] { return Lookup.Find("again", Qt::NoModifier).has_value(); }));
    EXPECT_EQ(Answered, 1) << "a new lookup runs after the stale one";
}

// A lookup stuck on a hung mount does not hold back the target the drag
// moved on to; its answer, coming once the mount answers, is dropped.
TEST_F(DropEffectLookupTest, AStuckLookupDoesNotHoldBackTheNext)
{
    Hasty.Ask("hung", Qt::NoModifier, Hung());
    Hasty.Ask("next", Qt::NoModifier, Answering(2));
    Gate.release();
    ASSERT_TRUE(WaitUntil([this] { return Hasty.Find("next", Qt::NoModifier).has_value(); }));
    EXPECT_EQ(*Hasty.Find("next", Qt::NoModifier), 2u);

    HungMount.release();
    DropEffectLookupThreads().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(Runs, 2);
    EXPECT_FALSE(Hasty.Find("hung", Qt::NoModifier));
    EXPECT_EQ(*Hasty.Find("next", Qt::NoModifier), 2u);
    EXPECT_EQ(Answered, 1) << "the late answer is dropped";
}

// A drag resting on one hung target after another holds no more threads
// than the lookups' own; the target it ends on is answered once a thread
// is free again, and the targets left while waiting for one are never
// looked at.
TEST_F(DropEffectLookupTest, StuckLookupsHoldABoundedNumberOfThreads)
{
    constexpr int HungTargets = 2 * MaxLookupThreads;
    for (int i = 0; i < HungTargets; ++i) {
        Hasty.Ask(QByteArray("hung") + QByteArray::number(i), Qt::NoModifier, Hung());
        if (i < MaxLookupThreads)
            ASSERT_TRUE(WaitUntil([&] { return Runs == i + 1; }));
        else
            // Long enough for the drag to have moved on, had it been let.
            QTest::qWait(int(2 * LookupPatience.count()));
    }
    EXPECT_EQ(Running, MaxLookupThreads);
    Hasty.Ask("resting", Qt::NoModifier, Answering(4));
    Gate.release();
    HungMount.release(HungTargets);
    ASSERT_TRUE(WaitUntil([this] { return Hasty.Find("resting", Qt::NoModifier).has_value(); }));
    EXPECT_EQ(*Hasty.Find("resting", Qt::NoModifier), 4u);
    EXPECT_EQ(MostRunning, MaxLookupThreads);
    EXPECT_EQ(Runs, MaxLookupThreads + 1);
}

} // namespace
