/*
 * Loads two texts, compares them on a worker thread and shows them side by side, with merging,
 * saving and a report. Opening a file starts a read on a worker; ReadingEnded gives the lines to a
 * side, and DoCompare starts a comparison that can itself wait for running reads. That worker has
 * copies and its own diff, which ComparisonEnded turns into the shown one. RowText maps view rows
 * to lines through the shown diff, or directly without results. Generation counters tell whether
 * hashes and rows still fit the lines, and FChanging stops linked views from answering each other.
 */
#include "tools/frmDiffText.h"

#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libShellFileFcts.h"
#include "foundation/uPlainFileIconProvider.h"
#include "foundation/uSettings.h"
#include "panels/uItemMimeData.h"
#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"
#include "tools/uDiffReport.h"
#include "tools/uToolTexts.h"
#include "viewer/engine/NyFileNotification.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <sys/stat.h>

namespace tools {

using namespace foundation;

namespace {

QString QMDiffNoFileLoaded() { return ToolText("QMDiffNoFileLoaded", "No file loaded"); }
QString QMDiffSamePath() { return ToolText("QMDiffSamePath", "The two paths are identical"); }
QString QMDiffModified() { return ToolText("QMDiffModified", "Modified:"); }
QString QMDiffRightOnly() { return ToolText("QMDiffRightOnly", "Right only:"); }
QString QMDiffLeftOnly() { return ToolText("QMDiffLeftOnly", "Left only:"); }
QString QMDiffNoDiffInFiles()
{
    return ToolText("QMDiffNoDiffInFiles", "There is no difference between the two files");
}
QString QMViewConfirmFileChanged()
{
    return ToolText("QMViewConfirmFileChanged", "File has changed. Do you want to reload it?");
}
QString QMDiffSelectLeftFile() { return ToolText("QMDiffSelectLeftFile", "Select file A (left)"); }
QString QMDiffSelectRightFile() { return ToolText("QMDiffSelectRightFile", "Select file B (right)"); }
QString QMDiffUnsavedMerges()
{
    return ToolText("QMDiffUnsavedMerges", "The merged lines of this side have not been saved and will be lost.");
}
QString QMDiffConfirmOverwrite()
{
    return ToolText("QMDiffConfirmOverwrite", "\"%s\" already exists.\nDo you want to replace it?");
}
QString QMDiffFormChanges()
{
    return ToolText("QMDiffFormChanges", "Line breaks or characters that the file holds in more than one form will be "
                                         "written in one form.");
}
QString QMDiffCannotRead() { return ToolText("QMDiffCannotRead", "Cannot read \"%1\": %2"); }
QString QMDiffReading() { return ToolText("QMDiffReading", "Reading \"%1\"\u2026"); }
QString QMDiffNotAFile() { return ToolText("QMDiffNotAFile", "it is not a regular file"); }
QString QMDiffChangedWhileRead() { return ToolText("QMDiffChangedWhileRead", "it changed while it was read"); }
QString QMDiffTooLarge() { return ToolText("QMDiffTooLarge", "there is not enough memory for it"); }
QString QMDiffCannotSave() { return ToolText("QMDiffCannotSave", "Cannot save \"%1\": %2"); }
QString QMDiffCannotWriteReport()
{
    return ToolText("QMDiffCannotWriteReport", "Cannot write the report \"%1\": %2");
}

// 1 MiB, the most that one read takes straight into the lines. The cancel flag is looked at
// between reads, so this also bounds how much a dropped read still fetches.
constexpr qsizetype ReadPieceSize = 1 << 20;
// Enough to learn the character set and how long the lines are.
constexpr qsizetype FirstPieceSize = 64 << 10;

QString EOLText(TEOLStyle style)
{
    switch (style) {
    case esDos:
        return QStringLiteral("EOL Type: Windows (0D0A / CRLF)");
    case esUnix:
        return QStringLiteral("EOL Type: Unix (0A / LF)");
    case esMac:
        return QStringLiteral("EOL Type: Macintosh (0D / CR)");
    case esMixed:
        return QStringLiteral("EOL Type: MIXED");
    case esUnknown:
        break;
    }
    return QStringLiteral("EOL Type: Unknown");
}

// The right side writes its texts with a blank before the colon.
QString CodePageText(TStreamCharSet charSet, int side)
{
    const QString prefix = side == 0 ? QStringLiteral("Codepage Type: ") : QStringLiteral("Codepage Type : ");
    switch (charSet) {
    case csUnicode:
        return prefix + QStringLiteral("Unicode (LE)");
    case csUnicodeSwapped:
        return prefix + QStringLiteral("Unicode (BE)");
    case csUtf8:
        return prefix + QStringLiteral("UTF8");
    case csAnsi:
        break;
    }
    return prefix + QStringLiteral("ANSI");
}

// The first local file of a drag, when it names an existing file.
QString DroppedFile(const QMimeData *data)
{
    // Decoded from the list's bytes: QUrl would turn a name that is not
    // UTF-8 into another name.
    if (!data || !data->hasUrls())
        return {};
    const QStringList paths = panels::DecodeUriList(data->data(QStringLiteral("text/uri-list")));
    // Only the first path counts. If it fails the test the result is empty, even when a later one
    // would pass, and the event filter then opens nothing.
    return !paths.isEmpty() && platform::IsFilePath(paths.constFirst()) ? paths.constFirst() : QString();
}

// A full disk or a failed write leaves the old file as it was.
bool WriteFileWhole(const QString &path, const QByteArray &bytes, QString &error)
{
    return platform::WriteRawFileWhole(platform::TextToFileName(path), bytes, error);
}

QDateTime ModificationTime(const QString &path)
{
    struct stat status {};
    if (!platform::StatPath(path, status))
        return {};
    // Seconds and nanoseconds become milliseconds: 2 s and 500000000 ns give 2500. A failed stat
    // has already returned an invalid date.
    return QDateTime::fromMSecsSinceEpoch(qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000);
}

void Beep()
{
    QApplication::beep();
}

} // namespace

namespace {

TDiffTxtRead FailedRead(TDiffTxtRead::TStatus status, const QString &path, const QString &reason)
{
    TDiffTxtRead read;
    read.Status = status;
    // Both values go in with a single arg call, so a path that itself contains %2 is not filled in
    // a second time.
    read.Error = QMDiffCannotRead().arg(path, reason);
    return read;
}

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Compares the size and the modification time down to the nanosecond, not the bytes.
// ReadDiffTxtFileAt calls it on the status taken before and after reading.
bool SameContentStatus(const struct stat &before, const struct stat &after)
{
    return before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec
        && before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

// Runs on a worker. Reads unbuffered in pieces, straight into the lines
// once the reader has room for them (through a small buffer before, and
// for UTF-16), so a large file is neither copied nor held twice; a file
// whose size or time changed meanwhile was read in a state it never had as
// a whole.
TDiffTxtRead ReadDiffTxtFileAt(const QString &path, const std::atomic_bool &cancelled)
{
    // Looked up by name before anything is opened, because merely opening a pipe for reading can
    // wait for a writer.
    struct stat named {};
    if (!platform::StatPath(path, named))
        return FailedRead(TDiffTxtRead::rsNoFile, path, ErrnoText(errno));
    if (S_ISDIR(named.st_mode))
        return FailedRead(TDiffTxtRead::rsNoFile, path, ErrnoText(EISDIR));
    // A pipe or a device could keep the worker forever.
    if (!S_ISREG(named.st_mode))
        return FailedRead(TDiffTxtRead::rsNoFile, path, QMDiffNotAFile());
    const std::unique_ptr<QFile> file = platform::OpenFileForReading(path, QIODevice::Unbuffered);
    if (!file)
        return FailedRead(TDiffTxtRead::rsFailed, path, ErrnoText(errno));
    // Taken from the open handle, not from the name: the name may by now stand for another file,
    // and this status must describe the one being read.
    struct stat before {};
    if (::fstat(file->handle(), &before) != 0)
        return FailedRead(TDiffTxtRead::rsFailed, path, ErrnoText(errno));
    TDiffTxtFileReader reader(before.st_size);
    QByteArray piece(FirstPieceSize, Qt::Uninitialized);
    // What the file still holds by its size; its end is learnt through the
    // buffer, so that the lines get no room they will not use.
    qint64 left = before.st_size;
    qint64 got = 0;
    while (!cancelled) {
        // A file of 1500000 bytes goes first through the 65536-byte buffer if the reader gives no
        // room yet, leaving 1434464. With room given, the next reads ask for 1048576 and then
        // 385888 bytes. At zero left, or below zero for a file that grew, the buffer is used again
        // and a read of 0 bytes ends the loop.
        const qsizetype size = qsizetype(std::min<qint64>(left, ReadPieceSize));
        char *const room = size > 0 ? reader.Room(size) : nullptr;
        got = room ? file->read(room, size) : file->read(piece.data(), piece.size());
        if (got <= 0)
            break;
        if (room)
            reader.Added(got);
        else
            reader.Add(QByteArrayView(piece.constData(), got));
        left -= got;
    }
    // Tested before the result of the last read, since a loop left through the flag says nothing
    // about the end of the file. The reason stays empty because DropReading has already cut the
    // connection that would show it.
    if (cancelled)
        return FailedRead(TDiffTxtRead::rsFailed, path, {});
    if (got < 0)
        return FailedRead(TDiffTxtRead::rsFailed, path, file->errorString());
    struct stat after {};
    if (::fstat(file->handle(), &after) != 0 || !SameContentStatus(before, after))
        return FailedRead(TDiffTxtRead::rsFailed, path, QMDiffChangedWhileRead());
    TDiffTxtRead read;
    read.Text = reader.Finish();
    read.Info = viewer::ReadWatchedFileInfo(path);
    // Device and inode name the file itself, so BothSidesOneFile also recognises one file opened
    // through two links or two spellings of its path.
    read.Identity = {quint64(before.st_dev), quint64(before.st_ino)};
    return read;
}

} // namespace

TDiffTxtModel::TDiffTxtModel(const TFrameDiffTxt *frame, int side, bool lineNumbers, QObject *parent)
    : QAbstractTableModel(parent)
    , FFrame(frame)
    , FSide(side)
    , FLineNumbers(lineNumbers)
{
}

int TDiffTxtModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FRowCount;
}

int TDiffTxtModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

// The model holds no text. Each request goes to the frame, so a change of the lines or of the diff
// needs no copying here, only a SetRowCount call to make the view ask again.
QVariant TDiffTxtModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return FFrame->RowText(FSide, FLineNumbers, index.row());
}

