#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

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
    // The same in two steps, for a folder on a mount that may hang: the
    // adder (callable on any thread, also after this object has gone) adds
    // the kernel's watch and answers its descriptor, or -1; AdoptWatch then
    // makes it the one watched, on this object's thread. A change seen in
    // between is reported when the watch is adopted.
    std::function<int()> WatchAdder(const QString &Path) const;
    bool AdoptWatch(const QString &Path, int Watch);
    // The folder watched; empty when none is, also after it was removed.
    QString Directory() const { return FDirectory; }

Q_SIGNALS:
    void Changed();

private:
    void EventsArrived();

    int FInotify = -1;
    int FWatch = -1;
    QString FDirectory;
    // Watches that saw events before they were adopted.
    QSet<int> FEarlyEvents;
    QSocketNotifier *FNotifier = nullptr;
};

} // namespace platform
