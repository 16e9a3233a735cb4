#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace viewer {

// Watches one file by polling its existence, size and write time on a timer
// that the owner starts, stops and times.
class TNyFileNotificationSimple : public QObject {
    Q_OBJECT
public:
    explicit TNyFileNotificationSimple(QObject *owner = nullptr);

    QString FileName() const { return FFileName; }
    // Takes the file's state as the baseline; raises ENyException "File to
    // watch doesn't exist" for a missing file (the timer then stays off).
    void SetFileName(const QString &fileName);
    QTimer *Timer() { return &FTimer; }

Q_SIGNALS:
    void OnChanged();

private:
    struct TNyFileSimpleRec {
        bool Exist = false;
        qint64 Size = 0;
        qint64 TimeWr = 0;
        bool operator==(const TNyFileSimpleRec &) const = default;
    };
    TNyFileSimpleRec ReadRecord() const;
    void TimerTick();

    QString FFileName;
    TNyFileSimpleRec FFileRec;
    QTimer FTimer;
    bool FTimerBusy = false;
};

} // namespace viewer
