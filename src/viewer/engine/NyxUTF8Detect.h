#pragma once

#include <QByteArrayView>

namespace viewer {

constexpr bool IsUtf8LeadOrSingle(quint8 b) { return (b & 0xC0) != 0x80; }
constexpr bool IsUtf8Continuation(quint8 b) { return (b & 0xC0) == 0x80; }
// The classic table that still counts 5- and 6-byte forms.
int Utf8SequenceLength(quint8 lead);
// True when the bytes up to the first zero byte hold at least one multi-byte
// sequence and no broken one; a sequence cut at the end counts only when
// allowCutEnd is set. Pure ASCII is not UTF-8 here.
bool IsValidUtf8(QByteArrayView s, bool allowCutEnd);

} // namespace viewer
