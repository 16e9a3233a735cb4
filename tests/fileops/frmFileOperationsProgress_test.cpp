/*
 * Drives the file operation progress window and the workers behind it through whole operations,
 * and checks its texts, questions, taskbar state and lifetime. A worker runs on its own thread and
 * holds the control of its window: through it the worker reports figures, asks questions and
 * learns of a pause or a cancel. The window lives on the test's thread, so that thread has to
 * process events while it waits for most outcomes. Answer hooks stand in for the user and are
 * global, which is why they are cleared again after use. The count of open operations is global
 * too, so tests compare it with the value they started from. Once a worker has been attached to a
 * window, the window goes away with the worker.
 */
#include "fileops/frmFileOperationsProgress.h"

#include "fileops/trdFileOperations.h"

#include "fileops/uNotificationPopup.h"
#include "fileops/uNotificationPopupForm.h"
#include "foundation/SynTaskDialogVNX.h"
#include "support/EndAlertsClosed.h"
#include "support/EventWait.h"
#include "shell/MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>

using namespace fileops;

namespace {

// Compared word for word with the content of the dialog, so it has to change together with the
// wording the window uses.
const QString AbortQuestion = QStringLiteral("Are you sure you want to abort the operation?");

// A worker that takes steps until it is cancelled or has taken Limit.
class TStepWorker : public TThreadWithDesktopAlert {
public:
    // A Limit of a few steps gives a worker that ends by itself. The largest int gives one that,
    // at about a millisecond a step, can only end within a test by being cancelled.
    TStepWorker(PFileOpControl Control, int Limit, TEndOfOperationKind Kind = eokCopy)
        : FControl(std::move(Control))
        , FLimit(Limit)
        , FKind(Kind)
    {
    }
    // The thread has to be over before the members go, because run() still reads FControl and
    // FLimit. The base class destructor would come too late for that, as the members of this class
    // are destroyed before it runs.
    ~TStepWorker() override { CancelAndWait(); }
    TEndOfOperationKind EndOfOperationKind() const override { return FKind; }

    // Written by the worker and read by the test's thread while the work goes on, hence atomic.
    std::atomic<int> Steps{0};

protected:
    void run() override
    {
        // The control is consulted before each step and not within one. A pause or cancel that
        // comes during a step therefore lets that step finish, so the count can still rise by one
        // afterwards.
        while (Steps < FLimit && !FControl->CheckPauseAndCancel()) {
            ++Steps;
            QThread::msleep(1);
        }
    }

private:
    PFileOpControl FControl;
    const int FLimit;
    const TEndOfOperationKind FKind;
};

// A worker that asks one question and keeps the answer.
class TAskingWorker : public TThreadWithDesktopAlert {
public:
    explicit TAskingWorker(PFileOpControl Control)
        : FControl(std::move(Control))
    {
    }
    // Cancels first and then waits: a worker blocked in Ask() would otherwise hold up the
    // destruction for as long as its question stays unanswered.
    ~TAskingWorker() override { CancelAndWait(); }
    // Stays at -1 until Ask() has returned, so a question that was never answered cannot be taken
    // for an answer.
    std::atomic<int> Answer{-1};

protected:
    // Ask() blocks this thread until the question is answered or the operation is cancelled. In
    // both cases it returns a value, which is what the tests compare.
    void run() override
    {
        TConfirmQuestion question;
        question.Buttons = {btYes, btNo, btCancel, btYesToAll, btNoToAll};
        question.DialogType = dtConfirmation;
        question.Text = QStringLiteral("Overwrite b.txt?");
        Answer = FControl->Ask(question);
    }

private:
    PFileOpControl FControl;
};

// Counts the times a widget is shown.
class TShowCounter : public QObject {
public:
    int Shows = 0;
    // Adds one for a Show event and nothing for others, as the comparison converts to 1 or 0.
    // Returning false lets the event go on to the widget, which behaves as if nobody were
    // watching.
    bool eventFilter(QObject *, QEvent *event) override
    {
        Shows += event->type() == QEvent::Show;
        return false;
    }
};

// Answers the abort question with Answer and notes whether the work was
// paused while it was asked.
struct TAbortAnswer {
    // The hook captures this, so the object must stay where it was built for as long as the hook
    // is installed. It has to exist before the click or key press that raises the question,
    // because the dialog is answered within that call.
    explicit TAbortAnswer(int Answer, const PFileOpControl &Control)
    {
        foundation::SetTaskDialogAnswerHook([this, Answer, Control](const foundation::TTaskDialogQuestion &q) {
            Questions << q.Dialog.Content;
            // Read inside the hook, the one moment at which the question is open. After the answer
            // the window has already resumed or cancelled the work.
            PausedWhileAsked = Control->IsPaused();
            foundation::TTaskDialogAnswer answer;
            answer.Answer = Answer;
            return answer;
        });
    }
    // Clears the hook, whoever set it. Two of these objects must therefore not overlap, or the end
    // of the first takes away the answer of the second.
    ~TAbortAnswer() { foundation::SetTaskDialogAnswerHook({}); }
    QStringList Questions;
    bool PausedWhileAsked = false;
};

// Hands Worker to Window as its running operation and starts it; the window
// shows first when ShowFirst.
void StartWorkerOf(TfrmFileOpProgr *Window, TThreadWithDesktopAlert &Worker, bool ShowFirst = false)
{
    // The worker is attached and the running flag raised before the start, so that whatever the
    // worker sends, even one that ends at once, finds the window prepared.
    Window->SetCurrentThread(&Worker);
    Window->ThreadRunning = true;
    if (ShowFirst)
        Window->show();
    Worker.start();
}

} // namespace

