#include "shell/uSplash.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace shell;

TEST(SplashTexts, NameTagLineAndVersionLine)
{
    const struct {
        const char *Product;
        const char *Description;
        const char *Version;
        bool Portable;
        TSplashTexts Expected;
    } cases[] = {
        {"Quillenmark", "Quillenmark - Two panes", "1.2.3", false, {"Quillenmark", "Two panes", "Version 1.2.3"}},
        {"Quillenmark", "Dual pane tool", "1.2.3", true, {"Quillenmark (Portable)", "Dual pane tool", "Version 1.2.3"}},
        {"Quillenmark", "Quillenmark -Two panes", "0.1", false, {"Quillenmark", "Quillenmark -Two panes", "Version 0.1"}},
        // Missing version information leaves empty texts, nothing worse.
        {"", "", "", false, {"", "", "Version "}},
    };
    for (const auto &c : cases) {
        const TSplashTexts texts = SplashTexts(c.Product, c.Description, c.Version, c.Portable);
        EXPECT_EQ(texts.Name, c.Expected.Name) << c.Description;
        EXPECT_EQ(texts.TagLine, c.Expected.TagLine) << c.Description;
        EXPECT_EQ(texts.Version, c.Expected.Version) << c.Description;
    }
}

TEST(Splash, ShowsTheProgramsOwnVersionInformation)
{
    TSplash splash;
    EXPECT_EQ(splash.lblAboutName->text(), "Quillenmark");
    EXPECT_EQ(splash.lblAboutTagLine->text(), "Dual-pane file manager");
    EXPECT_EQ(splash.lblAboutVersion->text(), "Version " QM_VERSION);
    splash.SetStatus("Loading settings...");
    EXPECT_EQ(splash.Label2->text(), "Loading settings...");
}

namespace {

bool WaitFor(const std::function<bool()> &Done)
{
    const QDeadlineTimer deadline(60000);
    while (!Done() && !deadline.hasExpired())
        QTest::qWait(10);
    return Done();
}

} // namespace

// Each step runs on its own turn of the event loop; a start-up that has
// taken longer than the splash delay shows the splash with the text of the
// step under way, until the caller closes it.
TEST(StartUpRunner, RunsTheStepsOnSeparateTurnsAndShowsTheSplashWhenSlow)
{
    QStringList ran;
    QString statusDuringLast;
    TStartUpRunner *runnerSeen = nullptr;
    QList<TStartUpStep> steps = {
        {"frmSplashInitAppl", [&] { ran << "widgets"; }},
        // Slower than the splash delay: the splash shows before the next.
        {"frmSplashLoadSettings", [&] {
             ran << "settings";
             QThread::msleep(TStartUpRunner::SplashDelayMs + 50);
         }},
        {"frmSplashInitTools", [&] {
             ran << "tools";
             if (runnerSeen->Splash())
                 statusDuringLast = runnerSeen->Splash()->Label2->text();
         }},
    };
    TStartUpRunner runner(steps);
    runnerSeen = &runner;
    QSignalSpy finished(&runner, &TStartUpRunner::Finished);
    runner.Start();
    // Nothing runs before the event loop turns.
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(runner.IsRunning());
    ASSERT_TRUE(WaitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(ran, QStringList({"widgets", "settings", "tools"}));
    EXPECT_FALSE(runner.IsRunning());
    ASSERT_NE(runner.Splash(), nullptr);
    EXPECT_EQ(statusDuringLast, "Initializing tools...");
    runner.CloseSplash();
    EXPECT_EQ(runner.Splash(), nullptr);
}

// A step that fails ends the start-up: no later step runs.
TEST(StartUpRunner, AFailingStepEndsTheStartUp)
{
    QStringList ran;
    TStartUpRunner runner({
        {"frmSplashInitAppl", [&] { ran << "first"; }},
        {"frmSplashLoadSettings", [] { throw std::runtime_error("the disk went away"); }},
        {"frmSplashInitTools", [&] { ran << "last"; }},
    });
    QSignalSpy failed(&runner, &TStartUpRunner::Failed);
    QSignalSpy finished(&runner, &TStartUpRunner::Finished);
    runner.Start();
    ASSERT_TRUE(WaitFor([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.at(0).at(0).toString(), "the disk went away");
    QTest::qWait(50);
    EXPECT_EQ(ran, QStringList({"first"}));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(runner.IsRunning());
}

// A termination request during the start-up lets every step run, so the
// window is complete when it closes, and shows no splash from then on.
TEST(StartUpRunner, TerminationLetsTheRemainingStepsRunWithoutSplash)
{
    QStringList ran;
    TStartUpRunner *runnerSeen = nullptr;
    TStartUpRunner runner({
        {"frmSplashInitAppl", [&] {
             ran << "first";
             runnerSeen->RequestTermination();
             QThread::msleep(TStartUpRunner::SplashDelayMs + 50);
         }},
        {"frmSplashLoadSettings", [&] { ran << "second"; }},
        {"frmSplashInitTools", [&] { ran << "third"; }},
    });
    runnerSeen = &runner;
    QSignalSpy finished(&runner, &TStartUpRunner::Finished);
    runner.Start();
    ASSERT_TRUE(WaitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(ran, QStringList({"first", "second", "third"}));
    EXPECT_TRUE(runner.TerminationRequested());
    EXPECT_EQ(runner.Splash(), nullptr);
}
