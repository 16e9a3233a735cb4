// qmextract [--times FILE] ARCHIVE FOLDER: one archive extracted by our
// worker, as the archive's panel starts it, so that extract_vs_7z.sh can
// time it beside 7z x as a process of its own. Existing files are
// overwritten silently, and the end shows no desktop alert. It prints the
// milliseconds from the worker's start to its end, the part a running file
// manager pays (the process start-up of a Qt program is paid once, when the
// program starts), and appends them to FILE when given, so that a script
// can read them from the very runs it timed.

#include "fileops/trdNonFS.h"
#include "fileops/uNonWinFS.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace fileops;

int main(int argc, char **argv)
{
    const bool timesGiven = argc == 5 && std::strcmp(argv[1], "--times") == 0;
    if (argc != 3 && !timesGiven) {
        std::fprintf(stderr, "usage: qmextract [--times FILE] ARCHIVE FOLDER\n");
        return 2;
    }
    // The worker's progress window needs a GUI application, not a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(timesGiven ? 3 : 1);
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
    // No end alert; the window, which goes with the worker, is never asked
    // for and so builds no controls unless the work takes long enough to
    // show it.
    worker->FOnThreadEnds = nullptr;
    const PNonFSCompletion done = worker->Completion();
    QObject::connect(worker, &QObject::destroyed, &app, &QApplication::quit);
    QElapsedTimer elapsed;
    std::atomic<qint64> workerMs{-1};
    // On the worker's thread as its run ends: a queued call could come after
    // the worker went and the loop quit.
    QObject::connect(worker, &QThread::finished, worker, [&] { workerMs = elapsed.elapsed(); }, Qt::DirectConnection);
    elapsed.start();
    worker->start();
    QApplication::exec();
    std::printf("%lld\n", static_cast<long long>(workerMs.load()));
    if (timesGiven) {
        QFile times(QFile::decodeName(argv[2]));
        if (times.open(QIODevice::Append))
            times.write(QByteArray::number(workerMs.load()) + '\n');
    }
    if (done->LastOperOnError) {
        std::fprintf(stderr, "qmextract: the extraction failed\n");
        return 1;
    }
    return 0;
}
