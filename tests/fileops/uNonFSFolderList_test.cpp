#include "ArchiveFixtures.h"
#include "ExtractionWorker.h"
#include "OwnTemporaryRoot.h"
#include "SevenZipListing.h"

#include "fileops/frmConfirmationdlg.h"
#include "fileops/frmFileOperations.h"
#include "fileops/frmUnArchive.h"
#include "fileops/uArcPrimedType.h"
#include "fileops/uNonFSFolderList.h"
#include "fileops/uNonWinFS.h"
#include "foundation/clsQMImageList.h"
#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libQMPIDLFcts.h"
#include "foundation/libShellNew.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettings.h"
#include "foundation/uSettingsLists.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uThumbRequestFormats.h"
#include "panels/FakeListModel.h"
#include "panels/clsIShellFolderList.h"
#include "platform/FileNameCodec.h"
#include "support/ButtonAnswer.h"
#include "support/EndAlertsClosed.h"
#include "support/EventWait.h"
#include "support/SlowMount.h"
#include "support/StallWatch.h"
#include "support/TempDir.h"

#include <QComboBox>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QThreadPool>
#include <QUrl>
#include <QCryptographicHash>
#include <QGroupBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QMimeDatabase>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

using namespace fileops;
using fixtures::RunTool;
using fixtures::TreeOf;
using foundation::TScriptedTaskDialogAnswers;

namespace {

platform::UniqueIDList ListOf(const QString &Path)
{
    return platform::UniqueIDList(foundation::PathToPIDL(Path));
}

QByteArray HashOf(const QString &File)
{
    QFile file(File);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The entries of the private temporary folder.
QStringList PrivateTempEntries()
{
    return QDir(foundation::GetAppTempFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Answers the next extract dialog that opens: Prepare adjusts it, then OK
// (or Cancel) is clicked.
void AnswerExtractDialog(const std::function<void(TformExtractArchive &)> &Prepare, bool Accept = true)
{
    QTimer::singleShot(0, [Prepare, Accept] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<TformExtractArchive *>(widget);
            if (!dialog || !dialog->isVisible())
                continue;
            if (Prepare)
                Prepare(*dialog);
            (Accept ? dialog->btnOK : dialog->btnCancel)->click();
            return;
        }
        AnswerExtractDialog(Prepare, Accept);
    });
}

class ArchiveModelTest : public TempDirTest {
protected:
    void SetUp() override
    {
        Model.InitFS(&Host, nullptr);
        Model.INeedToQuit = [this](QObject *) { ++QuitRequests; };
    }

    // docs/readme.txt, docs/sub/deep.txt, top.txt and b.bin, zipped.
    QString MakeZip(const QString &Name = QStringLiteral("a.zip"))
    {
        writeFile(QStringLiteral("src/docs/readme.txt"), "read me");
        writeFile(QStringLiteral("src/docs/sub/deep.txt"), "deep");
        writeFile(QStringLiteral("src/top.txt"), "top");
        writeFile(QStringLiteral("src/b.bin"), fixtures::NoisyBytes(3000, 7));
        QDir().mkpath(QFileInfo(pathOf(Name)).absolutePath());
        EXPECT_TRUE(RunTool(pathOf("src"), QStringLiteral("zip"), {QStringLiteral("-qr"), pathOf(Name), "."}));
        return pathOf(Name);
    }

    bool Enter(const QString &Archive)
    {
        const platform::UniqueIDList list = ListOf(Archive);
        return Model.DoYouHandleThisNonFSAndKeepHandler(list.get(), false) && Model.SetPath(list.get(), nullptr, 0) &&
               ReadToTheEnd();
    }

    // The archive is read, and changed, on workers: the test goes on once
    // the change has ended and the archive is listed.
    bool ReadToTheEnd()
    {
        return WaitUntil([this] { return !Model.IsWorking() && !Model.IsOpening(); }) && Model.Handler();
    }

    // Extracts the selection (or the focused item only): whether it started
    // and, once its worker has ended, all of it came out.
    bool ExtractAndWait(const QString &Destination, bool Silent, bool FocusedOnly)
    {
        const auto ended = std::make_shared<std::optional<bool>>();
        if (!Model.ExtractFilesSelected(Destination, Silent, false, false, FocusedOnly,
                                        [ended](bool Ok) { *ended = Ok; }))
            return false;
        return WaitUntil([&ended] { return ended->has_value(); }) && **ended;
    }

    void ReRead()
    {
        Model.ReReadSource();
        WaitUntil([this] { return !Model.IsOpening(); });
    }

    void Focus(const QString &Caption)
    {
        const bool focused = Caption == u".." ? Model.SetFocusedItem(0, false) : Model.SetFocusedByCaption(Caption);
        ASSERT_TRUE(focused) << Caption.toStdString();
    }

    QStringList Names()
    {
        QStringList names;
        for (int i = 0; i < Model.Count(); ++i)
            names.append(Model.GetFSItem(i)->DisplayName);
        return names;
    }

    panels::TFakeHost Host;
    TNonFSArcFolderList Model;
    int QuitRequests = 0;
};

// ---- Entering, navigating, leaving ----

TEST_F(ArchiveModelTest, EnterNavigateAndLeave)
{
    const QString zip = MakeZip();
    ASSERT_TRUE(Enter(zip));
    EXPECT_EQ(Model.Path, zip + QStringLiteral("\\"));
    EXPECT_EQ(Model.CurrentNonWinFSName, zip);
    EXPECT_EQ(Names(), (QStringList{"..", "docs", "b.bin", "top.txt"}));
    EXPECT_EQ(Host.Count, 4u);
    EXPECT_EQ(Model.NbrOfFiles, 2);
    EXPECT_EQ(Model.NbrOfFolders, 1);
    // At the root ".." leads to the archive's folder.
    EXPECT_EQ(foundation::PIDLToParsingName(Model.GetFSItem(0)->FullID.get()), path());
    QString type;
    Model.ListviewGetText(0, 2, type, 0);
    EXPECT_TRUE(type.startsWith(panels::QMListUpDirType + u' ')) << type.toStdString();

    Focus(QStringLiteral("docs"));
    Model.ListViewDblClick();
    EXPECT_EQ(Model.Path, zip + QStringLiteral("\\docs"));
    EXPECT_EQ(Model.InternalPath(), QStringLiteral("\\docs"));
    EXPECT_EQ(Names(), (QStringList{"..", "sub", "readme.txt"}));
    EXPECT_EQ(Model.GetItemName(2, true), zip + QStringLiteral("\\docs\\readme.txt"));
    EXPECT_FALSE(Model.GetFSItem(0)->FullID);

    Focus(QStringLiteral("sub"));
    Model.ListViewDblClick();
    EXPECT_EQ(Model.Path, zip + QStringLiteral("\\docs\\sub"));
    int backspace = Qt::Key_Backspace;
    Model.ListViewKeyDown(backspace, {});
    EXPECT_EQ(Model.Path, zip + QStringLiteral("\\docs"));
    EXPECT_EQ(Model.GetFSItemFocused()->DisplayName, QStringLiteral("sub"));

    Focus(QStringLiteral(".."));
    Model.ListViewDblClick();
    EXPECT_EQ(Model.Path, zip + QStringLiteral("\\"));
    EXPECT_EQ(Model.GetFSItemFocused()->DisplayName, QStringLiteral("docs"));
    EXPECT_EQ(QuitRequests, 0);
    Focus(QStringLiteral(".."));
    Model.ListViewDblClick();
    EXPECT_EQ(QuitRequests, 1);
    EXPECT_TRUE(Model.ConsistencyProblems().isEmpty()) << Model.ConsistencyProblems().join('\n').toStdString();
}

// The packer associations go back to the settings file when an archive
// panel closes: an empty section comes back holding the default line, and
// the rest of the file stays.
// A file is taken for a file, and for a program or not, by the data read
// with its list: on a file system that answers each call after 1.5 s the
// window does not wait for it (its format was read ahead, as the look-up of
// a typed path does on its worker). A list without those data, or a
// folder's, is still told apart.
TEST_F(ArchiveModelTest, AListedFileIsToldByTheDataReadWithItsList)
{
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 1, 1500);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const platform::UniqueIDList slowFile = ListOf(mount.FilePath(0));
    PrimeArchiveType(mount.FilePath(0));
    {
        const TStallWatch watch;
        Model.DoYouHandleThisNonFSAndKeepHandler(slowFile.get(), true);
        EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
    }
    const QString zip = MakeZip();
    EXPECT_TRUE(Model.DoYouHandleThisNonFSAndKeepHandler(ListOf(zip).get(), false));
    EXPECT_FALSE(Model.DoYouHandleThisNonFSAndKeepHandler(ListOf(pathOf(QStringLiteral("src"))).get(), true));
}

// A file that only its content can tell is read on a worker: the window
// keeps answering while a file on a file system that answers each call
// after 1.5 s is looked at, and the answer is kept for the choice the
// caller then makes, which reads nothing. An archive without an extension
// is so entered; a model gone before the answer is not called back.
TEST_F(ArchiveModelTest, AFileOnlyItsContentTellsIsReadOnAWorker)
{
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 1, 1500);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const platform::UniqueIDList slowFile = ListOf(mount.FilePath(0));
    // A link is told a file by the data listed with it, its target's kind.
    ASSERT_TRUE(QFile::link(mount.FilePath(0), pathOf("link")));
    const platform::UniqueIDList slowLink = ListOf(pathOf("link"));
    for (const platform::UniqueIDList *list : {&slowFile, &slowLink}) {
        const TStallWatch watch;
        std::optional<bool> accepted;
        ASSERT_TRUE(Model.ChooseHandlerInBackground(list->get(), list == &slowFile, [&] {
            accepted = Model.DoYouHandleThisNonFSAndKeepHandler(list->get(), true);
        }));
        ASSERT_TRUE(WaitUntil([&accepted] { return accepted.has_value(); }, 20000));
        EXPECT_FALSE(*accepted);
        EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
    }

