#pragma once

#include <QString>

#include <functional>

class QObject;

namespace foundation {

// Secrets that belong with the settings (map access keys, FTP passwords,
// the scanning service's key) are kept in the desktop keyring, never in an
// INI file. Without a keyring service a secret lives for this process only,
// and the user is told so once. The keyring's jobs run on a thread of their
// own; no caller's event loop is entered.

// Asks for the secret stored under Name; Done receives it (an empty text
// when there is none) on the GUI thread once the keyring answered, and never
// after Context (an object of the GUI thread) is gone. A secret known to
// this process answers on the next turn of the event loop.
void ReadSettingsSecret(const QString &Name, QObject *Context, std::function<void(const QString &)> Done);
// The same, waiting for the keyring's answer: for worker threads and the
// start-up settings load before any window shows, never for a window's
// event handlers.
QString ReadSettingsSecret(const QString &Name);
// Stores (or, for an empty Value, removes) the secret; known to this process
// at once, written to the keyring in the order of the calls without waiting.
void WriteSettingsSecret(const QString &Name, const QString &Value);
// Receives the one notice that secrets cannot be kept across restarts, on
// the keyring's thread; the default writes it to the program log.
void SetSettingsSecretNotice(std::function<void(const QString &)> Notice);

} // namespace foundation
