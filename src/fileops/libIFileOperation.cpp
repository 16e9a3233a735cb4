/*
 * Queues file operations as plain records and later runs them one after another through GIO
 * functions looked up at run time. The public add calls funnel into one check, which refuses a bad
 * item at once or appends it to the queue. Performing takes the whole list out of the queue and
 * hands each record to a runner on the stack, which works on raw byte paths and reports through an
 * HRESULT plus a text. Queue and runner share one cancellable, which is how another thread stops a
 * running call. If the library cannot be loaded, items can still be queued, and the failure shows
 * only when the queue is performed.
 */
#include "fileops/libIFileOperation.h"

#include "fileops/uFileOpsTexts.h"
#include "platform/ShellFolder.h"

#include <QFile>

#include <gio/gio.h>

#include <dlfcn.h>

#include <sys/stat.h>

namespace fileops {

using platform::E_FAIL;
using platform::E_INVALIDARG;
using platform::S_OK;

namespace {

// The desktop's file service is loaded when an operation first needs it,
// not with the program: a program that only runs our own copy engine never
// loads it.
struct TGio {
    // Each pointer takes its type from the GIO headers. A decltype operand is not evaluated, so
    // naming the functions here does not make the program need the library at link time.
    decltype(&::g_cancellable_new) cancellable_new = nullptr;
    decltype(&::g_cancellable_cancel) cancellable_cancel = nullptr;
    decltype(&::g_cancellable_is_cancelled) cancellable_is_cancelled = nullptr;
    decltype(&::g_cancellable_reset) cancellable_reset = nullptr;
    decltype(&::g_clear_error) clear_error = nullptr;
    decltype(&::g_error_free) error_free = nullptr;
    decltype(&::g_error_matches) error_matches = nullptr;
    decltype(&::g_io_error_quark) io_error_quark = nullptr;
    decltype(&::g_file_copy) file_copy = nullptr;
    decltype(&::g_file_create) file_create = nullptr;
    decltype(&::g_file_delete) file_delete = nullptr;
    decltype(&::g_file_enumerate_children) file_enumerate_children = nullptr;
    decltype(&::g_file_enumerator_next_file) file_enumerator_next_file = nullptr;
    decltype(&::g_file_info_get_name) file_info_get_name = nullptr;
    decltype(&::g_file_make_directory) file_make_directory = nullptr;
    decltype(&::g_file_make_directory_with_parents) file_make_directory_with_parents = nullptr;
    decltype(&::g_file_move) file_move = nullptr;
    decltype(&::g_file_new_for_path) file_new_for_path = nullptr;
    decltype(&::g_file_trash) file_trash = nullptr;
    decltype(&::g_object_unref) object_unref = nullptr;
    decltype(&::g_output_stream_close) output_stream_close = nullptr;
    // Why it could not be loaded; empty once it is.
    QString Error;
};

// Looks up one symbol. Only the first failure is kept in Error; later ones leave their pointer
// null but do not replace the text.
template <typename F> void Resolve(void *Library, const char *Name, F &Function, QString &Error)
{
    Function = reinterpret_cast<F>(::dlsym(Library, Name));
    if (!Function && Error.isEmpty())
        Error = QString::fromLocal8Bit(::dlerror());
}

TGio LoadGio()
{
    TGio gio;
    // The handle is not closed, because the pointers taken from it must stay valid for the rest of
    // the process. When this fails, every pointer stays null and Error is set, so callers must
    // test Error before the first call.
    void *library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        gio.Error = QString::fromLocal8Bit(::dlerror());
        return gio;
    }
    QString &error = gio.Error;
    Resolve(library, "g_cancellable_new", gio.cancellable_new, error);
    Resolve(library, "g_cancellable_cancel", gio.cancellable_cancel, error);
    Resolve(library, "g_cancellable_is_cancelled", gio.cancellable_is_cancelled, error);
    Resolve(library, "g_cancellable_reset", gio.cancellable_reset, error);
    // The error functions belong to GLib and g_object_unref to GObject, not to GIO itself. dlsym
    // on this handle finds them because it also searches the libraries that GIO depends on.
    Resolve(library, "g_clear_error", gio.clear_error, error);
    Resolve(library, "g_error_free", gio.error_free, error);
    Resolve(library, "g_error_matches", gio.error_matches, error);
    Resolve(library, "g_io_error_quark", gio.io_error_quark, error);
    Resolve(library, "g_file_copy", gio.file_copy, error);
    Resolve(library, "g_file_create", gio.file_create, error);
    Resolve(library, "g_file_delete", gio.file_delete, error);
    Resolve(library, "g_file_enumerate_children", gio.file_enumerate_children, error);
    Resolve(library, "g_file_enumerator_next_file", gio.file_enumerator_next_file, error);
    Resolve(library, "g_file_info_get_name", gio.file_info_get_name, error);
    Resolve(library, "g_file_make_directory", gio.file_make_directory, error);
    Resolve(library, "g_file_make_directory_with_parents", gio.file_make_directory_with_parents, error);
    Resolve(library, "g_file_move", gio.file_move, error);
    Resolve(library, "g_file_new_for_path", gio.file_new_for_path, error);
    Resolve(library, "g_file_trash", gio.file_trash, error);
    Resolve(library, "g_object_unref", gio.object_unref, error);
    Resolve(library, "g_output_stream_close", gio.output_stream_close, error);
    return gio;
}

// Loaded once, on first use, by whichever thread comes first.
const TGio &Gio()
{
    // The language lets one thread initialise a local static while others wait. A failed load is
    // kept as well: it is not tried again.
    static const TGio gio = LoadGio();
    return gio;
}

// Owners of GLib references.
struct TGObjectUnref {
    // unique_ptr does not call its deleter for a null pointer, so a failed GIO call can be wrapped
    // directly and tested afterwards.
    void operator()(gpointer Object) const { Gio().object_unref(Object); }
};
using TGFile = std::unique_ptr<GFile, TGObjectUnref>;
using TGFileEnumerator = std::unique_ptr<GFileEnumerator, TGObjectUnref>;
using TGFileInfo = std::unique_ptr<GFileInfo, TGObjectUnref>;
using TGOutputStream = std::unique_ptr<GFileOutputStream, TGObjectUnref>;
// A GError is a plain structure, not a GObject, so it needs a deleter of its own.
struct TGErrorFree {
    void operator()(GError *Error) const { Gio().error_free(Error); }
};
using TGError = std::unique_ptr<GError, TGErrorFree>;

// Building a GFile does no file access and does not fail; a bad path only shows in the operation
// that uses it.
TGFile FileOf(const QByteArray &Path)
{
    return TGFile(Gio().file_new_for_path(Path.constData()));
}

// For messages only. The operations themselves keep the undecoded bytes, so a name that does not
// decode cleanly still reaches the right file.
QString Shown(const QByteArray &Path)
{
    return QFile::decodeName(Path);
}

// Without trailing slashes ("/" stays).
QByteArray CleanPath(QByteArray Path)
{
    while (Path.size() > 1 && Path.endsWith('/'))
        Path.chop(1);
    return Path;
}

QByteArray BaseName(const QByteArray &Path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole name. New relies on this
    // when it passes a bare name to TargetIn.
    return Path.mid(Path.lastIndexOf('/') + 1);
}

QByteArray ParentOf(const QByteArray &Path)
{
    const qsizetype slash = Path.lastIndexOf('/');
    // "/a/b" has its last slash at 2 and gives "/a"; "/a" has it at 0 and gives "/", not an empty
    // path.
    return slash <= 0 ? QByteArray("/") : Path.left(slash);
}

QByteArray ChildPath(const QByteArray &Folder, const QByteArray &Name)
{
    // Only the root still ends in a slash after CleanPath; the test keeps "/" and "a" from
    // becoming "//a".
    return Folder.endsWith('/') ? QByteArray(Folder + Name) : QByteArray(Folder + '/' + Name);
}

bool Exists(const QByteArray &Path)
{
    // lstat looks at the link itself, so a symbolic link whose target is gone still counts as a
    // taken name.
    struct stat info {};
    return ::lstat(Path.constData(), &info) == 0;
}

bool IsRealFolder(const QByteArray &Path)
{
    // A symbolic link to a folder answers false here. Copying and deleting therefore treat it as a
    // single item and do not walk into the folder it points to.
    struct stat info {};
    return ::lstat(Path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Path lies inside Folder (or is Folder).
bool IsWithin(const QByteArray &Path, const QByteArray &Folder)
{
    // The added slash keeps siblings apart: "/a/bc" does not start with "/a/b/", so it is not
    // within "/a/b".
    return Path == Folder || Path.startsWith(Folder.endsWith('/') ? Folder : QByteArray(Folder + '/'));
}

// "a.txt" -> "a (2).txt", "a (3).txt", ...: the first name not taken.
QByteArray FreeNameIn(const QByteArray &Folder, const QByteArray &Name)
{
    const qsizetype dot = Name.lastIndexOf('.');
    // A leading dot starts no suffix: ".profile" becomes ".profile (2)". Only the last dot counts,
    // so "a.tar.gz" becomes "a.tar (2).gz".
    const bool hasSuffix = dot > 0;
    const QByteArray stem = hasSuffix ? Name.left(dot) : Name;
    const QByteArray suffix = hasSuffix ? Name.mid(dot) : QByteArray();
    for (int n = 2;; ++n) {
        const QByteArray candidate = ChildPath(Folder, stem + " (" + QByteArray::number(n) + ')' + suffix);
        if (!Exists(candidate))
            return candidate;
    }
}

// Error must not be null. Codes have a meaning only within their domain, so the domain is compared
// before the switch reads the number.
HRESULT ResultOf(const GError *Error)
{
    if (Error->domain != Gio().io_error_quark())
        return E_FAIL;
    switch (Error->code) {
    case G_IO_ERROR_NOT_FOUND: return HRESULT_ERROR_FILE_NOT_FOUND;
    case G_IO_ERROR_PERMISSION_DENIED: return HRESULT_ERROR_ACCESS_DENIED;
    case G_IO_ERROR_EXISTS:
    // GIO reports this when a file would overwrite a folder; to the caller that is a taken name
    // too.
    case G_IO_ERROR_IS_DIRECTORY: return HRESULT_ERROR_ALREADY_EXISTS;
    case G_IO_ERROR_NO_SPACE: return HRESULT_ERROR_DISK_FULL;
    case G_IO_ERROR_CANCELLED: return COPYENGINE_E_USER_CANCELLED;
    default: return E_FAIL;
    }
}

void ProgressThunk(goffset Current, goffset Total, gpointer Data)
{
    // Data is the address of the operation's OnProgress, passed through C as an untyped pointer.
    // An empty std::function would throw when called, hence the test.
    const auto &callback = *static_cast<const std::function<void(qint64, qint64)> *>(Data);
    if (callback)
        callback(Current, Total);
}

// The file-system path of an absolute identifier list; empty for none.
QByteArray PathOf(PCItemIDList Item)
{
    // An empty result needs no check by the callers: Add refuses it, because it does not start
    // with "/".
    return Item ? platform::SHGetDesktopFolder()->GetPathOf(Item) : QByteArray();
}

} // namespace

// One queued action. The add calls fill it by position, so the order of the fields must match
// their braces.
struct TFileOperation::TQueueItem {
    enum TKind { qkCopy, qkMove, qkDelete, qkNew, qkRename };
    TKind Kind = qkCopy;
    // Empty for a new item; for the other kinds an absolute path that existed when it was queued.
    QByteArray Source;
    QByteArray Destination; // the folder of a copy, move or new item
    QByteArray NewName;     // of a rename or a new item
    // Of a new item only; when set, it decides the content and the attributes are not looked at.
    QByteArray Template;
    quint32 Attributes = 0;
};

struct TFileOperation::TQueue {
    // Creating a queue is what first loads GIO. The cancellable is null exactly when loading left
    // an error, and PerformOperationsInQueue tests for that.
    TQueue()
        : Cancellable(Gio().Error.isEmpty() ? Gio().cancellable_new() : nullptr)
    {
    }
    ~TQueue()
    {
        if (Cancellable)
            Gio().object_unref(Cancellable);
    }
    // A copy would hold the same cancellable and release it a second time.
    TQueue(const TQueue &) = delete;
    TQueue &operator=(const TQueue &) = delete;

    QList<TQueueItem> Items;
    // None when the service could not be loaded.
    GCancellable *Cancellable;
    bool Aborted = false;
    // Written both by a refused add and by a failed perform. An add that succeeds leaves the
    // earlier text in place.
    QString LastError;
};

// One perform: the flags in force, the first failure and its text.
class TQueueRunner {
public:
    TQueueRunner(const TFileOperation &Operation, GCancellable *Cancellable)
        : FOp(Operation)
        , FCancellable(Cancellable)
    {
    }

    HRESULT Run(const TFileOperation::TQueueItem &Item);
    const QString &ErrorText() const { return FErrorText; }

private:
    using TItem = TFileOperation::TQueueItem;
    HRESULT Copy(const TItem &Item);
    HRESULT Move(const TItem &Item);
    HRESULT Delete(const TItem &Item);
    HRESULT New(const TItem &Item);
    HRESULT Rename(const TItem &Item);
    // The item's destination path, or a failure when it is taken and
    // neither replacing nor renaming is allowed.
    HRESULT TargetIn(const QByteArray &Folder, const QByteArray &Source, QByteArray &Target);
    HRESULT MakeFolder(const QByteArray &Folder);
    HRESULT CopyTree(const QByteArray &Source, const QByteArray &Target);
    HRESULT DeleteTree(const QByteArray &Path);
    HRESULT Failure(HRESULT Result, const QString &Text);
    // What failed, then the system's reason.
    HRESULT Failure(GError *Error, const QString &What);
    GFileCopyFlags CopyFlags() const;

    // The flags are read through this reference while items run, not copied at the start. The
    // operation must outlive the runner, which holds because the runner is a local of
    // PerformOperationsInQueue.
    const TFileOperation &FOp;
    // Borrowed from the queue; the runner does not release it.
    GCancellable *FCancellable;
    QString FErrorText;
};

// Returns the code it was given, so a caller can record the text and leave in one statement.
HRESULT TQueueRunner::Failure(HRESULT Result, const QString &Text)
{
    FErrorText = Text;
    return Result;
}

// Takes ownership of Error, which must not be null. The message is copied into the text before the
// owner frees it on return, so callers must not clear the error afterwards.
HRESULT TQueueRunner::Failure(GError *Error, const QString &What)
{
    const TGError owned(Error);
    return Failure(ResultOf(Error), What + QLatin1String(": ") + QString::fromUtf8(Error->message));
}

// Links are copied as links. Overwriting is allowed only with FNoConfirmation; without it GIO
// itself refuses a target that appeared after TargetIn had looked.
GFileCopyFlags TQueueRunner::CopyFlags() const
{
    const int flags = G_FILE_COPY_NOFOLLOW_SYMLINKS | G_FILE_COPY_ALL_METADATA
                      | (FOp.FNoConfirmation ? G_FILE_COPY_OVERWRITE : 0);
    return GFileCopyFlags(flags);
}

HRESULT TQueueRunner::Run(const TItem &Item)
{
    switch (Item.Kind) {
    case TItem::qkCopy: return Copy(Item);
    case TItem::qkMove: return Move(Item);
    case TItem::qkDelete: return Delete(Item);
    case TItem::qkNew: return New(Item);
    case TItem::qkRename: return Rename(Item);
    }
    // Reached only by a Kind outside the enumeration; no text is recorded for it.
    return E_FAIL;
}

HRESULT TQueueRunner::MakeFolder(const QByteArray &Folder)
{
    GError *error = nullptr;
    // The second test runs only when the call failed. A folder that is there already is what the
    // caller wants, so that error is dropped and counts as success.
    if (Gio().file_make_directory_with_parents(FileOf(Folder).get(), FCancellable, &error)
        || Gio().error_matches(error, Gio().io_error_quark(), G_IO_ERROR_EXISTS)) {
        Gio().clear_error(&error);
        return S_OK;
    }
    return Failure(error, FileOpsText("QMSysOpErrMakeFolder", "Cannot create the folder \"%1\"").arg(Shown(Folder)));
}

// Picks the path for "/src/a.txt" in "/dst". If "/dst/a.txt" is free, it is used. If it is taken,
// FRenameOnCollision gives "/dst/a (2).txt"; otherwise FNoConfirmation keeps "/dst/a.txt" to be
// replaced, and with neither flag the item fails.
HRESULT TQueueRunner::TargetIn(const QByteArray &Folder, const QByteArray &Source, QByteArray &Target)
{
    Target = ChildPath(Folder, BaseName(Source));
    if (!Exists(Target))
        return S_OK;
    // Renaming wins over replacing when both flags are set. An item that would land on itself
    // fails even with FNoConfirmation, since it cannot replace itself. Only Copy gets here that
    // way: Move returns earlier, and a new item passes a bare name that never equals an absolute
    // path.
    if (FOp.FRenameOnCollision || Target == Source) {
        if (!FOp.FRenameOnCollision)
            return Failure(HRESULT_ERROR_ALREADY_EXISTS,
                           FileOpsText("QMSysOpErrSameItem", "\"%1\" cannot be copied or moved onto itself.")
                               .arg(Shown(Source)));
        Target = FreeNameIn(Folder, BaseName(Source));
        return S_OK;
    }
    if (FOp.FNoConfirmation)
        return S_OK;
    return Failure(HRESULT_ERROR_ALREADY_EXISTS,
                   FileOpsText("QMSysOpErrExists", "\"%1\" already exists.").arg(Shown(Target)));
}

// Copies one item, and a folder with everything below it, by calling itself for each child.
// Nothing is rolled back: after a failure or a cancel, what was already copied stays in the
// target.
HRESULT TQueueRunner::CopyTree(const QByteArray &Source, const QByteArray &Target)
{
    const QString failed = FileOpsText("QMSysOpErrCopy", "Cannot copy \"%1\" to \"%2\"")
                               .arg(Shown(Source), Shown(Target));
    const TGFile source = FileOf(Source);
    const TGFile target = FileOf(Target);
    GError *error = nullptr;
    if (!IsRealFolder(Source)) {
        // GIO's callback data is not const, so the cast only gets the pointer through;
        // ProgressThunk turns it back into a const one.
        if (!Gio().file_copy(source.get(), target.get(), CopyFlags(), FCancellable, ProgressThunk,
                         const_cast<std::function<void(qint64, qint64)> *>(&FOp.OnProgress), &error))
            return Failure(error, failed);
        return S_OK;
    }
    // The folder is made before its children, which need it as their parent. Creation is tried
    // first, and a failure is forgiven only when replacing is allowed and a real folder, not a
    // link, is in place.
    if (!Gio().file_make_directory(target.get(), FCancellable, &error)) {
        // Merging into a folder that is there already is replacing.
        if (!(FOp.FNoConfirmation && IsRealFolder(Target)))
            return Failure(error, failed);
        // GIO expects a null error pointer on entry, so the forgiven error must go before the
        // variable is used again.
        Gio().clear_error(&error);
    }
    const TGFileEnumerator children(Gio().file_enumerate_children(source.get(), G_FILE_ATTRIBUTE_STANDARD_NAME,
                                                              G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, FCancellable,
                                                              &error));
    if (!children)
        return Failure(error, failed);
    while (true) {
        const TGFileInfo child(Gio().file_enumerator_next_file(children.get(), FCancellable, &error));
        if (!child)
            break;
        // The name belongs to the child's info object; the byte array takes a copy.
        const QByteArray name(Gio().file_info_get_name(child.get()));
        const HRESULT result = CopyTree(ChildPath(Source, name), ChildPath(Target, name));
        // The inner call has already recorded the text for the item that failed, so only the code
        // is passed up.
        if (platform::Failed(result))
            return result;
    }
    // A null child means either the end of the folder or a failed read; only the error tells them
    // apart.
    return error ? Failure(error, failed) : S_OK;
}

// Deletes for good, children first, because a folder can be removed only when it is empty. A link
// is removed itself and its target stays. What was deleted before a failure is not brought back.
HRESULT TQueueRunner::DeleteTree(const QByteArray &Path)
{
    const QString failed =
        FileOpsText("QMSysOpErrDelete", "Cannot delete \"%1\"").arg(Shown(Path));
    const TGFile file = FileOf(Path);
    GError *error = nullptr;
    if (IsRealFolder(Path)) {
        const TGFileEnumerator children(Gio().file_enumerate_children(file.get(), G_FILE_ATTRIBUTE_STANDARD_NAME,
                                                                  G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                                                  FCancellable, &error));
        if (!children)
            return Failure(error, failed);
        while (const TGFileInfo child{Gio().file_enumerator_next_file(children.get(), FCancellable, &error)}) {
            const HRESULT result = DeleteTree(ChildPath(Path, QByteArray(Gio().file_info_get_name(child.get()))));
            if (platform::Failed(result))
                return result;
        }
        // The loop also ends on a failed read. Without this test the code would go on to delete a
        // folder it had not finished listing.
        if (error)
            return Failure(error, failed);
    }
    if (!Gio().file_delete(file.get(), FCancellable, &error))
        return Failure(error, failed);
    return S_OK;
}

HRESULT TQueueRunner::Copy(const TItem &Item)
{
    // A folder copied into itself would never end.
    if (IsRealFolder(Item.Source) && IsWithin(Item.Destination, Item.Source))
        return Failure(E_INVALIDARG, FileOpsText("QMSysOpErrIntoItself", "\"%1\" cannot be copied or moved into itself.")
                                         .arg(Shown(Item.Source)));
    // Comes after the check above, so a refused copy leaves no new folders behind.
    HRESULT result = MakeFolder(Item.Destination);
    QByteArray target;
    if (platform::Succeeded(result))
        result = TargetIn(Item.Destination, Item.Source, target);
    return platform::Succeeded(result) ? CopyTree(Item.Source, target) : result;
}

HRESULT TQueueRunner::Move(const TItem &Item)
{
    // Moving "/a/x" to "/a" changes nothing and succeeds. The comparison of bytes works because
    // Add has stripped trailing slashes from both paths.
    if (ParentOf(Item.Source) == Item.Destination)
        return S_OK;
    if (IsRealFolder(Item.Source) && IsWithin(Item.Destination, Item.Source))
        return Failure(E_INVALIDARG, FileOpsText("QMSysOpErrIntoItself", "\"%1\" cannot be copied or moved into itself.")
                                         .arg(Shown(Item.Source)));
    HRESULT result = MakeFolder(Item.Destination);
    QByteArray target;
    if (platform::Succeeded(result))
        result = TargetIn(Item.Destination, Item.Source, target);
    if (platform::Failed(result))
        return result;
    GError *error = nullptr;
    // GIO renames where it can, and for a single file it falls back to copying and deleting by
    // itself. For folders it reports the two errors tested below instead.
    if (Gio().file_move(FileOf(Item.Source).get(), FileOf(target).get(), CopyFlags(), FCancellable, ProgressThunk,
                    const_cast<std::function<void(qint64, qint64)> *>(&FOp.OnProgress), &error))
        return S_OK;
    // A folder that cannot be renamed there (another file system, or a
    // folder to merge with) is copied, then removed.
    if (!Gio().error_matches(error, Gio().io_error_quark(), G_IO_ERROR_WOULD_RECURSE)
        && !Gio().error_matches(error, Gio().io_error_quark(), G_IO_ERROR_WOULD_MERGE))
        return Failure(error, FileOpsText("QMSysOpErrMove", "Cannot move \"%1\" to \"%2\"")
                                  .arg(Shown(Item.Source), Shown(target)));
    Gio().clear_error(&error);
    result = CopyTree(Item.Source, target);
    // The source is removed only after the whole copy succeeded, so a copy that fails or is
    // cancelled leaves it complete.
    return platform::Succeeded(result) ? DeleteTree(Item.Source) : result;
}

HRESULT TQueueRunner::Delete(const TItem &Item)
{
    if (!FOp.FAllowUndo)
        return DeleteTree(Item.Source);
    GError *error = nullptr;
    if (Gio().file_trash(FileOf(Item.Source).get(), FCancellable, &error))
        return S_OK;
    // Only this error means the item's place has no trash. Others, such as a denied permission or
    // a cancel, fail the item and never lead to deletion for good, whatever FWantNukeWarning says.
    const bool noTrash = Gio().error_matches(error, Gio().io_error_quark(), G_IO_ERROR_NOT_SUPPORTED);
    if (!noTrash || FOp.FWantNukeWarning)
        return Failure(error, FileOpsText("QMSysOpErrTrash", "Cannot move \"%1\" to the trash")
                                  .arg(Shown(Item.Source)));
    Gio().clear_error(&error);
    return DeleteTree(Item.Source);
}

HRESULT TQueueRunner::New(const TItem &Item)
{
    HRESULT result = MakeFolder(Item.Destination);
    if (platform::Failed(result))
        return result;
    QByteArray target;
    // The new name stands in for a source path: BaseName returns it unchanged, so the collision
    // rules are those of a copy.
    result = TargetIn(Item.Destination, Item.NewName, target);
    if (platform::Failed(result))
        return result;
    // A template may be a file or a folder; a folder brings its whole content along.
    if (!Item.Template.isEmpty())
        return CopyTree(Item.Template, target);
    const QString failed =
        FileOpsText("QMSysOpErrNewItem", "Cannot create \"%1\"").arg(Shown(target));
    GError *error = nullptr;
    const TGFile file = FileOf(target);
    // Only the directory bit is looked at; other attribute bits have no effect.
    if (Item.Attributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!Gio().file_make_directory(file.get(), FCancellable, &error))
            return Failure(error, failed);
        return S_OK;
    }
    // This call creates but does not replace. With FNoConfirmation a taken name passes TargetIn,
    // then fails here, and the existing file keeps its content.
    const TGOutputStream stream(Gio().file_create(file.get(), G_FILE_CREATE_NONE, FCancellable, &error));
    // The member access reaches the GOutputStream base without the cast macro, which by default
    // calls type functions that TGio does not load. Closing is checked because a file system may
    // report a failed write only then.
    if (!stream || !Gio().output_stream_close(&stream.get()->parent_instance, FCancellable, &error))
        return Failure(error, failed);
    return S_OK;
}

// The item stays in its folder: "/a/x" with the name "y" becomes "/a/y".
HRESULT TQueueRunner::Rename(const TItem &Item)
{
    const QByteArray target = ChildPath(ParentOf(Item.Source), Item.NewName);
    if (target == Item.Source)
        return S_OK;
    GError *error = nullptr;
    // No overwrite flag is passed, so a taken name fails whatever FNoConfirmation and
    // FRenameOnCollision say.
    if (!Gio().file_move(FileOf(Item.Source).get(), FileOf(target).get(), G_FILE_COPY_NOFOLLOW_SYMLINKS, FCancellable,
                     nullptr, nullptr, &error))
        return Failure(error, FileOpsText("QMSysOpErrRename", "Cannot rename \"%1\" to \"%2\"")
                                  .arg(Shown(Item.Source), Shown(Item.NewName)));
    return S_OK;
}

TFileOperation::TFileOperation()
    : InternalIFileOp(std::make_unique<TQueue>())
{
}

// The destructor and the moves are defaulted here, not in the header, because the unique_ptr can
// delete a TQueue only where that type is complete. A move leaves the source's pointer null, which
// Queue tests for.
TFileOperation::~TFileOperation() = default;
TFileOperation::TFileOperation(TFileOperation &&) noexcept = default;
TFileOperation &TFileOperation::operator=(TFileOperation &&) noexcept = default;

// Every access to the queue goes through here. It can hand out a changeable queue from a const
// method because the constness of a unique_ptr does not extend to what it points to.
TFileOperation::TQueue &TFileOperation::Queue() const
{
    if (!InternalIFileOp)
        throw EFileOperation("Cannot perform the requested operations");
    return *InternalIFileOp;
}

// Checks and cleans an item, then appends it; a refused one leaves the queue as it was. Sources
// must exist now, not when the queue is performed, so an item cannot name a file that an earlier
// queued item has yet to create.
HRESULT TFileOperation::Add(TQueueItem Item)
{
    TQueue &queue = Queue();
    const auto refuse = [&queue](HRESULT Result, const QString &Text) {
        queue.LastError = Text;
        return Result;
    };
    if (Item.Kind != TQueueItem::qkNew) {
        if (!Item.Source.startsWith('/'))
            return refuse(E_INVALIDARG,
                          FileOpsText("QMSysOpErrNoPath", "\"%1\" is no local file or folder.").arg(Shown(Item.Source)));
        // Must come before the existence test and the run: with a trailing slash lstat would
        // follow a link to a folder instead of seeing the link.
        Item.Source = CleanPath(Item.Source);
        if (!Exists(Item.Source))
            return refuse(HRESULT_ERROR_FILE_NOT_FOUND,
                          FileOpsText("QMSysOpErrNotFound", "\"%1\" does not exist.").arg(Shown(Item.Source)));
    }
    if (Item.Kind == TQueueItem::qkCopy || Item.Kind == TQueueItem::qkMove || Item.Kind == TQueueItem::qkNew) {
        if (!Item.Destination.startsWith('/'))
            return refuse(E_INVALIDARG, FileOpsText("QMSysOpErrNoPath", "\"%1\" is no local file or folder.")
                                            .arg(Shown(Item.Destination)));
        Item.Destination = CleanPath(Item.Destination);
    }
    // The name becomes the last part of a path, so a slash, "." or ".." would lead to another
    // folder.
    if ((Item.Kind == TQueueItem::qkRename || Item.Kind == TQueueItem::qkNew)
        && (Item.NewName.isEmpty() || Item.NewName.contains('/') || Item.NewName == "." || Item.NewName == ".."))
        return refuse(E_INVALIDARG,
                      FileOpsText("QMSysOpErrBadName", "\"%1\" is no valid name.").arg(Shown(Item.NewName)));
    queue.Items.append(std::move(Item));
    return S_OK;
}

HRESULT TFileOperation::AddCopyItemToQueue(const QString &SourceItem, const QString &DestinationItem,
                                           const QString &)
{
    return Add({TQueueItem::qkCopy, QFile::encodeName(SourceItem), QFile::encodeName(DestinationItem), {}, {}, 0});
}

HRESULT TFileOperation::AddCopyItemPIDLToQueue(PCItemIDList SourceItem, const QString &DestinationItem,
                                               const QString &)
{
    // Raises for a moved-from object before the identifier list is resolved.
    Queue();
    return Add({TQueueItem::qkCopy, PathOf(SourceItem), QFile::encodeName(DestinationItem), {}, {},
                0});
}

HRESULT TFileOperation::AddMoveItemToQueue(const QString &SourceItem, const QString &DestinationItem,
                                           const QString &)
{
    return Add({TQueueItem::qkMove, QFile::encodeName(SourceItem), QFile::encodeName(DestinationItem), {}, {}, 0});
}

HRESULT TFileOperation::AddMoveItemPIDLToQueue(PCItemIDList SourceItem, const QString &DestinationItem,
                                               const QString &)
{
    Queue();
    return Add({TQueueItem::qkMove, PathOf(SourceItem), QFile::encodeName(DestinationItem), {}, {},
                0});
}

HRESULT TFileOperation::AddDeleteItemToQueue(const QString &SourceItem)
{
    return Add({TQueueItem::qkDelete, QFile::encodeName(SourceItem), {}, {}, {}, 0});
}

HRESULT TFileOperation::AddDeleteItemPIDLToQueue(PCItemIDList SourceItem)
{
    Queue();
    return Add({TQueueItem::qkDelete, PathOf(SourceItem), {}, {}, {}, 0});
}

HRESULT TFileOperation::AddNewItemToQueue(const QString &DestinationFolder, const QString &aName,
                                          const QString &TemplateName, quint32 FileAttributes)
{
    // The source stays empty; Add skips its source checks for this kind.
    return Add({TQueueItem::qkNew, {}, QFile::encodeName(DestinationFolder), QFile::encodeName(aName),
                QFile::encodeName(TemplateName), FileAttributes});
}

HRESULT TFileOperation::AddRenameItemToQueue(const QString &SourceItem, const QString &NewName)
{
    return Add({TQueueItem::qkRename, QFile::encodeName(SourceItem), {}, QFile::encodeName(NewName), {}, 0});
}

HRESULT TFileOperation::AddRenameItemPIDLToQueue(PCItemIDList SourceItem, const QString &NewName)
{
    Queue();
    return Add({TQueueItem::qkRename, PathOf(SourceItem), {}, QFile::encodeName(NewName), {}, 0});
}

void TFileOperation::ClearQueue()
{
    // Without this call, clearing a moved-from object would quietly give it a new queue instead of
    // raising.
    Queue();
    // A fresh queue also drops the last error, the aborted mark and a cancel that is still
    // pending. The flags and OnProgress belong to the operation and stay.
    InternalIFileOp = std::make_unique<TQueue>();
}

HRESULT TFileOperation::PerformOperationsInQueue()
{
    TQueue &queue = Queue();
    // The items leave the queue before the first one runs, so those after a failure are dropped,
    // not kept for the next perform. This holds even when the service is not loaded.
    const QList<TQueueItem> items = std::exchange(queue.Items, {});
    queue.Aborted = false;
    queue.LastError.clear();
    if (!queue.Cancellable) {
        queue.LastError = FileOpsText("QMSysOpErrNoService", "The desktop's file service cannot be loaded: %1")
                              .arg(Gio().Error);
        return E_FAIL;
    }
    TQueueRunner runner(*this, queue.Cancellable);
    HRESULT result = S_OK;
    for (const TQueueItem &item : items) {
        result = runner.Run(item);
        if (platform::Failed(result)) {
            queue.LastError = runner.ErrorText();
            break;
        }
    }
    // A cancel wins over the item's own result, even if it came after the last item was done. One
    // made before this perform counts as well, since nothing resets the cancellable at the start.
    queue.Aborted = Gio().cancellable_is_cancelled(queue.Cancellable);
    if (queue.Aborted)
        result = COPYENGINE_E_USER_CANCELLED;
    // Must follow the reading of the flag above. Left cancelled, the object would stop the next
    // perform at once.
    Gio().cancellable_reset(queue.Cancellable);
    return result;
}

bool TFileOperation::GetAnyOperationsAborted()
{
    // Holds until the next perform or ClearQueue.
    return Queue().Aborted;
}

QString TFileOperation::LastErrorText() const
{
    return Queue().LastError;
}

// Only marks the cancellable; the running GIO call notices it and returns a cancelled error. It
// does nothing when the service is not loaded. It must not overlap with ClearQueue, a move or the
// destruction of this object, which can release the cancellable.
void TFileOperation::Cancel()
{
    if (GCancellable *cancellable = Queue().Cancellable)
        Gio().cancellable_cancel(cancellable);
}

} // namespace fileops
