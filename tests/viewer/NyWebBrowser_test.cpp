// qm-test-label: xvfb
#include "viewer/NyWebBrowser.h"
#include "viewer/NyxLinkOpen.h"
#include "platform/FileNameCodec.h"

#include "support/EventWait.h"
#include "support/TempDir.h"
#include "support/WebEngineTestSetup.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineSettings>

#include <unistd.h>

using namespace viewer;

namespace {

// Counts the HTTP requests that reach it and answers each with a 404.
class CountingServer : public QTcpServer {
public:
  // Without a port argument, listen() takes any free port on the loopback address; serverPort()
  // then gives the test the number to put in its page.
  CountingServer() {
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
      // One newConnection signal may stand for several waiting connections, so the loop takes them
      // until none is left.
      while (QTcpSocket *socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // A request is counted by its opening bytes, so a later chunk of the same request, which
          // does not start with GET, adds nothing.
          if (!socket->readAll().startsWith("GET "))
            return;
          ++Requests;
          socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: "
                        "0\r\nConnection: close\r\n\r\n");
          // The socket closes once the queued reply has been written; the disconnected signal then
          // deletes it.
          socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket,
                &QObject::deleteLater);
      }
    });
  }
  int Requests = 0;
};

// Each test gets a fresh, shown browser that has already loaded one small page. Where that first
// load does not complete within the timeout, the test is skipped and not failed.
class WebBrowserTest : public TempDirTest {
protected:
  void SetUp() override {
    FBrowser = std::make_unique<TNyWebBrowser>();
    FBrowser->resize(600, 400);
    FBrowser->show();
    if (!Load(writeFile("start.html", "<html><body>start</body></html>")))
      GTEST_SKIP() << "the web engine does not start here";
  }

  bool Load(const QString &file) {
    // The spy is attached before navigation starts, so a completion that comes early is still
    // recorded.
    QSignalSpy complete(FBrowser.get(), &TNyWebBrowser::OnWebDocumentComplete);
    FBrowser->NavigateFile(file);
    return WaitUntil([&] { return !complete.isEmpty(); }, 60000);
  }

  std::unique_ptr<TNyWebBrowser> FBrowser;
};

TEST_F(WebBrowserTest, OfflineViewsMakeNoNetworkRequests) {
  CountingServer server;
  const QString page = writeFile(
      "remote.html",
      QStringLiteral(
          "<html><body><img src=\"http://127.0.0.1:%1/x.png\"></body></html>")
          .arg(server.serverPort())
          .toUtf8());
  EXPECT_TRUE(FBrowser->WebOffline()) << "offline by default";
  ASSERT_TRUE(Load(page));
  // Lets socket events that are already queued run first, so that a zero count does not merely
  // mean that the server had no chance to count.
  QCoreApplication::processEvents();
  EXPECT_EQ(server.Requests, 0);

  // This spy is created after the first load and no navigation follows it, so the completion it
  // waits for comes from switching offline mode off.
  QSignalSpy complete(FBrowser.get(), &TNyWebBrowser::OnWebDocumentComplete);
  FBrowser->SetWebOffline(false);
  ASSERT_TRUE(WaitUntil([&] { return !complete.isEmpty(); }));
  EXPECT_TRUE(WaitUntil([&] { return server.Requests >= 1; }));
}