    const QString zip = MakeZip();
    EXPECT_FALSE(Model.ChooseHandlerInBackground(ListOf(zip).get(), false, [] {})) << "its extension tells";
    ASSERT_TRUE(QFile::copy(zip, pathOf("packed")));
    const platform::UniqueIDList packed = ListOf(pathOf("packed"));
    std::optional<bool> accepted;
    ASSERT_TRUE(Model.ChooseHandlerInBackground(packed.get(), false, [&] {
        EXPECT_FALSE(Model.ChooseHandlerInBackground(packed.get(), false, [] {})) << "the answer is there";
        accepted = Model.DoYouHandleThisNonFSAndKeepHandler(packed.get(), false);
    }));
    ASSERT_TRUE(WaitUntil([&accepted] { return accepted.has_value(); }));
    ASSERT_TRUE(*accepted);
    ASSERT_TRUE(Model.SetPath(packed.get(), nullptr, 0));
    ASSERT_TRUE(ReadToTheEnd());
    EXPECT_EQ(Names(), (QStringList{"..", "docs", "b.bin", "top.txt"}));

    bool called = false;
    {
        TNonFSArcFolderList gone;
        ASSERT_TRUE(gone.ChooseHandlerInBackground(slowFile.get(), true, [&called] { called = true; }));
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST_F(ArchiveModelTest, ClosingThePanelSavesThePackerAssociations)
{
    const QString saved = foundation::IniFilePath;
    const auto restore = qScopeGuard([&] { foundation::IniFilePath = saved; });
    foundation::IniFilePath = writeFile(QStringLiteral("Quillenmark.ini"), "[NonWinFS]\n\n[Other]\nkey=1\n");
    panels::TFakeHost host;
    TNonFSArcFolderList model;
    model.InitFS(&host, nullptr);
    model.CloseFS();
    const foundation::TIniFile ini(foundation::IniFilePath);
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("NonWinFS")), QStringList{foundation::DefaultPackerAssociation});
    EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("key"), QString()), QStringLiteral("1"));
}

