// qmextract [--named] [--times FILE] ARCHIVE FOLDER: one archive extracted by our
// worker, as the archive's panel starts it, so that extract_vs_7z.sh can
// time it beside 7z x as a process of its own. Existing files are
// overwritten silently. The worker runs without a GUI side (no window, no
// desktop alert), so no platform plug-in is loaded. It prints the
// milliseconds from the worker's start to its end, the part a running file
// manager pays (the process start-up of a Qt program is paid once, when the
// program starts), and appends them to FILE when given, so that a script
// can read them from the very runs it timed. With --named every file is
// written under a hidden name and renamed, as where the file system has no
// unnamed files.

#include "fileops/trdNonFS.h"
#include "fileops/uArcTempFiles.h"
#include "fileops/uNonWinFS.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace fileops;

int main(int argc, char **argv)
{
    const bool named = argc > 1 && std::strcmp(argv[1], "--named") == 0;
    const int first = named ? 2 : 1;
    const bool timesGiven = argc - first == 4 && std::strcmp(argv[first], "--times") == 0;
    if (argc - first != 2 && !timesGiven) {
        std::fprintf(stderr, "usage: qmextract [--named] [--times FILE] ARCHIVE FOLDER\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    TTrdNonFS::RegisterGuiSide(nullptr);
    SetUnnamedArcTempFiles(!named);
    const QStringList arguments = app.arguments().mid(first + (timesGiven ? 2 : 0));
    const QString archive = arguments.at(0);
    auto handler = std::make_unique<TArcSevenZipNonWinFS>();
    try {
        handler->OpenNonWinFS(archive);
    } catch (const ENonWinFSError &error) {
        std::fprintf(stderr, "qmextract: %s\n", qPrintable(error.Text()));
        return 1;
    }
    auto *worker = new TTrdNonFS;
    worker->NonWinFSObject = std::move(handler);
    worker->Operation = opExtract;
    worker->aContainerPath = archive;
    worker->adstFullPath = arguments.at(1);
    worker->ActOnExistingDestination = aqSilent;
    worker->DoOverwrite = true;
    const PNonFSCompletion done = worker->Completion();
    QObject::connect(worker, &QObject::destroyed, &app, &QCoreApplication::quit);
    QElapsedTimer elapsed;
    std::atomic<qint64> workerMs{-1};
    // On the worker's thread as its run ends: a queued call could come after
    // the worker went and the loop quit.
    QObject::connect(worker, &QThread::finished, worker, [&] { workerMs = elapsed.elapsed(); }, Qt::DirectConnection);
    elapsed.start();
    worker->start();
    QCoreApplication::exec();
    std::printf("%lld\n", static_cast<long long>(workerMs.load()));
    if (timesGiven) {
        QFile times(QFile::decodeName(argv[first + 1]));
        if (times.open(QIODevice::Append))
            times.write(QByteArray::number(workerMs.load()) + '\n');
    }
    if (done->LastOperOnError) {
        std::fprintf(stderr, "qmextract: the extraction failed\n");
        return 1;
    }
    return 0;
}