// Rows come and go at the end only, and every row may stand for something
// else now: a reset would make each view build its rows anew, which costs
// as much as a large text has lines.
void TDiffTxtModel::SetRowCount(int count)
{
    // Going from 100 to 120 rows inserts rows 100 to 119, and going back removes the same ones.
    // The count changes between the begin and end calls, as Qt requires, so the view never sees a
    // count that contradicts what it was told.
    if (count > FRowCount) {
        beginInsertRows({}, FRowCount, count - 1);
        FRowCount = count;
        endInsertRows();
    } else if (count < FRowCount) {
        beginRemoveRows({}, count, FRowCount - 1);
        FRowCount = count;
        endRemoveRows();
    }
    // The rows that stayed may now show other lines, so all of them are reported as changed, even
    // when the count is the same.
    if (FRowCount > 0)
        Q_EMIT dataChanged(index(0, 0), index(FRowCount - 1, 0));
}

TFrameDiffTxt::TFrameDiffTxt(QWidget *parent)
    : QWidget(parent)
    , FShownDiff(std::make_shared<TDiff>())
    , Diff(FShownDiff.get())
    , FMarkupDiff(new TDiff(this))
{
    // Set before the first SetRowCounts, which reaches each side's lines through these pointers.
    FSides[0].Source = &source1;
    FSides[1].Source = &source2;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    SpTBXSplitter1 = new QSplitter(Qt::Horizontal, this);
    pnlVT1 = BuildSide(0);
    pnlVT2 = BuildSide(1);
    SpTBXSplitter1->addWidget(pnlVT1);
    SpTBXSplitter1->addWidget(pnlVT2);
    SpTBXSplitter1->setChildrenCollapsible(false);
    layout->addWidget(SpTBXSplitter1, 1);

    auto *statusBar = new QWidget(this);
    auto *statusLayout = new QHBoxLayout(statusBar);
    statusLayout->setContentsMargins(2, 2, 2, 2);
    stbLblDel = new QLabel(statusBar);
    stbLblMod = new QLabel(statusBar);
    stbLblAdd = new QLabel(statusBar);
    for (QLabel *label : {stbLblDel, stbLblMod, stbLblAdd})
        statusLayout->addWidget(label);
    statusLayout->addStretch(1);
    layout->addWidget(statusBar);

    // Remembers a drag of the splitter as a whole percentage for the left side: 300 and 700 pixels
    // give 30. ApplySplitterRatio uses it on each resize. The test avoids a division by zero while
    // both sides have no width.
    connect(SpTBXSplitter1, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = SpTBXSplitter1->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        if (total > 0)
            FSplitterRatioPerc = sizes.value(0) * 100 / total;
    });
    // The strip is created by BuildSide(1), so this connection has to come after both sides are
    // built.
    connect(pbDiffSummary, &TDiffSummaryBox::JumpWanted, this, &TFrameDiffTxt::JumpFromSummary);

    for (int side = 0; side < 2; ++side) {
        FSides[side].NoFileLabel->setText(QMDiffNoFileLoaded());
        FSides[side].NoFileLabel->show();
        FSides[side].PathEdit->clear();
        FSides[side].PathEdit->setToolTip(QString());
    }
    SetFClrThemeHotColor(FFClrThemeHotColor);
    pbDiffSummary->SetOutlineColor(ColorToQColor(FClrThemeText));
    UpdateVTFont();
    SetRowCounts();
}

// Stopping a running comparison here also gives back the wait cursor, which belongs to the whole
// application and would otherwise outlive the frame.
TFrameDiffTxt::~TFrameDiffTxt()
{
    // A read still running stops at its next piece; its result goes nowhere.
    for (int side = 0; side < 2; ++side) {
        DropReading(side);
        FSides[side].Watch->Stop();
    }
    // The worker reads only its own copies; it ends at its next check.
    StopComparison();
}

