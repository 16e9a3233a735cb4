// A panel shows an empty folder while another process creates 10,000 files
// in it, at full speed or with a pause of the argument's milliseconds after
// every thousand. Measured: how often the panel reads its list again until
// the list holds all of them, and how long that takes from the start of the
// burst.

#include "../tests/panels/ShellFolderListProbe.h"

#include "foundation/MPThreadManagerQM.h"
#include "foundation/clsQMImageList.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uThumbnails.h"
#include "panels/frmFrame2.h"
#include "panels/frmLVControler.h"
#include "../tests/support/PanelGlobals.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

using namespace panels;

namespace {

constexpr int FileCount = 10000;
constexpr int GiveUpMs = 120000;

// The panel needs an application object, its settings and caches in a
// folder of the benchmark's own, and the shell-folder model.
void PrepareApplication()
{
    static std::unique_ptr<QTemporaryDir> home;
    static std::unique_ptr<QApplication> application;
    if (application)
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    home = std::make_unique<QTemporaryDir>();
    QDir(home->path()).mkpath(QStringLiteral("config"));
    QDir(home->path()).mkpath(QStringLiteral("cache"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home->filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home->filePath(QStringLiteral("cache"))));
    static int argc = 1;
    static char name[] = "bench_frame_refresh";
    static char *argv[] = {name, nullptr};
    application = std::make_unique<QApplication>(argc, argv);
    foundation::IniFilePath = home->filePath(QStringLiteral("config/Quillenmark.ini"));
    foundation::LoadSettings(foundation::IniFilePath);
    InitPanelGlobals();
    ShellFolderListMaker = [] { return std::make_unique<TShellFolderListProbe>(); };
}

int FilesListed(TFrmLVControler &Controler)
{
    const int count = Controler.Count();
    return count > 0 && Controler.ItemIsUpDirDotDot(0) ? count - 1 : count;
}

void BM_FrameFollowsABurstOfNewFiles(benchmark::State &State)
{
    PrepareApplication();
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
