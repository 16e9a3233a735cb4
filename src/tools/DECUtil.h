#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <array>

namespace tools {

// Read size of TDECHashExtended::CalcStream; written during start-up only.
extern int HashStreamChunkSize;

void ReverseBufferBytes(void *Buffer, int Size);
quint32 ReverseByteOrder32(quint32 Value);
quint64 ReverseByteOrder64(quint64 Value);
// Source and Dest may be the same memory.
void ReverseByteOrder32Array(const void *Source, void *Dest, int Count);
void ReverseByteOrder64Array(const void *Source, void *Dest, int Count);
void XorBuffers(const void *Source1, const void *Source2, int Size, void *Dest);

// Overwrites with 0x55, 0xAA, 0xFF and 0x00 in turn, through stores the
// compiler may not drop.
void WipeBuffer(void *Buffer, qint64 Size);
void WipeByteArray(QByteArray &Data);
void WipeRawString(QByteArray &Text);
QByteArray RawStringFromBytes(const QByteArray &Data);

// A fixed array of digest state that is wiped when it goes away.
template<typename T, size_t N>
struct TWipedArray : std::array<T, N> {
    TWipedArray() : std::array<T, N>{} {}
    TWipedArray(const TWipedArray &) = default;
    TWipedArray &operator=(const TWipedArray &) = default;
    ~TWipedArray() { WipeBuffer(this->data(), qint64(sizeof(T) * N)); }
};

// Processor instructions the digests may use. Acceleration is on by default
// wherever the processor has the instructions; switching it off forces the
// portable code (tests and benchmarks compare both).
bool CpuHasSHA();
bool CpuHasPCLMUL();
bool DECAccelerationEnabled();
void SetDECAccelerationEnabled(bool Enabled);

} // namespace tools
