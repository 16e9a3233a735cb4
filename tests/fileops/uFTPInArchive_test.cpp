#include "fileops/uFTPInArchive.h"

#include "FTPServerFixture.h"
#include "support/TempDir.h"
#include "support/TreeSnapshot.h"
#include "panels/uFrame2FTPLog.h"
#include "platform/FileNameCodec.h"
#include "platform/RawFile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QTimeZone>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace fileops;
using ftptest::TFTPServer;

namespace {

// Size / 4 counts the 32-bit words the generator writes, so 70000 bytes take 17500 words. A fixed
// seed repeats the same words in every run, and different seeds keep files of one test from
// sharing content.
QByteArray RandomBytes(qsizetype Size, quint32 Seed)
{
    QByteArray data(Size, Qt::Uninitialized);
    QRandomGenerator generator(Seed);
    generator.fillRange(reinterpret_cast<quint32 *>(data.data()), Size / 4);
    return data;
}

// The server is not started in SetUp, because tests first put their files under root and then
// choose the server's mode.
class FTPConnectionTest : public TempDirTest {
protected:
    void SetUp() override { FRoot = makeDir("root"); }
    // Objects released with deleteLater are normally freed by a running event loop. Most of these
    // tests run none, so the pending deletions of all objects (the null receiver) are carried out
    // here.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Returns void because the ASSERT macros can only be used in a void function. The mode decides
    // which protocol variant the server speaks, and OtherHost swaps in the certificate pair issued
    // for a different host.
    void startServer(TFTPServer::TMode Mode = TFTPServer::Plain, bool OtherHost = false)
    {
        const ftptest::TTestCertificates &certificates = ftptest::Certificates();
        // Only the two TLS modes depend on certificates; the other modes can run on a machine
        // where none could be made.
        if (Mode == TFTPServer::Explicit || Mode == TFTPServer::Implicit) {
            ASSERT_FALSE(certificates.Folder.isEmpty()) << "no test certificates";
        }
        ASSERT_TRUE(FServer.Start(FRoot, Mode, OtherHost ? certificates.OtherHostPem : certificates.ServerPem,
                                  OtherHost ? certificates.OtherHostKey : certificates.ServerKey));
    }
    // Returned by value, so a test can blank or falsify a field without changing what the next
    // call gives.
    TFTPSettings settings() const { return FServer.Login(); }
    void open(TFTPInArchive &Connection)
    {
        // OpenFTP writes the credentials it ends up with back into its argument, so it needs a
        // named variable and not a temporary.
        TFTPSettings s = settings();
        ASSERT_TRUE(Connection.OpenFTP(s, &FLog));
    }
    // Sorted, so that expectations do not depend on the order in which the server lists a folder.
    static QStringList namesOf(const TFTPInArchive &Connection)
    {
        QStringList names;
        for (quint32 i = 0; i < Connection.GetNumberOfItems(); ++i)
            names.append(Connection.GetItemProp(i, fpName).toString());
        names.sort();
        return names;
    }
    // ExtractItems takes indexes into the current listing; this selects the whole of it. Call it
    // again after another listing, since the old numbers then mean other items.
    static QList<quint32> allItems(const TFTPInArchive &Connection)
    {
        QList<quint32> all;
        for (quint32 i = 0; i < Connection.GetNumberOfItems(); ++i)
            all.append(i);
        return all;
    }

    QString FRoot;
    TFTPServer FServer;
    // Connections keep the pointer given to OpenFTP and write the logout through it, so the log
    // has to outlive them. Lines of successive connections in one test accumulate here.
    TFTPLog FLog;
};

TEST_F(FTPConnectionTest, LoginAndLogoutAreLoggedWithThePasswordHidden)
{
    startServer();
    {
        // The inner scope matters: the destructor logs out, and the LOGOUT line and the QUIT count
        // checked further down exist only once it has run.
        TFTPInArchive connection;
        open(connection);
        EXPECT_EQ(connection.FTPCurrentDir(), "/");
        EXPECT_FALSE(connection.UsesMLSD()) << "the server announces MLST only";
    }
    const QStringList lines = FLog.Lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], "BEGIN QM FTP LOG:");
    const QString stamp = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
    // Anchored at both ends, so a pattern must describe the entire line; extra text before or
    // after it makes the match fail. This is also why the dots of the address are escaped.
    const auto has = [&](const QString &Pattern) {
        const QRegularExpression expression(QStringLiteral("^") + Pattern + QStringLiteral("$"));
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return expression.match(line).hasMatch(); });
    };
    EXPECT_TRUE(has(stamp + " : LOGIN attempt on 127\\.0\\.0\\.1"));
    // A leading ">" marks a command sent and "<" a reply received, each followed by user@host and
    // the time. Lines about the session itself start directly with the time.
    EXPECT_TRUE(has(">tester@127\\.0\\.0\\.1 " + stamp + " : USER tester"));
    EXPECT_TRUE(has(">tester@127\\.0\\.0\\.1 " + stamp + " : PASS <hidden>"));
    EXPECT_TRUE(has("<tester@127\\.0\\.0\\.1 " + stamp + " : 230 .*"));
    EXPECT_TRUE(has(stamp + " : LOGIN SUCCEEDED"));
    EXPECT_TRUE(has(stamp + " : LOGOUT from tester@127\\.0\\.0\\.1"));
    // Searches the joined log and not just the PASS line, so the password may not turn up in any
    // other line either.
    EXPECT_FALSE(lines.join(u'\n').contains("secret"));
    EXPECT_EQ(FServer.Count("QUIT"), 1);
}

