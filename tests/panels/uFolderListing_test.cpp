#include "panels/uFolderListing.h"

#include "../support/EventWait.h"
#include "../support/TempDir.h"

#include "foundation/libQMPIDLFcts.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystemShellFolder.h"
#include "platform/ShellItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

using namespace panels;

namespace {

class FolderListingTest : public TempDirTest {
protected:
    static void SetUpTestSuite() { foundation::InitShellGlobals(); }
    static void TearDownTestSuite() { foundation::FinalizeShellGlobals(); }

    // Empty files named f0 .. f<count - 1>.
    void MakeFiles(int count) const
    {
        for (int i = 0; i < count; ++i) {
            const QByteArray name = QFile::encodeName(pathOf(QStringLiteral("f%1").arg(i)));
            ::close(::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        }
    }

    TFolderListingRequest Request() const
    {
        TFolderListingRequest request;
        request.FolderPath = QFile::encodeName(path());
        request.FolderPIDL.reset(foundation::PathToPIDL(path()), platform::IDListDeleter());
        return request;
    }
};

// One record each of a list of Items items with names of Length bytes,
// below the same folder.
PItemIDList LongList(int Items, int Length)
{
    platform::UniqueIDList list;
    for (int i = 0; i < Items; ++i) {
        platform::ShellItem item;
        item.Name = QByteArray(Length, 'a' + char(i % 26));
        list.reset(platform::CreateChildItemIDList(list.get(), item));
    }
    return list.release();
}

} // namespace

// Records come from the arena, several blocks of them, read by one thread
// and by several (past 8,192 entries): each names its own entry, by its
// list, its name and its path, and the arena holds every one of them.
TEST_F(FolderListingTest, EveryEntryIsListedOnceFromTheArena)
{
    for (const int count : {3, 2500, 9000}) {
        SCOPED_TRACE(count);
        QDir(path()).removeRecursively();
        QDir().mkpath(path());
        MakeFiles(count);
        TListedItems listed;
        ASSERT_TRUE(ListFileSystemEntries(Request(), listed));
        ASSERT_EQ(listed.Items.size(), size_t(count));
        EXPECT_EQ(listed.Arena->Count(), count);
        QSet<QString> names;
        for (const PFSItem item : listed.Items) {
            EXPECT_TRUE(item->SelfManaged);
            const std::optional<platform::ShellItem> last = platform::FirstShellItem(item->ID());
            ASSERT_TRUE(last);
            EXPECT_EQ(last->Name, item->FileData.cFileName);
            EXPECT_EQ(item->DisplayName, QString::fromUtf8(item->FileData.cFileName));
            EXPECT_EQ(item->FullPath(), pathOf(item->DisplayName));
            EXPECT_EQ(foundation::PIDLToPath(item->FullID.get()), QFile::encodeName(item->FullPath()));
            names.insert(item->DisplayName);
        }
        EXPECT_EQ(names.size(), count);
    }
}

// A listing on a worker tells how far it has read and, when the folder
// cannot be opened, the system's reason; one cancelled never answers.
TEST_F(FolderListingTest, ABackgroundListingCountsAndNamesItsFailure)
{
    MakeFiles(9000);
    struct Case {
        const char *Name;
        QByteArray Folder;
        bool Listed;
        int Error;
    };
    const Case cases[] = {
        {"readable", QFile::encodeName(path()), true, 0},
        {"missing", QFile::encodeName(pathOf(QStringLiteral("missing"))), false, ENOENT},
        {"a file", QFile::encodeName(pathOf(QStringLiteral("f1"))), false, ENOTDIR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TFolderListingRequest request = Request();
        request.FolderPath = c.Folder;
        TListingProgress progress;
        TListedItems listed;
        EXPECT_EQ(ListFileSystemEntries(request, listed, &progress), c.Listed);
        EXPECT_EQ(progress.Error.load(), c.Error);
        if (c.Listed)
            EXPECT_GE(progress.Read.load(), 8000);

        std::optional<std::pair<bool, int>> answer;
        TBackgroundListing listing(request, [&](bool Listed, int Error, TListedItems &) {
            answer = std::pair{Listed, Error};
        });
        ASSERT_TRUE(WaitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->first, c.Listed);
        EXPECT_EQ(answer->second, c.Error);
    }
    bool answered = false;
    {
        TBackgroundListing listing(Request(), [&](bool, int, TListedItems &) { answered = true; });
        listing.Cancel();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(answered);
}

// Records keep their texts in blocks shared by the listing: a copy still
// reads the same once the listing is gone, and changing one record's text
// leaves every other as it was. A name that is not UTF-8 shows with the
// replacement character while its path keeps the real bytes.
TEST_F(FolderListingTest, TextsOutliveTheListingAndChangeAlone)
{
    struct Case {
        QByteArray Name;
        QString Shown;
    };
    const Case cases[] = {
        {"plain.txt", QStringLiteral("plain.txt")},
        {"caf\xC3\xA9 \xE2\x82\xAC.txt", QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC.txt")},
        {"bad\xE9name", QStringLiteral("bad\uFFFDname")},
        {QByteArray(255, 'x'), QString(255, u'x')},
    };
    const QByteArray folder = QFile::encodeName(path());
    for (const Case &c : cases)
        ::close(::open(QByteArray(folder + '/' + c.Name).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));

    QList<QByteArray> fileNames;
    QStringList shown;
    QStringList paths;
    {
        TListedItems listed;
        ASSERT_TRUE(ListFileSystemEntries(Request(), listed));
        ASSERT_EQ(listed.Items.size(), std::size(cases));
        for (const PFSItem item : listed.Items) {
            fileNames.append(item->FileData.cFileName);
            shown.append(item->DisplayName);
            paths.append(item->FullPath());
        }
        listed.Items[0]->DisplayName.append(u'!');
        listed.Items[0]->FileData.cFileName.append('!');
        EXPECT_EQ(listed.Items[0]->DisplayName, shown[0] + u'!');
        for (size_t i = 1; i < listed.Items.size(); ++i) {
            EXPECT_EQ(listed.Items[i]->DisplayName, shown[qsizetype(i)]);
            EXPECT_EQ(listed.Items[i]->FileData.cFileName, fileNames[qsizetype(i)]);
            EXPECT_EQ(listed.Items[i]->FullPath(), paths[qsizetype(i)]);
        }
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        const qsizetype i = fileNames.indexOf(c.Name);
        ASSERT_GE(i, 0);
        EXPECT_EQ(shown[i], c.Shown);
        EXPECT_EQ(platform::TextToFileName(paths[i]), QByteArray(folder + '/' + c.Name));
        EXPECT_EQ(std::strlen(fileNames[i].constData()), size_t(c.Name.size()));
    }
}

// An entry's list is its folder's followed by its own item: compared, it
// names its own path and no other; put together when asked for, it is the
// list of its path. A record that owns its full list answers the same.
TEST_F(FolderListingTest, EntriesNameTheirPathThroughTheFolderList)
{
    MakeFiles(3);
    TListedItems listed;
    ASSERT_TRUE(ListFileSystemEntries(Request(), listed));
    ASSERT_EQ(listed.Items.size(), 3u);
    for (const PFSItem item : listed.Items) {
        for (const PFSItem other : listed.Items) {
            const platform::UniqueIDList otherPath(foundation::PathToPIDL(other->FullPath()));
            EXPECT_EQ(item->FullID.Equals(otherPath.get()), item == other) << item->DisplayName.toStdString();
        }
        const platform::UniqueIDList ownPath(foundation::PathToPIDL(item->FullPath()));
        EXPECT_TRUE(platform::ILIsEqual(item->FullID.get(), ownPath.get()));
        EXPECT_EQ(platform::ILGetCount(item->FullID.get()), platform::ILGetCount(ownPath.get()));
        EXPECT_EQ(platform::FirstShellItem(item->ID())->Name, item->FileData.cFileName);
        // The same once the full list is kept.
        EXPECT_TRUE(item->FullID.Equals(ownPath.get()));
        EXPECT_EQ(item->FullID.get(), item->FullID.get());
    }
    // An entry given a list of its own frees the one put together for it.
    listed.Items[2]->FullID = platform::ILCloneUnique(listed.Items[0]->FullID.get());
    EXPECT_TRUE(listed.Items[2]->FullID.Equals(listed.Items[0]->FullID.get()));

    TFSItem owner;
    EXPECT_FALSE(owner.FullID);
    EXPECT_EQ(owner.ID(), nullptr);
    owner.FullID = platform::UniqueIDList(foundation::PathToPIDL(listed.Items[0]->FullPath()));
    EXPECT_TRUE(owner.FullID.Equals(listed.Items[0]->FullID.get()));
    EXPECT_FALSE(owner.FullID.Equals(listed.Items[1]->FullID.get()));
    EXPECT_EQ(platform::FirstShellItem(owner.ID())->Name, listed.Items[0]->FileData.cFileName);
    owner.FullID.reset();
    EXPECT_FALSE(owner.FullID);
}

// Records adopted by another arena live as long as it does; a list too
// long for a block of lists gets one of its own.
TEST(FolderListingArenaTest, AdoptedAndLongListsStayWhole)
{
    const platform::UniqueIDList longList(LongList(2000, 200));
    ASSERT_GT(platform::ILGetSize(longList.get()), 256u * 1024u);
    const platform::UniqueIDList shortList(LongList(2, 10));
    TFSItemArena kept;
    std::vector<PFSItem> items;
    {
        TFSItemArena first;
        for (int i = 0; i < 1500; ++i)
            items.push_back(first.NewItem({}, i % 500 == 0 ? longList.get() : shortList.get(), {}));
        kept.Adopt(first);
        EXPECT_EQ(first.Count(), 0);
    }
    ASSERT_EQ(kept.Count(), 1500);
    for (size_t i = 0; i < items.size(); ++i) {
        const PCItemIDList expected = i % 500 == 0 ? longList.get() : shortList.get();
        const quint32 size = platform::ILGetSize(expected);
        ASSERT_EQ(platform::ILGetSize(items[i]->FullID.get()), size) << i;
        EXPECT_EQ(std::memcmp(items[i]->FullID.get(), expected, size), 0) << i;
        EXPECT_EQ(items[i]->LVSize, ItemDetailsNotLoaded);
    }
    kept.Clear();
    EXPECT_EQ(kept.Count(), 0);
}

// A record holds its folder; clearing the arena lets the folder go, while
// an arena that ends with the program leaves its records (and what they
// hold) to the system. Last in this file: the program counts as ending
// from then on.
TEST(FolderListingArenaTest, RecordsAreLeftToTheSystemOnlyAtTheEnd)
{
    const auto listedFolder = [](TFSItemArena &Arena) {
        const platform::PShellFolder folder(new platform::FileSystemShellFolder("/"));
        const platform::UniqueIDList list(LongList(1, 8));
        Arena.NewItem(folder, list.get(), {});
        return QWeakPointer<platform::IShellFolder>(folder);
    };
    QWeakPointer<platform::IShellFolder> watched;
    {
        TFSItemArena arena;
        watched = listedFolder(arena);
        EXPECT_FALSE(watched.isNull());
    }
    EXPECT_TRUE(watched.isNull());

    auto arena = std::make_unique<TFSItemArena>();
    watched = listedFolder(*arena);
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    arena.reset();
    EXPECT_FALSE(watched.isNull());
}
