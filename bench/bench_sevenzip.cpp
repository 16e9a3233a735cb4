// Listing a zip of 100,000 entries through the 7-Zip library: open, read
// every entry into the folder tree, close. Compare with `7z l` on the same
// file (hyperfine), which prints where this reads and builds the tree.
#include "fileops/uNonWinFS.h"

#include <benchmark/benchmark.h>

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

} // namespace
