/*
 * Declares constant lookup tables of fixed length that are defined elsewhere and shared by the
 * code that includes them; each array bound must agree with its definition.
 */
#pragma once

#include <QtGlobal>

namespace tools {

extern const quint32 PiFractionWords[1042];
extern const quint64 SHA512RoundConstants[80];
extern const quint32 SHA256RoundConstants[64];
extern const quint32 SHA224InitialState[8];
extern const quint32 SHA256InitialState[8];
extern const quint64 SHA384InitialState[8];
extern const quint64 SHA512InitialState[8];
extern const quint32 MD5SineConstants[64];
extern const quint8 MD2SBox[256];
extern const quint64 TigerSBoxes[1024];
extern const quint32 SnefruSBoxes[4096];
extern const quint8 Whirlpool0SBox[256];
extern const quint8 SquareSBox[256];

} // namespace tools
