/*
 * Drives the hash tool's window: files and folders go in, a run computes their digests, and the
 * tests check the result tree, the hash list, the settings file, the clipboard and the saved
 * files. Runs go on in the background, so computeAndWait starts one and waits for its finished
 * signal. Message boxes are caught by a scripted answers object, which has to exist before the
 * call that asks. Digests are chosen before a run, and the chooser for saving is given its names
 * before one is checked. Language, skin, program folder and help opener belong to the whole
 * process and are put back by the tests that change them.
 */
#include "foundation/SynTaskDialogVNX.h"
#include "foundation/uColors.h"
#include "foundation/uSettingsPaths.h"
#include "foundation/uSkinColors.h"
#include "foundation/uSkinEngine.h"
#include "platform/FileNameCodec.h"
#include "foundation/uLanguageManager.h"
#include "support/EventWait.h"
#include "support/ReapedThreads.h"
#include "support/SlowMount.h"
#include "support/StallWatch.h"
#include "support/TempDir.h"
#include "tools/uFormHashes.h"
#include "tools/uFormPopupChooseHashesToSave.h"
#include "tools/uHashDigestTable.h"
#include "tools/uToolHelp.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>
#include <QTreeWidget>

using namespace tools;

namespace {

// Sets every box, so digests that are not named are switched off as well; an empty list leaves
// none chosen. A name that is not in the digest table has no effect.
void chooseOnly(TformHashes &Form, const QStringList &Names)
{
    for (int i = 0; i < HashDigestCount; ++i)
        Form.DigestCheckBox(i)->setChecked(Names.contains(QLatin1String(HashDigestTable()[i].DisplayName)));
}

QStringList headerOf(const QTreeWidget *Tree)
{
    QStringList labels;
    for (int c = 0; c < Tree->columnCount(); ++c)
        labels << Tree->headerItem()->text(c);
    return labels;
}

// The names come in the order of the hash list, so a comparison with an expected list checks the
// order too.
QStringList fileNamesOf(const TformHashes &Form)
{
    QStringList names;
    for (const THashInput &input : Form.HashList())
        names << QFileInfo(input.FileToHash).fileName();
    return names;
}

} // namespace