// A damaged zip lists what can be read and says so once, naming the file
// and what the library found; a refresh does not say it again.
TEST_F(ArchiveModelTest, ADamagedArchiveListsWhatItCanAndWarns)
{
    const QString zip = MakeZip();
    QFile whole(zip);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = writeFile(QStringLiteral("cut.zip"), bytes.chopped(60));
    {
        TScriptedTaskDialogAnswers answers;
        ASSERT_TRUE(Enter(cut));
        EXPECT_EQ(Names(), (QStringList{"..", "docs", "b.bin", "top.txt"}));
        ASSERT_EQ(answers.Questions().size(), 1);
        const QString text = answers.Questions().front().Dialog.Content;
        EXPECT_TRUE(text.startsWith(cut + QStringLiteral("\nThe archive is damaged"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Unexpected end of archive"))) << text.toStdString();
    }
    TScriptedTaskDialogAnswers again;
    ReRead();
    EXPECT_EQ(Names(), (QStringList{"..", "docs", "b.bin", "top.txt"}));
    EXPECT_TRUE(again.Questions().isEmpty());
}

// The CRC column shows what the archive holds (7z as the oracle); the ".."
// item says what kind of archive this is.
TEST_F(ArchiveModelTest, CrcColumnAndUpItemTellTheArchivesOwnFacts)
{
    const QString zip = MakeZip();
    const fixtures::TSevenZipListing listing = fixtures::ListWithSevenZip(zip);
    ASSERT_TRUE(Enter(zip));
    QString up;
    Model.ListviewGetText(0, 2, up, 0);
    EXPECT_EQ(up, QStringLiteral("[up] zip archive"));
    const int index = int(Names().indexOf(QStringLiteral("top.txt")));
    ASSERT_GT(index, 0);
    QString crc;
    Model.ListviewGetText(quint32(index), 4, crc, 0);
    EXPECT_EQ(crc, listing.Items.at(QStringLiteral("top.txt")).at(QStringLiteral("CRC")));
    EXPECT_EQ(crc.size(), 8);
    EXPECT_NE(crc, QStringLiteral("0"));
    QString folderCrc = QStringLiteral("?");
    Model.ListviewGetText(quint32(Names().indexOf(QStringLiteral("docs"))), 4, folderCrc, 0);
    EXPECT_EQ(folderCrc, QString());
}

TEST_F(ArchiveModelTest, TypedPathsAreRepairedOrRefused)
{
    const QString zip = MakeZip();
    ASSERT_TRUE(Enter(zip));
    struct Case {
        const char *Typed;
        bool Relative;
        bool Absolute;
        const char *Repaired;
        const char *PathAfter;
    };
    const Case cases[] = {
        {"docs", true, false, "docs", "\\docs"},
        {"  docs  ", true, false, "docs", "\\docs"},
        {"\\docs\\sub", false, true, "\\docs\\sub", "\\docs\\sub"},
        {"\\docs\\sub  ", false, true, "\\docs\\sub", "\\docs\\sub"},
        {"\\", false, true, "\\", "\\"},
        {"missing", false, false, "missing", nullptr},
        {"\\missing", false, false, "\\missing", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Typed);
        ASSERT_TRUE(Model.SetPath(QStringLiteral("\\"), true));
        QString relative = QString::fromUtf8(c.Typed);
        QString absolute = relative;
        EXPECT_EQ(Model.IsThisPathRelative(relative), c.Relative);
        EXPECT_EQ(Model.IsThisPathAbsolute(absolute), c.Absolute);
        const QString accepted = c.Relative ? relative : absolute;
        if (c.Relative || c.Absolute) {
            EXPECT_EQ(accepted, QString::fromUtf8(c.Repaired));
            ASSERT_TRUE(Model.SetPath(accepted, false));
            EXPECT_EQ(Model.InternalPath(), QString::fromUtf8(c.PathAfter));
        }
    }
    // ".." segments stay inside the archive.
    ASSERT_TRUE(Model.SetPath(QStringLiteral("\\docs\\sub\\..\\..\\..\\docs"), true));
    EXPECT_EQ(Model.InternalPath(), QStringLiteral("\\docs"));
}

TEST_F(ArchiveModelTest, UpDirStaysFirstWhateverTheSort)
{
    const QString zip = MakeZip();
    ASSERT_TRUE(Enter(zip));
    Model.InitFSItems(0, Model.Count() - 1);
    for (const bool ascending : {true, false}) {
        Model.SetSortOrderAsc(ascending);
        for (int column = 0; column < 8; ++column) {
            SCOPED_TRACE(testing::Message() << "column " << column << " ascending " << ascending);
            Model.SortList(column);
            EXPECT_TRUE(Model.GetFSItem(0)->IsUpDir);
            for (int i = 0; i < Model.Count(); ++i)
                EXPECT_EQ(Model.GetFSItem(i)->IndexInList, i);
        }
    }
    Model.SetSortOrderAsc(true);
    Model.SortList(1);
    EXPECT_EQ(Names().mid(1), (QStringList{"docs", "top.txt", "b.bin"}));
}

// Items inside an archive show the icon of their name's type (folders the
// folder icon), as the list asks for it when drawing.
TEST_F(ArchiveModelTest, ItemsShowTheIconOfTheirType)
{
    const QString zip = MakeZip();
    ASSERT_TRUE(Enter(zip));
    Model.InitFSItems(0, Model.Count() - 1);
    const QMimeDatabase types;
    const struct {
        QString Name;
        QString IconName;
    } cases[] = {
        {QStringLiteral("docs"), QStringLiteral("folder")},
        {QStringLiteral("top.txt"), types.mimeTypeForName(QStringLiteral("text/plain")).iconName()},
        {QStringLiteral("b.bin"), types.mimeTypeForFile(QStringLiteral("b.bin"), QMimeDatabase::MatchExtension).iconName()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        Focus(c.Name);
        bool ghosted = false;
        int image = -1;
        Model.ListviewGetImageIndex(quint32(Model.FocusedIndex), 0, false, ghosted, image);
        EXPECT_EQ(foundation::SystemImageIconName(image), c.IconName);
        EXPECT_EQ(Model.GetFSItemFocused()->OverlayIndex, -1);
    }
}

// Nothing in the archive is decoded for a thumbnail: the cell shows the
// item's icon at the thumbnail size, made once; ".." only gets its status.
TEST_F(ArchiveModelTest, ThumbnailCellsShowTheIconAtThumbnailSize)
{
    const int sizeBefore = foundation::ThumbnailSize;
    const auto restore = qScopeGuard([&] { foundation::ThumbnailSize = sizeBefore; });
    foundation::ThumbnailSize = 64;
    const QString zip = MakeZip();
    ASSERT_TRUE(Enter(zip));
    Focus(QStringLiteral("top.txt"));
    const int index = Model.FocusedIndex;
    const panels::PFSItem item = Model.GetFSItem(index);
    EXPECT_FALSE(Model.GenerateThumbnail(quint32(index), true));
    ASSERT_TRUE(item->HasThumbnail());
    EXPECT_EQ(item->ThumbExtractionStatus, panels::tesExtractedIfAny);
    EXPECT_TRUE(item->ThumbIsForViewOnly);
    EXPECT_EQ(item->Thumb().Width, 64);
    EXPECT_EQ(foundation::SystemImageIconName(item->ImageIndex),
              QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).iconName());
    const QImage made = item->Thumb().Bitmap;
    EXPECT_TRUE(Model.GenerateThumbnail(quint32(index), true));
    EXPECT_EQ(item->Thumb().Bitmap.cacheKey(), made.cacheKey());

    const panels::PFSItem up = Model.GetFSItem(0);
    ASSERT_TRUE(up->IsUpDir);
    EXPECT_FALSE(Model.GenerateThumbnail(0, true));
    EXPECT_EQ(up->ThumbExtractionStatus, panels::tesExtractedIfAny);
    EXPECT_FALSE(up->HasThumbnail());
}

TEST_F(ArchiveModelTest, LongAndNonUtf8NamesAreListedAndExtracted)
{
    // A 300-character name no folder on disk can hold, written by a zip
    // library; and a Latin-1 name taken by the zip tool as raw bytes.
    const QString longName = QString(296, u'n') + QStringLiteral(".txt");
    ASSERT_TRUE(RunTool(path(), QStringLiteral("python3"),
                        {QStringLiteral("-c"),
                         QStringLiteral("import zipfile,sys\n"
                                        "with zipfile.ZipFile(sys.argv[1],'w') as z: z.writestr(sys.argv[2],'long')"),
                         pathOf("long.zip"), longName}));
    ASSERT_TRUE(Enter(pathOf("long.zip")));
    ASSERT_EQ(Model.Count(), 2);
    const panels::PFSItem item = Model.GetFSItem(1);
    QString shown;
    Model.ListviewGetText(1, 0, shown, 0);
    EXPECT_EQ(shown, longName);
    EXPECT_EQ(platform::FileNameToText(item->FileData.cFileName), longName.left(256));

    makeDir(QStringLiteral("latin"));
    const QByteArray rawName = QFile::encodeName(pathOf("latin")) + "/caf\xe9.txt";
    const int fd = ::open(rawName.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Qt cannot name it to remove it with the test folder.
    const auto removeRaw = qScopeGuard([&rawName] { ::unlink(rawName.constData()); });
    ASSERT_EQ(::write(fd, "latin", 5), 5);
    ::close(fd);
    ASSERT_TRUE(RunTool(pathOf("latin"), QStringLiteral("zip"), {QStringLiteral("-qr"), pathOf("latin.zip"), "."}));
    ASSERT_TRUE(Enter(pathOf("latin.zip")));
    ASSERT_EQ(Model.Count(), 2);
    EXPECT_FALSE(Model.GetFSItem(1)->DisplayName.isEmpty());
    Focus(Model.GetFSItem(1)->DisplayName);
    ASSERT_TRUE(ExtractAndWait(pathOf("out"), true, false));
    // Under the very bytes it had on disk.
    EXPECT_EQ(fixtures::RawTreeOf(pathOf("out")), (std::map<QByteArray, QByteArray>{{"caf\xe9.txt", "latin"}}));
}

TEST_F(ArchiveModelTest, FilesNoHandlerOpensLeaveThePanelWhereItWas)
{
    writeFile(QStringLiteral("notes.dat"), "just text");
    writeFile(QStringLiteral("fake.zip"), "not a zip at all");
    const QString zip = MakeZip();
    ASSERT_TRUE(Enter(zip));
    const QString before = Model.Path;

    const platform::UniqueIDList notes = ListOf(pathOf("notes.dat"));
    EXPECT_FALSE(Model.DoYouHandleThisNonFSAndKeepHandler(notes.get(), true));
    EXPECT_EQ(Model.Path, before);
    {
        TScriptedTaskDialogAnswers answers;
        EXPECT_FALSE(Model.SetPath(notes.get(), nullptr, 0));
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_EQ(answers.Questions().front().Dialog.MainInstruction, QMArcUnkFormatTitle);
        EXPECT_EQ(answers.Questions().front().Dialog.Content, QMArcUnkFormatCaption);
    }
    EXPECT_EQ(Model.Path, before);
    EXPECT_EQ(QuitRequests, 0);

    // Without an extension the content decides, unless the file is a
    // program, which Enter runs.
    ASSERT_TRUE(QFile::copy(zip, pathOf("packed")));
    ASSERT_TRUE(QFile::copy(zip, pathOf("program")));
    ASSERT_TRUE(QFile::setPermissions(pathOf("program"), QFile::permissions(pathOf("program")) | QFile::ExeOwner));
    for (const auto &[name, opens] : {std::pair{"packed", true}, std::pair{"program", false}}) {
        SCOPED_TRACE(name);
        const platform::UniqueIDList list = ListOf(pathOf(QString::fromUtf8(name)));
        EXPECT_EQ(Model.DoYouHandleThisNonFSAndKeepHandler(list.get(), false), opens);
    }
    ASSERT_TRUE(Enter(zip));

    // Named like an archive, it is taken by its extension and found wrong
    // only when read: the panel is asked to leave, with the reason shown.
    const platform::UniqueIDList fake = ListOf(pathOf("fake.zip"));
    ASSERT_TRUE(Model.DoYouHandleThisNonFSAndKeepHandler(fake.get(), false));
    TScriptedTaskDialogAnswers answers;
    EXPECT_TRUE(Model.SetPath(fake.get(), nullptr, 0));
    EXPECT_FALSE(ReadToTheEnd());
    EXPECT_EQ(QuitRequests, 1);
    EXPECT_EQ(answers.Questions().size(), 1);
}

TEST_F(ArchiveModelTest, RefreshReadsTheChangedFileAndLeavesAVanishedOne)
{
    const QString zip = MakeZip();
    ASSERT_TRUE(Enter(zip));
    ASSERT_TRUE(Model.SetPath(QStringLiteral("\\docs"), true));
    Focus(QStringLiteral("readme.txt"));
    writeFile(QStringLiteral("more/docs/added.txt"), "added");
    ASSERT_TRUE(RunTool(pathOf("more"), QStringLiteral("zip"), {QStringLiteral("-qr"), zip, "."}));
    ReRead();
    EXPECT_EQ(Model.InternalPath(), QStringLiteral("\\docs"));
    EXPECT_EQ(Names(), (QStringList{"..", "sub", "added.txt", "readme.txt"}));
    EXPECT_EQ(Model.GetFSItemFocused()->DisplayName, QStringLiteral("readme.txt"));

    ASSERT_TRUE(QFile::remove(zip));
    ReRead();
    EXPECT_EQ(QuitRequests, 1);
}

// Coming back to the window looks whether the archive's file changed: an
// unchanged one is not read anew, a changed one is. An item focused while
// it is read stays focused once the new list shows.
TEST_F(ArchiveModelTest, AnArchiveIsReadAnewOnlyOnceItsFileChanged)
{
    const QString zip = MakeZip();
    ASSERT_TRUE(Enter(zip));
    const auto lookEnded = [this] { return WaitUntil([this] { return !Model.IsLookingForChange(); }); };
    Model.ReReadSourceIfChanged();
    ASSERT_TRUE(lookEnded());
    EXPECT_FALSE(Model.IsOpening()) << "read anew for nothing";

    writeFile(QStringLiteral("src/added.txt"), "added");
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("zip"), {QStringLiteral("-q"), zip, "added.txt"}));
    Model.ReReadSourceIfChanged();
    ASSERT_TRUE(lookEnded());
    ASSERT_TRUE(Model.IsOpening());
    Focus(QStringLiteral("docs"));
    ASSERT_TRUE(ReadToTheEnd());
    EXPECT_TRUE(Names().contains(QStringLiteral("added.txt"))) << Names().join(u',').toStdString();
    EXPECT_EQ(Model.GetFSItemFocused()->DisplayName, QStringLiteral("docs"));
}

// While an archive is read anew its list stays shown, and so does what its
// items allow: renaming and deleting are offered as before, and an item
// renamed then is refused with the reason, not silently.
TEST_F(ArchiveModelTest, AListReadAnewKeepsWhatItsItemsAllow)
{
    const QString zip = MakeZip();
    ASSERT_TRUE(Enter(zip));
    Focus(QStringLiteral("top.txt"));
    const QStringList shown = Names();
    QString typeBefore;
    Model.ListviewGetText(quint32(Model.FindLVIndexByCaption(QStringLiteral("top.txt"))), 2, typeBefore, 0);
    Model.ReReadSource();
    ASSERT_TRUE(Model.IsOpening());
    EXPECT_EQ(Names(), shown);
    const int focused = Model.FindLVIndexByCaption(QStringLiteral("top.txt"));
    bool renamable = false, movable = false, copiable = false, recyclable = false, deletable = false, target = false;
    Model.GetItemCapabilities(focused, renamable, movable, copiable, recyclable, deletable, target);
    EXPECT_TRUE(renamable && deletable && copiable);
    EXPECT_TRUE(Model.IsItemRenamable(quint32(focused)));
    QString type;
    Model.ListviewGetText(quint32(focused), 2, type, 0);
    EXPECT_EQ(type, typeBefore);
    {
        TScriptedTaskDialogAnswers answers;
        answers.Push(ButtonAnswer(foundation::mrOk));
        EXPECT_FALSE(Model.RenameItem(quint32(focused), QStringLiteral("renamed.txt")));
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_EQ(answers.Questions().front().Dialog.Content, QMArcReadingRunning.arg(zip));
    }
    ASSERT_TRUE(ReadToTheEnd());
    EXPECT_EQ(Names(), shown);
    EXPECT_EQ(Model.GetFSItemFocused()->DisplayName, QStringLiteral("top.txt"));
}

// A refresh looks at the file again on the worker: an archive replaced by
// one on a file system that answers each call after 1.5 s leaves the
// window answering meanwhile, and what it found is told with the file's
// name before the panel leaves it.
TEST_F(ArchiveModelTest, RefreshLooksAtTheFileOnAWorker)
{
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 1, 1500);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    const QString zip = MakeZip();
    ASSERT_TRUE(Enter(zip));
    ASSERT_TRUE(QFile::remove(zip));
    ASSERT_TRUE(QFile::link(mount.FilePath(0), zip));
    TScriptedTaskDialogAnswers answers;
    {
        const TStallWatch watch;
        Model.ReReadSource();
        ASSERT_TRUE(WaitUntil([this] { return QuitRequests > 0; }, 20000));
        EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
    }
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions().front().Dialog.Content, zip + u'\n' + QMArcUnkFormatCaption);
}

