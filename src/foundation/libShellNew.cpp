/*
 * Builds the lists of things that can be created and creates the chosen one on disk. The templates
 * folder is read once into ShellNewEntries, and the menu and the combo box tag each item with a
 * kind: a negative constant for the fixed three, an index into that list for the rest.
 * CreateShellNewItem takes the kind back and picks a maker. The makers share one contract: they
 * take a native path, create exclusively and answer 0 or an errno. CreateUnderFreeName relies on
 * it to step past taken names, while CreateShellNewItemAt reports a taken name as an error.
 */
#include "foundation/libShellNew.h"

#include "foundation/libMsgDlgFcts.h"
#include "platform/FileNameCodec.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace foundation {

QString QMCommSimpleFile = QStringLiteral("Simple file");
QString QMCommFolder = QStringLiteral("Folder");
QString QMCommShortcut = QStringLiteral("Shortcut");
QString QMNewItemDefaultFile = QStringLiteral("New File");
QString QMNewItemDefaultFolder = QStringLiteral("New Folder");
QString QMNewItemDefaultEntry = QStringLiteral("New %s");
// The callers pass the path or name first and the reason second, so a replacement text needs its
// %s marks in that order.
QString QMErrNewItemName = QStringLiteral("\"%s\" cannot be the name of a new item");
QString QMErrNewItemTemplate = QStringLiteral("Cannot read the template \"%s\": %s");
QString QMErrNewItemCreate = QStringLiteral("Cannot create \"%s\": %s");
QString QMErrNewItemExists = QStringLiteral("\"%s\" already exists. Please choose another name.");

QList<TFileNew> ShellNewEntries;
// Kept apart from the list because an empty list is a valid result of reading and must not cause
// another read.
bool ShellNewLoaded = false;

// A cancelled dialog gives an empty string, which CreateLink takes as no answer.
std::function<QString()> AskShortcutTarget = [] {
    return QFileDialog::getOpenFileName(nullptr, QMCommShortcut);
};

namespace {

// Beyond this many taken names the folder is not worth searching further.
constexpr int MaxNameAttempts = 10000;

QString ErrnoText(int Error)
{
    return QString::fromLocal8Bit(std::strerror(Error));
}

// The first attempt carries no number: "report" and ".txt" give "report.txt" for K = 1 and "report
// (3).txt" for K = 3. QDir::filePath returns an absolute name unchanged, so a typed name must have
// passed UsableName before it gets here.
QString Candidate(const QString &Folder, const QString &Base, const QString &Extension, int K)
{
    const QString suffix = K == 1 ? QString() : QStringLiteral(" (%1)").arg(K);
    return QDir(Folder).filePath(Base + suffix + Extension);
}

// Tries the free-name candidates in order; Make answers 0 or an errno, and
// only EEXIST moves on to the next one.
bool CreateUnderFreeName(const QString &Folder, const QString &Base, const QString &Extension,
                         const std::function<int(const QByteArray &)> &Make, QString &NewPath, QString &Error)
{
    // Creating is itself the test for a free name. A separate existence check would leave a gap in
    // which another process could take the name.
    for (int k = 1; k <= MaxNameAttempts; ++k) {
        const QString path = Candidate(Folder, Base, Extension, k);
        const int error = Make(platform::TextToFileName(path));
        if (error == 0) {
            NewPath = path;
            return true;
        }
        // Errors such as a missing permission or a full disk would meet the next name as well, so
        // the search ends here.
        if (error != EEXIST) {
            Error = foundation::WithValues(QMErrNewItemCreate, {path, ErrnoText(error)});
            return false;
        }
    }
    Error = foundation::WithValues(QMErrNewItemCreate, {Candidate(Folder, Base, Extension, 1), ErrnoText(EEXIST)});
    return false;
}

int MakeEmptyFile(const QByteArray &Path)
{
    // With O_EXCL the call fails with EEXIST for whatever holds the name, even a dangling symbolic
    // link. The process's umask narrows the mode 0666.
    const int fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

int MakeFolder(const QByteArray &Path)
{
    return ::mkdir(Path.constData(), 0777) == 0 ? 0 : errno;
}

int WriteAll(int Fd, const char *Data, ssize_t Size)
{
    // write may take fewer bytes than offered, so the rest is offered again: of 65536 bytes, 40000
    // taken leave 25536 for the next round. An interrupted call matches neither branch below and
    // is simply repeated.
    for (ssize_t done = 0; done < Size;) {
        const ssize_t wrote = ::write(Fd, Data + done, size_t(Size - done));
        if (wrote < 0 && errno != EINTR)
            return errno;
        if (wrote > 0)
            done += wrote;
    }
    return 0;
}

int CopyContent(int In, int Out)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(In, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        // Zero bytes read means the end of the template; an empty template gives an empty copy.
        if (got == 0)
            return 0;
        if (const int error = WriteAll(Out, buffer, got); error != 0)
            return error;
    }
}

// A copy of the open template under a new name; a partly written copy is
// removed.
int MakeCopyOf(int Template, const QByteArray &Path)
{
    // A taken name fails here with EEXIST before anything is written, so the cleanup below can
    // only remove a file that this call created.
    const int out = ::open(Path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0)
        return errno;
    ::lseek(Template, 0, SEEK_SET);
    // One template descriptor serves all the attempts of a creation, which is why it is rewound
    // before each copy.
    int error = CopyContent(Template, out);
    // Some file systems report a failed write only on closing. An earlier error is kept, as it is
    // nearer to the cause.
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(Path.constData());
        // A failed write must not be taken for a name in use.
        return error == EEXIST ? EIO : error;
    }
    return 0;
}

