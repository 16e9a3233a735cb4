/*
 * Runs the packer plug-in archive handler against real shared libraries and a toy archive format
 * built in memory. ToyArchive turns a list of entries into bytes, the fixture writes them into the
 * test's temp folder, and a handler is then opened and listed directly or handed to a worker
 * thread by Extract. Results are read from the files on disk, the worker's completion record and
 * the dialogs, which scripted answers or a hook answer in the user's place. Plug-in folders,
 * dialog hook, environment variable and ini path are process-wide, so they are cleared or restored
 * when their test or scope ends.
 */
#include "fileops/uArcWCXNonWinFS.h"

#include "ExtractionWorker.h"
#include "fileops/frmConfirmationdlg.h"
#include "fileops/uNonFSFolderList.h"
#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/uSettingsPaths.h"
#include "panels/FakeListModel.h"
#include "platform/FindData.h"
#include "platform/RawFile.h"
#include "support/EndAlertsClosed.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>

#include <optional>

using namespace fileops;
using fixtures::TreeOf;

namespace {

// One entry of a toy archive, as the test plug-in reads it.
struct TToyEntry {
    // 'F' is a file and 'D' a folder, whose Data is ignored. 'N' is used once below, for an entry
    // whose name fills the whole name field.
    char Kind = 'F';
    QByteArray Name;
    QByteArray Data;
    // Packed DOS date and time. With 0 the listing falls back to the archive file's own
    // modification time.
    quint32 DosTime = 0;
    int Attributes = 0;
    // Data that does not match its check: the plug-in reports it damaged
    // after writing it out.
    bool Damaged = false;
};

// Each entry becomes one text line with kind, size, time, attributes, check and name, followed
// directly by its data. The file top.txt holding "top" with time 0 and attributes 1 gives "F 3 0 1
// 339 top.txt", since 116 + 111 + 112 = 339, then a line feed and the three bytes.
QByteArray ToyArchive(const QList<TToyEntry> &Entries)
{
    QByteArray bytes("QMTOY1\n");
    for (const TToyEntry &entry : Entries) {
        quint32 check = 0;
        // The check is the plain sum of the bytes. The cast to quint8 matters where char is
        // signed: without it a byte above 127 would be subtracted instead of added.
        for (const char c : entry.Data)
            check += quint8(c);
        // One more than the true sum can never match, so even an entry without data can be marked
        // damaged.
        if (entry.Damaged)
            ++check;
        // A folder declares size 0 and gets no data below. The two must agree, or a reader would
        // take the next header for data.
        const qsizetype size = entry.Kind == 'D' ? 0 : entry.Data.size();
        bytes += entry.Kind + QByteArray(" ") + QByteArray::number(size) + ' ' + QByteArray::number(entry.DosTime) +
                 ' ' + QByteArray::number(entry.Attributes) + ' ' + QByteArray::number(check) + ' ' + entry.Name +
                 '\n';
        if (entry.Kind != 'D')
            bytes += entry.Data;
    }
    return bytes;
}

// 2021-06-15 14:30:20 as a DOS date and time.
constexpr quint32 DosJune2021 = (quint32(2021 - 1980) << 25) | (6u << 21) | (15u << 16) | (14u << 11) |
                                (30u << 5) | (20u / 2);

// The same moment as DosJune2021, in local time because DOS times carry no time zone. DOS stores
// seconds halved, so the even 20 survives the round trip where 21 would come back as 20.
QDateTime June2021()
{
    return QDateTime(QDate(2021, 6, 15), QTime(14, 30, 20));
}

// The marker for a file that cannot be opened keeps an absent file apart from an empty one, and
// shows up in the failure message of a comparison.
QByteArray ContentOf(const QString &File)
{
    QFile file(File);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Names of our temporary files left anywhere below Folder.
QStringList PartialFiles(const QString &Folder)
{
    QStringList partial;
    for (const QString &name : TreeOf(Folder)) {
        // Only the last path segment is tested, so the prefix counts at any depth. TreeOf ends
        // folders with a slash, which leaves them an empty last segment, so a folder never
        // matches.
        if (name.section(u'/', -1).startsWith(QStringLiteral(".qm-extract-")))
            partial.append(name);
    }
    return partial;
}

// The test plug-ins installed in the temp folder's "Plugins/", the only
// folder the host loads packer plug-ins from here.
class PackerPluginTest : public TempDirTest {
protected:
    // Copies the built plug-ins into the temp folder and makes that folder the registered one. A
    // failed ASSERT here makes the test framework skip the test body, so no test runs with half
    // its plug-ins.
    void SetUp() override
    {
        const QString folder = makeDir(QStringLiteral("Plugins"));
        // The callback is called later, after SetUp has returned, so it holds its own copy of the
        // folder name. The trailing slash also appears in the "not found" messages compared
        // further down.
        RegisterPackerPluginFolders([folder] { return QStringList{folder + u'/'}; });
        for (const char *name : {"toypacker.so", "toypacker_nodataproc.so", "toypacker_noclose.so",
                                 "toypacker_hangextract.so"}) {
            // The plug-ins are copied and not linked, because a link that leads out of the plug-in
            // folder is refused by the host.
            QFile built(QStringLiteral(PACKER_TEST_PLUGIN_DIR "/") + QLatin1String(name));
            ASSERT_TRUE(built.open(QIODevice::ReadOnly)) << qPrintable(built.fileName());
            writeFile(QStringLiteral("Plugins/") + QLatin1String(name), built.readAll());
        }
    }
    // An empty function ends the registration, so no later test is sent to a folder that belonged
    // to this one.
    void TearDown() override { RegisterPackerPluginFolders({}); }

    // Gives a handler that knows its plug-in but has opened nothing. A missing or unusable plug-in
    // does not show here: the tests below meet it as an exception from OpenNonWinFS.
    std::unique_ptr<TArcWCXNonWinFS> Handler(const QString &Plugin = QStringLiteral("toypacker.so"))
    {
        auto handler = std::make_unique<TArcWCXNonWinFS>();
        handler->SetNonFSPIPath(Plugin);
        return handler;
    }

    // Name and size of every item of the folder, "name/" for folders.
    static QStringList Listing(TBaseNonWinFS &Handler, const QString &Folder)
    {
        // SetPath comes first because ItemCount and GetPArcQMItem then count the items of that
        // folder only. An empty path is the archive's root.
        Handler.SetPath(Folder);
        QStringList names;
        for (int i = 0; i < Handler.ItemCount(); ++i) {
            const PFSItem item = Handler.GetPArcQMItem(i);
            // A file reads "top.txt 3", its name and unpacked size, and a folder reads "docs/", so
            // one string comparison covers name, kind and size.
            names.append(item->IsFolder ? QString(item->DisplayName + u'/')
                                        : QString(item->DisplayName + u' ' + QString::number(item->Extras().UnpSize)));
        }
        // Sorted so that the expected lists do not depend on the order in which the handler keeps
        // its items.
        names.sort();
        return names;
    }

    // The usual fixture: two folders, a nested file, a read-only file and
    // one of several blocks.
    QString MakeArchive(const QString &Name = QStringLiteral("a.toy"))
    {
        // The names mix both separators on purpose. "docs/sub" has no entry of its own, so the
        // handler has to derive that folder from the path of deep.txt. Only top.txt has the
        // read-only attribute, 0x1.
        return writeFile(Name, ToyArchive({
                                   {'D', "docs", {}, DosJune2021},
                                   {'F', "docs\\readme.txt", "read me", DosJune2021},
                                   {'F', "docs/sub/deep.txt", "deep", DosJune2021},
                                   {'F', "top.txt", "top", DosJune2021, 0x1},
                                   {'F', "big.bin", QByteArray(5000, 'b'), DosJune2021},
                               }));
    }

    // Extracts through a real worker, its handler opened on the worker as
    // the panel starts it.
    fixtures::TExtractionOutcome Extract(const QString &Archive, const QString &Dest,
                                         const std::function<void(TTrdNonFS &)> &Setup = {},
                                         const QString &Plugin = QStringLiteral("toypacker.so"))
    {
        // Nothing here deletes the worker. It goes away by itself after its run, and the guarded
        // pointers below notice that.
        auto *worker = new TTrdNonFS;
        worker->NonWinFSObject = Handler(Plugin);
        worker->OpenContainerFirst = true;
        worker->Operation = opExtract;
        worker->aContainerPath = Archive;
        worker->adstFullPath = Dest;
        NonFSProgressWindow(*worker)->ShowDesktopAlert = false;
        // Setup runs after the defaults and before the start, so a test can replace any of them,
        // such as the operation or the selected sources.
        if (Setup)
            Setup(*worker);
        // Taken before the start because the worker may be gone by the time the result is read.
        // The completion record is what outlives it.
        const PNonFSCompletion done = worker->Completion();
        const QPointer<TTrdNonFS> alive(worker);
        const QPointer<TfrmFileOpProgr> window(NonFSProgressWindow(*worker));
        worker->start();
        fixtures::TExtractionOutcome outcome;
        // The run has ended only when both the worker and its progress window are destroyed. If
        // the wait gives up first, Ended is false, and callers must check it before they trust the
        // rest of the outcome.
        outcome.Ended = WaitUntil([&] { return alive.isNull() && window.isNull(); });
        outcome.LastOperOnError = done->LastOperOnError;
        return outcome;
    }

    // Error messages name the plug-in by its resolved path, so the expected text must be resolved
    // too. The two would differ if the temp folder itself were reached through a link.
    QString PluginPath(const QString &Name = QStringLiteral("toypacker.so")) const
    {
        return platform::CanonicalPath(pathOf(QStringLiteral("Plugins/") + Name));
    }
};

} // namespace

// Checks how the size given to the progress callback becomes a count of bytes done. Zero or more
// counts bytes, -1 to -100 is a percentage of the whole file, and anything below -100 leaves the
// count unchanged.
TEST(PackerDataProcTest, SizesCountBytesOrPercentages)
{
    struct TCase {
        // Bytes counted before the call.
        qint64 Done;
        // The value the plug-in reports: bytes when positive, a percentage when between -1 and
        // -100.
        int Size;
        // Whether the call is about the same file as the one before. If so, 200 + 50 gives 250.
        // For a new file the earlier 200 is dropped and the result is 50.
        bool SameFile;
        qint64 Expected;
    };
    // A file of 1000 bytes, 200 done so far.
    for (const TCase c : {TCase{200, 50, true, 250}, TCase{200, 50, false, 50}, TCase{200, 0, true, 200},
                          TCase{200, -1, true, 10}, TCase{200, -100, false, 1000}, TCase{200, -101, true, 200},
                          TCase{200, -1050, true, 200}}) {
        SCOPED_TRACE(c.Size);
        // With 1000 bytes in total, -1 gives 10 and -100 gives 1000, whatever was done before.
        // -101 and -1050 both leave 200.
        EXPECT_EQ(PackerDataProcDone(c.Done, 1000, c.Size, c.SameFile), c.Expected);
    }
}

// Opens the usual archive and checks the listing, the details of one item, and then the
// capabilities and the detection by content, which are asked after the archive is closed.
TEST_F(PackerPluginTest, ListsFoldersFilesAndTheirFacts)
{
    const QString archive = MakeArchive();
    const auto handler = Handler();
    handler->OpenNonWinFS(archive);
    EXPECT_EQ(handler->NonWinFSType(), panels::nwtARCWCX);
    EXPECT_EQ(Listing(*handler, QString()), (QStringList{"big.bin 5000", "docs/", "top.txt 3"}));
    // "sub/" appears although the archive has no entry for it.
    EXPECT_EQ(Listing(*handler, QStringLiteral("docs")), (QStringList{"readme.txt 7", "sub/"}));
    // The folder path is given with a backslash here, and it must find the same folder that the
    // archive spells with a slash.
    EXPECT_EQ(Listing(*handler, QStringLiteral("docs\\sub")), QStringList{"deep.txt 4"});
    handler->SetPath(QString());
    // Points at an item of the handler and is therefore used only before CloseNonWinFS.
    PFSItem top = nullptr;
    for (int i = 0; i < handler->ItemCount(); ++i) {
        if (handler->GetPArcQMItem(i)->DisplayName == u"top.txt")
            top = handler->GetPArcQMItem(i);
    }
    // Stops the test when the item was not found, since the lines below dereference it.
    ASSERT_TRUE(top);
    EXPECT_EQ(platform::DateTimeFromFileTime(top->Extras().FileTime), June2021());
    EXPECT_EQ(top->FileData.dwFileAttributes, 0x1u);
    EXPECT_EQ(top->Extras().Method, QStringLiteral("48"));
    // The name is built from the plug-in's file name with the dot taken out, "toypacker.so"
    // becoming "toypackerso".
    EXPECT_EQ(handler->GetPluginName(), QStringLiteral("Plugin/toypackerso"));
    // The ".." item names the kind of archive, not the plug-in's inner name.
    EXPECT_EQ(handler->ContainerKindText(), QStringLiteral("%1 archive").arg(QFileInfo(archive).suffix().toLower()));
    // Column 4 shows the CRC as eight upper-case hexadecimal digits with leading zeros. A value of
    // 339 would read 00000153.
    EXPECT_EQ(handler->GetItemText(top, 4), QStringLiteral("%1").arg(quint32(top->Extras().FileCRC), 8, 16, QLatin1Char('0')).toUpper());
    EXPECT_TRUE(handler->GetLastErrorMsg().isEmpty());
    handler->CloseNonWinFS();

    // The plug-in claims it can pack and delete: neither is offered.
    EXPECT_EQ(handler->NonFSCaps(), 1 | 2 | 4 | 8 | 64);
    // The four ways of changing an archive, each of which must be missing from the capabilities.
    for (const TNonWinFSCaps caps : {nwcCanPut, nwcCanPutMultiple, nwcCanModify, nwcCanCreate})
        EXPECT_FALSE(handler->CompareCapsToNonFSCaps(handler->NonFSCaps(), caps)) << caps;
    EXPECT_TRUE(handler->CompareCapsToNonFSCaps(handler->NonFSCaps(), nwcCanDetect));
    EXPECT_TRUE(handler->CanYouHandleThis(archive));
    // The extension is right but the content is not, so this shows that the answer depends on what
    // is in the file.
    EXPECT_FALSE(handler->CanYouHandleThis(writeFile(QStringLiteral("other.toy"), "PK\3\4")));
}

// What a header leaves out or gets wrong.
TEST_F(PackerPluginTest, OddHeadersListSafely)
{
    struct TCase {
        const char *Archive;
        // Written to a fresh archive with the given name for each case.
        QList<TToyEntry> Entries;
        QStringList Expected;
    };
    const QList<TCase> cases = {
        // A single stream without a name is named after the archive.
        {"backup.tar.toy", {{'F', "", "data"}}, {"backup.tar 4"}},
        // A name filling the whole field without a terminator is cut there.
        {"long.toy", {{'N', "ignored", "x"}}, {QString(260, u'n') + QStringLiteral(" 1")}},
        // Separators at either end are dropped.
        {"ends.toy", {{'F', "/lead\\", "l"}}, {"lead 1"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Archive);
        const auto handler = Handler();
        // The archive's file name is part of the test: an entry without a name in backup.tar.toy
        // takes that name minus its last extension, which gives "backup.tar".
        handler->OpenNonWinFS(writeFile(QString::fromLatin1(c.Archive), ToyArchive(c.Entries)));
        EXPECT_EQ(Listing(*handler, QString()), c.Expected);
    }
    // A DOS time of 0 shows the archive file's own date.
    const QString undated = writeFile(QStringLiteral("undated.toy"), ToyArchive({{'F', "u.txt", "u", 0}}));
    // A date far from both today and June 2021, so a match can only come from the archive file.
    const QDateTime fileDate = QDateTime(QDate(2019, 3, 4), QTime(5, 6, 7));
    {
        QFile file(undated);
        // Qt changes a file's time only while the file is open. The inner scope then closes it
        // before the handler reads the archive.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(fileDate, QFileDevice::FileModificationTime));
    }
    const auto handler = Handler();
    handler->OpenNonWinFS(undated);
    handler->SetPath(QString());
    // Index 0 is the only item in this archive.
    EXPECT_EQ(platform::DateTimeFromFileTime(handler->GetPArcQMItem(0)->Extras().FileTime), fileDate);
}

// A plug-in that may not be loaded or cannot be used, and an archive the
// plug-in refuses: a message naming the plug-in (and the archive), no items.
TEST_F(PackerPluginTest, RefusalsNameThePluginAndTheFile)
{
    const QString archive = MakeArchive();
    // A byte-for-byte copy of a working plug-in, stored outside the plug-in folder. Its refusal
    // therefore comes from the place and not from the content.
    const QString outside = writeFile(QStringLiteral("elsewhere/toypacker.so"), ContentOf(PluginPath()));
    // The link lies inside the folder but leads to the copy outside. It must be refused like the
    // outside path itself, or a link would be a way around the folder rule.
    ASSERT_TRUE(QFile::link(outside, pathOf("Plugins/linked.so")));
    const QString notToy = writeFile(QStringLiteral("not.toy"), "something else");
    struct TCase {
        QString Plugin;
        QString Archive;
        QString Expected;
        // The type the handler reports after the failed opening. It is nwtNone only for the
        // plug-in that lacks CloseArchive. The other refusals still report a packer archive.
        panels::TNonWinFSType Type;
    };
    const QString folders = pathOf("Plugins") + u'/';
    const QList<TCase> cases = {
        {outside, archive, QMArcErrPackerNotFound().arg(outside, folders), panels::nwtARCWCX},
        {QStringLiteral("missing.so"), archive, QMArcErrPackerNotFound().arg(QStringLiteral("missing.so"), folders),
         panels::nwtARCWCX},
        {QStringLiteral("linked.so"), archive, QMArcErrPackerNotFound().arg(QStringLiteral("linked.so"), folders),
         panels::nwtARCWCX},
        {QStringLiteral("toypacker_noclose.so"), archive,
         QMArcErrPackerEntryMissing().arg(PluginPath(QStringLiteral("toypacker_noclose.so")),
                                        QStringLiteral("CloseArchive")),
         panels::nwtNone},
        {QStringLiteral("toypacker.so"), notToy,
         QStringLiteral("Archive format unknown\r\nArchive: %1\r\nPacker plug-in: %2").arg(notToy, PluginPath()),
         panels::nwtARCWCX},
        {QStringLiteral("toypacker.so"), pathOf("gone.toy"),
         QStringLiteral("Cannot open existing file\r\nArchive: %1\r\nPacker plug-in: %2")
             .arg(pathOf("gone.toy"), PluginPath()),
         panels::nwtARCWCX},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Plugin.toStdString());
        const auto handler = Handler(c.Plugin);
        // OpenNonWinFS has to throw. Returning normally is recorded as a failure, and the checks
        // after the block still run.
        try {
            handler->OpenNonWinFS(c.Archive);
            ADD_FAILURE() << "opened";
        } catch (const ENonWinFSError &error) {
            EXPECT_EQ(error.Text(), c.Expected);
        }
        // A failed opening must leave a handler that can still be questioned: it has a type, no
        // items, and does not claim the file.
        EXPECT_EQ(handler->NonWinFSType(), c.Type);
        EXPECT_EQ(handler->ItemCount(), 0);
        EXPECT_FALSE(handler->CanYouHandleThis(c.Archive));
    }
}

// Extracts the whole archive and then a selection from inside a folder, comparing tree, contents,
// time and permissions with what MakeArchive put in.
TEST_F(PackerPluginTest, ExtractsAllOrSomeEntriesEqualToTheFixture)
{
    const QString archive = MakeArchive();
    {
        // Any question would be a fault.
        const TScriptedConfirmAnswers answers;
        // No sources are set, which means everything in the archive.
        const auto outcome = Extract(archive, pathOf("all"));
        ASSERT_TRUE(outcome.Ended);
        EXPECT_FALSE(outcome.LastOperOnError);
        EXPECT_TRUE(answers.Questions().isEmpty()) << answers.Questions().value(0).Text.toStdString();
    }
    // docs/sub/ is created on disk for deep.txt even though no entry asks for it.
    EXPECT_EQ(TreeOf(pathOf("all")),
              (QStringList{"big.bin", "docs/", "docs/readme.txt", "docs/sub/", "docs/sub/deep.txt", "top.txt"}));
    EXPECT_EQ(ContentOf(pathOf("all/docs/readme.txt")), "read me");
    EXPECT_EQ(ContentOf(pathOf("all/docs/sub/deep.txt")), "deep");
    // 5000 bytes reach the host in several pieces, so equality here shows that none is lost or
    // repeated.
    EXPECT_EQ(ContentOf(pathOf("all/big.bin")), QByteArray(5000, 'b'));
    EXPECT_EQ(QFileInfo(pathOf("all/docs/readme.txt")).lastModified(), June2021());
    // The read-only attribute takes the write permission.
    EXPECT_FALSE(QFileInfo(pathOf("all/top.txt")).permissions() & QFileDevice::WriteOwner);
    // The counterpart: without the attribute the owner keeps the write permission.
    EXPECT_TRUE(QFileInfo(pathOf("all/big.bin")).permissions() & QFileDevice::WriteOwner);

    // A folder and a file selected inside "docs": names count from there.
    const TScriptedConfirmAnswers answers;
    const auto outcome = Extract(archive, pathOf("some"), [](TTrdNonFS &Worker) {
        // Sources are full paths inside the archive. The root folder set on the next line is cut
        // off them, so "docs\sub" lands as "sub" and not as "docs/sub".
        Worker.aSrcFullPath = {QStringLiteral("docs\\sub"), QStringLiteral("docs\\readme.txt")};
        Worker.aNonFSRootDir = QStringLiteral("docs");
    });
    ASSERT_TRUE(outcome.Ended);
    EXPECT_FALSE(outcome.LastOperOnError);
    EXPECT_EQ(TreeOf(pathOf("some")), (QStringList{"readme.txt", "sub/", "sub/deep.txt"}));
    // Searches the whole temp folder, because a temporary file could also have been left outside
    // the destination.
    EXPECT_TRUE(PartialFiles(path()).isEmpty()) << PartialFiles(path()).join(u' ').toStdString();
}

// An entry the plug-in reports damaged after writing it: nothing under its
// name, no temporary file, and the error names the archive, the entry and
// the plug-in.
TEST_F(PackerPluginTest, AnErrorMidFileLeavesNothingUnderTheFinalName)
{
    const QString archive = writeFile(QStringLiteral("bad.toy"), ToyArchive({
                                                                     {'F', "good.txt", "fine"},
                                                                     {'F', "bad.txt", QByteArray(3000, 'x'), 0, 0, true},
                                                                     {'F', "after.txt", "after"},
                                                                 }));
    TScriptedConfirmAnswers answers;
    // One answer for the one error message.
    answers.Push(dmmrOK);
    const auto outcome = Extract(archive, pathOf("out"));
    ASSERT_TRUE(outcome.Ended);
    EXPECT_TRUE(outcome.LastOperOnError);
    // The file finished before the error stays. after.txt is missing because the extraction stops
    // at the damaged entry.
    EXPECT_EQ(TreeOf(pathOf("out")), QStringList{"good.txt"});
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions()[0].Text,
              QStringLiteral("CRC error in archive data\r\nArchive: %1\r\nItem: bad.txt\r\nPacker plug-in: %2")
                  .arg(archive, PluginPath()));
}

