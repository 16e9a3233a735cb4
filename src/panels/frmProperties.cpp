/*
 * Shows a properties window for one or several paths: file details, nine permission boxes that
 * change the mode on disk, and a running total of sizes. The constructor builds the labels, fills
 * them from the paths, then starts a worker on the global thread pool that walks the folders. The
 * worker touches no widget: it posts copies of its totals through a mailbox shared with the
 * window, and ShowTotals puts them on screen in the window's thread. A shared flag stops the
 * worker, both on the Stop button and when the window is destroyed.
 */
#include "panels/frmProperties.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libMsgDlgFcts.h"
#include "platform/FileNameCodec.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <mutex>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace panels {

// WithValues fills the %s marks in order, so a changed text must keep their number and order;
// QMPropErrChmod, for one, takes the path first and the reason second.
QString QMPropTitle = QStringLiteral("Properties of %s");
QString QMPropFolder = QStringLiteral("Folder");
QString QMPropLinkTo = QStringLiteral("Link to %s");
QString QMPropSeveral = QStringLiteral("%s items");
QString QMPropContains = QStringLiteral("%s files, %s folders");
QString QMPropSizing = QStringLiteral("%s (counting...)");
QString QMPropSizeStopped = QStringLiteral("%s (stopped)");
QString QMPropErrChmod = QStringLiteral("Cannot change the permissions of \"%s\": %s");
QString QMPropErrStat = QStringLiteral("Cannot read \"%s\": %s");

namespace {

using foundation::WithValues;

// How often the worker shows what it has summed so far.
constexpr int ProgressEveryMs = 100;
constexpr int AutomaticSizeUnit = 5;

QString Text(const QByteArray &Raw)
{
    return platform::FileNameToText(Raw);
}

// "/a/b" gives "b"; a path without a slash gives lastIndexOf -1, so the cut starts at 0 and the
// whole path comes back.
QByteArray NameOf(const QByteArray &Path)
{
    return Path.mid(Path.lastIndexOf('/') + 1);
}

// "/a/b" gives "/a". For "/etc" the slash is at 0 and cutting there would leave an empty text, so
// the root is returned instead.
QByteArray FolderOf(const QByteArray &Path)
{
    const qsizetype slash = Path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : Path.left(slash);
}

QString SizeText(qint64 Bytes)
{
    return foundation::FormatFileSize(AutomaticSizeUnit, double(Bytes)) + QStringLiteral(" (")
        + QLocale().toString(Bytes) + QStringLiteral(" bytes)");
}

QString TimeText(const statx_timestamp &Time)
{
    // A time of exactly zero is taken as unknown and shown as a dash.
    if (Time.tv_sec == 0 && Time.tv_nsec == 0)
        return QStringLiteral("-");
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(Time.tv_sec), QLocale::LongFormat);
}

QString UserName(uid_t Uid)
{
    // The record lies in storage that the next lookup may overwrite, so the name is copied into a
    // QString at once. An id without an account is shown as its number.
    const passwd *user = ::getpwuid(Uid);
    return user ? QString::fromLocal8Bit(user->pw_name) : QString::number(Uid);
}

QString GroupName(gid_t Gid)
{
    const group *found = ::getgrgid(Gid);
    return found ? QString::fromLocal8Bit(found->gr_name) : QString::number(Gid);
}

QByteArray LinkTarget(const QByteArray &Path)
{
    QByteArray target(PATH_MAX, '\0');
    // readlink writes no terminating zero; the returned length alone tells where the target ends.
    // A failure gives an empty result.
    const ssize_t length = ::readlink(Path.constData(), target.data(), size_t(target.size()));
    return length < 0 ? QByteArray() : target.left(length);
}

bool StatOf(const QByteArray &Path, struct statx &Info)
{
    // Describes a link itself rather than its target. Asking for the creation time does not
    // guarantee it: the caller must test STATX_BTIME in stx_mask.
    return ::statx(AT_FDCWD, Path.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &Info) == 0;
}

