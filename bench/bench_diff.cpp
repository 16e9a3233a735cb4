// Comparing two large text files with 1% of their lines changed: our line
// diff with its report, against GNU diff on the same files in the same run.

#include "../tests/support/GeneratedText.h"
#include "tools/Diff.h"
#include "tools/uDiffReport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

using namespace tools;

namespace {

struct TFilePair {
    QString path1;
    QString path2;
};

// Both files of a size, written once per run.
const TFilePair &Files(int lines)
{
    static QTemporaryDir folder;
    static std::map<int, TFilePair> made;
    auto found = made.find(lines);
    if (found != made.end())
        return found->second;
    TFilePair pair{folder.filePath(QStringLiteral("first-%1.txt").arg(lines)),
                   folder.filePath(QStringLiteral("second-%1.txt").arg(lines))};
    for (const auto &[path, text] : {std::pair{pair.path1, ManyLines(lines, 0, 0)},
                                     std::pair{pair.path2, ManyLines(lines, 10, 7)}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(path));
    }
    return made.emplace(lines, pair).first->second;
}

TDiffReportFile ReadSide(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    TDiffReportFile side;
    side.FileName = path;
    side.Modified = QFileInfo(path).lastModified();
    const QString text = QString::fromUtf8(file.readAll());
    side.Lines.reserve(text.count(u'\n'));
    for (qsizetype from = 0, end; (end = text.indexOf(u'\n', from)) >= 0; from = end + 1)
        side.Lines << text.mid(from, end - from);
    return side;
}

QList<quint32> Hashes(const QStringList &lines)
{
    QList<quint32> hashes;
    hashes.reserve(lines.size());
    for (const QString &line : lines)
        hashes << HashLine(line, false, false);
    return hashes;
}

// Read, hash, compare and write the report text: what a comparison costs.
void BM_CompareFiles(benchmark::State &state)
{
    const TFilePair &files = Files(int(state.range(0)));
    qsizetype steps = 0;
    for (auto _ : state) {
        const TDiffReportFile side1 = ReadSide(files.path1);
        const TDiffReportFile side2 = ReadSide(files.path2);
        TDiff diff;
        diff.Execute(Hashes(side1.Lines), Hashes(side2.Lines), algNP, [&](int i1, int i2) {
            return SameLine(side1.Lines[i1], side2.Lines[i2], false, false);
        });
        benchmark::DoNotOptimize(BuildDiffReport(side1, side2, diff.CompareList()));
        steps = diff.Count();
    }
    state.counters["steps"] = double(steps);
}

// The diff engine alone, on hash lists made beforehand.
void BM_DiffHashLists(benchmark::State &state)
{
    const TFilePair &files = Files(int(state.range(0)));
    const TDiffReportFile side1 = ReadSide(files.path1);
    const TDiffReportFile side2 = ReadSide(files.path2);
    const QList<quint32> hashes1 = Hashes(side1.Lines);
    const QList<quint32> hashes2 = Hashes(side2.Lines);
    for (auto _ : state) {
        TDiff diff;
        diff.Execute(hashes1, hashes2, algNP, [&](int i1, int i2) {
            return SameLine(side1.Lines[i1], side2.Lines[i2], false, false);
        });
        benchmark::DoNotOptimize(diff.Count());
    }
}

// GNU diff on the same files, its unified output without context thrown away.
void BM_GnuDiff(benchmark::State &state)
{
    const TFilePair &files = Files(int(state.range(0)));
    const QByteArray path1 = QFile::encodeName(files.path1);
    const QByteArray path2 = QFile::encodeName(files.path2);
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        char *argv[] = {const_cast<char *>("diff"), const_cast<char *>("-U0"), const_cast<char *>(path1.constData()),
                        const_cast<char *>(path2.constData()), nullptr};
        pid_t pid = 0;
        const int failed = posix_spawnp(&pid, "diff", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (failed || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 1) {
            state.SkipWithError("GNU diff did not run or found no difference");
            break;
        }
    }
}

} // namespace

BENCHMARK(BM_CompareFiles)->Arg(100000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DiffHashLists)->Arg(100000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GnuDiff)->Arg(100000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