// ---- Reading out of the archive ----

TEST_F(ArchiveModelTest, CopyOutExtractsTheSelection)
{
    const QString zip = MakeZip();
    ASSERT_TRUE(Enter(zip));
    Model.GetFSItem(Model.FindLVIndexByCaption(QStringLiteral("docs")))->Selected = true;
    Model.GetFSItem(Model.FindLVIndexByCaption(QStringLiteral("top.txt")))->Selected = true;
    makeDir(QStringLiteral("dest"));
    const platform::UniqueIDList dest = ListOf(pathOf("dest"));
    int launched = 0;
    int ended = 0;
    ASSERT_TRUE(Model.LaunchFileOperation(dest.get(), {}, [&launched](QObject *) { ++launched; },
                                          [&ended](QObject *) { ++ended; }, foundation::opCopy, false, true));
    EXPECT_EQ(launched, 1);
    // The end notice comes once the worker has ended.
    ASSERT_TRUE(WaitUntil([&ended] { return ended == 1; }));
    EXPECT_EQ(TreeOf(pathOf("dest")),
              (QStringList{"docs/", "docs/readme.txt", "docs/sub/", "docs/sub/deep.txt", "top.txt"}));
    EXPECT_EQ(HashOf(pathOf("dest/top.txt")), HashOf(pathOf("src/top.txt")));

    // Inside a sub-folder the names count from there.
    ASSERT_TRUE(Model.SetPath(QStringLiteral("\\docs"), true));
    Focus(QStringLiteral("sub"));
    ASSERT_TRUE(ExtractAndWait(pathOf("dest2"), true, true));
    EXPECT_EQ(TreeOf(pathOf("dest2")), (QStringList{"sub/", "sub/deep.txt"}));

    // Nothing but ".": nothing to extract.
    Focus(QStringLiteral(".."));
    TScriptedTaskDialogAnswers answers;
    EXPECT_FALSE(Model.ExtractFilesSelected(pathOf("dest3"), false, false, false, false, {}));
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions().front().Dialog.Content, QMErrNoItemSelected);
}

TEST_F(ArchiveModelTest, ExtractDialogChoosesTheDestinationAndAFolderOfItsOwn)
{
    const QString zip = MakeZip();
    ASSERT_TRUE(Enter(zip));
    Focus(QStringLiteral("top.txt"));
    // The folder named after the archive is taken: the next number is used.
    makeDir(QStringLiteral("a"));
    AnswerExtractDialog([this](TformExtractArchive &Dialog) {
        EXPECT_EQ(Dialog.DstPath(), pathOf("x"));
        Dialog.SetDstPath(path());
        Dialog.chkCreateFolderForEach->setChecked(true);
    });
    ASSERT_TRUE(ExtractAndWait(pathOf("x"), false, false));
    EXPECT_EQ(TreeOf(pathOf("a[1]")), QStringList{"top.txt"});
    EXPECT_TRUE(TreeOf(pathOf("a")).isEmpty());

    AnswerExtractDialog({}, false);
    EXPECT_FALSE(Model.ExtractFilesSelected(pathOf("y"), false, false, false, false, {}));
    EXPECT_FALSE(QFileInfo::exists(pathOf("y")));
}

TEST_F(ArchiveModelTest, ClipboardHoldsExtractedCopiesAndTheArchiveStaysAsItWas)
{
    const QString zip = MakeZip();
    const QByteArray before = HashOf(zip);
    ASSERT_TRUE(Enter(zip));
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "copy");
        Focus(QStringLiteral("top.txt"));
        TScriptedTaskDialogAnswers answers;
        answers.Push(ButtonAnswer(foundation::mrOk));
        QGuiApplication::clipboard()->clear();
        cut ? Model.CutItemsToClipboard() : Model.CopyItemsToClipboard();
        // The copies reach the clipboard once they are extracted.
        ASSERT_TRUE(WaitUntil([] {
            const QMimeData *data = QGuiApplication::clipboard()->mimeData();
            return data && data->hasUrls();
        }));
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(data);
        ASSERT_EQ(data->urls().size(), 1);
        const QString copy = data->urls().first().toLocalFile();
        EXPECT_TRUE(copy.startsWith(foundation::GetAppTempFolder()));
        EXPECT_EQ(HashOf(copy), HashOf(pathOf("src/top.txt")));
        const QList<QByteArray> lines = data->data(CopiedFilesMimeType).split('\n');
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], cut ? QByteArray("cut") : QByteArray("copy"));
        EXPECT_EQ(QUrl::fromEncoded(lines[1]).toLocalFile(), copy);
        QDir(QFileInfo(copy).absolutePath()).removeRecursively();
    }
    EXPECT_EQ(HashOf(zip), before);
}

TEST_F(ArchiveModelTest, AFailedExtractionPutsNothingOnTheClipboardAndLeavesNoFolder)
{
    writeFile(QStringLiteral("bad/data.txt"), QByteArray("0123456789").repeated(2000));
    ASSERT_TRUE(RunTool(pathOf("bad"), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mx0"), pathOf("bad.7z"),
                         "data.txt"}));
    QFile archive(pathOf("bad.7z"));
    ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
    // Stored data starts after the 32-byte signature header.
    ASSERT_TRUE(archive.seek(32 + 5000));
    const char flipped = char(archive.peek(1).at(0) ^ 0x5A);
    ASSERT_EQ(archive.write(&flipped, 1), 1);
    archive.close();
    ASSERT_TRUE(Enter(pathOf("bad.7z")));
    Focus(QStringLiteral("data.txt"));
    QGuiApplication::clipboard()->clear();
    const QStringList tempBefore = PrivateTempEntries();
    TScriptedTaskDialogAnswers answers;
    answers.Push(ButtonAnswer(foundation::mrOk));
    TScriptedConfirmAnswers workerQuestions;
    workerQuestions.Push(dmmrOK);
    Model.CopyItemsToClipboard();
    ASSERT_TRUE(WaitUntil([&answers] { return answers.Questions().size() == 2; }));
    EXPECT_EQ(answers.Questions().back().Dialog.Content, QMOpsMngrErrUnArcFailed);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(!data || !data->hasUrls());
    EXPECT_EQ(PrivateTempEntries(), tempBefore);
}

