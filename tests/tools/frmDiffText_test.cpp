#include "tools/frmDiffText.h"

#include "foundation/SynTaskDialogVNX.h"
#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"
#include "support/SlowMount.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tools;
using namespace foundation;

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Overwrite(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

// Runs the event loop until the condition holds or a generous deadline has
// passed; the caller checks the condition itself.
template <typename Condition>
void WaitFor(Condition condition)
{
    for (int i = 0; i < 1000 && !condition(); ++i)
        QTest::qWait(20);
}

TTaskDialogAnswer Answer(int answer)
{
    TTaskDialogAnswer result;
    result.Answer = answer;
    return result;
}

// Files larger than the limit cannot be written while it holds: a full
// disk in small.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &FOld);
        rlimit limit = FOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};

class FrameDiffTxtTest : public TempDirTest {
protected:
    void SetUp() override
    {
        frame = std::make_unique<TFrameDiffTxt>();
        frame->resize(1000, 500);
        frame->show();
    }
    void TearDown() override { frame.reset(); }

    void Compare(const QByteArray &left, const QByteArray &right)
    {
        left1 = writeFile(QStringLiteral("left.txt"), left);
        right2 = writeFile(QStringLiteral("right.txt"), right);
        frame->OpenFile1(left1);
        frame->OpenFile2(right2);
        CompareNow();
    }

    // Count numbered lines a side; on the right, line Changed reads "changed".
    void CompareNumberedLinesChangedAt(int Count, int Changed)
    {
        QByteArray left;
        QByteArray right;
        for (int i = 0; i < Count; ++i) {
            left += QByteArray::number(i) + '\n';
            right += (i == Changed ? "changed" : QByteArray::number(i)) + '\n';
        }
        Compare(left, right);
    }

    // Compares on the frame's worker and waits for the results.
    void CompareNow()
    {
        frame->DoCompare();
        WaitForComparison();
    }
    void WaitForComparison()
    {
        WaitFor([&] { return !frame->Comparing(); });
        ASSERT_FALSE(frame->Comparing());
    }
    // Files are read on a worker.
    void WaitForReading()
    {
        WaitFor([&] { return !frame->Reading(); });
        ASSERT_FALSE(frame->Reading());
    }

    QStringList Rows(int side, bool lineNumbers = false) const
    {
        const QTableView *view = side == 0 ? (lineNumbers ? frame->VT1Index : frame->VT1)
                                           : (lineNumbers ? frame->VT2Index : frame->VT2);
        QStringList rows;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            rows << view->model()->index(row, 0).data().toString();
        return rows;
    }

    QString Kinds() const
    {
        QString kinds;
        for (const TCompareRec &step : frame->Diff->CompareList())
            kinds += QStringLiteral("=+-*").at(step.Kind);
        return kinds;
    }

    int FocusedRow() const { return frame->VT2->currentIndex().row(); }

    QStringList Questions() const
    {
        QStringList texts;
        for (const TTaskDialogQuestion &question : answers.Questions())
            texts << question.Dialog.Content;
        return texts;
    }

    // A pixel of a row of a view, near its right end, away from the text.
    QColor RowPixel(QTableView *view, int row, int fromRight = 4) const
    {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        const QImage image = view->viewport()->grab().toImage();
        return image.pixelColor(std::min(rect.right(), view->viewport()->width() - 1) - fromRight,
                                rect.center().y());
    }

    QSet<QRgb> RowColours(QTableView *view, int row) const
    {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        const QImage image = view->viewport()->grab().toImage();
        QSet<QRgb> colours;
        for (int x = 0; x < std::min(rect.width(), view->viewport()->width()); ++x)
            colours.insert(image.pixel(x, rect.center().y()));
        return colours;
    }

    TScriptedTaskDialogAnswers answers;
    std::unique_ptr<TFrameDiffTxt> frame;
    QString left1;
    QString right2;
};

} // namespace

TEST_F(FrameDiffTxtTest, ComparedFilesShowAlignedRowsNumbersAndCounters)
{
    Compare("a\nb\nc\nd\ne\n", "a\nB\nc\ne\nf\n");
    EXPECT_EQ(Kinds(), u"=*=-=+");
    EXPECT_EQ(Rows(0), QStringList({"a", "b", "c", "d", "e", ""}));
    EXPECT_EQ(Rows(1), QStringList({"a", "B", "c", "", "e", "f"}));
    EXPECT_EQ(Rows(0, true), QStringList({"1", "2", "3", "4", "5", "", "", "", "", "", ""}));
    EXPECT_EQ(Rows(1, true), QStringList({"1", "2", "3", "", "4", "5", "", "", "", "", ""}));
    EXPECT_EQ(frame->stbLblMod->text(), u" Modified: 1");
    EXPECT_EQ(frame->stbLblAdd->text(), u" Right only: 1");
    EXPECT_EQ(frame->stbLblDel->text(), u" Left only: 1");
    EXPECT_EQ(FocusedRow(), 1) << "the first difference is focused";
    EXPECT_TRUE(Questions().isEmpty());
}

