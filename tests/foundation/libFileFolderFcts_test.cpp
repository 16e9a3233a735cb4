/*
 * Checks the file and folder helpers in two ways: text functions for sizes, paths and masks run
 * through tables of input and expected output, and disk functions work on real files, links, pipes
 * and folders made in a temporary folder. Some tests change state shared by the whole process,
 * namely the default locale, a unit text, environment variables and TMPDIR, and put it back
 * because later tests run in the same process. The listing tests build small trees, and the
 * clean-up test starts a second process.
 */
#include "foundation/libFileFolderFcts.h"

#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace foundation;

// Readable failure messages.
void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

QByteArray Native(const QString &Path)
{
    return QFile::encodeName(Path);
}

// Uses lstat, so a link reports its own mode and not its target's. The mask 07777 drops the file
// type and keeps the permission bits; -1 stands for a path that cannot be examined.
int ModeOf(const QString &Path)
{
    struct stat st {};
    return ::lstat(Native(Path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Gives repeatable data whose i / 251 term keeps it from recurring every 256 bytes: byte 0 is 0,
// while byte 256 is (1792 + 1) & 0xff = 1. Blocks compared at a wrong offset therefore do not pass
// for equal so easily.
QByteArray Pattern(qsizetype Size)
{
    QByteArray data(Size, Qt::Uninitialized);
    for (qsizetype i = 0; i < Size; ++i)
        data[i] = char((i * 7 + i / 251) & 0xff);
    return data;
}

// Points the system temporary folder elsewhere for one test.
class TmpDirOverride {
public:
    explicit TmpDirOverride(const QString &Dir)
        : FOld(qgetenv("TMPDIR")), FHadOld(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", Native(Dir));
    }
    ~TmpDirOverride()
    {
        if (FHadOld)
            qputenv("TMPDIR", FOld);
        else
            qunsetenv("TMPDIR");
    }

private:
    QByteArray FOld;
    // Kept apart from the value because an unset variable and an empty one both read as an empty
    // array; the destructor must unset the first and restore the second.
    bool FHadOld;
};

} // namespace

TEST(FormatFileSize, UnitsAndLocaleTexts)
{
    // Units 0 to 4 force B, KB, MB, GB and TB; -1 picks the unit from the size, and so does 7,
    // which lies outside that range. A forced unit does not move on as the number grows: 1234 GB
    // in MB is 1234 * 1024 = 1,263,616.
    const struct {
        int unit;
        double bytes;
        const char *text;
    } cases[] = {
        {-1, 1024, "1,024 B"},           // the automatic unit stays in bytes at exactly 1024
        {-1, 1025, "1 KB"},              // and moves on just above it
        {-1, std::pow(2.0, 60), "1,024 PB"}, // never beyond PB
        {-1, 0, "0 B"},
        {-1, 1536, "1.5 KB"},
        {7, 5.5 * 1024 * 1024, "5.5 MB"},
        {0, 0, "0 B"},
        {0, 1234567, "1,234,567 B"},
        {1, 1536, "1.5 KB"},
        {1, 1024 * 1024 * 3, "3,072 KB"},
        {2, 1024.0 * 1024 * 1024 * 1234, "1,263,616 MB"},
        {3, 1024.0 * 1024 * 1024 * 1.25, "1.3 GB"}, // one decimal at most, rounded
        {4, 1024.0 * 1024 * 1024 * 1024 * 2, "2 TB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatFileSize(c.unit, c.bytes), QString::fromLatin1(c.text)) << c.unit << " " << c.bytes;

    // Default-constructed, this holds the default locale now in force, so that the German one set
    // next can be undone.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatFileSize(-1, 1536), QStringLiteral("1,5 KB"));
    EXPECT_EQ(FormatFileSize(0, 1234567), QStringLiteral("1.234.567 B"));
    QLocale::setDefault(previous);

    const QString savedKB = SizeUnitKB;
    SizeUnitKB = QStringLiteral("Ko");
    EXPECT_EQ(FormatFileSize(1, 2048), QStringLiteral("2 Ko"));
    SizeUnitKB = savedKB;
}

TEST(ResolveRelativePath, CollapsesSegmentsWithoutLeavingTheRoot)
{
    // A ".." cancels the segment before it and stays when there is none: a/b/../../c loses both a
    // and b, while ../x/.. loses just x. A drive letter, or a server with its share, counts as a
    // root that is not climbed past. In name./x the first part merely ends in a dot, so it is no
    // dot segment.
    const struct {
        const char *path;
        const char *resolved;
    } cases[] = {
        {"C:\\a\\b\\..\\c\\.\\d", "C:\\a\\c\\d"},
        {"a/b/../../c", "c"},
        {"../x/..", ".."},
        {"../../a", "../../a"},
        {"/home/u/./docs/../x", "/home/u/x"},
        {"/a/../../b", "/b"},  // an absolute path never climbs above "/"
        {"/../etc", "/etc"},
        {"/a/..", "/"},
        {"/a/../..", "/"},
        {"C:\\..\\x", "C:\\x"},
        {"\\\\server\\share\\..\\x", "\\\\server\\share\\x"},
        {"/a/b/.", "/a/b"},
        {"a..b", "a..b"},      // no "./" nor "/.": unchanged
        {"..", ".."},
        {"x/y", "x/y"},
        {"", ""},
        {"   ", "   "},
        {"name./x", "name./x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ResolveRelativePath(QString::fromUtf8(c.path)), QString::fromUtf8(c.resolved)) << c.path;
}

TEST(ApplyNameMask, FillsTheMaskFromTheSourceName)
{
    const struct {
        const char *source;
        const char *mask;
        const char *result;
    } cases[] = {
        {"/src/readme.txt", "/out/*.bak", "/out/readme.bak"},
        {"/src/readme.txt", "/out/???", "/out/rea"},
        {"/src/readme.txt", "/out/x.*", "/out/x.txt"},
        {"/src/readme.txt", "/out/*.*", "/out/readme.txt"},
        {"/src/readme.txt", "/out/????????????", "/out/readme"},
        {"/src/.profile", "/out/???", "/out/"},
        {"/src/.profile", "/out/*.*", "/out/.profile"},
        {"/src/archive.tar.gz", "/out/*.zip", "/out/archive.tar.zip"},
        {"inner\\dir\\note.md", "/out/*-copy.*", "/out/note-copy.md"},
        {"/src/readme.txt", "*.bak", "readme.bak"},    // no folder part: stays relative
        {"/src/wh?t.txt", "/out/*.bak", "/out/wh?t.bak"}, // wildcards in the name stay literal
        {"/src/a.b*c", "/out/x.*", "/out/x.b*c"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ApplyNameMask(QString::fromUtf8(c.source), QString::fromUtf8(c.mask)), QString::fromUtf8(c.result))
            << c.source << " " << c.mask;
}

TEST(PathTexts, AbsoluteInvalidCharactersAndEnvironment)
{
    const struct {
        const char *path;
        bool absolute;
    } absolutes[] = {{"/", true}, {"/x", true}, {"x", false}, {"", false}, {"./x", false}, {"C:\\x", false}};
    for (const auto &c : absolutes)
        EXPECT_EQ(IsAbsolutePath(QString::fromUtf8(c.path)), c.absolute) << c.path;

    // Separators stay, and so does the colon directly after a drive letter, but a later colon is
    // replaced. The tab in the next case survives, whereas MakeValidFileName replaces separators
    // and the control character 1 as well.
    EXPECT_EQ(ReplaceInvalidPathChars(QStringLiteral("C:\\a:b"), u'_'), QStringLiteral("C:\\a_b"));
    EXPECT_EQ(
        ReplaceInvalidPathChars(QStringLiteral("/d/\"a*b<c>d?e|f:g\t"), u'_'), QStringLiteral("/d/_a_b_c_d_e_f_g\t"));
    EXPECT_EQ(MakeValidFileName(QStringLiteral("a/b\\c:d*e?f\"g<h>i|j\x01k.txt")),
        QStringLiteral("a_b_c_d_e_f_g_h_i_j_k.txt"));
    EXPECT_EQ(MakeValidFileName(QStringLiteral("Résumé (1).txt")), QStringLiteral("Résumé (1).txt"));

    qputenv("QM_TEST_DIR", "/data/x");
    qunsetenv("QM_TEST_UNSET");
    // An unknown name is left as written, and its closing percent sign can still open the next
    // one: in %QM_TEST_UNSET%QM_TEST_DIR% the second and third signs enclose QM_TEST_DIR, which
    // gives %QM_TEST_UNSET/data/x. Outer blanks are cut, and shell syntax passes through as plain
    // text.
    const struct {
        const char *text;
        const char *expanded;
    } expansions[] = {
        {"  /plain/path  ", "/plain/path"},
        {"%QM_TEST_DIR%/sub", "/data/x/sub"},
        {" %QM_TEST_DIR%%QM_TEST_DIR% ", "/data/x/data/x"},
        {"%QM_TEST_UNSET%/a", "%QM_TEST_UNSET%/a"},
        {"%QM_TEST_UNSET%QM_TEST_DIR%", "%QM_TEST_UNSET/data/x"},
        {"100%", "100%"},
        {"$(rm -rf x)%QM_TEST_DIR%", "$(rm -rf x)/data/x"},
    };
    for (const auto &c : expansions)
        EXPECT_EQ(ExpandEnvironmentPath(QString::fromUtf8(c.text)), QString::fromUtf8(c.expanded)) << c.text;
    qunsetenv("QM_TEST_DIR");
}

using FileFunctions = TempDirTest;

TEST_F(FileFunctions, CheckOrCreateFolderAnswersWhatItFoundOrMade)
{
    const QString file = writeFile(QStringLiteral("file"), "x");
    const QString folder = makeDir(QStringLiteral("folder"));
    // The answers are 0 for a folder just made along with its missing parents, 1 for a folder
    // already there, 2 for a file of that name, and 3 when no folder can be made, as for an empty
    // path or one below a file.
    const struct {
        QString path;
        int answer;
    } cases[] = {
        {file, 2},
        {folder, 1},
        {pathOf(QStringLiteral("new/deeper/still")), 0},
        {pathOf(QStringLiteral("file/below")), 3},
        {QString(), 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckOrCreateFolder(c.path), c.answer) << c.path.toStdString();
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("new/deeper/still"))).isDir());
    EXPECT_TRUE(QFileInfo(file).isFile());
}

TEST_F(FileFunctions, SizesLinksAndVolumes)
{
    const QString file = writeFile(QStringLiteral("five"), "12345");
    const QString folder = makeDir(QStringLiteral("dir"));
    const QString link = pathOf(QStringLiteral("link"));
    const QString dangling = pathOf(QStringLiteral("dangling"));
    const QString hard = pathOf(QStringLiteral("hard"));
    ASSERT_EQ(::symlink(Native(file).constData(), Native(link).constData()), 0);
    ASSERT_EQ(::symlink("nowhere", Native(dangling).constData()), 0);
    const QString single = writeFile(QStringLiteral("single"), "1");
    ASSERT_EQ(::link(Native(file).constData(), Native(hard).constData()), 0);

    // Sizes follow a link, giving 5 for the link and 0 for the dangling one, whereas HasHardLinks
    // judges the link itself: it answers false although the target has two names. For folders and
    // missing paths the second argument of GetFindFileSize turns -1 into 0.
    const struct {
        QString path;
        qint64 size;
        qint64 sizeOrZero;
        bool reparse;
        bool hardLinks;
    } cases[] = {
        {file, 5, 5, false, true},
        {hard, 5, 5, false, true},
        {single, 1, 1, false, false},
        {link, 5, 5, true, false},
        {dangling, 0, 0, true, false},
        {folder, -1, 0, false, false},
        {pathOf(QStringLiteral("missing")), -1, 0, false, false},
    };
    for (const auto &c : cases) {
        const std::string name = c.path.toStdString();
        EXPECT_EQ(GetFindFileSize(c.path, false), c.size) << name;
        EXPECT_EQ(GetFindFileSize(c.path, true), c.sizeOrZero) << name;
        EXPECT_EQ(IsReparsePoint(c.path), c.reparse) << name;
        EXPECT_EQ(HasHardLinks(c.path), c.hardLinks) << name;
        EXPECT_EQ(GetLongFileName(c.path), c.path);
        EXPECT_EQ(GetShortFileName(c.path), c.path);
    }

    struct stat root {}, proc {};
    // A mount point shows as a change of device number between a folder and its parent. The check
    // runs only where /proc really is a separate device from the root.
    if (::stat("/", &root) == 0 && ::stat("/proc", &proc) == 0 && root.st_dev != proc.st_dev) {
        EXPECT_TRUE(IsReparsePoint(QStringLiteral("/proc"))) << "a mount point";
    }
    EXPECT_FALSE(IsReparsePoint(QStringLiteral("/")));

    qint64 total = -7, free = -7;
    ASSERT_TRUE(GetDiskSpace(path(), total, free));
    EXPECT_GT(total, 0);
    EXPECT_GE(total, free);
    EXPECT_GE(GetFreeDiskSpace(path()), 0);
    EXPECT_TRUE(IsDriveReady(QStringLiteral("/")));

    // Nothing can exist below a regular file, so the query fails; a failing query must leave the
    // caller's numbers untouched, which the preset -7 makes visible.
    const QString notAFolder = file + QStringLiteral("/x");
    qint64 untouchedTotal = -7, untouchedFree = -7;
    EXPECT_FALSE(GetDiskSpace(notAFolder, untouchedTotal, untouchedFree));
    EXPECT_EQ(untouchedTotal, -7);
    EXPECT_EQ(untouchedFree, -7);
    EXPECT_EQ(GetFreeDiskSpace(notAFolder), -1);
    EXPECT_FALSE(IsDriveReady(notAFolder));
    EXPECT_FALSE(IsDriveReady(QString()));
}

TEST_F(FileFunctions, FilesHaveSameContentComparesEveryByte)
{
    const QByteArray big = Pattern(3 * 1024 * 1024);
    QByteArray changed = big;
    // Flips the lowest bit of the byte at offset 1,052,897. Size and first mebibyte stay equal, so
    // a comparison that stopped after an early block would wrongly answer true.
    changed[1024 * 1024 + 4321] = char(changed[1024 * 1024 + 4321] ^ 1);
    const QString empty1 = writeFile(QStringLiteral("e1"));
    const QString empty2 = writeFile(QStringLiteral("e2"));
    const QString original = writeFile(QStringLiteral("big"), big);
    const QString copy = writeFile(QStringLiteral("copy"), big);
    const QString other = writeFile(QStringLiteral("changed"), changed);
    const QString longer = writeFile(QStringLiteral("longer"), big + "!");

    const struct {
        QString a;
        QString b;
        bool same;
    } cases[] = {
        {empty1, empty2, true}, {original, copy, true},   {original, other, false},
        {original, longer, false}, {longer, original, false}, {empty1, original, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FilesHaveSameContent(c.a, c.b), c.same) << c.a.toStdString() << " " << c.b.toStdString();
}

TEST_F(FileFunctions, FilesHaveSameContentRaisesInsteadOfGuessing)
{
    // An empty partner is the telling case: code that took a failed open or read for zero bytes
    // would find the two files equal.
    const QString empty = writeFile(QStringLiteral("empty"));
    const QString fifo = pathOf(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(Native(fifo).constData(), 0600), 0);

    EXPECT_THROW(FilesHaveSameContent(empty, pathOf(QStringLiteral("missing"))), EFOpenError);
    EXPECT_THROW(FilesHaveSameContent(path(), empty), EFOpenError);
    // A pipe would block the comparison for ever.
    EXPECT_THROW(FilesHaveSameContent(fifo, empty), EFOpenError);
    // Opens fine, but reading at offset 0 fails: never "same".
    EXPECT_THROW(FilesHaveSameContent(QStringLiteral("/proc/self/mem"), empty), EReadError);
}

TEST_F(FileFunctions, TemporaryFoldersArePrivateAndCreatedAtomically)
{
    const QString system = makeDir(QStringLiteral("sys"));
    const QString elsewhere = makeDir(QStringLiteral("elsewhere"));
    const TmpDirOverride tmp(system);
    const QString expected = system + QStringLiteral("/QMTmp-") + QString::number(::geteuid());
    EXPECT_EQ(GetSystemTempFolder(), system + u'/');

    // Somebody placed a link where our folder goes: it is not used.
    ASSERT_EQ(::symlink(Native(elsewhere).constData(), Native(expected).constData()), 0);
    // With a link in the way the answer falls back to the system folder. Going through the link
    // would put files into elsewhere, which must still be empty at the end.
    EXPECT_EQ(GetAppTempFolder(), system + u'/');
    ASSERT_EQ(::unlink(Native(expected).constData()), 0);

    // A folder of ours left too open is tightened.
    ASSERT_EQ(::mkdir(Native(expected).constData(), 0755), 0);
    // Needed after mkdir because the umask cuts the mode given there: under a umask of 077 the
    // folder would start as 0700 and there would be nothing to tighten.
    ASSERT_EQ(::chmod(Native(expected).constData(), 0755), 0);
    EXPECT_EQ(GetAppTempFolder(), expected + u'/');
    EXPECT_EQ(ModeOf(expected), 0700);

    // Removed behind our back (a temp cleaner): made again.
    ASSERT_TRUE(QDir(expected).removeRecursively());
    EXPECT_EQ(GetAppTempFolder(), expected + u'/');
    EXPECT_EQ(ModeOf(expected), 0700);

    const QString unique1 = CreateUniqueTempFolder();
    const QString unique2 = CreateUniqueTempFolder();
    EXPECT_NE(unique1, unique2);
    for (const QString &unique : {unique1, unique2}) {
        EXPECT_TRUE(unique.startsWith(expected + QStringLiteral("/Tmp"))) << unique.toStdString();
        EXPECT_TRUE(QFileInfo(unique).isDir());
        EXPECT_EQ(ModeOf(unique), 0700);
    }

    const QString temp1 = GetTempFileNameIn(unique1, QStringLiteral("QMO"));
    const QString temp2 = GetTempFileNameIn(unique1 + u'/', QStringLiteral("QMO"));
    EXPECT_NE(temp1, temp2);
    for (const QString &temp : {temp1, temp2}) {
        const QFileInfo info(temp);
        EXPECT_TRUE(info.isFile());
        // The file already exists, without content: creating it is what reserves the name against
        // a second caller.
        EXPECT_EQ(info.size(), 0);
        EXPECT_EQ(info.absolutePath(), unique1);
        EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("QMO")));
        EXPECT_TRUE(info.fileName().endsWith(QStringLiteral(".tmp")));
    }
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    const QString file = writeFile(QStringLiteral("plain"));
    EXPECT_THROW(GetTempFileNameIn(file, QStringLiteral("QMO")), EFCreateError);
}

// A killed run leaves its staging folders behind; the next start removes
// them, but only while no other run (a viewer, a tool) might still read one.
TEST_F(FileFunctions, TempFoldersOfEndedRunsGoOnlyWhenNoOtherRunIsAlive)
{
    const QString system = makeDir(QStringLiteral("sys"));
    const QString elsewhere = makeDir(QStringLiteral("elsewhere"));
    const QString kept = writeFile(QStringLiteral("elsewhere/kept"), "kept");
    const TmpDirOverride tmp(system);
    const QString left = CreateUniqueTempFolder();
    ASSERT_TRUE(QDir(left).mkpath(QStringLiteral("deep/er")));
    QFile part(left + QStringLiteral("/deep/er/big.part"));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.close();
    // Comes with a trailing slash, so names can be appended directly. The two entries added next
    // must outlive the clean-up: TmpLinked has the prefix but is a link, and Other is a real
    // folder without the prefix.
    const QString app = GetAppTempFolder();
    ASSERT_TRUE(QFile::link(elsewhere, app + QStringLiteral("TmpLinked")));
    ASSERT_TRUE(QDir(app).mkdir(QStringLiteral("Other")));

    // A second run of this very executable is alive.
    const pid_t other = ::fork();
    // A forked child runs the same executable and so counts as a second run. A failed fork answers
    // -1 and must end the test here, because kill with -1 signals every process the user may
    // signal.
    ASSERT_GE(other, 0);
    // The child sleeps until it is killed. It must not return into the test, where it would go on
    // with assertions and destructors on copies of the parent's state.
    if (other == 0) {
        ::pause();
        ::_exit(0);
    }
    EXPECT_EQ(RemoveTempFoldersOfEndedRuns(), 0);
    EXPECT_TRUE(QFileInfo::exists(left));
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);

    // The child has been killed and also waited for, since an ended process stays in the process
    // table until waitpid collects it. One folder goes, with its nested content; the calling
    // process does not count as another run.
    EXPECT_EQ(RemoveTempFoldersOfEndedRuns(), 1);
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(QFileInfo(app + QStringLiteral("TmpLinked")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_TRUE(QFileInfo(app + QStringLiteral("Other")).isDir());
}

// A link put in place of the new file under its name (another user's trick
// in a shared folder) is not followed: the data reach the file created.
TEST_F(FileFunctions, ANewTemporaryFileIsWrittenThroughItsOwnHandle)
{
    const QString victim = writeFile(QStringLiteral("victim"), "keep me");
    QFile temp;
    const QString name = CreateTempFileIn(temp, path(), QStringLiteral("QM_"));
    ASSERT_TRUE(temp.isOpen());
    EXPECT_TRUE(QFileInfo(name).fileName().startsWith(QStringLiteral("QM_")));
    EXPECT_TRUE(name.endsWith(QStringLiteral(".tmp")));
    const QString link = pathOf(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(victim, link));
    // Swaps the link in under the temporary name in one step. From here the name leads to victim,
    // while the open handle still holds the file first created.
    ASSERT_EQ(::rename(Native(link).constData(), Native(name).constData()), 0);

    ASSERT_EQ(temp.write("dropped"), 7);
    // QFile buffers what is written, so without the flush fstat could still report 0 bytes. The
    // handle is asked because the name now reaches another file.
    ASSERT_TRUE(temp.flush());
    struct stat written {};
    ASSERT_EQ(::fstat(temp.handle(), &written), 0);
    EXPECT_EQ(written.st_size, 7);
    temp.close();
    QFile victimFile(victim);
    ASSERT_TRUE(victimFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(victimFile.readAll(), QByteArray("keep me"));

    QFile failed;
    EXPECT_THROW(CreateTempFileIn(failed, victim, QStringLiteral("QM_")), EFCreateError);
    EXPECT_FALSE(failed.isOpen());
}

TEST(UserAndVolumeFacts, AnswerForThisProcess)
{
    EXPECT_EQ(IsUserAdmin(), ::geteuid() == 0);
    EXPECT_FALSE(ShortNamesEnabled(QStringLiteral("/")));
    EXPECT_FALSE(IsOnlineOnlyFile(QStringLiteral("/")));
}

class FolderListing : public TempDirTest {
protected:
    // Mixed case, folders beside files and leading dots give sorting, masks and the hidden flag
    // something to tell apart: by byte value B would come before a.
    void SetUp() override
    {
        makeDir(QStringLiteral("B"));
        makeDir(QStringLiteral("a"));
        makeDir(QStringLiteral(".hid"));
        writeFile(QStringLiteral("c.txt"));
        writeFile(QStringLiteral("A.TXT"));
        writeFile(QStringLiteral("b.log"));
        writeFile(QStringLiteral(".h.txt"));
    }
};

TEST_F(FolderListing, FoldersFirstThenFilesEachSortedWithoutCase)
{
    // The mask *.* also matches names without a dot, such as a and B, and case is ignored. With
    // ?.TxT the file .h.txt stays out even when hidden entries are wanted, since two characters
    // stand before its last dot.
    const struct {
        const char *mask;
        bool folders;
        bool hidden;
        bool files;
        QStringList expected;
    } cases[] = {
        {"*", true, false, true, {"a", "B", "A.TXT", "b.log", "c.txt"}},
        {"*.*", true, true, true, {".hid", "a", "B", ".h.txt", "A.TXT", "b.log", "c.txt"}},
        {"*.txt", true, false, true, {"A.TXT", "c.txt"}},
        {"?.TxT", true, true, true, {"A.TXT", "c.txt"}},
        {"*", false, false, true, {"A.TXT", "b.log", "c.txt"}},
        {"*", true, false, false, {"a", "B"}},
        {"nothing*", true, true, true, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetFolderContent(path(), QString::fromLatin1(c.mask), c.folders, nullptr, c.hidden, false, c.files),
                  c.expected)
            << c.mask;

    EXPECT_EQ(GetFolderContent(path() + u'/', QStringLiteral("*.log"), true, nullptr, false, true, true),
              QStringList{pathOf(QStringLiteral("b.log"))});
    EXPECT_TRUE(
        GetFolderContent(pathOf(QStringLiteral("missing")), QStringLiteral("*"), true, nullptr, true, true, true)
            .isEmpty());
}

TEST_F(FolderListing, ProgressCanStopTheListing)
{
    int calls = 0;
    int lastTotal = 0;
    // The callback gets running totals. Setting Stop in the second call ends the listing with the
    // two entries found so far, not with an empty result.
    const auto stopAfterTwo = [&](const QString &Folder, int Folders, int Files, bool &Stop) {
        EXPECT_EQ(Folder, path());
        ++calls;
        lastTotal = Folders + Files;
        Stop = calls == 2;
    };
    const QStringList listed = GetFolderContent(path(), QStringLiteral("*"), true, stopAfterTwo, false, false, true);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(lastTotal, 2);
    EXPECT_EQ(listed.size(), 2);
}

TEST_F(FileFunctions, RecursiveListingEndsOnLinkCycles)
{
    writeFile(QStringLiteral("root/c.txt"));
    writeFile(QStringLiteral("root/a/g.log"));
    writeFile(QStringLiteral("root/a/b/f.txt"));
    writeFile(QStringLiteral("root/.h/secret.txt"));
    const QString root = pathOf(QStringLiteral("root"));
    // Both links lead back up: ../.. seen from root/a/b is root, and loop names root by its full
    // path. Entering either would walk the tree without end.
    ASSERT_EQ(::symlink("../..", Native(root + QStringLiteral("/a/b/up")).constData()), 0);
    ASSERT_EQ(::symlink(Native(root).constData(), Native(root + QStringLiteral("/a/loop")).constData()), 0);

    QStringList walked;
    const auto record = [&](const QString &Folder, int Folders, int Files, bool &) {
        EXPECT_EQ(Folders + Files, 0);
        walked.append(Folder);
    };
    // The result is ordered by path and not folders first: f.txt stands before the folder link up.
    // The folder .h is missing along with its content because hidden entries were not asked for.
    const QStringList all = GetFolderContentRecursive(root, QStringLiteral("*"), true, record, false, true);
    EXPECT_EQ(all, QStringList({root + QStringLiteral("/a"), root + QStringLiteral("/a/b"),
                                root + QStringLiteral("/a/b/f.txt"), root + QStringLiteral("/a/b/up"),
                                root + QStringLiteral("/a/g.log"), root + QStringLiteral("/a/loop"),
                                root + QStringLiteral("/c.txt")}));
    // Every real folder walked once; the links back up are listed, not entered.
    EXPECT_EQ(walked, QStringList({root, root + QStringLiteral("/a"), root + QStringLiteral("/a/b")}));

    // A file mask still finds files in folders whose names do not match it.
    EXPECT_EQ(GetFolderContentRecursive(root, QStringLiteral("*.TXT"), true, nullptr, false, true),
              QStringList({root + QStringLiteral("/a/b/f.txt"), root + QStringLiteral("/c.txt")}));
    EXPECT_EQ(GetFolderContentRecursive(root, QStringLiteral("*.txt"), false, nullptr, true, true),
              QStringList({root + QStringLiteral("/.h/secret.txt"), root + QStringLiteral("/a/b/f.txt"),
                           root + QStringLiteral("/c.txt")}));

    // Stopping at the first announcement still returns the entries of root itself, but a is not
    // entered, so nothing below it appears.
    const auto stopAtOnce = [](const QString &, int, int, bool &Stop) { Stop = true; };
    EXPECT_EQ(GetFolderContentRecursive(root, QStringLiteral("*"), true, stopAtOnce, false, true),
              QStringList({root + QStringLiteral("/a"), root + QStringLiteral("/c.txt")}));
}

// A path whose names are not UTF-8 reaches the very file, not one whose name
// Qt would make of it.
TEST_F(FileFunctions, PathsThatAreNotUtf8ReachTheSameFile)
{
    // A lone byte E9 is not valid UTF-8, so an ordinary conversion would lose it; the text made
    // here has to lead back to that same byte.
    const QString e9 = platform::FileNameToText("\xe9");
    const QString file = writeFile("dir" + e9 + "/five" + e9, "12345");
    const QString folder = pathOf("dir" + e9);
    EXPECT_EQ(GetFindFileSize(file, false), 5);
    EXPECT_EQ(GetFindFileSize(folder, false), -1);
    EXPECT_FALSE(IsReparsePoint(file));
    EXPECT_TRUE(IsDriveReady(folder));
    EXPECT_GE(GetFreeDiskSpace(folder), 0);

    // Compared, listed and made by the same bytes.
    EXPECT_TRUE(FilesHaveSameContent(file, writeFile("twin" + e9, "12345")));
    EXPECT_EQ(GetFolderContent(folder, QStringLiteral("*"), true, nullptr, false, false, true), QStringList{"five" + e9});
    EXPECT_EQ(GetFolderContentRecursive(path(), QStringLiteral("five*"), false, nullptr, false, true), QStringList{file});
    // A byte of the name is one character of a mask.
    EXPECT_TRUE(MaskMatches("five" + e9, QStringLiteral("FIVE?")));
    EXPECT_FALSE(MaskMatches("five" + e9, QStringLiteral("five??")));
    // Several masks may be given, parted by semicolons; the blank after one is ignored. Here *.doc
    // fails and a?.TXT matches without regard to case.
    EXPECT_TRUE(PathMatchSpec("a" + e9 + ".txt", QStringLiteral("*.doc; a?.TXT")));
    EXPECT_EQ(CheckOrCreateFolder(folder), 1);
    EXPECT_EQ(CheckOrCreateFolder(file), 2);
    const QString made = pathOf("made" + e9 + "/below" + e9);
    EXPECT_EQ(CheckOrCreateFolder(made), 0);
    EXPECT_TRUE(platform::IsFolderPath(made));
}