// A drag names the copies of the dragged items only once they are whole:
// a drop in another program finds them all the moment it happens.
TEST_F(ArchiveModelTest, DraggingOutExtractsFirst)
{
    const QString zip = MakeZip();
    ASSERT_TRUE(Enter(zip));
    Focus(QStringLiteral("docs"));
    std::optional<QList<QUrl>> dragged;
    ASSERT_TRUE(Model.PrepareDrag([&dragged](std::unique_ptr<QMimeData> Data) {
        ASSERT_NE(Data, nullptr);
        dragged = Data->urls();
        // Read at the drop: the copies are there.
        for (const QUrl &url : *dragged)
            EXPECT_EQ(TreeOf(url.toLocalFile()), (QStringList{"readme.txt", "sub/", "sub/deep.txt"}));
    }));
    ASSERT_TRUE(WaitUntil([&dragged] { return dragged.has_value(); }));
    ASSERT_EQ(dragged->size(), 1);
    EXPECT_EQ(QFileInfo(dragged->first().toLocalFile()).fileName(), QStringLiteral("docs"));
    QMimeData again;
    Model.BeginDrag(&again);
    EXPECT_EQ(again.urls(), *dragged);
    bool continueDrop = false;
    Model.DoDragSourceOnDrop(nullptr, Qt::CopyAction, continueDrop);
    EXPECT_TRUE(continueDrop);
    ASSERT_TRUE(WaitUntil([this] { return !Model.IsWorking(); }));
    QDir(Model.LastTmpFolderForDD()).removeRecursively();

    // Nothing to drag: ".." alone is focused.
    Focus(QStringLiteral(".."));
    EXPECT_FALSE(Model.PrepareDrag([](std::unique_ptr<QMimeData>) { ADD_FAILURE() << "nothing was prepared"; }));
}

// ---- Changing the archive ----

TEST_F(ArchiveModelTest, ChangesWriteTheArchiveAndTheListFollows)
{
    const QString zip = MakeZip();
    writeFile(QStringLiteral("new/New file"), "new");
    writeFile(QStringLiteral("new/dropped.txt"), "dropped");
    ASSERT_TRUE(Enter(zip));
    ASSERT_TRUE(Model.CanCreateDir());
    const auto indexOf = [this](const char *Caption) {
        return quint32(Model.FindLVIndexByCaption(QString::fromUtf8(Caption)));
    };
    struct Step {
        const char *Name;
        std::function<bool()> Run;
        std::set<QString> Paths;
        QStringList Listed;
    };
    const std::vector<Step> steps = {
        {"delete a file",
         [&] {
             Focus(QStringLiteral("top.txt"));
             return Model.LaunchFileOperation(nullptr, {}, {}, {}, foundation::opKill, false, false);
         },
         {"b.bin", "docs", "docs/readme.txt", "docs/sub", "docs/sub/deep.txt"},
         {"..", "docs", "b.bin"}},
        {"rename a file", [&] { return Model.RenameItem(indexOf("b.bin"), QStringLiteral("renamed.bin")); },
         {"renamed.bin", "docs", "docs/readme.txt", "docs/sub", "docs/sub/deep.txt"},
         {"..", "docs", "renamed.bin"}},
        {"new folders", [&] { return Model.CreateNewDir(QString(), QStringLiteral("made/deeper")); },
         {"renamed.bin", "docs", "docs/readme.txt", "docs/sub", "docs/sub/deep.txt", "made", "made/deeper"},
         {"..", "docs", "made", "renamed.bin"}},
        {"paste",
         [&] {
             auto *data = new QMimeData;
             data->setUrls({QUrl::fromLocalFile(pathOf("new/New file"))});
             QGuiApplication::clipboard()->setMimeData(data);
             Model.PasteItemFromClipboard();
             return true;
         },
         {"renamed.bin", "docs", "docs/readme.txt", "docs/sub", "docs/sub/deep.txt", "made", "made/deeper",
          "New file"},
         {"..", "docs", "made", "New file", "renamed.bin"}},
        {"new file under a taken name",
         [&] {
             return Model.CreateShortcut(foundation::snSimpleFile, QString(), QStringLiteral("New file")) ==
                    zip + QStringLiteral("\\New file[2]");
         },
         {"renamed.bin", "docs", "docs/readme.txt", "docs/sub", "docs/sub/deep.txt", "made", "made/deeper",
          "New file", "New file[2]"},
         {"..", "docs", "made", "New file", "New file[2]", "renamed.bin"}},
        {"drop on a folder",
         [&] {
             QMimeData dropped;
             dropped.setUrls({QUrl::fromLocalFile(pathOf("new/dropped.txt"))});
             Model.BoldedListItem = Model.GetFSItem(int(indexOf("docs")));
             quint32 effect = platform::DROPEFFECT_MOVE;
             Model.DoDrop(&dropped, {}, QPoint(), effect, false, {}, {}, {});
             Model.BoldedListItem = nullptr;
             // Packed in, never moved: the dropped file stays.
             return effect == platform::DROPEFFECT_COPY && QFileInfo::exists(pathOf("new/dropped.txt"));
         },
         {"renamed.bin", "docs", "docs/dropped.txt", "docs/readme.txt", "docs/sub", "docs/sub/deep.txt", "made",
          "made/deeper", "New file", "New file[2]"},
         {"..", "docs", "made", "New file", "New file[2]", "renamed.bin"}},
        {"delete a folder",
         [&] {
             Model.DeselectAll();
             Model.GetFSItem(int(indexOf("made")))->Selected = true;
             return Model.LaunchFileOperation(nullptr, {}, {}, {}, foundation::opRecycle, false, false);
         },
         {"renamed.bin", "docs", "docs/dropped.txt", "docs/readme.txt", "docs/sub", "docs/sub/deep.txt",
          "New file", "New file[2]"},
         {"..", "docs", "New file", "New file[2]", "renamed.bin"}},
        {"a new folder without a name (F7 where no dialog asks)",
         [&] { return Model.CreateShortcut(foundation::snFolder, QString(), QString()) == zip + "\\New Folder"; },
         {"renamed.bin", "docs", "docs/dropped.txt", "docs/readme.txt", "docs/sub", "docs/sub/deep.txt",
          "New file", "New file[2]", "New Folder"},
         {"..", "docs", "New Folder", "New file", "New file[2]", "renamed.bin"}},
        {"and another",
         [&] { return Model.CreateShortcut(foundation::snFolder, QString(), QString()) == zip + "\\New Folder[2]"; },
         {"renamed.bin", "docs", "docs/dropped.txt", "docs/readme.txt", "docs/sub", "docs/sub/deep.txt",
          "New file", "New file[2]", "New Folder", "New Folder[2]"},
         {"..", "docs", "New Folder", "New Folder[2]", "New file", "New file[2]", "renamed.bin"}},
    };
    // The panel hears of every change so that its counters follow.
    int notices = 0;
    qint64 listedAtNotice = -1;
    Model.OnBackgroundListingDone = [&](QObject *) {
        ++notices;
        listedAtNotice = Model.NbrOfFiles + Model.NbrOfFolders;
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.Name);
        TScriptedTaskDialogAnswers answers;
        notices = 0;
        EXPECT_TRUE(step.Run());
        ASSERT_TRUE(ReadToTheEnd());
        EXPECT_EQ(notices, 1);
        EXPECT_EQ(listedAtNotice, step.Listed.size() - 1);
        EXPECT_TRUE(answers.Questions().isEmpty());
        EXPECT_EQ(fixtures::ListWithSevenZip(zip).Paths(), step.Paths);
        EXPECT_TRUE(fixtures::TestWithSevenZip(zip));
        EXPECT_EQ(Names(), step.Listed);
        EXPECT_TRUE(Model.ConsistencyProblems().isEmpty());
    }
    EXPECT_EQ(Model.Path, zip + QStringLiteral("\\"));
}

TEST_F(ArchiveModelTest, AReadOnlyFormatRefusesEveryChangeAndStaysByteIdentical)
{
    writeFile(QStringLiteral("src/top.txt"), "top");
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("sh"), {"-c", "echo top.txt | cpio -o -H newc > ../a.cpio"}));
    const QString archive = pathOf("a.cpio");
    const QByteArray before = HashOf(archive);
    ASSERT_TRUE(Enter(archive));
    EXPECT_FALSE(Model.CanCreateDir());
    const quint32 top = quint32(Model.FindLVIndexByCaption(QStringLiteral("top.txt")));
    EXPECT_FALSE(Model.IsItemRenamable(top));
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(pathOf("src/top.txt"))});
    {
        // Effect none and the scroll effect change nothing and ask nothing.
        TScriptedTaskDialogAnswers answers;
        for (quint32 effect : {0u, panels::DROPEFFECT_SCROLL})
            Model.DoDrop(&dropped, {}, QPoint(), effect, false, {}, {}, {});
        quint32 effect = 1;
        Model.GetDropEffectOnPath(&dropped, effect, {}, QPoint());
        EXPECT_EQ(effect, platform::DROPEFFECT_NONE);
        // Delete with only ".." focused beeps.
        Focus(QStringLiteral(".."));
        EXPECT_FALSE(Model.LaunchFileOperation(nullptr, {}, {}, {}, foundation::opKill, false, false));
        // Folders and new files need a writable format: a beep.
        EXPECT_FALSE(Model.CreateNewDir(QString(), QStringLiteral("new")));
        EXPECT_TRUE(Model.CreateShortcut(foundation::snSimpleFile, QString(), QStringLiteral("New file")).isEmpty());
        EXPECT_TRUE(answers.Questions().isEmpty());
    }
    Focus(QStringLiteral("top.txt"));
    const platform::UniqueIDList self = ListOf(archive);
    const std::vector<std::function<bool()>> changes = {
        [&] {
            quint32 effect = 1;
            Model.DoDrop(&dropped, {}, QPoint(), effect, false, {}, {}, {});
            return effect != 0;
        },
        [&] { return Model.LaunchFileOperation(nullptr, {}, {}, {}, foundation::opKill, false, false); },
        [&] { return Model.RenameItem(top, QStringLiteral("renamed")); },
        [&] {
            const platform::UniqueIDList item = ListOf(pathOf("src/top.txt"));
            return Model.LaunchFileOperation(self.get(), {}, {}, {}, {item.get()}, foundation::opCopy, {}, false,
                                             false);
        },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        TScriptedTaskDialogAnswers answers;
        EXPECT_FALSE(changes[i]());
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_EQ(answers.Questions().front().Dialog.Content, QMErrNonFSReadOnly);
    }
    EXPECT_EQ(HashOf(archive), before);
}

