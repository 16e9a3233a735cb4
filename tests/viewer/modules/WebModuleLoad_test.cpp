// qm-test-label: xvfb
#include "viewer/NyViewer.h"

#include "platform/ModuleLibrary.h"
#include "viewer/uViewerModes.h"
#include "viewer/engine/NyViewerMsg.h"

#include "support/EventWait.h"
#include "support/TempDir.h"
#include "support/WebEngineTestSetup.h"

#include <utility>

using namespace viewer;

// The web engine's library is loaded on a worker: the page shows when it is
// there, and a file opened meanwhile takes its place.
TEST_F(TempDirTest, WebPagesWaitForTheirLibraryOffTheWindowsThread)
{
    const bool savedMessages = std::exchange(ViewerMessagesEnabled, false);
    const QString library = QLatin1String(WebModeLibrary);
    // Holds only while nothing in this process has loaded the library; otherwise the waiting state
    // below could not be observed.
    ASSERT_FALSE(platform::IsModuleReady(library));
    const QString page = writeFile("w.html", "<html><body><p>hello page</p></body></html>");
    const QString text = writeFile("t.txt", "plain words");

    // Both opens run without handling events in between, so the text replaces the page while the
    // page still waits for its library.
    TNyViewer overtaken;
    ASSERT_TRUE(overtaken.Open(page));
    ASSERT_TRUE(overtaken.Open(text));
    TNyViewer viewer;
    viewer.resize(500, 400);
    viewer.show();
    ASSERT_TRUE(viewer.Open(page));
    // The mode changes at once, while its control is made only after the load.
    EXPECT_EQ(viewer.Mode(), vmodeWeb);
    EXPECT_EQ(viewer.ModeControl(vmodeWeb), nullptr) << "made when the library is there";
    EXPECT_FALSE(viewer.BinHex()->isVisible());

    ASSERT_TRUE(WaitUntil([&] { return viewer.ModeControl(vmodeWeb) != nullptr; }));
    EXPECT_TRUE(viewer.ModeControl(vmodeWeb)->Widget()->isVisible());
    // This window asked for the library before the other one, so its own turn has passed by the
    // time the other has its control.
    EXPECT_EQ(overtaken.ModeControl(vmodeWeb), nullptr) << "the text took the page's place";
    EXPECT_EQ(overtaken.Mode(), vmodeText);
    ViewerMessagesEnabled = savedMessages;
}
