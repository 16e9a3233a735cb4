#include "fileops/uArcSignatures.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

using namespace fileops;

namespace {

// The slowest files to recognise: an executable with nothing appended, so
// the appended-archive scan reads its whole 4 MiB window and the installer
// scan probes every 512 bytes of it.
QByteArray PlainExecutable(int Size)
{
    QByteArray bytes(Size, '\x90');
    bytes.replace(0, 2, "MZ");
    qToLittleEndian(quint16(128), bytes.data() + 60);
    bytes.replace(128, 4, QByteArray("PE\0\0", 4));
    return bytes;
}

void BM_DetectPlainExecutable(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("setup.exe");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(PlainExecutable(int(state.range(0))));
    file.close();
    for (auto _ : state)
        benchmark::DoNotOptimize(DetectArchiveTypeOfFile(path));
    state.SetBytesProcessed(state.iterations() * qMin<qint64>(state.range(0), 4194344));
}
BENCHMARK(BM_DetectPlainExecutable)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// A file that is no archive at all: every table test runs.
void BM_DetectUnknown(benchmark::State &state)
{
    QBuffer buffer;
    buffer.setData(QByteArray(1 << 20, 'x'));
    buffer.open(QIODevice::ReadOnly);
    for (auto _ : state)
        benchmark::DoNotOptimize(DetectArchiveType(buffer));
}
BENCHMARK(BM_DetectUnknown)->Unit(benchmark::kMicrosecond);

} // namespace
