/*
 * Turns a transfer, given as item lists or as paths, into the items it names and the parent folder
 * of each. ReadDroppedSources gets the items first and derives the parents from them in the same
 * order, so both vectors match index by index. Item lists win over paths when a transfer has both.
 */
#include "panels/uDroppedSources.h"

#include "foundation/libQMPIDLFcts.h"
#include "foundation/libShellFileFcts.h"
#include "platform/FileNameCodec.h"
#include "platform/ShellTypes.h"

#include <cerrno>
#include <sys/stat.h>

namespace panels {

QString QMDropSourceUnreadable = QStringLiteral("The dragged item \"%1\" cannot be read: %2");

namespace {

// Why a path could not be made an item, in the system's words where it
// has some.
QString ReasonUnreadable(const QString &Path, const platform::EOleSysError &Error)
{
    struct stat status {};
    // lstat looks at a link itself, so a link whose target is gone is not reported as missing; the
    // exception's text serves when the path can be examined.
    if (::lstat(platform::TextToFileName(Path).constData(), &status) != 0)
        return foundation::SysErrorText(errno);
    return QString::fromStdString(Error.what());
}

std::vector<platform::UniqueIDList> ItemsOfLists(const QList<QByteArray> &Lists)
{
    std::vector<platform::UniqueIDList> items;
    // The first list is the folder and the others are relative to it: F, a, b give F+a and F+b,
    // while F alone gives no items. Lists must not be empty.
    const platform::UniqueIDList folder(platform::ILCreateFromBytes(Lists.first()));
    for (qsizetype i = 1; i < Lists.size(); ++i) {
        const platform::UniqueIDList child(platform::ILCreateFromBytes(Lists.at(i)));
        items.emplace_back(platform::ILCombine(folder.get(), child.get()));
    }
    return items;
}

} // namespace

std::vector<platform::UniqueIDList> TransferredItems(const TItemTransfer &Transfer, QString *Error)
{
    if (!Transfer.ItemLists.isEmpty())
        return ItemsOfLists(Transfer.ItemLists);
    std::vector<platform::UniqueIDList> items;
    for (const QString &path : Transfer.Paths) {
        // Caught per path, so one failure does not lose the rest: of a, b and c with b and c
        // unreadable, a is returned and Error names b.
        try {
            items.emplace_back(foundation::PathToPIDL(path));
        } catch (const platform::EOleSysError &error) {
            // An item gone since it was dragged is left out.
            if (Error && Error->isEmpty())
                *Error = QMDropSourceUnreadable.arg(path, ReasonUnreadable(path, error));
        }
    }
    return items;
}

std::vector<platform::PShellFolder> ParentFoldersOf(const std::vector<platform::UniqueIDList> &Items)
{
    std::vector<platform::PShellFolder> parents;
    for (const platform::UniqueIDList &item : Items) {
        PCItemIDList child = nullptr;
        // The entry is added as the call's argument, one for each item, which keeps parents in
        // step with Items.
        foundation::BindToParentFolder(item.get(), nullptr, parents.emplace_back(), child);
    }
    return parents;
}

TDroppedSources ReadDroppedSources(const TItemTransfer &Transfer)
{
    TDroppedSources sources;
    sources.Items = TransferredItems(Transfer, &sources.Error);
    sources.Parents = ParentFoldersOf(sources.Items);
    return sources;
}

bool NamesItems(const TItemTransfer &Transfer)
{
    return !Transfer.ItemLists.isEmpty() || !Transfer.Paths.isEmpty();
}

} // namespace panels
