#pragma once

#include "tools/DECBaseClass.h"

#include <QByteArray>

namespace tools {

// A text format turns bytes into printable text and back. Formats have no
// state: they are used through their prototypes (TDECFormatClass).
class TDECFormat : public TDECObject {
public:
    // Empty input gives an empty result without reaching the format.
    QByteArray Encode(const QByteArray &Data) const;
    QByteArray Encode(const void *Data, int Size) const;
    QByteArray Decode(const QByteArray &Data) const;
    QByteArray Decode(const void *Data, int Size) const;
    // The byte-array form answers true for empty input.
    bool IsValid(const QByteArray &Data) const;
    bool IsValid(const void *Data, int Size) const;

    // The alphabet first, then characters the format tolerates.
    virtual QByteArray CharTableBinary() const;

    static const TDECFormat *ClassByName(const QString &Name);
    static const TDECFormat *ClassByIdentity(qint64 Identity);
    static quint8 UpCaseBinary(quint8 Value);
    // Index of Value among the entries 0..Len of Table, -1 when absent.
    static int TableFindBinary(quint8 Value, const QByteArray &Table, int Len);
    static const TDECFormat *FormatClassOrCopy(const TDECFormat *FormatClass);

protected:
    virtual void EncodeData(const quint8 *Source, int Size, QByteArray &Dest) const;
    virtual void DecodeData(const quint8 *Source, int Size, QByteArray &Dest) const;
    virtual bool IsValidData(const quint8 *Data, int Size) const;
    [[noreturn]] void RaiseInvalidInput() const;
};

using TDECFormatClass = const TDECFormat *;

// Bytes copied unchanged both ways.
class TFormat_Copy : public TDECFormat {
    DEC_CLASS(TFormat_Copy)
protected:
    void EncodeData(const quint8 *Source, int Size, QByteArray &Dest) const override;
    void DecodeData(const quint8 *Source, int Size, QByteArray &Dest) const override;
    bool IsValidData(const quint8 *Data, int Size) const override;
};

// The registered formats, filled on first use.
TDECClassList &FormatClassRegistry();

} // namespace tools
