#pragma once

#include "viewer/engine/NyxCodepages.h"

#include <QByteArray>
#include <QString>

namespace viewer {

// Empties the clipboard; False when there is none to open.
bool OpenAndEmptyClipboard();
// An empty text changes nothing. With openAndClose the clipboard is emptied
// first; without it the text joins what the caller has put there already.
bool CopyWideToClipboard(const QString &s, bool openAndClose);
// 8-bit text in an engine encoding (0 and up); the clipboard receives it
// decoded, the one text form this platform's clipboard knows.
bool CopyAnsiToClipboard(const QByteArray &s, TNyEncoding encoding);
bool CopyTextToClipboard(const QString &s);

} // namespace viewer
