/*
 * Translates errno values left by failed POSIX calls into the HRESULT codes that shell-namespace
 * callers compare against; an error without a case of its own becomes E_FAIL.
 */
#include "platform/ShellTypes.h"

#include <cerrno>

namespace platform {

HRESULT HResultFromErrno(int error)
{
    switch (error) {
    case 0:
        return S_OK;
    case ENOENT:
        return HResultFromWin32(ERROR_FILE_NOT_FOUND);
    case ENOTDIR:
    case ELOOP:
        return HResultFromWin32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
        return E_ACCESSDENIED;
    case ENOMEM:
        return E_OUTOFMEMORY;
    case ENAMETOOLONG:
        return HResultFromWin32(ERROR_FILENAME_EXCED_RANGE);
    default:
        return E_FAIL;
    }
}

} // namespace platform
