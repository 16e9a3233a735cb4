#pragma once

#include <QString>

#include <functional>

namespace foundation {

// Secrets that belong with the settings (map access keys) are kept in the
// desktop keyring, never in an INI file. Without a keyring service a secret
// lives for this process only, and the user is told so once.

// The secret stored under Name, or an empty text.
QString ReadSettingsSecret(const QString &Name);
// Stores (or, for an empty Value, removes) the secret.
void WriteSettingsSecret(const QString &Name, const QString &Value);
// Receives the one notice that secrets cannot be kept across restarts; the
// default writes it to the program log.
void SetSettingsSecretNotice(std::function<void(const QString &)> Notice);

} // namespace foundation
