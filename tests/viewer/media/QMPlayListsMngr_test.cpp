/*
 * Feeds playlist files of many formats to a TQMPlaylistManager and compares the resulting paths,
 * then writes lists as M3U, XSPF and plain text and reads them back. Files are made in a temporary
 * folder, LoadFromAnyFile picks the reader, and the outcome shows in FilePathsAsStrings,
 * PlaylistPath and LastError. A load that fails must leave the list untouched, so tests put a
 * known entry in beforehand.
 */
#include "platform/FileNameCodec.h"
#include "support/TempDir.h"
#include "viewer/media/MMProtocols.h"
#include "viewer/media/QMPlayListsMngr.h"
#include "viewer/media/uPlaylistReaders.h"
#include "viewer/media/uQMAudioFiles.h"
#include "viewer/media/AudioFixtures.h"

#include <QFile>

// Readable failure messages for texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace viewer;
using namespace fixtures;

namespace {

// A file that cannot be opened reads as empty, so a missing output shows up as a failed comparison
// with the expected text.
QByteArray Contents(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// GoogleTest builds a new fixture for each test, so FList starts empty every time. The thumbnail
// provider is static and outlives the fixture, which is why TearDown has to clear it again.
class PlaylistTest : public TempDirTest {
protected:
    void SetUp() override { TQMAudioFiles::SetThumbnailProvider([](const QString &, const QSize &) { return QImage(); }); }
    void TearDown() override { TQMAudioFiles::SetThumbnailProvider({}); }
    TQMPlaylistManager FList;
};

// A colon alone does not make a stream: a drive letter, an empty scheme and an unlisted one such
// as gopher are all refused, and so is HTTP in capitals.
TEST(MediaStreamUrl, SchemesAreCaseSensitive)
{
    for (const char *url : {"http://x", "https://x/a.mp3", "rtsp://x", "mms://x", "file:///a"})
        EXPECT_TRUE(IsMediaStreamURL(QLatin1String(url))) << url;
    for (const char *path : {"HTTP://x", "/home/u/a.mp3", "C:\\music\\a.mp3", ":x", "a.mp3", "gopher://x"})
        EXPECT_FALSE(IsMediaStreamURL(QLatin1String(path))) << path;
}

TEST_F(PlaylistTest, EveryFormatIsReadIntoAbsolutePaths)
{
    const QString dir = path();
    struct Case {
        const char *name;
        QByteArray content;
        QStringList expected;
    };
    // Each case also carries lines that must yield nothing. In a.m3u the rtsp and pipe entries are
    // dropped, in list.txt the File2 line without an equals sign, and in a.asx the refs before and
    // after the asx element, while an href on a param inside it does count. In a.m3u8 the encoding
    // is settled line by line: the first name is valid UTF-8, the second is not and keeps its raw
    // byte through FileNameToText.
    const QList<Case> cases = {
        {"a.m3u",
         "#EXTM3U\r\n#EXTINF:61,A - T\r\na.mp3\r\n#EXTGRP:rock\r\n/music/a.mp3\r\n"
         "file:///home/u/my%20music/b.mp3\r\n  http://radio/x  \r\nrtsp://cam/1\r\npipe:0\r\nsub\\c.mp3\r\n\r\n",
         {dir + "/a.mp3", "/music/a.mp3", "/home/u/my music/b.mp3", "http://radio/x", dir + "/sub/c.mp3"}},
        {"list.txt", "\n[playlist]\nFile1=song.mp3\nTitle1=Song\nFile2\nfile3= /x/y.ogg\nNumberOfEntries=2\n",
         {dir + "/song.mp3", "/x/y.ogg"}},
        {"a.mpcpl", "MPCPLAYLIST\n1,type,0\n1,filename,one.mp3\n2,filename, two.mp3 \n", {dir + "/one.mp3", dir + "/two.mp3"}},
        {"a.lap", ">N list\nd.mp3\n>D 12\n/e.mp3\n", {dir + "/d.mp3", "/e.mp3"}},
        {"a.asx",
         "junk <ref href=\"before.mp3\">\n<asx version=\"3.0\">\n<entry><ref href=\"e1.mp3\"/></entry>\n"
         "<entry>\n<ref HREF = \"e2.mp3\" />\n</entry>\n<param name=\"x\" href=\"outside.mp3\"/>\n</asx>\n"
         "<ref href=\"after.mp3\"/>\n",
         {dir + "/e1.mp3", dir + "/e2.mp3", dir + "/outside.mp3"}},
        {"a.xspf",
         "<?xml version=\"1.0\"?>\n<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList>"
         "<track><location>file:///home/u/my%20music/b.mp3</location></track>"
         "<track><location>x&amp;y.mp3</location></track></trackList></playlist>",
         {"/home/u/my music/b.mp3", dir + "/x&y.mp3"}},
        {"a.wpl",
         "<?wpl version=\"1.0\"?>\n<smil><head/><body><seq><media src=\"w.mp3\"/><media src=\"..\\up.mp3\"/>"
         "</seq></body></smil>",
         {dir + "/w.mp3", dir + "/../up.mp3"}},
        {"Library.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><dict><key>Tracks</key><dict>"
         "<key>1</key><dict><key>Name</key><string>One</string><key>Location</key>"
         "<string>file://localhost/home/u/i%20t.mp3</string></dict></dict></dict></plist>",
         {"/home/u/i t.mp3"}},
        {"a.m3u8", "caf\xC3\xA9.mp3\nna\xEFve.mp3\n",
         {dir + QString::fromUtf8("/caf\xC3\xA9.mp3"), dir + platform::FileNameToText("/na\xEFve.mp3")}},
        {"win.m3u", "C:\\music\\a.mp3\n\\music\\b.mp3\n", {"C:\\music\\a.mp3", "\\music\\b.mp3"}},
    };
    for (const Case &c : cases) {
        const QString file = writeFile(QLatin1String(c.name), c.content);
        // The old entry must be gone afterwards: a load replaces the list and does not append to
        // it.
        FList.AssignList({QStringLiteral("/previous.mp3")});
        EXPECT_TRUE(FList.LoadFromAnyFile(file)) << c.name << ": " << qPrintable(FList.LastError());
        EXPECT_EQ(FList.FilePathsAsStrings(), c.expected) << c.name;
        EXPECT_EQ(FList.PlaylistPath(), file) << c.name;
    }
}

// XML and text files are lists by their content only: an XML file by its
// root element, a text file when its lines name only sound, video or
// streams.
TEST_F(PlaylistTest, XmlAndTextFilesAreListsByTheirContent)
{
    // The text cases differ by one rule each. In e.txt comments, blank lines, outer spaces and
    // capital extensions do no harm; in f.txt a single ordinary line spoils the whole file; g.txt
    // has no entry at all; h.txt has a media name only in mid-sentence; i.txt names a file of
    // another kind. d.xml contains an mp3 entry, but its root element belongs to no known list.
    const struct {
        const char *Name;
        QByteArray Content;
        TQMPlaylistType Type;
    } cases[] = {
        {"a.xml", "<?xml version=\"1.0\"?>\n<ASX version=\"3.0\"><entry><ref href=\"e.mp3\"/></entry></ASX>", ptASX},
        {"b.xml", "<?xml version=\"1.0\"?>\n<playlist version=\"1\"><trackList/></playlist>", ptXSPF},
        {"c.xml", "<?xml version=\"1.0\"?>\n<smil><body><seq><media src=\"w.mp3\"/></seq></body></smil>", ptWPL},
        {"d.xml", "<?xml version=\"1.0\"?>\n<config><entry>a.mp3</entry></config>", ptUnk},
        {"e.txt", "a.mp3\n\n# a comment\n  /music/B.FLAC  \nhttp://radio/live\nfile:///x/c.ogg\n", ptM3U},
        {"f.txt", "a.mp3\nshopping list\n", ptUnk},
        {"g.txt", "# only a comment\n\n", ptUnk},
        {"h.txt", "see a.mp3 tomorrow\n", ptUnk},
        {"i.txt", "report.pdf\n", ptUnk},
    };
    for (const auto &c : cases) {
        const QString file = writeFile(QLatin1String(c.Name), c.Content);
        EXPECT_EQ(FList.DetectPlaylistType(file), c.Type) << c.Name;
    }
    // Loading has to agree with the detection above, on the same files, which are still in the
    // folder.
    ASSERT_TRUE(FList.LoadFromAnyFile(pathOf(QStringLiteral("e.txt")))) << qPrintable(FList.LastError());
    EXPECT_EQ(FList.FilePathsAsStrings(),
              QStringList({path() + "/a.mp3", "/music/B.FLAC", "http://radio/live", "/x/c.ogg"}));
    EXPECT_FALSE(FList.LoadFromAnyFile(pathOf(QStringLiteral("f.txt"))));
    EXPECT_TRUE(FList.LastError().contains(QLatin1String("no playlist of a known kind"))) << qPrintable(FList.LastError());
}

TEST_F(PlaylistTest, UnreadablePlaylistsLeaveTheListAsItWas)
{
    struct Case {
        const char *name;
        QByteArray content;
        const char *reason;
    };
    // Each reason is a piece of the message expected in LastError. The first file is well-formed
    // but has no location; the second declares an external entity, which is refused and not
    // expanded; bad.mpcpl has a usable entry line, but its first line is not the header.
    const QList<Case> cases = {
        {"empty.xspf", "<?xml version=\"1.0\"?><playlist><trackList><track/></trackList></playlist>", "no track location"},
        {"entity.xspf",
         "<?xml version=\"1.0\"?><!DOCTYPE playlist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<playlist><trackList><track><location>&x;</location></track></trackList></playlist>",
         "entities"},
        {"broken.wpl", "<?wpl version=\"1.0\"?><smil><body><seq><media src=\"a\"></seq>", "no well-formed XML"},
        {"x.bin", "\x01\x02 nothing", "no playlist of a known kind"},
        {"bad.mpcpl", "not a list\n1,filename,a.mp3\n", "MPCPLAYLIST"},
    };
    for (const Case &c : cases) {
        const QString file = writeFile(QLatin1String(c.name), c.content);
        // Set anew in each round, so that a case which damaged the list cannot affect the next
        // one.
        FList.AssignList({QStringLiteral("/keep.mp3")});
        EXPECT_FALSE(FList.LoadFromAnyFile(file)) << c.name;
        EXPECT_TRUE(FList.LastError().contains(file)) << qPrintable(FList.LastError());
        EXPECT_TRUE(FList.LastError().contains(QLatin1String(c.reason))) << qPrintable(FList.LastError());
        EXPECT_EQ(FList.FilePathsAsStrings(), QStringList{QStringLiteral("/keep.mp3")}) << c.name;
    }
    EXPECT_FALSE(FList.LoadFromAnyFile(pathOf(QStringLiteral("missing.m3u"))));
    EXPECT_TRUE(FList.LastError().contains(pathOf(QStringLiteral("missing.m3u"))));
    // A readable list without entries keeps the current list too.
    EXPECT_TRUE(FList.LoadFromAnyFile(writeFile(QStringLiteral("comments.m3u"), "#EXTM3U\n#EXTINF:1,x\n")));
    EXPECT_EQ(FList.FilePathsAsStrings(), QStringList{QStringLiteral("/keep.mp3")});
}

TEST_F(PlaylistTest, LongAndDeepPlaylistsAreBounded)
{
    // More entries than are taken: the first ones load, and the cut is said.
    QByteArray many = "#EXTM3U\n";
    // The entries are numbered from 0, so the last one kept is MaxPlaylistEntries - 1 and five are
    // left over.
    for (qsizetype i = 0; i < MaxPlaylistEntries + 5; ++i)
        many += "/m/" + QByteArray::number(i) + ".mp3\n";
    const QString long_ = writeFile(QStringLiteral("long.m3u"), many);
    ASSERT_TRUE(FList.LoadFromAnyFile(long_)) << qPrintable(FList.LastError());
    const QStringList paths = FList.FilePathsAsStrings();
    ASSERT_EQ(paths.size(), MaxPlaylistEntries);
    EXPECT_EQ(paths.last(), QStringLiteral("/m/%1.mp3").arg(MaxPlaylistEntries - 1));
    // A shortened load still returns true, so a text in LastError does not by itself mean failure.
    EXPECT_TRUE(FList.LastError().contains(long_)) << qPrintable(FList.LastError());
    EXPECT_TRUE(FList.LastError().contains(QStringLiteral("only the first %1").arg(MaxPlaylistEntries)))
        << qPrintable(FList.LastError());

    // Line breaks of every kind by the megabyte are no entries.
    const QString breaks = writeFile(QStringLiteral("breaks.m3u"), QByteArray(1 << 20, '\n') + QByteArray(1 << 20, '\r')
                                                                        + QByteArray("\r\n/m/only.mp3\r\n"));
    ASSERT_TRUE(FList.LoadFromAnyFile(breaks)) << qPrintable(FList.LastError());
    EXPECT_EQ(FList.FilePathsAsStrings(), QStringList{QStringLiteral("/m/only.mp3")});
    // The notice about the cut from the load before must be cleared by a load that took
    // everything.
    EXPECT_TRUE(FList.LastError().isEmpty()) << qPrintable(FList.LastError());

    // Nesting that no playlist format has is refused, before the end.
    const QByteArray deep = "<?xml version=\"1.0\"?><playlist><trackList><track><location>/m/a.mp3</location>"
                            "</track></trackList>" + QByteArray("<x>").repeated(MaxXmlDepth) + "</playlist>";
    // The unclosed x elements sit inside playlist, so the depth passes MaxXmlDepth. The reader
    // must stop there: going on, it would meet the mismatched end tag and report bad XML instead.
    // The valid location read earlier must not reach the list.
    const QString deepFile = writeFile(QStringLiteral("deep.xspf"), deep);
    FList.AssignList({QStringLiteral("/keep.mp3")});
    EXPECT_FALSE(FList.LoadFromAnyFile(deepFile));
    EXPECT_TRUE(FList.LastError().contains(deepFile)) << qPrintable(FList.LastError());
    EXPECT_TRUE(FList.LastError().contains(QStringLiteral("nested more than %1 deep").arg(MaxXmlDepth)))
        << qPrintable(FList.LastError());
    EXPECT_EQ(FList.FilePathsAsStrings(), QStringList{QStringLiteral("/keep.mp3")});
}

TEST_F(PlaylistTest, ItemsKeepTheirNamesAndOrder)
{
    // Adding returns the index of the new item, or -1 for a path of nothing but white space, which
    // adds no item.
    EXPECT_EQ(FList.AddPlaylistItemPath(QStringLiteral(" \t\n")), -1);
    EXPECT_EQ(FList.AddPlaylistItemPath(QStringLiteral("/m/a.mp3")), 0);
    EXPECT_EQ(FList.AddPlaylistItemPath(QStringLiteral("http://radio/live")), 1);
    EXPECT_EQ(FList.AddPlaylistItemPath(QStringLiteral("/m/b.ogg")), 2);
    // A file is shown by its last path part, a stream by its whole URL.
    EXPECT_EQ(FList.FileNamesAsStrings(), QStringList({"a.mp3", "http://radio/live", "b.ogg"}));
    EXPECT_TRUE(FList.PlayListItem(1)->IsMMProtocol);
    EXPECT_EQ(FList.IndexOfItem(FList.PlayListItem(2)), 2);
    FList.RemovePlaylistItem(1);
    // An index past the end is ignored here, and gives nullptr from PlayListItem and false from
    // LoadTags.
    FList.RemovePlaylistItem(7);
    EXPECT_EQ(FList.FilePathsAsStrings(), QStringList({"/m/a.mp3", "/m/b.ogg"}));
    EXPECT_EQ(FList.PlayListItem(2), nullptr);
    EXPECT_FALSE(FList.LoadTags(5));
    // True only says that the item exists. The test never made /m/a.mp3, so no tags are found and
    // IsTagsLoaded stays false.
    EXPECT_TRUE(FList.LoadTags(0));
    EXPECT_FALSE(FList.PlayListItem(0)->IsTagsLoaded);
}

TEST_F(PlaylistTest, M3UIsWrittenWithInfoLinesAndReadBack)
{
    // The three files cover the forms of an info line: artist and title, title alone without the
    // dash, and the file name when there are no tags. Lengths are in whole seconds, so 61000 ms
    // become 61 and the tiny mp3 gets 0. The stream gets no info line.
    const QString tagged = writeFile(QStringLiteral("t.wav"), SilentWav(61000));
    Tag(tagged, "A", "T");
    const QString titleOnly = writeFile(QStringLiteral("o.wav"), SilentWav(2000));
    Tag(titleOnly, "", "Only");
    const QString bare = writeFile(QStringLiteral("a.mp3"), SilentMp3(3));
    FList.AssignList({tagged, titleOnly, bare, QStringLiteral("http://radio/x")});

    // The name has no extension, so .m3u8 is added, and PlaylistPath must report the name really
    // written.
    ASSERT_TRUE(FList.SaveToM3U(pathOf(QStringLiteral("list")), true, false, true, true)) << qPrintable(FList.LastError());
    const QString saved = pathOf(QStringLiteral("list.m3u8"));
    EXPECT_EQ(FList.PlaylistPath(), saved);
    const QByteArray expected = QByteArray("#EXTM3U\r\n#EXTINF:61,A - T\r\n" + tagged.toUtf8() + "\r\n#EXTINF:2,Only\r\n" +
                                titleOnly.toUtf8() + "\r\n#EXTINF:0,a.mp3\r\n" + bare.toUtf8() +
                                "\r\nhttp://radio/x\r\n");
    EXPECT_EQ(Contents(saved), expected);

    // These flags give a byte order mark and bare paths: the first path follows the mark directly,
    // with no #EXTM3U or info line between.
    ASSERT_TRUE(FList.SaveToM3U(pathOf(QStringLiteral("bom.m3u8")), true, true, false, true));
    EXPECT_TRUE(Contents(pathOf(QStringLiteral("bom.m3u8"))).startsWith(QByteArray("\xEF\xBB\xBF" + tagged.toUtf8() + "\r\n")));
    ASSERT_TRUE(FList.SaveToFile(pathOf(QStringLiteral("plain.txt")), TPlaylistEncoding::Utf8));

    const QStringList paths = FList.FilePathsAsStrings();
    for (const char *name : {"list.m3u8", "bom.m3u8"}) {
        // A fresh manager makes sure the paths come from the file. In bom.m3u8 the mark must not
        // stick to the first path.
        TQMPlaylistManager other;
        ASSERT_TRUE(other.LoadFromAnyFile(pathOf(QLatin1String(name)))) << name;
        EXPECT_EQ(other.FilePathsAsStrings(), paths) << name;
    }
    EXPECT_EQ(Contents(pathOf(QStringLiteral("plain.txt"))), QString(paths.join("\r\n") + "\r\n").toUtf8());
}

TEST_F(PlaylistTest, XSPFIsWrittenWithFileUrlsAndReadBack)
{
    const QString tagged = writeFile(QStringLiteral("my music/t.wav"), SilentWav(3000));
    Tag(tagged, "Artist", "Title");
    // The name is put together as bytes because \xE9 alone is not valid UTF-8, then turned back
    // into text. The ampersand and angle brackets also have to survive XML escaping.
    const QString odd = platform::FileNameToText(platform::TextToFileName(path()) + "/odd\xE9 & <x>.mp3");
    FList.AssignList({tagged, odd, QStringLiteral("/home/u/my music/b.mp3")});
    // Another extension is not replaced: mix.list becomes mix.list.xspf, and the list's title is
    // the name without the added part.
    ASSERT_TRUE(FList.SaveToXSPF(pathOf(QStringLiteral("mix.list")), true)) << qPrintable(FList.LastError());
    const QByteArray xml = Contents(pathOf(QStringLiteral("mix.list.xspf")));
    EXPECT_TRUE(xml.contains("<playlist xmlns=\"http://xspf.org/ns/0/\" version=\"1\">")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<title>mix.list</title>"));
    EXPECT_TRUE(xml.contains("<location>file:///home/u/my%20music/b.mp3</location>"));
    // Compared with its line breaks and indentation, so a change of layout fails here too. The
    // duration is in milliseconds, unlike the seconds in an M3U info line.
    EXPECT_TRUE(xml.contains("<title>Title</title>\n            <creator>Artist</creator>\n"
                             "            <duration>3000</duration>"))
        << xml.toStdString();
    // Without tags the file name serves as the title.
    EXPECT_TRUE(xml.contains("<title>b.mp3</title>"));

    TQMPlaylistManager other;
    ASSERT_TRUE(other.LoadFromAnyFile(pathOf(QStringLiteral("mix.list.xspf")))) << qPrintable(other.LastError());
    EXPECT_EQ(other.FilePathsAsStrings(), FList.FilePathsAsStrings());
}

TEST_F(PlaylistTest, FailedWriteNamesTheFileAndKeepsTheOldOne)
{
    // A plain file stands where the path needs a folder, so nothing can be created beneath it,
    // whatever rights the test runs with.
    writeFile(QStringLiteral("blocker"), "a file, not a folder");
    FList.AssignList({QStringLiteral("/m/a.mp3")});
    const QString target = pathOf(QStringLiteral("blocker/list.m3u8"));
    EXPECT_FALSE(FList.SaveToM3U(target, true, false, false, false));
    EXPECT_TRUE(FList.LastError().contains(target)) << qPrintable(FList.LastError());
    EXPECT_FALSE(FList.SaveToXSPF(pathOf(QStringLiteral("blocker/x")), true));
    EXPECT_EQ(Contents(pathOf(QStringLiteral("blocker"))), QByteArray("a file, not a folder"));
}

} // namespace
