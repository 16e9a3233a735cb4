/*
 * Answers questions about item-identifier lists, such as names, paths, icons, attributes and drop
 * effects, by asking the shell folder objects of the platform layer. Most questions about an
 * absolute list take one path: BindToParentFolder splits it into the parent folder and the last
 * item, and that folder is then asked about the item. The lists of the special folders are shared
 * globals, filled by InitShellGlobals, released by FinalizeShellGlobals and protected from
 * FreePIDL in between. Lists returned by the creating functions belong to the caller, whereas a
 * child pointer points into the list it was taken from and lives no longer than it.
 */
#include "foundation/libQMPIDLFcts.h"

#include "foundation/clsQMImageList.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellFileFcts.h"

#include "platform/FileNameCodec.h"


#include <array>
#include <cerrno>
#include <sys/stat.h>
#include <utility>

namespace foundation {

using namespace platform;

PShellFolder DesktopFolder;
PItemIDList DesktopPIDL = nullptr;
PItemIDList DesktopDirectoryPIDL = nullptr;
PItemIDList DrivesPIDL = nullptr;
PItemIDList NetworkPIDL = nullptr;
PItemIDList RecycleBinPIDL = nullptr;
PItemIDList ControlPanelPIDL = nullptr;
PItemIDList SystemFolderPIDL = nullptr;
PItemIDList LibrariesPIDL = nullptr;

namespace {

// Written with the leading "::" because it is parsed as a name by PathToPIDL; the identifier below
// has none because it goes to QUuid.
constexpr char ControlPanelParsingName[] = "::{26EE0668-A00A-44D7-9371-BEB064C98683}";
constexpr char LibrariesFolderId[] = "{A302545D-DEFF-464B-ABE8-61C8648D939B}";

// Makes a second InitShellGlobals a no-op until FinalizeShellGlobals clears it.
bool ShellGlobalsReady = false;

// Addresses rather than values, so that callers see the current lists and can set them to null. A
// new shared list must be added here too, or it would be neither freed at shutdown nor protected
// by FreePIDL.
std::array<PItemIDList *, 8> sharedLists()
{
    return {&DesktopPIDL,      &DesktopDirectoryPIDL, &DrivesPIDL,       &NetworkPIDL,
            &RecycleBinPIDL,   &ControlPanelPIDL,     &SystemFolderPIDL, &LibrariesPIDL};
}

// The fallback keeps the functions below working before InitShellGlobals and after
// FinalizeShellGlobals, when the global is empty.
PShellFolder desktop()
{
    return DesktopFolder ? DesktopFolder : SHGetDesktopFolder();
}

// A list that is already set is kept, so it does not leak by being overwritten. When obtain
// answers null, the global simply stays null.
void fillOnce(PItemIDList &global, PItemIDList (*obtain)())
{
    if (!global)
        global = obtain();
}

[[noreturn]] void raiseMalformed(const QByteArray &text)
{
    // Only the first 80 bytes are quoted, since a text form can be very long.
    throw EConvertError("\"" + text.left(80).toStdString() + "\" is not a valid item list text");
}

// The low 8 bits of a signed decimal field.
char byteOfField(const QByteArray &field, const QByteArray &text)
{
    bool converted = false;
    const int value = field.toInt(&converted, 10);
    // The size comparison refuses blanks around the number. An empty field, as "##" produces,
    // fails the conversion itself.
    if (!converted || field.trimmed().size() != field.size())
        raiseMalformed(text);
    // Fields outside 0 to 255 wrap: "-1" gives 255 and "300" gives 44 (300 - 256).
    return char(value & 0xFF);
}

// Two result codes have words of their own; every other failure reads as an item that cannot be
// found.
QString notFoundMessage(const QString &path, HRESULT hr)
{
    if (hr == E_ACCESSDENIED)
        return QStringLiteral("Access to \"%1\" is denied.").arg(path);
    if (hr == E_INVALIDARG)
        return QStringLiteral("\"%1\" is not a valid path.").arg(path);
    return QStringLiteral("\"%1\" cannot be found.").arg(path);
}

bool hasAttribute(const PShellFolder &parentFolder, PCItemIDList child, quint32 attribute)
{
    if (!parentFolder || !child)
        return false;
    // The variable goes in as the mask being asked about and comes back as the answer, so the bit
    // is tested again afterwards. A failed query counts as the attribute being absent.
    quint32 attributes = attribute;
    return Succeeded(parentFolder->GetAttributesOf(child, attributes)) && (attributes & attribute);
}

bool pidlHasAttribute(PCItemIDList pidl, quint32 attribute, bool needsBinding)
{
    PShellFolder parent;
    PCItemIDList child = nullptr;
    const HRESULT hr = BindToParentFolder(pidl, nullptr, parent, child);
    // After a failed bind the parent is the desktop, which would then be asked about an item that
    // is not its own. Callers passing needsBinding get false instead; without it the desktop's
    // answer stands.
    if (needsBinding && Failed(hr))
        return false;
    return hasAttribute(parent, child, attribute);
}

// Answers the address of the caller's buffer, or null when the item has no name or nothing exists
// there. Since stat follows symbolic links, a link whose target is gone counts as not existing.
struct stat *statOf(PCItemIDList pidl, struct stat &target)
{
    const QByteArray path = TextToFileName(GetChildDisplayName(desktop(), pidl, SHGDN_FORPARSING));
    return !path.isEmpty() && ::stat(path.constData(), &target) == 0 ? &target : nullptr;
}

// The last dot counts and is kept: "Photo.JPG" gives ".jpg", "a.tar.gz" gives ".gz", and "README"
// gives an empty text.
QString extensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot).toLower();
}

} // namespace

