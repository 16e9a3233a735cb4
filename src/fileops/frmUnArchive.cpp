/*
 * Asks where an archive's items, or files downloaded by FTP, are to go, and keeps a history of the
 * destinations typed. The history is read from the ini file at construction and again at each
 * showing, extended when OK is clicked and written back only when the dialog closes as accepted.
 * Callers read the choices back through the getters, which look straight into the widgets.
 * ConfirmForFTP must be set before each showing that is for a download, because the showing uses
 * it up.
 */
#include "fileops/frmUnArchive.h"

#include "fileops/frmFileOperations.h"
#include "fileops/uFileOpsTexts.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libMsgDlgFcts.h"
#include "foundation/uSettingsPaths.h"
#include "platform/RawFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace fileops {

// Both titles are read again at each showing, so a changed value appears the next time, while the
// label texts are taken once, in the constructor.
QString QMUnArcArc = FileOpsText("QMUnArcArc", "Extract from archive");
QString QMUnArcFTP = FileOpsText("QMUnArcFTP", "Download from FTP");

TformExtractArchive::TformExtractArchive(QWidget *Parent, const QString &IniFile)
    : QDialog(Parent)
    , FIniFile(IniFile.isEmpty() ? foundation::IniFilePath : IniFile)
{
    setWindowTitle(QMUnArcArc);
    setMinimumWidth(424);
    auto *layout = new QVBoxLayout(this);

    auto *destLabel = new QLabel(FileOpsText("QMUnArcDestLabel", "&Destination path"), this);
    cboPathAndHist = new QComboBox(this);
    cboPathAndHist->setEditable(true);
    // Pressing Enter in the box must not add an entry by itself: the list mirrors FHistory, which
    // grows only in OKClicked.
    cboPathAndHist->setInsertPolicy(QComboBox::NoInsert);
    cboPathAndHist->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cboPathAndHist->setToolTip(
        FileOpsText("QMUnArcDestHint", "Select the destination folder where the items must be extracted"));
    destLabel->setBuddy(cboPathAndHist);
    btnBrowse = new QToolButton(this);
    btnBrowse->setText(QStringLiteral("..."));
    auto *destRow = new QHBoxLayout;
    destRow->addWidget(cboPathAndHist);
    destRow->addWidget(btnBrowse);
    layout->addWidget(destLabel);
    layout->addLayout(destRow);

    // Carries the mask of the items to extract; not offered to the user.
    cboFilter = new QLineEdit(QStringLiteral("*.*"), this);
    cboFilter->setVisible(false);

    gbSetPassword = new QGroupBox(FileOpsText("QMUnArcPassword", "&Password"), this);
    auto *passwordLayout = new QVBoxLayout(gbSetPassword);
    TntEdTypePwd = new QLineEdit(gbSetPassword);
    TntEdTypePwd->setEchoMode(QLineEdit::Password);
    TntEdTypePwd->setToolTip(FileOpsText(
        "QMUnArcPasswordHint", "If the archive to extract is password protected, you need to provide the password"));
    TntChkShowPwd = new QCheckBox(FileOpsText("QMUnArcShowPassword", "&Show password"), gbSetPassword);
    passwordLayout->addWidget(TntEdTypePwd);
    passwordLayout->addWidget(TntChkShowPwd);
    layout->addWidget(gbSetPassword);

    chkCreateFolderForEach =
        new QCheckBox(FileOpsText("QMUnArcFolderForEach", "Create folder for &each archive to extract"), this);
    layout->addWidget(chkCreateFolderForEach);

    auto *buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(FileOpsText("QMBtnOK", "&OK"), QDialogButtonBox::AcceptRole);
    btnCancel = buttons->addButton(FileOpsText("QMBtnCancel", "&Cancel"), QDialogButtonBox::RejectRole);
    btnOK->setDefault(true);
    layout->addWidget(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TformExtractArchive::OKClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnBrowse, &QToolButton::clicked, this, &TformExtractArchive::BrowseClicked);
    connect(TntChkShowPwd, &QCheckBox::toggled, this, [this](bool Shown) {
        TntEdTypePwd->setEchoMode(Shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    LoadFromIni();
}

QString TformExtractArchive::DstPath() const
{
    return cboPathAndHist->currentText();
}

void TformExtractArchive::SetDstPath(const QString &Value)
{
    cboPathAndHist->setEditText(Value);
}

QString TformExtractArchive::Filter() const
{
    return cboFilter->text();
}

void TformExtractArchive::SetFilter(const QString &Value)
{
    cboFilter->setText(Value);
}

QString TformExtractArchive::Password() const
{
    return TntEdTypePwd->text();
}

bool TformExtractArchive::CreateOneFolderPerArc() const
{
    return chkCreateFolderForEach->isChecked();
}

// With no ini file name at all, neither given nor global, the history lives in memory only.
void TformExtractArchive::LoadFromIni()
{
    if (FIniFile.isEmpty())
        return;
    FHistory = ReadRecentDestinations(FIniFile).mid(0, MaxExtractHistory);
    FillHistory();
}

void TformExtractArchive::SaveToIni() const
{
    if (!FIniFile.isEmpty())
        WriteRecentDestinations(FIniFile, FHistory);
}

// Rebuilds the list without touching what the user sees in the edit field. Clearing and refilling
// an editable combo box changes its text, so the text is saved first and put back last.
void TformExtractArchive::FillHistory()
{
    const QString typed = cboPathAndHist->currentText();
    cboPathAndHist->clear();
    cboPathAndHist->addItems(FHistory);
    cboPathAndHist->setCurrentIndex(-1);
    cboPathAndHist->setEditText(typed);
}

void TformExtractArchive::showEvent(QShowEvent *Event)
{
    // What the other dialogs added since the last showing is offered too.
    LoadFromIni();
    // Reads the flag and resets it in one step, so a showing that doesn't set it again is for an
    // archive.
    const bool forFTP = std::exchange(ConfirmForFTP, false);
    setWindowTitle(forFTP ? QMUnArcFTP : QMUnArcArc);
    gbSetPassword->setVisible(!forFTP);
    chkCreateFolderForEach->setVisible(!forFTP);
    // A password or a choice never carries over to the next archive.
    chkCreateFolderForEach->setChecked(false);
    TntEdTypePwd->clear();
    // If the box was checked, this fires toggled, whose handler hides the password characters
    // again.
    TntChkShowPwd->setChecked(false);
    cboPathAndHist->setFocus();
    QDialog::showEvent(Event);
    // The groups shown differ between the two uses, so the height is fitted anew.
    adjustSize();
}

void TformExtractArchive::done(int Result)
{
    // A cancel changed nothing: rewriting could only lose what another
    // dialog added meanwhile.
    if (Result == QDialog::Accepted)
        SaveToIni();
    QDialog::done(Result);
}

// A blank destination is accepted as it is, with no folder made and nothing added to the history.
void TformExtractArchive::OKClicked()
{
    const QString typed = DstPath();
    if (!typed.trimmed().isEmpty()) {
        // A relative path is resolved here only to make the folder: with BaseFolder "/data",
        // typing "out" makes "/data/out", yet DstPath still returns "out". The caller has to
        // resolve it against the same base.
        const QString base = BaseFolder.isEmpty() ? QDir::homePath() : BaseFolder;
        const QString absolute = foundation::IsAbsolutePath(typed) ? typed : QDir(base).filePath(typed);
        // On failure the dialog stays open with the text intact, and the history is unchanged.
        if (!platform::MakeFolderPath(absolute)) {
            foundation::ShowErrorMessage(this, QMErrDestPathCannotCreate + QStringLiteral("\r\n") + typed);
            return;
        }
        // Must come before accept, which leads to done and so to the saving of FHistory.
        FHistory = WithRecentDestination(FHistory, typed).mid(0, MaxExtractHistory);
    }
    accept();
}

void TformExtractArchive::BrowseClicked()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, QMDialogOpenSelectDir, DstPath());
    // A cancelled folder dialog returns an empty string; the typed path then stays.
    if (!chosen.isEmpty())
        SetDstPath(chosen);
}

} // namespace fileops