// Speed is in whole KB per second, rounded down: 4194304 bytes are 4096 KB, over 2000 ms that
// makes 2048, while 1023 bytes in a second make 0. A time of zero or less gives 0 instead of a
// division by zero. The remaining time is the reverse calculation in milliseconds, with 0 for a
// speed of 0.
TEST(FileOpProgress, TransferSpeedAndTimeLeft)
{
    struct TSpeed {
        qint64 Ms, Bytes, KBs;
    };
    // Half the largest 64-bit value: multiplying it by 1000 before dividing would overflow, so
    // this case fails if the calculation takes its steps in that order.
    const qint64 big = std::numeric_limits<qint64>::max() / 2;
    for (const TSpeed &c : {TSpeed{2000, 4194304, 2048}, TSpeed{0, 4194304, 0}, TSpeed{-5, 4194304, 0},
                            TSpeed{1000, 1023, 0}, TSpeed{1, 1024, 1000}, TSpeed{1000, 0, 0},
                            TSpeed{1000, big, big / 1024}})
        EXPECT_EQ(CalcTransfertDebit(c.Ms, c.Bytes), c.KBs) << c.Ms << " ms " << c.Bytes << " B";

    struct TLeft {
        qint64 Bytes, KBs, Ms;
        const char *Text;
    };
    // The text cuts fractions of a second, so 500 ms read 00:00:00, and its hours run past a day:
    // 90000 seconds read 25:00:00. In the last case bytes times 1000 would overflow, so the
    // expected value is put together from the whole KB and the remaining 1023 bytes, which add 999
    // ms. It has no text to compare.
    for (const TLeft &c : {TLeft{4194304, 2048, 2000, "00:00:02"}, TLeft{4194304, 0, 0, "00:00:00"},
                           TLeft{1024, 1, 1000, "00:00:01"}, TLeft{512, 1, 500, "00:00:00"},
                           TLeft{0, 100, 0, "00:00:00"}, TLeft{3723LL * 1024, 1, 3723000, "01:02:03"},
                           TLeft{90000LL * 1024 * 10, 10, 90000000, "25:00:00"},
                           TLeft{std::numeric_limits<qint64>::max(), 1, std::numeric_limits<qint64>::max() / 1024 * 1000
                                                                            + 1023 * 1000 / 1024,
                                 nullptr}}) {
        EXPECT_EQ(CalcRemainingTime(c.Bytes, c.KBs), c.Ms) << c.Bytes << " B at " << c.KBs;
        if (c.Text) {
            EXPECT_EQ(FormatRemainingTime(c.Ms), QLatin1String(c.Text)) << c.Ms;
        }
    }
}

// The header depends on the kind of work alone, while the message depends on the outcome: either
// of the two flags is enough for the failure text and for marking the alert as a failure.
TEST(FileOpProgress, EndAlertNamesTheWorkAndItsOutcome)
{
    // The header starts with the application's display name, so the name is set to a known value
    // first.
    QApplication::setApplicationDisplayName(QStringLiteral("Quillenmark"));
    const QList<QPair<TEndOfOperationKind, const char *>> kinds = {
        {eokCopy, "Copy finished"},
        {eokMove, "Move finished"},
        {eokRecycle, "Move to Recycle Bin finished"},
        {eokKill, "Delete finished"},
        {eokShortcut, "Shortcut creation finished"},
        {eokExtract, "Extraction finished"},
        {eokInsert, "Insertion finished"},
        {eokRename, "Rename finished"},
        {eokCreateDir, "Folder creation finished"},
        {eokOther, "Operation finished"},
    };
    const QString success = QStringLiteral("The operation completed successfully");
    const QString failure = QStringLiteral("The operation has been aborted or has encountered a problem.");
    for (const auto &[kind, text] : kinds) {
        const QString header = QStringLiteral("Quillenmark - ") + QLatin1String(text);
        EXPECT_EQ(EndOfOperationAlert({kind, false, false}), (TEndOfOperationAlert{header, success, false}));
        EXPECT_EQ(EndOfOperationAlert({kind, true, false}), (TEndOfOperationAlert{header, failure, true}));
        EXPECT_EQ(EndOfOperationAlert({kind, false, true}), (TEndOfOperationAlert{header, failure, true}));
    }

    const QString cut = QStringLiteral("/src/big.bin was cut short by a full disk: 2000 of 5000 bytes were copied "
                                       "into\r\n/dst/big.bin.incomplete");
    // Notes of the worker follow the failure text after a line feed. The note's own line break
    // comes through unchanged.
    EXPECT_EQ(EndOfOperationAlert({eokCopy, false, true, {cut}}),
              (TEndOfOperationAlert{QStringLiteral("Quillenmark - Copy finished"), failure + u'\n' + cut, true}));

    auto *window = new TfrmFileOpProgr;
    // An alert is the normal case. A request for elevation or a window with alerts switched off
    // each suppress it by themselves, and the latter does so even for an operation that did not
    // succeed. The flag is reset in between so that each reason is tested alone.
    EXPECT_TRUE(window->EndAlertFor({eokCopy, false, false}).has_value());
    window->bAskedForElevation = true;
    EXPECT_FALSE(window->EndAlertFor({eokCopy, false, false}).has_value());
    window->bAskedForElevation = false;
    window->ShowDesktopAlert = false;
    EXPECT_FALSE(window->EndAlertFor({eokCopy, true, false}).has_value());
    delete window;
}

