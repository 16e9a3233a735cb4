/*
 * Drives the dialog that gathers the settings for a new archive and checks the TCompressionInfo
 * record it leaves behind. Changing format, tar or per-item options rewrites the proposed name;
 * Confirm validates the input, asks or complains through task dialogs, and fills the record; done
 * saves the choices to an ini file that the next dialog reads. Scripted answers stand in for the
 * task dialogs throughout the fixture. The last test goes the whole way, from the modal entry
 * point to an archive that the 7z tool lists.
 */
#include "fileops/frmDoArchive.h"

#include "SevenZipListing.h"
#include "fileops/uArchiveChanges.h"
#include "foundation/SynTaskDialogVNX.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/uIniFiles.h"
#include "foundation/uSettingsPaths.h"
#include "support/ButtonAnswer.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace fileops;
using foundation::TScriptedTaskDialogAnswers;
using foundation::TTaskDialogAnswer;

namespace {

// Widened to 64 bits before the shift, because products such as 16 * GiB do not fit in 32.
constexpr quint64 GiB = quint64(1) << 30;

// Doubles as the index into ArchiveFormats() and into the format box, so the order must match
// theirs. The saved LastFormat of 1 is FZip for the same reason.
enum Format { F7zip, FZip, FGZip, FBZip2, FXz, FTar, FWim };

class CreateArchiveDialogTest : public TempDirTest {
protected:
    // Builds a dialog for a made-up machine of 16 GiB and 4 processors, so that sizes and thread
    // counts do not depend on the computer running the tests. Dialogs made in one test share the
    // same ini file, which is how a second one sees what the first saved.
    std::unique_ptr<TformCreateArchive> NewDialog()
    {
        auto dialog = std::make_unique<TformCreateArchive>(TMachine{16 * GiB, 4}, pathOf("settings.ini"));
        // Relative destinations are resolved against this folder, and GroupedNameBody below is the
        // name used when several items go into one archive.
        dialog->BaseFolder = pathOf("panel");
        dialog->GroupedNameBody = QStringLiteral("panel");
        dialog->SetDstPath(pathOf("dest"));
        dialog->SetDstFilenameMask(QStringLiteral("report.txt"));
        return dialog;
    }
    // Shown and closed again, as a user opening it would see it.
    static void Show(TformCreateArchive &Dialog)
    {
        // The dialog stays open when this returns, and the pending events have been handled, so
        // the test can go on to change its controls.
        Dialog.show();
        QApplication::processEvents();
    }
    // ASSERT_GE leaves only this helper: with an unknown text the failure is recorded, the box
    // keeps its entry and the calling test goes on.
    static void SelectText(QComboBox *Combo, const QString &Text)
    {
        const int index = Combo->findText(Text);
        ASSERT_GE(index, 0) << Text.toStdString();
        Combo->setCurrentIndex(index);
    }
    // Lives as long as the test, so questions add up over all its dialogs. Tests therefore compare
    // counts or look at the last question.
    TScriptedTaskDialogAnswers Answers;
};

TEST(BuildArchiveNameTest, ExtensionRules)
{
    const auto &formats = ArchiveFormats();
    struct TCase {
        const char *Mask;
        Format Fmt;
        bool TarFirst;
        const char *Expected;
    };
    // A format that holds one file adds its suffix and keeps the old one: report.txt becomes
    // report.txt.bz2. With a tar first the old suffix is replaced, giving report.tbz2, and a
    // wildcard suffix is replaced in either case. Only a dot in the last part counts, so
    // /a.b/notes gains .zip, and for tar itself the tar flag changes nothing.
    const TCase cases[] = {
        {"report.txt", F7zip, false, "report.7z"},      {"report.txt", FBZip2, false, "report.txt.bz2"},
        {"report.txt", FBZip2, true, "report.tbz2"},    {"Photos.*", FZip, false, "Photos.zip"},
        {"Photos.*", FBZip2, false, "Photos.bz2"},      {"*.*", F7zip, false, "*.7z"},
        {"README", FXz, false, "README.xz"},            {"data.tar", FGZip, true, "data.tgz"},
        {"/a.b/notes", FZip, false, "/a.b/notes.zip"}, {"x.txt", FTar, true, "x.tar"},
    };
    for (const TCase &test : cases)
        EXPECT_EQ(BuildArchiveName(QLatin1StringView(test.Mask), formats[test.Fmt], test.TarFirst),
                  QLatin1StringView(test.Expected))
            << test.Mask;
}

TEST_F(CreateArchiveDialogTest, NameFollowsFormatTarAndOneArchivePerItem)
{
    auto dialog = NewDialog();
    // Set before the dialog is shown, as the caller does, to make the one-archive-per-item box
    // available.
    dialog->EnabledCreateOneArcPerItem = true;
    Show(*dialog);
    EXPECT_EQ(dialog->cboOutArcMask->currentText(), u"report.7z");
    dialog->cboArcFormat->setCurrentIndex(FBZip2);
    EXPECT_EQ(dialog->cboOutArcMask->currentText(), u"report.txt.bz2");
    dialog->chkCreateTarFirst->setChecked(true);
    EXPECT_EQ(dialog->cboOutArcMask->currentText(), u"report.tbz2");
    dialog->ChkOneArcByItemToHandle->setChecked(true);
    // One archive per item cannot have a fixed name, so the body turns into a wildcard while the
    // suffix stays.
    EXPECT_EQ(dialog->cboOutArcMask->currentText(), u"*.tbz2");
    dialog->ChkOneArcByItemToHandle->setChecked(false);
    // Unticking does not bring back report: the name becomes that of the group, panel.
    EXPECT_EQ(dialog->cboOutArcMask->currentText(), u"panel.tbz2");
    dialog->cboArcFormat->setCurrentIndex(FTar);
    // Tar has no use for a tar made first, nor for a password or a choice of threads, so those
    // controls are disabled.
    EXPECT_FALSE(dialog->chkCreateTarFirst->isEnabled());
    EXPECT_EQ(dialog->cboOutArcMask->currentText(), u"panel.tar");
    EXPECT_FALSE(dialog->edPwdOri->isEnabled());
    EXPECT_FALSE(dialog->cboNbrCPUThread->isEnabled());
    // The 4 comes from the machine given in NewDialog.
    EXPECT_EQ(dialog->lblTotCPU->text(), u"/ 4");
}

TEST_F(CreateArchiveDialogTest, SeveralItemsIntoASingleFileFormatAskForATarFirst)
{
    auto dialog = NewDialog();
    dialog->ForMultipleItems = true;
    dialog->SetDstFilenameMask(QStringLiteral("panel.*"));
    Show(*dialog);
    dialog->cboArcFormat->setCurrentIndex(FGZip);

    // Each answer has to be queued before the Confirm that asks for it.
    Answers.Push(ButtonAnswer(foundation::mrNo));
    // No abandons the confirmation and leaves the box unticked, so the user can pick another
    // format.
    EXPECT_FALSE(dialog->Confirm());
    ASSERT_EQ(Answers.Questions().size(), 1);
    EXPECT_EQ(Answers.Questions().last().Dialog.Content,
              QStringLiteral("You chose to archive more than one file or a folder in GZip format.\nThis format "
                             "supports only one file per archive.\nDo you want to create a TAR archive beforehand?"));
    EXPECT_FALSE(dialog->chkCreateTarFirst->isChecked());

    Answers.Push(ButtonAnswer(foundation::mrYes));
    // Yes ticks the box, which renames panel.gz to panel.tgz, and Confirm then carries on in the
    // same call without asking again.
    EXPECT_TRUE(dialog->Confirm());
    EXPECT_TRUE(dialog->chkCreateTarFirst->isChecked());
    EXPECT_EQ(dialog->cboOutArcMask->currentText(), u"panel.tgz");
    EXPECT_TRUE(dialog->CompressionInfo().ArcPrecedeByTar);
    EXPECT_EQ(dialog->CompressionInfo().DestMask, pathOf("dest/panel.tgz"));

    // One file: no question.
    auto single = NewDialog();
    Show(*single);
    single->cboArcFormat->setCurrentIndex(FBZip2);
    EXPECT_TRUE(single->Confirm());
    // Still the two questions from the first dialog.
    EXPECT_EQ(Answers.Questions().size(), 2);
    EXPECT_EQ(single->CompressionInfo().DestMask, pathOf("dest/report.txt.bz2"));
    EXPECT_FALSE(single->CompressionInfo().ArcPrecedeByTar);
}

TEST_F(CreateArchiveDialogTest, PasswordRules)
{
    const QString long100(100, u'p');
    const QString accented = QStringLiteral("motdepassé");
    struct TCase {
        Format Fmt;
        const char *Encryption;
        QString Password;
        QString Confirmation;
        bool Show;
        QString Error;
    };
    // The limits depend on format and encryption together: 100 characters are too long for
    // ZipCrypto but not for AES-256, and an accented letter is refused in a zip but accepted in
    // 7z. In the last case the password is shown in clear, so the empty confirmation does not
    // count as a mismatch.
    const TCase cases[] = {
        {FZip, "ZipCrypto", long100, long100, false, QMArcErrPWTooLong},
        {FZip, "AES-256", long100, long100, false, {}},
        {FZip, "AES-256", accented, accented, false, QMArcErrPWCharSetZip},
        {F7zip, "AES-256", accented, accented, false, {}},
        {F7zip, "AES-256", "one", "other", false, QMArcPasswordsDoNotMatch},
        {F7zip, "AES-256", "one", "", true, {}},
    };
    for (const TCase &test : cases) {
        SCOPED_TRACE(test.Password.toStdString() + " " + test.Encryption);
        auto dialog = NewDialog();
        Show(*dialog);
        dialog->cboArcFormat->setCurrentIndex(test.Fmt);
        SelectText(dialog->cboEncryptionFormat, QLatin1StringView(test.Encryption));
        dialog->edPwdOri->setText(test.Password);
        dialog->edConfirmPwd->setText(test.Confirmation);
        dialog->ChkShowPwd->setChecked(test.Show);
        // Counted before Confirm, because questions of earlier cases are still in the list.
        const qsizetype asked = Answers.Questions().size();
        // Queued for accepted passwords as well, where it stays unused. As every case queues the
        // same answer, a left-over one does no harm to the next.
        Answers.Push(ButtonAnswer(foundation::mrOk));
        EXPECT_EQ(dialog->Confirm(), test.Error.isEmpty());
        if (test.Error.isEmpty()) {
            EXPECT_EQ(Answers.Questions().size(), asked);
            EXPECT_TRUE(dialog->CompressionInfo().secEncrypt);
            EXPECT_EQ(dialog->CompressionInfo().secPassWord, test.Password);
        } else {
            ASSERT_EQ(Answers.Questions().size(), asked + 1);
            EXPECT_EQ(Answers.Questions().last().Dialog.Content, test.Error);
        }
    }
    // Shown in clear, the confirmation is emptied and disabled.
    auto dialog = NewDialog();
    Show(*dialog);
    // Given some text first, so that the check below proves it was cleared.
    dialog->edConfirmPwd->setText(QStringLiteral("x"));
    dialog->ChkShowPwd->setChecked(true);
    EXPECT_EQ(dialog->edPwdOri->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(dialog->edConfirmPwd->text().isEmpty());
    EXPECT_FALSE(dialog->edConfirmPwd->isEnabled());
    dialog->ChkShowPwd->setChecked(false);
    EXPECT_EQ(dialog->edConfirmPwd->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog->edConfirmPwd->isEnabled());
}

TEST_F(CreateArchiveDialogTest, ZipAesAndHeaderOptionsReachTheRecord)
{
    auto dialog = NewDialog();
    Show(*dialog);
    dialog->cboArcFormat->setCurrentIndex(FZip);
    SelectText(dialog->cboEncryptionFormat, QStringLiteral("AES-256"));
    dialog->edPwdOri->setText(QStringLiteral("pw"));
    dialog->edConfirmPwd->setText(QStringLiteral("pw"));
    ASSERT_TRUE(dialog->Confirm());
    // The record carries the name without the dash that the box shows. For 7z, further down, the
    // mode is left empty.
    EXPECT_EQ(dialog->CompressionInfo().secEncryptMode, u"AES256");
    EXPECT_FALSE(dialog->CompressionInfo().secEncryptHeaderAllowed);

    // The same dialog is changed and confirmed again, so the second Confirm must replace what the
    // zip settings had put in the record.
    dialog->cboArcFormat->setCurrentIndex(F7zip);
    SelectText(dialog->cboCompressionLvl, QStringLiteral("Ultra"));
    dialog->edPwdOri->setText(QStringLiteral("pw"));
    dialog->edConfirmPwd->setText(QStringLiteral("pw"));
    dialog->chkEncryptNames->setChecked(true);
    ASSERT_TRUE(dialog->Confirm());
    const TCompressionInfo &info = dialog->CompressionInfo();
    EXPECT_TRUE(info.secEncryptMode.isEmpty());
    EXPECT_TRUE(info.secEncryptHeaderNames);
    EXPECT_EQ(info.optComprLvl, 9u);
    // Ultra gives level 9 and a solid block of 4 * 2^30 bytes, which the box labels 4 GB.
    EXPECT_EQ(info.optSolidBlockSize, 4 * GiB);
    EXPECT_EQ(dialog->cboSolidBlockSize->currentText(), u"4 GB");
}

TEST_F(CreateArchiveDialogTest, RemembersFormatAndLevelButNotStore)
{
    {
        auto dialog = NewDialog();
        Show(*dialog);
        dialog->cboArcFormat->setCurrentIndex(FZip);
        SelectText(dialog->cboCompressionLvl, QStringLiteral("Store"));
        ASSERT_TRUE(dialog->Confirm());
        // The settings are written when the dialog ends, so this is needed before the ini file is
        // read.
        dialog->done(QDialog::Accepted);
    }
    const foundation::TMemIniFile ini(pathOf("settings.ini"));
    // The default of -1 would show a missing key. Store is saved as level 0, and it is the next
    // dialog that turns it back into Normal.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("RecentArcParams"), QStringLiteral("LastLevel"), -1), 0);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("RecentArcParams"), QStringLiteral("LastFormat"), -1), 1);
    auto again = NewDialog();
    Show(*again);
    EXPECT_EQ(again->cboArcFormat->currentText(), u"Zip");
    EXPECT_EQ(again->cboCompressionLvl->currentText(), u"Normal");
    EXPECT_EQ(again->cboCompressionMethod->currentText(), u"Deflate");

    // Cancel saves too: a level chosen and confirmed before stays.
    SelectText(again->cboCompressionLvl, QStringLiteral("Maximum"));
    ASSERT_TRUE(again->Confirm());
    // Confirm has already taken the level over, so ending with Cancel afterwards still writes it.
    again->done(QDialog::Rejected);
    auto third = NewDialog();
    Show(*third);
    EXPECT_EQ(third->cboCompressionLvl->currentText(), u"Maximum");
}

TEST_F(CreateArchiveDialogTest, DestinationsAndTheirHistory)
{
    // A blank destination: no folder check, the bare name.
    auto dialog = NewDialog();
    Show(*dialog);
    dialog->SetDstPath(QStringLiteral("  "));
    ASSERT_TRUE(dialog->Confirm());
    EXPECT_EQ(dialog->CompressionInfo().DestMask, u"report.7z");

    // A relative one: below the panel's folder, not the process's.
    dialog->SetDstPath(QStringLiteral("sub/deeper"));
    ASSERT_TRUE(dialog->Confirm());
    // Confirm itself creates the missing folders, both levels of them.
    EXPECT_TRUE(QFileInfo(pathOf("panel/sub/deeper")).isDir());
    EXPECT_EQ(dialog->CompressionInfo().DestMask, pathOf("panel/sub/deeper/report.7z"));

    // A folder that cannot be made.
    writeFile("file");
    // A plain file stands where a parent folder would be needed, so creation must fail and Confirm
    // must refuse.
    dialog->SetDstPath(pathOf("file/below"));
    Answers.Push(ButtonAnswer(foundation::mrOk));
    EXPECT_FALSE(dialog->Confirm());
    EXPECT_EQ(Answers.Questions().last().Dialog.Content, QMErrDestPathCannotCreate);

    // The 50 most recent, without duplicates.
    for (int i = 0; i < 52; ++i) {
        // d0 to d51 are 52 folders, of which the newest 50, d51 down to d2, remain. They also push
        // out the destinations used above.
        dialog->SetDstPath(pathOf(QStringLiteral("d%1").arg(i)));
        ASSERT_TRUE(dialog->Confirm());
    }
    // Letter case does not make another entry.
    dialog->SetDstPath(pathOf("D10"));
    ASSERT_TRUE(dialog->Confirm());
    // A staging folder of the program's own is used once and goes.
    dialog->SetDstPath(foundation::CreateUniqueTempFolder());
    ASSERT_TRUE(dialog->Confirm());
    dialog->done(QDialog::Accepted);
    auto again = NewDialog();
    // Reads the saved history without showing the dialog.
    again->LoadFromIni();
    const QStringList history = again->History();
    // D10 takes the place of d10 and moves to the front, so the count stays 50 and d2 stays last.
    // The temporary folder was confirmed after D10 and yet is not first, so it was not kept.
    ASSERT_EQ(history.size(), 50);
    EXPECT_EQ(history.first(), pathOf("D10"));
    EXPECT_FALSE(history.contains(pathOf("d10")));
    EXPECT_EQ(history.last(), pathOf("d2"));
    EXPECT_EQ(again->SpTBXBEPathAndHist->count(), 50);
}

TEST_F(CreateArchiveDialogTest, TheEntryPointGivesARecordCreateArchivesTakes)
{
    // The entry point builds its own dialog and takes no ini path, so the program-wide one is
    // pointed at the test's folder.
    foundation::IniFilePath = pathOf("settings.ini");
    writeFile("panel/one.txt", QByteArray("one\n").repeated(10));
    writeFile("panel/two/inner.txt", "inner\n");
    const QStringList items{pathOf("panel/one.txt"), pathOf("panel/two")};
    // The dialog is modal: answer it once it shows.
    QTimer::singleShot(0, [] {
        // Runs inside the modal loop that RunCreateArchiveDialog starts, so it must be queued
        // before that call. It is a single shot: the click on OK is what lets the call return.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = dynamic_cast<TformCreateArchive *>(widget); dialog && dialog->isVisible()) {
                // With two items the proposed name comes from the base folder, not from either
                // item.
                EXPECT_EQ(dialog->cboOutArcMask->currentText(), u"panel.7z");
                EXPECT_TRUE(dialog->ChkOneArcByItemToHandle->isEnabled());
                dialog->btnOK->click();
            }
    });
    const std::optional<TCompressionInfo> info = RunCreateArchiveDialog(items, pathOf("panel"), nullptr);
    // Empty if the dialog was not accepted; the checks below dereference it.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->OriginalItems, items);
    EXPECT_EQ(info->DestMask, pathOf("panel/panel.7z"));
    const TArchiveChangeResult result = CreateArchives(*info);
    ASSERT_TRUE(result.Ok()) << result.Error.toStdString();
    // Names are stored relative to the base folder, and the folder two appears only through the
    // file in it, without an entry of its own.
    EXPECT_EQ(fixtures::ListWithSevenZip(pathOf("panel/panel.7z")).Paths(),
              (std::set<QString>{"one.txt", "two/inner.txt"}));
}

} // namespace