TEST_F(FrameDiffTxtTest, LinesMatchExactlyUnlessCaseOrWhiteSpaceIsIgnored)
{
    struct Case {
        const char *name;
        QByteArray left;
        QByteArray right;
        bool ignoreCase;
        bool ignoreWhiteSpace;
        bool identical;
    } const cases[] = {
        {"same text", "x\ny\n", "x\ny\n", false, false, true},
        {"indentation", "if a:\n    b\n", "if a:\n  b\n", false, false, false},
        {"letter case", "Name\n", "name\n", false, false, false},
        {"indentation ignored", "if a:\n    b\n", "if a:\n  b\n", false, true, true},
        {"letter case ignored", "Name\n", "name\n", true, false, true},
        {"cut-off character at a line's end", "x\xE2\x82\ny\n", "x\ny\n", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int asked = int(answers.Questions().size());
        Compare(c.left, c.right);
        if (c.ignoreCase)
            frame->SetIgnoreCase(true);
        if (c.ignoreWhiteSpace)
            frame->SetIgnoreWhiteSpace(true);
        WaitForComparison();
        EXPECT_EQ(Questions().mid(asked).contains(u"There is no difference between the two files"), c.identical);
        EXPECT_EQ(frame->Diff->DiffStats().matches == frame->Diff->Count(), c.identical);
        frame->SetIgnoreCase(false);
        frame->SetIgnoreWhiteSpace(false);
        WaitForComparison();
    }
}

TEST_F(FrameDiffTxtTest, OptionsChangedWhileFilesAreReadHoldForTheirComparison)
{
    for (const bool ignoreCase : {true, false}) {
        SCOPED_TRACE(ignoreCase ? "letter case ignored" : "indentation ignored");
        frame->OpenFile1(writeFile(QStringLiteral("left.txt"), "Name\n    body\n"));
        frame->OpenFile2(writeFile(QStringLiteral("right.txt"), ignoreCase ? "name\n    body\n" : "Name\n  body\n"));
        frame->DoCompare();
        ASSERT_TRUE(frame->Reading());
        ignoreCase ? frame->SetIgnoreCase(true) : frame->SetIgnoreWhiteSpace(true);
        WaitForReading();
        WaitForComparison();
        EXPECT_EQ(Kinds(), u"==");

        // Back to exact lines: the same lines, hashed anew.
        ignoreCase ? frame->SetIgnoreCase(false) : frame->SetIgnoreWhiteSpace(false);
        WaitForComparison();
        EXPECT_EQ(Kinds(), ignoreCase ? u"*=" : u"=*");
    }
}

TEST_F(FrameDiffTxtTest, NothingIsComparedWhenASideIsEmptyOrBothAreOneFile)
{
    const QString three = writeFile(QStringLiteral("three.txt"), "1\n2\n3\n");
    const QString empty = writeFile(QStringLiteral("empty.txt"));
    frame->OpenFile1(three);
    frame->OpenFile2(empty);
    CompareNow();
    EXPECT_FALSE(frame->HasResults());
    EXPECT_EQ(Rows(0), QStringList({"1", "2", "3"}));
    EXPECT_TRUE(Rows(1).isEmpty());
    EXPECT_TRUE(Questions().isEmpty());

    const QString link = pathOf(QStringLiteral("link.txt"));
    const QString hardLink = pathOf(QStringLiteral("hard.txt"));
    ASSERT_TRUE(QFile::link(three, link));
    ASSERT_EQ(::link(QFile::encodeName(three).constData(), QFile::encodeName(hardLink).constData()), 0);
    for (const QString &other : {three, link, hardLink}) {
        SCOPED_TRACE(other.toStdString());
        frame->OpenFile2(other);
        CompareNow();
        EXPECT_FALSE(frame->HasResults());
        EXPECT_EQ(Questions().value(Questions().size() - 1), u"The two paths are identical");
    }
    EXPECT_EQ(answers.Questions().last().DialogIcon, tdiWarning);
}

TEST_F(FrameDiffTxtTest, StatusShowsLineBreaksAndCharacterSet)
{
    struct Case {
        const char *name;
        QByteArray content;
        const char *eol;
        const char *charset;
        bool roundTrips = true; // written back unchanged
    } const cases[] = {
        {"LF", "a\nb\n", "EOL Type: Unix (0A / LF)", "ANSI"},
        {"CRLF", "a\r\nb\r\n", "EOL Type: Windows (0D0A / CRLF)", "ANSI"},
        {"CR", "a\rb\r", "EOL Type: Macintosh (0D / CR)", "ANSI"},
        {"mixed", "a\r\nb\nc\n", "EOL Type: MIXED", "ANSI", false},
        {"one line", "a", "EOL Type: Unknown", "ANSI"},
        {"UTF-8 BOM", "\xEF\xBB\xBF" "a\nb\n", "EOL Type: Unix (0A / LF)", "UTF8"},
        {"UTF-16 LE", QByteArray("\xFF\xFE" "a\0\r\0\n\0b\0", 10), "EOL Type: Windows (0D0A / CRLF)",
         "Unicode (LE)"},
        {"UTF-16 BE", QByteArray("\xFE\xFF\0a\0\r\0b", 8), "EOL Type: Macintosh (0D / CR)", "Unicode (BE)"},
        {"invalid UTF-8", "a\n\xFF\n", "EOL Type: Unix (0A / LF)", "ANSI", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(QString::fromLatin1(c.name) + u".txt", c.content);
        frame->OpenFile1(path);
        frame->OpenFile2(path);
        WaitForReading();
        EXPECT_EQ(Rows(0).value(0), u"a");
        EXPECT_EQ(frame->stb1lbEOL->text(), QString::fromLatin1(c.eol));
        EXPECT_EQ(frame->stb2lblEOL->text(), QString::fromLatin1(c.eol));
        EXPECT_EQ(frame->stb1lblCP->text(), u"Codepage Type: " + QString::fromLatin1(c.charset));
        EXPECT_EQ(frame->stb2lblCP->text(), u"Codepage Type : " + QString::fromLatin1(c.charset));
        EXPECT_EQ(frame->Format1().RoundTrips, c.roundTrips);
    }
}

TEST_F(FrameDiffTxtTest, PathsThatNameNoFileChangeNothingAndUnreadableFilesLeaveTheSideEmpty)
{
    Compare("a\n", "b\n");
    frame->OpenFile1(pathOf(QStringLiteral("missing.txt")));
    WaitForReading();
    frame->OpenFile1(path());
    WaitForReading();
    EXPECT_EQ(frame->File1(), left1);
    EXPECT_EQ(frame->source1, QStringList({"a"}));

    // Reading the process's own memory at offset 0 fails with an I/O error.
    const QString unreadable = QStringLiteral("/proc/self/mem");
    frame->OpenFile1(unreadable);
    WaitForReading();
    EXPECT_TRUE(frame->source1.isEmpty());
    EXPECT_TRUE(frame->File1().isEmpty());
    EXPECT_FALSE(frame->HasResults());
    EXPECT_TRUE(Questions().value(Questions().size() - 1).startsWith(u"Cannot read \"/proc/self/mem\""));
    EXPECT_EQ(answers.Questions().last().DialogIcon, tdiError);
}

TEST_F(FrameDiffTxtTest, TypingOrDroppingAPathLoadsIt)
{
    const QString other = writeFile(QStringLiteral("other.txt"), "x\ny\n");
    frame->edPathA->setFocus();
    frame->edPathA->clear();
    QTest::keyClicks(frame->edPathA, u' ' + other + u' ');
    WaitForReading();
    EXPECT_EQ(frame->File1(), other);
    EXPECT_EQ(frame->source1, QStringList({"x", "y"}));

    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(path())});
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &folder, Qt::LeftButton, {});
    QCoreApplication::sendEvent(frame->VT2->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());

    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(other)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &file, Qt::LeftButton, {});
    QCoreApplication::sendEvent(frame->VT2->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &file, Qt::LeftButton, {});
    QCoreApplication::sendEvent(frame->VT2->viewport(), &drop);
    WaitForReading();
    EXPECT_EQ(frame->File2(), other);
    EXPECT_EQ(frame->edPathB->text(), other);
    EXPECT_TRUE(Questions().isEmpty()) << "what a half-typed path names is passed over silently";
}

