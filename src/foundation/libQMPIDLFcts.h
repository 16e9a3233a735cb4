#pragma once

#include "platform/FindData.h"
#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

// Item-identifier lists for the rest of the program: binding an item to its
// parent folder, freeing and copying lists, their text form for settings
// files, names, attributes and kinds of items, the find-data columns, drop
// effects, and the shared lists of the special folders.
namespace foundation {

using platform::HRESULT;
using platform::PShellFolder;

// Absolute lists of a selection; the owner frees each one.
using TIDListArray = QList<PItemIDList>;

// Set once by InitShellGlobals. The folders without a counterpart here
// (network, control panel, system folder, libraries) stay null.
extern PShellFolder DesktopFolder;
extern PItemIDList DesktopPIDL;
extern PItemIDList DesktopDirectoryPIDL;
extern PItemIDList DrivesPIDL;
extern PItemIDList NetworkPIDL;
extern PItemIDList RecycleBinPIDL;
extern PItemIDList ControlPanelPIDL;
extern PItemIDList SystemFolderPIDL;
extern PItemIDList LibrariesPIDL;

void InitShellGlobals();
// Frees the shared lists and releases the desktop folder.
void FinalizeShellGlobals();

// The folder holding the list's last item and that item (pointing into the
// caller's list). A list of at most one item has the desktop as parent.
// Null list: E_POINTER. When binding fails the parent is the desktop and
// the result is the bind's failure.
HRESULT BindToParentFolder(PCItemIDList pidl, const PShellFolder &startFolder, PShellFolder &parentFolder,
                           PCItemIDList &child);
// Frees the list unless it is null or one of the shared lists above, and
// always sets the variable to null.
void FreePIDL(PItemIDList &pidl);
// A copy of the list without its last item; null for a null list.
PItemIDList GetParentPIDL(PCItemIDList pidl);

// The text form: "#" and the decimal value of every byte of the list,
// terminator included ("#0#0" is the desktop). Empty for a null list.
QByteArray PIDLToString(PCItemIDList pidl);
// Reads the bytes of a text form: one byte per "#", each field a signed
// decimal of which the low 8 bits count; text before the first "#" is
// ignored. Raises EConvertError for empty text, text without "#" and a field
// that is not a number. The bytes are not checked to form a list.
QByteArray PIDLTextToBytes(const QByteArray &text);
// PIDLTextToBytes, then the bytes must form a well-formed list of ours
// (else EConvertError too). The caller frees the new list.
PItemIDList StringToPIDL(const QByteArray &text);

QString GetChildDisplayName(const PShellFolder &parentFolder, PCItemIDList child, quint32 flags);
QString GetPIDLDisplayName(PCItemIDList pidl);
// The absolute path of a file-system item (file names decoded losslessly,
// see platform/FileNameCodec.h), else its "::{GUID}" name.
QString PIDLToParsingName(PCItemIDList pidl);
// Raises as PathToPIDL does.
QString PathToDisplayName(const QString &path);
// A new absolute list for a path or parsing name of an existing item.
// Raises platform::EOleSysError when there is no such item.
PItemIDList PathToPIDL(const QString &path);
PItemIDList GetSpecialFolderPIDL(int csidl);
PItemIDList GetKnownFolderPIDL(const QUuid &folderId);
QString GetSpecialFolderPath(int csidl);
// The raw file-system path of the item; empty when it has none (the
// desktop's is the desktop folder).
QByteArray PIDLToPath(PCItemIDList pidl);
// The child's tooltip, preceded by `firstLine` and a line feed unless it
// begins with it already. False when folder or child is missing.
bool GetInfoTip(const PShellFolder &parentFolder, PCItemIDList child, QString &tip, const QString &firstLine);

// Icon indexes are indexes of the shared system image list, overlay
// numbers those of its emblems (see clsQMImageList.h).
// The child's icon as its folder names it, else as the desktop names the
// absolute list (may be null); -1 when neither names one.
int GetShellIconIndex(const PShellFolder &parentFolder, PCItemIDList child, PCItemIDList pidl);
int GetPIDLIconIndex(PCItemIDList pidl);
// -1 when the path names no existing item.
int GetPathIconIndex(const QString &path);
// The emblem over the item's icon (the link emblem over a symbolic link);
// -1 when it has none, or 0 (the shared emblem) with `zeroWhenNone`.
int GetPIDLOverlayIndex(PCItemIDList pidl, bool zeroWhenNone);

bool IsFolderItem(const PShellFolder &parentFolder, PCItemIDList child);
bool IsFolderPIDL(PCItemIDList pidl);
bool IsLinkItem(const PShellFolder &parentFolder, PCItemIDList child);
bool IsLinkPIDL(PCItemIDList pidl);
bool IsGhostedItem(const PShellFolder &parentFolder, PCItemIDList child);
bool IsSharedItem(const PShellFolder &parentFolder, PCItemIDList child);
bool IsFileSystemItem(const PShellFolder &parentFolder, PCItemIDList child);
bool IsFileSystemPIDL(PCItemIDList pidl);
bool CanRenameItem(const PShellFolder &parentFolder, PCItemIDList child);
bool HasSubFoldersItem(const PShellFolder &parentFolder, PCItemIDList child);
bool IsDropTargetItem(const PShellFolder &parentFolder, PCItemIDList child);
bool CanMoveItem(const PShellFolder &parentFolder, PCItemIDList child);
bool CanLinkItem(const PShellFolder &parentFolder, PCItemIDList child);
bool CanCopyItem(const PShellFolder &parentFolder, PCItemIDList child);
bool CanDeleteItem(const PShellFolder &parentFolder, PCItemIDList child);

// Only an absolute path that no longer exists (and a null list) is not a
// path: virtual folders and existing items are.
bool IsPathPIDL(PCItemIDList pidl);
bool IsVirtualPIDL(PCItemIDList pidl);
bool IsVirtualFolderPIDL(PCItemIDList pidl);
bool IsFilePIDL(PCItemIDList pidl);

bool FindDataIsFolder(const platform::FindData &findData);
// Folder -1, virtual item (all attributes zero) -2, else the size; with
// `zeroForNegative` the negative answers become 0.
qint64 FindDataFileSize(const platform::FindData &findData, bool zeroForNegative);
// The type column: the type name, marked with the lower-cased extension
// ("[.txt]  Plain text document") when asked, else as it is. When
// the namespace knows no type name, the type name of the find data's
// extension (GetFileTypeName: "[.txt] Plain text document").
void GetFindDataTypeName(const PShellFolder &parentFolder, PCItemIDList child, QString &typeName,
                         bool markExtension, const platform::FindData &findData);
QString FindDataAttrText(const platform::FindData &findData);
// Invalid for a zero file time.
QDateTime FileTimeToLocalDateTime(quint64 fileTime);
quint64 DateTimeToFileTime(const QDateTime &localDateTime);

// The effect a drag of `listCount` lists (the source folder, then its
// items) would get on the item `target`: none when dropping into the folder
// the first dragged item comes from, onto that item itself or below it, or
// onto an item that takes no drop; else what the item's folder answers.
void GetDropEffectOnPIDL(int listCount, quint32 &effect, Qt::KeyboardModifiers modifiers, PCItemIDList target,
                         PCItemIDList firstDragged);

} // namespace foundation
