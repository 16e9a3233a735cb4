#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWaitCondition>

#include <deque>
#include <functional>
#include <optional>
#include <thread>

namespace foundation {

// Writes Bytes as the whole of FileName through a temporary file in the same
// folder, synced to disk and renamed over the old one, so that a failure
// (full disk, missing folder) leaves the previous file untouched; a file that
// holds these bytes already is left as it is. False, with a message naming
// the file and the reason in Failure, when it could not.
bool WriteSettingsFile(const QString &FileName, const QByteArray &Bytes, QString &Failure);

// The one thread that writes the settings files saved on the window's
// thread, so that a disk slow to write or to sync never holds the window.
// Saves of one file reach it in the order they were made; a save still
// waiting is replaced by a newer one of the same file.
class TSettingsWriter {
public:
    // Told the reason on the window's thread when a save could not be written.
    using TFailed = std::function<void(const QString &Reason)>;

    static TSettingsWriter &Instance();

    // Hands the save over; LockHandle (or -1), a handle on the file's lock,
    // is held until the bytes are written and then closed. False, with the
    // lock closed, once the program's end stopped the writer: the caller
    // writes itself.
    bool Save(const QString &FileName, const QByteArray &Bytes, int LockHandle, TFailed WhenFailed);
    // The newest bytes saved for the file and not yet written.
    std::optional<QByteArray> WaitingBytes(const QString &FileName) const;
    // A new handle on the lock a save of the file still to be written holds,
    // or -1: the window's thread shares it rather than wait for its own save.
    int SharedLock(const QString &FileName) const;
    // Saves not yet written.
    int Count() const;
    // Then runs once every save handed over until now is written (or
    // failed): at once when none waits, else later on the window's thread
    // (where Context lives), and never once Context is gone. What another process of ours reads next
    // is then what was saved, while the window's thread waits for nothing.
    void WhenWritten(QObject *Context, std::function<void()> Then);
    // At the program's end: what waits is written, for at most until
    // Deadline; failures go to the log. Later saves are written by their
    // callers. True when everything was written in time.
    bool WriteRestAndStop(QDeadlineTimer Deadline);

private:
    struct TSave {
        QString FileName;
        QByteArray Bytes;
        QList<int> LockHandles;
        TFailed WhenFailed;
        quint64 Number = 0;
        bool Writing = false;
    };
    struct TWaiter {
        quint64 LastNumber = 0;
        QPointer<QObject> Context;
        std::function<void()> Then;
    };

    TSettingsWriter();
    static QString Key(const QString &FileName);
    void Run();
    void Tell(const TFailed &WhenFailed, const QString &Failure) const;
    void ReleaseWaiters();

    mutable QMutex FLock;
    QWaitCondition FChanged;
    std::deque<TSave> FQueue;
    std::deque<TWaiter> FWaiters;
    quint64 FLastNumber = 0;
    bool FStopped = false;
    std::thread FThread;
};

} // namespace foundation
