#pragma once

#include "foundation/uBufferedStreamReader.h"
#include "foundation/uColors.h"
#include "tools/Diff.h"
#include "tools/DiffTextFile.h"
#include "tools/frmDiffTextPaint.h"
#include "viewer/engine/NyFileNotification.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>

template <typename T>
class QFutureWatcher;

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

class QLabel;
class QLineEdit;
class QSplitter;
class QTableView;

namespace tools {

class TFrameDiffTxt;

// Which file a side's lines came from, so that two names of one file are
// known without asking the disk again.
struct TDiffTxtFileIdentity {
    quint64 Device = 0;
    quint64 Inode = 0;
    bool operator==(const TDiffTxtFileIdentity &) const = default;
};

// Hashes of a side's lines, made on a worker, with what they were made of.
struct TDiffTxtHashes {
    QList<quint32> Values;
    bool IgnoreCase = false;
    bool IgnoreWhiteSpace = false;
    // The version of the side's lines (the side's own count of changes).
    quint64 LinesGeneration = 0;
};

// What a worker read of a file, or why it read nothing.
struct TDiffTxtRead {
    enum TStatus { rsRead, rsNoFile, rsFailed } Status = rsRead;
    // The whole message for the user when not read.
    QString Error;
    TDiffTxtFileText Text;
    // Made beside the read, so that a comparison waits for no pass over
    // the lines; LinesGeneration is set once the lines are the side's.
    TDiffTxtHashes Hashes;
    viewer::WatchedFileInfo Info;
    TDiffTxtFileIdentity Identity;
};

// A file being read on a worker, and the flag that stops the read.
struct TDiffTxtReading {
    QString Path;
    QFuture<TDiffTxtRead> Future;
    std::shared_ptr<std::atomic_bool> Cancelled;
};

// A report or a read that failed, in words for the user.
class EDiffTxtError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Rows of one of the four views: the lines of a side before a comparison,
// the diff's steps after it; a line-number view counts five rows more.
class TDiffTxtModel : public QAbstractTableModel {
public:
    TDiffTxtModel(const TFrameDiffTxt *frame, int side, bool lineNumbers, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void SetRowCount(int count);

private:
    const TFrameDiffTxt *FFrame;
    int FSide;
    bool FLineNumbers;
    int FRowCount = 0;
};

// Two text files side by side, aligned line by line, with counters, moves
// from difference to difference, merges from one side to the other that
// can be saved, a reload when a file changes on disk, and a unified-diff
// report.
class TFrameDiffTxt : public QWidget {
    Q_OBJECT
public:
    explicit TFrameDiffTxt(QWidget *parent = nullptr);
    ~TFrameDiffTxt() override;

    // Reads a file into a side on a worker; the side shows what it showed
    // until the file is read, and a newer file for the side drops the read.
    // A path that names no regular file changes nothing and says why; a file
    // that cannot be read whole leaves the side empty and says why.
    void OpenFile1(const QString &Path);
    void OpenFile2(const QString &Path);
    // A read started before the frame had a side for it (Side 0 left, 1
    // right), taken as OpenFile1 or OpenFile2 would have started it.
    void OpenFileBeingRead(int Side, TDiffTxtReading Reading);
    // Starts reading a file on a worker, its lines hashed for a comparison
    // with these options.
    static TDiffTxtReading StartReading(const QString &Path, bool IgnoreCase, bool IgnoreWhiteSpace);
    void OpenStringList1(const QStringList &List);
    void OpenStringList2(const QStringList &List);
    // Compares on a worker, which takes the files being read as their reads
    // end; ComparisonFinished follows once the results are shown. A
    // comparison still running is dropped first.
    void DoCompare();
    void Cancel();
    // A comparison runs or waits for files being read.
    bool Comparing() const { return FComparing || FCompareWanted; }
    bool Reading() const;
    bool Busy() const { return Reading() || Comparing(); }

    // Focuses the next row, after the focused one and round again, whose
    // text on either side holds Text (any letter case); false when none.
    bool FindText(const QString &Text);
    // Each moves to a difference; false, with a beep, when there is none.
    bool FocusFirstDiff();
    bool FocusLastDiff();
    bool FocusNextDiff();
    bool FocusPrevDiff();

    // Merge the differences (or only the selected ones) into the other side
    // and compare again; the receiving side has unsaved changes then.
    void CopyDiffLTR(bool OnlySelectedDiff);
    void CopyDiffRTL(bool OnlySelectedDiff);
    // Merge the step of one row into the other side's lines.
    void MergeLTR(int Row);
    void MergeRTL(int Row);

    // Writes a side's lines to Path (its own file when empty) in the form its
    // file had, replacing the file in one step; asks before replacing an
    // existing file. False when declined or failed (and then says why).
    bool SaveFile1(const QString &Path = {});
    bool SaveFile2(const QString &Path = {});
    bool Modified1() const;
    bool Modified2() const;

    // The comparison as a unified diff; raises EDiffTxtError when it cannot
    // be written.
    void SaveDiffReport(const QString &Path);