void InitShellGlobals()
{
    if (ShellGlobalsReady)
        return;
    ShellGlobalsReady = true;
    if (!DesktopFolder)
        DesktopFolder = SHGetDesktopFolder();
    fillOnce(DesktopPIDL, [] { return GetSpecialFolderPIDL(CSIDL_DESKTOP); });
    fillOnce(DesktopDirectoryPIDL, [] { return GetSpecialFolderPIDL(CSIDL_DESKTOPDIRECTORY); });
    fillOnce(DrivesPIDL, [] { return GetSpecialFolderPIDL(CSIDL_DRIVES); });
    fillOnce(NetworkPIDL, [] { return GetSpecialFolderPIDL(CSIDL_NETWORK); });
    fillOnce(RecycleBinPIDL, [] { return GetSpecialFolderPIDL(CSIDL_BITBUCKET); });
    // PathToPIDL raises when nothing answers to the name, so the exception is caught here and the
    // numbered special folder is tried; that one answers null on failure.
    fillOnce(ControlPanelPIDL, [] {
        try {
            return PathToPIDL(QString::fromLatin1(ControlPanelParsingName));
        } catch (const EOleSysError &) {
            return GetSpecialFolderPIDL(CSIDL_CONTROLS);
        }
    });
    fillOnce(SystemFolderPIDL, [] { return GetSpecialFolderPIDL(CSIDL_SYSTEM); });
    fillOnce(LibrariesPIDL, [] { return GetKnownFolderPIDL(QUuid(LibrariesFolderId)); });
}

void FinalizeShellGlobals()
{
    for (PItemIDList *global : sharedLists()) {
        // Setting each list to null matters as much as freeing it: fillOnce fills only null
        // globals, so a later InitShellGlobals can fetch them afresh.
        ILFree(*global);
        *global = nullptr;
    }
    DesktopFolder.reset();
    ShellGlobalsReady = false;
}

