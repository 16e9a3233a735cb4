#include "viewer/docs/frmDocHost.h"

#include "support/DocFixtures.h"
#include "support/EventWait.h"
#include "support/TempDir.h"
#include "viewer/docs/uDocHtmlView.h"
#include "viewer/docs/uDocReader.h"

#include <poppler-qt6.h>

#include <QAction>
#include <QKeyEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace viewer;
using namespace docfixtures;

namespace {

class DocHostTest : public TempDirTest {
protected:
    // A PDF of the given pages, each showing its number in large type.
    QString MakePdf(const QString &Name, int Pages)
    {
        const QString fileName = pathOf(Name);
        QPdfWriter writer(fileName);
        writer.setPageSize(QPageSize(QPageSize::A6));
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(72);
        painter.setFont(font);
        for (int page = 1; page <= Pages; ++page) {
            if (page > 1)
                writer.newPage();
            painter.drawText(QRect(0, 0, writer.width(), writer.height()), Qt::AlignCenter, QString::number(page));
        }
        painter.end();
        return fileName;
    }

    // Opens the file and waits until its first page shows, or it failed.
    bool OpenAndWait(const QString &File)
    {
        if (!Host.open(File))
            return false;
        WaitUntil([this] { return Host.IsPageShown() || (!Host.IsLoading() && !Host.IsLoaded()); });
        return Host.IsPageShown();
    }

    bool WaitForPage() { return WaitUntil([this] { return Host.IsPageShown(); }); }

