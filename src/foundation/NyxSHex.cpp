#include "foundation/NyxSHex.h"

namespace foundation {

bool HexDigitValue(char c, int &v)
{
    if (c >= 'a' && c <= 'z')
        c = char(c - 'a' + 'A');
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    else
        return false;
    return true;
}

bool HexPairToByte(QByteArrayView s, quint8 &v)
{
    int high = 0;
    int low = 0;
    if (s.size() == 1 && HexDigitValue(s[0], low)) {
        v = quint8(low);
        return true;
    }
    if (s.size() == 2 && HexDigitValue(s[0], high) && HexDigitValue(s[1], low)) {
        v = quint8(high * 16 + low);
        return true;
    }
    return false;
}

bool HexTextToBytes(QByteArrayView text, QByteArray &bytes)
{
    bytes.clear();
    const QByteArray digits = text.toByteArray().replace(' ', QByteArrayView());
    if (digits.size() % 2 != 0)
        return false;
    bytes.reserve(digits.size() / 2);
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        quint8 value = 0;
        if (!HexPairToByte(QByteArrayView(digits).sliced(i, 2), value))
            return false;
        bytes.append(char(value));
    }
    return true;
}

void BytesToHexText(QByteArrayView bytes, QByteArray &text)
{
    text = bytes.toByteArray().toHex(' ').toUpper();
}

} // namespace foundation
