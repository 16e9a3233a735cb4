#include "platform/FolderEntries.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

UniqueDir OpenFolderEntries(const QByteArray &RawPath)
{
    const int fd = ::open(RawPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return UniqueDir(dir);
}

bool IsDotOrDotDot(const char *Name)
{
    return Name[0] == '.' && (Name[1] == '\0' || (Name[1] == '.' && Name[2] == '\0'));
}

} // namespace platform
