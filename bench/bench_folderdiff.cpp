// Comparing two folder trees of 100,000 files each, a few hundred of them
// differing. Two uses:
//   bench_folderdiff make LEFT RIGHT        lays out both trees, for
//                                           bench/folder_compare_vs_diff.sh
//                                           (which times qmfoldercmp on them)
//   bench_folderdiff [benchmark options]    comparisons in-process, on trees
//                                           made in a temporary folder: the
//                                           engine alone, and the folder frame
//                                           comparing and showing the result
//                                           (offscreen)

#include "tools/frmDiffDir.h"
#include "tools/uFolderDiff.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace tools;

namespace {

constexpr int Folders = 100;
constexpr int FilesPerFolder = 1000;

void WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// Every file of the left tree exists on the right with the same bytes and
// time, except: 100 differ in size, 100 in content only, 50 exist only on
// the left and 50 only on the right.
void MakeTrees(const QString &left, const QString &right)
{
    for (int folder = 0; folder < Folders; ++folder) {
        const QString sub = QStringLiteral("/folder%1/").arg(folder, 3, 10, QChar(u'0'));
        QDir().mkpath(left + sub);
        QDir().mkpath(right + sub);
        for (int file = 0; file < FilesPerFolder; ++file) {
            const int n = folder * FilesPerFolder + file;
            const QString name = QStringLiteral("file%1.txt").arg(file, 4, 10, QChar(u'0'));
            const QByteArray content = "line of file " + QByteArray::number(n) + QByteArray(80, 'x') + '\n';
            const int kind = n % 333 == 7 ? n % 4 : -1;
            if (kind != 3)
                WriteFile(left + sub + name, content);
            QByteArray other = content;
            if (kind == 0)
                other += "longer\n";
            else if (kind == 1)
                other[0] = 'L';
            if (kind != 2)
                WriteFile(right + sub + name, other);
        }
    }
}

void Compare(TFolderDiff &diff, const QString &left, const QString &right, bool content)
{
    diff.FolderPath1 = left;
    diff.FolderPath2 = right;
    diff.Options.IgnoreDate = false;
    diff.Options.IgnoreContent = !content;
    TCompareControl control;
    diff.CompareFolders(control);
}

const QString &TreesFolder()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        MakeTrees(folder.filePath("left"), folder.filePath("right"));
        return folder.path();
    }();
    return path;
}

void BM_CompareTrees(benchmark::State &state)
{
    const QString &folder = TreesFolder();
    for (auto _ : state) {
        TFolderDiff diff;
        Compare(diff, folder + "/left", folder + "/right", state.range(0) != 0);
        benchmark::DoNotOptimize(diff.ItemsModified);
    }
}

// From the start of the comparison until both trees show the result, with
// the rows reaching the trees while the worker runs.
void BM_FrameComparesAndShows(benchmark::State &state)
{
    const QString &folder = TreesFolder();
    TFrameDiffDir frame;
    frame.resize(1200, 800);
    frame.show();
    frame.OpenFolder1(folder + "/left");
    frame.OpenFolder2(folder + "/right");
    for (auto _ : state) {
        frame.DoCompare();
        benchmark::DoNotOptimize(frame.Model()->rowCount());
    }
}

} // namespace

BENCHMARK(BM_CompareTrees)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameComparesAndShows)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (argc >= 4 && QByteArray(argv[1]) == "make") {
        MakeTrees(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]));
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
