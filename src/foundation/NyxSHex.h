#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace foundation {

bool HexDigitValue(char c, int &v);
// One digit, or two digits giving first * 16 + second.
bool HexPairToByte(QByteArrayView s, quint8 &v);
// Blanks (code 32 only) are removed, then pairs of hex digits become bytes.
// An odd digit count gives False and no bytes; a bad pair gives False and
// the bytes decoded before it. An empty text gives True and no bytes.
bool HexTextToBytes(QByteArrayView text, QByteArray &bytes);
// "00 FF": upper-case pairs separated by one blank.
void BytesToHexText(QByteArrayView bytes, QByteArray &text);

} // namespace foundation
