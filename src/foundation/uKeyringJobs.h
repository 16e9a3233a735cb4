#pragma once

#include <QString>

#include <functional>

// The desktop keyring's jobs live in a library of their own
// (libqm_foundation_keyring.so), loaded when a secret is first read or
// written (uSettingsSecrets.h): a process that never asks for one maps no
// keychain library.
namespace foundation {

enum class TKeyringJobKind { kjRead, kjWrite, kjDelete };

struct TKeyringAnswer {
    // The keyring itself failed; a missing entry is an answer, not a failure.
    bool Failed = false;
    QString ErrorText;
    // What a read found; empty when there was nothing.
    QString Secret;
};

using TKeyringDone = std::function<void(const TKeyringAnswer &)>;

} // namespace foundation

// Starts the job on the calling thread, whose event loop drives it; Done
// runs there once it has finished.
extern "C" void qm_keyring_start_job(foundation::TKeyringJobKind Kind, const QString &Service, const QString &Key,
                                     const QString &Value, foundation::TKeyringDone Done);

namespace foundation {

using TStartKeyringJobEntry = decltype(&qm_keyring_start_job);
inline constexpr char KeyringLibraryName[] = "libqm_foundation_keyring.so";
inline constexpr char StartKeyringJobEntryName[] = "qm_keyring_start_job";

} // namespace foundation
