#include "platform/ModuleLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QThreadPool>

#include <memory>

#include <dlfcn.h>

namespace platform {

QString OwnLibraryFolder()
{
    Dl_info self{};
    if (dladdr(reinterpret_cast<void *>(&OwnLibraryFolder), &self) == 0 || !self.dli_fname)
        return QString();
    return QFileInfo(QFile::decodeName(self.dli_fname)).absolutePath();
}

namespace {

QByteArray ModulePath(const QString &FileName)
{
    return QFile::encodeName(OwnLibraryFolder() + QLatin1Char('/') + FileName);
}

void *OpenModule(const QString &FileName, QString &Error)
{
    const QByteArray path = ModulePath(FileName);
    // Opening a library already open answers the same handle: no second copy.
    void *library = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        Error = QStringLiteral("The library %1 could not be loaded: %2")
                    .arg(QFile::decodeName(path), QString::fromLocal8Bit(dlerror()));
    return library;
}

// Loads run apart from the shared pool, whose threads may all be busy
// listing folders, and one at a time, as the loader takes one anyway; at
// exit the pool's destruction waits for a load under way.
QThreadPool &ModuleLoaders()
{
    struct TModuleLoaders : QThreadPool {
        TModuleLoaders() { setMaxThreadCount(1); }
    };
    static TModuleLoaders pool;
    return pool;
}

QString LoadAndPrepare(const QString &FileName, const QByteArray &PrepareEntryName)
{
    QString error;
    void *library = OpenModule(FileName, error);
    if (!library || PrepareEntryName.isEmpty())
        return error;
    if (const auto prepare = reinterpret_cast<void (*)()>(dlsym(library, PrepareEntryName.constData())))
        prepare();
    return error;
}

bool IsModuleLoaded(const QString &FileName)
{
    void *library = dlopen(ModulePath(FileName).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!library)
        return false;
    dlclose(library);
    return true;
}

struct TModuleWaiter {
    QPointer<QObject> Owner;
    TModuleLoaded Done;
};

// The loads under way, by library; touched on the window's thread only.
QHash<QString, QList<TModuleWaiter>> &ModuleWaiters()
{
    static QHash<QString, QList<TModuleWaiter>> waiters;
    return waiters;
}

// The libraries known to be open; touched on the window's thread only.
QSet<QString> &ModulesLoaded()
{
    static QSet<QString> loaded;
    return loaded;
}

void TellModuleWaiters(const QString &FileName, const QString &Error)
{
    if (Error.isEmpty())
        ModulesLoaded().insert(FileName);
    // Taken first: a waiter may ask again, or free another waiter's owner.
    const QList<TModuleWaiter> waiters = ModuleWaiters().take(FileName);
    for (const TModuleWaiter &waiter : waiters)
        if (waiter.Owner)
            waiter.Done(Error);
}

void StartModuleLoad(const QString &FileName, const QByteArray &PrepareEntryName)
{
    auto promise = std::make_shared<QPromise<QString>>();
    auto *watcher = new QFutureWatcher<QString>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, FileName] {
        watcher->deleteLater();
        TellModuleWaiters(FileName, watcher->result());
    });
    watcher->setFuture(promise->future());
    promise->start();
    ModuleLoaders().start([promise, FileName, PrepareEntryName] {
        promise->addResult(LoadAndPrepare(FileName, PrepareEntryName));
        promise->finish();
    });
}

} // namespace

bool IsModuleReady(const QString &FileName)
{
    if (ModulesLoaded().contains(FileName))
        return true;
    // Asking the loader waits for a load under way on the worker: with one
    // running, the library is taken as missing, and its load queues behind.
    if (!ModuleWaiters().isEmpty() || !IsModuleLoaded(FileName))
        return false;
    ModulesLoaded().insert(FileName);
    return true;
}

bool IsAnyModuleLoading()
{
    return !ModuleWaiters().isEmpty();
}

void LoadModuleInBackground(const QString &FileName, const char *PrepareEntryName, QObject *Owner,
                            TModuleLoaded Done)
{
    QList<TModuleWaiter> &waiters = ModuleWaiters()[FileName];
    waiters.append({Owner, std::move(Done)});
    if (waiters.size() == 1)
        StartModuleLoad(FileName, QByteArray(PrepareEntryName));
}

void *ModuleEntry(const QString &FileName, const char *EntryName, QString &Error)
{
    void *library = OpenModule(FileName, Error);
    if (!library)
        return nullptr;
    void *entry = dlsym(library, EntryName);
    if (!entry)
        Error = QStringLiteral("The library %1 lacks its entry %2.")
                    .arg(QFile::decodeName(ModulePath(FileName)), QLatin1String(EntryName));
    return entry;
}

} // namespace platform
