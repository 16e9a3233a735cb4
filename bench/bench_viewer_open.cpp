// F3 to the first painted page. F3*: the main window's viewer manager
// starts the real viewer process for one file; the viewer asks for its
// list, opens the file, paints its first page, notes the time of that
// paint and ends (QM_QUIT_WHEN_SHOWN, QM_PAINTED_STAMP_FILE); the time runs
// from the request to that paint, and "ended_ms" to the end of the process.
// F3ToFirstPaint starts the process then; F3WithSpare hands the file to the
// spare viewer the manager keeps started ahead (waiting for it is not
// timed). FramePaint*: the
// viewer frame alone, in this process, opening the file and painting its
// first page, for files of several sizes in the code view and in the text
// engine, which shows where the code view's size limit belongs.
//
// usage: bench_viewer_open [--benchmark_filter=...]
//   QM_EXECUTABLE  the program (default: bin/quillenmark of this build)
//   QM_BENCH_DIR   folder for the 1 GiB file (default: the temporary folder)

#include "BenchTextFile.h"
#include "shell/uQMListerManager.h"
#include "viewer/QsciIncludes.h"
#include "viewer/frmDSci.h"
#include "viewer/frmViewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <chrono>

using namespace viewer;

namespace {

const char *const Words[] = {"viewer", "window", "the",  "of",   "first", "page", "painted", "a",
                             "quick",  "file",   "text", "line", "and",   "mode", "code",    "view"};

QString Folder;

QApplication &Application()
{
    static int argc = 1;
    static char name[] = "bench_viewer_open";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

bool WriteText(const QString &Path, qint64 Size, const QByteArray &Unit = {})
{
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block = Unit.isEmpty() ? RandomWordsText(4 << 20, Words) : [&] {
        QByteArray units;
        while (units.size() < (4 << 20))
            units += Unit;
        return units;
    }();
    for (qint64 written = 0; written < Size; written += block.size())
        if (file.write(block.constData(), std::min<qint64>(block.size(), Size - written)) < 0)
            return false;
    return ReadIntoPageCache(Path);
}

QString PathOf(const char *Name)
{
    return Folder + u'/' + QLatin1String(Name);
}

QString Executable()
{
    return qEnvironmentVariable("QM_EXECUTABLE",
                                QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/quillenmark"));
}

qint64 SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One F3: from the request to the first painted page, which the viewer
// notes in PaintedStamp (a program without that note is timed to its end);
// the end of the process goes to the "ended_ms" counter.
void TimeOneF3(benchmark::State &State, shell::TQMListerManager &Manager, const QString &File,
               const QString &PaintedStamp, double &EndedMs)
{
    QFile::remove(PaintedStamp);
    QEventLoop loop;
    QObject::connect(&Manager, &shell::TQMListerManager::ProcessTerminate, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    const qint64 started = SteadyNanoseconds();
    Manager.CreateNewQMLister({File}, false, nullptr, QStringLiteral("000"));
    loop.exec();
    const qint64 ended = SteadyNanoseconds();
    if (Manager.Count() != 0)
        State.SkipWithError("the viewer did not end");
    QFile stamp(PaintedStamp);
    const qint64 painted = stamp.open(QIODevice::ReadOnly) ? stamp.readAll().toLongLong() : 0;
    State.SetIterationTime(double((painted > started ? painted : ended) - started) / 1e9);
    EndedMs += double(ended - started) / 1e6;
}

void F3(benchmark::State &State, const char *Name, bool WithSpare)
{
    const QString File = PathOf(Name);
    Application();
    const QString stamp = Folder + QStringLiteral("/painted.stamp");
    qputenv("QM_QUIT_WHEN_SHOWN", "1");
    qputenv("QM_PAINTED_STAMP_FILE", stamp.toUtf8());
    shell::TQMListerManager::SetViewerExecutable(Executable());
    shell::TQMListerManager manager;
    manager.SetKeepSpareViewer(WithSpare);
    double endedMs = 0;
    for (auto _ : State) {
        // Waiting for the spare is not timed: a person's F3 comes later.
        if (WithSpare && !manager.SpareViewerReady()) {
            QEventLoop ready;
            QObject::connect(&manager, &shell::TQMListerManager::SpareViewerStarted, &ready, &QEventLoop::quit);
            QTimer::singleShot(60000, &ready, &QEventLoop::quit);
            ready.exec();
            if (!manager.SpareViewerReady()) {
                State.SkipWithError("no spare viewer");
                break;
            }
        }
        TimeOneF3(State, manager, File, stamp, endedMs);
    }
    State.counters["ended_ms"] = benchmark::Counter(endedMs / double(std::max<benchmark::IterationCount>(State.iterations(), 1)));
}

void F3ToFirstPaint(benchmark::State &State, const char *Name)
{
    F3(State, Name, false);
}

void F3WithSpare(benchmark::State &State, const char *Name)
{
    F3(State, Name, true);
}

void FramePaint(benchmark::State &State, const char *Name)
{
    const QString File = PathOf(Name);
    Application();
    TFrmViewer frame;
    frame.resize(1200, 750);
    frame.show();
    for (auto _ : State) {
        frame.OpenFile(File);
        frame.repaint();
        benchmark::DoNotOptimize(frame.grab());
        State.PauseTiming();
        frame.Clear();
        State.ResumeTiming();
    }
}

// The code view alone, whatever the file's size.
void CodeViewPaint(benchmark::State &State, const char *Name)
{
    Application();
    const QString File = PathOf(Name);
    TfrmScintilla view;
    view.resize(1200, 750);
    view.show();
    for (auto _ : State) {
        view.OpenFile(File);
        view.repaint();
        benchmark::DoNotOptimize(view.grab());
        State.PauseTiming();
        view.Editor()->clear();
        State.ResumeTiming();
    }
}

const QByteArray CppUnit = "// A function of the generated file.\n"
                           "static int Function(int value)\n{\n"
                           "    const char *text = \"a string literal\";\n"
                           "    return value * 42 + int(text[0]); /* comment */\n}\n\n";

} // namespace

BENCHMARK_CAPTURE(F3ToFirstPaint, small_text, "small.txt")->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK_CAPTURE(F3ToFirstPaint, text_1GiB, "big.txt")->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK_CAPTURE(F3ToFirstPaint, small_cpp, "small.cpp")->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK_CAPTURE(F3WithSpare, small_text, "small.txt")->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK_CAPTURE(F3WithSpare, text_1GiB, "big.txt")->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK_CAPTURE(F3WithSpare, small_cpp, "small.cpp")->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK_CAPTURE(FramePaint, text_small, "small.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FramePaint, text_1GiB, "big.txt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FramePaint, cpp_1MiB, "1.cpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FramePaint, cpp_4MiB, "4.cpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CodeViewPaint, cpp_1MiB, "1.cpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CodeViewPaint, cpp_4MiB, "4.cpp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CodeViewPaint, cpp_16MiB, "16.cpp")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return RunBenchmarksOverFile(argc, argv, [](const QTemporaryDir &Dir) {
        Folder = Dir.path();
        return WriteText(PathOf("small.txt"), 8 * 1024) && WriteText(PathOf("big.txt"), qint64(1) << 30)
            && WriteText(PathOf("small.cpp"), 8 * 1024, CppUnit) && WriteText(PathOf("1.cpp"), 1 << 20, CppUnit)
            && WriteText(PathOf("4.cpp"), 4 << 20, CppUnit) && WriteText(PathOf("16.cpp"), 16 << 20, CppUnit);
    });
}