TEST_F(FrameDiffTxtTest, NavigationStepsFromBlockToBlockAndBeepsAtTheEnds)
{
    // Blocks at rows 1-2, 5 and 8.
    Compare("0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n", "0\nA\nB\n3\n4\nC\n6\n7\nD\n9\n");
    ASSERT_EQ(Kinds(), u"=**==*==*=");
    EXPECT_EQ(FocusedRow(), 1);
    EXPECT_TRUE(frame->FocusNextDiff());
    EXPECT_EQ(FocusedRow(), 5);
    EXPECT_TRUE(frame->FocusNextDiff());
    EXPECT_EQ(FocusedRow(), 8);
    EXPECT_FALSE(frame->FocusNextDiff()) << "the last block";
    EXPECT_EQ(FocusedRow(), 8);
    EXPECT_TRUE(frame->FocusPrevDiff());
    EXPECT_EQ(FocusedRow(), 5);
    EXPECT_TRUE(frame->FocusPrevDiff());
    EXPECT_EQ(FocusedRow(), 2) << "the last row of the previous block";
    EXPECT_FALSE(frame->FocusPrevDiff()) << "inside the first block";
    EXPECT_TRUE(frame->FocusLastDiff());
    EXPECT_EQ(FocusedRow(), 8);
    EXPECT_TRUE(frame->FocusFirstDiff());
    EXPECT_EQ(FocusedRow(), 1);

    // The left view follows, and a key moving the left focus moves the right.
    EXPECT_EQ(frame->VT1->currentIndex().row(), 1);
    frame->VT1->setFocus();
    QTest::keyClick(frame->VT1, Qt::Key_Down);
    EXPECT_EQ(frame->VT1->currentIndex().row(), 2);
    EXPECT_EQ(FocusedRow(), 2);
    EXPECT_EQ(frame->VT2->selectionModel()->selectedRows().size(), 1);
}

TEST_F(FrameDiffTxtTest, NavigationWithoutDifferencesBeeps)
{
    Compare("a\n", "a\n");
    EXPECT_FALSE(frame->FocusFirstDiff());
    EXPECT_FALSE(frame->FocusLastDiff());
    EXPECT_FALSE(frame->FocusNextDiff());
    EXPECT_EQ(Questions(), QStringList({"There is no difference between the two files"}));
}

TEST_F(FrameDiffTxtTest, ScrollingOneSideScrollsTheOthers)
{
    QByteArray left;
    QByteArray right;
    for (int i = 0; i < 400; ++i) {
        left += QByteArray::number(i) + '\n';
        right += (i % 50 == 7 ? "changed " : "") + QByteArray::number(i) + '\n';
    }
    Compare(left, right);
    QList<std::pair<int, int>> reported;
    QObject::connect(frame.get(), &TFrameDiffTxt::OnScrolledView, frame.get(),
                     [&reported](QTableView *, int dx, int dy) { reported.append({dx, dy}); });
    frame->VT1->verticalScrollBar()->setValue(120);
    EXPECT_EQ(frame->VT2->verticalScrollBar()->value(), 120);
    EXPECT_EQ(frame->VT1Index->verticalScrollBar()->value(), 120);
    EXPECT_EQ(frame->VT2Index->verticalScrollBar()->value(), 120);
    frame->VT2->verticalScrollBar()->setValue(200);
    EXPECT_EQ(frame->VT1->verticalScrollBar()->value(), 200);
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_EQ(reported.last().second, 80);
    EXPECT_TRUE(frame->pbDiffSummary->MarkerVisible());
}