TEST_F(ArchiveModelTest, AFailedChangeKeepsTheArchiveAndSaysWhy)
{
    const QString zip = MakeZip();
    writeFile(QStringLiteral("new/top.txt"), "newer");
    ASSERT_TRUE(Enter(zip));
    const QByteArray before = HashOf(zip);
    TScriptedConfirmAnswers confirm;
    // Renaming onto an existing folder, and adding a file whose name is
    // taken when the user cancels at the question: both start on workers,
    // and the rename fails there.
    EXPECT_TRUE(Model.RenameItem(quint32(Model.FindLVIndexByCaption(QStringLiteral("top.txt"))),
                                 QStringLiteral("docs")));
    ASSERT_TRUE(ReadToTheEnd());
    EXPECT_TRUE(Model.LastChangeFailed());
    confirm.Push(dmmrCancel);
    const platform::UniqueIDList self = ListOf(zip);
    const platform::UniqueIDList item = ListOf(pathOf("new/top.txt"));
    Model.LaunchFileOperation(self.get(), {}, {}, {}, {item.get()}, foundation::opCopy, {}, false, false);
    ASSERT_TRUE(ReadToTheEnd());
    ASSERT_GE(confirm.Questions().size(), 2);
    EXPECT_TRUE(confirm.Questions()[0].Text.contains(QStringLiteral("docs"))) << confirm.Questions()[0].Text.toStdString();
    EXPECT_TRUE(confirm.Questions()[1].Text.contains(QStringLiteral("top.txt")));
    EXPECT_EQ(HashOf(zip), before);
    ASSERT_TRUE(ReadToTheEnd());
    EXPECT_EQ(Names(), (QStringList{"..", "docs", "b.bin", "top.txt"}));
    // Nothing of the temporary archives is left beside it.
    EXPECT_EQ(QDir(path()).entryList({QStringLiteral("QM*")}, QDir::Files), QStringList());
}

// ---- Unpacking several archives ----

TEST_F(ArchiveModelTest, UnpackingSeveralArchivesNumbersTakenFoldersAndGoesOnAfterAFailure)
{
    MakeZip(QStringLiteral("arcs/a.zip"));
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), pathOf("arcs/b.7z"), "top.txt"}));
    // Signature and directory of a real archive, its data cut off.
    QFile whole(pathOf("arcs/a.zip"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QByteArray damaged = whole.readAll();
    damaged.truncate(damaged.size() / 2);
    writeFile(QStringLiteral("arcs/damaged.zip"), damaged);
    writeFile(QStringLiteral("arcs/plain.txt"), "not an archive");
    makeDir(QStringLiteral("arcs/folder"));
    makeDir(QStringLiteral("out/a"));

    std::vector<platform::UniqueIDList> lists;
    foundation::TIDListArray items;
    for (const char *name : {"a.zip", "folder", "b.7z", "plain.txt", "damaged.zip"}) {
        lists.push_back(ListOf(pathOf(QStringLiteral("arcs/") + name)));
        items.append(lists.back().get());
    }
    const platform::UniqueIDList out = ListOf(pathOf("out"));
    AnswerExtractDialog([](TformExtractArchive &Dialog) { Dialog.chkCreateFolderForEach->setChecked(true); });
    TScriptedConfirmAnswers confirm;
    confirm.Push(dmmrOK); // go on without the items that are no archives
    confirm.Push(dmmrOK); // the damaged archive's error
    const QStringList tempBefore = PrivateTempEntries();
    // It starts; the damaged archive fails on the worker and the others are
    // unpacked all the same.
    EXPECT_TRUE(Model.LaunchFileOperation(out.get(), {}, {}, {}, items, foundation::opUnarchive, {}, false, false));
    ASSERT_TRUE(WaitUntil([this] { return Model.LastMultiArcOnError(); }));

    ASSERT_GE(confirm.Questions().size(), 1);
    const QString log = confirm.Questions().front().Log;
    EXPECT_TRUE(log.contains(QStringLiteral("folder -- ") + QMArcErrArcIsFolder)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("plain.txt -- ") + QMArcUnkFormatCaption)) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("a.zip")));
    EXPECT_EQ(TreeOf(pathOf("out/a[1]")),
              (QStringList{"b.bin", "docs/", "docs/readme.txt", "docs/sub/", "docs/sub/deep.txt", "top.txt"}));
    EXPECT_TRUE(TreeOf(pathOf("out/a")).isEmpty());
    EXPECT_EQ(TreeOf(pathOf("out/b")), QStringList{"top.txt"});
    EXPECT_FALSE(QFileInfo::exists(pathOf("out/folder")));
    EXPECT_FALSE(QFileInfo::exists(pathOf("out/plain")));
    EXPECT_EQ(PrivateTempEntries(), tempBefore);
}

TEST_F(ArchiveModelTest, CancellingTheItemErrorsUnpacksNothing)
{
    MakeZip(QStringLiteral("arcs/a.zip"));
    makeDir(QStringLiteral("arcs/folder"));
    makeDir(QStringLiteral("out"));
    const platform::UniqueIDList a = ListOf(pathOf("arcs/a.zip"));
    const platform::UniqueIDList folder = ListOf(pathOf("arcs/folder"));
    const platform::UniqueIDList out = ListOf(pathOf("out"));
    AnswerExtractDialog({});
    TScriptedConfirmAnswers confirm;
    confirm.Push(dmmrCancel);
    // The archives are looked at on a worker: the question comes once it is
    // done, and the cancel ends the whole run, told as not done.
    int ends = 0;
    EXPECT_TRUE(Model.LaunchFileOperation(out.get(), {}, {}, [&ends](QObject *) { ++ends; }, {a.get(), folder.get()},
                                          foundation::opUnarchive, {}, false, false));
    ASSERT_TRUE(WaitUntil([this] { return !Model.IsWorking(); }));
    EXPECT_EQ(confirm.Questions().size(), 1);
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(TreeOf(pathOf("out")).isEmpty());
}

// Each archive to unpack is looked at on a worker: one on a file system
// that answers each call after 1.5 s leaves the window answering, and is
// named with the reason it cannot be unpacked; the others are unpacked.
TEST_F(ArchiveModelTest, UnpackingLooksAtTheArchivesOnAWorker)
{
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 1, 1500);
    if (!mount.Mounted())
        GTEST_SKIP() << "FUSE file systems cannot be mounted here";
    MakeZip(QStringLiteral("arcs/a.zip"));
    ASSERT_TRUE(QFile::link(mount.FilePath(0), pathOf("arcs/slow.zip")));
    makeDir(QStringLiteral("out"));
    const platform::UniqueIDList a = ListOf(pathOf("arcs/a.zip"));
    const platform::UniqueIDList slow = ListOf(pathOf("arcs/slow.zip"));
    const platform::UniqueIDList out = ListOf(pathOf("out"));
    AnswerExtractDialog({});
    TScriptedConfirmAnswers confirm;
    confirm.Push(dmmrOK);
    {
        const TStallWatch watch;
        ASSERT_TRUE(Model.LaunchFileOperation(out.get(), {}, {}, {}, {slow.get(), a.get()}, foundation::opUnarchive,
                                              {}, false, false));
        ASSERT_TRUE(WaitUntil([this] { return !Model.IsWorking(); }));
        EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
    }
    ASSERT_EQ(confirm.Questions().size(), 1);
    const QString log = confirm.Questions().front().Log;
    EXPECT_EQ(log, QStringLiteral("slow.zip -- ") + QMArcUnkFormatCaption);
    EXPECT_EQ(TreeOf(pathOf("out")),
              (QStringList{"b.bin", "docs/", "docs/readme.txt", "docs/sub/", "docs/sub/deep.txt", "top.txt"}));
}

// ---- The window's thread while a worker reads or writes the archive ----

