// The cover strip over a folder of 100,000 items: the covers in view get
// their pictures as they ask for them while the current cover walks
// through the folder. Measured: the time to paint a frame (QPainter, into
// an image; over 1,000, 100,000 and 1,000,000 covers: it should not grow
// with them) and to add the covers; reported: the pictures held and the
// process's resident memory.

#include "panels/unitFlyingCow.h"

#include <QApplication>
#include <QFile>
#include <QImage>

#include <benchmark/benchmark.h>


using namespace panels;

namespace {

constexpr int CoverCount = 100000;

double ResidentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024 * 1024) : 0;
}

QImage Thumbnail(int Index)
{
    QImage picture(100, 75, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv(Index % 360, 200, 220));
    return picture;
}

void FillCovers(TFlyingCow &Cow, int Count = CoverCount)
{
    Cow.BeginUpdate();
    for (int i = 0; i < Count; ++i)
        Cow.Add({QStringLiteral("item %1").arg(i), QStringLiteral("1"), QString()});
    Cow.EndUpdate();
}

void BM_AddCovers(benchmark::State &State)
{
    for (auto _ : State) {
        TFlyingCow cow;
        FillCovers(cow);
        benchmark::DoNotOptimize(cow.Count());
    }
}
BENCHMARK(BM_AddCovers)->Unit(benchmark::kMillisecond);

// Each iteration moves the current cover on by seven, glides 16 ms and
// paints a frame, answering the picture request of the frame before.
void BM_DrawFrameWhileWalking(benchmark::State &State)
{
    const int count = int(State.range(0));
    TFlyingCow cow;
    cow.resize(1200, 300);
    FillCovers(cow, count);
    int requested = -1;
    QObject::connect(&cow, &TFlyingCow::PictureRequested, [&](int Index) { requested = Index; });
    cow.show();
    int current = 0;
    for (auto _ : State) {
        if (requested >= 0)
            cow.SetPreview(requested, Thumbnail(requested));
        requested = -1;
        current = (current + 7) % count;
        cow.SetCurrentItem(current);
        cow.Animate(16);
        benchmark::DoNotOptimize(cow.grab());
        QCoreApplication::sendPostedEvents(&cow, QEvent::MetaCall);
    }
    State.counters["pictures"] = cow.TextureCount();
    State.counters["rss_MB"] = ResidentMegabytes();
}
BENCHMARK(BM_DrawFrameWhileWalking)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3000)
    ->Arg(1000)
    ->Arg(CoverCount)
    ->Arg(1000000);

} // namespace

// The application object lives in main: Qt's own globals are gone by the
// time static objects are destroyed.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