HRESULT BindToParentFolder(PCItemIDList pidl, const PShellFolder &startFolder, PShellFolder &parentFolder,
                           PCItemIDList &child)
{
    // Both outputs are cleared first, so a null list leaves no folder or item from an earlier
    // call.
    parentFolder.reset();
    child = nullptr;
    if (!pidl)
        return E_POINTER;
    child = ILFindLastID(pidl);
    if (child == pidl) {
        parentFolder = desktop();
        return S_OK;
    }
    // The list is shortened in a temporary copy, freed on return, so the caller's list stays whole
    // and child remains valid within it.
    const UniqueIDList parentPart(GetParentPIDL(pidl));
    // The list is read relative to startFolder when one is given, and from the desktop otherwise.
    const PShellFolder start = startFolder ? startFolder : desktop();
    const HRESULT hr = start->BindToObject(parentPart.get(), parentFolder);
    // Callers that ignore the result, such as GetPIDLDisplayName, thus still have a folder to ask.
    if (!parentFolder)
        parentFolder = desktop();
    return hr;
}

// Lists are compared by address, not by content: a clone of a shared list is an ordinary list and
// is freed.
void FreePIDL(PItemIDList &pidl)
{
    // Every shared list is protected, so a caller that frees one of them by
    // mistake leaves neither a dangling global nor a later double free.
    bool shared = false;
    for (PItemIDList *global : sharedLists())
        shared = shared || (*global && *global == pidl);
    if (pidl && !shared)
        ILFree(pidl);
    pidl = nullptr;
}

// The new list belongs to the caller; most callers here hold it in a UniqueIDList.
PItemIDList GetParentPIDL(PCItemIDList pidl)
{
    PItemIDList parent = ILClone(pidl);
    ILRemoveLastID(parent);
    return parent;
}

QByteArray PIDLToString(PCItemIDList pidl)
{
    // Read as unsigned, so that a byte of 0xFF is written as "#255" and not as a negative number.
    const auto *bytes = reinterpret_cast<const unsigned char *>(pidl);
    QByteArray text;
    for (quint32 i = 0; i < ILGetSize(pidl); ++i)
        text += '#' + QByteArray::number(bytes[i]);
    return text;
}

QByteArray PIDLTextToBytes(const QByteArray &text)
{
    const qsizetype first = text.indexOf('#');
    if (first < 0)
        raiseMalformed(text);
    QByteArray bytes;
    // "#20#0#-1" is split into "20", "0" and "-1" and gives the bytes 20, 0 and 255. A trailing
    // "#" leaves an empty last field, which raises.
    for (const QByteArray &field : text.mid(first + 1).split('#'))
        bytes.append(byteOfField(field, text));
    return bytes;
}

PItemIDList StringToPIDL(const QByteArray &text)
{
    const QByteArray bytes = PIDLTextToBytes(text);
    // Checked before the list is created, because code walking a list trusts the sizes stored in
    // its items; damaged ones would lead it past the end.
    if (!IsWellFormedIDList(bytes))
        raiseMalformed(text);
    return ILCreateFromBytes(bytes);
}

// A missing folder or item and a failed query all give an empty name, which callers such as
// IsFilePIDL test for.
QString GetChildDisplayName(const PShellFolder &parentFolder, PCItemIDList child, quint32 flags)
{
    QString name;
    if (!parentFolder || !child || Failed(parentFolder->GetDisplayNameOf(child, flags, name)))
        return {};
    return name;
}

QString GetPIDLDisplayName(PCItemIDList pidl)
{
    PShellFolder parent;
    PCItemIDList child = nullptr;
    // The result can be ignored: a null list leaves folder and child empty, and the name is then
    // empty too.
    BindToParentFolder(pidl, nullptr, parent, child);
    return GetChildDisplayName(parent, child, SHGDN_NORMAL);
}

QString PIDLToParsingName(PCItemIDList pidl)
{
    PShellFolder parent;
    PCItemIDList child = nullptr;
    BindToParentFolder(pidl, nullptr, parent, child);
    return GetChildDisplayName(parent, child, SHGDN_FORPARSING);
}

QString PathToDisplayName(const QString &path)
{
    const UniqueIDList pidl(PathToPIDL(path));
    return GetPIDLDisplayName(pidl.get());
}

PItemIDList PathToPIDL(const QString &path)
{
    // Drops the four characters of a "\\?\" prefix, so neither the parser nor the error message
    // sees them.
    const QString name = path.startsWith(QLatin1String("\\\\?\\")) ? path.mid(4) : path;
    PItemIDList pidl = nullptr;
    const HRESULT hr = desktop()->ParseDisplayName(name, pidl);
    if (Failed(hr))
        throw EOleSysError(notFoundMessage(name, hr).toStdString(), hr);
    return pidl;
}

