#pragma once

#include <QByteArray>
#include <QString>

// Linux file names are bytes and need not be UTF-8. These two turn a name
// into text and back without losing a byte: valid UTF-8 decodes as usual,
// and every byte that is not part of a valid sequence becomes the lone
// surrogate U+DC80..U+DCFF, which encodes back to that same byte. So a path
// shown, typed or stored as text still names the very same file.
namespace platform {

QString FileNameToText(const QByteArray &name);
QByteArray TextToFileName(const QString &text);
// The name with every byte that is not UTF-8 as U+FFFD: valid UTF-16 for
// what refuses lone surrogates (a regular expression matches nothing in
// such text). For matching and showing only, never for naming a file.
QString FileNameTextForMatching(const QString &text);

} // namespace platform
