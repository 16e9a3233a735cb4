/*
 * Drives uploads, deletes, renames and downloads of an FTP connection against a test server that
 * serves a temporary folder, then compares that folder with what was asked. The fixture starts the
 * server, logs in, lists a folder and collects item results from the progress callback. Batches
 * are built from local files or from the items last listed. Server modes cut transfers short,
 * refuse renames or fall silent, so that results and error texts can be checked. The last test
 * repeats a round trip over passive and active, plain and protected data connections.
 */
#include "fileops/uFTPOutArchive.h"

#include "FTPServerFixture.h"
#include "support/TempDir.h"
#include "support/TreeSnapshot.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <gtest/gtest.h>

using namespace fileops;
using ftptest::TFTPServer;

namespace {

// Holds what a test and its connection share: the server, its folder, the log and the collected
// results. Connections are locals of the tests, so they are gone before these members are.
class FTPChangesTest : public TempDirTest {
protected:
    void SetUp() override { FRoot = makeDir("root"); }
    // Objects released with deleteLater go when an event loop gets to them. No loop runs after the
    // test body, so their deletion is delivered here.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void connect(TFTPOutArchive &Connection, const QString &Folder = "/", TFTPServer::TMode Mode = TFTPServer::Plain)
    {
        // The folder is listed in here, so files the test wants in that listing must be on disk
        // before the call. Files written later are unknown to slotsFor.
        ASSERT_TRUE(FServer.Start(FRoot, Mode));
        TFTPSettings s = FServer.Login();
        ASSERT_TRUE(Connection.OpenFTP(s, &FLog));
        QString current;
        ASSERT_TRUE(Connection.FTPListPath(Folder, current));
        // Item results share the callback with the progress values: when Total is false, a
        // negative Value is -1 minus the result, so -1 carries 0 and -3 carries 2. The other calls
        // are progress and are passed over.
        Connection.AssignProgressCallback([this](bool Total, qint64 Value) {
            if (!Total && Value < 0)
                FResults.append(int(-1 - Value));
            return 0;
        });
    }
    // The batch slot of each listed item (for rename and delete).
    static TFTPBatchList slotsFor(const TFTPOutArchive &Connection, const QStringList &Names, int Modification)
    {
        // One slot for each listed item, in the order of the listing. Items not named keep an
        // empty slot, which the operations skip without reporting a result.
        TFTPBatchList list(Connection.GetNumberOfItems());
        for (quint32 i = 0; i < Connection.GetNumberOfItems(); ++i) {
            const QString name = Connection.GetItemProp(i, fpName).toString();
            if (Names.contains(name))
                list[i] = {Connection.GetItemProp(i, fpPath).toString(), name,
                           Connection.GetItemProp(i, fpIsFolder).toBool(), 0, Modification};
        }
        return list;
    }
    // Upload of three files a, b, c whose existing remote copies read "old".
    TFTPBatchList threeFiles()
    {
        // The order a, b, c is relied on: questions and results are compared with lists in that
        // order.
        TFTPBatchList list;
        for (const char *name : {"a", "b", "c"})
            TFTPOutArchive::AddFileToCustomBatchList(writeFile(QString("src/") + name, QByteArray("new ") + name), name,
                                                     list);
        return list;
    }

