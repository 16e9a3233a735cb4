#pragma once

#include "fileops/uFileOpControl.h"

#include <QPointer>
#include <QStringList>
#include <QThread>

#include <functional>

// The base of the workers that report to a progress window and end with a
// desktop alert. It knows the window only as an object that goes with the
// worker, so that the engines built on it need no widgets.
namespace fileops {

// The finished work, as the end alert names it.
enum TEndOfOperationKind {
    eokOther,
    eokCopy,
    eokMove,
    eokRecycle,
    eokKill,
    eokShortcut,
    eokExtract,
    eokInsert,
    eokRename,
    eokCreateDir,
};

// A worker that tells its progress window when it ends. The end notice
// runs on the thread that created the worker (the GUI thread), after run()
// returned; a FreeOnTerminate worker is then deleted.
class TThreadWithDesktopAlert : public QThread {
    Q_OBJECT
public:
    explicit TThreadWithDesktopAlert(QObject *Parent = nullptr);
    // CancelAndWait, then deletes the bound progress window.
    ~TThreadWithDesktopAlert() override;

    // Cancels the work of the bound progress window (a worker waiting for
    // an answer could not end otherwise) and waits for run() to return. A
    // derived worker whose run() uses its own members calls it first in its
    // destructor.
    void CancelAndWait();

    virtual TEndOfOperationKind EndOfOperationKind() const { return eokOther; }
    // Whether the worker's last step failed; read after run() returned.
    virtual bool LastOperOnError() const { return false; }
    // What the end alert and the events log tell beside the outcome (an
    // item left incomplete, by name); read after run() returned.
    virtual QStringList EndNotes() const { return {}; }
    // How many items were left as they were; read after run() returned.
    virtual qsizetype SkippedItems() const { return 0; }

    bool FreeOnTerminate = false;
    std::function<void(TThreadWithDesktopAlert *)> FOnThreadEnds;

Q_SIGNALS:
    // On the creating thread, right after the end notice and before a
    // FreeOnTerminate worker is deleted. What must run after the work ends
    // waits for this, not for QThread::finished: a second queued reaction
    // to finished can be posted after the deletion and is then dropped.
    void Ended();

protected:
    // The control CancelAndWait cancels, for a worker that has one before
    // any window is bound to it.
    void BindControl(PFileOpControl Control) { FControl = std::move(Control); }

private:
    friend class TfrmFileOpProgr;
    void NotifyThreadEnds();

    QPointer<QObject> FProgressWindow;
    PFileOpControl FControl;
};

} // namespace fileops
