/*
 * Checks the viewer's message texts, its modal message boxes and its clipboard helpers against a
 * live Qt application. A box blocks its caller until it is answered, so the test queues a timer
 * beforehand that finds the open box, records what it shows and clicks a button. The enabled flag
 * and the system clipboard are shared by the whole process, so the order of steps inside a test
 * matters.
 */
#include "viewer/engine/NyViewerMsg.h"
#include "viewer/engine/NyxClipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace viewer;

namespace {

// Hidden boxes are left out, because a closed box can remain a top-level widget until it is
// destroyed.
QList<QMessageBox *> OpenMessageBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            boxes << box;
    }
    return boxes;
}

} // namespace

TEST(NyViewerMsg, DefaultTexts)
{
    EXPECT_EQ(ViewerMessageText(ViewerMsgCaption), "Viewer");
    EXPECT_EQ(ViewerMessageText(ViewerMsgFormatUnknown),
              "Format unknown\rClick here to show binary dump");
    EXPECT_EQ(ViewerMessageText(ViewerMsgFileNotFound), "File not found: \"%s\"");
    EXPECT_EQ(ViewerMessageText(ViewerMsgPageHint), "Previous/Next page\rCurrent page: %d of %d");
}

TEST(NyViewerMsg, DisabledMessagesAnswerCancelWithoutAWindow)
{
    // The flag is global. The test sets it back at its end, and its checks are EXPECT rather than
    // ASSERT so that a failure still reaches that line.
    ViewerMessagesEnabled = false;
    EXPECT_EQ(ShowErrorBox("Cannot read stream", nullptr), IDCANCEL);
    EXPECT_EQ(ShowMessageBox("x", "y", MB_YESNO, nullptr), IDCANCEL);
    EXPECT_TRUE(OpenMessageBoxes().isEmpty());
    ViewerMessagesEnabled = true;
}

TEST(NyViewerMsg, BoxShowsCaptionIconButtonsAndReturnsTheAnswer)
{
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    // Must be queued before the blocking call below; it then fires inside the box's own event
    // loop. The captured locals outlive it because the call returns only after the click.
    QTimer::singleShot(0, [&] {
        const QList<QMessageBox *> boxes = OpenMessageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        QMessageBox *box = boxes.first();
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = int(box->buttons().size());
        box->button(QMessageBox::Retry)->click();
    });
    EXPECT_EQ(ShowMessageBox("Cannot read file: \"a\"\rmore", ViewerMessageText(ViewerMsgCaption),
                             MB_RETRYCANCEL | MB_ICONERROR, nullptr),
              IDRETRY);
    EXPECT_EQ(caption, "Viewer");
    EXPECT_EQ(text, "Cannot read file: \"a\"\nmore");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, 2);
}

TEST(NyxClipboard, CopiesDecodedTextAndKeepsEmptyTextOut)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(CopyTextToClipboard("first"));
    // A null text reports success, yet the earlier "first" stays on the clipboard.
    EXPECT_TRUE(CopyWideToClipboard(QString(), true));
    EXPECT_EQ(clipboard->text(), "first");
    EXPECT_TRUE(CopyAnsiToClipboard("\xC0\xC1", 49));
    EXPECT_EQ(clipboard->text(), QString::fromUtf8("юа"));

    // Without open and close the text joins the forms already there.
    auto *html = new QMimeData;
    html->setHtml("<b>x</b>");
    // The clipboard takes ownership of the object, so it is not deleted here.
    clipboard->setMimeData(html);
    EXPECT_TRUE(CopyWideToClipboard("x", false));
    EXPECT_EQ(clipboard->text(), "x");
    EXPECT_TRUE(clipboard->mimeData()->hasHtml());
}