    void ResetMarkup1();
    void ResetMarkup2();
    void UpdateVTFont();
    // The overview strip's image, as high as the screen unless told.
    void BuildSummaryBitmap(int ScreenHeight = 0);

    bool IgnoreCase() const { return FIgnoreCase; }
    void SetIgnoreCase(bool Value);
    bool IgnoreWhiteSpace() const { return FIgnoreWhiteSpace; }
    void SetIgnoreWhiteSpace(bool Value);
    bool BinaryMode() const { return FBinaryMode; }
    void SetBinaryMode(bool Value);

    QString File1() const;
    QString File2() const;
    const TDiffTxtFileFormat &Format1() const;
    const TDiffTxtFileFormat &Format2() const;
    // Whether the views show the results of a comparison.
    bool HasResults() const { return FHasResults; }

    foundation::TColor ColorAdded() const { return FClrAdd; }
    void SetColorAdded(foundation::TColor Value) { FClrAdd = Value; }
    foundation::TColor ColorDeleted() const { return FClrDel; }
    void SetColorDeleted(foundation::TColor Value) { FClrDel = Value; }
    foundation::TColor ColorModified() const { return FClrModif; }
    void SetColorModified(foundation::TColor Value) { FClrModif = Value; }
    foundation::TColor FClrThemeHotColor() const { return FFClrThemeHotColor; }
    void SetFClrThemeHotColor(foundation::TColor Value);

    // Text of a row in one of the views (Side 0 left, 1 right).
    QString RowText(int Side, bool LineNumbers, int Row) const;

    // Painting of the views and the strip.
    void VTBeforeItemErase(const QTableView *Tree, QPainter *Painter, const QRect &ItemRect) const;
    void VTBeforeCellPaint(const QTableView *Tree, QPainter *Painter, int Row, const QRect &CellRect);
    foundation::TColor VTPaintText(const QTableView *Tree, int Row) const;
    // The character markup of a modified row, once per comparison; false
    // when it could not be made now.
    bool MarkUpLine(int Row, const QFontMetrics &Metrics, const QString &LeftLine, const QString &RightLine);
    // The pixel ranges marked in a row (Side 0 left, 1 right).
    const TLeftRightRecArray &MarkUp(int Side, int Row) const;

    // Theme colours, given by the window from its skin.
    foundation::TColor FClrThemeBackGround = foundation::clWindow;
    foundation::TColor FClrThemeText = foundation::clWindowText;
    foundation::TColor FClrThemeFocusedBackGround = foundation::clBtnFace;
    foundation::TColor FClrThemeFocusedText = foundation::clBtnText;
    foundation::TColor FClrThemeSelectedBackground = foundation::clHighlight;
    foundation::TColor FClrThemeSelectedText = foundation::clHighlightText;

    // Lines of the two sides; merges change them.
    TDiffTxtLines source1;
    TDiffTxtLines source2;

private:
    // The diff whose results are shown.
    std::shared_ptr<TDiff> FShownDiff;

public:
    TDiff *Diff;

    QSplitter *SpTBXSplitter1;
    QWidget *pnlVT1;
    QWidget *pnlVT2;
    QWidget *pnlPath1;
    QWidget *pnlPath2;
    QLineEdit *edPathA;
    QLineEdit *edPathB;
    QLabel *lblNoFileA;
    QLabel *lblNoFileB;
    QTableView *VT1Index;
    QTableView *VT1;
    QTableView *VT2Index;
    QTableView *VT2;
    TDiffSummaryBox *pbDiffSummary;
    QLabel *stb1lblCP;
    QLabel *stb1lbEOL;
    QLabel *stb2lblCP;
    QLabel *stb2lblEOL;
    QLabel *stbLblDel;
    QLabel *stbLblMod;
    QLabel *stbLblAdd;

Q_SIGNALS:
    void ComparisonFinished();
    // The reads and the comparison that ran have ended, and none runs now.
    void Idle();
    // After every synchronised scroll: the view that scrolled and by how much.
    void OnScrolledView(QTableView *Sender, int DeltaX, int DeltaY);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CompareWithNewOptions();
    void RunComparison();
    // A comparison stopped while it waited for a read is still wanted: it
    // runs once the reads have ended.
    void StopComparison();
    bool ComparisonAwaitsRead() const { return FComparisonAwaits[0] || FComparisonAwaits[1]; }
    bool BothSidesOneFile() const;
    // What a comparison started now would compare: two texts with lines,
    // from two different files.
    bool Comparable() const;
    // Drops the running comparison for one that starts once no file is read.
    void CompareOnceRead();
    void ComparisonEnded();
    void ShowResults(const QImage &summary);
    // The strip's image as it would be made now (as high as the screen
    // unless told), and the strip showing an image.
    TDiffSummaryLayout SummaryLayout(int ScreenHeight = 0) const;
    void ShowSummary(const QImage &Image);

    // What the rows of a side's views stand for: the lines of one version
    // of its text, or the steps of one comparison.
    struct TShownRows {
        bool Results = false;
        quint64 Generation = 0;
        bool operator==(const TShownRows &) const = default;
    };

