// qm-test-label: xvfb
#include "viewer/NyViewer.h"

#include "viewer/NyWebBrowser.h"
#include "viewer/engine/NyViewerMsg.h"

#include "support/TempDir.h"
#include "support/WebEngineTestSetup.h"

#include <QImage>
#include <QPrinter>
#include <QSignalSpy>
#include <QTest>

#include <poppler-qt6.h>

#include <memory>

using namespace viewer;

namespace {

// Fixture with a visible viewer of 500 by 400 and its messages turned off. The tests share
// OpenPage(), and they skip themselves when it returns false.
class NyViewerRoutingWebTest : public TempDirTest {
protected:
    void SetUp() override
    {
        SavedMessages = std::exchange(ViewerMessagesEnabled, false);
        Viewer.resize(500, 400);
        Viewer.show();
    }
    void TearDown() override { ViewerMessagesEnabled = SavedMessages; }

    // False when the web engine cannot start here.
    bool OpenPage(const QByteArray &html)
    {
        const QString page = writeFile("w.html", html);
        if (!Viewer.Open(page) || Viewer.Mode() != vmodeWeb || !Viewer.NyBrowser())
            return false;
        // The page completes through the event loop after Open() has returned, so the spy can
        // still be attached here; wait() runs that loop for up to 20 seconds.
        QSignalSpy complete(Browser(), &TNyWebBrowser::OnWebDocumentComplete);
        return complete.wait(20000);
    }

    // Null when there is no browser or it is of another class, so call it after OpenPage() has
    // succeeded.
    TNyWebBrowser *Browser() { return dynamic_cast<TNyWebBrowser *>(Viewer.NyBrowser()); }

    TNyViewer Viewer;
    bool SavedMessages = true;
};

} // namespace

TEST_F(NyViewerRoutingWebTest, PositionsScrollThePageAndTextOperationsDoNothing)
{
    if (!OpenPage("<html><body style='margin:0'><div style='height:4000px'>tall page</div></body></html>"))
        GTEST_SKIP() << "the web engine does not start here";
    Viewer.SetPosOffset(1000);
    // The page scrolls asynchronously, so the position is polled and not read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Viewer.PosOffset() == 1000; }, 60000)) << Viewer.PosOffset();
    // The percentage is taken of the full page height: 1000 of 4000 pixels is 25.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Viewer.PosPercent() == 25; }, 60000)) << Viewer.PosPercent();
    Viewer.SetPosPercent(150);
    // The top of the view cannot reach the page end: with about 400 of 4000 pixels visible it
    // stops near 3600, or 90 percent, so 100 would be wrong to expect.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Viewer.PosPercent() > 80; }, 60000)) << Viewer.PosPercent();

    Viewer.SelectAll();
    EXPECT_EQ(Viewer.TextSelLength(), 0);
    EXPECT_EQ(Viewer.PosLine(), 0);
    EXPECT_FALSE(Viewer.FindFirst("tall", {}, 0));
    EXPECT_TRUE(Viewer.TextEncodingName().isEmpty());
}

TEST_F(NyViewerRoutingWebTest, PrintsThePage)
{
    if (!OpenPage("<html><body><h1>printed web words</h1></body></html>"))
        GTEST_SKIP() << "the web engine does not start here";
    ASSERT_TRUE(Viewer.CanPrint());
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = pathOf("web.pdf");
    printer.setOutputFileName(pdf);
    // Printing goes on after Print() returns, so the spy is set up first, and the printer has to
    // stay alive until the signal arrives. Before that the PDF may be incomplete.
    QSignalSpy finished(Browser(), &QWebEngineView::printFinished);
    ASSERT_TRUE(Viewer.Print(printer, prAllPages, 1, 1, 1));
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    // The page arrives as pictures of the rendered page: it has ink.
    const std::unique_ptr<Poppler::Document> document(Poppler::Document::load(pdf));
    ASSERT_TRUE(document && document->numPages() >= 1);
    // Declared after the document so that it is destroyed before it.
    const std::unique_ptr<Poppler::Page> page(document->page(0));
    const QImage image = page->renderToImage(50, 50);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(ink, 0);
}

// The page's history goes back and forward through the viewer, which says
// when a page is loading.
TEST_F(NyViewerRoutingWebTest, HistoryGoesBackAndForward)
{
    writeFile("second.html", "<html><body>second page</body></html>");
    if (!OpenPage("<html><body><a id='next' href='second.html'>next</a></body></html>"))
        GTEST_SKIP() << "the web engine does not start here";
    TNyWebBrowser *browser = Browser();
    const auto shows = [browser](const char *Name) { return browser->url().fileName() == QLatin1String(Name); };
    ASSERT_TRUE(shows("w.html"));
    // Attached before load() so that the signal cannot be missed.
    QSignalSpy loaded(browser, &QWebEngineView::loadFinished);
    browser->load(QUrl::fromLocalFile(pathOf("second.html")));
    ASSERT_TRUE(loaded.wait(20000));
    ASSERT_TRUE(shows("second.html"));
    EXPECT_FALSE(Viewer.WebBusy());
    Viewer.WebGoBack();
    // Going back is asynchronous too, so the browser's address is polled until it names the first
    // page.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows("w.html"); }, 20000)) << browser->url().toString().toStdString();
    Viewer.WebGoForward();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows("second.html"); }, 20000)) << browser->url().toString().toStdString();
}
