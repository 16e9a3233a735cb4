/*
 * These tests cover how cloud folders are recognised and how a file's sync state is read. Root
 * folders come from a text file through a provider, while the state is a number kept as text in an
 * extended attribute of the file. The state is fetched directly by path, through an item list, and
 * by a request that a worker runs and answers with an event. Tests that need attributes first try
 * to set one and skip where the file system does not support them.
 */
#include "foundation/uOnlineStorageStatus.h"

#include "foundation/libQMPIDLFcts.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <sys/xattr.h>

using namespace foundation;

namespace {

// Flags of 0 create the attribute or replace an existing one. The size leaves out the terminating
// zero, so only the characters are stored. On failure errno is left for the caller to inspect.
bool SetState(const QString &File, const QByteArray &Value)
{
    return ::setxattr(QFile::encodeName(File).constData(), OnlineStorageStateAttribute, Value.constData(),
                      size_t(Value.size()), 0)
           == 0;
}

} // namespace

class OnlineStorage : public TempDirTest {
protected:
    // The provider is shared by the whole process, so it is dropped after each test to keep one
    // test's roots out of the next.
    void TearDown() override { FinalizeOnlineStorageStatus(); }

    void UseRootsFile(const QByteArray &Content)
    {
        RootsFile = writeFile("OnlineStorageRoots.txt", Content);
        SetOnlineStorageProvider(std::make_shared<TFileOnlineStorageProvider>(RootsFile));
    }

    QString RootsFile;
};

TEST_F(OnlineStorage, WithoutAProviderNothingIsInTheCloud)
{
    EXPECT_FALSE(IsInOnlineStorage("/home"));
    EXPECT_FALSE(IsOnlineStorageRoot("/"));
    SetOnlineStorageProvider(nullptr);
    EXPECT_TRUE(OnlineStorageRoots().isEmpty());
    TOnlineStorageStatus status;
    // The path is filled in even when no provider is set and the state is ossiNothing.
    GetOnlineStorageStatus(writeFile("a.txt"), status);
    EXPECT_EQ(status.NumericValue, ossiNothing);
    EXPECT_EQ(status.FilePath, pathOf("a.txt"));
}

TEST_F(OnlineStorage, RootsDecideWhichFoldersAreCloudFolders)
{
    UseRootsFile("# sync clients\n/other/\n\n/sync\nrelative/ignored\n");
    // The comment, the blank line and the relative path are dropped, the file's order is kept, and
    // each root ends in exactly one slash.
    EXPECT_EQ(OnlineStorageRoots(), (QStringList{"/other/", "/sync/"}));
    struct Case {
        const char *Path;
        bool Inside;
        bool Root;
    };
    // The closing slash of a root keeps /syncold from matching /sync, yet /sync itself must match
    // without one. Case matters, so /Sync is outside.
    const Case cases[] = {
        {"/sync", true, true},      {"/sync/", true, true},     {"/sync/docs", true, false},
        {"/syncold", false, false}, {"/Sync", false, false},    {"/other", true, true},
        {"/", false, false},        {"relative/ignored", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsInOnlineStorage(c.Path), c.Inside) << c.Path;
        EXPECT_EQ(IsOnlineStorageRoot(c.Path), c.Root) << c.Path;
    }
}

