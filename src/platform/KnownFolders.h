#pragma once

#include <QByteArray>
#include <QUuid>

// Where the user's folders are, as raw path bytes, and the parsing names of
// the folders that have no file-system place.
namespace platform {

constexpr char ComputerFolderName[] = "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
constexpr char TrashFolderName[] = "::{645FF040-5081-101B-9F08-00AA002F954E}";

QByteArray HomePath();
// The XDG desktop folder (it need not exist).
QByteArray DesktopDirectoryPath();
// The user's trash: $XDG_DATA_HOME/Trash.
QByteArray TrashPath();

// The file-system folder of a special folder id; empty for the ids that
// have no place on disk here (network, control panel, system folder) or
// that are virtual (desktop, computer, trash).
QByteArray SpecialFolderPath(int csidl);
// The same for a known-folder id; empty for unknown ids.
QByteArray KnownFolderPath(const QUuid &folderId);

} // namespace platform