TEST_F(FrameDiffTxtTest, RowsPaintInTheColoursOfTheirKind)
{
    frame->OpenFile1(writeFile(QStringLiteral("l.txt"), "a\nb\nc\n"));
    frame->OpenFile2(writeFile(QStringLiteral("r.txt"), "a\nB\nc\n"));
    WaitForReading();
    // Before a comparison only the erase colours show.
    const QColor window = ColorToQColor(frame->FClrThemeBackGround);
    EXPECT_EQ(RowPixel(frame->VT1, 1), window);
    EXPECT_EQ(RowPixel(frame->VT1Index, 1, 1), ColorToQColor(frame->FClrThemeFocusedBackGround));

    Compare("a\nb\nc\nd\ne\n", "a\nB\nc\ne\nf\n");
    frame->VT1->setCurrentIndex(frame->VT1->model()->index(0, 0));
    const QColor modified(255, 221, 221);
    const QColor missing(255, 187, 187);
    EXPECT_EQ(RowPixel(frame->VT1, 1), modified);
    EXPECT_EQ(RowPixel(frame->VT2, 1), modified);
    EXPECT_EQ(RowPixel(frame->VT1Index, 1, 1), modified);
    EXPECT_EQ(RowPixel(frame->VT1, 2), window);
    EXPECT_EQ(RowPixel(frame->VT1, 3), missing) << "left only";
    EXPECT_EQ(RowPixel(frame->VT2, 5), missing) << "right only";

    // Fillers are hatched over the erase colour.
    const QSet<QRgb> rightFiller = RowColours(frame->VT2, 3);
    EXPECT_TRUE(rightFiller.contains(window.rgb()));
    EXPECT_TRUE(rightFiller.contains(ColorToQColor(frame->FClrThemeText).rgb()));
    EXPECT_TRUE(RowColours(frame->VT2Index, 3).contains(QColor(Qt::red).rgb()));
    const QSet<QRgb> leftFiller = RowColours(frame->VT1, 5);
    EXPECT_TRUE(leftFiller.contains(window.rgb()));
    EXPECT_TRUE(leftFiller.contains(ColorToQColor(clGrayText).rgb()));

    // The changed character of the modified row is marked on both sides.
    const TLeftRightRecArray marked = frame->MarkUp(0, 1);
    ASSERT_EQ(marked.size(), 1);
    EXPECT_EQ(marked[0].Left, VTTextIndent);
    EXPECT_EQ(frame->MarkUp(1, 1).size(), 1);
    const QRect cell = frame->VT1->visualRect(frame->VT1->model()->index(1, 0));
    const QImage image = frame->VT1->viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(cell.left() + marked[0].Left, cell.top() + 1), missing);
    EXPECT_EQ(image.pixelColor(cell.left() + marked[0].Right + 2, cell.top() + 1), modified);

    QCoreApplication::processEvents();
    const QString shot = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("frmDiffText.png"));
    EXPECT_TRUE(frame->grab().save(shot));
}

TEST_F(FrameDiffTxtTest, TheOverviewStripMarksChangesAndJumpsToThem)
{
    CompareNumberedLinesChangedAt(300, 250);
    TDiffSummaryBox *strip = frame->pbDiffSummary;
    frame->BuildSummaryBitmap(600);
    const QImage image = strip->Image();
    ASSERT_EQ(image.height(), 600);
    EXPECT_EQ(image.pixelColor(image.width() / 2, 500), QColor(255, 221, 221));
    EXPECT_EQ(image.pixelColor(image.width() / 2, 100), ColorToQColor(frame->FClrThemeBackGround));

    frame->VT1->scrollToTop();
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() / 2, strip->height() * 250 / 300));
    const QRect changed = frame->VT1->visualRect(frame->VT1->model()->index(250, 0));
    EXPECT_TRUE(frame->VT1->viewport()->rect().contains(changed.center()));
    EXPECT_TRUE(frame->VT2->viewport()->rect().contains(changed.center())) << "the right side follows";
    ASSERT_TRUE(strip->MarkerVisible());
    const float share = float(strip->height()) / 300.0f;
    EXPECT_EQ(strip->MarkerRect().top(), int(std::ceil(float(frame->VT1->rowAt(1)) * share)));
}

TEST_F(FrameDiffTxtTest, TheStripShowsTheComparisonInTheColoursWhenItEnded)
{
    CompareNumberedLinesChangedAt(300, 250);
    const QImage shown = frame->pbDiffSummary->Image();
    ASSERT_FALSE(shown.isNull());
    const QImage made = shown;
    frame->BuildSummaryBitmap();
    EXPECT_EQ(frame->pbDiffSummary->Image(), made) << "the strip made with the comparison is the one made now";

    // A colour changed while the comparison runs is the one the strip shows.
    frame->DoCompare();
    ASSERT_TRUE(frame->Comparing());
    frame->SetColorModified(0x0000FF00);
    WaitForComparison();
    const QImage recoloured = frame->pbDiffSummary->Image();
    const int y = int(std::ceil(float(recoloured.height()) / 300.0f * 250.0f));
    EXPECT_EQ(recoloured.pixelColor(recoloured.width() / 2, y), ColorToQColor(0x0000FF00));
}

TEST_F(FrameDiffTxtTest, CopyingAllDifferencesMakesTheSidesEqualWithoutTouchingTheFiles)
{
    Compare("a\nb\nc\nd\ne\n", "a\nB\nc\ne\nf\n");
    frame->CopyDiffLTR(false);
    WaitForComparison();
    EXPECT_EQ(frame->source2, frame->source1);
    EXPECT_TRUE(frame->Modified2());
    EXPECT_FALSE(frame->Modified1());
    EXPECT_EQ(frame->Diff->DiffStats().matches, 5);
    EXPECT_EQ(Questions().value(Questions().size() - 1), u"There is no difference between the two files");
    EXPECT_EQ(ReadAll(right2), "a\nB\nc\ne\nf\n");
    EXPECT_EQ(frame->File2(), right2);
    EXPECT_EQ(frame->edPathB->text(), right2);

    Compare("a\nb\nc\nd\ne\n", "a\nB\nc\ne\nf\n");
    frame->CopyDiffRTL(false);
    WaitForComparison();
    EXPECT_EQ(frame->source1, frame->source2);
    EXPECT_EQ(ReadAll(left1), "a\nb\nc\nd\ne\n");
}

