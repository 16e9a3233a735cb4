/*
 * Lists the sub-folders of one shell folder on a worker and turns them into plain records for the
 * tree. HandleRequest relies on ListChildren, which replaces Children only once the whole listing
 * is read and sorted, so a stopped or failed run leaves them as they were. Its false means a stop
 * if the thread was terminated, and otherwise a failure, which is thrown with its reason. The
 * conversions between ID lists and bytes let places be kept and compared as byte arrays.
 */
#include "panels/uShellTreeRequest.h"

#include "foundation/clsQMImageList.h"
#include "foundation/libQMPIDLFcts.h"
#include "platform/FolderEntries.h"
#include "platform/ShellFolder.h"
#include "platform/ShellItem.h"
#include "platform/ShellTypes.h"
#include "platform/WinConstants.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace panels {

using namespace platform;

QByteArray PIDLBytes(PCItemIDList PIDL)
{
    return PIDL ? ILToBytes(PIDL) : QByteArray();
}

// The identities are joined by a zero byte into one value; a null list gives an empty one.
QByteArray PIDLIdentity(PCItemIDList PIDL)
{
    return PIDL ? IdentityOf(PIDL).join('\0') : QByteArray();
}

UniqueIDList PIDLFromBytes(const QByteArray &Bytes)
{
    return UniqueIDList(Bytes.isEmpty() ? nullptr : ILCreateFromBytes(Bytes));
}

// Only the base's fields and ShowHidden are taken over, not Children; a source of another request
// type leaves ShowHidden as it is.
void TShellTreeChildrenRequest::Assign(const foundation::TCommonThreadRequest &Source)
{
    TPIDLThreadRequest::Assign(Source);
    if (const auto *source = dynamic_cast<const TShellTreeChildrenRequest *>(&Source))
        ShowHidden = source->ShowHidden;
}

std::unique_ptr<foundation::TCommonThreadRequest> TShellTreeChildrenRequest::Create() const
{
    return std::make_unique<TShellTreeChildrenRequest>();
}

namespace {

struct TListedChild {
    UniqueIDList Child;
    TShellTreeChild Shown;
};

// An item the namespace lists as a folder that is a file on disk (an
// archive) is not a node of the tree.
bool IsFileShownAsFolder(const PShellFolder &Folder, PCItemIDList Child)
{
    // A child counts as a file only when its find data is there, has attributes and does not say
    // folder; one without find data stays in the tree.
    FindData data;
    return foundation::IsFileSystemItem(Folder, Child) && GetFindDataOfChild(Child, data) && data.dwFileAttributes != 0
        && !foundation::FindDataIsFolder(data);
}

// Why a folder could not be listed, in the system's words: its entries are
// opened once more here, on the worker, to learn the reason.
QString ListingFailureReason(PCItemIDList Folder)
{
    // A folder that has no path, or that opens on this second try, gets the general text below
    // instead of a system error.
    const QByteArray path = foundation::PIDLToPath(Folder);
    if (!path.isEmpty() && !OpenFolderEntries(path))
        return QString::fromLocal8Bit(std::strerror(errno));
    return QCoreApplication::translate("panels::TShellTreeChildrenRequest", "its entries cannot be listed");
}

} // namespace

bool TShellTreeChildrenRequest::HandleRequest()
{
    if (ListChildren())
        return true;
    if (Thread() && Thread()->Terminated())
        return false;
    // The answer's failure text is the exception's.
    throw std::runtime_error(ListingFailureReason(PIDL()).toLocal8Bit().toStdString());
}

bool TShellTreeChildrenRequest::ListChildren()
{
    const PShellFolder desktop = SHGetDesktopFolder();
    // An empty list stands for the desktop itself, so the desktop folder is used without binding.
    PShellFolder folder = desktop;
    if (!ILIsEmpty(PIDL()) && platform::Failed(desktop->BindToObject(PIDL(), folder)))
        return false;
    QSharedPointer<IEnumIDList> enumerator;
    if (platform::Failed(folder->EnumObjects(SHCONTF_FOLDERS | (ShowHidden ? SHCONTF_INCLUDEHIDDEN : 0), enumerator))
        || !enumerator)
        return false;
    std::vector<TListedChild> listed;
    PItemIDList child = nullptr;
    while (enumerator->Next(child) == S_OK) {
        // Taken into ownership before any check, so leaving early or skipping the item still frees
        // it.
        UniqueIDList owned(child);
        if (Thread() && Thread()->Terminated())
            return false;
        if (IsFileShownAsFolder(folder, owned.get()))
            continue;
        const UniqueIDList full(ILCombine(PIDL(), owned.get()));
        FindData data;
        GetFindDataOfChild(owned.get(), data);
        TShellTreeChild shown;
        shown.FullPIDL = PIDLBytes(full.get());
        shown.Identity = PIDLIdentity(full.get());
        shown.Name = foundation::GetChildDisplayName(folder, owned.get(), SHGDN_INFOLDER | SHGDN_NORMAL);
        shown.ImageIndex = foundation::SystemImageIndexOfIconNames(folder->GetIconNames(owned.get()));
        shown.Hidden = data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN;
        shown.Compressed = data.dwFileAttributes & FILE_ATTRIBUTE_COMPRESSED;
        shown.HasSubFolders = foundation::HasSubFoldersItem(folder, owned.get());
        listed.push_back({std::move(owned), shown});
    }
    // The order is the low 16 bits of the result read as signed: 0xFFFF is 65535 as an int but -1
    // as a qint16, which puts a before b. Children that compare equal keep the order they were
    // enumerated in.
    std::stable_sort(listed.begin(), listed.end(), [&folder](const TListedChild &a, const TListedChild &b) {
        return qint16(folder->CompareIDs(a.Child.get(), b.Child.get()) & 0xFFFF) < 0;
    });
    Children.clear();
    for (const TListedChild &entry : listed)
        Children.append(entry.Shown);
    return true;
}

} // namespace panels
