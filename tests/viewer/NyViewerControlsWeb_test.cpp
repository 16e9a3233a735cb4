// qm-test-label: xvfb
#include "viewer/NyViewerControls.h"

#include "viewer/NyWebBrowser.h"
#include "viewer/NyWebControl.h"
#include "viewer/NyxPanel.h"
#include "viewer/engine/NyViewerMsg.h"

#include "support/TempDir.h"
#include "support/WebEngineTestSetup.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <unistd.h>

using namespace viewer;

namespace {

// Shows a viewer of fixed size for each test and puts the shared message switch back afterwards,
// so that its value does not leak into other tests.
class NyViewerWebTest : public TempDirTest {
protected:
  void SetUp() override {
    SavedMessages = std::exchange(ViewerMessagesEnabled, false);
    Viewer.resize(500, 400);
    Viewer.show();
  }
  void TearDown() override { ViewerMessagesEnabled = SavedMessages; }

  TNyViewer Viewer;
  bool SavedMessages = true;
};

} // namespace

TEST_F(NyViewerWebTest, WebPagesShowInTheWebView) {
  const QString page =
      writeFile("w.html", "<html><body><p id=x>hello page</p></body></html>");
  ASSERT_TRUE(Viewer.Open(page));
  EXPECT_EQ(Viewer.Mode(), vmodeWeb);
  auto *web = dynamic_cast<TNyWebControl *>(Viewer.ModeControl(vmodeWeb));
  ASSERT_NE(web, nullptr);
  EXPECT_TRUE(web->Widget()->isVisible());
  EXPECT_FALSE(Viewer.BinHex()->isVisible());
  EXPECT_FALSE(Viewer.TextPanelStandIn()->isVisible());
  QSignalSpy complete(web->Browser(), &TNyWebBrowser::OnWebDocumentComplete);
  // Loading goes on after Open returns, so this runs the event loop for up to 20 seconds. Where no
  // page completes, the test is skipped, but the checks on mode and visibility above have already
  // run.
  if (!complete.wait(20000))
    GTEST_SKIP() << "the web engine does not start here";
  EXPECT_EQ(web->Browser()->FileName(), page);
  EXPECT_EQ(web->Browser()->url(), QUrl::fromLocalFile(page));
}

// The viewer's offline switch reaches the web view, made before or after.
TEST_F(NyViewerWebTest, OfflineSettingReachesTheWebView) {
  EXPECT_TRUE(Viewer.WebOffline()) << "offline unless told otherwise";
  // Both values are sent: false before the page is opened and true while it shows. A browser that
  // merely kept one default would fail one of the two checks.
  Viewer.SetWebOffline(false);
  const QString page = writeFile("o.html", "<html><body>page</body></html>");
  ASSERT_TRUE(Viewer.Open(page));
  ASSERT_NE(Viewer.NyBrowser(), nullptr);
  EXPECT_FALSE(Viewer.NyBrowser()->WebOffline());
  Viewer.SetWebOffline(true);
  EXPECT_TRUE(Viewer.NyBrowser()->WebOffline());
}
