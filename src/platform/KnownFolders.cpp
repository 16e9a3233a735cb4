/*
 * Finds the user's folders as raw path bytes, from environment variables or from QStandardPaths.
 * KnownFolderPath translates most of its ids to a CSIDL and passes that to SpecialFolderPath, so
 * both kinds of id lead to the same path. Paths are worked out anew on each call, and nothing here
 * checks that a folder exists or creates it.
 */
#include "platform/KnownFolders.h"

#include "platform/FileNameCodec.h"
#include "platform/ShellTypes.h"

#include <QStandardPaths>

#include <array>
#include <utility>

namespace platform {

namespace {

QByteArray locationPath(QStandardPaths::StandardLocation location)
{
    return TextToFileName(QStandardPaths::writableLocation(location));
}

QByteArray environmentPath(const char *variable, const QByteArray &fallback)
{
    // An unset or empty variable gives an empty array, which fails the same test as a relative
    // path and so takes the fallback.
    const QByteArray value = qgetenv(variable);
    // Relative values are invalid and ignored, as the XDG rules say.
    return value.startsWith('/') ? value : fallback;
}

} // namespace

QByteArray HomePath()
{
    return environmentPath("HOME", locationPath(QStandardPaths::HomeLocation));
}

QByteArray DesktopDirectoryPath()
{
    return locationPath(QStandardPaths::DesktopLocation);
}

QByteArray TrashPath()
{
    // With XDG_DATA_HOME=/data this is /data/Trash; unset, and with HOME=/home/u, it is
    // /home/u/.local/share/Trash.
    return environmentPath("XDG_DATA_HOME", HomePath() + "/.local/share") + "/Trash";
}

QByteArray SpecialFolderPath(int csidl)
{
    switch (csidl) {
    case CSIDL_DESKTOPDIRECTORY:
        return DesktopDirectoryPath();
    case CSIDL_PERSONAL:
        return locationPath(QStandardPaths::DocumentsLocation);
    case CSIDL_MYMUSIC:
        return locationPath(QStandardPaths::MusicLocation);
    case CSIDL_MYVIDEO:
        return locationPath(QStandardPaths::MoviesLocation);
    case CSIDL_MYPICTURES:
        return locationPath(QStandardPaths::PicturesLocation);
    case CSIDL_TEMPLATES:
        return locationPath(QStandardPaths::TemplatesLocation);
    case CSIDL_PROFILE:
        return HomePath();
    case CSIDL_APPDATA:
        return locationPath(QStandardPaths::GenericConfigLocation);
    case CSIDL_LOCAL_APPDATA:
        return locationPath(QStandardPaths::GenericDataLocation);
    default:
        return {};
    }
}

QByteArray KnownFolderPath(const QUuid &folderId)
{
    // Built once, on the first call. The array size must match the rows: a larger number would
    // compile and add rows with a null id.
    static const std::array<std::pair<QUuid, int>, 8> Folders{{
        {QUuid("{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}"), CSIDL_DESKTOPDIRECTORY},
        {QUuid("{FDD39AD0-238F-46AF-ADB4-6C85480369C7}"), CSIDL_PERSONAL},
        {QUuid("{4BD8D571-6D19-48D3-BE97-422220080E43}"), CSIDL_MYMUSIC},
        {QUuid("{18989B1D-99B5-455B-841C-AB7C74E4DDFC}"), CSIDL_MYVIDEO},
        {QUuid("{33E28130-4E1E-4676-835A-98395C3BC3BB}"), CSIDL_MYPICTURES},
        {QUuid("{A63293E8-664E-48DB-A079-DF759E0509F7}"), CSIDL_TEMPLATES},
        {QUuid("{5E6C858F-0E22-4760-9AFE-EA3317B67173}"), CSIDL_PROFILE},
        {QUuid("{3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}"), CSIDL_APPDATA},
    }};
    for (const auto &[id, csidl] : Folders) {
        if (id == folderId)
            return SpecialFolderPath(csidl);
    }
    // Downloads has no CSIDL, so it cannot go through the table.
    if (folderId == QUuid("{374DE290-123F-4565-9164-39C4925E467B}"))
        return locationPath(QStandardPaths::DownloadLocation);
    return {};
}

} // namespace platform
