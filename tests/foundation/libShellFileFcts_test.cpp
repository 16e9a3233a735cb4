/*
 * Runs the shell-style file functions against real files, processes and widgets, from MIME lookups
 * and application launching through copy, move and trash to folder dialogs, path completion and
 * mount lookups. A global environment first builds private desktop-entry and MIME databases, and
 * the application and trash tests read their expected values from that sandbox. The fixture-based
 * tests build their trees in the fixture's own folder, and many of them run as a sequence in which
 * later steps use the files earlier ones left. Results that come from child processes or worker
 * threads are polled for while the event loop runs. Slow mounts and a stall watch then check that
 * the waiting was not done on the window's thread.
 */
#include "foundation/libShellFileFcts.h"

#include "foundation/clsQMImageList.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uPathCompletionModel.h"
#include "foundation/uWorkWaitDialog.h"
#include "support/CompletionsOf.h"
#include "support/EventWait.h"
#include "support/SlowMount.h"
#include "support/StallWatch.h"
#include "support/TempDir.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListView>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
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
    // The result is a temporary at most call sites. Its constData() stays valid until the end of
    // the full expression, so it can be passed straight to a POSIX call but must not be stored as
    // a bare pointer.
    return QFile::encodeName(Path);
}

// Returns a marker text instead of failing, so a missing file never compares equal to an expected
// content and a failed comparison shows that the file was unreadable rather than empty.
QByteArray ContentOf(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QByteArray LinkContent(const QString &Path)
{
    // readlink does not follow the link and writes no terminating zero, so the byte array is built
    // from the returned length. A negative length, as for a path that is not a link, gives the
    // marker text instead.
    char buffer[4096];
    const ssize_t length = ::readlink(Native(Path).constData(), buffer, sizeof buffer);
    return length < 0 ? QByteArray("<no link>") : QByteArray(buffer, length);
}

bool WriteText(const QString &Path, const QByteArray &Content)
{
    // Parent folders are made on the way, so callers can name a deep path directly. A failure here
    // is not checked separately, because the open below then fails and the function returns false.
    // Empty content succeeds too, since 0 bytes written equals a size of 0.
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile file(Path);
    return file.open(QIODevice::WriteOnly) && file.write(Content) == Content.size();
}

// Waits for something a child process or a loader thread brings about; the
// test asserts on the outcome, never on the time it took.
template <typename Condition> bool WaitFor(Condition &&Done)
{
    // At most 600 rounds of 50 ms, about 30 seconds. qWait runs the event loop, which lets queued
    // answers from other threads arrive between two checks.
    for (int i = 0; i < 600 && !Done(); ++i)
        QTest::qWait(50);
    // The condition is evaluated once more for the result, so after a success it has run at least
    // twice. It must therefore be repeatable and still hold when asked again.
    return Done();
}

// The desktop-entry and MIME databases of these tests live in a private
// XDG_DATA_HOME / XDG_CONFIG_HOME, set before anything reads them: a test
// type with a registered handler script, and a test type without handler.
class XdgSandbox : public ::testing::Environment {
public:
    // Goes through Instance, which SetUp fills, so this and the two paths derived from it can be
    // used from test bodies but not from static initializers.
    static QString Root() { return Instance->FDir.path(); }
    static QString HandlerScript() { return Root() + QStringLiteral("/bin/qm-test-handler"); }
    static QString ArgumentsFile() { return Root() + QStringLiteral("/launch/args.txt"); }

    void SetUp() override
    {
        // Has to come first: Root() below dereferences it.
        Instance = this;
        const QString data = Root() + QStringLiteral("/data");
        const QString config = Root() + QStringLiteral("/config");
        qputenv("XDG_DATA_HOME", Native(data));
        qputenv("XDG_CONFIG_HOME", Native(config));
        // The three glob patterns give each test type its own extension. The desktop entries below
        // name only the first two types, which leaves .qmnone known to the MIME database but
        // without an application.
        ASSERT_TRUE(WriteText(data + QStringLiteral("/mime/packages/qm-test.xml"), R"(<?xml version="1.0"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-qmtest">
    <comment>Quillenmark test document</comment>
    <glob pattern="*.qmtest"/>
  </mime-type>
  <mime-type type="application/x-qmtest-later">
    <comment>Test document whose default is listed last</comment>
    <glob pattern="*.qmlater"/>
  </mime-type>
  <mime-type type="application/x-qmtest-none">
    <comment>Unhandled test document</comment>
    <glob pattern="*.qmnone"/>
  </mime-type>
</mime-info>
)"));
        // Writes its argument count and arguments, one a line, then moves the
        // file into place so that a reader never sees half of it.
        const QByteArray out = Native(ArgumentsFile());
        // For one argument /d/x the file holds "1", then "/d/x", each on its own line. The count
        // in front reveals a name that was split into several arguments. The doubled backslashes
        // leave \n for printf to interpret, and && keeps an incomplete file from being moved into
        // place.
        ASSERT_TRUE(WriteText(HandlerScript(),
            "#!/bin/sh\n"
            "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
                + out + ".part' && mv '" + out + ".part' '" + out + "'\n"));
        // WriteText creates an ordinary file, and the Exec lines start the script directly, so it
        // needs its execute bits.
        ASSERT_EQ(::chmod(Native(HandlerScript()).constData(), 0755), 0);
        // A shell redirection creates a file but not its folder, so the folder has to exist before
        // the handler first runs.
        QDir().mkpath(Root() + QStringLiteral("/launch"));
        // This entry alone carries an Icon line, which is the value the icon reference is compared
        // with. It has no publisher either, so that text is expected to stay empty.
        ASSERT_TRUE(WriteText(data + QStringLiteral("/applications/qmtest-handler.desktop"),
                              "[Desktop Entry]\nType=Application\nName=QM Test Handler\nIcon=qm-test-icon\n"
                              "Exec=" + Native(HandlerScript()) + " %f\n"
                              "MimeType=application/x-qmtest;application/x-qmtest-later;\n"));
        // A second application for the same two types, so that the order of the returned list can
        // be tested.
        ASSERT_TRUE(WriteText(data + QStringLiteral("/applications/qmtest-other.desktop"),
                              "[Desktop Entry]\nType=Application\nName=QM Other Handler\n"
                              "Exec=" + Native(HandlerScript()) + " %F\n"
                              "MimeType=application/x-qmtest;application/x-qmtest-later;\n"));
        // What installing desktop entries leaves behind (update-desktop-database).
        ASSERT_TRUE(WriteText(data + QStringLiteral("/applications/mimeinfo.cache"),
                              "[MIME Cache]\napplication/x-qmtest=qmtest-handler.desktop;qmtest-other.desktop;\n"
                              "application/x-qmtest-later=qmtest-handler.desktop;qmtest-other.desktop;\n"));
        // The cache above lists qmtest-handler first for both types, while here the later type
        // names qmtest-other as its default. A lookup that simply took the first cached entry
        // would pass for .qmtest and fail for .qmlater.
        ASSERT_TRUE(WriteText(config + QStringLiteral("/mimeapps.list"),
                              "[Default Applications]\napplication/x-qmtest=qmtest-handler.desktop\n"
                              "application/x-qmtest-later=qmtest-other.desktop\n"));
    }

private:
    // Does not own the object: the test framework does, once it is registered below.
    static inline XdgSandbox *Instance = nullptr;
    // Removes the whole sandbox from disk when the environment is destroyed, so paths under Root()
    // must not be used after that.
    QTemporaryDir FDir;
};

// Registration happens while this variable is initialized, before the tests are run. The framework
// takes ownership of the environment, so the pointer must not be deleted here.
const auto *const Sandbox = ::testing::AddGlobalTestEnvironment(new XdgSandbox);

} // namespace

TEST(FileTypes, TypeNamesAndIconNamesComeFromTheMimeDatabase)
{
    const QMimeDatabase mimes;
    // The comments of standard types are translated, so the expected texts are fetched at run
    // time. The sandbox types have a single untranslated comment and can be compared with
    // literals.
    const QString plainText = mimes.mimeTypeForName(QStringLiteral("text/plain")).comment();
    const QString noType = mimes.mimeTypeForName(QStringLiteral("application/octet-stream")).comment();
    ASSERT_FALSE(plainText.isEmpty());

    // A missing dot and upper case make no difference: "txt", ".txt" and ".TXT" all lead to the
    // label [.txt].
    EXPECT_EQ(GetFileTypeName(QStringLiteral("txt"), FILE_ATTRIBUTE_NORMAL), QStringLiteral("[.txt] ") + plainText);
    EXPECT_EQ(GetFileTypeName(QStringLiteral(".txt"), FILE_ATTRIBUTE_NORMAL), QStringLiteral("[.txt] ") + plainText);
    EXPECT_EQ(GetFileTypeName(QStringLiteral(".TXT"), FILE_ATTRIBUTE_NORMAL), QStringLiteral("[.txt] ") + plainText);
    // With no extension, or a lone dot, there is nothing to put in brackets, so the bare name of
    // the generic type is expected.
    EXPECT_EQ(GetFileTypeName(QString(), FILE_ATTRIBUTE_NORMAL), noType);
    EXPECT_EQ(GetFileTypeName(QStringLiteral("."), FILE_ATTRIBUTE_NORMAL), noType);
    EXPECT_EQ(GetFileTypeName(QStringLiteral("qmtest"), 0), QStringLiteral("[.qmtest] Quillenmark test document"));
    // The directory attribute outweighs the extension: "txt" as a folder is described as a folder.
    EXPECT_EQ(GetFileTypeName(QStringLiteral("txt"), FILE_ATTRIBUTE_DIRECTORY),
              mimes.mimeTypeForName(QStringLiteral("inode/directory")).comment());

    // Names may be a bare extension, a dotted one or a whole file name. The open flag is tried
    // with folders, where it turns "folder" into "folder-open".
    const struct {
        const char *name;
        bool open;
        quint32 attributes;
        const char *icon;
    } icons[] = {
        {"txt", false, FILE_ATTRIBUTE_NORMAL, "text-plain"},
        {".png", false, FILE_ATTRIBUTE_NORMAL, "image-png"},
        {"photo.PNG", false, FILE_ATTRIBUTE_NORMAL, "image-png"},
        {"", false, FILE_ATTRIBUTE_NORMAL, "application-octet-stream"},
        {"anything", false, FILE_ATTRIBUTE_DIRECTORY, "folder"},
        {"anything", true, FILE_ATTRIBUTE_DIRECTORY, "folder-open"},
    };
    for (const auto &c : icons) {
        EXPECT_EQ(GetFileTypeIconName(QString::fromUtf8(c.name), c.open, c.attributes), QString::fromUtf8(c.icon))
            << c.name;
        // The index lookup must agree with the name lookup for the same input. Comparing it with
        // the index of the expected icon name avoids fixed index values.
        EXPECT_EQ(GetSysIconIndexByExt(QString::fromUtf8(c.name), c.open, c.attributes),
                  SystemImageIndexOfIconName(QString::fromUtf8(c.icon)))
            << c.name;
    }
}

TEST(Applications, TheRegisteredHandlerIsTheDefault)
{
    TAssociatedExececutable asked;
    // These flags are requests: the optional texts are filled for those that are set, as the
    // unflagged query further down shows.
    asked.GetFriendlyAppName = asked.GetFriendlyDocName = asked.GetProg_ID = asked.GetApp_ID = asked.GetApp_IconRef =
        asked.GetApp_Publisher = true;
    // The test never creates this file, so the type has to come from its name alone.
    GetAssociatedExecutable(QStringLiteral("/any/where/report.qmtest"), asked);
    EXPECT_EQ(asked.ExecutablePath, XdgSandbox::HandlerScript());
    EXPECT_EQ(asked.FriendlyAppName, QStringLiteral("QM Test Handler"));
    EXPECT_EQ(asked.FriendlyDocName, QStringLiteral("Quillenmark test document"));
    EXPECT_EQ(asked.Prog_ID, QStringLiteral("qmtest-handler.desktop"));
    EXPECT_EQ(asked.App_ID, QStringLiteral("qmtest-handler.desktop"));
    EXPECT_EQ(asked.App_IconRef, QStringLiteral("qm-test-icon"));
    EXPECT_TRUE(asked.App_Publisher.isEmpty());

    // Nothing is requested here, yet the executable path is still expected. It is the one text
    // among those checked that needs no flag.
    TAssociatedExececutable plain;
    GetAssociatedExecutable(QStringLiteral("report.qmtest"), plain);
    EXPECT_EQ(plain.ExecutablePath, XdgSandbox::HandlerScript());
    EXPECT_TRUE(plain.FriendlyAppName.isEmpty());
    EXPECT_TRUE(plain.App_ID.isEmpty());

    // No handler: every text empty, including what a previous answer left.
    GetAssociatedExecutable(QStringLiteral("report.qmnone"), asked);
    // The record still holds the answers of the first query, so this fails if a lookup without a
    // handler returns early and leaves old texts behind.
    for (const QString &text : {asked.FriendlyAppName, asked.FriendlyDocName, asked.ExecutablePath, asked.Prog_ID,
                                asked.App_ID, asked.App_IconRef, asked.App_Publisher})
        EXPECT_TRUE(text.isEmpty()) << text.toStdString();

    const QList<TAssociatedExececutable> all = GetFileApplications(QStringLiteral("x.qmtest"));
    QStringList ids;
    for (const TAssociatedExececutable &app : all)
        ids.append(app.App_ID);
    // The order counts, not just the set: the default of .qmtest has to come before the other
    // handler.
    EXPECT_EQ(ids, QStringList({QStringLiteral("qmtest-handler.desktop"), QStringLiteral("qmtest-other.desktop")}));
    EXPECT_TRUE(GetFileApplications(QStringLiteral("x.qmnone")).isEmpty());
}

TEST(Applications, TheDefaultComesFirstWhateverGiosOrder)
{
    const auto idsOf = [](const QList<TAssociatedExececutable> &Apps) {
        QStringList ids;
        for (const TAssociatedExececutable &app : Apps)
            ids.append(app.App_ID);
        return ids;
    };
    // The same two applications in opposite orders. The first belongs to .qmtest and the second to
    // .qmlater, whose default is listed last in the cache.
    const QStringList handler{QStringLiteral("qmtest-handler.desktop"), QStringLiteral("qmtest-other.desktop")};
    const QStringList other{QStringLiteral("qmtest-other.desktop"), QStringLiteral("qmtest-handler.desktop")};
    EXPECT_EQ(idsOf(GetFileApplications(QStringLiteral("a.qmtest"))), handler);
    EXPECT_EQ(idsOf(GetFileApplications(QStringLiteral("b.qmlater"))), other);
    TAssociatedExececutable preferred;
    preferred.GetApp_ID = true;
    GetAssociatedExecutable(QStringLiteral("b.qmlater"), preferred);
    // The single lookup and the list must name the same application first, or a menu built from
    // the list would contradict what opening the file does.
    EXPECT_EQ(preferred.App_ID, other.first());
}

TEST(Applications, LaunchingPassesTheFileAsOneArgument)
{
    const QString folder = XdgSandbox::Root() + QStringLiteral("/docs");
    // Spaces and quotes would split the name if it were pasted into a command line, and the two
    // touch commands would leave a file behind if a shell evaluated it. The extension stays
    // .qmtest so that the name still fits the handler.
    const QString hostile = folder + QStringLiteral("/a b \"q\" 'x' $(touch pwned) `touch pwned2`;.qmtest");
    ASSERT_TRUE(WriteText(hostile, "content"));

    QString error;
    ASSERT_TRUE(LaunchApplicationWithFiles(QStringLiteral("qmtest-handler.desktop"), {hostile}, error))
        << error.toStdString();
    // The script is a separate process that may still be running when the launch call returns.
    // Waiting for mere existence is enough, because the script moves the finished file into place
    // in one step.
    ASSERT_TRUE(WaitFor([] { return QFileInfo::exists(XdgSandbox::ArgumentsFile()); }));
    // A count of 1 followed by the unchanged path shows that the name arrived as one argument.
    EXPECT_EQ(ContentOf(XdgSandbox::ArgumentsFile()), "1\n" + hostile.toUtf8() + "\n");
    // A command run by mistake would create its file relative to its working folder, so the likely
    // ones are all searched.
    for (const QString &dir : {folder, QDir::currentPath(), XdgSandbox::Root()}) {
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/pwned")));
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/pwned2")));
    }

    // An unknown application id has to fail with a text for the user, not just with false.
    EXPECT_FALSE(LaunchApplicationWithFiles(QStringLiteral("not-installed.desktop"), {hostile}, error));
    EXPECT_FALSE(error.isEmpty());
}

using FileOperations = TempDirTest;

TEST_F(FileOperations, CopyAndMoveHonourTargetsAndCollisions)
{
    const QString source = writeFile(QStringLiteral("src/doc.txt"), "new");
    const QString target = makeDir(QStringLiteral("dst"));
    const QString existing = writeFile(QStringLiteral("dst/doc.txt"), "old");
    // The permission to replace lies in FOF_NOCONFIRMATION. FOF_SILENT by itself does not grant
    // it, as the first copy below shows.
    const quint16 silent = FOF_SILENT | FOF_NOCONFIRMATION;

    // Without permission to replace, nothing is replaced.
    EXPECT_FALSE(ShellFileOperation({source}, {target}, FO_COPY, FOF_SILENT));
    // The refused copy must leave the old content, not an emptied or half-written file.
    EXPECT_EQ(ContentOf(existing), "old");

    EXPECT_TRUE(ShellFileOperation({source}, {target}, FO_COPY, FOF_SILENT | FOF_RENAMEONCOLLISION));
    EXPECT_EQ(ContentOf(existing), "old");
    // The number goes before the extension and starts at 2, so doc.txt becomes "doc (2).txt" and
    // keeps its type.
    EXPECT_EQ(ContentOf(target + QStringLiteral("/doc (2).txt")), "new");

    EXPECT_TRUE(ShellFileOperation({source}, {target}, FO_COPY, silent));
    EXPECT_EQ(ContentOf(existing), "new");
    EXPECT_TRUE(QFileInfo::exists(source));

    // A single source and a target that is not a folder: the target is the new name.
    EXPECT_TRUE(ShellFileOperation({source}, {pathOf(QStringLiteral("dst/renamed.txt"))}, FO_COPY, 0));
    // Compare the single existing folder used as target above: there the file keeps its own name
    // inside it.
    EXPECT_EQ(ContentOf(pathOf(QStringLiteral("dst/renamed.txt"))), "new");

    // Several sources into a folder that does not exist yet.
    const QString other = writeFile(QStringLiteral("src/other.txt"), "o");
    // With two sources the missing target cannot be a new file name, so it is created as a folder
    // and both files land in it.
    EXPECT_TRUE(ShellFileOperation({source, other}, {pathOf(QStringLiteral("made"))}, FO_COPY, FOF_SILENT));
    EXPECT_EQ(QDir(pathOf(QStringLiteral("made"))).entryList(QDir::Files),
              QStringList({QStringLiteral("doc.txt"), QStringLiteral("other.txt")}));

    // FOF_MULTIDESTFILES pairs the lists by position: doc.txt becomes m1.txt and other.txt becomes
    // m2.txt.
    EXPECT_TRUE(ShellFileOperation({source, other},
                                   {pathOf(QStringLiteral("m1.txt")), pathOf(QStringLiteral("m2.txt"))}, FO_MOVE,
                                   FOF_SILENT | FOF_MULTIDESTFILES));
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(ContentOf(pathOf(QStringLiteral("m2.txt"))), "o");

    // One source against two targets leaves a target without a partner, so the call is refused.
    EXPECT_FALSE(ShellFileOperation({pathOf(QStringLiteral("m1.txt"))}, {QStringLiteral("a"), QStringLiteral("b")},
                                    FO_COPY, FOF_SILENT | FOF_MULTIDESTFILES));
    EXPECT_FALSE(ShellFileOperation({pathOf(QStringLiteral("missing"))}, {target}, FO_COPY, silent));
    // An empty source list counts as a failure, not as a success with nothing to do.
    EXPECT_FALSE(ShellFileOperation({}, {target}, FO_COPY, silent));
    // An operation code that is none of the known ones is rejected even though source and target
    // are valid.
    EXPECT_FALSE(ShellFileOperation({pathOf(QStringLiteral("m1.txt"))}, {target}, 9, silent));
}

// Started from the window, the work runs on a worker and answers through
// its completion: the window's thread keeps answering while a slow file
// system is read. Long work shows a progress window (not a silent one)
// whose cancel stops it.
TEST_F(FileOperations, StartedFromTheWindowTheWorkRunsOnAWorker)
{
    // Provides the three files that are copied below. It is declared outside the loop so that one
    // mount serves all three cases.
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 3, 300);
    if (!mount.Mounted())
        GTEST_SKIP() << "the slow file system cannot be mounted here";
    // AllDone is used twice: as the answer the completion must deliver and as whether all three
    // files have to be in the target afterwards.
    struct TCase {
        const char *Name;
        quint16 Flags;
        bool Cancel;
        bool WindowShown;
        bool AllDone;
    };
    const TCase cases[] = {
        {"shown", 0, false, true, true},
        {"silent", FOF_SILENT, false, false, true},
        {"cancelled", 0, true, true, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString target = makeDir(QStringLiteral("dst-") + QLatin1String(c.Name));
        // Looks for the progress window by type among the visible top-level widgets, since the
        // call under test hands out no pointer to it. The cast in the last return gives both
        // returns the same type, which the lambda needs.
        const auto shownWindow = [] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *window = dynamic_cast<TWorkWaitDialog *>(widget); window && window->isVisible())
                    return window;
            return static_cast<TWorkWaitDialog *>(nullptr);
        };
        // An empty optional means "not answered yet". A plain bool could not tell that from an
        // answer of false, which the cancelled case expects.
        std::optional<bool> answer;
        bool windowSeen = false;
        QObject caller;
        // Starts before the call, so a blocking start would count as a stall as well as blocking
        // later on.
        TStallWatch watch;
        StartShellFileOperation({mount.FilePath(0), mount.FilePath(1), mount.FilePath(2)}, {target}, FO_COPY,
                                c.Flags, &caller, [&](bool AllDone) { answer = AllDone; });
        // No event loop has run since the call, so an answer already present here would mean the
        // work was done inside it.
        EXPECT_FALSE(answer.has_value()) << "the call returns before the work ends";
        // The condition does the user's part as well: each poll notes whether the window is
        // visible and, in the cancelled case, clicks its Cancel button. It must keep running until
        // the answer is there.
        ASSERT_TRUE(WaitUntil([&] {
            if (TWorkWaitDialog *window = shownWindow()) {
                windowSeen = true;
                if (c.Cancel)
                    window->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
            }
            return answer.has_value();
        }));
        EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
        EXPECT_EQ(*answer, c.AllDone);
        EXPECT_EQ(windowSeen, c.WindowShown);
        // Both sides are booleans: three files are required when the work completed, and any other
        // number when it was cancelled.
        EXPECT_EQ(QDir(target).entryList(QDir::Files).size() == 3, c.AllDone);
        // Objects released with deleteLater are not destroyed by ordinary event processing at this
        // nesting level. Delivering those events explicitly keeps a leftover window from being
        // mistaken for a leak or reaching the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(shownWindow(), nullptr) << "the window goes with the work";
    }
}

