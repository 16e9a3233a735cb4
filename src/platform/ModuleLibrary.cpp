#include "platform/ModuleLibrary.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace platform {

QString OwnLibraryFolder()
{
    Dl_info self{};
    if (dladdr(reinterpret_cast<void *>(&OwnLibraryFolder), &self) == 0 || !self.dli_fname)
        return QString();
    return QFileInfo(QFile::decodeName(self.dli_fname)).absolutePath();
}

void *ModuleEntry(const QString &FileName, const char *EntryName, QString &Error)
{
    const QString path = OwnLibraryFolder() + QLatin1Char('/') + FileName;
    // Opening a library already open answers the same handle: no second copy.
    void *library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        Error = QStringLiteral("The library %1 could not be loaded: %2").arg(path, QString::fromLocal8Bit(dlerror()));
        return nullptr;
    }
    void *entry = dlsym(library, EntryName);
    if (!entry)
        Error = QStringLiteral("The library %1 lacks its entry %2.").arg(path, QLatin1String(EntryName));
    return entry;
}

} // namespace platform
