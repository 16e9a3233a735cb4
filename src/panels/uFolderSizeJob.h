#pragma once

#include <QByteArray>
#include <QFutureWatcher>
#include <QList>
#include <QObject>

#include <atomic>
#include <memory>

// The sizes of folder trees, summed on a worker thread, one folder after
// the other; each total reaches the GUI thread by a queued signal. The GUI
// thread never waits for the worker: a job stopped or destroyed only tells
// the worker to end, and the worker holds nothing of the job's.
namespace panels {

// The total size of the files below Root (raw bytes of its path), folder
// after folder, until Proceed is cleared. Symbolic links are counted,
// never followed, so a link to an ancestor cannot make the walk endless.
qint64 FolderTreeSize(const QByteArray &Root, const std::atomic<bool> &Proceed);

class TFolderSizeJob : public QObject {
    Q_OBJECT
public:
    explicit TFolderSizeJob(QList<QByteArray> Roots, QObject *Parent = nullptr);
    ~TFolderSizeJob() override;

    void Start();
    // The worker ends at its next entry; no signal follows.
    void Stop();

Q_SIGNALS:
    // The folder at Index of the roots holds Total bytes.
    void FolderSized(int Index, qint64 Total);
    // Every root was sized.
    void Finished();

private:
    void StartNext();

    const QList<QByteArray> FRoots;
    int FNext = 0;
    const std::shared_ptr<std::atomic<bool>> FProceed;
    QFutureWatcher<qint64> FWatcher;
};

} // namespace panels
