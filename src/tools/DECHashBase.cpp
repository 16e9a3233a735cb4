/*
 * Runs the life cycle shared by the digests: Init clears the block buffer and bit counter, Calc
 * cuts input of any length into blocks, and Done lets the subclass finish. The subclass supplies
 * InitState, TransformBlock, FinishState and Digest. FBufferIndex carries a partial block from one
 * Calc to the next, so a message may arrive in pieces. CalcBuffer and its wrappers run the whole
 * sequence and discard any computation already under way.
 */
#include "tools/DECHashBase.h"

#include "tools/DECFormatBase.h"
#include "tools/DECUtil.h"

#include <QtEndian>

#include <cstring>

namespace tools {

TDECHash::TDECHash() = default;

// The buffer may still hold message bytes, so it is wiped before its memory is released.
TDECHash::~TDECHash()
{
    if (FBuffer)
        WipeBuffer(FBuffer.get(), FBufferSize);
}

void TDECHash::Init()
{
    // FPaddingByte and FFinalByteLength are not touched here, so values set beforehand stay in
    // force.
    FBufferIndex = 0;
    if (!FBuffer || BlockSize() != FBufferSize) {
        FBufferSize = BlockSize();
        FBuffer = std::make_unique<quint8[]>(size_t(FBufferSize));
    }
    std::memset(FBuffer.get(), 0, size_t(FBufferSize));
    std::memset(FCount, 0, sizeof(FCount));
    FFinished = false;
    InitState();
}

void TDECHash::Calc(const void *Data, int DataSize)
{
    // Empty input returns before the state check, so it does not raise even before Init or after
    // Done.
    if (DataSize <= 0)
        return;
    if (!FBuffer || FFinished)
        RaiseNotInitialized();

    const quint64 low = quint64(FCount[0]) + (quint64(quint32(DataSize)) << 3);
    FCount[0] = quint32(low);
    quint64 carry = (low >> 32) + (quint32(DataSize) >> 29);
    for (int i = 1; i < 8; ++i) {
        const quint64 sum = quint64(FCount[i]) + carry;
        FCount[i] = quint32(sum);
        carry = sum >> 32;
    }
    if (carry)
        RaiseOverflow();

    // With a 64-byte block and 60 bytes buffered, 200 more bytes fill the buffer with 4, pass 3
    // whole blocks (192) to TransformBlocks and leave 4 buffered. A full block is transformed at
    // once, so FBufferIndex ends below FBufferSize and finishing has room for the padding byte.
    const auto *data = static_cast<const quint8 *>(Data);
    qint64 remaining = DataSize;
    if (FBufferIndex > 0) {
        const int room = FBufferSize - FBufferIndex;
        if (remaining < room) {
            std::memcpy(FBuffer.get() + FBufferIndex, data, size_t(remaining));
            FBufferIndex += int(remaining);
            return;
        }
        std::memcpy(FBuffer.get() + FBufferIndex, data, size_t(room));
        TransformBlock(FBuffer.get());
        data += room;
        remaining -= room;
    }
    const qint64 blocks = remaining / FBufferSize;
    if (blocks > 0) {
        TransformBlocks(data, blocks);
        data += blocks * FBufferSize;
        remaining -= blocks * FBufferSize;
    }
    std::memcpy(FBuffer.get(), data, size_t(remaining));
    FBufferIndex = int(remaining);
}

void TDECHash::TransformBlocks(const quint8 *Data, qint64 BlockCount)
{
    for (qint64 i = 0; i < BlockCount; ++i)
        TransformBlock(Data + i * FBufferSize);
}

void TDECHash::Done()
{
    if (FFinished)
        return;
    if (!FBuffer)
        RaiseNotInitialized();
    FinishState();
    // Set only after FinishState returns, so a finish that throws does not count as done.
    FFinished = true;
}

QByteArray TDECHash::DigestAsBytes() const
{
    const int size = DigestSize();
    if (size <= 0)
        return {};
    return QByteArray(reinterpret_cast<const char *>(Digest()), size);
}

QString TDECHash::DigestAsString(const TDECFormat *Format) const
{
    return QString::fromLocal8Bit(DigestAsRawByteString(Format));
}

QByteArray TDECHash::DigestAsRawByteString(const TDECFormat *Format) const
{
    QByteArray digest = DigestAsBytes();
    const QByteArray text = TDECFormat::FormatClassOrCopy(Format)->Encode(digest);
    // If the format hands back the same shared bytes, the wipe detaches first and text stays
    // intact.
    WipeByteArray(digest);
    return text;
}

QByteArray TDECHash::CalcBuffer(const void *Buffer, int BufferSize)
{
    Init();
    if (FFinalByteLength == 0 || BufferSize <= 0) {
        Calc(Buffer, BufferSize);
    } else {
        // The partial last byte bypasses Calc and its bit counter and is held as the padding byte:
        // 3 input bytes feed only 2 through Calc.
        FPaddingByte = static_cast<const quint8 *>(Buffer)[BufferSize - 1];
        Calc(Buffer, BufferSize - 1);
    }
    Done();
    return DigestAsBytes();
}

QByteArray TDECHash::CalcBytes(const QByteArray &Data)
{
    return CalcBuffer(Data.constData(), int(Data.size()));
}

QString TDECHash::CalcString(const QString &Value, const TDECFormat *Format)
{
    // Each code unit becomes two bytes, low byte first, on any host: U+0041 gives 41 00.
    QByteArray bytes(Value.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < Value.size(); ++i)
        qToLittleEndian(Value.at(i).unicode(), bytes.data() + 2 * i);
    CalcBuffer(bytes.constData(), int(bytes.size()));
    WipeByteArray(bytes);
    return DigestAsString(Format);
}

QByteArray TDECHash::CalcString(const QByteArray &Value, const TDECFormat *Format)
{
    CalcBuffer(Value.constData(), int(Value.size()));
    return DigestAsRawByteString(Format);
}

int TDECHash::DigestSize() const
{
    throw EDECAbstractError(GetShortClassName());
}

int TDECHash::BlockSize() const
{
    throw EDECAbstractError(GetShortClassName());
}

bool TDECHash::IsPasswordHash() const
{
    return false;
}

std::unique_ptr<TDECHash> TDECHash::CreateHash() const
{
    // The cast is unchecked and relies on Create returning a digest; ownership passes to the
    // caller.
    return std::unique_ptr<TDECHash>(static_cast<TDECHash *>(Create().release()));
}

const TDECHash *TDECHash::ClassByName(const QString &Name)
{
    return dynamic_cast<const TDECHash *>(HashClassRegistry().ClassByName(Name));
}

const TDECHash *TDECHash::ClassByIdentity(qint64 Identity)
{
    return dynamic_cast<const TDECHash *>(HashClassRegistry().ClassByIdentity(Identity));
}

void TDECHash::RaiseNotInitialized() const
{
    throw EDECHashException(QStringLiteral("Hash must be initialized"));
}

void TDECHash::RaiseOverflow() const
{
    throw EDECHashException(QStringLiteral("Hash Overflow: Too many bits processed"));
}

void TDECHash::CheckBitCount(int Words) const
{
    for (int i = Words; i < 8; ++i)
        if (FCount[i] != 0)
            RaiseOverflow();
}

} // namespace tools
