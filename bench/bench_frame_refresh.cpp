// A panel shows an empty folder while another process creates 10,000 files
// in it, at full speed or with a pause of the argument's milliseconds after
// every thousand. Measured: how often the panel reads its list again until
// the list holds all of them, and how long that takes from the start of the
// burst.

#include "BenchPanelApplication.h"

#include "panels/frmFrame2.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

using namespace panels;

namespace {

constexpr int FileCount = 10000;
constexpr int GiveUpMs = 120000;

int FilesListed(TFrmLVControler &Controler)
{
    const int count = Controler.Count();
    return count > 0 && Controler.ItemIsUpDirDotDot(0) ? count - 1 : count;
}

void BM_FrameFollowsABurstOfNewFiles(benchmark::State &State)
{
    PreparePanelApplication("bench_frame_refresh");
    double rereads = 0;
    double completeMs = 0;
    for (auto _ : State) {
        State.PauseTiming();
        QTemporaryDir folder;
        TFrame2 frame;
        frame.LVInit();
        frame.ChangePath(folder.path());
        int listReads = 0;
        qint64 listedAfterMs = -1;
        QElapsedTimer clock;
        QObject::connect(&frame, &TFrame2::ListReread, [&] {
            ++listReads;
            if (listedAfterMs < 0 && FilesListed(*frame.Controler()) == FileCount)
                listedAfterMs = clock.elapsed();
        });
        QProcess burst;
        burst.setWorkingDirectory(folder.path());
        State.ResumeTiming();

        clock.start();
        burst.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("i=0; while [ $i -lt %1 ]; do : > \"file$i\"; i=$((i+1)); "
                                                          "[ $((i % 1000)) -eq 0 ] && sleep %2; done; true")
                                               .arg(FileCount)
                                               .arg(State.range(0) / 1000.0)});
        const QDeadlineTimer deadline(GiveUpMs);
        while (listedAfterMs < 0 && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        burst.waitForFinished(GiveUpMs);

        State.PauseTiming();
        if (listedAfterMs < 0) {
            State.SkipWithError("the list never held every file");
            break;
        }
        rereads += listReads;
        completeMs += double(listedAfterMs);
        frame.LVClose();
        State.ResumeTiming();
    }
    State.counters["rereads"] = benchmark::Counter(rereads, benchmark::Counter::kAvgIterations);
    State.counters["complete_ms"] = benchmark::Counter(completeMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FrameFollowsABurstOfNewFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Arg(0)->Arg(100);

} // namespace