// Sums the sizes below an opened folder; links are counted, never entered.
void SumFolder(int Folder, TPropertiesTotals &Totals, const std::atomic<bool> &Continue,
               const std::function<void()> &Progress)
{
    // On success the DIR owns the descriptor and closedir closes it; on failure it is still ours
    // and must be closed here. Either way the caller hands Folder over and must not close it.
    DIR *dir = ::fdopendir(Folder);
    if (!dir) {
        ::close(Folder);
        return;
    }
    // The relaxed load is enough because the flag only says when to stop and no other data depends
    // on it. It is read before each entry at every depth, so a stop unwinds the whole recursion.
    while (Continue.load(std::memory_order_relaxed)) {
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        // Entering "." or ".." would make the recursion endless or lead it out of the folder.
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            ++Totals.Folders;
            // Opening relative to the parent's descriptor avoids building paths. O_NOFOLLOW makes
            // the open fail if the entry has become a link since the fstatat. A folder that cannot
            // be opened stays counted, without its contents.
            const int sub = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                SumFolder(sub, Totals, Continue, Progress);
        } else {
            ++Totals.Files;
            Totals.Bytes += st.st_size;
        }
        Progress();
    }
    ::closedir(dir);
}

void SumItems(const QList<QByteArray> &Paths, TPropertiesTotals &Totals, const std::atomic<bool> &Continue,
              const std::function<void()> &Progress)
{
    for (const QByteArray &path : Paths) {
        struct stat st {};
        // After a stop the remaining paths are passed over without being read; an item that cannot
        // be read adds nothing.
        if (!Continue.load() || ::lstat(path.constData(), &st) != 0)
            continue;
        if (!S_ISDIR(st.st_mode)) {
            ++Totals.Files;
            Totals.Bytes += st.st_size;
            continue;
        }
        // A folder shown alone is what the totals are of, not part of them.
        if (Paths.size() > 1)
            ++Totals.Folders;
        const int folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder >= 0)
            SumFolder(folder, Totals, Continue, Progress);
    }
}