TEST_F(PackerPluginTest, NamesLeadingOutAreRefusedAndNothingIsWrittenOutside)
{
    // Three names climb above the destination with "..": "a\..\..\y.txt" goes down one level and
    // up two. "/abs.txt" only starts with a separator, which is dropped, so it is extracted inside
    // the destination.
    const QString archive = writeFile(QStringLiteral("evil.toy"), ToyArchive({
                                                                      {'F', "../x.txt", "x"},
                                                                      {'F', "ok.txt", "fine"},
                                                                      {'F', "a\\..\\..\\y.txt", "y"},
                                                                      {'F', "b/../../up2.txt", "up"},
                                                                      {'F', "/abs.txt", "abs"},
                                                                  }));
    TScriptedConfirmAnswers answers;
    answers.Push(dmmrOK);
    // The destination lies two levels down, so a name climbing one level would land in "work",
    // where the tree comparison below would show it.
    const auto outcome = Extract(archive, pathOf("work/out"));
    ASSERT_TRUE(outcome.Ended);
    // The run counts as failed although ok.txt and abs.txt were extracted. A refused entry does
    // not stop the others.
    EXPECT_TRUE(outcome.LastOperOnError);
    EXPECT_EQ(TreeOf(pathOf("work")), (QStringList{"out/", "out/abs.txt", "out/ok.txt"}))
        << "a refused entry makes nothing, not even the folder its name passes through";
    EXPECT_EQ(ContentOf(pathOf("work/out/ok.txt")), "fine");
    EXPECT_EQ(ContentOf(pathOf("work/out/abs.txt")), "abs");
    EXPECT_FALSE(QFileInfo::exists(pathOf("x.txt")));
    EXPECT_FALSE(QFileInfo::exists(pathOf("y.txt")));
    EXPECT_FALSE(QFileInfo::exists(pathOf("up2.txt")));
    // The refusals are gathered into one message rather than one for each entry.
    ASSERT_EQ(answers.Questions().size(), 1);
    const QString text = answers.Questions()[0].Text;
    // Messages name the entries with the system's separator.
    EXPECT_TRUE(text.contains(QStringLiteral("../x.txt\r\nThis item was not extracted"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("a/../../y.txt\r\nThis item was not extracted")))
        << text.toStdString();
}

// The answers to an existing destination; "No to all" skips every later
// one, it never overwrites them.
TEST_F(PackerPluginTest, ExistingFilesFollowTheAnswers)
{
    const QString archive = writeFile(QStringLiteral("f.toy"), ToyArchive({
                                                                   {'F', "f1.txt", "new"},
                                                                   {'F', "f2.txt", "new"},
                                                                   {'F', "f3.txt", "new"},
                                                               }));
    struct TCase {
        const char *Name;
        QList<TConfirmAnswer> Answers;
        QByteArray Expected[3];
        // How many overwrite questions are expected. An "all" answer covers the later files, so it
        // gives 1, while "no, cancel" gives 2 because the third file is never reached.
        qsizetype Questions;
        // Cancelling counts as a failed operation even though no error message appears.
        bool Failed;
    };
    const QList<TCase> cases = {
        {"no to all", {{dmmrNoToAll}}, {"old", "old", "old"}, 1, false},
        {"yes to all", {{dmmrYesToAll}}, {"new", "new", "new"}, 1, false},
        {"yes, no, yes", {{dmmrYes}, {dmmrNo}, {dmmrYes}}, {"new", "old", "new"}, 3, false},
        // Cancel stops the walk: the later files stay as they were, and the
        // user who cancelled is not told again.
        {"no, cancel", {{dmmrNo}, {dmmrCancel}}, {"old", "old", "old"}, 2, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString dest = pathOf(QStringLiteral("dest-") + QString::fromLatin1(c.Name));
        // writeFile takes a path relative to the temp folder, so the folder's own path and the
        // slash after it are cut off.
        for (int i = 1; i <= 3; ++i)
            writeFile(dest.mid(path().size() + 1) + QStringLiteral("/f%1.txt").arg(i), QByteArray("old"));
        // A copy to take answers from, as the table is constant.
        QList<TConfirmAnswer> queue = c.Answers;
        qsizetype asked = 0;
        QStringList errors;
        SetConfirmDialogAnswerHook([&](const TConfirmQuestion &Question) {
            // Errors are collected apart from the overwrite questions, so they use up no scripted
            // answer and do not raise the count.
            if (Question.DialogType == dtError) {
                errors.append(Question.Text);
                return TConfirmAnswer(dmmrOK);
            }
            ++asked;
            // An unexpected extra question is answered with Cancel, which ends the run and shows
            // up in the count. Taking from an empty list would not be allowed.
            return queue.isEmpty() ? TConfirmAnswer(dmmrCancel) : queue.takeFirst();
        });
        // The hook refers to variables of this loop round. The guard is declared after them and so
        // runs before they are destroyed, also when an ASSERT leaves the test early.
        const auto unhook = qScopeGuard([] { SetConfirmDialogAnswerHook({}); });
        const auto outcome = Extract(archive, dest);
        ASSERT_TRUE(outcome.Ended);
        EXPECT_EQ(outcome.LastOperOnError, c.Failed);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ContentOf(dest + QStringLiteral("/f%1.txt").arg(i + 1)), c.Expected[i]) << i;
        EXPECT_EQ(asked, c.Questions);
        EXPECT_TRUE(errors.isEmpty()) << errors.value(0).toStdString();
        // A file that was declined or cancelled must not leave its temporary copy behind either.
        EXPECT_TRUE(PartialFiles(dest).isEmpty());
    }

    // Rename extracts under the new name and leaves the old file alone.
    const QString dest = pathOf(QStringLiteral("dest-rename"));
    // Only f1.txt exists beforehand. The hook gives the same rename to whatever it is asked, so
    // f2.txt has to be extracted without a question.
    writeFile(QStringLiteral("dest-rename/f1.txt"), QByteArray("old"));
    SetConfirmDialogAnswerHook([&](const TConfirmQuestion &) { return TConfirmAnswer(dmmrRename, dest + "/f1 (2).txt"); });
    const auto unhook = qScopeGuard([] { SetConfirmDialogAnswerHook({}); });
    const auto outcome = Extract(archive, dest);
    ASSERT_TRUE(outcome.Ended);
    EXPECT_FALSE(outcome.LastOperOnError);
    EXPECT_EQ(ContentOf(dest + "/f1.txt"), "old");
    EXPECT_EQ(ContentOf(dest + "/f1 (2).txt"), "new");
    EXPECT_EQ(ContentOf(dest + "/f2.txt"), "new");
}

// A cancel reaches the plug-in through the data callback: the file it was
// writing never appears.
TEST_F(PackerPluginTest, ACancelledExtractionLeavesNothingBehind)
{
    const QString archive = writeFile(QStringLiteral("c.toy"), ToyArchive({
                                                                   {'F', "first.bin", QByteArray(4000, 'f')},
                                                                   {'F', "second.txt", "s"},
                                                               }));
    TScriptedConfirmAnswers answers;
    // The stop is requested before the thread starts, so it is already in force when the first
    // data arrives and the result does not depend on timing.
    const auto outcome = Extract(archive, pathOf("out"), [](TTrdNonFS &Worker) { Worker.TerminateThread(); });
    ASSERT_TRUE(outcome.Ended);
    EXPECT_TRUE(outcome.LastOperOnError);
    // Covers both files: the first was being written, and the second must not be started.
    EXPECT_TRUE(TreeOf(pathOf("out")).isEmpty()) << TreeOf(pathOf("out")).join(u' ').toStdString();
}

// Without the data callback setter a plug-in still lists, but an extraction
// says the plug-in cannot do it rather than end as if it had.
// A plug-in that never returns from extracting: Abort still ends the
// operation and its window; the worker goes whenever the plug-in lets go.
TEST_F(PackerPluginTest, AbortEndsAnExtractionStuckInThePlugin)
{
    const QString archive = MakeArchive();
    // As long as this file exists the plug-in stays in its extraction call. Removing it lets the
    // call return.
    const QString held = writeFile(QStringLiteral("held"));
    // Set before the worker starts, since the plug-in learns the file's name from the environment.
    qputenv("TOY_HANG_FILE", QFile::encodeName(held));
    // Also runs when an ASSERT ends the test early. Without it the plug-in's thread would hang on
    // after the test.
    const auto release = qScopeGuard([&] {
        QFile::remove(held);
        qunsetenv("TOY_HANG_FILE");
    });
    // Set up by hand because Extract returns only after the worker is gone, while this test has to
    // act while it is stuck.
    auto *worker = new TTrdNonFS;
    worker->NonWinFSObject = Handler(QStringLiteral("toypacker_hangextract.so"));
    worker->OpenContainerFirst = true;
    worker->Operation = opExtract;
    worker->aContainerPath = archive;
    worker->adstFullPath = pathOf("out");
    const QPointer<TTrdNonFS> alive(worker);
    const QPointer<TfrmFileOpProgr> window(NonFSProgressWindow(*worker));
    window->ShowDesktopAlert = false;
    worker->start();
    // Two conditions: the marker file shows that the plug-in has entered its call, and the window
    // must be on screen so that its later disappearance means something.
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(held + QStringLiteral(".entered")) && window->isVisible(); }));
    window->AbortOperation();
    // The window may be hidden or already destroyed. Either counts as gone.
    ASSERT_TRUE(WaitUntil([&] { return !window || !window->isVisible(); }));
    // The window did not wait for the plug-in.
    EXPECT_TRUE(alive);
    // The worker is tested again before use, because a failed EXPECT on the line above does not
    // stop the test.
    EXPECT_FALSE(alive && alive->isFinished());
    if (window)
        EXPECT_EQ(window->TaskbarState(), tbpsNone);
    // Only now may the plug-in return. The worker and the window object must then both be
    // destroyed without further help.
    QFile::remove(held);
    ASSERT_TRUE(WaitUntil([&] { return alive.isNull() && window.isNull(); }));
    EXPECT_TRUE(PartialFiles(pathOf("out")).isEmpty());
}

