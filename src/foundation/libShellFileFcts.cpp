
/*
 * Carries out copies, moves, deletions and renames, finds and starts applications through GIO, and
 * serves path edit boxes with folder dialogs, completion and text fitting. File operations run
 * through TShellOperation, either on the caller's thread by ShellFileOperation or on a pool thread
 * by StartShellFileOperation, where a shared TShellProgress carries the wish to cancel in and the
 * current item out. A transfer first fixes its list of targets, then settles collisions for each
 * item, then renames or copies. Completion keeps a static list of records, at most one per edit
 * box, which SetEditAutoComplete fills and which RemoveEditAutoComplete or the completer's
 * destruction empties.
 */
#include "foundation/clsQMImageList.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/libShellFileFcts.h"
#include "foundation/uPathCompletionModel.h"
#include "foundation/uWorkWaitDialog.h"
#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"
#include "platform/Trashing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation {

// OperationTitle reads these when a progress window is made, so a changed text shows only in
// windows opened afterwards.
QString ShellOpTitleMove = QStringLiteral("Move");
QString ShellOpTitleCopy = QStringLiteral("Copy");
QString ShellOpTitleDelete = QStringLiteral("Delete");
QString ShellOpTitleRename = QStringLiteral("Renaming");

namespace {

// System calls take the bytes made here. The result is a temporary, so a constData() pointer from
// it lasts only to the end of the full expression; code that needs it longer must keep the array,
// as RenameNoReplace does.
QByteArray NativePath(const QString &Path)
{
    return platform::TextToFileName(Path);
}

QString WithTrailingSlash(const QString &Path)
{
    // The root "/" stays as it is, so that joining a name gives "/etc" and not "//etc".
    return Path.endsWith(u'/') ? Path : Path + u'/';
}

QString FileNamePart(const QString &Path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole text. "/a/b" gives "b",
    // while "/a/b/" gives an empty name.
    return Path.mid(Path.lastIndexOf(u'/') + 1);
}

// --- GIO --------------------------------------------------------------------

struct TGObjectUnref {
    // A unique_ptr does not call its deleter for null, which matters because g_object_unref needs
    // a real object.
    void operator()(gpointer Object) const { g_object_unref(Object); }
};
using TAppInfoPtr = std::unique_ptr<GAppInfo, TGObjectUnref>;

QString FromUtf8(const char *Text)
{
    return Text ? QString::fromUtf8(Text) : QString();
}

QMimeType MimeTypeOfFileName(const QString &FileName)
{
    // Matching by extension goes by the name alone: the file is not opened and need not exist.
    return QMimeDatabase().mimeTypeForFile(FileName, QMimeDatabase::MatchExtension);
}

QString ExecutableOf(GAppInfo *App)
{
    const QString executable = QFile::decodeName(g_app_info_get_executable(App));
    if (executable.isEmpty())
        return QString();
    // An absolute path counts only if it can be executed; a bare name is looked up in the search
    // path. Either way an empty result means that no usable program was found.
    if (QDir::isAbsolutePath(executable))
        return QFileInfo(executable).isExecutable() ? executable : QString();
    return QStandardPaths::findExecutable(executable);
}

QString IconNameOf(GAppInfo *App)
{
    GIcon *icon = g_app_info_get_icon(App);
    if (!icon)
        return QString();
    // The icon is borrowed from the application and must not be released, but its text form is
    // newly allocated and belongs to us, hence the g_free after the copy.
    gchar *text = g_icon_to_string(icon);
    const QString name = FromUtf8(text);
    g_free(text);
    return name;
}

TAssociatedExececutable DescribeApplication(GAppInfo *App, const QMimeType &Type)
{
    TAssociatedExececutable app;
    app.FriendlyAppName = FromUtf8(g_app_info_get_display_name(App));
    app.FriendlyDocName = Type.comment();
    app.ExecutablePath = ExecutableOf(App);
    // Both ID fields hold GIO's ID for the application, which is the value
    // LaunchApplicationWithFiles takes to find it again.
    app.Prog_ID = FromUtf8(g_app_info_get_id(App));
    app.App_ID = app.Prog_ID;
    app.App_IconRef = IconNameOf(App);
    return app;
}

// --- file operations ----------------------------------------------------------

bool LstatOf(const QString &Path, struct stat &St)
{
    // lstat looks at a link itself, so a link whose target is gone still counts as an entry.
    return ::lstat(NativePath(Path).constData(), &St) == 0;
}

bool Exists(const QString &Path)
{
    // A dangling link exists for this test and therefore takes part in collisions. Every lstat
    // failure reads as absent, not just a missing entry.
    struct stat st {};
    return LstatOf(Path, st);
}

bool IsFolder(const QString &Path)
{
    // Unlike Exists this follows links, so a link to a folder counts as a folder. Callers that
    // must tell the two apart check for the link separately.
    struct stat st {};
    return ::stat(NativePath(Path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameFile(const QString &Path1, const QString &Path2)
{
    // Device and inode together identify a file, so two hard links, or a link and the file it
    // points to, compare as the same although their paths differ.
    struct stat a {}, b {};
    return ::stat(NativePath(Path1).constData(), &a) == 0 && ::stat(NativePath(Path2).constData(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool RenameNoReplace(const QString &From, const QString &To)
{
    const QByteArray from = NativePath(From);
    const QByteArray to = NativePath(To);
    // The kernel checks and renames in one step here, so a target that appears at the last moment
    // is not overwritten.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These two errors can mean that the flag or the call is not supported. Others, such as EEXIST
    // or EXDEV, are final and stay in errno for the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: check, then rename.
    if (Exists(To)) {
        // Gives the same error the flag would have given, since Transfer decides by errno whether
        // to go on with a copy.
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

bool RemoveTree(const QString &Path)
{
    struct stat st {};
    if (!LstatOf(Path, st))
        return false;
    // The mode comes from lstat, so a link to a folder is not taken for a folder: it goes to
    // unlink and the folder behind it stays.
    if (S_ISDIR(st.st_mode))
        return QDir(Path).removeRecursively(); // links inside are removed, not followed
    return ::unlink(NativePath(Path).constData()) == 0;
}

bool IsInside(const QString &Folder, const QString &Target)
{
    const QString folder = QFileInfo(Folder).canonicalFilePath();
    const QFileInfo target(Target);
    // The target may not exist yet and would then have no canonical path, so its parent is
    // resolved and the name put back on. For folder /a/b and target /a/b/c/d the parent /a/b/c
    // resolves and the result /a/b/c/d lies inside.
    const QString parent = QFileInfo(target.absolutePath()).canonicalFilePath();
    if (folder.isEmpty() || parent.isEmpty())
        return false;
    const QString resolved = WithTrailingSlash(parent) + target.fileName();
    // The slash added to the folder keeps /a/bc from passing as a part of /a/b.
    return resolved == folder || resolved.startsWith(WithTrailingSlash(folder));
}

// How far a shown operation is: written by its worker, read by its window.
struct TShellProgress {
    // Set from the window's cancel callback or when the watcher is destroyed. The worker polls it
    // before each item and after each block, so a stop takes effect at the next such point.
    std::atomic<bool> Cancelled{false};
    std::atomic<int> Done{0};
    // Guards Current, a string that two threads must not touch at once. The two atomics can be
    // read without it.
    QMutex Lock;
    QString Current;
};
using PShellProgress = std::shared_ptr<TShellProgress>;

// One operation over a list of items, its behaviour set by the FOF_ flags. A failed item does not
// stop the ones after it, but cancelling does, and Run returns true only if every item succeeded
// and nothing was cancelled.
class TShellOperation {
public:
    // Progress: none for an operation nobody watches.
    TShellOperation(int Func, quint16 Flags, PShellProgress Progress)
        : FFunc(Func), FFlags(Flags), FProgress(std::move(Progress))
    {
    }

    bool Run(const QStringList &Sources, const QStringList &Targets)
    {
        switch (FFunc) {
        case FO_DELETE:
            // Deleting has no targets; the sources are passed twice because ForEach reads both
            // lists at the same index.
            return ForEach(Sources, Sources, [this](const QString &Source, const QString &) { return Delete(Source); });
        case FO_RENAME:
            // Renames are paired by position, so lists of different length are refused before
            // anything is touched.
            return Sources.size() == Targets.size()
                && ForEach(
                    Sources, Targets, [this](const QString &From, const QString &To) { return Rename(From, To); });
        case FO_COPY:
        case FO_MOVE: {
            // An empty list stands for targets that do not fit the request, and then no item is
            // started.
            const QStringList targets = TransferTargets(Sources, Targets);
            return !targets.isEmpty() && ForEach(Sources, targets, [this](const QString &From, const QString &To) {
                return Transfer(From, To);
            });
        }
        default:
            return false;
        }
    }

private:
    // Performs the action on each pair and reports progress around it. Targets must be at least as
    // long as Sources, which Run sees to. An empty source list yields false.
    template <typename Action>
    bool ForEach(const QStringList &Sources, const QStringList &Targets, Action &&Perform)
    {
        bool allDone = !Sources.isEmpty();
        for (qsizetype i = 0; i < Sources.size(); ++i) {
            if (FProgress) {
                // The lock covers only this assignment and is released before the action runs, so
                // the window can go on reading during a long copy.
                const QMutexLocker lock(&FProgress->Lock);
                FProgress->Current = Sources[i];
            }
            if (Cancelled())
                return false;
            // Perform stands before the && so that it runs even after a failure: with results
            // true, false, true the third item is still handled and the total is false.
            allDone = Perform(Sources[i], Targets[i]) && allDone;
            if (FProgress)
                FProgress->Done = int(i + 1);
        }
        // A cancel that arrives during the last item also makes the result false, even if that
        // item was finished.
        return allDone && !Cancelled();
    }

    // Without a progress object an operation cannot be cancelled.
    bool Cancelled() const { return FProgress && FProgress->Cancelled; }

    // The exact destination of every source.
    QStringList TransferTargets(const QStringList &Sources, const QStringList &Targets) const
    {
        // With this flag each source has its own target at the same position, and the paths are
        // used as given.
        if (FFlags & FOF_MULTIDESTFILES)
            return Targets.size() == Sources.size() ? Targets : QStringList();
        if (Targets.size() != 1 || Targets[0].isEmpty())
            return QStringList();
        const QString target = Targets[0];
        // A single source whose target is not a folder takes that path as its new name: /a/x to
        // /b/y gives /b/y. If /b/y is a folder, the result is /b/y/x.
        if (Sources.size() == 1 && !IsFolder(target))
            return Targets;
        // Several sources need a folder to go into, so a missing one is created along with its
        // parents.
        if (!IsFolder(target) && !QDir().mkpath(target))
            return QStringList();
        QStringList targets;
        // Sources that share a name get the same target: /a/x and /b/x both become /t/x, and the
        // second then meets the first as a collision in Destination.
        for (const QString &source : Sources)
            targets.append(WithTrailingSlash(target) + FileNamePart(source));
        return targets;
    }

    // Where an existing target goes: a free name, the target itself when it
    // may be replaced, or nowhere.
    QString Destination(const QString &Source, const QString &Target) const
    {
        if (!Exists(Target))
            return Target;
        // This test comes first, so with both flags set a free name is preferred to replacing.
        if (FFlags & FOF_RENAMEONCOLLISION)
            return platform::FreeName(Target);
        // A source is not allowed to replace itself, even when reached by another path or a link.
        if ((FFlags & FOF_NOCONFIRMATION) && !SameFile(Source, Target))
            return Target;
        return QString();
    }

    bool Delete(const QString &Source) const
    {
        if (!Exists(Source))
            return false;
        QString error;
        // The undo flag decides between the trash and final removal. There is no fallback from one
        // to the other: if the trash fails, the item is not removed here.
        return (FFlags & FOF_ALLOWUNDO) ? platform::MoveToTrash(Source, error) : RemoveTree(Source);
    }

    bool Rename(const QString &From, const QString &To) const
    {
        if (!Exists(From))
            return false;
        const QString target = Destination(From, To);
        if (target.isEmpty())
            return false;
        // Destination returns a free path or one that may be replaced, so this second look tells
        // which kind of rename is needed.
        if (!Exists(target))
            return RenameNoReplace(From, target);
        // Only non-folders replace each other. Here rename swaps the new file in over the old one
        // in a single step.
        return !IsFolder(From) && !IsFolder(target)
            && ::rename(NativePath(From).constData(), NativePath(target).constData()) == 0;
    }

    bool Transfer(const QString &Source, const QString &Target)
    {
        struct stat st {};
        if (!LstatOf(Source, st))
            return false;
        // The lstat mode leaves out links to folders: moving or copying such a link into the
        // folder it points to handles only the link and cannot recurse.
        if (S_ISDIR(st.st_mode) && IsInside(Source, Target))
            return false; // a folder cannot go into itself
        const QString target = Destination(Source, Target);
        if (target.isEmpty())
            return false;
        if (FFunc == FO_MOVE) {
            const bool replacing = Exists(target);
            // Renaming is tried when the target is free or when neither side is a folder. An
            // existing folder on either side skips it and goes to the copy below, which merges a
            // folder into a folder and refuses a mix of both.
            if (!replacing || (!S_ISDIR(st.st_mode) && !IsFolder(target))) {
                const bool moved = replacing
                    ? ::rename(NativePath(Source).constData(), NativePath(target).constData()) == 0
                    : RenameNoReplace(Source, target);
                if (moved)
                    return true;
                // EXDEV means that source and target are on different file systems, where a rename
                // cannot work but a copy can. Any other error ends the item with the source
                // untouched.
                if (errno != EXDEV)
                    return false;
            }
            // Another file system, or folders merged: copy, and remove the
            // source only when all of it arrived.
            return CopyTree(Source, target) && RemoveTree(Source);
        }
        return CopyTree(Source, target);
    }

    // Copies one entry and, for a folder, calls itself for the contents. Since it works from
    // lstat, links are copied as links and the recursion does not run through them.
    bool CopyTree(const QString &Source, const QString &Target)
    {
        struct stat st {};
        if (Cancelled() || !LstatOf(Source, st))
            return false;
        if (S_ISLNK(st.st_mode))
            return CopyLink(Source, Target);
        if (S_ISREG(st.st_mode))
            return CopyFile(Source, Target, st);
        if (!S_ISDIR(st.st_mode))
            return false; // devices, pipes and sockets are not copied
        // An existing folder is merged into. A new one starts with mode 0700 so that its owner can
        // fill it, whatever the source's own mode allows.
        if (Exists(Target) ? !IsFolder(Target) : ::mkdir(NativePath(Target).constData(), 0700) != 0)
            return false;
        bool allDone = true;
        // Hidden brings in the dot files and System the broken links and special files; without
        // them such entries would be left out silently and a move would then delete them with the
        // source.
        const QStringList entries = QDir(Source).entryList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
        // The recursive call comes first in the expression so that one failed entry does not skip
        // its siblings. The failure still reaches the caller, which keeps a move from removing the
        // source.
        for (const QString &entry : entries)
            allDone = CopyTree(WithTrailingSlash(Source) + entry, WithTrailingSlash(Target) + entry) && allDone;
        // The mode is set last, because a read-only source folder would otherwise lock its copy
        // before the entries are in. A folder merged into gets the source's mode as well.
        return ::chmod(NativePath(Target).constData(), st.st_mode & 07777) == 0 && allDone;
    }

    // Copies the text of the link and not what it points to, so a relative link stays relative and
    // may lead elsewhere from its new place.
    static bool CopyLink(const QString &Source, const QString &Target)
    {
        QByteArray content(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(NativePath(Source).constData(), content.data(), size_t(content.size()));
        // readlink does not report truncation, so a completely filled buffer is treated as too
        // long. It adds no terminating zero either; truncate supplies that.
        if (length < 0 || length == content.size())
            return false;
        content.truncate(length);
        if (!Exists(Target))
            return ::symlink(content.constData(), NativePath(Target).constData()) == 0;
        // A real folder is not replaced by a link, but a link to a folder is.
        if (IsFolder(Target) && !QFileInfo(Target).isSymLink())
            return false;
        // Made beside the target, then swapped in, so the old one stays until
        // the new one exists.
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Tries the names from ".qm0~" to ".qm99~" after the target's own. Only a name already
            // taken moves on to the next one; another error ends the attempt.
            const QByteArray temporary = NativePath(Target + QStringLiteral(".qm%1~").arg(attempt));
            if (::symlink(content.constData(), temporary.constData()) == 0) {
                if (::rename(temporary.constData(), NativePath(Target).constData()) == 0)
                    return true;
                ::unlink(temporary.constData());
                return false;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    // Copies the contents in blocks of 1 MiB, then carries over the modification time and the
    // permission bits.
    bool CopyFile(const QString &Source, const QString &Target, const struct stat &SourceStat)
    {
        constexpr qint64 BlockSize = 1024 * 1024;
        if (IsFolder(Target))
            return false;
        QFile in(Source);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        // Written to a temporary file beside the target and renamed over it at
        // the end: a failed copy never leaves half a file in its place.
        QSaveFile out(Target);
        // Without this QSaveFile could write straight into the target where it cannot create its
        // temporary file, and a broken copy would then destroy the old contents.
        out.setDirectWriteFallback(false);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        QByteArray block(BlockSize, Qt::Uninitialized);
        for (;;) {
            const qint64 got = in.read(block.data(), BlockSize);
            // Read errors, short writes and a cancel all leave by the same way, so a large file
            // stops after the current block and not only at its end.
            if (got < 0 || (got > 0 && out.write(block.constData(), got) != got) || Cancelled())
                return false; // the temporary file is dropped with `out`
            if (got == 0)
                break;
        }
        // Buffered data must be written before the time is set, as a later write would move the
        // modification time to now.
        if (!out.flush())
            return false;
        out.setFileTime(in.fileTime(QFileDevice::FileModificationTime), QFileDevice::FileModificationTime);
        // The mode is applied by path and so only after commit has put the new file there. The
        // mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
        return out.commit() && ::chmod(NativePath(Target).constData(), SourceStat.st_mode & 07777) == 0;
    }

    int FFunc;
    quint16 FFlags;
    // Null for an operation nobody watches; every use checks for that.
    PShellProgress FProgress;
};

QString OperationTitle(int Func)
{
    switch (Func) {
    case FO_MOVE:
        return ShellOpTitleMove;
    case FO_COPY:
        return ShellOpTitleCopy;
    case FO_DELETE:
        return ShellOpTitleDelete;
    case FO_RENAME:
        return ShellOpTitleRename;
    default:
        return QString();
    }
}

} // namespace

// Returns at once and calls Done when the work has ended. If Context is destroyed first, the
// watcher goes with it, the work is told to stop and Done is not called.
void StartShellFileOperation(const QStringList &Sources, const QStringList &Targets, int Func, quint16 Flags,
                             QObject *Context, std::function<void(bool AllDone)> Done)
{
    // The worker, the window's callbacks and the watcher's handler share ownership, so whichever
    // ends last still finds the object alive. It is made for silent operations too, since they can
    // also be stopped through Context.
    const auto progress = std::make_shared<TShellProgress>();
    auto *worker = new QFutureWatcher<bool>(Context);
    if (!(Flags & FOF_SILENT)) {
        auto *window = new TWorkWaitDialog(nullptr, OperationTitle(Func), int(Sources.size()),
                                           [progress] { progress->Cancelled = true; });
        // As a child of the window the timer stops when the window is deleted and cannot reach it
        // afterwards.
        auto *ticker = new QTimer(window);
        QObject::connect(ticker, &QTimer::timeout, window, [window, progress] {
            const QMutexLocker lock(&progress->Lock);
            window->SetProgress(progress->Done, progress->Current);
        });
        // The window asks for the state ten times a second, so a run over many small files does
        // not flood the event loop with updates.
        ticker->start(100);
        // The window goes with the end of the work, or with its watcher.
        QObject::connect(worker, &QFutureWatcher<bool>::finished, window, &TWorkWaitDialog::Finish);
        // Covers the case where Context is destroyed before the work finishes and the finished
        // signal does not arrive.
        QObject::connect(worker, &QObject::destroyed, window, &QObject::deleteLater);
        window->ShowSoon();
    }
    // A caller gone stops the work it no longer waits for.
    QObject::connect(worker, &QObject::destroyed, [progress] { progress->Cancelled = true; });
    QObject::connect(worker, &QFutureWatcher<bool>::finished, worker, [worker, Done = std::move(Done)] {
        // Deletion is deferred to the event loop, so the watcher is still valid while its result
        // is read below.
        worker->deleteLater();
        if (Done)
            Done(worker->future().result());
    });
    // The future is set after the signals are connected, so that a quick operation cannot finish
    // unnoticed. The lambda holds its own copies of the lists, because the caller's may be gone by
    // the time it runs.
    worker->setFuture(QtConcurrent::run([Func, Flags, progress, Sources, Targets] {
        return TShellOperation(Func, Flags, progress).Run(Sources, Targets);
    }));
}

namespace {

// --- dialogs and completion ----------------------------------------------------

QString DefaultBrowseFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The desktop location may be a path that was never created, hence the check and the home
    // folder as fallback.
    return QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

// Chosen is written only when the dialog is accepted with a selection, so a caller's value
// survives a cancel.
bool RunFolderDialog(const QString &Title, const QString &StartPath, bool Multiple, QStringList &Chosen)
{
    const QString start = StartPath.trimmed();
    QFileDialog dialog(QApplication::activeWindow(), Title);
    // Qt's own dialog is needed because the multiple selection below works on its child views,
    // which a native dialog would not offer.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setDirectory(!start.isEmpty() && QFileInfo(start).isDir() ? start : DefaultBrowseFolder());
    if (Multiple) {
        // The Directory mode lets the user pick just one folder, so the selection mode is changed
        // on the views directly.
        for (QAbstractItemView *view : dialog.findChildren<QAbstractItemView *>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    Chosen = dialog.selectedFiles();
    return true;
}

// Completes relative texts inside its working folder and hands them back
// relative, so that the edit box never needs the process's current folder.
// The folder's names arrive from a worker; the popup is refreshed then, but
// only for an answer the user is still waiting for.
class TPathCompleter : public QCompleter {
public:
    TPathCompleter(bool FoldersOnly, QObject *Parent)
        : QCompleter(Parent)
        , FModel(new TPathCompletionModel(FoldersOnly, this))
    {
        setModel(FModel);
        // Tells QCompleter that the model is sorted by case-sensitive order, which it uses for a
        // faster search. The model must keep that order or matches will be missed.
        setModelSorting(QCompleter::CaseSensitivelySortedModel);
        setCompletionMode(QCompleter::PopupCompletion);
        connect(FModel, &TPathCompletionModel::Loaded, this, &TPathCompleter::RefreshPopup);
    }

    TPathCompletionModel *Model() const { return FModel; }
    void SetWorkingDir(const QString &Dir) { FWorkingDir = Dir; }

    // The keys and the focus of an editable combo box reach the combo box,
    // which hands them on to its edit box past the edit box's filters.
    void Attach(QLineEdit *Edit)
    {
        Edit->setCompleter(this);
        Edit->installEventFilter(this);
        if (QWidget *focusOwner = Edit->focusProxy())
            focusOwner->installEventFilter(this);
    }

    QStringList splitPath(const QString &Path) const override
    {
        // The model works with full paths, so relative text is completed first: "do" in /home/u
        // becomes "/home/u/do". The single list element makes the search a flat one over whole
        // paths and not one level per folder.
        const QString full = IsRelative(Path) ? WithTrailingSlash(FWorkingDir) + Path : Path;
        FAnswerAwaited = true;
        FModel->Request(full);
        return {full};
    }

    // Turns a match back into the form the user typed: "/home/u/docs" goes into the edit box as
    // "docs" if the typed text was relative, and in full if it was absolute.
    QString pathFromIndex(const QModelIndex &Index) const override
    {
        const QString full = QCompleter::pathFromIndex(Index);
        const QString base = WithTrailingSlash(FWorkingDir);
        if (IsRelative(completionPrefix()) && full.startsWith(base))
            return full.mid(base.size());
        return full;
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        // The event is only observed here and still goes to QCompleter, which needs it to handle
        // its popup.
        if (EndsTyping(*Event))
            FAnswerAwaited = false;
        return QCompleter::eventFilter(Watched, Event);
    }

private:
    // Without a working folder no text counts as relative, and it goes to the model as typed.
    bool IsRelative(const QString &Text) const { return !FWorkingDir.isEmpty() && !Text.startsWith(u'/'); }

    // Esc, the text accepted, or the focus gone elsewhere (the popup taking
    // it does not count): what was typed is no longer being completed.
    static bool EndsTyping(const QEvent &Event)
    {
        if (Event.type() == QEvent::FocusOut)
            return static_cast<const QFocusEvent &>(Event).reason() != Qt::PopupFocusReason;
        if (Event.type() != QEvent::KeyPress)
            return false;
        const auto &key = static_cast<const QKeyEvent &>(Event);
        return key.matches(QKeySequence::Cancel) || key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    }

    void RefreshPopup()
    {
        // Names may arrive long after the keystroke. The popup opens only if an answer is still
        // awaited, the edit box has the focus and there is text to complete.
        if (FAnswerAwaited && widget() && widget()->hasFocus() && !completionPrefix().isEmpty())
            complete();
    }

    TPathCompletionModel *FModel;
    QString FWorkingDir;
    // Typing asks for the names; ending the typing drops the wish to see
    // them, so that a late answer cannot open the popup again.
    mutable bool FAnswerAwaited = false;
};

QList<TACRecord> &AutoCompleteRecords()
{
    // Created on first use and shared by all edit boxes. It has no lock, so it belongs to the
    // thread of the widgets.
    static QList<TACRecord> records;
    return records;
}

qsizetype FindAutoCompleteRecord(const QLineEdit *Edit)
{
    const QList<TACRecord> &records = AutoCompleteRecords();
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (records[i].EditBoxHandle == Edit)
            return i;
    }
    return -1;
}

void SetCompletionFolder(TACRecord &Record, const QString &WorkingDir)
{
    Record.WorkingDir = WorkingDir;
    // The folder is kept in the record and in the completer, and both must change together. The
    // cast holds because SetEditAutoComplete puts only a TPathCompleter into this field.
    static_cast<TPathCompleter *>(Record.AutoCompletion)->SetWorkingDir(WorkingDir);
}

// --- mount table ----------------------------------------------------------------

// Mount points escape blanks and a few other characters as \ooo.
QString UnescapeMountField(const QByteArray &Field)
{
    QByteArray raw;
    for (qsizetype i = 0; i < Field.size(); ++i) {
        // The bound leaves room for three digits after the backslash, so a cut-off escape at the
        // end is kept as plain text.
        if (Field[i] == '\\' && i + 3 < Field.size()) {
            bool ok = false;
            // The digits are octal: "\040" is 32, a blank, so "/mnt/My\040Disk" becomes "/mnt/My
            // Disk". The bytes are collected first and decoded together at the end, since one
            // character may span several of them.
            const int value = Field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                raw.append(char(value));
                i += 3;
                continue;
            }
        }
        raw.append(Field[i]);
    }
    return platform::FileNameToText(raw);
}

bool IsNetworkFileSystem(const QByteArray &Type)
{
    // The type must match a whole entry, so a FUSE file system counts only under its full name, as
    // with "fuse.sshfs".
    static const QList<QByteArray> Types = {"cifs", "smb3", "smbfs", "nfs", "nfs4", "fuse.sshfs", "davfs", "afs", "9p"};
    return Types.contains(Type);
}

} // namespace

QString GetFileTypeIconName(const QString &ExtOrName, bool OpenState, quint32 Attributes)
{
    // The open state matters only for folders; for files the icon follows from the type alone.
    if (Attributes & FILE_ATTRIBUTE_DIRECTORY)
        return OpenState ? QStringLiteral("folder-open") : QStringLiteral("folder");
    return MimeTypeOfExtOrName(ExtOrName).iconName();
}

// Themes draw few types of their own; the type's generic icon (an archive's
// package, a script's script) stands in for the others.
int GetSysIconIndexByExt(const QString &ExtOrName, bool OpenState, quint32 Attributes)
{
    if (Attributes & FILE_ATTRIBUTE_DIRECTORY)
        return SystemImageIndexOfIconName(GetFileTypeIconName(ExtOrName, OpenState, Attributes));
    const QMimeType type = MimeTypeOfExtOrName(ExtOrName);
    return SystemImageIndexOfIconNames({type.iconName(), type.genericIconName()});
}

void GetAssociatedExecutable(const QString &FileName, TAssociatedExececutable &Associated)
{
    // Clearing everything first means that a type without an application leaves empty fields and
    // not those of an earlier call.
    Associated.FriendlyAppName.clear();
    Associated.FriendlyDocName.clear();
    Associated.ExecutablePath.clear();
    Associated.Prog_ID.clear();
    Associated.App_ID.clear();
    Associated.App_IconRef.clear();
    Associated.App_Publisher.clear();

    const QMimeType type = MimeTypeOfFileName(FileName);
    const TAppInfoPtr app(g_app_info_get_default_for_type(type.name().toUtf8().constData(), FALSE));
    if (!app)
        return;
    const TAssociatedExececutable found = DescribeApplication(app.get(), type);
    Associated.ExecutablePath = found.ExecutablePath;
    // The Get members are requests set by the caller, and only the fields asked for are filled.
    // ExecutablePath is given in any case.
    if (Associated.GetFriendlyAppName)
        Associated.FriendlyAppName = found.FriendlyAppName;
    if (Associated.GetFriendlyDocName)
        Associated.FriendlyDocName = found.FriendlyDocName;
    if (Associated.GetProg_ID)
        Associated.Prog_ID = found.Prog_ID;
    if (Associated.GetApp_ID)
        Associated.App_ID = found.App_ID;
    if (Associated.GetApp_IconRef)
        Associated.App_IconRef = found.App_IconRef;
}

QList<TAssociatedExececutable> GetFileApplications(const QString &FileName)
{
    const QMimeType type = MimeTypeOfFileName(FileName);
    const QByteArray typeName = type.name().toUtf8();
    QList<TAssociatedExececutable> applications;
    GList *all = g_app_info_get_all_for_type(typeName.constData());
    for (GList *item = all; item; item = item->next)
        applications.append(DescribeApplication(G_APP_INFO(item->data), type));
    // Frees the list and the references it holds. That is possible here because
    // DescribeApplication has copied the texts it needs.
    g_list_free_full(all, g_object_unref);
    // GIO lists in its own order, which need not start with the default.
    const TAppInfoPtr preferred(g_app_info_get_default_for_type(typeName.constData(), FALSE));
    const QString preferredID = preferred ? QString::fromUtf8(g_app_info_get_id(preferred.get())) : QString();
    const auto isDefault = [&](const TAssociatedExececutable &App) { return App.App_ID == preferredID; };
    const auto found = std::find_if(applications.begin(), applications.end(), isDefault);
    // Rotating moves the default to the front and keeps the order of the rest: A, B, C with
    // default C becomes C, A, B. The check for an empty ID keeps an application without one from
    // passing as the default.
    if (!preferredID.isEmpty() && found != applications.end())
        std::rotate(applications.begin(), found, found + 1);
    return applications;
}

bool LaunchApplicationWithFiles(const QString &AppID, const QStringList &Files, QString &Error)
{
    const TAppInfoPtr app(G_APP_INFO(g_desktop_app_info_new(AppID.toUtf8().constData())));
    if (!app) {
        Error = QStringLiteral("The application \"%1\" is not installed.").arg(AppID);
        return false;
    }
    GList *files = nullptr;
    // Appending keeps the order of the files. The list owns a reference to each file object,
    // released after the launch whether it worked or not.
    for (const QString &file : Files)
        files = g_list_append(files, g_file_new_for_path(NativePath(file).constData()));
    GError *error = nullptr;
    // Success means that the application was started; what it then does with the files is not
    // reported here.
    const bool launched = g_app_info_launch(app.get(), files, nullptr, &error);
    g_list_free_full(files, g_object_unref);
    if (!launched) {
        Error = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
    }
    return launched;
}

QString GetFileDescription(const QString &Path)
{
    return FileNamePart(Path).trimmed();
}

bool ShellFileOperation(const QStringList &Sources, const QStringList &Targets, int Func, quint16 Flags)
{
    // Blocks the caller until all items are handled. Without a progress object there is no window
    // and no way to cancel, whether or not FOF_SILENT is set.
    return TShellOperation(Func, Flags, nullptr).Run(Sources, Targets);
}

bool BrowseForFile(const QString &Title, QString &Path)
{
    QStringList chosen;
    // Path serves as the starting folder and receives the choice, so it keeps its old value if the
    // user cancels.
    if (!RunFolderDialog(Title, Path, false, chosen))
        return false;
    Path = chosen.first();
    return true;
}

bool BrowseForFile(const QString &Title, const QString &StartPath, QStringList &Paths)
{
    // The chosen folders replace the contents of Paths and are not added to them.
    return RunFolderDialog(Title, StartPath, true, Paths);
}

bool BrowseForFilePIDL(const QString &Title, QString &Path, PItemIDList &PIDL)
{
    // Set before the dialog opens, so that the caller gets null and not an old pointer after a
    // cancel.
    PIDL = nullptr;
    if (!BrowseForFile(Title, Path))
        return false;
    PIDL = PathToPIDL(Path);
    return true;
}

void SetEditAutoComplete(QLineEdit *Edit, bool FoldersOnly, const QString &WorkingDir)
{
    if (!Edit)
        return;
    const qsizetype existing = FindAutoCompleteRecord(Edit);
    if (existing >= 0) {
        // A second call for the same edit box only changes its working folder. The completer
        // stays, and with it the FoldersOnly choice of the first call.
        SetCompletionFolder(AutoCompleteRecords()[existing], WorkingDir);
        return;
    }
    TACRecord record;
    record.EditBoxHandle = Edit;
    // The edit box becomes the parent, so the completer cannot outlive it.
    auto *completer = new TPathCompleter(FoldersOnly, Edit);
    record.AutoCompletion = completer;
    record.Strings = completer->Model();
    SetCompletionFolder(record, WorkingDir);
    completer->Attach(Edit);
    // An edit box destroyed without RemoveEditAutoComplete takes its
    // completer along; its record goes with the completer. The edit box is
    // half destroyed by then, so the record is found by its completer alone.
    const QCompleter *const recordKey = completer;
    QObject::connect(completer, &QObject::destroyed, [recordKey] {
        // Only the addresses are compared, since the completer is already being destroyed. After
        // RemoveEditAutoComplete the record is gone and nothing matches.
        AutoCompleteRecords().removeIf([recordKey](const TACRecord &r) { return r.AutoCompletion == recordKey; });
    });
    AutoCompleteRecords().append(record);
}

void RemoveEditAutoComplete(QLineEdit *Edit)
{
    const qsizetype index = FindAutoCompleteRecord(Edit);
    if (index < 0)
        return;
    // The record is taken out before the completer is deleted, so the destroyed handler finds
    // nothing to remove. The copy keeps the pointer for the lines below.
    const TACRecord record = AutoCompleteRecords().takeAt(index);
    // The edit box may have been given another completer since; that one is left in place and only
    // ours is deleted.
    if (Edit->completer() == record.AutoCompletion)
        Edit->setCompleter(nullptr); // deletes the completer, which the edit box owns
    else
        delete record.AutoCompletion;
}

const QList<TACRecord> &AutoCompleteList()
{
    return AutoCompleteRecords();
}

QString EllipsizeText(const QFontMetrics &Metrics, const QString &Text, int Width, bool Word)
{
    if (Text.isEmpty() || Width <= 0)
        return QString();
    if (Word)
        return Metrics.elidedText(Text, Qt::ElideRight, Width);
    const QString padded = Text + QStringLiteral("     ");
    // The five blanks are part of the returned text and count towards the width, so a text that
    // fits only without them is treated as too long.
    if (Metrics.horizontalAdvance(padded) <= Width)
        return padded;
    // Keep the last segment whole where possible and cut the folders before it.
    const qsizetype separator = std::max(Text.lastIndexOf(u'/'), Text.lastIndexOf(u'\\'));
    if (separator < 0)
        return Metrics.elidedText(Text, Qt::ElideRight, Width);
    const QString tail = Text.mid(separator);
    // The tail takes its full width first and the head gets the rest: "/home/u/docs/report.txt"
    // keeps "/report.txt" and may shorten the front to "/home…".
    const QString head
        = Metrics.elidedText(Text.left(separator), Qt::ElideRight, Width - Metrics.horizontalAdvance(tail));
    // Nothing is left of the folders, either for lack of room or because the only separator is the
    // first character, so the last name is shown alone and cut if needed.
    if (head.isEmpty())
        return Metrics.elidedText(Text.mid(separator + 1), Qt::ElideRight, Width);
    return head + tail;
}

QString GetNetworkDrivePath(const QString &MountPoint, const QString &MountInfoFile)
{
    QFile file(MountInfoFile);
    if (MountPoint.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QString();
    // The table lists mount points without a closing slash, so "/mnt/x/" is compared as "/mnt/x".
    // The root keeps its slash.
    const QString wanted = MountPoint.size() > 1 && MountPoint.endsWith(u'/') ? MountPoint.chopped(1) : MountPoint;
    QString source;
    // Later lines mount over earlier ones, so the last match counts.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The number of optional fields before the dash varies, so type and source are counted
        // from it. In "36 35 0:50 / /mnt/x rw - cifs //server/share rw" the mount point is field
        // 4, the dash field 6, the type field 7 and the source field 8.
        const qsizetype dash = fields.indexOf("-");
        // The dash must come after the mount point and have a type and a source behind it. This
        // also skips the empty piece after the last line break.
        if (dash < 5 || dash + 2 >= fields.size())
            continue;
        if (UnescapeMountField(fields[4]) != wanted)
            continue;
        // A local file system mounted later on the same point clears the source again, so the
        // result describes the mount now on top.
        source = IsNetworkFileSystem(fields[dash + 1]) ? UnescapeMountField(fields[dash + 2]) : QString();
    }
    return source;
}

QString SysErrorText(int Code)
{
    char buffer[256] = {};
    // The GNU form of strerror_r returns the text and may leave the buffer unused, so the return
    // value is read and not the buffer.
    return QString::fromLocal8Bit(::strerror_r(Code, buffer, sizeof buffer));
}

} // namespace foundation