QWidget *TFrameDiffTxt::BuildSide(int side)
{
    TSide &s = FSides[side];
    auto *panel = new QWidget(SpTBXSplitter1);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    s.PathPanel = new QWidget(panel);
    s.PathPanel->setAutoFillBackground(true);
    auto *pathLayout = new QHBoxLayout(s.PathPanel);
    pathLayout->setContentsMargins(2, 2, 2, 2);
    s.PathEdit = new QLineEdit(s.PathPanel);
    s.PathEdit->setFont(font());
    auto *chooseButton = new QToolButton(s.PathPanel);
    chooseButton->setText(QStringLiteral("..."));
    pathLayout->addWidget(s.PathEdit, 1);
    pathLayout->addWidget(chooseButton);
    layout->addWidget(s.PathPanel);

    auto *views = new QWidget(panel);
    auto *viewsLayout = new QHBoxLayout(views);
    viewsLayout->setContentsMargins(0, 0, 0, 0);
    viewsLayout->setSpacing(0);
    // Builds either view of a side. The line numbers take no focus or selection and have no scroll
    // bars of their own; they follow the text view through ScrollSync.
    const auto makeView = [&](bool lineNumbers, TDiffTxtModel *&model) {
        auto *view = new QTableView(views);
        model = new TDiffTxtModel(this, side, lineNumbers, view);
        view->setModel(model);
        view->setItemDelegate(new TDiffTxtDelegate(this, view));
        view->horizontalHeader()->hide();
        view->horizontalHeader()->setStretchLastSection(true);
        view->verticalHeader()->hide();
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->setShowGrid(false);
        view->setWordWrap(false);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Scrolling by item makes the vertical scroll value a row number. That is why one view's
        // value can be given to another, and kept by CopyDiff over a new comparison.
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setDragDropMode(QAbstractItemView::NoDragDrop);
        // The view's own drag and drop is off, but its viewport still takes drops, which
        // eventFilter turns into opening a file.
        view->viewport()->setAcceptDrops(true);
        view->viewport()->installEventFilter(this);
        view->installEventFilter(this);
        if (lineNumbers) {
            // Without this the header's default minimum could keep the column wider than the width
            // worked out in SetRowCounts.
            view->horizontalHeader()->setMinimumSectionSize(1);
            view->setSelectionMode(QAbstractItemView::NoSelection);
            view->setFocusPolicy(Qt::NoFocus);
            view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        } else {
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
            view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        }
        viewsLayout->addWidget(view, lineNumbers ? 0 : 1);
        return view;
    };
    s.Index = makeView(true, s.IndexModel);
    s.Text = makeView(false, s.TextModel);
    if (side == 1) {
        pbDiffSummary = new TDiffSummaryBox(views);
        pbDiffSummary->setFixedWidth(16);
        viewsLayout->addWidget(pbDiffSummary);
    }
    layout->addWidget(views, 1);

    // A child of the view and not of its viewport, so scrolling the lines does not move it.
    // eventFilter fits it to the viewport whenever that is resized.
    s.NoFileLabel = new QLabel(s.Text);
    s.NoFileLabel->setAlignment(Qt::AlignCenter);
    // Covers the lines a file being read will replace.
    s.NoFileLabel->setAutoFillBackground(true);
    s.NoFileLabel->setBackgroundRole(QPalette::Base);
    s.NoFileLabel->setCursor(Qt::PointingHandCursor);
    s.NoFileLabel->installEventFilter(this);

    auto *status = new QWidget(panel);
    auto *statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(2, 2, 2, 2);
    s.CodePageLabel = new QLabel(QStringLiteral("Code Page Type :"), status);
    s.EOLLabel = new QLabel(QStringLiteral("EOL Type :"), status);
    statusLayout->addWidget(s.CodePageLabel);
    statusLayout->addWidget(s.EOLLabel);
    statusLayout->addStretch(1);
    layout->addWidget(status);

    s.Watch = new viewer::TNyFileNotification(this);
    connect(s.Watch, &viewer::TNyFileNotification::OnChanged, this, [this, side] { FileWatchChange(side); });

    connect(chooseButton, &QToolButton::clicked, this, [this, side] { ChooseFile(side); });
    // textEdited reports only what the user types. The texts that SetEditPath writes do not raise
    // it, so showing a path does not load the file again.
    connect(s.PathEdit, &QLineEdit::textEdited, this, [this, side] { PathEdited(side); });
    s.PathEdit->setAcceptDrops(true);
    s.PathEdit->installEventFilter(this);
    foundation::SetEditAutoComplete(s.PathEdit, false, QString());

    // The last value is stored even while FChanging makes ScrollSync return early, so the next
    // delta is still measured from the real position: 40 then 55 gives 15.
    connect(s.Text->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, side](int value) {
        const int delta = value - FScrollY[side];
        FScrollY[side] = value;
        ScrollSync(side, 0, delta);
    });
    connect(s.Text->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this, side](int value) {
        const int delta = value - FScrollX[side];
        FScrollX[side] = value;
        ScrollSync(side, delta, 0);
    });
    // A wheel over the line numbers scrolls the text beside them.
    connect(s.Index->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, side](int value) {
        // ScrollSync moves the line numbers itself; without the test that move would be sent back
        // to the text.
        if (!FChanging)
            FSides[side].Text->verticalScrollBar()->setValue(value);
    });
    QTableView *text = s.Text;
    // Connected after setModel, which gives the view a new selection model. SetRowCounts later
    // only resets that selection model and does not replace it, so the connections last.
    connect(text->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, text](const QModelIndex &current) { SyncSelection(text, current.row(), false); });
    connect(text->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, text] { SyncSelection(text, text->currentIndex().row(), false); });

    // The named members are second pointers to the same widgets that FSides holds, so both ways of
    // reaching a control must stay in step.
    if (side == 0) {
        VT1 = s.Text;
        VT1Index = s.Index;
        pnlPath1 = s.PathPanel;
        edPathA = s.PathEdit;
        lblNoFileA = s.NoFileLabel;
        stb1lblCP = s.CodePageLabel;
        stb1lbEOL = s.EOLLabel;
    } else {
        VT2 = s.Text;
        VT2Index = s.Index;
        pnlPath2 = s.PathPanel;
        edPathB = s.PathEdit;
        lblNoFileB = s.NoFileLabel;
        stb2lblCP = s.CodePageLabel;
        stb2lblEOL = s.EOLLabel;
    }
    return panel;
}

TFrameDiffTxt::TSide &TFrameDiffTxt::SideOf(const QObject *control)
{
    const TSide &right = FSides[1];
    // Whatever is not recognised as a right-hand control counts as left, so a new control on the
    // right side that gets the event filter must be added here.
    const bool isRight = control == right.PathEdit || control == right.Text || control == right.Index
        || control == right.Text->viewport() || control == right.Index->viewport() || control == right.NoFileLabel;
    return FSides[isRight ? 1 : 0];
}

void TFrameDiffTxt::OpenFile1(const QString &Path)
{
    OpenFile(0, Path);
}

void TFrameDiffTxt::OpenFile2(const QString &Path)
{
    OpenFile(1, Path);
}

void TFrameDiffTxt::OpenFile(int side, const QString &path, bool quiet)
{
    if (path.isEmpty())
        return;
    TakeReading(side, StartReading(path, FIgnoreCase, FIgnoreWhiteSpace), quiet);
}

// Takes over a read that StartReading began earlier. It need not have been started with the
// options in force now: hashes made for other options are simply computed again.
void TFrameDiffTxt::OpenFileBeingRead(int Side, TDiffTxtReading Reading)
{
    TakeReading(Side, std::move(Reading), false);
}

TDiffTxtReading TFrameDiffTxt::StartReading(const QString &Path, bool IgnoreCase, bool IgnoreWhiteSpace)
{
    // Shared with the worker, which may still look at the flag after the frame has dropped the
    // read or is itself gone.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    QFuture<TDiffTxtRead> future = QtConcurrent::run([Path, cancelled, IgnoreCase, IgnoreWhiteSpace] {
        try {
            TDiffTxtRead read = ReadDiffTxtFileAt(Path, *cancelled);
            // The hashes are made on the reading worker too, so a comparison with the same options
            // finds them ready. A cancelled read skips this pass over the lines.
            if (read.Status == TDiffTxtRead::rsRead && !*cancelled)
                read.Hashes = {read.Text.Lines.Hashes(IgnoreCase, IgnoreWhiteSpace), IgnoreCase, IgnoreWhiteSpace};
            return read;
        } catch (const std::bad_alloc &) {
            return FailedRead(TDiffTxtRead::rsFailed, Path, QMDiffTooLarge());
        }
    });
    return {Path, std::move(future), std::move(cancelled)};
}

void TFrameDiffTxt::TakeReading(int side, TDiffTxtReading reading, bool quiet)
{
    // Drops the earlier read first, which also puts the label back as it was. The visibility noted
    // next is therefore that from before the whole chain of reads, not that of the reading
    // message.
    DropReading(side);
    TSide &s = FSides[side];
    // isHidden tells whether the label itself was hidden. isVisible would also be false while the
    // frame is not on screen yet.
    s.NoFileShownBeforeReading = !s.NoFileLabel->isHidden();
    s.NoFileLabel->setText(QMDiffReading().arg(reading.Path));
    s.NoFileLabel->setCursor(Qt::BusyCursor);
    s.NoFileLabel->show();
    s.NoFileLabel->raise();
    s.ReadCancelled = std::move(reading.Cancelled);
    s.Reader = new QFutureWatcher<TDiffTxtRead>(this);
    connect(s.Reader, &QFutureWatcherBase::finished, this,
            [this, side, path = reading.Path, quiet] { ReadingEnded(side, path, quiet); });
    // Set after the signal is connected, so that a read which has already ended, as one handed
    // over may have, still reports its end.
    s.Reader->setFuture(reading.Future);
}

bool TFrameDiffTxt::Reading() const
{
    return FSides[0].Reader || FSides[1].Reader;
}

// Gives up the side's read without waiting for it, or clears up after one that has ended. The
// side's lines stay untouched; only the label returns to its earlier state.
void TFrameDiffTxt::DropReading(int side)
{
    TSide &s = FSides[side];
    if (!s.Reader)
        return;
    // The comparison would wait for a result nobody wants any more. StopComparison notes that one
    // is still wanted, so CompareIfWanted can start it again after the next read.
    if (FComparisonAwaits[side])
        StopComparison();
    *s.ReadCancelled = true;
    s.Reader->disconnect(this);
    // Deleted later, not at once, because ReadingEnded calls this from within the watcher's own
    // signal.
    s.Reader->deleteLater();
    s.Reader = nullptr;
    s.ReadCancelled.reset();
    s.NoFileLabel->setCursor(Qt::PointingHandCursor);
    s.NoFileLabel->setText(QMDiffNoFileLoaded());
    s.NoFileLabel->setVisible(s.NoFileShownBeforeReading);
}