// The same archive lists as with the full plug-in, but extraction ends with one error message and
// creates nothing.
TEST_F(PackerPluginTest, APluginWithoutTheDataCallbackListsButCannotExtract)
{
    const QString archive = MakeArchive();
    const auto handler = Handler(QStringLiteral("toypacker_nodataproc.so"));
    handler->OpenNonWinFS(archive);
    EXPECT_EQ(Listing(*handler, QString()), (QStringList{"big.bin 5000", "docs/", "top.txt 3"}));
    // Closed before the worker opens the archive with a handler of its own.
    handler->CloseNonWinFS();
    TScriptedConfirmAnswers answers;
    answers.Push(dmmrOK);
    // The empty setup is passed only to reach the plug-in argument after it.
    const auto outcome = Extract(archive, pathOf("out"), {}, QStringLiteral("toypacker_nodataproc.so"));
    ASSERT_TRUE(outcome.Ended);
    EXPECT_TRUE(outcome.LastOperOnError);
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions()[0].Text,
              QStringLiteral("Function not supported\r\nArchive: %1\r\nPacker plug-in: %2")
                  .arg(archive, PluginPath(QStringLiteral("toypacker_nodataproc.so"))));
    // Not even the destination folder is made, so the refusal comes before any writing.
    EXPECT_FALSE(QFileInfo::exists(pathOf("out")));
    EXPECT_TRUE(PartialFiles(path()).isEmpty());
}