TEST_F(FTPConnectionTest, WrongPasswordGivesTheServersReply)
{
    startServer();
    TFTPInArchive connection;
    TFTPSettings s = settings();
    s.Password = "wrong";
    try {
        connection.OpenFTP(s, &FLog);
        // Reached only if OpenFTP returns at all; a wrong password has to arrive as an exception
        // carrying the server's own reply, code first.
        FAIL() << "a wrong password logged in";
    } catch (const EFTPError &error) {
        EXPECT_TRUE(error.Text().startsWith("530 ")) << error.Text().toStdString();
    }
    // Checked before the second attempt, which writes to the same log and could add lines after
    // this one.
    EXPECT_TRUE(FLog.Lines().last().endsWith(" : LOGIN FAILED!"));
    // A host made only of spaces counts as no host and gives the same exception type. The
    // connection object is reused after its failed login.
    EXPECT_THROW(
        {
            TFTPSettings blank = settings();
            blank.TargetHost = "  ";
            connection.OpenFTP(blank, &FLog);
        },
        EFTPError);
}

// The panel's log pane draws the refusal of a wrong password red and the
// later successful login green; the password shows in neither attempt.
TEST_F(FTPConnectionTest, LogPaneColoursTheRefusedAndTheAcceptedLogin)
{
    startServer();
    TFTPSettings refused = settings();
    // Differs from the valid password, so the two searches at the end tell which attempt would
    // have leaked.
    refused.Password = "wrong-guess";
    {
        TFTPInArchive connection;
        EXPECT_THROW(connection.OpenFTP(refused, &FLog), EFTPError);
    }
    {
        TFTPInArchive connection;
        open(connection);
    }
    const QStringList lines = FLog.Lines();
    // An arbitrary colour that is neither the red nor the green expected below, so a line returned
    // in it was demonstrably left uncoloured.
    const QColor plain(1, 2, 3);
    // Finds the first server line with the given reply code. The " : " before and the space after
    // the code keep digits elsewhere in the line from matching; an empty string means no such
    // reply.
    const auto firstReply = [&](const QString &Code) {
        const auto found = std::find_if(lines.cbegin(), lines.cend(), [&](const QString &line) {
            return line.startsWith(u'<') && line.contains(" : " + Code + " ");
        });
        return found == lines.cend() ? QString() : *found;
    };
    const QString refusal = firstReply("530");
    const QString welcome = firstReply("230");
    ASSERT_FALSE(refusal.isEmpty());
    ASSERT_FALSE(welcome.isEmpty());
    EXPECT_LT(lines.indexOf(refusal), lines.indexOf(welcome));
    EXPECT_EQ(panels::FTPLogLineColor(refusal, plain), QColor(255, 0, 0));
    EXPECT_EQ(panels::FTPLogLineColor(welcome, plain), QColor(0, 128, 0));
    // Commands sent keep the caller's colour, even the USER and PASS lines of the refused attempt;
    // only replies are judged.
    for (const QString &line : lines) {
        if (line.startsWith(u'>')) {
            EXPECT_EQ(panels::FTPLogLineColor(line, plain), plain) << line.toStdString();
        }
    }
    EXPECT_FALSE(lines.join(u'\n').contains("wrong-guess"));
    EXPECT_FALSE(lines.join(u'\n').contains("secret"));
}