// Where the archive's workers wait before they read or write: the test
// holds them there as long as it likes, as a slow disk or a large archive
// would. Released when it goes, so that no worker is left waiting.
class TWorkerGate {
public:
    ~TWorkerGate() { Release(); }
    void Hold()
    {
        const std::lock_guard lock(FLock);
        FHeld = true;
    }
    void Release()
    {
        {
            const std::lock_guard lock(FLock);
            FHeld = false;
        }
        FOpened.notify_all();
    }
    // On a worker: counted, then held until released.
    void Pass()
    {
        std::unique_lock lock(FLock);
        ++FEntered;
        FOpened.wait(lock, [this] { return !FHeld; });
    }
    int Entered()
    {
        const std::lock_guard lock(FLock);
        return FEntered;
    }

private:
    std::mutex FLock;
    std::condition_variable FOpened;
    bool FHeld = false;
    int FEntered = 0;
};

// The real archive engine, its workers passing the gate first.
class TGatedSevenZip : public TArcSevenZipNonWinFS {
public:
    explicit TGatedSevenZip(std::shared_ptr<TWorkerGate> Gate) : FGate(std::move(Gate)) {}
    void ThreadGetFiles(TTrdNonFS &Thread, const QStringList &Sources, const QString &Container,
                        const QString &Destination, const QString &Root) override
    {
        FGate->Pass();
        TArcSevenZipNonWinFS::ThreadGetFiles(Thread, Sources, Container, Destination, Root);
    }
    void ThreadAddItems(TTrdNonFS &Thread, const QStringList &Sources, bool CreateDir) override
    {
        FGate->Pass();
        TArcSevenZipNonWinFS::ThreadAddItems(Thread, Sources, CreateDir);
    }
    void ThreadDeleteItems(TTrdNonFS &Thread, const QStringList &Sources) override
    {
        FGate->Pass();
        TArcSevenZipNonWinFS::ThreadDeleteItems(Thread, Sources);
    }

private:
    std::shared_ptr<TWorkerGate> FGate;
};

TNonWinFSFactory GatedFactory(const std::shared_ptr<TWorkerGate> &Gate)
{
    return [Gate](int Type) -> std::unique_ptr<TBaseNonWinFS> {
        if (Type == panels::nwtARCQMX)
            return std::make_unique<TGatedSevenZip>(Gate);
        return TNonFSArcFolderList::DefaultArchiveHandler(Type);
    };
}

// Each kind of work that used to be waited for: the call returns while its
// worker is held, the window's thread answers all along, a second change
// of the archive is refused meanwhile, and what follows the work happens
// once it is released.
TEST_F(ArchiveModelTest, TheCallerGoesOnOnceTheWorkerEndsAndTheWindowAnswersMeanwhile)
{
    const QString zip = MakeZip();
    const QString added = writeFile(QStringLiteral("new/added.txt"), "added");
    makeDir(QStringLiteral("out"));
    const auto gate = std::make_shared<TWorkerGate>();
    Model.HandlerFactory = GatedFactory(gate);
    ASSERT_TRUE(Enter(zip));
    const platform::UniqueIDList out = ListOf(pathOf("out"));
    const platform::UniqueIDList archive = ListOf(zip);
    const auto onClipboard = [] {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasUrls();
    };
    int unpacked = 0;
    struct Case {
        const char *Name;
        std::function<bool()> Start;
        std::function<bool()> Followed;
        bool Change;
    };
    const std::vector<Case> cases = {
        {"copies for the clipboard",
         [&] {
             Focus(QStringLiteral("top.txt"));
             QGuiApplication::clipboard()->clear();
             Model.CopyItemsToClipboard();
             return true;
         },
         onClipboard, false},
        {"a deletion",
         [&] {
             Focus(QStringLiteral("b.bin"));
             return Model.LaunchFileOperation(nullptr, {}, {}, {}, foundation::opKill, false, false);
         },
         [&] { return !Model.IsChanging() && !Model.IsOpening() && !Names().contains(QStringLiteral("b.bin")); },
         true},
        {"an addition",
         [&] {
             auto *data = new QMimeData;
             data->setUrls({QUrl::fromLocalFile(added)});
             QGuiApplication::clipboard()->setMimeData(data);
             Model.PasteItemFromClipboard();
             return true;
         },
         [&] { return !Model.IsChanging() && !Model.IsOpening() && Names().contains(QStringLiteral("added.txt")); },
         true},
        {"unpacking whole archives",
         [&] {
             AnswerExtractDialog({});
             return Model.LaunchFileOperation(out.get(), {}, {}, [&unpacked](QObject *) { ++unpacked; },
                                              {archive.get()}, foundation::opUnarchive, {}, false, false);
         },
         [&] { return unpacked == 1 && QFileInfo::exists(pathOf("out/top.txt")); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedTaskDialogAnswers answers;
        answers.Push(ButtonAnswer(foundation::mrOk));
        answers.Push(ButtonAnswer(foundation::mrOk));
        gate->Hold();
        const int entered = gate->Entered();
        // Work that were waited for would hold the call until this fires.
        QTimer release;
        release.setSingleShot(true);
        QObject::connect(&release, &QTimer::timeout, [gate] { gate->Release(); });
        release.start(30000);
        const TStallWatch watch;
        ASSERT_TRUE(c.Start());
        ASSERT_TRUE(release.isActive()) << "the call waited for its worker";
        ASSERT_TRUE(WaitUntil([&] { return gate->Entered() == entered + 1; }));
        EXPECT_FALSE(c.Followed()) << "what follows ran before the work ended";
        if (c.Change) {
            // Two workers writing the same file would lose one's changes.
            EXPECT_TRUE(Model.IsChanging());
            EXPECT_FALSE(Model.CreateNewDir(QString(), QStringLiteral("meanwhile")));
            ASSERT_FALSE(answers.Questions().isEmpty());
            EXPECT_EQ(answers.Questions().back().Dialog.Content, QMArcChangeRunning);
        }
        gate->Release();
        ASSERT_TRUE(WaitUntil(c.Followed));
        RecordProperty("LongestStallMs_" + QString::fromUtf8(c.Name).replace(u' ', u'_').toStdString(),
                       int(watch.Longest().count()));
        EXPECT_LE(watch.Longest(), TStallWatch::Allowed()) << "the window's thread stopped answering";
    }
    EXPECT_FALSE(fixtures::ListWithSevenZip(zip).Paths().count(QStringLiteral("meanwhile")));
    EXPECT_TRUE(fixtures::TestWithSevenZip(zip));
}

// A panel closed while its worker changes the archive: the worker ends on
// its own, nothing touches the closed panel, and the archive is whole.
TEST_F(ArchiveModelTest, APanelClosedWhileItsWorkerRunsIsLeftAlone)
{
    const QString zip = MakeZip();
    const auto gate = std::make_shared<TWorkerGate>();
    auto model = std::make_unique<TNonFSArcFolderList>();
    model->InitFS(&Host, nullptr);
    model->HandlerFactory = GatedFactory(gate);
    const platform::UniqueIDList list = ListOf(zip);
    ASSERT_TRUE(model->DoYouHandleThisNonFSAndKeepHandler(list.get(), false));
    ASSERT_TRUE(model->SetPath(list.get(), nullptr, 0));
    ASSERT_TRUE(WaitUntil([&model] { return !model->IsOpening(); }));
    ASSERT_TRUE(model->SetFocusedByCaption(QStringLiteral("top.txt")));
    gate->Hold();
    ASSERT_TRUE(model->LaunchFileOperation(nullptr, {}, {}, {}, foundation::opKill, false, false));
    ASSERT_TRUE(WaitUntil([&gate] { return gate->Entered() == 1; }));
    model.reset();
    gate->Release();
    EXPECT_TRUE(
        WaitUntil([&zip] { return !fixtures::ListWithSevenZip(zip).Paths().count(QStringLiteral("top.txt")); }));
    EXPECT_TRUE(fixtures::TestWithSevenZip(zip));
}

// ---- The window's thread while a large archive is read ----

// A timer on the window's thread. Its ticks during a call show that the
// thread went on serving events while the call's work ran elsewhere; the
// longest gap between ticks is recorded for the reader, not judged (speed
// goals live in bench/).
class TTickProbe {
public:
    TTickProbe()
    {
        FClock.start();
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 now = FClock.elapsed();
            FLongest = std::max(FLongest, now - FLast);
            FLast = now;
            ++FTicks;
        });
        FTimer.start();
    }
    // The ticks while Call ran.
    int TicksDuring(const std::function<void()> &Call)
    {
        const int before = FTicks;
        FLast = FClock.elapsed();
        Call();
        FLongest = std::max(FLongest, FClock.elapsed() - FLast);
        return FTicks - before;
    }
    qint64 LongestGap() const { return FLongest; }

private:
    QElapsedTimer FClock;
    QTimer FTimer;
    qint64 FLast = 0;
    qint64 FLongest = 0;
    int FTicks = 0;
};

