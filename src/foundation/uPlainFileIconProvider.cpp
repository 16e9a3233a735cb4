/*
 * Picks a file's icon and type description from the MIME type its name maps to, after setting
 * folders apart.
 */
#include "foundation/uPlainFileIconProvider.h"

#include <QFileInfo>

namespace foundation {

QIcon TPlainFileIconProvider::icon(const QFileInfo &Info) const
{
    if (Info.isDir())
        return icon(Folder);
    const QMimeType mime = MimeOf(Info);
    // The theme's icon for the exact type comes first, then its generic one, then the base class's
    // file icon.
    return QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName(), icon(File)));
}

QString TPlainFileIconProvider::type(const QFileInfo &Info) const
{
    return Info.isDir() ? QStringLiteral("Folder") : MimeOf(Info).comment();
}

// By the name alone: even a lookup "by extension" of a file stats it first.
QMimeType TPlainFileIconProvider::MimeOf(const QFileInfo &Info) const
{
    // Several types can fit a name, and the first is taken; a name that fits none counts as plain
    // binary data.
    const QList<QMimeType> types = FMimes.mimeTypesForFileName(Info.fileName());
    return types.isEmpty() ? FMimes.mimeTypeForName(QStringLiteral("application/octet-stream")) : types.first();
}

TPlainFileIconProvider &PlainFileIconProvider()
{
    static TPlainFileIconProvider provider;
    return provider;
}

} // namespace foundation
