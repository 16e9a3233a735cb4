#pragma once

#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"
#include "platform/WinConstants.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Shortcuts. A shortcut here is a symbolic link; a desktop entry file of
// type Link (".desktop", its URL a local file) is read as one too. Reading
// follows the link to its target, which must exist: a broken link gives an
// empty path or a null list. Any thread.
namespace panels {

struct TShellLinkInfo {
    QString PathName;
    QString Arguments;
    QString Description;
    QString WorkingDirectory;
    QString IconLocation;
    int IconIndex = 0;
    int ShowCmd = 0;
    quint16 HotKey = 0;
    // A new list of the target, owned by the caller.
    PItemIDList PIDL = nullptr;
    // For the caller; never filled here.
    bool UsePIDLWhenSet = false;
};

// What a link file names: its target's absolute path (raw bytes), and the
// comment and icon a desktop entry carries.
struct TLinkTarget {
    QByteArray Path;
    QString Description;
    QString IconLocation;
};
// The target of a desktop entry of type Link (Content, the file at
// LinkPath) whose URL names a local file; none for anything else.
std::optional<TLinkTarget> ParseDesktopLink(const QByteArray &LinkPath, const QByteArray &Content);
// A symbolic link's target as an absolute, clean path: a relative one
// counts from the link's own folder, as the kernel reads it.
QByteArray AbsoluteLinkTarget(const QByteArray &LinkPath, const QByteArray &Target);

// The window show command a link carries here: shown normally.
using platform::SW_SHOWNORMAL;

// A symbolic link at LinkPath to the file-system item TargetPIDL names. A
// symbolic link has nowhere to keep a description, so Description is not
// stored. False when the target has no path or the link cannot be made
// (LinkPath taken, its folder missing or read-only).
bool CreateShellLink(PCItemIDList TargetPIDL, const QString &Description, const QString &LinkPath);
// The properties of the link at LinkPath. False, with Info untouched, when
// LinkPath is no link or its target does not exist; on True, Info.PIDL
// receives a new list (a list it held before stays the caller's).
bool ReadShellLinkInfo(const QString &LinkPath, TShellLinkInfo &Info);
// The absolute path of the link's target; empty when there is none.
QString GetShellLinkTargetPath(const QString &LinkPath);
// A new list of the link's target (the caller frees it); null when there
// is none.
PItemIDList GetShellLinkTargetPIDL(const QString &LinkPath);
PItemIDList GetShellLinkTargetPIDLOf(PCItemIDList LinkPIDL);
PItemIDList GetShellLinkTargetPIDLOfChild(const platform::PShellFolder &Folder, PCItemIDList Child);

} // namespace panels