TEST_F(FTPConnectionTest, MissingCredentialsAreAskedForAndARefusalContactsNoServer)
{
    startServer();
    TFTPInArchive connection;
    int asked = 0;
    // Returning false means the user declined. OpenFTP then returns false instead of throwing,
    // which sets a declined question apart from a failed login.
    connection.AssignPasswordCallback([&](QString &) {
        ++asked;
        return false;
    });
    TFTPSettings s = settings();
    s.Password.clear();
    EXPECT_FALSE(connection.OpenFTP(s, &FLog));
    EXPECT_EQ(asked, 1);

    // The answer carries user name and password in one string, split at the newline:
    // "tester\nsecret" becomes UserName "tester" and Password "secret", both written back into s.
    connection.AssignPasswordCallback([&](QString &Answer) {
        ++asked;
        Answer = "tester\nsecret";
        return true;
    });
    s = settings();
    s.UserName = "anonymous";
    s.Password.clear();
    // An anonymous login is what the address gave; the answer names the user.
    EXPECT_TRUE(connection.OpenFTP(s, &FLog));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(s.UserName, "tester");
    EXPECT_EQ(s.Password, "secret");
    connection.Close();
    // The count covers both attempts: none for the declined question plus one for the answered
    // one. A connection opened before asking would make it 2.
    EXPECT_EQ(FServer.Count("CONNECT"), 1) << "the refused question opened no connection";
}

TEST_F(FTPConnectionTest, KeyringPasswordSparesTheQuestion)
{
    startServer();
    TFTPSettings s = settings();
    // The password is stored under these settings before it is cleared from s, so the keyring is
    // the only place left from which OpenFTP can get it.
    StoreFTPPassword(s);
    s.Password.clear();
    TFTPInArchive connection;
    // Throws instead of answering, so an unexpected question cannot pass unnoticed as a normal
    // login.
    connection.AssignPasswordCallback([](QString &) -> bool { throw std::logic_error("asked"); });
    EXPECT_TRUE(connection.OpenFTP(s, &FLog));
    // Storing an empty password removes the stored one, as the read below confirms, so the test
    // leaves no entry behind in the keyring.
    s.Password.clear();
    StoreFTPPassword(s);
    EXPECT_TRUE(ReadFTPPassword(s).isEmpty());
}

TEST_F(FTPConnectionTest, ListingGivesItemPropertiesAndASecondListingComesFromTheCache)
{
    writeFile("root/a.txt", "hello");
    makeDir("root/sub");
    writeFile("root/sub/inner.txt", "x");
    startServer();
    TFTPInArchive connection;
    open(connection);
    QString current;
    ASSERT_TRUE(connection.FTPListPath("/", current));
    EXPECT_EQ(current, "/");
    EXPECT_EQ(namesOf(connection), QStringList({"a.txt", "sub"}));
    // Items are recognised by name and not by position, because the listing order is up to the
    // server.
    for (quint32 i = 0; i < connection.GetNumberOfItems(); ++i) {
        const bool folder = connection.GetItemProp(i, fpName).toString() == "sub";
        EXPECT_EQ(connection.GetItemProp(i, fpIsFolder).toBool(), folder);
        EXPECT_EQ(connection.GetItemProp(i, fpAttributes).toUInt(), folder ? 16u : 128u);
        // An item's path has no trailing slash, even for a folder: the item is "/sub", while the
        // current directory reported after entering it is "/sub/".
        EXPECT_EQ(connection.GetItemProp(i, fpPath).toString(), "/" + connection.GetItemProp(i, fpName).toString());
        if (!folder) {
            EXPECT_EQ(connection.GetItemProp(i, fpSize).toULongLong(), 5u);
        }
        EXPECT_TRUE(connection.GetItemProp(i, fpModified).toDateTime().isValid());
    }
    // An unknown property number is an error, not an empty value.
    EXPECT_THROW(connection.GetItemProp(0, 99), EFTPError);

    // A path without a leading slash is resolved against the current directory, here "/", which
    // gives "/sub/".
    ASSERT_TRUE(connection.FTPListPath("sub", current));
    EXPECT_EQ(current, "/sub/");
    EXPECT_EQ(namesOf(connection), QStringList({"inner.txt"}));
    ASSERT_TRUE(connection.FTPListPath("/", current));
    EXPECT_EQ(namesOf(connection), QStringList({"a.txt", "sub"}));
    // Three listings so far but two LIST commands: one for "/", one for "/sub/", and none for the
    // return to "/".
    EXPECT_EQ(FServer.Count("LIST"), 2) << "the second listing of / came from the cache";

    connection.FTPClearCache();
    ASSERT_TRUE(connection.FTPListPath("/", current));
    EXPECT_EQ(FServer.Count("LIST"), 3);

    // The probes answer for other folders without replacing the loaded listing; otherwise item
    // indexes held by a caller would silently point at different entries. File names are compared
    // case-sensitively.
    EXPECT_TRUE(connection.FTPPathExists("/sub"));
    EXPECT_FALSE(connection.FTPPathExists("/none"));
    EXPECT_TRUE(connection.FTPFileExists("/sub", "inner.txt"));
    EXPECT_FALSE(connection.FTPFileExists("/sub", "INNER.TXT"));
    EXPECT_EQ(namesOf(connection), QStringList({"a.txt", "sub"})) << "the probes kept the listing";
    EXPECT_THROW(connection.FTPListPath("/none", current), EFTPError);

    // Neither the probes nor the failed listing of "/none" count as visited folders, so one step
    // back from "/sub" leads to "/".
    ASSERT_TRUE(connection.FTPListPath("/sub", current));
    ASSERT_TRUE(connection.Back(current));
    EXPECT_EQ(current, "/");
}

