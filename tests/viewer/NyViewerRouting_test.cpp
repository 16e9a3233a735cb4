/*
 * Checks that the viewer's search, selection, position, print, zoom and menu calls reach the
 * control that shows the file, or do nothing where the mode has no such operation. The
 * parameterised fixture opens the same two lines in the text view and the rich view and runs the
 * same tests on both, with the expected differences kept in a table. The second fixture starts
 * with an empty viewer, and its tests open what they need. Printed output is judged by reading the
 * PDF back, and modal dialogs are answered by a timer queued before the call that opens them.
 */
#include "viewer/NyViewer.h"

#include "viewer/engine/NyViewerMsg.h"
#include "viewer/engine/NyxAssert.h"

#include "support/TempDir.h"

#include "viewer/NyImageBox.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QPageSetupDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>

#include <poppler-qt6.h>

#include <memory>

using namespace viewer;

namespace {

// Two lines: "alpha beta" and "alpha gamma"; the second "alpha" starts at
// offset 11 in every mode.
struct TRoutingCase {
    const char *Name;
    const char *File;
    QByteArray Content;
    TNyViewerMode ForcedMode; // vmodeNone: detected
    TNyViewerMode Mode;
    // Characters as the control counts them: 10 + 1 + 11 = 22, where the RTF \par counts as one,
    // and 23 with the closing line feed of the text row.
    qint64 TextLength;
    const char *EncodingName; // null: any non-empty name
    bool PrintsText; // false: the text view prints pictures of its pages
};

// The last row forces a plain file into the rich view, so it shares the rich limits and printing
// but reports the file's own encoding and not "RTF".
const TRoutingCase RoutingCases[] = {
    {"text", "t.txt", "alpha beta\nalpha gamma\n", vmodeNone, vmodeText, 23, nullptr, false},
    {"rtf", "r.rtf", "{\\rtf1 alpha beta\\par alpha gamma}", vmodeNone, vmodeRTF, 22, "RTF", true},
    {"plain in rich view", "p.txt", "alpha beta\nalpha gamma", vmodeRTF, vmodeRTF, 22, "UTF-8", true},
};

class NyViewerRoutingTest : public TempDirTest, public ::testing::WithParamInterface<TRoutingCase> {
protected:
    void SetUp() override
    {
        SavedMessages = std::exchange(ViewerMessagesEnabled, false);
        Viewer.resize(500, 300);
        Viewer.show();
        const TRoutingCase &routing = GetParam();
        // The mode is forced before opening, with detection off, because Open() would otherwise
        // choose the mode from the content.
        if (routing.ForcedMode != vmodeNone) {
            Viewer.SetModeDetect(false);
            Viewer.SetMode(routing.ForcedMode);
        }
        // A fatal failure here keeps the test body from running, while TearDown() still restores
        // the message switch.
        ASSERT_TRUE(Viewer.Open(writeFile(routing.File, routing.Content)));
        ASSERT_EQ(Viewer.Mode(), routing.Mode);
    }
    void TearDown() override { ViewerMessagesEnabled = SavedMessages; }

    struct TPrinted {
        QString Text;
        int Ink = 0; // dark pixels of the first page at 50 dpi
    };
    // Prints to a PDF in the temporary folder and reads its first page back, as text and as a
    // picture. A failure at any step gives an empty result with Ink 0, which the callers' ink
    // checks then report. Each call writes the same out.pdf, so nothing from an earlier call may
    // be read later.
    TPrinted Printed(TNyPrintRange range)
    {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = pathOf("out.pdf");
        printer.setOutputFileName(pdf);
        if (!Viewer.Print(printer, range, 1, 1, 1))
            return {};
        const std::unique_ptr<Poppler::Document> document(Poppler::Document::load(pdf));
        if (!document || document->numPages() < 1)
            return {};
        const std::unique_ptr<Poppler::Page> page(document->page(0));
        const QImage image = page->renderToImage(50, 50);
        int ink = 0;
        // Each pixel darker than middle grey adds one, as the comparison yields 0 or 1.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += qGray(image.pixel(x, y)) < 128;
        // A null rectangle asks Poppler for the text of the whole page. The text view prints
        // pictures, so its case is checked by ink alone.
        return {page->text(QRectF()), ink};
    }

    TNyViewer Viewer;
    bool SavedMessages = true;
};

} // namespace