TEST_F(FrameDiffTxtTest, MergedLinesAreSavedInTheFormOfTheirFile)
{
    struct Case {
        const char *name;
        QByteArray left;
        QByteArray right;
        QByteArray saved; // the right file after merging row 1 and saving
    } const cases[] = {
        {"LF", "a\nb\nc\n", "a\nx\nc\n", "a\nb\nc\n"},
        {"CRLF without final break", "a\nb\nc\n", "a\r\nx\r\nc", "a\r\nb\r\nc"},
        {"UTF-8 with BOM", "a\nb\xC3\xA9\nc\n", "\xEF\xBB\xBF" "a\nx\nc\n", "\xEF\xBB\xBF" "a\nb\xC3\xA9\nc\n"},
        {"UTF-16 LE", "a\nb\nc\n", QByteArray("\xFF\xFE" "a\0\r\0\n\0x\0\r\0\n\0c\0", 16),
         QByteArray("\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0c\0", 16)},
        {"left-only line inserted", "a\nb\nc\n", "a\nc\n", "a\nb\nc\n"},
        {"right-only line removed", "a\nc\n", "a\nb\nc\n", "a\nc\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Compare(c.left, c.right);
        ASSERT_TRUE(frame->HasResults());
        const QByteArray before = ReadAll(right2);
        frame->VT1->selectionModel()->clearSelection();
        frame->VT1->selectionModel()->select(frame->VT1->model()->index(1, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        frame->CopyDiffLTR(true);
        WaitForComparison();
        EXPECT_TRUE(frame->Modified2());

        answers.Push(Answer(mrNo));
        EXPECT_FALSE(frame->SaveFile2());
        EXPECT_EQ(answers.Questions().last().Dialog.Content,
                  u'"' + right2 + u"\" already exists.\nDo you want to replace it?");
        EXPECT_EQ(ReadAll(right2), before);

        answers.Push(Answer(mrYes));
        EXPECT_TRUE(frame->SaveFile2());
        EXPECT_EQ(ReadAll(right2), c.saved);
        EXPECT_FALSE(frame->Modified2());

        const QString copy = pathOf(QStringLiteral("copy.txt"));
        QFile::remove(copy);
        const int asked = int(answers.Questions().size());
        EXPECT_TRUE(frame->SaveFile2(copy)) << "a new file needs no question";
        EXPECT_EQ(answers.Questions().size(), asked);
        EXPECT_EQ(ReadAll(copy), c.saved);
        EXPECT_EQ(frame->File2(), copy);
    }
}

TEST_F(FrameDiffTxtTest, AFailedSaveLeavesTheOldFileWhole)
{
    Compare("a\nb\nc\n", "a\nx\nc\n");
    frame->CopyDiffLTR(false);
    WaitForComparison();
    const QString blocker = writeFile(QStringLiteral("blocker"), "a file");
    EXPECT_FALSE(frame->SaveFile2(blocker + QStringLiteral("/merged.txt")));
    EXPECT_TRUE(Questions().value(Questions().size() - 1).startsWith(u"Cannot save \"" + blocker));
    EXPECT_EQ(answers.Questions().last().DialogIcon, tdiError);

    answers.Push(Answer(mrYes));
    {
        const TFileSizeLimit limit(3);
        EXPECT_FALSE(frame->SaveFile2());
    }
    EXPECT_EQ(ReadAll(right2), "a\nx\nc\n");
    EXPECT_TRUE(frame->Modified2()) << "the merge is still there to save";
    EXPECT_EQ(QDir(path()).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no temporary file is left";
}

TEST_F(FrameDiffTxtTest, AFileChangedOnDiskIsReloadedWhenTheUserAgrees)
{
    Compare("a\nb\n", "a\nb\n");
    const int asked = int(answers.Questions().size());
    answers.Push(Answer(mrYes));
    Overwrite(right2, "a\nb\nnew\n");
    WaitFor([&] { return frame->source2.size() == 3; });
    WaitForComparison();
    EXPECT_EQ(frame->source2, QStringList({"a", "b", "new"}));
    EXPECT_EQ(Questions().value(asked), u"File has changed. Do you want to reload it?");
    EXPECT_EQ(Kinds(), u"==+");
    EXPECT_EQ(frame->stbLblAdd->text(), u" Right only: 1");

    // Declined: the texts stay as they are.
    const int before = int(answers.Questions().size());
    answers.Push(Answer(mrNo));
    Overwrite(left1, "changed\n");
    WaitFor([&] { return answers.Questions().size() > before; });
    EXPECT_EQ(frame->source1, QStringList({"a", "b"}));

    // Our own save is no change on disk to ask about; the other side's is.
    frame->CopyDiffRTL(false);
    WaitForComparison();
    answers.Push(Answer(mrYes));
    ASSERT_TRUE(frame->SaveFile1());
    const int afterSave = int(answers.Questions().size());
    answers.Push(Answer(mrYes));
    Overwrite(right2, "a\n");
    WaitFor([&] { return frame->source2.size() == 1; });
    QTest::qWait(300);
    EXPECT_EQ(answers.Questions().size(), afterSave + 1);
    EXPECT_EQ(frame->source1, QStringList({"a", "b", "new"}));
}

TEST_F(FrameDiffTxtTest, AReloadWarnsAboutUnsavedMerges)
{
    Compare("a\nb\n", "a\nx\n");
    frame->CopyDiffLTR(false);
    WaitForComparison();
    const int asked = int(answers.Questions().size());
    answers.Push(Answer(mrYes));
    Overwrite(right2, "fresh\n");
    WaitFor([&] { return frame->source2 == QStringList({"fresh"}); });
    EXPECT_EQ(Questions().value(asked), u"File has changed. Do you want to reload it?\n"
                                        u"The merged lines of this side have not been saved and will be lost.");
    EXPECT_FALSE(frame->Modified2());
}

TEST_F(FrameDiffTxtTest, TheReportIsAUnifiedDiffOfTheComparison)
{
    Compare("a\nb\nc\n", "a\nx\nc\n");
    const QString report = pathOf(QStringLiteral("report.diff"));
    frame->SaveDiffReport(report);
    const QList<QByteArray> lines = ReadAll(report).split('\n');
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith(QByteArray("--- " + left1.toUtf8() + '\t')));
    EXPECT_TRUE(lines[1].startsWith(QByteArray("+++ " + right2.toUtf8() + '\t')));
    EXPECT_EQ(lines.mid(2), QList<QByteArray>({"@@ -2,1 +2,1 @@", "-b", "+x", ""}));

    // One side empty: no comparison, yet the report holds every line.
    frame->OpenFile2(writeFile(QStringLiteral("empty.txt")));
    CompareNow();
    frame->SaveDiffReport(report);
    EXPECT_TRUE(ReadAll(report).endsWith("@@ -1,3 +0,0 @@\n-a\n-b\n-c\n"));

    const QString blocker = writeFile(QStringLiteral("blocker"), "x");
    EXPECT_THROW(frame->SaveDiffReport(blocker + QStringLiteral("/report.diff")), EDiffTxtError);
}

// A file loaded after a comparison shows only its own lines, with no row
// focused or selected in any view, and the next comparison lines up again.
TEST_F(FrameDiffTxtTest, AFileLoadedAfterAComparisonShowsOnlyItsLinesWithNothingFocused)
{
    Compare("a\nb\nc\nd\n", "a\nx\nc\nd\ne\n");
    ASSERT_EQ(FocusedRow(), 1);
    frame->OpenFile2(writeFile(QStringLiteral("short.txt"), "q\n"));
    WaitForReading();
    EXPECT_EQ(Rows(0), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(Rows(1), QStringList({"q"}));
    EXPECT_EQ(Rows(1, true), QStringList({"1", "", "", "", "", ""}));
    for (const QTableView *view : {frame->VT1, frame->VT1Index, frame->VT2, frame->VT2Index}) {
        EXPECT_FALSE(view->currentIndex().isValid());
        EXPECT_FALSE(view->selectionModel()->hasSelection());
    }
    CompareNow();
    EXPECT_EQ(Rows(0).size(), frame->Diff->Count());
    EXPECT_EQ(Rows(1).size(), frame->Diff->Count());
    EXPECT_EQ(Rows(1).count(QStringLiteral("q")), 1);
}

namespace {

// Lines of a generated text, picked from few enough words that many repeat,
// and a version of it with about one line in twenty deleted, inserted or
// changed.
struct TGeneratedPair {
    QByteArrayList First;
    QByteArrayList Second;
};

TGeneratedPair GeneratedPair(unsigned seed, int count, bool wide)
{
    static const QByteArray words[] = {"}", "", "return x;", "    y = f(y);", "{", "int z = 0;"};
    static const QByteArray wideWords[] = {"caf\xC3\xA9 \xE2\x98\x83", "\xCE\xB1\xCE\xB2", "na\xC3\xAFve"};
    std::mt19937 random(seed);
    const auto line = [&](int i) -> QByteArray {
        if (wide && random() % 7 == 0)
            return wideWords[random() % std::size(wideWords)];
        if (random() % 3)
            return words[random() % std::size(words)];
        return "line " + QByteArray::number(i);
    };
    TGeneratedPair pair;
    for (int i = 0; i < count; ++i) {
        const QByteArray first = line(i);
        pair.First << first;
        switch (random() % 60) {
        case 0:
            break;
        case 1:
            pair.Second << line(i) << first;
            break;
        case 2:
            pair.Second << line(i);
            break;
        default:
            pair.Second << first;
        }
    }
    return pair;
}

// How many lines of each file GNU diff's shortest script deletes and inserts.
std::pair<int, int> GnuDiffChanges(const QString &first, const QString &second)
{
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("--minimal"), QStringLiteral("-U0"), first, second});
    if (!diff.waitForFinished(60000) || diff.exitStatus() != QProcess::NormalExit || diff.exitCode() > 1) {
        ADD_FAILURE() << "GNU diff did not run";
        return {-1, -1};
    }
    const QByteArrayList lines = diff.readAllStandardOutput().split('\n').mid(2);
    const auto starting = [&](char mark) {
        return int(std::count_if(lines.cbegin(), lines.cend(), [&](const QByteArray &l) { return l.startsWith(mark); }));
    };
    return {starting('-'), starting('+')};
}

} // namespace

// Generated texts, whatever their breaks and characters, give back both
// files line by line from their steps, and change about as few lines as
// GNU diff's shortest script does.
TEST_F(FrameDiffTxtTest, StepsGiveBackBothFilesAndChangeAboutAsFewLinesAsGnuDiff)
{
    struct Case {
        const char *name;
        const char *lineBreak;
        bool finalBreak;
        bool wide;
        int count;
    } const cases[] = {
        {"plain", "\n", true, false, 3000},
        {"windows breaks, wide characters", "\r\n", true, true, 3000},
        {"no final break", "\n", false, true, 2000},
        {"larger", "\n", true, true, 20000},
    };
    unsigned seed = 11;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TGeneratedPair pair = GeneratedPair(seed++, c.count, c.wide);
        // Without a final break the last line shows only when it holds something.
        pair.First << "end";
        pair.Second << "end";
        const auto text = [&](const QByteArrayList &lines) -> QByteArray {
            return lines.join(c.lineBreak) + (c.finalBreak ? QByteArray(c.lineBreak) : QByteArray());
        };
        Compare(text(pair.First), text(pair.Second));
        ASSERT_TRUE(frame->HasResults());
        QByteArrayList first;
        QByteArrayList second;
        for (const TCompareRec &step : frame->Diff->CompareList()) {
            if (step.Kind != ckAdd)
                first << frame->source1.value(step.oldIndex1).toUtf8();
            if (step.Kind != ckDelete)
                second << frame->source2.value(step.oldIndex2).toUtf8();
            if (step.Kind == ckNone)
                ASSERT_EQ(first.last(), second.last()) << "matched lines are equal";
        }
        EXPECT_TRUE(first == pair.First);
        EXPECT_TRUE(second == pair.Second);
        // Never fewer changes than the shortest script: that would show
        // different lines as equal. A few more, where the search splits a
        // range at a point that is not on a shortest path.
        const TDiffStats stats = frame->Diff->DiffStats();
        const auto [gnuDeleted, gnuInserted] = GnuDiffChanges(left1, right2);
        const int deleted = stats.deletes + stats.modifies;
        const int inserted = stats.adds + stats.modifies;
        EXPECT_EQ(deleted - inserted, gnuDeleted - gnuInserted);
        EXPECT_GE(deleted, gnuDeleted);
        EXPECT_LE(deleted, gnuDeleted + gnuDeleted / 20);
    }
}

// Files whose names are not UTF-8 are read, dropped, saved and their report
// made by the names' own bytes.
TEST_F(FrameDiffTxtTest, FilesWhoseNamesAreNotUtf8AreReadAndSaved)
{
    const QString e9 = platform::FileNameToText("\xe9");
    left1 = writeFile("caf" + e9 + ".txt", "a\nb\nc\n");
    right2 = writeFile("dir" + e9 + "/th" + e9 + ".txt", "a\nx\nc\n");
    frame->OpenFile1(left1);
    frame->OpenFile2(right2);
    CompareNow();
    EXPECT_EQ(frame->File1(), left1);
    EXPECT_EQ(frame->source1, QStringList({"a", "b", "c"}));
    EXPECT_EQ(frame->source2, QStringList({"a", "x", "c"}));
    ASSERT_TRUE(frame->HasResults());

    frame->CopyDiffLTR(false);

    WaitForComparison();
    answers.Push(Answer(mrYes));
    EXPECT_TRUE(frame->SaveFile2());
    EXPECT_EQ(Questions().last(), u'"' + right2 + u"\" already exists.\nDo you want to replace it?");
    const auto raw = [](const QString &path) {
        const std::unique_ptr<QFile> file = platform::OpenFileForReading(path);
        return file ? file->readAll() : QByteArray("<missing>");
    };
    EXPECT_EQ(raw(right2), "a\nb\nc\n");
    const QString copy = pathOf("copy" + e9 + ".txt");
    EXPECT_TRUE(frame->SaveFile2(copy));
    EXPECT_EQ(raw(copy), "a\nb\nc\n");
    EXPECT_EQ(frame->File2(), copy);

    // A drop carries the name's bytes percent-encoded.
    const QString dropped = writeFile("dropped" + e9 + ".txt", "d\n");
    QMimeData file;
    const QByteArray uri = "file://" + platform::TextToFileName(dropped).toPercentEncoding("/") + "\r\n";
    file.setData(QStringLiteral("text/uri-list"), uri);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &file, Qt::LeftButton, {});
    QCoreApplication::sendEvent(frame->VT1->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &file, Qt::LeftButton, {});
    QCoreApplication::sendEvent(frame->VT1->viewport(), &drop);
    WaitForReading();
    EXPECT_EQ(frame->File1(), dropped);
    EXPECT_EQ(frame->source1, QStringList({"d"}));
}