TEST_F(FTPConnectionTest, ServerAnnouncingMLSDIsListedWithIt)
{
    // The space checks that the name is taken whole from a machine listing and not cut at a blank.
    writeFile("root/a b.txt", "12345");
    makeDir("root/sub");
    startServer(TFTPServer::Mlsd);
    TFTPInArchive connection;
    open(connection);
    EXPECT_TRUE(connection.UsesMLSD());
    QString current;
    ASSERT_TRUE(connection.FTPListPath("/", current));
    EXPECT_EQ(namesOf(connection), QStringList({"a b.txt", "sub"}));
    EXPECT_EQ(FServer.Count("MLSD"), 1);
    EXPECT_EQ(FServer.Count("LIST"), 0);
    connection.FTPListPath("/", current);
    EXPECT_EQ(FServer.Count("MLSD"), 1) << "served from the machine-listing cache";
    EXPECT_EQ(namesOf(connection), QStringList({"a b.txt", "sub"}));
}

TEST_F(FTPConnectionTest, DownloadedTreeIsByteIdentical)
{
    // 300 * 1024 + 3 is 307203 bytes, an odd length that leaves a partial last block. The other
    // entries cover nesting, an empty folder, and a name with characters of two and three bytes in
    // UTF-8.
    writeFile("root/top.bin", RandomBytes(300 * 1024 + 3, 1));
    writeFile("root/tree/a.txt", "alpha");
    writeFile("root/tree/deep/er/b.bin", RandomBytes(70000, 2));
    makeDir("root/tree/empty");
    writeFile("root/tree/caf\xc3\xa9 \xe2\x82\xac.txt", "utf-8 name");
    startServer();
    TFTPInArchive connection;
    open(connection);
    QString current;
    ASSERT_TRUE(connection.FTPListPath("/", current));
    QList<qint64> progress;
    // Only calls with Total false are recorded. The returned 0 lets the transfer continue; a test
    // below returns 1 to cancel it.
    connection.AssignProgressCallback([&](bool Total, qint64 Value) {
        if (!Total)
            progress.append(Value);
        return 0;
    });
    const QString dest = makeDir("dest");
    ASSERT_TRUE(connection.ExtractItems(allItems(connection), LocalDestination(dest))) << connection.ItemErrors().join("\n").toStdString();
    // A snapshot maps relative paths to contents, with folders ending in a slash, so missing,
    // extra and altered entries all show as a difference.
    EXPECT_EQ(TreeSnapshot(dest), TreeSnapshot(FRoot));
    EXPECT_TRUE(QFileInfo(dest + "/tree/empty").isDir());
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_EQ(connection.FTPCurrentDir(), "/") << "the listing shown before the download is back";
}

// A leading "*" is part of a name, and a name that is not UTF-8 is asked
// for by the very bytes the listing gave.
TEST_F(FTPConnectionTest, EveryNameIsDownloadedByItsOwnBytes)
{
    writeFile("root/*star.txt", "starred");
    writeFile("root/*folder/inner.txt", "inside");
    // The single byte 0xE9 followed by a dot is not valid UTF-8, so this name cannot pass through
    // an ordinary decode and encode unchanged.
    const QByteArray latin1Name = QByteArray("caf\xe9.txt");
    {
        // Created with fopen on a byte path, so that the exact bytes reach the file system without
        // a conversion from QString.
        const QByteArray path = QFile::encodeName(FRoot) + '/' + latin1Name;
        FILE *file = ::fopen(path.constData(), "wb");
        ASSERT_NE(file, nullptr);
        ::fputs("latin-1 name", file);
        ::fclose(file);
    }
    startServer();
    TFTPInArchive connection;
    open(connection);
    QString current;
    ASSERT_TRUE(connection.FTPListPath("/", current));
    QStringList asked;
    T7zGetDestStreamCallBack write = LocalDestination(makeDir("dest"));
    // Wraps the real writer to record what it is asked for before passing the request on. Folder
    // parts arrive separated by backslashes, whatever the server uses, and an empty folder would
    // be recorded with a trailing slash.
    const bool ok = connection.ExtractItems(allItems(connection), [&](const QString &Name, bool EmptyFolder) {
        asked.append(Name + (EmptyFolder ? "/" : ""));
        return write(Name, EmptyFolder);
    });
    EXPECT_TRUE(ok) << connection.ItemErrors().join("\n").toStdString();
    asked.sort();
    // Asserted before indexing. After sorting, "*" comes before letters and "f" before "s", so the
    // undecodable name is the last of the three.
    ASSERT_EQ(asked.size(), 3) << asked.join(", ").toStdString();
    EXPECT_EQ(asked[0], "*folder\\inner.txt");
    EXPECT_EQ(asked[1], "*star.txt");
    EXPECT_EQ(platform::TextToFileName(asked[2]), latin1Name);
    const std::unique_ptr<QFile> local =
        platform::OpenRawFileForReading(QFile::encodeName(pathOf("dest")) + '/' + latin1Name);
    ASSERT_TRUE(local) << "the local copy has the same bytes in its name";
    EXPECT_EQ(local->readAll(), "latin-1 name");
    EXPECT_EQ(TreeSnapshot(pathOf("dest")).value("*star.txt"), "starred");
    EXPECT_EQ(TreeSnapshot(pathOf("dest")).value("*folder/inner.txt"), "inside");
    EXPECT_EQ(FServer.Count("RETR"), 3);
}