    TfrmDocHost Host;
};

// A one-page PDF under the standard security handler whose user password
// is not empty: it cannot be opened without asking for the password.
QByteArray EncryptedPdf()
{
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
        "<< /Filter /Standard /V 1 /R 2 /O <" + QByteArray(64, '1') + "> /U <" + QByteArray(64, '2') +
            "> /P -4 >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    const QByteArray id = "<" + QByteArray(32, 'a') + ">";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R /Encrypt 4 0 R /ID [" +
           id + id + "] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The help file with another chunk size written into its directory header.
QByteArray ChmWithChunkSize(QByteArray Chm, quint32 Size)
{
    Chm.replace(0x78 + 0x10, 4, Le32(Size));
    return Chm;
}

// The help file whose (only) listing chunk names Next as the one after it.
QByteArray ChmWithNextChunk(QByteArray Chm, quint32 Next)
{
    Chm.replace(0x78 + 0x54 + 0x10, 4, Le32(Next));
    return Chm;
}

// The help file whose (only) listing chunk holds no entry and names itself
// as the next one: the library would walk it for ever without a call back.
QByteArray ChmWithEmptyListingCircle(QByteArray Chm)
{
    Chm.replace(0x78 + 0x54 + 4, 4, Le32(0x1000 - 0x14));
    return ChmWithNextChunk(Chm, 0);
}

// The help file whose directory chunk is an index chunk leading to itself,
// which the library would descend for ever while it opens the file.
QByteArray ChmWithIndexCircle(QByteArray Chm)
{
    const QByteArray entry("\x01/\x00", 3);
    const QByteArray chunk = "PMGI" + Le32(quint32(0x1000 - 8 - entry.size())) + entry;
    Chm.replace(0x78 + 0x54, chunk.size(), chunk);
    return Chm;
}

// The help file whose directory names an index root far outside the file.
QByteArray ChmWithIndexRoot(QByteArray Chm, quint32 Root)
{
    Chm.replace(0x78 + 0x1C, 4, Le32(Root));
    return Chm;
}

TEST_F(DocHostTest, PagesGoForwardAndBack)
{
    Host.resize(800, 600);
    Host.show();
    ASSERT_TRUE(OpenAndWait(MakePdf(QStringLiteral("three.pdf"), 3))) << Host.LastError().toStdString();
    EXPECT_TRUE(Host.IsLoaded());
    EXPECT_EQ(Host.PageCount(), 3);
    EXPECT_EQ(Host.CurrentPage(), 1);
    EXPECT_FALSE(Host.PageImage().isNull());
    EXPECT_FALSE(Host.PrevPage());

    EXPECT_TRUE(Host.NextPage());
    EXPECT_TRUE(Host.NextPage());
    EXPECT_EQ(Host.CurrentPage(), 3);
    EXPECT_FALSE(Host.NextPage());
    EXPECT_EQ(Host.CurrentPage(), 3);
    EXPECT_TRUE(Host.PrevPage());
    EXPECT_EQ(Host.CurrentPage(), 2);
    EXPECT_FALSE(Host.GoToPage(4));
    EXPECT_TRUE(Host.GoToPage(1));
    ASSERT_TRUE(WaitForPage());

    // The page fills the view's width; zoom 1 gives the page's own size.
    const int fitted = Host.PageImage().width();
    Host.SetZoom(1.0);
    ASSERT_TRUE(WaitUntil([&] { return Host.IsPageShown() && Host.PageImage().width() != fitted; }));
    EXPECT_LT(Host.PageImage().width(), fitted);
    Host.AdjustWindow();
    ASSERT_TRUE(WaitUntil([&] { return Host.PageImage().width() == fitted; }));

    Host.Close();
    EXPECT_FALSE(Host.IsLoaded());
    EXPECT_EQ(Host.CurrentPage(), 0);
}

// Dark pages show a page's colours inverted, the page turned to and the one
// shown alike; the page itself (what prints) keeps its colours.
TEST_F(DocHostTest, DarkPagesShowInvertedAndPrintAsTheyAre)
{
    Host.resize(800, 600);
    Host.show();
    ASSERT_TRUE(OpenAndWait(MakePdf(QStringLiteral("two.pdf"), 2))) << Host.LastError().toStdString();
    ASSERT_TRUE(WaitForPage());
    const auto corner = [this] { return Host.ShownPagePixmap().toImage().pixel(2, 2); };
    ASSERT_EQ(Host.PageImage().pixel(2, 2), qRgb(255, 255, 255));
    EXPECT_EQ(corner(), qRgb(255, 255, 255));
    Host.SetDarkPages(true);
    EXPECT_EQ(corner(), qRgb(0, 0, 0));
    EXPECT_EQ(Host.PageImage().pixel(2, 2), qRgb(255, 255, 255));
    ASSERT_TRUE(Host.NextPage());
    ASSERT_TRUE(WaitForPage());
    EXPECT_EQ(corner(), qRgb(0, 0, 0));
    Host.SetDarkPages(false);
    EXPECT_EQ(corner(), qRgb(255, 255, 255));
}

TEST_F(DocHostTest, BrokenFilesAreReportedWithTheirName)
{
    const QString valid = MakePdf(QStringLiteral("valid.pdf"), 1);
    QFile file(valid);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    struct Case {
        QString Name;
        QByteArray Content;
        const char *Reason;
    };
    const Case cases[] = {
        {QStringLiteral("garbage.pdf"), QByteArray("this is no PDF at all\n"), "damaged"},
        {QStringLiteral("empty.pdf"), QByteArray(), "damaged"},
        {QStringLiteral("cut.pdf"), bytes.left(40), "damaged"},
        {QStringLiteral("locked.pdf"), EncryptedPdf(), "encrypted"},
        {QStringLiteral("garbage.epub"), QByteArray("PK\3\4 not really a zip"), "damaged"},
        {QStringLiteral("garbage.xps"), QByteArray("<xml/>"), "damaged"},
        {QStringLiteral("garbage.fb2.zip"), QByteArray("PK\5\6") + QByteArray(18, '\0'), "FictionBook"},
        {QStringLiteral("garbage.mobi"), PalmDatabase("BOOKMOBI", {QByteArray(4, '\xff')}), "damaged"},
        {QStringLiteral("garbage.cbz"), QByteArray(64, 'x'), "damaged"},
        {QStringLiteral("garbage.cb7"), QByteArray("7z\xBC\xAF\x27\x1C", 6) + QByteArray(40, 'x'), "damaged"},
        {QStringLiteral("garbage.djvu"), QByteArray("AT&TFORM\0\0\0\x10", 12) + QByteArray(16, 'x'), "damaged"},
        {QStringLiteral("garbage.chm"), QByteArray("ITSF") + QByteArray(200, 'x'), "damaged"},
        {QStringLiteral("empty.chm"), ChmFile({{"/readme.txt", "no pages here"}}), "no pages"},
        // A directory of chunks of a gigabyte each, which the library would
        // allocate for every chunk it reads.
        {QStringLiteral("huge-chunks.chm"), ChmWithChunkSize(ChmFile({{"/a.htm", "<p>a</p>"}}), 0x46535449), "damaged"},
        // A listing chunk that names itself as the next one, which the
        // library would follow for ever.
        {QStringLiteral("circle.chm"), ChmWithNextChunk(ChmFile({{"/a.htm", "<p>a</p>"}}), 0), "circle"},
        {QStringLiteral("empty-circle.chm"), ChmWithEmptyListingCircle(ChmFile({{"/a.htm", "<p>a</p>"}})), "circle"},
        {QStringLiteral("index-circle.chm"), ChmWithIndexCircle(ChmFile({{"/a.htm", "<p>a</p>"}})), "circle"},
    };
    for (const Case &c : cases) {
        const QString name = writeFile(c.Name, c.Content);
        QSignalSpy failed(&Host, &TfrmDocHost::OnLoadFailed);
        EXPECT_FALSE(OpenAndWait(name)) << c.Name.toStdString();
        ASSERT_EQ(failed.size(), 1) << c.Name.toStdString();
        EXPECT_EQ(failed.first().at(0).toString(), name);
        EXPECT_EQ(failed.first().at(1).toString(), Host.LastError());
        EXPECT_TRUE(Host.LastError().contains(name)) << Host.LastError().toStdString();
        EXPECT_TRUE(Host.LastError().contains(QLatin1String(c.Reason))) << Host.LastError().toStdString();
        EXPECT_FALSE(Host.IsLoaded());
    }
    EXPECT_FALSE(Host.open(pathOf(QStringLiteral("missing.pdf"))));
    EXPECT_TRUE(Host.LastError().contains(QStringLiteral("missing.pdf")));
}

// The colour in the middle of the page shown.
QColor MiddleColour(const TfrmDocHost &AHost)
{
    const QImage image = AHost.PageImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Every kind of document opens with its pages, which turn forward and back.
TEST_F(DocHostTest, EveryFormatOpensAndTurnsItsPages)
{
    const QString work = makeDir(QStringLiteral("work"));
    const QList<QPair<QString, QByteArray>> pictures = {{QStringLiteral("p10.png"), PngOf({40, 60}, Qt::blue)},
                                                        {QStringLiteral("p1.png"), PngOf({40, 60}, Qt::red)},
                                                        {QStringLiteral("p2.png"), PngOf({40, 60}, Qt::green)},
                                                        {QStringLiteral("notes.txt"), "not a page"}};
    const QStringList names = Lay(work, pictures);
    ASSERT_TRUE(MakeEpub(work, pathOf(QStringLiteral("book.epub")),
                         {QStringLiteral("<h1>One</h1><p>First chapter.</p>"),
                          QStringLiteral("<h1>Two</h1><p>Second chapter.</p>")}));
    ASSERT_TRUE(MakeXps(work, pathOf(QStringLiteral("doc.xps")), 2));
    ASSERT_TRUE(RunTool(work, QStringLiteral("zip"), QStringList{QStringLiteral("-q"), pathOf(QStringLiteral("comic.cbz"))} + names));
    ASSERT_TRUE(RunTool(work, QStringLiteral("tar"), QStringList{QStringLiteral("cf"), pathOf(QStringLiteral("comic.cbt"))} + names));
    ASSERT_TRUE(RunTool(work, QStringLiteral("7z"), QStringList{QStringLiteral("a"), QStringLiteral("-bd"),
                                                          pathOf(QStringLiteral("comic.cb7"))} + names));
    ASSERT_TRUE(MakeDjVu(work, pathOf(QStringLiteral("doc.djvu"))));
    const QByteArray fb2 = FictionBook({QStringLiteral("First section."), QStringLiteral("Second section.")});
    WriteBytes(work + QStringLiteral("/book.fb2"), fb2);
    ASSERT_TRUE(RunTool(work, QStringLiteral("zip"), {QStringLiteral("-q"), pathOf(QStringLiteral("book.fb2.zip")),
                                                  QStringLiteral("book.fb2")}));
    const QByteArray text = QByteArray("A line of a PalmDoc book.\n").repeated(400);
    const QByteArray html = "<html><body>" + QByteArray("<p>A paragraph of a MOBI book.</p>").repeated(400)
                            + "</body></html>";
    const QByteArray topic = "<html><body><h1>Topic</h1><p>Help text.</p></body></html>";

    struct Case {
        QString File;
        int Pages; // 0: a book of flowing text, whose pages depend on the layout
        bool Html;
    };
    const Case cases[] = {
        {MakePdf(QStringLiteral("doc.pdf"), 2), 2, false},
        {pathOf(QStringLiteral("book.epub")), 2, false},
        {pathOf(QStringLiteral("doc.xps")), 2, false},
        {writeFile(QStringLiteral("book.fb2"), fb2), 2, false},
        {pathOf(QStringLiteral("book.fb2.zip")), 2, false},
        {writeFile(QStringLiteral("book.pdb"), PalmDocBook(text)), 0, false},
        {writeFile(QStringLiteral("book.mobi"), MobiBook(html)), 0, false},
        {pathOf(QStringLiteral("comic.cbz")), 3, false},
        {pathOf(QStringLiteral("comic.cbt")), 3, false},
        {pathOf(QStringLiteral("comic.cb7")), 3, false},
        {pathOf(QStringLiteral("doc.djvu")), 2, false},
        {writeFile(QStringLiteral("help.chm"), ChmFile({{"/a.htm", topic}, {"/b.htm", topic}})), 2, true},
    };
    Host.resize(600, 500);
    Host.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        ASSERT_TRUE(OpenAndWait(c.File)) << Host.LastError().toStdString();
        EXPECT_TRUE(c.Pages == 0 ? Host.PageCount() >= 2 : Host.PageCount() == c.Pages) << Host.PageCount();
        EXPECT_EQ(Host.IsHtmlDocument(), c.Html);
        EXPECT_EQ(Host.PageImage().isNull(), c.Html);
        EXPECT_EQ(Host.PageBar()->findChild<QSpinBox *>(QStringLiteral("DocPageNumber"))->maximum(), Host.PageCount());
        EXPECT_TRUE(Host.NextPage());
        ASSERT_TRUE(WaitForPage());
        EXPECT_EQ(Host.CurrentPage(), 2);
        EXPECT_TRUE(Host.LastPage());
        ASSERT_TRUE(WaitForPage());
        EXPECT_FALSE(Host.NextPage());
        EXPECT_TRUE(Host.FirstPage());
        ASSERT_TRUE(WaitForPage());
    }

    // Comic pages come in the natural order of their names; other files are
    // no pages.
    for (const QString &comic : {QStringLiteral("comic.cbz"), QStringLiteral("comic.cbt"), QStringLiteral("comic.cb7")}) {
        SCOPED_TRACE(comic.toStdString());
        ASSERT_TRUE(OpenAndWait(pathOf(comic)));
        for (const QColor colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
            ASSERT_TRUE(WaitForPage());
            EXPECT_EQ(MiddleColour(Host), colour);
            Host.NextPage();
        }
    }
}

// Keys turn the pages: Page Down at the page's end goes on to the next,
// Page Up at its top back, Control with Home and End to either end.
TEST_F(DocHostTest, KeysTurnPagesAtTheirEnds)
{
    Host.resize(400, 300);
    Host.show();
    Host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Host));
    ASSERT_TRUE(OpenAndWait(MakePdf(QStringLiteral("keys.pdf"), 3)));
    QScrollArea *scroll = Host.findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "a page fitted to the width is taller than the view";
    QTest::keyClick(scroll, Qt::Key_PageDown);
    EXPECT_EQ(Host.CurrentPage(), 1) << "the page scrolls first";
    bar->setValue(bar->maximum());
    QTest::keyClick(scroll, Qt::Key_PageDown);
    EXPECT_EQ(Host.CurrentPage(), 2);
    QTest::keyClick(scroll, Qt::Key_PageUp);
    EXPECT_EQ(Host.CurrentPage(), 1);
    QTest::keyClick(scroll, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Host.CurrentPage(), 3);
    QTest::keyClick(scroll, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Host.CurrentPage(), 1);
    const double zoom = Host.Zoom();
    QTest::keyClick(scroll, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_FALSE(Host.FitsWidth());
    EXPECT_GT(Host.Zoom(), zoom);

    // The bar's buttons do the same.
    QAction *next = Host.PageBar()->findChild<QAction *>(QStringLiteral("DocNextPage"));
    ASSERT_NE(next, nullptr);
    next->trigger();
    EXPECT_EQ(Host.CurrentPage(), 2);
    Host.PageBar()->findChild<QSpinBox *>(QStringLiteral("DocPageNumber"))->setValue(3);
    EXPECT_EQ(Host.CurrentPage(), 3);
    EXPECT_FALSE(next->isEnabled());
}

// A help file's pages are the topics of its table of contents in order;
// links between them turn the page, pictures come from the file itself and
// nothing is loaded from anywhere else.
TEST_F(DocHostTest, HelpTopicsFollowTheirContentsAndLinks)
{
    const QByteArray contents = R"(<html><body><ul>
        <li><object type="text/sitemap"><param name="Name" value="Second"><param name="Local" value="html/second.htm"></object>
        <li><object type="text/sitemap"><param name="Name" value="First"><param name="Local" value="html/first.htm#top"></object>
        </ul></body></html>)";
    const QByteArray first = R"(<html><body><h1>First</h1><a href="second.htm#end">on</a>
        <img src="../img/dot.png"><img src="http://example.invalid/remote.png"><img src="file:///etc/hostname">
        <a href="https://example.invalid/page">web</a></body></html>)";
    const QByteArray second = R"(<html><body><h1>Second</h1><p>Text.</p><a name="end"></a>
        <a href="first.htm">back</a></body></html>)";
    const QString file = writeFile(QStringLiteral("help.chm"),
                                   ChmFile({{"/toc.hhc", contents},
                                            {"/html/first.htm", first},
                                            {"/html/second.htm", second},
                                            {"/html/unlisted.htm", "<p>Not in the contents.</p>"},
                                            {"/img/dot.png", PngOf({3, 3}, Qt::red)}}));
    Host.resize(600, 400);
    Host.show();
    ASSERT_TRUE(OpenAndWait(file)) << Host.LastError().toStdString();
    EXPECT_EQ(Host.PageCount(), 2);
    TDocHtmlView *view = Host.HtmlView();
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("Second")));
    ASSERT_TRUE(Host.NextPage());
    ASSERT_TRUE(WaitForPage());
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("First")));

    // The page's picture is there; the remote and local ones are not.
    EXPECT_TRUE(view->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("../img/dot.png"))).isValid());
    EXPECT_FALSE(view->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://example.invalid/remote.png"))).isValid());
    EXPECT_FALSE(view->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/hostname"))).isValid());

    QSignalSpy outside(&Host, &TfrmDocHost::OnLinkClicked);
    Q_EMIT view->anchorClicked(QUrl(QStringLiteral("https://example.invalid/page")));
    ASSERT_EQ(outside.size(), 1);
    EXPECT_EQ(outside.first().at(0).toUrl(), QUrl(QStringLiteral("https://example.invalid/page")));
    EXPECT_EQ(Host.CurrentPage(), 2);

    Q_EMIT view->anchorClicked(QUrl(QStringLiteral("second.htm#end")));
    EXPECT_EQ(Host.CurrentPage(), 1);
    ASSERT_TRUE(WaitForPage());
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("Second")));
    EXPECT_EQ(outside.size(), 1);
    // No zoom for pages that flow to the width, and the buttons say why.
    QAction *zoomIn = Host.PageBar()->findChild<QAction *>(QStringLiteral("DocZoomIn"));
    EXPECT_FALSE(zoomIn->isEnabled());
    EXPECT_FALSE(zoomIn->toolTip().isEmpty());
}