namespace {

// A text of that many numbered lines, large enough that reading it takes
// many turns of the event loop.
QByteArray NumberedLines(int count)
{
    QByteArray text;
    text.reserve(qsizetype(count) * 40);
    for (int i = 0; i < count; ++i)
        text += "line " + QByteArray::number(i) + " of a text read on a worker\n";
    return text;
}

} // namespace

TEST_F(FrameDiffTxtTest, ALargeFileIsReadWhileTheWindowServesEvents)
{
    constexpr int count = 400000;
    const QString large = writeFile(QStringLiteral("large.txt"), NumberedLines(count));
    const QString other = writeFile(QStringLiteral("other.txt"), NumberedLines(count) + "added\n");
    QSignalSpy idle(frame.get(), &TFrameDiffTxt::Idle);
    frame->OpenFile1(large);
    frame->OpenFile2(other);
    frame->DoCompare();
    ASSERT_TRUE(frame->Reading()) << "the file was read on the window's thread";
    EXPECT_TRUE(frame->Comparing()) << "the comparison waits for the files";
    EXPECT_TRUE(frame->lblNoFileA->isVisible());
    EXPECT_EQ(frame->lblNoFileA->text(), u"Reading \"" + large + u"\"\u2026");
    EXPECT_EQ(frame->lblNoFileA->geometry(), frame->VT1->viewport()->geometry()) << "the note covers the lines";
    bool servedWhileReading = false;
    QTimer::singleShot(0, frame.get(), [&] { servedWhileReading = frame->Reading(); });
    WaitForReading();
    EXPECT_TRUE(servedWhileReading);
    EXPECT_FALSE(frame->lblNoFileA->isVisible());
    EXPECT_EQ(frame->source1.size(), count);
    EXPECT_EQ(frame->edPathA->text(), large);
    WaitForComparison();
    ASSERT_TRUE(frame->HasResults());
    EXPECT_EQ(frame->Diff->DiffStats().adds, 1);
    EXPECT_EQ(idle.count(), 1) << "once, when the comparison was shown";
}