    QString FRoot;
    // One server object serves the whole test. Tests that go through several modes stop it and
    // start it again, and its command counts are not reset by that.
    TFTPServer FServer;
    // Handed to the connection by pointer, so it has to outlive the connection.
    TFTPLog FLog;
    // In the order reported. A test that runs several batches clears it between them.
    QList<int> FResults;
};

TEST_F(FTPChangesTest, UploadedTreeWithAnEmptyFolderIsByteIdentical)
{
    writeFile("local/top.txt", "top");
    writeFile("local/sub/deeper/file.bin", QByteArray(200000, 'x') + "end");
    // No file path implies this folder, so it reaches the server only if the batch carries a slot
    // for the folder itself.
    makeDir("local/sub/empty");
    writeFile("local/sub/caf\xc3\xa9.txt", "utf-8");
    makeDir("root/target");
    TFTPOutArchive connection;
    connect(connection, "/target");
    TFTPBatchList list;
    TFTPOutArchive::AddFilesToCustomBatchList(pathOf("local"), "local", "*", true, list);
    // The sizes of "top", of 200000 bytes plus "end", and of "utf-8". Folders add nothing.
    EXPECT_EQ(TFTPOutArchive::VolumeFileInBatchCust(list), 3 + 200003 + 5);
    ASSERT_TRUE(connection.AddItems(list)) << connection.ItemErrors().join("\n").toStdString();
    EXPECT_EQ(TreeSnapshot(FRoot + "/target/local"), TreeSnapshot(pathOf("local")));
    // Folder slots report a result too, so the count is that of the slots and not of the three
    // files.
    EXPECT_EQ(FResults, QList<int>(list.size(), FTPResultOK));
    QString current;
    // The folder was empty when it was first listed, so the one item found now cannot come from
    // that earlier listing.
    ASSERT_TRUE(connection.FTPListPath("/target", current));
    EXPECT_EQ(connection.GetNumberOfItems(), 1u) << "the cache was cleared by the upload";
}

// The server keeps the first 1 MiB of each upload and answers 226 all the
// same; what it kept is read back with SIZE, or from the listing where SIZE
// is refused.
TEST_F(FTPChangesTest, UploadCutShortByTheServerFailsTheItem)
{
    for (const TFTPServer::TMode mode : {TFTPServer::CutShort, TFTPServer::CutShortNoSize}) {
        SCOPED_TRACE(mode == TFTPServer::CutShort ? "SIZE" : "listing");
        // A clean start for each mode. The server is stopped before its folder is removed, and old
        // results are cleared so that the lists compared below belong to this pass.
        FServer.Stop();
        QDir(FRoot).removeRecursively();
        FRoot = makeDir("root");
        FResults.clear();
        TFTPOutArchive connection;
        connect(connection, "/", mode);
        TFTPBatchList list;
        // 2 * 1048576 + 9 is 2097161 bytes, well past the 1048576 the server keeps, while the five
        // bytes of the second file arrive whole. The figures return in the error text.
        TFTPOutArchive::AddFileToCustomBatchList(writeFile("src/big.bin", QByteArray(2 * 1024 * 1024 + 9, 'b')),
                                                 "big.bin", list);
        TFTPOutArchive::AddFileToCustomBatchList(writeFile("src/small.txt", "whole"), "small.txt", list);
        EXPECT_FALSE(connection.AddItems(list));
        ASSERT_EQ(connection.ItemErrors().size(), 1) << connection.ItemErrors().join("\n").toStdString();
        EXPECT_EQ(connection.ItemErrors()[0], "/big.bin: the transfer was cut short: 1048576 of 2097161 bytes arrived");
        // The cut upload fails by itself: the run goes on and the next file still succeeds.
        EXPECT_EQ(FResults, QList<int>({FTPResultFailed, FTPResultOK}));
        // Nothing of the cut upload is left, under its name or another.
        EXPECT_EQ(QDir(FRoot).entryList(QDir::Files | QDir::Hidden), QStringList({"small.txt"}));
    }
}

// A server that knows no rename takes uploads under their final names; one
// cut short is deleted there and the error says so.
TEST_F(FTPChangesTest, UploadToAServerRefusingRenamesGoesStraightToTheName)
{
    // The order of the modes matters for the last check: the server's count of renames runs on
    // from the first pass into the second.
    for (const TFTPServer::TMode mode : {TFTPServer::NoRename, TFTPServer::CutShortNoRename}) {
        const bool cut = mode == TFTPServer::CutShortNoRename;
        SCOPED_TRACE(cut ? "cut short" : "whole");
        FServer.Stop();
        QDir(FRoot).removeRecursively();
        FRoot = makeDir("root");
        FResults.clear();
        TFTPOutArchive connection;
        connect(connection, "/", mode);
        TFTPBatchList list;
        const QByteArray big(2 * 1024 * 1024 + 9, 'b');
        // The first upload learns that the server refuses renames.
        TFTPOutArchive::AddFileToCustomBatchList(writeFile("src/small.txt", "whole"), "small.txt", list);
        TFTPOutArchive::AddFileToCustomBatchList(writeFile("src/big.bin", big), "big.bin", list);
        // AddItems answers for the whole batch, so one failed item makes it false even though the
        // other file arrived.
        EXPECT_EQ(connection.AddItems(list), !cut) << connection.ItemErrors().join("\n").toStdString();
        if (cut) {
            ASSERT_EQ(connection.ItemErrors().size(), 1) << connection.ItemErrors().join("\n").toStdString();
            EXPECT_EQ(connection.ItemErrors()[0], "/big.bin: the transfer was cut short: 1048576 of 2097161 bytes "
                                                  "arrived; the partial file was deleted from the server");
            EXPECT_EQ(FResults, QList<int>({FTPResultOK, FTPResultFailed}));
            // Hidden files are listed as well, so a leftover under a temporary name would show up
            // here.
            EXPECT_EQ(QDir(FRoot).entryList(QDir::Files | QDir::Hidden), QStringList({"small.txt"}));
        } else {
            EXPECT_EQ(FResults, QList<int>({FTPResultOK, FTPResultOK}));
            EXPECT_EQ(QDir(FRoot).entryList(QDir::Files | QDir::Hidden), QStringList({"big.bin", "small.txt"}));
            QFile whole(FRoot + "/big.bin");
            ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
            EXPECT_EQ(whole.readAll(), big);
        }
        // The first refusal is taken as the server's way: one rename asked
        // per connection (the server's log runs on over both).
        EXPECT_EQ(FServer.Count("RNFR"), cut ? 2 : 1);
    }
}

// A server that goes silent after the login: the loss names its reason.
TEST_F(FTPChangesTest, ALostConnectionTellsWhy)
{
    ASSERT_TRUE(FServer.Start(FRoot, TFTPServer::Silent));
    TFTPSettings settings = FServer.Login();
    // Nothing from the server ends the wait sooner, so this value sets how long the test takes.
    settings.Timeout = 1000;
    TFTPOutArchive connection;
    ASSERT_TRUE(connection.OpenFTP(settings, &FLog));
    QString current;
    // The login still succeeds. It is the first listing that waits in vain, and the loss comes as
    // an exception, not as a false return; getting past the call is therefore a failure.
    try {
        connection.FTPListPath("/", current);
        ADD_FAILURE() << "the silent server was taken as answering";
    } catch (const EFTPConnectionLost &lost) {
        EXPECT_EQ(lost.Text(), "The connection to 127.0.0.1 has been lost: Network operation timed out");
    }
}

TEST_F(FTPChangesTest, CollisionAnswersDecidePerFileOrForAllThatFollow)
{
    // Overwritten names the files that must hold the new content, including those that did not
    // exist before. In "Yes then No" a is replaced, b is kept and c is simply new, hence a and c.
    // In "No to all" the question comes for a alone; c is then kept without asking and b is
    // uploaded.
    const struct {
        const char *Case;
        QStringList Existing;
        QList<TDlgMessModalResult> Answers;
        QStringList Asked;
        QStringList Overwritten;
        bool AllOk;
    } rows[] = {
        {"No for the second", {"b"}, {dmmrNo}, {"b"}, {"a", "c"}, true},
        {"No to all", {"a", "c"}, {dmmrNoToAll}, {"a"}, {"b"}, true},
        {"Yes to all", {"a", "b", "c"}, {dmmrYesToAll}, {"a"}, {"a", "b", "c"}, true},
        {"Yes then No", {"a", "b"}, {dmmrYes, dmmrNo}, {"a", "b"}, {"a", "c"}, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Case);
        // Called by hand because gtest runs it just once, after the whole test. It clears what the
        // last row's connection left for deletion before the server is stopped.
        TearDown();
        FServer.Stop();
        QDir(FRoot).removeRecursively();
        FRoot = makeDir("root");
        FResults.clear();
        // Written before connecting, so the old copies are there when the folder is listed.
        for (const QString &name : row.Existing)
            writeFile("root/" + name, "old");
        TFTPOutArchive connection;
        connect(connection);
        QStringList asked;
        connection.SetFTPConfirmActionCallback([&](TBtnTypes Buttons, TDlgType Kind, const QString &Text, QString &) {
            EXPECT_EQ(Kind, dtWarning);
            EXPECT_TRUE(Buttons == (TBtnTypes{btYes, btNo, btCancel, btNoToAll, btYesToAll}));
            EXPECT_TRUE(Text.endsWith("\r\nalready exists!\r\nDo you want to overwrite?"));
            // The first line of the text is the file's name; the fixed wording follows after the
            // line break.
            asked.append(Text.section("\r\n", 0, 0));
            // The first question takes answer 0, the second answer 1. A question beyond the row's
            // answers gets dmmrNone, and the comparison of the asked names then fails.
            return row.Answers.value(asked.size() - 1, dmmrNone);
        });
        EXPECT_EQ(connection.AddItems(threeFiles()), row.AllOk);
        EXPECT_EQ(asked, row.Asked);
        for (const char *name : {"a", "b", "c"}) {
            QFile file(FRoot + "/" + name);
            // New content if the upload should have won, else the old content if there was some.
            // An empty value stands for a file that must not exist.
            const QByteArray expected = row.Overwritten.contains(name) ? QByteArray("new ") + name
                                        : row.Existing.contains(name) ? QByteArray("old")
                                                                      : QByteArray();
            if (expected.isEmpty()) {
                EXPECT_FALSE(file.exists()) << name;
            } else {
                ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
                EXPECT_EQ(file.readAll(), expected) << name;
            }
        }
        // A file kept on the user's No counts as done, not as failed, so three results of OK are
        // expected in each row.
        EXPECT_EQ(FResults, QList<int>(3, FTPResultOK));
    }
}

TEST_F(FTPChangesTest, CancelledCollisionEndsTheRunReportedAborted)
{
    writeFile("root/b", "old");
    TFTPOutArchive connection;
    connect(connection);
    connection.SetFTPConfirmActionCallback([](TBtnTypes, TDlgType, const QString &, QString &) { return dmmrCancel; });
    EXPECT_FALSE(connection.AddItems(threeFiles()));
    EXPECT_TRUE(connection.ProcessAborted());
    // Two results for three files: a was uploaded before the question, b met the Cancel, and c was
    // not reached, so it reports nothing.
    EXPECT_EQ(FResults, QList<int>({FTPResultOK, FTPResultAborted}));
    EXPECT_TRUE(FLog.Lines().last().endsWith(" : Cancel operation"));
    EXPECT_TRUE(QFile::exists(FRoot + "/a"));
    EXPECT_FALSE(QFile::exists(FRoot + "/c"));
}

TEST_F(FTPChangesTest, ExistingFileWithoutAQuestionIsNotOverwrittenAndReportedFailed)
{
    writeFile("root/b", "old");
    TFTPOutArchive connection;
    connect(connection);
    // No confirm callback is set, so nobody can be asked. The existing file is then kept, but
    // unlike after a No it counts as failed, and the run still goes on to c.
    EXPECT_FALSE(connection.AddItems(threeFiles()));
    EXPECT_EQ(FResults, QList<int>({FTPResultOK, FTPResultFailed, FTPResultOK}));
    ASSERT_EQ(connection.ItemErrors().size(), 1);
    EXPECT_EQ(connection.ItemErrors()[0], "/b: already exists, not overwritten");
}

TEST_F(FTPChangesTest, RecursiveDeleteRemovesLinksButNotWhatTheyPointTo)
{
    writeFile("root/keep/target.txt", "kept");
    writeFile("root/keep/dir/inside.txt", "kept too");
    writeFile("root/gone/a.txt", "a");
    writeFile("root/gone/sub/b.txt", "b");
    makeDir("root/gone/sub/empty");
    // Three links that must be removed as links. Following the first two would delete files under
    // keep, and following the last, which points to its own folder, would go round without end.
    ASSERT_TRUE(QFile::link(FRoot + "/keep/target.txt", FRoot + "/gone/file-link"));
    ASSERT_TRUE(QFile::link(FRoot + "/keep/dir", FRoot + "/gone/sub/dir-link"));
    ASSERT_TRUE(QFile::link(".", FRoot + "/gone/loop"));
    writeFile("root/other.txt", "stays");
    TFTPOutArchive connection;
    connect(connection);
    ASSERT_TRUE(connection.DeleteItems(slotsFor(connection, {"gone"}, 0))) << connection.ItemErrors().join("\n").toStdString();
    // Folders appear in a snapshot as keys ending in a slash with no content, so the comparison
    // also notices a missing or extra folder.
    EXPECT_EQ(TreeSnapshot(FRoot), (QMap<QString, QByteArray>{{"keep/", {}},
                                                        {"keep/target.txt", "kept"},
                                                        {"keep/dir/", {}},
                                                        {"keep/dir/inside.txt", "kept too"},
                                                        {"other.txt", "stays"}}));
    EXPECT_EQ(FResults, QList<int>({FTPResultOK}));
    // FTPListPath is not called again here: the names come from the listing the connection holds
    // after the delete.
    QStringList names;
    for (quint32 i = 0; i < connection.GetNumberOfItems(); ++i)
        names.append(connection.GetItemProp(i, fpName).toString());
    names.sort();
    EXPECT_EQ(names, QStringList({"keep", "other.txt"})) << "the folder was listed again";
}

TEST_F(FTPChangesTest, DeleteKeepsMarkedItemsAndReportsFailures)
{
    writeFile("root/a.txt", "a");
    writeFile("root/b.txt", "b");
    TFTPOutArchive connection;
    connect(connection);
    TFTPBatchList list = slotsFor(connection, {"a.txt", "b.txt"}, 0);
    for (TFTPBatchItem &item : list)
        if (item.FileName == "b.txt")
            item.Modification = FTPModKeep;
    // Removed on disk after the listing, so the connection still believes in the file and the
    // server has to refuse the delete.
    QFile::remove(FRoot + "/a.txt");
    EXPECT_FALSE(connection.DeleteItems(list));
    // Just one result, for a.txt. The item marked as kept is passed over and reports nothing.
    EXPECT_EQ(FResults, QList<int>({FTPResultFailed}));
    EXPECT_TRUE(QFile::exists(FRoot + "/b.txt"));
}

TEST_F(FTPChangesTest, RenameIntoANewSubfolderCreatesIt)
{
    writeFile("root/old.txt", "content");
    writeFile("root/other.txt", "other");
    TFTPOutArchive connection;
    connect(connection);
    // For a rename the slot's PackedPath holds the new path, taken from the listed folder "/":
    // "sub/new.txt" moves the file to /sub/new.txt, and sub does not exist yet.
    TFTPBatchList list = slotsFor(connection, {"old.txt"}, FTPModRename);
    for (TFTPBatchItem &item : list)
        if (!item.IsEmpty())
            item.PackedPath = "sub/new.txt";
    ASSERT_TRUE(connection.RenameItem(list)) << connection.ItemErrors().join("\n").toStdString();
    EXPECT_EQ(TreeSnapshot(FRoot), (QMap<QString, QByteArray>{{"other.txt", "other"}, {"sub/", {}}, {"sub/new.txt", "content"}}));

    QString current;
    ASSERT_TRUE(connection.FTPListPath("/", current));
    // Slots follow the order of the current listing, and the rename has changed the folder, so a
    // new batch is built from a new listing.
    list = slotsFor(connection, {"other.txt"}, FTPModRename);
    for (TFTPBatchItem &item : list)
        if (!item.IsEmpty())
            item.PackedPath = "sub";
    // The new name is now that of an existing folder, so the rename must fail. The failure is
    // shown through the same callback as questions, with OK as the one button, and names the file
    // that could not be renamed.
    QStringList shown;
    connection.SetFTPConfirmActionCallback([&](TBtnTypes Buttons, TDlgType Kind, const QString &Text, QString &) {
        EXPECT_TRUE(Buttons == TBtnTypes{btOK});
        EXPECT_EQ(Kind, dtError);
        shown.append(Text);
        return dmmrOK;
    });
    EXPECT_FALSE(connection.RenameItem(list));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].endsWith("\r\n/other.txt.")) << shown[0].toStdString();
}

