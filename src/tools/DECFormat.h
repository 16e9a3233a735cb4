#pragma once

#include "tools/DECFormatBase.h"

namespace tools {

#define DEC_FORMAT(Name, Base)                                                               \
    class Name : public Base {                                                               \
        DEC_CLASS(Name)                                                                      \
        QByteArray CharTableBinary() const override;                                         \
                                                                                             \
    protected:                                                                               \
        void EncodeData(const quint8 *Source, int Size, QByteArray &Dest) const override;    \
        void DecodeData(const quint8 *Source, int Size, QByteArray &Dest) const override;    \
        bool IsValidData(const quint8 *Data, int Size) const override;                       \
    };

// Base16, upper case: two digits per byte, high nibble first.
DEC_FORMAT(TFormat_HEX, TDECFormat)
// Base16, lower case.
DEC_FORMAT(TFormat_HEXL, TFormat_HEX)
// The family's own 32-symbol code over a little-endian bit stream.
DEC_FORMAT(TFormat_DECMIME32, TDECFormat)
DEC_FORMAT(TFormat_Base32, TDECFormat)
DEC_FORMAT(TFormat_Base64, TDECFormat)
// bcrypt's Base64 variant: ./A-Za-z0-9, no padding.
DEC_FORMAT(TFormat_BCryptBSD, TDECFormat)
DEC_FORMAT(TFormat_UU, TDECFormat)
DEC_FORMAT(TFormat_XX, TFormat_UU)
// C-style escapes.
DEC_FORMAT(TFormat_ESCAPE, TDECFormat)
// Byte order: every word byte-swapped; Encode and Decode are the same.
DEC_FORMAT(TFormat_BigEndian16, TDECFormat)
DEC_FORMAT(TFormat_BigEndian32, TDECFormat)
DEC_FORMAT(TFormat_BigEndian64, TDECFormat)

#undef DEC_FORMAT

// Radix-64 armor: Base64 in lines ended by CR LF, then "=" and the Base64 of
// the CRC-24 of the data.
class TFormat_Radix64 : public TFormat_Base64 {
    DEC_CLASS(TFormat_Radix64)
    // Process-wide; a value below 1 turns the line breaks off, 0 is refused.
    static int GetCharsPerLine();
    static void SetCharsPerLine(int Value);

protected:
    void EncodeData(const quint8 *Source, int Size, QByteArray &Dest) const override;
    void DecodeData(const quint8 *Source, int Size, QByteArray &Dest) const override;
    bool IsValidData(const quint8 *Data, int Size) const override;
};

} // namespace tools
