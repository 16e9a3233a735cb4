#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

// Linux file names are bytes and need not be UTF-8. These two turn a name
// into text and back without losing a byte: valid UTF-8 decodes as usual,
// and every byte that is not part of a valid sequence becomes the lone
// surrogate U+DC80..U+DCFF, which encodes back to that same byte. So a path
// shown, typed or stored as text still names the very same file.
namespace platform {

QString FileNameToText(const QByteArray &name);
QByteArray TextToFileName(const QString &text);
// The character of a name that starts at byte `at`, read as FileNameToText
// reads it (a byte that is not UTF-8 is its lone surrogate), and `at` moved
// past it; `at` must lie inside the name.
char32_t NextFileNameChar(QByteArrayView name, qsizetype &at);
// The file: URL of an absolute path held as text, escaped from the name's own
// bytes: QUrl::fromLocalFile would turn a name that is not UTF-8 into
// another name, while a byte escaped as %XX reaches any reader of the URL.
QUrl FileUrlOf(const QString &path);
// The name as valid UTF-16 for what refuses lone surrogates (a regular
// expression matches nothing in such text): each byte that is not UTF-8
// becomes a private character of its own, so a wildcard "?" still stands
// for one byte and two different bytes stay different. For matching only,
// never for naming a file or showing it.
QString FileNameTextForMatching(const QString &text);

} // namespace platform
