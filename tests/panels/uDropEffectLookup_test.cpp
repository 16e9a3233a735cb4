#include "support/EventWait.h"

#include "panels/uDropEffectLookup.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

using namespace panels;

namespace {

// Lookups that wait for the test to let them answer, counting those run.
class DropEffectLookupTest : public ::testing::Test {
protected:
    TDropEffectLookup::TWork Answering(quint32 Effect)
    {
        return [this, Effect] {
            ++Runs;
            Gate.acquire();
            return Effect;
        };
    }
    void TearDown() override
    {
        Gate.release(8);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    QSemaphore Gate;
    std::atomic<int> Runs{0};
    int Answered = 0;
    TDropEffectLookup Lookup{[this] { ++Answered; }};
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
    Lookup.Clear();
    Gate.release(2);
    QThreadPool::globalInstance()->waitForDone();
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

} // namespace
