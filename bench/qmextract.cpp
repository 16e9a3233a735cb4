// qmextract ARCHIVE FOLDER: one archive extracted by our worker, as the
// archive's panel starts it, so that extract_vs_7z.sh can time it beside
// 7z x as a process of its own. Existing files are overwritten silently.
// It prints the milliseconds from the worker's start to its end, the part
// a running file manager pays (the process start-up of a Qt program is
// paid once, when the program starts).

#include "fileops/trdNonFS.h"
#include "fileops/uNonWinFS.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace fileops;

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qmextract ARCHIVE FOLDER\n");
        return 2;
    }
    // The worker's progress window needs a GUI application, not a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString archive = app.arguments().at(1);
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
    worker->adstFullPath = app.arguments().at(2);
    worker->ActOnExistingDestination = aqSilent;
    worker->DoOverwrite = true;
    worker->ProgressWindow()->ShowDesktopAlert = false;
    const PNonFSCompletion done = worker->Completion();
    const QPointer<TTrdNonFS> alive(worker);
    const QPointer<TfrmFileOpProgr> window(worker->ProgressWindow());
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!alive && !window)
            QApplication::quit();
    });
    poll.start(10);
    QElapsedTimer elapsed;
    qint64 workerMs = -1;
    QObject::connect(worker, &QThread::finished, &app, [&] { workerMs = elapsed.elapsed(); });
    elapsed.start();
    worker->start();
    QApplication::exec();
    std::printf("%lld\n", static_cast<long long>(workerMs));
    if (done->LastOperOnError) {
        std::fprintf(stderr, "qmextract: the extraction failed\n");
        return 1;
    }
    return 0;
}
