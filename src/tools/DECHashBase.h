#pragma once

#include "tools/DECBaseClass.h"
#include "tools/DECHashInterface.h"

#include <memory>

namespace tools {

class TDECFormat;

// Abstract base of every digest: block buffer, 256-bit bit counter and the
// Init / Calc / Done life cycle.
class TDECHash : public TDECObject, public virtual IDECHash {
public:
    TDECHash();
    ~TDECHash() override;

    void Init() override;
    void Calc(const void *Data, int DataSize) override;
    // Finishing twice keeps the first digest; feeding after Done needs Init.
    void Done() override;
    virtual const quint8 *Digest() const = 0;
    QByteArray DigestAsBytes() const override;
    QString DigestAsString(const TDECFormat *Format = nullptr) const override;
    QByteArray DigestAsRawByteString(const TDECFormat *Format = nullptr) const override;

    QByteArray CalcBuffer(const void *Buffer, int BufferSize) override;
    QByteArray CalcBytes(const QByteArray &Data) override;
    // Hashes the UTF-16LE code units of the text.
    QString CalcString(const QString &Value, const TDECFormat *Format = nullptr) override;
    QByteArray CalcString(const QByteArray &Value, const TDECFormat *Format = nullptr) override;

    virtual int DigestSize() const;
    virtual int BlockSize() const;
    virtual bool IsPasswordHash() const;

    quint8 PaddingByte() const override { return FPaddingByte; }
    void SetPaddingByte(quint8 Value) override { FPaddingByte = Value; }

    std::unique_ptr<TDECHash> CreateHash() const;
    static const TDECHash *ClassByName(const QString &Name);
    static const TDECHash *ClassByIdentity(qint64 Identity);

protected:
    virtual void InitState() = 0;
    virtual void TransformBlock(const quint8 *Block) = 0;
    // Whole blocks straight from the caller's memory; classes with a faster
    // multi-block path replace it.
    virtual void TransformBlocks(const quint8 *Data, qint64 BlockCount);
    virtual void FinishState() = 0;

    void RaiseNotInitialized() const;
    void RaiseOverflow() const;
    // More than 2^64 - 1 (Words = 2) or 2^128 - 1 (Words = 4) bits fed.
    void CheckBitCount(int Words) const;
    // Padding byte (the class default when none is set), zero fill and a
    // trailer of TrailerLength bytes written by WriteTrailer into the block.
    template<typename TrailerWriter>
    void FinishLengthPadded(quint8 DefaultPaddingByte, int TrailerLength, TrailerWriter WriteTrailer);

    quint32 FCount[8] = {};
    std::unique_ptr<quint8[]> FBuffer;
    int FBufferSize = 0;
    int FBufferIndex = 0;
    quint8 FPaddingByte = 0;
    quint8 FFinalByteLength = 0;
    bool FFinished = false;
};

using TDECHashClass = const TDECHash *;

// The 38 registered digest classes, filled on first use.
TDECClassList &HashClassRegistry();

template<typename TrailerWriter>
void TDECHash::FinishLengthPadded(quint8 DefaultPaddingByte, int TrailerLength, TrailerWriter WriteTrailer)
{
    const int blockSize = BlockSize();
    quint8 *buffer = FBuffer.get();
    if (FPaddingByte == 0)
        FPaddingByte = DefaultPaddingByte;
    buffer[FBufferIndex++] = FPaddingByte;
    if (FBufferIndex > blockSize - TrailerLength) {
        std::fill(buffer + FBufferIndex, buffer + blockSize, quint8(0));
        TransformBlock(buffer);
        FBufferIndex = 0;
    }
    std::fill(buffer + FBufferIndex, buffer + blockSize - TrailerLength, quint8(0));
    WriteTrailer(buffer + blockSize - TrailerLength);
    TransformBlock(buffer);
}

} // namespace tools
