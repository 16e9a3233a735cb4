/*
 * Turns file system notifications into one OnChange call for a watched file or folder. Start
 * decides once which of the two the path is and adds the matching watches; the signals then enter
 * FileChanged or DirectoryChanged, and what counts as a change ends in Changed. In file mode
 * FSignature holds the last known state of the file, which filters out folder events caused by its
 * neighbours. A non-null FWatcher means that watching is under way.
 */
#include "foundation/uRegistryMonitorThread.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace foundation {

// An empty path stays empty, because Start takes that as nothing to watch. Others are made
// absolute so that Changed can find them in the watcher's own list.
TRegistryMonitorThread::TRegistryMonitorThread(bool WatchSubtree, const QString &KeyPath)
    : FKeyPath(KeyPath.isEmpty() ? KeyPath : QFileInfo(KeyPath).absoluteFilePath())
    , FWatchSubtree(WatchSubtree)
{
}

TRegistryMonitorThread::~TRegistryMonitorThread() = default;

void TRegistryMonitorThread::Start()
{
    if (FWatcher || FKeyPath.isEmpty())
        return;
    const QFileInfo key(FKeyPath);
    FWatchesFolder = key.isDir();
    const QString folder = FWatchesFolder ? key.absoluteFilePath() : key.absolutePath();
    if (!QFileInfo(folder).isDir())
        return;
    FWatcher = std::make_unique<QFileSystemWatcher>();
    // The watcher is also the context object of both connections, so resetting it in Terminate
    // ends them together with the lambdas that hold this.
    QObject::connect(FWatcher.get(), &QFileSystemWatcher::fileChanged, FWatcher.get(), [this] { FileChanged(); });
    QObject::connect(FWatcher.get(), &QFileSystemWatcher::directoryChanged, FWatcher.get(),
                     [this](const QString &changed) { DirectoryChanged(changed); });
    if (FWatchesFolder) {
        WatchFolderTree(folder);
        return;
    }
    // The folder tells when the file is created or replaced; the file
    // itself when it is written in place.
    FWatcher->addPath(folder);
    if (key.exists())
        FWatcher->addPath(key.absoluteFilePath());
    FSignature = FileSignature();
}

void TRegistryMonitorThread::Terminate()
{
    FWatcher.reset();
}

void TRegistryMonitorThread::FileChanged()
{
    FSignature = FileSignature();
    Changed();
}

void TRegistryMonitorThread::DirectoryChanged(const QString &Folder)
{
    if (FWatchesFolder) {
        if (FWatchSubtree)
            WatchFolderTree(Folder);
        Changed();
        return;
    }
    const QString signature = FileSignature();
    // The folder reports changes to its other entries as well; an equal signature means the
    // watched file was not the one touched.
    if (signature == FSignature)
        return;
    FSignature = signature;
    Changed();
}

void TRegistryMonitorThread::WatchFolderTree(const QString &Folder)
{
    QStringList folders{Folder};
    if (FWatchSubtree) {
        QDirIterator it(Folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            folders << it.next();
    }
    const QStringList watched = FWatcher->directories();
    for (const QString &folder : std::as_const(folders)) {
        // This runs again on folder events to pick up new sub-folders, so those already watched
        // are skipped.
        if (!watched.contains(folder))
            FWatcher->addPath(folder);
    }
}

// What tells one state of the watched file from another.
QString TRegistryMonitorThread::FileSignature() const
{
    const QFileInfo file(FKeyPath);
    if (!file.exists())
        return {};
    return QStringLiteral("%1 %2 %3")
        .arg(file.size())
        .arg(file.lastModified().toMSecsSinceEpoch())
        .arg(file.metadataChangeTime().toMSecsSinceEpoch());
}

// A replaced file drops out of the watch list; it is taken up again here.
void TRegistryMonitorThread::Changed()
{
    if (!FWatchesFolder && FWatcher && QFileInfo::exists(FKeyPath) && !FWatcher->files().contains(FKeyPath))
        FWatcher->addPath(FKeyPath);
    if (OnChange)
        OnChange(this);
}

} // namespace foundation