    // Everything one side owns; index 0 is the left side.
    struct TSide {
        TDiffTxtLines *Source = nullptr;
        // Counts the changes of Source.
        quint64 LinesGeneration = 0;
        TDiffTxtHashes Hashes;
        // What the views show now.
        TShownRows Shown;
        QString FileName;
        TDiffTxtFileIdentity Identity;
        // The read running for the side, and the flag that tells it to stop.
        QFutureWatcher<TDiffTxtRead> *Reader = nullptr;
        std::shared_ptr<std::atomic_bool> ReadCancelled;
        bool NoFileShownBeforeReading = false;
        // The file as it was when its lines were read or written.
        viewer::WatchedFileInfo LoadedInfo;
        TDiffTxtFileFormat Format;
        bool Modified = false;
        int LongestTextWidth = 0;
        QLineEdit *PathEdit = nullptr;
        QWidget *PathPanel = nullptr;
        QLabel *NoFileLabel = nullptr;
        QLabel *CodePageLabel = nullptr;
        QLabel *EOLLabel = nullptr;
        QTableView *Text = nullptr;
        QTableView *Index = nullptr;
        TDiffTxtModel *TextModel = nullptr;
        TDiffTxtModel *IndexModel = nullptr;
        viewer::TNyFileNotification *Watch = nullptr;
        // The rows the markup state covers: every row of a comparison, none
        // once reset. Only rows that were painted hold an entry, so a large
        // comparison costs no markup memory up front.
        int MarkupRows = 0;
        QSet<int> TextMarkedUp;
        QHash<int, TLeftRightRecArray> MarkUp;
    };

    QWidget *BuildSide(int side);
    TSide &SideOf(const QObject *control);
    // Quiet: a path that names no regular file is passed over silently, as
    // while a path is typed.
    void OpenFile(int side, const QString &path, bool quiet = false);
    void TakeReading(int side, TDiffTxtReading reading, bool quiet);
    void ReadingEnded(int side, const QString &path, bool quiet);
    // Awaited: the running comparison took the read's lines on its worker.
    void ShowRead(int side, const QString &path, TDiffTxtRead &read, bool awaited);
    void DropReading(int side);
    // Before a side is given lines of its own instead of the file read.
    void DropReadingForList(int side);
    void CompareIfWanted();
    // The side's hashes when they fit its lines and the options now.
    std::optional<QList<quint32>> ReadyHashes(int side) const;
    void OpenStringList(int side, const TDiffTxtLines &list);
    // The side's lines from now on, not yet given to its views; the running
    // comparison is kept when it compares these very lines.
    void TakeLines(int side, const TDiffTxtLines &list, bool keepComparison = false);
    void ResetSides(bool left, bool right);
    void ClearResults();
    void SetEditPath(int side, const QString &text);
    void SetRowCounts();
    void FitTextColumn(int side);
    void ResetMarkup(int side);
    void MergeInto(int target, int row);
    void CopyDiff(int target, bool onlySelected);
    bool SaveFile(int side, const QString &path);
    void ChooseFile(int side);
    void PathEdited(int side);
    void FileWatchChange(int side);
    bool FocusDiffRow(int row);
    int FocusedRow() const;
    TChangeKind KindOf(int row) const;
    void SyncSelection(QTableView *tree, int row, bool scroll);
    void ScrollSync(int side, int deltaX, int deltaY);
    void UpdateViewportMarker(bool fromRight);
    void JumpFromSummary(int y);
    void ApplySplitterRatio();
    void SetPathPanelColor(TSide &side, foundation::TColor color);
    void ShowMessage(const QString &text, int icon) const;

    std::array<TSide, 2> FSides;
    TDiff *FMarkupDiff;
    // The comparison running on its worker, and its diff.
    // It makes the strip's image with the layout asked for when it started.
    QFutureWatcher<QImage> *FComparison = nullptr;
    std::shared_ptr<TDiff> FRunningDiff;
    TDiffSummaryLayout FComparisonSummary;
    // A text view's scroll offset to give back once the merge's comparison
    // is shown: the side and the offset.
    std::optional<std::pair<int, int>> FKeptOffset;
    bool FHasResults = false;
    // Counts the comparisons whose results were shown.
    quint64 FResultsGeneration = 0;
    bool FComparing = false;
    // A comparison asked for while a file was read starts once it is read;
    // the views wait for it meanwhile.
    bool FCompareWanted = false;
    // The sides whose read the running comparison takes on its worker.
    std::array<bool, 2> FComparisonAwaits{};
    bool FChanging = false;
    bool FIgnoreCase = false;
    bool FIgnoreWhiteSpace = false;
    bool FBinaryMode = false;
    int FSplitterRatioPerc = 50;
    int FScrollX[2] = {0, 0};
    int FScrollY[2] = {0, 0};
    foundation::TColor FClrAdd = 0x00BBBBFF;
    foundation::TColor FClrDel = 0x00BBBBFF;
    foundation::TColor FClrModif = 0x00DDDDFF;
    foundation::TColor FFClrThemeHotColor = foundation::clHotLight;
};

} // namespace tools