TEST_F(FileOperations, FolderTreesKeepLinksModesAndHiddenFiles)
{
    const QString outside = writeFile(QStringLiteral("outside/keep.txt"), "keep");
    writeFile(QStringLiteral("tree/.hidden"), "h");
    const QString script = writeFile(QStringLiteral("tree/sub/run.sh"), "#!/bin/sh\n");
    // A mode that a newly created file would not normally get, so that a copy which ignored
    // permissions would show a difference.
    ASSERT_EQ(::chmod(Native(script).constData(), 0750), 0);
    // The target is relative. From tree/sub it leads to the outside folder, but from
    // copies/tree/sub the same text leads to copies/outside, which does not exist. Copying must
    // therefore keep the link's text and not resolve it.
    ASSERT_EQ(::symlink("../../outside", Native(pathOf(QStringLiteral("tree/sub/out"))).constData()), 0);
    const QString fifo = pathOf(QStringLiteral("pipe"));
    // Opening a pipe for reading blocks until something writes to it, so an attempt to copy its
    // content would hang the test.
    ASSERT_EQ(::mkfifo(Native(fifo).constData(), 0600), 0);
    const QString tree = pathOf(QStringLiteral("tree"));
    const QString copies = makeDir(QStringLiteral("copies"));

    ASSERT_TRUE(ShellFileOperation({tree}, {copies}, FO_COPY, FOF_SILENT));
    const QString copied = copies + QStringLiteral("/tree");
    EXPECT_EQ(ContentOf(copied + QStringLiteral("/.hidden")), "h");
    EXPECT_EQ(QFileInfo(copied + QStringLiteral("/sub/run.sh")).permissions(), QFileInfo(script).permissions());
    EXPECT_EQ(QFileInfo(copied + QStringLiteral("/sub/run.sh")).lastModified(), QFileInfo(script).lastModified());
    EXPECT_EQ(LinkContent(copied + QStringLiteral("/sub/out")), "../../outside"); // the link itself, as it was

    // A folder never goes into itself, and a pipe is not read.
    EXPECT_FALSE(ShellFileOperation({tree}, {tree + QStringLiteral("/sub")}, FO_COPY, FOF_SILENT));
    // The refusal has to come before anything is created, or a partial tree would remain inside
    // the source.
    EXPECT_FALSE(QFileInfo::exists(tree + QStringLiteral("/sub/tree")));
    EXPECT_FALSE(ShellFileOperation({fifo}, {copies}, FO_COPY, FOF_SILENT));

    // Merging into an existing folder of the same name replaces file by file.
    writeFile(QStringLiteral("tree/.hidden"), "h2");
    // Exists only in the target, so it disappears if the move replaces the folder as a whole
    // instead of merging into it.
    writeFile(QStringLiteral("copies/tree/only-here"), "x");
    ASSERT_TRUE(ShellFileOperation({tree}, {copies}, FO_MOVE, FOF_SILENT | FOF_NOCONFIRMATION));
    // After a merge the emptied source folders have to go as well, not just the files that were
    // moved out of them.
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(ContentOf(copied + QStringLiteral("/.hidden")), "h2");
    EXPECT_EQ(ContentOf(copied + QStringLiteral("/only-here")), "x");

    // Deleting the tree removes the link, never what it points to.
    ASSERT_TRUE(ShellFileOperation({copied}, {}, FO_DELETE, FOF_SILENT | FOF_NOCONFIRMATION));
    EXPECT_FALSE(QFileInfo::exists(copied));
    EXPECT_EQ(ContentOf(outside), "keep");
    // The tree is already gone, so deleting it again must report failure.
    EXPECT_FALSE(ShellFileOperation({copied}, {}, FO_DELETE, FOF_SILENT));
}