TEST_P(NyViewerRoutingTest, SearchSelectsEachHitAndReportsTheEnd)
{
    // With no search to continue, FindNext() fails and reports the search as finished but not
    // started.
    EXPECT_FALSE(Viewer.FindNext(false)) << "before any FindFirst";
    EXPECT_TRUE(Viewer.SearchFinished());
    EXPECT_FALSE(Viewer.SearchStarted());

    ASSERT_TRUE(Viewer.FindFirst("alpha", {}, 0));
    EXPECT_FALSE(Viewer.SearchFinished());
    EXPECT_TRUE(Viewer.SearchStarted());
    EXPECT_EQ(Viewer.TextSelStart(), 0);
    EXPECT_EQ(Viewer.TextSelLength(), 5);
    ASSERT_TRUE(Viewer.FindNext(false));
    // "alpha beta" and the line break take offsets 0 to 10, so the second hit starts at 11.
    EXPECT_EQ(Viewer.TextSelStart(), 11);

    // A search that finds nothing ends at once, so the finished flag returns without a further
    // FindNext().
    EXPECT_FALSE(Viewer.FindFirst("missing", {}, 0));
    EXPECT_TRUE(Viewer.SearchFinished());
}

TEST_P(NyViewerRoutingTest, SelectionAndPositionsReachTheShownControl)
{
    Viewer.SelectAll();
    EXPECT_EQ(Viewer.TextSelLength(), GetParam().TextLength);
    Viewer.SelectNone();
    EXPECT_EQ(Viewer.TextSelLength(), 0);

    // Offsets 6 to 9 of the first line hold "beta".
    Viewer.SetTextSelStart(6);
    Viewer.SetTextSelLength(4);
    EXPECT_EQ(Viewer.TextSelStart(), 6);
    EXPECT_EQ(Viewer.TextSelText(), "beta");

    Viewer.SetPosPercent(150);
    // What 100 percent reads back as depends on how much of the text fits the view, so 150 is
    // compared with 100 and not with a fixed number.
    const int atMost = Viewer.PosPercent();
    Viewer.SetPosPercent(100);
    EXPECT_EQ(Viewer.PosPercent(), atMost) << "150 acts as 100";
    Viewer.SetPosPercent(-5);
    EXPECT_EQ(Viewer.PosPercent(), 0) << "-5 acts as 0";
    // Lines count from 1 in the text modes; 0 is what modes without text report.
    EXPECT_EQ(Viewer.PosLine(), 1);

    Viewer.SetPosOffset(1'000'000);
    // The upper bound holds in both views. The exact place is checked for the rich view alone,
    // where 22 characters clamp the offset to 21.
    EXPECT_LE(Viewer.PosOffset(), GetParam().TextLength);
    if (Viewer.Mode() == vmodeRTF) {
        EXPECT_EQ(Viewer.PosOffset(), GetParam().TextLength - 1) << "clamped to the last character";
    }

    if (const char *name = GetParam().EncodingName)
        EXPECT_EQ(Viewer.TextEncodingName(), name);
    else
        EXPECT_FALSE(Viewer.TextEncodingName().isEmpty());
}

