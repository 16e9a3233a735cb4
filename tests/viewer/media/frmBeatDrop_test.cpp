// qm-test-label: xvfb
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "viewer/media/frmBeatDrop.h"

#include <QOpenGLContext>
#include <QSignalSpy>
#include <QTest>

#include <dlfcn.h>

using namespace viewer;

namespace {

// Lives in the fixture, outside the engines that write to it, so what an engine did can still be
// read after it has been freed.
struct TEngineLog {
    int Created = 0;
    // Engines freed, and those of them freed with no GL context current.
    int Freed = 0;
    int FreedWithoutContext = 0;
    QStringList Calls;
    int Frames = 0;
};

class TFakeEngine : public IVisualiserEngine {
public:
    explicit TFakeEngine(TEngineLog &Log)
        : FLog(Log)
    {
    }
    ~TFakeEngine() override
    {
        ++FLog.Freed;
        // The comparison adds 1 when no context is current and 0 otherwise. A GL engine has to
        // release its objects while its own context is current, so the tests want this to stay 0.
        FLog.FreedWithoutContext += QOpenGLContext::currentContext() == nullptr;
    }
    void Resize(int, int) override {}
    void RenderFrame() override { ++FLog.Frames; }
    void AddPCM(const float *, int Frames, int Channels) override
    {
        FLog.Calls << QStringLiteral("pcm %1x%2").arg(Frames).arg(Channels);
    }
    void SelectNext(bool HardCut) override { FLog.Calls << (HardCut ? "next hard" : "next soft"); }
    void SelectPrevious() override { FLog.Calls << "previous"; }
    void ToggleTitle() override { FLog.Calls << "title"; }
    int PresetCount() const override { return 1; }

private:
    // A reference, because the destructor still writes here: the log must outlive the engine.
    TEngineLog &FLog;
};

// Mesa's software renderer unloads its driver when the display closes,
// leaving the memory it still holds unreachable for the leak checker;
// keeping the driver loaded keeps that memory accounted for.
void KeepSoftwareRendererLoaded()
{
    // A function-local static runs dlopen once per process, however many tests call this. The
    // handle is never closed, and a null result is ignored, so a machine without this driver file
    // just goes on.
    static void *const driver =
        dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    (void)driver;
}

class BeatDropTest : public TempDirTest {
protected:
    void SetUp() override
    {
        KeepSoftwareRendererLoaded();
        // GTEST_SKIP returns from SetUp, and the test body is then not run at all.
        if (!TfrmBeatDrop::OpenGLAvailable())
            GTEST_SKIP() << "No OpenGL was found on this display: the visualiser cannot be shown here";
        FHost.resize(320, 240);
    }

    void UseFakeEngine()
    {
        // The factory counts every engine it makes, so a test can tell a reused engine from a
        // fresh one. Call this before open(), as the tests do, so that the fake is in place when
        // an engine is needed.
        FHost.SetEngineFactory([this](const QString &, int, int, QString &) {
            ++FLog.Created;
            return std::make_unique<TFakeEngine>(FLog);
        });
    }

