/*
 * Supplies the low-level helpers for digest code: byte-order reversal, XOR, wiping of sensitive
 * memory and the choice of CPU-specific paths. CPU support and permission to use it are separate
 * questions: the CpuHas functions report what the processor offers, while a process-wide switch
 * records whether acceleration is wanted.
 */
#include "tools/DECUtil.h"

#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstring>

#include <cpuid.h>

namespace tools {

int HashStreamChunkSize = 8192;

void ReverseBufferBytes(void *Buffer, int Size)
{
    if (Size > 1) {
        auto *bytes = static_cast<quint8 *>(Buffer);
        std::reverse(bytes, bytes + Size);
    }
}

quint32 ReverseByteOrder32(quint32 Value)
{
    return qbswap(Value);
}

quint64 ReverseByteOrder64(quint64 Value)
{
    return qbswap(Value);
}

// Each word passes through a local copy, so neither buffer needs alignment and Dest may be the
// same buffer as Source. The bytes 01 02 03 04 become 04 03 02 01.
void ReverseByteOrder32Array(const void *Source, void *Dest, int Count)
{
    for (int i = 0; i < Count; ++i) {
        quint32 word;
        std::memcpy(&word, static_cast<const quint8 *>(Source) + 4 * i, 4);
        word = qbswap(word);
        std::memcpy(static_cast<quint8 *>(Dest) + 4 * i, &word, 4);
    }
}

void ReverseByteOrder64Array(const void *Source, void *Dest, int Count)
{
    for (int i = 0; i < Count; ++i) {
        quint64 word;
        std::memcpy(&word, static_cast<const quint8 *>(Source) + 8 * i, 8);
        word = qbswap(word);
        std::memcpy(static_cast<quint8 *>(Dest) + 8 * i, &word, 8);
    }
}

// Works byte by byte, so Dest may be the same buffer as either source.
void XorBuffers(const void *Source1, const void *Source2, int Size, void *Dest)
{
    const auto *a = static_cast<const quint8 *>(Source1);
    const auto *b = static_cast<const quint8 *>(Source2);
    auto *d = static_cast<quint8 *>(Dest);
    for (int i = 0; i < Size; ++i)
        d[i] = a[i] ^ b[i];
}

void WipeBuffer(void *Buffer, qint64 Size)
{
    if (Size <= 0 || !Buffer)
        return;
    // Volatile keeps the compiler from dropping writes to memory that is about to be freed. The
    // last pattern is zero, so the buffer ends zeroed.
    volatile auto *bytes = static_cast<volatile quint8 *>(Buffer);
    for (quint8 pattern : {quint8(0x55), quint8(0xAA), quint8(0xFF), quint8(0x00)})
        for (qint64 i = 0; i < Size; ++i)
            bytes[i] = pattern;
}

void WipeByteArray(QByteArray &Data)
{
    if (Data.isEmpty())
        return;
    WipeBuffer(Data.data(), Data.size()); // data() detaches: only our copy is wiped
    Data.clear();
}

void WipeRawString(QByteArray &Text)
{
    WipeByteArray(Text);
}

QByteArray RawStringFromBytes(const QByteArray &Data)
{
    // The result shares Data's storage until one of them detaches, so wiping one leaves the
    // other's bytes in place.
    return Data;
}

namespace {

// registerIndex counts EAX, EBX, ECX, EDX from 0. A processor without leaf 7 yields false.
bool cpuidLeaf7Bit(unsigned int registerIndex, unsigned int bit)
{
    unsigned int regs[4] = {};
    if (!__get_cpuid_count(7, 0, &regs[0], &regs[1], &regs[2], &regs[3]))
        return false;
    return (regs[registerIndex] >> bit) & 1u;
}

bool cpuidLeaf1EcxBit(unsigned int bit)
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    return (ecx >> bit) & 1u;
}

// Relaxed access is enough because the flag guards no other data.
std::atomic<bool> accelerationEnabled{true};

} // namespace

bool CpuHasSHA()
{
    // SHA extensions (leaf 7, EBX bit 29) together with SSSE3 and SSE4.1.
    static const bool has = cpuidLeaf7Bit(1, 29) && cpuidLeaf1EcxBit(9) && cpuidLeaf1EcxBit(19);
    return has;
}

bool CpuHasPCLMUL()
{
    // PCLMULQDQ (leaf 1, ECX bit 1) together with SSE4.1.
    static const bool has = cpuidLeaf1EcxBit(1) && cpuidLeaf1EcxBit(19);
    return has;
}

// Reports the switch alone and does not check the processor.
bool DECAccelerationEnabled()
{
    return accelerationEnabled.load(std::memory_order_relaxed);
}

void SetDECAccelerationEnabled(bool Enabled)
{
    accelerationEnabled.store(Enabled, std::memory_order_relaxed);
}

} // namespace tools