// A book laid out page by page while it opens takes far longer than no
// time at all: its reading is given up, and its late result changes
// nothing.
TEST_F(DocHostTest, ReadingNotDoneInTimeIsGivenUp)
{
    const QString book = writeFile(QStringLiteral("long.pdb"), PalmDocBook(QByteArray("Many words here. ").repeated(60000)));
    Host.SetReadingTimeLimitMs(0);
    QSignalSpy failed(&Host, &TfrmDocHost::OnLoadFailed);
    EXPECT_FALSE(OpenAndWait(book));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().at(0).toString(), book);
    EXPECT_TRUE(Host.LastError().contains(book)) << Host.LastError().toStdString();
    EXPECT_TRUE(Host.LastError().contains(QLatin1String("not read within"))) << Host.LastError().toStdString();
    EXPECT_FALSE(Host.IsLoading());

    Host.SetReadingTimeLimitMs(60000);
    ASSERT_TRUE(OpenAndWait(MakePdf(QStringLiteral("after.pdf"), 2))) << Host.LastError().toStdString();
    EXPECT_EQ(Host.PageCount(), 2);
    EXPECT_EQ(failed.size(), 1);
}

// A page still drawing when its time is up gives the document up with a
// message naming it; the late page changes nothing, and the next document
// opens as usual.
TEST_F(DocHostTest, DrawingNotDoneInTimeIsGivenUp)
{
    const QString slow = MakePdf(QStringLiteral("slow.pdf"), 2);
    Host.SetDrawingTimeLimitMs(0);
    QSignalSpy failed(&Host, &TfrmDocHost::OnLoadFailed);
    EXPECT_FALSE(OpenAndWait(slow));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().at(0).toString(), slow);
    EXPECT_TRUE(Host.LastError().contains(slow)) << Host.LastError().toStdString();
    EXPECT_TRUE(Host.LastError().contains(QLatin1String("page 1 was not drawn within"))) << Host.LastError().toStdString();
    EXPECT_FALSE(Host.IsLoaded());
    EXPECT_FALSE(Host.NextPage());

    Host.SetDrawingTimeLimitMs(60000);
    ASSERT_TRUE(OpenAndWait(MakePdf(QStringLiteral("after.pdf"), 3))) << Host.LastError().toStdString();
    EXPECT_EQ(Host.PageCount(), 3);
    EXPECT_EQ(failed.size(), 1);
}