    // Declared before FHost on purpose: members are destroyed in reverse order, so an engine freed
    // along with the widget still finds its log alive.
    TEngineLog FLog;
    TfrmBeatDrop FHost;
};

TEST_F(BeatDropTest, OpensOnceAndMapsThePresetCommands)
{
    UseFakeEngine();
    EXPECT_FALSE(FHost.open(pathOf(QStringLiteral("missing"))));
    EXPECT_FALSE(FHost.BeatDropLoaded());
    ASSERT_TRUE(FHost.open(path()));
    // The folder is valid, but a preset session is already loaded, so the second call is refused.
    EXPECT_FALSE(FHost.open(path()));
    FHost.show();
    ASSERT_TRUE(WaitUntil([&] { return FHost.FramesDrawn() >= 3; }));
    EXPECT_EQ(FLog.Created, 1);

    FHost.PresetNextSoftCut();
    FHost.PresetNextHardCut();
    FHost.PresetPrevious();
    FHost.PresetShowHideTitle();
    EXPECT_TRUE(FHost.PresetNameShowing());
    FHost.PresetShowHideTitle();
    EXPECT_FALSE(FHost.PresetNameShowing());
    const float samples[8] = {};
    FHost.AddPCM(samples, 4, 2);
    // The list proves order as well as arrival. Frames are counted apart in the log, so drawing
    // between the commands cannot disturb it; 4 frames of 2 channels account for the 8 samples.
    EXPECT_EQ(FLog.Calls, QStringList({"next soft", "next hard", "previous", "title", "title", "pcm 4x2"}));

    QSignalSpy clicked(&FHost, &TfrmBeatDrop::OnBeatDropClicked);
    QTest::mouseClick(&FHost, Qt::LeftButton);
    EXPECT_EQ(clicked.size(), 1);

    FHost.Close();
    EXPECT_FALSE(FHost.BeatDropLoaded());
    // With nothing loaded the command must go nowhere: the log keeps its 6 entries from before
    // Close().
    FHost.PresetNextSoftCut();
    EXPECT_EQ(FLog.Calls.size(), 6);
    ASSERT_TRUE(FHost.open(path()));
    ASSERT_TRUE(WaitUntil([&] { return FLog.Created == 2; }));
}

// Moved into another window (full screen), the widget gets a new context,
// contexts not being shared across this process: the engine goes with the
// old context, freed while it is current, and a fresh one draws.
TEST_F(BeatDropTest, AnotherWindowGetsAFreshEngine)
{
    UseFakeEngine();
    ASSERT_TRUE(FHost.open(path()));
    FHost.show();
    ASSERT_TRUE(WaitUntil([&] { return FHost.FramesDrawn() >= 2; }));
    QWidget window;
    window.resize(320, 240);
    FHost.setParent(&window);
    // setParent() hides a widget, so it has to be shown again inside its new window.
    FHost.show();
    window.show();
    EXPECT_TRUE(WaitUntil([&] { return FLog.Created == 2; }));
    EXPECT_EQ(FLog.Freed, 1);
    EXPECT_EQ(FLog.FreedWithoutContext, 0);
    const int drawn = FHost.FramesDrawn();
    EXPECT_TRUE(WaitUntil([&] { return FHost.FramesDrawn() > drawn + 1; }));
    // The window is a local and deletes its children when it goes out of scope. FHost is a member
    // of the fixture, so it must be taken out first or it would be destroyed twice.
    FHost.setParent(nullptr);
}

TEST_F(BeatDropTest, AnEngineThatCannotStartIsReported)
{
    FHost.SetEngineFactory([](const QString &Folder, int, int, QString &Error) -> std::unique_ptr<IVisualiserEngine> {
        Error = QStringLiteral("The visualiser found no presets in \"%1\"").arg(Folder);
        return nullptr;
    });
    QSignalSpy failed(&FHost, &TfrmBeatDrop::OnBeatDropFailed);
    // open() still succeeds here: the factory's refusal arrives later through the signal, once the
    // widget is shown.
    ASSERT_TRUE(FHost.open(path()));
    FHost.show();
    ASSERT_TRUE(WaitUntil([&] { return failed.size() == 1; }));
    EXPECT_TRUE(failed.first().first().toString().contains(path()));
    EXPECT_FALSE(FHost.BeatDropLoaded());
}

TEST_F(BeatDropTest, ProjectMDrawsFramesFromSound)
{
    QSignalSpy failed(&FHost, &TfrmBeatDrop::OnBeatDropFailed);
    ASSERT_TRUE(FHost.open(TfrmBeatDrop::DefaultPresetFolder()));
    FHost.show();
    // 512 frames of two interleaved channels.
    std::vector<float> tone(2 * 512);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(std::sin(double(i) * 0.05));
    // Sound is fed again on every poll. A reported failure ends the wait too, so that the next
    // check can print the engine's own message instead of a bare timeout.
    ASSERT_TRUE(WaitUntil([&] {
        FHost.AddPCM(tone.data(), 512, 2);
        return FHost.FramesDrawn() >= 5 || !failed.isEmpty();
    })) << "no frame was drawn";
    ASSERT_TRUE(failed.isEmpty()) << qPrintable(failed.first().first().toString());
    EXPECT_TRUE(FHost.EngineRunning());
    FHost.PresetNextHardCut();
    FHost.PresetShowHideTitle();
    const int drawn = FHost.FramesDrawn();
    ASSERT_TRUE(WaitUntil([&] { return FHost.FramesDrawn() > drawn + 2; }));
    const QImage frame = FHost.grabFramebuffer();
    // The framebuffer is measured in device pixels, the widget in logical ones, hence the factor.
    EXPECT_EQ(frame.size(), FHost.size() * FHost.devicePixelRatio());
}

} // namespace
