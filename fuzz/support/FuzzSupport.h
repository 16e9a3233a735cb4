#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every harness needs around the code it feeds: a Qt application
// object, a private folder for inputs that are read as files, and a way to
// turn a broken promise of the code into a report libFuzzer keeps.
namespace fuzz {

// The process's application object (en_US), made on first call.
void EnsureApplication();
// The same with widgets, on the offscreen platform; a harness calls one of
// the two, never both.
void EnsureWidgetApplication();
// The input as a byte array of its own, shaped as every other the code
// meets (a deep copy, so no harness depends on libFuzzer's buffer).
QByteArray InputBytes(const uint8_t *data, size_t size);
// Writes the input to Name in the process's private folder and answers
// the file's path; the same name is overwritten by the next input.
QString WriteInputFile(const QString &Name, const QByteArray &bytes);
// The process's private folder, ending without "/".
QString PrivateFolder();
// Stops the run with a report when Condition does not hold.
void Expect(bool Condition, const char *What);

} // namespace fuzz