TEST_F(FileOperations, MoveToAnotherFileSystemCopiesThenRemoves)
{
    // /dev/shm is usually a memory file system of its own, apart from the one that holds the
    // fixture's folder.
    QTemporaryDir shm(QStringLiteral("/dev/shm/qm-test-XXXXXX"));
    struct stat here {}, there {};
    // A plain rename works only within one device, so equal device numbers would test the wrong
    // path. The validity check comes first, since the path of a folder that was not created means
    // nothing.
    if (!shm.isValid() || ::stat(Native(path()).constData(), &here) != 0 ||
        ::stat(Native(shm.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to move to";
    writeFile(QStringLiteral("tree/a/b.txt"), "b");
    ASSERT_TRUE(ShellFileOperation({pathOf(QStringLiteral("tree"))}, {shm.path()}, FO_MOVE, FOF_SILENT));
    EXPECT_FALSE(QFileInfo::exists(pathOf(QStringLiteral("tree"))));
    EXPECT_EQ(ContentOf(shm.path() + QStringLiteral("/tree/a/b.txt")), "b");
}

TEST_F(FileOperations, RenameAndTrash)
{
    const QString a = writeFile(QStringLiteral("a.txt"), "a");
    const QString b = writeFile(QStringLiteral("b.txt"), "b");
    // Renaming does not replace an existing file silently. The caller has to choose a collision
    // rule, as the next call does.
    EXPECT_FALSE(ShellFileOperation({a}, {b}, FO_RENAME, FOF_SILENT));
    EXPECT_EQ(ContentOf(b), "b");
    EXPECT_TRUE(ShellFileOperation({a}, {b}, FO_RENAME, FOF_SILENT | FOF_RENAMEONCOLLISION));
    EXPECT_EQ(ContentOf(pathOf(QStringLiteral("b (2).txt"))), "a");
    EXPECT_TRUE(ShellFileOperation({b}, {pathOf(QStringLiteral("c.txt"))}, FO_RENAME, 0));
    EXPECT_FALSE(QFileInfo::exists(b));

    const QString doomed = writeFile(QStringLiteral("doomed.txt"), "d");
    // FOF_ALLOWUNDO turns the deletion into a move to the trash, from which the file could be
    // restored.
    ASSERT_TRUE(ShellFileOperation({doomed}, {}, FO_DELETE, FOF_SILENT | FOF_ALLOWUNDO | FOF_NOCONFIRMATION));
    EXPECT_FALSE(QFileInfo::exists(doomed));
    // The trash belongs to XDG_DATA_HOME, which the sandbox redirects, so the test does not touch
    // the user's own trash.
    const QString trashed = XdgSandbox::Root() + QStringLiteral("/data/Trash/files/doomed.txt");
    EXPECT_EQ(ContentOf(trashed), "d");
}

// Drives the modal folder dialogs. A dialog blocks its caller until it closes, so a test first
// queues what the user would do with WhenShown and then makes the blocking call.
class FolderPicker : public TempDirTest {
protected:
    // Runs Act on the picker once it is showing.
    template <typename Act> void WhenShown(Act &&Action)
    {
        // The zero timer cannot fire until an event loop runs, and the next one is the dialog's
        // own. The action is copied into the timer, but variables it captures by reference must
        // live until the dialog has closed.
        QTimer::singleShot(0, [Action] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            // Inside the lambda a failed assertion leaves only the lambda. The test itself goes
            // on.
            ASSERT_NE(dialog, nullptr);
            Action(dialog);
        });
    }
};

TEST_F(FolderPicker, CancelledLeavesThePathAndAcceptedHandsBackTheFolder)
{
    const QString start = makeDir(QStringLiteral("start"));
    const QString chosen = makeDir(QStringLiteral("start/chosen"));
    QString shownAt;
    // The blanks around the path test two things at once: the dialog must still open in the start
    // folder, and a cancel must return the text with its blanks untouched.
    QString path = QStringLiteral("  ") + start + QStringLiteral(" ");
    const QString before = path;
    WhenShown([&shownAt](QFileDialog *Dialog) {
        shownAt = Dialog->directory().absolutePath();
        Dialog->reject();
    });
    EXPECT_FALSE(BrowseForFile(QStringLiteral("Pick"), path));
    EXPECT_EQ(path, before);
    EXPECT_EQ(shownAt, start);

    WhenShown([chosen](QFileDialog *Dialog) {
        EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("Pick one"));
        Dialog->setDirectory(chosen);
        // accept is protected in QFileDialog but public in QDialog. The call through the base is
        // virtual, so the override in QFileDialog still runs.
        static_cast<QDialog *>(Dialog)->accept(); // the dialog's own accept checks the choice
    });
    EXPECT_TRUE(BrowseForFile(QStringLiteral("Pick one"), path));
    EXPECT_EQ(path, chosen);
}

TEST_F(FolderPicker, TheChosenFolderArrivesAsAnItemList)
{
    const QString chosen = makeDir(QStringLiteral("chosen"));
    QString folder = path();
    // A non-null list to begin with, so that the null expected after the cancel proves the
    // parameter was written. This owner frees the old list, which is no longer reachable through
    // pidl after the call.
    const platform::UniqueIDList stale(platform::ILCreateFromBytes(QByteArray(2, '\0')));
    PItemIDList pidl = stale.get();
    WhenShown([](QFileDialog *Dialog) { Dialog->reject(); });
    EXPECT_FALSE(BrowseForFilePIDL(QStringLiteral("Pick"), folder, pidl));
    // A cancel yields no list, so callers can test the pointer, and the folder text keeps its
    // value.
    EXPECT_EQ(pidl, nullptr);
    EXPECT_EQ(folder, path());

    WhenShown([chosen](QFileDialog *Dialog) {
        Dialog->setDirectory(chosen);
        static_cast<QDialog *>(Dialog)->accept();
    });
    ASSERT_TRUE(BrowseForFilePIDL(QStringLiteral("Pick"), folder, pidl));
    // The caller owns the returned list. It is wrapped right after the successful call so that it
    // is freed even if a later check fails.
    const platform::UniqueIDList owned(pidl);
    EXPECT_EQ(folder, chosen);
    EXPECT_EQ(PIDLToParsingName(owned.get()), chosen);
}

// The names contain a vertical bar and double quotes, characters that would break a result passed
// as one joined or quoted string. Each folder has to come back as its own list entry.
TEST_F(FolderPicker, SeveralFoldersArriveWhole)
{
    const QString odd1 = makeDir(QStringLiteral("a|b"));
    const QString odd2 = makeDir(QStringLiteral("say \"hi\" there"));
    WhenShown([&](QFileDialog *Dialog) {
        // Finds the view by its object name inside Qt's own dialog, which works only while the
        // dialog is not a native one.
        auto *view = Dialog->findChild<QListView *>(QStringLiteral("listView"));
        auto *model = Dialog->findChild<QFileSystemModel *>();
        ASSERT_TRUE(view && model);
        for (const QString &folder : {odd1, odd2})
            view->selectionModel()->select(
                model->index(folder), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        static_cast<QDialog *>(Dialog)->accept(); // the dialog's own accept checks the choice
    });
    QStringList chosen;
    ASSERT_TRUE(BrowseForFile(QStringLiteral("Pick several"), path(), chosen));
    // The order in which the dialog reports a selection is not part of the contract, so both sides
    // are compared sorted.
    chosen.sort();
    EXPECT_EQ(chosen, QStringList({odd1, odd2}));
}

using AutoComplete = TempDirTest;

TEST_F(AutoComplete, OneRecordPerEditAndNoCurrentFolderChange)
{
    const QString cwd = QDir::currentPath();
    const QString first = makeDir(QStringLiteral("first"));
    const QString second = makeDir(QStringLiteral("second"));
    auto edit1 = std::make_unique<QLineEdit>();
    auto edit2 = std::make_unique<QLineEdit>();

    // Registering the same edit box twice must update its record, not add a second one. The
    // completer is compared as a pointer, because replacing it would break whatever still refers
    // to the first.
    SetEditAutoComplete(edit1.get(), true, first);
    QCompleter *completer = edit1->completer();
    ASSERT_NE(completer, nullptr);
    SetEditAutoComplete(edit1.get(), true, second);
    // The list is shared by the whole process, so this count also depends on earlier tests having
    // removed their records.
    ASSERT_EQ(AutoCompleteList().size(), 1);
    EXPECT_EQ(AutoCompleteList()[0].WorkingDir, second);
    EXPECT_EQ(edit1->completer(), completer);
    // Relative texts are resolved against the stored folder. Changing the process's current folder
    // instead would affect every other relative path.
    EXPECT_EQ(QDir::currentPath(), cwd);

    SetEditAutoComplete(edit2.get(), false, first);
    ASSERT_EQ(AutoCompleteList().size(), 2);
    RemoveEditAutoComplete(edit2.get());
    ASSERT_EQ(AutoCompleteList().size(), 1);
    EXPECT_EQ(AutoCompleteList()[0].EditBoxHandle, edit1.get());
    EXPECT_EQ(edit2->completer(), nullptr);
    // Removing a box that has no record changes nothing, so callers need not keep track.
    RemoveEditAutoComplete(edit2.get());
    EXPECT_EQ(AutoCompleteList().size(), 1);

    // An edit box that goes away takes its record along.
    edit1.reset();
    EXPECT_TRUE(AutoCompleteList().isEmpty());
}

TEST_F(AutoComplete, RelativeTextsCompleteInTheWorkingFolder)
{
    makeDir(QStringLiteral("work/sub1"));
    makeDir(QStringLiteral("work/sub2"));
    makeDir(QStringLiteral("work/.hidden"));
    writeFile(QStringLiteral("work/subfile.txt"));
    const QString work = pathOf(QStringLiteral("work"));
    // A link to a folder must be offered in the folders-only case as well, like the folders
    // themselves.
    ASSERT_EQ(::symlink(Native(pathOf(QStringLiteral("work/sub1"))).constData(),
                        Native(pathOf(QStringLiteral("work/sublink"))).constData()),
              0);

    // The results keep the form of the typed text: "sub" gives "sub1", while the absolute prefix
    // gives absolute paths. An empty text lists the whole folder, but without .hidden.
    const struct {
        bool foldersOnly;
        QString prefix;
        QStringList expected;
    } cases[] = {
        {true, QStringLiteral("sub"), {QStringLiteral("sub1"), QStringLiteral("sub2"), QStringLiteral("sublink")}},
        {false,
         QStringLiteral("sub"),
         {QStringLiteral("sub1"), QStringLiteral("sub2"), QStringLiteral("subfile.txt"), QStringLiteral("sublink")}},
        {false, QStringLiteral("subf"), {QStringLiteral("subfile.txt")}},
        {false,
         QString(),
         {QStringLiteral("sub1"), QStringLiteral("sub2"), QStringLiteral("subfile.txt"), QStringLiteral("sublink")}},
        {false, QStringLiteral("sub1/"), {}},
        {true,
         work + QStringLiteral("/sub"),
         {work + QStringLiteral("/sub1"), work + QStringLiteral("/sub2"), work + QStringLiteral("/sublink")}},
        {false, work + QStringLiteral("/missing/s"), {}},
    };
    for (const auto &c : cases) {
        QLineEdit edit;
        SetEditAutoComplete(&edit, c.foldersOnly, work);
        QCompleter *completer = edit.completer();
        // Asking for completions starts a load and shows what is there so far, so the question is
        // repeated until the expected names have arrived.
        EXPECT_TRUE(WaitFor([&] { return CompletionsOf(completer, c.prefix) == c.expected; }))
            << c.prefix.toStdString() << ": " << CompletionsOf(completer, c.prefix).join(u',').toStdString();
        RemoveEditAutoComplete(&edit);
    }
}

// Typing narrows what is offered; going back to another folder offers that
// folder's names, not the last answer's.
TEST_F(AutoComplete, EachTypedFolderOffersItsOwnNames)
{
    writeFile(QStringLiteral("a/alpha"));
    writeFile(QStringLiteral("a/beta"));
    writeFile(QStringLiteral("b/alpine"));
    QLineEdit edit;
    SetEditAutoComplete(&edit, false, path());
    QCompleter *completer = edit.completer();
    // The order matters because one completer goes through all steps: narrow within a, switch to
    // b, then return to a with another prefix. Names left over from the previous step would show
    // up as wrong entries.
    const struct {
        QString typed;
        QStringList expected;
    } steps[] = {
        {QStringLiteral("a/"), {QStringLiteral("a/alpha"), QStringLiteral("a/beta")}},
        {QStringLiteral("a/al"), {QStringLiteral("a/alpha")}},
        {QStringLiteral("b/al"), {QStringLiteral("b/alpine")}},
        {QStringLiteral("a/b"), {QStringLiteral("a/beta")}},
    };
    for (const auto &step : steps)
        EXPECT_TRUE(WaitFor([&] { return CompletionsOf(completer, step.typed) == step.expected; }))
            << step.typed.toStdString() << ": " << CompletionsOf(completer, step.typed).join(u',').toStdString();
}

// An answer still on its way when the user typed on is dropped: the slow
// folder's names never replace those of the folder typed after it.
TEST_F(AutoComplete, ALateAnswerForAnOlderTextIsDropped)
{
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 20, 300, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    writeFile(QStringLiteral("a/alpha"));
    QLineEdit edit;
    SetEditAutoComplete(&edit, false, path());
    QCompleter *completer = edit.completer();
    // The record just added is the last one, and its Strings is the model behind the completer.
    // Loaded marks each answer that was taken in.
    QSignalSpy answered(AutoCompleteList().last().Strings, &TPathCompletionModel::Loaded);
    // The returned names are ignored. The call is made only to start reading the slow folder.
    CompletionsOf(completer, QStringLiteral("mnt/slow/f"));
    const QStringList fast{QStringLiteral("a/alpha")};
    EXPECT_TRUE(WaitFor([&] { return CompletionsOf(completer, QStringLiteral("a/al")) == fast; }));
    // Long enough for the slow folder to have been read had it not been dropped.
    QTest::qWait(3000);
    EXPECT_EQ(CompletionsOf(completer, QStringLiteral("a/al")), fast);
    // Exactly one accepted answer, that of the fast folder. Asking again for the same text does
    // not count as another load, and the slow answer must not be announced either.
    EXPECT_EQ(answered.count(), 1);
}

// A huge folder offers no more than the cap; a longer prefix is read again,
// so the names it matches are all offered even past the cap's first cut.
TEST_F(AutoComplete, AHugeFolderOffersAtMostTheCap)
{
    // The names run from f0 to f19999, far more than the cap is expected to let through.
    constexpr int Files = 20000;
    const QString huge = makeDir(QStringLiteral("huge"));
    for (int i = 0; i < Files; ++i)
        ASSERT_TRUE(WriteText(huge + QStringLiteral("/f%1").arg(i), {}));
    QLineEdit edit;
    SetEditAutoComplete(&edit, false, path());
    QCompleter *completer = edit.completer();
    EXPECT_TRUE(WaitFor([&] { return CompletionsOf(completer, QStringLiteral("huge/")).size() > 0; }));
    // The first answer that is not empty must already hold exactly the capped number, so it
    // arrives as a whole and not in growing parts.
    EXPECT_EQ(CompletionsOf(completer, QStringLiteral("huge/")).size(), TPathCompletionModel::Cap);

    // Eleven names start with f1234: itself and f12340 to f12349, all below 20000. They are found
    // only if the longer prefix is searched on disk and not just within the capped list.
    QStringList expected{QStringLiteral("huge/f1234")};
    for (int i = 0; i < 10; ++i)
        expected.append(QStringLiteral("huge/f1234%1").arg(i));
    expected.sort();
    EXPECT_TRUE(WaitFor([&] { return CompletionsOf(completer, QStringLiteral("huge/f1234")) == expected; }))
        << CompletionsOf(completer, QStringLiteral("huge/f1234")).join(u',').toStdString();
}

// Listing a folder of slow files for completion reads none of them on the
// window's thread: the window keeps answering while the names arrive.
TEST_F(AutoComplete, ASlowFolderIsListedWhileTheWindowAnswers)
{
    constexpr int Files = 60;
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), Files, 20);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString slow = pathOf(QStringLiteral("mnt/slow"));
    QLineEdit edit;
    TStallWatch watch;
    SetEditAutoComplete(&edit, false, slow);
    QCompleter *completer = edit.completer();
    // Every name in the slow folder starts with f, so the full count means the listing is
    // complete.
    EXPECT_TRUE(WaitFor([&] { return CompletionsOf(completer, QStringLiteral("f")).size() == Files; }));
    EXPECT_LT(watch.Longest(), TStallWatch::Allowed());
    RemoveEditAutoComplete(&edit);
}