PItemIDList GetSpecialFolderPIDL(int csidl)
{
    PItemIDList pidl = nullptr;
    return Succeeded(SHGetSpecialFolderLocation(csidl, pidl)) ? pidl : nullptr;
}

PItemIDList GetKnownFolderPIDL(const QUuid &folderId)
{
    PItemIDList pidl = nullptr;
    return Succeeded(SHGetKnownFolderIDList(folderId, pidl)) ? pidl : nullptr;
}

QString GetSpecialFolderPath(int csidl)
{
    const UniqueIDList pidl(GetSpecialFolderPIDL(csidl));
    return pidl ? PIDLToParsingName(pidl.get()) : QString();
}

QByteArray PIDLToPath(PCItemIDList pidl)
{
    return pidl ? desktop()->GetPathOf(pidl) : QByteArray();
}

bool GetInfoTip(const PShellFolder &parentFolder, PCItemIDList child, QString &tip, const QString &firstLine)
{
    // Cleared before the check, so an answer of false leaves no older tip behind.
    tip.clear();
    if (!parentFolder || !child)
        return false;
    tip = parentFolder->GetInfoTip(child);
    // An item without a tip keeps an empty one and does not get firstLine alone; the answer is
    // still true. The comparison ignores case.
    if (!tip.isEmpty() && !tip.startsWith(firstLine, Qt::CaseInsensitive))
        tip = firstLine + QLatin1Char('\n') + tip;
    return true;
}

int GetShellIconIndex(const PShellFolder &parentFolder, PCItemIDList child, PCItemIDList pidl)
{
    QStringList names;
    if (parentFolder && child)
        names = parentFolder->GetIconNames(child);
    // The desktop needs the absolute list, because child has a meaning only within its own folder.
    if (names.isEmpty() && pidl)
        names = desktop()->GetIconNames(pidl);
    return SystemImageIndexOfIconNames(names);
}

int GetPIDLIconIndex(PCItemIDList pidl)
{
    PShellFolder parent;
    PCItemIDList child = nullptr;
    BindToParentFolder(pidl, DesktopFolder, parent, child);
    return pidl ? GetShellIconIndex(parent, child, pidl) : -1;
}

int GetPathIconIndex(const QString &path)
{
    PItemIDList pidl = nullptr;
    try {
        pidl = PathToPIDL(path);
    } catch (const EOleSysError &) {
        // An unknown path is an ordinary answer here, unlike in PathToDisplayName, which lets the
        // exception through.
        return -1;
    }
    const UniqueIDList owned(pidl);
    return GetPIDLIconIndex(owned.get());
}

int GetPIDLOverlayIndex(PCItemIDList pidl, bool zeroWhenNone)
{
    PShellFolder parent;
    PCItemIDList child = nullptr;
    BindToParentFolder(pidl, DesktopFolder, parent, child);
    const int overlay = parent && child ? SystemOverlayOfIconName(parent->GetOverlayIconName(child)) : -1;
    // Without an emblem the -1 becomes 0 only when zeroWhenNone is set; an emblem numbered 2 stays
    // 2 either way.
    return overlay < 0 && zeroWhenNone ? 0 : overlay;
}

// Like the other item tests below, false also stands for a missing folder or item and for a failed
// query.
bool IsFolderItem(const PShellFolder &parentFolder, PCItemIDList child)
{
    return hasAttribute(parentFolder, child, SFGAO_FOLDER);
}

bool IsFolderPIDL(PCItemIDList pidl)
{
    // Unlike the link and file-system tests, this one accepts the desktop's answer when the parent
    // cannot be bound.
    return pidlHasAttribute(pidl, SFGAO_FOLDER, false);
}

bool IsLinkItem(const PShellFolder &parentFolder, PCItemIDList child)
{
    return hasAttribute(parentFolder, child, SFGAO_LINK);
}

