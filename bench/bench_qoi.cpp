/*
 * Measures how fast a generated 3840 x 2160 picture is turned into QOI bytes and back. Both
 * benchmarks share one picture, built on first use and outside the timed loops; the decoder's
 * input is encoded from it beforehand.
 */
#include "foundation/uQoiImage.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

using namespace foundation;

namespace {

// A 4k photo-like picture: smooth gradients with noise and some flat areas,
// so that every chunk kind of the format is exercised.
TQoiImageRec Picture4k()
{
    TQoiImageRec rec{3840, 2160, true, {}};
    rec.Pixels.resize(qsizetype(rec.Width) * rec.Height);
    // The fixed seed gives the same noise, and so the same work, in every run.
    QRandomGenerator rng(4096);
    TARGB *px = rec.Pixels.data();
    for (int y = 0; y < rec.Height; ++y) {
        for (int x = 0; x < rec.Width; ++x, ++px) {
            // Tiles of 256 pixels: tile (0,0) has no noise, (1,0) has, (1,2) sums to 3 and has
            // none.
            const bool flat = (x / 256 + y / 256) % 3 == 0;
            const int noise = flat ? 0 : int(rng.bounded(6));
            *px = TARGB{quint8(x / 15 + noise), quint8(y / 9 + noise), quint8((x + y) / 24), quint8(y < 100 ? x % 256 : 255)};
        }
    }
    return rec;
}

const TQoiImageRec &SharedPicture()
{
    static const TQoiImageRec picture = Picture4k();
    return picture;
}

void BM_QoiEncode4k(benchmark::State &state)
{
    const TQoiImageRec &picture = SharedPicture();
    for (auto _ : state)
        benchmark::DoNotOptimize(QoiImageRecToBytes(picture));
    state.SetBytesProcessed(state.iterations() * picture.Pixels.size() * qint64(sizeof(TARGB)));
}

void BM_QoiDecode4k(benchmark::State &state)
{
    const QByteArray bytes = QoiImageRecToBytes(SharedPicture());
    for (auto _ : state)
        benchmark::DoNotOptimize(QoiBytesToImageRec(bytes));
    // Counts pixel bytes produced, not encoded bytes read, so the rate compares directly with
    // encoding.
    state.SetBytesProcessed(state.iterations() * SharedPicture().Pixels.size() * qint64(sizeof(TARGB)));
}

} // namespace

BENCHMARK(BM_QoiEncode4k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QoiDecode4k)->Unit(benchmark::kMillisecond);