int MakeLink(const QString &Target, const QByteArray &Path)
{
    // symlink stores the target text without checking that it exists. A relative target is
    // resolved from the link's own folder, not from the process's current one.
    return ::symlink(platform::TextToFileName(Target).constData(), Path.constData()) == 0 ? 0 : errno;
}

QString CreationError(const QString &Path, int Error)
{
    return Error == EEXIST ? foundation::WithValues(QMErrNewItemExists, {Path})
                           : foundation::WithValues(QMErrNewItemCreate, {Path, ErrnoText(Error)});
}

// Answers an open descriptor that the caller must close, or a negative number with Error already
// filled.
int OpenTemplate(const QString &Template, QString &Error)
{
    const int in = ::open(platform::TextToFileName(Template).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        Error = foundation::WithValues(QMErrNewItemTemplate, {Template, ErrnoText(errno)});
    return in;
}

// A slash would turn the name into a path, and a null character would cut the native string short.
// An empty name passes, so the caller has to handle it.
bool UsableName(const QString &Name)
{
    return Name != QLatin1String(".") && Name != QLatin1String("..") && !Name.contains(QLatin1Char('/'))
        && !Name.contains(QChar(0));
}

bool CreateFromTemplate(const TFileNew &Entry, const QString &Folder, const QString &Base, QString &NewPath,
                        QString &Error)
{
    // Opened before any name is tried, so an unreadable template leaves nothing in the folder.
    const int in = OpenTemplate(Entry.CreationMedium, Error);
    if (in < 0)
        return false;
    // A name typed with the suffix keeps it, and the free-name number goes
    // before it.
    const bool typedSuffix = !Entry.Extension.isEmpty() && Base.endsWith(Entry.Extension, Qt::CaseInsensitive);
    // With the extension ".txt", "Notes.TXT" splits into "Notes" and ".TXT", and a second copy
    // becomes "Notes (2).TXT". Plain "Notes" becomes "Notes.txt".
    const QString base = typedSuffix ? Base.chopped(Entry.Extension.size()) : Base;
    const QString extension = typedSuffix ? Base.right(Entry.Extension.size()) : Entry.Extension;
    const bool made = CreateUnderFreeName(
        Folder, base, extension, [in](const QByteArray &Path) { return MakeCopyOf(in, Path); }, NewPath, Error);
    ::close(in);
    return made;
}

bool CreateLink(const QString &Folder, QString &NewPath, QString &Error)
{
    // Without a target the answer is false while Error stays empty, which lets the caller tell a
    // cancelled choice from a failure.
    const QString target = AskShortcutTarget ? AskShortcutTarget() : QString();
    if (target.isEmpty())
        return false;
    const QFileInfo info(target);
    // Only the last suffix counts as the extension: a target "data.tar.gz" gives the link
    // "data.tar.gz", then "data.tar (2).gz".
    return CreateUnderFreeName(
        Folder, info.completeBaseName(), info.suffix().isEmpty() ? QString() : u'.' + info.suffix(),
        [&target](const QByteArray &Path) { return MakeLink(target, Path); }, NewPath, Error);
}

QIcon ThemeIcon(const QString &Name)
{
    return QIcon::fromTheme(Name, QIcon::fromTheme(QStringLiteral("text-x-generic")));
}

struct TFixedKind {
    int Kind;
    // A pointer, so that the caption is read when a list is filled and shows the language text set
    // by then.
    const QString *Caption;
    const char *Icon;
};

QList<TFixedKind> FixedKinds()
{
    return {{snSimpleFile, &QMCommSimpleFile, "text-x-generic"},
            {snFolder, &QMCommFolder, "folder"},
            {snShortcut, &QMCommShortcut, "emblem-symbolic-link"}};
}

} // namespace

QString ShellNewTemplatesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::TemplatesLocation);
}

QList<TFileNew> ReadShellNewEntries(const QString &Folder)
{
    QList<TFileNew> entries;
    // The home folder itself is what Qt answers when no templates folder is
    // set up: its files are no templates.
    if (Folder.isEmpty() || QDir(Folder) == QDir::home())
        return entries;
    const QMimeDatabase types;
    // Subfolders are not entered, and hidden files are left out because QDir::Hidden is not asked
    // for.
    const QFileInfoList files = QDir(Folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &file : files) {
        const QMimeType type = types.mimeTypeForFile(file);
        TFileNew entry;
        // QFileInfo::suffix is the part after the last dot, so "a.tar.gz" yields ".gz".
        entry.Extension = file.suffix().isEmpty() ? QString() : u'.' + file.suffix();
        entry.FileType = type.comment().isEmpty() ? file.completeBaseName() : type.comment();
        entry.IconName = type.iconName();
        entry.CreationMode = cmFileName;
        entry.CreationMedium = file.absoluteFilePath();
        entries.append(entry);
    }
    return entries;
}

