/*
 * Stores the bit count of a partial last byte; 0 means whole bytes.
 */
#include "tools/DECHashBitBase.h"

namespace tools {

void TDECHashBit::SetFinalByteLength(quint8 Value)
{
    if (Value > 7)
        throw EDECHashException(QStringLiteral("Final byte length too big (%1) must be 0..7").arg(Value));
    FFinalByteLength = Value;
}

} // namespace tools