void TFrameDiffTxt::ReadingEnded(int side, const QString &path, bool quiet)
{
    TSide &s = FSides[side];
    // Copied, not taken: a comparison's worker may read it too.
    TDiffTxtRead read = s.Reader->future().result();
    // Cleared before DropReading, which would take a flag still set to mean that the comparison
    // has lost its source, and would stop it.
    const bool awaited = std::exchange(FComparisonAwaits[side], false);
    if (awaited && read.Status != TDiffTxtRead::rsRead)
        CompareOnceRead();
    DropReading(side);
    QString error;
    switch (read.Status) {
    // Nothing on the side changes: the earlier lines and name stay. Quiet reads, started while a
    // path is being typed, do not even report it, whereas a file that exists but cannot be read is
    // reported in both cases.
    case TDiffTxtRead::rsNoFile:
        if (!quiet)
            error = read.Error;
        break;
    case TDiffTxtRead::rsFailed:
        // A text read only in part is never compared as if it were whole.
        s.NoFileLabel->hide();
        s.FileName.clear();
        s.Identity = {};
        OpenStringList(side, {});
        // Written after OpenStringList, whose reset puts the no-file text into the path edit.
        SetEditPath(side, path);
        error = read.Error;
        break;
    case TDiffTxtRead::rsRead:
        ShowRead(side, path, read, awaited);
        break;
    }
    // A comparison that took its files as they were read holds only where
    // one started now would run, and one started now says why it cannot.
    if (awaited && FComparison && !ComparisonAwaitsRead() && !Comparable())
        CompareOnceRead();
    // The message lets other events run while it is open, and the frame may be destroyed in that
    // time.
    const QPointer<TFrameDiffTxt> self(this);
    if (!error.isEmpty())
        ShowMessage(error, tdiError);
    if (self)
        CompareIfWanted();
}

void TFrameDiffTxt::ShowRead(int side, const QString &path, TDiffTxtRead &read, bool awaited)
{
    TSide &s = FSides[side];
    s.NoFileLabel->hide();
    s.FileName = path;
    s.Identity = read.Identity;
    s.Format = read.Text.Format;
    // Read out before the lines are handed over to the side.
    const QString longest = read.Text.Lines.value(read.Text.Longest);
    // The views show the lines once a comparison that waited for them runs.
    TakeLines(side, std::move(read.Text.Lines), awaited);
    s.Hashes = std::move(read.Hashes);
    // TakeLines has cleared the old hashes and raised the generation, so the new ones are stored
    // after it and stamped with the number now in force. Any later change of the lines makes them
    // stale.
    s.Hashes.LinesGeneration = s.LinesGeneration;
    s.LoadedInfo = read.Info;
    const QFontMetrics metrics(s.Text->font());
    // Adds room of 100 pixels at 96 dpi, which becomes 150 at 144 dpi.
    s.LongestTextWidth = metrics.horizontalAdvance(DisplayLineText(longest)) + 100 * s.Text->logicalDpiX() / 96;
    FitTextColumn(side);
    s.EOLLabel->setText(EOLText(s.Format.EOLStyle));
    s.CodePageLabel->setText(CodePageText(s.Format.CharSet, side));
    SetEditPath(side, path);
}

// Runs when a read ends: the comparison asked for meanwhile starts once no
// side is read any more.
void TFrameDiffTxt::CompareIfWanted()
{
    const QPointer<TFrameDiffTxt> self(this);
    // The wish is cleared only when no side is being read. While the other read still runs it is
    // kept, and that read's end comes through here again.
    if (!Reading() && std::exchange(FCompareWanted, false))
        DoCompare();
    if (!self)
        return;
    // Lines read are given to the views after the comparison started, which
    // runs meanwhile.
    SetRowCounts();
    if (!Busy())
        Q_EMIT Idle();
}

void TFrameDiffTxt::OpenStringList1(const QStringList &List)
{
    DropReadingForList(0);
    OpenStringList(0, List);
}

void TFrameDiffTxt::OpenStringList2(const QStringList &List)
{
    DropReadingForList(1);
    OpenStringList(1, List);
}

void TFrameDiffTxt::DropReadingForList(int side)
{
    DropReading(side);
    // A comparison that waited for that read alone waits for none now, and
    // the views no longer wait for it either.
    if (!Reading())
        FCompareWanted = false;
}

void TFrameDiffTxt::OpenStringList(int side, const TDiffTxtLines &list)
{
    TakeLines(side, list);
    SetRowCounts();
}

// Replaces one side's lines. The comparison is stopped first unless it took this very read as its
// input; in that case its result will fit the new lines and it may go on.
void TFrameDiffTxt::TakeLines(int side, const TDiffTxtLines &list, bool keepComparison)
{
    if (!keepComparison)
        StopComparison();
    ResetSides(side == 0, side == 1);
    *FSides[side].Source = list;
    // Raised again although ResetSides has done so: the views may have been given the emptied side
    // under that number, and SetRowCounts must see that the rows differ now.
    ++FSides[side].LinesGeneration;
    ResetMarkup(side);
}

// Both watches stop and the results go whichever side is named, since they rest on both texts.
// Lines, hashes and the modified flag go only on the named sides. File names and identities are
// kept, and callers rely on that when they show or reload the path.
void TFrameDiffTxt::ResetSides(bool left, bool right)
{
    for (TSide &s : FSides) {
        s.Watch->Stop();
        s.Watch->SetFileName(QString());
    }
    ClearResults();
    for (int side = 0; side < 2; ++side) {
        if (side == 0 ? !left : !right)
            continue;
        TSide &s = FSides[side];
        s.Source->clear();
        ++s.LinesGeneration;
        s.Hashes = {};
        s.Modified = false;
        s.NoFileLabel->hide();
        SetEditPath(side, QMDiffNoFileLoaded());
    }
    SetRowCounts();
    ResetMarkup(0);
    ResetMarkup(1);
    for (QLabel *label : {stbLblDel, stbLblMod, stbLblAdd})
        label->clear();
    pbDiffSummary->HideMarker();
    pbDiffSummary->SetImage(QImage());
}

// Clears the shown diff only. A running comparison has a diff of its own and is not touched.
void TFrameDiffTxt::ClearResults()
{
    Diff->Clear();
    FHasResults = false;
}

void TFrameDiffTxt::SetEditPath(int side, const QString &text)
{
    QLineEdit *edit = FSides[side].PathEdit;
    edit->setToolTip(text);
    // Setting the same text again would move the cursor, which matters when the text is the path
    // the user has just typed.
    if (edit->text() == text)
        return;
    edit->setText(text);
    // Someone typing keeps the cursor where it is.
    if (!edit->hasFocus())
        edit->setCursorPosition(0);
}

// Views whose rows stand for what they stood for are left as they are: a
// reset of a view of a large text costs as much as its rows. While a
// comparison waits for a file being read the views keep their rows: the
// two reads end about together, and the first side's lines go to its
// views once the comparison has both.
void TFrameDiffTxt::SetRowCounts()
{
    if (FCompareWanted || ComparisonAwaitsRead())
        return;
    int widest = 0;
    for (TSide &s : FSides) {
        // With results both sides have one row per step of the diff. Without them each side has
        // its own count: texts of 10 and 12 lines give 10 and 12 rows, and 15 and 17 in the
        // line-number views.
        const int rows = FHasResults ? Diff->Count() : int(s.Source->size());
        // Names what the rows stand for: a certain result, or a certain state of the lines. An
        // equal row count alone would not show that the lines behind it were replaced.
        const TShownRows shown{FHasResults, FHasResults ? FResultsGeneration : s.LinesGeneration};
        widest = std::max(widest, int(s.Source->size()));
        if (shown == s.Shown && s.TextModel->rowCount() == rows && s.IndexModel->rowCount() == rows + 5)
            continue;
        s.Shown = shown;
        // What was current or selected stood for another row.
        for (QTableView *view : {s.Text, s.Index})
            view->selectionModel()->reset();
        s.TextModel->SetRowCount(rows);
        // The line-number view has no horizontal scroll bar and is therefore taller than the text.
        // The five spare rows, left blank by RowText, let it scroll on along with the end of the
        // text.
        s.IndexModel->SetRowCount(rows + 5);
        // Scroll ranges now, so that the views can follow each other at once.
        s.Text->doItemsLayout();
        s.Index->doItemsLayout();
    }
    // Measured by lines, not rows, as the highest number shown is a line count. 42 lines get the
    // minimum of three digits, 12345 lines get five. Both sides use the wider need, so their
    // columns match.
    const int digits = std::max(3, int(QString::number(widest).size()));
    const int width = QFontMetrics(VT1->font()).horizontalAdvance(QString(digits, u'9')) + 2 * VTTextMargin + 2;
    for (TSide &s : FSides) {
        s.Index->setFixedWidth(width);
        s.Index->setColumnWidth(0, width - 2 * s.Index->frameWidth());
    }
}