// Only one plug-in extraction runs in the whole program: a second one,
// started while the first waits for an answer, is refused and says why.
TEST_F(PackerPluginTest, ASecondExtractionWhileOneRunsIsRefused)
{
    const QString archive = MakeArchive();
    // The existing file makes the first extraction stop and ask, which gives a fixed moment at
    // which it is known to be running.
    writeFile(QStringLiteral("first/top.txt"), "old");
    // Stays empty if the hook was never called, which tells "not started" apart from "started and
    // failed".
    std::optional<fixtures::TExtractionOutcome> second;
    bool secondStarted = false;
    bool runningSeen = false;
    QStringList texts;
    SetConfirmDialogAnswerHook([&](const TConfirmQuestion &Question) {
        texts.append(Question.Text);
        if (!secondStarted) {
            // Set before the nested Extract, because the refusal of the second extraction calls
            // this same hook again. Set later, that call would start a third one.
            secondStarted = true;
            // Asked of a new handler that has run nothing itself, so a true answer shows that the
            // state is shared by all handlers.
            runningSeen = Handler()->IsOperationThreadRunning();
            // Runs to its end inside the first one's question. The first extraction gets its
            // answer only after this returns.
            second = Extract(archive, pathOf("second"));
            return TConfirmAnswer(dmmrYes);
        }
        return TConfirmAnswer(dmmrOK);
    });
    const auto unhook = qScopeGuard([] { SetConfirmDialogAnswerHook({}); });
    const auto first = Extract(archive, pathOf("first"));
    ASSERT_TRUE(first.Ended);
    EXPECT_FALSE(first.LastOperOnError);
    EXPECT_TRUE(runningSeen);
    // The optional is tested first, so an unstarted second run fails here instead of being read.
    ASSERT_TRUE(second && second->Ended);
    EXPECT_TRUE(second->LastOperOnError);
    // First the overwrite question, then the refusal, whose text is compared next.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[1], QMArcErrPackerBusy());
    EXPECT_EQ(ContentOf(pathOf("first/top.txt")), "top");
    EXPECT_FALSE(QFileInfo::exists(pathOf("second/top.txt")));
    // The shared state must be released again, or no later extraction could start.
    EXPECT_FALSE(Handler()->IsOperationThreadRunning());
}

