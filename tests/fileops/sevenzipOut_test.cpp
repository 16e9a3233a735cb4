/*
 * Checks how archives are written: how files, streams and folders become batch entries, what the
 * writer tells the 7-Zip library about an entry, and whether the saved result can be read back.
 * Entries gather in a T7zBatchList, either a free-standing one or the writer's own, and are read
 * when SaveToFile or SaveToStream runs. Errors from the library, from sources and from callbacks
 * must surface as E7zError.
 */
#include "fileops/sevenzipOut.h"

#include "SevenZipListing.h"
#include "fileops/uSevenZipFormats.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QDir>

#include <set>
#include <sys/stat.h>

using namespace fileops;
using fixtures::ListWithSevenZip;
using fixtures::TestWithSevenZip;

namespace {

const QString Library = DefaultSevenZipLibrary;

class SevenZipOutTest : public TempDirTest {
protected:
    // Returns a set, so the order of the walk does not matter. Folder entries get a trailing slash
    // to tell them from files, and empty slots in the list are skipped.
    std::set<QString> PackedPaths(const T7zBatchList &List) const
    {
        std::set<QString> paths;
        for (const std::optional<T7zBatchItem> &item : List)
            if (item)
                paths.insert(item->PackedPath + (item->IsFolder ? QStringLiteral("/") : QString()));
        return paths;
    }
};

TEST_F(SevenZipOutTest, FolderWalks)
{
    makeDir(QStringLiteral("only/empty"));
    writeFile(QStringLiteral("docs/a.txt"), "a");
    writeFile(QStringLiteral("docs/b.DOC"), "b");
    writeFile(QStringLiteral("docs/c.pdf"), "c");
    writeFile(QStringLiteral("docs/sub/d.txt"), "d");
    writeFile(QStringLiteral("docs/sub/e.png"), "e");
    writeFile(QStringLiteral("docs/.git/config"), "g");
    writeFile(QStringLiteral("docs/.hidden.txt"), "h");
    writeFile(QStringLiteral("docs/noext"), "n");
    struct TCase {
        const char *Folder;
        const char *Packed;
        const char *Masks;
        bool Recurse;
        std::set<QString> Expected;
    };
    // Masks ignore case, so *.doc finds b.DOC, and *.* also takes names without a dot. In the
    // second case .git holds no match and becomes the entry .git/, while sub is implied by
    // sub/d.txt and gets none. Without recursion sub-folders are left out altogether, even as
    // empty entries.
    const TCase cases[] = {
        // A folder with only an empty sub-folder: an entry for the sub-folder only.
        {"only", "only", "*.*", true, {"only/empty/"}},
        // A folder without a match is kept as an empty folder.
        {"docs", "", "*.txt;*.doc", true, {"a.txt", "b.DOC", "sub/d.txt", ".hidden.txt", ".git/"}},
        {"docs", "x", "*.txt", false, {"x/a.txt", "x/.hidden.txt"}},
        // Dot folders are archived like any other.
        {"docs", "docs", "*.*", true,
         {"docs/a.txt", "docs/b.DOC", "docs/c.pdf", "docs/sub/d.txt", "docs/sub/e.png", "docs/.git/config",
          "docs/.hidden.txt", "docs/noext"}},
        {"docs", "docs", "*.zip", true, {"docs/sub/", "docs/.git/"}},
    };
    for (const TCase &test : cases) {
        SCOPED_TRACE(test.Masks);
        T7zBatchList list;
        const QStringList links = AddFilesToCustomBatchList(pathOf(QLatin1StringView(test.Folder)),
                                                            QLatin1StringView(test.Packed),
                                                            QLatin1StringView(test.Masks), test.Recurse, list);
        EXPECT_TRUE(links.isEmpty());
        EXPECT_EQ(PackedPaths(list), test.Expected);
    }
}

TEST_F(SevenZipOutTest, EntriesCarryFullSizesAndModes)
{
    // A sparse file beyond 4 GiB: its size must not lose its high bits.
    const QString big = writeFile(QStringLiteral("big.bin"));
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The size is 4294967296 + 5; cut to 32 bits it would read as 5. Growing the file this way
    // writes no data.
    ASSERT_TRUE(file.resize((qint64(1) << 32) + 5));
    file.close();
    ::chmod(QFile::encodeName(big).constData(), 0640);
    T7zBatchList list;
    AddFileToCustomBatchList(big, QStringLiteral("big.bin"), list);
    // An empty slot counts towards the size of the list but must be passed over when volumes are
    // summed. The missing file below adds no entry, which leaves two.
    list.emplace_back();
    AddFileToCustomBatchList(pathOf(QStringLiteral("missing")), QStringLiteral("missing"), list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->Size, (quint64(1) << 32) + 5);
    // The upper 16 bits carry the Unix mode: a regular file with 0640 is octal 100640, or 0x81A0.
    EXPECT_EQ(list[0]->Attributes >> 16, quint32(S_IFREG | 0640));
    EXPECT_EQ(VolumeFileInBatchCust(list), (quint64(1) << 32) + 5);
}

TEST_F(SevenZipOutTest, UpdateItemInfoFollowsTheModification)
{
    T7zOutArchive writer(Library, *ClassIDForType(at7z));
    // Batch() gives access to the writer's own list, so the assignment below sets what
    // UpdateItemInfo reports on.
    T7zBatchList &batch = writer.Batch();
    auto entry = [](int Modification, quint32 Index) {
        T7zBatchItem item;
        item.Modification = Modification;
        item.IndexBeforeDelete = Index;
        return item;
    };
    batch = {entry(ModKeep, 7), entry(ModAdd, 9), entry(ModRename, 4), std::nullopt, entry(ModRename | ModKeep, 2)};
    struct TExpected {
        qint32 NewData;
        qint32 NewProps;
        quint32 Index;
    };
    // ModKeep decides the index: with it the entry's IndexBeforeDelete is reported, without it the
    // position in the batch. So the third entry gives its position 2 and not 4, and the last gives
    // its stored 2 and not its position 4. An added entry has no old item and reports 0xFFFFFFFF;
    // an empty slot reports its position and no change.
    const TExpected expected[] = {{0, 0, 7}, {1, 1, 0xFFFFFFFFu}, {0, 1, 2}, {0, 0, 3}, {0, 1, 2}};
    for (quint32 i = 0; i < batch.size(); ++i) {
        // The starting values match none of the expected ones, so an output that is not written is
        // noticed.
        qint32 newData = -1;
        qint32 newProps = -1;
        quint32 index = 12345;
        ASSERT_EQ(writer.UpdateItemInfo(i, &newData, &newProps, &index), platform::S_OK);
        EXPECT_EQ(newData, expected[i].NewData) << i;
        EXPECT_EQ(newProps, expected[i].NewProps) << i;
        EXPECT_EQ(index, expected[i].Index) << i;
    }
    // A caller may pass null for outputs it does not want.
    EXPECT_EQ(writer.UpdateItemInfo(0, nullptr, nullptr, nullptr), platform::S_OK);
}

TEST_F(SevenZipOutTest, SavesFilesStreamsAndFoldersReadableBy7z)
{
    // Seven bytes repeated 50 times make 350. The name has a letter outside ASCII to test the
    // conversion of names on the way into the archive.
    writeFile(QStringLiteral("src/ä file.txt"), QByteArray("umlaut\n").repeated(50));
    T7zOutArchive writer(Library, *ClassIDForType(at7z));
    writer.SetLevel(5);
    writer.SetFirstCoder(NCompressMethodID::kLZMA2);
    writer.AddFile(pathOf(QStringLiteral("src/ä file.txt")), QStringLiteral("dir/ä file.txt"));
    auto buffer = std::make_shared<QBuffer>();
    // The data must be set before the buffer is opened, as QBuffer refuses to change it
    // afterwards.
    buffer->setData(QByteArray("from memory"));
    buffer->open(QIODevice::ReadOnly);
    writer.AddStream(buffer, 0x20, 0, 0, QStringLiteral("mem.txt"), false, false);
    CreateFolderTree(QStringLiteral("empty"), QStringLiteral("empty"), writer.Batch());
    EXPECT_EQ(writer.GetBatchCount(), 3);
    // 350 bytes from the file and 11 from memory; the folder entry adds nothing.
    EXPECT_EQ(writer.VolumeFileInBatch(), 350u + 11u);
    std::vector<std::pair<bool, qint64>> progress;
    // The flag tells a total from a progress value, and returning S_OK lets the library go on. The
    // total must come first: 350 + 11 = 361.
    writer.SetProgressCallback(nullptr, [&](void *, bool Total, qint64 Value) {
        progress.emplace_back(Total, Value);
        return platform::S_OK;
    });

    const QString archive = pathOf(QStringLiteral("out.7z"));
    writer.SaveToFile(archive);
    EXPECT_TRUE(TestWithSevenZip(archive));
    const fixtures::TSevenZipListing listing = ListWithSevenZip(archive);
    EXPECT_EQ(listing.Paths(), (std::set<QString>{"dir/ä file.txt", "mem.txt", "empty"}));
    EXPECT_TRUE(listing.IsFolder(QStringLiteral("empty")));
    EXPECT_EQ(listing.Items.at(QStringLiteral("mem.txt")).at(QStringLiteral("Size")), u"11");
    // Shows that the coder chosen above reached the archive.
    EXPECT_EQ(listing.Items.at(QStringLiteral("dir/ä file.txt")).at(QStringLiteral("Method")), u"LZMA2:12");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), std::make_pair(true, qint64(361)));

    // A destination callback without a stream: nothing written, no error.
    writer.SetGetDestStreamCallBack(nullptr, [](void *, const QString &) { return std::unique_ptr<QFile>(); });
    writer.SaveToFile(pathOf(QStringLiteral("none.7z")));
    EXPECT_FALSE(QFile::exists(pathOf(QStringLiteral("none.7z"))));
}

