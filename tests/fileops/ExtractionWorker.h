#pragma once

#include "NonFSScreen.h"
#include "fileops/trdNonFS.h"
#include "fileops/uNonWinFS.h"
#include "support/EventWait.h"

#include <QDir>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>

// An archive extracted by a real worker through the archive engine, as the
// archive's panel starts it: the worker's own handler opened on the GUI
// thread, the worker freeing itself when it ends.
namespace fixtures {

struct TExtractionOutcome {
    bool Ended = false;
    bool LastOperOnError = false;
};

// Setup adjusts the worker before it starts (collision policy, selection);
// Started runs on the GUI thread while it works.
inline TExtractionOutcome ExtractOnWorker(const QString &Archive, const QString &Dest,
                                          const std::function<void(fileops::TTrdNonFS &)> &Setup = {},
                                          const std::function<void(fileops::TTrdNonFS &)> &Started = {})
{
    auto handler = std::make_unique<fileops::TArcSevenZipNonWinFS>();
    handler->OpenNonWinFS(Archive);
    auto *worker = new fileops::TTrdNonFS;
    worker->NonWinFSObject = std::move(handler);
    worker->Operation = fileops::opExtract;
    worker->aContainerPath = Archive;
    worker->adstFullPath = Dest;
    fileops::NonFSProgressWindow(*worker)->ShowDesktopAlert = false;
    if (Setup)
        Setup(*worker);
    const fileops::PNonFSCompletion done = worker->Completion();
    const QPointer<fileops::TTrdNonFS> alive(worker);
    const QPointer<fileops::TfrmFileOpProgr> window(fileops::NonFSProgressWindow(*worker));
    worker->start();
    if (Started)
        Started(*worker);
    TExtractionOutcome outcome;
    outcome.Ended = WaitUntil([&] { return alive.isNull() && window.isNull(); });
    outcome.LastOperOnError = done->LastOperOnError;
    EXPECT_TRUE(done->SingleOpIsDone);
    return outcome;
}

// Whether this process holds a file open whose path lies in Folder: a file
// being written there, named or not.
inline bool WritesInto(const QString &Folder)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(fds.filePath(fd)).startsWith(Folder + u'/'))
            return true;
    }
    return false;
}

// Every name below Folder, folders ending in "/", sorted.
inline QStringList TreeOf(const QString &Folder)
{
    QStringList names;
    const QDir root(Folder);
    const std::function<void(const QString &)> walk = [&](const QString &Relative) {
        const QDir dir(root.filePath(Relative));
        for (const QFileInfo &info :
             dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            const QString name = Relative.isEmpty() ? info.fileName() : Relative + u'/' + info.fileName();
            names.append(info.isDir() && !info.isSymLink() ? name + u'/' : name);
            if (info.isDir() && !info.isSymLink())
                walk(name);
        }
    };
    walk(QString());
    names.sort();
    return names;
}

} // namespace fixtures
