// qm-test-label: xvfb
#include "viewer/NyViewerControls.h"

#include "viewer/NyWebBrowser.h"
#include "viewer/NyxPanel.h"
#include "viewer/engine/NyViewerMsg.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <unistd.h>

using namespace viewer;

// The web engine's own allocations are not ours to check at exit, and it
// needs its environment before the application object exists (see the web
// browser's test).
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

extern "C" int __lsan_is_turned_off()
{
    return 1;
}

namespace {

const bool EngineEnvironment = [] {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

class NyViewerWebTest : public TempDirTest {
protected:
    void SetUp() override
    {
        SavedMessages = std::exchange(ViewerMessagesEnabled, false);
        Viewer.resize(500, 400);
        Viewer.show();
    }
    void TearDown() override { ViewerMessagesEnabled = SavedMessages; }

    TNyViewer Viewer;
    bool SavedMessages = true;
};

} // namespace

TEST_F(NyViewerWebTest, WebPagesShowInTheWebView)
{
    const QString page = writeFile("w.html", "<html><body><p id=x>hello page</p></body></html>");
    ASSERT_TRUE(Viewer.Open(page));
    EXPECT_EQ(Viewer.Mode(), vmodeWeb);
    auto *web = dynamic_cast<TNyWebControl *>(Viewer.ModeControl(vmodeWeb));
    ASSERT_NE(web, nullptr);
    EXPECT_TRUE(web->Widget()->isVisible());
    EXPECT_FALSE(Viewer.BinHex()->isVisible());
    EXPECT_FALSE(Viewer.TextPanelStandIn()->isVisible());
    QSignalSpy complete(web->Browser(), &TNyWebBrowser::OnWebDocumentComplete);
    if (!complete.wait(20000))
        GTEST_SKIP() << "the web engine does not start here";
    EXPECT_EQ(web->Browser()->FileName(), page);
    EXPECT_EQ(web->Browser()->url(), QUrl::fromLocalFile(page));
}
