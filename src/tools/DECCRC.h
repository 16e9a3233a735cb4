#pragma once

#include <QtGlobal>

namespace tools {

// A prepared table-driven CRC of 8 to 32 bits.
struct TCRCDef {
    quint32 Table[256];
    quint32 CRC;        // running register
    bool Inverse;       // reflected (least significant bit first)
    quint32 Shift;      // Bits - 8
    quint32 InitVector; // register at start and after CrcFinish
    quint32 FinalVector;
    quint32 Mask;       // the low Bits bits set
    quint32 Bits;
    quint32 Polynomial; // normal notation, top bit omitted
};

struct TCRCPreset {
    quint32 Polynomial;
    quint32 Bits;
    quint32 InitVector;
    quint32 FinalVector;
    bool Inverse;
};

constexpr int CrcPresetCount = 14;
extern const TCRCPreset CrcPresetTable[CrcPresetCount];

// Rows of CrcPresetTable that the program names.
constexpr quint8 CrcRowCRC16 = 4;  // CRC-16/SPI-FUJITSU
constexpr quint8 CrcRowCRC24 = 6;  // CRC-24/OPENPGP
constexpr quint8 CrcRowCRC32 = 8;  // CRC-32/ISO-HDLC

constexpr quint32 ClassIdentityStart = 0x25844852;

bool CrcPrepare(TCRCDef &CRCDef, quint32 Polynomial, quint32 Bits, quint32 InitVector,
                quint32 FinalVector, bool Inverse);
bool CrcPreparePreset(TCRCDef &CRCDef, quint8 Row);
quint32 CrcUpdate(TCRCDef &CRCDef, const void *Buffer, int Size);
quint32 CrcFinish(TCRCDef &CRCDef);
quint32 CrcOfBuffer(quint8 Row, const void *Buffer, int Size);
// CRC-32/ISO-HDLC continued from CRC (0 for a new message).
quint32 Crc32Update(quint32 CRC, const void *Buffer, int Size);

} // namespace tools