// Where every call reaches the file system, none comes from the window's
// thread while a path box completes, for names and for folders alone.
TEST_F(AutoComplete, CompletingTouchesNoFileFromTheWindowsThread)
{
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 20, 300, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    // Of the names f0 to f19, the prefix f1 matches f1 and f10 to f19, eleven in all.
    QStringList expected{QStringLiteral("slow/f1")};
    for (int i = 10; i < 20; ++i)
        expected.append(QStringLiteral("slow/f%1").arg(i));
    expected.sort();
    for (const bool foldersOnly : {false, true}) {
        SCOPED_TRACE(foldersOnly ? "folders only" : "all entries");
        // The log of calls covers the whole life of the mount, so each case looks only at the
        // entries added after this point.
        const qsizetype callsBefore = mount.CallsFrom().size();
        QLineEdit edit;
        SetEditAutoComplete(&edit, foldersOnly, pathOf(QStringLiteral("mnt")));
        QCompleter *completer = edit.completer();
        QSignalSpy answered(AutoCompleteList().last().Strings, &TPathCompletionModel::Loaded);
        CompletionsOf(completer, QStringLiteral("slow/f1"));
        // Waits for the signal and not for names, because the folders-only case expects an empty
        // list and could not tell an answer from none.
        EXPECT_TRUE(WaitFor([&] { return answered.count() > 0; }));
        EXPECT_EQ(CompletionsOf(completer, QStringLiteral("slow/f1")), foldersOnly ? QStringList() : expected);
        // Compared as text so that a failure prints which calls were made.
        EXPECT_EQ(mount.CallsFrom().mid(callsBefore).join(u", ").toStdString(), "") << "calls from the window's thread";
        RemoveEditAutoComplete(&edit);
    }
}