// A downloaded file keeps the date the server gives it (MDTM, to the
// second), in a folder too.
TEST_F(FTPConnectionTest, DownloadKeepsTheServersDate)
{
    // Given in UTC and in whole seconds, so neither the local time zone nor a lost fraction can
    // make the comparison fail.
    const QDateTime then(QDate(2001, 2, 3), QTime(4, 5, 6), QTimeZone::utc());
    for (const QString &name : {QStringLiteral("root/dated.txt"), QStringLiteral("root/folder/inner.txt")}) {
        QFile file(writeFile(name, "dated"));
        // setFileTime works only on an open file. Each file is closed again at the end of its loop
        // pass, before the server starts.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(then, QFileDevice::FileModificationTime));
    }
    startServer();
    TFTPInArchive connection;
    open(connection);
    QString current;
    ASSERT_TRUE(connection.FTPListPath("/", current));
    const QString dest = makeDir("dest");
    ASSERT_TRUE(connection.ExtractItems(allItems(connection), LocalDestination(dest)))
        << connection.ItemErrors().join("\n").toStdString();
    EXPECT_EQ(QFileInfo(dest + "/dated.txt").lastModified().toUTC(), then);
    EXPECT_EQ(QFileInfo(dest + "/folder/inner.txt").lastModified().toUTC(), then);
}

TEST_F(FTPConnectionTest, NamesThatAreNoPlainLocalNameAreRefused)
{
    // On this file system a backslash is an ordinary character, but the writer receives it as the
    // folder separator. Taken literally, these single names would therefore become paths that
    // climb out of their folder.
    writeFile("root/..\\..\\evil.txt", "x");
    writeFile("root/dir/..\\up.txt", "y");
    writeFile("root/dir/fine.txt", "z");
    startServer();
    TFTPInArchive connection;
    open(connection);
    QString current;
    ASSERT_TRUE(connection.FTPListPath("/", current));
    const QString dest = makeDir("work/dest");
    // False because two names were refused, yet the permitted file beside one of them is still
    // fetched.
    EXPECT_FALSE(connection.ExtractItems(allItems(connection), LocalDestination(dest)));
    const QString errors = connection.ItemErrors().join("\n");
    EXPECT_TRUE(errors.contains("/..\\..\\evil.txt: refused")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("/dir/..\\up.txt: refused")) << errors.toStdString();
    EXPECT_EQ(TreeSnapshot(pathOf("work")), (QMap<QString, QByteArray>{{"dest/", {}}, {"dest/dir/", {}}, {"dest/dir/fine.txt", "z"}}));
}

