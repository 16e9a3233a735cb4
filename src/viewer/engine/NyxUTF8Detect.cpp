/*
 * Tells UTF-8 from other text in one pass: each lead byte sets how many continuation bytes must
 * follow, and each of those counts it down.
 */
#include "viewer/engine/NyxUTF8Detect.h"

namespace viewer {

int Utf8SequenceLength(quint8 lead)
{
    // 0x80 to 0xBF also give 1, but IsValidUtf8 sorts those out before asking.
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF8)
        return 4;
    if (lead < 0xFC)
        return 5;
    return 6;
}

bool IsValidUtf8(QByteArrayView s, bool allowCutEnd)
{
    int expected = 0;
    bool multiByte = false;
    for (const char c : s) {
        const auto b = quint8(c);
        if (b == 0)
            break;
        if (expected > 0) {
            if (!IsUtf8Continuation(b))
                return false;
            --expected;
        } else if (IsUtf8Continuation(b)) {
            return false;
        } else {
            expected = Utf8SequenceLength(b) - 1;
            // A lead byte alone at a cut end already counts as UTF-8.
            multiByte = multiByte || expected > 0;
        }
    }
    // E2 82 at the end leaves expected at 1, so allowCutEnd decides.
    return multiByte && (allowCutEnd || expected == 0);
}

} // namespace viewer