void TFrameDiffTxt::FitTextColumn(int side)
{
    // The column stretches over the view and never gets narrower than the
    // longest line.
    FSides[side].Text->horizontalHeader()->setMinimumSectionSize(std::max(FSides[side].LongestTextWidth, 1));
}

void TFrameDiffTxt::DoCompare()
{
    // Whatever ran before was based on lines or options that may have changed, so a new request
    // replaces it.
    StopComparison();
    // Runs at once: its worker takes the files as their reads end, with
    // no wait for the window's thread in between.
    if (Reading()) {
        RunComparison();
        return;
    }
    if (BothSidesOneFile()) {
        ShowMessage(QMDiffSamePath(), tdiWarning);
        return;
    }
    // With one side empty there is nothing to align, so no worker starts and the lines are shown
    // as they are.
    if (source1.isEmpty() || source2.isEmpty()) {
        FitTextColumn(0);
        FitTextColumn(1);
        return;
    }
    RunComparison();
    // While the diff runs on its worker the views show the texts unaligned,
    // never half a result; merges wait for it. Views of large texts take a
    // while to be given their rows: the worker runs meanwhile.
    ClearResults();
    // Not held back here: RunComparison has cleared FCompareWanted, and on this path the
    // comparison waits for no read.
    SetRowCounts();
    ResetMarkup(0);
    ResetMarkup(1);
}

namespace {

// A side as a comparison's worker gets it: the lines (and their hashes when
// they fit its options), or the read that will give them.
struct TComparedSide {
    TDiffTxtLines Lines;
    std::optional<QList<quint32>> Hashes;
    // Set only for a side still being read; Lines is then empty and Hashes is unset.
    std::optional<QFuture<TDiffTxtRead>> Read;
};

// On the comparison's worker: the side's lines and hashes, once its read
// has ended; false when the read gave no lines.
bool TakeComparedSide(const TComparedSide &side, bool ignoreCase, bool ignoreWhiteSpace, TDiffTxtLines &lines,
                      QList<quint32> &hashes)
{
    std::optional<QList<quint32>> ready = side.Hashes;
    lines = side.Lines;
    if (side.Read) {
        // Ended, not only with its result: the read's end is then told to
        // the window's thread before the comparison's.
        QFuture<TDiffTxtRead> reading = *side.Read;
        reading.waitForFinished();
        const TDiffTxtRead read = reading.result();
        if (read.Status != TDiffTxtRead::rsRead)
            return false;
        lines = read.Text.Lines;
        // The read may have been started under other options than this comparison. Its hashes are
        // taken only if both options and the number of lines agree; otherwise they are computed
        // from the lines on this worker.
        if (read.Hashes.IgnoreCase == ignoreCase && read.Hashes.IgnoreWhiteSpace == ignoreWhiteSpace
            && read.Hashes.Values.size() == lines.size())
            ready = read.Hashes.Values;
    }
    hashes = ready ? *std::move(ready) : lines.Hashes(ignoreCase, ignoreWhiteSpace);
    return true;
}

} // namespace

void TFrameDiffTxt::RunComparison()
{
    // Override cursors are stacked, so each one set here must be restored once: by StopComparison
    // for a dropped run, by ComparisonEnded for one that ran to its end.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FComparing = true;
    FCompareWanted = false;
    // The worker gets copies: loads and merges meanwhile change only the
    // frame's own lines, and the comparison they make stale is dropped.
    // The worker shares its diff with the frame: a cancelled comparison
    // keeps it until its worker ends, without the frame waiting for that.
    FRunningDiff = std::make_shared<TDiff>();
    const std::shared_ptr<TDiff> diff = FRunningDiff;
    FComparison = new QFutureWatcher<QImage>(this);
    connect(FComparison, &QFutureWatcher<QImage>::finished, this, &TFrameDiffTxt::ComparisonEnded);
    // Size and colours are noted now, because the worker draws with these. ShowResults compares
    // them with those in force then.
    FComparisonSummary = SummaryLayout();
    std::array<TComparedSide, 2> sides;
    for (int side = 0; side < 2; ++side) {
        const TSide &s = FSides[side];
        // Marks the sides whose lines this comparison will take from a running read. ReadingEnded
        // uses the flag to keep the comparison alive when those lines arrive.
        FComparisonAwaits[side] = s.Reader != nullptr;
        if (s.Reader)
            sides[side].Read = s.Reader->future();
        else
            sides[side] = {*s.Source, ReadyHashes(side), std::nullopt};
    }
    // Every pass over the lines runs here, so a large text never holds up
    // the window: the hashes, the diff and the overview strip's image.
    FComparison->setFuture(QtConcurrent::run([diff, sides, ignoreCase = FIgnoreCase,
                                              ignoreWhiteSpace = FIgnoreWhiteSpace, summary = FComparisonSummary] {
        // Works only on what was captured, not on the frame, which may be gone before it ends.
        // Each empty image returned means there is no picture to show; ComparisonEnded learns of a
        // cancel from the diff, not from the image.
        std::array<TDiffTxtLines, 2> texts;
        std::array<QList<quint32>, 2> hashes;
        for (int side = 0; side < 2; ++side)
            if (!TakeComparedSide(sides[side], ignoreCase, ignoreWhiteSpace, texts[side], hashes[side]))
                return QImage();
        if (diff->Cancelled())
            return QImage();
        // Equal hashes are confirmed by the texts, so different lines never
        // show as equal.
        diff->Execute(hashes[0], hashes[1], algNP, [&](int index1, int index2) {
            return texts[0].SameLine(index1, texts[1], index2, ignoreCase, ignoreWhiteSpace);
        });
        if (diff->Cancelled() || diff->Count() == 0)
            return QImage();
        return DiffSummaryImage(diff->CompareList(), summary.Width, summary.Height, summary.Colors);
    }));
}

// The names are tested first because two sides without a file have the same blank identity and
// would otherwise count as one file.
bool TFrameDiffTxt::BothSidesOneFile() const
{
    return !FSides[0].FileName.isEmpty() && !FSides[1].FileName.isEmpty() && FSides[0].Identity == FSides[1].Identity;
}

// The same conditions under which DoCompare runs with no read pending, but without its message.
// ReadingEnded asks it whether a comparison that ran ahead of the reads may stand.
bool TFrameDiffTxt::Comparable() const
{
    return !BothSidesOneFile() && !source1.isEmpty() && !source2.isEmpty();
}

// Swaps the running comparison for a wish. CompareIfWanted then calls DoCompare once nothing is
// being read, and DoCompare gives the user the reason if it cannot run.
void TFrameDiffTxt::CompareOnceRead()
{
    StopComparison();
    FCompareWanted = true;
}

std::optional<QList<quint32>> TFrameDiffTxt::ReadyHashes(int side) const
{
    const TSide &s = FSides[side];
    const TDiffTxtHashes &hashes = s.Hashes;
    // A merge that replaces a line leaves the number of lines as it was, so the size alone would
    // not reveal stale hashes. If they were stamped with generation 7 and the merge made it 8,
    // they are refused.
    if (hashes.LinesGeneration != s.LinesGeneration || hashes.IgnoreCase != FIgnoreCase
        || hashes.IgnoreWhiteSpace != FIgnoreWhiteSpace || hashes.Values.size() != s.Source->size())
        return std::nullopt;
    return hashes.Values;
}

void TFrameDiffTxt::StopComparison()
{
    if (!FComparison)
        return;
    // Asked before the flags are cleared below, or the answer would be lost. A comparison dropped
    // while it still waited for a file has not been served and is remembered as wanted.
    if (ComparisonAwaitsRead())
        FCompareWanted = true;
    FComparisonAwaits = {};
    FRunningDiff->Cancel();
    // Disconnected so that the end of the abandoned worker does not reach ComparisonEnded, which
    // would take it for the end of a newer run.
    FComparison->disconnect(this);
    FComparison->deleteLater();
    FComparison = nullptr;
    FRunningDiff.reset();
    FComparing = false;
    QApplication::restoreOverrideCursor();
}