TEST_F(FTPConnectionTest, FailedItemAsksWhetherToGoOn)
{
    writeFile("root/a.txt", "a");
    writeFile("root/b.txt", "b");
    startServer();
    TFTPInArchive connection;
    open(connection);
    QString current;
    ASSERT_TRUE(connection.FTPListPath("/", current));
    // Removed after the listing, so the item still has an index but the server answers its
    // retrieval with 550.
    QFile::remove(FRoot + "/a.txt");
    QStringList questions;
    connection.SetFTPConfirmActionCallback([&](TBtnTypes Buttons, TDlgType, const QString &Text, QString &) {
        questions.append(Text);
        EXPECT_TRUE(Buttons == (TBtnTypes{btYes, btNo, btYesToAll}));
        // Yes means going on with the remaining items; it does not turn the failed one into a
        // success, so ExtractItems still returns false.
        return dmmrYes;
    });
    const QString dest = makeDir("dest");
    QList<quint32> items = allItems(connection);
    // Puts the missing file first. Only then does the arrival of b.txt prove that the run went on
    // after the failure; with two items a reversal is enough.
    if (connection.GetItemProp(0, fpName).toString() != "a.txt")
        std::reverse(items.begin(), items.end());
    EXPECT_FALSE(connection.ExtractItems(items, LocalDestination(dest)));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith("/a.txt: 550 ")) << questions[0].toStdString();
    EXPECT_TRUE(questions[0].endsWith("Do you want to continue with the remaining items"));
    EXPECT_EQ(TreeSnapshot(dest), (QMap<QString, QByteArray>{{"b.txt", "b"}}));
}

TEST_F(FTPConnectionTest, CancelledDownloadIsReportedAbortedAndLeavesNoFile)
{
    // Large enough that data is still outstanding when the first progress call cancels.
    writeFile("root/big.bin", RandomBytes(8 * 1024 * 1024, 3));
    startServer();
    TFTPInArchive connection;
    open(connection);
    QString current;
    ASSERT_TRUE(connection.FTPListPath("/", current));
    // Only the calls with Total false return non-zero, so the cancellation comes from within the
    // transfer of a file.
    connection.AssignProgressCallback([](bool Total, qint64) { return Total ? 0 : 1; });
    const QString dest = makeDir("dest");
    EXPECT_FALSE(connection.ExtractItems(allItems(connection), LocalDestination(dest)));
    EXPECT_TRUE(connection.ProcessAborted());
    EXPECT_TRUE(QDir(dest).isEmpty());
    EXPECT_TRUE(std::any_of(FLog.Lines().cbegin(), FLog.Lines().cend(), [](const QString &line) { return line.endsWith(" : ABOR"); }));
    // The connection stays usable.
    connection.AssignProgressCallback(nullptr);
    EXPECT_TRUE(connection.FTPPathExists("/"));
}

// The server ends the transfer after 1 MiB and answers 226 all the same;
// its size comes from SIZE, or from the listing where SIZE is refused.
TEST_F(FTPConnectionTest, DownloadCutShortByTheServerFailsAndLeavesNoFile)
{
    for (const TFTPServer::TMode mode : {TFTPServer::CutShort, TFTPServer::CutShortNoSize}) {
        SCOPED_TRACE(mode == TFTPServer::CutShort ? "SIZE" : "listing");
        // Allows the second pass to start the same server object in the other mode. The connection
        // of the previous pass is already destroyed by then, as it is local to the loop body.
        FServer.Stop();
        writeFile("root/big.bin", RandomBytes(3 * 1024 * 1024, 5));
        writeFile("root/small.txt", "whole");
        startServer(mode);
        TFTPInArchive connection;
        open(connection);
        QString current;
        ASSERT_TRUE(connection.FTPListPath("/", current));
        // A separate folder per pass, so files from the first cannot stand in for those of the
        // second.
        const QString dest = makeDir(mode == TFTPServer::CutShort ? "dest1" : "dest2");
        EXPECT_FALSE(connection.ExtractItems(allItems(connection), LocalDestination(dest)));
        ASSERT_EQ(connection.ItemErrors().size(), 1);
        // 3 * 1024 * 1024 is 3145728 expected and 1024 * 1024 is 1048576 received. Since the
        // server still reports success, only this comparison reveals the loss; small.txt is under
        // the limit and arrives whole.
        EXPECT_EQ(connection.ItemErrors()[0],
                  "/big.bin: the transfer was cut short: 1048576 of 3145728 bytes arrived");
        EXPECT_EQ(TreeSnapshot(dest), (QMap<QString, QByteArray>{{"small.txt", "whole"}}))
            << "no short file, not even a temporary one";
    }
}

TEST_F(FTPConnectionTest, ServerKilledMidTransferLeavesNoPartialFile)
{
    // Far more than the first progress call can account for, so most of the file is still to come
    // when the server dies.
    writeFile("root/big.bin", RandomBytes(64 * 1024 * 1024, 4));
    startServer();
    TFTPInArchive connection;
    open(connection);
    QString current;
    ASSERT_TRUE(connection.FTPListPath("/", current));
    connection.AssignProgressCallback([&](bool Total, qint64) {
        if (!Total)
            FServer.Kill();
        return 0;
    });
    const QString dest = makeDir("dest");
    // Both outcomes are accepted, a false return or the exception for a lost connection. Either
    // way the item's error must have been recorded, which is checked below.
    bool ok = true;
    try {
        ok = connection.ExtractItems(allItems(connection), LocalDestination(dest));
    } catch (const EFTPConnectionLost &) {
        ok = false;
    }
    EXPECT_FALSE(ok);
    ASSERT_FALSE(connection.ItemErrors().isEmpty());
    EXPECT_TRUE(connection.ItemErrors()[0].startsWith("/big.bin: ")) << connection.ItemErrors()[0].toStdString();
    EXPECT_TRUE(QDir(dest).isEmpty()) << "nothing half-written, not even a temporary file";
}