TEST_F(SevenZipOutTest, FailuresNameTheirCause)
{
    // A source that vanished after the batch was built.
    const QString gone = writeFile(QStringLiteral("gone.txt"), "x");
    T7zOutArchive writer(Library, *ClassIDForType(atZip));
    writer.AddFile(gone, QStringLiteral("gone.txt"));
    QFile::remove(gone);
    QFile out(pathOf(QStringLiteral("out.zip")));
    ASSERT_TRUE(out.open(QIODevice::ReadWrite));
    // The exception is caught by hand because its text is checked too: it must name the source and
    // give the system's reason.
    try {
        writer.SaveToStream(out);
        ADD_FAILURE() << "no error";
    } catch (const E7zError &error) {
        EXPECT_EQ(error.Text(), QStringLiteral("Cannot read %1: No such file or directory").arg(gone));
    }

    // Options the format does not know.
    T7zOutArchive gz(Library, *ClassIDForType(atGz));
    // The unknown option is accepted here; the error comes when saving hands it to the library.
    gz.SetStringProp(QStringLiteral("nonsense"), QStringLiteral("1"));
    gz.AddStream(std::make_shared<QBuffer>(), 0, 0, 0, QStringLiteral("x"), false, false);
    EXPECT_THROW(gz.SaveToStream(out), E7zError);

    // A stopping progress callback stops the library.
    T7zOutArchive stopped(Library, *ClassIDForType(at7z));
    stopped.AddStream(std::make_shared<QBuffer>(), 0, 0, 0, QStringLiteral("x"), false, false);
    // Any failure code from the callback must end the save with an exception, not with an archive
    // passed off as complete.
    stopped.SetProgressCallback(nullptr, [](void *, bool, qint64) { return platform::E_FAIL; });
    EXPECT_THROW(stopped.SaveToStream(out), E7zError);

    // Setting the same name again still uses up a place, so this loop fills the property table and
    // the next setter has to raise.
    for (int i = 0; i < T7zOutArchive::MaxProperties; ++i)
        stopped.SetNumberProp(QStringLiteral("X"), 1);
    EXPECT_THROW(stopped.SetLevel(1), E7zError);
}

} // namespace
