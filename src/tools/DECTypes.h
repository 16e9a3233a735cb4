#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <stdexcept>

namespace tools {

// Base of every error the digest library raises; each carries a fixed text.
class EDECException : public std::runtime_error {
public:
    explicit EDECException(const QString &message);
    QString Message() const { return QString::fromUtf8(what()); }
};

class EDECClassNotRegisteredException : public EDECException {
public:
    using EDECException::EDECException;
};

class EDECFormatException : public EDECException {
public:
    using EDECException::EDECException;
};

class EDECHashException : public EDECException {
public:
    using EDECException::EDECException;
};

// Raised by an operation that a class leaves to its descendants.
class EDECAbstractError : public EDECException {
public:
    explicit EDECAbstractError(const QString &className);
};

// A file could not be opened, or a stream failed or ended early while a
// digest was reading it.
class EDECStreamError : public EDECException {
public:
    using EDECException::EDECException;
};

enum class TDECProgressPhase { phBegin = 0, phChunk = 1, phEnd = 2 };

// Size is the end position of the hashed range, Pos the current position.
// A callback may throw to cancel; the digest is then never produced.
using TDECProgressEvent = std::function<void(qint64 Size, qint64 Pos, TDECProgressPhase Phase)>;

} // namespace tools
