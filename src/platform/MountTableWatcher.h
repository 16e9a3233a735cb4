#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// Tells when a file system is mounted or unmounted. The kernel marks the
// process's mount table readable with priority (POLLPRI) on every change of
// it; reading the table to its end again clears the mark until the next one.
namespace platform {

class MountTableWatcher : public QObject {
    Q_OBJECT
public:
    explicit MountTableWatcher(QObject *Parent = nullptr);
    ~MountTableWatcher() override;

    // False when the mount table could not be opened: no event ever comes.
    bool IsWatching() const { return FFile >= 0; }
    // The table as last read.
    const QByteArray &MountTable() const { return FTable; }
    // Reads the table again from its start; false when that failed.
    bool ReRead();

Q_SIGNALS:
    void MountsChanged();

private:
    void TableChanged();

    int FFile = -1;
    QSocketNotifier *FNotifier = nullptr;
    QByteArray FTable;
};

} // namespace platform
