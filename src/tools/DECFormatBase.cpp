/*
 * Provides the public encode, decode and validity calls shared by the text formats, along with
 * lookup helpers and the pass-through format TFormat_Copy. The public functions deal with empty
 * input and hand a fresh, empty result to the virtual EncodeData or DecodeData, on which some
 * formats rely for their padding. A format that lacks an override ends in EDECAbstractError.
 */
#include "tools/DECFormatBase.h"

#include "tools/DECTypes.h"

namespace tools {

QByteArray TDECFormat::Encode(const QByteArray &Data) const
{
    return Encode(Data.constData(), int(Data.size()));
}

QByteArray TDECFormat::Encode(const void *Data, int Size) const
{
    QByteArray result;
    // Zero and negative sizes give an empty result without reaching the format.
    if (Size > 0)
        EncodeData(static_cast<const quint8 *>(Data), Size, result);
    return result;
}

QByteArray TDECFormat::Decode(const QByteArray &Data) const
{
    return Decode(Data.constData(), int(Data.size()));
}

QByteArray TDECFormat::Decode(const void *Data, int Size) const
{
    QByteArray result;
    if (Size > 0)
        DecodeData(static_cast<const quint8 *>(Data), Size, result);
    return result;
}

bool TDECFormat::IsValid(const QByteArray &Data) const
{
    // Empty data is valid in every format here; the pointer form below leaves that decision to
    // IsValidData.
    return Data.isEmpty() || IsValidData(reinterpret_cast<const quint8 *>(Data.constData()), int(Data.size()));
}

bool TDECFormat::IsValid(const void *Data, int Size) const
{
    return IsValidData(static_cast<const quint8 *>(Data), Size);
}

QByteArray TDECFormat::CharTableBinary() const
{
    return {};
}

const TDECFormat *TDECFormat::ClassByName(const QString &Name)
{
    // The cast is unchecked, so the registry must hold nothing but TDECFormat classes.
    return static_cast<const TDECFormat *>(FormatClassRegistry().ClassByName(Name));
}

const TDECFormat *TDECFormat::ClassByIdentity(qint64 Identity)
{
    return static_cast<const TDECFormat *>(FormatClassRegistry().ClassByIdentity(Identity));
}

quint8 TDECFormat::UpCaseBinary(quint8 Value)
{
    return (Value >= 'a' && Value <= 'z') ? quint8(Value - ('a' - 'A')) : Value;
}

int TDECFormat::TableFindBinary(quint8 Value, const QByteArray &Table, int Len)
{
    // Len is the last index to search, inclusive, not a count; 63 covers 64 symbols. It is capped
    // at the end of the table.
    const int last = qMin(Len, int(Table.size()) - 1);
    for (int i = 0; i <= last; ++i)
        if (quint8(Table[i]) == Value)
            return i;
    return -1;
}

const TDECFormat *TDECFormat::FormatClassOrCopy(const TDECFormat *FormatClass)
{
    // Lets callers pass null to mean no conversion.
    return FormatClass ? FormatClass : TFormat_Copy::ClassType();
}

void TDECFormat::EncodeData(const quint8 *, int, QByteArray &) const
{
    throw EDECAbstractError(GetShortClassName());
}

void TDECFormat::DecodeData(const quint8 *, int, QByteArray &) const
{
    throw EDECAbstractError(GetShortClassName());
}

bool TDECFormat::IsValidData(const quint8 *, int) const
{
    throw EDECAbstractError(GetShortClassName());
}

void TDECFormat::RaiseInvalidInput() const
{
    throw EDECFormatException(QStringLiteral("Input is not an valid %1 format").arg(GetShortClassName()));
}

void TFormat_Copy::EncodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    // Makes a deep copy, so the result does not depend on the lifetime of Source.
    Dest = QByteArray(reinterpret_cast<const char *>(Source), Size);
}

void TFormat_Copy::DecodeData(const quint8 *Source, int Size, QByteArray &Dest) const
{
    Dest = QByteArray(reinterpret_cast<const char *>(Source), Size);
}

bool TFormat_Copy::IsValidData(const quint8 *, int Size) const
{
    return Size >= 0;
}

} // namespace tools