TEST_F(FTPConnectionTest, TransferOnAWorkerThreadLeavesTheEventLoopFreeAndCanBeCancelledFromIt)
{
    writeFile("root/big.bin", RandomBytes(16 * 1024 * 1024, 6));
    startServer();
    const QString dest = makeDir("dest");
    TFTPInArchive connection;
    // These two flags are read and written by both threads while the transfer runs, hence atomic.
    // The plain bools after them are written by the worker and read only after wait().
    std::atomic_bool receiving = false;
    std::atomic_bool cancelled = false;
    bool ok = true;
    bool aborted = false;
    QThread *worker = QThread::create([&] {
        TFTPSettings s = settings();
        // Leaving early keeps ok true, so a failed login shows up as a failure of the check that
        // ok is false.
        if (!connection.OpenFTP(s, &FLog))
            return;
        QString current;
        connection.FTPListPath("/", current);
        // exchange(true) lets only the first such call wait, for at most 10000 sleeps of a
        // millisecond, so a cancellation that never comes cannot hang the test. The callback
        // returns 0, so the abort can only come from Cancel().
        connection.AssignProgressCallback([&](bool Total, qint64) {
            // The first bytes hold the transfer until the window's thread
            // has cancelled it, however late its timer comes on a loaded
            // machine.
            if (!Total && !receiving.exchange(true))
                for (int i = 0; i < 10000 && !cancelled; ++i)
                    QThread::msleep(1);
            return 0;
        });
        ok = connection.ExtractItems(allItems(connection), LocalDestination(dest));
        aborted = connection.ProcessAborted();
        connection.Close();
    });
    int ticks = 0;
    QEventLoop loop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        ++ticks;
        // Cancel() comes before the flag: the waiting worker resumes as soon as it sees the flag,
        // and by then the request must already be in place.
        if (receiving && !cancelled) {
            connection.Cancel();
            cancelled = true;
        }
    });
    // Connected before the worker starts, so even a very early end reaches the loop and exec()
    // returns.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    timer.start(5);
    worker->start();
    loop.exec();
    // finished is emitted shortly before the thread has really ended, and a QThread must not be
    // deleted while running. wait() also makes the worker's results readable here.
    worker->wait();
    delete worker;
    // The timer could fire only if the transfer did not block this thread's event loop.
    EXPECT_GT(ticks, 0);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(QDir(dest).isEmpty());
}

// TLS: the certificate must verify, or the user must accept it; USER and
// PASS never travel otherwise.
class FTPSecureTest : public FTPConnectionTest {
protected:
    // Sets exactly one of the two flags: AutoTLS asks for encryption with AUTH on a plain
    // connection, FullSSL encrypts from the first byte.
    TFTPSettings secureSettings(bool Implicit) const
    {
        TFTPSettings s = settings();
        s.AutoTLS = !Implicit;
        s.FullSSL = Implicit;
        return s;
    }
    // The server's counts cover its whole run, so call this before any successful login on the
    // same server; an earlier USER would break the zero checks.
    void expectRefused(TFTPInArchive &Connection, bool Implicit, const char *Why)
    {
        TFTPSettings s = secureSettings(Implicit);
        try {
            Connection.OpenFTP(s, &FLog);
            // Records the failure without leaving the function, so the credential counts are still
            // checked.
            ADD_FAILURE() << "logged in: " << Why;
        } catch (const EFTPError &error) {
            EXPECT_TRUE(error.Text().contains("was not accepted")) << error.Text().toStdString();
        }
        EXPECT_EQ(FServer.Count("USER"), 0) << Why;
        EXPECT_EQ(FServer.Count("PASS"), 0) << Why;
    }
    // Goes through login, listing and download, so both the control and the data connections have
    // to work over TLS. It allows one successful login per server run, since PROT must have been
    // counted exactly once.
    void expectWorking(TFTPInArchive &Connection, bool Implicit)
    {
        writeFile("root/secret.bin", RandomBytes(200000, 5));
        TFTPSettings s = secureSettings(Implicit);
        ASSERT_TRUE(Connection.OpenFTP(s, &FLog));
        QString current;
        ASSERT_TRUE(Connection.FTPListPath("/", current));
        const QString dest = makeDir("dest");
        ASSERT_TRUE(Connection.ExtractItems(allItems(Connection), LocalDestination(dest)));
        EXPECT_EQ(TreeSnapshot(dest), TreeSnapshot(FRoot));
        EXPECT_EQ(FServer.Count("PROT"), 1);
    }
};

