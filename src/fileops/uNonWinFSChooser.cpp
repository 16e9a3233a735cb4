#include "fileops/uNonWinFSChooser.h"

#include "fileops/uArcWCXNonWinFS.h"

#include "platform/RawFile.h"

#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace fileops {

namespace {

// The lower-cased extension without its dot; empty without one.
QString ExtensionOf(const QString &Path)
{
    const QString name = QFileInfo(Path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

bool RowListsExtension(const foundation::TNonWinFSIniRecord &Row, const QString &Extension)
{
    return QString(u';' + Row.Extensions + u';').contains(QString(u';' + Extension + u';'));
}

// A plug-in named by its bare file name lies in a plug-in folder; one named
// by a path that is no plug-in folder's is refused when it is opened, with
// a message.
bool PackerIsPresent(const foundation::TNonWinFSIniRecord &Row)
{
    if (Row.PackerPath.toUpper() == BuiltInHandlerMarker || QFileInfo::exists(Row.PackerPath))
        return true;
    QString refusal;
    return !Row.PackerPath.contains(u'/') && !PackerPluginLibraryPath(Row.PackerPath, refusal).isEmpty();
}

std::unique_ptr<TBaseNonWinFS> ChooseByExtension(const QList<foundation::TNonWinFSIniRecord> &PackerPluginList,
                                                 const TNonWinFSFactory &CreateHandler, const QString &NonWinFSPath)
{
    const QString extension = ExtensionOf(NonWinFSPath);
    // A packer that is not there gives way to a later one that is; when
    // none is, its handler is the one chosen, and opening it tells which
    // plug-in was refused and why rather than handing the file elsewhere.
    std::unique_ptr<TBaseNonWinFS> absent;
    for (const foundation::TNonWinFSIniRecord &row : PackerPluginList) {
        if (!RowListsExtension(row, extension))
            continue;
        const bool present = PackerIsPresent(row);
        if (!present && absent)
            continue;
        if (std::unique_ptr<TBaseNonWinFS> handler = CreateHandler(row.PIType)) {
            handler->SetNonFSPIPath(row.PackerPath);
            if (present)
                return handler;
            absent = std::move(handler);
        }
    }
    return absent;
}

std::unique_ptr<TBaseNonWinFS> ChooseByContent(const QList<foundation::TNonWinFSIniRecord> &PackerPluginList,
                                               const TNonWinFSFactory &CreateHandler, const QString &NonWinFSPath)
{
    for (const foundation::TNonWinFSIniRecord &row : PackerPluginList) {
        std::unique_ptr<TBaseNonWinFS> handler = CreateHandler(row.PIType);
        if (!handler || !handler->CompareCapsToNonFSCaps(row.Capabilities, nwcCanDetect))
            continue;
        handler->SetNonFSPIPath(row.PackerPath);
        if (handler->CanYouHandleThis(NonWinFSPath))
            return handler;
    }
    return nullptr;
}

} // namespace

std::unique_ptr<TBaseNonWinFS> DoYouHandleThisNonFSW(const QList<foundation::TNonWinFSIniRecord> &PackerPluginList,
                                                     const TNonWinFSFactory &CreateHandler,
                                                     const QString &NonWinFSPath, bool bForceInArchive)
{
    return bForceInArchive ? ChooseByContent(PackerPluginList, CreateHandler, NonWinFSPath)
                           : ChooseByExtension(PackerPluginList, CreateHandler, NonWinFSPath);
}

TContentChoice ChooseHandlerByContent(const QList<foundation::TNonWinFSIniRecord> &PackerPluginList,
                                      const TNonWinFSFactory &CreateHandler, const QString &NonWinFSPath)
{
    TContentChoice choice;
    struct stat status {};
    if (!platform::StatPath(NonWinFSPath, status))
        choice.Error = errno;
    else if (S_ISDIR(status.st_mode))
        choice.IsFolder = true;
    else
        choice.Handler = ChooseByContent(PackerPluginList, CreateHandler, NonWinFSPath);
    return choice;
}

} // namespace fileops
