#pragma once

#include <QByteArray>
#include <QFile>

#include <memory>

namespace platform {

// Opens a file for reading through the raw bytes of its name, which need not
// be UTF-8; null when it cannot be opened.
std::unique_ptr<QFile> OpenRawFileForReading(const QByteArray &RawPath);

} // namespace platform
