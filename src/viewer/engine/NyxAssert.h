#pragma once

#include <QString>

#include <stdexcept>

namespace viewer {

// Base of the engine's failures; the text is the one shown to the user.
class ENyException : public std::runtime_error {
public:
    explicit ENyException(const QString &message);
    QString Message() const { return QString::fromUtf8(what()); }
};

// Misuse of an engine operation; the text names the condition and the
// operation, e.g. "Source not assigned: FindFirst".
class EAssertionFailed : public ENyException {
public:
    using ENyException::ENyException;
};

// A stream that could not be read.
class EReadError : public ENyException {
public:
    using ENyException::ENyException;
};

// Throws EAssertionFailed with the text unless the condition holds.
void NyAssert(bool condition, const char *text);

} // namespace viewer