QLabel *ValueLabel(QWidget *Parent, const char *Name)
{
    auto *label = new QLabel(Parent);
    label->setObjectName(QLatin1String(Name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

} // namespace

TfrmProperties::TfrmProperties(const QList<QByteArray> &Paths, QWidget *Parent)
    : QDialog(Parent)
    , FPaths(Paths)
    , FContinue(std::make_shared<std::atomic<bool>>(true))
{
    setObjectName(QStringLiteral("frmProperties"));
    // Must precede StartSizing, since the worker drops its posts while Window is null. The labels
    // must exist by then too, as StartSizing writes to them at once.
    FMailbox->Window = this;
    BuildForm();
    if (FPaths.size() == 1)
        FillOneItem();
    else
        FillSeveralItems();
    StartSizing();
}

// The worker is told to stop, never waited for: it posts through the
// mailbox, which the window leaves before it goes.
TfrmProperties::~TfrmProperties()
{
    FContinue->store(false);
    // The worker holds this lock while it posts, so once it is taken here no post is half made,
    // and later ones find a null Window.
    const std::lock_guard<std::mutex> lock(FMailbox->Lock);
    FMailbox->Window = nullptr;
}

void TfrmProperties::BuildForm()
{
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    lblName = ValueLabel(this, "lblName");
    lblType = ValueLabel(this, "lblType");
    lblLocation = ValueLabel(this, "lblLocation");
    lblSize = ValueLabel(this, "lblSize");
    lblContains = ValueLabel(this, "lblContains");
    lblModified = ValueLabel(this, "lblModified");
    lblAccessed = ValueLabel(this, "lblAccessed");
    lblCreated = ValueLabel(this, "lblCreated");
    lblOwner = ValueLabel(this, "lblOwner");
    btnStopSize = new QPushButton(tr("Stop"), this);
    btnStopSize->setObjectName(QStringLiteral("btnStopSize"));
    connect(btnStopSize, &QPushButton::clicked, this, [this] { StopSizing(); });
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(lblSize, 1);
    sizeRow->addWidget(btnStopSize);
    form->addRow(tr("Name:"), lblName);
    form->addRow(tr("Type:"), lblType);
    form->addRow(tr("Location:"), lblLocation);
    form->addRow(tr("Size:"), sizeRow);
    form->addRow(tr("Contains:"), lblContains);
    form->addRow(tr("Modified:"), lblModified);
    form->addRow(tr("Accessed:"), lblAccessed);
    form->addRow(tr("Created:"), lblCreated);
    form->addRow(tr("Owner:"), lblOwner);
    layout->addLayout(form);

    auto *permissions = new QGridLayout;
    const QString who[] = {tr("Owner"), tr("Group"), tr("Others")};
    const QString what[] = {tr("Read"), tr("Write"), tr("Execute")};
    for (int row = 0; row < 3; ++row) {
        permissions->addWidget(new QLabel(who[row], this), row, 0);
        for (int column = 0; column < 3; ++column) {
            // The index runs in the order of the mode bits, from owner read to others execute:
            // group write is 1 * 3 + 1 = 4, and 0400 >> 4 is 0020.
            const int index = row * 3 + column;
            auto *box = new QCheckBox(what[column], this);
            // Boxes stay disabled until FillPermissions enables them, which happens at first only
            // for a single item that could be read. PermissionClicked relies on this when it takes
            // the first path.
            box->setEnabled(false);
            // clicked is emitted for the user's clicks but not by setChecked, so filling the boxes
            // never changes the file.
            connect(box, &QCheckBox::clicked, this, [this, index](bool Checked) { PermissionClicked(index, Checked); });
            cbPermissions[size_t(index)] = box;
            permissions->addWidget(box, row, column + 1);
        }
    }
    layout->addLayout(permissions);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TfrmProperties::FillOneItem()
{
    const QByteArray &path = FPaths.first();
    lblName->setText(Text(NameOf(path)));
    lblLocation->setText(Text(FolderOf(path)));
    setWindowTitle(WithValues(QMPropTitle, {Text(NameOf(path))}));
    struct statx info {};
    if (!StatOf(path, info)) {
        lblType->setText(WithValues(QMPropErrStat, {Text(path), QString::fromLocal8Bit(std::strerror(errno))}));
        return;
    }
    if (S_ISDIR(info.stx_mode))
        lblType->setText(QMPropFolder);
    else if (S_ISLNK(info.stx_mode))
        lblType->setText(WithValues(QMPropLinkTo, {Text(LinkTarget(path))}));
    else
        lblType->setText(QMimeDatabase().mimeTypeForFile(Text(path)).comment());
    lblModified->setText(TimeText(info.stx_mtime));
    lblAccessed->setText(TimeText(info.stx_atime));
    lblCreated->setText((info.stx_mask & STATX_BTIME) ? TimeText(info.stx_btime) : QStringLiteral("-"));
    lblOwner->setText(UserName(info.stx_uid) + u':' + GroupName(info.stx_gid));
    // A link's own permissions mean nothing, and changing them would change
    // its target's.
    const bool changeable = !S_ISLNK(info.stx_mode) && (::geteuid() == info.stx_uid || ::geteuid() == 0);
    FillPermissions(info.stx_mode, changeable);
}

void TfrmProperties::FillSeveralItems()
{
    const QString count = QLocale().toString(FPaths.size());
    lblName->setText(WithValues(QMPropSeveral, {count}));
    setWindowTitle(WithValues(QMPropTitle, {lblName->text()}));
    const QByteArray folder = FolderOf(FPaths.first());
    // "/a/x" and "/a/y" show "/a"; "/a/x" and "/b/y" show a dash.
    const bool oneFolder = std::all_of(FPaths.begin(), FPaths.end(),
                                       [&folder](const QByteArray &P) { return FolderOf(P) == folder; });
    lblLocation->setText(oneFolder ? Text(folder) : QStringLiteral("-"));
    for (QLabel *label : {lblType, lblModified, lblAccessed, lblCreated, lblOwner})
        label->setText(QStringLiteral("-"));
}

void TfrmProperties::FillPermissions(quint32 Mode, bool Changeable)
{
    for (int i = 0; i < 9; ++i) {
        cbPermissions[size_t(i)]->setChecked(Mode & (0400u >> i));
        cbPermissions[size_t(i)]->setEnabled(Changeable);
    }
}

void TfrmProperties::PermissionClicked(int Bit, bool Checked)
{
    const QByteArray &path = FPaths.first();
    // The mode is read afresh so that a change made elsewhere since the window opened is not
    // undone.
    struct stat st {};
    int error = ::lstat(path.constData(), &st) == 0 ? 0 : errno;
    if (error == 0) {
        const mode_t bit = 0400u >> Bit;
        // 07777 drops the file type but keeps the set-id and sticky bits. Ticking owner execute
        // (Bit 2, 0100) on 0644 gives 0744; clearing it again gives 0644.
        const mode_t mode = (st.st_mode & 07777) & ~bit;
        error = ::chmod(path.constData(), Checked ? mode | bit : mode) == 0 ? 0 : errno;
    }
    if (error == 0)
        return;
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    foundation::ShowErrorMessage(this, WithValues(QMPropErrChmod, {Text(path), reason}));
    // The clicked box has already changed its look, so the boxes are set again from what is on
    // disk.
    struct stat now {};
    if (::lstat(path.constData(), &now) == 0)
        FillPermissions(now.st_mode, true);
}

void TfrmProperties::StartSizing()
{
    ShowTotals({}, false);
    // The worker gets its own copies and shared pointers, because the window and its members may
    // be gone while it still runs.
    const QList<QByteArray> paths = FPaths;
    const std::shared_ptr<std::atomic<bool>> proceed = FContinue;
    const std::shared_ptr<TSizingMailbox> mailbox = FMailbox;
    // A post is made under the mailbox's lock, while the window is known to
    // live; Qt drops a posted call whose window went before it ran.
    const auto post = [mailbox](const TPropertiesTotals &Totals, bool Done) {
        const std::lock_guard<std::mutex> lock(mailbox->Lock);
        if (TfrmProperties *window = mailbox->Window)
            QMetaObject::invokeMethod(
                window, [window, Totals, Done] { window->ShowTotals(Totals, Done); }, Qt::QueuedConnection);
    };
    QThreadPool::globalInstance()->start([paths, proceed, post] {
        TPropertiesTotals totals;
        QElapsedTimer sinceShown;
        sinceShown.start();
        // Runs after every entry inside a folder, so it returns early until the interval has
        // passed; otherwise a large tree would flood the window with posts.
        const auto progress = [&post, &totals, &sinceShown] {
            if (sinceShown.elapsed() < ProgressEveryMs)
                return;
            sinceShown.restart();
            post(totals, false);
        };
        SumItems(paths, totals, *proceed, progress);
        // Sent after a stop as well, since this last post is what ends the counting state in the
        // window.
        post(totals, true);
    });
}

void TfrmProperties::StopSizing()
{
    if (FSizeDone)
        return;
    // Only notes the request: the text changes to "(stopped)" when the worker's final post reaches
    // ShowTotals.
    FSizeStopped = true;
    FContinue->store(false);
}

void TfrmProperties::ShowTotals(const TPropertiesTotals &Totals, bool Done)
{
    // Nothing may change after the final totals, which also keeps SizeFinished to a single
    // emission.
    if (FSizeDone)
        return;
    FTotals = Totals;
    FSizeDone = Done;
    const QString size = SizeText(Totals.Bytes);
    lblSize->setText(!Done         ? WithValues(QMPropSizing, {size})
                     : FSizeStopped ? WithValues(QMPropSizeStopped, {size})
                                    : size);
    lblContains->setText(
        WithValues(QMPropContains, {QLocale().toString(Totals.Files), QLocale().toString(Totals.Folders)}));
    btnStopSize->setVisible(!Done);
    if (Done)
        Q_EMIT SizeFinished();
}

TfrmProperties *ShowPropertiesWindow(const QList<QByteArray> &Paths, QWidget *Parent)
{
    if (Paths.isEmpty())
        return nullptr;
    auto *window = new TfrmProperties(Paths, Parent ? Parent->window() : nullptr);
    // The window deletes itself when closed, so a caller must not use the returned pointer after
    // that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

} // namespace panels