// Three steps of about a millisecond are over before the window is due to appear, which spares the
// user a window that only flashes up.
TEST(FileOpProgress, AQuickWorkerNeverShowsItsWindow)
{
    const int before = FileOpProgressCount;
    auto *window = new TfrmFileOpProgr;
    EXPECT_EQ(FileOpProgressCount, before + 1);
    // Visibility at the end would not reveal a window that was shown and hidden again, so the Show
    // events are counted as well.
    TShowCounter shows;
    window->installEventFilter(&shows);
    TStepWorker worker(window->Control(), 3);
    StartWorkerOf(window, worker);
    // Waits for the count and not for the thread: the thread can be finished while the window has
    // not yet handled the end of the operation.
    ASSERT_TRUE(WaitUntil([&] { return FileOpProgressCount == before; }));
    EXPECT_EQ(worker.Steps, 3);
    EXPECT_EQ(shows.Shows, 0);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->ThreadRunning);
}

// Nothing in this test shows the window by hand. It has to appear on its own while the worker
// runs, then disappear when the operation ends and be destroyed when the worker is.
TEST(FileOpProgress, ALongerWorkerShowsItsWindowAndEndsHidden)
{
    auto *window = new TfrmFileOpProgr;
    const QPointer<TfrmFileOpProgr> guard(window);
    {
        TStepWorker worker(window->Control(), std::numeric_limits<int>::max());
        StartWorkerOf(window, worker);
        ASSERT_TRUE(WaitUntil([&] { return window->isVisible(); }));
        EXPECT_GT(worker.Steps, 0);
        TAbortAnswer yes(foundation::mrYes, window->Control());
        QTest::mouseClick(window->btnCancel, Qt::LeftButton);
        EXPECT_EQ(yes.Questions, QStringList{AbortQuestion});
        EXPECT_TRUE(window->bCancel());
        // A confirmed cancel only asks the worker to stop. The running flag falls later, when the
        // worker has left its loop and the window has heard of it.
        ASSERT_TRUE(WaitUntil([&] { return !window->ThreadRunning; }));
        EXPECT_FALSE(window->isVisible());
    }
    // The worker takes its window with it.
    EXPECT_TRUE(guard.isNull());
}

// Answering No sets the work going in both cases, also when the user had paused it before pressing
// Cancel. The earlier pause is not restored, so the Pause button is back and the taskbar is normal
// again.
TEST(FileOpProgress, CancelAnsweredNoResumesTheWork)
{
    for (const bool pausedBefore : {false, true}) {
        SCOPED_TRACE(pausedBefore ? "paused before" : "running before");
        auto *window = new TfrmFileOpProgr;
        TStepWorker worker(window->Control(), std::numeric_limits<int>::max());
        StartWorkerOf(window, worker, true);
        if (pausedBefore) {
            QTest::mouseClick(window->BtnPause, Qt::LeftButton);
            EXPECT_TRUE(window->bPaused());
            EXPECT_TRUE(window->btnResume->isVisible());
            EXPECT_EQ(window->TaskbarState(), tbpsPaused);
        }
        TAbortAnswer no(foundation::mrNo, window->Control());
        QTest::mouseClick(window->btnCancel, Qt::LeftButton);
        EXPECT_EQ(no.Questions, QStringList{AbortQuestion});
        // The work stands still while the question is open, so a user who takes time to decide
        // does not find the operation done in the meantime.
        EXPECT_TRUE(no.PausedWhileAsked);
        EXPECT_FALSE(window->bCancel());
        EXPECT_FALSE(window->bPaused());
        EXPECT_TRUE(window->BtnPause->isVisible());
        EXPECT_FALSE(window->btnResume->isVisible());
        EXPECT_EQ(window->TaskbarState(), tbpsNormal);
        const int steps = worker.Steps;
        // One more step could be the one already under way, so more than five are required as
        // proof that the loop really runs again.
        EXPECT_TRUE(WaitUntil([&] { return worker.Steps > steps + 5; }));
        // The worker has no reachable limit, so without this request the wait below would not
        // return.
        window->Control()->RequestCancel();
        worker.wait();
    }
}

// Escape and closing the window take the same path as the Cancel button. With No the close is
// refused and the window stays, which is why two questions are recorded but no cancel.
TEST(FileOpProgress, EscapeAndClosingAskBeforeAborting)
{
    auto *window = new TfrmFileOpProgr;
    TStepWorker worker(window->Control(), std::numeric_limits<int>::max());
    StartWorkerOf(window, worker, true);
    {
        TAbortAnswer no(foundation::mrNo, window->Control());
        QTest::keyClick(window, Qt::Key_Escape);
        window->close();
        EXPECT_EQ(no.Questions, (QStringList{AbortQuestion, AbortQuestion}));
        EXPECT_TRUE(window->isVisible());
        // The scope ends here so that the first answer object clears its hook before the next one
        // installs its own. Left alive to the end of the test, both would share one hook.
        EXPECT_FALSE(window->bCancel());
    }
    TAbortAnswer yes(foundation::mrYes, window->Control());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(yes.Questions, QStringList{AbortQuestion});
    EXPECT_TRUE(window->bCancel());
    worker.wait();
}