// Pages are read where the listing puts them: an index that points
// elsewhere neither hides a page nor gives another one in its place.
TEST_F(DocHostTest, HelpPagesAreTheOnesNamedDespiteADamagedIndex)
{
    const QByteArray contents = R"(<html><body><ul>
        <li><object type="text/sitemap"><param name="Local" value="b.htm"></object>
        <li><object type="text/sitemap"><param name="Local" value="a.htm"></object>
        </ul></body></html>)";
    const QString file = writeFile(
        QStringLiteral("index.chm"),
        ChmWithIndexRoot(ChmFile({{"/toc.hhc", contents}, {"/a.htm", "<p>Page A</p>"}, {"/b.htm", "<p>Page B</p>"}}),
                         0x5350414A));
    Host.resize(600, 400);
    Host.show();
    ASSERT_TRUE(OpenAndWait(file)) << Host.LastError().toStdString();
    EXPECT_EQ(Host.PageCount(), 2);
    EXPECT_TRUE(Host.HtmlView()->toPlainText().contains(QStringLiteral("Page B")));
    ASSERT_TRUE(Host.NextPage());
    ASSERT_TRUE(WaitForPage());
    EXPECT_TRUE(Host.HtmlView()->toPlainText().contains(QStringLiteral("Page A")));
}