bool IsLinkPIDL(PCItemIDList pidl)
{
    return pidlHasAttribute(pidl, SFGAO_LINK, true);
}

bool IsGhostedItem(const PShellFolder &parentFolder, PCItemIDList child)
{
    return hasAttribute(parentFolder, child, SFGAO_GHOSTED);
}

bool IsSharedItem(const PShellFolder &parentFolder, PCItemIDList child)
{
    return hasAttribute(parentFolder, child, SFGAO_SHARE);
}

bool IsFileSystemItem(const PShellFolder &parentFolder, PCItemIDList child)
{
    return hasAttribute(parentFolder, child, SFGAO_FILESYSTEM);
}

bool IsFileSystemPIDL(PCItemIDList pidl)
{
    return pidlHasAttribute(pidl, SFGAO_FILESYSTEM, true);
}

bool CanRenameItem(const PShellFolder &parentFolder, PCItemIDList child)
{
    return hasAttribute(parentFolder, child, SFGAO_CANRENAME);
}

bool HasSubFoldersItem(const PShellFolder &parentFolder, PCItemIDList child)
{
    return hasAttribute(parentFolder, child, SFGAO_HASSUBFOLDER);
}

bool IsDropTargetItem(const PShellFolder &parentFolder, PCItemIDList child)
{
    // The desktop's own list is accepted without asking a folder. This relies on DesktopPIDL, so
    // on InitShellGlobals having run.
    if (child && ILIsEqual(child, DesktopPIDL))
        return true;
    return hasAttribute(parentFolder, child, SFGAO_DROPTARGET);
}

bool CanMoveItem(const PShellFolder &parentFolder, PCItemIDList child)
{
    return hasAttribute(parentFolder, child, SFGAO_CANMOVE);
}

bool CanLinkItem(const PShellFolder &parentFolder, PCItemIDList child)
{
    return hasAttribute(parentFolder, child, SFGAO_CANLINK);
}

bool CanCopyItem(const PShellFolder &parentFolder, PCItemIDList child)
{
    return hasAttribute(parentFolder, child, SFGAO_CANCOPY);
}

bool CanDeleteItem(const PShellFolder &parentFolder, PCItemIDList child)
{
    return hasAttribute(parentFolder, child, SFGAO_CANDELETE);
}

bool IsPathPIDL(PCItemIDList pidl)
{
    if (!pidl)
        return false;
    struct stat target {};
    if (statOf(pidl, target))
        return true;
    const QString name = GetChildDisplayName(desktop(), pidl, SHGDN_FORPARSING);
    // Reached when nothing exists on disk: "::{...}" names and others not starting with "/" pass,
    // while "/home/a/gone.txt" does not.
    return name.startsWith(QLatin1String("::{")) || !name.startsWith(QLatin1Char('/'));
}

// Decided by the disk alone, so the list of a deleted file answers true as well.
bool IsVirtualPIDL(PCItemIDList pidl)
{
    struct stat target {};
    return pidl && !statOf(pidl, target);
}

bool IsVirtualFolderPIDL(PCItemIDList pidl)
{
    if (GetChildDisplayName(desktop(), pidl, SHGDN_FORPARSING).isEmpty())
        return false;
    struct stat target {};
    const struct stat *found = statOf(pidl, target);
    const bool existsAsFile = found && !S_ISDIR(found->st_mode);
    // Only an existing non-directory is ruled out by the disk; everything else, a real directory
    // included, is left to the folder attribute.
    return !existsAsFile && IsFolderPIDL(pidl);
}

bool IsFilePIDL(PCItemIDList pidl)
{
    if (GetChildDisplayName(desktop(), pidl, SHGDN_FORPARSING).isEmpty())
        return false;
    struct stat target {};
    const struct stat *found = statOf(pidl, target);
    // For a list with a name this is the exact opposite of IsVirtualFolderPIDL; without a name
    // both answer false. A regular file counts as a file even if its parent reports the folder
    // attribute.
    return (found && !S_ISDIR(found->st_mode)) || !IsFolderPIDL(pidl);
}

