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

} // namespace fileops