// Every page is printed, drawn on a worker.
TEST_F(DocHostTest, PrintsEveryPage)
{
    const QString work = makeDir(QStringLiteral("work"));
    ASSERT_TRUE(MakeDjVu(work, pathOf(QStringLiteral("doc.djvu"))));
    ASSERT_TRUE(OpenAndWait(pathOf(QStringLiteral("doc.djvu"))));
    auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    const QString output = pathOf(QStringLiteral("printed.pdf"));
    printer->setOutputFileName(output);
    QSignalSpy printed(&Host, &TfrmDocHost::OnPrinted);
    Host.Print(std::move(printer));
    ASSERT_TRUE(WaitUntil([&] { return !printed.isEmpty(); }));
    EXPECT_TRUE(printed.first().at(0).toBool());
    const std::unique_ptr<Poppler::Document> document(Poppler::Document::load(output));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->numPages(), 2);
}

// The document view takes the formats by name; a Palm database that is no
// book (a program's data, or a protein structure) is left to the rest of
// the viewer.
TEST_F(DocHostTest, FormatsByNameAndPalmBooksByContent)
{
    const struct {
        QString File;
        TDocFormat Format;
    } cases[] = {
        {writeFile(QStringLiteral("a.PDF")), dfPdf},
        {writeFile(QStringLiteral("a.oxps")), dfMuPdf},
        {writeFile(QStringLiteral("a.Fb2.Zip")), dfMuPdf},
        {writeFile(QStringLiteral("a.zip")), dfNone},
        {writeFile(QStringLiteral("a.djv")), dfDjVu},
        {writeFile(QStringLiteral("a.chm")), dfChm},
        {writeFile(QStringLiteral("a.cbr")), dfComicArchive},
        {writeFile(QStringLiteral("book.pdb"), PalmDocBook("words")), dfMuPdf},
        {writeFile(QStringLiteral("book.prc"), MobiBook("<p>words</p>")), dfMuPdf},
        {writeFile(QStringLiteral("protein.pdb"), "HEADER    PROTEIN\nATOM      1  N   MET A   1\n"), dfNone},
        {writeFile(QStringLiteral("data.pdb"), PalmDatabase("DATAappl", {"x"})), dfNone},
        {pathOf(QStringLiteral("missing.pdb")), dfNone},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DocFormatOf(c.File), c.Format) << c.File.toStdString();
}

} // namespace