// The taskbar has one progress bar for all operations, so each window's figure is divided by the
// number of open ones. With no others open, 60 percent shows as 60 / 2 = 30 while the second
// operation exists and as 60 / 1 = 60 once it has ended.
TEST(FileOpProgress, TwoWindowsShareTheTaskbar)
{
    const int before = FileOpProgressCount;
    auto *first = new TfrmFileOpProgr;
    auto *second = new TfrmFileOpProgr;
    ASSERT_EQ(FileOpProgressCount, before + 2);
    first->ThreadRunning = true;
    first->GgGenerale->setValue(60);
    // The tick is called directly, so the test doesn't depend on the timer. For a running
    // operation it also brings up the window.
    first->Timer1Timer();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->TaskbarValue(), 60 / (before + 2));

    second->ShowDesktopAlert = false;
    // The end of the operation lowers the count while the window object still exists, so an ended
    // operation no longer thins out the taskbar figure of the others.
    second->ShowEndOfOperation({eokCopy, false, false});
    EXPECT_EQ(FileOpProgressCount, before + 1);
    first->Timer1Timer();
    EXPECT_EQ(first->TaskbarValue(), 60 / (before + 1));

    // An error question turns the taskbar red until it is answered.
    TTaskbarProgressState whileAsked = tbpsNone;
    // DisplayMessage calls the hook while the question counts as open, so the state is taken from
    // in there. After the call it is normal again.
    SetConfirmDialogAnswerHook([&](const TConfirmQuestion &) {
        whileAsked = first->TaskbarState();
        return dmmrRetry;
    });
    EXPECT_EQ(first->DisplayMessage({btRetry, btCancel}, dtError, QStringLiteral("Disk full"), QString(), QString(),
                                    QString()),
              dmmrRetry);
    SetConfirmDialogAnswerHook({});
    EXPECT_EQ(whileAsked, tbpsError);
    EXPECT_EQ(first->TaskbarState(), tbpsNormal);

    first->ShowDesktopAlert = false;
    first->ShowEndOfOperation({eokCopy, false, false});
    EXPECT_EQ(FileOpProgressCount, before);
    // The taskbar is cleared only when no operation is left, so this holds only if none was open
    // when the test began.
    if (before == 0) {
        EXPECT_EQ(first->TaskbarState(), tbpsNone);
    }
    delete first;
    delete second;
    // The windows gave up their place in the count when their operations ended. Deleting them must
    // not lower it a second time.
    EXPECT_EQ(FileOpProgressCount, before);
}

// The worker blocks on its own thread while the hook answers on the test's thread. Waiting has to
// process events, as the question reaches the window that way. The text and the buttons arrive as
// the worker set them.
TEST(FileOpProgress, AWorkerAsksThroughTheWindowAndWaits)
{
    auto *window = new TfrmFileOpProgr;
    TAskingWorker worker(window->Control());
    bool shownWhenAsked = false;
    QList<TConfirmQuestion> questions;
    SetConfirmDialogAnswerHook([&](const TConfirmQuestion &q) {
        shownWhenAsked = window->isVisible();
        questions << q;
        return dmmrYesToAll;
    });
    StartWorkerOf(window, worker);
    ASSERT_TRUE(WaitUntil([&] { return worker.isFinished(); }));
    SetConfirmDialogAnswerHook({});
    EXPECT_EQ(worker.Answer, dmmrYesToAll);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.at(0).Text, QStringLiteral("Overwrite b.txt?"));
    EXPECT_EQ(questions.at(0).Buttons, (TBtnTypes{btYes, btNo, btCancel, btYesToAll, btNoToAll}));
    // The question shows the window at once, before the first tick.
    EXPECT_TRUE(shownWhenAsked);
}

// The hook holds this thread busy and cancels from within the question. The worker must come back
// from Ask() at that moment, not when the hook returns, so the answer it gets is Cancel and the
// later Yes is dropped.
TEST(FileOpProgress, ACancelWakesAWorkerWaitingForItsAnswer)
{
    auto *window = new TfrmFileOpProgr;
    TAskingWorker worker(window->Control());
    window->SetCurrentThread(&worker);
    bool endedWhileAsked = false;
    SetConfirmDialogAnswerHook([&](const TConfirmQuestion &) {
        // The question is still open when the cancel comes.
        window->Control()->RequestCancel();
        // Nothing else runs on this thread during the wait, so a worker that depended on the
        // hook's return would block for good. The limit of 30 seconds turns that into a failed
        // test.
        endedWhileAsked = worker.wait(30000);
        return dmmrYes;
    });
    worker.start();
    ASSERT_TRUE(WaitUntil([&] { return worker.isFinished(); }));
    SetConfirmDialogAnswerHook({});
    EXPECT_TRUE(endedWhileAsked);
    EXPECT_EQ(worker.Answer, dmmrCancel);
}

// The control outlives its window here, as a worker may still hold it. With nobody left to show
// the question, Ask() has to return Cancel instead of waiting for an answer that cannot come.
TEST(FileOpProgress, AQuestionWithoutWindowIsCancelled)
{
    const PFileOpControl control = [] {
        TfrmFileOpProgr window;
        return window.Control();
    }();
    TAskingWorker worker(control);
    worker.start();
    ASSERT_TRUE(WaitUntil([&] { return worker.isFinished(); }));
    EXPECT_EQ(worker.Answer, dmmrCancel);
}

