// Comparing two large text files, with 1% of their lines changed or with
// long runs of rewritten lines, the way the comparison window does it (read both files into the frame, hash,
// diff, lay out the rows), its unified-diff report, and GNU diff on the
// same files in the same run.

#include "../tests/support/GeneratedText.h"
#include "tools/Diff.h"
#include "tools/frmDiffText.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

using namespace tools;

namespace {

struct TFilePair {
    QString path1;
    QString path2;
};

// The folder of the files, made by main for the whole run.
QString FilesFolder;

// The second version of the generated source with runs of rewritten
// lines: every 50,000 lines, runLength lines whose code changed and whose
// braces and blank lines stayed.
QByteArray RewrittenRuns(int count, int runLength)
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        const bool rewritten = i % 50000 >= 25000 && i % 50000 < 25000 + runLength;
        const QByteArray line = SourceLine(i);
        text += (rewritten && line.startsWith("    line") ? "    rewritten " + QByteArray::number(i) + " = other;"
                                                          : line)
            + '\n';
    }
    return text;
}

// How the second file of a pair differs from the first.
enum TChangeShape { SpreadChanges, RewrittenRunsOf8000 };

// Both files of a size and shape, written once per run.
const TFilePair &Files(int lines, int shape)
{
    static std::map<std::pair<int, int>, TFilePair> made;
    auto found = made.find({lines, shape});
    if (found != made.end())
        return found->second;
    const QDir folder(FilesFolder);
    TFilePair pair{folder.filePath(QStringLiteral("first-%1-%2.txt").arg(lines).arg(shape)),
                   folder.filePath(QStringLiteral("second-%1-%2.txt").arg(lines).arg(shape))};
    const QByteArray second = shape == SpreadChanges ? ManyLines(lines, 10, 7) : RewrittenRuns(lines, 8000);
    for (const auto &[path, text] : {std::pair{pair.path1, ManyLines(lines, 0, 0)}, std::pair{pair.path2, second}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(path));
    }
    return made.emplace(std::pair{lines, shape}, pair).first->second;
}

const TFilePair &Files(const benchmark::State &state)
{
    return Files(int(state.range(0)), int(state.range(1)));
}

// A shown frame of a usual window size.
std::unique_ptr<TFrameDiffTxt> ShownFrame()
{
    auto frame = std::make_unique<TFrameDiffTxt>();
    frame->resize(1200, 800);
    frame->show();
    return frame;
}

// Files are read and compared on workers that report to the frame.
void WaitUntilIdle(TFrameDiffTxt &frame)
{
    QEventLoop idle;
    QObject::connect(&frame, &TFrameDiffTxt::Idle, &idle, &QEventLoop::quit);
    if (frame.Busy())
        idle.exec();
}

// The timed work ends when the frame has shown its results.
void CompareInFrame(TFrameDiffTxt &frame, const TFilePair &files, benchmark::State &state)
{
    frame.OpenFile1(files.path1);
    frame.OpenFile2(files.path2);
    frame.DoCompare();
    WaitUntilIdle(frame);
    if (!frame.HasResults())
        state.SkipWithError("the frame compared nothing");
}

// Open both files in the frame and compare them: from the bytes on disk to
// the aligned rows, counters and overview strip.
void BM_CompareFiles(benchmark::State &state)
{
    const TFilePair &files = Files(state);
    const std::unique_ptr<TFrameDiffTxt> frame = ShownFrame();
    for (auto _ : state)
        CompareInFrame(*frame, files, state);
    state.counters["steps"] = double(frame->Diff->Count());
}

// The unified-diff report of a comparison, written to a file.
void BM_SaveDiffReport(benchmark::State &state)
{
    const TFilePair &files = Files(state);
    const std::unique_ptr<TFrameDiffTxt> frame = ShownFrame();
    CompareInFrame(*frame, files, state);
    const QString report = QDir(FilesFolder).filePath(QStringLiteral("report.diff"));
    for (auto _ : state)
        frame->SaveDiffReport(report);
}

// The diff engine alone, on the hash lists of the frame's lines.
void BM_DiffHashLists(benchmark::State &state)
{
    const TFilePair &files = Files(state);
    const std::unique_ptr<TFrameDiffTxt> frame = ShownFrame();
    frame->OpenFile1(files.path1);
    frame->OpenFile2(files.path2);
    WaitUntilIdle(*frame);
    const QList<quint32> hashes1 = frame->source1.Hashes(false, false);
    const QList<quint32> hashes2 = frame->source2.Hashes(false, false);
    for (auto _ : state) {
        TDiff diff;
        diff.Execute(hashes1, hashes2, algNP, [&](int i1, int i2) {
            return frame->source1.SameLine(i1, frame->source2, i2, false, false);
        });
        benchmark::DoNotOptimize(diff.Count());
    }
}

// GNU diff on the same files, its unified output without context thrown away.
void BM_GnuDiff(benchmark::State &state)
{
    const TFilePair &files = Files(state);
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

// Lines, and the shape of the changes: 1% of the lines changed at random
// places, or long runs of rewritten lines.
void Sizes(benchmark::internal::Benchmark *benchmark)
{
    for (const int shape : {SpreadChanges, RewrittenRunsOf8000}) {
        for (const int lines : {100000, 200000, 1000000})
            benchmark->Args({lines, shape});
    }
    benchmark->ArgNames({"lines", "shape"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_CompareFiles)->Apply(Sizes);
BENCHMARK(BM_SaveDiffReport)->Apply(Sizes);
BENCHMARK(BM_DiffHashLists)->Apply(Sizes);
BENCHMARK(BM_GnuDiff)->Apply(Sizes);

// The frame lives in a window, so the run needs an application (offscreen
// unless told otherwise), made before and ended after every benchmark.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QTemporaryDir folder;
    if (!folder.isValid())
        qFatal("cannot make a temporary folder");
    FilesFolder = folder.path();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