void LoadShellNewEntries()
{
    if (ShellNewLoaded)
        return;
    // Set before reading, so even an empty folder counts as read. Templates added later do not
    // appear while this flag stays true.
    ShellNewLoaded = true;
    ShellNewEntries = ReadShellNewEntries(ShellNewTemplatesFolder());
}

QString ShellNewCaption(const TFileNew &Entry)
{
    if (Entry.Extension.isEmpty())
        return Entry.FileType;
    return Entry.FileType + QStringLiteral(" [") + Entry.Extension + u']';
}

bool FillShellNewSubmenu(QMenu *Menu, const std::function<void(int Kind)> &OnClick)
{
    LoadShellNewEntries();
    Menu->clear();
    // OnClick is only borrowed during the filling; each action's handler below holds its own copy,
    // because a click comes after this function has returned.
    const auto add = [Menu, &OnClick](const QIcon &Icon, const QString &Caption, int Kind) {
        QAction *action = Menu->addAction(Icon, Caption);
        action->setData(Kind);
        QObject::connect(action, &QAction::triggered, Menu, [OnClick, Kind] {
            if (OnClick)
                OnClick(Kind);
        });
    };
    for (const TFixedKind &fixed : FixedKinds())
        add(ThemeIcon(QLatin1String(fixed.Icon)), *fixed.Caption, fixed.Kind);
    // An action without data would read as 0 when converted to a number, which is the kind of the
    // first template.
    Menu->addSeparator()->setData(snSeparatorTag);
    for (int i = 0; i < ShellNewEntries.size(); ++i)
        add(ThemeIcon(ShellNewEntries[i].IconName), ShellNewCaption(ShellNewEntries[i]), i);
    return true;
}

bool FillShellNewCombo(QComboBox *Combo)
{
    LoadShellNewEntries();
    Combo->clear();
    for (const TFixedKind &fixed : FixedKinds())
        Combo->addItem(ThemeIcon(QLatin1String(fixed.Icon)), *fixed.Caption, fixed.Kind);
    // The index must match ShellNewEntries, since CreateShellNewItem looks the entry up by it.
    for (int i = 0; i < ShellNewEntries.size(); ++i)
        Combo->addItem(ThemeIcon(ShellNewEntries[i].IconName), ShellNewCaption(ShellNewEntries[i]), i);
    return true;
}

bool CreateShellNewItem(int Kind, const QString &Folder, QString &NewPath, const QString &Name, QString &Error)
{
    LoadShellNewEntries();
    NewPath.clear();
    Error.clear();
    if (!Name.isEmpty() && !UsableName(Name)) {
        Error = foundation::WithValues(QMErrNewItemName, {Name});
        return false;
    }
    switch (Kind) {
    case snSimpleFile:
        // The extension is left empty, so a number goes after the whole name: a taken "notes.txt"
        // leads to "notes.txt (2)".
        return CreateUnderFreeName(Folder, Name.isEmpty() ? QMNewItemDefaultFile : Name, {}, MakeEmptyFile, NewPath,
                                   Error);
    case snFolder:
        return CreateUnderFreeName(Folder, Name.isEmpty() ? QMNewItemDefaultFolder : Name, {}, MakeFolder, NewPath,
                                   Error);
    case snShortcut:
        return CreateLink(Folder, NewPath, Error);
    default:
        break;
    }
    // An index outside the list, such as the separator's tag, is reported with the number in place
    // of the template's path.
    if (Kind < 0 || Kind >= ShellNewEntries.size()) {
        Error = foundation::WithValues(QMErrNewItemTemplate, {QString::number(Kind), ErrnoText(ENOENT)});
        return false;
    }
    const TFileNew &entry = ShellNewEntries[Kind];
    const QString base = Name.isEmpty() ? foundation::WithValues(QMNewItemDefaultEntry, {entry.FileType}) : Name;
    return CreateFromTemplate(entry, Folder, base, NewPath, Error);
}

bool CreateShellNewItemAt(int Kind, const QString &Path, const QString &Source, QString &Error)
{
    Error.clear();
    const QByteArray raw = platform::TextToFileName(Path);
    int error = 0;
    switch (Kind) {
    case snSimpleFile:
        error = MakeEmptyFile(raw);
        break;
    case snFolder:
        error = MakeFolder(raw);
        break;
    case snShortcut:
        error = MakeLink(Source, raw);
        break;
    // Every kind but the fixed three comes here. Its number is not used as an index, so the
    // entries need not be loaded.
    default: {
        const int in = OpenTemplate(Source, Error);
        if (in < 0)
            return false;
        error = MakeCopyOf(in, raw);
        ::close(in);
    }
    }
    if (error != 0)
        Error = CreationError(Path, error);
    return error == 0;
}

} // namespace foundation