// The percentage comes from the volume and not from the number of items: 1048576 of 4194304 bytes
// are 25 percent, although only 3 of 1200 items are done. Large numbers are written with thousands
// separators.
TEST(FileOpProgress, ProgressFiguresBecomeTexts)
{
    QApplication::setApplicationDisplayName(QStringLiteral("Quillenmark"));
    struct TCase {
        const char *Name;
        TFileOpProgressState State;
        QString Caption, Speed, Remaining, VolumeTotal;
    };
    TFileOpProgressState counted;
    counted.Operation = QStringLiteral("Copy");
    counted.NbTotFiles = 1200;
    counted.VolTotal = 4194304;
    TFileOpProgressState copying = counted;
    copying.NbDoneFiles = 3;
    copying.VolDone = 1048576;
    copying.CurrentFileSize = 1000;
    copying.CurrentFileProgress = 250;
    copying.SourceLine = QStringLiteral("From: /home/u/a & b.txt");
    copying.DestinationLine = QStringLiteral("To: /media/usb");
    TFileOpProgressState deleting = copying;
    deleting.Operation = QStringLiteral("Delete");
    // Without a volume to count, speed, time and volume read as dashes, which differs from the
    // question mark for a figure not known yet. The percentage is still taken from the volume
    // fields.
    deleting.CountsVolume = false;
    const QList<TCase> cases = {
        // Counted, nothing done yet (a question waits before the first
        // item): the work is known, its pace is not.
        {"counted", counted, QStringLiteral("Copy 0%"), QStringLiteral("Average speed: ? KB/s"),
         QStringLiteral("Remaining time: ?"), QStringLiteral("(4,194,304 B)")},
        // No time has passed since the first figures: no speed yet.
        {"copying", copying, QStringLiteral("Copy 25%"), QStringLiteral("Average speed: ? KB/s"),
         QStringLiteral("Remaining time: ?"), QStringLiteral("(4,194,304 B)")},
        {"deleting", deleting, QStringLiteral("Delete 25%"), QStringLiteral("Average speed: -- KB/s"),
         QStringLiteral("Remaining time: --"), QStringLiteral("Volume to do: --")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case has a window of its own, so no pace measured in one case can carry over into
        // the next.
        TfrmFileOpProgr window;
        window.UpdateProgressDisplay(c.State);
        EXPECT_EQ(window.windowTitle(), c.Caption);
        EXPECT_EQ(window.lblNbFichiersTotal->text(), QStringLiteral("Number of items to do: 1,200"));
        EXPECT_EQ(window.lblNbFichierExecutes->text(),
                  QStringLiteral("Number of items done: %1").arg(c.State.NbDoneFiles));
        EXPECT_EQ(window.GgGenerale->value(), c.State.VolDone * 100 / c.State.VolTotal);
        EXPECT_EQ(window.lblVitesseMoyenne->text(), c.Speed);
        EXPECT_EQ(window.lblTempsRestant->text(), c.Remaining);
        EXPECT_TRUE(window.lblVolumeTotal->text().contains(c.VolumeTotal)) << window.lblVolumeTotal->text().toStdString();
        // The tooltip holds the source line exactly as reported, with the ampersand of the file
        // name kept.
        EXPECT_EQ(window.lblFichierEnCours->toolTip(), c.State.SourceLine);
    }
}

// Figures that arrive within a second of the last texts move the bars at
// once; the texts follow when a question shows the window, or once the
// second is over: never "[gathering info]" beside a moving bar, and a
// speed and a time left as soon as the work has run a moment.
TEST(FileOpProgress, TextsCatchUpWithTheBars)
{
    QApplication::setApplicationDisplayName(QStringLiteral("Quillenmark"));
    TFileOpProgressState gathering;
    gathering.Operation = QStringLiteral("Copy");
    TFileOpProgressState copying = gathering;
    copying.NbTotFiles = 1;
    copying.VolTotal = 5000000;
    copying.VolDone = 2650000;
    copying.CurrentFileSize = 5000000;
    copying.CurrentFileProgress = 2650000;
    const QString gatherCaption = QStringLiteral("Quillenmark [gathering info]");

    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "a question shows the window" : "the second ends");
        auto *window = new TfrmFileOpProgr;
        window->UpdateProgressDisplay(gathering);
        EXPECT_EQ(window->windowTitle(), gatherCaption);
        // The work has run a moment before its data moved.
        QTest::qWait(150);
        // The 150 ms before this give the pace some time to be measured over, yet stay well within
        // the second during which the texts are held back.
        window->UpdateProgressDisplay(copying);
        EXPECT_EQ(window->GgGenerale->value(), 53);
        QStringList seen;
        if (asked) {
            TScriptedConfirmAnswers answers;
            answers.Push(dmmrCancel);
            window->ThreadRunning = true;
            TConfirmQuestion question;
            question.Buttons = {btYes, btCancel};
            question.Text = QStringLiteral("No space left");
            // Asked from the window's own thread, so the scripted answer is given within the call
            // and the texts can be read straight afterwards.
            window->Control()->Ask(question);
            ASSERT_EQ(answers.Questions().size(), 1);
        } else {
            // The caption moves with the bar; the texts follow.
            EXPECT_EQ(window->windowTitle(), QStringLiteral("Copy 53%"));
            ASSERT_TRUE(WaitUntil(
                [window] { return window->lblVitesseMoyenne->text() != QStringLiteral("Average speed: 0 KB/s"); }));
        }
        // No events are processed between the three reads, so they describe the window at one
        // moment.
        seen << window->windowTitle() << window->lblVitesseMoyenne->text() << window->lblTempsRestant->text();
        EXPECT_EQ(seen.at(0), QStringLiteral("Copy 53%"));
        EXPECT_NE(seen.at(1), QStringLiteral("Average speed: 0 KB/s"));
        EXPECT_NE(seen.at(1), QStringLiteral("Average speed: ? KB/s"));
        EXPECT_NE(seen.at(2), QStringLiteral("Remaining time: ?"));
        delete window;
    }
}

