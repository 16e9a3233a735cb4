#pragma once

#include <QFlags>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace viewer {

class TOldTimer;
class TDirThread;

// What to watch; the values are the filter bits the design stores.
enum TNyFileNotifyOption {
    foNotifyFilename = 0x001,
    foNotifyDirname = 0x002,
    foNotifyAttributes = 0x004,
    foNotifySize = 0x008,
    foNotifyLastWrite = 0x010,
    foNotifyLastAccess = 0x020,
    foNotifyCreation = 0x040,
    foNotifySecurity = 0x100,
};
Q_DECLARE_FLAGS(TNyFileNotifyOptions, TNyFileNotifyOption)

// A snapshot of the watched file; times in nanoseconds since 1970.
struct WatchedFileInfo {
    bool Exists = false;
    qint64 Size = 0;
    quint32 Attributes = 0; // type and permission bits
    qint64 LastWrite = 0;
    qint64 Creation = 0;
    qint64 LastAccess = 0;
    bool operator==(const WatchedFileInfo &) const = default;
};
WatchedFileInfo ReadWatchedFileInfo(const QString &fileName);
// Whether the difference between two snapshots is one the filter asks for.
bool WatchedFileChanged(const WatchedFileInfo &before, const WatchedFileInfo &now,
                        TNyFileNotifyOptions filter);

// Watches a folder, or one file through its folder, on a worker thread and
// raises OnChanged on the GUI thread about 100 ms after the first change of
// a burst.
class TNyFileNotification : public QObject {
    Q_OBJECT
public:
    explicit TNyFileNotification(QObject *owner = nullptr);
    ~TNyFileNotification() override;

    // Returns at once: False when the folder cannot be watched (missing, not
    // a folder, no watches left); the component then stays stopped.
    bool Start();
    void Stop();
    // Whether the worker watches; it stops by itself when the folder goes.
    bool Enabled() const { return FStarted; }
    void SetEnabled(bool enabled);

    // A new value takes effect at the next Start.
    QString Directory() const { return FDirectory; }
    void SetDirectory(const QString &directory);
    QString FileName() const { return FFileName; }
    void SetFileName(const QString &fileName);
    TNyFileNotifyOptions Options() const { return FOptions; }
    void SetOptions(TNyFileNotifyOptions options) { FOptions = options; }
    bool Subtree() const { return FSubtree; }
    void SetSubtree(bool subtree) { FSubtree = subtree; }

Q_SIGNALS:
    void OnChanged();

private:
    void Arm();
    void TimerFired();

    std::atomic<bool> FStarted = false;
    bool FSubtree = false;
    TNyFileNotifyOptions FOptions = {foNotifyFilename, foNotifyDirname, foNotifyLastWrite};
    QString FDirectory;
    QString FFileName;
    std::unique_ptr<TDirThread> FDirThread;
    TOldTimer *FTimer;
    std::atomic<bool> FArmed = false;
    QMutex FLock;
};

} // namespace viewer

Q_DECLARE_OPERATORS_FOR_FLAGS(viewer::TNyFileNotifyOptions)