TEST_P(NyViewerRoutingTest, PrintsTheWholeTextOrTheSelection)
{
    ASSERT_TRUE(Viewer.CanPrint());
    const TPrinted all = Printed(prAllPages);
    EXPECT_GT(all.Ink, 0);
    Viewer.SetTextSelStart(6);
    Viewer.SetTextSelLength(4);
    const TPrinted selection = Printed(prSelection);
    EXPECT_GT(selection.Ink, 0);
    // Comparing ink works for both views, even where the PDF holds no text to search.
    EXPECT_LT(selection.Ink, all.Ink) << "only the selection";
    EXPECT_EQ(Viewer.TextSelText(), "beta") << "printing leaves the selection";
    if (GetParam().PrintsText) {
        EXPECT_TRUE(all.Text.contains("alpha beta")) << all.Text.toStdString();
        EXPECT_TRUE(all.Text.contains("gamma")) << all.Text.toStdString();
        EXPECT_TRUE(selection.Text.contains("beta")) << selection.Text.toStdString();
        EXPECT_FALSE(selection.Text.contains("gamma")) << selection.Text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, NyViewerRoutingTest, ::testing::ValuesIn(RoutingCases),
                         [](const auto &info) {
                             std::string name = info.param.Name;
                             // Test names may hold only letters, digits and underscores, so "plain
                             // in rich view" becomes "plain_in_rich_view".
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// Fixture for tests that choose their own file and mode. The viewer is shown at once because
// widgets inside a hidden window do not count as visible.
class NyViewerSurfaceTest : public TempDirTest {
protected:
    void SetUp() override
    {
        SavedMessages = std::exchange(ViewerMessagesEnabled, false);
        Viewer.resize(400, 300);
        Viewer.show();
    }
    void TearDown() override { ViewerMessagesEnabled = SavedMessages; }

    TNyViewer Viewer;
    bool SavedMessages = true;
};

TEST_F(NyViewerSurfaceTest, OptionBitsOfFindFirst_)
{
    ASSERT_TRUE(Viewer.Open(writeFile("a.txt", "some text")));
    // 51 is 1 + 2 + 16 + 32, four bits for four options. 0x08 on its own sets no option, and 0x04
    // with 0x40 gives asoBackward alone.
    const struct {
        int Bits;
        TNyStreamSearchOptions Options;
    } cases[] = {
        {51, TNyStreamSearchOptions(asoWholeWords) | asoCaseSens | asoFromPage | asoShowAll},
        {0x08, {}},
        {0x04 | 0x40, TNyStreamSearchOptions(asoBackward)},
    };
    for (const auto &entry : cases) {
        Viewer.FindFirst_("text", entry.Bits);
        EXPECT_EQ(Viewer.FindOptions(), entry.Options) << entry.Bits;
        // None of these bit patterns may switch on the search from the current position.
        EXPECT_FALSE(Viewer.FindOptions() & asoFromPos);
    }
}

TEST_F(NyViewerSurfaceTest, SelectionTextsRefuseTheOtherWidth)
{
    ASSERT_TRUE(Viewer.Open(writeFile("a.txt", "narrow")));
    ASSERT_EQ(Viewer.Mode(), vmodeText);
    EXPECT_THROW(Viewer.TextSelTextW(), EAssertionFailed);
    // Switching the mode keeps the file but swaps the rule: the wide getter works now and the
    // narrow one asserts.
    Viewer.SetMode(vmodeUnicode);
    EXPECT_THROW(Viewer.TextSelText(), EAssertionFailed);
    EXPECT_NO_THROW(Viewer.TextSelTextW());
}

TEST_F(NyViewerSurfaceTest, PicturesHaveNoTextOperations)
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString file = pathOf("p.png");
    ASSERT_TRUE(picture.save(file));
    ASSERT_TRUE(Viewer.Open(file));
    ASSERT_EQ(Viewer.Mode(), vmodeMedia);
    Viewer.SelectAll();
    EXPECT_EQ(Viewer.TextSelLength(), 0);
    EXPECT_EQ(Viewer.PosOffset(), 0);
    EXPECT_EQ(Viewer.PosLine(), 0);
    EXPECT_FALSE(Viewer.FindFirst("x", {}, 0));
    EXPECT_FALSE(Viewer.CanPrint());
    EXPECT_TRUE(Viewer.TextEncodingName().isEmpty());
}

// The picture's size and zoom through the viewer; a text has none.
TEST_F(NyViewerSurfaceTest, PictureSizeAndZoom)
{
    ASSERT_TRUE(Viewer.Open(writeFile("a.txt", "text")));
    EXPECT_EQ(Viewer.ImageWidth(), 0);
    // Without a picture the scale stays at a neutral 100, and zooming leaves it there.
    EXPECT_EQ(Viewer.ImageScale(), 100);
    Viewer.ImageScaleInc();
    EXPECT_EQ(Viewer.ImageScale(), 100);

    // Width and height differ so that swapping them would be noticed.
    QImage picture(12, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString file = pathOf("p.png");
    ASSERT_TRUE(picture.save(file));
    ASSERT_TRUE(Viewer.Open(file));
    EXPECT_EQ(Viewer.ImageWidth(), 12);
    EXPECT_EQ(Viewer.ImageHeight(), 8);
    Viewer.SetImageScale(200);
    EXPECT_EQ(Viewer.ImageScale(), 200);
    Viewer.ImageScaleInc();
    EXPECT_EQ(Viewer.ImageScale(), NyNextZoomStep(200, true));
    Viewer.ImageScaleDec();
    // The first step down leads back to 200, the second to the step below it.
    Viewer.ImageScaleDec();
    EXPECT_EQ(Viewer.ImageScale(), NyNextZoomStep(200, false));
    EXPECT_FALSE(Viewer.FindDialog(true));
    EXPECT_FALSE(Viewer.PrintPreview()) << "pictures have no preview";
}

// TextScroll brings a far offset into view in the text view and the rich
// view alike.
TEST_F(NyViewerSurfaceTest, TextScrollShowsTheOffset)
{
    QByteArray text;
    for (int line = 1; line <= 400; ++line)
        text += "line " + QByteArray::number(line) + '\n';
    const qint64 far = text.indexOf("line 300\n");
    const QString file = writeFile("long.txt", text);
    for (const TNyViewerMode mode : {vmodeText, vmodeRTF}) {
        // Detection is off so that the mode set here survives Open(). In the second round the file
        // is already open, and the mode change moves it to the rich view.
        Viewer.SetModeDetect(false);
        Viewer.SetMode(mode);
        ASSERT_TRUE(Viewer.Open(file));
        ASSERT_EQ(Viewer.Mode(), mode);
        // Makes sure the view starts near the top; otherwise the checks below could pass without
        // any scrolling.
        ASSERT_LT(Viewer.PosLine(), 10);
        Viewer.TextScroll(far, 5, 0);
        EXPECT_GT(Viewer.PosLine(), 250) << mode;
        EXPECT_LE(Viewer.PosLine(), 300) << mode;
    }
}

// The preview draws the text as printing does; the page set-up keeps the
// margins the text prints with.
TEST_F(NyViewerSurfaceTest, PreviewAndPageSetUpOfTheText)
{
    ASSERT_TRUE(Viewer.Open(writeFile("a.txt", "alpha beta\n")));
    // Stays -1 if the dialog or its preview is not found, which fails the page check below.
    int pages = -1;
    // PrintPreview() blocks in the dialog's own event loop. The timer is queued beforehand, fires
    // inside that loop and closes the dialog, so that the call can return.
    QTimer::singleShot(0, [&pages] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (auto *preview = dialog->findChild<QPrintPreviewWidget *>()) {
            // Draws the pages now, so that the page count is known before the dialog closes.
            preview->updatePreview();
            pages = preview->pageCount();
        }
        dialog->reject();
    });
    EXPECT_TRUE(Viewer.PrintPreview());
    EXPECT_EQ(pages, 1);

    Viewer.BinHex()->SetMarginLeft(15);
    bool setUpShown = false;
    QTimer::singleShot(0, [&setUpShown] {
        auto *dialog = qobject_cast<QPageSetupDialog *>(QApplication::activeModalWidget());
        setUpShown = dialog != nullptr;
        if (dialog)
            dialog->accept();
    });
    EXPECT_TRUE(Viewer.PrintSetup());
    EXPECT_TRUE(setUpShown);
    // The margin passes through the page layout and back, so a small rounding difference is
    // allowed.
    EXPECT_NEAR(Viewer.BinHex()->MarginLeft(), 15, 0.01);
    EXPECT_NEAR(Viewer.BinHex()->MarginTop(), 10, 0.01);
}

// The text view's menus open at the point asked for; a picture has none.
TEST_F(NyViewerSurfaceTest, TextMenusOpenWhereAskedInTheTextModesOnly)
{
    // An open menu is a window of its own, so it is looked for among the top-level widgets and not
    // among the viewer's children.
    const auto openMenus = [] {
        QList<QMenu *> shown;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *menu = qobject_cast<QMenu *>(widget); menu && menu->isVisible())
                shown << menu;
        return shown;
    };
    ASSERT_TRUE(Viewer.Open(writeFile("a.txt", "alpha beta\n")));
    const QPoint at = Viewer.mapToGlobal(QPoint(20, 20));
    Viewer.TextPopupMenu(at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openMenus().size() == 1; }));
    EXPECT_FALSE(openMenus().first()->actions().isEmpty());
    // Closed so that the next wait finds the encodings menu and does not count this one.
    openMenus().first()->close();
    Viewer.TextEncodingsMenu(at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openMenus().size() == 1; }));
    EXPECT_GT(openMenus().first()->actions().size(), 1);
    openMenus().first()->close();

    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString file = pathOf("p.png");
    ASSERT_TRUE(picture.save(file));
    ASSERT_TRUE(Viewer.Open(file));
    Viewer.TextPopupMenu(at);
    Viewer.TextEncodingsMenu(at);
    // Gives a wrongly opened menu the chance to appear before the check that there is none.
    QCoreApplication::processEvents();
    EXPECT_TRUE(openMenus().isEmpty());
    EXPECT_FALSE(Viewer.WebBusy());
    // Without a web page this must simply return.
    Viewer.WebGoBack();
}