TEST_F(FTPSecureTest, ExplicitTlsWithAnUntrustedCertificateIsRefusedUnlessAccepted)
{
    startServer(TFTPServer::Explicit);
    TFTPInArchive refusing;
    expectRefused(refusing, false, "no question");
    int asked = 0;
    const QSslCertificate server = QSslCertificate::fromPath(ftptest::Certificates().ServerPem).value(0);
    // Without a question the refusal is automatic; with one, the user sees the host and the very
    // certificate the server presented. The same object is tried again after its first refusal.
    refusing.SetCertificateQuestion([&](const QString &Host, const QSslCertificate &Certificate, const QList<QSslError> &) {
        EXPECT_EQ(Host, "127.0.0.1");
        EXPECT_EQ(Certificate, server);
        ++asked;
        return false;
    });
    expectRefused(refusing, false, "the user refused");
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(refusing.AcceptedCertificates().isEmpty());

    TFTPInArchive accepting;
    accepting.SetCertificateQuestion([&](const QString &, const QSslCertificate &, const QList<QSslError> &Errors) {
        ++asked;
        // Accepts only if the verification errors were handed over, so a question without a reason
        // would make the login fail.
        return !Errors.isEmpty();
    });
    expectWorking(accepting, false);
    // One question from the refusing connection and one from the accepting one, although listing
    // and download opened further TLS connections.
    EXPECT_EQ(asked, 2) << "the data connections reuse the accepted certificate";
    EXPECT_EQ(accepting.AcceptedCertificates(), QStringList{CertificateDigest(server)});

    // A connection given the pin connects without a question.
    TFTPInArchive pinned;
    // An accepted certificate is carried over as its digest, so a caller can keep it and spare the
    // user the question next time.
    pinned.SetAcceptedCertificates(accepting.AcceptedCertificates());
    pinned.SetCertificateQuestion([](const QString &, const QSslCertificate &, const QList<QSslError> &) -> bool {
        throw std::logic_error("asked");
    });
    TFTPSettings s = secureSettings(false);
    EXPECT_TRUE(pinned.OpenFTP(s, &FLog));
}

TEST_F(FTPSecureTest, ExplicitTlsTrustsACertificateOfAKnownAuthority)
{
    startServer(TFTPServer::Explicit);
    TFTPInArchive connection;
    // With the test authority trusted, verification succeeds by itself; the question set next
    // throws if it is asked anyway.
    connection.SetSslConfiguration(ftptest::TrustingTestCA());
    connection.SetCertificateQuestion(
        [](const QString &, const QSslCertificate &, const QList<QSslError> &) -> bool { throw std::logic_error("asked"); });
    expectWorking(connection, false);
}

TEST_F(FTPSecureTest, CertificateForAnotherHostIsRefused)
{
    startServer(TFTPServer::Explicit, true);
    TFTPInArchive connection;
    // The authority is trusted as in the test above, so trust alone is not enough: the certificate
    // must also name the host being contacted.
    connection.SetSslConfiguration(ftptest::TrustingTestCA());
    expectRefused(connection, false, "another host's certificate");
}

TEST_F(FTPSecureTest, ImplicitTlsWithAnUntrustedCertificateIsRefusedUnlessAccepted)
{
    // The same rule as for explicit TLS, but here the handshake precedes any FTP command, so a
    // refusal ends the session before the dialogue begins.
    startServer(TFTPServer::Implicit);
    TFTPInArchive refusing;
    expectRefused(refusing, true, "no question");
    TFTPInArchive accepting;
    accepting.SetCertificateQuestion([](const QString &, const QSslCertificate &, const QList<QSslError> &) { return true; });
    expectWorking(accepting, true);
}

TEST_F(FTPSecureTest, RefusedAuthTlsSendsNoCredentials)
{
    // This server offers no TLS. The client must ask once with AUTH and then give up, not fall
    // back to logging in unencrypted.
    startServer(TFTPServer::Plain);
    TFTPInArchive connection;
    TFTPSettings s = secureSettings(false);
    EXPECT_THROW(connection.OpenFTP(s, &FLog), EFTPError);
    EXPECT_EQ(FServer.Count("AUTH"), 1);
    EXPECT_EQ(FServer.Count("USER"), 0);
    EXPECT_EQ(FServer.Count("PASS"), 0);
}

} // namespace
