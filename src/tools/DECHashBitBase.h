#pragma once

#include "tools/DECHashAuthentication.h"

namespace tools {

// Digests whose messages may end in a partial byte: FinalByteLength low bits
// of the last byte belong to the message.
class TDECHashBit : public TDECHashExtended, public IDECHashBitsized {
public:
    quint8 FinalByteLength() const override { return FFinalByteLength; }
    // Above 7 raises and keeps the old value.
    void SetFinalByteLength(quint8 Value) override;
};

} // namespace tools
