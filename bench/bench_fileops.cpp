// Our own copy engine side by side with `cp -a` and `rm -rf` on the same
// file system: copying a 1 GiB file, copying a tree of 10,000 files of
// 4 KiB, and deleting that tree. Goal: no slower than them.
//
// The fixtures are made once per run in a temporary folder; QM_BENCH_FOLDER
// puts them on another file system. Here the peers run as child processes
// and the engine in this one; fileops_vs_cp_rm.sh runs both as processes.

#include "fileops/trdFileOperations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>



using namespace fileops;

namespace {

constexpr qint64 BigFileSize = 1024LL * 1024 * 1024;
constexpr int TreeFiles = 10000;

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_fileops";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

QTemporaryDir &Workspace()
{
    static QTemporaryDir dir(qEnvironmentVariable("QM_BENCH_FOLDER", QDir::tempPath()) + "/qm-bench-XXXXXX");
    return dir;
}

QString BigFile()
{
    const QString path = Workspace().filePath("big.bin");
    if (!QFile::exists(path)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, '\0');
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char(i * 7 + 3);
        for (qint64 done = 0; done < BigFileSize; done += block.size())
            file.write(block);
    }
    return path;
}

// 10,000 files of 4 KiB in 100 folders.
QString Tree()
{
    const QString root = Workspace().filePath("tree");
    if (!QDir(root).exists()) {
        const QByteArray content(4096, 'x');
        for (int i = 0; i < TreeFiles; ++i) {
            const QString folder = QString("%1/d%2").arg(root).arg(i / 100);
            QDir().mkpath(folder);
            QFile file(QString("%1/f%2").arg(folder).arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(content);
        }
    }
    return root;
}

QString FreshTarget()
{
    const QString target = Workspace().filePath("target");
    QProcess::execute("rm", {"-rf", target});
    QDir().mkpath(target);
    return target;
}

void RunEngine(TOperationKind Kind, const QStringList &Sources, const QString &Destination)
{
    EnsureApplication();
    const PFileOpControl control = TFileOpControl::Create();
    TtrdFileOperations operation(control);
    operation.OperationKind = Kind;
    operation.ListPaths = Sources;
    operation.DestPath = Destination;
    operation.ActOnDirNotEmpty = aqConfirmOnce;
    operation.ActOnSystemHidden = aqConfirmOnce;
    operation.Execute();
    if (operation.LastOperOnError())
        qFatal("the engine failed");
}

// Each iteration prepares untimed (an empty target folder, and for a
// deletion a fresh copy of Source in it), then times the engine or the peer
// tool doing the same work.
void TimeOperation(benchmark::State &State, TOperationKind Kind, const QString &Source, bool Engine)
{
    for (auto _ : State) {
        State.PauseTiming();
        const QString target = FreshTarget();
        const QString copy = target + '/' + QFileInfo(Source).fileName();
        if (Kind == okKill)
            QProcess::execute("cp", {"-a", Source, target});
        State.ResumeTiming();
        if (Engine && Kind == okKill)
            RunEngine(okKill, {copy}, QString());
        else if (Engine)
            RunEngine(okCopy, {Source}, target);
        else if (Kind == okKill)
            QProcess::execute("rm", {"-rf", copy});
        else
            QProcess::execute("cp", {"-a", Source, target});
    }
}

void CopyBigFile(benchmark::State &State, bool Engine)
{
    TimeOperation(State, okCopy, BigFile(), Engine);
    State.SetBytesProcessed(State.iterations() * BigFileSize);
}

void CopyTree(benchmark::State &State, bool Engine)
{
    TimeOperation(State, okCopy, Tree(), Engine);
    State.SetItemsProcessed(State.iterations() * TreeFiles);
}

void DeleteTree(benchmark::State &State, bool Engine)
{
    TimeOperation(State, okKill, Tree(), Engine);
    State.SetItemsProcessed(State.iterations() * TreeFiles);
}

} // namespace

BENCHMARK_CAPTURE(CopyBigFile, engine, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(CopyBigFile, cp_a, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(CopyTree, engine, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(CopyTree, cp_a, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(DeleteTree, engine, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(DeleteTree, rm_rf, false)->Unit(benchmark::kMillisecond)->Iterations(5);
