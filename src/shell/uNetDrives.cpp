/*
 * Mounts and unmounts network places through GIO's asynchronous calls. A connect asks for an
 * address, tests it against the schemes gvfs reports, and hands a heap-allocated request to the
 * mount call; while it runs, signal handlers put the server's questions to the user, and the
 * finish callback takes the request back and either shows the reason of a failure or passes on the
 * local path. A disconnect lists the mounts found at that moment and unmounts one in the same
 * manner. Both commands return before their work is done, so results arrive only while the GLib
 * main context of the calling thread is being run.
 */
#include "shell/uNetDrives.h"

#include "foundation/libMsgDlgFcts.h"

#include <QFutureWatcher>
#include <QInputDialog>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <vector>

namespace shell {

QString QMNetConnectCaption = QStringLiteral("Connect drive");
QString QMNetConnectPrompt = QStringLiteral("Server address, for example smb://server/share or sftp://user@server/");
QString QMNetNotAnAddress = QStringLiteral("\"%1\" is not a server address such as smb://server/share.");
// %1 is the address as given, %2 its scheme, %3 the handled schemes joined by commas.
QString QMNetSchemeNotHandled =
    QStringLiteral("\"%1\" cannot be connected: no installed gvfs back-end handles \"%2\" addresses (it handles: %3).");
QString QMNetConnectFailed = QStringLiteral("\"%1\" could not be connected: %2");
QString QMNetNoLocalPath =
    QStringLiteral("\"%1\" is connected, but the system gives it no folder path (gvfs-fuse is not running), so the "
                   "panels cannot open it.");
QString QMNetNoDrive = QStringLiteral("No network drive is connected.");
QString QMNetDisconnectCaption = QStringLiteral("Disconnect drive");
QString QMNetNoBackEnd =
    QStringLiteral("Network drives need the gvfs network back-ends (the package \"gvfs-backends\"), which are not installed.");
QString QMNetDisconnectFailed = QStringLiteral("\"%1\" could not be disconnected: %2");

namespace {

// Schemes of network places; local ones (trash, recent, burn ...) are not
// drives.
const char *const NetworkSchemeNames[] = {"smb", "sftp", "ftp", "ftps", "dav", "davs", "nfs", "afp", "afc"};

// unique_ptr calls its deleter only for a non-null pointer, so g_object_unref never gets null
// here. A GPtr stands for exactly one reference: give it a new one, not a borrowed one.
struct GObjectDeleter {
    void operator()(gpointer Object) const { g_object_unref(Object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectDeleter>;

// Takes ownership of Error, which must not be null. The text is copied before the error is freed,
// so callers have to test its code with g_error_matches first.
QString ErrorText(GError *Error)
{
    const QString text = QString::fromUtf8(Error->message);
    g_error_free(Error);
    return text;
}

void ShowError(const QString &Text)
{
    foundation::AppMessageBox(Text, foundation::MB_OK | foundation::MB_ICONERROR);
}

// One connection under way: what the callbacks of GIO need.
struct TMountRequest {
    // Turns null when the widget is destroyed while the mount is still pending; MountFinished then
    // leaves Opened uncalled.
    QPointer<QWidget> Owner;
    QString Address;
    std::function<void(const QString &)> Opened;
    GPtr<GFile> File;
    GPtr<GMountOperation> Operation;
};

// Answers GIO's "ask-password" signal. The mount waits for a reply, so each path through here
// sends exactly one: aborted when either prompt is cancelled, handled at the end. Only what Flags
// ask for is prompted and set.
void AskPassword(GMountOperation *Operation, const gchar *Message, const gchar *DefaultUser, const gchar *,
                 GAskPasswordFlags Flags, gpointer)
{
    QString user = QString::fromUtf8(DefaultUser);
    if ((Flags & G_ASK_PASSWORD_NEED_USERNAME)
        && !foundation::InputQueryTask(QMNetConnectCaption, QString::fromUtf8(Message) + QLatin1String("\nUser name"),
                                       user, false)) {
        g_mount_operation_reply(Operation, G_MOUNT_OPERATION_ABORTED);
        return;
    }
    QString password;
    if ((Flags & G_ASK_PASSWORD_NEED_PASSWORD)
        && !foundation::InputQueryTask(QMNetConnectCaption, QString::fromUtf8(Message) + QLatin1String("\nPassword"),
                                       password, true)) {
        g_mount_operation_reply(Operation, G_MOUNT_OPERATION_ABORTED);
        return;
    }
    // The answers must be stored in the operation before the reply, because the reply is what
    // makes the mount go on and read them.
    if (Flags & G_ASK_PASSWORD_NEED_USERNAME)
        g_mount_operation_set_username(Operation, user.toUtf8().constData());
    if (Flags & G_ASK_PASSWORD_NEED_PASSWORD)
        g_mount_operation_set_password(Operation, password.toUtf8().constData());
    // The password lives for this mount only; the desktop keyring is the
    // place to remember it.
    g_mount_operation_set_password_save(Operation, G_PASSWORD_SAVE_NEVER);
    g_mount_operation_reply(Operation, G_MOUNT_OPERATION_HANDLED);
}

// Choices is an array ended by a null pointer, and the server expects the position of the answer
// in it. The list is filled in the same order, so the index of the chosen text is that position.
void AskQuestion(GMountOperation *Operation, const gchar *Message, const gchar **Choices, gpointer)
{
    QStringList choices;
    for (int i = 0; Choices && Choices[i]; ++i)
        choices.append(QString::fromUtf8(Choices[i]));
    bool ok = false;
    const QString choice =
        QInputDialog::getItem(nullptr, QMNetConnectCaption, QString::fromUtf8(Message), choices, 0, false, &ok);
    if (!ok) {
        g_mount_operation_reply(Operation, G_MOUNT_OPERATION_ABORTED);
        return;
    }
    g_mount_operation_set_choice(Operation, int(choices.indexOf(choice)));
    g_mount_operation_reply(Operation, G_MOUNT_OPERATION_HANDLED);
}

void MountFinished(GObject *Source, GAsyncResult *Result, gpointer Data)
{
    // Takes back the request released by ConnectNetDrive, so every return below frees it along
    // with its file and operation.
    const std::unique_ptr<TMountRequest> request(static_cast<TMountRequest *>(Data));
    GError *error = nullptr;
    if (!g_file_mount_enclosing_volume_finish(G_FILE(Source), Result, &error)) {
        // A place that is already mounted is no failure: the code goes on to its path.
        // G_IO_ERROR_FAILED_HANDLED means the user has already dealt with it, for example by
        // cancelling a prompt, so no second message appears.
        const bool mounted = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED);
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_FAILED_HANDLED);
        const QString reason = ErrorText(error);
        if (cancelled)
            return;
        if (!mounted) {
            ShowError(QMNetConnectFailed.arg(request->Address, reason));
            return;
        }
    }
    // Null when the mounted place has no local path; g_free accepts that, and the empty string
    // then leads to the message below.
    char *path = g_file_get_path(request->File.get());
    const QString local = path ? QString::fromLocal8Bit(path) : QString();
    g_free(path);
    if (local.isEmpty())
        ShowError(QMNetNoLocalPath.arg(request->Address));
    else if (request->Owner && request->Opened)
        request->Opened(local);
}

struct TNetMount {
    GPtr<GMount> Mount;
    QString Text;
};

std::vector<TNetMount> NetworkMounts()
{
    std::vector<TNetMount> mounts;
    GPtr<GVolumeMonitor> monitor(g_volume_monitor_get());
    GList *all = g_volume_monitor_get_mounts(monitor.get());
    for (GList *entry = all; entry; entry = entry->next) {
        GMount *mount = G_MOUNT(entry->data);
        GPtr<GFile> root(g_mount_get_root(mount));
        if (g_file_is_native(root.get()) || !g_mount_can_unmount(mount))
            continue;
        char *name = g_mount_get_name(mount);
        char *uri = g_file_get_uri(root.get());
        // The entry takes a reference of its own, because freeing the list below drops the one the
        // list held.
        mounts.push_back({GPtr<GMount>(G_MOUNT(g_object_ref(mount))),
                          QString::fromUtf8(name) + QLatin1String(" (") + QString::fromUtf8(uri) + u')'});
        g_free(name);
        g_free(uri);
    }
    g_list_free_full(all, g_object_unref);
    return mounts;
}

struct TUnmountRequest {
    QString Text;
};

// Frees the request on every path, and stays silent when the user has already been told of the
// failure.
void UnmountFinished(GObject *Source, GAsyncResult *Result, gpointer Data)
{
    const std::unique_ptr<TUnmountRequest> request(static_cast<TUnmountRequest *>(Data));
    GError *error = nullptr;
    if (!g_mount_unmount_with_operation_finish(G_MOUNT(Source), Result, &error)) {
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_FAILED_HANDLED);
        const QString reason = ErrorText(error);
        if (!cancelled)
            ShowError(QMNetDisconnectFailed.arg(request->Text, reason));
    }
}

} // namespace

QStringList NetworkSchemes()
{
    QStringList schemes;
    const gchar *const *supported = g_vfs_get_supported_uri_schemes(g_vfs_get_default());
    for (int i = 0; supported && supported[i]; ++i)
        for (const char *name : NetworkSchemeNames)
            if (qstrcmp(supported[i], name) == 0)
                schemes.append(QLatin1String(name));
    return schemes;
}

void ReadNetworkSchemes(QObject *Context, std::function<void(const QStringList &Schemes)> Known)
{
    // As a child of Context the watcher dies with it, and the connection too, so Known cannot run
    // on a destroyed object.
    auto *watcher = new QFutureWatcher<QStringList>(Context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, Context, [watcher, Known = std::move(Known)] {
        // Deleted later, not at once, because the watcher's own signal is still being delivered
        // and its result is read next.
        watcher->deleteLater();
        Known(watcher->result());
    });
    // Set after the connection is made, so that a quick worker cannot finish unnoticed.
    watcher->setFuture(QtConcurrent::run(NetworkSchemes));
}

QString NetAddressProblem(const QString &Address, const QStringList &Schemes)
{
    const QUrl url(Address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return QMNetNotAnAddress.arg(Address);
    // The three-argument form fills the places in one pass, so a "%20" inside the address is not
    // mistaken for a place marker.
    if (!Schemes.contains(url.scheme().toLower()))
        return QMNetSchemeNotHandled.arg(Address, url.scheme(), Schemes.join(QLatin1String(", ")));
    return {};
}

void ConnectNetDrive(QWidget *Owner, const std::function<void(const QString &Path)> &Opened)
{
    QString address;
    if (!foundation::InputQueryTask(QMNetConnectCaption, QMNetConnectPrompt, address, false))
        return;
    address = address.trimmed();
    if (const QString problem = NetAddressProblem(address, NetworkSchemes()); !problem.isEmpty()) {
        ShowError(problem);
        return;
    }
    auto request = std::make_unique<TMountRequest>();
    request->Owner = Owner;
    request->Address = address;
    request->Opened = Opened;
    request->File.reset(g_file_new_for_uri(address.toUtf8().constData()));
    request->Operation.reset(g_mount_operation_new());
    g_signal_connect(request->Operation.get(), "ask-password", G_CALLBACK(AskPassword), nullptr);
    g_signal_connect(request->Operation.get(), "ask-question", G_CALLBACK(AskQuestion), nullptr);
    // Both pointers are read beforehand: release() empties the unique_ptr, and the order in which
    // call arguments are evaluated is not fixed.
    GFile *file = request->File.get();
    GMountOperation *operation = request->Operation.get();
    g_file_mount_enclosing_volume(file, G_MOUNT_MOUNT_NONE, operation, nullptr, MountFinished, request.release());
}

void DisconnectNetDrive(QWidget *Owner)
{
    std::vector<TNetMount> mounts = NetworkMounts();
    if (mounts.empty()) {
        foundation::AppMessageBox(QMNetNoDrive, foundation::MB_OK | foundation::MB_ICONINFORMATION);
        return;
    }
    QStringList texts;
    for (const TNetMount &mount : mounts)
        texts.append(mount.Text);
    bool ok = false;
    const QString chosen = QInputDialog::getItem(Owner, QMNetDisconnectCaption, QMNetDisconnectCaption, texts, 0,
                                                 false, &ok);
    // texts and mounts were filled in the same order, so one index serves both.
    const qsizetype index = texts.indexOf(chosen);
    if (!ok || index < 0)
        return;
    // Unmounts without force, so a place still in use is refused and UnmountFinished shows why.
    g_mount_unmount_with_operation(mounts[size_t(index)].Mount.get(), G_MOUNT_UNMOUNT_NONE, nullptr, nullptr,
                                   UnmountFinished, new TUnmountRequest{chosen});
}

} // namespace shell