// The bar, the caption and the time left read one figure, at every
// update; the time a question stays open is no time worked.
TEST(FileOpProgress, CaptionBarAndTimeLeftAgree)
{
    struct TCase {
        qint64 Worked;
        double From, Now;
        qint64 Left;
    };
    for (const TCase c : {TCase{1000, 0, 50, 1000}, TCase{3000, 0, 75, 1000}, TCase{1000, 20, 60, 1000},
                          TCase{1000, 0, 0, -1}, TCase{0, 0, 50, -1}, TCase{1000, 0, 100, 0}})
        EXPECT_EQ(RemainingTimeAtPace(c.Worked, c.From, c.Now), c.Left) << c.Worked << " " << c.Now;

    TfrmFileOpProgr window;
    TFileOpProgressState state;
    state.Operation = QStringLiteral("Copy");
    state.NbTotFiles = 10000;
    state.VolTotal = 10000 * 4096;
    window.UpdateProgressDisplay(state);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Copy 0%"));
    // Updates far quicker than the texts' second.
    for (const qint64 done : {1000, 5700, 7400, 9999}) {
        state.NbDoneFiles = done;
        state.VolDone = done * 4096;
        window.UpdateProgressDisplay(state);
        // Whole percents are cut, not rounded, so 9999 of 10000 items show 99 and 100 is kept for
        // the end. The figure 5700 is a useful one: in floating point 0.57 * 100 lands just below
        // 57 and would be cut to 56.
        EXPECT_EQ(window.GgGenerale->value(), int(done * 100 / 10000));
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Copy %1%").arg(window.GgGenerale->value()));
        EXPECT_EQ(window.GgGenerale->toolTip(), window.windowTitle());
    }
    // Half the work took a moment; a question then stays open far longer.
    constexpr int QuestionMs = 3000;
    TfrmFileOpProgr asking;
    state.NbDoneFiles = 0;
    state.VolDone = 0;
    // The first figures start the measurement at 0 percent. After about 200 ms of work the next
    // update stands at 50 percent, so about 200 ms are left.
    asking.UpdateProgressDisplay(state);
    QTest::qWait(200);
    state.NbDoneFiles = 5000;
    state.VolDone = 5000 * 4096;
    asking.UpdateProgressDisplay(state);
    asking.ThreadRunning = true;
    SetConfirmDialogAnswerHook([&](const TConfirmQuestion &) {
        QTest::qWait(QuestionMs);
        return TConfirmAnswer(dmmrYes);
    });
    // Clears the hook on every way out, also when the assertion on the time leaves the test early.
    const auto unhook = qScopeGuard([] { SetConfirmDialogAnswerHook({}); });
    TConfirmQuestion question;
    question.Buttons = {btYes, btNo};
    question.Text = QStringLiteral("f.txt\r\nalready exists!");
    asking.Control()->Ask(question);
    asking.UpdateProgressDisplay(state);
    // As long again as the half that was worked, never the question's time
    // on top of it.
    const QTime left = QTime::fromString(asking.lblTempsRestant->text().section(u' ', 2), QStringLiteral("hh:mm:ss"));
    // The time is the third word of the label. A question mark or dashes in its place do not parse
    // as a time and end the test here.
    ASSERT_TRUE(left.isValid()) << asking.lblTempsRestant->text().toStdString();
    // Were the question counted as work, 3200 ms for the first half would leave as much again,
    // shown as 00:00:03, which is 3000 ms and not below the limit. Without it the time left stays
    // at a fraction of a second.
    EXPECT_LT(QTime(0, 0).msecsTo(left), QuestionMs) << asking.lblTempsRestant->text().toStdString();
    EXPECT_NE(asking.lblVitesseMoyenne->text(), QStringLiteral("Average speed: ? KB/s"));
}

// The progress window and its questions open in the middle (of the main
// window, here of the screen for want of one), never in the corner.
TEST(FileOpProgress, WindowAndQuestionsOpenInTheMiddle)
{
    const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Compares frame centres, title bar included, and allows four pixels in all for rounding.
    const auto nearMiddle = [&](const QWidget &Window) {
        return (Window.frameGeometry().center() - middle).manhattanLength() <= 4;
    };
    auto *window = new TfrmFileOpProgr;
    window->show();
    EXPECT_TRUE(nearMiddle(*window)) << window->frameGeometry().x() << "," << window->frameGeometry().y();
    bool questionInMiddle = false;
    QTimer poll;
    poll.setInterval(20);
    // ExecuteConfirmQuestion only returns once its dialog is closed, so the check runs from a
    // timer while the dialog is open. The timer has to be started beforehand. Closing the dialog
    // is what lets the test go on.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget *question = QApplication::activeModalWidget()) {
            questionInMiddle = nearMiddle(*question);
            question->close();
            poll.stop();
        }
    });
    poll.start();
    TConfirmQuestion question;
    question.Buttons = {btYes, btNo};
    question.Text = QStringLiteral("f.txt\r\nalready exists!");
    ExecuteConfirmQuestion(window, question);
    EXPECT_TRUE(questionInMiddle);
    delete window;
}

