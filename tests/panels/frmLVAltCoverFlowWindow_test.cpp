// qm-test-label: xvfb
#include "FrameFixture.h"
#include "support/EventWait.h"

#include "panels/frmLVAltCoverFlow.h"
#include "panels/unitFlyingCow.h"

#include <QFile>
#include <QWindow>

using namespace panels;

namespace {

[[maybe_unused]] const auto *const Environment =
    ::testing::AddGlobalTestEnvironment(new frametest::TFrameEnvironment);

// The objects mapped into this process whose path holds one of Parts.
QStringList MappedObjects(const QStringList &Parts)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("/proc/self/maps unreadable")};
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        for (const QString &part : Parts)
            if (line.contains('/') && path.contains(part) && !found.contains(path))
                found << path;
    }
    return found;
}

using CoverFlowWindowTest = frametest::FrameFixture;

// The strip shown in a window already on screen paints on the window's own
// surface: the window keeps its X window (a new one would make it vanish
// and come back before the user's eyes) and no OpenGL driver is loaded.
TEST_F(CoverFlowWindowTest, TheStripKeepsTheShownWindowAndLoadsNoOpenGL)
{
    const WId shown = Window->winId();
    auto *view = new TfrmLVAlterCoverFlow;
    Frame->ShowAlternativeView(view);
    ASSERT_NE(view->fc, nullptr);
    TFlyingCow &cow = *view->fc;
    // Painting a frame asks for the middle cover's picture.
    ASSERT_TRUE(WaitUntil([&] { return cow.Count() > 0 && !cow.Cover(cow.CurrentItem()).texture.isNull(); }));
    EXPECT_TRUE(cow.isVisible());
    EXPECT_EQ(Window->winId(), shown);
    EXPECT_EQ(Window->windowHandle()->surfaceType(), QSurface::RasterSurface);
    EXPECT_EQ(cow.internalWinId(), WId(0)) << "the strip is no native window of its own";
    EXPECT_EQ(MappedObjects({QStringLiteral("_dri.so"), QStringLiteral("libgallium"), QStringLiteral("libLLVM")}),
              QStringList());
}

} // namespace