TEST_F(OnlineStorage, EditingTheRootsFileUpdatesTheRootsWhileRunning)
{
    UseRootsFile("/sync\n");
    writeFile("OnlineStorageRoots.txt", "/sync\n/added\n");
    QDeadlineTimer limit(30000);
    // Events are processed in short slices until the new root appears, so the test ends as soon as
    // it does and gives up after 30 seconds.
    while (!IsOnlineStorageRoot("/added") && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(IsOnlineStorageRoot("/added"));
    EXPECT_TRUE(IsOnlineStorageRoot("/sync"));
}

TEST_F(OnlineStorage, StatesComeFromTheFilesAttribute)
{
    UseRootsFile("/sync\n");
    const QString probe = writeFile("probe");
    // errno is read only right after a failed call. Any other error does not skip, so it surfaces
    // in the assertions below.
    if (!SetState(probe, "1") && errno == ENOTSUP)
        GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
    struct Case {
        QByteArray Value;
        TOnlineStorageStatusIcons Expected;
        const char *Text;
    };
    // "10" shows that the whole number is read, not just its first digit. An unknown number such
    // as 42 and a word both give ossiNothing, but their text is still reported.
    const Case cases[] = {
        {"3", ossiAvailOnDeviceAlways, "3"},
        {"0", ossiNothing, "0"},
        {"10", ossiSynPending, "10"},
        {"42", ossiNothing, "42"},
        {"synced", ossiNothing, "synced"},
    };
    for (const Case &c : cases) {
        const QString file = writeFile("f" + QString::fromLatin1(c.Value));
        ASSERT_TRUE(SetState(file, c.Value));
        TOnlineStorageStatus status;
        GetOnlineStorageStatus(file, status);
        EXPECT_EQ(status.NumericValue, c.Expected) << c.Text;
        EXPECT_EQ(status.TextValue, c.Text);
    }
    TOnlineStorageStatus none;
    GetOnlineStorageStatus(writeFile("plain"), none);
    EXPECT_EQ(none.NumericValue, ossiNothing);
    EXPECT_TRUE(none.TextValue.isEmpty());
    // Reuses the same status object for a file that does not exist, which must also end as
    // ossiNothing.
    GetOnlineStorageStatus(pathOf("missing"), none);
    EXPECT_EQ(none.NumericValue, ossiNothing);
}

TEST_F(OnlineStorage, ItemListsGiveTheStateOfTheirPath)
{
    UseRootsFile("/sync\n");
    const QString file = writeFile("listed.txt");
    if (!SetState(file, "2") && errno == ENOTSUP)
        GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
    const platform::UniqueIDList pidl(PathToPIDL(file));
    TOnlineStorageStatus status;
    GetOnlineStorageStatusOfPIDL(pidl.get(), status);
    EXPECT_EQ(status.NumericValue, ossiAvailOnDevice);
    EXPECT_EQ(status.FilePath, file);

    const platform::UniqueIDList trash(GetSpecialFolderPIDL(platform::CSIDL_BITBUCKET));
    // Neither the trash folder's list nor a null one leads to a path. The status still holds the
    // result for listed.txt, so the call has to clear both the state and the path.
    for (PCItemIDList pathless : {PCItemIDList(trash.get()), PCItemIDList(nullptr)}) {
        GetOnlineStorageStatusOfPIDL(pathless, status);
        EXPECT_EQ(status.NumericValue, ossiNothing);
        EXPECT_TRUE(status.FilePath.isEmpty());
    }
}

// Copies the state the way the folder model does.
class TStateReceiver : public QObject {
public:
    int Answers = 0;
    TOnlineStorageStatusIcons State = ossiNothing;

protected:
    // The cast to TWMThreadRequest is valid only after the type check. The state is copied before
    // Release, and the request is not touched afterwards. A request of another type still counts
    // as an answer but leaves State alone.
    bool event(QEvent *Event) override
    {
        if (Event->type() != QEvent::Type(WM_COMMONTHREADCALLBACK))
            return QObject::event(Event);
        TCommonThreadRequest *r = static_cast<TWMThreadRequest *>(Event)->Request;
        if (auto *online = dynamic_cast<TOnlineStatusThreadRequest *>(r))
            State = online->OnlineStorageStatus();
        ++Answers;
        r->Release();
        return true;
    }
};

TEST_F(OnlineStorage, StateRequestsRunOnTheWorker)
{
    UseRootsFile("/sync\n");
    const QString file = writeFile("doc.txt");
    if (!SetState(file, "6") && errno == ENOTSUP)
        GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
    TCommonThreadManager manager;
    manager.SetEnabled(true);
    TStateReceiver panel;
    auto request = std::make_unique<TOnlineStatusThreadRequest>();
    request->SetWindow(&panel);
    request->SetID(OnlineStatusThreadRequestID);
    request->SetPriority(OnlineStatusThreadRequestPriority);
    const platform::UniqueIDList pidl(PathToPIDL(file));
    // pidl keeps ownership of the list and lives until the test ends, beyond the wait below.
    request->SetPIDL(pidl.get());
    // Ownership passes to the manager here, so the request must be fully set up before this call.
    manager.AddRequest(std::move(request));
    QDeadlineTimer limit(30000);
    // The answer reaches the panel as an event on this thread, so the loop has to process events
    // rather than just sleep.
    while (panel.Answers == 0 && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // State starts as ossiNothing, so running out of time fails here too.
    EXPECT_EQ(panel.State, ossiSyncing);
}