// Two copies whose overwrite questions are answered at the same time, each
// with Rename and a name of its own: each copy takes the name its question
// was given. The answer belongs to the operation that asked.
TEST(FileOpProgress, TwoOperationsRenamingAtOnceKeepTheirOwnAnswers)
{
    QTemporaryDir folder;
    // Creates the folders on the way and returns the full path, so that the results can be
    // compared with what the worker and its questions show.
    const auto write = [&folder](const QString &Name, const QByteArray &Content) {
        QDir().mkpath(QFileInfo(folder.filePath(Name)).path());
        QFile file(folder.filePath(Name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(Content) == Content.size());
        return folder.filePath(Name);
    };
    const QString sourceA = write("src/a.txt", "A");
    const QString sourceB = write("src/b.txt", "B");
    write("one/a.txt", "older a");
    write("two/b.txt", "older b");
    const QString renamedA = folder.filePath("one/a renamed.txt");
    const QString renamedB = folder.filePath("two/b renamed.txt");
    // Each operation gets its own window, control and worker. Nothing is started yet, as the order
    // of the starts is the point of this test.
    const auto operation = [](TfrmFileOpProgr *Window, const QString &Source, const QString &Destination) {
        auto *worker = new TtrdFileOperations(Window->Control());
        Window->SetCurrentThread(worker);
        worker->OperationKind = okCopy;
        worker->ListPaths = {Source};
        worker->DestPath = Destination;
        return worker;
    };
    auto *firstWindow = new TfrmFileOpProgr;
    TtrdFileOperations *first = operation(firstWindow, sourceA, folder.filePath("one"));
    TtrdFileOperations *second = operation(new TfrmFileOpProgr, sourceB, folder.filePath("two"));
    bool secondAnswered = false;
    QString shownWhenAsked;
    SetConfirmDialogAnswerHook([&](const TConfirmQuestion &Question) {
        // The first question starts the second copy and stays open, processing events, until the
        // second question has been answered through this same hook. An answer kept in a place
        // common to both operations would by now hold the second name, and the first copy would
        // take it.
        if (Question.Text.contains("one/a.txt")) {
            shownWhenAsked = firstWindow->lblFichierEnCours->toolTip();
            // The second copy asks, and is answered, while the first
            // answer is on its way.
            second->start();
            EXPECT_TRUE(WaitUntil([&secondAnswered] { return secondAnswered; }));
            return TConfirmAnswer(dmmrRename, renamedA);
        }
        secondAnswered = true;
        return TConfirmAnswer(dmmrRename, renamedB);
    });
    first->start();
    EXPECT_TRUE(WaitUntil([&] { return first->isFinished() && second->isFinished(); }));
    SetConfirmDialogAnswerHook({});

    const auto content = [](const QString &Path) {
        QFile file(Path);
        // A file that cannot be opened gives a text of its own, so a missing file is not mistaken
        // for an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    EXPECT_EQ(content(renamedA), "A");
    EXPECT_EQ(content(renamedB), "B");
    EXPECT_EQ(content(folder.filePath("one/a.txt")), "older a");
    EXPECT_EQ(content(folder.filePath("two/b.txt")), "older b");
    EXPECT_EQ(shownWhenAsked, "From: " + sourceA) << "the window names the item the question is about";
    // Each delete also takes the window attached to the worker, which is why the second window
    // needs no pointer here.
    delete first;
    delete second;
}

// A thousand reports are sent without a pause, far faster than a window needs to draw them. What
// counts is that the last one gets through: 1000 of 1000 is 100 percent.
TEST(FileOpProgress, ProgressFromAWorkerArrivesNewestFirst)
{
    auto *window = new TfrmFileOpProgr;
    class TReporter : public TThreadWithDesktopAlert {
    public:
        explicit TReporter(PFileOpControl Control)
            : FControl(std::move(Control))
        {
        }

    protected:
        void run() override
        {
            TFileOpProgressState state;
            state.NbTotFiles = 1000;
            state.VolTotal = 1000;
            for (int i = 1; i <= 1000; ++i) {
                state.NbDoneFiles = i;
                state.VolDone = i;
                FControl->ReportProgress(state);
            }
        }

    private:
        PFileOpControl FControl;
    } worker(window->Control());
    window->SetCurrentThread(&worker);
    worker.start();
    ASSERT_TRUE(WaitUntil([&] { return window->GgGenerale->value() == 100; }));
    // The bar can reach 100 while run() is still returning. The wait makes sure the thread is over
    // before the local worker is destroyed.
    worker.wait();
}

// Without an action set, the call triggers nothing. With one, it triggers it a single time and
// leaves the window hidden. The second show() makes sure that there is a visible window to hide.
TEST(FileOpProgress, TerminatingActionRunsOnce)
{
    TfrmFileOpProgr window;
    QAction refresh;
    int runs = 0;
    QObject::connect(&refresh, &QAction::triggered, [&] { ++runs; });
    window.show();
    window.ExecuteTerminatingAction();
    EXPECT_EQ(runs, 0);
    window.LastActionToExecute = &refresh;
    window.show();
    window.ExecuteTerminatingAction();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(window.isVisible());
}

TEST(FileOpProgress, PauseHoldsTheWorkerAndCancelWakesIt)
{
    auto *window = new TfrmFileOpProgr;
    TStepWorker worker(window->Control(), std::numeric_limits<int>::max());
    window->SetCurrentThread(&worker);
    worker.start();
    ASSERT_TRUE(WaitUntil([&] { return worker.Steps > 0; }));
    QTest::mouseClick(window->BtnPause, Qt::LeftButton);
    // At most the step under way when the pause came is finished.
    const int steps = worker.Steps;
    // Processes events for 100 ms, in which a running worker would take dozens of steps. The
    // allowance of one covers a step begun before the pause took hold.
    QTest::qWait(100);
    EXPECT_LE(worker.Steps, steps + 1);
    QTest::mouseClick(window->btnResume, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return worker.Steps > steps + 5; }));

    QTest::mouseClick(window->BtnPause, Qt::LeftButton);
    window->Control()->RequestCancel();
    // The worker is asleep in its pause and this thread processes no events during the wait, so
    // the cancel has to wake the worker directly through the control.
    EXPECT_TRUE(worker.wait(30000));
}