TEST_F(ArchiveModelTest, ALargeArchiveIsReadAndViewedWhileTheWindowServesEvents)
{
    // 100,000 small entries in 100 folders.
    const QString zip = pathOf("many.zip");
    const QString script = QStringLiteral("import sys, zipfile\n"
                                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                          "    for i in range(100000):\n"
                                          "        z.writestr('d%03d/file%06d.txt' % (i % 100, i), 'entry %d' % i)\n");
    ASSERT_TRUE(RunTool(path(), QStringLiteral("python3"), {QStringLiteral("-c"), script, zip}));
    TTickProbe probe;
    bool entered = false;
    EXPECT_GT(probe.TicksDuring([&] { entered = Enter(zip); }), 0) << "the archive was read on the window's thread";
    ASSERT_TRUE(entered);
    EXPECT_EQ(Model.Count(), 101);
    RecordProperty("LongestGapOnEnteringMs", int(probe.LongestGap()));
    QElapsedTimer moving;
    moving.start();
    ASSERT_TRUE(Model.SetPath(QStringLiteral("\\d099"), true));
    RecordProperty("EnteringAFolderOfItMs", int(moving.elapsed()));
    Focus(QStringLiteral("file099999.txt"));
    const QString view = makeDir(QStringLiteral("view"));
    bool extracted = false;
    probe.TicksDuring([&] { extracted = ExtractAndWait(view + u'/', true, true); });
    ASSERT_TRUE(extracted);
    QFile viewed(view + QStringLiteral("/file099999.txt"));
    ASSERT_TRUE(viewed.open(QIODevice::ReadOnly));
    EXPECT_EQ(viewed.readAll(), "entry 99999");
    RecordProperty("LongestGapWithViewingMs", int(probe.LongestGap()));

    // While it is read again the list holds ".." alone and the user can
    // leave at once.
    const platform::UniqueIDList list = ListOf(zip);
    ASSERT_TRUE(Model.SetPath(list.get(), nullptr, 0));
    ASSERT_TRUE(Model.IsOpening());
    EXPECT_EQ(Names(), QStringList{QStringLiteral("..")});
    EXPECT_EQ(Model.InternalPath(), QStringLiteral("\\"));
    const int quits = QuitRequests;
    Model.Back();
    EXPECT_EQ(QuitRequests, quits + 1);
    ASSERT_TRUE(ReadToTheEnd());

    // A panel closed while it reads the archive goes cleanly; the reading
    // ends by itself.
    auto *closing = new TNonFSArcFolderList;
    closing->InitFS(&Host, nullptr);
    ASSERT_TRUE(closing->DoYouHandleThisNonFSAndKeepHandler(list.get(), false));
    ASSERT_TRUE(closing->SetPath(list.get(), nullptr, 0));
    ASSERT_TRUE(closing->IsOpening());
    delete closing;
    QThreadPool::globalInstance()->waitForDone();
}

// A password the archive's names need, asked while a worker reads it, is
// asked on the window's thread; the archive is then listed.
TEST_F(ArchiveModelTest, APasswordForTheNamesIsAskedOnTheWindowsThread)
{
    writeFile(QStringLiteral("src/secret.txt"), "hush\n");
    ASSERT_TRUE(RunTool(pathOf("src"), QStringLiteral("7z"),
                        {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mhe=on"),
                         QStringLiteral("-pSECRET"), pathOf("enc.7z"), QStringLiteral("secret.txt")}));
    QList<bool> askedOnWindowsThread;
    RegisterNonFSScreenHooks({[&](const QString &, QString &Password) {
                                  askedOnWindowsThread.append(QThread::currentThread() == qApp->thread());
                                  Password = QStringLiteral("SECRET");
                                  return true;
                              },
                              {}});
    const auto unregister = qScopeGuard([] { RegisterNonFSScreenHooks({}); });
    ASSERT_TRUE(Enter(pathOf("enc.7z")));
    EXPECT_EQ(askedOnWindowsThread, QList<bool>{true});
    EXPECT_EQ(Names(), (QStringList{"..", "secret.txt"}));
}

// ---- The extract dialog ----

class ExtractDialogTest : public TempDirTest {
protected:
    QString Ini() const { return pathOf("settings.ini"); }

    void WriteHistory(int Count)
    {
        QStringList recent;
        for (int i = 0; i < Count; ++i)
            recent.append(pathOf(QStringLiteral("d%1").arg(i)));
        WriteRecentDestinations(Ini(), recent);
    }

    // Shows the dialog, lets Prepare fill it, clicks OK; answers whether it
    // closed.
    static bool ShowAndAccept(TformExtractArchive &Dialog, const std::function<void()> &Prepare)
    {
        Dialog.show();
        if (Prepare)
            Prepare();
        Dialog.btnOK->click();
        const bool closed = !Dialog.isVisible();
        Dialog.hide();
        return closed;
    }
};

TEST_F(ExtractDialogTest, EachShowingStartsWithoutPasswordAndWithoutFolderPerArchive)
{
    TformExtractArchive dialog(nullptr, Ini());
    for (int showing = 0; showing < 3; ++showing) {
        SCOPED_TRACE(showing);
        dialog.show();
        EXPECT_TRUE(dialog.Password().isEmpty());
        EXPECT_FALSE(dialog.CreateOneFolderPerArc());
        EXPECT_EQ(dialog.TntEdTypePwd->echoMode(), QLineEdit::Password);
        dialog.TntEdTypePwd->setText(QStringLiteral("secret"));
        dialog.TntChkShowPwd->setChecked(true);
        EXPECT_EQ(dialog.TntEdTypePwd->echoMode(), QLineEdit::Normal);
        dialog.chkCreateFolderForEach->setChecked(true);
        dialog.btnOK->click();
        EXPECT_EQ(dialog.Password(), QStringLiteral("secret"));
    }
    // The password is never stored.
    QFile ini(Ini());
    if (ini.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(ini.readAll().contains("secret"));
    }
}

TEST_F(ExtractDialogTest, AnFTPShowingHoldsForOneShowingOnly)
{
    TformExtractArchive dialog(nullptr, Ini());
    dialog.ConfirmForFTP = true;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QMUnArcFTP);
    EXPECT_FALSE(dialog.gbSetPassword->isVisible());
    EXPECT_FALSE(dialog.chkCreateFolderForEach->isVisible());
    dialog.hide();
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QMUnArcArc);
    EXPECT_TRUE(dialog.gbSetPassword->isVisible());
    EXPECT_TRUE(dialog.chkCreateFolderForEach->isVisible());
}

TEST_F(ExtractDialogTest, HistoryIsSharedAndTheNewDestinationGoesOnTop)
{
    WriteHistory(MaxRecentDestinations);
    TformExtractArchive dialog(nullptr, Ini());
    const QString typed = pathOf("new/dest");
    ASSERT_TRUE(ShowAndAccept(dialog, [&] { dialog.SetDstPath(typed); }));
    EXPECT_TRUE(QFileInfo(typed).isDir());
    const QStringList saved = ReadRecentDestinations(Ini());
    // The section is shared with the create-archive dialog; this one keeps
    // the twenty most recent.
    ASSERT_EQ(saved.size(), MaxExtractHistory);
    EXPECT_EQ(saved.first(), typed);
    EXPECT_EQ(saved.at(1), pathOf("d0"));
    // An entry chosen again moves to the top instead of appearing twice.
    ASSERT_TRUE(ShowAndAccept(dialog, [&] { dialog.SetDstPath(pathOf("d5")); }));
    const QStringList again = ReadRecentDestinations(Ini());
    EXPECT_EQ(again.size(), MaxExtractHistory);
    EXPECT_EQ(again.first(), pathOf("d5"));
    EXPECT_EQ(again.count(pathOf("d5")), 1);
    EXPECT_EQ(again.at(1), typed);
    dialog.show();
    EXPECT_EQ(dialog.cboPathAndHist->count(), MaxExtractHistory);
    EXPECT_EQ(dialog.cboPathAndHist->itemText(0), pathOf("d5"));
    dialog.hide();
}

TEST_F(ExtractDialogTest, DestinationChecks)
{
    writeFile(QStringLiteral("file"), "x");
    struct Case {
        QString Typed;
        bool Closes;
        bool InHistory;
    };
    const QList<Case> cases = {
        {pathOf("file/below"), false, false}, // below a file: cannot be made
        {QString(), true, false},              // blank: the caller's own folder
        {QStringLiteral("   "), true, false},
        {QStringLiteral("relative/dir"), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        TformExtractArchive dialog(nullptr, Ini());
        dialog.BaseFolder = path();
        TScriptedTaskDialogAnswers answers;
        EXPECT_EQ(ShowAndAccept(dialog, [&] { dialog.SetDstPath(c.Typed); }), c.Closes);
        EXPECT_EQ(answers.Questions().size(), c.Closes ? 0 : 1);
        if (!c.Closes) {
            EXPECT_TRUE(answers.Questions().front().Dialog.Content.startsWith(QMErrDestPathCannotCreate));
        }
        EXPECT_EQ(ReadRecentDestinations(Ini()).contains(c.Typed), c.InHistory);
    }
    // Relative to the base folder, never to the working folder.
    EXPECT_TRUE(QFileInfo(pathOf("relative/dir")).isDir());
}

} // namespace
