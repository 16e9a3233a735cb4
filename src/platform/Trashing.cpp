/*
 * Moves items to the trash through Qt and looks after the user's own trash folders and records.
 * The folders are made before Qt is asked, and the path Qt reports back decides whether the move
 * counts: a relative one means that no real trash was found, so the item is renamed back and the
 * call fails. The record functions act on direct entries of the user's "files" folder.
 */
#include "platform/Trashing.h"

#include "platform/FileNameCodec.h"
#include "platform/KnownFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace platform {

namespace {

bool IsFolder(const QByteArray &Path)
{
    struct stat st {};
    return ::stat(Path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes each missing folder on the way to Path, private to the user.
bool MakePrivatePath(const QByteArray &Path, QString &Error)
{
    if (Path.isEmpty() || IsFolder(Path))
        return true;
    // Parents are made first: for "/h/.local/share/Trash/files" the recursion climbs to the
    // nearest existing folder and creates the rest on its way back.
    const qsizetype slash = Path.lastIndexOf('/');
    if (slash > 0 && !MakePrivatePath(Path.left(slash), Error))
        return false;
    // EEXIST with a folder in place is a success, as another process may have made it since the
    // check above.
    if (::mkdir(Path.constData(), 0700) == 0 || (errno == EEXIST && IsFolder(Path)))
        return true;
    Error = FileNameToText(Path) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

QByteArray UserTrashFiles()
{
    return TrashPath() + "/files";
}

// A trash that could not be established leaves the item in the working
// folder under "files/"; it goes back where it was.
bool PutBack(const QString &Path, const QString &Misplaced, QString &Error)
{
    const QString there = QDir::current().absoluteFilePath(Misplaced);
    QFile::rename(there, Path);
    QFile::remove(QDir::current().absoluteFilePath(QStringLiteral("info/") + QFileInfo(Misplaced).fileName()
                                                   + QStringLiteral(".trashinfo")));
    Error = QStringLiteral("no trash folder could be found for it");
    return false;
}

} // namespace

bool MakeUserTrash(QString &Error)
{
    const QByteArray trash = TrashPath();
    return MakePrivatePath(trash + "/files", Error) && MakePrivatePath(trash + "/info", Error);
}

bool MoveToTrash(const QString &Path, QString &Error)
{
    if (!MakeUserTrash(Error))
        return false;
    QFile item(Path);
    if (!item.moveToTrash()) {
        Error = item.errorString();
        return false;
    }
    if (!QDir::isAbsolutePath(item.fileName()))
        return PutBack(Path, item.fileName(), Error);
    return true;
}

bool IsUserTrashEntry(const QString &Path)
{
    const QByteArray raw = TextToFileName(QDir::cleanPath(Path));
    const qsizetype slash = raw.lastIndexOf('/');
    // Comparing the parent leaves out deeper items: "files/a" is an entry, "files/a/b" is not.
    return slash > 0 && raw.left(slash) == UserTrashFiles();
}

void ForgetUserTrashEntry(const QString &Path)
{
    // exists() follows links, so a dangling link needs its own test to count as still there.
    if (!IsUserTrashEntry(Path) || QFileInfo(Path).exists() || QFileInfo(Path).isSymLink())
        return;
    const QByteArray name = TextToFileName(QFileInfo(Path).fileName());
    QFile::remove(FileNameToText(TrashPath() + "/info/" + name + ".trashinfo"));
}

} // namespace platform
