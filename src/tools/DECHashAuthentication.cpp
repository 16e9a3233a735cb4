/*
 * Builds message authentication, key derivation, stream and file hashing, and crypt-style password
 * text on top of the basic hash cycle of Init, Calc, Done and DigestAsBytes. The const derivation
 * methods run that cycle on an instance from CreateHash, so the state of the object they are
 * called on stays as it was. Stream and file methods instead hash into the object itself. KDF1,
 * KDF2 and KDF3 meet in KDFCounter, and the mask functions are the matching KDFs with an empty
 * seed. A password hash loses its salt when it finishes, so SetSalt has to come before each new
 * calculation.
 */
#include "tools/DECHashAuthentication.h"

#include "platform/RawFile.h"
#include "tools/DECFormatBase.h"
#include "tools/DECUtil.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>

#include <stdexcept>

namespace tools {

namespace {

// Counters and lengths go into the hash in a fixed byte order, so results do not depend on the
// host. The value 1 becomes 00 00 00 01.
QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// Sizes arrive as signed ints but are later hashed as quint32, where -1 would turn into
// 4294967295. Checking first also keeps a negative length away from Calc.
void requireNonNegative(int value)
{
    if (value < 0)
        throw std::invalid_argument("Assertion failure");
}

// Reports phEnd and wipes the read buffer however the read ends.
class StreamReadGuard {
public:
    // Buffer and callback are held by reference, so both must outlive the guard. Declaring the
    // guard after the buffer ensures this, since locals are destroyed in reverse order.
    StreamReadGuard(QByteArray &buffer, const TDECProgressEvent &onProgress, qint64 end)
        : FBuffer(buffer), FOnProgress(onProgress), FEnd(end) {}
    ~StreamReadGuard()
    {
        WipeByteArray(FBuffer);
        if (FOnProgress) {
            // An exception leaving a destructor would end the program, and this one may already be
            // running because of another exception.
            try {
                // Reports the full end position even after a failed read, so phEnd tells that
                // reading is over, not that it succeeded.
                FOnProgress(FEnd, FEnd, TDECProgressPhase::phEnd);
            } catch (...) {
                // The read already ended (or failed); nothing is left to cancel.
            }
        }
    }

private:
    QByteArray &FBuffer;
    const TDECProgressEvent &FOnProgress;
    qint64 FEnd;
};

void readExactly(QIODevice &stream, char *data, qint64 count)
{
    // QIODevice::read may deliver less than was asked for, so the loop goes on until count bytes
    // have arrived.
    while (count > 0) {
        const qint64 got = stream.read(data, count);
        // Zero counts as a failure too, because the caller was promised count bytes. No device
        // error lies behind it, so the message then leaves out the reason.
        if (got <= 0) {
            const QString reason = stream.errorString();
            throw EDECStreamError(reason.isEmpty() || got == 0 ? QStringLiteral("Stream read error")
                                                               : QStringLiteral("Stream read error: %1").arg(reason));
        }
        data += got;
        count -= got;
    }
}

std::unique_ptr<QFile> openForReading(const QString &FileName)
{
    std::unique_ptr<QFile> file = platform::OpenFileForReading(FileName, QIODevice::Unbuffered);
    // The message takes its reason from errno, so nothing that could change errno belongs between
    // the open and this test.
    if (!file)
        throw EDECStreamError(QStringLiteral("Cannot open file \"%1\". %2")
                                  .arg(FileName, QString::fromLocal8Bit(std::strerror(errno))));
    ::posix_fadvise(file->handle(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // The access advice is only a hint, and its result is ignored because reading works without
    // it.
    return file;
}

} // namespace

// ---- TDECHashAuthentication ----

bool TDECHashAuthentication::IsPasswordHash() const
{
    // Decided by the runtime type, so descendants need no override of their own.
    return dynamic_cast<const TDECPasswordHash *>(this) != nullptr;
}

// Computes H(outerPad + H(innerPad + Text)), where the pads are the key XORed with two constants.
// One hash instance serves both passes.
QByteArray TDECHashAuthentication::HMAC(const QByteArray &Key, const QByteArray &Text) const
{
    const auto hash = CreateHash();
    const int blockSize = BlockSize();
    // A key longer than a block is replaced by its digest. With a 64-byte block, a 64-byte key is
    // used as it is and a 65-byte key is hashed.
    QByteArray key = Key.size() > blockSize ? hash->CalcBytes(Key) : Key;
    // HMAC fills a short key up with zeros. Presetting the pads has the same effect, because XOR
    // with zero leaves the remaining bytes at 0x36 and 0x5C.
    QByteArray innerPad(blockSize, char(0x36));
    QByteArray outerPad(blockSize, char(0x5C));
    for (qsizetype i = 0; i < key.size(); ++i) {
        innerPad[i] = char(innerPad[i] ^ key[i]);
        outerPad[i] = char(outerPad[i] ^ key[i]);
    }
    hash->Init();
    hash->Calc(innerPad.constData(), int(innerPad.size()));
    hash->Calc(Text.constData(), int(Text.size()));
    hash->Done();
    // The inner digest has to be copied out before the next Init resets the instance.
    QByteArray inner = hash->DigestAsBytes();
    hash->Init();
    hash->Calc(outerPad.constData(), int(outerPad.size()));
    hash->Calc(inner.constData(), int(inner.size()));
    hash->Done();
    WipeByteArray(key);
    WipeByteArray(innerPad);
    WipeByteArray(outerPad);
    WipeByteArray(inner);
    return hash->DigestAsBytes();
}

QByteArray TDECHashAuthentication::PBKDF2(const QByteArray &Password, const QByteArray &Salt, int Iterations,
                                          int KeyLength) const
{
    if (Iterations < 1)
        throw EDECHashException(QStringLiteral("PBKDF2 needs at least one iteration"));
    // Nothing was asked for, so the result is empty. The iteration count is checked first and
    // raises even in this case.
    if (KeyLength <= 0)
        return {};
    const auto hash = CreateHash();
    const int blockSize = BlockSize();
    const int digestSize = DigestSize();
    QByteArray key = Password.size() > blockSize ? hash->CalcBytes(Password) : Password;
    // Each HMAC below uses the same key, so the pads are built once instead of once per iteration.
    QByteArray innerPad(blockSize, char(0x36));
    QByteArray outerPad(blockSize, char(0x5C));
    for (qsizetype i = 0; i < key.size(); ++i) {
        innerPad[i] = char(innerPad[i] ^ key[i]);
        outerPad[i] = char(outerPad[i] ^ key[i]);
    }
    // HMAC of the message under the prepared pads. It captures by reference and reuses the one
    // hash instance, so calls cannot overlap.
    auto prf = [&](const QByteArray &message) {
        hash->Init();
        hash->Calc(innerPad.constData(), int(innerPad.size()));
        hash->Calc(message.constData(), int(message.size()));
        hash->Done();
        const QByteArray inner = hash->DigestAsBytes();
        hash->Init();
        hash->Calc(outerPad.constData(), int(outerPad.size()));
        hash->Calc(inner.constData(), int(inner.size()));
        hash->Done();
        return hash->DigestAsBytes();
    };

    QByteArray result;
    // Rounds up to whole digests: 50 bytes from a 20-byte hash need (50 + 19) / 20 = 3 blocks, and
    // the 60 bytes produced are cut to 50 at the end.
    const int blocks = (KeyLength + digestSize - 1) / digestSize;
    // PBKDF2 numbers its blocks from 1, and the number is hashed after the salt, so starting at 0
    // would give different keys.
    for (int i = 1; i <= blocks; ++i) {
        QByteArray u = prf(Salt + bigEndian32(quint32(i)));
        QByteArray block = u;
        // The first HMAC above already counts as iteration 1. With Iterations at 1 this loop does
        // not run and the block is that single HMAC.
        for (int j = 2; j <= Iterations; ++j) {
            u = prf(u);
            // The XOR works in place. By now u holds a new array, so block no longer shares its
            // data and both pointers refer to the same buffer.
            XorBuffers(block.constData(), u.constData(), int(block.size()), block.data());
        }
        result.append(block);
        WipeByteArray(u);
        WipeByteArray(block);
    }
    WipeByteArray(key);
    WipeByteArray(innerPad);
    WipeByteArray(outerPad);
    result.truncate(KeyLength);
    return result;
}

// Hashes Data, a 32-bit counter and Seed once per round and appends the digests until MaskSize is
// reached. Kind decides where the counter stands and whether it starts at 0 or 1.
QByteArray TDECHashAuthentication::KDFCounter(KdfKind Kind, const void *Data, int DataSize, const void *Seed,
                                              int SeedSize, int MaskSize) const
{
    requireNonNegative(DataSize);
    requireNonNegative(SeedSize);
    requireNonNegative(MaskSize);
    const auto hash = CreateHash();
    QByteArray result;
    quint32 counter = Kind == KdfKind::CounterAfterData1 ? 1 : 0;
    // A 20-byte digest and MaskSize 50 take three rounds, and the last 10 of the 60 bytes are
    // dropped below. With MaskSize 0 no round runs and the result is empty.
    while (result.size() < MaskSize) {
        const QByteArray count = bigEndian32(counter++);
        hash->Init();
        // The position of the counter is part of the function: the same inputs give unrelated
        // output when it moves from behind the data to the front.
        if (Kind == KdfKind::CounterFirst) {
            hash->Calc(count.constData(), 4);
            hash->Calc(Data, DataSize);
        } else {
            hash->Calc(Data, DataSize);
            hash->Calc(count.constData(), 4);
        }
        hash->Calc(Seed, SeedSize);
        hash->Done();
        result.append(hash->DigestAsBytes());
    }
    result.truncate(MaskSize);
    return result;
}

QByteArray TDECHashAuthentication::KDF1(const void *Data, int DataSize, const void *Seed, int SeedSize,
                                        int MaskSize) const
{
    return KDFCounter(KdfKind::CounterAfterData0, Data, DataSize, Seed, SeedSize, MaskSize);
}

QByteArray TDECHashAuthentication::KDF1(const QByteArray &Data, const QByteArray &Seed, int MaskSize) const
{
    return KDF1(Data.constData(), int(Data.size()), Seed.constData(), int(Seed.size()), MaskSize);
}

// Differs from KDF1 only in counting from 1, so its first digest equals the second one of KDF1 for
// the same input.
QByteArray TDECHashAuthentication::KDF2(const void *Data, int DataSize, const void *Seed, int SeedSize,
                                        int MaskSize) const
{
    return KDFCounter(KdfKind::CounterAfterData1, Data, DataSize, Seed, SeedSize, MaskSize);
}

QByteArray TDECHashAuthentication::KDF2(const QByteArray &Data, const QByteArray &Seed, int MaskSize) const
{
    return KDF2(Data.constData(), int(Data.size()), Seed.constData(), int(Seed.size()), MaskSize);
}

// Counts from 0 like KDF1, but hashes the counter ahead of the data.
QByteArray TDECHashAuthentication::KDF3(const void *Data, int DataSize, const void *Seed, int SeedSize,
                                        int MaskSize) const
{
    return KDFCounter(KdfKind::CounterFirst, Data, DataSize, Seed, SeedSize, MaskSize);
}

QByteArray TDECHashAuthentication::KDF3(const QByteArray &Data, const QByteArray &Seed, int MaskSize) const
{
    return KDF3(Data.constData(), int(Data.size()), Seed.constData(), int(Seed.size()), MaskSize);
}

// Produces one mask byte per hash run, so the cost grows with MaskSize, and each run also hashes
// the mask built so far. MaskSize itself is not hashed, which makes a shorter mask a prefix of a
// longer one.
QByteArray TDECHashAuthentication::KDFx(const void *Data, int DataSize, const void *Seed, int SeedSize,
                                        int MaskSize, quint32 Index) const
{
    requireNonNegative(DataSize);
    requireNonNegative(SeedSize);
    requireNonNegative(MaskSize);
    // Hashes without a fixed digest size, such as the SHAKE classes, report 0 and are refused
    // here.
    if (DigestSize() <= 0)
        throw std::invalid_argument("Assertion failure");
    const auto hash = CreateHash();
    QByteArray result;
    for (int i = 0; i < MaskSize; ++i) {
        hash->Init();
        hash->Calc(bigEndian32(quint32(i)).constData(), 4);
        // Feeding back the earlier bytes chains them: byte 3 depends on bytes 0 to 2, so the mask
        // cannot be computed out of order.
        hash->Calc(result.constData(), int(result.size()));
        hash->Calc(bigEndian32(Index).constData(), 4);
        // Each length precedes its data so that the boundary counts. Otherwise seed "ab" with data
        // "c" would hash the same as seed "a" with data "bc".
        hash->Calc(bigEndian32(quint32(SeedSize)).constData(), 4);
        hash->Calc(Seed, SeedSize);
        hash->Calc(bigEndian32(quint32(DataSize)).constData(), 4);
        hash->Calc(Data, DataSize);
        hash->Done();
        // XOR over the whole digest reduces it to one byte, so every digest byte influences the
        // result.
        quint8 folded = 0;
        for (char b : hash->DigestAsBytes())
            folded ^= quint8(b);
        result.append(char(folded));
    }
    return result;
}

QByteArray TDECHashAuthentication::KDFx(const QByteArray &Data, const QByteArray &Seed, int MaskSize,
                                        quint32 Index) const
{
    return KDFx(Data.constData(), int(Data.size()), Seed.constData(), int(Seed.size()), MaskSize, Index);
}

// The seed is passed as null with length 0, which adds nothing to the hashed input and leaves just
// data and counter.
QByteArray TDECHashAuthentication::MGF1(const void *Data, int DataSize, int MaskSize) const
{
    return KDF1(Data, DataSize, nullptr, 0, MaskSize);
}

QByteArray TDECHashAuthentication::MGF1(const QByteArray &Data, int MaskSize) const
{
    return MGF1(Data.constData(), int(Data.size()), MaskSize);
}

// Unlike in MGF1, the missing seed still leaves a trace: its length goes into the hash as four
// zero bytes.
QByteArray TDECHashAuthentication::MGFx(const void *Data, int DataSize, int MaskSize, quint32 Index) const
{
    return KDFx(Data, DataSize, nullptr, 0, MaskSize, Index);
}

QByteArray TDECHashAuthentication::MGFx(const QByteArray &Data, int MaskSize, quint32 Index) const
{
    return MGFx(Data.constData(), int(Data.size()), MaskSize, Index);
}

// ---- TDECHashExtended ----

void TDECHashExtended::CalcStream(QIODevice &Stream, qint64 Size, QByteArray &HashResult,
                                  const TDECProgressEvent &OnProgress)
{
    // Cleared first, so that after an exception the caller finds an empty result and not an older
    // digest.
    HashResult.clear();
    Init();
    CalcStream(Stream, Size, OnProgress, true);
    HashResult = DigestAsBytes();
}

QByteArray TDECHashExtended::CalcStream(QIODevice &Stream, qint64 Size, const TDECFormat *Format,
                                        const TDECProgressEvent &OnProgress)
{
    QByteArray digest;
    CalcStream(Stream, Size, digest, OnProgress);
    const QByteArray text = TDECFormat::FormatClassOrCopy(Format)->Encode(digest);
    // Only the encoded text goes back to the caller, so the raw digest is wiped here.
    WipeByteArray(digest);
    return text;
}

void TDECHashExtended::CalcStream(QIODevice &Stream, qint64 Size, const TDECProgressEvent &OnProgress,
                                  bool DoFinalize)
{
    // This overload does not call Init. A caller can thus feed several streams into one hash,
    // passing DoFinalize as true only for the last.
    if (!Stream.isOpen() || !Stream.isReadable())
        throw std::logic_error("Stream to calculate hash on is not assigned");
    if (HashStreamChunkSize < 1)
        HashStreamChunkSize = 8192;
    const qint64 start = Stream.pos();
    // A negative size means everything from the current position to the end of the stream, not the
    // whole stream.
    if (Size < 0)
        Size = Stream.size() - start;
    // When the message ends within a byte, that last byte holds only some valid bits. It is kept
    // out of the loop and handed over separately at the end.
    if (FFinalByteLength > 0)
        --Size;
    // Progress figures are absolute stream positions: starting at 100 with 50 bytes to read, the
    // end is reported as 150.
    const qint64 end = start + Size;
    if (OnProgress)
        OnProgress(end, 0, TDECProgressPhase::phBegin);

    const qint64 blockSize = BlockSize();
    // Rounds the chunk up to whole blocks, so only the last Calc can leave a partial one. With
    // 8192 and a 136-byte block this gives 61 * 136 = 8296.
    const qint64 chunk = (HashStreamChunkSize + blockSize - 1) / blockSize * blockSize;
    // The lower limit of 0 matters because taking off the final partial byte can bring Size to -1,
    // which is no valid array length.
    QByteArray buffer(qMax<qint64>(0, qMin(chunk, Size)), Qt::Uninitialized);
    // Created after phBegin was reported, so a callback that throws there gets no phEnd. From here
    // on phEnd follows on every way out.
    StreamReadGuard guard(buffer, OnProgress, end);
    qint64 position = start;
    while (Size > 0) {
        const qint64 n = qMin<qint64>(buffer.size(), Size);
        readExactly(Stream, buffer.data(), n);
        Calc(buffer.constData(), int(n));
        position += n;
        Size -= n;
        // An exception from the callback ends the read here and leaves the hash without Done, so
        // it needs Init before further use.
        if (OnProgress)
            OnProgress(end, position, TDECProgressPhase::phChunk);
    }
    if (DoFinalize) {
        if (FFinalByteLength > 0) {
            char last;
            readExactly(Stream, &last, 1);
            // The partial byte travels as the padding byte, where the finishing step expects the
            // leftover bits, so it has to be set before Done.
            FPaddingByte = quint8(last);
        }
        Done();
    }
}

void TDECHashExtended::CalcFile(const QString &FileName, QByteArray &HashResult,
                                const TDECProgressEvent &OnProgress)
{
    // The file stays open only for this call; the unique_ptr closes it on return and on exceptions
    // alike.
    const std::unique_ptr<QFile> file = openForReading(FileName);
    CalcStream(*file, file->size(), HashResult, OnProgress);
}

QByteArray TDECHashExtended::CalcFile(const QString &FileName, const TDECFormat *Format,
                                      const TDECProgressEvent &OnProgress)
{
    QByteArray digest;
    CalcFile(FileName, digest, OnProgress);
    const QByteArray text = TDECFormat::FormatClassOrCopy(Format)->Encode(digest);
    WipeByteArray(digest);
    return text;
}

// Reads the file once and passes each chunk to all hashes; digests come back in the order of
// Hashes. The pointers are borrowed and must be valid and distinct, since a hash listed twice
// would receive each chunk twice.
QList<QByteArray> CalcFileWithHashes(const QString &FileName, const QList<TDECHash *> &Hashes,
                                     const TDECProgressEvent &OnProgress)
{
    constexpr qint64 ReadSize = 1 << 20;
    const std::unique_ptr<QFile> file = openForReading(FileName);
    const qint64 size = file->size();
    for (TDECHash *hash : Hashes)
        hash->Init();
    if (OnProgress)
        OnProgress(size, 0, TDECProgressPhase::phBegin);
    // At least one byte, because with an empty buffer read could return nothing even if data were
    // there. Files that report size 0 but do have content are thus still read.
    QByteArray buffer(qMin(ReadSize, qMax<qint64>(size, 1)), Qt::Uninitialized);
    StreamReadGuard guard(buffer, OnProgress, size);
    qint64 position = 0;
    // Runs until the end of the file, not up to the size taken earlier. If the file grows
    // meanwhile, the extra data is hashed too and position may pass size.
    for (;;) {
        const qint64 got = file->read(buffer.data(), buffer.size());
        if (got < 0)
            throw EDECStreamError(QStringLiteral("Stream read error: %1").arg(file->errorString()));
        if (got == 0)
            break;
        for (TDECHash *hash : Hashes)
            hash->Calc(buffer.constData(), int(got));
        position += got;
        if (OnProgress)
            OnProgress(size, position, TDECProgressPhase::phChunk);
    }
    QList<QByteArray> digests;
    for (TDECHash *hash : Hashes) {
        hash->Done();
        digests.append(hash->DigestAsBytes());
    }
    return digests;
}

// ---- TDECPasswordHash ----

TDECPasswordHash::~TDECPasswordHash()
{
    // Covers a salt that was set but never used up by a finished calculation.
    WipeByteArray(FSalt);
}

// Both limits are checked before the assignment, so a rejected value leaves the previous salt in
// place.
void TDECPasswordHash::SetSalt(const QByteArray &Value)
{
    if (Value.size() > MaxSaltLength())
        throw EDECHashException(
            QStringLiteral("Maximum allowed salt length (%1 byte) exceeded").arg(MaxSaltLength()));
    if (Value.size() < MinSaltLength())
        throw EDECHashException(
            QStringLiteral("Minimum allowed salt length (%1 byte) not reached").arg(MinSaltLength()));
    FSalt = Value;
}

// An empty identity means the class has no crypt format. GetDigestInCryptFormat then returns an
// empty string, and ClassByCryptIdentity cannot find the class.
QString TDECPasswordHash::CryptIdentityPart() const
{
    return {};
}

QString TDECPasswordHash::CryptParamsPart(const QString &) const
{
    return {};
}

QString TDECPasswordHash::CryptSaltPart(const QByteArray &Salt, const TDECFormat *Format) const
{
    return QLatin1Char('$') + QString::fromLatin1(TDECFormat::FormatClassOrCopy(Format)->Encode(Salt));
}

QString TDECPasswordHash::CryptDigestPart(const QByteArray &, const QString &, const QByteArray &,
                                          const TDECFormat *) const
{
    return {};
}

QString TDECPasswordHash::GetDigestInCryptFormat(const QByteArray &Password, const QString &Params,
                                                 const QString &Salt, bool SaltIsRaw,
                                                 const TDECFormat *Format) const
{
    const QString identity = CryptIdentityPart();
    if (identity.isEmpty())
        return {};
    const QByteArray saltText = Salt.toUtf8();
    // A raw salt is used as its UTF-8 bytes, so a non-ASCII character counts as several bytes
    // towards the length limits. Otherwise the text is decoded with Format first.
    QByteArray salt = SaltIsRaw ? saltText : TDECFormat::FormatClassOrCopy(Format)->Decode(saltText);
    const QString result = identity + CryptParamsPart(Params) + CryptSaltPart(salt, Format)
                           + CryptDigestPart(Password, Params, salt, Format);
    WipeByteArray(salt);
    return result;
}

QString TDECPasswordHash::GetDigestInCryptFormat(const QString &Password, const QString &Params,
                                                 const QString &Salt, bool SaltIsRaw,
                                                 const TDECFormat *Format) const
{
    // Passwords are hashed as UTF-8, so length limits apply to bytes, not characters. The
    // temporary copy is wiped, while the caller's string remains.
    QByteArray password = Password.toUtf8();
    const QString result = GetDigestInCryptFormat(password, Params, Salt, SaltIsRaw, Format);
    WipeByteArray(password);
    return result;
}

bool TDECPasswordHash::IsValidPassword(const QByteArray &, const QString &, const TDECFormat *) const
{
    // Without a crypt format of its own, a class accepts no password at all; descendants have to
    // override this to validate.
    return false;
}

bool TDECPasswordHash::IsValidPassword(const QString &Password, const QString &CryptData,
                                       const TDECFormat *Format) const
{
    QByteArray password = Password.toUtf8();
    const bool valid = IsValidPassword(password, CryptData, Format);
    WipeByteArray(password);
    return valid;
}

const TDECPasswordHash *TDECPasswordHash::ClassByCryptIdentity(const QString &Identity)
{
    QString wanted = Identity.toLower();
    // The leading dollar sign is optional and case is ignored, so "2a", "$2a" and "$2A" find the
    // same class.
    if (!wanted.startsWith(QLatin1Char('$')))
        wanted.prepend(QLatin1Char('$'));
    // The registry's entries are themselves hash objects that stand for their class. The returned
    // pointer is one of them and must not be deleted by the caller.
    for (TDECClass cls : HashClassRegistry().Classes()) {
        const auto *password = dynamic_cast<const TDECPasswordHash *>(cls);
        // The searched text starts with a dollar sign in every case, so classes with an empty
        // identity can never match.
        if (password && password->CryptIdentityPart().toLower() == wanted)
            return password;
    }
    throw EDECClassNotRegisteredException(QStringLiteral("No class for crypt ID %1 registered").arg(Identity));
}

void TDECPasswordHash::FinishState()
{
    // A descendant that overrides FinishState has to call this one or wipe FSalt itself, otherwise
    // the salt outlives the calculation.
    WipeByteArray(FSalt);
}

bool ConstantTimeEquals(const QByteArray &A, const QByteArray &B)
{
    // Only the contents are compared in constant time; a different length returns at once and is
    // therefore visible in the timing.
    if (A.size() != B.size())
        return false;
    quint8 difference = 0;
    // Differences are collected with OR and judged after the loop. Leaving at the first mismatch
    // would let the running time show how many leading bytes agree.
    for (qsizetype i = 0; i < A.size(); ++i)
        difference |= quint8(A[i] ^ B[i]);
    return difference == 0;
}

} // namespace tools