// Esc, Enter or the focus leaving ends the typing: the answer still on its
// way for what was typed opens no popup, with or without a popup open when
// the typing ended. Typing on completes again.
TEST_F(AutoComplete, ALateAnswerOpensNoPopupOnceTheTypingEnded)
{
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 20, 300, TSlowMount::TCaching::Uncached);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    QWidget window;
    // The second edit box gives the focus somewhere to go in the last case.
    auto *other = new QLineEdit(&window);
    auto *edit = new QLineEdit(&window);
    edit->move(0, 40);
    window.show();
    window.activateWindow();
    // Without an active window the edit box gets no keyboard focus, and the popup checks would
    // mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Keys go where the user's would: to the popup while it is open.
    const auto keyTarget = [](QLineEdit *Edit) -> QWidget * {
        // Asked anew for each key, since a popup may have opened or closed since the last one.
        return QApplication::activePopupWidget() ? QApplication::activePopupWidget() : Edit;
    };

    const struct {
        const char *ending;
        bool popupOpen; // the popup shows an earlier answer when the typing ends
        std::function<void(QLineEdit *)> end;
    } cases[] = {
        {"Esc", false, [&](QLineEdit *Edit) { QTest::keyClick(keyTarget(Edit), Qt::Key_Escape); }},
        {"Esc closing the popup", true, [&](QLineEdit *Edit) { QTest::keyClick(keyTarget(Edit), Qt::Key_Escape); }},
        {"Enter", false, [&](QLineEdit *Edit) { QTest::keyClick(keyTarget(Edit), Qt::Key_Return); }},
        {"the focus leaving and coming back", false,
         [other](QLineEdit *Edit) {
             // The focus is back at once, but leaving has already ended the typing, so the
             // outstanding answer must still open nothing.
             other->setFocus();
             Edit->setFocus();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ending);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        edit->clear();
        SetEditAutoComplete(edit, false, pathOf(QStringLiteral("mnt")));
        QAbstractItemView *popup = edit->completer()->popup();
        QSignalSpy answered(AutoCompleteList().last().Strings, &TPathCompletionModel::Loaded);
        QTest::keyClicks(keyTarget(edit), QStringLiteral("slow/f"));
        // First lets the answer for "slow/f" open the popup. The Backspace then shortens the text
        // to "slow/", which starts a new read that is still under way when the typing ends.
        if (c.popupOpen) {
            ASSERT_TRUE(WaitUntil([&] { return popup->isVisible(); }));
            // Another prefix of the folder: read again, the popup still open.
            QTest::keyClick(keyTarget(edit), Qt::Key_Backspace);
            ASSERT_TRUE(popup->isVisible());
        }
        // In the other cases the answer must still be outstanding. A popup that is already open
        // would mean the ending came too late to test anything.
        ASSERT_FALSE(popup->isVisible() && !c.popupOpen);
        // Earlier answers are already in the count, so only an increase shows that the late one
        // has arrived.
        const qsizetype before = answered.count();
        c.end(edit);
        // The popup is checked only after this. Before the answer arrives it would be closed in
        // any case.
        ASSERT_TRUE(WaitUntil([&] { return answered.count() > before; }));
        EXPECT_FALSE(popup->isVisible());

        // The text is "slow/" after the Backspace and "slow/f" otherwise, so both cases end at
        // "slow/f1", which matches files.
        QTest::keyClicks(keyTarget(edit), c.popupOpen ? QStringLiteral("f1") : QStringLiteral("1"));
        EXPECT_TRUE(WaitUntil([&] { return popup->isVisible(); }))
            << "typing on completes again: " << edit->text().toStdString() << (edit->hasFocus() ? ", focused" : "");
        popup->hide();
        // Here a popup that closes leaves no window active: that news is
        // taken in before the window is made active again.
        QCoreApplication::processEvents();
        RemoveEditAutoComplete(edit);
    }
}