class FormHashesTest : public TempDirTest {
protected:
    // Each form made in one test uses the same settings file in the temporary folder. A second
    // form therefore starts with what the first one stored.
    std::unique_ptr<TformHashes> form()
    {
        return std::make_unique<TformHashes>(pathOf(QStringLiteral("Quillenmark.ini")));
    }
    static void computeAndWait(TformHashes &Form)
    {
        // The spy is connected before the run starts, so even a very short run cannot finish
        // unnoticed. On a timeout the ASSERT leaves only this helper, and the test goes on with
        // incomplete results.
        QSignalSpy finished(&Form, &TformHashes::ComputationFinished);
        Form.ComputeHashes();
        ASSERT_TRUE(WaitUntil([&] { return !finished.isEmpty(); }));
    }
    // Reads the file afresh on each call. A file that cannot be opened gives an empty text, which
    // then fails the searches for expected keys.
    QByteArray settingsText() const
    {
        QFile file(pathOf(QStringLiteral("Quillenmark.ini")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(FormHashesTest, DefaultsGiveRowsColumnsAndStoredSettings)
{
    auto hashes = form();
    hashes->AddFile(writeFile(QStringLiteral("abc.txt"), "abc"));
    computeAndWait(*hashes);
    // Three fixed columns are followed by the seven default digests, so digest number i stands in
    // column 3 + i and in child row i. MD5 is number 1, which means column 4 and child 1.
    EXPECT_EQ(headerOf(hashes->VTV), (QStringList{"Name", "Folder", "VirusTotal", "CRC (16)", "MD5 (128)", "SHA-1 (160)",
                                                   "SHA-2 (256)", "SHA-2 (512)", "SHA-3 (256)", "SHA-3 (512)"}));
    ASSERT_EQ(hashes->VTV->topLevelItemCount(), 1);
    QTreeWidgetItem *row = hashes->VTV->topLevelItem(0);
    EXPECT_EQ(row->text(0), "abc.txt");
    EXPECT_EQ(row->text(1), path());
    EXPECT_EQ(row->text(3), "8CDA");
    ASSERT_EQ(row->childCount(), 7);
    EXPECT_EQ(row->child(1)->text(0), "MD5 (128)");
    EXPECT_EQ(row->child(1)->text(1), "900150983CD24FB0D6963F7D28E17F72");

    const QByteArray settings = settingsText();
    // The line break before the key ties the match to the start of a line, so a key that ends like
    // another cannot be taken for it. Digests that are off must be written too, as "=0".
    for (const THashDigestInfo &info : HashDigestTable())
        EXPECT_TRUE(settings.contains(QByteArray(QByteArray("\n") + info.Key + (info.Default ? "=1" : "=0")))) << info.Key;
    EXPECT_TRUE(settings.contains("RecursiveInFolders=0"));
    EXPECT_TRUE(settings.contains("VirusTotal=0"));
    // The search for "VirusTotal=0" above includes the equals sign, so it cannot be met by a line
    // for the key; here no such line may exist at all.
    EXPECT_FALSE(settings.contains("VirusTotalAPIKey"));
}

TEST_F(FormHashesTest, ChosenDigestsGiveTheirColumnsInResultOrder)
{
    auto hashes = form();
    hashes->AddFile(writeFile(QStringLiteral("abc.txt"), "abc"));
    // Tiger is named first but Panama's column comes first: the order is that of the digest table,
    // not that of choosing.
    chooseOnly(*hashes, {"Tiger (192)", "Panama (256)"});
    computeAndWait(*hashes);
    EXPECT_EQ(headerOf(hashes->VTV).mid(3), (QStringList{"Panama (256)", "Tiger (192)"}));
    // 192 bits make 48 hexadecimal digits, and Tiger is the second digest, so column 3 + 1.
    EXPECT_EQ(hashes->VTV->topLevelItem(0)->text(4).size(), 48);
    // The settings keep the choice for the next start.
    auto again = form();
    EXPECT_TRUE(again->DigestCheckBox(HashDigestIndex("Tiger (192)"))->isChecked());
    // MD5 is on by default, so finding it off shows that the stored "=0" goes before the default.
    EXPECT_FALSE(again->DigestCheckBox(HashDigestIndex("MD5 (128)"))->isChecked());
}

TEST_F(FormHashesTest, FoldersContributeTheirFilesRecursivelyOnlyWhenAsked)
{
    writeFile(QStringLiteral("tree/a.txt"), "a");
    writeFile(QStringLiteral("tree/b.txt"), "b");
    writeFile(QStringLiteral("tree/sub/c.txt"), "c");
    for (const bool recursive : {false, true}) {
        auto hashes = form();
        hashes->AddFolder(pathOf(QStringLiteral("tree")));
        // The box is set after the folder was added and still decides the result, so the folder's
        // files have to be gathered when the run starts and not when the folder is added.
        hashes->chkRecursiveInFolders->setChecked(recursive);
        computeAndWait(*hashes);
        const QStringList expected = recursive ? QStringList{"a.txt", "b.txt", "c.txt"} : QStringList{"a.txt", "b.txt"};
        EXPECT_EQ(fileNamesOf(*hashes), expected) << recursive;
    }
}

TEST_F(FormHashesTest, UnreadableFileGetsARowWithoutValues)
{
    auto hashes = form();
    hashes->AddFile(writeFile(QStringLiteral("abc.txt"), "abc"));
    // This entry exists and is accepted as an input, but the run can give no values for it. It
    // still keeps its row, so row numbers and hash list positions go on matching.
    hashes->AddFile(QStringLiteral("/proc/self/status"));
    computeAndWait(*hashes);
    ASSERT_EQ(hashes->VTV->topLevelItemCount(), 2);
    EXPECT_EQ(hashes->VTV->topLevelItem(0)->childCount(), 7);
    EXPECT_EQ(hashes->VTV->topLevelItem(1)->childCount(), 0);
    // The reason is kept with the input itself, at the same position as its row, while the
    // readable file before it has all its values.
    EXPECT_FALSE(hashes->HashList()[1].ErrorMsg.isEmpty());
}

TEST_F(FormHashesTest, NoDigestChosenIsRefused)
{
    auto hashes = form();
    hashes->AddFile(writeFile(QStringLiteral("abc.txt"), "abc"));
    chooseOnly(*hashes, {});
    foundation::TScriptedTaskDialogAnswers answers;
    // Called directly and not through computeAndWait: the refusal starts no run, so waiting for
    // the finished signal would only time out.
    hashes->ComputeHashes();
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions()[0].Dialog.Content, "Please select at least one algorithm.");
    EXPECT_TRUE(hashes->HashList().isEmpty());
}

// The tool's messages and captions are the language file's; a text's
// "%s" marks take the values, and a text the file lacks stays built in.
TEST_F(FormHashesTest, TextsComeFromTheLanguageFile)
{
    // Some literals are split after a byte escape because a hexadecimal escape takes in every hex
    // digit that follows. Without the split, the "b" of "berschreiben" and the "f" of "fsummen"
    // would be read as part of the number.
    writeFile(QStringLiteral("Lang/Deutsch.lng"),
              "[Header]\nLangID=1031\n[$CONSTANTS]\nQMHashErrNoAlgo=Bitte mindestens ein Verfahren w\xc3\xa4hlen.\n"
              "QMHashCopyValueToClipboard=Wert von %s kopieren\n"
              "QMHashSaveCollision=\"%s\" gibt es schon.\\r\\n\xc3\x9c""berschreiben?\n"
              "QMErrIgnoreUnreadFile=\"%s\" ist nicht lesbar.\n"
              "[formHashes]\nbtnComputeHashes.Caption=Pr\xc3\xbc""fsummen berechnen\n");
    foundation::LanguageManager().ScanForLangFiles(pathOf(QStringLiteral("Lang")));
    foundation::LanguageManager().SetCurrentLanguageID(1031);
    // The language holds for the whole process, and the other tests expect the built-in texts. The
    // guard also runs when an ASSERT leaves the test early.
    const auto restore = qScopeGuard([] { foundation::LanguageManager().SetCurrentLanguageID(0); });
    // The form is made only after the language was chosen, so its captions are expected in German
    // from the start.
    auto hashes = form();
    EXPECT_EQ(hashes->btnComputeHashes->text(), QStringLiteral("Pr\u00fcfsummen berechnen"));
    const QString data = writeFile(QStringLiteral("data/a.txt"), "abc");
    hashes->AddFile(data);
    chooseOnly(*hashes, {});
    {
        foundation::TScriptedTaskDialogAnswers answers;
        hashes->ComputeHashes();
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_EQ(answers.Questions()[0].Dialog.Content, QStringLiteral("Bitte mindestens ein Verfahren w\u00e4hlen."));
    }
    chooseOnly(*hashes, {"MD5 (128)"});
    const QString gone = writeFile(QStringLiteral("data/gone.txt"), "x");
    hashes->AddFile(gone);
    // The file is there while it is added and gone when the run starts, so the run itself has to
    // report it. The path then replaces "%s" in the message.
    QFile::remove(gone);
    {
        // Each block has its own answers object, so the count of questions starts again from zero
        // for the step it covers.
        foundation::TScriptedTaskDialogAnswers answers;
        computeAndWait(*hashes);
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_EQ(answers.Questions()[0].Dialog.Content, "\"" + gone + "\" ist nicht lesbar.");
    }
    hashes->VTV->topLevelItem(0)->setSelected(true);
    hashes->RebuildCopyMenu();
    ASSERT_EQ(hashes->popupCopyToClipboard->actions().size(), 1);
    EXPECT_EQ(hashes->popupCopyToClipboard->actions()[0]->text(), "Wert von MD5 (128) kopieren");
    // The names come first because they decide which digests the chooser offers; after that one of
    // them can be checked by name.
    hashes->Chooser->SetDigestNames(hashes->ComputedDigests());
    hashes->Chooser->SetChecked("MD5 (128)", true);
    // A file already there under the name that saving will use: the base name "sums" plus the
    // ending for MD5. It forces the question about overwriting.
    writeFile(QStringLiteral("data/sums.md5"), "old");
    foundation::TScriptedTaskDialogAnswers answers;
    foundation::TTaskDialogAnswer overwrite;
    overwrite.Answer = foundation::mrYes;
    answers.Push(overwrite);
    hashes->SaveCheckFiles(pathOf(QStringLiteral("data/sums")));
    ASSERT_EQ(answers.Questions().size(), 2);
    // The language file holds the line break as the written characters \r\n, and the message must
    // show a real one.
    EXPECT_EQ(answers.Questions()[0].Dialog.Content, QStringLiteral("\"sums.md5\" gibt es schon.\r\n\u00dcberschreiben?"));
    EXPECT_EQ(answers.Questions()[1].Dialog.Content, "The operation completed successfully") << "not in the file";
}

TEST_F(FormHashesTest, CancelHalfwayLeavesNoValuesAndSortingMeanwhileOnlyBeeps)
{
    auto hashes = form();
    // 24 MiB with a slow digest such as MD2 keep the run busy long enough to be caught in the
    // middle.
    hashes->AddFile(writeFile(QStringLiteral("a.bin"), QByteArray(24 * 1024 * 1024, 'x')));
    hashes->AddFile(writeFile(QStringLiteral("b.bin"), "abc"));
    chooseOnly(*hashes, {"MD2 (128)"});
    hashes->ComputeHashes();
    // The widget in column 1 of the first row appears while that file is worked on, so waiting for
    // it makes sure the run is under way before the next steps.
    ASSERT_TRUE(WaitUntil([&] { return hashes->VTV->itemWidget(hashes->VTV->topLevelItem(0), 1) != nullptr; }));
    ASSERT_TRUE(hashes->Computing());
    // Emits the header's signal as a click on the first column would. The rows have to keep their
    // places, as the running computation still reports to them.
    hashes->VTV->header()->sectionClicked(0);
    EXPECT_EQ(hashes->VTV->topLevelItem(0)->text(0), "a.bin");
    hashes->btnCancelBack->click();
    // All of this must hold as soon as the click returns, without waiting for the worker: no
    // values, no rows, and the input page in front again.
    EXPECT_FALSE(hashes->Computing());
    EXPECT_TRUE(hashes->HashList().isEmpty());
    EXPECT_EQ(hashes->VTV->topLevelItemCount(), 0);
    EXPECT_EQ(hashes->tabs->currentIndex(), 0);
    // Late reports of the abandoned run change nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(hashes->HashList().isEmpty());
}

// A worker stuck in a call on a hung mount does not see the stop: cancelling
// and closing leave the window answering, and the worker is freed once the
// call returns.
TEST_F(FormHashesTest, StoppingAWorkerStuckOnAHungMountLeavesTheWindowAnswering)
{
    // Declared before the forms, so it is destroyed after them and the mount outlasts each form
    // that reads from it.
    const TSlowMount mount(pathOf(QStringLiteral("mnt")), 1, 2500);
    if (!mount.Mounted())
        GTEST_SKIP() << "the slow file system cannot be mounted here";
    // Cancelling and closing take different ways out of a run, and both have to leave a stuck
    // worker behind without waiting for it.
    const std::pair<const char *, std::function<void(TformHashes &)>> stops[] = {
        {"cancel", [](TformHashes &Form) { Form.btnCancelBack->click(); }},
        {"close", [](TformHashes &Form) { Form.close(); }},
    };
    for (const auto &[name, stop] : stops) {
        SCOPED_TRACE(name);
        auto hashes = form();
        hashes->AddFile(mount.FilePath(0));
        chooseOnly(*hashes, {"MD5 (128)"});
        hashes->ComputeHashes();
        ASSERT_TRUE(WaitUntil([&] { return hashes->Computing(); }));
        // The worker's open of the file takes 2.5 s: let it get there.
        QElapsedTimer started;
        started.start();
        // Used as a pause that keeps the loop going, so its result does not matter. After 0.5 of
        // the 2.5 seconds the worker has about 2 seconds left in its call, long enough for a
        // window that waited for it to show a clear stall.
        WaitUntil([&] { return started.elapsed() > 500; });
        // Starts right before the stop, so the longest gap it finds belongs to the stop and not to
        // the preparation.
        TStallWatch watch;
        stop(*hashes);
        EXPECT_FALSE(hashes->Computing());
        QCoreApplication::processEvents();
        EXPECT_LT(watch.Longest(), TStallWatch::Allowed()) << watch.Longest().count() << " ms";
        // The worker ends only after its call has returned. Waiting here keeps it from reaching
        // into the next case or past the end of the mount.
        EXPECT_TRUE(WaitUntil(ReapedThreadsGone));
    }
}

TEST_F(FormHashesTest, CopyMenuCopiesOnlyTheOneSelectedFilesValue)
{
    auto hashes = form();
    hashes->AddFile(writeFile(QStringLiteral("a.txt"), "abc"));
    hashes->AddFile(writeFile(QStringLiteral("b.txt"), ""));
    computeAndWait(*hashes);
    hashes->VTV->clearSelection();
    // A digest row is selected and not the file's own row; it has to count as a selection of its
    // file.
    hashes->VTV->topLevelItem(1)->child(0)->setSelected(true);
    hashes->RebuildCopyMenu();
    QList<QAction *> actions = hashes->popupCopyToClipboard->actions();
    ASSERT_EQ(actions.size(), 7);
    EXPECT_EQ(actions[0]->text(), "Copy CRC (16) value");
    actions[0]->trigger();
    // 1D0F is the CRC of the empty b.txt. The file a.txt would give 8CDA, so a value taken from
    // the wrong row would be noticed.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1D0F");

    // Adds the other file to the selection. With two files it is no longer clear whose value to
    // copy, so the entries stay in the menu but are disabled.
    hashes->VTV->topLevelItem(0)->setSelected(true);
    hashes->RebuildCopyMenu();
    for (QAction *action : hashes->popupCopyToClipboard->actions())
        EXPECT_FALSE(action->isEnabled());
}

TEST_F(FormHashesTest, SavingCheckFilesAndReport)
{
    auto hashes = form();
    hashes->AddFile(writeFile(QStringLiteral("data/a.txt"), "abc"));
    hashes->AddFile(writeFile(QStringLiteral("data/b.txt"), "abcd"));
    computeAndWait(*hashes);
    {
        foundation::TScriptedTaskDialogAnswers answers;
        // Nothing has been checked in the chooser yet, so confirming must only give the message.
        hashes->Chooser->btnConfirmSaveToFiles->click();
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_EQ(answers.Questions()[0].Dialog.Content, "Please select at least one item");
    }
    hashes->Chooser->SetDigestNames(hashes->ComputedDigests());
    hashes->Chooser->SetChecked("MD5 (128)", true);
    hashes->Chooser->SetChecked("SHA-2 (256)", true);
    {
        foundation::TScriptedTaskDialogAnswers answers;
        hashes->SaveCheckFiles(pathOf(QStringLiteral("data/sums")));
        ASSERT_EQ(answers.Questions().size(), 1);
        EXPECT_EQ(answers.Questions()[0].Dialog.Content, "The operation completed successfully");
    }
    QProcess check;
    // The check file names its files relative to its own folder, so sha256sum has to run there. It
    // ends with 0 only if every listed file matches, which tests format and values with a foreign
    // program.
    check.setWorkingDirectory(pathOf(QStringLiteral("data")));
    check.start(QStringLiteral("sha256sum"), {"-c", "sums.sha256"});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0);
    {
        foundation::TScriptedTaskDialogAnswers answers;
        foundation::TTaskDialogAnswer cancel;
        // Both check files exist by now. Cancelling at sums.md5 must end the whole saving: a
        // question about sums.sha256 would make three questions instead of two.
        cancel.Answer = foundation::mrCancel;
        answers.Push(cancel);
        hashes->SaveCheckFiles(pathOf(QStringLiteral("data/sums")));
        ASSERT_EQ(answers.Questions().size(), 2);
        EXPECT_TRUE(answers.Questions()[0].Dialog.Content.startsWith("The file \"sums.md5\" already exists.\r\n"));
        EXPECT_EQ(answers.Questions()[1].Dialog.Content, "Function aborted");
    }
    hashes->SaveReport(pathOf(QStringLiteral("report.csv")), QLatin1Char(','));
    QFile report(pathOf(QStringLiteral("report.csv")));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    // The report has no VirusTotal column, unlike the tree. Only the start is compared, up to the
    // MD5 value of the first file.
    const QByteArray expectedStart =
        "FileName,Folder,CRC (16),MD5 (128),SHA-1 (160),SHA-2 (256),SHA-2 (512),SHA-3 (256),SHA-3 (512)\r\na.txt,"
        + pathOf(QStringLiteral("data")).toUtf8() + ",8CDA,900150983CD24FB0D6963F7D28E17F72,";
    EXPECT_TRUE(report.readAll().startsWith(expectedStart));
}

TEST_F(FormHashesTest, StartArgumentsReadAListOnlyWhenToldSo)
{
    const QString file = writeFile(QStringLiteral("a.txt"), "abc");
    const QString folder = makeDir(QStringLiteral("folder"));
    // Writes the list as UTF-16 with a byte order mark and CRLF line ends; the test of the real
    // program below uses UTF-8 with plain line feeds, so both forms have to be read.
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QString list = writeFile(QStringLiteral("QMHash.lst"), encoder(file + "\r\n" + folder + "\r\n/nowhere/x\r\n"));

    // A file that merely carries the list's usual name is hashed, not read.
    auto plain = form();
    plain->StartFromArguments({"-QMHash", list});
    EXPECT_EQ(plain->lvInput->topLevelItemCount(), 1);
    EXPECT_TRUE(QFile::exists(list));

    auto listed = form();
    listed->StartFromArguments({"-QMHash", "--list", list});
    // Three lines give two inputs, since /nowhere/x does not exist and is dropped. The folder is
    // taken as one input and not replaced by its files.
    ASSERT_EQ(listed->lvInput->topLevelItemCount(), 2);
    EXPECT_EQ(listed->lvInput->topLevelItem(0)->text(0), "a.txt");
    EXPECT_EQ(listed->lvInput->topLevelItem(1)->text(0), "folder");
    EXPECT_TRUE(QFile::exists(list)) << "a list outside the private temporary folder is the user's";
}

// The real program's hash-tool role reads a list a user names and keeps it
// (it once deleted any file given this way).
TEST_F(FormHashesTest, ProcessRoleReadsAUsersListAndKeepsIt)
{
    const QString file = writeFile(QStringLiteral("a.txt"), "abc");
    const QString list = writeFile(QStringLiteral("notes.txt"), (file + "\n").toUtf8());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QM_QUIT_WHEN_SHOWN", "1");
    // Points the program's configuration to the temporary folder, so the settings of the user who
    // runs the tests are neither read nor changed.
    environment.insert("XDG_CONFIG_HOME", pathOf(QStringLiteral("config")));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QuillenmarkExecutable(), {"-QMHash", "--list", list});
    // The program has to end by itself within a minute. A crash would show in the exit status,
    // which is checked apart from the exit code.
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    QFile kept(list);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The whole content is compared, so emptying or rewriting the list would fail as well as
    // deleting it.
    EXPECT_EQ(kept.readAll(), (file + "\n").toUtf8());
}

// A folder whose name and files' names are not UTF-8 gives its files, their
// values and names as they are shown.
TEST_F(FormHashesTest, FolderWithNamesThatAreNotUtf8GivesItsFiles)
{
    const QString e9 = platform::FileNameToText("\xe9");
    writeFile("tree" + e9 + "/abc" + e9 + ".txt", "abc");
    writeFile("tree" + e9 + "/sub" + e9 + "/c.txt", "c");
    writeFile("tree" + e9 + "/.hidden", "h");
    auto hashes = form();
    hashes->AddFolder(pathOf("tree" + e9));
    hashes->chkRecursiveInFolders->setChecked(true);
    computeAndWait(*hashes);
    // .hidden is missing from the expected names: files with a leading dot are not taken from a
    // folder.
    EXPECT_EQ(fileNamesOf(*hashes), (QStringList{"abc" + e9 + ".txt", "c.txt"}));
    ASSERT_EQ(hashes->VTV->topLevelItemCount(), 2);
    for (int i = 0; i < 2; ++i) {
        // The row is found by its name, so this check does not depend on the order of the tree.
        // Column 4 is MD5 with the default digests.
        if (hashes->VTV->topLevelItem(i)->text(0).startsWith(u"abc")) {
            EXPECT_EQ(hashes->VTV->topLevelItem(i)->text(4), "900150983CD24FB0D6963F7D28E17F72");
        }
    }
}

// Esc closes the tool as "Cancel" does.
TEST_F(FormHashesTest, EscapeClosesTheTool)
{
    auto hashes = form();
    hashes->show();
    // The window has to be on screen before a key is sent to it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(hashes.get()));
    // The key goes to the input list, where the focus usually is, and has to close the window from
    // there.
    QTest::keyClick(hashes->lvInput, Qt::Key_Escape);
    EXPECT_FALSE(hashes->isVisible());
}

// Both Help buttons open the tool's page beside the program; a missing page
// is told, naming it.
TEST_F(FormHashesTest, HelpButtonsOpenTheToolsPage)
{
    const QString savedAppFolder = foundation::AppFolder;
    // The program folder is expected with its closing slash, because the page's path is joined to
    // it directly.
    foundation::AppFolder = path() + '/';
    QList<QUrl> opened;
    // The replacement records into a local list, so it must be taken out again before the test
    // ends; a later click would otherwise write to a list that is gone.
    SetHelpPageOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    auto hashes = form();
    foundation::TScriptedTaskDialogAnswers answers;
    // The page has not been written yet, so this click must ask one question and open nothing.
    // Only the two later clicks may appear in the list.
    hashes->btnHelp->click();
    ASSERT_EQ(answers.Questions().size(), 1);
    EXPECT_EQ(answers.Questions()[0].Dialog.Content, "The help page \"" + pathOf("Help/HashTool.html") + "\" is missing.");
    writeFile(QStringLiteral("Help/HashTool.html"), "<html></html>");
    hashes->btnHelp->click();
    hashes->btnHelp2->click();
    EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile(pathOf("Help/HashTool.html")),
                                   QUrl::fromLocalFile(pathOf("Help/HashTool.html"))}));
    SetHelpPageOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); });
    foundation::AppFolder = savedAppFolder;
    // The program carries its pages.
    EXPECT_TRUE(QFileInfo(QFileInfo(QuillenmarkExecutable()).absolutePath() + "/Help/HashTool.html").isFile());
}

