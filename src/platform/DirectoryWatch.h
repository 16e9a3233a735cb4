#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// Tells when what a folder shows changes: entries created, deleted or moved
// in or out, attributes changed, a file written and closed (its size and
// date), or the folder itself removed or moved. One folder at a time, not
// its sub-folders; a burst of changes may come as one signal.
namespace platform {

class DirectoryWatch : public QObject {
    Q_OBJECT
public:
    explicit DirectoryWatch(QObject *Parent = nullptr);
    ~DirectoryWatch() override;

    // Watches Path from now on, instead of the folder watched so far; an
    // empty Path stops watching. False when Path cannot be watched (then
    // nothing is).
    bool SetDirectory(const QString &Path);
    // The folder watched; empty when none is, also after it was removed.
    QString Directory() const { return FDirectory; }

Q_SIGNALS:
    void Changed();

private:
    void EventsArrived();

    int FInotify = -1;
    int FWatch = -1;
    QString FDirectory;
    QSocketNotifier *FNotifier = nullptr;
};

} // namespace platform
