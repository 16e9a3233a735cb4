#include "platform/RawFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

std::unique_ptr<QFile> OpenRawFileForReading(const QByteArray &RawPath)
{
    const int fd = ::open(RawPath.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

} // namespace platform
