#pragma once

#include "fileops/uNonWinFSBase.h"
#include "foundation/uSettingsLists.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// Chooses the handler that opens a file from the packer association table:
// by its extension, or, when forced, by asking each handler that can
// recognise content whether it opens the file.
namespace fileops {

// The built-in archive engine's marker in the table; it has no file.
inline constexpr QLatin1StringView BuiltInHandlerMarker("QUILLENMARK.QMX");

// Makes an unopened handler of a packer kind (1 a packer plug-in library,
// 2 the built-in engine); null for a kind nobody serves.
using TNonWinFSFactory = std::function<std::unique_ptr<TBaseNonWinFS>(int PIType)>;

// The first row that accepts the file, its handler carrying the row's
// packer path; null when none does. The table rows are tried in order.
std::unique_ptr<TBaseNonWinFS> DoYouHandleThisNonFSW(const QList<foundation::TNonWinFSIniRecord> &PackerPluginList,
                                                     const TNonWinFSFactory &CreateHandler,
                                                     const QString &NonWinFSPath, bool bForceInArchive);

// What a look at a file's content found: the handler of the first row that
// recognises it, else why none could (Error the system's error number when
// the file cannot be looked at, or it is a folder, or no row knows its
// content). It reads the file: callers run it on a worker.
struct TContentChoice {
    std::unique_ptr<TBaseNonWinFS> Handler;
    int Error = 0;
    bool IsFolder = false;
};
TContentChoice ChooseHandlerByContent(const QList<foundation::TNonWinFSIniRecord> &PackerPluginList,
                                      const TNonWinFSFactory &CreateHandler, const QString &NonWinFSPath);

} // namespace fileops