// The entries of the completion list of a folder for a typed name, as names.
QStringList ListedNames(const QString &Folder, const QString &Prefix, bool FoldersOnly)
{
    // Stays false, as the listing runs to its end in this thread. The results are full paths, so
    // the folder and its slash are cut off: for the folder /t/work, the path /t/work/cache is cut
    // after 8 characters and leaves "cache".
    const std::atomic<bool> notCancelled{false};
    QStringList names;
    for (const QString &path :
         ListPathCompletions(Folder + u'/', Prefix, FoldersOnly, TPathCompletionModel::Cap, notCancelled).Paths)
        names.append(path.mid(Folder.size() + 1));
    return names;
}

// Hidden names are offered once the typed name starts with a dot; "." and
// ".." never are.
TEST_F(AutoComplete, HiddenNamesAreOfferedForATypedDot)
{
    makeDir(QStringLiteral("work/.config"));
    makeDir(QStringLiteral("work/cache"));
    writeFile(QStringLiteral("work/.profile"));
    const QString work = pathOf(QStringLiteral("work"));
    // The prefix ".." matches nothing here, because the folder's own two dot entries are left out
    // and no other name starts that way.
    const struct {
        QString prefix;
        bool foldersOnly;
        QStringList expected;
    } cases[] = {
        {QString(), false, {QStringLiteral("cache")}},
        {QStringLiteral("."), false, {QStringLiteral(".config"), QStringLiteral(".profile")}},
        {QStringLiteral("."), true, {QStringLiteral(".config")}},
        {QStringLiteral(".."), false, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ListedNames(work, c.prefix, c.foldersOnly), c.expected) << c.prefix.toStdString();

    // A listing without the hidden names does not stand for a typed dot.
    QLineEdit edit;
    // The empty text is answered first and leaves a list without hidden names. Filtering that list
    // for "." would give nothing, so the completer has to read the folder again.
    SetEditAutoComplete(&edit, false, work);
    QCompleter *completer = edit.completer();
    EXPECT_TRUE(WaitFor([&] { return CompletionsOf(completer, QString()) == QStringList{QStringLiteral("cache")}; }));
    const QStringList dotted{QStringLiteral(".config"), QStringLiteral(".profile")};
    EXPECT_TRUE(WaitFor([&] { return CompletionsOf(completer, QStringLiteral(".")) == dotted; }))
        << CompletionsOf(completer, QStringLiteral(".")).join(u',').toStdString();
    RemoveEditAutoComplete(&edit);
}

TEST(EllipsizeText, ShortensPathsKeepingTheirLastSegment)
{
    const QFontMetrics metrics(QApplication::font());
    const QString path = QStringLiteral("/home/someone/a/rather/long/folder/chain/report-final.txt");
    // No text and no room both give an empty result, not a lone ellipsis.
    EXPECT_TRUE(EllipsizeText(metrics, QString(), 100, false).isEmpty());
    EXPECT_TRUE(EllipsizeText(metrics, path, 0, false).isEmpty());
    // In path mode a text that fits comes back with five blanks appended. In the other mode it
    // comes back unchanged.
    EXPECT_EQ(EllipsizeText(metrics, QStringLiteral("/a/b"), 1000, false), QStringLiteral("/a/b     "));
    EXPECT_EQ(EllipsizeText(metrics, QStringLiteral("a few words"), 1000, true), QStringLiteral("a few words"));

    // Measured from the font in use, so the test does not depend on a pixel size. It fits the
    // start and the file name with little to spare, which forces the middle folders out.
    const int width = metrics.horizontalAdvance(QStringLiteral("/home/someone/") + QStringLiteral("/report-final.txt"));
    const QString shortPath = EllipsizeText(metrics, path, width, false);
    EXPECT_TRUE(shortPath.startsWith(QStringLiteral("/home/"))) << shortPath.toStdString();
    EXPECT_TRUE(shortPath.endsWith(QStringLiteral("/report-final.txt"))) << shortPath.toStdString();
    EXPECT_TRUE(shortPath.contains(QChar(0x2026)));
    EXPECT_LE(metrics.horizontalAdvance(shortPath), width);

    // The same text and width in the other mode: the beginning is kept and the end is cut, so the
    // file name is lost.
    const QString words = EllipsizeText(metrics, path, width, true);
    EXPECT_TRUE(words.startsWith(QStringLiteral("/home/")));
    EXPECT_FALSE(words.endsWith(QStringLiteral("report-final.txt")));
    EXPECT_LE(metrics.horizontalAdvance(words), width);
}

TEST_F(FileOperations, NetworkSourcesOfMountPoints)
{
    // Lines in the layout of Linux's mountinfo: the fifth field is the mount point, and type and
    // source follow the lone dash. A blank in a path is written as octal 040, so "/mnt/nfs\040dir"
    // stands for "/mnt/nfs dir". The last line must be skipped without spoiling the others.
    const QString mountInfo = writeFile(QStringLiteral("mountinfo"),
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 0:40 / /mnt/share rw,relatime shared:2 - cifs //server/share rw,vers=3.0\n"
        "31 22 0:41 / /mnt/nfs\\040dir rw - nfs4 host:/export rw\n"
        "32 22 0:42 / /mnt/over rw - nfs host:/a rw\n"
        "33 32 0:43 / /mnt/over rw - ext4 /dev/sdb1 rw\n"
        "malformed line\n");
    // A trailing slash is ignored. /mnt/over is mounted twice, and the later ext4 line covers the
    // nfs one, so it has no network source. Local, unknown and empty mount points give an empty
    // text too.
    const struct {
        const char *mountPoint;
        const char *source;
    } cases[] = {
        {"/mnt/share", "//server/share"}, {"/mnt/share/", "//server/share"}, {"/mnt/nfs dir", "host:/export"},
        {"/", ""},                         {"/mnt/over", ""},                 {"/nowhere", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetNetworkDrivePath(QString::fromUtf8(c.mountPoint), mountInfo), QString::fromUtf8(c.source))
            << c.mountPoint;
    // A mount table that cannot be read gives an empty answer like any path without a network
    // source.
    EXPECT_TRUE(GetNetworkDrivePath(QStringLiteral("/mnt/share"), pathOf(QStringLiteral("missing"))).isEmpty());
}

TEST(SmallLookups, ErrorTextsAndDescriptions)
{
    // The text comes from the system's error table, so the comparison assumes messages that are
    // not translated.
    EXPECT_EQ(SysErrorText(ENOENT), QStringLiteral("No such file or directory"));
    // The test creates no such file. The expected description is just the last part of the path.
    EXPECT_EQ(GetFileDescription(QStringLiteral("/usr/bin/tool")), QStringLiteral("tool"));
}
