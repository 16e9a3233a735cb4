// The text view in hex mode on a 10 GiB sparse file and on a 10 MiB file in
// the same run: opening with the first page painted, and the jump to the end
// with its page painted. Both should take the same time and memory whatever
// the size, as the view only ever reads its buffer. The peak resident size
// of the process is reported with every result.

#include "viewer/engine/NyBinHex.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

using namespace viewer;

namespace {

constexpr qint64 MiB = 1024 * 1024;

QApplication &Application()
{
    static int argc = 1;
    static char name[] = "bench_textview";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// A file of the size, written once per run: sparse when large, data when small.
QString File(qint64 ASize)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("view-%1.bin").arg(ASize));
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
    if (ASize > 64 * MiB) {
        if (!file.resize(ASize))
            qFatal("cannot size %s", qPrintable(path));
        return path;
    }
    QByteArray block(MiB, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i % 251);
    for (qint64 written = 0; written < ASize; written += block.size())
        file.write(block.constData(), std::min<qint64>(block.size(), ASize - written));
    return path;
}

double PeakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

std::unique_ptr<TNyBinHex> HexView()
{
    Application();
    auto view = std::make_unique<TNyBinHex>();
    view->SetMode(vbmodeHex);
    view->resize(1000, 700);
    view->show();
    return view;
}

void PaintNow(TNyBinHex &AView)
{
    AView.viewport()->repaint();
}

void BM_OpenAndPaintFirstPage(benchmark::State &AState)
{
    const QString path = File(AState.range(0));
    auto view = HexView();
    for (auto _ : AState) {
        if (!view->Open(path))
            AState.SkipWithError("cannot open the file");
        PaintNow(*view);
        AState.PauseTiming();
        view->Open(QString());
        AState.ResumeTiming();
    }
    AState.counters["peak_MiB"] = PeakResidentMiB();
}

void BM_JumpToEndAndPaint(benchmark::State &AState)
{
    const QString path = File(AState.range(0));
    auto view = HexView();
    if (!view->Open(path))
        AState.SkipWithError("cannot open the file");
    for (auto _ : AState) {
        view->PosEnd();
        PaintNow(*view);
        AState.PauseTiming();
        view->PosBegin();
        AState.ResumeTiming();
    }
    AState.counters["peak_MiB"] = PeakResidentMiB();
}

BENCHMARK(BM_OpenAndPaintFirstPage)->Arg(10 * MiB)->Arg(10 * 1024 * MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JumpToEndAndPaint)->Arg(10 * MiB)->Arg(10 * 1024 * MiB)->Unit(benchmark::kMillisecond);

} // namespace
