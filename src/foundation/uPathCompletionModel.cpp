/*
 * Offers completions for a typed path by listing its folder on a worker and showing the result as
 * a list model. Request splits the text into folder and prefix, then keeps the running reading,
 * reuses the shown listing or starts a new reading. The worker gets copies of its inputs and
 * shares just a cancel flag with the model. Its finished listing goes through Show, which resets
 * the model and then signals Loaded.
 */
#include "foundation/uPathCompletionModel.h"

#include "platform/FileNameCodec.h"
#include "platform/FolderEntries.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace foundation {

namespace {

bool IsFolderEntry(DIR *Dir, const dirent &Entry)
{
    // The folder usually tells the kind itself; a stat is needed only for links and unknown kinds.
    // It follows links, so a link to a folder counts as one and a dangling link does not.
    if (Entry.d_type == DT_DIR)
        return true;
    if (Entry.d_type != DT_LNK && Entry.d_type != DT_UNKNOWN)
        return false;
    struct stat info {};
    return ::fstatat(::dirfd(Dir), Entry.d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

// Hidden names are offered once the typed name starts with their dot.
bool OffersHidden(const QString &Prefix)
{
    return Prefix.startsWith(u'.');
}

bool IsOffered(const char *Name, const QString &Prefix)
{
    if (Name[0] != '.')
        return true;
    return OffersHidden(Prefix) && std::strcmp(Name, ".") != 0 && std::strcmp(Name, "..") != 0;
}

} // namespace

TPathCompletionListing ListPathCompletions(const QString &Folder, const QString &Prefix, bool FoldersOnly,
                                           qsizetype Cap, const std::atomic<bool> &Cancelled)
{
    // Complete starts as true, so a folder that cannot be opened gives an empty listing that
    // counts as complete.
    TPathCompletionListing listing{Folder, Prefix, {}, true};
    const platform::UniqueDir dir = platform::OpenFolderEntries(platform::TextToFileName(Folder));
    if (!dir)
        return listing;
    QStringDecoder decoder(QStringDecoder::Utf8);
    while (const dirent *entry = ::readdir(dir.get())) {
        if (Cancelled.load(std::memory_order_relaxed))
            return listing;
        if (!IsOffered(entry->d_name, Prefix))
            continue;
        const QString name = decoder.decode(QByteArrayView(entry->d_name));
        const bool malformed = decoder.hasError();
        // The decoder is reused, so its error must be cleared or the next name would be judged by
        // this one.
        decoder.resetState();
        if (malformed || !name.startsWith(Prefix) || (FoldersOnly && !IsFolderEntry(dir.get(), *entry)))
            continue;
        // Tested before appending: exactly Cap matches are still complete, and only one more
        // clears the flag. The names kept are then the first ones the folder returned, not the
        // first in sorted order.
        if (listing.Paths.size() == Cap) {
            listing.Complete = false;
            break;
        }
        listing.Paths.append(Folder + name);
    }
    std::sort(listing.Paths.begin(), listing.Paths.end());
    return listing;
}

TPathCompletionModel::TPathCompletionModel(bool FoldersOnly, QObject *Parent)
    : QAbstractListModel(Parent)
    , FFoldersOnly(FoldersOnly)
{
}

TPathCompletionModel::~TPathCompletionModel()
{
    CancelReading();
}

void TPathCompletionModel::Request(const QString &Path)
{
    // A relative text names no folder to read.
    const QString folder = Path.startsWith(u'/') ? Path.left(Path.lastIndexOf(u'/') + 1) : QString();
    // For /usr/lo the folder is /usr/ and the prefix lo; for /usr they are / and usr. A relative
    // text is all prefix.
    const QString prefix = Path.mid(folder.size());
    if (Asked(folder, prefix))
        return;
    // A reading for an older text is stale even when what is shown holds
    // the answer: it would replace the list with the older text's names.
    CancelReading();
    // Nothing is reset here and Loaded is not signalled, as the rows stay the same.
    if (Covers(FShown, folder, prefix))
        return;
    if (folder.isEmpty())
        Show({});
    else
        Start(folder, prefix);
}

int TPathCompletionModel::rowCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : int(FShown.Paths.size());
}

QVariant TPathCompletionModel::data(const QModelIndex &Index, int Role) const
{
    if (!checkIndex(Index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const QString &path = FShown.Paths[Index.row()];
    // Paths are stored as folder plus name, so cutting the folder's length leaves the name.
    if (Role == Qt::DisplayRole)
        return path.mid(FShown.Folder.size());
    if (Role == Qt::EditRole)
        return path;
    return QVariant();
}

bool TPathCompletionModel::Covers(const TPathCompletionListing &Listing, const QString &Folder,
                                  const QString &Prefix) const
{
    // A complete listing for lo also serves loc, but not l, which may match names it left out. An
    // empty prefix does not serve a dot, because hidden names were skipped.
    return Listing.Complete && Listing.Folder == Folder && Prefix.startsWith(Listing.Prefix)
           && OffersHidden(Listing.Prefix) == OffersHidden(Prefix);
}

bool TPathCompletionModel::Asked(const QString &Folder, const QString &Prefix) const
{
    // The asked texts stay set after a reading ends, so they count only while FReading exists.
    return FReading && FAskedFolder == Folder && FAskedPrefix == Prefix;
}

void TPathCompletionModel::Start(const QString &Folder, const QString &Prefix)
{
    FAskedFolder = Folder;
    FAskedPrefix = Prefix;
    // Each reading gets its own flag, so cancelling an old one cannot stop its successor. The
    // worker's shared copy keeps the flag alive after the model lets go of it.
    FCancelled = std::make_shared<std::atomic<bool>>(false);
    FReading = std::make_unique<platform::TWorkerResult<TPathCompletionListing>>(
        [Folder, Prefix, foldersOnly = FFoldersOnly, cancelled = FCancelled] {
            return ListPathCompletions(Folder, Prefix, foldersOnly, Cap, *cancelled);
        },
        [this](TPathCompletionListing &Listing) {
            // Called by the running reading itself: it goes once it returned.
            FReading.release()->deleteLater();
            FCancelled.reset();
            Show(std::move(Listing));
        });
}

void TPathCompletionModel::CancelReading()
{
    // The flag is raised before the reading is destroyed, so a listing still in its loop stops at
    // the next entry.
    if (FCancelled)
        FCancelled->store(true, std::memory_order_relaxed);
    FCancelled.reset();
    FReading.reset();
}

void TPathCompletionModel::Show(TPathCompletionListing Listing)
{
    beginResetModel();
    FShown = std::move(Listing);
    endResetModel();
    // Signalled after the reset has ended, so receivers already see the new rows.
    Q_EMIT Loaded();
}

} // namespace foundation
