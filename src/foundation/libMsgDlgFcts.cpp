/*
 * Shows the program's questions and error messages, starts programs and opens documents, and tells
 * the encoding of text streams. A launch resolves its target, classifies it by looking at the
 * disk, then spawns it, starts it from its desktop entry or hands it to the desktop's default
 * application; the outcome is folded into one shell result code. Launching and reporting are
 * separate steps: the launch result carries what the report needs to explain a failure and offer
 * other applications. Settings are touched only for remembered answers and for the notice handler,
 * which is installed at start and taken back at the end.
 */
#include "foundation/libMsgDlgFcts.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellFileFcts.h"
#include "foundation/uSettingsLists.h"
#include "foundation/uSettingsSecrets.h"

#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace foundation {

using platform::FileNameToText;
using platform::TextToFileName;

namespace {

// Questions and messages.

void BeepForIcon(TTaskDialogIcon Icon)
{
    // An icon outside this list, such as the tdiNone that MessageBoxIcon answers for no icon bits,
    // stays silent.
    switch (Icon) {
    case tdiWarning:
    case tdiQuestion:
    case tdiError:
    case tdiInformation:
    case tdiLogo:
        QApplication::beep();
        break;
    default:
        break;
    }
}

// A message box's buttons on the task dialog: common buttons where the
// dialog has them, else custom buttons answering as the box would. Answers
// lists the answers in button order, for the MB_DEFBUTTON flags.
struct TMessageBoxButtons {
    // Empty for the two sets whose captions the task dialog has no common buttons for.
    TCommonButtons Common;
    // Captions separated by line breaks; the button at index n, counted from 0, answers
    // FirstCustomButtonAnswer + n.
    QLatin1String Custom;
    // Slots a row leaves out are 0, so a default-button flag pointing past the last button yields
    // 0 and not an index error.
    std::array<int, 3> Answers;
};

// The row number is the low four bits of the message box flags, so the order is fixed by the Win32
// values: row 0 is MB_OK, row 4 is MB_YESNO. A moved row would show the wrong buttons.
constexpr std::array<TMessageBoxButtons, 7> MessageBoxButtonSets = {{
    {cbOK, {}, {mrOk}},
    {cbOK | cbCancel, {}, {mrOk, mrCancel}},
    {{}, QLatin1String("&Abort\n&Retry\n&Ignore"), {mrAbort, mrRetry, IDIGNORE}},
    {cbYes | cbNo | cbCancel, {}, {mrYes, mrNo, mrCancel}},
    {cbYes | cbNo, {}, {mrYes, mrNo}},
    {cbRetry | cbCancel, {}, {mrRetry, mrCancel}},
    {{}, QLatin1String("Cancel\n&Try Again\n&Continue"), {mrCancel, IDTRYAGAIN, IDCONTINUE}},
}};

// The icon is a number held in bits 4 to 7, not a set of single flags: in the Win32 values a
// warning (0x30) contains the bits of both an error (0x10) and a question (0x20). The whole field
// is therefore compared.
TTaskDialogIcon MessageBoxIcon(quint32 Flags)
{
    switch (Flags & 0xF0) {
    case MB_ICONERROR: return tdiError;
    case MB_ICONQUESTION: return tdiQuestion;
    case MB_ICONWARNING: return tdiWarning;
    case MB_ICONINFORMATION: return tdiInformation;
    default: return tdiNone;
    }
}

struct TShellExecuteErrorText {
    int Code;
    const char *Text;
};

// Searched by ShowShellExecuteError. A code without a row brings up no message, which is why
// callers may hand over a success code as well.
constexpr TShellExecuteErrorText ShellExecuteErrorTexts[] = {
    {SE_ERR_FNF, "File not found"},
    {SE_ERR_PNF, "Path not found"},
    {SE_ERR_ACCESSDENIED, "Access denied"},
    {SE_ERR_OOM, "Out of memory"},
    {SE_ERR_SHARE, "A sharing violation occured"},
    {SE_ERR_ASSOCINCOMPLETE, "File association information not complete"},
    {SE_ERR_DDETIMEOUT, "DDE operation timed out"},
    {SE_ERR_DDEFAIL, "DDE operation failed"},
    {SE_ERR_DDEBUSY, "DDE operation busy"},
    {SE_ERR_NOASSOC, "File association not available"},
    {SE_ERR_DLLNOTFOUND, "Dynamic-link library not found"},
};

// Launching.

struct TGObjectUnref {
    // A unique_ptr skips its deleter when it holds null, so failed GIO constructors can be wrapped
    // directly. Each pointer gives back exactly one reference; a borrowed object needs its own
    // g_object_ref before it is wrapped.
    void operator()(gpointer Object) const { g_object_unref(Object); }
};
using TAppInfoPtr = std::unique_ptr<GAppInfo, TGObjectUnref>;
using TFilePtr = std::unique_ptr<GFile, TGObjectUnref>;

struct TGErrorFree {
    void operator()(GError *Error) const { g_error_free(Error); }
};
using TErrorPtr = std::unique_ptr<GError, TGErrorFree>;

// Three forms of path: "tool" has the current folder as parent, "/tool" the root, "/usr/bin/tool"
// the folder "/usr/bin". The stat follows links, so a link to a folder counts as one.
bool ParentFolderExists(const QByteArray &Path)
{
    const qsizetype slash = Path.lastIndexOf('/');
    const QByteArray parent = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : Path.left(slash);
    struct stat info {};
    return stat(parent.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Separates the two "not found" texts: for "/data/x.txt" the file is missing when "/data" is a
// folder, otherwise the path is.
int MissingPathCode(const QByteArray &Path)
{
    return ParentFolderExists(Path) ? SE_ERR_FNF : SE_ERR_PNF;
}

// Why a path could not be looked at or run, as a shell result code.
int CodeOfErrno(int Error, const QByteArray &Path)
{
    switch (Error) {
    case ENOENT: return MissingPathCode(Path);
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return SE_ERR_PNF;
    case EACCES:
    case EPERM:
    case EISDIR: return SE_ERR_ACCESSDENIED;
    // Running out of processes, of file descriptors or of argument space has no shell code of its
    // own and is reported with lack of memory.
    case ENOMEM:
    case EAGAIN:
    case ENFILE:
    case EMFILE:
    case E2BIG: return SE_ERR_OOM;
    case ETXTBSY: return SE_ERR_SHARE;
    case ELIBBAD: return SE_ERR_DLLNOTFOUND;
    // ClassifyTarget fails before Launch stores a document, so this fallback ends in a plain
    // message and not in the choice of an application.
    default: return SE_ERR_NOASSOC;
    }
}

// The counterpart of CodeOfErrno for GLib's own error numbers. They mean something only within
// their domain, hence the domain test before the switch.
int CodeOfSpawnError(const GError &Error, const QByteArray &Program)
{
    if (Error.domain != G_SPAWN_ERROR)
        return SE_ERR_NOASSOC;
    switch (Error.code) {
    case G_SPAWN_ERROR_NOENT: return MissingPathCode(Program);
    case G_SPAWN_ERROR_NOTDIR:
    case G_SPAWN_ERROR_LOOP:
    case G_SPAWN_ERROR_NAMETOOLONG:
    // Here the working folder could not be entered; the program itself may well exist.
    case G_SPAWN_ERROR_CHDIR: return SE_ERR_PNF;
    case G_SPAWN_ERROR_ACCES:
    case G_SPAWN_ERROR_PERM:
    case G_SPAWN_ERROR_ISDIR: return SE_ERR_ACCESSDENIED;
    case G_SPAWN_ERROR_FORK:
    case G_SPAWN_ERROR_NOMEM:
    case G_SPAWN_ERROR_TOO_BIG:
    case G_SPAWN_ERROR_NFILE:
    case G_SPAWN_ERROR_MFILE: return SE_ERR_OOM;
    case G_SPAWN_ERROR_TXTBUSY: return SE_ERR_SHARE;
    case G_SPAWN_ERROR_LIBBAD: return SE_ERR_DLLNOTFOUND;
    default: return SE_ERR_NOASSOC;
    }
}

// The desktop's application for a URI: none registered, or one that is
// registered but could not be started.
int CodeOfDefaultHandlerError(const GError &Error, const QByteArray &Path)
{
    if (Error.domain == G_IO_ERROR) {
        switch (Error.code) {
        case G_IO_ERROR_NOT_SUPPORTED: return SE_ERR_NOASSOC;
        // For a URL the path is empty; its parent is then taken as the current folder, so the
        // answer is normally "File not found".
        case G_IO_ERROR_NOT_FOUND: return MissingPathCode(Path);
        case G_IO_ERROR_PERMISSION_DENIED: return SE_ERR_ACCESSDENIED;
        default: break;
        }
    }
    // Whatever is left, a spawn error of the handler included, counts as an application that is
    // registered but did not start.
    return SE_ERR_ASSOCINCOMPLETE;
}

// The execute bit alone proves little, since some mounted volumes set it on every file. The first
// bytes decide: "#!" for a script or the ELF signature for a binary.
bool StartsLikeAProgram(const QByteArray &Path)
{
    // O_NONBLOCK keeps the open from waiting if the path has become a FIFO since it was looked at;
    // O_CLOEXEC keeps the descriptor out of programs another thread starts meanwhile.
    const int fd = open(Path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return true; // executable but unreadable: only running it can tell
    char head[4] = {};
    const ssize_t got = read(fd, head, sizeof head);
    close(fd);
    // A failed read gives -1 and an empty file 0; both leave an empty start, which makes the file
    // a document.
    const QByteArray start(head, got > 0 ? int(got) : 0);
    // The literal is split because "\x7fE" would be read as one longer hexadecimal escape.
    return start.startsWith("#!") || start.startsWith("\x7f" "ELF");
}

// A program is run itself, a desktop application is started through its ".desktop" entry, and a
// document goes to the application registered for its type.
enum class TTargetKind { Program, DesktopApplication, Document };

// What launching the path does; the shell result code of a path that
// cannot be looked at, else 0.
int ClassifyTarget(const QByteArray &Path, TTargetKind &Kind)
{
    struct stat info {};
    if (stat(Path.constData(), &info) != 0)
        return CodeOfErrno(errno, Path);
    Kind = TTargetKind::Document;
    // Folders and files without the execute bit stay documents, so the desktop opens a folder with
    // its file manager. A ".desktop" file without that bit is opened and not started.
    if (!S_ISREG(info.st_mode) || access(Path.constData(), X_OK) != 0)
        return 0;
    if (StartsLikeAProgram(Path)) {
        Kind = TTargetKind::Program;
    } else if (Path.endsWith(".desktop")) {
        // An entry that GIO cannot load gives null and stays a document. The test for "#!" came
        // first, so an entry with such a first line runs as a program.
        const TAppInfoPtr app(G_APP_INFO(g_desktop_app_info_new_from_filename(Path.constData())));
        if (app)
            Kind = TTargetKind::DesktopApplication;
    }
    return 0;
}

// Runs the program directly, without a shell: blanks, quotes and "*" in an argument arrive as they
// are. PATH is not searched here, so callers resolve a bare name with ResolveTarget first.
int SpawnProgram(const QByteArray &Program, const QStringList &Arguments, const QString &WorkingFolder = QString())
{
    std::vector<QByteArray> storage{Program};
    for (const QString &argument : Arguments)
        storage.push_back(TextToFileName(argument));
    // These pointers lead into storage, so they are taken after its last element is added, and
    // storage has to live until the spawn returns.
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    // The argument vector must end with a null pointer; its first element is the program itself.
    argv.push_back(nullptr);
    // Without a pid asked for, the program is detached: it outlives us and
    // is never our zombie.
    GError *error = nullptr;
    // An empty folder becomes null, which lets the program inherit the current one.
    const QByteArray folder = TextToFileName(WorkingFolder);
    if (g_spawn_async(folder.isEmpty() ? nullptr : folder.constData(), argv.data(), nullptr, GSpawnFlags(0), nullptr,
                      nullptr, nullptr, &error))
        return ShellExecuteSucceeded;
    // GLib sets the error whenever the spawn answers false, so it can be dereferenced without a
    // test.
    const TErrorPtr failure(error);
    return CodeOfSpawnError(*failure, Program);
}

// Text starting with "/" is a path and must not be parsed as anything else. Other text may be a
// URI or a path relative to the current folder. The caller owns the returned reference.
GFile *FileOfArgument(const QString &Argument)
{
    const QByteArray bytes = TextToFileName(Argument);
    return bytes.startsWith('/') ? g_file_new_for_path(bytes.constData())
                                 : g_file_new_for_commandline_arg(bytes.constData());
}

int LaunchDesktopApplication(const QByteArray &Entry, const QStringList &Files)
{
    // ClassifyTarget does not hand over the entry it loaded, so it is read anew here and may have
    // vanished or changed in between.
    const TAppInfoPtr app(G_APP_INFO(g_desktop_app_info_new_from_filename(Entry.constData())));
    if (!app)
        return SE_ERR_ASSOCINCOMPLETE;
    GList *files = nullptr;
    for (const QString &file : Files)
        files = g_list_append(files, FileOfArgument(file));
    GError *error = nullptr;
    const bool launched = g_app_info_launch(app.get(), files, nullptr, &error);
    // FileOfArgument gave the list one reference per file, so both the nodes and the files are
    // released, whether the launch worked or not.
    g_list_free_full(files, g_object_unref);
    if (launched)
        return ShellExecuteSucceeded;
    const TErrorPtr failure(error);
    return failure && failure->domain == G_SPAWN_ERROR ? CodeOfSpawnError(*failure, Entry) : SE_ERR_ASSOCINCOMPLETE;
}

// Failure receives GIO's words when the registered application failed.
int LaunchDefaultHandler(const QByteArray &Uri, const QByteArray &Path, QString &Failure)
{
    // Path takes no part in the launch; it only helps to choose the code of a failure and is empty
    // for a URL.
    GError *error = nullptr;
    if (g_app_info_launch_default_for_uri(Uri.constData(), nullptr, &error))
        return ShellExecuteSucceeded;
    const TErrorPtr failure(error);
    if (failure)
        Failure = QString::fromUtf8(failure->message);
    return failure ? CodeOfDefaultHandlerError(*failure, Path) : SE_ERR_ASSOCINCOMPLETE;
}

// The URI is built from the raw bytes of the name, with special ones escaped ("a b" becomes
// "a%20b"), so a name that is not valid UTF-8 still reaches its file.
QByteArray UriOfPath(const QByteArray &Path)
{
    const TFilePtr file(g_file_new_for_path(Path.constData()));
    char *uri = g_file_get_uri(file.get());
    const QByteArray result(uri);
    g_free(uri);
    return result;
}

bool IsUrl(const QString &Target)
{
    // The scheme needs at least two characters before the colon: "mailto:x" is a URL, "C:\x" is
    // not, because only one letter stands before its colon.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(Target).hasMatch();
}

// A path as given, or a bare program name found on PATH.
QByteArray ResolveTarget(const QString &Target)
{
    // A bare name is looked up on PATH first, so a program found there wins over a file of that
    // name in the current folder. If none is found, the name is used relative to that folder.
    if (!Target.contains(u'/')) {
        const QString found = QStandardPaths::findExecutable(Target);
        if (!found.isEmpty())
            return TextToFileName(found);
    }
    return TextToFileName(Target);
}

// A document's type as GIO decides it for choosing its application: its
// MIME name and description ("application/zip", "Zip archive").
struct TDocumentType {
    QByteArray Mime;
    QString Description;
};

TDocumentType DocumentTypeOf(const QByteArray &Path)
{
    // The general type for unknown binary data stands when the file cannot be queried or its type
    // has no MIME name.
    TDocumentType type{"application/octet-stream", QString()};
    const TFilePtr file(g_file_new_for_path(Path.constData()));
    const std::unique_ptr<GFileInfo, TGObjectUnref> info(
        g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    // The string belongs to info, which therefore has to outlive the last use of content.
    const char *content = info ? g_file_info_get_content_type(info.get()) : nullptr;
    if (content) {
        gchar *mime = g_content_type_get_mime_type(content);
        if (mime)
            type.Mime = mime;
        g_free(mime);
    }
    gchar *description = g_content_type_get_description(content ? content : type.Mime.constData());
    type.Description = QString::fromUtf8(description);
    g_free(description);
    return type;
}

QString DisplayNameOf(GAppInfo *App)
{
    // simplified() turns line breaks into blanks. OfferApplicationChoice joins these names with
    // line breaks and picks by index, so a break inside a name would shift every later entry.
    return QString::fromUtf8(g_app_info_get_display_name(App)).simplified();
}

// Tries the forms in order: URL, program, desktop entry, document. Arguments reach only programs
// and desktop applications; for a URL or a document they are dropped.
TLaunchResult Launch(const QString &Target, const QStringList &Arguments)
{
    TLaunchResult result;
    // An existing file whose name merely looks like a URL, such as "ab:c", is treated as the file.
    if (IsUrl(Target) && !platform::PathExists(Target)) {
        result.Code = LaunchDefaultHandler(Target.toUtf8(), QByteArray(), result.Failure);
        return result;
    }
    const QByteArray path = ResolveTarget(Target);
    TTargetKind kind = TTargetKind::Document;
    result.Code = ClassifyTarget(path, kind);
    if (result.Code != 0)
        return result;
    switch (kind) {
    case TTargetKind::Program: result.Code = SpawnProgram(path, Arguments); return result;
    case TTargetKind::DesktopApplication: result.Code = LaunchDesktopApplication(path, Arguments); return result;
    case TTargetKind::Document: break;
    }
    // Set before the attempt and only for documents: a filled Document is what allows ReportLaunch
    // to offer other applications.
    result.Document = path;
    result.Code = LaunchDefaultHandler(UriOfPath(path), path, result.Failure);
    // What the report of a failure names: the type is read from the file.
    if (result.Code == SE_ERR_NOASSOC || result.Code == SE_ERR_ASSOCINCOMPLETE) {
        const TDocumentType type = DocumentTypeOf(path);
        result.Mime = type.Mime;
        result.TypeDescription = type.Description;
        // FALSE accepts an application that takes only local paths and no URIs. The "?" stands in
        // the report when none is registered.
        const TAppInfoPtr registered(g_app_info_get_default_for_type(type.Mime.constData(), FALSE));
        result.RegisteredApplication = registered ? DisplayNameOf(registered.get()) : QStringLiteral("?");
    }
    return result;
}

// The applications a user may pick for a document: every one the desktop
// shows in its menus, by name.
std::vector<TAppInfoPtr> ChoosableApplications()
{
    std::vector<TAppInfoPtr> applications;
    // The list comes with one reference per application. Those kept get a second one, so freeing
    // the list leaves them alive and drops the others.
    GList *all = g_app_info_get_all();
    for (GList *item = all; item; item = item->next) {
        GAppInfo *app = G_APP_INFO(item->data);
        if (g_app_info_should_show(app))
            applications.emplace_back(G_APP_INFO(g_object_ref(app)));
    }
    g_list_free_full(all, g_object_unref);
    // Sorting moves the owning pointers, not the applications. The names are fetched anew for each
    // comparison.
    std::sort(applications.begin(), applications.end(), [](const TAppInfoPtr &A, const TAppInfoPtr &B) {
        return DisplayNameOf(A.get()).localeAwareCompare(DisplayNameOf(B.get())) < 0;
    });
    return applications;
}

// Why the document did not open, in the user's terms.
QString NoApplicationReason(const TLaunchResult &Result)
{
    // Both values are put in by a single arg call. Chained calls would search text already
    // inserted, so a "%2" inside a description would be taken for a placeholder.
    const QString type =
        QStringLiteral("\"%1\" (%2)").arg(Result.TypeDescription, QString::fromLatin1(Result.Mime));
    if (Result.Code == SE_ERR_NOASSOC)
        return QStringLiteral("No application is registered for the type %1.").arg(type);
    return QStringLiteral("The application registered for the type %1, %2, could not be started: %3")
        .arg(type, Result.RegisteredApplication, Result.Failure);
}

int LaunchChosenApplication(GAppInfo *App, const QByteArray &Path)
{
    const TFilePtr file(g_file_new_for_path(Path.constData()));
    // The list only borrows the file, which its own pointer releases; hence g_list_free below and
    // not the variant that unrefs the elements.
    GList *files = g_list_append(nullptr, file.get());
    GError *error = nullptr;
    const bool launched = g_app_info_launch(App, files, nullptr, &error);
    g_list_free(files);
    if (launched)
        return ShellExecuteSucceeded;
    const TErrorPtr failure(error);
    // The failure is reported here, once. The code returned passes through ReportLaunch without a
    // second message or another offer.
    ShowErrorMessage(nullptr, QStringLiteral("Cannot open \"%1\".\n%2 could not be started: %3")
                                  .arg(FileNameToText(Path), DisplayNameOf(App),
                                       failure ? QString::fromUtf8(failure->message) : QString()));
    return SE_ERR_ASSOCINCOMPLETE;
}

// A document that no application opened: the file, the reason, and the way
// out, an application chosen from the list, for this file or for every
// file of its type. Answers the shell result code of what happened.
int OfferApplicationChoice(const TLaunchResult &Result)
{
    // Has to live to the end of the method: chosen is a bare pointer into it.
    const std::vector<TAppInfoPtr> applications = ChoosableApplications();
    TTaskDialog dialog;
    dialog.MainInstruction = QStringLiteral("Error");
    dialog.Content = QStringLiteral("Cannot open \"%1\".\n%2")
                         .arg(FileNameToText(Result.Document), NoApplicationReason(Result));
    BeepForIcon(tdiError);
    // With nothing to choose from, the dialog only explains, and the code of the failed launch
    // stands.
    if (applications.empty()) {
        dialog.Execute(cbOK, mrOk, {}, tdiError);
        return Result.Code;
    }
    // Kept in the order of applications, because the selection comes back as an index.
    QStringList names;
    for (const TAppInfoPtr &app : applications)
        names << DisplayNameOf(app.get());
    dialog.Content += QStringLiteral("\n\nChoose an application to open it with:");
    dialog.SelectionList = names.join(u'\n');
    dialog.QueryText = names.first(); // preselected
    dialog.CustomButtons = QStringLiteral("&Open with the chosen application");
    dialog.VerificationText = QStringLiteral("&Always use it for the type \"%1\"").arg(Result.TypeDescription);
    const int answer = dialog.Execute(cbCancel, FirstCustomButtonAnswer, {}, tdiError);
    // Cancelling, or an index outside the list, keeps the code of the failed launch.
    if (answer != FirstCustomButtonAnswer || dialog.SelectionResult < 0
        || dialog.SelectionResult >= int(applications.size()))
        return Result.Code;
    GAppInfo *chosen = applications.at(size_t(dialog.SelectionResult)).get();
    // The choice is stored before the launch and stays stored even if that launch fails. Failing
    // to store it only goes to the log; the document is opened all the same.
    if (dialog.VerificationChecked) {
        GError *error = nullptr;
        if (!g_app_info_set_as_default_for_type(chosen, Result.Mime.constData(), &error)) {
            const TErrorPtr failure(error);
            qWarning("The default application for %s was not stored: %s", Result.Mime.constData(),
                     failure ? failure->message : "");
        }
    }
    return LaunchChosenApplication(chosen, Result.Document);
}

// An empty verb asks for the default action, which counts as opening here.
bool IsOpeningVerb(const QString &Verb)
{
    return Verb.isEmpty() || Verb.compare(QLatin1String("open"), Qt::CaseInsensitive) == 0
        || Verb.compare(QLatin1String("explore"), Qt::CaseInsensitive) == 0;
}

// The local files of a drop, each name with its raw bytes.
QStringList DroppedFiles(const QMimeData &Data)
{
    // The path is taken in its percent-encoded form, which is plain ASCII, and decoded to bytes:
    // "%FF" gives the byte FF, which a detour through Unicode text would lose. URLs that are not
    // local files are skipped.
    QStringList files;
    for (const QUrl &url : Data.urls())
        if (url.isLocalFile())
            files << FileNameToText(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    return files;
}

// Text encodings.

constexpr qint64 UTF8TestBlockSize = 32768;
// A multiple of the block size: 32 blocks of 32768 bytes, so the test stops exactly at a block's
// end.
constexpr qint64 UTF8TestLimit = 1048576;

// Bytes that follow a lead byte, or -1 for a byte that cannot lead a
// well-formed sequence: C0 and C1 only begin overlong forms, F5 and above
// code points past U+10FFFF.
int FollowingBytes(quint8 Lead)
{
    if (Lead < 0x80)
        return 0;
    if (Lead >= 0xC2 && Lead <= 0xDF)
        return 1;
    if ((Lead & 0xF0) == 0xE0)
        return 2;
    if (Lead >= 0xF0 && Lead <= 0xF4)
        return 3;
    // Bytes 80 to BF end here too: they only continue a sequence and cannot begin one.
    return -1;
}

// Whether Byte may follow Lead directly. After E0, ED, F0 and F4 the range
// is narrower: the full one would admit overlong forms, encoded surrogates
// or code points past U+10FFFF.
bool CanFollowLead(quint8 Lead, quint8 Byte)
{
    // Examples: E0 80 80 would be a long form of U+0000, ED A0 80 the surrogate U+D800 and F4 90
    // 80 80 the value U+110000. In each case the second byte already falls outside its range.
    switch (Lead) {
    case 0xE0: return Byte >= 0xA0 && Byte <= 0xBF;
    case 0xED: return Byte >= 0x80 && Byte <= 0x9F;
    case 0xF0: return Byte >= 0x90 && Byte <= 0xBF;
    case 0xF4: return Byte >= 0x80 && Byte <= 0x8F;
    default: return (Byte & 0xC0) == 0x80;
    }
}

// Expects the stream to stand at Start. On a match it is left behind the mark, ready for the text;
// otherwise it stands at Start again, so the next mark can be tried.
bool ReadsMark(QIODevice &Stream, qint64 Start, const QByteArray &Mark)
{
    if (Stream.size() - Start < Mark.size())
        return false;
    if (Stream.read(Mark.size()) == Mark)
        return true;
    Stream.seek(Start);
    return false;
}

} // namespace

void InitMsgDlgFcts()
{
    // Keyring failures can be met on any thread; the message waits for the
    // GUI thread's event loop.
    SetSettingsSecretNotice([](const QString &Text) {
        QCoreApplication *application = QCoreApplication::instance();
        // A dialog needs a QApplication; without one the text goes to the log.
        if (!qobject_cast<QApplication *>(application)) {
            qWarning("%s", qUtf8Printable(Text));
            return;
        }
        // The text is copied into the call, which runs later. With the application as its context,
        // the call is dropped if the application is destroyed first.
        QMetaObject::invokeMethod(application, [Text] { ShowTaskMessage(Text, false); }, Qt::QueuedConnection);
    });
}

void FinalizeMsgDlgFcts()
{
    // The empty function replaces the handler of InitMsgDlgFcts, so notices that come after this
    // no longer lead to a dialog.
    SetSettingsSecretNotice({});
}

int MessageDlgRemember(const QString &Identifier, const QString &Text, const QString &VerificationText,
                       TCommonButtons Buttons, TTaskDialogIcon Icon)
{
    // -1 means that no answer is stored. Any other value is returned at once, without a beep or a
    // dialog.
    int remembered = -1;
    try {
        remembered = GetRememberedChoice(Identifier);
    } catch (const std::exception &error) {
        // An unreadable settings file only means the question is asked.
        qWarning("%s", error.what());
    }
    if (remembered != -1)
        return remembered;

    BeepForIcon(Icon);
    TTaskDialog dialog;
    dialog.Content = Text;
    dialog.VerificationText = VerificationText;
    const int answer = dialog.Execute(Buttons, 0, {}, Icon);
    // With the box ticked, whatever was answered is stored, a refusal or a cancel too. If storing
    // fails, the answer still counts this time and the question comes back next time.
    if (dialog.VerificationChecked) {
        try {
            SetRememberedChoice(Identifier, answer);
        } catch (const std::exception &error) {
            qWarning("%s", error.what());
        }
    }
    return answer;
}

int MessageDlgTask(const QString &Text, const QString &MainInstruction, TCommonButtons Buttons,
                   TTaskDialogIcon Icon)
{
    // Beeps first, because Execute returns only with the answer.
    BeepForIcon(Icon);
    TTaskDialog dialog;
    dialog.MainInstruction = MainInstruction;
    dialog.Content = Text;
    return dialog.Execute(Buttons, 0, {}, Icon);
}

// Splits the flags into three fields. With the Win32 values, 0x124 gives set 4 (Yes and No), icon
// 0x20 (question) and default index 1, so "No" is preselected.
int AppMessageBox(const QString &Text, quint32 Flags)
{
    const quint32 set = Flags & 0xF;
    // Sets 7 to 15 have no row and fall back to a single OK button.
    const TMessageBoxButtons &buttons = MessageBoxButtonSets.at(set < MessageBoxButtonSets.size() ? set : MB_OK);
    const int defaultIndex = (Flags & MB_DEFBUTTON3) ? 2 : (Flags & MB_DEFBUTTON2) ? 1 : 0;
    const TTaskDialogIcon icon = MessageBoxIcon(Flags);

    BeepForIcon(icon);
    TTaskDialog dialog;
    dialog.Title = QApplication::applicationDisplayName();
    dialog.Content = Text;
    dialog.CustomButtons = buttons.Custom;
    const bool custom = !buttons.Custom.isEmpty();
    const int buttonDef = custom ? FirstCustomButtonAnswer + defaultIndex : buttons.Answers.at(defaultIndex);
    const int answer = dialog.Execute(buttons.Common, buttonDef, {}, icon);
    // Turns the dialog's answer back into the box's: in the Abort, Retry, Ignore set,
    // FirstCustomButtonAnswer + 1 gives index 1 and so mrRetry. An answer outside the three is
    // passed on unchanged.
    const int customIndex = answer - FirstCustomButtonAnswer;
    if (custom && customIndex >= 0 && customIndex < int(buttons.Answers.size()))
        return buttons.Answers.at(customIndex);
    return answer;
}

// Makes no call to BeepForIcon, unlike MessageDlgTask.
int ShowTaskMessage(const QString &Text, bool IsError)
{
    TTaskDialog dialog;
    dialog.MainInstruction = IsError ? QStringLiteral("Error") : QStringLiteral("Information");
    dialog.Content = Text;
    return dialog.Execute(cbOK, mrOk, {}, IsError ? tdiError : tdiInformation);
}

// Value is both the preset text and the result. It is written only after OK; any other answer
// leaves it as it was.
bool InputQueryTask(const QString &MainInstruction, const QString &Text, QString &Value, bool Masked)
{
    TTaskDialog dialog;
    dialog.MainInstruction = MainInstruction;
    dialog.Content = Text;
    dialog.QueryText = Value;
    TTaskDialogFlags flags = tdfQuery;
    if (Masked)
        flags |= tdfQueryMasked;
    if (dialog.Execute(cbOK | cbCancel, mrOk, flags, tdiQuestion) != mrOk)
        return false;
    Value = dialog.QueryText;
    return true;
}

void ShowErrorMessage(QWidget *, const QString &Text)
{
    MessageDlgTask(Text, QStringLiteral("Error"), cbOK, tdiError);
}

void ShowShellExecuteError(QWidget *Owner, int Code, const QString &Subject)
{
    // The loop goes on after a match, so a code with two rows would bring up two messages.
    for (const TShellExecuteErrorText &error : ShellExecuteErrorTexts)
        if (error.Code == Code)
            ShowErrorMessage(Owner, Subject.isEmpty() ? QString::fromLatin1(error.Text)
                                                      : QLatin1String(error.Text) + u'\n' + Subject);
}

// The show command is accepted but has no effect.
int ShellExecuteReport(QWidget *Owner, const QString &File, const QStringList &Arguments, int)
{
    return ReportLaunch(Owner, File, LaunchFile(File, Arguments));
}

// Shows no message, whatever the outcome. The result is meant for ReportLaunch, which may open a
// dialog and so belongs on the GUI thread.
TLaunchResult LaunchFile(const QString &File, const QStringList &Arguments)
{
    return Launch(File, Arguments);
}

int ReportLaunch(QWidget *Owner, const QString &File, const TLaunchResult &Result)
{
    // Both codes can also come from a program, a desktop entry or a URL. These leave Document
    // empty and get the plain message.
    const bool noApplication = Result.Code == SE_ERR_NOASSOC || Result.Code == SE_ERR_ASSOCINCOMPLETE;
    if (noApplication && !Result.Document.isEmpty())
        return OfferApplicationChoice(Result);
    ShowShellExecuteError(Owner, Result.Code, File);
    return Result.Code;
}

// The target is not classified: a file without the execute bit is not opened as a document but
// answers "access denied". No message is shown; the caller gets the code.
int StartProgramDetached(const QString &Program, const QStringList &Arguments, const QString &WorkingFolder)
{
    return SpawnProgram(ResolveTarget(Program), Arguments, WorkingFolder);
}

int ShellExecuteReport(QWidget *Owner, const QString &File, const QString &Parameters, int ShowCommand)
{
    // Double quotes hold an argument together: -a "b c" gives the two arguments -a and b c.
    // Passing the resulting list selects the other overload.
    const QStringList arguments =
        Parameters.trimmed().isEmpty() ? QStringList() : QProcess::splitCommand(Parameters);
    return ShellExecuteReport(Owner, File, arguments, ShowCommand);
}

// Opening an item of the file system is the one case carried out; any other verb or item is
// reported as having no association.
int ShellExecutePIDL(QWidget *Owner, PCItemIDList Pidl, const QString &Verb, int ShowCommand)
{
    if (IsOpeningVerb(Verb) && IsFileSystemPIDL(Pidl))
        return ShellExecuteReport(Owner, PIDLToParsingName(Pidl), QStringList(), ShowCommand);
    ShowShellExecuteError(Owner, SE_ERR_NOASSOC, PIDLToParsingName(Pidl));
    return SE_ERR_NOASSOC;
}

bool OpenImageInPhotos(const QString &FileName)
{
    if (!platform::IsFilePath(FileName))
        return false;
    // The type comes from the name alone, without reading the file, so wrong content under an
    // image's name still passes.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(FileName, QMimeDatabase::MatchExtension);
    if (!type.name().startsWith(QLatin1String("image/")))
        return false;
    TAssociatedExececutable viewer;
    viewer.GetApp_ID = true;
    GetAssociatedExecutable(FileName, viewer);
    QString error;
    // False covers both a missing viewer and a failed launch. The error text is dropped, so
    // telling the user is up to the caller.
    return !viewer.App_ID.isEmpty() && LaunchApplicationWithFiles(viewer.App_ID, {FileName}, error);
}

// True means the drop was taken, even if the launch then failed and Effect says none. On false,
// Effect is untouched and nothing was started.
bool DropOnFileByHandler(const QMimeData *Data, const PShellFolder &Folder, PCItemIDList Child, quint32 &Effect)
{
    if (!Data || !Folder || !Child)
        return false;
    const QByteArray target = TextToFileName(GetChildDisplayName(Folder, Child, platform::SHGDN_FORPARSING));
    TTargetKind kind = TTargetKind::Document;
    // Only something that can be started accepts files. The order matters: kind is meaningful only
    // after ClassifyTarget has answered 0.
    if (target.isEmpty() || ClassifyTarget(target, kind) != 0 || kind == TTargetKind::Document)
        return false;
    const QStringList files = DroppedFiles(*Data);
    if (files.isEmpty())
        return false;
    const int code = kind == TTargetKind::Program ? SpawnProgram(target, files)
                                                  : LaunchDesktopApplication(target, files);
    Effect = code == ShellExecuteSucceeded ? platform::DROPEFFECT_COPY : platform::DROPEFFECT_NONE;
    ShowShellExecuteError(nullptr, code, FileNameToText(target));
    return true;
}

bool CanFocusControl(const QWidget *Control)
{
    // A hidden or disabled window hides or disables its controls with it.
    return Control && Control->focusPolicy() != Qt::NoFocus && Control->isEnabled() && Control->isVisible();
}

int GetAppCommandFromLParam(qintptr LParam)
{
    // The command sits in the upper word, whose top four bits name the input device and are masked
    // off: 0x80010000 gives 0x8001 and then 1.
    return int((quint64(LParam) >> 16) & 0x0FFF);
}

// Answers true only for well-formed UTF-8 with at least one sequence of several bytes; pure ASCII
// and an empty stream answer false. It reads from the very beginning and leaves the stream there,
// wherever it stood before.
bool StreamLooksUTF8(QIODevice &Stream)
{
    Stream.seek(0);
    bool valid = true;
    bool multiByte = false;
    int pending = 0; // following bytes still due; a sequence may go on in the next block
    quint8 lead = 0;  // the lead byte while its first following byte is due
    qint64 position = 0;
    while (valid) {
        const QByteArray block = Stream.read(UTF8TestBlockSize);
        position += block.size();
        for (const char byte : block) {
            const quint8 value = quint8(byte);
            if (pending > 0) {
                // For E2 82 AC, E2 sets two bytes due; 82 is checked against the lead's own range,
                // which clears lead; AC then needs only the general form 80 to BF.
                valid = lead ? CanFollowLead(lead, value) : (value & 0xC0) == 0x80;
                lead = 0;
                --pending;
            } else {
                pending = FollowingBytes(value);
                valid = pending >= 0;
                lead = pending > 0 ? value : 0;
                multiByte = multiByte || pending > 0;
            }
            if (!valid)
                break;
        }
        // A short block is the end of the stream, where a sequence still waiting for bytes is
        // broken.
        if (block.size() < UTF8TestBlockSize) {
            valid = valid && pending == 0;
            break;
        }
        // A sequence cut by the limit is no error, since its remaining bytes were simply not read.
        if (position >= UTF8TestLimit)
            break;
    }
    Stream.seek(0);
    return valid && multiByte;
}

// Marks are tried before the content. A mark found leaves the stream behind it; without one the
// stream returns to where it stood, which the content test would otherwise lose. Plain ASCII
// therefore counts as csAnsi.
TStreamCharSet DetectStreamEncoding(QIODevice &Stream)
{
    const qint64 start = Stream.pos();
    if (ReadsMark(Stream, start, QByteArrayLiteral("\xFF\xFE")))
        return csUnicode;
    if (ReadsMark(Stream, start, QByteArrayLiteral("\xFE\xFF")))
        return csUnicodeSwapped;
    if (ReadsMark(Stream, start, QByteArrayLiteral("\xEF\xBB\xBF")))
        return csUtf8;
    const bool utf8 = StreamLooksUTF8(Stream);
    Stream.seek(start);
    return utf8 ? csUtf8 : csAnsi;
}

TStreamCharSet DetectFileEncoding(const QString &FileName)
{
    // A FIFO would block the open and a device never ends: regular files only.
    struct stat st {};
    // A path that cannot be looked at passes this test, so that the open below fails and supplies
    // the system's reason.
    if (platform::StatPath(FileName, st) && !S_ISREG(st.st_mode))
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". It is not a regular file.").arg(FileName).toStdString());
    const std::unique_ptr<QFile> file = platform::OpenFileForReading(FileName);
    if (!file)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(FileName, QString::fromLocal8Bit(std::strerror(errno)))
                              .toStdString());
    return DetectStreamEncoding(*file);
}

// Fills each "%s" in turn and goes on behind the inserted value, so a "%s" within a value stays:
// "Copy %s to %s" with "a%s" and "b" gives "Copy a%s to b". Surplus values are ignored, surplus
// placeholders remain.
QString WithValues(QString Text, const QStringList &Values)
{
    qsizetype from = 0;
    for (const QString &value : Values) {
        const qsizetype at = Text.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        Text.replace(at, 2, value);
        from = at + value.size();
    }
    return Text;
}

} // namespace foundation