void TFrameDiffTxt::ComparisonEnded()
{
    const QImage summary = FComparison->result();
    FComparison->deleteLater();
    FComparison = nullptr;
    // Moving the pointer out leaves FRunningDiff empty, so a Cancel that comes later has no effect
    // on the results now shown.
    std::shared_ptr<TDiff> result = std::move(FRunningDiff);
    FComparing = false;
    QApplication::restoreOverrideCursor();
    for (TSide &s : FSides)
        SetPathPanelColor(s, FClrThemeBackGround);
    const QPointer<TFrameDiffTxt> self(this);
    // A run ended through Cancel arrives here too. Its partial diff is discarded and the views
    // stay on the unaligned texts.
    if (!result->Cancelled()) {
        // The worker's diff holds the results from now on.
        FShownDiff = std::move(result);
        // The assignment above may have freed the diff this raw pointer named, so it is set anew
        // before anything reads it.
        Diff = FShownDiff.get();
        ShowResults(summary);
    }
    if (self && !Busy())
        Q_EMIT Idle();
}

void TFrameDiffTxt::ShowResults(const QImage &summary)
{
    // Both are set before SetRowCounts, which decides by them whether to use the diff's rows and
    // whether the views already show them.
    FHasResults = true;
    ++FResultsGeneration;
    SetRowCounts();
    for (TSide &s : FSides)
        s.MarkupRows = Diff->Count();
    FocusFirstDiff();
    const TDiffStats stats = Diff->DiffStats();
    stbLblMod->setText(u' ' + QMDiffModified() + u' ' + QString::number(stats.modifies));
    stbLblAdd->setText(u' ' + QMDiffRightOnly() + u' ' + QString::number(stats.adds));
    stbLblDel->setText(u' ' + QMDiffLeftOnly() + u' ' + QString::number(stats.deletes));
    for (TSide &s : FSides) {
        s.Text->viewport()->update();
        s.Index->viewport()->update();
    }
    // The worker's image, unless the strip or its colours changed meanwhile.
    if (SummaryLayout() == FComparisonSummary && !summary.isNull())
        ShowSummary(summary);
    else
        BuildSummaryBitmap();
    // Brings the right side and both line-number views to the left side's position.
    ScrollSync(0, 0, 0);
    // Applied after FocusFirstDiff, which has scrolled to the first difference: after a merge the
    // user is to stay at the place where it was done. Used once and then forgotten.
    if (FKeptOffset) {
        FSides[FKeptOffset->first].Text->verticalScrollBar()->setValue(FKeptOffset->second);
        FKeptOffset.reset();
    }
    // ResetSides stopped the watches and cleared their names, so they are armed again here, each
    // for a side that has a file.
    for (TSide &s : FSides) {
        s.Watch->SetFileName(s.FileName);
        if (!s.FileName.isEmpty())
            s.Watch->Start();
    }
    const QPointer<TFrameDiffTxt> self(this);
    if (stats.modifies == 0 && stats.adds == 0 && stats.deletes == 0)
        ShowMessage(QMDiffNoDiffInFiles(), tdiInformation);
    if (self)
        Q_EMIT ComparisonFinished();
}

// Unlike StopComparison this keeps the watcher connected. The worker ends at its next check, and
// ComparisonEnded then restores the cursor and drops the result.
void TFrameDiffTxt::Cancel()
{
    if (FRunningDiff)
        FRunningDiff->Cancel();
}

QString TFrameDiffTxt::RowText(int Side, bool LineNumbers, int Row) const
{
    const TSide &s = FSides[Side];
    // These are the spare rows that SetRowCounts adds to the line-number view.
    if (LineNumbers && Row >= s.TextModel->rowCount())
        return {};
    if (!FHasResults)
        return LineNumbers ? QString::number(Row + 1) : s.Source->value(Row);
    const TCompareRec rec = Diff->GetCompare(Row);
    // An added line is missing on the left and a deleted one on the right, so that side shows a
    // blank row there. It keeps equal lines level with each other.
    if (rec.Kind == (Side == 0 ? ckAdd : ckDelete))
        return {};
    const int line = Side == 0 ? rec.oldIndex1 : rec.oldIndex2;
    return LineNumbers ? QString::number(line + 1) : s.Source->value(line);
}

TChangeKind TFrameDiffTxt::KindOf(int row) const
{
    // Without results every row counts as equal, so the searches for a difference find none.
    return FHasResults ? Diff->GetCompare(row).Kind : ckNone;
}

// The right view can speak for both, because SyncSelection gives the two the same current row
// where both have it.
int TFrameDiffTxt::FocusedRow() const
{
    const QModelIndex current = VT2->currentIndex();
    return current.isValid() ? current.row() : -1;
}

bool TFrameDiffTxt::FocusDiffRow(int row)
{
    // The callers pass -1 when their search found nothing, so all of them share this beep and the
    // false result.
    if (row < 0 || row >= VT2->model()->rowCount()) {
        Beep();
        return false;
    }
    // SyncSelection only adds to the selection, so the old one has to be cleared first.
    VT2->selectionModel()->clearSelection();
    SyncSelection(VT2, row, true);
    return true;
}

bool TFrameDiffTxt::FindText(const QString &Text)
{
    const int rows = VT2->model()->rowCount();
    if (Text.isEmpty() || rows == 0)
        return false;
    // From the row after the focused one, round to it again.
    const int start = FocusedRow() + 1;
    for (int step = 0; step < rows; ++step) {
        const int row = (start + step) % rows;
        if (RowText(0, false, row).contains(Text, Qt::CaseInsensitive)
            || RowText(1, false, row).contains(Text, Qt::CaseInsensitive)) {
            VT2->selectionModel()->clearSelection();
            SyncSelection(VT2, row, true);
            return true;
        }
    }
    return false;
}

bool TFrameDiffTxt::FocusFirstDiff()
{
    const int rows = VT2->model()->rowCount();
    int row = 0;
    while (row < rows && KindOf(row) == ckNone)
        ++row;
    return FocusDiffRow(row < rows ? row : -1);
}

bool TFrameDiffTxt::FocusLastDiff()
{
    int row = VT2->model()->rowCount() - 1;
    while (row >= 0 && KindOf(row) == ckNone)
        --row;
    return FocusDiffRow(row);
}

bool TFrameDiffTxt::FocusNextDiff()
{
    const int rows = VT2->model()->rowCount();
    int row = FocusedRow();
    if (row < 0)
        return FocusDiffRow(-1);
    // First leaves the block of differences the focus is in, then skips equal rows. If rows 1 and
    // 2 are modified, 3 is equal and 4 is added, the focus goes from 1 to 4. Only an equal row
    // ends a block, so neighbouring differences of several kinds are one stop.
    while (row < rows && KindOf(row) != ckNone)
        ++row;
    while (row < rows && KindOf(row) == ckNone)
        ++row;
    return FocusDiffRow(row < rows ? row : -1);
}

bool TFrameDiffTxt::FocusPrevDiff()
{
    int row = FocusedRow();
    if (row < 0)
        return FocusDiffRow(-1);
    // The mirror of FocusNextDiff, which lands on the last row of the block before: if rows 1 and
    // 2 are modified and 3 is equal, it goes from 4 to 2.
    while (row >= 0 && KindOf(row) != ckNone)
        --row;
    while (row >= 0 && KindOf(row) == ckNone)
        --row;
    return FocusDiffRow(row);
}