bool FindDataIsFolder(const FindData &findData)
{
    return findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
}

// The negative codes keep folders and virtual items apart from an empty file, whose size is 0;
// with zeroForNegative that difference is lost.
qint64 FindDataFileSize(const FindData &findData, bool zeroForNegative)
{
    qint64 size = 0;
    if (FindDataIsFolder(findData))
        size = -1;
    else if (findData.dwFileAttributes == 0)
        size = -2;
    else
        size = qint64(findData.nFileSize);
    return zeroForNegative && size < 0 ? 0 : size;
}

void GetFindDataTypeName(const PShellFolder &parentFolder, PCItemIDList child, QString &typeName,
                         bool markExtension, const FindData &findData)
{
    const QString shellTypeName = parentFolder && child ? parentFolder->GetTypeName(child) : QString();
    const bool isFolder = FindDataIsFolder(findData);
    // Folders get no extension, so a directory named "photos.old" is not typed by ".old".
    const QString extension = isFolder ? QString() : extensionOf(FileNameToText(findData.cFileName));
    if (shellTypeName.isEmpty()) {
        // markExtension plays no part on this path.
        typeName = GetFileTypeName(extension, findData.dwFileAttributes);
        return;
    }
    if (markExtension && !isFolder) {
        typeName = (extension.isEmpty() ? QString() : QLatin1Char('[') + extension + QLatin1String("]  "))
            + shellTypeName;
    } else {
        typeName = shellTypeName;
    }
}

QString FindDataAttrText(const FindData &findData)
{
    // The table's order is the order of the marks: 0x21 gives "RA" and 0x12 gives "HD". Bits not
    // listed add nothing.
    static constexpr std::array<std::pair<quint32, const char *>, 17> Marks{{
        {0x1, "R"},      {0x2, "H"},       {0x4, "S"},        {0x10, "D"},   {0x20, "A"},   {0x40, "X"},
        {0x80, "N"},     {0x100, "T"},     {0x200, "P"},      {0x400, "L"},  {0x800, "C"},  {0x1000, "O"},
        {0x2000, "I"},   {0x4000, "E"},    {0x80000, "(P)"},  {0x100000, "(U)"}, {0x400000, "(M)"},
    }};
    QString text;
    for (const auto &[bit, mark] : Marks) {
        if (findData.dwFileAttributes & bit)
            text += QLatin1String(mark);
    }
    return text;
}

QDateTime FileTimeToLocalDateTime(quint64 fileTime)
{
    return DateTimeFromFileTime(fileTime);
}

quint64 DateTimeToFileTime(const QDateTime &localDateTime)
{
    return platform::FileTimeFromDateTime(localDateTime);
}

void GetDropEffectOnPIDL(int listCount, quint32 &effect, Qt::KeyboardModifiers modifiers, PCItemIDList target,
                         PCItemIDList firstDragged)
{
    // Set first, so that each early return below means that no drop is possible.
    effect = DROPEFFECT_NONE;
    PShellFolder parent;
    PCItemIDList child = nullptr;
    BindToParentFolder(target, nullptr, parent, child);
    if (!parent || !child)
        return;
    // With a listCount of 0 these checks are skipped and the target's folder alone decides.
    if (listCount > 0) {
        const UniqueIDList sourceFolder(GetParentPIDL(firstDragged));
        // Dragging /a/b onto /a, onto /a/b itself or onto /a/b/c gives no effect. The false
        // argument makes ILIsParent accept a target at any depth below the item, not just its
        // direct children.
        if (sourceFolder && (ILIsEqual(target, sourceFolder.get()) || ILIsParent(firstDragged, target, false)))
            return;
        if (!IsDropTargetItem(parent, child))
            return;
    }
    // Without a dragged item the path is empty, and the folder has only the target and the
    // modifier keys to go by.
    const QByteArray sourcePath = firstDragged ? desktop()->GetPathOf(firstDragged) : QByteArray();
    effect = parent->GetDropEffect(child, modifiers, sourcePath);
}

} // namespace foundation