// Packing in and deleting go to the archive base, which refuses them: the
// archive stays as it was.
TEST_F(PackerPluginTest, PackingAndDeletingAreRefused)
{
    const QString archive = MakeArchive();
    // Compared byte for byte at the end, which also catches a rewrite that changes nothing
    // visible.
    const QByteArray before = ContentOf(archive);
    const QString file = writeFile(QStringLiteral("new.txt"), "new");
    for (const TThreadOperation operation : {opAddToExisting, opDeleteItems}) {
        SCOPED_TRACE(int(operation));
        TScriptedConfirmAnswers answers;
        answers.Push(dmmrOK);
        // The setup replaces the extract operation that Extract sets by default. There is no
        // destination folder, as nothing is copied out.
        const auto outcome = Extract(archive, QString(), [&](TTrdNonFS &Worker) {
            Worker.Operation = operation;
            // Deleting names an item inside the archive, while adding names a file on disk.
            Worker.aSrcFullPath = {operation == opDeleteItems ? QStringLiteral("top.txt") : file};
        });
        ASSERT_TRUE(outcome.Ended);
        EXPECT_TRUE(outcome.LastOperOnError);
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_EQ(answers.Questions()[0].Text, QStringLiteral("Function not supported"));
    }
    EXPECT_EQ(ContentOf(archive), before);
}

