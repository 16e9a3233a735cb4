// A 100 MB C++ source file opened with its first page painted: in the code
// view (a worker reads and decodes the text, the editor takes it in slices
// and colours only what it shows) against the text engine (which reads only
// the buffer it shows). The goal for the code view is under a second to the
// first page; BM_CodeViewWhole also waits for the last slice.

#include "viewer/engine/QMNyBinHex.h"
#include "viewer/frmDSci.h"

#include "viewer/QsciIncludes.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace viewer;

namespace {

constexpr qint64 FileSize = 100 * 1000 * 1000;

QApplication &Application()
{
    static int argc = 1;
    static char name[] = "bench_codeview";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the editor library's own globals outlive it at exit.
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

QString SourceFile()
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("big.cpp"));
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
    const QByteArray unit = "// A function of the generated file.\n"
                            "static int Function(int value)\n{\n"
                            "    const char *text = \"a string literal\";\n"
                            "    return value * 42 + int(text[0]); /* comment */\n}\n\n";
    QByteArray block;
    while (block.size() < 1024 * 1024)
        block += unit;
    for (qint64 written = 0; written < FileSize; written += block.size())
        file.write(block.constData(), std::min<qint64>(block.size(), FileSize - written));
    return path;
}

void BM_CodeViewOpen(benchmark::State &state)
{
    Application();
    const QString path = SourceFile();
    for (auto _ : state) {
        TfrmScintilla view;
        view.resize(1000, 700);
        view.show();
        view.OpenFile(path);
        while (view.TextLength() == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        view.Editor()->viewport()->repaint();
        benchmark::DoNotOptimize(view.TextLength());
        state.PauseTiming();
        while (view.IsLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CodeViewOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CodeViewWhole(benchmark::State &state)
{
    Application();
    const QString path = SourceFile();
    for (auto _ : state) {
        TfrmScintilla view;
        view.resize(1000, 700);
        view.show();
        view.OpenFile(path);
        while (view.IsLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        view.Editor()->viewport()->repaint();
        benchmark::DoNotOptimize(view.TextLength());
    }
}
BENCHMARK(BM_CodeViewWhole)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TextEngineOpen(benchmark::State &state)
{
    Application();
    const QString path = SourceFile();
    for (auto _ : state) {
        TQMNyBinHex view;
        view.resize(1000, 700);
        view.show();
        view.Open(path);
        view.viewport()->repaint();
        benchmark::DoNotOptimize(view.FileSize());
    }
}
BENCHMARK(BM_TextEngineOpen)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
