/*
 * Declares the abstract views through which callers drive a digest without knowing its class.
 * IDECHash covers the basic sequence of Init, any number of Calc calls, Done and then reading the
 * digest, plus one-call forms that do it all. The remaining interfaces add stream and file input
 * or one optional setting each, and a digest class inherits those it supports.
 */
#pragma once

#include "tools/DECTypes.h"

#include <QByteArray>
#include <QString>

class QIODevice;

namespace tools {

class TDECFormat;

// What callers may do with any digest object. The program always owns its
// digest objects explicitly, so these carry no reference counting.
class IDECHash {
public:
    virtual ~IDECHash() = default;
    virtual void Init() = 0;
    virtual void Calc(const void *Data, int DataSize) = 0;
    virtual void Done() = 0;
    virtual QByteArray DigestAsBytes() const = 0;
    // Default arguments come from the static type of the call, so overrides must repeat the same
    // defaults.
    virtual QString DigestAsString(const TDECFormat *Format = nullptr) const = 0;
    virtual QByteArray DigestAsRawByteString(const TDECFormat *Format = nullptr) const = 0;
    virtual QByteArray CalcBuffer(const void *Buffer, int BufferSize) = 0;
    virtual QByteArray CalcBytes(const QByteArray &Data) = 0;
    virtual QString CalcString(const QString &Value, const TDECFormat *Format = nullptr) = 0;
    virtual QByteArray CalcString(const QByteArray &Value, const TDECFormat *Format = nullptr) = 0;
    virtual quint8 PaddingByte() const = 0;
    virtual void SetPaddingByte(quint8 Value) = 0;
};

// The virtual base lets a class that also derives from TDECHash hold a single IDECHash, so
// TDECHash's implementations serve this interface too.
class IDECHashExtended : public virtual IDECHash {
public:
    // The default OnProgress is an empty std::function, which throws when called, so
    // implementations must test it first.
    virtual void CalcStream(QIODevice &Stream, qint64 Size, QByteArray &HashResult,
                            const TDECProgressEvent &OnProgress = {}) = 0;
    virtual QByteArray CalcStream(QIODevice &Stream, qint64 Size, const TDECFormat *Format = nullptr,
                                  const TDECProgressEvent &OnProgress = {}) = 0;
    virtual void CalcStream(QIODevice &Stream, qint64 Size, const TDECProgressEvent &OnProgress,
                            bool DoFinalize) = 0;
    virtual void CalcFile(const QString &FileName, QByteArray &HashResult,
                          const TDECProgressEvent &OnProgress = {}) = 0;
    virtual QByteArray CalcFile(const QString &FileName, const TDECFormat *Format = nullptr,
                                const TDECProgressEvent &OnProgress = {}) = 0;
};

// Not derived from IDECHash, as are the setting interfaces below; a caller holding an IDECHash can
// reach them with dynamic_cast, which gives null when the class lacks the setting.
class IDECHashBitsized {
public:
    virtual ~IDECHashBitsized() = default;
    virtual quint8 FinalByteLength() const = 0;
    virtual void SetFinalByteLength(quint8 Value) = 0;
};

class IDECHashRounds {
public:
    virtual ~IDECHashRounds() = default;
    virtual quint32 Rounds() const = 0;
    virtual void SetRounds(quint32 Value) = 0;
    virtual quint32 GetMinRounds() const = 0;
    virtual quint32 GetMaxRounds() const = 0;
};

class IDECHashExtensibleOutput {
public:
    virtual ~IDECHashExtensibleOutput() = default;
    virtual quint16 HashSize() const = 0;
    virtual void SetHashSize(quint16 Value) = 0;
};

class IDECHashPassword {
public:
    virtual ~IDECHashPassword() = default;
    virtual QByteArray Salt() const = 0;
    virtual void SetSalt(const QByteArray &Value) = 0;
};

} // namespace tools
