#include "foundation/uPlainFileIconProvider.h"

#include <QFileInfo>

namespace foundation {

QIcon TPlainFileIconProvider::icon(const QFileInfo &Info) const
{
    if (Info.isDir())
        return icon(Folder);
    const QMimeType mime = FMimes.mimeTypeForFile(Info, QMimeDatabase::MatchExtension);
    return QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName(), icon(File)));
}

QString TPlainFileIconProvider::type(const QFileInfo &Info) const
{
    return Info.isDir() ? QStringLiteral("Folder") : FMimes.mimeTypeForFile(Info, QMimeDatabase::MatchExtension).comment();
}

TPlainFileIconProvider &PlainFileIconProvider()
{
    static TPlainFileIconProvider provider;
    return provider;
}

} // namespace foundation
