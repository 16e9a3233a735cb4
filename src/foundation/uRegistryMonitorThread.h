#pragma once

#include <QString>

#include <functional>
#include <memory>

class QFileSystemWatcher;

namespace foundation {

// Watches the file (or folder) that holds a piece of desktop configuration
// and calls OnChange on the GUI thread whenever it changes. A file is
// followed through being replaced by a new file of the same name, and
// through being created when it did not exist yet. With WatchSubtree a
// folder's sub-folders count too.
class TRegistryMonitorThread {
public:
    TRegistryMonitorThread(bool WatchSubtree, const QString &KeyPath);
    ~TRegistryMonitorThread();
    TRegistryMonitorThread(const TRegistryMonitorThread &) = delete;
    TRegistryMonitorThread &operator=(const TRegistryMonitorThread &) = delete;

    // Begins watching. When neither the path nor its folder exists, nothing
    // is watched and OnChange is never called.
    void Start();
    // Stops watching; OnChange is not called afterwards.
    void Terminate();

    QString KeyPath() const { return FKeyPath; }
    bool WatchSubtree() const { return FWatchSubtree; }

    // Must not destroy the watcher.
    std::function<void(TRegistryMonitorThread *Sender)> OnChange;
    // Free for the owner.
    int Tag = 0;
    QString TextTag;

private:
    void FileChanged();
    void DirectoryChanged(const QString &Folder);
    void WatchFolderTree(const QString &Folder);
    QString FileSignature() const;
    void Changed();

    QString FKeyPath;
    bool FWatchSubtree;
    bool FWatchesFolder = false;
    QString FSignature;
    std::unique_ptr<QFileSystemWatcher> FWatcher;
};

} // namespace foundation