// With FreeOnTerminate the worker deletes itself after its two steps. The guards are set before
// the start, and from then on only they are looked at, since the plain pointers may point to
// nothing at any time.
TEST(FileOpProgress, AWorkerThatFreesItselfTakesItsWindow)
{
    auto *window = new TfrmFileOpProgr;
    auto *worker = new TStepWorker(window->Control(), 2);
    worker->FreeOnTerminate = true;
    window->SetCurrentThread(worker);
    const QPointer<TfrmFileOpProgr> windowGuard(window);
    const QPointer<TStepWorker> workerGuard(worker);
    worker->start();
    EXPECT_TRUE(WaitUntil([&] { return workerGuard.isNull() && windowGuard.isNull(); }));
}

TEST(FileOpProgress, DeletingAWorkerWaitingForAnAnswerEndsIt)
{
    auto *window = new TfrmFileOpProgr;
    auto *worker = new TAskingWorker(window->Control());
    window->SetCurrentThread(worker);
    worker->start();
    // The question is posted to this thread, which is busy deleting.
    ASSERT_TRUE(WaitUntil([&] { return worker->isRunning(); }));
    // Gives the worker time to reach its question without processing events, so the question stays
    // unanswered. The delete then has to cancel it. If it only waited, worker and test would block
    // each other.
    QThread::msleep(20);
    delete worker;
}

// A window built this way has no controls until it is shown, so the pointers to them are null.
// Figures and the pause arriving before that are kept and applied when the controls are made: 400
// of 1000 gives 40, where the older report would give 10.
TEST(FileOpProgress, ControlsBuiltWhenFirstShownShowTheLatestFigures)
{
    TfrmFileOpProgr window(TfrmFileOpProgr::cbWhenShown);
    EXPECT_FALSE(window.GgGenerale);
    TFileOpProgressState state;
    state.NbTotFiles = 12;
    state.VolTotal = 1000;
    for (const qint64 done : {100, 400}) {
        state.VolDone = done;
        window.UpdateProgressDisplay(state);
    }
    window.Control()->SetPaused(true);
    EXPECT_FALSE(window.GgGenerale) << "figures alone build nothing";

    window.show();
    ASSERT_TRUE(window.GgGenerale);
    EXPECT_EQ(window.GgGenerale->value(), 40);
    EXPECT_EQ(window.lblNbFichiersTotal->text(), QStringLiteral("Number of items to do: 12"));
    // Asks whether the button would be visible within the window, so the result depends on the
    // button's own state and not on whether the window is on screen.
    EXPECT_FALSE(window.BtnPause->isVisibleTo(&window)) << "a paused operation offers Resume";
    EXPECT_TRUE(window.btnResume->isVisibleTo(&window));
}

// The alert fades; a failed operation also stays in the main window's
// events log with what it has to tell. A success is not logged.
class EndOfOperationLogTest : public MainWindowTest {};

TEST_F(EndOfOperationLogTest, AFailureIsWrittenToTheEventsLogWithTheWorkersNotes)
{
    QApplication::setApplicationDisplayName(QStringLiteral("Quillenmark"));
    shell::TfrmMainGui &gui = open();
    // The log may hold entries from opening the main window, so the success is checked against
    // this copy and not against an empty log.
    const QString logBefore = gui.Memo1->toPlainText();
    auto *succeeded = new TfrmFileOpProgr;
    succeeded->ShowEndOfOperation({eokCopy, false, false});
    delete succeeded;
    EXPECT_EQ(gui.Memo1->toPlainText(), logBefore);

    const QString note = QStringLiteral("/src/big.bin was cut short: kept as /dst/big.bin.incomplete");
    auto *failed = new TfrmFileOpProgr;
    // No worker is attached to these windows: the result is handed in directly, and the window is
    // deleted by hand. The header, the failure text and the worker's note must all reach the log.
    failed->ShowEndOfOperation({eokMove, false, true, {note}});
    delete failed;
    const QString log = gui.Memo1->toPlainText();
    EXPECT_TRUE(log.contains("Quillenmark - Move finished")) << log.toStdString();
    EXPECT_TRUE(log.contains("The operation has been aborted or has encountered a problem.")) << log.toStdString();
    EXPECT_TRUE(log.contains(note)) << log.toStdString();
}
