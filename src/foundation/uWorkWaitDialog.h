#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QDialogButtonBox;
class QLabel;
class QProgressBar;

// The modal window shown while work that its caller needs before going on
// runs on a worker. The window's thread keeps serving events: the waiting
// is the dialog's own loop, which ends when the worker reports that it is
// done (its end connected, queued, to Finish). A cancel (the button,
// Escape, closing the window) only asks the work to stop; the window stays
// until the worker has ended, so nothing of it runs after the caller goes
// on. Short work never shows it: it appears after a moment.
namespace foundation {

class TWorkWaitDialog : public QDialog {
public:
    // Steps 0: no count, the bar only shows that work goes on. Without
    // OnCancel the work cannot be stopped and no cancel is offered.
    TWorkWaitDialog(QWidget *Parent, const QString &Title, int Steps, std::function<void()> OnCancel);

    void SetProgress(int Done, const QString &Current);
    // Ends the waiting; the next Wait returns at once.
    void Finish();
    // Returns once Finish was called.
    void Wait();
    void reject() override;

private:
    std::function<void()> FOnCancel;
    QLabel *FLabel;
    QProgressBar *FBar;
    QDialogButtonBox *FButtons;
    bool FFinished = false;
};

} // namespace foundation