TEST_F(WebBrowserTest, FileNamesWithUrlCharactersOpenAndScriptsStayOff) {
  QSignalSpy titles(FBrowser.get(), &TNyWebBrowser::OnWebTitleChange);
  // A name that is not UTF-8 is one too.
  for (const QString &name : {QString(QStringLiteral("caf") + platform::FileNameToText("\xe9") + QStringLiteral(" #.html")),
                             QStringLiteral("a#b?c%20.html")}) {
    // In a URL, # starts a fragment, ? a query, and %20 stands for a space. A name pasted in
    // unescaped would point to another file: a#b?c%20.html would end at "a".
    const QString page =
        writeFile(name, "<html><head><title>static</title>"
                        "<script>document.title='script ran'</script></head></html>");
    ASSERT_TRUE(Load(page)) << name.toStdString();
    // One check covers two things: the title comes from this file, and its script, which would
    // have replaced the title, has not run.
    EXPECT_EQ(FBrowser->title(), "static") << name.toStdString();
  }
  for (const QList<QVariant> &title : titles)
    EXPECT_NE(title.front().toString(), "about:blank");
  EXPECT_FALSE(FBrowser->ScriptsEnabled());
  EXPECT_FALSE(FBrowser->page()->settings()->testAttribute(
      QWebEngineSettings::LocalContentCanAccessFileUrls));

  FBrowser->SetScriptsEnabled(true);
  QSignalSpy complete(FBrowser.get(), &TNyWebBrowser::OnWebDocumentComplete);
  FBrowser->reload();
  // The document may be complete before the script's new title is reported, hence the separate
  // wait for the title below.
  ASSERT_TRUE(WaitUntil([&] { return !complete.isEmpty(); }));
  EXPECT_TRUE(
      WaitUntil([&] { return FBrowser->title() == "script ran"; }, 10000));
}

TEST_F(WebBrowserTest, TextSelectionOffRemovesTheContextMenuButNotForPdf) {
  FBrowser->SetTextEnableSel(false);
  ASSERT_TRUE(Load(writeFile("page.html", "<html><body>text</body></html>")));
  EXPECT_EQ(FBrowser->contextMenuPolicy(), Qt::NoContextMenu);
  // Size 4 is the top of the range and gives a zoom of 1.5, so the step up that follows leaves it
  // at 4.
  FBrowser->SetTextSize(4);
  EXPECT_DOUBLE_EQ(FBrowser->zoomFactor(), 1.5);
  FBrowser->ChangeTextSize(true);
  EXPECT_EQ(FBrowser->TextSize(), 4);

  // doc.pdf is never written; the checks below rest on the name given to NavigateFile, not on a
  // document that was shown.
  FBrowser->NavigateFile(pathOf("doc.pdf"));
  FBrowser->SetTextEnableSel(false);
  EXPECT_EQ(FBrowser->contextMenuPolicy(), Qt::DefaultContextMenu);
  FBrowser->SetTextSize(0);
  EXPECT_EQ(FBrowser->TextSize(), 4) << "text size does nothing for a PDF";
  EXPECT_EQ(FBrowser->ScrollTop(), 0);
}

} // namespace

// A clicked link to a local file that exists stays in the viewer; any other
// goes to the desktop, by the link rules, from the event loop.
TEST_F(WebBrowserTest, LinksToNonFilesGoToTheDesktop) {
  const QString other = writeFile("other.html", "<html></html>");
  QList<QUrl> handed;
  // The opener is one shared instance, so these hooks also serve the browser created below, and
  // they record into this test's locals.
  TNyLinkOpener::Instance().SetOpenUrl([&handed](const QUrl &AUrl) {
    handed << AUrl;
    return true;
  });
  int asked = 0;
  TNyLinkOpener::Instance().SetConfirm([&asked](const QString &) {
    ++asked;
    return false;
  });
  TNyWebBrowser browser;
  // True means that the browser follows the link itself, false that the link was passed on.
  EXPECT_TRUE(browser.LinkClicked(QUrl::fromLocalFile(other)));
  EXPECT_FALSE(browser.LinkClicked(QUrl(QStringLiteral("https://example.org/a"))));
  EXPECT_FALSE(browser.LinkClicked(QUrl::fromLocalFile(pathOf("missing.html"))));
  EXPECT_TRUE(handed.isEmpty()) << "handed over from the event loop, not inside the page's navigation";
  ASSERT_TRUE(WaitUntil([&] { return !handed.isEmpty(); }));
  ASSERT_TRUE(WaitUntil([&] { return asked == 1; }));
  EXPECT_EQ(handed, QList<QUrl>{QUrl(QStringLiteral("https://example.org/a"))})
      << "a missing file is asked about and, refused, never opened";
  // The shared opener outlives this test, so the hooks that refer to its locals are replaced by
  // ones that capture nothing.
  TNyLinkOpener::Instance().SetOpenUrl([](const QUrl &) { return false; });
  TNyLinkOpener::Instance().SetConfirm([](const QString &) { return false; });
}
