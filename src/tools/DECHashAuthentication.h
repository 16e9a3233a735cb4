#pragma once

#include "tools/DECHashBase.h"

#include <QList>

namespace tools {

// Keyed and derived constructions over a digest class. They are class
// functions: call them on a class's prototype (THash_SHA256::ClassType()->HMAC
// ...); each run uses temporary objects of that class.
class TDECHashAuthentication : public TDECHash {
public:
    bool IsPasswordHash() const override;

    QByteArray HMAC(const QByteArray &Key, const QByteArray &Text) const;
    // Iterations below 1 raise.
    QByteArray PBKDF2(const QByteArray &Password, const QByteArray &Salt, int Iterations,
                      int KeyLength) const;
    QByteArray KDF1(const void *Data, int DataSize, const void *Seed, int SeedSize, int MaskSize) const;
    QByteArray KDF1(const QByteArray &Data, const QByteArray &Seed, int MaskSize) const;
    QByteArray KDF2(const void *Data, int DataSize, const void *Seed, int SeedSize, int MaskSize) const;
    QByteArray KDF2(const QByteArray &Data, const QByteArray &Seed, int MaskSize) const;
    QByteArray KDF3(const void *Data, int DataSize, const void *Seed, int SeedSize, int MaskSize) const;
    QByteArray KDF3(const QByteArray &Data, const QByteArray &Seed, int MaskSize) const;
    QByteArray KDFx(const void *Data, int DataSize, const void *Seed, int SeedSize, int MaskSize,
                    quint32 Index) const;
    QByteArray KDFx(const QByteArray &Data, const QByteArray &Seed, int MaskSize, quint32 Index) const;
    QByteArray MGF1(const void *Data, int DataSize, int MaskSize) const;
    QByteArray MGF1(const QByteArray &Data, int MaskSize) const;
    QByteArray MGFx(const void *Data, int DataSize, int MaskSize, quint32 Index) const;
    QByteArray MGFx(const QByteArray &Data, int MaskSize, quint32 Index) const;

private:
    enum class KdfKind { CounterAfterData0, CounterAfterData1, CounterFirst };
    QByteArray KDFCounter(KdfKind Kind, const void *Data, int DataSize, const void *Seed, int SeedSize,
                          int MaskSize) const;
};

// Hashing of streams and files.
class TDECHashExtended : public TDECHashAuthentication, public IDECHashExtended {
public:
    // Size < 0 hashes from the stream's position to its end. A stream that
    // fails or ends early raises EDECStreamError; OnProgress may throw to
    // cancel. Either way no digest is produced.
    void CalcStream(QIODevice &Stream, qint64 Size, QByteArray &HashResult,
                    const TDECProgressEvent &OnProgress = {}) override;
    QByteArray CalcStream(QIODevice &Stream, qint64 Size, const TDECFormat *Format = nullptr,
                          const TDECProgressEvent &OnProgress = {}) override;
    // Continues a running computation (the caller calls Init first).
    void CalcStream(QIODevice &Stream, qint64 Size, const TDECProgressEvent &OnProgress,
                    bool DoFinalize) override;
    void CalcFile(const QString &FileName, QByteArray &HashResult,
                  const TDECProgressEvent &OnProgress = {}) override;
    QByteArray CalcFile(const QString &FileName, const TDECFormat *Format = nullptr,
                        const TDECProgressEvent &OnProgress = {}) override;
};

// Hashes one file with several digests in a single sequential pass of large
// reads, and returns their digests in the order of Hashes. A read error, or
// an OnProgress that throws (to cancel), raises instead.
QList<QByteArray> CalcFileWithHashes(const QString &FileName, const QList<TDECHash *> &Hashes,
                                     const TDECProgressEvent &OnProgress = {});

// Salted password digests in the modular crypt text form.
class TDECPasswordHash : public TDECHashAuthentication, public IDECHashPassword {
public:
    ~TDECPasswordHash() override;
    QByteArray Salt() const override { return FSalt; }
    void SetSalt(const QByteArray &Value) override;

    virtual QString CryptIdentityPart() const;
    virtual QString CryptParamsPart(const QString &Params) const;
    virtual QString CryptSaltPart(const QByteArray &Salt, const TDECFormat *Format) const;
    virtual QString CryptDigestPart(const QByteArray &Password, const QString &Params,
                                    const QByteArray &Salt, const TDECFormat *Format) const;
    virtual quint8 MaxSaltLength() const = 0;
    virtual quint8 MinSaltLength() const = 0;
    virtual quint8 MaxPasswordLength() const = 0;
    virtual QString GetDigestInCryptFormat(const QByteArray &Password, const QString &Params,
                                           const QString &Salt, bool SaltIsRaw,
                                           const TDECFormat *Format) const;
    QString GetDigestInCryptFormat(const QString &Password, const QString &Params, const QString &Salt,
                                   bool SaltIsRaw, const TDECFormat *Format) const;
    virtual bool IsValidPassword(const QByteArray &Password, const QString &CryptData,
                                 const TDECFormat *Format) const;
    bool IsValidPassword(const QString &Password, const QString &CryptData, const TDECFormat *Format) const;

    static const TDECPasswordHash *ClassByCryptIdentity(const QString &Identity);

protected:
    void FinishState() override;

    QByteArray FSalt;
};

// Compares in time that does not depend on where the texts differ.
bool ConstantTimeEquals(const QByteArray &A, const QByteArray &B);

} // namespace tools