// While a comparison waits for a file still being read, the side read
// already leaves its views as they were: once both are read the comparison
// starts first, and the views take their lines while it runs. Lines given
// in place of the awaited file end the wait.
TEST_F(FrameDiffTxtTest, TheViewsWaitWithTheComparisonForAFileBeingRead)
{
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 1, 400);
    ASSERT_TRUE(mount.Mounted());
    const QString left = writeFile(QStringLiteral("left.txt"), "a\nb\nc\n");
    frame->OpenFile1(left);
    frame->OpenFile2(mount.FilePath(0));
    frame->DoCompare();
    WaitFor([&] { return frame->File1() == left; });
    ASSERT_EQ(frame->File1(), left);
    ASSERT_TRUE(frame->Reading()) << "the slow file is read still";
    EXPECT_EQ(frame->VT1->model()->rowCount(), 0);
    WaitForReading();
    EXPECT_FALSE(frame->Busy()) << "an empty file leaves nothing to compare";
    EXPECT_EQ(frame->VT1->model()->rowCount(), 3);
    EXPECT_EQ(frame->VT1Index->model()->rowCount(), 3 + 5);

    frame->OpenFile2(mount.FilePath(0));
    frame->DoCompare();
    ASSERT_TRUE(frame->Comparing());
    frame->OpenStringList2({QStringLiteral("x"), QStringLiteral("y")});
    EXPECT_FALSE(frame->Busy()) << "the comparison waits for no read any more";
    EXPECT_EQ(frame->VT1->model()->rowCount(), 3);
    EXPECT_EQ(frame->VT2->model()->rowCount(), 2);
}