// Copies the current row and the selection of one text view to the other. Setting them raises the
// same signals that led here, and FChanging makes those nested calls return at once.
void TFrameDiffTxt::SyncSelection(QTableView *tree, int row, bool scroll)
{
    if (FChanging || (tree != VT1 && tree != VT2))
        return;
    const int rows = tree->model()->rowCount();
    if (rows == 0)
        return;
    if (row < 0)
        row = 0;
    if (row >= rows)
        return;
    const QModelIndex index = tree->model()->index(row, 0);
    {
        FChanging = true;
        const auto done = qScopeGuard([this] { FChanging = false; });
        tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTableView *other = tree == VT1 ? VT2 : VT1;
        QItemSelectionModel *otherSelection = other->selectionModel();
        otherSelection->clearSelection();
        const int otherRows = other->model()->rowCount();
        if (row < otherRows)
            otherSelection->setCurrentIndex(other->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QItemSelection same;
        for (const QItemSelectionRange &range : tree->selectionModel()->selection()) {
            // Without results the sides may differ in length. If rows 8 to 11 are selected and the
            // other side has 10 rows, it gets rows 8 and 9; a range wholly beyond its end is left
            // out.
            const int bottom = std::min(range.bottom(), otherRows - 1);
            if (range.top() <= bottom)
                same.select(other->model()->index(range.top(), 0), other->model()->index(bottom, 0));
        }
        otherSelection->select(same, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Outside the guard, so that the other side follows the scroll.
    if (scroll)
        tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void TFrameDiffTxt::ScrollSync(int side, int deltaX, int deltaY)
{
    if (FChanging)
        return;
    FChanging = true;
    const auto done = qScopeGuard([this] { FChanging = false; });
    TSide &s = FSides[side];
    TSide &other = FSides[1 - side];
    s.Index->verticalScrollBar()->setValue(s.Text->verticalScrollBar()->value());
    // Only aligned texts scroll together. Without results a row number means unrelated lines on
    // the two sides, so just the side's own line numbers follow.
    if (FHasResults) {
        other.Text->verticalScrollBar()->setValue(s.Text->verticalScrollBar()->value());
        other.Text->horizontalScrollBar()->setValue(s.Text->horizontalScrollBar()->value());
        other.Index->verticalScrollBar()->setValue(s.Text->verticalScrollBar()->value());
        UpdateViewportMarker(side == 1);
    }
    Q_EMIT OnScrolledView(s.Text, deltaX, deltaY);
}

void TFrameDiffTxt::MergeLTR(int Row)
{
    MergeInto(1, Row);
}

void TFrameDiffTxt::MergeRTL(int Row)
{
    MergeInto(0, Row);
}

// Changes the receiving side's lines for one step of the diff and leaves the diff itself as it
// was. Afterwards its indexes no longer fit the lines beyond this step, which is why CopyDiff
// works from the end and compares again.
void TFrameDiffTxt::MergeInto(int target, int row)
{
    if (FComparing || !FHasResults || row < 0 || row >= Diff->Count())
        return;
    const TDiffTxtLines &from = *FSides[1 - target].Source;
    TDiffTxtLines &into = *FSides[target].Source;
    const TCompareRec rec = Diff->GetCompare(row);
    const int fromLine = target == 1 ? rec.oldIndex1 : rec.oldIndex2;
    const int intoLine = target == 1 ? rec.oldIndex2 : rec.oldIndex1;
    // The kind whose line exists only on the receiving side, and the one
    // whose line exists only on the giving side.
    const TChangeKind onlyInto = target == 1 ? ckAdd : ckDelete;
    const TChangeKind onlyFrom = target == 1 ? ckDelete : ckAdd;
    // The giving side has no such line, so copying its state means removing the line here.
    if (rec.Kind == onlyInto) {
        if (intoLine >= 0 && intoLine < into.size())
            into.removeAt(intoLine);
    } else if (rec.Kind == onlyFrom) {
        // A line missing here has no position of its own, so it goes in front of the next step
        // that has one. With rows 4 and 5 present only on the giving side and row 6 at index 4
        // here, row 5 is inserted at 4, and then row 4 also at 4. That puts them in the right
        // order.
        int next = row + 1;
        while (next < Diff->Count() && Diff->GetCompare(next).Kind == onlyFrom)
            ++next;
        const QString line = from.value(fromLine);
        if (next < Diff->Count()) {
            const TCompareRec at = Diff->GetCompare(next);
            into.insert(std::clamp<qsizetype>(target == 1 ? at.oldIndex2 : at.oldIndex1, 0, into.size()), line);
        } else {
            into.append(line);
        }
    } else if (rec.Kind == ckModify && intoLine >= 0 && intoLine < into.size()) {
        into.replace(intoLine, from.value(fromLine));
    }
    // The lines have changed, so hashes and shown rows kept under the old number no longer count
    // as theirs.
    ++FSides[target].LinesGeneration;
    FSides[target].Modified = true;
}

void TFrameDiffTxt::CopyDiffLTR(bool OnlySelectedDiff)
{
    CopyDiff(1, OnlySelectedDiff);
}

void TFrameDiffTxt::CopyDiffRTL(bool OnlySelectedDiff)
{
    CopyDiff(0, OnlySelectedDiff);
}

void TFrameDiffTxt::CopyDiff(int target, bool onlySelected)
{
    if (FComparing || !FHasResults)
        return;
    // The selection is taken from the giving side, the one whose lines are copied.
    QTableView *walked = FSides[1 - target].Text;
    const TDiffTxtLines before = *FSides[target].Source;
    const bool wasModified = FSides[target].Modified;
    // Backwards, so that the steps not yet merged keep their positions.
    for (int row = Diff->Count() - 1; row >= 0; --row) {
        if (!onlySelected || walked->selectionModel()->isRowSelected(row, {}))
            MergeInto(target, row);
    }
    // A real copy is needed: OpenStringList empties the side's own lines before it reads its
    // argument. The scroll position is noted next for the same reason, since new lines rebuild the
    // rows.
    const TDiffTxtLines merged = *FSides[target].Source;
    const int offset = walked->verticalScrollBar()->value();
    OpenStringList(target, merged);
    // OpenStringList has cleared the flag, and MergeInto sets it even for a step that changes
    // nothing. So it is worked out from the texts, and earlier unsaved merges still count.
    FSides[target].Modified = wasModified || merged != before;
    SetEditPath(target, FSides[target].FileName);
    DoCompare();
    // Set after DoCompare, whose results arrive later through the event loop; ShowResults then
    // applies it.
    FKeptOffset = std::pair(1 - target, offset);
}

bool TFrameDiffTxt::Modified1() const
{
    return FSides[0].Modified;
}

bool TFrameDiffTxt::Modified2() const
{
    return FSides[1].Modified;
}

bool TFrameDiffTxt::SaveFile1(const QString &Path)
{
    return SaveFile(0, Path);
}

bool TFrameDiffTxt::SaveFile2(const QString &Path)
{
    return SaveFile(1, Path);
}

// Writes the side's lines in the form noted when the file was read, to its own file if no path is
// given. Returns false without a target, when the user declines, and when writing fails; the lines
// and the modified flag are then left alone.
bool TFrameDiffTxt::SaveFile(int side, const QString &path)
{
    TSide &s = FSides[side];
    const QString target = path.isEmpty() ? s.FileName : path;
    if (target.isEmpty())
        return false;
    // Saving over the side's own file asks too. The answer No is preselected, and the note about
    // changed forms appears only if the file cannot be written back just as it was read.
    if (struct stat existing {}; platform::StatPath(target, existing)) {
        TTaskDialog question;
        question.Content = QMDiffConfirmOverwrite().arg(target);
        if (!s.Format.RoundTrips)
            question.Content += u'\n' + QMDiffFormChanges();
        if (question.Execute(cbYes | cbNo, mrNo, {}, tdiWarning, tfiNone, 0, 0, this) != mrYes)
            return false;
    }
    // Our own write is no change to report.
    const bool watching = s.Watch->Enabled();
    s.Watch->Stop();
    // Runs on each way out, also after a failed write. It reads the name only then, so after a
    // successful save under a new name the new file is watched.
    const auto rewatch = qScopeGuard([&s, watching] {
        if (watching) {
            s.Watch->SetFileName(s.FileName);
            s.Watch->Start();
        }
    });
    QString error;
    if (!WriteFileWhole(target, EncodeDiffTxtLines(s.Source->toStringList(), s.Format), error)) {
        ShowMessage(QMDiffCannotSave().arg(target, error), tdiError);
        return false;
    }
    s.FileName = target;
    // The target may be another file than the one loaded, so its identity is read anew;
    // BothSidesOneFile would otherwise judge by the old one.
    s.Identity = {};
    if (struct stat written {}; platform::StatPath(target, written))
        s.Identity = {quint64(written.st_dev), quint64(written.st_ino)};
    // Refreshed before the watch restarts, so FileWatchChange compares later states with what was
    // written here.
    s.LoadedInfo = viewer::ReadWatchedFileInfo(target);
    s.Modified = false;
    // The file now holds a single form of line breaks and characters, so the next save needs no
    // such note.
    s.Format.RoundTrips = true;
    SetEditPath(side, target);
    return true;
}

void TFrameDiffTxt::SaveDiffReport(const QString &Path)
{
    const auto reportFile = [this](int side) {
        const TSide &s = FSides[side];
        TDiffReportFile file;
        file.FileName = s.FileName;
        if (!s.FileName.isEmpty())
            file.Modified = ModificationTime(s.FileName);
        file.Lines = *s.Source;
        file.LineBreak = s.Format.LineBreak.toUtf8();
        file.FinalLineBreak = s.Format.FinalLineBreak;
        return file;
    };
    QList<TCompareRec> steps;
    if (FHasResults) {
        steps = Diff->CompareList();
    } else {
        // Without a comparison (one side empty) the report still tells the
        // whole difference.
        TDiff diff;
        const auto hashes = [this](int side) {
            const std::optional<QList<quint32>> ready = ReadyHashes(side);
            // Hashes are reused where they still fit the lines and options. Otherwise they are
            // computed here, and like the diff itself that happens on the calling thread.
            return ready ? *ready : FSides[side].Source->Hashes(FIgnoreCase, FIgnoreWhiteSpace);
        };
        diff.Execute(hashes(0), hashes(1), algNP, [this](int index1, int index2) {
            return source1.SameLine(index1, source2, index2, FIgnoreCase, FIgnoreWhiteSpace);
        });
        steps = diff.CompareList();
    }
    const QByteArray report = BuildDiffReport(reportFile(0), reportFile(1), steps);
    QString error;
    // Failure is thrown with the path and the reason, not shown in a message as SaveFile does; the
    // caller has to catch it.
    if (!WriteFileWhole(Path, report, error))
        throw EDiffTxtError(QMDiffCannotWriteReport().arg(Path, error).toStdString());
}

void TFrameDiffTxt::FileWatchChange(int side)
{
    TSide &s = FSides[side];
    // A change reported after the watch was stopped belongs to texts that
    // are gone, and one that left the file as it was read is none.
    if (FComparing || s.Watch->FileName().isEmpty()
        || !viewer::WatchedFileChanged(s.LoadedInfo, viewer::ReadWatchedFileInfo(s.FileName), s.Watch->Options()))
        return;
    TTaskDialog question;
    question.Content = QMViewConfirmFileChanged();
    if (s.Modified)
        question.Content += u'\n' + QMDiffUnsavedMerges();
    if (question.Execute(cbYes | cbNo, mrYes, {}, tdiInformation, tfiNone, 0, 0, this) != mrYes)
        return;
    s.Watch->Stop();
    s.Watch->SetFileName(QString());
    ResetSides(side == 0, side == 1);
    // Still the old name, as ResetSides does not clear it.
    const QString fileName = s.FileName;
    OpenFile(side, fileName);
    // OpenFile has only started the read. DoCompare finds it running and starts a comparison that
    // waits for it, so no further step is needed when the file arrives.
    DoCompare();
}

void TFrameDiffTxt::SetIgnoreCase(bool Value)
{
    FIgnoreCase = Value;
    CompareWithNewOptions();
}

void TFrameDiffTxt::SetIgnoreWhiteSpace(bool Value)
{
    FIgnoreWhiteSpace = Value;
    CompareWithNewOptions();
}

void TFrameDiffTxt::CompareWithNewOptions()
{
    // The old alignment was made under the old options. It goes before DoCompare, which may return
    // without starting a run and would then leave it on show.
    ClearResults();
    SetRowCounts();
    ResetMarkup(0);
    ResetMarkup(1);
    DoCompare();
}

void TFrameDiffTxt::SetBinaryMode(bool Value)
{
    if (Value == FBinaryMode)
        return;
    FBinaryMode = Value;
    const QString file1 = FSides[0].FileName;
    const QString file2 = FSides[1].FileName;
    OpenFile1(file1);
    OpenFile2(file2);
}

QString TFrameDiffTxt::File1() const
{
    return FSides[0].FileName;
}

QString TFrameDiffTxt::File2() const
{
    return FSides[1].FileName;
}

const TDiffTxtFileFormat &TFrameDiffTxt::Format1() const
{
    return FSides[0].Format;
}

const TDiffTxtFileFormat &TFrameDiffTxt::Format2() const
{
    return FSides[1].Format;
}

void TFrameDiffTxt::ChooseFile(int side)
{
    const TSide &s = FSides[side];
    QFileDialog dialog(this, side == 0 ? QMDiffSelectLeftFile() : QMDiffSelectRightFile(),
                       s.FileName.isEmpty() ? QString() : QFileInfo(s.FileName).absolutePath());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setIconProvider(&foundation::PlainFileIconProvider());
    if (ShowHiddenSystem)
        dialog.setFilter(dialog.filter() | QDir::Hidden | QDir::System);
    // A cancelled dialog leaves the side as it is.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        OpenFile(side, dialog.selectedFiles().constFirst());
}

void TFrameDiffTxt::PathEdited(int side)
{
    // Runs on each keystroke. Half-typed names mostly match no file and are passed over quietly,
    // and a newer read drops the one before. An empty field opens nothing, and typing back to the
    // loaded name does not read it again.
    const QString typed = FSides[side].PathEdit->text().trimmed();
    if (typed != FSides[side].FileName.trimmed())
        OpenFile(side, typed, true);
}

// Blocks until the user answers while other events go on, so the frame may be gone afterwards;
// ReadingEnded and ShowResults check that with a QPointer.
void TFrameDiffTxt::ShowMessage(const QString &text, int icon) const
{
    TTaskDialog message;
    message.Content = text;
    message.Execute(cbOK, mrOk, {}, TTaskDialogIcon(icon), tfiNone, 0, 0, const_cast<TFrameDiffTxt *>(this));
}

void TFrameDiffTxt::SetPathPanelColor(TSide &side, TColor color)
{
    // Changing the palette is enough to colour the panel, because BuildSide lets it fill its own
    // background.
    QPalette palette = side.PathPanel->palette();
    palette.setColor(QPalette::Window, ColorToQColor(color));
    side.PathPanel->setPalette(palette);
}

void TFrameDiffTxt::ApplySplitterRatio()
{
    const int total = SpTBXSplitter1->width() - SpTBXSplitter1->handleWidth();
    if (total <= 0)
        return;
    // The right side gets what is left, so rounding loses no pixel: 1001 pixels at 50 percent give
    // 500 and 501.
    const int left = total * FSplitterRatioPerc / 100;
    SpTBXSplitter1->setSizes({left, total - left});
}

void TFrameDiffTxt::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ApplySplitterRatio();
    ScrollSync(0, 0, 0);
}

bool TFrameDiffTxt::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // One cast serves both events, as QDragEnterEvent derives from QDragMoveEvent.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (DroppedFile(drag->mimeData()).isEmpty()) {
            drag->ignore();
        } else {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        }
        // Handled here in either case, so that a path edit does not insert the dropped address as
        // text.
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QString path = DroppedFile(drop->mimeData());
        if (!path.isEmpty()) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            OpenFile(&SideOf(watched) == &FSides[0] ? 0 : 1, path);
        }
        return true;
    }
    case QEvent::FocusIn:
        if (watched == VT1 || watched == VT2) {
            SetPathPanelColor(SideOf(watched), FClrThemeFocusedBackGround);
        }
        break;
    case QEvent::FocusOut:
        if (watched == VT1 || watched == VT2)
            SetPathPanelColor(SideOf(watched), FClrThemeBackGround);
        break;
    case QEvent::KeyRelease:
        if (watched == VT1 || watched == VT2) {
            auto *tree = static_cast<QTableView *>(watched);
            SyncSelection(tree, tree->currentIndex().row(), false);
        }
        break;
    case QEvent::MouseButtonPress:
        if (watched == lblNoFileA || watched == lblNoFileB) {
            // While a file is being read the label shows its progress text, and a click on it is
            // swallowed without opening the file dialog.
            if (!SideOf(watched).Reader)
                ChooseFile(watched == lblNoFileA ? 0 : 1);
            return true;
        }
        break;
    case QEvent::Resize:
        // The viewport's own resize: the view's comes before it lays out its viewport.
        if (watched == VT1->viewport() || watched == VT2->viewport())
            SideOf(watched).NoFileLabel->setGeometry(static_cast<QWidget *>(watched)->geometry());
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tools
