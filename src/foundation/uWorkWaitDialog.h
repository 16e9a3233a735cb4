#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QDialogButtonBox;
class QLabel;
class QProgressBar;

// The window shown while work runs on a worker: how far it is, and a cancel.
// A cancel (the button, Escape, closing the window) only asks the work to
// stop; the window stays until the worker reports its end (connected,
// queued, to Finish). Short work never shows it: it appears after a moment.
// ShowSoon leaves the window's thread free and its caller goes on when the
// work reports its end. It is not modal: the rest of the program stays
// usable.
namespace foundation {

class TWorkWaitDialog : public QDialog {
public:
    // Steps 0: no count, the bar only shows that work goes on. Without
    // OnCancel the work cannot be stopped and no cancel is offered.
    TWorkWaitDialog(QWidget *Parent, const QString &Title, int Steps, std::function<void()> OnCancel);

    void SetProgress(int Done, const QString &Current);
    // Closes the window, or keeps it from showing.
    void Finish();
    // Shows the window, not modal, after a moment unless the work has
    // finished by then.
    void ShowSoon();
    void reject() override;

private:
    std::function<void()> FOnCancel;
    QLabel *FLabel;
    QProgressBar *FBar;
    QDialogButtonBox *FButtons;
    bool FFinished = false;
};

} // namespace foundation