// Once both files are read their comparison runs on its worker: it does
// not wait for the window's thread to take the reads first. The window's
// thread is held until every worker has ended; the events posted meanwhile
// are then delivered once, in the order they were posted.
TEST_F(FrameDiffTxtTest, FilesAreComparedAsTheirReadsEndWhileTheWindowsThreadIsBusy)
{
    const QString large = writeFile(QStringLiteral("large.txt"), NumberedLines(20000));
    const QString other = writeFile(QStringLiteral("other.txt"), NumberedLines(20000) + "added\n");
    frame->OpenFile1(large);
    frame->OpenFile2(other);
    frame->DoCompare();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(frame->HasResults());
    EXPECT_FALSE(frame->Busy());
    EXPECT_EQ(frame->Diff->DiffStats().adds, 1);
    EXPECT_EQ(frame->VT1->model()->rowCount(), 20001);
    EXPECT_EQ(frame->File1(), large);
    EXPECT_EQ(frame->File2(), other);
}

// A read that ends after a newer file was opened in its side, or after its
// frame was closed, is dropped.
TEST_F(FrameDiffTxtTest, AReadThatEndsTooLateIsDropped)
{
    const QString large = writeFile(QStringLiteral("large.txt"), NumberedLines(500000));
    const QString small = writeFile(QStringLiteral("small.txt"), "s\n");
    frame->OpenFile2(large);
    frame->OpenFile2(small);
    WaitForReading();
    EXPECT_EQ(frame->File2(), small);
    EXPECT_EQ(frame->source2, QStringList({"s"}));
    frame->OpenFile1(large);
    frame->OpenStringList1({QStringLiteral("given")});
    EXPECT_FALSE(frame->Reading());
    EXPECT_EQ(frame->source1, QStringList({"given"}));

    for (int i = 0; i < 3; ++i) {
        auto closing = std::make_unique<TFrameDiffTxt>();
        closing->show();
        closing->OpenFile1(large);
        closing->OpenFile2(small);
        closing->DoCompare();
        ASSERT_TRUE(closing->Reading());
        closing.reset();
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->source1, QStringList({"given"}));
    EXPECT_EQ(frame->source2, QStringList({"s"}));
    EXPECT_TRUE(Questions().isEmpty());
}

// A read that fails names the file and the reason; a path that names no
// regular file changes nothing, a file that cannot be read whole leaves its
// side empty.
TEST_F(FrameDiffTxtTest, AFailedReadNamesTheFileAndTheReason)
{
    const QString pipe = pathOf(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    struct Case {
        const char *name;
        QString path;
        const char *reason;
        bool sideKept;
    } const cases[] = {
        {"missing", pathOf(QStringLiteral("missing.txt")), "No such file or directory", true},
        {"a folder", path(), "Is a directory", true},
        {"a pipe, which would never end", pipe, "it is not a regular file", true},
        {"a file where a folder of the path should be", writeFile(QStringLiteral("f")) + QStringLiteral("/x.txt"),
         "Not a directory", true},
        {"unreadable", QStringLiteral("/proc/self/mem"), "Input/output error", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Compare("a\n", "b\n");
        const int asked = int(answers.Questions().size());
        frame->OpenFile1(c.path);
        WaitForReading();
        ASSERT_EQ(answers.Questions().size(), asked + 1);
        EXPECT_EQ(Questions().last(), u"Cannot read \"" + c.path + u"\": " + QString::fromLatin1(c.reason));
        EXPECT_EQ(answers.Questions().last().DialogIcon, tdiError);
        EXPECT_EQ(frame->File1(), c.sideKept ? left1 : QString());
        EXPECT_EQ(frame->source1, c.sideKept ? QStringList({"a"}) : QStringList());
        EXPECT_EQ(frame->HasResults(), c.sideKept);
        EXPECT_FALSE(frame->lblNoFileA->text().startsWith(u"Reading"));
    }
}
