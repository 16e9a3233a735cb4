// Throughput of every digest over a 64 MiB buffer, with the processor's
// digest instructions and with the portable code.
#include "tools/DECCRC.h"
#include "tools/DECHash.h"
#include "tools/DECUtil.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace tools;

namespace {

// Registers its benchmarks at run time from the hash registry, because the set of digests is not
// fixed here. The initializer of registered calls registerAll before main starts, and each entry
// carries the arguments for hashBuffer or crcBuffer. Both work on the same pseudo-random data,
// built on first use from a fixed seed. They also share the acceleration switch, so each sets it
// on entry and turns it back on before returning.
const QByteArray &buffer()
{
    static const QByteArray data = [] {
        QByteArray bytes(64 << 20, Qt::Uninitialized);
        QRandomGenerator generator(1);
        generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        return bytes;
    }();
    return data;
}

void hashBuffer(benchmark::State &state, const TDECHash *cls, bool accelerated)
{
    SetDECAccelerationEnabled(accelerated);
    const QByteArray &data = buffer();
    auto hash = cls->CreateHash();
    // Extendable-output hashes have no digest length of their own, so one is set before the first
    // Init.
    if (auto *shake = dynamic_cast<IDECHashExtensibleOutput *>(hash.get()))
        shake->SetHashSize(32);
    for (auto _ : state) {
        hash->Init();
        hash->Calc(data.constData(), int(data.size()));
        hash->Done();
        benchmark::DoNotOptimize(hash->Digest());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * data.size());
    SetDECAccelerationEnabled(true);
}

void crcBuffer(benchmark::State &state, quint8 row, bool accelerated)
{
    SetDECAccelerationEnabled(accelerated);
    const QByteArray &data = buffer();
    TCRCDef def;
    // The preset is prepared once outside the loop, so its cost is not timed.
    CrcPreparePreset(def, row);
    for (auto _ : state) {
        CrcUpdate(def, data.constData(), int(data.size()));
        benchmark::DoNotOptimize(CrcFinish(def));
    }
    state.SetBytesProcessed(qint64(state.iterations()) * data.size());
    SetDECAccelerationEnabled(true);
}

bool registerAll()
{
    for (TDECClass cls : HashClassRegistry().Classes()) {
        const auto *hash = static_cast<const TDECHash *>(cls);
        // Password hashes are slow by design and would say nothing about throughput.
        if (hash->IsPasswordHash())
            continue;
        const std::string name = hash->GetShortClassName().toStdString();
        benchmark::RegisterBenchmark(name.c_str(), hashBuffer, hash, true)->Unit(benchmark::kMillisecond);
        // Only these three get a second row with acceleration off, for example "SHA256/portable"
        // beside "SHA256".
        if (cls == THash_SHA1::ClassType() || cls == THash_SHA256::ClassType() || cls == THash_SHA224::ClassType())
            benchmark::RegisterBenchmark((name + "/portable").c_str(), hashBuffer, hash, false)
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("CRC32", crcBuffer, CrcRowCRC32, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CRC32/portable", crcBuffer, CrcRowCRC32, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CRC16", crcBuffer, CrcRowCRC16, true)->Unit(benchmark::kMillisecond);
    return true;
}

// Exists for its initializer: without it nothing would be registered when BENCHMARK_MAIN runs.
const bool registered = registerAll();

} // namespace

BENCHMARK_MAIN();