// The archive panel opens an archive its packer association gives to a
// plug-in, by extension or by content, and copies out of it.
TEST_F(PackerPluginTest, ThePanelBrowsesAndCopiesOutThroughThePlugin)
{
    const QString savedIni = foundation::IniFilePath;
    // The ini path is a global. The guard puts it back even when an ASSERT leaves the test.
    const auto restore = qScopeGuard([&] { foundation::IniFilePath = savedIni; });
    foundation::IniFilePath = writeFile(QStringLiteral("Quillenmark.ini"),
                                        "[NonWinFS]\ntoy=64,toypacker.so\n7z;zip=192,QUILLENMARK.QMX\n");
    const QString archive = MakeArchive(QStringLiteral("arcs/a.toy"));
    // By extension, a bare library name is looked up in the plug-in folders.
    const QList<foundation::TNonWinFSIniRecord> table = {{"toy", "toypacker.so", 0, 1}};
    // Only chooses a handler. The archive is opened later and by someone else, which is why the
    // absent plug-in below can be chosen too.
    const auto chosen = DoYouHandleThisNonFSW(table, TNonFSArcFolderList::DefaultArchiveHandler, archive, false);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->NonWinFSType(), panels::nwtARCWCX);
    // A plug-in that is not there is still chosen: opening it says which
    // and why, rather than handing the file to another application.
    const auto absent =
        DoYouHandleThisNonFSW({{"toy", "absent.so", 0, 1}}, TNonFSArcFolderList::DefaultArchiveHandler, archive, false);
    ASSERT_TRUE(absent);
    try {
        absent->OpenNonWinFS(archive);
        ADD_FAILURE() << "an absent plug-in opened the archive";
    } catch (const ENonWinFSError &error) {
        EXPECT_TRUE(error.Text().contains(QStringLiteral("The packer plug-in absent.so is not loaded")))
            << error.Text().toStdString();
    }
    // The same bytes without an extension, so the association by extension cannot match and the
    // content has to decide.
    const QString hidden = writeFile(QStringLiteral("arcs/no-extension"), ContentOf(archive));
    for (const QString &file : {archive, hidden}) {
        SCOPED_TRACE(file.toStdString());
        // Declared before the model, which receives its address, so it is destroyed after the
        // model.
        panels::TFakeHost host;
        TNonFSArcFolderList model;
        model.InitFS(&host, nullptr);
        // Owns the identifier list, and the calls below only borrow it through get().
        const platform::UniqueIDList list(foundation::PathToPIDL(file));
        // Keeps the chosen handler in the model, so SetPath on the next line opens the archive
        // through it.
        ASSERT_TRUE(model.DoYouHandleThisNonFSAndKeepHandler(list.get(), false));
        ASSERT_TRUE(model.SetPath(list.get(), nullptr, 0));
        // The archive opens in the background. Counting items before this has finished would see
        // an incomplete folder.
        ASSERT_TRUE(WaitUntil([&model] { return !model.IsOpening(); }));
        QStringList names;
        for (int i = 0; i < model.Count(); ++i)
            names.append(model.GetFSItem(i)->DisplayName);
        // The model's own order: the way up, then folders, then files by name. It is compared
        // unsorted because the order is part of what is tested.
        EXPECT_EQ(names, (QStringList{"..", "docs", "big.bin", "top.txt"}));
        EXPECT_FALSE(model.CanCreateDir());
        EXPECT_FALSE(model.IsItemRenamable(quint32(model.FindLVIndexByCaption(QStringLiteral("top.txt")))));

        // A folder and a file are selected, and big.bin is left out so that the copy can be seen
        // to take the selection only.
        model.SetItemSelected(model.FindLVIndexByCaption(QStringLiteral("docs")), true);
        model.SetItemSelected(model.FindLVIndexByCaption(QStringLiteral("top.txt")), true);
        // Named after the archive, so the two rounds of the loop do not share a destination.
        const QString destination = makeDir(QStringLiteral("dest-") + QFileInfo(file).fileName());
        const platform::UniqueIDList dest(foundation::PathToPIDL(destination));
        // Told only when the copy ended well.
        bool ended = false;
        const panels::TNotifyEvent whenEnded = [&ended](QObject *) { ended = true; };
        ASSERT_TRUE(model.LaunchFileOperation(dest.get(), {}, {}, whenEnded, foundation::opCopy, false, true));
        // The copy runs on after LaunchFileOperation has returned. If it fails the callback is not
        // called, the wait gives up and the ASSERT reports it.
        ASSERT_TRUE(WaitUntil([&ended] { return ended; }));
        EXPECT_EQ(TreeOf(destination),
                  (QStringList{"docs/", "docs/readme.txt", "docs/sub/", "docs/sub/deep.txt", "top.txt"}));

        // Deleting is refused as for any archive that cannot be changed.
        foundation::TScriptedTaskDialogAnswers answers;
        // Returns false without starting anything. The one dialog is the refusal, so the user is
        // not first asked to confirm a deletion that cannot happen.
        EXPECT_FALSE(model.LaunchFileOperation(nullptr, {}, {}, {}, foundation::opKill, false, false));
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_EQ(answers.Questions().front().Dialog.Content, QMErrNonFSReadOnly);
        // Closes the archive while the model and its host still exist, before the next round opens
        // another.
        model.CloseNonWinFSHandler();
    }
}
