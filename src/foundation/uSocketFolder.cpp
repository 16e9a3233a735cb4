#include "foundation/uSocketFolder.h"

#include "foundation/libFileFolderFcts.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace foundation {

namespace {

// A folder, not a link, of this user that no one else may enter.
bool IsPrivateFolderOfOurs(const QString &Folder)
{
    struct stat st {};
    return !Folder.isEmpty() && ::lstat(QFile::encodeName(Folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

QString PrivateSocketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (IsPrivateFolderOfOurs(runtime))
        return QDir::cleanPath(runtime) + u'/';
    const QString temp = GetAppTempFolder();
    return IsPrivateFolderOfOurs(temp) ? temp : QString();
}

} // namespace foundation
