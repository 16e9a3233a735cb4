// Listing a zip of 100,000 entries through the 7-Zip library: open, read
// every entry into the folder tree, close. Compare with `7z l` on the same
// file (hyperfine), which prints where this reads and builds the tree.
//
// F3 on the last entry of that zip once its panel is open: the worker's
// handler reads the archive again (Reread, as every extraction did) or
// takes the panel's listing (Shared, as it does now), then extracts the one
// entry.
#include "fileops/trdNonFS.h"
#include "fileops/uNonWinFS.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

using namespace fileops;

namespace {

// 100,000 small entries in 100 folders, made once by Python's zipfile.
QString HundredThousandEntryZip(const QTemporaryDir &Dir)
{
    const QString path = Dir.filePath(QStringLiteral("many.zip"));
    const QString script = QStringLiteral("import sys, zipfile\n"
                                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                          "    for i in range(100000):\n"
                                          "        z.writestr('d%03d/file%06d.txt' % (i % 100, i), 'x')\n");
    QProcess::execute(QStringLiteral("python3"), {QStringLiteral("-c"), script, path});
    return path;
}

void BM_ListZipOf100000Entries(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString archive = HundredThousandEntryZip(dir);
    for (auto _ : state) {
        TArcSevenZipNonWinFS handler;
        handler.OpenNonWinFS(archive);
        handler.SetPath(QString());
        benchmark::DoNotOptimize(handler.ItemCount());
        handler.CloseNonWinFS();
    }
}
BENCHMARK(BM_ListZipOf100000Entries)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ViewLastEntryOfOpen100000EntryZip(benchmark::State &state)
{
    static int argc = 1;
    static char name[] = "bench_sevenzip";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(app);
    TTrdNonFS::RegisterGuiSide(nullptr);
    const bool shared = state.range(0) == 1;
    QTemporaryDir dir;
    const QString archive = HundredThousandEntryZip(dir);
    TArcSevenZipNonWinFS panel;
    panel.OpenNonWinFS(archive);
    panel.CloseNonWinFS();
    const QString last = QStringLiteral("d099\\file099999.txt");
    for (auto _ : state) {
        TArcSevenZipNonWinFS handler;
        if (shared)
            handler.ShareListing(panel.Listing());
        handler.OpenNonWinFS(archive);
        TTrdNonFS worker;
        worker.ActOnExistingDestination = aqSilent;
        worker.DoOverwrite = true;
        handler.ThreadGetFiles(worker, {last}, archive, dir.filePath(QStringLiteral("view")), QStringLiteral("d099"));
    }
    state.SetLabel(shared ? "shared listing" : "reread");
}
BENCHMARK(BM_ViewLastEntryOfOpen100000EntryZip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