// The skin named on the command line (third argument, or fourth after a
// list) is selected and the window drawn with it (it was ignored).
TEST_F(FormHashesTest, TheSkinArgumentIsApplied)
{
    const QString file = writeFile(QStringLiteral("a.txt"), "abc");
    // The list file holds a single path without a line end, so its last line has to count as well.
    for (const QStringList &arguments : {QStringList{"-QMHash", file, "Windows Classic"},
                                         QStringList{"-QMHash", "--list", writeFile("list.txt", file.toUtf8()), "Windows Classic"}}) {
        // Set back for each case, or the skin chosen by the first one would let the second pass
        // without reading its argument.
        foundation::SkinManager().SetSkin(QStringLiteral("Default"));
        auto hashes = form();
        hashes->StartFromArguments(arguments);
        EXPECT_EQ(foundation::SkinManager().CurrentSkinName(), "Windows Classic") << arguments.join(' ').toStdString();
        // The name alone would only show that the skin was selected; the colour of the input list
        // shows that the window is drawn with it.
        EXPECT_EQ(hashes->lvInput->palette().color(QPalette::Base),
                  foundation::ColorToQColor(foundation::GetSkinColor(1, false)))
            << arguments.join(' ').toStdString();
    }
    foundation::SkinManager().SetSkin(QStringLiteral("Default"));
}