// Data connections opened by the client (passive) or by the server
// (active), plain and protected: a nested tree goes up and comes back
// byte-identical, and the listings arrive.
struct TDataConnectionCase {
    const char *Name;
    TFTPServer::TMode Mode;
    bool Passive;
};

// Reuses the fixture's members but not its connect(), because certificates, transfer mode and TLS
// have to be set before the connection is opened.
class FTPDataConnectionTest : public FTPChangesTest, public testing::WithParamInterface<TDataConnectionCase> {};

TEST_P(FTPDataConnectionTest, NestedTreeUploadedListedAndDownloadedByteIdentical)
{
    const bool secure = GetParam().Mode == TFTPServer::Explicit;
    writeFile("local/tree/top.bin", QByteArray(300000, 't') + "end");
    writeFile("local/tree/sub/deeper/file.bin", QByteArray(1024 * 1024 + 7, 'x'));
    writeFile("local/tree/sub/small.txt", "small");
    makeDir("local/tree/sub/empty");
    makeDir("root/up");
    const ftptest::TTestCertificates &certificates = ftptest::Certificates();
    ASSERT_FALSE(certificates.Folder.isEmpty()) << "no test certificates";
    // The certificate is passed in the plain modes too; the mode decides whether it is used.
    ASSERT_TRUE(FServer.Start(FRoot, GetParam().Mode, certificates.ServerPem, certificates.ServerKey));
    TFTPOutArchive connection;
    // Has to come before OpenFTP, since the protected login already checks the server's
    // certificate, which comes from the test CA.
    connection.SetSslConfiguration(ftptest::TrustingTestCA());
    TFTPSettings s = FServer.Login();
    s.PassiveMode = GetParam().Passive;
    s.AutoTLS = secure;
    ASSERT_TRUE(connection.OpenFTP(s, &FLog));
    QString current;
    ASSERT_TRUE(connection.FTPListPath("/up", current));
    TFTPBatchList list;
    TFTPOutArchive::AddFilesToCustomBatchList(pathOf("local/tree"), "tree", "*", true, list);
    ASSERT_TRUE(connection.AddItems(list)) << connection.ItemErrors().join("\n").toStdString();
    EXPECT_EQ(TreeSnapshot(FRoot + "/up/tree"), TreeSnapshot(pathOf("local/tree")));

    ASSERT_TRUE(connection.FTPListPath("/up/tree/sub", current));
    QStringList names;
    for (quint32 i = 0; i < connection.GetNumberOfItems(); ++i)
        names.append(connection.GetItemProp(i, fpName).toString());
    names.sort();
    EXPECT_EQ(names, QStringList({"deeper", "empty", "small.txt"}));

    // ExtractItems takes indexes into the current listing, so /up is listed again. The uploaded
    // tree is the one item there, hence index 0.
    ASSERT_TRUE(connection.FTPListPath("/up", current));
    const QString back = makeDir("back");
    ASSERT_TRUE(connection.ExtractItems({0}, LocalDestination(back))) << connection.ItemErrors().join("\n").toStdString();
    EXPECT_EQ(TreeSnapshot(back + "/tree"), TreeSnapshot(pathOf("local/tree")));

    // The server's command counts prove which way was used: EPRT asks the server to connect back,
    // EPSV asks it for a port to connect to. Without this check a silent fall back to the other
    // way would pass.
    EXPECT_EQ(FServer.Count("EPRT") > 0, !GetParam().Passive);
    EXPECT_EQ(FServer.Count("EPSV") > 0, GetParam().Passive);
    // Protection is agreed once on the control connection and then holds for the data connections
    // after it.
    EXPECT_EQ(FServer.Count("PROT"), secure ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, FTPDataConnectionTest,
                         testing::Values(TDataConnectionCase{"PlainPassive", TFTPServer::Plain, true},
                                         TDataConnectionCase{"PlainActive", TFTPServer::Plain, false},
                                         TDataConnectionCase{"ExplicitPassive", TFTPServer::Explicit, true},
                                         TDataConnectionCase{"ExplicitActive", TFTPServer::Explicit, false}),
                         [](const testing::TestParamInfo<TDataConnectionCase> &Info) {
                             // Becomes part of the test's name, where gtest takes letters, digits
                             // and underscores, so the case names have no blanks.
                             return std::string(Info.param.Name);
                         });

} // namespace
